#pragma once
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <opencv2/core.hpp>
#include <vector>

// Geometry of closed contours drawn on an image: a contour is a list of vertices
// in image pixels, the last one joining the first.
namespace Calculate {

using ContourF = QVector<QPointF>;
using ContoursF = QVector<ContourF>;
using ContourI = std::vector<cv::Point>;
using ContoursI = std::vector<ContourI>;

// 0 collinear (|v| <= 1e-12), 1 for v > 0, 2 otherwise.
int Points_Orientation(const QPointF& p, const QPointF& q, const QPointF& r);
// q lies in the box spanned by p and r, ends included.
bool Point_IsOnSegment(const QPointF& p, const QPointF& q, const QPointF& r);
// Touching counts as intersecting.
bool Segments_Intersect(const QPointF& p1, const QPointF& q1, const QPointF& p2, const QPointF& q2);
double Point_DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b);
double Distance_PointF(const QPointF& a, const QPointF& b);
// Edges meeting at a shared (equal) vertex are not tested against each other.
// A vertex that is not finite counts as a crossing.
bool Contour_SelfIntersects(const ContourF& contour);

// True, with out set, when the minimum-area rectangle has both sides >= minSide.
bool Contour_MinAreaRect(const ContourF& points, cv::RotatedRect& out, double minSide);
// At least three finite vertices, a minimum-area rectangle of sides >= minSide, no crossing edges.
bool Contour_IsValid(const ContourF& contour, double minSide);
// Every vertex within 0 <= x < cols and 0 <= y < rows (NaN is not); true for an empty contour.
bool Contour_IsInsideMat(const ContourF& contour, const cv::Mat& image);
// True when the enclosing circle has a radius of at least 1.
bool Contour_MinEnclosingCircle(const ContourF& contour, cv::Point2d& centreOut, double& radiusOut);
// Index and bounding box of the contour of largest positive area; -1 and zero box when none.
void Contours_LargestBoundingRect(const ContoursI& contours, int& indexOut, cv::Rect& rectOut);
// (min x, min y, max x - min x, max y - min y) over all points.
cv::Rect Contours_BoundingRect(const ContoursI& contours);

// In-place edits by nearest vertex or edge; the first wins among equal distances.
void Contour_RemoveNearestPoint(ContourF& contour, const QPointF& point);
void Contour_MoveNearestPoint(ContourF& contour, const QPointF& point);
void Contour_InsertPoint(ContourF& contour, const QPointF& point);
// Moves all vertices when every one is and stays inside rect; otherwise false, unchanged.
bool Contour_MoveInRect(ContourF& contour, const cv::Rect& rect, double dx, double dy);

// Rounds halves up (2.5 -> 3, -2.5 -> -2), within +-2^29; NaN gives 0.
ContourI Contour_ToIntPoints(const ContourF& contour);
ContoursI Contours_ToIntPoints(const ContoursF& contours);
std::vector<cv::Point2f> Contour_ToFloatPoints(const ContourF& contour);
ContourF Points_ToQPointF(const ContourI& points);
ContourF Points2d_ToQPointF(const std::vector<cv::Point2d>& points);

// Douglas-Peucker on the integer vertices; a copy for epsilon <= 0 or < 3 vertices.
ContourF Contour_ApproxPoly(const ContourF& contour, double epsilon, bool closed);
// Closed outline around a free-hand stroke of the given thickness; empty when none.
ContourF Contour_FromMouseDrawing(const ContourF& stroke, int thickness);
// Grows (or shrinks with contract) by n pixels; empty when the result is not valid.
ContourF Contour_ExpandOrContract(const ContourF& contour, bool contract, int n);
// Shrinks every contour by n, keeping those whose shrunk form would not be valid.
void Contours_ExpandOrContractAll(ContoursF& contours, int n);

// Open polyline: true when two non-neighbouring edges cross.
bool Polyline_SelfIntersects(const ContourF& points);
double Polygon_Area(const ContourF& points);
// Zero rectangle for an empty list or a side that is not positive.
QRectF Points_BoundingRectF(const ContourF& points);
// count vertices around centre + (0.5, 0.5); empty unless count > 2 and radius >= 1.
ContourF Contour_Circle(const cv::Point& centre, double radius, int count);
// Each vertex followed by count points evenly along the edge to the next.
ContourF Contour_Densify(const ContourF& points, int count);

} // namespace Calculate
