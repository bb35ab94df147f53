#pragma once
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

// Frame grading and simple image measures. All reentrant: they touch only their arguments.
namespace Calculate {

// Box-filter codes of QualityPrefilter_Blur; any other value filters 5 x 5.
enum QualityPrefilter {
    QUALITY_PREFILTER_NONE = 0,
    QUALITY_PREFILTER_3X3 = 1,
    QUALITY_PREFILTER_5X5 = 2,
    QUALITY_PREFILTER_7X7 = 3,
    QUALITY_PREFILTER_9X9 = 4,
};

// Algorithm codes of FrameQuality: what goes to q1 and q2 (-1 = not measured).
enum FrameQualityAlgo {
    FRAME_QUALITY_PSNR = 0,     // q1 PSNR
    FRAME_QUALITY_DCT_PSNR = 1, // q1 DCT detail, q2 PSNR
    FRAME_QUALITY_PSNR_DCT = 2, // q1 PSNR, q2 DCT detail
    FRAME_QUALITY_DCT_PSNR_ALT = 3, // as FRAME_QUALITY_DCT_PSNR
    FRAME_QUALITY_DCT = 4,      // q1 DCT detail, frame left unfiltered
    FRAME_QUALITY_NONE = 5,     // nothing measured (any other value too)
};

void QualityPrefilter_Blur(const cv::Mat& source, cv::Mat& out, int code);
// Mean squared difference of two one-channel 8/16-bit images of equal size and type; 1e12 otherwise.
double MSE(const cv::Mat& a, const cv::Mat& b);
// PSNR in dB for one-channel 8/16-bit images (full scale from a); 0 for another type or an invalid pair.
double PSNR(const cv::Mat& a, const cv::Mat& b);
// Mean absolute DCT coefficient (x10) of the low-frequency block without its 2x2 corner.
// One-channel frames only: 0 for an empty, multi-channel or too small frame.
void DctSharpness(const cv::Mat& frame, double& valueOut, int factorIndex, bool halve);
// Algorithm codes 0..4 (see the analysis) write PSNR and/or DCT detail; -1 = not measured.
// For codes 0..3 the frame is left box-filtered with prefilter code = level.
void FrameQuality(cv::Mat& frame, const cv::Mat& reference, int algorithm, double& q1, double& q2, int level);
// Amplitudes |X_i| / n, i = 0 .. n/2, of the DFT of a series; 0 (empty output) for n <= 2.
int Spectrum_1D(const std::vector<double>& series, std::vector<double>& amplitudes);
// Blurred max - min as a percentage of full scale; -1 for an unusable image.
double Contrast_Percent(const cv::Mat& image);
// a / b in percent truncated to 0..6 decimals; 0 when b is 0.
double Percent_Truncated(uint32_t a, uint32_t b, int decimals);
// Unsharp mask; an amount or sigma of 0.3 or less copies the source.
bool Sharpen_Unsharp(const cv::Mat& source, cv::Mat& out, double amount, double sigma);

// L2 norm of the difference per pixel; 1e8 for different or empty sizes (or types).
double NormL2_PerPixel(const cv::Mat& a, const cv::Mat& b);
void Distance_PointToRectCentre(const cv::Rect& rect, const cv::Point2d& point, double& distanceOut);
void QualityFactor_ByCode(int code, double& factorOut, double& value, int& countOut);
// DCT of the grey frame in float, extended as DctSharpness extends it.
void Dct_OfFrame(const cv::Mat& frame, cv::Mat& out);
// First-percentile level of a one-channel 8/16-bit image resized to a 700 px longer side.
bool Level_FirstPercentile(const cv::Mat& image, double& levelOut);

} // namespace Calculate
