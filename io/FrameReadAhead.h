#pragma once
#include <opencv2/core.hpp>

#include "calculate/Calculate_Parallel.h"

class OpenedStream;

// Reads a stream's frames one ahead on a thread of the pool, for a loop that
// takes them in a known order and works on each for about as long as reading
// it takes. Only this reads the stream while it lives (one read at a time);
// the caller's thread keeps the stream's other members.
class FrameReadAhead
{
public:
    explicit FrameReadAhead(OpenedStream* stream);
    ~FrameReadAhead();
    FrameReadAhead(const FrameReadAhead&) = delete;
    FrameReadAhead& operator=(const FrameReadAhead&) = delete;

    // Frame index into frame, then starts reading frame next (none when it is
    // kNone). A frame that was not read ahead, or whose read failed, is read
    // now with GetOneFrameFromStream on the caller's thread, with its log
    // lines; the result is that read's.
    bool Take(unsigned index, cv::Mat& frame, unsigned next);

    static constexpr unsigned kNone = ~0u;

private:
    struct Read {
        bool ok = false;
        cv::Mat frame;
    };
    void Wait();

    OpenedStream* stream;
    unsigned started = kNone;
    Calculate::Parallel_Task<Read> pending;
};
