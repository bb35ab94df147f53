// Videos whose frame counts are not what their headers say, opened through the
// main window: the frames the file holds, within a frame list that memory
// can take, with a line where the file is cut, unfinished or too long.
#include <functional>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "io/StructImageInVideo.h"
#include "support/CutCapture.h"
#include "support/DibAvi.h"
#include "support/ExternalTools.h"
#include "support/PeakMemory.h"
#include "ui_MainWindow.h"

namespace {
QString CountsFindings()
{
    return QStringLiteral(VMQ_FUZZ_FINDINGS_DIR);
}

struct CountsCase {
    const char* name;
    const char* finding;  // a file of the findings, or a script that writes one
    unsigned frames;      // frames opened
    int lastPixel;        // pixel (0, 0) of the last frame opened, -1 unchecked
    const char* line;     // a line the open writes, empty for none
};

void PrintTo(const CountsCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoCountsTest : public MainWindowFilesTest
{
protected:
    OpenedStream& Stream() { return *window->GetOpenedStream(); }
    // The finding in the test's folder: copied, or written by its script.
    QString Finding(const QString& relative)
    {
        const QString source = CountsFindings() + QLatin1Char('/') + relative;
        QString name = QFileInfo(relative).fileName();
        if (relative.endsWith(QLatin1String(".py"))) {
            name = name.mid(5, name.size() - 8) + (relative.startsWith(QLatin1String("ser/")) ? ".ser" : ".avi");
            const QString path = folder.file(name);
            const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                          : QStringLiteral("python3");
            EXPECT_EQ(QProcess::execute(python, {source, path}), 0) << relative.toStdString();
            return path;
        }
        const QString path = folder.file(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path)) << relative.toStdString();
        return path;
    }
    // Opens through the main window: alive, within 256 MB more.
    void OpenWithinBudget(const QString& path)
    {
        PeakMemoryGrowth growth;
        ASSERT_TRUE(OpenFile(path));
        EXPECT_LT(growth.Kb(), 256 * 1024);
        EXPECT_TRUE(window->isVisible());
    }
    // The stream is loaded with `frames` frames, and its last frame shows.
    void ExpectOpenedWith(unsigned frames, int lastPixel)
    {
        ASSERT_TRUE(Stream().IsStreamLoaded()) << LogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Stream().framesCount, frames);
        EXPECT_EQ(Stream().framesList.size(), size_t(frames));
        EXPECT_EQ(window->Form()->label_MaxFrame->text(), QString::number(frames));
        window->GetDisplayOneFrameOfOpenedStream(frames - 1);
        EXPECT_EQ(window->Form()->lineEdit_CurrentFrame->text(), QString::number(frames));
        if (lastPixel >= 0) {
            EXPECT_EQ(int(Stream().currentImage.at<uchar>(0, 0)), lastPixel);
        }
    }
};

class VideoCountsOpen : public VideoCountsTest, public ::testing::WithParamInterface<CountsCase>
{
};
}  // namespace

TEST_P(VideoCountsOpen, GivesTheFramesTheFileHolds)
{
    const CountsCase& c = GetParam();
    const QString path = Finding(QLatin1String(c.finding));
    OpenWithinBudget(path);
    ExpectOpenedWith(c.frames, c.lastPixel);
    if (*c.line) {
        EXPECT_EQ(LogLines().filter(QLatin1String(c.line)).size(), 1) << LogLines().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_TRUE(LogLines().filter(QStringLiteral("ERROR")).isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();
}

// The DIB files hold frames of 37 x 9 whose top-left pixel is 104 + 3 n.
INSTANTIATE_TEST_SUITE_P(
    Findings, VideoCountsOpen,
    ::testing::Values(
        CountsCase{"avi_length_2147483647_index_3", "avi/manual-strh-length-2147483647-index-3-frames.avi", 3, 110, ""},
        CountsCase{"avi_length_20000000_index_3", "avi/manual-strh-length-20000000-index-3-frames.avi", 3, 110, ""},
        CountsCase{"avi_length_0_index_12", "avi/manual-strh-length-0-index-12-frames.avi", 12, 137, ""},
        CountsCase{"avi_length_1_index_12", "avi/manual-strh-length-1-index-12-frames.avi", 12, 137, ""},
        CountsCase{"avi_no_index_length_2147483647_3", "avi/manual-no-index-strh-length-2147483647-3-frames.avi", 3,
                   110, ""},
        CountsCase{"avi_unfinished_12", "avi/manual-unfinished-header-12-frames.avi", 12, 137,
                   "Warning :   AVI header not finished (no frame count, no index) :  12 frames found in the file"},
        CountsCase{"avi_unfinished_1000000_frames", "avi/make-avi-unfinished-1000000-frames-1x1.py", 999999, 42,
                   "Warning :   video of more than 999999 frames :  only the first 999999 are opened"},
        // Frames of 1 x 8 whose pixel (0, 0) is 20 n; ten times follow them.
        CountsCase{"ser_count_0_trailer", "ser/manual-count-0-trailer-10-frames-1x8.ser", 10, 180,
                   "Images  :  10   calculated from file size :  10"},
        CountsCase{"ser_cut_capture", "ser/manual-cut-capture-50-announced-6-held.ser", 6, 85,
                   "Images  :  50   calculated from file size :  6"},
        CountsCase{"ser_1x1_sparse_2GB", "ser/make-ser-1x1-sparse-2GB.py", 999999, 0,
                   "Warning :   video of more than 999999 frames :  only the first 999999 are opened"},
        CountsCase{"ser_8x8_sparse_1GB", "ser/make-ser-8x8-sparse-1GB.py", 999999, 0,
                   "Warning :   video of more than 999999 frames :  only the first 999999 are opened"}),
    [](const ::testing::TestParamInfo<CountsCase>& info) { return std::string(info.param.name); });

// A solar capture of many small frames opens with every one of them.
TEST_F(VideoCountsTest, SerOf200000SmallFramesOpensWithAllOfThem)
{
    const QString path = folder.file(QStringLiteral("sun.ser"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        ASSERT_TRUE(SER_WriteHeader(out, 0, 4, 4, 8, 200000));
        QByteArray frames(200000 * 16, '\0');
        for (int n = 0; n < 200000; ++n)
            memset(frames.data() + qsizetype(n) * 16, n % 256, 16);
        ASSERT_EQ(file.write(frames), frames.size());
    }
    OpenWithinBudget(path);
    ExpectOpenedWith(200000, 199999 % 256);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Images  :  200000   calculated from file size :  200000")));
}

TEST_F(VideoCountsTest, AviOf20000SmallFramesOpensWithAllOfThem)
{
    std::vector<cv::Mat> frames;
    for (int n = 0; n < 20000; ++n)
        frames.emplace_back(6, 8, CV_8UC1, cv::Scalar(n % 256));
    const QString path = folder.file(QStringLiteral("moon.avi"));
    ASSERT_TRUE(DibAvi_Write(path, frames));
    OpenWithinBudget(path);
    ExpectOpenedWith(20000, 19999 % 256);
}

namespace {
struct AviLinesCase {
    const char* name;
    DibAviLayout layout;
    int written;       // frames written, frame n all 20 n (modulo 256)
    int cutBytes;      // bytes cut off the end of the file
    unsigned opened;   // frames opened, 0: refused
    const char* line;  // the line the open writes, empty for none
    const char* absent = "";  // the start of a line the open does not write
};

void PrintTo(const AviLinesCase& c, std::ostream* os)
{
    *os << c.name;
}

DibAviLayout AviLayout(bool index, long long announced, std::map<int, int> dropped)
{
    DibAviLayout layout;
    layout.index = index;
    layout.totalFrames = layout.streamLength = announced;
    layout.droppedBefore = std::move(dropped);
    return layout;
}

DibAviLayout AviLayoutWith(bool index, const std::function<void(DibAviLayout&)>& change)
{
    DibAviLayout layout = AviLayout(index, -1, {});
    change(layout);
    return layout;
}

std::map<int, int> OneAfterEach(int frames)
{
    std::map<int, int> dropped;
    for (int k = 1; k <= frames; ++k)
        dropped[k] = 1;
    return dropped;
}

class AviOpenLines : public VideoCountsTest, public ::testing::WithParamInterface<AviLinesCase>
{
};

const char* const kAviCodecLine = "ERROR :   AVI Codec not known by Velmorquasin  -->  use PIPP for conversion ";
}  // namespace

// Dropped frames, a cut capture, no frame or one: the open says what the file
// holds, never that its codec is unknown.
TEST_P(AviOpenLines, SayWhatTheFileHolds)
{
    const AviLinesCase& c = GetParam();
    std::vector<cv::Mat> frames;
    for (int n = 0; n < c.written; ++n)
        frames.emplace_back(9, 37, CV_8UC1, cv::Scalar(20 * n % 256));
    const QString path = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    ASSERT_TRUE(DibAvi_Write(path, frames, c.layout));
    if (c.cutBytes > 0) {
        QFile file(path);
        ASSERT_TRUE(file.resize(file.size() - c.cutBytes));
    }
    ASSERT_TRUE(OpenFile(path));
    const std::string log = LogLines().join(QLatin1Char('\n')).toStdString();
    if (c.opened > 0) {
        ASSERT_TRUE(Stream().IsStreamLoaded()) << log;
        EXPECT_EQ(Stream().framesCount, c.opened);
        EXPECT_EQ(window->Form()->label_MaxFrame->text(), QString::number(c.opened));
        // Every frame the player counts shows.
        for (unsigned n = 0; n < c.opened; ++n) {
            window->GetDisplayOneFrameOfOpenedStream(n);
            EXPECT_EQ(int(Stream().currentImage.at<uchar>(0, 0)), 20 * int(n) % 256) << n;
        }
        EXPECT_TRUE(LogLines().filter(QStringLiteral("ERROR")).isEmpty()) << log;
    } else {
        EXPECT_FALSE(Stream().IsStreamLoaded());
        EXPECT_FALSE(LogLines().contains(QLatin1String(kAviCodecLine))) << log;
    }
    if (*c.line) {
        EXPECT_EQ(LogLines().filter(QLatin1String(c.line)).size(), 1) << log;
    }
    if (*c.absent) {
        for (const QString& line : LogLines())
            EXPECT_FALSE(line.startsWith(QLatin1String(c.absent))) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Captures, AviOpenLines,
    ::testing::Values(
        AviLinesCase{"dropped_index", AviLayout(true, -1, OneAfterEach(12)), 12, 0, 12,
                     "Warning :   dropped frames (empty chunks) left out :  12     frames opened :  12"},
        AviLinesCase{"first_dropped_no_index", AviLayout(false, -1, {{0, 1}}), 12, 0, 12,
                     "Warning :   dropped frames (empty chunks) left out :  1     frames opened :  12"},
        AviLinesCase{"cut_9_of_12_no_index", AviLayout(false, 12, {}), 9, 0, 9,
                     "Images  :  12   found in the file :  9"},
        AviLinesCase{"cut_9_of_12_index", AviLayout(true, 12, {}), 9, 0, 9, "Images  :  12   found in the file :  9"},
        // The one frame is cut short, after three dropped ones.
        AviLinesCase{"no_frame", AviLayout(false, -1, {{0, 3}}), 1, 100, 0,
                     "ERROR :   no AVI frame found in the file  -->  nothing to open   (dropped frames left out :  3)"},
        AviLinesCase{"one_frame", AviLayout(true, -1, {}), 1, 0, 0,
                     "ERROR :   only 1 AVI frame found in the file  -->  a video needs 2 frames at least"},
        // Frames past the index: the file is not said to be cut.
        AviLinesCase{"crashed_opendml_18_18", AviLayoutWith(false, [](DibAviLayout& l) {
                         l.superIndexListings = 1;
                         l.secondRiffFrom = 18;
                     }),
                     36, 0, 36, "", "Images  :"},
        AviLinesCase{"idx1_6_of_12", AviLayoutWith(true, [](DibAviLayout& l) { l.indexedFrames = 6; }), 12, 0, 12, "",
                     "Images  :"},
        // Dropped frames are the empty chunks, nothing else.
        AviLinesCase{"idx1_lists_1000_empty_chunks_as_frames", AviLayoutWith(true, [](DibAviLayout& l) {
                         l.droppedBefore[2] = 1000;
                         l.droppedIndexedAsFrames = true;
                     }),
                     4, 0, 4, "Warning :   dropped frames (empty chunks) left out :  1000     frames opened :  4"},
        AviLinesCase{"stream_start_5", AviLayoutWith(true, [](DibAviLayout& l) { l.streamStart = 5; }), 12, 0, 12, "",
                     "Warning :   dropped frames"},
        AviLinesCase{"super_index_twice_one_empty", AviLayoutWith(false, [](DibAviLayout& l) {
                         l.superIndexListings = 2;
                         l.droppedBefore[6] = 1;
                     }),
                     12, 0, 12, "Warning :   dropped frames (empty chunks) left out :  1     frames opened :  12"},
        AviLinesCase{"idx1_lists_a_frame_twice", AviLayoutWith(true, [](DibAviLayout& l) { l.indexedTwice = {5}; }),
                     12, 0, 12, "", "Warning :   dropped frames"},
        AviLinesCase{"ix00_entry_at_its_chunk_id", AviLayoutWith(false, [](DibAviLayout& l) {
                         l.superIndexListings = 1;
                         l.chunkIndexLastAtItsChunkId = true;
                     }),
                     12, 0, 12, "", "Warning :   dropped frames"},
        // Cut a byte before its movi list: the one frame (8 + 360 bytes) and
        // the list's header (12) are gone.
        AviLinesCase{"header_cut_before_movi", AviLayout(false, -1, {}), 1, 381, 0,
                     "ERROR :   the AVI holds no frame : its header is cut before the movi data"},
        // Frames in 'rec ' lists, no index, a frame count in the main header.
        AviLinesCase{"rec_lists_no_index", AviLayoutWith(false, [](DibAviLayout& l) {
                         l.recLists = true;
                         l.streamLength = 0;
                     }),
                     12, 0, 12, "", "Warning :   AVI header not finished"}),
    [](const ::testing::TestParamInfo<AviLinesCase>& info) { return std::string(info.param.name); });

namespace {
struct KilledCase {
    const char* name;
    int frames;        // encoded
    int cutChunk;      // the file ends inside this chunk
    unsigned opened;   // frames opened, 0: refused
    const char* line;  // the line the open writes
};

void PrintTo(const KilledCase& c, std::ostream* os)
{
    *os << c.name;
}

class KilledCaptureOpen : public VideoCountsTest, public ::testing::WithParamInterface<KilledCase>
{
};
}  // namespace

// A capture killed while writing, whose last whole chunk a crash never wrote:
// that frame is left out with a line, and every frame the player counts
// shows as ffmpeg decodes it, the last ones the decoder held at the end too.
TEST_P(KilledCaptureOpen, LeavesOutTheFrameThatDoesNotDecode)
{
    const KilledCase& c = GetParam();
    CutCapture capture;
    capture.frames = c.frames;
    capture.cutChunk = c.cutChunk;
    capture.unwritten = 1;
    const QString path = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    const QString whole = folder.file(QStringLiteral("whole.avi"));
    QString error;
    ASSERT_TRUE(CutCapture_Write(capture, path, whole, error)) << error.toStdString();
    const std::vector<cv::Mat> expected =
        Ffmpeg_DecodeFrames(whole, QStringLiteral("bgr24"), capture.width, capture.height, QString());
    ASSERT_EQ(expected.size(), size_t(c.cutChunk - 1));
    ASSERT_TRUE(OpenFile(path));
    const std::string log = LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LogLines().filter(QLatin1String(c.line)).size(), 1) << log;
    if (c.opened == 0) {
        EXPECT_FALSE(Stream().IsStreamLoaded()) << log;
        return;
    }
    ASSERT_TRUE(Stream().IsStreamLoaded()) << log;
    EXPECT_EQ(Stream().framesCount, c.opened);
    EXPECT_EQ(window->Form()->label_MaxFrame->text(), QString::number(c.opened));
    const unsigned last = c.opened - 1;
    for (unsigned n : {last, last - 1, last - 2, 0u, last}) {
        window->GetDisplayOneFrameOfOpenedStream(n);
        EXPECT_EQ(TestImage_MaxDiff(Stream().currentImage, expected[n]), 0) << n;
    }
    EXPECT_TRUE(LogLines().filter(QStringLiteral("ERROR")).isEmpty()) << LogLines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Captures, KilledCaptureOpen,
    ::testing::Values(KilledCase{"killed_40", 48, 40, 39,
                                 "Warning :   frames that do not decode left out :  1     frames opened :  39"},
                      KilledCase{"killed_2", 3, 2, 0,
                                 "ERROR :   only 1 AVI frame found in the file  -->  a video needs 2 frames at least   "
                                 "(frames that do not decode left out :  1)"}),
    [](const ::testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });

namespace {
struct CutCase {
    const char* name;
    bool motionJpeg;
    unsigned opened;   // frames opened
    const char* line;  // the line the open writes
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class CutCaptureOpen : public VideoCountsTest, public ::testing::WithParamInterface<CutCase>
{
};
}  // namespace

// A compressed capture cut inside a frame's chunk: that frame (which ffmpeg
// decodes with errors) is left out with a line, with the frames the decoder
// shows after it where B-frames put it before them, and every frame the
// player counts shows as ffmpeg's decode of the same file numbers it.
TEST_P(CutCaptureOpen, LeavesOutThePartialFrameWithALine)
{
    const CutCase& c = GetParam();
    CutCapture capture;
    capture.motionJpeg = c.motionJpeg;
    const QString path = folder.file(QStringLiteral("%1.avi").arg(QLatin1String(c.name)));
    const QString whole = folder.file(QStringLiteral("whole.avi"));
    QString error;
    ASSERT_TRUE(CutCapture_Write(capture, path, whole, error)) << error.toStdString();
    const std::vector<cv::Mat> expected =
        Ffmpeg_DecodeFrames(path, QStringLiteral("bgr24"), capture.width, capture.height, QString());
    ASSERT_EQ(expected.size(), size_t(capture.cutChunk + 1));
    ASSERT_TRUE(OpenFile(path));
    const std::string log = LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LogLines().filter(QLatin1String(c.line)).size(), 1) << log;
    ASSERT_TRUE(Stream().IsStreamLoaded()) << log;
    EXPECT_EQ(Stream().framesCount, c.opened);
    const unsigned last = c.opened - 1;
    for (unsigned n : {last, last - 1, 0u, last / 2, last}) {
        window->GetDisplayOneFrameOfOpenedStream(n);
        EXPECT_LE(TestImage_MaxDiff(Stream().currentImage, expected[n]), c.motionJpeg ? 2.0 : 0.0) << n;
    }
    EXPECT_TRUE(LogLines().filter(QStringLiteral("ERROR")).isEmpty()) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Captures, CutCaptureOpen,
    ::testing::Values(
        CutCase{"motion_jpeg_cut_in_frame_40", true, 40,
                "Warning :   partial last frame left out :  1     frames opened :  40"},
        CutCase{"h264_cut_in_frame_40", false, 39,
                "Warning :   partial last frame and the frames shown after it left out :  2     frames opened :  39"}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

