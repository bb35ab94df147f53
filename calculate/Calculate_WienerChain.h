#pragma once
#include <opencv2/core.hpp>

// The working values of the Wiener deconvolution tools (the panel, its
// ".qd1" record and the batch).
struct WienerChainValues {
    // The noise prefilter in pixels: a Gaussian blur of sigma prefilter + 0.3.
    double prefilter = 0.5;
    // 10 .. 80: the noise-to-signal constant K = Wiener_NoiseFactorToK(noiseFactor).
    int noiseFactor = 60;
    // The result's gain in per cent.
    double gainPercent = 100.0;
    // One-channel CV_32F summing to 1 (WienerChain_Kernel).
    cv::Mat kernel;
    // The region-of-interest factor ("RoiFactorX100" / 100) the threaded driver splits by.
    double regionFactor = 1.0;
};

namespace Calculate {

// The kernel of the grey 16-bit levels of a PSF without its background: scaled to the sum 1.
cv::Mat WienerChain_KernelOfLevels(const cv::Mat& levels16);
// The kernel of a PSF image (8 or 16 bits, 1, 3 or 4 channels): grey, 16 bits, without its
// background level, scaled to the sum 1. False, kernel untouched, when nothing is left.
bool WienerChain_Kernel(const cv::Mat& psf, cv::Mat& kernel);
// The kernel of the model PSF of that size (PSF_DeconvolutionModel); empty when it fails.
cv::Mat WienerChain_ModelKernel(double psfSize);

// 8 or 16 bits, 1 or 3 channels (8-bit samples taken x 257): the prefilter
// (Deconvolution_Prefilter), then Deconvolution_Wiener_Parallel on a whole
// image or Deconvolution_Wiener_Main on a region, with K and gain / 100.
// out is 16-bit; untouched unless true.
bool WienerChain_Apply(const cv::Mat& in, cv::Mat& out, const WienerChainValues& values, bool wholeImage = true);

} // namespace Calculate
