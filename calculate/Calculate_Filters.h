#pragma once
#include <opencv2/core.hpp>
#include <vector>

// The filters of the filter panels: Gaussian and median smoothing,
// thresholds, star masks, the Fourier panel's spectrum view and colour run,
// and the artifact panel's contour extraction.
namespace Calculate {

// cv::GaussianBlur with the kernel size taken from sigma (x and y) and the
// default border, any depth and channel count. A view reads the pixels
// around it; only the image's own edges are reflected. False for an empty
// source or a sigma of 0 or less.
bool GaussianFilter_Apply(const cv::Mat& source, cv::Mat& out, double sigma);

// The median panel's strengths from apertures 3 and 5 (M3, M5): 2 gives
// 0.7 M3 + 0.3 source, 3 M3, 4 0.5 M5 + 0.5 M3, 5 M5, 6 M5(M3); others copy.
// Weighted sums as cv::addWeighted in the image's type. 8 or 16 bits, 1 or 3
// channels; false for an empty source.
bool MedianFilter_Strength(const cv::Mat& source, cv::Mat& out, int strength);

// The threshold panel's one-channel source: grey of a colour image, else a
// copy; 16 bits become float 0..1 (x 1/65535). False for an empty image.
bool Threshold_WorkImage(const cv::Mat& image, cv::Mat& out);
// cv::threshold of type 0 to 4 on that source: 8 bits at value with maximum
// 255; float at value / 65535 with maximum 1, written x 65535 as 16 bits.
// False, out untouched, for another source or type.
bool Threshold_Apply(const cv::Mat& work, cv::Mat& out, int type, double value);

// The star panel's working grey image: grey of a colour image, else a copy;
// 16 bits x 1/256 to 8 bits; stretched 0..255 (a flat image gives zeros).
bool StarDetect_WorkImage(const cv::Mat& image, cv::Mat& grey);
// The star mask (255 star, 0 elsewhere, 8 bits) of the working grey image by
// method 1 (tone curve 17, blur sigma, mean + offset), 2 (tone curve 17,
// strong unsharp mask, saturation) or 3 (Otsu after the offset). False for
// another method or a grey image that is not 8-bit one-channel.
bool StarDetect_Mask(const cv::Mat& grey, int method, int offset, double sigma, cv::Mat& mask);

// The Fourier panel's view of a centred magnitude normalised to 0..1: mode 1
// 75 M + 0.05, mode 2 25 M + 0.05, otherwise 2.5 M^0.3, in 16 bits x 65534
// (saturated). False for an empty or not float one-channel magnitude.
bool FourierFilter_View(const cv::Mat& magnitude, int mode, cv::Mat& out);
// FourierFilter_Main as the panel runs it (padded). A colour image gets two
// marker pixels first, 0 at (0, 0) and the depth's top at (1, 1), so every
// plane is stretched alike; afterwards they take their neighbours' values,
// (0, 1) and (1, 0). False, out untouched, when the filter fails or a colour
// image is under 2 x 2.
bool FourierFilter_Apply(const cv::Mat& image, cv::Mat& out, const std::vector<cv::Rect>& areas);

// The artifact panel's contour extraction of an image.
struct ArtifactContours {
    // Grey, blurred and thresholded (0 or 255), 8 bits.
    cv::Mat grey;
    std::vector<std::vector<cv::Point>> found;
    std::vector<cv::Vec4i> hierarchy;
    // Each found contour simplified (closed).
    std::vector<std::vector<cv::Point>> simplified;
};
// Grey copy, Gaussian blur of sigma, binary threshold at lowThreshold (255),
// outer contours (TC89 KCOS), each simplified by epsilon. False for an empty
// image or a sigma of 0 or less.
bool ArtifactReduce_Contours(const cv::Mat& image, int lowThreshold, double sigma, double epsilon,
                             ArtifactContours& out);
// A copy of image with the simplified contours drawn (thickness 1,
// anti-aliased where the depth allows, hierarchy to level 1), each in a
// colour drawn from cv::RNG(12345).
void ArtifactReduce_DrawContours(const cv::Mat& image, const ArtifactContours& contours, cv::Mat& drawing);

} // namespace Calculate
