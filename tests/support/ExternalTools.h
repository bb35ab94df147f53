#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

// Independent command-line peers (ffmpeg, ffprobe, dcraw_emu) that the tests
// cross-check our readers and writers against. scripts/deps.sh installs them.

// The tool's full path on PATH, empty when it is missing.
QString ExternalTool_Find(const QString& name);

struct ExternalToolResult {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the tool found on PATH with the arguments and waits for it.
ExternalToolResult ExternalTool_Run(const QString& name, const QStringList& arguments, int timeoutMs = 60000);

// Decodes every frame of a video with ffmpeg (those that decode, however
// many do not) into 8-bit frames of the given
// pixel format ("gray" or "bgr24"), converted with the scaler flags given
// (by default accurate rounding, as our reader converts; empty: ffmpeg's own
// choice); empty on failure.
std::vector<cv::Mat> Ffmpeg_DecodeFrames(const QString& video, const QString& pixelFormat, int width, int height,
                                         const QString& scalerFlags = QStringLiteral("bicubic+accurate_rnd+bitexact"));

// Reads `key=value` lines (ffprobe's default writer) into a list of pairs.
QList<QPair<QString, QString>> Ffprobe_Entries(const QString& file, const QStringList& extraArguments);

// A 16-bit grey image as Pillow decodes it: "mode width height" and the MD5
// of its samples packed as 16-bit little-endian, from the system interpreter
// (Pillow opens 16-bit grey PNG in its 32-bit mode "I"); empty on failure.
QString PillowDigest(const QString& path);
// The same line for a 16-bit one-channel image in memory.
QString MatDigest(const cv::Mat& image);
// astropy's verdict on each FITS file, one line a file: "ok" when
// astropy.io.fits opens it and its verify finds nothing to report (warnings
// count), else "not ok: " and what astropy said; empty when astropy cannot
// be run.
QStringList Astropy_Verify(const QStringList& paths);
// What the system interpreter (the one with Pillow and numpy) prints for
// script run with the arguments; empty on failure.
QString SystemPython_Output(const QString& script, const QStringList& arguments);
// image run through script by the system interpreter (it has python3-opencv):
// image is written as a PNG in folder, the script gets its path, the output's
// path and the arguments, and the output it writes is read back. Empty, with
// the reason in error, on failure.
cv::Mat SystemPython_ImageThroughScript(const QString& folder, const QByteArray& script, const cv::Mat& image,
                                        const QStringList& arguments, QString& error);
