#pragma once
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

// Rectangles, points and circles: pure helpers, safe from any thread.
// The zero rectangle (0, 0, 0, 0) stands for "no rectangle"; areas are
// width * height in integers.
namespace Calculate {

// Rectangles of images.

// width * height without int overflow.
int64_t Rect_Area(const cv::Rect& rect);
// (0, 0, columns, rows); the zero rectangle for an empty image.
cv::Rect Mat_GetRect(const cv::Mat& image);
// Overlap of a and b; the zero rectangle when they do not overlap.
cv::Rect Rect_Intersection(const cv::Rect& a, const cv::Rect& b);
// Grows by dx, dy on each side (negative shrinks). 0, 0 returns rect as is;
// otherwise the zero rectangle when a side is no longer positive.
cv::Rect Rect_Inflate(const cv::Rect& rect, int dx, int dy);
// False for an empty image or a rectangle of area 0.
bool IsRectInMat(const cv::Rect& rect, const cv::Mat& image);
// True when a lies inside b; false when either area is 0.
bool IsRectInRect(const cv::Rect& a, const cv::Rect& b);
// Keeps rect's x, y; each side of its part inside the image is limited to
// maxSide or raised to minSide, then cut by the image. True when not empty.
bool Rect_ClampSizeInMat(const cv::Rect& rect, cv::Rect& out, const cv::Mat& image, int minSide, int maxSide);
// True when a gap to the image border is below margin (or image/rect empty).
bool Rect_IsNearMatBorder(const cv::Mat& image, const cv::Rect& rect, double margin);
// True when an edge of inner is closer than margin to the same edge of
// outer, or inner is not wholly inside outer (or an area is 0).
bool Rect_IsNearRectBorder(const cv::Rect& outer, const cv::Rect& inner, double margin);
// Moves rect, keeping its size, so that it lies inside bounds (at 0, 0).
// False for pieces smaller than 10 pixels or no overlap.
bool RectangleTranslateInRectangle(const cv::Rect& rect, const cv::Rect& bounds, cv::Rect& out);

// Limits counted from 1 and inclusive, as the crop and copy panels show them.

// The rectangle of the limits, each direction given in either order.
cv::Rect Rect_FromLimits(int firstColumn, int lastColumn, int firstRow, int lastRow);
// The step of the limit boxes for an image of width x height: 1, 2, 5, 10
// or 25 by the smaller side (1 again from 10,000 on).
int Rect_LimitsStep(int width, int height);

// Conversions and placement.

QRectF RectToQRectF(const cv::Rect& rect);
// Corner rounded down, sides rounded up; zero rectangle for a side <= 0.
cv::Rect QRectFToRect(const QRectF& rectF);
// Centres moved on reference when both have positive sides.
void RectF_CenterOn(const QRectF& reference, QRectF& moved);
cv::Point2d Rect_Center(const cv::Rect& rect);
QRectF RectF_SquareAroundPoint(const QPointF& centre, double side);
// Same size, centre moved to point (shift truncated toward zero).
cv::Rect Rect_CenterOnPoint(const cv::Rect& rect, const cv::Point2d& point);
// out = (dx + x*f, dy + y*f, w*f, h*f), each product truncated.
bool Rects_ScaleAndShift(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, double factor, int dx, int dy);
// False for an empty list, else Rects_ScaleAndShift.
bool Rects_ScaleAndShiftIfAny(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, double factor, int dx,
                              int dy);

// Points, distances and circles.

// Inside columns x .. x + width - 1 and rows y .. y + height - 1.
bool IsPointInRect(const cv::Point2d& point, const cv::Rect& rect);
bool IsCircleInRect(const cv::Point2d& centre, double radius, const cv::Rect& rect);
// The border counts as inside.
bool Point_IsWithinRadius(const cv::Point2d& centre, const cv::Point2d& point, double radius);
// All four corners, taken one pixel beyond the last column and row.
bool Rect_IsInCircle(const cv::Rect& rect, const cv::Point2d& centre, double radius);
double Point_DistanceToRectBorder(const cv::Point2d& point, const cv::Rect& rect);
double Distance_Point2d(const cv::Point2d& a, const cv::Point2d& b);
// Rotation about the origin, angle in radians.
cv::Point2d Point_Rotate(const cv::Point2d& point, double angle);
cv::Point2d Point_RotateAboutCenter(const cv::Point2d& point, double angle, const cv::Point2d& centre);
// Mean point; (0, 0) for an empty list.
cv::Point2d Points_Centroid(const std::vector<cv::Point2d>& points);

// Comparisons and shape tests.

// Overlap of a moved to b's corner against the larger area.
bool Rects_SimilarSize(const cv::Rect& a, const cv::Rect& b, double minRatio);
// Both outputs 0 unless the boxes and values are large enough.
void Rects_SizeAndValueRatios(const cv::Rect& a, const cv::Rect& b, double valueA, double valueB,
                              double& sizeRatioOut, double& valueRatioOut);
bool Rects_SimilarSizeAndValue(const cv::Rect& a, const cv::Rect& b, double valueA, double valueB,
                               double minSizeRatio, double minValueRatio);
bool Rect_CheckSizeAndRatio(const cv::Rect& rect, int minSide, double maxRatio);

// Smaller helpers.

cv::Rect Rect_Scale(const cv::Rect& rect, double factor);
cv::Rect Rect_ScaleAboutCenter(const cv::Rect& rect, double factor);
QRectF RectF_Scale(const QRectF& rectF, double factor);
// Shrunk by |margin| on every side; the zero rectangle when nothing is left.
cv::Rect Rect_Deflate(const cv::Rect& rect, int margin);
// Zero border so that the image fills rect's size at (|x|, |y|).
// False for an empty image or a rect that does not hold the image.
bool Mat_PadToRect(const cv::Mat& image, cv::Mat& out, const cv::Rect& rect);
double Rects_CenterDistance(const cv::Rect& a, const cv::Rect& b);
bool Rects_NearestByCenter(const std::vector<cv::Rect>& rects, const cv::Rect& reference, cv::Rect& out);
double Rect_Diagonal(const cv::Rect& rect);
bool Point_IsInCircle(const cv::Point2d& centre, const cv::Point2d& point, double radius);
// Circle 1 strictly inside circle 2.
bool Circle_IsInCircle(const cv::Point2d& centre1, double radius1, const cv::Point2d& centre2, double radius2);
// Same length and every pair within one pixel in x and y.
bool Points_AreClose(const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b);
void Points_Translate(std::vector<cv::Point>& points, const cv::Point& offset);
std::vector<cv::Point2d> Points_Translate2d(const std::vector<cv::Point2d>& points, const cv::Point2d& offset);
std::vector<cv::Point2d> Points_Copy2d(const std::vector<cv::Point2d>& points);
std::vector<cv::Point2d> Points_Copy2d(const std::vector<cv::Point>& points);
// About centre, or the origin when centre is exactly (0, 0); radians.
std::vector<cv::Point2d> Points_Rotate(const std::vector<cv::Point2d>& points, double angle,
                                       const cv::Point2d& centre);
// Rotates the list cyclically so that points[index] comes first.
bool Contour_StartAtIndex(std::vector<cv::Point2d>& points, int index);
bool Contour_StartAtIndex(std::vector<cv::Point>& points, int index);
bool Contour_StartAtIndex(QVector<QPointF>& points, int index);
// Mean and sample standard deviation; nothing for an empty list.
void Values_StdDevAndMean(const std::vector<double>& values, double& stdDevOut, double& meanOut);
void Points_StdDevAndMean(const std::vector<cv::Point2d>& points, double& stdDevXOut, double& stdDevYOut,
                          double& meanXOut, double& meanYOut);

} // namespace Calculate
