/*
 * Finds blobs brighter than their surroundings in a frame, measures them as stars and can build
 * triangles from those it keeps. The frame becomes a band-passed image, a threshold turns that
 * into a mask, and the mask's components become the star list, with positions relative to the
 * detection rectangle. Medians of the list then scale the numbered size presets that thin it out.
 * Mask, rectangle, list, medians and scales are members shared between the methods, so detection
 * has to run first, then the statistics, then filtering and sorting.
 */
#include "detect/ImageObjects.h"

#include "calculate/Calculate_Objects.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"
#include "detect/ConnectedComponents.h"
#include "detect/StarTriangles.h"
#include "calculate/Calculate_Memory.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Limits relative to the star list's own medians: a multiplies the median smaller side, b the
// median larger side and c the elongation. The minimum area is used as it stands, in pixels.
struct SizePreset
{
    double a;
    double b;
    double c;
    int minArea;
};

// Index 0 unused: presets are numbered 1 to 16.
const SizePreset kPresets[17] = {
    {-1.0, -1.0, -1.0, -1}, {0.8, 1.0, 1.2, 5},  {1.0, 1.1, 1.2, 6},  {1.1, 1.2, 1.2, 7},  {1.2, 1.3, 1.2, 8},
    {1.3, 1.4, 1.2, 9},     {1.4, 1.5, 1.2, 11}, {1.5, 1.6, 1.2, 14}, {1.6, 1.7, 1.2, 17}, {1.7, 1.8, 1.3, 21},
    {1.8, 2.0, 1.3, 26},    {1.9, 2.2, 1.3, 33}, {2.0, 2.4, 1.3, 40}, {2.2, 2.6, 1.3, 47}, {2.4, 2.8, 1.3, 55},
    {2.7, 3.0, 1.3, 62},    {3.0, 3.2, 1.3, 70}};

// Amounts taken off the threshold base, tried in this order, so the first try that finds enough
// objects is the one with the highest threshold.
const int kReductions[5] = {0, 5, 10, 15, 20};

bool FailsPreset(const StructStar& s, double a, double b, double c, int minArea)
{
    if (s.side1 < a || s.side1 < b || s.side2 < b || s.side2 < a)
        return true;
    const double ratio = std::max(double(s.side2) / s.side1, double(s.side1) / s.side2);
    return ratio > c || s.area < minArea;
}

} // namespace

ImageObjects::ImageObjects() = default;
ImageObjects::~ImageObjects() = default;

namespace {

// The frame flattened and band-passed (median, minus a wide blur), normalised
// to 0..255, with its mean and median: everything but the threshold.
struct DetectionImage
{
    cv::Mat d;
    double mean = 0.0;
    double median = 0.0;
};

bool BuildDetectionImage(const cv::Mat& frame, const cv::Rect& rect, bool median5, int minFrameSide,
                         DetectionImage& out)
{
    // The rectangle must have the frame's size, but its position is free: it says where the frame
    // lies in a larger image.
    if (frame.empty() || frame.cols < minFrameSide || frame.rows < minFrameSide || rect.width != frame.cols
        || rect.height != frame.rows)
        return false;
    if (frame.depth() != CV_8U && frame.depth() != CV_16U)
        return false;
    if (frame.channels() != 1 && frame.channels() != 3 && frame.channels() != 4)
        return false;
    // The working images of a large frame live on huge pages (see
    // Memory_LargeFrameAllocator): a fresh 24-Mpixel image costs more in page faults
    // than the filter that fills it.
    cv::Mat work, m, g, h;
    for (cv::Mat* image : {&work, &m, &g, &h, &out.d})
        image->allocator = Calculate::Memory_LargeFrameAllocator();
    // 65535 / 257 = 255, so the full 16-bit range maps exactly onto 8 bits.
    if (frame.depth() == CV_16U)
        frame.convertTo(work, CV_8U, 1.0 / 257.0);
    else
        work = frame;
    if (work.channels() == 3)
        cv::cvtColor(work, work, cv::COLOR_BGR2GRAY);
    else if (work.channels() == 4)
        cv::cvtColor(work, work, cv::COLOR_BGRA2GRAY);

    Calculate::Background_SubtractSmoothed(work, work, 5.0);
    cv::medianBlur(work, m, median5 ? 5 : 3);
    // Successive Gaussian blurs add in squares: sigmas 2.2, 4 and 6 together act like one of about
    // 7.5. Subtracting that from the median image leaves detail smaller than the blur and removes
    // slow brightness changes.
    cv::GaussianBlur(m, g, cv::Size(0, 0), 2.2);
    cv::GaussianBlur(g, g, cv::Size(0, 0), 4.0);
    cv::GaussianBlur(g, h, cv::Size(0, 0), 6.0);
    cv::subtract(m, h, out.d);
    // Stretching to the full range makes the threshold offsets relative to each frame's own
    // contrast. The mean and median have to be taken after this step, since the threshold is
    // compared with the stretched values.
    cv::normalize(out.d, out.d, 0, 255, cv::NORM_MINMAX);
    out.mean = cv::mean(out.d)[0];
    out.median = Calculate::Median_ByHistogram(out.d);
    return true;
}

void ThresholdDetectionImage(const DetectionImage& image, int thresholdOffset, cv::Mat& mask)
{
    if (mask.empty())
        mask.allocator = Calculate::Memory_LargeFrameAllocator();
    // The level is a quarter of the truncated mean plus three quarters of the median, halved, plus
    // the offset and 30. Mean 20.6, median 12 and offset 25 give (5 + 9) / 2 + 55 = 62; only
    // pixels above 62 become 255.
    const int level = int((int(image.mean) * 0.25 + image.median * 0.75) * 0.5 + (thresholdOffset + 30));
    cv::threshold(image.d, mask, level, 255, cv::THRESH_BINARY);
}

} // namespace

bool ImageObjects::PrepareDetectionImage(const cv::Mat& frame, const cv::Rect& rect, bool median5,
                                         int thresholdOffset, int minFrameSide)
{
    // Released before the checks, so a rejected frame leaves an empty mask rather than the
    // previous frame's.
    detectionMask.release();
    DetectionImage image;
    if (!BuildDetectionImage(frame, rect, median5, minFrameSide, image))
        return false;
    detectionRect = rect;
    ThresholdDetectionImage(image, thresholdOffset, detectionMask);
    return true;
}

// Turns the current mask into the star list, so a mask must have been prepared. Returns the number
// of stars kept, which objectCount still holds after later filtering has shortened the list.
int ImageObjects::DetectObjects(int minSide, int maxSide, int borderMargin)
{
    cv::Mat stats, centroids;
    const int count = Mask_ComponentStats(detectionMask, stats, centroids);
    if (count == 0)
        return 0;
    stars.clear();
    const cv::Rect bounds(0, 0, detectionRect.width, detectionRect.height);
    for (int i = 0; i < count; ++i) {
        cv::Rect box;
        cv::Point2d centre;
        int area = 0;
        CCStats_RectCentroidArea(stats, centroids, i, box, centre, area);
        if (box.width < minSide || box.width > maxSide || box.height < minSide || box.height > maxSide)
            continue;
        // Objects near the border may be cut off, which would falsify their centre and sides;
        // single pixels have no measurable shape.
        if (Calculate::Rect_IsNearRectBorder(bounds, box, borderMargin) || area < 2)
            continue;
        cv::RotatedRect rotated;
        cv::Size2f sides;
        if (!Calculate::MaskPixels_MinAreaRect(detectionMask(box), rotated, sides))
            continue;
        StructStar star;
        star.x = centre.x;
        star.y = centre.y;
        star.left = box.x;
        star.top = box.y;
        star.width = box.width;
        star.height = box.height;
        star.area = area;
        star.side1 = sides.width;
        star.side2 = sides.height;
        stars.push_back(star);
    }
    objectCount = StarCount();
    return objectCount;
}

// Tries five thresholds with the 5-pixel median, then five with the 3-pixel one, stopping a series
// once enough objects are found. The second series is also accepted below the wanted number if its
// last try has at least 3. With 30 wanted, 12 found at best in the first series and 18 at the end
// of the second, the result is true with count 18, flag false and reduction 20.
bool ImageObjects::DetectStarsAdaptive(const cv::Mat& frame, const cv::Rect& rect, int wanted, int minSide,
                                       int maxSide, int borderMargin, int thresholdBase, int& countOut,
                                       bool& medianFlagOut, int& reductionOut)
{
    int count = 0;
    int reduction = 0;
    for (const bool median5 : {true, false}) {
        // Only the threshold changes between the tries of one median size.
        DetectionImage image;
        // The list, mask and rectangle left behind belong to the last try, so the count reported
        // on success matches the star list.
        detectionMask.release();
        const bool prepared = BuildDetectionImage(frame, rect, median5, 50, image);
        if (prepared)
            detectionRect = rect;
        for (const int r : kReductions) {
            reduction = r;
            count = 0;
            if (prepared) {
                ThresholdDetectionImage(image, thresholdBase - r, detectionMask);
                count = DetectObjects(minSide, maxSide, borderMargin);
            }
            if (count >= wanted)
                break;
        }
        if (median5 && count >= wanted) {
            medianFlag = true;
            thresholdReduction = reduction;
            countOut = count;
            medianFlagOut = medianFlag;
            reductionOut = reduction;
            return true;
        }
    }
    if (count > 2) {
        medianFlag = false;
        thresholdReduction = reduction;
        countOut = count;
        medianFlagOut = medianFlag;
        reductionOut = reduction;
        return true;
    }
    // Failure puts the flag and reduction back to their defaults, the same values Reset gives.
    medianFlag = true;
    thresholdReduction = 0;
    countOut = 0;
    medianFlagOut = true;
    reductionOut = 0;
    return false;
}

void ImageObjects::StarListStatistics(double& medianSmallerOut, double& medianLargerOut, double& elongationOut,
                                      double& medianAreaOut) const
{
    std::vector<double> smaller, larger, areas;
    for (const StructStar& s : stars) {
        smaller.push_back(std::min(s.side1, s.side2));
        larger.push_back(std::max(s.side1, s.side2));
        areas.push_back(s.area);
    }
    medianSmallerOut = Calculate::Median(smaller);
    medianLargerOut = Calculate::Median(larger);
    // A ratio of medians, not a median of ratios: sides (2, 3), (4, 5) and (3, 6) give 5 / 3 =
    // 1.67, although the median ratio is 1.5. A zero median gives 0 instead of a division by zero.
    elongationOut = medianSmallerOut > 0.0 ? medianLargerOut / medianSmallerOut : 0.0;
    medianAreaOut = Calculate::Median(areas);
}

// Without removal the list stays untouched and the passing stars are only counted, which lets the
// preset search try one preset after another on the same list.
int ImageObjects::FilterStars(double a, double b, double c, int minArea, bool remove)
{
    int passing = 0;
    // Runs backwards so that an erase shifts only stars already examined.
    for (int i = StarCount() - 1; i >= 0; --i) {
        if (!FailsPreset(stars[i], a, b, c, minArea))
            ++passing;
        else if (remove)
            stars.erase(stars.begin() + i);
    }
    return remove ? StarCount() : passing;
}

// Needs the medians to be set, from the list's statistics or through SetDetectionParameters. A
// negative scaleA, as in preset 0, switches the filter off and the whole list passes.
int ImageObjects::FilterStarsByScale(int& listSizeOut, bool remove)
{
    int result = StarCount();
    if (scaleA >= 0.0)
        result = FilterStars(scaleA * medianSmaller, scaleB * medianLarger, scaleC * elongation, minimumArea, remove);
    listSizeOut = StarCount();
    return result;
}

void ImageObjects::SetScalePreset(int preset)
{
    // Numbers outside 1 to 16 fall back to preset 0, which filters nothing.
    const SizePreset& p = kPresets[(preset >= 1 && preset <= 16) ? preset : 0];
    SetScaleValues(p.a, p.b, p.c, p.minArea);
}

void ImageObjects::SetScaleValues(double a, double b, double c, int minArea)
{
    scaleA = a;
    scaleB = b;
    scaleC = c;
    minimumArea = minArea;
}

// Searches from the highest allowed preset downwards, so the largest size limits that still leave
// enough stars win. Preset 0 passes the whole list, so a search that reaches it succeeds whenever
// the list holds the wanted number. The scales of the last preset tried stay set.
bool ImageObjects::FindPresetForCount(int wanted, int& countOut, int& presetOut)
{
    int size = 0;
    for (int preset = presetSearchStart - 1; preset >= 0; --preset) {
        SetScalePreset(preset);
        const int count = FilterStarsByScale(size, false);
        if (count >= wanted) {
            countOut = count;
            presetOut = preset;
            return true;
        }
    }
    return false;
}

// Only chooses a preset: the list is not trimmed. With too few stars it reports the full count and
// preset 0, leaving the scales as they were.
bool ImageObjects::SelectStars(int wanted, int& countOut, int& presetOut)
{
    if (StarCount() >= wanted)
        return FindPresetForCount(wanted, countOut, presetOut);
    presetOut = 0;
    countOut = StarCount();
    return false;
}

// Keeps the end of the sorted list: of 40 stars with keep 30, the first 10 go. The stable sort
// keeps equal stars in their detected order, so the cut is repeatable. A negative keep only sorts.
void ImageObjects::SortAndKeepBrightest(int keep)
{
    std::stable_sort(stars.begin(), stars.end(), StructStar_AreaLess);
    if (keep >= 0 && keep < StarCount())
        stars.erase(stars.begin(), stars.end() - keep);
}

// Moves a copy of the list from rectangle to image coordinates: with rect.x = 100, a star at x =
// 12.5 lands at 112.5. Sides and area do not depend on the position.
std::vector<StructStar> ImageObjects::BuildStarRecords(const std::vector<StructStar>& list, const cv::Rect& rect)
{
    std::vector<StructStar> out = list;
    for (StructStar& s : out) {
        s.x += rect.x;
        s.y += rect.y;
        s.left += rect.x;
        s.top += rect.y;
    }
    return out;
}

// Entry 0 is the size of the whole list. The stars are kept, but preset 16 remains set afterwards.
std::array<int, 17> ImageObjects::StarCountsPerPreset()
{
    std::array<int, 17> counts{};
    int size = 0;
    for (int preset = 0; preset <= 16; ++preset) {
        SetScalePreset(preset);
        counts[preset] = FilterStarsByScale(size, false);
    }
    return counts;
}

bool ImageObjects::DetectAndDescribeStars(const cv::Mat& frame, const cv::Rect& rect, int wanted,
                                          std::vector<StructStar>& starsOut, std::vector<double>& sizesOut,
                                          int thresholdBase, int minSide, int maxSide)
{
    // About a twentieth of the shorter side: 1000 x 800 gives 800 / 20 + 1 = 41 pixels.
    const int margin = std::min(rect.width, rect.height) / 20 + 1;
    int count = 0;
    bool flag = true;
    int reduction = 0;
    if (!DetectStarsAdaptive(frame, rect, wanted, minSide, maxSide, margin, thresholdBase, count, flag, reduction)
        || count <= 2)
        return false;
    // Must precede the removal below: the limits are multiples of these medians, and a thinned
    // list would shift them.
    StarListStatistics(medianSmaller, medianLarger, elongation, medianArea);
    statisticsCount = objectCount;
    // Lowered to what was detected, so the preset search can succeed when fewer stars than wanted
    // were found.
    wanted = std::min(wanted, objectCount);
    if (StarCount() < wanted)
        return false;
    int found = 0;
    int preset = 0;
    if (!FindPresetForCount(wanted, found, preset))
        preset = 0;
    SetScalePreset(preset);
    int size = 0;
    FilterStarsByScale(size, true);
    SortAndKeepBrightest(wanted);

    if (rect == cv::Rect(0, 0, frame.cols, frame.rows))
        starsOut = stars;
    else
        starsOut = BuildStarRecords(stars, rect);
    // Sizes follow the order of the star list, so index i means the same star in both outputs and
    // in GetStarCentroids.
    sizesOut.clear();
    for (const StructStar& s : stars)
        sizesOut.push_back(s.Size());
    return true;
}

bool ImageObjects::DetectStars_Forward(const cv::Mat& frame, const cv::Rect& rect, int wanted,
                                       std::vector<StructStar>& starsOut, std::vector<double>& sizesOut,
                                       int thresholdBase, int minSide, int maxSide)
{
    return DetectAndDescribeStars(frame, rect, wanted, starsOut, sizesOut, thresholdBase, minSide, maxSide);
}

bool ImageObjects::DetectStarsAndTriangles(const cv::Mat& frame, const cv::Rect& rect, int wanted,
                                           std::vector<StructTriangle>& trianglesOut, int& starCountOut,
                                           int thresholdBase, int minSide, int maxSide)
{
    trianglesOut.clear();
    std::vector<StructStar> found;
    std::vector<double> sizes;
    if (!DetectAndDescribeStars(frame, rect, wanted, found, sizes, thresholdBase, minSide, maxSide))
        return false;
    // The centroids come from the member list, so the triangles are in rectangle coordinates,
    // unlike the image coordinates in found. Both lists have the same order, which keeps points
    // and sizes paired.
    std::vector<cv::Point2d> points;
    if (GetStarCentroids(points) < 3)
        return false;
    const int m = std::min(detectionRect.width, detectionRect.height);
    // Three lengths tied to the shorter side and cut to whole pixels: 999 gives 199, 139 and 79.
    const double s1 = int(0.2 * m);
    const double s2 = int(0.14 * m);
    const double s3 = int(0.08 * m);
    starCountOut = static_cast<int>(points.size());
    return StarTriangles_BuildAndSelect(points, sizes, trianglesOut, s1, s2, s3) > 0;
}

bool ImageObjects::DetectStarsAndTriangles_Forward(const cv::Mat& frame, const cv::Rect& rect, int wanted,
                                                   std::vector<StructTriangle>& trianglesOut, int& starCountOut,
                                                   int thresholdBase, int minSide, int maxSide)
{
    return DetectStarsAndTriangles(frame, rect, wanted, trianglesOut, starCountOut, thresholdBase, minSide, maxSide);
}

// An index outside the list gives a default-constructed star instead of an invalid access.
StructStar ImageObjects::StarAt(int i) const
{
    if (i < 0 || i >= StarCount())
        return StructStar();
    return stars[i];
}

int ImageObjects::GetStarCentroids(std::vector<cv::Point2d>& points) const
{
    points.clear();
    for (const StructStar& s : stars)
        points.emplace_back(s.x, s.y);
    return static_cast<int>(points.size());
}

void ImageObjects::GetDetectionParameters(int& countOut, double& medianSmallerOut, double& medianLargerOut,
                                          double& elongationOut, double& medianAreaOut) const
{
    // The number of objects detected when the medians were set, not the length of the list after
    // filtering.
    countOut = statisticsCount;
    medianSmallerOut = medianSmaller;
    medianLargerOut = medianLarger;
    elongationOut = elongation;
    medianAreaOut = medianArea;
}

// Replaces the medians, so later filtering measures this list against the given values.
// DetectAndDescribeStars overwrites them with its own once detection succeeds.
void ImageObjects::SetDetectionParameters(double medianSmallerIn, double medianLargerIn, double elongationIn,
                                          double medianAreaIn)
{
    statisticsCount = objectCount;
    medianSmaller = medianSmallerIn;
    medianLarger = medianLargerIn;
    elongation = elongationIn;
    medianArea = medianAreaIn;
}

void ImageObjects::GetDetectionFlags(bool& medianFlagOut, int& reductionOut) const
{
    medianFlagOut = medianFlag;
    reductionOut = thresholdReduction;
}

int ImageObjects::StarImage_SizeFraction(double f) const
{
    if (detectionRect.width <= 0 || detectionRect.height <= 0)
        return 0;
    return int(std::min(detectionRect.width, detectionRect.height) * f);
}

void ImageObjects::Reset()
{
    stars.clear();
    detectionMask.release();
    detectionRect = cv::Rect();
    statisticsCount = 0;
    medianSmaller = medianLarger = elongation = medianArea = 0.0;
    // One above the last preset, because the search begins at this value minus 1.
    presetSearchStart = 17;
    SetScalePreset(0);
    objectCount = 0;
    medianFlag = true;
    thresholdReduction = 0;
}
