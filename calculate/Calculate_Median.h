#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace Calculate {

// Exact per-pixel median of images of one size and one type (8- or 16-bit,
// any channel count, each continuous) into out, which has that size and type
// already (a continuous view is fine); for an even count the mean of the two
// middle samples, rounded down. False, out untouched, for no image or
// images that differ from out.
bool Median_OfImages(const std::vector<cv::Mat>& images, cv::Mat& out);

} // namespace Calculate
