/*
 * Builds an AVI of uncompressed frames in one memory buffer and writes it out at the end. The
 * header lambda runs twice: first for its size alone, so that zeros can hold its place, then with
 * the positions of the chunk indexes. In between, before() adds what precedes a frame and
 * videoChunk() the frame itself, while both collect entries for idx1 and for the chunk index.
 * closeFirstRiff() turns these into chunks and patches the sizes; it has to run once, after the
 * first RIFF's last chunk and before a second RIFF begins.
 */
#include "support/DibAvi.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {
void Put32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void Put16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void Put64(QByteArray& bytes, quint64 value)
{
    char raw[8];
    qToLittleEndian(value, raw);
    bytes.append(raw, 8);
}

// Overwrites 4 bytes already in the buffer and does not grow it, so the field must have been
// appended before.
void Patch32(QByteArray& bytes, qint64 at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// The size field counts neither the header nor the pad byte: 5 bytes of data give a size of 5 and
// 14 bytes in all. With pad false the next chunk begins at an odd place.
QByteArray Chunk(const char* id, const QByteArray& data, bool pad = true)
{
    QByteArray bytes(id, 4);
    Put32(bytes, quint32(data.size()));
    bytes += data;
    if (pad && data.size() % 2)
        bytes += '\0';
    return bytes;
}

// Unlike a chunk's, a list's size includes the 4 bytes of its type.
QByteArray List(const char* type, const QByteArray& data)
{
    QByteArray bytes("LIST", 4);
    Put32(bytes, quint32(data.size() + 4));
    bytes += QByteArray(type, 4) + data;
    return bytes;
}

// A negative value stands for the count really written; 0 is kept, so a header can claim that it
// holds no frames.
quint32 Field(long long value, size_t written)
{
    return quint32(value < 0 ? (long long)written : value);
}

// A chunk of the video stream as a chunk index lists it.
struct Place {
    quint32 data;  // where its data begin in the file
    quint32 size;
};
}  // namespace

bool DibAvi_Write(const QString& path, const std::vector<cv::Mat>& frames, const DibAviLayout& layout)
{
    if (frames.empty())
        return false;
    const cv::Mat& first = frames.front();
    const int type = first.type();
    if (type != CV_8UC1 && type != CV_8UC3)
        return false;
    const int bits = type == CV_8UC1 ? 8 : 24;
    const int width = first.cols, height = first.rows;
    // Rows are rounded up to 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
    const int stride = (width * bits / 8 + 3) & ~3;
    const quint32 frameBytes = quint32(stride) * quint32(height);
    // Dropped frames count too, since each becomes an empty chunk of the stream.
    size_t chunks = frames.size();
    for (const auto& d : layout.droppedBefore)
        chunks += size_t(d.second);
    // The shifted index is counted only along with a super index: 2 listings and the shifted one
    // make 3 entries.
    const int chunkIndexes =
        layout.superIndexListings > 0 ? layout.superIndexListings + (layout.chunkIndexAgainShifted ? 1 : 0) : 0;

    // The header, given the chunk indexes' places and sizes (its size does not depend on them).
    auto header = [&](const std::vector<std::pair<quint64, quint32>>& listed, quint32 listedChunks) {
        QByteArray avih;
        const quint32 streams = layout.soundBytes > 0 ? 2u : 1u;
        // 40000 microseconds a frame agree with the stream header's scale 1 and rate 25 below;
        // change them together. The 0x10 flag announces an idx1 and is set only when one is
        // written.
        for (quint32 v : {40000u, 0u, 0u, layout.index ? 0x10u : 0u, Field(layout.totalFrames, chunks), 0u, streams,
                          frameBytes, quint32(width), quint32(height), 0u, 0u, 0u, 0u})
            Put32(avih, v);
        QByteArray strh("vidsDIB ", 8);
        for (quint32 v : {0u, 0u, 0u, 1u, 25u, quint32(layout.streamStart), Field(layout.streamLength, chunks),
                          frameBytes, 0xffffffffu, 0u})
            Put32(strh, v);
        for (int v : {0, 0, width, height})
            Put16(strh, quint16(v));
        QByteArray strf;
        Put32(strf, 40);
        Put32(strf, quint32(width));
        Put32(strf, quint32(height));  // positive: rows bottom-up
        Put16(strf, 1);
        Put16(strf, quint16(bits));
        for (quint32 v : {0u, frameBytes, 0u, 0u, bits == 8 ? 256u : 0u, 0u})
            Put32(strf, v);
        if (bits == 8) {
            for (int k = 0; k < 256; ++k) {
                // A palette shorter than 256 entries repeats: with 3 of them, entry 4 takes number
                // 1.
                const cv::Vec3b rgb = layout.palette.empty() ? cv::Vec3b(uchar(k), uchar(k), uchar(k))
                                                             : layout.palette[size_t(k) % layout.palette.size()];
                // The stream format stores blue first, while the layout gives red first.
                strf += char(rgb[2]);
                strf += char(rgb[1]);
                strf += char(rgb[0]);
                strf += '\0';
            }
        }
        QByteArray strl = Chunk("strh", strh) + Chunk("strf", strf);
        if (chunkIndexes > 0) {
            QByteArray indx;
            // The entry size in 32-bit words: an 8-byte position, a size and a chunk count make 16
            // bytes.
            Put16(indx, 4);
            indx += char(0);
            indx += char(0);  // an index of indexes
            Put32(indx, quint32(chunkIndexes));
            indx += QByteArray("00db", 4);
            for (int k = 0; k < 3; ++k)
                Put32(indx, 0);
            for (int k = 0; k < chunkIndexes; ++k) {
                // On the first call nothing is listed yet. Zero entries take the same room as real
                // ones, which keeps the header's size equal in both calls.
                const auto entry = k < int(listed.size()) ? listed[size_t(k)] : std::pair<quint64, quint32>(0, 0);
                Put64(indx, entry.first);
                Put32(indx, entry.second);
                Put32(indx, listedChunks);
            }
            strl += Chunk("indx", indx);
        }
        QByteArray hdrl = Chunk("avih", avih) + List("strl", strl);
        if (layout.soundBytes > 0) {
            // 16-bit mono PCM at 8000 Hz: a block of 2 bytes, 16000 bytes a second.
            QByteArray auds("auds\0\0\0\0", 8);
            // Length is in blocks of 2 bytes, and the rate 16000 over the scale 2 gives 8000
            // blocks a second. 10 frames with 640 bytes of sound each make 3200 blocks.
            for (quint32 v : {0u, 0u, 0u, 2u, 16000u, 0u, quint32(frames.size()) * quint32(layout.soundBytes) / 2,
                              quint32(layout.soundBytes), 0xffffffffu, 2u})
                Put32(auds, v);
            for (int k = 0; k < 4; ++k)
                Put16(auds, 0);
            QByteArray wave;
            Put16(wave, 1);
            Put16(wave, 1);
            Put32(wave, 8000);
            Put32(wave, 16000);
            Put16(wave, 2);
            Put16(wave, 16);
            hdrl += List("strl", Chunk("strh", auds) + Chunk("strf", wave));
        }
        return List("hdrl", hdrl);
    };
    const int hdrlBytes = header({}, 0).size();

    // File positions: "RIFF" size "AVI ", the header, "LIST" size "movi".
    const qint64 moviList = 12 + hdrlBytes;
    QByteArray file("RIFF\0\0\0\0AVI ", 12);
    file += QByteArray(hdrlBytes, '\0');
    file += QByteArray("LIST\0\0\0\0movi", 12);
    QByteArray idx1;
    std::vector<Place> places;  // the first RIFF's chunks of the video stream
    bool secondRiff = false;
    // The number of frames still to be listed, lowered after each one. For a full index it starts
    // one too high, so it is still 1 after the last frame and entries added then are listed too.
    int indexedUpTo = layout.indexedFrames < 0 ? int(frames.size()) + 1 : layout.indexedFrames;

    auto indexEntry = [&](const char* id, quint32 flags, qint64 at, quint32 size) {
        if (secondRiff || indexedUpTo <= 0)
            return;
        idx1 += QByteArray(id, 4);
        Put32(idx1, flags);
        // Offsets count from the "movi" type, not from the file's start: a chunk directly after it
        // gets 4.
        Put32(idx1, quint32(at - moviList - 8));
        Put32(idx1, size);
    };
    // A JUNK chunk that makes the data of a chunk whose header lies
    // `before` bytes on begin at a multiple of the alignment.
    auto align = [&](qint64 before) {
        if (layout.alignData <= 0)
            return;
        // With an alignment of 512 and 1000 bytes in the file, data would begin at 1008, so pad is
        // 16. The JUNK chunk ends at 1016 and the next data begin at 1024.
        qint64 pad = (layout.alignData - (file.size() + before + 8) % layout.alignData) % layout.alignData;
        if (pad == 0)
            return;
        // A JUNK chunk needs 8 bytes for its own header, so a gap of 4 at an alignment of 512
        // grows to 516.
        if (pad < 8)
            pad += layout.alignData;
        file += Chunk("JUNK", QByteArray(int(pad - 8), '\0'));
    };
    // The chunk id of the frame written next.
    QByteArray frameId("00db");
    // A chunk of the video stream, in a 'rec ' list of its own (with its
    // sound) when the layout says so; where its header lies.
    auto videoChunk = [&](const QByteArray& data, quint32 flags, quint32 listedSize, bool twice,
                          const QByteArray& sound = QByteArray()) {
        // An empty chunk keeps "00db". before() runs ahead of the change of frameId, so a dropped
        // frame would otherwise take the id of the frame written before it.
        const QByteArray id = data.isEmpty() ? QByteArray("00db") : frameId;
        QByteArray chunk = Chunk(id.constData(), data, layout.padBytes);
        if (!layout.recLists)
            align(0);
        // The 12 bytes are the 'rec ' list's own header, which is put around the chunk only
        // further down.
        const qint64 at = file.size() + (layout.recLists ? 12 : 0);
        indexEntry(id.constData(), flags, at, listedSize);
        if (twice)
            indexEntry(id.constData(), flags, at, listedSize);
        if (!sound.isEmpty() && layout.recLists) {
            // The sound's header will lie right behind the video chunk, so this entry must be made
            // before chunk grows.
            indexEntry("01wb", 0x10, at + chunk.size(), quint32(sound.size()));
            chunk += Chunk("01wb", sound, layout.padBytes);
        }
        if (layout.recLists)
            chunk = List("rec ", chunk);
        // The chunk index points at the data, 8 bytes past the header that idx1 points at, and
        // gets the true size even when idx1 is given another.
        if (!secondRiff)
            places.push_back({quint32(at + 8), quint32(data.size())});
        file += chunk;
        return at;
    };
    // One buffer serves all frames: rows replace the picture part each time, and the tail bytes
    // stay zero.
    QByteArray data(int(frameBytes) + layout.tailBytes, '\0');
    // Adds what lies before frame k, in a fixed order: raw bytes, the JUNK chunk, palette changes,
    // then dropped frames. Called with the number of frames it adds what follows the last.
    auto before = [&](int k) {
        const auto bytes = layout.bytesBefore.find(k);
        if (bytes != layout.bytesBefore.end())
            file += bytes->second;
        const auto junkFrames = layout.indexedInJunkBefore.find(k);
        if (junkFrames != layout.indexedInJunkBefore.end()) {
            QByteArray inner;
            for (int n = 0; n < junkFrames->second; ++n) {
                // The JUNK header is not in the file yet, so its 8 bytes are added along with the
                // copies already gathered.
                indexEntry("00db", 0x10, file.size() + 8 + inner.size(), quint32(data.size()));
                inner += Chunk("00db", data, layout.padBytes);
            }
            file += Chunk("JUNK", inner);
        }
        const auto changes = layout.paletteBefore.find(k);
        if (changes != layout.paletteBefore.end()) {
            for (const DibAviLayout::PaletteChange& change : changes->second) {
                QByteArray pc;
                pc += char(change.first);
                // The count is a single byte, so a change of all 256 entries is written as 0.
                pc += char(change.entries.size() % 256);
                Put16(pc, 0);
                for (const cv::Vec3b& rgb : change.entries) {
                    // Red comes first here, unlike in the stream format's palette.
                    pc += char(rgb[0]);
                    pc += char(rgb[1]);
                    pc += char(rgb[2]);
                    pc += '\0';
                }
                indexEntry("00pc", 0x100, file.size(), quint32(pc.size()));  // no time of its own
                file += Chunk("00pc", pc, layout.padBytes);
            }
        }
        const auto dropped = layout.droppedBefore.find(k);
        if (dropped != layout.droppedBefore.end()) {
            // Dropped frames have no key frame flag, and only the size listed in idx1 may differ
            // from their real size of 0.
            for (int n = 0; n < dropped->second; ++n)
                videoChunk(QByteArray(), 0, layout.droppedIndexedAsFrames ? frameBytes + layout.tailBytes : 0, false);
        }
    };
    std::vector<std::pair<quint64, quint32>> listed;
    quint32 listedChunks = 0;
    // The first RIFF's chunk indexes, the movi list's size, its idx1 and the RIFF's size.
    auto closeFirstRiff = [&]() {
        if (chunkIndexes > 0) {
            if (layout.chunkIndexPastEnd)
                places.push_back({0x7ffffff0u, frameBytes + quint32(layout.tailBytes)});
            const qint64 at = file.size();
            if (layout.chunkIndexLastAtItself && !places.empty())
                places.back().data = quint32(at + 8);
            // Its chunk id follows the header (8 bytes) and 8 bytes of counts.
            if (layout.chunkIndexLastAtItsChunkId && !places.empty())
                places.back().data = quint32(at + 16 + 8);
            // Taken after the extra entry above, because the super index must give the same count
            // as the chunk index.
            listedChunks = quint32(places.size());
            auto chunkIndex = [&](quint32 shift) {
                QByteArray ix;
                Put16(ix, 2);
                ix += char(0);
                ix += char(1);  // an index of chunks
                Put32(ix, quint32(places.size()));
                ix += QByteArray("00db", 4);
                Put64(ix, 0);  // offsets from the start of the file
                Put32(ix, 0);
                for (const Place& place : places) {
                    Put32(ix, place.data + shift);
                    Put32(ix, place.size);
                }
                return Chunk("ix00", ix);
            };
            const QByteArray chunk = chunkIndex(0);
            // Repeated listings all name the same place; the chunk itself is written once.
            for (int k = 0; k < layout.superIndexListings; ++k)
                listed.emplace_back(quint64(at), quint32(chunk.size()));
            file += chunk;
            if (layout.chunkIndexAgainShifted) {
                const QByteArray shifted = chunkIndex(4);
                listed.emplace_back(quint64(file.size()), quint32(shifted.size()));
                file += shifted;
            }
        }
        // Comes before idx1 is appended, since that lies outside the movi list and must not count
        // in its size.
        if (!layout.sizesUnwritten)
            Patch32(file, moviList + 4, layout.sizesAtStart ? 4u : quint32(file.size() - moviList - 8));
        if (layout.index) {
            // Entry k of idx1 will lie 8 + 16 * k bytes past the current end: 40 bytes on for k =
            // 2.
            for (int k = 0; k < layout.indexedAtIndex; ++k)
                indexEntry("00db", 0x10, file.size() + 8 + 16 * qint64(k), 16);
            file += Chunk("idx1", idx1);
        }
        // Measured after idx1, which belongs to the RIFF. The size at the start covers the "AVI "
        // type and the header list only.
        if (!layout.sizesUnwritten && !layout.riffSizeUnwritten)
            Patch32(file, 4, layout.sizesAtStart ? quint32(4 + hdrlBytes) : quint32(file.size() - 8));
    };

    for (size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat& frame = frames[k];
        if (frame.type() != type || frame.size() != first.size())
            return false;
        if (int(k) == layout.secondRiffFrom) {
            // secondRiff is set only afterwards: indexEntry ignores calls once it is true, and
            // closing may still add entries.
            closeFirstRiff();
            secondRiff = true;
            file += QByteArray("RIFF\0\0\0\0AVIXLIST\0\0\0\0movi", 24);
        }
        // The top row goes last: with 120 rows of 160 bytes, row 0 lands at byte 19040. This must
        // precede before(), which may copy data into a JUNK chunk.
        for (int y = 0; y < height; ++y)
            memcpy(data.data() + qsizetype(height - 1 - y) * stride, frame.ptr(y), size_t(width) * frame.elemSize());
        before(int(k));
        const auto id = layout.chunkIds.find(int(k));
        frameId = id != layout.chunkIds.end() ? id->second : QByteArray("00db");
        QByteArray sound;
        for (int b = 0; b + 1 < layout.soundBytes; b += 2) {
            // A tone of 440 Hz, sample after sample.
            const long long sample = (long long)k * layout.soundBytes / 2 + b / 2;
            const qint16 value = qint16(8000 * std::sin(2 * M_PI * 440 * double(sample) / 8000));
            Put16(sound, quint16(value));
        }
        const qint64 at = videoChunk(data, 0x10, quint32(data.size()), layout.indexedTwice.count(int(k)) > 0,
                                     sound);  // key frame
        // With 'rec ' lists videoChunk has already stored the sound beside its frame.
        if (!sound.isEmpty() && !layout.recLists) {
            align(0);
            indexEntry("01wb", 0x10, file.size(), quint32(sound.size()));
            file += Chunk("01wb", sound, layout.padBytes);
        }
        // The frame's own pixels serve as the chunk header here; nothing in the file is changed
        // for it.
        if (int(k) == layout.indexedInsideFrame && data.size() >= 8)
            indexEntry("00db", 0x10, at + 8, qFromLittleEndian<quint32>(data.constData() + 4));
        // With indexedFrames at 3 this reaches 0 after frame 2, so whatever is placed before frame
        // 3 goes unlisted too.
        --indexedUpTo;
    }
    before(int(frames.size()));
    if (!secondRiff)
        closeFirstRiff();
    const QByteArray hdrl = header(listed, listedChunks);
    // Overwrites the zeros reserved at the start, which works only because both headers have the
    // same size.
    memcpy(file.data() + 12, hdrl.constData(), size_t(hdrl.size()));
    if (layout.moviListHeaderLost)
        memcpy(file.data() + moviList, "JUNQ\xff\xff\xff\x7f", 8);

    // Cutting comes after all patching, so the sizes written still describe the whole file.
    if (layout.endCut > 0)
        file.chop(layout.endCut);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Long runs of zeros are holes: seeking past them writes nothing.
    constexpr qsizetype kHole = 65536;
    qsizetype written = 0;
    for (qsizetype at = 0; at < file.size();) {
        if (file.at(at) != '\0') {
            ++at;
            continue;
        }
        qsizetype zeros = at;
        while (zeros < file.size() && file.at(zeros) == '\0')
            ++zeros;
        // A run of zeros at the very end is written out, since seeking alone would not give the
        // file its full length. Shorter runs go out with the bytes around them.
        if (zeros - at >= kHole && zeros < file.size()) {
            if (out.write(file.constData() + written, at - written) != at - written || !out.seek(zeros))
                return false;
            // Everything before written is on disk or skipped as a hole; the rest waits for the
            // next hole or the final write.
            written = zeros;
        }
        at = zeros;
    }
    return out.write(file.constData() + written, file.size() - written) == file.size() - written;
}
