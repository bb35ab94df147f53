#pragma once
#include <opencv2/core.hpp>

// Threaded drivers of the slow filters. Each takes its one-image function's arguments, runs it
// once on an image the region-of-interest rule allows at regionFactor (the stored
// "RoiFactorX100" / 100, times the driver's own factor) or on one too narrow to split, and
// otherwise on 4 vertical strips on the global thread pool, joined without their margins.
// False for an empty or oversized input or a failed piece; the output is then untouched.
// Called from the GUI thread, which they block until every task has ended.
namespace Calculate {

// Van Cittert (VanCittert_Task): refused above 250,000,000 pixels; strips with a margin of 130,
// 4 at once. The output is 16-bit.
bool VanCittertDeconvolution(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations, double gain,
                             double regionFactor);

// The Van Cittert tools' chain on a whole image of 1 or 3 channels: 8-bit samples become 16-bit
// (x 257); the image times gain (saturated), then blurred by a Gaussian of sigma
// prefilter / 10 + 0.3 when that exceeds 0.3; then VanCittertDeconvolution with psf1 and
// iterations1 and, when psf2 is not empty, again with psf2 and iterations2 (relaxation 1). The
// output is 16-bit. False, output untouched, when a pass fails: failedPass tells which (1 or 2).
// gainAfterPrefilter: the blur first, then the gain (the dialog's order on a rectangle).
bool VanCittert_PrefilteredPasses(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf1, const cv::Mat& psf2,
                                  int prefilter, double gain, int iterations1, int iterations2, int& failedPass,
                                  double regionFactor, bool gainAfterPrefilter = false);

// Richardson-Lucy (Deconvolution_RLucy): grey refused above 250,000,000 pixels; colour above
// 120,000,000 goes strip after strip without threads (refused above 150,000,000); margin 200,
// 2 strips at once; one pass when a quarter of the width or the height is under the PSF's.
bool Deconvolution_RLucy_Parallel(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations,
                                  double regularization, double gain, double regionFactor);

// One-channel wavelets (WaveletsMono_V2, any channel count): refused above 250,000,000 pixels;
// margin 200, 4 at once. 8-bit images are sharpened through a 16-bit copy.
bool WaveletsMono_V2_Parallel(const cv::Mat& input, cv::Mat& output, int amountFine, int amountLarge,
                              int amountNoise, double sizeFine, double sizeLarge, int noiseMode, double regionFactor);

// Colour wavelets (Wavelets_V2, three channels): refused above 150,000,000 pixels; margin 75,
// 2 at once. The sixteen colour values in the order of WaveletsParams_V2.
bool Wavelets_V2_Parallel(const cv::Mat& input, cv::Mat& output, int amountFine, int amountLarge, int amountNoise,
                          double sizeFine, double sizeLarge, int noiseMode, double saturationA, double saturationB,
                          double offsetR, double offsetG, double offsetB, double gainR, double gainG, double gainB,
                          double gammaR, double gammaG, double gammaB, double shiftRedX, double shiftRedY,
                          double shiftBlueX, double shiftBlueY, double colorNoiseSigma, double regionFactor);

// Wiener (Deconvolution_Wiener_Main): one pass for a PSF of 96 pixels or more a side; grey
// above 160,000,000 pixels and colour above 950,000,000 go to Deconvolution_Wiener_Tiled,
// which refuses them; margin 200, 2 strips at once.
bool Deconvolution_Wiener_Parallel(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, float K, double gain,
                                   double regionFactor);

} // namespace Calculate
