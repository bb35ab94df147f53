// The curves and channel gain dialogs on a 6000 x 4000 16-bit colour image
// processed whole, each from one spin-box change to its result shown:
// - the curves dialog's luminance curve (table rebuilt, the image mapped),
//   against the same samples mapped through a precomputed 16-bit table in a
//   plain loop and shown with the viewer's levels;
// - the gain dialog's red gain, against cv::split, three convertTo,
//   cv::merge and the same display.
#include <QCoreApplication>
#include <QObject>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <memory>
#include <vector>

#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Curves.h"
#include "dialogs/DialogCurves.h"
#include "dialogs/GainAndOffset.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "ui_DialogCurves.h"
#include "ui_GainAndOffset.h"
#include "view/Visu.h"

namespace {

// 24 Mpixels of 16-bit colour are processed whole from this factor on.
constexpr int kWholeImageRoiFactorX100 = 500;

cv::Mat CurvesBenchImage()
{
    cv::Mat image(4000, 6000, CV_16UC3);
    cv::randu(image, 0, 60000);
    return image;
}

// Sets box to value and serves the events until the dialog's result for it
// is shown; the seconds from the change to the display.
double ChangeToShown(MainWindow* window, QSpinBox* box, int value, CoalescedRecompute* recompute)
{
    bool shown = false;
    const auto connection =
        QObject::connect(window, &MainWindow::signalViewerDisplayUpdated, [&]() { shown = true; });
    const auto start = std::chrono::steady_clock::now();
    box->setValue(value);
    while (!shown || recompute->IsPending() || recompute->IsRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QObject::disconnect(connection);
    return seconds;
}

template <class Dialog>
struct WholeImageDialog {
    cv::Mat image = CurvesBenchImage();
    std::unique_ptr<MainWindow> window = Bench_WindowWithImage(image, kWholeImageRoiFactorX100);
    Dialog* dialog = nullptr;

    explicit WholeImageDialog(const char* slot)
    {
        dialog = qobject_cast<Dialog*>(window->ToolWindow_Open(slot));
        QCoreApplication::processEvents();
    }
    ~WholeImageDialog()
    {
        if (dialog)
            dialog->Form()->pushButton_Cancel->click();
        QCoreApplication::processEvents();
        window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
        window->close();
    }
    bool Whole() const { return dialog && dialog->Session()->wholeImageMode; }
};

// One change per iteration, alternating between two values so that each
// one recomputes; the floor runs in the same iteration.
void ChangeRatio(benchmark::State& state, MainWindow* window, QSpinBox* box, int a, int b,
                 CoalescedRecompute* recompute, const std::function<void(int)>& floor)
{
    const double firstOurs = ChangeToShown(window, box, a, recompute);
    const double firstFloor = Bench_Seconds([&]() { floor(a); });
    state.counters["first_ratio"] = firstFloor > 0 ? firstOurs / firstFloor : 0;
    double oursTotal = 0, floorTotal = 0;
    int value = a;
    for (auto _ : state) {
        value = value == a ? b : a;
        const double ours = ChangeToShown(window, box, value, recompute);
        const double bare = Bench_Seconds([&]() { floor(value); });
        oursTotal += ours;
        floorTotal += bare;
        state.SetIterationTime(ours);
    }
    state.counters["floor_s"] = floorTotal / state.iterations();
    state.counters["ratio"] = oursTotal / floorTotal;
}

}  // namespace

static void BM_CurvesDialog_SpinBoxChange_vs_TableLoop(benchmark::State& state)
{
    WholeImageDialog<DialogCurves> fixture("on_actionCurves_triggered");
    if (!fixture.Whole()) {
        state.SkipWithError("the curves dialog did not open on the whole image");
        return;
    }
    const cv::Mat initial = fixture.dialog->Session()->initialImage;
    // The luminance curve's table for each value of the middle point, made
    // before the timing: the floor only maps and shows.
    std::vector<ushort> tables[2];
    const int values[2] = {20, 40};
    for (int k = 0; k < 2; ++k) {
        Calculate::CurvesState curves;
        curves.SetOffset(0, 3, values[k]);
        cv::Mat table;
        Calculate::DefineLUT(table, curves.Points(0), CV_16U, nullptr);
        tables[k].resize(65536);
        const float* entry = table.ptr<float>(0);
        for (int i = 0; i < 65536; ++i)
            tables[k][size_t(i)] = ushort(int(65536.0f * entry[i]));
    }
    MainWindow* window = fixture.window.get();
    ChangeRatio(state, window, fixture.dialog->Form()->spinBox_3, values[0], values[1],
                fixture.dialog->Session()->Recompute(), [&](int value) {
                    const ushort* lut = tables[value == values[0] ? 0 : 1].data();
                    cv::Mat out(initial.size(), initial.type());
                    for (int y = 0; y < initial.rows; ++y) {
                        const ushort* in = initial.ptr<ushort>(y);
                        ushort* o = out.ptr<ushort>(y);
                        for (int x = 0; x < 3 * initial.cols; ++x)
                            o[x] = lut[in[x]];
                    }
                    window->GetVisu()->DisplayWithViewerLevels_Mat(out, true, false);
                });
}
BENCHMARK(BM_CurvesDialog_SpinBoxChange_vs_TableLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

static void BM_GainDialog_GainChange_vs_SplitConvertMerge(benchmark::State& state)
{
    WholeImageDialog<GainAndOffset> fixture("on_actionChannels_Gain_triggered");
    if (!fixture.Whole()) {
        state.SkipWithError("the gain dialog did not open on the whole image");
        return;
    }
    const cv::Mat initial = fixture.dialog->Session()->initialImage;
    MainWindow* window = fixture.window.get();
    ChangeRatio(state, window, fixture.dialog->Form()->spinBox_gainRed, 120, 140,
                fixture.dialog->Session()->Recompute(), [&](int value) {
                    std::vector<cv::Mat> planes;
                    cv::split(initial, planes);
                    const double gains[3] = {1.0, 1.0, value / 100.0};
                    for (int c = 0; c < 3; ++c)
                        planes[size_t(c)].convertTo(planes[size_t(c)], -1, gains[c], 0);
                    cv::Mat out;
                    cv::merge(planes, out);
                    window->GetVisu()->DisplayWithViewerLevels_Mat(out, true, false);
                });
}
BENCHMARK(BM_GainDialog_GainChange_vs_SplitConvertMerge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
