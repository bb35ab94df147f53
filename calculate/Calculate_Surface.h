#pragma once
#include <opencv2/core.hpp>
#include <vector>

// Automatic choice of the analysis surface: the most detailed of a grid of
// rectangles over the centre of the frame.
namespace Calculate {

// Fills rectOut with the chosen surface; false (rectOut untouched) when none.
bool Surface_AutoSelect(const cv::Mat& image, cv::Rect& rectOut, double blurScale);
// Default surface size for the image's shape, at most a fifth of the image, centred.
bool Surface_DefaultRect(const cv::Mat& image, cv::Rect& rectOut, int minImageSide, int minRectSide);
// Rectangles of the given size stepped by stepPercent of the size over the central
// zonePercent of the area (65 % for areas under 300 px on a side).
std::vector<cv::Rect> Rects_GridInArea(const cv::Rect& area, const cv::Size& size, double zonePercent,
                                       double stepPercent);
// The candidate inside the image with the highest detail score; zero rectangle when none scores.
cv::Rect Surface_BestCandidate(const cv::Mat& image, const std::vector<cv::Rect>& candidates, double blurScale);
// Mean squared normalised Laplacian (x 1e8) of the blurred region; 8/16-bit, 1, 3 or 4 channels.
double DetailScore_Laplacian(const cv::Mat& region, double blurScale);

} // namespace Calculate
