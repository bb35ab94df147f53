#pragma once
#include <QByteArray>
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

// Measures of 8/16-bit, 1/3-channel images (planes blue, green, red). Per
// channel results of colour images come in red, green, blue order unless
// stated. Nothing here keeps state; outputs not mentioned are left alone.
namespace Calculate {

// Full-scale sample level: 255 for 8-bit images, 65535 otherwise.
double Mat_FullScale(const cv::Mat& image);

// Samples along the 8-connected line, walked from the point with the smaller
// x and clipped to the image: 1 x N (8-bit for 8-bit images, else 16-bit).
// N, or 0 (out untouched) for an empty or colour image or N <= 1.
int LineProfile_Mono(const cv::Mat& image, const cv::Point& first, const cv::Point& second, cv::Mat& out);
// The same for an exactly three-channel image, samples in storage order.
int LineProfile_Color(const cv::Mat& image, const cv::Point& first, const cv::Point& second, cv::Mat& out);
// Share (%) of pixels with a sample at the maximum level. False for an empty
// image or a depth other than 8/16 bits.
bool SaturatedPixels_Percent(const cv::Mat& image, double& percentOut);
// 1 value (mono) or 3 (red, green, blue); 0 for other types or a point
// outside the image.
int PixelValue_At(const cv::Mat& image, const cv::Point& point, int& first, int& second, int& third);
// Median level from a full histogram (colour through grey); 0 for an empty
// image or a depth other than 8/16 bits. The caller's image is not changed.
double Median_ByHistogram(cv::Mat image);
// Statistics of the first channel; all 0 (locations untouched) when empty.
void Statistics_Mono(const cv::Mat& image, double& minOut, double& maxOut, cv::Point& minLocOut,
                     cv::Point& maxLocOut, double& meanOut, double& medianOut, double& stdDevOut, double& sumOut,
                     int& pixelCountOut);
// Means, medians, population deviations of a three-channel image; only
// pixelCountOut (0) otherwise.
void Statistics_RGB(const cv::Mat& image, double meansOut[3], double mediansOut[3], double stdDevsOut[3],
                    int& pixelCountOut);
// Plane minima, maxima and sums (colour) or index 0 only (mono); only
// pixelCountOut (0) for an empty image or another channel count.
void Statistics_MinMaxSum(const cv::Mat& image, double minimaOut[3], double maximaOut[3], double sumsOut[4],
                          int& pixelCountOut);
// Share (%) of non-zero pixels of a one-channel image; 0 otherwise.
double NonZero_Percent(const cv::Mat& image);
// Darkest level of a smoothed (and, when large, shrunk) copy; inner margin
// drops a twelfth on each side. False, level 0, for empty or colour images.
bool BackgroundLevel_Mono(const cv::Mat& image, double& levelOut, bool innerMargin);
// Background (with margin) + offset (8-bit units, x 257 for 16-bit), kept
// within the depth's range.
bool Threshold_AboveBackground(const cv::Mat& image, int offset, double& thresholdOut);
// image - (image shrunk to 300 px, Gaussian blurred, grown back). Nothing for
// an empty or colour image.
void Background_SubtractSmoothed(const cv::Mat& image, cv::Mat& output, double sigma);
// Smallest plane minimum and largest plane maximum; nothing unless 3 channels.
void MinMax_ThreePlanes(const cv::Mat& image, double& minOut, double& maxOut);
// Minimum and maximum of a one- or three-channel image; nothing when empty.
void GetMinMaxLevels(const cv::Mat& image, double& minOut, double& maxOut);
// Levels of a copy box-blurred by blurSize (0..9, else 2; 0 no blur).
bool GetMinMaxLevels_Blurred(const cv::Mat& image, int& blackOut, int& whiteOut, int blurSize);
// 1 x 256 CV_32S histograms of an 8-bit image: 1 (mono) or 4 (mean, blue,
// green, red) with their largest counts; 0, lists untouched, otherwise.
int Histogram_Data8bit(const cv::Mat& image, std::vector<cv::Mat>& histograms, std::vector<double>& maxima);
// Median of a list, sorted in place; 0 for an empty list.
double Median(std::vector<double>& values);
double Median_2(std::vector<double>& values);
double Median_Int(std::vector<int>& values);
// Medians of x and of y, the list left in its order; (0, 0) when empty.
cv::Point2d Median_Point2d(const std::vector<cv::Point2d>& points);
// Plane medians of an 8-bit colour image (blue, green, red, 0); zeros otherwise.
cv::Scalar Median_PerChannel8bit(const cv::Mat& image);
// Scales target's planes by the reference's channel means over second's.
bool BalanceChannels_ToReference(const cv::Mat& reference, const cv::Mat& second, cv::Mat& target);
// A 16-bit one-channel image as text: samples in decimal, "," after each but
// the last, one line per row (Mat16_SaveAsCsv in io/ writes it). False,
// text untouched, for any other image.
bool Mat16_CsvText(const cv::Mat& image, QByteArray& text);
// Least squares polynomial of the given degree through single-column x, y.
bool PolyFit_LeastSquares(const cv::Mat& x, const cv::Mat& y, cv::Mat& coefficientsOut, int degree);

} // namespace Calculate
