#pragma once
#include <opencv2/core.hpp>

// Per-pixel calibration and level mapping of 8/16-bit, 1/3-channel frames:
// dark subtraction, flat division, depth matching and the display levels.
namespace Calculate {

// out = image - dark, saturated, in the image's type. False (out untouched)
// when either is empty or their sizes or types differ.
bool Dark_Subtract(const cv::Mat& image, const cv::Mat& dark, cv::Mat& out);
// out = image * s / flat (0 where the flat is 0), s the flat's mean (the
// largest of the first three for colour). False, out untouched, when either
// is empty or their sizes or channel counts differ.
bool Flat_Divide(const cv::Mat& image, const cv::Mat& flat, cv::Mat& out);
// Converts image in place to reference's depth (8 <-> 16 bits, by 257).
// True when a conversion was made; sizes and channels must match.
bool Depth_MatchReference(const cv::Mat& reference, cv::Mat& image);
// To 16 bits, x 255 when depth is CV_8U (0), x 1 otherwise.
void ConvertTo16U(int depth, const cv::Mat& src, cv::Mat& dst);
// (src + offset) * gain, each step saturated; then max - value when invert.
// False, dst untouched, for an empty source or a depth other than 8U/16U.
bool ApplyOffsetGain(const cv::Mat& src, cv::Mat& dst, int offset, double gain, bool invert);
// Same dimensions, element size and sample bytes; false when either is empty.
bool Mat_IsEqual(const cv::Mat& a, const cv::Mat& b);
// rows * columns; 0 for an empty image.
double Mat_PixelCount(const cv::Mat& image);

} // namespace Calculate
