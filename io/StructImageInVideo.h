#pragma once
#include <opencv2/core.hpp>
#include <cstdint>
#include <vector>

// One record per frame of a stream: what the user and the analyses decided
// about the frame. `index` is the frame's stream index, `rank` its position in
// the list after the last sort.
struct StructImageInVideo
{
    bool valid = false;    // graded by the planetary analysis
    bool checked = true;   // kept by the user
    bool best = false;     // among the best frames for stacking
    std::uint32_t index = 0;
    std::int32_t rank = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    double dx = 0.0;       // sub-pixel part of the found position
    double dy = 0.0;
    double quality = -1.0; // -1 until graded
    double quality2 = -1.0;
    double objectValue = 0.0;
    cv::Rect objectRect;
};

// The most frames a stream is opened with: the player's frame field takes
// numbers up to 999999, and the list holds one record of 88 bytes a frame
// (88 MB at this count). Longer videos open with their first frames.
constexpr unsigned kFramesList_MaxFrames = 999999;

// Record n back to its ungraded state with index = rank = n; `checked` and the
// rectangles are kept. Nothing when n is past the end.
void FramesList_ResetRecord(std::vector<StructImageInVideo>& list, unsigned n);

// Means and minima of both qualities over the records that are valid and
// checked. False with the outputs untouched for a list under 2 records; false
// with undivided sums when fewer than 2 records qualify.
bool FramesList_QualityStats(const std::vector<StructImageInVideo>& list, double& meanQuality, double& meanQuality2,
                             double& minQuality, double& minQuality2);

// Sets both qualities of record n when it is valid and checked.
void FramesList_SetQualities(std::vector<StructImageInVideo>& list, unsigned n, double quality, double quality2);
