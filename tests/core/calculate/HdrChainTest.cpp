// The HDR tools' chain: the range carried to the image's scale, the levels
// measured or given, and the batch's crop and automatic levels before it,
// against the library calls they are made of.
#include <gtest/gtest.h>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_HdrChain.h"
#include "calculate/Calculate_Tone.h"
#include "support/TestImages.h"

namespace {

// The factor between the scales is 257. Going up, 100 becomes 25700; going down the result is
// truncated, so 1000 / 257 = 3.89 gives 3 and 40000 gives 155. Equal scales leave the value alone.
TEST(HdrChain, RangeForTheImageScale)
{
    const struct {
        int range;
        bool rangeIs16, imageIs16;
        int expected;
    } rows[] = {{100, false, true, 25700}, {1000, true, false, 3}, {40, false, false, 40}, {2570, true, true, 2570},
                {0, false, true, 0},       {160, false, true, 41120}, {40000, true, false, 155}};
    for (const auto& row : rows)
        EXPECT_EQ(Calculate::HdrChain_RangeForImage(row.range, row.rangeIs16, row.imageIs16), row.expected)
            << row.range;
}

struct HdrRow {
    int type;
    int intensity, saturation, range;
    // Tells which scale the range was given on, independently of the image's own depth.
    bool rangeIs16Bits;
    // Chooses between levels measured in the image and the black and white points handed over with
    // the values.
    bool measure;
};

class HdrChainRows : public ::testing::TestWithParam<HdrRow>
{
};

// Rebuilds the chain by hand, with the levels and the range worked out first and passed to the
// compression, and expects identical pixels.
TEST_P(HdrChainRows, EqualsHighDynamicRange)
{
    const HdrRow row = GetParam();
    const cv::Mat image = TestImage_Random(45, 31, row.type, 13);
    HdrChainValues v;
    v.intensity = row.intensity;
    v.saturation = row.saturation;
    v.range = row.range;
    v.rangeIs16Bits = row.rangeIs16Bits;
    v.measureLevels = row.measure;
    // Given levels: those of a larger image the region belongs to.
    v.black = 3.0;
    // The white point follows the image's depth. With measuring on, these given levels must have
    // no effect, because the expected image then uses the measured ones.
    v.white = image.depth() == CV_16U ? 65000.0 : 250.0;
    double black = v.black, white = v.white;
    // Viewed as one channel, the image yields a single darkest and brightest value over all its
    // colours, not one pair per channel.
    if (row.measure)
        cv::minMaxLoc(image.reshape(1), &black, &white);
    const int range = Calculate::HdrChain_RangeForImage(row.range, row.rangeIs16Bits, image.depth() == CV_16U);
    cv::Mat out, expected;
    ASSERT_TRUE(Calculate::HdrChain_Apply(image, out, v));
    ASSERT_TRUE(Calculate::HighDynamicRange(image, expected, row.intensity, row.saturation, black, white, range));
    EXPECT_TRUE(TestImage_Same(out, expected));
}

// The rows mix depths, channel counts and both scales of the range. The 8-bit colour row has its
// 16-bit 1000 reduced to 3, and the 16-bit row with 100 has it raised to 25700.
INSTANTIATE_TEST_SUITE_P(Rows, HdrChainRows,
                         ::testing::Values(HdrRow{CV_8UC1, 10, 0, 0, false, true}, HdrRow{CV_8UC1, 25, 0, 40, false, false},
                                           HdrRow{CV_16UC1, 40, 0, 100, false, true},
                                           HdrRow{CV_16UC1, 20, 0, 2570, true, false},
                                           HdrRow{CV_8UC3, 25, 30, 1000, true, true},
                                           HdrRow{CV_16UC3, 15, -20, 0, true, true},
                                           HdrRow{CV_16UC3, 30, 140, 40000, true, false}));

TEST(HdrChain, NeutralIsThePanelsRestingValues)
{
    HdrChainValues v;
    EXPECT_TRUE(v.IsNeutral());
    // How levels are found and which scale the range uses do not change a picture by themselves,
    // so neither flag ends neutrality.
    v.measureLevels = false;
    v.rangeIs16Bits = true;
    EXPECT_TRUE(v.IsNeutral());
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the list could not be deduced without a common one.
    for (auto change : {+[](HdrChainValues& c) { c.intensity = 11; }, +[](HdrChainValues& c) { c.saturation = -1; },
                        +[](HdrChainValues& c) { c.range = 1; }}) {
        // A fresh object for each change, so that one value alone must end neutrality.
        HdrChainValues c;
        change(c);
        EXPECT_FALSE(c.IsNeutral());
    }
}

// A uniform image and a range beyond the scale are refused; the batch's
// step then keeps the image before the compression.
TEST(HdrChain, RefusalsAndTheBatchStepAroundThem)
{
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(9));
    HdrChainValues v;
    v.intensity = 25;
    // A uniform image has equal black and white levels, which leaves no span to compress.
    EXPECT_FALSE(Calculate::HdrChain_Apply(cv::Mat(20, 20, CV_16UC1, cv::Scalar(700)), out, v));
    EXPECT_FALSE(Calculate::HdrChain_Apply(cv::Mat(), out, v));
    // On the 8-bit scale 300 corresponds to 300 * 257 = 77100, more than a 16-bit sample can hold.
    v.range = 300;
    const cv::Mat image = TestImage_Random(40, 30, CV_16UC1, 5);
    EXPECT_FALSE(Calculate::HdrChain_Apply(image, out, v));
    EXPECT_EQ(out.at<uchar>(0, 0), 9);

    HdrBatchChainValues batch;
    batch.hdr = v;
    batch.compress = true;
    batch.autoLevels = true;
    batch.crop = cv::Rect(2, 3, 30, 20);
    // The batch reports success although its compression step is refused with these values; the
    // crop and the automatic levels still reach the output.
    ASSERT_TRUE(Calculate::HdrChain_ApplyBatch(image, out, batch));
    cv::Mat levelled;
    // The reference crops first and takes the levels from the cropped pixels alone. The clone
    // gives them a buffer of their own.
    Calculate::AutoLevels_Inner(image(batch.crop).clone(), levelled);
    EXPECT_TRUE(TestImage_Same(out, levelled));
}

}  // namespace
