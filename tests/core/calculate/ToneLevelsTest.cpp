/*
 * Levels, white balance, histogram equalisation and the asinh stretch are compared with results
 * worked out independently in the tests. Most checks run on random or constant images at 8 and 16
 * bits, and the expected values come from plain OpenCV arithmetic or from the formula written out
 * beside them. Refusals are tested with a 1 x 1 output whose size must survive, so a failing call
 * may not allocate its result first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Tone.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

cv::Mat ToneRandom(int width, int height, int type, uint64_t seed = 11)
{
    return TestImage_Random(width, height, type, seed);
}

// Only 8 and 16-bit types are meant here; any other depth would be given 65535.
double FullScale(int type)
{
    return CV_MAT_DEPTH(type) == CV_8U ? 255.0 : 65535.0;
}

} // namespace

// The parameter is the full cv::Mat type, so tests needing one channel rebuild it from the depth
// alone.
class ToneDepths : public ::testing::TestWithParam<int> {};

TEST_P(ToneDepths, BlackWhitePointsNeutralWorkedAndCleared)
{
    const int type = GetParam();
    const double m = FullScale(type);
    const cv::Mat src = ToneRandom(31, 29, type);
    cv::Mat out;
    // The arguments are black and white pairs in the channel order blue, green, red. A black of 0
    // with a white at the maximum must reproduce the input exactly.
    ASSERT_TRUE(BlackWhitePoint_Levels(src, out, 0, m, 0, m, 0, m));
    EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);
    ASSERT_TRUE(BlackPoint_Levels(src, out, 0, 0, 0));
    EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);

    // Green stretched from m/4 .. 3m/4; red's black at the maximum clears it whatever its white.
    ASSERT_TRUE(BlackWhitePoint_Levels(src, out, 0, m, m / 4, 3 * m / 4, m, 12345));
    std::vector<cv::Mat> in, res;
    cv::split(src, in);
    cv::split(out, res);
    EXPECT_EQ(TestImage_MaxDiff(in[0], res[0]), 0.0);
    cv::Mat expected;
    // Black m/4 and white 3m/4 are m/2 apart, so the gain is m / (m/2) = 2 and the offset is -2 x
    // m/4 = -m/2. convertTo saturates, which clips values outside the two points as the levels
    // must.
    in[1].convertTo(expected, -1, 2.0, -m / 2);
    EXPECT_EQ(TestImage_MaxDiff(res[1], expected), 0.0);
    EXPECT_EQ(cv::countNonZero(res[2]), 0);

    // Black points only: whites stay at the maximum.
    ASSERT_TRUE(BlackPoint_Levels(src, out, 0, m / 2, 0));
    cv::split(out, res);
    // Black m/2 against a white of m again gives gain 2, now with offset -m: at 8 bits 200 becomes
    // 400 - 255 = 145.
    in[1].convertTo(expected, -1, 2.0, -m);
    EXPECT_EQ(TestImage_MaxDiff(res[1], expected), 0.0);
}

TEST_P(ToneDepths, WhiteBalanceOfGreyAndEqualisationOfAConstant)
{
    const int type = GetParam();
    cv::Mat grey = ToneRandom(120, 90, CV_MAKETYPE(CV_MAT_DEPTH(type), 1));
    cv::Mat colour, out;
    // Three equal channels have no cast, so balancing has to treat them alike and keep them equal.
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    ASSERT_TRUE(SetAutoWhiteBalance(colour, out, cv::Rect(), 1.0f));
    std::vector<cv::Mat> p;
    cv::split(out, p);
    EXPECT_EQ(TestImage_MaxDiff(p[0], p[1]), 0.0);
    EXPECT_EQ(TestImage_MaxDiff(p[1], p[2]), 0.0);
    // Channels stretched alike: the lowest low goes to 0, the highest high to M.
    EXPECT_LE(TestImage_MaxDiff(p[0], grey), FullScale(type) * 0.03);

    // With a single level the usual equalisation formula divides zero by zero, so a constant image
    // has to come back unchanged.
    const cv::Mat flat(17, 13, CV_MAKETYPE(CV_MAT_DEPTH(type), 1), cv::Scalar(77));
    ASSERT_TRUE(EqualizeHistogram_Lightness(flat, out));
    EXPECT_EQ(TestImage_MaxDiff(out, flat), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Depths, ToneDepths, ::testing::Values(CV_8UC3, CV_16UC3));

TEST(WhiteBalance, CastIsRemovedAndSampleAreaFollowsTheRules)
{
    cv::Mat src(400, 600, CV_16UC3);
    cv::RNG rng(2);
    // The ranges differ by channel to create a strong red cast: the means are near 15500 for blue
    // and 32500 for red.
    rng.fill(src, cv::RNG::UNIFORM, cv::Scalar(1000, 2000, 5000), cv::Scalar(30000, 40000, 60000));
    cv::Mat out;
    ASSERT_TRUE(SetAutoWhiteBalance(src, out, cv::Rect(), 1.0f));
    const cv::Scalar before = cv::mean(src), after = cv::mean(out);
    // Makes sure the input really has a cast, so the next check cannot pass on an already neutral
    // image.
    EXPECT_GT(before[2] - before[0], 10000);
    EXPECT_LT(std::fabs(after[2] - after[0]), 0.25 * (before[2] - before[0]));

    // The centre, the whole image (sides under 20) and a usable region give their own points.
    cv::Mat centre, viaRegion;
    ASSERT_TRUE(SetAutoWhiteBalance(src, centre, cv::Rect(2, 1, 2, 1), 1.0f)); // area 2: ignored
    // This is the automatic sample spelled out: an eighth of each side is left off, so 600 x 400
    // gives 75 and 50 as the corner and 450 x 300 as the size.
    ASSERT_TRUE(SetAutoWhiteBalance(src, viaRegion, cv::Rect(75, 50, 450, 300), 1.0f));
    EXPECT_EQ(TestImage_MaxDiff(centre, out), 0.0);
    EXPECT_EQ(TestImage_MaxDiff(viaRegion, out), 0.0);
    // The region would reach column 700 and row 500 of a 600 x 400 image.
    ASSERT_TRUE(SetAutoWhiteBalance(src, centre, cv::Rect(500, 300, 200, 200), 1.0f)); // sticks out: ignored
    EXPECT_EQ(TestImage_MaxDiff(centre, out), 0.0);

    // The two widths straddle the limit: at 19 the whole image is sampled, at 20 the centre.
    for (int width : {19, 20}) {
        // The clone keeps the red band out of src.
        cv::Mat tall = src(cv::Rect(0, 0, width, 400)).clone();
        // The band covers rows 0 to 19 while the central sample starts at row 50, so only a
        // whole-image sample can see it.
        tall(cv::Rect(0, 0, width, 20)).setTo(cv::Scalar(0, 0, 65535)); // only the top border is red
        cv::Mat automatic, whole, middle;
        ASSERT_TRUE(SetAutoWhiteBalance(tall, automatic, cv::Rect(), 1.0f));
        ASSERT_TRUE(SetAutoWhiteBalance(tall, whole, cv::Rect(0, 0, width, 400), 1.0f));
        ASSERT_TRUE(SetAutoWhiteBalance(tall, middle, cv::Rect(width / 8, 50, width - 2 * (width / 8), 300), 1.0f));
        EXPECT_EQ(TestImage_MaxDiff(automatic, width == 19 ? whole : middle), 0.0) << width;
        // Without a real difference between the two samples the check above would prove nothing.
        EXPECT_GT(TestImage_MaxDiff(whole, middle), 0.0);
    }

    // Fractions from one half on are clamped, not read beyond the sample.
    ASSERT_TRUE(SetAutoWhiteBalance(src, out, cv::Rect(), 75.0f));
    cv::Mat untouched(1, 1, CV_8UC1);
    EXPECT_FALSE(SetAutoWhiteBalance(cv::Mat(10, 10, CV_8UC1), untouched, cv::Rect(), 1.0f));
    EXPECT_FALSE(SetAutoWhiteBalance(cv::Mat(10, 10, CV_32FC3), untouched, cv::Rect(), 1.0f));
    EXPECT_EQ(untouched.size(), cv::Size(1, 1));
}

TEST(Levels, RefusalsIncludeEqualPoints)
{
    cv::Mat out(1, 1, CV_8UC1);
    const cv::Mat src = ToneRandom(9, 9, CV_8UC3);
    // Green has 40 for both points, which leaves a range of zero to divide by; one such channel is
    // enough to refuse the whole call.
    EXPECT_FALSE(BlackWhitePoint_Levels(src, out, 0, 255, 40, 40, 0, 255));
    EXPECT_FALSE(BlackWhitePoint_Levels(cv::Mat(), out, 0, 255, 0, 255, 0, 255));
    EXPECT_FALSE(BlackWhitePoint_Levels(cv::Mat(9, 9, CV_8UC1), out, 0, 255, 0, 255, 0, 255));
    EXPECT_FALSE(BlackWhitePoint_Levels(cv::Mat(9, 9, CV_32FC3), out, 0, 1, 0, 1, 0, 1));
    EXPECT_FALSE(BlackPoint_Levels(cv::Mat(9, 9, CV_16UC1), out, 0, 0, 0));
    EXPECT_EQ(out.size(), cv::Size(1, 1));
}

TEST(Equalize, OneChannelMapsRanksAndColourGainsSaturation)
{
    cv::Mat two(2, 2, CV_8UC1);
    // Three pixels share level 10 and one has 200, so there are just two ranks and they must go to
    // the two ends of the scale.
    two.setTo(10);
    two.at<uchar>(1, 1) = 200;
    cv::Mat out;
    ASSERT_TRUE(EqualizeHistogram_Lightness(two, out));
    EXPECT_EQ(out.at<uchar>(0, 0), 0);
    EXPECT_EQ(out.at<uchar>(1, 1), 255);
    EXPECT_EQ(two.at<uchar>(1, 1), 200); // the input stays as it was

    const cv::Mat colour = ToneRandom(40, 40, CV_16UC3);
    cv::Mat hls[3], hlsOut[3];
    ASSERT_TRUE(EqualizeHistogram_Lightness(colour, out));
    ASSERT_EQ(out.type(), CV_16UC3);
    ASSERT_TRUE(ColorSpace_SplitHLS(colour, hls));
    ASSERT_TRUE(ColorSpace_SplitHLS(out, hlsOut));
    // Plane 2 of the split is the saturation, so the colour path changes more than lightness.
    EXPECT_GT(cv::mean(hlsOut[2])[0], cv::mean(hls[2])[0]);
    EXPECT_FALSE(EqualizeHistogram_Lightness(cv::Mat(), out));
    EXPECT_FALSE(EqualizeHistogram_Lightness(cv::Mat(4, 4, CV_32FC1), out));
}

TEST(Hdr, EndsMapToTheEndsAndGreyStaysGrey)
{
    cv::Mat ends(1, 3, CV_16UC1);
    ends.at<ushort>(0, 0) = 0;
    ends.at<ushort>(0, 1) = 1000;
    ends.at<ushort>(0, 2) = 65535;
    cv::Mat out;
    ASSERT_TRUE(HighDynamicRange(ends, out, 20, 0, 0, 65535, 0));
    ASSERT_EQ(out.type(), CV_16UC1);
    EXPECT_EQ(out.at<ushort>(0, 0), 0);
    EXPECT_EQ(out.at<ushort>(0, 2), 65535);
    // A = 100 x 10^2 = 10000: asinh compresses the highlights, so 1000 is lifted.
    const double a = 10000, t = std::asinh(a), o = std::asinh(65535 + a);
    // 1000 comes out near 3089: asinh(11000) - asinh(10000) is about 0.0953, the full span is
    // about 2.022, and their ratio is multiplied by 65535.
    EXPECT_NEAR(out.at<ushort>(0, 1), (std::asinh(1000 + a) - t) * 65535 / (o - t), 1.0);
    EXPECT_GT(out.at<ushort>(0, 1), 1000);

    // 8 bits with range adjust 160: E = 40960, rescaled by 65536 / 24576, back in 8 bits.
    const cv::Mat eight(3, 3, CV_8UC3, cv::Scalar::all(200));
    // The third argument works inversely: 10 gives A = 100000, ten times the A of 20.
    ASSERT_TRUE(HighDynamicRange(eight, out, 10, 0, 0, 255, 160));
    ASSERT_EQ(out.type(), CV_8UC3);
    const double a8 = 100000, t8 = std::asinh(a8), o8 = std::asinh(65535 + a8);
    // 8-bit values are widened by 257, as 255 x 257 = 65535, so 200 enters the curve as 51400.
    const double f = (std::asinh(200 * 257 + a8) - t8) * 65535 / (o8 - t8);
    // Here f is about 53929; less 40960 and scaled by 65536 / 24576 it is about 34584, or 134.6
    // after dividing by 257.
    EXPECT_NEAR(out.at<cv::Vec3b>(1, 1)[0], std::max(0.0, (f - 40960) * 65536 / 24576) / 257, 1.0);

    cv::Mat greyColour(5, 5, CV_16UC3, cv::Scalar::all(23456));
    ASSERT_TRUE(HighDynamicRange(greyColour, out, 25, 0, 100, 60000, 500));
    const cv::Vec3w v = out.at<cv::Vec3w>(2, 2);
    EXPECT_EQ(v[0], v[1]);
    EXPECT_EQ(v[1], v[2]);
    // With saturation the colour image goes through the saturation step.
    const cv::Mat colour = ToneRandom(20, 20, CV_16UC3);
    cv::Mat plain, saturated, expected;
    ASSERT_TRUE(HighDynamicRange(colour, plain, 25, 0, 0, 65535, 0));
    ASSERT_TRUE(HighDynamicRange(colour, saturated, 25, 30, 0, 65535, 0));
    // Saturation has to act on the finished stretch, so a plain run followed by ColorSaturation
    // must match to the last bit.
    ASSERT_TRUE(ColorSaturation(plain, expected, 30, 0));
    EXPECT_EQ(TestImage_MaxDiff(saturated, expected), 0.0);
}

TEST(Hdr, Refusals)
{
    cv::Mat out(1, 1, CV_8UC1);
    const cv::Mat src(4, 4, CV_16UC1, cv::Scalar(100));
    // Equal black and white points leave no range to stretch.
    EXPECT_FALSE(HighDynamicRange(src, out, 20, 0, 500, 500, 0));
    // 256 x 256 uses up the entire 65536 range, so the rescaling divisor would be zero.
    EXPECT_FALSE(HighDynamicRange(cv::Mat(4, 4, CV_8UC1), out, 20, 0, 0, 255, 256)); // E = 65536
    EXPECT_FALSE(HighDynamicRange(cv::Mat(), out, 20, 0, 0, 65535, 0));
    EXPECT_FALSE(HighDynamicRange(cv::Mat(4, 4, CV_32FC1), out, 20, 0, 0, 1, 0));
    EXPECT_EQ(out.size(), cv::Size(1, 1));
}
