#pragma once

// The FFmpeg types the video reader and writer hold by pointer: their headers
// need none of FFmpeg's.
struct AVFormatContext;
struct AVCodecContext;
struct SwsContext;
struct AVFrame;
struct AVPacket;
