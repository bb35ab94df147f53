// The local contrast and HDR records: their files, their conversions and
// the HDR range carried across depths.
#include <gtest/gtest.h>

#include "io/HdrParams.h"
#include "io/LocalContrastParams.h"
#include "io/ParametersFile.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

TEST(LocalContrastParams, DefaultFileIsTheThreeLines)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("LastParams.ql1"));
    ASSERT_TRUE(ParametersRecord_Save(path, LocalContrastParams()));
    // Compared byte for byte, so an extra key, another order or a carriage return fails. The
    // defaults are method 0 and strength 1.
    EXPECT_EQ(TestFile_Read(path), QByteArray("[local_contrast_parameters]\nmethod=0\nstrength=1\n"));
    EXPECT_EQ(LocalContrastParams::fileExtension(), QStringLiteral("ql1"));
}

TEST(LocalContrastParams, MethodIsZeroOrOneAndStrengthWithinItsRange)
{
    struct Row {
        QString method, strength;
        int wantMethod, wantStrength;
    };
    // Any method here other than 0 becomes 1, even -1, while strength is limited to 0 to 20: 40
    // gives 20 and -3 gives 0.
    const Row rows[] = {{"0", "7", 0, 7}, {"5", "40", 1, 20}, {"-1", "-3", 1, 0}, {"1", "20", 1, 20}};
    for (const Row& row : rows) {
        LocalContrastParams p;
        ASSERT_TRUE(LocalContrastParams::fromValues({row.method, row.strength}, p));
        EXPECT_EQ(p.method, row.wantMethod) << row.method.toStdString();
        EXPECT_EQ(p.strength, row.wantStrength) << row.strength.toStdString();
    }
    LocalContrastParams untouched;
    // 9 differs from the default of 1, so a refused read that reset the record would be noticed.
    untouched.strength = 9;
    EXPECT_FALSE(LocalContrastParams::fromValues({QStringLiteral("1")}, untouched));
    EXPECT_FALSE(LocalContrastParams::fromValues({QStringLiteral("x"), QStringLiteral("y")}, untouched));
    // The method reads well and only the strength does not: both must be read before the record is
    // accepted.
    EXPECT_FALSE(LocalContrastParams::fromValues({QStringLiteral("0"), QStringLiteral("abc")}, untouched));
    EXPECT_EQ(untouched.strength, 9);
}

TEST(HdrParams, FileHoldsTheFourKeysWithTheFlagAsText)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("p.qh1"));
    // The fields get values that differ from one another, so two keys exchanged in the file would
    // show.
    HdrParams p;
    p.intensity = 25;
    p.adjustrange = 2570;
    p.rangeisfor16bits = true;
    p.colorsaturation = -20;
    ASSERT_TRUE(ParametersRecord_Save(path, p));
    EXPECT_EQ(TestFile_Read(path), QByteArray("[hdr_parameters]\nintensity=25\nadjustrange=2570\n"
                                              "rangeisfor16bits=true\ncolorsaturation=-20\n"));
    HdrParams read;
    ASSERT_TRUE(ParametersRecord_Load(path, read));
    // Comparing the value lists covers all the fields the record writes in one step.
    EXPECT_EQ(read.toValues(), p.toValues());
}

TEST(HdrParams, FlagTextsAndUnreadableIntegers)
{
    struct Row {
        QString flag;
        bool want;
    };
    // Words are read without regard to case, shown by "FALSE", and the digits 0 and 1 serve as
    // well. The integers around the flag are checked each time to show that its form does not
    // shift them.
    for (const Row& row : {Row{"0", false}, Row{"FALSE", false}, Row{"false", false}, Row{"true", true},
                           Row{"1", true}}) {
        HdrParams p;
        ASSERT_TRUE(HdrParams::fromValues({QStringLiteral("12"), QStringLiteral("400"), row.flag, QStringLiteral("3")}, p));
        EXPECT_EQ(p.rangeisfor16bits, row.want) << row.flag.toStdString();
        EXPECT_EQ(p.intensity, 12);
        EXPECT_EQ(p.adjustrange, 400);
        EXPECT_EQ(p.colorsaturation, 3);
    }
    // An integer or a flag that does not read is no record.
    for (const QVariantList& values : {QVariantList{"12", "zz", "true", "3"}, QVariantList{"12", "0", "", "3"},
                                       QVariantList{"12", "0", "yes", "3"}}) {
        // Each list has one bad text among readable ones, and 12 comes first in all of them; a
        // record filled while reading would already hold it when the refusal came.
        HdrParams kept;
        EXPECT_FALSE(HdrParams::fromValues(values, kept));
        EXPECT_EQ(kept.toValues(), HdrParams().toValues());
    }
}

TEST(HdrParams, RangeIsCarriedToTheImagesDepth)
{
    // savedFor16 is the depth the range was stored for and image16 the depth of the image it is
    // now used on; the range is converted only when they differ.
    struct Row {
        int range;
        bool savedFor16, image16;
        int want;
    };
    // The factor between the depths is 257: 10 * 257 = 2570 going up, 2570 / 257 = 10 coming down.
    // Division cuts the fraction, so 1000 / 257 = 3.89 gives 3. RangeForImage itself sets no upper
    // limit on 160 * 257 = 41120.
    const Row rows[] = {
        {2570, true, false, 10},   // 16-bit file on an 8-bit image
        {10, false, true, 2570},   // 8-bit file on a 16-bit image
        {160, false, true, 41120}, // the control clamps it to 40000
        {1000, true, false, 3},
        {40000, true, true, 40000},
        {160, false, false, 160},
    };
    for (const Row& row : rows) {
        HdrParams p;
        p.adjustrange = row.range;
        p.rangeisfor16bits = row.savedFor16;
        EXPECT_EQ(p.RangeForImage(row.image16), row.want) << row.range;
    }
}

}  // namespace
