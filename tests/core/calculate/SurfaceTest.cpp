/*
 * Checks how a rectangle is placed on an image by size alone and how one is chosen by the detail
 * in it. The default rectangle, the grid of candidates, the Laplacian score and the choice among
 * candidates are tested separately, and Surface_AutoSelect from image to result. Where nothing can
 * be chosen, the functions return false and keep the caller's rectangle, or give back an empty
 * list or rectangle.
 */
#include "calculate/Calculate_Surface.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace Calculate;

struct DefaultRectCase
{
    int cols, rows;
    bool ok;
    cv::Rect rect;
};

class SurfaceDefault : public ::testing::TestWithParam<DefaultRectCase>
{
};

TEST_P(SurfaceDefault, SizeAndPlace)
{
    const DefaultRectCase& k = GetParam();
    const cv::Mat image(k.rows, k.cols, CV_8UC1, cv::Scalar(0));
    // The preset rectangle has to survive a refusal, so a case with ok false needs no rect of its
    // own.
    cv::Rect rect(1, 2, 3, 4);
    EXPECT_EQ(Surface_DefaultRect(image, rect, 50, 10), k.ok) << k.cols << "x" << k.rows;
    EXPECT_EQ(rect, k.ok ? k.rect : cv::Rect(1, 2, 3, 4));
}

// The rectangle is centred with halves cut off: for 480 rows and a height of 93, y is 193.5, taken
// as 193. A side of 49 is refused, while 50 x 50 is accepted and gives 10 x 10.
INSTANTIATE_TEST_SUITE_P(Cases, SurfaceDefault,
                         ::testing::Values(DefaultRectCase{1000, 1000, true, {400, 400, 200, 200}},
                                           DefaultRectCase{640, 480, true, {256, 193, 128, 93}},
                                           DefaultRectCase{4000, 3000, true, {1832, 1378, 335, 244}},
                                           DefaultRectCase{1100, 1000, true, {450, 400, 200, 200}},
                                           DefaultRectCase{800, 2000, true, {320, 890, 160, 220}},
                                           DefaultRectCase{49, 400, false, {}},
                                           DefaultRectCase{50, 50, true, {20, 20, 10, 10}},
                                           DefaultRectCase{60, 60, true, {24, 24, 12, 12}}));

TEST(Surface, GridInArea)
{
    // The middle half of the area runs from 250 to 750, so a side of 200 can start between 250 and
    // 550. Nine starts, 300 / 8 = 37.5 apart, in both directions make 81, with x advancing first.
    const std::vector<cv::Rect> grid = Rects_GridInArea({0, 0, 1000, 1000}, {200, 200}, 50, 20);
    ASSERT_EQ(grid.size(), 81u);
    EXPECT_EQ(grid.front(), cv::Rect(250, 250, 200, 200));
    EXPECT_EQ(grid[1], cv::Rect(288, 250, 200, 200)); // 37.5 rounds away from zero
    EXPECT_EQ(grid[9], cv::Rect(250, 288, 200, 200));
    EXPECT_EQ(grid.back(), cv::Rect(550, 550, 200, 200));

    // Small areas use a 65 % zone: 182 x 182 centred.
    const std::vector<cv::Rect> small = Rects_GridInArea({10, 20, 280, 280}, {182, 182}, 50, 20);
    // 65 % of 280 is 182, so exactly one rectangle fits, (280 - 182) / 2 = 49 from the edge. One
    // more pixel of width, 183, leaves none.
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0], cv::Rect(10 + 49, 20 + 49, 182, 182));
    EXPECT_TRUE(Rects_GridInArea({0, 0, 280, 280}, {183, 100}, 50, 20).empty());

    // The third of these calls is the accepted counterpart of the first two: a width of 4 instead
    // of 10, or 10 instead of 50 for the zone, is enough to empty the list.
    EXPECT_TRUE(Rects_GridInArea({0, 0, 40, 400}, {4, 10}, 50, 20).empty());
    EXPECT_TRUE(Rects_GridInArea({0, 0, 40, 400}, {10, 10}, 10, 20).empty());
    EXPECT_FALSE(Rects_GridInArea({0, 0, 40, 400}, {10, 10}, 50, 20).empty());
    EXPECT_TRUE(Rects_GridInArea({0, 0, 400, 400}, {10, 10}, 50, 0).empty());
}

TEST(Surface, DetailScore)
{
    EXPECT_EQ(DetailScore_Laplacian(cv::Mat(), 30), 0);
    EXPECT_EQ(DetailScore_Laplacian(cv::Mat(60, 60, CV_8UC1, cv::Scalar(90)), 30), 0);
    cv::Mat dots(120, 120, CV_8UC1, cv::Scalar(10));
    for (int y = 10; y < 120; y += 20)
        for (int x = 10; x < 120; x += 20)
            cv::circle(dots, {x, y}, 3, cv::Scalar(250), -1);
    const double grey = DetailScore_Laplacian(dots, 30);
    EXPECT_GT(grey, 0);
    cv::Mat colour, colour4, wide;
    cv::cvtColor(dots, colour, cv::COLOR_GRAY2BGR);
    cv::cvtColor(dots, colour4, cv::COLOR_GRAY2BGRA);
    // The colour copies have equal channels, so turning them back to grey must give the same score
    // up to rounding.
    EXPECT_NEAR(DetailScore_Laplacian(colour, 30), grey, grey * 1e-6);
    EXPECT_NEAR(DetailScore_Laplacian(colour4, 30), grey, grey * 1e-6);
}

TEST(Surface, AutoSelectFindsTheDetailedPatch)
{
    cv::Mat image(600, 600, CV_16UC1, cv::Scalar(3000));
    // Structure in the lower right of the central zone only.
    cv::RNG rng(3);
    cv::Mat patch(120, 120, CV_16UC1);
    rng.fill(patch, cv::RNG::UNIFORM, 1000, 60000);
    patch.copyTo(image(cv::Rect(330, 330, 120, 120)));
    cv::Rect chosen;
    ASSERT_TRUE(Surface_AutoSelect(image, chosen, 30));
    EXPECT_EQ(chosen.size(), cv::Size(119, 119)); // 220 x 600 / 5 / 220, truncated
    // The choice comes from fixed candidates and need not sit exactly on the patch, so covering
    // more than half of it is enough.
    const cv::Rect overlap = chosen & cv::Rect(330, 330, 120, 120);
    EXPECT_GT(overlap.area(), 120 * 120 / 2);

    cv::Rect untouched(1, 1, 1, 1);
    // A flat image has no detail to prefer, and a side of 49 is too short. Both leave the
    // rectangle untouched.
    EXPECT_FALSE(Surface_AutoSelect(cv::Mat(600, 600, CV_8UC1, cv::Scalar(40)), untouched, 30));
    EXPECT_EQ(untouched, cv::Rect(1, 1, 1, 1));
    EXPECT_FALSE(Surface_AutoSelect(cv::Mat(600, 49, CV_8UC1, cv::Scalar(40)), untouched, 30));
}

TEST(Surface, BestCandidateSkipsRectanglesOutsideTheImage)
{
    cv::Mat image(200, 200, CV_8UC1, cv::Scalar(20));
    cv::RNG rng(5);
    cv::Mat noise(60, 60, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 255);
    noise.copyTo(image(cv::Rect(140, 140, 60, 60)));
    // The first candidate ends at 210 on a 200-pixel image. It holds 50 x 50 pixels of the noise
    // and has to be passed over, not cut to fit, while the second sees only flat grey.
    const std::vector<cv::Rect> candidates{{150, 150, 60, 60}, {10, 10, 60, 60}, {140, 140, 60, 60}};
    EXPECT_EQ(Surface_BestCandidate(image, candidates, 30), cv::Rect(140, 140, 60, 60));
    EXPECT_EQ(Surface_BestCandidate(image, {{150, 150, 60, 60}}, 30), cv::Rect());
    // The strip is 49 pixels wide, so none of the 60-pixel candidates fits into it.
    EXPECT_EQ(Surface_BestCandidate(image(cv::Rect(0, 0, 49, 200)), candidates, 30), cv::Rect());
}
