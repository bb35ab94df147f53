// Displaying a large 16-bit colour image with the viewer's levels (the Mat
// drawn as a pixmap into the scene) against a bare cv::convertScaleAbs of the
// same image to 8 bits.
#include <memory>

#include <opencv2/core.hpp>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "view/Visu.h"

namespace {
struct DisplayFixture {
    cv::Mat image = cv::Mat(4000, 6000, CV_16UC3);
    std::unique_ptr<MainWindow> window;

    DisplayFixture()
    {
        Bench_Application();
        cv::randu(image, 0, 65536);
        window = std::make_unique<MainWindow>();
        window->show();
        OpenedStream* stream = window->GetOpenedStream();
        stream->currentImage = image;
        stream->SetLoadMode(FILE_IS_LOADED);
        window->AdjustSceneSize_ForMat(image);
        Visu* visu = window->GetVisu();
        visu->LockVisuSlots(false);
        visu->SetVisuLevelsForMat(image);
        visu->SetSpinBoxesVal(-2000, 1.5);
    }
};
}  // namespace

static void BM_Viewer_Display16BitColourWithLevels_vs_ConvertScaleAbs(benchmark::State& state)
{
    static DisplayFixture fixture;
    Visu* visu = fixture.window->GetVisu();
    cv::Mat floor;
    Bench_RunRatio(
        state, [&]() { visu->DisplayWithViewerLevels_Mat(fixture.image, true, true); },
        [&]() {
            cv::convertScaleAbs(fixture.image, floor, 1.0 / 257.0);
            benchmark::DoNotOptimize(floor.data);
        });
}
BENCHMARK(BM_Viewer_Display16BitColourWithLevels_vs_ConvertScaleAbs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
