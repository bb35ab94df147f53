// The multi-point stack of 100 best frames of 640 x 480 (tiles of 48 on a
// planet of radius 130) against the plain mean of the same frames.
#include <QThread>

#include <opencv2/imgproc.hpp>

#include "BenchRatio.h"
#include "calculate/MultiPointRegister.h"
#include "calculate/MultiPointTiles.h"
#include "support/WarpedVideo.h"

namespace {
// Times MultiPointStacker against adding up the same frames and scaling the sum. StackData
// prepares the frames, their mean as the 8-bit reference, and the tiles laid out on that
// reference; the benchmark builds it once and both sides only read it. The stacker is set up
// afresh in each run: Init with the tiles and reference, AddFrame for each frame, then Result.
struct StackData {
    std::vector<cv::Mat> frames;
    cv::Mat reference;
    std::vector<cv::Rect> tiles;
    StackData()
    {
        const cv::Mat truth = WarpedVideo_Truth(640, 480, 130, 1);
        cv::Mat sum = cv::Mat::zeros(truth.size(), CV_64F);
        for (int i = 0; i < 100; ++i) {
            frames.push_back(WarpedVideo_Frame(truth, i, 1.2, 400, true));
            cv::accumulate(frames.back(), sum);
        }
        // The divisor must equal the number of frames in the loop above, or the reference gets the
        // wrong brightness.
        cv::Mat(sum / 100.0).convertTo(reference, CV_8U);
        tiles = Calculate::Tiles_DiskLayout(reference, cv::Rect(170, 90, 300, 300), 48, 0).tiles;
    }
};
} // namespace

static void BM_MultiPointStack_100Frames_VsPlainMean(benchmark::State& state)
{
    // Being static, it can be used by the lambdas without a capture, and it is built before the
    // timing starts.
    static const StackData data;
    Bench_RunRatio(
        state,
        [] {
            Calculate::MultiPointStacker stacker;
            Calculate::MultiPointStacker::Setup setup;
            setup.tiles = data.tiles;
            setup.tileReference = data.reference;
            setup.threads = std::max(1, QThread::idealThreadCount());
            stacker.Init(setup);
            for (const cv::Mat& f : data.frames)
                stacker.AddFrame(f);
            cv::Mat result;
            stacker.Result(result, 1, true);
            benchmark::DoNotOptimize(result.data);
        },
        [] {
            cv::Mat sum = cv::Mat::zeros(data.reference.size(), CV_64F);
            for (const cv::Mat& f : data.frames)
                cv::accumulate(f, sum);
            cv::Mat mean;
            // Averages and widens to 16 bits in one factor: a pixel of 200 in all frames sums to
            // 20000 and becomes 51000.
            cv::Mat(sum * (255.0 / 100)).convertTo(mean, CV_16U);
            benchmark::DoNotOptimize(mean.data);
        });
    state.counters["tiles"] = double(data.tiles.size());
}
BENCHMARK(BM_MultiPointStack_100Frames_VsPlainMean)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
