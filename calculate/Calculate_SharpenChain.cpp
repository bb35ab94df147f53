/*
 * Connects the sharpen dialog's values to SharpenOneImage, for a whole image or for a masked
 * rectangle. The masked form runs the whole-image form on the rectangle and then blends with the
 * source. Both work in local images, so the output changes only on success.
 */
#include "calculate/Calculate_SharpenChain.h"

#include <cmath>

#include "calculate/Calculate_Sharpen.h"

bool SharpenChainValues::IsNeutral(int channels) const
{
    if (channels == 3 &&
        (colourNoise != 0 || saturation != 0 || gainRed != 1.0 || gainGreen != 1.0 || gainBlue != 1.0))
        return false;
    return offset == 0 && gain == 1.0 && gamma == 1.0 && strength == 0.0 && noise == 0;
}

namespace Calculate {

int SharpenSize_ToSlider(double radius)
{
    // The radius must be above 0 for the logarithm. The result is not clamped: 0.3 gives -7 and 30
    // gives 108.
    return int(std::lround((std::log(10.0 * radius) - 1.386) * 25.0));
}

double SharpenSize_FromSlider(int position)
{
    // Whole slider steps make the round trip inexact: radius 1 gives 23, which returns about
    // 1.003.
    return std::exp(position / 25.0 + 1.386) / 10.0;
}

bool SharpenChain_Apply(const cv::Mat& source, cv::Mat& out, const SharpenChainValues& v)
{
    if (source.empty())
        return false;
    cv::Mat result;
    if (!SharpenOneImage(source, result, v.offset, v.noise, v.colourNoise, v.saturation, v.gain, v.gamma, v.strength,
                         v.radius, v.gaussianPrefilter, v.gainRed, v.gainGreen, v.gainBlue) ||
        result.empty())
        return false;
    out = result;
    return true;
}

SharpenMaskResult SharpenChain_ApplyInMask(const cv::Mat& source, const cv::Rect& rect, const cv::Mat& mask,
                                           cv::Mat& out, const SharpenChainValues& values)
{
    // The intersection equals rect only when rect lies wholly inside; source(rect) would throw
    // otherwise.
    if (source.empty() || rect.area() <= 0 || (rect & cv::Rect(0, 0, source.cols, source.rows)) != rect)
        return SharpenMaskResult::ChainFailed;
    cv::Mat processed;
    if (!SharpenChain_Apply(source(rect), processed, values))
        return SharpenMaskResult::ChainFailed;
    cv::Mat blended;
    if (!BlendWithMask(processed, source(rect), mask, blended))
        return SharpenMaskResult::BlendFailed;
    out = blended;
    return SharpenMaskResult::Done;
}

} // namespace Calculate
