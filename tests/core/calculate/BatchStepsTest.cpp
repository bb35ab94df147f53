// The local-contrast batch's channel alignment on one image, against the
// library calls it is made of.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_BatchSteps.h"
#include "calculate/Calculate_Match.h"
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

}  // namespace
