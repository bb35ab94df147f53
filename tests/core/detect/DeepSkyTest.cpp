// The deep-sky core: the frame list, the parameter record, the search
// rectangles, registration's canvases, the laying of frames and the four
// stacking methods, on small frames whose results are known.
#include "calculate/Calculate_Geometry.h"
#include "io/AnalyzeDSParams.h"
#include "detect/DeepSkyRegister.h"
#include "detect/DeepSkyStack.h"
#include "detect/ListStructImageDS.h"
#include "detect/StackAccumulator.h"
#include "io/OpenedStream.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <stdexcept>

#include "StreamFixtures.h"
#include "support/StarField.h"
#include "support/TestImages.h"

namespace {

// Follows frames from their list records through registration to the finished stack, and compares
// rectangles, shifts, pixels and log lines with values worked out by hand. The early tests fill
// records directly; the stacking tests write a SER, open it in a stream, register its records and
// only then build a request, because the request copies the canvas united from them. The last
// group runs the same stacks with several frames in flight and demands the image, count and log of
// one frame at a time, and a stop at the same record.
cv::Rect2f R2f(float x, float y, float w, float h)
{
    return cv::Rect2f(x, y, w, h);
}

// A stream of frames with no file behind it, its records checked as given.
void FakeStream(OpenedStream& stream, const std::vector<bool>& checked)
{
    // Count and records get the same length, so whichever of the two the list is filled by, there
    // is one record for each flag.
    stream.framesCount = unsigned(checked.size());
    stream.FramesList_Init(stream.framesList, int(checked.size()));
    for (std::size_t i = 0; i < checked.size(); ++i)
        stream.framesList[i].checked = checked[i];
}

// ---- frame list ---------------------------------------------------------

TEST(ListStructImageDS, FillsOneFreshRecordPerFrameWithThePlayersChecks)
{
    // Has to come before the stream, which holds a pixmap: Qt wants a GUI application before the
    // first pixmap is made.
    Fixture_EnsureGuiApplication();
    OpenedStream stream(nullptr);
    FakeStream(stream, {true, false, true, false, true});
    ListStructImageDS list;
    list.Init();
    list.Fill_FromStream(&stream);
    ASSERT_EQ(list.Size(), 5);
    for (int i = 0; i < 5; ++i) {
        const StructImageDS& r = list.Get(unsigned(i));
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.indexInStream, i);
        EXPECT_EQ(r.isChecked, i != 1 && i != 3) << i;
        EXPECT_FALSE(r.isValid);
        EXPECT_FALSE(r.isRegistered);
    }
    // Three frames are checked, yet none counts as valid: the player's check is taken over, while
    // validity has to come from an analysis.
    EXPECT_EQ(list.CountValid(), 0);

    // A null stream empties the list instead of keeping the old records, so even index 0 then
    // throws.
    list.Fill_FromStream(nullptr);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_THROW(list.Get(0), std::out_of_range);
    EXPECT_THROW(list.IsChecked(0), std::out_of_range);
}

TEST(ListStructImageDS, AnalysedFramesAreCheckedAndAnEmptyAnalysisChangesNothing)
{
    ListStructImageDS list;
    list.frames.resize(3);
    StructTriangle t;
    t.Build({0, 0}, {100, 0}, {0, 80}, 50.0, 1.0, true);
    ASSERT_TRUE(t.IsValid());
    // An analysis without triangles is dropped whole: the record is not made valid and its
    // rectangle is not taken. With one triangle, below, the record becomes valid and checked and
    // stores the frame's rectangle.
    list.SetFrameAnalysed({}, R2f(0, 0, 10, 10), 1);
    EXPECT_FALSE(list.Get(1).isValid);
    EXPECT_EQ(list.CountValid(), 0);
    list.SetFrameAnalysed({t}, R2f(0, 0, 640, 480), 1);
    EXPECT_TRUE(list.Get(1).isChecked);
    EXPECT_TRUE(list.IsValidAndChecked(1));
    EXPECT_EQ(list.CountValid(), 1);
    EXPECT_EQ(list.Get(1).frameRect, R2f(0, 0, 640, 480));
    list.SetFrameAnalysed({t}, R2f(0, 0, 1, 1), 7); // beyond the last record: ignored
    list.Get(1).shift = {3, 4};
    list.Get(1).canvasRect = R2f(-3, 0, 643, 484);
    // The reset clears validity, triangles and shift but leaves canvasRect as it was. Code that
    // reads the canvas therefore has to look at the flags first, as an old rectangle can still
    // stand there.
    list.ResetFrame(1);
    EXPECT_FALSE(list.Get(1).isValid);
    EXPECT_TRUE(list.Get(1).triangles.empty());
    EXPECT_EQ(list.Get(1).shift, cv::Point2d(0, 0));
    EXPECT_EQ(list.Get(1).canvasRect, R2f(-3, 0, 643, 484));
    EXPECT_EQ(list.CountValid(), 0);
}

// One call of the union: start is the rectangle it begins with, limit the largest number of
// records it may take, and ok, count and out are the expected return value and outputs.
struct UnionCase
{
    const char* name;
    cv::Rect start;
    std::vector<cv::Rect2f> canvases; // one registered record each
    unsigned limit;
    bool ok;
    int count;
    cv::Rect2f out;
};

class UnionTest : public ::testing::TestWithParam<UnionCase>
{
};

TEST_P(UnionTest, UnitesTheRegisteredCanvasesUpToTheLimit)
{
    const UnionCase& c = GetParam();
    ListStructImageDS list;
    for (const cv::Rect2f& canvas : c.canvases) {
        StructImageDS r;
        r.isValid = r.isChecked = r.isRegistered = true;
        r.canvasRect = canvas;
        list.frames.push_back(r);
    }
    // Both outputs start with values no case expects, so the refused cases prove that they are
    // written with zeros and not just left alone.
    cv::Rect2f out(1, 2, 3, 4);
    int count = -1;
    EXPECT_EQ(list.RectangleEnglobingOfAll_BestFrames(out, c.start, count, c.limit), c.ok);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(out, c.out);
}

// In "one", 0 to 100 joined with -10 to 90 gives a width of 110, and 0 to 100 with 5 to 105 a
// height of 105. An empty start adds nothing to the union. A canvas of zero width is counted but
// does not stretch the result to -50. In "limitTwo" the records are taken in list order, so the
// third's -30 and the fourth's width of 300 never come in.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnionTest,
    ::testing::Values(
        UnionCase{"one", {0, 0, 100, 100}, {R2f(-10, 5, 100, 100)}, 10, true, 1, R2f(-10, 0, 110, 105)},
        UnionCase{"zeroStart", {0, 0, 0, 0}, {R2f(-10, 5, 100, 100)}, 10, true, 1, R2f(-10, 5, 100, 100)},
        UnionCase{"zeroWidthCounts", {0, 0, 100, 100}, {R2f(-50, 0, 0, 100)}, 10, true, 1, R2f(0, 0, 100, 100)},
        UnionCase{"limitZero", {0, 0, 100, 100}, {R2f(-10, 5, 100, 100)}, 0, false, 0, R2f(0, 0, 0, 0)},
        UnionCase{"empty", {0, 0, 100, 100}, {}, 10, false, 0, R2f(0, 0, 0, 0)},
        UnionCase{"limitTwo",
                  {0, 0, 100, 100},
                  {R2f(-1, 0, 100, 100), R2f(0, -2, 100, 100), R2f(-30, 0, 100, 100), R2f(0, 0, 300, 100)},
                  2,
                  true,
                  2,
                  R2f(-1, -2, 101, 102)}),
    [](const ::testing::TestParamInfo<UnionCase>& info) { return std::string(info.param.name); });

TEST(ListStructImageDS, NoFullyFlaggedRecordGivesNoUnion)
{
    ListStructImageDS list;
    StructImageDS r;
    r.isRegistered = r.isChecked = true; // not valid
    r.canvasRect = R2f(0, 0, 10, 10);
    list.frames = {r, r};
    cv::Rect2f out;
    int count = 5;
    // Registered and checked are not enough without valid. With no record taken, the start
    // rectangle is not handed back either: the result is all zeros.
    EXPECT_FALSE(list.RectangleEnglobingOfAll_BestFrames(out, {0, 0, 10, 10}, count, 2));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out, R2f(0, 0, 0, 0));
}

// ---- parameter record ---------------------------------------------------

TEST(AnalyzeDSParams, DefaultsKeysAndNumbersThatDoNotRead)
{
    const AnalyzeDSParams defaults;
    QStringList texts;
    for (const QVariant& v : defaults.toValues())
        texts << v.toString();
    // The texts stand in the order of keys(), so 20 belongs to want_stars= and 2 to sigma_stdev=.
    // A new parameter has to take the same place in both lists.
    EXPECT_EQ(texts, QStringList({"0", "20", "15", "1", "2", "0", "0"}));
    EXPECT_EQ(AnalyzeDSParams::keys(),
              QStringList({"align_method=", "want_stars=", "tracking_shift_max=", "stacking_method=", "sigma_stdev=",
                           "output_size=", "output_format="}));
    EXPECT_EQ(AnalyzeDSParams::sectionLine(), QStringLiteral("[analyze_ds_parameters]"));

    AnalyzeDSParams p;
    ASSERT_TRUE(AnalyzeDSParams::fromValues({"1", "12", "30", "3", "1.5", "1", "2"}, p));
    EXPECT_EQ(p.alignMethod, 1);
    EXPECT_EQ(p.wantStars, 12);
    EXPECT_EQ(p.trackingShiftMax, 30);
    EXPECT_EQ(p.stackingMethod, 3);
    EXPECT_EQ(p.sigmaStdev, 1.5);
    EXPECT_EQ(p.outputSize, 1);
    EXPECT_EQ(p.outputFormat, 2);
    // Two values where seven are needed: a short list is refused and not filled up with defaults.
    EXPECT_FALSE(AnalyzeDSParams::fromValues({"1", "2"}, p));
    // Text that is no number in an integer or the sigma factor: no record.
    EXPECT_FALSE(AnalyzeDSParams::fromValues({"0", "abc", "30", "3", "2", "1", "2"}, p));
    EXPECT_FALSE(AnalyzeDSParams::fromValues({"0", "20", "30", "3", "x", "1", "2"}, p));
    // Both unreadable records begin with 0, so the 1 of the last good record shows that a refused
    // one does not reach alignMethod, although its own text could be read.
    EXPECT_EQ(p.alignMethod, 1);
}

// ---- stars and search rectangles ---------------------------------------

TEST(DeepSkyStars, SearchRectangleIsTheGrownBoxCentredOnTheStar)
{
    StructSelectedStar s;
    s.x = 100.4;
    s.y = 60.0;
    s.starBox = cv::Rect(90, 50, 20, 16);
    s.searchMargin = 15;
    s.SetSearchRect();
    // The box grows by the margin on both sides: 20 + 2 x 15 = 50 wide and 16 + 2 x 15 = 46 high.
    // The box's own centre is at y = 58, so the tolerance of 1 around 60 tells centring on the
    // star from centring on the box. The tolerance is needed because the rectangle has whole
    // coordinates.
    EXPECT_EQ(s.searchRect.size(), cv::Size(50, 46));
    EXPECT_NEAR(s.searchRect.x + s.searchRect.width / 2.0, 100.4, 1.0);
    EXPECT_NEAR(s.searchRect.y + s.searchRect.height / 2.0, 60.0, 1.0);
    // An empty box has to clear the rectangle of the call before, not keep it or grow to the bare
    // margins.
    s.starBox = cv::Rect();
    s.SetSearchRect();
    EXPECT_EQ(s.searchRect, cv::Rect());
}

TEST(DeepSkyStars, MostlyInsideNeedsSixtyPercent)
{
    // The second rectangle is the one measured. At x = 90 half of its 20 columns lie inside, 50
    // percent; at x = 88 it is 12 of 20, and exactly 60 percent already passes.
    EXPECT_FALSE(Rect_MostlyInside({0, 0, 100, 100}, {90, 0, 20, 20}));
    EXPECT_TRUE(Rect_MostlyInside({0, 0, 100, 100}, {88, 0, 20, 20}));
    EXPECT_FALSE(Rect_MostlyInside({0, 0, 100, 100}, {200, 0, 20, 20}));
}

TEST(DeepSkyStars, ThreeStarsAreMeasuredInRectanglesClippedToTheFrame)
{
    const cv::Size size(200, 160);
    const std::vector<FieldStar> stars = {{30, 30, 20000, 1.8}, {150, 40, 20000, 1.8}, {100, 130, 20000, 1.8}};
    const cv::Mat frame = StarField_Render(stars, size, 1000, 0, {0, 0}, 0, 1);
    std::array<cv::Point2d, 3> p{};
    // The first rectangle reaches past the left and top edges.
    ASSERT_TRUE(DeepSky_Find3Stars(frame, {cv::Rect(-10, -10, 70, 70), cv::Rect(130, 20, 40, 40),
                                           cv::Rect(80, 110, 40, 40)},
                                   p));
    // The measure gives pixel centres at + 0.5.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(p[k].x, stars[k].x + 0.5, 0.2) << k;
        EXPECT_NEAR(p[k].y, stars[k].y + 0.5, 0.2) << k;
    }
    // A rectangle wholly outside finds nothing, and the stars after it are not measured.
    p = {};
    EXPECT_FALSE(DeepSky_Find3Stars(frame, {cv::Rect(0, 0, 60, 60), cv::Rect(300, 20, 40, 40),
                                            cv::Rect(80, 110, 40, 40)},
                                    p));
    // The first star's position stays in p although the call failed, so a caller has to go by the
    // return value and not by what p holds.
    EXPECT_NE(p[0], cv::Point2d());
    EXPECT_EQ(p[2], cv::Point2d());
}

// ---- registration -------------------------------------------------------

std::vector<StructTriangle> Triangles(const std::vector<cv::Point2d>& points)
{
    // Tries each set of three points once, in the order i < j < k, and drops those Build does not
    // accept. Six points give at most 20 triangles; fewer than three give none.
    std::vector<StructTriangle> out;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            for (std::size_t k = j + 1; k < points.size(); ++k) {
                StructTriangle t;
                t.Build(points[i], points[j], points[k], 50.0, 1.0, true);
                if (t.IsValid())
                    out.push_back(t);
            }
    return out;
}

TEST(DeepSkyRegister, ShiftsGiveTheFrameAndWindowCanvases)
{
    const int W = 640, H = 480;
    const std::vector<cv::Point2d> stars = {{100, 80}, {520, 120}, {300, 400}, {60, 350}, {580, 430}, {330, 200}};
    // Moves all the stars by d before the triangles are built, so a frame with this motion should
    // be found with a shift of d.
    auto moved = [&](const cv::Point2d& d) {
        std::vector<cv::Point2d> out;
        for (const cv::Point2d& p : stars)
            out.push_back(p + d);
        return Triangles(out);
    };
    ListStructImageDS list;
    list.frames.resize(3);
    // The reference is set by hand, with triangles, rectangle and flag together, in place of an
    // analysed reference frame.
    list.referenceTriangles = Triangles(stars);
    list.referenceRect = cv::Rect(0, 0, W, H);
    list.referenceIsValid = true;
    const cv::Rect2f frame = R2f(0, 0, float(W), float(H));
    list.SetFrameAnalysed(moved({10, -5}), frame, 0);
    list.SetFrameAnalysed(moved({0, 4}), frame, 1);
    // A frame whose stars match none of the reference's triangles.
    list.SetFrameAnalysed(Triangles({{10, 10}, {200, 10}, {10, 300}}), frame, 2);
    QStringList lines;
    DeepSkyReport report;
    report.log = [&](const QString& l) { lines << l; };
    cv::Rect2f canvas;
    // One frame without a match does not fail the run: it still ends as Done, the frame loses its
    // valid flag, and the log counts it from 1, so index 2 is reported as 3.
    ASSERT_EQ(DeepSky_Register(list, canvas, report), DeepSkyRun::Done);
    EXPECT_NEAR(list.Get(0).shift.x, 10, 1e-6);
    EXPECT_NEAR(list.Get(0).shift.y, -5, 1e-6);
    EXPECT_NEAR(list.Get(0).angle, 0, 1e-6);
    // Laid back by the shift (10, -5), the frame covers x from -10 to 630 and y from 5 to 485.
    // United with its own area at the origin this gives -10 to 640 and 0 to 485, so the canvas
    // grows on the sides the frame moves to and keeps the others.
    EXPECT_EQ(list.Get(0).canvasRect, R2f(-10, 0, W + 10, H + 5));
    EXPECT_EQ(list.Get(0).canvasOrigin, cv::Point2d(-10, 0));
    EXPECT_EQ(list.Get(1).canvasRect, R2f(0, -4, W, H + 4));
    // The union of the two registered canvases: left edge from the first, top edge -4 from the
    // second, bottom edge 485 from the first, hence a height of 489.
    EXPECT_EQ(canvas, R2f(-10, -4, W + 10, H + 9));
    EXPECT_FALSE(list.Get(2).isValid);
    EXPECT_TRUE(lines.contains(QStringLiteral("Warning :   no Coincidence found at   3")));
    EXPECT_TRUE(lines.contains(QStringLiteral("OK :   REGISTER :   input images  3     Registered  2    Please wait ...")));
}

// ---- laying and stacking -------------------------------------------------

TEST(DeepSkyStack, PlacementAInsetsTheReferenceAreaByTheCanvasOffset)
{
    const int W = 100, H = 60;
    cv::Rect source, destination;
    // The offset of 12 is cut from both sides, although the canvas grew on one only: 100 - 24 = 76
    // columns. The source starts at 24 because the canvas begins at -12, so the reference's column
    // 12 is its column 24.
    ASSERT_TRUE(DeepSky_PlacementA({W + 12, H}, {-12, 0}, {W, H}, false, {}, source, destination));
    EXPECT_EQ(destination, cv::Rect(12, 0, W - 24, H)); // columns 12 to W - 13
    EXPECT_EQ(source, cv::Rect(24, 0, W - 24, H));
    // Shifted right and down: the canvas starts at (0, 0), the whole area goes in.
    ASSERT_TRUE(DeepSky_PlacementA({W + 5, H + 3}, {0, 0}, {W, H}, false, {}, source, destination));
    EXPECT_EQ(destination, cv::Rect(0, 0, W, H));
    // Twice 60 is more than the width of 100, so no area is left and the placement is refused.
    EXPECT_FALSE(DeepSky_PlacementA({W + 60, H}, {-60, 0}, {W, H}, false, {}, source, destination));
}

// Frames written to a SER and opened in a stream of their own; the records
// are given their shifts and canvases by the test.
class DeepSkyStackTest : public ::testing::Test
{
protected:

    // Has to run before Register() and Request(). The first frame is read into currentImage
    // because Register() takes the frame size from there, and the list is filled last, once the
    // stream has its records.
    void Open(const std::vector<cv::Mat>& frames)
    {
        const QString ser = folder.file(QStringLiteral("frames.ser"));
        ASSERT_TRUE(Fixture_WriteSer(ser, frames, 0));
        ASSERT_EQ(stream.OpenVideoSER(ser, 1), unsigned(frames.size()));
        stream.FramesList_Init(stream.framesList, int(frames.size()));
        stream.framesCount = unsigned(frames.size());
        stream.SetLoadMode(SER_IS_LOADED);
        ASSERT_TRUE(stream.GetOneFrameFromStream(0, stream.currentImage));
        list.Fill_FromStream(&stream);
    }

    // Record i registered with the shift; its canvas as registration makes it.
    void Register(unsigned i, const cv::Point2d& shift)
    {
        StructImageDS& r = list.Get(i);
        r.isValid = r.isChecked = r.isRegistered = true;
        r.shift = shift;
        r.frameRect = R2f(0, 0, float(stream.currentImage.cols), float(stream.currentImage.rows));
        // The shift goes in negated, since a frame that moved by +10 is laid back by 10: its
        // canvas starts at -10. The angle is 0 here; tests with turned frames replace canvasRect
        // afterwards.
        ASSERT_TRUE(Calculate::Rect_ExpandForShiftRotate(r.frameRect, r.canvasRect, -shift.x, -shift.y, 0.0));
        r.canvasOrigin = cv::Point2d(r.canvasRect.x, r.canvasRect.y);
        int count = 0;
        // United again after each record, with the whole list as limit, so canvas covers all
        // records registered so far.
        list.RectangleEnglobingOfAll_BestFrames(canvas, cv::Rect(0, 0, stream.currentImage.cols,
                                                                 stream.currentImage.rows),
                                                count, unsigned(list.Size()));
    }

    void RegisterAll()
    {
        for (int i = 0; i < list.Size(); ++i)
            Register(unsigned(i), {0, 0});
    }

    // Copies canvas as it stands, so it has to be called after the last Register(). Fields not set
    // here keep their defaults.
    DeepSkyStackRequest Request(bool expand, double k = 2.0) const
    {
        DeepSkyStackRequest r;
        r.expand = expand;
        r.canvas = canvas;
        r.sigmaFactor = k;
        return r;
    }

    // The stream holds a pixmap: the application comes first.
    struct GuiFirst
    {
        // Members are built in the order of their declaration: gui has to stay above stream.
        GuiFirst() { Fixture_EnsureGuiApplication(); }
    } gui;
    TestFolder folder;
    OpenedStream stream{nullptr};
    ListStructImageDS list;
    cv::Rect2f canvas;
    QStringList lines;
    // Only the log is connected; the other callbacks stay empty until a test sets them.
    DeepSkyReport report{[this](const QString& l) { lines << l; }, {}, {}, {}};
};

TEST_F(DeepSkyStackTest, ExpandedMeanOfTheReferenceAndAShiftedFrame)
{
    const int W = 60, H = 20;
    Open({cv::Mat(H, W, CV_16UC1, cv::Scalar(1000)), cv::Mat(H, W, CV_16UC1, cv::Scalar(1000))});
    Register(0, {0, 0});
    Register(1, {10, 0});
    ASSERT_EQ(canvas, R2f(-10, 0, W + 10, H));
    DeepSkyStackResult weighted, unweighted;
    ASSERT_TRUE(DeepSkyStack_Mean(stream, list, Request(true), weighted, report));
    ASSERT_TRUE(DeepSkyStack_MeanUnweighted(stream, list, Request(true), unweighted, report));
    ASSERT_EQ(weighted.image.size(), cv::Size(W + 10, H));
    ASSERT_EQ(weighted.image.type(), CV_16UC1);
    EXPECT_EQ(weighted.stacked, 2u);
    auto at = [](const cv::Mat& m, int x) { return int(m.at<quint16>(H / 2, x)); };
    // Column 3 is x = -7 on the reference, which only the shifted frame reaches. The weighted mean
    // divides there by one frame, 1000, the unweighted one by both, 500.
    EXPECT_EQ(at(weighted.image, 3), 1000);        // the shifted frame alone
    EXPECT_EQ(at(weighted.image, W / 2), 1000);
    // Column 65 is x = 55, past the shifted frame's last column, 49, but still inside its canvas.
    // The empty band counts as laid, so both means give (1000 + 0) / 2.
    EXPECT_EQ(at(weighted.image, W + 5), 500);     // the reference with the empty band
    EXPECT_EQ(at(unweighted.image, 3), 500);
    EXPECT_EQ(at(unweighted.image, W / 2), 1000);
    EXPECT_EQ(at(unweighted.image, W + 5), 500);
}

TEST_F(DeepSkyStackTest, UnchangedMeanTakesTheInsetAreaOfAShiftedFrame)
{
    const int W = 60, H = 20;
    Open({cv::Mat(H, W, CV_16UC1, cv::Scalar(1000)), cv::Mat(H, W, CV_16UC1, cv::Scalar(3000))});
    Register(0, {0, 0});
    Register(1, {12, 0});
    DeepSkyStackResult result;
    ASSERT_TRUE(DeepSkyStack_Mean(stream, list, Request(false), result, report));
    ASSERT_EQ(result.image.size(), cv::Size(W, H));
    // The inset area runs from column 12 to 47. Inside it the mean is (1000 + 3000) / 2 = 2000; on
    // both sides just outside, the shifted frame adds neither value nor weight. at() takes the row
    // first.
    EXPECT_EQ(result.image.at<quint16>(5, 11), 1000);   // the reference alone
    EXPECT_EQ(result.image.at<quint16>(5, 12), 2000);   // both
    EXPECT_EQ(result.image.at<quint16>(5, W - 13), 2000);
    EXPECT_EQ(result.image.at<quint16>(5, W - 12), 1000);
}

// Five frames of 1000 and one pixel value per frame.
std::vector<cv::Mat> FramesWithPixel(const std::vector<int>& values, int type = CV_16UC1, int background = 1000)
{
    std::vector<cv::Mat> frames;
    for (int v : values) {
        cv::Mat f(12, 16, type, cv::Scalar::all(background));
        // A Rect takes x first, so this pixel is read back as at(5, 7). setTo works for any depth,
        // which lets the 8-bit test use the same helper.
        f(cv::Rect(7, 5, 1, 1)).setTo(cv::Scalar::all(v));
        frames.push_back(f);
    }
    return frames;
}

// A sigma factor with the value expected at the outlier's pixel after clipping.
struct SigmaCase
{
    double k;
    int expected;
};

class DeepSkySigmaTest : public DeepSkyStackTest, public ::testing::WithParamInterface<SigmaCase>
{
};

TEST_P(DeepSkySigmaTest, AnOutlierBeyondTheLimitTakesTheMean)
{
    Open(FramesWithPixel({1000, 1000, 1000, 1000, 6000}));
    RegisterAll();
    cv::Mat deviation, mean;
    ASSERT_EQ(DeepSky_StdDeviationOnePass(stream, list, Request(false), deviation, mean, report), 5u);
    // The mean is (4 x 1000 + 6000) / 5 = 2000 and the variance (4 x 1000² + 4000²) / 5 = 4000000,
    // so the deviation is 2000, divided by the full count of 5.
    EXPECT_EQ(mean.at<quint16>(5, 7), 2000);
    EXPECT_EQ(deviation.at<quint16>(5, 7), 2000);
    DeepSkyStackResult result;
    ASSERT_TRUE(DeepSkyStack_Sigma(stream, list, Request(false, GetParam().k), result, report));
    EXPECT_EQ(result.stacked, 5u);
    EXPECT_EQ(result.image.at<quint16>(5, 7), GetParam().expected);
    EXPECT_EQ(result.image.at<quint16>(0, 0), 1000);
}

// With k = 2 the limit is 2000 + 2 x 2000 = 6000: the outlier lies exactly on it and is kept, so
// the mean stays 2000. With 1.5 the limit is 5000, the outlier becomes 2000 and the result is (4 x
// 1000 + 2000) / 5 = 1200.
INSTANTIATE_TEST_SUITE_P(Factors, DeepSkySigmaTest, ::testing::Values(SigmaCase{2.0, 2000}, SigmaCase{1.5, 1200}));

TEST_F(DeepSkyStackTest, MedianAndMaximumOfThreeFrames)
{
    Open(FramesWithPixel({100, 5000, 120}));
    RegisterAll();
    DeepSkyStackResult median, maximum;
    ASSERT_TRUE(DeepSkyStack_Median(stream, list, Request(false), median, report));
    ASSERT_TRUE(DeepSkyStack_Maximum(stream, list, Request(false), maximum, report));
    EXPECT_EQ(median.image.at<quint16>(5, 7), 120);
    EXPECT_EQ(maximum.image.at<quint16>(5, 7), 5000);
    EXPECT_EQ(median.stacked, 3u);
}

TEST_F(DeepSkyStackTest, EightBitWhiteOnTheSixteenBitScaleOfEachMethod)
{
    Open(FramesWithPixel({255, 255, 255}, CV_8UC1, 255));
    RegisterAll();
    using Method = bool (*)(OpenedStream&, const ListStructImageDS&, const DeepSkyStackRequest&,
                            DeepSkyStackResult&, const DeepSkyReport&);
    // The methods widen 8 bits differently: the means and the maximum give 255 x 255 = 65025, the
    // median 255 x 257 = 65535. Bringing them to one factor would change the brightness of
    // existing results.
    const std::pair<Method, int> cases[] = {{DeepSkyStack_Mean, 65025},
                                            {DeepSkyStack_Maximum, 65025},
                                            {DeepSkyStack_Median, 65535},
                                            {DeepSkyStack_MeanUnweighted, 65025}};
    for (const auto& [method, expected] : cases) {
        DeepSkyStackResult r;
        ASSERT_TRUE(method(stream, list, Request(false), r, report));
        ASSERT_EQ(r.image.type(), CV_16UC1);
        EXPECT_EQ(r.image.at<quint16>(5, 7), expected);
    }
    DeepSkyStackResult sigma;
    // Run with an empty report: a stack has to work with no callback set. Sigma clipping widens
    // like the median.
    ASSERT_TRUE(DeepSkyStack_Sigma(stream, list, Request(false), sigma, {}));
    EXPECT_EQ(sigma.image.at<quint16>(5, 7), 65535);
}

TEST_F(DeepSkyStackTest, MedianCountsTheFramesThatEnteredASlice)
{
    // Checks the premise first: if 25 frames of this size were split without a remainder, the
    // counts below would prove nothing.
    const auto split = StackAccumulator::GroupSplit_FromFrameSize(640, 480, 1, 25);
    ASSERT_EQ(split.first * split.second, 24);
    Open(std::vector<cv::Mat>(25, cv::Mat(480, 640, CV_8UC1, cv::Scalar(40))));
    RegisterAll();
    DeepSkyStackResult r;
    ASSERT_TRUE(DeepSkyStack_Median(stream, list, Request(false), r, report));
    EXPECT_EQ(r.wanted, 25u);
    // The 25th frame finds no place in the groups, so it is wanted but not counted as stacked.
    EXPECT_EQ(r.stacked, 24u);
    EXPECT_EQ(r.image.at<quint16>(100, 100), 40 * 257);
}

TEST_F(DeepSkyStackTest, UnreadableFramesAreSkippedAndOneFrameIsNoStack)
{
    Open(FramesWithPixel({1000, 2000, 3000}));
    RegisterAll();
    // A dark of another size no longer fits: every frame is skipped.
    stream.darkImage = cv::Mat(4, 4, CV_16UC1, cv::Scalar(1));
    DeepSkyStackResult r;
    EXPECT_FALSE(DeepSkyStack_Mean(stream, list, Request(false), r, report));
    EXPECT_TRUE(r.image.empty());
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR 1 :   Read error at position :   2")));
    EXPECT_EQ(lines.last(), QStringLiteral("STOPPED :   No images stacked !"));
    stream.darkImage.release();

    lines.clear();
    // One valid record is left for the sigma stack, and after the next reset none for the mean;
    // both are refused before any frame is read. The two expected lines differ by one blank, and
    // the comparison is exact.
    for (int i = 1; i < 3; ++i)
        list.ResetFrame(unsigned(i));
    EXPECT_FALSE(DeepSkyStack_Sigma(stream, list, Request(false), r, report));
    EXPECT_EQ(lines, QStringList({"STOPPED :   Stack not possible !"}));
    lines.clear();
    list.ResetFrame(0);
    EXPECT_FALSE(DeepSkyStack_Mean(stream, list, Request(false), r, report));
    EXPECT_EQ(lines, QStringList({"STOPPED :    Stack not possible !"}));
}

TEST_F(DeepSkyStackTest, TurnedFramesAreLaidBackOnTheReference)
{
    const cv::Size size(320, 240);
    const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    const std::vector<FieldStar> stars = StarField_Stars(8, size, 30, 3);
    const cv::Point2d shift(6, -4);
    const double angle = 1.5;
    Open({StarField_Render(stars, size, 1000, 0, {0, 0}, 0, 1),
          StarField_Render(stars, size, 1000, 0, shift, angle, 1)});
    // Registers both frames unmoved, then gives record 1 its true motion. The translation is
    // worked out about the frame's centre, since a turn about another point would need another
    // shift.
    RegisterAll();
    StructImageDS& r = list.Get(1);
    r.shift = StarField_Translation(shift, angle, centre);
    r.angle = angle;
    ASSERT_TRUE(Calculate::Rect_ExpandForShiftRotate(r.frameRect, r.canvasRect, -r.shift.x, -r.shift.y, -angle));
    cv::Mat laid;
    cv::Point2d offset;
    cv::Mat frame;
    ASSERT_TRUE(stream.GetOneFrameFromStream(1, frame));
    ASSERT_TRUE(DeepSky_LayFrame(frame, r.canvasRect, r.shift, r.angle, laid, offset, {}));
    // The part of the laid canvas that covers the reference frame, so the same coordinates can be
    // used in both images below.
    const cv::Rect area = DeepSky_PlacementB(laid.size(), offset, size, false);
    ASSERT_EQ(area.size(), size);
    cv::Mat reference;
    ASSERT_TRUE(stream.GetOneFrameFromStream(0, reference));
    // Every star comes back where the reference has it.
    for (const FieldStar& s : stars) {
        const cv::Rect around(int(s.x) - 6, int(s.y) - 6, 13, 13);
        cv::Point peakAt, refAt;
        cv::minMaxLoc(laid(area)(around), nullptr, nullptr, nullptr, &peakAt);
        cv::minMaxLoc(reference(around), nullptr, nullptr, nullptr, &refAt);
        // Both peaks are counted from the same window corner, so their difference is the error in
        // place. A norm of 1 allows one pixel along an axis but not a diagonal step, 1.41.
        EXPECT_LE(cv::norm(peakAt - refAt), 1.0) << s.x << " " << s.y;
    }
}

// ---- frames in flight ---------------------------------------------------

bool SameImage(const cv::Mat& a, const cv::Mat& b)
{
    // Exact equality, without tolerance. Size and type are compared first because cv::norm needs
    // them alike, and two empty images of one type count as the same without calling it.
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

using StackMethod = std::function<bool(OpenedStream&, const ListStructImageDS&, const DeepSkyStackRequest&,
                                       DeepSkyStackResult&, const DeepSkyReport&)>;

// Passes its five arguments on, so that sigma clipping fits the StackMethod table of the other
// methods.
bool SigmaStack(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                DeepSkyStackResult& result, const DeepSkyReport& report)
{
    return DeepSkyStack_Sigma(stream, list, request, result, report);
}

// Six star fields of a video (read on the calling thread, laid on the pool),
// shifted and turned, registered as they move; record 4's canvas is too
// small for its frame, so its line comes amid the others.
class DeepSkyInFlightTest : public DeepSkyStackTest
{
protected:
    void SetUp() override
    {
        const cv::Size size(160, 120);
        const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
        const std::vector<FieldStar> stars = StarField_Stars(10, size, 15, 5);
        struct Motion
        {
            cv::Point2d shift;
            double angle;
        };
        const std::vector<Motion> motions = {{{0, 0}, 0},   {{3, -2}, 0.4}, {{-4, 5}, -0.3},
                                             {{6, 1}, 0.2}, {{-2, -6}, 0},  {{5, 4}, -0.5}};
        std::vector<cv::Mat> frames;
        for (std::size_t i = 0; i < motions.size(); ++i)
            frames.push_back(StarField_Render(stars, size, 1000, 40, motions[i].shift, motions[i].angle,
                                              unsigned(10 + i)));
        // A streak in frame 3 for the clipping to take out.
        frames[2](cv::Rect(20, 60, 120, 1)) += cv::Scalar(20000);
        Open(frames);
        for (std::size_t i = 0; i < motions.size(); ++i) {
            // Register() makes the canvas without the turn, so it is made again with the angle
            // just below, and the common canvas is united anew after the loop.
            Register(unsigned(i), StarField_Translation(motions[i].shift, motions[i].angle, centre));
            StructImageDS& r = list.Get(unsigned(i));
            r.angle = motions[i].angle;
            ASSERT_TRUE(Calculate::Rect_ExpandForShiftRotate(r.frameRect, r.canvasRect, -r.shift.x, -r.shift.y,
                                                             -r.angle));
        }
        int count = 0;
        list.RectangleEnglobingOfAll_BestFrames(canvas, cv::Rect(cv::Point(), size), count, unsigned(list.Size()));
        // Shrunk only after the union, so the common canvas keeps this frame's full extent and
        // only the laying through its own canvas, 100 x 100 for a frame of 160 x 120, goes wrong.
        list.Get(3).canvasRect = R2f(0, 0, 100, 100);
    }

    // What one stack returned, with its own copy of the log, so that runs can be compared after
    // the fixture's lines are cleared.
    struct Run
    {
        bool made = false;
        DeepSkyStackResult result;
        QStringList lines;
    };
    // Clears lines first, so run.lines holds this run alone. The request is a copy, and setting
    // framesInFlight does not touch the caller's.
    Run Stack(const StackMethod& method, DeepSkyStackRequest request, unsigned inFlight)
    {
        request.framesInFlight = inFlight;
        lines.clear();
        Run run;
        run.made = method(stream, list, request, run.result, report);
        run.lines = lines;
        return run;
    }
};

struct InFlightMethod
{
    const char* name;
    StackMethod method;
    bool expand;
    bool layError; // record 4 is laid through its own canvas
};

class DeepSkyInFlightMethodTest : public DeepSkyInFlightTest, public ::testing::WithParamInterface<InFlightMethod>
{
};

TEST_P(DeepSkyInFlightMethodTest, FramesInFlightStackAndLogAsOneAtATime)
{
    // The run with one frame in flight sets the standard for the others. It has to succeed
    // although record 4 may fail to be laid.
    const Run one = Stack(GetParam().method, Request(GetParam().expand), 1);
    ASSERT_TRUE(one.made) << one.lines.join('\n').toStdString();
    EXPECT_EQ(one.lines.contains(QStringLiteral("ERROR :   calcul error in Define_MatExpanded() !")),
              GetParam().layError)
        << one.lines.join('\n').toStdString();
    for (const unsigned inFlight : {2u, 4u, 0u}) {
        const Run several = Stack(GetParam().method, Request(GetParam().expand), inFlight);
        ASSERT_TRUE(several.made) << inFlight;
        EXPECT_TRUE(SameImage(several.result.image, one.result.image)) << inFlight;
        EXPECT_EQ(several.result.stacked, one.result.stacked) << inFlight;
        // The whole lists are compared, so the order of the lines counts: the error of record 4
        // must keep its place even when a later frame is laid sooner.
        EXPECT_EQ(several.lines, one.lines) << inFlight;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, DeepSkyInFlightMethodTest,
    ::testing::Values(InFlightMethod{"Mean", DeepSkyStack_Mean, false, true},
                      InFlightMethod{"MeanExpanded", DeepSkyStack_Mean, true, true},
                      InFlightMethod{"MeanUnweighted", DeepSkyStack_MeanUnweighted, true, false},
                      InFlightMethod{"Median", DeepSkyStack_Median, false, true},
                      InFlightMethod{"Maximum", DeepSkyStack_Maximum, true, false},
                      InFlightMethod{"Sigma", SigmaStack, false, true}),
    [](const ::testing::TestParamInfo<InFlightMethod>& info) { return std::string(info.param.name); });

// Sigma clipping keeps its first pass's laid frames while they fit the
// budget and lays the others again: every budget gives the same stack and
// log, that of the two passes laid separately.
TEST_F(DeepSkyInFlightTest, SigmaGivesOneStackWhateverItsBudgetKeeps)
{
    // The passes one after the other, laying every frame twice.
    cv::Mat deviation, mean, low, high, separate;
    // Five of the six records: the one with the small canvas drops out of both passes.
    ASSERT_EQ(DeepSky_StdDeviationOnePass(stream, list, Request(false), deviation, mean, report), 5u);
    // The factors of 2.0 have to match the default of Request(), or the stacks below would be
    // clipped at other limits.
    stream.SigmaClip_Limits(mean, low, high, deviation, 2.0, 2.0);
    ASSERT_EQ(DeepSky_StdDeviationCalculate(stream, list, Request(false), separate, low, high, mean, report), 5u);
    const QStringList separateLines = lines;
    // About one laid frame: 160 x 120 with ten pixels of room each way, two bytes a pixel, 44200
    // bytes. A budget of one byte is too small for any frame, and the last budget is about two
    // frames' worth.
    const std::size_t laidBytes = std::size_t(170 * 130 * 2);
    for (const std::size_t budget : {std::size_t(0), std::size_t(1), 2 * laidBytes}) {
        DeepSkyStackRequest request = Request(false);
        request.memoryBudget = budget;
        const Run run = Stack(SigmaStack, request, 3);
        ASSERT_TRUE(run.made) << budget;
        EXPECT_TRUE(SameImage(run.result.image, separate)) << budget;
        EXPECT_EQ(run.lines, separateLines) << budget;
    }
}

// A stop asked for while the second pass takes record 3: the pass ends
// there, with frames after it in flight, and nothing follows its line.
TEST_F(DeepSkyInFlightTest, AStopEndsThePassAtTheRecordItIsAskedFor)
{
    int events = 0, stopAt = -1;
    report.events = [&] { ++events; };
    // A negative stopAt switches the stop off, so the first run can count all events.
    report.stopRequested = [&] { return stopAt >= 0 && events >= stopAt; };
    // The first pass's events: one per record; then one between the passes.
    ASSERT_TRUE(Stack(SigmaStack, Request(false), 1).made);
    const int perRun = events;
    ASSERT_EQ(perRun, 2 * 6 + 1);
    for (const unsigned inFlight : {1u, 4u}) {
        events = 0;
        // Six events of the first pass, one between the passes and three of the second: the stop
        // falls on its third record.
        stopAt = 6 + 1 + 3;
        const Run run = Stack(SigmaStack, Request(false), inFlight);
        EXPECT_FALSE(run.made) << inFlight;
        EXPECT_TRUE(run.result.image.empty());
        ASSERT_FALSE(run.lines.isEmpty());
        EXPECT_EQ(run.lines.last(), QStringLiteral("STOPPED :   by user at image  3 !")) << inFlight;
        // The single error line comes from the first pass. In the second, record 4 lies after the
        // stop, and its line must not appear even if the frame was already in flight.
        EXPECT_EQ(run.lines.count(QStringLiteral("ERROR :   calcul error in Define_MatExpanded() !")), 1) << inFlight;
        // No event may follow the one that led to the stop.
        EXPECT_EQ(events, stopAt) << inFlight;
    }
}

} // namespace
