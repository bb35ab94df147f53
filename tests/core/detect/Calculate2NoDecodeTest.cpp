// File lists stacked without decode parameters (colour code 0, the batch
// masters' AUTO): grey and colour image files are read as they are, as with
// the code of their data.
#include "detect/Calculate2.h"

#include <gtest/gtest.h>

#include "StreamFixtures.h"
#include "support/TestImages.h"

namespace {

struct NoDecodeCase {
    int type;
    int dataColorId;  // 1 grey, 2 colour as stored
};

class Calculate2NoDecodeTest : public ::testing::TestWithParam<NoDecodeCase>
{
protected:
    void SetUp() override { Fixture_EnsureGuiApplication(); }
    TestFolder folder;
};

TEST_P(Calculate2NoDecodeTest, ListsWithoutDecodeParametersAreReadAsTheyAre)
{
    const NoDecodeCase c = GetParam();
    std::vector<cv::Mat> frames;
    for (int n = 0; n < 5; ++n)
        frames.push_back(TestImage_Random(9, 7, c.type, uint64_t(20 + n)));
    const QStringList files = Fixture_WritePngList(folder.path(), frames);
    Calculate2 stacker;
    cv::Mat autoMedian, dataMedian, autoMean, dataMean;
    ASSERT_TRUE(stacker.MedianOfFiles_withMean(files, autoMedian, 0, 1, cv::Mat(), 0, 1.0));
    ASSERT_TRUE(stacker.MedianOfFiles_withMean(files, dataMedian, c.dataColorId, 1, cv::Mat(), 0, 1.0));
    EXPECT_TRUE(TestImage_Same(autoMedian, dataMedian));
    ASSERT_TRUE(stacker.MeanOfFiles(files, 0, autoMean, 0, 1, cv::Mat(), 1.0));
    ASSERT_TRUE(stacker.MeanOfFiles(files, 0, dataMean, c.dataColorId, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(TestImage_Same(autoMean, dataMean));
    EXPECT_EQ(autoMean.channels(), CV_MAT_CN(c.type));
}

INSTANTIATE_TEST_SUITE_P(Types, Calculate2NoDecodeTest,
                         ::testing::Values(NoDecodeCase{CV_8UC1, 1}, NoDecodeCase{CV_16UC1, 1},
                                           NoDecodeCase{CV_8UC3, 2}, NoDecodeCase{CV_16UC3, 2}));

}  // namespace
