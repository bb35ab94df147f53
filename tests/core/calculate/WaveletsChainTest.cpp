// The wavelets dialog's chain: conversions of the controls' positions, the
// neutral test, and each step against the library function it calls.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Wavelets.h"
#include "calculate/Calculate_WaveletsChain.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

// A 16-bit scene with stars and edges, so every step changes something.
cv::Mat Scene16(int rows, int cols, int channels)
{
    // The type carries the channel count, so one helper serves both the mono and the colour tests;
    // note that rows come before columns in the arguments.
    cv::Mat image(rows, cols, CV_16UC(channels));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            for (int c = 0; c < channels; ++c) {
                // The sizes used here keep samples inside 16 bits: with 60 rows, 70 columns and
                // one channel the bound is 8000 + 20700 + 5900 + 20000 = 54600. Clipping seen in a
                // result therefore comes from a processing step, not from the source.
                double v = 8000.0 + 300.0 * x + 100.0 * y * (c + 1);
                if ((x / 7 + y / 5) % 3 == 0)
                    v += 20000.0;
                // Samples are interleaved, so channel c of pixel x sits at x * channels + c.
                image.ptr<ushort>(y)[x * channels + c] = cv::saturate_cast<ushort>(v);
            }
    return image;
}

}  // namespace

TEST(WaveletsChainConversions, PositionsGiveTheChainsValues)
{
    // Positions 0 and 1 share the smallest size, so growth starts at position 2.
    EXPECT_DOUBLE_EQ(WaveletsChain_FineSize(0), 0.4);
    EXPECT_DOUBLE_EQ(WaveletsChain_FineSize(1), 0.4);
    EXPECT_DOUBLE_EQ(WaveletsChain_LargeSize(0), 3.0);
    EXPECT_DOUBLE_EQ(WaveletsChain_LargeSize(1), 3.0);
    // The presets' sizes.
    const double fine[] = {0.4, 0.44, 0.484, 0.5324, 0.5856, 0.6442, 0.7086, 0.7795};
    // Position n maps to entry n - 1, and sizes grow by a factor of 1.1: position 2 gives 0.4 *
    // 1.1 = 0.44. The tolerance is just over half a unit in the fourth decimal, which is the
    // rounding error of the listed numbers.
    for (int n = 1; n <= 8; ++n)
        EXPECT_NEAR(WaveletsChain_FineSize(n), fine[n - 1], 0.00006) << n;
    // Large sizes grow by 8 percent a position from 3.0, so position 12 is 3.0 * 1.08^11 = 6.9949.
    const std::pair<int, double> large[] = {{12, 6.9949}, {14, 8.1589}, {16, 9.5165},
                                            {17, 10.2778}, {18, 11.1001}, {20, 12.9471}};
    for (const auto& [n, size] : large)
        EXPECT_NEAR(WaveletsChain_LargeSize(n), size, 0.00006) << n;

    // Position 0 means off and must be exactly 0, not the 0.4 that the formula for the other
    // positions would give.
    EXPECT_EQ(WaveletsChain_PrefilterSigma(0), 0.0);
    EXPECT_EQ(WaveletsChain_ColorNoiseSigma(0), 0.0);
    for (int n = 1; n <= 80; ++n) {
        // The sigma jumps from 0 to 0.5 at position 1; position 15 gives 1.9.
        EXPECT_DOUBLE_EQ(WaveletsChain_PrefilterSigma(n), n / 10.0 + 0.4) << n;
        EXPECT_DOUBLE_EQ(WaveletsChain_ColorNoiseSigma(n), n / 10.0 + 0.4) << n;
    }
    // Every size the spin box shows (0.4 to 5.0 in tenths) gives 5 x size truncated.
    for (int tenths = 4; tenths <= 50; ++tenths)
        EXPECT_EQ(WaveletsChain_PsfRadius(tenths / 10.0), tenths / 2) << tenths;
    // Odd tenths in the loop above show the truncation, 0.7 giving 3.5 and then 3. These three pin
    // both ends of the range and a whole size.
    EXPECT_EQ(WaveletsChain_PsfRadius(0.4), 2);
    EXPECT_EQ(WaveletsChain_PsfRadius(1.0), 5);
    EXPECT_EQ(WaveletsChain_PsfRadius(5.0), 25);
}

TEST(WaveletsChainValues, NeutralTest)
{
    WaveletsChainValues v;
    EXPECT_TRUE(v.IsNeutral());
    // Switching the step on changes nothing while the noise factor still has its default.
    v.wiener = true;
    EXPECT_TRUE(v.IsNeutral()) << "noise factor 80 is no deconvolution";
    EXPECT_FALSE(v.WienerRuns());
    v.noiseFactor = 79;
    EXPECT_FALSE(v.IsNeutral());
    EXPECT_TRUE(v.WienerRuns());
    // The factor stays at 79 here, so the switch alone must be able to make the values neutral
    // again.
    v.wiener = false;
    EXPECT_TRUE(v.IsNeutral());

    // Pairs a label for the failure message with a function that changes one member. Lambdas
    // without captures convert to this plain function pointer.
    struct Change {
        const char* name;
        void (*apply)(WaveletsChainValues&);
    };
    const Change changes[] = {
        {"fine", [](WaveletsChainValues& c) { c.amountFine = 1; }},
        {"large", [](WaveletsChainValues& c) { c.amountLarge = 1; }},
        {"noise", [](WaveletsChainValues& c) { c.amountNoise = 1; }},
        {"gain", [](WaveletsChainValues& c) { c.gain = 1.01; }},
        {"offset", [](WaveletsChainValues& c) { c.offset = -10; }},
        {"gamma", [](WaveletsChainValues& c) { c.gamma = 1.001; }},
        {"prefilter", [](WaveletsChainValues& c) { c.prefilterSigma = 0.5; }},
        {"shift", [](WaveletsChainValues& c) { c.shiftBlueY = 0.1; }},
        {"saturation", [](WaveletsChainValues& c) { c.saturation = -1; }},
        {"channel gamma", [](WaveletsChainValues& c) { c.gammaG = 1.001; }},
        {"colour noise", [](WaveletsChainValues& c) { c.colorNoiseSigma = 0.5; }},
    };
    for (const Change& change : changes) {
        // Fresh default values for each entry keep the changes from adding up, so a member that
        // IsNeutral overlooks is caught by its own entry.
        WaveletsChainValues c;
        change.apply(c);
        EXPECT_FALSE(c.IsNeutral()) << change.name;
    }
}

// Each step of the chain is the library function the dialog names, in order.
TEST(WaveletsChainApply, StepsAreTheLibraryFunctionsInOrder)
{
    const cv::Mat source = Scene16(60, 70, 1);
    WaveletsChainValues v;
    v.offset = 500;
    v.gain = 1.14;
    v.gamma = 1.3;
    v.prefilterSigma = 0.8;
    v.wiener = true;
    v.noiseFactor = 75;
    v.psfRadius = 5;
    v.amountFine = 60;
    v.amountLarge = 3;
    v.amountNoise = 2;
    v.sizeFine = WaveletsChain_FineSize(1);
    v.sizeLarge = WaveletsChain_LargeSize(12);
    v.noiseMode = 2;

    cv::Mat w, g, blurred, deconvolved, expected, model;
    // The reference is built by hand in the order levels, gamma, prefilter blur, Wiener, wavelets.
    // Each step rounds or clips its own output, so another order would give other samples and fail
    // the exact comparison below.
    ASSERT_TRUE(ApplyOffsetGain(source, w, 500, 1.14, false));
    ASSERT_TRUE(Gamma_ApplyLUT(w, g, 1.3));
    cv::GaussianBlur(g, blurred, cv::Size(0, 0), 0.8, 0.8, cv::BORDER_REFLECT_101);
    // The kernel is built from the same radius as v.psfRadius and normalized before the
    // deconvolution uses it.
    const cv::Mat kernel = Kernel_NormalizeToFloat(PSF_FromModel(model, 5, 30));
    ASSERT_TRUE(Deconvolution_Wiener_Main(blurred, deconvolved, kernel, float(Wiener_NoiseFactorToK(75)), 1.0));
    WaveletsMono_V2(deconvolved, expected, 60, 3, 2, v.sizeFine, v.sizeLarge, 2);

    // Both flags are switched together, and the result must match the reference to the last bit
    // either way.
    for (bool threaded : {false, true}) {
        cv::Mat out;
        ASSERT_EQ(WaveletsChain_Apply(source, out, v, threaded, threaded), WaveletsChainResult::Done);
        ASSERT_EQ(out.type(), CV_16UC1);
        EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0) << threaded;
    }

    // Without Wiener and layers, only levels, gamma and the blur.
    WaveletsChainValues levels = v;
    // The noise factor of 75 stays in the copy and must have no effect once the switch is off. The
    // expected image is then the intermediate result taken before the deconvolution.
    levels.wiener = false;
    levels.amountFine = levels.amountLarge = levels.amountNoise = 0;
    cv::Mat out;
    ASSERT_EQ(WaveletsChain_Apply(source, out, levels, false, false), WaveletsChainResult::Done);
    EXPECT_EQ(TestImage_MaxDiff(out, blurred), 0.0);
}

TEST(WaveletsChainApply, ColourValuesGoToTheColourWavelets)
{
    const cv::Mat source = Scene16(40, 50, 3);
    WaveletsChainValues v;
    v.amountFine = 80;
    // The chain has one saturation value, which has to reach both the a and the b argument of
    // Wavelets_V2.
    v.saturation = 15;
    v.offsetR = 512;
    v.gainG = 1.06;
    v.gammaB = 1.14;
    v.shiftRedX = 0.5;
    v.shiftRedY = -1.0;
    v.shiftBlueX = -0.5;
    v.colorNoiseSigma = WaveletsChain_ColorNoiseSigma(15);
    cv::Mat expected;
    // The literals follow the argument order of Wavelets_V2. Members left unset in v must act like
    // the neutral numbers here, for example a fine size of 0.4 and a vertical blue shift of 0; the
    // last value, 1.9, is position 15 converted.
    Wavelets_V2(source, expected, 80, 0, 0, 0.4, 3.0, 1, 15, 15, 512, 0, 0, 1, 1.06, 1, 1, 1, 1.14, 0.5, -1.0, -0.5,
                0.0, 1.9);
    cv::Mat out;
    ASSERT_EQ(WaveletsChain_Apply(source, out, v, false, false), WaveletsChainResult::Done);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);
}

TEST(WaveletsChainApply, EightBitsAreWorkedAs16AndRefusalsLeaveTheOutput)
{
    const cv::Mat eight = TestImage_Ramp(30, 20, CV_8UC1);
    WaveletsChainValues v;
    // On the 16-bit scale 257 is exactly one 8-bit level, so an offset applied before widening
    // would give a very different image.
    v.offset = 257;
    cv::Mat out;
    ASSERT_EQ(WaveletsChain_Apply(eight, out, v, false, false), WaveletsChainResult::Done);
    cv::Mat expected;
    // Widening and offset in one step: level 10 becomes 10 * 257 + 257 = 2827, and level 255
    // saturates at 65535.
    eight.convertTo(expected, CV_16U, 257.0, 257.0);
    EXPECT_EQ(TestImage_MaxDiff(out, expected), 0.0);

    cv::Mat untouched(3, 3, CV_16UC1, cv::Scalar(7));
    // Keeping the data pointer reveals a reallocation that would leave the size and the values
    // looking the same.
    const uchar* before = untouched.data;
    EXPECT_EQ(WaveletsChain_Apply(cv::Mat(), untouched, v, false, false), WaveletsChainResult::Refused);
    EXPECT_EQ(WaveletsChain_Apply(cv::Mat(5, 5, CV_32FC1, cv::Scalar(1)), untouched, v, false, false),
              WaveletsChainResult::Refused);
    WaveletsChainValues flat;
    flat.gamma = 0.0;
    // A gamma of zero is refused before the output is touched, even though the image itself is
    // valid.
    EXPECT_EQ(WaveletsChain_Apply(Scene16(8, 8, 1), untouched, flat, false, false), WaveletsChainResult::Refused);
    // The model PSF of radius 25 (59 pixels) does not fit a 40 x 40 region.
    WaveletsChainValues wiener;
    wiener.wiener = true;
    wiener.noiseFactor = 70;
    wiener.psfRadius = 25;
    // A failed deconvolution has its own result code, distinct from Refused, and must leave the
    // output alone as well.
    EXPECT_EQ(WaveletsChain_Apply(Scene16(40, 40, 1), untouched, wiener, false, false),
              WaveletsChainResult::WienerFailed);
    EXPECT_EQ(untouched.data, before);
    EXPECT_EQ(untouched.at<ushort>(1, 1), 7);
}
