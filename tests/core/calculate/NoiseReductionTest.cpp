/*
 * Checks the noise routines mainly by building the same result in two ways. The one-pass
 * ReduceNoise_2 is compared with steps rebuilt from OpenCV and the colour-space calls, and then
 * serves as the reference for the tiled ReduceNoise; the colour blur and the impulse cleaners are
 * treated likewise. Tiled results may differ by one level where smoothing is involved, while the
 * impulse cleaners must match exactly. Tests that need small images to split derive from
 * DriverStore, whose settings must be in place before a driver runs. Refusal tests pass a small
 * prefilled output and check that its size survives.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QSettings>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Noise.h"
#include "calculate/Calculate_Wavelets.h"
#include "settings/Settings.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

// Width comes first here, whereas cv::Mat's constructor takes rows first. The default seed is
// fixed, so calls with the same arguments ask for the same image.
cv::Mat Noisy(int width, int height, int type, uint64_t seed = 3)
{
    return TestImage_Random(width, height, type, seed);
}

// The drivers read "RoiFactorX100": a private store with a small factor makes modest
// images large enough to split.
class DriverStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path has to be set before the store is opened, because setPath has no effect on
        // QSettings objects that already exist.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        Settings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
        settings.Clear();
        settings.SetValue(QStringLiteral("RoiFactorX100"), 10);
    }
    // GoogleTest makes a new fixture object for each test, so the folder is not shared between
    // tests and lasts until the test body has finished.
    TestFolder folder;
};

} // namespace

// Neutral settings leave every accepted image as it is.
class NoiseNeutral : public ::testing::TestWithParam<int> {};

TEST_P(NoiseNeutral, NeutralSettingsCopy)
{
    const cv::Mat src = Noisy(41, 37, GetParam());
    cv::Mat out;
    // Sigma 0.3 is the upper edge of neutral: the order test below expects a blur at 0.31. Mode 1
    // and radius 1.0 have nothing to act on while level and strength are 0.
    ASSERT_TRUE(ReduceNoise_2(src, out, 0.3, 0.0, 1, 0, 1.0, 0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(out.type(), src.type());
    EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);
    // The output must own its pixels; a header sharing the source's data would pass the comparison
    // above, yet later writes to it would change the source.
    EXPECT_NE(out.data, src.data);
    // A level of 0.9 is not 0, but the denoiser at level 0 copies.
    ASSERT_TRUE(ReduceNoise_2(src, out, 0.0, 0.9, 1, 0, 1.0, 0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Types, NoiseNeutral, ::testing::Values(CV_8UC1, CV_8UC3, CV_16UC1, CV_16UC3));

TEST(ReduceNoise2, StepsRunInTheirOrder)
{
    // Offset before gain: (100 - 10) * 2 = 180, not 100 * 2 - 10.
    cv::Mat src(9, 9, CV_8UC1, cv::Scalar(100)), out;
    ASSERT_TRUE(ReduceNoise_2(src, out, 0.0, 0.0, 1, -10, 2.0, 0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(out.at<uchar>(4, 4), 180);
    // Saturated at the ends of the range.
    cv::Mat wide(5, 5, CV_16UC1, cv::Scalar(60000));
    // 60000 + 10000 = 70000 has to stop at 65535; wrapping around would give 4464.
    ASSERT_TRUE(ReduceNoise_2(wide, out, 0.0, 0.0, 1, 10000, 1.0, 0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(out.at<ushort>(0, 0), 65535);

    // Prefilter 0.31 blurs, 0.3 does not; then the denoiser of the level's integer part.
    const cv::Mat noisy = Noisy(64, 48, CV_16UC3);
    cv::Mat blurred, expected;
    // An empty kernel size makes OpenCV derive the size from sigma, so the reference has no kernel
    // size of its own to keep in step.
    cv::GaussianBlur(noisy, blurred, cv::Size(0, 0), 0.31, 0.31, cv::BORDER_REFLECT_101);
    ASSERT_TRUE(ReduceNoise_2(noisy, out, 0.31, 0.0, 1, 0, 1.0, 0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(TestImage_MaxDiff(out, blurred), 0.0);
    // The reference denoises the blurred image, which fixes the order of the two steps. It uses
    // level 3 where the call below passes 3.7, so rounding to 4 instead of cutting the fraction
    // would show.
    ASSERT_TRUE(EdgePreservingDenoise(blurred, expected, 3, 2, false));
    ASSERT_TRUE(ReduceNoise_2(noisy, out, 0.31, 3.7, 2, 0, 1.0, 0.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
}

TEST(ReduceNoise2, ColourSizesBlurOnlyTheirPlane)
{
    const cv::Mat src = Noisy(60, 50, CV_16UC3);
    cv::Mat lab[3];
    ASSERT_TRUE(ColorSpace_Split(src, lab));
    // Only the second plane is blurred, which ties the first colour argument to that plane. With
    // sigma 0 OpenCV derives it from the kernel: 0.3 * (5 - 1) + 0.8 = 2.0 for 11 pixels.
    cv::GaussianBlur(lab[1], lab[1], cv::Size(11, 11), 0, 0, cv::BORDER_REFLECT_101);
    cv::Mat expected, out;
    // The reference goes through the same split and merge as the tested path, so rounding in the
    // colour conversion cancels out and an exact comparison is possible.
    ASSERT_TRUE(ColorSpace_Merge(lab[0], lab[1], lab[2], expected, 2));
    ASSERT_TRUE(ReduceNoise_2(src, out, 0.0, 0.0, 1, 0, 1.0, 2.7, 0.0, 0.0, 1.0));
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
    // On one channel the colour step is ignored.
    const cv::Mat grey = Noisy(30, 20, CV_8UC1);
    ASSERT_TRUE(ReduceNoise_2(grey, out, 0.0, 0.0, 1, 0, 1.0, 3.0, 3.0, 0.0, 1.0));
    EXPECT_EQ(TestImage_MaxDiff(out, grey), 0.0);
}

TEST(ReduceNoise2, Refusals)
{
    // The sources have other sizes than 2 x 2, so an output reallocated for a refused source would
    // fail the size checks.
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(9));
    EXPECT_FALSE(ReduceNoise_2(cv::Mat(), out, 0, 0, 1, 0, 1, 0, 0, 0, 1));
    EXPECT_FALSE(ReduceNoise_2(cv::Mat(8, 8, CV_32FC1, cv::Scalar(0.5)), out, 0, 0, 1, 0, 1, 0, 0, 0, 1));
    EXPECT_FALSE(ReduceNoise_2(cv::Mat(8, 8, CV_8UC4, cv::Scalar::all(5)), out, 0, 0, 1, 0, 1, 0, 0, 0, 1));
    // An unknown denoiser mode would write nothing: refused instead of reported as done.
    EXPECT_FALSE(ReduceNoise_2(cv::Mat(8, 8, CV_8UC1, cv::Scalar(5)), out, 0, 4, 7, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    EXPECT_FALSE(ReduceNoise(cv::Mat(), out, 0, 0, 1, 0, 1, 0, 0, 0, 1));
    // Above 170,000,000 pixels: refused before a pixel is read.
    uchar one = 0;
    // The header claims 13100 * 13000 = 170,300,000 pixels over a single byte. That tests the
    // limit without a large allocation, but it also means the refusal must rest on the dimensions
    // alone.
    EXPECT_FALSE(ReduceNoise(cv::Mat(13100, 13000, CV_8UC1, &one, 0), out, 0, 0, 1, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
}

TEST_F(DriverStore, ReduceNoiseTilesEqualOnePass)
{
    const cv::Mat src = Noisy(1240, 1220, CV_16UC3);
    cv::Mat whole, tiled;
    // Every step is switched on at once, so a tile's margin has to cover the combined reach of
    // blur, denoiser, colour blur and sharpening, or seams would appear.
    ASSERT_TRUE(ReduceNoise_2(src, whole, 0.8, 3.0, 2, -200, 1.1, 1.0, 2.0, 5.0, 1.5));
    ASSERT_TRUE(ReduceNoise(src, tiled, 0.8, 3.0, 2, -200, 1.1, 1.0, 2.0, 5.0, 1.5));
    ASSERT_EQ(tiled.size(), src.size());
    ASSERT_EQ(tiled.type(), src.type());
    EXPECT_LE(TestImage_MaxDiff(whole, tiled), 1.0);
}

// Tiles are read only as far as the chain reaches, prepared side by side and denoised one
// after another: for chains without the denoiser, with each denoiser mode, in 8 and 16 bits.
struct NoiseTiling {
    // The fields stand in the order in which ReduceNoise takes its arguments after the two images.
    int type;
    double sigma, level;
    int mode, offset;
    double gain, colorA, colorB, strength, radius;
};
class NoiseTiles : public DriverStore, public ::testing::WithParamInterface<NoiseTiling> {};

TEST_P(NoiseTiles, TiledEqualsOnePass)
{
    const NoiseTiling c = GetParam();
    const cv::Mat src = Noisy(1240, 1220, c.type, 17);
    cv::Mat whole, tiled;
    ASSERT_TRUE(ReduceNoise_2(src, whole, c.sigma, c.level, c.mode, c.offset, c.gain, c.colorA, c.colorB, c.strength,
                              c.radius));
    ASSERT_TRUE(ReduceNoise(src, tiled, c.sigma, c.level, c.mode, c.offset, c.gain, c.colorA, c.colorB, c.strength,
                            c.radius));
    ASSERT_EQ(tiled.size(), src.size());
    ASSERT_EQ(tiled.type(), src.type());
    EXPECT_LE(TestImage_MaxDiff(whole, tiled), 1.0);
    // Without this check, two functions that merely copied the source would agree and pass.
    EXPECT_GT(TestImage_MaxDiff(whole, src), 0.0);
}

// The first and fifth chains have level 0 and leave the denoiser out; the others run modes 3, 1, 2
// and 3. The fifth has only sharpening, at the widest radius in the list, so a margin too small
// for that step is not hidden by another step's reach.
INSTANTIATE_TEST_SUITE_P(Chains, NoiseTiles,
                         ::testing::Values(NoiseTiling{CV_16UC3, 1.2, 0.0, 1, 300, 0.9, 2.0, 0.0, 4.0, 2.1},
                                           NoiseTiling{CV_8UC3, 0.0, 6.0, 3, 0, 1.0, 0.0, 0.0, 0.0, 1.0},
                                           NoiseTiling{CV_8UC1, 0.5, 4.0, 1, -10, 1.2, 0.0, 0.0, 2.0, 0.75},
                                           NoiseTiling{CV_16UC1, 0.0, 9.0, 2, 0, 1.0, 0.0, 0.0, 0.0, 1.0},
                                           NoiseTiling{CV_16UC1, 0.0, 0.0, 1, 0, 1.0, 0.0, 0.0, 6.0, 3.0},
                                           NoiseTiling{CV_8UC1, 0.0, 5.0, 3, 0, 1.0, 0.0, 0.0, 0.0, 1.0}),
                         [](const ::testing::TestParamInfo<NoiseTiling>& info) { return std::to_string(info.index); });

TEST(ColorNoise, SizesAndCopies)
{
    const cv::Mat src = Noisy(90, 80, CV_8UC3);
    cv::Mat out;
    // Size 13 lies just past 12, the largest size that blurs here. Both it and 0 succeed with a
    // plain copy instead of being refused.
    ASSERT_TRUE(ColorNoiseFilter_ApplyGaussian(src, out, 13));
    EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);
    ASSERT_TRUE(ColorNoiseFilter_ApplyGaussian(src, out, 0));
    EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);
    cv::Mat lab[3], expected;
    ASSERT_TRUE(ColorSpace_Split(src, lab));
    // Size 12 means a 71 x 71 kernel on both colour planes, while plane 0 stays as it was split.
    // The sigma derived from 71 pixels is 0.3 * (35 - 1) + 0.8 = 11.
    for (int i = 1; i < 3; ++i)
        cv::GaussianBlur(lab[i], lab[i], cv::Size(71, 71), 0, 0, cv::BORDER_REFLECT_101);
    ASSERT_TRUE(ColorSpace_Merge(lab[0], lab[1], lab[2], expected, 0));
    ASSERT_TRUE(ColorNoiseFilter_ApplyGaussian(src, out, 12));
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
    // Equal sizes for the two planes must give the same image as the call with one size.
    ASSERT_TRUE(ColorNoiseFilter_ApplyGaussianAB(src, out, 12, 12));
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);

    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(3));
    EXPECT_FALSE(ColorNoiseFilter_ApplyGaussian(cv::Mat(5, 5, CV_8UC1), untouched, 2));
    EXPECT_FALSE(ColorNoiseFilter_ApplyGaussian_Main(cv::Mat(), untouched, 2));
    EXPECT_FALSE(ColorNoiseFilter_ApplyGaussianAB(cv::Mat(5, 5, CV_32FC3), untouched, 2, 2));
    EXPECT_EQ(untouched.size(), cv::Size(1, 1));
}

TEST(ColorNoise, EightTilesEqualOnePass)
{
    // 5000 x 4000 is the smallest image the colour filters tile; the 75-pixel margin exceeds
    // the 35-pixel radius of the widest kernel.
    const cv::Mat src = Noisy(5000, 4000, CV_8UC3);
    cv::Mat whole, tiled;
    ASSERT_TRUE(ColorNoiseFilter_ApplyGaussian(src, whole, 12));
    ASSERT_TRUE(ColorNoiseFilter_ApplyGaussian_Main(src, tiled, 12));
    EXPECT_LE(TestImage_MaxDiff(whole, tiled), 1.0);
}

TEST(CreateNoise, EightBitHalfClippedAndScaledForSixteen)
{
    cv::Mat m(200, 200, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(CreateNoiseMat(m, 0, 10, false));
    const double zeros = 1.0 - cv::countNonZero(m) / double(m.total());
    // Noise with mean 0 falls below zero about half the time and clips to 0. The tolerance leaves
    // room for small positive draws that also end as 0.
    EXPECT_NEAR(zeros, 0.5, 0.05);
    // The factor 0.3989 is 1 / sqrt(2 * pi). The mean is taken over all pixels, clipped zeros
    // included, so sigma 10 gives about 3.99.
    EXPECT_NEAR(cv::mean(m)[0], 10 * 0.3989, 0.5); // mean of the positive half-normal
    cv::Mat w(200, 200, CV_16UC3, cv::Scalar::all(0));
    // The mean is given on the 8-bit scale: 100 * 256 = 25600. It lies ten sigmas above zero, so
    // clipping does not shift the average as it does in the 8-bit case above.
    ASSERT_TRUE(CreateNoiseMat(w, 100, 10, false));
    const cv::Scalar mean = cv::mean(w);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(mean[c], 25600, 200);
    cv::Mat empty;
    EXPECT_FALSE(CreateNoiseMat(empty, 0, 10, true));
}

TEST(CreateNoise, MonochromeNoiseOfAZeroMatrixIsGrey)
{
    cv::Mat m(60, 60, CV_16UC3, cv::Scalar::all(0));
    ASSERT_TRUE(CreateNoiseMat(m, 50, 10, true));
    std::vector<cv::Mat> planes;
    cv::split(m, planes);
    EXPECT_LE(TestImage_MaxDiff(planes[0], planes[1]), 2.0);
    EXPECT_LE(TestImage_MaxDiff(planes[1], planes[2]), 2.0);
    // An untouched zero matrix would also have equal planes, so the mean has to prove that noise
    // was written.
    EXPECT_GT(cv::mean(planes[1])[0], 1000);
}

TEST(ImpulseDrivers, Refusals)
{
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(1));
    const cv::Mat grey = Noisy(20, 20, CV_8UC1);
    EXPECT_FALSE(CleanBadPixelsMonochrome_Parallel(cv::Mat(), out, 10, 3, 1));
    // Window sizes 4 and 7 are refused, while 3 and 5 are the sizes the other tests use with
    // success.
    EXPECT_FALSE(CleanBadPixelsMonochrome_Parallel(grey, out, 10, 4, 1));
    EXPECT_FALSE(CleanBadPixelsMonochrome_Parallel(grey, out, 10, 7, 1));
    EXPECT_FALSE(CleanBadPixelsMonochrome_Parallel(Noisy(20, 20, CV_8UC3), out, 10, 3, 1));
    EXPECT_FALSE(CleanBadPixelsRGB(grey, out, 10, 3, true, true, true, 1));
    EXPECT_FALSE(CleanBadPixelsRGB(cv::Mat(), out, 10, 3, true, true, true, 1));
    EXPECT_FALSE(CleanBadPixelsRGB(Noisy(20, 20, CV_8UC3), out, 10, 4, true, false, false, 1));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    // The size check above has to come before this call, which succeeds and gives the output the
    // source's size.
    ASSERT_TRUE(CleanBadPixelsMonochrome_Parallel(grey, out, 10, 5, 0));
    EXPECT_EQ(out.size(), grey.size());
}

TEST(ImpulseDrivers, OnlyTheFlaggedPlanesChange)
{
    const cv::Mat src = Noisy(40, 30, CV_16UC3);
    cv::Mat out;
    // With no plane flagged the driver still succeeds and delivers a copy of the source.
    ASSERT_TRUE(CleanBadPixelsRGB(src, out, 1000, 3, false, false, false, 1));
    EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);
    // The first flag stands for red, which is plane 2 in OpenCV's blue, green, red order; planes 0
    // and 1 must come back unchanged.
    ASSERT_TRUE(CleanBadPixelsRGB(src, out, 1000, 3, true, false, false, 1));
    std::vector<cv::Mat> in, res;
    cv::split(src, in);
    cv::split(out, res);
    EXPECT_EQ(TestImage_MaxDiff(in[0], res[0]), 0.0);
    EXPECT_EQ(TestImage_MaxDiff(in[1], res[1]), 0.0);
    cv::Mat red;
    ASSERT_TRUE(CleanBadPixelsMonochrome(in[2], red, 1000, 3, true));
    EXPECT_EQ(TestImage_MaxDiff(red, res[2]), 0.0);
    // Shows that the threshold really replaces samples in this image, so the equality with the
    // one-plane result is not one of two copies.
    EXPECT_GT(TestImage_MaxDiff(in[2], res[2]), 0.0);
}

struct ImpulseTiling {
    // The drivers take mode as an integer; the one-pass function takes it as a flag, where nonzero
    // selects the median and 0 the mean.
    int type, window, mode;
};
class ImpulseTiles : public DriverStore, public ::testing::WithParamInterface<ImpulseTiling> {};

TEST_P(ImpulseTiles, EightTasksEqualOnePass)
{
    const ImpulseTiling c = GetParam();
    // Both sides are odd, so the image cannot be cut into eight tiles of equal size and uneven
    // ones are covered too.
    const cv::Mat src = Noisy(1301, 1203, c.type);
    // The factor 257 carries the 8-bit range over to 16 bits, as 255 * 257 = 65535, so 40 becomes
    // 10280 and is equally strict at both depths.
    const int threshold = CV_MAT_DEPTH(c.type) == CV_8U ? 40 : 40 * 257;
    cv::Mat whole, tiled;
    if (CV_MAT_CN(c.type) == 1) {
        ASSERT_TRUE(CleanBadPixelsMonochrome(src, whole, threshold, c.window, c.mode != 0));
        ASSERT_TRUE(CleanBadPixelsMonochrome_Parallel(src, tiled, threshold, c.window, c.mode));
    } else {
        std::vector<cv::Mat> planes;
        cv::split(src, planes);
        // Each plane is cleaned in place, so the one-pass function has to cope with a source that
        // is also its output.
        for (cv::Mat& p : planes)
            ASSERT_TRUE(CleanBadPixelsMonochrome(p, p, threshold, c.window, c.mode != 0));
        cv::merge(planes, whole);
        ASSERT_TRUE(CleanBadPixelsRGB(src, tiled, threshold, c.window, true, true, true, c.mode));
    }
    ASSERT_EQ(tiled.size(), src.size());
    // No tolerance is needed: a sample is either kept or replaced by a value from its own window,
    // so tiles that see the full window give identical numbers.
    EXPECT_EQ(TestImage_MaxDiff(whole, tiled), 0.0);
    EXPECT_GT(TestImage_MaxDiff(src, tiled), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImpulseTiles,
                         ::testing::Values(ImpulseTiling{CV_8UC1, 3, 1}, ImpulseTiling{CV_16UC1, 5, 1},
                                           ImpulseTiling{CV_16UC1, 3, 0}, ImpulseTiling{CV_8UC3, 5, 0},
                                           ImpulseTiling{CV_16UC3, 3, 1}));

namespace {

// The impulse-noise rule written out window by window on one plane: the shifted window's
// median (through Window_Median) or mean.
cv::Mat ImpulseByWindows(const cv::Mat& plane, int threshold, int size, bool useMedian)
{
    // Windows are read from the plane and results go to the clone, so a replaced sample never
    // enters a neighbour's window.
    cv::Mat expected = plane.clone();
    for (int y = 0; y < plane.rows; ++y)
        for (int x = 0; x < plane.cols; ++x) {
            // At the border the window is shifted inwards, not padded. With 77 columns and size 5,
            // x = 76 gives 74, clamped to 72, so columns 72 to 76 are used. The plane must be at
            // least as large as the window, since std::clamp needs ordered limits.
            const int left = std::clamp(x - size / 2, 0, plane.cols - size);
            const int top = std::clamp(y - size / 2, 0, plane.rows - size);
            const cv::Mat window = plane(cv::Rect(left, top, size, size));
            const double r = useMedian ? static_cast<int>(Window_Median(window)) : cv::sum(window)[0] / (size * size);
            // The comparison uses the truncated value and the replacement the rounded one: a mean
            // of 100.6 is compared as 100 but written as 101.
            const int ri = static_cast<int>(r);
            const int v = plane.depth() == CV_8U ? plane.at<uchar>(y, x) : plane.at<ushort>(y, x);
            // The limits are not symmetric: the full threshold applies above and half of it below.
            // With ri = 100 and threshold 37, samples above 137 are replaced, and so are those
            // below 81, as 81.5 is truncated.
            if (v > ri + threshold || v < static_cast<int>(ri - 0.5 * threshold)) {
                if (plane.depth() == CV_8U)
                    expected.at<uchar>(y, x) = cv::saturate_cast<uchar>(cvRound(r));
                else
                    expected.at<ushort>(y, x) = cv::saturate_cast<ushort>(cvRound(r));
            }
        }
    return expected;
}

} // namespace

// Rows long enough for several vector turns and a tail at both depths, in one and three
// channels: every sample, borders included, as the rule window by window.
class ImpulseRows : public DriverStore, public ::testing::WithParamInterface<int> {};

TEST_P(ImpulseRows, EverySampleFollowsTheWindowRule)
{
    const int type = GetParam();
    const bool eight = CV_MAT_DEPTH(type) == CV_8U;
    const cv::Mat src = Noisy(77, 9, type, 13);
    // Threshold 0 replaces whatever differs from the reference, and -1 replaces every sample,
    // since v > ri - 1 or v < ri always holds. At 300 no 8-bit sample can exceed the upper limit,
    // but the lower one still works: 20 against a median of 200 lies below 200 - 150 = 50.
    const std::vector<int> thresholds = eight ? std::vector<int>{0, 1, 37, 300, -1}
                                              : std::vector<int>{0, 1, 601, 70000, -1};
    for (int size : {3, 5})
        for (int mode : {1, 0})
            for (int t : thresholds) {
                cv::Mat out;
                if (CV_MAT_CN(type) == 1)
                    ASSERT_TRUE(CleanBadPixelsMonochrome_Parallel(src, out, t, size, mode));
                else
                    ASSERT_TRUE(CleanBadPixelsRGB(src, out, t, size, true, true, true, mode));
                std::vector<cv::Mat> in, got;
                cv::split(src, in);
                cv::split(out, got);
                // Splitting a one-channel image yields one plane, so the same loop serves both
                // drivers.
                for (size_t c = 0; c < in.size(); ++c)
                    EXPECT_EQ(TestImage_MaxDiff(got[c], ImpulseByWindows(in[c], t, size, mode != 0)), 0.0)
                        << "size " << size << " mode " << mode << " threshold " << t << " channel " << c;
            }
}

INSTANTIATE_TEST_SUITE_P(Types, ImpulseRows, ::testing::Values(CV_8UC1, CV_16UC1, CV_8UC3, CV_16UC3));

// The rule pixel by pixel, with the centred median away from the border.
TEST(ImpulseRule, OddZeroAndHugeThresholdsFollowTheRule)
{
    for (int depth : {CV_8U, CV_16U}) {
        const cv::Mat src = Noisy(67, 21, CV_MAKETYPE(depth, 1), 9);
        cv::Mat median;
        cv::medianBlur(src, median, 3);
        const std::vector<int> thresholds = depth == CV_8U ? std::vector<int>{0, 1, 7, 255, 300}
                                                           : std::vector<int>{0, 1, 601, 65535, 70000};
        for (int t : thresholds) {
            cv::Mat out;
            ASSERT_TRUE(CleanBadPixelsMonochrome(src, out, t, 3, true));
            int wrong = 0;
            // The outermost pixels are left out because medianBlur repeats the edge there while
            // the rule shifts its window; one pixel further in, the 3 x 3 windows coincide.
            for (int y = 1; y < src.rows - 1; ++y)
                for (int x = 1; x < src.cols - 1; ++x) {
                    const int v = depth == CV_8U ? src.at<uchar>(y, x) : src.at<ushort>(y, x);
                    const int r = depth == CV_8U ? median.at<uchar>(y, x) : median.at<ushort>(y, x);
                    // Odd thresholds test the truncation of the half: with r = 100 and t = 7 the
                    // lower limit is 96.5, cut to 96, so 95 is replaced and 96 is kept.
                    const int expected = (v > r + t || v < static_cast<int>(r - 0.5 * t)) ? r : v;
                    const int got = depth == CV_8U ? out.at<uchar>(y, x) : out.at<ushort>(y, x);
                    // Mismatches are counted so that a broken rule gives one failure per
                    // threshold, not up to 65 * 19 = 1235 of them.
                    wrong += got != expected;
                }
            EXPECT_EQ(wrong, 0) << depth << " " << t;
        }
    }
}
