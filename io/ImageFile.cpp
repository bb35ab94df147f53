#include "io/ImageFile.h"

#include "io/BmpRunLength.h"
#include "io/ColorIdCodes.h"
#include "io/DecodeMemory.h"
#include "io/FileNames.h"
#include "io/FitsFile.h"
#include "io/ImageHeader.h"
#include "io/PngStored.h"
#include "io/SafeFile.h"
#include "io/TiffFile.h"

#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace {
void SetReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

QString DepthName(int depth)
{
    static const char* const names[] = {"8-bit unsigned", "8-bit signed", "16-bit unsigned", "16-bit signed",
                                        "32-bit signed",  "32-bit float", "64-bit float",    "16-bit float"};
    return QString::fromLatin1(depth >= 0 && depth < 8 ? names[depth] : "unknown");
}

// Brings decoded samples to the program's types: 8- and 16-bit unsigned as
// they are, float (0 to 1) to 16 bits; signed integers have no one meaning
// in 0..65535 and are refused, as are channel counts other than 1, 3 and 4.
bool BringToProgramTypes(cv::Mat& image, QString* reason)
{
    const int depth = image.depth();
    if (depth != CV_8U && depth != CV_16U && depth != CV_32F && depth != CV_64F) {
        SetReason(reason, QStringLiteral("samples of type %1 are not read").arg(DepthName(depth)));
        return false;
    }
    if (image.channels() != 1 && image.channels() != 3 && image.channels() != 4) {
        SetReason(reason, QStringLiteral("images of %1 channels are not read").arg(image.channels()));
        return false;
    }
    if (depth == CV_64F)
        image.convertTo(image, CV_32F);
    // Alpha first, so that float data with alpha is brought to 16 bits too.
    if (image.channels() == 4)
        cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
    if (image.depth() == CV_32F) {
        // A sample without a level of its own (NaN, +Inf, -Inf) shows as 0,
        // one past 1 as white (the conversion rounds through int, and a
        // level past it came out 0); made so in place, the one copy being
        // the 16-bit image.
        const size_t count = image.total() * size_t(image.channels());
        float* samples = image.ptr<float>();
        for (size_t i = 0; i < count; ++i)
            samples[i] = std::isfinite(samples[i]) ? std::min(samples[i], 1.0f) : 0.0f;
        image.convertTo(image, CV_16U, 65535.0, 0.0);
    }
    return true;
}

// The copy BringToProgramTypes makes beside a decoded image of these
// channels and bits a sample, at most: 64-bit float samples brought to 32,
// the alpha dropped, float samples brought to 16 bits.
std::int64_t ProgramTypesCopyBytes(std::int64_t pixels, std::int64_t channels, std::int64_t bits)
{
    const std::int64_t sampleBytes = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    const std::int64_t colour = channels >= 3 ? 3 : 1;
    std::int64_t bytes = 0;
    if (bits > 32)
        bytes = pixels * channels * 4;
    if (channels == 2 || channels == 4)
        bytes = std::max(bytes, pixels * 3 * sampleBytes);
    if (bits >= 32)
        bytes = std::max(bytes, pixels * colour * 2);
    return bytes;
}
}  // namespace

bool ReadImageFile_ToMat(const QString& path, cv::Mat& image, QString* reason)
{
    ImageHeaderInfo header;
    QString refusal;
    if (!ImageHeader_Check(path, header, refusal)) {
        SetReason(reason, refusal);
        return false;
    }
    if (header.format == QLatin1String("FITS")) {
        SetReason(reason, QStringLiteral("a FITS file, read by the FITS reader"));
        return false;
    }
    cv::Mat decoded;
    const std::int64_t pixels = header.width * header.height;
    const QString noMemory = DecodeMemory_RefusalReason(header.width, header.height);
    try {
        // The layouts OpenCV decodes wrong go to a decoder that reads them.
        if (header.decoder == ImageDecoder::LibTiff) {
            // Its image comes without alpha, grey or in three channels.
            const std::int64_t channels = header.samplesPerPixel >= 3 ? 3 : 1;
            if (!TiffFile_ReadSamples(path, decoded, reason,
                                      ProgramTypesCopyBytes(pixels, channels, header.bitsPerSample)))
                return false;
        } else if (header.decoder == ImageDecoder::BmpRunLength) {
            if (!BmpRunLength_Read(path, decoded, reason))
                return false;
        } else {
            // OpenCV's decoder gives no image when its memory runs out: a
            // TIFF (the one format large enough to read for many seconds) is
            // refused before the read when what it takes cannot be had.
            if (header.format == QLatin1String("TIFF")) {
                DecodeReservation needed;
                if (!needed.Reserve(header.decodeBytes
                                    + ProgramTypesCopyBytes(pixels, std::min<std::int64_t>(header.samplesPerPixel, 4),
                                                            header.bitsPerSample))) {
                    SetReason(reason, noMemory);
                    return false;
                }
            }
            decoded = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
        }
        if (decoded.empty() || decoded.dims != 2 || decoded.total() == 0 || !decoded.isContinuous()) {
            SetReason(reason, QStringLiteral("the %1 decoder gave no image").arg(header.format));
            return false;
        }
        if (!BringToProgramTypes(decoded, reason))
            return false;
    } catch (const cv::Exception& e) {
        SetReason(reason, e.code == cv::Error::StsNoMem
                              ? noMemory
                              : QStringLiteral("decoding failed: %1").arg(QString::fromStdString(e.err)));
        return false;
    } catch (const std::bad_alloc&) {
        SetReason(reason, noMemory);
        return false;
    }
    image = decoded;
    return true;
}

bool ImageFile_ApplyColorId(cv::Mat& image, int colorID, int& channels, QString* reason)
{
    try {
        if (image.channels() == 1) {
            if (ColorId_ImageFileBayerCode(colorID) >= 0) {
                cv::Mat colour;
                if (!ColorId_Demosaic(image, colorID, BayerTable::ImageFile, colour, reason))
                    return false;
                image = colour;
                channels = 3;
            } else if (colorID == 1 || colorID == 2) {
                channels = 1;
            }
        } else if (colorID == 1) {
            cv::Mat grey;
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
            image = grey;
            channels = 1;
        } else {
            channels = 3;
        }
    } catch (const cv::Exception& e) {
        SetReason(reason, QStringLiteral("colour decoding failed: %1").arg(QString::fromStdString(e.err)));
        return false;
    } catch (const std::bad_alloc&) {
        SetReason(reason, QStringLiteral("not enough memory for the colour decoding"));
        return false;
    }
    return true;
}

bool FitsFile_ReadInfos(const QString& path, int& height, int& width, int& channels, int& depth)
{
    QFile file(path);
    QStringList cards;
    int headerBytes = 0;
    if (!FitsHeader_Read(file, cards, headerBytes, true))
        return false;
    // A card the reader cannot use refuses the file here too.
    int planes = 1;
    if (!FitsHeader_Layout(cards, width, height, planes, depth))
        return false;
    // A cube of one plane is a grey image.
    channels = planes != 1 ? 3 : 1;
    return true;
}

bool ImageFile_ReadInfos(const QString& path, int& height, int& width, int& channels, int& depth, QString* reason)
{
    if (IsFitsFile(path)) {
        if (FitsFile_ReadInfos(path, height, width, channels, depth))
            return true;
        // The FITS reader's own line for the header it refuses.
        int declaredWidth = 0, declaredHeight = 0;
        QString why;
        FitsFile_DeclaredSize(path, declaredWidth, declaredHeight, &why);
        SetReason(reason, why);
        return false;
    }
    cv::Mat image;
    if (!ReadImageFile_ToMat(path, image, reason))
        return false;
    height = image.rows;
    width = image.cols;
    channels = image.channels();
    depth = image.depth();
    return true;
}

namespace {
// Encodes a non-FITS image by the name's suffix straight into path. On
// false, reason says why, in the words of the writer that failed.
bool EncodeBySuffix(const cv::Mat& image, const QString& path, const QString& suffix, QString* reason)
{
    std::vector<int> params;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        params = {cv::IMWRITE_JPEG_QUALITY, 100};
    else if (suffix == QLatin1String("png"))
        params = {cv::IMWRITE_PNG_COMPRESSION, 0};
    else if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        params = {cv::IMWRITE_TIFF_COMPRESSION, 1};
    if (suffix == QLatin1String("png") && (image.depth() == CV_8U || image.depth() == CV_16U) &&
        image.channels() != 2)
        return PngStored_Write(image, path, reason);
    try {
        cv::Mat toWrite = image;
        if (image.depth() == CV_16U &&
            (suffix == QLatin1String("bmp") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")))
            image.convertTo(toWrite, CV_8U, 1.0 / 257.0);
        // OpenCV's BMP writer does not see a write that fails (a full disk):
        // its file is made in memory and written with every call checked.
        if (suffix == QLatin1String("bmp")) {
            std::vector<uchar> bytes;
            if (cv::imencode(".bmp", toWrite, bytes, params))
                return SafeWrite_WholeInto(path, reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()),
                                           reason);
        } else if (cv::imwrite(QFile::encodeName(path).toStdString(), toWrite, params)) {
            return true;
        }
        // OpenCV keeps the encoder's own word to its log.
        SetReason(reason, QStringLiteral("the image writer for \"%1\" files could not write this image").arg(suffix));
    } catch (const cv::Exception& e) {
        SetReason(reason, QString::fromStdString(e.err));
    }
    return false;
}
}  // namespace

bool SaveMatToFile(const cv::Mat& image, const QString& path, int fitsOrientation, QString* reason)
{
    if (path.isEmpty() || image.empty()) {
        SetReason(reason, path.isEmpty() ? QStringLiteral("no file name") : QStringLiteral("no image"));
        return false;
    }
    if (IsFitsFile(path))
        return SaveMatToFits(image, path, fitsOrientation, reason);
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The temporary name keeps the suffix last, so the encoder is chosen alike.
    return SafeWrite_ViaTemporary(
        path, [&](const QString& temp) { return EncodeBySuffix(image, temp, suffix, reason); }, reason);
}

bool SaveMatToNewFile(const cv::Mat& image, const QString& path)
{
    if (path.isEmpty() || image.empty() || IsFitsFile(path))
        return false;
    return EncodeBySuffix(image, path, QFileInfo(path).suffix().toLower(), nullptr);
}

int BitsPerChannel_OfMat(const cv::Mat& image)
{
    if (image.empty() || image.dims < 1 || image.total() == 0)
        return 0;
    switch (image.depth()) {
    case CV_8U:
    case CV_8S:
        return 8;
    case CV_16U:
    case CV_16S:
        return 16;
    case CV_32S:
    case CV_32F:
        return 32;
    case CV_64F:
        return 64;
    default:
        return 0;
    }
}

bool MatToQImage(const cv::Mat& image, QImage& out)
{
    if (image.empty() || image.dims != 2)
        return false;
    cv::Mat view;
    QImage::Format format;
    switch (image.type()) {
    case CV_8UC1:
        view = image;
        format = QImage::Format_Indexed8;
        break;
    case CV_16UC1:
        image.convertTo(view, CV_8U, 1.0 / 257.0);
        format = QImage::Format_Indexed8;
        break;
    case CV_8UC3:
        cv::cvtColor(image, view, cv::COLOR_BGR2RGB);
        format = QImage::Format_RGB888;
        break;
    case CV_16UC3: {
        cv::Mat rgb;
        cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
        rgb.convertTo(view, CV_8U, 1.0 / 257.0);
        format = QImage::Format_RGB888;
        break;
    }
    default:
        return false;
    }
    // The row step of the Mat, so a region of a larger image shows right too.
    QImage wrapped(static_cast<const uchar*>(view.data), view.cols, view.rows, int(view.step[0]), format);
    wrapped.bits();  // detach: the result owns its pixels
    out = wrapped;
    return true;
}

bool MatToQPixmap(const cv::Mat& image, QPixmap& out)
{
    QImage converted;
    if (!MatToQImage(image, converted))
        return false;
    out = QPixmap::fromImage(converted);
    return true;
}

cv::Mat QImageToMat(const QImage& image)
{
    if (image.isNull())
        return cv::Mat();
    QImage source = image;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32 &&
        source.format() != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgra(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                       size_t(source.bytesPerLine()));
    cv::Mat bgr(source.height(), source.width(), CV_8UC3);
    const int pairs[] = {0, 0, 1, 1, 2, 2};
    cv::mixChannels(&bgra, 1, &bgr, 1, pairs, 3);
    return bgr;
}
