#pragma once
#include <opencv2/core.hpp>

#include "calculate/Calculate_Deconvolution.h"

// The working values of the Wiener deconvolution tools (the panel, its
// ".qd1" record and the batch); the kernel sums to 1 (WienerChain_Kernel).
struct WienerChainValues : DeconvolutionChainValues {
    // 10 .. 80: the noise-to-signal constant K = Wiener_NoiseFactorToK(noiseFactor).
    int noiseFactor = 60;
};

namespace Calculate {

// The kernel of the grey 16-bit levels of a PSF without its background: scaled to the sum 1.
cv::Mat WienerChain_KernelOfLevels(const cv::Mat& levels16);
// PSF_KernelWithoutBackground with that scaling (a PSF file, a region, PSF_DeconvolutionModel).
bool WienerChain_Kernel(const cv::Mat& psf, cv::Mat& kernel);

// 8 or 16 bits, 1 or 3 channels (8-bit samples taken x 257): the prefilter
// (Deconvolution_Prefilter), then Deconvolution_Wiener_Parallel on a whole
// image or Deconvolution_Wiener_Main on a region, with K and gain / 100.
// out is 16-bit; untouched unless true.
bool WienerChain_Apply(const cv::Mat& in, cv::Mat& out, const WienerChainValues& values, bool wholeImage = true);

} // namespace Calculate
