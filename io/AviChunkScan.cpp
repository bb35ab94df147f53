#include "io/AviChunkScan.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// A read of the walk: at most one of these a chunk.
constexpr int kBlockBytes = 8192;
// Reads that pass bytes which cannot start a header grow to this.
constexpr int kMaxPassBytes = 1 << 20;
// RIFFs after the first looked for, and chunks before a RIFF's movi list.
constexpr int kMaxRiffs = 1 << 16;
constexpr int kMaxChunksBeforeMovi = 64;

bool Is(const uchar* d, const char* id)
{
    return memcmp(d, id, 4) == 0;
}

// Only these bytes start a header the demuxer acts on.
bool MayStartHeader(uchar c)
{
    return c == 'i' || c == 'J' || c == 'L' || (c >= '0' && c <= '9');
}
}  // namespace

int AviChunkScan::StreamOf(const uchar* d)
{
    if (d[0] >= '0' && d[0] <= '9' && d[1] >= '0' && d[1] <= '9')
        return (d[0] - '0') * 10 + (d[1] - '0');
    return 100;
}

AviChunkScan::AviChunkScan(const QString& name, int video, int streams)
    : file(name), video(video), streams(streams < 0 ? 0 : (streams > 100 ? 100 : streams))
{
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        end = file.size();
    AddVideoKind('d', 'b');
    AddVideoKind('d', 'c');
}

void AviChunkScan::AddVideoKind(uchar first, uchar second)
{
    if (first < 128 && second < 128)
        kinds.set(size_t(first) * 128 + second);
}

bool AviChunkScan::Hold(qint64 pos, int n)
{
    if (pos < 0 || n < 0 || n > kMaxPassBytes || pos + n > end)
        return false;
    if (blockStart >= 0 && pos >= blockStart && pos + n <= blockStart + block.size())
        return true;
    block.resize(n);
    blockStart = -1;
    if (!file.seek(pos) || file.read(block.data(), n) != n)
        return false;
    blockStart = pos;
    return true;
}

bool AviChunkScan::ReadWhole(qint64 pos, qint64 n, QByteArray& bytes)
{
    if (pos < 0 || n < 0 || n > INT_MAX - 1 || pos + n > end)
        return false;
    bytes.resize(int(n));
    return file.seek(pos) && file.read(bytes.data(), n) == n;
}

const uchar* AviChunkScan::At(qint64 pos, int n)
{
    if (pos < 0 || pos + n > end || n > kBlockBytes)
        return nullptr;
    if (blockStart < 0 || pos < blockStart || pos + n > blockStart + block.size()) {
        block.resize(kBlockBytes);
        blockStart = -1;
        if (!file.seek(pos))
            return nullptr;
        const qint64 got = file.read(block.data(), block.size());
        block.resize(int(got > 0 ? got : 0));
        blockStart = pos;
        if (got < n)
            return nullptr;
    }
    return reinterpret_cast<const uchar*>(block.constData()) + (pos - blockStart);
}

qint64 AviChunkScan::NextPossibleHeader(qint64 p, qint64 to)
{
    to = std::min(to, end);
    int reads = 0;
    while (p < to) {
        if (blockStart < 0 || p < blockStart || p >= blockStart + block.size()) {
            // Reads grow while they find nothing, so that a long run of
            // zeros costs few of them.
            const int bytes = int(std::min<qint64>(to - p, std::min(kMaxPassBytes, kBlockBytes << std::min(reads, 7))));
            ++reads;
            if (!Hold(p, bytes))
                return to;
        }
        const uchar* b = reinterpret_cast<const uchar*>(block.constData()) + (p - blockStart);
        const qint64 n = std::min<qint64>(blockStart + block.size(), to) - p;
        qint64 i = 0;
        for (;;) {
            // Eight bytes of zeros at a time.
            while (i + 8 <= n) {
                quint64 word;
                memcpy(&word, b + i, 8);
                if (word != 0)
                    break;
                i += 8;
            }
            const qint64 stop = std::min(n, i + 8);
            for (; i < stop; ++i)
                if (MayStartHeader(b[i]))
                    return p + i;
            if (i >= n)
                break;
        }
        p += n;
    }
    return to;
}

bool AviChunkScan::IsAvi()
{
    const uchar* h = At(0, 12);
    return h && Is(h, "RIFF") && Is(h + 8, "AVI ");
}

qint64 AviChunkScan::MoviData()
{
    // The header's chunks in order, lists entered, up to the first movi list.
    int streamHeaders = 0;
    for (qint64 p = 12; p + 12 <= end;) {
        const uchar* h = At(p, 12);
        if (!h)
            return -1;
        const quint32 size = qFromLittleEndian<quint32>(h + 4);
        if (Is(h, "LIST")) {
            if (Is(h + 8, "movi")) {
                moviData = p + 12;
                moviEnd = size > 4 && p + 8 + qint64(size) <= end ? p + 8 + qint64(size) : 0;
                return moviData;
            }
            p += 12;
            continue;
        }
        if (Is(h, "strh"))
            ++streamHeaders;
        // The video stream's super index follows its stream header.
        if (Is(h, "indx") && streamHeaders == video + 1)
            superIndex = {p + 8, size};
        // The total frames of the main header and of the OpenDML one.
        const int totalAt = Is(h, "avih") ? 16 : (Is(h, "dmlh") ? 0 : -1);
        if (totalAt >= 0 && size >= quint32(totalAt + 4)) {
            if (const uchar* total = At(p + 8 + totalAt, 4))
                headerFrames = std::max(headerFrames, qFromLittleEndian<quint32>(total));
        }
        p += 8 + qint64(size) + (size & 1);
    }
    return -1;
}

std::vector<std::pair<qint64, qint64>> AviChunkScan::MoviLists()
{
    if (listsRead || moviData < 0)
        return lists;
    listsRead = true;
    lists.emplace_back(moviData, moviEnd > 0 ? moviEnd : end);
    const uchar* first = moviEnd > 0 ? At(0, 8) : nullptr;
    if (!first)
        return lists;
    // Each RIFF ("AVIX") after the first, by the sizes the RIFFs give.
    quint32 riffSize = qFromLittleEndian<quint32>(first + 4);
    riffs.emplace_back(0, riffSize);
    qint64 riff = 8 + qint64(riffSize) + (riffSize & 1);
    for (int n = 0; n < kMaxRiffs && riffSize > 4 && riff + 24 <= end; ++n) {
        const uchar* h = At(riff, 12);
        if (!h || !Is(h, "RIFF"))
            break;
        riffSize = qFromLittleEndian<quint32>(h + 4);
        riffs.emplace_back(riff, riffSize);
        const qint64 riffEnd = riffSize > 4 && riff + 8 + qint64(riffSize) <= end ? riff + 8 + qint64(riffSize) : end;
        qint64 q = riff + 12;
        int chunks = 0;
        for (; q + 12 <= riffEnd && chunks < kMaxChunksBeforeMovi; ++chunks) {
            const uchar* c = At(q, 12);
            if (!c)
                break;
            const quint32 size = qFromLittleEndian<quint32>(c + 4);
            if (Is(c, "LIST") && Is(c + 8, "movi")) {
                const qint64 listEnd = q + 8 + qint64(size);
                lists.emplace_back(q + 12, size > 4 && listEnd <= riffEnd ? listEnd : riffEnd);
                break;
            }
            q += 8 + qint64(size) + (size & 1);
        }
        if (q + 12 > riffEnd || chunks == kMaxChunksBeforeMovi || riffEnd == end)
            break;
        riff = riffEnd + (riffSize & 1);
    }
    return lists;
}

qint64 AviChunkScan::WalkEnd()
{
    if (walkEnd >= 0)
        return walkEnd;
    walkEnd = end;
    idx1StopsFrom = ixStopsFrom = LLONG_MAX;
    MoviLists();
    if (riffs.empty()) {
        const uchar* h = At(0, 8);
        riffs.emplace_back(0, h ? qFromLittleEndian<quint32>(h + 4) : 0u);
    }
    // A RIFF size past the end of the file is what the demuxer weighs chunk
    // sizes against.
    limit = std::max(end, 8 + qint64(riffs.front().second));
    // The last RIFF the sizes lead to, and what follows it.
    const qint64 riff = riffs.back().first;
    const quint32 size = riffs.back().second;
    const qint64 riffEnd = riff + 8 + qint64(size);
    const auto list = std::find_if(lists.begin(), lists.end(),
                                   [&](const std::pair<qint64, qint64>& l) { return l.first > riff; });
    const bool known = size > 4 && riffEnd <= end && list != lists.end() && list->first < riffEnd;
    const qint64 next = riffEnd + (size & 1);
    const uchar* after = known && next + 8 <= end ? At(next, 8) : nullptr;
    // A chunk of a stream right after the RIFF: the capture went on after it
    // last wrote the size.
    const bool stale = after && StreamOf(after) < streams && after[2] < 128 && after[3] < 128;
    if (!known || stale) {
        idx1StopsFrom = riff;
        if (list != lists.end() && list->second < end)
            ixStopsFrom = list->second;
        return walkEnd = end;
    }
    // Another RIFF whose movi list was not found: the walk goes on to the end.
    if (after && !Is(after, "RIFF"))
        walkEnd = riffEnd;
    return walkEnd;
}

qint64 AviChunkScan::Scan(qint64 from, qint64 to, const FrameFound& frame, const PaletteFound& palette,
                          const ChunkStepped& stepped, qint64 lastPacket)
{
    cutVideoChunk = -1;
    if (!IsOpen() || from < 0)
        return from;
    to = std::min(to, WalkEnd());
    qint64 sync = from;  // where the present search for a header began
    prefix.fill(0);
    prefixCount.fill(0);
    qint64 p = from;
    auto restart = [&](qint64 next) {
        if (stepped)
            stepped(p, next);
        p = sync = next;
    };
    while (p + 8 <= to) {
        const uchar* d = At(p, 8);
        if (!d)
            return p;
        if (!MayStartHeader(d[0])) {
            p = NextPossibleHeader(p + 1, to);
            continue;
        }
        // The index a capture was writing when it was killed ends the movi data.
        if (d[0] == 'i'
            && ((p >= idx1StopsFrom && Is(d, "idx1")) || (p >= ixStopsFrom && d[1] == 'x' && StreamOf(d + 2) < streams)))
            return p;
        const quint32 size = qFromLittleEndian<quint32>(d + 4);
        if (p + 7 + qint64(size) > limit) {
            ++p;
            continue;
        }
        if ((d[0] == 'i' && d[1] == 'x' && StreamOf(d + 2) < streams) || Is(d, "JUNK") || Is(d, "idx1")
            || Is(d, "indx")) {
            restart(p + 8 + qint64(size));
            continue;
        }
        if (Is(d, "LIST")) {
            restart(p + 12);
            continue;
        }
        const int n = StreamOf(d);
        // A header at an even distance from the last packet's data whose
        // second and third bytes also name a stream is taken for one a byte on.
        if (!((p + 7 - lastPacket) & 1) && StreamOf(d + 1) < streams) {
            ++p;
            continue;
        }
        if (n >= streams) {
            ++p;
            continue;
        }
        if (d[2] == 'i' && d[3] == 'x') {
            restart(p + 8 + qint64(size));
            continue;
        }
        if (d[2] == 'w' && d[3] == 'c') {
            restart(p + 8 + 56);
            continue;
        }
        if (d[2] == 'p' && d[3] == 'c' && size <= 4 * 256 + 4) {
            const uchar* counts = At(p + 8, 2);
            if (!counts)
                return p;
            const int first = counts[0];
            const int last = (first + counts[1] - 1) & 0xff;
            const int entries = first <= last ? last - first + 1 : 0;
            if (n == video && palette && entries > 0) {
                // The entries from the block the headers come from.
                const uchar* data = At(p + 12, 4 * entries);
                if (!data)
                    return p;
                palette(p, first, entries, data);
            }
            restart(p + 12 + 4 * qint64(entries));
            continue;
        }
        const int kind = d[2] * 256 + d[3];
        if (((prefixCount[size_t(n)] < 5 || p < sync + 2) && d[2] < 128 && d[3] < 128) || kind == prefix[size_t(n)]) {
            if (kind == prefix[size_t(n)]) {
                ++prefixCount[size_t(n)];
            } else {
                prefix[size_t(n)] = kind;
                prefixCount[size_t(n)] = 0;
            }
            if (n == video)
                AddVideoKind(d[2], d[3]);
            if (n == video && size != 0 && p + 8 + qint64(size) > end)
                cutVideoChunk = p;
            else if (n == video && !frame(p, size))
                return p;
            if (size != 0)
                lastPacket = p + 8;
            restart(p + 8 + qint64(size));
            continue;
        }
        ++p;
    }
    return p;
}

bool AviChunkScan::VideoChunkAt(qint64 pos, quint32& size, bool* unmetKind)
{
    if (unmetKind)
        *unmetKind = false;
    if (pos < 0 || pos + 8 > end)
        return false;
    uchar header[8];
    const uchar* d = nullptr;
    if (blockStart >= 0 && pos >= blockStart && pos + 8 <= blockStart + block.size())
        d = reinterpret_cast<const uchar*>(block.constData()) + (pos - blockStart);
    else if (file.seek(pos) && file.read(reinterpret_cast<char*>(header), 8) == 8)
        d = header;
    if (!d || StreamOf(d) != video)
        return false;
    if (!KindMet(d)) {
        if (unmetKind)
            *unmetKind = d[2] < 128 && d[3] < 128;
        return false;
    }
    size = qFromLittleEndian<quint32>(d + 4);
    return pos + 8 + qint64(size) <= end;
}
