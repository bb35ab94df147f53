#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <opencv2/core.hpp>

#include "calculate/ProgressCallbacks.h"

class OpenedStream;
class StackAccumulator;

// Whole-stack operations on a list of image files or a SER / AVI video: mean,
// median, median of group means and sigma-clipped mean, each with an optional
// offset image subtracted. Every operation reads through a stream of its own,
// writes its log lines through the callback and returns false on failure.
class Calculate2
{
public:
    explicit Calculate2(LogCallback log = {}, std::function<void()> clear = {});

    void TextDisplay(const QString& line) const;
    void TextDisplayClear() const;

    // maxCount <= 0: every frame. Results are 16-bit except the median (the frames' type).
    bool MeanOfFiles(QStringList files, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                     const cv::Mat& offset, double scaleFactor);
    bool MedianOfFiles(QStringList files, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                       const cv::Mat& offset, double scaleFactor);
    bool MeanOfVideo(const QString& video, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                     const cv::Mat& offset, double scaleFactor);
    // At most 200 frames.
    bool MedianOfVideo(const QString& video, int maxCount, cv::Mat& result, int colorID, int fitsOrientation,
                       const cv::Mat& offset, double scaleFactor);
    bool MedianOfFiles_withMean(QStringList files, cv::Mat& result, int colorID, int fitsOrientation,
                                const cv::Mat& offset, int maxCount, double scaleFactor);
    bool MedianOfVideo_withMean(const QString& video, cv::Mat& result, int colorID, int fitsOrientation,
                                const cv::Mat& offset, int maxCount, double scaleFactor);
    bool StdDevOfFiles(QStringList files, cv::Mat& result, int colorID, int fitsOrientation, const cv::Mat& offset,
                       double clipping, int maxCount, double scaleFactor);
    bool StdDevOfVideo(const QString& video, cv::Mat& result, int colorID, int fitsOrientation, const cv::Mat& offset,
                       double clipping, int maxCount, double scaleFactor);
    // Opens a SER or AVI (by suffix) into stream and reads frame 0.
    bool OpenVideo_SERorAVI(const QString& video, OpenedStream& stream, int colorID, int fitsOrientation,
                            double scaleFactor);
    // Mode 1: sum / count; modes 0 and 2: sum / weights (0 where no frame
    // covered the pixel). CV_32F; false for the median mode.
    static bool MeanFromAccumulator(const StackAccumulator& accumulator, cv::Mat& result);

private:
    enum class ListUse { Mean, Other };
    // Opens the list into stream and reads frame 0; N is the frame count to use.
    bool OpenFiles(QStringList& files, OpenedStream& stream, int maxCount, int colorID, int fitsOrientation,
                   double scaleFactor, ListUse use, unsigned& N);
    bool OpenVideoCount(const QString& video, OpenedStream& stream, int maxCount, int colorID, int fitsOrientation,
                        double scaleFactor, unsigned cap, unsigned& N);
    // Runs work on a stream of its own, opened on the list or the video with
    // N frames to use; the stream is closed whichever way the work ends.
    using StreamWork = std::function<bool(OpenedStream& stream, unsigned N)>;
    bool OnFiles(QStringList& files, int maxCount, int colorID, int fitsOrientation, double scaleFactor, ListUse use,
                 const StreamWork& work);
    bool OnVideo(const QString& video, int maxCount, int colorID, int fitsOrientation, double scaleFactor,
                 unsigned cap, const StreamWork& work);
    bool OffsetMatches(const OpenedStream& stream, const cv::Mat& offset);
    bool MedianOfMeans(OpenedStream& stream, unsigned N, cv::Mat& result, int colorID, const cv::Mat& offset,
                       bool video);
    bool SigmaClipped(OpenedStream& stream, unsigned N, cv::Mat& result, const cv::Mat& offset, double clipping);

    LogCallback log;
    std::function<void()> clear;
};
