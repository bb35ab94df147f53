/*
 * Checks the files AVIWriter makes and when they appear on disk. Frame draws images that can be
 * computed again from their number; after writing, ffprobe reports the stream's properties, and
 * ffmpeg and AVIReader decode the pixels for comparison. A writer goes through Open, WriteMat and
 * then Close or Discard, and the target name must not change before Close. The tests also cover
 * refused sizes, paths and frames, and list the folder to show that no other file is left behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <opencv2/imgproc.hpp>

#include "io/AVIReader.h"
#include "io/AVIWriter.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
constexpr int kWriterWidth = 66;
constexpr int kWriterHeight = 44;

// A smooth frame that differs from frame to frame, in BGR or grey (smooth so
// that 4:2:0 chroma keeps the colours close).
cv::Mat Frame(int n, bool grey)
{
    // Only the first channel depends on n, so that is where frames differ. Its highest value for n
    // = 3 is 65 * 3 + 60 = 255; the clamp keeps a larger n from wrapping round to dark values. The
    // other two channels stay in range by themselves: at most 43 * 5 = 215, and at least 200 - 65
    // - 43 = 92.
    cv::Mat image(kWriterHeight, kWriterWidth, grey ? CV_8UC1 : CV_8UC3);
    for (int y = 0; y < kWriterHeight; ++y)
        for (int x = 0; x < kWriterWidth; ++x) {
            uchar* p = image.ptr<uchar>(y) + x * image.channels();
            p[0] = uchar(std::min(255, x * 3 + n * 20));
            if (!grey) {
                p[1] = uchar(y * 5);
                p[2] = uchar(200 - x - y);
            }
        }
    return image;
}

// Gives the first entry with the key. A missing key gives an empty string, which then fails the
// comparison with the expected text.
QString Value(const QList<QPair<QString, QString>>& entries, const QString& key)
{
    for (const auto& e : entries)
        if (e.first == key)
            return e.second;
    return QString();
}

// Collects every entry with the key in the order ffprobe printed them, as a query on frames
// repeats the same key once per frame.
QStringList Values(const QList<QPair<QString, QString>>& entries, const QString& key)
{
    QStringList values;
    for (const auto& e : entries)
        if (e.first == key)
            values << e.second;
    return values;
}

// Hidden files are listed too, so a working file left under a name with a leading dot would be
// noticed.
QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// The parameter is the grey flag: true writes one channel, false writes BGR frames.
class AVIWriterTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty()) << "ffprobe missing: run scripts/deps.sh";
    }
    TestFolder folder;
};

TEST_P(AVIWriterTest, WritesRawVideoThatFfprobeAndFfmpegRead)
{
    const bool grey = GetParam();
    const QString path = folder.file(QStringLiteral("out.avi"));
    {
        AVIWriter writer;
        // The encoded path is a temporary that lives until the end of this statement, so its
        // pointer is good for the call and no longer.
        ASSERT_TRUE(writer.Open(QFile::encodeName(path).constData(), kWriterWidth, kWriterHeight, grey));
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(writer.WriteMat(Frame(n, grey), n, grey));
        // Nothing stands under the target name before the close.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(writer.Close());
        // A second close has nothing left to release or write.
        EXPECT_FALSE(writer.Close());
        EXPECT_FALSE(writer.WriteMat(Frame(3, grey), 3, grey));
    }
    // Whatever the writer used while it worked must be gone after Close, with only the target
    // left.
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{QStringLiteral("out.avi")});

    // "-count_frames" makes ffprobe decode the stream and count, so nb_read_frames shows what the
    // file holds and not what its header claims.
    const auto stream = Ffprobe_Entries(path, {"-select_streams", "v:0", "-count_frames", "-show_entries",
                                               "stream=codec_name,pix_fmt,r_frame_rate,width,height,nb_read_frames"});
    EXPECT_EQ(Value(stream, QStringLiteral("codec_name")), QLatin1String("rawvideo"));
    EXPECT_EQ(Value(stream, QStringLiteral("pix_fmt")), grey ? QLatin1String("gray") : QLatin1String("yuv420p"));
    EXPECT_EQ(Value(stream, QStringLiteral("r_frame_rate")), QLatin1String("25/1"));
    EXPECT_EQ(Value(stream, QStringLiteral("width")), QString::number(kWriterWidth));
    EXPECT_EQ(Value(stream, QStringLiteral("height")), QString::number(kWriterHeight));
    EXPECT_EQ(Value(stream, QStringLiteral("nb_read_frames")), QLatin1String("3"));
    const auto frames = Ffprobe_Entries(path, {"-select_streams", "v:0", "-show_entries", "frame=pts"});
    // The timestamps must be the numbers passed to WriteMat, counted in frames.
    EXPECT_EQ(Values(frames, QStringLiteral("pts")), (QStringList{"0", "1", "2"}));

    const std::vector<cv::Mat> decoded =
        Ffmpeg_DecodeFrames(path, grey ? QStringLiteral("gray") : QStringLiteral("bgr24"), kWriterWidth, kWriterHeight);
    ASSERT_EQ(decoded.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        // Grey is stored unchanged and must come back exactly. Colour is stored as yuv420p, which
        // rounds and halves the colour resolution, so there the mean difference of the blue
        // channel only has to stay below 4 levels.
        if (grey) {
            EXPECT_EQ(cv::norm(decoded[n], Frame(n, grey), cv::NORM_INF), 0) << n;
        } else {
            cv::Mat difference;
            cv::absdiff(decoded[n], Frame(n, grey), difference);
            EXPECT_LT(cv::mean(difference)[0], 4.0) << n;
        }
    }
    // Our reader reads our file back as ffmpeg's own decode does.
    const std::vector<cv::Mat> own =
        Ffmpeg_DecodeFrames(path, grey ? QStringLiteral("gray") : QStringLiteral("bgr24"), kWriterWidth, kWriterHeight,
                            QString());
    ASSERT_EQ(own.size(), 3u);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 3);
    // Begins with the last frame and goes back, so the file must allow seeking as well as reading
    // in order.
    for (int n : {2, 0, 1}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels));
        EXPECT_EQ(cv::norm(image, own[n], cv::NORM_INF), 0) << n;
    }
}

// Leaving the scope without Close must still finish the file under its target name, with both
// frames in it.
TEST_P(AVIWriterTest, DestructorClosesTheFile)
{
    const bool grey = GetParam();
    const QString path = folder.file(QStringLiteral("kept.avi"));
    {
        AVIWriter writer;
        ASSERT_TRUE(writer.Open(QFile::encodeName(path).constData(), kWriterWidth, kWriterHeight, grey));
        for (int n = 0; n < 2; ++n)
            ASSERT_TRUE(writer.WriteMat(Frame(n, grey), n, grey));
    }
    const auto stream = Ffprobe_Entries(path, {"-select_streams", "v:0", "-count_frames", "-show_entries",
                                               "stream=nb_read_frames"});
    EXPECT_EQ(Value(stream, QStringLiteral("nb_read_frames")), QLatin1String("2"));
}

INSTANTIATE_TEST_SUITE_P(GreyAndColour, AVIWriterTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Bool() runs false and then true, so the tests end in "colour" and
                             // "grey".
                             return std::string(info.param ? "grey" : "colour");
                         });

TEST(AVIWriter, RefusesZeroSizeWithoutCreatingAFile)
{
    TestFolder folder;
    const QByteArray path = QFile::encodeName(folder.file(QStringLiteral("none.avi")));
    // A width of zero, a height of zero and a negative width. Each must be refused before a file
    // is created, as the folder has to be empty afterwards.
    for (const auto& size : {std::pair<int, int>{0, 10}, {10, 0}, {-4, 10}}) {
        AVIWriter writer;
        EXPECT_FALSE(writer.Open(path.constData(), size.first, size.second, true));
        // The writer refuses even a well-formed frame once its Open has failed, and the Close that
        // follows must leave nothing on disk.
        EXPECT_FALSE(writer.WriteMat(cv::Mat(10, 10, CV_8UC1, cv::Scalar(1)), 0, true));
        writer.Close();
    }
    EXPECT_TRUE(FolderEntries(folder.path()).isEmpty());
    AVIWriter neverOpened;
    EXPECT_FALSE(neverOpened.Close());
    AVIWriter unknownFormat;
    // The container is chosen by the file's extension; one that names no format makes Open fail.
    EXPECT_FALSE(unknownFormat.Open(QFile::encodeName(folder.file(QStringLiteral("x.nosuchformat"))).constData(), 8, 8, true));
    AVIWriter missingFolder;
    // Open does not create missing folders on the way to the target.
    EXPECT_FALSE(missingFolder.Open(QFile::encodeName(folder.file(QStringLiteral("no/such/dir.avi"))).constData(), 8, 8, true));
    EXPECT_TRUE(FolderEntries(folder.path()).isEmpty());
}

TEST(AVIWriter, RefusesFramesOfAnotherKind)
{
    TestFolder folder;
    AVIWriter writer;
    ASSERT_TRUE(writer.Open(QFile::encodeName(folder.file(QStringLiteral("k.avi"))).constData(), kWriterWidth, kWriterHeight, false));
    // The stream takes 8-bit BGR frames of 66 x 44. These four are wrong in one way each: no
    // pixels, one channel, 16 bits per sample, and two rows too many.
    EXPECT_FALSE(writer.WriteMat(cv::Mat(), 0, false));
    EXPECT_FALSE(writer.WriteMat(cv::Mat(kWriterHeight, kWriterWidth, CV_8UC1, cv::Scalar(3)), 0, false));
    EXPECT_FALSE(writer.WriteMat(cv::Mat(kWriterHeight, kWriterWidth, CV_16UC3, cv::Scalar::all(3)), 0, false));
    EXPECT_FALSE(writer.WriteMat(cv::Mat(kWriterHeight + 2, kWriterWidth, CV_8UC3, cv::Scalar::all(3)), 0, false));
    // The refused frames must not have used up number 0 or spoilt the writer: a correct frame with
    // that number is still accepted.
    EXPECT_TRUE(writer.WriteMat(Frame(0, false), 0, false));
    EXPECT_TRUE(writer.Close());
}

TEST(AVIWriter, OldFileSurvivesUntilCloseAndAfterDiscard)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("old.avi"));
    ASSERT_TRUE(TestFile_Write(path, "previous contents"));
    // Reads the file again at each call, so it tells the state on disk at that moment.
    const auto oldIsThere = [&]() { return TestFile_Read(path) == "previous contents"; };

    AVIWriter stopped;
    ASSERT_TRUE(stopped.Open(QFile::encodeName(path).constData(), kWriterWidth, kWriterHeight, true));
    ASSERT_TRUE(stopped.WriteMat(Frame(0, true), 0, true));
    EXPECT_TRUE(oldIsThere());
    // Discard gives up the recording: the old contents stay, and the folder listing shows no trace
    // of the unfinished file.
    stopped.Discard();
    EXPECT_TRUE(oldIsThere());
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{QStringLiteral("old.avi")});

    AVIWriter replacing;
    ASSERT_TRUE(replacing.Open(QFile::encodeName(path).constData(), kWriterWidth, kWriterHeight, true));
    ASSERT_TRUE(replacing.WriteMat(Frame(0, true), 0, true));
    EXPECT_TRUE(oldIsThere());
    // Close is the moment of replacement. Just before it the old contents are still complete, and
    // after it the same name holds a video with one frame.
    EXPECT_TRUE(replacing.Close());
    EXPECT_FALSE(oldIsThere());
    AVIReader reader;
    int colorID = 0;
    EXPECT_EQ(reader.Open(path, colorID), 1);
    EXPECT_EQ(FolderEntries(folder.path()), QStringList{QStringLiteral("old.avi")});
}
}  // namespace
