/*
 * Turns a PSF image into a kernel scaled to 0 .. 1 and runs prefilter and Richardson-Lucy
 * deconvolution with it.
 */
#include "calculate/Calculate_RLucyChain.h"

#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"

namespace Calculate {

cv::Mat RLucyChain_KernelOfLevels(const cv::Mat& levels16)
{
    cv::Mat asFloat, kernel;
    levels16.convertTo(asFloat, CV_32F);
    // The lowest level becomes 0 and the highest 1: levels 100, 300, 500 give 0, 0.5, 1.
    cv::normalize(asFloat, kernel, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);
    return kernel;
}

bool RLucyChain_Kernel(const cv::Mat& psf, cv::Mat& kernel)
{
    return PSF_KernelWithoutBackground(psf, kernel, RLucyChain_KernelOfLevels);
}

bool RLucyChain_Apply(const cv::Mat& in, cv::Mat& out, const RLucyChainValues& v, bool wholeImage)
{
    if (in.empty() || v.kernel.empty())
        return false;
    cv::Mat source;
    Deconvolution_Prefilter(in, source, v.prefilter, !wholeImage);
    const double gain = v.gainPercent / 100.0;
    // The deconvolution writes to a local image, so out is replaced only after a success with a
    // non-empty result.
    cv::Mat result;
    if (!(wholeImage ? Deconvolution_RLucy_Parallel(source, result, v.kernel, v.iterations, v.regularization, gain,
                                                    v.regionFactor)
                     : Deconvolution_RLucy(source, result, v.kernel, v.iterations, v.regularization, gain)) ||
        result.empty())
        return false;
    out = result;
    return true;
}

} // namespace Calculate
