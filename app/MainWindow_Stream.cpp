// Frames of the loaded stream as the player shows them (calibrated, shifted
// by the registration), the play tick, colour re-decoding and the frame
// selection of the player strip.
#include "app/MainWindow.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QPen>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include "app/Messages.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
const QString kNotApplied = QStringLiteral("------");
const QString kSelectedStyle = QStringLiteral("background-color: rgb(235, 235, 235);");
const QString kRejectedStyle = QStringLiteral("background-color: rgb(255, 200, 180);");
}  // namespace

// The player owns its play timer as a child; the main window stops it directly.
void MainWindow::StopPlayTimer()
{
    if (QTimer* timer = player->findChild<QTimer*>())
        timer->stop();
    ui->pushButton_Play->setText(QStringLiteral("Play"));
}

void MainWindow::GetDisplayOneFrameOfOpenedStream(unsigned int framePos)
{
    try {
        unsigned streamIndex = 0;
        if (!openedStream->GetStreamPosition_FromPosition(framePos, streamIndex)) {
            TextDisplay(QStringLiteral("ERROR :    GetStreamPosition_FromPosition  %1").arg(framePos + 1));
            return;
        }
        if (streamIndex >= openedStream->framesCount) {
            TextDisplay(QStringLiteral("ERROR :  streamPos :  %1 !").arg(framePos + 1));
            return;
        }
        cv::Mat& current = openedStream->currentImage;
        if (!openedStream->GetOneFrameFromStream(streamIndex, current)) {
            TextDisplay(QStringLiteral("ERROR :  GetOneFrameFromStream :  %1 !").arg(framePos + 1));
            return;
        }
        openedStream->position = int(framePos);
        if (ui->label_usedark->text() != kNotApplied)
            Calculate::Dark_Subtract(current, openedStream->darkImage, current);
        if (ui->label_useflat->text() != kNotApplied)
            Calculate::Flat_Divide(current, openedStream->flatImage, current);

        const StructImageInVideo* record =
            framePos < openedStream->framesList.size() ? &openedStream->framesList.at(framePos) : nullptr;
        if (openedStream->registered && record && record->valid && record->checked) {
            const StructReference& reference = openedStream->reference;
            const int dx = reference.x - record->x;
            const int dy = reference.y - record->y;
            current = Calculate::TranslateMat(current, dx, dy);
            viewer->DisplayWithViewerLevels_Mat(current, player->UseLevels(), true);
            QPen pen(QColor(255, 150, 120));
            pen.setWidth(0);
            scene->addRect(reference.x, reference.y, record->w, record->h, pen);
        } else {
            viewer->DisplayWithViewerLevels_Mat(current, player->UseLevels(), true);
        }
        ui->lineEdit_CurrentFrame->blockSignals(true);
        ui->lineEdit_CurrentFrame->setText(QString::number(framePos + 1));
        ui->lineEdit_CurrentFrame->blockSignals(false);
        CheckBox_Selection_Update(framePos);
        ui->VideoSlider->blockSignals(true);
        ui->VideoSlider->setValue(int(framePos));
        ui->VideoSlider->blockSignals(false);
    } catch (const std::exception&) {
        TextDisplay(QStringLiteral("EXCEPTION ERROR  during video read ! \nPLEASE CLOSE FILE(S)"));
    }
}

void MainWindow::GetDisplayOneFrameOfOpenedStreamByTimer()
{
    GetDisplayOneFrameOfOpenedStream(unsigned(openedStream->position));
    openedStream->position += 1;
    if (openedStream->position >= int(openedStream->framesCount)) {
        if (player->UseLoopVideo()) {
            openedStream->position = 0;
        } else {
            openedStream->position = int(openedStream->framesCount) - 1;
            StopPlayTimer();
        }
    }
}

void MainWindow::UpdateBayerAndDisplay(int wantColorId, double wantScaleFactor, int wantFitsOrientation)
{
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
    openedStream->SetColorId(wantColorId);
    openedStream->ScaleFactor = wantScaleFactor;
    openedStream->FitsOrientation = wantFitsOrientation;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (openedStream->IsStreamLoaded()) {
        GetDisplayOneFrameOfOpenedStream(unsigned(openedStream->position));
        undoRedoHistory->Clear();
        UndoRedo_UpdateButtons();
        MenuBar_EnableFor_VideoModeLoaded(openedStream->currentImage);
    } else if (openedStream->IsFileLoaded()) {
        cv::Mat image;
        if (!openedStream->GetFrameFromOneFileFromDisk(image, openedStream->fileName, true)) {
            TextDisplay(QStringLiteral("ERROR 101 :  File not loaded !"));
            QApplication::restoreOverrideCursor();
            return;
        }
        openedStream->currentImage = image;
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

void MainWindow::CheckBox_Selection_Update(unsigned int framePos)
{
    if (framePos >= openedStream->framesList.size())
        return;
    const bool checked = openedStream->framesList[framePos].checked;
    if (checked && !ui->checkBox_selection->isChecked()) {
        ui->checkBox_selection->setChecked(true);
        ui->groupBox_selection->setStyleSheet(kSelectedStyle);
    } else if (!checked && ui->checkBox_selection->isChecked()) {
        ui->checkBox_selection->setChecked(false);
        ui->groupBox_selection->setStyleSheet(kRejectedStyle);
    }
}

void MainWindow::on_pushButton_ALLframes_clicked()
{
    if (!openedStream->IsStreamLoaded())
        return;
    openedStream->CheckAllFrames();
    ui->checkBox_selection->setChecked(true);
    ui->groupBox_selection->setStyleSheet(kSelectedStyle);
    TextDisplayClear();
    TextDisplay(QStringLiteral("OK :   all images are selected ( checked ) !"));
}

// The range dialog comes with the conversion dialogs.
void MainWindow::on_pushButton_RANGEframes_clicked()
{
    if (!openedStream->IsStreamLoaded())
        return;
    StopPlayerIfActive();
}

void MainWindow::on_pushButton_checkedInfo_clicked()
{
    if (!openedStream->IsStreamLoaded())
        return;
    const unsigned checked = openedStream->CountFramesChecked();
    if (checked < 2)
        TextDisplay(QStringLiteral("WARNING :    Selected images only :   %1 / %2 ").arg(checked).arg(openedStream->framesCount));
    else
        TextDisplay(QStringLiteral("---> INFO :    Selected images    %1 / %2 ").arg(checked).arg(openedStream->framesCount));
}

void MainWindow::StopPlayerIfActive()
{
    if (player->IsPlaying())
        StopPlayTimer();
}

void MainWindow::SetPlayerEnabled(bool state)
{
    player->LockPlayerAndSlots(!state);
}

bool MainWindow::RequalifyRejectedFrames(std::vector<StructImageInVideo>& list)
{
    const auto rejected = std::count_if(list.begin(), list.end(), [](const StructImageInVideo& r) { return !r.checked; });
    if (rejected == 0)
        return false;
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setWindowFlags(MessageBoxFlags());
    box.setWindowTitle(QStringLiteral("Images to use"));
    box.setText(QStringLiteral("%1 images(s) marked as rejected.").arg(rejected));
    box.setInformativeText(QStringLiteral("Do you want to reload them ? "));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Discard);
    box.setDefaultButton(QMessageBox::Discard);
    return box.exec() == QMessageBox::Yes;
}
