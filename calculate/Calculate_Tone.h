#pragma once
#include <opencv2/core.hpp>

// Tone operations on 8- or 16-bit images. M is the full scale: 255 for 8 bits, 65535 for
// 16. Other depths or channel counts are refused (false, output untouched).
namespace Calculate {

// Colour only: channel i (blue first) stretched from black_i to white_i (image scale), rounded
// and saturated; a channel whose black is M becomes 0. Black 0, white M reproduce the image.
// False when a white equals its black (black below M).
bool BlackWhitePoint_Levels(const cv::Mat& src, cv::Mat& out, double black0, double white0, double black1,
                            double white1, double black2, double white2);
// BlackWhitePoint_Levels with every white at M.
bool BlackPoint_Levels(const cv::Mat& src, cv::Mat& out, double black0, double black1, double black2);

// Colour only: black and white points from the percentile and 100 - percentile of each
// channel, measured on region (used when its area is above 3 and it lies inside the image)
// or on the image's centre, reduced to 800 pixels on the longer side of the whole image.
// The percentile is taken as 1 when not above 0 or from 100 on, and kept below 50.
bool SetAutoWhiteBalance(const cv::Mat& src, cv::Mat& out, const cv::Rect& region, float percentile);

// One channel: histogram equalisation. Colour: the HLS lightness is equalised and the
// saturation multiplied by 2.5. A constant one-channel image is unchanged.
bool EqualizeHistogram_Lightness(const cv::Mat& src, cv::Mat& out);

// One or three channels: every sample w (in 16-bit units) becomes asinh(w + A), A = 100 x
// 10^((40 - intensity) / 10), stretched so that black goes to 0 and white to 65535, then
// lowered by the range adjust (x 256 for 8 bits) and stretched back to full scale; colour
// images then get ColorSaturation_Parallel when saturation is not 0. The result has the
// input's depth. False when white equals black or the range adjust reaches 65536.
bool HighDynamicRange(const cv::Mat& src, cv::Mat& out, int intensity, int saturation, double black,
                      double white, int rangeAdjust);


// The tone panels' own steps.

// The rectangle the levels are measured on: the image without a margin of
// columns / 120 + 2 on the left and right and rows / 120 + 2 on the top and
// bottom (no margin on a side of 30 pixels or fewer).
cv::Rect Levels_InnerRect(const cv::Mat& image);
// The levels panel's gamma slider (40 .. 160, 100 neutral) as a gamma:
// 2^((v - 40) / 20) / 8, 0.125 at 40, 1 at 100, 8 at 160.
double Levels_GammaOfSlider(int value);
// Levels_BlackWhite, then Gamma_ApplyLUT of the slider's gamma unless it is
// 100. dst is a new image; false for an empty image or another depth.
bool Levels_Apply(const cv::Mat& src, cv::Mat& dst, int black, int white, int gammaSlider);

// Black and white point sample levels of a 1- or 3-channel sample, one per
// plane (blue first): with median, each plane's median; otherwise the
// smallest value after a Gaussian blur of sigma 4 (blacks) or the largest
// value (whites). False for an empty sample.
bool BlackWhitePoint_SampleLevels(const cv::Mat& sample, bool median, bool forBlack, double levels[3]);
// Whites from sample levels, moved towards max by e (0 keeps the sample's
// level, 1 the largest at max): one channel g + e (max - g); three channels
// g_i + e g_i (max / M - 1) with M the largest level, or e max when M is 0.
void BlackWhitePoint_Whites(const double levels[3], int channels, double e, double max, double whites[3]);
// Each channel stretched from its black to its white (index 0 only for one
// channel). False, out untouched, when a white equals its black below the
// full scale, or for an empty image of another depth.
bool BlackWhitePoint_Apply(const cv::Mat& src, cv::Mat& out, const double blacks[3], const double whites[3]);

// The white balance panel: the image scaled by brightness / 100, balanced
// by SetAutoWhiteBalance (1 %), then strength / 100 of the balance blended
// with the scaled image (the balance alone at 100). False when the balance
// refuses the image (not three channels).
bool WhiteBalance_Blend(const cv::Mat& src, cv::Mat& out, const cv::Rect& region, int strength, int brightness);

// The contrast panels' blend: processed x (1 - x) + src x x with
// x = 1 - strength / 40 (strength 0 .. 20), rounded and saturated. False
// when the two differ in size or type.
bool LocalContrast_Blend(const cv::Mat& src, const cv::Mat& processed, int strength, cv::Mat& out);

} // namespace Calculate
