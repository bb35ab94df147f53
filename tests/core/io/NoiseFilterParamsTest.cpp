// The noise dialog's ".qn1" record: values, keys, presets and the chain's
// working values.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "io/NoiseFilterParams.h"
#include "io/ParametersFile.h"

namespace {

// A preset with one changed field goes through a save and a load, and both records are compared as
// value lists. Then fromValues is called directly with lists it takes and lists it refuses.
TEST(NoiseFilterParamsTest, FileRoundTripAndPositionalReading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("p.qn1"));
    NoiseFilterParams p = NoiseFilterParams::Preset(6);
    // A negative number differing from the default makes sure the sign survives the text form.
    p.offset = -750;
    ASSERT_TRUE(ParametersRecord_Save(path, p));
    NoiseFilterParams back;
    ASSERT_TRUE(ParametersRecord_Load(path, back));
    EXPECT_EQ(back.toValues(), p.toValues());
    EXPECT_EQ(NoiseFilterParams::keys().size(), NoiseFilterParams::count());
    EXPECT_EQ(NoiseFilterParams::sectionLine(), QStringLiteral("[noise_parameters]"));

    // Texts that are not whole numbers, and eight values, are no record.
    NoiseFilterParams odd;
    // A blank before the number is accepted, so " 3" gives 3. This matters because the file reader
    // keeps blanks that follow the "=".
    ASSERT_TRUE(NoiseFilterParams::fromValues({"2", " 3", "2", "4", "-10", "100", "2", "2", "6"}, odd));
    EXPECT_EQ(odd.prefilterGauss, 3);
    EXPECT_EQ(odd.offset, -10);
    EXPECT_FALSE(NoiseFilterParams::fromValues({"1", "1.5", "2", "4", "0", "100", "2", "2", "6"}, odd));
    EXPECT_FALSE(NoiseFilterParams::fromValues({"1", "1", "x", "4", "0", "100", "2", "2", "6"}, odd));
    EXPECT_FALSE(NoiseFilterParams::fromValues({1, 2, 3, 4, 5, 6, 7, 8}, odd));
    // The refused lists start with 1, so the 2 left from the accepted list shows that a failed
    // call leaves the record untouched.
    EXPECT_EQ(odd.prefilterMedian, 2);
}

TEST(NoiseFilterParamsTest, PresetOneGivesItsWorkedValues)
{
    // Presets are numbered from 0, so the first one is Preset(0).
    const NoiseChainValues v = NoiseFilterParams::Preset(0).ChainValues();
    EXPECT_EQ(v.median, 1);
    EXPECT_DOUBLE_EQ(v.prefilterSigma, 0.6);
    EXPECT_EQ(v.noiseLevel, 4.0);
    EXPECT_EQ(v.noiseMode, 1);
    EXPECT_EQ(v.offset, 0);
    EXPECT_EQ(v.gain, 1.0);
    EXPECT_EQ(v.colour, 2.0);
    EXPECT_DOUBLE_EQ(v.sharpenStrength, 1.44);
    EXPECT_DOUBLE_EQ(v.sharpenRadius, 0.75);
    EXPECT_TRUE(NoiseFilterParams().ChainValues().IsNeutral());
    // Index 8 gives the same values as a default record, whose chain values are neutral.
    EXPECT_EQ(NoiseFilterParams::Preset(8).toValues(), NoiseFilterParams().toValues());
    NoiseFilterParams gain;
    // The gain is held in hundredths: 101 becomes the factor 1.01.
    gain.gain = 101;
    EXPECT_DOUBLE_EQ(gain.ChainValues().gain, 1.01);
}

}  // namespace
