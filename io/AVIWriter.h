#pragma once
#include <QString>
#include <opencv2/core.hpp>

#include "io/FFmpegTypes.h"


// Writes an uncompressed raw-video file (grey or YUV 4:2:0, 25 frames per
// second). The file is written under a temporary name next to the target and
// renamed over it by a successful Close, so an old file survives a failed write.
class AVIWriter
{
public:
    AVIWriter();
    ~AVIWriter();  // closes what is still open
    AVIWriter(const AVIWriter&) = delete;
    AVIWriter& operator=(const AVIWriter&) = delete;

    // fileName in the local 8-bit encoding; the container follows its suffix.
    // False on a zero size or any failing step (no file is left behind).
    bool Open(const char* fileName, int width, int height, bool grey);
    // image: 8-bit BGR, or 8-bit grey when opened grey, of the opened size;
    // frameNumber is its presentation time in frames. False when not written.
    bool WriteMat(const cv::Mat& image, int frameNumber, bool grey);
    // Flushes, writes the trailer (only after a header) and puts the file in
    // place; true when the complete file now stands under the target name.
    // After a failed write the target is left untouched.
    bool Close();
    // Drops everything written so far; the target is left untouched.
    void Discard();

private:
    // Converts the image into `frame`; false for a wrong image or a failed step.
    bool FillFrame(const cv::Mat& image, int frameNumber, bool grey);
    // Sends a frame (nullptr: flush) and writes the packets; 0 on failure.
    int EncodeFrame(AVFrame* input);
    void Release();

    AVFormatContext* outputContext = nullptr;
    AVCodecContext* encoderContext = nullptr;
    SwsContext* scalerContext = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool fileOpened = false;
    bool headerWritten = false;
    bool failed = false;
    int width = 0;
    int height = 0;
    QString targetName;
    QString temporaryName;
};
