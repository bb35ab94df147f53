#pragma once
#include <QMessageBox>
#include <QString>
#include <opencv2/core.hpp>

class MainWindow;

// The region-of-interest flow that the tool panels and the image dialogs
// share.

// Whether a tool may process image whole: the rule at the stored
// "RoiFactorX100" factor times the tool's own factor (1 or 0.4).
bool ToolRegion_WholeImageAllowed(const cv::Mat& image, double toolFactor);

// The rectangle drawn in the viewer. When there is none: the wait cursor is
// taken off, the modal box (" User warning " unless the tool names its own)
// shows warning, and false.
bool ToolRegion_Get(MainWindow* mainWindow, const QString& warning, cv::Rect& roi,
                    const QString& title = QStringLiteral(" User warning "),
                    QMessageBox::Icon icon = QMessageBox::Warning);
