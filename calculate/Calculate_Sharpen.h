#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace Calculate {

// The sharpen dialogs' whole step: tone (offset and gain, then gamma), per-channel gains,
// saturation and colour-noise smoothing (three channels only), then unsharp sharpening of
// amount (strength / 100)^2 * 100 with optional noise reduction. False for an empty image or
// a failed step; failures of the sharpening also go to the debug output.
bool SharpenOneImage(const cv::Mat& input, cv::Mat& output, int offset, int noise, int colorNoise, int saturation,
                     double gain, double gamma, double strength, double radius, bool noiseGauss, double gainR,
                     double gainG, double gainB);

// Unsharp sharpening followed, for noise above 0, by a Gaussian (noiseGauss, sigma
// noise / 10 + 0.2) or a bilateral smoothing. Amount 0.21 or less with noise 0 copies.
// Images of 1,000 rows or more go in 5 vertical strips with 60-pixel margins (cut to the
// image). False, output untouched, when a step fails.
bool Sharpen_UnsharpDenoise(const cv::Mat& input, cv::Mat& output, double amount, double radius, bool noiseGauss,
                            int noise);

// count vertical strips of the rectangle's size starting at x = 0, the last taking the rest.
// Returns the list's new size: 0 (nothing appended) for sides of 4 or less, count 1 or less,
// or strips 1 pixel wide or less.
int Rect_SplitVertical(const cv::Rect& rect, int count, std::vector<cv::Rect>& strips);

// Blue, green and red planes times their gains (rounded, saturated); all 1 copies. False for
// an empty image or another channel count.
bool ColorGain_PerChannel(const cv::Mat& input, cv::Mat& output, double gainR, double gainG, double gainB);

// A * m + B * (1 - m), m the 8-bit one-channel mask / 255, in A's type. False, output
// untouched, unless A, B and the mask have one size, A and B one type and the mask one channel.
bool BlendWithMask(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, cv::Mat& output);

} // namespace Calculate
