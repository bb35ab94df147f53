#include "io/SERReader.h"

#include "io/ColorIdCodes.h"
#include "io/FileNames.h"
#include "io/ImageHeader.h"

#include <QFileInfo>
#include <QtEndian>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// SER ColorID to the application's decode code and the planes per pixel.
bool SERColor_Map(std::int32_t serColorId, int& colorID, int& planes)
{
    switch (serColorId) {
    case 0: colorID = 1; planes = 1; return true;
    case 8: colorID = 3; planes = 1; return true;
    case 9: colorID = 4; planes = 1; return true;
    case 10: colorID = 5; planes = 1; return true;
    case 11: colorID = 6; planes = 1; return true;
    case 100: colorID = 7; planes = 3; return true;
    case 101: colorID = 8; planes = 3; return true;
    default: colorID = 0; planes = 0; return false;
    }
}

// Dates of SER files: 100 ns ticks since 0001-01-01, from 1970 to 2199.
constexpr qint64 kTicks1970 = 621355968000000000LL;
constexpr qint64 kTicks2200 = kTicks1970 + 84006LL * 864000000000LL;

// Trailer times looked at from each end of the trailer, whatever its length.
constexpr qint64 kTrailerSampled = 4096;

}  // namespace

bool SER_IsDate(qint64 ticks)
{
    return ticks >= kTicks1970 && ticks < kTicks2200;
}

QString SER_ByteOrderLine(const StructSERHeader& header)
{
    if (header.LittleEndian == 0)
        return QString();
    // Every SER holds its 16-bit samples little-endian, whatever this field says.
    if (header.PixelDepthWorking == 16)
        return QStringLiteral("SERLittleEndian : %1  16-bit samples read little-endian, as for 0").arg(header.LittleEndian);
    return QStringLiteral("SERLittleEndian : %1  8-bit samples, one byte each").arg(header.LittleEndian);
}

SERReader::SERReader() = default;

SERReader::~SERReader()
{
    Close();
}

qint64 SERReader::FrameSize() const
{
    const qint64 bytesPerSample = header.PixelDepthWorking == 16 ? 2 : 1;
    return qint64(header.ImageWidth) * qint64(header.ImageHeight) * qint64(planes) * bytesPerSample;
}

int SERReader::Open(const QString& name, int& c)
{
    Close();
    lastError.clear();
    c = 0;
    if (!IsRegularFile(name)) {
        lastError = QFileInfo::exists(name) ? QStringLiteral("not a regular file") : QStringLiteral("cannot open the file");
        return 0;
    }
    file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        lastError = QStringLiteral("cannot open the file");
        return 0;
    }
    char raw[SER_HEADER_SIZE];
    if (file->read(raw, sizeof raw) != qint64(sizeof raw)) {
        lastError = QStringLiteral("file shorter than a SER header");
        return 0;
    }
    const QByteArray id(raw, 14);
    const int zero = id.indexOf('\0');
    std::int32_t v[7];
    for (int i = 0; i < 7; ++i)
        v[i] = qFromLittleEndian<qint32>(raw + 14 + 4 * i);
    const std::int32_t luId = v[0], serColorId = v[1], littleEndian = v[2], width = v[3], height = v[4],
                       depth = v[5], frameCountField = v[6];
    const std::int32_t working = std::uint32_t(depth) > 8u ? 16 : depth;

    if (width <= 0 || height <= 0) {
        lastError = QStringLiteral("image size %1 x %2 in the header is not valid").arg(width).arg(height);
        return 0;
    }
    // The limit of every frame the program decodes, Bayer decodings included.
    if (qint64(width) * height > kImageFileMaxPixels) {
        lastError = QStringLiteral("frames of %1 x %2 pixels are too large (over %3 Mpixels)")
                        .arg(width)
                        .arg(height)
                        .arg(kImageFileMaxPixels / 1000000);
        return 0;
    }
    // Depths beyond 16 bits (and negative ones) are no SER data we can hold.
    if (depth < 8 || depth > 16) {
        lastError = QStringLiteral("pixel depth %1 in the header is not read (8 to 16 bits only)").arg(depth);
        return 0;
    }
    int mappedColor = 0;
    int mappedPlanes = 0;
    if (!SERColor_Map(serColorId, mappedColor, mappedPlanes)) {
        lastError = QStringLiteral("ColorID %1 in the header is not read").arg(serColorId);
        return 0;
    }

    header.FileID = QString::fromLatin1(zero >= 0 ? id.left(zero) : id);
    header.LuID = luId;
    header.ColorID = serColorId;
    header.LittleEndian = littleEndian;
    header.ImageWidth = width;
    header.ImageHeight = height;
    header.PixelDepth = depth;
    header.PixelDepthWorking = working;
    // Older writers put text in these fields ("01011900", "00000000"): no date.
    const qint64 dateTime = qFromLittleEndian<qint64>(raw + 162);
    const qint64 dateTimeUtc = qFromLittleEndian<qint64>(raw + 170);
    header.DateTime = SER_IsDate(dateTime) ? dateTime : 0;
    header.DateTime_UTC = SER_IsDate(dateTimeUtc) ? dateTimeUtc : 0;
    planes = mappedPlanes;

    auto refuse = [this](const QString& why) {
        lastError = why;
        header = StructSERHeader();
        planes = 0;
        trailerOffset = 0;
        trailerFile.reset();
        return 0;
    };
    const qint64 frameSize = FrameSize();
    const qint64 data = file->size() - SER_HEADER_SIZE;
    if (frameSize > data)
        return refuse(QStringLiteral("frames of %1 x %2 do not fit in the file").arg(width).arg(height));
    // A trailer of one time a frame may follow the frames: with the header's
    // count, right after that many frames; without one (0 or below), it shares
    // the file's bytes with the frames in the ratio 8 to a frame, and only
    // times in order tell it from pixels: nearly all dates of one capture
    // that do not decrease, not all one value (FrameTimes_LookInOrder).
    framesInFile = data / frameSize;
    if (frameCountField > 0 && data / (frameSize + 8) >= frameCountField) {
        if (FindFrameTimes(SER_HEADER_SIZE + qint64(frameCountField) * frameSize, frameCountField, false))
            framesInFile = frameCountField;
    } else if (frameCountField <= 0 && data % (frameSize + 8) == 0) {
        const qint64 withTimes = data / (frameSize + 8);
        if (FindFrameTimes(SER_HEADER_SIZE + withTimes * frameSize, withTimes, true))
            framesInFile = withTimes;
    }
    qint64 count = framesInFile;
    if (frameCountField > 0 && frameCountField < count)
        count = frameCountField;
    if (count < 1)
        return refuse(QStringLiteral("file too short for one frame of %1 bytes").arg(frameSize));
    count = std::min<qint64>(count, 0x7fffffff);
    header.FrameCount = frameCountField != 0 ? frameCountField : std::int32_t(count);
    frameCount = int(count);
    if (!file->seek(SER_HEADER_SIZE))
        return refuse(QStringLiteral("cannot open the file"));
    fileName = name;
    colorID = mappedColor;
    c = mappedColor;
    currentFrame = 0;
    frameChannels = 0;
    seekCount = 0;
    return int(count);
}

namespace {

// The frames of one capture lie within this of its middle time: a month
// of 100 ns ticks. Pixels that read as dates step by far more (a unit of
// the top 16-bit sample is 2^48 ticks, 326 days).
constexpr qint64 kCaptureSpan = 30LL * 864000000000LL;

// Times told from pixels by their look alone (no count in the header to
// place them): nearly all of them dates of the capture in order, a few
// exceptions allowed among many, one in ten (a zero, a clock set back, a
// time far from the others); and at least two different times among them
// (flat frames repeat one value; a clock coarser than the frame rate repeats
// each time for a few frames). One time alone is in order.
bool FrameTimes_LookInOrder(const std::vector<qint64>& times)
{
    std::vector<qint64> dates;
    for (const qint64 t : times)
        if (SER_IsDate(t))
            dates.push_back(t);
    if (dates.empty())
        return false;
    std::nth_element(dates.begin(), dates.begin() + std::ptrdiff_t(dates.size() / 2), dates.end());
    const qint64 middle = dates[dates.size() / 2];
    // Each time of the capture against the one before it: a time out of
    // step (one set back, or one ahead that the next returns from) costs one.
    size_t exceptions = 0;
    bool distinct = false;
    qint64 previous = 0;
    bool first = true;
    for (const qint64 t : times) {
        if (!SER_IsDate(t) || t < middle - kCaptureSpan || t > middle + kCaptureSpan) {
            ++exceptions;
            continue;
        }
        if (!first && t < previous)
            ++exceptions;
        distinct = distinct || (!first && t != previous);
        previous = t;
        first = false;
    }
    return exceptions <= times.size() / 10 && (distinct || times.size() == 1);
}

}  // namespace

bool SERReader::FindFrameTimes(qint64 offset, qint64 frames, bool ordered)
{
    trailerOffset = 0;
    trailerFile.reset();
    if (frames < 1 || offset + 8 * frames > file->size())
        return false;
    // The first and last few are looked at, whatever the file's length.
    const qint64 sampled = std::min<qint64>(frames, kTrailerSampled);
    std::vector<qint64> times;
    for (qint64 start : {qint64(0), std::max(sampled, frames - sampled)}) {
        const qint64 count = std::min(sampled, frames - start);
        if (count <= 0)
            break;
        QByteArray bytes(int(8 * count), '\0');
        if (!file->seek(offset + 8 * start) || file->read(bytes.data(), bytes.size()) != bytes.size())
            return false;
        for (qint64 i = 0; i < count; ++i)
            times.push_back(qFromLittleEndian<qint64>(bytes.constData() + 8 * i));
    }
    // Where the header's count places them, dates between 1970 and 2200:
    // pixels rarely pass for a run of them.
    if (ordered ? !FrameTimes_LookInOrder(times) : !std::all_of(times.begin(), times.end(), SER_IsDate))
        return false;
    trailerFile = std::make_unique<QFile>(file->fileName());
    if (!trailerFile->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        trailerFile.reset();
        return false;
    }
    trailerOffset = offset;
    return true;
}

bool SERReader::FrameTime(int N, qint64& ticks) const
{
    if (!trailerFile || N < 0 || N >= frameCount)
        return false;
    char raw[8];
    if (!trailerFile->seek(trailerOffset + 8 * qint64(N)) || trailerFile->read(raw, 8) != 8)
        return false;
    // A time between the ends looked at at the open may still be no date.
    const qint64 value = qFromLittleEndian<qint64>(raw);
    if (!SER_IsDate(value))
        return false;
    ticks = value;
    return true;
}

bool SERReader::GetFrame(int N, cv::Mat& image, int c, int& channels, double scale)
{
    if (!file || !file->isOpen() || planes == 0) {
        lastError = QStringLiteral("no SER file is open");
        return false;
    }
    if (N < 0 || N >= frameCount) {
        lastError = QStringLiteral("frame %1 is not in the file (%2 frames)").arg(N).arg(frameCount);
        return false;
    }
    const bool colourFile = planes == 3;
    const bool accepted = c == 1 || (c >= 3 && c <= 6) || (colourFile && (c == 7 || c == 8));
    if (!accepted) {
        lastError = QStringLiteral("colorID %1 does not decode this file").arg(c);
        return false;
    }
    const qint64 frameSize = FrameSize();
    const qint64 start = SER_HEADER_SIZE + qint64(N) * frameSize;
    // Frames read in order follow each other: no seek.
    if (file->pos() != start) {
        ++seekCount;
        if (!file->seek(start)) {
            lastError = QStringLiteral("cannot reach frame %1").arg(N);
            return false;
        }
    }
    const bool wide = header.PixelDepthWorking == 16;
    cv::Mat out;
    try {
        cv::Mat raw(header.ImageHeight, header.ImageWidth, CV_MAKETYPE(wide ? CV_16U : CV_8U, planes));
        if (file->read(reinterpret_cast<char*>(raw.data), frameSize) != frameSize) {
            lastError = QStringLiteral("short read in frame %1").arg(N);
            return false;
        }
        // Samples are stored little-endian: nothing to do on such a host.
        if (wide)
            qFromLittleEndian<quint16>(raw.data, qsizetype(raw.total() * raw.channels()), raw.data);
        if (c >= 3 && c <= 6 && colourFile) {
            out = raw;
        } else if (c == 1) {
            if (colourFile)
                cv::cvtColor(raw, out, header.ColorID == 100 ? cv::COLOR_RGB2GRAY : cv::COLOR_BGR2GRAY);
            else
                out = raw;
        } else if (c >= 3 && c <= 6) {
            QString reason;
            if (!ColorId_Demosaic(raw, c, BayerTable::Video, out, &reason)) {
                lastError = QStringLiteral("frame %1 not decoded: %2").arg(N).arg(reason);
                return false;
            }
        } else if (c == 7) {
            cv::cvtColor(raw, out, cv::COLOR_RGB2BGR);
        } else {
            out = raw;
        }
        if (out.depth() != CV_8U && scale != 1.0)
            out.convertTo(out, out.type(), scale);
    } catch (const cv::Exception& e) {
        lastError = QStringLiteral("frame %1 not decoded: %2").arg(N).arg(QString::fromLocal8Bit(e.what()));
        return false;
    } catch (const std::bad_alloc&) {
        lastError = QStringLiteral("not enough memory for frame %1").arg(N);
        return false;
    }
    // A fresh buffer per frame: the image never shares memory with the reader.
    image = out;
    channels = out.channels();
    frameChannels = channels;
    currentFrame = N;
    return true;
}

void SERReader::Close()
{
    if (file) {
        file->close();
        file.reset();
    }
    trailerFile.reset();
    trailerOffset = 0;
    frameCount = 0;
    framesInFile = 0;
    header = StructSERHeader();
    fileName.clear();
    currentFrame = 0;
    colorID = 0;
    planes = 0;
    frameChannels = 0;
}
