/*
 * Counts how many rectangles cover each pixel without touching an image while they are added. Add
 * clips and tallies the rectangles, ForEachRow turns the tally into one row of counts at a time,
 * and Image copies those rows into a matrix.
 */
#include "detect/RectCoverage.h"

#include <algorithm>
#include <vector>

void RectCoverage::Reset(cv::Size sizeIn)
{
    size = sizeIn;
    usable = size.area() > 0;
    rects.clear();
}

void RectCoverage::Add(const cv::Rect& rect)
{
    if (!usable)
        return;
    // Clipping comes before the lookup, so rectangles that differ only outside the image share one
    // entry. It also keeps the end positions used as indices in ForEachRow within width and
    // height.
    const cv::Rect r = rect & cv::Rect(cv::Point(), size);
    if (r.area() > 0)
        ++rects[{r.x, r.y, r.width, r.height}];
}

void RectCoverage::ForEachRow(const std::function<void(int y, const int* counts)>& visit) const
{
    if (!usable)
        return;
    // Only rows where a rectangle starts or ends change the counts.
    std::vector<char> changes(std::size_t(size.height) + 1, 0);
    for (const auto& [r, n] : rects) {
        changes[std::size_t(r[1])] = 1;
        changes[std::size_t(r[1] + r[3])] = 1;
    }
    // One entry more than the width, for a rectangle that ends at the right border.
    std::vector<int> edges(std::size_t(size.width) + 1), counts(std::size_t(size.width), 0);
    for (int y = 0; y < size.height; ++y) {
        if (y == 0 || changes[std::size_t(y)]) {
            std::fill(edges.begin(), edges.end(), 0);
            for (const auto& [r, n] : rects) {
                if (y < r[1] || y >= r[1] + r[3])
                    continue;
                // Only the two ends are noted and the running sum fills the span. In a row 5 wide,
                // a rectangle at x 1 of width 3 added twice gives +2 at 1 and -2 at 4, hence
                // counts 0 2 2 2 0.
                edges[std::size_t(r[0])] += n;
                edges[std::size_t(r[0] + r[2])] -= n;
            }
            int running = 0;
            for (int x = 0; x < size.width; ++x) {
                running += edges[std::size_t(x)];
                counts[std::size_t(x)] = running;
            }
        }
        // The same buffer serves the next row, so a visitor must copy the counts it wants to keep.
        visit(y, counts.data());
    }
}

cv::Mat RectCoverage::Image(int type) const
{
    if (!usable)
        return cv::Mat();
    cv::Mat out(size, type);
    const int cn = out.channels();
    const bool wide = CV_MAT_DEPTH(type) == CV_64F;
    ForEachRow([&](int y, const int* counts) {
        for (int x = 0; x < size.width; ++x)
            for (int k = 0; k < cn; ++k) {
                if (wide)
                    out.ptr<double>(y)[x * cn + k] = counts[x];
                else
                    out.ptr<float>(y)[x * cn + k] = float(counts[x]);
            }
    });
    return out;
}
