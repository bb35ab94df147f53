#pragma once
// The contour editor as the user reaches it: the main window showing the
// image, the fill dialog open as the local adjustment, then the editor.
#include <QCoreApplication>

#include <opencv2/core.hpp>

#include "app/MainWindow.h"
#include "dialogs/ContourSelect.h"
#include "dialogs/contoursfill.h"

// Null when the editor did not open.
inline ContourSelect* Bench_OpenContourEditor(MainWindow& window, const cv::Mat& image, contoursfill*& fill)
{
    window.show();
    window.GetDisplayOneFileFromMemory(image.clone(), QStringLiteral("bench.tif"));
    fill = new contoursfill(&window);
    window.LocalAdjustWindow() = fill;
    fill->show();
    window.ContourSelect_OpenDialog();
    auto* editor = qobject_cast<ContourSelect*>(window.ContourTool().data());
    QCoreApplication::processEvents();
    return editor;
}
