// Sizes that the headers declare, bounded before any decoder allocates:
// run-length BMP, the BMP and TIFF decoders' own limits, SER frames, the
// samples of one image.
#include <gtest/gtest.h>

#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/SERReader.h"
#include "support/PeakMemory.h"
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

namespace {
// An 8-bit RGB TIFF of side x side pixels in name only: its directory and
// piece tables (strips of 64 rows or tiles of 512 x 512, the samples
// interleaved or in planes), the pieces one after the other in a sparse file.
bool WriteDeclaredTiff(const QString& path, int side, bool planar, bool tiled)
{
    const int pieceSide = tiled ? 512 : 64;
    const int planes = planar ? 3 : 1;
    const int down = (side + pieceSide - 1) / pieceSide;
    const int across = tiled ? down : 1;
    const int pieces = across * down * planes;
    struct Tag {
        int tag, type;
        std::uint32_t count, value;
    };
    const int tagCount = tiled ? 11 : 10;
    const std::uint32_t bitsAt = 8 + 2 + 12 * tagCount + 4;
    const std::uint32_t offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * pieces;
    const std::uint32_t dataAt = countsAt + 4 * pieces;
    std::vector<Tag> tags = {{256, 4, 1, quint32(side)}, {257, 4, 1, quint32(side)}, {258, 3, 3, bitsAt},
                             {259, 3, 1, 1}, {262, 3, 1, 2}};
    if (!tiled)
        tags.push_back({273, 4, quint32(pieces), offsetsAt});
    tags.push_back({277, 3, 1, 3});
    if (!tiled)
        tags.insert(tags.end(), {{278, 4, 1, quint32(pieceSide)}, {279, 4, quint32(pieces), countsAt}});
    tags.push_back({284, 3, 1, quint32(planar ? 2 : 1)});
    if (tiled)
        tags.insert(tags.end(), {{322, 4, 1, 512}, {323, 4, 1, 512}, {324, 4, quint32(pieces), offsetsAt},
                                 {325, 4, quint32(pieces), countsAt}});
    QByteArray head = QByteArray("II*\0", 4) + Le(8, 4) + Le(quint32(tags.size()), 2);
    for (const Tag& t : tags)
        head += Le(quint32(t.tag), 2) + Le(quint32(t.type), 2) + Le(t.count, 4) + Le(t.value, t.type == 3 && t.count == 1 ? 2 : 4)
                + (t.type == 3 && t.count == 1 ? QByteArray(2, '\0') : QByteArray());
    head += Le(0, 4) + Le(8, 2) + Le(8, 2) + Le(8, 2);
    QByteArray offsets, counts;
    qint64 at = dataAt;
    for (int k = 0; k < pieces; ++k) {
        const int rows = tiled ? pieceSide : std::min(pieceSide, side - (k % down) * pieceSide);
        const qint64 bytes = qint64(tiled ? pieceSide : side) * rows * (planar ? 1 : 3);
        offsets += Le(quint32(at), 4);
        counts += Le(quint32(bytes), 4);
        at += bytes;
    }
    if (head.size() != int(bitsAt) + 6 || at > qint64(UINT32_MAX))
        return false;
    return TestFile_WriteSparse(path, at, head + offsets + counts);
}

// A 16-bit FITS cube of side x side x 3 in name only.
bool WriteDeclaredCube(const QString& path, int side)
{
    QByteArray header;
    for (const QByteArray& card : {QByteArray("SIMPLE  =                    T"), QByteArray("BITPIX  =                   16"),
                                   QByteArray("NAXIS   =                    3"),
                                   "NAXIS1  = " + QByteArray::number(side).rightJustified(20, ' '),
                                   "NAXIS2  = " + QByteArray::number(side).rightJustified(20, ' '),
                                   QByteArray("NAXIS3  =                    3"), QByteArray("END")})
        header += card.leftJustified(80, ' ');
    return TestFile_WriteSparse(path, 2880 + qint64(side) * side * 3 * 2, header.leftJustified(2880, ' '));
}

// An 8-bit RGB PNG that declares side x side pixels, with a transparency
// chunk or without, its image data in name only.
bool WriteDeclaredPng(const QString& path, quint32 side, bool transparency)
{
    const auto be32 = [](quint32 v) { return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v); };
    QByteArray head = QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(side) + be32(side)
                      + QByteArray("\x08\x02\x00\x00\x00", 5) + be32(0);
    if (transparency)
        head += be32(6) + "tRNS" + QByteArray(6, '\0') + be32(0);
    const quint32 data = 4 << 20;
    head += be32(data) + "IDAT";
    return TestFile_WriteSparse(path, head.size() + data + 4, head);
}

const char kSamplesLine[] = "image too large: 27000 x 27000 pixels of 3 channel(s), 2187000000 samples (2147483647 at most)";

struct SamplesCase {
    const char* name;
    bool planar, tiled;
};

void PrintTo(const SamplesCase& c, std::ostream* os)
{
    *os << c.name;
}

class ColourPastTheSamples : public ::testing::TestWithParam<SamplesCase>
{
};
}  // namespace

// A colour image of more than 2^31 - 1 samples, which no decoding makes into
// an image, is refused by the header check with its size and the limit,
// before anything is decoded (once decoded whole for seconds and gigabytes,
// then refused with "the TIFF decoder gave no image"); 26700 x 26700 RGB
// stays within it and is let through.
TEST_P(ColourPastTheSamples, AreRefusedByTheHeaderCheck)
{
    const SamplesCase& c = GetParam();
    TestFolder folder;
    // The layout reads: a small file of it is its image.
    const QString small = folder.file("small.tif");
    ASSERT_TRUE(WriteDeclaredTiff(small, 700, c.planar, c.tiled));
    cv::Mat zeros;
    QString why;
    ASSERT_TRUE(ReadImageFile_ToMat(small, zeros, &why)) << why.toStdString();
    EXPECT_EQ(zeros.size(), cv::Size(700, 700));
    EXPECT_EQ(zeros.type(), CV_8UC3);
    const QString within = folder.file("within.tif"), past = folder.file("past.tif");
    ASSERT_TRUE(WriteDeclaredTiff(within, 26700, c.planar, c.tiled));
    ASSERT_TRUE(WriteDeclaredTiff(past, 27000, c.planar, c.tiled));
    ExpectHeaderCheck(within, "");
    ExpectHeaderCheck(past, kSamplesLine);
    const PeakMemoryGrowth growth;
    cv::Mat image(1, 1, CV_8UC3, cv::Scalar::all(7));
    QString reason;
    EXPECT_FALSE(ReadImageFile_ToMat(past, image, &reason));
    EXPECT_EQ(reason.toStdString(), kSamplesLine);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(7, 7, 7));
    EXPECT_LT(growth.Kb(), 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ColourPastTheSamples,
                         ::testing::Values(SamplesCase{"ChunkyStrips", false, false}, SamplesCase{"PlanarStrips", true, false},
                                           SamplesCase{"PlanarTiles", true, true}, SamplesCase{"ChunkyTiles", false, true}),
                         [](const ::testing::TestParamInfo<SamplesCase>& info) { return std::string(info.param.name); });

// The same for a FITS cube of three planes (once read for seconds, then
// refused with OpenCV's allocation message).
TEST(FitsBounds, CubesPastTheSamplesAreRefusedFromTheHeader)
{
    TestFolder folder;
    const QString within = folder.file("within.fits"), past = folder.file("past.fits");
    ASSERT_TRUE(WriteDeclaredCube(within, 26700));
    ASSERT_TRUE(WriteDeclaredCube(past, 27000));
    int width = 0, height = 0;
    QString reason;
    EXPECT_TRUE(FitsFile_DeclaredSize(within, width, height, &reason)) << reason.toStdString();
    EXPECT_FALSE(FitsFile_DeclaredSize(past, width, height, &reason));
    EXPECT_EQ(reason.toStdString(), kSamplesLine);
    const PeakMemoryGrowth growth;
    cv::Mat image;
    reason.clear();
    EXPECT_FALSE(ReadFitsFile(past, image, 1, 1.0, &reason));
    EXPECT_EQ(reason.toStdString(), kSamplesLine);
    EXPECT_TRUE(image.empty());
    EXPECT_LT(growth.Kb(), 64 * 1024);
}

// The channels counted are those the decoder makes: an RGB PNG with a
// transparency chunk decodes with an alpha channel.
TEST(ImageSamples, AreCountedInTheChannelsTheDecoderMakes)
{
    TestFolder folder;
    const QString opaque = folder.file("opaque.png"), transparent = folder.file("transparent.png");
    ASSERT_TRUE(WriteDeclaredPng(opaque, 24000, false));
    ASSERT_TRUE(WriteDeclaredPng(transparent, 24000, true));
    ExpectHeaderCheck(opaque, "");
    ExpectHeaderCheck(transparent,
                      "image too large: 24000 x 24000 pixels of 4 channel(s), 2304000000 samples (2147483647 at most)");
}
