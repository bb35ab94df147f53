#pragma once
#include <QFile>
#include <QString>
#include <opencv2/core.hpp>
#include <cstdint>
#include <memory>

// The header of a SER video as the reader keeps it.
struct StructSERHeader {
    QString FileID;
    std::int32_t LuID = 0;
    std::int32_t ColorID = 0;
    std::int32_t LittleEndian = 0;
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::int32_t PixelDepth = 0;         // as read
    std::int32_t PixelDepthWorking = 0;  // 8 or 16
    std::int32_t FrameCount = 0;         // as read; when 0 there, as counted from the file
    char Observer[40] = {};
    char Instrument[40] = {};
    char Telescope[40] = {};
    std::int64_t DateTime = 0;           // 100 ns ticks since 0001-01-01, local time; 0 unknown or no date
    std::int64_t DateTime_UTC = 0;
};

// Size of the fixed SER header in bytes.
constexpr int SER_HEADER_SIZE = 178;

// True for a SER date or frame time of the years 1970 to 2199 (100 ns ticks
// since 0001-01-01). Anything else is no date: 0, unknown, where it is kept.
bool SER_IsDate(qint64 ticks);

// How the samples of a SER whose LittleEndian field is not 0 are read, as a
// log line; empty for 0.
QString SER_ByteOrderLine(const StructSERHeader& header);

// Reads the frames of one SER video straight from the file.
class SERReader
{
public:
    SERReader();
    ~SERReader();
    SERReader(const SERReader&) = delete;
    SERReader& operator=(const SERReader&) = delete;

    // Opens a SER file; returns the frame count, 0 on failure (GetLastError
    // tells why). colorID receives the decode code of the file's ColorID:
    // 0 MONO -> 1, 8..11 Bayer -> 3..6, 100 RGB -> 7, 101 BGR -> 8.
    // Refused: a path that is no regular file (never opened), width or height <= 0, depth outside 8..16, unknown ColorID, no
    // whole frame. The count is capped by the frames the file holds; a trailer
    // of frame times after the frames is never taken for frames.
    int Open(const QString& fileName, int& colorID);

    // Frame N (0-based) decoded by colorID c (1 grey, 3..6 Bayer RGGB, GRBG,
    // GBRG, BGGR, 7 RGB, 8 BGR); 16-bit frames are multiplied by scale.
    // False (image unchanged) for a colorID that does not fit the file, a
    // frame outside the file or a short read.
    bool GetFrame(int N, cv::Mat& image, int c, int& channels, double scale);

    void Close();

    const StructSERHeader& GetHeader() const { return header; }
    void SetHeader(const StructSERHeader& h) { header = h; }
    int GetWidth() const { return header.ImageWidth; }
    int GetHeight() const { return header.ImageHeight; }
    int GetChannels() const { return planes; }
    // The frames that can be read: the header's count capped by the file.
    int GetFrameCount() const { return frameCount; }
    // The whole frames the file holds (its trailer of frame times left out).
    qint64 GetFramesInFile() const { return framesInFile; }
    // True when the file ends with one 64-bit time per frame (100 ns ticks
    // since 0001-01-01, UTC); FrameTime then gives frame N's.
    bool HasFrameTimes() const { return trailerOffset > 0; }
    bool FrameTime(int N, qint64& ticks) const;
    void SetColorId(int c) { colorID = c; }
    int GetColorId() const { return colorID; }
    int GetSERColorId() const { return header.ColorID; }
    int GetPixelDepth() const { return header.PixelDepth; }
    int GetPixelDepthWorking() const { return header.PixelDepthWorking; }
    int GetFrameChannels() const { return frameChannels; }
    int GetCurrentFrame() const { return currentFrame; }
    QString GetFileName() const { return fileName; }
    QFile* GetFile() const { return file.get(); }
    // One line telling why the last Open or GetFrame failed.
    QString GetLastError() const { return lastError; }
    // Number of seeks done by GetFrame since the open (sequential reads do none).
    int GetSeekCount() const { return seekCount; }

    // Bytes of one frame: width x height x planes x bytes per sample.
    qint64 FrameSize() const;

private:
    // Takes the frames bytes at offset for their trailer of times when they
    // look like one: all dates, or, ordered, nearly all dates of one capture
    // in order and not all one value.
    bool FindFrameTimes(qint64 offset, qint64 frames, bool ordered);

    QString fileName;
    std::unique_ptr<QFile> file;
    int currentFrame = 0;
    int colorID = 0;
    int planes = 0;
    int frameChannels = 0;
    int seekCount = 0;
    int frameCount = 0;
    qint64 framesInFile = 0;
    // Where the trailer of frame times starts, 0 without one.
    qint64 trailerOffset = 0;
    std::unique_ptr<QFile> trailerFile;
    StructSERHeader header;
    QString lastError;
};
