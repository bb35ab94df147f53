#include "io/ColorIdCodes.h"

#include "calculate/Calculate_Memory.h"
#include "io/ImageHeader.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <new>

namespace {
// codes holds the codes of colorIDs 3, 4, 5 and 6.
int BayerCode(int colorID, const int (&codes)[4])
{
    return colorID >= 3 && colorID <= 6 ? codes[colorID - 3] : -1;
}

// OpenCV 4.6 offsets output rows by row x (columns x 3) in an int: a band
// must keep that product below 2^31 (frames of 2.138e9 samples still decode
// in one call). Three quarters of it leave room for the rows each band
// reads beyond its own, and make as few bands as can be: each waits for
// its last thread.
constexpr std::int64_t kBandSamples = (std::int64_t(3) << 30) / 2;
constexpr int kContextRows = 2;  // even, so that every band keeps the pattern's phase
}  // namespace

int ColorId_VideoBayerCode(int colorID)
{
    static const int codes[4] = {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerGR2BGR,
                                 cv::COLOR_BayerRG2BGR};
    return BayerCode(colorID, codes);
}

int ColorId_ImageFileBayerCode(int colorID)
{
    static const int codes[4] = {cv::COLOR_BayerRG2BGR, cv::COLOR_BayerGR2BGR, cv::COLOR_BayerBG2BGR,
                                 cv::COLOR_BayerGB2BGR};
    return BayerCode(colorID, codes);
}

int ColorId_DemosaicBandRows(int cols)
{
    if (cols <= 0)
        return 0;
    const std::int64_t rows = (kBandSamples / (std::int64_t(cols) * 3)) & ~std::int64_t(1);
    if (rows < 2 || (rows + 2 * kContextRows) * cols * 3 >= (std::int64_t(1) << 31))
        return 0;
    return int(std::min<std::int64_t>(rows, 1 << 30));
}

void ColorId_DemosaicInBands(const cv::Mat& mosaic, int code, int bandRows, cv::Mat& out)
{
    CV_Assert(bandRows >= 2 && bandRows % 2 == 0);
    const int rows = mosaic.rows;
    if (rows <= bandRows) {
        cv::cvtColor(mosaic, out, code);
        return;
    }
    // Bands follow each other down the frame, each written in place with the
    // rows it reads around it: its top rows then hold border values over the
    // band above, which are put back; its bottom rows are rewritten by the next.
    out.create(mosaic.size(), CV_MAKETYPE(mosaic.depth(), 3));
    cv::Mat above;
    for (int top = 0; top < rows; top += bandRows) {
        const int bottom = std::min(rows, top + bandRows);
        const int from = std::max(0, top - kContextRows);
        const int to = std::min(rows, bottom + kContextRows);
        if (from < top)
            out.rowRange(from, top).copyTo(above);
        cv::Mat band = out.rowRange(from, to);
        cv::cvtColor(mosaic.rowRange(from, to), band, code);
        CV_Assert(band.data == out.ptr(from));
        if (from < top)
            above.copyTo(out.rowRange(from, top));
    }
}

bool ColorId_Demosaic(const cv::Mat& mosaic, int colorID, BayerTable table, cv::Mat& out, QString* reason)
{
    const auto refuse = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const int code = table == BayerTable::Video ? ColorId_VideoBayerCode(colorID) : ColorId_ImageFileBayerCode(colorID);
    if (code < 0)
        return refuse(QStringLiteral("colorID %1 is no Bayer pattern").arg(colorID));
    if (mosaic.empty() || mosaic.dims != 2 || mosaic.channels() != 1
        || (mosaic.depth() != CV_8U && mosaic.depth() != CV_16U))
        return refuse(QStringLiteral("a Bayer decoding takes one channel of 8 or 16 bits"));
    if (std::int64_t(mosaic.cols) * mosaic.rows > kImageFileMaxPixels)
        return refuse(QStringLiteral("frames of %1 x %2 pixels are too large for a Bayer decoding (over %3 Mpixels)")
                          .arg(mosaic.cols)
                          .arg(mosaic.rows)
                          .arg(kImageFileMaxPixels / 1000000));
    const int bandRows = ColorId_DemosaicBandRows(mosaic.cols);
    if (bandRows == 0)
        return refuse(QStringLiteral("frames %1 pixels wide are too wide for a Bayer decoding").arg(mosaic.cols));
    try {
        // A new image, on huge pages when large: faulting gigabytes in page by
        // page costs more than the demosaicking.
        cv::Mat colour = Calculate::Memory_LargeFrame(mosaic.rows, mosaic.cols, CV_MAKETYPE(mosaic.depth(), 3));
        ColorId_DemosaicInBands(mosaic, code, bandRows, colour);
        out = colour;
    } catch (const cv::Exception& e) {
        return refuse(QStringLiteral("Bayer decoding failed: %1").arg(QString::fromStdString(e.err)));
    } catch (const std::bad_alloc&) {
        return refuse(QStringLiteral("not enough memory for a Bayer decoding of %1 x %2 pixels")
                          .arg(mosaic.cols)
                          .arg(mosaic.rows));
    }
    return true;
}
