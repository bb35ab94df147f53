// Reading every frame of a 640 x 480 raw AVI with our reader, against ffmpeg
// decoding the same file to the same pixel format into its null muxer; the
// open of capture layouts whose chunks or index entries run to a million.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <map>
#include <vector>

#include "BenchRatio.h"
#include "io/AVIReader.h"
#include "support/DibAvi.h"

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

namespace {
// An AVI the tests' writer makes, removed when the benchmark ends.
struct BenchAvi {
    QString path;
    bool written = false;
    BenchAvi(const QString& name, const std::vector<cv::Mat>& frames, const DibAviLayout& layout)
        : path(QDir::tempPath() + QStringLiteral("/vmq_bench_") + name + QStringLiteral(".avi")),
          written(DibAvi_Write(path, frames, layout))
    {
    }
    ~BenchAvi() { QFile::remove(path); }
};

// Opens the video and checks its frame count.
std::function<void()> OpenCounting(benchmark::State& state, const QString& path, int frames)
{
    return [&state, path, frames]() {
        AVIReader reader;
        int colorID = 0;
        if (reader.Open(path, colorID) != frames)
            state.SkipWithError("the video did not open with its frames");
    };
}

// 12 frames of 4 x 2 with a million palette changes ("00pc", one entry each)
// between the first two, in a palette source and in a BGR24 one.
std::map<int, std::vector<DibAviLayout::PaletteChange>> MillionChangesBeforeFrame2()
{
    std::vector<DibAviLayout::PaletteChange> changes;
    changes.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
        const uchar grey = uchar(i % 251);
        changes.push_back({i % 256, {cv::Vec3b(grey, grey, grey)}});
    }
    return {{2, changes}};
}
}  // namespace

// Target: under 1 s for the palette source; the BGR24 file of the same
// chunks, whose changes are only passed, is the floor.
static void BM_AVIReader_Open_MillionPaletteChanges_VsBgr24(benchmark::State& state)
{
    DibAviLayout layout;
    layout.paletteBefore = MillionChangesBeforeFrame2();
    const BenchAvi palette(QStringLiteral("pc_pal8"), std::vector<cv::Mat>(12, cv::Mat(2, 4, CV_8UC1, cv::Scalar(3))),
                           layout);
    const BenchAvi colour(QStringLiteral("pc_bgr24"),
                          std::vector<cv::Mat>(12, cv::Mat(2, 4, CV_8UC3, cv::Scalar(3, 4, 5))), layout);
    if (!palette.written || !colour.written) {
        state.SkipWithError("the videos could not be written");
        return;
    }
    Bench_RunRatio(state, OpenCounting(state, palette.path, 12), OpenCounting(state, colour.path, 12));
    state.counters["target_s"] = 1.0;
}
BENCHMARK(BM_AVIReader_Open_MillionPaletteChanges_VsBgr24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Target: under 1 s for an idx1 that lists a million empty chunks with a
// frame's size, between frames 2 and 3 of 4; the floor is the same file
// without its idx1, the walk alone.
static void BM_AVIReader_Open_MillionLyingIndexEntries_VsNoIndex(benchmark::State& state)
{
    DibAviLayout layout;
    layout.droppedBefore[2] = 1000000;
    layout.droppedIndexedAsFrames = true;
    const std::vector<cv::Mat> frames(4, cv::Mat(2, 4, CV_8UC1, cv::Scalar(9)));
    const BenchAvi lying(QStringLiteral("lying_idx1"), frames, layout);
    layout.index = false;
    const BenchAvi unindexed(QStringLiteral("lying_no_idx1"), frames, layout);
    if (!lying.written || !unindexed.written) {
        state.SkipWithError("the videos could not be written");
        return;
    }
    Bench_RunRatio(state, OpenCounting(state, lying.path, 4), OpenCounting(state, unindexed.path, 4));
    state.counters["target_s"] = 1.0;
}
BENCHMARK(BM_AVIReader_Open_MillionLyingIndexEntries_VsNoIndex)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 999,000 frames of 1 x 1, a 4-byte JUNK chunk after each, indexed: the
// palette source opens about as fast as the same layout in BGR24 (the floor).
static void BM_AVIReader_Open_999000Pal8FramesWithJunk_VsBgr24(benchmark::State& state)
{
    constexpr int kFramesWritten = 999000;
    DibAviLayout layout;
    const QByteArray junk("JUNK\4\0\0\0junk", 12);
    for (int k = 1; k <= kFramesWritten; ++k)
        layout.bytesBefore[k] = junk;
    const BenchAvi palette(QStringLiteral("junk_pal8"),
                           std::vector<cv::Mat>(kFramesWritten, cv::Mat(1, 1, CV_8UC1, cv::Scalar(7))), layout);
    const BenchAvi colour(QStringLiteral("junk_bgr24"),
                          std::vector<cv::Mat>(kFramesWritten, cv::Mat(1, 1, CV_8UC3, cv::Scalar(7, 8, 9))), layout);
    if (!palette.written || !colour.written) {
        state.SkipWithError("the videos could not be written");
        return;
    }
    Bench_RunRatio(state, OpenCounting(state, palette.path, kFramesWritten),
                   OpenCounting(state, colour.path, kFramesWritten));
}
BENCHMARK(BM_AVIReader_Open_999000Pal8FramesWithJunk_VsBgr24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
