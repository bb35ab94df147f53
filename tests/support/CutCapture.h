#pragma once
#include <QString>

// An H.264 AVI with B-frames (libx264 through ffmpeg's command line, a key
// frame every 16 frames), or a motion-JPEG 4:4:4 one, whose capture was
// killed while writing: the file
// ends inside, or just before, the chunk of frame `cutChunk` (in the order
// the chunks lie), and holds no index. The `unwritten` chunks before the cut
// hold zeros, as blocks a crash never wrote do.
struct CutCapture {
    int frames = 48;       // frames encoded
    int cutChunk = 40;
    bool insideChunk = true;
    int unwritten = 0;
    int width = 160;
    int height = 120;
    bool motionJpeg = false;
};

// Writes the capture to `path` and the same bytes up to the end of the last
// whole chunk to `whole`; false (with the reason in `error`) on failure.
bool CutCapture_Write(const CutCapture& capture, const QString& path, const QString& whole, QString& error);
