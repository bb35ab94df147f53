// Frame matching and frame grading against their floor on the same data: a bare
// cv::matchTemplate of the unscaled frame, the plain OpenCV steps of the grading,
// and many matches on the thread pool against the same matches one after another.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Quality.h"

namespace {

cv::Mat Texture(int rows, int cols, int type, unsigned seed)
{
    cv::Mat noise(rows, cols, CV_32F);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 1);
    cv::GaussianBlur(noise, noise, cv::Size(), 3.0);
    cv::normalize(noise, noise, 0, 1, cv::NORM_MINMAX);
    cv::Mat out;
    noise.convertTo(out, type, CV_MAT_DEPTH(type) == CV_16U ? 65535 : 255);
    return out;
}

} // namespace

// Arguments: scale code, 8 or 16 bits.
static void BM_MatchFrame_VsMatchTemplate(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    const int type = state.range(1) == 16 ? CV_16UC1 : CV_8UC1;
    const cv::Mat image = Texture(480, 640, type, 1);
    const cv::Mat templ = image(cv::Rect(217, 131, 200, 200)).clone();
    Bench_RunRatio(
        state,
        [&] {
            cv::Point2d position;
            if (!Calculate::MatchFrame(image, templ, position, cv::TM_SQDIFF_NORMED, scale))
                state.SkipWithError("no match");
            benchmark::DoNotOptimize(position);
        },
        [&] {
            cv::Mat img = image, tpl = templ, result;
            if (type == CV_16UC1) {
                image.convertTo(img, CV_32F);
                templ.convertTo(tpl, CV_32F);
            }
            cv::matchTemplate(img, tpl, result, cv::TM_SQDIFF_NORMED);
            cv::Point loc;
            cv::minMaxLoc(result, nullptr, nullptr, &loc, nullptr);
            benchmark::DoNotOptimize(loc);
        });
}
BENCHMARK(BM_MatchFrame_VsMatchTemplate)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {8, 16}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Argument: side of the square region. Floor: the same box filter, OpenCV's own
// PSNR and the DCT of the half-size float frame, without our extension and block work.
// Both sides start from their own copy of the frame, as the grading changes it.
static void BM_FrameQuality_VsOpenCvSteps(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const cv::Mat frame = Texture(side, side, CV_8UC1, 2);
    cv::Mat reference;
    cv::blur(Texture(side, side, CV_8UC1, 3), reference, cv::Size(3, 3));
    Bench_RunRatio(
        state,
        [&] {
            cv::Mat work = frame.clone();
            double q1 = 0, q2 = 0;
            Calculate::FrameQuality(work, reference, Calculate::FRAME_QUALITY_PSNR_DCT, q1, q2, 1);
            benchmark::DoNotOptimize(q1);
            benchmark::DoNotOptimize(q2);
        },
        [&] {
            cv::Mat copy = frame.clone();
            cv::Mat half, f, coefficients;
            cv::resize(copy, half, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
            half(cv::Rect(0, 0, half.cols & ~1, half.rows & ~1)).convertTo(f, CV_32F);
            cv::dct(f, coefficients);
            cv::blur(copy, copy, cv::Size(3, 3));
            const double psnr = cv::PSNR(reference, copy);
            benchmark::DoNotOptimize(psnr);
        });
}
BENCHMARK(BM_FrameQuality_VsOpenCvSteps)->Arg(300)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Many matches, as the tile registration runs them: the thread pool against one thread.
static void BM_MatchFrame_ThreadedVsSerial(benchmark::State& state)
{
    constexpr int kCalls = 48;
    std::vector<cv::Mat> images, templates;
    for (int k = 0; k < kCalls; ++k) {
        images.push_back(Texture(240, 320, CV_8UC1, 10 + k));
        templates.push_back(images.back()(cv::Rect(40 + k, 30 + k, 120, 100)).clone());
    }
    const auto match = [&](int k) {
        cv::Point2d position;
        Calculate::MatchFrame(images[k], templates[k], position, cv::TM_SQDIFF_NORMED, Calculate::MATCH_SCALE_2);
        return position;
    };
    Bench_RunRatio(
        state,
        [&] {
            std::vector<QFuture<cv::Point2d>> futures;
            for (int k = 0; k < kCalls; ++k)
                futures.push_back(QtConcurrent::run(QThreadPool::globalInstance(), match, k));
            for (auto& f : futures)
                benchmark::DoNotOptimize(f.result());
        },
        [&] {
            for (int k = 0; k < kCalls; ++k)
                benchmark::DoNotOptimize(match(k));
        });
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}
BENCHMARK(BM_MatchFrame_ThreadedVsSerial)->UseManualTime()->Unit(benchmark::kMillisecond);
