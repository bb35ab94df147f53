#pragma once
#include <QString>
#include <opencv2/core.hpp>

// Writes an 8- or 16-bit image of 1, 3 (BGR) or 4 (BGRA) channels as a PNG
// without compression and without row filters, straight into path. With no
// compression the filters cannot make the file smaller, so trying them only
// costs time; every PNG reader decodes the result. False for any other type,
// a file that cannot be opened, or a failed write (a partial file may stay:
// callers write to a temporary name). On false, reason (when given) says
// why: the system's word for a file that cannot be opened, written or
// closed, or the image type refused.
bool PngStored_Write(const cv::Mat& image, const QString& path, QString* reason = nullptr);
