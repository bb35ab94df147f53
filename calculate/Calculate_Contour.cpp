/*
 * Tests, edits, converts and reshapes contours held as lists of floating-point vertices, the last
 * vertex joining the first unless a function treats its points as an open line. The validity check
 * runs from finite coordinates over the size of the smallest rotated rectangle to a sweep that
 * looks for crossing edges. Edits by mouse position look for the nearest vertex or edge. Growing,
 * shrinking and outlining a stroke go through a pixel mask: the points are shifted into a small
 * image, drawn, eroded or dilated, traced, and shifted back, so those results lie on whole pixels.
 */
#include "calculate/Calculate_Contour.h"
#include "calculate/Calculate_Rect.h"

#include <QLineF>
#include <QtMath>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <utility>
#include <opencv2/imgproc.hpp>

namespace Calculate {

// The sign of the cross product of pq and qr tells the side of r; 0 means collinear within 1e-12.
// With p (0,0) and q (1,0), r (1,1) gives v = -1 and so 2, while r (1,-1) gives 1. For an edge
// running left to right, 1 therefore means smaller y, which the sweep calls below.
int Points_Orientation(const QPointF& p, const QPointF& q, const QPointF& r)
{
    const double v = (q.y() - p.y()) * (r.x() - q.x()) - (q.x() - p.x()) * (r.y() - q.y());
    if (std::abs(v) <= 1e-12)
        return 0;
    return v > 0 ? 1 : 2;
}

// This is a bounding box test only, so it answers correctly just for a q already known to be
// collinear with p and r.
bool Point_IsOnSegment(const QPointF& p, const QPointF& q, const QPointF& r)
{
    return q.x() <= std::max(p.x(), r.x()) && q.x() >= std::min(p.x(), r.x()) && q.y() <= std::max(p.y(), r.y())
        && q.y() >= std::min(p.y(), r.y());
}

// Touching counts as intersecting. With no collinear triple, the segments cross when each one has
// the other's ends on different sides. Otherwise the four checks below ask whether a collinear end
// lies within the other segment.
bool Segments_Intersect(const QPointF& p1, const QPointF& q1, const QPointF& p2, const QPointF& q2)
{
    const int o1 = Points_Orientation(p1, q1, p2);
    const int o2 = Points_Orientation(p1, q1, q2);
    const int o3 = Points_Orientation(p2, q2, p1);
    const int o4 = Points_Orientation(p2, q2, q1);
    if (o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0)
        return o1 != o2 && o3 != o4;
    if (o1 == 0 && Point_IsOnSegment(p1, p2, q1))
        return true;
    if (o2 == 0 && Point_IsOnSegment(p1, q2, q1))
        return true;
    if (o3 == 0 && Point_IsOnSegment(p2, p1, q2))
        return true;
    if (o4 == 0 && Point_IsOnSegment(p2, q1, q2))
        return true;
    return false;
}

double Distance_PointF(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double Point_DistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    // A segment without length would make the division below 0 / 0.
    if (a == b)
        return Distance_PointF(p, a);
    const QPointF ab = b - a;
    // t is the position of the foot of the perpendicular along ab, 0 at a and 1 at b. For a (0,0),
    // b (10,0) and p (12,5) it is 120 / 100 = 1.2, so the distance is taken to b.
    const double t = QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab);
    if (t < 0)
        return Distance_PointF(p, a);
    if (t > 1)
        return Distance_PointF(p, b);
    return Distance_PointF(p, a + t * ab);
}

namespace {

bool PointIsFinite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Left before right, bottom before top at equal x: the order the sweep meets points in.
bool SweepLess(const QPointF& a, const QPointF& b)
{
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}

// Exact, unlike the == of QPointF, so that it agrees with SweepLess: two points are the same
// exactly when neither sorts before the other. Coordinates must not be NaN.
bool SamePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// Edge k of a closed contour, from vertex k to vertex k + 1, and its two
// ends in sweep order.
struct SweepEdge {
    QPointF left, right;
};

// A vertical line moves over the contour from left to right and stops at each distinct vertex
// position. The status set holds the edges it currently cuts, ordered from below to above, and two
// edges are tested when they meet at a stop or become neighbours in that order. The contour must
// have finite coordinates and outlive the object.
class SelfIntersectionSweep
{
public:
    explicit SelfIntersectionSweep(const ContourF& contour) : c(contour), n(contour.size())
    {
        edges.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            const QPointF& a = c[k];
            const QPointF& b = c[(k + 1) % n];
            edges[size_t(k)] = SweepLess(b, a) ? SweepEdge{b, a} : SweepEdge{a, b};
        }
    }

    // True at the first conflict found. For the bow tie (0,0), (10,10), (10,0), (0,10), the stop
    // at (0,10) removes edge 3 and inserts edge 2 next to edge 0; these two cross at (5,5), so the
    // sweep ends there, long before it reaches the crossing.
    bool Run()
    {
        // Every end of every edge, in sweep order.
        std::vector<std::pair<int, bool>> ends;  // edge, is its left end
        ends.reserve(size_t(2 * n));
        for (int k = 0; k < n; ++k) {
            ends.emplace_back(k, true);
            ends.emplace_back(k, false);
        }
        auto endPoint = [this](const std::pair<int, bool>& e) -> const QPointF& {
            return e.second ? edges[size_t(e.first)].left : edges[size_t(e.first)].right;
        };
        // Ends at the same point compare equal and come in no fixed order; the grouping loop below
        // takes them together, so that order does not matter.
        std::sort(ends.begin(), ends.end(), [&](const auto& a, const auto& b) { return SweepLess(endPoint(a), endPoint(b)); });

        Status status(Below{this});
        // The position of each edge in the status, for removal without a search. Iterators of a
        // std::set stay valid while other elements come and go.
        std::vector<Status::iterator> where(size_t(n), status.end());
        std::vector<int> starting, ending, atPoint, through;
        for (size_t i = 0; i < ends.size();) {
            // Must be set before the status is searched, because Below reads it whenever it meets
            // kProbe.
            point = endPoint(ends[i]);
            starting.clear();
            ending.clear();
            for (; i < ends.size() && SamePoint(endPoint(ends[i]), point); ++i) {
                const int k = ends[i].first;
                if (SamePoint(edges[size_t(k)].left, edges[size_t(k)].right)) {
                    // Both ends of a zero-length edge fall into this group; taking the left one
                    // alone lists it once.
                    if (ends[i].second)
                        starting.push_back(k);  // a point: tested here, never in the status
                } else {
                    (ends[i].second ? starting : ending).push_back(k);
                }
            }
            // Every edge of the status through this point, and what ends or starts
            // here: the touching pairs among them are tested at once.
            through.clear();
            atPoint = starting;
            // Walked from the first edge not below the point up to the first
            // above it (never past the end, whatever rounding did to the order).
            const Below below{this};
            // Edges through the point are neither below nor above it, so they compare equal to
            // kProbe and stand side by side in the set.
            for (auto it = status.lower_bound(kProbe); it != status.end() && !below(kProbe, *it); ++it) {
                const SweepEdge& e = edges[size_t(*it)];
                if (SamePoint(e.left, point) || SamePoint(e.right, point))
                    atPoint.push_back(*it);
                else
                    through.push_back(*it);
            }
            // Pairs within atPoint need no test: they have this exact point as a common end, and
            // Conflict lets edges with a shared vertex pass.
            for (size_t a = 0; a < through.size(); ++a) {
                for (size_t b = a + 1; b < through.size(); ++b)
                    if (Conflict(through[a], through[b]))
                        return true;
                for (int k : atPoint)
                    if (Conflict(through[a], k))
                        return true;
            }
            // Ending edges leave before starting ones enter, so new edges are placed only among
            // those that go on past this point. An edge's left end sorts strictly before its right
            // end, so its entry in where has been set by now.
            for (int k : ending) {
                auto it = where[size_t(k)];
                // Fetched before the erase, which invalidates it. The edges on both sides of the
                // removed one become neighbours and have to be tested.
                auto next = std::next(it);
                const bool hasBelow = it != status.begin();
                const int below = hasBelow ? *std::prev(it) : -1;
                status.erase(it);
                if (hasBelow && next != status.end() && Conflict(below, *next))
                    return true;
            }
            for (int k : starting) {
                if (SamePoint(edges[size_t(k)].left, edges[size_t(k)].right))
                    continue;
                // The new edge separates two former neighbours, so it is tested against both the
                // one below and the one above.
                const auto it = status.insert(k).first;
                where[size_t(k)] = it;
                if (it != status.begin() && Conflict(*std::prev(it), k))
                    return true;
                const auto next = std::next(it);
                if (next != status.end() && Conflict(k, *next))
                    return true;
            }
        }
        return false;
    }

private:
    static constexpr int kProbe = -1;  // the current point, in status searches

    // Which of two edges lies below the other where both cross the sweep: at
    // the later left end, by its side of the other edge, else by the side of
    // its right end, else (collinear) by index. kProbe stands for the point.
    struct Below {
        const SelfIntersectionSweep* s;
        bool operator()(int a, int b) const
        {
            if (a == b)
                return false;
            // Orientation 1 puts the point below the edge and 2 above it. A point on the line
            // gives 0, so both probe comparisons are false and the search treats the edge as
            // equal.
            if (a == kProbe)
                return Points_Orientation(s->Left(b), s->Right(b), s->point) == 1;
            if (b == kProbe)
                return Points_Orientation(s->Left(a), s->Right(a), s->point) == 2;
            const SweepEdge& ea = s->edges[size_t(a)];
            const SweepEdge& eb = s->edges[size_t(b)];
            // With equal left ends the higher index counts as later. Swapping a and b thus picks
            // the same two roles and the same orientation call, which keeps the answers for (a, b)
            // and (b, a) opposite, as std::set requires.
            const bool aIsLater =
                SweepLess(eb.left, ea.left) || (!SweepLess(ea.left, eb.left) && a > b);
            const SweepEdge& later = aIsLater ? ea : eb;
            const SweepEdge& other = aIsLater ? eb : ea;
            int side = Points_Orientation(other.left, other.right, later.left);
            // The later edge starts on the other one, for instance at a common left end, so its
            // right end shows which way it leaves.
            if (side == 0)
                side = Points_Orientation(other.left, other.right, later.right);
            if (side == 0)
                return a < b;
            // 1: the later edge is below the other.
            return aIsLater ? side == 1 : side == 2;
        }
    };
    using Status = std::set<int, Below>;

    const QPointF& Left(int k) const { return edges[size_t(k)].left; }
    const QPointF& Right(int k) const { return edges[size_t(k)].right; }

    // The pairwise test: edges that are not neighbours and share no vertex,
    // touching included, with the vertices in contour order.
    bool Conflict(int a, int b) const
    {
        // In ascending order a single comparison finds consecutive edges; the second one covers
        // edge 0 and edge n - 1, which meet at vertex 0.
        if (a > b)
            std::swap(a, b);
        if (b == a + 1 || (a == 0 && b == n - 1))
            return false;
        const QPointF& as = c[a];
        const QPointF& ae = c[(a + 1) % n];
        const QPointF& ls = c[b];
        const QPointF& le = c[(b + 1) % n];
        // QPointF equality is Qt's fuzzy compare; edges sharing a vertex touch by design.
        if (as == ls || as == le || ae == ls || ae == le)
            return false;
        return Segments_Intersect(as, ae, ls, le);
    }

    // A reference, not a copy; the indices of c, of edges and of the status all count the same
    // edges.
    const ContourF& c;
    const int n;
    std::vector<SweepEdge> edges;
    QPointF point;
};

} // namespace

bool Contour_SelfIntersects(const ContourF& contour)
{
    // In a triangle each edge is a neighbour of the other two, so there is no pair to test.
    if (contour.size() <= 3)
        return false;
    // Non-finite coordinates are reported as an intersection, since NaN would break the strict
    // order that the sort and the set depend on.
    if (!std::all_of(contour.begin(), contour.end(), PointIsFinite))
        return true;
    // A sweep over the edges in x order tests only edges that meet at a point
    // or become neighbours in the sweep's order: n log n, not all pairs.
    return SelfIntersectionSweep(contour).Run();
}

// The sides are those of the rotated rectangle, so a thin diagonal sliver fails although its
// upright box is large. Both sides must reach minSide; otherwise out is left untouched.
bool Contour_MinAreaRect(const ContourF& points, cv::RotatedRect& out, double minSide)
{
    if (points.size() < 3)
        return false;
    const cv::RotatedRect r = cv::minAreaRect(Contour_ToFloatPoints(points));
    if (r.size.width >= minSide && r.size.height >= minSide) {
        out = r;
        return true;
    }
    return false;
}

// The finite check comes first because the rectangle must not be computed from NaN or infinity,
// and the sweep comes last as the most costly step.
bool Contour_IsValid(const ContourF& contour, double minSide)
{
    if (contour.size() < 3 || !std::all_of(contour.begin(), contour.end(), PointIsFinite))
        return false;
    cv::RotatedRect r;
    if (!Contour_MinAreaRect(contour, r, minSide))
        return false;
    return !Contour_SelfIntersects(contour);
}

// Column image.cols and row image.rows are already outside: at 100 columns, x = 99.9 passes and
// 100 does not. An empty contour counts as inside.
bool Contour_IsInsideMat(const ContourF& contour, const cv::Mat& image)
{
    // Written so that a NaN coordinate is outside.
    for (const QPointF& p : contour)
        if (!(p.x() >= 0 && p.x() < image.cols && p.y() >= 0 && p.y() < image.rows))
            return false;
    return true;
}

// Below three points the centre is left untouched and the radius is 0. For a circle with a radius
// under 1 both outputs are written, yet the result is false.
bool Contour_MinEnclosingCircle(const ContourF& contour, cv::Point2d& centreOut, double& radiusOut)
{
    radiusOut = 0;
    if (contour.size() < 3)
        return false;
    cv::Point2f centre;
    float radius = 0;
    cv::minEnclosingCircle(Contour_ToFloatPoints(contour), centre, radius);
    centreOut = cv::Point2d(centre.x, centre.y);
    radiusOut = radius;
    return radius >= 1.0f;
}

void Contours_LargestBoundingRect(const ContoursI& contours, int& indexOut, cv::Rect& rectOut)
{
    rectOut = cv::Rect();
    if (contours.empty())
        return;
    indexOut = -1;
    double largest = 0;
    for (size_t k = 0; k < contours.size(); ++k) {
        if (contours[k].empty())
            continue;
        const double area = cv::contourArea(contours[k], false);
        // Strictly larger, so the first of equal areas wins and contours without area, such as a
        // line, are never chosen; if there is nothing else the index stays -1 and the rectangle
        // empty.
        if (area > largest) {
            largest = area;
            indexOut = static_cast<int>(k);
            rectOut = cv::boundingRect(contours[k]);
        }
    }
}

cv::Rect Contours_BoundingRect(const ContoursI& contours)
{
    bool any = false;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const ContourI& c : contours) {
        for (const cv::Point& p : c) {
            // The first point sets all four limits, so negative coordinates need no special start
            // values.
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
                continue;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    if (!any)
        return cv::Rect();
    // The size is the plain difference of the extremes: x from 2 to 5 gives width 3, and a single
    // point gives 0 by 0.
    return cv::Rect(minX, minY, maxX - minX, maxY - minY);
}

namespace {

// The first of equally near vertices wins. An empty contour would give 0 as well, which is no
// valid index, so callers rule that out beforehand.
int NearestVertex(const ContourF& contour, const QPointF& point)
{
    int best = 0;
    double bestDistance = DBL_MAX;
    for (int k = 0; k < contour.size(); ++k) {
        const double d = Distance_PointF(contour[k], point);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

} // namespace

// There is no lower limit on the count: a triangle becomes two points, which Contour_IsValid then
// rejects.
void Contour_RemoveNearestPoint(ContourF& contour, const QPointF& point)
{
    if (contour.isEmpty())
        return;
    contour.remove(NearestVertex(contour, point));
}

void Contour_MoveNearestPoint(ContourF& contour, const QPointF& point)
{
    if (contour.isEmpty())
        return;
    contour[NearestVertex(contour, point)] = point;
}

// The point goes into the nearest edge, the closing one included. In the square (0,0), (10,0),
// (10,10), (0,10) the point (5,1) is 1 away from edge 0 and becomes vertex 1; next to the closing
// edge, k = 3, it goes in at index 4, the end of the list.
void Contour_InsertPoint(ContourF& contour, const QPointF& point)
{
    const int n = contour.size();
    if (n < 2) {
        contour.append(point);
        return;
    }
    int best = 0;
    double bestDistance = DBL_MAX;
    for (int k = 0; k < n; ++k) {
        const double d = Point_DistanceToSegment(point, contour[k], contour[(k + 1) % n]);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    contour.insert(best + 1, point);
}

// All or nothing: each vertex is checked at its old and its new place before the first one is
// moved, so a refused move leaves the contour unchanged.
bool Contour_MoveInRect(ContourF& contour, const cv::Rect& rect, double dx, double dy)
{
    if (contour.isEmpty())
        return false;
    for (const QPointF& p : contour) {
        if (!IsPointInRect(cv::Point2d(p.x(), p.y()), rect)
            || !IsPointInRect(cv::Point2d(p.x() + dx, p.y() + dy), rect))
            return false;
    }
    for (QPointF& p : contour)
        p += QPointF(dx, dy);
    return true;
}

namespace {

// qRound held within +-2^29, far outside any image, so that differences of
// two coordinates stay within int; NaN gives 0.
int RoundedCoordinate(double v)
{
    constexpr double kLimit = 1 << 29;
    // Negated so that NaN lands here along with the very low values; v != v then tells the two
    // apart.
    if (!(v >= -kLimit))
        return v != v ? 0 : -(1 << 29);
    return qRound(std::min(v, kLimit));
}

} // namespace

ContourI Contour_ToIntPoints(const ContourF& contour)
{
    ContourI out;
    out.reserve(contour.size());
    for (const QPointF& p : contour)
        out.emplace_back(RoundedCoordinate(p.x()), RoundedCoordinate(p.y()));
    return out;
}

ContoursI Contours_ToIntPoints(const ContoursF& contours)
{
    ContoursI out;
    out.reserve(contours.size());
    for (const ContourF& c : contours)
        out.push_back(Contour_ToIntPoints(c));
    return out;
}

std::vector<cv::Point2f> Contour_ToFloatPoints(const ContourF& contour)
{
    std::vector<cv::Point2f> out;
    out.reserve(contour.size());
    for (const QPointF& p : contour)
        out.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()));
    return out;
}

ContourF Points_ToQPointF(const ContourI& points)
{
    ContourF out;
    out.reserve(static_cast<int>(points.size()));
    for (const cv::Point& p : points)
        out.append(QPointF(p.x, p.y));
    return out;
}

ContourF Points2d_ToQPointF(const std::vector<cv::Point2d>& points)
{
    ContourF out;
    out.reserve(static_cast<int>(points.size()));
    for (const cv::Point2d& p : points)
        out.append(QPointF(p.x, p.y));
    return out;
}

// The simplification works on rounded coordinates, so its vertices are whole numbers. Under three
// points or at epsilon 0 or less the contour comes back as it is, fractions included.
ContourF Contour_ApproxPoly(const ContourF& contour, double epsilon, bool closed)
{
    if (contour.size() < 3 || epsilon <= 0)
        return contour;
    ContourI approx;
    cv::approxPolyDP(Contour_ToIntPoints(contour), approx, epsilon, closed);
    return Points_ToQPointF(approx);
}

namespace {

// Smallest and largest coordinates of a non-empty point list.
void Extent(const ContourF& points, double& minX, double& maxX, double& minY, double& maxY)
{
    minX = maxX = points[0].x();
    minY = maxY = points[0].y();
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
}

// Holes are ignored, and of several separate shapes only the first in OpenCV's list is returned,
// which need not be the largest. The offsets are added to turn mask pixels back into the caller's
// coordinates; a blank mask gives an empty contour.
ContourF FirstOuterContour(const cv::Mat& mask, double offX, double offY)
{
    ContoursI found;
    cv::findContours(mask, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS);
    ContourF out;
    if (found.empty())
        return out;
    out.reserve(static_cast<int>(found[0].size()));
    for (const cv::Point& p : found[0])
        out.append(QPointF(p.x + offX, p.y + offY));
    return out;
}

} // namespace

// The stroke is drawn one pixel wide on a mask of its own size, thickened by a dilation and traced
// from outside. The result is the closed outline around an open line.
ContourF Contour_FromMouseDrawing(const ContourF& stroke, int thickness)
{
    if (stroke.isEmpty())
        return {};
    // A negative thickness would make the margin, and so the mask, too small.
    thickness = std::max(thickness, 0);
    double minX, maxX, minY, maxY;
    Extent(stroke, minX, maxX, minY, maxY);
    // The margin leaves room for the dilation, which reaches about half the thickness. With minX
    // 100.4 and thickness 6, m is 11 and offX 89, so the leftmost point lands in column 11.
    const int m = thickness + 5;
    const int offX = static_cast<int>(std::floor(minX)) - m;
    const int offY = static_cast<int>(std::floor(minY)) - m;
    const int rows = static_cast<int>(std::ceil(maxY - minY)) + 2 * m;
    const int cols = static_cast<int>(std::ceil(maxX - minX)) + 2 * m;
    cv::Mat mask = cv::Mat::zeros(rows, cols, CV_8UC1);
    ContourI line;
    line.reserve(stroke.size());
    for (const QPointF& p : stroke)
        line.emplace_back(static_cast<int>(std::lround(p.x())) - offX, static_cast<int>(std::lround(p.y())) - offY);
    // Smoothing leaves grey pixels beside the line; the tracing counts any non-zero pixel as part
    // of the shape.
    cv::polylines(mask, line, false, cv::Scalar(255), 1, cv::LINE_AA);
    // From 4 up the size becomes odd and so has a centre pixel: 4 and 5 give 5, 6 gives 7. Below
    // 4, odd values give 1, which leaves the line as drawn, and even ones give 2.
    int k = thickness >= 4 ? thickness : 1;
    if (thickness % 2 == 0)
        k += 1;
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
    cv::dilate(mask, mask, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT);
    return FirstOuterContour(mask, offX, offY);
}

// The contour is filled on a mask, eroded or dilated by a disc of radius n, and traced again. An
// empty result stands for bad input as well as for a shape that vanished or became too small.
ContourF Contour_ExpandOrContract(const ContourF& contour, bool contract, int n)
{
    if (n < 0 || contour.isEmpty() || !std::all_of(contour.begin(), contour.end(), PointIsFinite))
        return {};
    double minX, maxX, minY, maxY;
    Extent(contour, minX, maxX, minY, maxY);
    // The mask is the contour's box: coordinates far beyond any image make none.
    constexpr double kLimit = 1 << 29;
    if (minX < -kLimit || minY < -kLimit || maxX > kLimit || maxY > kLimit)
        return {};
    const int w = static_cast<int>(std::ceil(maxX - minX));
    const int h = static_cast<int>(std::ceil(maxY - minY));
    // Puts the smallest x at column 3n: minX 100 and n 4 give offX = -88, so x = 100 lands in
    // column 12. With 6n added to the size, a dilation by n stays well clear of the mask's edges.
    const int offX = static_cast<int>(std::lround(3.0 * n - minX));
    const int offY = static_cast<int>(std::lround(3.0 * n - minY));
    if (h + 6 * n <= 0 || w + 6 * n <= 0)
        return {};
    cv::Mat mask = cv::Mat::zeros(h + 6 * n, w + 6 * n, CV_8UC1);
    ContourI poly;
    poly.reserve(contour.size());
    for (const QPointF& p : contour)
        poly.emplace_back(static_cast<int>(std::lround(p.x() + offX)), static_cast<int>(std::lround(p.y() + offY)));
    const std::vector<ContourI> polys{poly};
    cv::fillPoly(mask, polys, cv::Scalar(255), cv::LINE_8);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * n + 1, 2 * n + 1), cv::Point(n, n));
    if (contract)
        cv::erode(mask, mask, element, cv::Point(n, n), 1, cv::BORDER_CONSTANT);
    else
        cv::dilate(mask, mask, element, cv::Point(n, n), 1, cv::BORDER_CONSTANT);
    // The negated offsets undo the shift. If the erosion has split the shape, one piece is kept.
    ContourF result = FirstOuterContour(mask, -offX, -offY);
    result = Contour_ApproxPoly(result, 0.3, true);
    if (!Contour_IsValid(result, 1))
        return {};
    return result;
}

// Contracts only, each contour by n. One that would vanish or become invalid keeps its old shape,
// so the number and order of contours stay the same.
void Contours_ExpandOrContractAll(ContoursF& contours, int n)
{
    if (n <= 0 || contours.isEmpty())
        return;
    for (ContourF& c : contours) {
        ContourF shrunk = Contour_ExpandOrContract(c, true, n);
        if (Contour_IsValid(shrunk, 1))
            c = std::move(shrunk);
    }
}

// The points form an open line, so there is no closing segment. Segments are compared from k + 2
// on, because consecutive ones share a point; the cost grows with the square of the count.
bool Polyline_SelfIntersects(const ContourF& points)
{
    const int n = points.size();
    if (n <= 3)
        return false;
    for (int k = 0; k + 1 < n; ++k) {
        const QLineF a(points[k], points[k + 1]);
        for (int l = k + 2; l + 1 < n; ++l) {
            const QLineF b(points[l], points[l + 1]);
            if (a.intersects(b, nullptr) == QLineF::BoundedIntersection)
                return true;
        }
    }
    return false;
}

// Half the absolute sum of the cross products, so the direction of travel does not matter: a 10 x
// 10 square sums to 200 and gives 100. Loops of opposite direction cancel; the bow tie (0,0),
// (10,10), (10,0), (0,10) gives 0.
double Polygon_Area(const ContourF& points)
{
    const int n = points.size();
    if (n < 3)
        return 0;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        const QPointF& a = points[k];
        const QPointF& b = points[(k + 1) % n];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2.0;
}

QRectF Points_BoundingRectF(const ContourF& points)
{
    if (points.isEmpty())
        return QRectF();
    double minX, maxX, minY, maxY;
    Extent(points, minX, maxX, minY, maxY);
    // Points on one horizontal or vertical line enclose no area and give a null rectangle, as an
    // empty list does.
    if (maxX - minX <= 0 || maxY - minY <= 0)
        return QRectF();
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

ContourF Contour_Circle(const cv::Point& centre, double radius, int count)
{
    ContourF out;
    if (count <= 2 || radius < 1)
        return out;
    out.reserve(count);
    for (int k = 0; k < count; ++k) {
        const double a = 2.0 * M_PI * k / count;
        // The 0.5 moves the centre to the middle of its pixel. For centre (50,50), radius 10 and
        // count 4 the points start at (60.5,50.5) and go on to (50.5,60.5); the first is not
        // repeated at the end.
        out.append(QPointF(centre.x + 0.5 + radius * std::cos(a), centre.y + 0.5 + radius * std::sin(a)));
    }
    return out;
}

// Puts count evenly spaced points on each edge, the closing one included, and keeps the old
// vertices. With count 3 they sit at 1/4, 2/4 and 3/4 of the edge, so 4 vertices become 16; a
// negative count acts as 0 and copies.
ContourF Contour_Densify(const ContourF& points, int count)
{
    ContourF out;
    const int n = points.size();
    const int extra = std::max(count, 0);
    out.reserve(n * (extra + 1));
    for (int k = 0; k < n; ++k) {
        const QPointF& a = points[k];
        const QPointF& b = points[(k + 1) % n];
        out.append(a);
        for (int j = 1; j <= extra; ++j)
            out.append(a + (b - a) * (static_cast<double>(j) / (extra + 1)));
    }
    return out;
}

} // namespace Calculate
