#pragma once
#include <opencv2/core.hpp>
#include <vector>

// The reference of the planetary analysis: the shifted mean of the best
// first frames and its light sharpening.
namespace Calculate {

// Adds frame, moved by whole pixels (dx, dy), into a 32-bit float sum of the
// same size and channel count, and 1 into weight where the moved frame lands.
// False, nothing added, for an empty frame or a sum or weight of another size
// or channel count; true with nothing added when the moved frame misses the sum.
bool Accumulate_ShiftedOverlap(const cv::Mat& frame, cv::Mat& sum, cv::Mat& weight, int dx, int dy);
// The same without the weight, in one pass over the overlap.
bool Accumulate_Shifted(const cv::Mat& frame, cv::Mat& sum, int dx, int dy);
// Whether up to frames frames of depth (CV_8U or CV_16U) summed in 32-bit floats stay
// exact, every sum below 2^24: their exact integer sum in float is then the float sum.
bool ShiftedSum_ExactInFloat(int depth, unsigned frames);
// Accumulate_Shifted for 8- and 16-bit frames into a CV_32S sum of the same size and
// channel count: frames that ShiftedSum_ExactInFloat allows give, converted to
// CV_32F, the sum Accumulate_Shifted gives, bit for bit. False, nothing added, for an
// empty frame, another depth, or a sum of another size, channel count or depth.
bool Accumulate_ShiftedExact(const cv::Mat& frame, cv::Mat& sum, int dx, int dy);
// The weight that Accumulate_ShiftedOverlap would have counted for frames of
// size moved by shifts: at each pixel, on every one of channels float
// channels, the number of moved frames that cover it.
void Weight_OfShifts(cv::Size size, int channels, const std::vector<cv::Point>& shifts, cv::Mat& weight);

// sum / weight per pixel, 32-bit float; pixels of weight 0 are 0.
// False, mean untouched, when the sizes or types differ or either is empty.
bool Mean_FromSumAndWeight(const cv::Mat& sum, const cv::Mat& weight, cv::Mat& mean);

// Gaussian blur of sigma 0.5, then the one-channel wavelet driver with the
// preset's amounts (2 to 5; any other value is the light preset 1), converted
// to depthCode (CV_8U or CV_16U, saturated); the driver splits by regionFactor. False,
// output untouched, when the driver refuses the image.
bool ReferenceImage_Improve(const cv::Mat& source, cv::Mat& output, int depthCode, int preset, double regionFactor);

} // namespace Calculate
