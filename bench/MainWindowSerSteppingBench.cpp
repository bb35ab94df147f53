// Opening a SER in the main window and stepping through all its frames in
// the viewer, against reading the same frames with SERReader alone.
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "io/SERWriter.h"
#include "tests/support/DecoderPanelAnswer.h"

namespace {
constexpr int kFrames = 1000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct SteppingFixture {
    QTemporaryDir folder;
    QString video;
    std::unique_ptr<MainWindow> window;

    SteppingFixture()
    {
        Bench_Application();
        video = folder.path() + QStringLiteral("/bench.ser");
        Bench_WriteSer8(video, kWidth, kHeight, kFrames);
        window = std::make_unique<MainWindow>();
        window->show();
        // One untimed round for both sides: first-use costs (the window's
        // first frame, the first write of the file's folder to the store,
        // the allocator's first large blocks) are not what the ratio measures.
        window->GetDisplayVideoFile_FromDisk(video);
        DecoderPanel_PressOk(window.get());
        window->CloseAnyFileLoaded();
        Bench_ReadSerFrames(video, kFrames);
    }
};

SteppingFixture& Fixture()
{
    static SteppingFixture fixture;
    return fixture;
}
}  // namespace

static void BM_MainWindow_OpenAndStepSer_vs_SERReader(benchmark::State& state)
{
    SteppingFixture& fixture = Fixture();
    MainWindow* window = fixture.window.get();
    Bench_RunRatio(
        state,
        [&]() {
            window->GetDisplayVideoFile_FromDisk(fixture.video);
            DecoderPanel_PressOk(window);
            for (unsigned n = 0; n < unsigned(kFrames); ++n)
                window->GetDisplayOneFrameOfOpenedStream(n);
            window->CloseAnyFileLoaded();
        },
        [&]() { Bench_ReadSerFrames(fixture.video, kFrames); });
}
BENCHMARK(BM_MainWindow_OpenAndStepSer_vs_SERReader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
