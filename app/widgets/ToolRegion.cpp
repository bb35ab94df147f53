#include "app/widgets/ToolRegion.h"

#include <QApplication>

#include "app/MainWindow.h"
#include "calculate/Calculate_Roi.h"
#include "view/Scene.h"

bool ToolRegion_WholeImageAllowed(const cv::Mat& image, double toolFactor)
{
    return Calculate::RoiFactor_IsWholeImageAllowed(image, Calculate::RoiFactor_Get() * toolFactor);
}

bool ToolRegion_Get(MainWindow* mainWindow, const QString& warning, cv::Rect& roi, const QString& title,
                    QMessageBox::Icon icon)
{
    if (mainWindow->GetScene()->GetROI(roi))
        return true;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    mainWindow->TextDisplayMsgBasic(title, warning, icon, QPoint(500, 190));
    return false;
}
