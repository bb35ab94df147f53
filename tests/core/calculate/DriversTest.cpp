/*
 * Checks that large-image filter drivers give the same picture whether they cut the image into
 * four strips or process it in one pass, and that they refuse oversized or failing input without
 * touching the output. A table of callables hides the differing argument lists, so one
 * parameterised test body can run each driver by index on a cached synthetic scene. The region
 * factor held by the fixture decides between strips and one pass, and has to be set before a
 * driver runs. Further tests cover the strip layout and piece runners on numbered pixels, and
 * compare the prefiltered Van Cittert chain with its hand-written sequence of calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Tiles.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Wavelets.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

// A sky gradient with stars and fine texture, so that strip seams would show.
cv::Mat MakeDriversScene(int width, int height, int type)
{
    // The sine depends on the column alone, so it is worked out once per column instead of once
    // per pixel.
    std::vector<float> waveX(size_t(width), 0.0f);
    for (int x = 0; x < width; ++x)
        waveX[size_t(x)] = 0.1f * std::sin(x * 0.05f);
    cv::Mat f(height, width, CV_32FC3);
    for (int y = 0; y < height; ++y) {
        const float waveY = std::cos(y * 0.03f);
        cv::Vec3f* row = f.ptr<cv::Vec3f>(y);
        for (int x = 0; x < width; ++x)
            row[x] = cv::Vec3f(0.15f + 0.2f * x / width, 0.1f + 0.3f * y / height, 0.2f + waveX[size_t(x)] * waveY);
    }
    cv::Mat noise(height, width, CV_32FC3);
    // This noise comes from OpenCV's default generator, while the stars below use their own
    // generator with a fixed seed.
    cv::randn(noise, 0.0, 0.01);
    f += noise;
    cv::RNG rng(11);
    // One star per 3000 pixels: a 2001 x 1500 scene gets 1000. The upper bound of uniform is
    // exclusive, so the radius is 1 or 2.
    for (int i = 0; i < width * height / 3000; ++i) {
        const float a = float(rng.uniform(0.2, 0.7));
        cv::circle(f, cv::Point(rng.uniform(0, width), rng.uniform(0, height)), rng.uniform(1, 3),
                   cv::Scalar(a, a * 0.9, a * 0.8), cv::FILLED, cv::LINE_AA);
    }
    const bool sixteen = CV_MAT_DEPTH(type) == CV_16U;
    cv::Mat out;
    // The scene is built in the range 0 to 1 and stretched here to the full range of the target
    // depth; grey is derived afterwards, from the already rounded colour samples.
    f.convertTo(out, CV_MAKETYPE(CV_MAT_DEPTH(type), 3), sixteen ? 65535.0 : 255.0);
    if (CV_MAT_CN(type) == 1)
        cv::cvtColor(out, out, cv::COLOR_BGR2GRAY);
    return out;
}

// Made once per size and type: every driver is run on the same scenes.
cv::Mat DriversScene(int width, int height, int type)
{
    static std::map<std::tuple<int, int, int>, cv::Mat> made;
    // The map inserts an empty Mat for a new key, and the reference lets the assignment below fill
    // that entry in place.
    cv::Mat& scene = made[std::make_tuple(width, height, type)];
    if (scene.empty())
        scene = MakeDriversScene(width, height, type);
    // A Mat copy shares its pixels, so a clone is handed out; otherwise a test writing to its
    // image would change the scene for later tests.
    return scene.clone();
}

// A small Gaussian PSF, 16-bit like a loaded one (filter2D filters it directly).
cv::Mat Psf7()
{
    cv::Mat g = cv::getGaussianKernel(7, 1.2, CV_64F), psf;
    cv::Mat k = g * g.t();
    // Scaled so that the centre sample becomes 65535 and the rest keep their proportion: a direct
    // neighbour of the centre lands near 46300.
    k.convertTo(psf, CV_16U, 65535.0 / k.at<double>(3, 3));
    return psf;
}

using Driver = std::function<bool(const cv::Mat& input, cv::Mat& output, double regionFactor)>;

// Wraps one driver behind a common signature, so that the tests vary just the image and the region
// factor.
struct DriverCase {
    const char* name;
    Driver run;
    // Set for a driver that needs three channels; the comparison test skips it on grey images.
    bool colourOnly;
};

// The position in this list is the index used by DriverImage and Refusal, so inserting or
// reordering entries means renumbering both value lists below. The lambdas capture the PSF by
// value, which shares its reference-counted pixels and keeps them alive after this function
// returns.
std::vector<DriverCase> Drivers()
{
    const cv::Mat psf = Psf7();
    // Wiener is given this float kernel, while Van Cittert and Richardson-Lucy get the 16-bit PSF
    // itself.
    const cv::Mat kernel = Kernel_NormalizeToFloat(psf);
    return {
        {"VanCittert",
         [psf](const cv::Mat& in, cv::Mat& out, double f) { return VanCittertDeconvolution(in, out, psf, 3, 1.0, f); },
         false},
        {"RichardsonLucy",
         [psf](const cv::Mat& in, cv::Mat& out, double f) {
             return Deconvolution_RLucy_Parallel(in, out, psf, 3, 0.001, 1.1, f);
         },
         false},
        {"WaveletsMono",
         [](const cv::Mat& in, cv::Mat& out, double f) {
             return WaveletsMono_V2_Parallel(in, out, 20, 10, 4, 1.0, 4.0, 1, f);
         },
         false},
        {"WaveletsColour",
         [](const cv::Mat& in, cv::Mat& out, double f) {
             return Wavelets_V2_Parallel(in, out, 20, 10, 4, 1.0, 4.0, 2, 10, 10, 100, 0, -50, 1.1, 1.0, 0.9, 1.2, 1.0,
                                         0.9, 1.5, -1.0, -0.5, 2.0, 1.5, f);
         },
         true},
        {"Wiener",
         [kernel](const cv::Mat& in, cv::Mat& out, double f) {
             return Deconvolution_Wiener_Parallel(in, out, kernel, 1e-3f, 1.0, f);
         },
         false},
    };
}

// The region factor the drivers are given, as "RoiFactorX100" / 100.
class RestoreDriverStore : public ::testing::Test {
protected:
    // 10 makes every test image split into strips, 100000 lets every one go in one pass.
    void SetRoiFactor(int x100) { factor = x100 / 100.0; }
    // Passed to the drivers as a fraction: 10 becomes 0.1 and 100000 becomes 1000.
    double factor = 1.0;
};

// One test instance: an index into Drivers() and the OpenCV type of the scene.
struct DriverImage {
    int driver;
    int type;
};

class DriverAgainstOnePass : public RestoreDriverStore, public ::testing::WithParamInterface<DriverImage> {};

} // namespace

// Strips of 500, 500, 500 and 501 columns: every seam lies inside the image.
TEST_P(DriverAgainstOnePass, StripsEqualOnePassWithinOneAdu)
{
    // Copied, not bound by reference, because the vector returned by Drivers() is gone at the end
    // of this statement.
    const DriverCase d = Drivers()[GetParam().driver];
    const int type = GetParam().type;
    if (d.colourOnly && CV_MAT_CN(type) != 3)
        GTEST_SKIP();
    const cv::Mat input = DriversScene(2001, 1500, type);
    // A const Mat does not protect its pixels, so a deep copy is kept to prove that the driver
    // left the input alone.
    const cv::Mat before = input.clone();

    // The one-pass result is the reference, so it is made first, with a factor of 1000.
    SetRoiFactor(100000);
    cv::Mat whole;
    ASSERT_TRUE(d.run(input, whole, factor)) << d.name;
    SetRoiFactor(10);
    cv::Mat strips;
    ASSERT_TRUE(d.run(input, strips, factor)) << d.name;

    EXPECT_EQ(strips.size(), input.size());
    // Compared with the one-pass result and not with the input, because a driver may return
    // another depth; just the channel count has to match the input.
    EXPECT_EQ(strips.type(), whole.type());
    EXPECT_EQ(strips.channels(), input.channels());
    // The infinity norm is the largest difference of any single sample, so one bad pixel on a seam
    // is enough to fail. The tolerance of 1 leaves room for rounding.
    EXPECT_LE(cv::norm(strips, whole, cv::NORM_INF), 1.0) << d.name;
    EXPECT_EQ(cv::norm(input, before, cv::NORM_INF), 0.0) << "input changed";
    // The filter did something: a seam of unprocessed strips could not hide behind equality.
    cv::Mat wholeInInputDepth;
    // cv::norm needs two arrays of the same type, so the result is brought to the input's depth,
    // without scaling, before the two are compared.
    whole.convertTo(wholeInInputDepth, input.type());
    EXPECT_GT(cv::norm(wholeInInputDepth, input, cv::NORM_INF), 1.0) << d.name;
}

// Driver 3, the colour wavelets, is listed with colour types alone. Test names are put together
// from driver, depth and channels, so DriverImage{4, CV_16UC3} becomes Wiener_16_colour; they must
// stay unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverAgainstOnePass,
    ::testing::Values(DriverImage{0, CV_8UC1}, DriverImage{0, CV_16UC1}, DriverImage{0, CV_8UC3},
                      DriverImage{0, CV_16UC3}, DriverImage{1, CV_8UC1}, DriverImage{1, CV_16UC1},
                      DriverImage{1, CV_8UC3}, DriverImage{1, CV_16UC3}, DriverImage{2, CV_8UC1},
                      DriverImage{2, CV_16UC1}, DriverImage{2, CV_8UC3}, DriverImage{2, CV_16UC3},
                      DriverImage{3, CV_8UC3}, DriverImage{3, CV_16UC3},
                      DriverImage{4, CV_8UC1}, DriverImage{4, CV_16UC1}, DriverImage{4, CV_8UC3},
                      DriverImage{4, CV_16UC3}),
    [](const ::testing::TestParamInfo<DriverImage>& info) {
        const int t = info.param.type;
        return std::string(Drivers()[info.param.driver].name) + (CV_MAT_DEPTH(t) == CV_8U ? "_8" : "_16") +
               (CV_MAT_CN(t) == 1 ? "_grey" : "_colour");
    });

namespace {

// Describes an image too large for the driver at the given index; rows come before columns, as in
// the cv::Mat constructor.
struct Refusal {
    int driver;
    int rows, cols, type;
};

class DriverRefuses : public RestoreDriverStore, public ::testing::WithParamInterface<Refusal> {};

} // namespace

// Sizes just above each driver's limit; the pixels are never touched (nor committed).
TEST_P(DriverRefuses, AboveItsLimit)
{
    const Refusal r = GetParam();
    const DriverCase d = Drivers()[r.driver];
    SetRoiFactor(100);
    // The constructor allocates without filling. The largest case, 25000 x 38001 with three 8-bit
    // channels, spans about 2.85 GB, so a driver that read it before checking the size would make
    // this test very costly.
    const cv::Mat huge(r.rows, r.cols, r.type);
    // A small marked image: its size and its value 7 show whether a refusing driver reallocated or
    // wrote the output.
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(7));
    EXPECT_FALSE(d.run(huge, out, factor)) << d.name;
    EXPECT_EQ(out.size(), cv::Size(3, 3));
    EXPECT_EQ(out.at<uchar>(1, 1), 7);
    // An empty input has to be refused in the same way, again leaving the marked output as it was.
    EXPECT_FALSE(d.run(cv::Mat(), out, factor)) << d.name;
    EXPECT_EQ(out.size(), cv::Size(3, 3));
}

// Each case lies just past its limit: 10000 x 25001 is 250,010,000 pixels against 250,000,000.
// Richardson-Lucy and Wiener appear twice because their grey and colour limits differ.
INSTANTIATE_TEST_SUITE_P(Limits, DriverRefuses,
                         ::testing::Values(Refusal{0, 10000, 25001, CV_8UC1},  // Van Cittert 250,000,000
                                           Refusal{1, 10000, 25001, CV_8UC1},  // RL grey 250,000,000
                                           Refusal{1, 10000, 15001, CV_8UC3},  // RL colour 150,000,000
                                           Refusal{2, 10000, 25001, CV_8UC1},  // wavelets 250,000,000
                                           Refusal{3, 10000, 15001, CV_8UC3},  // colour wavelets 150,000,000
                                           Refusal{4, 10000, 16001, CV_8UC1},  // Wiener grey 160,000,000
                                           Refusal{4, 25000, 38001, CV_8UC3})); // Wiener colour 950,000,000

// Every piece fails (a PSF the one-image function refuses): false, output untouched, on the
// strip path as on the one-pass path.
TEST_F(RestoreDriverStore, FailingPiecesFailTheDriver)
{
    const cv::Mat input = DriversScene(2001, 1500, CV_16UC1);
    const cv::Mat zeroPsf = cv::Mat::zeros(9, 9, CV_16UC1);
    // The four entries of 0.25 sum to 1, so a wrong sum cannot be the reason why Wiener refuses
    // this kernel.
    const cv::Mat tinyPsf = cv::Mat::ones(2, 2, CV_32FC1) / 4;
    for (int factor : {10, 100000}) {
        SetRoiFactor(factor);
        cv::Mat out(4, 4, CV_16UC1, cv::Scalar(9));
        EXPECT_FALSE(VanCittertDeconvolution(input, out, zeroPsf, 3, 1.0, factor));
        EXPECT_FALSE(Deconvolution_RLucy_Parallel(input, out, zeroPsf, 3, 0.0, 1.0, factor));
        EXPECT_FALSE(Deconvolution_Wiener_Parallel(input, out, tinyPsf, 1e-3f, 1.0, factor));
        // The colour wavelets take no PSF; what does not suit them here is the single-channel
        // input.
        EXPECT_FALSE(
            Wavelets_V2_Parallel(input, out, 10, 0, 0, 1, 4, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, factor));
        EXPECT_EQ(out.size(), cv::Size(4, 4));
        EXPECT_EQ(out.at<ushort>(2, 2), 9);
    }
}

// A side under 500 keeps an image too large for the small-image test in one pass.
TEST_F(RestoreDriverStore, NarrowImageGoesInOnePass)
{
    SetRoiFactor(10);
    // 7000 x 450 is 3,150,000 pixels, more than the 2001 x 1500 scene that is split at the same
    // factor, so it is the short side that decides here.
    const cv::Mat input = DriversScene(7000, 450, CV_16UC1);
    cv::Mat driver, one;
    ASSERT_TRUE(WaveletsMono_V2_Parallel(input, driver, 20, 0, 0, 1.0, 4.0, 1, factor));
    WaveletsMono_V2(input, one, 20, 0, 0, 1.0, 4.0, 1);
    // Exact equality is asked for, unlike the tolerance of 1 for strips, because a single pass
    // should be the plain call with the same arguments.
    EXPECT_EQ(cv::norm(driver, one, cv::NORM_INF), 0.0);
}

namespace {

// Gives each pixel its own number, so a strip put back in the wrong place cannot go unnoticed. The
// type is 32-bit because 1003 x 600 counts up to 601,799.
cv::Mat Numbered(int width, int height)
{
    cv::Mat m(height, width, CV_32SC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<int>(y, x) = y * width + x;
    return m;
}

} // namespace

// Strips of 250, 250, 250 and 253 columns grown by 30: the inner parts put back together
// give the image exactly, on the calling thread or two at a time on the pool.
TEST(FourStrips, JoinInnerPartsInPlace)
{
    const cv::Mat image = Numbered(1003, 600);
    PieceLayout strips;
    // An assertion, not an expectation, since the lines below index the strips. A quarter of 1003
    // is 250 and the last strip takes the remaining 253. Strip 1 grows from 250..500 to 220..530,
    // which is 310 columns, with its inner part 30 columns in; strip 3 cannot grow past the right
    // border and gets 283.
    ASSERT_EQ(PieceLayout_FourStrips(image, 1000.0, 30, strips), 4);
    EXPECT_EQ(strips.grown[1], cv::Rect(220, 0, 310, 600));
    EXPECT_EQ(strips.inner[1], cv::Rect(30, 0, 250, 600));
    EXPECT_EQ(strips.grown[3], cv::Rect(720, 0, 283, 600));
    const PieceFunction plusOne = [](const cv::Mat& view, cv::Mat& result) {
        result = view + 1;
        return true;
    };
    cv::Mat sequential, threaded;
    ASSERT_TRUE(Pieces_RunSequential(image, sequential, strips, plusOne));
    // Runs the same pieces two at a time; the joined image must not depend on the order in which
    // they finish.
    ASSERT_TRUE(Pieces_RunThreaded(image, threaded, strips, 2, plusOne));
    EXPECT_EQ(cv::norm(sequential, image + 1, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(threaded, image + 1, cv::NORM_INF), 0.0);

    PieceLayout none;
    // 499 columns is one short of the 500 a side needs, so the answer is a single piece and the
    // layout stays empty.
    EXPECT_EQ(PieceLayout_FourStrips(Numbered(499, 2000), 10.0, 5, none), 1);
    EXPECT_TRUE(none.grown.empty());
}

TEST(FourStrips, FailingStripLeavesOutputUntouched)
{
    const cv::Mat image = Numbered(1003, 600);
    PieceLayout strips;
    ASSERT_EQ(PieceLayout_FourStrips(image, 1000.0, 30, strips), 4);
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(5));
    // The grown strips are 280, 310, 310 and 283 columns wide, so the first succeeds before the
    // second fails. Its finished result must not reach the output, nor may the pixels a failing
    // strip has already written.
    EXPECT_FALSE(Pieces_RunSequential(image, out, strips, [](const cv::Mat& v, cv::Mat& r) {
        r = v.clone();
        return v.cols != 310; // the middle strips fail
    }));
    EXPECT_EQ(out.size(), cv::Size(2, 2));
    EXPECT_EQ(out.at<uchar>(0, 0), 5);
}

// The Van Cittert tools' chain is the direct calls in their order: 16 bits,
// gain, prefilter blur, the passes.
TEST(VanCittertPrefilteredPasses, EqualsTheDirectCalls)
{
    cv::Mat psf1, psf2;
    Calculate::PSF_FromModel(psf1, 12, 30);
    Calculate::PSF_FromModel(psf2, 7, 30);
    // The rows mix depth, channels, gains above and below 1, and chains with and without a second
    // PSF.
    const struct {
        int type, prefilter;
        double gain;
        bool second;
    } rows[] = {{CV_8UC3, 0, 1.0, false}, {CV_8UC1, 4, 1.5, true}, {CV_16UC1, 1, 2.0, true}, {CV_16UC3, 30, 0.4, false}};
    for (const auto& row : rows) {
        const cv::Mat input = TestImage_Random(64, 48, row.type, 7);
        cv::Mat work;
        // 257 maps 255 exactly to 65535, so 8-bit input fills the 16-bit range; 16-bit input keeps
        // its values.
        input.convertTo(work, CV_16U, input.depth() == CV_8U ? 257.0 : 1.0);
        // Type -1 keeps 16 bits and saturates: 200 becomes 51400, and a gain of 1.5 clips it to
        // 65535. Because of this clipping, gain and blur cannot be swapped freely.
        work.convertTo(work, -1, row.gain);
        // The setting counts tenths on top of 0.3, so 4 gives a sigma of 0.7 and 30 gives 3.3.
        // Zero means no blur at all, not a sigma of 0.3.
        if (row.prefilter > 0)
            cv::GaussianBlur(work, work, cv::Size(0, 0), row.prefilter / 10.0 + 0.3, row.prefilter / 10.0 + 0.3);
        cv::Mat expected;
        ASSERT_TRUE(Calculate::VanCittertDeconvolution(work, expected, psf1, 5, 1.0, 1.0));
        if (row.second) {
            // The clone keeps the second pass from reading the image it is writing.
            ASSERT_TRUE(Calculate::VanCittertDeconvolution(expected.clone(), expected, psf2, 3, 1.0, 1.0));
        }

        cv::Mat output;
        int failedPass = -1;
        // An empty second PSF stands for a chain with one stage.
        ASSERT_TRUE(Calculate::VanCittert_PrefilteredPasses(input, output, psf1, row.second ? psf2 : cv::Mat(),
                                                            row.prefilter, row.gain, 5, 3, failedPass, 1.0));
        // Started at -1, so 0 shows that the call itself reported success.
        EXPECT_EQ(failedPass, 0);
        EXPECT_EQ(output.type(), CV_MAKETYPE(CV_16U, input.channels()));
        EXPECT_EQ(cv::norm(output, expected, cv::NORM_INF), 0.0) << row.type << " " << row.prefilter;
    }
}

// On a rectangle the dialog blurs first and applies the gain afterwards;
// the input is never written.
TEST(VanCittertPrefilteredPasses, GainAfterThePrefilterOnRequest)
{
    cv::Mat psf;
    Calculate::PSF_FromModel(psf, 6, 30);
    for (const int prefilter : {0, 6}) {
        const cv::Mat input = TestImage_Random(60, 44, CV_16UC1, 3);
        const cv::Mat before = input.clone();
        cv::Mat work = input.clone();
        if (prefilter > 0)
            cv::GaussianBlur(work, work, cv::Size(0, 0), prefilter / 10.0 + 0.3, prefilter / 10.0 + 0.3);
        // Here clipping happens after the blur: 40000 times 1.7 would be cut to 65535 before its
        // neighbours were averaged if the gain came first.
        work.convertTo(work, -1, 1.7);
        cv::Mat expected;
        ASSERT_TRUE(Calculate::VanCittertDeconvolution(work, expected, psf, 4, 1.0, 1.0));
        cv::Mat output;
        int failedPass = -1;
        // The trailing true asks for the gain after the prefilter; the test above leaves that
        // argument out and gets the gain first.
        ASSERT_TRUE(Calculate::VanCittert_PrefilteredPasses(input, output, psf, cv::Mat(), prefilter, 1.7, 4, 0,
                                                            failedPass, 1.0, true));
        EXPECT_EQ(cv::norm(output, expected, cv::NORM_INF), 0.0) << prefilter;
        EXPECT_EQ(cv::norm(input, before, cv::NORM_INF), 0.0) << prefilter;
    }
}

TEST(VanCittertPrefilteredPasses, TellsTheFailingPass)
{
    cv::Mat psf;
    Calculate::PSF_FromModel(psf, 5, 30);
    const cv::Mat input = TestImage_Ramp(40, 30, CV_8UC1);
    // Three channels make this PSF unusable, so placing it first or second chooses which stage
    // fails.
    const cv::Mat colourPsf(9, 9, CV_16UC3, cv::Scalar::all(100));
    cv::Mat output(3, 3, CV_8UC1, cv::Scalar(9));
    int failedPass = 0;
    EXPECT_FALSE(
        Calculate::VanCittert_PrefilteredPasses(input, output, colourPsf, psf, 0, 1.0, 5, 5, failedPass, 1.0));
    EXPECT_EQ(failedPass, 1);
    // The first stage has a good PSF this time, yet its intermediate result must not show up in
    // the output either.
    EXPECT_FALSE(
        Calculate::VanCittert_PrefilteredPasses(input, output, psf, colourPsf, 0, 1.0, 5, 5, failedPass, 1.0));
    EXPECT_EQ(failedPass, 2);
    EXPECT_EQ(output.rows, 3) << "the output is untouched";
    EXPECT_FALSE(
        Calculate::VanCittert_PrefilteredPasses(cv::Mat(), output, psf, cv::Mat(), 0, 1.0, 5, 5, failedPass, 1.0));
}
