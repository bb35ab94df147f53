/*
 * Checks the building blocks of the Fourier filter one at a time: the mirrored rectangle, the
 * quadrant swap, the magnitude, the inverse transform and the level measurements. Expected values
 * are small enough to work out by hand. Several outputs start with marker values, so that a
 * refused call can be seen to have left them as they were.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Fourier.h"
#include "support/TestImages.h"

struct TwinCase {
    cv::Rect area, drawn;
    // When false, the twin below is not used; the test expects the output's starting value
    // instead.
    bool ok;
    cv::Rect twin;
};

class FourierTwin : public ::testing::TestWithParam<TwinCase> {};

TEST_P(FourierTwin, ReflectsThroughTheCentre)
{
    const TwinCase c = GetParam();
    // A rectangle that no case expects, so an untouched output can be told from a written one.
    cv::Rect twin(-7, -7, 1, 1);
    EXPECT_EQ(Calculate::FourierFilter_FillRectAndMirror(c.area, c.drawn, twin), c.ok);
    EXPECT_EQ(twin, c.ok ? c.twin : cv::Rect(-7, -7, 1, 1));
}

// The point at half the size is reflected and the half taken off again: x = 10 with width 5 gives
// 12, then 100 - 12 = 88, then 86. With an even height, 20 and 6 give 23, 77 and 74. An area that
// does not start at zero reflects about its own centre: 2 * 20 + 60 - 32 = 68, minus 2 gives 66.
INSTANTIATE_TEST_SUITE_P(
    Cases, FourierTwin,
    ::testing::Values(TwinCase{{0, 0, 100, 100}, {10, 20, 5, 6}, true, {86, 74, 5, 6}},
                      TwinCase{{0, 0, 100, 100}, {95, 20, 10, 6}, false, {}},          // sticks out
                      TwinCase{{0, 0, 100, 100}, {0, 0, 10, 10}, true, {90, 90, 10, 10}},
                      TwinCase{{0, 0, 100, 100}, {0, 40, 5, 4}, true, {96, 56, 4, 4}}, // cut to the spectrum
                      TwinCase{{0, 0, 9, 100}, {1, 1, 3, 3}, false, {}},
                      TwinCase{{0, 0, 100, 9}, {1, 1, 3, 3}, false, {}},
                      TwinCase{{0, 0, 100, 100}, {10, 10, 1, 1}, false, {}},
                      TwinCase{{0, 0, 100, 100}, {10, 10, 2, 1}, true, {88, 90, 2, 1}},
                      TwinCase{{20, 10, 60, 40}, {30, 15, 4, 4}, true, {66, 41, 4, 4}}));

TEST(FourierSwapQuadrants, OddSizeCutAndTwiceIsIdentity)
{
    cv::Mat odd = TestImage_Ramp(7, 5, CV_16UC1);
    Calculate::FourierFilter_SwapQuadrants(odd);
    // An odd side loses one row or column, because the quadrants must be equal in size to change
    // places.
    EXPECT_EQ(odd.size(), cv::Size(6, 4));

    cv::Mat img;
    TestImage_Ramp(10, 8, CV_16UC1).convertTo(img, CV_32F);
    cv::Mat twice = img.clone();
    Calculate::FourierFilter_SwapQuadrants(twice);
    // The new top left sample is the old one at the centre, row 8 / 2 = 4 and column 10 / 2 = 5.
    EXPECT_EQ(twice.at<float>(0, 0), img.at<float>(4, 5));
    // With even sides nothing is cut, so a second swap undoes the first.
    Calculate::FourierFilter_SwapQuadrants(twice);
    EXPECT_EQ(cv::norm(twice, img, cv::NORM_INF), 0.0);
}

TEST(FourierMagnitudeAndInverse, RoundTrip)
{
    const cv::Mat spectrum = (cv::Mat_<cv::Vec2f>(1, 2) << cv::Vec2f(3, 4), cv::Vec2f(0, -2));
    cv::Mat mag;
    Calculate::FourierFilter_Magnitude(spectrum, mag);
    ASSERT_EQ(mag.type(), CV_32FC1);
    // The magnitude joins the real and imaginary parts: sqrt(3 * 3 + 4 * 4) = 5, and the sign of
    // -2 is lost in the next sample.
    EXPECT_FLOAT_EQ(mag.at<float>(0, 0), 5.0f);
    EXPECT_FLOAT_EQ(mag.at<float>(0, 1), 2.0f);

    cv::Mat img;
    TestImage_Ramp(16, 12, CV_8UC1).convertTo(img, CV_32F);
    cv::Mat spec;
    cv::dft(img, spec, cv::DFT_COMPLEX_OUTPUT);
    cv::Mat back;
    Calculate::FourierFilter_InverseDFT(spec, back, false);
    // Unscaled inverse: the image times the sample count.
    EXPECT_LT(cv::norm(back / double(img.total()), img, cv::NORM_INF), 1e-3);
    Calculate::DFT_InverseNormalize(spec, back, true);
    double lo = 0, hi = 0;
    cv::minMaxLoc(back, &lo, &hi);
    EXPECT_NEAR(lo, 0.0, 1e-6);
    EXPECT_NEAR(hi, 1.0, 1e-6);
}

TEST(MinMaxThreePlanes, RedGreenBlueOrder)
{
    // OpenCV keeps blue first, so 10 is blue and 30 is red, while the results come out red first
    // as minimum and maximum pairs.
    cv::Mat img(4, 4, CV_16UC3, cv::Scalar(10, 20, 30));
    img.at<cv::Vec3w>(1, 1) = cv::Vec3w(100, 200, 300);
    double v[6] = {-1, -1, -1, -1, -1, -1};
    Calculate::MinMax_ThreePlanes(img, v[0], v[1], v[2], v[3], v[4], v[5]);
    const double expected[6] = {30, 300, 20, 200, 10, 100};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], expected[i]) << i;
    double u[6] = {-1, -1, -1, -1, -1, -1};
    // A single-channel image has no three planes, and the six outputs keep their -1.
    Calculate::MinMax_ThreePlanes(cv::Mat(4, 4, CV_8UC1, cv::Scalar(3)), u[0], u[1], u[2], u[3], u[4], u[5]);
    for (double x : u)
        EXPECT_EQ(x, -1.0);
}

TEST(FourierImageLevels, AppendsByChannelCount)
{
    std::vector<double> levels{-1};
    EXPECT_FALSE(Calculate::FourierFilter_ImageLevels(cv::Mat(), levels));
    cv::Mat grey(5, 5, CV_16UC1, cv::Scalar(300));
    grey.at<ushort>(2, 2) = 9000;
    ASSERT_TRUE(Calculate::FourierFilter_ImageLevels(grey, levels));
    // The levels are appended: the -1 already in the vector stays in front, also after the refused
    // empty image.
    ASSERT_EQ(levels, (std::vector<double>{-1, 300, 9000}));

    cv::Mat colour(3, 3, CV_8UC3, cv::Scalar(1, 2, 3));
    colour.at<cv::Vec3b>(0, 0) = cv::Vec3b(10, 20, 30);
    levels.clear();
    ASSERT_TRUE(Calculate::FourierFilter_ImageLevels(colour, levels));
    EXPECT_EQ(levels, (std::vector<double>{3, 30, 2, 20, 1, 10}));

    levels.clear();
    // Two channels still count as success but give six zeros, so a caller cannot rely on the
    // return value alone to know that levels were measured.
    ASSERT_TRUE(Calculate::FourierFilter_ImageLevels(cv::Mat(3, 3, CV_8UC2, cv::Scalar(5, 6)), levels));
    EXPECT_EQ(levels, std::vector<double>(6, 0.0));
}
