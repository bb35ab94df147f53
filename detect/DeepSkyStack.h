#pragma once
#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>

#include "calculate/ProgressCallbacks.h"
#include "detect/DeepSkyReport.h"

class OpenedStream;
class ListStructImageDS;

// Stacking of a registered deep-sky run: every valid and checked record of
// the frame list, in stream order, is read from the stream, calibrated,
// shifted (bilinear) and turned (cubic) onto the reference, and combined by
// coverage-weighted mean, unweighted mean, median, maximum or sigma
// clipping. Results are 16-bit with the frames' channels: 8-bit frames give
// x 255 for the means and the maximum, x 257 for the median and sigma
// clipping. Called on the GUI thread: the frames are read and laid on the
// thread pool a few frames ahead and combined here in record order, so the
// stack and the log do not depend on how many are in flight. The median
// keeps group slices on disk; sigma clipping keeps its first pass's laid
// frames within the memory budget and lays the others again.

struct DeepSkyStackRequest
{
    bool expand = false;      // the stack covers every registered frame (canvas)
    cv::Rect2f canvas;        // the run's canvas from registration
    double sigmaFactor = 2.0; // k of sigma clipping
    // Frames read and laid ahead on the thread pool: 0 as many as the pool
    // and memory allow, 1 one frame at a time on the calling thread.
    unsigned framesInFlight = 0;
    // Bytes sigma clipping may keep of its first pass's laid frames for the
    // second; 0: an eighth of the physical memory.
    std::size_t memoryBudget = 0;
};

// The budget a request gives: its own, else an eighth of the physical memory.
std::size_t DeepSky_MemoryBudget(const DeepSkyStackRequest& request);

struct DeepSkyStackResult
{
    cv::Mat image;         // CV_16U
    unsigned wanted = 0;   // V: records to stack
    unsigned stacked = 0;  // S: frames stacked
};

// The stack size: the frame's, or the canvas's rounded with expand.
cv::Size DeepSky_StackSize(const cv::Size& frame, bool expand, const cv::Rect2f& canvas);

// The frame laid through canvas K: a zero image of K's size holding the frame
// at (-K.x, -K.y), shifted by -shift and turned by -angle about the frame's
// origin, so that pixel (u, v) shows reference point (K.x + u, K.y + v);
// offset = (K.x, K.y). False after its log line.
bool DeepSky_LayFrame(const cv::Mat& frame, const cv::Rect2f& K, const cv::Point2d& shift, double angle,
                      cv::Mat& laid, cv::Point2d& offset, const LogCallback& log);

// Placement A (the weighted mean). As the frames: the reference area inset
// by -round(offset) on each side. Expanded: the laid frame at its place in
// the canvas G, clipped to the stack. source lies in the laid frame,
// destination in the stack; false when nothing is left.
bool DeepSky_PlacementA(const cv::Size& laid, const cv::Point2d& offset, const cv::Size& frame, bool expand,
                        const cv::Rect2f& G, cv::Rect& source, cv::Rect& destination);
// Placement B (the other methods): the reference area of the laid frame, or
// the whole laid frame when expanded (laid through G, it has the stack size).
cv::Rect DeepSky_PlacementB(const cv::Size& laid, const cv::Point2d& offset, const cv::Size& frame, bool expand);

// Each method fills result (image empty when it made none) after its log
// lines or box; false when no image was made.
bool DeepSkyStack_Mean(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                       DeepSkyStackResult& result, const DeepSkyReport& report);
bool DeepSkyStack_MeanUnweighted(OpenedStream& stream, const ListStructImageDS& list,
                                 const DeepSkyStackRequest& request, DeepSkyStackResult& result,
                                 const DeepSkyReport& report);
bool DeepSkyStack_Median(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                         DeepSkyStackResult& result, const DeepSkyReport& report);
bool DeepSkyStack_Maximum(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                          DeepSkyStackResult& result, const DeepSkyReport& report);
// Both passes; progress is called between them.
bool DeepSkyStack_Sigma(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                        DeepSkyStackResult& result, const DeepSkyReport& report,
                        const std::function<void()>& betweenPasses = {});
// First pass: 16-bit mean (the frames' channels) and deviation (grey for
// colour); the frames added, 0 on failure.
unsigned DeepSky_StdDeviationOnePass(OpenedStream& stream, const ListStructImageDS& list,
                                     const DeepSkyStackRequest& request, cv::Mat& deviation, cv::Mat& mean,
                                     const DeepSkyReport& report);
// Second pass: the mean of the frames with every pixel outside [low, high]
// (grey level on the 16-bit scale) replaced by mean; the frames added.
unsigned DeepSky_StdDeviationCalculate(OpenedStream& stream, const ListStructImageDS& list,
                                       const DeepSkyStackRequest& request, cv::Mat& result, const cv::Mat& low,
                                       const cv::Mat& high, const cv::Mat& mean, const DeepSkyReport& report);
