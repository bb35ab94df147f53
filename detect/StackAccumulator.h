#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>
#include <deque>
#include <vector>
#include <utility>

#include "calculate/Calculate_Parallel.h"
#include "detect/RectCoverage.h"

// The planetary stacking codes: the mean (frames as they are, cropped to
// their common rectangle or expanded to the enclosing one), the maximum, the
// median and sigma clipping. The mean and median codes are the modes of the
// accumulator below.
enum StackingMethod {
    StackingMethod_Mean = 0,
    StackingMethod_MeanCropped = 1,
    StackingMethod_MeanExpanded = 2,
    StackingMethod_Maximum = 3,
    StackingMethod_Median = 10,
    StackingMethod_SigmaClipping = 11
};

// Collects the frames of one stack one at a time. Mean modes add into a
// float sum (with a frame count, or per-pixel weights on a canvas); the
// median mode averages groups of frames and writes each group's mean as a
// 16-bit PNG slice "STACK_TMP..." that MedianOfFiles takes the median of.
// Slices are this accumulator's own files: clearing never deletes another
// accumulator's or another process's. A slice is encoded and written in the
// background while the next group is summed; whatever reads the slice list
// waits for them. With a memory budget that all the slices fit, they stay
// in memory instead and no file is written. GUI thread only.
class StackAccumulator
{
public:
    enum Mode {
        ModeUnset = -1,
        ModeWeighted = StackingMethod_Mean,
        ModeCount = StackingMethod_MeanCropped,
        ModeExpanded = StackingMethod_MeanExpanded,
        ModeMedianOfMeans = StackingMethod_Median
    };

    // Frame type CV_8UC1, CV_8UC3, CV_16UC1 or CV_16UC3; nothing allocated yet.
    StackAccumulator(int imageCount, int width, int height, int type, const QString& folder);
    ~StackAccumulator();
    StackAccumulator(const StackAccumulator&) = delete;
    StackAccumulator& operator=(const StackAccumulator&) = delete;

    // Allocates the sum (and weights), computes the median's group split.
    // False for a channel count other than 1 or 3 or an unknown mode.
    bool SetStackingMode(int mode);
    // True when the frame was added or ignored by the median's group limit;
    // false for a frame of another size or type, a bad canvas rectangle or a
    // failed slice write (the group is then dropped).
    bool AddFrame(const cv::Mat& frame, const cv::Rect& canvasRect);
    // Mode 10: as AddFrame of a zero canvas holding frame at canvasRect (the
    // frame's size, inside the canvas), without making that canvas.
    bool AddPlacedFrame(const cv::Mat& frame, const cv::Rect& canvasRect);
    // Waits for the slices still being written; false when one of them could
    // not be written since the last call (it is then neither listed nor kept).
    bool WaitForSlices();

    // Mode 10, before the first frame: while every slice of the group split
    // fits in bytes (16-bit slices), the slices stay in memory instead of
    // being written as files. 0, the default, writes files.
    void SetSliceMemoryBudget(std::size_t bytes) { sliceMemoryBudget = bytes; }
    // True when the slices stay in memory.
    bool SlicesInMemory() const;
    // The slices made so far, in memory or as files.
    int SliceCount() const;
    // The slices kept in memory so far, in group order (16-bit views of one block).
    std::vector<cv::Mat> GetMemorySlices() const { return memorySlices; }
    // Per-pixel median of the slices kept in memory (16-bit); false for fewer than two.
    bool MedianOfMemorySlices(cv::Mat& out) const;

    QStringList GetTempFileList() const;
    // Mode 10: zeros of the frame size and type; other modes: empty.
    cv::Mat CreateFirstMat() const;
    // A new, empty slice file created exclusively in the folder; empty on failure.
    QString TempFileName(const QString& extension);
    // Deletes every slice this accumulator created that is still on disk.
    void DeleteTempFiles();
    void RemoveFirstTempFile();
    void Clear();
    bool ReadTempFile(int index, cv::Mat& out) const;

    int GetMode() const { return mode; }
    int GetCount() const { return count; }
    int GetChannels() const { return channels; }
    void SetChannels(int c) { channels = c; }
    std::pair<int, int> GetGroupSplit() const { return {imagesPerGroup, groupCount}; }
    void SetGroupSplit(int perGroup, int groups)
    {
        imagesPerGroup = perGroup;
        groupCount = groups;
    }
    cv::Mat GetSumMat() const { return sumImage; }
    // Modes 0 and 2: the frames covering each pixel, of the sum's type.
    cv::Mat GetWeightMat() const;
    const RectCoverage& GetWeights() const { return weights; }
    int GetFramesSeen() const { return framesSeen; }

    // (images per group, group count) for n frames of this size and channel
    // count, counted as 16-bit slices.
    static std::pair<int, int> GroupSplit_FromFrameSize(int width, int height, int channels, int n);
    static std::pair<int, int> GroupSplit_7To13(int n);
    static std::pair<int, int> GroupSplit_3To5(int n);
    static std::pair<int, int> GroupSplit_Under20(int n);

private:
    bool AddToGroup(const cv::Mat& frame, const cv::Rect& canvasRect);
    bool WriteGroupSlice();
    // Joins the oldest slice being written; false when it failed.
    bool JoinOldestSlice() const;
    void JoinSlices() const;

    struct PendingSlice
    {
        QString name;
        cv::Mat image;
        Calculate::Parallel_Task<bool> written;
    };
    std::size_t sliceMemoryBudget = 0;
    cv::Mat memoryBlock;
    std::vector<cv::Mat> memorySlices;
    mutable std::deque<PendingSlice> pending;
    mutable std::vector<cv::Mat> spareSlices;
    mutable bool sliceFailed = false;
    mutable QStringList tempFiles;
    mutable QStringList createdFiles;
    QString tempFolder;
    int mode = ModeUnset;
    int imageCount = 0;
    int framesSeen = 0;
    cv::Mat sumImage;
    int width = 0;
    int height = 0;
    int count = 0;
    int imagesPerGroup = 0;
    int groupCount = 1;
    RectCoverage weights;
    int type = 0;
    int channels = 1;
};
