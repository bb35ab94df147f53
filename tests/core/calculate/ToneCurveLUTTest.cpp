/*
 * Tone presets are checked through the tables they produce and through the curve function behind
 * them. A curve is seven knots spaced 1/6 apart with straight lines between them; Apply_Preset
 * loads a preset's knots, fills a table for the object's depth and looks the image up in it. An
 * object is tied to the channel count and depth it was built with, and other images are refused
 * with the output left as it was.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "calculate/ToneCurveLUT.h"

namespace {

// Each pair in levels is an input level followed by the expected output level.
struct ToneCase {
    int preset;
    std::vector<std::pair<int, int>> levels;
};

class ToneCurvePresets : public ::testing::TestWithParam<ToneCase> {};

// One row holding each 8-bit value once, so the column of a result is also its input level.
cv::Mat AllLevels8()
{
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        ramp.at<uchar>(0, i) = uchar(i);
    return ramp;
}

} // namespace

TEST_P(ToneCurvePresets, MapsEightBitLevels)
{
    const ToneCase c = GetParam();
    // Levels are scaled by 256 both ways: 128 is x = 0.5, where preset 17 has 0.11, and 0.11 x 256
    // = 28.16 gives the 28 in the table below. Preset 0 has 0.54 there, giving 138.
    ToneCurveLUT curve(1, CV_8U);
    cv::Mat out;
    ASSERT_TRUE(curve.Apply_Preset(AllLevels8(), &out, c.preset));
    ASSERT_EQ(out.type(), CV_8UC1);
    for (const auto& level : c.levels)
        EXPECT_EQ(out.at<uchar>(0, level.first), level.second) << "preset " << c.preset << " level " << level.first;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToneCurvePresets,
    ::testing::Values(
        ToneCase{17, {{0, 0}, {16, 3}, {64, 11}, {128, 28}, {160, 53}, {192, 89}, {213, 127}, {224, 160}, {240, 220},
                      {255, 255}}},
        ToneCase{0, {{16, 31}, {64, 104}, {128, 138}, {192, 167}, {255, 254}}},
        ToneCase{12, {{0, 0}, {20, 0}, {44, 0}, {128, 128}, {237, 255}, {250, 255}, {255, 255}}}));

TEST(ToneCurveLUT, PresetTwelveFlattensBothEnds)
{
    ToneCurveLUT curve(1, CV_8U);
    cv::Mat out;
    ASSERT_TRUE(curve.Apply_Preset(AllLevels8(), &out, 12));
    for (int i = 0; i <= 44; ++i)
        EXPECT_EQ(out.at<uchar>(0, i), 0) << i;
    for (int i = 237; i <= 255; ++i)
        EXPECT_EQ(out.at<uchar>(0, i), 255) << i;
    // Levels 45 and 236 are the first on the slope, which pins the flat ends to exactly 0..44 and
    // 237..255.
    EXPECT_GT(out.at<uchar>(0, 45), 0);
    EXPECT_LT(out.at<uchar>(0, 236), 255);
}

TEST(ToneCurveLUT, IdentityPresetsLeaveEveryLevel)
{
    const cv::Mat levels = AllLevels8();
    for (int preset : {6, 13, 99, -1}) {
        // A fresh object for each preset, so the check of luts[0] sees only what this preset
        // built.
        ToneCurveLUT curve(1, CV_8U);
        cv::Mat out;
        ASSERT_TRUE(curve.Apply_Preset(levels, &out, preset)) << preset;
        EXPECT_EQ(cv::norm(out, levels, cv::NORM_INF), 0.0) << preset;
        // 6 copies without building a table; the others go through one.
        EXPECT_EQ(curve.luts[0].empty(), preset == 6) << preset;
    }
}

TEST(ToneCurveLUT, SixteenBitsGoThroughTheLargeTable)
{
    cv::Mat image(1, 4, CV_16UC1);
    image.at<ushort>(0, 0) = 0;
    // 32768 / 65536 is exactly 0.5, so this pixel lands on the middle knot without interpolation.
    image.at<ushort>(0, 1) = 32768;
    image.at<ushort>(0, 2) = 65534;
    image.at<ushort>(0, 3) = 65535;
    ToneCurveLUT curve(1, CV_16U);
    cv::Mat out;
    ASSERT_TRUE(curve.Apply_Preset(image, &out, 99));
    ASSERT_EQ(out.type(), CV_16UC1);
    // One level of slack covers the rounding and the capped top of the table.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out.at<ushort>(0, i), image.at<ushort>(0, i), 1) << i;
    ASSERT_TRUE(curve.Apply_Preset(image, &out, 17));
    // Level 0.5 of preset 17 is its knot 0.11.
    EXPECT_EQ(out.at<ushort>(0, 1), cvRound(0.11 * 65536));
    EXPECT_EQ(out.at<ushort>(0, 3), 65535);
}

TEST(ToneCurveLUT, RefusalsAreSilentAndLeaveTheOutput)
{
    const cv::Mat kept(2, 2, CV_8UC1, cv::Scalar(7));
    ToneCurveLUT eight(1, CV_8U);
    // Filled with 7 beforehand, so a refusal that still wrote something would show in the
    // comparison below.
    cv::Mat out = kept.clone();
    EXPECT_FALSE(eight.Apply_Preset(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(100)), &out, 17));
    EXPECT_FALSE(eight.Apply_Preset(cv::Mat(4, 4, CV_16UC1, cv::Scalar(100)), &out, 17));
    EXPECT_FALSE(eight.Apply_Preset(cv::Mat(), &out, 17));
    EXPECT_EQ(cv::norm(out, kept, cv::NORM_INF), 0.0);
    // An object built for colour refuses even a one-channel image.
    ToneCurveLUT colour(3, CV_8U);
    // Three channels come with four tables, one more than the channel count.
    EXPECT_EQ(colour.luts.size(), 4u);
    EXPECT_FALSE(colour.Apply_Preset(cv::Mat(4, 4, CV_8UC1, cv::Scalar(100)), &out, 17));
    // A depth with no table writes nothing.
    ToneCurveLUT floats(1, CV_32F);
    EXPECT_FALSE(floats.Apply_Preset(cv::Mat(4, 4, CV_32FC1, cv::Scalar(0.5)), &out, 17));
    EXPECT_EQ(cv::norm(out, kept, cv::NORM_INF), 0.0);
    // A table of the wrong length is refused by the look-up.
    cv::Mat table(1, 100, CV_32F, cv::Scalar(0.5));
    EXPECT_FALSE(eight.LUT_ApplyMono(kept, table, &out));
}

TEST(ToneCurveLUT, CurveValueCapsTheTopAndNeedsSevenKnots)
{
    ToneCurveLUT curve(1, CV_8U);
    // Before a preset is loaded there are no knots. The answer -1 lies outside the range of curve
    // values, so callers can tell it from a real level.
    EXPECT_EQ(curve.Curve_Value(0.5), -1.0);
    curve.Knots_SetPreset(17);
    // The cap keeps the top table entry in range: 0.99999 x 65536 rounds to 65535, whereas 1.0
    // would give 65536, which 16 bits cannot hold.
    EXPECT_DOUBLE_EQ(curve.Curve_Value(1.0), 0.99999);
    EXPECT_DOUBLE_EQ(curve.Curve_Value(0.0), 0.0);
    curve.Knots_SetPreset(0);
    EXPECT_NEAR(curve.Curve_Value(3.0 / 6), 0.54, 1e-12);
    // The curves dialog evaluates its own knot table.
    EXPECT_NEAR(ToneCurveLUT::Curve_Value({0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, 0.25), 0.15, 1e-12);
    EXPECT_EQ(ToneCurveLUT::Curve_Value({0, 1}, 0.5), -1.0);
}

// A knot that is no number gives the bottom, never NaN into the tables'
// conversion to levels; so does x.
TEST(ToneCurveLUT, NoNumberGivesTheBottom)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The bad knot sits at x = 2/6, so it touches both neighbouring segments: 0.2 falls in the one
    // before it and 0.34 in the one after.
    const std::vector<double> knots{0.0, 1.0 / 6, nan, 0.5, 4.0 / 6, 5.0 / 6, 1.0};
    for (double x : {0.0, 0.2, 0.34, 0.5, 0.7, 1.0})
        EXPECT_GE(ToneCurveLUT::Curve_Value(knots, x), 0.0) << x;
    EXPECT_EQ(ToneCurveLUT::Curve_Value(knots, 0.34), 0.0);
    const std::vector<double> identity{0.0, 1.0 / 6, 2.0 / 6, 0.5, 4.0 / 6, 5.0 / 6, 1.0};
    EXPECT_EQ(ToneCurveLUT::Curve_Value(identity, nan), 0.0);
    // Huge values must be limited before x is turned into a knot index, or the conversion to an
    // integer would overflow.
    EXPECT_EQ(ToneCurveLUT::Curve_Value(identity, 1e300), 0.99999);
    EXPECT_EQ(ToneCurveLUT::Curve_Value(identity, -1e300), 0.0);
    EXPECT_NEAR(ToneCurveLUT::Curve_Value(identity, 0.25), 0.25, 1e-12);
}
