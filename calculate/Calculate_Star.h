#pragma once
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <opencv2/core.hpp>

// Measures of one star in a small image (8/16-bit, 1 or 3 channels), taken on the
// image enlarged ten times: centre, FWHM along x and y (>= 1, truncated to two
// decimals), elongation angle and the corners of the rotated box around it.
namespace Calculate {

// Centre in full-image pixels (region = where the star image lies). Outputs are
// written only on success; corners is emptied and receives four corners.
bool Star_MeasureInRoi(const cv::Mat& star, const cv::Rect& region, cv::Point2d& centreOut, double& fwhmX,
                       double& fwhmY, QVector<QPointF>& corners, int offset);
// Centre and box in enlarged space; corners (star-image pixels) are appended.
bool Star_MeasureFWHM(const cv::Mat& star, cv::Mat& enlargedOut, cv::Mat& maskOut, cv::Rect& starBoxOut,
                      cv::Point2f& centreOut, double& angleOut, double& fwhmX, double& fwhmY,
                      QVector<QPointF>& corners, int offset);
// Star_MeasureFWHM plus area and flux of the bright clusters (star-image pixels).
bool StarTest_Measure(const cv::Mat& star, cv::Rect& boxOut, QRectF& boxFOut, cv::Point2f& centreOut,
                      double& angleOut, double& fwhmX, double& fwhmY, double& areaOut, double& fluxOut,
                      QVector<QPointF>& corners, int offset);
// Sum of the first channel and pixel count under a centred ellipse 5 px larger than inscribed.
bool EllipseMask_SumAndCount(const cv::Mat& image, double& pixelCount, double& sum);
// " %1  arcSec", " %1  arcMin" or " %1  deg", truncated to the precision (1..4, else 2).
QString ArcSecondsToText(double arcSeconds, int precision);

// Intensity centroid of a one-channel 8/16-bit image; its centre when the image sums below 1.
void Centroid_Mono(const cv::Mat& image, cv::Point2d& centreOut);
// Intensity centroid (grey for colour images); (0, 0) for an empty image.
cv::Point2d Centroid(const cv::Mat& image);
// a x 1.22 / b in arc seconds, divided by c.
double ResolutionLimit_ArcSec(double a, double b, double c);

} // namespace Calculate
