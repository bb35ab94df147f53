/*
 * Checks the measures that rate how sharp an image is and how close it is to a reference, plus
 * contrast, spectrum and sharpening helpers. FrameQuality ties several together: a code selects
 * PSNR, DCT sharpness or both and the order of the two results, and some codes blur the frame in
 * place. That is why the tests clone a frame before each such call. Test images are ramps, flat
 * fields or seeded noise, so results repeat from run to run. Unusable input is reported through
 * marker values, which differ between the functions.
 */
#include "calculate/Calculate_Quality.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Calculate;

namespace {

// Random detail with a fixed seed: sharp content the box filter visibly smooths.
cv::Mat Speckle(int rows, int cols, int type, unsigned seed = 7)
{
    // The upper bound of a uniform fill is exclusive, so 8-bit noise stops at 254. The seed alone
    // decides the content: two calls with equal arguments give the same image.
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, type == CV_16UC1 ? 65535 : 255);
    return m;
}

} // namespace

TEST(Quality, PsnrOfIdenticalImages)
{
    const cv::Mat a8 = TestImage_Ramp(33, 21, CV_8UC1);
    const cv::Mat a16 = TestImage_Ramp(33, 21, CV_16UC1);
    // Identical images have an MSE of 0, which would make the ratio infinite. The expected value
    // corresponds to an error of 1e-7, capping PSNR at about 118.13 dB for 8 bits and 166.3 dB for
    // 16 bits.
    EXPECT_NEAR(PSNR(a8, a8.clone()), 10 * std::log10(255.0 * 255.0 / 1e-7), 1e-9);
    EXPECT_NEAR(PSNR(a8, a8), 118.13, 0.01);
    EXPECT_NEAR(PSNR(a16, a16), 166.3, 0.05);
}

// Size, depth or channel mismatches return the worst value of each measure: 0 for PSNR, 1e12 for
// MSE. Colour pairs are refused even when both images agree.
TEST(Quality, InvalidPairsGiveMarkers)
{
    const cv::Mat a = TestImage_Ramp(20, 20, CV_8UC1);
    EXPECT_EQ(PSNR(a, TestImage_Ramp(21, 20, CV_8UC1)), 0.0);
    EXPECT_EQ(PSNR(TestImage_Ramp(20, 20, CV_8UC3), TestImage_Ramp(20, 20, CV_8UC3)), 0.0);
    EXPECT_EQ(MSE(a, TestImage_Ramp(20, 20, CV_16UC1)), 1e12);
    EXPECT_EQ(MSE(a, cv::Mat()), 1e12);
    EXPECT_EQ(MSE(TestImage_Ramp(20, 20, CV_8UC3), TestImage_Ramp(20, 20, CV_8UC3)), 1e12);
}

TEST(Quality, MseOfOffsetImage)
{
    cv::Mat a(17, 23, CV_8UC1, cv::Scalar(100));
    cv::Mat b = a + 2;
    EXPECT_DOUBLE_EQ(MSE(a, b), 4.0);
    cv::Mat a16(17, 23, CV_16UC1, cv::Scalar(60000));
    // A constant offset d gives an MSE of d * d. The values stay below 65535, so saturation does
    // not reduce the offset.
    EXPECT_DOUBLE_EQ(MSE(a16, a16 + 3), 9.0);
    EXPECT_NEAR(PSNR(a, b), 10 * std::log10(255.0 * 255.0 / 4.0), 1e-9);
}

TEST(Quality, PrefilterCodes)
{
    const cv::Mat src = Speckle(30, 30, CV_8UC1);
    // Pairs of code and box side. Codes 1 to 4 follow 2 * code + 1, while -1 and 8 fall back to 5.
    const std::pair<int, int> rows[] = {{1, 3}, {2, 5}, {3, 7}, {4, 9}, {-1, 5}, {8, 5}};
    for (const auto& r : rows) {
        cv::Mat out, expected;
        QualityPrefilter_Blur(src, out, r.first);
        cv::blur(src, expected, cv::Size(r.second, r.second));
        EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0) << r.first;
    }
    cv::Mat copy;
    QualityPrefilter_Blur(src, copy, 0);
    EXPECT_EQ(cv::norm(copy, src, cv::NORM_INF), 0);
    // Code 0 must still copy the pixels; a shared buffer would let later edits reach the source.
    EXPECT_NE(copy.data, src.data);
}

TEST(Quality, DctSharpnessWorkedValues)
{
    // Starts at a nonzero value so that the reset for an empty image can be seen.
    double v = -5;
    DctSharpness(cv::Mat(), v, 1, true);
    EXPECT_EQ(v, 0);
    DctSharpness(cv::Mat(64, 48, CV_8UC1, cv::Scalar(90)), v, 1, true);
    EXPECT_NEAR(v, 0, 1e-3);
    DctSharpness(cv::Mat(240, 130, CV_16UC1, cv::Scalar(9000)), v, 0, false);
    EXPECT_NEAR(v, 0, 1e-2);
    // 3 x 3 extends to 4 x 4, the kept block is 2 x 2 and keeps the DC term (4c).
    DctSharpness(cv::Mat(3, 3, CV_8UC1, cv::Scalar(10)), v, 1, false);
    // The DC term is 16 * 10 / 4 = 40, so the expected value is 100. In the larger flat images
    // above, the kept block leaves DC out and the result is near 0.
    EXPECT_NEAR(v, 10.0 * 40.0 / 4.0, 1e-3);
    DctSharpness(TestImage_Ramp(8, 8, CV_8UC3), v, 1, false);
    EXPECT_EQ(v, 0);
    DctSharpness(cv::Mat(1, 9, CV_8UC1, cv::Scalar(4)), v, 1, true);
    EXPECT_EQ(v, 0);
}

TEST(Quality, DctFactorIndexOutsideTableIsPointSeven)
{
    const cv::Mat frame = Speckle(60, 50, CV_8UC1);
    double base = 0, v = 0;
    // Index 1 is the base that out-of-range indices must reproduce exactly. Index 4 then shows
    // that the index has an effect at all.
    DctSharpness(frame, base, 1, false);
    for (int index : {-1, 7, 100}) {
        DctSharpness(frame, v, index, false);
        EXPECT_EQ(v, base) << index;
    }
    DctSharpness(frame, v, 4, false);
    EXPECT_NE(v, base);
}

TEST(Quality, FrameQualityCodes)
{
    const cv::Mat original = Speckle(120, 110, CV_8UC1);
    cv::Mat reference;
    // The same 3 x 3 box as prefilter code 1, so a filtered frame matches this reference exactly
    // and reaches the PSNR cap.
    cv::blur(original, reference, cv::Size(3, 3));

    double q1 = 0, q2 = 0;
    cv::Mat f = original.clone();
    // An unknown code gives -1 twice and leaves the frame untouched.
    FrameQuality(f, reference, 5, q1, q2, 1);
    EXPECT_EQ(q1, -1);
    EXPECT_EQ(q2, -1);
    EXPECT_EQ(cv::norm(f, original, cv::NORM_INF), 0);

    f = original.clone();
    // Codes 1 and 3 agree: sharpness first, PSNR second, and the frame ends up blurred.
    FrameQuality(f, reference, 1, q1, q2, 1);
    double c1 = 0, c2 = 0;
    cv::Mat g = original.clone();
    FrameQuality(g, reference, 3, c1, c2, 1);
    EXPECT_EQ(q1, c1);
    EXPECT_EQ(q2, c2);
    EXPECT_GT(q2, 100); // filtered frame equals the reference
    EXPECT_EQ(cv::norm(f, reference, cv::NORM_INF), 0);

    double d1 = 0, d2 = 0;
    g = original.clone();
    // Code 2 returns the same two numbers in swapped order.
    FrameQuality(g, reference, 2, d1, d2, 1);
    EXPECT_EQ(d1, q2);
    EXPECT_EQ(d2, q1);

    g = original.clone();
    // Code 0 yields PSNR alone and marks the second result as unused with -1.
    FrameQuality(g, reference, 0, d1, d2, 1);
    EXPECT_EQ(d1, q2);
    EXPECT_EQ(d2, -1);

    g = original.clone();
    // Code 4 yields sharpness alone without filtering the frame. Its value equals the one from
    // code 1, so there too sharpness comes from the unblurred pixels.
    FrameQuality(g, reference, 4, d1, d2, 1);
    EXPECT_EQ(d1, q1);
    EXPECT_EQ(d2, -1);
    EXPECT_EQ(cv::norm(g, original, cv::NORM_INF), 0);
}

TEST(Quality, SharpFrameRanksAboveBlurredFrame)
{
    for (int type : {CV_8UC1, CV_16UC1}) {
        cv::Mat base = Speckle(200, 180, type, 11), sharp;
        cv::GaussianBlur(base, sharp, cv::Size(), 1.0);
        cv::Mat blurred;
        cv::GaussianBlur(sharp, blurred, cv::Size(), 2.5);
        cv::Mat reference;
        // The reference is derived from the sharp frame, so that frame should win on PSNR as well
        // as on detail. With code 2 the first result is PSNR and the second is detail.
        cv::blur(sharp, reference, cv::Size(3, 3));
        double sharpPsnr = 0, sharpDetail = 0, blurPsnr = 0, blurDetail = 0;
        cv::Mat a = sharp.clone(), b = blurred.clone();
        FrameQuality(a, reference, 2, sharpPsnr, sharpDetail, 1);
        FrameQuality(b, reference, 2, blurPsnr, blurDetail, 1);
        EXPECT_GT(sharpDetail, blurDetail * 1.5) << type;
        EXPECT_GT(sharpPsnr, blurPsnr) << type;
    }
}

TEST(Quality, Spectrum1D)
{
    std::vector<double> out{1, 2};
    EXPECT_EQ(Spectrum_1D({1, 2}, out), 0);
    EXPECT_TRUE(out.empty());
    // n samples give n / 2 + 1 bins, 3 for 5 and 5 for 8. Amplitudes are divided by n, so bin 0 is
    // the mean.
    EXPECT_EQ(Spectrum_1D({3, 3, 3, 3, 3}, out), 3);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], 3, 1e-12);
    EXPECT_NEAR(out[1], 0, 1e-12);
    EXPECT_NEAR(out[2], 0, 1e-12);
    // A cosine of period 4 over 8 samples has amplitude 1/2 at bin 2.
    std::vector<double> wave;
    for (int i = 0; i < 8; ++i)
        wave.push_back(std::cos(2 * M_PI * i / 4));
    EXPECT_EQ(Spectrum_1D(wave, out), 5);
    EXPECT_NEAR(out[2], 0.5, 1e-12);
    EXPECT_NEAR(out[1], 0, 1e-12);
}

TEST(Quality, ContrastPercent)
{
    EXPECT_EQ(Contrast_Percent(cv::Mat()), -1);
    EXPECT_EQ(Contrast_Percent(cv::Mat(20, 20, CV_8UC4, cv::Scalar::all(9))), -1);
    EXPECT_EQ(Contrast_Percent(cv::Mat(20, 20, CV_32FC1, cv::Scalar(9))), -1);
    cv::Mat halves(200, 400, CV_8UC1, cv::Scalar(100));
    // The halves differ by 51, which is 20 % of 255. Equal colour channels, or widening by 257 to
    // 16 bits, must not change the percentage.
    halves(cv::Rect(200, 0, 200, 200)).setTo(151);
    EXPECT_NEAR(Contrast_Percent(halves), 20.0, 1e-9);
    cv::Mat colour;
    cv::cvtColor(halves, colour, cv::COLOR_GRAY2BGR);
    EXPECT_NEAR(Contrast_Percent(colour), 20.0, 1e-9);
    cv::Mat wide;
    halves.convertTo(wide, CV_16U, 257);
    EXPECT_NEAR(Contrast_Percent(wide), 20.0, 1e-9);
}

TEST(Quality, PercentTruncated)
{
    struct Row { uint32_t a, b; int decimals; double expected; };
    // Digits are cut, not rounded: 2/3 gives 66. A zero divisor gives 0, and decimals are limited
    // to 0 to 6, so 9 acts as 6 and -2 as 0. The last row needs 4e11 as an intermediate, more than
    // 32 bits can hold.
    const Row rows[] = {{1, 3, 2, 33.33}, {2, 3, 0, 66}, {5, 0, 2, 0}, {1, 3, 9, 33.333333}, {1, 3, -2, 33},
                        {4000000000u, 1, 6, 400000000000.0}};
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(Percent_Truncated(r.a, r.b, r.decimals), r.expected) << r.a << "/" << r.b;
}

TEST(Quality, SharpenUnsharp)
{
    cv::Mat out;
    EXPECT_FALSE(Sharpen_Unsharp(cv::Mat(), out, 1, 2));
    const cv::Mat src = Speckle(40, 40, CV_8UC1);
    ASSERT_TRUE(Sharpen_Unsharp(src, out, 0.3, 5));
    EXPECT_EQ(cv::norm(out, src, cv::NORM_INF), 0);
    ASSERT_TRUE(Sharpen_Unsharp(src, out, 1, 2));
    EXPECT_EQ(out.type(), CV_8UC1);
    double maxV = 0;
    cv::minMaxLoc(out, nullptr, &maxV);
    // The source tops out at 254, so reaching 255 shows overshoot at edges being clipped to the
    // range.
    EXPECT_EQ(maxV, 255);
    // A flat image stays flat.
    const cv::Mat flat(30, 30, CV_16UC1, cv::Scalar(1234));
    // A flat image equals its blurred copy, so even a strong setting has no difference to amplify.
    ASSERT_TRUE(Sharpen_Unsharp(flat, out, 2, 50));
    EXPECT_EQ(out.type(), CV_16UC1);
    EXPECT_EQ(cv::norm(out, flat, cv::NORM_INF), 0);
}

TEST(Quality, SpareMeasures)
{
    const cv::Mat a(4, 5, CV_8UC1, cv::Scalar(10));
    // 20 pixels that each differ by 1 have an L2 norm of sqrt(20), which is then divided by the
    // pixel count.
    EXPECT_DOUBLE_EQ(NormL2_PerPixel(a, a + 1), std::sqrt(20.0) / 20.0);
    EXPECT_EQ(NormL2_PerPixel(a, cv::Mat(5, 5, CV_8UC1)), 1e8);
    double d = 0;
    // From the centre (5, 10) to (8, 14) is 3 across and 4 down, hence 5.
    Distance_PointToRectCentre(cv::Rect(0, 0, 10, 20), cv::Point2d(8, 14), d);
    EXPECT_DOUBLE_EQ(d, 5.0);
    double factor = 0, value = 3;
    int count = 0;
    QualityFactor_ByCode(3, factor, value, count);
    EXPECT_EQ(factor, 0.666);
    EXPECT_EQ(count, 6);
    // The value is multiplied in place: 3 * 0.666.
    EXPECT_DOUBLE_EQ(value, 1.998);
    QualityFactor_ByCode(0, factor, value, count);
    EXPECT_EQ(count, 12);
    double level = 7;
    EXPECT_FALSE(Level_FirstPercentile(TestImage_Ramp(10, 10, CV_8UC3), level));
    EXPECT_EQ(level, 0);
    cv::Mat ramp(100, 1000, CV_8UC1);
    for (int x = 0; x < 1000; ++x)
        ramp.col(x).setTo(x / 4);
    ASSERT_TRUE(Level_FirstPercentile(ramp, level));
    // One percent of the pixels is the first 10 columns, which hold levels 0 to 2 at four columns
    // per level.
    EXPECT_NEAR(level, 2.5, 1.0);
}
