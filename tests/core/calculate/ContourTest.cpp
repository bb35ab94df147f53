/*
 * Checks the contour geometry functions against shapes whose answers can be worked out by hand,
 * and checks the self-intersection test against a brute-force reference. Small builders make the
 * squares and circles, and each test then calls the library on its own local contours, so no state
 * passes between tests. Functions that edit a contour in place are checked through the changed
 * vertices, and the others through their return value. Random contours go to both the library and
 * the pairwise reference, with the vertices printed when the two disagree. Empty, degenerate, huge
 * and non-finite input is covered beside the ordinary cases.
 */
#include "calculate/Calculate_Contour.h"

#include <gtest/gtest.h>

#include <QtMath>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using namespace Calculate;

namespace {

// Vertex order matters to the callers: index 0 is the (x, y) corner, index 2 the opposite one, and
// the edge from index 3 back to 0 is implied. Tests that look up an inserted or rounded vertex by
// index depend on it.
ContourF Square(double x, double y, double side)
{
    return {QPointF(x, y), QPointF(x + side, y), QPointF(x + side, y + side), QPointF(x, y + side)};
}

// Every pair of edges tested, as the self-intersection test once was: the
// sweep must give its answer.
bool EveryPairSelfIntersects(const ContourF& contour)
{
    const int n = contour.size();
    // A triangle has only neighbouring edges, so no pair is left to test.
    if (n <= 3)
        return false;
    for (int a = 0; a < n; ++a) {
        const QPointF& as = contour[a];
        const QPointF& ae = contour[(a + 1) % n];
        // Edge a + 1 shares a vertex with edge a and would always touch it, so the partners start
        // at a + 2. With four vertices only the pairs (0, 2) and (1, 3) remain.
        for (int l = a + 2; l < n; ++l) {
            // The closing edge ends at vertex 0, where edge 0 starts, so these two are neighbours
            // as well although their indices are far apart.
            if (a == 0 && l == n - 1)
                continue;
            const QPointF& ls = contour[l];
            const QPointF& le = contour[(l + 1) % n];
            // Edges that meet at equal coordinates are not counted, even when the vertices have
            // different indices. A contour that passes twice through one vertex is therefore not
            // reported for that meeting alone.
            if (as == ls || as == le || ae == ls || ae == le)
                continue;
            if (Segments_Intersect(as, ae, ls, le))
                return true;
        }
    }
    return false;
}

// Lists the vertices for a failure message, so that a failing random contour can be rebuilt as a
// fixed case.
std::string ContourText(const ContourF& contour)
{
    std::ostringstream out;
    for (const QPointF& p : contour)
        out << "(" << p.x() << ", " << p.y() << ") ";
    return out.str();
}

// Vertices lie at equal angles around (500, 500) and the last one does not repeat the first. With
// 20000 points and radius 400 the edges are about 0.126 long.
ContourF CircleOf(int points, double radius)
{
    ContourF circle;
    for (int i = 0; i < points; ++i)
        circle << QPointF(500 + radius * std::cos(2 * M_PI * i / points), 500 + radius * std::sin(2 * M_PI * i / points));
    return circle;
}

} // namespace

struct ValidityCase
{
    const char* name;
    ContourF contour;
    bool valid;
};

class ContourValidity : public ::testing::TestWithParam<ValidityCase>
{
};

TEST_P(ContourValidity, IsValid)
{
    EXPECT_EQ(Contour_IsValid(GetParam().contour, 1), GetParam().valid) << GetParam().name;
}

// The crossed quad's diagonals meet at (5, 5). The repeated vertex makes an edge of length zero,
// which must not count as a crossing. The thin rectangle has an area of 5 and is still refused
// with the argument 1, so do not read that argument as a plain minimum area.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContourValidity,
    ::testing::Values(
        ValidityCase{"triangle", {QPointF(0, 0), QPointF(10, 0), QPointF(5, 8.66)}, true},
        ValidityCase{"crossed quad", {QPointF(0, 0), QPointF(10, 10), QPointF(10, 0), QPointF(0, 10)}, false},
        ValidityCase{"repeated vertex",
                     {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(10, 10), QPointF(0, 10)}, true},
        ValidityCase{"collinear", {QPointF(0, 0), QPointF(5, 0), QPointF(10, 0)}, false},
        ValidityCase{"two points", {QPointF(0, 0), QPointF(5, 5)}, false},
        ValidityCase{"thin", {QPointF(0, 0), QPointF(10, 0), QPointF(10, 0.5), QPointF(0, 0.5)}, false}));

TEST(Contour, SegmentsIntersect)
{
    EXPECT_TRUE(Segments_Intersect({0, 0}, {10, 0}, {10, 0}, {20, 0}));
    EXPECT_FALSE(Segments_Intersect({0, 0}, {10, 0}, {11, 0}, {20, 0}));
    EXPECT_TRUE(Segments_Intersect({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    // The second segment stops at (4, 6.1), still above the diagonal y = x; extended, it would
    // meet it near x = 5.06. This catches a test that compares whole lines instead of segments.
    EXPECT_FALSE(Segments_Intersect({0, 0}, {10, 10}, {0, 10}, {4, 6.1}));
    EXPECT_TRUE(Segments_Intersect({0, 0}, {10, 0}, {5, 0}, {5, 7})); // T touch
    EXPECT_EQ(Points_Orientation({0, 0}, {1, 1}, {2, 2}), 0);
    // The codes tell the two turns apart: with y pointing up, 2 is a left turn and 1 a right turn,
    // while 0 means collinear. With y pointing down, as in images, the turns look reversed.
    EXPECT_EQ(Points_Orientation({0, 0}, {1, 0}, {1, 1}), 2);
    EXPECT_EQ(Points_Orientation({0, 0}, {1, 0}, {1, -1}), 1);
}

TEST(Contour, DistanceToSegment)
{
    // A segment of length zero has no direction to project on, so the distance to its single point
    // is expected: 3-4-5 gives 5. The next two points project before the start and past the end,
    // where the nearer endpoint counts, and the last one projects inside.
    EXPECT_DOUBLE_EQ(Point_DistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(Point_DistanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(Point_DistanceToSegment({13, 4}, {0, 0}, {10, 0}), 5.0);
    EXPECT_DOUBLE_EQ(Point_DistanceToSegment({5, 4}, {0, 0}, {10, 0}), 4.0);
}

TEST(Contour, InsertPointOnNearestEdge)
{
    ContourF c = Square(0, 0, 10);
    // The point is 1 away from edge 0, so it goes between vertices 0 and 1 and becomes index 1.
    Contour_InsertPoint(c, QPointF(5, -1));
    ASSERT_EQ(c.size(), 5);
    EXPECT_EQ(c[1], QPointF(5, -1));

    c = Square(0, 0, 10);
    // The nearest edge here is the implied one from (0, 10) back to (0, 0). A point on it belongs
    // after the last vertex, so it is appended.
    Contour_InsertPoint(c, QPointF(-1, 5));
    EXPECT_EQ(c.last(), QPointF(-1, 5));

    // A single vertex has no real edge to search, yet the point must still be added.
    ContourF one{QPointF(1, 1)};
    Contour_InsertPoint(one, QPointF(3, 3));
    EXPECT_EQ(one.size(), 2);
}

TEST(Contour, NearestVertexEdits)
{
    ContourF c{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
    // On a tie the lower index is removed, so (10, 0) moves down to index 0.
    Contour_RemoveNearestPoint(c, QPointF(5, 0)); // equal distance to the first two
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0], QPointF(10, 0));

    c = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
    Contour_MoveNearestPoint(c, QPointF(9, 9));
    EXPECT_EQ(c[2], QPointF(9, 9));

    ContourF empty;
    Contour_RemoveNearestPoint(empty, QPointF());
    Contour_MoveNearestPoint(empty, QPointF());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Contour, MoveInRect)
{
    const cv::Rect bounds(0, 0, 100, 100);
    ContourF c = Square(10, 10, 10);
    EXPECT_TRUE(Contour_MoveInRect(c, bounds, 5, -3));
    EXPECT_EQ(c[0], QPointF(15, 7));
    const ContourF before = c;
    // The right side is at x = 25 after the first move, and 25 + 80 = 105 exceeds 100. The move is
    // refused as a whole: no vertex may have shifted when false is returned.
    EXPECT_FALSE(Contour_MoveInRect(c, bounds, 80, 0)); // (105, 7) would leave
    EXPECT_EQ(c, before);
    ContourF empty;
    EXPECT_FALSE(Contour_MoveInRect(empty, bounds, 1, 1));
}

TEST(Contour, InsideMat)
{
    // cv::Mat takes rows first, so this image is 30 wide and 20 high. Coordinates up to but not
    // including 30 and 20 are inside, so 29.5 passes and 30 fails; an empty contour counts as
    // inside.
    const cv::Mat image(20, 30, CV_8UC1);
    EXPECT_TRUE(Contour_IsInsideMat({}, image));
    EXPECT_TRUE(Contour_IsInsideMat({QPointF(29.5, 0), QPointF(0, 19.5)}, image));
    EXPECT_FALSE(Contour_IsInsideMat({QPointF(30, 0)}, image));
    EXPECT_FALSE(Contour_IsInsideMat({QPointF(0, -0.1)}, image));
}

TEST(Contour, Conversions)
{
    // Halves go towards positive infinity, as floor(v + 0.5) does: 2.5 gives 3 and -2.5 gives -2.
    // Rounding away from zero would give -3.
    const ContourI i = Contour_ToIntPoints({QPointF(2.5, -2.5), QPointF(-0.4, 7.6)});
    ASSERT_EQ(i.size(), 2u);
    EXPECT_EQ(i[0], cv::Point(3, -2));
    EXPECT_EQ(i[1], cv::Point(0, 8));
    EXPECT_EQ(Points_ToQPointF(i)[0], QPointF(3, -2));
    EXPECT_EQ(Contour_ToFloatPoints({QPointF(1.25, 2)})[0], cv::Point2f(1.25f, 2.f));
    EXPECT_EQ(Points2d_ToQPointF({cv::Point2d(1.5, 2.5)})[0], QPointF(1.5, 2.5));
    EXPECT_EQ(Contours_ToIntPoints({Square(0, 0, 1.6)}).at(0).at(2), cv::Point(2, 2));
}

TEST(Contour, MinEnclosingCircle)
{
    cv::Point2d centre;
    // Starts at a non-zero value so that the refusal can be seen to reset it to 0.
    double radius = 5;
    EXPECT_FALSE(Contour_MinEnclosingCircle({QPointF(0, 0), QPointF(1, 1)}, centre, radius));
    EXPECT_EQ(radius, 0);
    EXPECT_TRUE(Contour_MinEnclosingCircle(Square(0, 0, 10), centre, radius));
    EXPECT_NEAR(centre.x, 5, 1e-3);
    EXPECT_NEAR(radius, std::sqrt(50.0), 1e-2);
    EXPECT_FALSE(Contour_MinEnclosingCircle(Square(0, 0, 1), centre, radius)); // radius 0.71
}

TEST(Contour, BoundingRects)
{
    // The third contour has only two points. It is not a candidate for the largest rectangle, and
    // when it is the only one the index becomes -1 and the rectangle empty.
    const ContoursI list{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{10, 10}, {30, 10}, {30, 20}, {10, 20}}, {{5, 5}, {6, 6}}};
    int index = 99;
    cv::Rect rect;
    Contours_LargestBoundingRect(list, index, rect);
    EXPECT_EQ(index, 1);
    // Both end pixels count: x from 10 to 30 is 21 columns and y from 10 to 20 is 11 rows.
    EXPECT_EQ(rect, cv::Rect(10, 10, 21, 11));
    Contours_LargestBoundingRect({{{5, 5}, {6, 6}}}, index, rect);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(rect, cv::Rect());
    index = 7;
    // An empty list leaves the index as the caller set it, unlike a list without a usable contour,
    // which sets -1.
    Contours_LargestBoundingRect({}, index, rect);
    EXPECT_EQ(index, 7);

    // The far edge is not counted here: the span from 0 to 30 gives a width of 30, not 31 as the
    // inclusive rectangle above would.
    EXPECT_EQ(Contours_BoundingRect(list), cv::Rect(0, 0, 30, 20));
    EXPECT_EQ(Contours_BoundingRect({}), cv::Rect());
}

TEST(Contour, ApproxPoly)
{
    // Three points are added inside each edge, so 4 + 4 x 3 = 16 vertices lie 5 apart. The
    // approximation drops them again because they are collinear, a tolerance of 0 returns the
    // input, and a negative count adds nothing.
    const ContourF dense = Contour_Densify(Square(0, 0, 20), 3);
    ASSERT_EQ(dense.size(), 16);
    EXPECT_EQ(dense[1], QPointF(5, 0));
    EXPECT_EQ(Contour_ApproxPoly(dense, 0.5, true).size(), 4);
    EXPECT_EQ(Contour_ApproxPoly(dense, 0, true), dense);
    EXPECT_EQ(Contour_Densify(Square(0, 0, 20), -2).size(), 4);
}

TEST(Contour, ExpandOrContract)
{
    // The distance applies to each side: 20 - 2 x 3 = 14, starting at 10 + 3 = 13. Growing gives
    // 26 starting at 7. The tolerances allow for the outline being traced on pixels.
    const ContourF shrunk = Contour_ExpandOrContract(Square(10, 10, 20), true, 3);
    ASSERT_TRUE(Contour_IsValid(shrunk, 1));
    const QRectF box = Points_BoundingRectF(shrunk);
    EXPECT_NEAR(box.width(), 14, 1);
    EXPECT_NEAR(box.height(), 14, 1);
    EXPECT_NEAR(box.x(), 13, 1);

    const ContourF grown = Contour_ExpandOrContract(Square(10, 10, 20), false, 3);
    const QRectF gbox = Points_BoundingRectF(grown);
    // The chain approximation may cut a corner pixel of the rounded outline.
    EXPECT_NEAR(gbox.width(), 26, 2);
    EXPECT_NEAR(gbox.height(), 26, 2);
    EXPECT_NEAR(gbox.x(), 7, 1);

    // A side of 4 loses 3 at both ends, so nothing remains and the result is empty. A negative
    // distance also gives an empty result.
    EXPECT_TRUE(Contour_ExpandOrContract(Square(10, 10, 4), true, 3).isEmpty());
    EXPECT_TRUE(Contour_ExpandOrContract(Square(10, 10, 4), true, -1).isEmpty());
    EXPECT_TRUE(Contour_ExpandOrContract({}, false, 2).isEmpty());

    ContoursF all{Square(10, 10, 4), Square(40, 40, 20)};
    // A positive distance contracts in this call: the second square goes from 20 to 14. Zero
    // leaves the contours exactly as they were, without a round trip through pixels.
    Contours_ExpandOrContractAll(all, 3);
    EXPECT_EQ(all[0], Square(10, 10, 4)); // would vanish: kept
    EXPECT_NEAR(Points_BoundingRectF(all[1]).width(), 14, 1);
    ContoursF same{Square(40, 40, 20)};
    Contours_ExpandOrContractAll(same, 0);
    EXPECT_EQ(same[0], Square(40, 40, 20));
}

TEST(Contour, ExpandOrContractFarLeftAndAboveTheOrigin)
{
    // The work mask spans the contour only, not the way back to the origin.
    const ContourF shrunk = Contour_ExpandOrContract(Square(-40000, -40000, 20), true, 3);
    ASSERT_TRUE(Contour_IsValid(shrunk, 1));
    const QRectF box = Points_BoundingRectF(shrunk);
    EXPECT_NEAR(box.width(), 14, 1);
    EXPECT_NEAR(box.x(), -39997, 1);
    EXPECT_NEAR(box.y(), -39997, 1);
}

TEST(Contour, FromMouseDrawingEnclosesTheStroke)
{
    const ContourF stroke{QPointF(50, 50), QPointF(80, 50), QPointF(80, 70)};
    // Thickness 0 is included because even then the outline must enclose the stroke, whose own box
    // runs from 50 to 80 and from 50 to 70.
    for (int thickness : {0, 1, 2, 5}) {
        const ContourF outline = Contour_FromMouseDrawing(stroke, thickness);
        ASSERT_GE(outline.size(), 3) << thickness;
        const QRectF box = Points_BoundingRectF(outline);
        EXPECT_LE(box.left(), 50) << thickness;
        EXPECT_GE(box.right(), 80) << thickness;
        EXPECT_LE(box.top(), 50) << thickness;
        EXPECT_GE(box.bottom(), 70) << thickness;
        EXPECT_LE(box.width(), 30 + thickness + 4) << thickness;
    }
    EXPECT_TRUE(Contour_FromMouseDrawing({}, 3).isEmpty());
    EXPECT_FALSE(Contour_FromMouseDrawing(stroke, -20).isEmpty());
}

TEST(Contour, SpareShapeHelpers)
{
    EXPECT_DOUBLE_EQ(Polygon_Area(Square(0, 0, 10)), 100.0);
    EXPECT_EQ(Polygon_Area({QPointF(0, 0), QPointF(1, 1)}), 0.0);
    // Two points on a horizontal line span no height, so the null rectangle is expected; once both
    // spans are positive, two points are enough.
    EXPECT_EQ(Points_BoundingRectF({QPointF(1, 1), QPointF(4, 1)}), QRectF());
    EXPECT_EQ(Points_BoundingRectF({QPointF(1, 1), QPointF(4, 3)}), QRectF(1, 1, 3, 2));

    EXPECT_TRUE(Polyline_SelfIntersects({QPointF(0, 0), QPointF(10, 10), QPointF(10, 0), QPointF(0, 10)}));
    EXPECT_FALSE(Polyline_SelfIntersects(Square(0, 0, 10))); // open: the closing edge is not drawn
    EXPECT_FALSE(Polyline_SelfIntersects({QPointF(0, 0), QPointF(10, 10), QPointF(10, 0)}));

    const ContourF circle = Contour_Circle(cv::Point(10, 20), 5, 8);
    ASSERT_EQ(circle.size(), 8);
    // The centre is moved to the middle of its pixel: 10 + 0.5 + 5 = 15.5. Index 2 of 8 is a
    // quarter turn, so its y is 20 + 0.5 + 5 = 25.5.
    EXPECT_NEAR(circle[0].x(), 15.5, 1e-12);
    EXPECT_NEAR(circle[2].y(), 25.5, 1e-12);
    EXPECT_TRUE(Contour_Circle(cv::Point(10, 20), 0.9, 8).isEmpty());
    EXPECT_TRUE(Contour_Circle(cv::Point(10, 20), 5, 2).isEmpty());
}

TEST(Contour, StraightStrokeGivesThinOutline)
{
    const ContourF outline = Contour_FromMouseDrawing({QPointF(10, 10), QPointF(50, 10)}, 3);
    ASSERT_GE(outline.size(), 3);
    const QRectF box = Points_BoundingRectF(outline);
    EXPECT_NEAR(box.left(), 10, 1.5);
    EXPECT_NEAR(box.right(), 50, 1.5);
    EXPECT_LE(box.height(), 3);
    for (const QPointF& p : outline)
        EXPECT_NEAR(p.y(), 10, 1.5);
}

TEST(Contour, LargestBoundingRectNeedsStrictlyLargerArea)
{
    // The inclusive rectangles are 11 x 11 = 121 and 21 x 6 = 126, so comparing those would choose
    // the second. The expected index 0 fits a tie of 10 x 10 and 20 x 5, both 100, in which the
    // first contour stays.
    const ContoursI list{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{20, 20}, {40, 20}, {40, 25}, {20, 25}}};
    int index = -5;
    cv::Rect rect;
    Contours_LargestBoundingRect(list, index, rect);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(rect, cv::Rect(0, 0, 11, 11));
}

// Small integer grids make every degenerate case common: vertical and
// collinear edges, vertices on edges, repeated vertices, folds.
TEST(Contour, SelfIntersectionSweepGivesTheAnswerOfEveryPair)
{
    // The fixed seed repeats the same grid contours on each run, so a failure can be reproduced.
    std::mt19937 random(66);
    int crossing = 0;
    for (int trial = 0; trial < 40000; ++trial) {
        // Between 4 and 13 vertices on a grid of 2 to 7 values per axis, which leaves few distinct
        // positions and so many coincidences.
        const int n = 4 + int(random() % 10);
        const int grid = 2 + int(random() % 6);
        ContourF c;
        for (int k = 0; k < n; ++k)
            c << QPointF(double(random() % grid), double(random() % grid));
        const bool expected = EveryPairSelfIntersects(c);
        crossing += expected;
        ASSERT_EQ(Contour_SelfIntersects(c), expected) << ContourText(c);
    }
    // Both answers are common.
    EXPECT_GT(crossing, 4000);
    // With the line above, this keeps both answers between 10% and 90% of the trials, so a
    // function that returned a constant could not pass unnoticed.
    EXPECT_LT(crossing, 36000);
    // Real vertices, as drawn: star-shaped polygons around a centre (simple)
    // with a few vertices moved (often crossing).
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 5 + int(random() % 60);
        ContourF c;
        for (int k = 0; k < n; ++k) {
            // The jitter stays below 0.8 of a sector, so the angles keep rising with k and the
            // polygon stays simple. The widest gap, with 5 vertices, is below 1.8 x 72 = 129.6
            // degrees.
            const double a = 2 * M_PI * (k + 0.8 * unit(random)) / n;
            const double r = 20 + 80 * unit(random);
            c << QPointF(100 + r * std::cos(a), 100 + r * std::sin(a));
        }
        for (int moved = int(random() % 3); moved > 0; --moved)
            c[int(random() % n)] = QPointF(200 * unit(random), 200 * unit(random));
        ASSERT_EQ(Contour_SelfIntersects(c), EveryPairSelfIntersects(c)) << ContourText(c);
    }
}

// The cap of a contour file: a long contour is tested in n log n, valid or
// crossed once anywhere.
TEST(Contour, LongContoursAreTestedByTheSweep)
{
    ContourF circle = CircleOf(20000, 400);
    EXPECT_FALSE(Contour_SelfIntersects(circle));
    EXPECT_TRUE(Contour_IsValid(circle, 1.0));
    // The order becomes 6999, 7001, 7000, 7002, so two edges cross within a tiny stretch of the
    // outline.
    std::swap(circle[7000], circle[7001]);
    EXPECT_TRUE(Contour_SelfIntersects(circle));
    ContourF touching = CircleOf(20000, 400);
    // A vertex moved onto a far edge touches it.
    touching[15000] = (touching[4000] + touching[4001]) / 2;
    EXPECT_TRUE(Contour_SelfIntersects(touching));
    EXPECT_FALSE(Contour_SelfIntersects(CircleOf(100000, 400)));
}

TEST(Contour, VerticesThatAreNoNumbersMakeNoValidContourAndNoMaskPoint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ContourF withNaN{QPointF(10, 10), QPointF(nan, nan), QPointF(40, 30), QPointF(10, 30)};
    const ContourF withInf{QPointF(10, 10), QPointF(inf, 20), QPointF(40, 30), QPointF(10, 30)};
    const cv::Mat image(64, 84, CV_8UC1);
    for (const ContourF& c : {withNaN, withInf}) {
        EXPECT_FALSE(Contour_IsValid(c, 1.0));
        EXPECT_FALSE(Contour_IsInsideMat(c, image));
        // A non-finite vertex makes the answer true, so such a contour is never passed off as free
        // of crossings.
        EXPECT_TRUE(Contour_SelfIntersects(c));
        EXPECT_TRUE(Contour_ExpandOrContract(c, true, 2).isEmpty());
    }
    EXPECT_FALSE(Contour_IsInsideMat({QPointF(3, nan)}, image));
    // NaN becomes 0, and values out of range are clamped to plus or minus 2^29, before any
    // conversion to int could overflow. The last point shows that ordinary rounding is unaffected.
    const ContourI rounded = Contour_ToIntPoints({QPointF(nan, 1e300), QPointF(-inf, -1e300), QPointF(2.5, -2.5)});
    EXPECT_EQ(rounded[0], cv::Point(0, 1 << 29));
    EXPECT_EQ(rounded[1], cv::Point(-(1 << 29), -(1 << 29)));
    EXPECT_EQ(rounded[2], cv::Point(3, -2));
    // The vertices are finite but the span of 1e12 is far too large for a pixel mask, so an empty
    // result is expected.
    EXPECT_TRUE(Contour_ExpandOrContract({QPointF(0, 0), QPointF(1e12, 0), QPointF(0, 1e12)}, false, 1).isEmpty());
}
