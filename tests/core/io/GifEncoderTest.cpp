/*
 * Checks GIF writing from single bytes up to whole files. Synthetic frames go through the encoder,
 * through CreateGIFfromMats or through the frame-by-frame writer, and the result is compared with
 * fixed bytes, with another route's output or with what giftext, gif2rgb and Pillow make of it.
 * Dithering alters the pixels, so most decoded frames are held to a tolerance and not to equality.
 * An encoder is driven by Begin, WriteFrame for each frame and then End; the writer by Begin, Add
 * and then Finish or Cancel.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <opencv2/imgproc.hpp>

#include "io/GifEncoder.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// This makes 50, valid only because no global colour table follows the screen descriptor. The
// descriptor's packed byte is the one just before, at 49.
const int kLocalTableOffset = 32 + 8 + 10;  // header and first frame's extension and descriptor

// Encodes a single frame with a delay of 10 hundredths of a second. The checks are EXPECT and not
// ASSERT because gtest's fatal assertions cannot be used in a function that returns a value.
std::vector<std::uint8_t> EncodeOne(const cv::Mat& bgr, int maxDepth, GifEncoder::FrameRecord* record = nullptr)
{
    GifEncoder encoder;
    EXPECT_TRUE(encoder.Begin(bgr.cols, bgr.rows));
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    EXPECT_TRUE(encoder.WriteFrame(rgba.ptr(), 10, maxDepth, 0));
    if (record)
        *record = encoder.PreviousFrame();
    return encoder.End();
}

// A grey ramp with a coloured disc that moves with n.
cv::Mat PlanetFrame(int n, int width, int height)
{
    cv::Mat frame(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The ramp reaches 255 in the last column: at width 53, x = 26 gives 26 * 255 / 52 =
            // 127 and x = 52 gives 255. The max keeps a one-pixel width from dividing by zero.
            const uchar g = uchar(x * 255 / std::max(1, width - 1));
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b(g, g, g);
        }
    // The centre moves 3 pixels to the right per frame, so successive frames share most of their
    // pixels but are not equal.
    cv::circle(frame, cv::Point(width / 3 + 3 * n, height / 2), height / 4, cv::Scalar(40, 160, 230), cv::FILLED);
    return frame;
}

// Decodes every frame of a GIF with Pillow into "frame_<n>.rgb" files and
// prints "frames w h loop" then one duration per line.
const char* kPillowScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.n_frames, im.size[0], im.size[1], im.info.get('loop', -1))
for i in range(im.n_frames):
    im.seek(i)
    print(im.info.get('duration', -1))
    open('%s/frame_%d.rgb' % (sys.argv[2], i), 'wb').write(im.convert('RGB').tobytes())
)";

// Debian's python3-pil lives in the system interpreter, which may not be the
// first python3 on PATH.
QString PillowPython()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFile::exists(system) ? system : QStringLiteral("python3");
}

// Viewing the difference as one channel makes the result the worst error over all pixels and
// channels.
double MaxAbsDiff(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    double maxValue = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxValue);
    return maxValue;
}

// Reads headerless RGB, three bytes a pixel, into OpenCV's BGR order. A missing or short file
// gives an empty Mat, which the callers assert against before comparing.
cv::Mat RgbFile(const QString& path, int width, int height)
{
    const QByteArray bytes = TestFile_Read(path);
    if (bytes.size() != width * height * 3)
        return cv::Mat();
    // This Mat only borrows the bytes. The cast is harmless as cvtColor just reads them and writes
    // to a Mat of its own, which is what gets returned.
    cv::Mat rgb(height, width, CV_8UC3, const_cast<char*>(bytes.constData()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}
}  // namespace

struct FpsCase {
    int fps;
    int delay;
};
class GifDelayTest : public ::testing::TestWithParam<FpsCase> {};
TEST_P(GifDelayTest, DelayIsHundredOverFps)
{
    EXPECT_EQ(GifDelayForFps(GetParam().fps), GetParam().delay);
}
// Delays are whole hundredths of a second: 100 / 30 gives 3, and 200 fps, which would come to half
// a unit, gives 1. A rate of zero or less gives 10.
INSTANTIATE_TEST_SUITE_P(Fps, GifDelayTest,
                         ::testing::Values(FpsCase{30, 3}, FpsCase{200, 1}, FpsCase{0, 10}, FpsCase{-5, 10},
                                           FpsCase{25, 4}, FpsCase{1, 100}));

TEST(GifEncoder, UniformGreyAtDepth16HoldsThreeDitheredColours)
{
    GifEncoder::FrameRecord record;
    const std::vector<std::uint8_t> gif = EncodeOne(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(128)), 16, &record);
    EXPECT_EQ(record.depth, 16);
    EXPECT_EQ(record.colorCount, 3);
    ASSERT_GT(gif.size(), size_t(kLocalTableOffset + 12));
    // Packed byte: local table of 2^2 entries.
    EXPECT_EQ(gif[kLocalTableOffset - 1], 0x80 + 1);
    // Entry 0 is the black slot that the control block names as transparent, so three colours need
    // four entries. The three greys around 128 are what the dither mixes: (123, 125, 123), (123,
    // 130, 123) and (132, 130, 132).
    const std::uint8_t expected[12] = {0, 0, 0, 123, 125, 123, 123, 130, 123, 132, 130, 132};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(gif[size_t(kLocalTableOffset + i)], expected[i]) << "table byte " << i;
    // 0x3B is the trailer that ends a GIF.
    EXPECT_EQ(gif.back(), 0x3B);
}

TEST(GifEncoder, FileStartsWithScreenAndLoopBlocks)
{
    const std::vector<std::uint8_t> gif = EncodeOne(cv::Mat(3, 5, CV_8UC3, cv::Scalar(0, 0, 255)), 16);
    // Width 5 and height 3 are stored low byte first. In 0x70 the top bit is clear, meaning no
    // global colour table, and the loop count of 0 near the end means repeat for ever.
    const std::uint8_t head[32] = {'G', 'I', 'F', '8', '9', 'a', 5, 0, 3, 0, 0x70, 0, 0, 0x21, 0xFF, 11,
                                   'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    ASSERT_GT(gif.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(gif[size_t(i)], head[i]) << "byte " << i;
    // 0x05 combines disposal mode 1, which leaves the frame in place, with the transparency flag.
    // Then come the delay of 10 in two bytes, the transparent index 0 and the terminator.
    const std::uint8_t control[8] = {0x21, 0xF9, 4, 0x05, 10, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gif[size_t(32 + i)], control[i]) << "control byte " << i;
}

TEST(GifEncoder, ManyColoursLowerTheDepthBelow256Colours)
{
    cv::Mat photo(64, 64, CV_8UC3);
    // The upper bound is exclusive, so samples cover 0 to 255 and the 4096 pixels hold far more
    // colours than a table can.
    cv::randu(photo, cv::Scalar::all(0), cv::Scalar::all(256));
    GifEncoder::FrameRecord record;
    EncodeOne(photo, 16, &record);
    EXPECT_LT(record.depth, 16);
    // Index 0 is taken by transparency, which leaves room for 255 colours at most.
    EXPECT_LT(record.colorCount, 256);
    EXPECT_GT(record.colorCount, 0);
}

TEST(GifEncoder, BeginRefusesBadSizes)
{
    GifEncoder encoder;
    EXPECT_FALSE(encoder.Begin(0, 10));
    EXPECT_FALSE(encoder.Begin(10, 65536));
    // Each side fits the format here; it is the area, about 268 million pixels against a limit of
    // 8192 x 8192, that is refused.
    EXPECT_FALSE(encoder.Begin(65535, 4097));  // beyond what the player plays
    std::uint8_t pixel[4] = {1, 2, 3, 4};
    // After a refused Begin the encoder takes no frame and End returns nothing, yet a later valid
    // Begin works.
    EXPECT_FALSE(encoder.WriteFrame(pixel, 1, 16, 0));
    EXPECT_TRUE(encoder.End().empty());
    EXPECT_TRUE(encoder.Begin(1, 1));
}

TEST(GifEncoder, SecondIdenticalFrameIsTransparent)
{
    const cv::Mat frame = PlanetFrame(0, 200, 150);
    cv::Mat rgba;
    cv::cvtColor(frame, rgba, cv::COLOR_BGR2RGBA);
    GifEncoder encoder;
    ASSERT_TRUE(encoder.Begin(frame.cols, frame.rows));
    ASSERT_TRUE(encoder.WriteFrame(rgba.ptr(), 5, 16, 0));
    const size_t oneFrame = encoder.End().size();
    // The same encoder starts again after End, so the two sizes differ only by the second frame.
    ASSERT_TRUE(encoder.Begin(frame.cols, frame.rows));
    ASSERT_TRUE(encoder.WriteFrame(rgba.ptr(), 5, 16, 0));
    ASSERT_TRUE(encoder.WriteFrame(rgba.ptr(), 5, 16, 0));
    const size_t twoFrames = encoder.End().size();
    // All-index-0 data compresses to a few codes.
    EXPECT_LT(twoFrames - oneFrame, oneFrame / 3);
}

TEST(CreateGIFfromMats, NoUsableFrameWritesNothingAndKeepsTheOldFile)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("anim.gif"));
    ASSERT_TRUE(TestFile_Write(path, QByteArray("old")));
    EXPECT_FALSE(CreateGIFfromMats({}, path, 16, 10));
    const cv::Mat twoChannels(4, 4, CV_8UC2, cv::Scalar::all(9));
    EXPECT_FALSE(CreateGIFfromMats({twoChannels}, path, 16, 10));
    EXPECT_FALSE(CreateGIFfromMats({cv::Mat(0, 0, CV_8UC3)}, path, 16, 10));
    EXPECT_EQ(TestFile_Read(path), QByteArray("old"));
    // A count of one also shows that no temporary file was left beside the old one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST(CreateGIFfromMats, GiflibReadsScreenFramesLoopAndDelays)
{
    // A missing tool fails the test instead of skipping it, so the cross-check cannot drop out
    // unnoticed.
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("giftext")).isEmpty()) << "giftext missing: run scripts/deps.sh";
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("anim.gif"));
    std::vector<cv::Mat> frames;
    for (int n = 0; n < 4; ++n)
        frames.push_back(PlanetFrame(n, 61, 37));
    frames.push_back(PlanetFrame(9, 60, 37));  // another size: skipped
    ASSERT_TRUE(CreateGIFfromMats(frames, path, 16, 25));
    const ExternalToolResult text = ExternalTool_Run(QStringLiteral("giftext"), {QStringLiteral("-e"), path});
    ASSERT_TRUE(text.started);
    ASSERT_EQ(text.exitCode, 0) << text.err.constData();
    const QString out = QString::fromLatin1(text.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Screen Size - Width = 61, Height = 37"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Image #")), 4);
    EXPECT_EQ(out.count(QStringLiteral("application block (Ext Code = 255")), 1);
    // 25 fps is 100 / 25 = 4 hundredths of a second. The count of 4 again leaves out the fifth
    // frame.
    EXPECT_EQ(out.count(QStringLiteral("DelayTime: 4")), 4) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Disposal Mode: 1")), 4);
    EXPECT_EQ(out.count(QStringLiteral("Transparency on: yes")), 4);
}

TEST(CreateGIFfromMats, Gif2rgbDecodesOneFrameWithinDitherTolerance)
{
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("gif2rgb")).isEmpty()) << "gif2rgb missing: run scripts/deps.sh";
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("one.gif"));
    const cv::Mat frame = PlanetFrame(0, 45, 33);
    ASSERT_TRUE(CreateGIFfromMats({frame}, path, 16, 10));
    const QString rgbPath = folder.file(QStringLiteral("one.rgb"));
    // With -1 gif2rgb writes one file of interleaved RGB bytes, the layout RgbFile expects.
    const ExternalToolResult run = ExternalTool_Run(QStringLiteral("gif2rgb"), {QStringLiteral("-1"), QStringLiteral("-o"), rgbPath, path});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const cv::Mat decoded = RgbFile(rgbPath, frame.cols, frame.rows);
    ASSERT_FALSE(decoded.empty());
    // Depth 16 keeps 5-6 bits per channel: one dither step of 8 plus rounding.
    EXPECT_LE(MaxAbsDiff(decoded, frame), 10.0);
}

struct PillowCase {
    int type;       // of the source frames
    double scale;   // sample value per 8-bit level
    const char* name;
};
class GifPillowTest : public ::testing::TestWithParam<PillowCase> {};

TEST_P(GifPillowTest, PillowDecodesEveryFrameWithinDitherTolerance)
{
    ASSERT_FALSE(ExternalTool_Find(PillowPython()).isEmpty()) << "python3 missing: run scripts/deps.sh";
    const PillowCase c = GetParam();
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("anim.gif"));
    const int width = 53, height = 41, count = 5;
    std::vector<cv::Mat> expected, frames;
    for (int n = 0; n < count; ++n) {
        cv::Mat bgr = PlanetFrame(n, width, height);
        const int channels = CV_MAT_CN(c.type);
        // Grey sources lose their colour, so the expected frame is turned to grey as well and then
        // spread back over three channels for the comparison with Pillow's RGB.
        if (channels == 1)
            cv::cvtColor(bgr, bgr, cv::COLOR_BGR2GRAY);
        cv::Mat withChannels = bgr, source;
        if (channels == 4)
            cv::cvtColor(bgr, withChannels, cv::COLOR_BGR2BGRA);
        // convertTo gives source its own pixels, so bgr can be changed below without altering the
        // frame already queued.
        withChannels.convertTo(source, c.type, c.scale);
        frames.push_back(source);
        if (channels == 1)
            cv::cvtColor(bgr, bgr, cv::COLOR_GRAY2BGR);
        expected.push_back(bgr);
    }
    ASSERT_TRUE(CreateGIFfromMats(frames, path, 16, 20));
    const ExternalToolResult run =
        ExternalTool_Run(PillowPython(), {QStringLiteral("-c"), QString::fromLatin1(kPillowScript), path, folder.path()});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList lines = QString::fromLatin1(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + count);
    // The final 0 is the loop count: play for ever.
    EXPECT_EQ(lines[0], QStringLiteral("%1 %2 %3 0").arg(count).arg(width).arg(height));
    for (int n = 0; n < count; ++n) {
        // Pillow reports milliseconds: 20 fps is 5 hundredths, or 50 ms.
        EXPECT_EQ(lines[1 + n], QStringLiteral("50")) << "frame " << n;
        const cv::Mat decoded = RgbFile(folder.file(QStringLiteral("frame_%1.rgb").arg(n)), width, height);
        ASSERT_FALSE(decoded.empty()) << "frame " << n;
        // Pillow shows transparent pixels as what earlier frames left there, so an error in one
        // frame can surface in a later one.
        EXPECT_LE(MaxAbsDiff(decoded, expected[size_t(n)]), 10.0) << c.name << " frame " << n;
    }
}
INSTANTIATE_TEST_SUITE_P(Types, GifPillowTest,
                         ::testing::Values(PillowCase{CV_8UC3, 1.0, "bgr8"}, PillowCase{CV_8UC1, 1.0, "grey8"},
                                           PillowCase{CV_16UC3, 256.0, "bgr16"}, PillowCase{CV_8UC4, 1.0, "bgra8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CreateGIFfromMats, SixteenBitFullScaleBecomesWhite)
{
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("gif2rgb")).isEmpty());
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("white.gif"));
    ASSERT_TRUE(CreateGIFfromMats({cv::Mat(6, 7, CV_16UC1, cv::Scalar(65535))}, path, 16, 10));
    const QString rgbPath = folder.file(QStringLiteral("white.rgb"));
    ASSERT_EQ(ExternalTool_Run(QStringLiteral("gif2rgb"), {QStringLiteral("-1"), QStringLiteral("-o"), rgbPath, path}).exitCode, 0);
    const cv::Mat decoded = RgbFile(rgbPath, 7, 6);
    ASSERT_FALSE(decoded.empty());
    // No tolerance here: full scale must come out as exact white, without dither.
    EXPECT_EQ(MaxAbsDiff(decoded, cv::Mat(6, 7, CV_8UC3, cv::Scalar::all(255))), 0.0);
}

namespace {
// Small frames of every accepted kind, with one of another size in the middle.
std::vector<cv::Mat> GifStreamFrames()
{
    std::vector<cv::Mat> frames;
    frames.push_back(PlanetFrame(0, 21, 13));
    cv::Mat grey16(13, 21, CV_16UC1);
    // A fixed seed gives the same frame on every call, and the exclusive bound lets samples reach
    // 65535.
    cv::RNG rng(51);
    rng.fill(grey16, cv::RNG::UNIFORM, 0, 65536);
    frames.push_back(grey16);
    // The tests below pick this frame by its index, 2, so the order of the list matters.
    frames.push_back(PlanetFrame(1, 20, 13));  // skipped
    cv::Mat bgra;
    cv::cvtColor(PlanetFrame(2, 21, 13), bgra, cv::COLOR_BGR2BGRA);
    frames.push_back(bgra);
    cv::Mat colour16;
    // 257 carries 255 to exactly 65535.
    PlanetFrame(3, 21, 13).convertTo(colour16, CV_16UC3, 257.0);
    frames.push_back(colour16);
    frames.push_back(TestImage_Ramp(21, 13, CV_8UC1));
    return frames;
}
}  // namespace

// The same list goes through both routes, then once more without the odd-sized frame; all three
// files must match byte for byte.
TEST(GifFileWriter, FramesFedOneByOneGiveTheBytesOfCreateGIFfromMats)
{
    TestFolder folder;
    const QString whole = folder.file(QStringLiteral("whole.gif"));
    const QString streamed = folder.file(QStringLiteral("streamed.gif"));
    const QString usable = folder.file(QStringLiteral("usable.gif"));
    std::vector<cv::Mat> frames = GifStreamFrames();
    ASSERT_TRUE(CreateGIFfromMats(frames, whole, 8, 7));

    GifFileWriter writer;
    ASSERT_TRUE(writer.Begin(21, 13, 8, 7));
    // Add also returns true for the frame it skips, so its result does not tell whether a frame
    // was written.
    for (const cv::Mat& frame : frames)
        EXPECT_TRUE(writer.Add(frame));
    ASSERT_TRUE(writer.Finish(streamed));
    EXPECT_FALSE(writer.IsActive());

    // The frame of another size is skipped, not encoded.
    frames.erase(frames.begin() + 2);
    ASSERT_TRUE(CreateGIFfromMats(frames, usable, 8, 7));
    const QByteArray bytes = TestFile_Read(whole);
    // More than the 32 bytes of screen and loop blocks, so the comparisons below cannot pass on
    // empty files.
    ASSERT_GT(bytes.size(), 32);
    EXPECT_EQ(TestFile_Read(streamed), bytes);
    EXPECT_EQ(TestFile_Read(usable), bytes);
}

TEST(GifFileWriter, CancelledOrAbandonedWriterLeavesTheOldFileIntact)
{
    TestFolder folder;
    const QString path = folder.file(QStringLiteral("anim.gif"));
    ASSERT_TRUE(TestFile_Write(path, QByteArray("old")));
    const std::vector<cv::Mat> frames = GifStreamFrames();
    {
        GifFileWriter writer;
        ASSERT_TRUE(writer.Begin(21, 13, 16, 10));
        EXPECT_TRUE(writer.Add(frames[0]));
        EXPECT_TRUE(writer.Add(frames[1]));
        writer.Cancel();
        // After Cancel the writer refuses both frames and Finish.
        EXPECT_FALSE(writer.Add(frames[3]));
        EXPECT_FALSE(writer.Finish(path));
    }
    {
        // Here neither Finish nor Cancel is called; the writer is destroyed at the end of the
        // block with a frame already added.
        GifFileWriter writer;
        ASSERT_TRUE(writer.Begin(21, 13, 16, 10));
        EXPECT_TRUE(writer.Add(frames[0]));
    }
    // Begun but given no usable frame: nothing to write.
    GifFileWriter writer;
    ASSERT_TRUE(writer.Begin(21, 13, 16, 10));
    EXPECT_TRUE(writer.Add(frames[2]));
    // The skipped frame was no error to Add, so the lack of any picture shows only here.
    EXPECT_FALSE(writer.Finish(path));
    EXPECT_EQ(TestFile_Read(path), QByteArray("old"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}
