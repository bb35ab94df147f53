// The rotation tools' chain: the batch's white balance, the depth change,
// the preset and the angle, the colour change, against the library calls
// they are made of.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_RotationChain.h"
#include "calculate/Calculate_Tone.h"
#include "support/TestImages.h"

namespace {

// The chain without the white balance, as the batch's rotation step takes it.
bool Rotate(const cv::Mat& image, cv::Mat& out, int preset, double angle, bool keepSize, int fill, int depthCode,
            int colourCode)
{
    // Depth code 1 ends in 8 bits, 2 in 16 bits and 0 keeps the depth. Colour code 1 gives grey, 2
    // three channels and 0 no change. Preset 5 adds no turn of its own, so the angle alone counts.
    RotationChainValues v;
    v.preset = preset;
    v.angle = angle;
    v.keepSize = keepSize;
    v.fill = fill;
    v.depthCode = depthCode;
    v.colourCode = colourCode;
    return Calculate::RotationChain_Apply(image, out, v);
}

// Regions under 36 pixels give way to the balance's own centre region;
// strengths mix balanced and unbalanced.
TEST(RotationChain, WhiteBalanceRegionAndStrength)
{
    // Channel 2 is halved and lifted, 200 becoming 120, so that the image has a colour cast for
    // the balance to act on.
    cv::Mat image = TestImage_Random(80, 60, CV_8UC3, 8);
    image.forEach<cv::Vec3b>([](cv::Vec3b& p, const int*) { p[2] = cv::saturate_cast<uchar>(p[2] / 2 + 20); });
    cv::Mat out, direct;
    // 5 x 7 is 35 pixels, one short, so the result must match the call with an empty region. The 6
    // x 6 region below has exactly 36 and is used as given.
    ASSERT_TRUE(Calculate::RotationChain_WhiteBalance(image, out, 1.0, cv::Rect(10, 10, 5, 7)));
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(), 1.0f));
    EXPECT_TRUE(TestImage_Same(out, direct));
    ASSERT_TRUE(Calculate::RotationChain_WhiteBalance(image, out, 1.0, cv::Rect(10, 10, 6, 6)));
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(10, 10, 6, 6), 1.0f));
    EXPECT_TRUE(TestImage_Same(out, direct));
    // Cut to the image first.
    ASSERT_TRUE(Calculate::RotationChain_WhiteBalance(image, out, 1.0, cv::Rect(74, 50, 20, 20)));
    // The image is 80 wide and 60 high, so from (74, 50) only 6 columns and 10 rows of the 20 x 20
    // region remain.
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(74, 50, 6, 10), 1.0f));
    EXPECT_TRUE(TestImage_Same(out, direct));

    // This full balance over the default region is the balanced share for both strengths below.
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(image, direct, cv::Rect(), 1.0f));
    ASSERT_TRUE(Calculate::RotationChain_WhiteBalance(image, out, 0.0, cv::Rect()));
    EXPECT_TRUE(TestImage_Same(out, image));
    cv::Mat mixed;
    // The strength is the balanced image's weight: a balanced 200 over an original 100 gives 190
    // at 0.9.
    cv::addWeighted(direct, 0.9, image, 0.1, 0, mixed);
    ASSERT_TRUE(Calculate::RotationChain_WhiteBalance(image, out, 0.9, cv::Rect()));
    EXPECT_TRUE(TestImage_Same(out, mixed));

    // A single-channel image is refused, and the preset pixel shows that a refusal leaves the
    // output alone.
    cv::Mat untouched = cv::Mat(1, 1, CV_8UC1, cv::Scalar(3));
    EXPECT_FALSE(Calculate::RotationChain_WhiteBalance(TestImage_Ramp(40, 30, CV_8UC1), untouched, 1.0, cv::Rect()));
    EXPECT_EQ(untouched.at<uchar>(0, 0), 3);
}

// The fill level follows the depth conversion: it shows in the corners a
// 30-degree turn uncovers.
TEST(RotationChain, FillLevelFollowsTheDepth)
{
    struct Row {
        int type;
        int fill;
        int depthCode;
        int corner;
        int outDepth;
    };
    // Between 8 and 16 bits the level scales by 257: 128 becomes 32896, 65535 becomes 255, and
    // 32767 / 257 = 127.5 ends as 127. With code 0, or code 2 on an image already in 16 bits, it
    // stays as given.
    const Row rows[] = {{CV_16UC1, 32767, 1, 127, CV_8U}, {CV_16UC1, 65535, 1, 255, CV_8U},
                        {CV_8UC1, 128, 2, 32896, CV_16U}, {CV_8UC1, 128, 0, 128, CV_8U},
                        {CV_16UC1, 32767, 0, 32767, CV_16U}, {CV_16UC1, 32767, 2, 32767, CV_16U}};
    for (const Row& row : rows) {
        // The flat 10 differs from each expected corner, before and after the depth change, so the
        // corner can match only through the fill.
        const cv::Mat image(60, 80, row.type, cv::Scalar(10));
        cv::Mat out;
        ASSERT_TRUE(Rotate(image, out, 5, 30, true, row.fill, row.depthCode, 0));
        ASSERT_EQ(out.depth(), row.outDepth);
        EXPECT_EQ(out.size(), image.size());
        // at<> reads memory as the type it is given without converting, so the depth has to be
        // asserted before the branch is chosen.
        const double corner = out.depth() == CV_8U ? out.at<uchar>(0, 0) : out.at<ushort>(0, 0);
        EXPECT_EQ(corner, row.corner) << row.fill << " " << row.depthCode;
    }
}

TEST(RotationChain, ColourCodesAndGrownFrame)
{
    const cv::Mat mono = TestImage_Random(40, 30, CV_8UC1, 1);
    cv::Mat out;
    // With preset 5 and angle 0 nothing is turned, which leaves the colour change alone to
    // compare: each of the three planes must still be the grey image.
    ASSERT_TRUE(Rotate(mono, out, 5, 0, true, 0, 0, 2));
    ASSERT_EQ(out.type(), CV_8UC3);
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    for (const cv::Mat& plane : planes)
        EXPECT_TRUE(TestImage_Same(plane, mono));
    const cv::Mat colour = TestImage_Random(40, 30, CV_16UC3, 2);
    ASSERT_TRUE(Rotate(colour, out, 5, 0, true, 0, 0, 1));
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(TestImage_Same(out, grey));
    // Asking for grey on an image that is grey already changes nothing.
    ASSERT_TRUE(Rotate(mono, out, 5, 0, true, 0, 0, 1));
    EXPECT_TRUE(TestImage_Same(out, mono));

    // Without keepSize the canvas grows to hold the turned image: 40 x 30 at 30 degrees needs
    // about 40 * 0.87 + 30 * 0.5 = 50 columns and 46 rows.
    ASSERT_TRUE(Rotate(mono, out, 5, 30, false, 0, 0, 0));
    EXPECT_GT(out.cols, mono.cols);
    EXPECT_GT(out.rows, mono.rows);
    cv::Mat direct;
    ASSERT_TRUE(Calculate::RotateMat_Main(mono, direct, 5, 30, false, 0));
    EXPECT_TRUE(TestImage_Same(out, direct));
}

// -180 is 180, and a preset adds to the angle.
TEST(RotationChain, PresetAndAngleAddUp)
{
    const cv::Mat image = TestImage_Random(40, 30, CV_8UC3, 6);
    cv::Mat a, b;
    ASSERT_TRUE(Rotate(image, a, 5, -180, true, 0, 0, 0));
    ASSERT_TRUE(Rotate(image, b, 5, 180, true, 0, 0, 0));
    EXPECT_TRUE(TestImage_Same(a, b));
    // Preset 1 stands for 90 degrees and preset 0 for 180, so 90 + 90 must equal preset 0 with no
    // angle.
    ASSERT_TRUE(Rotate(image, a, 1, 90, true, 0, 0, 0));
    ASSERT_TRUE(Rotate(image, b, 0, 0, true, 0, 0, 0));
    EXPECT_TRUE(TestImage_Same(a, b));
    // Flipping about both axes is a half turn made without the chain. It keeps the two results
    // from agreeing on the same wrong turn.
    cv::flip(image, b, -1);
    EXPECT_TRUE(TestImage_Same(a, b));
}

// One turn, asked of the chain with angle and of the library with libraryAngle. The two differ
// just where the library needs the positive form, as with -180 and 180.
struct TurnRow {
    int preset;
    double angle;
    bool keepSize;
    // The angle RotateMat_Main is given for the same turn.
    double libraryAngle;
};

class RotationChainTurns : public ::testing::TestWithParam<TurnRow>
{
};

// Every preset, exact and free angles, on the image's canvas or the one
// holding it, equal RotateMat_Main; -90 onto the larger canvas is the
// quarter turn 270, which the library alone refuses.
TEST_P(RotationChainTurns, EqualRotateMatMain)
{
    const TurnRow row = GetParam();
    for (int type : {CV_8UC1, CV_16UC3}) {
        // An odd width and an even height put the centre on a pixel in one direction and between
        // two pixels in the other.
        const cv::Mat image = TestImage_Random(37, 26, type, 12);
        cv::Mat out, expected;
        // The fill of 40 is handed to both calls, so a level lost on one side would show in the
        // uncovered corners.
        ASSERT_TRUE(Rotate(image, out, row.preset, row.angle, row.keepSize, 40, 0, 0)) << row.angle;
        ASSERT_TRUE(Calculate::RotateMat_Main(image, expected, row.preset, row.libraryAngle, row.keepSize, 40));
        EXPECT_TRUE(TestImage_Same(out, expected)) << row.preset << " " << row.angle << " " << row.keepSize;
    }
}

// The -90 row appears on both canvases: with the size kept the library takes -90 itself, on the
// larger canvas it has to be given 270. The last row adds 120 to the preset's 90, a turn of 210
// degrees.
INSTANTIATE_TEST_SUITE_P(Rows, RotationChainTurns,
                         ::testing::Values(TurnRow{0, 0, true, 0}, TurnRow{1, 0, false, 0}, TurnRow{2, 15, true, 15},
                                           TurnRow{3, 0, true, 0}, TurnRow{4, -30, false, -30},
                                           TurnRow{5, 45, false, 45}, TurnRow{5, -90, true, -90},
                                           TurnRow{5, -90, false, 270}, TurnRow{5, -180, false, 180},
                                           TurnRow{1, 120, false, 120}));

TEST(RotationChain, MinusNinetyOntoTheLargerCanvasIsTheQuarterTurn)
{
    const cv::Mat image = TestImage_Random(30, 20, CV_8UC1, 3);
    cv::Mat library;
    // This refusal is why the expected image below is built by hand instead of with
    // RotateMat_Main.
    EXPECT_FALSE(Calculate::RotateMat_Main(image, library, 5, -90, false, 0));
    cv::Mat out, turned;
    ASSERT_TRUE(Rotate(image, out, 5, -90, false, 0, 0, 0));
    // Transposing and then flipping top to bottom is a quarter turn counter-clockwise: the top
    // right pixel, column 29 of row 0, moves to row 29 and then to row 0, the top left.
    cv::transpose(image, turned);
    cv::flip(turned, turned, 0);
    EXPECT_TRUE(TestImage_Same(out, turned));
}

// The balance comes first and is told; a grey image is turned unbalanced.
TEST(RotationChain, BalanceThenTurnAndItsFlag)
{
    cv::Mat colour = TestImage_Random(50, 40, CV_16UC3, 5);
    colour.forEach<cv::Vec3w>([](cv::Vec3w& p, const int*) { p[0] = cv::saturate_cast<ushort>(p[0] / 3); });
    RotationChainValues v;
    v.whiteBalance = true;
    v.balanceStrength = 0.8;
    v.balanceRegion = cv::Rect(5, 5, 20, 20);
    v.preset = 1;
    v.depthCode = 1;
    cv::Mat out, balanced, expected;
    bool done = false;
    ASSERT_TRUE(Calculate::RotationChain_Apply(colour, out, v, &done));
    EXPECT_TRUE(done);
    // The expected image is made in the chain's order: the balance works on the 16-bit samples,
    // and the turn and the change to 8 bits follow. Converting first would round the samples
    // before they are balanced.
    ASSERT_TRUE(Calculate::RotationChain_WhiteBalance(colour, balanced, 0.8, cv::Rect(5, 5, 20, 20)));
    ASSERT_TRUE(Rotate(balanced, expected, 1, 0, true, 0, 1, 0));
    EXPECT_TRUE(TestImage_Same(out, expected));

    const cv::Mat grey = TestImage_Random(50, 40, CV_8UC1, 6);
    // The flag starts as true, so reading false afterwards proves that the chain writes it even
    // when no balance is done.
    done = true;
    ASSERT_TRUE(Calculate::RotationChain_Apply(grey, out, v, &done));
    EXPECT_FALSE(done);
    ASSERT_TRUE(Rotate(grey, expected, 1, 0, true, 0, 1, 0));
    EXPECT_TRUE(TestImage_Same(out, expected));
}

TEST(RotationChain, EmptyImageOrRefusedTurnLeavesTheOutput)
{
    // The small filled matrix is shared by both refusals, so a new size or pixel value from either
    // would be seen at the end.
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(6));
    EXPECT_FALSE(Rotate(cv::Mat(), out, 5, 30, true, 0, 0, 0));
    // The image is valid here, and the call fails for its 300 degrees onto the larger canvas.
    EXPECT_FALSE(Rotate(TestImage_Random(20, 10, CV_8UC1, 1), out, 5, 300, false, 0, 0, 0));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    EXPECT_EQ(out.at<uchar>(0, 0), 6);
}

}  // namespace
