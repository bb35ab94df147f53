/*
 * Registers synthetic star fields whose rotation and shift are known and compares what the
 * triangle matching recovers. Points and sizes become a list of selected triangles, and two such
 * lists go to StarMatch_MedianShift, which returns the angle in degrees. Triangles_PairTransforms,
 * tested separately, gives its angles in radians. A frame is made by turning the points first and
 * shifting them afterwards, so the expected shifts hold for that order alone. Fixed seeds repeat
 * the same fields.
 */
#include "calculate/Calculate_Rect.h"
#include "detect/StarTriangles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// sizes[i] belongs to points[i], so a reordering has to treat both lists alike unless the sizes
// are all equal.
struct Field
{
    std::vector<cv::Point2d> points;
    std::vector<double> sizes;
};

Field RandomField(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(50, 950), y(50, 750), size(2, 8);
    Field f;
    for (int i = 0; i < n; ++i) {
        f.points.emplace_back(x(random), y(random));
        f.sizes.push_back(size(random));
    }
    return f;
}

// Turns, then shifts; the sizes stay, and points are not clipped to the frame.
Field Transformed(const Field& f, double degrees, cv::Point2d shift)
{
    Field out = f;
    for (cv::Point2d& p : out.points)
        p = Calculate::Point_Rotate(p, degrees * CV_PI / 180.0) + shift;
    return out;
}

// Band limits of a 1000 x 800 frame.
int Build(const Field& f, std::vector<StructTriangle>& triangles)
{
    // Tests that call StarTriangles_BuildAndSelect directly repeat these three limits; change them
    // together, since TiedValuesAreLeftToTheShapeReduction matches one list of each kind.
    return StarTriangles_BuildAndSelect(f.points, f.sizes, triangles, 160, 112, 64);
}

} // namespace

class RotatedFieldTest : public ::testing::TestWithParam<bool>
{
};

// With the frame's stars listed in another order, most pairs match under a
// rotated vertex correspondence.
TEST_P(RotatedFieldTest, MedianShiftRecoversRotationAndTranslation)
{
    const Field reference = RandomField(30, 7);
    Field frame = Transformed(reference, 30.0, {10, -5});
    if (GetParam()) {
        std::reverse(frame.points.begin(), frame.points.end());
        std::reverse(frame.sizes.begin(), frame.sizes.end());
    }
    std::vector<StructTriangle> first, second;
    ASSERT_GT(Build(reference, first), 0);
    ASSERT_GT(Build(frame, second), 0);
    double angle = 0;
    cv::Point2d shift;
    int pairs = 0;
    ASSERT_TRUE(StarMatch_MedianShift(first, second, angle, shift, pairs, 2.5));
    EXPECT_GT(pairs, 0);
    if (GetParam()) {
        // Reversed star order turns the vertex order: most pairs match with
        // the frame's A not at the reference's A.
        std::vector<StructTriangle> a, b;
        const int matched = Triangles_MatchPairs(first, second, a, b, 2.5);
        int rotated = 0;
        // The aligned triangle holds the frame's vertices in the reference's order. Its A differs
        // from b's own A when the pair matched under a turned correspondence, and the sum counts
        // those pairs.
        for (int i = 0; i < matched; ++i)
            rotated += Triangle_AlignedTo(a[size_t(i)], b[size_t(i)]).pointA != b[size_t(i)].pointA;
        EXPECT_GT(rotated, matched / 2);
    }
    EXPECT_NEAR(angle, 30.0, 0.1);
    // Small errors of angle and shift can offset each other, so the combined effect is measured at
    // the stars. An angle off by 0.1 degrees would alone move a point 1000 pixels from the centre
    // of rotation by about 1.7 pixels, well past the 0.5 allowed here.
    for (const cv::Point2d& p : reference.points) {
        const cv::Point2d mapped = Calculate::Point_Rotate(p, angle * CV_PI / 180.0) + shift;
        const cv::Point2d expected = Calculate::Point_Rotate(p, CV_PI / 6) + cv::Point2d(10, -5);
        EXPECT_LT(cv::norm(mapped - expected), 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(StarOrder, RotatedFieldTest, ::testing::Values(false, true));

TEST(StarTriangles, IdenticalSingleTriangleGivesZeroTransform)
{
    StructTriangle t;
    t.Build({100, 100}, {300, 120}, {180, 260}, 10, 9, true);
    ASSERT_TRUE(t.isValid);
    // The results start away from zero, so a call that left them untouched would fail.
    double angle = 1;
    cv::Point2d shift(1, 1);
    int pairs = 0;
    ASSERT_TRUE(StarMatch_MedianShift({t}, {t}, angle, shift, pairs, 2.5));
    EXPECT_EQ(pairs, 1);
    EXPECT_NEAR(angle, 0.0, 1e-9);
    EXPECT_NEAR(shift.x, 0.0, 1e-9);
    EXPECT_NEAR(shift.y, 0.0, 1e-9);
}

TEST(StarTriangles, AngleLimitDropsARotationOf100Degrees)
{
    StructTriangle a, b;
    a.Build({100, 100}, {300, 120}, {180, 260}, 10, 9, true);
    const double r = 100.0 * CV_PI / 180.0;
    b.Build(Calculate::Point_Rotate({100, 100}, r), Calculate::Point_Rotate({300, 120}, r),
            Calculate::Point_Rotate({180, 260}, r), 10, 9, true);
    std::vector<double> angles;
    std::vector<cv::Point2d> shifts;
    // The last argument switches the angle limit on. RotatedCorrespondenceTest gets 30 degrees
    // through with it on, so the limit lies between that and 100.
    EXPECT_EQ(Triangles_PairTransforms({a}, {b}, angles, shifts, true), 0);
    ASSERT_EQ(Triangles_PairTransforms({a}, {b}, angles, shifts, false), 1);
    EXPECT_NEAR(angles[0], r, 1e-9);
    EXPECT_EQ(Triangles_PairTransforms({a}, {}, angles, shifts, false), 0);
}

TEST(StarTriangles, SmallTriangleBelowEveryBandGivesNone)
{
    std::vector<StructTriangle> triangles;
    // The sides are about 30, 34 and 32 pixels, all under the lowest limit of 64. Below, two stars
    // form no triangle even with a limit of 0.
    EXPECT_EQ(StarTriangles_BuildAndSelect({{10, 10}, {40, 12}, {20, 40}}, {3, 3, 3}, triangles, 160, 112, 64), 0);
    double median = 0;
    EXPECT_EQ(StarTriangles_BuildAll({{10, 10}, {40, 12}}, {3, 3}, triangles, median, 0), 0);
}

TEST(StarTriangles, ReductionKeepsNearIsoscelesAndLeavesCloseCountsAlone)
{
    const Field f = RandomField(25, 3);
    std::vector<StructTriangle> all;
    double median = 0;
    const int total = StarTriangles_BuildAll(f.points, f.sizes, all, median, 0);
    ASSERT_GT(total, 1000);
    std::vector<StructTriangle> copy = all;
    // A target within 5 percent of the count leaves the list whole: for 2000 triangles, 1900
    // removes none. The next call therefore still starts from the full list.
    EXPECT_EQ(Triangles_ReduceTo(copy, total - total / 20), total);
    // The list is shortened in place, and 180 is an aim, not an exact count.
    const int kept = Triangles_ReduceTo(copy, 180);
    EXPECT_LT(kept, total);
    EXPECT_GT(kept, 60);
    EXPECT_LT(kept, 400);
    for (const StructTriangle& t : copy)
        EXPECT_TRUE(t.HasNearlyEqualSides(0.17));
}

TEST(StarTriangles, LargeListIsCutAtTheMedianValueBeforeReduction)
{
    const Field f = RandomField(20, 11);
    std::vector<StructTriangle> all, selected;
    double median = 0;
    // Built with the selection's own upper limit of 160, so this median is the one its cut is held
    // against.
    ASSERT_GT(StarTriangles_BuildAll(f.points, f.sizes, all, median, 160), 600);
    StarTriangles_BuildAndSelect(f.points, f.sizes, selected, 160, 112, 64);
    ASSERT_FALSE(selected.empty());
    for (const StructTriangle& t : selected)
        EXPECT_GT(t.value, median);
}

// Stars of one size tie every value at the median: the value cut keeps them
// all instead of none, and the shape reduction alone shortens the list.
TEST(StarTriangles, TiedValuesAreLeftToTheShapeReduction)
{
    Field f = RandomField(20, 11);
    std::fill(f.sizes.begin(), f.sizes.end(), 4.0);
    std::vector<StructTriangle> all, selected;
    double median = 0;
    ASSERT_GT(StarTriangles_BuildAll(f.points, f.sizes, all, median, 160), 600);
    const int reduced = Triangles_ReduceTo(all, 180);
    ASSERT_GT(reduced, 0);
    // An equal count and the same first vertices in the same order show that no value cut came
    // before the reduction.
    ASSERT_EQ(StarTriangles_BuildAndSelect(f.points, f.sizes, selected, 160, 112, 64), reduced);
    for (size_t i = 0; i < selected.size(); ++i)
        EXPECT_EQ(selected[i].pointA, all[i].pointA) << i;

    // A turned and shifted frame of the same stars, listed in another order,
    // registers on them.
    Field frame = Transformed(f, 0.5, {7, -13});
    // The sizes need no reversing, as every star has size 4.
    std::reverse(frame.points.begin(), frame.points.end());
    std::vector<StructTriangle> second;
    ASSERT_GT(Build(frame, second), 0);
    double angle = 0;
    cv::Point2d shift;
    int pairs = 0;
    ASSERT_TRUE(StarMatch_MedianShift(selected, second, angle, shift, pairs, 2.5));
    EXPECT_NEAR(angle, 0.5, 0.05);
}

class RotatedCorrespondenceTest : public ::testing::TestWithParam<int>
{
};

// The frame's triangle stores the mapped vertices turned by 0, 1 or 2 places
// (sides AB-BC-CA, BC-CA-AB, CA-AB-BC against the reference's): the pair's
// transform is the frame's rotation and shift whichever correspondence matched.
TEST_P(RotatedCorrespondenceTest, PairTransformFollowsTheMatchedCorrespondence)
{
    const cv::Point2d p[3] = {{100, 100}, {300, 120}, {180, 260}};
    cv::Point2d q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = Calculate::Point_Rotate(p[i], CV_PI / 6) + cv::Point2d(10, -5);
    const int k = GetParam();
    StructTriangle reference, frame;
    reference.Build(p[0], p[1], p[2], 10, 9, true);
    // With k = 1 the frame stores q1, q2, q0, so its side AB is the reference's BC.
    // Triangle_AlignedTo has to bring back q0, q1, q2.
    frame.Build(q[k % 3], q[(k + 1) % 3], q[(k + 2) % 3], 10, 9, true);
    ASSERT_TRUE(reference.isValid && frame.isValid);
    ASSERT_TRUE(reference.IsSameTriangle(frame, 0.01));
    std::vector<double> angles;
    std::vector<cv::Point2d> shifts;
    ASSERT_EQ(Triangles_PairTransforms({reference}, {frame}, angles, shifts, true), 1);
    EXPECT_NEAR(angles[0], CV_PI / 6, 1e-9);
    EXPECT_NEAR(shifts[0].x, 10.0, 1e-9);
    EXPECT_NEAR(shifts[0].y, -5.0, 1e-9);
    const StructTriangle aligned = Triangle_AlignedTo(reference, frame);
    EXPECT_LT(cv::norm(aligned.pointA - q[0]), 1e-9);
    EXPECT_LT(cv::norm(aligned.pointB - q[1]), 1e-9);
    EXPECT_LT(cv::norm(aligned.pointC - q[2]), 1e-9);
}

// These are all the cyclic turns, as 3 would wrap round to 0; a mirrored vertex order is not among
// them.
INSTANTIATE_TEST_SUITE_P(Turns, RotatedCorrespondenceTest, ::testing::Values(0, 1, 2));
