#include "view/ViewerPixmap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Parallel.h"

bool ViewerPixmap_BuildTable(int depth, bool levelled, int blackLevel, double gain, bool inverted,
                             std::vector<uchar>& table)
{
    if (depth != CV_8U && depth != CV_16U)
        return false;
    const int size = depth == CV_16U ? 65536 : 256;
    cv::Mat values(1, size, CV_MAKETYPE(depth, 1));
    for (int v = 0; v < size; ++v) {
        if (depth == CV_16U)
            values.at<ushort>(0, v) = ushort(v);
        else
            values.at<uchar>(0, v) = uchar(v);
    }
    cv::Mat shown = values;
    if (levelled && !Calculate::ApplyOffsetGain(values, shown, blackLevel, gain, inverted))
        return false;
    if (depth == CV_16U)
        shown.convertTo(shown, CV_8U, 1.0 / 257.0);
    table.assign(shown.data, shown.data + size);
    return true;
}

namespace {
// Rows top to bottom, columns left to right (right 0: every column).
struct Strip {
    int top, bottom;
    int left = 0, right = 0;
};

// Rows drawn per step: the levelled rows of a step stay in the cache until
// they are reordered, and OpenCV runs each step on this thread alone.
constexpr int kStepPixels = 32768;

// Draws the strip of image into the pixels at bits: grey samples as
// Format_Grayscale8, blue-green-red ones as Format_RGB888 (red first).
void DrawStrip(const cv::Mat& whole, const std::vector<uchar>& table, bool unchanged8, uchar* wholeBits,
               int bytesPerLine, const Strip& strip)
{
    const int left = strip.left;
    const int right = strip.right > 0 ? strip.right : whole.cols;
    const cv::Mat image = whole.colRange(left, right);
    const int channels = whole.channels();
    uchar* bits = wholeBits + size_t(left) * size_t(channels);
    const int columns = image.cols;
    const int step = std::max(1, kStepPixels / columns);
    const cv::Mat lut(1, 256, CV_8UC1, const_cast<uchar*>(table.data()));
    const uchar* values = table.data();
    cv::Mat levelled;
    for (int y = strip.top; y < strip.bottom; y += step) {
        const int rows = std::min(step, strip.bottom - y);
        const cv::Mat source = image.rowRange(y, y + rows);
        cv::Mat drawn(rows, columns, CV_8UC(channels), bits + size_t(y) * size_t(bytesPerLine), size_t(bytesPerLine));
        if (image.depth() == CV_16U) {
            for (int r = 0; r < rows; ++r) {
                const ushort* s = source.ptr<ushort>(r);
                uchar* d = drawn.ptr<uchar>(r);
                if (channels == 1) {
                    for (int x = 0; x < columns; ++x)
                        d[x] = values[s[x]];
                } else {
                    for (int x = 0; x < 3 * columns; x += 3) {
                        d[x] = values[s[x + 2]];
                        d[x + 1] = values[s[x + 1]];
                        d[x + 2] = values[s[x]];
                    }
                }
            }
        } else if (channels == 1) {
            if (unchanged8)
                source.copyTo(drawn);
            else
                cv::LUT(source, lut, drawn);
        } else if (unchanged8) {
            cv::cvtColor(source, drawn, cv::COLOR_BGR2RGB);
        } else {
            cv::LUT(source, lut, levelled);
            cv::cvtColor(levelled, drawn, cv::COLOR_BGR2RGB);
        }
    }
}
}  // namespace

namespace {
void ReleaseShownMat(void* info)
{
    delete static_cast<cv::Mat*>(info);
}

// Unchanged 8-bit samples are shown from the image's own rows: a read-only
// image over them, holding a reference so that they live while shown. Being
// read-only, anything that paints on it paints on a copy.
bool WrapUnchanged8(const cv::Mat& image, QImage& out)
{
    const auto address = reinterpret_cast<std::uintptr_t>(image.data);
    if (address % 4 != 0 || image.step[0] % 4 != 0 || image.step[0] > size_t(std::numeric_limits<int>::max()))
        return false;
    const QImage::Format format = image.channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_BGR888;
    auto* kept = new cv::Mat(image);
    // The const overload: only it marks the pixels read-only.
    const uchar* pixels = kept->data;
    out = QImage(pixels, kept->cols, kept->rows, int(kept->step[0]), format, ReleaseShownMat, kept);
    return !out.isNull();
}
}  // namespace

bool ViewerPixmap_Draw(const cv::Mat& image, const std::vector<uchar>& table, QImage& out)
{
    if (image.empty() || image.dims != 2 || (image.channels() != 1 && image.channels() != 3))
        return false;
    const int depth = image.depth();
    if ((depth != CV_8U || table.size() != 256) && (depth != CV_16U || table.size() != 65536))
        return false;
    bool unchanged8 = depth == CV_8U;
    for (int v = 0; unchanged8 && v < 256; ++v)
        unchanged8 = table[size_t(v)] == v;
    if (unchanged8 && WrapUnchanged8(image, out))
        return true;
    const QImage::Format format = image.channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    if (out.width() != image.cols || out.height() != image.rows || out.format() != format)
        out = QImage(image.cols, image.rows, format);
    if (out.isNull())
        return false;
    // Taken once here: bits() may detach, which the strips must not race for.
    uchar* bits = out.bits();
    const int bytesPerLine = out.bytesPerLine();
    auto draw = [&](const Strip& strip) { DrawStrip(image, table, unchanged8, bits, bytesPerLine, strip); };
    // Strips of at least a million pixels: below that, waking threads on a
    // busy machine costs more than they save.
    const double pixels = double(image.rows) * image.cols;
    const int count = std::max(1, std::min({Calculate::Parallel_Threads(), image.rows / 16, int(pixels / 1048576)}));
    Calculate::Parallel_Map(count, [&](int k) {
        draw(Strip{int(qint64(image.rows) * k / count), int(qint64(image.rows) * (k + 1) / count)});
    });
    return true;
}

bool ViewerPixmap_DrawRect(const cv::Mat& image, const std::vector<uchar>& table, const cv::Rect& rect, QImage& out)
{
    if (image.empty() || image.dims != 2 || (image.channels() != 1 && image.channels() != 3))
        return false;
    const int depth = image.depth();
    if ((depth != CV_8U || table.size() != 256) && (depth != CV_16U || table.size() != 65536))
        return false;
    const QImage::Format format = image.channels() == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    // Only pixels of out's own: a wrapped 8-bit image is read-only.
    if (out.isNull() || out.width() != image.cols || out.height() != image.rows || out.format() != format)
        return false;
    const cv::Rect drawn = rect & cv::Rect(0, 0, image.cols, image.rows);
    if (drawn.empty())
        return true;
    bool unchanged8 = depth == CV_8U;
    for (int v = 0; unchanged8 && v < 256; ++v)
        unchanged8 = table[size_t(v)] == v;
    uchar* bits = out.bits();
    const int bytesPerLine = out.bytesPerLine();
    // A rectangle is redrawn while the user waits for it: strips of a
    // quarter of a million pixels already pay for the threads.
    const double pixels = double(drawn.area());
    const int count = std::max(1, std::min({Calculate::Parallel_Threads(), drawn.height / 16, int(pixels / 262144)}));
    Calculate::Parallel_Map(count, [&](int k) {
        DrawStrip(image, table, unchanged8, bits, bytesPerLine,
                  Strip{drawn.y + int(qint64(drawn.height) * k / count),
                        drawn.y + int(qint64(drawn.height) * (k + 1) / count), drawn.x, drawn.x + drawn.width});
    });
    return true;
}
