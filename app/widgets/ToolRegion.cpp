/*
 * Decides whether a tool may take the whole image, and fetches the region drawn in the main
 * window's scene, telling the user through the main window's message box when there is none to
 * use.
 */
#include "app/widgets/ToolRegion.h"

#include <QApplication>
#include <QCheckBox>

#include "app/MainWindow.h"
#include "calculate/Calculate_Roi.h"
#include "view/Scene.h"

bool ToolRegion_WholeImageAllowed(const cv::Mat& image, double toolFactor)
{
    return Calculate::RoiFactor_IsWholeImageAllowed(image, Calculate::RoiFactor_Get() * toolFactor);
}

bool ToolRegion_Get(MainWindow* mainWindow, QWidget* asker, const QString& warning, cv::Rect& roi, const QString& title,
                    QMessageBox::Icon icon)
{
    if (mainWindow->GetScene()->GetROI(roi))
        return true;
    // Override cursors stack, so they are popped until none is left; a single restore could leave
    // an outer wait cursor over the box.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    mainWindow->TextDisplayMsgBasic(asker, title, warning, icon, QPoint(500, 190));
    return false;
}

void ToolRegion_ExportCheckBox(MainWindow* mainWindow, QCheckBox* box, cv::Rect& roi, bool& used)
{
    if (!box->isChecked()) {
        used = false;
        roi = cv::Rect();
        return;
    }
    cv::Rect selection;
    if (mainWindow->GetScene()->GetROI(selection) || roi.area() != 0) {
        if (selection.area() != 0)
            roi = selection;
        used = roi.area() != 0;
        return;
    }
    // With signals blocked, unchecking here does not reach the slots connected to the box.
    box->blockSignals(true);
    box->setChecked(false);
    box->blockSignals(false);
    mainWindow->TextDisplayMsgBasic(box, QStringLiteral(" User warning "),
                                    QStringLiteral(" Select a ROI and check after ! "), QMessageBox::Warning);
    roi = cv::Rect();
    used = false;
}
