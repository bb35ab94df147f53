#pragma once
#include <QString>
#include <opencv2/core.hpp>

// The image as Pillow decodes it: "mode width height" and the MD5 of its
// samples packed as 16-bit little-endian, from the system interpreter
// (Pillow opens 16-bit grey PNG in its 32-bit mode "I"). Empty on failure.
QString PillowDigest(const QString& path);
// The same line for a 16-bit one-channel image in memory.
QString MatDigest(const cv::Mat& image);
