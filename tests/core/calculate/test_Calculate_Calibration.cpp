/*
 * Checks the calibration arithmetic: dark subtraction, flat division, depth matching, offset with
 * gain, image comparison and pixel count. The tests use tiny constant images whose results can be
 * worked out by hand, mainly at the points where values clip or round. Calls with unsuitable input
 * must return false and leave the output alone, which is tested with a small marked image passed
 * as the output.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Calibration.h"
#include "support/TestImages.h"

using namespace Calculate;

TEST(CalculateCalibration, DarkSubtract)
{
    const cv::Mat image(3, 4, CV_16UC3, cv::Scalar(100, 1000, 65535));
    const cv::Mat dark(3, 4, CV_16UC3, cv::Scalar(200, 1, 65535));
    cv::Mat out;
    ASSERT_TRUE(Dark_Subtract(image, dark, out));
    EXPECT_EQ(out.type(), CV_16UC3);
    // The subtraction clips at 0 instead of wrapping: 100 - 200 gives 0, 1000 - 1 gives 999, and
    // equal values give 0.
    EXPECT_EQ(out.at<cv::Vec3w>(2, 3), cv::Vec3w(0, 999, 0));
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(5));
    // Type, size and content are each tested alone: a different depth, one extra column, and empty
    // images.
    EXPECT_FALSE(Dark_Subtract(image, cv::Mat(3, 4, CV_8UC3), untouched));
    EXPECT_FALSE(Dark_Subtract(image, cv::Mat(3, 5, CV_16UC3), untouched));
    EXPECT_FALSE(Dark_Subtract(cv::Mat(), cv::Mat(), untouched));
    EXPECT_EQ(untouched.at<uchar>(0, 0), 5);
}

TEST(CalculateCalibration, FlatDivideMono)
{
    cv::Mat image(2, 2, CV_8UC1, cv::Scalar(100));
    cv::Mat flat = (cv::Mat_<uchar>(2, 2) << 50, 150, 0, 200); // mean 100
    cv::Mat out;
    ASSERT_TRUE(Flat_Divide(image, flat, out));
    // The result is image * mean / flat: 100 * 100 / 50 = 200, and 100 * 100 / 150 = 66.7 rounds
    // to 67.
    EXPECT_EQ(out.at<uchar>(0, 0), 200);
    EXPECT_EQ(out.at<uchar>(0, 1), 67);
    EXPECT_EQ(out.at<uchar>(1, 0), 0); // flat 0
    EXPECT_EQ(out.at<uchar>(1, 1), 50);
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(5));
    EXPECT_FALSE(Flat_Divide(image, cv::Mat(3, 2, CV_8UC1, cv::Scalar(1)), untouched));
    EXPECT_FALSE(Flat_Divide(image, cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(1)), untouched));
    EXPECT_FALSE(Flat_Divide(image, cv::Mat(), untouched));
    EXPECT_EQ(untouched.at<uchar>(0, 0), 5);
}

TEST(CalculateCalibration, FlatDivideColourUsesBrightestPlane)
{
    const cv::Mat image(2, 2, CV_16UC3, cv::Scalar(1000, 1000, 1000));
    const cv::Mat flat(2, 2, CV_16UC3, cv::Scalar(100, 120, 90));
    cv::Mat out;
    ASSERT_TRUE(Flat_Divide(image, flat, out));
    EXPECT_EQ(out.type(), CV_16UC3);
    // The common reference is 120, the highest plane mean, so no plane gets darker: 1000 * 120 /
    // 100 = 1200, 1000 * 120 / 120 = 1000 and 1000 * 120 / 90 = 1333. Using each plane's own mean
    // would give 1000 throughout and leave the flat's colour cast in the image.
    EXPECT_EQ(out.at<cv::Vec3w>(0, 0), cv::Vec3w(1200, 1000, 1333));
}

TEST(CalculateCalibration, DepthMatch)
{
    cv::Mat wide = (cv::Mat_<unsigned short>(1, 3) << 65535, 257, 128);
    // The first image supplies the depth and is compared in size and channels; its samples do not
    // matter, so it may stay uninitialized. The second is converted in place.
    ASSERT_TRUE(Depth_MatchReference(cv::Mat(1, 3, CV_8UC1), wide));
    ASSERT_EQ(wide.type(), CV_8UC1);
    EXPECT_EQ(wide.at<uchar>(0, 0), 255);
    EXPECT_EQ(wide.at<uchar>(0, 1), 1);
    // 128 / 257 is just under one half and rounds down to 0.
    EXPECT_EQ(wide.at<uchar>(0, 2), 0);
    cv::Mat narrow(1, 3, CV_8UC1, cv::Scalar(255));
    ASSERT_TRUE(Depth_MatchReference(cv::Mat(1, 3, CV_16UC1), narrow));
    EXPECT_EQ(narrow.type(), CV_16UC1);
    EXPECT_EQ(narrow.at<unsigned short>(0, 0), 65535);
    cv::Mat same(1, 3, CV_8UC1, cv::Scalar(3));
    // False means that nothing was converted, which covers an equal depth as well as a mismatch in
    // channels or size.
    EXPECT_FALSE(Depth_MatchReference(cv::Mat(1, 3, CV_8UC1), same));
    EXPECT_FALSE(Depth_MatchReference(cv::Mat(1, 3, CV_16UC3), same));
    EXPECT_FALSE(Depth_MatchReference(cv::Mat(2, 3, CV_16UC1), same));
    EXPECT_EQ(same.type(), CV_8UC1);
}

TEST(CalculateCalibration, ConvertTo16U)
{
    cv::Mat dst;
    ConvertTo16U(CV_8U, cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(255)), dst);
    EXPECT_EQ(dst.type(), CV_16UC3);
    // This conversion multiplies by 255, so white becomes 65025, while Depth_MatchReference
    // reaches 65535.
    EXPECT_EQ(dst.at<cv::Vec3w>(0, 0)[0], 255 * 255);
    // 16-bit input keeps its values, and dst changes from three channels to one.
    ConvertTo16U(CV_16U, cv::Mat(1, 1, CV_16UC1, cv::Scalar(1234)), dst);
    EXPECT_EQ(dst.at<unsigned short>(0, 0), 1234);
}

// One row is a constant image with its settings and the one value that the whole result must have.
struct LevelRow {
    int type;
    double sample;
    int offset;
    double gain;
    bool invert;
    double expected;
};

class OffsetGain : public ::testing::TestWithParam<LevelRow> {};

TEST_P(OffsetGain, Sample)
{
    const LevelRow& r = GetParam();
    const cv::Mat src(2, 3, r.type, cv::Scalar::all(r.sample));
    cv::Mat dst;
    ASSERT_TRUE(ApplyOffsetGain(src, dst, r.offset, r.gain, r.invert));
    EXPECT_EQ(dst.type(), src.type());
    double lo, hi;
    // The reshape treats the channels as one plane, as minMaxLoc needs when it handles several.
    // Equal minimum and maximum prove that no sample differs.
    cv::minMaxLoc(dst.reshape(1), &lo, &hi);
    EXPECT_EQ(lo, r.expected);
    EXPECT_EQ(hi, r.expected);
}

// The order is offset, clip, gain, round, invert. For the first row 250 + 10 clips to 255 and half
// of it rounds to 128; without the early clip it would be 130. Inverting comes last, 255 - 128 =
// 127.
INSTANTIATE_TEST_SUITE_P(Levels, OffsetGain,
                         ::testing::Values(LevelRow{CV_8UC1, 250, 10, 0.5, false, 128}, // 255 first, 127.5 -> 128
                                           LevelRow{CV_8UC1, 250, 10, 0.5, true, 127},
                                           LevelRow{CV_8UC3, 10, -20, 3.0, false, 0},
                                           LevelRow{CV_8UC1, 0, 0, 1.0, true, 255},
                                           LevelRow{CV_16UC1, 65530, 10, 0.5, false, 32768}, // 32767.5 -> even
                                           LevelRow{CV_16UC3, 100, -200, 2.0, true, 65535},
                                           LevelRow{CV_16UC1, 1000, 24, 2.0, false, 2048}));

TEST(CalculateCalibration, OffsetGainRefusesOtherDepths)
{
    cv::Mat dst(1, 1, CV_8UC1, cv::Scalar(9));
    EXPECT_FALSE(ApplyOffsetGain(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1)), dst, 0, 1, false));
    EXPECT_FALSE(ApplyOffsetGain(cv::Mat(), dst, 0, 1, false));
    EXPECT_EQ(dst.at<uchar>(0, 0), 9);
}

TEST(CalculateCalibration, MatIsEqual)
{
    const cv::Mat image = TestImage_Ramp(17, 9, CV_16UC3);
    // Two empty images do not count as equal.
    EXPECT_FALSE(Mat_IsEqual(cv::Mat(), cv::Mat()));
    EXPECT_TRUE(Mat_IsEqual(image, image.clone()));
    cv::Mat changed = image.clone();
    // Flipping the lowest bit of the very last sample catches a comparison that stops early or
    // tolerates small differences.
    changed.at<cv::Vec3w>(8, 16)[2] ^= 1;
    EXPECT_FALSE(Mat_IsEqual(image, changed));
    // The rows of a cut-out are not adjacent in memory, so comparing it as one block would read
    // pixels outside it.
    const cv::Mat view = image(cv::Rect(3, 2, 7, 5));
    ASSERT_FALSE(view.isContinuous());
    EXPECT_TRUE(Mat_IsEqual(view, view.clone()));
    cv::Mat other = view.clone();
    other.at<cv::Vec3w>(4, 6)[0] ^= 1;
    EXPECT_FALSE(Mat_IsEqual(view, other));
    EXPECT_FALSE(Mat_IsEqual(image, image(cv::Rect(0, 0, 16, 9))));
    // Both images hold only zeros, so the type alone has to make them unequal.
    EXPECT_FALSE(Mat_IsEqual(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)), cv::Mat(2, 2, CV_16UC1, cv::Scalar(0))));
}

TEST(CalculateCalibration, PixelCount)
{
    // Pixels are counted, not samples: 480 * 640 = 307200 despite three channels.
    EXPECT_EQ(Mat_PixelCount(cv::Mat(480, 640, CV_8UC3)), 307200);
    EXPECT_EQ(Mat_PixelCount(cv::Mat()), 0);
}
