#pragma once
// The main window the tool-panel benchmarks open their panels in.
#include <QSettings>
#include <QString>

#include <memory>
#include <opencv2/core.hpp>

#include "BenchApplication.h"
#include "app/MainWindow.h"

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
