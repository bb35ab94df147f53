/*
 * Checks SER video files byte by byte and through the reader and writer. Most tests build a file
 * in memory from Header and Pixels, patch single fields at their offsets, write it to a test
 * folder and open it with SERReader; the writer tests go the other way and look at the bytes left
 * on disk. SerFrame shifts the frames against one another, so a frame read from the wrong place is
 * noticed. A large part is about the bytes after the frames, which may be one 64-bit time a frame
 * or just more pixels: the reader has to tell which from the header's count and the values.
 */
#include <gtest/gtest.h>

#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "io/SERWriter.h"
#include "StreamFixtures.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// Uses the program's own header writer, so the files of most tests are only as right as that is;
// ByteExactFields below checks its layout against fixed offsets.
QByteArray Header(qint32 colorId, qint32 width, qint32 height, qint32 depth, qint32 frames)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    // QDataStream writes straight into the buffer, so bytes is complete on return. EXPECT, since
    // ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(OpenedStream::WriteHeaderSER(colorId, width, height, depth, frames, out));
    return bytes;
}

// Reads 4 bytes without a bounds check: offset + 4 has to lie within bytes.
qint32 IntAt(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// Copies total x elemSize bytes in one run from data, which is right only for a continuous image.
// A rectangle cut from a wider image has gaps between its rows and would give wrong bytes.
QByteArray Pixels(const cv::Mat& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data), int(image.total() * image.elemSize()));
}


// Frame i of a test video: a ramp shifted by i.
cv::Mat SerFrame(int i, int width, int height, int type)
{
    // The step is 3 levels a frame, so frame 2 lies 6 above frame 0. cv::add saturates: samples
    // near the top stop at the largest value instead of wrapping round.
    cv::Mat ramp = TestImage_Ramp(width, height, type);
    cv::add(ramp, cv::Scalar::all(i * 3), ramp);
    return ramp;
}

}  // namespace

TEST(SERHeader, ByteExactFields)
{
    const QByteArray h = Header(0, 640, 480, 8, 100);
    ASSERT_EQ(h.size(), 178);
    EXPECT_EQ(h.left(14), QByteArray("LUCAM-RECORDER"));
    // Seven 32-bit integers from offset 14. The other tests rely on these places: ColorID at 18,
    // LittleEndian at 22, width at 26, height at 30, depth at 34 and the frame count at 38. They
    // end at 42, where the text begins.
    const qint32 ints[] = {0, 0, 0, 640, 480, 8, 100};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(IntAt(h, 14 + 4 * i), ints[i]) << "field " << i;
    // An unknown name is a question mark filled up with dashes to 40 bytes. Three such fields run
    // from 42 to 162, and the 16 bytes of dates bring the header to 178.
    const QByteArray text = QByteArray("?") + QByteArray(39, '-');
    EXPECT_EQ(h.mid(42, 40), text);
    EXPECT_EQ(h.mid(82, 40), text);
    EXPECT_EQ(h.mid(122, 40), text);
    // The two dates are 64-bit values, 0 for unknown: never text.
    EXPECT_EQ(h.mid(162, 16), QByteArray(16, '\0'));

    // The header above has three zeros in a row at 14, 18 and 22; a ColorID of 101 shows which of
    // them is the colour field.
    EXPECT_EQ(IntAt(Header(101, 3, 2, 16, 7), 18), 101);
}

TEST(SERHeader, StreamInErrorWritesNothing)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    // The error is there before the first write, so the function must report it and leave the
    // buffer empty, not half a header.
    out.setStatus(QDataStream::WriteFailed);
    EXPECT_FALSE(OpenedStream::WriteHeaderSER(0, 1, 1, 8, 1, out));
    EXPECT_TRUE(bytes.isEmpty());
}

// Two numberings meet here: serColorId is the number stored in the file, colorID the program's
// own, which Open hands back. Grey is 0 in the file and 1 in the program, three channels are 101
// and 8.
struct RoundTripCase {
    int type;
    int serColorId;
    int colorID;
};

class SERRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SERRoundTrip, FramesComeBackAndFrameCountIsPatched)
{
    const RoundTripCase c = GetParam();
    TestFolder folder;
    const QString path = folder.file("video.ser");
    const int width = 7, height = 5;
    const int channels = CV_MAT_CN(c.type);
    const int depth = CV_MAT_DEPTH(c.type) == CV_16U ? 16 : 8;
    SERWriter writer;
    // Announces 10 frames, though 3 are written, so that Close has a count to correct.
    ASSERT_TRUE(writer.Open(path, width, height, channels, depth, 10));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.WriteFrame(SerFrame(i, width, height, c.type)));
    EXPECT_FALSE(QFile::exists(path));  // not before Close
    ASSERT_TRUE(writer.Close());
    // Hidden files are listed too, so a temporary left beside the video would show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("video.ser")});

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // For CV_16UC3 that is 3 x 7 x 5 x 3 x 16 / 8 = 630 bytes of pixels, 808 with the header; no
    // trailer is written for frames without times.
    EXPECT_EQ(bytes.size(), 178 + 3 * width * height * channels * depth / 8);
    EXPECT_EQ(IntAt(bytes, 18), c.serColorId);
    EXPECT_EQ(IntAt(bytes, 34), depth);
    EXPECT_EQ(IntAt(bytes, 38), 3);  // the frames written, not the 10 announced

    SERReader reader;
    // A value Open does not give, so the check below sees that it was set.
    int colorID = -1;
    ASSERT_EQ(reader.Open(path, colorID), 3);
    EXPECT_EQ(colorID, c.colorID);
    EXPECT_EQ(reader.GetChannels(), channels);
    // Out of order on purpose: 2 jumps ahead, 0 jumps back, and 1 follows on from 0. An offset
    // that was wrong by a frame would give another shift of the ramp.
    for (int i : {2, 0, 1}) {
        cv::Mat image;
        int got = 0;
        ASSERT_TRUE(reader.GetFrame(i, image, colorID, got, 1.0));
        EXPECT_EQ(got, channels);
        EXPECT_TRUE(TestImage_Same(image, SerFrame(i, width, height, c.type))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, SERRoundTrip,
                         ::testing::Values(RoundTripCase{CV_8UC1, 0, 1}, RoundTripCase{CV_16UC1, 0, 1},
                                           RoundTripCase{CV_8UC3, 101, 8}, RoundTripCase{CV_16UC3, 101, 8}));

TEST(SERWriter, UnfinishedWriteKeepsOldFile)
{
    TestFolder folder;
    const QString path = folder.file("old.ser");
    ASSERT_TRUE(TestFile_Write(path, "old"));
    {
        // The inner block runs the writer's destructor before the folder is looked at.
        SERWriter writer;
        ASSERT_TRUE(writer.Open(path, 4, 4, 1, 8, 1));
        ASSERT_TRUE(writer.WriteFrame(cv::Mat(4, 4, CV_8UC1, cv::Scalar(1))));
        // 4 rows of 5 samples where 4 x 4 was opened, then the right size in 16 bits where 8 was
        // opened. Both are refused, as either would shift the frames behind it.
        EXPECT_FALSE(writer.WriteFrame(cv::Mat(4, 5, CV_8UC1, cv::Scalar(1))));
        EXPECT_FALSE(writer.WriteFrame(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1))));
    }  // destroyed without Close
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // One file is left, the old one: the unfinished write took its temporary away with it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SERReader, FrameCountZeroCountsFromFileSize)
{
    TestFolder folder;
    const QString path = folder.file("zero.ser");
    // A frame is 3 x 2 x 6 = 36 bytes. The file gets 77 bytes after its header, so 77 / 36 gives 2
    // frames and the 5 bytes left over are no frame.
    const cv::Mat frame = SerFrame(0, 3, 2, CV_16UC3);
    // Two whole frames and a part of a third.
    ASSERT_TRUE(TestFile_Write(path, Header(101, 3, 2, 16, 0) + Pixels(frame) + Pixels(frame) + QByteArray(5, '\1')));
    SERReader reader;
    int colorID = 0;
    EXPECT_EQ(reader.Open(path, colorID), 2);
    // A count of 0 is replaced by the count found. A count above 0 stays as written, as
    // CutCaptureKeepsTheHeadersCountBesideTheFramesHeld shows.
    EXPECT_EQ(reader.GetHeader().FrameCount, 2);
}

TEST(SERReader, TruncatedFileIsCappedAndShortReadFails)
{
    TestFolder folder;
    const QString path = folder.file("cut.ser");
    const cv::Mat frame = SerFrame(0, 4, 3, CV_8UC1);
    // 27 bytes follow the header at 12 a frame, so 2 frames are held where a million are
    // announced; the count must come from the file, or reads would run past its end.
    ASSERT_TRUE(TestFile_Write(path, Header(0, 4, 3, 8, 1000000) + Pixels(frame) + Pixels(frame) + QByteArray(3, '\0')));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 2);
    cv::Mat image;
    int channels = 0;
    EXPECT_TRUE(reader.GetFrame(1, image, 1, channels, 1.0));
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(42));
    // Index 2 is the first past the end. The refusal must leave the caller's image with its 42.
    EXPECT_FALSE(reader.GetFrame(2, untouched, 1, channels, 1.0));
    EXPECT_EQ(untouched.at<uchar>(0, 0), 42);

    // The file shrinks under the reader: the read comes up short and fails.
    ASSERT_TRUE(QFile::resize(path, 178 + 12 + 5));
    EXPECT_FALSE(reader.GetFrame(1, untouched, 1, channels, 1.0));
    EXPECT_FALSE(reader.GetLastError().isEmpty());
    EXPECT_EQ(untouched.at<uchar>(0, 0), 42);
}

struct RefusedHeader {
    // Shown in failures only. The tests are named by index instead, as these names hold spaces,
    // which googletest does not take in a test name.
    const char* name;
    QByteArray bytes;
};

class SERRefused : public ::testing::TestWithParam<RefusedHeader> {};

TEST_P(SERRefused, OpenReturnsZeroWithAReason)
{
    TestFolder folder;
    const QString path = folder.file("bad.ser");
    ASSERT_TRUE(TestFile_Write(path, GetParam().bytes));
    SERReader reader;
    // Starts at a value no case expects: a refused open still sets it to 0.
    int colorID = 99;
    EXPECT_EQ(reader.Open(path, colorID), 0) << GetParam().name;
    EXPECT_EQ(colorID, 0);
    EXPECT_FALSE(reader.GetLastError().isEmpty());
}

// The 64 bytes behind most headers would be enough for a frame of such a small size, so the field
// under test is what refuses the file. 100 x 100 in 16 bits needs 20000 bytes and gets 64. The
// huge size would be 2.4e19 bytes a frame, more than a 64-bit integer holds, so a product that
// wrapped round could look small enough to pass.
INSTANTIATE_TEST_SUITE_P(
    Headers, SERRefused,
    ::testing::Values(RefusedHeader{"width 0", Header(0, 0, 4, 8, 1) + QByteArray(64, '\0')},
                      RefusedHeader{"negative height", Header(0, 4, -4, 8, 1) + QByteArray(64, '\0')},
                      RefusedHeader{"depth 17", Header(0, 2, 2, 17, 1) + QByteArray(64, '\0')},
                      RefusedHeader{"depth 4", Header(0, 2, 2, 4, 1) + QByteArray(64, '\0')},
                      RefusedHeader{"depth negative", Header(0, 2, 2, -16, 1) + QByteArray(64, '\0')},
                      RefusedHeader{"unknown ColorID", Header(7, 2, 2, 8, 1) + QByteArray(64, '\0')},
                      RefusedHeader{"no whole frame", Header(0, 100, 100, 16, 0) + QByteArray(64, '\0')},
                      RefusedHeader{"huge size announced", Header(101, 2000000000, 2000000000, 16, 5)},
                      RefusedHeader{"short header", Header(0, 2, 2, 8, 1).left(30)}),
    [](const ::testing::TestParamInfo<RefusedHeader>& info) { return std::to_string(info.index); });

TEST(SERReader, MissingFileFails)
{
    SERReader reader;
    int colorID = 0;
    EXPECT_EQ(reader.Open("/nonexistent/x.ser", colorID), 0);
}

// One decoding: the file's ColorID, the colour number asked of GetFrame, and the conversion that
// must give the same image.
struct DecodeCase {
    int serColorId;
    int c;
    int code;  // the OpenCV conversion expected, -1 for a plain copy
};

class SERDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SERDecode, AppliesTheColorID)
{
    const DecodeCase d = GetParam();
    TestFolder folder;
    const QString path = folder.file("d.ser");
    // ColorIDs from 100 on store three samples a pixel, those below store one, grey or Bayer.
    const bool colour = d.serColorId >= 100;
    const cv::Mat stored = SerFrame(1, 6, 4, colour ? CV_16UC3 : CV_16UC1);
    // A depth of 12 is stored in 16-bit samples, hence the 16-bit frames: the header keeps 12
    // while the reader works with 16.
    ASSERT_TRUE(TestFile_Write(path, Header(d.serColorId, 6, 4, 12, 1) + Pixels(stored)));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 1);
    EXPECT_EQ(reader.GetHeader().PixelDepth, 12);
    EXPECT_EQ(reader.GetHeader().PixelDepthWorking, 16);
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(0, image, d.c, channels, 1.0));
    // Without a conversion the stored samples themselves are expected, untouched.
    cv::Mat expected = stored;
    if (d.code >= 0)
        cv::cvtColor(stored, expected, d.code);
    EXPECT_TRUE(TestImage_Same(image, expected)) << d.serColorId << " c=" << d.c;
    EXPECT_EQ(channels, expected.channels());
    EXPECT_EQ(image.data == stored.data, false);
}

// The conversion follows from both numbers. A grey file can be demosaiced if the caller asks for
// 3, while a three-channel file asked for a Bayer number is copied as it is. Grey from 100 and
// from 101 needs different codes, since the order of red and blue differs. OpenCV names a Bayer
// pattern by its second row, so BayerBG is the one that starts with red and green.
INSTANTIATE_TEST_SUITE_P(
    Codes, SERDecode,
    ::testing::Values(DecodeCase{0, 1, -1}, DecodeCase{0, 3, cv::COLOR_BayerBG2BGR}, DecodeCase{8, 4, cv::COLOR_BayerGB2BGR},
                      DecodeCase{9, 5, cv::COLOR_BayerGR2BGR}, DecodeCase{11, 6, cv::COLOR_BayerRG2BGR},
                      DecodeCase{100, 7, cv::COLOR_RGB2BGR}, DecodeCase{100, 1, cv::COLOR_RGB2GRAY},
                      DecodeCase{101, 1, cv::COLOR_BGR2GRAY}, DecodeCase{101, 8, -1}, DecodeCase{101, 4, -1}));

TEST(SERReader, RgbFileReadsBlueGreenRedAndGreyWeightsRedFirst)
{
    TestFolder folder;
    const QString path = folder.file("rgb.ser");
    // One pixel stored red 200, green 0, blue 0.
    ASSERT_TRUE(TestFile_Write(path, Header(100, 1, 1, 8, 1) + QByteArray("\xc8\x00\x00", 3)));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 1);
    EXPECT_EQ(colorID, 7);
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(0, image, 7, channels, 1.0));
    // Blue comes first in memory with OpenCV, so the stored red has moved to the last place.
    EXPECT_EQ(image.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 200));
    ASSERT_TRUE(reader.GetFrame(0, image, 1, channels, 1.0));
    // 59.8 rounded. Had red been taken for blue, its weight of 0.114 would give 23.
    EXPECT_EQ(image.at<uchar>(0, 0), 60);  // 0.299 x 200
}

TEST(SERReader, RefusedColorIDsLeaveTheImage)
{
    TestFolder folder;
    const QString path = folder.file("mono.ser");
    ASSERT_TRUE(TestFile_Write(path, Header(0, 2, 2, 8, 1) + QByteArray(4, '\x10')));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 1);
    // 7 and 8 are the numbers Open gives for three-channel files; asked of a file with one sample
    // a pixel they are refused like the numbers that fit no file here.
    for (int c : {0, 2, 7, 8, 9, -1}) {
        cv::Mat image(1, 1, CV_8UC1, cv::Scalar(5));
        int channels = -1;
        EXPECT_FALSE(reader.GetFrame(0, image, c, channels, 1.0)) << c;
        EXPECT_EQ(image.at<uchar>(0, 0), 5);
    }
}

TEST(SERReader, NineBitDepthKeepsStoredValues)
{
    TestFolder folder;
    const QString path = folder.file("nine.ser");
    // 511 is the largest value of 9 bits. It must come back as 511, not stretched to the 16-bit
    // range, and a depth above 8 takes two bytes a sample.
    const cv::Mat stored(1, 3, CV_16UC1, cv::Scalar(511));
    ASSERT_TRUE(TestFile_Write(path, Header(0, 3, 1, 9, 1) + Pixels(stored)));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 1);
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(0, image, 1, channels, 1.0));
    EXPECT_TRUE(TestImage_Same(image, stored));
    EXPECT_EQ(reader.GetHeader().PixelDepth, 9);
}

TEST(SERReader, ScaleFactorOnSixteenBitOnly)
{
    TestFolder folder;
    cv::Mat wide(1, 3, CV_16UC1);
    // With a factor of 16, 1 becomes 16 and 4000 becomes 64000, but 5000 would be 80000 and stops
    // at 65535. Wrapped round it would read 14464, a dark pixel in place of a bright one.
    wide.at<quint16>(0, 0) = 1;
    wide.at<quint16>(0, 1) = 4000;
    wide.at<quint16>(0, 2) = 5000;
    ASSERT_TRUE(TestFile_Write(folder.file("w.ser"), Header(0, 3, 1, 16, 1) + Pixels(wide)));
    ASSERT_TRUE(TestFile_Write(folder.file("n.ser"), Header(0, 3, 1, 8, 1) + QByteArray("\x01\x10\xff", 3)));
    SERReader reader;
    int colorID = 0;
    cv::Mat image;
    int channels = 0;
    ASSERT_EQ(reader.Open(folder.file("w.ser"), colorID), 1);
    ASSERT_TRUE(reader.GetFrame(0, image, 1, channels, 16.0));
    EXPECT_EQ(image.at<quint16>(0, 0), 16);
    EXPECT_EQ(image.at<quint16>(0, 1), 64000);
    EXPECT_EQ(image.at<quint16>(0, 2), 65535);
    // Opened on the reader that still holds the first file: the new file takes its place without a
    // Close between.
    ASSERT_EQ(reader.Open(folder.file("n.ser"), colorID), 1);
    ASSERT_TRUE(reader.GetFrame(0, image, 1, channels, 16.0));
    EXPECT_EQ(image.at<uchar>(0, 2), 255);
    // 16 x 16 would be past 255 in 8 bits; the sample stays 16 because the factor is not applied
    // to 8-bit files.
    EXPECT_EQ(image.at<uchar>(0, 1), 16);
}

TEST(SERReader, SequentialReadsDoNotSeek)
{
    TestFolder folder;
    const QString path = folder.file("seq.ser");
    SERWriter writer;
    ASSERT_TRUE(writer.Open(path, 5, 3, 1, 16, 8));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(writer.WriteFrame(SerFrame(i, 5, 3, CV_16UC1)));
    ASSERT_TRUE(writer.Close());

    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 8);
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(5, image, 1, channels, 1.0));
    EXPECT_TRUE(TestImage_Same(image, SerFrame(5, 5, 3, CV_16UC1)));
    // The jump to frame 5 costs the one seek. Frames 6 and 7 start where the last read ended, so
    // the count must still be 1 after them.
    EXPECT_EQ(reader.GetSeekCount(), 1);
    EXPECT_EQ(reader.GetCurrentFrame(), 5);
    ASSERT_TRUE(reader.GetFrame(6, image, 1, channels, 1.0));
    ASSERT_TRUE(reader.GetFrame(7, image, 1, channels, 1.0));
    EXPECT_EQ(reader.GetSeekCount(), 1);
    EXPECT_TRUE(TestImage_Same(image, SerFrame(7, 5, 3, CV_16UC1)));

    // Close empties the header and the channels too, so nothing of the old file can be taken for
    // the state of a new one.
    reader.Close();
    EXPECT_EQ(reader.GetHeader().ImageWidth, 0);
    EXPECT_TRUE(reader.GetHeader().FileID.isEmpty());
    EXPECT_EQ(reader.GetChannels(), 0);
}

TEST(SERWriter, ANameAtTheFileSystemLimitIsWritten)
{
    // The temporary beside it must fit the same 255-byte limit.
    TestFolder folder;
    // 251 letters and the 4 of ".ser" make 255 bytes. A temporary named by adding to this name
    // would be too long to create.
    const QString name = QString(251, QLatin1Char('p')) + QStringLiteral(".ser");
    const QString path = folder.file(name);
    SERWriter writer;
    ASSERT_TRUE(writer.Open(path, 4, 4, 1, 8, 1));
    ASSERT_TRUE(writer.WriteFrame(cv::Mat(4, 4, CV_8UC1, cv::Scalar(1))));
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

namespace {
// A night in 2024 in 100 ns ticks since 0001-01-01, and frames 10 ms apart.
constexpr qint64 kNight = 638400000000000000LL;

// Lays the times out as a trailer holds them: 8 bytes each, low byte first, in the order given and
// with nothing between them.
QByteArray Ticks(const std::vector<qint64>& times)
{
    QByteArray bytes;
    for (qint64 t : times) {
        char raw[8];
        qToLittleEndian(t, raw);
        bytes.append(raw, 8);
    }
    return bytes;
}

// 10 ms are 100000 ticks of 100 ns, so frame 3 is at kNight + 300000.
std::vector<qint64> FrameTimes(int count)
{
    std::vector<qint64> times;
    for (int n = 0; n < count; ++n)
        times.push_back(kNight + 100000LL * n);
    return times;
}

// What follows the frames: times 10 ms apart, times equal in pairs (a clock
// coarser than the frame rate), times with a fault among many (a clock that
// steps back a tick, a time an hour ahead, a time 3 frames back, a time of 0,
// one value but a last 10 ms later), or values that are no trailer.
enum class TrailerHolds {
    Times,
    PairedTimes,
    Zeros,
    EqualTimes,
    DecreasingTimes,
    TickBack,
    OneAhead,
    ThreeFramesBack,
    OneZero,
    OneValueButTheLast
};

// One file of the trailer tests and what the reader must make of it. A frame there is 1 x 8
// samples of 8 bits, 8 bytes like a time, so the file's size alone cannot tell times from frames.
struct TrailerCase {
    const char* name;
    // 0 or less means that the count is unknown and has to be worked out from the file.
    int announced;      // the header's FrameCount
    int frames;         // written
    bool timed;         // a trailer follows
    TrailerHolds holds;
    int count;          // frames read
    // May be more than count: with 4 announced, the 80 bytes of 10 frames and the 80 of their
    // trailer are held to be 20 frames, of which 4 are read.
    qint64 inFile;      // frames the file holds
    bool found;         // times found after the frames
};

// Starts from good times 10 ms apart and damages them as the case asks. The faults sit at fixed
// places, so there must be at least 7 frames for TickBack, which changes times[6].
std::vector<qint64> TrailerTimes(TrailerHolds holds, int frames)
{
    std::vector<qint64> times = FrameTimes(frames);
    switch (holds) {
    case TrailerHolds::Times: break;
    case TrailerHolds::PairedTimes:
        for (int n = 0; n < frames; ++n)
            times[size_t(n)] = kNight + 100000LL * (n / 2);
        break;
    case TrailerHolds::Zeros: std::fill(times.begin(), times.end(), 0); break;
    case TrailerHolds::EqualTimes: std::fill(times.begin(), times.end(), kNight); break;
    case TrailerHolds::DecreasingTimes: std::reverse(times.begin(), times.end()); break;
    case TrailerHolds::TickBack: times[6] = times[5] - 1; break;
    // 3600 seconds of 10 million ticks: the one time is an hour ahead, and the next falls back
    // into line.
    case TrailerHolds::OneAhead: times[4] += 3600LL * 10000000LL; break;
    // With 200 frames, time 100 repeats time 97.
    case TrailerHolds::ThreeFramesBack: times[size_t(frames / 2)] = times[size_t(frames / 2 - 3)]; break;
    case TrailerHolds::OneZero: times[3] = 0; break;
    case TrailerHolds::OneValueButTheLast:
        std::fill(times.begin(), times.end(), kNight);
        // The last time is 10 ms after the others, as in a capture.
        // FlatFramesWithALaterLastValueStayFrames has the same shape with a far larger step, and
        // must be read as pixels.
        times.back() = kNight + 100000LL;
        break;
    }
    return times;
}

// Stands in the unnamed namespace with TrailerCase, since googletest looks for it in the namespace
// of the type it prints.
void PrintTo(const TrailerCase& c, std::ostream* os)
{
    *os << c.name;
}

class SERTrailer : public ::testing::TestWithParam<TrailerCase>
{
};
}  // namespace

// One time a frame after the frames is never taken for frames: with the
// header's count 0 it shares the bytes after the header 8 to a frame.
TEST_P(SERTrailer, IsNoFrame)
{
    const TrailerCase& c = GetParam();
    TestFolder folder;
    const QString path = folder.file("timed.ser");
    // Width 1 and height 8 give frames of 8 bytes. With 10 frames and their trailer, 160 bytes
    // follow the header: 10 frames of 8 + 8 bytes or 20 frames of 8.
    QByteArray bytes = Header(0, 1, 8, 8, c.announced);
    for (int n = 0; n < c.frames; ++n)
        bytes += Pixels(SerFrame(n, 1, 8, CV_8UC1));
    const std::vector<qint64> trailer = TrailerTimes(c.holds, c.frames);
    if (c.timed)
        bytes += Ticks(trailer);
    ASSERT_TRUE(TestFile_Write(path, bytes));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), c.count);
    EXPECT_EQ(reader.GetFrameCount(), c.count);
    EXPECT_EQ(reader.GetFramesInFile(), c.inFile);
    // Only a count of 0 is filled in. A count of -1 stays in the header as written, although the
    // frames are counted from the file just the same.
    EXPECT_EQ(reader.GetHeader().FrameCount, c.announced == 0 ? c.count : c.announced);
    const bool times = c.found;
    EXPECT_EQ(reader.HasFrameTimes(), times);
    cv::Mat image;
    int channels = 0;
    // The frames written, each in its place.
    for (int n = 0; n < std::min(c.count, c.frames); ++n) {
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels, 1.0)) << n;
        EXPECT_TRUE(TestImage_Same(image, SerFrame(n, 1, 8, CV_8UC1))) << n;
    }
    // The last frame is read and the one after it refused, whichever way the file was split.
    ASSERT_TRUE(reader.GetFrame(c.count - 1, image, 1, channels, 1.0));
    EXPECT_FALSE(reader.GetFrame(c.count, image, 1, channels, 1.0));
    qint64 ticks = 0;
    // FrameTime succeeds exactly where times were found, and the last frame's time shows that the
    // trailer was looked for at the right offset.
    EXPECT_EQ(reader.FrameTime(c.count - 1, ticks), times);
    if (times) {
        EXPECT_EQ(ticks, trailer[size_t(c.count - 1)]);
    }
    // Reading a time leaves the frames' sequential reading as it was.
    ASSERT_TRUE(reader.GetFrame(0, image, 1, channels, 1.0));
    // Taken after frame 0. Frame 1 follows on directly, so the count has to be the same even with
    // a time read in between.
    const int seeks = reader.GetSeekCount();
    reader.FrameTime(0, ticks);
    ASSERT_TRUE(reader.GetFrame(1, image, 1, channels, 1.0));
    EXPECT_EQ(reader.GetSeekCount(), seeks);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SERTrailer,
    ::testing::Values(TrailerCase{"count_0_trailer", 0, 10, true, TrailerHolds::Times, 10, 10, true},
                      TrailerCase{"count_10_trailer", 10, 10, true, TrailerHolds::Times, 10, 10, true},
                      // After the 4 frames announced come pixels, not times.
                      TrailerCase{"count_4_of_10_trailer_of_10", 4, 10, true, TrailerHolds::Times, 4, 20, false},
                      TrailerCase{"count_0_no_trailer", 0, 10, false, TrailerHolds::Times, 10, 10, false},
                      // Zeros are pixels: a file of 20 frames.
                      TrailerCase{"count_0_zeros", 0, 10, true, TrailerHolds::Zeros, 20, 20, false},
                      // A count below 0 says no more than 0.
                      TrailerCase{"count_minus_1_trailer", -1, 10, true, TrailerHolds::Times, 10, 10, true},
                      // Without a count only dates in order are a trailer: they
                      // never decrease and are not all one value.
                      TrailerCase{"count_0_paired_times", 0, 10, true, TrailerHolds::PairedTimes, 10, 10, true},
                      TrailerCase{"count_minus_1_paired_times", -1, 10, true, TrailerHolds::PairedTimes, 10, 10, true},
                      TrailerCase{"count_0_equal_times", 0, 10, true, TrailerHolds::EqualTimes, 20, 20, false},
                      TrailerCase{"count_0_decreasing_times", 0, 10, true, TrailerHolds::DecreasingTimes, 20, 20, false},
                      TrailerCase{"count_minus_1_equal_times", -1, 10, true, TrailerHolds::EqualTimes, 20, 20, false},
                      // Nearly all in order is in order (once 20 and 400 frames,
                      // the trailer's bytes played as frames).
                      TrailerCase{"count_0_tick_back", 0, 10, true, TrailerHolds::TickBack, 10, 10, true},
                      TrailerCase{"count_0_one_an_hour_ahead", 0, 10, true, TrailerHolds::OneAhead, 10, 10, true},
                      TrailerCase{"count_0_three_frames_back", 0, 200, true, TrailerHolds::ThreeFramesBack, 200, 200,
                                  true},
                      TrailerCase{"count_0_one_zero", 0, 10, true, TrailerHolds::OneZero, 10, 10, true},
                      TrailerCase{"count_0_one_value_but_the_last", 0, 10, true, TrailerHolds::OneValueButTheLast, 10,
                                  10, true}),
    [](const ::testing::TestParamInfo<TrailerCase>& info) { return std::string(info.param.name); });

// A capture cut short: the header's count stays what it says, the frames
// read are those the file holds.
TEST(SERReader, CutCaptureKeepsTheHeadersCountBesideTheFramesHeld)
{
    TestFolder folder;
    const QString path = folder.file("cut.ser");
    QByteArray bytes = Header(0, 16, 12, 8, 50);
    for (int n = 0; n < 6; ++n)
        bytes += Pixels(SerFrame(n, 16, 12, CV_8UC1));
    // A frame is 192 bytes. The 100 bytes at the end are a seventh frame cut off, which is neither
    // counted nor taken for times.
    ASSERT_TRUE(TestFile_Write(path, bytes + QByteArray(100, '\7')));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 6);
    EXPECT_EQ(reader.GetHeader().FrameCount, 50);
    EXPECT_EQ(reader.GetFramesInFile(), 6);
    EXPECT_FALSE(reader.HasFrameTimes());
}

TEST(SERReader, DatesAreReadAs64BitValues)
{
    TestFolder folder;
    const QString path = folder.file("dated.ser");
    QByteArray bytes = Header(0, 2, 2, 8, 2);
    // The date fields are at 162 and 170. The second is set an hour earlier, 3600 x 10 million
    // ticks, so that the two cannot be mixed up unnoticed.
    qToLittleEndian(kNight, bytes.data() + 162);
    qToLittleEndian(kNight - 36000000000LL, bytes.data() + 170);
    ASSERT_TRUE(TestFile_Write(path, bytes + QByteArray(8, '\1')));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 2);
    EXPECT_EQ(reader.GetHeader().DateTime, kNight);
    EXPECT_EQ(reader.GetHeader().DateTime_UTC, kNight - 36000000000LL);
}

// The header's dates and, when every frame came with one, a trailer of the
// frames' times in the order written; our reader reads the frames alone.
TEST(SERWriter, WritesDatesAndTheTrailerOfTimedFrames)
{
    TestFolder folder;
    for (bool everyFrameTimed : {true, false}) {
        const QString path = folder.file(everyFrameTimed ? "timed.ser" : "untimed.ser");
        SERWriter writer;
        // The dates differ by one tick, enough to tell the two fields apart in the bytes below.
        writer.SetDates(kNight, kNight - 1);
        ASSERT_TRUE(writer.Open(path, 3, 2, 1, 16, 0));
        // Not in order, so a writer that sorted the trailer would be found out.
        const std::vector<qint64> times = {kNight + 5, kNight + 2, kNight + 9};
        for (int n = 0; n < 3; ++n) {
            // In the second round the middle frame comes without a time. One gap is enough to
            // leave the whole trailer out, as times that follow by position could no longer be
            // matched to their frames.
            const std::optional<qint64> time = everyFrameTimed || n != 1 ? std::optional<qint64>(times[size_t(n)])
                                                                         : std::nullopt;
            ASSERT_TRUE(writer.WriteFrame(SerFrame(n, 3, 2, CV_16UC1), time));
        }
        ASSERT_TRUE(writer.Close());
        const QByteArray bytes = TestFile_Read(path);
        // 3 frames of 3 x 2 samples of 2 bytes are 36 bytes. The file is 238 bytes long with its
        // trailer of 3 x 8, and 214 without.
        const int frames = 3 * 3 * 2 * 2;
        ASSERT_EQ(bytes.size(), 178 + frames + (everyFrameTimed ? 24 : 0));
        EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + 162), kNight);
        EXPECT_EQ(qFromLittleEndian<qint64>(bytes.constData() + 170), kNight - 1);
        // Opened with a count of 0; the 3 comes from the frames written.
        EXPECT_EQ(IntAt(bytes, 38), 3);
        if (everyFrameTimed) {
            EXPECT_EQ(bytes.mid(178 + frames), Ticks(times));
        }
        SERReader reader;
        int colorID = 0;
        ASSERT_EQ(reader.Open(path, colorID), 3);
        EXPECT_EQ(reader.HasFrameTimes(), everyFrameTimed);
    }
}

namespace {
struct DatedFramesCase {
    const char* name;
    int announced;
    bool noise;  // mid levels of a 12-bit camera, else flat frames
};

void PrintTo(const DatedFramesCase& c, std::ostream* os)
{
    *os << c.name;
}

class SERDatedFrames : public ::testing::TestWithParam<DatedFramesCase>
{
};

// 16-bit frames of 4 x 2 whose every 8 bytes read as a date of 2064 (four
// samples of 2313) or near it: 18 of them split as 12 frames and a trailer too.
std::vector<cv::Mat> DatedFrames(bool noise)
{
    std::vector<cv::Mat> frames;
    // A fixed seed, so the noise is the same in each run and the checks on the file's shape keep
    // holding.
    cv::RNG rng(84);
    for (int n = 0; n < 18; ++n) {
        // Made anew for each frame: a cv::Mat copy shares its pixels, and a single image pushed 18
        // times would end up as one noise in all of them.
        cv::Mat frame(2, 4, CV_16UC1, cv::Scalar(2313));
        // The levels run from 2250 to 2399, the upper bound being left out, close enough to 2313
        // that 8 bytes still read as a date.
        if (noise)
            rng.fill(frame, cv::RNG::UNIFORM, cv::Scalar(2250), cv::Scalar(2400));
        frames.push_back(frame);
    }
    return frames;
}
}  // namespace

// Without a count, pixels that read as dates are frames unless the dates
// increase strictly.
TEST_P(SERDatedFrames, StayFrames)
{
    const DatedFramesCase& c = GetParam();
    const std::vector<cv::Mat> frames = DatedFrames(c.noise);
    QByteArray bytes = Header(0, 4, 2, 16, c.announced);
    for (const cv::Mat& frame : frames)
        bytes += Pixels(frame);
    // The file is aimed: its bytes after the header split both ways, and each
    // 8 of them is a date.
    ASSERT_EQ((bytes.size() - 178) % (16 + 8), 0);
    // Walks the pixels as a trailer would be read. Bytes that were no dates would make the file
    // easy to tell from a timed one.
    for (int at = 178; at < bytes.size(); at += 8)
        ASSERT_TRUE(SER_IsDate(qFromLittleEndian<qint64>(bytes.constData() + at))) << at;
    TestFolder folder;
    const QString path = folder.file("dated.ser");
    ASSERT_TRUE(TestFile_Write(path, bytes));

    SERReader reader;
    int colorID = 0;
    // 18, not the 12 of the other split. Taken for a trailer, the last 6 frames would be lost
    // without a word.
    ASSERT_EQ(reader.Open(path, colorID), 18);
    EXPECT_EQ(reader.GetFramesInFile(), 18);
    EXPECT_FALSE(reader.HasFrameTimes());
    for (int n = 0; n < 18; ++n) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels, 1.0)) << n;
        EXPECT_TRUE(TestImage_Same(image, frames[size_t(n)])) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SERDatedFrames,
                         ::testing::Values(DatedFramesCase{"flat_count_0", 0, false},
                                           DatedFramesCase{"flat_count_minus_5", -5, false},
                                           DatedFramesCase{"mid_levels_count_0", 0, true}),
                         [](const ::testing::TestParamInfo<DatedFramesCase>& info) { return std::string(info.param.name); });

// 17 flat frames of level 2300, whose every 8 bytes read as one date of
// 2052, the last frame's last 4 samples 2301: split as 16 frames and a
// trailer, the trailer is one value but a last 326 days later, no time of
// the capture, and the frames stay frames (once 16 frames and a trailer).
TEST(SERReader, FlatFramesWithALaterLastValueStayFrames)
{
    std::vector<cv::Mat> frames(17);
    QByteArray bytes = Header(0, 8, 8, 16, 0);
    for (cv::Mat& frame : frames) {
        frame = cv::Mat(8, 8, CV_16UC1, cv::Scalar(2300));
        // Compares addresses to find the last frame. The rectangle covers columns 4 to 7 of row 7,
        // the last 8 bytes of the file.
        if (&frame == &frames.back())
            frame(cv::Rect(4, 7, 4, 1)).setTo(2301);
        bytes += Pixels(frame);
    }
    // 17 frames of 128 bytes are 2176 bytes, and so are 16 frames with 8 bytes each for a time. In
    // that split the last frame would be the trailer: 15 equal values and a later one.
    ASSERT_EQ((bytes.size() - 178) % (128 + 8), 0);
    ASSERT_TRUE(SER_IsDate(qFromLittleEndian<qint64>(bytes.constData() + 178)));
    TestFolder folder;
    const QString path = folder.file("flat.ser");
    ASSERT_TRUE(TestFile_Write(path, bytes));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 17);
    EXPECT_FALSE(reader.HasFrameTimes());
    for (int n = 0; n < 17; ++n) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels, 1.0)) << n;
        EXPECT_TRUE(TestImage_Same(image, frames[size_t(n)])) << n;
    }
}

namespace {
// The two date fields as an earlier version of the program wrote them.
const char kOldTextDates[] = "0101190000000000";

constexpr qint64 kFirstTick1970 = 621355968000000000LL;
// The first tick that is refused: the last one accepted is one less, as the cases below check on
// both sides of each limit.
constexpr qint64 kFirstTick2200 = 693937152000000000LL;

// read is what written must become, both when the reader takes it from a file and when the header
// writer is given it.
struct HeaderDateCase {
    const char* name;
    qint64 written;
    qint64 read;
};

void PrintTo(const HeaderDateCase& c, std::ostream* os)
{
    *os << c.name;
}

class SERHeaderDate : public ::testing::TestWithParam<HeaderDateCase>
{
};
}  // namespace

// A header date outside 1970-2199 is read as 0, unknown, and written so.
TEST_P(SERHeaderDate, IsADateOfTheYears1970To2199)
{
    const HeaderDateCase& c = GetParam();
    TestFolder folder;
    const QString path = folder.file("date.ser");
    QByteArray bytes = Header(0, 2, 2, 8, 2);
    // The same value goes into both date fields, so the rule is checked for each of them. The 8
    // bytes added below are the 2 announced frames of 4 bytes.
    qToLittleEndian(c.written, bytes.data() + 162);
    qToLittleEndian(c.written, bytes.data() + 170);
    ASSERT_TRUE(TestFile_Write(path, bytes + QByteArray(8, '\1')));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 2);
    EXPECT_EQ(reader.GetHeader().DateTime, c.read);
    EXPECT_EQ(reader.GetHeader().DateTime_UTC, c.read);

    // The other half of the rule: the value handed straight to the header writer must come out in
    // the bytes as the reader would have given it.
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    ASSERT_TRUE(SER_WriteHeader(out, 0, 2, 2, 8, 2, c.written, c.written));
    EXPECT_EQ(qFromLittleEndian<qint64>(written.constData() + 162), c.read);
    EXPECT_EQ(qFromLittleEndian<qint64>(written.constData() + 170), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SERHeaderDate,
    ::testing::Values(HeaderDateCase{"first_of_1970", kFirstTick1970, kFirstTick1970},
                      HeaderDateCase{"last_of_2199", kFirstTick2200 - 1, kFirstTick2200 - 1},
                      HeaderDateCase{"last_of_1969", kFirstTick1970 - 1, 0},
                      HeaderDateCase{"first_of_2200", kFirstTick2200, 0},
                      HeaderDateCase{"negative", -1, 0},
                      HeaderDateCase{"text_01011900", qFromLittleEndian<qint64>(kOldTextDates), 0},
                      HeaderDateCase{"text_00000000", qFromLittleEndian<qint64>(kOldTextDates + 8), 0}),
    [](const ::testing::TestParamInfo<HeaderDateCase>& info) { return std::string(info.param.name); });

// A SER an earlier version exported, with text in its date fields, exported
// again: its dates go out as 0, its frames as they were.
TEST(SERExport, OldTextDatesAreExportedAsUnknown)
{
    // Needed before the OpenedStream below is made; this test does not go through a LoggedSource,
    // which would see to it.
    Fixture_EnsureGuiApplication();
    TestFolder folder;
    const std::vector<cv::Mat> frames = Fixture_RandomFrames(4, 6, 4, CV_16UC1, 9);
    const QString in = folder.file("old.ser");
    ASSERT_TRUE(Fixture_WriteSer(in, frames, 0, 0));
    QByteArray bytes = TestFile_Read(in);
    // 16 bytes replaced by 16, so the frames behind the header stay at offset 178.
    bytes.replace(162, 16, QByteArray(kOldTextDates, 16));
    ASSERT_TRUE(TestFile_Write(in, bytes));

    OpenedStream stream(nullptr);
    ASSERT_EQ(stream.OpenVideoSER(in, 0), 4u);
    // Brings the stream to the state the exports start from: a load mode, a current image and a
    // list of frames. The list is sized by framesCount, so the open has to come first.
    stream.SetLoadMode(SER_IS_LOADED);
    ASSERT_TRUE(stream.GetOneFrameFromStream(0, stream.currentImage));
    stream.FramesList_Init(stream.framesList, int(stream.framesCount));
    const QString again = folder.file("again.ser");
    ASSERT_EQ(stream.VideoToVideo_WriteSER(again, 4, 1, false, cv::Rect(), false, 0, 1.0, false, false, 1.0, cv::Mat(),
                                           cv::Mat()),
              4u);
    const QString compact = folder.file("compact.ser");
    ASSERT_EQ(stream.CompactVideo_WriteSER(compact, 4, 1, false, cv::Rect(), false, 2, 1.0, cv::Mat(), cv::Mat(), false),
              2u);
    for (const QString& out : {again, compact}) {
        const QByteArray written = TestFile_Read(out);
        // Makes sure that there is a whole header, so that the 16 bytes compared next are really
        // the date fields.
        ASSERT_GE(written.size(), 178);
        EXPECT_EQ(written.mid(162, 16), QByteArray(16, '\0')) << out.toStdString();
    }
    // The pixels of the full export must equal the old file's byte for byte. The compact one holds
    // 2 of the 4 frames and is checked for its dates alone.
    EXPECT_EQ(TestFile_Read(again).mid(178), bytes.mid(178));
}

// A frame time that is no date counts as none: no trailer is written.
TEST(SERWriter, FrameTimesThatAreNoDatesWriteNoTrailer)
{
    TestFolder folder;
    const QString path = folder.file("times.ser");
    SERWriter writer;
    ASSERT_TRUE(writer.Open(path, 2, 1, 1, 8, 2));
    ASSERT_TRUE(writer.WriteFrame(cv::Mat(1, 2, CV_8UC1, cv::Scalar(3)), kNight));
    // The write itself succeeds: a time that is no date costs the trailer, not the frame.
    ASSERT_TRUE(writer.WriteFrame(cv::Mat(1, 2, CV_8UC1, cv::Scalar(4)), qFromLittleEndian<qint64>(kOldTextDates)));
    ASSERT_TRUE(writer.Close());
    // Two frames of 2 bytes and nothing more. A trailer would add 16 bytes.
    EXPECT_EQ(TestFile_Read(path).size(), 178 + 4);
}

namespace {
// littleEndian is the raw value put in the header's field, line the text SER_ByteOrderLine must
// make of it together with the depth.
struct ByteOrderCase {
    const char* name;
    int type;
    qint32 littleEndian;
    const char* line;
};

void PrintTo(const ByteOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SERByteOrder : public ::testing::TestWithParam<ByteOrderCase>
{
};
}  // namespace

// Samples are read little-endian whatever LittleEndian says; the field gets
// a line that says so.
TEST_P(SERByteOrder, SamplesAreReadLittleEndian)
{
    const ByteOrderCase& c = GetParam();
    TestFolder folder;
    const QString path = folder.file("order.ser");
    const cv::Mat frame = TestImage_Random(5, 3, c.type, 21);
    // Random samples, so that a 16-bit image with its bytes swapped could hardly pass for the
    // frame written.
    QByteArray bytes = Header(0, 5, 3, CV_MAT_DEPTH(c.type) == CV_16U ? 16 : 8, 2) + Pixels(frame) + Pixels(frame);
    // Patched at offset 22 after the fact, since Header has no argument for this field.
    qToLittleEndian(c.littleEndian, bytes.data() + 22);
    ASSERT_TRUE(TestFile_Write(path, bytes));
    SERReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(path, colorID), 2);
    // The header still reports the field as stored, though it has no say in how the samples are
    // read.
    EXPECT_EQ(reader.GetHeader().LittleEndian, c.littleEndian);
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(1, image, 1, channels, 1.0));
    EXPECT_TRUE(TestImage_Same(image, frame));
    EXPECT_EQ(SER_ByteOrderLine(reader.GetHeader()), QString::fromLatin1(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SERByteOrder,
    ::testing::Values(ByteOrderCase{"sixteen_bit_1", CV_16UC1, 1, "SERLittleEndian : 1  16-bit samples read little-endian, as for 0"},
                      ByteOrderCase{"eight_bit_1", CV_8UC1, 1, "SERLittleEndian : 1  8-bit samples, one byte each"},
                      ByteOrderCase{"sixteen_bit_0", CV_16UC1, 0, ""}),
    [](const ::testing::TestParamInfo<ByteOrderCase>& info) { return std::string(info.param.name); });
