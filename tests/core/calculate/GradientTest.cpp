/*
 * Checks the tools that flatten or reveal brightness gradients: row rolling and polar warps, the
 * rotational gradient, automatic stretching, background masks, sample grids, background
 * subtraction and channel balancing. Most inputs are synthetic images whose result can be computed
 * by hand. The fast reduction is instead compared pixel by pixel with the same steps done through
 * separate library calls. Refusals are often checked through an output that must stay empty.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Gradient.h"
#include "support/TestImages.h"

namespace {

// Gives every pixel the number of its row, so a rolled image shows directly where each row came
// from.
cv::Mat RowIndexImage(int rows)
{
    cv::Mat m(rows, 3, CV_16UC1);
    for (int r = 0; r < rows; ++r)
        m.row(r).setTo(r);
    return m;
}

// Reads 16-bit samples, so the image must be CV_16UC1 like the one built above.
std::vector<int> FirstColumn(const cv::Mat& m)
{
    std::vector<int> v;
    for (int r = 0; r < m.rows; ++r)
        v.push_back(m.at<ushort>(r, 0));
    return v;
}

} // namespace

struct RollCase {
    // Positive values roll upwards: output row r is source row (r + k) modulo the row count.
    int k;
    std::vector<int> rows;
};

class RollRowsShift : public ::testing::TestWithParam<RollCase> {};

TEST_P(RollRowsShift, ShiftModuloTheRowCount)
{
    const RollCase c = GetParam();
    const cv::Mat src = RowIndexImage(5);
    cv::Mat out;
    Calculate::RollRows(out, src, c.k);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(FirstColumn(out), c.rows);
    // The result needs its own buffer even when the shift comes to 0, or later changes to it would
    // reach the source.
    EXPECT_NE(out.data, src.data);
}

// Shifts beyond the row count wrap: 7 acts as 2. Negative ones need a true modulo, since -12 % 5
// is -2 in C++ while the row wanted first is 3.
INSTANTIATE_TEST_SUITE_P(Shifts, RollRowsShift,
                         ::testing::Values(RollCase{2, {2, 3, 4, 0, 1}}, RollCase{-2, {3, 4, 0, 1, 2}},
                                           RollCase{5, {0, 1, 2, 3, 4}}, RollCase{0, {0, 1, 2, 3, 4}},
                                           RollCase{7, {2, 3, 4, 0, 1}}, RollCase{-5, {0, 1, 2, 3, 4}},
                                           RollCase{-7, {3, 4, 0, 1, 2}}, RollCase{-12, {3, 4, 0, 1, 2}},
                                           RollCase{1, {1, 2, 3, 4, 0}}));

TEST(RollRowsShift, EmptySource)
{
    // Starts with content, so that the empty result shows the output was reset.
    cv::Mat out(2, 2, CV_8UC1);
    Calculate::RollRows(out, cv::Mat(), 3);
    EXPECT_TRUE(out.empty());
}

TEST(MaxRadiusFromCenter, FarthestCornerOrZero)
{
    // Only the size counts here; the pixels are left uninitialised.
    const cv::Mat img(50, 100, CV_8UC1);
    // The farthest corner is taken at (100, 50), the image's full width and height: sqrt(90 * 90 +
    // 40 * 40) = 98.4886. A centre outside the image gives 0.
    EXPECT_NEAR(Calculate::MaxRadiusFromCenter(img, {10, 10}), 98.4886f, 1e-3f);
    EXPECT_NEAR(Calculate::MaxRadiusFromCenter(img, {50, 25}), 55.9017f, 1e-3f);
    EXPECT_EQ(Calculate::MaxRadiusFromCenter(img, {150, 10}), 0.0f);
    EXPECT_EQ(Calculate::MaxRadiusFromCenter(cv::Mat(), {1, 1}), 0.0f);
}

TEST(PolarWarp, SizesAndRefusals)
{
    const cv::Mat img = TestImage_Ramp(80, 60, CV_16UC1);
    cv::Mat polar;
    ASSERT_TRUE(Calculate::PolarWarp(img, polar, {40, 30}, 30.4, cv::INTER_LINEAR));
    EXPECT_EQ(polar.cols, 30);
    // Columns hold the radius and rows the angle. The row count is pi times the radius, 95.5
    // rounded to 96, about half the circumference.
    EXPECT_EQ(polar.rows, cvRound(CV_PI * 30.4));
    cv::Mat kept;
    // A radius below 10 is refused, and so are the 9 x 9 image and the empty one that follow.
    EXPECT_FALSE(Calculate::PolarWarp(img, kept, {40, 30}, 9.9, cv::INTER_LINEAR));
    EXPECT_FALSE(Calculate::PolarWarp(cv::Mat(9, 9, CV_8UC1, cv::Scalar(1)), kept, {4, 4}, 20, cv::INTER_LINEAR));
    EXPECT_FALSE(Calculate::PolarWarp(cv::Mat(), kept, {4, 4}, 20, cv::INTER_LINEAR));
    EXPECT_TRUE(kept.empty());
    cv::Mat back;
    ASSERT_TRUE(Calculate::InversePolarWarp(polar, back, img.size(), {40, 30}, 30.4, cv::INTER_LINEAR));
    EXPECT_EQ(back.size(), img.size());
    // Pixels beyond the radius map outside the polar image: filled with 0, never left unset.
    for (int i = 0; i < 4; ++i) {
        cv::Mat dirty(img.size(), CV_16UC1, cv::Scalar(12345));
        // Assigning a Mat shares its buffer. The call may then reuse memory full of 12345, which
        // would show through wherever the warp skipped a pixel.
        back = dirty;
        ASSERT_TRUE(Calculate::InversePolarWarp(polar, back, img.size(), {40, 30}, 20, cv::INTER_LINEAR));
        // Both corners are more than 48 pixels from the centre (40, 30), well beyond the radius of
        // 20.
        EXPECT_EQ(back.at<ushort>(0, 0), 0);
        EXPECT_EQ(back.at<ushort>(59, 79), 0);
    }
}

TEST(RotationalGradient, ZeroAngleAndShiftGiveZeros)
{
    const cv::Mat img = TestImage_Ramp(64, 48, CV_16UC1);
    cv::Mat out;
    // Without rotation or shift the image is compared with itself, so any nonzero pixel would be
    // an error of the warps or of the scaling.
    ASSERT_TRUE(Calculate::RotationalGradient_Transform(img, out, {32, 24}, 30, 0.0f, 0.0f,
                                                         cv::INTER_LINEAR + cv::WARP_FILL_OUTLIERS));
    ASSERT_EQ(out.type(), CV_16UC1);
    ASSERT_EQ(out.size(), img.size());
    EXPECT_EQ(cv::countNonZero(out), 0);
    cv::Mat kept;
    EXPECT_FALSE(Calculate::RotationalGradient_Transform(img, kept, {32, 24}, 5, 1.0f, 10.0f, cv::INTER_LINEAR));
    EXPECT_TRUE(kept.empty());
}

TEST(RotationalGradient, RevealsStructureThatBreaksRotationalSymmetry)
{
    // A symmetric coma with one jet: the symmetric part cancels, the jet stands out.
    cv::Mat img(101, 101, CV_16UC1);
    for (int y = 0; y < 101; ++y)
        for (int x = 0; x < 101; ++x)
            img.at<ushort>(y, x) = cv::saturate_cast<ushort>(40000.0 / (1.0 + std::hypot(x - 50, y - 50) / 8));
    cv::line(img, {50, 50}, {90, 50}, cv::Scalar(60000), 3);
    cv::Mat out;
    ASSERT_TRUE(Calculate::RotationalGradient_Transform(img, out, {50, 50}, 50, 0.0f, 20.0f, cv::INTER_LINEAR));
    // Both samples lie 25 pixels from the centre, one to the right on the line and one below it.
    // The symmetric part is therefore equal in both and the difference comes from the jet.
    const double onJet = out.at<ushort>(50, 75);
    const double offJet = out.at<ushort>(75, 50);
    EXPECT_GT(onJet, offJet + 10000);
}

TEST(AutoStretch, GainsFromThumbnailLevels)
{
    cv::Mat narrow(120, 120, CV_8UC1, cv::Scalar(10));
    narrow(cv::Rect(0, 0, 60, 120)).setTo(12);
    cv::Mat out, expected;
    ASSERT_TRUE(Calculate::AutoStretch_Thumbnail(narrow, out));
    // Levels only 2 apart get a gain of 50 and no offset.
    ASSERT_TRUE(Calculate::ApplyOffsetGain(narrow, expected, 0, 50.0, false));
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);

    cv::Mat wide(120, 120, CV_8UC1, cv::Scalar(10));
    wide(cv::Rect(0, 0, 60, 120)).setTo(110);
    wide(cv::Rect(60, 0, 10, 10)).setTo(60);
    ASSERT_TRUE(Calculate::AutoStretch_Thumbnail(wide, out));
    // Levels 10 and 110 are spread with offset -10 and gain 256 / 100 = 2.56.
    ASSERT_TRUE(Calculate::ApplyOffsetGain(wide, expected, -10, 2.56, false));
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
    // Row 5, column 65 lies in the small patch of 60: (60 - 10) * 2.56 = 128.
    EXPECT_EQ(out.at<uchar>(5, 65), 128);

    cv::Mat flat16(100, 100, CV_16UC1, cv::Scalar(300));
    ASSERT_TRUE(Calculate::AutoStretch_Thumbnail(flat16, out));
    EXPECT_EQ(out.at<ushort>(0, 0), 65535);  // 300 * 1000, saturated
    EXPECT_FALSE(Calculate::AutoStretch_Thumbnail(cv::Mat(), out));
}

TEST(BackGroundMask, BackgroundAndBandAreWhite)
{
    cv::Mat img(400, 600, CV_16UC1, cv::Scalar(2000));
    cv::circle(img, {300, 200}, 60, cv::Scalar(40000), cv::FILLED);
    cv::Mat mask;
    ASSERT_TRUE(Calculate::BackGroundMask(img, mask, 20, 1.0));
    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), img.size());
    // at() takes row then column, so this is the circle's centre, drawn at x = 300, y = 200.
    EXPECT_EQ(mask.at<uchar>(200, 300), 0);    // the object
    EXPECT_EQ(mask.at<uchar>(50, 50), 255);    // background
    EXPECT_EQ(mask.at<uchar>(0, 300), 255);    // border band
    EXPECT_EQ(mask.at<uchar>(200, 599), 255);

    cv::Mat colour;
    cv::cvtColor(img, colour, cv::COLOR_GRAY2BGR);
    ASSERT_TRUE(Calculate::BackGroundMask(colour, mask, 20, 1.0));
    EXPECT_EQ(mask.at<uchar>(200, 300), 0);

    cv::Mat kept;
    // Either side below 50 is refused, as is a float image of sufficient size.
    EXPECT_FALSE(Calculate::BackGroundMask(cv::Mat(49, 200, CV_16UC1, cv::Scalar(1)), kept, 20, 1));
    EXPECT_FALSE(Calculate::BackGroundMask(cv::Mat(200, 49, CV_16UC1, cv::Scalar(1)), kept, 20, 1));
    EXPECT_FALSE(Calculate::BackGroundMask(cv::Mat(100, 100, CV_32FC1, cv::Scalar(1)), kept, 20, 1));
    EXPECT_TRUE(kept.empty());
}

TEST(GridPoints, LandscapePortraitAndRefusal)
{
    std::vector<cv::Point> pts;
    ASSERT_TRUE(Calculate::DefineGridPointsOnMat(cv::Mat(500, 1000, CV_8UC1), 10, pts));
    // The spacing is the long side over the count, 1000 / 10 = 100, with the first point half a
    // step in. That gives 10 columns and 5 rows.
    ASSERT_EQ(pts.size(), 50u);
    EXPECT_EQ(pts.front(), cv::Point(50, 50));
    EXPECT_EQ(pts.back(), cv::Point(950, 450));

    pts.assign(1, cv::Point(-1, -1));
    ASSERT_TRUE(Calculate::DefineGridPointsOnMat(cv::Mat(700, 300, CV_8UC1), 7, pts));
    // Spacing 100: 7 point rows of 3 points, appended after the existing one.
    ASSERT_EQ(pts.size(), 22u);
    EXPECT_EQ(pts[1], cv::Point(50, 50));
    EXPECT_EQ(pts.back(), cv::Point(250, 650));

    pts.clear();
    ASSERT_TRUE(Calculate::DefineGridPointsOnMat(cv::Mat(400, 400, CV_8UC1), 2, pts));  // clamped to 5
    EXPECT_EQ(pts.size(), 25u);
    pts.clear();
    // The spacing is 3000 / 5 = 600, so the first row would fall at y = 300, outside the 30 rows.
    // The call still succeeds, so callers must handle an empty list.
    ASSERT_TRUE(Calculate::DefineGridPointsOnMat(cv::Mat(30, 3000, CV_8UC1), 5, pts));
    EXPECT_TRUE(pts.empty());  // too narrow for one row of points
    EXPECT_FALSE(Calculate::DefineGridPointsOnMat(cv::Mat(29, 300, CV_8UC1), 5, pts));
}

TEST(SubtractBackground, ModelMeanKeptAndRefusals)
{
    cv::Mat img(4, 4, CV_8UC1, cv::Scalar(100));
    cv::Mat model(4, 4, CV_16UC1, cv::Scalar(1000));
    // One bright sample lifts the model's mean to (15 * 1000 + 5000) / 16 = 1250.
    model.at<ushort>(0, 0) = 5000;
    cv::Mat out;
    Calculate::SubtractBackground(img, model, out, 1.0);
    ASSERT_EQ(out.type(), CV_16UC1);
    // The 8-bit 100 becomes 100 * 257 = 25700. Adding the model's mean back after the subtraction
    // keeps the overall brightness.
    EXPECT_EQ(out.at<ushort>(1, 1), 25700 - 1000 + 1250);
    EXPECT_EQ(out.at<ushort>(0, 0), 25700 - 5000 + 1250);
    Calculate::SubtractBackground(img, model, out, 2.0);
    // The gain applies to the whole sum, the restored mean included.
    EXPECT_EQ(out.at<ushort>(1, 1), 2 * (25700 - 1000 + 1250));

    cv::Mat kept;
    // The function returns nothing, so a refusal shows only in the output staying empty. The three
    // calls fail on the model's depth, its size and the image's channel count.
    Calculate::SubtractBackground(img, cv::Mat(4, 4, CV_8UC1, cv::Scalar(1)), kept, 1.0);
    Calculate::SubtractBackground(img, cv::Mat(5, 4, CV_16UC1, cv::Scalar(1)), kept, 1.0);
    Calculate::SubtractBackground(cv::Mat(4, 4, CV_8UC3), model, kept, 1.0);
    EXPECT_TRUE(kept.empty());
}

TEST(BalanceChannelBackgrounds, LevelsMeetAtTheWeightedMean)
{
    cv::Mat img(200, 200, CV_16UC3, cv::Scalar(1000, 3000, 5000));
    cv::circle(img, {100, 100}, 20, cv::Scalar::all(40000), cv::FILLED);
    // Source and destination are the same image, so the levels must be measured before anything is
    // overwritten.
    Calculate::BalanceChannelBackgrounds(img, img);
    const cv::Vec3w bg = img.at<cv::Vec3w>(10, 10);
    const double level[3] = {1000, 3000, 5000};
    // The grey weights in blue, green, red order: 114 + 1761 + 1495 = 3370.
    const double common = 0.114 * 1000 + 0.587 * 3000 + 0.299 * 5000;
    for (int c = 0; c < 3; ++c) {
        const double d = common - level[c];
        // Each channel is shifted by d and then scaled by (65535 - d) / 65535. Blue has d = 2370
        // and ends near 3248; red has d = -1630 and ends near 3454. The levels come close together
        // without becoming equal.
        EXPECT_NEAR(bg[c], (level[c] + int(d)) * (65535 - d) / 65535, 1.0) << c;
    }
    EXPECT_LT(std::abs(bg[0] - bg[2]), 300);  // from 4000 apart

    cv::Mat grey(50, 50, CV_16UC1, cv::Scalar(7)), out;
    Calculate::BalanceChannelBackgrounds(grey, out);
    EXPECT_TRUE(out.empty());
}

// The fast reduction applies its background in one pass: the values are those
// of cv::resize (bilinear), cv::subtract into float and convertTo with the
// background's mean, for working copies smaller and larger than the image.
TEST(GradientReducerFast, TheLibrarysValuesInOnePass)
{
    cv::RNG rng(11);
    for (const cv::Size size : {cv::Size(666, 666), cv::Size(617, 463), cv::Size(81, 700), cv::Size(1000, 37),
                                cv::Size(80, 80), cv::Size(50, 41), cv::Size(3, 90)}) {
        cv::Mat input(size, CV_16UC1);
        rng.fill(input, cv::RNG::UNIFORM, 0, 20000);
        cv::circle(input, cv::Point(size.width / 2, size.height / 2), std::min(size.width, size.height) / 3,
                   cv::Scalar(65535), -1);
        cv::Mat small, discarded, background, resized, difference, expected, out;
        // The background is modelled on a reduced copy, so the reference has to start from the
        // same working size as the fast version.
        cv::resize(input, small, Calculate::GradientReducer_WorkingSize(size, 80), 0, 0, cv::INTER_LINEAR);
        // The threshold is passed here on the 16-bit scale, 60 * 257 = 15420, while the fast
        // version below takes the plain 60.
        ASSERT_TRUE(Calculate::GradientReducer_Plane(small, discarded, background, 13, 60 * 257, 1.0));
        cv::resize(background, resized, size, 0, 0, cv::INTER_LINEAR);
        // Float keeps the negative differences. A 16-bit result would clip them to 0 before the
        // mean is added.
        cv::subtract(input, resized, difference, cv::noArray(), CV_32F);
        // The mean comes from the small background, not from the resized one, whose mean can
        // differ slightly.
        difference.convertTo(expected, CV_16U, 1.0, cv::mean(background)[0]);
        Calculate::GradientReducer_Fast(input, out, 60, 7, 80);
        ASSERT_EQ(out.size(), size);
        EXPECT_EQ(cv::countNonZero(out != expected), 0) << size;
    }
}
