#pragma once
#include "calculate/Calculate_Contour.h"

#include <opencv2/core.hpp>

// The masks a local process is made with, from the contours the user drew:
// the processing mask (and its rectangle) that the process dialogs and the
// batch sharpening blend through, and the whole-image preview mask.
namespace Calculate {

// Contracts every contour for a gradual edge g: by 1 pixel when g > 3, a
// further 2 when g > 6, a further 3 when g > 9, so that the blurred edge
// stays near the drawn outline. A contour whose contracted form is not valid
// keeps its previous points.
void Contours_ContractForGradualEdge(ContoursF& contours, int gradualEdge);

// The processing mask: the contours contracted for the gradual edge, then
// Contours_CreateMask with the gradual edge as softness, inverted when the
// contours are not selections. mask is 8UC1 of rect's size (a view into a
// full-size mask), rect inside the image. False with code 100 to 110 (see
// ContourMaskCode); mask and rect are then untouched.
bool Contours_CreateProcessMask(const cv::Mat& image, const ContoursF& contours, int gradualEdge,
                                bool contoursAreSelections, cv::Mat& mask, cv::Rect& rect, int& code);

// The preview mask over the whole image: the contours filled with 255 (no
// contraction), blurred with sigma g when g >= 1, 255 - v when inverted.
// False (mask empty) for an empty image or no contour.
bool Contours_CreatePreviewMask(const cv::Mat& image, const ContoursF& contours, int gradualEdge, bool inverted,
                                cv::Mat& mask);

// For an 8UC1 mask: the bounding rectangle of its one outer outline once
// binarised (any non-zero is 255). False for an empty mask, another type, or
// none or several outlines.
bool Mask_BoundingRectOfSingleOutline(const cv::Mat& mask, cv::Rect& rect);

// The contour editor's circle: n points (6 below radius 6, 30 above 30, else
// the radius truncated), point i at centre + r (sin, cos)(2 pi i / n), so the
// first lies straight below the centre.
ContourF Contour_CirclePolygon(const cv::Point2d& centre, double radius);

} // namespace Calculate
