/*
 * Checks how shifted frames are averaged into a reference image and how that image is sharpened.
 * Frames are added to a running sum that the caller has zeroed and sized to match, while a weight
 * counts the contributions per pixel, either alongside or afterwards from the list of shifts; sum
 * and weight then give the mean. The float and integer sums are compared up to the frame count
 * where floats stop being exact. Sharpening is tested separately on a synthetic mean, which must
 * come back in the depth asked for.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Reference.h"

using namespace Calculate;

namespace {
// Column x holds x + 1, on every row and channel.
cv::Mat Columns(int width, int height, int type)
{
    // Values start at 1, so a 0 in a sum or mean can only come from a pixel that received nothing.
    cv::Mat m(height, width, type);
    for (int x = 0; x < width; ++x)
        m.col(x).setTo(cv::Scalar::all(x + 1));
    return m;
}
}  // namespace

// A frame whose centre lies 3.7 px right of the target centre is added with a
// shift of -3: its 3 left columns fall outside, the 3 right columns of the
// sum receive nothing and stay 0 in the mean.
TEST(Reference, ShiftedOverlapAndUncoveredPixels)
{
    for (int type : {CV_8UC1, CV_16UC3}) {
        const cv::Mat frame = Columns(10, 4, type);
        const int channels = frame.channels();
        // The clone gives the weight its own pixels; a plain copy of the header would share those
        // of the sum. It also has one count per channel.
        cv::Mat sum(frame.size(), CV_32FC(channels), cv::Scalar::all(0)), weight = sum.clone();
        // The cast truncates towards zero, so -3.7 becomes -3, not -4. Sum column x then receives
        // frame column x + 3, whose value is x + 4, and the shift of 1 down leaves row 0 without
        // this frame.
        ASSERT_TRUE(Accumulate_ShiftedOverlap(frame, sum, weight, int(-3.7), 1));
        ASSERT_TRUE(Accumulate_ShiftedOverlap(frame, sum, weight, 0, 0));
        cv::Mat mean;
        ASSERT_TRUE(Mean_FromSumAndWeight(sum, weight, mean));
        const cv::Mat row0 = mean.row(0).reshape(1), row3 = mean.row(3).reshape(1);
        for (int x = 0; x < 10; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Row 3 averages both frames in columns 0 to 6, so x = 0 gives (4 + 1) / 2 = 2.5.
                // From column 7 on just the unshifted frame counts and the mean is x + 1, as in
                // all of row 0.
                const float moved = x < 7 ? float(x + 4) : 0.0f;
                EXPECT_FLOAT_EQ(row0.at<float>(0, x * channels + c), float(x + 1)) << x;
                EXPECT_FLOAT_EQ(row3.at<float>(0, x * channels + c), x < 7 ? (moved + x + 1) / 2 : float(x + 1))
                    << x;
            }
        }
    }
}

TEST(Reference, RefusesMismatchesAndAddsNothingOutside)
{
    const cv::Mat frame = Columns(6, 6, CV_8UC1);
    cv::Mat sum(6, 6, CV_32FC1, cv::Scalar(0)), weight = sum.clone();
    EXPECT_FALSE(Accumulate_ShiftedOverlap(cv::Mat(), sum, weight, 0, 0));
    cv::Mat small(5, 6, CV_32FC1, cv::Scalar(0));
    EXPECT_FALSE(Accumulate_ShiftedOverlap(frame, small, weight, 0, 0));
    cv::Mat colour(6, 6, CV_32FC3, cv::Scalar::all(0));
    EXPECT_FALSE(Accumulate_ShiftedOverlap(frame, colour, weight, 0, 0));
    // A shift by the full width leaves no overlap. That is a success that adds nothing, unlike the
    // mismatches above, and the mean of a zero weight comes out as 0.
    EXPECT_TRUE(Accumulate_ShiftedOverlap(frame, sum, weight, 6, 0));
    EXPECT_EQ(cv::countNonZero(weight), 0);
    cv::Mat mean;
    EXPECT_TRUE(Mean_FromSumAndWeight(sum, weight, mean));
    EXPECT_EQ(cv::countNonZero(mean), 0);
}

struct ImproveCase {
    int type;
    int preset;
};

class ReferenceImprove : public ::testing::TestWithParam<ImproveCase>
{
};

// The float mean comes back in the frames' depth, sharpened: the edge of a
// disk gets steeper.
TEST_P(ReferenceImprove, SharpensIntoTheFramesDepth)
{
    const ImproveCase c = GetParam();
    const double full = c.type == CV_8U ? 255.0 : 65535.0;
    // Levels of 0.1 and 0.6 of full scale leave room for overshoot on both sides of the edge, so
    // clipping does not hide the sharpening.
    cv::Mat mean(64, 64, CV_32FC1, cv::Scalar(0.1 * full));
    mean(cv::Rect(16, 16, 32, 32)).setTo(0.6 * full);
    cv::Mat soft;
    cv::blur(mean, soft, cv::Size(5, 5));
    cv::Mat out;
    ASSERT_TRUE(ReferenceImage_Improve(soft, out, c.type, c.preset, 1.0));
    ASSERT_EQ(out.type(), c.type);
    ASSERT_EQ(out.size(), soft.size());
    cv::Mat outF;
    out.convertTo(outF, CV_32F);
    // The 5-wide blur puts one bright column of five under column 14 and four under column 17, so
    // the values are 0.2 and 0.5 of full scale. For 8 bits the step is 76.5 and must grow beyond
    // about 80.3.
    const float stepIn = soft.at<float>(32, 17) - soft.at<float>(32, 14);
    const float stepOut = outF.at<float>(32, 17) - outF.at<float>(32, 14);
    EXPECT_GT(stepOut, stepIn * 1.05f);
    EXPECT_NEAR(outF.at<float>(32, 32), 0.6 * full, 0.05 * full);
}

INSTANTIATE_TEST_SUITE_P(Presets, ReferenceImprove,
                         ::testing::Values(ImproveCase{CV_8U, 4}, ImproveCase{CV_16U, 4}, ImproveCase{CV_16U, 1},
                                           ImproveCase{CV_8U, 5}));

// The sum without its weight, and the weight of the shifts counted at the end,
// are the sum and weight counted frame by frame, shifts that miss included.
TEST(Reference, WeightOfTheShiftsIsTheWeightCounted)
{
    cv::RNG rng(3);
    for (int type : {CV_8UC1, CV_16UC1, CV_8UC3}) {
        const cv::Size size(23, 17);
        cv::Mat sum(size, CV_32FC(CV_MAT_CN(type)), cv::Scalar::all(0)), weight = sum.clone(), alone = sum.clone();
        std::vector<cv::Point> shifts;
        for (int i = 0; i < 30; ++i) {
            cv::Mat frame(size, type);
            rng.fill(frame, cv::RNG::UNIFORM, 0, CV_MAT_DEPTH(type) == CV_8U ? 256 : 65536);
            // The upper bound is exclusive, so shifts reach 26 and 19 either way on a 23 x 17
            // frame, and some can miss it completely.
            const cv::Point shift(rng.uniform(-26, 27), rng.uniform(-19, 20));
            ASSERT_TRUE(Accumulate_ShiftedOverlap(frame, sum, weight, shift.x, shift.y));
            ASSERT_TRUE(Accumulate_Shifted(frame, alone, shift.x, shift.y));
            shifts.push_back(shift);
        }
        cv::Mat counted;
        Weight_OfShifts(size, sum.channels(), shifts, counted);
        ASSERT_EQ(counted.type(), weight.type());
        EXPECT_EQ(cv::norm(counted, weight, cv::NORM_INF), 0.0) << type;
        EXPECT_EQ(cv::norm(alone, sum, cv::NORM_INF), 0.0) << type;
    }
    cv::Mat sum(6, 6, CV_32FC1, cv::Scalar(0));
    EXPECT_FALSE(Accumulate_Shifted(cv::Mat(), sum, 0, 0));
    EXPECT_FALSE(Accumulate_Shifted(cv::Mat(6, 6, CV_8UC3, cv::Scalar::all(1)), sum, 0, 0));
}

// The integer sum, converted to float, is the float sum bit for bit up to the most frames
// whose float sums stay exact: full-scale frames, shifts that miss included.
TEST(Reference, ExactSumIsTheFloatSum)
{
    // Floats hold whole numbers exactly up to 2^24 = 16777216. 65793 x 255 is 16777215 and fits,
    // one frame more does not; for 16 bits 256 x 65535 = 16776960 fits and 257 frames do not.
    EXPECT_TRUE(ShiftedSum_ExactInFloat(CV_8U, 65793));
    EXPECT_FALSE(ShiftedSum_ExactInFloat(CV_8U, 65794));
    EXPECT_TRUE(ShiftedSum_ExactInFloat(CV_16U, 256));
    EXPECT_FALSE(ShiftedSum_ExactInFloat(CV_16U, 257));
    EXPECT_FALSE(ShiftedSum_ExactInFloat(CV_32F, 2));
    cv::RNG rng(5);
    for (int type : {CV_8UC1, CV_16UC1, CV_8UC3, CV_16UC3}) {
        // 37 columns: whole vectors and a rest.
        const cv::Size size(37, 9);
        const int full = CV_MAT_DEPTH(type) == CV_8U ? 255 : 65535;
        const int frames = CV_MAT_DEPTH(type) == CV_8U ? 300 : 256;
        ASSERT_TRUE(ShiftedSum_ExactInFloat(CV_MAT_DEPTH(type), unsigned(frames)));
        cv::Mat floats(size, CV_32FC(CV_MAT_CN(type)), cv::Scalar::all(0));
        cv::Mat exact(size, CV_32SC(CV_MAT_CN(type)), cv::Scalar::all(0));
        for (int i = 0; i < frames; ++i) {
            cv::Mat frame(size, type, cv::Scalar::all(full));
            if (i % 10 == 1)
                rng.fill(frame, cv::RNG::UNIFORM, 0, full + 1);
            // A shift of 40 exceeds the 37 columns, so these frames add nothing to either sum.
            const cv::Point shift = i % 50 == 7 ? cv::Point(40, 0) : cv::Point(rng.uniform(-3, 4), rng.uniform(-2, 3));
            ASSERT_TRUE(Accumulate_Shifted(frame, floats, shift.x, shift.y));
            ASSERT_TRUE(Accumulate_ShiftedExact(frame, exact, shift.x, shift.y));
        }
        cv::Mat converted;
        exact.convertTo(converted, floats.type());
        EXPECT_EQ(cv::norm(converted, floats, cv::NORM_INF), 0.0) << type;
        double most = 0;
        cv::minMaxLoc(floats.reshape(1), nullptr, &most);
        // Guards the test itself: the sums must come near the limit, or the exact match would
        // prove little. Random frames and misses cost some of the full-scale total, hence 0.85.
        EXPECT_GT(most, 0.85 * full * frames) << type;
    }
    cv::Mat sum(6, 6, CV_32SC1, cv::Scalar(0));
    EXPECT_FALSE(Accumulate_ShiftedExact(cv::Mat(), sum, 0, 0));
    EXPECT_FALSE(Accumulate_ShiftedExact(cv::Mat(6, 6, CV_8UC3, cv::Scalar::all(1)), sum, 0, 0));
    EXPECT_FALSE(Accumulate_ShiftedExact(cv::Mat(6, 6, CV_32FC1, cv::Scalar::all(1)), sum, 0, 0));
    cv::Mat floatSum(6, 6, CV_32FC1, cv::Scalar(0));
    EXPECT_FALSE(Accumulate_ShiftedExact(cv::Mat(6, 6, CV_8UC1, cv::Scalar::all(1)), floatSum, 0, 0));
}
