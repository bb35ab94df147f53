#pragma once
#include <QString>
#include <opencv2/core.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "calculate/Calculate_Parallel.h"

// Animated GIF89a encoder: every frame quantised to at most 255 colours with
// 4 x 4 ordered dithering at the largest colour depth that fits, pixels that
// did not change since the previous frame made transparent, LZW compressed,
// the whole file built in memory. The file loops for ever.
class GifEncoder
{
public:
    // Bits per channel for a frame depth of 0 to 16.
    static const int redBits[17];
    static const int greenBits[17];
    static const int blueBits[17];

    struct FrameRecord {
        std::vector<std::uint32_t> pixels;  // packed colour per pixel
        int depth = 0;
        int colorCount = 0;
        int rBits = 0;
        int gBits = 0;
        int bBits = 0;
    };

    GifEncoder();
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // Width and height 1..65535 of a canvas that plays (GifCanvas_Plays);
    // false otherwise.
    bool Begin(int width, int height);
    // rgba: width x height x 4 bytes; delay in centiseconds; maxDepth clamped
    // to 1..16; pitch 0 means width x 4, negative means rows stored bottom up.
    // False when Begin did not succeed (the state is then freed).
    bool WriteFrame(const std::uint8_t* rgba, int delay, int maxDepth, int pitch);
    // The finished file (empty when the state was not ready); frees the state.
    std::vector<std::uint8_t> End();
    void Free();

    bool IsReady() const { return ready; }
    int FramesSubmitted() const { return framesSubmitted; }
    // The depth and colour count of the frame added last.
    const FrameRecord& PreviousFrame() const { return previous; }

    // One output piece: graphic control extension, image descriptor, colour
    // table and image data of the current frame.
    bool CompressFrame(int delay, const FrameRecord& current, std::vector<std::uint8_t>& piece);

private:
    // Packs the frame at depth d into current.pixels; returns the colours used.
    int QuantizeAtDepth(const std::uint8_t* rgba, int pitch, int d);
    // Appends one LZW code, least significant bit first.
    void PutBits(int width, int code);
    void FlushBits();

    bool ready = false;
    int width = 0;
    int height = 0;
    int framesSubmitted = 0;
    std::vector<std::vector<std::uint8_t>> pieces;
    FrameRecord previous;
    FrameRecord current;
    std::vector<std::uint8_t> colorUsed;      // 65,537 flags
    std::vector<std::uint8_t> paletteIndex;   // packed value -> palette index
    std::vector<std::uint32_t> lzwTable;      // 4096 x 256, generation-stamped
    std::uint32_t lzwGeneration = 0;
    std::vector<std::uint16_t> quantTable;    // channel x dither entry x value, at quantTableDepth
    int quantTableDepth = -1;
    std::vector<std::uint8_t> codeBytes;      // LZW stream before sub-blocking
    std::uint64_t bitBuffer = 0;
    int bitCount = 0;
};

// Streams frames into an animated GIF: each added frame is converted and
// encoded by one worker task, in order, while the caller reads the next one.
// Frames not of the Begin size or without 1, 3 or 4 channels are skipped;
// deeper than 8 bits are scaled by 1/256. The pixels of an added frame must
// not change until Finish or Cancel returns. Finish writes the file in one
// piece through the safe writing (io/SafeFile); Cancel (or destruction)
// writes nothing.
class GifFileWriter
{
public:
    GifFileWriter() = default;
    ~GifFileWriter();
    GifFileWriter(const GifFileWriter&) = delete;
    GifFileWriter& operator=(const GifFileWriter&) = delete;

    // maxBitDepth at most 16; delay from GifDelayForFps. False for a size the
    // encoder refuses (a run in progress is cancelled first).
    bool Begin(int width, int height, int maxBitDepth, int fps);
    // False when not begun or the encoding failed; a skipped frame is not a failure.
    bool Add(const cv::Mat& frame);
    // Waits for the worker; false when no frame was encoded, the encoding
    // failed or the file could not be written in full (an old file stays, no
    // file is left), reason (when given) then saying why.
    bool Finish(const QString& fileName, QString* reason = nullptr);
    void Cancel();
    // Why Begin refused a size.
    static QString RefusedSize(int width, int height);

    bool IsActive() const { return active; }

private:
    void Work();
    // Stops the worker after the queue (or at once when cancelled) and waits.
    void StopWorker(bool cancel);

    GifEncoder encoder;
    int width = 0;
    int height = 0;
    int maxDepth = 16;
    int delay = 10;
    bool active = false;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<cv::Mat> queue;
    bool closed = false;
    bool cancelled = false;
    bool failed = false;
    Calculate::Parallel_Task<void> worker;
};

// Writes the frames as an animated GIF (the frames of the first frame's size
// with 1, 3 or 4 channels; deeper than 8 bits scaled by 1/256). Delay 100/fps
// centiseconds (10 for fps 0). False when no frame was added or the file
// could not be written in full; an old file of that name then stays as it
// was, and reason (when given) says why.
bool CreateGIFfromMats(const std::vector<cv::Mat>& frames, const QString& fileName, int maxBitDepth, int fps,
                       QString* reason = nullptr);

// The frame delay in centiseconds for a frame rate.
int GifDelayForFps(int fps);
