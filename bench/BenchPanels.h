#pragma once
// The main window the tool-panel benchmarks open their panels in.
#include <QSettings>
#include <QString>

#include <memory>
#include <opencv2/core.hpp>

#include <QCoreApplication>
#include <QPixmap>
#include <QSlider>
#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"

// A shown main window with a copy of image loaded as one file; the stored
// "RoiFactorX100" is set first, so the panels decide their mode from it.
inline std::unique_ptr<MainWindow> Bench_WindowWithImage(const cv::Mat& image, int roiFactorX100)
{
    Bench_Application();
    QSettings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    settings.setValue(QStringLiteral("RoiFactorX100"), roiFactorX100);
    settings.sync();
    auto window = std::make_unique<MainWindow>();
    window->show();
    window->GetDisplayOneFileFromMemory(image.clone(), QStringLiteral("bench.tif"));
    return window;
}

// A main window with image loaded, whose panels open from their action
// slots; closed within its benchmark (a window left to the end of the
// process would outlive what Qt tears down at exit).
struct Bench_PanelWindow {
    std::unique_ptr<MainWindow> window;
    cv::Mat image;

    explicit Bench_PanelWindow(const cv::Mat& image) : image(image) { window = Bench_WindowWithImage(image, 100); }
    ~Bench_PanelWindow()
    {
        if (window->toolPanel)
            window->toolPanel->close();
        QCoreApplication::processEvents();
        window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
        window->close();
    }
    userWidgets* Open(const char* slot)
    {
        window->ToolWindow_Open(slot);
        QCoreApplication::processEvents();
        return qobject_cast<userWidgets*>(window->toolPanel.data());
    }
    void Close(userWidgets* panel)
    {
        if (panel)
            panel->close();
        QCoreApplication::processEvents();
    }
    const cv::Mat& Current() const { return window->GetOpenedStream()->currentImage; }
};

// Loads a fresh copy of image and opens the panel of an action slot on it.
inline userWidgets* Bench_OpenPanel(MainWindow& window, const cv::Mat& image, const char* slot)
{
    window.GetDisplayOneFileFromMemory(image.clone(), QStringLiteral("bench.tif"));
    window.ToolWindow_Open(slot);
    QCoreApplication::processEvents();
    return qobject_cast<userWidgets*>(window.toolPanel.data());
}

// Cancels a panel and lets it go.
inline void Bench_ClosePanel(userWidgets* panel)
{
    if (!panel)
        return;
    panel->UpdateInitialSceneAndCancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The viewer's share of showing a result: one MatToQPixmap.
inline void Bench_Pixmap(const cv::Mat& image)
{
    QPixmap pixmap;
    MatToQPixmap(image, pixmap);
    benchmark::DoNotOptimize(pixmap.cacheKey());
}

// A panel's slider set to first and second in turn and its run served,
// timed against floor (called after each change).
inline void Bench_PanelSliderRatio(benchmark::State& state, QSlider* slider, int first, int second,
                                   PanelSession* session, const std::function<void()>& floor)
{
    int step = 0;
    Bench_RunRatio(
        state,
        [&]() {
            slider->setValue((step & 1) ? second : first);
            session->FlushCalculate();
        },
        [&]() {
            floor();
            ++step;
        });
}
