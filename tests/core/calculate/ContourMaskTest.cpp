/*
 * Checks how polygon outlines become 8-bit masks for processing and for preview, along with the
 * helpers that measure a mask and build a circle. Expected masks are rebuilt step by step with the
 * contour helpers and OpenCV: contract the outline, round it to integer points, fill it, blur the
 * whole image, then crop to the returned rectangle. One test repeats the fill and blur in a Python
 * script as a second opinion. Failed calls are checked for their codes and for what they leave in
 * the outputs.
 */
#include "calculate/Calculate_ContourMask.h"
#include "calculate/Calculate_Mask.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "support/ExternalTools.h"
#include "support/TestImages.h"

namespace {

// The concave vertex makes contraction and filling harder than for a convex shape, where a
// bounding hull would give the same mask.
Calculate::ContourF ContourMaskPolygon(double x, double y)
{
    // A pentagon with one concave vertex.
    return {QPointF(x, y), QPointF(x + 40, y + 2), QPointF(x + 44, y + 30), QPointF(x + 20, y + 18),
            QPointF(x + 2, y + 34)};
}

// Measures the rounded integer points, since those are what gets filled.
cv::Rect ContourMaskBox(const Calculate::ContoursF& contours)
{
    return Calculate::Contours_BoundingRect(Calculate::Contours_ToIntPoints(contours));
}

// An edge width with the contraction steps and blur sigma it should lead to.
struct ContourMaskEdgeCase {
    int edge;
    std::vector<int> contractions;
    double sigma;
};

class ContourMaskEdgeTest : public ::testing::TestWithParam<ContourMaskEdgeCase>
{
};

} // namespace

TEST_P(ContourMaskEdgeTest, ContractsBlursAndGrowsByTheGradualEdge)
{
    const ContourMaskEdgeCase& c = GetParam();
    const cv::Mat image(120, 140, CV_16UC3, cv::Scalar::all(0));
    // The polygon lies far enough from the image border that even the widest edge, 10, needs no
    // clipping of the rectangle.
    const Calculate::ContoursF contours = {ContourMaskPolygon(30, 30)};
    cv::Mat mask;
    cv::Rect rect;
    int code = 0;
    ASSERT_TRUE(Calculate::Contours_CreateProcessMask(image, contours, c.edge, true, mask, rect, code));
    EXPECT_EQ(code, Calculate::CONTOUR_MASK_OK);

    Calculate::ContoursF contracted = contours;
    // Steps apply one after another to the already contracted outline, so their order and number
    // matter.
    for (int n : c.contractions)
        Calculate::Contours_ExpandOrContractAll(contracted, n);
    // The rectangle grows by one pixel more than the edge, even for edge 0.
    const int grow = c.edge + 1;
    const cv::Rect box = ContourMaskBox(contracted);
    EXPECT_EQ(rect, cv::Rect(box.x - grow, box.y - grow, box.width + 2 * grow, box.height + 2 * grow));
    ASSERT_EQ(mask.size(), rect.size());
    ASSERT_EQ(mask.type(), CV_8UC1);

    cv::Mat expected = cv::Mat::zeros(image.rows, image.cols, CV_8UC1);
    cv::fillPoly(expected, Calculate::Contours_ToIntPoints(contracted), cv::Scalar(255), cv::LINE_8);
    // The blur runs on the full image before cropping; blurring the crop would reflect at its
    // border and change the outer pixels.
    if (c.sigma > 0)
        cv::GaussianBlur(expected, expected, cv::Size(), c.sigma, c.sigma, cv::BORDER_REFLECT_101);
    EXPECT_EQ(TestImage_MaxDiff(mask, expected(rect)), 0.0);
    // Without a gradual edge the mask is strictly two-valued.
    if (c.edge == 0) {
        cv::Mat other = (mask != 0) & (mask != 255);
        EXPECT_EQ(cv::countNonZero(other), 0);
    }
}

// Sigma is edge / 2 + 0.1, for example 7 / 2 + 0.1 = 3.6, and wider edges add a further
// contraction step.
INSTANTIATE_TEST_SUITE_P(Edges, ContourMaskEdgeTest,
                         ::testing::Values(ContourMaskEdgeCase{0, {}, 0.0}, ContourMaskEdgeCase{3, {}, 1.6},
                                           ContourMaskEdgeCase{4, {1}, 2.1}, ContourMaskEdgeCase{7, {1, 2}, 3.6},
                                           ContourMaskEdgeCase{10, {1, 2, 3}, 5.1}));

TEST(ContourMask, BorderContourIsClippedAndInvertedCoversTheImage)
{
    const cv::Mat image(60, 80, CV_8UC1, cv::Scalar(0));
    const Calculate::ContoursF border = {{QPointF(0, 0), QPointF(30, 0), QPointF(30, 20), QPointF(0, 20)}};
    cv::Mat mask;
    cv::Rect rect;
    int code = 0;
    ASSERT_TRUE(Calculate::Contours_CreateProcessMask(image, border, 2, true, mask, rect, code));
    // Growth is 2 + 1 = 3, so the right and bottom ends are 30 + 3 and 20 + 3, while the left and
    // top are cut off at 0.
    EXPECT_EQ(rect, cv::Rect(0, 0, 33, 23));
    EXPECT_EQ(mask.size(), rect.size());

    // Passing false selects the outside, so the rectangle has to cover the whole image and the
    // contour interior becomes 0.
    ASSERT_TRUE(Calculate::Contours_CreateProcessMask(image, border, 0, false, mask, rect, code));
    EXPECT_EQ(rect, cv::Rect(0, 0, 80, 60));
    EXPECT_EQ(mask.at<uchar>(10, 10), 0);
    EXPECT_EQ(mask.at<uchar>(50, 70), 255);
}

TEST(ContourMask, FailuresKeepTheOutputs)
{
    // Recognisable starting values show whether a failed call wrote to the outputs.
    cv::Mat mask(3, 3, CV_8UC1, cv::Scalar(7));
    cv::Rect rect(1, 2, 3, 3);
    int code = 0;
    const Calculate::ContoursF one = {ContourMaskPolygon(1, 1)};
    // An image only 9 pixels wide yields code 102, and an empty contour list yields 100.
    EXPECT_FALSE(Calculate::Contours_CreateProcessMask(cv::Mat(50, 9, CV_8UC1), one, 4, true, mask, rect, code));
    EXPECT_EQ(code, 102);
    EXPECT_FALSE(Calculate::Contours_CreateProcessMask(cv::Mat(50, 50, CV_8UC1), {}, 4, true, mask, rect, code));
    EXPECT_EQ(code, 100);
    EXPECT_EQ(rect, cv::Rect(1, 2, 3, 3));
    EXPECT_EQ(mask.at<uchar>(0, 0), 7);
}

TEST(ContourMask, EdgeFourMatchesAnIndependentFillAndBlur)
{
    const cv::Mat image(90, 100, CV_8UC1, cv::Scalar(0));
    const Calculate::ContoursF contours = {ContourMaskPolygon(20, 25)};
    cv::Mat mask;
    cv::Rect rect;
    int code = 0;
    ASSERT_TRUE(Calculate::Contours_CreateProcessMask(image, contours, 4, true, mask, rect, code));

    Calculate::ContoursF contracted = contours;
    // Edge 4 calls for a single contraction by 1 and a sigma of 4 / 2 + 0.1 = 2.1, the value used
    // in the script.
    Calculate::Contours_ExpandOrContractAll(contracted, 1);
    QStringList points;
    const Calculate::ContoursI integer = Calculate::Contours_ToIntPoints(contracted);
    for (const cv::Point& p : integer.front())
        points << QString::number(p.x) << QString::number(p.y);
    // The script receives the input path, the output path and then the points as alternating x and
    // y values.
    const QByteArray script = R"(import sys
import cv2, numpy as np
src = cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED)
v = [int(a) for a in sys.argv[3:]]
poly = np.array(v, dtype=np.int32).reshape(-1, 2)
m = np.zeros(src.shape[:2], np.uint8)
cv2.fillPoly(m, [poly], 255, cv2.LINE_8)
m = cv2.GaussianBlur(m, (0, 0), 2.1, sigmaY=2.1, borderType=cv2.BORDER_REFLECT_101)
cv2.imwrite(sys.argv[2], m)
)";
    QTemporaryDir dir;
    QString error;
    const cv::Mat reference = SystemPython_ImageThroughScript(dir.path(), script, image, points, error);
    ASSERT_FALSE(reference.empty()) << error.toStdString();
    // One grey level of tolerance allows for blur rounding that differs between OpenCV builds.
    EXPECT_LE(TestImage_MaxDiff(mask, reference(rect)), 1.0);
}

TEST(ContourMask, PreviewUsesSigmaEdgeWithoutContraction)
{
    const cv::Mat image(60, 70, CV_16UC1, cv::Scalar(0));
    const Calculate::ContoursF contours = {ContourMaskPolygon(10, 10)};
    cv::Mat mask;
    // The preview blurs with the edge width itself as sigma and returns a full-size mask. Here
    // true gives 0 inside the contour, the opposite of Contours_CreateProcessMask.
    ASSERT_TRUE(Calculate::Contours_CreatePreviewMask(image, contours, 3, true, mask));
    cv::Mat expected = cv::Mat::zeros(60, 70, CV_8UC1);
    cv::fillPoly(expected, Calculate::Contours_ToIntPoints(contours), cv::Scalar(255), cv::LINE_8);
    cv::GaussianBlur(expected, expected, cv::Size(), 3, 3, cv::BORDER_REFLECT_101);
    expected = 255 - expected;
    EXPECT_EQ(TestImage_MaxDiff(mask, expected), 0.0);
    // Unlike the process mask, a failed preview clears the mask it was given.
    EXPECT_FALSE(Calculate::Contours_CreatePreviewMask(image, {}, 3, false, mask));
    EXPECT_TRUE(mask.empty());
}

TEST(ContourMask, BoundingRectOfOneOutline)
{
    cv::Mat mask = cv::Mat::zeros(30, 40, CV_8UC1);
    cv::Rect rect;
    EXPECT_FALSE(Calculate::Mask_BoundingRectOfSingleOutline(mask, rect));
    // A value of 3 is enough, since any nonzero pixel belongs to the outline.
    mask(cv::Rect(5, 6, 10, 4)).setTo(3);
    ASSERT_TRUE(Calculate::Mask_BoundingRectOfSingleOutline(mask, rect));
    EXPECT_EQ(rect, cv::Rect(5, 6, 10, 4));
    // A second separate region makes the rectangle ambiguous, so the call fails.
    mask(cv::Rect(25, 20, 3, 3)).setTo(255);
    EXPECT_FALSE(Calculate::Mask_BoundingRectOfSingleOutline(mask, rect));
    EXPECT_FALSE(Calculate::Mask_BoundingRectOfSingleOutline(cv::Mat(30, 40, CV_16UC1, cv::Scalar(1)), rect));
}

TEST(ContourMask, CirclePolygonPointCountsAndFirstPointBelow)
{
    // The point count is the radius with its fraction cut off, held between 6 and 30: 4.5 gives 6,
    // 17.9 gives 17 and 40 gives 30.
    const std::pair<double, int> cases[] = {{4.5, 6}, {6.0, 6}, {17.9, 17}, {30.0, 30}, {40.0, 30}};
    for (const auto& [radius, count] : cases) {
        const Calculate::ContourF c = Calculate::Contour_CirclePolygon(cv::Point2d(50.5, 40.25), radius);
        ASSERT_EQ(c.size(), count) << radius;
        EXPECT_DOUBLE_EQ(c[0].x(), 50.5);
        // Image y grows downwards, so adding the radius puts the first point directly below the
        // centre.
        EXPECT_DOUBLE_EQ(c[0].y(), 40.25 + radius);
        for (const QPointF& p : c)
            EXPECT_NEAR(std::hypot(p.x() - 50.5, p.y() - 40.25), radius, 1e-9);
    }
}
