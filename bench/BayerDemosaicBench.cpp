// Demosaicking in bands of rows (what frames past OpenCV's 2^31 output
// samples need) against one cv::cvtColor call, on a 16000 x 12000 8-bit RGGB
// frame, both into an output allocated once (the banding is what is timed,
// not the first touch of fresh memory).
#include "BenchRatio.h"

#include "io/ColorIdCodes.h"

#include <opencv2/imgproc.hpp>

namespace {

const cv::Mat& Mosaic()
{
    static cv::Mat mosaic;
    if (mosaic.empty()) {
        mosaic.create(12000, 16000, CV_8UC1);
        cv::randu(mosaic, 0, 256);
    }
    return mosaic;
}

// Arg: the band height. 6000 rows make 2 bands, as many as a 27000 x 27000
// frame gets at the band height of its width; 4000 make 3.
void BM_DemosaicBanded_VsOneCall(benchmark::State& state)
{
    const cv::Mat& mosaic = Mosaic();
    const int code = ColorId_ImageFileBayerCode(3);  // RGGB
    cv::Mat banded(mosaic.size(), CV_8UC3), one(mosaic.size(), CV_8UC3);
    ColorId_DemosaicInBands(mosaic, code, int(state.range(0)), banded);
    cv::cvtColor(mosaic, one, code);
    Bench_RunRatio(
        state, [&]() { ColorId_DemosaicInBands(mosaic, code, int(state.range(0)), banded); },
        [&]() { cv::cvtColor(mosaic, one, code); });
    state.counters["equal"] = cv::norm(banded, one, cv::NORM_INF) == 0 ? 1 : 0;
    state.counters["bands"] = double((mosaic.rows + state.range(0) - 1) / state.range(0));
}
BENCHMARK(BM_DemosaicBanded_VsOneCall)
    ->Arg(6000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
