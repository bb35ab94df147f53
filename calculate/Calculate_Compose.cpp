/*
 * Shifts, scales and blends images, leaving the resampling to the geometry helpers and the pixel
 * arithmetic to OpenCV. Most steps round and clip in the image's own depth, so their order is part
 * of the result. The blends and the comparison views check sizes and types first and assign out
 * last, so a refused input or an unknown code leaves out as it was.
 */
#include "calculate/Calculate_Compose.h"

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Geometry.h"

namespace Calculate {

cv::Mat Compose_LuminanceAsL(const cv::Mat& luminance, double gain, double dx, double dy)
{
    if (luminance.empty())
        return cv::Mat();
    const cv::Mat shifted = TranslateMat(luminance, dx, dy);
    // Rounded in the luminance's own depth: 65535 x 100/65536 = 99.998 gives 100.
    const double scale = luminance.depth() == CV_8U ? gain * 100.0 / 256.0 : gain * 100.0 / 65536.0;
    cv::Mat scaled, out;
    // The clip is at the depth's maximum, not at 100: an 8-bit 255 at gain 3 gives 298.8, is held
    // at 255 and goes on as L 255.
    shifted.convertTo(scaled, -1, scale);
    scaled.convertTo(out, CV_32F);
    return out;
}

cv::Mat Compose_ShiftAndGain(const cv::Mat& layer, double dx, double dy, double gain)
{
    if (layer.empty())
        return cv::Mat();
    cv::Mat out;
    TranslateMat(layer, dx, dy).convertTo(out, -1, gain);
    return out;
}

bool Merge2Images(const cv::Mat& target, const cv::Mat& toMerge, int method, double opacity, cv::Mat& out)
{
    if (target.empty() || target.size() != toMerge.size() || target.type() != toMerge.type())
        return false;
    const double o = opacity;
    cv::Mat result;
    switch (method) {
    case Merge_Add:
        cv::addWeighted(target, 1.0 - o, toMerge, o, 0.0, result);
        break;
    case Merge_Dark:
    case Merge_Light: {
        cv::Mat extreme;
        if (method == Merge_Dark)
            cv::min(target, toMerge, extreme);
        else
            cv::max(target, toMerge, extreme);
        cv::addWeighted(target, 1.0 - o, extreme, o, 0.0, result);
        break;
    }
    case Merge_Mult: {
        cv::Mat a, b, product;
        // 65535 / 257 = 255, so the largest product is 255 x 255 = 65025 and still fits 16 bits.
        target.convertTo(a, -1, 1.0 / 257.0);
        toMerge.convertTo(b, -1, 1.0 / 257.0);
        cv::multiply(a, b, product);
        cv::addWeighted(a, 1.0 - o, product, o, 0.0, result);
        break;
    }
    case Merge_Diff: {
        cv::Mat difference;
        cv::absdiff(target, toMerge, difference);
        difference.convertTo(result, -1, o);
        break;
    }
    default:
        return false;
    }
    out = result;
    return true;
}

bool Align2Images_Move(const cv::Mat& image, double angle, double dx, double dy, cv::Mat& out)
{
    if (image.empty())
        return false;
    cv::Mat turned = image;
    // At angle 0 the image goes on unrotated, which spares it one interpolation.
    if (angle != 0.0 && !RotateMat(image, turned, -angle, true, 0))
        return false;
    cv::Mat moved;
    TranslateMat_Background(turned, moved, dx, dy, 0);
    out = moved;
    return !out.empty();
}

bool Align2Images_View(const cv::Mat& ref, const cv::Mat& moved, int view, cv::Mat& out)
{
    if (ref.empty() || ref.size() != moved.size() || ref.type() != moved.type() || ref.channels() != 1)
        return false;
    if (view == AlignView_Image) {
        // This shares the pixels of moved instead of copying them; the other views own their data.
        out = moved;
        return true;
    }
    cv::Mat difference;
    cv::absdiff(ref, moved, difference);
    cv::Mat result;
    switch (view) {
    case AlignView_Drgb1: {
        // Where both images hold the same value v the pixel is (v, 0, v), magenta; a difference
        // shifts it towards blue or red.
        const cv::Mat planes[3] = {ref, cv::Mat::zeros(moved.size(), moved.type()), moved};
        cv::merge(planes, 3, result);
        break;
    }
    case AlignView_Drgb2: {
        // Equal values give (0, v, v), yellow; a difference adds blue.
        const cv::Mat planes[3] = {difference, moved, ref};
        cv::merge(planes, 3, result);
        break;
    }
    case AlignView_Diff6x:
        difference.convertTo(result, -1, 6.0);
        break;
    case AlignView_Diff2x:
        difference.convertTo(result, -1, 2.0);
        break;
    default:
        return false;
    }
    out = result;
    return true;
}

}  // namespace Calculate
