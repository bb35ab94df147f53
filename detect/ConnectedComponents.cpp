#include "detect/ConnectedComponents.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

bool IsLabelMask(const cv::Mat& mask)
{
    return !mask.empty() && mask.type() == CV_8UC1;
}

bool InTable(const cv::Mat& stats, int label)
{
    return !stats.empty() && stats.type() == CV_32S && stats.cols >= cv::CC_STAT_MAX && label >= 0
        && label < stats.rows;
}

} // namespace

int Mask_ConnectedComponentsWithStats(const cv::Mat& mask, cv::Mat& labels, cv::Mat& stats, cv::Mat& centroids)
{
    if (!IsLabelMask(mask))
        return 0;
    return cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
}

int Mask_ConnectedComponents(const cv::Mat& mask, cv::Mat& labels)
{
    if (!IsLabelMask(mask))
        return 0;
    return cv::connectedComponents(mask, labels, 8, CV_32S);
}

int Mask_ConnectedComponents16(const cv::Mat& mask, cv::Mat& labels)
{
    if (!IsLabelMask(mask))
        return 0;
    return cv::connectedComponents(mask, labels, 8, CV_16U);
}

int CCStats_LargestArea(const cv::Mat& stats, int& areaOut)
{
    areaOut = InTable(stats, 0) ? stats.at<int>(0, cv::CC_STAT_AREA) : 0;
    int best = 0;
    int bestArea = 0;
    for (int i = 1; InTable(stats, i); ++i) {
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best > 0)
        areaOut = bestArea;
    return best;
}

cv::Rect CCStats_Rect(const cv::Mat& stats, int label)
{
    if (!InTable(stats, label))
        return cv::Rect();
    return cv::Rect(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                    stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
}

bool CCStats_RectAndArea(const cv::Mat& stats, int label, cv::Rect& rectOut, int& areaOut)
{
    if (!InTable(stats, label))
        return false;
    rectOut = CCStats_Rect(stats, label);
    areaOut = stats.at<int>(label, cv::CC_STAT_AREA);
    return true;
}

bool CCStats_RectCentroidArea(const cv::Mat& stats, const cv::Mat& centroids, int label, cv::Rect& rectOut,
                              cv::Point2d& centroidOut, int& areaOut)
{
    if (!InTable(stats, label) || centroids.type() != CV_64F || label >= centroids.rows || centroids.cols < 2)
        return false;
    CCStats_RectAndArea(stats, label, rectOut, areaOut);
    centroidOut = cv::Point2d(centroids.at<double>(label, 0), centroids.at<double>(label, 1));
    return true;
}

bool CCStats_RectCentroidArea_Checked(const cv::Mat& stats, const cv::Mat& centroids, int label, cv::Rect& rectOut,
                                      cv::Point2d& centroidOut, int& areaOut)
{
    if (centroids.rows != stats.rows)
        return false;
    return CCStats_RectCentroidArea(stats, centroids, label, rectOut, centroidOut, areaOut);
}

long long CCStats_TotalArea(const cv::Mat& stats)
{
    long long total = 0;
    for (int i = 1; InTable(stats, i); ++i)
        total += stats.at<int>(i, cv::CC_STAT_AREA);
    return total;
}

std::vector<int> CCStats_LabelsByAreaDesc(const cv::Mat& stats)
{
    std::vector<int> labels;
    for (int i = 1; InTable(stats, i); ++i)
        labels.push_back(i);
    std::stable_sort(labels.begin(), labels.end(), [&stats](int a, int b) {
        return stats.at<int>(a, cv::CC_STAT_AREA) > stats.at<int>(b, cv::CC_STAT_AREA);
    });
    return labels;
}
