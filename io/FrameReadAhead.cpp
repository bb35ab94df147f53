/*
 * Overlaps the caller's work on one frame with a pool thread's read of the next, finishing each
 * pending read before the stream is used again.
 */
#include "io/FrameReadAhead.h"

#include "io/OpenedStream.h"

FrameReadAhead::FrameReadAhead(OpenedStream* s) : stream(s)
{
}

FrameReadAhead::~FrameReadAhead()
{
    // The task holds the raw stream pointer, so it must not outlive this object.
    Wait();
}

void FrameReadAhead::Wait()
{
    if (started != kNone)
        pending.Wait();
    started = kNone;
}

bool FrameReadAhead::Take(unsigned index, cv::Mat& frame, unsigned next)
{
    bool ok = false;
    if (started == index) {
        Read read = pending.Result();
        started = kNone;
        ok = read.ok;
        if (ok)
            frame = read.frame;
    } else {
        // Another frame is being read; that must end before the stream is read here.
        Wait();
    }
    if (!ok)
        ok = stream->GetOneFrameFromStream(index, frame);
    if (next != kNone) {
        OpenedStream* s = stream;
        // With a reason asked for, the reader writes no log line from the thread.
        pending = Calculate::Parallel_Run([s, next] {
            Read read;
            QString reason;
            read.ok = s->GetOneFrameFromStream(next, read.frame, &reason);
            return read;
        });
        started = next;
    }
    return ok;
}
