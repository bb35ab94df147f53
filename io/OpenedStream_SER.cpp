/*
 * Hands the SER header and each frame to the SER writer with the stream as first argument, and
 * returns its success or failure unchanged.
 */
#include "io/OpenedStream.h"

#include "io/SERWriter.h"

#include <QDataStream>

bool OpenedStream::WriteHeaderSER(std::int32_t ColorID, std::int32_t ImageWidth, std::int32_t ImageHeight,
                                  std::int32_t PixelDepthPerPlane, std::int32_t FrameCount, QDataStream& out)
{
    return SER_WriteHeader(out, ColorID, ImageWidth, ImageHeight, PixelDepthPerPlane, FrameCount);
}

bool OpenedStream::WriteFrameSER(const cv::Mat& image, QDataStream& out)
{
    return SER_WriteFrame(out, image);
}
