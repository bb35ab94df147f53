#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_WaveletsChain.h"
#include "support/ExternalTools.h"
#include "support/TestImages.h"

using namespace Calculate;

namespace {

// Stars and a wide glow on a black sky: black borders make scikit-image's zero (or periodic)
// boundary and our reflected one see the same outside.
cv::Mat SharpScene(int n)
{
    cv::Mat f = cv::Mat::zeros(n, n, CV_64F);
    const double stars[][3] = {{40, 50, 0.6}, {70, 60, 0.3}, {90, 90, 0.8}, {50, 85, 0.2}, {64, 64, 0.5}};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v = 0.2 * std::exp(-((x - 64.0) * (x - 64.0) + (y - 64.0) * (y - 64.0)) / (2 * 20.0 * 20.0));
            for (const auto& s : stars)
                v += s[2] * std::exp(-((x - s[0]) * (x - s[0]) + (y - s[1]) * (y - s[1])) / (2 * 1.5 * 1.5));
            f.at<double>(y, x) = v;
        }
    return f;
}

cv::Mat GaussianPsf16(int side, double sigma)
{
    cv::Mat g = cv::getGaussianKernel(side, sigma, CV_64F), psf;
    cv::Mat k = g * g.t();
    k.convertTo(psf, CV_16U, 65535.0 / k.at<double>(side / 2, side / 2));
    return psf;
}

// The sharp scene blurred by the PSF, as a 16-bit image.
cv::Mat Blurred16(const cv::Mat& sharp, const cv::Mat& psf16)
{
    cv::Mat k, blurred, out;
    psf16.convertTo(k, CV_64F);
    k /= cv::sum(k)[0];
    cv::filter2D(sharp, blurred, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
    blurred.convertTo(out, CV_16U, 65535.0);
    return out;
}

bool WriteFloats(const QString& path, const cv::Mat& m)
{
    cv::Mat f;
    m.convertTo(f, CV_32F);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int y = 0; y < f.rows; ++y)
        file.write(reinterpret_cast<const char*>(f.ptr<float>(y)), qint64(f.cols) * 4);
    return true;
}

cv::Mat ReadFloats(const QString& path, int rows, int cols)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return cv::Mat();
    const QByteArray bytes = file.readAll();
    if (bytes.size() != rows * cols * 4)
        return cv::Mat();
    return cv::Mat(rows, cols, CV_32F, const_cast<char*>(bytes.constData())).clone();
}

// A reference computed by the scikit-image script of the test sources: the
// method, the image and PSF it is given and its parameter.
struct ScikitJob {
    const char* method;
    cv::Mat image, psf;
    double param;
};

// Runs the script once for every job; the results in the jobs' order, empty
// (and the reason in error) when it cannot.
std::vector<cv::Mat> ScikitImage(const std::vector<ScikitJob>& jobs, QString& error)
{
    TestFolder folder;
    QStringList arguments;
    for (size_t n = 0; n < jobs.size(); ++n) {
        const ScikitJob& job = jobs[n];
        const QString in = folder.file(QStringLiteral("in%1.f32").arg(n)), k = folder.file(QStringLiteral("psf%1.f32").arg(n));
        if (!WriteFloats(in, job.image) || !WriteFloats(k, job.psf)) {
            error = "cannot write the inputs";
            return {};
        }
        arguments << QLatin1String(job.method) << in << QString::number(job.image.rows) << QString::number(job.image.cols)
                  << k << QString::number(job.psf.rows) << QString::number(job.psf.cols)
                  << QString::number(job.param, 'g', 17) << folder.file(QStringLiteral("out%1.f32").arg(n));
    }
    const QString script =
        QString::fromLocal8Bit(qgetenv("VMQ_SOURCE_DIR")) + "/tests/core/calculate/reference/skimage_restore.py";
    // Debian's interpreter, which has python3-skimage, before any other python3 on PATH.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const ExternalToolResult run = ExternalTool_Run(python, QStringList{script} + arguments);
    if (!run.started || run.exitCode != 0) {
        error = QString::fromLocal8Bit(run.err);
        return {};
    }
    std::vector<cv::Mat> results;
    for (size_t n = 0; n < jobs.size(); ++n)
        results.push_back(ReadFloats(folder.file(QStringLiteral("out%1.f32").arg(n)), jobs[n].image.rows, jobs[n].image.cols));
    return results;
}

struct Differences {
    double max, rms;
};

Differences Inner(const cv::Mat& a, const cv::Mat& b, int margin)
{
    cv::Mat fa, fb;
    a.convertTo(fa, CV_64F);
    b.convertTo(fb, CV_64F);
    const cv::Rect r(margin, margin, a.cols - 2 * margin, a.rows - 2 * margin);
    return {cv::norm(fa(r), fb(r), cv::NORM_INF), cv::norm(fa(r), fb(r), cv::NORM_L2) / std::sqrt(double(r.area()))};
}

// The scenes of the three comparisons, blurred by their PSF, and scikit-image's
// restorations of them, computed in one run of the script for the suite.
struct ReferenceCase {
    cv::Mat psf, sharp, input, observed, reference;
};

class RestorationReference : public ::testing::Test
{
protected:
    enum { RichardsonLucy, Wiener, WaveletsChainWiener };

    static void SetUpTestSuite()
    {
        const cv::Mat sharp = SharpScene(128);
        const cv::Mat gaussian = GaussianPsf16(9, 1.5);
        cases.assign(3, ReferenceCase());
        cases[RichardsonLucy].psf = gaussian;
        cases[Wiener].psf = gaussian;
        PSF_FromModel(cases[WaveletsChainWiener].psf, ChainValues().psfRadius, 30);
        for (ReferenceCase& c : cases) {
            c.sharp = sharp;
            c.input = Blurred16(sharp, c.psf);
            c.input.convertTo(c.observed, CV_32F, 1.0 / 65535.0);
        }
        // Richardson-Lucy is given no zero.
        cases[RichardsonLucy].input.convertTo(cases[RichardsonLucy].observed, CV_32F, 1.0 / 65535.0, 0.000001);
        const std::vector<cv::Mat> references = ScikitImage(
            {{"rl", cases[RichardsonLucy].observed, cases[RichardsonLucy].psf, 30},
             {"wiener", cases[Wiener].observed, Kernel_NormalizeToFloat(cases[Wiener].psf), kWienerK},
             {"wiener", cases[WaveletsChainWiener].observed, Kernel_NormalizeToFloat(cases[WaveletsChainWiener].psf),
              float(Wiener_NoiseFactorToK(ChainValues().noiseFactor))}},
            error);
        for (size_t n = 0; n < references.size(); ++n)
            cases[n].reference = references[n];
    }
    static void TearDownTestSuite() { cases.clear(); }

    // The wavelets dialog's chain with its Wiener step alone.
    static WaveletsChainValues ChainValues()
    {
        WaveletsChainValues values;
        values.wiener = true;
        values.noiseFactor = 75;
        values.psfRadius = WaveletsChain_PsfRadius(1.0);
        return values;
    }

    static constexpr float kWienerK = 1e-3f;
    static std::vector<ReferenceCase> cases;
    static QString error;
};

std::vector<ReferenceCase> RestorationReference::cases;
QString RestorationReference::error;

} // namespace

// scikit-image starts Richardson-Lucy from a flat 0.5, we start from the observed image; both
// converge to the same estimate. After 30 iterations on this scene the two differ by well under
// 0.5 % of full scale (the blur itself moves the peaks by 40 %), hence 0.5 % (max) and 0.05 %
// (RMS) of full scale (measured: 0.28 % and 0.018 %). The flat-start core runs the same
// iteration as scikit-image and must agree to float rounding (0.002 %).
TEST_F(RestorationReference, RichardsonLucyAgainstScikitImage)
{
    const ReferenceCase& c = cases[RichardsonLucy];
    const cv::Mat& psf = c.psf;
    const cv::Mat& sharp = c.sharp;
    const cv::Mat& input = c.input;
    const cv::Mat& observed = c.observed;
    const cv::Mat& reference = c.reference;
    ASSERT_FALSE(reference.empty()) << error.toStdString();

    cv::Mat ours;
    ASSERT_TRUE(Deconvolution_RLucy(input, ours, psf, 30, 0.0, 1.0));
    ASSERT_EQ(ours.type(), CV_16UC1);
    cv::Mat ours01;
    ours.convertTo(ours01, CV_64F, 1.0 / 65535.0);
    const Differences d = Inner(ours01, reference, 16);
    EXPECT_LT(d.max, 0.005);
    EXPECT_LT(d.rms, 0.0005);
    // Deconvolution did happen: the result is far closer to the sharp scene than the input.
    EXPECT_LT(Inner(ours01, sharp, 16).max, 0.5 * Inner(observed, sharp, 16).max);

    cv::Mat flat;
    ASSERT_TRUE(Deconvolution_RLucyFlat(observed, flat, psf, 30));
    EXPECT_LT(Inner(flat, reference, 16).max, 0.00002);
}

// With a flat regulariser scikit-image's filter is conj(H) / (|H|^2 + K), ours the same except
// an extra 1 in the denominator on the PSF's footprint at the very highest frequencies, where
// this band-limited scene holds nothing; with black borders the boundaries agree too. What is
// left is our rounding to 16 bits (half a step, 0.0008 %), so 0.01 % (max) and 0.002 % (RMS).
TEST_F(RestorationReference, WienerAgainstScikitImage)
{
    const ReferenceCase& c = cases[Wiener];
    const cv::Mat kernel = Kernel_NormalizeToFloat(c.psf);
    const cv::Mat& sharp = c.sharp;
    const cv::Mat& input = c.input;
    const cv::Mat& observed = c.observed;
    const float K = kWienerK;
    const cv::Mat& reference = c.reference;
    ASSERT_FALSE(reference.empty()) << error.toStdString();

    cv::Mat ours;
    ASSERT_TRUE(Deconvolution_Wiener_Main(input, ours, kernel, K, 1.0));
    cv::Mat ours01;
    ours.convertTo(ours01, CV_64F, 1.0 / 65535.0);
    const Differences d = Inner(ours01, reference, 16);
    EXPECT_LT(d.max, 0.0001);
    EXPECT_LT(d.rms, 0.00002);
    EXPECT_LT(Inner(ours01, sharp, 16).max, 0.7 * Inner(observed, sharp, 16).max);
}

// The wavelets dialog's chain with its Wiener step alone (noise factor 75, PSF size 1.0) on a
// scene blurred by the model PSF is scikit-image's filter with balance K = 10^-1.5, within the
// tolerance above, on the one-pass and on the threaded path.
TEST_F(RestorationReference, WaveletsChainWienerAgainstScikitImage)
{
    const ReferenceCase& c = cases[WaveletsChainWiener];
    const WaveletsChainValues values = ChainValues();
    const cv::Mat& sharp = c.sharp;
    const cv::Mat& input = c.input;
    const cv::Mat& observed = c.observed;
    const cv::Mat& reference = c.reference;
    ASSERT_FALSE(reference.empty()) << error.toStdString();

    for (bool threaded : {false, true}) {
        cv::Mat ours;
        ASSERT_EQ(WaveletsChain_Apply(input, ours, values, threaded, threaded), WaveletsChainResult::Done);
        cv::Mat ours01;
        ours.convertTo(ours01, CV_64F, 1.0 / 65535.0);
        const Differences d = Inner(ours01, reference, 16);
        EXPECT_LT(d.max, 0.0001) << threaded;
        EXPECT_LT(d.rms, 0.00002) << threaded;
        EXPECT_LT(Inner(ours01, sharp, 16).max, Inner(observed, sharp, 16).max) << threaded;
    }
}

TEST(RichardsonLucyImage, ZeroIterationsGainAndTypes)
{
    const cv::Mat psf = GaussianPsf16(5, 1.0);
    const cv::Mat ramp = TestImage_Ramp(61, 47, CV_16UC1);
    cv::Mat out;
    ASSERT_TRUE(Deconvolution_RLucy(ramp, out, psf, 0, 0.0, 1.0));
    EXPECT_LE(cv::norm(out, ramp, cv::NORM_INF), 0.0);

    const cv::Mat flat(40, 50, CV_8UC1, cv::Scalar(100));
    for (int iterations : {0, 4}) {
        ASSERT_TRUE(Deconvolution_RLucy(flat, out, psf, iterations, 0.0, 1.2));
        EXPECT_EQ(cv::norm(out, cv::Mat(40, 50, CV_8UC1, cv::Scalar(120)), cv::NORM_INF), 0.0) << iterations;
    }
    for (int type : {CV_8UC3, CV_16UC3}) {
        ASSERT_TRUE(Deconvolution_RLucy(TestImage_Ramp(33, 21, type), out, psf, 2, 0.001, 1.0));
        EXPECT_EQ(out.type(), type);
        EXPECT_EQ(out.size(), cv::Size(33, 21));
    }
}

TEST(RestorationImage, RefusalsLeaveOutputUntouched)
{
    const cv::Mat psf2 = cv::Mat::ones(2, 2, CV_16UC1);
    const cv::Mat k5 = cv::Mat::ones(5, 5, CV_32FC1) / 25;
    const cv::Mat k9 = cv::Mat::ones(9, 9, CV_32FC1) / 81;
    for (int type : {CV_8UC1, CV_16UC3}) {
        const cv::Mat img = TestImage_Ramp(40, 30, type);
        cv::Mat out(2, 2, CV_8UC1, cv::Scalar(3));
        EXPECT_FALSE(Deconvolution_RLucy(img, out, psf2, 3, 0.0, 1.0));
        EXPECT_FALSE(Deconvolution_Wiener_Main(img, out, psf2, 1e-3f, 1.0));
        EXPECT_FALSE(Deconvolution_Basic(img, out, psf2, 1e-3, false));
        EXPECT_FALSE(ConvolutionDFT_Main(img, out, k5));
        EXPECT_FALSE(ConvolutionDFT_MainBig(TestImage_Ramp(8, 30, type), out, k9, 1.0));
        EXPECT_FALSE(Deconvolution_Wiener_Main(cv::Mat(), out, k5, 1e-3f, 1.0));
        EXPECT_EQ(out.size(), cv::Size(2, 2));
        EXPECT_EQ(out.at<uchar>(0, 0), 3);
    }
    // Strip functions: too large (headers only, never touched), or too narrow to split.
    cv::Mat out;
    const cv::Mat k = Kernel_NormalizeToFloat(GaussianPsf16(5, 1.0));
    EXPECT_FALSE(Deconvolution_Wiener_Tiled(cv::Mat(10000, 17001, CV_8UC1), out, k, 1e-3f, 1.0));
    EXPECT_FALSE(Deconvolution_Wiener_Tiled(cv::Mat(10000, 13001, CV_8UC3), out, k, 1e-3f, 1.0));
    EXPECT_FALSE(Deconvolution_Wiener_Tiled(TestImage_Ramp(9000, 499, CV_8UC1), out, k, 1e-3f, 1.0));
    EXPECT_FALSE(Deconvolution_RLucy_Tiled(cv::Mat(10000, 15001, CV_8UC3), out, k, 3, 0.0, 1.0));
    EXPECT_FALSE(Deconvolution_RLucy_Tiled(cv::Mat(10000, 25001, CV_8UC1), out, k, 3, 0.0, 1.0));
    EXPECT_TRUE(out.empty());
}

TEST(RestorationImage, WienerGainBrightensAndSaturates)
{
    const cv::Mat kernel = Kernel_NormalizeToFloat(GaussianPsf16(7, 1.2));
    cv::Mat base(64, 64, CV_16UC1, cv::Scalar(20000));
    cv::circle(base, cv::Point(32, 32), 6, cv::Scalar(40000), cv::FILLED);
    cv::GaussianBlur(base, base, cv::Size(0, 0), 1.2);
    cv::Mat one, two;
    ASSERT_TRUE(Deconvolution_Wiener_Main(base, one, kernel, 1e-2f, 1.0));
    ASSERT_TRUE(Deconvolution_Wiener_Main(base, two, kernel, 1e-2f, 2.0));
    EXPECT_NEAR(two.at<ushort>(5, 5), 2.0 * one.at<ushort>(5, 5), 2.0);
    EXPECT_EQ(two.at<ushort>(32, 32), 65535);
    EXPECT_EQ(two.type(), CV_16UC1);
}

TEST(RestorationImage, ConvolutionAndBasicDeconvolution)
{
    cv::Mat identity = cv::Mat::zeros(7, 7, CV_32FC1);
    identity.at<float>(3, 3) = 1.0f;
    for (int type : {CV_8UC1, CV_8UC3, CV_16UC1, CV_16UC3}) {
        const cv::Mat img = TestImage_Ramp(45, 38, type);
        cv::Mat out;
        ASSERT_TRUE(ConvolutionDFT_MainBig(img, out, identity, 1.0));
        EXPECT_EQ(out.type(), type);
        EXPECT_LE(cv::norm(out, img, cv::NORM_INF), 1.0);
    }
    // Stretched basic deconvolution spreads every plane over the whole range.
    cv::Mat colour = TestImage_Ramp(64, 48, CV_8UC3) / 2 + cv::Scalar(10, 40, 70);
    cv::Mat out;
    ASSERT_TRUE(Deconvolution_Basic(colour, out, Kernel_NormalizeToFloat(GaussianPsf16(5, 0.8)), 1e-3, true));
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    for (const cv::Mat& p : planes) {
        double lo = 0, hi = 0;
        cv::minMaxLoc(p, &lo, &hi);
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 255.0);
    }
}

TEST(RestorationImage, TiledRichardsonLucyOfAnUnsplitImageIsOnePass)
{
    const cv::Mat psf = GaussianPsf16(5, 1.0);
    const cv::Mat img = TestImage_Ramp(3000, 1000, CV_8UC3);
    cv::Mat tiled, whole;
    ASSERT_TRUE(Deconvolution_RLucy_Tiled(img, tiled, psf, 1, 0.0, 1.0));
    ASSERT_TRUE(Deconvolution_RLucy(img, whole, psf, 1, 0.0, 1.0));
    EXPECT_EQ(cv::norm(tiled, whole, cv::NORM_INF), 0.0);
}
