/*
 * Works out which pixels the drawing and clone-stamp tools touch, and blends shapes or patches
 * into them. The rectangle functions do integer geometry and clip to the image, giving an empty
 * rectangle or a failure code when nothing is left. The blending functions then write through a
 * cv::Mat header passed by value, so the result lands in the caller's pixels. No state is kept
 * between calls.
 */
#include "calculate/Calculate_Drawing.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Sharpen.h"

namespace Calculate {

bool Drawing_BlendRect(cv::Mat region, const cv::Mat& base, const cv::Scalar& colour, double opacity)
{
    if (region.empty() || region.size() != base.size() || region.type() != base.type())
        return false;
    // The old contents of region are lost here, so base must not share its samples. Equal size and
    // type let addWeighted write into the existing buffer instead of allocating a new one.
    region.setTo(colour);
    cv::addWeighted(region, opacity, base, 1.0 - opacity, 0.0, region);
    return true;
}

bool Drawing_BlendEllipse(cv::Mat region, const cv::Mat& base, const cv::Scalar& colour, double opacity)
{
    if (region.empty() || region.size() != base.size() || region.type() != base.type())
        return false;
    const cv::Mat mask = cv::getStructuringElement(cv::MORPH_ELLIPSE, region.size());
    if (mask.empty() || cv::countNonZero(mask) == 0)
        return false;
    region.setTo(colour, mask);
    cv::Mat blended;
    // Blended into a temporary because this covers the whole box; copying back through the mask
    // keeps the corners outside the ellipse unchanged.
    cv::addWeighted(region, opacity, base, 1.0 - opacity, 0.0, blended);
    blended.copyTo(region, mask);
    return true;
}

cv::Rect Drawing_EllipseBox(const QRectF& bounds, cv::Size image)
{
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return cv::Rect();
    const int x0 = int(bounds.x());
    const int y0 = int(bounds.y());
    const int left = std::max(x0, 0);
    const int top = std::max(y0, 0);
    // The far side is measured from the unclipped corner: x -3.5 and width 10 give x0 -3, left 0
    // and width 7, not 10.
    int width = std::min(int(x0 + bounds.width()), image.width) - left;
    int height = std::min(int(y0 + bounds.height()), image.height) - top;
    if (width <= 0 || height <= 0)
        return cv::Rect();
    if (width % 2 == 0)
        ++width;
    if (height % 2 == 0)
        ++height;
    // Growing to an odd side can pass the image edge, so a box touching it may end up even again.
    return Rect_Intersection(cv::Rect(left, top, width, height), cv::Rect(0, 0, image.width, image.height));
}

double Drawing_ArrowTip(int arrow, int width, double length)
{
    switch (arrow) {
    case 1:
        // Width 3 and length 100 give 0.15; length 300 gives 0.05, raised to 0.06. A zero length
        // must not reach the division.
        return length > 0 ? std::clamp(5.0 * width / length, 0.06, 0.2) : 0.06;
    case 2:
        return 0.06;
    case 3:
        return 0.11;
    case 4:
        return 0.2;
    default:
        return 0.0;
    }
}

double Drawing_SnapAngle(double e)
{
    // The bounds are strict, so 30, 45 and 60 all give -1. As 0 is a real answer, callers must
    // test for -1.
    if (e < 30 || e > 330)
        return 180;
    if (e > 60 && e < 120)
        return 270;
    if (e > 150 && e < 210)
        return 0;
    if (e > 240 && e < 300)
        return 90;
    return -1;
}

cv::Rect Drawing_LineRegion(const cv::Point& a, const cv::Point& b, int width, double tip, cv::Size image)
{
    const double length = std::hypot(double(b.x - a.x), double(b.y - a.y));
    const cv::Rect box = cv::boundingRect(std::vector<cv::Point>{a, b});
    // Length 100, width 5 and tip 0.2 grow the box by 125 + 3 + 20 + 2 = 150 on every side.
    const int grow = int(1.25 * length) + (width + 1) / 2 + int(std::ceil(tip * length)) + 2;
    return Rect_Intersection(Rect_Inflate(box, grow, grow), cv::Rect(0, 0, image.width, image.height));
}

namespace {
cv::Rect ClipToImage(const cv::Rect& rect, cv::Size image)
{
    return Rect_Intersection(rect, cv::Rect(0, 0, image.width, image.height));
}
}  // namespace

bool CloneStamp_FixedAreas(const cv::Rect& sourceArea, const QPointF& target, cv::Size image, cv::Rect& targetArea,
                           cv::Rect& sourceRect, int& failure)
{
    const cv::Rect source = ClipToImage(sourceArea, image);
    if (source.area() <= 0) {
        failure = 5;
        return false;
    }
    const cv::Point2d centre = Rect_Center(source);
    const cv::Point shift(int(target.x() - centre.x), int(target.y() - centre.y));
    targetArea = ClipToImage(source + shift, image);
    if (targetArea.area() <= 0) {
        failure = 6;
        return false;
    }
    // Undoing the same integer shift keeps both rectangles equal in size and sourceRect inside the
    // clipped source.
    sourceRect = targetArea - shift;
    failure = 0;
    return true;
}

bool CloneStamp_RelativeAreas(const cv::Rect& sourceArea, const QPointF& sourcePoint, const QPointF& offset,
                              const QPointF& target, cv::Size image, cv::Rect& patchRect, cv::Rect& targetArea,
                              int& failure)
{
    const cv::Rect source = ClipToImage(sourceArea, image);
    if (source.area() <= 0) {
        failure = 2;
        return false;
    }
    // Truncating each term separately matters: 10.6, 2.5 and 3.5 give 10 - 2 - 3 = 5, while
    // truncating the difference 4.6 would give 4.
    const cv::Point travel(int(target.x()) - int(offset.x()) - int(sourcePoint.x()),
                           int(target.y()) - int(offset.y()) - int(sourcePoint.y()));
    const cv::Rect moved = ClipToImage(source + travel, image);
    if (moved.area() <= 0) {
        failure = 3;
        return false;
    }
    const cv::Rect laid(int(target.x()) - moved.width / 2, int(target.y()) - moved.height / 2, moved.width,
                        moved.height);
    const cv::Rect visible = ClipToImage(laid, image);
    if (visible.area() <= 0) {
        failure = 4;
        return false;
    }
    // What the image edge cuts off is skipped in the patch too: moved.x 50, width 10 and target x
    // 3 give laid.x -2, so the patch starts at 52 and is 8 wide.
    patchRect = cv::Rect(moved.x + visible.x - laid.x, moved.y + visible.y - laid.y, visible.width, visible.height);
    targetArea = visible;
    failure = 0;
    return true;
}

bool CloneStamp_Lay(const cv::Mat& patch, cv::Mat region, const cv::Mat& mask, int opacity)
{
    if (patch.empty() || patch.size() != region.size() || patch.type() != region.type() || mask.size() != patch.size())
        return false;
    const float c = opacity / 100.0f;
    // Never scaled in place: the patch is often a view of the image as opened.
    cv::Mat laid;
    double weight = c;
    // With region 100, patch 200 and a full mask, opacity 90 lays 180 at full weight, while
    // opacity 50 mixes 200 and 100 to 150.
    if (c >= 0.8f) {
        patch.convertTo(laid, patch.type(), c);
        weight = 1.0;
    } else {
        laid = patch;
    }
    cv::Mat blended;
    if (!BlendWithMask(laid, region, mask, blended))
        return false;
    if (weight >= 1.0)
        blended.copyTo(region);
    else
        cv::addWeighted(region, 1.0 - weight, blended, weight, 0.0, region);
    return true;
}

} // namespace Calculate
