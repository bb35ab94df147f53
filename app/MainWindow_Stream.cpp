// Colour re-decoding of the loaded data and the frame-selection buttons of
// the player strip.
#include "app/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "app/Messages.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Geometry.h"
#include "dialogs/DialogStatusImages.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// Decodes the loaded file or the current stream frame again with other colour, scale and
// orientation settings, and handles the user's choice of stream frames. The settings live on
// openedStream, where the decoder finds them, so they are set first and put back if decoding
// fails. Only a successful decode replaces the current image, and the undo history is then
// emptied. The selection handlers do nothing unless a stream is loaded.
const QString kNotApplied = QStringLiteral("------");
const QString kSelectedStyle = QStringLiteral("background-color: rgb(235, 235, 235);");
const QString kRejectedStyle = QStringLiteral("background-color: rgb(255, 200, 180);");
}  // namespace

void MainWindow::UpdateBayerAndDisplay(int wantColorId, double wantScaleFactor, int wantFitsOrientation)
{
    // Valid ids run from 1 to 8; 0 or 9 is refused before anything changes.
    if (wantColorId < 1 || wantColorId > 8) {
        TextDisplay(QStringLiteral("Warning :   colorID out of range !"));
        return;
    }
    if (double(int(openedStream->ScaleFactor)) == wantScaleFactor &&
        openedStream->FitsOrientation == wantFitsOrientation && openedStream->GetColorId() == wantColorId) {
        TextDisplay(QStringLiteral("Loaded :     ColorID =  %1      ScaleFactor = %2.0  ( only for SER 16 bits  or  "
                                   "FITS 16 bits )    FitsOrientation = %3")
                        .arg(wantColorId)
                        .arg(QString::number(wantScaleFactor, 'g', 6))
                        .arg(wantFitsOrientation));
        return;
    }
    // The frame is decoded with the new values first: a decoding refused
    // keeps what is loaded, and the values it was decoded with.
    const int oldColorId = openedStream->colorID;
    const double oldScaleFactor = openedStream->ScaleFactor;
    const int oldFitsOrientation = openedStream->FitsOrientation;
    // The reading calls below take none of these three values as arguments, so they have to be on
    // the stream before decoding starts.
    openedStream->SetColorId(wantColorId);
    openedStream->ScaleFactor = wantScaleFactor;
    openedStream->FitsOrientation = wantFitsOrientation;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Decoding goes into a local Mat, so currentImage stays intact if the read is refused.
    cv::Mat decoded;
    QString reason;
    // Starts as true: with neither a stream nor a file loaded nothing is decoded, and the new
    // settings are simply kept.
    bool read = true;
    unsigned streamIndex = 0;
    if (openedStream->IsStreamLoaded()) {
        read = openedStream->GetStreamPosition_FromPosition(unsigned(openedStream->position), streamIndex);
        // Positions count from 0 but are shown from 1, so position 0 is reported as frame 1.
        if (!read)
            reason = QStringLiteral("frame %1 is not in the stream").arg(openedStream->position + 1);
        // When the lookup failed, the && skips the decode; otherwise streamIndex, still at its
        // initial 0, could bring up the wrong frame.
        read = read && openedStream->GetOneFrameFromStream(streamIndex, decoded, &reason);
    } else if (openedStream->IsFileLoaded()) {
        read = openedStream->GetFrameFromOneFileFromDisk(decoded, openedStream->fileName, true, &reason);
    }
    if (!read) {
        // All three settings go back together, so they match the image that is still shown.
        openedStream->SetColorId(oldColorId);
        openedStream->ScaleFactor = oldScaleFactor;
        openedStream->FitsOrientation = oldFitsOrientation;
        QApplication::restoreOverrideCursor();
        // A file that has gone from the disk gets its own message; other refusals log the reason
        // given by the read.
        if (openedStream->IsFileLoaded() && !QFileInfo::exists(openedStream->fileName))
            TextDisplay(QStringLiteral("ERROR 101 :  File not loaded !"));
        else
            TextDisplay(QStringLiteral("ERROR :  colour decoding refused :  ColorID =  %1  :  %2").arg(wantColorId).arg(reason));
        return;
    }
    if (openedStream->IsStreamLoaded()) {
        openedStream->currentImage = decoded;
        ShowStreamFrame(unsigned(openedStream->position));
        // The steps hold images decoded with the old settings, so undo must not bring them back.
        // The buttons are refreshed after the clearing because their state is read from the
        // history.
        undoRedoHistory->Clear();
        UndoRedo_UpdateButtons();
        MenuBar_EnableFor_VideoModeLoaded(openedStream->currentImage);
    } else if (openedStream->IsFileLoaded()) {
        // Assigned before the display and menu calls, which both take currentImage as their input.
        openedStream->currentImage = decoded;
        viewer->DisplayWithViewerLevels_Mat(openedStream->currentImage, true, true);
        undoRedoHistory->Clear();
        UndoRedo_UpdateButtons();
        MenuBar_EnableFor_OneFileLoaded(openedStream->currentImage);
    }
    QApplication::restoreOverrideCursor();
    TextDisplay(QStringLiteral("Settings :   FitsOrientation = %1    ScaleFactor = %2.0  ( for SER 16 bits or FITS 16 "
                               "bits )    ColorID =  %3")
                    .arg(wantFitsOrientation)
                    .arg(QString::number(wantScaleFactor, 'g', 6))
                    .arg(wantColorId));
}

// ---------------------------------------------------------------------------
// Frame selection


void MainWindow::on_pushButton_ALLframes_clicked()
{
    if (!openedStream->IsStreamLoaded())
        return;
    openedStream->CheckAllFrames();
    // CheckAllFrames acts on the stream; the check box and its background are set here to agree
    // with it.
    ui->checkBox_selection->setChecked(true);
    ui->groupBox_selection->setStyleSheet(kSelectedStyle);
    TextDisplayClear();
    TextDisplay(QStringLiteral("OK :   all images are selected ( checked ) !"));
}

void MainWindow::on_pushButton_RANGEframes_clicked()
{
    if (!openedStream->IsStreamLoaded())
        return;
    // exec() runs its own event loop, in which timers still fire, so the player is stopped before
    // the dialog opens.
    StopPlayerIfActive();
    QPointer<DialogStatusImages> dialog = new DialogStatusImages(this);
    dialog->exec();
}

void MainWindow::on_pushButton_checkedInfo_clicked()
{
    if (!openedStream->IsStreamLoaded())
        return;
    const unsigned checked = openedStream->CountFramesChecked();
    // Fewer than two checked frames is logged as a warning: 1 / 500 warns, 2 / 500 is plain
    // information.
    if (checked < 2)
        TextDisplay(QStringLiteral("WARNING :    Selected images only :   %1 / %2 ").arg(checked).arg(openedStream->framesCount));
    else
        TextDisplay(QStringLiteral("---> INFO :    Selected images    %1 / %2 ").arg(checked).arg(openedStream->framesCount));
}

// Only asks the question and leaves the `checked` flags as they are, so a caller that gets true
// has to act on the list itself. With no rejected frame it returns false without asking.
bool MainWindow::RequalifyRejectedFrames(std::vector<StructImageInVideo>& list)
{
    const auto rejected = std::count_if(list.begin(), list.end(), [](const StructImageInVideo& r) { return !r.checked; });
    if (rejected == 0)
        return false;
    return AskYes(this,
                  {QStringLiteral("Images to use"), QStringLiteral("%1 images(s) marked as rejected.").arg(rejected),
                   QStringLiteral("Do you want to reload them ? "), QMessageBox::Discard, false});
}
