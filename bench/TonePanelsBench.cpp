// The levels and HDR panels on a 4000 x 3000 16-bit colour image:
// - a change of the levels minimum, to the result shown, against the bare
//   stretch, gamma table and saturation count plus one display;
// - HDR Do All against the bare curve plus one display;
// - a burst of 20 PageUp presses posted 10 ms apart to the levels minimum
//   slider by a helper thread, from the last press to its result shown,
//   against one bare levels computation.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "BenchDialogs.h"
#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tone.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "view/Visu.h"

namespace {

struct ToneFixture {
    std::unique_ptr<MainWindow> window;
    cv::Mat image;

    ToneFixture()
    {
        image.create(3000, 4000, CV_16UC3);
        cv::randu(image, 0, 65535);
        // Factor 1: the HDR panel works by region and has its Do All.
        window = Bench_WindowWithImage(image, 100);
        QCoreApplication::processEvents();
    }

    userWidgets* Open(const char* slot)
    {
        if (window->toolPanel)
            window->toolPanel->close();
        QCoreApplication::processEvents();
        window->ToolWindow_Open(slot);
        QCoreApplication::processEvents();
        return qobject_cast<userWidgets*>(window->toolPanel.data());
    }
};

ToneFixture& Fixture()
{
    static ToneFixture fixture;
    return fixture;
}

// The levels panel's work without the panel: the stretch, the gamma table,
// the saturation of the inner rectangle and one display.
void BareLevels(const cv::Mat& image, int black, int white, int gammaSlider, Visu* viewer)
{
    cv::Mat stretched, out;
    Calculate::Levels_BlackWhite(image, stretched, black, white);
    Calculate::Gamma_ApplyLUT(stretched, out, Calculate::Levels_GammaOfSlider(gammaSlider));
    double percent = 0.0;
    Calculate::SaturatedPixels_Percent(out(Calculate::Levels_InnerRect(out)), percent);
    benchmark::DoNotOptimize(percent);
    viewer->DisplayWithViewerLevels_Mat(out, true, false);
}

// Opens the levels panel in User mode with gamma 120.
userWidgets* OpenLevels(ToneFixture& fixture)
{
    userWidgets* panel = fixture.Open("on_actionAuto_levels_triggered");
    if (!panel)
        return nullptr;
    panel->levelsGammaSlider->setValue(120);
    panel->session->FlushCalculate();
    return panel;
}

// The levels panel on the tone fixture; the benchmark skipped when it does not open.
struct LevelsBench {
    ToneFixture& fixture = Fixture();
    userWidgets* panel = OpenLevels(fixture);
    Visu* viewer = fixture.window->GetVisu();

    explicit LevelsBench(benchmark::State& state)
    {
        if (!panel)
            state.SkipWithError("the levels panel did not open");
    }
};

}  // namespace

static void BM_LevelsPanel_MinimumChange_vs_StretchGammaSaturationDisplay(benchmark::State& state)
{
    const LevelsBench levels(state);
    userWidgets* panel = levels.panel;
    if (!panel)
        return;
    Bench_PanelSliderRatio(state, panel->levelsMinSlider, 1000, 1250, panel->session, [&]() {
        BareLevels(levels.fixture.image, panel->levelsMinValue->value(), panel->levelsMaxValue->value(), 120,
                   levels.viewer);
    });
}
BENCHMARK(BM_LevelsPanel_MinimumChange_vs_StretchGammaSaturationDisplay)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

static void BM_HdrPanel_DoAll_vs_CurveDisplay(benchmark::State& state)
{
    ToneFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionHigh_Dynamic_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the HDR panel did not open in region mode");
        return;
    }
    {
        // Without a drawn region a change would only ask for one.
        const QSignalBlocker b1(panel->hdrIntensityValue), b2(panel->hdrIntensitySlider);
        panel->hdrIntensityValue->setValue(25);
        panel->hdrIntensitySlider->setValue(25);
    }
    Visu* viewer = fixture.window->GetVisu();
    Bench_RunRatio(
        state, [&]() { QMetaObject::invokeMethod(panel, "HighDynamic_DoAll"); },
        [&]() {
            cv::Mat out;
            Calculate::HighDynamicRange(fixture.image, out, 25, 0, panel->hdrMinimum, panel->hdrMaximum, 0);
            viewer->DisplayWithViewerLevels_Mat(out, true, false);
        });
}
BENCHMARK(BM_HdrPanel_DoAll_vs_CurveDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

static void BM_LevelsPanel_PageUpBurst_vs_OneLevels(benchmark::State& state)
{
    const LevelsBench levels(state);
    userWidgets* panel = levels.panel;
    if (!panel)
        return;
    const int presses = 20;
    const int target = presses * panel->levelsMinSlider->pageStep();
    Bench_BurstRatio(
        state, levels.fixture.window.get(), panel->levelsMinSlider, presses, panel->session->Recompute(),
        [&]() {
            panel->levelsMinSlider->setValue(0);
            panel->session->FlushCalculate();
            QCoreApplication::processEvents();
        },
        [&]() { return panel->levelsMinValue->value() == target; },
        [&]() { BareLevels(levels.fixture.image, target, panel->levelsMaxValue->value(), 120, levels.viewer); },
        Qt::Key_PageUp);
}
BENCHMARK(BM_LevelsPanel_PageUpBurst_vs_OneLevels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
