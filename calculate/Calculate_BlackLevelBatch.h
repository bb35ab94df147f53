#pragma once
#include <opencv2/core.hpp>

// The per-image step of the black-level batch.

namespace Calculate {

// The rectangle the normalisation measures: the image without 2 pixels on
// every side when a side is 50 pixels or less, else without a twentieth of
// the columns on the left and the right and of the rows at the top and the
// bottom (integer divisions). The zero rectangle when nothing is left.
cv::Rect BlackLevel_InnerRect(const cv::Mat& image);

// setBlack: each plane's background level b (BackgroundLevel_Mono with its
// margin) measured in region cut to the image (the whole image when the cut
// is 4 pixels or less on a side, or region has no area) becomes 0 and the
// full scale M stays M: (v - b) M / (M - b), a plane with b = M zero.
// Otherwise: the lowest and highest level of the inner rectangle, 2 x 2 box
// blurred, become 0 and M, then the result is scaled by percentage / 100 and,
// with balance, a colour result's channel backgrounds are balanced.
// The whole image is transformed. False for an empty image, an inner
// rectangle with nothing left, or samples the level functions refuse.
bool BlackLevel_Batch(const cv::Mat& input, cv::Mat& output, bool setBlack, const cv::Rect& region, int percentage,
                      bool balance);

}  // namespace Calculate
