#pragma once
#include <QRectF>
#include <opencv2/core.hpp>

// The drawing and clone-stamp tools: shapes painted into views of an image,
// blended over the image as it was before the tool opened.
namespace Calculate {

// region := opacity x colour + (1 - opacity) x base, in place (region is usually a view
// of the image). opacity 0..1. False, region untouched, unless region and base share
// one size and type.
bool Drawing_BlendRect(cv::Mat region, const cv::Mat& base, const cv::Scalar& colour, double opacity);

// The same through the filled ellipse inscribed in the region; the region's pixels outside
// the ellipse keep their values. False for mismatched inputs or an empty mask.
bool Drawing_BlendEllipse(cv::Mat region, const cv::Mat& base, const cv::Scalar& colour, double opacity);

// The box of a drawn circle or ellipse (its bounding rectangle, doubles): corner and far
// side truncated, clipped to the image, an even side made odd, then cut by the image
// again. The zero rectangle when nothing of it lies on the image.
cv::Rect Drawing_EllipseBox(const QRectF& bounds, cv::Size image);

// The arrow tip as a fraction of the line's length: arrow 0 none, 1 auto
// (5 x width / length within 0.06 to 0.2), 2 small 0.06, 3 medium 0.11, 4 large 0.2.
double Drawing_ArrowTip(int arrow, int width, double length);

// The snap of a line of angle e (degrees counter-clockwise, 0..360): the angle to give
// the reversed line (turned about its end point) to make it horizontal or vertical,
// 180, 270, 0 or 90; -1 for a line more than 30 degrees away from both.
double Drawing_SnapAngle(double e);

// The pixels a line of that width and tip may touch between two points: their
// bounding box grown by 1.25 x length, half the width, the tip and 2 pixels, clipped
// to the image (the zero rectangle when nothing remains).
cv::Rect Drawing_LineRegion(const cv::Point& a, const cv::Point& b, int width, double tip, cv::Size image);

// Clone stamp, Fixed mode: the source area clipped to the image is moved so that its
// centre comes to target (the shift truncated); targetArea is that clipped to the image
// and sourceRect the same pixels moved back. False with failure 5 (source outside) or
// 6 (target outside).
bool CloneStamp_FixedAreas(const cv::Rect& sourceArea, const QPointF& target, cv::Size image, cv::Rect& targetArea,
                           cv::Rect& sourceRect, int& failure);

// Clone stamp, Relative mode: the source area moved by the travel since the first stamp
// (target - offset - sourcePoint, each truncated) and laid centred on target; patchRect
// is the part of the moved source that lands on the image at targetArea. False with
// failure 2 (source outside), 3 (moved source outside) or 4 (target outside).
bool CloneStamp_RelativeAreas(const cv::Rect& sourceArea, const QPointF& sourcePoint, const QPointF& offset,
                              const QPointF& target, cv::Size image, cv::Rect& patchRect, cv::Rect& targetArea,
                              int& failure);

// Lays patch over region through the 8-bit mask at opacity 0..100: from 80 up the patch is
// scaled by the opacity and laid at full weight, below it is laid at that weight.
// region = region + weight x mask / 255 x (patch - region), rounded. False, region
// untouched, unless patch, region and mask share one size (and patch and region a type).
bool CloneStamp_Lay(const cv::Mat& patch, cv::Mat region, const cv::Mat& mask, int opacity);

} // namespace Calculate
