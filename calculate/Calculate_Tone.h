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

} // namespace Calculate
