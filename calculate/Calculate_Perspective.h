#pragma once
#include <array>
#include <opencv2/core.hpp>

namespace Calculate {

// The corner offsets of a perspective correction, in pixels: P1 (top left)
// x, y, P2 (top right) x, y, P3 (bottom right) x, y, P4 (bottom left) x, y.
using PerspectiveOffsets = std::array<int, 8>;

// src scaled by percent / 100 (bilinear, OpenCV's size rounding) and centred
// in a frame of src's size filled with fill in every channel, an odd
// remainder going to the bottom and right. 100 gives an exact copy. False
// for an empty source or a percent outside 1..100.
bool Perspective_Frame(const cv::Mat& src, int percent, double fill, cv::Mat& framed);

// The source corners (0, 0), (W, 0), (W, H), (0, H) minus the offsets mapped
// onto (0, 0), (W - 1, 0), (W - 1, H - 1), (0, H - 1) by one perspective
// transform; bilinear, the uncovered area filled with fill. Degenerate
// corners give whatever the warp gives. False for an empty source.
bool Perspective_Warp(const cv::Mat& framed, const PerspectiveOffsets& offsets, double fill, cv::Mat& out);

}  // namespace Calculate
