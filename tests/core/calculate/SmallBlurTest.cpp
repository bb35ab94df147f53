/*
 * Holds GaussianBlur_16U to the exact values of cv::GaussianBlur. BlurTestImage makes a repeatable
 * input, Differences filters it both ways and counts the samples that differ, and the tests demand
 * a count of 0. The table covers single-channel 16-bit images, the last test other kinds of input.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_SmallBlur.h"

namespace {

enum class BlurContent { Random, White, BlackAndWhite };

// One of ksize and sigma is 0 in each case, and OpenCV derives it from the other. On 16-bit
// samples sigma 13 gives 13 * 4 * 2 + 1 = 105 taps, more than the 80 pixels of a side.
struct SmallBlurCase {
    int width, height;
    int ksize;
    double sigma;
};

cv::Mat BlurTestImage(cv::Size size, BlurContent content, int type = CV_16UC1)
{
    cv::Mat m(size, type);
    // The seed depends on the size alone, so a failing case gives the same pixels again.
    cv::RNG rng(unsigned(size.width * 131 + size.height));
    const int top = type == CV_8UC1 ? 256 : 65536;
    switch (content) {
    case BlurContent::Random: rng.fill(m, cv::RNG::UNIFORM, 0, top); break;
    case BlurContent::White: m.setTo(top - 1); break;
    case BlurContent::BlackAndWhite:
        // The upper bound is exclusive: the fill gives 0 or 1, and the product 0 or the type's
        // maximum.
        rng.fill(m, cv::RNG::UNIFORM, 0, 2);
        m *= top - 1;
        break;
    }
    return m;
}

int Differences(const cv::Mat& src, int ksize, double sigma)
{
    cv::Mat ours, library;
    Calculate::GaussianBlur_16U(src, ours, ksize, sigma);
    cv::GaussianBlur(src, library, cv::Size(ksize, ksize), sigma, sigma, cv::BORDER_REFLECT_101);
    // -1 cannot be taken for a count, and matrices of unequal size could not be compared below.
    if (ours.size() != library.size() || ours.type() != library.type())
        return -1;
    // countNonZero accepts one channel only, so colour samples are laid out as single ones.
    return cv::countNonZero(ours.reshape(1) != library.reshape(1));
}

} // namespace

class SmallBlurTest : public ::testing::TestWithParam<SmallBlurCase> {};

// Kernels wider than the image (so the border reflects more than once), the
// extremes of the range, and sides of one pixel.
TEST_P(SmallBlurTest, TheLibrarysValuesBitForBit)
{
    const SmallBlurCase c = GetParam();
    for (BlurContent content : {BlurContent::Random, BlurContent::White, BlurContent::BlackAndWhite})
        EXPECT_EQ(Differences(BlurTestImage(cv::Size(c.width, c.height), content), c.ksize, c.sigma), 0)
            << c.width << " x " << c.height << ", content " << int(content);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallBlurTest,
                         ::testing::Values(SmallBlurCase{80, 80, 0, 13.0}, SmallBlurCase{80, 60, 0, 7.0},
                                           SmallBlurCase{80, 13, 0, 13.0}, SmallBlurCase{7, 80, 0, 7.0},
                                           SmallBlurCase{1, 80, 0, 13.0}, SmallBlurCase{80, 1, 0, 7.0},
                                           SmallBlurCase{3, 2, 0, 13.0}, SmallBlurCase{80, 80, 13, 0.0},
                                           SmallBlurCase{61, 45, 5, 0.0}, SmallBlurCase{33, 47, 0, 1.5},
                                           SmallBlurCase{256, 256, 0, 7.0}, SmallBlurCase{80, 61, 87, 0.0}));

// What the library filters otherwise (a part of an image, 8-bit samples,
// large images) goes to it.
TEST(SmallBlur, OtherInputsAsTheLibrary)
{
    const cv::Mat whole = BlurTestImage(cv::Size(90, 70), BlurContent::Random);
    EXPECT_EQ(Differences(whole(cv::Rect(5, 4, 60, 50)), 0, 13.0), 0);
    EXPECT_EQ(Differences(BlurTestImage(cv::Size(80, 60), BlurContent::Random, CV_8UC1), 0, 13.0), 0);
    EXPECT_EQ(Differences(BlurTestImage(cv::Size(80, 60), BlurContent::Random, CV_16UC3), 0, 7.0), 0);
    // 72000 pixels, against 65536 in the table's largest case.
    EXPECT_EQ(Differences(BlurTestImage(cv::Size(300, 240), BlurContent::Random), 0, 7.0), 0);
}
