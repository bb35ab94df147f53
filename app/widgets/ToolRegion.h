#pragma once
#include <QMessageBox>
#include <QString>
#include <opencv2/core.hpp>

class MainWindow;
class QWidget;

// The region-of-interest flow that the tool panels and the image dialogs
// share.

// Whether a tool may process image whole: the rule at the stored
// "RoiFactorX100" factor times the tool's own factor (1 or 0.4).
bool ToolRegion_WholeImageAllowed(const cv::Mat& image, double toolFactor);

// The rectangle drawn in the viewer. When there is none: the wait cursor is
// taken off, the modal box of asker's window (" User warning " unless the
// tool names its own) shows warning, and false.
bool ToolRegion_Get(MainWindow* mainWindow, QWidget* asker, const QString& warning, cv::Rect& roi,
                    const QString& title = QStringLiteral(" User warning "),
                    QMessageBox::Icon icon = QMessageBox::Warning);

class QCheckBox;

// The export dialogs' "with ROI crop" box, run when it is released: checked,
// the viewer's rectangle replaces the stored one (kept when the viewer has
// none); with neither, the box is unchecked and " Select a ROI and check
// after ! " is shown by the check box's window. used tells whether a region is in use.
void ToolRegion_ExportCheckBox(MainWindow* mainWindow, QCheckBox* box, cv::Rect& roi, bool& used);
