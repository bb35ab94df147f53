// What an AVI's open reads: FFmpeg's own open, a sample of its index, and
// the chunks no index entry covers, read by read (/proc/self/io); a frame
// whose chunk is not where its entry says; a capture cut inside its header.
#include <gtest/gtest.h>

#include <QFile>

#include <functional>

#include "io/AVIReader.h"
#include "io/OpenedStream.h"
#include "StreamFixtures.h"
#include "support/DibAvi.h"
#include "support/ExternalTools.h"
#include "support/ReadCost.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// Frames larger than a read of the walk, so that a walk costs a read a chunk.
constexpr int kCostWidth = 160;
constexpr int kCostHeight = 120;
constexpr int kCostChunkBytes = 8 + kCostWidth * kCostHeight;
constexpr int kCostFrames = 300;
// Beside twice FFmpeg's reads: the open's sample of index entries and one
// read of at most 8 KB a chunk the walk meets. Where no index vouches for
// the end of the stream, a raw frame's size says whether it decodes: the
// check of the end reads nothing.
constexpr long long kSampleReads = 64;
constexpr long long kSampleBytes = 64 * 4096;
constexpr long long kWalkReadBytes = 8192;

// Frame n: every pixel n, a ramp of a level a row.
std::vector<cv::Mat> CostFrames(int count)
{
    std::vector<cv::Mat> frames;
    for (int n = 0; n < count; ++n) {
        cv::Mat frame(kCostHeight, kCostWidth, CV_8UC1);
        for (int y = 0; y < kCostHeight; ++y)
            frame.row(y).setTo(cv::Scalar((n + y) % 256));
        frames.push_back(frame);
    }
    return frames;
}

// Writes the video and gives the frames it holds.
using CostVideo = std::function<bool(const QString& path, std::vector<cv::Mat>& frames)>;

CostVideo DibVideo(const DibAviLayout& layout)
{
    return [layout](const QString& path, std::vector<cv::Mat>& frames) {
        frames = CostFrames(kCostFrames);
        return DibAvi_Write(path, frames, layout);
    };
}

// FFmpeg's own raw grey capture with a sound track, both in its idx1.
bool FfmpegWithSound(const QString& path, std::vector<cv::Mat>& frames)
{
    const ExternalToolResult made = ExternalTool_Run(
        QStringLiteral("ffmpeg"),
        {"-v", "error", "-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1x%2:rate=25").arg(kCostWidth).arg(kCostHeight),
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-frames:v", QString::number(kCostFrames), "-c:v",
         "rawvideo", "-pix_fmt", "gray", "-c:a", "pcm_s16le", "-shortest", "-y", path});
    frames = Ffmpeg_DecodeFrames(path, QStringLiteral("gray"), kCostWidth, kCostHeight);
    return made.exitCode == 0 && frames.size() == size_t(kCostFrames);
}

struct CostCase {
    const char* name;
    CostVideo video;
    int opened;
    long long dropped;
    int walked;  // reads of the walk over what no entry covers
};

void PrintTo(const CostCase& c, std::ostream* os)
{
    *os << c.name;
}

DibAviLayout CostLayout(bool idx1, const std::function<void(DibAviLayout&)>& change = {})
{
    DibAviLayout layout;
    layout.index = idx1;
    if (!idx1)
        layout.superIndexListings = 1;
    if (change)
        change(layout);
    return layout;
}

class AVIReaderOpenCost : public ::testing::TestWithParam<CostCase>
{
protected:
    TestFolder folder;
};
}  // namespace

// An honest index gives the frames: the open reads what FFmpeg's does, a
// sample of chunk headers and what no entry covers (empty chunks between
// entries, the frames of a capture killed in its second RIFF), never every
// chunk of the file.
TEST_P(AVIReaderOpenCost, ReadsWhatTheIndexDoesNotCover)
{
    const CostCase& c = GetParam();
    std::vector<cv::Mat> frames;
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(c.video(video, frames));
    AVIReader reader;
    const AviOpenCost cost = ReadCost_AviOpen(reader, video);
    ASSERT_TRUE(cost.peerOpened);
    ASSERT_GT(cost.peer.calls, 0) << "/proc/self/io counts no reads";
    ASSERT_EQ(cost.opened, c.opened);
    EXPECT_EQ(reader.DroppedFrames(), c.dropped);
    EXPECT_LE(cost.ours.calls, 2 * cost.peer.calls + kSampleReads + c.walked);
    EXPECT_LE(cost.ours.bytes, 2 * cost.peer.bytes + kSampleBytes + c.walked * kWalkReadBytes);
    EXPECT_EQ(reader.UndecodableFrames() + reader.PartialEndFrames(), 0);
    for (int n : {c.opened - 1, 0, c.opened / 2}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << n;
        EXPECT_EQ(TestImage_MaxDiff(image, frames[size_t(n)]), 0) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, AVIReaderOpenCost,
    ::testing::Values(CostCase{"idx1", DibVideo(CostLayout(true)), kCostFrames, 0, 0},
                      CostCase{"super_index", DibVideo(CostLayout(false)), kCostFrames, 0, 0},
                      CostCase{"ffmpeg_with_sound", FfmpegWithSound, kCostFrames, 0, 0},
                      CostCase{"idx1_5_dropped", DibVideo(CostLayout(true,
                                                                     [](DibAviLayout& l) {
                                                                         for (int k = 50; k < kCostFrames; k += 50)
                                                                             l.droppedBefore[k] = 1;
                                                                     })),
                               kCostFrames, 5, 5},
                      // Each chunk's data aligned to 2048 bytes by a JUNK chunk
                      // before it, or each frame and its sound in a 'rec ' list:
                      // the gaps between entries are passed unread, and the
                      // empty chunks an index lists are read from it.
                      CostCase{"idx1_aligned_2048_with_sound", DibVideo(CostLayout(true,
                                                                                   [](DibAviLayout& l) {
                                                                                       l.alignData = 2048;
                                                                                       l.soundBytes = 640;
                                                                                   })),
                               kCostFrames, 0, 0},
                      CostCase{"idx1_rec_lists_with_sound", DibVideo(CostLayout(true,
                                                                                [](DibAviLayout& l) {
                                                                                    l.recLists = true;
                                                                                    l.soundBytes = 640;
                                                                                })),
                               kCostFrames, 0, 0},
                      CostCase{"idx1_aligned_2048_5_dropped", DibVideo(CostLayout(true,
                                                                                  [](DibAviLayout& l) {
                                                                                      l.alignData = 2048;
                                                                                      for (int k = 50; k < kCostFrames;
                                                                                           k += 50)
                                                                                          l.droppedBefore[k] = 1;
                                                                                  })),
                               kCostFrames, 5, 0},
                      CostCase{"super_index_aligned_2048",
                               DibVideo(CostLayout(false, [](DibAviLayout& l) { l.alignData = 2048; })), kCostFrames,
                               0, 0},
                      // The second RIFF a crash left: no chunk index, its sizes 0.
                      CostCase{"killed_in_second_riff",
                               DibVideo(CostLayout(false, [](DibAviLayout& l) { l.secondRiffFrom = 200; })), kCostFrames,
                               0, kCostFrames - 200},
                      // The same, killed inside its last chunk, which FFmpeg
                      // steps over byte by byte (the walk reads it whole).
                      CostCase{"killed_in_second_riff_inside_a_chunk",
                               DibVideo(CostLayout(false,
                                                   [](DibAviLayout& l) {
                                                       l.secondRiffFrom = 200;
                                                       l.endCut = kCostChunkBytes / 2;
                                                   })),
                               kCostFrames - 1, 0, kCostFrames - 200 + 2}),
    [](const ::testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

// A capture that reserved its space and was killed leaves megabytes of
// zeros between two frames (here a hole of a sparse file): the open passes
// them a block at a time in a few reads, and the frame after them is sought,
// not read on to through them.
TEST(AVIReaderZerosBetweenFrames, ArePassedInAFewReadsAndSoughtPast)
{
    TestFolder folder;
    const std::vector<cv::Mat> frames = CostFrames(12);
    DibAviLayout layout;
    layout.bytesBefore[6] = QByteArray(8 << 20, '\0');
    const QString video = folder.file(QStringLiteral("zeros.avi"));
    ASSERT_TRUE(DibAvi_Write(video, frames, layout));
    AVIReader reader;
    const AviOpenCost cost = ReadCost_AviOpen(reader, video);
    ASSERT_TRUE(cost.peerOpened);
    ASSERT_EQ(cost.opened, 12);
    // Reads of a block each would be a thousand.
    EXPECT_LE(cost.ours.calls, 2 * cost.peer.calls + kSampleReads + 32);
    cv::Mat image;
    int channels = 0;
    ASSERT_TRUE(reader.GetFrame(5, image, 1, channels));
    EXPECT_EQ(TestImage_MaxDiff(image, frames[5]), 0);
    const ReadCost after = ReadCost_Of([&]() { ASSERT_TRUE(reader.GetFrame(6, image, 1, channels)); });
    EXPECT_EQ(TestImage_MaxDiff(image, frames[6]), 0);
    EXPECT_LT(after.bytes, 1 << 20);
    for (int n : {7, 11, 0, 6}) {
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << n;
        EXPECT_EQ(TestImage_MaxDiff(image, frames[size_t(n)]), 0) << n;
    }
}

// The open believes an index that checks out as a whole, reading a sample of
// it; a chunk that is not where its entry says (here overwritten after the
// open, where no sample looked) fails the read of its frame at once, with a
// line, and the frames around it read as before.
TEST(AVIReaderChunkCheck, FrameWhoseChunkIsNotThereFailsAtOnceWithALine)
{
    TestFolder folder;
    const std::vector<cv::Mat> frames = CostFrames(kCostFrames);
    const QString video = folder.file(QStringLiteral("idx1.avi"));
    ASSERT_TRUE(DibAvi_Write(video, frames, CostLayout(true)));
    Fixture_EnsureGuiApplication();
    OpenedStream stream(nullptr);
    QStringList log;
    stream.SetLogCallbacks([&log](const QString& line) { log << line; });
    ASSERT_EQ(stream.OpenVideoAVI(video, 0), unsigned(kCostFrames));

    // Frame 150's chunk header: the chunks follow one another from the movi list's start.
    const QByteArray bytes = TestFile_Read(video);
    const int header = bytes.indexOf("movi") + 4 + 150 * kCostChunkBytes;
    ASSERT_EQ(bytes.mid(header, 4), QByteArray("00db"));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(header) && file.write("JUNK", 4) == 4);
    file.close();

    cv::Mat image;
    const ReadCost failing = ReadCost_Of([&]() { EXPECT_FALSE(stream.GetOneFrameFromAVI(150, image)); });
    EXPECT_LE(failing.calls, 1);
    EXPECT_LE(failing.bytes, 8);
    EXPECT_EQ(log.filter(QStringLiteral("ERROR :   AVI frame 151 not read :  the file holds no video chunk of %1 "
                                        "bytes at %2")
                             .arg(kCostWidth * kCostHeight)
                             .arg(header))
                  .size(),
              1)
        << log.join(QLatin1Char('\n')).toStdString();
    QString reason;
    EXPECT_FALSE(stream.GetOneFrameFromAVI(150, image, &reason));
    EXPECT_TRUE(reason.startsWith(QLatin1String("AVI frame 151 not read"))) << reason.toStdString();
    for (int n : {149, 151, 0}) {
        ASSERT_TRUE(stream.GetOneFrameFromAVI(unsigned(n), image)) << n;
        EXPECT_EQ(TestImage_MaxDiff(image, frames[size_t(n)]), 0) << n;
    }
}

namespace {
struct HeaderCutCase {
    const char* name;
    // Where the file ends, from the position of the movi list's header.
    std::function<qint64(qint64 moviList)> end;
    const char* line;
};

void PrintTo(const HeaderCutCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderHeaderCut : public ::testing::TestWithParam<HeaderCutCase>
{
};

const char* const kHeaderCutLine = "ERROR :   the AVI holds no frame : its header is cut before the movi data";
}  // namespace

// A capture cut before its movi data holds no frame, and the open says so,
// not that the codec is unknown; one whose movi list holds no frame says that.
TEST_P(AVIReaderHeaderCut, SaysTheFileHoldsNoFrame)
{
    const HeaderCutCase& c = GetParam();
    TestFolder folder;
    const QString whole = folder.file(QStringLiteral("whole.avi"));
    ASSERT_TRUE(DibAvi_Write(whole, CostFrames(3)));
    const QByteArray bytes = TestFile_Read(whole);
    const int moviList = bytes.indexOf("movi") - 8;
    ASSERT_GT(moviList, 0);
    const QString cut = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(TestFile_Write(cut, bytes.left(int(c.end(moviList)))));
    Fixture_EnsureGuiApplication();
    OpenedStream stream(nullptr);
    EXPECT_EQ(stream.OpenVideoAVI(cut, 0), 0u);
    EXPECT_EQ(stream.AviOpenFailureLine(), QLatin1String(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, AVIReaderHeaderCut,
    ::testing::Values(HeaderCutCase{"after_riff", [](qint64) { return 12; }, kHeaderCutLine},
                      HeaderCutCase{"inside_main_header", [](qint64) { return 40; }, kHeaderCutLine},
                      HeaderCutCase{"inside_stream_format", [](qint64 movi) { return movi - 300; }, kHeaderCutLine},
                      HeaderCutCase{"before_movi_list", [](qint64 movi) { return movi; }, kHeaderCutLine},
                      HeaderCutCase{"inside_movi_list_header", [](qint64 movi) { return movi + 6; }, kHeaderCutLine},
                      HeaderCutCase{"empty_movi_list", [](qint64 movi) { return movi + 12; },
                                    "ERROR :   no AVI frame found in the file  -->  nothing to open"}),
    [](const ::testing::TestParamInfo<HeaderCutCase>& info) { return std::string(info.param.name); });

// A file that is no AVI keeps the codec line.
TEST(AVIReaderHeaderCutOthers, FileThatIsNoAviKeepsTheCodecLine)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("text.avi"));
    ASSERT_TRUE(TestFile_Write(path, QByteArray("no video here, only text").repeated(40)));
    Fixture_EnsureGuiApplication();
    OpenedStream stream(nullptr);
    EXPECT_EQ(stream.OpenVideoAVI(path, 0), 0u);
    EXPECT_EQ(stream.AviOpenFailureLine(),
              QLatin1String("ERROR :   AVI Codec not known by Velmorquasin  -->  use PIPP for conversion "));
}
