// The filter panels' whole-image computations on a 4000 x 3000 16-bit colour
// image, each against the bare library call it makes plus one MatToQPixmap of
// the result: Gaussian DoAll at sigma 10, median strength 6, impulse-noise
// DoAll and the Fourier Calculate with preset HF2.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Fourier.h"
#include "calculate/Calculate_Noise.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"

namespace {

// Measures four filter panels on one shared window and image, each against its library call plus a
// pixmap conversion. Open reloads the image and returns the panel, or null if it did not come up;
// the benchmark sets the controls, passes the panel's compute method and the floor to
// Bench_RunRatio, and ends with Close. Because the fixture outlives each benchmark, that reload is
// what keeps one result from becoming the next input.
struct FilterFixture {
    std::unique_ptr<MainWindow> window;
    cv::Mat image;

    FilterFixture()
    {
        // Rows come first: 3000 high and 4000 wide. This matrix stays the input of the floors.
        image.create(3000, 4000, CV_16UC3);
        cv::randu(image, 0, 65535);
        window = Bench_WindowWithImage(image, 100);
    }

    // Opens the panel of an action on the image as loaded.
    userWidgets* Open(const char* slot)
    {
        // The window gets its own copy, so nothing a panel writes can reach the pixels that the
        // floors read.
        window->GetDisplayOneFileFromMemory(image.clone(), QStringLiteral("bench.tif"));
        window->ToolWindow_Open(slot);
        QCoreApplication::processEvents();
        // The cast gives null when there is no panel or it is of another class, so each caller
        // tests the result.
        return qobject_cast<userWidgets*>(window->toolPanel.data());
    }

    // Cancels the panel and then destroys it. The pointer must not be used after this call.
    void Close(userWidgets* panel)
    {
        if (!panel)
            return;
        panel->UpdateInitialSceneAndCancel();
        // A null receiver covers all objects waiting for deleteLater. Without this the deletion
        // would wait for an event loop, and the old panel could still exist when the next one
        // opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Built on the first call and not at program start, because widgets need an existing QApplication.
FilterFixture& Fixture()
{
    static FilterFixture fixture;
    return fixture;
}

void Pixmap(const cv::Mat& image)
{
    QPixmap pixmap;
    MatToQPixmap(image, pixmap);
    // Using the cache key keeps the conversion from being dropped as unused work.
    benchmark::DoNotOptimize(pixmap.cacheKey());
}

}  // namespace

static void BM_GaussianPanel_DoAll_vs_GaussianBlurPixmap(benchmark::State& state)
{
    FilterFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionGaussianFilter_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the panel did not open in region mode");
        return;
    }
    {
        // The blocker lives only in this block: the new value starts no computation of its own,
        // and signals work again before the timing.
        const QSignalBlocker blocker(panel->gaussianValue);
        panel->gaussianValue->setValue(10.0);
    }
    Bench_RunRatio(
        state, [&]() { panel->GaussianFilter_DoAll(); },
        [&]() {
            cv::Mat out;
            // The sigma has to equal the panel's. For 16-bit data OpenCV derives the kernel width
            // from it as 10 * 4 * 2 + 1 = 81.
            cv::GaussianBlur(fixture.image, out, cv::Size(0, 0), 10.0);
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_GaussianPanel_DoAll_vs_GaussianBlurPixmap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_MedianPanel_Strength6_vs_TwoMedianBlursPixmap(benchmark::State& state)
{
    FilterFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionMedian_Filter_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    {
        const QSignalBlocker blocker(panel->medianValue);
        panel->medianValue->setValue(6);
    }
    Bench_RunRatio(
        state, [&]() { panel->MedianFilter_Calculate(); },
        [&]() {
            cv::Mat m3, out;
            cv::medianBlur(fixture.image, m3, 3);
            // The second median works on the output of the first. For 16-bit images medianBlur
            // accepts no aperture above 5.
            cv::medianBlur(m3, out, 5);
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_MedianPanel_Strength6_vs_TwoMedianBlursPixmap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

static void BM_ImpulseNoisePanel_DoAll_vs_CleanBadPixelsRGBPixmap(benchmark::State& state)
{
    FilterFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionImpulse_Noise_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the panel did not open in region mode");
        return;
    }
    // The start value 20, High, median, all three planes.
    Bench_RunRatio(
        state, [&]() { panel->ImpulseNoise_DoAll(); },
        [&]() {
            cv::Mat out;
            // No control is set above, so these arguments must follow the panel's start state: 20
            // * 655 = 13100. A changed default in the panel would make the two sides differ.
            Calculate::CleanBadPixelsRGB(fixture.image, out, 20 * 655, 5, true, true, true, 1);
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_ImpulseNoisePanel_DoAll_vs_CleanBadPixelsRGBPixmap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

static void BM_FourierPanel_CalculateHF2_vs_FourierMainPixmap(benchmark::State& state)
{
    FilterFixture& fixture = Fixture();
    userWidgets* panel = fixture.Open("on_actionFourier_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    panel->fourierPresets[2]->setChecked(true);
    // Runs after the preset is checked, as it turns the chosen preset into the rectangles read
    // next.
    panel->FourierFilter_CalculateViewAddPreset();
    // A copy, so the floor keeps the same bands whatever the panel does to its list during the
    // timing.
    const std::vector<cv::Rect> areas = panel->filledAreas;
    // Preset 2 is expected to give exactly four rectangles; with another count the transform would
    // be timed on a different filter.
    if (areas.size() != 4) {
        state.SkipWithError("the preset gave no bands");
        return;
    }
    Bench_RunRatio(
        state, [&]() { panel->FourierFilter_Calculate(); },
        [&]() {
            cv::Mat out;
            Calculate::FourierFilter_Main(fixture.image, out, areas, true);
            Pixmap(out);
        });
    fixture.Close(panel);
}
BENCHMARK(BM_FourierPanel_CalculateHF2_vs_FourierMainPixmap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
