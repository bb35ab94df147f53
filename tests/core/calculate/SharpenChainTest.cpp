// The sharpen dialog's chain: the size mapping, the neutral test, and the
// masked chain against SharpenOneImage and BlendWithMask.
#include <gtest/gtest.h>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Sharpen.h"
#include "calculate/Calculate_SharpenChain.h"

using namespace Calculate;

namespace {

TEST(SharpenChainTest, SizeSliderIsTheLogarithmOfTheRadius)
{
    // The ends, 0.39988 at 0 and 21.83 at 100, are a factor of 54.6 apart, so 25 steps multiply
    // the radius by about 2.72. Radius 1.0 lies at 25 * ln(1 / 0.39988) = 22.9, rounded to 23, and
    // going back from 23 gives 1.003.
    struct Row {
        double radius;
        int slider;
    };
    for (const Row& r : {Row{20.0, 98}, Row{1.0, 23}, Row{0.4, 0}, Row{1.5, 33}})
        EXPECT_EQ(SharpenSize_ToSlider(r.radius), r.slider) << r.radius;
    EXPECT_NEAR(SharpenSize_FromSlider(100), 21.83, 0.005);
    EXPECT_NEAR(SharpenSize_FromSlider(0), 0.39988, 0.00005);
    EXPECT_NEAR(SharpenSize_FromSlider(23), 1.0, 0.005);
}

TEST(SharpenChainTest, NeutralIgnoresRadiusPrefilterKindAndColourOnGrey)
{
    // IsNeutral takes the channel count: saturation and the red gain count with 3 channels and are
    // ignored with 1.
    SharpenChainValues v;
    v.radius = 5.0;
    v.gaussianPrefilter = false;
    EXPECT_TRUE(v.IsNeutral(1));
    EXPECT_TRUE(v.IsNeutral(3));
    v.saturation = 4;
    v.gainRed = 1.2;
    EXPECT_TRUE(v.IsNeutral(1));
    EXPECT_FALSE(v.IsNeutral(3));
    SharpenChainValues strength;
    strength.strength = 1;
    EXPECT_FALSE(strength.IsNeutral(1));
}

TEST(SharpenChainTest, MaskedChainBlendsTheRectangleAndRefusesAMaskOfAnotherSize)
{
    cv::Mat source(40, 50, CV_16UC1);
    for (int y = 0; y < source.rows; ++y)
        for (int x = 0; x < source.cols; ++x)
            source.at<ushort>(y, x) = ushort(4000 + 700 * ((x / 3 + y / 4) % 2) + 90 * x);
    SharpenChainValues v;
    v.strength = 70;
    v.gain = 1.1;
    const cv::Rect rect(5, 6, 30, 20);
    cv::Mat mask(rect.size(), CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(8, 5, 14, 10)).setTo(255);
    mask(cv::Rect(4, 5, 4, 10)).setTo(100);
    cv::Mat processed, expected, out;
    // The call spells out what the chain must do with v: gain 1.1 and strength 70 as set above,
    // neutral values for the rest.
    ASSERT_TRUE(SharpenOneImage(source(rect), processed, 0, 0, 0, 0, 1.1, 1.0, 70, 1.0, true, 1, 1, 1));
    ASSERT_TRUE(BlendWithMask(processed, source(rect), mask, expected));
    ASSERT_EQ(SharpenChain_ApplyInMask(source, rect, mask, out, v), SharpenMaskResult::Done);
    EXPECT_TRUE(Mat_IsEqual(out, expected));

    cv::Mat untouched(2, 2, CV_16UC1, cv::Scalar(9));
    // Copying a cv::Mat shares its pixels, so an equal data pointer shows that the output was not
    // replaced.
    cv::Mat kept = untouched;
    EXPECT_EQ(SharpenChain_ApplyInMask(source, rect, mask(cv::Rect(0, 0, 10, 10)), kept, v),
              SharpenMaskResult::BlendFailed);
    EXPECT_EQ(kept.data, untouched.data);
    // The rectangle ends at (60, 50), outside the 50 x 40 image. The mask's size is wrong for it
    // too, yet the chain's failure is the one reported.
    EXPECT_EQ(SharpenChain_ApplyInMask(source, cv::Rect(40, 30, 20, 20), mask, kept, v),
              SharpenMaskResult::ChainFailed);
}

}  // namespace
