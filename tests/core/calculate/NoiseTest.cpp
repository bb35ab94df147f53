/*
 * Checks the outlier filter CleanBadPixelsMonochrome and the median helpers beside it on small
 * synthetic images. The filter compares a pixel with the median or mean of the window around it,
 * moved inside the image at the borders, and writes that reference over a pixel lying too far
 * above or below it. Hand-worked cases come first, then refusals, then comparisons with
 * cv::medianBlur and with the same rule written out pixel by pixel. Window_Median serves that last
 * comparison as the reference, so its own test on tiny arrays supports the filter tests too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Noise.h"
#include "support/TestImages.h"

namespace {

} // namespace

struct ImpulseCase {
    int depth;
    // The threshold counts in full above the reference but only half below it: with reference 100
    // and threshold 50 a pixel is kept from 75 to 150.
    int background, pixel, threshold, size;
    bool useMedian;
    int expected;
};

class ImpulseNoise : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(ImpulseNoise, ReplacesOutliersByTheReference)
{
    const ImpulseCase c = GetParam();
    // 9 rows by 11 columns with the odd pixel at the centre, so even the 5 x 5 window around it
    // (columns 3-7, rows 2-6) needs no shift at a border.
    cv::Mat src(9, 11, CV_MAKETYPE(c.depth, 1), cv::Scalar(c.background));
    const cv::Point at(5, 4);
    if (c.depth == CV_8U)
        src.at<uchar>(at) = static_cast<uchar>(c.pixel);
    else
        src.at<ushort>(at) = static_cast<ushort>(c.pixel);
    cv::Mat out;
    ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(src, out, c.threshold, c.size, c.useMedian));
    ASSERT_EQ(out.type(), src.type());
    const int got = c.depth == CV_8U ? out.at<uchar>(at) : out.at<ushort>(at);
    EXPECT_EQ(got, c.expected);
    // The neighbours' windows hold the outlier too, and with the mean it moves their reference,
    // yet they must stay as they were. The bound is 1, not an exact count, because in the kept
    // cases nothing changes.
    EXPECT_LE(cv::countNonZero(out != src), 1);
}

// In the last case the mean is 24 * 1000 / 25 = 960 and the lower bound 960 - 150 = 810, so the 0
// is replaced by 960.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImpulseNoise,
    ::testing::Values(ImpulseCase{CV_16U, 100, 1000, 50, 3, true, 100},   // hot pixel
                      ImpulseCase{CV_16U, 100, 60, 50, 3, true, 100},     // cold: 60 < 75
                      ImpulseCase{CV_16U, 100, 60, 100, 3, true, 60},     // kept: 60 < 50 is false
                      ImpulseCase{CV_16U, 100, 150, 50, 3, true, 150},    // exactly the threshold: kept
                      ImpulseCase{CV_16U, 100, 151, 50, 5, true, 100},
                      ImpulseCase{CV_8U, 100, 250, 50, 3, true, 100},
                      ImpulseCase{CV_8U, 100, 250, 50, 3, false, 117},    // mean (8*100+250)/9 = 116.67
                      ImpulseCase{CV_16U, 65000, 65535, 100, 5, false, 65021}, // mean 65021.4
                      ImpulseCase{CV_16U, 1000, 0, 300, 5, false, 960}));

TEST(ImpulseNoise, FlatImageUnchangedWhateverTheThreshold)
{
    const cv::Mat flat(12, 13, CV_16UC1, cv::Scalar(4321));
    // Both comparisons are strict, so a pixel equal to its reference stays even at threshold 0.
    // 70000 is beyond the 16-bit range and puts the lower bound below zero, which must not wrap
    // round.
    for (int threshold : {0, 1, 50, 70000}) {
        cv::Mat out;
        ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(flat, out, threshold, 5, true));
        EXPECT_EQ(TestImage_MaxDiff(out, flat), 0.0);
    }
}

TEST(ImpulseNoise, CornerWindowStaysInsideAndReadsUnfilteredValues)
{
    cv::Mat src(6, 6, CV_8UC1, cv::Scalar(10));
    // A hot corner pixel and a hot neighbour: the 3 x 3 window at (0, 0) covers rows and
    // columns 0-2, whose median is still 10, so both are replaced.
    src.at<uchar>(0, 0) = 200;
    src.at<uchar>(0, 1) = 200;
    cv::Mat out;
    ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(src, out, 20, 3, true));
    EXPECT_EQ(out.at<uchar>(0, 0), 10);
    EXPECT_EQ(out.at<uchar>(0, 1), 10);
    // A value in column 3 lies outside the corner window and leaves (0, 0) alone.
    cv::Mat far(6, 6, CV_8UC1, cv::Scalar(10));
    // Threshold 0 makes a difference of 1 enough: the mean is (8 * 10 + 11) / 9 = 10.11, compared
    // as 10, and 11 > 10. One value of 255 in the window would raise the mean far above that.
    far.col(3).setTo(255);
    far.at<uchar>(0, 0) = 11;
    ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(far, out, 0, 3, false));
    EXPECT_EQ(out.at<uchar>(0, 0), 10);  // mean of rows/columns 0-2 is 10.1, rounded 10
}

TEST(ImpulseNoise, Refusals)
{
    cv::Mat out;
    const cv::Mat img = TestImage_Ramp(10, 10, CV_16UC1);
    // Refused in turn: an even window size, three channels, an empty image, 4 rows for a window of
    // 5, and float pixels. All share one output, so the check after them shows that none of them
    // wrote to it.
    EXPECT_FALSE(Calculate::CleanBadPixelsMonochrome(img, out, 50, 4, true));
    EXPECT_FALSE(Calculate::CleanBadPixelsMonochrome(TestImage_Ramp(10, 10, CV_16UC3), out, 50, 3, true));
    EXPECT_FALSE(Calculate::CleanBadPixelsMonochrome(cv::Mat(), out, 50, 3, true));
    EXPECT_FALSE(Calculate::CleanBadPixelsMonochrome(cv::Mat(4, 10, CV_16UC1, cv::Scalar(1)), out, 50, 5, true));
    EXPECT_FALSE(Calculate::CleanBadPixelsMonochrome(cv::Mat(10, 10, CV_32FC1, cv::Scalar(1)), out, 50, 3, true));
    EXPECT_TRUE(out.empty());
    // An image exactly as large as the window is the smallest accepted: the window then has a
    // single position.
    ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(cv::Mat(3, 3, CV_16UC1, cv::Scalar(1)), out, 50, 3, true));
}

TEST(ImpulseNoise, MatchesAPlainMedianWhereItReplaces)
{
    cv::Mat src(40, 50, CV_8UC1);
    cv::randu(src, 90, 110);
    cv::Mat hot = src.clone();
    // The 30 rows (i * 7) % 38 + 1 are all different, so a 3 x 3 window holds at most 3 hot pixels
    // of 9 and its median stays a background value, 90 to 109. Rows 1-38 and columns 1-48 keep the
    // hot pixels off the border, where medianBlur treats the window differently.
    for (int i = 0; i < 30; ++i)
        hot.at<uchar>((i * 7) % 38 + 1, (i * 13) % 48 + 1) = 255;
    cv::Mat out, median;
    ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(hot, out, 60, 3, true));
    cv::medianBlur(hot, median, 3);
    const cv::Mat replaced = out != hot;
    // Only the hot pixels may change: 255 > 109 + 60, while a background pixel of at least 90 is
    // never under 109 - 30 = 79.
    EXPECT_EQ(cv::countNonZero(hot == 255), cv::countNonZero(replaced));
    EXPECT_EQ(cv::norm(out, median, cv::NORM_INF, replaced), 0.0);
}

TEST(ImpulseNoise, NegativeThresholdReplacesEveryPixelByTheWindowMedian)
{
    // With threshold -1 every pixel counts as an outlier, so the result is the plain median.
    for (int depth : {CV_8U, CV_16U}) {
        for (int size : {3, 5}) {
            cv::Mat src(37, 43, CV_MAKETYPE(depth, 1));
            cv::randu(src, 0, depth == CV_8U ? 256 : 65536);
            cv::Mat out, median;
            // For a median of 100 the tests become v > 99 or v < int(100.5) = 100, which between
            // them take every value.
            ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(src, out, -1, size, true));
            cv::medianBlur(src, median, size);
            const int b = size / 2;
            // medianBlur repeats the edge pixels outside the image while this filter shifts its
            // window, so the two can be compared only where the whole window fits.
            const cv::Rect inner(b, b, src.cols - 2 * b, src.rows - 2 * b);
            EXPECT_EQ(TestImage_MaxDiff(out(inner), median(inner)), 0.0) << depth << " " << size;
            // At the corner the window is shifted inside the image.
            const double corner = depth == CV_8U ? out.at<uchar>(0, 0) : out.at<ushort>(0, 0);
            EXPECT_EQ(corner,
                      Calculate::Window_Median(src(cv::Rect(0, 0, size, size))));
        }
    }
}

TEST(WindowMedian, UpperMiddleAndRefusals)
{
    // The median is the element at index n / 2 after sorting: 5 of 1, 3, 5, 7, 9, and for an even
    // count the upper of the middle two, 300 of 2, 10, 300, 40000, not their average.
    const cv::Mat odd = (cv::Mat_<uchar>(1, 5) << 9, 1, 7, 3, 5);
    EXPECT_EQ(Calculate::Window_Median(odd), 5.0);
    const cv::Mat even = (cv::Mat_<ushort>(2, 2) << 40000, 10, 300, 2);
    EXPECT_EQ(Calculate::Window_Median(even), 300.0);
    cv::Mat big = (cv::Mat_<ushort>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The view holds 2, 3, 5, 6, 8, 9, so index 3 gives 6. Reading six values straight on from its
    // first, without the row step, would give 5.
    EXPECT_EQ(Calculate::Window_Median(big(cv::Rect(1, 0, 2, 3))), 6.0);  // not continuous
    EXPECT_EQ(Calculate::Window_Median(cv::Mat()), 0.0);
    EXPECT_EQ(Calculate::Window_Median(cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(4))), 0.0);
}

TEST(MedianPrefilter, ModesTable)
{
    const cv::Mat src = TestImage_Ramp(23, 17, CV_16UC3);
    cv::Mat m3, m5, out, expected;
    cv::medianBlur(src, m3, 3);
    cv::medianBlur(src, m5, 5);
    ASSERT_TRUE(Calculate::NoisePrefilter_Median(src, out, 3));
    EXPECT_EQ(TestImage_MaxDiff(out, m3), 0.0);
    ASSERT_TRUE(Calculate::NoisePrefilter_Median(src, out, 5));
    EXPECT_EQ(TestImage_MaxDiff(out, m5), 0.0);
    ASSERT_TRUE(Calculate::NoisePrefilter_Median(src, out, 6));
    cv::medianBlur(m3, expected, 5);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
    ASSERT_TRUE(Calculate::NoisePrefilter_Median(src, out, 4));
    // Mode 4 averages the two medians. Doubling the result avoids a division here, and the
    // tolerance of 1 covers the rounding of an odd sum.
    EXPECT_LE(TestImage_MaxDiff(out * 2, m3 + m5), 1.0);
    for (int mode : {-3, 0, 1, 7, 40}) {
        ASSERT_TRUE(Calculate::NoisePrefilter_Median(src, out, mode));
        EXPECT_EQ(TestImage_MaxDiff(out, src), 0.0);
        // An unfiltered result must still be a copy with its own pixels, so that writing to the
        // output cannot change the source.
        EXPECT_NE(out.data, src.data);
    }
    const cv::Mat constant(9, 9, CV_8UC1, cv::Scalar(77));
    ASSERT_TRUE(Calculate::NoisePrefilter_Median(constant, out, 2));
    EXPECT_EQ(TestImage_MaxDiff(out, constant), 0.0);
    EXPECT_FALSE(Calculate::NoisePrefilter_Median(cv::Mat(), out, 3));
}

TEST(MedianBlurCapped, ApertureAndRefusals)
{
    const cv::Mat src = TestImage_Ramp(80, 60, CV_8UC1);
    cv::Mat out, expected;
    // An aperture of 51 is cut to 35, not refused.
    ASSERT_TRUE(Calculate::MedianBlur_Capped(src, out, 51));
    cv::medianBlur(src, expected, 35);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
    cv::Mat kept;
    EXPECT_FALSE(Calculate::MedianBlur_Capped(src, kept, 4));
    EXPECT_FALSE(Calculate::MedianBlur_Capped(src, kept, 0));
    EXPECT_FALSE(Calculate::MedianBlur_Capped(TestImage_Ramp(8, 8, CV_16UC1), kept, 3));
    EXPECT_TRUE(kept.empty());
}

// Every pixel, borders included, against the filter written out window by
// window: the shifted window's median (through Window_Median) or mean.
TEST(ImpulseNoise, WholeImageMatchesWindowByWindowReference)
{
    cv::RNG rng(7);
    for (int depth : {CV_8U, CV_16U}) {
        cv::Mat src(23, 31, CV_MAKETYPE(depth, 1));
        rng.fill(src, cv::RNG::UNIFORM, 0, depth == CV_8U ? 256 : 4000);
        for (int size : {3, 5}) {
            for (bool useMedian : {true, false}) {
                const int threshold = depth == CV_8U ? 40 : 600;
                cv::Mat expected = src.clone();
                for (int y = 0; y < src.rows; ++y) {
                    for (int x = 0; x < src.cols; ++x) {
                        // With 31 columns and size 5, x = 0 gives left 0 and x = 30 gives left 26,
                        // so the window always has its full size.
                        const int left = std::clamp(x - size / 2, 0, src.cols - size);
                        const int top = std::clamp(y - size / 2, 0, src.rows - size);
                        const cv::Mat window = src(cv::Rect(left, top, size, size));
                        const double r = useMedian ? static_cast<int>(Calculate::Window_Median(window))
                                                   : cv::sum(window)[0] / (size * size);
                        // The comparison uses the truncated reference but the pixel gets the
                        // rounded one: a mean of 116.67 is compared as 116 and written as 117.
                        const int ri = static_cast<int>(r);
                        const int v = depth == CV_8U ? src.at<uchar>(y, x) : src.at<ushort>(y, x);
                        if (v > ri + threshold || v < static_cast<int>(ri - 0.5 * threshold)) {
                            if (depth == CV_8U)
                                expected.at<uchar>(y, x) = cv::saturate_cast<uchar>(cvRound(r));
                            else
                                expected.at<ushort>(y, x) = cv::saturate_cast<ushort>(cvRound(r));
                        }
                    }
                }
                cv::Mat out;
                ASSERT_TRUE(Calculate::CleanBadPixelsMonochrome(src, out, threshold, size, useMedian));
                EXPECT_EQ(TestImage_MaxDiff(out, expected), 0) << "depth " << depth << " size " << size << " median " << useMedian;
            }
        }
    }
}
