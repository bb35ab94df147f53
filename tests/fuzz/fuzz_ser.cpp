// One SER file: opened, then its first, last and second frame in several
// decodings, their times and the dates an export of it would write.
#include "FuzzSupport.h"
#include "io/SERReader.h"
#include "io/SERWriter.h"

#include <QBuffer>
#include <QDataStream>
#include <QtEndian>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("video.ser"));
    SERReader reader;
    int colorID = 0;
    const int count = reader.Open(path, colorID);
    if (count <= 0)
        return 0;
    const StructSERHeader& header = reader.GetHeader();
    // Dates are dates of 1970-2199 or 0, and an export writes them as read.
    for (qint64 date : {header.DateTime, header.DateTime_UTC})
        if (date != 0 && !SER_IsDate(date))
            std::abort();
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    if (!SER_WriteHeader(out, 0, 1, 1, 8, count, header.DateTime, header.DateTime_UTC) ||
        qFromLittleEndian<qint64>(written.constData() + 162) != header.DateTime ||
        qFromLittleEndian<qint64>(written.constData() + 170) != header.DateTime_UTC)
        std::abort();
    if ((header.LittleEndian != 0) == SER_ByteOrderLine(header).isEmpty())
        std::abort();
    for (int n : {0, 1, count - 1}) {
        for (int c : {colorID, 1, 3, 7}) {
            cv::Mat frame;
            int channels = 0;
            reader.GetFrame(n, frame, c, channels, 2.0);
        }
        qint64 ticks = 0;
        if (reader.FrameTime(n, ticks) && !SER_IsDate(ticks))
            std::abort();
    }
    // Without a count (0 or below) a trailer's times are nearly all dates in
    // order, at most one in ten no date or a step back, and not all one value
    // (every time looked at, for a trailer the reader looks at whole).
    const bool counted = qFromLittleEndian<qint32>(data + 38) > 0;
    if (!counted && reader.HasFrameTimes() && count <= 8192) {
        int exceptions = 0;
        bool distinct = false, seen = false;
        qint64 previous = 0;
        for (int n = 0; n < count; ++n) {
            qint64 ticks = 0;
            if (!reader.FrameTime(n, ticks)) {
                ++exceptions;
                continue;
            }
            exceptions += seen && ticks < previous ? 1 : 0;
            distinct = distinct || (seen && ticks != previous);
            previous = ticks;
            seen = true;
        }
        if (exceptions > count / 10 || (count > 1 && !distinct))
            std::abort();
    }
    reader.Close();
    return 0;
}
