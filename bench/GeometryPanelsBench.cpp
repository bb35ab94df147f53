// The geometry panels on a 4000 x 3000 16-bit colour image, each from its
// compute slot to the shown result, against the bare library call and one
// MatToQPixmap of its result: resize x 2 cubic, a 30 degree rotation on the
// larger canvas, binning by 2 and a 2.5-pixel translation.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchDialogs.h"
#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"

namespace {

// Runs four geometry panels from their compute slots and sets each against the matching library
// call and one pixmap conversion. Each benchmark has its own fixture, opens its panel, sets the
// controls with their signals blocked where a change could start a computation early, and times
// both sides with Bench_RunRatio. The size or content of the current image is then checked, so a
// panel that did nothing is reported as an error and not as a fast result.
struct GeometryFixture : Bench_PanelWindow {
    GeometryFixture() : Bench_PanelWindow(Bench_PlanetImage(3)) {}
};

}  // namespace

static void BM_ResizeX2Cubic_vs_CvResizeShow(benchmark::State& state)
{
    GeometryFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionResize_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    for (QDoubleSpinBox* box : {panel->resizeX, panel->resizeY}) {
        // A new blocker for each box, released at the end of its round, so both factors are in
        // place before anything reacts to them.
        const QSignalBlocker blocker(box);
        box->setValue(2.0);
    }
    panel->resizeMethods[3]->setChecked(true);  // cubic
    Bench_RunRatio(
        state, [&]() { panel->ResizeCalculate(); },
        [&]() {
            cv::Mat out;
            // The empty size makes OpenCV compute the target from the factors: 4000 * 2 by 3000 *
            // 2.
            cv::resize(fixture.image, out, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
            Bench_Pixmap(out);
        });
    // This also shows that repeated calls start from the loaded image: a second doubling of the
    // result would give 16000 x 12000.
    if (fixture.Current().size() != cv::Size(8000, 6000))
        state.SkipWithError("the resize gave no 8000 x 6000 image");
    fixture.Close(panel);
}
BENCHMARK(BM_ResizeX2Cubic_vs_CvResizeShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_Rotate30IncreaseArea_vs_RotateMatShow(benchmark::State& state)
{
    GeometryFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionRotate_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    // The casts give the list one common type, as the controls are of different classes. These
    // signals stay blocked until the panel closes, so only the direct call below computes.
    for (QObject* control : {static_cast<QObject*>(panel->rotateAngle), static_cast<QObject*>(panel->rotateSlider),
                             static_cast<QObject*>(panel->rotateIncreaseArea)})
        control->blockSignals(true);
    panel->rotateAngle->setValue(30.0);
    panel->rotateIncreaseArea->setChecked(true);
    Bench_RunRatio(
        state, [&]() { panel->RotateCalculate(); },
        [&]() {
            cv::Mat out;
            // The angle must equal the one set in the panel.
            Calculate::RotateMat(fixture.image, out, 30.0, false, 0);
            Bench_Pixmap(out);
        });
    // The canvas that holds the whole turned image is about 4000 * cos 30 + 3000 * sin 30 = 4964
    // pixels wide. A width of 4000 or less means that the larger canvas was not used.
    if (fixture.Current().cols <= 4000)
        state.SkipWithError("the rotation kept the size");
    fixture.Close(panel);
}
BENCHMARK(BM_Rotate30IncreaseArea_vs_RotateMatShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

static void BM_Binning2_vs_BinningOrMeanShow(benchmark::State& state)
{
    GeometryFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionBinning_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    {
        const QSignalBlocker blocker(panel->binningFactor);
        panel->binningFactor->setValue(2);
    }
    // Read once before the timing, so the floor combines pixels in the mode the panel opened with.
    const bool sum = panel->binningSum->isChecked();
    Bench_RunRatio(
        state, [&]() { panel->BinningCalculate(); },
        [&]() {
            cv::Mat out;
            Calculate::BinningOrMean(fixture.image, out, 2, sum, false);
            Bench_Pixmap(out);
        });
    // Half of 4000 x 3000. Binning an already binned image would give 1000 x 750, so the test also
    // catches runs that build on each other.
    if (fixture.Current().size() != cv::Size(2000, 1500))
        state.SkipWithError("the binning gave no 2000 x 1500 image");
    fixture.Close(panel);
}
BENCHMARK(BM_Binning2_vs_BinningOrMeanShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

static void BM_Translate2p5_vs_TranslateMatBackgroundShow(benchmark::State& state)
{
    GeometryFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionTranslate_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    {
        const QSignalBlocker blocker(panel->translateDx);
        // Half a pixel beyond a whole shift makes the target fall between source pixels, so the
        // values have to be interpolated and not just moved.
        panel->translateDx->setValue(2.5);
    }
    Bench_RunRatio(
        state, [&]() { panel->TranslateCalculate(); },
        [&]() {
            cv::Mat out;
            // The vertical shift is 0 here because only the horizontal box was changed in the
            // panel.
            Calculate::TranslateMat_Background(fixture.image, out, 2.5, 0.0, 0);
            Bench_Pixmap(out);
        });
    // cv::norm needs two images of the same size and type, so this check relies on the translation
    // keeping both. A result of 0 means that no sample moved.
    if (cv::norm(fixture.Current(), fixture.image, cv::NORM_INF) == 0)
        state.SkipWithError("the translation changed nothing");
    fixture.Close(panel);
}
BENCHMARK(BM_Translate2p5_vs_TranslateMatBackgroundShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
