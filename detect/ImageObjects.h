#pragma once
#include <QObject>
#include <array>
#include <opencv2/core.hpp>
#include <vector>

#include "calculate/StructTriangle.h"
#include "detect/StructStar.h"

// Stars of one deep-sky frame: a background-flattened, thresholded copy is
// labelled, the threshold relaxed until enough objects appear, and the list
// reduced by 16 size presets (scaled to the frame's median star) to the N
// largest stars. One object per frame; GUI thread only.
class ImageObjects : public QObject
{
public:
    ImageObjects();
    ~ImageObjects() override;

    // Whole detection on an 8/16-bit, 1/3-channel frame whose place in the
    // full image is rect (same size as the frame). Stars come out in full-image
    // coordinates with their sizes (side1 + side2) / 2. False with 2 objects
    // or fewer, or when the frame is too small.
    bool DetectAndDescribeStars(const cv::Mat& frame, const cv::Rect& rect, int wanted,
                                std::vector<StructStar>& starsOut, std::vector<double>& sizesOut, int thresholdBase,
                                int minSide, int maxSide);
    bool DetectStars_Forward(const cv::Mat& frame, const cv::Rect& rect, int wanted, std::vector<StructStar>& starsOut,
                             std::vector<double>& sizesOut, int thresholdBase, int minSide, int maxSide);
    // Offsets base, base-5 .. base-20 with the 5 x 5 median, then with 3 x 3,
    // until the object count reaches wanted; more than 2 objects at the end
    // still count as success.
    bool DetectStarsAdaptive(const cv::Mat& frame, const cv::Rect& rect, int wanted, int minSide, int maxSide,
                             int borderMargin, int thresholdBase, int& countOut, bool& medianFlagOut,
                             int& reductionOut);
    // Builds the detection mask (0/255); false (mask empty) for an empty frame,
    // a side under minFrameSide, another depth or a rect of another size.
    bool PrepareDetectionImage(const cv::Mat& frame, const cv::Rect& rect, bool median5, int thresholdOffset,
                               int minFrameSide);
    // Fills the star list from the mask; returns and stores the object count.
    int DetectObjects(int minSide, int maxSide, int borderMargin);

    void StarListStatistics(double& medianSmallerOut, double& medianLargerOut, double& elongationOut,
                            double& medianAreaOut) const;
    // Counts (or with remove, erases) the stars failing the preset test with
    // absolute limits; returns the passing count (or the new list size).
    int FilterStars(double a, double b, double c, int minArea, bool remove);
    // The active preset scaled by the statistics; the list size with no preset.
    int FilterStarsByScale(int& listSizeOut, bool remove);
    bool FindPresetForCount(int wanted, int& countOut, int& presetOut);
    bool SelectStars(int wanted, int& countOut, int& presetOut);
    // 1..16 from the table; any other number unsets the preset.
    void SetScalePreset(int preset);
    void SetScaleValues(double a, double b, double c, int minArea);
    // Stable ascending sort by area; keeps the N largest.
    void SortAndKeepBrightest(int keep);
    static std::vector<StructStar> BuildStarRecords(const std::vector<StructStar>& stars, const cv::Rect& rect);
    // 17 counts: no preset, then presets 1..16 (preset 16 stays active).
    std::array<int, 17> StarCountsPerPreset();

    // Star triangles of the frame's stars (detection-image coordinates).
    bool DetectStarsAndTriangles(const cv::Mat& frame, const cv::Rect& rect, int wanted,
                                 std::vector<StructTriangle>& trianglesOut, int& starCountOut, int thresholdBase,
                                 int minSide, int maxSide);
    bool DetectStarsAndTriangles_Forward(const cv::Mat& frame, const cv::Rect& rect, int wanted,
                                         std::vector<StructTriangle>& trianglesOut, int& starCountOut,
                                         int thresholdBase, int minSide, int maxSide);

    int StarCount() const { return static_cast<int>(stars.size()); }
    int DetectedObjectCount() const { return objectCount; }
    // A copy of star i, all zero outside the list.
    StructStar StarAt(int i) const;
    std::vector<StructStar> CopyStarList() const { return stars; }
    int GetStarCentroids(std::vector<cv::Point2d>& points) const;
    void GetDetectionParameters(int& countOut, double& medianSmallerOut, double& medianLargerOut,
                                double& elongationOut, double& medianAreaOut) const;
    void SetDetectionParameters(double medianSmallerIn, double medianLargerIn, double elongationIn,
                                double medianAreaIn);
    void GetDetectionFlags(bool& medianFlagOut, int& reductionOut) const;
    const cv::Mat& DetectionMask() const { return detectionMask; }
    cv::Rect DetectionRect() const { return detectionRect; }
    // int(min(width, height) x f) of the detection rectangle; 0 when empty.
    int StarImage_SizeFraction(double f) const;
    void Reset();

private:
    int statisticsCount = 0;
    double medianSmaller = 0.0;
    double medianLarger = 0.0;
    double elongation = 0.0;
    double medianArea = 0.0;
    int presetSearchStart = 17;
    double scaleA = -1.0;
    double scaleB = -1.0;
    double scaleC = -1.0;
    int minimumArea = -1;
    std::vector<StructStar> stars;
    cv::Rect detectionRect;
    cv::Mat detectionMask;
    int objectCount = 0;
    bool medianFlag = true;
    int thresholdReduction = 0;
};
