#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// The built-in 120 x 120 CV_16U model PSF (a new image each call).
cv::Mat PSF_ModelMat();

// The model with everything outside its central disc (radius 32) scaled by the ring factor
// of the central obstruction (per cent). Empty unless model is CV_16U 120 x 120.
cv::Mat PSF_ScaleRings(const cv::Mat& model, int obstruction);

// 255 - image for 8-bit, 65535 - image for any other depth; empty stays empty.
cv::Mat NegativeImage(const cv::Mat& image);

// CV_16U PSF of side 2 * radius + 9: the ring-scaled model shrunk to 2 * radius + 1
// (area interpolation) in a 4-pixel zero frame. out is written and returned.
cv::Mat PSF_FromModel(cv::Mat& out, int radius, int obstruction);

// Airy PSF for a telescope: wavelength and diameter in metres, sampling in arc seconds per
// pixel. PSFs under 4 pixels fall back to a 3 x 3 kernel with 65000 at the centre.
void PSF_AiryCreate(const cv::Mat& model, cv::Mat& out, int obstruction, double wavelength,
                    double diameter, double sampling);

// The kernel as CV_32F divided by the sum of its first channel (that sum becomes 1).
// Empty for an empty kernel or one whose first channel sums to 0.
cv::Mat Kernel_NormalizeToFloat(const cv::Mat& kernel);

// The kernel as one-channel CV_32F stretched to 0..1 (smallest sample 0, largest 1): the
// Van Cittert tools' model kernels. Empty for an empty or a flat kernel.
cv::Mat Kernel_MinMaxToFloat(const cv::Mat& kernel);

// A kernel read from a file as a one-channel CV_16U image (8-bit x 257, colour to grey) with
// its background level (no inner margin) subtracted; background receives the level. False,
// out untouched, for an empty kernel.
bool Kernel_ToGrey16WithoutBackground(const cv::Mat& kernel, cv::Mat& out, double& background);

// The deconvolution tools' model PSF for a PSF size: PSF_FromModel of radius 5 x size
// (truncated toward zero) and ring code 30.
int PSF_DeconvolutionRadius(double psfSize);
cv::Mat PSF_DeconvolutionModel(double psfSize);

// The kernel of a PSF image (8 or 16 bits, 1, 3 or 4 channels): normalise of its levels by
// Kernel_ToGrey16WithoutBackground. False, kernel untouched, when nothing is left above the
// background or normalise gives an empty kernel.
bool PSF_KernelWithoutBackground(const cv::Mat& psf, cv::Mat& kernel, cv::Mat (*normalise)(const cv::Mat& levels16));

// CV_32F line kernel of about length pixels through the centre at angle degrees
// (0 horizontal); side is the smallest odd number >= length + 2. maxValue 0 keeps 255.
cv::Mat KernelLine_Create(int length, double angle, double maxValue);

// The 16-bit line kernel image: KernelLine_Create (length, angle, 65535) in a 1-pixel zero
// frame, blurred (sigma 0.7, zero border) and stretched to 0..65535 (side length + 4 or + 5).
cv::Mat KernelLine_Image16(int length, double angle);

// CV_32F line kernel of the given size with sum 1; out is left as it was when nothing is drawn.
void KernelLine_CreateSumOne(cv::Mat& out, cv::Size size, int length, double angle);

// Separable Gaussian kernel, height x width (both odd), zero-padded to a square of the
// larger side; maxValue 0 keeps the unit sum. Empty for an even or non-positive side.
cv::Mat KernelGaussian_Create(int width, int height, double sigmaY, double sigmaX, double maxValue);

} // namespace Calculate
