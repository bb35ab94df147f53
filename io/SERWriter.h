#pragma once
#include <QString>
#include <opencv2/core.hpp>
#include <memory>
#include <optional>
#include <vector>

class QDataStream;
class QIODevice;
class QFile;

// The 178-byte SER header ("LUCAM-RECORDER", LuID 0, ColorID, LittleEndian 0,
// width, height, depth, frame count, three 40-byte text blocks and the two
// 64-bit dates, local and UTC, in 100 ns ticks since 0001-01-01; 0 is an
// unknown date, and a value outside 1970-2199 is written as 0). Sets the stream to little-endian. False, writing nothing,
// when the stream's status is not Ok.
bool SER_WriteHeader(QDataStream& out, qint32 colorId, qint32 width, qint32 height, qint32 depth, qint32 frameCount,
                     qint64 dateTime = 0, qint64 dateTimeUtc = 0);

// The pixel block of an 8- or 16-bit unsigned image of 1 or 3 channels, rows
// top down, 16-bit samples little-endian. False for other types or a stream error.
bool SER_WriteFrame(QDataStream& out, const cv::Mat& image);

// Rewrites the FrameCount field of a SER file being written and returns to the end.
bool SER_PatchFrameCount(QIODevice& device, qint32 frameCount);

// Writes a SER video through a temporary name: the target appears only when
// Close succeeds, with FrameCount set to the frames actually written. A writer
// destroyed or cancelled before Close leaves any old file as it was.
class SERWriter
{
public:
    SERWriter();
    ~SERWriter();
    SERWriter(const SERWriter&) = delete;
    SERWriter& operator=(const SERWriter&) = delete;

    // The header's two dates for the next Open (both 0, unknown, by default).
    void SetDates(qint64 dateTime, qint64 dateTimeUtc);
    // channels 1 (ColorID 0) or 3 (ColorID 101, blue-green-red); depth 8 or 16.
    // announcedFrames goes into the header until Close corrects it.
    bool Open(const QString& path, int width, int height, int channels, int depth, int announcedFrames);
    // One frame of exactly the announced size, channels and depth; with its
    // time (UTC ticks), kept for the trailer (a time outside 1970-2199 is none).
    bool WriteFrame(const cv::Mat& image, const std::optional<qint64>& frameTime = std::nullopt);
    // Sets FrameCount to the whole frames in the file, writes the trailer of
    // frame times when every frame came with one, and renames the file over
    // the target.
    bool Close();
    // Drops the temporary file.
    void Cancel();

    bool IsOpen() const { return file != nullptr; }
    int FramesWritten() const;
    // The stream on the temporary file, for code that writes frames itself.
    QDataStream& Stream();
    QString GetLastError() const { return lastError; }

private:
    bool WritePixels(const cv::Mat& image);

    std::unique_ptr<QFile> file;
    QString temporary;
    std::unique_ptr<QDataStream> stream;
    QString target;
    int width = 0;
    int height = 0;
    int channels = 0;
    int depth = 0;
    qint64 dateTime = 0;
    qint64 dateTimeUtc = 0;
    std::vector<qint64> frameTimes;
    bool frameWithoutTime = false;
    QString lastError;
};
