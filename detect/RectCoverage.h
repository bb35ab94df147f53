#pragma once
#include <opencv2/core.hpp>
#include <array>
#include <functional>
#include <map>

// How many of the added rectangles cover each pixel of an image of a given
// size. Adding a rectangle only notes it, whatever its size; the count image
// is built once when asked for, row by row. Rectangles are clipped to the size.
class RectCoverage
{
public:
    RectCoverage() = default;
    explicit RectCoverage(cv::Size size) { Reset(size); }

    // Forgets every rectangle; an empty size makes the counter unusable.
    void Reset(cv::Size size);
    void Add(const cv::Rect& rect);
    cv::Size Size() const { return size; }

    // Calls visit(y, counts) for every row y, counts holding the row's
    // width values; nothing when unusable. No image is built.
    void ForEachRow(const std::function<void(int y, const int* counts)>& visit) const;

    // The counts as an image of the given type (CV_32F or CV_64F, one or
    // three channels, the count in every channel); empty before Reset.
    cv::Mat Image(int type) const;

private:
    cv::Size size;
    bool usable = false;
    // Each distinct rectangle with the number of times it was added.
    std::map<std::array<int, 4>, int> rects;
};
