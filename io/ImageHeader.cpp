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
    // How the samples are stored, and how many times the file may be smaller
    // than they are (0: no bound beyond the pixel limit).
    enum { Rows, Rows32, TextSamples, JpegBlocks, RunLength } layout = Rows;
    std::int64_t ratio = 0;
    // Why the decoder itself would refuse the file, after allocating the whole
    // image (empty: it would not).
    QString decoderRefusal;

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
    d.layout = compression == 1 || compression == 2 ? Declared::RunLength : Declared::Rows32;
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
    // libtiff takes the first of a repeated tag and ignores the others.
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
        // SHORT, LONG or LONG8; the first value, inline or at the offset given.
        const int size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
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
        if (!in.Unsigned(valueAt, size, bigEndian, value) || value > quint64(1) << 40)
            return false;
        const std::int64_t v = std::int64_t(value);
        if (tag == 256)
            width = v;
        else if (tag == 257)
            height = v;
        else if (tag == 258)
            bits = v;
        else if (tag == 259)
            compression = v;
        else if (tag == 277)
            samples = v;
        else if (tag == 278)
            rowsPerStrip = v;
        else if (tag == 322)
            tileWidth = v;
        else
            tileLength = v;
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
    // The decoder works a strip (or tile) at a time and takes none of 1 GB or
    // more, nor sides over 2^24: it would find out only after allocating the image.
    const std::int64_t pieceWidth = tiled && tileWidth > 0 ? tileWidth : width;
    std::int64_t pieceRows = tiled ? tileLength : rowsPerStrip;
    if (pieceRows == 0 || (!tiled && pieceRows > height))
        pieceRows = height;
    const std::int64_t pieceLimit = std::int64_t(1) << 24;
    if (pieceWidth > pieceLimit || pieceRows > pieceLimit
        || (samples <= 64 && bits <= 64
            && pieceWidth * pieceRows * samples * std::max<std::int64_t>(1, bits / 8) >= (std::int64_t(1) << 30)))
        d.decoderRefusal = QStringLiteral("TIFF %1 of %2 x %3 pixels too large for the TIFF decoder (1 GB at most)")
                               .arg(tiled ? QStringLiteral("tile") : QStringLiteral("strip"))
                               .arg(pieceWidth)
                               .arg(pieceRows);
    return true;
}

}  // namespace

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
    if (!d.decoderRefusal.isEmpty()) {
        reason = d.decoderRefusal;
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
