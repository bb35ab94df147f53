/*
 * Lays a TIFF out front to back: a header with an empty directory offset, the pixel pieces, the
 * directory, then the values too long for it. Strips and tiles share one loop, a strip being a
 * piece as wide as the image. The loop records the offset and length of what it writes, and the
 * tag entries are built from those lists afterwards. The directory's place is known only then, so
 * the header is patched last.
 */
#include "TestTiff.h"

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace {
// Writes the low bytes first and drops the rest: Le(258, 2) gives 2, 1.
QByteArray Le(quint64 value, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((value >> (8 * i)) & 0xff);
    return b;
}

// One directory tag; its values keep full width until they are written in the size of its type.
struct Entry {
    quint16 tag;
    quint16 type;  // an integer type: 1 BYTE, 3 SHORT, 4 LONG, 16 LONG8, or a signed one
    std::vector<quint64> values;
};

// Types not listed count as 8 bytes, which is right for LONG8 (16).
int TypeBytes(quint16 type)
{
    switch (type) {
    case 1:
    case 6: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9: return 4;
    default: return 8;
    }
}
}  // namespace

QByteArray TestTiff_Bytes(const TestTiff& t)
{
    const cv::Mat& m = t.samples;
    const int channels = m.channels();
    const int sampleBytes = int(m.elemSize1());
    const bool tiled = t.tileWidth > 0;
    const qint64 pieceWidth = tiled ? t.tileWidth : m.cols;
    const qint64 pieceRows = tiled ? t.tileLength : (t.rowsPerStrip > 0 ? t.rowsPerStrip : m.rows);
    const int pieceSamples = t.planar ? 1 : channels;
    const int planes = t.planar ? channels : 1;
    // Rounds up, so a partly filled tile counts: 100 columns in tiles of 64 need 2.
    const qint64 across = tiled ? (m.cols + pieceWidth - 1) / pieceWidth : 1;
    const qint64 down = (m.rows + pieceRows - 1) / pieceRows;

    // The header takes 16 bytes for BigTIFF and 8 otherwise; the zeros at its end hold the place
    // of the directory offset.
    QByteArray file = QByteArray("II") + (t.big ? Le(43, 2) + Le(8, 2) + Le(0, 2) + Le(0, 8) : Le(42, 2) + Le(0, 4));
    std::vector<quint64> offsets, counts;
    for (int p = 0; p < planes; ++p)
        for (qint64 py = 0; py < down; ++py)
            for (qint64 px = 0; px < across; ++px) {
                // The piece's samples, zero beyond the image (tiles overhang
                // it; a strip ends with the image).
                const qint64 rows = tiled ? pieceRows : std::min<qint64>(pieceRows, m.rows - py * pieceRows);
                const qint64 full = pieceWidth * rows * pieceSamples * sampleBytes;
                // The cut affects only the data and the recorded byte count; the size tags still
                // declare the full piece.
                const qint64 kept = t.pieceBytesKept >= 0 ? std::min(t.pieceBytesKept, full) : full;
                QByteArray piece(int(kept), '\0');
                for (qint64 at = 0; at < kept; at += sampleBytes) {
                    const qint64 sample = at / sampleBytes;
                    // Counts pixels through the piece; the remainder by pieceWidth gives the
                    // column and the quotient the row, both then moved to the piece's place in the
                    // image.
                    const qint64 pixel = sample / pieceSamples;
                    const qint64 x = px * pieceWidth + pixel % pieceWidth;
                    const qint64 y = py * pieceRows + pixel / pieceWidth;
                    const int c = t.planar ? p : int(sample % pieceSamples);
                    if (x < m.cols && y < m.rows)
                        std::copy_n(m.ptr(int(y)) + (x * channels + c) * sampleBytes, sampleBytes,
                                    piece.data() + at);
                }
                if (t.deflate)
                    piece = qCompress(piece).mid(4);  // zlib's stream without Qt's length
                // The offset is taken before the piece is appended, the count after compression,
                // so both describe the stored bytes.
                offsets.push_back(quint64(file.size()));
                counts.push_back(quint64(piece.size()));
                file += piece;
                // TIFF wants offsets on even addresses; the padding byte is not part of the count.
                if (file.size() % 2)
                    file += '\0';
            }

    const quint16 offsetType = t.big ? 16 : 4;
    const int bits = sampleBytes * 8;
    const int photometric = t.photometric >= 0 ? t.photometric : (channels >= 3 ? 2 : 1);
    const int format = m.depth() == CV_32F ? 3 : m.depth() == CV_16S ? 2 : 1;
    std::vector<Entry> entries{{256, 4, {quint64(m.cols)}},
                               {257, 4, {quint64(m.rows)}},
                               {258, 3, std::vector<quint64>(size_t(channels), quint64(bits))},
                               {259, 3, {t.deflate ? 8u : 1u}},
                               {262, 3, {quint64(photometric)}},
                               {277, 3, {quint64(channels)}},
                               {284, 3, {t.planar ? 2u : 1u}},
                               {339, 3, std::vector<quint64>(size_t(channels), quint64(format))}};
    if (tiled) {
        entries.push_back({322, 4, {quint64(t.tileWidth)}});
        entries.push_back({323, 4, {quint64(t.tileLength)}});
        entries.push_back({324, offsetType, offsets});
        entries.push_back({325, offsetType, counts});
    } else {
        entries.push_back({273, offsetType, offsets});
        entries.push_back({278, 4, {quint64(pieceRows)}});
        entries.push_back({279, offsetType, counts});
    }
    if (t.orientation > 0)
        entries.push_back({274, 3, {quint64(t.orientation)}});
    if (t.extraSample >= 0)
        entries.push_back({338, 3, {quint64(t.extraSample)}});
    // Retyping comes before the table is built, so the width of the values and the choice of
    // inline or outside storage follow the new type.
    for (Entry& e : entries) {
        const auto retyped = t.tagTypes.find(e.tag);
        if (retyped != t.tagTypes.end())
            e.type = quint16(retyped->second);
    }
    // The format requires ascending tags, and the entries above are not added in that order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    // Values that do not fit in an entry go after the directory.
    const int countBytes = t.big ? 8 : 2, entryBytes = t.big ? 20 : 12, inlineBytes = t.big ? 8 : 4;
    const quint64 directory = quint64(file.size());
    // First byte behind the directory: count, entries and the link to the next one. With 11
    // classic entries that is 2 + 132 + 4 = 138 bytes on.
    quint64 outside = directory + countBytes + entries.size() * entryBytes + inlineBytes;
    QByteArray table = Le(entries.size(), countBytes), values;
    for (const Entry& e : entries) {
        QByteArray data;
        for (quint64 v : e.values)
            data += Le(v, TypeBytes(e.type));
        table += Le(e.tag, 2) + Le(e.type, 2) + Le(e.values.size(), t.big ? 8 : 4);
        // Three SHORT values take 6 bytes: too long for the 4 of a classic entry, but inside the 8
        // of BigTIFF. Short data is padded on the right, as little-endian values start at the
        // left.
        if (data.size() <= inlineBytes) {
            table += data + QByteArray(inlineBytes - data.size(), '\0');
        } else {
            table += Le(outside + quint64(values.size()), inlineBytes);
            values += data;
        }
    }
    // A zero link marks this directory as the last.
    table += Le(0, inlineBytes);
    file += table + values;
    file.replace(t.big ? 8 : 4, t.big ? 8 : 4, Le(directory, t.big ? 8 : 4));
    return file;
}
