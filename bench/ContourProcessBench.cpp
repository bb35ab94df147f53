// "Update PROCESS" of the contour editor with the fill dialog blurring, on a
// 6000 x 4000 16-bit colour image with gradual edge 25 and a contour over a
// quarter of it, against the library calls it is made of: the contractions,
// Contours_CreateMask, the initial copy, ApplyProgressiveMaskWithBlurAndGain
// on the rectangle and the display.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

#include "BenchApplication.h"
#include "BenchContourEditor.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_ContourMask.h"
#include "calculate/Calculate_Mask.h"
#include "dialogs/ContourSelect.h"
#include "dialogs/contoursfill.h"
#include "io/OpenedStream.h"
#include "ui_ContourSelect.h"
#include "ui_contoursfill.h"
#include "view/Visu.h"

static void BM_ContourProcess_FillBlur_vs_LibraryCalls(benchmark::State& state)
{
    Bench_Application();
    cv::Mat image(4000, 6000, CV_16UC3);
    cv::randu(image, cv::Scalar::all(2000), cv::Scalar::all(50000));
    auto window = std::make_unique<MainWindow>();
    contoursfill* fill = nullptr;
    ContourSelect* editor = Bench_OpenContourEditor(*window, image, fill);
    if (!editor) {
        state.SkipWithError("the contour editor did not open");
        return;
    }
    // 3000 x 2000 pixels, 6 of the image's 24 million.
    const Calculate::ContourF quarter = {QPointF(1500, 1000), QPointF(4500, 1000), QPointF(4500, 3000),
                                         QPointF(1500, 3000)};
    editor->TakeContours({StructContour{quarter, false}}, 25, true);
    fill->Form()->spinBox_Prefilter->setValue(20);
    fill->Form()->doubleSpinBox_gain->setValue(1.2);
    // Serves what the new settings have queued, so that the first timed click does not pay for it.
    QCoreApplication::processEvents();

    OpenedStream* stream = window->GetOpenedStream();
    Visu* visu = window->GetVisu();
    Bench_RunRatio(
        state, [&]() { editor->Form()->pushButton_Process->click(); },
        [&]() {
            // Made anew on each run: the contraction changes the list in place, and a reused one
            // would shrink further every time.
            Calculate::ContoursF contours = {quarter};
            Calculate::Contours_ContractForGradualEdge(contours, 25);
            cv::Mat mask, blended;
            cv::Rect rect;
            int code = 0;
            Calculate::Contours_CreateMask(stream->secondImage, contours, mask, rect, 25, false, code);
            // The result goes into a copy, so secondImage stays as it was and every run starts
            // from the same pixels.
            cv::Mat current = stream->secondImage.clone();
            Calculate::ApplyProgressiveMaskWithBlurAndGain(stream->secondImage(rect), blended, mask, 20, 1.2);
            // A view on the rectangle of current, not a copy. copyTo writes through it only while
            // blended has the same size and type; otherwise it would give target new memory and
            // leave current unchanged.
            cv::Mat target = current(rect);
            blended.copyTo(target);
            visu->DisplayWithViewerLevels_Mat(current, true, false);
        });

    // The editor closes and its events are served before the stream is marked empty and the window
    // goes.
    editor->close();
    QCoreApplication::processEvents();
    stream->SetLoadMode(NOTHING_IS_LOADED);
    window->close();
}
BENCHMARK(BM_ContourProcess_FillBlur_vs_LibraryCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
