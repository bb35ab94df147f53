#pragma once
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>
#include <cstdint>
#include <vector>

#include "io/OpenedStreamMode.h"

class MainWindow;

// The loaded source: what is loaded and the application's current image.
class OpenedStream
{
public:
    explicit OpenedStream(MainWindow* mainWindow);
    ~OpenedStream();
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;

    bool IsAnythingLoaded() const { return mode != NOTHING_IS_LOADED; }
    bool IsFileLoaded() const { return mode == FILE_IS_LOADED; }
    bool IsStreamLoaded() const { return mode > FILE_IS_LOADED; }
    void SetLoadMode(int newMode) { mode = newMode; }

    cv::Mat currentImage;
    cv::Mat secondImage;
    QPixmap displayPixmap;
    QStringList filesList;
    QString fileName;
    std::uint32_t framesCount = 0;
    int position = 0;
    double width = 0;
    double height = 0;
    int channels = 0;
    int channelsStored = 0;
    int colorID = 0;
    cv::Mat darkImage;
    cv::Mat flatImage;
    QString darkFileName;
    QString flatFileName;
    int mode = NOTHING_IS_LOADED;
    int FitsOrientation = 1;
    double ScaleFactor = 1.0;

private:
    MainWindow* mainWindow;

    // --- SER writing (io/OpenedStream_SER.cpp) ---
public:
    // The 178-byte SER header on a stream open for writing (sets it to
    // little-endian). False, writing nothing, when the stream is not Ok.
    // For a safe file with FrameCount corrected at the end, see SERWriter.
    static bool WriteHeaderSER(std::int32_t ColorID, std::int32_t ImageWidth, std::int32_t ImageHeight,
                               std::int32_t PixelDepthPerPlane, std::int32_t FrameCount, class QDataStream& out);
    // The pixel block of an 8/16-bit image of 1 or 3 channels as it stands.
    static bool WriteFrameSER(const cv::Mat& image, class QDataStream& out);
};
