#pragma once
#include <opencv2/core.hpp>
#include <vector>

// Helpers on OpenCV's connected-component results. The statistics table holds
// one row per label (left, top, width, height, area); label 0 is the background.

// Labels (8-connectivity, CV_32S), statistics and centroids of a non-empty
// CV_8UC1 mask; the label count, 0 for an empty mask or another type.
int Mask_ConnectedComponentsWithStats(const cv::Mat& mask, cv::Mat& labels, cv::Mat& stats, cv::Mat& centroids);
// The statistics and centroids of Mask_ConnectedComponentsWithStats, the same
// table in the same label order, without the label image: found from the runs
// of each row, several times faster on masks of a few large objects.
int Mask_ComponentStats(const cv::Mat& mask, cv::Mat& stats, cv::Mat& centroids);
// Label count and label image (CV_32S or CV_16U, 8-connectivity); 0 as above.
int Mask_ConnectedComponents(const cv::Mat& mask, cv::Mat& labels);
int Mask_ConnectedComponents16(const cv::Mat& mask, cv::Mat& labels);

// Label (from 1) of the largest area, the first on ties. Fewer than two labels
// or all areas zero: label 0 and the background's area (0 for an empty table).
int CCStats_LargestArea(const cv::Mat& stats, int& areaOut);
// Bounding box of label i; the zero box outside the table.
cv::Rect CCStats_Rect(const cv::Mat& stats, int label);
// False (outputs untouched) for a label outside the table.
bool CCStats_RectAndArea(const cv::Mat& stats, int label, cv::Rect& rectOut, int& areaOut);
bool CCStats_RectCentroidArea(const cv::Mat& stats, const cv::Mat& centroids, int label, cv::Rect& rectOut,
                              cv::Point2d& centroidOut, int& areaOut);
// As above, also false when the centroid table does not have a row per label.
bool CCStats_RectCentroidArea_Checked(const cv::Mat& stats, const cv::Mat& centroids, int label, cv::Rect& rectOut,
                                      cv::Point2d& centroidOut, int& areaOut);
// Sum of the areas of labels 1 and up.
long long CCStats_TotalArea(const cv::Mat& stats);
// Labels 1 and up, largest area first (stable on ties).
std::vector<int> CCStats_LabelsByAreaDesc(const cv::Mat& stats);
