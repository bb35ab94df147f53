/*
 * Labels the connected components of 8-bit masks and reads the resulting tables. There are two
 * routes to the statistics: OpenCV's own labelling, and a run-based one that joins the horizontal
 * runs of neighbouring rows in a union-find forest and sums each tree, so it needs no label image.
 * Both give row 0 to the background, and the CCStats functions rely on that by starting their
 * loops at label 1. Those functions pass each label through InTable first, which also ends their
 * loops at the last row.
 */
#include "detect/ConnectedComponents.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The run scan reads rows as plain bytes, one per column, so a mask of another depth or channel
// count must be turned away before it starts.
bool IsLabelMask(const cv::Mat& mask)
{
    return !mask.empty() && mask.type() == CV_8UC1;
}

bool InTable(const cv::Mat& stats, int label)
{
    // The column test matters as much as the label test: the callers read columns up to the area
    // without a check of their own.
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

namespace {

struct Run
{
    int y, x0, x1; // x0 .. x1 inclusive
    int parent;
};

int Root(std::vector<Run>& runs, int i)
{
    // Path halving: each step hangs a run on its grandparent before moving there, so later
    // searches are shorter. With parents 3 -> 2 -> 1 -> 1, a search from 3 links 3 directly to 1
    // and returns 1.
    while (runs[size_t(i)].parent != i) {
        runs[size_t(i)].parent = runs[size_t(runs[size_t(i)].parent)].parent;
        i = runs[size_t(i)].parent;
    }
    return i;
}

void Unite(std::vector<Run>& runs, int a, int b)
{
    // The smaller root wins, so the root of a component is its first run in scan order.
    a = Root(runs, a);
    b = Root(runs, b);
    if (a != b)
        runs[size_t(std::max(a, b))].parent = std::min(a, b);
}

// Column of the first non-zero sample at or after x, or cols.
int NextSet(const uchar* row, int x, int cols)
{
    while (x < cols && !row[x]) {
        // Skips 16 zero samples at once, but only where 16 are left in the row, so the reads stay
        // inside it. A block with a set sample falls through to the single step. memcpy is used
        // because row + x need not be aligned for a 64-bit load.
        if (x + 16 <= cols) {
            std::uint64_t a, b;
            std::memcpy(&a, row + x, 8);
            std::memcpy(&b, row + x + 8, 8);
            if ((a | b) == 0) {
                x += 16;
                continue;
            }
        }
        ++x;
    }
    return x;
}

int NextClear(const uchar* row, int x, int cols)
{
    // Eight samples at a time while none of them is 0.
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (x + 8 <= cols) {
        std::uint64_t v;
        std::memcpy(&v, row + x, 8);
        // Non-zero exactly when one of the eight bytes is 0: 0x00 - 0x01 borrows into the high
        // bit, while a byte such as 0x80 or 0xFF is masked out by ~v. A borrow can also flag a
        // neighbouring byte, so the test doesn't tell where the zero is and the loop below looks
        // for it.
        if (((v - ones) & ~v & highs) != 0)
            break;
        x += 8;
    }
    while (x < cols && row[x])
        ++x;
    return x;
}

} // namespace

int Mask_ComponentStats(const cv::Mat& mask, cv::Mat& stats, cv::Mat& centroids)
{
    if (!IsLabelMask(mask))
        return 0;
    const int rows = mask.rows, cols = mask.cols;
    std::vector<Run> runs;
    int previousFirst = 0, previousEnd = 0; // the previous row's runs
    for (int y = 0; y < rows; ++y) {
        const uchar* row = mask.ptr<uchar>(y);
        const int first = int(runs.size());
        for (int x = NextSet(row, 0, cols); x < cols; x = NextSet(row, x, cols)) {
            const int end = NextClear(row, x, cols);
            // A new run is its own root. NextClear gives the column after the run, hence end - 1
            // for the inclusive x1.
            runs.push_back({y, x, end - 1, int(runs.size())});
            x = end;
        }
        // 8-connectivity: runs of consecutive rows touch when their column
        // ranges, one grown by a column on each side, overlap.
        int p = previousFirst;
        for (int c = first; c < int(runs.size()); ++c) {
            const Run& run = runs[size_t(c)];
            // p never moves back: a run that ends too far left for this one does so for the runs
            // to its right too. The second loop uses q and leaves p alone, because one long run
            // above can touch several runs here. A run 2..4 above touches a run starting at column
            // 5 (diagonally), but not one starting at 6.
            while (p < previousEnd && runs[size_t(p)].x1 < run.x0 - 1)
                ++p;
            for (int q = p; q < previousEnd && runs[size_t(q)].x0 <= run.x1 + 1; ++q)
                Unite(runs, q, c);
        }
        // A row without runs leaves an empty range here, so the next row joins nothing across the
        // gap.
        previousFirst = first;
        previousEnd = int(runs.size());
    }
    // One entry per component, numbered as OpenCV numbers them: in the order
    // of the first 2 x 2 block (by block rows, then columns) that holds one
    // of its pixels.
    struct Component
    {
        long long key;
        int left, top, right, bottom;
        long long area, sumX, sumY;
    };
    std::vector<int> index(runs.size(), -1);
    std::vector<Component> components;
    for (int i = 0; i < int(runs.size()); ++i) {
        const Run& run = runs[size_t(i)];
        const int root = Root(runs, i);
        if (index[size_t(root)] < 0) {
            index[size_t(root)] = int(components.size());
            // The key starts at the maximum and the sums at 0, because the lines below add this
            // first run like the others.
            components.push_back({std::numeric_limits<long long>::max(), run.x0, run.y, run.x1, run.y, 0, 0, 0});
        }
        Component& c = components[size_t(index[size_t(root)])];
        const long long length = run.x1 - run.x0 + 1;
        // The factor cols + 1 exceeds every x0 / 2, so block rows never mix: with 10 columns, a
        // run at y = 3, x0 = 5 gets 1 * 11 + 2 = 13. Pixels within one 2 x 2 block are all
        // neighbours, so two components can't share a key and the sort needs no tie rule.
        c.key = std::min(c.key, (long long)(run.y / 2) * (long long)(cols + 1) + run.x0 / 2);
        c.left = std::min(c.left, run.x0);
        c.right = std::max(c.right, run.x1);
        c.top = std::min(c.top, run.y);
        c.bottom = std::max(c.bottom, run.y);
        c.area += length;
        // The sum of the columns x0 .. x1. The product is always even, so the division is exact:
        // 3..6 gives 9 * 4 / 2 = 18. The cast comes first to keep the product out of int range
        // limits.
        c.sumX += (long long)(run.x0 + run.x1) * length / 2;
        c.sumY += (long long)run.y * length;
    }
    std::sort(components.begin(), components.end(),
              [](const Component& a, const Component& b) { return a.key < b.key; });
    // The background: every sample not in a run.
    Component background{0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                         std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), 0, 0, 0};
    size_t r = 0;
    for (int y = 0; y < rows; ++y) {
        const size_t from = r;
        long long covered = 0, coveredX = 0;
        // The runs were stored row by row, so r passes over them once for the whole image.
        while (r < runs.size() && runs[r].y == y) {
            const long long length = runs[r].x1 - runs[r].x0 + 1;
            covered += length;
            coveredX += (long long)(runs[r].x0 + runs[r].x1) * length / 2;
            ++r;
        }
        if (covered == cols)
            continue;
        // Runs are maximal, so the sample beside one is clear. With 10 columns and runs 0..2 and
        // 7..9, the clear span is 3..6, the area grows by 4 and sumX by 45 - 27 = 18.
        const int firstClear = (from < r && runs[from].x0 == 0) ? runs[from].x1 + 1 : 0;
        const int lastClear = (from < r && runs[r - 1].x1 == cols - 1) ? runs[r - 1].x0 - 1 : cols - 1;
        background.left = std::min(background.left, firstClear);
        background.right = std::max(background.right, lastClear);
        background.top = std::min(background.top, y);
        background.bottom = std::max(background.bottom, y);
        background.area += cols - covered;
        background.sumX += (long long)cols * (cols - 1) / 2 - coveredX;
        background.sumY += (long long)y * (cols - covered);
    }
    const int count = int(components.size()) + 1;
    stats.create(count, cv::CC_STAT_MAX, CV_32S);
    centroids.create(count, 2, CV_64F);
    auto write = [&](int label, const Component& c) {
        int* s = stats.ptr<int>(label);
        s[cv::CC_STAT_AREA] = int(c.area);
        // Only the background can be empty, since a component has at least one run. Returning
        // early keeps the untouched limits out of the width and height and avoids dividing by 0.
        if (c.area == 0) {
            // A background with no sample, as OpenCV gives it.
            s[cv::CC_STAT_LEFT] = -1;
            s[cv::CC_STAT_TOP] = std::numeric_limits<int>::max();
            s[cv::CC_STAT_WIDTH] = s[cv::CC_STAT_HEIGHT] = 0;
            centroids.at<double>(label, 0) = centroids.at<double>(label, 1) = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        s[cv::CC_STAT_LEFT] = c.left;
        s[cv::CC_STAT_TOP] = c.top;
        s[cv::CC_STAT_WIDTH] = c.right - c.left + 1;
        s[cv::CC_STAT_HEIGHT] = c.bottom - c.top + 1;
        centroids.at<double>(label, 0) = double(c.sumX) / double(c.area);
        centroids.at<double>(label, 1) = double(c.sumY) / double(c.area);
    };
    write(0, background);
    for (int i = 0; i < int(components.size()); ++i)
        write(i + 1, components[size_t(i)]);
    return count;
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
    // The 16-bit label image takes half the memory of the CV_32S one.
    return cv::connectedComponents(mask, labels, 8, CV_16U);
}

int CCStats_LargestArea(const cv::Mat& stats, int& areaOut)
{
    areaOut = InTable(stats, 0) ? stats.at<int>(0, cv::CC_STAT_AREA) : 0;
    int best = 0;
    int bestArea = 0;
    for (int i = 1; InTable(stats, i); ++i) {
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        // The strict comparison keeps the first of equal areas and never picks an area of 0.
        // Component areas 40, 75, 75 give label 2.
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
    // The centroid table is checked before anything is written, so a refusal leaves all three
    // outputs as they were.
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
    // Areas 40, 75, 75 for labels 1 to 3 give the order 2, 3, 1.
    std::stable_sort(labels.begin(), labels.end(), [&stats](int a, int b) {
        return stats.at<int>(a, cv::CC_STAT_AREA) > stats.at<int>(b, cv::CC_STAT_AREA);
    });
    return labels;
}
