#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// Edge-preserving smoothing (bilateral, optionally after a small Gaussian).
// 16-bit images are filtered as float /257; other depths unconverted. n <= 0 copies src.
// Modes 1..3; another mode leaves out untouched. False only for an empty src.
bool EdgePreservingDenoise(const cv::Mat& src, cv::Mat& out, int n, int mode, bool finalBlur);

} // namespace Calculate
