// The noise dialog's chain: conversions of the controls' positions, the
// neutral test, and the chain against the library functions it calls.
#include <gtest/gtest.h>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Noise.h"
#include "calculate/Calculate_NoiseChain.h"

using namespace Calculate;

namespace {

struct Conversion {
    double got, expected;
};

TEST(NoiseChainTest, ConversionsOfTheControls)
{
    // The sigma pairs fit 0.3 plus 0.1 per step, with 0 and below giving 0. The strengths fit
    // position squared over 25, so 30 gives 900 / 25 = 36. Radius positions outside 1 to 8 give
    // 1.0, and a gain of 1.005 snaps to 1.0 while 1.01 is kept.
    const Conversion cases[] = {
        {NoiseChain_PrefilterSigma(0), 0.0},   {NoiseChain_PrefilterSigma(1), 0.4},
        {NoiseChain_PrefilterSigma(30), 3.3},  {NoiseChain_PrefilterSigma(-1), 0.0},
        {NoiseChain_SharpenStrength(0), 0.0},  {NoiseChain_SharpenStrength(10), 4.0},
        {NoiseChain_SharpenStrength(25), 25.0}, {NoiseChain_SharpenStrength(30), 36.0},
        {NoiseChain_RadiusFactor(1), 0.5},     {NoiseChain_RadiusFactor(2), 0.75},
        {NoiseChain_RadiusFactor(3), 1.1},     {NoiseChain_RadiusFactor(4), 1.5},
        {NoiseChain_RadiusFactor(5), 2.1},     {NoiseChain_RadiusFactor(6), 3.0},
        {NoiseChain_RadiusFactor(7), 4.2},     {NoiseChain_RadiusFactor(8), 6.0},
        {NoiseChain_RadiusFactor(0), 1.0},     {NoiseChain_RadiusFactor(9), 1.0},
        {NoiseChain_Gain(1.0), 1.0},           {NoiseChain_Gain(1.005), 1.0},
        {NoiseChain_Gain(1.01), 1.01},         {NoiseChain_Gain(0.99), 0.99},
        {NoiseChain_Gain(1.5), 1.5},
    };
    int row = 0;
    for (const Conversion& c : cases)
        EXPECT_NEAR(c.got, c.expected, 1e-12) << "row " << row++;
}

TEST(NoiseChainTest, NeutralValuesIgnoreModeAndRadius)
{
    NoiseChainValues v;
    EXPECT_TRUE(v.IsNeutral());
    // Mode and radius only qualify other steps: with the remaining fields at their defaults they
    // must not end neutrality.
    v.noiseMode = 2;
    v.sharpenRadius = 6.0;
    EXPECT_TRUE(v.IsNeutral());
    // A fresh object for each field shows that the median alone, and then the gain alone, is
    // enough to end neutrality.
    NoiseChainValues median;
    median.median = 2;
    EXPECT_FALSE(median.IsNeutral());
    NoiseChainValues gain;
    gain.gain = 1.01;
    EXPECT_FALSE(gain.IsNeutral());
}

// Builds a repeatable image with slopes, blocks 5 columns by 4 rows that step by 9000, and 700
// between channels. At row 0, column 5, channel 0 the value is 3000 + 1000 + 9000 = 13000, stored
// as 51 in 8 bits. At 41 x 57 the peak is 28200, so nothing saturates.
cv::Mat Ramp(int rows, int cols, int type)
{
    cv::Mat image(rows, cols, type);
    const int cn = image.channels();
    // The one-channel view shares the image's pixels, so writing to it fills the image, and one
    // loop serves one and three channels.
    cv::Mat flat = image.reshape(1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols * cn; ++x) {
            const double v = 3000 + 200 * (x / cn) + 90 * y + ((x / cn / 5 + y / 4) % 2) * 9000 + (x % cn) * 700;
            if (image.depth() == CV_8U)
                flat.at<uchar>(y, x) = cv::saturate_cast<uchar>(v / 257.0);
            else
                flat.at<ushort>(y, x) = cv::saturate_cast<ushort>(v);
        }
    return image;
}

class NoiseChainApply : public ::testing::TestWithParam<int>
{
};

TEST_P(NoiseChainApply, MedianThenTheReductionWithTheOffsetNegated)
{
    const cv::Mat source = Ramp(41, 57, GetParam());
    NoiseChainValues v;
    v.median = 4;
    v.prefilterSigma = 0.6;
    v.noiseLevel = 5;
    v.noiseMode = 2;
    v.offset = 300;
    v.gain = 1.2;
    v.colour = 2;
    v.sharpenStrength = 4;
    v.sharpenRadius = 0.75;
    cv::Mat median, expected;
    ASSERT_TRUE(NoisePrefilter_Median(source, median, 4));
    // The reference takes the median as its source, -300 for the offset of 300, and the single
    // colour value 2 for both colour sizes.
    ASSERT_TRUE(ReduceNoise_2(median, expected, 0.6, 5, 2, -300, 1.2, 2, 2, 4, 0.75));
    for (bool threaded : {false, true}) {
        cv::Mat out;
        ASSERT_TRUE(NoiseChain_Apply(source, out, v, threaded));
        EXPECT_TRUE(Mat_IsEqual(out, expected)) << threaded;
    }
    // Median 1 skips the prefilter.
    v.median = 1;
    ASSERT_TRUE(ReduceNoise_2(source, expected, 0.6, 5, 2, -300, 1.2, 2, 2, 4, 0.75));
    cv::Mat out;
    ASSERT_TRUE(NoiseChain_Apply(source, out, v, false));
    EXPECT_TRUE(Mat_IsEqual(out, expected));
}

INSTANTIATE_TEST_SUITE_P(Types, NoiseChainApply, ::testing::Values(CV_8UC1, CV_16UC1, CV_8UC3, CV_16UC3));

TEST(NoiseChainTest, AnEmptySourceLeavesTheOutputAlone)
{
    // The prefilled 7 would show a write made before the empty source is refused.
    cv::Mat out(3, 3, CV_16UC1, cv::Scalar(7));
    EXPECT_FALSE(NoiseChain_Apply(cv::Mat(), out, NoiseChainValues(), true));
    EXPECT_EQ(out.at<ushort>(1, 1), 7);
}

}  // namespace
