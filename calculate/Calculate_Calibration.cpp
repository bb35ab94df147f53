/*
 * Calibrates frames against dark and flat references, converts between 8 and 16 bits, and compares
 * images. Inputs are checked before any OpenCV arithmetic, so a mismatch returns false instead of
 * raising an exception.
 */
#include "calculate/Calculate_Calibration.h"

#include "calculate/Calculate_Statistics.h"

#include <algorithm>
#include <cstring>

namespace Calculate {

namespace {

bool SameSizes(const cv::Mat& a, const cv::Mat& b)
{
    // The dimension counts must agree before the loop may index both size arrays.
    if (a.dims != b.dims)
        return false;
    for (int i = 0; i < a.dims; ++i)
        if (a.size[i] != b.size[i])
            return false;
    return true;
}

} // namespace

bool Dark_Subtract(const cv::Mat& image, const cv::Mat& dark, cv::Mat& out)
{
    if (image.empty() || dark.empty() || !SameSizes(image, dark) || image.type() != dark.type())
        return false;
    cv::subtract(image, dark, out);
    return true;
}

bool Flat_Divide(const cv::Mat& image, const cv::Mat& flat, cv::Mat& out)
{
    if (image.empty() || flat.empty() || !SameSizes(image, flat) || image.channels() != flat.channels())
        return false;
    const cv::Scalar m = cv::mean(flat);
    double s = m[0];
    // One common scale for all channels keeps the flat's colour correction: each channel is
    // divided by its own flat samples. With s = 100, an image sample of 80 over a flat sample of
    // 50 gives 160.
    if (image.channels() > 1)
        s = std::max({m[0], m[1], m[2]});
    cv::divide(image, flat, out, s, image.type());
    return true;
}

bool Depth_MatchReference(const cv::Mat& reference, cv::Mat& image)
{
    if (reference.empty() || image.empty() || reference.channels() != image.channels()
        || !SameSizes(reference, image))
        return false;
    // 257 maps full scale to full scale, as 255 x 257 = 65535. Equal depths fall through to false,
    // so false doesn't by itself mean a mismatch.
    if (reference.depth() == CV_8U && image.depth() == CV_16U) {
        image.convertTo(image, CV_8U, 1.0 / 257.0);
        return true;
    }
    if (reference.depth() == CV_16U && image.depth() == CV_8U) {
        image.convertTo(image, CV_16U, 257.0);
        return true;
    }
    return false;
}

void ConvertTo16U(int depth, const cv::Mat& src, cv::Mat& dst)
{
    src.convertTo(dst, CV_16U, depth == CV_8U ? 255.0 : 1.0);
}

bool ApplyOffsetGain(const cv::Mat& src, cv::Mat& dst, int offset, double gain, bool invert)
{
    if (src.empty() || (src.depth() != CV_8U && src.depth() != CV_16U))
        return false;
    cv::Mat out;
    // Saturates before the gain: on 8 bits 250 + 20 stops at 255, and a gain of 0.2 then gives 51,
    // not 54.
    cv::add(src, cv::Scalar::all(offset), out, cv::noArray(), src.type());
    out.convertTo(out, -1, gain);
    if (invert) {
        cv::subtract(cv::Scalar::all(Mat_FullScale(src)), out, out);
    }
    dst = out;
    return true;
}

bool Mat_IsEqual(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() || b.empty() || !SameSizes(a, b) || a.elemSize() != b.elemSize())
        return false;
    // One image against itself, as a step hands its result back.
    if (a.data == b.data && a.step == b.step)
        return true;
    // One comparison is enough only when neither image has padding between its rows.
    if (a.isContinuous() && b.isContinuous())
        return std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
    // Plane by plane, compared as raw bytes.
    const cv::Mat* arrays[] = {&a, &b, nullptr};
    uchar* ptrs[2] = {nullptr, nullptr};
    // Each plane is a stretch that is contiguous in both images, so row padding never enters the
    // comparison.
    cv::NAryMatIterator it(arrays, ptrs, 2);
    const size_t bytes = it.size * a.elemSize();
    for (size_t p = 0; p < it.nplanes; ++p, ++it)
        if (std::memcmp(ptrs[0], ptrs[1], bytes) != 0)
            return false;
    return true;
}

double Mat_PixelCount(const cv::Mat& image)
{
    if (image.empty())
        return 0;
    // Multiplied as doubles, so a large image can't overflow int.
    return double(image.rows) * double(image.cols);
}

} // namespace Calculate
