#include "io/AviFrameTable.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// Index entries of the video stream whose chunk headers the table reads to
// believe the index: the first, the last and some spread between.
constexpr size_t kSampledEntries = 48;
// The bytes from the entry before a sampled one that are read with its header.
constexpr qint64 kSampledGapBytes = 4096;
// Gaps too small for a frame that are walked rather than the index chunks read.
constexpr size_t kFewSmallGaps = 8;
// Chunks after the movi list passed before its idx1, as FFmpeg looks for it.
constexpr int kChunksBeforeIdx1 = 64;
// The largest index chunk read.
constexpr qint64 kMaxIndexBytes = qint64(1) << 30;
// OpenDML index types: an index of indexes, an index of chunks.
constexpr int kIndexOfIndexes = 0;
constexpr int kIndexOfChunks = 1;

bool Listed(const std::vector<qint64>& sorted, qint64 position)
{
    return std::binary_search(sorted.begin(), sorted.end(), position);
}

void SortOnce(std::vector<qint64>& positions)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

// The palette changes a walk meets, each in force from the frame after it on.
class PaletteChanges
{
public:
    // Without a palette, changes are only passed.
    PaletteChanges(AviPalettes& palettes, const QByteArray& first) : palettes(palettes), current(first)
    {
        palettes.Reset(first);
    }
    AviChunkScan::PaletteFound Found()
    {
        if (current.isEmpty())
            return {};
        return [this](qint64 position, int first, int count, const uchar* entries) {
            // Entries of red, green, blue, flags as FFmpeg hands them out.
            for (int k = 0; k < count && first + k < 256; ++k) {
                const uchar* rgb = entries + 4 * k;
                const quint32 argb = 0xff000000u | quint32(rgb[0]) << 16 | quint32(rgb[1]) << 8 | rgb[2];
                memcpy(current.data() + 4 * (first + k), &argb, 4);
            }
            changedAt = position;
        };
    }
    // Before each frame the walk or the index gives.
    void Frame()
    {
        if (changedAt >= 0) {
            palettes.Add(changedAt, current);
            changedAt = -1;
        }
    }

private:
    AviPalettes& palettes;
    QByteArray current;
    qint64 changedAt = -1;
};
}  // namespace

void AviFrameTable::Clear()
{
    frames = std::vector<AviFrame>();
    scan.reset();
    palettes.Reset(QByteArray());
    dropped = 0;
    cutChunk = -1;
    headerFrames = 0;
    moviData = -1;
    firstIndexed = -1;
    listingTried = false;
}

bool AviFrameTable::Make(const QString& name, const Opened& opened)
{
    Clear();
    firstIndexed = opened.firstIndexed;
    scan = std::make_unique<AviChunkScan>(name, opened.video, opened.streams);
    moviData = scan->MoviData();
    headerFrames = scan->HeaderFrames();
    // Read before any bytes are held for a sample.
    if (moviData >= 0)
        scan->WalkEnd();
    if (moviData < 0 || !FromWholeIndex(opened))
        FromWalk(opened, moviData);
    if (frames.size() > opened.limit)
        frames.resize(opened.limit);
    frames.shrink_to_fit();
    if (frames.empty()) {
        scan.reset();
        return false;
    }
    // Decoding can start at the first frame.
    frames.front().key = true;
    return true;
}

bool AviFrameTable::FromWholeIndex(const Opened& opened)
{
    const std::vector<AviFrame>& indexed = opened.indexed;
    const std::vector<AviIndexedChunk>& chunks = opened.others;
    if (indexed.empty())
        return false;
    // The entries of every stream in file order: the video's (`video` its
    // entry, else -1) and the others'.
    struct Entry {
        qint64 position;
        qint64 end;
        long long video;
    };
    size_t nextVideo = 0, nextOther = 0;
    auto next = [&](Entry& e) {
        if (nextVideo < indexed.size()
            && (nextOther == chunks.size() || indexed[nextVideo].position <= chunks[nextOther].position)) {
            const AviFrame& f = indexed[nextVideo];
            e = {f.position, f.position + 8 + qint64(f.size), (long long)nextVideo++};
            return true;
        }
        if (nextOther == chunks.size())
            return false;
        e = {chunks[nextOther].position, chunks[nextOther].end, -1};
        ++nextOther;
        return true;
    };
    // Every entry inside a movi list, none overlapping the next one; the
    // gaps between them too small to hold a video chunk.
    const std::vector<std::pair<qint64, qint64>> lists = scan->MoviLists();
    quint32 smallest = UINT32_MAX;
    for (const AviFrame& f : indexed)
        smallest = std::min(smallest, f.size);
    const qint64 frameChunk = 8 + qint64(smallest);
    size_t list = 0;
    qint64 lastEnd = lists.front().first;
    size_t smallGaps = 0;
    for (Entry e; next(e);) {
        while (list < lists.size() && e.position >= lists[list].second)
            ++list;
        if (list == lists.size() || e.position < lists[list].first || e.end > lists[list].second || e.position < lastEnd)
            return false;
        const qint64 gap = e.position - lastEnd;
        if (gap > 1 && gap < frameChunk)
            ++smallGaps;
        lastEnd = e.end;
    }
    // Many small gaps are passed unread after the index chunks are read
    // for what they list there; a few are walked.
    Listing listing;
    auto readListing = [&]() {
        if (!listingTried)
            listing = ReadListing();
        return listing.read;
    };
    if (smallGaps > kFewSmallGaps)
        readListing();
    bool passSmallGaps = listing.read;
    // The end of the entry before the video's entry k, of any stream.
    auto gapBefore = [&](size_t k) {
        qint64 start = k > 0 ? indexed[k - 1].position + 8 + qint64(indexed[k - 1].size) : lists.front().first;
        const auto other = std::lower_bound(chunks.begin(), chunks.end(), indexed[k], AviInFileOrder());
        if (other != chunks.begin())
            start = std::max(start, std::prev(other)->end);
        return start;
    };
    // A sample of the video's entries name chunks of the stream of their
    // size; where small gaps are to be passed, the bytes before a sampled
    // entry hold nothing the table counts that the index does not list.
    const bool paletteSource = !opened.palette.isEmpty();
    const size_t samples = std::min(indexed.size(), kSampledEntries);
    for (size_t j = 0; j < samples; ++j) {
        const size_t k = samples == 1 ? 0 : j * (indexed.size() - 1) / (samples - 1);
        const qint64 position = indexed[k].position;
        const qint64 start = gapBefore(k);
        const qint64 gap = position - start;
        if (passSmallGaps && gap > 1 && gap < frameChunk && position + 8 - start <= kSampledGapBytes
            && scan->Hold(start, int(position + 8 - start))) {
            const qint64 stopped = scan->Scan(
                start, position,
                [&](qint64, quint32 size) {
                    if (size != 0)
                        passSmallGaps = false;
                    return true;
                },
                paletteSource ? AviChunkScan::PaletteFound([&](qint64 at, int, int, const uchar*) {
                    if (!Listed(listing.palette, at))
                        passSmallGaps = false;
                })
                              : AviChunkScan::PaletteFound(),
                AviChunkScan::ChunkStepped(), k > 0 ? indexed[k - 1].position + 8 : 0);
            if (stopped > position)
                return false;
        }
        quint32 size = 0;
        bool holds = scan->VideoChunkAt(position, size) && size == indexed[k].size;
        // A chunk id the index gives and the scan has not met yet.
        if (!holds && !listingTried && readListing())
            holds = scan->VideoChunkAt(position, size) && size == indexed[k].size;
        if (!holds)
            return false;
    }
    // The entries' frames in file order, and what lies where no entry does,
    // as FFmpeg would read it there; a chunk the walk steps over that runs
    // into an entry is a place the index and the file disagree on.
    std::vector<AviFrame> table;
    table.reserve(std::min(indexed.size(), opened.limit));
    long long droppedHere = 0;
    bool disagree = false;
    qint64 to = 0;
    PaletteChanges changes(palettes, opened.palette);
    const AviChunkScan::PaletteFound changed = changes.Found();
    const AviChunkScan::FrameFound found = [&](qint64 position, quint32 size) {
        if (position + 8 + qint64(size) > to) {
            disagree = true;
            return false;
        }
        if (size == 0) {
            ++droppedHere;
            return true;
        }
        if (table.size() >= opened.limit)
            return false;
        changes.Frame();
        table.push_back({position, droppedHere, size, opened.intraOnly, 0});
        return true;
    };
    auto walk = [&](qint64 from, qint64 until, qint64 lastPacket) {
        to = until;
        if (scan->Scan(from, to, found, changed, AviChunkScan::ChunkStepped(), lastPacket) > to)
            disagree = true;
        return !disagree;
    };
    qint64 at = lists.front().first;
    qint64 lastPacket = 0;
    size_t emptyAt = 0, paletteAt = 0;
    nextVideo = nextOther = 0;
    for (Entry e; next(e);) {
        const qint64 gap = e.position - at;
        // A gap of a pad byte holds nothing.
        if (gap > 1) {
            while (paletteAt < listing.palette.size() && listing.palette[paletteAt] < at)
                ++paletteAt;
            const bool paletteListed = paletteAt < listing.palette.size() && listing.palette[paletteAt] < e.position;
            if (passSmallGaps && gap < frameChunk && !(paletteSource && paletteListed)) {
                // Passed unread: the empty chunks the index lists there.
                while (emptyAt < listing.empty.size() && listing.empty[emptyAt] < at)
                    ++emptyAt;
                for (; emptyAt < listing.empty.size() && listing.empty[emptyAt] + 8 <= e.position; ++emptyAt)
                    ++droppedHere;
            } else if (!walk(at, e.position, lastPacket)) {
                return false;
            }
        }
        if (table.size() >= opened.limit)
            break;
        if (e.video >= 0) {
            const AviFrame& f = indexed[size_t(e.video)];
            changes.Frame();
            table.push_back({f.position, droppedHere, f.size, opened.intraOnly || f.key, 0});
        }
        at = e.end;
        lastPacket = e.position + 8;
    }
    if (table.size() < opened.limit && !walk(at, scan->FileSize(), lastPacket))
        return false;
    cutChunk = scan->CutVideoChunk();
    frames = std::move(table);
    dropped += droppedHere;
    return true;
}

AviFrameTable::Listing AviFrameTable::ReadListing()
{
    listingTried = true;
    Listing listing;
    // FFmpeg reads the super index where the stream has one, else the idx1.
    const bool read =
        scan->VideoSuperIndex().first >= 0 ? ReadChunkIndexes(listing) : ReadIdx1(listing);
    if (!read)
        return Listing();
    SortOnce(listing.empty);
    SortOnce(listing.palette);
    listing.read = true;
    return listing;
}

bool AviFrameTable::ReadIdx1(Listing& listing)
{
    // Where FFmpeg looks for it: after the movi list, other chunks passed.
    qint64 q = scan->MoviEnd();
    if (q <= 0 || moviData < 0 || firstIndexed < 0)
        return false;
    q += (q - moviData + 4) & 1;
    QByteArray idx1;
    for (int n = 0; n < kChunksBeforeIdx1 && q + 8 <= scan->FileSize(); ++n) {
        const uchar* h = scan->At(q, 8);
        if (!h)
            return false;
        const quint32 size = qFromLittleEndian<quint32>(h + 4);
        if (memcmp(h, "idx1", 4) == 0) {
            // A cut idx1 lists the entries the file holds.
            const qint64 bytes = std::min<qint64>(size, scan->FileSize() - q - 8) / 16 * 16;
            if (bytes <= 0 || bytes > kMaxIndexBytes || !scan->ReadWhole(q + 8, bytes, idx1))
                return false;
            break;
        }
        q += 8 + qint64(size) + (size & 1);
    }
    if (idx1.isEmpty())
        return false;
    // Offsets from the movi list or from the file's start: FFmpeg's first
    // entry of the stream says which.
    const int video = scan->VideoStream();
    qint64 offset = LLONG_MIN;
    const uchar* d = reinterpret_cast<const uchar*>(idx1.constData());
    for (int i = 0; i + 16 <= idx1.size(); i += 16, d += 16) {
        if (AviChunkScan::StreamOf(d) != video)
            continue;
        const qint64 at = qFromLittleEndian<quint32>(d + 8);
        const quint32 size = qFromLittleEndian<quint32>(d + 12);
        if (d[2] == 'p' && d[3] == 'c') {
            listing.palette.push_back(at);
        } else if (size == 0) {
            listing.empty.push_back(at);
        } else {
            scan->AddVideoKind(d[2], d[3]);
            if (offset == LLONG_MIN)
                offset = firstIndexed - at;
        }
    }
    if (offset == LLONG_MIN)
        return false;
    for (std::vector<qint64>* positions : {&listing.empty, &listing.palette})
        for (qint64& p : *positions)
            p += offset;
    return true;
}

bool AviFrameTable::ReadChunkIndexes(Listing& listing)
{
    const std::pair<qint64, quint32> super = scan->VideoSuperIndex();
    const uchar* h = super.second >= 24 ? scan->At(super.first, 24) : nullptr;
    if (!h || h[3] != kIndexOfIndexes || qFromLittleEndian<quint16>(h) != 4)
        return false;
    const quint32 count = std::min(qFromLittleEndian<quint32>(h + 4), (super.second - 24) / 16);
    // Each chunk index once, however often the super index lists it.
    std::vector<std::pair<qint64, quint32>> indexes;
    for (quint32 i = 0; i < count; ++i) {
        const uchar* e = scan->At(super.first + 24 + 16 * qint64(i), 16);
        if (!e)
            return false;
        const quint64 at = qFromLittleEndian<quint64>(e);
        if (at < quint64(scan->FileSize()))
            indexes.emplace_back(qint64(at), qFromLittleEndian<quint32>(e + 8));
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end(),
                              [](const std::pair<qint64, quint32>& a, const std::pair<qint64, quint32>& b) {
                                  return a.first == b.first;
                              }),
                  indexes.end());
    const int video = scan->VideoStream();
    QByteArray ix;
    for (const auto& index : indexes) {
        // Read whole in one read, by the size the super index gives where it is sound.
        qint64 bytes = index.second;
        if (bytes < 32 || index.first + bytes > scan->FileSize()) {
            const uchar* c = scan->At(index.first, 8);
            if (!c)
                return false;
            bytes = 8 + qint64(qFromLittleEndian<quint32>(c + 4));
        }
        bytes = std::min(bytes, scan->FileSize() - index.first);
        if (bytes < 32 || bytes > kMaxIndexBytes || !scan->ReadWhole(index.first, bytes, ix))
            return false;
        const uchar* c = reinterpret_cast<const uchar*>(ix.constData());
        if (c[11] != kIndexOfChunks || AviChunkScan::StreamOf(c + 16) != video)
            continue;
        scan->AddVideoKind(c[18], c[19]);
        const qint64 base = qint64(qFromLittleEndian<quint64>(c + 20));
        const quint64 entries = std::min<quint64>(qFromLittleEndian<quint32>(c + 12), quint64(bytes - 32) / 8);
        for (quint64 i = 0; i < entries; ++i) {
            const uchar* e = c + 32 + 8 * i;
            if ((qFromLittleEndian<quint32>(e + 4) & 0x7fffffffu) == 0)
                listing.empty.push_back(base + qFromLittleEndian<quint32>(e) - 8);
        }
    }
    return true;
}

void AviFrameTable::FromWalk(const Opened& opened, qint64 movi)
{
    frames.clear();
    const std::vector<AviFrame>& indexed = opened.indexed;
    // The index's entries the walk did not meet at their place, lying outside
    // every chunk it stepped over, in a movi list. Where no movi list is
    // found (FFmpeg finds its data where the header's chunks go wrong), the
    // walk steps over nothing and the entries may lie anywhere past the
    // file's header.
    std::vector<std::pair<qint64, qint64>> lists = scan->MoviLists();
    if (movi < 0)
        lists.emplace_back(12, scan->FileSize());
    std::vector<AviFrame> unmet;
    auto next = indexed.begin();
    auto list = lists.begin();
    auto passBefore = [&](qint64 position) {
        for (; next != indexed.end() && next->position < position; ++next) {
            while (list != lists.end() && next->position >= list->second)
                ++list;
            if (list != lists.end() && next->position >= list->first
                && next->position + 8 + qint64(next->size) <= std::min(position, list->second))
                unmet.push_back(*next);
        }
    };
    bool stopped = false;
    PaletteChanges changes(palettes, opened.palette);
    scan->Scan(
        movi, scan->FileSize(),
        [&](qint64 position, quint32 size) {
            passBefore(position);
            const bool listed = next != indexed.end() && next->position == position;
            const bool listedKey = listed && next->key;
            if (listed)
                ++next;
            if (size == 0) {
                ++dropped;
                return true;
            }
            if (frames.size() >= opened.limit) {
                stopped = true;
                return false;
            }
            changes.Frame();
            frames.push_back({position, dropped, size, opened.intraOnly || listedKey, 0});
            return true;
        },
        changes.Found(),
        indexed.empty() ? AviChunkScan::ChunkStepped() : AviChunkScan::ChunkStepped([&](qint64 position, qint64 end) {
            // Entries inside what the walk stepped over are no frames.
            passBefore(position);
            for (; next != indexed.end() && next->position < end; ++next) {
            }
        }));
    cutChunk = scan->CutVideoChunk();
    if (!stopped)
        passBefore(scan->FileSize());
    // An entry the walk did not meet is a frame where its header, a chunk
    // of the stream, gives its size.
    const size_t walked = frames.size();
    for (const AviFrame& entry : unmet) {
        quint32 size = 0;
        if (scan->VideoChunkAt(entry.position, size) && size == entry.size)
            frames.push_back({entry.position, -1, size, opened.intraOnly || entry.key, 0});
    }
    std::inplace_merge(frames.begin(), frames.begin() + std::ptrdiff_t(walked), frames.end(), AviInFileOrder());
}

bool AviFrameTable::ChunkHolds(size_t k)
{
    AviFrame& f = frames[k];
    if (f.header == 0) {
        quint32 size = 0;
        bool unmetKind = false;
        bool holds = scan && scan->VideoChunkAt(f.position, size, &unmetKind) && size == f.size;
        // A chunk id the index gives, read from it the first time one is met.
        if (!holds && unmetKind && !listingTried && ReadListing().read)
            holds = scan->VideoChunkAt(f.position, size) && size == f.size;
        f.header = holds ? 1 : -1;
    }
    return f.header > 0;
}

size_t AviFrameTable::LeaveOutEndThatDoesNotDecode(const std::function<bool(size_t)>& decodes, bool cheap)
{
    const size_t count = frames.size();
    if (count == 0)
        return 0;
    size_t kept = count;
    if (cheap) {
        while (kept > 0 && !decodes(kept - 1))
            --kept;
    } else if (!decodes(count - 1)) {
        // Frames from `bad` on fail as far as the probes tell; `good` decodes.
        long long bad = (long long)count - 1;
        long long good = -1;
        for (long long step = 1; good < 0 && bad > 0; step *= 2) {
            const long long probe = std::max<long long>(0, bad - step);
            if (decodes(size_t(probe)))
                good = probe;
            else
                bad = probe;
        }
        while (bad - good > 1) {
            const long long middle = good + (bad - good) / 2;
            if (decodes(size_t(middle)))
                good = middle;
            else
                bad = middle;
        }
        kept = size_t(good + 1);
    }
    frames.resize(kept);
    return count - kept;
}
