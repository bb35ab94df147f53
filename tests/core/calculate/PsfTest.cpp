/*
 * Checks a 120 x 120 16-bit point spread model, the images derived from it, and the line and
 * Gaussian kernels used for filtering. The first tests pin the model itself through exact sums,
 * samples and radial means, so a single altered value is likely to be noticed. Later tests feed
 * that model through ring scaling, resizing and normalising, and several rebuild the expected
 * image with plain OpenCV calls. A change to the model therefore also shifts expectations further
 * down, such as the sample at row 59, column 100.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Psf.h"

namespace {

// Sub-pixel centre of the model as x and y. The first test confirms it as the intensity centroid,
// and the radial tests measure their rings from it, so the two depend on each other.
constexpr double kCx = 59.35, kCy = 58.78;

// Ring r holds distances from r - 0.5 up to but not including r + 0.5. Row 58, column 60 is about
// 1.02 from the centre and lands in ring 1. The row comes first, as in Mat::at.
int RingOf(int y, int x)
{
    return static_cast<int>(std::floor(std::hypot(x - kCx, y - kCy) + 0.5));
}

} // namespace

TEST(PsfModel, PeakCentreZerosAndSum)
{
    const cv::Mat m = Calculate::PSF_ModelMat();
    // Asserted rather than expected, because the at<ushort> reads below are meaningless for
    // another element type.
    ASSERT_EQ(m.type(), CV_16UC1);
    ASSERT_EQ(m.size(), cv::Size(120, 120));
    double maxVal = 0;
    cv::Point maxLoc;
    cv::minMaxLoc(m, nullptr, &maxVal, nullptr, &maxLoc);
    EXPECT_EQ(maxVal, 64765.0);
    EXPECT_EQ(maxLoc, cv::Point(60, 58));
    // The centre falls between these four pixels, so the top is nearly flat: each is within 5
    // counts of the peak.
    for (int y = 58; y <= 59; ++y)
        for (int x = 59; x <= 60; ++x)
            EXPECT_LE(64765 - m.at<ushort>(y, x), 5) << y << "," << x;

    // cv::sum accumulates in double, which holds an integer of this size exactly, so an exact
    // comparison is valid.
    EXPECT_EQ(cv::sum(m)[0], 88577978.0);
    EXPECT_EQ(m.total() - cv::countNonZero(m), 4641u);
    // Empty margins at the top, bottom, left and right. The bottom band is deeper than the top
    // one, in line with a centre above the middle row.
    const cv::Rect bands[] = {{0, 0, 120, 3}, {0, 115, 120, 5}, {0, 0, 4, 120}, {116, 0, 4, 120}};
    for (const cv::Rect& r : bands)
        EXPECT_EQ(cv::countNonZero(m(r)), 0) << r;

    // Intensity-weighted centroid, sum(v * x) / sum(v). It reacts to small shifts that leave the
    // peak pixel where it is.
    double sx = 0, sy = 0, s = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const double v = m.at<ushort>(y, x);
            s += v;
            sx += v * x;
            sy += v * y;
        }
    EXPECT_NEAR(sx / s, kCx, 0.005);
    EXPECT_NEAR(sy / s, kCy, 0.005);
}

TEST(PsfModel, RadialMeans)
{
    // Every third ring, with means rounded to whole counts, which is why the tolerance below is
    // 0.5.
    const std::map<int, double> expected = {{0, 64763}, {3, 64252}, {6, 62459}, {9, 59324}, {12, 54644},
                                            {15, 47517}, {18, 37889}, {21, 25550}, {24, 12114}, {27, 2787},
                                            {30, 5}, {33, 544}, {36, 1970}, {39, 2938}, {42, 3182},
                                            {45, 2826}, {48, 2013}, {51, 1001}, {54, 228}};
    const cv::Mat m = Calculate::PSF_ModelMat();
    std::map<int, double> sum, count;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            const int r = RingOf(y, x);
            sum[r] += m.at<ushort>(y, x);
            count[r] += 1;
        }
    for (const auto& [r, mean] : expected)
        EXPECT_NEAR(sum[r] / count[r], mean, 0.5) << "radius " << r;
    for (const auto& [r, total] : sum) {
        // Totals are compared instead of means: the pixels are unsigned, so a total of 0 proves
        // that each pixel of the ring is 0.
        if (r >= 57) {
            EXPECT_EQ(total, 0.0) << "radius " << r;
        }
    }
    // Dark ring at 30, bright ring peaking at 41-42 with about 4.9 % of the peak.
    EXPECT_LT(sum[30] / count[30], sum[27] / count[27]);
    EXPECT_LT(sum[30] / count[30], sum[33] / count[33]);
    // The maximum may sit in either ring, so the larger mean is taken. No ring from 35 to 56 may
    // exceed it; the small margin absorbs floating-point noise.
    const double ring = std::max(sum[41] / count[41], sum[42] / count[42]);
    for (int r = 35; r <= 56; ++r) {
        EXPECT_LE(sum[r] / count[r], ring + 1e-9) << r;
    }
    EXPECT_NEAR(ring / 64765.0, 0.049, 0.002);
}

TEST(PsfModel, MirrorDifferencesAndListedSamples)
{
    const cv::Mat m = Calculate::PSF_ModelMat();
    cv::Mat tb, lr, diag;
    // Flip code 0 swaps top and bottom, 1 swaps left and right. The middle of the image is 59.5,
    // and the centre is off by 0.72 vertically but 0.15 horizontally, so the vertical flip differs
    // far more. A transposed or mirrored model would not reproduce all the samples below.
    cv::flip(m, tb, 0);
    cv::flip(m, lr, 1);
    cv::transpose(m, diag);
    EXPECT_EQ(cv::norm(m, tb, cv::NORM_INF), 7464.0);
    EXPECT_EQ(cv::norm(m, lr, cv::NORM_INF), 1889.0);
    EXPECT_EQ(cv::norm(m, diag, cv::NORM_INF), 5225.0);

    // Samples at steps of 10 along row 59 and column 60. The two lists differ, so mixing up rows
    // and columns is caught.
    const int row59[] = {0, 1300, 3148, 166, 32022, 58807, 64763, 56789, 26612, 0, 3170, 862};
    const int col60[] = {0, 1987, 2782, 661, 36318, 59614, 64735, 56111, 25683, 168, 3194, 1181};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(m.at<ushort>(59, 10 * i), row59[i]) << "column " << 10 * i;
        EXPECT_EQ(m.at<ushort>(10 * i, 60), col60[i]) << "row " << 10 * i;
    }
}

TEST(PsfModel, EachCallIsAFreshImage)
{
    // Copying a cv::Mat shares its pixels. If the function handed out a header onto one stored
    // buffer, this setTo would wipe the model for later callers.
    cv::Mat a = Calculate::PSF_ModelMat();
    a.setTo(0);
    EXPECT_EQ(Calculate::PSF_ModelMat().at<ushort>(58, 60), 64765);
}

// The obstruction selects the factor that multiplies the model outside the central disc.
struct RingFactorCase {
    int obstruction;
    double factor;
};

class PsfRingFactor : public ::testing::TestWithParam<RingFactorCase> {};

// Builds the expected image independently: scale everything, then copy the original back through
// the disc mask. The order matters, since scaling last would change the disc too. Circle centre,
// radius and line type must match the tested function to the pixel, because the comparison allows
// no difference.
TEST_P(PsfRingFactor, ScalesOnlyOutsideTheDisc)
{
    const RingFactorCase c = GetParam();
    const cv::Mat model = Calculate::PSF_ModelMat();
    const cv::Mat scaled = Calculate::PSF_ScaleRings(model, c.obstruction);
    ASSERT_EQ(scaled.type(), CV_16UC1);
    cv::Mat disc = cv::Mat::zeros(model.size(), CV_8UC1);
    cv::circle(disc, cv::Point(60, 60), 32, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    cv::Mat expected;
    model.convertTo(expected, CV_16U, c.factor);
    model.copyTo(expected, disc);
    EXPECT_EQ(cv::norm(scaled, expected, cv::NORM_INF), 0.0);
    // This pixel is 40 columns from the disc centre, outside the radius of 32, and holds 3170 in
    // the model. With factor 5.6 it becomes 17752, still far from saturation.
    EXPECT_NEAR(scaled.at<ushort>(59, 100), std::min(65535.0, 3170 * c.factor), 1.0);
}

// The factors form a lookup, not an interpolation: 10 gives 0.86 but 11 gives 1.0. Values below 10
// share 0.71, and those above 60 share 5.6.
INSTANTIATE_TEST_SUITE_P(Table, PsfRingFactor,
                         ::testing::Values(RingFactorCase{0, 0.71}, RingFactorCase{9, 0.71},
                                           RingFactorCase{10, 0.86}, RingFactorCase{15, 1.0},
                                           RingFactorCase{20, 1.24}, RingFactorCase{25, 1.57},
                                           RingFactorCase{30, 1.93}, RingFactorCase{35, 2.32},
                                           RingFactorCase{40, 2.88}, RingFactorCase{45, 3.35},
                                           RingFactorCase{50, 3.93}, RingFactorCase{55, 1.0},
                                           RingFactorCase{11, 1.0}, RingFactorCase{59, 1.0},
                                           RingFactorCase{60, 4.65}, RingFactorCase{61, 5.6},
                                           RingFactorCase{100, 5.6}));

// An empty image, a wrong depth or a wrong size gives an empty result, so callers have to test for
// it before use.
TEST(PsfScaleRings, RefusesOtherModels)
{
    EXPECT_TRUE(Calculate::PSF_ScaleRings(cv::Mat(), 30).empty());
    EXPECT_TRUE(Calculate::PSF_ScaleRings(cv::Mat::zeros(120, 120, CV_8UC1), 30).empty());
    EXPECT_TRUE(Calculate::PSF_ScaleRings(cv::Mat::zeros(121, 120, CV_16UC1), 30).empty());
}

TEST(NegativeImage, ByDepth)
{
    EXPECT_TRUE(Calculate::NegativeImage(cv::Mat()).empty());
    EXPECT_EQ(Calculate::NegativeImage(cv::Mat(2, 2, CV_8UC1, cv::Scalar(5))).at<uchar>(0, 0), 250);
    // The inversion uses the full range of the depth: 65535 - 5 here, 255 - 5 for 8 bits.
    EXPECT_EQ(Calculate::NegativeImage(cv::Mat(2, 2, CV_16UC1, cv::Scalar(5))).at<ushort>(0, 0), 65530);
}

TEST(PsfFromModel, SidesAndFrame)
{
    cv::Mat out;
    const cv::Mat& r = Calculate::PSF_FromModel(out, 0, 30);
    // The returned reference is the caller's own output image, not a copy.
    EXPECT_EQ(r.data, out.data);
    ASSERT_EQ(out.size(), cv::Size(9, 9));
    ASSERT_EQ(out.type(), CV_16UC1);
    // At radius 0 the whole model shrinks to one pixel, whose value is the mean of the ring-scaled
    // model. The side is 2 * 0 + 1 plus a zero frame of 4 px on both sides, making 9.
    const double mean = cv::mean(Calculate::PSF_ScaleRings(Calculate::PSF_ModelMat(), 30))[0];
    EXPECT_NEAR(out.at<ushort>(4, 4), mean, 1.0);
    EXPECT_EQ(cv::countNonZero(out), 1);

    Calculate::PSF_FromModel(out, 10, 30);
    ASSERT_EQ(out.size(), cv::Size(29, 29));
    const cv::Rect inner(4, 4, 21, 21);
    // Cloned because setTo on a sub-rectangle writes into the parent image, and the centre of out
    // is still read below.
    cv::Mat frame = out.clone();
    frame(inner).setTo(0);
    EXPECT_EQ(cv::countNonZero(frame), 0);
    EXPECT_GT(out.at<ushort>(14, 14), 60000);
}

TEST(KernelMinMaxToFloat, StretchesToZeroOneAndRefusesFlatKernels)
{
    cv::Mat model;
    Calculate::PSF_FromModel(model, 12, 30);
    const cv::Mat kernel = Calculate::Kernel_MinMaxToFloat(model);
    ASSERT_EQ(kernel.size(), cv::Size(33, 33));
    EXPECT_EQ(kernel.type(), CV_32FC1);
    double lowest = -1, highest = -1;
    cv::Point peak;
    cv::minMaxLoc(kernel, &lowest, &highest, nullptr, &peak);
    EXPECT_EQ(lowest, 0.0);
    EXPECT_EQ(highest, 1.0);
    cv::Point modelPeak;
    // A linear stretch keeps the order of values, so the peak must stay at the same pixel.
    cv::minMaxLoc(model, nullptr, nullptr, nullptr, &modelPeak);
    EXPECT_EQ(peak, modelPeak);
    const cv::Mat offset = (cv::Mat_<ushort>(1, 3) << 100, 300, 500);
    const cv::Mat stretched = Calculate::Kernel_MinMaxToFloat(offset);
    // (300 - 100) / (500 - 100) = 0.5. A flat kernel has a range of 0 to divide by and gives an
    // empty result instead.
    EXPECT_FLOAT_EQ(stretched.at<float>(0, 1), 0.5f);
    EXPECT_TRUE(Calculate::Kernel_MinMaxToFloat(cv::Mat(5, 5, CV_16UC1, cv::Scalar(7))).empty());
    EXPECT_TRUE(Calculate::Kernel_MinMaxToFloat(cv::Mat()).empty());
}

TEST(PsfAiryCreate, SizesFromTheAiryRadius)
{
    const cv::Mat model = Calculate::PSF_ModelMat();
    const double wavelength = 540e-9, diameter = 0.25;
    // s times sampling for this telescope.
    const double k = wavelength * 1.22 / diameter * 3600 * 57.29577951308232 / 42 * 120;
    struct Case {
        double s;
        int side;
    };
    // Sides are odd and at least 3 here. The step from 3 to 5 falls between 4.4 and 4.6, and 6.2
    // still gives 5.
    for (const Case c : {Case{2.5, 3}, Case{3.4, 3}, Case{4.4, 3}, Case{4.6, 5}, Case{6.2, 5}, Case{7.0, 7}}) {
        cv::Mat out;
        Calculate::PSF_AiryCreate(model, out, 30, wavelength, diameter, k / c.s);
        ASSERT_EQ(out.size(), cv::Size(c.side, c.side)) << c.s;
        EXPECT_EQ(out.type(), CV_16UC1);
        // At side 3 the model is not resampled: a single centre pixel of 65000 stands in for it.
        if (c.side == 3) {
            EXPECT_EQ(out.at<ushort>(1, 1), 65000);
            EXPECT_EQ(cv::countNonZero(out), 1);
        }
    }
    cv::Mat out;
    // s is about 1.553 / 0.1 = 15.5, giving side 15. Rings are scaled before resizing, since the
    // ring scaling refuses anything but the full-size model.
    Calculate::PSF_AiryCreate(model, out, 30, wavelength, diameter, 0.1);
    EXPECT_EQ(out.size(), cv::Size(15, 15));
    cv::Mat expected;
    cv::resize(Calculate::PSF_ScaleRings(model, 30), expected, cv::Size(15, 15), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0.0);
}

TEST(KernelNormalizeToFloat, SumOneAndFirstChannelRule)
{
    const cv::Mat k16 = (cv::Mat_<ushort>(3, 3) << 0, 100, 0, 100, 400, 100, 0, 100, 0);
    // The sum is 4 * 100 + 400 = 800, so the centre becomes 0.5.
    const cv::Mat k = Calculate::Kernel_NormalizeToFloat(k16);
    ASSERT_EQ(k.type(), CV_32FC1);
    EXPECT_NEAR(cv::sum(k)[0], 1.0, 1e-6);
    EXPECT_NEAR(k.at<float>(1, 1), 0.5, 1e-6);

    // Channel sums are 9, 18 and 36, and all three are divided by the first one. Ratios between
    // the channels survive, but the others no longer sum to 1.
    cv::Mat three(3, 3, CV_8UC3, cv::Scalar(1, 2, 4));
    const cv::Mat k3 = Calculate::Kernel_NormalizeToFloat(three);
    ASSERT_EQ(k3.type(), CV_32FC3);
    const cv::Scalar s = cv::sum(k3);
    EXPECT_NEAR(s[0], 1.0, 1e-6);
    EXPECT_NEAR(s[1], 2.0, 1e-6);
    EXPECT_NEAR(s[2], 4.0, 1e-6);

    EXPECT_TRUE(Calculate::Kernel_NormalizeToFloat(cv::Mat::zeros(5, 5, CV_16UC1)).empty());
    EXPECT_TRUE(Calculate::Kernel_NormalizeToFloat(cv::Mat()).empty());
}

// The side is the length plus 2, raised to the next odd number: 4 gives 7 and 10 gives 13. The
// flag tells whether the centre row or the centre column holds the line.
struct LineCase {
    int length;
    double angle;
    int side;
    bool horizontal;
};

class KernelLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(KernelLine, SideAndDirection)
{
    const LineCase c = GetParam();
    const cv::Mat k = Calculate::KernelLine_Create(c.length, c.angle, 65535);
    ASSERT_EQ(k.type(), CV_32FC1);
    ASSERT_EQ(k.size(), cv::Size(c.side, c.side));
    double maxVal = 0;
    cv::minMaxLoc(k, nullptr, &maxVal);
    EXPECT_EQ(maxVal, 65535.0);
    const int centre = c.side / 2;
    const cv::Mat line = c.horizontal ? k.row(centre) : k.col(centre);
    // Equal counts prove that no lit pixel lies off the centre line.
    EXPECT_EQ(cv::countNonZero(k), cv::countNonZero(line));
    EXPECT_GE(cv::countNonZero(line), c.length);
}

INSTANTIATE_TEST_SUITE_P(Sides, KernelLine,
                         ::testing::Values(LineCase{4, 0, 7, true}, LineCase{5, 0, 7, true},
                                           LineCase{5, 90, 7, false}, LineCase{10, 90, 13, false},
                                           LineCase{9, 180, 11, true}));

TEST(KernelLine, MaxValueZeroKeepsDrawnLevelAndSumOneVariant)
{
    const cv::Mat k = Calculate::KernelLine_Create(6, 45, 0);
    double maxVal = 0;
    cv::minMaxLoc(k, nullptr, &maxVal);
    // A maximum of 0 means no rescaling, so the 8-bit drawing level remains.
    EXPECT_EQ(maxVal, 255.0);

    cv::Mat s;
    // This variant takes the kernel size from the caller, and it need not be square. cv::Size is
    // width by height, so the centre is row 5, column 7.
    Calculate::KernelLine_CreateSumOne(s, cv::Size(15, 11), 7, 30);
    ASSERT_EQ(s.size(), cv::Size(15, 11));
    EXPECT_NEAR(cv::sum(s)[0], 1.0, 1e-5);
    EXPECT_GT(s.at<float>(5, 7), 0.0f);
}

TEST(KernelGaussian, PaddedSquareAndRefusals)
{
    // Width 9 and height 5 are padded to a 9 x 9 square, leaving (9 - 5) / 2 = 2 empty rows above
    // and below. A last argument of 0 keeps the sum at 1; otherwise it sets the peak.
    const cv::Mat k = Calculate::KernelGaussian_Create(9, 5, 1.0, 2.0, 0);
    ASSERT_EQ(k.size(), cv::Size(9, 9));
    EXPECT_NEAR(cv::sum(k)[0], 1.0, 1e-5);
    EXPECT_EQ(cv::countNonZero(k.rowRange(0, 2)), 0);
    EXPECT_EQ(cv::countNonZero(k.rowRange(7, 9)), 0);
    const cv::Mat tall = Calculate::KernelGaussian_Create(3, 7, 2.0, 1.0, 100);
    ASSERT_EQ(tall.size(), cv::Size(7, 7));
    EXPECT_NEAR(tall.at<float>(3, 3), 100.0f, 1e-3);
    EXPECT_EQ(cv::countNonZero(tall.colRange(0, 2)), 0);
    // An even size has no centre pixel, so it is refused in either direction.
    EXPECT_TRUE(Calculate::KernelGaussian_Create(4, 5, 1, 1, 0).empty());
    EXPECT_TRUE(Calculate::KernelGaussian_Create(5, 6, 1, 1, 0).empty());
}

// The side is the length plus 4, made odd when needed: 15 gives 19, and 20 gives 24, then 25.
TEST(KernelLineImage16, SideFollowsTheLengthAndSpansTheFullRange)
{
    const struct {
        int length, side;
    } cases[] = {{15, 19}, {1, 5}, {21, 25}, {20, 25}, {99, 103}};
    for (const auto& c : cases) {
        const cv::Mat k = Calculate::KernelLine_Image16(c.length, 0.0);
        ASSERT_EQ(k.size(), cv::Size(c.side, c.side)) << c.length;
        EXPECT_EQ(k.type(), CV_16UC1);
        double minimum = 0, maximum = 0;
        cv::minMaxLoc(k, &minimum, &maximum);
        EXPECT_EQ(minimum, 0.0);
        EXPECT_EQ(maximum, 65535.0);
    }
    // 0 degrees is horizontal, 90 vertical.
    const cv::Mat flat = Calculate::KernelLine_Image16(15, 0.0), upright = Calculate::KernelLine_Image16(15, 90.0);
    // Row 9, column 3 lies 6 px left of the centre, inside the half length of 7.5, so it is lit
    // for the horizontal line and its mirror for the vertical one.
    EXPECT_GT(flat.at<ushort>(9, 3), flat.at<ushort>(3, 9));
    EXPECT_GT(upright.at<ushort>(3, 9), upright.at<ushort>(9, 3));
}

TEST(KernelToGrey16, ColourEightBitsBecomesGreyWithoutBackground)
{
    cv::Mat k(9, 9, CV_8UC3, cv::Scalar(10, 10, 10));
    k(cv::Rect(3, 3, 3, 3)).setTo(cv::Scalar(200, 200, 200));
    cv::Mat grey;
    double background = -1;
    ASSERT_TRUE(Calculate::Kernel_ToGrey16WithoutBackground(k, grey, background));
    EXPECT_EQ(grey.type(), CV_16UC1);
    EXPECT_GT(background, 0.0);
    EXPECT_EQ(grey.at<ushort>(0, 0), 0);
    // Widening from 8 to 16 bits multiplies by 257, since 255 * 257 = 65535. The reported
    // background is already on the 16-bit scale.
    EXPECT_EQ(grey.at<ushort>(4, 4), cv::saturate_cast<ushort>(200 * 257 - background));
    // Nothing above the background: no unit-sum form.
    cv::Mat flatGrey;
    // A flat kernel still succeeds here; it is the later normalising that refuses it, because
    // nothing is left to sum.
    ASSERT_TRUE(Calculate::Kernel_ToGrey16WithoutBackground(cv::Mat(7, 7, CV_8UC1, cv::Scalar(90)), flatGrey, background));
    EXPECT_TRUE(Calculate::Kernel_NormalizeToFloat(flatGrey).empty());
    EXPECT_FALSE(Calculate::Kernel_ToGrey16WithoutBackground(cv::Mat(), grey, background));
}
