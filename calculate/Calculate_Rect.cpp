/*
 * Stateless geometry helpers for rectangles, points, circles and contours, with a few statistics
 * on value lists. Most rectangle tests reduce to Rect_Area and Rect_Intersection, which compute in
 * 64 bits so that large coordinates do not wrap. A rectangle spans x up to but not including x +
 * width, and an all-zero rectangle stands for "no result". Functions that return bool and fill an
 * output generally report unusable input by false, so the result should be checked before the
 * output is used.
 */
#include "calculate/Calculate_Rect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Calculate {

namespace {

// a moved to b's top-left corner, overlapped with b.
int64_t OverlapAtCorner(const cv::Rect& a, const cv::Rect& b)
{
    // Only the sizes count, not the positions: for positive sides the result is the smaller width
    // times the smaller height. Sizes 10 x 4 and 8 x 6 give 8 x 4 = 32.
    const cv::Rect moved(b.x, b.y, a.width, a.height);
    return Rect_Area(Rect_Intersection(moved, b));
}

template <typename List>
bool StartAtIndex(List& points, int index)
{
    if (points.empty() || index < 0 || index >= static_cast<int>(points.size()))
        return false;
    // A cyclic shift keeps the order of the points, so a closed contour keeps its shape: index 2
    // turns A B C D into C D A B.
    std::rotate(points.begin(), points.begin() + index, points.end());
    return true;
}

} // namespace

int64_t Rect_Area(const cv::Rect& rect)
{
    // Both sides are widened before the multiplication; 65536 x 65536 would not fit in an int.
    return static_cast<int64_t>(rect.width) * static_cast<int64_t>(rect.height);
}

cv::Rect Mat_GetRect(const cv::Mat& image)
{
    if (image.empty())
        return cv::Rect();
    return cv::Rect(0, 0, image.cols, image.rows);
}

// Edges are added in 64 bits, so x + width may pass the int range. Rectangles that only touch,
// such as columns 0 to 9 and 10 to 19, give w = 0 and hence the all-zero rectangle, not a thin one
// that keeps its position.
cv::Rect Rect_Intersection(const cv::Rect& a, const cv::Rect& b)
{
    const int64_t x = std::max(a.x, b.x);
    const int64_t w = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width) - x;
    if (w <= 0)
        return cv::Rect();
    const int64_t y = std::max(a.y, b.y);
    const int64_t h = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height) - y;
    if (h <= 0)
        return cv::Rect();
    return cv::Rect(int(x), int(y), int(w), int(h));
}

// Each side moves by dx or dy, so the size changes by twice that; negative values shrink. Width 10
// with dx = -5 leaves nothing and gives the all-zero rectangle.
cv::Rect Rect_Inflate(const cv::Rect& rect, int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return rect;
    const int64_t w = int64_t(rect.width) + 2 * int64_t(dx);
    const int64_t h = int64_t(rect.height) + 2 * int64_t(dy);
    if (w <= 0 || h <= 0)
        return cv::Rect();
    return cv::Rect(rect.x - dx, rect.y - dy, int(w), int(h));
}

bool IsRectInMat(const cv::Rect& rect, const cv::Mat& image)
{
    // The area test is needed: an all-zero rectangle has an all-zero intersection, which would
    // compare equal below and count as inside.
    if (image.empty() || Rect_Area(rect) == 0)
        return false;
    return Rect_Intersection(rect, Mat_GetRect(image)) == rect;
}

bool IsRectInRect(const cv::Rect& a, const cv::Rect& b)
{
    if (Rect_Area(a) == 0 || Rect_Area(b) == 0)
        return false;
    // No part of a is cut off exactly when the overlap keeps its whole area.
    return Rect_Area(Rect_Intersection(a, b)) == Rect_Area(a);
}

// Clips the rectangle to the image, limits each side of the clipped size to minSide .. maxSide,
// and clips once more because a raised side may leave the image again. In a 100 x 100 image, (90,
// 90, 50, 50) with minSide 20 goes to 10 x 10, then 20 x 20, and ends as 10 x 10, so a result can
// be smaller than minSide.
bool Rect_ClampSizeInMat(const cv::Rect& rect, cv::Rect& out, const cv::Mat& image, int minSide, int maxSide)
{
    if (image.empty() || Rect_Area(rect) <= 0)
        return false;
    const cv::Rect whole = Mat_GetRect(image);
    const cv::Rect c = Rect_Intersection(rect, whole);
    if (Rect_Area(c) == 0)
        return false;
    auto side = [&](int v) {
        if (v > maxSide)
            return maxSide;
        if (v < minSide)
            return minSide;
        return v;
    };
    out = Rect_Intersection(cv::Rect(rect.x, rect.y, side(c.width), side(c.height)), whole);
    return Rect_Area(out) > 0;
}

bool Rect_IsNearMatBorder(const cv::Mat& image, const cv::Rect& rect, double margin)
{
    // Unusable input is reported as near the border, so callers that skip such rectangles skip
    // this case too.
    if (image.empty() || Rect_Area(rect) == 0)
        return true;
    const double right = double(image.cols) - (double(rect.x) + rect.width);
    const double bottom = double(image.rows) - (double(rect.y) + rect.height);
    // The comparison is strict: a rectangle 10 pixels from the right edge is near for a margin of
    // 11, not for 10. A part outside the image gives a negative distance, which is near for any
    // margin from 0 up.
    return margin > rect.x || margin > right || margin > rect.y || margin > bottom;
}

bool Rect_IsNearRectBorder(const cv::Rect& outer, const cv::Rect& inner, double margin)
{
    if (Rect_Area(outer) == 0 || Rect_Area(inner) == 0)
        return true;
    const double l = std::abs(double(outer.x) - inner.x);
    const double r = std::abs((double(outer.x) + outer.width) - (double(inner.x) + inner.width));
    const double t = std::abs(double(outer.y) - inner.y);
    const double b = std::abs((double(outer.y) + outer.height) - (double(inner.y) + inner.height));
    if (margin > l || margin > r || margin > t || margin > b)
        return true;
    // The distances above are absolute, so an inner rectangle that sticks out by more than the
    // margin passes them; this area test catches it.
    return Rect_Area(Rect_Intersection(outer, inner)) != Rect_Area(inner);
}

// Returns rect itself when it lies wholly inside bounds, else a shifted and, if needed, trimmed
// copy. The two must already overlap, and both areas and the overlap must reach 10; otherwise the
// result is false and out keeps its value.
bool RectangleTranslateInRectangle(const cv::Rect& rect, const cv::Rect& bounds, cv::Rect& out)
{
    const cv::Rect c = Rect_Intersection(rect, bounds);
    if (c.width <= 0 || c.height <= 0)
        return false;
    if (Rect_Area(rect) < 10 || Rect_Area(bounds) < 10 || Rect_Area(c) < 10)
        return false;
    if (Rect_Area(c) == Rect_Area(rect)) {
        out = rect;
        return true;
    }
    // The shift takes 0 and the width or height of bounds as limits, that is, bounds placed at the
    // origin. With a width of 100, a rectangle at x = 90 of width 20 moves to 90 + (100 - 110) =
    // 80.
    cv::Rect moved = rect;
    if (int64_t(rect.x) + rect.width > bounds.width)
        moved.x = int(int64_t(rect.x) + (int64_t(bounds.width) - (int64_t(rect.x) + rect.width)));
    else if (rect.x < 0)
        moved.x = 0;
    if (int64_t(rect.y) + rect.height > bounds.height)
        moved.y = int(int64_t(rect.y) + (int64_t(bounds.height) - (int64_t(rect.y) + rect.height)));
    else if (rect.y < 0)
        moved.y = 0;
    // Trims a rectangle larger than bounds: x = -5, width 120 in a width of 100 moves to -20 and
    // is cut to 0 .. 100.
    out = Rect_Intersection(moved, bounds);
    return true;
}

QRectF RectToQRectF(const cv::Rect& rect)
{
    return QRectF(rect.x, rect.y, rect.width, rect.height);
}

cv::Rect QRectFToRect(const QRectF& rectF)
{
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(rectF.width() > 0) || !(rectF.height() > 0))
        return cv::Rect();
    const QRectF n = rectF.normalized();
    // The corner is rounded down and the size up, each on its own: x = 1.6 with width 2.5 becomes
    // x = 1 with width 3.
    const double x = std::floor(n.x());
    const double y = std::floor(n.y());
    const double w = std::ceil(n.width());
    const double h = std::ceil(n.height());
    // Far outside the integer range there is no rectangle to give.
    const double lim = 2147483647.0;
    // Checked before the casts, because converting a double outside the int range is undefined
    // behaviour.
    if (std::abs(x) > lim || std::abs(y) > lim || w > lim || h > lim)
        return cv::Rect();
    const cv::Rect r(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    if (Rect_Area(r) <= 0)
        return cv::Rect();
    return r;
}

// Only the position of moved changes, not its size; it stays where it is when either rectangle has
// a side that is not positive.
void RectF_CenterOn(const QRectF& reference, QRectF& moved)
{
    if (!(reference.width() > 0 && reference.height() > 0 && moved.width() > 0 && moved.height() > 0))
        return;
    moved.moveTo(reference.x() + reference.width() / 2 - moved.width() / 2,
                 reference.y() + reference.height() / 2 - moved.height() / 2);
}

// The geometric centre, not a pixel index: a rectangle of width 3 at x = 0 has its centre at 1.5.
cv::Point2d Rect_Center(const cv::Rect& rect)
{
    return cv::Point2d(rect.x + rect.width / 2.0, rect.y + rect.height / 2.0);
}

QRectF RectF_SquareAroundPoint(const QPointF& centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

cv::Rect Rect_CenterOnPoint(const cv::Rect& rect, const cv::Point2d& point)
{
    if (Rect_Area(rect) == 0)
        return cv::Rect();
    // The shift is cut to whole pixels towards zero, so the new centre can miss the point by less
    // than one pixel per axis. A 5-wide rectangle at 0 (centre 2.5) sent to 10 shifts by 7 and
    // ends centred on 9.5.
    const double sx = std::trunc(point.x - (rect.x + rect.width / 2.0));
    const double sy = std::trunc(point.y - (rect.y + rect.height / 2.0));
    return cv::Rect(int(rect.x + sx), int(rect.y + sy), rect.width, rect.height);
}

bool Rects_ScaleAndShift(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, double factor, int dx, int dy)
{
    std::vector<cv::Rect> result;
    result.reserve(rects.size());
    // Scaling comes first and dx, dy are added unscaled. Truncation goes towards zero: with factor
    // 0.5, x = 3 gives 1 and x = -3 gives -1.
    for (const cv::Rect& r : rects)
        result.emplace_back(dx + int(std::trunc(r.x * factor)), dy + int(std::trunc(r.y * factor)),
                            int(std::trunc(r.width * factor)), int(std::trunc(r.height * factor)));
    // Built aside and swapped in at the end, so rects and out may be the same vector.
    out.swap(result);
    return true;
}

// Differs for an empty list only: this returns false and leaves out alone, while
// Rects_ScaleAndShift empties it and returns true.
bool Rects_ScaleAndShiftIfAny(const std::vector<cv::Rect>& rects, std::vector<cv::Rect>& out, double factor, int dx,
                              int dy)
{
    if (rects.empty())
        return false;
    return Rects_ScaleAndShift(rects, out, factor, dx, dy);
}

bool IsPointInRect(const cv::Point2d& point, const cv::Rect& rect)
{
    if (Rect_Area(rect) == 0)
        return false;
    // The limit is the last pixel position, x + width - 1: in a 10-wide rectangle at 0, x = 9 is
    // inside and 9.5 is not.
    return rect.x <= point.x && point.x <= double(rect.x) + rect.width - 1 && rect.y <= point.y
        && point.y <= double(rect.y) + rect.height - 1;
}

bool IsCircleInRect(const cv::Point2d& centre, double radius, const cv::Rect& rect)
{
    if (!IsPointInRect(centre, rect))
        return false;
    // The circle is measured against the outer edge x + width, one more than the limit for its
    // centre: in a 10-wide rectangle at 0, centre 9 with radius 1 reaches 10 and still fits.
    return rect.x <= centre.x - radius && centre.x + radius <= double(rect.x) + rect.width
        && rect.y <= centre.y - radius && centre.y + radius <= double(rect.y) + rect.height;
}

// Compares squares to save the root; a point on the circle counts as inside. Squaring drops the
// sign of the radius, so callers that need a positive one test it beforehand, as Rect_IsInCircle
// and Point_IsInCircle do.
bool Point_IsWithinRadius(const cv::Point2d& centre, const cv::Point2d& point, double radius)
{
    const double dx = point.x - centre.x;
    const double dy = point.y - centre.y;
    return radius * radius >= dx * dx + dy * dy;
}

bool Rect_IsInCircle(const cv::Rect& rect, const cv::Point2d& centre, double radius)
{
    if (Rect_Area(rect) == 0 || !(radius > 0))
        return false;
    const double x2 = double(rect.x) + rect.width;
    const double y2 = double(rect.y) + rect.height;
    // A circle is convex, so the rectangle lies inside it once its four corners do.
    return Point_IsWithinRadius(centre, cv::Point2d(rect.x, rect.y), radius)
        && Point_IsWithinRadius(centre, cv::Point2d(x2, y2), radius)
        && Point_IsWithinRadius(centre, cv::Point2d(x2, rect.y), radius)
        && Point_IsWithinRadius(centre, cv::Point2d(rect.x, y2), radius);
}

double Point_DistanceToRectBorder(const cv::Point2d& point, const cv::Rect& rect)
{
    if (Rect_Area(rect) <= 0)
        return 0;
    // Measures to the four edge lines, which is the distance to the border for a point inside. For
    // a 100 x 50 rectangle at the origin, point (30, 10) gives the smallest of 30, 10, 70 and 40.
    // For a point outside, the nearest line may be met beyond the end of its edge.
    return std::min({std::abs(point.x - rect.x), std::abs(point.y - rect.y),
                     std::abs(point.x - (double(rect.x) + rect.width)),
                     std::abs(point.y - (double(rect.y) + rect.height))});
}

double Distance_Point2d(const cv::Point2d& a, const cv::Point2d& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The angle is in radians. (1, 0) turned by pi / 2 gives (0, 1), which is clockwise on an image
// whose y axis points down.
cv::Point2d Point_Rotate(const cv::Point2d& point, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return cv::Point2d(point.x * c - point.y * s, point.x * s + point.y * c);
}

cv::Point2d Point_RotateAboutCenter(const cv::Point2d& point, double angle, const cv::Point2d& centre)
{
    return Point_Rotate(point - centre, angle) + centre;
}

// An empty list gives (0, 0), which cannot be told from a real centroid at the origin.
cv::Point2d Points_Centroid(const std::vector<cv::Point2d>& points)
{
    if (points.empty())
        return cv::Point2d(0, 0);
    cv::Point2d sum(0, 0);
    for (const cv::Point2d& p : points)
        sum += p;
    return sum * (1.0 / double(points.size()));
}

bool Rects_SimilarSize(const cv::Rect& a, const cv::Rect& b, double minRatio)
{
    const int64_t areaA = Rect_Area(a);
    const int64_t areaB = Rect_Area(b);
    if (areaA <= 15 || areaB <= 15)
        return false;
    const int64_t overlap = OverlapAtCorner(a, b);
    if (overlap <= 2)
        return false;
    // Dividing by the larger area makes both a size difference and a shape difference lower the
    // ratio: 10 x 4 against 8 x 6 gives 32 / 48, about 0.67, and only equal sizes give 1.
    return double(overlap) / double(std::max(areaA, areaB)) >= minRatio;
}

void Rects_SizeAndValueRatios(const cv::Rect& a, const cv::Rect& b, double valueA, double valueB,
                              double& sizeRatioOut, double& valueRatioOut)
{
    // Set first, so that each early return leaves both ratios at 0, which reads as "not similar".
    sizeRatioOut = 0;
    valueRatioOut = 0;
    const int64_t areaA = Rect_Area(a);
    const int64_t areaB = Rect_Area(b);
    // Values under 6 are refused, which also keeps the division by the larger value away from
    // zero.
    if (areaA < 16 || areaB <= 15 || valueA < 6 || valueB < 6)
        return;
    const int64_t overlap = OverlapAtCorner(a, b);
    if (overlap < 3)
        return;
    sizeRatioOut = double(overlap) / double(std::max(areaA, areaB));
    valueRatioOut = std::min(valueA, valueB) / std::max(valueA, valueB);
}

bool Rects_SimilarSizeAndValue(const cv::Rect& a, const cv::Rect& b, double valueA, double valueB,
                               double minSizeRatio, double minValueRatio)
{
    double sizeRatio = 0;
    double valueRatio = 0;
    Rects_SizeAndValueRatios(a, b, valueA, valueB, sizeRatio, valueRatio);
    // A refused pair has ratios of 0, so it fails for any minimum above 0 but passes when both
    // minimums are 0 or less.
    return sizeRatio >= minSizeRatio && valueRatio >= minValueRatio;
}

bool Rect_CheckSizeAndRatio(const cv::Rect& rect, int minSide, double maxRatio)
{
    if (Rect_Area(rect) == 0 || rect.width < minSide || rect.height < minSide)
        return false;
    // Both quotients are tested so that the limit holds for wide and tall rectangles alike: 30 x
    // 10 and 10 x 30 both need maxRatio of at least 3. The area test above rules out a zero
    // divisor.
    return double(rect.width) / rect.height <= maxRatio && double(rect.height) / rect.width <= maxRatio;
}

// Scales the position together with the size, as for a change of image resolution;
// Rect_ScaleAboutCenter keeps the place instead.
cv::Rect Rect_Scale(const cv::Rect& rect, double factor)
{
    return cv::Rect(int(std::trunc(rect.x * factor)), int(std::trunc(rect.y * factor)),
                    int(std::trunc(rect.width * factor)), int(std::trunc(rect.height * factor)));
}

cv::Rect Rect_ScaleAboutCenter(const cv::Rect& rect, double factor)
{
    // Round to nearest, halves to even, in the default rounding mode.
    const int w = int(std::nearbyint(rect.width * factor));
    const int h = int(std::nearbyint(rect.height * factor));
    // Half of the size change goes to each side. For x = 10, width 10 and factor 0.5, w is 5 and x
    // is 10 + 2 = 12, since 2.5 rounds to the even 2; the centre moves from 15 to 14.5.
    const int x = rect.x + int(std::nearbyint((rect.width - w) / 2.0));
    const int y = rect.y + int(std::nearbyint((rect.height - h) / 2.0));
    return cv::Rect(x, y, w, h);
}

QRectF RectF_Scale(const QRectF& rectF, double factor)
{
    if (!(rectF.width() > 0) || !(rectF.height() > 0))
        return QRectF(0, 0, 0, 0);
    return QRectF(rectF.x() * factor, rectF.y() * factor, rectF.width() * factor, rectF.height() * factor);
}

cv::Rect Rect_Deflate(const cv::Rect& rect, int margin)
{
    if (rect.width <= 0 || rect.height <= 0)
        return cv::Rect();
    if (margin == 0)
        return rect;
    // The sign of the margin is ignored, so this never enlarges. Widening before abs matters
    // because the smallest int has no positive counterpart.
    const int64_t m = std::abs(int64_t(margin));
    // Something must remain between the margins: width 10 with margin 4 leaves 2, with margin 5 it
    // gives the all-zero rectangle.
    if (2 * m >= rect.width || 2 * m >= rect.height)
        return cv::Rect();
    return cv::Rect(int(rect.x + m), int(rect.y + m), int(rect.width - 2 * m), int(rect.height - 2 * m));
}

// The size of rect is the size of the padded image, and the absolute values of x and y are the
// zero borders at the left and top. A 100 x 80 image with rect (-10, -5, 130, 100) gets left 10,
// top 5, right 130 - 100 - 10 = 20 and bottom 100 - 80 - 5 = 15. False when the image does not fit
// at that place.
bool Mat_PadToRect(const cv::Mat& image, cv::Mat& out, const cv::Rect& rect)
{
    if (image.empty())
        return false;
    const int top = std::abs(rect.y);
    const int left = std::abs(rect.x);
    const int64_t bottom = int64_t(rect.height) - image.rows - top;
    const int64_t right = int64_t(rect.width) - image.cols - left;
    if (bottom < 0 || right < 0)
        return false;
    cv::copyMakeBorder(image, out, top, int(bottom), left, int(right), cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return true;
}

double Rects_CenterDistance(const cv::Rect& a, const cv::Rect& b)
{
    return Distance_Point2d(Rect_Center(a), Rect_Center(b));
}

bool Rects_NearestByCenter(const std::vector<cv::Rect>& rects, const cv::Rect& reference, cv::Rect& out)
{
    if (rects.empty())
        return false;
    if (rects.size() == 1) {
        out = rects.front();
        return true;
    }
    double best = 1000000000.0;
    for (const cv::Rect& r : rects) {
        const double d = Rects_CenterDistance(r, reference);
        // Strict, so the first of several equally near rectangles is kept.
        if (d < best) {
            best = d;
            out = r;
        }
    }
    return true;
}

double Rect_Diagonal(const cv::Rect& rect)
{
    if (Rect_Area(rect) == 0)
        return 0;
    return std::hypot(double(rect.width), double(rect.height));
}

bool Point_IsInCircle(const cv::Point2d& centre, const cv::Point2d& point, double radius)
{
    if (!(radius > 0))
        return false;
    return Point_IsWithinRadius(centre, point, radius);
}

bool Circle_IsInCircle(const cv::Point2d& centre1, double radius1, const cv::Point2d& centre2, double radius2)
{
    // A larger first circle has to be refused here, because squaring dr below would lose its sign.
    if (!(radius1 > 0) || !(radius2 > 0) || radius1 > radius2)
        return false;
    const double dx = centre1.x - centre2.x;
    const double dy = centre1.y - centre2.y;
    const double dr = radius2 - radius1;
    // True when the centre distance plus radius1 stays under radius2. Circles that touch from
    // inside fail, and so do two equal ones on the same centre (0 > 0).
    return dr * dr > dx * dx + dy * dy;
}

// Points are compared by index, so the same contour with another starting point does not match.
// Each axis may differ by up to 1 inclusive; two empty lists are close.
bool Points_AreClose(const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i].x - b[i].x) > 1 || std::abs(a[i].y - b[i].y) > 1)
            return false;
    return true;
}

void Points_Translate(std::vector<cv::Point>& points, const cv::Point& offset)
{
    for (cv::Point& p : points)
        p += offset;
}

std::vector<cv::Point2d> Points_Translate2d(const std::vector<cv::Point2d>& points, const cv::Point2d& offset)
{
    std::vector<cv::Point2d> out;
    out.reserve(points.size());
    for (const cv::Point2d& p : points)
        out.push_back(p + offset);
    return out;
}

std::vector<cv::Point2d> Points_Copy2d(const std::vector<cv::Point2d>& points)
{
    return points;
}

std::vector<cv::Point2d> Points_Copy2d(const std::vector<cv::Point>& points)
{
    return std::vector<cv::Point2d>(points.begin(), points.end());
}

std::vector<cv::Point2d> Points_Rotate(const std::vector<cv::Point2d>& points, double angle,
                                       const cv::Point2d& centre)
{
    if (points.empty())
        return {};
    // A negligible angle returns the points bit for bit, without rounding from the rotation.
    if (std::abs(angle) < 1e-8)
        return points;
    std::vector<cv::Point2d> out;
    out.reserve(points.size());
    const bool origin = centre.x == 0 && centre.y == 0;
    for (const cv::Point2d& p : points)
        out.push_back(origin ? Point_Rotate(p, angle) : Point_RotateAboutCenter(p, angle, centre));
    return out;
}

// This and the two overloads below differ only in the container type and share StartAtIndex; false
// leaves the points in their order.
bool Contour_StartAtIndex(std::vector<cv::Point2d>& points, int index)
{
    return StartAtIndex(points, index);
}

bool Contour_StartAtIndex(std::vector<cv::Point>& points, int index)
{
    return StartAtIndex(points, index);
}

bool Contour_StartAtIndex(QVector<QPointF>& points, int index)
{
    return StartAtIndex(points, index);
}

// An empty list leaves both outputs as they were, so callers should initialise them.
void Values_StdDevAndMean(const std::vector<double>& values, double& stdDevOut, double& meanOut)
{
    if (values.empty())
        return;
    const size_t n = values.size();
    // One value has no spread, and the n - 1 divisor below would be zero.
    if (n == 1) {
        stdDevOut = 0;
        meanOut = values.front();
        return;
    }
    double sum = 0;
    for (double v : values)
        sum += v;
    const double mean = sum / double(n);
    double sq = 0;
    for (double v : values)
        sq += (v - mean) * (v - mean);
    meanOut = mean;
    // Sample deviation, with divisor n - 1: for 2, 4, 6 the mean is 4, the squares sum to 8, and
    // sqrt(8 / 2) is 2.
    stdDevOut = std::sqrt(sq / double(n - 1));
}

void Points_StdDevAndMean(const std::vector<cv::Point2d>& points, double& stdDevXOut, double& stdDevYOut,
                          double& meanXOut, double& meanYOut)
{
    if (points.empty())
        return;
    std::vector<double> xs;
    std::vector<double> ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const cv::Point2d& p : points) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    Values_StdDevAndMean(xs, stdDevXOut, meanXOut);
    Values_StdDevAndMean(ys, stdDevYOut, meanYOut);
}

// The limits count from 1, include both ends and may come in either order: columns 11 and 20, or
// 20 and 11, give x = 10 and width 10.
cv::Rect Rect_FromLimits(int firstColumn, int lastColumn, int firstRow, int lastRow)
{
    return cv::Rect(std::min(firstColumn, lastColumn) - 1, std::min(firstRow, lastRow) - 1,
                    std::abs(lastColumn - firstColumn) + 1, std::abs(lastRow - firstRow) + 1);
}

int Rect_LimitsStep(int width, int height)
{
    // The shorter side decides, and each bound belongs to the next step: 3000 x 1200 gives 5,
    // while a side of 199 gives 1 and 200 gives 2.
    const int side = std::min(width, height);
    if (side < 200)
        return 1;
    if (side < 500)
        return 2;
    if (side < 1500)
        return 5;
    if (side < 5000)
        return 10;
    if (side < 10000)
        return 25;
    return 1;
}

} // namespace Calculate
