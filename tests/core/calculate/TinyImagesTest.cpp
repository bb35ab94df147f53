/*
 * Filters and deconvolutions are driven with inputs too small or too degenerate for their usual
 * arithmetic. The parameterised test sends constant images of five sizes through them and mostly
 * asks only that nothing is thrown, so a refusal is acceptable there. The second test feeds a
 * kernel whose sum is zero and checks either finite samples or a refusal that leaves the output
 * empty.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Noise.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Wavelets.h"

// Images smaller than a filter window, and degenerate kernels, give a clean result or a
// clean refusal, never an exception or non-finite samples.
class TinyImages : public ::testing::TestWithParam<cv::Size> {};

TEST_P(TinyImages, FiltersDoNotThrow)
{
    // Constant images keep the content harmless, so a failure here comes from the size. One output
    // Mat is reused throughout, which means each call must cope with a leftover of another type or
    // size.
    const cv::Size size = GetParam();
    const cv::Mat img16(size, CV_16UC1, cv::Scalar(1234));
    const cv::Mat img8(size, CV_8UC3, cv::Scalar::all(77));
    cv::Mat out;
    for (int mode = 0; mode <= 7; ++mode) {
        EXPECT_NO_THROW(Calculate::NoisePrefilter_Median(img16, out, mode)) << mode;
        EXPECT_NO_THROW(Calculate::NoisePrefilter_Median(img8, out, mode)) << mode;
    }
    // The window of 51 exceeds the shorter side of every tested size, the largest of which is 20 x
    // 20.
    EXPECT_NO_THROW(Calculate::MedianBlur_Capped(img8, out, 51));
    EXPECT_NO_THROW(Calculate::CleanBadPixelsMonochrome(img16, out, 10, 5, true));
    EXPECT_NO_THROW(Calculate::WaveletsMono_V2(img16, out, 5, 5, 5, 1.0, 8.0, 2));
    for (int mode = 1; mode <= 3; ++mode)
        EXPECT_NO_THROW(Calculate::EdgePreservingDenoise(img16, out, 9, mode, true)) << mode;
    EXPECT_NO_THROW(Calculate::BilateralFilter_Scaled(img8, out, 9, 20));
    EXPECT_NO_THROW(Calculate::EqualizeHistogramCLAHE(img8, out, 3));
    EXPECT_NO_THROW(Calculate::Gamma_ApplyLUT(img16, out, 2.0));
    cv::Mat psf;
    Calculate::PSF_FromModel(psf, 3, 30);
    EXPECT_NO_THROW(Calculate::VanCittert_Task(img16, out, psf, 2, 1.0));
    cv::Mat k = Calculate::Kernel_NormalizeToFloat(psf);
    bool ok = true;
    EXPECT_NO_THROW(ok = Calculate::Wiener_FrequencyDivide(img16, out, k, 1e-3f));
    // The Wiener division must refuse exactly when the kernel is wider or higher than the image,
    // so a 1 x 40 image fails on width alone although it is tall.
    EXPECT_EQ(ok, size.width >= psf.cols && size.height >= psf.rows);
    EXPECT_NO_THROW(Calculate::Deconvolution_RLucyPlane(img16, out, psf, 2, 0.01));
    EXPECT_NO_THROW(Calculate::AutoStretch_Thumbnail(img16, out));
    EXPECT_NO_THROW(Calculate::CloneStamp_Patch(size, true, 90));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TinyImages,
                         ::testing::Values(cv::Size(1, 1), cv::Size(2, 3), cv::Size(4, 4), cv::Size(1, 40),
                                           cv::Size(20, 20)));

TEST(DegenerateKernels, ZeroSumKernelsNeverYieldNonFiniteSamples)
{
    cv::Mat img(32, 32, CV_32FC1, cv::Scalar(100));
    img(cv::Rect(8, 8, 8, 8)).setTo(900);
    // The entries add up to 4 - 4 = 0, so dividing by the sum is impossible and the response at
    // zero frequency is zero.
    cv::Mat zeroSum = (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 4, -1, 0, -1, 0);
    cv::Mat out;
    // With K at 0 nothing lifts the zero denominator; the small K covers the regularised path.
    for (float K : {0.0f, 1e-3f}) {
        ASSERT_TRUE(Calculate::Wiener_FrequencyDivide(img, out, zeroSum, K));
        // checkRange without limits fails on any NaN or infinity.
        EXPECT_TRUE(cv::checkRange(out)) << K;
    }
    ASSERT_TRUE(Calculate::Deconvolution_BasicPlane(img, out, zeroSum, 0.0));
    EXPECT_TRUE(cv::checkRange(out));
    ASSERT_TRUE(Calculate::Deconvolution_BasicPlane(img, out, zeroSum, 1e-2));
    EXPECT_TRUE(cv::checkRange(out));
    // Starting empty lets the last check show that neither refused call allocated or wrote a
    // result.
    cv::Mat kept;
    EXPECT_FALSE(Calculate::Deconvolution_RLucyPlane(img, kept, zeroSum, 3, 0.0));
    EXPECT_FALSE(Calculate::VanCittert_Task(img, kept, zeroSum, 3, 1.0));
    EXPECT_TRUE(Calculate::Kernel_NormalizeToFloat(zeroSum).empty());
    EXPECT_TRUE(Calculate::PSF_FlipAndNormalize(zeroSum).empty());
    EXPECT_TRUE(kept.empty());
}
