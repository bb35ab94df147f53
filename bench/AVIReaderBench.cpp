// Reading every frame of a 640 x 480 raw AVI with our reader, against ffmpeg
// decoding the same file to the same pixel format into its null muxer; the
// open of capture layouts whose chunks or index entries run to a million; the
// open of a long OpenDML capture and of aligned and 'rec ' captures with
// sound against FFmpeg's own, read by read.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "BenchRatio.h"
#include "io/AVIReader.h"
#include "support/DibAvi.h"
#include "support/ReadCost.h"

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

namespace {
// The page cache forgets the file (it was synced when written).
bool DropPages(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

// FFmpeg's 7200-frame raw grey capture of 640 x 480 in 3 RIFFs (2.2 GB of
// real pixels), and a copy killed 60 and a half frames before the end of its
// third RIFF, so its last chunk index is gone; written once, removed at exit.
class OpenDmlCapture
{
public:
    static const OpenDmlCapture& Get()
    {
        static const OpenDmlCapture capture;
        return capture;
    }
    ~OpenDmlCapture()
    {
        QFile::remove(whole);
        QFile::remove(killed);
    }
    QString whole, killed;
    bool ok = false;

private:
    OpenDmlCapture()
        : whole(QDir::tempPath() + QStringLiteral("/vmq_bench_opendml_7200.avi")),
          killed(QDir::tempPath() + QStringLiteral("/vmq_bench_opendml_7200_killed.avi"))
    {
        ok = RunFfmpeg({"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25", "-frames:v", "7200",
                        "-c:v", "rawvideo", "-pix_fmt", "gray", "-y", whole})
             && CopyStart(whole, killed, QFileInfo(whole).size() - 60 * (640 * 480 + 8) - 1234);
    }
    static bool CopyStart(const QString& from, const QString& to, qint64 bytes)
    {
        QFile in(from), out(to);
        if (bytes <= 0 || !in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray block(8 << 20, '\0');
        for (qint64 left = bytes; left > 0;) {
            const qint64 got = in.read(block.data(), std::min<qint64>(left, block.size()));
            if (got <= 0 || out.write(block.constData(), got) != got)
                return false;
            left -= got;
        }
        return out.flush();
    }
};

struct OpenCost {
    double seconds = 0;
    ReadCost reads;
};

OpenCost MeasureOpen(const std::function<bool()>& open, const QString& path, bool cold, bool& ok)
{
    if (cold && !DropPages(path))
        ok = false;
    OpenCost cost;
    cost.reads = ReadCost_Of([&]() { cost.seconds = Bench_Seconds([&]() { ok = open() && ok; }); });
    return cost;
}


// Our open and FFmpeg's own avformat_open_input + avformat_find_stream_info
// on the same file, each with the file's pages dropped (cold) or cached,
// totalled over the benchmark's iterations; `opened` is our open's frames.
struct OpenCosts {
    OpenCost ours, peer;
    int opened = 0;
    bool ok = true;
};

OpenCosts MeasureOpens(benchmark::State& state, const QString& path, bool cold)
{
    OpenCosts costs;
    auto ours = [&]() {
        AVIReader reader;
        int colorID = 0;
        costs.opened = reader.Open(path, colorID);
        return costs.opened > 0;
    };
    auto peer = [&]() { return ReadCost_FfmpegOpen(path); };
    // Once each first: the process's first use of the libraries' memory is not the open's.
    MeasureOpen(ours, path, false, costs.ok);
    MeasureOpen(peer, path, false, costs.ok);
    for (auto _ : state) {
        const OpenCost o = MeasureOpen(ours, path, cold, costs.ok);
        const OpenCost p = MeasureOpen(peer, path, cold, costs.ok);
        state.SetIterationTime(o.seconds);
        for (auto [total, one] : {std::pair<OpenCost*, const OpenCost*>{&costs.ours, &o}, {&costs.peer, &p}}) {
            total->seconds += one->seconds;
            total->reads.bytes += one->reads.bytes;
            total->reads.calls += one->reads.calls;
            total->reads.disk += one->reads.disk;
        }
    }
    return costs;
}

// The counters of both opens, per iteration.
void CountOpens(benchmark::State& state, const OpenCosts& costs)
{
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["frames"] = costs.opened;
    state.counters["ours_MB"] = costs.ours.reads.bytes / n / 1e6;
    state.counters["ours_reads"] = costs.ours.reads.calls / n;
    state.counters["ours_disk_MB"] = costs.ours.reads.disk / n / 1e6;
    state.counters["ffmpeg_MB"] = costs.peer.reads.bytes / n / 1e6;
    state.counters["ffmpeg_reads"] = costs.peer.reads.calls / n;
    state.counters["ffmpeg_disk_MB"] = costs.peer.reads.disk / n / 1e6;
    state.counters["ffmpeg_ms"] = costs.peer.seconds / n * 1e3;
}
}  // namespace

// The open of FFmpeg's long capture beside FFmpeg's own avformat_open_input
// + avformat_find_stream_info on the same file, with its pages dropped
// (range 1) or cached; the whole file (range 0 = 0) or the copy killed in its
// third RIFF (1). Targets: bytes and read calls at most twice FFmpeg's plus
// a sample of 64 reads of 4 KB, plus one read of 8 KB a chunk past the last
// index ("tail_chunks"); cached, at most 3 x FFmpeg's time + 5 ms.
static void BM_AVIReader_Open_OpenDml7200_VsFfmpeg(benchmark::State& state)
{
    const bool killed = state.range(0) != 0;
    const bool cold = state.range(1) != 0;
    const OpenDmlCapture& capture = OpenDmlCapture::Get();
    if (!capture.ok) {
        state.SkipWithError("the capture could not be written (ffmpeg, and 4.5 GB in the temporary folder)");
        return;
    }
    const OpenCosts costs = MeasureOpens(state, killed ? capture.killed : capture.whole, cold);
    if (!costs.ok || costs.opened <= 7000) {
        state.SkipWithError("an open failed, or the pages could not be dropped");
        return;
    }
    CountOpens(state, costs);
    const double n = double(std::max<int64_t>(1, state.iterations()));
    // The frames a whole index of the first two RIFFs lists: 3496 each.
    const double tail = killed ? std::max(0, costs.opened - 2 * 3496) : 0;
    state.counters["tail_chunks"] = tail;
    state.counters["target_MB"] = (2 * costs.peer.reads.bytes / n + 64 * 4096 + tail * 8192) / 1e6;
    state.counters["target_reads"] = 2 * costs.peer.reads.calls / n + 64 + tail;
    if (!cold)
        state.counters["target_ms"] = 3 * costs.peer.seconds / n * 1e3 + 5;
}
BENCHMARK(BM_AVIReader_Open_OpenDml7200_VsFfmpeg)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"killed", "cold"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

namespace {
constexpr int kCaptureFrames = 5000;

// 5000 grey frames of 320 x 240 (a pattern that moves, with noise) and 16-bit
// PCM sound between them, with a whole idx1: each chunk's data aligned to
// 2048 bytes by a JUNK chunk before it (layout 0), or each frame and its
// sound in a LIST 'rec ' (1); written once each, removed at exit.
class SoundCapture
{
public:
    static const SoundCapture& Get(int layout)
    {
        static const SoundCapture aligned(0);
        static const SoundCapture rec(1);
        return layout == 0 ? aligned : rec;
    }
    ~SoundCapture() { QFile::remove(path); }
    QString path;
    bool ok = false;

private:
    explicit SoundCapture(int layout)
        : path(QDir::tempPath() + (layout == 0 ? QStringLiteral("/vmq_bench_aligned_5000.avi")
                                               : QStringLiteral("/vmq_bench_rec_5000.avi")))
    {
        // 50 pictures in turn: the frames share their pixels, the file holds them all.
        std::vector<cv::Mat> pictures;
        cv::RNG random(11);
        for (int k = 0; k < 50; ++k) {
            cv::Mat picture(240, 320, CV_8UC1);
            for (int y = 0; y < picture.rows; ++y)
                for (int x = 0; x < picture.cols; ++x)
                    picture.at<uchar>(y, x) = uchar((x + 3 * k) ^ (y + k));
            cv::Mat noise(picture.size(), CV_8UC1);
            random.fill(noise, cv::RNG::UNIFORM, 0, 8);
            pictures.push_back(picture + noise);
        }
        std::vector<cv::Mat> frames;
        for (int n = 0; n < kCaptureFrames; ++n)
            frames.push_back(pictures[size_t(n % 50)]);
        DibAviLayout written;
        written.soundBytes = 640;
        if (layout == 0)
            written.alignData = 2048;
        else
            written.recLists = true;
        ok = DibAvi_Write(path, frames, written);
    }
};
}  // namespace

// The cold open of a capture of 5000 frames with sound whose chunks are
// aligned by JUNK (range 0 = 0) or grouped in 'rec ' lists (1), beside
// FFmpeg's own open of it. Target: at most twice FFmpeg's bytes + 256 KB,
// in at most twice its reads + 64.
static void BM_AVIReader_Open_Capture5000_VsFfmpeg(benchmark::State& state)
{
    const SoundCapture& capture = SoundCapture::Get(int(state.range(0)));
    if (!capture.ok) {
        state.SkipWithError("the capture could not be written (400 MB in the temporary folder)");
        return;
    }
    const OpenCosts costs = MeasureOpens(state, capture.path, true);
    if (!costs.ok || costs.opened != kCaptureFrames) {
        state.SkipWithError("the capture did not open with its frames, or the pages could not be dropped");
        return;
    }
    CountOpens(state, costs);
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["target_MB"] = (2 * costs.peer.reads.bytes / n + 256 * 1024) / 1e6;
    state.counters["target_reads"] = 2 * costs.peer.reads.calls / n + 64;
}
BENCHMARK(BM_AVIReader_Open_Capture5000_VsFfmpeg)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("rec")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
