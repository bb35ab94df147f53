#pragma once
#include <QRectF>
#include <QVector>
#include <opencv2/core.hpp>
#include <vector>

// Target handling of the planetary analysis: planet disk rectangles, the planet's
// outline and the registration tile centres placed along it.
namespace Calculate {

// Largest rectangle (strictly larger wins) containing the point; false with a zero rectangle when none.
bool Rects_LargestContainingPoint(const cv::Point& point, const std::vector<cv::Rect>& rects, cv::Rect& out);
// Drops rectangles below percentage % of the largest area; returns the new count.
int Rects_RemoveSmall(std::vector<cv::Rect>& rects, double percentage);
// Mean centre and size of the rectangles with positive sides; zero when none.
QRectF RectF_Mean(const QVector<QRectF>& rects);
// Moves non-empty rectangles by (dx, dy), others become zero; out may be the input list.
int Rects_Offset(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, int dx, int dy);
// Largest outer contour of the bright clusters above background + offset (8-bit units)
// in region, in image coordinates; empty when none or 8 px long or less.
std::vector<cv::Point> ContourOfMainPlanet(const cv::Mat& image, const cv::Rect& region, int offset);
// Points moved away from (factor > 1) or toward the centroid.
std::vector<cv::Point> Contour_ScaleAroundCentroid(const std::vector<cv::Point>& contour, double factor);
// Tile centres every spacing pixels along the smoothed contour, scaled about their box.
bool Tiles_AlongContour(const std::vector<cv::Point>& contour, std::vector<cv::Point>& centres, double& perimeter,
                        const cv::Mat& image, double spacing, double scale);
// Five-point running mean; with clean, redrawn and cleaned morphologically in a mask of maskSize.
std::vector<cv::Point> Contour_Smooth(const std::vector<cv::Point>& contour, const cv::Size& maskSize, bool clean);
// Resamples only contours of at least 3 points and half a spacing in length (spacing >= 1).
int Contour_ResampleIfLongEnough(const std::vector<cv::Point>& contour, std::vector<cv::Point2d>& out,
                                 double spacing);
// Points every spacing pixels along the closed outline, starting at its first point.
int Contour_ResampleByArcLength(const std::vector<cv::Point>& contour, std::vector<cv::Point2d>& out,
                                double spacing);
// The point at distance from a toward b (the midpoint when a and b coincide).
void Point_AtDistance(const cv::Point2d& a, const cv::Point2d& b, cv::Point2d& out, double distance);
// Scales the point set by factor keeping its bounding box centred where it was.
void Points_ScaleAboutBoundingBox(const std::vector<cv::Point2d>& points, std::vector<cv::Point2d>& out,
                                  double factor);
void Points_Offset(const std::vector<cv::Point2d>& points, std::vector<cv::Point2d>& out, const cv::Point2d& offset);
std::vector<cv::Point> Points_ToNearestInt(const std::vector<cv::Point2d>& points);

// | |PA| + |PB| - |AB| | below tolerance.
bool Point_IsOnSegment(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b, double tolerance);
// One Sutherland-Hodgman step: side 0 keeps x >= left, 1 x <= right, 2 y >= top, 3 y <= bottom.
std::vector<cv::Point2f> Polygon_ClipToRectSide(const std::vector<cv::Point2f>& polygon, int side,
                                                const cv::Rect2f& rect);
// Moves the non-empty rectangles lying inside bound, others become zero.
int Rects_OffsetIfInside(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, const cv::Point& offset,
                         const cv::Rect& bound);
// 2 x 4 overlapping tiles of an area (coordinates from the area's corner) with their inner
// parts (coordinates inside each tile). 0 for an empty area, 1 when not split, else 8.
int Rect_SplitInEightTiles(const cv::Rect& area, std::vector<cv::Rect>& topOuter, std::vector<cv::Rect>& topInner,
                           std::vector<cv::Rect>& bottomOuter, std::vector<cv::Rect>& bottomInner, int pixelLimit);
// Four overlapping vertical strips of an area of at least 500 x 500.
bool Rect_SplitInFourStrips(const cv::Rect& area, std::vector<cv::Rect>& outer, std::vector<cv::Rect>& inner);
// Two overlapping halves of an area of at least 300 x 300 whose inner parts meet at the middle.
bool Rect_SplitInTwoOverlapping(const cv::Rect& area, std::vector<cv::Rect>& outer, std::vector<cv::Rect>& inner);

} // namespace Calculate
