/*
 * Exercises resizing, binning, translation, rotation, canvas building and cropping through output
 * sizes, types and a few pixels that can be worked out by hand. Parameter tables carry the cases
 * where mode, depth or angle changes the rule, and single tests follow one bright pixel or compare
 * with an OpenCV reference. Sizes are given width first, while at() takes row first. Calls that
 * can refuse their input report it by returning false.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Geometry.h"
#include "support/TestImages.h"

#include <opencv2/imgproc.hpp>

using namespace Calculate;

TEST(CalculateGeometry, ResizeSizes)
{
    int w = 0, h = 0;
    // The image is 101 wide and 51 high, so the halves are 50.5 and 25.5. Both go up, to 51 and
    // 26; rounding halves to even would give a width of 50.
    Resize_NewSize(cv::Mat(51, 101, CV_8UC1), 0.5, 0.5, w, h);
    EXPECT_EQ(w, 51);
    EXPECT_EQ(h, 26);
    cv::Mat dst;
    ASSERT_TRUE(Resize_ByFactor(cv::Mat(51, 101, CV_16UC3, cv::Scalar::all(7)), dst, 0.5, 0.5, cv::INTER_LINEAR));
    EXPECT_EQ(dst.rows, 26);
    EXPECT_EQ(dst.type(), CV_16UC3);
    EXPECT_FALSE(Resize_ByFactor(cv::Mat(), dst, 0.5, 0.5, cv::INTER_LINEAR));
    EXPECT_FALSE(Resize_ToSize(cv::Mat(), dst, 5, 5, cv::INTER_LINEAR));
    // The longer side becomes 150 and the other follows in proportion, whichever of the two is the
    // longer.
    Resize_ToMaxSide(cv::Mat(100, 300, CV_8UC1, cv::Scalar(1)), dst, 150);
    EXPECT_EQ(dst.size(), cv::Size(150, 50));
    Resize_ToMaxSide(cv::Mat(300, 100, CV_8UC1, cv::Scalar(1)), dst, 150);
    EXPECT_EQ(dst.size(), cv::Size(50, 150));
}

// sum chooses between adding up a block and taking its mean; to16 asks for 16-bit output from
// 8-bit input.
struct BinRow {
    int type;
    bool sum, to16;
    int outType;
    double expected;
};

class Binning : public ::testing::TestWithParam<BinRow> {};

TEST_P(Binning, BlockOfThirty)
{
    const BinRow& r = GetParam();
    const cv::Mat src(7, 10, r.type, cv::Scalar::all(30));
    cv::Mat dst;
    // Only whole blocks count: 10 / 3 gives 3 columns and 7 / 3 gives 2 rows.
    ASSERT_TRUE(BinningOrMean(src, dst, 3, r.sum, r.to16));
    EXPECT_EQ(dst.size(), cv::Size(3, 2)); // last column and row dropped
    EXPECT_EQ(dst.type(), r.outType);
    double lo, hi;
    cv::minMaxLoc(dst.reshape(1), &lo, &hi);
    EXPECT_EQ(lo, r.expected);
    EXPECT_EQ(hi, r.expected);
}

// A block of nine 30s sums to 270, which stops at 255 in 8 bits. With to16, 8-bit values are
// scaled by 257: the mean 30 becomes 7710 and the sum reaches the ceiling of 65535. Input that is
// already 16-bit is not scaled, so its sum stays 270.
INSTANTIATE_TEST_SUITE_P(Modes, Binning,
                         ::testing::Values(BinRow{CV_8UC1, true, false, CV_8UC1, 255},
                                           BinRow{CV_8UC1, true, true, CV_16UC1, 65535},
                                           BinRow{CV_8UC1, false, false, CV_8UC1, 30},
                                           BinRow{CV_8UC3, false, true, CV_16UC3, 7710},
                                           BinRow{CV_16UC1, true, true, CV_16UC1, 270},
                                           BinRow{CV_16UC3, false, false, CV_16UC3, 30}));

TEST(CalculateGeometry, BinningValuesAndRefusals)
{
    // Mean of 1, 2, 3, 4 is 2.5, rounded to even 2; 3, 4, 5, 6 gives 4.5 -> 4.
    cv::Mat src = (cv::Mat_<uchar>(2, 4) << 1, 2, 3, 4, 3, 4, 5, 6);
    cv::Mat dst;
    ASSERT_TRUE(BinningOrMean(src, dst, 2, false, false));
    EXPECT_EQ(dst.at<uchar>(0, 0), 2);
    EXPECT_EQ(dst.at<uchar>(0, 1), 4);
    // Four channels, float samples, a factor of 0 and an empty image are refused. The 10 x 60002
    // image fails on its size alone, since its type and factor are accepted elsewhere.
    EXPECT_FALSE(BinningOrMean(cv::Mat(4, 4, CV_8UC4), dst, 2, false, false));
    EXPECT_FALSE(BinningOrMean(cv::Mat(4, 4, CV_32FC1), dst, 2, false, false));
    EXPECT_FALSE(BinningOrMean(cv::Mat(10, 60002, CV_8UC1), dst, 2, false, false));
    EXPECT_FALSE(BinningOrMean(src, dst, 0, false, false));
    EXPECT_FALSE(BinningOrMean(cv::Mat(), dst, 2, false, false));
    // Factor 1 does no binning, so it takes a type that factor 2 refuses, and to16 leaves the
    // float type alone. The result must still own its samples, hence the comparison of data
    // pointers.
    const cv::Mat f(4, 4, CV_32FC4, cv::Scalar::all(0.5));
    ASSERT_TRUE(BinningOrMean(f, dst, 1, false, true));
    EXPECT_EQ(dst.type(), CV_32FC4);
    EXPECT_NE(dst.data, f.data);
}

// Means of n x n blocks whose sums fall on and beside halves, also with sums
// beyond 32 bits (257 x 257 blocks of 16-bit samples): halves go to even.
struct BinMeanRow {
    // CV_8U or CV_16U: the test reads every depth other than CV_8U as ushort.
    int depth;
    int n;
    double fill;      // every sample
    int raised;       // how many samples (from the first) take `raisedTo`
    double raisedTo;
    bool sum;
    double expected;
};

class BinningMean : public ::testing::TestWithParam<BinMeanRow> {};

TEST_P(BinningMean, RoundsHalvesToEvenAndSaturates)
{
    const BinMeanRow& r = GetParam();
    // The same row runs with one and three channels. Each channel gets the same samples, so one
    // expected value serves them all.
    for (int channels : {1, 3}) {
        cv::Mat src(r.n, r.n, CV_MAKETYPE(r.depth, channels), cv::Scalar::all(r.fill));
        // A single row of samples that shares src's memory, so writing to flat changes src. Sample
        // c of pixel i sits at column i * channels + c.
        cv::Mat flat = src.reshape(1, 1);
        for (int i = 0; i < r.raised; ++i)
            for (int c = 0; c < channels; ++c)
                flat.col(i * channels + c).setTo(r.raisedTo);
        cv::Mat dst;
        ASSERT_TRUE(BinningOrMean(src, dst, r.n, r.sum, false));
        ASSERT_EQ(dst.size(), cv::Size(1, 1));
        ASSERT_EQ(dst.type(), src.type());
        // One channel again, so that the channels of the single output pixel can be read as
        // columns.
        const cv::Mat values = dst.reshape(1);
        for (int c = 0; c < channels; ++c) {
            const double got = r.depth == CV_8U ? double(values.at<uchar>(0, c)) : double(values.at<ushort>(0, c));
            EXPECT_EQ(got, r.expected) << "n " << r.n << " channels " << channels;
        }
    }
}

// In the first row four samples of 2 and five of 1 make 13, and 13 / 9 = 1.44 rounds to 1; one
// more raised sample gives 14 / 9 = 1.56 and so 2. A 257 x 257 block has 66049 samples, and at
// 65535 each they add up to 4328521215, past the 32-bit limit of 4294967295. A sum that wrapped
// there would give a mean of about 508 instead of 65535.
INSTANTIATE_TEST_SUITE_P(
    Sums, BinningMean,
    ::testing::Values(BinMeanRow{CV_8U, 3, 1, 4, 2, false, 1},        // 13 / 9
                      BinMeanRow{CV_8U, 3, 1, 5, 2, false, 2},        // 14 / 9
                      BinMeanRow{CV_8U, 4, 1, 8, 2, false, 2},        // 24 / 16 = 1.5
                      BinMeanRow{CV_8U, 4, 2, 8, 3, false, 2},        // 40 / 16 = 2.5
                      BinMeanRow{CV_8U, 4, 2, 9, 3, false, 3},        // 41 / 16
                      BinMeanRow{CV_8U, 5, 254, 1, 255, true, 255},   // sum saturates
                      BinMeanRow{CV_16U, 2, 65535, 1, 65534, false, 65535},
                      BinMeanRow{CV_16U, 2, 1, 2, 2, false, 2},       // 6 / 4 = 1.5
                      BinMeanRow{CV_16U, 2, 2, 2, 3, false, 2},       // 10 / 4 = 2.5
                      BinMeanRow{CV_16U, 257, 65535, 1, 65534, false, 65535},
                      BinMeanRow{CV_16U, 257, 1, 1, 0, false, 1},
                      BinMeanRow{CV_16U, 257, 65535, 0, 0, true, 65535}));

// A whole-pixel translation copies: the same samples as the bilinear warp,
// zeros where nothing comes in, for every depth and channel count, shifts
// past the image included.
TEST(CalculateGeometry, WholePixelTranslationIsTheWarpsCopy)
{
    // The fixed seed gives the same samples in every run, so a failure can be repeated.
    cv::RNG rng(4);
    for (const int type : {CV_8UC1, CV_8UC3, CV_16UC1, CV_16UC3, CV_32FC1}) {
        cv::Mat src(23, 31, type);
        rng.fill(src, cv::RNG::UNIFORM, 0, type == CV_32FC1 ? 1 : 60000);
        // The shift (-30, 22) leaves a single pixel of the 31 x 23 image inside. (31, 0) is
        // exactly one width and (0, -40) more than the height, so both must give all zeros.
        for (const cv::Point2d shift : {cv::Point2d(0, 0), cv::Point2d(3, -2), cv::Point2d(-30, 22),
                                        cv::Point2d(-7, 0), cv::Point2d(31, 0), cv::Point2d(0, -40)}) {
            cv::Mat warped;
            // The matrix maps source to destination: a positive shift.x moves the content right
            // and a positive shift.y moves it down.
            cv::warpAffine(src, warped, cv::Matx23d(1, 0, shift.x, 0, 1, shift.y), src.size(), cv::INTER_LINEAR,
                           cv::BORDER_CONSTANT, cv::Scalar::all(0));
            const cv::Mat moved = TranslateMat(src, shift.x, shift.y);
            ASSERT_EQ(moved.size(), src.size());
            ASSERT_EQ(moved.type(), type);
            // NORM_INF is the largest single difference, so 0 means that every sample matches
            // exactly.
            EXPECT_EQ(cv::norm(moved, warped, cv::NORM_INF), 0.0) << type << " " << shift;
        }
    }
}

TEST(CalculateGeometry, TranslateSubPixel)
{
    cv::Mat src(5, 5, CV_8UC1, cv::Scalar(0));
    src.at<uchar>(2, 2) = 200;
    // Half a pixel to the right splits the 200 evenly between columns 2 and 3, 100 each.
    const cv::Mat t = TranslateMat(src, 0.5, 0);
    EXPECT_EQ(t.at<uchar>(2, 2), 100);
    EXPECT_EQ(t.at<uchar>(2, 3), 100);
    // One right and one up: the spot goes from row 2, column 2 to row 1, column 3.
    const cv::Mat whole = TranslateMat(src, 1, -1);
    EXPECT_EQ(whole.at<uchar>(1, 3), 200);
    EXPECT_TRUE(TranslateMat(cv::Mat(), 1, 1).empty());

    cv::Mat dst;
    // Moving right by 2 uncovers columns 0 and 1, which take the background 500 in all three
    // channels. Column 3 now shows what was in column 1.
    TranslateMat_Background(cv::Mat(4, 4, CV_16UC3, cv::Scalar::all(10)), dst, 2, 0, 500);
    ASSERT_EQ(dst.size(), cv::Size(4, 4));
    EXPECT_EQ(dst.at<cv::Vec3w>(0, 0), cv::Vec3w(500, 500, 500));
    EXPECT_EQ(dst.at<cv::Vec3w>(0, 3), cv::Vec3w(10, 10, 10));
}

TEST(CalculateGeometry, ShiftAverage4)
{
    const cv::Mat src(20, 20, CV_8UC1, cv::Scalar(100));
    cv::Mat dst;
    // An offset as small as 0.05 gives an unchanged copy in a buffer of its own.
    ShiftAverage4(src, dst, 0.05);
    EXPECT_EQ(cv::norm(dst, src, cv::NORM_INF), 0);
    EXPECT_NE(dst.data, src.data);
    // At 0.2 the shifted copies are blended. The inside of a flat image stays 100, while the
    // borders darken because zeros come in from outside.
    ShiftAverage4(src, dst, 0.2);
    EXPECT_EQ(dst.at<uchar>(10, 10), 100);
    EXPECT_LT(dst.at<uchar>(0, 10), 100);
    EXPECT_LT(dst.at<uchar>(19, 19), 100);
    ShiftAverage4_Resize(src, dst, 0.5);
    EXPECT_EQ(dst.size(), cv::Size(10, 10));
}

struct RotateRow {
    double angle;
    bool keepSize;
    bool ok;
    cv::Size size;
};

class Rotation : public ::testing::TestWithParam<RotateRow> {};

TEST_P(Rotation, Sizes)
{
    const RotateRow& r = GetParam();
    const cv::Mat src = TestImage_Ramp(200, 100, CV_8UC3);
    cv::Mat dst;
    // The ramp image is 200 wide and 100 high, so a quarter turn shows up as swapped sides.
    ASSERT_EQ(RotateMat(src, dst, r.angle, r.keepSize, 0), r.ok);
    if (r.ok) {
        EXPECT_EQ(dst.size(), r.size);
        EXPECT_EQ(dst.type(), src.type());
    }
}

// The free canvas is the bounding box of the turned image, cut to whole pixels: 45 degrees gives
// (200 + 100) * 0.7071 = 212.1, so 212, and -30 gives 223.2 x 186.6, so 223 x 186. The turns by 90
// and 270 swap the sides even with keepSize. The angles 200, -180 and -90 are refused when the
// canvas may grow, but -90 is accepted with keepSize and then keeps 200 x 100.
INSTANTIATE_TEST_SUITE_P(Angles, Rotation,
                         ::testing::Values(RotateRow{90, true, true, {100, 200}}, RotateRow{90, false, true, {100, 200}},
                                           RotateRow{270, true, true, {100, 200}},
                                           RotateRow{180, false, true, {200, 100}},
                                           RotateRow{0, false, true, {200, 100}},
                                           RotateRow{45, false, true, {212, 212}},
                                           RotateRow{45, true, true, {200, 100}},
                                           RotateRow{-30, false, true, {223, 186}},
                                           RotateRow{200, false, false, {}}, RotateRow{-180, false, false, {}},
                                           RotateRow{-90, false, false, {}}, RotateRow{-90, true, true, {200, 100}}));

TEST(CalculateGeometry, QuarterTurnsMovePixels)
{
    cv::Mat src(2, 3, CV_16UC1, cv::Scalar(0));
    src.at<unsigned short>(0, 0) = 7; // top-left
    cv::Mat dst;
    // The 3 x 2 image becomes 2 wide and 3 high, so the top-right corner is row 0, column 1.
    ASSERT_TRUE(RotateMat(src, dst, 90, false, 0));
    EXPECT_EQ(dst.at<unsigned short>(0, 1), 7); // clockwise: to top-right
    ASSERT_TRUE(RotateMat(src, dst, 270, false, 0));
    EXPECT_EQ(dst.at<unsigned short>(2, 0), 7); // counter-clockwise: to bottom-left
    ASSERT_TRUE(RotateMat(src, dst, 180, false, 0));
    EXPECT_EQ(dst.at<unsigned short>(1, 2), 7);
    EXPECT_FALSE(RotateMat(cv::Mat(), dst, 90, false, 0));
}

TEST(CalculateGeometry, NearQuarterTurnBacksOff)
{
    // 89.5 clockwise: nearly a quarter turn, the canvas barely larger.
    const cv::Mat src = TestImage_Ramp(200, 100, CV_8UC1);
    cv::Mat dst, quarter;
    ASSERT_TRUE(RotateMat(src, dst, 89.5, false, 0));
    ASSERT_TRUE(RotateMat(src, quarter, 90, false, 0));
    // The angle is half a degree short of a quarter turn, so the sides are swapped and grow by the
    // sine of that rest: 100.0 + 1.7 is cut to 101 columns and 200.0 + 0.9 to 200 rows.
    EXPECT_EQ(dst.cols, int(100 * std::cos(0.5 * CV_PI / 180) + 200 * std::sin(0.5 * CV_PI / 180)));
    EXPECT_EQ(dst.rows, int(200 * std::cos(0.5 * CV_PI / 180) + 100 * std::sin(0.5 * CV_PI / 180)));
    // The middle of the image lands in the middle of the canvas.
    const cv::Point2f c(dst.cols / 2.f, dst.rows / 2.f);
    // The quarter turn is 100 wide and 200 high, so its middle is row 100, column 50. The
    // tolerance of 20 leaves room for interpolation and for the half degree between the two
    // results.
    EXPECT_NEAR(dst.at<uchar>(int(c.y), int(c.x)), quarter.at<uchar>(100, 50), 20);
}

TEST(CalculateGeometry, RotateMainPresets)
{
    const cv::Mat src = TestImage_Ramp(6, 4, CV_8UC1);
    cv::Mat dst, ref;
    // A preset decides alone: the angle passed here is 0, yet the sides swap.
    ASSERT_TRUE(RotateMat_Main(src, dst, RotateMat_Choice_90, 0, false, 0));
    EXPECT_EQ(dst.size(), cv::Size(4, 6));
    // MirrorY swaps left and right, which is flip code 1; MirrorX swaps top and bottom, flip code
    // 0.
    ASSERT_TRUE(RotateMat_Main(src, dst, RotateMat_Choice_MirrorY, 0, false, 0));
    cv::flip(src, ref, 1);
    EXPECT_EQ(cv::norm(dst, ref, cv::NORM_INF), 0);
    ASSERT_TRUE(RotateMat_Main(src, dst, RotateMat_Choice_MirrorX, 0, false, 0));
    cv::flip(src, ref, 0);
    EXPECT_EQ(cv::norm(dst, ref, cv::NORM_INF), 0);
    // The choice 99 lets the angle decide. A half turn equals flipping both ways, flip code -1.
    // RotateMat itself refuses -180 when the canvas may grow, so this path has to handle that
    // angle.
    ASSERT_TRUE(RotateMat_Main(src, dst, 99, -180, false, 0)); // -180 turns half
    cv::flip(src, ref, -1);
    EXPECT_EQ(cv::norm(dst, ref, cv::NORM_INF), 0);
    EXPECT_FALSE(RotateMat_Main(cv::Mat(), dst, 0, 0, false, 0));
    EXPECT_FALSE(FlipMat(cv::Mat(), dst, 0));
}

TEST(CalculateGeometry, RotateAboutCenterAndTranslate)
{
    cv::Mat src(9, 9, CV_8UC1, cv::Scalar(0));
    src.at<uchar>(4, 6) = 200; // right of the centre (4, 4)
    cv::Mat dst;
    // Positive angles turn clockwise on screen: two pixels right of the centre becomes two pixels
    // below it, row 6, column 4. The centre is a whole pixel, so the 200 arrives without blending.
    ASSERT_TRUE(RotateMat_AboutCenter(src, dst, 90, {4, 4}, 0));
    EXPECT_EQ(dst.at<uchar>(6, 4), 200); // exact quarter turn
    ASSERT_TRUE(RotateMat_AboutCenter(src, dst, 45.0, {4, 4}, 3));
    EXPECT_EQ(dst.size(), src.size());
    // The corner lies 5.66 pixels from the centre. After 45 degrees it would be filled from 1.66
    // pixels outside the image.
    EXPECT_EQ(dst.at<uchar>(0, 0), 3); // corner outside: background
    // With no turn, the -2 moves the spot from column 6 to column 4, onto the centre.
    ASSERT_TRUE(Translate_RotateMat(src, dst, {4, 4}, -2, 0, 0));
    EXPECT_EQ(dst.at<uchar>(4, 4), 200);
    EXPECT_FALSE(Translate_RotateMat(cv::Mat(), dst, {4, 4}, 1, 0, 0));
    EXPECT_FALSE(RotateMat_AboutCenter(cv::Mat(), dst, 1, {0, 0}, 0));
}

TEST(CalculateGeometry, StackingCanvas)
{
    cv::Rect2f out;
    ASSERT_TRUE(Rect_BoundsAfterShiftRotate({0, 0, 100, 100}, out, 10, 0, -45));
    EXPECT_EQ(out, cv::Rect2f(7, -78, 141, 178));
    // A rectangle half a pixel wide is refused, and out is cleared so that the earlier bounds
    // cannot be taken for a result.
    EXPECT_FALSE(Rect_BoundsAfterShiftRotate({0, 0, 0.5f, 100}, out, 0, 0, 0));
    EXPECT_EQ(out, cv::Rect2f(0, 0, 0, 0));

    const cv::Rect2f canvas(-10, -5, 120, 90);
    ASSERT_TRUE(Rect_ExpandForShiftRotate(canvas, out, 0, 0, 0));
    EXPECT_EQ(out, canvas);
    // The canvas spans x -10 to 110 and y -5 to 85. Moved by (30, -20) it spans 20 to 140 and -25
    // to 65. The result holds both, -10 to 140 and -25 to 85, which is 150 x 110.
    ASSERT_TRUE(Rect_ExpandForShiftRotate(canvas, out, 30, -20, 0));
    EXPECT_EQ(out, cv::Rect2f(-10, -25, 150, 110));

    const cv::Mat src(80, 100, CV_16UC1, cv::Scalar(9));
    cv::Mat dst;
    cv::Point2d offset;
    // The canvas starts at (-10, -5), so the image's first pixel lands at column 10, row 5, and
    // row 4 is still zero. The 8000 non-zero samples are 100 * 80: the whole image arrived and the
    // rest stayed zero.
    ASSERT_TRUE(Define_MatExpanded(src, dst, offset, canvas));
    EXPECT_EQ(dst.size(), cv::Size(120, 90));
    EXPECT_EQ(dst.type(), CV_16UC1);
    EXPECT_EQ(offset, cv::Point2d(-10, -5));
    EXPECT_EQ(dst.at<unsigned short>(5, 10), 9);
    EXPECT_EQ(dst.at<unsigned short>(4, 10), 0);
    EXPECT_EQ(cv::countNonZero(dst), 8000);
    // Here the canvas is 99 wide, one less than the image. In the next call it is wide enough, but
    // the image would start at column 30 and end at 130 of 120.
    EXPECT_FALSE(Define_MatExpanded(src, dst, offset, {-10, -5, 99, 90}));
    EXPECT_FALSE(Define_MatExpanded(src, dst, offset, {-30, -5, 120, 90})); // would reach past the right edge
    EXPECT_FALSE(Define_MatExpanded(cv::Mat(), dst, offset, canvas));
}

TEST(CalculateGeometry, CropShiftedRect)
{
    const cv::Mat image = TestImage_Ramp(20, 10, CV_8UC1);
    cv::Mat out;
    // The corner is the rectangle's position less the first point plus the second: x is 0 - 1 + 3
    // = 2 and y is 0 - 1 + 2 = 1. With {0, 0} as the second point it falls at (-1, -1), outside
    // the image, and the crop is refused.
    ASSERT_TRUE(Mat_CropShiftedRect({0, 0, 5, 5}, {1, 1}, image, {3, 2}, out));
    // As out shares the image's memory, writing to it would change the image.
    EXPECT_EQ(out.data, image.ptr(1, 2)); // a view, no copy
    EXPECT_FALSE(Mat_CropShiftedRect({0, 0, 5, 5}, {1, 1}, image, {0, 0}, out));
}
