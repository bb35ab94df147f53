/*
 * Measures the centre, width, tilt, area and flux of a star in a small image, with helpers for
 * centroids, ellipse sums and angle text. The star functions rest on MeasureStar, which enlarges
 * the grey image ten times, thresholds a blurred copy and fits a rotated box to the largest
 * cluster, passing its results on in a StarMeasure. Star_MeasureInRoi and Star_MeasureFWHM convert
 * these to their own coordinates, and StarTest_Measure builds on the latter. Nothing is kept
 * between calls.
 */
#include "calculate/Calculate_Star.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Measure.h"
#include "calculate/Calculate_Objects.h"
#include "calculate/Calculate_Rect.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

// Positions are in enlarged pixels, the FWHM values in star-image pixels. The centre of r is
// relative to box, so users add box.x and box.y first.
struct StarMeasure
{
    cv::Mat enlarged;
    cv::Mat mask;
    cv::Rect box;
    bool boxFound = false;
    cv::RotatedRect r;
    double fwhmX = 0, fwhmY = 0;
};

bool MeasureStar(const cv::Mat& star, int offset, StarMeasure& m)
{
    if (star.empty())
        return false;
    cv::Mat grey;
    ConvertToGray(star, grey);
    if (grey.empty())
        return false;
    if (!Resize_ByFactor(grey, m.enlarged, 10, 10, cv::INTER_LINEAR))
        return false;
    cv::Mat blurred;
    cv::blur(m.enlarged, blurred, cv::Size(17, 17));
    double minV = 0, maxV = 0;
    cv::minMaxLoc(blurred, &minV, &maxV);
    // Equals min + 45 % of the range + offset: min 100, max 1100 and offset 0 give 495 + 55 = 550.
    const double threshold = offset + 0.45 * maxV + 0.55 * minV;
    std::vector<cv::Rect> boxes;
    if (!Objects_DetectWithMask(blurred, boxes, threshold, 10, m.mask) || boxes.empty())
        return false;
    if (!Rects_Largest(boxes, m.box))
        return false;
    // Set before the rejections below, so Star_MeasureFWHM can still report the box of a star that
    // is then refused.
    m.boxFound = true;
    if (m.box.area() > blurred.rows * blurred.cols / 2 || Rect_IsNearMatBorder(blurred, m.box, 15))
        return false;
    cv::Size2f size;
    if (!MaskPixels_MinAreaRect(m.mask(m.box), m.r, size))
        return false;
    // Dividing by 10 undoes the enlargement: a side of 45 gives 45 / 1.5 / 10 = 3.0.
    double fx = size.width / 1.5 / 10.0;
    double fy = size.height / 1.5 / 10.0;
    if (fx < 1.35)
        fx = 1;
    if (fy < 1.35)
        fy = 1;
    fx = Truncate_Decimals(fx, 2);
    fy = Truncate_Decimals(fy, 2);
    // FWHM x belongs to the horizontal extent of the star.
    const cv::Rect2f b = m.r.boundingRect2f();
    if ((b.width > b.height && fx < fy) || (b.height > b.width && fx > fy))
        std::swap(fx, fy);
    m.fwhmX = fx;
    m.fwhmY = fy;
    return true;
}

} // namespace

bool Star_MeasureInRoi(const cv::Mat& star, const cv::Rect& region, cv::Point2d& centreOut, double& fwhmX,
                       double& fwhmY, QVector<QPointF>& corners, int offset)
{
    StarMeasure m;
    if (!MeasureStar(star, offset, m))
        return false;
    // The sum is in enlarged pixels, so it is scaled back before the region is added: (120 + 34.6)
    // / 10 + 500 = 515.46, truncated to 515.4.
    const float cx = (m.box.x + m.r.center.x) / 10.0f + region.x;
    const float cy = (m.box.y + m.r.center.y) / 10.0f + region.y;
    centreOut = cv::Point2d(Truncate_Decimals(cx, 1), Truncate_Decimals(cy, 1));
    fwhmX = m.fwhmX;
    fwhmY = m.fwhmY;
    corners.clear();
    cv::Point2f p[4];
    m.r.points(p);
    for (const cv::Point2f& c : p)
        corners.append(QPointF((m.box.x + c.x) / 10.0 + region.x, (m.box.y + c.y) / 10.0 + region.y));
    return true;
}

bool Star_MeasureFWHM(const cv::Mat& star, cv::Mat& enlargedOut, cv::Mat& maskOut, cv::Rect& starBoxOut,
                      cv::Point2f& centreOut, double& angleOut, double& fwhmX, double& fwhmY,
                      QVector<QPointF>& corners, int offset)
{
    fwhmX = fwhmY = angleOut = 0;
    starBoxOut = cv::Rect();
    StarMeasure m;
    const bool ok = MeasureStar(star, offset, m);
    // Handed out before the check, so a failed call still returns the images made up to that
    // point, possibly empty.
    enlargedOut = m.enlarged;
    maskOut = m.mask;
    if (m.boxFound)
        starBoxOut = m.box;
    if (!ok)
        return false;
    centreOut = cv::Point2f(m.box.x + m.r.center.x, m.box.y + m.r.center.y);
    cv::Point2f p[4];
    m.r.points(p);
    for (const cv::Point2f& c : p)
        corners.append(QPointF((m.box.x + c.x) / 10.0, (m.box.y + c.y) / 10.0));
    // Takes the direction of the longer side, the sign turned because image y points down. Height
    // 60, width 40 and angle -30 give 120, folded to -60, which is the same line.
    double angle = m.r.size.height > m.r.size.width ? 90.0 - m.r.angle : -m.r.angle;
    if (angle > 90)
        angle -= 180;
    angleOut = Truncate_Decimals(angle, 2);
    fwhmX = m.fwhmX;
    fwhmY = m.fwhmY;
    return true;
}

bool StarTest_Measure(const cv::Mat& star, cv::Rect& boxOut, QRectF& boxFOut, cv::Point2f& centreOut,
                      double& angleOut, double& fwhmX, double& fwhmY, double& areaOut, double& fluxOut,
                      QVector<QPointF>& corners, int offset)
{
    cv::Mat enlarged, mask;
    cv::Rect s;
    if (!Star_MeasureFWHM(star, enlarged, mask, s, centreOut, angleOut, fwhmX, fwhmY, corners, offset))
        return false;
    // One star pixel covers 10 x 10 enlarged ones, so 5000 mask pixels are an area of 50. The
    // whole mask counts, not only the part inside s.
    areaOut = cv::countNonZero(mask) / 100.0;
    cv::Mat masked = cv::Mat::zeros(enlarged.size(), enlarged.type());
    enlarged.copyTo(masked, mask);
    fluxOut = cv::sum(masked)[0] / 100.0;
    const double x = static_cast<float>(s.x / 10.0);
    const double y = static_cast<float>(s.y / 10.0);
    boxFOut = QRectF(x, y, s.width / 10.0, s.height / 10.0);
    // The position is rounded but the size is cut: s = (127, 84, 45, 39) gives (13, 8, 4, 3).
    boxOut = cv::Rect(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5), static_cast<int>(s.width / 10.0),
                      static_cast<int>(s.height / 10.0));
    return true;
}

bool EllipseMask_SumAndCount(const cv::Mat& image, double& pixelCount, double& sum)
{
    if (image.empty() || image.rows <= 0 || image.cols <= 0)
        return false;
    cv::Mat mask = cv::Mat::zeros(image.rows, image.cols, CV_8UC1);
    const cv::Point centre(static_cast<int>(image.cols * 0.5), static_cast<int>(image.rows * 0.5));
    const cv::Size axes(static_cast<int>(image.cols * 0.5 + 5), static_cast<int>(image.rows * 0.5 + 5));
    cv::ellipse(mask, centre, axes, 0, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    cv::Mat first;
    cv::extractChannel(image, first, 0);
    cv::Mat masked = cv::Mat::zeros(first.size(), first.type());
    first.copyTo(masked, mask);
    sum = cv::sum(masked)[0];
    pixelCount = cv::countNonZero(mask);
    return true;
}

QString ArcSecondsToText(double arcSeconds, int precision)
{
    // Below 10 arc seconds a valid precision is replaced by 3 decimals. The choice looks at
    // arcSeconds, not at the value after conversion to another unit.
    int n = 2;
    if (precision >= 1 && precision <= 4)
        n = arcSeconds < 10 ? 3 : precision;
    double value = arcSeconds;
    QString pattern = QStringLiteral(" %1  arcSec");
    if (arcSeconds >= 3600) {
        value = arcSeconds / 3600.0;
        pattern = QStringLiteral(" %1  deg");
    } else if (arcSeconds >= 60) {
        value = arcSeconds / 60.0;
        pattern = QStringLiteral(" %1  arcMin");
    }
    const double scale = std::pow(10.0, n);
    // The cast cuts instead of rounding: 75.5 with precision 2 is 1.2583 minutes, then 125 / 100 =
    // 1.25.
    value = static_cast<int>(value * scale) / scale;
    return pattern.arg(value);
}

void Centroid_Mono(const cv::Mat& image, cv::Point2d& centreOut)
{
    if (image.type() != CV_8UC1 && image.type() != CV_16UC1)
        return;
    // An all-zero image has m00 = 0, so this return keeps the division below from running on it.
    if (cv::sum(image)[0] < 1) {
        centreOut = cv::Point2d(image.cols * 0.5, image.rows * 0.5);
        return;
    }
    const cv::Moments m = cv::moments(image, false);
    centreOut = cv::Point2d(m.m10 / m.m00, m.m01 / m.m00);
}

cv::Point2d Centroid(const cv::Mat& image)
{
    if (image.empty())
        return cv::Point2d(0, 0);
    cv::Mat grey;
    ConvertToGray(image, grey);
    if (grey.empty())
        return cv::Point2d(0, 0);
    const cv::Moments m = cv::moments(grey, false);
    if (m.m00 == 0)
        return cv::Point2d(image.cols * 0.5, image.rows * 0.5);
    return cv::Point2d(m.m10 / m.m00, m.m01 / m.m00);
}

double ResolutionLimit_ArcSec(double a, double b, double c)
{
    // a / b is an angle in radians, so both need the same length unit: 0.00055, 200 and c = 1 give
    // about 0.69.
    return a * 1.22 / b * 3600.0 * 57.29577951308232 / c;
}

} // namespace Calculate
