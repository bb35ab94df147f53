// Frame records, analysis records and the frame-list operations of the source.
#include <gtest/gtest.h>

#include <QStringList>

#include "io/OpenedStream.h"
#include "io/StructImageInVideo.h"
#include "StreamFixtures.h"

namespace {
// A source is given a list of frame records without opening any file, so the list operations can
// be tried on hand-set values. Tests write qualities, flags or positions straight into framesList,
// call an operation, then read back the order, the ranks or the captured log lines. A record's
// index names its frame in the stream and survives sorting, while its rank is renumbered by the
// sorts. A quality of -1 stands for a frame not graded. Later helpers add a reference and shifted
// best frames for the rectangle computations.
struct RecordsSource {
    // Members are initialised in the order they are declared, so the comma expression sets up the
    // GUI application before the stream is built. Moving this line below stream would reverse
    // that.
    bool app = (Fixture_EnsureGuiApplication(), true);
    OpenedStream stream{nullptr};
    QStringList log;
    explicit RecordsSource(int count)
    {
        // The callback captures this, so the object has to stay where it was built; a copy's
        // stream would go on writing into the first object's log.
        stream.SetLogCallbacks([this](const QString& line) { log << line; });
        stream.framesCount = std::uint32_t(count);
        stream.FramesList_Init(stream.framesList, count);
    }
    // Writes by place in the list, not by stream index, so it has to run before a sort if the two
    // are to agree. It must not be given more qualities than there are records.
    void Grade(const std::vector<double>& qualities)
    {
        for (std::size_t i = 0; i < qualities.size(); ++i) {
            stream.framesList[i].quality = qualities[i];
            // A negative quality leaves the frame ungraded, so -1 in a test's list marks a frame
            // without analysis.
            stream.framesList[i].valid = qualities[i] >= 0;
        }
    }
    std::vector<unsigned> Indices() const
    {
        std::vector<unsigned> v;
        for (const auto& r : stream.framesList)
            v.push_back(r.index);
        return v;
    }
    std::vector<int> Ranks() const
    {
        std::vector<int> v;
        for (const auto& r : stream.framesList)
            v.push_back(r.rank);
        return v;
    }
};
}  // namespace

TEST(FrameRecords, InitGivesCheckedUngradedRecordsInStreamOrder)
{
    RecordsSource s(4);
    // Set by hand so that the second Init has something to clear; a new list drops the
    // registration made on the old one.
    s.stream.registered = true;
    s.stream.FramesList_Init(s.stream.framesList, 4);
    EXPECT_FALSE(s.stream.registered);
    ASSERT_EQ(s.stream.framesList.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        const auto& r = s.stream.framesList[i];
        EXPECT_TRUE(r.checked);
        EXPECT_FALSE(r.valid);
        EXPECT_FALSE(r.best);
        EXPECT_EQ(r.index, i);
        EXPECT_EQ(r.rank, int(i));
        EXPECT_EQ(r.quality, -1.0);
        EXPECT_EQ(r.quality2, -1.0);
        EXPECT_EQ(r.objectRect.area(), 0);
    }
    EXPECT_TRUE(s.stream.FramesList_IsRankEqualIndex());
}

TEST(FrameRecords, SortByQualityIsStableAndRenumbersRanks)
{
    RecordsSource s(4);
    s.Grade({0.2, 0.9, 0.2, -1});
    s.stream.FramesList_SortByQuality();
    // Best first: frame 1 with 0.9 leads, frames 0 and 2 tie at 0.2 and keep their stream order,
    // and the ungraded frame 3 comes last.
    EXPECT_EQ(s.Indices(), (std::vector<unsigned>{1, 0, 2, 3}));
    EXPECT_EQ(s.Ranks(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(s.stream.FramesList_IsSortedByIndex(s.stream.framesList));
    // Ranks now follow the places 0 to 3 while the first record has index 1, so rank and index no
    // longer agree.
    EXPECT_FALSE(s.stream.FramesList_IsRankEqualIndex());
}

TEST(FrameRecords, SortByIndexPutsGradedFramesFirst)
{
    RecordsSource s(4);
    const std::vector<unsigned> indices{4, 1, 3, 0};
    const std::vector<double> qualities{0.5, -1, 0.2, -1};
    for (int i = 0; i < 4; ++i) {
        s.stream.framesList[i].index = indices[i];
        // The valid flag is left false here, so the sort has to tell graded frames from ungraded
        // ones by quality alone.
        s.stream.framesList[i].quality = qualities[i];
    }
    s.stream.FramesList_SortByIndex();
    // Frames 4 and 3 are graded and come first as 3, 4; the ungraded 1 and 0 follow as 0, 1. Each
    // group is in index order, so the whole list need not be.
    EXPECT_EQ(s.Indices(), (std::vector<unsigned>{3, 4, 0, 1}));
    EXPECT_EQ(s.Ranks(), (std::vector<int>{0, 1, 2, 3}));
}

TEST(FrameRecords, ResetAnalysisKeepsOrderAndSetsRankToIndex)
{
    RecordsSource s(3);
    s.Grade({0.1, 0.7, 0.4});
    s.stream.framesList[2].checked = false;
    s.stream.framesList[1].best = true;
    s.stream.framesList[1].x = 7;
    s.stream.framesList[1].objectValue = 3;
    // The unchecked frame 2 takes part in the sort as well: 0.7, 0.4, 0.1 gives the order 1, 2, 0
    // that the reset must keep.
    s.stream.FramesList_SortByQuality();
    s.stream.FramesList_ResetAnalysis(s.stream.framesList, false);
    EXPECT_EQ(s.Indices(), (std::vector<unsigned>{1, 2, 0}));
    for (const auto& r : s.stream.framesList) {
        // After the reset the rank tells the stream index and no longer the place in the list: the
        // first record has rank 1.
        EXPECT_EQ(r.rank, int(r.index));
        EXPECT_FALSE(r.valid);
        EXPECT_FALSE(r.best);
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.objectValue, 0.0);
        EXPECT_EQ(r.quality, -1.0);
    }
    EXPECT_FALSE(s.stream.framesList[1].checked);  // index 2 stays rejected
    // With true the check marks are restored too, which brings the rejected frame back and makes
    // the count 3.
    s.stream.FramesList_ResetAnalysis(s.stream.framesList, true);
    EXPECT_EQ(s.stream.CountFramesChecked(), 3u);
}

TEST(FrameRecords, CheckOneFrameOnN)
{
    RecordsSource ten(10);
    // Keeps positions 0 and 5 of the ten and returns how many stay checked.
    EXPECT_EQ(ten.stream.CheckOneFrameOnN(5), 2u);
    EXPECT_EQ(ten.stream.GetUncheckedFramePositions(), (std::vector<unsigned>{1, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(ten.stream.framesList[1].quality, -1.0);

    RecordsSource nine(9);
    nine.stream.framesList[3].checked = false;
    // Nine frames with a step of 5 are refused: the result is 0 and the marks stay as they were,
    // so the frame unchecked above is still the one missing. A step of 0 is answered the same way.
    EXPECT_EQ(nine.stream.CheckOneFrameOnN(5), 0u);
    EXPECT_EQ(nine.stream.CountFramesChecked(), 8u);  // unchanged
    EXPECT_EQ(nine.stream.CheckOneFrameOnN(0), 0u);
}

TEST(FrameRecords, CheckFramesInRangeClampsAndClearsQualities)
{
    RecordsSource s(10);
    s.Grade({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // The bounds count from 1 and include both ends: 3 is position 2, and 100 is clamped to the
    // last of the ten frames. Positions 0 and 1 keep their mark and their quality; the others lose
    // both.
    s.stream.CheckFramesInRange(3, 100, false);
    for (unsigned p = 0; p < 10; ++p) {
        EXPECT_EQ(s.stream.IsFrameChecked(p), p < 2) << p;
        EXPECT_EQ(s.stream.framesList[p].quality, p < 2 ? 1.0 : -1.0) << p;
    }
    // Checks positions 8 and 9 again, which with the untouched 0 and 1 makes 4.
    s.stream.CheckFramesInRange(9, 10, true);
    EXPECT_EQ(s.stream.CountFramesChecked(), 4u);
    EXPECT_EQ(s.stream.GetFirstCheckedFrame(), 0);
    s.stream.UncheckAllFrames();
    EXPECT_EQ(s.stream.GetFirstCheckedFrame(), -1);
    // This frame still had quality 1.0 from the start, so unchecking everything clears qualities
    // as well as marks.
    EXPECT_EQ(s.stream.framesList[0].quality, -1.0);
    s.stream.CheckAllFrames();
    EXPECT_EQ(s.stream.CountFramesChecked(), 10u);
}

TEST(FrameRecords, QueriesOutOfRangeAnswerFalse)
{
    RecordsSource empty(0);
    EXPECT_FALSE(empty.stream.IsFrameChecked(0));
    EXPECT_TRUE(empty.stream.FramesList_IsSortedByIndex(empty.stream.framesList));
    RecordsSource s(3);
    EXPECT_FALSE(s.stream.IsFrameChecked(3));
    EXPECT_FALSE(s.stream.IsBestFrame(5));
    // Position 7 lies beyond the three records and is ignored, so the count below comes from
    // position 1 alone.
    s.stream.SetBestFlag(7);
    s.stream.SetBestFlag(1);
    EXPECT_EQ(s.stream.CountBestFrames(), 1u);
    EXPECT_EQ(s.stream.CountBestFramesChecked(), 0u);  // not graded
    // A best frame enters the checked count when it is graded too; Init has already set its check
    // mark.
    s.stream.framesList[1].valid = true;
    EXPECT_EQ(s.stream.CountBestFramesChecked(), 1u);
    s.stream.ClearBestFlags();
    EXPECT_EQ(s.stream.CountBestFrames(), 0u);
}

TEST(FrameRecords, CheckedFramesSortedByQuality)
{
    RecordsSource one(3);
    one.Grade({0.1, -1, -1});
    std::vector<unsigned> out;
    // One graded frame is too few: at least two that are both checked and graded are needed,
    // otherwise the call warns and returns false.
    EXPECT_FALSE(one.stream.GetCheckedFrames_SortedByQuality(out));
    EXPECT_EQ(one.log.value(0), QStringLiteral("WARNING :   less than 2 images available and checked !"));
    EXPECT_EQ(one.Indices(), (std::vector<unsigned>{0, 1, 2}));  // not sorted

    RecordsSource s(5);
    s.Grade({0.3, 0.8, -1, 0.5, 0.1});
    s.stream.framesList[4].checked = false;
    EXPECT_TRUE(s.stream.GetCheckedFrames_SortedByQuality(out));
    // The result holds places in the list after the sort, not stream indices. The order becomes 1,
    // 3, 0, 4, 2; place 3 is left out as unchecked and place 4 as ungraded, so places 0, 1, 2
    // remain and stand for frames 1, 3 and 0.
    EXPECT_EQ(out, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(s.Indices()[0], 1u);
    EXPECT_TRUE(s.log.isEmpty());
}

TEST(FrameRecords, CheckedFileNamesOnlyForLists)
{
    RecordsSource s(3);
    s.stream.filesList = QStringList{"a.png", "b.png", "c.png"};
    s.stream.framesList[1].checked = false;
    // The names are there, but the load mode does not say that a list is loaded, so none are
    // returned until the mode is set.
    EXPECT_TRUE(s.stream.GetCheckedFileNames().isEmpty());
    s.stream.SetLoadMode(FILES_ARE_LOADED);
    EXPECT_EQ(s.stream.GetCheckedFileNames(), (QStringList{"a.png", "c.png"}));
}

namespace {
void SetReference(OpenedStream& stream, int cols, int rows, int x, int y, double dx = 0, double dy = 0)
{
    stream.reference.defined = true;
    // The size of this image is the size of the rectangles computed later; cv::Mat takes rows
    // before columns, unlike this function's parameters.
    stream.reference.image = cv::Mat::zeros(rows, cols, CV_8UC1);
    stream.reference.x = x;
    stream.reference.y = y;
    stream.reference.dx = dx;
    stream.reference.dy = dy;
}
void SetFrame(OpenedStream& stream, unsigned n, int x, int y, double dx, double dy)
{
    auto& r = stream.framesList[n];
    r.x = x;
    r.y = y;
    r.dx = dx;
    r.dy = dy;
    // Both flags are set so that the record counts as a graded best frame; the records left alone
    // are skipped by the rectangle search.
    r.best = true;
    r.valid = true;
}
}  // namespace

TEST(FrameRecords, BestFramesRectangles)
{
    RecordsSource s(3);
    SetReference(s.stream, 200, 150, 50, 40, 0.25, 0.5);
    SetFrame(s.stream, 0, 50, 40, 0.25, 0.5);
    cv::Rect crop, expand;
    unsigned count = 0;
    // A maxBest of 0 sets no limit. The frame sits exactly on the reference, fractions included,
    // so its shift is zero and neither rectangle loses or gains a pixel.
    EXPECT_TRUE(s.stream.RectanglesOfAll_BestFrames(crop, expand, count, 0, false));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(crop, cv::Rect(0, 0, 200, 150));
    EXPECT_EQ(expand, cv::Rect(0, 0, 200, 150));

    // A frame found 10 right and 4 lower is moved back by (-10, -4).
    SetFrame(s.stream, 2, 60, 44, 0.25, 0.5);
    EXPECT_TRUE(s.stream.RectanglesOfAll_BestFrames(crop, expand, count, 0, false));
    EXPECT_EQ(count, 2u);
    // The common part is 190 by 146 from the origin, and once something has moved it is drawn in
    // by one pixel on each side, giving 188 by 144 at (1, 1). The expanded rectangle is the plain
    // union, with no such border.
    EXPECT_EQ(crop, cv::Rect(1, 1, 200 - 10 - 2, 150 - 4 - 2));
    EXPECT_EQ(expand, cv::Rect(-10, -4, 210, 154));

    // maxBest 2 stops at the second best frame.
    SetFrame(s.stream, 1, 30, 30, 0, 0);
    EXPECT_TRUE(s.stream.RectanglesOfAll_BestFrames(crop, expand, count, 2, false));
    // Three frames are best by now, so a count of 2 shows that the limit ended the search.
    EXPECT_EQ(count, 2u);
}

TEST(FrameRecords, BestFramesExpandLimitedToTenthMargin)
{
    RecordsSource s(3);
    SetReference(s.stream, 1000, 800, 500, 400);
    SetFrame(s.stream, 0, 500 + 300, 400 + 200, 0, 0);  // moved by (-300, -200)
    SetFrame(s.stream, 1, 500 - 300, 400 - 200, 0, 0);  // moved by (+300, +200)
    cv::Rect crop, expand;
    unsigned count = 0;
    EXPECT_TRUE(s.stream.RectanglesOfAll_BestFrames(crop, expand, count, 0, true));
    // The union would reach from (-300, -200) over 1600 by 1200. The last argument caps the margin
    // at a tenth of the image on each side, 100 across and 80 down.
    EXPECT_EQ(expand, cv::Rect(-100, -80, 1200, 960));
    // The cap leaves the common part alone: 300 to 700 across and 200 to 600 down, less one pixel
    // on each side.
    EXPECT_EQ(crop, cv::Rect(301, 201, 398, 398));
}

TEST(FrameRecords, BestFramesRefusals)
{
    RecordsSource s(2);
    // Filled with values beforehand so that the checks show a refusal clearing the outputs instead
    // of leaving old ones behind.
    cv::Rect crop(1, 2, 3, 4), expand(1, 2, 3, 4);
    unsigned count = 9;
    EXPECT_FALSE(s.stream.RectanglesOfAll_BestFrames(crop, expand, count, 0, false));
    EXPECT_EQ(s.log.value(0), QStringLiteral("WARNING : no best images are defined !"));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(crop, cv::Rect());

    // Frames that do not overlap leave no common part.
    SetReference(s.stream, 100, 100, 0, 0);
    SetFrame(s.stream, 0, 0, 0, 0, 0);
    // The shift of 150 is wider than the 100-pixel image, so the intersection is empty; the union
    // is dropped as well.
    SetFrame(s.stream, 1, 150, 0, 0, 0);
    EXPECT_FALSE(s.stream.RectanglesOfAll_BestFrames(crop, expand, count, 0, false));
    EXPECT_EQ(crop, cv::Rect());
    EXPECT_EQ(expand, cv::Rect());
}

TEST(FrameRecords, QualityOutliersAndOutOfImage)
{
    RecordsSource s(3);
    s.Grade({1.0, 2.0, 1.0});
    for (auto& r : s.stream.framesList)
        r.quality2 = 1.0;
    // Expected ratio 1: the frame with ratio 2 is an outlier.
    EXPECT_EQ(s.stream.Qualities_ResetRatioOutliers(s.stream.framesList, 1, 1, 0.8, 0.4, true), 1);
    // The outlier was second and is now last, so the list has been sorted again with its new
    // quality. The values 0.6 and 0.3 are three quarters of the 0.8 and 0.4 passed in.
    EXPECT_DOUBLE_EQ(s.stream.framesList.back().quality, 0.6);
    EXPECT_DOUBLE_EQ(s.stream.framesList.back().quality2, 0.3);

    RecordsSource t(2);
    t.Grade({1.0, 1.0});
    t.stream.currentImage = cv::Mat::zeros(100, 100, CV_8UC1);
    SetReference(t.stream, 100, 100, 10, 10);
    // The rectangle from 10 to 40 moves to 80 to 110 and leaves the 100-pixel image. Frame 0, at
    // (0, 0), moves it to start exactly at the corner, which still counts as inside.
    t.stream.framesList[1].x = 80;  // moved right by 70: out of the image
    EXPECT_EQ(t.stream.Qualities_ResetOutOfImage(t.stream.framesList, cv::Rect(10, 10, 30, 30), 1.0, 2.0, false), 1);
    EXPECT_DOUBLE_EQ(t.stream.framesList[1].quality, 0.6);
    EXPECT_DOUBLE_EQ(t.stream.framesList[1].quality2, 1.2);
    // An empty rectangle tests nothing, so no frame is changed.
    EXPECT_EQ(t.stream.Qualities_ResetOutOfImage(t.stream.framesList, cv::Rect(), 1.0, 2.0, false), 0);
}

TEST(FrameRecords, FreeRecordFunctions)
{
    std::vector<StructImageInVideo> list(3);
    list[1].valid = true;
    list[1].best = true;
    list[1].index = 9;
    list[1].quality = 0.5;
    list[1].checked = false;
    FramesList_ResetRecord(list, 1);
    EXPECT_FALSE(list[1].valid);
    EXPECT_FALSE(list[1].best);
    // The index is set back to the record's place in the list, so resetting a record of a sorted
    // list gives it another stream index. The check mark is kept.
    EXPECT_EQ(list[1].index, 1u);
    EXPECT_EQ(list[1].rank, 1);
    EXPECT_EQ(list[1].quality, -1.0);
    EXPECT_FALSE(list[1].checked);
    FramesList_ResetRecord(list, 3);  // ignored

    double m1 = 0, m2 = 0, n1 = 0, n2 = 0;
    list[0].valid = list[2].valid = true;
    FramesList_SetQualities(list, 0, 4.0, 40.0);
    FramesList_SetQualities(list, 2, 2.0, 20.0);
    FramesList_SetQualities(list, 1, 9.0, 90.0);  // not graded: ignored
    EXPECT_EQ(list[1].quality, -1.0);
    EXPECT_TRUE(FramesList_QualityStats(list, m1, m2, n1, n2));
    // The means run over records 0 and 2: (4 + 2) / 2 is 3 and (40 + 20) / 2 is 30.
    EXPECT_DOUBLE_EQ(m1, 3.0);
    EXPECT_DOUBLE_EQ(m2, 30.0);
    EXPECT_DOUBLE_EQ(n1, 2.0);
    EXPECT_DOUBLE_EQ(n2, 20.0);
    list[2].checked = false;
    // With record 2 unchecked a single usable frame is left and the call fails, yet it has written
    // to its outputs, so a caller must look at the result first.
    EXPECT_FALSE(FramesList_QualityStats(list, m1, m2, n1, n2));
    EXPECT_DOUBLE_EQ(m1, 4.0);  // undivided
}

TEST(AnalysisRecords, TargetKeepsItsOwnCopies)
{
    StructTarget target;
    EXPECT_EQ(target.searchMargin, 16);
    cv::Mat frame(20, 20, CV_8UC1, cv::Scalar(5));
    // A view into frame that shares its pixels. Overwriting frame afterwards would show in the
    // target if Set had kept the view instead of copying.
    const cv::Mat region = frame(cv::Rect(2, 3, 8, 6));
    target.Set(cv::Rect(2, 3, 8, 6), 4, region, region, 30, 10, 25);
    frame.setTo(200);
    EXPECT_EQ(target.image.at<unsigned char>(0, 0), 5);
    EXPECT_EQ(target.image2.at<unsigned char>(0, 0), 5);
    EXPECT_EQ(target.w, 8);
    EXPECT_EQ(target.position, 4);
    EXPECT_EQ(target.searchMargin, 30);
    target.Clear();
    EXPECT_TRUE(target.image.empty());
    EXPECT_TRUE(target.image2.empty());
    EXPECT_EQ(target.x + target.w + target.position, 0);
    // Clear goes back to the starting settings 16, 10 and 20, not to zero.
    EXPECT_EQ(target.searchMargin, 16);
    EXPECT_EQ(target.auxParam, 10);
    EXPECT_EQ(target.backgroundAdjust, 20);
}

TEST(AnalysisRecords, ReferenceResetAndPositions)
{
    RecordsSource s(2);
    SetReference(s.stream, 50, 40, 12, 7, 0.5, -0.25);
    s.stream.reference.auxList.push_back(cv::Rect(1, 1, 4, 4));
    EXPECT_TRUE(s.stream.IsReferenceDefined());
    // The position is the whole part plus a signed fraction: 12 + 0.5 across and 7 - 0.25 down.
    EXPECT_EQ(s.stream.GetReferencePosition_Subpixel(), cv::Point2d(12.5, 6.75));
    s.stream.framesList[1].x = 3;
    s.stream.framesList[1].dy = 0.5;
    EXPECT_EQ(s.stream.GetFramePosition_Subpixel(1), cv::Point2d(3, 0.5));
    s.stream.reference.Reset();
    EXPECT_FALSE(s.stream.IsReferenceDefined());
    EXPECT_TRUE(s.stream.reference.auxList.empty());
    EXPECT_EQ(s.stream.reference.x, 0);
    s.stream.reference.defined = true;  // a flag without an image is no reference
    EXPECT_FALSE(s.stream.IsReferenceDefined());
}
