// The global stacking methods (mean, median, maximum, sigma clipping) on the
// 100 best frames of the synthetic 640 x 480 planet SER, against reading the
// same frames, moving each by its whole-pixel shift and adding it into a
// float accumulator.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

#include "BenchGui.h"
#include "BenchRatio.h"
#include "detect/GlobalStack.h"
#include "io/OpenedStream.h"

namespace {
// Generates a video with an external script, fills in the frame list an analysis would give, and
// times the stacking methods on it. Data builds all this once, and the four registered methods
// share the stream. A failed setup leaves its reason in error, which the benchmark checks before
// it touches the stream. The floor computes its shifts and placements with the GlobalStack
// functions and reads from the same stream.
constexpr int kFrames = 100;

// The video opened in a stream as an analysis leaves it: every frame best,
// its target found at the reference target moved by the frame's true shift.
struct StackMethodsData {
    // Declared before the stream and so destroyed after it: the stream is gone by the time the
    // temporary folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<OpenedStream> stream;
    GlobalStackRequest request;
    QString error;

    // Each failure returns early with error set, and the members after that point keep their
    // initial state. The stream may still be null then, so error has to be tested first.
    StackMethodsData()
    {
        Bench_GuiApplication(folder.path(), app);
        const QString base = folder.path() + QStringLiteral("/planet");
        // The environment variable replaces the bundled script. Whatever script is used has to
        // accept the output base name and --frames, and write both the .ser and the _sigmas.txt
        // file.
        QString script = qEnvironmentVariable("VMQ_SYNTH_PLANET");
        if (script.isEmpty())
            script = QStringLiteral(VMQ_SHARED_BENCH_DIR "/synth_planet_video.py");
        // The call waits for the script to end. Qt returns negative values when a program cannot
        // start or crashes, so the test against 0 catches those as well as a failing exit code.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {script, base, QStringLiteral("--frames"), QString::number(kFrames)})
            != 0) {
            error = QStringLiteral("cannot run ") + script;
            return;
        }
        stream = std::make_unique<OpenedStream>(nullptr);
        // The count has to match exactly, because the frame list and the truth file are both
        // walked on the basis of kFrames entries.
        if (stream->OpenVideoSER(base + QStringLiteral(".ser"), 0) != unsigned(kFrames)) {
            error = QStringLiteral("the video does not open");
            return;
        }
        stream->FramesList_Init(stream->framesList, kFrames);
        stream->SetLoadMode(SER_IS_LOADED);
        // The floor takes the size and channel count of its accumulator from currentImage, so a
        // frame has to be loaded before any timing.
        if (!stream->GetOneFrameFromStream(0, stream->currentImage)) {
            error = QStringLiteral("no first frame");
            return;
        }
        QFile truth(base + QStringLiteral("_sigmas.txt"));
        if (!truth.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("no _sigmas.txt");
            return;
        }
        const cv::Rect target(170, 90, 300, 300);
        QTextStream in(&truth);
        for (StructImageInVideo& r : stream->framesList) {
            // One line is consumed per frame, in list order. The third and fourth fields are the
            // shift, and a missing or short line counts as no shift.
            const QStringList fields = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const double dx = fields.size() >= 4 ? fields[2].toDouble() : 0.0;
            const double dy = fields.size() >= 4 ? fields[3].toDouble() : 0.0;
            r.valid = r.checked = r.best = true;
            // Positions are whole pixels, with halves rounded away from zero: a dx of 2.6 puts x
            // at 173, and -2.5 puts it at 167.
            r.x = target.x + int(std::lround(dx));
            r.y = target.y + int(std::lround(dy));
            r.w = target.width;
            r.h = target.height;
            // These two fields hold half the target size, 150 and 150, and not the shift in the
            // local dx and dy.
            r.dx = target.width / 2.0;
            r.dy = target.height / 2.0;
        }
        request.count = kFrames;
        // The centre of the unshifted target: 170 + 150 = 320 and 90 + 150 = 240, which is also
        // the middle of a 640 x 480 frame.
        request.reference = cv::Point2d(target.x + target.width / 2.0, target.y + target.height / 2.0);
        request.stopAllowed = false;
    }
    // The application lives until the process ends (Qt crashes when it is
    // torn down after main has returned).
    ~StackMethodsData() { (void)app.release(); }
};

StackMethodsData& Data()
{
    static StackMethodsData data;
    return data;
}

// The floor: read, move by the whole-pixel shift, add into a float sum.
void ReadShiftAccumulate(StackMethodsData& data)
{
    OpenedStream& stream = *data.stream;
    const cv::Size size = stream.currentImage.size();
    // A float holds whole numbers exactly up to 2^24. Even 100 frames at 65535 add up to 6553500,
    // so integer frames of up to 16 bits are summed without rounding.
    cv::Mat sum = cv::Mat::zeros(size, CV_32FC(stream.currentImage.channels()));
    cv::Mat frame;
    for (unsigned p = 0; p < stream.framesList.size(); ++p) {
        if (!stream.GetOneFrameFromStream(stream.framesList[p].index, frame))
            return;
        const cv::Point shift = GlobalStack_Shift(data.request.reference, stream.GetFramePosition_Subpixel(p));
        cv::Rect source, destination;
        if (!GlobalStack_Placement(cv::Rect(cv::Point(), size), size, shift.x, shift.y, false, source, destination))
            continue;
        // The region is a view into sum, so accumulating into it changes sum itself. Source and
        // destination must have the same size.
        cv::Mat region = sum(destination);
        cv::accumulate(frame(source), region);
    }
    benchmark::DoNotOptimize(sum.data);
}

void BM_GlobalStack_100Frames_VsReadShiftAccumulate(benchmark::State& state)
{
    StackMethodsData& data = Data();
    if (!data.error.isEmpty()) {
        state.SkipWithError(data.error.toStdString().c_str());
        return;
    }
    const int method = int(state.range(0));
    // A copy, so that choosing a method leaves the shared request unchanged for the next
    // benchmark.
    GlobalStackRequest request = data.request;
    request.stackingMethod = method;
    unsigned stacked = 0;
    Bench_RunRatio(
        state,
        [&] {
            GlobalStackResult result;
            // Methods 0 and 10 both take the default branch, where the stackingMethod set above
            // tells mean from median.
            switch (method) {
            case 3: stacked = GlobalStack_Maximum(*data.stream, request, result, {}); break;
            case 11: stacked = GlobalStack_SigmaClipping(*data.stream, request, result, {}); break;
            default: stacked = GlobalStack_MeanOrMedian(*data.stream, request, result, {}); break;
            }
            benchmark::DoNotOptimize(result.image.data);
        },
        [&] { ReadShiftAccumulate(data); });
    state.counters["frames"] = stacked;
    state.SetLabel(method == 0 ? "mean" : method == 10 ? "median" : method == 3 ? "maximum" : "sigma clipping");
}
} // namespace

BENCHMARK(BM_GlobalStack_100Frames_VsReadShiftAccumulate)
    ->Arg(0)
    ->Arg(10)
    ->Arg(3)
    ->Arg(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
