/*
 * Checks the colour version of the wavelet sharpening, Wavelets_V2, and the per-channel offset and
 * gain of ColorBalance_OffsetGainGamma. ColourScene makes a random but smooth image, and Colour
 * calls the sharpening with ColourValues that start out neutral, so a test changes just the values
 * it is about. Expected results come from the one-channel function, from the Lab planes or from
 * the input itself. Images are in BGR order, so plane 2 is red.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Wavelets.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

// The content comes from OpenCV's shared random generator and can differ between calls, so a test
// must derive its expected image from the same scene object it passes in.
cv::Mat ColourScene(int depth)
{
    cv::Mat f(60, 80, CV_32FC3);
    cv::randu(f, cv::Scalar::all(0.2), cv::Scalar::all(0.6));
    // Blurring turns the pixel noise into soft patches, which keeps the sharpening from
    // overshooting strongly.
    cv::GaussianBlur(f, f, cv::Size(0, 0), 2.0);
    cv::circle(f, cv::Point(40, 30), 8, cv::Scalar(0.3, 0.5, 0.7), cv::FILLED);
    cv::Mat out;
    // The float scene runs from 0 to 1, so the factor is the full range of the target depth.
    f.convertTo(out, CV_MAKETYPE(depth, 3), depth == CV_16U ? 65535.0 : 255.0);
    return out;
}

// The defaults are the neutral element of each operation: 0 for offsets, shifts, saturation and
// noise, 1 for gains and gammas.
struct ColourValues {
    double satA = 0, satB = 0, offR = 0, offG = 0, offB = 0, gainR = 1, gainG = 1, gainB = 1;
    double gammaR = 1, gammaG = 1, gammaB = 1, redX = 0, redY = 0, blueX = 0, blueY = 0, noise = 0;
};

cv::Mat Colour(const cv::Mat& in, const ColourValues& v, int fine = 15, int large = 5)
{
    cv::Mat out;
    Wavelets_V2(in, out, fine, large, 0, 1.0, 4.0, 1, v.satA, v.satB, v.offR, v.offG, v.offB, v.gainR, v.gainG,
                v.gainB, v.gammaR, v.gammaG, v.gammaB, v.redX, v.redY, v.blueX, v.blueY, v.noise);
    return out;
}

} // namespace

TEST(WaveletsColour, NeutralColourValuesAreTheOneChannelWavelets)
{
    const cv::Mat in = ColourScene(CV_16U);
    cv::Mat mono;
    WaveletsMono_V2(in, mono, 15, 5, 0, 1.0, 4.0, 1);
    ColourValues v;
    EXPECT_EQ(cv::norm(Colour(in, v), mono, cv::NORM_INF), 0.0);
    v.noise = 0.4; // not above 0.4: no Lab step
    EXPECT_EQ(cv::norm(Colour(in, v), mono, cv::NORM_INF), 0.0);
    // This first value above the threshold must change the image, which shows that the equality
    // before it was not trivial.
    v.noise = 0.5;
    EXPECT_GT(cv::norm(Colour(in, v), mono, cv::NORM_INF), 0.0);
}

TEST(WaveletsColour, SaturationScalesTheAPlane)
{
    const cv::Mat in = ColourScene(CV_16U);
    cv::Mat mono;
    // The reference needs the same fine amount of 1 as the colour calls below, otherwise the
    // sharpening would show up as a colour difference.
    WaveletsMono_V2(in, mono, 1, 0, 0, 1.0, 4.0, 1);
    cv::Mat base[3], doubled[3], removed[3];
    ASSERT_TRUE(ColorSpace_Split(mono, base));
    ColourValues v;
    // The two values tested fit a factor of 1 + satA / 25: 25 gives 2, and -25 gives 0.
    v.satA = 25;
    const cv::Mat d = Colour(in, v, 1, 0);
    ASSERT_EQ(d.type(), CV_16UC3);
    ASSERT_TRUE(ColorSpace_Split(d, doubled));
    v.satA = -25;
    ASSERT_TRUE(ColorSpace_Split(Colour(in, v, 1, 0), removed));
    // Gentle sharpening keeps the colours in gamut: a* doubled or removed, L and b* kept, up
    // to the merged image's 16-bit rounding and OpenCV's approximate float Lab (0.3 measured).
    EXPECT_LT(cv::norm(doubled[1], 2 * base[1], cv::NORM_INF), 0.5);
    EXPECT_LT(cv::norm(removed[1], cv::NORM_INF), 0.5);
    EXPECT_LT(cv::norm(doubled[0], base[0], cv::NORM_INF), 0.5);
    EXPECT_LT(cv::norm(doubled[2], base[2], cv::NORM_INF), 0.5);
    // Without real colour in the a* plane, doubling and removing it would pass on zeros.
    EXPECT_GT(cv::norm(base[1], cv::NORM_INF), 1.0);
}

TEST(WaveletsColour, RedShiftMovesOnlyTheRedPlane)
{
    const cv::Mat in = ColourScene(CV_16U);
    ColourValues v;
    v.redX = 2;
    const cv::Mat out = Colour(in, v, 0, 0);
    std::vector<cv::Mat> a, b;
    cv::split(in, a);
    cv::split(out, b);
    EXPECT_EQ(cv::norm(a[0], b[0], cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(a[1], b[1], cv::NORM_INF), 0.0);
    // Input column x lands at x + 2, so columns 0 to 69 are compared with 2 to 71. One level is
    // allowed for rounding.
    EXPECT_LE(cv::norm(a[2].colRange(0, 70), b[2].colRange(2, 72), cv::NORM_INF), 1.0);
    // The columns uncovered by the shift are filled with 0, not with a copy of the edge.
    EXPECT_EQ(b[2].at<ushort>(30, 0), 0);
}

// 8-bit colour is sharpened through a 16-bit copy and comes back 8-bit.
TEST(WaveletsColour, EightBitsGoThroughSixteen)
{
    const cv::Mat in = ColourScene(CV_8U);
    ColourValues v;
    v.satA = v.satB = 10;
    const cv::Mat out = Colour(in, v);
    ASSERT_EQ(out.type(), CV_8UC3);
    cv::Mat in16, out16, expected;
    // The factor 257 maps 255 exactly to 65535, and its inverse below leads back.
    in.convertTo(in16, CV_16U, 257.0);
    out16 = Colour(in16, v);
    out16.convertTo(expected, CV_8U, 1.0 / 257.0);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
    // Guards against an output that is merely a copy of the input.
    EXPECT_GT(cv::norm(out, in, cv::NORM_INF), 2.0);

    cv::Mat untouched(2, 2, CV_8UC1, cv::Scalar(6));
    // A source with one channel is ignored by the colour function, and the output keeps its size.
    Wavelets_V2(TestImage_Ramp(20, 20, CV_16UC1), untouched, 10, 0, 0, 1, 4, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0,
                0, 0, 0);
    EXPECT_EQ(untouched.size(), cv::Size(2, 2));
}

TEST(ColorBalance, OffsetThenGainPerChannel)
{
    cv::Mat in(1, 2, CV_8UC3);
    in.at<cv::Vec3b>(0, 0) = cv::Vec3b(100, 50, 60);
    in.at<cv::Vec3b>(0, 1) = cv::Vec3b(120, 50, 60);
    cv::Mat out;
    // The offset comes first: (100 + 10) * 2 = 220, while gain first would give 210. The second
    // pixel reaches 260 and clips to 255.
    ASSERT_TRUE(ColorBalance_OffsetGainGamma(in, out, 0, 0, 10, 1, 1, 2, 1, 1, 1));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(220, 50, 60));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 50, 60));
    ASSERT_TRUE(ColorBalance_OffsetGainGamma(in, out, 0, 0, 0, 1, 1, 1, 1, 1, 1));
    EXPECT_EQ(cv::norm(out, in, cv::NORM_INF), 0.0);
    EXPECT_FALSE(ColorBalance_OffsetGainGamma(TestImage_Ramp(4, 4, CV_8UC1), out, 0, 0, 10, 1, 1, 2, 1, 1, 1));
    EXPECT_FALSE(ColorBalance_OffsetGainGamma(cv::Mat(), out, 0, 0, 10, 1, 1, 2, 1, 1, 1));
}
