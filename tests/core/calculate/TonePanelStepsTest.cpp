// The tone panels' own steps: the levels' inner rectangle and gamma, the
// black and white points from samples, the white balance and contrast
// blends, and the gradient models applied at full size.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Tone.h"
#include "support/TestImages.h"

namespace {

TEST(LevelsSteps, InnerRectangleDropsTheBorders)
{
    // Mat takes rows before columns while Rect takes x, y, width, height. One hundredth is cut
    // from each edge here: 10 columns and 8 rows, leaving 1000 - 20 and 800 - 16.
    EXPECT_EQ(Calculate::Levels_InnerRect(cv::Mat(800, 1000, CV_16UC1)), cv::Rect(10, 8, 980, 784));
    // A side of 30 keeps its full length.
    EXPECT_EQ(Calculate::Levels_InnerRect(cv::Mat(40, 30, CV_8UC3)), cv::Rect(0, 2, 30, 36));
    // A hundredth of 31 is under one pixel, yet 2 are cut from each edge, so small sides have a
    // minimum border.
    EXPECT_EQ(Calculate::Levels_InnerRect(cv::Mat(31, 31, CV_8UC1)), cv::Rect(2, 2, 27, 27));
}

TEST(LevelsSteps, GammaSliderAndStretch)
{
    // Moving 60 steps either way from the neutral 100 changes gamma by a factor of 8, down to 1/8
    // or up to 8.
    EXPECT_DOUBLE_EQ(Calculate::Levels_GammaOfSlider(40), 0.125);
    EXPECT_DOUBLE_EQ(Calculate::Levels_GammaOfSlider(100), 1.0);
    EXPECT_DOUBLE_EQ(Calculate::Levels_GammaOfSlider(160), 8.0);
    for (int type : {CV_8UC1, CV_16UC3}) {
        const cv::Mat image = TestImage_Ramp(37, 23, type);
        const double full = type == CV_8UC1 ? 255.0 : 65535.0;
        const int black = type == CV_8UC1 ? 20 : 3000;
        const int white = type == CV_8UC1 ? 200 : 50000;
        cv::Mat plain, stretched;
        // Slider 100 is gamma 1, so this must equal the plain stretch exactly, with no rounding
        // added by a power step.
        ASSERT_TRUE(Calculate::Levels_Apply(image, plain, black, white, 100));
        ASSERT_TRUE(Calculate::Levels_BlackWhite(image, stretched, black, white));
        EXPECT_EQ(TestImage_MaxDiff(plain, stretched), 0.0);
        cv::Mat curved;
        ASSERT_TRUE(Calculate::Levels_Apply(image, curved, black, white, 120));
        const double gamma = Calculate::Levels_GammaOfSlider(120);
        // Viewing channels as extra columns lets one loop read both types. The column step of 7 is
        // no multiple of 3, so the samples visit all three colour channels.
        cv::Mat s = stretched.reshape(1), c = curved.reshape(1);
        for (int y = 0; y < s.rows; y += 5)
            for (int x = 0; x < s.cols; x += 7) {
                const double v = type == CV_8UC1 ? s.at<uchar>(y, x) : s.at<ushort>(y, x);
                const double got = type == CV_8UC1 ? c.at<uchar>(y, x) : c.at<ushort>(y, x);
                // The curve is applied to the stretched value, not to the original, and the result
                // is cut to an integer rather than rounded.
                EXPECT_NEAR(got, std::trunc(full * std::pow(v / full, 1.0 / gamma)), 1.0);
            }
    }
}

TEST(BlackWhitePointSteps, SampleLevelsByMedianSmallestAndLargest)
{
    cv::Mat sample(10, 10, CV_8UC3, cv::Scalar(20, 30, 25));
    // One bright pixel among a hundred: the median ignores it, while the largest value is decided
    // by it alone.
    sample.at<cv::Vec3b>(0, 0) = cv::Vec3b(250, 250, 250);
    double levels[3];
    ASSERT_TRUE(Calculate::BlackWhitePoint_SampleLevels(sample, true, true, levels));
    EXPECT_EQ(levels[0], 20);
    EXPECT_EQ(levels[1], 30);
    EXPECT_EQ(levels[2], 25);
    ASSERT_TRUE(Calculate::BlackWhitePoint_SampleLevels(sample, false, false, levels));
    EXPECT_EQ(levels[0], 250);
    // The smoothed smallest value: the bright pixel is spread, never below 20.
    ASSERT_TRUE(Calculate::BlackWhitePoint_SampleLevels(sample, false, true, levels));
    EXPECT_GE(levels[0], 20);
    EXPECT_LE(levels[0], 21);
    EXPECT_FALSE(Calculate::BlackWhitePoint_SampleLevels(cv::Mat(), true, true, levels));
}

TEST(BlackWhitePointSteps, WhitesOfWorkedSamples)
{
    double whites[3];
    const double mono[3] = {200, 0, 0};
    Calculate::BlackWhitePoint_Whites(mono, 1, 0.25, 255, whites);
    // One channel blends its level with full scale: 0.75 x 200 + 0.25 x 255 = 213.75.
    EXPECT_DOUBLE_EQ(whites[0], 213.75);
    const double colour[3] = {100, 150, 200};
    Calculate::BlackWhitePoint_Whites(colour, 3, 0.0, 255, whites);
    EXPECT_DOUBLE_EQ(whites[0], 100);
    EXPECT_DOUBLE_EQ(whites[2], 200);
    Calculate::BlackWhitePoint_Whites(colour, 3, 1.0, 255, whites);
    // With three channels the brightest one is taken to full scale and the others keep their ratio
    // to it: 255 / 200 = 1.275, so 100 becomes 127.5 and 150 becomes 191.25.
    EXPECT_DOUBLE_EQ(whites[0], 127.5);
    EXPECT_DOUBLE_EQ(whites[1], 191.25);
    EXPECT_DOUBLE_EQ(whites[2], 255);
    // A zero level gives finite whites.
    const double zero[3] = {0, 0, 0};
    Calculate::BlackWhitePoint_Whites(zero, 1, 0.25, 65535, whites);
    EXPECT_DOUBLE_EQ(whites[0], 0.25 * 65535);
    // With all levels zero there is no brightest channel to divide by, so each white becomes the
    // plain share 0.5 x 255.
    Calculate::BlackWhitePoint_Whites(zero, 3, 0.5, 255, whites);
    EXPECT_DOUBLE_EQ(whites[1], 127.5);
}

TEST(BlackWhitePointSteps, EqualLevelsAreRefusedInBothChannelCounts)
{
    const double blacks[3] = {50, 50, 50};
    const double equal[3] = {50, 50, 50};
    // The value 7 shows whether a refused call has written to the output.
    cv::Mat out = cv::Mat(1, 1, CV_8UC1, cv::Scalar(7));
    EXPECT_FALSE(Calculate::BlackWhitePoint_Apply(cv::Mat(4, 4, CV_8UC1, cv::Scalar(60)), out, blacks, equal));
    EXPECT_EQ(out.at<uchar>(0, 0), 7);
    EXPECT_FALSE(Calculate::BlackWhitePoint_Apply(cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(60)), out, blacks, equal));
    // A range of 102 divides evenly in the example below, so the expected value does not depend on
    // rounding.
    const double whites[3] = {152, 152, 152};
    ASSERT_TRUE(Calculate::BlackWhitePoint_Apply(cv::Mat(4, 4, CV_8UC1, cv::Scalar(100)), out, blacks, whites));
    EXPECT_EQ(out.at<uchar>(0, 0), 125);  // 50 x 255 / 102
}

TEST(WhiteBalanceSteps, StrengthBlendsTheBalanceWithTheScaledImage)
{
    cv::Mat image = TestImage_Ramp(64, 40, CV_8UC3);
    cv::Mat scaled;
    // The last argument of the blend is a percentage, 80 meaning 0.8. Brightness is scaled first
    // and the balance is computed from the scaled image; the other order could clip differently.
    image.convertTo(scaled, -1, 0.8);
    cv::Mat balanced;
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(scaled, balanced, cv::Rect(), 1.0f));
    cv::Mat full, none, half;
    ASSERT_TRUE(Calculate::WhiteBalance_Blend(image, full, cv::Rect(), 100, 80));
    EXPECT_EQ(TestImage_MaxDiff(full, balanced), 0.0);
    // Strength 0 returns the scaled image, not the original, because the scaling does not depend
    // on the strength.
    ASSERT_TRUE(Calculate::WhiteBalance_Blend(image, none, cv::Rect(), 0, 80));
    EXPECT_EQ(TestImage_MaxDiff(none, scaled), 0.0);
    ASSERT_TRUE(Calculate::WhiteBalance_Blend(image, half, cv::Rect(), 50, 80));
    cv::Mat expected;
    // Both sides of the blend are already rounded to 8 bits, so the expected mix must start from
    // the rounded images as well to match exactly.
    cv::addWeighted(balanced, 0.5, scaled, 0.5, 0.0, expected);
    EXPECT_EQ(TestImage_MaxDiff(half, expected), 0.0);
    EXPECT_FALSE(Calculate::WhiteBalance_Blend(cv::Mat(8, 8, CV_8UC1), full, cv::Rect(), 90, 100));
}

TEST(ContrastSteps, BlendWeightsOfTheStrength)
{
    struct Row {
        int type;
        double processed;
        int strength;
        double want;
    };
    // With a black initial image the result is the processed level times strength / 40: 200 / 40 =
    // 5 for strength 1 and 200 x 20 / 40 = 100 for strength 20. So 20 still keeps half of the
    // initial image.
    const Row rows[] = {{CV_8UC1, 200, 0, 0},      {CV_8UC1, 200, 1, 5},        {CV_8UC3, 200, 20, 100},
                        {CV_16UC1, 40000, 1, 1000}, {CV_16UC3, 40000, 20, 20000}, {CV_16UC1, 40000, 10, 10000}};
    for (const Row& row : rows) {
        const cv::Mat initial(5, 6, row.type, cv::Scalar::all(0));
        const cv::Mat processed(5, 6, row.type, cv::Scalar::all(row.processed));
        cv::Mat out;
        ASSERT_TRUE(Calculate::LocalContrast_Blend(initial, processed, row.strength, out));
        EXPECT_EQ(out.type(), row.type);
        double low = 0, high = 0;
        // minMaxLoc takes a single channel only, hence the reshape; equal minimum and maximum
        // prove that every sample has the wanted value.
        cv::minMaxLoc(out.reshape(1), &low, &high);
        EXPECT_EQ(low, row.want) << row.strength;
        EXPECT_EQ(high, row.want) << row.strength;
    }
    cv::Mat out;
    EXPECT_FALSE(Calculate::LocalContrast_Blend(cv::Mat(4, 4, CV_8UC1), cv::Mat(4, 4, CV_16UC1), 5, out));
}

TEST(GradientSteps, WorkingSizesKeepTheAspect)
{
    // The longer side becomes 700 and the other is cut to an integer: 2000 x 700 / 3000 = 466.67
    // gives 466. Smaller images are enlarged by the same rule.
    EXPECT_EQ(Calculate::GradientReducer_WorkingSize(cv::Size(3000, 2000), 700), cv::Size(700, 466));
    EXPECT_EQ(Calculate::GradientReducer_WorkingSize(cv::Size(2000, 3000), 700), cv::Size(466, 700));
    EXPECT_EQ(Calculate::GradientReducer_WorkingSize(cv::Size(400, 300), 700), cv::Size(700, 525));
    EXPECT_EQ(Calculate::GradientReducer_WorkingSize(cv::Size(512, 512), 700), cv::Size(700, 700));
}

// (plane - model grown to full size, saturated) + the model's mean, times gain.
cv::Mat ExpectedPlane(const cv::Mat& plane, const cv::Mat& model, double gain)
{
    // The mean is taken from the small model before it is enlarged, since interpolation could
    // shift it slightly.
    const double m = cv::mean(model)[0];
    cv::Mat full, reduced, out;
    cv::resize(model, full, plane.size(), 0, 0, cv::INTER_LINEAR);
    // Unsigned subtraction stops at 0, so pixels darker than the model lose their difference
    // before the mean is added. Joining this with the next step in one signed formula would give
    // other values there.
    cv::subtract(plane, full, reduced);
    reduced.convertTo(out, plane.type(), gain, m * gain);
    return out;
}

TEST(GradientSteps, ModelsAppliedAtFullSize)
{
    const cv::Mat grey = TestImage_Ramp(90, 60, CV_16UC1);
    cv::Mat models[3];
    models[0] = cv::Mat(20, 30, CV_16UC1);
    cv::randu(models[0], 0, 3000);
    cv::Mat out;
    // A one-channel image uses only the first model, so the other two may stay empty. The null
    // pointer means no balance offsets.
    ASSERT_TRUE(Calculate::GradientReducer_ApplyModels(grey, models, 1.5, nullptr, out));
    EXPECT_EQ(TestImage_MaxDiff(out, ExpectedPlane(grey, models[0], 1.5)), 0.0);

    const cv::Mat colour = TestImage_Ramp(90, 60, CV_8UC3);
    for (cv::Mat& model : models) {
        // The first model is replaced too, as its 16-bit samples would not match the 8-bit planes.
        model = cv::Mat(20, 30, CV_8UC1);
        cv::randu(model, 0, 40);
    }
    const double offsets[3] = {12.7, -3.2, 0.0};
    ASSERT_TRUE(Calculate::GradientReducer_ApplyModels(colour, models, 1.0, offsets, out));
    std::vector<cv::Mat> planes;
    cv::split(colour, planes);
    for (int k = 0; k < 3; ++k)
        planes[size_t(k)] = ExpectedPlane(planes[size_t(k)], models[k], 1.0);
    // The offsets are applied last, to planes already reduced and rounded, so the order matters
    // for an exact match.
    ASSERT_TRUE(Calculate::Background_ApplyBalance(planes, offsets));
    cv::Mat expected;
    cv::merge(planes, expected);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);

    cv::Mat none[3];
    EXPECT_FALSE(Calculate::GradientReducer_ApplyModels(colour, none, 1.0, nullptr, out));
}

}  // namespace
