#pragma once
#include <QString>
#include <opencv2/core.hpp>
#include <vector>

// AVI files written byte by byte in the layout capture programs write for
// uncompressed frames: a DIB stream ("DIB "), rows bottom-up and padded to
// 4 bytes, 8-bit frames with a 256-entry palette in the stream format.
struct DibAviLayout {
    // Palette entries as red, green, blue; empty: a grey ramp (entry k = k).
    std::vector<cv::Vec3b> palette;
    // The main header's total frames and the stream header's length; -1
    // writes the frames written.
    long long totalFrames = -1;
    long long streamLength = -1;
    // An idx1 index after the frames.
    bool index = true;
    // The RIFF and movi sizes left 0, as a capture that stopped leaves them.
    bool sizesUnwritten = false;
};

// frames: 8UC1 palette indices or 8UC3 blue-green-red pictures, all of one
// size and type. False on a write error or mixed frames.
bool DibAvi_Write(const QString& path, const std::vector<cv::Mat>& frames, const DibAviLayout& layout = {});
