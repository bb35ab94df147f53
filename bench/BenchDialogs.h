#pragma once
// What the image dialog benchmarks share: their test image and the slider
// burst measured from the last press to its result shown.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "app/MainWindow.h"
#include "app/widgets/CoalescedRecompute.h"
#include "BenchApplication.h"
#include "BenchRatio.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "view/Scene.h"

// Planet-like structure with noise on 4000 x 3000 16 bits, so every step
// has work to do.
inline cv::Mat Bench_PlanetImage(int channels)
{
    cv::Mat image(3000, 4000, CV_16UC(channels));
    cv::randu(image, cv::Scalar::all(8000), cv::Scalar::all(12000));
    for (int c = 0; c < 6; ++c)
        cv::circle(image, cv::Point(600 + 550 * c, 1500), 200 + 40 * c, cv::Scalar::all(30000 + 4000 * c), -1);
    return image;
}

// A shown main window with the planet image of channels loaded and the
// dialog of slot open on it. With a region: the stored region factor at 1,
// so the large image opens in region mode, and the region drawn. The
// dialog's Cancel at the end.
template <class Dialog>
struct Bench_DialogFixture {
    std::unique_ptr<MainWindow> window;
    Dialog* dialog = nullptr;
    cv::Mat image;

    Bench_DialogFixture(int channels, const char* slot, const cv::Rect& region = cv::Rect())
    {
        Bench_Application();
        if (!region.empty()) {
            QSettings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
            settings.setValue(QStringLiteral("RoiFactorX100"), 100);
            settings.sync();
        }
        image = Bench_PlanetImage(channels);
        window = std::make_unique<MainWindow>();
        window->show();
        window->GetDisplayOneFileFromMemory(image.clone(), QStringLiteral("bench.tif"));
        dialog = qobject_cast<Dialog*>(window->ToolWindow_Open(slot));
        if (!region.empty())
            window->GetScene()->SetROI(region);
        QCoreApplication::processEvents();
    }
    ~Bench_DialogFixture()
    {
        if (dialog)
            dialog->Form()->pushButton_Cancel->click();
        QCoreApplication::processEvents();
        window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
        window->close();
    }
    bool InRegionMode() const { return dialog && !dialog->Session()->wholeImageMode; }
};

struct Bench_BurstResult {
    double latency = 0;  // seconds from the last press to the last result shown
    int runs = 0;        // results shown during the burst
};

// presses presses of key (Right by default) posted 10 ms apart to slider by
// a helper thread. The GUI thread serves them and the runs until reached()
// holds, nothing waits and a result was shown after the last press.
inline Bench_BurstResult Bench_SliderBurst(MainWindow* window, QSlider* slider, int presses,
                                           CoalescedRecompute* recompute, const std::function<bool()>& reached,
                                           Qt::Key key = Qt::Key_Right)
{
    Bench_BurstResult result;
    std::chrono::steady_clock::time_point shown;
    const auto connection = QObject::connect(window, &MainWindow::signalViewerDisplayUpdated, [&]() {
        ++result.runs;
        shown = std::chrono::steady_clock::now();
    });
    std::atomic<bool> posted{false};
    std::chrono::steady_clock::time_point lastPress;
    std::thread presser([&]() {
        for (int i = 0; i < presses; ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (i == presses - 1)
                lastPress = std::chrono::steady_clock::now();
            QCoreApplication::postEvent(slider, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        }
        posted = true;
    });
    while (!(posted && reached() && !recompute->IsPending() && !recompute->IsRunning() && shown > lastPress))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    presser.join();
    QObject::disconnect(connection);
    result.latency = std::chrono::duration<double>(shown - lastPress).count();
    return result;
}

// Bench_SliderBurst against floor in every iteration, reset() bringing the
// slider back to its start first; counters floor_s, ratio and runs.
inline void Bench_BurstRatio(benchmark::State& state, MainWindow* window, QSlider* slider, int presses,
                             CoalescedRecompute* recompute, const std::function<void()>& reset,
                             const std::function<bool()>& reached, const std::function<void()>& floor,
                             Qt::Key key = Qt::Key_Right)
{
    double latencyTotal = 0, floorTotal = 0, runsTotal = 0;
    for (auto _ : state) {
        reset();
        const Bench_BurstResult burst = Bench_SliderBurst(window, slider, presses, recompute, reached, key);
        floorTotal += Bench_Seconds(floor);
        latencyTotal += burst.latency;
        runsTotal += burst.runs;
        state.SetIterationTime(burst.latency);
    }
    state.counters["floor_s"] = floorTotal / state.iterations();
    state.counters["ratio"] = latencyTotal / floorTotal;
    state.counters["runs"] = runsTotal / state.iterations();
}

// Do All, click to result shown, timed against floor in the same iteration.
// backToRegion (untimed) brings a rectangle result back so that Do All is
// offered again; wholeResult tells whether the click covered the whole
// image. Once untimed first, as Bench_RunRatio does: the first use of the
// memory costs more than the work (reported apart).
inline void Bench_DoAllRatio(benchmark::State& state, QPushButton* doAll, const std::function<void()>& backToRegion,
                             const std::function<bool()>& wholeResult, const std::function<void()>& floor)
{
    const auto timedDoAll = [&]() {
        backToRegion();
        QCoreApplication::processEvents();
        return Bench_Seconds([&]() { doAll->click(); });
    };
    const double firstOurs = timedDoAll();
    const double firstFloor = Bench_Seconds(floor);
    state.counters["first_ratio"] = firstFloor > 0 ? firstOurs / firstFloor : 0;
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        const double ours = timedDoAll();
        if (!wholeResult()) {
            state.SkipWithError("Do All did not compute the whole image");
            return;
        }
        const double bare = Bench_Seconds(floor);
        oursTotal += ours;
        floorTotal += bare;
        state.SetIterationTime(ours);
    }
    state.counters["floor_s"] = floorTotal / state.iterations();
    state.counters["ratio"] = oursTotal / floorTotal;
}
