/*
 * Finds bright objects by projection. A walk over the image builds a cluster mask and marks the
 * rows and columns that hold mask pixels; runs of marks cross into cells, and each cell is
 * projected again on its own before its boxes are tightened. PlanetObject_Detect prepares a colour
 * or large image for this path by trimming, shrinking and smoothing it, then scales the boxes
 * back. The box filters, the minimum-area rectangle, the rescaling and the perimeter stand apart
 * from that path. No state is kept between calls.
 */
#include "calculate/Calculate_Objects.h"

#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Wavelets.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Calculate {

namespace {

inline double SampleAt(const cv::Mat& image, int row, int column)
{
    if (image.depth() == CV_8U)
        return image.ptr<uchar>(row)[column];
    return image.ptr<unsigned short>(row)[column];
}

// Walks every row, skipping a column after a window with no bright pixel;
// calls pass(row, column) for every pixel that passes.
template <typename Pass>
void WalkBrightClusters(const cv::Mat& image, double threshold, Pass pass)
{
    for (int r = 0; r < image.rows; ++r) {
        int c = 0;
        while (c < image.cols) {
            int count = 0;
            if (Pixel_CountBrightNeighbours(image, r, c, threshold, count)) {
                pass(r, c);
                c += 1;
            } else {
                // A count of 0 means columns c and c + 1 are dark in these rows, so the window at
                // c + 1 can hold at most the three samples of column c + 2. More than three are
                // needed, so the skipped column could not have passed.
                c += count == 0 ? 2 : 1;
            }
        }
    }
}

// Pixels to cut from each end of a side, growing in steps with its length. The limits are
// exclusive: 2000 gives 4 and 2001 gives 5. Sides of 30 or less lose nothing.
int BorderMargin(int side)
{
    if (side > 4000)
        return 7;
    if (side > 2000)
        return 5;
    if (side > 900)
        return 4;
    if (side > 200)
        return 3;
    if (side > 75)
        return 2;
    if (side > 30)
        return 1;
    return 0;
}

// The cells where a run of marked rows crosses a run of marked columns; none unless both have a run.
std::vector<cv::Rect> MarkedCells(const std::vector<uchar>& rowMarks, const std::vector<uchar>& columnMarks)
{
    std::vector<int> columnRuns, rowRuns;
    Marks_Runs(columnMarks, columnRuns);
    Marks_Runs(rowMarks, rowRuns);
    std::vector<cv::Rect> cells;
    if (columnRuns.size() < 2 || rowRuns.size() < 2)
        return cells;
    // Runs are pairs of first and last index, hence the steps of two. Both ends are inclusive, so
    // columns 3 to 7 give x 3 and width 5. Two column runs and three row runs give six cells, some
    // of which may hold no object.
    for (size_t i = 0; i + 1 < columnRuns.size(); i += 2)
        for (size_t j = 0; j + 1 < rowRuns.size(); j += 2)
            cells.emplace_back(columnRuns[i], rowRuns[j], columnRuns[i + 1] - columnRuns[i] + 1,
                               rowRuns[j + 1] - rowRuns[j] + 1);
    return cells;
}

bool DetectCore(const cv::Mat& image, std::vector<cv::Rect>& boxes, double threshold, double minSize, cv::Mat& mask)
{
    if (image.empty() || image.channels() != 1) {
        // A rejected image empties the mask, so the caller does not keep one from an earlier call.
        mask = cv::Mat();
        return false;
    }
    mask = cv::Mat::zeros(image.size(), CV_8UC1);
    std::vector<uchar> rowMarks(size_t(image.rows), 0);
    std::vector<uchar> columnMarks(size_t(image.cols), 0);
    WalkBrightClusters(image, threshold, [&](int r, int c) {
        mask.at<uchar>(r, c) = 255;
        rowMarks[size_t(r)] = 255;
        columnMarks[size_t(c)] = 255;
    });
    const std::vector<cv::Rect> cells = MarkedCells(rowMarks, columnMarks);
    if (cells.empty())
        return false;
    boxes.clear();
    // br() lies one past the cell, while ObjectBoxes_InRegion takes inclusive corners. Projecting
    // each cell anew can split objects whose gap was filled by marks from elsewhere in the image.
    // Two objects placed diagonally give four cells, and the two without mask pixels add no box.
    for (const cv::Rect& cell : cells)
        ObjectBoxes_InRegion(mask, boxes, cell.tl(), cell.br() - cv::Point(1, 1), minSize);
    return !boxes.empty();
}

} // namespace

// The centre may itself be dark, so a one-pixel pit in a bright area still passes. At an image
// corner the window shrinks to four samples, and all of them must be bright. The count is
// completed rather than stopped at four because the row walk uses it to skip ahead.
bool Pixel_CountBrightNeighbours(const cv::Mat& image, int row, int column, double threshold, int& countOut)
{
    const int r0 = std::max(row - 1, 0);
    const int r1 = std::min(row + 1, image.rows - 1);
    const int c0 = std::max(column - 1, 0);
    const int c1 = std::min(column + 1, image.cols - 1);
    int count = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (SampleAt(image, r, c) > threshold)
                ++count;
    countOut = count;
    return count > 3;
}

bool Pixel_HasDenseNeighbours(const cv::Mat& mask, int row, int column)
{
    const int r0 = std::max(row - 1, 0);
    const int r1 = std::min(row + 1, mask.rows - 1);
    const int c0 = std::max(column - 1, 0);
    const int c1 = std::min(column + 1, mask.cols - 1);
    int count = 0;
    for (int r = r0; r <= r1; ++r) {
        const uchar* p = mask.ptr<uchar>(r);
        for (int c = c0; c <= c1; ++c)
            if (p[c] != 0 && ++count >= 4)
                return true;
    }
    return false;
}

void Mask_BrightClusters_2(const cv::Mat& image, cv::Mat& mask, double threshold)
{
    // Built apart and assigned last, so image and mask may be the same object.
    cv::Mat out = cv::Mat::zeros(image.size(), CV_8UC1);
    WalkBrightClusters(image, threshold, [&](int r, int c) { out.at<uchar>(r, c) = 255; });
    mask = out;
}

void Mask_BrightClusters(const cv::Mat& image, cv::Mat& mask, double threshold)
{
    // A rejected image leaves the caller's mask as it was.
    if (image.empty() || image.channels() != 1)
        return;
    Mask_BrightClusters_2(image, mask, threshold);
}

int Marks_Runs(const std::vector<uchar>& marks, std::vector<int>& runs)
{
    runs.clear();
    const int n = int(marks.size());
    if (n <= 1)
        return 0;
    bool open = false;
    // Marks must be 0 or 255, as other values neither open nor close a run. The marks 0, 255, 255,
    // 0, 0 give 1 and 2: the end is written when the first 0 after the run is met.
    for (int i = 0; i <= n - 2; ++i) {
        if (marks[size_t(i)] == 255 && !open) {
            open = true;
            runs.push_back(i);
        } else if (marks[size_t(i)] == 0 && open) {
            open = false;
            runs.push_back(i - 1);
        }
    }
    if (marks[size_t(n - 2)] == 255 && open)
        runs.push_back(n - 1);
    return int(runs.size());
}

bool ObjectBox_Tight(const cv::Mat& mask, const cv::Rect& search, int minSize, cv::Rect& box)
{
    if (search.width <= 2 || search.height <= 2 || search.width < minSize || search.height < minSize)
        return false;
    if (mask.empty() || mask.type() != CV_8UC1)
        return false;
    const cv::Rect s = Rect_Intersection(search, Mat_GetRect(mask));
    if (s.width <= 0 || s.height <= 0)
        return false;
    const int x0 = s.x, x1 = s.x + s.width - 1;
    const int y0 = s.y, y1 = s.y + s.height - 1;
    // The neighbour test reads the whole mask, so pixels just outside the search still count for a
    // pixel on its edge.
    auto rowHas = [&](int r, int from, int to) {
        for (int c = from; c <= to; ++c)
            if (Pixel_HasDenseNeighbours(mask, r, c))
                return true;
        return false;
    };
    auto columnHas = [&](int c, int from, int to) {
        for (int r = from; r <= to; ++r)
            if (Pixel_HasDenseNeighbours(mask, r, c))
                return true;
        return false;
    };
    // The first line from `from` on to `to`, step by step, that holds a dense pixel, or -1; line 0
    // is never a far edge.
    auto firstLine = [](int from, int to, int step, auto&& has) {
        for (int i = from; step > 0 ? i <= to : i >= to; i += step)
            if ((step > 0 || i != 0) && has(i))
                return i;
        return -1;
    };
    const auto row = [&](int r) { return rowHas(r, x0, x1); };
    // Each edge is found by scanning inward to the first line with a dense pixel, so the inside of
    // a large object is not read in full. Rows go first, because the column scans then need to
    // look only between top and bottom.
    const int top = firstLine(y0, std::min(y1, 64999), 1, row);
    const int bottom = top < 0 ? -1 : firstLine(y1, top, -1, row);
    if (bottom < 0)
        return false;
    const auto column = [&](int c) { return columnHas(c, top, bottom); };
    const int left = firstLine(x0, std::min(x1, 64999), 1, column);
    const int right = left < 0 ? -1 : firstLine(x1, left, -1, column);
    if (right < 0)
        return false;
    box = cv::Rect(left, top, right - left + 1, bottom - top + 1);
    // box is already written when this size test fails, so its content counts only if the result
    // is true.
    return box.width >= minSize && box.height >= minSize;
}

int ObjectBoxes_InRegion(const cv::Mat& mask, std::vector<cv::Rect>& boxes, const cv::Point& first,
                         const cv::Point& second, double minSize)
{
    if (mask.empty() || mask.type() != CV_8UC1)
        return 0;
    // Adding 1 turns the inclusive corner into an exclusive end: 10 and 14 give x 10 and width 5.
    const int x = std::min(first.x, second.x + 1);
    const int w = std::max(first.x, second.x + 1) - x;
    const int y = std::min(first.y, second.y + 1);
    const int h = std::max(first.y, second.y + 1) - y;
    if (minSize > w || minSize > h)
        return 0;
    const cv::Rect region(x, y, w, h);
    // Taking a view of a rectangle that leaves the mask would raise an OpenCV error.
    if (!IsRectInMat(region, mask))
        return 0;
    // The view shares the mask's pixels but clips the neighbour windows to the region, so mask
    // pixels outside it do not count.
    const cv::Mat view = mask(region);
    std::vector<uchar> rowMarks(size_t(h), 0), columnMarks(size_t(w), 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            if (Pixel_HasDenseNeighbours(view, r, c)) {
                rowMarks[size_t(r)] = 255;
                columnMarks[size_t(c)] = 255;
            }
    int appended = 0;
    for (const cv::Rect& cell : MarkedCells(rowMarks, columnMarks)) {
        cv::Rect box;
        if (ObjectBox_Tight(view, cell, int(minSize), box)) {
            // Boxes come back relative to the view. DetectCore passes the cell's top left corner
            // as first, so adding it gives mask coordinates.
            boxes.push_back(box + first);
            ++appended;
        }
    }
    return appended;
}

bool Objects_Detect(const cv::Mat& image, std::vector<cv::Rect>& boxes, double threshold, double minSize)
{
    cv::Mat mask;
    return DetectCore(image, boxes, threshold, minSize, mask);
}

bool Objects_DetectWithMask(const cv::Mat& image, std::vector<cv::Rect>& boxes, double threshold, double minSize,
                            cv::Mat& maskOut)
{
    return DetectCore(image, boxes, threshold, minSize, maskOut);
}

bool ObjectRect_IsAccepted(const cv::Mat& image, const cv::Rect& box, double minSide, double maxSide,
                           double maxRatio, double margin)
{
    if (std::max(box.width, box.height) > maxSide)
        return false;
    if (Rect_IsNearMatBorder(image, box, margin))
        return false;
    // Must come before the ratio test, which divides by both sides; a minSide of 0 would let empty
    // boxes through.
    if (box.width == 0 || box.height == 0)
        return false;
    if (box.width < minSide || box.height < minSide)
        return false;
    // Tested both ways, so 30 x 10 and 10 x 30 both have ratio 3. A ratio equal to maxRatio
    // passes.
    if (double(box.width) / box.height > maxRatio || double(box.height) / box.width > maxRatio)
        return false;
    return true;
}

bool Rects_FilterObjects(const cv::Mat& image, const std::vector<cv::Rect>& candidates, std::vector<cv::Rect>& kept,
                         int& errorCode, double minSide, double maxSide, double maxRatio, int margin)
{
    // kept is cleared before the candidates are read, so the two must not be the same vector.
    kept.clear();
    errorCode = 0;
    if (image.empty() || candidates.empty()) {
        errorCode = ObjectFilter_NothingToFilter;
        return false;
    }
    for (const cv::Rect& r : candidates)
        if (ObjectRect_IsAccepted(image, r, minSide, maxSide, maxRatio, double(margin)))
            kept.push_back(r);
    if (kept.empty()) {
        errorCode = ObjectFilter_NothingKept;
        return false;
    }
    return true;
}

bool Rects_Largest(const std::vector<cv::Rect>& boxes, cv::Rect& box)
{
    double best = 0;
    const cv::Rect* found = nullptr;
    for (const cv::Rect& r : boxes) {
        // Computed in double, as the product of two large sides can overflow an int.
        const double area = double(r.width) * double(r.height);
        if (area > best) {
            best = area;
            found = &r;
        }
    }
    if (found == nullptr)
        return false;
    box = *found;
    return true;
}

bool MaskPixels_MinAreaRect(const cv::Mat& mask, cv::RotatedRect& rect, cv::Size2f& sizeOut)
{
    sizeOut = cv::Size2f(0, 0);
    if (mask.empty() || mask.type() != CV_8UC1 || mask.rows <= 2 || mask.cols <= 2)
        return false;
    std::vector<cv::Point> points;
    cv::findNonZero(mask, points);
    if (points.size() < 3)
        return false;
    const cv::RotatedRect found = cv::minAreaRect(points);
    // Pixels on one straight line give a rectangle with a side of 0, which is refused. Written as
    // a negated test, it refuses NaN as well. rect then keeps its old value, while sizeOut is
    // already 0 x 0.
    if (!(found.size.width >= 1) || !(found.size.height >= 1))
        return false;
    rect = found;
    sizeOut = found.size;
    return true;
}

double DownscaleFactor_BySize(cv::Mat& image)
{
    const int side = std::min(image.rows, image.cols);
    double f = 1;
    if (side > 4000)
        f = 6;
    else if (side > 2000)
        f = 5;
    else if (side > 1000)
        f = 3;
    else if (side > 640)
        f = 2;
    else if (side > 240)
        f = 1.5;
    // A smaller side of 1200 gives factor 3 and shrinks to 400. The result replaces only the
    // caller's Mat header, so when image is a view, the pixels of its parent stay untouched.
    if (f > 1 && !image.empty()) {
        cv::Mat small;
        cv::resize(image, small, cv::Size(), 1.0 / f, 1.0 / f, cv::INTER_AREA);
        image = small;
    }
    return f;
}

bool PlanetObject_Detect(const cv::Mat& image, std::vector<cv::Rect>& boxes, double& thresholdOut, int offset,
                         double minSize)
{
    boxes.clear();
    if (image.empty())
        return false;
    const int mx = BorderMargin(image.cols);
    const int my = BorderMargin(image.rows);
    const cv::Rect inner = Rect_Inflate(Mat_GetRect(image), -mx, -my);
    if (inner.width <= 0 || inner.height <= 0)
        return false;
    // Only a view of the input; the steps below give work new pixels instead of writing into it.
    cv::Mat work = image(inner);
    const double f = DownscaleFactor_BySize(work);
    if (work.channels() > 1) {
        cv::Mat grey;
        ConvertToGray(work, grey);
        work = grey;
    }
    if (work.empty())
        return false;
    cv::Mat smooth;
    if (!EdgePreservingDenoise(work, smooth, 12, 1, true))
        return false;
    // Returns before this point leave the caller's threshold as it was.
    thresholdOut = 0;
    if (!Threshold_AboveBackground(smooth, offset, thresholdOut))
        return false;
    std::vector<cv::Rect> found;
    // Detection runs on the shrunk image, so the minimum size shrinks with it: 12 at factor 3
    // becomes 4.
    if (!Objects_Detect(smooth, found, thresholdOut, minSize / f))
        return false;
    std::vector<cv::Rect> converted;
    converted.reserve(found.size());
    // Undoes the shrinking first and the trimming second: x 10 at factor 3 with margin 4 becomes
    // 34.
    for (const cv::Rect& b : found)
        converted.emplace_back(mx + int(b.x * f), my + int(b.y * f), int(b.width * f), int(b.height * f));
    // A single box over nearly the whole frame is no object. In a 1000 x 1000 image the margin of
    // 4 leaves 992, halved to 496; a box filling that scales back to 992 x 992, above the limit of
    // 950000.
    if (converted.size() == 1
        && double(converted[0].width) * converted[0].height >= 0.95 * double(image.cols) * image.rows) {
        boxes = found;
        return false;
    }
    boxes = converted;
    return true;
}

void ConnectedComponents_Rescale(cv::Mat& stats, cv::Mat& image, cv::Mat& centroids, const cv::Size& target,
                                 double factor)
{
    if (!image.empty() && target.width > 0 && target.height > 0) {
        cv::Mat resized;
        cv::resize(image, resized, target, 0, 0, cv::INTER_LINEAR);
        image = resized;
    }
    if (!centroids.empty())
        centroids.convertTo(centroids, -1, factor);
    if (stats.empty())
        return;
    stats.convertTo(stats, -1, factor);
    if (stats.type() != CV_32SC1 || stats.cols <= cv::CC_STAT_AREA)
        return;
    // The conversion above scaled the area once, like the lengths, but an area grows with the
    // square. With factor 2, an area of 100 is 200 by now and becomes 400 here.
    for (int r = 0; r < stats.rows; ++r) {
        int& area = stats.at<int>(r, cv::CC_STAT_AREA);
        area = int(area * factor);
    }
}

double Polygon_Perimeter(const std::vector<cv::Point>& points)
{
    if (points.size() < 3)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const cv::Point& a = points[i];
        // The modulus joins the last point to the first: (0,0), (3,0), (3,4) add up to 3 + 4 + 5 =
        // 12.
        const cv::Point& b = points[(i + 1) % points.size()];
        sum += std::hypot(double(b.x - a.x), double(b.y - a.y));
    }
    return sum;
}

} // namespace Calculate
