/*
 * Hands out the stored contour mask with its rectangle once they are found to fit each other and
 * the current image, clears the pair, and opens the contour editor.
 */
#include "app/MainWindow.h"

#include "calculate/Calculate_Rect.h"
#include "dialogs/ContourSelect.h"
#include "io/OpenedStream.h"

bool MainWindow::ContoursProcess_GetMaskAndRect(cv::Mat& matMask, cv::Rect& rectMask)
{
    const bool usable = !contourMask.empty() && contourMask.type() == CV_8UC1 && contourMask.rows == contourRect.height &&
                        contourMask.cols == contourRect.width;
    // A mask that is empty, not 8-bit mono or not the size of its rectangle is dropped; one that
    // merely lies outside the current image is kept.
    if (!usable) {
        ContoursProcess_ClearMask();
        return false;
    }
    const cv::Mat current = openedStream->currentImage;
    if (!Calculate::IsRectInMat(contourRect, current)) {
        TextDisplay(QStringLiteral("ERROR :   Contours are out of image !"));
        return false;
    }
    // Shares the pixels: writing into matMask changes contourMask too.
    matMask = contourMask;
    rectMask = contourRect;
    return true;
}

void MainWindow::ContoursProcess_ClearMask()
{
    contourMask = cv::Mat();
    contourRect = cv::Rect();
}

void MainWindow::ContourSelect_OpenDialog()
{
    auto* editor = new ContourSelect(this);
    // Without a process dialog the editor has closed itself already.
    if (!editor->HasProcessDialog())
        return;
    contourTool = editor;
    editor->show();
}
