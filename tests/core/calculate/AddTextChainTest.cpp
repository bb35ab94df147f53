// The text tool's image step: the grey frame, and 8 bits for the batch.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_AddTextChain.h"
#include "support/TestImages.h"

namespace {

// One frame setting: widths in pixels, with side used for both left and right, and the grey level
// on the 8-bit scale whatever the depth of the image.
struct FrameRow {
    int type;
    int top, bottom, side, level;
    bool eightBits;
};

class AddTextChainRows : public ::testing::TestWithParam<FrameRow>
{
};

TEST_P(AddTextChainRows, FrameOfTheLevelThenTheDepth)
{
    const FrameRow row = GetParam();
    const cv::Mat image = TestImage_Random(23, 17, row.type, 8);
    AddTextChainValues v;
    v.top = row.top;
    v.bottom = row.bottom;
    v.side = row.side;
    v.frameLevel = row.level;
    v.eightBits = row.eightBits;
    cv::Mat out;
    ASSERT_TRUE(Calculate::AddTextChain_Apply(image, out, v));
    const bool sixteen = image.depth() == CV_16U;
    cv::Mat expected;
    // The level is spread to 16 bits by 257, since 255 x 257 = 65535; level 128 becomes 32896.
    cv::copyMakeBorder(image, expected, row.top, row.bottom, row.side, row.side, cv::BORDER_CONSTANT,
                       cv::Scalar::all(sixteen ? row.level * 257.0 : row.level));
    // Dividing by the same 257 brings the frame back to its 8-bit level, 32896 to 128. An 8-bit
    // image has nothing to reduce.
    if (row.eightBits && sixteen)
        expected.convertTo(expected, CV_8U, 1.0 / 257.0);
    EXPECT_TRUE(TestImage_Same(out, expected));
    // For the row with top 3, bottom 0 and side 1 this is 25 x 20.
    EXPECT_EQ(out.size(), cv::Size(23 + 2 * row.side, 17 + row.top + row.bottom));
    EXPECT_EQ(v.HasFrame(), row.top != 0 || row.bottom != 0 || row.side != 0);
}

// The rows without a frame check that HasFrame is false; the last of them must still be reduced to
// 8 bits.
INSTANTIATE_TEST_SUITE_P(Rows, AddTextChainRows,
                         ::testing::Values(FrameRow{CV_8UC1, 0, 0, 0, 0, false}, FrameRow{CV_8UC1, 10, 20, 5, 255, true},
                                           FrameRow{CV_16UC1, 3, 0, 1, 128, false},
                                           FrameRow{CV_16UC1, 3, 0, 1, 128, true},
                                           FrameRow{CV_8UC3, 0, 7, 0, 1, false},
                                           FrameRow{CV_16UC3, 1, 1, 1, 254, true},
                                           FrameRow{CV_16UC3, 0, 0, 0, 0, true}));

// A frame is asked for, so there would be work to do if the image were not empty.
TEST(AddTextChain, EmptyImageLeavesTheOutput)
{
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(4));
    AddTextChainValues v;
    v.top = 3;
    EXPECT_FALSE(Calculate::AddTextChain_Apply(cv::Mat(), out, v));
    EXPECT_EQ(out.at<uchar>(0, 0), 4);
}

}  // namespace
