// AVIs as capture programs write them: DIB frames with a palette, stream
// headers whose counts disagree with the index, headers never finished.
// Pixels are held against a table the test computes or against ffmpeg.
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <functional>
#include <malloc.h>

#include "io/AVIReader.h"
#include "support/DibAvi.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
constexpr int kDibWidth = 37;  // odd: stored rows are padded to 40 bytes
constexpr int kDibHeight = 9;

std::vector<cv::Mat> RandomIndices(int count, unsigned seed)
{
    cv::RNG random(seed);
    std::vector<cv::Mat> frames;
    for (int n = 0; n < count; ++n) {
        cv::Mat frame(kDibHeight, kDibWidth, CV_8UC1);
        random.fill(frame, cv::RNG::UNIFORM, 0, 256);
        frames.push_back(frame);
    }
    return frames;
}

// Frame n of a counted video: every pixel n, with a ramp of 8 levels a row.
std::vector<cv::Mat> NumberedFrames(int count)
{
    std::vector<cv::Mat> frames;
    for (int n = 0; n < count; ++n) {
        cv::Mat frame(kDibHeight, kDibWidth, CV_8UC1);
        for (int y = 0; y < kDibHeight; ++y)
            frame.row(y).setTo(cv::Scalar((n + 8 * y) % 256));
        frames.push_back(frame);
    }
    return frames;
}

int FfprobeFramesRead(const QString& video)
{
    for (const auto& entry : Ffprobe_Entries(video, {QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
                                                     QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                                     QStringLiteral("stream=nb_read_frames")}))
        if (entry.first == QLatin1String("nb_read_frames"))
            return entry.second.toInt();
    return -1;
}

class AVIReaderDib : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg missing: run scripts/deps.sh";
    }
    // Every frame, in a jumping order, as `expected` says.
    void ExpectFrames(AVIReader& reader, const std::vector<cv::Mat>& expected)
    {
        const int last = int(expected.size()) - 1;
        for (int n : {last, 0, last / 2, 1, last}) {
            cv::Mat image;
            int channels = 0;
            ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << "frame " << n;
            EXPECT_EQ(channels, 1);
            EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n;
        }
    }
    TestFolder folder;
};

// A motion-JPEG 4:4:4 AVI of ffmpeg's test pattern, 67 x 45.
::testing::AssertionResult WriteMotionJpeg444(const QString& path, int frames)
{
    const ExternalToolResult made = ExternalTool_Run(
        QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=67x45:rate=25", "-frames:v",
                                   QString::number(frames), "-c:v", "mjpeg", "-pix_fmt", "yuvj444p", "-y", path});
    if (made.exitCode != 0)
        return ::testing::AssertionFailure() << made.err.toStdString();
    return ::testing::AssertionSuccess();
}

}  // namespace

// The palette index of a grey palette is the pixel's grey exactly, whatever
// grey each entry holds; FFmpeg's conversion is a level off for some.
TEST_F(AVIReaderDib, GreyPaletteGivesEachIndexItsGrey)
{
    DibAviLayout layout;
    cv::Mat table(1, 256, CV_8UC1);
    for (int k = 0; k < 256; ++k) {
        const uchar grey = uchar((k * 37 + 11) % 256);
        layout.palette.emplace_back(grey, grey, grey);
        table.at<uchar>(0, k) = grey;
    }
    const std::vector<cv::Mat> indices = RandomIndices(6, 5);
    const QString video = folder.file(QStringLiteral("grey-palette.avi"));
    ASSERT_TRUE(DibAvi_Write(video, indices, layout));
    std::vector<cv::Mat> expected;
    for (const cv::Mat& frame : indices) {
        cv::Mat grey;
        cv::LUT(frame, table, grey);
        expected.push_back(grey);
    }
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), 6);
    EXPECT_EQ(AVIReader::PixelFormatName(reader.GetSourcePixelFormat()), QLatin1String("AV_PIX_FMT_PAL8"));
    EXPECT_EQ(colorID, 1);
    ExpectFrames(reader, expected);
}

// A colour palette gives each colour's grey as FFmpeg's accurate conversion
// gives it, and within two levels of its decode with its own choice of flags.
TEST_F(AVIReaderDib, ColourPaletteGivesFfmpegsGrey)
{
    DibAviLayout layout;
    cv::RNG random(9);
    for (int k = 0; k < 256; ++k)
        layout.palette.emplace_back(uchar(random.uniform(0, 256)), uchar(random.uniform(0, 256)),
                                    uchar(random.uniform(0, 256)));
    const QString video = folder.file(QStringLiteral("colour-palette.avi"));
    ASSERT_TRUE(DibAvi_Write(video, RandomIndices(5, 3), layout));
    const std::vector<cv::Mat> accurate = Ffmpeg_DecodeFrames(video, QStringLiteral("gray"), kDibWidth, kDibHeight);
    const std::vector<cv::Mat> own = Ffmpeg_DecodeFrames(video, QStringLiteral("gray"), kDibWidth, kDibHeight, QString());
    ASSERT_EQ(accurate.size(), 5u);
    ASSERT_EQ(own.size(), 5u);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), 5);
    ExpectFrames(reader, accurate);
    for (int n = 0; n < 5; ++n) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels));
        EXPECT_LE(TestImage_MaxDiff(image, own[size_t(n)]), 2.0) << "frame " << n;
    }
}

// Colour edges of motion JPEG 4:4:4 come out as FFmpeg's own decode gives them.
TEST_F(AVIReaderDib, MotionJpeg444WithinTwoLevelsOfFfmpegsDecode)
{
    const QString video = folder.file(QStringLiteral("mjpeg444.avi"));
    ASSERT_TRUE(WriteMotionJpeg444(video, 6));
    const std::vector<cv::Mat> own = Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), 67, 45, QString());
    ASSERT_EQ(own.size(), 6u);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), 6);
    for (int n : {5, 0, 3}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 2, channels));
        EXPECT_EQ(channels, 3);
        EXPECT_LE(TestImage_MaxDiff(image, own[size_t(n)]), 2.0) << "frame " << n;
    }
}

namespace {
struct CountCase {
    const char* name;
    int frames;          // written
    long long declared;  // main and stream header counts (-1: the frames written)
    bool index;
    bool sizesUnwritten;
    bool unfinished;     // what the reader says of the header
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderCounts : public AVIReaderDib, public ::testing::WithParamInterface<CountCase>
{
};
}  // namespace

// An AVI counts what its index holds; without an index, the frames in the
// file, as many as ffmpeg finds there, each read where it is.
TEST_P(AVIReaderCounts, AreTheFramesTheFileHolds)
{
    const CountCase& c = GetParam();
    DibAviLayout layout;
    layout.totalFrames = layout.streamLength = c.declared;
    layout.index = c.index;
    layout.sizesUnwritten = c.sizesUnwritten;
    const std::vector<cv::Mat> frames = NumberedFrames(c.frames);
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(DibAvi_Write(video, frames, layout));
    EXPECT_EQ(FfprobeFramesRead(video), c.frames);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), c.frames);
    EXPECT_EQ(reader.HeaderUnfinished(), c.unfinished);
    ExpectFrames(reader, frames);
    cv::Mat image;
    int channels = 0;
    EXPECT_FALSE(reader.GetFrame(c.frames, image, 1, channels));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AVIReaderCounts,
    ::testing::Values(CountCase{"length_2147483647_index_3", 3, 2147483647LL, true, false, false},
                      CountCase{"length_20000000_index_3", 3, 20000000, true, false, false},
                      CountCase{"length_0_index_12", 12, 0, true, false, false},
                      CountCase{"length_1_index_12", 12, 1, true, false, false},
                      CountCase{"no_index_length_2147483647_3", 3, 2147483647LL, false, false, false},
                      CountCase{"no_index_12", 12, -1, false, false, false},
                      CountCase{"unfinished_12", 12, 0, false, false, true},
                      CountCase{"unfinished_sizes_unwritten_12", 12, 0, false, true, true}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

namespace {
// Writes zero into the 32-bit field `offset` bytes into the data of the
// first chunk `id`; false when there is no such chunk.
bool ZeroChunkField(QByteArray& bytes, const char* id, int offset)
{
    const int at = bytes.indexOf(QByteArray(id, 4));
    if (at < 0)
        return false;
    qToLittleEndian<quint32>(0, bytes.data() + at + 8 + offset);
    return true;
}
}  // namespace

// A motion-JPEG capture that stopped before its header was finished: no
// counts, no index. Its frames are read as ffmpeg decoded them in the whole file.
TEST_F(AVIReaderDib, UnfinishedMotionJpegCaptureOpensWithItsFrames)
{
    const QString whole = folder.file(QStringLiteral("whole.avi"));
    ASSERT_TRUE(WriteMotionJpeg444(whole, 12));
    const std::vector<cv::Mat> reference = Ffmpeg_DecodeFrames(whole, QStringLiteral("bgr24"), 67, 45);
    ASSERT_EQ(reference.size(), 12u);

    QByteArray bytes = TestFile_Read(whole);
    const int index = bytes.indexOf("idx1");
    ASSERT_GT(index, 0);
    bytes.truncate(index);
    ASSERT_TRUE(ZeroChunkField(bytes, "avih", 12));  // flags: no index
    ASSERT_TRUE(ZeroChunkField(bytes, "avih", 16));  // total frames
    ASSERT_TRUE(ZeroChunkField(bytes, "strh", 32));  // stream length
    ZeroChunkField(bytes, "dmlh", 0);
    const QString cut = folder.file(QStringLiteral("unfinished.avi"));
    ASSERT_TRUE(TestFile_Write(cut, bytes));
    EXPECT_EQ(FfprobeFramesRead(cut), 12);

    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(cut, colorID), 12);
    EXPECT_TRUE(reader.HeaderUnfinished());
    for (int n : {11, 0, 6, 5, 11}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 2, channels)) << n;
        EXPECT_EQ(TestImage_MaxDiff(image, reference[size_t(n)]), 0) << n;
    }
}

namespace {
struct LayoutCase {
    const char* name;
    DibAviLayout layout;
    int written;                // frames written, frame n as NumberedFrames gives it
    std::vector<int> expected;  // the frames opened, in order, by the number they were written with
    long long dropped;
    bool unfinished;
    // Changes the frames written, before they are.
    std::function<void(std::vector<cv::Mat>&)> paint = {};
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<int> FramesUpTo(int count, int without = -1)
{
    std::vector<int> frames;
    for (int n = 0; n < count; ++n)
        if (n != without)
            frames.push_back(n);
    return frames;
}

DibAviLayout Layout(bool index, const std::function<void(DibAviLayout&)>& change)
{
    DibAviLayout layout;
    layout.index = index;
    change(layout);
    return layout;
}

// One empty chunk after every frame: 12 real frames, 12 dropped.
void DroppedAfterEach(DibAviLayout& layout)
{
    for (int k = 1; k <= 12; ++k)
        layout.droppedBefore[k] = 1;
}

// Every frame's chunk of the 12 written with the id `id`.
void AllChunkIds(DibAviLayout& layout, const char* id)
{
    for (int k = 0; k < 12; ++k)
        layout.chunkIds[k] = id;
}

class AVIReaderLayouts : public AVIReaderDib, public ::testing::WithParamInterface<LayoutCase>
{
};
}  // namespace

// Files that FFmpeg plays open with the frames it plays, in its order, every
// one of them readable in any order; dropped frames are left out.
TEST_P(AVIReaderLayouts, OpenWithTheFramesFfmpegFinds)
{
    const LayoutCase& c = GetParam();
    std::vector<cv::Mat> written = NumberedFrames(c.written);
    if (c.paint)
        c.paint(written);
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(DibAvi_Write(video, written, c.layout));
    EXPECT_EQ(FfprobeFramesRead(video), int(c.expected.size()));
    std::vector<cv::Mat> expected;
    for (int n : c.expected)
        expected.push_back(written[size_t(n)]);

    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), int(expected.size()));
    EXPECT_EQ(reader.DroppedFrames(), c.dropped);
    EXPECT_EQ(reader.HeaderUnfinished(), c.unfinished);
    ExpectFrames(reader, expected);
    // Stepping through, both ways.
    const int last = int(expected.size()) - 1;
    for (int step = 0; step <= 2 * last + 1; ++step) {
        const int n = step <= last ? step : 2 * last + 1 - step;
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Captures, AVIReaderLayouts,
    ::testing::Values(
        LayoutCase{"dropped_index", Layout(true, DroppedAfterEach), 12, FramesUpTo(12), 12, false},
        LayoutCase{"dropped_no_index", Layout(false, DroppedAfterEach), 12, FramesUpTo(12), 12, false},
        LayoutCase{"first_dropped_index", Layout(true, [](DibAviLayout& l) { l.droppedBefore[0] = 1; }), 12,
                   FramesUpTo(12), 1, false},
        LayoutCase{"first_dropped_no_index", Layout(false, [](DibAviLayout& l) { l.droppedBefore[0] = 1; }), 12,
                   FramesUpTo(12), 1, false},
        LayoutCase{"sizes_at_start", Layout(false, [](DibAviLayout& l) {
                       l.sizesAtStart = true;
                       l.totalFrames = l.streamLength = 0;
                   }),
                   12, FramesUpTo(12), 0, true},
        LayoutCase{"odd_sizes_no_pad_index", Layout(true, [](DibAviLayout& l) {
                       l.tailBytes = 1;
                       l.padBytes = false;
                   }),
                   12, FramesUpTo(12), 0, false},
        LayoutCase{"odd_sizes_no_pad_no_index", Layout(false, [](DibAviLayout& l) {
                       l.tailBytes = 1;
                       l.padBytes = false;
                   }),
                   12, FramesUpTo(12), 0, false},
        LayoutCase{"junk_13_bytes_index", Layout(true, [](DibAviLayout& l) { l.bytesBefore[6] = "thirteen byte"; }),
                   12, FramesUpTo(12), 0, false},
        LayoutCase{"junk_13_bytes_no_index",
                   Layout(false, [](DibAviLayout& l) { l.bytesBefore[6] = "thirteen byte"; }), 12, FramesUpTo(12), 0,
                   false},
        LayoutCase{"empty_list_no_index",
                   Layout(false, [](DibAviLayout& l) { l.bytesBefore[6] = QByteArray("LIST\4\0\0\0rec ", 12); }), 12,
                   FramesUpTo(12), 0, false},
        // A list header of size 0: the demuxer skips four bytes more, the
        // next chunk's name, and loses that frame.
        LayoutCase{"stray_list_header_no_index",
                   Layout(false, [](DibAviLayout& l) { l.bytesBefore[6] = QByteArray("LIST\0\0\0\0", 8); }), 12,
                   FramesUpTo(12, 6), 0, false},
        LayoutCase{"super_index_listed_900_times",
                   Layout(false, [](DibAviLayout& l) { l.superIndexListings = 900; }), 12, FramesUpTo(12), 0, false},
        LayoutCase{"super_index_past_the_end", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 1;
                       l.chunkIndexPastEnd = true;
                   }),
                   12, FramesUpTo(12), 0, false},
        LayoutCase{"cut_9_of_12", Layout(false, [](DibAviLayout& l) { l.totalFrames = l.streamLength = 12; }), 9,
                   FramesUpTo(9), 0, false},
        // Frames past the index: an OpenDML capture that crashed in its
        // second RIFF, an idx1 that lists the first 6 frames of 12.
        LayoutCase{"crashed_opendml_18_18", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 1;
                       l.secondRiffFrom = 18;
                   }),
                   36, FramesUpTo(36), 0, false},
        // The same killed inside its last chunk: FFmpeg steps over the cut chunk.
        LayoutCase{"crashed_opendml_18_18_killed_inside_a_chunk", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 1;
                       l.secondRiffFrom = 18;
                       l.endCut = 100;
                   }),
                   36, FramesUpTo(35), 0, false},
        LayoutCase{"idx1_6_of_12", Layout(true, [](DibAviLayout& l) { l.indexedFrames = 6; }), 12, FramesUpTo(12), 0,
                   false},
        // Index entries that name no frame of the stream.
        LayoutCase{"idx1_lists_1000_empty_chunks_as_frames", Layout(true, [](DibAviLayout& l) {
                       l.droppedBefore[2] = 1000;
                       l.droppedIndexedAsFrames = true;
                   }),
                   4, FramesUpTo(4), 1000, false},
        LayoutCase{"second_ix00_4_bytes_on", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 1;
                       l.chunkIndexAgainShifted = true;
                   }),
                   12, FramesUpTo(12), 0, false},
        LayoutCase{"ix00_entry_at_itself", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 1;
                       l.chunkIndexLastAtItself = true;
                   }),
                   12, FramesUpTo(12), 0, false},
        // Entries inside chunks the walk steps over are no frames, whatever
        // their place holds, and no dropped ones either.
        LayoutCase{"ix00_entry_at_its_chunk_id", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 1;
                       l.chunkIndexLastAtItsChunkId = true;
                   }),
                   12, FramesUpTo(12), 0, false},
        LayoutCase{"idx1_lists_3_frames_in_junk",
                   Layout(true, [](DibAviLayout& l) { l.indexedInJunkBefore[6] = 3; }), 12, FramesUpTo(12), 0, false},
        LayoutCase{"idx1_lists_a_chunk_inside_frame_6",
                   Layout(true, [](DibAviLayout& l) { l.indexedInsideFrame = 6; }), 12, FramesUpTo(12), 0, false,
                   [](std::vector<cv::Mat>& frames) {
                       // A chunk header of 16 bytes where frame 6's data begin.
                       const uchar header[8] = {'0', '0', 'd', 'b', 16, 0, 0, 0};
                       for (int x = 0; x < 8; ++x)
                           frames[6].at<uchar>(kDibHeight - 1, x) = header[x];
                   }},
        LayoutCase{"idx1_lists_itself", Layout(true, [](DibAviLayout& l) { l.indexedAtIndex = 1; }), 12,
                   FramesUpTo(12), 0, false},
        LayoutCase{"idx1_lists_itself_100000_times",
                   Layout(true, [](DibAviLayout& l) { l.indexedAtIndex = 100000; }), 12, FramesUpTo(12), 0, false},
        // FFmpeg finds the movi data where the header's chunks are not followed.
        LayoutCase{"super_index_movi_list_header_lost", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 1;
                       l.moviListHeaderLost = true;
                   }),
                   12, FramesUpTo(12), 0, false},
        LayoutCase{"stray_list_header_index",
                   Layout(true, [](DibAviLayout& l) { l.bytesBefore[6] = QByteArray("LIST\0\0\0\0", 8); }), 12,
                   FramesUpTo(12, 6), 0, false},
        // Only empty chunks are dropped frames.
        LayoutCase{"stream_start_5", Layout(true, [](DibAviLayout& l) { l.streamStart = 5; }), 12, FramesUpTo(12), 0,
                   false},
        LayoutCase{"super_index_twice_one_empty", Layout(false, [](DibAviLayout& l) {
                       l.superIndexListings = 2;
                       l.droppedBefore[6] = 1;
                   }),
                   12, FramesUpTo(12), 1, false},
        LayoutCase{"idx1_lists_a_frame_twice", Layout(true, [](DibAviLayout& l) { l.indexedTwice = {5}; }), 12,
                   FramesUpTo(12), 0, false},
        // Chunk ids of the video stream's number and two other letters,
        // which FFmpeg plays; one such chunk among the usual ones.
        LayoutCase{"chunk_ids_00dd_index", Layout(true, [](DibAviLayout& l) { AllChunkIds(l, "00dd"); }), 12,
                   FramesUpTo(12), 0, false},
        LayoutCase{"chunk_ids_00DB_index", Layout(true, [](DibAviLayout& l) { AllChunkIds(l, "00DB"); }), 12,
                   FramesUpTo(12), 0, false},
        LayoutCase{"chunk_ids_00iv_no_index", Layout(false, [](DibAviLayout& l) { AllChunkIds(l, "00iv"); }), 12,
                   FramesUpTo(12), 0, false},
        LayoutCase{"chunk_id_00d_plus_at_6_index", Layout(true, [](DibAviLayout& l) { l.chunkIds[6] = "00d+"; }), 12,
                   FramesUpTo(12), 0, false},
        // One that no sample of the index reads.
        LayoutCase{"chunk_id_00d_plus_at_100_of_200_index",
                   Layout(true, [](DibAviLayout& l) { l.chunkIds[100] = "00d+"; }), 200, FramesUpTo(200), 0, false},
        LayoutCase{"chunk_id_00d_plus_at_6_no_index", Layout(false, [](DibAviLayout& l) { l.chunkIds[6] = "00d+"; }),
                   12, FramesUpTo(12), 0, false},
        // A header that gives the frame count is finished.
        LayoutCase{"rec_lists_no_index", Layout(false, [](DibAviLayout& l) { l.recLists = true; }), 12,
                   FramesUpTo(12), 0, false},
        LayoutCase{"rec_lists_count_in_main_header_only", Layout(false, [](DibAviLayout& l) {
                       l.recLists = true;
                       l.streamLength = 0;
                   }),
                   12, FramesUpTo(12), 0, false}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

namespace {
struct IndexCutCase {
    const char* name;
    bool moviSizeWritten;
};

void PrintTo(const IndexCutCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderIndexCut : public AVIReaderDib, public ::testing::WithParamInterface<IndexCutCase>
{
};
}  // namespace

// A capture killed while writing its idx1, its RIFF size never written: the
// walk ends at the idx1, whose entries make no chunks of the stream; the
// frames written open, and no more are found.
TEST_P(AVIReaderIndexCut, OpensTheFramesWrittenAndNoMore)
{
    const IndexCutCase& c = GetParam();
    constexpr int kWritten = 12;
    std::vector<cv::Mat> written = NumberedFrames(kWritten);
    for (cv::Mat& frame : written)
        cv::merge(std::vector<cv::Mat>{frame, frame + 1, frame + 2}, frame);
    DibAviLayout layout;
    layout.riffSizeUnwritten = c.moviSizeWritten;
    layout.sizesUnwritten = !c.moviSizeWritten;
    layout.endCut = kWritten / 2 * 16;  // half of the idx1's entries
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(DibAvi_Write(video, written, layout));
    EXPECT_EQ(FfprobeFramesRead(video), kWritten);

    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kWritten);
    EXPECT_EQ(reader.FramesFound(), kWritten);
    EXPECT_EQ(reader.UndecodableFrames() + reader.PartialEndFrames(), 0);
    for (int n : {kWritten - 1, 0, 6, 5, kWritten - 1}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, written[size_t(n)]), 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Kills, AVIReaderIndexCut,
                         ::testing::Values(IndexCutCase{"movi_size_written", true},
                                           IndexCutCase{"sizes_unwritten", false}),
                         [](const ::testing::TestParamInfo<IndexCutCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {
// A chunk of the video stream holding `size` bytes of `level`.
QByteArray ShortChunk(int size, char level)
{
    QByteArray chunk("00db", 4);
    const quint32 little = qToLittleEndian(quint32(size));
    chunk.append(reinterpret_cast<const char*>(&little), 4);
    chunk.append(QByteArray(size, level));
    if (size & 1)
        chunk.append('\0');
    return chunk;
}

struct RawEndCase {
    const char* name;
    bool palette;   // 8-bit palette frames, else blue-green-red ones
    int shortEnd;   // chunks at the end shorter than a frame
    int endCut;     // bytes of the last of them the file does not hold
    int ffmpeg;     // frames FFmpeg plays
    long long undecodable;
    long long partial;
};

void PrintTo(const RawEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderRawEnd : public AVIReaderDib, public ::testing::WithParamInterface<RawEndCase>
{
};
}  // namespace

// A raw capture no index vouches for whose last chunks are shorter than a
// frame: their size says that they give no frame (FFmpeg's raw decoder
// refuses them, or leaves a palette frame's picture partly unset), and they
// are left out and counted; every frame opened reads as written.
TEST_P(AVIReaderRawEnd, LeavesOutTheLastChunksShorterThanAFrame)
{
    const RawEndCase& c = GetParam();
    constexpr int kWhole = 12;
    std::vector<cv::Mat> written = NumberedFrames(kWhole);
    if (!c.palette)
        for (cv::Mat& frame : written)
            cv::merge(std::vector<cv::Mat>{frame, frame + 1, frame + 2}, frame);
    DibAviLayout layout;
    layout.index = false;
    layout.totalFrames = layout.streamLength = kWhole + c.shortEnd;
    for (int k = 0; k < c.shortEnd; ++k)
        layout.bytesBefore[kWhole] += ShortChunk(100 + 2 * k, char(200 + k));
    layout.endCut = c.endCut;
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(DibAvi_Write(video, written, layout));
    EXPECT_EQ(FfprobeFramesRead(video), c.ffmpeg);

    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kWhole);
    EXPECT_EQ(reader.UndecodableFrames(), c.undecodable);
    EXPECT_EQ(reader.PartialEndFrames(), c.partial);
    for (int n : {kWhole - 1, 0, kWhole - 2, kWhole - 1}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, written[size_t(n)]), 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Captures, AVIReaderRawEnd,
    ::testing::Values(RawEndCase{"bgr24_one_short", false, 1, 0, 12, 1, 0},
                      RawEndCase{"bgr24_three_short", false, 3, 0, 12, 3, 0},
                      // Past any fixed count: every short chunk is left out.
                      RawEndCase{"bgr24_thirty_short", false, 30, 0, 12, 30, 0},
                      // The file ends inside the short chunk: the demuxer
                      // hands out what it holds, which the decoder refuses.
                      RawEndCase{"bgr24_cut_inside_the_last", false, 1, 50, 12, 0, 1},
                      RawEndCase{"palette_one_short", true, 1, 0, 13, 1, 0}),
    [](const ::testing::TestParamInfo<RawEndCase>& info) { return std::string(info.param.name); });

// A palette frame whose chunk holds less than its picture (FFmpeg's raw
// decoder takes it and leaves the rest of the picture as its buffer held
// it) fails its read with a line, the same however it is reached; the
// frames around it read as written.
TEST_F(AVIReaderDib, PaletteFrameShorterThanItsPictureFailsWithALine)
{
    const std::vector<cv::Mat> written = NumberedFrames(12);
    DibAviLayout layout;
    layout.index = false;
    layout.bytesBefore[6] = ShortChunk(10, 7);
    const QString video = folder.file(QStringLiteral("short-palette-frame.avi"));
    ASSERT_TRUE(DibAvi_Write(video, written, layout));
    EXPECT_EQ(FfprobeFramesRead(video), 13);

    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), 13);
    const QString line = QStringLiteral("AVI frame 7 not read :  its chunk holds 10 bytes, a frame of %1 x %2 needs %3")
                             .arg(kDibWidth)
                             .arg(kDibHeight)
                             .arg(kDibWidth * kDibHeight);
    cv::Mat image;
    int channels = 0;
    for (int n : {5, 6, 7, 6, 12, 6}) {
        const int shown = n < 6 ? n : n - 1;
        if (n == 6) {
            image.release();
            EXPECT_FALSE(reader.GetFrame(n, image, 1, channels));
            EXPECT_EQ(reader.ReadFailure(), line);
            EXPECT_TRUE(image.empty());
            continue;
        }
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, written[size_t(shown)]), 0) << "frame " << n;
        EXPECT_TRUE(reader.ReadFailure().isEmpty());
    }
}

namespace {
class AVIReaderPaletteChange : public AVIReaderDib, public ::testing::WithParamInterface<bool>
{
};

std::vector<cv::Vec3b> RandomColours(int count, unsigned seed)
{
    cv::RNG random(seed);
    std::vector<cv::Vec3b> colours;
    for (int k = 0; k < count; ++k)
        colours.emplace_back(uchar(random.uniform(0, 256)), uchar(random.uniform(0, 256)), uchar(random.uniform(0, 256)));
    return colours;
}
}  // namespace

// Palettes change before frames 4 (entries 100 to 199) and 7 (all): every
// frame, read in any order, shows the palette a sequential decode shows it with.
TEST_P(AVIReaderPaletteChange, FrameReadAgainHasThePaletteInForceAtIt)
{
    DibAviLayout layout;
    layout.index = GetParam();
    layout.palette = RandomColours(256, 21);
    layout.paletteBefore[4] = {{100, RandomColours(100, 22)}};
    layout.paletteBefore[7] = {{0, RandomColours(256, 23)}};
    const std::vector<cv::Mat> indices = RandomIndices(12, 7);
    const QString video = folder.file(QStringLiteral("palette-change.avi"));
    ASSERT_TRUE(DibAvi_Write(video, indices, layout));
    const std::vector<cv::Mat> sequential = Ffmpeg_DecodeFrames(video, QStringLiteral("gray"), kDibWidth, kDibHeight);
    ASSERT_EQ(sequential.size(), 12u);
    // The changes show from frame 4 on.
    layout.paletteBefore.clear();
    const QString unchanged = folder.file(QStringLiteral("palette-unchanged.avi"));
    ASSERT_TRUE(DibAvi_Write(unchanged, indices, layout));
    const std::vector<cv::Mat> first = Ffmpeg_DecodeFrames(unchanged, QStringLiteral("gray"), kDibWidth, kDibHeight);
    ASSERT_EQ(first.size(), 12u);
    EXPECT_EQ(TestImage_MaxDiff(sequential[3], first[3]), 0);
    EXPECT_GT(TestImage_MaxDiff(sequential[4], first[4]), 0);
    EXPECT_GT(TestImage_MaxDiff(sequential[7], first[7]), 0);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), 12);
    for (int n : {11, 0, 6, 3, 4, 11, 7, 0, 5, 8, 1, 2, 9, 10}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, sequential[size_t(n)]), 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Index, AVIReaderPaletteChange, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "indexed" : "no_index");
                         });

namespace {
using PaletteChangeMap = std::map<int, std::vector<DibAviLayout::PaletteChange>>;

struct PaletteCountCase {
    const char* name;
    int frames;
    int width, height;
    int indices;  // pixels hold palette indices below this
    // The changes before each frame, made when the test runs (every test
    // program's start makes every case).
    PaletteChangeMap (*changes)();
    std::vector<int> checked;  // frames that show the palette in force at them; empty: all
    // The most memory the open keeps (-1: not weighed).
    long long heldBytes = -1;
};

// Bytes the process's allocations hold now.
long long HeldBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
}

void PrintTo(const PaletteCountCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderPaletteCounts : public AVIReaderDib, public ::testing::WithParamInterface<PaletteCountCase>
{
};

std::vector<cv::Vec3b> RandomGreys(int count, cv::RNG& random)
{
    std::vector<cv::Vec3b> greys;
    for (int k = 0; k < count; ++k) {
        const uchar grey = uchar(random.uniform(0, 256));
        greys.emplace_back(grey, grey, grey);
    }
    return greys;
}

constexpr int kChangedFrames = 16484;
constexpr int kEntryZeroFrames = 20000;
constexpr int kWholePaletteFrames = 16500;

const PaletteCountCase kPaletteCountCases[] = {
    // 20,000 changes before frame 2, change i setting entry i % 256 to a grey of its own.
    {"20000_changes_before_frame_2", 12, kDibWidth, kDibHeight, 256,
     [] {
         PaletteChangeMap c;
         cv::RNG random(51);
         for (int i = 0; i < 20000; ++i)
             c[2].push_back({i % 256, RandomGreys(1, random)});
         return c;
     },
     {}},
    // A change of 8 entries before each of 16,484 frames.
    {"a_change_before_each_of_16484_frames", kChangedFrames + 40, 4, 2, 8,
     [] {
         PaletteChangeMap c;
         cv::RNG random(61);
         for (int k = 1; k <= kChangedFrames; ++k)
             c[k] = {{0, RandomGreys(8, random)}};
         return c;
     },
     {0, 1, 9000, 16383, kChangedFrames, kChangedFrames + 39}},
    // Entry 0 made grey k mod 251 before frame k, each of 20,000 frames all
    // index 0: every frame shows its own grey. A change of one entry costs a
    // few bytes, not a palette (1 KB).
    {"entry_0_changed_before_each_of_20000_frames", kEntryZeroFrames, 4, 2, 1,
     [] {
         PaletteChangeMap c;
         for (int k = 0; k < kEntryZeroFrames; ++k) {
             const uchar grey = uchar(k % 251);
             c[k] = {{0, {cv::Vec3b(grey, grey, grey)}}};
         }
         return c;
     },
     {}, kEntryZeroFrames * 256LL},
    // The whole palette changed before each of 16,500 frames.
    {"whole_palette_changed_before_each_of_16500_frames", kWholePaletteFrames, 4, 2, 256,
     [] {
         PaletteChangeMap c;
         cv::RNG random(71);
         for (int k = 0; k < kWholePaletteFrames; ++k)
             c[k] = {{0, RandomGreys(256, random)}};
         return c;
     },
     {0, 1, 8250, 16383, 16384, 16385, kWholePaletteFrames - 1}},
};
}  // namespace

// However many palette changes come before, each frame read in any order
// shows each index's grey in the palette in force at it, as the test wrote them.
TEST_P(AVIReaderPaletteCounts, EachFrameShowsThePaletteInForceAtIt)
{
    const PaletteCountCase& c = GetParam();
    DibAviLayout layout;
    cv::RNG random(41);
    layout.palette = RandomGreys(256, random);
    layout.paletteBefore = c.changes();
    std::vector<cv::Mat> indices;
    std::vector<cv::Mat> expected;
    cv::Mat inForce(1, 256, CV_8UC1);
    for (int k = 0; k < 256; ++k)
        inForce.at<uchar>(0, k) = layout.palette[size_t(k)][0];
    for (int n = 0; n < c.frames; ++n) {
        const auto changes = layout.paletteBefore.find(n);
        if (changes != layout.paletteBefore.end())
            for (const DibAviLayout::PaletteChange& change : changes->second)
                for (size_t k = 0; k < change.entries.size(); ++k)
                    inForce.at<uchar>(0, change.first + int(k)) = change.entries[k][0];
        cv::Mat frame(c.height, c.width, CV_8UC1);
        random.fill(frame, cv::RNG::UNIFORM, 0, c.indices);
        indices.push_back(frame);
        cv::Mat grey;
        cv::LUT(frame, inForce, grey);
        expected.push_back(grey);
    }
    const QString video = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(DibAvi_Write(video, indices, layout));
    EXPECT_EQ(FfprobeFramesRead(video), c.frames);
    AVIReader reader;
    int colorID = 0;
    const long long held = HeldBytes();
    ASSERT_EQ(reader.Open(video, colorID), c.frames);
    if (c.heldBytes >= 0) {
        EXPECT_LE(HeldBytes() - held, c.heldBytes);
    }
    const std::vector<int> checked = c.checked.empty() ? FramesUpTo(c.frames) : c.checked;
    std::vector<int> order(checked.rbegin(), checked.rend());
    order.insert(order.end(), checked.begin(), checked.end());
    for (int n : order) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << "frame " << n;
        EXPECT_EQ(TestImage_MaxDiff(image, expected[size_t(n)]), 0) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, AVIReaderPaletteCounts,
                         ::testing::ValuesIn(kPaletteCountCases),
                         [](const ::testing::TestParamInfo<PaletteCountCase>& info) {
                             return std::string(info.param.name);
                         });
