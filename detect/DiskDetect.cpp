/*
 * Finds the planet disk in a frame by thresholding it into an object mask, labelling the connected
 * objects and choosing among their boxes. DiskDetect_FindRect chains the two main steps:
 * DiskDetect_BrightBlobs gives the boxes by decreasing object area, then
 * DiskDetect_SelectCandidates filters them by shape. DiskDetect_CompareWithReference runs that
 * chain on a search region and tests the result against a known target. DiskDetect_LargestBlob
 * takes a shorter path from the same labelling, without the shape filter. The functions share no
 * state: results come back through reference arguments, with a status code in those that can
 * refuse for several reasons.
 */
#include "detect/DiskDetect.h"

#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Objects.h"
#include "calculate/Calculate_Rect.h"
#include "detect/ConnectedComponents.h"

namespace {

// Shape limits used by DiskDetect_CompareWithReference; callers of the other functions pass their
// own.
constexpr double kMinSide = 10.0;
constexpr double kMaxSide = 5000.0;
constexpr double kMaxRatio = 7.0;

} // namespace

void CCResults_RescaleIfNeeded(cv::Mat& stats, cv::Mat& labels, cv::Mat& centroids, const cv::Size& size,
                               double factor)
{
    // A factor of exactly 1.0 means the mask already has the frame's size, so the coordinates
    // stand as they are.
    if (factor != 1.0)
        Calculate::ConnectedComponents_Rescale(stats, labels, centroids, size, factor);
}

int DiskDetect_Blobs(const cv::Mat& image, cv::Mat& stats, cv::Mat& centroids, int offset)
{
    cv::Mat mask;
    double scale = 1.0;
    if (!Calculate::NormalizedThreshold_Objects(image, mask, scale, offset, 600) || mask.empty())
        return 0;
    const int count = Mask_ComponentStats(mask, stats, centroids);
    // Label 0 is the background, so a count of 1 means that no object was found.
    if (count < 2)
        return 0;
    // The label image is not kept here; an empty one stands in for it in the rescale call.
    cv::Mat noLabels;
    CCResults_RescaleIfNeeded(stats, noLabels, centroids, image.size(), scale);
    return count - 1;
}

bool DiskDetect_BrightBlobs(const cv::Mat& image, cv::Rect& largest, int& largestArea, std::vector<cv::Rect>& rects,
                            int& status, int minArea, int offset)
{
    largest = cv::Rect();
    largestArea = 0;
    rects.clear();
    if (image.empty() || image.cols < 10 || image.rows < 10) {
        status = DiskStatus_TooSmall;
        return false;
    }
    cv::Mat stats, centroids;
    const int count = DiskDetect_Blobs(image, stats, centroids, offset);
    // Zero objects and more than 32767 share one status, so the caller cannot tell an empty frame
    // from an overcrowded one by it.
    if (count < 1 || count > 32767) {
        status = DiskStatus_ObjectCount;
        return false;
    }
    int area = 0;
    // Label 0, the background, doubles as the "none found" answer.
    const int label = CCStats_LargestArea(stats, area);
    if (label == 0) {
        status = DiskStatus_NoLargest;
        return false;
    }
    largest = CCStats_Rect(stats, label);
    largestArea = area;
    const std::vector<int> order = CCStats_LabelsByAreaDesc(stats);
    if (order.empty()) {
        status = DiskStatus_NoLabel;
        return false;
    }
    for (const int l : order) {
        const cv::Rect box = CCStats_Rect(stats, l);
        // The limit applies to the box, not to the object's pixel count: with minArea 16 a 4 x 4
        // box is kept and a 3 x 5 one dropped, however many of their pixels are set.
        if (Calculate::Rect_Area(box) >= minArea)
            rects.push_back(box);
    }
    if (rects.empty()) {
        status = DiskStatus_NoMinimumArea;
        return false;
    }
    status = DiskStatus_Ok;
    return true;
}

int DiskDetect_SelectCandidates(const cv::Mat& image, const std::vector<cv::Rect>& candidates,
                                std::vector<cv::Rect>& selected, int& status, double minSide, double maxSide,
                                double maxRatio, double margin, int maxCount)
{
    selected.clear();
    if (candidates.empty()) {
        status = DiskStatus_NoCandidate;
        return 0;
    }
    int error = 0;
    // The margin loses its fraction here: 2.9 is passed as 2. On failure the filter's own error
    // code becomes the status.
    if (!Calculate::Rects_FilterObjects(image, candidates, selected, error, minSide, maxSide, maxRatio, int(margin))) {
        selected.clear();
        status = error;
        return 0;
    }
    // A negative maxCount means no limit. With 0 the list is emptied and the call ends as
    // DiskStatus_NothingSelected.
    if (maxCount >= 0 && int(selected.size()) > maxCount)
        selected.resize(size_t(maxCount));
    if (selected.empty()) {
        status = DiskStatus_NothingSelected;
        return 0;
    }
    status = DiskStatus_Ok;
    return int(selected.size());
}

// The labels index rows of stats, so both must come from the same labelling.
int DiskDetect_SelectFromLabels(const cv::Mat& image, const std::vector<int>& labels, const cv::Mat& stats,
                                std::vector<cv::Rect>& selected, int& status, double minSide, double maxSide,
                                double maxRatio, double margin, int maxCount)
{
    std::vector<cv::Rect> candidates;
    for (const int l : labels) {
        const cv::Rect box = CCStats_Rect(stats, l);
        if (box.area() > 0)
            candidates.push_back(box);
    }
    return DiskDetect_SelectCandidates(image, candidates, selected, status, minSide, maxSide, maxRatio, margin,
                                       maxCount);
}

int DiskDetect_FindRect(const cv::Mat& image, cv::Rect& disk, int& diskArea, std::vector<cv::Rect>& blobRects,
                        std::vector<cv::Rect>& selected, int& status, double minSide, double maxSide, double maxRatio,
                        double margin, int maxCount, int offset)
{
    cv::Rect largest;
    int largestArea = 0;
    if (!DiskDetect_BrightBlobs(image, largest, largestArea, blobRects, status, 16, offset))
        return 0;
    const int count =
        DiskDetect_SelectCandidates(image, blobRects, selected, status, minSide, maxSide, maxRatio, margin, maxCount);
    if (count == 0)
        return 0;
    // When the largest object fails the shape filter, the frame is refused rather than a smaller
    // object being taken for the disk. disk and diskArea are written only after this test, but
    // blobRects and selected may be filled even on refusal.
    if (selected.front() != largest) {
        status = DiskStatus_NotLargest;
        return 0;
    }
    disk = largest;
    diskArea = largestArea;
    status = DiskStatus_Ok;
    return count;
}

bool DiskDetect_CompareWithReference(const cv::Mat& image, const cv::Rect& target, double referenceMeasure,
                                     cv::Rect& disk, int& status, int& diskArea, int offset, double sizeRatio,
                                     double measureRatio)
{
    // The target must be strictly smaller than the region both ways: a target 100 wide in a region
    // 100 wide is refused.
    if (image.empty() || (image.depth() != CV_8U && image.depth() != CV_16U) || target.area() <= 0
        || target.width >= image.cols || target.height >= image.rows) {
        status = DiskStatus_SizeDepth;
        return false;
    }
    cv::Rect found;
    int area = 0;
    std::vector<cv::Rect> blobs, selected;
    // One candidate is enough, because DiskDetect_FindRect only compares the first selected box
    // with the largest object.
    if (DiskDetect_FindRect(image, found, area, blobs, selected, status, kMinSide, kMaxSide, kMaxRatio, 0, 1, offset)
        == 0)
        return false;
    bool accepted;
    if (measureRatio != 0.0) {
        status = DiskStatus_RectAndSimilarity;
        accepted = Calculate::Rects_SimilarSizeAndValue(target, found, referenceMeasure, area, sizeRatio, measureRatio);
    } else {
        status = DiskStatus_Similarity;
        accepted = Calculate::Rects_SimilarSize(target, found, sizeRatio);
    }
    if (!accepted)
        return false;
    disk = found;
    diskArea = area;
    return true;
}

int DiskDetect_LargestBlob(const cv::Mat& image, cv::Rect& box, cv::Point2d& centroid, int& area,
                           std::vector<int>& labelsByArea, int offset)
{
    labelsByArea.clear();
    if (image.empty() || image.cols < 10 || image.rows < 10)
        return 0;
    cv::Mat stats, centroids;
    if (DiskDetect_Blobs(image, stats, centroids, offset) < 1)
        return 0;
    int largestArea = 0;
    const int label = CCStats_LargestArea(stats, largestArea);
    if (label == 0 || !CCStats_RectCentroidArea(stats, centroids, label, box, centroid, area))
        return 0;
    // The box area counts here, not the object's pixels: in a 100 x 100 image a 90 x 90 box (8100
    // against 8000) returns 0. By then box, centroid and area are already filled, while
    // labelsByArea stays empty, so the return value alone does not say whether they were set.
    if (double(Calculate::Rect_Area(box)) >= 0.8 * double(image.total()))
        return 0;
    labelsByArea = CCStats_LabelsByAreaDesc(stats);
    return int(labelsByArea.size());
}
