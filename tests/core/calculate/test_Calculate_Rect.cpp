/*
 * Pins the edge results of the integer and floating-point geometry helpers in Calculate, with
 * literal inputs and answers small enough to check by hand. Each test builds its own data, so the
 * tests do not depend on each other. Inside a test the order can matter, because output arguments
 * and point lists are reused and changed in place. Degenerate input, such as an empty image or a
 * rectangle without area, sits beside the normal cases because its result differs from helper to
 * helper.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Rect.h"

using namespace Calculate;

TEST(CalculateRect, IntersectionAndInflate)
{
    // The right edge 0 + 10 meets the left edge 10, so the overlap has width 0 and collapses to
    // the default rectangle.
    EXPECT_EQ(Rect_Intersection({0, 0, 10, 10}, {10, 0, 5, 5}), cv::Rect());
    EXPECT_EQ(Rect_Intersection({0, 0, 10, 10}, {5, 5, 10, 10}), cv::Rect(5, 5, 5, 5));
    // Both sides move: 4 - 2 * 2 = 0 wide. The result is the default rectangle, not a zero-width
    // one at x = 12.
    EXPECT_EQ(Rect_Inflate({10, 10, 4, 4}, -2, 0), cv::Rect());
    EXPECT_EQ(Rect_Inflate({10, 10, 4, 4}, 2, 1), cv::Rect(8, 9, 8, 6));
    // With zero amounts the input comes back as it is, even with a negative height, so no collapse
    // to empty happens here.
    EXPECT_EQ(Rect_Inflate({3, 4, 0, -2}, 0, 0), cv::Rect(3, 4, 0, -2));
    EXPECT_EQ(Mat_GetRect(cv::Mat()), cv::Rect());
    // cv::Mat takes rows first, cv::Rect width first, hence 7, 9 turns into 9, 7.
    EXPECT_EQ(Mat_GetRect(cv::Mat(7, 9, CV_8UC3)), cv::Rect(0, 0, 9, 7));
}

TEST(CalculateRect, InsideTests)
{
    const cv::Mat image(100, 100, CV_8UC1);
    EXPECT_TRUE(IsRectInMat({0, 0, 100, 100}, image));
    EXPECT_FALSE(IsRectInMat({1, 0, 100, 100}, image));
    EXPECT_FALSE(IsRectInMat({0, 0, 0, 10}, image));
    EXPECT_FALSE(IsRectInMat({0, 0, 10, 10}, cv::Mat()));
    EXPECT_TRUE(IsRectInRect({2, 2, 3, 3}, {0, 0, 10, 10}));
    EXPECT_FALSE(IsRectInRect({8, 8, 3, 3}, {0, 0, 10, 10}));
    // An empty inner rectangle is refused although its corner lies inside the outer one.
    EXPECT_FALSE(IsRectInRect({0, 0, 0, 0}, {0, 0, 10, 10}));
}

// Pairs a floating-point rectangle with the integer one expected from it.
struct ConversionRow {
    QRectF in;
    cv::Rect out;
};

TEST(CalculateRect, QRectFToRect)
{
    // Position is floored and size is rounded up on its own: -1.5 gives -2, 3.1 gives 4. The
    // result need not cover the input: 0.5 to 1.5 becomes 0 to 1. A zero or negative side gives
    // the default rectangle.
    const ConversionRow rows[] = {
        {QRectF(0.5, 0.5, 1.0, 1.0), cv::Rect(0, 0, 1, 1)},
        {QRectF(-1.5, 2.2, 3.1, 0.2), cv::Rect(-2, 2, 4, 1)},
        {QRectF(0, 0, -3, 4), cv::Rect()},
        {QRectF(0, 0, 4, 0), cv::Rect()},
    };
    for (const ConversionRow& r : rows)
        EXPECT_EQ(QRectFToRect(r.in), r.out) << r.in.x() << "," << r.in.width();
    EXPECT_EQ(RectToQRectF({1, 2, 3, 4}), QRectF(1, 2, 3, 4));
}

TEST(CalculateRect, PointsAndCircles)
{
    // The limit is the last pixel coordinate, 10 - 1 = 9, so 9.5 is already outside.
    EXPECT_TRUE(IsPointInRect({9.0, 0.0}, {0, 0, 10, 10}));
    EXPECT_FALSE(IsPointInRect({9.5, 0.0}, {0, 0, 10, 10}));
    EXPECT_FALSE(IsPointInRect({0, 0}, {0, 0, 0, 0}));
    // The corner (0, 0) is sqrt(50), about 7.07107, from the centre, so the two radii lie just
    // above and just below it.
    EXPECT_TRUE(Rect_IsInCircle({0, 0, 10, 10}, {5, 5}, 7.0711));
    EXPECT_FALSE(Rect_IsInCircle({0, 0, 10, 10}, {5, 5}, 7.07));
    EXPECT_FALSE(Rect_IsInCircle({0, 0, 10, 10}, {5, 5}, 0));
    EXPECT_TRUE(Point_IsWithinRadius({0, 0}, {3, 4}, 5));
    // Touching the edges is allowed: 5 - 5 = 0 and 5 + 5 = 10.
    EXPECT_TRUE(IsCircleInRect({5, 5}, 5, {0, 0, 10, 10}));
    EXPECT_FALSE(IsCircleInRect({5, 5}, 5.5, {0, 0, 10, 10}));
    EXPECT_DOUBLE_EQ(Point_DistanceToRectBorder({3, 5}, {0, 0, 10, 10}), 3);
    EXPECT_DOUBLE_EQ(Point_DistanceToRectBorder({3, 5}, {0, 0, 0, 10}), 0);
    // A quarter turn takes the offset (1, 0) to (0, 1). The cosine of CV_PI / 2 is not exactly
    // zero in a double, hence the tolerance.
    const cv::Point2d r = Point_RotateAboutCenter({2, 1}, CV_PI / 2, {1, 1});
    EXPECT_NEAR(r.x, 1, 1e-12);
    EXPECT_NEAR(r.y, 2, 1e-12);
    EXPECT_EQ(Points_Centroid({}), cv::Point2d(0, 0));
    EXPECT_EQ(Points_Centroid({{0, 0}, {2, 4}}), cv::Point2d(1, 2));
    // Centre distance plus first radius must stay below the second radius: 0.5 + 1 = 1.5 passes, 1
    // + 1 = 2 does not.
    EXPECT_TRUE(Circle_IsInCircle({0, 0}, 1, {0.5, 0}, 2));
    EXPECT_FALSE(Circle_IsInCircle({0, 0}, 1, {1, 0}, 2)); // touching inside
    EXPECT_FALSE(Point_IsInCircle({0, 0}, {0, 0}, 0));
}

TEST(CalculateRect, BorderNearness)
{
    const cv::Mat image(100, 100, CV_8UC1);
    // The gap is 10 on all four sides. A gap equal to the margin does not count as near; 10.5 in
    // the next case does.
    EXPECT_FALSE(Rect_IsNearMatBorder(image, {10, 10, 80, 80}, 10));
    EXPECT_TRUE(Rect_IsNearMatBorder(image, {10, 10, 80, 80}, 10.5));
    EXPECT_TRUE(Rect_IsNearMatBorder(image, {-1, 10, 20, 20}, 0));
    // An empty image or an empty rectangle is reported as near, the answer that holds callers back
    // from treating it as interior.
    EXPECT_TRUE(Rect_IsNearMatBorder(cv::Mat(), {10, 10, 20, 20}, 0));
    EXPECT_FALSE(Rect_IsNearRectBorder({0, 0, 100, 100}, {10, 10, 80, 80}, 10));
    EXPECT_TRUE(Rect_IsNearRectBorder({0, 0, 100, 100}, {10, 10, 85, 80}, 10));
    EXPECT_TRUE(Rect_IsNearRectBorder({0, 0, 100, 100}, {0, 0, 0, 0}, 0));
}

TEST(CalculateRect, TranslateInRectangle)
{
    const cv::Rect bounds(0, 0, 100, 100);
    cv::Rect out;
    // The right edge 110 passes the bound by 10, so x moves back to 80. The size is kept.
    ASSERT_TRUE(RectangleTranslateInRectangle({90, 20, 20, 20}, bounds, out));
    EXPECT_EQ(out, cv::Rect(80, 20, 20, 20));
    ASSERT_TRUE(RectangleTranslateInRectangle({-5, -5, 20, 20}, bounds, out));
    EXPECT_EQ(out, cv::Rect(0, 0, 20, 20));
    ASSERT_TRUE(RectangleTranslateInRectangle({5, 5, 20, 20}, bounds, out));
    EXPECT_EQ(out, cv::Rect(5, 5, 20, 20));
    // Refused although it lies inside the bounds, so position is not the sole condition. The next
    // case lies wholly outside and is not pulled in.
    EXPECT_FALSE(RectangleTranslateInRectangle({0, 0, 3, 3}, bounds, out));
    EXPECT_FALSE(RectangleTranslateInRectangle({200, 0, 30, 30}, bounds, out));
}

TEST(CalculateRect, ClampSizeInMat)
{
    cv::Rect out;
    // Width 2000 is cut to the maximum 1250 and height 5 is raised to the minimum 25.
    ASSERT_TRUE(Rect_ClampSizeInMat({10, 10, 2000, 5}, out, cv::Mat(800, 3000, CV_8UC1), 25, 1250));
    EXPECT_EQ(out, cv::Rect(10, 10, 1250, 25));
    // Here the image is the tighter limit: 1000 - 10 = 990 columns remain.
    ASSERT_TRUE(Rect_ClampSizeInMat({10, 10, 2000, 5}, out, cv::Mat(800, 1000, CV_8UC1), 25, 1250));
    EXPECT_EQ(out, cv::Rect(10, 10, 990, 25));
    EXPECT_FALSE(Rect_ClampSizeInMat({10, 10, 20, 5}, out, cv::Mat(), 25, 1250));
    EXPECT_FALSE(Rect_ClampSizeInMat({2000, 10, 20, 5}, out, cv::Mat(800, 1000, CV_8UC1), 25, 1250));
}

TEST(CalculateRect, PlacementHelpers)
{
    QRectF moved(0, 0, 4, 2);
    // The centre offset is half the size difference: 10 + (10 - 4) / 2 = 13 and 10 + (10 - 2) / 2
    // = 14.
    RectF_CenterOn(QRectF(10, 10, 10, 10), moved);
    EXPECT_EQ(moved, QRectF(13, 14, 4, 2));
    QRectF untouched(1, 1, 0, 2);
    RectF_CenterOn(QRectF(10, 10, 10, 10), untouched);
    EXPECT_EQ(untouched, QRectF(1, 1, 0, 2));
    EXPECT_EQ(Rect_Center({0, 0, 5, 4}), cv::Point2d(2.5, 2));
    EXPECT_EQ(RectF_SquareAroundPoint(QPointF(5, 5), 4), QRectF(3, 3, 4, 4));
    // shift -2.5 truncated toward zero to -2
    EXPECT_EQ(Rect_CenterOnPoint({0, 0, 10, 10}, {2.5, 7.9}), cv::Rect(-2, 2, 10, 10));
    EXPECT_EQ(Rect_CenterOnPoint({0, 0, 0, 10}, {2.5, 7.9}), cv::Rect());
    // The stale entry proves that the results replace the old content instead of being appended.
    std::vector<cv::Rect> out{{1, 1, 1, 1}};
    // 1 * 1.5 + 10 = 11.5 becomes 11, and the width 4.5 becomes 4.
    ASSERT_TRUE(Rects_ScaleAndShift({{1, 2, 3, 4}}, out, 1.5, 10, 20));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], cv::Rect(11, 23, 4, 6));
    EXPECT_FALSE(Rects_ScaleAndShiftIfAny({}, out, 2, 0, 0));
    // Ties go to the even number, and the offset uses the size after rounding: (5 - 2) / 2 = 1.5
    // gives 2, so x is 12.
    EXPECT_EQ(Rect_ScaleAboutCenter({10, 10, 5, 5}, 0.5), cv::Rect(12, 12, 2, 2)); // 2.5 -> 2, 1.5 -> 2
    EXPECT_EQ(Rect_ScaleAboutCenter({10, 10, 7, 7}, 0.5), cv::Rect(12, 12, 4, 4)); // 3.5 -> 4, 1.5 -> 2
    // Unlike scaling about the centre, 1.5 becomes 1 here, and the position is scaled too.
    EXPECT_EQ(Rect_Scale({3, 3, 5, 5}, 0.5), cv::Rect(1, 1, 2, 2));
    EXPECT_EQ(RectF_Scale(QRectF(1, 1, 0, 1), 2), QRectF(0, 0, 0, 0));
    // The sign of the amount is ignored: -2 shrinks each side by 2.
    EXPECT_EQ(Rect_Deflate({0, 0, 10, 10}, -2), cv::Rect(2, 2, 6, 6));
    EXPECT_EQ(Rect_Deflate({0, 0, 10, 10}, 5), cv::Rect());
    EXPECT_DOUBLE_EQ(Rect_Diagonal({0, 0, 3, 4}), 5);
}

TEST(CalculateRect, PadToRect)
{
    cv::Mat out;
    const cv::Mat image(2, 3, CV_8UC1, cv::Scalar(9));
    // The rectangle is in image coordinates, so image pixel (0, 0) lands at column 1, row 2 of the
    // output. The 2 * 3 image pixels stay and the rest is zero.
    ASSERT_TRUE(Mat_PadToRect(image, out, {-1, -2, 6, 5}));
    EXPECT_EQ(out.size(), cv::Size(6, 5));
    EXPECT_EQ(out.at<uchar>(2, 1), 9);
    EXPECT_EQ(out.at<uchar>(0, 0), 0);
    EXPECT_EQ(cv::countNonZero(out), 6);
    // Two columns cannot hold an image of three, and nothing is cropped.
    EXPECT_FALSE(Mat_PadToRect(image, out, {0, 0, 2, 2}));
    EXPECT_FALSE(Mat_PadToRect(cv::Mat(), out, {0, 0, 2, 2}));
}

TEST(CalculateRect, NearestByCenter)
{
    cv::Rect out;
    EXPECT_FALSE(Rects_NearestByCenter({}, {0, 0, 1, 1}, out));
    // The target centre is (10, 10), and the last two candidates share the centre (11, 11).
    ASSERT_TRUE(Rects_NearestByCenter({{50, 50, 2, 2}, {10, 10, 2, 2}, {9, 9, 4, 4}}, {0, 0, 20, 20}, out));
    EXPECT_EQ(out, cv::Rect(10, 10, 2, 2)); // equal distance: the first stays
}

TEST(CalculateRect, SimilarSizeAndRatios)
{
    EXPECT_TRUE(Rects_SimilarSize({0, 0, 4, 4}, {100, 50, 4, 4}, 1.0));
    // Areas 16 / 64 give exactly 0.25, and the limit itself is accepted.
    EXPECT_TRUE(Rects_SimilarSize({0, 0, 4, 4}, {3, 3, 8, 8}, 0.25));
    EXPECT_FALSE(Rects_SimilarSize({0, 0, 4, 4}, {3, 3, 8, 8}, 0.26));
    // Identical rectangles fail even at a limit of 0, so the ratio is not the sole condition.
    EXPECT_FALSE(Rects_SimilarSize({0, 0, 4, 3}, {0, 0, 4, 3}, 0.0));
    double size = -1, value = -1;
    Rects_SizeAndValueRatios({0, 0, 4, 4}, {0, 0, 8, 8}, 10, 20, size, value);
    EXPECT_DOUBLE_EQ(size, 0.25);
    EXPECT_DOUBLE_EQ(value, 0.5);
    // Lowering the first value to 5 zeroes both ratios, although the size ratio alone would still
    // be 0.25.
    Rects_SizeAndValueRatios({0, 0, 4, 4}, {0, 0, 8, 8}, 5, 20, size, value);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(Rects_SimilarSizeAndValue({0, 0, 4, 4}, {0, 0, 8, 8}, 10, 20, 0.25, 0.5));
    EXPECT_FALSE(Rects_SimilarSizeAndValue({0, 0, 4, 4}, {0, 0, 8, 8}, 10, 20, 0.25, 0.6));
    EXPECT_TRUE(Rect_CheckSizeAndRatio({0, 0, 100, 20}, 20, 5));
    EXPECT_FALSE(Rect_CheckSizeAndRatio({0, 0, 100, 20}, 20, 4.9));
    // The ratio 100 / 19 is well below 10, so the short side of 19 is what fails.
    EXPECT_FALSE(Rect_CheckSizeAndRatio({0, 0, 100, 19}, 20, 10));
}

TEST(CalculateRect, PointLists)
{
    std::vector<cv::Point2d> pts{{0, 0}, {1, 0}, {2, 0}};
    // Each point has a neighbour at distance 1 in the other list. At 3.5 the last one is 1.5 away
    // from (2, 0).
    EXPECT_TRUE(Points_AreClose(pts, {{1, 1}, {0, -1}, {3, 0}}));
    EXPECT_FALSE(Points_AreClose(pts, {{1, 1}, {0, -1}, {3.5, 0}}));
    EXPECT_FALSE(Points_AreClose(pts, {{0, 0}}));
    // Rotates the list in place and keeps the cyclic order, so index 3 below is one past the end.
    ASSERT_TRUE(Contour_StartAtIndex(pts, 2));
    EXPECT_EQ(pts, (std::vector<cv::Point2d>{{2, 0}, {0, 0}, {1, 0}}));
    EXPECT_FALSE(Contour_StartAtIndex(pts, 3));
    std::vector<cv::Point2d> none;
    EXPECT_FALSE(Contour_StartAtIndex(none, 0));
    const std::vector<cv::Point2d> turned = Points_Rotate({{2, 1}}, CV_PI, {1, 1});
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_NEAR(turned[0].x, 0, 1e-12);
    EXPECT_NEAR(turned[0].y, 1, 1e-12);
    // A true rotation would shift y by about 1e-9. The exact comparison shows that such a tiny
    // angle returns the points unchanged.
    EXPECT_EQ(Points_Rotate({{2, 1}}, 1e-9, {1, 1})[0], cv::Point2d(2, 1));
    std::vector<cv::Point> ints{{1, 2}};
    Points_Translate(ints, {3, -1});
    EXPECT_EQ(ints[0], cv::Point(4, 1));
    EXPECT_EQ(Points_Translate2d({{1, 1}}, {0.5, 0.5})[0], cv::Point2d(1.5, 1.5));
}

TEST(CalculateRect, StdDevAndMean)
{
    double sd = -1, mean = -1;
    // An empty list writes nothing, so the starting value survives.
    Values_StdDevAndMean({}, sd, mean);
    EXPECT_EQ(sd, -1);
    Values_StdDevAndMean({4}, sd, mean);
    EXPECT_EQ(sd, 0);
    EXPECT_EQ(mean, 4);
    // Squared deviations from 5 add up to 32 and are divided by 8 - 1, the sample form. A single
    // value, as above, gives 0.
    Values_StdDevAndMean({2, 4, 4, 4, 5, 5, 7, 9}, sd, mean);
    EXPECT_DOUBLE_EQ(mean, 5);
    EXPECT_NEAR(sd, std::sqrt(32.0 / 7.0), 1e-12);
    double sx, sy, mx, my;
    Points_StdDevAndMean({{1, 10}, {3, 10}}, sx, sy, mx, my);
    EXPECT_DOUBLE_EQ(mx, 2);
    EXPECT_DOUBLE_EQ(my, 10);
    EXPECT_NEAR(sx, std::sqrt(2.0), 1e-12);
    EXPECT_DOUBLE_EQ(sy, 0);
}

TEST(CalculateRect, LimitsStepBySmallerSide)
{
    struct Row {
        int width, height, step;
    };
    // The smaller side picks the step, with changes at 200, 500, 1500 and 5000. From 10000 on it
    // falls back to 1.
    const Row rows[] = {{199, 5000, 1},   {200, 200, 2},     {499, 800, 2},       {500, 700, 5},
                        {1000, 800, 5},   {1500, 1499, 5},   {1500, 1500, 10},    {4999, 6000, 10},
                        {5000, 9000, 25}, {12000, 9000, 25}, {12000, 10000, 1},   {10000, 10000, 1}};
    for (const Row& r : rows)
        EXPECT_EQ(Rect_LimitsStep(r.width, r.height), r.step) << r.width << " x " << r.height;
}

TEST(CalculateRect, LimitsInEitherOrder)
{
    // Limits count from 1 and include both ends: x = 101 - 1 = 100, width = 300 - 101 + 1 = 200.
    EXPECT_EQ(Rect_FromLimits(101, 300, 51, 200), cv::Rect(100, 50, 200, 150));
    EXPECT_EQ(Rect_FromLimits(300, 101, 200, 51), cv::Rect(100, 50, 200, 150));
    EXPECT_EQ(Rect_FromLimits(7, 7, 1, 1), cv::Rect(6, 0, 1, 1));
}
