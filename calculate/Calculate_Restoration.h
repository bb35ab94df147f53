#pragma once
#include <opencv2/core.hpp>

// Whole-image restoration filters: 8- or 16-bit images of one or three channels, scaled to
// 0..1 (x gain where there is one), processed plane by plane (blue, green, red) and brought
// back into the input's depth. False leaves the output untouched.

// Task record of one Richardson-Lucy strip.
struct RLucyParams {
    cv::Mat image;             // view of the input, read only
    cv::Mat* result = nullptr; // the strip's own buffer
    cv::Mat psf;               // shared, read only
    int iterations = 0;
    double regularization = 0.0;
    double gain = 1.0;
};

namespace Calculate {

// Richardson-Lucy with a one-channel PSF (at least 3 x 3, not larger than the image); the
// output is the deconvolved image times gain. regularization 0 is the plain update.
bool Deconvolution_RLucy(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations,
                         double regularization, double gain);
// Deconvolution_RLucy on the record's strip into *result.
bool Deconvolution_RLucy_Task(RLucyParams& params);
// The same on 4 strips (pixel limit 4,000,000, margin 200) one after the other; false above
// 150,000,000 pixels in colour or 250,000,000 in grey, or when a strip fails.
bool Deconvolution_RLucy_Tiled(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, int iterations,
                               double regularization, double gain);

// Wiener deconvolution by a one-channel PSF (normally of unit sum) with the noise-to-signal
// constant K; the output is times gain.
bool Deconvolution_Wiener_Main(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, float K, double gain);
// The same on 4 strips (3,000,000, margin 200) one after the other; false above 125,000,000
// pixels in colour or 160,000,000 in grey, when the image is not split, or a strip fails.
bool Deconvolution_Wiener_Tiled(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf, float K, double gain);

// Inverse filter regularized by K; stretch spreads each plane over the full range.
bool Deconvolution_Basic(const cv::Mat& input, cv::Mat& output, const cv::Mat& kernel, double K, bool stretch);

// Convolution through the DFT; the kernel (converted to CV_32F unscaled) needs 7 pixels a side.
bool ConvolutionDFT_Main(const cv::Mat& input, cv::Mat& output, const cv::Mat& kernel);
// ConvolutionDFT_Main on 8 tiles (20,000,000, margin 105) one after the other, or whole for
// kernels of 96 pixels or more and images the region-of-interest rule allows at regionFactor.
// False for a kernel larger than the image or a tile that fails.
bool ConvolutionDFT_MainBig(const cv::Mat& input, cv::Mat& output, const cv::Mat& kernel, double regionFactor);

} // namespace Calculate
