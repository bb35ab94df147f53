#pragma once
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>
#include <vector>

struct StructImageInVideo;

// Stream files written byte by byte or through independent encoders, for the
// loaded-source tests.

// The two header dates and the trailer of frame times of a SER (100 ns
// ticks since 0001-01-01); none by default.
struct FixtureSerTimes {
    long long dateTime = 0;
    long long dateTimeUtc = 0;
    std::vector<long long> frames;
};
// A SER file: 178-byte header, then the frames as they are in memory
// (16-bit samples little-endian), then the frame times when given.
// serColorId 0 mono, 101 BGR, 100 RGB. frameCountField is written as the
// header's FrameCount (-1: the real count).
bool Fixture_WriteSer(const QString& path, const std::vector<cv::Mat>& frames, int serColorId,
                      int frameCountField = -1, const FixtureSerTimes& times = {});
// PNG files "frame_<n>.png" through OpenCV's encoder; the names in frame order.
QStringList Fixture_WritePngList(const QString& folder, const std::vector<cv::Mat>& frames);
// Frames of a reproducible random pattern (same seed, same frames).
std::vector<cv::Mat> Fixture_RandomFrames(int count, int width, int height, int type, unsigned seed);

// Every frame record's target found at target moved by a whole-pixel jitter
// of up to 3 pixels (x then y per record, MT19937 of seed).
void Fixture_JitterTargets(std::vector<StructImageInVideo>& records, const cv::Rect& target, unsigned seed);

// The loaded source holds a pixmap, which needs a GUI application: one
// offscreen application for the whole test run.
void Fixture_EnsureGuiApplication();

// A grey raw-video AVI of 8-bit one-channel frames, through our AVI writer.
bool Fixture_WriteAviGrey(const QString& path, const std::vector<cv::Mat>& frames);
