#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// Negative in place: image = M - image in every channel (M = 255 for 8-bit, 65535 otherwise).
void InvertImage(cv::Mat& image);

} // namespace Calculate
