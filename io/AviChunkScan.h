#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Reads the chunks of an AVI's movi data the way FFmpeg's AVI demuxer reads
// them when it plays a file from start to end: every size the file's lists
// give is ignored, bytes that make no chunk header are stepped over, JUNK,
// index and stray LIST headers are skipped, a chunk needs no pad byte. What
// FFmpeg plays, the scan finds, in the same order. Bytes that cannot start a
// header are passed a block at a time.
class AviChunkScan
{
public:
    // A chunk of the video stream: its header's position and its data size
    // (0: a frame the capture dropped). False stops the scan.
    using FrameFound = std::function<bool(qint64 position, quint32 size)>;
    // A palette change ("NNpc") of the video stream, at its header's position:
    // `count` entries of 4 bytes (red, green, blue, flags) from entry `first`,
    // valid during the call.
    using PaletteFound = std::function<void(qint64 position, int first, int count, const uchar* entries)>;
    // Every chunk or list header the scan steps over, of any kind, frames
    // included (after FrameFound): [position, next).
    using ChunkStepped = std::function<void(qint64 position, qint64 next)>;

    // The stream number a chunk id's two digits give, 100 for anything else.
    static int StreamOf(const uchar* id);

    // video: the AVI stream number of the frames; streams: how many streams
    // the demuxer made.
    AviChunkScan(const QString& name, int video, int streams);
    bool IsOpen() const { return file.isOpen(); }
    qint64 FileSize() const { return end; }
    int VideoStream() const { return video; }
    // True when the file starts as an AVI does ("RIFF" size "AVI ").
    bool IsAvi();
    // Position of the first byte after "movi" in the first movi list (where
    // FFmpeg starts reading packets); -1 when the file has none, as when it
    // was cut inside its header.
    qint64 MoviData();
    // The frame count the main header (or the OpenDML header) gives, 0 for
    // none; known after MoviData().
    quint32 HeaderFrames() const { return headerFrames; }
    // The end the first movi list's size gives ('movi' + size, as FFmpeg
    // looks for an idx1 there), 0 when none is given; after MoviData().
    qint64 MoviEnd() const { return moviEnd; }
    // The video stream's super index ("indx" in its stream list) as the
    // header holds it, [position of its data, size); {-1, 0} for none.
    std::pair<qint64, quint32> VideoSuperIndex() const { return superIndex; }
    // The data of the movi list of each RIFF in file order, [begin, end),
    // after MoviData(): a list or RIFF whose size a capture never wrote, or
    // that runs past the file, ends at the end of the file. One small read
    // a RIFF after the first, at the first call.
    std::vector<std::pair<qint64, qint64>> MoviLists();
    // Where a walk over the movi data ends: the end of the last RIFF when
    // its size is known (it covers its movi data, lies in the file, and no
    // chunk of a stream follows it), else the end of the file; there, from
    // the last RIFF on, the first index chunk after the movi data (an idx1,
    // or an ix## past a movi list whose size is known) also ends it: a
    // capture killed while writing its index leaves it cut. Read once, at
    // the first call.
    qint64 WalkEnd();
    // Scans the bytes [from, to) as packets are read after a read that ended
    // at `from`, the last packet's data having begun at `lastPacket`. The
    // scan ends at `to`, at the end of the walk, or when `frame` says so.
    // Without a palette callback, changes are only passed. Returns where it
    // stopped: past `to` when the last chunk stepped over runs past it.
    qint64 Scan(qint64 from, qint64 to, const FrameFound& frame, const PaletteFound& palette,
                const ChunkStepped& stepped = {}, qint64 lastPacket = 0);
    // The header's position of the chunk of the video stream the last Scan
    // stepped over whose data the end of the file cuts (the demuxer hands out
    // the part the file holds; FrameFound is not called), -1 for none.
    qint64 CutVideoChunk() const { return cutVideoChunk; }
    // The two letters after the stream number of the video stream's chunks:
    // those a scan or an index met are the ones a frame's chunk may have
    // ("db" and "dc" always).
    void AddVideoKind(uchar first, uchar second);
    // True when a chunk of the video stream of a kind met whose data the
    // file holds starts at `pos`; `size` receives its data size. Reads the 8
    // bytes of the header alone where the bytes held hold none.
    // `unmetKind` (when given) says whether it is a chunk of the stream of a
    // kind not met yet, two letters below 128.
    bool VideoChunkAt(qint64 pos, quint32& size, bool* unmetKind = nullptr);
    // Holds the bytes [pos, pos + n) (n at most a block), read in one read
    // unless they are held already; false past the end of the file.
    bool Hold(qint64 pos, int n);
    // The `n` bytes at `pos`, read in one read; false when the file holds fewer.
    bool ReadWhole(qint64 pos, qint64 n, QByteArray& bytes);
    // `n` bytes at `pos` (n at most a block), read with the block after
    // them where they are not held, or nullptr past the end of the file.
    const uchar* At(qint64 pos, int n);

private:
    // The first byte at or after `p` and before `to` that may start a header;
    // `to` where there is none.
    qint64 NextPossibleHeader(qint64 p, qint64 to);
    bool KindMet(const uchar* d) const { return d[2] < 128 && d[3] < 128 && kinds.test(size_t(d[2]) * 128 + d[3]); }

    QFile file;
    qint64 end = 0;
    int video;
    int streams;
    QByteArray block;
    qint64 blockStart = -1;
    // The bytes the next read for passing non-header bytes asks for.
    int passBytes = 0;
    quint32 headerFrames = 0;
    qint64 cutVideoChunk = -1;
    // The first movi list's data and the end its size gives (0: none given).
    qint64 moviData = -1;
    qint64 moviEnd = 0;
    std::pair<qint64, quint32> superIndex{-1, 0};
    // The movi lists, and the RIFFs their sizes lead to (position, size),
    // once read.
    bool listsRead = false;
    std::vector<std::pair<qint64, qint64>> lists;
    std::vector<std::pair<qint64, quint32>> riffs;
    // Where chunk sizes are weighed against: the RIFF's end, or the file's
    // when that lies further; read with the walk's end.
    qint64 limit = -1;
    // The walk's end, and from where an idx1 or an ix## ends it; -1 until read.
    qint64 walkEnd = -1;
    qint64 idx1StopsFrom = -1;
    qint64 ixStopsFrom = -1;
    // Per stream, the last chunk's two-letter kind and how often it came in a row.
    std::array<int, 100> prefix{};
    std::array<int, 100> prefixCount{};
    std::bitset<128 * 128> kinds;
};
