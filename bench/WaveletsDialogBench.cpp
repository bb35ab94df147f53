// The wavelets dialog on 4000 x 3000 16-bit images (region mode):
// - Do All with preset H3, click to result shown, against the bare chain on
//   the same image (blur, Wiener driver, wavelet driver);
// - a burst of 20 Right presses posted 10 ms apart to the HF slider by a
//   helper thread, from the last press to its result shown, against one bare
//   computation of the 1000 x 1000 rectangle with the final values.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>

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
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Wavelets.h"
#include "calculate/Calculate_WaveletsChain.h"
#include "dialogs/ImageDialogSession.h"
#include "dialogs/Wavelets.h"
#include "io/OpenedStream.h"
#include "ui_Wavelets.h"
#include "view/Scene.h"

namespace {

const cv::Rect kRoi{1500, 1000, 1000, 1000};

// The dialog on the image in region mode, the rectangle drawn, preset H3 chosen.
struct DialogFixture : Bench_DialogFixture<Wavelets> {
    explicit DialogFixture(int channels) : Bench_DialogFixture<Wavelets>(channels, "on_actionWavelets_triggered", kRoi)
    {
        if (dialog)
            dialog->Form()->pushButton_presetH3->click();
        QCoreApplication::processEvents();
    }
};

// The chain of preset H3 as the library's calls, without the dialog: the
// prefilter blur, the Wiener driver and the wavelet driver.
cv::Mat BareH3(const cv::Mat& source, int amountFine, bool threaded)
{
    cv::Mat blurred, model, deconvolved, out;
    const double sigma = Calculate::WaveletsChain_PrefilterSigma(4);
    cv::GaussianBlur(source, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
    const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(Calculate::PSF_FromModel(model, 5, 30));
    const float K = float(Calculate::Wiener_NoiseFactorToK(77));
    if (threaded)
        Calculate::Deconvolution_Wiener_Parallel(blurred, deconvolved, kernel, K, 1.0, Calculate::RoiFactor_Get());
    else
        Calculate::Deconvolution_Wiener_Main(blurred, deconvolved, kernel, K, 1.0);
    const double fine = Calculate::WaveletsChain_FineSize(1), large = Calculate::WaveletsChain_LargeSize(12);
    if (source.channels() == 3) {
        if (threaded)
            Calculate::Wavelets_V2_Parallel(deconvolved, out, amountFine, 3, 0, fine, large, 2, 0, 0, 0, 0, 0, 1, 1,
                                            1, 1, 1, 1, 0, 0, 0, 0, 0, Calculate::RoiFactor_Get());
        else
            Calculate::Wavelets_V2(deconvolved, out, amountFine, 3, 0, fine, large, 2, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                   1, 0, 0, 0, 0, 0);
    } else if (threaded) {
        Calculate::WaveletsMono_V2_Parallel(deconvolved, out, amountFine, 3, 0, fine, large, 2, Calculate::RoiFactor_Get());
    } else {
        Calculate::WaveletsMono_V2(deconvolved, out, amountFine, 3, 0, fine, large, 2);
    }
    return out;
}

void DoAllBench(benchmark::State& state, int channels)
{
    DialogFixture fixture(channels);
    if (!fixture.dialog || fixture.dialog->Session()->wholeImageMode) {
        state.SkipWithError("the dialog did not open in region mode");
        return;
    }
    const cv::Mat& initial = fixture.dialog->Session()->initialImage;
    // Back to a region result, so that Do All is offered again.
    Bench_DoAllRatio(
        state, fixture.dialog->Form()->pushButton_DoAll,
        [&]() { emit fixture.window->GetScene()->signal_RectDrawingFinishedByUser(); },
        [&]() { return fixture.dialog->Session()->wholeImageResult; },
        [&]() { benchmark::DoNotOptimize(BareH3(initial, 60, true).data); });
}

}  // namespace

static void BM_WaveletsDialog_DoAllH3_Grey_vs_BareChain(benchmark::State& state)
{
    DoAllBench(state, 1);
}
BENCHMARK(BM_WaveletsDialog_DoAllH3_Grey_vs_BareChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_WaveletsDialog_DoAllH3_Colour_vs_BareChain(benchmark::State& state)
{
    DoAllBench(state, 3);
}
BENCHMARK(BM_WaveletsDialog_DoAllH3_Colour_vs_BareChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The burst: 20 presses 10 ms apart; the time from the last one to the
// display of its value, against one bare computation of the rectangle.
static void BM_WaveletsDialog_SliderBurst_vs_OneRectangle(benchmark::State& state)
{
    DialogFixture fixture(1);
    if (!fixture.dialog || fixture.dialog->Session()->wholeImageMode) {
        state.SkipWithError("the dialog did not open in region mode");
        return;
    }
    Ui::Wavelets* form = fixture.dialog->Form();
    const int target = 80;
    Bench_BurstRatio(
        state, fixture.window.get(), form->horizontalSlider_HF, target - 60, fixture.dialog->Session()->Recompute(),
        [&]() {
            form->horizontalSlider_HF->setValue(60);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        },
        [&]() { return form->spinBox_sharp1->value() == target; },
        [&]() {
            benchmark::DoNotOptimize(BareH3(fixture.dialog->Session()->initialImage(kRoi), target, false).data);
        });
}
BENCHMARK(BM_WaveletsDialog_SliderBurst_vs_OneRectangle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
