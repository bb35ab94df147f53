/*
 * Measures what a piece of work reads, as bytes, calls and disk traffic, by taking the kernel's
 * counters before and after it. On top of that it opens one AVI with FFmpeg and with the reader,
 * so their costs can be compared.
 */
#include "support/ReadCost.h"

#include "io/AVIReader.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// The counters so far, read in one call whose own bytes are given back.
bool ReadsSoFar(ReadCost& cost, long long& ownBytes)
{
    const int fd = ::open("/proc/self/io", O_RDONLY);
    if (fd < 0)
        return false;
    // A buffer on the stack and one plain read make the measurement cost exactly one call of known
    // size, which can be subtracted.
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    ownBytes = got;
    for (const QByteArray& line : QByteArray(text, int(got)).split('\n')) {
        const QList<QByteArray> field = line.split(':');
        if (field.size() != 2)
            continue;
        const long long value = field[1].trimmed().toLongLong();
        if (field[0] == "rchar")
            cost.bytes = value;
        else if (field[0] == "syscr")
            cost.calls = value;
        else if (field[0] == "read_bytes")
            cost.disk = value;
    }
    return true;
}
}  // namespace

ReadCost ReadCost_Of(const std::function<void()>& work)
{
    ReadCost before, after;
    long long ownBytes = 0, unused = 0;
    const bool counted = ReadsSoFar(before, ownBytes);
    work();
    // With rchar at 1000 before, 100 bytes of own reading and 1600 after, the work read 500 bytes.
    if (!counted || !ReadsSoFar(after, unused))
        return {};
    // The counters a read shows do not hold that read yet: the first one does.
    return {after.bytes - before.bytes - ownBytes, after.calls - before.calls - 1, after.disk - before.disk};
}

bool ReadCost_FfmpegOpen(const QString& path)
{
    AVFormatContext* context = nullptr;
    const QByteArray name = "file:" + QFile::encodeName(path);
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) < 0)
        return false;
    const bool analysed = avformat_find_stream_info(context, nullptr) >= 0;
    avformat_close_input(&context);
    return analysed;
}

AviOpenCost ReadCost_AviOpen(AVIReader& reader, const QString& path)
{
    AviOpenCost cost;
    // FFmpeg goes first, so the file may already be in the page cache when the reader opens it,
    // which can lower the reader's disk figure.
    cost.peer = ReadCost_Of([&]() { cost.peerOpened = ReadCost_FfmpegOpen(path); });
    cost.ours = ReadCost_Of([&]() { cost.opened = reader.Open(path, cost.colorID); });
    return cost;
}
