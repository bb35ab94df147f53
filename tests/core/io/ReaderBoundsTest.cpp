// Sizes that the headers declare, bounded before any decoder allocates:
// run-length BMP, the BMP and TIFF decoders' own limits, SER frames.
#include <gtest/gtest.h>

#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/SERReader.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QFile>
#include <QtEndian>

#include <cstdint>

namespace {
QByteArray Le(std::uint32_t value, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((value >> (8 * i)) & 0xff);
    return b;
}

// An 8-bit palette BMP: grey or coloured palette, run-length coded (RLE8)
// or not, with `data` after the palette.
QByteArray Bmp8(int width, int height, bool rle, bool greyPalette, const QByteArray& data)
{
    QByteArray palette;
    for (int i = 0; i < 256; ++i) {
        palette += char(i);
        palette += greyPalette ? char(i) : char(i / 2);
        palette += greyPalette ? char(i) : char(255 - i);
        palette += '\0';
    }
    const int offset = 14 + 40 + palette.size();
    QByteArray b = "BM" + Le(quint32(offset + data.size()), 4) + Le(0, 4) + Le(quint32(offset), 4);
    b += Le(40, 4) + Le(quint32(width), 4) + Le(quint32(height), 4) + Le(1, 2) + Le(8, 2) + Le(rle ? 1 : 0, 4);
    b += Le(quint32(data.size()), 4) + Le(2835, 4) + Le(2835, 4) + Le(256, 4) + Le(0, 4);
    return b + palette + data;
}

QString BoundsWrite(const TestFolder& folder, const char* name, const QByteArray& bytes)
{
    const QString path = folder.file(QLatin1String(name));
    EXPECT_TRUE(TestFile_Write(path, bytes));
    return path;
}

// The header check accepts the file (reason empty) or refuses it for a
// reason that starts so.
void ExpectHeaderCheck(const QString& path, const char* reason)
{
    ImageHeaderInfo info;
    QString given;
    EXPECT_EQ(ImageHeader_Check(path, info, given), *reason == '\0') << given.toStdString();
    if (*reason != '\0') {
        EXPECT_TRUE(given.startsWith(QLatin1String(reason))) << given.toStdString();
    }
}
}  // namespace

// Runs of 255 pixels, the most one run codes, still decode.
TEST(BmpRunLength, DecodesItsRuns)
{
    TestFolder folder;
    QByteArray runs;
    for (int row = 0; row < 4; ++row)
        runs += QByteArray("\xff", 1) + char(10 * row) + QByteArray("\x2d", 1) + char(200) + QByteArray(2, '\0');
    runs += QByteArray("\x00\x01", 2);
    cv::Mat image;
    QString reason;
    ASSERT_TRUE(ReadImageFile_ToMat(BoundsWrite(folder, "runs.bmp", Bmp8(300, 4, true, true, runs)), image, &reason))
        << reason.toStdString();
    ASSERT_EQ(image.size(), cv::Size(300, 4));
    ASSERT_EQ(image.type(), CV_8UC1);
    // Rows are stored bottom-up.
    EXPECT_EQ(image.at<uchar>(3, 0), 0);
    EXPECT_EQ(image.at<uchar>(0, 254), 30);
    EXPECT_EQ(image.at<uchar>(0, 255), 200);
}

namespace {
struct BoundCase {
    const char* name;
    int width, height;
    bool rle, greyPalette;
    int dataBytes;
    const char* reason;  // empty: accepted
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class BmpBounds : public ::testing::TestWithParam<BoundCase>
{
};
}  // namespace

TEST_P(BmpBounds, AreCheckedFromTheHeader)
{
    const BoundCase c = GetParam();
    TestFolder folder;
    ExpectHeaderCheck(BoundsWrite(folder, "b.bmp", Bmp8(c.width, c.height, c.rle, c.greyPalette, QByteArray(c.dataBytes, '\0'))),
                      c.reason);
}

// 1080 bytes hold runs of at most 1080 x 255 / 2 pixels; the decoder takes
// fewer than 2^30 samples, three a pixel for a coloured palette.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpBounds,
    ::testing::Values(BoundCase{"runs that fit", 1000, 137, true, true, 2, ""},
                      BoundCase{"runs that cannot fit", 1000, 139, true, true, 2, "image too large for the file"},
                      BoundCase{"uncompressed rows", 1000, 1, false, true, 1000, ""},
                      BoundCase{"grey under the decoder limit", 20000, 17896, true, true, 2900000, ""},
                      BoundCase{"colour under the decoder limit", 20000, 17895, true, false, 2900000, ""},
                      BoundCase{"colour over the decoder limit", 20000, 17896, true, false, 2900000,
                                "image too large for the BMP decoder: 20000 x 17896 pixels of 3 channel(s)"}));

namespace {
// A TIFF header: the tags the check reads (width, height, bits, compression,
// samples, rows per strip or the tile size), then zeros up to fileBytes.
QByteArray Tiff(int width, int height, int bits, int compression, int samples, int rowsPerStrip, int tile,
                int fileBytes)
{
    struct Tag {
        int tag, type;
        std::uint32_t value;
    };
    std::vector<Tag> tags = {{256, 4, quint32(width)}, {257, 4, quint32(height)}, {258, 3, quint32(bits)},
                             {259, 3, quint32(compression)}, {277, 3, quint32(samples)}};
    if (tile > 0) {
        tags.push_back({322, 4, quint32(tile)});
        tags.push_back({323, 4, quint32(tile)});
    } else {
        tags.push_back({278, 4, quint32(rowsPerStrip)});
    }
    QByteArray b = QByteArray("II*\0", 4) + Le(8, 4) + Le(quint32(tags.size()), 2);
    for (const Tag& t : tags)
        b += Le(quint32(t.tag), 2) + Le(quint32(t.type), 2) + Le(1, 4) + Le(t.value, 4);
    b += Le(0, 4);
    return b + QByteArray(std::max(0, fileBytes - b.size()), '\0');
}

struct TiffCase {
    const char* name;
    int width, height, bits, samples, rowsPerStrip, tile, fileBytes;
    const char* reason;
};

void PrintTo(const TiffCase& c, std::ostream* os)
{
    *os << c.name;
}

class TiffBounds : public ::testing::TestWithParam<TiffCase>
{
};
}  // namespace

TEST_P(TiffBounds, AreCheckedFromTheHeader)
{
    const TiffCase c = GetParam();
    TestFolder folder;
    ExpectHeaderCheck(BoundsWrite(folder, "t.tif", Tiff(c.width, c.height, c.bits, 8, c.samples, c.rowsPerStrip, c.tile, c.fileBytes)),
                      c.reason);
}

// Deflate packs no more than about a thousand bytes into one: a ratio of
// 4096 is the bound. The decoder takes no strip or tile of 1 GB or more.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffBounds,
    ::testing::Values(TiffCase{"within the ratio", 4000, 4000, 8, 1, 0, 0, 4000, ""},
                      TiffCase{"beyond the ratio", 4000, 4000, 8, 1, 0, 0, 3000, "image too large for the file"},
                      TiffCase{"one strip under 1 GB", 20000, 20000, 16, 1, 0, 0, 200000, ""},
                      TiffCase{"one strip over 1 GB", 20000, 20000, 16, 3, 20000, 0, 600000,
                               "TIFF strip of 20000 x 20000 pixels too large for the TIFF decoder"},
                      TiffCase{"strips of 1000 rows", 20000, 20000, 16, 3, 1000, 0, 600000, ""},
                      TiffCase{"tiles under 1 GB", 20000, 20000, 8, 3, 0, 16384, 300000, ""},
                      TiffCase{"a tile over 1 GB", 20000, 20000, 8, 3, 0, 20000, 300000,
                               "TIFF tile of 20000 x 20000 pixels too large for the TIFF decoder"}));

// Frames past the limit of every decoding are refused at the open, before
// any frame is read (the file is sparse: it holds its frames in name only).
TEST(SerBounds, FramesOverTheLimitAreRefusedAtOpen)
{
    TestFolder folder;
    for (int side : {27386, 27387}) {
        const QString path = folder.file(QStringLiteral("big%1.ser").arg(side));
        QByteArray header = QByteArray("LUCAM-RECORDER") + Le(0, 4) + Le(8, 4) + Le(0, 4) + Le(quint32(side), 4)
                            + Le(quint32(side), 4) + Le(8, 4) + Le(2, 4);
        header += QByteArray(SER_HEADER_SIZE - header.size(), '\0');
        ASSERT_TRUE(TestFile_Write(path, header));
        QFile file(path);
        ASSERT_TRUE(file.resize(SER_HEADER_SIZE + 2 * qint64(side) * side));
        SERReader reader;
        int colorID = 0;
        const int count = reader.Open(path, colorID);
        if (side == 27386) {
            EXPECT_EQ(count, 2) << reader.GetLastError().toStdString();
            EXPECT_EQ(colorID, 3);
        } else {
            EXPECT_EQ(count, 0);
            EXPECT_EQ(reader.GetLastError(),
                      QStringLiteral("frames of 27387 x 27387 pixels are too large (over 750 Mpixels)"));
        }
    }
}

// FITS images keep the limit of every image file, whatever the file holds.
TEST(FitsBounds, ImagesOverTheLimitAreRefused)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("big.fits"));
    const auto card = [](const QString& text) { return text.leftJustified(80, QLatin1Char(' ')).toLatin1(); };
    QByteArray header = card(QStringLiteral("SIMPLE  =                    T")) + card(QStringLiteral("BITPIX  =                   16"))
                        + card(QStringLiteral("NAXIS   =                    2"))
                        + card(QStringLiteral("NAXIS1  =                27387")) + card(QStringLiteral("NAXIS2  =                27387"))
                        + card(QStringLiteral("END"));
    header += QByteArray(2880 - header.size(), ' ');
    ASSERT_TRUE(TestFile_Write(path, header));
    QFile file(path);
    ASSERT_TRUE(file.resize(2880 + qint64(27387) * 27387 * 2));
    cv::Mat image;
    QString reason;
    EXPECT_FALSE(ReadFitsFile(path, image, 1, 1.0, &reason));
    EXPECT_EQ(reason, QStringLiteral("image too large: 27387 x 27387 pixels"));
    EXPECT_TRUE(image.empty());
}
