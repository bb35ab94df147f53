/*
 * Checks how frames are gathered for stacking, either as running sums that Calculate2 divides into
 * a mean, or as group means written to temporary 16-bit slice files. A test sets the mode first,
 * sets the group split where it needs one, adds frames, and then reads slices back or asks for the
 * mean. Slices land in the shared temp folder, so accumulators that wrote some are cleared before
 * their test ends. GroupSplitTest covers the separate rule that derives frames per group and
 * number of groups from frame size and frame count.
 */
#include "detect/Calculate2.h"
#include "detect/StackAccumulator.h"
#include "io/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/TestImages.h"

namespace {

// One frame size and count with the split expected for it. In the rows below perGroup * groups
// never exceeds frames: 37 frames split as 7 x 5 leave two out.
struct SplitCase
{
    int width;
    int height;
    int channels;
    int frames;
    int perGroup;
    int groups;
};

// GoogleTest finds this operator through the namespace of SplitCase and uses it to print the
// parameter of a failing case, which would otherwise show as raw bytes.
std::ostream& operator<<(std::ostream& os, const SplitCase& c)
{
    return os << c.width << "x" << c.height << "x" << c.channels << " n=" << c.frames;
}

} // namespace

class GroupSplitTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(GroupSplitTest, FollowsTheSplitTables)
{
    const SplitCase c = GetParam();
    // The pair holds frames per group first and the number of groups second. A swap would go
    // unseen on the 12 x 12 row but not on 30 x 13.
    const auto split = StackAccumulator::GroupSplit_FromFrameSize(c.width, c.height, c.channels, c.frames);
    EXPECT_EQ(split.first, c.perGroup);
    EXPECT_EQ(split.second, c.groups);
}

// Frame sizes in 16-bit slice megabytes: 5000 x 5000 = 50 MB, 5000 x 1000 = 10 MB,
// 10000 x 6000 = 120 MB, 10000 x 10000 = 200 MB, 15000 x 15000 = 450 MB.
INSTANTIATE_TEST_SUITE_P(Sizes, GroupSplitTest,
                         ::testing::Values(SplitCase{5000, 5000, 1, 15, 1, 15}, SplitCase{10000, 6000, 1, 15, 2, 7}, SplitCase{5000, 1000, 1, 19, 1, 19},
                                           SplitCase{5000, 1000, 1, 20, 2, 10}, SplitCase{5000, 1000, 1, 25, 2, 12},
                                           SplitCase{5000, 1000, 1, 150, 12, 12},
                                           SplitCase{5000, 1000, 1, 400, 30, 13},
                                           SplitCase{10000, 6000, 1, 5, 1, 5}, SplitCase{10000, 6000, 1, 14, 2, 7},
                                           SplitCase{10000, 10000, 1, 37, 7, 5},
                                           SplitCase{10000, 10000, 1, 100, 20, 5},
                                           SplitCase{10000, 10000, 1, 5, 1, 5},
                                           SplitCase{15000, 15000, 1, 50, 1, 1},
                                           // 8-bit colour counted as 16-bit slices: 6000 x 4000 x 3 x 2 = 144 MB.
                                           SplitCase{6000, 4000, 3, 15, 2, 7}));

TEST(StackAccumulator, SlicesHoldGroupMeansIn16Bits)
{
    // The accumulator takes count, width, height, while cv::Mat takes rows first, so 4, 3 here
    // goes with Mat(3, 4) below.
    StackAccumulator eight(1, 4, 3, CV_8UC1, QDir::tempPath());
    ASSERT_TRUE(eight.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    ASSERT_TRUE(eight.AddFrame(cv::Mat(3, 4, CV_8UC1, cv::Scalar(255)), cv::Rect()));
    cv::Mat slice;
    ASSERT_TRUE(eight.ReadTempFile(0, slice));
    EXPECT_EQ(slice.type(), CV_16UC1);
    // 8-bit levels are widened by 257, so white stays white: 255 * 257 = 65535.
    EXPECT_EQ(slice.at<unsigned short>(1, 1), 65535);
    eight.Clear();

    StackAccumulator sixteen(2, 4, 3, CV_16UC1, QDir::tempPath());
    ASSERT_TRUE(sixteen.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    sixteen.SetGroupSplit(2, 1);
    ASSERT_TRUE(sixteen.AddFrame(cv::Mat(3, 4, CV_16UC1, cv::Scalar(1000)), cv::Rect()));
    // The first of two frames only fills the group; nothing is listed until the second completes
    // it.
    EXPECT_TRUE(sixteen.GetTempFileList().isEmpty());
    ASSERT_TRUE(sixteen.AddFrame(cv::Mat(3, 4, CV_16UC1, cv::Scalar(1002)), cv::Rect()));
    ASSERT_TRUE(sixteen.ReadTempFile(0, slice));
    // (1000 + 1002) / 2 = 1001.
    EXPECT_EQ(slice.at<unsigned short>(2, 3), 1001);
    EXPECT_FALSE(sixteen.ReadTempFile(1, slice));
    sixteen.Clear();
}

// Seven groups of two hold 14 frames. The fifteenth is still accepted and counted, but starts no
// eighth slice, so a caller can feed a whole sequence without stopping at the last group.
TEST(StackAccumulator, FramesBeyondTheGroupsAreCountedAndIgnored)
{
    StackAccumulator acc(15, 8, 8, CV_16UC1, QDir::tempPath());
    ASSERT_TRUE(acc.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    acc.SetGroupSplit(2, 7);
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(acc.AddFrame(cv::Mat(8, 8, CV_16UC1, cv::Scalar(i * 100)), cv::Rect()));
    EXPECT_EQ(acc.GetTempFileList().size(), 7);
    EXPECT_EQ(acc.GetFramesSeen(), 15);
    // A frame of another size or type is refused.
    StackAccumulator odd(3, 8, 8, CV_16UC1, QDir::tempPath());
    ASSERT_TRUE(odd.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    // The three refusals differ from the accumulator in width, in depth and in channel count, one
    // at a time.
    EXPECT_FALSE(odd.AddFrame(cv::Mat(8, 9, CV_16UC1, cv::Scalar(1)), cv::Rect()));
    EXPECT_FALSE(odd.AddFrame(cv::Mat(8, 8, CV_8UC1, cv::Scalar(1)), cv::Rect()));
    EXPECT_FALSE(odd.AddFrame(cv::Mat(8, 8, CV_16UC3, cv::Scalar::all(1)), cv::Rect()));
    acc.Clear();
    EXPECT_TRUE(acc.GetTempFileList().isEmpty());
}

TEST(StackAccumulator, ClearDeletesOnlyItsOwnSlices)
{
    const QString folder = QDir::tempPath();
    // Named like a slice but made by someone else.
    const QString foreign = QDir(folder).filePath(QStringLiteral("STACK_TMPforeign0001.png"));
    {
        // The inner scope closes the file before the accumulators start working in the same
        // folder.
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A second live accumulator shares the folder, so deleting by name pattern instead of by own
    // list would take its slice too.
    StackAccumulator other(1, 4, 4, CV_8UC1, folder);
    ASSERT_TRUE(other.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    ASSERT_TRUE(other.AddFrame(cv::Mat(4, 4, CV_8UC1, cv::Scalar(3)), cv::Rect()));
    const QString othersSlice = other.GetTempFileList().value(0);

    StackAccumulator acc(3, 4, 4, CV_8UC1, folder);
    ASSERT_TRUE(acc.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(acc.AddFrame(cv::Mat(4, 4, CV_8UC1, cv::Scalar(i)), cv::Rect()));
    // The names are copied before the deletion, since they are needed afterwards to look for the
    // files.
    const QStringList mine = acc.GetTempFileList();
    ASSERT_EQ(mine.size(), 3);
    acc.DeleteTempFiles();
    for (const QString& name : mine)
        EXPECT_FALSE(QFileInfo::exists(name));
    // Clear after DeleteTempFiles must cope with slices that are already gone, and still leave the
    // others' files alone.
    acc.Clear();
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo::exists(othersSlice));
    other.Clear();
    EXPECT_FALSE(QFileInfo::exists(othersSlice));
    // No accumulator owns this file, so the test removes it itself.
    QFile::remove(foreign);
}

// Two-channel and four-channel frames are refused when the mode is set, not when the first frame
// arrives.
TEST(StackAccumulator, ModesAndTypesRefused)
{
    StackAccumulator two(2, 4, 4, CV_8UC2, QDir::tempPath());
    EXPECT_FALSE(two.SetStackingMode(StackAccumulator::ModeCount));
    StackAccumulator four(2, 4, 4, CV_16UC4, QDir::tempPath());
    EXPECT_FALSE(four.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    StackAccumulator other(2, 4, 4, CV_16UC1, QDir::tempPath());
    EXPECT_FALSE(other.SetStackingMode(5));
    // A refused mode is stored all the same, so GetMode does not reveal the failure; the return
    // value of SetStackingMode does. Adding frames and taking the mean then fail as well.
    EXPECT_EQ(other.GetMode(), 5);
    EXPECT_FALSE(other.AddFrame(cv::Mat(4, 4, CV_16UC1, cv::Scalar(1)), cv::Rect(0, 0, 4, 4)));
    cv::Mat mean;
    EXPECT_FALSE(Calculate2::MeanFromAccumulator(other, mean));
}

TEST(StackAccumulator, WeightedCanvasMeanLeavesUncoveredPixelsAtZero)
{
    StackAccumulator acc(2, 6, 5, CV_16UC1, QDir::tempPath());
    ASSERT_TRUE(acc.SetStackingMode(StackAccumulator::ModeExpanded));
    const cv::Mat frame(3, 4, CV_16UC1, cv::Scalar(100));
    // An empty rectangle and one of another size than the frame are both refused before anything
    // is summed, as the zero count and zero weights show.
    EXPECT_FALSE(acc.AddFrame(frame, cv::Rect(0, 0, 0, 0)));
    EXPECT_FALSE(acc.AddFrame(frame, cv::Rect(0, 0, 3, 3)));
    EXPECT_EQ(acc.GetCount(), 0);
    EXPECT_EQ(cv::countNonZero(acc.GetWeightMat()), 0);
    ASSERT_TRUE(acc.AddFrame(frame, cv::Rect(0, 0, 4, 3)));
    // The first frame covers columns 0 to 3 and rows 0 to 2, the second columns 2 to 5 and rows 2
    // to 4. They overlap only in row 2, columns 2 and 3, where the mean is (100 + 300) / 2 = 200;
    // elsewhere the divisor is the one frame that lies there.
    ASSERT_TRUE(acc.AddFrame(cv::Mat(3, 4, CV_16UC1, cv::Scalar(300)), cv::Rect(2, 2, 4, 3)));
    cv::Mat mean;
    ASSERT_TRUE(Calculate2::MeanFromAccumulator(acc, mean));
    EXPECT_EQ(mean.type(), CV_32FC1);
    EXPECT_FLOAT_EQ(mean.at<float>(0, 0), 100.0f);
    EXPECT_FLOAT_EQ(mean.at<float>(2, 3), 200.0f);
    EXPECT_FLOAT_EQ(mean.at<float>(4, 5), 300.0f);
    EXPECT_FLOAT_EQ(mean.at<float>(0, 5), 0.0f);
    EXPECT_FLOAT_EQ(mean.at<float>(4, 0), 0.0f);

    StackAccumulator counted(2, 4, 3, CV_8UC3, QDir::tempPath());
    ASSERT_TRUE(counted.SetStackingMode(StackAccumulator::ModeCount));
    ASSERT_TRUE(counted.AddFrame(cv::Mat(3, 4, CV_8UC3, cv::Scalar(10, 20, 30)), cv::Rect()));
    ASSERT_TRUE(counted.AddFrame(cv::Mat(3, 4, CV_8UC3, cv::Scalar(11, 20, 30)), cv::Rect()));
    // The refused frame must leave sum and count alone, or the mean of 10 and 11 below would not
    // be 10.5.
    EXPECT_FALSE(counted.AddFrame(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)), cv::Rect()));
    ASSERT_TRUE(Calculate2::MeanFromAccumulator(counted, mean));
    EXPECT_FLOAT_EQ(mean.at<cv::Vec3f>(1, 1)[0], 10.5f);
    EXPECT_TRUE(counted.CreateFirstMat().empty());
}

TEST(StackAccumulator, ColourCanvasMeanIsZeroOnEveryChannelWhereNoFrameLies)
{
    StackAccumulator acc(2, 6, 5, CV_16UC3, QDir::tempPath());
    ASSERT_TRUE(acc.SetStackingMode(StackAccumulator::ModeWeighted));
    ASSERT_TRUE(acc.AddFrame(cv::Mat(3, 4, CV_16UC3, cv::Scalar(100, 200, 300)), cv::Rect(0, 0, 4, 3)));
    ASSERT_TRUE(acc.AddFrame(cv::Mat(3, 4, CV_16UC3, cv::Scalar(300, 400, 500)), cv::Rect(2, 2, 4, 3)));
    cv::Mat mean;
    ASSERT_TRUE(Calculate2::MeanFromAccumulator(acc, mean));
    ASSERT_EQ(mean.type(), CV_32FC3);
    EXPECT_EQ(mean.at<cv::Vec3f>(0, 0), cv::Vec3f(100, 200, 300));
    EXPECT_EQ(mean.at<cv::Vec3f>(2, 3), cv::Vec3f(200, 300, 400));
    EXPECT_EQ(mean.at<cv::Vec3f>(4, 5), cv::Vec3f(300, 400, 500));
    // Points are x first, unlike the row-first at calls above: Point(1, 3) is row 3, column 1,
    // just left of the second frame.
    for (const cv::Point uncovered : {cv::Point(5, 0), cv::Point(4, 1), cv::Point(0, 4), cv::Point(1, 3)})
        EXPECT_EQ(mean.at<cv::Vec3f>(uncovered), cv::Vec3f(0, 0, 0)) << uncovered;
    // NaN is the one value unequal to itself, so comparing the mean with itself finds it. The
    // reshape to one channel is needed because countNonZero takes single-channel input only.
    EXPECT_EQ(cv::countNonZero(mean.reshape(1) != mean.reshape(1)), 0);  // no NaN anywhere
}

// A placed frame enters its group as on a zero canvas holding it at its place;
// the group's slice is written in the background and listed once written.
TEST(StackAccumulator, PlacedFramesSumAsOnAZeroCanvas)
{
    StackAccumulator acc(4, 6, 5, CV_16UC1, QDir::tempPath());
    ASSERT_TRUE(acc.SetStackingMode(StackAccumulator::ModeMedianOfMeans));
    acc.SetGroupSplit(2, 2);
    // This frame covers columns 2 to 5 and rows 1 to 3 of the 6 x 5 canvas.
    ASSERT_TRUE(acc.AddPlacedFrame(cv::Mat(3, 4, CV_16UC1, cv::Scalar(1000)), cv::Rect(2, 1, 4, 3)));
    ASSERT_TRUE(acc.AddFrame(cv::Mat(5, 6, CV_16UC1, cv::Scalar(3000)), cv::Rect()));
    // Refused: outside the canvas, another size than the rectangle, another type.
    EXPECT_FALSE(acc.AddPlacedFrame(cv::Mat(3, 4, CV_16UC1, cv::Scalar(1)), cv::Rect(3, 1, 4, 3)));
    EXPECT_FALSE(acc.AddPlacedFrame(cv::Mat(3, 4, CV_16UC1, cv::Scalar(1)), cv::Rect(0, 0, 3, 4)));
    EXPECT_FALSE(acc.AddPlacedFrame(cv::Mat(3, 4, CV_8UC1, cv::Scalar(1)), cv::Rect(0, 0, 4, 3)));
    // Waiting comes before reading, so that the background write of the first slice has finished.
    ASSERT_TRUE(acc.WaitForSlices());
    cv::Mat slice;
    ASSERT_TRUE(acc.ReadTempFile(0, slice));
    // Both frames lie here, giving (1000 + 3000) / 2 = 2000. At the next two points only the full
    // frame does, yet the divisor stays 2, giving 1500; the weighted canvas would give 3000 there.
    EXPECT_EQ(slice.at<unsigned short>(2, 3), 2000);
    EXPECT_EQ(slice.at<unsigned short>(0, 3), 1500);
    EXPECT_EQ(slice.at<unsigned short>(2, 1), 1500);
    // The three refused frames are not counted.
    EXPECT_EQ(acc.GetFramesSeen(), 2);

    StackAccumulator mean(2, 6, 5, CV_16UC1, QDir::tempPath());
    ASSERT_TRUE(mean.SetStackingMode(StackAccumulator::ModeWeighted));
    // Size, place and type all fit, so the refusal comes from the mode: placed frames are not
    // taken in the weighted one.
    EXPECT_FALSE(mean.AddPlacedFrame(cv::Mat(3, 4, CV_16UC1, cv::Scalar(1)), cv::Rect(0, 0, 4, 3)));
    acc.Clear();
}
