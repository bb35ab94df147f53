// The colour panels on a 4000 x 3000 16-bit colour image:
// - hue 30, saturation 20, lightness 10 by Do All, against the bare
//   HueSaturation_Parallel plus one viewer display;
// - colour saturation 20 with the noise filter at 2.0 by Do All, against the
//   bare gain and ColorSaturation_Parallel plus one viewer display;
// - a burst of 20 Right presses posted 10 ms apart to the hue slider over a
//   1000 x 1000 rectangle, from the last press to its result shown, against
//   one bare computation of the rectangle.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <memory>

#include "BenchDialogs.h"
#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_ColorSpace.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

struct ColourFixture {
    std::unique_ptr<MainWindow> window;
    cv::Mat image = Bench_PlanetImage(3);

    // Factor 1: the panels work by region and offer Do All.
    ColourFixture() { window = Bench_WindowWithImage(image, 100); }
    // Closed within its benchmark: a window left to the end of the process
    // would outlive what Qt tears down at exit.
    ~ColourFixture()
    {
        if (window->toolPanel)
            window->toolPanel->close();
        QCoreApplication::processEvents();
        window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
        window->close();
    }

    userWidgets* Open(const char* slot) { return Bench_OpenPanel(*window, image, slot); }
};

template <typename Box, typename Value>
void SetQuietly(Box* box, Value value)
{
    const QSignalBlocker blocker(box);
    box->setValue(value);
}

}  // namespace

static void BM_HuePanel_DoAll_vs_HueSaturationDisplay(benchmark::State& state)
{
    ColourFixture fixture;
    userWidgets* panel = fixture.Open("on_actionHue_and_Saturation_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the panel did not open in region mode");
        return;
    }
    SetQuietly(panel->hueSlider, 30);
    SetQuietly(panel->hueSpin, 30);
    SetQuietly(panel->hueSaturationSlider, 20);
    SetQuietly(panel->hueSaturationSpin, 20);
    SetQuietly(panel->hueLightnessSlider, 10);
    SetQuietly(panel->hueLightnessSpin, 10);
    Visu* viewer = fixture.window->GetVisu();
    Bench_RunRatio(
        state, [&]() { panel->HueSaturation_DoAll(); },
        [&]() {
            cv::Mat out;
            Calculate::HueSaturation_Parallel(fixture.image, out, 30, 20, 10);
            viewer->DisplayWithViewerLevels_Mat(out, true, false);
        });
    if (cv::norm(fixture.window->GetOpenedStream()->currentImage, fixture.image, cv::NORM_INF) == 0)
        state.SkipWithError("Do All changed nothing");
    Bench_ClosePanel(panel);
}
BENCHMARK(BM_HuePanel_DoAll_vs_HueSaturationDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_ColourSaturationPanel_DoAll_vs_GainColorSaturationDisplay(benchmark::State& state)
{
    ColourFixture fixture;
    // The colour saturation action opens the colour-noise row's panel.
    userWidgets* panel = fixture.Open("on_actionColor_Noise_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the panel did not open in region mode");
        return;
    }
    SetQuietly(panel->saturationSlider, 20);
    SetQuietly(panel->saturationSpin, 20);
    SetQuietly(panel->saturationFilterSlider, 20);
    SetQuietly(panel->saturationFilterSpin, 2.0);
    Visu* viewer = fixture.window->GetVisu();
    Bench_RunRatio(
        state, [&]() { panel->ColorSaturation_DoAll(); },
        [&]() {
            // The gain at 100 %, then the filter's sigma (2.0 + 0.4).
            cv::Mat work, out;
            fixture.image.convertTo(work, fixture.image.type(), 1.0);
            Calculate::ColorSaturation_Parallel(work, out, 20, 2.4);
            viewer->DisplayWithViewerLevels_Mat(out, true, false);
        });
    if (cv::norm(fixture.window->GetOpenedStream()->currentImage, fixture.image, cv::NORM_INF) == 0)
        state.SkipWithError("Do All changed nothing");
    Bench_ClosePanel(panel);
}
BENCHMARK(BM_ColourSaturationPanel_DoAll_vs_GainColorSaturationDisplay)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

static void BM_HuePanel_SliderBurst_vs_OneRectangle(benchmark::State& state)
{
    ColourFixture fixture;
    userWidgets* panel = fixture.Open("on_actionHue_and_Saturation_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the panel did not open in region mode");
        return;
    }
    MainWindow* window = fixture.window.get();
    const cv::Rect roi(1500, 1000, 1000, 1000);
    window->GetScene()->SetROI(roi);
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    QCoreApplication::processEvents();
    CoalescedRecompute* recompute = panel->session->Recompute();
    const int presses = 20;
    const auto runBurst = [&]() {
        panel->hueSlider->setValue(0);
        panel->session->FlushCalculate();
        QCoreApplication::processEvents();
        return Bench_SliderBurst(window, panel->hueSlider, presses, recompute,
                                 [&]() { return panel->hueSlider->value() == presses; });
    };
    // Once untimed first: the first result takes the region canvas, new
    // memory of the whole image's size, whose page faults cost more than the
    // work (reported apart).
    state.counters["first_latency_s"] = runBurst().latency;
    double latencyTotal = 0, floorTotal = 0, runsTotal = 0, displayTotal = 0;
    for (auto _ : state) {
        const Bench_BurstResult burst = runBurst();
        const double floor = Bench_Seconds([&]() {
            cv::Mat out;
            Calculate::HueSaturation_Parallel(panel->initialImage(roi), out, presses, 0, 0);
            benchmark::DoNotOptimize(out.data);
        });
        // A whole-image display, for comparison: a region result draws only its rectangles.
        displayTotal += Bench_Seconds([&]() {
            window->GetVisu()->DisplayWithViewerLevels_Mat(window->GetOpenedStream()->currentImage, true, false);
        });
        latencyTotal += burst.latency;
        floorTotal += floor;
        runsTotal += burst.runs;
        state.SetIterationTime(burst.latency);
    }
    state.counters["floor_s"] = floorTotal / state.iterations();
    state.counters["ratio"] = latencyTotal / floorTotal;
    state.counters["runs"] = runsTotal / state.iterations();
    state.counters["display_s"] = displayTotal / state.iterations();
    Bench_ClosePanel(panel);
}
BENCHMARK(BM_HuePanel_SliderBurst_vs_OneRectangle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
