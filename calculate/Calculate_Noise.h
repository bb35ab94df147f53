#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// Median prefilter by slider position: 2 = 0.7 M3 + 0.3 src, 3 = M3, 4 = (M5 + M3) / 2,
// 5 = M5, 6 = M5(M3); other positions copy src. Any channel count. False for an empty src.
bool NoisePrefilter_Median(const cv::Mat& src, cv::Mat& out, int mode);

// Impulse-noise filter of a one-channel 8- or 16-bit image: a pixel more than threshold
// above, or more than half the threshold below, the median (or mean) of its size x size
// window (3 or 5, kept inside the image) is replaced by that reference. False, out
// untouched, for other input or an image smaller than the window.
bool CleanBadPixelsMonochrome(const cv::Mat& src, cv::Mat& out, int threshold, int size, bool useMedian);

// Median of a one-channel window (the upper middle sample for an even count); 0 for an
// empty or multi-channel window.
double Window_Median(const cv::Mat& window);

// cv::medianBlur on an 8-bit image with the aperture capped at 35. False for an empty src,
// an even or non-positive ksize, or another depth.
bool MedianBlur_Capped(const cv::Mat& src, cv::Mat& out, int ksize);

} // namespace Calculate
