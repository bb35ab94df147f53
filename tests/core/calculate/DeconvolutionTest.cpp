/*
 * Blurs a synthetic star field with a known kernel and checks that each restoration method brings
 * it closer to the sharp original, by root mean square error away from the borders. Around that,
 * small hand-made images and kernels pin down the rules of the building blocks: which sizes and
 * types are refused, how even kernels are padded, where a kernel's centre lies and how the
 * transforms are scaled. A refused call must return false and leave its output alone, so such
 * calls get a small marked matrix that is inspected afterwards. Exact comparisons stand where two
 * routes must agree bit for bit, tolerances where float rounding comes in.
 */
#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QFuture>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Psf.h"
#include "support/TestImages.h"

namespace {

// A sharp star field: a faint sky with a few narrow stars of different brightness.
cv::Mat StarField16(int size)
{
    cv::Mat f(size, size, CV_32FC1, cv::Scalar(1500));
    // Each row is x, y and peak height. The loops below write 4 pixels to every side without a
    // bounds check, and the largest coordinate is 100, so size must be at least 105. The brightest
    // peak is 1500 + 50000 = 51500, which fits 16 bits without clipping.
    const int stars[][3] = {{20, 25, 40000}, {60, 30, 25000}, {90, 70, 50000}, {35, 95, 15000},
                            {70, 100, 30000}, {100, 20, 20000}, {50, 60, 45000}};
    // With a sigma of 0.7 the Gaussian has dropped to about exp(-16.3) at 4 pixels, less than 0.01
    // grey levels even for the brightest star, so cutting it off there leaves no visible step.
    for (const auto& s : stars)
        for (int y = -4; y <= 4; ++y)
            for (int x = -4; x <= 4; ++x)
                f.at<float>(s[1] + y, s[0] + x) += s[2] * std::exp(-(x * x + y * y) / (2 * 0.7 * 0.7));
    cv::Mat out;
    f.convertTo(out, CV_16U);
    return out;
}

// Returns float so that the blur carries no rounding; callers that need 16 bits convert
// afterwards. The kernel is brought to float by the same function the restoration tests use, and
// the anchor (-1, -1) means its centre.
cv::Mat Blurred(const cv::Mat& sharp, const cv::Mat& psf16)
{
    cv::Mat k = Calculate::Kernel_NormalizeToFloat(psf16), f, out;
    sharp.convertTo(f, CV_32F);
    cv::filter2D(f, out, CV_32F, k, cv::Point(-1, -1), 0, cv::BORDER_DEFAULT);
    return out;
}

// Root mean square difference without a 12 pixel frame, where the border handling of blur and
// restoration would dominate. Both inputs go to double first, so a 16-bit image can be compared
// with a float one. They must have the same size, with more than 24 pixels each way; 128 x 128
// leaves 104 x 104.
double InnerRms(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat fa, fb;
    a.convertTo(fa, CV_64F);
    b.convertTo(fb, CV_64F);
    const cv::Rect inner(12, 12, a.cols - 24, a.rows - 24);
    return cv::norm(fa(inner), fb(inner), cv::NORM_L2) / std::sqrt(double(inner.area()));
}

// The sharp image, the kernel, and the blurred result twice: unrounded for the functions tested on
// float planes, and rounded to 16 bits for the Van Cittert task.
struct Scene {
    cv::Mat sharp, psf, blurred32, blurred16;
};

Scene MakeScene()
{
    Scene s;
    s.sharp = StarField16(128);
    Calculate::PSF_FromModel(s.psf, 2, 30);
    s.blurred32 = Blurred(s.sharp, s.psf);
    s.blurred32.convertTo(s.blurred16, CV_16U);
    return s;
}

} // namespace

TEST(VanCittert, ZeroIterationsConvertsAndRejects)
{
    const cv::Mat img = TestImage_Ramp(31, 17, CV_16UC3);
    cv::Mat psf;
    Calculate::PSF_FromModel(psf, 2, 30);
    cv::Mat out;
    ASSERT_TRUE(Calculate::VanCittert_Task(img, out, psf, 0, 1.0));
    EXPECT_EQ(out.type(), CV_16UC3);
    // The infinity norm is the largest difference of any pixel in any channel, so 0.0 means an
    // identical copy.
    EXPECT_EQ(cv::norm(out, img, cv::NORM_INF), 0.0);

    // Its size and type differ from what a successful call on img would produce, so two remaining
    // rows show that no refusal reallocated the output.
    cv::Mat untouched(2, 2, CV_8UC1, cv::Scalar(3));
    // Four refusals follow: a three-channel kernel, an empty image, an empty kernel, and a kernel
    // of zeros, whose sum of 0 cannot be scaled to 1.
    const cv::Mat psf3(5, 5, CV_16UC3, cv::Scalar::all(100));
    EXPECT_FALSE(Calculate::VanCittert_Task(img, untouched, psf3, 3, 1.0));
    EXPECT_FALSE(Calculate::VanCittert_Task(cv::Mat(), untouched, psf, 3, 1.0));
    EXPECT_FALSE(Calculate::VanCittert_Task(img, untouched, cv::Mat(), 3, 1.0));
    EXPECT_FALSE(Calculate::VanCittert_Task(img, untouched, cv::Mat::zeros(5, 5, CV_16UC1), 3, 1.0));
    EXPECT_EQ(untouched.rows, 2);
}

TEST(VanCittert, ColourChannelsFilteredAlikeAndEightBitStaysOnItsScale)
{
    cv::Mat psf;
    Calculate::PSF_FromModel(psf, 1, 30);
    const cv::Mat grey = TestImage_Ramp(40, 30, CV_16UC1);
    cv::Mat colour, outGrey, outColour;
    // Three equal channels must each give exactly the single-channel result; any mixing between
    // channels or a different rounding path for colour would show as a non-zero norm.
    cv::merge(std::vector<cv::Mat>{grey, grey, grey}, colour);
    ASSERT_TRUE(Calculate::VanCittert_Task(grey, outGrey, psf, 4, 0.8));
    ASSERT_TRUE(Calculate::VanCittert_Task(colour, outColour, psf, 4, 0.8));
    std::vector<cv::Mat> planes;
    cv::split(outColour, planes);
    for (const cv::Mat& p : planes)
        EXPECT_EQ(cv::norm(p, outGrey, cv::NORM_INF), 0.0);

    const cv::Mat s = MakeScene().blurred16;
    cv::Mat s8, out8;
    // 65535 / 257 = 255, so this maps the full 16-bit range onto the full 8-bit range.
    s.convertTo(s8, CV_8U, 1.0 / 257.0);
    ASSERT_TRUE(Calculate::VanCittert_Task(s8, out8, psf, 3, 1.0));
    EXPECT_EQ(out8.type(), CV_16UC1);
    double inMax = 0, maxVal = 0;
    cv::minMaxLoc(s8, nullptr, &inMax);
    cv::minMaxLoc(out8, nullptr, &maxVal);
    // The result is stored in 16 bits but keeps the 8-bit scale. Sharpening raises the peak above
    // the input's, while a stretch to the 16-bit range would multiply it by about 257 and break
    // the upper limit of 4 times.
    EXPECT_GT(maxVal, inMax);
    EXPECT_LT(maxVal, 4 * inMax);
}

TEST(Restoration, EachMethodBringsTheStarFieldCloser)
{
    const Scene s = MakeScene();
    const double blurredError = InnerRms(s.blurred32, s.sharp);
    // Guards the comparisons below: if the blur hardly changed the image, beating 0.7 times its
    // error would prove little.
    ASSERT_GT(blurredError, 300.0);

    cv::Mat vc;
    ASSERT_TRUE(Calculate::VanCittert_Task(s.blurred16, vc, s.psf, 15, 1.0));
    EXPECT_LT(InnerRms(vc, s.sharp), 0.7 * blurredError);

    // The two frequency methods get the kernel already normalised to float, whereas the Van
    // Cittert and Richardson-Lucy calls take the kernel as the model made it.
    const cv::Mat k = Calculate::Kernel_NormalizeToFloat(s.psf);
    cv::Mat wiener;
    // By the power-of-ten rule tested further down, a factor of 50 gives K = 10^((50 - 90) / 10) =
    // 1e-4.
    ASSERT_TRUE(Calculate::Wiener_FrequencyDivide(s.blurred32, wiener, k,
                                                  static_cast<float>(Calculate::Wiener_NoiseFactorToK(50))));
    ASSERT_EQ(wiener.size(), s.sharp.size());
    EXPECT_LT(InnerRms(wiener, s.sharp), 0.7 * blurredError);

    cv::Mat basic;
    ASSERT_TRUE(Calculate::Deconvolution_BasicPlane(s.blurred32, basic, k, 1e-3));
    EXPECT_LT(InnerRms(basic, s.sharp), 0.7 * blurredError);

    // The plane as the colour driver passes it: scaled to 0..1 with a small offset.
    cv::Mat plane, rl;
    // Richardson-Lucy divides by the re-blurred estimate, so the plane should stay above zero. The
    // offset of 1e-6 amounts to only 0.07 grey levels once the result is multiplied back by 65535.
    s.blurred32.convertTo(plane, CV_32F, 1.0 / 65535.0, 1e-6);
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(plane, rl, s.psf, 30, 0.0));
    EXPECT_LT(InnerRms(rl * 65535.0, s.sharp), 0.7 * blurredError);
    cv::Mat rlReg;
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(plane, rlReg, s.psf, 30, 0.002));
    // The regularised run, like the flat variant below, only has to beat the blurred image, a
    // looser limit than the factor 0.7 used above.
    EXPECT_LT(InnerRms(rlReg * 65535.0, s.sharp), blurredError);

    cv::Mat flat;
    ASSERT_TRUE(Calculate::Deconvolution_RLucyFlat(plane, flat, s.psf, 40));
    EXPECT_LT(InnerRms(flat * 65535.0, s.sharp), blurredError);
}

TEST(FrequencyDivision, KernelChecksAndOddPadding)
{
    const cv::Mat img = TestImage_Ramp(40, 30, CV_16UC1);
    cv::Mat untouched(1, 1, CV_32FC1, cv::Scalar(9)), out;
    // The refused kernels are one of 2 x 2, one with 41 columns for an image 40 wide, one with
    // three channels, and an empty one.
    const cv::Mat k2 = cv::Mat::ones(2, 2, CV_32FC1) / 4;
    const cv::Mat wide = cv::Mat::ones(5, 41, CV_32FC1) / 205;
    const cv::Mat k3c(3, 3, CV_32FC3, cv::Scalar::all(1));
    for (const cv::Mat& bad : {k2, wide, k3c, cv::Mat()}) {
        EXPECT_FALSE(Calculate::Wiener_FrequencyDivide(img, untouched, bad, 1e-3f));
        EXPECT_FALSE(Calculate::Deconvolution_BasicPlane(img, untouched, bad, 1e-3));
    }
    const cv::Mat img3(30, 40, CV_16UC3, cv::Scalar::all(1000));
    EXPECT_FALSE(Calculate::Wiener_FrequencyDivide(img3, untouched, cv::Mat::ones(3, 3, CV_32F) / 9, 1e-3f));
    EXPECT_FALSE(Calculate::Wiener_FrequencyDivide(cv::Mat(2, 40, CV_32FC1, cv::Scalar(1)), untouched,
                                                   cv::Mat::ones(3, 3, CV_32F) / 9, 1e-3f));
    EXPECT_EQ(untouched.at<float>(0, 0), 9.0f);

    // An even kernel must act as if a zero row and column were added at the bottom and right: 4 x
    // 4 becomes 5 x 5 with its centre at (2, 2). Padding at the top and left instead would shift
    // the result by a pixel and break the exact match with k5.
    cv::Mat k4 = cv::Mat::zeros(4, 4, CV_32FC1);
    k4(cv::Rect(0, 0, 3, 3)).setTo(1.0f / 9);
    // A cv::Mat assignment shares pixels, so only a clone can reveal that the padding wrote into
    // the caller's kernel.
    const cv::Mat k4Copy = k4.clone();
    cv::Mat k5 = cv::Mat::zeros(5, 5, CV_32FC1);
    k4.copyTo(k5(cv::Rect(0, 0, 4, 4)));
    cv::Mat a, b;
    ASSERT_TRUE(Calculate::Wiener_FrequencyDivide(img, a, k4, 1e-3f));
    ASSERT_TRUE(Calculate::Wiener_FrequencyDivide(img, b, k5, 1e-3f));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(k4, k4Copy, cv::NORM_INF), 0.0);
    ASSERT_TRUE(Calculate::Deconvolution_BasicPlane(img, a, k4, 1e-3));
    ASSERT_TRUE(Calculate::Deconvolution_BasicPlane(img, b, k5, 1e-3));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

TEST(FrequencyDivision, LargeKGivesNearZeroAndDeltaKernelKeepsImage)
{
    const cv::Mat img = TestImage_Ramp(37, 23, CV_16UC1);
    cv::Mat out;
    // K stands in the denominator next to the squared kernel spectrum, which is at most about 1
    // here. At 1e12 it swamps that term and presses the whole image towards zero.
    ASSERT_TRUE(Calculate::Wiener_FrequencyDivide(img, out, cv::Mat::ones(5, 5, CV_32F) / 25, 1e12f));
    EXPECT_EQ(out.size(), img.size());
    EXPECT_EQ(out.type(), CV_32FC1);
    EXPECT_LT(cv::norm(out, cv::NORM_INF), 1e-3);

    // A single 1 at the centre has a spectrum of magnitude 1 everywhere, so dividing by it must
    // give the image back. A wrong centre would show as a shifted ramp.
    cv::Mat delta = cv::Mat::zeros(5, 5, CV_32FC1);
    delta.at<float>(2, 2) = 1.0f;
    cv::Mat f;
    img.convertTo(f, CV_32F);
    ASSERT_TRUE(Calculate::Deconvolution_BasicPlane(img, out, delta, 1e-6));
    EXPECT_LT(cv::norm(out, f, cv::NORM_INF), 0.05);
}

TEST(ConvolutionDFT, SizeRulesAndCentredDelta)
{
    cv::Mat img;
    TestImage_Ramp(31, 20, CV_16UC1).convertTo(img, CV_32F);
    cv::Mat out(1, 1, CV_32FC1, cv::Scalar(5));
    // Refused in turn: a 6 x 6 kernel, an image of only 6 rows, and a kernel of 21 rows for an
    // image of 20. A 7 x 7 kernel is accepted below.
    EXPECT_FALSE(Calculate::ConvolutionDFT(img, cv::Mat::ones(6, 6, CV_32F), out));
    EXPECT_FALSE(Calculate::ConvolutionDFT(img.rowRange(0, 6), cv::Mat::ones(3, 3, CV_32F), out));
    EXPECT_FALSE(Calculate::ConvolutionDFT(img, cv::Mat::ones(21, 7, CV_32F), out));
    EXPECT_EQ(out.rows, 1);

    cv::Mat delta = cv::Mat::zeros(7, 7, CV_32FC1);
    delta.at<float>(3, 3) = 1.0f;
    ASSERT_TRUE(Calculate::ConvolutionDFT(img, delta, out));
    EXPECT_EQ(out.size(), img.size());
    EXPECT_LT(cv::norm(out, img, cv::NORM_INF), 0.05);

    // Inside the image a box kernel agrees with a plain zero-border correlation.
    const cv::Mat box = cv::Mat::ones(7, 7, CV_32FC1) / 49;
    cv::Mat expected;
    // The norm below covers the whole output, edges included, so the transform must treat pixels
    // outside the image as zero and not wrap round to the opposite side.
    cv::filter2D(img, expected, -1, box, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
    ASSERT_TRUE(Calculate::ConvolutionDFT(img, box, out));
    EXPECT_LT(cv::norm(out, expected, cv::NORM_INF), 0.05);
}

// One row of the parameterised test: the noise factor s and the K expected for it.
struct NoiseFactorCase {
    int s;
    double k;
};

class WienerNoiseFactor : public ::testing::TestWithParam<NoiseFactorCase> {};

TEST_P(WienerNoiseFactor, PowerOfTen)
{
    const NoiseFactorCase c = GetParam();
    // The tolerance is relative because the expected values run from 1e-9 to 10; one fixed
    // tolerance could not suit both ends. The rule is 10^((s - 90) / 10), so 70 gives 0.01.
    EXPECT_NEAR(Calculate::Wiener_NoiseFactorToK(c.s), c.k, c.k * 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Values, WienerNoiseFactor,
                         ::testing::Values(NoiseFactorCase{90, 1.0}, NoiseFactorCase{80, 0.1},
                                           NoiseFactorCase{100, 10.0}, NoiseFactorCase{0, 1e-9},
                                           NoiseFactorCase{70, 0.01}));

// A plain test that doesn't use the fixture. The instantiated cases carry the prefix Values/,
// which keeps the two suites apart although they share a name.
TEST(WienerNoiseFactor, NinetyIsExactlyOne)
{
    EXPECT_EQ(Calculate::Wiener_NoiseFactorToK(90), 1.0);
}

TEST(DftSupport, ShiftQuadrantsAndRoundTrip)
{
    // The quadrants are 1 x 2 here and swap diagonally: 1, 2 from the top left ends at the bottom
    // right, and 7, 8 takes its place.
    const cv::Mat m = (cv::Mat_<float>(2, 4) << 1, 2, 3, 4, 5, 6, 7, 8);
    cv::Mat s;
    Calculate::DFT_ShiftQuadrants(m, s);
    const cv::Mat shifted = (cv::Mat_<float>(2, 4) << 7, 8, 5, 6, 3, 4, 1, 2);
    EXPECT_EQ(cv::norm(s, shifted, cv::NORM_INF), 0.0);

    // With odd sizes the quadrants are 3 / 2 = 1 pixel wide, so only 1 with 5 and 2 with 4 change
    // places; the last row and column stay where they are.
    const cv::Mat odd = (cv::Mat_<float>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    cv::Mat q;
    Calculate::QuadrantsExchanged(odd, q);
    const cv::Mat exchanged = (cv::Mat_<float>(3, 3) << 5, 4, 3, 2, 1, 6, 7, 8, 9);
    EXPECT_EQ(cv::norm(q, exchanged, cv::NORM_INF), 0.0);

    cv::Mat img;
    TestImage_Ramp(12, 10, CV_16UC1).convertTo(img, CV_32F);
    std::vector<cv::Mat> spectrum;
    Calculate::DFT_ForwardPlanes(img, spectrum);
    ASSERT_EQ(spectrum.size(), 2u);
    // The zero-frequency term equals the plain pixel sum, so the forward transform is unscaled.
    // For the round trip below to return the image, the inverse has to divide by the pixel count.
    EXPECT_NEAR(spectrum[0].at<float>(0, 0), cv::sum(img)[0], 1.0);
    cv::Mat back;
    Calculate::DFT_InverseReal(spectrum, back);
    EXPECT_LT(cv::norm(back, img, cv::NORM_INF), 0.05);
}

TEST(RichardsonLucy, EdgeCases)
{
    cv::Mat plane;
    TestImage_Ramp(33, 25, CV_16UC1).convertTo(plane, CV_32F, 1.0 / 65535.0, 1e-6);
    cv::Mat psf;
    Calculate::PSF_FromModel(psf, 2, 30);
    cv::Mat out;
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(plane, out, psf, 0, 0.0));
    EXPECT_EQ(cv::norm(out, plane, cv::NORM_INF), 0.0);

    // The weight of 1000 must be normalised away. Blurring with a centred delta then reproduces
    // the plane, each correction ratio is 1, and five iterations change nothing beyond rounding.
    cv::Mat delta = cv::Mat::zeros(5, 5, CV_16UC1);
    delta.at<ushort>(2, 2) = 1000;
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(plane, out, delta, 5, 0.0));
    EXPECT_LT(cv::norm(out, plane, cv::NORM_INF), 1e-5);

    // A flat plane must stay flat to the very edge, even with regularisation. Borders filled with
    // zeros would darken the re-blurred estimate there and push the edge pixels up.
    const cv::Mat constant(25, 33, CV_32FC1, cv::Scalar(0.3));
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(constant, out, psf, 5, 0.01));
    EXPECT_LT(cv::norm(out, constant, cv::NORM_INF), 1e-5);

    cv::Mat k4 = cv::Mat::zeros(4, 4, CV_32FC1), k5 = cv::Mat::zeros(5, 5, CV_32FC1);
    k4(cv::Rect(0, 0, 3, 3)).setTo(1);
    // The value in the last corner makes the fourth row and column count, so cutting the kernel
    // down to 3 x 3 would fail the comparison where padding to 5 x 5 passes.
    k4.at<float>(3, 3) = 0.5f;
    k4.copyTo(k5(cv::Rect(0, 0, 4, 4)));
    cv::Mat a, b;
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(plane, a, k4, 3, 0.001));
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(plane, b, k5, 3, 0.001));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);

    cv::Mat untouched(1, 1, CV_32FC1, cv::Scalar(4));
    EXPECT_FALSE(Calculate::Deconvolution_RLucyPlane(plane, untouched, cv::Mat::ones(2, 2, CV_32F), 3, 0));
    EXPECT_FALSE(Calculate::Deconvolution_RLucyPlane(plane, untouched, cv::Mat::ones(3, 34, CV_32F), 3, 0));
    EXPECT_FALSE(Calculate::Deconvolution_RLucyPlane(plane, untouched, cv::Mat::zeros(5, 5, CV_32F), 3, 0));
    cv::Mat colour(25, 33, CV_32FC3, cv::Scalar::all(0.2));
    EXPECT_FALSE(Calculate::Deconvolution_RLucyPlane(colour, untouched, psf, 3, 0));
    EXPECT_FALSE(Calculate::Deconvolution_RLucyFlat(colour, untouched, psf, 3));
    EXPECT_EQ(untouched.at<float>(0, 0), 4.0f);

    // Strong regularisation on sharp edges stays finite.
    cv::Mat edges = cv::Mat::zeros(40, 40, CV_32FC1) + 1e-6;
    edges(cv::Rect(10, 10, 20, 20)).setTo(1.0);
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(edges, out, psf, 10, 5.0));
    // checkRange returns false as soon as one pixel is NaN or infinite. The weight of 5.0 is far
    // above the 0.002 used for restoring the star field.
    EXPECT_TRUE(cv::checkRange(out));
}

TEST(SpectrumFunctions, CircularConvolutionAndInverseReal)
{
    cv::Mat a = cv::Mat::zeros(8, 8, CV_32FC1), b = cv::Mat::zeros(8, 8, CV_32FC1);
    a.at<float>(1, 2) = 3.0f;
    b.at<float>(6, 7) = 2.0f;
    cv::Mat out;
    ASSERT_TRUE(Calculate::ConvolveSpectra(a, out, b));
    // The scaled forward and unscaled inverse transforms cancel: 3 * 2 at (1 + 6, 2 + 7) mod 8.
    EXPECT_NEAR(out.at<float>(7, 1), 6.0f, 1e-5);
    EXPECT_NEAR(cv::sum(out)[0], 6.0, 1e-4);
    EXPECT_FALSE(Calculate::ConvolveSpectra(a, out, cv::Mat::zeros(4, 4, CV_32FC1)));

    cv::Mat k = cv::Mat::zeros(8, 8, CV_32FC1);
    k.at<float>(4, 4) = 1.0f;
    // With a spectrum of 1 and 1.0 added to its square in the denominator, each value is 1 / (1 +
    // 1) = 0.5.
    ASSERT_TRUE(Calculate::SpectrumInverseReal(k, out, 1.0));
    // Centred delta: the exchanged kernel is a delta at the origin, its spectrum 1 everywhere.
    EXPECT_LT(cv::norm(out, cv::Mat(8, 8, CV_32FC1, cv::Scalar(0.5)), cv::NORM_INF), 1e-6);
}

TEST(VanCittert, ConcurrentTasksMatchSerialBitForBit)
{
    const Scene s = MakeScene();
    // The strips are views into one image, not copies, so the concurrent tasks read shared pixels
    // and share the kernel as well. Scratch data shared between calls could show up as a
    // difference from the serial run.
    std::vector<cv::Mat> strips;
    for (int i = 0; i < 4; ++i)
        strips.push_back(s.blurred16(cv::Rect(i * 32, 0, 32, 128)));
    // Sized before any task starts, so each task writes its own element and the vector never
    // reallocates under a running one.
    std::vector<cv::Mat> serial(4), parallel(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Calculate::VanCittert_Task(strips[i], serial[i], s.psf, 8, 1.0));
    // The index is captured by value because the loop variable changes while tasks run. Everything
    // else is captured by reference and has to outlive them.
    std::vector<QFuture<bool>> futures;
    for (int i = 0; i < 4; ++i)
        futures.push_back(QtConcurrent::run([&, i] {
            return Calculate::VanCittert_Task(strips[i], parallel[i], s.psf, 8, 1.0);
        }));
    // EXPECT instead of ASSERT keeps the loop going after a failure, so each task has finished
    // before the locals it refers to are destroyed.
    for (int i = 0; i < 4; ++i) {
        futures[i].waitForFinished();
        EXPECT_TRUE(futures[i].result());
        EXPECT_EQ(cv::norm(serial[i], parallel[i], cv::NORM_INF), 0.0) << "strip " << i;
    }
}

// The plane functions under the names the image functions call them by: same results, same
// refusals, the arguments in their own order.
TEST(PlaneFunctions, NamesOfTheImageFunctions)
{
    cv::Mat plane(40, 48, CV_32FC1);
    cv::randu(plane, 0.1, 0.9);
    cv::Mat box = cv::Mat::ones(7, 7, CV_32FC1) / 49.0;
    cv::Mat a, b;
    // The plane version takes source, output, kernel; ConvolutionDFT takes source, kernel, output.
    // All are cv::Mat, so the compiler would not notice a swap.
    ASSERT_TRUE(Calculate::ConvolutionDFT_Plane(plane, a, box));
    ASSERT_TRUE(Calculate::ConvolutionDFT(plane, box, b));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
    cv::Mat untouched(2, 2, CV_32FC1, cv::Scalar(3));
    EXPECT_FALSE(Calculate::ConvolutionDFT_Plane(plane, untouched, cv::Mat::ones(5, 5, CV_32FC1)));
    EXPECT_FALSE(Calculate::ConvolutionDFT_Plane(plane.rowRange(0, 6), untouched, box));

    ASSERT_TRUE(Calculate::Deconvolution_Basic_Plane(plane, a, box, 1e-3));
    ASSERT_TRUE(Calculate::Deconvolution_BasicPlane(plane, b, box, 1e-3));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
    EXPECT_FALSE(Calculate::Deconvolution_Basic_Plane(plane, untouched, cv::Mat::ones(2, 2, CV_32FC1), 1e-3));

    ASSERT_TRUE(Calculate::Deconvolution_RLucy_Plane(plane, a, box, 4, 0.001));
    ASSERT_TRUE(Calculate::Deconvolution_RLucyPlane(plane, b, box, 4, 0.001));
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
    // Two functions that merely copied their input would also agree, so the result must differ
    // visibly from the plane.
    EXPECT_GT(cv::norm(a, plane, cv::NORM_INF), 1e-3);
    EXPECT_FALSE(Calculate::Deconvolution_RLucy_Plane(plane, untouched, cv::Mat::ones(3, 49, CV_32FC1), 4, 0.0));
    EXPECT_EQ(untouched.at<float>(1, 1), 3.0f);
}
