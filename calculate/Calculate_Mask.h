#pragma once
#include "calculate/Calculate_Contour.h"

#include <opencv2/core.hpp>

// Masks made from contours (8UC1, 255 inside, read as weight value / 255) and the
// blends that use them.
namespace Calculate {

// Status codes of Contours_CreateMask.
enum ContourMaskCode {
    CONTOUR_MASK_OK = 1,
    CONTOUR_MASK_EMPTY_INPUT = 100,
    CONTOUR_MASK_IMAGE_TOO_SMALL = 102,
    CONTOUR_MASK_CONTOUR_TOO_SHORT = 104,
    CONTOUR_MASK_BOX_TOO_SMALL = 106,
    CONTOUR_MASK_BOX_OUTSIDE = 108,
    CONTOUR_MASK_GROWN_BOX_TOO_SMALL = 110,
};

// Fills the contours (optionally softened by a Gaussian, optionally inverted).
// Without invert, maskOut is a view of the full mask restricted to rectOut (the
// contours' box grown by softness + 1 and cut to the image); with invert, the whole image.
bool Contours_CreateMask(const cv::Mat& image, const ContoursF& contours, cv::Mat& maskOut, cv::Rect& rectOut,
                         int softness, bool invert, int& codeOut);
// out = image x mask / 255; false (out empty) unless the mask is 8UC1 of the image's size.
bool ApplyMaskToImage(const cv::Mat& image, const cv::Mat& mask, cv::Mat& out);
// image x (1 - m) + B x m, B the image blurred (sigma blurTenths / 10) and multiplied by gain.
bool ApplyProgressiveMaskWithBlurAndGain(const cv::Mat& image, cv::Mat& out, const cv::Mat& mask, int blurTenths,
                                         double gain);
// Blends a uniform colour (red, green, blue in 0..255; the fourth value unused) at an opacity
// in percent; one- or three-channel images.
bool ApplyProgressiveMaskWithColorAndOpacity(const cv::Mat& image, cv::Mat& out, const cv::Mat& mask,
                                             const cv::Scalar& colour, double opacityPercent);
// A rows x cols 8UC1 mask with the rotated rectangle, moved by (dx, dy), filled with 255.
bool Mask_FromRotatedRect(const cv::RotatedRect& rotatedRect, cv::Mat& maskOut, int rows, int cols, double dx,
                          double dy);

} // namespace Calculate
