#pragma once
#include <opencv2/core.hpp>

// Colour (blue, green, red planes) to one-channel images. Weights and view
// codes name channels in red, green, blue order. Inputs are never changed.
namespace Calculate {

// Grey copy (OpenCV luminance) of a colour image; a one-channel image is
// deep-copied. Empty in (or a colour depth OpenCV cannot convert), empty out.
void ConvertToGray(const cv::Mat& input, cv::Mat& output);
// planes[0] blue, [1] green, [2] red. False, untouched, unless three channels.
bool SplitRGB(const cv::Mat& input, cv::Mat planes[3]);
// Weighted sum of the planes (weights rescaled to sum 1 when above 1); with
// normalise the largest sample becomes the maximum level.
bool RGBtoMono(const cv::Mat& input, cv::Mat& output, double redWeight, double greenWeight, double blueWeight,
               bool normalise);
// 1 red, 2 green, 3 blue plane, 4 luminance. False for other codes or input
// that is not three-channel.
bool ViewChannel(const cv::Mat& input, cv::Mat& output, int viewCode);

} // namespace Calculate
