#include "io/ImageHeader.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <cstdlib>

#include <algorithm>
#include <iterator>
#include <limits>

#include "io/FileNames.h"
#include "io/FitsFile.h"
#include "io/TiffFile.h"

namespace {
// Reads small pieces of a file at given offsets; any read past the end fails.
class HeaderBytes
{
public:
    explicit HeaderBytes(QFile& file) : file(file) {}

    qint64 Size() const { return file.size(); }

    bool Read(qint64 offset, int count, QByteArray& out)
    {
        if (offset < 0 || count < 0 || offset > file.size() - count || !file.seek(offset))
            return false;
        out = file.read(count);
        return out.size() == count;
    }
    // Offset of the first byte equal to wanted at or after offset, -1 when none.
    qint64 Find(qint64 offset, char wanted)
    {
        QByteArray chunk;
        while (offset >= 0 && offset < file.size()) {
            const int count = int(std::min<qint64>(65536, file.size() - offset));
            if (!Read(offset, count, chunk))
                return -1;
            const int at = chunk.indexOf(wanted);
            if (at >= 0)
                return offset + at;
            offset += count;
        }
        return -1;
    }
    // Unsigned integer of 1, 2, 4 or 8 bytes, little-endian unless bigEndian.
    bool Unsigned(qint64 offset, int count, bool bigEndian, quint64& value)
    {
        QByteArray bytes;
        if (!Read(offset, count, bytes))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const quint64 byte = quint8(bytes[bigEndian ? i : count - 1 - i]);
            value = (value << 8) | byte;
        }
        return true;
    }

private:
    QFile& file;
};

struct Declared {
    std::int64_t width = 0, height = 0, samples = 0, bits = 0;
    // The channels of the image the decoder makes (0: the samples a pixel).
    std::int64_t channels = 0;
    // How the samples are stored, and how many times the file may be smaller
    // than they are (0: no bound beyond the pixel limit).
    enum { Rows, Rows32, TextSamples, JpegBlocks, RunLength } layout = Rows;
    std::int64_t ratio = 0;
    // Why the decoder itself would refuse the file, after allocating the whole
    // image (empty: it would not).
    QString decoderRefusal;
    ImageDecoder decoder = ImageDecoder::OpenCV;
    // TIFF: the strip or tile the decoder works on (0: no pieces), and the
    // samples of a pixel in it (1 for separate planes).
    std::int64_t pieceWidth = 0, pieceRows = 0, pieceSamples = 0;
    bool tiled = false;

    // Only for sizes already checked against the limits.
    std::int64_t StoredBytes() const
    {
        switch (layout) {
        case Rows:
            return height * ((width * samples * bits + 7) / 8);
        case Rows32:
            return height * ((width * bits + 31) / 32) * 4;
        case TextSamples:
            return width * height * samples;
        case JpegBlocks:
            // Huffman coding spends at least one bit on each 8 x 8 block.
            return width * height / 512;
        case RunLength:
            // A run codes at most 255 pixels in 2 bytes.
            return (width * height * 2 + 254) / 255;
        }
        return 0;
    }
};

bool ReadPng(HeaderBytes& in, Declared& d, QString& reason)
{
    QByteArray chunk;
    quint64 width = 0, height = 0, depth = 0, colour = 0;
    if (!in.Read(12, 4, chunk) || chunk != "IHDR" || !in.Unsigned(16, 4, true, width)
        || !in.Unsigned(20, 4, true, height) || !in.Unsigned(24, 1, true, depth) || !in.Unsigned(25, 1, true, colour)) {
        reason = QStringLiteral("PNG header (IHDR) missing or short");
        return false;
    }
    static const int samplesOfColour[] = {1, 0, 3, 1, 2, 0, 4};
    if (colour > 6 || samplesOfColour[colour] == 0) {
        reason = QStringLiteral("PNG colour type %1 unknown").arg(colour);
        return false;
    }
    d.width = std::int64_t(width);
    d.height = std::int64_t(height);
    d.samples = samplesOfColour[colour];
    d.bits = std::int64_t(depth);
    d.ratio = 1032;  // deflate's largest compression
    // The decoder makes grey one channel and anything else blue-green-red,
    // with an alpha channel for an alpha sample or a transparency chunk
    // (tRNS, before the image data) of a palette or RGB.
    if (colour == 0) {
        d.channels = 1;
    } else if (colour == 4 || colour == 6) {
        d.channels = 4;
    } else {
        d.channels = 3;
        qint64 at = 8;
        QByteArray type;
        quint64 length = 0;
        for (int guard = 0; guard < 100000 && in.Unsigned(at, 4, true, length) && in.Read(at + 4, 4, type); ++guard) {
            if (type == "IDAT" || type == "IEND")
                break;
            if (type == "tRNS") {
                d.channels = 4;
                break;
            }
            at += 12 + qint64(length);
        }
    }
    return true;
}

bool ReadJpeg(HeaderBytes& in, Declared& d, QString& reason)
{
    qint64 at = 2;
    for (int guard = 0; guard < 10000; ++guard) {
        // The decoder skips stray bytes up to the next marker, and so must we
        // to see the frame header it will act on.
        at = in.Find(at, char(0xFF));
        quint64 marker = 0;
        if (at < 0 || !in.Unsigned(at + 1, 1, true, marker))
            break;
        if (marker == 0xFF || marker == 0x00) {  // fill byte, or a stuffed 0xFF among stray bytes
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            break;  // image data or its end before any frame header
        quint64 length = 0;
        if (!in.Unsigned(at + 2, 2, true, length) || length < 2)
            break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            quint64 precision = 0, height = 0, width = 0, components = 0;
            if (!in.Unsigned(at + 4, 1, true, precision) || !in.Unsigned(at + 5, 2, true, height)
                || !in.Unsigned(at + 7, 2, true, width) || !in.Unsigned(at + 9, 1, true, components))
                break;
            d.width = std::int64_t(width);
            d.height = std::int64_t(height);
            d.samples = std::int64_t(components);
            d.bits = std::int64_t(precision);
            // Grey, or blue-green-red whatever the components are.
            d.channels = components == 1 ? 1 : 3;
            // Arithmetic coding (0xC9 to 0xCF) has no floor of bits per block.
            d.layout = Declared::JpegBlocks;
            d.ratio = marker <= 0xC7 ? 2 : 0;
            return true;
        }
        at += 2 + qint64(length);
    }
    reason = QStringLiteral("JPEG frame header missing or short");
    return false;
}

bool ReadBmp(HeaderBytes& in, Declared& d, QString& reason)
{
    quint64 headerSize = 0;
    // The decoder reads any header of 36 bytes or more as the 40-byte one.
    if (!in.Unsigned(14, 4, false, headerSize) || (headerSize != 12 && headerSize < 36)) {
        reason = QStringLiteral("BMP header missing or of unknown size");
        return false;
    }
    quint64 width = 0, height = 0, bits = 0, compression = 0;
    bool ok;
    if (headerSize == 12) {
        ok = in.Unsigned(18, 2, false, width) && in.Unsigned(20, 2, false, height) && in.Unsigned(24, 2, false, bits);
    } else {
        ok = in.Unsigned(18, 4, false, width) && in.Unsigned(22, 4, false, height) && in.Unsigned(28, 2, false, bits)
             && in.Unsigned(30, 4, false, compression);
        // Both are signed: a negative height stores the rows top-down.
        width = quint64(std::int64_t(std::int32_t(quint32(width))));
        height = quint64(std::llabs(std::int64_t(std::int32_t(quint32(height)))));
    }
    if (!ok) {
        reason = QStringLiteral("BMP header short");
        return false;
    }
    // Uncompressed (0, and 3 and 6 with bit fields) or run-length coded (1, 2).
    if (compression > 6 || compression == 4 || compression == 5) {
        reason = QStringLiteral("BMP compression %1 is not read").arg(compression);
        return false;
    }
    d.width = std::int64_t(width);
    d.height = std::int64_t(height);
    d.samples = 1;
    d.bits = std::int64_t(bits);
    // Rows of whole 32-bit words.
    const bool runLength = compression == 1 || compression == 2;
    d.layout = runLength ? Declared::RunLength : Declared::Rows32;
    // OpenCV's run-length decoding runs a row's pixels past its width into
    // the next row (writers pad runs to an even width): ours clips them.
    if (runLength)
        d.decoder = ImageDecoder::BmpRunLength;
    d.ratio = 1;
    // The decoder makes one channel of a grey palette and three of anything
    // else, and takes no image of 2^30 samples or more.
    bool grey = false;
    if (bits <= 8) {
        quint64 used = 0;
        if (headerSize >= 36 && !in.Unsigned(46, 4, false, used))
            used = 0;
        const qint64 entries = std::min<qint64>(qint64(1) << bits, used == 0 ? qint64(1) << bits : qint64(used));
        const int entryBytes = headerSize == 12 ? 3 : 4;
        QByteArray palette;
        grey = in.Read(14 + qint64(headerSize), int(entries * entryBytes), palette);
        for (qint64 e = 0; grey && e < entries; ++e) {
            const char* p = palette.constData() + e * entryBytes;
            grey = p[0] == p[1] && p[1] == p[2];
        }
    }
    const std::int64_t channels = grey ? 1 : 3;
    d.channels = channels;
    if (d.width > 0 && d.height > 0 && d.width * d.height >= ((std::int64_t(1) << 30) + channels - 1) / channels)
        d.decoderRefusal = QStringLiteral("image too large for the BMP decoder: %1 x %2 pixels of %3 channel(s), "
                                          "1 Gsamples at most")
                               .arg(d.width)
                               .arg(d.height)
                               .arg(channels);
    return true;
}

bool IsPnmSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsPnmDigit(int c)
{
    return c >= '0' && c <= '9';
}

// The header's numbers as the decoder reads them: blanks and comments ("#" to
// the line's end) before a number, then all its digits (leading zeros too)
// and the one byte after them, whatever it is: "3#7" is 3, then 7. The
// decoder refuses a value beyond int, and a header that the file ends in.
bool ReadPnm(HeaderBytes& in, char kind, Declared& d, QString& reason)
{
    // Comments make a header as long as its writer likes; the decoder reads
    // them all, and so does the check, a piece at a time, up to a bound.
    constexpr qint64 kLongestHeader = qint64(1) << 20;
    QByteArray text;
    qint64 textAt = 2;
    int at = 0;
    bool tooLong = false;
    const auto next = [&](int& c) {
        if (at >= text.size()) {
            textAt += text.size();
            const qint64 left = std::min(in.Size(), kLongestHeader + 2) - textAt;
            tooLong = left <= 0 && in.Size() > textAt;
            if (left <= 0 || !in.Read(textAt, int(std::min<qint64>(4096, left)), text))
                return false;
            at = 0;
        }
        c = quint8(text[at++]);
        return true;
    };
    const QString shortHeader = QStringLiteral("PNM header short or not numeric");
    const auto number = [&](std::int64_t& value) {
        int c = 0;
        if (!next(c))
            return false;
        while (!IsPnmDigit(c)) {
            if (c == '#') {
                do {
                    if (!next(c))
                        return false;
                } while (c != '\n' && c != '\r');
                if (!next(c))
                    return false;
            } else if (IsPnmSpace(c)) {
                while (IsPnmSpace(c))
                    if (!next(c))
                        return false;
            } else {
                return false;
            }
        }
        value = 0;
        do {
            value = value * 10 + (c - '0');
            if (value > std::numeric_limits<int>::max()) {
                reason = QStringLiteral("PNM header number beyond %1").arg(std::numeric_limits<int>::max());
                return false;
            }
            if (!next(c))
                return false;
        } while (IsPnmDigit(c));
        return true;
    };
    std::int64_t values[3] = {0, 0, 1};
    const int wanted = kind == '1' || kind == '4' ? 2 : 3;
    for (int i = 0; i < wanted; ++i) {
        reason = shortHeader;
        if (!number(values[i])) {
            if (tooLong)
                reason = QStringLiteral("PNM header longer than %1 bytes").arg(kLongestHeader);
            return false;
        }
    }
    const std::int64_t maxValue = values[2];
    if (maxValue < 1 || maxValue > 65535) {
        reason = QStringLiteral("PNM largest value %1 not in 1 to 65535").arg(maxValue);
        return false;
    }
    d.width = values[0];
    d.height = values[1];
    d.samples = kind == '3' || kind == '6' ? 3 : 1;
    d.bits = kind == '1' || kind == '4' ? 1 : (maxValue > 255 ? 16 : 8);
    // Binary kinds store every sample; plain text kinds at least a character each.
    d.layout = kind >= '4' ? Declared::Rows : Declared::TextSamples;
    d.ratio = 1;
    return true;
}

// Bytes of a value of the integer types libtiff reads a tag from: BYTE,
// SBYTE, SHORT, SSHORT, LONG, SLONG, IFD, LONG8, SLONG8, IFD8; 0 for others.
int TiffIntegerBytes(quint64 type, bool& isSigned)
{
    isSigned = type == 6 || type == 8 || type == 9 || type == 17;
    switch (type) {
    case 1:
    case 6: return 1;
    case 3:
    case 8: return 2;
    case 4:
    case 9:
    case 13: return 4;
    case 16:
    case 17:
    case 18: return 8;
    default: return 0;
    }
}

bool ReadTiff(HeaderBytes& in, bool bigEndian, bool big, Declared& d, QString& reason)
{
    reason = QStringLiteral("TIFF directory missing or short");
    quint64 directory = 0;
    if (big) {
        quint64 offsetSize = 0;
        if (!in.Unsigned(4, 2, bigEndian, offsetSize) || offsetSize != 8 || !in.Unsigned(8, 8, bigEndian, directory))
            return false;
    } else if (!in.Unsigned(4, 4, bigEndian, directory)) {
        return false;
    }
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    const int inlineBytes = big ? 8 : 4;
    quint64 entries = 0;
    if (directory > quint64(in.Size()) || !in.Unsigned(qint64(directory), countBytes, bigEndian, entries)
        || entries == 0 || entries > 4096)
        return false;
    std::int64_t width = -1, height = -1, samples = 1, bits = 1, compression = 1, rowsPerStrip = 0, tileWidth = 0,
                 tileLength = 0;
    bool tiled = false;
    // libtiff takes the first of a repeated tag and ignores the others. The
    // tags that choose the decoder are read by libtiff itself (TiffLayout).
    static const quint64 kTagsRead[] = {256, 257, 258, 259, 277, 278, 322, 323};
    bool seen[sizeof kTagsRead / sizeof kTagsRead[0]] = {};
    for (quint64 e = 0; e < entries; ++e) {
        const qint64 at = qint64(directory) + countBytes + qint64(e) * entryBytes;
        quint64 tag = 0, type = 0, count = 0;
        if (!in.Unsigned(at, 2, bigEndian, tag) || !in.Unsigned(at + 2, 2, bigEndian, type)
            || !in.Unsigned(at + 4, big ? 8 : 4, bigEndian, count))
            return false;
        const auto read = std::find(std::begin(kTagsRead), std::end(kTagsRead), tag);
        if (read == std::end(kTagsRead) || seen[read - std::begin(kTagsRead)])
            continue;
        seen[read - std::begin(kTagsRead)] = true;
        // Any integer type, as libtiff reads these tags; the first value,
        // inline or at the offset given.
        bool isSigned = false;
        const int size = TiffIntegerBytes(type, isSigned);
        if (size == 0 || count == 0)
            return false;
        qint64 valueAt = at + 4 + (big ? 8 : 4);
        if (count * quint64(size) > quint64(inlineBytes)) {
            quint64 offset = 0;
            if (!in.Unsigned(valueAt, inlineBytes, bigEndian, offset) || offset > quint64(in.Size()))
                return false;
            valueAt = qint64(offset);
        }
        quint64 value = 0;
        if (!in.Unsigned(valueAt, size, bigEndian, value))
            return false;
        // libtiff refuses a negative value of a signed type.
        if (isSigned && size < 8 && (value >> (8 * size - 1)) != 0)
            value |= ~quint64(0) << (8 * size);
        if (isSigned && std::int64_t(value) < 0) {
            reason = QStringLiteral("TIFF tag %1 holds a negative value").arg(tag);
            return false;
        }
        if (value > quint64(1) << 40)
            return false;
        const std::int64_t v = std::int64_t(value);
        switch (tag) {
        case 256: width = v; break;
        case 257: height = v; break;
        case 258: bits = v; break;
        case 259: compression = v; break;
        case 277: samples = v; break;
        case 278: rowsPerStrip = v; break;
        case 322: tileWidth = v; break;
        default: tileLength = v; break;
        }
        tiled = tiled || tag == 322 || tag == 323;
    }
    if (width < 0 || height < 0) {
        reason = QStringLiteral("TIFF image size tags missing");
        return false;
    }
    d.width = width;
    d.height = height;
    d.samples = samples;
    d.bits = bits;
    // The codecs TIFF files use pack no more than a few thousand bytes into one
    // (deflate about 1000, LZW under 3000).
    d.ratio = compression == 1 ? 1 : 4096;
    d.tiled = tiled;
    d.pieceWidth = tiled && tileWidth > 0 ? tileWidth : width;
    d.pieceRows = tiled ? tileLength : rowsPerStrip;
    if (d.pieceRows == 0 || (!tiled && d.pieceRows > height))
        d.pieceRows = height;
    d.pieceSamples = samples;
    return true;
}

// The decoder of a TIFF, chosen from its layout as libtiff reads it, which
// is what every decoder here reads it through. OpenCV reads separate planes
// as if they were interleaved, decodes 8-bit data through libtiff's RGBA
// reading, which multiplies colours by an unassociated alpha and brings grey
// with alpha of more than 8 bits down to 8, and hands out samples of more
// than 8 bits as stored, so that MinIsWhite shows as a negative: libtiff's
// own reading of the samples serves these. A file that libtiff does not open
// keeps OpenCV's decoder, which says so.
void TiffDecoder_Choose(const QString& path, Declared& d)
{
    TiffLayout layout;
    if (!TiffFile_ReadLayout(path, layout))
        return;
    d.samples = layout.samples;
    d.bits = layout.bits;
    const bool separatePlanes = layout.planar == 2 && layout.samples > 1;
    const bool minIsWhite = layout.photometric == 0;
    const bool greyAndAlpha = (minIsWhite || layout.photometric == 1) && layout.samples == 2;
    if (separatePlanes || (layout.unassociatedAlpha && layout.bits <= 8)
        || ((minIsWhite || greyAndAlpha) && layout.bits > 8))
        d.decoder = ImageDecoder::LibTiff;
    // The strip or tile of separate planes holds one sample a pixel.
    d.pieceSamples = separatePlanes ? 1 : layout.samples;
    // libtiff's reading makes grey or blue-green-red; OpenCV's keeps a
    // fourth sample (alpha, or CMYK's black) and drops a grey's alpha.
    if (d.decoder == ImageDecoder::LibTiff)
        d.channels = layout.samples >= 3 ? 3 : 1;
    else
        d.channels = layout.samples >= 4 ? 4 : layout.samples == 3 ? 3 : 1;
}

// Bytes of one sample as decoded: 8-, 16-, 32- or 64-bit.
std::int64_t DecodedSampleBytes(std::int64_t bits)
{
    return bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 32 ? 4 : 8;
}

// A TIFF strip or tile as its decoder allocates it, in bytes: OpenCV decodes
// 8-bit data (and less) into 4 bytes a pixel (libtiff's RGBA reading), other
// depths into the samples as stored and, for depths between whole bytes,
// unpacked again; libtiff's reading of the samples into the samples of the
// piece. Only for sizes already checked against the limits.
std::int64_t TiffPieceBytes(const Declared& d)
{
    const std::int64_t pixels = d.pieceWidth * d.pieceRows;
    const std::int64_t stored = pixels * d.pieceSamples * ((d.bits + 7) / 8);
    if (d.decoder == ImageDecoder::LibTiff)
        return stored;
    if (d.bits <= 8)
        return pixels * 4;
    const bool unpacked = d.bits % 8 != 0;
    return stored + (unpacked ? pixels * d.samples * DecodedSampleBytes(d.bits) : 0);
}

// The decoded image's bytes.
std::int64_t DecodedImageBytes(const Declared& d)
{
    return d.width * d.height * std::min<std::int64_t>(d.samples, 4) * DecodedSampleBytes(d.bits);
}

// Why the TIFF decoder cannot take the file's strips or tiles: OpenCV's own
// limits (it finds out only after allocating the image), or a piece much
// larger than the image, which would cost many times the image's memory
// (a 9 x 9 image in one tile of 64 x 16777215 pixels asked 4 GB). Empty
// when it can.
QString TiffPieceRefusal(const Declared& d)
{
    const QString piece = d.tiled ? QStringLiteral("tile") : QStringLiteral("strip");
    const std::int64_t pieceLimit = std::int64_t(1) << 24;
    if (d.pieceWidth > pieceLimit || d.pieceRows > pieceLimit)
        return QStringLiteral("TIFF %1 of %2 x %3 pixels too large for the TIFF decoder (1 GB at most)")
            .arg(piece)
            .arg(d.pieceWidth)
            .arg(d.pieceRows);
    // The decoder refuses a piece of 1 GB or more of its samples as stored.
    if (d.decoder == ImageDecoder::OpenCV
        && d.pieceWidth * d.pieceRows * d.samples * std::max<std::int64_t>(1, d.bits / 8) >= (std::int64_t(1) << 30))
        return QStringLiteral("TIFF %1 of %2 x %3 pixels too large for the TIFF decoder (1 GB at most)")
            .arg(piece)
            .arg(d.pieceWidth)
            .arg(d.pieceRows);
    const std::int64_t image = d.width * d.height * d.samples * ((d.bits + 7) / 8);
    const std::int64_t pieceBytes = TiffPieceBytes(d);
    const std::int64_t slack = std::int64_t(64) << 20;
    // Tiles come in sides of multiples of 16 chosen for large images: a side
    // up to the image's rounded up to 256 is ordinary; a longer one may cost
    // only what a small image allows over the image itself.
    const auto roundUp = [](std::int64_t side) { return (side + 255) / 256 * 256; };
    const bool longSides = d.tiled && (d.pieceWidth > roundUp(d.width) || d.pieceRows > roundUp(d.height));
    if (pieceBytes > 16 * image + slack || (longSides && pieceBytes > image + slack))
        return QStringLiteral("TIFF %1 of %2 x %3 pixels much larger than the image of %4 x %5 pixels "
                              "(%6 MB to decode it)")
            .arg(piece)
            .arg(d.pieceWidth)
            .arg(d.pieceRows)
            .arg(d.width)
            .arg(d.height)
            .arg((pieceBytes + (1 << 20) - 1) >> 20);
    return QString();
}

// What the decoder allocates at most, as the check counts it.
std::int64_t DecodeBytes(const Declared& d)
{
    const std::int64_t image = DecodedImageBytes(d);
    if (d.pieceWidth <= 0)
        return image;
    // libtiff decodes each piece as stored before OpenCV's buffer takes it;
    // libtiff's own reading holds a second image at most (to turn it).
    const std::int64_t stored = d.pieceWidth * d.pieceRows * d.pieceSamples * ((d.bits + 7) / 8);
    return (d.decoder == ImageDecoder::LibTiff ? 2 * image : image) + TiffPieceBytes(d) + stored;
}

}  // namespace

QString ImageSamples_Refusal(std::int64_t width, std::int64_t height, std::int64_t channels)
{
    if (width <= 0 || height <= 0 || channels <= 0)
        return QString();
    // In double: declared sizes may multiply past 64 bits; exact near the limit.
    const double samples = double(width) * double(height) * double(channels);
    if (samples <= double(kImageMaxSamples))
        return QString();
    return QStringLiteral("image too large: %1 x %2 pixels of %3 channel(s), %4 samples (%5 at most)")
        .arg(width)
        .arg(height)
        .arg(channels)
        .arg(samples, 0, 'f', 0)
        .arg(kImageMaxSamples);
}

QString ImageHeader_FormatOfSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const struct {
        const char* suffix;
        const char* format;
    } kSuffixes[] = {{"png", "PNG"},  {"tif", "TIFF"}, {"tiff", "TIFF"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"},
                     {"jpe", "JPEG"}, {"bmp", "BMP"},  {"dib", "BMP"},   {"pbm", "PNM"},  {"pgm", "PNM"},
                     {"ppm", "PNM"},  {"pnm", "PNM"},  {"fit", "FITS"},  {"fts", "FITS"}, {"fits", "FITS"}};
    for (const auto& s : kSuffixes)
        if (suffix == QLatin1String(s.suffix))
            return QString::fromLatin1(s.format);
    return QString();
}

bool ImageHeader_Check(const QString& path, ImageHeaderInfo& info, QString& reason)
{
    info = ImageHeaderInfo();
    const QString format = ImageHeader_FormatOfSuffix(path);
    if (format.isEmpty()) {
        reason = QStringLiteral("not an image file name (suffix \"%1\")").arg(QFileInfo(path).suffix());
        return false;
    }
    // Opening a pipe waits for a writer, for ever.
    if (QFileInfo::exists(path) && !IsRegularFile(path)) {
        reason = QStringLiteral("not a regular file");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("cannot open the file");
        return false;
    }
    const QByteArray head = file.read(16);
    HeaderBytes in(file);
    Declared d;
    bool read = false;
    const auto starts = [&head](const char* signature, int length) {
        return head.size() >= length && memcmp(head.constData(), signature, size_t(length)) == 0;
    };
    reason = QStringLiteral("not a %1 file").arg(format);
    if (format == QLatin1String("PNG")) {
        read = starts("\x89PNG\r\n\x1a\n", 8) && ReadPng(in, d, reason);
    } else if (format == QLatin1String("JPEG")) {
        read = starts("\xff\xd8\xff", 3) && ReadJpeg(in, d, reason);
    } else if (format == QLatin1String("BMP")) {
        read = starts("BM", 2) && ReadBmp(in, d, reason);
    } else if (format == QLatin1String("PNM")) {
        // The decoder takes "P1" to "P6" and a blank after them as its signature.
        read = head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && IsPnmSpace(quint8(head[2]))
               && ReadPnm(in, head[1], d, reason);
    } else if (format == QLatin1String("TIFF")) {
        const bool little = starts("II", 2), bigEndian = starts("MM", 2);
        quint64 magic = 0;
        if ((little || bigEndian) && in.Unsigned(2, 2, bigEndian, magic) && (magic == 42 || magic == 43))
            read = ReadTiff(in, bigEndian, magic == 43, d, reason);
    } else {
        // The FITS reader checks its own header and sizes.
        if (!starts("SIMPLE  =", 9))
            return false;
        info.format = format;
        return true;
    }
    if (!read)
        return false;
    if (d.width <= 0 || d.height <= 0 || d.samples <= 0 || d.bits <= 0) {
        reason = QStringLiteral("image size %1 x %2 is not valid").arg(d.width).arg(d.height);
        return false;
    }
    // Each factor is below 2^40, so the products below stay in 64 bits.
    if (d.width > (std::int64_t(1) << 31) || d.height > (std::int64_t(1) << 31) || d.width * d.height > kImageFileMaxPixels
        || d.samples > 64 || d.bits > 64) {
        reason = QStringLiteral("image too large: %1 x %2 pixels").arg(d.width).arg(d.height);
        return false;
    }
    if (format == QLatin1String("TIFF")) {
        TiffDecoder_Choose(path, d);
        if (d.samples <= 0 || d.bits <= 0 || d.samples > 64 || d.bits > 64) {
            reason = QStringLiteral("TIFF of %1 samples of %2 bits a pixel is not read").arg(d.samples).arg(d.bits);
            return false;
        }
    }
    if (d.pieceWidth > 0 && d.decoderRefusal.isEmpty())
        d.decoderRefusal = TiffPieceRefusal(d);
    if (!d.decoderRefusal.isEmpty()) {
        reason = d.decoderRefusal;
        return false;
    }
    // Past the decoders' own limits, the one of every image.
    const QString samples =
        ImageSamples_Refusal(d.width, d.height, d.channels > 0 ? d.channels : std::min<std::int64_t>(d.samples, 4));
    if (!samples.isEmpty()) {
        reason = samples;
        return false;
    }
    if (d.ratio > 0 && d.StoredBytes() / d.ratio > file.size()) {
        reason = QStringLiteral("image too large for the file: %1 x %2 pixels in %3 bytes")
                     .arg(d.width)
                     .arg(d.height)
                     .arg(file.size());
        return false;
    }
    info.format = format;
    info.width = d.width;
    info.height = d.height;
    info.samplesPerPixel = d.samples;
    info.bitsPerSample = d.bits;
    info.decoder = d.decoder;
    info.decodeBytes = DecodeBytes(d);
    reason.clear();
    return true;
}

bool ImageHeader_DeclaredSize(const QString& path, int& width, int& height)
{
    // The FITS reader's own header read: the size without the data.
    if (IsFitsFile(path))
        return FitsFile_DeclaredSize(path, width, height);
    ImageHeaderInfo header;
    QString reason;
    if (!ImageHeader_Check(path, header, reason) || header.width <= 0 || header.height <= 0)
        return false;
    width = int(header.width);
    height = int(header.height);
    return true;
}

QString ImageFile_RefusalLine(const QString& path, const QString& reason)
{
    return QStringLiteral("ERROR :  file refused :  %1  :  %2").arg(QDir::toNativeSeparators(path), reason);
}
