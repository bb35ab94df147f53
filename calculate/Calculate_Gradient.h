#pragma once
#include <opencv2/core.hpp>
#include <vector>

namespace Calculate {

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

// Brings the background levels of the three planes to their luminance-weighted mean;
// other channel counts leave out untouched. out may be image.
void BalanceChannelBackgrounds(const cv::Mat& image, cv::Mat& out);

} // namespace Calculate
