// The offset, dark and flat batch making a master dark by median from a
// 1000-frame 640 x 480 8-bit SER with an image limit of 999, from PROCESS to
// the master written, against the median stack alone on the same video and
// count.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSpinBox>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_offsetDarkFlat.h"
#include "detect/Calculate2.h"
#include "ui_Dialog_batch_offsetDarkFlat.h"

namespace {
constexpr int kMastersFrames = 1000;
constexpr int kMastersLimit = 999;

struct BatchMastersFixture {
    QString video;
    std::unique_ptr<MainWindow> window;
    QPointer<Dialog_batch_offsetDarkFlat> dialog;

    BatchMastersFixture()
    {
        Bench_Application();
        const QString folder = Bench_Folder().path() + QStringLiteral("/masters");
        QDir().mkpath(folder);
        video = folder + QStringLiteral("/darks.ser");
        Bench_WriteSer8(video, 640, 480, kMastersFrames);
        window = std::make_unique<MainWindow>();
        window->show();
        dialog = qobject_cast<Dialog_batch_offsetDarkFlat*>(
            window->ToolWindow_Open("on_actionOffset_Dark_Flat_Batch_triggered"));
        if (!dialog)
            return;
        // What "Load P" with a mono ".qc2" and "Load DATA" of the video leave.
        dialog->ColorId = 1;
        dialog->ParametersLoaded = true;
        dialog->DarkVideo = video;
        dialog->Form()->spinBox_limitImages->setValue(kMastersLimit);
        QCoreApplication::processEvents();
    }
};
}  // namespace

static void BM_BatchMasters_DarkFromSer_vs_MedianOfVideo(benchmark::State& state)
{
    static BatchMastersFixture fixture;
    if (!fixture.dialog) {
        state.SkipWithError("the batch dialog did not open");
        return;
    }
    const QString master = QFileInfo(fixture.video).absolutePath() + QStringLiteral("/master_dark.png");
    bool floorDone = true;
    Bench_RunRatio(
        state,
        [&] {
            QFile::remove(master);
            fixture.dialog->Form()->pushButton_process->click();
        },
        [&] {
            Calculate2 stacker;
            cv::Mat stacked;
            floorDone = stacker.MedianOfVideo_withMean(fixture.video, stacked, 1, 1, cv::Mat(), kMastersLimit, 1.0) &&
                        floorDone;
            benchmark::DoNotOptimize(stacked.data);
        });
    if (!QFile::exists(master) || !floorDone)
        state.SkipWithError("no master was made");
}
BENCHMARK(BM_BatchMasters_DarkFromSer_vs_MedianOfVideo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
