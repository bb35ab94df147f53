// The calibration masters' step shared by the master panel and the offset,
// dark and flat batch: each method on files and on a video, the first
// frames only, the offset taken off and 8-bit frames brought to 16 bits.
#include "detect/MasterFrame.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "StreamFixtures.h"
#include "detect/Calculate2.h"
#include "support/TestImages.h"

namespace {

// x + 3 y: below 100, so every frame value stays inside its depth.
cv::Mat Pattern(int type)
{
    cv::Mat pattern(10, 12, type);
    for (int y = 0; y < pattern.rows; ++y)
        for (int x = 0; x < pattern.cols; ++x) {
            if (type == CV_8UC1)
                pattern.at<uchar>(y, x) = uchar((x + 3 * y) % 40);
            else
                pattern.at<ushort>(y, x) = ushort(x + 3 * y);
        }
    return pattern;
}

struct MasterRow {
    const char* name;
    MasterFrameInput::Method method;
    bool video;
    int type;
    // Added to the pattern frame by frame; the fourth is past the count of 3.
    int values[4];
    int offset;
    // The master's level above the pattern (x 257 for 8-bit frames).
    int level;
};

const MasterRow kRows[] = {
    {"median of files", MasterFrameInput::Median, false, CV_16UC1, {1000, 4000, 1600, 60000}, 0, 1600},
    {"median of a video", MasterFrameInput::Median, true, CV_16UC1, {1000, 4000, 1600, 60000}, 0, 1600},
    {"mean of files", MasterFrameInput::Mean, false, CV_16UC1, {1000, 4000, 1600, 60000}, 0, 2200},
    {"mean of a video", MasterFrameInput::Mean, true, CV_16UC1, {1000, 4000, 1600, 60000}, 0, 2200},
    {"sigma clipping keeping all", MasterFrameInput::SigmaClipping, false, CV_16UC1, {1000, 4000, 1600, 60000}, 0,
     2200},
    {"median less its offset", MasterFrameInput::Median, false, CV_16UC1, {1000, 4000, 1600, 60000}, 500, 1100},
    {"mean of 8-bit files", MasterFrameInput::Mean, false, CV_8UC1, {10, 40, 16, 200}, 0, 22},
};

class MasterFrameTest : public ::testing::TestWithParam<MasterRow>
{
protected:
    void SetUp() override { Fixture_EnsureGuiApplication(); }
    TestFolder folder;
};

TEST_P(MasterFrameTest, StacksTheFirstFramesByItsMethod)
{
    const MasterRow& row = GetParam();
    std::vector<cv::Mat> frames;
    for (int value : row.values)
        frames.push_back(Pattern(row.type) + cv::Scalar(value));
    MasterFrameInput input;
    input.method = row.method;
    input.count = 3;
    input.colorId = 1;
    input.sigmaFactor = 5.0;
    if (row.video) {
        input.video = folder.file(QStringLiteral("frames.ser"));
        ASSERT_TRUE(Fixture_WriteSer(input.video, frames, 0));
    } else {
        input.files = Fixture_WritePngList(folder.path(), frames);
    }
    if (row.offset != 0)
        input.offset = cv::Mat(10, 12, row.type, cv::Scalar(row.offset));

    QStringList lines;
    Calculate2 stacker([&lines](const QString& line) { lines << line; });
    cv::Mat master;
    ASSERT_TRUE(MasterFrame_Stack(stacker, input, master)) << lines.join('\n').toStdString();

    cv::Mat expected;
    const double scale = row.type == CV_8UC1 ? 257.0 : 1.0;
    const cv::Mat level = Pattern(row.type) + cv::Scalar(row.level);
    level.convertTo(expected, CV_16UC1, scale);
    EXPECT_TRUE(TestImage_Same(master, expected));
}

TEST(MasterFrame, AFailedStackLeavesTheMasterUntouched)
{
    Fixture_EnsureGuiApplication();
    MasterFrameInput input;
    input.files = QStringList{QStringLiteral("/nonexistent/a.png"), QStringLiteral("/nonexistent/b.png")};
    Calculate2 stacker([](const QString&) {});
    cv::Mat master(2, 2, CV_16UC1, cv::Scalar(7));
    EXPECT_FALSE(MasterFrame_Stack(stacker, input, master));
    EXPECT_EQ(master.at<ushort>(1, 1), 7);
}

INSTANTIATE_TEST_SUITE_P(Methods, MasterFrameTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<MasterRow>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
