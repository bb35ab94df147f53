// Restoration cores against the bare library calls they are built from, on the same data.
// Each benchmark times both in one run and reports ours / floor as "ratio".
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <chrono>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Noise.h"
#include "calculate/Calculate_Psf.h"

namespace {



// Times four restoration calculations on an artificial star image, each against the plain OpenCV
// filtering, transforms or median blur that sets its floor. StarField and Psf29 supply the inputs,
// and each benchmark brings them into the form the floor needs before Bench_RunRatio starts. The
// output images live outside the callables, so their buffers can be reused from one run to the
// next.
cv::Mat StarField(int width, int height)
{
    cv::Mat img(height, width, CV_16UC1);
    cv::randu(img, 1000, 1400);
    cv::RNG rng(7);
    // One star per 4000 pixels: 1000 stars at 2000 x 2000 and 3000 at 4000 x 3000. The upper
    // bounds are exclusive, so a radius is 1 or 2.
    for (int i = 0; i < width * height / 4000; ++i)
        cv::circle(img, cv::Point(rng.uniform(0, width), rng.uniform(0, height)), rng.uniform(1, 3),
                   cv::Scalar(rng.uniform(5000, 60000)), cv::FILLED);
    return img;
}

cv::Mat Psf29()
{
    cv::Mat psf;
    Calculate::PSF_FromModel(psf, 10, 30);
    return psf;
}

} // namespace

static void BM_VanCittert30_vs_Filter2D(benchmark::State& state)
{
    const cv::Mat img = StarField(2000, 2000);
    const cv::Mat psf = Psf29();
    // Only the floor uses this ready kernel. The core gets the raw PSF and the 16-bit image, so
    // any conversion it makes counts in its own time.
    const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(psf);
    cv::Mat f;
    img.convertTo(f, CV_32F, 1.0 / 65535.0);
    cv::Mat out, tmp;
    Bench_RunRatio(
        state, [&] { Calculate::VanCittert_Task(img, out, psf, 30, 1.0); },
        [&] {
            // Each pass filters the same source again instead of the last result, so all 30 cost
            // the same.
            for (int i = 0; i < 30; ++i)
                cv::filter2D(f, tmp, -1, kernel);
        });
}
BENCHMARK(BM_VanCittert30_vs_Filter2D)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_RichardsonLucy30_vs_Filter2D(benchmark::State& state)
{
    const cv::Mat img = StarField(2000, 2000);
    const cv::Mat psf = Psf29();
    const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(psf);
    cv::Mat plane;
    // The small offset turns a black pixel into 1e-6 instead of 0. Richardson-Lucy multiplies its
    // estimate at each step, so a zero would stay zero.
    img.convertTo(plane, CV_32F, 1.0 / 65535.0, 1e-6);
    cv::Mat out, tmp;
    Bench_RunRatio(
        state, [&] { Calculate::Deconvolution_RLucyPlane(plane, out, psf, 30, 0.0); },
        [&] {
            // A classic Richardson-Lucy step convolves twice, once for the estimate and once for
            // the correction, while this floor counts one filter per iteration. Read the ratio
            // with that in mind.
            for (int i = 0; i < 30; ++i)
                cv::filter2D(plane, tmp, -1, kernel);
        });
}
BENCHMARK(BM_RichardsonLucy30_vs_Filter2D)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_Wiener_vs_ThreeDft(benchmark::State& state)
{
    const cv::Mat img = StarField(4000, 3000);
    const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(Psf29());
    cv::Mat f;
    img.convertTo(f, CV_32F);
    // Both sides are already products of 2, 3 and 5, so 3000 and 4000 stay as they are and the
    // border below is empty. Another image size could add rows or columns to the floor's work.
    const int rows = cv::getOptimalDFTSize(f.rows), cols = cv::getOptimalDFTSize(f.cols);
    cv::Mat framed;
    cv::copyMakeBorder(f, framed, 0, rows - f.rows, 0, cols - f.cols, cv::BORDER_REPLICATE);
    cv::Mat out, spec, back;
    Bench_RunRatio(
        state, [&] { Calculate::Wiener_FrequencyDivide(f, out, kernel, 1e-3f); },
        [&] {
            // The packed real transforms of image, kernel and the way back.
            cv::dft(framed, spec);
            // The image is transformed again in place of a padded kernel. A kernel plane of this
            // size would take the same transform.
            cv::dft(framed, spec);
            cv::dft(spec, back, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
        });
}
BENCHMARK(BM_Wiener_vs_ThreeDft)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_ImpulseNoise_vs_MedianBlur(benchmark::State& state)
{
    const cv::Mat img = StarField(2000, 1500);
    cv::Mat out, median;
    Bench_RunRatio(
        state, [&] { Calculate::CleanBadPixelsMonochrome(img, out, 200, static_cast<int>(state.range(0)), true); },
        [&] { cv::medianBlur(img, median, static_cast<int>(state.range(0))); });
}
// For 16-bit images medianBlur accepts only apertures 3 and 5, so a larger argument would make the
// floor throw.
BENCHMARK(BM_ImpulseNoise_vs_MedianBlur)->Arg(3)->Arg(5)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
