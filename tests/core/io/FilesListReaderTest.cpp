/*
 * Writes small image files with known content, opens them as one stream with FilesListReader and
 * compares the frames with the originals. Open sorts the list, checks it and reports the colour
 * kind; GetFrame then reads a file by its sorted position and converts it as the colour id asks.
 * Further tests cover lists that are refused at open, files that don't fit or change afterwards,
 * and FilesList_VerifyCompatibility, which finds a mismatch in whichever file has it. Ramps give
 * predictable pixels, and seeded noise gives larger files of a chosen size.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "io/FilesListReader.h"
#include "io/FitsFile.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// cv::imwrite chooses the format by the suffix. An existing file of the same name is replaced,
// which a later test uses to change a file behind an open reader. A failed write is recorded, but
// the path is still returned.
QString Write(const TestFolder& folder, const QString& name, const cv::Mat& image)
{
    const QString path = folder.file(name);
    EXPECT_TRUE(cv::imwrite(QFile::encodeName(path).toStdString(), image)) << name.toStdString();
    return path;
}

// The upper end of a uniform fill is exclusive, so 65536 and 256 cover the full 16-bit and 8-bit
// range. The same seed gives the same picture. Noise hardly compresses, which makes its PNG files
// large.
cv::Mat Noise(int width, int height, int type, int seed)
{
    cv::Mat image(height, width, type);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, 0, image.depth() == CV_16U ? 65536 : 256);
    return image;
}

TEST(FilesListReader, OpensAListSortedInFileNameOrder)
{
    TestFolder folder;
    QStringList list;
    std::vector<cv::Mat> images;
    // The names come out of order, and each picture is raised by its own number, so the pixels
    // tell which file a frame came from.
    for (int n : {10, 9, 11, 1}) {
        images.push_back(TestImage_Ramp(21, 13, CV_8UC3) + cv::Scalar::all(n));
        list << Write(folder, QStringLiteral("img_%1.png").arg(n), images.back());
    }
    FilesListReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(list, colorID), 4);
    EXPECT_EQ(colorID, 2);
    // Shorter names first: the caller's list is sorted in place.
    const QStringList sorted{folder.file("img_1.png"), folder.file("img_9.png"), folder.file("img_10.png"),
                             folder.file("img_11.png")};
    EXPECT_EQ(list, sorted);
    EXPECT_EQ(reader.GetFilesList(), sorted);
    EXPECT_EQ(reader.GetWidth(), 21);
    EXPECT_EQ(reader.GetHeight(), 13);
    EXPECT_EQ(reader.GetChannels(), 3);
    EXPECT_EQ(reader.GetFrameChannels(), 3);
    QString name;
    // Valid positions are 0 to 3. Both ends are tried, as -1 and 4 must fail rather than wrap
    // round.
    ASSERT_TRUE(reader.GetFileName(2, name));
    EXPECT_EQ(name, sorted[2]);
    EXPECT_FALSE(reader.GetFileName(4, name));
    EXPECT_FALSE(reader.GetFileName(-1, name));

    const int numbers[] = {1, 9, 10, 11};
    // Frames are asked for backwards and twice, so the reader can't depend on sequential reading.
    // numbers maps the sorted position to the value added above.
    for (int n : {3, 0, 2, 1, 3}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 2, channels, 1, 1.0));
        EXPECT_EQ(channels, 3);
        EXPECT_EQ(TestImage_MaxDiff(image, TestImage_Ramp(21, 13, CV_8UC3) + cv::Scalar::all(numbers[n])), 0) << n;
    }
    cv::Mat image;
    int channels = 0;
    EXPECT_FALSE(reader.GetFrame(4, image, 2, channels, 1, 1.0));
    EXPECT_FALSE(reader.GetFrame(-1, image, 2, channels, 1, 1.0));

    // Colour read as mono.
    ASSERT_TRUE(reader.GetFrame(1, image, 1, channels, 1, 1.0));
    cv::Mat grey;
    cv::cvtColor(TestImage_Ramp(21, 13, CV_8UC3) + cv::Scalar::all(9), grey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(reader.GetFrameChannels(), 1);
    EXPECT_EQ(TestImage_MaxDiff(image, grey), 0);

    reader.Close();
    EXPECT_EQ(reader.GetFrameCount(), 0);
    EXPECT_EQ(reader.GetWidth(), 0);
    EXPECT_TRUE(reader.GetFilesList().isEmpty());
    // After Close a frame that was readable before fails instead of coming from stale data.
    EXPECT_FALSE(reader.GetFrame(0, image, 2, channels, 1, 1.0));
}

TEST(FilesListReader, MonoListDemosaicsByImageFileCodes)
{
    TestFolder folder;
    const cv::Mat mono = TestImage_Ramp(24, 16, CV_16UC1);
    QStringList list{Write(folder, QStringLiteral("m1.tif"), mono), Write(folder, QStringLiteral("m2.tif"), mono)};
    FilesListReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(list, colorID), 2);
    EXPECT_EQ(colorID, 1);
    const struct {
        int colorID;
        int code;
    } bayer[] = {{3, cv::COLOR_BayerRG2BGR}, {4, cv::COLOR_BayerGR2BGR}, {5, cv::COLOR_BayerBG2BGR}, {6, cv::COLOR_BayerGB2BGR}};
    // Ids 3 to 6 choose a Bayer pattern for mono files, and the result has three channels. The
    // expected picture comes from the same OpenCV code, so the difference must be 0.
    for (const auto& b : bayer) {
        cv::Mat image, expected;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(0, image, b.colorID, channels, 1, 1.0));
        cv::cvtColor(mono, expected, b.code);
        EXPECT_EQ(channels, 3);
        EXPECT_EQ(TestImage_MaxDiff(image, expected), 0) << b.colorID;
    }
    // These ids return the mono picture unchanged, but the channel count is the one left by the
    // previous frame. The value 3 comes from the Bayer loop above, so this loop has to run after
    // it. Id 1 below sets the count back to 1.
    for (int keeps : {0, 7, 8}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(1, image, keeps, channels, 1, 1.0));
        EXPECT_EQ(TestImage_MaxDiff(image, mono), 0);
        EXPECT_EQ(channels, 3) << "the last frame channels are repeated";
    }
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(1, image, 1, channels, 1, 1.0));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(TestImage_MaxDiff(image, mono), 0);
}

TEST(FilesListReader, FitsListReadsWithOrientation)
{
    TestFolder folder;
    const cv::Mat mono = TestImage_Ramp(19, 11, CV_16UC1);
    QStringList list;
    // s2 is written before s1, and Open sorts the list, so list[0] is s1 afterwards.
    for (const char* name : {"s2.fit", "s1.fit"}) {
        list << folder.file(QLatin1String(name));
        ASSERT_TRUE(SaveMatToFits(mono, list.back(), 1));
    }
    FilesListReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(list, colorID), 2);
    for (int orientation : {1, 0}) {
        cv::Mat image, expected;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(0, image, 1, channels, orientation, 1.0));
        // The expected frame is read directly with the same orientation. The test thus shows that
        // the reader passes the orientation on, not what it does to the picture.
        ASSERT_TRUE(ReadFitsFile(list[0], expected, orientation, 1.0));
        EXPECT_EQ(TestImage_MaxDiff(image, expected), 0) << orientation;
    }
}

TEST(FilesListReader, RefusesListsThatDoNotFormOneStream)
{
    TestFolder folder;
    const cv::Mat a = TestImage_Ramp(16, 16, CV_8UC1);
    const QString one = Write(folder, QStringLiteral("a1.png"), a);
    const QString two = Write(folder, QStringLiteral("a2.png"), a);
    const QString tif = Write(folder, QStringLiteral("a3.tif"), a);
    const QString big = Write(folder, QStringLiteral("a4.png"), Noise(40, 40, CV_8UC1, 1));
    const QString colour = Write(folder, QStringLiteral("a5.png"), Noise(16, 16, CV_8UC3, 2));
    const QString junk = folder.file(QStringLiteral("a6.png"));
    // 5000 bytes are more than the small ramp takes as PNG, so the junk is the largest file and is
    // one of the two examined at open.
    ASSERT_TRUE(TestFile_Write(junk, QByteArray(5000, 'x')));

    const std::vector<QStringList> refused = {
        {},
        {one},
        {one, tif},                                          // mixed suffixes
        {one, folder.file(QStringLiteral("missing.png"))},  // missing file
        {one, big},                                          // smallest and largest differ in size
        {one, colour},                                       // and in channels
        {one, junk},                              // the largest cannot be read
    };
    // The list is copied because Open sorts its argument in place. The 55 shows that a refused
    // open leaves the colour id alone.
    for (QStringList list : refused) {
        FilesListReader reader;
        int colorID = 55;
        EXPECT_EQ(reader.Open(list, colorID), 0) << list.join(' ').toStdString();
        EXPECT_EQ(colorID, 55);
    }
    // The same first file with a matching second one opens, so the refusals above are due to the
    // other file.
    QStringList same{two, one};
    FilesListReader reader;
    int colorID = 0;
    EXPECT_EQ(reader.Open(same, colorID), 2);
}

TEST(FilesListReader, OnlyTheSmallestAndLargestAreComparedAtOpen)
{
    TestFolder folder;
    // Flat compresses smallest, noise largest; the odd size lies between them.
    const QString small = Write(folder, QStringLiteral("f1.png"), cv::Mat(32, 32, CV_8UC1, cv::Scalar(7)));
    const QString odd = Write(folder, QStringLiteral("f2.png"), Noise(30, 30, CV_8UC1, 3));
    const QString large = Write(folder, QStringLiteral("f3.png"), Noise(32, 32, CV_8UC1, 4));
    // The test only makes sense if the odd file is neither the smallest nor the largest. These
    // checks stop it if the compression ever gives another order.
    ASSERT_LT(QFileInfo(small).size(), QFileInfo(odd).size());
    ASSERT_LT(QFileInfo(odd).size(), QFileInfo(large).size());
    QStringList list{large, odd, small};
    FilesListReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(list, colorID), 3);
    cv::Mat image;
    int channels = 0;
    EXPECT_TRUE(reader.GetFrame(0, image, 1, channels, 1, 1.0));
    // The 30 x 30 file passed the open unnoticed and fails when it is read. The reader stays
    // usable: the next frame is delivered as usual.
    EXPECT_FALSE(reader.GetFrame(1, image, 1, channels, 1, 1.0));
    EXPECT_TRUE(reader.GetFrame(2, image, 1, channels, 1, 1.0));
    // A file changed on disk after the open fails its own frame only.
    Write(folder, QStringLiteral("f3.png"), Noise(32, 32, CV_8UC3, 5));
    // Width and height are unchanged; only the channels differ from those at open. Asking for mono
    // doesn't help: the frame is refused rather than converted.
    EXPECT_FALSE(reader.GetFrame(2, image, 1, channels, 1, 1.0));
    EXPECT_TRUE(reader.GetFrame(0, image, 1, channels, 1, 1.0));
}

TEST(FilesList, VerifyCompatibilityReadsEveryFile)
{
    TestFolder folder;
    QStringList list;
    for (int n = 1; n <= 4; ++n)
        list << Write(folder, QStringLiteral("v%1.tif").arg(n), Noise(20, 10, CV_16UC3, n));
    int height = 0, width = 0, channels = 0, depth = -1;
    // Four pictures with different content but the same size, channels and depth pass, and their
    // common values are returned.
    ASSERT_TRUE(FilesList_VerifyCompatibility(list, height, width, channels, depth));
    EXPECT_EQ(height, 10);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(depth, CV_16U);

    // A single file is refused, as it is by the reader's Open.
    EXPECT_FALSE(FilesList_VerifyCompatibility({list[0]}, height, width, channels, depth));
    QStringList unreadable = list;
    unreadable << folder.file(QStringLiteral("v5.tif"));
    // The text starts as a little-endian TIFF does, but no picture follows, so reading it must
    // fail.
    ASSERT_TRUE(TestFile_Write(unreadable.back(), "II*\0 broken"));
    EXPECT_FALSE(FilesList_VerifyCompatibility(unreadable, height, width, channels, depth));

    const struct {
        const char* name;
        cv::Mat image;
    } odd[] = {{"w.tif", Noise(20, 11, CV_16UC3, 9)}, {"w.tif", Noise(21, 10, CV_16UC3, 9)},
               {"w.tif", Noise(20, 10, CV_16UC1, 9)}, {"w.tif", Noise(20, 10, CV_8UC3, 9)}};
    // Each picture differs from the list in one property: height 11, width 21, one channel, or 8
    // bits. They share one file name, so each is written over the last, and mixed starts again
    // from the good list.
    for (const auto& o : odd) {
        QStringList mixed = list;
        mixed << Write(folder, QLatin1String(o.name), o.image);
        EXPECT_FALSE(FilesList_VerifyCompatibility(mixed, height, width, channels, depth));
    }
}
}  // namespace
