/*
 * Checks the colour adjustments and the plane conversions under them on small synthetic images.
 * Expected results come from OpenCV's own conversions, from the same steps written out by hand, or
 * from worked numbers. Parameterised suites cover the colour spaces and the neutral settings;
 * single tests cover extreme settings, tiling, luminance replacement and refusals. Several refusal
 * checks pass in an output of known size or content and verify afterwards that it was left alone.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

cv::Mat Random(int width, int height, int type, uint64_t seed = 5)
{
    return TestImage_Random(width, height, type, seed);
}

// Largest difference between the channels of a colour image.
double ChannelSpread(const cv::Mat& image)
{
    // For a pixel (10, 12, 9) the three pairs differ by 2, 3 and 1, so the spread is 3. A pure
    // grey image gives 0.
    std::vector<cv::Mat> p;
    cv::split(image, p);
    return std::max({TestImage_MaxDiff(p[0], p[1]), TestImage_MaxDiff(p[1], p[2]), TestImage_MaxDiff(p[0], p[2])});
}

using SplitFn = bool (*)(const cv::Mat&, cv::Mat*);
using MergeFn = bool (*)(const cv::Mat&, const cv::Mat&, const cv::Mat&, cv::Mat&, int);

// One colour space: its split and merge, the OpenCV codes for the same conversions, and the error
// allowed after splitting and merging again. fromSpace also selects the wider Lab tolerances in
// the test.
struct MergeCase {
    const char* name;
    SplitFn split;
    MergeFn merge;
    int toSpace, fromSpace;
    double roundTrip; // ADU at 16 bits
};

// OpenCV's own float Lab conversion reads its sRGB curves from coarse interpolated tables:
// ours agrees with it to this much (0..1 scale), and round-trips where it does not.
constexpr double kOpenCvLabAgreement = 0.005;

} // namespace

class Merges : public ::testing::TestWithParam<MergeCase> {};

// Checks the merge in three output depths and the split on its own. A round trip alone would also
// pass if split and merge shared the same mistake, so both are compared with OpenCV too.
TEST_P(Merges, MatchOpenCVAndRoundTripAtSixteenBits)
{
    const MergeCase c = GetParam();
    const cv::Mat src = Random(97, 61, CV_16UC3);
    cv::Mat planes[3];
    ASSERT_TRUE(c.split(src, planes));
    cv::Mat back, asFloat, eight;
    // The last argument chooses the output: 2 gives 16 bits, 7 gives float from 0 to 1 and 0 gives
    // 8 bits.
    ASSERT_TRUE(c.merge(planes[0], planes[1], planes[2], back, 2));
    ASSERT_EQ(back.type(), CV_16UC3);
    EXPECT_LE(TestImage_MaxDiff(back, src), c.roundTrip) << c.name;

    // Against OpenCV's own conversion of the same planes.
    cv::Mat merged, reference;
    cv::merge(planes, 3, merged);
    cv::cvtColor(merged, reference, c.fromSpace);
    ASSERT_TRUE(c.merge(planes[0], planes[1], planes[2], asFloat, 7));
    ASSERT_EQ(asFloat.type(), CV_32FC3);
    // HLS and HSV have to equal OpenCV's float result exactly; Lab alone has a margin.
    const double agreement = c.fromSpace == cv::COLOR_Lab2BGR ? kOpenCvLabAgreement : 0.0;
    EXPECT_LE(TestImage_MaxDiff(asFloat, reference), agreement) << c.name;
    ASSERT_TRUE(c.merge(planes[0], planes[1], planes[2], eight, 0));
    cv::Mat reference8;
    reference.convertTo(reference8, CV_8UC3, 255.0);
    // The float margin is carried over to the 8-bit scale, plus 1 for rounding: 0.005 x 255 + 1 =
    // 2.275 for Lab, and 1 for the other two.
    EXPECT_LE(TestImage_MaxDiff(eight, reference8), agreement * 255 + 1) << c.name;
    // The split against OpenCV's forward conversion of the scaled image.
    cv::Mat scaled, forward;
    // OpenCV's float conversions expect colours from 0 to 1, so the 16-bit values are divided by
    // 65535 first.
    src.convertTo(scaled, CV_32FC3, 1.0 / 65535.0);
    cv::cvtColor(scaled, forward, c.toSpace);
    std::vector<cv::Mat> expected;
    cv::split(forward, expected);
    // These margins are in the units of the planes, not in 0 to 1: L* runs to 100, and hue in
    // degrees to 360.
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(TestImage_MaxDiff(planes[i], expected[i]), c.fromSpace == cv::COLOR_Lab2BGR ? 0.5 : 1e-3) << c.name << i;

    // Stays 1 x 1 if the merges below refuse before they touch the output. They are given a plane
    // of another type, an empty plane and a plane of another size.
    cv::Mat untouched(1, 1, CV_8UC1);
    cv::Mat wrongType;
    planes[1].convertTo(wrongType, CV_64F);
    EXPECT_FALSE(c.merge(planes[0], wrongType, planes[2], untouched, 2));
    EXPECT_FALSE(c.merge(planes[0], planes[1], cv::Mat(), untouched, 2));
    EXPECT_FALSE(c.merge(planes[0], planes[1], planes[2](cv::Rect(0, 0, 5, 5)), untouched, 2));
    EXPECT_EQ(untouched.size(), cv::Size(1, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, Merges,
    ::testing::Values(MergeCase{"Lab", ColorSpace_Split, ColorSpace_Merge, cv::COLOR_BGR2Lab, cv::COLOR_Lab2BGR, 1},
                      MergeCase{"HLS", ColorSpace_SplitHLS, ColorSpace_MergeHLS, cv::COLOR_BGR2HLS, cv::COLOR_HLS2BGR, 1},
                      MergeCase{"HSV", ColorSpace_SplitHSV, ColorSpace_MergeHSV, cv::COLOR_BGR2HSV, cv::COLOR_HSV2BGR, 1}));

TEST(LabPlanes, WorkedValuesOfPrimaries)
{
    // sRGB red, green and white under D65.
    struct Row {
        cv::Scalar bgr;
        float L, a, b;
    };
    // Scalars are in blue-green-red order, so (0, 0, 255) is red. White must give a* and b* of 0,
    // which ties the conversion to the D65 white point.
    for (const Row& r : {Row{cv::Scalar(0, 0, 255), 53.24f, 80.09f, 67.20f},
                         Row{cv::Scalar(0, 255, 0), 87.73f, -86.18f, 83.18f},
                         Row{cv::Scalar(255, 255, 255), 100.0f, 0.0f, 0.0f}}) {
        cv::Mat planes[3];
        ASSERT_TRUE(ColorSpace_Split(cv::Mat(1, 1, CV_8UC3, r.bgr), planes));
        EXPECT_NEAR(planes[0].at<float>(0, 0), r.L, 0.05);
        EXPECT_NEAR(planes[1].at<float>(0, 0), r.a, 0.1);
        EXPECT_NEAR(planes[2].at<float>(0, 0), r.b, 0.1);
    }
}

// Lab split and merge take pixels several at a time and the rest one by one: a pixel gives
// the same planes, and planes the same pixel, wherever it stands in a row.
TEST(LabPlanes, EachPixelAsOnItsOwn)
{
    // Splits and merges a whole row, then repeats it pixel by pixel and requires identical values.
    // 203 pixels are not a multiple of 4, 8 or 16, so a remainder is left at the end of the row
    // for any of these group sizes.
    for (int depth : {CV_8U, CV_16U}) {
        const int top = depth == CV_8U ? 255 : 65535;
        cv::Mat row = Random(203, 1, CV_MAKETYPE(depth, 3), 11);
        // Black, white, greys and pure primaries among the random pixels.
        const cv::Scalar specials[] = {cv::Scalar::all(0), cv::Scalar::all(top), cv::Scalar::all(1),
                                       cv::Scalar::all(top / 2), cv::Scalar(top, 0, 0), cv::Scalar(0, 0, top)};
        // Puts the special colours at columns 7, 20, 33, 46, 59 and 72. Their remainders by 8 are
        // 7, 4, 1, 6, 3 and 0, so they take different places within a group of eight.
        for (int i = 0; i < 6; ++i)
            row(cv::Rect(7 + 13 * i, 0, 1, 1)).setTo(specials[i]);
        cv::Mat planes[3];
        ASSERT_TRUE(ColorSpace_Split(row, planes));
        for (int x = 0; x < row.cols; ++x) {
            cv::Mat own[3];
            // The clone is an image of one pixel, so there are no neighbours to be processed
            // together with it.
            ASSERT_TRUE(ColorSpace_Split(row(cv::Rect(x, 0, 1, 1)).clone(), own));
            for (int p = 0; p < 3; ++p)
                ASSERT_EQ(own[p].at<float>(0, 0), planes[p].at<float>(0, x)) << depth << " x " << x << " plane " << p;
        }
        // Chroma scaled out of gamut and lightness beyond its range as well.
        for (float k : {1.0f, 3.5f}) {
            // At k = 1 the planes are unchanged. At 3.5 the lightness becomes 1.2 x L - 5, so 0
            // goes to -5 and 100 to 115, beyond both ends, and a* of 80 goes to 280. Clipping has
            // to agree between grouped and single pixels as well.
            const cv::Mat L = planes[0] * (k > 1 ? 1.2 : 1.0) - (k > 1 ? 5 : 0), a = planes[1] * k, b = planes[2] * k;
            for (int code : {MergeCode_8U, MergeCode_16U, MergeCode_Float}) {
                cv::Mat merged;
                ASSERT_TRUE(ColorSpace_Merge(L, a, b, merged, code));
                for (int x = 0; x < row.cols; ++x) {
                    const cv::Rect at(x, 0, 1, 1);
                    cv::Mat own;
                    ASSERT_TRUE(ColorSpace_Merge(L(at).clone(), a(at).clone(), b(at).clone(), own, code));
                    // The largest difference over the three channels must be exactly 0; there is
                    // no rounding margin.
                    ASSERT_EQ(cv::norm(own, merged(at), cv::NORM_INF), 0.0) << "code " << code << " x " << x;
                }
            }
        }
    }
}

// Every colour adjustment at its neutral settings, 8 and 16 bits.
struct NeutralCase {
    // An adjustment wrapped with its neutral arguments, and the largest change in pixel values it
    // may still cause.
    const char* name;
    std::function<bool(const cv::Mat&, cv::Mat&)> run;
    double tolerance;
};

class ColorNeutral : public ::testing::TestWithParam<std::tuple<NeutralCase, int>> {};

// Runs the adjustments on both depths, which makes 6 x 2 = 12 tests. The tolerance is in steps of
// the image's own depth.
TEST_P(ColorNeutral, LeavesTheImage)
{
    const NeutralCase c = std::get<0>(GetParam());
    const cv::Mat src = Random(53, 47, std::get<1>(GetParam()));
    cv::Mat out;
    ASSERT_TRUE(c.run(src, out)) << c.name;
    ASSERT_EQ(out.type(), src.type());
    EXPECT_LE(TestImage_MaxDiff(out, src), c.tolerance) << c.name;
}

// The first case has a chroma blur of 0.4 but no saturation change and must still return the exact
// image, so the blur alone may not alter anything. The hue and Lab cases allow 1 for rounding.
INSTANTIATE_TEST_SUITE_P(
    Functions, ColorNeutral,
    ::testing::Combine(
        ::testing::Values(
            NeutralCase{"saturation", [](const cv::Mat& s, cv::Mat& o) { return ColorSaturation(s, o, 0, 0.4); }, 0},
            NeutralCase{"saturationTiles",
                        [](const cv::Mat& s, cv::Mat& o) { return ColorSaturation_Parallel(s, o, 0, 0); }, 0},
            NeutralCase{"hue", [](const cv::Mat& s, cv::Mat& o) { return HueSaturation(s, o, 0, 0, 0); }, 1},
            NeutralCase{"hueTiles",
                        [](const cv::Mat& s, cv::Mat& o) { return HueSaturation_Parallel(s, o, 0, 0, 0); }, 1},
            NeutralCase{"lab", [](const cv::Mat& s, cv::Mat& o) { return BrightnessColors_Lab(s, o, 0, 0, 0); },
                        1},
            NeutralCase{"offsetGain",
                        [](const cv::Mat& s, cv::Mat& o) { return OffsetGainRGB(s, o, 0, 0, 0, 1, 1, 1); }, 0}),
        ::testing::Values(CV_8UC3, CV_16UC3)));

TEST(ColorAdjust, BrightnessRoundTripIsWithinTheYCrCbRounding)
{
    // YCrCb in integer types rounds on the way there and back.
    for (int type : {CV_8UC3, CV_16UC3}) {
        const cv::Mat src = Random(40, 30, type);
        cv::Mat ycc, back, out;
        ASSERT_TRUE(BGRToYCrCb(src, ycc));
        ASSERT_TRUE(YCrCbToBGR(ycc, back));
        // 100 is the neutral value of all three settings. The result is compared with the plain
        // conversion there and back, not with the source, because that conversion already changes
        // some pixels.
        ASSERT_TRUE(BrightnessColors(src, out, 100, 100, 100));
        EXPECT_EQ(TestImage_MaxDiff(out, back), 0.0);
    }
}

TEST(ColorAdjust, WorkedValues)
{
    // Green-red 120 on a neutral 8-bit grey: Cr 128 becomes 153.6, rounded to 154.
    const cv::Mat grey(4, 4, CV_8UC3, cv::Scalar::all(100));
    cv::Mat out, ycc;
    ASSERT_TRUE(BrightnessColors(grey, out, 100, 120, 100));
    ASSERT_TRUE(BGRToYCrCb(out, ycc));
    EXPECT_NEAR(ycc.at<cv::Vec3b>(0, 0)[1], 154, 1);
    EXPECT_GT(out.at<cv::Vec3b>(0, 0)[2], out.at<cv::Vec3b>(0, 0)[1]); // a red cast

    // Lightness 50 lifts black to L 50 and keeps white.
    cv::Mat bw(1, 2, CV_16UC3);
    // Black and white are the two ends of the lightness scale, which shows the lift at one end and
    // the limit of 100 at the other.
    bw.at<cv::Vec3w>(0, 0) = cv::Vec3w(0, 0, 0);
    bw.at<cv::Vec3w>(0, 1) = cv::Vec3w(65535, 65535, 65535);
    ASSERT_TRUE(BrightnessColors_Lab(bw, out, 50, 0, 0));
    cv::Mat lab[3];
    ASSERT_TRUE(ColorSpace_Split(out, lab));
    EXPECT_NEAR(lab[0].at<float>(0, 0), 50.0, 0.05);
    EXPECT_NEAR(lab[0].at<float>(0, 1), 100.0, 0.05);

    // Offsets and gains per channel, one step: (c - offset) x gain.
    const cv::Mat px(1, 1, CV_8UC3, cv::Scalar(100, 150, 200));
    // The arguments go red, green, blue, while the pixel is stored blue first. Blue is (100 - 20)
    // x 1.5 = 120, green (150 - 10) x 0.5 = 70, and red (200 - 50) x 2 = 300, which is clipped to
    // 255.
    ASSERT_TRUE(OffsetGainRGB(px, out, 50, 10, 20, 2.0, 0.5, 1.5));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(120, 70, 255));
}

TEST(ColorAdjust, GreyAndHueRoundTrip)
{
    const cv::Mat src = Random(64, 48, CV_16UC3);
    cv::Mat out, back;
    // The two functions have different scales: colour is gone at -25 here and at -50 in
    // HueSaturation. Small spreads are allowed for rounding.
    ASSERT_TRUE(ColorSaturation(src, out, -25, 0));
    EXPECT_LE(ChannelSpread(out), 2.0);
    ASSERT_TRUE(HueSaturation(src, out, 0, -50, 0));
    EXPECT_LE(ChannelSpread(out), 1.0);
    ASSERT_TRUE(HueSaturation(src, out, 180, 0, 0));
    // Makes sure that the half turn really changed the image; otherwise the round trip below would
    // pass with a function that does nothing.
    EXPECT_GT(TestImage_MaxDiff(out, src), 1000.0);
    ASSERT_TRUE(HueSaturation(out, back, -180, 0, 0));
    EXPECT_LE(TestImage_MaxDiff(back, src), 2.0);
    // Lightness -50 gives black.
    ASSERT_TRUE(HueSaturation(src, out, 0, 0, -50));
    // countNonZero takes one channel, so the image is viewed as a single channel three times as
    // wide.
    EXPECT_EQ(cv::countNonZero(out.reshape(1)), 0);
}

// Writes the adjustment out by hand for saturation 20 and blur 1.5, and expects an identical
// image.
TEST(ColorAdjust, SaturationScalesChromaAfterItsBlur)
{
    const cv::Mat src = Random(50, 40, CV_8UC3);
    cv::Mat lab[3], expected, out;
    ASSERT_TRUE(ColorSpace_Split(src, lab));
    // Starts at 1 because plane 0 is the lightness, which is neither blurred nor scaled.
    for (int i = 1; i < 3; ++i) {
        cv::GaussianBlur(lab[i], lab[i], cv::Size(0, 0), 1.5, 1.5, cv::BORDER_REFLECT_101);
        // 1.8 is 1 + 20 / 25, which also fits the neutral 0 (factor 1) and the grey at -25 (factor
        // 0) in the other tests.
        lab[i] *= 1.8;
    }
    ASSERT_TRUE(ColorSpace_Merge(lab[0], lab[1], lab[2], expected, 0));
    ASSERT_TRUE(ColorSaturation(src, out, 20, 1.5));
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
}

// 5000 x 4000 is the smallest image the saturation tiles. Each tile is read only as far as
// the chroma blur reaches beyond its own part, which gives that part exactly as one pass.
TEST(ColorAdjust, SaturationTilesEqualOnePass)
{
    // Neighbouring random pixels differ strongly, so a tile that was read too narrowly for the
    // blur would show up along its edge.
    const cv::Mat src = Random(5000, 4000, CV_8UC3, 21);
    cv::Mat whole, tiled;
    ASSERT_TRUE(ColorSaturation(src, whole, 20, 1.4));
    ASSERT_TRUE(ColorSaturation_Parallel(src, tiled, 20, 1.4));
    ASSERT_EQ(tiled.size(), src.size());
    ASSERT_EQ(tiled.type(), src.type());
    EXPECT_EQ(TestImage_MaxDiff(whole, tiled), 0.0);
}

TEST(ColorAdjust, LrgbReplacesLightnessAndReleasesTheLuminance)
{
    // A grey colour image: its a* and b* are 0, so the new lightness is all that is left.
    cv::Mat color;
    cv::cvtColor(Random(30, 20, CV_16UC1), color, cv::COLOR_GRAY2BGR);
    // 32768 of 65535 is half the range, and it is expected back as L* 50: the luminance is taken
    // as lightness in direct proportion, without a tone curve.
    cv::Mat lum(20, 30, CV_16UC1, cv::Scalar(32768)), out;
    cv::Mat eightLum(20, 30, CV_8UC1, cv::Scalar(128));
    // An 8-bit luminance is refused for this 16-bit image, and the caller keeps its luminance. A
    // luminance of another size is refused too, and neither call may allocate the output.
    EXPECT_FALSE(ConversionLRGB_RGB(eightLum, color, out, 1.0));
    EXPECT_FALSE(eightLum.empty());
    cv::Mat small(10, 10, CV_16UC1, cv::Scalar(1));
    EXPECT_FALSE(ConversionLRGB_RGB(small, color, out, 1.0));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(ConversionLRGB_RGB(lum, color, out, 1.0));
    // On success the function empties the luminance passed to it, so a caller that still needs it
    // has to keep a copy.
    EXPECT_TRUE(lum.empty());
    cv::Mat lab[3];
    ASSERT_TRUE(ColorSpace_Split(out, lab));
    double lo, hi;
    // Checking the lowest and the highest lightness shows that the whole image has the new value,
    // not just one pixel.
    cv::minMaxLoc(lab[0], &lo, &hi);
    EXPECT_NEAR(lo, 50.0, 0.05);
    EXPECT_NEAR(hi, 50.0, 0.05);
}

// Gives the adjustments an empty image, a single-channel one and a float one. The settings are not
// neutral, so a shortcut for unchanged images cannot be what decides the result.
TEST(ColorAdjust, Refusals)
{
    cv::Mat out(1, 1, CV_8UC1, cv::Scalar(4));
    const cv::Mat grey(8, 8, CV_8UC1, cv::Scalar(9));
    const cv::Mat floats(8, 8, CV_32FC3, cv::Scalar::all(0.5));
    for (const cv::Mat& bad : {cv::Mat(), grey, floats}) {
        EXPECT_FALSE(ColorSaturation(bad, out, 10, 1));
        EXPECT_FALSE(ColorSaturation_Parallel(bad, out, 10, 1));
        EXPECT_FALSE(HueSaturation(bad, out, 10, 0, 0));
        EXPECT_FALSE(HueSaturation_Parallel(bad, out, 10, 0, 0));
        EXPECT_FALSE(BrightnessColors(bad, out, 90, 100, 100));
        EXPECT_FALSE(BrightnessColors_Parallel(bad, out, 90, 100, 100));
        EXPECT_FALSE(BrightnessColors_Lab(bad, out, 10, 0, 0));
        EXPECT_FALSE(OffsetGainRGB(bad, out, 1, 0, 0, 1, 1, 1));
    }
    // One check after the loop is enough: an output written for the 8 x 8 inputs, or emptied,
    // would no longer be 1 x 1.
    EXPECT_EQ(out.size(), cv::Size(1, 1));
}
