// The gain, offset and gamma panel from a gain change to the shown result,
// on a 6000 x 4000 16-bit image in whole-image mode, against the two library
// calls it is made of and one display of their result.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSlider>

#include <memory>

#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "view/Visu.h"

namespace {

struct GammaFixture {
    std::unique_ptr<MainWindow> window;
    QPointer<userWidgets> panel;
    cv::Mat image;

    GammaFixture()
    {
        image.create(4000, 6000, CV_16UC1);
        cv::randu(image, 0, 65535);
        window = Bench_WindowWithImage(image, 400);
        window->ToolWindow_Open("on_actionGamma_triggered");
        panel = qobject_cast<userWidgets*>(window->toolPanel.data());
        QCoreApplication::processEvents();
    }
};

GammaFixture& Fixture()
{
    static GammaFixture fixture;
    return fixture;
}

}  // namespace

static void BM_GammaPanel_GainChange_vs_OffsetGainGammaDisplay(benchmark::State& state)
{
    GammaFixture& fixture = Fixture();
    userWidgets* panel = fixture.panel;
    if (!panel || !panel->processAllImage) {
        state.SkipWithError("the panel did not open in whole-image mode");
        return;
    }
    Visu* viewer = fixture.window->GetVisu();
    Bench_PanelSliderRatio(state, panel->gainSlider, 120, 121, panel->session, [&]() {
        const double gain = panel->gainValue->value();
        cv::Mat gained, out;
        Calculate::ApplyOffsetGain(fixture.image, gained, 0, gain, false);
        Calculate::Gamma_ApplyLUT(gained, out, 1.0);
        viewer->DisplayWithViewerLevels_Mat(out, true, false);
    });
}
BENCHMARK(BM_GammaPanel_GainChange_vs_OffsetGainGammaDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
