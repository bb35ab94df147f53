/*
 * Turns a fuzz input into a file on disk, picks an extension from its leading bytes, and drives
 * the RAW reader over such a file. Targets write first, then hand the returned path to a reader.
 * The folder is shared by all writes of the process, so a name used again replaces the earlier
 * content.
 */
#include "FuzzSupport.h"

#include "io/RawImageFile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

QString Fuzz_WriteFile(const std::uint8_t* data, std::size_t size, const QString& name)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

QString Fuzz_ImageSuffix(const std::uint8_t* data, std::size_t size)
{
    const auto starts = [&](const char* signature) {
        const std::size_t n = std::strlen(signature);
        // The length is tested first, so memcmp never reads past the end of a short input.
        return size >= n && std::memcmp(data, signature, n) == 0;
    };
    if (starts("II") || starts("MM"))
        return QStringLiteral("tif");
    if (starts("\xff\xd8"))
        return QStringLiteral("jpg");
    if (starts("BM"))
        return QStringLiteral("bmp");
    if (starts("P"))
        return QStringLiteral("ppm");
    if (starts("SIMPLE"))
        return QStringLiteral("fits");
    return QStringLiteral("png");
}

void Fuzz_RawThroughHelper(const QString& path, int halfSize)
{
    QString base, suffix, folder, refusal;
    int width = 0, height = 0;
    QDateTime born;
    RawFile_ReadInfos(path, base, suffix, width, height, born, folder, &refusal);
    RawImageFile raw;
    cv::Mat image;
    if (raw.DecodeToMat_WithParameters(path, image, {}, halfSize)) {
        // Every sample of the image must be there to be read.
        volatile double total = cv::sum(image)[0];
        (void)total;
    }
}
