/*
 * Runs the disk detector and the mask, gradient and sampling helpers it is tested with on small
 * synthetic images, so the expected boxes, areas and medians follow from the drawing itself. Scene
 * draws the box frames, and Find hides the detector's long argument list and hands back only the
 * status and the disk. Refusals are table driven: each row carries its input and expected status,
 * and its name labels a failure. The tests share no state, and the noisy frames come from a fixed
 * seed, so a failure repeats on the next run.
 */
#include "calculate/Calculate_Gradient.h"
#include "detect/DiskDetect.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// A dark 8-bit frame with filled bright boxes.
cv::Mat Scene(int width, int height, const std::vector<cv::Rect>& boxes, int level = 220)
{
    // Level 12 rather than 0 keeps the background dark but not empty. Boxes must lie wholly inside
    // the frame, as cv::Mat throws on a region that reaches outside it.
    cv::Mat image(height, width, CV_8UC1, cv::Scalar(12));
    for (const cv::Rect& r : boxes)
        image(r) = level;
    return image;
}

int Find(const cv::Mat& image, cv::Rect& disk, int maxCount = 4)
{
    // A returned -1 means the detector left status unwritten.
    int area = 0, status = -1;
    std::vector<cv::Rect> blobs, selected;
    DiskDetect_FindRect(image, disk, area, blobs, selected, status, 10.0, 5000.0, 7.0, 0, maxCount, 0);
    return status;
}

} // namespace

TEST(DiskDetect, FindsTheDiskAsTheLargestShapedObject)
{
    cv::Mat image = Scene(400, 300, {});
    // Radius 40 about (200, 150) covers columns 160 to 240 and rows 110 to 190, hence the corner
    // (160, 110) and the side of 81 pixels expected below.
    cv::circle(image, cv::Point(200, 150), 40, cv::Scalar(230), cv::FILLED);
    cv::Rect disk;
    EXPECT_EQ(Find(image, disk), DiskStatus_Ok);
    EXPECT_NEAR(disk.x, 160, 2);
    EXPECT_NEAR(disk.y, 110, 2);
    EXPECT_NEAR(disk.width, 81, 3);
    EXPECT_NEAR(disk.height, 81, 3);
}

TEST(DiskDetect, LargeFrameGivesTheDiskInFullSizeCoordinates)
{
    cv::Mat image(1300, 2600, CV_16UC1, cv::Scalar(3000));
    // Here the circle covers columns 1100 to 1500 and rows 400 to 800. A box left in the
    // coordinates of a half-size copy would start near x = 550, far outside the tolerance of 6.
    cv::circle(image, cv::Point(1300, 600), 200, cv::Scalar(60000), cv::FILLED);
    cv::Rect disk;
    EXPECT_EQ(Find(image, disk), DiskStatus_Ok);
    EXPECT_NEAR(disk.x, 1100, 6);
    EXPECT_NEAR(disk.y, 400, 6);
    EXPECT_NEAR(disk.width, 401, 8);
}

// One frame, given by its size and bright boxes, with the status Find must return for it.
struct StatusCase
{
    const char* name;
    int width;
    int height;
    std::vector<cv::Rect> boxes;
    int status;
};

class DiskStatusTest : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(DiskStatusTest, RefusesWithItsStatus)
{
    const StatusCase c = GetParam();
    cv::Rect disk(1, 2, 3, 4);
    EXPECT_EQ(Find(Scene(c.width, c.height, c.boxes), disk), c.status) << c.name;
}

// The rows refuse for different reasons: a frame 9 pixels wide, a 60 x 6 box of ratio 10, a larger
// false object beside a good one, and no object at all. The lambda turns each row's name into the
// test name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskStatusTest,
    ::testing::Values(StatusCase{"tiny", 9, 200, {}, DiskStatus_TooSmall},
                      StatusCase{"streak", 300, 200, {cv::Rect(100, 90, 60, 6)}, 115},
                      // The glare (200 x 20, ratio 10) is larger than the disk and fails the shape test.
                      StatusCase{"glare", 400, 300, {cv::Rect(150, 150, 40, 40), cv::Rect(50, 40, 200, 20)},
                                 DiskStatus_NotLargest},
                      StatusCase{"blank", 200, 200, {}, DiskStatus_ObjectCount}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// accepted and status are checked separately because status tells which comparison was reached,
// not its outcome: DiskStatus_Similarity goes with both an accepted and a refused row.
struct CompareCase
{
    const char* name;
    cv::Rect target;
    // Rows with 0 here and in measureRatio are judged on size alone; the rows with both set expect
    // DiskStatus_RectAndSimilarity instead.
    double referenceMeasure;
    double measureRatio;
    bool accepted;
    int status;
};

class DiskCompareTest : public ::testing::TestWithParam<CompareCase>
{
};

// A 90 x 90 disk (a filled square) in a 300 x 250 search region.
TEST_P(DiskCompareTest, SizeAndMeasureLimits)
{
    const CompareCase c = GetParam();
    const cv::Mat image = Scene(300, 250, {cv::Rect(100, 80, 90, 90)});
    cv::Rect disk;
    int status = -1, area = 0;
    // The size limit is fixed at 0.72 for all rows, while the limit for the measure comes from the
    // row.
    EXPECT_EQ(DiskDetect_CompareWithReference(image, c.target, c.referenceMeasure, disk, status, area, 0, 0.72,
                                              c.measureRatio),
              c.accepted)
        << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    // A refused row makes no promise about the contents of disk, so the rectangle is compared only
    // on acceptance.
    if (c.accepted) {
        EXPECT_EQ(disk, cv::Rect(100, 80, 90, 90));
    }
}

// In "measure" both ratios pass: 0.81 for the size and 8100 / 8500 = 0.95 for the measure. The
// last two rows have a target as wide as the 300-pixel region and one of zero width; they expect
// the size status, not a failed similarity.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskCompareTest,
    ::testing::Values(
        // 8100 / 10000 = 0.81 >= 0.72.
        CompareCase{"size", cv::Rect(0, 0, 100, 100), 0, 0, true, DiskStatus_Similarity},
        // 8100 / 12100 = 0.67 < 0.72.
        CompareCase{"tooSmall", cv::Rect(0, 0, 110, 110), 0, 0, false, DiskStatus_Similarity},
        CompareCase{"measure", cv::Rect(0, 0, 100, 100), 8500, 0.72, true, DiskStatus_RectAndSimilarity},
        // Disk area about 8100 against 12000: 0.675 < 0.72.
        CompareCase{"measureRefused", cv::Rect(0, 0, 100, 100), 12000, 0.72, false, DiskStatus_RectAndSimilarity},
        CompareCase{"targetAsWide", cv::Rect(0, 0, 300, 100), 0, 0, false, DiskStatus_SizeDepth},
        CompareCase{"emptyTarget", cv::Rect(0, 0, 0, 100), 0, 0, false, DiskStatus_SizeDepth}),
    [](const ::testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

TEST(DiskDetect, FloatFrameIsRefusedWithTheDepthStatus)
{
    cv::Rect disk;
    int status = -1, area = 0;
    // The 10 x 10 target fits easily in the 100 x 100 frame, which leaves the float depth as the
    // ground for refusal.
    EXPECT_FALSE(DiskDetect_CompareWithReference(cv::Mat(100, 100, CV_32F, cv::Scalar(1)), cv::Rect(0, 0, 10, 10), 0,
                                                 disk, status, area, 0, 0.72, 0));
    EXPECT_EQ(status, DiskStatus_SizeDepth);
}

TEST(ObjectMask, ReducedCopyAndScale)
{
    cv::Mat mask;
    double scale = 0;
    // The frame is 29 columns wide and 1000 rows high, so one short side is enough for refusal.
    // The next test has a 31 x 30 frame accepted.
    EXPECT_FALSE(Calculate::NormalizedThreshold_Objects(cv::Mat(1000, 29, CV_8UC1, cv::Scalar(1)), mask, scale, 0, 600));
    cv::Mat wide = Scene(2400, 1200, {cv::Rect(1000, 500, 200, 200)});
    ASSERT_TRUE(Calculate::NormalizedThreshold_Objects(wide, mask, scale, 0, 600));
    EXPECT_EQ(mask.size(), cv::Size(1200, 600));
    EXPECT_DOUBLE_EQ(scale, 2.0);
    // at() takes the row first. Halved, the box covers columns 500 to 599 and rows 250 to 349, so
    // row 300, column 550 is inside it.
    EXPECT_EQ(mask.at<uchar>(300, 550), 255);
    EXPECT_EQ(mask.at<uchar>(100, 100), 0);
    // The same 600 leaves this square frame at full size although its height equals that of the
    // wide one, so height alone does not decide the reduction.
    ASSERT_TRUE(Calculate::NormalizedThreshold_Objects(Scene(1200, 1200, {cv::Rect(500, 500, 100, 100)}), mask, scale,
                                                       0, 600));
    EXPECT_EQ(mask.size(), cv::Size(1200, 1200));
    EXPECT_DOUBLE_EQ(scale, 1.0);
}

// An 8-bit frame and its copy x 257 give the same object mask, noise, a disk and
// isolated hot pixels included (the median removes them alike), with the
// background reduction of large frames too.
TEST(ObjectMask, EightBitFrameGivesTheMaskOfItsSixteenBitCopy)
{
    cv::RNG rng(5);
    for (const cv::Size size : {cv::Size(290, 317), cv::Size(31, 30), cv::Size(47, 61), cv::Size(700, 650)}) {
        cv::Mat frame(size, CV_8UC1);
        // The upper bound is exclusive: noise runs from 0 to 39, well below the disk's 200.
        rng.fill(frame, cv::RNG::UNIFORM, 0, 40);
        cv::circle(frame, cv::Point(size.width / 2, size.height / 2), std::min(size.width, size.height) / 3,
                   cv::Scalar(200), -1);
        for (int k = 0; k < 40; ++k)
            frame.at<uchar>(rng.uniform(0, frame.rows), rng.uniform(0, frame.cols)) = 255;
        // Hot pixels on the edges and corners, where the edge is repeated.
        frame.at<uchar>(0, 0) = frame.at<uchar>(0, 1) = frame.at<uchar>(size.height - 1, size.width - 1) = 255;
        // row() and colRange() share the frame's pixels, so this writes two dark pixels into its
        // left edge.
        frame.row(size.height / 2).colRange(0, 2).setTo(0);
        cv::Mat wide;
        // 255 x 257 = 65535, so the full 8-bit range maps onto the 16-bit one without saturation
        // or rounding.
        frame.convertTo(wide, CV_16U, 257.0);
        for (const int offset : {-16, 0, 10, 40}) {
            cv::Mat a, b;
            double sa = 0, sb = 0;
            ASSERT_TRUE(Calculate::NormalizedThreshold_Objects(frame, a, sa, offset, 600));
            ASSERT_TRUE(Calculate::NormalizedThreshold_Objects(wide, b, sb, offset, 600));
            EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0) << size << " " << offset;
            // Two empty masks would also be equal. The disk fills about a quarter or more of each
            // frame, so an eighth is a safe lower bound that still proves it was found.
            EXPECT_GT(cv::countNonZero(a), size.area() / 8) << size << " " << offset;
        }
    }
}

TEST(GradientReducer, FlatPlaneIsUnchangedAndGradientIsFlattened)
{
    const cv::Mat flat(60, 80, CV_16UC1, cv::Scalar(5000));
    cv::Mat out, background;
    ASSERT_TRUE(Calculate::GradientReducer_Plane(flat, out, background, 13, 500, 1.0));
    // The level of 5000 must survive: the background's shape is removed, not its mean brightness.
    EXPECT_EQ(cv::norm(out, flat, cv::NORM_INF), 0.0);

    cv::Mat ramp(120, 160, CV_16UC1);
    for (int y = 0; y < ramp.rows; ++y)
        for (int x = 0; x < ramp.cols; ++x)
            ramp.at<unsigned short>(y, x) = static_cast<unsigned short>(10000 + 40 * x);
    // With every pixel taken as background, the background follows the ramp, so
    // the centre of the result varies much less than the input.
    ASSERT_TRUE(Calculate::GradientReducer_Plane(ramp, out, background, 13, 30000, 1.0));
    // Columns 40 to 119 keep clear of the borders. The input varies there by 40 x 79 = 3160, so
    // the result must stay below 1580.
    const cv::Rect centre(40, 30, 80, 60);
    double inMin, inMax, outMin, outMax;
    cv::minMaxLoc(ramp(centre), &inMin, &inMax);
    cv::minMaxLoc(out(centre), &outMin, &outMax);
    EXPECT_LT(outMax - outMin, 0.5 * (inMax - inMin));

}

TEST(GradientReducer, ColourGivesThreeBackgroundsAndRefusals)
{
    // Three different levels make a swapped or mixed channel visible in the merged result.
    cv::Mat planes[3] = {cv::Mat(50, 70, CV_8UC1, cv::Scalar(40)), cv::Mat(50, 70, CV_8UC1, cv::Scalar(80)),
                         cv::Mat(50, 70, CV_8UC1, cv::Scalar(120))};
    cv::Mat colour;
    cv::merge(planes, 3, colour);
    cv::Mat out, backgrounds[3];
    ASSERT_TRUE(Calculate::GradientReducer(colour, out, backgrounds, 13, 10, 1.0));
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(out.at<cv::Vec3b>(25, 35), cv::Vec3b(40, 80, 120));
    for (const cv::Mat& b : backgrounds)
        EXPECT_EQ(b.size(), colour.size());
    // The value 9 is a marker: both refused calls must leave their output alone. It has to be
    // checked before the call on the low plane, which writes to the same Mat.
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(9));
    EXPECT_FALSE(Calculate::GradientReducer(cv::Mat(), untouched, backgrounds, 13, 10, 1.0));
    EXPECT_FALSE(Calculate::GradientReducer_Background(colour, untouched, 13, 10));
    EXPECT_EQ(untouched.at<uchar>(0, 0), 9);
    // A plane 12 pixels high skips the run filling and still gives a background.
    cv::Mat low(12, 40, CV_8UC1, cv::Scalar(50));
    EXPECT_TRUE(Calculate::GradientReducer_Background(low, untouched, 13, 10));
    EXPECT_EQ(untouched.size(), low.size());
}

TEST(MaskSampling, MedianAndCountUnderMask)
{
    cv::Mat image = (cv::Mat_<unsigned short>(2, 3) << 1, 9, 4, 7, 2, 100);
    // The mask drops 4 and 100. Counting them would move the median from (2 + 7) / 2 = 4.5 to 5.5.
    cv::Mat mask = (cv::Mat_<uchar>(2, 3) << 255, 255, 0, 255, 255, 0);
    double median = 0;
    int count = -1;
    ASSERT_TRUE(Calculate::GetSampleValuesUnderMask(image, mask, median, count));
    EXPECT_EQ(count, 4);
    EXPECT_DOUBLE_EQ(median, 4.5);  // 1, 2, 7, 9
    mask.setTo(0);
    EXPECT_FALSE(Calculate::GetSampleValuesUnderMask(image, mask, median, count));
    // count still held 4 from the call above, so 0 shows that an empty mask resets it even though
    // the call fails.
    EXPECT_EQ(count, 0);
    // A 3 x 3 mask on a 2 x 3 image must be refused for its size, although its pixels are all set.
    EXPECT_FALSE(Calculate::GetSampleValuesUnderMask(image, cv::Mat(3, 3, CV_8UC1, cv::Scalar(255)), median, count));
}
