#pragma once
#include <opencv2/core.hpp>

// Colour work on float planes (Lab: L 0..100; HLS and HSV: H in degrees, the others 0..1)
// and back to blue-green-red. Colour images are 8- or 16-bit with three channels; anything
// else is refused (false, output untouched).
namespace Calculate {

// L*a*b* planes (L 0..100) of an 8- or 16-bit colour image scaled to 0..1, by the sRGB / D65
// formulas of OpenCV's conversion, computed to float precision; ColorSpace_Merge inverts it
// within one step at 16 bits.
bool Lab_FromBGR(const cv::Mat& src, cv::Mat planes[3]);

// Merge output codes: 0 = 8-bit (x 255), 2 = 16-bit (x 65535), any other = float as it is.
enum MergeCode { MergeCode_8U = 0, MergeCode_16U = 2, MergeCode_Float = 5 };
// 0 for an 8-bit image, 2 otherwise.
int MergeCode_ForDepth(const cv::Mat& image);

// Three one-channel float planes of one size, merged in the given order and converted to
// BGR; out written by code. False for an empty, non-float or mismatched plane.
bool ColorSpace_Merge(const cv::Mat& L, const cv::Mat& a, const cv::Mat& b, cv::Mat& out, int code);
bool ColorSpace_MergeHLS(const cv::Mat& H, const cv::Mat& L, const cv::Mat& S, cv::Mat& out, int code);
bool ColorSpace_MergeHSV(const cv::Mat& H, const cv::Mat& S, const cv::Mat& V, cv::Mat& out, int code);

// a* and b* multiplied by saturation / 25 + 1 (-25 grey, 25 doubles), after a Gaussian
// blur of sigma when sigma is above 0.4. Saturation 0 with sigma <= 0.4 copies.
bool ColorSaturation(const cv::Mat& src, cv::Mat& out, int saturation, double sigma);
// The same over 8 tiles, one after another, for images of 20,000,000 pixels or more.
bool ColorSaturation_Parallel(const cv::Mat& src, cv::Mat& out, int saturation, double sigma);

// HSV: hue + shift (circular), saturation x (s' / 50 + 1) with s' = 1.8 s above 0,
// value x (lightness / 50 + 1). 0, 0, 0 is neutral.
bool HueSaturation(const cv::Mat& src, cv::Mat& out, int hueShift, int saturation, int lightness);
bool HueSaturation_Parallel(const cv::Mat& src, cv::Mat& out, int hueShift, int saturation, int lightness);

// YCrCb in the image's own type: Y, Cr and Cb each x percent / 100, saturated; Cr and Cb
// are scaled about 0, so above 100 they also add a red or blue cast. 100, 100, 100 is neutral.
bool BrightnessColors(const cv::Mat& src, cv::Mat& out, int yPercent, int crPercent, int cbPercent);
bool BrightnessColors_Parallel(const cv::Mat& src, cv::Mat& out, int yPercent, int crPercent, int cbPercent);

// Lab: lightness <= 0 scales L by (100 + lightness) / 100, above 0 lifts it to
// lightness + L (100 - lightness) / 100; a*, b* x (amount / 25 + 1). 0, 0, 0 is neutral.
bool BrightnessColors_Lab(const cv::Mat& src, cv::Mat& out, int lightness, int aAmount, int bAmount);

// Replaces the colour image's lightness by factor x the one-channel luminance (same depth and
// size). On success the luminance is released.
bool ConversionLRGB_RGB(cv::Mat& luminance, const cv::Mat& color, cv::Mat& out, double factor);

// Each channel (c - offset) x gain in one step, saturated once. Offsets 0 and gains 1 copy.
bool OffsetGainRGB(const cv::Mat& src, cv::Mat& out, double offsetRed, double offsetGreen, double offsetBlue,
                   double gainRed, double gainGreen, double gainBlue);

// Per channel i (blue first): c x scale[i] + shift[i], rounded and saturated in the image's type.
bool Channels_Linear(const cv::Mat& src, cv::Mat& out, const double scale[3], const double shift[3]);

} // namespace Calculate
