// The header check reads each field as the decoder of its format reads it:
// the size it takes is the size OpenCV then decodes, and what the decoder
// would read otherwise is refused with its reason.
#include <gtest/gtest.h>

#include <QFile>
#include <opencv2/imgcodecs.hpp>

#include <array>
#include <vector>

#include "io/ImageHeader.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
QByteArray AsDecodedLe(quint32 value, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((value >> (8 * i)) & 0xff);
    return b;
}

// A little-endian 8-bit grey TIFF of one strip after its directory, whose
// entries (tag, type 3 or 4, value) come in the order given; a strip offset
// of 0 is the strip's place.
QByteArray AsDecodedTiff(const std::vector<std::array<quint32, 3>>& entries, int stripBytes)
{
    const quint32 stripAt = 8 + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray b = QByteArray("II*\0", 4) + AsDecodedLe(8, 4) + AsDecodedLe(quint32(entries.size()), 2);
    for (const auto& e : entries) {
        const quint32 value = e[0] == 273 && e[2] == 0 ? stripAt : e[2];
        b += AsDecodedLe(e[0], 2) + AsDecodedLe(e[1], 2) + AsDecodedLe(1, 4)
             + (e[1] == 3 ? AsDecodedLe(value, 2) + AsDecodedLe(0, 2) : AsDecodedLe(value, 4));
    }
    return b + AsDecodedLe(0, 4) + QByteArray(stripBytes, '\x30');
}

// Width and height given twice, `first` before `second`.
QByteArray AsDecodedTiffRepeated(std::array<quint32, 2> first, std::array<quint32, 2> second, int stripBytes)
{
    return AsDecodedTiff({{256, 4, first[0]},
                          {256, 3, second[0]},
                          {257, 4, first[1]},
                          {257, 3, second[1]},
                          {258, 3, 8},
                          {259, 3, 1},
                          {262, 3, 1},
                          {273, 4, 0},
                          {277, 3, 1},
                          {278, 4, first[1]},
                          {279, 4, quint32(stripBytes)}},
                         stripBytes);
}

// A BMP written by OpenCV with its info header cut to 36 bytes (the decoder
// reads any of 36 or more alike), or its height made negative (rows top-down).
QByteArray AsDecodedBmp(bool shortHeader, bool topDown)
{
    std::vector<uchar> encoded;
    EXPECT_TRUE(cv::imencode(".bmp", TestImage_Ramp(9, 6, CV_8UC3), encoded));
    QByteArray b(reinterpret_cast<const char*>(encoded.data()), int(encoded.size()));
    if (topDown)
        b.replace(22, 4, AsDecodedLe(quint32(-6), 4));
    if (shortHeader) {
        b.remove(14 + 36, 4);
        b.replace(14, 4, AsDecodedLe(36, 4));
        b.replace(10, 4, AsDecodedLe(14 + 36, 4));
        b.replace(2, 4, AsDecodedLe(quint32(b.size()), 4));
    }
    return b;
}

struct AsDecodedCase {
    const char* name;
    const char* file;
    QByteArray bytes;
    int width, height;   // the size the check takes and the decoder makes
    const char* reason;  // else, the start of the check's reason
};

void PrintTo(const AsDecodedCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderAsDecoded : public ::testing::TestWithParam<AsDecodedCase>
{
};

std::vector<AsDecodedCase> AsDecodedCases()
{
    return {
        {"TiffFirstOfRepeatedSizeTagsLarger", "a.tif", AsDecodedTiffRepeated({30, 20}, {9, 9}, 600), 30, 20, ""},
        {"TiffFirstOfRepeatedSizeTagsSmaller", "b.tif", AsDecodedTiffRepeated({9, 9}, {30, 20}, 81), 9, 9, ""},
        {"TiffLargeFirstInASmallFile", "c.tif", AsDecodedTiffRepeated({25000, 25000}, {9, 9}, 81), 0, 0,
         "image too large for the file: 25000 x 25000 pixels"},
        {"PnmLeadingZeros", "a.pgm", QByteArray("P5 0003 0000002 255\n") + QByteArray(6, '\x30'), 3, 2, ""},
        {"PnmLeadingZerosOfAHugeWidth", "b.pgm",
         QByteArray("P5 0000000000032767 32767 255\n") + QByteArray(3 * 2767 * 2, '\0'), 0, 0,
         "image too large: 32767 x 32767 pixels"},
        // The byte after a number ends it, whatever it is: no comment there.
        {"PnmHashRightAfterANumber", "c.pgm", QByteArray("P5 3#7\n2 255\n") + QByteArray(21, '\x01'), 3, 7, ""},
        {"PnmCommentAfterABlank", "d.pgm", QByteArray("P5 3 #7\n2 255\n") + QByteArray(6, '\x30'), 3, 2, ""},
        {"PnmNumberBeyondInt", "e.pgm", QByteArray("P5 2147483648 1 255\n") + QByteArray(8, '\x30'), 0, 0,
         "PNM header number beyond 2147483647"},
        {"PnmIntAtMost", "f.pbm", QByteArray("P4 2147483647 0 "), 0, 0, "image size 2147483647 x 0 is not valid"},
        // The decoder's signature is "P1" to "P6" and a blank.
        {"PnmSignatureWithoutABlank", "h.pgm", QByteArray("P5#c\n3 2 255\n") + QByteArray(6, '\x30'), 0, 0,
         "not a PNM file"},
        {"PnmEndsAfterItsLastNumber", "g.pgm", QByteArray("P5 1 1 255"), 0, 0, "PNM header short or not numeric"},
        {"BmpInfoHeaderOf36Bytes", "a.bmp", AsDecodedBmp(true, false), 9, 6, ""},
        {"BmpRowsTopDown", "b.bmp", AsDecodedBmp(false, true), 9, 6, ""},
    };
}
}  // namespace

TEST_P(HeaderAsDecoded, SizeOrReason)
{
    const AsDecodedCase c = GetParam();
    TestFolder folder;
    const QString path = folder.file(QLatin1String(c.file));
    ASSERT_TRUE(TestFile_Write(path, c.bytes));
    ImageHeaderInfo info;
    QString reason;
    const bool taken = ImageHeader_Check(path, info, reason);
    if (*c.reason != '\0') {
        EXPECT_FALSE(taken);
        EXPECT_TRUE(reason.startsWith(QLatin1String(c.reason))) << reason.toStdString();
        return;
    }
    ASSERT_TRUE(taken) << reason.toStdString();
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    const cv::Mat decoded = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(decoded.size(), cv::Size(c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Formats, HeaderAsDecoded, ::testing::ValuesIn(AsDecodedCases()),
                         [](const ::testing::TestParamInfo<AsDecodedCase>& info) {
                             return std::string(info.param.name);
                         });

// The size a use of the file can check before decoding: none for FITS (its
// reader checks its header), none for a header the check refuses.
TEST(HeaderDeclaredSize, OnlyWhereTheCheckGivesOne)
{
    TestFolder folder;
    const QString png = folder.file(QStringLiteral("k.png"));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(png).toStdString(), TestImage_Ramp(15, 11, CV_16UC1)));
    int width = 0, height = 0;
    ASSERT_TRUE(ImageHeader_DeclaredSize(png, width, height));
    EXPECT_EQ(width, 15);
    EXPECT_EQ(height, 11);
    const QString fits = folder.file(QStringLiteral("k.fits"));
    ASSERT_TRUE(TestFile_Write(fits, QByteArray("SIMPLE  =                    T") + QByteArray(2850, ' ')));
    EXPECT_FALSE(ImageHeader_DeclaredSize(fits, width, height));
    const QString cut = folder.file(QStringLiteral("cut.png"));
    ASSERT_TRUE(TestFile_Write(cut, TestFile_Read(png).left(20)));
    EXPECT_FALSE(ImageHeader_DeclaredSize(cut, width, height));
}
