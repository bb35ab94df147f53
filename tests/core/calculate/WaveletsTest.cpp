#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Wavelets.h"
#include "support/TestImages.h"

namespace {

double MaxDiff(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

cv::Mat Bilateral16(const cv::Mat& src16, int d, double s)
{
    cv::Mat f, o;
    src16.convertTo(f, CV_32F, 1.0 / 257.0);
    cv::bilateralFilter(f, o, d, s, s, cv::BORDER_DEFAULT);
    return o;
}

} // namespace

TEST(EdgePreservingDenoise, EmptyFailsAndZeroSizeCopies)
{
    cv::Mat out;
    EXPECT_FALSE(Calculate::EdgePreservingDenoise(cv::Mat(), out, 3, 1, false));
    const cv::Mat src = TestImage_Ramp(17, 11, CV_16UC1);
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, out, 0, 1, false));
    EXPECT_EQ(MaxDiff(src, out), 0.0);
    EXPECT_NE(out.data, src.data);
}

TEST(EdgePreservingDenoise, Mode1WithFinalBlurUsesDiameterSigmasAndBlur)
{
    const cv::Mat src = TestImage_Ramp(40, 30, CV_16UC1);
    cv::Mat out;
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, out, 12, 1, true));
    cv::Mat f = Bilateral16(src, 13, 38.0), g, expected;
    cv::GaussianBlur(f, g, cv::Size(0, 0), 0.84, 0.84, cv::BORDER_DEFAULT);
    g.convertTo(expected, CV_16U, 257.0);
    ASSERT_EQ(out.type(), CV_16UC1);
    EXPECT_EQ(MaxDiff(out, expected), 0.0);
}

struct DenoiseModeCase {
    int mode;
    double preSigma;
    int diameterAdd;
    double sigmaMul, sigmaAdd;
};

class EdgePreservingDenoiseModes : public ::testing::TestWithParam<DenoiseModeCase> {};

TEST_P(EdgePreservingDenoiseModes, MatchesItsRecipe)
{
    const DenoiseModeCase c = GetParam();
    const int n = 5;
    const cv::Mat src = TestImage_Ramp(33, 21, CV_16UC3);
    cv::Mat out;
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, out, n, c.mode, false));
    cv::Mat f, pre, o, expected;
    src.convertTo(f, CV_32F, 1.0 / 257.0);
    if (c.preSigma > 0)
        cv::GaussianBlur(f, pre, cv::Size(0, 0), c.preSigma, c.preSigma, cv::BORDER_DEFAULT);
    else
        pre = f;
    const double s = c.sigmaMul * n + c.sigmaAdd;
    cv::bilateralFilter(pre, o, n + c.diameterAdd, s, s, cv::BORDER_DEFAULT);
    o.convertTo(expected, CV_16U, 257.0);
    EXPECT_EQ(MaxDiff(out, expected), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, EdgePreservingDenoiseModes,
                         ::testing::Values(DenoiseModeCase{1, 0.0, 1, 3, 2}, DenoiseModeCase{2, 0.7, 2, 5, 2},
                                           DenoiseModeCase{3, 1.0, 4, 8, 3}));

TEST(EdgePreservingDenoise, EightBitKeepsDepthAndUnknownModeLeavesOut)
{
    const cv::Mat src = TestImage_Ramp(25, 19, CV_8UC1);
    cv::Mat out;
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, out, 4, 2, false));
    EXPECT_EQ(out.type(), CV_8UC1);
    cv::Mat untouched(3, 3, CV_8UC1, cv::Scalar(7));
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, untouched, 4, 9, false));
    EXPECT_EQ(untouched.rows, 3);
    EXPECT_EQ(untouched.at<uchar>(1, 1), 7);
}
