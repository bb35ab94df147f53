#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// cv::GaussianBlur of a one-channel 16-bit image with a square kernel (side
// ksize, or from sigma when ksize is 0; sigma 0 takes it from the side) and
// the reflect-101 border: the same values, bit for bit. Small images (up to
// kSmallBlurPixels) are filtered on the calling thread from the library's own
// integer kernel; others, and any other type, go to cv::GaussianBlur itself.
void GaussianBlur_16U(const cv::Mat& src, cv::Mat& dst, int ksize, double sigma);

// The largest image filtered on the calling thread.
constexpr int kSmallBlurPixels = 256 * 256;

} // namespace Calculate
