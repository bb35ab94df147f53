#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace Calculate {

// One colour plane of a gradient reduction, handed by value to its pool task.
struct SparamGradient
{
    cv::Mat plane;
    cv::Mat* result = nullptr;
    cv::Mat* background = nullptr;
    int blurSize = 87;
    int threshold = 0;
    double factor = 1.0;
};

// Background of one 8/16-bit plane: pixels whose k x k blur lies below
// mean + threshold are kept, the objects filled from the left along each row,
// the whole blurred (sigma k), lowered to 0 and blurred (sigma 7). False for an
// empty or multi-channel plane.
bool GradientReducer_Background(const cv::Mat& plane, cv::Mat& background, int blurSize, int threshold);
// result = (plane - blurred background + background mean) x factor, saturated
// once in the plane's type. False (outputs untouched) as above.
bool GradientReducer_Plane(const cv::Mat& plane, cv::Mat& result, cv::Mat& background, int blurSize, int threshold,
                           double factor);
bool GradientReducer_Task(SparamGradient& params);
// One plane, or three planes as three pool tasks (backgrounds[0..2] in blue,
// green, red order). False for an empty input or when any plane fails; the
// output is then untouched.
bool GradientReducer(const cv::Mat& input, cv::Mat& output, cv::Mat* backgrounds, int blurSize, int threshold,
                     double factor);
// The size of a copy whose longer side is side (the width when it is the
// larger, else the height), the other side scaled and truncated, at least 1.
cv::Size GradientReducer_WorkingSize(const cv::Size& size, int side);
// Applies background models found on a working copy to the full image:
// per plane k, m = mean of models[k], the model resized (bilinear) to the
// image, then (plane - model, saturated at 0) + m, times gain, rounded and
// saturated; with offsets (three channels only), the colour balance of
// Background_ApplyBalance follows. False, out untouched, for an empty image,
// a channel count other than 1 or 3, or a missing model.
bool GradientReducer_ApplyModels(const cv::Mat& image, const cv::Mat* models, double gain, const double* offsets,
                                 cv::Mat& out);
// The reduction computed on a copy whose longer side is targetSide (blur size
// by table index 1..8, else 87) and applied to the one-channel input.
void GradientReducer_Fast(const cv::Mat& input, cv::Mat& output, int threshold, int tableIndex, int targetSide);
// 8-bit 0/255 mask of the bright objects, computed on a copy of at most 1200
// pixels (scale = input side / copy side). False for an empty input or a side
// under 30, or when no threshold can be taken.
bool NormalizedThreshold_Objects(const cv::Mat& input, cv::Mat& mask, double& scale, int thresholdOffset,
                                 int sizeLimit);
// Median and count of an 8/16-bit one-channel image's values under a CV_8UC1
// mask of its size; count is written even when 0 (then false).
bool GetSampleValuesUnderMask(const cv::Mat& image, const cv::Mat& mask, double& median, int& count);

// Rotational gradient (2 P - A - B on the polar image P, A and B rotated by +/- angle
// degrees and shifted radially by shift pixels), warped back and stretched to 0..65535
// as CV_16U. False when the polar warp refuses the input.
bool RotationalGradient_Transform(const cv::Mat& src, cv::Mat& out, cv::Point2f centre, double radius, float shift,
                                  float angle, int flags);

// cv::warpPolar with automatic size (round(R) columns, round(pi R) rows). False for an
// empty source, a larger side under 10 pixels or a radius under 10.
bool PolarWarp(const cv::Mat& src, cv::Mat& out, cv::Point2f centre, double radius, int flags);
// The inverse warp to size; the same checks on the polar image.
bool InversePolarWarp(const cv::Mat& polar, cv::Mat& out, cv::Size size, cv::Point2f centre, double radius,
                      int flags);

// out row i = src row (i + k) modulo the row count, for any k (negative too).
void RollRows(cv::Mat& out, const cv::Mat& src, int k);

// Largest distance from centre to the four corners; 0 for an empty image or a centre outside.
float MaxRadiusFromCenter(const cv::Mat& image, cv::Point2f centre);

// Offset and gain from the levels of a 60 x 60 thumbnail, applied to the whole source.
bool AutoStretch_Thumbnail(const cv::Mat& src, cv::Mat& out);

// 8-bit mask of the source's size: 255 on background (adaptive threshold of a copy of at
// most 800 pixels, offset t - 20, gain g) and on a thin border band. False for an
// empty source, one under 50 x 50, or samples other than 8 or 16 bits.
bool BackGroundMask(const cv::Mat& src, cv::Mat& mask, double t, double g);

// Appends a grid of about n (5..35) points along the long side; false for an image
// under 30 x 30.
bool DefineGridPointsOnMat(const cv::Mat& image, int n, std::vector<cv::Point>& points);

// out = (image - model + mean(model)) * k for a 16-bit model of the image's size and
// channel count (8-bit images are raised to 16 bits first); otherwise nothing is written.
void SubtractBackground(const cv::Mat& image, const cv::Mat& model, cv::Mat& out, double k);

// The offsets that bring each plane's background level b_i (BackgroundLevel_Mono
// with margin) to w = 0.114 b_0 + 0.587 b_1 + 0.299 b_2: o_i = w - b_i. False
// unless three channels whose levels are measured.
bool Background_BalanceOffsets(const cv::Mat& image, double offsets[3]);
// Each plane := ApplyOffsetGain(plane, trunc(o_i), (A - o_i) / A), A its full scale.
bool Background_ApplyBalance(std::vector<cv::Mat>& planes, const double offsets[3]);
// Brings the background levels of the three planes to their luminance-weighted mean;
// other channel counts leave out untouched. out may be image.
void BalanceChannelBackgrounds(const cv::Mat& image, cv::Mat& out);

} // namespace Calculate
