/*
 * Exercises the calculations behind filter panels: thresholds, median strengths, star detection,
 * Fourier filtering and artifact contours. Small synthetic images make the expected samples
 * computable by hand or with direct OpenCV calls. Thresholding runs in two steps, because the
 * source is first turned into a one-channel work image that the threshold call then accepts. Star
 * detection is split likewise into a work image and a mask, though the mask test builds its 8-bit
 * grey image directly. Several tests also pass empty or wrongly typed images and expect false.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Filters.h"
#include "calculate/Calculate_Fourier.h"
#include "support/TestImages.h"

namespace {

// One table row: the image depth, the threshold type from 0 to 4, the threshold value, and one
// sample before and after.
struct ThresholdCase {
    int depth;
    int type;
    double value;
    int sample;
    int expected;
};

class ThresholdTypes : public ::testing::TestWithParam<ThresholdCase> {};

} // namespace

TEST_P(ThresholdTypes, OneSampleThroughTheWorkImage)
{
    const ThresholdCase c = GetParam();
    // Three equal channels, so turning them into grey gives the sample itself.
    const cv::Mat image(3, 4, CV_MAKETYPE(c.depth, 3), cv::Scalar::all(c.sample));
    cv::Mat work, out;
    ASSERT_TRUE(Calculate::Threshold_WorkImage(image, work));
    EXPECT_EQ(work.channels(), 1);
    // 16-bit images are worked on as 32-bit float, and the result has to return to the source
    // depth.
    EXPECT_EQ(work.depth(), c.depth == CV_8U ? CV_8U : CV_32F);
    ASSERT_TRUE(Calculate::Threshold_Apply(work, out, c.type, c.value));
    ASSERT_EQ(out.type(), CV_MAKETYPE(c.depth, 1));
    const int got = c.depth == CV_8U ? out.at<uchar>(1, 1) : out.at<ushort>(1, 1);
    EXPECT_EQ(got, c.expected);
}

// The comparison is strictly greater: with threshold 32768 the sample 32768 gives 0 and 32769
// gives 65535. So -1 lets even 0 pass, and 255 stops all 8-bit samples. Type 1 inverts, 2 caps at
// the threshold, 3 zeroes what is not above it, and 4 keeps just that.
INSTANTIATE_TEST_SUITE_P(
    Table, ThresholdTypes,
    ::testing::Values(ThresholdCase{CV_8U, 0, -1, 0, 255}, ThresholdCase{CV_8U, 0, 255, 255, 0},
                      ThresholdCase{CV_8U, 0, 128, 129, 255}, ThresholdCase{CV_8U, 1, 128, 129, 0},
                      ThresholdCase{CV_8U, 2, 100, 200, 100}, ThresholdCase{CV_8U, 3, 100, 50, 0},
                      ThresholdCase{CV_8U, 4, 100, 50, 50}, ThresholdCase{CV_16U, 0, -1, 0, 65535},
                      ThresholdCase{CV_16U, 0, 65535, 65535, 0}, ThresholdCase{CV_16U, 0, 32768, 32769, 65535},
                      ThresholdCase{CV_16U, 0, 32768, 32768, 0}, ThresholdCase{CV_16U, 2, 1000, 40000, 1000},
                      ThresholdCase{CV_16U, 4, 1000, 999, 999}));

TEST(ThresholdApply, RefusesAnotherSourceOrType)
{
    cv::Mat out = cv::Mat(2, 2, CV_8UC1, cv::Scalar(9));
    // Types end at 4, so 5 is refused. The 16-bit image on the next line is refused because it has
    // not gone through the work image, which would be float.
    EXPECT_FALSE(Calculate::Threshold_Apply(cv::Mat(2, 2, CV_8UC1), out, 5, 10));
    EXPECT_FALSE(Calculate::Threshold_Apply(cv::Mat(2, 2, CV_16UC1), out, 0, 10));
    EXPECT_FALSE(Calculate::Threshold_Apply(cv::Mat(), out, 0, 10));
    EXPECT_EQ(out.at<uchar>(0, 0), 9);
}

TEST(MedianFilterStrength, NeutralCopiesAndSixIsTheMedianOfTheMedian)
{
    const cv::Mat image = TestImage_Random(31, 17, CV_16UC3, 5);
    cv::Mat out, m3, expected;
    ASSERT_TRUE(Calculate::MedianFilter_Strength(image, out, 1));
    EXPECT_EQ(TestImage_MaxDiff(out, image), 0.0);
    // Strength 1 changes nothing but must still give a separate copy, so that later edits of the
    // result do not reach the source.
    EXPECT_NE(out.data, image.data);
    ASSERT_TRUE(Calculate::MedianFilter_Strength(image, out, 6));
    // Strength 6 is a 3 x 3 median followed by a 5 x 5 one. Medians are not linear, so the order
    // matters for an exact match.
    cv::medianBlur(image, m3, 3);
    cv::medianBlur(m3, expected, 5);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
    EXPECT_FALSE(Calculate::MedianFilter_Strength(cv::Mat(), out, 3));
}

TEST(StarDetectWorkImage, StretchesToEightBitsAndAFlatImageIsZero)
{
    // The single bright pixel sets the top of the stretch: 1000 goes to 0 and 9000 to 255.
    cv::Mat image(4, 6, CV_16UC3, cv::Scalar::all(1000));
    image.at<cv::Vec3w>(2, 3) = cv::Vec3w::all(9000);
    cv::Mat grey;
    ASSERT_TRUE(Calculate::StarDetect_WorkImage(image, grey));
    ASSERT_EQ(grey.type(), CV_8UC1);
    EXPECT_EQ(grey.at<uchar>(2, 3), 255);
    EXPECT_EQ(grey.at<uchar>(0, 0), 0);
    // A flat image has no range to stretch, as its minimum equals its maximum; the expected answer
    // is success with all zeros, not 77 and not an error.
    ASSERT_TRUE(Calculate::StarDetect_WorkImage(cv::Mat(5, 5, CV_8UC1, cv::Scalar(77)), grey));
    EXPECT_EQ(cv::countNonZero(grey), 0);
}

TEST(StarDetectMask, MethodOneThresholdsTheBlurredCurveAtMeanPlusOffset)
{
    // A dark field with one bright square below saturation (the second
    // method finds stars that its sharpening lifts above the grey image).
    cv::Mat grey(40, 40, CV_8UC1, cv::Scalar(20));
    // 16 bright pixels among 1600 raise the plain mean from 20 to just 21.8, so the square stays
    // far above the mean and the field does not.
    grey(cv::Rect(18, 18, 4, 4)).setTo(200);
    cv::Mat mask;
    ASSERT_TRUE(Calculate::StarDetect_Mask(grey, 1, 0, 0.2, mask));
    EXPECT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(mask.at<uchar>(20, 20), 255);
    EXPECT_EQ(mask.at<uchar>(2, 2), 0);
    // An offset past the top leaves nothing.
    ASSERT_TRUE(Calculate::StarDetect_Mask(grey, 1, 250, 0.2, mask));
    EXPECT_EQ(cv::countNonZero(mask), 0);
    // The other two methods are checked at the same two points, one in the square and one in the
    // field.
    for (int method : {2, 3}) {
        ASSERT_TRUE(Calculate::StarDetect_Mask(grey, method, 0, 0.2, mask)) << method;
        EXPECT_EQ(mask.at<uchar>(20, 20), 255) << method;
        EXPECT_EQ(mask.at<uchar>(2, 2), 0) << method;
    }
    // There is no method 4, and a 16-bit image is refused since the mask works on 8-bit grey.
    EXPECT_FALSE(Calculate::StarDetect_Mask(grey, 4, 0, 0.2, mask));
    EXPECT_FALSE(Calculate::StarDetect_Mask(cv::Mat(4, 4, CV_16UC1), 1, 0, 0.2, mask));
}

TEST(FourierFilterView, ModesScaleTheMagnitude)
{
    cv::Mat magnitude(1, 3, CV_32FC1);
    magnitude.at<float>(0, 0) = 0.0f;
    magnitude.at<float>(0, 1) = 0.001f;
    magnitude.at<float>(0, 2) = 1.0f;
    cv::Mat view;
    ASSERT_TRUE(Calculate::FourierFilter_View(magnitude, 1, view));
    ASSERT_EQ(view.type(), CV_16UC1);
    EXPECT_EQ(view.at<ushort>(0, 0), cvRound(0.05 * 65534));
    // Modes 1 and 2 are linear with an offset of 0.05: for 0.001 they give 0.125 and 0.075 of
    // 65534, about 8192 and 4915. A magnitude of 1 gives 75.05 in mode 1 and saturates at 65535.
    EXPECT_EQ(view.at<ushort>(0, 1), cvRound((75 * 0.001f + 0.05) * 65534));
    EXPECT_EQ(view.at<ushort>(0, 2), 65535);
    ASSERT_TRUE(Calculate::FourierFilter_View(magnitude, 2, view));
    EXPECT_EQ(view.at<ushort>(0, 1), cvRound((25 * 0.001f + 0.05) * 65534));
    ASSERT_TRUE(Calculate::FourierFilter_View(magnitude, 3, view));
    EXPECT_EQ(view.at<ushort>(0, 0), 0);
    // Mode 3 follows a power curve without an offset, so 0 stays 0 and 0.001 rises to about 20626.
    // The tolerance of 2 covers the float power function.
    EXPECT_NEAR(view.at<ushort>(0, 1), 2.5 * std::pow(0.001, 0.3) * 65534, 2);
    EXPECT_FALSE(Calculate::FourierFilter_View(cv::Mat(2, 2, CV_8UC1), 3, view));
}

TEST(FourierFilterApply, ColourMarkersStretchThePlanesAlikeAndVanish)
{
    // Three planes of one pattern at different levels keep their order.
    cv::Mat image(16, 16, CV_8UC3);
    // The planes differ by a constant 40, and the largest sample is 100 + 60 = 160, so no value
    // wraps in 8 bits.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(20 + 4 * x), uchar(60 + 4 * x), uchar(100 + 4 * x));
    const std::vector<cv::Rect> areas = {cv::Rect(0, 0, 16, 2)};
    cv::Mat out;
    ASSERT_TRUE(Calculate::FourierFilter_Apply(image, out, areas));
    ASSERT_EQ(out.type(), CV_16UC3);
    EXPECT_EQ(out.size(), image.size());
    // All rows of the pattern are alike, so a marker value left behind in one of the top two rows
    // would make them differ.
    EXPECT_EQ(out.at<cv::Vec3w>(0, 0), out.at<cv::Vec3w>(1, 0));
    EXPECT_EQ(out.at<cv::Vec3w>(1, 1), out.at<cv::Vec3w>(0, 1));
    // Stretched separately, the three planes would become equal, since they differ by a constant
    // alone; the kept order shows that they share one scale.
    const cv::Vec3w middle = out.at<cv::Vec3w>(8, 8);
    EXPECT_LT(middle[0], middle[1]);
    EXPECT_LT(middle[1], middle[2]);
    // One channel: the library's own call.
    cv::Mat grey, expected;
    cv::extractChannel(image, grey, 1);
    ASSERT_TRUE(Calculate::FourierFilter_Apply(grey, out, areas));
    ASSERT_TRUE(Calculate::FourierFilter_Main(grey, expected, areas, true));
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
}

TEST(ArtifactContours, FindsTheSquareAndNothingInTheDark)
{
    cv::Mat image(60, 80, CV_16UC3, cv::Scalar::all(0));
    image(cv::Rect(20, 15, 30, 20)).setTo(cv::Scalar::all(40000));
    Calculate::ArtifactContours contours;
    // Above the blur's spill of the square's edge.
    ASSERT_TRUE(Calculate::ArtifactReduce_Contours(image, 200, 0.3, 0.0, contours));
    EXPECT_EQ(contours.grey.type(), CV_8UC1);
    // Asserted before the simplified contour is indexed below.
    ASSERT_EQ(contours.found.size(), 1u);
    ASSERT_EQ(contours.simplified.size(), 1u);
    // The bounding box must match the drawn square exactly, so neither blur nor simplification may
    // move its edge.
    EXPECT_EQ(cv::boundingRect(contours.simplified[0]), cv::Rect(20, 15, 30, 20));
    cv::Mat drawing;
    Calculate::ArtifactReduce_DrawContours(image, contours, drawing);
    EXPECT_EQ(drawing.type(), image.type());
    EXPECT_GT(TestImage_MaxDiff(drawing, image), 0.0);

    // The same contours object is used again, so this also shows that the earlier result is
    // cleared. Finding nothing still counts as success.
    ASSERT_TRUE(Calculate::ArtifactReduce_Contours(cv::Mat(20, 20, CV_8UC1, cv::Scalar(0)), 0, 0.3, 0.0, contours));
    EXPECT_TRUE(contours.found.empty());
}
