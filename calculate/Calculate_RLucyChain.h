#pragma once
#include <opencv2/core.hpp>

#include "calculate/Calculate_Deconvolution.h"

// The working values of the Richardson-Lucy deconvolution tools (the panel,
// its ".qd2" record and the batch); the kernel is stretched to 0 .. 1
// (RLucyChain_Kernel).
struct RLucyChainValues : DeconvolutionChainValues {
    int iterations = 20;
    // The Laplacian regularisation; 0 (the "Reduce artifacts" box off) is the plain update.
    double regularization = 0.0;
};

namespace Calculate {

// The kernel of the grey 16-bit levels of a PSF without its background: CV_32F stretched to 0 .. 1.
cv::Mat RLucyChain_KernelOfLevels(const cv::Mat& levels16);
// PSF_KernelWithoutBackground with that stretch (a PSF file, a region, PSF_DeconvolutionModel).
bool RLucyChain_Kernel(const cv::Mat& psf, cv::Mat& kernel);

// 8 or 16 bits, 1 or 3 channels (8-bit samples taken x 257): the prefilter
// (Deconvolution_Prefilter), then Deconvolution_RLucy_Parallel on a whole
// image or Deconvolution_RLucy on a region, with the iterations, the
// regularisation and gain / 100. out is 16-bit; untouched unless true.
bool RLucyChain_Apply(const cv::Mat& in, cv::Mat& out, const RLucyChainValues& values, bool wholeImage = true);

} // namespace Calculate
