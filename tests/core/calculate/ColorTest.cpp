/*
 * Checks tonal, colour and geometry operations on small synthetic images whose results can be
 * worked out by hand or rebuilt with plain OpenCV calls. A typical test builds a source, runs one
 * operation, asserts its boolean result and then compares pixels, so a failed call stops the test
 * before its output is read. Several refused inputs are paired with a fresh matrix that has to
 * stay empty, which pins down that a refusal leaves the output alone. Two parameterised suites
 * draw their cases from value tables, while the other tests carry their numbers inline.
 */
#include <gtest/gtest.h>

#include "calculate/Calculate_Color.h"
#include "support/TestImages.h"

// One uniform image: its OpenCV type, the value in every channel and the value expected after
// inversion.
struct InvertCase {
    int type;
    double value, expected;
};

class InvertImageCases : public ::testing::TestWithParam<InvertCase> {};

TEST_P(InvertImageCases, SubtractsFromFullScale)
{
    const InvertCase c = GetParam();
    cv::Mat img(3, 5, c.type, cv::Scalar::all(c.value));
    Calculate::InvertImage(img);
    EXPECT_EQ(img.type(), c.type);
    // NORM_INF is the largest absolute difference over all pixels and channels, so 0.0 demands an
    // exact match.
    EXPECT_EQ(cv::norm(img, cv::Mat(3, 5, c.type, cv::Scalar::all(c.expected)), cv::NORM_INF), 0.0);
}

// Full scale follows the depth: 254 becomes 255 - 254 = 1 in 8 bits, and 256 becomes 65535 - 256 =
// 65279 in 16 bits.
INSTANTIATE_TEST_SUITE_P(Values, InvertImageCases,
                         ::testing::Values(InvertCase{CV_8UC1, 0, 255}, InvertCase{CV_8UC1, 254, 1},
                                           InvertCase{CV_8UC3, 255, 0}, InvertCase{CV_16UC1, 1, 65534},
                                           InvertCase{CV_16UC3, 65535, 0}, InvertCase{CV_16UC1, 256, 65279}));

TEST(InvertImage, TwiceIsIdentity)
{
    const cv::Mat src = TestImage_Ramp(9, 7, CV_16UC3);
    // InvertImage works in place and a plain Mat copy shares its pixels, so without clone() src
    // would change too and the comparison would prove nothing.
    cv::Mat img = src.clone();
    Calculate::InvertImage(img);
    Calculate::InvertImage(img);
    EXPECT_EQ(cv::norm(img, src, cv::NORM_INF), 0.0);
}

#include <opencv2/imgproc.hpp>

namespace {

} // namespace

TEST(StretchBlackWhite, LevelsAndDegenerateCases)
{
    // With black 10 and white 110, 5 and 10 fall to 0, 60 gives (60 - 10) * 255 / 100 = 127.5,
    // rounded to 128, and 200 is clipped to 255.
    const cv::Mat src = (cv::Mat_<uchar>(1, 4) << 5, 10, 60, 200);
    cv::Mat dst;
    ASSERT_TRUE(Calculate::StretchBlackWhite(src, dst, 10, 110));
    const cv::Mat expected = (cv::Mat_<uchar>(1, 4) << 0, 0, 128, 255);
    EXPECT_EQ(TestImage_MaxDiff(dst, expected), 0.0);

    // A span of 0.00005 is treated as no span at all: the call still succeeds, but gives an
    // all-zero image of the source type instead of dividing by almost nothing.
    ASSERT_TRUE(Calculate::StretchBlackWhite(src, dst, 10, 10.00005));
    EXPECT_EQ(cv::countNonZero(dst), 0);
    EXPECT_EQ(dst.type(), src.type());
    // White below black ends the same way, as success with a black image.
    ASSERT_TRUE(Calculate::StretchBlackWhite(src, dst, 20, 10));
    EXPECT_EQ(cv::countNonZero(dst), 0);

    // The span of 32767.5 is half of 65535, so the factor is 2: 1000 maps to 0, 2000 to 2000, and
    // 65535 is clipped at full scale. The same two levels serve all three channels.
    const cv::Mat s16(2, 2, CV_16UC3, cv::Scalar(1000, 2000, 65535));
    ASSERT_TRUE(Calculate::StretchBlackWhite(s16, dst, 1000, 33767.5));
    EXPECT_EQ(dst.at<cv::Vec3w>(0, 0), cv::Vec3w(0, 2000, 65535));
    cv::Mat kept;
    EXPECT_FALSE(Calculate::StretchBlackWhite(cv::Mat(), kept, 0, 1));
}

TEST(LevelsBlackWhite, CopiesAndRefusals)
{
    const cv::Mat src = TestImage_Ramp(16, 9, CV_8UC1);
    cv::Mat dst;
    // Equal levels give an unchanged copy here, unlike StretchBlackWhite, which turns the image
    // black. The pointer check below makes sure that dst owns separate pixels.
    ASSERT_TRUE(Calculate::Levels_BlackWhite(src, dst, 30, 30));
    EXPECT_EQ(TestImage_MaxDiff(dst, src), 0.0);
    EXPECT_NE(dst.data, src.data);
    ASSERT_TRUE(Calculate::Levels_BlackWhite(src, dst, 0, 255));
    EXPECT_EQ(TestImage_MaxDiff(dst, src), 0.0);
    // The middle value gives (150 - 100) * 65535 / 200 = 16383.75, which rounds to 16384.
    const cv::Mat s16 = (cv::Mat_<ushort>(1, 3) << 100, 150, 300);
    ASSERT_TRUE(Calculate::Levels_BlackWhite(s16, dst, 100, 300));
    const cv::Mat e16 = (cv::Mat_<ushort>(1, 3) << 0, 16384, 65535);
    EXPECT_EQ(TestImage_MaxDiff(dst, e16), 0.0);
    cv::Mat kept;
    // Float images are refused, and the output must not even be allocated.
    EXPECT_FALSE(Calculate::Levels_BlackWhite(cv::Mat(2, 2, CV_32FC1), kept, 0, 10));
    EXPECT_TRUE(kept.empty());
}

// One table entry to look up: eight selects the 256-entry 8-bit table, otherwise the 65536-entry
// 16-bit one is built.
struct GammaCase {
    bool eight;
    double gamma;
    int index, value;
};

class GammaTable : public ::testing::TestWithParam<GammaCase> {};

TEST_P(GammaTable, TruncatedEntries)
{
    const GammaCase c = GetParam();
    cv::Mat table;
    ASSERT_TRUE(Calculate::GammaLUT_Build(table, c.gamma, c.eight));
    ASSERT_EQ(table.total(), c.eight ? 256u : 65536u);
    // The element type passed to at() has to match the table depth; both branches then widen to
    // int for the comparison.
    const int v = c.eight ? table.at<uchar>(0, c.index) : table.at<ushort>(0, c.index);
    EXPECT_EQ(v, c.value);
}

// An entry is max * (index / max)^(1 / gamma) with the fraction cut off. For gamma 2 and index 64
// that is 127.75, stored as 127; for gamma 0.5 and index 128 it is 128 * 128 / 255 = 64.25, stored
// as 64.
INSTANTIATE_TEST_SUITE_P(Entries, GammaTable,
                         ::testing::Values(GammaCase{true, 2.0, 64, 127}, GammaCase{true, 2.0, 0, 0},
                                           GammaCase{true, 2.0, 255, 255}, GammaCase{true, 0.5, 128, 64},
                                           GammaCase{false, 2.0, 16384, 32767}, GammaCase{false, 2.0, 65535, 65535},
                                           GammaCase{false, 0.5, 256, 1}, GammaCase{false, 1.0, 12345, 12345}));

TEST(GammaTable, GammaOneIsIdentityAndTooSmallGammaFails)
{
    cv::Mat t8, t16;
    // Truncation makes gamma 1 a sensitive case: a result a hair below a whole number would drop
    // by one, so every entry of both tables is checked.
    ASSERT_TRUE(Calculate::GammaLUT_Build(t8, 1.0, true));
    ASSERT_TRUE(Calculate::GammaLUT_Build(t16, 1.0, false));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t8.at<uchar>(0, i), i);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(t16.at<ushort>(0, i), i);
    cv::Mat none;
    // 0.0009 is below the smallest accepted gamma, and the refusal leaves the table empty.
    EXPECT_FALSE(Calculate::GammaLUT_Build(none, 0.0009, true));
    EXPECT_TRUE(none.empty());

    const cv::Mat img = TestImage_Ramp(10, 10, CV_16UC3);
    cv::Mat dst;
    EXPECT_FALSE(Calculate::Gamma_ApplyLUT(img, dst, 0.0005));
    EXPECT_FALSE(Calculate::Gamma_ApplyLUT(cv::Mat(3, 3, CV_32FC1, cv::Scalar(1)), dst, 1.5));
    EXPECT_EQ(dst.type(), CV_32FC1);  // created before the depth is checked
}

TEST(GammaApply, EightAndSixteenBitThroughTables)
{
    // Covers both depths with one and three channels, since the table is chosen by depth while the
    // lookup has to handle each channel.
    for (int type : {CV_8UC1, CV_8UC3, CV_16UC1, CV_16UC3}) {
        const cv::Mat img = TestImage_Ramp(21, 13, type);
        cv::Mat dst;
        ASSERT_TRUE(Calculate::Gamma_ApplyLUT(img, dst, 2.2)) << type;
        ASSERT_EQ(dst.type(), type);
        const double m = CV_MAT_DEPTH(type) == CV_8U ? 255.0 : 65535.0;
        cv::Mat f, expected;
        // The reference is computed in double precision without a table: scale to 0..1, raise to 1
        // / 2.2, scale back. It stays unrounded, so a truncated result may lie up to one level
        // below it.
        img.convertTo(f, CV_64F, 1.0 / m);
        cv::pow(f, 1.0 / 2.2, f);
        f.convertTo(expected, CV_64F, m);
        cv::Mat got;
        dst.convertTo(got, CV_64F);
        EXPECT_LE(cv::norm(got, expected, cv::NORM_INF), 1.0) << type;
        double lo, hi;
        // No positions are requested, which is what lets minMaxLoc accept three-channel input. The
        // small allowance on the maximum covers floating-point noise.
        cv::minMaxLoc(got - expected, &lo, &hi);
        EXPECT_LE(hi, 1e-6) << "values are truncated, never rounded up";
    }
}

TEST(EqualizeHistogram, TwoValuesConstantAndRefusals)
{
    // Half the pixels are 10 and half 20. The lowest level present goes to 0 and the highest to
    // full scale, however close together they were.
    cv::Mat img(4, 4, CV_8UC1, cv::Scalar(10));
    img.rowRange(2, 4).setTo(20);
    ASSERT_TRUE(Calculate::EqualizeHistogram_OneChannel(img));
    EXPECT_EQ(img.at<uchar>(0, 0), 0);
    EXPECT_EQ(img.at<uchar>(3, 3), 255);

    // With a single level there is nothing above the lowest one to spread, so the image must come
    // back unchanged.
    cv::Mat flat(5, 5, CV_16UC1, cv::Scalar(777));
    ASSERT_TRUE(Calculate::EqualizeHistogram_OneChannel(flat));
    EXPECT_EQ(cv::countNonZero(flat != 777), 0);

    // Fourteen pixels hold 100, one holds 200 and one 300. The lowest level is left out of the
    // count, so the divisor is 16 - 14 = 2 and 200 sits halfway up the range.
    cv::Mat three(4, 4, CV_16UC1, cv::Scalar(100));
    three.at<ushort>(0, 0) = 200;
    three.at<ushort>(0, 1) = 300;
    ASSERT_TRUE(Calculate::EqualizeHistogram_OneChannel(three));
    EXPECT_EQ(three.at<ushort>(1, 1), 0);
    EXPECT_EQ(three.at<ushort>(0, 0), 32768);  // round(1 * 65535 / 2), halves away from zero
    EXPECT_EQ(three.at<ushort>(0, 1), 65535);

    // Three-channel and empty images are refused by the one-channel function.
    cv::Mat colour(4, 4, CV_8UC3, cv::Scalar::all(1));
    EXPECT_FALSE(Calculate::EqualizeHistogram_OneChannel(colour));
    cv::Mat empty;
    EXPECT_FALSE(Calculate::EqualizeHistogram_OneChannel(empty));
}

TEST(EqualizeCLAHE, SixteenBitHasEightBitLevelsAndColourKeepsType)
{
    const cv::Mat img = TestImage_Ramp(64, 48, CV_16UC1);
    cv::Mat dst;
    ASSERT_TRUE(Calculate::EqualizeHistogramCLAHE(img, dst, 3));
    ASSERT_EQ(dst.type(), CV_16UC1);
    cv::Mat rem;
    // Replaces each pixel with its remainder modulo 256. All zeros afterwards means that the
    // 16-bit result held only multiples of 256, that is, at most 256 distinct levels.
    dst.forEach<ushort>([](ushort& v, const int*) { v = v % 256; });
    EXPECT_EQ(cv::countNonZero(dst), 0);

    const cv::Mat c8 = TestImage_Ramp(64, 48, CV_8UC3);
    ASSERT_TRUE(Calculate::EqualizeHistogramCLAHE(c8, dst, 2));
    EXPECT_EQ(dst.type(), CV_8UC3);
    cv::Mat kept;
    // Float depth and two channels are both refused before the output is allocated.
    EXPECT_FALSE(Calculate::EqualizeHistogramCLAHE(cv::Mat(8, 8, CV_32FC1, cv::Scalar(0)), kept, 2));
    EXPECT_FALSE(Calculate::EqualizeHistogramCLAHE(cv::Mat(8, 8, CV_8UC2, cv::Scalar(0)), kept, 2));
    EXPECT_TRUE(kept.empty());
}

TEST(FlatFieldNormalize, FactorAndRefusals)
{
    // The target is 50 percent of full scale, 127.5, so the factor is 127.5 / 100 = 1.275.
    const cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(100));
    cv::Mat dst;
    ASSERT_TRUE(Calculate::FlatField_Normalize(grey, dst, 50));
    EXPECT_EQ(dst.at<uchar>(0, 0), 128);  // 100 * 1.275 rounded
    cv::Mat kept;
    // Refusals cover an image too dark to scale up, a target of 0 percent and float depth.
    EXPECT_FALSE(Calculate::FlatField_Normalize(cv::Mat(4, 4, CV_8UC1, cv::Scalar(12)), kept, 50));
    EXPECT_FALSE(Calculate::FlatField_Normalize(grey, kept, 0));
    EXPECT_FALSE(Calculate::FlatField_Normalize(cv::Mat(4, 4, CV_32FC1, cv::Scalar(100)), kept, 50));
    EXPECT_TRUE(kept.empty());

    // 80 percent of 65535 is 52428, and the largest mean is 40000, so the factor is 1.3107 for all
    // channels. Separate factors would turn the colour grey.
    const cv::Mat colour(2, 2, CV_16UC3, cv::Scalar(10000, 20000, 40000));
    ASSERT_TRUE(Calculate::FlatField_Normalize(colour, dst, 80));
    // One factor from the largest channel mean keeps the balance.
    EXPECT_EQ(dst.at<cv::Vec3w>(0, 0), cv::Vec3w(13107, 26214, 52428));
}

TEST(ConvertImageType, DepthAndChannels)
{
    // 65535 / 255 is 257, so multiples of 257 reduce to 10, 20 and 30 without rounding, and the
    // grey value can be compared exactly with an 8-bit conversion.
    const cv::Mat src(2, 2, CV_16UC3, cv::Scalar(257 * 10, 257 * 20, 257 * 30));
    cv::Mat dst;
    ASSERT_TRUE(Calculate::ConvertImageType_withScale(src, dst, CV_8UC1));
    ASSERT_EQ(dst.type(), CV_8UC1);
    cv::Mat eight(2, 2, CV_8UC3, cv::Scalar(10, 20, 30)), grey;
    cv::cvtColor(eight, grey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(TestImage_MaxDiff(dst, grey), 0.0);

    ASSERT_TRUE(Calculate::ConvertImageType_withScale(cv::Mat(2, 2, CV_8UC1, cv::Scalar(255)), dst, CV_16UC3));
    EXPECT_EQ(dst.type(), CV_16UC3);
    EXPECT_EQ(dst.at<cv::Vec3w>(1, 1), cv::Vec3w(65535, 65535, 65535));

    // Even when the type already matches, the result is a deep copy that can be edited without
    // touching the source.
    ASSERT_TRUE(Calculate::ConvertImageType_withScale(src, dst, CV_16UC3));
    EXPECT_NE(dst.data, src.data);
    EXPECT_EQ(TestImage_MaxDiff(dst, src), 0.0);
}

TEST(DuplicatePixels, FactorsAndRefusals)
{
    const cv::Mat src = TestImage_Ramp(5, 4, CV_16UC3);
    cv::Mat dst;
    // The first factor multiplies the width and the second the height, so 5 by 4 pixels become 15
    // by 8.
    ASSERT_TRUE(Calculate::DuplicatePixels(src, 3, 2, dst));
    ASSERT_EQ(dst.size(), cv::Size(15, 8));
    // Integer division maps each output pixel back to its source: column 14 comes from 14 / 3 = 4,
    // the last source column.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(dst.at<cv::Vec3w>(y, x), src.at<cv::Vec3w>(y / 2, x / 3)) << y << "," << x;
    ASSERT_TRUE(Calculate::DuplicatePixels(src, 1, 1, dst));
    EXPECT_EQ(TestImage_MaxDiff(dst, src), 0.0);
    cv::Mat kept;
    // Factors run from 1 to 25, so 26 and 0 are refused; the 25 by 25 case below proves that the
    // upper limit itself is accepted.
    EXPECT_FALSE(Calculate::DuplicatePixels(src, 26, 1, kept));
    EXPECT_FALSE(Calculate::DuplicatePixels(src, 2, 0, kept));
    EXPECT_FALSE(Calculate::DuplicatePixels(cv::Mat(2, 2, CV_32FC1, cv::Scalar(1)), 2, 2, kept));
    EXPECT_TRUE(kept.empty());
    const cv::Mat s8 = TestImage_Ramp(3, 2, CV_8UC1);
    ASSERT_TRUE(Calculate::DuplicatePixels(s8, 25, 25, dst));
    EXPECT_EQ(dst.size(), cv::Size(75, 50));
    EXPECT_EQ(dst.at<uchar>(49, 74), s8.at<uchar>(1, 2));
}

TEST(TextFrameBorder, GreyScaledForSixteenBit)
{
    cv::Mat dst;
    // The four widths are top, bottom, left and right. Two rows by three columns therefore grow to
    // 2 + 1 + 2 = 5 rows and 3 + 3 + 4 = 10 columns.
    Calculate::AddTextFrame_Border(cv::Mat(2, 3, CV_16UC1, cv::Scalar(5)), dst, 1, 2, 3, 4, 100);
    ASSERT_EQ(dst.size(), cv::Size(10, 5));
    // The grey level is given on the 8-bit scale and multiplied by 257 for 16-bit images: 100 *
    // 257 = 25700. The source value itself is not scaled.
    EXPECT_EQ(dst.at<ushort>(0, 0), 25700);
    EXPECT_EQ(dst.at<ushort>(1, 3), 5);
    Calculate::AddTextFrame_Border(cv::Mat(2, 3, CV_8UC3, cv::Scalar::all(5)), dst, 1, 1, 1, 1, 100);
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 0), cv::Vec3b(100, 100, 100));
}

TEST(CloneStampPatch, MaskSizeBlurAndShape)
{
    // A size with a zero side yields an empty mask instead of an error.
    EXPECT_TRUE(Calculate::CloneStamp_Patch(cv::Size(0, 10), true, 10).empty());
    const cv::Mat m = Calculate::CloneStamp_Patch(cv::Size(100, 60), true, 10);
    ASSERT_EQ(m.type(), CV_8UC1);
    ASSERT_EQ(m.size(), cv::Size(100, 60));
    // Blur 7 on the ellipse framed by 3 pixels, then resized back.
    cv::Mat base = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(100, 60)) * 255, expected;
    // Three pixels are half of the 7-pixel kernel, so the blur can fade out beyond the ellipse.
    // The result is 106 by 66 and has to be resized back.
    cv::copyMakeBorder(base, base, 3, 3, 3, 3, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::blur(base, base, cv::Size(7, 7), cv::Point(-1, -1), cv::BORDER_CONSTANT);
    cv::resize(base, expected, cv::Size(100, 60), 0, 0, cv::INTER_LINEAR);
    EXPECT_EQ(TestImage_MaxDiff(m, expected), 0.0);
    EXPECT_EQ(m.at<uchar>(30, 50), 255);
    EXPECT_LT(m.at<uchar>(0, 0), 10);

    // Zero softness and no ellipse leave a solid square of 255.
    const cv::Mat square = Calculate::CloneStamp_Patch(cv::Size(40, 40), false, 0);
    EXPECT_EQ(cv::countNonZero(square != 255), 0);
    // At two pixels wide, the ellipse request still gives a completely filled patch, so a very
    // thin stamp keeps all its pixels.
    const cv::Mat thin = Calculate::CloneStamp_Patch(cv::Size(2, 30), true, 0);
    EXPECT_EQ(cv::countNonZero(thin != 255), 0);
}

TEST(ColorSpaces, SplitsScaleAndRefuse)
{
    // Full-scale white must reach a lightness of 100, which shows that 16-bit input is normalised
    // before the conversion.
    const cv::Mat white16(2, 2, CV_16UC3, cv::Scalar::all(65535));
    cv::Mat planes[3];
    ASSERT_TRUE(Calculate::ColorSpace_Split(white16, planes));
    EXPECT_NEAR(planes[0].at<float>(0, 0), 100.0f, 0.01f);
    // Pure red in BGR order has lightness 0.5 and saturation 1 as floats, in planes 1 and 2.
    ASSERT_TRUE(Calculate::ColorSpace_SplitHLS(cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 255)), planes));
    EXPECT_NEAR(planes[1].at<float>(0, 0), 0.5f, 1e-5f);
    EXPECT_NEAR(planes[2].at<float>(0, 0), 1.0f, 1e-5f);
    // Pure blue has a hue of 240, so hue is in degrees and not in the halved 8-bit form.
    ASSERT_TRUE(Calculate::ColorSpace_SplitHSV(cv::Mat(1, 1, CV_8UC3, cv::Scalar(255, 0, 0)), planes));
    EXPECT_NEAR(planes[0].at<float>(0, 0), 240.0f, 1e-3f);
    EXPECT_FALSE(Calculate::ColorSpace_Split(cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)), planes));

    const cv::Mat c = TestImage_Ramp(9, 7, CV_16UC3);
    cv::Mat y, back;
    ASSERT_TRUE(Calculate::BGRToYCrCb(c, y));
    EXPECT_EQ(y.type(), CV_16UC3);
    ASSERT_TRUE(Calculate::YCrCbToBGR(y, back));
    // Integer rounding in both directions loses a little, so the round trip may be off by up to 3
    // of 65535 levels.
    EXPECT_LE(TestImage_MaxDiff(back, c), 3.0);
    EXPECT_FALSE(Calculate::BGRToYCrCb(cv::Mat(2, 2, CV_16UC1), y));
}

TEST(ChannelPlanes, SwapExtractSplit)
{
    const cv::Mat c(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    std::vector<cv::Mat> planes;
    ASSERT_TRUE(Calculate::SplitThreeChannels(c, planes));
    cv::Mat swapped;
    // Output channels follow the order in which the planes are passed, so the swap comes from the
    // caller's reversed list.
    ASSERT_TRUE(Calculate::SwapRGBChannels({planes[2], planes[1], planes[0]}, swapped));
    EXPECT_EQ(swapped.at<cv::Vec3b>(1, 1), cv::Vec3b(3, 2, 1));
    cv::Mat kept;
    // Exactly matching planes are needed: two planes, a different size or a different depth are
    // each refused.
    EXPECT_FALSE(Calculate::SwapRGBChannels({planes[0], planes[1]}, kept));
    EXPECT_FALSE(Calculate::SwapRGBChannels({planes[0], planes[1], cv::Mat(3, 2, CV_8UC1)}, kept));
    EXPECT_FALSE(Calculate::SwapRGBChannels({planes[0], planes[1], cv::Mat(2, 2, CV_16UC1)}, kept));
    EXPECT_TRUE(kept.empty());
    cv::Mat ch;
    ASSERT_TRUE(Calculate::ExtractChannel(c, ch, 2));
    EXPECT_EQ(ch.at<uchar>(0, 0), 3);
    // Channel indices start at 0, so 3 is already out of range.
    EXPECT_FALSE(Calculate::ExtractChannel(c, ch, 3));
}

TEST(GammaTables, LevelsPairAndGain)
{
    cv::Mat t;
    // The table spans 0..1000: entry 250 gives 1000 * sqrt(0.25) = 500, and indices above 1000
    // stay at 1000.
    ASSERT_TRUE(Calculate::GammaLUT_BuildLevels(t, 2.0, 1000));
    EXPECT_EQ(t.at<ushort>(0, 250), 500);
    EXPECT_EQ(t.at<ushort>(0, 1000), 1000);
    EXPECT_EQ(t.at<ushort>(0, 60000), 1000);
    cv::Mat a, b;
    ASSERT_TRUE(Calculate::GammaLUT_BuildPair(a, b, 1.0, 1.0));
    EXPECT_EQ(a.at<ushort>(0, 65535), 65535);
    // The second table falls while the first rises, so at the top index it has reached 0.
    EXPECT_EQ(b.at<ushort>(0, 65535), 0);
    EXPECT_FALSE(Calculate::GammaLUT_BuildPair(a, b, 0.0, 1.0));

    // Gain entries are factors looked up by pixel value, not replacement values: 1000 * 0.5 = 500.
    cv::Mat gain(1, 65536, CV_32FC1, cv::Scalar(0.5f));
    cv::Mat dst;
    ASSERT_TRUE(Calculate::ApplyGainLUT16(cv::Mat(2, 2, CV_16UC3, cv::Scalar::all(1000)), dst, gain));
    EXPECT_EQ(dst.at<cv::Vec3w>(0, 0), cv::Vec3w(500, 500, 500));
    cv::Mat identity;
    ASSERT_TRUE(Calculate::GammaLUT_Build(identity, 1.0, false));
    const cv::Mat img = TestImage_Ramp(7, 5, CV_16UC3);
    ASSERT_TRUE(Calculate::ApplyLUT16(img, dst, identity));
    EXPECT_EQ(TestImage_MaxDiff(dst, img), 0.0);
    // The 65536-entry table is meant for 16-bit pixels, and an 8-bit image is refused.
    EXPECT_FALSE(Calculate::ApplyLUT16(TestImage_Ramp(7, 5, CV_8UC1), dst, identity));
}

TEST(TanhWindow, CentreKeptEdgesDimmed)
{
    const cv::Mat img(33, 41, CV_16UC1, cv::Scalar(40000));
    cv::Mat dst;
    ASSERT_TRUE(Calculate::TanhWindow_Multiply(img, dst, 4.0, 0.3));
    EXPECT_EQ(dst.type(), CV_16UC1);
    // Row 16, column 20 is the exact centre of 33 by 41; it may lose at most 0.1 percent, while
    // the corner must fall below 1 percent.
    EXPECT_NEAR(dst.at<ushort>(16, 20), 40000, 40);
    EXPECT_LT(dst.at<ushort>(0, 0), 400);
    EXPECT_FALSE(Calculate::TanhWindow_Multiply(img, dst, 4.0, 0.0));
}

TEST(AutoLevels, MarginsLeftOutOfTheMeasure)
{
    cv::Mat img(1200, 600, CV_8UC1, cv::Scalar(100));
    img(cv::Rect(0, 600, 600, 600)).setTo(150);
    // The border bands hold 0 and 255. If they were measured, the levels would be 0 and 255
    // instead of the 100 and 150 found inside.
    img.rowRange(0, 12).setTo(255);
    img.rowRange(1188, 1200).setTo(0);
    img.colRange(0, 7).setTo(0);
    img.colRange(593, 600).setTo(255);
    cv::Mat dst;
    Calculate::AutoLevels_Inner(img, dst);
    cv::Mat expected;
    ASSERT_TRUE(Calculate::Levels_BlackWhite(img, expected, 100, 150));
    EXPECT_EQ(TestImage_MaxDiff(dst, expected), 0.0);

    // One row more of the band and the measure sees it.
    img.row(12).setTo(255);
    Calculate::AutoLevels_Inner(img, dst);
    EXPECT_GT(TestImage_MaxDiff(dst, expected), 0.0);

    // A margin of two rows would hide the 3000 values here, so levels of 1000 and 3000 show that
    // the measure still reaches them on a small image.
    cv::Mat small(30, 30, CV_16UC1, cv::Scalar(1000));
    small.row(0).setTo(3000);
    small.row(1).setTo(3000);
    Calculate::AutoLevels_Inner(small, dst);
    ASSERT_TRUE(Calculate::Levels_BlackWhite(small, expected, 1000, 3000));
    EXPECT_EQ(TestImage_MaxDiff(dst, expected), 0.0);

    cv::Mat full(40, 40, CV_8UC1, cv::Scalar(0));
    full(cv::Rect(0, 20, 40, 20)).setTo(255);
    Calculate::AutoLevels_Inner(full, dst);
    // An image already spanning 0..255 is handed back without copying: dst shares its pixels, so
    // writing to one changes the other.
    EXPECT_EQ(dst.data, full.data);
}
