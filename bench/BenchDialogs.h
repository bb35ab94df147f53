#pragma once
// What the image dialog benchmarks share: their test image and the slider
// burst measured from the last press to its result shown.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QSlider>

#include <atomic>
#include <chrono>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "app/MainWindow.h"
#include "app/widgets/CoalescedRecompute.h"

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

struct Bench_BurstResult {
    double latency = 0;  // seconds from the last press to the last result shown
    int runs = 0;        // results shown during the burst
};

// presses Right presses posted 10 ms apart to slider by a helper thread. The
// GUI thread serves them and the runs until reached() holds, nothing waits
// and a result was shown after the last press.
inline Bench_BurstResult Bench_SliderBurst(MainWindow* window, QSlider* slider, int presses,
                                           CoalescedRecompute* recompute, const std::function<bool()>& reached)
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
            QCoreApplication::postEvent(slider, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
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
