// Multi-point registration: tile layouts, search windows, pyramid weights,
// the feathered blend, the tile tasks and the stacker's accumulators.
#include "calculate/MultiPointRegister.h"
#include "calculate/MultiPointTiles.h"

#include <QThread>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#if defined(__linux__)
#include <sched.h>
#endif

#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Parallel.h"
#include "calculate/Calculate_Rect.h"

#include "support/PeakMemory.h"
#include "support/WarpedVideo.h"

using namespace Calculate;

namespace {
// The size and type checks come first, so the norm is reached only for matrices it can compare. An
// infinity norm of 0 means that no element in any channel differs.
bool SameMat(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

cv::Mat DiskImage(int width, int height, int radius, int type)
{
    // The seed 7 is fixed, so equal arguments give equal pixels in each test that calls this.
    const cv::Mat truth = WarpedVideo_Truth(width, height, radius, 7);
    cv::Mat out;
    // The 8-bit case scales by 1 / 257, which maps the full range exactly: 65535 / 257 = 255.
    // Other depths keep their values.
    truth.convertTo(out, type & CV_MAT_DEPTH_MASK, (type & CV_MAT_DEPTH_MASK) == CV_8U ? 1.0 / 257 : 1.0);
    // All three colour channels get the same grey values.
    if (CV_MAT_CN(type) == 3)
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    return out;
}
// A task record over one frame, with empty sums for its tiles.
Sparams Record(const cv::Mat& frame, const cv::Mat& frameGray, const cv::Mat& referenceGray,
               std::vector<TileSum>& sums, const std::vector<cv::Rect>& tiles, double tileSize)
{
    // The caller's vector is replaced here, with sums that take their depth and channel count from
    // the frame and not from the grey image.
    sums = TileSums_Create(tiles, cv::Rect(0, 0, frame.cols, frame.rows), frame.type());
    Sparams p;
    p.frame = frame;
    p.frameGray = frameGray;
    p.referenceGray = referenceGray;
    // The record keeps pointers to the sums and the tiles, so both vectors must outlive it. The
    // callers below hold them as locals declared beside the record.
    p.sums = &sums;
    p.tiles = &tiles;
    p.tileSize = tileSize;
    return p;
}

// The tile sum and weight over the frame that the tiles' sums of a record give.
void FormSums(const Sparams& p, cv::Mat& sum, cv::Mat& weight)
{
    // Both start from zero because the tiles' sums are added into them. The sum has the frame's
    // channels, while the weight has one channel that serves them all.
    sum = cv::Mat::zeros(p.frame.size(), CV_MAKETYPE(CV_64F, p.frame.channels()));
    weight = cv::Mat::zeros(p.frame.size(), CV_64FC1);
    // The record's smallPlanet must be the one its task ran with, since it chooses between flat
    // and pyramid weights here.
    TileSums_AddInto(*p.sums, *p.tiles, cv::Rect(0, 0, p.frame.cols, p.frame.rows), int(p.tileSize), p.smallPlanet,
                     sum, weight);
}
} // namespace

// --- search margins, pyramid weights, target weight -------------------------

struct MarginRow {
    // One tile size and the number of pixels its search window grows by on each side.
    int T, margin;
};
class TileMargin : public ::testing::TestWithParam<MarginRow> {};
TEST_P(TileMargin, ByTileSize)
{
    EXPECT_EQ(Tiles_SearchMargin(GetParam().T), GetParam().margin);
}
// The rows stand on both sides of each step, so a threshold moved by one pixel fails: 120 still
// gives 14 and 119 gives 12, and likewise at 80, 64, 48 and 32. Below 32 the margin stays at 5
// down to the smallest size tried, 8.
INSTANTIATE_TEST_SUITE_P(Table, TileMargin,
                         ::testing::Values(MarginRow{200, 14}, MarginRow{120, 14}, MarginRow{119, 12},
                                           MarginRow{80, 12}, MarginRow{79, 10}, MarginRow{64, 10},
                                           MarginRow{63, 8}, MarginRow{48, 8}, MarginRow{47, 6}, MarginRow{32, 6},
                                           MarginRow{31, 5}, MarginRow{8, 5}));

TEST(TileSearch, WindowGrownAndCut)
{
    const cv::Rect frame(0, 0, 200, 100);
    // A tile of 48 has a margin of 8: x = 50 - 8 = 42, y = 40 - 8 = 32 and each side 48 + 2 * 8 =
    // 64. The empty last rectangle sets no further bound.
    EXPECT_EQ(Tiles_SearchRect({50, 40, 48, 48}, 48, frame, {}), cv::Rect(42, 32, 64, 64));
    // The window would span x from -8 to 56 and y from 52 to 108. Cut to the 200 x 100 frame, that
    // leaves 56 x 48 at (0, 52).
    EXPECT_EQ(Tiles_SearchRect({0, 60, 48, 40}, 48, frame, {}), cv::Rect(0, 52, 56, 48));
    // The given bound ends the rows at 35 and 95, so the window's rows 32 to 96 shrink to 60 while
    // its columns stay whole.
    EXPECT_EQ(Tiles_SearchRect({50, 40, 48, 48}, 48, frame, {40, 35, 100, 60}), cv::Rect(42, 35, 64, 60));
    // The tile starts 100 pixels beyond the frame's right edge, so nothing is left even after the
    // margin is added, and the result is an empty rectangle.
    EXPECT_EQ(Tiles_SearchRect({300, 40, 48, 48}, 48, frame, {}), cv::Rect());
}

// A tile size, the ramp width expected for it, and one sample of its weights at row i, column j.
struct PyramidRow {
    int w, h, ramp;
    int i, j;
    float value;
};
class TilePyramid : public ::testing::TestWithParam<PyramidRow> {};
TEST_P(TilePyramid, Weights)
{
    const PyramidRow& r = GetParam();
    const cv::Size size(r.w, r.h);
    ASSERT_EQ(Tiles_FeatherWidth(size), r.ramp);
    const cv::Mat w = Tiles_FeatherWeights(size, r.ramp);
    // The type and size are asserted before the sample is read, because at<float> takes the
    // element type on trust.
    ASSERT_EQ(w.type(), CV_32FC1);
    ASSERT_EQ(w.size(), size);
    EXPECT_FLOAT_EQ(w.at<float>(r.i, r.j), r.value);
}
// The rows fit a weight of 1 + min(distance to the nearest edge, ramp). In a 48 x 48 tile, (5, 20)
// is 5 from the top and gives 6, (40, 40) is 7 from the far edges and gives 8, and (24, 24) is 23
// away, is held at the ramp of 13 and gives 14. The ramp shrinks with the shorter side: 20 gives
// 9, 5 gives 2, and a side of 1 gives 0, hence a flat weight of 1.
INSTANTIATE_TEST_SUITE_P(
    Table, TilePyramid,
    ::testing::Values(PyramidRow{48, 48, 13, 0, 0, 1}, PyramidRow{48, 48, 13, 0, 24, 1},
                      PyramidRow{48, 48, 13, 5, 20, 6}, PyramidRow{48, 48, 13, 13, 13, 14},
                      PyramidRow{48, 48, 13, 24, 24, 14}, PyramidRow{48, 48, 13, 47, 30, 1},
                      PyramidRow{48, 48, 13, 40, 40, 8}, PyramidRow{32, 32, 13, 15, 16, 14},
                      PyramidRow{20, 30, 9, 10, 10, 10}, PyramidRow{5, 5, 2, 2, 2, 3},
                      PyramidRow{1, 7, 0, 3, 0, 1}));

// A target's width and height, the T it is tiled with, and the share the tile mean is expected to
// get.
struct TargetWeightRow {
    int w, h, T;
    double weight;
};
class TileTargetWeight : public ::testing::TestWithParam<TargetWeightRow> {};
TEST_P(TileTargetWeight, Table)
{
    const TargetWeightRow& r = GetParam();
    EXPECT_NEAR(Tiles_TargetWeight(cv::Rect(0, 0, r.w, r.h), r.T), r.weight, 1e-12);
}
// With T at 32 or 48 the ratio of side to T decides: 640 / 32 and 960 / 48 are both 20 and give
// 0.5, 480 / 32 = 15 gives 0.75, and 200 / 32 = 6.25 gives 1. A T of 20 gives 1 although 640 / 20
// is 32, and so does a target without width.
INSTANTIATE_TEST_SUITE_P(Table, TileTargetWeight,
                         ::testing::Values(TargetWeightRow{200, 200, 32, 1}, TargetWeightRow{640, 640, 32, 0.5},
                                           TargetWeightRow{480, 480, 32, 0.75}, TargetWeightRow{0, 640, 32, 1},
                                           TargetWeightRow{640, 640, 20, 1}, TargetWeightRow{640, 640, 72, 1},
                                           TargetWeightRow{960, 960, 48, 0.5}));

// --- the feathered blend ------------------------------------------------------

struct BlendRow {
    int column; // column of row 50 in an area covered from column 20 to 79
    double tileShare;
};
class TileBlend : public ::testing::TestWithParam<BlendRow> {};
TEST_P(TileBlend, FeatheredOverNinePixels)
{
    // 8-bit stream: the plain mean is 16-bit (x 255), the tile mean in 8-bit units.
    cv::Mat plain(100, 100, CV_16UC1, cv::Scalar(10000));
    const cv::Mat tileMean(100, 100, CV_32FC1, cv::Scalar(200)); // 51000 once scaled
    cv::Mat coverage = cv::Mat::zeros(100, 100, CV_64FC1);
    // A coverage of 3 marks the area but does not scale the tile mean: column 50, deep inside, is
    // expected to hold exactly the full tile value.
    coverage(cv::Rect(20, 20, 60, 60)).setTo(3.0);
    Tiles_BlendIntoMean(CV_8U, tileMean, coverage, plain, 1.0);
    // The share mixes the two means linearly. Column 24 has share 0.5, so 10000 + 41000 * 0.5 =
    // 30500.
    const double expected = 10000 + (51000 - 10000) * GetParam().tileShare;
    EXPECT_NEAR(plain.at<ushort>(50, GetParam().column), expected, 1.0);
}
// The ramp runs inwards from the covered edge: column 20, the first covered one, gets 0.1, column
// 28 gets 0.9, and from 29 on the tile mean stands alone. Columns 19 and 80 lie just outside and
// keep the plain mean, so the feather does not spill over the edge.
INSTANTIATE_TEST_SUITE_P(Table, TileBlend,
                         ::testing::Values(BlendRow{10, 0}, BlendRow{19, 0}, BlendRow{20, 0.1}, BlendRow{21, 0.2},
                                           BlendRow{24, 0.5}, BlendRow{28, 0.9}, BlendRow{29, 1}, BlendRow{50, 1},
                                           BlendRow{79, 0.1}, BlendRow{80, 0}));

TEST(TileBlendMix, WeightBelowOneMixesThePlainMeanAndColourGetsTheSameWeights)
{
    cv::Mat plain(40, 40, CV_16UC3, cv::Scalar(1000, 2000, 3000));
    const cv::Mat tileMean(40, 40, CV_32FC3, cv::Scalar(5000, 6000, 7000));
    // Here the coverage has three channels to match the colour means; the grey test above passes
    // one channel.
    cv::Mat coverage(40, 40, CV_64FC3, cv::Scalar::all(1));
    // A 16-bit stream needs no scaling of the tile mean: 0.5 * 5000 + 0.5 * 1000 = 3000 in the
    // first channel.
    Tiles_BlendIntoMean(CV_16U, tileMean, coverage, plain, 0.5);
    // 0.5 tile + 0.5 plain; the image's own border is no edge of the covered area.
    EXPECT_EQ(plain.at<cv::Vec3w>(20, 20), cv::Vec3w(3000, 4000, 5000));
    EXPECT_EQ(plain.at<cv::Vec3w>(0, 20), cv::Vec3w(3000, 4000, 5000));
    // A covered area that ends inside the image does have edges, so the feather must come back
    // here.
    coverage.setTo(cv::Scalar::all(0));
    coverage(cv::Rect(10, 10, 20, 20)).setTo(cv::Scalar::all(2));
    // The blend writes its result into the plain mean, so the starting values must be set again
    // before the second call.
    plain.setTo(cv::Scalar(1000, 2000, 3000));
    Tiles_BlendIntoMean(CV_16U, tileMean, coverage, plain, 1.0);
    // Row 10 is the first covered row and gets a share of 0.1: 1000 + 0.1 * (5000 - 1000) = 1400,
    // with the same step of 400 in the other channels.
    EXPECT_EQ(plain.at<cv::Vec3w>(10, 20), cv::Vec3w(1400, 2400, 3400));
}

TEST(TileBlendMix, InnerRingIsTheMaskMinusItsErosion)
{
    cv::Mat mask = cv::Mat::zeros(20, 20, CV_8UC1);
    mask(cv::Rect(5, 5, 10, 10)).setTo(255);
    cv::Mat eroded, ring;
    // One step of erosion takes a pixel off each side of the 10 x 10 square, leaving 8 x 8 = 64.
    // The ring is the remaining 100 - 64 = 36 pixels: the corner (5, 5) belongs to it, and (6, 6)
    // is already inside.
    Mask_InnerRing(mask, eroded, ring, 1);
    EXPECT_EQ(cv::countNonZero(eroded), 64);
    EXPECT_EQ(cv::countNonZero(ring), 36);
    EXPECT_EQ(ring.at<uchar>(5, 5), 255);
    EXPECT_EQ(ring.at<uchar>(6, 6), 0);
}

// --- layouts --------------------------------------------------------------------

TEST(TileLayout, CoverageRectangle)
{
    cv::Rect out;
    double scale = 0;
    // The target grows about its centre (200, 150) by 1.12 to 224 x 112, which puts the corner at
    // (200 - 112, 150 - 56) = (88, 94).
    Tiles_CoverageRect(0, {100, 100, 200, 100}, {0, 0, 640, 480}, out, scale);
    EXPECT_EQ(out, cv::Rect(88, 94, 224, 112));
    EXPECT_DOUBLE_EQ(scale, 1.12);
    // The first argument shifts the scale in hundredths: 1.12 - 0.40 = 0.72 gives 144 x 72 about
    // the same centre.
    Tiles_CoverageRect(-40, {100, 100, 200, 100}, {0, 0, 640, 480}, out, scale);
    EXPECT_EQ(out, cv::Rect(128, 114, 144, 72));
    // At 1.52 the rectangle is 304 x 152 about (100, 50) and spans x from -52 to 252 and y from
    // -26 to 126. Only the part inside the image is kept, so the result is no longer centred on
    // the target.
    Tiles_CoverageRect(40, {0, 0, 200, 100}, {0, 0, 640, 480}, out, scale);
    EXPECT_EQ(out, cv::Rect(0, 0, 252, 126));
    // This target lies outside the 640 x 480 image, and the result is an empty rectangle, not one
    // moved inside.
    Tiles_CoverageRect(0, {700, 500, 50, 50}, {0, 0, 640, 480}, out, scale);
    EXPECT_EQ(out, cv::Rect());
}

TEST(TileLayout, StaggeredGridSmallRegionAndDivisor)
{
    const cv::Mat mask(200, 300, CV_8UC1, cv::Scalar(255));
    std::vector<cv::Rect> tiles;
    // A region too small for the grid gets one 32 x 32 tile around its centre (115.5, 110), which
    // puts the corner at (99, 94).
    EXPECT_EQ(Tiles_StaggeredGrid({100, 100, 31, 20}, tiles, 48, mask, 0.42), 1);
    EXPECT_EQ(tiles, std::vector<cv::Rect>{cv::Rect(99, 94, 32, 32)});
    // The same fallback around (10, 10) would start at -6. The call then returns 0 and also
    // empties the tiles left by the call before.
    EXPECT_EQ(Tiles_StaggeredGrid({0, 0, 20, 20}, tiles, 48, mask, 0.42), 0); // would leave the mask
    EXPECT_TRUE(tiles.empty());
    // The region ends at x = 310 and y = 210, beyond the mask of 300 x 200.
    EXPECT_EQ(Tiles_StaggeredGrid({250, 150, 60, 60}, tiles, 48, mask, 0.42), 0); // not inside
    // 200 x 150 with 48 and 0.42: 7 columns, 5 rows.
    const int n = Tiles_StaggeredGrid({10, 10, 200, 150}, tiles, 48, mask, 0.42);
    EXPECT_EQ(n, 35);
    ASSERT_EQ(tiles.size(), 35u);
    // The fraction 0.42 is the overlap, so a tile advances by 48 - 20.16 = 27.84: 200 / 27.84
    // gives 7 columns and 150 / 27.84 gives 5 rows. The tiles are then spread to fill the region
    // exactly, with steps u = 25.69 and v = 25.97.
    const double a = 0.42 * 48, u = (200 + 6 * a) / 7 - a, v = (150 + 4 * a) / 5 - a;
    // First row, first column: both offsets halved (divisor 3 below 96).
    EXPECT_EQ(tiles[0], cv::Rect(int(std::lround(10 + u / 6)), int(std::lround(10 - v / 6)), 48, 48));
    // Second row, second column: x - u / 3, y + v / 3.
    EXPECT_EQ(tiles[8].x, int(std::lround(10 + u - u / 3)));
    // Index 8 is row 1, column 1 of rows of 7. With the numbers above, x = 10 + 25.69 - 8.56
    // rounds to 27 and y = 10 + 25.97 + 8.66 rounds to 45.
    EXPECT_EQ(tiles[8].y, int(std::lround(10 + v + v / 3)));
    std::vector<cv::Rect> big;
    Tiles_StaggeredGrid({10, 10, 280, 180}, big, 96, mask, 0.42);
    ASSERT_GE(big.size(), 2u);
    // The same formula for tiles of 96: the advance is 55.68, so there are 5 columns, and the step
    // is (280 + 4 * 40.32) / 5 - 40.32 = 47.94. The first tile then starts at 10 + 47.94 / 12,
    // which rounds to 14.
    const double ab = 0.42 * 96, ub = (280 + (int(280 / (96 - ab)) - 1) * ab) / int(280 / (96 - ab)) - ab;
    EXPECT_EQ(big[0].x, int(std::lround(10 + ub / 12))); // divisor 6, halved
    for (const cv::Rect& t : tiles)
        EXPECT_LE(t.width, 49);
    // A grid that gives one tile is the grid rectangle itself.
    EXPECT_EQ(Tiles_StaggeredGrid({10, 10, 40, 40}, tiles, 48, mask, 0.42), 1);
    EXPECT_EQ(tiles, std::vector<cv::Rect>{cv::Rect(10, 10, 40, 40)});
}

TEST(TileLayout, KeepFilled)
{
    cv::Mat mask = cv::Mat::zeros(100, 100, CV_8UC1);
    // Columns 0 to 49 are filled. Of the 20 columns of each tile, the one at x = 40 has 10 filled
    // (0.5) and the one at 46 has 4 (0.2), so a limit of 0.25 falls between them.
    mask(cv::Rect(0, 0, 50, 100)).setTo(255);
    std::vector<cv::Rect> tiles{{0, 0, 20, 20}, {40, 0, 20, 20}, {46, 0, 20, 20}, {70, 0, 20, 20}};
    EXPECT_TRUE(Rects_KeepFilled(tiles, mask, 0.25));
    EXPECT_EQ(tiles, (std::vector<cv::Rect>{{0, 0, 20, 20}, {40, 0, 20, 20}}));
    std::vector<cv::Rect> none{{70, 0, 20, 20}, {60, 0, 20, 20}};
    // When no tile passes, the list is left as it was and the result is false, so a caller must
    // look at the result and not at the size.
    EXPECT_FALSE(Rects_KeepFilled(none, mask, 0.25));
    EXPECT_EQ(none.size(), 2u);
    std::vector<cv::Rect> one{{70, 0, 20, 20}};
    // A single tile is accepted even with nothing filled under it, while an empty list gives
    // false.
    EXPECT_TRUE(Rects_KeepFilled(one, mask, 0.25));
    std::vector<cv::Rect> empty;
    EXPECT_FALSE(Rects_KeepFilled(empty, mask, 0.25));
}

TEST(TileLayout, ClipPullInsideAndParts)
{
    const cv::Rect q(10, 10, 100, 100);
    // These two rectangles survive in the next call, where a third one does too, but on their own
    // the result is empty. A caller must be ready for an empty list although its rectangles
    // overlap the area.
    EXPECT_TRUE(Rects_ClipMinArea({{0, 0, 20, 20}, {50, 50, 20, 20}}, q).empty());
    // The area ends at 110, so the third rectangle keeps 2 x 20 = 40 pixels and stays, while the
    // fourth keeps 1 x 2 and is dropped.
    EXPECT_EQ(Rects_ClipMinArea({{0, 0, 20, 20}, {50, 50, 20, 20}, {108, 50, 20, 20}, {109, 50, 20, 2}}, q),
              (std::vector<cv::Rect>{{10, 10, 10, 10}, {50, 50, 20, 20}, {108, 50, 2, 20}}));
    // Rectangles that stick out take the size 48 and are moved in: the first lands at 110 - 48 =
    // 62, the third at the left bound 10. The middle one is already inside and keeps its size of
    // 40.
    EXPECT_EQ(Rects_PullInside({{100, 100, 10, 10}, {20, 20, 40, 40}, {5, 50, 20, 20}}, q, 48),
              (std::vector<cv::Rect>{{62, 62, 48, 48}, {20, 20, 40, 40}, {10, 50, 48, 48}}));

    std::vector<cv::Rect> part;
    // The second tile is cut to 10 x 48 and kept. The third misses the part, and the last overlaps
    // it by only 1 x 3 pixels.
    EXPECT_EQ(Rects_ForPart({{0, 0, 48, 48}, {90, 10, 48, 48}, {200, 200, 48, 48}, {99, 97, 48, 48}}, part,
                            {0, 0, 100, 100}),
              2);
    EXPECT_EQ(part, (std::vector<cv::Rect>{{0, 0, 48, 48}, {90, 10, 10, 48}}));
    EXPECT_EQ(Rects_ForPart({{0, 0, 48, 48}}, part, {50, 50, 40, 40}), 0);
    EXPECT_EQ(Rects_ForPart({{0, 0, 48, 48}}, part, {40, 40, 7, 7}), 0); // part below 50 pixels
    // Tiles come back relative to the part's corner: the overlap runs from 40 to 58 in the image
    // and becomes 0 to 18 in the part.
    EXPECT_EQ(Rects_ForPart({{10, 10, 48, 48}}, part, {40, 40, 100, 100}), 1);
    EXPECT_EQ(part, std::vector<cv::Rect>{cv::Rect(0, 0, 18, 18)});
}

TEST(TileLayout, InsidePlanetIsReproducibleAndInsideTheContour)
{
    std::vector<cv::Point> circle;
    cv::ellipse2Poly(cv::Point(160, 120), cv::Size(90, 90), 0, 0, 360, 5, circle);
    const std::vector<cv::Rect> a = Tiles_InsidePlanet(circle, {320, 240}, 48);
    const std::vector<cv::Rect> b = Tiles_InsidePlanet(circle, {320, 240}, 48);
    ASSERT_GE(a.size(), 10u);
    EXPECT_EQ(a, b);
    // The contour drawn as a filled mask lets the tests below count how much of a tile lies inside
    // it. At least 85 % is wanted, that is 1959 of 2304 pixels.
    cv::Mat disk = cv::Mat::zeros(240, 320, CV_8UC1);
    cv::fillPoly(disk, std::vector<std::vector<cv::Point>>{circle}, cv::Scalar(255));
    for (const cv::Rect& t : a) {
        EXPECT_EQ(t.size(), cv::Size(48, 48));
        EXPECT_GE(cv::countNonZero(disk(t)), 0.85 * 48 * 48);
    }
    EXPECT_TRUE(Tiles_InsidePlanet({}, {320, 240}, 48).empty());

    // The grid pass: step 21 from the contour's box, every point moved by two
    // draws in [-7, 7] (x, then y) of MT19937 seeded with 42.
    const cv::Rect box = cv::boundingRect(circle);
    std::mt19937 generator(42);
    std::uniform_int_distribution<int> jitter(-7, 7);
    std::vector<cv::Rect> expected;
    for (int y = box.y; y < box.y + box.height; y += 21)
        for (int x = box.x; x < box.x + box.width; x += 21) {
            // The x draw is a statement of its own so that it comes before the y draw; as two
            // arguments of one call their order would be unspecified. Both draws are made even for
            // a tile that is then rejected, because skipping them would shift every later
            // position.
            const int jx = jitter(generator);
            const cv::Rect t(x + jx, y + jitter(generator), 48, 48);
            // The bounds test must come first: taking disk(t) for a rectangle that leaves the
            // image would throw.
            if ((t & cv::Rect(0, 0, 320, 240)) == t && cv::countNonZero(disk(t)) >= 0.85 * 48 * 48)
                expected.push_back(t);
        }
    // The grid pass fills the front of the list and further tiles may follow, so only that front
    // part is compared. This assertion keeps the iterator range below within the list.
    ASSERT_LE(expected.size(), a.size());
    EXPECT_EQ(std::vector<cv::Rect>(a.begin(), a.begin() + long(expected.size())), expected);
}

TEST(TileLayout, DiskLayoutCountsAndOutline)
{
    const cv::Mat reference = DiskImage(640, 480, 130, CV_8UC1);
    const cv::Rect target(320 - 140, 240 - 140, 280, 280);
    const DiskTilesLayout layout = Tiles_DiskLayout(reference, target, 48, 0);
    ASSERT_EQ(layout.status, DiskTilesLayout::Ok);
    // The target of 280 gains 16 pixels on each side, and the tiles below may use that border but
    // not go beyond it.
    EXPECT_EQ(layout.coverage, cv::Rect(180 - 16, 100 - 16, 280 + 32, 280 + 32));
    EXPECT_GT(layout.interiorCount, 20);
    EXPECT_GT(layout.limbCount, 10);
    // Interior and limb tiles share one list, and the two counts add up to its size.
    EXPECT_EQ(layout.tiles.size(), size_t(layout.interiorCount + layout.limbCount));
    for (const cv::Rect& t : layout.tiles)
        EXPECT_EQ(t & layout.coverage, t);
    std::vector<cv::Point> outline;
    EXPECT_TRUE(Tiles_UnionOutline(reference.size(), layout.tiles, outline));
    EXPECT_GE(outline.size(), 4u);
    // The same layout again: seed 42 every time.
    EXPECT_EQ(Tiles_DiskLayout(reference, target, 48, 0).tiles, layout.tiles);
    // Nothing bright in the target: no contour.
    EXPECT_EQ(Tiles_DiskLayout(cv::Mat(480, 640, CV_8UC1, cv::Scalar(3)), target, 48, 0).status,
              DiskTilesLayout::NoContour);
}

TEST(TileLayout, UnionOutlineOnlyForOneArea)
{
    std::vector<cv::Point> outline;
    // Two areas that do not touch give false and an empty outline. An empty list of tiles gives
    // false as well, while two overlapping tiles count as one area.
    EXPECT_FALSE(Tiles_UnionOutline({100, 100}, {{0, 0, 10, 10}, {50, 50, 10, 10}}, outline));
    EXPECT_TRUE(outline.empty());
    EXPECT_TRUE(Tiles_UnionOutline({100, 100}, {{0, 0, 10, 10}, {5, 5, 10, 10}}, outline));
    EXPECT_FALSE(Tiles_UnionOutline({100, 100}, {}, outline));
}

TEST(TileLayout, SurfaceRegionKeepsTilesOverTheTexture)
{
    cv::Mat reference(240, 320, CV_16UC1, cv::Scalar(600));
    // The left 160 columns get texture and the rest stays flat at 600, so a tile that starts at x
    // = 160 or beyond would have nothing to match on.
    WarpedVideo_Truth(160, 240, 0, 3).copyTo(reference(cv::Rect(0, 0, 160, 240)));
    std::vector<cv::Rect> tiles;
    ASSERT_TRUE(Tiles_SurfaceRegion(reference, 48, 0, {0, 0, 320, 240}, 0.42, tiles));
    ASSERT_FALSE(tiles.empty());
    for (const cv::Rect& t : tiles)
        EXPECT_LT(t.x, 160);
    std::vector<cv::Rect> again;
    ASSERT_TRUE(Tiles_SurfaceRegion(reference, 48, 0, {0, 0, 320, 240}, 0.42, again));
    EXPECT_EQ(again, tiles);
    // A region moved: the tiles come in image coordinates.
    std::vector<cv::Rect> moved;
    // The region starts at (20, 30), so tiles given relative to it would show up as rectangles
    // reaching outside it.
    ASSERT_TRUE(Tiles_SurfaceRegion(reference, 48, 0, {20, 30, 200, 150}, 0.42, moved));
    for (const cv::Rect& t : moved)
        EXPECT_EQ(t & cv::Rect(20, 30, 200, 150), t);
}

TEST(TileLayout, CountAndStepAlongALength)
{
    int n = 0;
    double step = 0;
    const double a = 0.42 * 48;
    // The count is the whole part of 200 / (48 - 20.16) = 7.18, and the step then stretches the 7
    // tiles to end exactly at 200.
    Tiles_CountAndStep(200, 48, 0.42, n, step);
    EXPECT_EQ(n, 7);
    EXPECT_DOUBLE_EQ(step, (6 * a + 200) / 7 - a);
    // A length shorter than the tile takes the tile down to that length, so the step is 40 - 0.42
    // * 40 = 23.2 rather than one based on 48.
    Tiles_CountAndStep(40, 48, 0.42, n, step);
    EXPECT_EQ(n, 1);
    EXPECT_DOUBLE_EQ(step, 40 - 0.42 * 40);
}

TEST(TileLayout, CountNotSquareAndUncoveredMask)
{
    const std::vector<cv::Rect> tiles{{0, 0, 48, 48}, {40, 0, 48, 40}, {0, 40, 30, 48}};
    // A tile counts as soon as one side differs from the size, so 48 x 40 and 30 x 48 both do. A
    // size of 0 turns the count off.
    EXPECT_EQ(Rects_CountNotSquare(tiles, 48), 2);
    EXPECT_EQ(Rects_CountNotSquare(tiles, 0), 0);

    cv::Mat uncovered;
    // The mask spans the box around the rectangles. The two diagonal squares fill 200 of its 400
    // pixels, and the two other corners are marked 255.
    EXPECT_TRUE(Rects_UncoveredMask({{0, 0, 10, 10}, {10, 10, 10, 10}}, uncovered));
    ASSERT_EQ(uncovered.size(), cv::Size(20, 20));
    EXPECT_EQ(cv::countNonZero(uncovered), 200);
    EXPECT_EQ(uncovered.at<uchar>(0, 15), 255);
    EXPECT_EQ(uncovered.at<uchar>(15, 15), 0);
    // Full coverage gives false but still a mask of the box's size, 15 x 10, with its origin at
    // the box's corner (5, 5). No rectangles at all give true and an empty mask.
    EXPECT_FALSE(Rects_UncoveredMask({{5, 5, 10, 10}, {10, 5, 10, 10}}, uncovered));
    EXPECT_EQ(uncovered.size(), cv::Size(15, 10));
    EXPECT_TRUE(Rects_UncoveredMask({}, uncovered));
    EXPECT_TRUE(uncovered.empty());
}

TEST(TileLayout, RowAndColumnSpansOfAMask)
{
    cv::Mat mask = cv::Mat::zeros(10, 12, CV_8UC1);
    // The block covers columns 3 to 7 and rows 2 to 5; the single pixel at row 8, column 6 leaves
    // a gap below it.
    mask(cv::Rect(3, 2, 5, 4)).setTo(255);
    mask.at<uchar>(8, 6) = 255;
    int first = -1, last = -1;
    // The return value tells the cases apart: 2 for two different ends, 1 when both ends are the
    // same pixel, and 0 when nothing is set or the row lies outside the mask.
    EXPECT_EQ(Mask_RowSpan(mask, 3, first, last), 2);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(Mask_RowSpan(mask, 8, first, last), 1);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 6);
    EXPECT_EQ(Mask_RowSpan(mask, 0, first, last), 0);
    EXPECT_EQ(Mask_RowSpan(mask, 10, first, last), 0);
    // The span runs from the first to the last set pixel and ignores the gap: rows 2 to 5 and row
    // 8 give 2 to 8.
    EXPECT_EQ(Mask_ColumnSpan(mask, 6, first, last), 2);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 8);
    EXPECT_EQ(Mask_ColumnSpan(mask, 3, first, last), 2);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(Mask_ColumnSpan(mask, -1, first, last), 0);
    // A mask that is not 8-bit is answered with 0, although every pixel of it is set.
    EXPECT_EQ(Mask_ColumnSpan(cv::Mat(10, 12, CV_16UC1, cv::Scalar(1)), 3, first, last), 0);
}

TEST(TileLayout, PositionsAlongWithOverlapNearestHalf)
{
    // 100 with 20: 9 tiles, step 10, overlap exactly one half.
    const std::vector<double> p = Tiles_PositionsAlong(100, 20);
    ASSERT_EQ(p.size(), 9u);
    // The positions are tile centres: the first is half a tile from the start, and the last half a
    // tile from the end.
    EXPECT_DOUBLE_EQ(p.front(), 10);
    EXPECT_DOUBLE_EQ(p[1], 20);
    EXPECT_DOUBLE_EQ(p.back(), 90);
    // 130 with 48: of 3, 4 and 5 tiles, 4 overlap by 0.431 of a tile, 5 by 0.573.
    const std::vector<double> q = Tiles_PositionsAlong(130, 48);
    ASSERT_EQ(q.size(), 4u);
    EXPECT_NEAR(q[1] - q[0], 82.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(q.back(), 130 - 24);
    // The checked form gives no positions for a length equal to the tile or for very small values.
    // Otherwise it agrees with the plain form.
    EXPECT_TRUE(Tiles_PositionsAlong_Checked(48, 48).empty());
    EXPECT_TRUE(Tiles_PositionsAlong_Checked(4, 2).empty());
    EXPECT_EQ(Tiles_PositionsAlong_Checked(100, 20), p);
}

TEST(TileLayout, TilesAlongTheMaskEdgesByRowsAndColumns)
{
    const cv::Rect target(40, 30, 300, 300);
    // The mask has the target's size and its own origin, while the tiles come back in image
    // coordinates. The checks below therefore subtract the target's corner.
    cv::Mat mask = cv::Mat::zeros(target.size(), CV_8UC1);
    cv::circle(mask, cv::Point(150, 150), 140, cv::Scalar(255), cv::FILLED);
    for (const bool columns : {false, true}) {
        const std::vector<cv::Rect> tiles =
            columns ? Tiles_AlongMaskColumns(mask, target, 48) : Tiles_AlongMaskRows(mask, target, 48);
        ASSERT_GT(tiles.size(), 8u) << columns;
        EXPECT_EQ(Rects_CountNotSquare(tiles, 48), 0);
        for (const cv::Rect& t : tiles) {
            // 300 / 48 = 6.25 tile sizes across: the two tiles nearest each end of a line.
            const cv::Point2d c(t.x + 24 - target.x - 150, t.y + 24 - target.y - 150);
            // With a radius of 140, a centre more than 140 - 96 = 44 from the middle is within two
            // tile sizes of the edge, so tiles laid across the middle of the disk would fail.
            EXPECT_GT(std::hypot(c.x, c.y), 140 - 2 * 48) << t;
            EXPECT_LT(std::abs(columns ? c.x : c.y), 150) << t;
        }
    }
    EXPECT_TRUE(Tiles_AlongMaskRows(cv::Mat(), target, 48).empty());
}

TEST(TileLayout, InsidePlanetAtRandomPlacesIsReproducibleAndSpread)
{
    std::vector<cv::Point> circle;
    cv::ellipse2Poly(cv::Point(160, 120), cv::Size(90, 90), 0, 0, 360, 5, circle);
    const std::vector<cv::Rect> a = Tiles_InsidePlanet_Random(circle, {320, 240}, 48);
    ASSERT_GE(a.size(), 8u);
    EXPECT_EQ(Tiles_InsidePlanet_Random(circle, {320, 240}, 48), a);
    cv::Mat disk = cv::Mat::zeros(240, 320, CV_8UC1);
    cv::fillPoly(disk, std::vector<std::vector<cv::Point>>{circle}, cv::Scalar(255));
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].size(), cv::Size(48, 48));
        EXPECT_GE(cv::countNonZero(disk(a[i])), 0.85 * 48 * 48);
    }
    // The first tile drawn overlaps no later random tile by more than 55 %.
    EXPECT_LE((a[0] & a[1]).area(), 0.55 * 48 * 48);
    // Painting the tiles into one mask counts overlapping pixels once, so the 80 % is real
    // coverage of the disk and not a sum of tile areas.
    cv::Mat covered = cv::Mat::zeros(disk.size(), CV_8UC1);
    for (const cv::Rect& t : a)
        covered(t).setTo(255);
    EXPECT_GE(cv::countNonZero(covered & disk), 0.8 * cv::countNonZero(disk));
    EXPECT_TRUE(Tiles_InsidePlanet_Random({}, {320, 240}, 48).empty());
}

TEST(TileLayout, SurfaceRegionOfBrightClusters)
{
    cv::Mat image(240, 320, CV_16UC1, cv::Scalar(600));
    WarpedVideo_Truth(160, 240, 0, 3).copyTo(image(cv::Rect(0, 0, 160, 240)));
    std::vector<cv::Rect> tiles;
    // This function returns 0 on success, unlike the layouts above that return a count or true. A
    // 7 x 7 region is refused with 1, and a flat image with a code above 1.
    EXPECT_EQ(Tiles_SurfaceRegion_Bright(image, {10, 10, 7, 7}, 48, 20, 0.42, tiles), 1);
    EXPECT_TRUE(tiles.empty());
    ASSERT_EQ(Tiles_SurfaceRegion_Bright(image, {20, 30, 280, 180}, 48, 20, 0.42, tiles), 0);
    ASSERT_FALSE(tiles.empty());
    for (const cv::Rect& t : tiles) {
        EXPECT_EQ(t & cv::Rect(20, 30, 280, 180), t);
        EXPECT_LT(t.x, 160);
    }
    EXPECT_GT(Tiles_SurfaceRegion_Bright(cv::Mat(240, 320, CV_8UC1, cv::Scalar(5)), {0, 0, 320, 240}, 48, 20, 0.42,
                                         tiles),
              1);
}

// --- tasks ------------------------------------------------------------------------

TEST(TileTask, TileFoundWhereItDriftedAndStoredAtItsPlace)
{
    const cv::Mat reference = DiskImage(200, 160, 0, CV_8UC1);
    // The frame is a deep copy, since pasting into a shared one would change the reference as
    // well.
    cv::Mat frame = reference.clone();
    const cv::Rect tile(60, 50, 48, 48);
    // The frame holds the tile's content 5 px right and 3 px up of its place.
    reference(tile).copyTo(frame(tile + cv::Point(5, -3)));
    std::vector<TileSum> sums;
    const std::vector<cv::Rect> tiles{tile};
    Sparams p = Record(frame, frame, reference, sums, tiles, 48);
    ASSERT_EQ(TilesRegister_Task(p), TileTask_Done);
    cv::Mat sum, weight;
    FormSums(p, sum, weight);
    cv::Mat mean;
    // One frame adds its pixels times the tile weight, so dividing by the weight must give back
    // the reference exactly. Reading at the old place instead would give the shifted content.
    cv::divide(sum(tile), weight(tile), mean, 1, CV_8U);
    EXPECT_TRUE(SameMat(mean, reference(tile)));
    // The middle of the tile has the full pyramid weight, 13 + 1.
    EXPECT_EQ(weight.at<double>(tile.y + 24, tile.x + 24), 14);
    // The pyramid is at least 1 at the tile's rim, so exactly the tile's 2304 pixels have a weight
    // and nothing outside it does.
    EXPECT_EQ(cv::countNonZero(weight), 48 * 48);

    // No tiles, or a colour grey image: no work, nothing added.
    const std::vector<cv::Rect> none;
    // The record holds a pointer, so swapping the list changes the tiles without building a new
    // record. It is put back before the next case, so that only the grey image is at fault there.
    p.tiles = &none;
    EXPECT_EQ(TilesRegister_Task(p), TileTask_NoWork);
    p.tiles = &tiles;
    cv::Mat colour;
    cv::cvtColor(frame, colour, cv::COLOR_GRAY2BGR);
    p.frameGray = colour;
    EXPECT_EQ(TilesRegister_Task(p), TileTask_NoWork);
}

TEST(TileTask, ShareOfTaskThreeOfEightAndSmallPlanet)
{
    const cv::Mat reference = DiskImage(400, 40, 0, CV_8UC1);
    std::vector<cv::Rect> tiles;
    // Tiles start 19 apart and are 32 wide, so they overlap, but each centre is 3 pixels clear of
    // its neighbours. The weight at a centre thus tells whether that very tile was taken.
    for (int i = 0; i < 20; ++i)
        tiles.emplace_back(i * 19, 4, 32, 32);
    std::vector<TileSum> sums;
    Sparams p = Record(reference, reference, reference, sums, tiles, 32);
    // Task numbers start at 1: task 3 of 8 takes the indices 2, 2 + 8 and 2 + 16.
    p.taskNumber = 3;
    p.taskCount = 8;
    p.smallPlanet = true;
    ASSERT_EQ(TilesRegister_Task(p), TileTask_Done);
    cv::Mat sum, weight;
    FormSums(p, sum, weight);
    // Tiles 2, 10 and 18, each with weight 1 and the frame's content.
    for (int i = 0; i < 20; ++i) {
        const bool mine = i == 2 || i == 10 || i == 18;
        EXPECT_EQ(weight.at<double>(20, i * 19 + 16) > 0, mine) << i;
    }
    // With smallPlanet set each pixel counts with weight 1 in place of the pyramid, so after one
    // frame the sum is the pixel itself.
    EXPECT_EQ(weight.at<double>(20, 2 * 19 + 16), 1);
    EXPECT_EQ(sum.at<double>(20, 2 * 19 + 16), reference.at<uchar>(20, 2 * 19 + 16));
}

// Full-scale samples over more frames than the 16- and 32-bit sums hold: each
// tile's sum stays exact, and so do the sum and weight formed from it.
TEST(TileSums, ExactOverMoreFramesThanTheirIntegerSumsHold)
{
    for (const int depth : {CV_8U, CV_16U}) {
        SCOPED_TRACE(depth);
        const int full = depth == CV_8U ? 255 : 65535;
        // A 16-bit sum holds 257 frames of 255 (65535), and a 32-bit sum holds 65537 frames of
        // 65535 (4294967295). Both frame counts go beyond that, so sums that were not carried over
        // in time would wrap.
        const int frames = depth == CV_8U ? 700 : 70000;
        // 37 columns: whole vectors and a rest; three channels.
        const cv::Rect frameRect(0, 0, 40, 3);
        // The tile starts at (1, 1) in a larger frame, so a sum added at the wrong offset shows
        // up.
        const std::vector<cv::Rect> tiles{{1, 1, 37, 2}};
        std::vector<TileSum> sums = TileSums_Create(tiles, frameRect, CV_MAKETYPE(depth, 3));
        ASSERT_EQ(sums.size(), 1u);
        cv::Mat content(2, 37, CV_MAKETYPE(depth, 3));
        cv::Mat want = cv::Mat::zeros(content.size(), CV_64FC3);
        for (int f = 0; f < frames; ++f) {
            // Mostly full scale; one sample changes with the frame.
            content.setTo(cv::Scalar::all(full));
            // The changing sample is the last channel of the last pixel, in the rest after the
            // whole vectors. The product stays below 2^31 even at frame 69999.
            const int level = (f * 7919) % (full + 1);
            if (depth == CV_8U)
                content.at<cv::Vec3b>(1, 36)[2] = uchar(level);
            else
                content.at<cv::Vec3w>(1, 36)[2] = ushort(level);
            TileSum_Add(content, sums[0]);
            cv::Mat d;
            content.convertTo(d, CV_64FC3);
            want += d;
        }
        EXPECT_EQ(sums[0].frames, frames);
        cv::Mat sum = cv::Mat::zeros(frameRect.size(), CV_64FC3), weight = cv::Mat::zeros(frameRect.size(), CV_64FC1);
        // The true passed for smallPlanet gives flat weights, so the sum is the plain total of the
        // frames and the weight is their number.
        TileSums_AddInto(sums, tiles, frameRect, 48, true, sum, weight);
        // The totals, up to about 4.6e9, are far below 2^53, so doubles hold them exactly and the
        // comparison can ask for equality.
        EXPECT_TRUE(SameMat(sum(tiles[0]), want));
        EXPECT_EQ(sum.at<cv::Vec3d>(2, 1)[0], double(full) * frames);
        EXPECT_EQ(weight.at<double>(2, 37), frames);
        EXPECT_EQ(weight.at<double>(0, 0), 0);
    }
}

// As many tasks as the processors this process may run on, or fewer, and at least one.
TEST(TileTask, ThreadCountWithinTheProcessorsAllowed)
{
    const int n = MultiPoint_ThreadCount();
    EXPECT_GE(n, 1);
    const int ideal = QThread::idealThreadCount();
    if (ideal > 0) {
        EXPECT_LE(n, ideal);
    }
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The affinity mask can allow fewer processors than the machine has. If the call fails, this
    // check is left out.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        EXPECT_LE(n, CPU_COUNT(&allowed));
    }
#endif
}

TEST(TileTask, ColourSumGetsTheSameWeightsOnEachChannel)
{
    const cv::Mat grey = DiskImage(120, 120, 0, CV_16UC1);
    cv::Mat colour;
    // The channels differ in level, so a channel mixed up or weighted apart from the others would
    // not match below.
    cv::merge(std::vector<cv::Mat>{grey, grey / 2, grey / 4}, colour);
    std::vector<TileSum> sums;
    const std::vector<cv::Rect> tiles{{30, 30, 48, 48}};
    const Sparams p = Record(colour, grey, grey, sums, tiles, 48);
    ASSERT_EQ(TilesRegister_Task(p), TileTask_Done);
    cv::Mat sum, weight;
    FormSums(p, sum, weight);
    const cv::Vec3d s = sum.at<cv::Vec3d>(40, 40);
    const double w = weight.at<double>(40, 40);
    // The pixel is 10 in from the tile's left and top edges, so its weight is 10 + 1.
    EXPECT_EQ(w, 11);
    EXPECT_EQ(s[0], w * grey.at<ushort>(40, 40));
    EXPECT_EQ(s[1], w * colour.at<cv::Vec3w>(40, 40)[1]);
    EXPECT_EQ(s[2], w * colour.at<cv::Vec3w>(40, 40)[2]);
}

// --- the stacker --------------------------------------------------------------------

namespace {
// One synthetic scene for the stacker tests: the undistorted truth, the mask for quality checks,
// the frames' mean as reference, the warped frames and the tiles laid on that mean.
struct WarpStack {
    cv::Mat truth, mask, reference;
    std::vector<cv::Mat> frames;
    std::vector<cv::Rect> tiles;
};

WarpStack MakeWarpStack(int frames, bool eightBit)
{
    WarpStack w;
    w.truth = WarpedVideo_Truth(320, 240, 100, 11);
    w.mask = cv::Mat::zeros(w.truth.size(), CV_8UC1);
    // The radius is 90 against the 100 given to the truth, so quality is measured inside the disk
    // and not on its rim.
    cv::circle(w.mask, cv::Point(160, 120), 90, cv::Scalar(255), cv::FILLED);
    cv::Mat sum = cv::Mat::zeros(w.truth.size(), CV_64F);
    for (int i = 0; i < frames; ++i) {
        w.frames.push_back(WarpedVideo_Frame(w.truth, i, 2.0, 500, eightBit));
        cv::Mat f;
        w.frames.back().convertTo(f, CV_64F);
        sum += f;
    }
    // The mean is turned back into the frames' own type, so the tiles are matched between images
    // of the same depth.
    cv::Mat(sum / frames).convertTo(w.reference, w.frames[0].type());
    // The target square is centred on the disk at (160, 120) and leaves 10 pixels around its
    // radius of 100.
    const DiskTilesLayout layout = Tiles_DiskLayout(w.reference, {50, 10, 220, 220}, 48, 0);
    w.tiles = layout.tiles;
    return w;
}

// The setup of a stack of w's tiles of 48 on so many threads.
MultiPointStacker::Setup SetupOf(const WarpStack& w, int threads, double memoryBudget = 0)
{
    MultiPointStacker::Setup setup;
    setup.tiles = w.tiles;
    setup.tileSize = 48;
    setup.tileReference = w.reference;
    setup.threads = threads;
    setup.memoryBudget = memoryBudget;
    return setup;
}

// Stacks the frames one at a time through AddFrame and gives the final result; the tests below use
// it as the yardstick for other thread counts and for submitted frames.
cv::Mat StackWith(const WarpStack& w, int threads, double memoryBudget = 0)
{
    MultiPointStacker stacker;
    const MultiPointStacker::Setup setup = SetupOf(w, threads, memoryBudget);
    // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
    EXPECT_EQ(stacker.Init(setup), MultiPointStacker::Init_Ok);
    for (const cv::Mat& f : w.frames)
        EXPECT_EQ(stacker.AddFrame(f), 0);
    cv::Mat result;
    EXPECT_TRUE(stacker.Result(result, 1, true));
    return result;
}
} // namespace

TEST(MultiPointStack, OneAndEightTasksGiveTheSameBits)
{
    const WarpStack w = MakeWarpStack(12, false);
    ASSERT_GT(w.tiles.size(), 20u);
    const cv::Mat one = StackWith(w, 1);
    const cv::Mat eight = StackWith(w, 8);
    ASSERT_EQ(one.type(), CV_16UC1);
    EXPECT_TRUE(SameMat(one, eight));
    // A budget for two task accumulators caps the tasks, not the result.
    const double pair = 320.0 * 240 * 2 * sizeof(double);
    EXPECT_TRUE(SameMat(StackWith(w, 8, 2.5 * pair), one));
}

namespace {
// In the death test's child: frames added one at a time on one task and
// submitted on eight, with the address space limited so that no thread can
// be started; the outcome said on stderr. An alarm ends a child that waits.
[[noreturn]] void StackWithoutThreads()
{
    // The alarm's signal ends a child that hangs, and the death test then fails because it expects
    // an exit with code 0.
    alarm(60);
    // The frames are made before the limit is set, so the limit bears on the stacking alone.
    const WarpStack w = MakeWarpStack(6, false);
    // If the limit cannot be set, exit code 1 fails the test instead of letting it pass with
    // threads available.
    if (!PeakMemory_LimitSoNoThreadStarts(7 << 10))
        std::_Exit(1);
    Parallel_ConfigureOpenCv();
    const cv::Mat one = StackWith(w, 1);
    MultiPointStacker eight;
    bool right = eight.Init(SetupOf(w, 8)) == MultiPointStacker::Init_Ok;
    for (const cv::Mat& f : w.frames)
        eight.Submit(f);
    cv::Mat result;
    // Drain must give one count of 0 per frame. The conditions short-circuit, so the images are
    // compared only after the stacking itself went right.
    right = right && eight.Drain() == std::vector<int>(w.frames.size(), 0) && eight.Result(result, 1, true)
            && SameMat(result, one);
    // Both outcomes exit with 0, so it is this message, matched by the parent, that decides the
    // test.
    std::fprintf(stderr, right ? "stacked without threads\n" : "stacked wrong\n");
    std::_Exit(0);
}
} // namespace

// The lanes' tasks were left to threads that could not start, and the waits
// for the frames they add waited for ever.
TEST(MultiPointStack, EndsWhereNoThreadCanStart)
{
    // The threadsafe style runs the test program anew for the child, so the child does not start
    // as a fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StackWithoutThreads(), ::testing::ExitedWithCode(0), "stacked without threads");
}

// Frames submitted while earlier ones are still in flight give the bits of frames
// added one at a time, the second result taken midway included, and each
// frame's count of failed searches comes back once, in order.
TEST(MultiPointStack, FramesInFlightGiveTheBitsOfOneAtATime)
{
    const WarpStack w = MakeWarpStack(12, false);
    const cv::Mat one = StackWith(w, 8);
    MultiPointStacker stacker;
    const MultiPointStacker::Setup setup = SetupOf(w, 8);
    ASSERT_EQ(stacker.Init(setup), MultiPointStacker::Init_Ok);
    std::vector<int> counts;
    cv::Mat half;
    for (std::size_t i = 0; i < w.frames.size(); ++i) {
        stacker.Submit(w.frames[i]);
        // Finished hands over the counts that are ready and may give none on a pass. What it has
        // given is not given again, so the counts are gathered here in order.
        for (const int c : stacker.Finished())
            counts.push_back(c);
        if (i + 1 == w.frames.size() / 2) {
            // Earlier frames may still be in flight here. The result must hold all six submitted
            // so far and none after them, which the last comparison of this test checks.
            ASSERT_TRUE(stacker.Result(half, 1, false));
        }
    }
    for (const int c : stacker.Drain())
        counts.push_back(c);
    EXPECT_EQ(counts, std::vector<int>(w.frames.size(), 0));
    EXPECT_TRUE(stacker.Finished().empty());
    cv::Mat result;
    ASSERT_TRUE(stacker.Result(result, 1, true));
    EXPECT_TRUE(SameMat(result, one));
    // The copy keeps the reference and tiles made from all 12 frames and only drops the later
    // frames, so the half stack is compared under the same setup.
    WarpStack first = w;
    first.frames.resize(w.frames.size() / 2);
    EXPECT_TRUE(SameMat(half, StackWith(first, 8)));
}

// Frames submitted with whole-pixel shifts, several prepared at once, stack as the
// frames TranslateMat shifts, one task or several; with 8- and 16-bit frames.
TEST(MultiPointStack, ShiftedBySubmitAsByTranslateMat)
{
    for (const bool eightBit : {true, false}) {
        SCOPED_TRACE(eightBit);
        const WarpStack w = MakeWarpStack(10, eightBit);
        std::vector<cv::Point> shifts;
        WarpStack moved = w;
        for (std::size_t i = 0; i < w.frames.size(); ++i) {
            // The shifts run through -2 to 2 across and 1 to -1 down, so neighbouring frames
            // differ and a shift applied to the wrong frame would change the result.
            shifts.emplace_back(int(i % 5) - 2, 1 - int(i % 3));
            // Only the copy's entry is replaced; the frames in w stay unshifted for Submit. The
            // reference and tiles are the same for both stacks.
            moved.frames[i] = TranslateMat(w.frames[i], shifts[i].x, shifts[i].y);
        }
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(threads);
            MultiPointStacker stacker;
            const MultiPointStacker::Setup setup = SetupOf(w, threads);
            ASSERT_EQ(stacker.Init(setup), MultiPointStacker::Init_Ok);
            for (std::size_t i = 0; i < w.frames.size(); ++i)
                stacker.Submit(w.frames[i], shifts[i]);
            int failed = 0;
            for (const int c : stacker.Drain())
                failed += c;
            EXPECT_EQ(failed, 0);
            cv::Mat result;
            ASSERT_TRUE(stacker.Result(result, 1, true));
            EXPECT_TRUE(SameMat(result, StackWith(moved, threads)));
        }
    }
}

TEST(MultiPointStack, BeatsThePlainMeanOnLocalWarps)
{
    const WarpStack w = MakeWarpStack(40, false);
    const cv::Mat tiles = StackWith(w, 4);
    cv::Mat sum = cv::Mat::zeros(w.truth.size(), CV_64F);
    for (const cv::Mat& f : w.frames) {
        cv::Mat d;
        f.convertTo(d, CV_64F);
        sum += d;
    }
    cv::Mat mean;
    // This is the mean without any registration, over the same frames, as the level to beat.
    cv::Mat(sum / double(w.frames.size())).convertTo(mean, CV_16U);
    const double psnrTiles = WarpedVideo_Psnr(tiles, w.truth, w.mask);
    const double psnrMean = WarpedVideo_Psnr(mean, w.truth, w.mask);
    // A gain of more than 1 dB is asked for, so a stack that merely equals the mean fails.
    EXPECT_GT(psnrTiles, psnrMean + 1.0) << psnrTiles << " against " << psnrMean;
}

TEST(MultiPointStack, EightBitStreamIsScaledBy255AndNeedsTiles)
{
    const WarpStack w = MakeWarpStack(3, true);
    const cv::Mat result = StackWith(w, 2);
    ASSERT_EQ(result.type(), CV_16UC1);
    // Outside the tiles: the plain mean, x 255.
    double sum = 0;
    for (const cv::Mat& f : w.frames)
        sum += f.at<uchar>(2, 2);
    EXPECT_NEAR(result.at<ushort>(2, 2), sum / 3 * 255, 0.5);

    MultiPointStacker stacker;
    MultiPointStacker::Setup setup;
    setup.tileReference = w.reference;
    // A reference without tiles is refused with a status of its own, and Result on a stacker whose
    // Init failed gives false.
    EXPECT_EQ(stacker.Init(setup), MultiPointStacker::Init_NoTiles);
    cv::Mat none;
    EXPECT_FALSE(stacker.Result(none, 1, false));
}

TEST(MultiPointStack, BigModeSplitsInEightPartsAndSumsTheOverlaps)
{
    // 3000 x 2800 holds more than 8,000,000 pixels: 8 parts grown by 56.
    cv::Mat reference(2800, 3000, CV_8UC1, cv::Scalar(20));
    const cv::Mat texture = DiskImage(600, 400, 0, CV_8UC1);
    // The texture lies under the second and third tiles, while the first sits on flat ground. Flat
    // tiles must be handled as well.
    texture.copyTo(reference(cv::Rect(600, 1200, 600, 400)));
    std::vector<cv::Rect> tiles{{300, 300, 48, 48}, {730, 1378, 48, 48}, {1000, 1500, 48, 48}};
    MultiPointStacker stacker;
    MultiPointStacker::Setup setup;
    setup.tiles = tiles;
    setup.tileReference = reference;
    setup.bigMode = true;
    ASSERT_EQ(stacker.Init(setup), MultiPointStacker::Init_Ok);
    EXPECT_EQ(stacker.TaskCount(), 8);
    EXPECT_EQ(stacker.TilesBefore(), 3);
    // The first and third tiles count once each and the second four times: 1 + 4 + 1. The second
    // spans both x = 750 = 3000 / 4 and y = 1400 = 2800 / 2.
    EXPECT_EQ(stacker.TilesAfter(), 6); // the second tile reaches four grown parts
    EXPECT_EQ(stacker.AddFrame(reference), 0);
    EXPECT_EQ(stacker.AddFrame(reference), 0);
    cv::Mat result;
    ASSERT_TRUE(stacker.Result(result, 1, true));
    cv::Mat expected;
    // The frames are the reference itself, so the stack must be the reference times 255
    // everywhere. A tile counted twice without its weight, or a seam between parts, would break
    // the equality.
    reference.convertTo(expected, CV_16U, 255);
    EXPECT_TRUE(SameMat(result, expected));

    setup.tileReference = cv::Mat(500, 500, CV_8UC1, cv::Scalar(1));
    // An image of 500 x 500 cannot be split for this mode, and Init reports that with its own
    // status.
    EXPECT_EQ(stacker.Init(setup), MultiPointStacker::Init_SplitFailed);
}

// --- recorded tile positions and stacks -----------------------------------------------

// Small 8- and 16-bit videos of a disk and of a surface, stacked by tiles of 48;
// the tiles laid, the place found for each tile in each frame and the two stacks
// (after 3 frames and after 6) must keep the values recorded from the code before
// its matching and accumulation were made faster: hashes of the exact integers.
namespace {
// The row for one video: its kind, the number of tiles, the number of searches over all 6 frames
// and the hashes of tiles, found positions, half stack and full stack.
struct RecordedStack {
    int bits;
    bool disk;
    std::size_t tiles;
    std::uint64_t tileHash;
    int searches;
    std::uint64_t positionHash, halfHash, stackHash;
};

// Takes the hash so far and returns it with n more bytes mixed in, so calls can be chained and
// their order matters. The 64-bit product wraps by design of unsigned arithmetic.
std::uint64_t RecordFnv(std::uint64_t h, const void* data, std::size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}
// All recorded hashes start from this value, so changing it would void the whole table.
constexpr std::uint64_t kRecordFnvStart = 1469598103934665603ull;

std::uint64_t RecordHash(const cv::Mat& m)
{
    std::uint64_t h = kRecordFnvStart;
    // Hashing row by row leaves out any padding between rows. The bytes are taken as they lie in
    // memory, so the recorded values assume one byte order.
    for (int r = 0; r < m.rows; ++r)
        h = RecordFnv(h, m.ptr(r), m.cols * m.elemSize());
    return h;
}

struct RecordedVideo {
    std::vector<cv::Mat> frames;
    cv::Mat reference;
    std::vector<cv::Rect> tiles;
    cv::Rect coverage;
    double d = 1;
};

// 6 frames of 200 x 168 with local warps of 1.5 px, their mean as the reference;
// the disk layout with its coverage rectangle, or the surface layout.
RecordedVideo MakeRecordedVideo(int bits, bool disk)
{
    RecordedVideo v;
    const int W = 200, H = 168, R = disk ? 64 : 0;
    const cv::Mat truth = WarpedVideo_Truth(W, H, R, 7);
    cv::Mat sum = cv::Mat::zeros(truth.size(), CV_64F);
    for (int i = 0; i < 6; ++i) {
        v.frames.push_back(WarpedVideo_Frame(truth, i, 1.5, 300, bits == 8));
        cv::Mat f;
        v.frames.back().convertTo(f, CV_64F);
        sum += f;
    }
    cv::Mat(sum / double(v.frames.size())).convertTo(v.reference, v.frames[0].type());
    if (disk) {
        // For the disk, this is a square of 2 * 64 + 4 = 132 at (34, 18), which leaves 2 pixels
        // around the radius.
        const cv::Rect target(W / 2 - R - 2, H / 2 - R - 2, 2 * R + 4, 2 * R + 4);
        v.tiles = Tiles_DiskLayout(v.reference, target, 48, 0).tiles;
        double scale = 1;
        Tiles_CoverageRect(0, target, cv::Rect(0, 0, W, H), v.coverage, scale);
        v.d = Tiles_TargetWeight(target, 48);
    } else {
        // The region stays 3 pixels off each border. The coverage rectangle is left empty, so the
        // surface searches are bounded by the frame alone.
        Tiles_SurfaceRegion(v.reference, 48, 0, cv::Rect(3, 3, W - 6, H - 6), 0.42, v.tiles);
    }
    return v;
}

class RecordedStacks : public ::testing::TestWithParam<RecordedStack>
{
};
} // namespace

TEST_P(RecordedStacks, TilePositionsAndStacksAsRecorded)
{
    const RecordedStack& want = GetParam();
    const RecordedVideo v = MakeRecordedVideo(want.bits, want.disk);
    std::uint64_t tileHash = kRecordFnvStart;
    for (const cv::Rect& t : v.tiles) {
        // Each tile is hashed as four integers in a fixed order, so the hash also pins the order
        // of the tiles in the list.
        const int values[4] = {t.x, t.y, t.width, t.height};
        tileHash = RecordFnv(tileHash, values, sizeof values);
    }
    EXPECT_EQ(v.tiles.size(), want.tiles);
    EXPECT_EQ(tileHash, want.tileHash);

    // The same with every set of instructions the searches may use that the processor has.
    struct Restore {
        // Setting the limit returns the one before it, which the destructor puts back. That also
        // happens when an ASSERT leaves the test early, so later tests are not run under a
        // leftover limit.
        SqDiffInstructions before = SqDiff_LimitInstructions(SqDiffInstructions::DotProducts);
        ~Restore() { SqDiff_LimitInstructions(before); }
    } restore;
    for (const SqDiffInstructions use :
         {SqDiffInstructions::Plain, SqDiffInstructions::Avx2, SqDiffInstructions::DotProducts}) {
        SqDiff_LimitInstructions(use);
        // If the processor lacks a set, the one in use differs from the one asked for. Such a pass
        // is skipped, as it would repeat another set under the wrong name.
        if (SqDiff_Instructions() != use)
            continue;
        SCOPED_TRACE(int(use));
        // The place each tile is found at in each frame, as the tile tasks search it.
        const cv::Rect frameRect(0, 0, v.reference.cols, v.reference.rows);
        std::uint64_t positionHash = kRecordFnvStart;
        int searches = 0;
        for (const cv::Mat& frame : v.frames)
            for (const cv::Rect& t : v.tiles) {
                const cv::Rect tile = Rect_Intersection(t, frameRect);
                // Tiles with 5 pixels or fewer in the frame are neither searched nor counted.
                if (tile.area() <= 5)
                    continue;
                const cv::Rect search = Tiles_SearchRect(tile, 48, frameRect, v.coverage);
                cv::Point2d at;
                // A failed search is hashed as three zeros and still counted, so a match lost or
                // gained changes the position hash but not the number of searches.
                int found[3] = {0, 0, 0};
                if (MatchFrame(frame(search), v.reference(tile), at, cv::TM_SQDIFF_NORMED, MATCH_SCALE_NONE)) {
                    // The match is relative to the search window, so the window's corner is added
                    // to get the place in the frame.
                    found[0] = search.x + int(std::lround(at.x));
                    found[1] = search.y + int(std::lround(at.y));
                    found[2] = 1;
                }
                positionHash = RecordFnv(positionHash, found, sizeof found);
                ++searches;
            }
        EXPECT_EQ(searches, want.searches);
        EXPECT_EQ(positionHash, want.positionHash);

        MultiPointStacker stacker;
        MultiPointStacker::Setup setup;
        setup.tiles = v.tiles;
        setup.tileSize = 48;
        setup.tileReference = v.reference;
        setup.threads = 3;
        setup.coverage = v.coverage;
        ASSERT_EQ(stacker.Init(setup), MultiPointStacker::Init_Ok);
        cv::Mat half, stack;
        for (std::size_t i = 0; i < v.frames.size(); ++i) {
            EXPECT_EQ(stacker.AddFrame(v.frames[i]), 0);
            if (i == 2) {
                // The third frame is in at index 2. Passing false lets the same stacker go on, and
                // the full stack below would show it if this result had disturbed the sums.
                ASSERT_TRUE(stacker.Result(half, v.d, false));
            }
        }
        ASSERT_TRUE(stacker.Result(stack, v.d, true));
        EXPECT_EQ(RecordHash(half), want.halfHash);
        EXPECT_EQ(RecordHash(stack), want.stackHash);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SmallVideos, RecordedStacks,
    ::testing::Values(
        RecordedStack{8, true, 42, 0x7fd92ec3bcf7dc32ull, 252, 0x0d9c717676f4fc3cull, 0xe5fe8e2eca911f2cull,
                      0xab72d8d92e2fbf74ull},
        RecordedStack{8, false, 30, 0x57bf51eff4b5b9daull, 180, 0x6c4227a34cc7fb65ull, 0xd53930e5fc7e5017ull,
                      0x95f1b2f46d04fc27ull},
        RecordedStack{16, true, 42, 0x830abb97f14f4d8cull, 252, 0x5e7b17e816907d5cull, 0x6fc211f15e04d953ull,
                      0x8f43e769cf5ee3dbull},
        RecordedStack{16, false, 30, 0x57bf51eff4b5b9daull, 180, 0x6c4227a34cc7fb65ull, 0x92fd59feaaab8217ull,
                      0xf7c9bfdd87eefe9cull}),
    [](const ::testing::TestParamInfo<RecordedStack>& info) {
        // Gives each row a readable and distinct name such as Disk8Bit; the names must be unique
        // within the suite.
        return std::string(info.param.disk ? "Disk" : "Surface") + std::to_string(info.param.bits) + "Bit";
    });
