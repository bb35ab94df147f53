/*
 * Exercises the geometry helpers that outline a bright disk and lay tiles along its edge, together
 * with the rectangle, point and polygon utilities around them. Inputs are small drawn images or
 * hand-made coordinates, so the expected geometry can be worked out on paper. The disk test chains
 * two steps: the contour found in the image is handed to the tile placement. Tests share no state,
 * but inside a test the output variables are reused from call to call, so a helper that fails to
 * overwrite or clear its output shows up as a wrong value.
 */
#include "calculate/Calculate_Planet.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Calculate;

namespace {

// Thickness -1 fills the circle. OpenCV anti-aliases 8-bit images alone, so a 16-bit disk gets a
// hard edge where an 8-bit one has intermediate levels along its rim.
cv::Mat Disk(int rows, int cols, int type, cv::Point centre, int radius, double background, double level)
{
    cv::Mat image(rows, cols, type, cv::Scalar::all(background));
    cv::circle(image, centre, radius, cv::Scalar::all(level), -1, cv::LINE_AA);
    return image;
}

// Corners run from the top left through the top right, and the edge back to the first corner is
// implied. The side is a distance between vertices, so the perimeter is exactly 4 * side.
std::vector<cv::Point> PlanetSquare(int x, int y, int side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

} // namespace

TEST(PlanetRects, LargestContainingPoint)
{
    // Areas are 100, 400, 400 and 2500. The biggest one does not contain (7, 7), so picking by
    // area without the containment test would fail here.
    const std::vector<cv::Rect> rects{{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 25, 16}, {100, 100, 50, 50}};
    cv::Rect out(1, 1, 1, 1);
    EXPECT_TRUE(Rects_LargestContainingPoint({7, 7}, rects, out));
    EXPECT_EQ(out, cv::Rect(5, 5, 20, 20)); // 400 = 400: the first wins
    // The third rectangle ends at y = 16 and drops out, leaving the second as the sole candidate.
    EXPECT_TRUE(Rects_LargestContainingPoint({24, 20}, rects, out));
    EXPECT_EQ(out, cv::Rect(5, 5, 20, 20));
    EXPECT_FALSE(Rects_LargestContainingPoint({25, 5}, {{5, 5, 20, 20}}, out)); // right edge excluded
    EXPECT_EQ(out, cv::Rect());
    EXPECT_FALSE(Rects_LargestContainingPoint({1, 1}, {}, out));
}

TEST(PlanetRects, RemoveSmallMeanAndOffset)
{
    std::vector<cv::Rect> rects{{0, 0, 10, 10}, {0, 0, 4, 10}, {0, 0, 6, 10}};
    // Areas are 100, 40 and 60 against a limit of 50. The return value is the number kept, and the
    // survivors keep their order.
    EXPECT_EQ(Rects_RemoveSmall(rects, 50), 2);
    EXPECT_EQ(rects[0].width, 10);
    EXPECT_EQ(rects[1].width, 6);
    std::vector<cv::Rect> none;
    EXPECT_EQ(Rects_RemoveSmall(none, 50), 0);

    EXPECT_EQ(RectF_Mean({QRectF(0, 0, 10, 10), QRectF(10, 10, 20, 20)}), QRectF(5, 5, 15, 15));
    // A plain mean would give x = 1.5 and height 7.5. The zero result shows that rectangles
    // without width do not contribute.
    EXPECT_EQ(RectF_Mean({QRectF(0, 0, 0, 10), QRectF(3, 3, 0, 5)}), QRectF(0, 0, 0, 0));

    // Source and destination are the same vector, so the helper has to work in place. The
    // zero-width entry becomes an empty rectangle but keeps its slot and is counted.
    std::vector<cv::Rect> list{{1, 2, 3, 4}, {5, 5, 0, 7}};
    EXPECT_EQ(Rects_Offset(list, list, 10, 20), 2);
    EXPECT_EQ(list[0], cv::Rect(11, 22, 3, 4));
    EXPECT_EQ(list[1], cv::Rect());
    // An empty source returns 0 and leaves the destination as it was, instead of clearing it.
    std::vector<cv::Rect> kept{{9, 9, 9, 9}};
    EXPECT_EQ(Rects_Offset({}, kept, 1, 1), 0);
    EXPECT_EQ(kept.size(), 1u);

    std::vector<cv::Rect> moved;
    // The second rectangle would end at 90 + 3 + 20 = 113, outside the 100 wide limit, and the
    // third has no width. Both turn into empty rectangles, so indices still match the input.
    EXPECT_EQ(Rects_OffsetIfInside({{1, 1, 5, 5}, {90, 90, 20, 20}, {2, 2, 0, 0}}, moved, {3, 4}, {0, 0, 100, 100}), 3);
    EXPECT_EQ(moved[0], cv::Rect(4, 5, 5, 5));
    EXPECT_EQ(moved[1], cv::Rect());
    EXPECT_EQ(moved[2], cv::Rect());
}

// Background and level are in the units of the matrix depth, so a 16-bit case needs values on the
// 0 to 65535 scale.
struct DiskCase
{
    int type;
    double background, level;
};

class PlanetDisk : public ::testing::TestWithParam<DiskCase>
{
};

TEST_P(PlanetDisk, ContourAndTilesFollowTheDisk)
{
    const DiskCase& k = GetParam();
    const cv::Point centre(160, 130);
    const int radius = 70;
    const cv::Mat image = Disk(260, 320, k.type, centre, radius, k.background, k.level);
    // The disk covers x 90 to 230 and y 60 to 200, well within the search rectangle. The contour
    // must come back in full image coordinates: relative to the rectangle, its left edge would be
    // 70 and the check below would fail.
    const std::vector<cv::Point> contour = ContourOfMainPlanet(image, cv::Rect(20, 10, 290, 240), 25);
    ASSERT_GE(contour.size(), 8u);
    const cv::Rect box = cv::boundingRect(contour);
    EXPECT_NEAR(box.x, centre.x - radius, 2);
    EXPECT_NEAR(box.y, centre.y - radius, 2);
    EXPECT_NEAR(box.width, 2 * radius, 4);
    for (const cv::Point& p : contour)
        EXPECT_NEAR(cv::norm(p - centre), radius, 3);

    // The preset point lies about 205 px from the disk centre, so the radius check fails if the
    // helper appends without clearing.
    std::vector<cv::Point> centres{{1, 1}};
    double perimeter = 0;
    ASSERT_TRUE(Tiles_AlongContour(contour, centres, perimeter, image, 40, 1));
    // Contour points sit on the pixel grid, so the path between them can be longer than the smooth
    // circle of about 440 px, hence the wide tolerance. At a spacing of 40 this makes roughly 11
    // tiles.
    EXPECT_NEAR(perimeter, 2 * M_PI * radius, 25);
    EXPECT_NEAR(static_cast<double>(centres.size()), perimeter / 40, 1.5);
    for (const cv::Point& p : centres)
        EXPECT_NEAR(cv::norm(p - centre), radius, 6);

    // The last argument scales the tile path about the disk: 70 * 0.95 = 66.5 px from the centre.
    ASSERT_TRUE(Tiles_AlongContour(contour, centres, perimeter, image, 40, 0.95));
    for (const cv::Point& p : centres)
        EXPECT_NEAR(cv::norm(p - centre), radius * 0.95, 6);
}

INSTANTIATE_TEST_SUITE_P(Depths, PlanetDisk,
                         ::testing::Values(DiskCase{CV_8UC1, 10, 200}, DiskCase{CV_16UC1, 2000, 50000},
                                           DiskCase{CV_8UC3, 5, 180}));

TEST(PlanetContour, NothingToFind)
{
    EXPECT_TRUE(ContourOfMainPlanet(cv::Mat(), cv::Rect(0, 0, 5, 5), 25).empty());
    EXPECT_TRUE(ContourOfMainPlanet(cv::Mat(100, 100, CV_8UC1, cv::Scalar(60)), cv::Rect(0, 0, 100, 100), 25).empty());
    // A lone bright pixel outlines less than 8 px.
    cv::Mat dot(100, 100, CV_8UC1, cv::Scalar(10));
    dot(cv::Rect(50, 50, 2, 2)).setTo(250);
    EXPECT_TRUE(ContourOfMainPlanet(dot, cv::Rect(0, 0, 100, 100), 25).empty());
    // This search rectangle reaches to 150 in a 100 px image; the answer is an empty contour.
    EXPECT_TRUE(ContourOfMainPlanet(dot, cv::Rect(50, 50, 100, 100), 25).empty());

    std::vector<cv::Point> centres;
    // Starts at 5 so that the reset to 0 on a contour of two points is visible.
    double perimeter = 5;
    EXPECT_FALSE(Tiles_AlongContour({{1, 1}, {2, 2}}, centres, perimeter, dot, 10, 1));
    EXPECT_EQ(perimeter, 0);
}

TEST(PlanetContour, ScaleAroundCentroid)
{
    const std::vector<cv::Point> square = PlanetSquare(0, 0, 10);
    // The centroid is (5, 5) and a vertex moves to c + 2 * (v - c): 0 becomes 5 - 10 = -5, and 10
    // becomes 5 + 10 = 15.
    const std::vector<cv::Point> big = Contour_ScaleAroundCentroid(square, 2);
    const std::vector<cv::Point> expected{{-5, -5}, {15, -5}, {15, 15}, {-5, 15}};
    EXPECT_EQ(big, expected);
    // The largest shift would be 5 * 0.00005 = 0.00025 px, which integer points cannot show.
    EXPECT_EQ(Contour_ScaleAroundCentroid(square, 1.00005), square);
    EXPECT_TRUE(Contour_ScaleAroundCentroid({{0, 0}, {4, 4}}, 2).empty());
    // No area: the bounding box centre.
    const std::vector<cv::Point> line{{0, 0}, {10, 0}, {20, 0}};
    const std::vector<cv::Point> longer{{-10, 0}, {10, 0}, {30, 0}};
    EXPECT_EQ(Contour_ScaleAroundCentroid(line, 2), longer);
}

TEST(PlanetContour, Smooth)
{
    std::vector<cv::Point> twenty;
    for (int k = 0; k < 20; ++k)
        twenty.emplace_back(k * 3, (k * 7) % 11);
    // Twenty points come back untouched even with cleaning requested; the zigzag below has 21 and
    // is smoothed.
    EXPECT_EQ(Contour_Smooth(twenty, {100, 100}, true), twenty);
    EXPECT_TRUE(Contour_Smooth({{1, 1}, {2, 2}}, {100, 100}, true).empty());

    std::vector<cv::Point> zigzag;
    for (int k = 0; k < 21; ++k)
        zigzag.emplace_back(k, k % 2 ? 5 : 0);
    const std::vector<cv::Point> smooth = Contour_Smooth(zigzag, {100, 100}, false);
    ASSERT_EQ(smooth.size(), 21u);
    // Point 5: x mean of 3..7 = 5, y mean of (5, 0, 5, 0, 5) = 3.
    EXPECT_EQ(smooth[5], cv::Point(5, 3));
    // Point 0 wraps: x of 19, 20, 0, 1, 2 = 42 / 5 -> 8; y of 5, 0, 0, 5, 0 = 2.
    EXPECT_EQ(smooth[0], cv::Point(8, 2));

    // Cleaning redraws a large outline as the outline of a filled, smoothed mask.
    std::vector<cv::Point> circle;
    // A vertex each 10 degrees gives 37 points, enough to get past the short-contour exit.
    cv::ellipse2Poly(cv::Point(100, 90), cv::Size(50, 50), 0, 0, 360, 10, circle);
    const std::vector<cv::Point> cleaned = Contour_Smooth(circle, {200, 180}, true);
    ASSERT_GE(cleaned.size(), 3u);
    for (const cv::Point& p : cleaned)
        EXPECT_NEAR(cv::norm(p - cv::Point(100, 90)), 50, 4);
}

TEST(PlanetContour, ResampleSquare)
{
    const std::vector<cv::Point> square = PlanetSquare(0, 0, 100);
    std::vector<cv::Point2d> out;
    // 400 / 25 = 16 points, with the start not repeated at the end. The last lies at arc length
    // 375, on the edge going back up to the origin.
    EXPECT_EQ(Contour_ResampleByArcLength(square, out, 25), 16);
    EXPECT_EQ(out.front(), cv::Point2d(0, 0));
    EXPECT_EQ(out[4], cv::Point2d(100, 0));
    EXPECT_EQ(out.back(), cv::Point2d(0, 25));
    // Points fall at 0, 30, ... 390. The last is 10 short of the start and is still kept.
    EXPECT_EQ(Contour_ResampleByArcLength(square, out, 30), 14);
    EXPECT_NEAR(out.back().x, 0, 1e-9);
    EXPECT_NEAR(out.back().y, 10, 1e-9);
    // A thirteenth point would fall at 396, just 4 before the start, and is left out.
    EXPECT_EQ(Contour_ResampleByArcLength(square, out, 33), 12);
    EXPECT_EQ(Contour_ResampleByArcLength(square, out, 0), 0);

    EXPECT_EQ(Contour_ResampleIfLongEnough(square, out, 0.5), 0);
    EXPECT_EQ(Contour_ResampleIfLongEnough(PlanetSquare(0, 0, 10), out, 100), 0); // perimeter 40
    // The step may exceed the perimeter somewhat: 70 over 40 yields one point, while 100 is
    // refused.
    EXPECT_EQ(Contour_ResampleIfLongEnough(PlanetSquare(0, 0, 10), out, 70), 1);
    EXPECT_EQ(Contour_ResampleIfLongEnough(square, out, 25), 16);
}

TEST(PlanetPoints, ScaleOffsetAndRounding)
{
    std::vector<cv::Point2d> out;
    // The box centre is (50, 50), so 0 moves to 50 - 25 = 25.
    Points_ScaleAboutBoundingBox({{0, 0}, {100, 0}, {100, 100}}, out, 0.5);
    const std::vector<cv::Point2d> expected{{25, 25}, {75, 25}, {75, 75}};
    EXPECT_EQ(out, expected);
    // Two points are copied unscaled; scaling would have given x = 75.
    Points_ScaleAboutBoundingBox({{0, 0}, {100, 0}}, out, 0.5);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], cv::Point2d(100, 0));

    Points_Offset({{1, 2}}, out, {0.5, -1});
    EXPECT_EQ(out[0], cv::Point2d(1.5, 1));
    const std::vector<cv::Point> rounded = Points_ToNearestInt({{2.5, 3.5}, {-1.6, 0.4}});
    EXPECT_EQ(rounded[0], cv::Point(2, 4)); // halves to even
    EXPECT_EQ(rounded[1], cv::Point(-2, 0));

    cv::Point2d p;
    // Coinciding points define no direction, so the result is the point itself rather than a
    // division by zero length.
    Point_AtDistance({3, 4}, {3, 4}, p, 5);
    EXPECT_EQ(p, cv::Point2d(3, 4));
    Point_AtDistance({0, 0}, {10, 0}, p, 4);
    EXPECT_EQ(p, cv::Point2d(4, 0));
    EXPECT_TRUE(Point_IsOnSegment(cv::Point2d(5, 0.01), cv::Point2d(0, 0), cv::Point2d(10, 0), 0.01));
    EXPECT_FALSE(Point_IsOnSegment(cv::Point2d(5, 1), cv::Point2d(0, 0), cv::Point2d(10, 0), 0.01));
}

TEST(PlanetSpare, ClipToRectSide)
{
    const std::vector<cv::Point2f> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // One call cuts along one side. Side 0 is the left edge at x = 5, where the crossings (5, 0)
    // and (5, 10) become new vertices.
    const std::vector<cv::Point2f> clipped = Polygon_ClipToRectSide(square, 0, cv::Rect2f(5, 0, 100, 100));
    const std::vector<cv::Point2f> expected{{5, 0}, {10, 0}, {10, 10}, {5, 10}};
    ASSERT_EQ(clipped.size(), 4u);
    // Looked up by value because the starting vertex of the result is not part of the contract.
    for (const cv::Point2f& e : expected)
        EXPECT_NE(std::find(clipped.begin(), clipped.end(), e), clipped.end()) << e;
    EXPECT_EQ(Polygon_ClipToRectSide(square, 3, cv::Rect2f(0, 0, 100, 100)).size(), 4u);
    // Side 1 is the right edge, here at x = -15, and the whole square lies beyond it.
    EXPECT_TRUE(Polygon_ClipToRectSide(square, 1, cv::Rect2f(-20, 0, 5, 5)).empty());
    EXPECT_TRUE(Polygon_ClipToRectSide(square, 4, cv::Rect2f(0, 0, 5, 5)).empty());
    EXPECT_TRUE(Polygon_ClipToRectSide({{1, 1}}, 0, cv::Rect2f(0, 0, 5, 5)).empty());
}

TEST(PlanetSpare, SplitInEightTiles)
{
    std::vector<cv::Rect> to, ti, bo, bi;
    EXPECT_EQ(Rect_SplitInEightTiles({0, 0, 0, 10}, to, ti, bo, bi, 0), 0);
    EXPECT_EQ(Rect_SplitInEightTiles({0, 0, 499, 2000}, to, ti, bo, bi, 0), 1);
    // 4,000,000 pixels stay under the requested minimum of 5,000,000, so the image is not split.
    EXPECT_EQ(Rect_SplitInEightTiles({0, 0, 2000, 2000}, to, ti, bo, bi, 5000000), 1);
    EXPECT_EQ(Rect_SplitInEightTiles({0, 0, 700, 700}, to, ti, bo, bi, 0), 1); // halves below 500 rows
    EXPECT_TRUE(to.empty());
    ASSERT_EQ(Rect_SplitInEightTiles({0, 0, 1600, 1200}, to, ti, bo, bi, 100), 8);
    ASSERT_EQ(to.size(), 4u);
    ASSERT_EQ(bo.size(), 4u);
    // Each 800 px half carries two tiles, 0 to 500 and 304 to 800, which overlap by 196 px. The
    // right half repeats this from x = 800.
    EXPECT_EQ(to[0], cv::Rect(0, 0, 500, 600));
    EXPECT_EQ(to[1], cv::Rect(304, 0, 496, 600));
    EXPECT_EQ(to[2], cv::Rect(800, 0, 500, 600));
    EXPECT_EQ(bo[3], cv::Rect(800 + 304, 600, 496, 600));
    int innerWidth = 0;
    for (size_t k = 0; k < 4; ++k) {
        innerWidth += ti[k].width;
        // Inner rectangles are relative to their own tile, so they are compared with a tile placed
        // at the origin.
        EXPECT_TRUE((ti[k] & cv::Rect(0, 0, to[k].width, to[k].height)) == ti[k]) << k;
    }
    // Overlaps must not count twice: the inner widths add up to the image width. For tile 1, 304 +
    // 96 = 400, so its inner part covers 400 to 800.
    EXPECT_EQ(innerWidth, 1600);
    EXPECT_EQ(ti[1], cv::Rect(96, 0, 400, 600));
}
