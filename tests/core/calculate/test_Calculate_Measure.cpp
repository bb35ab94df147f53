/*
 * Checks the numbers shown to a user for lines, angles, graph points and star tests. Displayed
 * values are cut rather than rounded, so many expected results lie just below the nearest decimal.
 * The tables of plain structs are walked in loops, and the streamed value after each check names
 * the row that failed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calculate/Calculate_Measure.h"
#include "calculate/Calculate_Star.h"

using namespace Calculate;

namespace {

struct MeasureTruncateRow {
    double value;
    int decimals;
    double expected;
};

struct MeasureFoldRow {
    double raw;
    double folded;
};

// The first seven numbers are the input and x, y the expected position. With inverted set, max
// lies at y 0, as on a screen.
struct MeasureGraphRow {
    double count, width, min, max, height, index, value;
    bool inverted;
    double x, y;
};

}  // namespace

TEST(CalculateMeasure, TruncatedNumbersAreCutNotRounded)
{
    // The cut goes towards zero, so -12.37 gives -12.3 and not -12.4. 7.0 must come back whole.
    const MeasureTruncateRow rows[] = {
        {12.37, 1, 12.3}, {0.123456, 3, 0.123}, {-12.37, 1, -12.3}, {2.999, 2, 2.99}, {7.0, 1, 7.0}, {12.9, 0, 12},
    };
    for (const MeasureTruncateRow& row : rows)
        EXPECT_DOUBLE_EQ(Truncate_Decimals(row.value, row.decimals), row.expected) << row.value;
    EXPECT_EQ(QString::number(Truncate_Decimals(12.37, 1), 'g', 6), QStringLiteral("12.3"));
    // Apparent sizes: arcseconds below 10 with three decimals, degrees with two.
    EXPECT_EQ(ArcSecondsToText(2.3456, 2), QStringLiteral(" 2.345  arcSec"));
    // 7320 / 3600 = 2.033 degrees is cut to 2.03, and 2000 / 60 = 33.333 minutes to 33.33.
    EXPECT_EQ(ArcSecondsToText(7320, 2), QStringLiteral(" 2.03  deg"));
    EXPECT_EQ(ArcSecondsToText(2000, 2), QStringLiteral(" 33.33  arcMin"));
}

TEST(CalculateMeasure, AnglesFoldToTheHorizontal)
{
    // The result is the smallest angle to a horizontal line, from 0 to 90, whichever way the line
    // was drawn: 135 and 225 both lie 45 away from 180, and 359.5 lies 0.5 below 360.
    const MeasureFoldRow rows[] = {{0, 0}, {45, 45}, {90, 90}, {135, 45}, {180, 0}, {225, 45}, {270, 90}, {315, 45}, {359.5, 0.5}};
    for (const MeasureFoldRow& row : rows)
        EXPECT_DOUBLE_EQ(Angle_FoldToHorizontal(row.raw), row.folded) << row.raw;
}

TEST(CalculateMeasure, LineMeasureBothWays)
{
    LineMeasure m;
    // Sampling known: the apparent size follows the image scale.
    ASSERT_TRUE(LineMeasure_Compute(QLineF(10, 10, 210, 10), 1.0, 100, false, 0, m));
    EXPECT_DOUBLE_EQ(m.apparentSize, 200);
    // At a scale of 200 percent the 200 units drawn cover only 100 image pixels, so the apparent
    // size halves.
    ASSERT_TRUE(LineMeasure_Compute(QLineF(10, 10, 210, 10), 1.0, 200, false, 0, m));
    EXPECT_DOUBLE_EQ(m.apparentSize, 100);
    // Apparent size known: the sampling.
    ASSERT_TRUE(LineMeasure_Compute(QLineF(0, 0, 0, 60), 1.0, 100, true, 30, m));
    // A known size of 30 over a length of 60 gives 0.5 per pixel.
    EXPECT_DOUBLE_EQ(m.sampling, 0.5);
    EXPECT_DOUBLE_EQ(m.angle, 90);
    // Extents are cut to one decimal.
    ASSERT_TRUE(LineMeasure_Compute(QLineF(1, 1, 13.37, 4.05), 1.0, 100, false, 0, m));
    // 13.37 - 1 = 12.37 is cut to 12.3, and 4.05 - 1 = 3.05 to 3.0.
    EXPECT_DOUBLE_EQ(m.dx, 12.3);
    EXPECT_DOUBLE_EQ(m.dy, 3.0);
    // Too short: nothing is written.
    m = LineMeasure();
    // The line is only 0.4 long. m was reset just before, so a length of 0 shows that the refused
    // call left it alone.
    EXPECT_FALSE(LineMeasure_Compute(QLineF(5, 5, 5.4, 5), 1.0, 100, false, 0, m));
    EXPECT_DOUBLE_EQ(m.length, 0);
}

TEST(CalculateMeasure, GraphPointPosition)
{
    // Five points over 400 are 100 apart, so index 2 sits at 200; the value 200 is halfway from
    // 100 to 300, so y is half of 200. One point or a flat range would divide by zero, hence the
    // centre.
    const MeasureGraphRow rows[] = {
        // Top of the range at the top when inverted, bottom at the bottom.
        {10, 400, 0, 256, 256, 0, 256, true, 0, 0},
        {10, 400, 0, 256, 256, 9, 0, true, 400, 256},
        {10, 400, 0, 256, 256, 9, 0, false, 400, 0},
        {5, 400, 100, 300, 200, 2, 200, true, 200, 100},
        // One point or a flat range: the centre.
        {1, 400, 0, 256, 256, 0, 10, true, 200, 128},
        {10, 400, 5, 5, 256, 3, 5, true, 200, 128},
    };
    for (const MeasureGraphRow& r : rows) {
        double x = -1, y = -1;
        Graph_PointPosition(r.count, r.width, r.min, r.max, r.height, r.index, r.value, x, y, r.inverted);
        EXPECT_DOUBLE_EQ(x, r.x) << r.count << " " << r.index;
        EXPECT_DOUBLE_EQ(y, r.y) << r.count << " " << r.index;
    }
}

TEST(CalculateMeasure, StarTestSaturationAndMagnitude)
{
    // The fraction is ignored: 4.0 and 4.9 both show 5. A value of 79 already shows the full 100.
    const std::pair<double, int> saturation[] = {{4.0, 5}, {4.9, 5}, {3.0, 3}, {79.0, 100}, {78.0, 99}, {0.0, 0}};
    for (const auto& row : saturation)
        EXPECT_EQ(StarTest_SaturationShown(row.first), row.second) << row.first;

    // One more magnitude in the first argument raises the result by 1. Doubling the last argument
    // adds log(2) / log(2.512), about 0.753.
    const double base = StarTest_Magnitude(15, 50000, 256000);
    EXPECT_NEAR(StarTest_Magnitude(16, 50000, 256000) - base, 1.0, 0.0011);
    EXPECT_NEAR(StarTest_Magnitude(15, 50000, 512000) - base, std::log(2.0) / std::log(2.512), 0.0011);
    // Equal to the reference: its magnitude less 0.2.
    EXPECT_NEAR(StarTest_Magnitude(15, 256000, 256000), 14.8, 1e-9);
}
