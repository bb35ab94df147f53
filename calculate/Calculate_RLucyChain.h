#pragma once
#include <opencv2/core.hpp>

// The working values of the Richardson-Lucy deconvolution tools (the panel,
// its ".qd2" record and the batch).
struct RLucyChainValues {
    // The noise prefilter in pixels: a Gaussian blur of sigma prefilter + 0.3.
    double prefilter = 0.5;
    int iterations = 20;
    // The Laplacian regularisation; 0 (the "Reduce artifacts" box off) is the plain update.
    double regularization = 0.0;
    // The result's gain in per cent.
    double gainPercent = 100.0;
    // One-channel CV_32F stretched to 0 .. 1 (RLucyChain_Kernel).
    cv::Mat kernel;
    // The region-of-interest factor ("RoiFactorX100" / 100) the threaded driver splits by.
    double regionFactor = 1.0;
};

namespace Calculate {

// The kernel of the grey 16-bit levels of a PSF without its background: CV_32F stretched to 0 .. 1.
cv::Mat RLucyChain_KernelOfLevels(const cv::Mat& levels16);
// The kernel of a PSF image (8 or 16 bits, 1, 3 or 4 channels): grey, 16 bits, without its
// background level, stretched to 0 .. 1. False, kernel untouched, when nothing is left.
bool RLucyChain_Kernel(const cv::Mat& psf, cv::Mat& kernel);
// The kernel of the model PSF of that size (PSF_DeconvolutionModel); empty when it fails.
cv::Mat RLucyChain_ModelKernel(double psfSize);

// 8 or 16 bits, 1 or 3 channels (8-bit samples taken x 257): the prefilter
// (Deconvolution_Prefilter), then Deconvolution_RLucy_Parallel on a whole
// image or Deconvolution_RLucy on a region, with the iterations, the
// regularisation and gain / 100. out is 16-bit; untouched unless true.
bool RLucyChain_Apply(const cv::Mat& in, cv::Mat& out, const RLucyChainValues& values, bool wholeImage = true);

} // namespace Calculate
