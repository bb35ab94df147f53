#pragma once
#include <QString>
#include <opencv2/core.hpp>

namespace Calculate {

// Writes a 16-bit one-channel image as text "folder/name.extension"
// (Mat16_CsvText) through the safe writing: the old file is replaced only
// when the new one is complete. The caller gives the folder (the program's
// folder). False when the image is not one, the name is empty or the file
// cannot be written (reason, when given, then saying why).
bool Mat16_SaveAsCsv(const cv::Mat& image, const QString& extension, const QString& name, const QString& folder,
                     QString* reason = nullptr);

}  // namespace Calculate
