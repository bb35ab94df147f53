#pragma once
#include <QString>

#include <functional>

class AVIReader;

// What this process reads (/proc/self/io): bytes handed out by read calls,
// the calls, and the bytes that came from the disk.
struct ReadCost {
    long long bytes = 0;
    long long calls = 0;
    long long disk = 0;
};

// The reads `work` makes (all 0 when /proc/self/io cannot be read).
ReadCost ReadCost_Of(const std::function<void()>& work);
// FFmpeg's own open of a file, avformat_open_input and
// avformat_find_stream_info: the floor of the AVI reader's open, which makes
// the same calls first. False when either fails.
bool ReadCost_FfmpegOpen(const QString& path);

// The AVI reader's open of a file beside FFmpeg's, FFmpeg's first.
struct AviOpenCost {
    bool peerOpened = false;
    ReadCost peer;
    int opened = 0; // the reader's frame count
    int colorID = 0;
    ReadCost ours;
};
AviOpenCost ReadCost_AviOpen(AVIReader& reader, const QString& path);
