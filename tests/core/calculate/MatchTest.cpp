#include "calculate/Calculate_Match.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <opencv2/imgproc.hpp>

using namespace Calculate;

namespace {

// Smooth random structure: a unique best match that survives resizing.
cv::Mat Texture(int rows, int cols, int type, unsigned seed = 1)
{
    cv::Mat noise(rows, cols, CV_MAKETYPE(CV_32F, CV_MAT_CN(type)));
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 1);
    cv::GaussianBlur(noise, noise, cv::Size(), 3.0);
    cv::normalize(noise.reshape(1), noise, 0, 1, cv::NORM_MINMAX);
    noise = noise.reshape(CV_MAT_CN(type));
    cv::Mat out;
    noise.convertTo(out, type, CV_MAT_DEPTH(type) == CV_16U ? 65535 : 255);
    return out;
}

} // namespace

struct CropCase
{
    int scale;
    int type;
    double tolerance;
};

class MatchCrop : public ::testing::TestWithParam<CropCase>
{
};

TEST_P(MatchCrop, RecoversKnownCropPosition)
{
    const CropCase& k = GetParam();
    const cv::Mat image = Texture(120, 150, k.type);
    const cv::Point crops[] = {{37, 21}, {0, 0}, {150 - 60, 120 - 50}, {3, 66}};
    for (const cv::Point& at : crops) {
        const cv::Mat templ = image(cv::Rect(at.x, at.y, 60, 50)).clone();
        cv::Point2d found(-1, -1);
        ASSERT_TRUE(MatchFrame(image, templ, found, cv::TM_SQDIFF_NORMED, k.scale)) << at;
        EXPECT_NEAR(found.x, at.x, k.tolerance) << "scale " << k.scale << " at " << at;
        EXPECT_NEAR(found.y, at.y, k.tolerance) << "scale " << k.scale << " at " << at;
        EXPECT_GE(found.x, 0);
        EXPECT_LE(found.x, 90);
        // A maximum-taking method finds the same place.
        ASSERT_TRUE(MatchFrame(image, templ, found, cv::TM_CCOEFF_NORMED, k.scale));
        EXPECT_NEAR(found.x, at.x, k.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, MatchCrop,
                         ::testing::Values(CropCase{0, CV_8UC1, 1.6}, CropCase{1, CV_8UC1, 0},
                                           CropCase{2, CV_8UC1, 0.5}, CropCase{3, CV_8UC1, 0.25},
                                           CropCase{4, CV_8UC1, 0.72}, CropCase{9, CV_8UC1, 0},
                                           CropCase{0, CV_16UC1, 1.6}, CropCase{1, CV_16UC1, 0},
                                           CropCase{2, CV_16UC1, 0.5}, CropCase{3, CV_16UC1, 0.25},
                                           CropCase{4, CV_16UC1, 0.72}, CropCase{1, CV_8UC3, 0},
                                           CropCase{3, CV_16UC3, 0.25}));

TEST(MatchFrame, TemplateOfImageSizeMatchesAtOrigin)
{
    const cv::Mat image = Texture(40, 50, CV_8UC1);
    for (int scale = -1; scale <= 5; ++scale) {
        cv::Point2d found(7, 7);
        EXPECT_TRUE(MatchFrame(image, image.clone(), found, cv::TM_SQDIFF_NORMED, scale)) << scale;
        EXPECT_EQ(found, cv::Point2d(0, 0)) << scale;
    }
}

TEST(MatchFrame, SmallMarginSkipsShrinking)
{
    const cv::Mat image = Texture(80, 41, CV_8UC1);
    cv::Point2d found;
    // 11 px larger across: matched unscaled, so the position is exact.
    ASSERT_TRUE(MatchFrame(image(cv::Rect(0, 0, 40, 80)), image(cv::Rect(5, 6, 29, 40)).clone(), found,
                           cv::TM_SQDIFF_NORMED, MATCH_SCALE_065));
    EXPECT_EQ(found, cv::Point2d(5, 6));
    // 12 px larger: shrunk to 0.65, so the position is a multiple of 1 / 0.65.
    ASSERT_TRUE(MatchFrame(image, image(cv::Rect(5, 6, 29, 40)).clone(), found, cv::TM_SQDIFF_NORMED,
                           MATCH_SCALE_065));
    EXPECT_NEAR(found.x, 5, 1.6);
    const double steps = found.x * 0.65;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
}

TEST(MatchFrame, RefusesUnusableInputs)
{
    const cv::Mat image = Texture(40, 40, CV_8UC1);
    cv::Point2d found;
    EXPECT_FALSE(MatchFrame(image, Texture(10, 10, CV_16UC1), found, 1, 1));
    EXPECT_FALSE(MatchFrame(image, Texture(10, 10, CV_8UC3), found, 1, 1));
    EXPECT_FALSE(MatchFrame(image, Texture(41, 10, CV_8UC1), found, 1, 1));
    EXPECT_FALSE(MatchFrame(image, cv::Mat(), found, 1, 1));
    EXPECT_FALSE(MatchFrame(cv::Mat(), image, found, 1, 1));
    EXPECT_FALSE(MatchFrame(cv::Mat(40, 40, CV_16SC1), cv::Mat(5, 5, CV_16SC1), found, 1, 1));
}

TEST(RoiWithMargin, InsideAndAtTheEdge)
{
    const cv::Mat image = Texture(60, 80, CV_8UC1);
    cv::Mat out;
    ASSERT_TRUE(GetRoiOfImage_Specific(image, cv::Rect(20, 20, 30, 20), 5, out));
    EXPECT_EQ(out.size(), cv::Size(40, 30));
    EXPECT_EQ(cv::norm(out, image(cv::Rect(15, 15, 40, 30)), cv::NORM_INF), 0);
    EXPECT_NE(out.data, image.data + 15 * image.step + 15);

    const cv::Mat bright(60, 80, CV_16UC3, cv::Scalar::all(900));
    ASSERT_TRUE(GetRoiOfImage_Specific(bright, cv::Rect(0, 20, 30, 20), 10, out));
    EXPECT_EQ(out.size(), cv::Size(50, 40));
    EXPECT_EQ(cv::countNonZero(out(cv::Rect(0, 0, 10, 40)).reshape(1)), 0);
    EXPECT_EQ(out.at<cv::Vec3w>(20, 10), cv::Vec3w(900, 900, 900));

    ASSERT_TRUE(GetRoiOfImage_Specific(bright, cv::Rect(60, 50, 20, 10), 4, out));
    EXPECT_EQ(out.size(), cv::Size(28, 18));
    EXPECT_EQ(out.at<cv::Vec3w>(17, 27), cv::Vec3w(0, 0, 0));

    EXPECT_FALSE(GetRoiOfImage_Specific(image, cv::Rect(70, 20, 30, 20), 5, out));
    EXPECT_FALSE(GetRoiOfImage_Specific(cv::Mat(), cv::Rect(0, 0, 3, 3), 5, out));
}

namespace {

// A colour image whose blue plane is the green plane moved by (bdx, bdy) and red by (rdx, rdy).
cv::Mat ShiftedPlanes(int type, double bdx, double bdy, double rdx = 0, double rdy = 0)
{
    const cv::Mat green = Texture(140, 160, type, 9);
    cv::Mat blue, red;
    cv::warpAffine(green, blue, cv::Matx23d(1, 0, bdx, 0, 1, bdy), green.size(), cv::INTER_CUBIC,
                   cv::BORDER_REFLECT);
    cv::warpAffine(green, red, cv::Matx23d(1, 0, rdx, 0, 1, rdy), green.size(), cv::INTER_CUBIC,
                   cv::BORDER_REFLECT);
    cv::Mat out;
    cv::merge(std::vector<cv::Mat>{blue, green, red}, out);
    return out;
}

} // namespace

TEST(AlignRGB, RefusesTinyRegionsAndGreyImages)
{
    const cv::Mat image = ShiftedPlanes(CV_8UC1, 0, 0);
    cv::Point2d red(5, 5), blue(5, 5);
    cv::Mat out;
    EXPECT_FALSE(AlignRGBChannels_GetShift(image, cv::Rect(10, 10, 2, 1), 10, red, blue, 3));
    EXPECT_FALSE(AlignRGBChannels_Auto(image, out, cv::Rect(10, 10, 2, 1), red, blue, 10, 3));
    EXPECT_EQ(red, cv::Point2d(5, 5));
    EXPECT_FALSE(AlignRGBChannels_GetShift(Texture(50, 50, CV_8UC1), cv::Rect(10, 10, 20, 20), 5, red, blue, 3));
    EXPECT_FALSE(AlignRGBChannels_GetShift(image, cv::Rect(150, 10, 20, 20), 5, red, blue, 3));
}

TEST(AlignRGB, IdenticalPlanesGiveZeroShift)
{
    const cv::Mat image = ShiftedPlanes(CV_16UC1, 0, 0);
    cv::Point2d red(5, 5), blue(5, 5);
    ASSERT_TRUE(AlignRGBChannels_GetShift(image, cv::Rect(30, 30, 100, 80), 10, red, blue, 3));
    EXPECT_EQ(red, cv::Point2d(0, 0));
    EXPECT_EQ(blue, cv::Point2d(0, 0));
}

TEST(AlignRGB, MeasuresAndUndoesAShift)
{
    const cv::Mat image = ShiftedPlanes(CV_8UC1, 3, 0, -1.5, 2);
    const cv::Rect region(30, 30, 100, 80);
    cv::Point2d red, blue;
    ASSERT_TRUE(AlignRGBChannels_GetShift(image, region, 10, red, blue, 3));
    EXPECT_NEAR(blue.x, 3, 0.25);
    EXPECT_NEAR(blue.y, 0, 0.25);
    EXPECT_NEAR(red.x, -1.5, 0.25);
    EXPECT_NEAR(red.y, 2, 0.25);

    cv::Mat out;
    ASSERT_TRUE(AlignRGBChannels_Auto(image, out, region, red, blue, 10, 3));
    EXPECT_NEAR(blue.x, 3, 0.25);
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    const cv::Rect inner(20, 20, 120, 100);
    EXPECT_LT(cv::norm(planes[0](inner), planes[1](inner), cv::NORM_L1) / inner.area(), 2.0);
    EXPECT_LT(cv::norm(planes[2](inner), planes[1](inner), cv::NORM_L1) / inner.area(), 2.0);
}

TEST(AlignRGB, ImplausibleShiftIsDropped)
{
    const cv::Mat image = ShiftedPlanes(CV_8UC1, 10, 0);
    cv::Point2d red(1, 1), blue(1, 1);
    ASSERT_TRUE(AlignRGBChannels_GetShift(image, cv::Rect(30, 30, 100, 80), 10, red, blue, 3));
    EXPECT_EQ(blue, cv::Point2d(0, 0));
    EXPECT_EQ(red, cv::Point2d(0, 0));
}

TEST(AlignRGB, AutomaticMarginFollowsRegionSize)
{
    // 120 x 80 gives margin 7, limit 6.65: a 6 px shift is kept, 7 px is not.
    const cv::Rect region(20, 30, 120, 80);
    cv::Point2d red, blue;
    cv::Mat out;
    ASSERT_TRUE(AlignRGBChannels_Auto(ShiftedPlanes(CV_8UC1, 0, 6), out, region, red, blue, 0, 3));
    EXPECT_NEAR(blue.y, 6, 0.25);
    ASSERT_TRUE(AlignRGBChannels_Auto(ShiftedPlanes(CV_8UC1, 0, 7), out, region, red, blue, 0, 3));
    EXPECT_EQ(blue, cv::Point2d(0, 0));
}

TEST(AlignRGB, ShiftFillsUncoveredPixels)
{
    cv::Mat out;
    const cv::Mat grey(20, 20, CV_8UC1, cv::Scalar(10));
    EXPECT_FALSE(AlignRGBChannels_Shift(grey, out, 1, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(out.empty());
    const cv::Mat wide(20, 20, CV_16UC3, cv::Scalar::all(100));
    ASSERT_TRUE(AlignRGBChannels_Shift(wide, out, 3, 0, 0, 0, 0, 0, 255));
    EXPECT_EQ(out.at<cv::Vec3w>(5, 0), cv::Vec3w(100, 100, 65535)); // red moved right
    EXPECT_EQ(out.at<cv::Vec3w>(5, 10), cv::Vec3w(100, 100, 100));
    const cv::Mat narrow(20, 20, CV_8UC3, cv::Scalar::all(100));
    ASSERT_TRUE(AlignRGBChannels_Shift(narrow, out, 0, 0, 0, 0, 0, 2, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 5), cv::Vec3b(255, 100, 100)); // blue moved down
    ASSERT_TRUE(AlignRGBChannels_Shift(narrow, out, 0, 0, 0, -2, 0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(19, 5), cv::Vec3b(100, 0, 100));
}

TEST(AlignRGB, ShiftGainOffset)
{
    const cv::Mat image(10, 10, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat out;
    ASSERT_TRUE(AlignRGBChannels_ShiftGainOffset(image, out, 0, 0, 1, 0, 5, 0, 1, 2, 1, 3, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(4, 4), cv::Vec3b(31, 20, 65));
    EXPECT_EQ(out.at<cv::Vec3b>(4, 0), cv::Vec3b(1, 20, 65));
}

TEST(MatchSpare, BlackPointAndSimilarity)
{
    const cv::Mat image(4, 4, CV_8UC1, cv::Scalar(100));
    const cv::Mat stretched = BlackPoint_Stretch(image, 50);
    EXPECT_EQ(stretched.at<uchar>(0, 0), 62); // (100 - 50) x 255 / 205 = 62.2
    EXPECT_EQ(cv::countNonZero(BlackPoint_Stretch(image, 255)), 0);
    const cv::Mat wide(4, 4, CV_16UC1, cv::Scalar(65535));
    EXPECT_EQ(BlackPoint_Stretch(wide, 1000).at<ushort>(0, 0), 65535);

    const cv::Mat t = Texture(30, 30, CV_16UC1);
    EXPECT_NEAR(Similarity_SqDiffNormed(t, t), 1.0, 1e-6);
    EXPECT_LT(Similarity_SqDiffNormed(t, Texture(30, 30, CV_16UC1, 5)), 0.99);
    EXPECT_EQ(Similarity_SqDiffNormed(t, Texture(30, 31, CV_16UC1)), 0);

    EXPECT_TRUE(IsGreyInColour(cv::Mat(5, 5, CV_8UC3, cv::Scalar::all(7))));
    EXPECT_FALSE(IsGreyInColour(cv::Mat(5, 5, CV_8UC3, cv::Scalar(7, 7, 8))));
    EXPECT_FALSE(IsGreyInColour(cv::Mat(5, 5, CV_8UC1, cv::Scalar(7))));
    EXPECT_FALSE(IsGreyInColour(cv::Mat()));
}

TEST(MatchSpare, SwapQuadrantsAndCorrelation)
{
    cv::Mat m = (cv::Mat_<float>(2, 2) << 1, 2, 3, 4);
    Spectrum_SwapQuadrants(m);
    EXPECT_EQ(m.at<float>(0, 0), 4);
    EXPECT_EQ(m.at<float>(1, 1), 1);
    cv::Mat row = (cv::Mat_<float>(1, 4) << 1, 2, 3, 4);
    Spectrum_SwapQuadrants(row);
    EXPECT_EQ(row.at<float>(0, 0), 3);
    EXPECT_EQ(row.at<float>(0, 3), 2);

    cv::Mat a = Texture(64, 64, CV_8UC1), fa, fb;
    a.convertTo(fa, CV_32F);
    cv::warpAffine(fa, fb, cv::Matx23d(1, 0, 3, 0, 1, -2), fa.size(), cv::INTER_NEAREST, cv::BORDER_WRAP);
    cv::Mat surface;
    double peak = 0;
    ASSERT_TRUE(CrossCorrelation_Dft(fa, fb, surface, &peak));
    cv::Point maxLoc;
    double maxV = 0;
    cv::minMaxLoc(surface, nullptr, &maxV, nullptr, &maxLoc);
    EXPECT_EQ(peak, maxV);
    // b is a moved by (3, -2): the correlation peak sits at centre - (3, -2).
    EXPECT_EQ(maxLoc, cv::Point(32 - 3, 32 + 2));
    EXPECT_FALSE(CrossCorrelation_Dft(fa, a, surface));
}

TEST(MatchSpare, PyramidMatchFindsTheTemplate)
{
    const cv::Mat image = Texture(160, 200, CV_8UC1, 4);
    const cv::Mat templ = image(cv::Rect(90, 50, 48, 40)).clone();
    cv::Mat result;
    ASSERT_TRUE(MatchTemplate_Pyramid(image, templ, result, 2));
    ASSERT_EQ(result.size(), cv::Size(200 - 48 + 1, 160 - 40 + 1));
    cv::Point maxLoc;
    cv::minMaxLoc(result, nullptr, nullptr, nullptr, &maxLoc);
    EXPECT_EQ(maxLoc, cv::Point(90, 50));
    EXPECT_FALSE(MatchTemplate_Pyramid(image, Texture(10, 10, CV_16UC1), result, 2));
    EXPECT_FALSE(MatchTemplate_Pyramid(templ, image, result, 2));
}

TEST(NormalizeLevel, StretchesMeasuredLevels)
{
    cv::Mat image(20, 20, CV_8UC1, cv::Scalar(10));
    image(cv::Rect(0, 10, 20, 10)).setTo(110);
    cv::Mat work = image.clone();
    EXPECT_FALSE(NormalizeLevel(work, 1.5, 0));
    cv::Mat empty;
    EXPECT_FALSE(NormalizeLevel(empty, 100, 0));
    EXPECT_EQ(cv::norm(work, image, cv::NORM_INF), 0);
    ASSERT_TRUE(NormalizeLevel(work, 100, 0));
    EXPECT_EQ(work.at<uchar>(0, 0), 0);
    EXPECT_EQ(work.at<uchar>(19, 19), 255);

    work = image.clone();
    ASSERT_TRUE(NormalizeLevel(work, 50, 0));
    EXPECT_EQ(work.at<uchar>(19, 19), 128); // 127.5 rounds to even

    // A 16-bit image spanning 1000 levels is left as it is.
    cv::Mat wide(20, 20, CV_16UC3, cv::Scalar::all(5000));
    wide(cv::Rect(0, 0, 5, 5)).setTo(cv::Scalar::all(6000));
    const cv::Mat before = wide.clone();
    ASSERT_TRUE(NormalizeLevel(wide, 100, 3));
    EXPECT_EQ(cv::norm(wide, before, cv::NORM_INF), 0);
    cv::Mat twoChannels(10, 10, CV_8UC2, cv::Scalar::all(3));
    EXPECT_FALSE(NormalizeLevel(twoChannels, 100, 0));
}

TEST(MatchFrame, MatchBeyondTheRangeAfterShrinkingIsPulledBack)
{
    // 38 -> 25 and 25 -> 16 px at 0.65: the last scaled position 9 reads 13.85, past dx = 13.
    // Plain correlation on a ramp peaks at that last position.
    cv::Mat image(38, 38, CV_8UC1);
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 38; ++x)
            image.at<uchar>(y, x) = static_cast<uchar>(3 * (x + y));
    const cv::Mat templ(25, 25, CV_8UC1, cv::Scalar(200));
    cv::Point2d found;
    ASSERT_TRUE(MatchFrame(image, templ, found, cv::TM_CCORR, MATCH_SCALE_065));
    EXPECT_NEAR(found.x, 9 / 0.65 - 1, 1e-9);
    EXPECT_NEAR(found.y, 9 / 0.65 - 1, 1e-9);
    // Unscaled, the same search stops at the edge itself.
    ASSERT_TRUE(MatchFrame(image, templ, found, cv::TM_CCORR, MATCH_SCALE_NONE));
    EXPECT_EQ(found, cv::Point2d(13, 13));
}

// The direct squared-difference match gives OpenCV's values and minimum, for templates of
// the tiles' sizes and odd ones, on noise, on a template cut from the image, and on black.
TEST(MatchSquaredDifference, GivesTheLibrarysValuesAndMinimum)
{
    const struct {
        cv::Size image, templ;
    } rows[] = {{{66, 66}, {48, 48}}, {{40, 35}, {17, 31}}, {{20, 20}, {20, 20}}, {{9, 30}, {1, 1}}, {{150, 140}, {128, 128}}};
    cv::RNG rng(3);
    for (const auto& row : rows) {
        cv::Mat image(row.image, CV_8UC1);
        rng.fill(image, cv::RNG::UNIFORM, 0, 256);
        const cv::Point at((row.image.width - row.templ.width) / 3, (row.image.height - row.templ.height) / 2);
        cv::Mat templ = image(cv::Rect(at, row.templ)).clone();
        cv::Mat noise(row.templ, CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 9);
        templ += noise;
        for (const bool black : {false, true}) {
            if (black)
                image(cv::Rect(0, 0, row.image.width / 2, row.image.height)).setTo(0);
            cv::Mat ours, library;
            ASSERT_TRUE(Calculate::Match_SquaredDifferenceNormed(image, templ, ours));
            cv::matchTemplate(image, templ, library, cv::TM_SQDIFF_NORMED);
            ASSERT_EQ(ours.size(), library.size());
            EXPECT_LT(cv::norm(ours, library, cv::NORM_INF), 2e-4) << row.templ;
            cv::Point ourMin, libraryMin;
            cv::minMaxLoc(ours, nullptr, nullptr, &ourMin, nullptr);
            cv::minMaxLoc(library, nullptr, nullptr, &libraryMin, nullptr);
            EXPECT_EQ(ourMin, libraryMin) << row.templ;
            // A one-sample template has its like in many places.
            if (!black && row.templ.area() > 1) {
                EXPECT_EQ(ourMin, at) << row.templ;
            }
        }
    }
    cv::Mat result;
    EXPECT_FALSE(Calculate::Match_SquaredDifferenceNormed(cv::Mat(10, 10, CV_16UC1), cv::Mat(3, 3, CV_8UC1), result));
    EXPECT_FALSE(Calculate::Match_SquaredDifferenceNormed(cv::Mat(10, 10, CV_32FC1), cv::Mat(3, 3, CV_32FC1), result));
    EXPECT_FALSE(Calculate::Match_SquaredDifferenceNormed(cv::Mat(10, 10, CV_8UC3), cv::Mat(3, 3, CV_8UC3), result));
    EXPECT_FALSE(Calculate::Match_SquaredDifferenceNormed(cv::Mat(10, 10, CV_8UC1), cv::Mat(11, 3, CV_8UC1), result));
    EXPECT_FALSE(Calculate::Match_SquaredDifferenceNormed(cv::Mat(200, 200, CV_8UC1), cv::Mat(129, 128, CV_8UC1), result));
    EXPECT_TRUE(result.empty());
}

// The direct match's values are those of the exact sums of squared differences, for any
// template width (whole and partial 16-sample chunks), any number of positions per row, and
// the largest template it takes, in 8 and 16 bits, all at full scale (the sums at their largest).
TEST(MatchSquaredDifference, ValuesAreThoseOfTheExactSums)
{
    const struct {
        cv::Size image, templ;
    } rows[] = {{{66, 66}, {48, 48}}, {{64, 70}, {48, 48}}, {{83, 29}, {33, 7}}, {{40, 20}, {1, 20}},
                {{31, 31}, {16, 16}}, {{150, 140}, {128, 128}}, {{16, 300}, {16, 8}}};
    cv::RNG rng(11);
    for (const int depth : {CV_8U, CV_16U}) {
        const double full = depth == CV_8U ? 255 : 65535;
        for (const auto& row : rows) {
            for (const bool saturated : {false, true}) {
                cv::Mat image(row.image, CV_MAKETYPE(depth, 1)), templ(row.templ, CV_MAKETYPE(depth, 1));
                rng.fill(image, cv::RNG::UNIFORM, 0, full + 1);
                rng.fill(templ, cv::RNG::UNIFORM, 0, full + 1);
                if (saturated) {
                    image.setTo(full);
                    templ.setTo(0);
                    templ(cv::Rect(0, 0, 1, 1)).setTo(full);
                }
                cv::Mat ours;
                ASSERT_TRUE(Calculate::Match_SquaredDifferenceNormed(image, templ, ours));
                cv::Mat image64, templ64;
                image.convertTo(image64, CV_64F);
                templ.convertTo(templ64, CV_64F);
                double templSum2 = 0;
                for (int r = 0; r < templ.rows; ++r)
                    for (int c = 0; c < templ.cols; ++c)
                        templSum2 += templ64.at<double>(r, c) * templ64.at<double>(r, c);
                int wrong = 0;
                for (int y = 0; y < ours.rows; ++y) {
                    for (int x = 0; x < ours.cols; ++x) {
                        double ssd = 0, window = 0;
                        for (int r = 0; r < templ.rows; ++r) {
                            for (int c = 0; c < templ.cols; ++c) {
                                const double v = image64.at<double>(y + r, x + c), d = v - templ64.at<double>(r, c);
                                ssd += d * d;
                                window += v * v;
                            }
                        }
                        const double t = window <= std::min(0.5, 10 * FLT_EPSILON * window)
                                             ? 0.0
                                             : std::sqrt(window) * std::sqrt(templSum2);
                        wrong += ours.at<float>(y, x) != float(ssd < t ? ssd / t : 1.0);
                    }
                }
                EXPECT_EQ(wrong, 0) << depth << " " << row.image << " " << row.templ << " saturated " << saturated;
            }
        }
    }
}

namespace {
// The best position of SqDiff_BestPosition over area, or (-1, -1) when it refuses.
cv::Point BestPosition(const cv::Mat& image, const cv::Rect& area, const cv::Mat& templ)
{
    SqDiffImage prepared;
    SqDiffTemplate t;
    cv::Point at(-1, -1);
    if (!prepared.Prepare(image) || !t.Prepare(templ) || !SqDiff_BestPosition(prepared, area, t, at))
        return cv::Point(-1, -1);
    return at;
}

// Where cv::minMaxLoc puts the least exact value over area.
cv::Point LeastValue(const cv::Mat& image, const cv::Rect& area, const cv::Mat& templ)
{
    cv::Mat values;
    EXPECT_TRUE(Calculate::Match_SquaredDifferenceNormed(image(area), templ, values));
    cv::Point at;
    cv::minMaxLoc(values, nullptr, nullptr, &at, nullptr);
    return at;
}
} // namespace

// The searches with the instructions of the parameter at most (each that the processor
// has; the others are skipped), the limit lifted again at the end.
class MatchWithInstructions : public ::testing::TestWithParam<SqDiffInstructions>
{
protected:
    void SetUp() override
    {
        before = SqDiff_LimitInstructions(GetParam());
        if (SqDiff_Instructions() != GetParam())
            GTEST_SKIP() << "the processor lacks these instructions";
    }
    void TearDown() override { SqDiff_LimitInstructions(before); }
    SqDiffInstructions before = SqDiffInstructions::DotProducts;
};

// The search that leaves the places that cannot win finds the place of the least exact
// value, the first of equal ones in row order, as cv::minMaxLoc does on all the values: on
// a template cut from a noisy texture (the tiles' case), on noise, on repeated patterns and
// flat areas (many equal values), black windows and a black template, 16-bit samples whose
// sums of squared differences pass 2^32 (held modulo 2^32 in the search), and areas that
// are a part of the prepared image; with every set of instructions it may use.
TEST_P(MatchWithInstructions, BestPositionIsThePlaceOfTheLeastExactValue)
{
    const struct {
        cv::Size image, templ;
    } sizes[] = {{{64, 64}, {48, 48}}, {{70, 60}, {48, 41}}, {{40, 35}, {17, 31}}, {{20, 20}, {20, 20}},
                 {{9, 30}, {1, 1}},    {{41, 52}, {32, 32}}, {{90, 90}, {64, 64}}, {{150, 140}, {128, 128}}};
    cv::RNG rng(5);
    int cases = 0;
    for (const int depth : {CV_8U, CV_16U}) {
        const double full = depth == CV_8U ? 255 : 65535;
        for (const auto& size : sizes) {
            for (int kind = 0; kind < 6; ++kind) {
                cv::Mat image;
                if (kind == 0 || kind == 5) {
                    image = Texture(size.image.height + 6, size.image.width + 6, CV_MAKETYPE(depth, 1), 3u + cases);
                    cv::Mat noise(image.size(), CV_32F);
                    rng.fill(noise, cv::RNG::NORMAL, 0, full / 100);
                    cv::Mat f;
                    image.convertTo(f, CV_32F);
                    cv::Mat(f + noise).convertTo(image, CV_MAKETYPE(depth, 1));
                } else if (kind == 1) {
                    image.create(size.image.height + 6, size.image.width + 6, CV_MAKETYPE(depth, 1));
                    rng.fill(image, cv::RNG::UNIFORM, 0, full + 1);
                } else if (kind == 2) {
                    // A pattern of period 3: equal values at many places.
                    image.create(size.image.height + 6, size.image.width + 6, CV_MAKETYPE(depth, 1));
                    cv::Mat pattern(image.size(), CV_32F);
                    for (int y = 0; y < image.rows; ++y)
                        for (int x = 0; x < image.cols; ++x)
                            pattern.at<float>(y, x) = float(full / 3 * ((x + y) % 3));
                    pattern.convertTo(image, CV_MAKETYPE(depth, 1));
                } else if (kind == 3) {
                    image = cv::Mat(size.image.height + 6, size.image.width + 6, CV_MAKETYPE(depth, 1),
                                    cv::Scalar(full / 3));
                    image(cv::Rect(0, 0, image.cols / 2, image.rows)).setTo(0);
                } else {
                    // Full-scale noise against a black template corner: the largest sums.
                    image.create(size.image.height + 6, size.image.width + 6, CV_MAKETYPE(depth, 1));
                    rng.fill(image, cv::RNG::UNIFORM, full * 0.9, full + 1);
                }
                const cv::Rect area(3, 2, size.image.width, size.image.height);
                const cv::Point at((size.image.width - size.templ.width) / 3, (size.image.height - size.templ.height) / 2);
                cv::Mat templ = image(area)(cv::Rect(at, size.templ)).clone();
                if (kind == 4)
                    templ(cv::Rect(0, 0, templ.cols / 2, templ.rows)).setTo(0);
                if (kind == 3 && size.templ.area() > 1)
                    templ.setTo(0);
                if (kind == 5) {
                    cv::Mat noise(templ.size(), CV_32F);
                    rng.fill(noise, cv::RNG::NORMAL, 0, full / 50);
                    cv::Mat f;
                    templ.convertTo(f, CV_32F);
                    cv::Mat(f + noise).convertTo(templ, templ.type());
                }
                EXPECT_EQ(BestPosition(image, area, templ), LeastValue(image, area, templ))
                    << depth << " " << size.image << " " << size.templ << " kind " << kind;
                ++cases;
            }
        }
    }
    // Refusals: other depths, an area outside the image or smaller than the template.
    const cv::Mat small(10, 10, CV_8UC1, cv::Scalar(3));
    EXPECT_EQ(BestPosition(small, cv::Rect(0, 0, 10, 10), cv::Mat(3, 3, CV_16UC1, cv::Scalar(1))), cv::Point(-1, -1));
    EXPECT_EQ(BestPosition(small, cv::Rect(2, 0, 10, 10), cv::Mat(3, 3, CV_8UC1, cv::Scalar(1))), cv::Point(-1, -1));
    EXPECT_EQ(BestPosition(small, cv::Rect(0, 0, 4, 2), cv::Mat(3, 3, CV_8UC1, cv::Scalar(1))), cv::Point(-1, -1));
    EXPECT_EQ(BestPosition(small, cv::Rect(0, 0, 10, 10), cv::Mat(3, 3, CV_8UC3)), cv::Point(-1, -1));
}

// Tiles shifted a little in noisy frames, as the multi-point stack searches them: the
// bounds from the templates' blocks leave most places before any row, and what is left
// finds the place of the least exact value, in 8 and 16 bits, for tiles whose sides are and
// are not whole blocks.
TEST_P(MatchWithInstructions, BestPositionOfShiftedTilesInNoise)
{
    cv::RNG rng(21);
    for (const int depth : {CV_8U, CV_16U}) {
        const double full = depth == CV_8U ? 255 : 65535;
        const cv::Mat texture = Texture(120, 120, CV_MAKETYPE(depth, 1), 77u);
        for (int i = 0; i < 24; ++i) {
            const cv::Size templ(i % 3 == 0 ? 48 : 37 + i, i % 4 == 0 ? 48 : 30 + i);
            const int margin = 8;
            const cv::Rect tile(30 + i % 7, 25 + i % 5, templ.width, templ.height);
            cv::Mat reference = texture(tile).clone(), frame;
            cv::Mat f, noise(texture.size(), CV_32F);
            texture.convertTo(f, CV_32F);
            rng.fill(noise, cv::RNG::NORMAL, 0, full * (i % 2 == 0 ? 0.03 : 0.004));
            cv::Mat shifted;
            const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, i % 5 - 2, 0, 1, i % 3 - 1);
            cv::warpAffine(cv::Mat(f + noise), shifted, move, f.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
            shifted.convertTo(frame, CV_MAKETYPE(depth, 1));
            const cv::Rect area(tile.x - margin, tile.y - margin, templ.width + 2 * margin, templ.height + 2 * margin);
            EXPECT_EQ(BestPosition(frame, area, reference), LeastValue(frame, area, reference))
                << depth << " " << templ << " " << i;
        }
    }
}

// The values of the whole search are those of the exact sums with every set of instructions.
TEST_P(MatchWithInstructions, ValuesAreTheSameWithEveryInstructions)
{
    cv::RNG rng(8);
    for (const int depth : {CV_8U, CV_16U}) {
        cv::Mat image(70, 75, CV_MAKETYPE(depth, 1)), templ;
        rng.fill(image, cv::RNG::UNIFORM, 0, depth == CV_8U ? 256 : 65536);
        templ = image(cv::Rect(9, 11, 48, 41)).clone();
        cv::Mat ours, plain;
        ASSERT_TRUE(Calculate::Match_SquaredDifferenceNormed(image, templ, ours));
        const SqDiffInstructions now = SqDiff_LimitInstructions(SqDiffInstructions::Plain);
        ASSERT_TRUE(Calculate::Match_SquaredDifferenceNormed(image, templ, plain));
        SqDiff_LimitInstructions(now);
        EXPECT_EQ(cv::norm(ours, plain, cv::NORM_INF), 0) << depth;
    }
}

INSTANTIATE_TEST_SUITE_P(Instructions, MatchWithInstructions,
                         ::testing::Values(SqDiffInstructions::Plain, SqDiffInstructions::Avx2,
                                           SqDiffInstructions::DotProducts),
                         [](const ::testing::TestParamInfo<SqDiffInstructions>& info) {
                             return info.param == SqDiffInstructions::Plain  ? std::string("Plain")
                                    : info.param == SqDiffInstructions::Avx2 ? std::string("Avx2")
                                                                             : std::string("DotProducts");
                         });

// MatchFrame finds 16-bit tiles by the exact sums, where the float library match may
// differ only between places of nearly equal value.
TEST(MatchBestPosition, MatchFrameOfSixteenBitTilesUsesTheExactSums)
{
    cv::RNG rng(9);
    for (int i = 0; i < 20; ++i) {
        cv::Mat image = Texture(64, 64, CV_16UC1, 40u + unsigned(i));
        cv::Mat noise(image.size(), CV_32F), f;
        rng.fill(noise, cv::RNG::NORMAL, 0, 400);
        image.convertTo(f, CV_32F);
        cv::Mat(f + noise).convertTo(image, CV_16UC1);
        const cv::Rect tile(8 + i % 3 - 1, 8 + i % 5 - 2, 48, 48);
        const cv::Mat templ = image(tile).clone();
        cv::Point2d found;
        ASSERT_TRUE(MatchFrame(image, templ, found, cv::TM_SQDIFF_NORMED, MATCH_SCALE_NONE));
        EXPECT_EQ(cv::Point(int(found.x), int(found.y)), LeastValue(image, cv::Rect(0, 0, 64, 64), templ));
        EXPECT_EQ(cv::Point(int(found.x), int(found.y)), tile.tl());
    }
}

// Where the float sums of the library's match cannot tell places apart, the exact ones can:
// on bright 16-bit tiles with little noise, the float values of many places are equal or
// misordered (their differences are below float rounding of sums near 10^13), and the
// float match's place differs from the exact one; the exact place is the tile's own, and the
// float one's exact value is no better and within that rounding of the least.
TEST(MatchBestPosition, SixteenBitPlacesThatFloatSumsCannotTellApart)
{
    cv::RNG rng(31);
    int differ = 0;
    for (int i = 0; i < 8; ++i) {
        cv::Mat image(64, 64, CV_16UC1), f(64, 64, CV_32F);
        rng.fill(f, cv::RNG::NORMAL, 0, 2);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                f.at<float>(y, x) += 60000.0f + float((x * 7 + y * 3) % 5);
        f.convertTo(image, CV_16UC1);
        const cv::Rect tile(8, 8, 48, 48);
        const cv::Mat templ = image(tile).clone();
        cv::Point2d found;
        ASSERT_TRUE(MatchFrame(image, templ, found, cv::TM_SQDIFF_NORMED, MATCH_SCALE_NONE));
        EXPECT_EQ(cv::Point(int(found.x), int(found.y)), tile.tl());
        cv::Mat image32, templ32, library, exact;
        image.convertTo(image32, CV_32F);
        templ.convertTo(templ32, CV_32F);
        cv::matchTemplate(image32, templ32, library, cv::TM_SQDIFF_NORMED);
        cv::Point libraryAt;
        cv::minMaxLoc(library, nullptr, nullptr, &libraryAt, nullptr);
        ASSERT_TRUE(Calculate::Match_SquaredDifferenceNormed(image, templ, exact));
        if (libraryAt != tile.tl()) {
            ++differ;
            EXPECT_GE(exact.at<float>(libraryAt), exact.at<float>(tile.tl()));
            EXPECT_LT(exact.at<float>(libraryAt), 1e-4);
        }
    }
    EXPECT_GT(differ, 0);
}

