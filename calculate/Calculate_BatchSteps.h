#pragma once
#include <opencv2/core.hpp>

// The local-contrast batch's channel alignment.

namespace Calculate {

// The centre of an image: a sixth of the columns off on the left and the right,
// a sixth of the rows off at the top and the bottom (integer divisions).
cv::Rect AlignRGB_CentreRegion(const cv::Mat& image);

// Three channels of at least 30 x 30: the red and blue planes moved onto the
// green one by the shifts measured within maxShift (normalised correlation)
// inside region, when it keeps 10 pixels from every border, else inside the
// centre region (unaligned when nothing matches there). False, out untouched,
// for other images.
bool AlignRGB_Batch(const cv::Mat& image, cv::Mat& out, int maxShift, const cv::Rect& region);

}  // namespace Calculate
