#pragma once
#include <opencv2/core.hpp>

// The working values of the sharpen dialog's chain (SharpenOneImage's
// arguments), read from its controls or a ".qs1" file. Defaults are neutral.
struct SharpenChainValues {
    int offset = 0;
    double gain = 1.0;
    double gamma = 1.0;
    // Noise prefilter level; 0 is off.
    int noise = 0;
    // Sharpening strength in per cent and radius in pixels.
    double strength = 0.0;
    double radius = 1.0;
    // The Gaussian noise prefilter (false: the coarse-noise variant).
    bool gaussianPrefilter = true;
    // Colour images only.
    int colourNoise = 0;
    int saturation = 0;
    double gainRed = 1.0;
    double gainGreen = 1.0;
    double gainBlue = 1.0;

    // Nothing would change an image of that many channels (exact
    // comparisons; the colour values count for three channels only; the
    // radius and the prefilter variant never count).
    bool IsNeutral(int channels) const;
};

namespace Calculate {

// The sharpening size slider (0 to 100) is the logarithm of the radius:
// round((ln(10 r) - 1.386) x 25), half away from zero (20 gives 98, 1 gives 23).
int SharpenSize_ToSlider(double radius);
// The radius of a slider position: exp(p / 25 + 1.386) / 10 (0 gives 0.3999, 100 gives 21.83).
double SharpenSize_FromSlider(int position);

// SharpenOneImage on source with the values. out untouched unless true.
bool SharpenChain_Apply(const cv::Mat& source, cv::Mat& out, const SharpenChainValues& values);

// The chain on the rectangle of source, mixed back through the 8-bit mask of
// the rectangle's size (BlendWithMask: the result inside, the source outside,
// mixed along a soft edge). out is the rectangle. Failed: ChainFailed or
// BlendFailed (mask and rectangle of different sizes), out untouched.
enum class SharpenMaskResult { Done, ChainFailed, BlendFailed };
SharpenMaskResult SharpenChain_ApplyInMask(const cv::Mat& source, const cv::Rect& rect, const cv::Mat& mask,
                                           cv::Mat& out, const SharpenChainValues& values);

} // namespace Calculate
