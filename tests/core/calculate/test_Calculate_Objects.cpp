/*
 * Follows object detection from single pixels to final boxes: bright pixels are kept only in
 * clusters, the cluster mask is cut into runs and tight boxes, and a filter drops boxes of
 * unsuitable size, shape or position. Tests of the small steps come first, then detection of whole
 * stars and of a planet disk. Further tests cover downscaling and the scaling back of component
 * results. Where boxes are appended, the lists start with a dummy entry so that clearing and
 * appending can be told apart.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Objects.h"

#include <opencv2/imgproc.hpp>

using namespace Calculate;

namespace {
// Dark frame with bright squares.
cv::Mat Stars(int type, const std::vector<cv::Rect>& squares, double value)
{
    cv::Mat image(60, 80, type, cv::Scalar::all(0));
    for (const cv::Rect& r : squares)
        image(r).setTo(cv::Scalar::all(value));
    return image;
}
} // namespace

TEST(CalculateObjects, BrightClusterTest)
{
    cv::Mat image(10, 10, CV_8UC1, cv::Scalar(0));
    image.at<uchar>(5, 5) = 200;
    int count = -1;
    EXPECT_FALSE(Pixel_CountBrightNeighbours(image, 5, 5, 100, count));
    // The pixel counts itself, so a lone bright one gives 1 and fails. In the 2 x 2 block below
    // each pixel sees all four, itself included, and passes.
    EXPECT_EQ(count, 1);
    image(cv::Rect(2, 2, 2, 2)).setTo(200);
    for (int r = 2; r < 4; ++r)
        for (int c = 2; c < 4; ++c)
            EXPECT_TRUE(Pixel_CountBrightNeighbours(image, r, c, 100, count)) << r << "," << c;
    EXPECT_FALSE(Pixel_CountBrightNeighbours(image, 2, 2, 200, count)); // strictly above
    cv::Mat corner(3, 3, CV_16UC1, cv::Scalar(0));
    corner(cv::Rect(0, 0, 2, 2)).setTo(1000);
    EXPECT_TRUE(Pixel_CountBrightNeighbours(corner, 0, 0, 999, count)); // window clipped at the border
    EXPECT_EQ(count, 4);

    cv::Mat mask;
    // Only the four pixels of the block are marked; the equally bright lone pixel at (5, 5) is
    // dropped as noise.
    Mask_BrightClusters(image, mask, 100);
    ASSERT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(mask), 4);
    EXPECT_EQ(mask.at<uchar>(5, 5), 0);
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(7));
    // A three-channel image is refused without a return value, so the kept 7 is the only sign of
    // it.
    Mask_BrightClusters(cv::Mat(4, 4, CV_8UC3), untouched, 1);
    EXPECT_EQ(untouched.at<uchar>(0, 0), 7);
}

TEST(CalculateObjects, DenseNeighbours)
{
    cv::Mat mask(5, 5, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 2, 2)).setTo(255);
    EXPECT_TRUE(Pixel_HasDenseNeighbours(mask, 0, 0));
    EXPECT_TRUE(Pixel_HasDenseNeighbours(mask, 1, 1));
    // Pixel (2, 2) touches the block only at (1, 1), and one set neighbour is not enough.
    EXPECT_FALSE(Pixel_HasDenseNeighbours(mask, 2, 2));
}

// runs is a flat list of start and end indices, both inclusive: marks at 1 and 2 give {1, 2}.
struct RunsRow {
    std::vector<uchar> marks;
    std::vector<int> runs;
};

class MarksRuns : public ::testing::TestWithParam<RunsRow> {};

TEST_P(MarksRuns, Runs)
{
    // The 99 must disappear: the list is replaced, not extended. The return value is the number of
    // indices, twice the number of runs.
    std::vector<int> runs{99};
    EXPECT_EQ(Marks_Runs(GetParam().marks, runs), int(GetParam().runs.size()));
    EXPECT_EQ(runs, GetParam().runs);
}

// A mark in the last place opens no run of its own, so the final 255 of the first row and the
// single {255} give nothing. A run that is already open does extend to the last place.
INSTANTIATE_TEST_SUITE_P(Cases, MarksRuns,
                         ::testing::Values(RunsRow{{0, 255, 255, 0, 255}, {1, 2}}, RunsRow{{0, 255, 255, 255}, {1, 3}},
                                           RunsRow{{255}, {}}, RunsRow{{}, {}},
                                           RunsRow{{255, 0, 255, 0, 0}, {0, 0, 2, 2}},
                                           RunsRow{{0, 0, 255, 0}, {2, 3}})); // open at n - 2 ends at n - 1

TEST(CalculateObjects, TightBox)
{
    cv::Mat mask(20, 20, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(5, 6, 4, 3)).setTo(255);
    cv::Rect box;
    // The third argument is the smallest side allowed, inclusive: the box of height 3 passes with
    // 3 and fails with 4 below.
    ASSERT_TRUE(ObjectBox_Tight(mask, {0, 0, 20, 20}, 3, box));
    EXPECT_EQ(box, cv::Rect(5, 6, 4, 3));
    EXPECT_FALSE(ObjectBox_Tight(mask, {0, 0, 4, 20}, 3, box)); // nothing dense inside
    EXPECT_FALSE(ObjectBox_Tight(mask, {4, 0, 2, 20}, 1, box)); // two pixels wide
    EXPECT_FALSE(ObjectBox_Tight(mask, {0, 0, 20, 20}, 4, box)); // box height 3 below 4
    EXPECT_FALSE(ObjectBox_Tight(mask, {0, 0, 3, 20}, 5, box));
}

TEST(CalculateObjects, TwoStarsGiveTwoBoxes)
{
    for (int type : {CV_8UC1, CV_16UC1}) {
        // Each threshold lies between the dark 0 and the square's value, so the boxes must match
        // the squares exactly, with no margin. The mask holds 5 * 5 + 6 * 4 = 49 pixels.
        const cv::Mat image = Stars(type, {{10, 5, 5, 5}, {40, 30, 6, 4}}, type == CV_8UC1 ? 200 : 50000);
        std::vector<cv::Rect> boxes;
        cv::Mat mask;
        ASSERT_TRUE(Objects_DetectWithMask(image, boxes, type == CV_8UC1 ? 100 : 30000, 3, mask)) << type;
        EXPECT_EQ(boxes, (std::vector<cv::Rect>{{10, 5, 5, 5}, {40, 30, 6, 4}}));
        EXPECT_EQ(cv::countNonZero(mask), 49);
    }
}

TEST(CalculateObjects, RegionBoxesAndMinimumSize)
{
    cv::Mat mask(30, 30, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(2, 2, 4, 4)).setTo(255);
    mask(cv::Rect(20, 20, 8, 8)).setTo(255);
    // The dummy box stays in front because finds are appended: one is found, yet the list holds
    // two. The return value counts only the boxes of this call.
    std::vector<cv::Rect> boxes{{1, 1, 1, 1}};
    EXPECT_EQ(ObjectBoxes_InRegion(mask, boxes, {0, 0}, {29, 29}, 5), 1); // the small one is too small
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], cv::Rect(20, 20, 8, 8));
    EXPECT_EQ(ObjectBoxes_InRegion(mask, boxes, {18, 18}, {29, 29}, 1), 1);
    EXPECT_EQ(boxes.back(), cv::Rect(20, 20, 8, 8));
    // Only a corner of the small block falls inside this region, below the minimum size of 5.
    EXPECT_EQ(ObjectBoxes_InRegion(mask, boxes, {0, 0}, {3, 3}, 5), 0);
}

TEST(CalculateObjects, NothingFoundKeepsList)
{
    // The square's 90 stays under the threshold of 100, so nothing is found and the earlier entry
    // must survive.
    const cv::Mat image = Stars(CV_8UC1, {{10, 5, 5, 5}}, 90);
    std::vector<cv::Rect> boxes{{1, 2, 3, 4}};
    EXPECT_FALSE(Objects_Detect(image, boxes, 100, 3));
    EXPECT_EQ(boxes, (std::vector<cv::Rect>{{1, 2, 3, 4}}));
    EXPECT_FALSE(Objects_Detect(cv::Mat(), boxes, 100, 3));
    EXPECT_FALSE(Objects_Detect(cv::Mat(5, 5, CV_8UC3, cv::Scalar::all(255)), boxes, 100, 3));
}

TEST(CalculateObjects, FilterObjects)
{
    // The pixels are left unset, so the results may depend only on the frame's size.
    const cv::Mat image(100, 100, CV_8UC1);
    std::vector<cv::Rect> kept{{0, 0, 1, 1}};
    int code = -1;
    // Code 110 means that no boxes came in; kept is emptied all the same.
    EXPECT_FALSE(Rects_FilterObjects(image, {}, kept, code, 8, 5000, 7, 0));
    EXPECT_EQ(code, 110);
    EXPECT_TRUE(kept.empty());
    // Code 115 means that boxes came in but none passed. With a margin of 2, the first starts 1
    // pixel from the edge and the second ends at 85 + 14 = 99 of 100.
    EXPECT_FALSE(Rects_FilterObjects(image, {{1, 1, 10, 10}, {85, 50, 14, 10}}, kept, code, 8, 5000, 7, 2));
    EXPECT_EQ(code, 115);
    // The third argument from the end is the upper limit, here 80, and the next is the largest
    // side ratio. The second box is 7 wide, under the minimum of 8, and the 90 x 90 box is over
    // the upper limit. 56 / 8 is exactly 7 and still passes.
    ASSERT_TRUE(Rects_FilterObjects(image,
                                    {{10, 10, 10, 10}, {30, 30, 7, 20}, {40, 40, 56, 8}, {20, 50, 8, 8}, {0, 0, 90, 90}},
                                    kept, code, 8, 80, 7, 0));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(kept, (std::vector<cv::Rect>{{10, 10, 10, 10}, {40, 40, 56, 8}, {20, 50, 8, 8}}));
    EXPECT_FALSE(ObjectRect_IsAccepted(image, {10, 10, 57, 8}, 8, 80, 7, 0)); // ratio 7.125
    EXPECT_TRUE(ObjectRect_IsAccepted(image, {10, 10, 56, 8}, 8, 80, 7, 0));
}

TEST(CalculateObjects, LargestBox)
{
    cv::Rect box(1, 1, 1, 1);
    EXPECT_FALSE(Rects_Largest({}, box));
    // A box of zero width has no area and cannot win, so the marker box stays unchanged.
    EXPECT_FALSE(Rects_Largest({{0, 0, 0, 5}}, box));
    EXPECT_EQ(box, cv::Rect(1, 1, 1, 1));
    // All three boxes have an area of 6, so only the order decides.
    ASSERT_TRUE(Rects_Largest({{0, 0, 2, 3}, {5, 5, 3, 2}, {9, 9, 1, 6}}, box));
    EXPECT_EQ(box, cv::Rect(0, 0, 2, 3)); // first of the largest
}

TEST(CalculateObjects, MinAreaRect)
{
    cv::Mat mask(20, 20, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(3, 5, 10, 4)).setTo(255);
    cv::RotatedRect rect;
    cv::Size2f size(-1, -1);
    ASSERT_TRUE(MaskPixels_MinAreaRect(mask, rect, size));
    // The size is measured between pixel centres: ten columns, 3 to 12, span 9 around 7.5, and
    // four rows, 5 to 8, span 3 around 6.5. Larger and smaller side are compared because a
    // RotatedRect may swap width and height along with its angle.
    EXPECT_NEAR(std::max(size.width, size.height), 9, 1e-4);
    EXPECT_NEAR(std::min(size.width, size.height), 3, 1e-4);
    EXPECT_NEAR(rect.center.x, 7.5, 1e-4);
    EXPECT_NEAR(rect.center.y, 6.5, 1e-4);
    EXPECT_FALSE(MaskPixels_MinAreaRect(cv::Mat(2, 5, CV_8UC1, cv::Scalar(255)), rect, size));
    // Refusal resets size to zero, so an earlier measurement is not carried on.
    EXPECT_EQ(size, cv::Size2f(0, 0));
    cv::Mat line(10, 10, CV_8UC1, cv::Scalar(0));
    line.row(4).setTo(255); // a line has no width
    EXPECT_FALSE(MaskPixels_MinAreaRect(line, rect, size));
    EXPECT_FALSE(MaskPixels_MinAreaRect(cv::Mat(10, 10, CV_16UC1, cv::Scalar(1)), rect, size));
}

struct DownscaleRow {
    int cols, rows;
    double factor;
};

class Downscale : public ::testing::TestWithParam<DownscaleRow> {};

// The call replaces image with the reduced one and returns the factor. At factor 1 the buffer must
// stay the same, which the saved data pointer shows.
TEST_P(Downscale, FactorBySmallerSide)
{
    const DownscaleRow& r = GetParam();
    cv::Mat image(r.rows, r.cols, CV_8UC1, cv::Scalar(3));
    const uchar* before = image.data;
    EXPECT_EQ(DownscaleFactor_BySize(image), r.factor);
    if (r.factor == 1) {
        EXPECT_EQ(image.data, before);
    } else {
        EXPECT_EQ(image.cols, cvRound(r.cols / r.factor));
        EXPECT_EQ(image.rows, cvRound(r.rows / r.factor));
    }
}

// The smaller side decides: 4001 x 3000 gives 5, while 5000 x 4001 gives 6. A side of 240 is left
// alone, and one pixel more brings 1.5.
INSTANTIATE_TEST_SUITE_P(Sizes, Downscale,
                         ::testing::Values(DownscaleRow{4001, 3000, 5}, DownscaleRow{5000, 4001, 6},
                                           DownscaleRow{1500, 1001, 3}, DownscaleRow{700, 641, 2},
                                           DownscaleRow{241, 241, 1.5}, DownscaleRow{240, 240, 1}));

TEST(CalculateObjects, PlanetDiskIsFound)
{
    for (int type : {CV_8UC3, CV_16UC1}) {
        // Multiplying by 257 stretches 8-bit levels over the 16-bit range, since 255 * 257 =
        // 65535. One set of levels then serves both types.
        const double scale = type == CV_16UC1 ? 257 : 1;
        cv::Mat image(300, 400, type, cv::Scalar::all(10 * scale));
        cv::circle(image, {220, 140}, 60, cv::Scalar::all(230 * scale), cv::FILLED);
        std::vector<cv::Rect> boxes;
        double threshold = -1;
        ASSERT_TRUE(PlanetObject_Detect(image, boxes, threshold, 15, 8)) << type;
        ASSERT_EQ(boxes.size(), 1u);
        const cv::Rect& b = boxes[0];
        // The disk of radius 60 around (220, 140) starts at 160 and 80 and is 2 * 60 + 1 = 121
        // pixels across.
        EXPECT_NEAR(b.x, 160, 4);
        EXPECT_NEAR(b.y, 80, 4);
        EXPECT_NEAR(b.width, 121, 6);
        EXPECT_NEAR(b.height, 121, 6);
        EXPECT_NEAR(threshold, 25 * scale, 2 * scale); // background 10 + offset 15
        std::vector<cv::Rect> kept;
        int code = -1;
        EXPECT_TRUE(Rects_FilterObjects(image, boxes, kept, code, 8, 5000, 7, 0));
    }
}

TEST(CalculateObjects, ObjectFillingTheFrameIsRefused)
{
    cv::Mat image(30, 30, CV_8UC1, cv::Scalar(200));
    image(cv::Rect(10, 10, 10, 10)).setTo(0);
    std::vector<cv::Rect> boxes;
    double threshold = -1;
    // The bright frame around the dark hole is one object whose box covers nearly the whole image,
    // at least 855 of 900 pixels. The call fails but still reports that box; an empty image clears
    // the list.
    EXPECT_FALSE(PlanetObject_Detect(image, boxes, threshold, 15, 8));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_GE(boxes[0].area(), 0.95 * 900);
    EXPECT_FALSE(PlanetObject_Detect(cv::Mat(), boxes, threshold, 15, 8));
    EXPECT_TRUE(boxes.empty());
}

TEST(CalculateObjects, RescaleComponents)
{
    cv::Mat stats = (cv::Mat_<int>(1, 5) << 1, 2, 3, 4, 10);
    cv::Mat centroids = (cv::Mat_<double>(1, 2) << 3.5, 4);
    cv::Mat mask(5, 6, CV_8UC1, cv::Scalar(255));
    // Positions and lengths are multiplied by the factor 2, but the area by its square: 10 * 4 =
    // 40. The mask goes from 6 x 5 to the given 12 x 10.
    ConnectedComponents_Rescale(stats, mask, centroids, {12, 10}, 2);
    EXPECT_EQ(mask.size(), cv::Size(12, 10));
    EXPECT_EQ(stats.at<int>(0, cv::CC_STAT_AREA), 40);
    EXPECT_EQ(stats.at<int>(0, 0), 2);
    EXPECT_EQ(centroids.at<double>(0, 0), 7);
    EXPECT_EQ(centroids.at<double>(0, 1), 8);
}

TEST(CalculateObjects, PolygonPerimeter)
{
    // The closing edge back to the first point counts: 3 + 4 + 5 = 12. Two points enclose nothing
    // and give 0.
    EXPECT_DOUBLE_EQ(Polygon_Perimeter({{0, 0}, {3, 0}, {3, 4}}), 12);
    EXPECT_EQ(Polygon_Perimeter({{0, 0}, {3, 0}}), 0);
}
