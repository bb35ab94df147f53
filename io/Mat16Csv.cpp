/*
 * Builds the whole text in memory before the disk is touched, so an empty name or an image of
 * another kind is refused without any write; a later failure is reported by SafeWrite_Bytes.
 */
#include "io/Mat16Csv.h"

#include <QByteArray>
#include <QDir>

#include "calculate/Calculate_Statistics.h"
#include "io/SafeFile.h"

namespace Calculate {

bool Mat16_SaveAsCsv(const cv::Mat& image, const QString& extension, const QString& name, const QString& folder,
                     QString* reason)
{
    QByteArray text;
    if (name.isEmpty() || !Mat16_CsvText(image, text)) {
        if (reason)
            *reason = name.isEmpty() ? QStringLiteral("no file name") : QStringLiteral("not a 16-bit one-channel image");
        return false;
    }
    return SafeWrite_Bytes(QDir(folder).filePath(name + QLatin1Char('.') + extension), text, reason);
}

}  // namespace Calculate
