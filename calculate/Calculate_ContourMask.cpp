/*
 * Turns drawn contours into 8-bit masks, and also finds the rectangle of a mask's sole outline and
 * builds a circle polygon. The processing mask is contracted first and then made by
 * Contours_CreateMask, while the preview is filled and blurred here at the drawn size, so the two
 * can differ near an edge. No state is kept between calls.
 */
#include "calculate/Calculate_ContourMask.h"
#include "calculate/Calculate_Mask.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

void Contours_ContractForGradualEdge(ContoursF& contours, int gradualEdge)
{
    // The tests add up: an edge of 10 passes all three and asks for 1 + 2 + 3 = 6 pixels, one step
    // at a time. A contour that cannot take a later step keeps what the earlier ones gave.
    if (gradualEdge > 3)
        Contours_ExpandOrContractAll(contours, 1);
    if (gradualEdge > 6)
        Contours_ExpandOrContractAll(contours, 2);
    if (gradualEdge > 9)
        Contours_ExpandOrContractAll(contours, 3);
}

bool Contours_CreateProcessMask(const cv::Mat& image, const ContoursF& contours, int gradualEdge,
                                bool contoursAreSelections, cv::Mat& mask, cv::Rect& rect, int& code)
{
    ContoursF contracted = contours;
    Contours_ContractForGradualEdge(contracted, gradualEdge);
    // Locals receive the result, so a failed call cannot leave the caller's mask or rectangle half
    // changed.
    cv::Mat made;
    cv::Rect madeRect;
    if (!Contours_CreateMask(image, contracted, made, madeRect, gradualEdge, !contoursAreSelections, code))
        return false;
    mask = made;
    rect = madeRect;
    return true;
}

bool Contours_CreatePreviewMask(const cv::Mat& image, const ContoursF& contours, int gradualEdge, bool inverted,
                                cv::Mat& mask)
{
    mask = cv::Mat();
    if (image.empty() || contours.isEmpty())
        return false;
    cv::Mat filled = cv::Mat::zeros(image.rows, image.cols, CV_8UC1);
    cv::fillPoly(filled, Contours_ToIntPoints(contours), cv::Scalar(255), cv::LINE_8);
    // The empty size makes OpenCV derive the kernel size from sigma.
    if (gradualEdge >= 1)
        cv::GaussianBlur(filled, filled, cv::Size(), gradualEdge, gradualEdge, cv::BORDER_REFLECT_101);
    if (inverted)
        cv::subtract(cv::Scalar(255), filled, filled);
    mask = filled;
    return true;
}

bool Mask_BoundingRectOfSingleOutline(const cv::Mat& mask, cv::Rect& rect)
{
    if (mask.empty() || mask.type() != CV_8UC1)
        return false;
    cv::Mat binary;
    cv::threshold(mask, binary, 0, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(binary, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (outlines.size() != 1)
        return false;
    rect = cv::boundingRect(outlines.front());
    return true;
}

ContourF Contour_CirclePolygon(const cv::Point2d& centre, double radius)
{
    // A radius of 12.7 gives 12 vertices.
    const int n = radius < 6 ? 6 : radius > 30 ? 30 : static_cast<int>(radius);
    ContourF points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * CV_PI * i / n;
        points.push_back(QPointF(centre.x + radius * std::sin(a), centre.y + radius * std::cos(a)));
    }
    return points;
}

} // namespace Calculate
