// The main window's services to the viewer, the scene and the player.
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QPen>
#include <QTimer>

#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Statistics.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"

// Stops the timer that drives playback and puts the button back to "Play". The null test lets it
// be called before a player exists; when nothing is playing, the button text is left as it is.
void MainWindow::StopPlayerIfActive()
{
    if (player && player->IsPlaying()) {
        player->Timer()->stop();
        ui->pushButton_Play->setText(QStringLiteral("Play"));
    }
}

// The player takes a lock flag, so the sense is turned round: true here unlocks. There is no null
// test, so the player must exist already.
void MainWindow::SetPlayerEnabled(bool state)
{
    player->LockPlayerAndSlots(!state);
}

// Changes the scene rectangle and the stream's recorded size together, so that both describe the
// same image: a 640 by 480 mat gives a scene from (0, 0) of 640 by 480.
void MainWindow::AdjustSceneSize_ForMat(const cv::Mat& mat)
{
    scene->setSceneRect(0, 0, mat.cols, mat.rows);
    openedStream->width = mat.cols;
    openedStream->height = mat.rows;
}

void MainWindow::SetHandMode(bool set)
{
    ui->graphicsView->setDragMode(set ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
}

bool MainWindow::TestHandMode() const
{
    return ui->graphicsView->dragMode() == QGraphicsView::ScrollHandDrag;
}

void MainWindow::DisplayPixelInfo_UnderCurson(const QPointF& pf)
{
    const cv::Mat& image = openedStream->currentImage;
    // The cast drops the fraction: 12.9 lies in pixel column 12.
    const int x = int(pf.x()), y = int(pf.y());
    // An empty image has 0 columns, so it ends here too, before any pixel is read.
    if (x < 0 || y < 0 || x >= image.cols || y >= image.rows)
        return;
    int first = 0, second = 0, third = 0;
    // The returned count selects the text: one value is shown as an intensity, three as RGB, and
    // any other count leaves the display unchanged.
    const int count = Calculate::PixelValue_At(image, cv::Point(x, y), first, second, third);
    const QString position = QStringLiteral("XY=  %1 : %2").arg(x).arg(y);
    if (count == 1)
        TextDisplay_MouseCursor(QStringLiteral("I=  %1").arg(first), position);
    else if (count == 3)
        TextDisplay_MouseCursor(QStringLiteral("RGB=  %1_%2_%3").arg(first).arg(second).arg(third), position);
}

// QGraphicsView::scale() multiplies the present scale, so zoomFactor keeps the product of the
// factors so far. The lower bound on factor also keeps out zero and negative values.
void MainWindow::ZoomDisplayWithFactor(double factor, double maxCoeff)
{
    if (openedStream->currentImage.empty() || factor < 0.03)
        return;
    // Cuts the step so that the zoom lands on the limit: at zoom 4 with a limit of 6, a factor of
    // 2 becomes 1.5.
    if (zoomFactor * factor > maxCoeff)
        factor = maxCoeff / zoomFactor;
    ui->graphicsView->scale(factor, factor);
    SetZoomFactor(zoomFactor * factor);
}

// Undoes the whole product at once: at zoom 4 the view is scaled by 0.25. This works as long as
// every change of the view's scale is also recorded in zoomFactor.
void MainWindow::ZoomFactor_ResetToOne()
{
    ui->graphicsView->scale(1.0 / zoomFactor, 1.0 / zoomFactor);
    SetZoomFactor(1.0);
}

void MainWindow::Emit_SignalDataToHistogram(const cv::Mat& image, bool isRoi)
{
    if (histogramWindow)
        emit signalDataToHistogram(image, isRoi);
}

// Touches the box and its colour when they disagree with the frame's flag, so playing through
// frames with equal flags restyles nothing. A position beyond the list is ignored.
void MainWindow::CheckBox_Selection_Update(unsigned framePos)
{
    if (framePos >= openedStream->framesList.size())
        return;
    const bool checked = openedStream->framesList[framePos].checked;
    if (checked && !ui->checkBox_selection->isChecked()) {
        ui->checkBox_selection->setChecked(true);
        ui->groupBox_selection->setStyleSheet(QStringLiteral("background-color: rgb(235, 235, 235);"));
    } else if (!checked && ui->checkBox_selection->isChecked()) {
        ui->checkBox_selection->setChecked(false);
        ui->groupBox_selection->setStyleSheet(QStringLiteral("background-color: rgb(255, 200, 180);"));
    }
}

// Turns a player position into a stream index, reads that frame into currentImage and hands it to
// ShowStreamFrame(). Each failed step writes a message with the position counted from 1 and stops
// there.
void MainWindow::GetDisplayOneFrameOfOpenedStream(unsigned framePos)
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
        if (!openedStream->GetOneFrameFromStream(streamIndex, openedStream->currentImage)) {
            TextDisplay(QStringLiteral("ERROR :  GetOneFrameFromStream :  %1 !").arg(framePos + 1));
            return;
        }
        ShowStreamFrame(framePos);
    } catch (...) {
        TextDisplay(QStringLiteral("EXCEPTION ERROR  during video read ! \nPLEASE CLOSE FILE(S)"));
    }
}

// Calibrates and shifts currentImage in place, so it needs a freshly read frame: a second call on
// the same image would apply the corrections twice.
void MainWindow::ShowStreamFrame(unsigned framePos)
{
    try {
        openedStream->position = int(framePos);
        cv::Mat& current = openedStream->currentImage;
        const QString none = QStringLiteral("------");
        cv::Mat calibrated;
        // The label's text switches the correction on. The dark goes before the flat, as an
        // unscaled dark would not fit an image already divided.
        if (ui->label_usedark->text() != none && Calculate::Dark_Subtract(current, openedStream->darkImage, calibrated))
            current = calibrated;
        if (ui->label_useflat->text() != none && Calculate::Flat_Divide(current, openedStream->flatImage, calibrated))
            current = calibrated;
        const bool useLevels = player->UseLevels();
        const bool shifted = openedStream->registered && framePos < openedStream->framesList.size()
                             && openedStream->framesList[framePos].valid && openedStream->framesList[framePos].checked;
        if (shifted) {
            const StructImageInVideo& record = openedStream->framesList[framePos];
            const StructReference& reference = openedStream->reference;
            // Moves the frame by the distance to the reference: reference x 100 and record x 93
            // give a shift of 7.
            current = Calculate::TranslateMat(current, reference.x - record.x, reference.y - record.y);
            viewer->DisplayWithViewerLevels_Mat(current, useLevels, true);
            // Drawn after the image is displayed, and at the reference place because the image has
            // been moved there. A pen of width 0 stays one pixel wide at any zoom.
            scene->addRect(QRectF(reference.x, reference.y, record.w, record.h), QPen(QColor(255, 150, 120), 0));
        } else {
            viewer->DisplayWithViewerLevels_Mat(current, useLevels, true);
        }
        // Keeps the slots of the edit field from running on this write; the former blocking state
        // is put back instead of a plain false.
        const bool editBlocked = ui->lineEdit_CurrentFrame->blockSignals(true);
        ui->lineEdit_CurrentFrame->setText(QString::number(framePos + 1));
        ui->lineEdit_CurrentFrame->blockSignals(editBlocked);
        CheckBox_Selection_Update(framePos);
        const bool sliderBlocked = ui->VideoSlider->blockSignals(true);
        ui->VideoSlider->setValue(int(framePos));
        ui->VideoSlider->blockSignals(sliderBlocked);
    } catch (...) {
        TextDisplay(QStringLiteral("EXCEPTION ERROR  during video read ! \nPLEASE CLOSE FILE(S)"));
    }
}

// Shows the frame first and advances afterwards, because ShowStreamFrame() sets position itself.
// With 10 frames, showing frame 9 moves position to 10, which becomes 0 when looping; otherwise it
// goes back to 9 and playback stops.
void MainWindow::GetDisplayOneFrameOfOpenedStreamByTimer()
{
    GetDisplayOneFrameOfOpenedStream(unsigned(openedStream->position));
    openedStream->position += 1;
    if (openedStream->position >= int(openedStream->framesCount)) {
        if (player->UseLoopVideo()) {
            openedStream->position = 0;
        } else {
            openedStream->position = int(openedStream->framesCount) - 1;
            StopPlayerIfActive();
        }
    }
}
