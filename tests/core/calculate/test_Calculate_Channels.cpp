/*
 * Checks grey conversion, channel splitting, single-channel views and weighted RGB-to-mono mixing,
 * mostly on constant images so that one number stands for a whole result. Pixels are stored blue,
 * green, red, while channel codes and weights count from red. Refused splits, views and mixes
 * return false, and a refused view or mix must leave its output as it was.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Channels.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {
double Only(const cv::Mat& m)
{
    // minMaxLoc needs one channel, so reshape(1) lays the channels side by side. Equal extremes
    // then prove that all pixels and all channels hold the returned value.
    double lo, hi;
    cv::minMaxLoc(m.reshape(1), &lo, &hi);
    EXPECT_EQ(lo, hi);
    return lo;
}
} // namespace

TEST(CalculateChannels, ConvertToGray)
{
    cv::Mat grey;
    ConvertToGray(cv::Mat(3, 3, CV_8UC3, cv::Scalar(0, 0, 200)), grey); // pure red
    ASSERT_EQ(grey.type(), CV_8UC1);
    EXPECT_EQ(Only(grey), 60); // 0.299 * 200
    // Blue weighs 0.114, so 10000 gives 1140, and the 16-bit depth is kept.
    ConvertToGray(cv::Mat(3, 3, CV_16UC3, cv::Scalar(10000, 0, 0)), grey);
    ASSERT_EQ(grey.type(), CV_16UC1);
    EXPECT_EQ(Only(grey), 1140);
    const cv::Mat mono(4, 4, CV_16UC1, cv::Scalar(77));
    ConvertToGray(mono, grey);
    grey.setTo(5);
    EXPECT_EQ(mono.at<unsigned short>(0, 0), 77); // never shares samples
    ConvertToGray(cv::Mat(), grey);
    EXPECT_TRUE(grey.empty());
}

TEST(CalculateChannels, SplitAndView)
{
    const cv::Mat image(2, 2, CV_16UC3, cv::Scalar(1, 2, 3));
    cv::Mat planes[3];
    ASSERT_TRUE(SplitRGB(image, planes));
    EXPECT_EQ(Only(planes[0]), 1);
    EXPECT_EQ(Only(planes[2]), 3);
    // The 42 is a marker: it must survive the four refused calls that take out.
    cv::Mat out(1, 1, CV_8UC1, cv::Scalar(42));
    EXPECT_FALSE(SplitRGB(cv::Mat(2, 2, CV_8UC1), planes));
    EXPECT_FALSE(RGBtoMono(cv::Mat(2, 2, CV_8UC1), out, 1, 1, 1, false));
    EXPECT_FALSE(ViewChannel(cv::Mat(2, 2, CV_8UC1), out, 1));
    EXPECT_FALSE(ViewChannel(image, out, 0));
    EXPECT_FALSE(ViewChannel(image, out, 5));
    EXPECT_EQ(out.at<uchar>(0, 0), 42);
    // Codes 1, 2, 3 pick red, green, blue. The stored order is blue 1, green 2, red 3, so the
    // values come back as 3, 2, 1.
    const int codes[] = {1, 2, 3};
    const double values[] = {3, 2, 1};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ViewChannel(image, out, codes[i]));
        EXPECT_EQ(Only(out), values[i]) << codes[i];
    }
    ASSERT_TRUE(ViewChannel(cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 200)), out, 1));
    EXPECT_EQ(Only(out), 200);
    // Code 4 is the grey view, with the same 0.299 * 200 = 60 as ConvertToGray.
    ASSERT_TRUE(ViewChannel(cv::Mat(2, 2, CV_8UC3, cv::Scalar(0, 0, 200)), out, 4));
    EXPECT_EQ(Only(out), 60);
}

struct MonoRow {
    int type;
    cv::Scalar bgr;
    double r, g, b;
    bool normalise;
    double expected;
};

class RgbToMono : public ::testing::TestWithParam<MonoRow> {};

TEST_P(RgbToMono, Weights)
{
    const MonoRow& row = GetParam();
    cv::Mat out;
    ASSERT_TRUE(RGBtoMono(cv::Mat(3, 5, row.type, row.bgr), out, row.r, row.g, row.b, row.normalise));
    EXPECT_EQ(out.depth(), CV_MAT_DEPTH(row.type));
    EXPECT_EQ(out.channels(), 1);
    EXPECT_EQ(Only(out), row.expected);
}

// Weights summing above 1 are divided by their sum: (30 + 60 + 90) / 3 = 60. Black with normalise
// stays 0, although its maximum gives nothing to scale by.
INSTANTIATE_TEST_SUITE_P(
    Cases, RgbToMono,
    ::testing::Values(MonoRow{CV_8UC3, {90, 90, 90}, 0.5, 0.5, 0.5, false, 90},   // a third each
                      MonoRow{CV_8UC3, {100, 100, 100}, 0.3, 0.3, 0.3, false, 90}, // 0.9 kept
                      MonoRow{CV_8UC3, {0, 0, 0}, 1, 1, 1, true, 0},
                      MonoRow{CV_16UC3, {0, 0, 1000}, 1, 0, 0, true, 65535},
                      MonoRow{CV_16UC3, {30, 60, 90}, 1, 1, 1, false, 60},
                      MonoRow{CV_8UC3, {0, 100, 0}, 0, 1, 0, true, 255}));

TEST(CalculateChannels, NormaliseScalesLargestToMaximum)
{
    // The largest mix, 1000, goes to 65535, so 500 goes to 500 * 65.535 = 32767.5.
    cv::Mat image(1, 2, CV_16UC3, cv::Scalar(0, 0, 0));
    image.at<cv::Vec3w>(0, 0) = cv::Vec3w(0, 0, 1000);
    image.at<cv::Vec3w>(0, 1) = cv::Vec3w(0, 0, 500);
    cv::Mat out;
    ASSERT_TRUE(RGBtoMono(image, out, 1, 0, 0, true));
    EXPECT_EQ(out.at<unsigned short>(0, 0), 65535);
    EXPECT_EQ(out.at<unsigned short>(0, 1), 32768); // 32767.5 rounded to even
}
