// Mean and median of 50 frames of 2000 x 1500 16-bit from a SER file, each
// against reading the same 50 frames alone through the same source.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "BenchApplication.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"

namespace {
// Measures how much longer a mean or median over a SER file takes than just reading its frames.
// MakeSer supplies the file, and RunAgainstReading reopens it for each iteration, times a plain
// read and then times the operation passed to it. Setup and read failures end the run with a
// message instead of a result.
constexpr int kFrames = 50;
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

QString MakeSer()
{
    const QString path = QDir::tempPath() + QStringLiteral("/vmq_bench_stats_2000x1500.ser");
    // A complete file is the 178-byte SER header plus 50 * 2000 * 1500 * 2 bytes, 300000178 in
    // all. One of that size is reused and any other is written again. Only the size is compared,
    // so after changing the pixel pattern, delete the old file.
    if (QFileInfo(path).size() == 178 + qint64(kFrames) * kWidth * kHeight * 2)
        return path;
    SERWriter writer;
    if (!writer.Open(path, kWidth, kHeight, 1, 16, kFrames))
        return QString();
    cv::RNG rng(5);
    cv::Mat frame(kHeight, kWidth, CV_16UC1);
    for (int i = 0; i < kFrames; ++i) {
        // The upper bound is exclusive, so 65536 gives the full 16-bit range.
        rng.fill(frame, cv::RNG::UNIFORM, 0, 65536);
        if (!writer.WriteFrame(frame))
            return QString();
    }
    // The path is handed out only if closing succeeds too, so a file that could not be finished is
    // not used.
    return writer.Close() ? path : QString();
}

bool OpenSer(OpenedStream& stream, const QString& path)
{
    // The stream is reused between iterations, so it is emptied before the file is opened again.
    stream.CloseStream_ResetAll();
    if (stream.OpenVideoSER(path, 0) != unsigned(kFrames) || !stream.GetOneFrameFromSER(0, stream.currentImage))
        return false;
    stream.FramesList_Init(stream.framesList, kFrames);
    stream.SetLoadMode(SER_IS_LOADED);
    return true;
}

double ReadAllSeconds(OpenedStream& stream)
{
    QElapsedTimer timer;
    timer.start();
    cv::Mat frame;
    for (int i = 0; i < kFrames; ++i)
        stream.GetOneFrameFromSER(unsigned(i), frame);
    return timer.nsecsElapsed() * 1e-9;
}

void RunAgainstReading(benchmark::State& state, const std::function<bool(OpenedStream&)>& operation)
{
    // The source holds a pixmap, which needs the GUI application.
    Bench_Application();
    const QString path = MakeSer();
    if (path.isEmpty()) {
        state.SkipWithError("the SER file could not be written");
        return;
    }
    OpenedStream stream(nullptr);
    double oursSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        if (!OpenSer(stream, path)) {
            state.SkipWithError("the SER file could not be opened");
            break;
        }
        // Reading comes first, so the operation is less likely to pay for bringing the file into
        // the system's cache.
        readSeconds += ReadAllSeconds(stream);
        QElapsedTimer timer;
        timer.start();
        if (!operation(stream)) {
            state.SkipWithError("the operation failed");
            break;
        }
        const double ours = timer.nsecsElapsed() * 1e-9;
        // With manual timing, this is the only time the benchmark reports. Reopening the file and
        // the plain read stay out of it.
        state.SetIterationTime(ours);
        oursSeconds += ours;
    }
    // The lower limit of 1 avoids dividing by zero when no iteration ran. With 3 iterations, 0.6 s
    // of reading and 0.9 s of work give 0.2 s per read and a ratio of 1.5.
    state.counters["read_only_s"] = readSeconds / std::max<int64_t>(1, state.iterations());
    state.counters["ours_over_read"] = readSeconds > 0 ? oursSeconds / readSeconds : 0;
}
}  // namespace

static void BM_StreamMean_VsReadingFrames(benchmark::State& state)
{
    RunAgainstReading(state, [](OpenedStream& stream) {
        cv::Mat mean;
        return stream.MeanOf_OpenedFiles(kFrames, mean, false, cv::Mat());
    });
}
BENCHMARK(BM_StreamMean_VsReadingFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_StreamMedian_VsReadingFrames(benchmark::State& state)
{
    RunAgainstReading(state, [](OpenedStream& stream) {
        cv::Mat median;
        return stream.MedianOf_OpenedFiles(kFrames, median, false, cv::Mat());
    });
}
BENCHMARK(BM_StreamMedian_VsReadingFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
