#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// The pasted image at scale: an exact copy when its truncated scaled width
// or height is under 2, else resized bilinear to its size x scale rounded.
// False for an empty image or a scale not above 0.
bool Paste_Scale(const cv::Mat& paste, double scale, cv::Mat& scaled);

// Where a pasted image of size pasted, its top-left corner at (x, y), meets
// an image of size image: dst in the image, src in the pasted image (same
// size). False when they do not overlap.
bool Paste_Overlap(cv::Size image, cv::Size pasted, int x, int y, cv::Rect& dst, cv::Rect& src);

// out = image with dst replaced by the blend of the pasted samples P of
// scaled(src) and the image's D: P' = sat(sat(round(P x gain)) + offset),
// then sat(round(P' x opacity/100 + D x (1 - opacity/100))). scaled and
// image share a type (8 or 16 bits, 1 or 3 channels); scaled is not
// changed. False, out untouched, for mismatched types or rectangles.
bool Paste_Composite(const cv::Mat& image, const cv::Mat& scaled, const cv::Rect& src, const cv::Rect& dst,
                     double gain, int offset, double opacityPercent, cv::Mat& out);

}  // namespace Calculate
