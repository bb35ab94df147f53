// How AVI frames are reached: a frame reads the same in order and after any
// seek, a seek starts where the decoder shows a key frame, and a frame that
// does not decode costs one read. Frames are held against ffmpeg's decode.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include "io/AVIReader.h"
#include "io/StructImageInVideo.h"
#include "support/DibAvi.h"
#include "support/EncodedAvi.h"
#include "support/ExternalTools.h"
#include "support/ReadCost.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
class AVIReaderReads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg missing: run scripts/deps.sh";
    }
    TestFolder folder;
};

// The positions of the data of the movi list's chunks, in file order.
std::vector<int> ChunkData(const QByteArray& bytes)
{
    std::vector<int> data;
    const int movi = bytes.indexOf("movi");
    for (int p = movi + 4; movi >= 0 && p + 8 <= bytes.size() && bytes.mid(p, 4) != "idx1";) {
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + p + 4);
        if (bytes.mid(p, 4) == "LIST") {
            p += 12;
            continue;
        }
        data.push_back(p + 8);
        p += 8 + int(size) + int(size & 1);
    }
    return data;
}

// The idx1 entries of the video stream flagged key frames.
int IndexEntriesFlaggedKey(const QByteArray& bytes)
{
    const int index = bytes.lastIndexOf("idx1");
    if (index < 0)
        return 0;
    const int entries = int(qFromLittleEndian<quint32>(bytes.constData() + index + 4) / 16);
    int keys = 0;
    for (int k = 0; k < entries && index + 8 + 16 * (k + 1) <= bytes.size(); ++k) {
        const char* entry = bytes.constData() + index + 8 + 16 * k;
        keys += QByteArray(entry, 4) == "00dc" && (qFromLittleEndian<quint32>(entry + 4) & 0x10) ? 1 : 0;
    }
    return keys;
}

struct EveryKeyCase {
    const char* name;
    EncodedAvi avi;
};

void PrintTo(const EveryKeyCase& c, std::ostream* os)
{
    *os << c.name;
}

EncodedAvi EveryKey(const char* encoder, int bFrames, int qscale)
{
    EncodedAvi avi;
    avi.encoder = QLatin1String(encoder);
    avi.frames = 40;
    avi.gop = 12;
    avi.bFrames = bFrames;
    avi.qscale = qscale;
    avi.everyKey = true;
    return avi;
}

class AVIReaderEveryKeyIndex : public AVIReaderReads, public ::testing::WithParamInterface<EveryKeyCase>
{
};
}  // namespace

// An index that calls every frame a key frame, over frames that refer to
// others (B-frames among them): each frame reached by a seek, backwards, by
// jumps and as the first read after an open, is the frame ffmpeg decodes in order.
TEST_P(AVIReaderEveryKeyIndex, FrameReachedByASeekIsTheFrameReadInOrder)
{
    const EncodedAvi& avi = GetParam().avi;
    const QString video = folder.file(QStringLiteral("every-key.avi"));
    QString error;
    ASSERT_TRUE(EncodedAvi_Write(video, avi, error)) << error.toStdString();
    ASSERT_EQ(IndexEntriesFlaggedKey(TestFile_Read(video)), avi.frames);
    const std::vector<cv::Mat> expected =
        Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), avi.width, avi.height, QString());
    ASSERT_EQ(int(expected.size()), avi.frames);

    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), avi.frames);
    std::vector<int> order;
    for (int n = avi.frames - 1; n >= 0; --n)
        order.push_back(n);
    for (int n : {17, 5, 30, 11, 23, 39, 0, 13})
        order.push_back(n);
    for (int n : order) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n;
    }
    for (int n = 0; n < avi.frames; ++n) {
        AVIReader fresh;
        ASSERT_EQ(fresh.Open(video, colorID), avi.frames);
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(fresh.GetFrame(n, image, colorID, channels)) << "frame " << n << " first";
        EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n << " first";
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, AVIReaderEveryKeyIndex,
                         ::testing::Values(EveryKeyCase{"mpeg4_bframes_q2_g12", EveryKey("mpeg4", 2, 2)},
                                           EveryKeyCase{"h264_bframes_g12", EveryKey("libx264", 3, 0)}),
                         [](const ::testing::TestParamInfo<EveryKeyCase>& info) { return std::string(info.param.name); });

namespace {
class AVIReaderDataGoneBad : public AVIReaderReads, public ::testing::WithParamInterface<int>
{
};
}  // namespace

// An H.264 capture with one key frame whose data go bad after a few frames
// (a damaged disk), with and without B-frames: the frames ffmpeg decodes
// read as it decodes them, the last ones the decoder held included, and
// every read of a later frame fails within one read, not a pass over the
// rest of the file; read on one after another, each costs a packet.
TEST_P(AVIReaderDataGoneBad, FramesPastItFailAtOnce)
{
    EncodedAvi avi;
    avi.encoder = QStringLiteral("libx264");
    avi.frames = 600;
    avi.width = 160;
    avi.height = 120;
    avi.gop = 1000;
    avi.bFrames = GetParam();
    avi.privateOptions = QStringLiteral("x264-params=scenecut=0");
    const QString video = folder.file(QStringLiteral("gone-bad.avi"));
    QString error;
    ASSERT_TRUE(EncodedAvi_Write(video, avi, error)) << error.toStdString();
    QByteArray bytes = TestFile_Read(video);
    const std::vector<int> data = ChunkData(bytes);
    ASSERT_EQ(int(data.size()), avi.frames);
    constexpr int kGood = 20;
    cv::RNG random(7);
    for (int k = kGood; k < avi.frames; ++k) {
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + data[size_t(k)] - 4);
        for (quint32 b = 0; b < size; ++b)
            bytes[data[size_t(k)] + int(b)] = char(random.uniform(0, 256));
    }
    ASSERT_TRUE(TestFile_Write(video, bytes));
    const std::vector<cv::Mat> expected =
        Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), avi.width, avi.height, QString());
    ASSERT_EQ(int(expected.size()), kGood);

    // The index vouches for every frame.
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), avi.frames);
    cv::Mat image;
    int channels = 0;
    for (int n : {kGood - 1, 0, 7, kGood - 2, kGood - 1}) {
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n;
    }
    // A read or two from the key frame and a packet a frame read on, where
    // a pass over the rest of the file a read is 200 times the file.
    const ReadCost inOrder = ReadCost_Of([&]() {
        for (int n = kGood; n < kGood + 200; ++n)
            EXPECT_FALSE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
    });
    EXPECT_LT(inOrder.bytes, bytes.size() / 2) << "file " << bytes.size();
    // A jump decodes from the key frame up to the frame, and no further.
    const qint64 upTo = data[kGood + 320];
    const ReadCost jump = ReadCost_Of([&]() { EXPECT_FALSE(reader.GetFrame(kGood + 300, image, colorID, channels)); });
    EXPECT_LT(jump.bytes, upTo + 65536) << "up to the frame " << upTo;
    for (int n = 0; n < kGood; ++n) {
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(BFrames, AVIReaderDataGoneBad, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("no_b_frames") : std::string("b_frames");
                         });

// Two frames, tens of thousands of chunks of 2 bytes, two frames: each read
// of one of those chunks fails in one read of its own chunk, in order or by
// a jump.
TEST_F(AVIReaderReads, ChunksThatDoNotDecodeCostOneReadEach)
{
    constexpr int kTiny = 60000;
    QByteArray tiny;
    tiny.reserve(kTiny * 10);
    for (int k = 0; k < kTiny; ++k)
        tiny += QByteArray("00db\2\0\0\0xy", 10);
    DibAviLayout layout;
    layout.index = false;
    layout.bytesBefore[2] = tiny;
    std::vector<cv::Mat> frames;
    for (int n = 0; n < 4; ++n)
        frames.push_back(cv::Mat(9, 37, CV_8UC1, cv::Scalar(40 + 50 * n)));
    const QString video = folder.file(QStringLiteral("tiny-chunks.avi"));
    ASSERT_TRUE(DibAvi_Write(video, frames, layout));
    const qint64 fileSize = QFileInfo(video).size();

    AVIReader reader;
    int colorID = 0;
    const int count = reader.Open(video, colorID);
    ASSERT_EQ(count, kTiny + 4);
    cv::Mat image;
    int channels = 0;
    for (int n : {1, 0, count - 1, count - 2}) {
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << n;
        EXPECT_EQ(TestImage_MaxDiff(image, frames[size_t(n < 2 ? n : n - kTiny)]), 0) << n;
    }
    const ReadCost reads = ReadCost_Of([&]() {
        for (int n = 2; n < 100; ++n)
            EXPECT_FALSE(reader.GetFrame(n, image, 1, channels)) << n;
        for (int n : {count - 3, count / 2, 1000, count / 3})
            EXPECT_FALSE(reader.GetFrame(n, image, 1, channels)) << n;
    });
    // The demuxer reads ahead a block at each seek; the rest of the file is
    // many times that.
    EXPECT_LT(reads.bytes, fileSize / 4) << "file " << fileSize;
    ASSERT_TRUE(reader.GetFrame(1, image, 1, channels));
    EXPECT_EQ(TestImage_MaxDiff(image, frames[1]), 0);
}

namespace {
// FFmpeg's motion-JPEG 4:4:4 capture of 160 x 120 with a sound track, both in its idx1.
bool WriteMotionJpegWithSound(const QString& path, int frames)
{
    const ExternalToolResult made = ExternalTool_Run(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=8000", "-frames:v", QString::number(frames), "-c:v", "mjpeg", "-pix_fmt",
         "yuvj444p", "-c:a", "pcm_s16le", "-shortest", "-y", path});
    return made.exitCode == 0;
}

// Fills the data of the video chunks `from` to `to` (in file order) with
// bytes that hold no JPEG marker; false when the file has too few.
bool SpoilVideoChunks(QByteArray& bytes, int from, int to, unsigned seed)
{
    cv::RNG random(seed);
    int k = 0;
    for (int data : ChunkData(bytes)) {
        if (bytes.mid(data - 8, 4) != "00dc")
            continue;
        if (k >= from && k < to) {
            const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + data - 4);
            for (quint32 b = 0; b < size; ++b)
                bytes[data + int(b)] = char(random.uniform(0, 255));
        }
        ++k;
    }
    return k >= to;
}

struct GarbageEndCase {
    const char* name;
    int frames;
    int garbage;  // the last chunks that do not decode
};

void PrintTo(const GarbageEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderGarbageEnd : public AVIReaderReads, public ::testing::WithParamInterface<GarbageEndCase>
{
};
}  // namespace

// A motion-JPEG capture whose last chunks do not decode, however many, with
// an index that lists them: the open keeps the frames ffmpeg decodes, found
// from the end back in a few decodes, and says how many it left out.
TEST_P(AVIReaderGarbageEnd, OpensWithTheFramesFfmpegDecodes)
{
    const GarbageEndCase& c = GetParam();
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(WriteMotionJpegWithSound(video, c.frames));
    QByteArray bytes = TestFile_Read(video);
    ASSERT_TRUE(SpoilVideoChunks(bytes, c.frames - c.garbage, c.frames, 5));
    ASSERT_TRUE(TestFile_Write(video, bytes));
    const std::vector<cv::Mat> expected = Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), 160, 120, QString());
    ASSERT_EQ(int(expected.size()), c.frames - c.garbage);

    AVIReader reader;
    const AviOpenCost cost = ReadCost_AviOpen(reader, video);
    ASSERT_TRUE(cost.peerOpened);
    int colorID = cost.colorID;
    ASSERT_EQ(cost.opened, int(expected.size()));
    EXPECT_EQ(reader.UndecodableFrames(), c.garbage);
    // A sample of the index and a read for each of the few decodes, never one a chunk.
    EXPECT_LE(cost.ours.calls, 2 * cost.peer.calls + 64 + 48);
    for (int n : {cost.opened - 1, 0, cost.opened / 2, cost.opened - 1}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Captures, AVIReaderGarbageEnd,
                         ::testing::Values(GarbageEndCase{"last_1_of_12", 12, 1},
                                           GarbageEndCase{"last_30_of_40", 40, 30},
                                           GarbageEndCase{"last_398_of_400", 400, 398}),
                         [](const ::testing::TestParamInfo<GarbageEndCase>& info) {
                             return std::string(info.param.name);
                         });

// A capture with a sound track whose frames 3 and 7 do not decode: each
// frame reads the same, or fails alike, read on from the frame before and as
// the first read after an open.
TEST_F(AVIReaderReads, TwoStreamFramesReadTheSameInOrderAndAfterASeek)
{
    const QString video = folder.file(QStringLiteral("two-streams.avi"));
    ASSERT_TRUE(WriteMotionJpegWithSound(video, 12));
    QByteArray bytes = TestFile_Read(video);
    ASSERT_TRUE(SpoilVideoChunks(bytes, 3, 4, 1));
    ASSERT_TRUE(SpoilVideoChunks(bytes, 7, 8, 2));
    ASSERT_TRUE(TestFile_Write(video, bytes));
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), 12);
    for (int n = 0; n < 12; ++n) {
        cv::Mat inOrder, sought;
        int channels = 0;
        const bool readOn = reader.GetFrame(n, inOrder, colorID, channels);
        AVIReader fresh;
        ASSERT_EQ(fresh.Open(video, colorID), 12);
        ASSERT_EQ(readOn, fresh.GetFrame(n, sought, colorID, channels)) << "frame " << n;
        EXPECT_EQ(readOn, n != 3 && n != 7) << "frame " << n;
        if (readOn) {
            EXPECT_EQ(TestImage_MaxDiff(inOrder, sought), 0) << "frame " << n;
        }
    }
}

// A capture that stopped unfinished with more frames than the longest
// stream opened: the check of its last frames decodes up to the last frame
// opened, and reads none of the chunks after it.
TEST_F(AVIReaderReads, EndCheckStopsAtTheLastFrameOpened)
{
    DibAviLayout layout;
    layout.index = false;
    layout.sizesUnwritten = true;
    layout.totalFrames = layout.streamLength = 0;
    const QString video = folder.file(QStringLiteral("past-the-cap.avi"));
    ASSERT_TRUE(DibAvi_Write(video, {cv::Mat(1, 1, CV_8UC1, cv::Scalar(42))}, layout));
    QByteArray bytes = TestFile_Read(video);
    const QByteArray chunk = bytes.right(12);
    ASSERT_TRUE(chunk.startsWith("00db"));
    constexpr int kOpened = int(kFramesList_MaxFrames) + 1;
    constexpr int kPast = 100000;
    bytes.reserve(bytes.size() + (kOpened + kPast) * 12);
    for (int k = 1; k < kOpened + kPast; ++k)
        bytes += chunk;
    ASSERT_TRUE(TestFile_Write(video, bytes));

    AVIReader reader;
    int colorID = 0;
    int opened = 0;
    const ReadCost reads = ReadCost_Of([&]() { opened = reader.Open(video, colorID); });
    ASSERT_EQ(opened, kOpened);
    EXPECT_LT(reads.bytes, bytes.size() - kPast * 12 / 2) << "file " << bytes.size();
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(kOpened - 1, image, 1, channels));
    EXPECT_EQ(image.at<uchar>(0, 0), 42);
}

namespace {
QString AviFindings()
{
    return QString::fromLocal8Bit(qgetenv("VMQ_SOURCE_DIR")) + QStringLiteral("/tests/data/fuzz-findings/avi");
}
}  // namespace

// The saved fuzz findings (damaged MJPEG, MPEG-4 and H.264 streams, indexes
// that call every frame a key frame): each frame reads the same, or fails
// alike, read on from the frame before and as the first read after an open.
TEST(AVIReaderFindings, EveryFrameReadsTheSameInOrderAndAfterASeek)
{
    const QStringList files = QDir(AviFindings()).entryList({QStringLiteral("*.avi")}, QDir::Files);
    ASSERT_GE(files.size(), 6);
    for (const QString& name : files) {
        const QString path = AviFindings() + QLatin1Char('/') + name;
        AVIReader reader;
        int colorID = 0;
        const int count = std::min(reader.Open(path, colorID), 64);
        for (int n = 0; n < count; ++n) {
            cv::Mat inOrder, sought;
            int channels = 0;
            const bool readOn = reader.GetFrame(n, inOrder, colorID, channels);
            AVIReader fresh;
            ASSERT_GT(fresh.Open(path, colorID), n) << name.toStdString();
            const bool seek = fresh.GetFrame(n, sought, colorID, channels);
            ASSERT_EQ(readOn, seek) << name.toStdString() << " frame " << n;
            if (readOn) {
                EXPECT_EQ(TestImage_MaxDiff(inOrder, sought), 0) << name.toStdString() << " frame " << n;
            }
        }
    }
}
