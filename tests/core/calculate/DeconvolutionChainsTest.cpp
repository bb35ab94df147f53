// The Wiener and Richardson-Lucy tools' chains: their kernels and the step
// (8 bits to 16, the prefilter, the deconvolution with its gain) against the
// library calls they are made of, on a whole image and on a region.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_RLucyChain.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_WienerChain.h"
#include "support/TestImages.h"

namespace {

// A blurred spot on a background of 12 (8-bit colour, unequal channels).
cv::Mat ChainPsf(int side)
{
    cv::Mat spot(side, side, CV_8UC3, cv::Scalar(12, 12, 12));
    cv::circle(spot, cv::Point(side / 2, side / 2), side / 5, cv::Scalar(200, 240, 120), cv::FILLED);
    cv::GaussianBlur(spot, spot, cv::Size(0, 0), 1.2);
    return spot;
}

// The prefilter as the tools wrote it: 16 bits, then the blur of sigma
// prefilter + 0.3, on a whole image only above 0.3.
cv::Mat Prefiltered(const cv::Mat& image, double prefilter, bool whole)
{
    cv::Mat work = image;
    if (image.depth() == CV_8U)
        image.convertTo(work, CV_16U, 257.0);
    const double sigma = prefilter + 0.3;
    if (whole && sigma <= 0.3)
        return work;
    cv::Mat blurred;
    cv::GaussianBlur(work, blurred, cv::Size(0, 0), sigma, sigma);
    return blurred;
}

// The model kernel of each tool for a PSF size.
cv::Mat WienerModel(double size)
{
    cv::Mat kernel;
    EXPECT_TRUE(Calculate::WienerChain_Kernel(Calculate::PSF_DeconvolutionModel(size), kernel));
    return kernel;
}

cv::Mat RLucyModel(double size)
{
    cv::Mat kernel;
    EXPECT_TRUE(Calculate::RLucyChain_Kernel(Calculate::PSF_DeconvolutionModel(size), kernel));
    return kernel;
}

TEST(DeconvolutionChains, KernelsOfAPsfImage)
{
    const cv::Mat psf = ChainPsf(15);
    cv::Mat psf16, levels;
    psf.convertTo(psf16, CV_16U, 257.0);
    double background = 0.0;
    ASSERT_TRUE(Calculate::Kernel_ToGrey16WithoutBackground(psf16, levels, background));
    EXPECT_GT(background, 0.0);

    cv::Mat wiener, rlucy;
    ASSERT_TRUE(Calculate::WienerChain_Kernel(psf16, wiener));
    ASSERT_TRUE(Calculate::RLucyChain_Kernel(psf16, rlucy));
    EXPECT_EQ(wiener.type(), CV_32FC1);
    EXPECT_NEAR(cv::sum(wiener)[0], 1.0, 1e-5);
    EXPECT_TRUE(TestImage_Same(wiener, Calculate::Kernel_NormalizeToFloat(levels)));
    double low = 0.0, high = 0.0;
    cv::minMaxLoc(rlucy, &low, &high);
    EXPECT_EQ(low, 0.0);
    EXPECT_NEAR(high, 1.0, 1e-6);
    // An 8-bit colour PSF makes a kernel of its size as well.
    cv::Mat fromEight;
    ASSERT_TRUE(Calculate::WienerChain_Kernel(psf, fromEight));
    EXPECT_EQ(fromEight.size(), psf.size());
    EXPECT_NEAR(cv::sum(fromEight)[0], 1.0, 1e-5);
    EXPECT_TRUE(TestImage_Same(rlucy, Calculate::RLucyChain_KernelOfLevels(levels)));

    // A flat PSF has nothing left above its background.
    cv::Mat untouched(1, 1, CV_32FC1, cv::Scalar(3));
    EXPECT_FALSE(Calculate::WienerChain_Kernel(cv::Mat(9, 9, CV_16UC1, cv::Scalar(500)), untouched));
    EXPECT_FALSE(Calculate::RLucyChain_Kernel(cv::Mat(9, 9, CV_8UC1, cv::Scalar(7)), untouched));
    EXPECT_FALSE(Calculate::RLucyChain_Kernel(cv::Mat(), untouched));
    EXPECT_EQ(untouched.at<float>(0, 0), 3.0f);
}

// The model kernels: a side of 2 x (5 x size truncated) + 9.
TEST(DeconvolutionChains, ModelKernelSides)
{
    const struct {
        double size;
        int side;
    } rows[] = {{1.5, 23}, {0.4, 13}, {0.19, 9}, {2.5, 33}, {4.0, 49}};
    for (const auto& row : rows) {
        EXPECT_EQ(Calculate::PSF_DeconvolutionRadius(row.size), (row.side - 9) / 2) << row.size;
        EXPECT_EQ(WienerModel(row.size).size(), cv::Size(row.side, row.side)) << row.size;
        EXPECT_EQ(RLucyModel(row.size).size(), cv::Size(row.side, row.side)) << row.size;
        cv::Mat model;
        Calculate::PSF_FromModel(model, (row.side - 9) / 2, 30);
        EXPECT_TRUE(TestImage_Same(Calculate::PSF_DeconvolutionModel(row.size), model));
    }
}

struct ChainRow {
    int type;
    double prefilter;
    int noiseFactor;  // Wiener
    int iterations;   // Richardson-Lucy
    double regularization;
    double gainPercent;
    bool whole;
};

class DeconvolutionChainRows : public ::testing::TestWithParam<ChainRow>
{
};

// Each chain against its library calls on the same row; the input is never written.
TEST_P(DeconvolutionChainRows, EqualTheLibraryCalls)
{
    const ChainRow row = GetParam();
    const cv::Mat image = TestImage_Random(64, 48, row.type, 21);
    const cv::Mat before = image.clone();
    const cv::Mat source = Prefiltered(image, row.prefilter, row.whole);
    const double gain = row.gainPercent / 100.0;

    WienerChainValues w;
    w.prefilter = row.prefilter;
    w.noiseFactor = row.noiseFactor;
    w.gainPercent = row.gainPercent;
    w.kernel = WienerModel(1.5);
    cv::Mat out, expected;
    ASSERT_TRUE(Calculate::WienerChain_Apply(image, out, w, row.whole));
    const float K = static_cast<float>(Calculate::Wiener_NoiseFactorToK(row.noiseFactor));
    ASSERT_TRUE(row.whole ? Calculate::Deconvolution_Wiener_Parallel(source, expected, w.kernel, K, gain, 1.0)
                          : Calculate::Deconvolution_Wiener_Main(source, expected, w.kernel, K, gain));
    EXPECT_EQ(out.type(), CV_MAKETYPE(CV_16U, image.channels()));
    EXPECT_TRUE(TestImage_Same(out, expected)) << "Wiener";

    RLucyChainValues r;
    r.prefilter = row.prefilter;
    r.iterations = row.iterations;
    r.regularization = row.regularization;
    r.gainPercent = row.gainPercent;
    r.kernel = RLucyModel(1.0);
    ASSERT_TRUE(Calculate::RLucyChain_Apply(image, out, r, row.whole));
    ASSERT_TRUE(row.whole ? Calculate::Deconvolution_RLucy_Parallel(source, expected, r.kernel, row.iterations,
                                                                    row.regularization, gain, 1.0)
                          : Calculate::Deconvolution_RLucy(source, expected, r.kernel, row.iterations,
                                                           row.regularization, gain));
    EXPECT_EQ(out.type(), CV_MAKETYPE(CV_16U, image.channels()));
    EXPECT_TRUE(TestImage_Same(out, expected)) << "Richardson-Lucy";
    EXPECT_TRUE(TestImage_Same(image, before));
}

// A region is blurred at sigma 0.3 even without a prefilter; a whole image is not.
INSTANTIATE_TEST_SUITE_P(Rows, DeconvolutionChainRows,
                         ::testing::Values(ChainRow{CV_8UC1, 0.0, 60, 3, 0.0, 100.0, true},
                                           ChainRow{CV_8UC1, 0.0, 60, 3, 0.0, 100.0, false},
                                           ChainRow{CV_16UC1, 0.5, 80, 2, 0.02, 80.0, true},
                                           ChainRow{CV_8UC3, 1.2, 10, 4, 0.1, 250.0, true},
                                           ChainRow{CV_16UC3, 0.5, 45, 2, 0.005, 100.0, false},
                                           ChainRow{CV_16UC3, 0.0, 60, 1, 0.0, 1.0, true}));

TEST(DeconvolutionChains, RefusalsLeaveTheOutput)
{
    const cv::Mat image = TestImage_Random(40, 30, CV_16UC1, 2);
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(5));
    WienerChainValues w;
    RLucyChainValues r;
    // No kernel.
    EXPECT_FALSE(Calculate::WienerChain_Apply(image, out, w));
    EXPECT_FALSE(Calculate::RLucyChain_Apply(image, out, r));
    // No image.
    w.kernel = WienerModel(1.5);
    r.kernel = RLucyModel(1.5);
    EXPECT_FALSE(Calculate::WienerChain_Apply(cv::Mat(), out, w));
    EXPECT_FALSE(Calculate::RLucyChain_Apply(cv::Mat(), out, r, false));
    // A kernel larger than the region.
    EXPECT_FALSE(Calculate::WienerChain_Apply(image(cv::Rect(0, 0, 20, 15)), out, w, false));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    EXPECT_EQ(out.at<uchar>(0, 0), 5);
}

TEST(DeconvolutionChains, PrefilterSharesTheSixteenBitInputWhenNothingIsDone)
{
    const cv::Mat image = TestImage_Random(20, 10, CV_16UC1, 4);
    cv::Mat out;
    Calculate::Deconvolution_Prefilter(image, out, 0.0, false);
    EXPECT_EQ(out.data, image.data);
    Calculate::Deconvolution_Prefilter(image, out, 0.0, true);
    EXPECT_NE(out.data, image.data);
    const cv::Mat eight = TestImage_Random(20, 10, CV_8UC3, 4);
    Calculate::Deconvolution_Prefilter(eight, out, 0.0, false);
    cv::Mat wide;
    eight.convertTo(wide, CV_16U, 257.0);
    EXPECT_TRUE(TestImage_Same(out, wide));
}

}  // namespace
