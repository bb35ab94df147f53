/*
 * Checks the tone curves from control points to lookup table to mapped image, and the picture
 * drawn of a curve. Most tests build tables from a preset with optional offsets, apply them to a
 * ramp in which column x holds level x, and read the result back at the column of the input level.
 * Table lists have a fixed order, luminance, blue, green, red, and the four flags of the colour
 * call follow it. Many checks run at 8 and 16 bits, because scaling and rounding depend on the
 * number of levels. Refused calls are checked by their return value, their log lines and what they
 * leave in the output.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "calculate/Calculate_Curves.h"

using namespace Calculate;

namespace {

// Collects log lines in the order they arrive. The callback holds a pointer to this object, so the
// sink must outlive it and must not be moved while it is in use.
struct LogSink {
    QStringList lines;
    LogCallback Callback()
    {
        return [this](const QString& line) { lines << line; };
    }
};

// Turns a preset into control points, adds the offsets if given, and samples the curve into a
// table for the depth. EXPECT is used because ASSERT cannot leave a function that returns a value;
// after a failure the returned table may be empty.
cv::Mat Table(int preset, int depthCode, const double offsets[kCurvePoints] = nullptr)
{
    std::vector<double> points;
    ControlPoints_FromPreset(preset, points);
    if (offsets)
        ControlPoints_AddOffsets(points, offsets);
    cv::Mat table;
    EXPECT_TRUE(DefineLUT(table, points, depthCode, nullptr));
    return table;
}

// Every level of the depth once, in one row (three equal samples per pixel
// for colour).
cv::Mat AllLevels(int type)
{
    // The column number equals the level, so reading column v of a mapped ramp gives the output
    // for input v.
    const int levels = CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536;
    cv::Mat ramp(1, levels, CV_MAKETYPE(CV_MAT_DEPTH(type), 1));
    for (int i = 0; i < levels; ++i) {
        if (levels == 256)
            ramp.at<uchar>(0, i) = uchar(i);
        else
            ramp.at<ushort>(0, i) = ushort(i);
    }
    if (CV_MAT_CN(type) == 1)
        return ramp;
    cv::Mat colour;
    cv::merge(std::vector<cv::Mat>{ramp, ramp, ramp}, colour);
    return colour;
}

std::vector<cv::Mat> LinearTables(int depthCode)
{
    // The four entries are cv::Mat headers that share one buffer. Tests may assign another table
    // to an entry, but writing into the pixels of one would change all four.
    return std::vector<cv::Mat>(4, Table(kCurveLinearPreset, depthCode));
}

// Reads row 0 only. Anything that is not 8-bit is read as 16-bit unsigned, and anything not
// single-channel as three channels, so other types must not be passed.
int Sample(const cv::Mat& image, int x, int channel = 0)
{
    if (image.depth() == CV_8U)
        return image.channels() == 1 ? image.at<uchar>(0, x) : image.at<cv::Vec3b>(0, x)[channel];
    return image.channels() == 1 ? image.at<ushort>(0, x) : image.at<cv::Vec3w>(0, x)[channel];
}

struct LevelCase {
    int preset;
    bool colour;
    int in;
    int out;
};

class CurvePresetLevels : public ::testing::TestWithParam<LevelCase> {};

} // namespace

// One channel rounds, three channels truncate.
TEST_P(CurvePresetLevels, MapsEightBitLevels)
{
    const LevelCase c = GetParam();
    std::vector<cv::Mat> tables = LinearTables(CV_8U);
    tables[0] = Table(c.preset, CV_8U);
    const cv::Mat src = AllLevels(c.colour ? CV_8UC3 : CV_8UC1);
    // The colour call needs a destination that already has the source's size and type, since it
    // refuses a mismatch.
    cv::Mat dst(src.size(), src.type(), cv::Scalar::all(0));
    if (c.colour)
        ASSERT_TRUE(ApplyLUTs_Color(src, dst, tables, true, false, false, false, nullptr));
    else
        ASSERT_TRUE(ApplyOneLUT(src, tables[0], dst, nullptr));
    for (int ch = 0; ch < src.channels(); ++ch)
        EXPECT_EQ(Sample(dst, c.in, ch), c.out) << "preset " << c.preset << " level " << c.in;
}

// Preset 0 at level 64 gives 104 on one channel and 103 on three: the exact value lies between
// 103.5 and 104, so rounding and truncation differ. Level 42 of preset 12 is 42 / 256 = 0.164,
// just below one sixth, and gives 0.
INSTANTIATE_TEST_SUITE_P(Table, CurvePresetLevels,
                         ::testing::Values(LevelCase{0, false, 16, 31}, LevelCase{0, false, 64, 104},
                                           LevelCase{0, false, 128, 138}, LevelCase{0, false, 192, 167},
                                           LevelCase{0, false, 255, 254}, LevelCase{0, true, 64, 103},
                                           LevelCase{0, true, 192, 166}, LevelCase{12, false, 42, 0},
                                           LevelCase{12, true, 128, 128}, LevelCase{17, false, 255, 255},
                                           LevelCase{17, true, 255, 255}));

TEST(Curves, PresetPointsAndOffsets)
{
    EXPECT_EQ(Curves_PresetPoints(0)[3], 0.54);
    EXPECT_EQ(Curves_PresetPoints(12)[1], 0.0);
    EXPECT_EQ(Curves_PresetPoints(17)[6], 1.1);
    EXPECT_EQ(Curves_PresetPoints(18), (std::vector<double>{0, 1.0 / 6, 1.0 / 3, 0.5, 1, 1, 1}));
    // Numbers on both sides of the valid ranges, and the gap between 12 and 17, fall back to the
    // points of preset 6.
    for (int other : {-1, 13, 16, 19, 1000})
        EXPECT_EQ(Curves_PresetPoints(other), Curves_PresetPoints(6)) << other;

    CurvesState state;
    EXPECT_TRUE(state.AreAllLinear());
    state.SetOffset(2, 3, 6);     // green, middle point
    state.SetOffset(2, 6, -99);   // green, top point
    // Offsets are stored point by point with four channels each, so point 3 of channel 2 is at 4 x
    // 3 + 2 = 14.
    EXPECT_EQ(state.offsets[4 * 3 + 2], 6);
    EXPECT_FALSE(state.IsLinear(2));
    EXPECT_TRUE(state.IsLinear(1));
    const std::vector<double> points = state.Points(2);
    // One offset unit is 1/60: 6 adds 0.1 and -99 subtracts 1.65. The top point becomes -0.65, so
    // control points are not clamped; that happens only when the table is made.
    EXPECT_DOUBLE_EQ(points[3], 0.5 + 0.1);
    EXPECT_DOUBLE_EQ(points[6], 1.0 - 1.65);
    EXPECT_DOUBLE_EQ(points[1], 1.0 / 6);
    state = CurvesState();
    // A different preset is enough to make the channel non-linear, even with all offsets at zero.
    state.presets[3] = 7;
    EXPECT_FALSE(state.IsLinear(3));
    EXPECT_FALSE(state.AreAllLinear());
}

TEST(Curves, LinearTablesAreExactAndLeaveBothPaths)
{
    for (int depth : {CV_8U, CV_16U}) {
        const cv::Mat table = Table(kCurveLinearPreset, depth);
        const int levels = depth == CV_8U ? 256 : 65536;
        ASSERT_EQ(table.cols, levels);
        ASSERT_EQ(table.type(), CV_32FC1);
        // The divisor is a power of two, so i / levels is exact in a float and multiplying by
        // levels returns i exactly. Rounding and truncation then agree, which is why both paths
        // must reproduce the ramp without any difference.
        for (int i = 0; i < levels; ++i)
            ASSERT_EQ(table.at<float>(0, i), float(i) / float(levels)) << i;
        const cv::Mat mono = AllLevels(CV_MAKETYPE(depth, 1));
        cv::Mat out;
        ASSERT_TRUE(ApplyOneLUT(mono, table, out, nullptr));
        EXPECT_EQ(cv::norm(out, mono, cv::NORM_INF), 0.0);
        const cv::Mat colour = AllLevels(CV_MAKETYPE(depth, 3));
        cv::Mat mapped(colour.size(), colour.type(), cv::Scalar::all(1));
        ASSERT_TRUE(ApplyLUTs_Color(colour, mapped, LinearTables(depth), true, true, true, true, nullptr));
        EXPECT_EQ(cv::norm(mapped, colour, cv::NORM_INF), 0.0);
    }
}

TEST(Curves, PresetTwelveBlacksTheLowestSixth)
{
    for (int depth : {CV_8U, CV_16U}) {
        const cv::Mat table = Table(12, depth);
        // For 8 bits this covers entries 0 to 41, for 16 bits 0 to 10921. The positive check below
        // is taken a sixtieth of the range further on, at entries 46 and 12014, clear of the bend.
        for (int i = 0; i < table.cols / 6; ++i)
            ASSERT_EQ(table.at<float>(0, i), 0.0f) << i;
        EXPECT_GT(table.at<float>(0, table.cols / 6 + table.cols / 60), 0.0f);
    }
}

TEST(Curves, TablesSaturateAtBothEnds)
{
    // 99 units are 1.65, which pushes even the lowest point above 1, and in the other direction
    // even the highest point below 0.
    const double up[kCurvePoints] = {99, 99, 99, 99, 99, 99, 99};
    const double down[kCurvePoints] = {-99, -99, -99, -99, -99, -99, -99};
    for (int depth : {CV_8U, CV_16U}) {
        const cv::Mat top = Table(6, depth, up);
        const cv::Mat bottom = Table(6, depth, down);
        double low, high;
        cv::minMaxLoc(top, &low, &high);
        // The cap is just under 1, because a table value of 1.0 would scale to 256 or 65536, one
        // more than the type can hold.
        EXPECT_EQ(float(low), 0.99999f);
        EXPECT_EQ(float(high), 0.99999f);
        cv::minMaxLoc(bottom, &low, &high);
        EXPECT_EQ(high, 0.0);
        // 0.99999 x 256 = 255.997: rounded and saturated on one channel,
        // truncated on three; both give the top level.
        const int full = depth == CV_8U ? 255 : 65535;
        const cv::Mat mono = AllLevels(CV_MAKETYPE(depth, 1));
        cv::Mat out;
        ASSERT_TRUE(ApplyOneLUT(mono, top, out, nullptr));
        EXPECT_EQ(Sample(out, 0), full);
        const cv::Mat colour = AllLevels(CV_MAKETYPE(depth, 3));
        cv::Mat mapped(colour.size(), colour.type());
        std::vector<cv::Mat> tables = LinearTables(depth);
        tables[3] = top;
        ASSERT_TRUE(ApplyLUTs_Color(colour, mapped, tables, false, false, false, true, nullptr));
        EXPECT_EQ(Sample(mapped, 0, 2), full);
        // Only the red flag was set, so blue must pass through unchanged.
        EXPECT_EQ(Sample(mapped, 7, 0), 7);
    }
    // Preset 17 ends at 1.1: the top of the curve is clipped.
    EXPECT_EQ(Table(17, CV_16U).at<float>(0, 65535), 0.99999f);
}

TEST(Curves, LuminanceThenChannelCurveCompose)
{
    for (int depth : {CV_8U, CV_16U}) {
        // The scale is the number of levels, not the highest level, the same factor by which the
        // linear table was divided.
        const int S = depth == CV_8U ? 256 : 65536;
        std::vector<cv::Mat> tables = LinearTables(depth);
        tables[0] = Table(0, depth);
        tables[1] = Table(9, depth);
        tables[3] = Table(12, depth);
        const cv::Mat src = AllLevels(CV_MAKETYPE(depth, 3));
        cv::Mat both(src.size(), src.type()), redOnly(src.size(), src.type());
        // The red table is in the list, but its flag is off, so green and red are expected to show
        // luminance alone.
        ASSERT_TRUE(ApplyLUTs_Color(src, both, tables, true, true, false, false, nullptr));
        ASSERT_TRUE(ApplyLUTs_Color(src, redOnly, tables, false, false, false, true, nullptr));
        const float* L = tables[0].ptr<float>(0);
        const float* B = tables[1].ptr<float>(0);
        const float* R = tables[3].ptr<float>(0);
        // The 16-bit ramp is sampled at every 97th level to keep the run short; the 8-bit one is
        // checked in full.
        for (int v = 0; v < S; v += (S == 256 ? 1 : 97)) {
            // The luminance result is cut to a whole level first, and that level then indexes the
            // channel table. Composing the two curves in floating point would give different
            // values at some levels.
            const int lum = int(S * L[v]);
            ASSERT_EQ(Sample(both, v, 0), int(S * B[lum])) << v;
            ASSERT_EQ(Sample(both, v, 1), lum) << v;
            ASSERT_EQ(Sample(both, v, 2), lum) << v;
            ASSERT_EQ(Sample(redOnly, v, 0), v) << v;
            ASSERT_EQ(Sample(redOnly, v, 1), v) << v;
            ASSERT_EQ(Sample(redOnly, v, 2), int(S * R[v])) << v;
        }
    }
}

TEST(Curves, SixteenBitOneChannelRounds)
{
    const cv::Mat table = Table(0, CV_16U);
    const cv::Mat src = AllLevels(CV_16UC1);
    cv::Mat out;
    ASSERT_TRUE(ApplyOneLUT(src, table, out, nullptr));
    // The levels include both ends, where an error in the scale or in saturation would show first.
    for (int v : {0, 1, 256, 10000, 32768, 65534, 65535})
        EXPECT_EQ(Sample(out, v), cvRound(65536.0f * table.at<float>(0, v))) << v;
}

TEST(Curves, MappingWritesIntoAViewOnly)
{
    cv::Mat src(20, 30, CV_16UC3, cv::Scalar(1000, 20000, 40000));
    cv::Mat image = src.clone();
    // Covers columns 5 to 14 and rows 4 to 11. Pixels are addressed as (row, column), so (5, 6) is
    // inside and (12, 15) is the first pixel diagonally beyond the far corner.
    const cv::Rect roi(5, 4, 10, 8);
    std::vector<cv::Mat> tables = LinearTables(CV_16U);
    tables[2] = Table(10, CV_16U);
    cv::Mat view = image(roi);
    ASSERT_TRUE(ApplyLUTs_Color(src(roi), view, tables, false, false, true, false, nullptr));
    // Only the green table is applied: channel 1 must change and blue must keep its 1000.
    EXPECT_NE(image.at<cv::Vec3w>(5, 6)[1], 20000);
    EXPECT_EQ(image.at<cv::Vec3w>(5, 6)[0], 1000);
    EXPECT_EQ(image.at<cv::Vec3w>(0, 0), src.at<cv::Vec3w>(0, 0));
    EXPECT_EQ(image.at<cv::Vec3w>(12, 15), src.at<cv::Vec3w>(12, 15));

    cv::Mat grey(20, 30, CV_8UC1, cv::Scalar(200));
    cv::Mat greyImage = grey.clone();
    cv::Mat greyView = greyImage(roi);
    // The address shows whether the output was reallocated. A new buffer would hold the right
    // values but leave the parent image untouched.
    const uchar* before = greyView.data;
    ASSERT_TRUE(ApplyOneLUT(grey(roi), Table(0, CV_8U), greyView, nullptr));
    EXPECT_EQ(greyView.data, before);
    EXPECT_NE(greyImage.at<uchar>(5, 6), 200);
    EXPECT_EQ(greyImage.at<uchar>(0, 0), 200);
}

TEST(Curves, RefusalsLogTheirLineAndChangeNothing)
{
    LogSink sink;
    const LogCallback log = sink.Callback();
    cv::Mat table = Table(0, CV_8U);
    const cv::Mat kept = table.clone();
    // The calls from here on must keep their order, because the log is compared as one sequence at
    // the end. Each of the twelve refused calls adds one line, and the successful calls among them
    // add none.
    EXPECT_FALSE(DefineLUT(table, {0, 1}, CV_8U, log));
    EXPECT_FALSE(DefineLUT(table, Curves_PresetPoints(3), -1, log));
    EXPECT_FALSE(DefineLUT(table, Curves_PresetPoints(3), CV_32F, log));
    EXPECT_EQ(cv::norm(table, kept, cv::NORM_INF), 0.0);
    // Three control points are too few, so 0 is returned with a log line. With a full set, 0.5
    // falls on the middle control point and returns its value, 0.54.
    EXPECT_EQ(Curve_Interpolate(0.5, {0, 0.5, 1}, log), 0.0);
    EXPECT_DOUBLE_EQ(Curve_Interpolate(0.5, Curves_PresetPoints(0), log), 0.54);
    EXPECT_EQ(Curves_DepthCode(cv::Mat(), log), -1);
    EXPECT_EQ(Curves_DepthCode(cv::Mat(2, 2, CV_16UC3), log), 2);

    const std::vector<cv::Mat> tables = LinearTables(CV_8U);
    const cv::Mat stamp(4, 4, CV_8UC3, cv::Scalar::all(9));
    cv::Mat dst = stamp.clone();
    // Each call breaks one condition: one channel, a float depth, a different height, and a depth
    // unlike the destination's. The destination must keep its 9s throughout.
    EXPECT_FALSE(ApplyLUTs_Color(cv::Mat(4, 4, CV_8UC1), dst, tables, true, false, false, false, log));
    EXPECT_FALSE(ApplyLUTs_Color(cv::Mat(4, 4, CV_32FC3), dst, tables, true, false, false, false, log));
    EXPECT_FALSE(ApplyLUTs_Color(cv::Mat(5, 4, CV_8UC3), dst, tables, true, false, false, false, log));
    EXPECT_FALSE(ApplyLUTs_Color(cv::Mat(4, 4, CV_16UC3), dst, tables, true, false, false, false, log));
    EXPECT_EQ(cv::norm(dst, stamp, cv::NORM_INF), 0.0);
    cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(9));
    EXPECT_FALSE(ApplyOneLUT(cv::Mat(4, 4, CV_16UC1), tables[0], grey, log));
    EXPECT_FALSE(ApplyOneLUT(cv::Mat(4, 4, CV_8UC3), tables[0], grey, log));
    EXPECT_EQ(grey.at<uchar>(0, 0), 9);
    cv::Mat picture;
    // Here the output does change: a table of 100 entries is refused, but the picture is still
    // replaced by one of 256 x 256, without the 12-pixel border.
    EXPECT_FALSE(FrameCurveCreate(cv::Mat(1, 100, CV_32F), 0, picture, log));
    EXPECT_EQ(picture.size(), cv::Size(256, 256));
    EXPECT_EQ(sink.lines,
              (QStringList{"ERROR 1 : in DefineLUT() ", "ERROR 2 : in DefineLUT() ", "ERROR 2 : in DefineLUT() ",
                           "ERROR : Bad number of control points !", "ERROR : in Depth_OriginalMat() ",
                           "ERROR 12 : type of image", "ERROR 12 : type of image",
                           "ERROR 13 : type or size of images ", "ERROR 13 : type or size of images ",
                           "ERROR : in ApplyOneLUT", "ERROR : in ApplyOneLUT", "Error :  in FrameCurveCreate() "}));
}

TEST(Curves, PictureHasGuidesTicksAndTheChannelColour)
{
    struct ColourCase {
        int channel;
        cv::Vec3b colour;
    };
    // Colours are in OpenCV's blue, green, red order, so {0, 0, 255} is red for channel 3.
    for (const ColourCase& c : {ColourCase{0, {255, 255, 255}}, ColourCase{1, {255, 130, 0}},
                                ColourCase{2, {0, 255, 0}}, ColourCase{3, {0, 0, 255}}}) {
        cv::Mat picture;
        ASSERT_TRUE(FrameCurveCreate(Table(6, CV_8U), c.channel, picture, nullptr));
        ASSERT_EQ(picture.size(), cv::Size(280, 280));
        ASSERT_EQ(picture.type(), CV_8UC3);
        // Converts plot coordinates to picture coordinates. The 256 x 256 plot sits inside a
        // border of 12 on each side, hence 280, and y from 256 to 267 reaches the lower border
        // with its ticks.
        const auto at = [&](int x, int y) { return picture.at<cv::Vec3b>(y + 12, x + 12); };
        // Linear: level i at row 256 - i, one row under the diagonal guide.
        EXPECT_EQ(at(64, 192), c.colour);
        EXPECT_EQ(at(200, 56), c.colour);
        EXPECT_EQ(at(64, 191), cv::Vec3b(75, 75, 75));
        // This point and the next lie on the middle guides, row 127 and column 127, away from the
        // curve and the diagonal.
        EXPECT_EQ(at(200, 127), cv::Vec3b(75, 75, 75));
        EXPECT_EQ(at(127, 30), cv::Vec3b(75, 75, 75));
        EXPECT_EQ(at(200, 200), cv::Vec3b(10, 10, 10));
        EXPECT_EQ(at(32, 262), cv::Vec3b(0, 255, 255));
        EXPECT_EQ(at(255, 267), cv::Vec3b(0, 255, 255));
        EXPECT_EQ(at(40, 262), cv::Vec3b(100, 100, 100));
        EXPECT_EQ(picture.at<cv::Vec3b>(3, 100), cv::Vec3b(100, 100, 100));
        EXPECT_EQ(picture.at<cv::Vec3b>(100, 3), cv::Vec3b(100, 100, 100));
        EXPECT_EQ(picture.at<cv::Vec3b>(100, 276), cv::Vec3b(100, 100, 100));
    }
    // A 16-bit table is drawn from every 256th entry: the same picture as
    // the 8-bit table of the same curve.
    const double offsets[kCurvePoints] = {0, 10, -20, 5, 30, 0, -10};
    // Entry 256 x i of the 16-bit table stands for the same input as entry i of the 8-bit one: 256
    // x i / 65536 = i / 256. The two pictures can therefore be compared without a tolerance.
    cv::Mat eight, sixteen;
    ASSERT_TRUE(FrameCurveCreate(Table(4, CV_8U, offsets), 2, eight, nullptr));
    ASSERT_TRUE(FrameCurveCreate(Table(4, CV_16U, offsets), 2, sixteen, nullptr));
    EXPECT_EQ(cv::norm(eight, sixteen, cv::NORM_INF), 0.0);
}
