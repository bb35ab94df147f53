// The composition panels on two 4000 x 3000 16-bit files, each from the two
// load buttons (their open dialogs answered here) to the shown result,
// against two cv::imread, the bare combination and one MatToQPixmap: the
// merge ("Add %" at 50, cv::addWeighted) and the luminance and colour
// composition (TranslateMat, ColorSpace_Split, ColorSpace_Merge).
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchApplication.h"
#include "BenchDialogs.h"
#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Geometry.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"

namespace {

// Compares the whole caption exactly, including case, and gives the first match among all
// descendants of the panel. Null when no button carries the caption, which the benchmarks turn
// into a skip.
QAbstractButton* ButtonOf(QWidget* panel, const QString& caption)
{
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

// The answer is arranged before the click because click() runs the connected slots before it
// returns: arranged afterwards, it would come too late for a dialog opened in them.
void LoadThrough(QAbstractButton* button, const QString& path)
{
    Bench_ChooseFileWhenAsked(path);
    button->click();
}

// Writes the source files before any timing, so that the measured part only reads them, and shows
// an empty main window from which Open() brings up the panel under test.
struct CompositionFixture {
    std::unique_ptr<MainWindow> window;
    QString mono, colour, colour2;

    CompositionFixture()
    {
        // Comes first because Qt needs the application object before any widget, here the
        // MainWindow, is made.
        Bench_Application();
        const QString folder = Bench_Folder().path();
        mono = folder + QStringLiteral("/compose_mono.tif");
        colour = folder + QStringLiteral("/compose_colour.tif");
        colour2 = folder + QStringLiteral("/compose_colour2.tif");
        SaveMatToFile(Bench_PlanetImage(1), mono, 1);
        SaveMatToFile(Bench_PlanetImage(3), colour, 1);
        cv::Mat second = Bench_PlanetImage(3);
        // Mirrored left to right: the second file keeps the size and type of the first, as
        // cv::addWeighted requires, but holds other pixels.
        cv::flip(second, second, 1);
        SaveMatToFile(second, colour2, 1);
        window = std::make_unique<MainWindow>();
        window->show();
    }
    ~CompositionFixture()
    {
        // The panel goes first and the pending events are served while the window still exists.
        // The check covers a benchmark that ends with no panel open.
        if (window->toolPanel)
            window->toolPanel->close();
        QCoreApplication::processEvents();
        window->close();
    }
    userWidgets* Open(const char* slot)
    {
        window->ToolWindow_Open(slot);
        QCoreApplication::processEvents();
        // Null when no tool opened or when it is of another type, so callers test the result
        // before using it.
        return qobject_cast<userWidgets*>(window->toolPanel.data());
    }
};

cv::Mat Read(const QString& path)
{
    // IMREAD_UNCHANGED keeps the 16 bits and the channel count. The default flag would give 8-bit
    // colour, and the floor would then combine less data than the panel.
    return cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
}

}  // namespace

static void BM_MergeAdd50_vs_ImreadAddWeightedShow(benchmark::State& state)
{
    CompositionFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionMerge2files_triggered");
    QAbstractButton* load = panel ? ButtonOf(panel, QStringLiteral("LoadFile")) : nullptr;
    if (!load) {
        state.SkipWithError("the merge panel did not open");
        return;
    }
    Bench_RunRatio(
        state,
        [&]() {
            // Every run starts with both images empty and the same radio button checked, so that
            // each one has to load the pair again. One button serves both loads, in the order the
            // floor reads its target and merged files.
            panel->firstWorkImage.release();
            panel->secondWorkImage.release();
            panel->mergeTarget->setChecked(true);
            LoadThrough(load, fixture.colour);
            LoadThrough(load, fixture.colour2);
        },
        [&]() {
            const cv::Mat target = Read(fixture.colour), merged = Read(fixture.colour2);
            cv::Mat out;
            // Half of each: pixels of 20000 and 30000 give 25000. The output keeps the 16-bit
            // depth of the inputs.
            cv::addWeighted(target, 0.5, merged, 0.5, 0.0, out);
            Bench_Pixmap(out);
        });
    // The save button's state stands for a finished result. Without this check, loads that failed
    // quickly would pass for a very good ratio.
    if (!panel->composeSave->isEnabled())
        state.SkipWithError("the merge gave no result");
    panel->Merge2files_Exit();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_MergeAdd50_vs_ImreadAddWeightedShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_LuminanceColour_vs_ImreadLabShow(benchmark::State& state)
{
    CompositionFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionLColor_to_RGB_triggered");
    QAbstractButton* lum = panel ? ButtonOf(panel, QStringLiteral("Lum")) : nullptr;
    QAbstractButton* rgb = panel ? ButtonOf(panel, QStringLiteral("RGB")) : nullptr;
    // Both buttons are needed, since the composition takes its lightness from one file and its
    // colour from the other.
    if (!lum || !rgb) {
        state.SkipWithError("the composition panel did not open");
        return;
    }
    Bench_RunRatio(
        state,
        [&]() {
            panel->firstWorkImage.release();
            panel->secondWorkImage.release();
            LoadThrough(lum, fixture.mono);
            LoadThrough(rgb, fixture.colour);
        },
        [&]() {
            const cv::Mat luminance = Read(fixture.mono), colour = Read(fixture.colour);
            cv::Mat planes[3], out;
            // Brings 16-bit values to the 0 to 100 range of Lab lightness: 32768 becomes 50, and
            // 65535 just under 100. The shift by zero stays in the floor as part of the bare
            // combination.
            Calculate::TranslateMat(luminance, 0.0, 0.0).convertTo(planes[0], CV_32F, 100.0 / 65536.0);
            cv::Mat lab[3];
            Calculate::ColorSpace_Split(colour, lab);
            // Plane 0 of the colour file's split is left out: the mono file's lightness takes its
            // place, and only the two colour planes are kept.
            Calculate::ColorSpace_Merge(planes[0], lab[1], lab[2], out, Calculate::MergeCode_16U);
            Bench_Pixmap(out);
        });
    if (!panel->composeSave->isEnabled())
        state.SkipWithError("the composition gave no result");
    panel->LRGB2RGB_Exit();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_LuminanceColour_vs_ImreadLabShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
