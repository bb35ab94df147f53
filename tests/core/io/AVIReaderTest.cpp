/*
 * Checks the frame counts, properties and pixels AVIReader gives for short test clips, with
 * ffmpeg's own decode as the reference. A clip is written into a TestFolder, Ffmpeg_DecodeFrames
 * turns it into a list of images, and a reader opened on the same file must return image n of that
 * list for frame n, whatever was read before. Open reports the frame count and a colour id; the id
 * then passed to GetFrame decides between grey, colour and Bayer output. Two parameterised
 * fixtures run one body over many formats and over cut captures, and AVIReaderTest holds the
 * single cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <QFile>
#include <opencv2/imgproc.hpp>

#include "support/CutCapture.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"
#include "io/AVIReader.h"

namespace {
constexpr int kWidth = 67;  // odd: rows of stored frames are padded
constexpr int kHeight = 45;
constexpr int kFrames = 12;

// Makes a test-pattern video with ffmpeg; empty on failure.
QString MakeVideo(const TestFolder& folder, const QString& name, const QStringList& codecArguments,
                  const QStringList& extraInputs = {}, int frames = kFrames)
{
    // The container follows from the extension in the name, unless the codec arguments carry an
    // "-f" of their own.
    const QString path = folder.file(name);
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=%1x%2:rate=25").arg(kWidth).arg(kHeight)};
    // ffmpeg applies options to the next file named after them, so the order is fixed: further
    // inputs follow the first one, and only then come the frame limit and the codec options, which
    // belong to the output. "-frames:v" is also what ends the clip, as testsrc runs on without a
    // limit.
    arguments << extraInputs << QStringLiteral("-frames:v") << QString::number(frames) << codecArguments
              << QStringLiteral("-y") << path;
    const ExternalToolResult run = ExternalTool_Run(QStringLiteral("ffmpeg"), arguments);
    if (!run.started || run.exitCode != 0) {
        // ASSERT_* needs a function returning void, so the failure is recorded here without
        // leaving the test. Callers check for the empty path themselves before they go on.
        ADD_FAILURE() << "ffmpeg could not make " << name.toStdString() << ": " << run.err.toStdString();
        return QString();
    }
    return path;
}

// One source format: how ffmpeg is to encode it, and the pixel format name and channel count the
// reader must then report. Cases that leave out the last field get kFrames frames.
struct VideoCase {
    const char* name;
    QStringList codecArguments;
    const char* pixelFormatName;
    int channels;
    int frames = kFrames;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VideoCase. Failure messages then show the case name instead of the bytes of the struct.
void PrintTo(const VideoCase& c, std::ostream* os)
{
    *os << c.name;
}

class AVIReaderFormats : public ::testing::TestWithParam<VideoCase>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool shows as
        // this one message.
        ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg missing: run scripts/deps.sh";
    }
};

// Decodes the clip with ffmpeg once, then compares three kinds of reading with it: one reader
// jumping about, reads just outside the range, and a new reader for each frame.
TEST_P(AVIReaderFormats, EveryFrameInAnyOrderMatchesFfmpeg)
{
    const VideoCase& c = GetParam();
    TestFolder folder;
    const QString video =
        MakeVideo(folder, QStringLiteral("%1.avi").arg(QLatin1String(c.name)), c.codecArguments, {}, c.frames);
    ASSERT_FALSE(video.isEmpty());
    // 4:2:0 frames come out as ffmpeg's own decode gives them.
    const bool chroma420 = QLatin1String(c.pixelFormatName) == QLatin1String("AV_PIX_FMT_YUV420P");
    const std::vector<cv::Mat> reference =
        chroma420 ? Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), kWidth, kHeight, QString())
                  : Ffmpeg_DecodeFrames(video, c.channels == 3 ? QStringLiteral("bgr24") : QStringLiteral("gray"),
                                        kWidth, kHeight);
    // The reference is indexed by frame number below, so its length has to be right before
    // anything is compared.
    ASSERT_EQ(int(reference.size()), c.frames);

    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), c.frames);
    // Open proposes the id that keeps the source as it is: 2 for three channels, 1 for one. The
    // reads below pass it back unchanged.
    EXPECT_EQ(colorID, c.channels == 3 ? 2 : 1);
    EXPECT_EQ(reader.GetWidth(), kWidth);
    EXPECT_EQ(reader.GetHeight(), kHeight);
    EXPECT_EQ(reader.GetChannels(), c.channels);
    EXPECT_EQ(reader.GetFrameRate(), 25);
    EXPECT_EQ(AVIReader::PixelFormatName(reader.GetSourcePixelFormat()), QLatin1String(c.pixelFormatName));

    // Backwards, forwards, repeats and jumps: every read must land on its frame.
    const int order[] = {7, 7, 0, 11, 3, 4, 5, 1, 10, 2, 9, 8, 6, 0, 11, 11, 5, c.frames - 1};
    // The fixed numbers go up to 11, so a case needs at least 12 frames. The last entry is the
    // clip's final frame: 11 again for 12 frames, but 39 for the case with 40, a jump from 5 over
    // several key frames.
    for (int n : order) {
        cv::Mat image;
        // No frame has -1 channels, so the check below shows that GetFrame has set the value.
        int channels = -1;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(image.type(), CV_8UC(c.channels));
        EXPECT_EQ(TestImage_MaxDiff(image, reference[n]), 0) << "frame " << n;
    }
    cv::Mat image;
    int channels = 0;
    // Valid numbers run from 0 to frames - 1; the first number past the end and -1 are both
    // refused.
    EXPECT_FALSE(reader.GetFrame(c.frames, image, colorID, channels));
    EXPECT_FALSE(reader.GetFrame(-1, image, colorID, channels));

    // Each frame as the first read after the open (the player opens on any).
    for (int n = 0; n < c.frames; ++n) {
        // A new reader has no decoder state left from an earlier read, so frame n has to be
        // reached from the open alone.
        AVIReader fresh;
        ASSERT_EQ(fresh.Open(video, colorID), c.frames);
        ASSERT_TRUE(fresh.GetFrame(n, image, colorID, channels)) << "frame " << n << " first";
        EXPECT_EQ(TestImage_MaxDiff(image, reference[n]), 0) << "frame " << n << " first";
    }
}

// The case name becomes part of the test name and is also the file name, so it must be unique and
// hold only letters, digits and underscores. The file is named .avi in every case; for the last
// one "-f mp4" overrides the extension and makes it an MP4 all the same.
INSTANTIATE_TEST_SUITE_P(
    Sources, AVIReaderFormats,
    ::testing::Values(
        VideoCase{"gray", {"-c:v", "rawvideo", "-pix_fmt", "gray"}, "AV_PIX_FMT_GRAY8", 1},
        VideoCase{"bgr24", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, "AV_PIX_FMT_BGR24", 3},
        VideoCase{"yuv420p", {"-c:v", "rawvideo", "-pix_fmt", "yuv420p"}, "AV_PIX_FMT_YUV420P", 3},
        // ffmpeg's own palette is not a grey ramp: every read must use it.
        VideoCase{"pal8", {"-c:v", "rawvideo", "-pix_fmt", "pal8"}, "AV_PIX_FMT_PAL8", 1},
        // PNG frames decode as RGB24 and must still come out blue first.
        VideoCase{"png", {"-c:v", "png", "-pix_fmt", "rgb24"}, "AV_PIX_FMT_RGB24", 3},
        VideoCase{"mjpeg", {"-c:v", "mjpeg", "-pix_fmt", "yuvj444p"}, "AV_PIX_FMT_YUVJ444P", 3},
        // Key frames every 5 frames and reordered B-frames: seeks decode forward.
        VideoCase{"mpeg4_gop", {"-c:v", "mpeg4", "-g", "5", "-bf", "0", "-pix_fmt", "yuv420p"}, "AV_PIX_FMT_YUV420P", 3},
        // The same in an AVI, where packets carry decoding order only.
        VideoCase{"mpeg4_bframes_avi", {"-c:v", "mpeg4", "-g", "5", "-bf", "2", "-pix_fmt", "yuv420p"}, "AV_PIX_FMT_YUV420P", 3},
        // Groups of 10 whose B-frames a decoder started at a key frame drops.
        VideoCase{"mpeg4_bframes_avi_g10", {"-c:v", "mpeg4", "-g", "10", "-bf", "2", "-pix_fmt", "yuv420p"}, "AV_PIX_FMT_YUV420P", 3, 40},
        // Reordered B-frames and a time base of 1/12800 in an MP4.
        VideoCase{"mpeg4_bframes", {"-c:v", "mpeg4", "-g", "5", "-bf", "2", "-pix_fmt", "yuv420p", "-f", "mp4"}, "AV_PIX_FMT_YUV420P", 3}),
    [](const ::testing::TestParamInfo<VideoCase>& info) { return std::string(info.param.name); });

// Fixture for the tests with a single clip. GoogleTest builds a new object for each test, so each
// one starts with a TestFolder of its own.
class AVIReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg missing: run scripts/deps.sh";
    }
    TestFolder folder;
};

// Five frames in one group with B-frames: the last frame, then the first,
// and every other order of the five.
TEST_F(AVIReaderTest, BFramesInOneGroupReadInEveryOrder)
{
    const QString video = folder.file(QStringLiteral("x.avi"));
    const ExternalToolResult run = ExternalTool_Run(
        QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                   QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=25"), QStringLiteral("-frames:v"),
                                   QStringLiteral("5"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-bf"),
                                   QStringLiteral("2"), QStringLiteral("-g"), QStringLiteral("5"), QStringLiteral("-y"), video});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::vector<cv::Mat> reference = Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), 64, 48, QString());
    ASSERT_EQ(reference.size(), 5u);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), 5);
    // std::next_permutation goes through every order only if it starts from the ascending one; it
    // returns false after the last. That makes 5! = 120 orders, or 600 reads. The reader stays
    // open throughout, so the step from the end of one order to the start of the next is tested
    // too.
    int order[] = {0, 1, 2, 3, 4};
    do {
        for (int n : order) {
            cv::Mat image;
            int channels = 0;
            ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
            ASSERT_EQ(TestImage_MaxDiff(image, reference[n]), 0) << "frame " << n;
        }
    } while (std::next_permutation(std::begin(order), std::end(order)));
}

// For a one-channel source, ids 3 to 6 select a Bayer pattern and give three channels. Ids outside
// the known conversions hand the grey frame through and leave the caller's channel count alone.
TEST_F(AVIReaderTest, GreySourceDemosaicsOrStaysGreyByColorId)
{
    const QString video = MakeVideo(folder, QStringLiteral("grey.avi"), {"-c:v", "rawvideo", "-pix_fmt", "gray"});
    ASSERT_FALSE(video.isEmpty());
    const std::vector<cv::Mat> reference = Ffmpeg_DecodeFrames(video, QStringLiteral("gray"), kWidth, kHeight);
    ASSERT_EQ(int(reference.size()), kFrames);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kFrames);

    // The expected table from colour id to OpenCV code. The reader's result must equal cvtColor
    // with that code on the grey reference, to the last bit.
    const struct {
        int colorID;
        int code;
    } bayer[] = {{3, cv::COLOR_BayerBG2BGR}, {4, cv::COLOR_BayerGB2BGR}, {5, cv::COLOR_BayerGR2BGR}, {6, cv::COLOR_BayerRG2BGR}};
    for (const auto& b : bayer) {
        cv::Mat image, expected;
        // Starts at 1 so that the 3 expected below can only come from GetFrame.
        int channels = 1;
        ASSERT_TRUE(reader.GetFrame(4, image, b.colorID, channels));
        cv::cvtColor(reference[4], expected, b.code);
        EXPECT_EQ(channels, 3) << b.colorID;
        EXPECT_EQ(TestImage_MaxDiff(image, expected), 0) << b.colorID;
    }
    for (int keeps : {0, 7, 8, 42}) {
        cv::Mat image;
        // 99 is a marker: it must still be there afterwards, as these ids do not set the channel
        // count.
        int channels = 99;
        ASSERT_TRUE(reader.GetFrame(2, image, keeps, channels));
        EXPECT_EQ(channels, 99) << keeps;
        EXPECT_EQ(TestImage_MaxDiff(image, reference[2]), 0) << keeps;
    }
}

// The opposite conversion: id 1 on a three-channel source must give exactly what COLOR_BGR2GRAY
// gives and turn the channel count from 3 into 1.
TEST_F(AVIReaderTest, ColourSourceReadAsMonoIsGrey)
{
    const QString video = MakeVideo(folder, QStringLiteral("colour.avi"), {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_FALSE(video.isEmpty());
    const std::vector<cv::Mat> reference = Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), kWidth, kHeight);
    ASSERT_EQ(int(reference.size()), kFrames);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kFrames);
    cv::Mat image, expected;
    int channels = 3;
    ASSERT_TRUE(reader.GetFrame(5, image, 1, channels));
    cv::cvtColor(reference[5], expected, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(TestImage_MaxDiff(image, expected), 0);
}

TEST_F(AVIReaderTest, AudioPacketsAreSkipped)
{
    // The sine source has no end of its own; "-shortest" stops the sound with the 12 video frames,
    // at 12 / 25 = 0.48 seconds. Audio packets then lie between the video packets, and counting
    // them as frames would shift the numbers.
    const QString video = MakeVideo(folder, QStringLiteral("sound.avi"),
                                    {"-c:v", "rawvideo", "-pix_fmt", "gray", "-c:a", "pcm_s16le", "-shortest"},
                                    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000"});
    ASSERT_FALSE(video.isEmpty());
    const std::vector<cv::Mat> reference = Ffmpeg_DecodeFrames(video, QStringLiteral("gray"), kWidth, kHeight);
    ASSERT_EQ(int(reference.size()), kFrames);
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kFrames);
    // 0, 1, 2 read on through the stream, 9 skips ahead, 3 goes back and 11 skips ahead again, so
    // both ways of reaching a frame meet audio packets.
    for (int n : {0, 1, 2, 9, 3, 11}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << n;
        EXPECT_EQ(TestImage_MaxDiff(image, reference[n]), 0) << n;
    }
}

TEST_F(AVIReaderTest, RefusesWhatItCannotDecode)
{
    const QString text = folder.file(QStringLiteral("notes.avi"));
    // Starts with the RIFF tag of an AVI but has no video after it, so the tag alone must not be
    // enough to open a file.
    ASSERT_TRUE(TestFile_Write(text, "RIFF this is not a video at all\n"));
    // Two files that ffmpeg itself reads well, but whose pixel formats, yuvj420p here and rgba
    // below, the reader does not accept.
    const QString unlisted =
        MakeVideo(folder, QStringLiteral("yuvj420p.avi"), {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"});
    const QString rgba = MakeVideo(folder, QStringLiteral("rgba.avi"), {"-c:v", "png", "-pix_fmt", "rgba"});
    // A valid media file without a video stream.
    const QString audio = folder.file(QStringLiteral("sound.wav"));
    ASSERT_EQ(ExternalTool_Run(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.5", "-y", audio})
                  .exitCode,
              0);

    for (const QString& bad : {folder.file(QStringLiteral("missing.avi")), text, unlisted, rgba, audio}) {
        AVIReader reader;
        // A refused open must leave the caller's colour id alone; 77 would show a write. The
        // reader itself must look as if nothing had been opened: no width, format -1 and no frame
        // 0.
        int colorID = 77;
        EXPECT_EQ(reader.Open(bad, colorID), 0) << bad.toStdString();
        EXPECT_EQ(colorID, 77);
        EXPECT_EQ(reader.GetWidth(), 0);
        EXPECT_EQ(reader.GetSourcePixelFormat(), -1);
        cv::Mat image;
        int channels = 0;
        EXPECT_FALSE(reader.GetFrame(0, image, 1, channels));
    }
}

// A file cut short loses its index with its end: it opens with the whole
// frames it still holds, each of them readable.
TEST_F(AVIReaderTest, TruncatedFileOpensWithTheWholeFramesItHolds)
{
    const QString video = MakeVideo(folder, QStringLiteral("cut.avi"), {"-c:v", "rawvideo", "-pix_fmt", "gray"});
    ASSERT_FALSE(video.isEmpty());
    const std::vector<cv::Mat> reference = Ffmpeg_DecodeFrames(video, QStringLiteral("gray"), kWidth, kHeight);
    ASSERT_EQ(int(reference.size()), kFrames);
    // Rows of 67 grey bytes are stored as 68, so a frame takes 68 * 45 = 3060 bytes and the cut
    // takes 3060 * 3 / 2 = 4590. The index uses up only a small part of that, so frame 11 goes
    // entirely and frame 10 in part. Frames 0 to 9 stay whole, which is kFrames - 2 = 10 frames.
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cut the last frame and a half off; the index at the end goes with them.
    ASSERT_TRUE(file.resize(file.size() - (kWidth + 1) * kHeight * 3 / 2));
    file.close();
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kFrames - 2);
    // Only the end of the file was cut; the header ffmpeg completed when it finished the clip is
    // still in place.
    EXPECT_FALSE(reader.HeaderUnfinished());
    cv::Mat image;
    int channels = 0;
    // Begins with frame 9, the last whole one, so the first read after the open already goes to
    // the end, then returns to it after reads further back.
    for (int n : {kFrames - 3, 0, 5, kFrames - 3}) {
        ASSERT_TRUE(reader.GetFrame(n, image, 1, channels)) << n;
        EXPECT_EQ(TestImage_MaxDiff(image, reference[size_t(n)]), 0) << n;
    }
    // Frame 10 still has some of its bytes in the file, but must not be handed out.
    EXPECT_FALSE(reader.GetFrame(kFrames - 2, image, 1, channels));
}

// After Close every getter must give the value of a reader that was never opened, and the object
// must be usable for a second Open.
TEST_F(AVIReaderTest, CloseForgetsTheVideo)
{
    const QString video = MakeVideo(folder, QStringLiteral("a.avi"), {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_FALSE(video.isEmpty());
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kFrames);
    EXPECT_EQ(reader.GetFileName(), video);
    reader.Close();
    EXPECT_TRUE(reader.GetFileName().isEmpty());
    EXPECT_EQ(reader.GetFrameCount(), 0);
    EXPECT_EQ(reader.GetWidth(), 0);
    EXPECT_EQ(reader.GetHeight(), 0);
    EXPECT_EQ(reader.GetChannels(), 0);
    EXPECT_EQ(reader.GetColorId(), 0);
    EXPECT_EQ(reader.GetFrameRate(), 0);
    EXPECT_EQ(reader.GetSourcePixelFormat(), -1);
    EXPECT_EQ(AVIReader::PixelFormatName(reader.GetSourcePixelFormat()), QLatin1String("AVI unknown pix format"));
    cv::Mat image;
    int channels = 0;
    EXPECT_FALSE(reader.GetFrame(0, image, 1, channels));
    // The same object opens again.
    EXPECT_EQ(reader.Open(video, colorID), kFrames);
    EXPECT_TRUE(reader.GetFrame(3, image, 2, channels));
}
}  // namespace

// cv::Mat copies share their pixels, and OpenCV functions write into an output that already has
// the right size and type. Decoding into the caller's image that way would change each copy kept
// elsewhere, so GetFrame has to give the image new memory. Id 2 tests this for the colour frame
// and id 1 for the conversion to grey.
TEST_F(AVIReaderTest, FrameNeverWritesIntoAnImageHeldElsewhere)
{
    const QString video = MakeVideo(folder, QStringLiteral("held.avi"), {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_FALSE(video.isEmpty());
    AVIReader reader;
    int colorID = 0;
    ASSERT_EQ(reader.Open(video, colorID), kFrames);
    for (int c : {2, 1}) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(0, image, c, channels));
        // Another owner of the same pixels, as a kept current image would be.
        const cv::Mat held = image;
        // clone() copies the pixels, so this keeps frame 0 even if the memory shared by image and
        // held is overwritten.
        const cv::Mat before = image.clone();
        ASSERT_TRUE(reader.GetFrame(6, image, c, channels));
        // Frames 0 and 6 must differ, or the check on held below would pass even after an
        // overwrite.
        EXPECT_GT(TestImage_MaxDiff(image, before), 0) << c;
        EXPECT_EQ(TestImage_MaxDiff(held, before), 0) << c;
    }
}

namespace {
struct CutCaptureCase {
    const char* name;
    CutCapture capture;
};

void PrintTo(const CutCaptureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds the settings of one cut: cutChunk is the number of chunks before the cut, of which the
// last test below expects unwritten ones to be undecodable. Cut(true, 2) means 40 chunks found, 2
// of them without a frame, and 38 that decode. Frame size and the other fields keep the defaults
// of CutCapture.
CutCapture Cut(bool insideChunk, int unwritten, int cutChunk = 40, bool motionJpeg = false)
{
    CutCapture capture;
    capture.insideChunk = insideChunk;
    capture.unwritten = unwritten;
    capture.cutChunk = cutChunk;
    capture.motionJpeg = motionJpeg;
    return capture;
}

class AVIReaderCutCapture : public ::testing::TestWithParam<CutCaptureCase>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg missing: run scripts/deps.sh";
    }
    TestFolder folder;
};
}  // namespace

// Every frame counted decodes, the last ones the decoder still held when the
// stream ended included, and reads the same in order as after a seek back:
// the frames ffmpeg decodes from the file, with the numbers it gives them.
// Chunks that hold no frame the decoder takes are left out and counted; so
// is the chunk the end of the file cuts, which ffmpeg decodes with errors,
// with the frames it shows after it (with B-frames it need not come last).
TEST_P(AVIReaderCutCapture, ReadsEveryFrameFfmpegDecodesWithItsNumber)
{
    const CutCapture& c = GetParam().capture;
    const QString video = folder.file(QStringLiteral("cut.avi"));
    const QString whole = folder.file(QStringLiteral("whole.avi"));
    QString error;
    ASSERT_TRUE(CutCapture_Write(c, video, whole, error)) << error.toStdString();
    const std::vector<cv::Mat> wholeChunks =
        Ffmpeg_DecodeFrames(whole, QStringLiteral("bgr24"), c.width, c.height, QString());
    // The second file serves as the reference of intact frames; with 40 chunks and 2 unwritten it
    // must give 38.
    ASSERT_EQ(int(wholeChunks.size()), c.cutChunk - c.unwritten);
    const std::vector<cv::Mat> shown = Ffmpeg_DecodeFrames(video, QStringLiteral("bgr24"), c.width, c.height, QString());
    // ffmpeg's decode of the cut file: one frame more, the cut one, where
    // it first differs from the decode of the whole chunks.
    size_t cutAt = wholeChunks.size();
    if (c.insideChunk) {
        ASSERT_EQ(shown.size(), wholeChunks.size() + 1);
        // Frames are compared in display order. If no intact frame differs, cutAt ends at
        // wholeChunks.size() and the damaged frame is the last one shown.
        cutAt = 0;
        while (cutAt < wholeChunks.size() && TestImage_MaxDiff(shown[cutAt], wholeChunks[cutAt]) == 0)
            ++cutAt;
        // After the damaged frame the same intact frames must follow, moved by one place. This
        // proves that exactly one frame was inserted and that cutAt is its position.
        for (size_t n = cutAt + 1; n < shown.size(); ++n)
            ASSERT_EQ(TestImage_MaxDiff(shown[n], wholeChunks[n - 1]), 0) << "frame " << n;
    } else {
        ASSERT_EQ(shown.size(), wholeChunks.size());
    }

    AVIReader reader;
    int colorID = 0;
    // The reader must stop before the damaged frame, even where intact frames are shown after it.
    // With 38 intact frames and the damaged one at position 36, Open would give 36 and
    // PartialEndFrames 1 + (38 - 36) = 3.
    ASSERT_EQ(reader.Open(video, colorID), int(cutAt));
    EXPECT_EQ(reader.UndecodableFrames(), c.unwritten);
    EXPECT_EQ(reader.FramesFound(), c.cutChunk);
    EXPECT_EQ(reader.PartialEndFrames(), c.insideChunk ? 1 + (long long)(wholeChunks.size() - cutAt) : 0);
    const int last = int(cutAt) - 1;
    // Reads all frames in order, the last one twice, then all again from 0. The second round
    // starts with a seek back from the end and must give the same images.
    std::vector<int> order;
    for (int n = 0; n <= last; ++n)
        order.push_back(n);
    order.push_back(last);
    for (int n = 0; n <= last; ++n)
        order.push_back(n);
    for (int n : order) {
        cv::Mat image;
        int channels = 0;
        ASSERT_TRUE(reader.GetFrame(n, image, colorID, channels)) << "frame " << n;
        // Motion JPEG may differ from ffmpeg's conversion by up to 2 levels per sample; the other
        // cases must match exactly.
        ASSERT_LE(TestImage_MaxDiff(image, shown[size_t(n)]), c.motionJpeg ? 2.0 : 0.0) << "frame " << n;
    }
    cv::Mat image;
    int channels = 0;
    EXPECT_FALSE(reader.GetFrame(last + 1, image, colorID, channels));
}

// "at_a_chunk_end" is the one case without a damaged frame: there both decodes have the same
// length, cutAt stays at the full count and PartialEndFrames must be 0.
INSTANTIATE_TEST_SUITE_P(
    Kills, AVIReaderCutCapture,
    ::testing::Values(CutCaptureCase{"inside_a_chunk", Cut(true, 0)}, CutCaptureCase{"at_a_chunk_end", Cut(false, 0)},
                      CutCaptureCase{"after_an_unwritten_chunk", Cut(true, 1)},
                      CutCaptureCase{"after_two_unwritten_chunks", Cut(true, 2)},
                      CutCaptureCase{"inside_chunk_46", Cut(true, 0, 46)},
                      CutCaptureCase{"inside_the_key_frame_of_chunk_32", Cut(true, 0, 32)},
                      CutCaptureCase{"motion_jpeg_inside_a_chunk", Cut(true, 0, 40, true)},
                      CutCaptureCase{"motion_jpeg_after_two_unwritten_chunks", Cut(true, 2, 40, true)}),
    [](const ::testing::TestParamInfo<CutCaptureCase>& info) { return std::string(info.param.name); });
