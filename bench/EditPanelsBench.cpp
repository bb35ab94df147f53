// The editing panels on a 4000 x 3000 16-bit colour image, each from its
// button or click to the shown result, against the bare library calls it is
// made of and one MatToQPixmap of their result: added noise's DoAll, the
// arithmetic's FILE multiplication, one clone stamp of size 100 and the
// fade at 40 %.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <memory>

#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Noise.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Sharpen.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

namespace {

// Drives four editing panels through their own slots and compares each with the library calls that
// do the same work. Each benchmark builds a fresh EditFixture, opens a panel by its action's slot
// name, sets the controls and gives Bench_RunRatio the panel call and the floor. ShowFloor adds
// one pixmap conversion to the floor, since the panel also shows its result. After the timing most
// of them check that the panel really produced something, and then they close it. The image holds
// random samples from 0 to 59999.
cv::Mat BenchImage()
{
    cv::Mat image(3000, 4000, CV_16UC3);
    cv::randu(image, 0, 60000);
    return image;
}

// One per benchmark, so an edit made in one cannot become the input of the next.
struct EditFixture : Bench_PanelWindow {
    EditFixture() : Bench_PanelWindow(BenchImage()) {}
};

// The pixmap is dropped at once; only the cost of the conversion matters.
void ShowFloor(const cv::Mat& result)
{
    QPixmap pixmap;
    MatToQPixmap(result, pixmap);
}

}  // namespace

static void BM_AddNoiseDoAll_vs_CreateNoiseMatAddShow(benchmark::State& state)
{
    EditFixture fixture;
    // A QPointer turns null by itself if the panel is deleted, which a raw pointer would not show.
    QPointer<userWidgets> panel = fixture.Open("on_actionAdd_Noise_triggered");
    if (!panel || panel->processAllImage) {
        state.SkipWithError("the panel did not open in region mode");
        return;
    }
    // Set quietly: in region mode a value alone would ask for a rectangle.
    for (QObject* box : {static_cast<QObject*>(panel->noiseMean), static_cast<QObject*>(panel->noiseDeviation)})
        box->blockSignals(true);
    // Mean 10 and deviation 5 have to match the arguments of CreateNoiseMat below, or the two
    // sides do different work.
    panel->noiseMean->setValue(10);
    panel->noiseDeviation->setValue(5);
    Bench_RunRatio(
        state, [&]() { panel->AddNoise_DoAll(); },
        [&]() {
            cv::Mat noise = cv::Mat::zeros(fixture.image.size(), fixture.image.type()), out;
            Calculate::CreateNoiseMat(noise, 10, 5, false);
            cv::add(fixture.image, noise, out);
            ShowFloor(out);
        });
    // A largest difference of 0 means that no sample changed, so the measured time would say
    // nothing about adding noise.
    if (cv::norm(fixture.window->GetOpenedStream()->currentImage, fixture.image, cv::NORM_INF) == 0)
        state.SkipWithError("DoAll added no noise");
    fixture.Close(panel);
}
BENCHMARK(BM_AddNoiseDoAll_vs_CreateNoiseMatAddShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

static void BM_ArithmeticFileMultiply_vs_MultiplyConvertShow(benchmark::State& state)
{
    EditFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionAlgebraicOps_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    // The second file as its load leaves it: both operands in float.
    cv::Mat second = BenchImage();
    // The operands are filled before the name and the buttons are set, so whatever those setters
    // set off finds both matrices ready.
    panel->initialImage.convertTo(panel->algebraFloatInitial, CV_32F);
    second.convertTo(panel->algebraFloatFile, CV_32F);
    // Only a label: no file of this name is opened here, the pixels come from the matrix above.
    panel->algebraFileName->setText(QStringLiteral("second.tif"));
    panel->algebraWithFile->setChecked(true);
    panel->algebraMethods[2]->setChecked(true);
    Bench_RunRatio(
        state, [&]() { panel->AlgebraicOps_Calculate(); },
        [&]() {
            cv::Mat product, out;
            // The scale brings a product of two 16-bit values back into range: 30000 * 40000 /
            // 65536 is about 18310.5, stored as 18311. With inputs up to 59999 the result stays
            // below 54930, so nothing saturates.
            cv::multiply(panel->algebraFloatInitial, panel->algebraFloatFile, product, 1.0 / 65536.0);
            product.convertTo(out, CV_16UC3);
            ShowFloor(out);
        });
    if (!panel->algebraOk->isEnabled())
        state.SkipWithError("the multiplication gave no result");
    fixture.Close(panel);
}
BENCHMARK(BM_ArithmeticFileMultiply_vs_MultiplyConvertShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

static void BM_CloneStamp100_vs_PatchBlendShow(benchmark::State& state)
{
    EditFixture fixture;
    QPointer<userWidgets> panel = fixture.Open("on_actionClone_Stamp_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    panel->cloneSize->setValue(100);
    Scene* scene = fixture.window->GetScene();
    // Press and current point coincide while the source is picked. The .5 aims at the middle of
    // pixel 1000.
    scene->pressPoint = scene->currentPoint = QPointF(1000.5, 1000.5);
    panel->CloneStamp_GetArea();
    // Read after CloneStamp_GetArea, which sets it; the floor takes its patch size from it.
    const cv::Rect source = panel->cloneSourceArea;
    int step = 0;
    Bench_RunRatio(
        state,
        [&]() {
            // The odd and even steps lie one pixel apart, so consecutive stamps do not land on the
            // same spot. Only the floor raises step, so a panel call and the floor after it use
            // the same position.
            scene->currentPoint = QPointF(2000.5 + (step & 1), 1500.5);
            panel->CloneStamp_ApplyArea();
        },
        [&]() {
            cv::Mat& current = fixture.window->GetOpenedStream()->currentImage;
            // The corner is the stamp's centre less half its size: 2000 - 50 = 1950 and 1500 - 50
            // = 1450.
            const cv::Rect target(1950 + (step & 1), 1450, source.width, source.height);
            const cv::Mat mask = Calculate::CloneStamp_Patch(target.size(), true, 25);
            cv::Mat blended;
            Calculate::BlendWithMask(panel->initialImage(source), current(target), mask, blended);
            // The target has the size and type of the patch, so this writes into the opened image
            // itself, as current is a reference to it.
            blended.copyTo(current(target));
            ShowFloor(current);
            ++step;
        });
    if (!panel->cloneOk->isEnabled())
        state.SkipWithError("no stamp was laid");
    fixture.Close(panel);
}
BENCHMARK(BM_CloneStamp100_vs_PatchBlendShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

static void BM_Fade40_vs_AddWeightedShow(benchmark::State& state)
{
    EditFixture fixture;
    MainWindow* window = fixture.window.get();
    // The fade mixes two states of the image, so one edit has to be made before it is opened.
    window->on_actionInvert_triggered();
    window->UndoRedoFade();
    // Lets queued events run before the panel is looked up.
    QCoreApplication::processEvents();
    QPointer<userWidgets> panel = qobject_cast<userWidgets*>(window->toolPanel.data());
    if (!panel || !panel->fadeSlider) {
        state.SkipWithError("the fade panel did not open");
        return;
    }
    const cv::Mat before = panel->initialImage;
    const cv::Mat now = window->GetOpenedStream()->currentImage;
    int step = 0;
    // QSlider signals only a changed value, so the setting alternates between 40 and 41; a
    // constant 40 would start no computation after the first call.
    Bench_RunRatio(
        state, [&]() { panel->fadeSlider->setValue(40 + (step & 1)); },
        [&]() {
            cv::Mat out;
            // At 41 the weights are 0.59 for the image before the edit and 0.41 for the edited
            // one.
            const double weight = (40 + (step & 1)) / 100.0;
            cv::addWeighted(before, 1.0 - weight, now, weight, 0.0, out);
            ShowFloor(out);
            ++step;
        });
    fixture.Close(panel);
}
BENCHMARK(BM_Fade40_vs_AddWeightedShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
