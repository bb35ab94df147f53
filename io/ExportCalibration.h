#pragma once
#include <opencv2/core.hpp>

// Calibration inside the stream exports (defined in io/OpenedStream_Export.cpp).

// A dark or flat usable for export frames of `reference`'s size and channels
// (depth not compared): brought to `depth` (x 257 or / 257), cropped to roi
// when crop, resized bilinearly to `size` when not empty. Empty when it does
// not fit.
cv::Mat ExportCalibration_Prepare(const cv::Mat& image, const cv::Mat& reference, int depth, bool crop,
                                  const cv::Rect& roi, cv::Size size);
// The prepared dark subtracted, then the prepared flat divided, each when not empty.
void ExportCalibration_Apply(cv::Mat& frame, const cv::Mat& dark, const cv::Mat& flat);
