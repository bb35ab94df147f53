#pragma once
#include <QString>
#include <opencv2/core.hpp>
#include <memory>

class QDataStream;
class QIODevice;
class QFile;

// The 178-byte SER header ("LUCAM-RECORDER", LuID 0, ColorID, LittleEndian 0,
// width, height, depth, frame count, three 40-byte text blocks and the two
// date texts). Sets the stream to little-endian. False, writing nothing, when
// the stream's status is not Ok.
bool SER_WriteHeader(QDataStream& out, qint32 colorId, qint32 width, qint32 height, qint32 depth, qint32 frameCount);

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

    // channels 1 (ColorID 0) or 3 (ColorID 101, blue-green-red); depth 8 or 16.
    // announcedFrames goes into the header until Close corrects it.
    bool Open(const QString& path, int width, int height, int channels, int depth, int announcedFrames);
    // One frame of exactly the announced size, channels and depth.
    bool WriteFrame(const cv::Mat& image);
    // Sets FrameCount to the whole frames in the file and renames it over the target.
    bool Close();
    // Drops the temporary file.
    void Cancel();

    bool IsOpen() const { return file != nullptr; }
    int FramesWritten() const;
    // The stream on the temporary file, for code that writes frames itself.
    QDataStream& Stream();
    QString GetLastError() const { return lastError; }

private:
    std::unique_ptr<QFile> file;
    QString temporary;
    std::unique_ptr<QDataStream> stream;
    QString target;
    int width = 0;
    int height = 0;
    int channels = 0;
    int depth = 0;
    QString lastError;
};
