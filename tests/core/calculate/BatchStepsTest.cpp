// The local-contrast and rotation batches' steps on one image, against the
// library calls they are made of.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_BatchSteps.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Tone.h"
#include "support/TestImages.h"

namespace {

// A colour image whose red plane is the green one moved by (dx, dy).
cv::Mat BatchStepsShifted(int dx, int dy)
{
    const cv::Mat green = TestImage_Random(120, 100, CV_8UC1, 17);
    cv::Mat smooth;
    cv::GaussianBlur(green, smooth, cv::Size(0, 0), 2.0);
    cv::Mat red;
    const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(smooth, red, move, smooth.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    cv::Mat image;
    cv::merge(std::vector<cv::Mat>{smooth, smooth, red}, image);
    return image;
}

TEST(BatchSteps, AlignmentCentreRegionOfTheImage)
{
    EXPECT_EQ(Calculate::AlignRGB_CentreRegion(cv::Mat(240, 300, CV_8UC3)), cv::Rect(50, 40, 200, 160));
    EXPECT_EQ(Calculate::AlignRGB_CentreRegion(cv::Mat(31, 35, CV_8UC3)), cv::Rect(5, 5, 25, 21));
}

TEST(BatchSteps, AlignmentRefusesMonoAndSmallImages)
{
    cv::Mat out = cv::Mat(1, 1, CV_8UC1, cv::Scalar(7));
    EXPECT_FALSE(Calculate::AlignRGB_Batch(TestImage_Ramp(60, 60, CV_8UC1), out, 15, cv::Rect()));
    EXPECT_FALSE(Calculate::AlignRGB_Batch(TestImage_Ramp(29, 60, CV_8UC3), out, 15, cv::Rect()));
    EXPECT_FALSE(Calculate::AlignRGB_Batch(TestImage_Ramp(60, 29, CV_8UC3), out, 15, cv::Rect()));
    EXPECT_EQ(out.at<uchar>(0, 0), 7);
}

// In a region, or in the centre when the region is missing or near a border,
// the result is the library's measurement and shift.
TEST(BatchSteps, AlignmentMeasuresInTheRegionOrTheCentre)
{
    const cv::Mat image = BatchStepsShifted(3, -2);
    struct Row {
        cv::Rect region;
        cv::Rect measured;
    };
    const cv::Rect centre = Calculate::AlignRGB_CentreRegion(image);
    const Row rows[] = {{cv::Rect(20, 20, 60, 50), cv::Rect(20, 20, 60, 50)},
                        {cv::Rect(), centre},
                        {cv::Rect(9, 20, 60, 50), centre}};
    for (const Row& row : rows) {
        cv::Mat out;
        ASSERT_TRUE(Calculate::AlignRGB_Batch(image, out, 15, row.region));
        cv::Point2d red, blue;
        ASSERT_TRUE(Calculate::AlignRGBChannels_GetShift(image, row.measured, 15, red, blue, 3));
        EXPECT_NEAR(red.x, 3, 0.6);
        EXPECT_NEAR(red.y, -2, 0.6);
        cv::Mat expected;
        ASSERT_TRUE(Calculate::AlignRGBChannels_Shift(image, expected, -red.x, -red.y, 0, 0, -blue.x, -blue.y, 0));
        EXPECT_TRUE(TestImage_Same(out, expected)) << row.region;
    }
}

TEST(BatchSteps, LocalContrastIsTheEqualisationBlended)
{
    for (int type : {CV_8UC1, CV_16UC3}) {
        const cv::Mat image = TestImage_Random(64, 48, type, 4);
        for (int method : {0, 1}) {
            cv::Mat out, equalised, expected;
            ASSERT_TRUE(Calculate::LocalContrast_Batch(image, out, method, 12));
            ASSERT_TRUE(method == 0 ? Calculate::EqualizeHistogramCLAHE(image, equalised, 5)
                                    : Calculate::EqualizeHistogram_Lightness(image, equalised));
            cv::addWeighted(equalised, 1 - (20 - 12 * 0.5) * 5 / 100.0, image, (20 - 12 * 0.5) * 5 / 100.0, 0, expected);
            EXPECT_TRUE(TestImage_Same(out, expected)) << type << " " << method;
        }
    }
}

// Regions under 36 pixels give way to the balance's own centre region;
// strengths mix balanced and unbalanced.
TEST(BatchSteps, WhiteBalanceRegionAndStrength)
{
    cv::Mat image = TestImage_Random(80, 60, CV_8UC3, 8);
    image.forEach<cv::Vec3b>([](cv::Vec3b& p, const int*) { p[2] = cv::saturate_cast<uchar>(p[2] / 2 + 20); });
    cv::Mat out, direct;
    ASSERT_TRUE(Calculate::WhiteBalance_Batch(image, out, 1.0, cv::Rect(10, 10, 5, 7)));
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(), 1.0f));
    EXPECT_TRUE(TestImage_Same(out, direct));
    ASSERT_TRUE(Calculate::WhiteBalance_Batch(image, out, 1.0, cv::Rect(10, 10, 6, 6)));
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(10, 10, 6, 6), 1.0f));
    EXPECT_TRUE(TestImage_Same(out, direct));
    // Cut to the image first.
    ASSERT_TRUE(Calculate::WhiteBalance_Batch(image, out, 1.0, cv::Rect(74, 50, 20, 20)));
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(74, 50, 6, 10), 1.0f));
    EXPECT_TRUE(TestImage_Same(out, direct));

    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(), 1.0f));
    ASSERT_TRUE(Calculate::WhiteBalance_Batch(image, out, 0.0, cv::Rect()));
    EXPECT_TRUE(TestImage_Same(out, image));
    cv::Mat mixed;
    cv::addWeighted(direct, 0.9, image, 0.1, 0, mixed);
    ASSERT_TRUE(Calculate::WhiteBalance_Batch(image, out, 0.9, cv::Rect()));
    EXPECT_TRUE(TestImage_Same(out, mixed));

    cv::Mat untouched = cv::Mat(1, 1, CV_8UC1, cv::Scalar(3));
    EXPECT_FALSE(Calculate::WhiteBalance_Batch(TestImage_Ramp(40, 30, CV_8UC1), untouched, 1.0, cv::Rect()));
    EXPECT_EQ(untouched.at<uchar>(0, 0), 3);
}

// The fill level follows the depth conversion: it shows in the corners a
// 30-degree turn uncovers.
TEST(BatchSteps, FillLevelFollowsTheDepth)
{
    struct Row {
        int type;
        int fill;
        int depthCode;
        int corner;
        int outDepth;
    };
    const Row rows[] = {{CV_16UC1, 32767, 1, 127, CV_8U}, {CV_16UC1, 65535, 1, 255, CV_8U},
                        {CV_8UC1, 128, 2, 32896, CV_16U}, {CV_8UC1, 128, 0, 128, CV_8U},
                        {CV_16UC1, 32767, 0, 32767, CV_16U}, {CV_16UC1, 32767, 2, 32767, CV_16U}};
    for (const Row& row : rows) {
        const cv::Mat image(60, 80, row.type, cv::Scalar(10));
        cv::Mat out;
        ASSERT_TRUE(Calculate::RotateConvert_Batch(image, out, 5, 30, true, row.fill, row.depthCode, 0));
        ASSERT_EQ(out.depth(), row.outDepth);
        EXPECT_EQ(out.size(), image.size());
        const double corner = out.depth() == CV_8U ? out.at<uchar>(0, 0) : out.at<ushort>(0, 0);
        EXPECT_EQ(corner, row.corner) << row.fill << " " << row.depthCode;
    }
}

TEST(BatchSteps, ColourCodesAndGrownFrame)
{
    const cv::Mat mono = TestImage_Random(40, 30, CV_8UC1, 1);
    cv::Mat out;
    ASSERT_TRUE(Calculate::RotateConvert_Batch(mono, out, 5, 0, true, 0, 0, 2));
    ASSERT_EQ(out.type(), CV_8UC3);
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    for (const cv::Mat& plane : planes)
        EXPECT_TRUE(TestImage_Same(plane, mono));
    const cv::Mat colour = TestImage_Random(40, 30, CV_16UC3, 2);
    ASSERT_TRUE(Calculate::RotateConvert_Batch(colour, out, 5, 0, true, 0, 0, 1));
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(TestImage_Same(out, grey));
    ASSERT_TRUE(Calculate::RotateConvert_Batch(mono, out, 5, 0, true, 0, 0, 1));
    EXPECT_TRUE(TestImage_Same(out, mono));

    ASSERT_TRUE(Calculate::RotateConvert_Batch(mono, out, 5, 30, false, 0, 0, 0));
    EXPECT_GT(out.cols, mono.cols);
    EXPECT_GT(out.rows, mono.rows);
    cv::Mat direct;
    ASSERT_TRUE(Calculate::RotateMat_Main(mono, direct, 5, 30, false, 0));
    EXPECT_TRUE(TestImage_Same(out, direct));
}

// -180 is 180, and a preset adds to the angle.
TEST(BatchSteps, PresetAndAngleAddUp)
{
    const cv::Mat image = TestImage_Random(40, 30, CV_8UC3, 6);
    cv::Mat a, b;
    ASSERT_TRUE(Calculate::RotateConvert_Batch(image, a, 5, -180, true, 0, 0, 0));
    ASSERT_TRUE(Calculate::RotateConvert_Batch(image, b, 5, 180, true, 0, 0, 0));
    EXPECT_TRUE(TestImage_Same(a, b));
    ASSERT_TRUE(Calculate::RotateConvert_Batch(image, a, 1, 90, true, 0, 0, 0));
    ASSERT_TRUE(Calculate::RotateConvert_Batch(image, b, 0, 0, true, 0, 0, 0));
    EXPECT_TRUE(TestImage_Same(a, b));
    cv::flip(image, b, -1);
    EXPECT_TRUE(TestImage_Same(a, b));
}

}  // namespace
