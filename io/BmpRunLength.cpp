/*
 * Decodes run-length coded BMP files into a matrix of 8-bit samples. The headers are checked field
 * by field, then the palette is read and settles whether the result has one channel or three, and
 * last the coded bytes are played into a matrix already filled with the first colour. A small
 * buffered reader hands out those bytes, and a cursor counted in coded rows says where each pixel
 * lands. The order matters: the file is sought to the pixel data only after the palette, and the
 * caller's matrix is assigned once nothing can fail any more.
 */
#include "io/BmpRunLength.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
void SetReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

// Reads an unsigned little-endian number, last byte first: the bytes 36 04 (hex) give 0x0436,
// which is 1078. The caller must have checked that `at + count` lies within the bytes.
quint32 Le(const QByteArray& bytes, int at, int count)
{
    quint32 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// The coded bytes, read a block at a time.
class CodedBytes
{
public:
    // Reading starts at the file's current position and runs ahead in blocks, so seek before the
    // first Next and leave the file alone after it.
    explicit CodedBytes(QFile& file) : file(file) {}
    bool Next(int& byte)
    {
        if (at >= block.size()) {
            block = file.read(64 * 1024);
            at = 0;
            // Empty means the end of the data or a failed read; `byte` then keeps its old value.
            if (block.isEmpty())
                return false;
        }
        byte = quint8(block[at++]);
        return true;
    }

private:
    QFile& file;
    QByteArray block;
    int at = 0;
};
}  // namespace

bool BmpRunLength_Read(const QString& path, cv::Mat& image, QString* reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetReason(reason, QStringLiteral("cannot open the file"));
        return false;
    }
    const QByteArray head = file.read(14 + 40);
    const QString shortHeader = QStringLiteral("BMP header short");
    // 50 bytes reach just past the last field taken below, the four bytes at 46.
    if (head.size() < 14 + 36 || !head.startsWith("BM")) {
        SetReason(reason, shortHeader);
        return false;
    }
    const quint32 dataAt = Le(head, 10, 4);
    const quint32 headerSize = Le(head, 14, 4);
    const qint32 width = qint32(Le(head, 18, 4));
    const qint32 signedHeight = qint32(Le(head, 22, 4));
    const int bits = int(Le(head, 28, 2));
    const quint32 compression = Le(head, 30, 4);
    const quint32 used = head.size() >= 50 ? Le(head, 46, 4) : 0;
    if (headerSize < 36 || (compression != 1 && compression != 2)) {
        SetReason(reason, QStringLiteral("BMP is not run-length coded"));
        return false;
    }
    if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4)) {
        SetReason(reason, QStringLiteral("BMP run-length coding %1 with %2 bits a pixel is not read")
                              .arg(compression == 1 ? QStringLiteral("RLE8") : QStringLiteral("RLE4"))
                              .arg(bits));
        return false;
    }
    // Widened before the sign is dropped, as the absolute value of -2147483648 does not fit 32
    // bits.
    const qint64 height = std::llabs(qint64(signedHeight));
    if (width <= 0 || height <= 0) {
        SetReason(reason, QStringLiteral("image size %1 x %2 is not valid").arg(width).arg(height));
        return false;
    }
    // The palette: BGR0 entries after the info header.
    const int entries = int(used == 0 || used > (1u << bits) ? (1u << bits) : used);
    // The palette's place follows the header's stated size, which may exceed the 40 bytes read
    // above.
    if (!file.seek(14 + qint64(headerSize))) {
        SetReason(reason, shortHeader);
        return false;
    }
    const QByteArray palette = file.read(entries * 4);
    if (palette.size() < entries * 4) {
        SetReason(reason, QStringLiteral("BMP palette short"));
        return false;
    }
    bool grey = true;
    for (int e = 0; grey && e < entries; ++e)
        grey = palette[4 * e] == palette[4 * e + 1] && palette[4 * e + 1] == palette[4 * e + 2];
    // An index beyond the palette shows as its first colour.
    std::vector<cv::Vec3b> colours(1u << bits, cv::Vec3b(quint8(palette[0]), quint8(palette[1]), quint8(palette[2])));
    for (int e = 0; e < entries; ++e)
        colours[size_t(e)] = cv::Vec3b(quint8(palette[4 * e]), quint8(palette[4 * e + 1]), quint8(palette[4 * e + 2]));

    cv::Mat decoded(int(height), width, grey ? CV_8UC1 : CV_8UC3);
    if (grey)
        decoded.setTo(cv::Scalar(colours[0][0]));
    else
        decoded.setTo(cv::Scalar(colours[0][0], colours[0][1], colours[0][2]));
    // Rows are coded bottom-up unless the height is negative.
    const bool bottomUp = signedHeight > 0;
    qint64 x = 0, y = 0;
    // Pixels outside the image are dropped, but x still moves on. The index must stay below 1 <<
    // bits: a whole byte for RLE8, half a byte for RLE4.
    const auto put = [&](int index) {
        if (x < width && y < height) {
            const int row = int(bottomUp ? height - 1 - y : y);
            if (grey)
                decoded.at<uchar>(row, int(x)) = colours[size_t(index)][0];
            else
                decoded.at<cv::Vec3b>(row, int(x)) = colours[size_t(index)];
        }
        ++x;
    };
    if (!file.seek(dataAt)) {
        SetReason(reason, QStringLiteral("BMP run-length data missing"));
        return false;
    }
    CodedBytes in(file);
    const bool four = compression == 2;
    bool ended = false;
    int count = 0, value = 0;
    while (!ended && y < height && in.Next(count) && in.Next(value)) {
        if (count > 0) {
            // A run: the index (or two alternating 4-bit indices) count
            // times. The part past the row's end is cut, not walked: runs
            // past it cost their two bytes only.
            const int inRow = y < height ? int(std::max<qint64>(0, std::min<qint64>(count, width - x))) : 0;
            for (int i = 0; i < inRow; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            // put has already moved x by inRow. With width 10, x 8 and count 5, two pixels are
            // drawn and x ends at 13.
            x += count - inRow;
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            ended = true;
        } else if (value == 2) {
            int dx = 0, dy = 0;
            if (!in.Next(dx) || !in.Next(dy))
                break;
            // The pixels jumped over keep the fill colour.
            x += dx;
            y += dy;
        } else {
            // value pixels as they are, their bytes padded to a 16-bit boundary.
            const int bytes = four ? (value + 1) / 2 : value;
            int byte = 0;
            // Five RLE4 pixels take 3 bytes: the third gives its high half only, and one padding
            // byte follows.
            for (int i = 0; i < bytes; ++i) {
                // This leaves the inner loop only; the outer one ends when its own next read
                // fails.
                if (!in.Next(byte))
                    break;
                if (four) {
                    put(byte >> 4);
                    if (2 * i + 1 < value)
                        put(byte & 15);
                } else {
                    put(byte);
                }
            }
            if (bytes % 2 == 1)
                in.Next(byte);
        }
    }
    // Coding may end without its end mark once the last row is complete.
    if (!ended && y < height - 1) {
        SetReason(reason, QStringLiteral("BMP run-length data cut short at row %1 of %2").arg(y + 1).arg(height));
        return false;
    }
    image = decoded;
    return true;
}
