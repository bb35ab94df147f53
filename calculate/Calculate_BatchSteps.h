#pragma once
#include <opencv2/core.hpp>

// The per-image steps of the local-contrast and rotation batches.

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

// Method 0: CLAHE with clip limit 5; any other: lightness equalisation; then
// blended with the image by strength (0 .. 20, see LocalContrast_Blend).
// False, out untouched, when the equalisation fails.
bool LocalContrast_Batch(const cv::Mat& image, cv::Mat& out, int method, int strength);

// Colour only: automatic white balance measured in region (cut to the image;
// under 36 pixels the balance's own centre region), mixed as strength (0 .. 1)
// balanced and the rest unbalanced. False, out untouched, otherwise.
bool WhiteBalance_Batch(const cv::Mat& image, cv::Mat& out, double strength, const cv::Rect& region);

// Depth code 1 makes 16 bits 8 (/ 257, the fill level too), 2 makes 8 bits
// 16 (x 257); then RotateMat_Main with the preset, angle, keepSize and fill
// level; colour code 1 turns colour into grey, 2 grey into colour. False,
// out untouched, when the rotation fails.
bool RotateConvert_Batch(const cv::Mat& image, cv::Mat& out, int preset, double angle, bool keepSize, int fillLevel,
                         int depthCode, int colourCode);

}  // namespace Calculate
