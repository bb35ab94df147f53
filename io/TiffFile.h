#pragma once
#include <QString>
#include <opencv2/core.hpp>

// Reads a TIFF file's samples through libtiff, for the layouts OpenCV decodes
// wrong: separate planes (PlanarConfiguration 2) and 8-bit data with an
// unassociated alpha. Grey (with or without alpha) gives one channel; RGB
// gives blue-green-red and, with alpha, a fourth channel. Takes 8- and
// 16-bit unsigned and 32-bit float samples, grey or RGB, strips or tiles;
// refused with a line naming the layout otherwise. The size must have been
// checked from the header first (ImageHeader_Check). On false the image is
// untouched and reason, when given, says why.
bool TiffFile_ReadSamples(const QString& path, cv::Mat& image, QString* reason = nullptr);
