// The batch runner with the text and frame stamping step, against the same
// files read, framed, brought to 8 bits and written by the plain library
// calls one after the other: 100 PNG files of 1280 x 960 16-bit into PNG
// files, and 1000 files of 320 x 240 8-bit into one SER.
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProgressBar>

#include <map>
#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "batch/BatchMember.h"
#include "batch/BatchRun.h"
#include "calculate/Calculate_Color.h"
#include "io/AddTextBatch.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"

namespace {

// Both sides take their borders from here, so they do the same work. The sums, 10 + 20 = 30 rows
// and 2 x 5 = 10 columns, are repeated as plain numbers in Setup() and in the SER header of
// RunEngine(), and must be changed there too.
StructAddTextBatch Frame()
{
    StructAddTextBatch p;
    p.top = 10;
    p.bottom = 20;
    p.side = 5;
    p.frameLevel = 255;
    return p;
}

struct BatchBenchFixture {
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QProgressBar> bar;
    QString folder;
    // File names by stem, so that a second run with the same stem reuses the images on disk.
    std::map<QString, QStringList> written;

    BatchBenchFixture()
    {
        Bench_Application();
        folder = Bench_Folder().path() + QStringLiteral("/batch");
        QDir().mkpath(folder);
        window = std::make_unique<MainWindow>();
        window->show();
        bar = std::make_unique<QProgressBar>();
    }

    // count files of random samples (the first one shown in the main window).
    QStringList Files(const QString& stem, int count, int width, int height, int type)
    {
        // A stem already present returns its old list, and count, size and type are then ignored.
        // A stem must therefore always be used with the same values.
        QStringList& files = written[stem];
        if (!files.isEmpty()) {
            // Shown again even on reuse, because files of another stem may have been displayed
            // since.
            window->GetDisplayOneFileFromDisk(files.first());
            return files;
        }
        cv::Mat image(height, width, type);
        for (int i = 0; i < count; ++i) {
            // The upper bound of randu is exclusive, so samples reach 65534 or 254. Random noise
            // hardly compresses, which keeps the PNG files large.
            cv::randu(image, 0, type == CV_16UC1 ? 65535 : 255);
            files << folder + QStringLiteral("/%1_%2.png").arg(stem).arg(i, 4, 10, QLatin1Char('0'));
            SaveMatToFile(image, files.last(), 1);
        }
        window->GetDisplayOneFileFromDisk(files.first());
        return files;
    }

    BatchRunSetup Setup(const QStringList& files, BatchOutputKind kind, int width, int height, int type)
    {
        BatchRunSetup setup;
        setup.files = files;
        setup.kind = kind;
        setup.suffix = QStringLiteral("png");
        setup.root = QStringLiteral("AT");
        setup.sequence = []() { return false; };
        setup.inputSize = cv::Size(width, height);
        setup.inputType = type;
        // Must match what the step produces: a 1280 x 960 input becomes 1290 x 990.
        setup.frameSize = cv::Size(width + 10, height + 30);
        setup.frameChannels = 1;
        // Captured by value in the lambda, so the step stays valid after this function returns.
        const StructAddTextBatch record = Frame();
        setup.step = [record](const cv::Mat& image, cv::Mat& result) {
            return AddTextBatch_CalculateOneImage(image, result, record);
        };
        return setup;
    }
};

BatchBenchFixture& Fixture()
{
    static BatchBenchFixture fixture;
    return fixture;
}

// The plain calls of one image: read, frame, 8 bits.
cv::Mat ReadAndFrame(const QString& path)
{
    cv::Mat image, framed, eight;
    GetMatFromOneFileFromDisk(image, path, 1, 1.0);
    const StructAddTextBatch p = Frame();
    Calculate::AddTextFrame_Border(image, framed, p.top, p.bottom, p.side, p.side, p.frameLevel);
    // 65535 / 257 is exactly 255, so the full 16-bit range maps onto 8 bits; data that is already
    // 8-bit keeps its values.
    framed.convertTo(eight, CV_8U, framed.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
    return eight;
}

// Prepares the files and the setup outside the timing, then hands Bench_RunRatio two callables:
// the engine first, the plain calls second. Both work on the same list of files.
void RunEngine(benchmark::State& state, BatchOutputKind kind, int count, int width, int height, int type,
               const char* stem)
{
    BatchBenchFixture& f = Fixture();
    const QStringList files = f.Files(QString::fromLatin1(stem), count, width, height, type);
    const BatchRunSetup setup = f.Setup(files, kind, width, height, type);
    const BatchMember& member = BatchMember_Get(BatchMemberId::AddText);
    int inFlight = 0;
    bool completed = true;
    const QString serFloor = f.folder + QStringLiteral("/floor.ser");
    Bench_RunRatio(
        state,
        [&]() {
            BatchRun run(f.window.get(), f.bar.get(), member);
            // The && short-circuits: after one run that did not complete, later passes do not
            // start the engine at all, and the benchmark ends with an error.
            completed = completed && run.Run(setup) == BatchEnd::Completed;
            // Keeps the highest figure over all passes, since each pass has its own BatchRun.
            inFlight = std::max(inFlight, run.MostFilesInFlight());
        },
        [&]() {
            if (kind == BatchOutputKind::ImageFiles) {
                for (const QString& path : files) {
                    QString out;
                    BatchOutputFileName_Build(path, out, QStringLiteral("floor"), QStringLiteral("png"));
                    SaveMatToFile(ReadAndFrame(path), out, 1);
                }
                return;
            }
            // WriteOnly truncates, so each pass starts from an empty file. The file closes when
            // the lambda ends, so flushing it is part of the floor's work.
            QFile file(serFloor);
            file.open(QIODevice::WriteOnly);
            QDataStream out(&file);
            // Written before the frames, with the framed size (330 x 270 for 320 x 240 inputs),
            // the 8 bits that ReadAndFrame() delivers, and the frame count known in advance from
            // the list.
            SER_WriteHeader(out, 0, width + 10, height + 30, 8, files.size());
            for (const QString& path : files)
                SER_WriteFrame(out, ReadAndFrame(path));
        });
    if (!completed)
        state.SkipWithError("a run did not complete");
    state.counters["files_in_flight"] = inFlight;
    state.counters["overlap"] = BatchRun::Overlap() ? 1 : 0;
}

}  // namespace

static void BM_BatchAddText_100Png16ToPng_vs_ReadFrameSave(benchmark::State& state)
{
    // The switch is static and outlives this benchmark, so it is set back to true afterwards. That
    // must come after RunEngine(), which reads it for the overlap counter.
    BatchRun::SetOverlap(state.range(0) != 0);
    RunEngine(state, BatchOutputKind::ImageFiles, 100, 1280, 960, CV_16UC1, "big");
    BatchRun::SetOverlap(true);
}
// Argument 1 runs with overlap and 0 without. The second reuses the "big" files written for the
// first.
BENCHMARK(BM_BatchAddText_100Png16ToPng_vs_ReadFrameSave)->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

static void BM_BatchAddText_1000Png8ToSer_vs_ReadFrameWrite(benchmark::State& state)
{
    BatchRun::SetOverlap(state.range(0) != 0);
    // Uses a stem of its own, because "big" would return the 16-bit files.
    RunEngine(state, BatchOutputKind::Ser, 1000, 320, 240, CV_8UC1, "small");
    BatchRun::SetOverlap(true);
}
// As above, 1 is with overlap and 0 without, on the same 1000 files.
BENCHMARK(BM_BatchAddText_1000Png8ToSer_vs_ReadFrameWrite)->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
