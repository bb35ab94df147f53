#pragma once
#include <QString>
#include <opencv2/core.hpp>

// Decodes a run-length coded BMP (RLE8, RLE4) into 8-bit samples: one channel
// when the palette is grey (each pixel its grey), three (blue, green, red)
// otherwise, as OpenCV's decoder lays them out. Runs past a row's end are
// clipped (writers pad runs to an even width), pixels no run reaches take
// the palette's first colour. The decoding costs the image's pixels and one
// pass over the file's bytes. The size must have been checked from the
// header first (ImageHeader_Check). On false the image is untouched and
// reason, when given, says why.
bool BmpRunLength_Read(const QString& path, cv::Mat& image, QString* reason = nullptr);
