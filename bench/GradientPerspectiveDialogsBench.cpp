// The rotational gradient and perspective dialogs on a 4000 x 3000 16-bit
// colour image, each against its library calls and the same display:
// - one Calculate through the button ("Contrast" option) against
//   RotationalGradient_Transform + AutoStretch_Thumbnail + the display;
// - one recomputation after a corner box is stepped against cv::resize,
//   cv::copyMakeBorder, cv::getPerspectiveTransform, cv::warpPerspective and
//   the display.
#include <QCoreApplication>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchApplication.h"
#include "BenchDialogs.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Gradient.h"
#include "dialogs/GradientRotat.h"
#include "dialogs/ImageDialogSession.h"
#include "dialogs/Perspective.h"
#include "io/OpenedStream.h"
#include "ui_GradientRotat.h"
#include "ui_Perspective.h"
#include "view/Visu.h"

template <class Dialog>
using DialogFixture = Bench_DialogFixture<Dialog>;

static void BM_GradientRotat_Calculate_vs_TransformStretchDisplay(benchmark::State& state)
{
    // The fixture opens the dialog through this slot name; its dialog pointer is tested before
    // anything uses the form.
    DialogFixture<GradientRotat> fixture(3, "on_actionGradient_Rotational_Gradient_triggered");
    if (!fixture.dialog) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    auto* form = fixture.dialog->Form();
    const cv::Point2f centre(1800.0f, 1400.0f);
    const float angle = 3.0f, shift = 1.5f;
    // The widgets get the same centre, angle and shift that the reference call uses below, so both
    // sides do the same work. The centre lies off the image's middle, (2000, 1500). Change the
    // constants, not one side alone.
    form->doubleSpinBox_xc->setValue(centre.x);
    form->doubleSpinBox_yc->setValue(centre.y);
    form->doubleSpinBox_angular->setValue(angle);
    form->doubleSpinBox_radial->setValue(shift);
    form->radioButton_contrast->setChecked(true);
    // Both sides start from the image held by the dialog's session, and the reference draws into
    // the same viewer as the dialog's window.
    const cv::Mat& initial = fixture.dialog->Session()->initialImage;
    Visu* visu = fixture.window->GetVisu();
    Bench_RunRatio(
        state, [&]() { form->pushButton_Calculate->click(); },
        [&]() {
            cv::Mat filtered, stretched;
            // The radius is worked out inside the timed call, so its cost counts for the reference
            // too.
            const float radius = Calculate::MaxRadiusFromCenter(initial, centre);
            Calculate::RotationalGradient_Transform(initial, filtered, centre, radius, shift, angle, 9);
            Calculate::AutoStretch_Thumbnail(filtered, stretched);
            visu->DisplayWithViewerLevels_Mat(stretched, true, true);
        });
    // An enabled Ok button is taken as the sign that Calculate produced a result; otherwise the
    // measured ratio is reported as an error.
    if (!form->pushButton_Ok->isEnabled())
        state.SkipWithError("Calculate gave no result");
}
BENCHMARK(BM_GradientRotat_Calculate_vs_TransformStretchDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

static void BM_Perspective_CornerStep_vs_OpenCvAndDisplay(benchmark::State& state)
{
    DialogFixture<Perspective> fixture(3, "on_actionPerspective_triggered");
    if (!fixture.dialog) {
        state.SkipWithError("the dialog did not open");
        return;
    }
    auto* form = fixture.dialog->Form();
    // These match the reference below: 4096 is its border value and 80 percent its 0.8 resize
    // factor.
    form->spinBox_intensity->setValue(4096);
    form->Slider_scale->setValue(80);
    // Handles the events queued by the two settings now, so they do not fall into the first timed
    // step.
    QCoreApplication::processEvents();
    const cv::Mat& initial = fixture.dialog->Session()->initialImage;
    Visu* visu = fixture.window->GetVisu();
    int offset = 0;
    Bench_RunRatio(
        state,
        [&]() {
            // One step of a corner box, then its one coalesced run.
            form->spinBox_T1X->stepUp();
            // The recomputation runs from the event loop, not inside stepUp, so it would go
            // untimed without these calls. The second pass gives a turn to work scheduled during
            // the first.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        },
        [&]() {
            // Follows the box by one single step per call, so the reference also computes a new
            // transform each time instead of repeating one.
            offset += form->spinBox_T1X->singleStep();
            cv::Mat scaled, framed, warped;
            cv::resize(initial, scaled, cv::Size(), 0.8, 0.8, cv::INTER_LINEAR);
            // For 4000 x 3000 the scaled image is 3200 x 2400, so dW is 800 and dH is 600: borders
            // of 400 left and right, 300 above and below. Subtracting the half from the whole
            // gives an odd pixel to the bottom or right, which keeps the framed size equal to the
            // original.
            const int dH = initial.rows - scaled.rows, dW = initial.cols - scaled.cols;
            cv::copyMakeBorder(scaled, framed, dH / 2, dH - dH / 2, dW / 2, dW - dW / 2, cv::BORDER_CONSTANT,
                               cv::Scalar::all(4096));
            const float W = float(framed.cols), H = float(framed.rows);
            // Both arrays list the corners as top left, top right, bottom right, bottom left; the
            // pairing is by index, so the orders must agree. Only the top left x moves.
            const cv::Point2f from[4] = {{-float(offset), 0.f}, {W, 0.f}, {W, H}, {0.f, H}};
            const cv::Point2f to[4] = {{0.f, 0.f}, {W - 1, 0.f}, {W - 1, H - 1}, {0.f, H - 1}};
            const cv::Mat m = cv::getPerspectiveTransform(from, to);
            cv::warpPerspective(framed, warped, m, framed.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                                cv::Scalar::all(4096));
            visu->DisplayWithViewerLevels_Mat(warped, true, true);
        });
    // Checked once after the runs: a disabled Ok button means that the steps left no result to
    // compare.
    if (!form->pushButton_Ok->isEnabled())
        state.SkipWithError("the corner step gave no result");
}
BENCHMARK(BM_Perspective_CornerStep_vs_OpenCvAndDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
