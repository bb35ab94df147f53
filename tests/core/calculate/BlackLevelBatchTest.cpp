// The black-level batch's step: its worked values, each against the level
// functions it is made of.
#include <gtest/gtest.h>

#include <vector>

#include "calculate/Calculate_BlackLevelBatch.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tone.h"
#include "support/TestImages.h"

namespace {

// A 16-bit image whose inner part holds 1000 on the left and 5000 on the
// right, with a zero border of the given widths around it.
cv::Mat BlackLevel_TwoLevels(int width, int height, int borderX, int borderY)
{
    // The inner part and its right half are views on the same pixels, so filling them writes into
    // the image. The zero border lies below both levels and would become the black point if it
    // were measured.
    cv::Mat image(height, width, CV_16UC1, cv::Scalar(0));
    cv::Mat inner = image(cv::Rect(borderX, borderY, width - 2 * borderX, height - 2 * borderY));
    inner.setTo(1000);
    inner.colRange(inner.cols / 2, inner.cols).setTo(5000);
    return image;
}

// An image size and the rectangle that should remain once the border is left out.
struct InnerRow {
    int width, height;
    cv::Rect expected;
};

class BlackLevelInnerRect : public ::testing::TestWithParam<InnerRow> {};

// The border is a twentieth of the side, 50 and 40 pixels for 1000 x 800, or 2 pixels for small
// images. The 50 x 300 row has 2 pixels on both axes, although a twentieth of 300 is 15. A side of
// 4 loses 2 + 2 pixels and nothing remains, which gives an empty rectangle.
TEST_P(BlackLevelInnerRect, LeavesTheBorderOut)
{
    const InnerRow& row = GetParam();
    EXPECT_EQ(Calculate::BlackLevel_InnerRect(cv::Mat(row.height, row.width, CV_8UC1)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlackLevelInnerRect,
                         ::testing::Values(InnerRow{1000, 800, cv::Rect(50, 40, 900, 720)},
                                           InnerRow{50, 300, cv::Rect(2, 2, 46, 296)},
                                           InnerRow{51, 51, cv::Rect(2, 2, 47, 47)},
                                           InnerRow{120, 80, cv::Rect(6, 4, 108, 72)},
                                           InnerRow{4, 20, cv::Rect()}));

// Normalisation: (v - 1000) x 65535 / 4000, scaled by the percentage.
struct NormaliseRow {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // letters, digits or underscores.
    const char* name;
    int width, height, borderX, borderY;
    int percentage;
    unsigned short low, high;  // what 1000 and 5000 become
};

class BlackLevelNormalise : public ::testing::TestWithParam<NormaliseRow> {};

// Builds the two-level image with a border as wide as the one the step leaves out, so that 1000
// and 5000 are the lowest and highest values measured. The result is checked at single pixels and
// then as a whole against Levels_BlackWhite with those two levels.
TEST_P(BlackLevelNormalise, InnerLevelsSpanTheRange)
{
    const NormaliseRow& row = GetParam();
    const cv::Mat image = BlackLevel_TwoLevels(row.width, row.height, row.borderX, row.borderY);
    cv::Mat out;
    ASSERT_TRUE(Calculate::BlackLevel_Batch(image, out, false, cv::Rect(), row.percentage, false));
    ASSERT_EQ(out.type(), CV_16UC1);
    // Both samples lie 2 pixels inside the inner part, one in each half: columns 4 and 35 of the
    // 40-pixel image, whose halves meet at column 20.
    EXPECT_EQ(out.at<ushort>(row.height / 2, row.borderX + 2), row.low);
    EXPECT_EQ(out.at<ushort>(row.height / 2, row.width - row.borderX - 3), row.high);
    // The border is left out of the measurement but still transformed: its 0 lies below the black
    // point and stays 0.
    EXPECT_EQ(out.at<ushort>(0, 0), 0);

    cv::Mat expected;
    ASSERT_TRUE(Calculate::Levels_BlackWhite(image, expected, 1000, 5000));
    // The percentage scales the finished levels: 65535 x 0.8 = 52428, and 65535 x 0.01 = 655.35,
    // which is stored as 655. The factor is worked out in float and then widened to double.
    if (row.percentage != 100)
        expected.convertTo(expected, -1, double(float(row.percentage) / 100.0f));
    EXPECT_TRUE(TestImage_Same(out, expected));
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, BlackLevelNormalise,
                         ::testing::Values(NormaliseRow{"Full", 40, 30, 2, 2, 100, 0, 65535},
                                           NormaliseRow{"Eighty", 40, 30, 2, 2, 80, 0, 52428},
                                           NormaliseRow{"FivePercentBorder", 120, 80, 6, 4, 100, 0, 65535},
                                           NormaliseRow{"One", 40, 30, 2, 2, 1, 0, 655}),
                         [](const ::testing::TestParamInfo<NormaliseRow>& info) { return std::string(info.param.name); });

// Background mode takes a black point from each channel, here 20, 40 and 60, and keeps the white
// point at 255. With one shared black point, at least two of the channels would keep a background
// above 0.
TEST(BlackLevelBatch, ColourBackgroundsAllGoToZeroAndTheWhiteStays)
{
    cv::Mat image(60, 80, CV_8UC3, cv::Scalar(20, 40, 60));
    image(cv::Rect(30, 20, 10, 10)).setTo(cv::Scalar(255, 255, 255));
    cv::Mat out;
    ASSERT_TRUE(Calculate::BlackLevel_Batch(image, out, true, cv::Rect(), 100, false));
    std::vector<cv::Mat> planes, inputPlanes;
    cv::split(out, planes);
    cv::split(image, inputPlanes);
    double b[3];
    for (int i = 0; i < 3; ++i) {
        double level = -1;
        // Measures the result with the function that also gives the black points of the input, so
        // 0 means that the background found there has been removed completely.
        ASSERT_TRUE(Calculate::BackgroundLevel_Mono(planes[i], level, true));
        EXPECT_EQ(level, 0) << i;
        ASSERT_TRUE(Calculate::BackgroundLevel_Mono(inputPlanes[i], b[i], true));
    }
    // Row 25, column 35 lies inside the white square, which covers columns 30 to 39 and rows 20 to
    // 29.
    EXPECT_EQ(out.at<cv::Vec3b>(25, 35), cv::Vec3b(255, 255, 255));
    cv::Mat expected;
    ASSERT_TRUE(Calculate::BlackWhitePoint_Levels(image, expected, b[0], 255, b[1], 255, b[2], 255));
    EXPECT_TRUE(TestImage_Same(out, expected));
    // The balance and the percentage belong to the normalisation.
    cv::Mat again;
    ASSERT_TRUE(Calculate::BlackLevel_Batch(image, again, true, cv::Rect(), 40, true));
    EXPECT_TRUE(TestImage_Same(again, expected));
}

// The background equals the white point, so there is no range left to stretch (65535 - 65535 = 0).
// The step still succeeds and gives zeros of the input's type instead of refusing.
TEST(BlackLevelBatch, BackgroundAtTheMaximumGivesAZeroImage)
{
    const cv::Mat image(30, 30, CV_16UC1, cv::Scalar(65535));
    cv::Mat out;
    ASSERT_TRUE(Calculate::BlackLevel_Batch(image, out, true, cv::Rect(), 100, false));
    ASSERT_EQ(out.type(), CV_16UC1);
    EXPECT_EQ(cv::countNonZero(out), 0);
}

// The region measures the background; the whole image is transformed. A
// region 4 pixels or less across (after the cut to the image) measures the
// whole image.
struct RegionRow {
    // The region handed to the step, and the part of the 64 x 48 image that is expected to be
    // measured for it.
    const char* name;
    cv::Rect region;
    cv::Rect measured;
};

class BlackLevelRegion : public ::testing::TestWithParam<RegionRow> {};

// Measures the background of the expected part separately and stretches the whole image from it to
// 65535. The step has to give the same image.
TEST_P(BlackLevelRegion, MeasuresWhereItShould)
{
    const RegionRow& row = GetParam();
    cv::Mat image = TestImage_Ramp(64, 48, CV_16UC1);
    // Raises one patch by 3000, so that a region inside it has another background than the whole
    // image and measuring in the wrong place shows in the result.
    image(cv::Rect(40, 30, 12, 10)) += 3000;
    cv::Mat out;
    ASSERT_TRUE(Calculate::BlackLevel_Batch(image, out, true, row.region, 100, false));
    double b = 0;
    ASSERT_TRUE(Calculate::BackgroundLevel_Mono(image(row.measured), b, true));
    cv::Mat expected;
    ASSERT_TRUE(Calculate::StretchBlackWhite(image, expected, b, 65535));
    EXPECT_TRUE(TestImage_Same(out, expected));
}

// Regions are cut to the image first: 20 x 20 at (56, 40) leaves 64 - 56 = 8 by 48 - 40 = 8
// pixels, which is enough. At (60, 10) only 4 columns remain, so the whole image is measured. Five
// by five is the smallest region that counts.
INSTANTIATE_TEST_SUITE_P(
    Regions, BlackLevelRegion,
    ::testing::Values(RegionRow{"None", cv::Rect(), cv::Rect(0, 0, 64, 48)},
                      RegionRow{"Inside", cv::Rect(40, 30, 12, 10), cv::Rect(40, 30, 12, 10)},
                      RegionRow{"FiveByFive", cv::Rect(41, 31, 5, 5), cv::Rect(41, 31, 5, 5)},
                      RegionRow{"CutToTheImage", cv::Rect(56, 40, 20, 20), cv::Rect(56, 40, 8, 8)},
                      RegionRow{"CutToFour", cv::Rect(60, 10, 20, 20), cv::Rect(0, 0, 64, 48)},
                      RegionRow{"Outside", cv::Rect(100, 100, 10, 10), cv::Rect(0, 0, 64, 48)}),
    [](const ::testing::TestParamInfo<RegionRow>& info) { return std::string(info.param.name); });

// Normalisation uses one pair of levels for all channels, the lowest value 3000 and the highest
// 50000. Blue's background goes to 0, while green's becomes 3000 x 65535 / 47000, about 4183, and
// red's about 8366. The balance therefore still has different backgrounds to work on, and it must
// run after the levels.
TEST(BlackLevelBatch, BalanceOfANormalisedColourImage)
{
    cv::Mat image(60, 80, CV_16UC3, cv::Scalar(3000, 6000, 9000));
    image(cv::Rect(20, 20, 30, 20)).setTo(cv::Scalar(30000, 40000, 50000));
    cv::Mat out;
    ASSERT_TRUE(Calculate::BlackLevel_Batch(image, out, false, cv::Rect(), 100, true));
    cv::Mat expected;
    ASSERT_TRUE(Calculate::Levels_BlackWhite(image, expected, 3000, 50000));
    Calculate::BalanceChannelBackgrounds(expected, expected);
    EXPECT_TRUE(TestImage_Same(out, expected));
    // Nothing to balance on one channel.
    const cv::Mat mono = BlackLevel_TwoLevels(40, 30, 2, 2);
    cv::Mat balanced, plain;
    ASSERT_TRUE(Calculate::BlackLevel_Batch(mono, balanced, false, cv::Rect(), 100, true));
    ASSERT_TRUE(Calculate::BlackLevel_Batch(mono, plain, false, cv::Rect(), 100, false));
    EXPECT_TRUE(TestImage_Same(balanced, plain));
}

// Covers empty input in both modes, an image whose inner part is empty and a float image.
TEST(BlackLevelBatch, RefusesWhatItCannotMeasure)
{
    cv::Mat out;
    EXPECT_FALSE(Calculate::BlackLevel_Batch(cv::Mat(), out, false, cv::Rect(), 100, false));
    EXPECT_FALSE(Calculate::BlackLevel_Batch(cv::Mat(), out, true, cv::Rect(), 100, false));
    // Nothing inside 2 pixels of a 4-pixel side.
    EXPECT_FALSE(Calculate::BlackLevel_Batch(cv::Mat(4, 20, CV_8UC1, cv::Scalar(9)), out, false, cv::Rect(), 100, false));
    // The output started empty, so this shows that none of the refusals above allocated it.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(Calculate::BlackLevel_Batch(cv::Mat(20, 20, CV_32FC1, cv::Scalar(9)), out, false, cv::Rect(), 100, false));
}

}  // namespace
