#pragma once
#include <QString>
#include <functional>
#include <opencv2/core.hpp>

#include "calculate/ProgressCallbacks.h"

class OpenedStream;

// Global registration of the best frames of an analysed stream: every usable
// frame (valid, checked and best, in list order) is read, calibrated with the
// stream's dark and flat, moved by its whole-pixel shift onto the reference and
// combined by mean, median, maximum or sigma clipping. Results are 16-bit
// (8-bit frames x 255 for mean and maximum, x 257 for median and sigma). One
// frame is read at a time. Within a memory budget the median keeps its group
// slices in memory, and sigma clipping keeps the first walk's frames for the
// second; beyond it the slices are files and the second walk reads again.
// Sigma clipping adds its frames a chunk at a time, band by band on other
// threads. Called on the GUI thread.

// What to stack.
struct GlobalStackRequest
{
    unsigned count = 0;       // N1: frames of the main result
    cv::Point2d reference;    // target position in the reference frame
    unsigned secondCount = 0; // N2: frames of the second result; 0 or 1 for none
    cv::Rect outputRect;      // reference coordinates; empty for the frame geometry
    bool stopAllowed = true;
    int stackingMethod = 0;   // mean and median: accumulator mode 0, 1, 2 or 10
    double sigmaFactor = 2.0; // k of the sigma clipping limits
    // Bytes the median's slices or sigma clipping's kept frames may take;
    // 0: an eighth of the physical memory.
    std::size_t memoryBudget = 0;
};

// How the stack reports to its window.
struct GlobalStackReport
{
    LogCallback log;
    std::function<void(int maximum)> progressStart;
    std::function<void(int value, int every)> progressStep;
    std::function<void()> progressStop;
    // True once per stop request (the window clears its flag when asked).
    StopCallback stopRequested;
    // A message box: title, text, critical (else warning).
    std::function<void(const QString& title, const QString& text, bool critical)> message;
};

// The results of one stack.
struct GlobalStackResult
{
    cv::Mat image;           // main result, CV_16U
    cv::Mat second;          // second result, empty when none
    unsigned secondFrames = 0;
};

// Whole-pixel shift that brings a frame's target position onto the reference
// position: their difference rounded to the nearest pixel (halves to even),
// as the multi-point registration and the crop and expand rectangles round it.
cv::Point GlobalStack_Shift(const cv::Point2d& reference, const cv::Point2d& position);

// The budget a request gives: its own, else an eighth of the physical memory.
std::size_t GlobalStack_MemoryBudget(const GlobalStackRequest& request);

// Whole-pixel placement of one frame: the source region in the frame and the
// destination region in the output. Crop placement: source (x - dx, y - dy,
// W, H), false when it leaves the frame. Overlap placement: the part of the
// shifted frame inside the output; false when nothing overlaps.
bool GlobalStack_Placement(const cv::Rect& output, const cv::Size& frame, int dx, int dy, bool cropPlacement,
                           cv::Rect& source, cv::Rect& destination);

// Each function returns the number of frames stacked into the main result;
// 0 on failure or with fewer than 2 frames (the caller writes that message).
// Mean and median (stackingMethod 0, 1, 2 mean; 10 median of group slices).
unsigned GlobalStack_MeanOrMedian(OpenedStream& stream, const GlobalStackRequest& request, GlobalStackResult& result,
                                  const GlobalStackReport& report);
unsigned GlobalStack_Maximum(OpenedStream& stream, const GlobalStackRequest& request, GlobalStackResult& result,
                             const GlobalStackReport& report);
// Two walks: per-pixel mean and deviation (double sums), then the mean with
// every pixel whose grey level leaves mean +- k sigma replaced by the mean.
unsigned GlobalStack_SigmaClipping(OpenedStream& stream, const GlobalStackRequest& request,
                                   GlobalStackResult& result, const GlobalStackReport& report);
// The first walk alone: 16-bit deviation (grey for colour) and mean images.
unsigned GlobalStack_StdDeviationOnePass(OpenedStream& stream, const GlobalStackRequest& request,
                                         cv::Mat& deviation, cv::Mat& mean, const GlobalStackReport& report);
// The second walk alone, on 16-bit limits (one channel) and mean.
unsigned GlobalStack_StdDeviationCalculate(OpenedStream& stream, const GlobalStackRequest& request,
                                           GlobalStackResult& result, const cv::Mat& low, const cv::Mat& high,
                                           const cv::Mat& mean, const GlobalStackReport& report);

// Search range of the colour-plane alignment for a rectangle, from
// s = (width + height) / 2 truncated: 4 up to 30 ... 40 above 2500.
int ColourAlign_SearchRange(const cv::Rect& rect);

// A stacked image after registration, in place: red and blue planes aligned on
// green inside alignRect (when it has an area; a failed measure logs a warning
// and leaves the planes), then resized by factor (bilinear) unless 1.
// False only for an empty image.
bool StackedImage_AlignAndResize(cv::Mat& image, double factor, const cv::Rect& alignRect, const LogCallback& log);

// One best frame made ready for export. Not aligned: the frame. Aligned, crop
// mode 0: the whole frame moved by the exact shift (bilinear, zero border);
// mode 1: the common rectangle at the frame's whole-pixel shift, nudged by up
// to 2 pixels (x outer, y inner, -2 first) to fit the frame; mode 2: the
// target rectangle at that shift grown by margin (zeros beyond the frame).
enum class ExportFrameFailure { None, TargetOutside, CommonOutside };
bool BestFrame_ForExport(const cv::Mat& frame, bool align, int cropMode, const cv::Point2d& shift,
                         const cv::Rect& common, const cv::Rect& target, int margin, cv::Mat& out,
                         ExportFrameFailure& failure);
