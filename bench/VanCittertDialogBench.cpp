// The Van Cittert deconvolution dialog on a 4000 x 3000 16-bit grey image
// with two passes (2.5 x 5 and 1.3 x 5), prefilter 6 and gain 1.2:
// - Calculate in whole-image mode ("RoiFactorX100" 400), click to result
//   shown;
// - Do All from region mode ("RoiFactorX100" 100), click to result shown;
// both against the bare calls on the same image: the gain, the blur and two
// Calculate::VanCittertDeconvolution.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchApplication.h"
#include "BenchDialogs.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Roi.h"
#include "dialogs/Dialog_VanCittert.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_VanCittert.h"
#include "view/Scene.h"

namespace {

// Drives the Van Cittert dialog through its buttons and compares the time with the same chain of
// library calls made directly. Each benchmark builds its own fixture, because the region factor is
// stored in the settings before the window exists. Bare takes the image and both kernels from the
// open dialog but repeats the gain, blur and iteration counts as constants, which must follow the
// widget values. The session's whole-image flags tell whether the dialog opened in the expected
// mode and did the expected work.
const cv::Rect kRoi{1500, 1000, 1000, 1000};

struct VanCittertFixture {
    std::unique_ptr<MainWindow> window;
    // Stays null when the dialog does not open, so the benchmarks test it before use. Bare does
    // not test it.
    Dialog_VanCittert* dialog = nullptr;
    cv::Mat image;

    explicit VanCittertFixture(int roiFactorX100)
    {
        Bench_Application();
        QSettings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
        // The factor is in hundredths, so 400 means 4 and 100 means 1. It is written and synced
        // before the window is created, so the window cannot start with the factor of an earlier
        // run.
        settings.setValue(QStringLiteral("RoiFactorX100"), roiFactorX100);
        settings.sync();
        image = Bench_PlanetImage(1);
        window = std::make_unique<MainWindow>();
        window->show();
        // The window gets its own copy, so the image kept here shares no pixels with it.
        window->GetDisplayOneFileFromMemory(image.clone(), QStringLiteral("bench.tif"));
        dialog = qobject_cast<Dialog_VanCittert*>(window->ToolWindow_Open("on_actionDeconvolution_VanCittert_triggered"));
        if (!dialog)
            return;
        Ui::Dialog_VanCittert* f = dialog->Form();
        // A click toggles the box and emits clicked, as a user's would. It enables the second pass
        // only if the box starts unchecked.
        f->checkBox_enable_2->click();
        f->doubleSpinBox_psf->setValue(2.5);
        f->slider_iterations->setValue(5);
        f->doubleSpinBox_psf_2->setValue(1.3);
        f->slider_iterations_2->setValue(5);
        // Position 6 corresponds to the sigma of 0.9 in Bare, so change the two together.
        f->slider_gaussianPrefilter->setValue(6);
        f->doubleSpinBox_gain->setValue(1.2);
        // The 1000 x 1000 region sits in the middle of the 4000 x 3000 image: (4000 - 1000) / 2 =
        // 1500 and (3000 - 1000) / 2 = 1000.
        window->GetScene()->SetROI(kRoi);
        QCoreApplication::processEvents();
    }
    ~VanCittertFixture()
    {
        // The dialog is cancelled while its window still exists, and the pending events are
        // handled before the window closes.
        if (dialog)
            dialog->Form()->pushButton_Cancel->click();
        QCoreApplication::processEvents();
        window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
        window->close();
    }
    // The bare chain of the dialog's settings on the initial image.
    void Bare() const
    {
        const cv::Mat& initial = dialog->Session()->initialImage;
        cv::Mat work, first, second;
        // The -1 keeps the 16-bit depth, so the gain saturates: 50000 becomes 60000, but 60000
        // stops at 65535 instead of reaching 72000.
        initial.convertTo(work, -1, 1.2);
        cv::GaussianBlur(work, work, cv::Size(0, 0), 0.9, 0.9);
        Calculate::VanCittertDeconvolution(work, first, dialog->kernel1, 5, 1.0, Calculate::RoiFactor_Get());
        // The second pass works on the output of the first, so the order of the two calls matters.
        Calculate::VanCittertDeconvolution(first, second, dialog->kernel2, 5, 1.0, Calculate::RoiFactor_Get());
        benchmark::DoNotOptimize(second.data);
    }
};

}  // namespace

static void BM_VanCittertDialog_CalculateWhole_vs_BareCalls(benchmark::State& state)
{
    VanCittertFixture fixture(400);
    if (!fixture.dialog || !fixture.dialog->Session()->wholeImageMode) {
        state.SkipWithError("the dialog did not open in whole-image mode");
        return;
    }
    QPushButton* calculate = fixture.dialog->Form()->pushButton_Calculate;
    Bench_RunRatio(
        state, [&]() { calculate->click(); }, [&]() { fixture.Bare(); });
    // Checked after timing, because a click that computed only the region would give a ratio
    // between unequal amounts of work.
    if (!fixture.dialog->Session()->wholeImageResult)
        state.SkipWithError("Calculate did not compute the whole image");
}
BENCHMARK(BM_VanCittertDialog_CalculateWhole_vs_BareCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_VanCittertDialog_DoAllFromRegion_vs_BareCalls(benchmark::State& state)
{
    VanCittertFixture fixture(100);
    if (!fixture.dialog || fixture.dialog->Session()->wholeImageMode) {
        state.SkipWithError("the dialog did not open in region mode");
        return;
    }
    Dialog_VanCittert* dialog = fixture.dialog;
    // A rectangle result first, so that Do All is offered again.
    Bench_DoAllRatio(
        state, dialog->Form()->pushButton_DoAll,
        [&]() {
            // Region mode is set again by hand, so that Calculate works on the rectangle and the
            // next Do All has the whole image left to compute.
            dialog->Session()->wholeImageMode = false;
            dialog->Form()->pushButton_Calculate->click();
        },
        [&]() { return dialog->Session()->wholeImageResult; }, [&]() { fixture.Bare(); });
}
BENCHMARK(BM_VanCittertDialog_DoAllFromRegion_vs_BareCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
