// The noise reduction and sharpen dialogs on 4000 x 3000 16-bit images
// (region mode):
// - Do All with "Set 5" of the noise dialog, click to result shown, against
//   bare Calculate::ReduceNoise with the same arguments, grey and colour;
// - Do All with a sharpen set (gamma 0.9, noise 10, strength 80, radius
//   1.5, colour gains) against bare SharpenOneImage, grey and colour;
// - a burst of 20 Right presses posted 10 ms apart to the noise slider by a
//   helper thread, from the last press to its result shown, against one bare
//   ReduceNoise_2 of the 1000 x 1000 rectangle with the final values.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

#include <atomic>
#include <chrono>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "BenchApplication.h"
#include "BenchDialogs.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Noise.h"
#include "calculate/Calculate_NoiseChain.h"
#include "calculate/Calculate_Sharpen.h"
#include "dialogs/DialogNoise.h"
#include "dialogs/DialogSharpen.h"
#include "dialogs/ImageDialogSession.h"
#include "io/NoiseFilterParams.h"
#include "io/OpenedStream.h"
#include "io/SharpenParams.h"
#include "ui_DialogNoise.h"
#include "ui_DialogSharpen.h"
#include "view/Scene.h"

namespace {

const cv::Rect kRoi{1500, 1000, 1000, 1000};

// The dialog of slot open on the image in region mode, the rectangle drawn.
template <class Dialog>
struct DialogFixture : Bench_DialogFixture<Dialog> {
    DialogFixture(int channels, const char* slot) : Bench_DialogFixture<Dialog>(channels, slot, kRoi) {}
};

// Do All, click to result shown, timed against floor in the same iteration.
template <class Dialog>
void DoAllRatio(benchmark::State& state, DialogFixture<Dialog>& fixture, const std::function<void()>& floor)
{
    // Back to a region result, so that Do All is offered again.
    Bench_DoAllRatio(
        state, fixture.dialog->Form()->pushButton_DoAll,
        [&]() { emit fixture.window->GetScene()->signal_RectDrawingFinishedByUser(); },
        [&]() { return fixture.dialog->Session()->wholeImageResult; }, floor);
}

// The noise chain's arguments passed to the bare call (the median of the
// presets used here is off).
bool BareReduceNoise(const cv::Mat& source, cv::Mat& out, const NoiseChainValues& v, bool threaded)
{
    return threaded ? Calculate::ReduceNoise(source, out, v.prefilterSigma, v.noiseLevel, v.noiseMode, -v.offset,
                                             v.gain, v.colour, v.colour, v.sharpenStrength, v.sharpenRadius)
                    : Calculate::ReduceNoise_2(source, out, v.prefilterSigma, v.noiseLevel, v.noiseMode, -v.offset,
                                               v.gain, v.colour, v.colour, v.sharpenStrength, v.sharpenRadius);
}

void NoiseDoAllBench(benchmark::State& state, int channels)
{
    DialogFixture<DialogNoise> fixture(channels, "on_actionAdaptative_triggered");
    if (!fixture.InRegionMode()) {
        state.SkipWithError("the noise dialog did not open in region mode");
        return;
    }
    fixture.dialog->Form()->pushButton_preset5->click();
    QCoreApplication::processEvents();
    const NoiseChainValues values = NoiseFilterParams::Preset(4).ChainValues();
    if (values.median > 1) {
        state.SkipWithError("the preset's median is not in the bare call");
        return;
    }
    const cv::Mat& initial = fixture.dialog->Session()->initialImage;
    DoAllRatio<DialogNoise>(state, fixture, [&]() {
        cv::Mat out;
        BareReduceNoise(initial, out, values, true);
        benchmark::DoNotOptimize(out.data);
    });
}

SharpenParams SharpenSet()
{
    SharpenParams p;
    p.gamma = 90;
    p.noisereduce_value = 10;
    p.strength = 80;
    p.radius = 1.5;
    p.gainred = 1.1;
    p.gaingreen = 1.0;
    p.gainblue = 0.9;
    return p;
}

void SharpenDoAllBench(benchmark::State& state, int channels)
{
    DialogFixture<DialogSharpen> fixture(channels, "SharpenOnly_triggered");
    if (!fixture.InRegionMode()) {
        state.SkipWithError("the sharpen dialog did not open in region mode");
        return;
    }
    const SharpenParams params = SharpenSet();
    if (!fixture.dialog->Sharpen_ParametersFromFile_Apply(SharpenParams::count(), params.toValues())) {
        state.SkipWithError("the sharpen set was refused");
        return;
    }
    fixture.dialog->SharpenCalculate();
    QCoreApplication::processEvents();
    SharpenChainValues v = params.ChainValues();
    if (channels == 1) {
        // The dialog keeps its colour group neutral on grey.
        v.colourNoise = v.saturation = 0;
        v.gainRed = v.gainGreen = v.gainBlue = 1.0;
    }
    const cv::Mat& initial = fixture.dialog->Session()->initialImage;
    DoAllRatio<DialogSharpen>(state, fixture, [&]() {
        cv::Mat out;
        Calculate::SharpenOneImage(initial, out, v.offset, v.noise, v.colourNoise, v.saturation, v.gain, v.gamma,
                                   v.strength, v.radius, v.gaussianPrefilter, v.gainRed, v.gainGreen, v.gainBlue);
        benchmark::DoNotOptimize(out.data);
    });
}

}  // namespace

static void BM_NoiseDialog_DoAllSet5_Grey_vs_ReduceNoise(benchmark::State& state)
{
    NoiseDoAllBench(state, 1);
}
BENCHMARK(BM_NoiseDialog_DoAllSet5_Grey_vs_ReduceNoise)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

static void BM_NoiseDialog_DoAllSet5_Colour_vs_ReduceNoise(benchmark::State& state)
{
    NoiseDoAllBench(state, 3);
}
BENCHMARK(BM_NoiseDialog_DoAllSet5_Colour_vs_ReduceNoise)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

static void BM_SharpenDialog_DoAll_Grey_vs_SharpenOneImage(benchmark::State& state)
{
    SharpenDoAllBench(state, 1);
}
BENCHMARK(BM_SharpenDialog_DoAll_Grey_vs_SharpenOneImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

static void BM_SharpenDialog_DoAll_Colour_vs_SharpenOneImage(benchmark::State& state)
{
    SharpenDoAllBench(state, 3);
}
BENCHMARK(BM_SharpenDialog_DoAll_Colour_vs_SharpenOneImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The burst: 20 presses 10 ms apart on the noise slider from "Set 5"; the
// time from the last one to the display of its value, against one bare
// ReduceNoise_2 of the rectangle with the final values.
static void BM_NoiseDialog_SliderBurst_vs_OneRectangle(benchmark::State& state)
{
    DialogFixture<DialogNoise> fixture(1, "on_actionAdaptative_triggered");
    if (!fixture.InRegionMode()) {
        state.SkipWithError("the noise dialog did not open in region mode");
        return;
    }
    Ui::DialogNoise* form = fixture.dialog->Form();
    form->pushButton_preset5->click();
    QCoreApplication::processEvents();
    CoalescedRecompute* recompute = fixture.dialog->Session()->Recompute();
    const int start = 4, target = 24;
    NoiseFilterParams final = NoiseFilterParams::Preset(4);
    final.noise = target;
    const NoiseChainValues finalValues = final.ChainValues();
    Bench_BurstRatio(
        state, fixture.window.get(), form->horizontalSlider_Noise, target - start, recompute,
        [&]() {
            form->horizontalSlider_Noise->setValue(start);
            while (recompute->IsPending() || recompute->IsRunning())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::processEvents();
        },
        [&]() { return form->horizontalSlider_Noise->value() == target; },
        [&]() {
            cv::Mat out;
            BareReduceNoise(fixture.dialog->Session()->initialImage(kRoi), out, finalValues, false);
            benchmark::DoNotOptimize(out.data);
        });
}
BENCHMARK(BM_NoiseDialog_SliderBurst_vs_OneRectangle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
