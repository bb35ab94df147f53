/*
 * Exercises reading, describing and saving image files, and converting between cv::Mat and QImage.
 * Most file tests write into a TestFolder, either with the encoder directly or with SaveMatToFile,
 * and then read back through ReadImageFile_ToMat or ImageFile_ReadInfos to compare samples, size
 * and depth. The two parameterised suites run from tables: SaveRules holds each suffix to the
 * expected encoder parameters and bit depth, and SaveFailureReason holds failing saves to their
 * exact reason and to an untouched folder. Expected values come from division by 257, which maps
 * 65535 to 255, and from colours lying blue, green, red in a Mat.
 */
#include <gtest/gtest.h>

#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/PngStored.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>

namespace {


// Encodes in memory with OpenCV, giving the reference bytes that EncodesBySuffix compares with the
// file on disk. A failed encoding is recorded but does not stop the test.
QByteArray Encoded(const char* ext, const cv::Mat& image, const std::vector<int>& params)
{
    std::vector<uchar> buffer;
    EXPECT_TRUE(cv::imencode(ext, image, buffer, params));
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), int(buffer.size()));
}

cv::Mat Boundary16(int channels)
{
    // Boundary samples: 0, 1, 254, 255, 256, 65534, 65535 and a half step of 257.
    const quint16 values[] = {0, 1, 254, 255, 256, 65534, 65535, 128, 385};
    // Freshly allocated, so its rows are contiguous and one pointer from row 0 can run through all
    // 9 * channels samples.
    cv::Mat image(3, 3, CV_16UC(channels));
    quint16* p = image.ptr<quint16>(0);
    // The index moves on by one after every nine samples. With 3 channels sample 9 therefore takes
    // values[(9 + 1) % 9], which is 1, where a plain i % 9 would repeat pixel 0 at pixel 3. This
    // way each channel meets all nine values once instead of only three of them.
    for (int i = 0; i < 9 * channels; ++i)
        p[i] = values[(i + i / 9) % 9];
    return image;
}

}  // namespace

// Float samples are scaled by 65535 and rounded: 0.5 gives 32767.5, which becomes 32768. Anything
// above 1, such as 2.0, is held at 65535 rather than wrapping.
TEST(ImageFile, FloatTiffReadsAsSixteenBit)
{
    TestFolder folder;
    cv::Mat f(1, 4, CV_32FC1);
    f.at<float>(0, 0) = 0.0f;
    f.at<float>(0, 1) = 0.5f;
    f.at<float>(0, 2) = 1.0f;
    f.at<float>(0, 3) = 2.0f;
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(folder.file("f.tif")).toStdString(), f));
    cv::Mat image;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file("f.tif"), image));
    ASSERT_EQ(image.type(), CV_16UC1);
    EXPECT_EQ(image.at<quint16>(0, 0), 0);
    EXPECT_EQ(image.at<quint16>(0, 1), 32768);
    EXPECT_EQ(image.at<quint16>(0, 2), 65535);
    EXPECT_EQ(image.at<quint16>(0, 3), 65535);

    // The infos come out as height, width, channels, depth, and describe the image as it would be
    // read: 16-bit, though the file stores floats.
    int h, w, c, d;
    ASSERT_TRUE(ImageFile_ReadInfos(folder.file("f.tif"), h, w, c, d));
    EXPECT_EQ(d, CV_16U);
}

// The alpha of 40 is neither kept nor multiplied into the colours, which return as 10, 20, 30. The
// infos must report 3 channels too, so that they agree with the read.
TEST(ImageFile, AlphaIsDropped)
{
    TestFolder folder;
    cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 40));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(folder.file("a.png")).toStdString(), bgra));
    cv::Mat image;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file("a.png"), image));
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.at<cv::Vec3b>(1, 2), cv::Vec3b(10, 20, 30));
    int h, w, c, d;
    ASSERT_TRUE(ImageFile_ReadInfos(folder.file("a.png"), h, w, c, d));
    EXPECT_EQ(h, 2);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, CV_8U);
}

// Both conversions at once: alpha goes, and the depth becomes 16-bit. The alpha of 0.25 must not
// scale the colours, so 0.5 still reads as 32768 and 1.0 as 65535.
TEST(ImageFile, FloatWithAlphaReadsAsSixteenBitColour)
{
    TestFolder folder;
    cv::Mat f(2, 3, CV_32FC4, cv::Scalar(0.0, 0.5, 1.0, 0.25));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(folder.file("fa.tif")).toStdString(), f));
    cv::Mat image;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file("fa.tif"), image));
    ASSERT_EQ(image.type(), CV_16UC3);
    EXPECT_EQ(image.at<cv::Vec3w>(1, 2), cv::Vec3w(0, 32768, 65535));
    int h, w, c, d;
    ASSERT_TRUE(ImageFile_ReadInfos(folder.file("fa.tif"), h, w, c, d));
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, CV_16U);
}

// A PNG suffix over bytes that are no image must fail on the content; absent files must fail for
// both an ordinary and a FITS name.
TEST(ImageFile, MissingOrBrokenFileFails)
{
    TestFolder folder;
    QFile junk(folder.file("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    cv::Mat image;
    EXPECT_FALSE(ReadImageFile_ToMat(folder.file("junk.png"), image));
    EXPECT_FALSE(ReadImageFile_ToMat(folder.file("none.png"), image));
    int h, w, c, d;
    EXPECT_FALSE(ImageFile_ReadInfos(folder.file("none.png"), h, w, c, d));
    EXPECT_FALSE(ImageFile_ReadInfos(folder.file("none.fits"), h, w, c, d));
}

struct SaveCase {
    const char* name;
    int channels;
    bool eightBitOut;                 // stored as 16-bit / 257
    // Lower-case suffix given to imencode; it also decides which checks apply, so it stays ".jpg"
    // for a file named c.jpeg.
    const char* ext;                  // for the encoder check
    std::vector<int> params;          // the encoder parameters expected
};

class SaveRules : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveRules, EncodesBySuffix)
{
    const SaveCase s = GetParam();
    TestFolder folder;
    const cv::Mat image = Boundary16(s.channels);
    const QString path = folder.file(QString::fromLatin1(s.name));
    ASSERT_TRUE(SaveMatToFile(image, path, 1));
    // Shares the samples of image at first. For 8-bit output convertTo needs another type and so
    // allocates its own buffer, leaving image as it was.
    cv::Mat expected = image;
    if (s.eightBitOut)
        image.convertTo(expected, CV_8U, 1.0 / 257.0);
    // Byte for byte what the encoder makes of the expected samples with the expected parameters;
    // PNG goes through our stored writer, checked by decoding below.
    if (std::string(s.ext) != ".png") {
        EXPECT_EQ(TestFile_Read(path), Encoded(s.ext, expected, s.params)) << s.name;
    }
    // JPEG is lossy, so its samples cannot be compared after decoding; the byte comparison above
    // covers it.
    if (std::string(s.ext) != ".jpg") {
        cv::Mat back;
        ASSERT_TRUE(ReadImageFile_ToMat(path, back));
        EXPECT_TRUE(TestImage_Same(back, expected)) << s.name;
    }
    // Hidden files count as well, so a temporary file left beside the saved one would fail here.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Names mix upper and lower case and the long and short suffixes. Tests are named by index because
// a googletest name may not hold the dot of a file name.
INSTANTIATE_TEST_SUITE_P(
    Suffixes, SaveRules,
    ::testing::Values(SaveCase{"g.png", 1, false, ".png", {cv::IMWRITE_PNG_COMPRESSION, 0}},
                      SaveCase{"c.PNG", 3, false, ".png", {cv::IMWRITE_PNG_COMPRESSION, 0}},
                      SaveCase{"g.tif", 1, false, ".tif", {cv::IMWRITE_TIFF_COMPRESSION, 1}},
                      SaveCase{"c.tiff", 3, false, ".tif", {cv::IMWRITE_TIFF_COMPRESSION, 1}},
                      SaveCase{"g.JPG", 1, true, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 100}},
                      SaveCase{"c.jpeg", 3, true, ".jpg", {cv::IMWRITE_JPEG_QUALITY, 100}},
                      SaveCase{"g.bmp", 1, true, ".bmp", {}}, SaveCase{"c.bmp", 3, true, ".bmp", {}}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::to_string(info.index); });

// Stored PNGs: every sample back through the library's decoder, alpha
// included; types PNG cannot hold are refused.
TEST(ImageFile, StoredPngKeepsEverySample)
{
    TestFolder folder;
    // Every round writes the same path, so from the second one on the writer has to replace an
    // existing file.
    for (const int type : {CV_8UC1, CV_8UC3, CV_8UC4, CV_16UC1, CV_16UC3, CV_16UC4}) {
        SCOPED_TRACE(type);
        const cv::Mat image = TestImage_Random(7, 5, type, 3);
        const QString path = folder.file(QStringLiteral("s.png"));
        ASSERT_TRUE(PngStored_Write(image, path));
        const cv::Mat back = cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
        EXPECT_TRUE(TestImage_Same(back, image));
        // No compression: at least the raw samples' bytes.
        EXPECT_GE(QFileInfo(path).size(), qint64(image.total() * image.elemSize()));
    }
    EXPECT_FALSE(PngStored_Write(cv::Mat(4, 4, CV_32FC1, cv::Scalar(0.5)), folder.file(QStringLiteral("f.png"))));
    EXPECT_FALSE(PngStored_Write(cv::Mat(4, 4, CV_8UC2, cv::Scalar(1)), folder.file(QStringLiteral("t.png"))));
    // The type is one PNG can hold; only the folder is missing.
    EXPECT_FALSE(PngStored_Write(cv::Mat(4, 4, CV_8UC1), folder.file(QStringLiteral("none/x.png"))));
}

// BMP stores the 8-bit samples without loss, so what is read back is the result of the division
// itself. 129 tells rounding from truncation, which would give 0.
TEST(ImageFile, DivisionBy257Rounds)
{
    TestFolder folder;
    cv::Mat image(1, 4, CV_16UC1);
    image.at<quint16>(0, 0) = 128;    // 0.498 -> 0
    image.at<quint16>(0, 1) = 129;    // 0.502 -> 1
    image.at<quint16>(0, 2) = 65535;  // 255
    image.at<quint16>(0, 3) = 32896;  // 128
    ASSERT_TRUE(SaveMatToFile(image, folder.file("r.bmp"), 1));
    cv::Mat back;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file("r.bmp"), back));
    ASSERT_EQ(back.type(), CV_8UC1);
    EXPECT_EQ(back.at<uchar>(0, 0), 0);
    EXPECT_EQ(back.at<uchar>(0, 1), 1);
    EXPECT_EQ(back.at<uchar>(0, 2), 255);
    EXPECT_EQ(back.at<uchar>(0, 3), 128);
}

TEST(ImageFile, SaveRefusesEmptyInputAndKeepsOldFileOnFailure)
{
    TestFolder folder;
    EXPECT_FALSE(SaveMatToFile(cv::Mat(), folder.file("e.png"), 1));
    EXPECT_FALSE(SaveMatToFile(cv::Mat(2, 2, CV_8UC1), QString(), 1));
    EXPECT_FALSE(QFile::exists(folder.file("e.png")));

    // No encoder knows the suffix: false, and the file there stays as it was.
    const QString path = folder.file("keep.nosuchformat");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    EXPECT_FALSE(SaveMatToFile(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), path, 1));
    EXPECT_EQ(TestFile_Read(path), QByteArray("old"));
    // Only the old file remains, with no hidden leftover of the failed save.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

namespace {
// A save that fails and the words its reason holds (the failure's own: the
// system's, the encoder's).
struct SaveFailure {
    const char* name;
    const char* file;  // in the test's folder
    int width;
    int channels;
    // The whole expected text; %1 stands for the test folder's path, filled in when comparing.
    const char* reason;
};

class SaveFailureReason : public ::testing::TestWithParam<SaveFailure>
{
};
}  // namespace

TEST_P(SaveFailureReason, SaysWhyAndWritesNothing)
{
    const SaveFailure& row = GetParam();
    TestFolder folder;
    const QString path = folder.file(row.file);
    QString reason;
    EXPECT_FALSE(SaveMatToFile(cv::Mat(2, row.width, CV_8UC(row.channels), cv::Scalar::all(7)), path, 1, &reason));
    EXPECT_EQ(reason.toStdString(), QString::fromUtf8(row.reason).arg(folder.path()).toStdString());
    // Directories are listed too, so a save into a missing folder must not have created that
    // folder.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ImageFile, SaveFailureReason,
    ::testing::Values(
        SaveFailure{"NoEncoderForTheSuffix", "y.nosuchformat", 4, 1, "could not find a writer for the specified extension"},
        SaveFailure{"MissingFolder", "nosuch/y.png", 4, 1, "cannot create a file in %1/nosuch: No such file or directory"},
        SaveFailure{"MissingFolderOfAFits", "nosuch/y.fits", 4, 1,
                    "cannot create a file in %1/nosuch: No such file or directory"},
        // JPEG holds at most 65500 pixels a side.
        SaveFailure{"TooWideForJpeg", "wide.jpg", 65501, 1,
                    "the image writer for \"jpg\" files could not write this image"},
        SaveFailure{"FitsOfTwoChannels", "two.fits", 4, 2, "the FITS writer takes images of 1 or 3 channels only"}),
    [](const ::testing::TestParamInfo<SaveFailure>& info) { return std::string(info.param.name); });

TEST(ImageFile, FitsNamesGoToTheFitsWriter)
{
    TestFolder folder;
    const cv::Mat image = Boundary16(1);
    ASSERT_TRUE(SaveMatToFile(image, folder.file("x.FTS"), 0));
    cv::Mat back;
    ASSERT_TRUE(ReadFitsFile(folder.file("x.FTS"), back, 0, 1.0));
    EXPECT_TRUE(TestImage_Same(back, image));
    int h, w, c, d;
    ASSERT_TRUE(ImageFile_ReadInfos(folder.file("x.FTS"), h, w, c, d));
    // For a FITS name the depth is the number of bits, 16, whereas the PNG below reports OpenCV's
    // depth code CV_16U. Callers cannot compare the two directly.
    EXPECT_EQ(d, 16);
    EXPECT_EQ(c, 1);
    ASSERT_TRUE(SaveMatToFile(image, folder.file("p.png"), 0));
    ASSERT_TRUE(ImageFile_ReadInfos(folder.file("p.png"), h, w, c, d));
    EXPECT_EQ(d, CV_16U);

    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(5, 4, CV_8UC3), folder.file("c.fits"), 1));
    ASSERT_TRUE(FitsFile_ReadInfos(folder.file("c.fits"), h, w, c, d));
    EXPECT_EQ(h, 4);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(c, 3);
}

// An empty Mat and the half-float type both give 0, the answer for a depth that is not handled.
TEST(ImageFile, BitsPerChannel)
{
    EXPECT_EQ(BitsPerChannel_OfMat(cv::Mat()), 0);
    const std::pair<int, int> cases[] = {{CV_8UC1, 8}, {CV_8SC1, 8},   {CV_16UC3, 16}, {CV_16SC1, 16},
                                         {CV_32SC1, 32}, {CV_32FC3, 32}, {CV_64FC1, 64}, {CV_16FC1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(BitsPerChannel_OfMat(cv::Mat(2, 2, c.first)), c.second) << c.first;
}

TEST(ImageFile, MatToQImageFormats)
{
    cv::Mat grey(2, 3, CV_8UC1);
    for (int i = 0; i < 6; ++i)
        grey.data[i] = uchar(i * 50);
    QImage out;
    ASSERT_TRUE(MatToQImage(grey, out));
    EXPECT_EQ(out.format(), QImage::Format_Indexed8);
    EXPECT_EQ(out.pixelIndex(2, 1), 250);
    grey.data[5] = 7;  // a deep copy: the Mat no longer matters
    EXPECT_EQ(out.pixelIndex(2, 1), 250);

    cv::Mat wide(1, 2, CV_16UC1);
    wide.at<quint16>(0, 0) = 65535;
    // 385 / 257 is 1.498, so it shows as 1.
    wide.at<quint16>(0, 1) = 385;
    ASSERT_TRUE(MatToQImage(wide, out));
    EXPECT_EQ(out.pixelIndex(0, 0), 255);
    EXPECT_EQ(out.pixelIndex(1, 0), 1);

    cv::Mat colour(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
    ASSERT_TRUE(MatToQImage(colour, out));
    EXPECT_EQ(out.format(), QImage::Format_RGB888);
    EXPECT_EQ(out.pixel(0, 0), qRgb(30, 20, 10));
    cv::Mat colour16(1, 1, CV_16UC3, cv::Scalar(257 * 10, 257 * 20, 65535));
    ASSERT_TRUE(MatToQImage(colour16, out));
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 20, 10));

    // A region of a larger image uses the row step.
    cv::Mat big(4, 5, CV_8UC1, cv::Scalar(0));
    // Row 2, column 3 of the large image is pixel (1, 1) of the region starting at x 2, y 1.
    // Stepping by the region's width instead of the parent's row step would miss it.
    big.at<uchar>(2, 3) = 99;
    ASSERT_TRUE(MatToQImage(big(cv::Rect(2, 1, 3, 2)), out));
    EXPECT_EQ(out.pixelIndex(1, 1), 99);

    // An unsupported type must return false and leave the caller's image as it was.
    QImage kept(1, 1, QImage::Format_RGB32);
    kept.fill(qRgb(1, 2, 3));
    for (int type : {CV_32FC1, CV_8SC1, CV_8UC4, CV_16UC2})
        EXPECT_FALSE(MatToQImage(cv::Mat(2, 2, type, cv::Scalar::all(0)), kept)) << type;
    EXPECT_EQ(kept.pixel(0, 0), qRgb(1, 2, 3));
}

// Alpha is dropped without scaling the colours. The odd pixel at x 2, y 1 is read at row 1, column
// 2, which catches swapped axes, and a null QImage gives an empty Mat.
TEST(ImageFile, QImageToMatGivesBlueGreenRed)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgba(30, 20, 10, 128));
    image.setPixel(2, 1, qRgba(1, 2, 3, 4));
    const cv::Mat m = QImageToMat(image);
    ASSERT_EQ(m.type(), CV_8UC3);
    EXPECT_EQ(m.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(m.at<cv::Vec3b>(1, 2), cv::Vec3b(3, 2, 1));
    EXPECT_TRUE(QImageToMat(QImage()).empty());
}
