/*
 * Makes a kernel of sum 1 from a PSF, then prefilters an image and deconvolves it with that
 * kernel, through the thread-pool driver for a whole image or in one pass for a region.
 */
#include "calculate/Calculate_WienerChain.h"

#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"

namespace Calculate {

cv::Mat WienerChain_KernelOfLevels(const cv::Mat& levels16)
{
    return Kernel_NormalizeToFloat(levels16);
}

bool WienerChain_Kernel(const cv::Mat& psf, cv::Mat& kernel)
{
    return PSF_KernelWithoutBackground(psf, kernel, WienerChain_KernelOfLevels);
}

bool WienerChain_Apply(const cv::Mat& in, cv::Mat& out, const WienerChainValues& v, bool wholeImage)
{
    if (in.empty() || v.kernel.empty())
        return false;
    cv::Mat source;
    Deconvolution_Prefilter(in, source, v.prefilter, !wholeImage);
    const float K = static_cast<float>(Wiener_NoiseFactorToK(v.noiseFactor));
    const double gain = v.gainPercent / 100.0;
    cv::Mat result;
    // A driver that returns true but leaves the result empty counts as a failure too; out is
    // assigned only after this test.
    if (!(wholeImage ? Deconvolution_Wiener_Parallel(source, result, v.kernel, K, gain, v.regionFactor)
                     : Deconvolution_Wiener_Main(source, result, v.kernel, K, gain)) ||
        result.empty())
        return false;
    out = result;
    return true;
}

} // namespace Calculate
