#pragma once
#include <opencv2/core.hpp>
#include <vector>

// What the Wiener and Richardson-Lucy chains share (their tools' values add their own).
struct DeconvolutionChainValues {
    // The noise prefilter in pixels: a Gaussian blur of sigma prefilter + 0.3.
    double prefilter = 0.5;
    // The result's gain in per cent.
    double gainPercent = 100.0;
    // The tool's one-channel CV_32F kernel.
    cv::Mat kernel;
    // The region-of-interest factor ("RoiFactorX100" / 100) the threaded driver splits by.
    double regionFactor = 1.0;
};

namespace Calculate {

// Van Cittert iteration f += gain * (g - f * psf) on a 1- or 3-channel image of any depth,
// the image and PSF scaled by 1/65535. out is CV_16U. False (out untouched) for an empty
// image or PSF, a multi-channel PSF or one whose samples sum to 0.
bool VanCittert_Task(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations, double gain);

// The PSF flipped about both axes and divided by the sum of its first channel, in its depth.
// Empty for an empty PSF or a zero sum.
cv::Mat PSF_FlipAndNormalize(const cv::Mat& psf);

// cv::filter2D in the source depth, kernel centred, reflect-101 borders.
// False for an empty src or kernel, or a multi-channel kernel.
bool Convolve_Filter2D(const cv::Mat& src, cv::Mat& dst, const cv::Mat& kernel);

// Wiener filter of one plane with a one-channel kernel (normally of unit sum) and the
// noise-to-signal constant K. out is CV_32F of the image's size. False (out untouched)
// for multi-channel input, sides under 3, or a kernel larger than the image.
bool Wiener_FrequencyDivide(const cv::Mat& image, cv::Mat& out, const cv::Mat& kernel, float K);

// The same on the plane (any depth) * scale + offset, the frame built from it without a float copy.
// out may be a view into the working frame.
bool Wiener_FrequencyDivideScaled(const cv::Mat& image, double scale, double offset, cv::Mat& out,
                                  const cv::Mat& kernel, float K);

// Inverse filter of one plane; frequencies whose kernel power is below threshold are
// nearly removed. Same checks and result as Wiener_FrequencyDivide.
bool Deconvolution_BasicPlane(const cv::Mat& image, cv::Mat& out, const cv::Mat& kernel, double threshold);

bool Deconvolution_BasicPlaneScaled(const cv::Mat& image, double scale, double offset, cv::Mat& out,
                                    const cv::Mat& kernel, double threshold);
// Deconvolution_BasicPlane under the name the image functions use (K is its threshold).
bool Deconvolution_Basic_Plane(const cv::Mat& plane, cv::Mat& out, const cv::Mat& kernel, double K);

// Convolution of a CV_32F plane with a CV_32F kernel through the DFT, centred on the image.
// False unless both are one-channel, larger than 6 x 6, and the kernel fits in the image.
bool ConvolutionDFT(const cv::Mat& image, const cv::Mat& kernel, cv::Mat& out);
// ConvolutionDFT with the output second, as the image functions call it.
bool ConvolutionDFT_Plane(const cv::Mat& plane, cv::Mat& out, const cv::Mat& kernel);

// Wiener noise slider to noise-to-signal constant: 10^(-(90 - s) / 10); 90 gives 1.
double Wiener_NoiseFactorToK(int s);

// The deconvolution tools' noise prefilter: 8-bit samples become 16-bit (x 257), then a
// Gaussian blur of sigma prefilter + 0.3, only above 0.3 unless always (a region). out is a
// new image, or shares in's samples when nothing was done.
void Deconvolution_Prefilter(const cv::Mat& in, cv::Mat& out, double prefilter, bool always);

// Forward DFT of one plane (converted to CV_32F unscaled) into real and imaginary planes.
void DFT_ForwardPlanes(const cv::Mat& image, std::vector<cv::Mat>& spectrum);

// Real plane of the scaled inverse DFT of a (real, imaginary) pair.
void DFT_InverseReal(const std::vector<cv::Mat>& spectrum, cv::Mat& out);

// Exchanges diagonal quadrants (w = cols / 2, h = rows / 2); for an odd size the last
// column or row keeps its place.
void DFT_ShiftQuadrants(const cv::Mat& src, cv::Mat& out);
void QuadrantsExchanged(const cv::Mat& src, cv::Mat& out);

// Richardson-Lucy on one CV_32F plane (other depths are converted unscaled), regularised
// by lambda * Laplacian; lambda 0 is the plain update. out is CV_32F of the image's size.
// False (out untouched) for multi-channel input, PSF sides under 3, a PSF larger than the
// image, an image side under 3 or a PSF whose samples sum to 0.
bool Deconvolution_RLucyPlane(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations, double lambda);
// The same under the name the image functions use.
bool Deconvolution_RLucy_Plane(const cv::Mat& plane, cv::Mat& out, const cv::Mat& psf, int iterations,
                               double regularization);
// The same on the plane * scale + offset, the frame built from it without a float copy.
bool Deconvolution_RLucyPlaneScaled(const cv::Mat& image, double scale, double offset, cv::Mat& out,
                                    const cv::Mat& psf, int iterations, double lambda);

// Unregularised Richardson-Lucy starting from a flat estimate of 0.5; same checks.
bool Deconvolution_RLucyFlat(const cv::Mat& image, cv::Mat& out, const cv::Mat& psf, int iterations);

// Circular convolution of two one-channel planes of equal size through their spectra.
bool ConvolveSpectra(const cv::Mat& a, cv::Mat& out, const cv::Mat& b);

// out = Re / (Re^2 + K) of the spectrum of the quadrant-exchanged kernel.
bool SpectrumInverseReal(const cv::Mat& kernel, cv::Mat& out, double K);

} // namespace Calculate
