// The restoration panels' whole-image computations on a 4000 x 3000 16-bit
// colour image, each against the bare driver call it makes plus one
// MatToQPixmap of the result: Richardson-Lucy DoAll (model 1.5, 5
// iterations), Wiener DoAll, motion-blur DoAll (distance 15) and the
// convolution Calculate with a 15 x 15 kernel.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Roi.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"

namespace {

// Opens each restoration panel on one large shared image and times its whole-image calculation
// against the driver call behind it. A benchmark gets the window and image from Fixture, opens its
// panel, sets the panel's values to the constants it also gives the driver, and hands both sides
// to Bench_RunRatio as callables. The kernel for the bare side is copied or built before timing
// starts, so preparing it costs neither side anything. As all four benchmarks share one window,
// each closes its panel once its timing is done.
struct RestorationFixture {
    std::unique_ptr<MainWindow> window;
    cv::Mat image;

    RestorationFixture()
    {
        // OpenCV takes rows before columns, so this is 3000 high and 4000 wide.
        image.create(3000, 4000, CV_16UC3);
        cv::randu(image, 0, 65535);
        // The 100 is a region factor of 1 in hundredths, under which panels open in region mode.
        // Three of the benchmarks check that mode before they time a Do All.
        window = Bench_WindowWithImage(image, 100);
    }

    userWidgets* Open(const char* slot) { return Bench_OpenPanel(*window, image, slot); }
    void Close(userWidgets* panel) { Bench_ClosePanel(panel); }
};

RestorationFixture& Fixture()
{
    // Built on the first call and kept for the whole process. The benchmarks call Fixture before
    // they start timing, so creating the image and window is never measured.
    static RestorationFixture fixture;
    return fixture;
}

void Pixmap(const cv::Mat& image)
{
    Bench_Pixmap(image);
}

}  // namespace

static void BM_RLucyPanel_DoAll_vs_RLucyParallelPixmap(benchmark::State& state)
{
    RestorationFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionDeconvolution_RLucy_triggered");
    // The null test has to come first, since the other two read the panel. An empty PSF would
    // leave the bare driver call without a kernel.
    if (!panel || panel->processAllImage || panel->psfImage.empty()) {
        state.SkipWithError("the panel did not open in region mode with its model PSF");
        return;
    }
    {
        // With its signals blocked, the spin box takes the new value without starting the slots
        // connected to it. The inner scope ends the block before the iterations slider is set, and
        // the noise of 0.0 matches the one given to the driver below.
        const QSignalBlocker blocker(panel->deconvolutionNoise);
        panel->deconvolutionNoise->setValue(0.0);
    }
    panel->rlIterationsSlider->setValue(5);
    // A deep copy, so the bare side keeps this PSF even if the panel writes into its own during a
    // run.
    const cv::Mat psf = panel->psfImage.clone();
    Bench_RunRatio(
        state, [&]() { panel->Deconvolution_RLucy_DoAll(); },
        [&]() {
            cv::Mat out;
            Calculate::Deconvolution_RLucy_Parallel(fixture.image, out, psf, 5, 0.0, 1.0, Calculate::RoiFactor_Get());
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_RLucyPanel_DoAll_vs_RLucyParallelPixmap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_WienerPanel_DoAll_vs_WienerParallelPixmap(benchmark::State& state)
{
    RestorationFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionDeconvolution_triggered");
    if (!panel || panel->processAllImage || panel->psfImage.empty()) {
        state.SkipWithError("the panel did not open in region mode with its model PSF");
        return;
    }
    {
        const QSignalBlocker blocker(panel->deconvolutionNoise);
        panel->deconvolutionNoise->setValue(0.0);
    }
    const cv::Mat psf = panel->psfImage.clone();
    // Nothing here sets the panel's noise factor, so both sides solve the same problem only while
    // 60 is the factor the panel opens with.
    const float K = float(Calculate::Wiener_NoiseFactorToK(60));
    Bench_RunRatio(
        state, [&]() { panel->Deconvolution_Wiener_DoAll(); },
        [&]() {
            cv::Mat out;
            Calculate::Deconvolution_Wiener_Parallel(fixture.image, out, psf, K, 1.0, Calculate::RoiFactor_Get());
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_WienerPanel_DoAll_vs_WienerParallelPixmap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_MotionBlurPanel_DoAll_vs_WienerParallelPixmap(benchmark::State& state)
{
    RestorationFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionMotion_Blur_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the panel did not open in region mode");
        return;
    }
    {
        // Both widgets are blocked, so neither can update the other through its signals, and each
        // has to be given the 15 itself.
        const QSignalBlocker a(panel->motionDistance), b(panel->motionDistanceSlider);
        panel->motionDistance->setValue(15);
        panel->motionDistanceSlider->setValue(15);
    }
    cv::Mat psf = Calculate::KernelLine_Create(15, 0.0, 1.0);
    // Dividing by the sum makes the weights add up to 1, so the kernel keeps the overall
    // brightness. Fifteen equal weights would each become 1/15.
    psf /= cv::sum(psf)[0];
    Bench_RunRatio(
        state, [&]() { panel->MotionBlur_DoAll(); },
        [&]() {
            cv::Mat out;
            Calculate::Deconvolution_Wiener_Parallel(fixture.image, out, psf, 0.01f, 1.0, Calculate::RoiFactor_Get());
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_MotionBlurPanel_DoAll_vs_WienerParallelPixmap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

static void BM_ConvolutionPanel_Calculate15_vs_ConvolutionDFTPixmap(benchmark::State& state)
{
    RestorationFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionConvolution_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    // An odd size gives the kernel a true centre at (7, 7). The disc of radius 4 then spans
    // columns and rows 3 to 11, leaving a margin for the blur to spread into.
    cv::Mat kernel(15, 15, CV_16UC1, cv::Scalar(0));
    cv::circle(kernel, cv::Point(7, 7), 4, cv::Scalar(60000), -1);
    // A size of (0, 0) lets OpenCV derive the width from sigma: for 16-bit data, 1.5 * 4 * 2 + 1
    // gives 13 x 13.
    cv::GaussianBlur(kernel, kernel, cv::Size(0, 0), 1.5);
    // The kernel is written straight into the panel's field, which raises no widget signal, so the
    // button is enabled by hand.
    panel->convolutionKernel = Calculate::Kernel_NormalizeToFloat(kernel);
    panel->calculateButton->setEnabled(true);
    // This copies only the header and shares its pixels with the panel's kernel, unlike the clones
    // in the benchmarks above.
    const cv::Mat k = panel->convolutionKernel;
    Bench_RunRatio(
        state, [&]() { panel->Convolution_Calculate(); },
        [&]() {
            cv::Mat out;
            Calculate::ConvolutionDFT_MainBig(fixture.image, out, k, Calculate::RoiFactor_Get());
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_ConvolutionPanel_Calculate15_vs_ConvolutionDFTPixmap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
