// One image file through the header check, then, when the check takes it,
// through the decoder the image reader uses (cv::imread, samples unchanged):
// the image decoded must have the size the check read from the header. (A
// FITS file gets no size from the check: its own reader checks its header.)
#include <QFile>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "FuzzSupport.h"
#include "io/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("header.") + Fuzz_ImageSuffix(data, size));
    ImageHeaderInfo info;
    QString reason;
    if (!ImageHeader_Check(path, info, reason) || info.format == QLatin1String("FITS"))
        return 0;
    // Images the program takes but the fuzzer's memory limit does not (a few
    // bytes of arithmetic-coded JPEG can declare 750 Mpixels) are not decoded.
    const std::int64_t bytes = info.width * info.height * std::max<std::int64_t>(3, info.samplesPerPixel)
                               * std::max<std::int64_t>(1, (info.bitsPerSample + 7) / 8);
    if (bytes > (std::int64_t(1) << 29))
        return 0;
    cv::Mat decoded;
    try {
        decoded = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!decoded.empty() && (decoded.cols != info.width || decoded.rows != info.height))
        std::abort();
    return 0;
}
