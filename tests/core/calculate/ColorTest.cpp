#include <gtest/gtest.h>

#include "calculate/Calculate_Color.h"
#include "support/TestImages.h"

struct InvertCase {
    int type;
    double value, expected;
};

class InvertImageCases : public ::testing::TestWithParam<InvertCase> {};

TEST_P(InvertImageCases, SubtractsFromFullScale)
{
    const InvertCase c = GetParam();
    cv::Mat img(3, 5, c.type, cv::Scalar::all(c.value));
    Calculate::InvertImage(img);
    EXPECT_EQ(img.type(), c.type);
    EXPECT_EQ(cv::norm(img, cv::Mat(3, 5, c.type, cv::Scalar::all(c.expected)), cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Values, InvertImageCases,
                         ::testing::Values(InvertCase{CV_8UC1, 0, 255}, InvertCase{CV_8UC1, 254, 1},
                                           InvertCase{CV_8UC3, 255, 0}, InvertCase{CV_16UC1, 1, 65534},
                                           InvertCase{CV_16UC3, 65535, 0}, InvertCase{CV_16UC1, 256, 65279}));

TEST(InvertImage, TwiceIsIdentity)
{
    const cv::Mat src = TestImage_Ramp(9, 7, CV_16UC3);
    cv::Mat img = src.clone();
    Calculate::InvertImage(img);
    Calculate::InvertImage(img);
    EXPECT_EQ(cv::norm(img, src, cv::NORM_INF), 0.0);
}
