// One image file through the header check, then, when the check takes it,
// through the decoder the image reader uses (cv::imread with samples
// unchanged, or our own readers for the layouts OpenCV decodes wrong): the
// image decoded must have the size the check read from the header, and for
// TIFF the memory the decoder allocates must stay within what the check
// counted for it (its image and its strip or tile buffers). A FITS file must
// decode to the size the FITS reader's header read declared.
#include <QFile>
#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "FuzzAllocations.h"
#include "FuzzSupport.h"
#include "io/BmpRunLength.h"
#include "io/FitsFile.h"
#include "io/ImageHeader.h"
#include "io/TiffFile.h"

namespace {
// Besides what the check counts: libtiff's copies of a strip's or tile's
// coded bytes (at most the file), its tables and the codecs' state.
std::int64_t DecoderSlack(std::int64_t fileBytes)
{
    return 2 * fileBytes + (std::int64_t(16) << 20);
}

void CheckFits(const QString& path)
{
    int width = 0, height = 0;
    if (!FitsFile_DeclaredSize(path, width, height))
        return;
    cv::Mat image;
    if (ReadFitsFile(path, image, 1, 1.0) && (image.cols != width || image.rows != height))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("header.") + Fuzz_ImageSuffix(data, size));
    ImageHeaderInfo info;
    QString reason;
    if (!ImageHeader_Check(path, info, reason))
        return 0;
    if (info.format == QLatin1String("FITS")) {
        CheckFits(path);
        return 0;
    }
    // Images the program takes but the fuzzer's memory limit does not (a few
    // bytes of arithmetic-coded JPEG can declare 750 Mpixels) are not decoded.
    if (info.decodeBytes > (std::int64_t(1) << 30))
        return 0;
    const bool tiff = info.format == QLatin1String("TIFF");
    cv::Mat decoded;
    FuzzAllocations_Begin();
    try {
        if (info.decoder == ImageDecoder::LibTiff)
            TiffFile_ReadSamples(path, decoded);
        else if (info.decoder == ImageDecoder::BmpRunLength)
            BmpRunLength_Read(path, decoded);
        else
            decoded = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
    } catch (const std::bad_alloc&) {
    }
    const std::int64_t peak = FuzzAllocations_End();
    if (std::getenv("VMQ_FUZZ_HEADER_ALLOCATIONS"))
        std::fprintf(stderr, "%s %lld x %lld decoder %d: %lld bytes allocated, %lld counted, file %lld\n",
                     qPrintable(info.format), static_cast<long long>(info.width),
                     static_cast<long long>(info.height), int(info.decoder), static_cast<long long>(peak),
                     static_cast<long long>(info.decodeBytes), static_cast<long long>(size));
    if (tiff && peak > info.decodeBytes + DecoderSlack(std::int64_t(size))) {
        std::fprintf(stderr, "TIFF of %lld x %lld pixels: the decoder allocated %lld bytes, the check counted %lld\n",
                     static_cast<long long>(info.width), static_cast<long long>(info.height),
                     static_cast<long long>(peak), static_cast<long long>(info.decodeBytes));
        std::abort();
    }
    if (!decoded.empty() && (decoded.cols != info.width || decoded.rows != info.height))
        std::abort();
    return 0;
}
