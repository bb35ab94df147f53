// The whole-image restoration functions against the bare library calls they are made of, and
// each threaded driver against its own one pass, on a 4000 x 3000 16-bit image with a 9 x 9 PSF.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <QThread>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"

namespace {

// Times whole-image restoration functions on a synthetic star field. Two benchmarks hand
// Bench_RunRatio the driver and a floor of plain OpenCV calls that do its heavy part. The others
// go through DriverSpeedUp, which runs one driver twice per iteration and changes nothing but the
// region factor. Images and kernels are built before the timed lambdas run, so their cost stays
// out of the figures.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Builds a noisy background of 1000 to 1399 with 4000 * 3000 / 4000 = 3000 bright discs on it. The
// fixed seed repeats the same discs at each call.
cv::Mat Sky(int channels)
{
    cv::Mat img(kHeight, kWidth, CV_16UC(channels));
    cv::randu(img, cv::Scalar::all(1000), cv::Scalar::all(1400));
    cv::RNG rng(7);
    // The upper bound of uniform is exclusive, so the radius is 1 or 2 pixels.
    for (int i = 0; i < kWidth * kHeight / 4000; ++i)
        cv::circle(img, cv::Point(rng.uniform(0, kWidth), rng.uniform(0, kHeight)), rng.uniform(1, 3),
                   cv::Scalar::all(rng.uniform(5000, 60000)), cv::FILLED);
    // An empty size lets OpenCV derive the kernel from sigma 1; the blur turns the hard discs into
    // star-like spots.
    cv::GaussianBlur(img, img, cv::Size(0, 0), 1.0);
    return img;
}

// The product of a 9-tap Gaussian column and its transpose gives a symmetric 9 x 9 spot. Dividing
// by the centre value at (4, 4) puts the peak at 65535, and the corners land near 127, so the spot
// uses the full 16-bit range. It is not normalised to a sum of one.
cv::Mat Psf9()
{
    cv::Mat g = cv::getGaussianKernel(9, 1.6, CV_64F), psf;
    cv::Mat k = g * g.t();
    k.convertTo(psf, CV_16U, 65535.0 / k.at<double>(4, 4));
    return psf;
}

// Returns an even transform size of at least n, by rounding the half up to a fast size and
// doubling it. For 3048 the half is 1524, the next fast size 1536 and the result 3072; 4048 gives
// 2 * 2025 = 4050.
int EvenDftSize(int n)
{
    return 2 * cv::getOptimalDFTSize((n + 1) / 2);
}

} // namespace

static void BM_RichardsonLucy30_vs_60Filter2D(benchmark::State& state)
{
    const cv::Mat img = Sky(1);
    const cv::Mat psf = Psf9();
    cv::Mat kernel, flipped, plane, out, c, q;
    psf.convertTo(kernel, CV_32F);
    // Code -1 flips both axes. filter2D correlates, so the second filtering of each step takes the
    // kernel turned by 180 degrees.
    cv::flip(kernel, flipped, -1);
    // Scales to 0..1, with a small offset that keeps each sample above zero.
    img.convertTo(plane, CV_32F, 1.0 / 65535.0, 1e-6);
    Bench_RunRatio(
        state, [&] { Calculate::Deconvolution_RLucy(img, out, psf, 30, 0.0, 1.0); },
        [&] {
            // The count has to match the 30 passed to the driver above. Each round starts again
            // from plane: the floor repeats the filtering work and does not produce a restored
            // image.
            for (int i = 0; i < 30; ++i) {
                cv::filter2D(plane, c, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
                cv::filter2D(c, q, -1, flipped, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
            }
        });
}
BENCHMARK(BM_RichardsonLucy30_vs_60Filter2D)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_WienerImage_vs_ThreeDft(benchmark::State& state)
{
    const cv::Mat img = Sky(1);
    const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(Psf9());
    // The frame the Wiener filter transforms: the image grown by 24 on every side, even sizes.
    const int rows = EvenDftSize(kHeight + 48), cols = EvenDftSize(kWidth + 48);
    cv::Mat framed(rows, cols, CV_32F), spectrum, kernelSpectrum, back;
    cv::randu(framed, 0, 1);
    cv::Mat kernelFrame = cv::Mat::zeros(rows, cols, CV_32F);
    // Puts the kernel's centre on the middle of the frame: with 4050 x 3072 the corner is (2021,
    // 1532) and the centre (2025, 1536). The copy reaches the frame only if kernel is 9 x 9
    // CV_32F; otherwise copyTo would allocate a new matrix.
    kernel.copyTo(kernelFrame(cv::Rect(cols / 2 - 4, rows / 2 - 4, 9, 9)));
    cv::Mat out;
    Bench_RunRatio(
        state, [&] { Calculate::Deconvolution_Wiener_Main(img, out, kernel, 1e-3f, 1.0); },
        [&] {
            // The packed real transforms the filter is made of: image, kernel, and back.
            cv::dft(framed, spectrum);
            cv::dft(kernelFrame, kernelSpectrum);
            // Transforms the image spectrum back without multiplying by the kernel's, so the floor
            // counts the transforms alone.
            cv::dft(spectrum, back, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
        });
}
BENCHMARK(BM_WienerImage_vs_ThreeDft)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Threaded (strips) against one pass of the same driver: "ratio" is the speed-up's inverse.
// Region factor 0.1 splits the image, 1000 lets it go in one pass.
static void DriverSpeedUp(benchmark::State& state, int channels,
                          const std::function<bool(const cv::Mat&, cv::Mat&, double)>& driver)
{
    const cv::Mat img = Sky(channels);
    cv::Mat threaded, single;
    double threadedTotal = 0, singleTotal = 0;
    for (auto _ : state) {
        const double t = Bench_Seconds([&] { driver(img, threaded, 0.1); });
        const double s = Bench_Seconds([&] { driver(img, single, 1000.0); });
        threadedTotal += t;
        singleTotal += s;
        // Only the threaded time becomes the benchmark's time; the one-pass run shows up in the
        // counters alone.
        state.SetIterationTime(t);
    }
    state.counters["threads"] = QThread::idealThreadCount();
    state.counters["one_pass_s"] = singleTotal / state.iterations();
    // Totals of 12 s in one pass and 3 s threaded give 4. The test avoids a division by zero.
    state.counters["speed_up"] = threadedTotal > 0 ? singleTotal / threadedTotal : 0;
}

static void BM_Threaded_VanCittert(benchmark::State& state)
{
    const cv::Mat psf = Psf9();
    // Capturing psf by reference is fine because DriverSpeedUp calls the driver only before it
    // returns.
    DriverSpeedUp(state, 1, [&](const cv::Mat& in, cv::Mat& out, double factor) {
        return Calculate::VanCittertDeconvolution(in, out, psf, 10, 1.0, factor);
    });
}
BENCHMARK(BM_Threaded_VanCittert)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_Threaded_RichardsonLucy(benchmark::State& state)
{
    const cv::Mat psf = Psf9();
    DriverSpeedUp(state, 1, [&](const cv::Mat& in, cv::Mat& out, double factor) {
        return Calculate::Deconvolution_RLucy_Parallel(in, out, psf, 30, 0.0, 1.0, factor);
    });
}
BENCHMARK(BM_Threaded_RichardsonLucy)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_Threaded_WaveletsMono(benchmark::State& state)
{
    DriverSpeedUp(state, 1, [](const cv::Mat& in, cv::Mat& out, double factor) {
        return Calculate::WaveletsMono_V2_Parallel(in, out, 20, 10, 5, 1.0, 4.0, 2, factor);
    });
}
BENCHMARK(BM_Threaded_WaveletsMono)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_Threaded_WaveletsColour(benchmark::State& state)
{
    // Three channels here, because this driver takes a colour image.
    DriverSpeedUp(state, 3, [](const cv::Mat& in, cv::Mat& out, double factor) {
        return Calculate::Wavelets_V2_Parallel(in, out, 20, 10, 5, 1.0, 4.0, 2, 10, 10, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0,
                                               0, 0, 0, 1.0, factor);
    });
}
BENCHMARK(BM_Threaded_WaveletsColour)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_Threaded_Wiener(benchmark::State& state)
{
    const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(Psf9());
    DriverSpeedUp(state, 1, [&](const cv::Mat& in, cv::Mat& out, double factor) {
        return Calculate::Deconvolution_Wiener_Parallel(in, out, kernel, 1e-3f, 1.0, factor);
    });
}
BENCHMARK(BM_Threaded_Wiener)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
