#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "io/AviChunkScan.h"
#include "io/AviPalettes.h"

// A frame of an AVI: its chunk header's position; the number of dropped
// frames before it while the table is made, then the time stamp the
// demuxer's index holds for it; its data size; whether decoding may start
// there; and whether its chunk header was read and holds (1), was read and
// does not (-1), or is yet to be read (0).
struct AviFrame {
    qint64 position;
    long long timestamp;
    quint32 size;
    bool key;
    signed char header;
};

// The place of an index entry of another stream: its chunk, header included.
struct AviIndexedChunk {
    qint64 position;
    qint64 end;
};

// Orders an AVI's chunks by their place in the file.
struct AviInFileOrder {
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const
    {
        return a.position < b.position;
    }
};

// The frames of an AVI's video stream, in file order, as FFmpeg plays them,
// at about the cost of FFmpeg's own open.
//
// FFmpeg's open (avformat_open_input, avformat_find_stream_info) reads the
// header, the index (the idx1 after the movi list, or the OpenDML super
// index and the ix## chunks it lists), and the first packets; its index
// leaves out empty chunks (dropped frames) and palette changes, and knows
// nothing of chunks no entry lists. Beyond that, the table reads:
// - a sample of the video's entries, each chunk header (with the bytes
//   between it and the entry before where they are few and are to be
//   passed: they must hold no frame and no palette change the index does
//   not list), to believe the index as a whole;
// - where many gaps lie between entries, or a chunk id not met yet, the
//   index chunks themselves, once each in one read, for the empty chunks
//   and palette changes they list and the chunk ids of the stream;
// - what lies between entries only where it may hold a chunk that counts: a
//   gap too small for a video chunk of the smallest size the index lists (a
//   JUNK chunk that aligns, a 'rec ' list's header) is passed unread, unless
//   the index lists a palette change there; the others are walked,
//   neighbouring ones within one read;
// - the movi data past the last entry (the frames of a capture killed in a
//   later RIFF) up to the end of the walk, or the whole movi data where no
//   index checks out; bytes that cannot start a header in reads that grow.
// The end check decodes where the reader asks it to (LeaveOutEndThatDoesNotDecode).
class AviFrameTable
{
public:
    // What FFmpeg's open read, which the table starts from.
    struct Opened {
        int video = 0;    // the AVI stream number of the frames
        int streams = 0;  // the streams the demuxer made
        // The video stream's entries FFmpeg's index holds, each chunk once,
        // in file order (timestamp: FFmpeg's), and the other streams' chunks.
        std::vector<AviFrame> indexed;
        std::vector<AviIndexedChunk> others;
        // The position of FFmpeg's first entry of the video stream, -1 for none.
        qint64 firstIndexed = -1;
        bool intraOnly = false;
        // The palette before any change for a palette source, else empty.
        QByteArray palette;
        // Frames past this many are not looked for.
        size_t limit = 0;
    };

    // Makes the table of the file; false when it holds no frame.
    bool Make(const QString& name, const Opened& opened);
    // Forgets the file.
    void Clear();

    // The frames; the reader notes what it learns of them as it decodes.
    std::vector<AviFrame> frames;
    // Empty chunks of the video stream the table met or the index listed.
    long long Dropped() const { return dropped; }
    // The header's position of the video chunk the end of the file cuts,
    // which the walk met after every frame; -1 for none.
    qint64 CutChunk() const { return cutChunk; }
    // The frame count of the main or OpenDML header, 0 for none.
    quint32 HeaderFrames() const { return headerFrames; }
    qint64 FileSize() const { return scan ? scan->FileSize() : 0; }
    // The palette in force at each chunk of a palette source.
    AviPalettes& Palettes() { return palettes; }
    // True when the chunk header of frame k is the one the table holds for
    // it, of a kind the walk or the index met (the index chunks are read for
    // their ids the first time a kind not met yet is): read once, when the
    // frame is first read or sought from (the read reads that chunk anyway).
    bool ChunkHolds(size_t k);
    // Frames that decode on their own: keeps the frames up to the last that
    // `decodes` says decodes, stepping back from the last frame while frames
    // fail, however many; returns the frames left out. One call where the
    // last frame decodes; where a probe costs nothing (`cheap`) every frame
    // is asked from the end back, else a step that doubles finds a frame
    // that decodes and halving finds the last such before those that fail.
    size_t LeaveOutEndThatDoesNotDecode(const std::function<bool(size_t)>& decodes, bool cheap);

private:
    // What the index chunks list that FFmpeg's index leaves out.
    struct Listing {
        bool read = false;
        std::vector<qint64> empty;    // empty chunks of the video stream
        std::vector<qint64> palette;  // palette changes of the video stream
    };
    bool FromWholeIndex(const Opened& opened);
    void FromWalk(const Opened& opened, qint64 movi);
    // Once: what the index chunks list, and the chunk ids they give the
    // video stream's chunks.
    Listing ReadListing();
    bool ReadIdx1(Listing& listing);
    bool ReadChunkIndexes(Listing& listing);

    std::unique_ptr<AviChunkScan> scan;
    qint64 moviData = -1;
    qint64 firstIndexed = -1;
    bool listingTried = false;
    AviPalettes palettes;
    long long dropped = 0;
    qint64 cutChunk = -1;
    quint32 headerFrames = 0;
};
