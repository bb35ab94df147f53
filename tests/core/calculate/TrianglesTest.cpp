/*
 * Triangles are tested one at a time and then as lists. Build() takes three points, rejects
 * degenerate or too small shapes and stores vertices, side lengths and orientation; the
 * comparisons and list functions work from the sides, the valid flag and the value. The list tests
 * therefore mostly skip Build() and set these fields directly, which gives exact side lengths
 * without finding points for them.
 */
#include "calculate/Calculate_Triangles.h"

#include <gtest/gtest.h>

namespace {

// The vertices are left as constructed, so these triangles suit only code that reads the sides and
// the valid flag.
StructTriangle WithSides(double ab, double bc, double ca, bool valid = true)
{
    StructTriangle t;
    t.sideAB = ab;
    t.sideBC = bc;
    t.sideCA = ca;
    t.isValid = valid;
    return t;
}

} // namespace

TEST(StructTriangle, DegenerateBuildStaysInvalidWithZeroSides)
{
    StructTriangle t;
    // The points lie on one line, so the area is zero. The value 7 is stored although the triangle
    // is rejected, so a value alone does not mean a valid triangle.
    t.Build({0, 0}, {10, 0}, {20, 0}, 0, 7, true);
    EXPECT_FALSE(t.IsValid());
    EXPECT_EQ(t.sideAB, 0.0);
    EXPECT_EQ(t.sideBC, 0.0);
    EXPECT_EQ(t.sideCA, 0.0);
    EXPECT_EQ(t.value, 7.0);
    EXPECT_EQ(t.Orientation(), 0);
}

TEST(StructTriangle, OrientFlagSwapsToClockwise)
{
    StructTriangle t;
    // In this order the cross product of AB and AC is 0 x 0 - 10 x 10 = -100, a negative turn.
    // With the flag set, B and C change places and the sides are measured on the new order.
    t.Build({0, 0}, {0, 10}, {10, 0}, 0, 0, true);
    ASSERT_TRUE(t.IsValid());
    cv::Point2d a, b, c;
    t.GetVertices(a, b, c);
    EXPECT_EQ(b, cv::Point2d(10, 0));
    EXPECT_EQ(c, cv::Point2d(0, 10));
    EXPECT_DOUBLE_EQ(t.sideAB, 10.0);
    EXPECT_NEAR(t.sideBC, 14.142135, 1e-6);
    EXPECT_DOUBLE_EQ(t.sideCA, 10.0);
    EXPECT_EQ(t.Orientation(), 1);

    StructTriangle keep;
    keep.Build({0, 0}, {0, 10}, {10, 0}, 0, 0, false);
    EXPECT_EQ(keep.pointB, cv::Point2d(0, 10));
    EXPECT_EQ(keep.Orientation(), -1);
}

// A case holds the points, the lower limit for the largest side and whether Build() should accept
// them.
struct SizeCase
{
    cv::Point2d a, b, c;
    double minLargest;
    bool valid;
};

class TriangleSize : public ::testing::TestWithParam<SizeCase>
{
};

// A largest side of 50 passes a limit of 50.9 but not 51.0, and 49.92 fails 50.9, which agrees
// with comparing whole pixels. The shortest side has its own fixed limit: 5 passes and 4.9 does
// not, even when the other limit is 0.
TEST_P(TriangleSize, LimitsOnSides)
{
    const SizeCase& k = GetParam();
    StructTriangle t;
    t.Build(k.a, k.b, k.c, k.minLargest, 0, true);
    EXPECT_EQ(t.IsValid(), k.valid);
}

// 30-40-50 right triangle; a 49.9 hypotenuse variant; a 4.9 px side.
INSTANTIATE_TEST_SUITE_P(Cases, TriangleSize,
                         ::testing::Values(SizeCase{{0, 0}, {40, 0}, {0, 30}, 50.9, true},
                                           SizeCase{{0, 0}, {40, 0}, {0, 30}, 51.0, false},
                                           SizeCase{{0, 0}, {39.9, 0}, {0, 30}, 50.9, false},
                                           SizeCase{{0, 0}, {4.9, 0}, {0, 300}, 0, false},
                                           SizeCase{{0, 0}, {5, 0}, {0, 300}, 0, true}));

TEST(StructTriangle, ClearZeroesEverything)
{
    StructTriangle t;
    t.Build({0, 0}, {40, 0}, {0, 30}, 0, 3, true);
    t.Clear();
    EXPECT_FALSE(t.isValid);
    EXPECT_EQ(t.pointB, cv::Point2d());
    EXPECT_EQ(t.GetLargestSide(), 0.0);
    EXPECT_EQ(t.value, 0.0);
}

TEST(StructTriangle, SideEqualityTests)
{
    // The closest pair is 100 and 104, about 4 percent apart, which lies between the two
    // tolerances; 150 is far from both, so no second pair exists.
    const StructTriangle iso = WithSides(100, 104, 150);
    EXPECT_TRUE(iso.HasNearlyEqualSides(0.05));
    EXPECT_FALSE(iso.HasNearlyEqualSides(0.03));
    EXPECT_FALSE(iso.HasTwoEqualSidePairs(0.05));
    EXPECT_TRUE(WithSides(100, 102, 101).HasTwoEqualSidePairs(0.05));

    // The Test_ variants add two conditions to the plain comparison: the triangle must be valid
    // and no side may be shorter than the given minimum.
    EXPECT_TRUE(iso.Test_NearlyEqualSides(0.05, 0));
    EXPECT_FALSE(iso.Test_NearlyEqualSides(0.05, 120)); // a side below the minimum
    EXPECT_FALSE(WithSides(100, 104, 150, false).Test_NearlyEqualSides(0.05, 0));
    EXPECT_FALSE(WithSides(100, 102, 101, false).Test_TwoEqualSidePairs(0.05, 0));
}

TEST(StructTriangle, SameTriangleByRotationOnly)
{
    const StructTriangle t = WithSides(10, 20, 25);
    // Starting at another vertex shifts the sides round but keeps their cyclic order, so 10, 20,
    // 25 and 20, 25, 10 are one triangle.
    EXPECT_TRUE(t.IsSameTriangle(WithSides(20, 25, 10), 2));
    EXPECT_TRUE(t.IsSameTriangle(WithSides(25, 10, 20), 2));
    EXPECT_TRUE(t.IsSameTriangle(WithSides(11, 21, 24), 2));
    EXPECT_FALSE(t.IsSameTriangle(WithSides(10, 25, 20), 2)); // mirror order
    // Each side is only 1.5 off and would pass the tolerance of 2 alone, but the perimeters are 55
    // and 59.5, so errors that add up in one direction are caught.
    EXPECT_FALSE(t.IsSameTriangle(WithSides(11.5, 21.5, 26.5), 2)); // perimeter off by 4.5
    EXPECT_FALSE(WithSides(10, 20, 25, false).IsSameAs(WithSides(20, 25, 10), 2));
    EXPECT_TRUE(t.IsSameAs(WithSides(20, 25, 10), 2));
}

TEST(Triangles, CountFor)
{
    // The count is n(n-1)(n-2)/6, and 0 below three points. For 2000 the product before the
    // division is 7988004000, too large for 32 bits.
    const std::pair<int, double> rows[] = {{-1, 0}, {2, 0}, {3, 1}, {4, 4}, {10, 120}, {2000, 1331334000.0}};
    for (const auto& r : rows)
        EXPECT_EQ(Triangles_CountFor(r.first), r.second) << r.first;
}

TEST(Triangles, RemoveUpToValueKeepsOrder)
{
    std::vector<StructTriangle> list(4);
    list[0].value = 10;
    list[1].value = 30.5;
    list[2].value = 30;
    list[3].value = 40;
    // The limit itself is removed: 30 goes and 30.5 stays.
    EXPECT_EQ(Triangles_RemoveUpToValue(list, 30), 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].value, 30.5);
    EXPECT_EQ(list[1].value, 40);
}

// Ties at the limit: where the cut would leave fewer than wanted, every
// triangle reaching the wanted count's value stays, the tied ones together,
// in list order.
TEST(Triangles, RemoveUpToValueKeepingKeepsTiesTogether)
{
    const double values[] = {1, 5, 9, 5, 7, 3};
    std::vector<StructTriangle> list(6);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].value = values[i];
        // The side serves as a tag for the original position, so the order can be checked after
        // the removal.
        list[i].sideAB = double(i);
    }
    // The first call works on a copy because the function shortens the list it is given.
    std::vector<StructTriangle> enough = list;
    EXPECT_EQ(Triangles_RemoveUpToValueKeeping(enough, 5, 2), 2);
    EXPECT_EQ(enough[0].value, 9);
    EXPECT_EQ(enough[1].value, 7);

    // Only 9 and 7 exceed 5, one fewer than wanted. The third largest value is 5, so everything
    // from 5 up stays, which makes four; the return value is the number kept.
    EXPECT_EQ(Triangles_RemoveUpToValueKeeping(list, 5, 3), 4);
    const double order[] = {1, 2, 3, 4};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(list[i].sideAB, order[i]) << i;

    std::vector<StructTriangle> tied(3);
    // All three have equal values at the limit, so a plain cut would empty the list; asking for
    // two keeps the whole tie. Asking for more than the list holds keeps everything.
    EXPECT_EQ(Triangles_RemoveUpToValueKeeping(tied, 0, 2), 3);
    EXPECT_EQ(Triangles_RemoveUpToValueKeeping(tied, 0, 5), 3);
}

TEST(Triangles, RemoveRejectedBySize)
{
    // The first fails the largest-side limit of 50, the last has a side of 4 although its largest
    // is 62, so only the middle one remains.
    std::vector<StructTriangle> list{WithSides(10, 20, 25), WithSides(60, 70, 80), WithSides(4, 60, 62)};
    EXPECT_EQ(Triangles_RemoveRejectedBySize(list, 50), 1);
    EXPECT_EQ(list[0].sideAB, 60);
}

TEST(Triangles, ToleranceHistogramCountsFromFirstPassingTolerance)
{
    const double tolerances[11] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.08, 0.1};
    int counts[11];
    // Closest pair 100 / 100.8: relative difference ~0.008, first passes at 0.01 (index 3).
    std::vector<StructTriangle> list{WithSides(100, 100.8, 150)};
    EXPECT_TRUE(Triangles_ToleranceHistogram(list, counts, tolerances, 0));
    const int expected[11] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(counts[k], expected[k]) << k;

    // The closest sides, 100 and 150, differ by far more than the widest tolerance of 0.1, so
    // nothing is counted and the result is false.
    list = {WithSides(100, 150, 220)};
    EXPECT_FALSE(Triangles_ToleranceHistogram(list, counts, tolerances, 0));
    list.clear();
    // A leftover count shows that the array is cleared even when the list is empty.
    counts[0] = 9;
    EXPECT_FALSE(Triangles_ToleranceHistogram(list, counts, tolerances, 0));
    EXPECT_EQ(counts[0], 0);
}

TEST(Triangles, EqualSideCountsAreIndependent)
{
    const double tolerances[7] = {0.001, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3};
    int counts[7];
    // The second triangle passes from 0.001 on. In the first, neighbouring sides differ by about
    // 1.5 percent and the outer two by 3, yet it counts from 0.02, so two close pairs are enough.
    std::vector<StructTriangle> list{WithSides(100, 101.5, 103), WithSides(100, 100, 100.05)};
    EXPECT_TRUE(Triangles_EqualSideCounts(list, counts, tolerances, 0));
    const int expected[7] = {1, 1, 2, 2, 2, 2, 2};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(counts[k], expected[k]) << k;
    list.clear();
    EXPECT_FALSE(Triangles_EqualSideCounts(list, counts, tolerances, 0));
}

TEST(Triangles, FindSame)
{
    std::vector<StructTriangle> list{WithSides(50, 60, 70), WithSides(20, 25, 10), WithSides(25, 10, 20)};
    StructTriangle found;
    EXPECT_TRUE(Triangles_FindSame(WithSides(10, 20, 25), found, list, 1));
    // Both later entries are rotations of the wanted triangle; a side AB of 20 shows that the
    // first match in list order is returned.
    EXPECT_EQ(found.sideAB, 20);
    EXPECT_FALSE(Triangles_FindSame(WithSides(10, 20, 25, false), found, list, 1));
    EXPECT_FALSE(Triangles_FindSame(WithSides(10, 20, 25), found, {}, 1));
}
