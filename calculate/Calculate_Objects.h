#pragma once
#include <opencv2/core.hpp>
#include <vector>

// Bright objects as axis-aligned boxes, found without contour tracing:
// pixels with enough bright 3 x 3 neighbours are projected on rows and
// columns, the runs of marks cut the image into cells, and each cell gets a
// tight box. Threshold tests read 8-bit samples from 8-bit images and 16-bit
// samples otherwise; one channel is expected. Masks are CV_8UC1, 255 kept.
namespace Calculate {

// Error codes of Rects_FilterObjects.
enum ObjectFilterError { ObjectFilter_NothingToFilter = 110, ObjectFilter_NothingKept = 115 };

// Samples above threshold in the clipped 3 x 3 window (pixel included) into
// countOut; true when more than three.
bool Pixel_CountBrightNeighbours(const cv::Mat& image, int row, int column, double threshold, int& countOut);
// At least four non-zero pixels in the clipped 3 x 3 window of the mask.
bool Pixel_HasDenseNeighbours(const cv::Mat& mask, int row, int column);
// Mask of the pixels passing the bright-cluster test; nothing for an empty or
// colour image.
void Mask_BrightClusters(const cv::Mat& image, cv::Mat& mask, double threshold);
void Mask_BrightClusters_2(const cv::Mat& image, cv::Mat& mask, double threshold);
// First and last index of every run of 255 marks; returns the indices written.
int Marks_Runs(const std::vector<uchar>& marks, std::vector<int>& runs);
// Bounding box of the dense mask pixels inside search; false when search or
// the box is smaller than minSize (or search is 2 pixels or less).
bool ObjectBox_Tight(const cv::Mat& mask, const cv::Rect& search, int minSize, cv::Rect& box);
// Tight boxes of the cells of the region spanned by the two corners (both
// inclusive), appended to boxes in mask coordinates; returns how many.
int ObjectBoxes_InRegion(const cv::Mat& mask, std::vector<cv::Rect>& boxes, const cv::Point& first,
                         const cv::Point& second, double minSize);
// Boxes of bright objects; false (boxes unchanged) when nothing is found.
bool Objects_Detect(const cv::Mat& image, std::vector<cv::Rect>& boxes, double threshold, double minSize);
bool Objects_DetectWithMask(const cv::Mat& image, std::vector<cv::Rect>& boxes, double threshold, double minSize,
                            cv::Mat& maskOut);
// Plausible object box: size, aspect ratio and distance from the border.
bool ObjectRect_IsAccepted(const cv::Mat& image, const cv::Rect& box, double minSide, double maxSide,
                           double maxRatio, double margin);
// Accepted candidates in order; error 110 (nothing to filter), 115 (none kept).
bool Rects_FilterObjects(const cv::Mat& image, const std::vector<cv::Rect>& candidates, std::vector<cv::Rect>& kept,
                         int& errorCode, double minSide, double maxSide, double maxRatio, int margin);
// First box of largest positive area.
bool Rects_Largest(const std::vector<cv::Rect>& boxes, cv::Rect& box);
// Minimum-area rotated rectangle of the mask's non-zero pixels.
bool MaskPixels_MinAreaRect(const cv::Mat& mask, cv::RotatedRect& rect, cv::Size2f& sizeOut);
// Factor (1 .. 6) from the smaller side; image replaced by its copy shrunk
// by 1 / factor (area interpolation) when the factor is above 1.
double DownscaleFactor_BySize(cv::Mat& image);
// Planet-like objects: border trimmed, shrunk, grey, edge-preserving smooth,
// threshold above background (offset in 8-bit units), boxes in the input's
// coordinates. False when nothing is found or one object fills the frame.
bool PlanetObject_Detect(const cv::Mat& image, std::vector<cv::Rect>& boxes, double& thresholdOut, int offset,
                         double minSize);
// Connected-component results of a shrunk image back to target size: mask
// resized, centroids and statistics scaled, areas by the factor squared.
void ConnectedComponents_Rescale(cv::Mat& stats, cv::Mat& image, cv::Mat& centroids, const cv::Size& target,
                                 double factor);
// Perimeter of the closed polygon; 0 below three points.
double Polygon_Perimeter(const std::vector<cv::Point>& points);

} // namespace Calculate
