#pragma once
#include <opencv2/core.hpp>
#include <vector>

// The planet disk of a frame: the largest bright object that also passes the
// shape test. Statuses (0 = found) say why a frame was refused.
enum DiskDetectStatus {
    DiskStatus_Ok = 0,
    DiskStatus_SizeDepth = 2,
    DiskStatus_Similarity = 5,
    DiskStatus_RectAndSimilarity = 6,
    DiskStatus_TooSmall = 10,
    DiskStatus_ObjectCount = 20,
    DiskStatus_NoLargest = 30,
    DiskStatus_NoLabel = 40,
    DiskStatus_NoMinimumArea = 50,
    DiskStatus_NoCandidate = 100,
    DiskStatus_NothingSelected = 120,
    DiskStatus_NotLargest = 130
};

// Statistics and centroids (full-size coordinates) of the objects of the
// object mask of an 8/16-bit frame; the object count (labels minus the
// background), 0 for none.
int DiskDetect_Blobs(const cv::Mat& image, cv::Mat& stats, cv::Mat& centroids, int offset);
// Largest object's box and area, and the boxes of every object of box area at
// least minArea, largest first.
bool DiskDetect_BrightBlobs(const cv::Mat& image, cv::Rect& largest, int& largestArea, std::vector<cv::Rect>& rects,
                            int& status, int minArea, int offset);
// Candidates passing the object test, at most maxCount of them.
int DiskDetect_SelectCandidates(const cv::Mat& image, const std::vector<cv::Rect>& candidates,
                                std::vector<cv::Rect>& selected, int& status, double minSide, double maxSide,
                                double maxRatio, double margin, int maxCount);
int DiskDetect_SelectFromLabels(const cv::Mat& image, const std::vector<int>& labels, const cv::Mat& stats,
                                std::vector<cv::Rect>& selected, int& status, double minSide, double maxSide,
                                double maxRatio, double margin, int maxCount);
// The disk's box and area; the count of selected candidates, 0 on failure.
int DiskDetect_FindRect(const cv::Mat& image, cv::Rect& disk, int& diskArea, std::vector<cv::Rect>& blobRects,
                        std::vector<cv::Rect>& selected, int& status, double minSide, double maxSide, double maxRatio,
                        double margin, int maxCount, int offset);
// The disk of a search region against the target rectangle's size (and, with
// measureRatio not 0, against the reference disk area).
bool DiskDetect_CompareWithReference(const cv::Mat& image, const cv::Rect& target, double referenceMeasure,
                                     cv::Rect& disk, int& status, int& diskArea, int offset, double sizeRatio,
                                     double measureRatio);
// Largest object's box, centroid and area; when it covers less than 0.8 of the
// image, every label by decreasing area too (their count is returned).
int DiskDetect_LargestBlob(const cv::Mat& image, cv::Rect& box, cv::Point2d& centroid, int& area,
                           std::vector<int>& labelsByArea, int offset);
void CCResults_RescaleIfNeeded(cv::Mat& stats, cv::Mat& labels, cv::Mat& centroids, const cv::Size& size,
                               double factor);
