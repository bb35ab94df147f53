// Statistics, histogram medians and sub-pixel shifts against their floor on
// the same data: one cv::minMaxLoc pass, and cv::warpAffine of the same shift.
#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <functional>

#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Statistics.h"

namespace {

// Returns 24 million random 16-bit pixels, about 48 MB. The upper bound of randu is exclusive, so
// values run from 0 to 65534.
cv::Mat LargeFrame16()
{
    cv::Mat frame(4000, 6000, CV_16UC1);
    cv::randu(frame, cv::Scalar(0), cv::Scalar(65535));
    return frame;
}



// The floor for the two statistics benchmarks: a single pass over the pixels that yields only the
// extremes, without positions.
void MinMaxFloor(const cv::Mat& frame)
{
    double lo = 0, hi = 0;
    cv::minMaxLoc(frame, &lo, &hi);
    benchmark::DoNotOptimize(hi);
}

} // namespace

static void BM_MedianByHistogram_VsMinMaxLoc(benchmark::State& state)
{
    const cv::Mat frame = LargeFrame16();
    Bench_RunRatio(
        state, [&] { benchmark::DoNotOptimize(Calculate::Median_ByHistogram(frame)); },
        [&] { MinMaxFloor(frame); });
}
BENCHMARK(BM_MedianByHistogram_VsMinMaxLoc)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_StatisticsMono_VsMinMaxLoc(benchmark::State& state)
{
    const cv::Mat frame = LargeFrame16();
    Bench_RunRatio(
        state,
        [&] {
            // Left uninitialised because they are only outputs of the call.
            double mn, mx, mean, median, sd, sum;
            cv::Point a, b;
            int count;
            Calculate::Statistics_Mono(frame, mn, mx, a, b, mean, median, sd, sum, count);
            benchmark::DoNotOptimize(median);
        },
        [&] { MinMaxFloor(frame); });
}
BENCHMARK(BM_StatisticsMono_VsMinMaxLoc)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_TranslateMat_VsWarpAffine(benchmark::State& state)
{
    const cv::Mat frame = LargeFrame16();
    // Fractional shifts on both axes, so interpolation is needed: output pixel (10, 10) comes from
    // (6.6, 11.7), a blend of columns 6 and 7 and rows 11 and 12.
    const double dx = 3.4, dy = -1.7;
    Bench_RunRatio(
        state, [&] { benchmark::DoNotOptimize(Calculate::TranslateMat(frame, dx, dy).data); },
        [&] {
            // Made anew in each run, so the floor's time includes allocating the output.
            cv::Mat out;
            cv::warpAffine(frame, out, cv::Matx23d(1, 0, dx, 0, 1, dy), frame.size(), cv::INTER_LINEAR,
                           cv::BORDER_CONSTANT, cv::Scalar::all(0));
            benchmark::DoNotOptimize(out.data);
        });
}
BENCHMARK(BM_TranslateMat_VsWarpAffine)->UseManualTime()->Unit(benchmark::kMillisecond);
