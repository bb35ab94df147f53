// Exports of the loaded stream into new SER and AVI files, read back by our
// readers and by ffprobe.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Calibration.h"
#include "io/OpenedStream.h"
#include "StreamFixtures.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {
// The defaults are what a file too short for a header yields. colorId starts at -1 because 0 is a
// real value, mono.
struct SerHeader {
    int colorId = -1, width = 0, height = 0, depth = 0, frameCount = 0;
};

// Reads the header by fixed offsets, independently of the stream reader under test. The 14-byte
// signature is followed by 32-bit integers, which puts the colour id at 14 + 4 = 18 and the width
// at 26, after the colour id and one more integer.
SerHeader ReadSerHeader(const QString& path)
{
    const QByteArray bytes = TestFile_Read(path);
    SerHeader h;
    // 178 = 14 signature bytes + 7 * 4 for the integers + 3 * 40 for the texts + 2 * 8 for the
    // dates. A shorter file would be read past its end.
    if (bytes.size() < 178)
        return h;
    // Offsets such as 18 are not multiples of 4; qFromLittleEndian reads from a plain address with
    // no alignment demand.
    auto at = [&](int offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); };
    h.colorId = at(18);
    h.width = at(26);
    h.height = at(30);
    h.depth = at(34);
    h.frameCount = at(38);
    return h;
}

// A stream with its own log, used both for the input of an export and for reading the result back.
// Members are initialised in the order declared, so app must stay above stream: the GUI
// application has to exist before the OpenedStream is built.
struct Source {
    bool app = (Fixture_EnsureGuiApplication(), true);
    OpenedStream stream{nullptr};
    QStringList log;
    // The callback holds this, so a Source must stay where it was built; a copied or moved one
    // would still log into the first.
    Source() { stream.SetLogCallbacks([this](const QString& line) { log << line; }); }
    // Opens a file in place of the one loaded before and returns its frame count, or 0 when it
    // does not open. The load mode is set before the first frame is fetched, and the frame list is
    // then built from framesCount, which gives the tests one checked mark per frame to clear.
    unsigned Open(const QString& path, bool ser = true)
    {
        stream.CloseStream_ResetAll();
        const unsigned count = ser ? stream.OpenVideoSER(path, 0) : stream.OpenVideoAVI(path, 0);
        if (count == 0)
            return 0;
        stream.SetLoadMode(ser ? SER_IS_LOADED : AVI_IS_LOADED);
        EXPECT_TRUE(stream.GetOneFrameFromStream(0, stream.currentImage));
        stream.FramesList_Init(stream.framesList, int(stream.framesCount));
        return count;
    }
    // n counts from 0, while the start argument of the exports counts from 1. A failed read is
    // reported here and gives back whatever out holds.
    cv::Mat Frame(unsigned n)
    {
        cv::Mat out;
        EXPECT_TRUE(stream.GetOneFrameFromStream(n, out));
        return out;
    }
};

// Each test gets a fresh folder and source. Members are destroyed in reverse order, so source must
// stay below folder to be gone before the folder is.
class StreamExport : public ::testing::Test
{
protected:
    // A SER of random frames, opened in `source`.
    std::vector<cv::Mat> OpenRandom(int count, int width, int height, int type, unsigned seed = 7)
    {
        std::vector<cv::Mat> frames = Fixture_RandomFrames(count, width, height, type, seed);
        const QString path = folder.file(QStringLiteral("in.ser"));
        // Three-channel frames are marked 101 (BGR), the channel order OpenCV keeps in memory, so
        // they are written without reordering; one channel is marked 0.
        EXPECT_TRUE(Fixture_WriteSer(path, frames, CV_MAT_CN(type) == 3 ? 101 : 0));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so needs a void
        // function. The frames handed back are the pixels expected values are worked out from.
        EXPECT_EQ(source.Open(path), unsigned(count));
        return frames;
    }
    TestFolder folder;
    Source source;
};
}  // namespace

TEST_F(StreamExport, SerOfFramesFiveToNineAtHalfSize)
{
    // Odd sides make the halving inexact: 641 * 0.5 = 320.5 and 481 * 0.5 = 240.5 must both be cut
    // down, to 320 x 240.
    const auto frames = OpenRandom(12, 641, 481, CV_8UC3);
    const QString out = folder.file(QStringLiteral("out.ser"));
    // The two fives are the number of frames and the first frame counted from 1, so stream indices
    // 4 to 8 are exported; 0.5 is the scale.
    EXPECT_EQ(source.stream.VideoToVideo_WriteSER(out, 5, 5, false, cv::Rect(), false, 0, 1.0, false, false, 0.5,
                                                  cv::Mat(), cv::Mat()),
              5u);
    const SerHeader h = ReadSerHeader(out);
    EXPECT_EQ(h.width, 320);
    EXPECT_EQ(h.height, 240);
    EXPECT_EQ(h.colorId, 101);
    EXPECT_EQ(h.depth, 8);
    EXPECT_EQ(h.frameCount, 5);
    // contains compares whole lines, so the padding before the 0 counts too.
    EXPECT_TRUE(source.log.contains(QStringLiteral("Frames recorded :   0 / 5")));
    // A second Source reads the result, which leaves the exporting stream open as it was.
    Source back;
    ASSERT_EQ(back.Open(out), 5u);
    for (unsigned n = 0; n < 5; ++n) {
        cv::Mat expected;
        // The size is given outright, so the two scale factors are 0. A difference of exactly 0
        // requires the export to use the same linear interpolation and the same target size; frame
        // n of the file is source index 4 + n.
        cv::resize(frames[4 + n], expected, cv::Size(320, 240), 0, 0, cv::INTER_LINEAR);
        EXPECT_EQ(TestImage_MaxDiff(back.Frame(n), expected), 0.0) << "frame " << n;
    }
}

TEST_F(StreamExport, OnlyCheckedFramesSkipUncheckedOnesAndStopAtTheEnd)
{
    const auto frames = OpenRandom(10, 16, 12, CV_16UC1);
    // Indices in the list count from 0, so these are the sixth and seventh frames.
    source.stream.framesList[5].checked = false;
    source.stream.framesList[6].checked = false;
    // The region is cut from 16 x 12 frames and reaches column 10 and row 9, so it lies wholly
    // inside. Its unequal offsets and sides would show x and y being swapped.
    const cv::Rect roi(2, 3, 9, 7);
    const QString out = folder.file(QStringLiteral("checked.ser"));
    // From frame 5: stream indices 4, 7, 8, 9, then the stream ends.
    EXPECT_EQ(source.stream.VideoToVideo_WriteSER(out, 6, 5, true, roi, false, 0, 1.0, false, true, 1.0, cv::Mat(),
                                                  cv::Mat()),
              4u);
    const SerHeader h = ReadSerHeader(out);
    EXPECT_EQ(h.frameCount, 4);
    EXPECT_EQ(h.depth, 16);
    // The header must carry the region's size, not that of the source frame.
    EXPECT_EQ(h.width, 9);
    EXPECT_EQ(h.height, 7);
    Source back;
    ASSERT_EQ(back.Open(out), 4u);
    const unsigned indices[4] = {4, 7, 8, 9};
    for (unsigned n = 0; n < 4; ++n)
        EXPECT_EQ(TestImage_MaxDiff(back.Frame(n), frames[indices[n]](roi)), 0.0) << "frame " << n;
}

TEST_F(StreamExport, LevelsAndDarkOfTheRightSizeApplyAndOfAnotherSizeDoNot)
{
    const auto frames = OpenRandom(3, 20, 10, CV_8UC1);
    // cv::Mat takes rows before columns, so this matches the frames 20 wide and 10 high.
    const cv::Mat dark(10, 20, CV_8UC1, cv::Scalar(9));
    const QString out = folder.file(QStringLiteral("levels.ser"));
    ASSERT_EQ(source.stream.VideoToVideo_WriteSER(out, 3, 1, false, cv::Rect(), true, -5, 2.0, true, false, 1.0, dark,
                                                  cv::Mat()),
              3u);
    Source back;
    ASSERT_EQ(back.Open(out), 3u);
    for (unsigned n = 0; n < 3; ++n) {
        cv::Mat expected;
        // The dark is taken off before offset and gain, and the order matters: cv::subtract stops
        // at 0, so a pixel of 5 less 9 becomes 0 and not -4 before the levels are applied.
        cv::subtract(frames[n], dark, expected);
        ASSERT_TRUE(Calculate::ApplyOffsetGain(expected, expected, -5, 2.0, true));
        EXPECT_EQ(TestImage_MaxDiff(back.Frame(n), expected), 0.0) << "frame " << n;
    }
    const QString plain = folder.file(QStringLiteral("plain.ser"));
    // A dark of 11 rows does not fit frames of 10. The export still writes three frames and leaves
    // their pixels unchanged.
    ASSERT_EQ(source.stream.VideoToVideo_WriteSER(plain, 3, 1, false, cv::Rect(), false, 0, 1.0, false, false, 1.0,
                                                  cv::Mat(11, 20, CV_8UC1, cv::Scalar(9)), cv::Mat()),
              3u);
    Source unchanged;
    ASSERT_EQ(unchanged.Open(plain), 3u);
    EXPECT_EQ(TestImage_MaxDiff(unchanged.Frame(1), frames[1]), 0.0);
}

TEST_F(StreamExport, SixteenBitMonoToAviIsGreyDividedBy257)
{
    // A missing ffprobe fails the test here instead of skipping it.
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty()) << "ffprobe missing: run scripts/deps.sh";
    const auto frames = OpenRandom(4, 24, 16, CV_16UC1);
    const QString out = folder.file(QStringLiteral("out.avi"));
    ASSERT_EQ(source.stream.VideoToVideo_WriteAVI(out, 4, 1, false, cv::Rect(), false, 0, 1.0, false, false, 1.0,
                                                  cv::Mat(), cv::Mat()),
              4u);
    const auto entries = Ffprobe_Entries(out, {QStringLiteral("-count_frames"), QStringLiteral("-show_streams")});
    // Gives the first entry with this key, or an empty string when there is none, which then fails
    // the comparison.
    auto value = [&](const QString& key) {
        for (const auto& e : entries)
            if (e.first == key)
                return e.second;
        return QString();
    };
    EXPECT_EQ(value(QStringLiteral("nb_read_frames")), QStringLiteral("4"));
    EXPECT_EQ(value(QStringLiteral("width")), QStringLiteral("24"));
    EXPECT_EQ(value(QStringLiteral("height")), QStringLiteral("16"));
    EXPECT_EQ(value(QStringLiteral("codec_name")), QStringLiteral("rawvideo"));
    EXPECT_EQ(value(QStringLiteral("r_frame_rate")), QStringLiteral("25/1"));
    Source back;
    // false selects the AVI reader; the other arguments and checks are as for a SER.
    ASSERT_EQ(back.Open(out, false), 4u);
    for (unsigned n = 0; n < 4; ++n) {
        cv::Mat expected;
        // 257 maps the full 16-bit range onto 8 bits, as 65535 / 257 = 255. convertTo rounds to
        // the nearest value: 1000 / 257 = 3.89 becomes 4.
        frames[n].convertTo(expected, CV_8U, 1.0 / 257.0);
        cv::Mat got = back.Frame(n);
        // The reader may hand back grey as three channels. With all three equal, the conversion to
        // grey gives the same value again.
        if (got.channels() == 3)
            cv::cvtColor(got, got, cv::COLOR_BGR2GRAY);
        EXPECT_LE(TestImage_MaxDiff(got, expected), 0.0) << "frame " << n;
    }
}

// output16 asks for 16-bit output from 8-bit input. name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct CompactCase {
    int type;
    bool mean;
    bool output16;
    const char* name;
};
class CompactExport : public StreamExport, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(CompactExport, HundredFramesInGroupsOfThreeGiveThirtyThreeSums)
{
    const CompactCase c = GetParam();
    // 100 / 3 leaves one frame over. The 33 full groups use indices 0 to 98, and the last frame is
    // dropped instead of making a short group.
    const auto frames = OpenRandom(100, 7, 5, c.type);
    const QString out = folder.file(QStringLiteral("compact.ser"));
    ASSERT_EQ(source.stream.CompactVideo_WriteSER(out, 100, 1, false, cv::Rect(), c.mean, 3, 1.0, cv::Mat(), cv::Mat(),
                                                  c.output16),
              33u);
    const SerHeader h = ReadSerHeader(out);
    EXPECT_EQ(h.frameCount, 33);
    // 16-bit input stays 16-bit even when output16 is false, so mean8 is the one case written with
    // 8 bits.
    const bool sixteen = CV_MAT_DEPTH(c.type) == CV_16U || c.output16;
    EXPECT_EQ(h.depth, sixteen ? 16 : 8);
    Source back;
    ASSERT_EQ(back.Open(out), 33u);
    // The first group, one in the middle and the last: group 32 covers indices 96, 97 and 98.
    for (unsigned g : {0u, 17u, 32u}) {
        // Summed in double so that nothing is clipped or rounded before the last step.
        cv::Mat sum(5, 7, CV_64FC(CV_MAT_CN(c.type)), cv::Scalar::all(0));
        for (unsigned i = 3 * g; i < 3 * g + 3; ++i) {
            cv::Mat f;
            // 8-bit samples are raised to the 16-bit scale first. Three pixels of 100 give 300 *
            // 257 = 77100, which the final conversion limits to 65535 in a 16-bit sum.
            frames[i].convertTo(f, CV_64F, CV_MAT_DEPTH(c.type) == CV_8U ? 257.0 : 1.0);
            sum += f;
        }
        if (c.mean)
            sum /= 3.0;
        cv::Mat expected;
        // An 8-bit result is brought back down by 257. Pixels 10, 11 and 13 have a mean of 11.33
        // and come out as 11.
        sum.convertTo(expected, CV_MAKETYPE(sixteen ? CV_16U : CV_8U, CV_MAT_CN(c.type)), sixteen ? 1.0 : 1.0 / 257.0);
        EXPECT_EQ(TestImage_MaxDiff(back.Frame(g), expected), 0.0) << c.name << " group " << g;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, CompactExport,
                         ::testing::Values(CompactCase{CV_8UC1, false, true, "sum8to16"},
                                           CompactCase{CV_8UC3, true, false, "mean8"},
                                           CompactCase{CV_16UC1, true, false, "mean16"},
                                           CompactCase{CV_16UC3, false, false, "sum16"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamExport, CompactedAviReadsBackByFfprobe)
{
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty());
    OpenRandom(10, 32, 18, CV_8UC3);
    const cv::Rect roi(4, 2, 16, 12);
    const QString out = folder.file(QStringLiteral("compact.avi"));
    // Ten frames in groups of two give five; the first true switches the region on, the second
    // asks for the mean.
    ASSERT_EQ(source.stream.CompactVideo_WriteAVI(out, 10, 1, true, roi, true, 2, 1.0, cv::Mat(), cv::Mat()), 5u);
    const auto entries = Ffprobe_Entries(out, {QStringLiteral("-count_frames"), QStringLiteral("-show_streams")});
    // Gathered as key=value texts so that a failure can print all that ffprobe reported for these
    // keys.
    QStringList found;
    for (const auto& e : entries)
        if (e.first == QLatin1String("nb_read_frames") || e.first == QLatin1String("width") ||
            e.first == QLatin1String("height"))
            found << e.first + QLatin1Char('=') + e.second;
    EXPECT_TRUE(found.contains(QStringLiteral("nb_read_frames=5"))) << found.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("width=16")));
    EXPECT_TRUE(found.contains(QStringLiteral("height=12")));
}

TEST_F(StreamExport, StoppedOrFailedExportLeavesNoFileAndTheOldOneIntact)
{
    OpenRandom(30, 8, 6, CV_8UC1);
    const QString out = folder.file(QStringLiteral("old.ser"));
    // Text that is no SER at all, so even a partly written export over it would be noticed.
    ASSERT_TRUE(TestFile_Write(out, QByteArray("old content")));
    int calls = 0;
    // Answers true from the third call on, which asks the export to stop after it has begun. A
    // stopped export returns 0.
    auto stopAtThird = [&calls]() { return ++calls >= 3; };
    EXPECT_EQ(source.stream.VideoToVideo_WriteSER(out, 30, 1, false, cv::Rect(), false, 0, 1.0, false, false, 1.0,
                                                  cv::Mat(), cv::Mat(), stopAtThird),
              0u);
    EXPECT_EQ(TestFile_Read(out), QByteArray("old content"));
    // Without this reset the count would stay at 3 or more and stop the next export at its first
    // call.
    calls = 0;
    EXPECT_EQ(source.stream.CompactVideo_WriteAVI(folder.file(QStringLiteral("c.avi")), 30, 1, false, cv::Rect(), false,
                                                  3, 1.0, cv::Mat(), cv::Mat(), stopAtThird),
              0u);
    // Past the end of the stream: nothing is written.
    EXPECT_EQ(source.stream.CompactVideo_WriteSER(out, 30, 31, false, cv::Rect(), false, 3, 1.0, cv::Mat(), cv::Mat(),
                                                  false),
              0u);
    EXPECT_EQ(TestFile_Read(out), QByteArray("old content"));
    // Hidden files are listed too, so a temporary file with a leading dot would be found. c.avi
    // must be missing as well, since its export was stopped.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({QStringLiteral("in.ser"), QStringLiteral("old.ser")}));
}

namespace {
// What follows the header's count of frames: the times, 8 bytes each.
std::vector<qint64> TrailerOf(const QString& path, int frameBytes)
{
    // frameBytes is the size of one stored frame, width * height * bytes per pixel, and must be
    // right for the times to be found. The product is taken in 64 bits. Only whole groups of 8
    // bytes are read, so a file that ends with its frames gives an empty list.
    const QByteArray bytes = TestFile_Read(path);
    const int frames = ReadSerHeader(path).frameCount;
    std::vector<qint64> times;
    for (qint64 at = 178 + qint64(frames) * frameBytes; at + 8 <= bytes.size(); at += 8)
        times.push_back(qFromLittleEndian<qint64>(bytes.constData() + at));
    return times;
}

// offset is 162 for the first date or 170 for the UTC one, and the file must reach 8 bytes beyond
// it. The bytes read live until the end of the full expression, long enough for the conversion.
qint64 DateAt(const QString& path, int offset)
{
    return qFromLittleEndian<qint64>(TestFile_Read(path).constData() + offset);
}
}  // namespace

// Exports of a SER that carries its dates and a trailer of frame times: the
// header's dates as they were, and the times of the frames exported in their
// order (a sum of frames at the middle of its first and last). The header is
// read here byte by byte; our reader still reads the frames alone.
TEST_F(StreamExport, SerExportsCarryTheSourcesDatesAndFrameTimes)
{
    // The two dates are 36000000000 ticks of 100 ns apart, one hour, so writing one in place of
    // the other would show.
    const qint64 local = 638400036000000000LL, utc = 638400000000000000LL;
    FixtureSerTimes times;
    times.dateTime = local;
    times.dateTimeUtc = utc;
    // Frames are 25 ms apart with 0, 1 or 2 extra ticks, so a time rebuilt from an even spacing
    // would not match.
    for (int n = 0; n < 10; ++n)
        times.frames.push_back(utc + 250000LL * n + (n % 3));
    const std::vector<cv::Mat> frames = Fixture_RandomFrames(10, 8, 6, CV_8UC1, 3);
    const QString in = folder.file(QStringLiteral("timed.ser"));
    ASSERT_TRUE(Fixture_WriteSer(in, frames, 0, -1, times));
    ASSERT_EQ(source.Open(in), 10u);
    source.stream.framesList[4].checked = false;

    // From frame 3: stream indices 2, 3, 5, 6.
    const QString out = folder.file(QStringLiteral("checked.ser"));
    // The unchecked index 4 is passed over without using up one of the four frames asked for,
    // which is why the export reaches index 6.
    ASSERT_EQ(source.stream.VideoToVideo_WriteSER(out, 4, 3, false, cv::Rect(), false, 0, 1.0, false, true, 1.0,
                                                  cv::Mat(), cv::Mat()),
              4u);
    EXPECT_EQ(ReadSerHeader(out).frameCount, 4);
    EXPECT_EQ(DateAt(out, 162), local);
    EXPECT_EQ(DateAt(out, 170), utc);
    // 178 + 192 + 32 = 402 bytes: the header, four frames of 8 * 6 bytes and one 8-byte time for
    // each exported frame.
    EXPECT_EQ(TestFile_Read(out).size(), 178 + 4 * 48 + 4 * 8);
    EXPECT_EQ(TrailerOf(out, 48), (std::vector<qint64>{times.frames[2], times.frames[3], times.frames[5], times.frames[6]}));
    Source back;
    ASSERT_EQ(back.Open(out), 4u);
    EXPECT_EQ(TestImage_MaxDiff(back.Frame(3), frames[6]), 0.0);

    const QString compact = folder.file(QStringLiteral("compact.ser"));
    // This export is not limited to checked frames: the second group is still indices 3 to 5,
    // although 4 was cleared above.
    ASSERT_EQ(source.stream.CompactVideo_WriteSER(compact, 9, 1, false, cv::Rect(), true, 3, 1.0, cv::Mat(), cv::Mat(),
                                                  false),
              3u);
    EXPECT_EQ(DateAt(compact, 162), local);
    // Half the distance is added to the first time. Group 0 runs from utc to utc + 500002, so its
    // middle is utc + 250001.
    std::vector<qint64> middles;
    for (int g = 0; g < 3; ++g)
        middles.push_back(times.frames[size_t(3 * g)] + (times.frames[size_t(3 * g + 2)] - times.frames[size_t(3 * g)]) / 2);
    EXPECT_EQ(TrailerOf(compact, 48), middles);
}

// A SER without times and an AVI give unknown dates (0) and no trailer.
TEST_F(StreamExport, SerExportsOfUntimedSourcesHaveUnknownDatesAndNoTrailer)
{
    const std::vector<cv::Mat> frames = Fixture_RandomFrames(5, 8, 6, CV_8UC1, 4);
    const QString ser = folder.file(QStringLiteral("plain.ser"));
    ASSERT_TRUE(Fixture_WriteSer(ser, frames, 0));
    const QString avi = folder.file(QStringLiteral("plain.avi"));
    ASSERT_TRUE(Fixture_WriteAviGrey(avi, frames));
    for (const QString& input : {ser, avi}) {
        // The comparison picks the reader for each input. The second pass reopens the same Source
        // and exports over the first pass's out.ser.
        ASSERT_EQ(source.Open(input, input == ser), 5u);
        const QString out = folder.file(QStringLiteral("out.ser"));
        ASSERT_EQ(source.stream.VideoToVideo_WriteSER(out, 5, 1, false, cv::Rect(), false, 0, 1.0, false, false, 1.0,
                                                      cv::Mat(), cv::Mat()),
                  5u);
        EXPECT_EQ(TestFile_Read(out).size(), 178 + 5 * 48) << input.toStdString();
        EXPECT_EQ(DateAt(out, 162), 0);
        EXPECT_EQ(DateAt(out, 170), 0);
    }
}
