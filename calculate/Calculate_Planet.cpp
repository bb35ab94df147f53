/*
 * Geometry for finding a bright disc in an image, laying points along its outline and cutting
 * areas into overlapping tiles. Tiles_AlongContour chains the outline helpers: smoothing, which
 * may trace the shape again through ContourOfMainPlanet, then resampling at even steps, scaling
 * and rounding. The rectangle helpers work on lists and keep no state. The split functions build
 * on each other, from two parts to four strips to eight tiles, and their inner rectangles are
 * relative to the matching outer ones.
 */
#include "calculate/Calculate_Planet.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Objects.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

bool Rects_LargestContainingPoint(const cv::Point& point, const std::vector<cv::Rect>& rects, cv::Rect& out)
{
    out = cv::Rect();
    int best = 0;
    bool found = false;
    for (const cv::Rect& r : rects) {
        const int area = r.width * r.height;
        // The right and bottom edges are exclusive. The strict area test lets the first of equal
        // rectangles win and keeps empty ones out, as best starts at 0.
        if (area > best && r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height) {
            best = area;
            out = r;
            found = true;
        }
    }
    return found;
}

int Rects_RemoveSmall(std::vector<cv::Rect>& rects, double percentage)
{
    if (rects.empty())
        return 0;
    int largest = rects.front().width * rects.front().height;
    for (const cv::Rect& r : rects)
        largest = std::max(largest, r.width * r.height);
    // With a largest area of 400 and 25 percent the threshold is 100: an area of 100 stays and 99
    // goes.
    const double threshold = percentage / 100.0 * largest;
    rects.erase(std::remove_if(rects.begin(), rects.end(),
                               [threshold](const cv::Rect& r) { return r.width * r.height < threshold; }),
                rects.end());
    return static_cast<int>(rects.size());
}

// Averages centres and sizes over the rectangles that have an area; empty ones do not count in n.
// For x 0, width 10 and x 10, width 20, the centres 5 and 20 give 12.5 and the mean width is 15,
// so the result starts at x = 5.
QRectF RectF_Mean(const QVector<QRectF>& rects)
{
    double cx = 0, cy = 0, w = 0, h = 0;
    int n = 0;
    for (const QRectF& r : rects) {
        if (r.width() <= 0 || r.height() <= 0)
            continue;
        cx += r.x() + r.width() / 2;
        cy += r.y() + r.height() / 2;
        w += r.width();
        h += r.height();
        ++n;
    }
    if (n == 0)
        return QRectF(0, 0, 0, 0);
    cx /= n;
    cy /= n;
    w /= n;
    h /= n;
    return QRectF(cx - w / 2, cy - h / 2, w, h);
}

int Rects_Offset(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, int dx, int dy)
{
    // An empty list leaves out as it was.
    if (rects.empty())
        return 0;
    std::vector<cv::Rect> moved;
    moved.reserve(rects.size());
    // Empty rectangles become default ones instead of being dropped, so index i still means the
    // same entry in both lists.
    for (const cv::Rect& r : rects)
        moved.push_back(r.width * r.height != 0 ? cv::Rect(r.x + dx, r.y + dy, r.width, r.height) : cv::Rect());
    out = std::move(moved);
    return static_cast<int>(out.size());
}

std::vector<cv::Point> ContourOfMainPlanet(const cv::Mat& image, const cv::Rect& region, int offset)
{
    // A region reaching outside the image has no pixels to read there.
    if (image.empty() || !IsRectInMat(region, image))
        return {};
    cv::Mat grey;
    ConvertToGray(image(region), grey);
    double threshold = 0;
    Threshold_AboveBackground(grey, offset, threshold);
    cv::Mat mask;
    Mask_BrightClusters(grey, mask, threshold);
    if (mask.empty())
        return {};
    std::vector<std::vector<cv::Point>> contours;
    // Passing the region's corner as offset gives the points in coordinates of the whole image,
    // not of the region.
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS, region.tl());
    int best = -1;
    // Starts below zero so that a contour without area can still be chosen when there is nothing
    // larger.
    double bestArea = -1;
    for (size_t k = 0; k < contours.size(); ++k) {
        const double area = cv::contourArea(contours[k], false);
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int>(k);
        }
    }
    // Specks are dropped by perimeter: a square with corners 2 pixels apart measures 8 and gives
    // no contour.
    if (best < 0 || cv::arcLength(contours[best], true) <= 8)
        return {};
    return contours[best];
}

std::vector<cv::Point> Contour_ScaleAroundCentroid(const std::vector<cv::Point>& contour, double factor)
{
    if (contour.size() < 3)
        return {};
    // A factor this close to 1 skips the arithmetic, so the points come back exactly.
    if (factor > 0.9999 && factor < 1.0001)
        return contour;
    const cv::Moments m = cv::moments(contour);
    float cx, cy;
    // Points on one line enclose no area, and dividing by m00 would fail; the middle of the
    // bounding box then stands in for the centroid.
    if (m.m00 != 0) {
        cx = static_cast<float>(m.m10 / m.m00);
        cy = static_cast<float>(m.m01 / m.m00);
    } else {
        const cv::Rect box = cv::boundingRect(contour);
        cx = static_cast<float>(box.x + box.width * 0.5);
        cy = static_cast<float>(box.y + box.height * 0.5);
    }
    std::vector<cv::Point> out;
    out.reserve(contour.size());
    // Around a centre of 10 with factor 1.5, a point at 20 moves to 25.
    for (const cv::Point& p : contour)
        out.emplace_back(cvRound((p.x - cx) * factor + cx), cvRound((p.y - cy) * factor + cy));
    return out;
}

// The contour must be in the image's coordinates, as the image's size bounds the mask used for
// smoothing. On false, centres is empty, but perimeter may already be set.
bool Tiles_AlongContour(const std::vector<cv::Point>& contour, std::vector<cv::Point>& centres, double& perimeter,
                        const cv::Mat& image, double spacing, double scale)
{
    centres.clear();
    perimeter = 0;
    if (contour.size() < 3)
        return false;
    const std::vector<cv::Point> smooth = Contour_Smooth(contour, cv::Size(image.cols, image.rows), true);
    if (smooth.size() < 3)
        return false;
    // Measured on the smoothed outline before scaling, so scale does not change it.
    perimeter = cv::arcLength(smooth, true);
    std::vector<cv::Point2d> points;
    if (Contour_ResampleIfLongEnough(smooth, points, spacing) == 0)
        return false;
    std::vector<cv::Point2d> scaled;
    Points_ScaleAboutBoundingBox(points, scaled, scale);
    centres = Points_ToNearestInt(scaled);
    return !centres.empty();
}

// Replaces each point by the mean of itself and two neighbours on either side, then, with clean,
// redraws the shape as a mask and traces it anew. The traced outline can have another number of
// points, and can be empty when nothing is found.
std::vector<cv::Point> Contour_Smooth(const std::vector<cv::Point>& contour, const cv::Size& maskSize, bool clean)
{
    const int n = static_cast<int>(contour.size());
    if (n < 3)
        return {};
    if (n <= 20)
        return contour;
    std::vector<cv::Point> result(n);
    for (int k = 0; k < n; ++k) {
        float sx = 0, sy = 0;
        for (int j = -2; j <= 2; ++j) {
            // Adding n keeps the index from going negative: for k = 0, j = -2 and n = 21 it is 19,
            // so the outline is treated as closed.
            const cv::Point& p = contour[(k + j + n) % n];
            sx += static_cast<float>(p.x);
            sy += static_cast<float>(p.y);
        }
        // The cast cuts towards zero: a sum of 103 gives 20, not 21.
        result[k] = cv::Point(static_cast<int>(sx / 5.0f), static_cast<int>(sy / 5.0f));
    }
    const cv::RotatedRect box = cv::minAreaRect(result);
    if (!clean || box.size.width < 10 || box.size.height < 10 || maskSize.width <= 0 || maskSize.height <= 0)
        return result;
    cv::Mat mask = cv::Mat::zeros(maskSize, CV_8UC1);
    const std::vector<std::vector<cv::Point>> polys{result};
    cv::fillPoly(mask, polys, cv::Scalar(255), cv::LINE_8);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7));
    const cv::Size box5(5, 5);
    // The first dilation closes gaps before anything is eroded. Two dilations meet three erosions,
    // so, the blurs aside, the 7 x 7 element takes a net 3 pixels off the edge.
    cv::dilate(mask, mask, element);
    cv::blur(mask, mask, box5);
    cv::erode(mask, mask, element);
    cv::blur(mask, mask, box5);
    cv::dilate(mask, mask, element);
    cv::blur(mask, mask, box5);
    cv::erode(mask, mask, element);
    cv::erode(mask, mask, element);
    // The blurs leave grey edges, so the mask is thresholded again here; only the largest shape is
    // kept.
    return ContourOfMainPlanet(mask, cv::Rect(0, 0, mask.cols, mask.rows), 10);
}

int Contour_ResampleIfLongEnough(const std::vector<cv::Point>& contour, std::vector<cv::Point2d>& out,
                                 double spacing)
{
    // These refusals leave out untouched, while Contour_ResampleByArcLength clears it first.
    if (contour.size() < 3 || spacing < 1 || cv::arcLength(contour, true) < spacing / 2)
        return 0;
    return Contour_ResampleByArcLength(contour, out, spacing);
}

// Walks the closed outline and sets a point each time spacing has been covered along it; corners
// do not restart the count. Here c is the current position, v the vertex ahead and a the length
// covered since the last point set.
int Contour_ResampleByArcLength(const std::vector<cv::Point>& contour, std::vector<cv::Point2d>& out,
                                double spacing)
{
    out.clear();
    // A spacing that is not positive would never advance along the outline.
    if (contour.empty() || !(spacing > 0))
        return 0;
    const size_t m = contour.size();
    const auto vertex = [&](size_t k) { return cv::Point2d(contour[k % m].x, contour[k % m].y); };
    out.push_back(vertex(0));
    cv::Point2d c = vertex(0);
    size_t v = 1;
    double a = 0;
    // v runs up to m, where vertex wraps to the first point, so the closing side is walked too.
    while (v <= m) {
        const cv::Point2d next = vertex(v);
        const double d = a + cv::norm(next - c);
        if (d < spacing) {
            c = next;
            ++v;
            // The rest of a side carries over: on a side of 10 with spacing 4, points fall at 4
            // and 8, and a = 2 puts the next one 2 past the corner.
            a = d;
        } else {
            cv::Point2d q;
            Point_AtDistance(c, next, q, spacing - a);
            out.push_back(q);
            // v stays as it is, because the same side may hold further points.
            c = q;
            a = 0;
        }
    }
    // Keeps the ring from ending almost on its start: a perimeter of 60 with spacing 10 sets 7
    // points, the last one on the first, and 6 remain.
    if (out.size() > 5 && cv::norm(out.back() - out.front()) < spacing / 5)
        out.pop_back();
    return static_cast<int>(out.size());
}

void Point_AtDistance(const cv::Point2d& a, const cv::Point2d& b, cv::Point2d& out, double distance)
{
    const double length = cv::norm(b - a);
    // Coinciding ends give no direction and would divide by about zero, so the midpoint is used.
    // Otherwise distance is not limited to the segment: a value above length lands beyond b.
    if (length < 1e-12)
        out = (a + b) * 0.5;
    else
        out = a + (b - a) * (distance / length);
}

void Points_ScaleAboutBoundingBox(const std::vector<cv::Point2d>& points, std::vector<cv::Point2d>& out,
                                  double factor)
{
    if ((factor > 0.9999 && factor < 1.0001) || points.size() < 3) {
        out = points;
        return;
    }
    // Both boxes are taken from rounded points and count pixels inclusively, so points from 0 to
    // 100 have a width of 101.
    const cv::Rect r1 = cv::boundingRect(Points_ToNearestInt(points));
    std::vector<cv::Point2d> moved;
    Points_Offset(points, moved, cv::Point2d(-r1.x, -r1.y));
    for (cv::Point2d& p : moved)
        p *= factor;
    const cv::Rect r2 = cv::boundingRect(Points_ToNearestInt(moved));
    // Centres the scaled box on the old one. Width 101 at factor 1.2 becomes 121, so the shift is
    // (101 - 121) / 2 = -10 plus the old x; the halving is in whole pixels.
    const cv::Point2d shift((r1.width - r2.width) / 2 + r1.x, (r1.height - r2.height) / 2 + r1.y);
    Points_Offset(moved, out, shift);
}

void Points_Offset(const std::vector<cv::Point2d>& points, std::vector<cv::Point2d>& out, const cv::Point2d& offset)
{
    out = Points_Translate2d(points, offset);
}

std::vector<cv::Point> Points_ToNearestInt(const std::vector<cv::Point2d>& points)
{
    std::vector<cv::Point> out;
    out.reserve(points.size());
    for (const cv::Point2d& p : points)
        out.emplace_back(cvRound(p.x), cvRound(p.y));
    return out;
}

bool Point_IsOnSegment(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b, double tolerance)
{
    // The tolerance bounds the detour through p, not its distance from the line: on a segment of
    // 10, a point 1 beside the middle adds only about 0.2.
    return std::abs(cv::norm(p - a) + cv::norm(p - b) - cv::norm(a - b)) < tolerance;
}

// Cuts the polygon along one edge line of the rectangle: 0 left, 1 right, 2 top, 3 bottom.
// Clipping to the whole rectangle takes one call for each side, each fed with the result of the
// one before. Points on the line count as inside.
std::vector<cv::Point2f> Polygon_ClipToRectSide(const std::vector<cv::Point2f>& polygon, int side,
                                                const cv::Rect2f& rect)
{
    std::vector<cv::Point2f> out;
    if (polygon.size() < 2 || side < 0 || side > 3)
        return out;
    const auto inside = [&](const cv::Point2f& p) {
        switch (side) {
        case 0: return p.x >= rect.x;
        case 1: return p.x <= rect.x + rect.width;
        case 2: return p.y >= rect.y;
        default: return p.y <= rect.y + rect.height;
        }
    };
    const auto notTiny = [](float d) { return std::abs(d) < 1e-6f ? 1e-6f : d; };
    const auto crossing = [&](const cv::Point2f& p, const cv::Point2f& q) {
        if (side <= 1) {
            const float edge = side == 0 ? rect.x : rect.x + rect.width;
            // Used only for ends on different sides of the line. From x = -2 to 6 with the edge at
            // 0, t is 2 / 8 = 0.25.
            const float t = (edge - p.x) / notTiny(q.x - p.x);
            return cv::Point2f(edge, p.y + t * (q.y - p.y));
        }
        const float edge = side == 2 ? rect.y : rect.y + rect.height;
        const float t = (edge - p.y) / notTiny(q.y - p.y);
        return cv::Point2f(p.x + t * (q.x - p.x), edge);
    };
    // Each side adds its end point and not its start, so no corner is added twice; a side that
    // enters adds the crossing before the end point to keep the order.
    for (size_t k = 0; k < polygon.size(); ++k) {
        const cv::Point2f& p = polygon[k];
        const cv::Point2f& q = polygon[(k + 1) % polygon.size()];
        const bool pin = inside(p), qin = inside(q);
        if (pin && qin) {
            out.push_back(q);
        } else if (pin) {
            out.push_back(crossing(p, q));
        } else if (qin) {
            out.push_back(crossing(p, q));
            out.push_back(q);
        }
    }
    return out;
}

int Rects_OffsetIfInside(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, const cv::Point& offset,
                         const cv::Rect& bound)
{
    std::vector<cv::Rect> moved;
    moved.reserve(rects.size());
    for (const cv::Rect& r : rects) {
        // The bound is tested before the offset is applied. Rectangles that fail leave an empty
        // entry, which keeps the indexes of both lists in step.
        if (r.width * r.height != 0 && IsRectInRect(r, bound))
            moved.emplace_back(r.x + offset.x, r.y + offset.y, r.width, r.height);
        else
            moved.emplace_back();
    }
    out = std::move(moved);
    return static_cast<int>(out.size());
}

// Cuts the width into two halves with overlap. Only the size of area is used, so the results are
// relative to its corner. Below 300 in either direction both lists come back empty.
bool Rect_SplitInTwoOverlapping(const cv::Rect& area, std::vector<cv::Rect>& outer, std::vector<cv::Rect>& inner)
{
    outer.clear();
    inner.clear();
    const int w = area.width, h = area.height;
    if (w < 300 || h < 300)
        return false;
    const int c = w / 2;
    const cv::Rect bounds(0, 0, w, h);
    outer.push_back(Rect_Intersection(cv::Rect(0, 0, c + 100, h), bounds));
    outer.push_back(Rect_Intersection(cv::Rect(c - 96, 0, c + 100, h), bounds));
    inner.emplace_back(0, 0, c, h);
    // At w = 1000 the second outer rectangle runs from 404 to 1000, 596 wide, so its inner part
    // starts at 596 - 500 = 96, which is 500 in the area and meets the first half without a gap.
    inner.emplace_back(outer[1].width - (w - c), 0, w - c, h);
    return inner[0].width + inner[1].width == w;
}

bool Rect_SplitInFourStrips(const cv::Rect& area, std::vector<cv::Rect>& outer, std::vector<cv::Rect>& inner)
{
    outer.clear();
    inner.clear();
    const int w = area.width, h = area.height;
    if (w < 500 || h < 500)
        return false;
    std::vector<cv::Rect> leftOuter, leftInner, rightOuter, rightInner;
    // Each half must itself be 300 wide, so widths from 500 to 599 pass the check above and still
    // end here, with both output lists empty.
    if (!Rect_SplitInTwoOverlapping(cv::Rect(0, 0, w / 2, h), leftOuter, leftInner)
        || !Rect_SplitInTwoOverlapping(cv::Rect(0, 0, w - w / 2, h), rightOuter, rightInner))
        return false;
    // Only the outer rectangles move; the inner ones are relative to them and stay valid.
    for (cv::Rect& r : rightOuter)
        r.x += w / 2;
    outer = leftOuter;
    outer.insert(outer.end(), rightOuter.begin(), rightOuter.end());
    inner = leftInner;
    inner.insert(inner.end(), rightInner.begin(), rightInner.end());
    return true;
}

int Rect_SplitInEightTiles(const cv::Rect& area, std::vector<cv::Rect>& topOuter, std::vector<cv::Rect>& topInner,
                           std::vector<cv::Rect>& bottomOuter, std::vector<cv::Rect>& bottomInner, int pixelLimit)
{
    const int64_t pixels = Rect_Area(area);
    if (area.width <= 0 || area.height <= 0)
        return 0;
    // This return and the one for an empty area leave the four lists as the caller passed them.
    if (area.width < 500 || area.height < 500 || pixelLimit > pixels)
        return 1;
    const int w = area.width, h = area.height;
    // Halves too small for four strips give no pieces: the area is then left whole.
    if (!Rect_SplitInFourStrips(cv::Rect(0, 0, w, h / 2), topOuter, topInner)
        || !Rect_SplitInFourStrips(cv::Rect(0, 0, w, h - h / 2), bottomOuter, bottomInner)) {
        topOuter.clear();
        topInner.clear();
        bottomOuter.clear();
        bottomInner.clear();
        return 1;
    }
    // Equals h / 2 for a positive height, so the bottom tiles begin where the top ones end: 1001
    // rows give 500 above and 501 from y = 500.
    for (cv::Rect& r : bottomOuter)
        r.y += static_cast<int>(h * 0.5);
    return 8;
}

} // namespace Calculate
