// The PSF generator's record and its small rules: the file, the name made
// of the settings, the obstruction list and the sampling calculator.
#include <gtest/gtest.h>

#include "io/ParametersFile.h"
#include "io/PsfParams.h"
#include "io/VanCittertParams.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

// The bytes are compared whole, so the key order, the spelling and the plain number form are all
// fixed by this test. The comma in the comment stays as it is, without quotes.
TEST(PsfParams, FileRoundTripsTheSixValuesInOrder)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("p.qp1"));
    PsfGenerateParams record;
    record.telescope_diameter = 355;
    record.obstruction_percent = 35;
    record.wavelength = 656;
    record.sampling = 0.125;
    record.resize_percent = 150;
    record.user_comment = QStringLiteral("C14, Ha filter");
    ASSERT_TRUE(ParametersRecord_Save(path, record));
    EXPECT_EQ(TestFile_Read(path), QByteArray("[psf_generate_parameters]\ntelescope_diameter=355\n"
                                              "obstruction_percent=35\nwavelength=656\nsampling=0.125\n"
                                              "resize_percent=150\nuser_comment=C14, Ha filter\n"));
    PsfGenerateParams read;
    ASSERT_TRUE(ParametersRecord_Load(path, read));
    EXPECT_EQ(read.toValues(), record.toValues());
    // A list of three values is refused, and the record given in keeps what it held: the 355 read
    // from the file is still there.
    EXPECT_FALSE(PsfGenerateParams::fromValues(QVariantList{1, 2, 3}, read));
    EXPECT_EQ(read.telescope_diameter, 355);
}

TEST(PsfParams, NameOfTheSettings)
{
    // The decimal point turns into a dash, and 10 has no dash since it has no decimals. 0.0125
    // gives 0-012, so the fourth decimal is dropped rather than rounded up.
    const struct {
        double sampling;
        const char* part;
    } cases[] = {{0.1, "0-1"}, {0.125, "0-125"}, {1.5, "1-5"}, {2.5, "2-5"}, {10, "10"}, {0.0125, "0-012"}};
    for (const auto& c : cases)
        EXPECT_EQ(PsfGenerate_Name(250, 30, 540, c.sampling, 100),
                  QStringLiteral("psf_D250_O30_L540_SA%1_RF100").arg(QLatin1String(c.part)))
            << c.sampling;
    EXPECT_EQ(PsfGenerate_Name(100, 0, 1000, 0.1, 200), QStringLiteral("psf_D100_O0_L1000_SA0-1_RF200"));
}

TEST(PsfParams, ObstructionsAndTheirIndexes)
{
    EXPECT_EQ(PsfGenerate_ObstructionCount(), 9);
    const int offered[] = {0, 20, 25, 30, 35, 40, 45, 50, 60};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(PsfGenerate_ObstructionPercent(i), offered[i]);
        EXPECT_EQ(PsfGenerate_ObstructionIndex(offered[i]), i);
    }
    // A percentage outside the list falls back to index 3, which is 30 percent. It is no search
    // for the nearest: 100 and -5 land there too.
    for (const int other : {33, -5, 100, 15})
        EXPECT_EQ(PsfGenerate_ObstructionIndex(other), 3) << other;
}

TEST(PsfParams, SamplingIsTruncatedToThreeDecimals)
{
    // The four results agree with 206 * first / second / third, cut after three decimals. For 2.9
    // and 6000 that is 0.09957, giving 0.099 where rounding would give 0.1.
    EXPECT_DOUBLE_EQ(PsfGenerate_Sampling(3.0, 6000, 1.0), 0.103);
    EXPECT_DOUBLE_EQ(PsfGenerate_Sampling(2.9, 6000, 1.0), 0.099);
    EXPECT_DOUBLE_EQ(PsfGenerate_Sampling(3.75, 2000, 2.0), 0.193);
    EXPECT_DOUBLE_EQ(PsfGenerate_Sampling(5.86, 1000, 0.5), 2.414);
    // A zero second argument gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(PsfGenerate_Sampling(3.0, 0, 1.0), 0.0);
}

TEST(VanCittertParams, DefaultFileWritesTheSecondPassAsZero)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("LastParams.qv1"));
    ASSERT_TRUE(ParametersFile_SaveToFile(path, VanCittertBatch::sectionLine(), VanCittertBatch::count(),
                                          VanCittertBatch::defaultFileValues(), VanCittertBatch::keys()));
    // The switch is stored as the number 0, and the load below must turn that text back into
    // false.
    EXPECT_EQ(TestFile_Read(path), QByteArray("[vancittert_filter_parameters]\nprefilter=0\ngain=100\nkernelsize=2.5\n"
                                              "iterations=5\nenabledeconvolution2=0\nkernelsize2=1.5\niterations2=5\n"));
    VanCittertBatch read;
    ASSERT_TRUE(ParametersRecord_Load(path, read));
    EXPECT_FALSE(read.enabledeconvolution2);
}

}  // namespace
