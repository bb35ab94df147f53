// Reading every frame of a 640 x 480 raw AVI with our reader, against ffmpeg
// decoding the same file to the same pixel format into its null muxer.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "io/AVIReader.h"

namespace {
constexpr int kFrames = 200;

bool RunFfmpeg(const QStringList& arguments)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    QProcess process;
    process.start(ffmpeg, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
}  // namespace

static void BM_AVIReader_AllFrames_VsFfmpegNull(benchmark::State& state)
{
    const QString video = QDir::tempPath() + QStringLiteral("/vmq_bench_640x480.avi");
    if (!RunFfmpeg({"-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=25", "-frames:v",
                    QString::number(kFrames), "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-y", video})) {
        state.SkipWithError("ffmpeg could not make the video (scripts/deps.sh installs it)");
        return;
    }
    double oursSeconds = 0, ffmpegSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        AVIReader reader;
        int colorID = 0;
        const int count = reader.Open(video, colorID);
        cv::Mat image;
        int channels = 0;
        for (int n = 0; n < count; ++n)
            if (!reader.GetFrame(n, image, colorID, channels))
                state.SkipWithError("a frame could not be read");
        reader.Close();
        const double ours = timer.nsecsElapsed() * 1e-9;
        timer.restart();
        if (!RunFfmpeg({"-v", "error", "-i", video, "-pix_fmt", "bgr24", "-f", "null", "-"}))
            state.SkipWithError("ffmpeg failed");
        const double peer = timer.nsecsElapsed() * 1e-9;
        state.SetIterationTime(ours);
        oursSeconds += ours;
        ffmpegSeconds += peer;
    }
    QFile::remove(video);
    state.counters["ffmpeg_s"] = ffmpegSeconds / std::max<int64_t>(1, state.iterations());
    state.counters["ours_over_ffmpeg"] = ffmpegSeconds > 0 ? oursSeconds / ffmpegSeconds : 0;
}
BENCHMARK(BM_AVIReader_AllFrames_VsFfmpegNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
