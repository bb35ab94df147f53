/*
 * Draws synthetic star fields with known centres, runs the star detector on them and compares the
 * result with what was drawn, then checks the connected-component statistics against OpenCV and
 * against areas counted by hand. GridStars makes the specs, StarField renders them,
 * DetectAndDescribeStars fills the star and size lists, and Nearest pairs a drawn star with a
 * found one, because the detector sorts by area and not in drawing order. Flags, mask and star
 * list are read back from the detector after a run, so each test makes its own.
 */
#include "detect/ConnectedComponents.h"
#include "detect/ImageObjects.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Centre and sigma are in pixels; peak is in 16-bit levels on top of the background, even when an
// 8-bit frame is asked for.
struct StarSpec
{
    double x;
    double y;
    double sigma;
    double peak;
};

// A dark frame with Gaussian stars on a gentle gradient, rendered in 16 bits.
cv::Mat StarField(int width, int height, const std::vector<StarSpec>& stars, int type = CV_16UC1)
{
    cv::Mat f(height, width, CV_32F);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.at<float>(y, x) = 2000.0f + 3.0f * x;
    for (const StarSpec& s : stars) {
        // Drawing stops at five sigma, where the Gaussian is down to exp(-12.5), about 4e-6 of its
        // peak: for 30000 that is 0.1 of a level, which rounding removes.
        const int r = int(std::ceil(5 * s.sigma));
        for (int y = std::max(0, int(s.y) - r); y <= std::min(height - 1, int(s.y) + r); ++y)
            for (int x = std::max(0, int(s.x) - r); x <= std::min(width - 1, int(s.x) + r); ++x) {
                const double d2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
                f.at<float>(y, x) += float(s.peak * std::exp(-d2 / (2 * s.sigma * s.sigma)));
            }
    }
    cv::Mat out;
    // The sum is kept in floats and rounded once here. The conversion saturates, so a sum above
    // 65535 would give a flat top; grid stars stay below it, at most 2000 + 3 * 799 + 30000 =
    // 34397 on an 800 pixel wide frame.
    f.convertTo(out, CV_16U);
    if (type == CV_16UC3)
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    else if (type == CV_8UC1)
        out.convertTo(out, CV_8U, 1.0 / 257.0);
    return out;
}

// n stars on a grid, centres on whole and half pixels (the centroid is that of
// the thresholded pixels, exact for a symmetric star), sizes growing with the index.
std::vector<StarSpec> GridStars(int n, int width, int height)
{
    std::vector<StarSpec> stars;
    // Columns follow the aspect ratio so that cells come out roughly square. For 24 stars on 800 x
    // 600, sqrt(32) rounds up to 6 columns, rows become 29 / 6 = 4, and a cell is 113 x 120
    // pixels.
    const int columns = int(std::ceil(std::sqrt(double(n) * width / height)));
    const int rows = (n + columns - 1) / columns;
    const double dx = std::floor((width - 120.0) / columns);
    const double dy = std::floor((height - 120.0) / rows);
    for (int i = 0; i < n; ++i) {
        // The floor puts the cell centre on a whole pixel before the half-pixel shift is added. In
        // the 24 star grid, star 0 lands on (116, 120) and star 1 on (229.5, 120.5).
        const double x = 60 + std::floor(dx * (i % columns + 0.5)) + 0.5 * (i % 2);
        const double y = 60 + std::floor(dy * (i / columns + 0.5)) + 0.5 * (i % 3 == 1);
        stars.push_back({x, y, 1.6 + 0.02 * i, 30000.0});
    }
    return stars;
}

// The result points into the given vector and holds only while that vector is unchanged. It is
// null for an empty list, and on equal distances the earlier star is kept.
const StructStar* Nearest(const std::vector<StructStar>& stars, double x, double y)
{
    const StructStar* best = nullptr;
    double bestD = 1e9;
    for (const StructStar& s : stars) {
        const double d = std::hypot(s.x - x, s.y - y);
        if (d < bestD) {
            bestD = d;
            best = &s;
        }
    }
    return best;
}

} // namespace

TEST(ImageObjects, FindsGaussianStarsAtTheirCentroids)
{
    const auto specs = GridStars(24, 800, 600);
    const cv::Mat frame = StarField(800, 600, specs);
    ImageObjects objects;
    std::vector<StructStar> stars;
    std::vector<double> sizes;
    ASSERT_TRUE(objects.DetectAndDescribeStars(frame, cv::Rect(0, 0, 800, 600), 24, stars, sizes, 0, 2, 20));
    ASSERT_EQ(stars.size(), 24u);
    ASSERT_EQ(sizes.size(), 24u);
    for (const StarSpec& s : specs) {
        const StructStar* found = Nearest(stars, s.x, s.y);
        ASSERT_NE(found, nullptr);
        EXPECT_NEAR(found->x, s.x, 0.1) << s.x << "," << s.y;
        EXPECT_NEAR(found->y, s.y, 0.1) << s.x << "," << s.y;
    }
    // Both start at values the test does not expect, so a getter that left them alone would fail.
    bool median5 = false;
    int reduction = -1;
    objects.GetDetectionFlags(median5, reduction);
    EXPECT_TRUE(median5);
    EXPECT_EQ(reduction, 0);
    // Kept in ascending area order.
    for (size_t i = 1; i < stars.size(); ++i)
        EXPECT_LE(stars[i - 1].area, stars[i].area);
}

// Thirty stars are wanted but only ten exist. The call still succeeds with those ten, so a caller
// has to look at the list size; the flags end at false and 20, against true and 0 in the test
// above, where enough stars were found.
TEST(ImageObjects, RelaxesThresholdThroughBothPassesWhenTooFewStars)
{
    const cv::Mat frame = StarField(800, 600, GridStars(10, 800, 600));
    ImageObjects objects;
    std::vector<StructStar> stars;
    std::vector<double> sizes;
    ASSERT_TRUE(objects.DetectAndDescribeStars(frame, cv::Rect(0, 0, 800, 600), 30, stars, sizes, 0, 2, 20));
    EXPECT_EQ(stars.size(), 10u);
    bool median5 = true;
    int reduction = -1;
    objects.GetDetectionFlags(median5, reduction);
    EXPECT_FALSE(median5);
    EXPECT_EQ(reduction, 20);
}

// The star's drawn window, 12 to 28 on both axes, fits in the frame, so the failure is not for
// want of a star.
TEST(ImageObjects, TooSmallFrameFindsNothing)
{
    const cv::Mat frame = StarField(40, 40, {{20, 20, 1.5, 30000}});
    ImageObjects objects;
    std::vector<StructStar> stars;
    std::vector<double> sizes;
    EXPECT_FALSE(objects.DetectAndDescribeStars(frame, cv::Rect(0, 0, 40, 40), 5, stars, sizes, 0, 2, 20));
    EXPECT_EQ(objects.DetectedObjectCount(), 0);
    EXPECT_TRUE(objects.DetectionMask().empty());
}

// The rectangle has the frame's own size and crops nothing; its corner is only added to the
// positions handed back. The detector's own list stays in frame coordinates, so that copy is what
// can be compared with the mono run.
TEST(ImageObjects, ColourFrameAndOffsetRectangleGiveShiftedSameStars)
{
    const auto specs = GridStars(12, 640, 480);
    ImageObjects mono;
    std::vector<StructStar> monoStars;
    std::vector<double> sizes;
    ASSERT_TRUE(mono.DetectAndDescribeStars(StarField(640, 480, specs), cv::Rect(0, 0, 640, 480), 12, monoStars,
                                            sizes, 0, 2, 20));
    ImageObjects colour;
    std::vector<StructStar> shifted;
    ASSERT_TRUE(colour.DetectAndDescribeStars(StarField(640, 480, specs, CV_16UC3), cv::Rect(100, 50, 640, 480), 12,
                                              shifted, sizes, 0, 2, 20));
    ASSERT_EQ(shifted.size(), monoStars.size());
    const std::vector<StructStar> own = colour.CopyStarList();
    for (size_t i = 0; i < shifted.size(); ++i) {
        EXPECT_DOUBLE_EQ(shifted[i].x, own[i].x + 100);
        EXPECT_DOUBLE_EQ(shifted[i].y, own[i].y + 50);
        EXPECT_EQ(shifted[i].left, own[i].left + 100);
        EXPECT_EQ(shifted[i].top, own[i].top + 50);
        // Comparing by index needs both runs to give the same order, which the equal grey value in
        // all three colour channels makes possible.
        EXPECT_NEAR(own[i].x, monoStars[i].x, 1e-9);
        EXPECT_NEAR(own[i].y, monoStars[i].y, 1e-9);
    }
}

// A 100 x 200 rectangle would fit inside this frame, but fitting is not enough.
TEST(ImageObjects, RectangleOfAnotherSizeIsRefused)
{
    ImageObjects objects;
    const cv::Mat frame = StarField(200, 200, {});
    EXPECT_FALSE(objects.PrepareDetectionImage(frame, cv::Rect(0, 0, 100, 200), true, 0, 50));
    EXPECT_TRUE(objects.DetectionMask().empty());
}

// The statistics from the runs are OpenCV's own table, label order included,
// on masks from nearly empty to nearly full, odd sizes, a disk among specks,
// and the all-clear and all-set masks.
TEST(ConnectedComponents, StatsFromRunsAreTheLibrarysTable)
{
    cv::RNG rng(12);
    std::vector<cv::Mat> masks;
    for (const double density : {0.01, 0.3, 0.55, 0.9}) {
        cv::Mat noise(37 + masks.size() * 13, 61 + masks.size() * 7, CV_32F);
        rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
        masks.push_back(noise < density);
    }
    cv::Mat disk = cv::Mat::zeros(450, 600, CV_8UC1);
    cv::circle(disk, cv::Point(300, 225), 122, cv::Scalar(255), cv::FILLED);
    // Specks are 1 and not 255, so any nonzero value must count as set; those that fall inside the
    // disk must not split it.
    for (int i = 0; i < 300; ++i)
        disk.at<uchar>(rng.uniform(0, 450), rng.uniform(0, 600)) = 1;
    masks.push_back(disk);
    // Large enough for the library's labelling in parallel bands.
    cv::Mat speckle(801, 1203, CV_32F);
    rng.fill(speckle, cv::RNG::UNIFORM, 0.0, 1.0);
    masks.push_back(speckle < 0.4);
    masks.push_back(cv::Mat::zeros(9, 14, CV_8UC1));
    masks.push_back(cv::Mat(9, 14, CV_8UC1, cv::Scalar(255)));
    for (const cv::Mat& mask : masks) {
        cv::Mat labels, expectedStats, expectedCentroids, stats, centroids;
        const int expected = cv::connectedComponentsWithStats(mask, labels, expectedStats, expectedCentroids, 8, CV_32S);
        ASSERT_EQ(Mask_ComponentStats(mask, stats, centroids), expected) << mask.size();
        ASSERT_EQ(stats.size(), expectedStats.size());
        EXPECT_EQ(cv::countNonZero(stats != expectedStats), 0) << mask.size();
        // In the all-set mask the background label has no pixels and so no meaningful centroid to
        // compare.
        for (int i = 0; i < expected; ++i)
            if (expectedStats.at<int>(i, cv::CC_STAT_AREA) > 0) {
                for (int k = 0; k < 2; ++k)
                    EXPECT_EQ(centroids.at<double>(i, k), expectedCentroids.at<double>(i, k)) << i;
            }
    }
    // A valid mask yields at least 1 for the background, so 0 marks refused input.
    cv::Mat stats, centroids;
    EXPECT_EQ(Mask_ComponentStats(cv::Mat(), stats, centroids), 0);
    EXPECT_EQ(Mask_ComponentStats(cv::Mat(4, 4, CV_16UC1), stats, centroids), 0);
}

TEST(ConnectedComponents, LargestAreaTotalAndOrder)
{
    cv::Mat mask = cv::Mat::zeros(20, 20, CV_8UC1);
    mask(cv::Rect(1, 1, 3, 3)) = 255;   // 9
    mask(cv::Rect(10, 1, 4, 4)) = 255;  // 16
    mask(cv::Rect(1, 10, 4, 4)) = 255;  // 16, tie: the first label wins
    cv::Mat labels, stats, centroids;
    // The count includes the background as label 0, so three squares give 4.
    ASSERT_EQ(Mask_ConnectedComponentsWithStats(mask, labels, stats, centroids), 4);
    int area = 0;
    const int largest = CCStats_LargestArea(stats, area);
    EXPECT_EQ(area, 16);
    EXPECT_EQ(CCStats_Rect(stats, largest), cv::Rect(10, 1, 4, 4));
    // 9 + 16 + 16 = 41; the 359 background pixels are left out here and in the search for the
    // largest.
    EXPECT_EQ(CCStats_TotalArea(stats), 41);
    const std::vector<int> order = CCStats_LabelsByAreaDesc(stats);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(stats.at<int>(order[2], cv::CC_STAT_AREA), 9);
    EXPECT_EQ(CCStats_Rect(stats, 7), cv::Rect());
    cv::Rect r;
    EXPECT_FALSE(CCStats_RectAndArea(stats, -1, r, area));
    EXPECT_EQ(Mask_ConnectedComponentsWithStats(cv::Mat(), labels, stats, centroids), 0);
    EXPECT_EQ(Mask_ConnectedComponents16(mask, labels), 4);
    EXPECT_EQ(labels.type(), CV_16U);

    // With no component at all the largest label is 0 and the area is the background's 5 * 5 = 25,
    // so callers must test the label, not the area.
    cv::Mat empty = cv::Mat::zeros(5, 5, CV_8UC1);
    Mask_ConnectedComponentsWithStats(empty, labels, stats, centroids);
    EXPECT_EQ(CCStats_LargestArea(stats, area), 0);
    EXPECT_EQ(area, 25);
}
