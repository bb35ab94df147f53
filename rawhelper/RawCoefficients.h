#pragma once
#include <opencv2/core.hpp>

// Scales a 16-bit RGB image's channels by r, g, b relative to the largest
// factor (so nothing overflows) and delivers it in BGR order; equal factors
// (or all below 0.001) only reorder. False for an empty image or one without
// three channels.
bool RawImage_ApplyCoefficients(const cv::Mat& input, cv::Mat& output, double red, double green, double blue);
