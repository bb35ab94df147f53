// The master dark panel's "Calculate" by median of 100 frames of a
// 2000 x 1500 16-bit SER, from the button to the master shown (the stack, the
// 16-bit PNG written, read back and displayed), against the median stack
// alone on the same file.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <memory>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "detect/Calculate2.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "tests/support/DecoderPanelAnswer.h"

namespace {
constexpr int kFrames = 100;
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

struct MasterDarkFixture {
    QString video;
    std::unique_ptr<MainWindow> window;

    MasterDarkFixture()
    {
        Bench_Application();
        video = Bench_Folder().path() + QStringLiteral("/darks16.ser");
        Bench_WriteSer(video, kWidth, kHeight, kFrames, 16);
        window = std::make_unique<MainWindow>();
        window->show();
    }

    // The video loaded again and the dark panel open on it, set for the run.
    userWidgets* OpenPanel()
    {
        window->GetDisplayVideoFile_FromDisk(video);
        DecoderPanel_PressOk(window.get());
        auto* panel = qobject_cast<userWidgets*>(window->ToolWindow_Open("on_actionMake_Dark_from_AVI_triggered"));
        if (panel) {
            panel->masterMedian->setChecked(true);
            panel->masterCount->setValue(kFrames);
        }
        QCoreApplication::processEvents();
        return panel;
    }
};

// Answers the " Long time operation " question as soon as it is up.
void AnswerYesWhenAsked()
{
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
        else
            AnswerYesWhenAsked();
    });
}

QAbstractButton* CalculateButton(userWidgets* panel)
{
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (button->text() == QLatin1String("Calculate"))
            return button;
    return nullptr;
}
}  // namespace

static void BM_MasterDark_Median100_vs_MedianOfVideo(benchmark::State& state)
{
    static MasterDarkFixture fixture;
    // One run of the panel and of the floor: both then read the video from
    // the page cache, and the first large allocations and the first display
    // of a frame of this size are behind them.
    auto runPanel = [&](double& seconds) {
        QPointer<userWidgets> panel = fixture.OpenPanel();
        QAbstractButton* calculate = panel ? CalculateButton(panel) : nullptr;
        if (!calculate)
            return QStringLiteral("the dark panel did not open");
        AnswerYesWhenAsked();
        seconds = Bench_Seconds([&] { calculate->click(); });
        if (fixture.window->GetOpenedStream()->currentImage.rows != kHeight)
            return QStringLiteral("no master was shown");
        QCoreApplication::processEvents();
        return QString();
    };
    auto runFloor = [&] {
        return Bench_Seconds([&] {
            Calculate2 stacker;
            cv::Mat master;
            stacker.MedianOfVideo_withMean(fixture.video, master, 1, 1, cv::Mat(), kFrames, 1.0);
            benchmark::DoNotOptimize(master.data);
        });
    };
    double ours = 0;
    QString error = runPanel(ours);
    runFloor();
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        if (error.isEmpty())
            error = runPanel(ours);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const double floor = runFloor();
        oursTotal += ours;
        floorTotal += floor;
        state.SetIterationTime(ours);
    }
    state.counters["floor_s"] = state.iterations() > 0 ? floorTotal / state.iterations() : 0;
    state.counters["ratio"] = floorTotal > 0 ? oursTotal / floorTotal : 0;
}
BENCHMARK(BM_MasterDark_Median100_vs_MedianOfVideo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
