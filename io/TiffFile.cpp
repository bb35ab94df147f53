#include "io/TiffFile.h"

#include "io/DecodeMemory.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {
void SetReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

// libtiff's messages for this file only: the last error is the reason, and
// nothing goes to the terminal.
int KeepError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    *static_cast<QString*>(user) = QString::fromLocal8Bit(text);
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TIFF* OpenQuietly(const QString& path, QString& lastError)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &lastError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    // "m": read through read(), not a mapping of the file, whose pages would
    // stand beside the image in memory.
    TIFF* tif = TIFFOpenExt(QFile::encodeName(path).constData(), "rm", options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Copies count pixels of `samples` samples each from a piece into the image
// row of `channels` channels: sample s goes to channel at[s], or nowhere for
// -1. Whole pixels in their order are copied as one block.
template <int SampleBytes>
void CopyPixels(const uchar* from, uchar* to, int count, int samples, const int* at, int channels)
{
    bool inOrder = samples == channels;
    for (int s = 0; inOrder && s < samples; ++s)
        inOrder = at[s] == s;
    if (inOrder) {
        std::memcpy(to, from, size_t(count) * size_t(samples) * SampleBytes);
        return;
    }
    for (int x = 0; x < count; ++x) {
        const uchar* pixel = from + size_t(x) * samples * SampleBytes;
        uchar* target = to + size_t(x) * channels * SampleBytes;
        for (int s = 0; s < samples; ++s)
            if (at[s] >= 0)
                std::memcpy(target + at[s] * SampleBytes, pixel + s * SampleBytes, SampleBytes);
    }
}

void CopyPixels(const uchar* from, uchar* to, int count, int samples, const int* at, int channels, int sampleBytes)
{
    if (sampleBytes == 1)
        CopyPixels<1>(from, to, count, samples, at, channels);
    else if (sampleBytes == 2)
        CopyPixels<2>(from, to, count, samples, at, channels);
    else
        CopyPixels<4>(from, to, count, samples, at, channels);
}

TiffLayout LayoutOf(TIFF* tif)
{
    TiffLayout layout;
    uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, samples = 1, bits = 1, format = SAMPLEFORMAT_UINT;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        layout.photometric = photometric;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    layout.planar = planar;
    layout.samples = samples;
    layout.bits = bits;
    layout.sampleFormat = format;
    uint16_t extras = 0;
    const uint16_t* kinds = nullptr;
    if (TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && kinds)
        for (uint16_t e = 0; e < extras; ++e)
            layout.unassociatedAlpha = layout.unassociatedAlpha || kinds[e] == EXTRASAMPLE_UNASSALPHA;
    return layout;
}

// The stored image as its Orientation tag says it is seen, as OpenCV turns
// the TIFFs it decodes: 5 to 8 swap rows and columns, then each value flips
// as 1 to 4 do. libtiff takes no other value (the tag reads as 1 then).
// The image given is let go before each new one is made: two images at most.
void TurnByOrientation(cv::Mat& image, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return;
    cv::Mat turned;
    if (orientation >= 5) {
        cv::transpose(image, turned);
        image = turned;
        turned.release();
    }
    // 2 to 4 (6 to 8 once transposed): about the vertical axis, about both,
    // about the horizontal axis, in cv::flip's codes.
    static const int kFlipCodes[] = {1, -1, 0};
    const int flip = (orientation - 1) % 4;
    if (flip > 0) {
        cv::flip(image, turned, kFlipCodes[flip - 1]);
        image = turned;
    }
}

// The samples of a grey MinIsWhite image the right way round: the largest is black.
void TurnMinIsWhite(cv::Mat& grey)
{
    const double top = grey.depth() == CV_8U ? 255.0 : 65535.0;
    grey.convertTo(grey, grey.depth(), -1.0, top);
}
}  // namespace

bool TiffFile_ReadLayout(const QString& path, TiffLayout& layout, QString* reason)
{
    QString lastError;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(OpenQuietly(path, lastError), TIFFClose);
    if (!tif) {
        SetReason(reason, QStringLiteral("libtiff: %1").arg(lastError.isEmpty() ? QStringLiteral("cannot read the file")
                                                                                 : lastError));
        return false;
    }
    layout = LayoutOf(tif.get());
    return true;
}

bool TiffFile_ReadSamples(const QString& path, cv::Mat& image, QString* reason, std::int64_t laterBytes)
{
    QString lastError;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(OpenQuietly(path, lastError), TIFFClose);
    const auto libtiffFailed = [&](const QString& what) {
        SetReason(reason, QStringLiteral("libtiff: %1").arg(lastError.isEmpty() ? what : lastError));
        return false;
    };
    if (!tif)
        return libtiffFailed(QStringLiteral("cannot read the file"));
    uint32_t width = 0, height = 0;
    const TiffLayout layout = LayoutOf(tif.get());
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)
        || layout.photometric < 0)
        return libtiffFailed(QStringLiteral("size or photometric tag missing"));
    const int samples = layout.samples, bits = layout.bits, format = layout.sampleFormat;
    const int photometric = layout.photometric;
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE && samples > 1;
    const bool minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    const QString name = separate                               ? QStringLiteral("planar TIFF")
                         : minIsWhite                           ? QStringLiteral("MinIsWhite TIFF")
                         : photometric == PHOTOMETRIC_MINISBLACK ? QStringLiteral("grey TIFF with alpha")
                                                                : QStringLiteral("TIFF with unassociated alpha");

    // What this reading takes; anything else is said, never guessed.
    int depth = -1;
    if (format == SAMPLEFORMAT_UINT && bits == 8)
        depth = CV_8U;
    else if (format == SAMPLEFORMAT_UINT && bits == 16)
        depth = CV_16U;
    else if (format == SAMPLEFORMAT_IEEEFP && bits == 32 && !minIsWhite)
        depth = CV_32F;
    if (depth < 0) {
        static const char* const formats[] = {"", "unsigned", "signed", "float", "", "", ""};
        SetReason(reason, QStringLiteral("%1 of %2-bit %3 samples is not read")
                              .arg(name)
                              .arg(bits)
                              .arg(QLatin1String(format >= 0 && format < 7 && *formats[format] ? formats[format]
                                                                                                 : "undefined")));
        return false;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || minIsWhite;
    if ((!grey && photometric != PHOTOMETRIC_RGB) || (grey && samples > 2) || (!grey && (samples < 3 || samples > 4))) {
        SetReason(reason, QStringLiteral("%1 of photometric %2 with %3 samples a pixel is not read")
                              .arg(name)
                              .arg(photometric)
                              .arg(samples));
        return false;
    }

    const int sampleBytes = int(CV_ELEM_SIZE1(depth));
    // The samples go straight to the program's channels as they are read:
    // grey alone, or blue, green, red; an alpha sample is not kept (the
    // program shows none).
    const int channels = grey ? 1 : 3;
    const int at[4] = {grey ? 0 : 2, grey ? -1 : 1, 0, -1};
    const int pieceSamples = separate ? 1 : samples;
    const int planes = separate ? samples : 1;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    const bool turned = orientation >= 2 && orientation <= 8;

    // The memory the reading and the steps after it take, had before the
    // read: the image, and a second one for a turn or the caller's later
    // steps. A file whose decoding cannot get it is refused here.
    const std::int64_t imageBytes = std::int64_t(width) * height * channels * sampleBytes;
    cv::Mat stored;
    DecodeReservation later;
    try {
        stored.create(int(height), int(width), CV_MAKETYPE(depth, channels));
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    if (stored.empty() || !later.Reserve(std::max(turned ? imageBytes : 0, laterBytes))) {
        SetReason(reason, DecodeMemory_RefusalReason(width, height));
        return false;
    }
    if (TIFFIsTiled(tif.get())) {
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &tileLength);
        const tmsize_t tileBytes = TIFFTileSize(tif.get());
        if (tileWidth == 0 || tileLength == 0 || tileBytes <= 0
            || tmsize_t(tileWidth) * tileLength * pieceSamples * sampleBytes > tileBytes)
            return libtiffFailed(QStringLiteral("tile size not valid"));
        std::vector<uchar> tile(static_cast<size_t>(tileBytes));
        for (int p = 0; p < planes; ++p) {
            // A plane that is not kept is not read.
            if (separate && at[p] < 0)
                continue;
            for (uint32_t y = 0; y < height; y += tileLength)
                for (uint32_t x = 0; x < width; x += tileWidth) {
                    if (TIFFReadTile(tif.get(), tile.data(), x, y, 0, uint16_t(p)) < 0)
                        return libtiffFailed(QStringLiteral("a tile does not read"));
                    const int rows = int(std::min(tileLength, height - y));
                    const int count = int(std::min(tileWidth, width - x));
                    for (int r = 0; r < rows; ++r)
                        CopyPixels(tile.data() + size_t(r) * tileWidth * pieceSamples * sampleBytes,
                                   stored.ptr(int(y) + r) + size_t(x) * channels * sampleBytes, count, pieceSamples,
                                   separate ? at + p : at, channels, sampleBytes);
                }
        }
    } else {
        const tmsize_t lineBytes = TIFFScanlineSize(tif.get());
        if (lineBytes <= 0 || lineBytes < tmsize_t(width) * pieceSamples * sampleBytes)
            return libtiffFailed(QStringLiteral("row size not valid"));
        std::vector<uchar> line(static_cast<size_t>(lineBytes));
        // Rows are read in order, one plane after the other, as libtiff
        // wants; a plane that is not kept is not read.
        for (int p = 0; p < planes; ++p) {
            if (separate && at[p] < 0)
                continue;
            for (uint32_t row = 0; row < height; ++row) {
                if (TIFFReadScanline(tif.get(), line.data(), row, uint16_t(p)) < 0)
                    return libtiffFailed(QStringLiteral("a row does not read"));
                CopyPixels(line.data(), stored.ptr(int(row)), int(width), pieceSamples, separate ? at + p : at,
                           channels, sampleBytes);
            }
        }
    }
    tif.reset();
    if (minIsWhite)
        TurnMinIsWhite(stored);
    later.Release();
    TurnByOrientation(stored, orientation);
    image = stored;
    return true;
}
