// Undo, redo, fade and clear of the image history, its buttons and counter,
// and the invert action, the one tool that changes the current image
// without a window of its own.
#include "app/MainWindow.h"

#include <QApplication>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "ui_MainWindow.h"
#include "view/Visu.h"

// Moves the current image back and forth through undoRedoHistory and keeps the buttons and step
// counter in line with it. Undo and redo fetch a step and hand it to ShowHistoryStep, which makes
// it the current image and redraws. Fade opens a panel on the previous step, and invert changes
// the image in place and records a new step. Code that changes the history has to call
// UndoRedo_UpdateButtons afterwards, as the buttons do not follow by themselves.
void MainWindow::UndoRedo_UpdateButtons()
{
    bool undo = false, redo = false;
    undoRedoHistory->CanUndoRedo(undo, redo);
    ui->pushButton_undo->setEnabled(undo);
    ui->pushButton_redo->setEnabled(redo);
    ui->pushButton_fadeBefore->setEnabled(undoRedoHistory->CanFade());
    UndoRedo_UpdateCounter();
}

// Index 0 is the newest step, so the number shown is count minus index: of 5 steps, index 0 reads
// "5 / 5" and index 2 reads "3 / 5".
void MainWindow::UndoRedo_UpdateCounter()
{
    const int count = undoRedoHistory->GetCount();
    const int index = undoRedoHistory->GetCurrentIndex();
    if (count == 0 || index < 0)
        ui->label_stepUndoRedo->setText(QStringLiteral("0"));
    else
        ui->label_stepUndoRedo->setText(QStringLiteral("%1 / %2").arg(count - index).arg(count));
    const bool older = index != 0 && count != 0;
    ui->label_stepUndoRedo->setStyleSheet(older ? QStringLiteral("background-color: rgb(255, 255, 0); color: rgb(0, 0, 255); ")
                                                : QStringLiteral("background-color: rgb(230, 230, 230); color: rgb(0, 0, 0); "));
}

// Shows a step of the history as the current image.
void MainWindow::ShowHistoryStep(const cv::Mat& step)
{
    UndoRedo_UpdateButtons();
    const int stepBits = BitsPerChannel_OfMat(step);
    // Read before the step replaces the current image; afterwards both depths would be equal and
    // the levels would never be reset.
    const int currentBits = BitsPerChannel_OfMat(openedStream->currentImage);
    Set_CurrentImageAndInfos(step, true, true);
    AdjustSceneSize_ForMat(openedStream->currentImage);
    // Viewer levels chosen for 8 bits do not suit 16 bits, nor the reverse. At equal depth the
    // user's levels are kept.
    if (stepBits != currentBits)
        viewer->ResetLevels_NoDisplay();
    viewer->DisplayWithViewerLevels_Mat(openedStream->currentImage, true, true);
    MenuBar_EnableFor_OneFileLoaded(openedStream->currentImage);
    // Takes off the wait cursor that UserUndo or UserRedo has set, so a new caller must set one
    // first.
    QApplication::restoreOverrideCursor();
}

void MainWindow::UserUndo()
{
    cv::Mat step;
    if (!undoRedoHistory->Undo(step) || step.empty()) {
        TextDisplay(QStringLiteral("Warning :   Undo not done !"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    ShowHistoryStep(step);
}

void MainWindow::UserRedo()
{
    cv::Mat step;
    if (!undoRedoHistory->Redo(step) || step.empty()) {
        TextDisplay(QStringLiteral("Warning :   Redo not done !"));
        return;
    }
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowHistoryStep(step);
}

void MainWindow::UndoRedoClear()
{
    // Read before clearing, since the message needs the number of steps removed.
    const int count = undoRedoHistory->GetCount();
    undoRedoHistory->Clear();
    UndoRedo_UpdateButtons();
    if (count > 0)
        TextDisplay(QStringLiteral("Ok :   Undo-Redo  %1  steps are removed.").arg(count));
}

void MainWindow::UndoRedoFade()
{
    cv::Mat previous;
    if (!undoRedoHistory->GetPreviousForFade(previous)) {
        TextDisplay(QStringLiteral("Fade pb !"));
        return;
    }
    const cv::Mat& current = openedStream->currentImage;
    if (current.empty() || previous.empty()) {
        TextDisplay(QStringLiteral("No Undo/Redo !"));
        return;
    }
    if (Calculate::Mat_IsEqual(current, previous)) {
        TextDisplay(QStringLiteral("Images are identical !"));
        return;
    }
    // Fading needs two images that match pixel for pixel. After a crop from 800 x 600 to 640 x
    // 480, for instance, it ends here without a message.
    if (current.rows != previous.rows || current.cols != previous.cols || current.type() != previous.type())
        return;
    auto* panel = new userWidgets(this, true);
    toolPanel = panel;
    panel->CreateGUI_UndoRedo(previous);
    panel->show();
}

void MainWindow::on_actionInvert_triggered()
{
    if (!openedStream->IsFileLoaded()) {
        TextDisplay(QStringLiteral("ERROR :  load a single image !"));
        return;
    }
    // A deep copy, because InvertImage works in place and a plain Mat assignment would share the
    // pixels and be inverted too.
    openedStream->secondImage = openedStream->currentImage.clone();
    Calculate::InvertImage(openedStream->currentImage);
    viewer->DisplayWithViewerLevels_Mat(openedStream->currentImage, true, false);
    // Takes the image before and after. If the step cannot be stored, the inverted image stays and
    // only the log tells.
    if (!undoRedoHistory->AddStep(openedStream->secondImage, openedStream->currentImage))
        TextDisplay(QStringLiteral("ERROR :   undo step not saved !"));
    UndoRedo_UpdateButtons();
}
