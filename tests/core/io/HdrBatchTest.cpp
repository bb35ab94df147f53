// The HDR batch's record and its step on one image: crop, automatic levels
// and the compression with its range carried to the image's scale, against
// the direct library calls.
#include <gtest/gtest.h>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_HdrChain.h"
#include "calculate/Calculate_Tone.h"
#include "io/HdrBatch.h"
#include "io/LocalContrastParams.h"
#include "support/TestImages.h"

namespace {

// The expected result from the library itself. Black and white are the smallest and largest sample
// over all channels, and range must already be on the image's own scale.
cv::Mat HdrBatchDirect(const cv::Mat& image, const HdrParams& v, int range)
{
    double black = 0, white = 0;
    cv::minMaxLoc(image.reshape(1), &black, &white);
    cv::Mat out;
    EXPECT_TRUE(Calculate::HighDynamicRange(image, out, v.intensity, v.colorsaturation, black, white, range));
    return out;
}

TEST(HdrBatch, NothingOnGivesTheImage)
{
    const cv::Mat image = TestImage_Random(40, 30, CV_16UC3, 3);
    cv::Mat result;
    // Default parameters have no crop, levels or compression switched on, so the step must still
    // deliver an image, equal to the input.
    EXPECT_TRUE(Calculate::HdrChain_ApplyBatch(image, result, HDRparams().ChainValues()));
    EXPECT_TRUE(TestImage_Same(result, image));
}

// The range reaches the compression on the image's own scale.
TEST(HdrBatch, RangeIsCarriedToTheImageDepth)
{
    struct Row {
        int type;
        int range;
        bool for16Bits;
        int reaches;
    };
    // Changing depth uses the factor 257: 100 on the 8-bit scale becomes 25700 for a 16-bit image,
    // and 1000 on the 16-bit scale becomes 3 for an 8-bit one, the fraction of 3.89 being dropped.
    // Where scale and depth agree the range passes unchanged.
    const Row rows[] = {{CV_16UC1, 100, false, 25700}, {CV_8UC1, 1000, true, 3}, {CV_8UC3, 40, false, 40},
                        {CV_16UC3, 2570, true, 2570}};
    for (const Row& row : rows) {
        const cv::Mat image = TestImage_Random(48, 32, row.type, 11);
        HDRparams p;
        p.hdrOn = true;
        p.hdr.intensity = 25;
        p.hdr.adjustrange = row.range;
        p.hdr.rangeisfor16bits = row.for16Bits;
        p.hdr.colorsaturation = 30;
        cv::Mat result;
        ASSERT_TRUE(Calculate::HdrChain_ApplyBatch(image, result, p.ChainValues()));
        EXPECT_TRUE(TestImage_Same(result, HdrBatchDirect(image, p.hdr, row.reaches))) << row.range;
    }
}

// 300 on the 8-bit scale is 77100 on 16 bits, beyond what the compression
// takes: the step still succeeds, with the image before the compression.
TEST(HdrBatch, RangeBeyondTheScaleLeavesTheLevelledImage)
{
    const cv::Mat image = TestImage_Random(40, 30, CV_16UC1, 5);
    HDRparams p;
    p.hdrOn = true;
    p.hdr.adjustrange = 300;
    p.hdr.rangeisfor16bits = false;
    p.autoLevels = true;
    cv::Mat result, levelled;
    EXPECT_TRUE(Calculate::HdrChain_ApplyBatch(image, result, p.ChainValues()));
    // Levels are switched on so that the expected image is the levelled one and not simply the
    // input.
    Calculate::AutoLevels_Inner(image, levelled);
    EXPECT_TRUE(TestImage_Same(result, levelled));
}

// The crop is taken first: levels and compression see only its pixels.
TEST(HdrBatch, CropThenLevelsThenCompression)
{
    const cv::Mat image = TestImage_Random(300, 200, CV_8UC3, 9);
    HDRparams p;
    p.crop = cv::Rect(40, 30, 200, 100);
    cv::Mat result;
    ASSERT_TRUE(Calculate::HdrChain_ApplyBatch(image, result, p.ChainValues()));
    EXPECT_EQ(result.size(), cv::Size(200, 100));
    EXPECT_TRUE(TestImage_Same(result, image(p.crop)));
    // The result must own its pixels. A crop that was a mere view would point into the image's
    // buffer, and writing to one would change the other.
    EXPECT_FALSE(result.data >= image.datastart && result.data < image.dataend);

    p.autoLevels = true;
    p.hdrOn = true;
    p.hdr.adjustrange = 20;
    p.hdr.rangeisfor16bits = false;
    ASSERT_TRUE(Calculate::HdrChain_ApplyBatch(image, result, p.ChainValues()));
    cv::Mat levelled;
    // The clone cuts the crop loose from its surroundings, so the expected levels come from the
    // cropped pixels alone.
    Calculate::AutoLevels_Inner(image(p.crop).clone(), levelled);
    // Black and white are measured on the levelled crop, which fixes the order of the steps:
    // taking them from the uncropped or unlevelled image could give another result.
    EXPECT_TRUE(TestImage_Same(result, HdrBatchDirect(levelled, p.hdr, 20)));

    // An image smaller than the crop keeps what lies inside it.
    const cv::Mat small = TestImage_Random(100, 80, CV_8UC1, 2);
    // Starts from defaults again, so levels and compression are off and the crop is tested alone.
    p = HDRparams();
    p.crop = cv::Rect(40, 30, 200, 100);
    ASSERT_TRUE(Calculate::HdrChain_ApplyBatch(small, result, p.ChainValues()));
    // The crop spans x 40 to 240 and y 30 to 130, but the image ends at 100 x 80, leaving 60 x 50
    // pixels.
    EXPECT_TRUE(TestImage_Same(result, small(cv::Rect(40, 30, 60, 50))));
}

TEST(HdrBatch, ControlRangesOfThePanel)
{
    struct Row {
        int intensity, range;
        bool for16Bits;
        int saturation;
        bool within;
    };
    // The rows sit on the limits and one step past them: intensity 10 to 40, saturation -20 to
    // 140, and a range from 0 up to 40000 on the 16-bit scale or 160 on the 8-bit one. Each
    // refused row breaks a single limit, so a failure points to its cause.
    const Row rows[] = {{10, 0, true, 0, true},      {40, 40000, true, 140, true}, {9, 0, true, 0, false},
                        {41, 0, true, 0, false},     {10, 40001, true, 0, false},  {10, 160, false, -20, true},
                        {10, 161, false, 0, false},  {10, -1, true, 0, false},     {10, 0, true, -21, false},
                        {10, 0, true, 141, false}};
    for (const Row& row : rows) {
        HdrParams v;
        v.intensity = row.intensity;
        v.adjustrange = row.range;
        v.rangeisfor16bits = row.for16Bits;
        v.colorsaturation = row.saturation;
        EXPECT_EQ(v.IsWithinControlRanges(), row.within) << row.intensity << " " << row.range << " " << row.saturation;
    }
}

TEST(HdrBatch, LocalContrastFileValuesWithinThePanelRanges)
{
    struct Row {
        const char* method;
        const char* strength;
        bool within;
    };
    // Methods 0 and 1 pass and 2 does not; strengths 1 and 20 pass, 21 and -1 do not. The values
    // arrive as text, so a letter or a fraction must be refused too.
    const Row rows[] = {{"0", "1", true}, {"1", "20", true}, {"2", "5", false}, {"0", "21", false},
                        {"0", "-1", false}, {"x", "5", false}, {"0", "5.5", false}};
    for (const Row& row : rows)
        EXPECT_EQ(LocalContrastParams::IsWithinControlRanges({QString(row.method), QString(row.strength)}), row.within)
            << row.method << " " << row.strength;
    // A list without the strength is refused.
    EXPECT_FALSE(LocalContrastParams::IsWithinControlRanges({QStringLiteral("0")}));
}

}  // namespace
