/*
 * Checks the pixel statistics in Calculate, from line profiles and medians to background levels,
 * histograms and curve fitting. Most cases use tiny images whose answers can be worked out by
 * hand, and one compares random images with OpenCV. Outputs are often preset to -1 or another
 * marker, because helpers differ on refusal: some leave the outputs alone, others zero them.
 * Colour images hold blue first, as in OpenCV, while several helpers report red first, so channel
 * indices need care.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Statistics.h"
#include "support/TestImages.h"

#include <opencv2/imgproc.hpp>

#include <QFile>

using namespace Calculate;

TEST(CalculateStatistics, LineProfiles)
{
    const cv::Mat image = TestImage_Ramp(8, 6, CV_16UC1);
    cv::Mat out;
    // Both ends count: x from 5 down to 1 is five samples.
    ASSERT_EQ(LineProfile_Mono(image, {5, 3}, {1, 3}, out), 5);
    ASSERT_EQ(out.type(), CV_16UC1);
    ASSERT_EQ(out.cols, 5);
    // The samples run left to right although the line was given right to left.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(out.at<unsigned short>(0, k), image.at<unsigned short>(3, 1 + k));
    // The marker value 3 must survive each refused call: a line without length, a wrong type and
    // an empty image.
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(3));
    EXPECT_EQ(LineProfile_Mono(image, {2, 2}, {2, 2}, untouched), 0);
    EXPECT_EQ(LineProfile_Mono(cv::Mat(4, 4, CV_8UC3), {0, 0}, {3, 3}, untouched), 0);
    EXPECT_EQ(LineProfile_Mono(cv::Mat(), {0, 0}, {3, 3}, untouched), 0);
    EXPECT_EQ(untouched.at<uchar>(0, 0), 3);

    const cv::Mat colour = TestImage_Ramp(8, 6, CV_8UC3);
    // A diagonal gives one sample per step, so (0, 0) to (3, 3) has four and sample 2 is pixel (2,
    // 2).
    ASSERT_EQ(LineProfile_Color(colour, {0, 0}, {3, 3}, out), 4);
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 2), colour.at<cv::Vec3b>(2, 2));
    EXPECT_EQ(LineProfile_Color(image, {0, 0}, {3, 3}, untouched), 0);
}

TEST(CalculateStatistics, SaturatedAndNonZero)
{
    double pct = -1;
    // Just the type's maximum counts: 65534 is not saturated, which leaves 1 of 4 pixels.
    cv::Mat wide = (cv::Mat_<unsigned short>(2, 2) << 65535, 1, 0, 65534);
    ASSERT_TRUE(SaturatedPixels_Percent(wide, pct));
    EXPECT_DOUBLE_EQ(pct, 25);
    cv::Mat colour(10, 10, CV_8UC3, cv::Scalar::all(0));
    // One full channel is enough to mark the pixel. The share is taken over 100 pixels, not 300
    // samples, so it is 1 percent.
    colour.at<cv::Vec3b>(4, 4) = cv::Vec3b(0, 0, 255);
    ASSERT_TRUE(SaturatedPixels_Percent(colour, pct));
    EXPECT_DOUBLE_EQ(pct, 1);
    pct = -1;
    EXPECT_FALSE(SaturatedPixels_Percent(cv::Mat(2, 2, CV_32FC1), pct));
    EXPECT_FALSE(SaturatedPixels_Percent(cv::Mat(), pct));
    EXPECT_EQ(pct, -1);
    EXPECT_DOUBLE_EQ(NonZero_Percent(wide), 75);
    // The colour image has a nonzero sample, yet the result is 0, unlike the single-channel case
    // above.
    EXPECT_EQ(NonZero_Percent(colour), 0);
}

TEST(CalculateStatistics, PixelValue)
{
    int a = -1, b = -1, c = -1;
    // The return value is the number of channels read. The stored order is blue, green, red, so
    // the first output is 3.
    EXPECT_EQ(PixelValue_At(cv::Mat(3, 3, CV_16UC3, cv::Scalar(1, 2, 3)), {1, 1}, a, b, c), 3);
    EXPECT_EQ(a, 3); // red first
    EXPECT_EQ(c, 1);
    EXPECT_EQ(PixelValue_At(cv::Mat(3, 3, CV_8UC1, cv::Scalar(9)), {2, 2}, a, b, c), 1);
    EXPECT_EQ(a, 9);
    EXPECT_EQ(PixelValue_At(cv::Mat(3, 3, CV_32FC1), {1, 1}, a, b, c), 0);
    // Column 3 is one past the end of a 3-column image.
    EXPECT_EQ(PixelValue_At(cv::Mat(3, 3, CV_8UC1), {3, 0}, a, b, c), 0);
}

TEST(CalculateStatistics, MedianByHistogram)
{
    cv::Mat halves(2, 4, CV_8UC1, cv::Scalar(10));
    halves.row(1).setTo(20);
    // Four of the eight pixels are 10. The running total must pass half, not just reach it, so the
    // upper middle value wins.
    EXPECT_EQ(Median_ByHistogram(halves), 20); // total at 10 equals half
    EXPECT_EQ(Median_ByHistogram(cv::Mat(1, 1, CV_16UC1, cv::Scalar(40000))), 40000);
    EXPECT_EQ(Median_ByHistogram(cv::Mat(3, 3, CV_32FC1, cv::Scalar(5))), 0);
    EXPECT_EQ(Median_ByHistogram(cv::Mat()), 0);
    // Sorted, the values are 2, 3, 7, 1000, 60000, with 7 in the middle.
    cv::Mat wide = (cv::Mat_<unsigned short>(1, 5) << 7, 60000, 3, 1000, 2);
    EXPECT_EQ(Median_ByHistogram(wide), 7);
    const cv::Mat colour(3, 3, CV_8UC3, cv::Scalar(0, 0, 200));
    // The grey weight of red is 0.299, and 0.299 * 200 = 59.8 rounds to 60.
    EXPECT_EQ(Median_ByHistogram(colour), 60); // through grey
    // A const cv::Mat does not protect its pixels, so this checks that the grey conversion worked
    // on a separate image.
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 200));
}

TEST(CalculateStatistics, StatisticsMono)
{
    // The sum is 30 and the mean 5. The squared deviations 1, 9, 16, 16, 1, 9 add up to 52.
    cv::Mat image = (cv::Mat_<unsigned short>(2, 3) << 4, 8, 1, 9, 6, 2);
    double mn, mx, mean, median, sd, sum;
    cv::Point minLoc, maxLoc;
    int count = -1;
    Statistics_Mono(image, mn, mx, minLoc, maxLoc, mean, median, sd, sum, count);
    EXPECT_EQ(mn, 1);
    EXPECT_EQ(mx, 9);
    // cv::Point is x first: the value 1 sits in column 2 of row 0.
    EXPECT_EQ(minLoc, cv::Point(2, 0));
    EXPECT_EQ(maxLoc, cv::Point(0, 1));
    EXPECT_DOUBLE_EQ(mean, 5);
    // Of the two middle values 4 and 6 the upper one is taken; they are not averaged.
    EXPECT_EQ(median, 6);
    EXPECT_NEAR(sd, std::sqrt(52.0 / 6.0), 1e-12); // population deviation
    EXPECT_EQ(sum, 30);
    EXPECT_EQ(count, 6);
    // Empty input zeroes the numbers but leaves the locations, so a caller must look at the count
    // before using them.
    minLoc = cv::Point(-7, -7);
    Statistics_Mono(cv::Mat(), mn, mx, minLoc, maxLoc, mean, median, sd, sum, count);
    EXPECT_EQ(mn + mx + mean + median + sd + sum, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(minLoc, cv::Point(-7, -7));
}

TEST(CalculateStatistics, StatisticsColour)
{
    cv::Mat image(1, 2, CV_8UC3);
    image.at<cv::Vec3b>(0, 0) = cv::Vec3b(5, 10, 15);
    image.at<cv::Vec3b>(0, 1) = cv::Vec3b(5, 20, 15);
    double means[3], medians[3], sds[3];
    int count = -1;
    Statistics_RGB(image, means, medians, sds, count);
    EXPECT_EQ(count, 2);
    // Index 0 is red: both pixels hold 15 there, and blue, 5, comes last.
    EXPECT_EQ(means[0], 15);
    EXPECT_EQ(means[1], 15);
    EXPECT_EQ(means[2], 5);
    // Green is 10 and 20, so the population deviation is 5. The sample form would give about 7.07.
    EXPECT_EQ(sds[1], 5);
    EXPECT_EQ(medians[1], 20);
    Statistics_RGB(cv::Mat(2, 2, CV_8UC1), means, medians, sds, count);
    EXPECT_EQ(count, 0);

    // The sums array needs four slots, one more than the others; the fourth is set to 0 here.
    double mins[3] = {-1, -1, -1}, maxs[3] = {-1, -1, -1}, sums[4] = {-1, -1, -1, -1};
    Statistics_MinMaxSum(image, mins, maxs, sums, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sums[0], 30); // red
    EXPECT_EQ(sums[1], 30);
    EXPECT_EQ(sums[2], 10); // blue
    EXPECT_EQ(sums[3], 0);
    EXPECT_EQ(mins[1], 10);
    EXPECT_EQ(maxs[1], 20);
    double monoMins[3] = {-1, -1, -1}, monoMaxs[3] = {-1, -1, -1};
    // A mono image fills slot 0 alone. The other sums are cleared, but the other minima keep their
    // old values.
    Statistics_MinMaxSum(cv::Mat(2, 2, CV_16UC1, cv::Scalar(3)), monoMins, monoMaxs, sums, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(sums[0], 12);
    EXPECT_EQ(sums[1], 0);
    EXPECT_EQ(monoMins[0], 3);
    EXPECT_EQ(monoMins[1], -1);
    Statistics_MinMaxSum(cv::Mat(), mins, maxs, sums, count);
    EXPECT_EQ(count, 0);
}

// Compares the level with and without the border, then the refusals.
TEST(CalculateStatistics, BackgroundLevelMargin)
{
    // Dark frame of 50 outside the measured region x 10..109, y 5..54.
    cv::Mat image(60, 120, CV_8UC1, cv::Scalar(0));
    image(cv::Rect(10, 5, 100, 50)).setTo(50);
    double level = -1;
    // With the flag set, the dark border is left out and the level is exactly 50. Without it,
    // 2,200 of the 7,200 pixels are 0 and pull the level down.
    ASSERT_TRUE(BackgroundLevel_Mono(image, level, true));
    EXPECT_EQ(level, 50);
    ASSERT_TRUE(BackgroundLevel_Mono(image, level, false));
    EXPECT_LT(level, 50);
    EXPECT_FALSE(BackgroundLevel_Mono(cv::Mat(4, 4, CV_8UC3), level, true));
    // A refusal resets the level to 0 here instead of keeping the old value.
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(BackgroundLevel_Mono(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), level, true));
}

TEST(CalculateStatistics, BackgroundLevelLargeFrames)
{
    // Shrunk by 1/4 and 1/16: a lone dark pixel vanishes, the level stays.
    for (int side : {300, 1100}) {
        cv::Mat image(side, side, CV_16UC1, cv::Scalar(1000));
        // One zero among at least 90,000 pixels of 1000 must hardly move the level.
        image.at<unsigned short>(side / 2, side / 2) = 0;
        double level = -1;
        ASSERT_TRUE(BackgroundLevel_Mono(image, level, false));
        EXPECT_GT(level, 900) << side;
    }
}

// One case for the threshold. The offset is given in 8-bit steps and scaled up for 16-bit images.
struct ThresholdRow {
    int type;
    int background;
    int offset;
    double expected;
};

class Threshold : public ::testing::TestWithParam<ThresholdRow> {};

TEST_P(Threshold, AboveBackground)
{
    const ThresholdRow& r = GetParam();
    double t = -1;
    // A uniform image makes its pixel value the background, so the expected threshold follows from
    // the offset alone.
    ASSERT_TRUE(Threshold_AboveBackground(cv::Mat(40, 40, r.type, cv::Scalar(r.background)), r.offset, t));
    EXPECT_EQ(t, r.expected);
}

// 16-bit offsets are multiplied by 65535 / 255 = 257: 1000 + 10 * 257 = 3570. Results are held
// within the type's range, so 20 - 50 gives 0 and 65000 + 2570 gives 65535. Float images add the
// offset unscaled.
INSTANTIATE_TEST_SUITE_P(Cases, Threshold,
                         ::testing::Values(ThresholdRow{CV_16UC1, 1000, 10, 3570}, ThresholdRow{CV_8UC1, 20, -50, 0},
                                           ThresholdRow{CV_8UC1, 100, 200, 255},
                                           ThresholdRow{CV_16UC1, 65000, 10, 65535},
                                           ThresholdRow{CV_32FC1, 1000, 10, 1010}));

TEST(CalculateStatistics, ThresholdFailureLeavesOutput)
{
    double t = -1;
    EXPECT_FALSE(Threshold_AboveBackground(cv::Mat(), 10, t));
    EXPECT_EQ(t, -1);
}

TEST(CalculateStatistics, SubtractSmoothedBackground)
{
    // The background rises from 1000 to 1399, too wide a range to remove by subtracting one
    // constant.
    cv::Mat image(200, 400, CV_16UC1);
    for (int x = 0; x < image.cols; ++x)
        image.col(x).setTo(1000 + x); // a gentle gradient
    image.at<unsigned short>(100, 200) = 30000; // a star
    cv::Mat out;
    Background_SubtractSmoothed(image, out, 2.0);
    ASSERT_EQ(out.size(), image.size());
    ASSERT_EQ(out.type(), CV_16UC1);
    // The pixel was 1050, so nearly the whole gradient has to be gone.
    EXPECT_LT(out.at<unsigned short>(50, 50), 20);
    // The ideal remainder is 30000 - 1200 = 28800. The lower limit leaves room for the star
    // lifting its own smoothed background.
    EXPECT_GT(out.at<unsigned short>(100, 200), 25000);
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(4));
    Background_SubtractSmoothed(cv::Mat(10, 10, CV_8UC3), untouched, 2.0);
    EXPECT_EQ(untouched.at<uchar>(0, 0), 4);
}

TEST(CalculateStatistics, MinMaxLevels)
{
    cv::Mat colour(2, 2, CV_16UC3, cv::Scalar(100, 200, 300));
    colour.at<cv::Vec3w>(0, 0) = cv::Vec3w(7, 200, 300);
    colour.at<cv::Vec3w>(1, 1) = cv::Vec3w(100, 900, 300);
    double lo = -1, hi = -1;
    // The extremes are taken across the planes: 7 comes from blue and 900 from green.
    MinMax_ThreePlanes(colour, lo, hi);
    EXPECT_EQ(lo, 7);
    EXPECT_EQ(hi, 900);
    lo = hi = -1;
    // A single-channel image is refused here, whereas GetMinMaxLevels accepts one further down.
    MinMax_ThreePlanes(cv::Mat(2, 2, CV_8UC1), lo, hi);
    EXPECT_EQ(lo, -1);
    GetMinMaxLevels(cv::Mat(), lo, hi);
    EXPECT_EQ(lo, -1);
    GetMinMaxLevels(cv::Mat(2, 2, CV_8UC1, cv::Scalar(5)), lo, hi);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 5);
}

TEST(CalculateStatistics, MinMaxLevelsBlurred)
{
    cv::Mat image(9, 9, CV_8UC1, cv::Scalar(100));
    image.at<uchar>(4, 4) = 200;
    int black = -1, white = -1;
    // Size 0 means no blur, so the single bright pixel keeps its full 200.
    ASSERT_TRUE(GetMinMaxLevels_Blurred(image, black, white, 0));
    EXPECT_EQ(white, 200);
    for (int k : {-3, 12, 2}) { // out of range becomes 2 x 2: 100 + 100/4
        ASSERT_TRUE(GetMinMaxLevels_Blurred(image, black, white, k));
        EXPECT_EQ(white, 125) << k;
        // The minimum stays 100 because most windows never touch the bright pixel.
        EXPECT_EQ(black, 100);
    }
    EXPECT_FALSE(GetMinMaxLevels_Blurred(cv::Mat(3, 3, CV_8UC2), black, white, 0));
    EXPECT_FALSE(GetMinMaxLevels_Blurred(cv::Mat(), black, white, 0));
}

TEST(CalculateStatistics, HistogramData)
{
    cv::Mat colour(1, 2, CV_8UC3);
    colour.at<cv::Vec3b>(0, 0) = cv::Vec3b(7, 7, 7);
    colour.at<cv::Vec3b>(0, 1) = cv::Vec3b(9, 8, 7); // level 7: blue 1, green 1, red 2
    // Both lists start with wrong lengths, six and one, and must come back with four entries each.
    std::vector<cv::Mat> hists(6);
    std::vector<double> maxima{5};
    ASSERT_EQ(Histogram_Data8bit(colour, hists, maxima), 4);
    ASSERT_EQ(hists.size(), 4u);
    ASSERT_EQ(maxima.size(), 4u);
    EXPECT_EQ(hists[0].type(), CV_32SC1);
    EXPECT_EQ(hists[0].cols, 256);
    EXPECT_EQ(hists[0].at<int>(0, 7), 1);
    EXPECT_EQ(hists[3].at<int>(0, 7), 2);
    // The value 9 occurs in blue alone, which identifies index 1 as blue.
    EXPECT_EQ(hists[1].at<int>(0, 9), 1);
    EXPECT_EQ(maxima[3], 2);
    // A mono image yields one histogram, and the lists shrink to match.
    EXPECT_EQ(Histogram_Data8bit(cv::Mat(2, 2, CV_8UC1, cv::Scalar(3)), hists, maxima), 1);
    EXPECT_EQ(hists[0].at<int>(0, 3), 4);
    EXPECT_EQ(maxima[0], 4);
    EXPECT_EQ(Histogram_Data8bit(cv::Mat(2, 2, CV_16UC1), hists, maxima), 0);
    // The refused 16-bit call leaves the list from the previous call in place.
    EXPECT_EQ(hists.size(), 1u);
}

TEST(CalculateStatistics, MediansOfLists)
{
    std::vector<double> v{3, 1, 2, 10};
    EXPECT_EQ(Median(v), 2.5);
    // The argument is sorted in place, so a caller that needs the original order must pass a copy.
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 10}));
    std::vector<double> odd{5, 1, 3};
    EXPECT_EQ(Median_2(odd), 3);
    std::vector<double> none;
    EXPECT_EQ(Median(none), 0);
    std::vector<int> ints{4, 1};
    EXPECT_EQ(Median_Int(ints), 2.5);
    const std::vector<cv::Point2d> pts{{3, 0}, {1, 9}, {2, 4}};
    // Each coordinate has its own median: x from 3, 1, 2 and y from 0, 9, 4. The result need not
    // be one of the points, though here it is.
    EXPECT_EQ(Median_Point2d(pts), cv::Point2d(2, 4));
    EXPECT_EQ(pts[0], cv::Point2d(3, 0));
    EXPECT_EQ(Median_Point2d({}), cv::Point2d(0, 0));
    EXPECT_EQ(Median_Point2d({{7, 8}}), cv::Point2d(7, 8));
}

TEST(CalculateStatistics, PerChannelMedianAndBalance)
{
    cv::Mat colour(2, 2, CV_8UC3, cv::Scalar(10, 20, 30));
    colour.at<cv::Vec3b>(0, 0) = cv::Vec3b(50, 60, 70);
    // Three of four pixels hold the lower values, so the odd one has no effect. The order is blue,
    // green, red.
    EXPECT_EQ(Median_PerChannel8bit(colour), cv::Scalar(10, 20, 30, 0));
    EXPECT_EQ(Median_PerChannel8bit(cv::Mat()), cv::Scalar(0, 0, 0, 0));

    const cv::Mat reference(2, 2, CV_8UC3, cv::Scalar(100, 50, 0));
    const cv::Mat second(2, 2, CV_8UC3, cv::Scalar(50, 100, 0));
    cv::Mat target(2, 2, CV_8UC3, cv::Scalar(10, 10, 10));
    // The ratios are 100 / 50 = 2 for blue and 50 / 100 = 0.5 for green. They are applied to the
    // target in place.
    ASSERT_TRUE(BalanceChannels_ToReference(reference, second, target));
    EXPECT_EQ(target.at<cv::Vec3b>(1, 1), cv::Vec3b(20, 5, 10)); // red mean below 1: ratio 1
    EXPECT_FALSE(BalanceChannels_ToReference(reference, cv::Mat(2, 2, CV_16UC3), target));
}

TEST(CalculateStatistics, PolyFit)
{
    cv::Mat x = (cv::Mat_<float>(4, 1) << 0, 1, 2, 3);
    cv::Mat y = (cv::Mat_<float>(4, 1) << 1, 3, 7, 13); // 1 + x + x^2
    cv::Mat c;
    ASSERT_TRUE(PolyFit_LeastSquares(x, y, c, 2));
    // cv::Size is width first: one column with degree + 1 = 3 rows.
    ASSERT_EQ(c.size(), cv::Size(1, 3));
    // The data lie exactly on the curve, so the tolerance covers float rounding alone.
    EXPECT_NEAR(c.at<float>(0), 1, 1e-3);
    EXPECT_NEAR(c.at<float>(1), 1, 1e-3);
    EXPECT_NEAR(c.at<float>(2), 1, 1e-3);
    // Degree 0 and missing data are refused.
    EXPECT_FALSE(PolyFit_LeastSquares(x, y, c, 0));
    EXPECT_FALSE(PolyFit_LeastSquares(cv::Mat(), y, c, 1));
}

// The statistics agree with OpenCV's own passes on random 8 and 16-bit views.
TEST(CalculateStatistics, StatisticsMonoMatchesOpenCv)
{
    for (int type : {CV_8UC1, CV_16UC1}) {
        cv::Mat full(101, 131, type);
        // The upper bound of cv::randu is exclusive, so 256 and 65536 let the full range occur.
        cv::randu(full, cv::Scalar(0), cv::Scalar(type == CV_8UC1 ? 256 : 65536));
        // A view into a larger image has gaps between its rows, which exposes code that walks the
        // pixels as one block.
        const cv::Mat view = full(cv::Rect(3, 4, 97, 61));
        double mn, mx, mean, median, sd, sum;
        cv::Point minLoc, maxLoc;
        int count;
        Statistics_Mono(view, mn, mx, minLoc, maxLoc, mean, median, sd, sum, count);
        cv::Scalar m, s;
        cv::meanStdDev(view, m, s);
        EXPECT_NEAR(mean, m[0], 1e-9 * m[0]);
        EXPECT_NEAR(sd, s[0], 1e-9 * s[0]);
        // Exact equality is fair: the integer sums stay far below the range where a double loses
        // whole numbers.
        EXPECT_EQ(sum, cv::sum(view)[0]);
        EXPECT_EQ(count, 97 * 61);
        std::vector<double> values;
        // reshape to a single row needs continuous data, and the view is not, hence the clone.
        view.clone().reshape(1, 1).convertTo(values, CV_64F);
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        EXPECT_EQ(median, values[values.size() / 2]); // odd count: the middle value
        double lo, hi;
        cv::Point a, b;
        cv::minMaxLoc(view, &lo, &hi, &a, &b);
        EXPECT_EQ(mn, lo);
        EXPECT_EQ(mx, hi);
        // Duplicates of the extreme values are likely among 5,917 pixels, so ties have to resolve
        // to the same pixel as in cv::minMaxLoc.
        EXPECT_EQ(minLoc, a);
        EXPECT_EQ(maxLoc, b);
    }
}

TEST(CalculateStatistics, CsvText)
{
    const cv::Mat image = (cv::Mat_<unsigned short>(2, 3) << 0, 65535, 7, 1, 2, 3);
    QByteArray text;
    ASSERT_TRUE(Mat16_CsvText(image, text));
    // The first row ends with a comma before the line break and the last row does not, so a reader
    // of this text has to accept both.
    EXPECT_EQ(text, QByteArray("0,65535,7,\n1,2,3\n"));
    // Refused input must leave the earlier text alone.
    text = "kept";
    EXPECT_FALSE(Mat16_CsvText(cv::Mat(2, 2, CV_8UC1), text));
    EXPECT_FALSE(Mat16_CsvText(cv::Mat(), text));
    EXPECT_EQ(text, QByteArray("kept"));
}
