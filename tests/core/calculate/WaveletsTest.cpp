/*
 * Checks the mono wavelet sharpening, the edge-preserving denoiser and the scaled bilateral filter
 * by rebuilding their results from plain OpenCV calls. The wavelet function pads the image, adds
 * the large and then the fine layer, runs the noise step and crops, and the helpers Bordered,
 * Gauss and Crop repeat that path here. The indexed, tiled and task versions are compared with the
 * direct call, also when tasks run at the same time. Comparisons with a rebuilt image are exact,
 * so a change in the order, rounding or border mode of a step makes them fail.
 */
#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "calculate/Calculate_Wavelets.h"
#include "support/TestImages.h"

namespace {

// The filter runs on floats scaled from 0..65535 to 0..255, so s is in 8-bit levels whatever the
// source depth. The result stays on that scale, and callers multiply by 257 to get back to 16
// bits.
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
    // Size 0 counts as success and gives the same pixels, but in a buffer of their own, as the
    // pointer check below demands.
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, out, 0, 1, false));
    EXPECT_EQ(TestImage_MaxDiff(src, out), 0.0);
    EXPECT_NE(out.data, src.data);
}

TEST(EdgePreservingDenoise, Mode1WithFinalBlurUsesDiameterSigmasAndBlur)
{
    const cv::Mat src = TestImage_Ramp(40, 30, CV_16UC1);
    cv::Mat out;
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, out, 12, 1, true));
    // Mode 1 uses size + 1 as diameter and 3 * size + 2 as both sigmas: 12 gives 13 and 38.
    cv::Mat f = Bilateral16(src, 13, 38.0), g, expected;
    // The final blur works on the float result; converting to 16 bits before it would round twice
    // and break the exact match.
    cv::GaussianBlur(f, g, cv::Size(0, 0), 0.84, 0.84, cv::BORDER_DEFAULT);
    g.convertTo(expected, CV_16U, 257.0);
    ASSERT_EQ(out.type(), CV_16UC1);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
}

// One row describes a mode's recipe: the sigma of a blur before the filter (0 for none), what is
// added to the size to get the diameter, and the line that turns the size into the filter's sigma.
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
    // The blur must be skipped for sigma 0, because OpenCV cannot derive a kernel size from it
    // when the size is given as 0 x 0.
    if (c.preSigma > 0)
        cv::GaussianBlur(f, pre, cv::Size(0, 0), c.preSigma, c.preSigma, cv::BORDER_DEFAULT);
    else
        pre = f;
    // For size 5 the sigmas are 3 * 5 + 2 = 17 in mode 1, 27 in mode 2 and 43 in mode 3, with
    // diameters 6, 7 and 9.
    const double s = c.sigmaMul * n + c.sigmaAdd;
    cv::bilateralFilter(pre, o, n + c.diameterAdd, s, s, cv::BORDER_DEFAULT);
    o.convertTo(expected, CV_16U, 257.0);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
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
    // An unknown mode still returns true, so the return value does not tell a caller that the
    // output was written.
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(src, untouched, 4, 9, false));
    EXPECT_EQ(untouched.rows, 3);
    EXPECT_EQ(untouched.at<uchar>(1, 1), 7);
}

namespace {

cv::Mat Bordered(const cv::Mat& src)
{
    cv::Mat b;
    // The wavelet function works on an image widened by 4 replicated pixels on each side. Blurring
    // without this frame would change the samples near the edges and break the exact comparisons.
    cv::copyMakeBorder(src, b, 4, 4, 4, 4, cv::BORDER_REPLICATE);
    return b;
}

cv::Mat Crop(const cv::Mat& b, const cv::Mat& like)
{
    // The offset must equal the border width in Bordered. The clone gives a result that does not
    // depend on the padded image.
    return b(cv::Rect(4, 4, like.cols, like.rows)).clone();
}

cv::Mat Gauss(const cv::Mat& src, double sigma)
{
    cv::Mat d;
    cv::GaussianBlur(src, d, cv::Size(0, 0), sigma, sigma, cv::BORDER_DEFAULT);
    return d;
}

// A 16-bit scene with a bright saturating disc, a dark gap and a gentle ramp.
cv::Mat WaveletsScene16(int w, int h, int channels = 1)
{
    // Dividing by 4 keeps the ramp at about a quarter of the range, which leaves room for
    // overshoot beside the disc and the gap.
    cv::Mat m = TestImage_Ramp(w, h, CV_MAKETYPE(CV_16U, channels)) / 4;
    cv::circle(m, cv::Point(w / 3, h / 2), std::max(2, h / 6), cv::Scalar::all(65000), cv::FILLED);
    cv::rectangle(m, cv::Rect(w / 2, 2, 3, h - 4), cv::Scalar::all(0), cv::FILLED);
    return m;
}

} // namespace

TEST(WaveletsMono, AllAmountsZeroGiveTheImage)
{
    const cv::Mat img = WaveletsScene16(45, 33, 3);
    cv::Mat out;
    // With all amounts at 0 the sizes must not matter, and three channels pass through as well.
    Calculate::WaveletsMono_V2(img, out, 0, 0, 0, 1.0, 4.0, 1);
    ASSERT_EQ(out.type(), img.type());
    EXPECT_EQ(TestImage_MaxDiff(out, img), 0.0);
}

TEST(WaveletsMono, LargeLayerTenDoublesMinusBlurAndSaturates)
{
    const cv::Mat img = WaveletsScene16(60, 40);
    cv::Mat out, expected;
    Calculate::WaveletsMono_V2(img, out, 0, 10, 0, 1.0, 3.0, 1);
    const cv::Mat b = Bordered(img);
    // The large layer weighs the image with 1 + amount / 10 and its blur with -amount / 10, so
    // amount 10 gives 2 and -1.
    cv::addWeighted(b, 2.0, Gauss(b, 3.0), -1.0, 0.0, expected);
    EXPECT_EQ(TestImage_MaxDiff(out, Crop(expected, img)), 0.0);
    double lo = 0, hi = 0;
    cv::minMaxLoc(out, &lo, &hi);
    // Reaching both limits shows that the sharpening really overshoots in this scene and clips
    // instead of wrapping around.
    EXPECT_EQ(hi, 65535.0);
    EXPECT_EQ(lo, 0.0);
}

TEST(WaveletsMono, BothLayersLargeFirstThenFine)
{
    const cv::Mat img = WaveletsScene16(50, 36);
    cv::Mat out, t, expected;
    Calculate::WaveletsMono_V2(img, out, 3, 5, 0, 1.2, 5.0, 1);
    const cv::Mat b = Bordered(img);
    // The intermediate image is 16-bit, so it is rounded and clipped before the fine layer uses
    // it. Merging both layers into one formula would lose that.
    cv::addWeighted(b, 1.5, Gauss(b, 5.0), -0.5, 0.0, t);
    // The fine layer is stronger per unit, 0.6 * amount: 3 gives 1.8. It blurs t, not the original
    // image.
    cv::addWeighted(t, 1.0 + 1.8, Gauss(t, 1.2), -1.8, 0.0, expected);
    EXPECT_EQ(TestImage_MaxDiff(out, Crop(expected, img)), 0.0);

    cv::Mat fineOnly;
    // Wavelets_TwoLayers works without the padding, so its reference is built straight from the
    // image. The large amount of 0 makes the size 9.0 irrelevant.
    Calculate::Wavelets_TwoLayers(img, fineOnly, 2, 0, 1.0, 9.0);
    cv::addWeighted(img, 2.2, Gauss(img, 1.0), -1.2, 0.0, expected);
    EXPECT_EQ(TestImage_MaxDiff(fineOnly, expected), 0.0);
}

// Maps a noise mode of the wavelet function to the mode it must pass on to EdgePreservingDenoise.
struct NoiseStepCase {
    int noiseMode;
    int denoiseMode;  // 0: Gaussian of amount / 14 + 0.3
};

class WaveletsNoiseStep : public ::testing::TestWithParam<NoiseStepCase> {};

TEST_P(WaveletsNoiseStep, UsesTheModeOfItsTable)
{
    const NoiseStepCase c = GetParam();
    const cv::Mat img = WaveletsScene16(41, 29);
    cv::Mat out, expected;
    // Both layers are off, so the noise step alone shapes the result. For the Gaussian, amount 7
    // means a sigma of 7 / 14 + 0.3 = 0.8.
    Calculate::WaveletsMono_V2(img, out, 0, 0, 7, 1.0, 4.0, c.noiseMode);
    const cv::Mat b = Bordered(img);
    if (c.denoiseMode == 0)
        expected = Gauss(b, 0.8);
    else
        ASSERT_TRUE(Calculate::EdgePreservingDenoise(b, expected, 7, c.denoiseMode, false));
    EXPECT_EQ(TestImage_MaxDiff(out, Crop(expected, img)), 0.0);
}

// Modes 0 and 9 are outside the table's 1 to 3 and fall back to the denoiser's mode 1, the same as
// mode 2.
INSTANTIATE_TEST_SUITE_P(Modes, WaveletsNoiseStep,
                         ::testing::Values(NoiseStepCase{1, 0}, NoiseStepCase{2, 1}, NoiseStepCase{3, 2},
                                           NoiseStepCase{0, 1}, NoiseStepCase{9, 1}));

TEST(WaveletsMono, EightBitAndEmptyLeaveOutAlone)
{
    cv::Mat out;
    // An 8-bit image is not converted here: the function returns without allocating the output.
    Calculate::WaveletsMono_V2(TestImage_Ramp(20, 20, CV_8UC1), out, 3, 3, 3, 1.0, 4.0, 1);
    EXPECT_TRUE(out.empty());
    cv::Mat kept(2, 2, CV_16UC1, cv::Scalar(11));
    Calculate::WaveletsMono_V2(cv::Mat(), kept, 3, 3, 3, 1.0, 4.0, 1);
    Calculate::Wavelets_TwoLayers(TestImage_Ramp(20, 20, CV_8UC1), kept, 3, 3, 1.0, 4.0);
    EXPECT_EQ(kept.rows, 2);
    EXPECT_EQ(kept.at<ushort>(1, 1), 11);
}

TEST(WaveletsMono, TaskWritesIntoAViewOfALargerImage)
{
    const cv::Mat img = WaveletsScene16(40, 30);
    cv::Mat canvas = cv::Mat::zeros(50, 60, CV_16UC1);
    // The view has exactly the size and type of the result. This matters because OpenCV keeps a
    // matching buffer but would allocate a new one otherwise, and the canvas would stay black.
    cv::Mat view = canvas(cv::Rect(10, 5, 40, 30));
    WaveletsParamsMono_V2 p;
    p.image = img;
    p.result = &view;
    p.amountFine = 4;
    p.amountLarge = 2;
    p.amountNoise = 3;
    p.sizeFine = 1.0;
    p.sizeLarge = 4.0;
    p.noiseMode = 2;
    Calculate::WaveletsMono_V2_Task(p);
    cv::Mat direct;
    Calculate::WaveletsMono_V2(img, direct, 4, 2, 3, 1.0, 4.0, 2);
    EXPECT_EQ(TestImage_MaxDiff(canvas(cv::Rect(10, 5, 40, 30)), direct), 0.0);
    // The rows above the view must still be zero, so the padding used inside does not spill into
    // the canvas.
    EXPECT_EQ(cv::countNonZero(canvas.rowRange(0, 5)), 0);
}

TEST(WaveletsMono, ConcurrentTasksMatchSerialBitForBit)
{
    const cv::Mat img = WaveletsScene16(160, 90);
    std::vector<cv::Mat> serial(4), parallel(4);
    std::vector<WaveletsParamsMono_V2> records(4);
    for (int i = 0; i < 4; ++i) {
        WaveletsParamsMono_V2& r = records[i];
        // The strips are views into one shared image, which the tasks read at the same time.
        r.image = img(cv::Rect(i * 40, 0, 40, 90));
        r.amountFine = 5;
        r.amountLarge = 3;
        r.amountNoise = 4;
        r.sizeFine = 1.1;
        r.sizeLarge = 6.0;
        // The strips use modes 1, 2, 3 and 1, so different noise steps run side by side.
        r.noiseMode = 1 + i % 3;
        r.result = &serial[i];
        Calculate::WaveletsMono_V2_Task(r);
    }
    std::vector<QFuture<void>> futures;
    for (int i = 0; i < 4; ++i) {
        // Redirecting the result pointer keeps the serial images as a reference and gives each
        // task an output of its own.
        records[i].result = &parallel[i];
        // The index is captured by value because the loop may have moved on before the task
        // starts; the records are shared by reference.
        futures.push_back(QtConcurrent::run([&records, i] { Calculate::WaveletsMono_V2_Task(records[i]); }));
    }
    for (int i = 0; i < 4; ++i) {
        // The result may be read only after its task has finished.
        futures[i].waitForFinished();
        ASSERT_FALSE(parallel[i].empty());
        EXPECT_EQ(TestImage_MaxDiff(serial[i], parallel[i]), 0.0) << "strip " << i;
    }
}

// Holds a pair of indices with a table number, and the two sigmas that this table must give for
// them.
struct IndexedCase {
    int fineIndex, largeIndex, table;
    double fine, large;
};

class WaveletsIndexed : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(WaveletsIndexed, PicksSigmasFromItsTable)
{
    const IndexedCase c = GetParam();
    const cv::Mat img = WaveletsScene16(48, 32);
    cv::Mat a, b;
    // The amounts are fixed and nonzero in both layers, so a wrong sigma in either one shows up as
    // a difference.
    Calculate::WaveletsMono_Indexed(img, a, 3, 4, 0, c.fineIndex, c.largeIndex, 1, c.table);
    Calculate::WaveletsMono_V2(img, b, 3, 4, 0, c.fine, c.large, 1);
    EXPECT_EQ(TestImage_MaxDiff(a, b), 0.0);
}

// Indices outside the tables are covered too: fine index 9 in table 0 gives 0.4, the same as index
// 1, and -1 in table 2 still gives a usable 1.7.
INSTANTIATE_TEST_SUITE_P(Tables, WaveletsIndexed,
                         ::testing::Values(IndexedCase{3, 5, 0, 0.65, 6.0}, IndexedCase{1, 8, 0, 0.4, 12.0},
                                           IndexedCase{9, 0, 0, 0.4, 2.2}, IndexedCase{2, 4, 1, 1.0, 6.2},
                                           IndexedCase{8, 6, 2, 4.5, 15.0}, IndexedCase{5, 7, 5, 1.6, 12.2},
                                           IndexedCase{-1, 2, 2, 1.7, 6.5}));

TEST(WaveletsTiled, EightTilesJoinToTheWholeImageResult)
{
    // Just above the tiling limit of 20,000,000 pixels.
    cv::Mat img(3400, 6000, CV_16UC1);
    // Random content, smoothed below, puts structure everywhere, so a visible seam between tiles
    // could not hide in a flat area.
    cv::randu(img, 0, 40000);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 2.0);
    cv::Mat whole, tiled;
    Calculate::WaveletsMono_V2(img, whole, 4, 3, 0, 1.0, 8.0, 1);
    Calculate::WaveletsMono_V2_Tiled(img, tiled, 4, 3, 0, 1.0, 8.0, 1);
    ASSERT_EQ(tiled.size(), img.size());
    // Equality up to the last bit means that pixels beside a seam must see the same neighbours as
    // in the whole image.
    EXPECT_EQ(TestImage_MaxDiff(whole, tiled), 0.0);

    // With 3072 pixels this image is far below the limit, so here the tiled names must simply
    // agree with the direct calls.
    const cv::Mat small = WaveletsScene16(64, 48);
    Calculate::WaveletsMono_Indexed(small, whole, 2, 2, 2, 3, 3, 3, 0);
    Calculate::WaveletsMono_Indexed_Tiled(small, tiled, 2, 2, 2, 3, 3, 3, 0);
    EXPECT_EQ(TestImage_MaxDiff(whole, tiled), 0.0);
    Calculate::EdgePreservingDenoise(small, whole, 5, 3, true);
    ASSERT_TRUE(Calculate::EdgePreservingDenoise_Tiled(small, tiled, 5, 3, true));
    EXPECT_EQ(TestImage_MaxDiff(whole, tiled), 0.0);
    EXPECT_FALSE(Calculate::EdgePreservingDenoise_Tiled(cv::Mat(), tiled, 5, 3, true));
}

TEST(BilateralFilterScaled, DepthsAndSigmaZero)
{
    cv::Mat out;
    EXPECT_FALSE(Calculate::BilateralFilter_Scaled(cv::Mat(), out, 5, 10));
    cv::Mat kept(2, 2, CV_8UC1, cv::Scalar(1));
    // Float input is refused and the output stays as it was.
    EXPECT_FALSE(Calculate::BilateralFilter_Scaled(cv::Mat(10, 10, CV_32FC1, cv::Scalar(1)), kept, 5, 10));
    EXPECT_EQ(kept.rows, 2);

    const cv::Mat img16 = WaveletsScene16(30, 20);
    // Sigma 0 is accepted and leaves the pixels unchanged.
    ASSERT_TRUE(Calculate::BilateralFilter_Scaled(img16, out, 5, 0));
    EXPECT_EQ(TestImage_MaxDiff(out, img16), 0.0);

    ASSERT_TRUE(Calculate::BilateralFilter_Scaled(img16, out, 5, 12));
    cv::Mat expected;
    Bilateral16(img16, 5, 12).convertTo(expected, CV_16U, 257.0);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);

    const cv::Mat img8 = TestImage_Ramp(30, 20, CV_8UC3);
    ASSERT_TRUE(Calculate::BilateralFilter_Scaled(img8, out, 7, 20));
    cv::Mat f, o;
    // 8-bit samples are already on the filter's scale, so they become float without a factor,
    // unlike the 16-bit ones.
    img8.convertTo(f, CV_32F);
    cv::bilateralFilter(f, o, 7, 20, 20, cv::BORDER_DEFAULT);
    o.convertTo(expected, CV_8U);
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);

    // The sharpening step's name for it: the same filter (16-bit on the float scale, not through 8 bits).
    cv::Mat applied;
    ASSERT_TRUE(Calculate::Bilateral_Apply(img16, applied, 5, 12));
    Bilateral16(img16, 5, 12).convertTo(expected, CV_16U, 257.0);
    EXPECT_EQ(TestImage_MaxDiff(applied, expected), 0.0);
    cv::Mat keptApplied(2, 2, CV_8UC1, cv::Scalar(6));
    EXPECT_FALSE(Calculate::Bilateral_Apply(cv::Mat(10, 10, CV_32FC1, cv::Scalar(1)), keptApplied, 5, 10));
    EXPECT_EQ(keptApplied.at<uchar>(1, 1), 6);
}

TEST(EdgePreservingDenoise, SmoothsNoiseButKeepsAStep)
{
    cv::Mat img(40, 40, CV_16UC1, cv::Scalar(10000));
    img.colRange(20, 40).setTo(50000);
    // The noise is signed so that it pulls samples both ways from the flat levels.
    cv::Mat noise(40, 40, CV_16SC1);
    cv::randn(noise, 0, 600);
    cv::Mat noisy;
    // The two inputs differ in type, so the output depth has to be named explicitly; the sum
    // saturates to 16 bits.
    cv::add(img, noise, noisy, cv::noArray(), CV_16U);
    cv::Mat out;
    // Size 6 in mode 1 gives sigma 20 in 8-bit levels. The noise is about 600 / 257 = 2.3 levels
    // and gets averaged, while the step is about 156 levels and survives.
    ASSERT_TRUE(Calculate::EdgePreservingDenoise(noisy, out, 6, 1, false));
    cv::Mat dev, mean;
    // The window keeps clear of the image border and the step at column 20, so it measures noise
    // alone.
    cv::meanStdDev(out(cv::Rect(2, 2, 14, 36)), mean, dev);
    cv::Mat devIn, meanIn;
    cv::meanStdDev(noisy(cv::Rect(2, 2, 14, 36)), meanIn, devIn);
    EXPECT_LT(dev.at<double>(0), 0.6 * devIn.at<double>(0));
    // This window starts one pixel after the step, where leaking from the dark side would pull the
    // mean down first.
    EXPECT_NEAR(cv::mean(out(cv::Rect(21, 2, 17, 36)))[0], 50000, 400);
}
