/*
 * Writes SER videos as a stream: a 178-byte header, the frames, then optionally one time per
 * frame. SERWriter works on a temporary file; Open writes the header with a provisional frame
 * count, WriteFrame appends pixels and collects times, and Close corrects the count, adds the
 * trailer and puts the file in place of the target. Cancel drops an unfinished file, and both Open
 * and the destructor go through it. The free functions do the byte work and can serve other
 * streams.
 */
#include "io/SERWriter.h"

#include "io/SERReader.h"
#include "io/SafeFile.h"

#include <QDataStream>
#include <QFile>
#include <QtEndian>

#include <vector>

namespace {
qint64 FrameBytes(int width, int height, int channels, int depth)
{
    // The first factor is widened so that the whole product is 64-bit: 640 x 480, 3 channels, 16
    // bits gives 1,843,200 bytes.
    return qint64(width) * height * channels * (depth == 16 ? 2 : 1);
}
}  // namespace

bool SER_WriteHeader(QDataStream& out, qint32 colorId, qint32 width, qint32 height, qint32 depth, qint32 frameCount,
                     qint64 dateTime, qint64 dateTimeUtc)
{
    if (out.status() != QDataStream::Ok)
        return false;
    // The order stays set on the stream; the trailer times written in Close rely on it.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("LUCAM-RECORDER", 14);
    // These seven fields follow 14 bytes of text, so the frame count, the last of them, lands at
    // byte 14 + 6 * 4 = 38, where SER_PatchFrameCount rewrites it.
    out << qint32(0) << colorId << qint32(0) << width << height << depth << frameCount;
    // Each of the three text fields must fill exactly 40 bytes, or the dates after them would miss
    // their places at 162 and 170.
    const QByteArray text = QByteArray("?") + QByteArray(39, '-');
    for (int i = 0; i < 3; ++i)
        out.writeRawData(text.constData(), 40);
    // A value that is no date (an older file's text, say) goes out as 0, unknown.
    out << (SER_IsDate(dateTime) ? dateTime : qint64(0)) << (SER_IsDate(dateTimeUtc) ? dateTimeUtc : qint64(0));
    return out.status() == QDataStream::Ok;
}

bool SER_WriteFrame(QDataStream& out, const cv::Mat& image)
{
    if (image.empty() || (image.depth() != CV_8U && image.depth() != CV_16U) ||
        (image.channels() != 1 && image.channels() != 3))
        return false;
    if (out.status() != QDataStream::Ok)
        return false;
    const int rowBytes = int(image.cols * image.elemSize());
    // Samples are stored little-endian, so a big-endian host converts each row in a buffer and
    // leaves the image as it is.
    if (Q_BYTE_ORDER == Q_BIG_ENDIAN && image.depth() == CV_16U) {
        std::vector<quint16> row(size_t(image.cols) * image.channels());
        for (int r = 0; r < image.rows; ++r) {
            qToLittleEndian<quint16>(image.ptr(r), qsizetype(row.size()), row.data());
            out.writeRawData(reinterpret_cast<const char*>(row.data()), rowBytes);
        }
        return out.status() == QDataStream::Ok;
    }
    if (image.isContinuous()) {
        const qint64 total = qint64(rowBytes) * image.rows;
        // writeRawData takes an int length: write very large frames in rows.
        if (total < (qint64(1) << 30))
            return out.writeRawData(reinterpret_cast<const char*>(image.data), int(total)) == total;
    }
    for (int r = 0; r < image.rows; ++r)
        if (out.writeRawData(reinterpret_cast<const char*>(image.ptr(r)), rowBytes) != rowBytes)
            return false;
    return out.status() == QDataStream::Ok;
}

bool SER_PatchFrameCount(QIODevice& device, qint32 frameCount)
{
    // The position is put back after the patch, so that what is written next lands after the
    // frames and not over the header.
    const qint64 end = device.pos();
    char raw[4];
    qToLittleEndian(frameCount, raw);
    if (!device.seek(38) || device.write(raw, 4) != 4)
        return false;
    return device.seek(end);
}

SERWriter::SERWriter() = default;

// Takes effect at the next Open, which writes the header; a file already open keeps its dates.
// Cancel does not clear them, so they hold for later files too.
void SERWriter::SetDates(qint64 local, qint64 utc)
{
    dateTime = local;
    dateTimeUtc = utc;
}

SERWriter::~SERWriter()
{
    Cancel();
}

bool SERWriter::Open(const QString& path, int w, int h, int c, int d, int announcedFrames)
{
    Cancel();
    lastError.clear();
    if (w <= 0 || h <= 0 || (c != 1 && c != 3) || (d != 8 && d != 16)) {
        lastError = QStringLiteral("SER frames of %1 x %2, %3 channels, %4 bits are not written").arg(w).arg(h).arg(c).arg(d);
        return false;
    }
    // A plain temporary renamed at Close, as the other streaming writers do:
    // a video of many megabytes is not synced to disk before the rename.
    temporary = SafeWrite_CreateTemporary(path);
    if (temporary.isEmpty()) {
        lastError = SafeWrite_CreateFailure(path, errno);
        return false;
    }
    file = std::make_unique<QFile>(temporary);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The error text is taken before Cancel destroys the file object.
        lastError = file->errorString();
        Cancel();
        return false;
    }
    stream = std::make_unique<QDataStream>(file.get());
    // Three channels are stored as ColorID 101, BGR, the order SERReader hands back without
    // conversion. The announced count only stands until Close patches in the real one.
    if (!SER_WriteHeader(*stream, c == 3 ? 101 : 0, w, h, d, qMax(0, announcedFrames), dateTime, dateTimeUtc)) {
        lastError = file->errorString();
        Cancel();
        return false;
    }
    target = path;
    width = w;
    height = h;
    channels = c;
    depth = d;
    return true;
}

bool SERWriter::WritePixels(const cv::Mat& image)
{
    if (!file) {
        lastError = QStringLiteral("no SER file is being written");
        return false;
    }
    // The header fixes one size and format for all frames, and readers find frame N by
    // multiplying, so a differing frame would shift those after it.
    if (image.cols != width || image.rows != height || image.channels() != channels ||
        image.depth() != (depth == 16 ? CV_16U : CV_8U)) {
        lastError = QStringLiteral("frame of %1 x %2, %3 channels does not match the SER file").arg(image.cols).arg(image.rows).arg(image.channels());
        return false;
    }
    if (!SER_WriteFrame(*stream, image)) {
        // The file system's word (a full disk, a quota).
        lastError = file->errorString();
        return false;
    }
    return true;
}

bool SERWriter::WriteFrame(const cv::Mat& image, const std::optional<qint64>& frameTime)
{
    if (!WritePixels(image))
        return false;
    // A time that is no date counts as none: the trailer is written only when
    // every frame has its date.
    if (frameTime && SER_IsDate(*frameTime))
        frameTimes.push_back(*frameTime);
    else
        frameWithoutTime = true;
    return true;
}

int SERWriter::FramesWritten() const
{
    if (!file)
        return 0;
    // Derived from the file position, so frames written through Stream() count as well and a
    // partial frame is rounded away: 640 x 480 grey at position 921,778 gives 3.
    const qint64 frames = (file->pos() - SER_HEADER_SIZE) / FrameBytes(width, height, channels, depth);
    return int(qMin<qint64>(frames, 0x7fffffff));
}

// Usable only between a successful Open and the next Close or Cancel; outside that there is no
// stream to refer to.
QDataStream& SERWriter::Stream()
{
    return *stream;
}

bool SERWriter::Close()
{
    if (!file)
        return false;
    const int written = FramesWritten();
    bool ok = stream->status() == QDataStream::Ok && SER_PatchFrameCount(*file, written);
    // The trailer follows the last whole frame, one time a frame in order.
    if (ok && written > 0 && !frameWithoutTime && frameTimes.size() == size_t(written)) {
        for (qint64 t : frameTimes)
            *stream << t;
        ok = stream->status() == QDataStream::Ok;
    }
    // Buffered bytes may fail only when they reach the disk, so the flush and the error check
    // after closing both decide the outcome.
    ok = ok && file->flush();
    QString why = file->errorString();
    // The stream holds a plain pointer to the file, so it goes first.
    stream.reset();
    file->close();
    if (ok && file->error() != QFileDevice::NoError) {
        ok = false;
        why = file->errorString();
    }
    file.reset();
    if (!SafeWrite_FinishTemporary(temporary, target, ok)) {
        // The name is forgotten on both outcomes, so a later Cancel does not try to remove that
        // path.
        temporary.clear();
        lastError = ok ? SafeWrite_RenameFailure(target, errno) : why;
        return false;
    }
    temporary.clear();
    return true;
}

void SERWriter::Cancel()
{
    frameTimes.clear();
    frameWithoutTime = false;
    stream.reset();
    // Destroying the file closes it before the removal, since some platforms do not delete an open
    // file. lastError is left alone, so Open's reason survives.
    file.reset();
    if (!temporary.isEmpty())
        QFile::remove(temporary);
    temporary.clear();
}
