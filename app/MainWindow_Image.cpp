// The current image: making an image current, the zoom of the view, the
// zoom on the region, the histogram link and the planet-object test.
#include "app/MainWindow.h"

#include <QGraphicsView>

#include <algorithm>
#include <cmath>

#include "app/Messages.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Objects.h"
#include "calculate/Calculate_Statistics.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/Visu.h"

// Makes an image current and, as the flags ask, takes over its size or channels. An empty image
// changes nothing.
void MainWindow::Set_CurrentImageAndInfos(const cv::Mat& newMat, bool changeInfoSize, bool changeInfoChannels)
{
    if (newMat.empty()) {
        TextDisplay(QStringLiteral("Warning :  no image  loaded."));
        return;
    }
    // The clone gives the stream pixels of its own, so later writes to newMat do not reach it. An
    // equal image is not copied again.
    if (!Calculate::Mat_IsEqual(newMat, openedStream->currentImage))
        openedStream->currentImage = newMat.clone();
    if (changeInfoSize) {
        openedStream->width = newMat.cols;
        openedStream->height = newMat.rows;
    }
    if (changeInfoChannels) {
        openedStream->channels = newMat.channels();
        openedStream->SetColorId(newMat.channels() == 3 ? 2 : 1);
    }
    viewer->DisplayTypeOfMatInViewer(openedStream->currentImage);
}


// ---------------------------------------------------------------------------
// Zoom group

void MainWindow::SetZoomFactor(double factor)
{
    // Records and shows the factor without scaling the view; a caller has to scale it by the same
    // step, or the two drift apart. The label keeps five characters: 0.70710678 is shown as 0.707.
    zoomFactor = factor;
    ui->label_ZoomFactor->setText(QString::number(zoomFactor, 'g', 6).left(5));
    SetColorForZoomGroup();
}

void MainWindow::SetColorForZoomGroup()
{
    // A band rather than equality, since steps in and out multiply back to 1 only up to rounding.
    const bool unity = zoomFactor >= 0.999 && zoomFactor <= 1.001;
    ui->groupBox_Zoom->setStyleSheet(unity ? QStringLiteral("background-color: rgb(220, 220, 220);")
                                           : QStringLiteral("background-color: rgb(225, 210, 210);"));
}

void MainWindow::on_pushButton_ZoomIn_clicked()
{
    // Tested before the step, so the last one may pass the limit: from 1, ten clicks give 0.03125,
    // an eleventh gives about 0.022, and then it stops.
    if (!openedStream || openedStream->currentImage.empty() || zoomFactor < 0.03)
        return;
    // One over the square root of two: the view gets smaller, and two clicks halve it.
    const double step = 0.7071067811865475;
    ui->graphicsView->scale(step, step);
    SetZoomFactor(zoomFactor * step);
}

void MainWindow::on_pushButton_ZoomOut_clicked()
{
    // Here too the limit is tested first: from 1 the factor reaches about 45.3, then 64, and
    // stops.
    if (!openedStream || openedStream->currentImage.empty() || zoomFactor > 50)
        return;
    const double step = 1.4142135623730951;
    ui->graphicsView->scale(step, step);
    SetZoomFactor(zoomFactor * step);
}

void MainWindow::on_pushButton_Zoom1X_clicked()
{
    if (!openedStream || openedStream->currentImage.empty())
        return;
    // scale() multiplies what the view already has, so the recorded factor is divided out: at 2.0
    // the view is scaled by 0.5.
    ui->graphicsView->scale(1.0 / zoomFactor, 1.0 / zoomFactor);
    SetZoomFactor(1.0);
}

void MainWindow::on_pushButton_ZoomFullScreen_clicked()
{
    if (!openedStream || openedStream->currentImage.empty())
        return;
    ZoomFullScreenAdjust(openedStream->currentImage, true);
}

void MainWindow::ZoomFullScreenAdjust(const cv::Mat& mat, bool adjustSmallImages)
{
    if (mat.empty())
        return;
    const QRect viewport = ui->graphicsView->viewport()->rect();
    const double width = viewport.right() - viewport.left() + 1;
    const double height = viewport.bottom() - viewport.top() + 1;
    if (adjustSmallImages || mat.cols >= width || mat.rows >= height) {
        // The smaller ratio lets the whole image fit: 4000 x 2000 in a view of 1000 x 800 gives
        // 0.25 and 0.4, so 0.25. A tiny image is held at 64.
        const double factor = std::min({width / mat.cols, height / mat.rows, 64.0});
        ui->graphicsView->scale(factor / zoomFactor, factor / zoomFactor);
        SetZoomFactor(factor);
    } else {
        // An image smaller than the view both ways is shown at its true size unless the caller
        // asks for it to be enlarged.
        on_pushButton_Zoom1X_clicked();
    }
}


void MainWindow::InstantRoiZoom()
{
    if (openedStream->currentImage.empty())
        return;
    cv::Rect roi;
    if (!scene->GetROI(roi)) {
        ShowMessageBoxAt(this, QString(), QStringLiteral("Select area to zoom !"));
        return;
    }
    if (roi.width <= 1 || roi.height <= 1)
        return;
    TextDisplay(QStringLiteral("ROI :  %1 x %2 pixels").arg(roi.width).arg(roi.height));
    const QRectF area(roi.x, roi.y, roi.width, roi.height);
    ui->graphicsView->fitInView(area, Qt::KeepAspectRatio);
    const QRect viewport = ui->graphicsView->viewport()->rect();
    // fitInView has already scaled the view, so the factor is merely worked out to match. A region
    // of 200 x 100 in a view of 1000 x 800 gives 5 and 8, so 5.
    zoomFactor = std::min(std::abs(double(viewport.width()) / roi.width), std::abs(double(viewport.height()) / roi.height));
    ui->label_ZoomFactor->setText(QString::number(zoomFactor, 'g', 6).left(5));
    if (zoomFactor != 1.0)
        SetColorForZoomGroup();
    // One step smaller, to leave some surroundings visible: a factor of 5 becomes about 3.54.
    on_pushButton_ZoomIn_clicked();
}

void MainWindow::on_actionTest_PlanetObject_triggered()
{
    TextDisplayClear();
    if (!openedStream->IsAnythingLoaded()) {
        TextDisplay(QStringLiteral("Load a file with a planet(s)..."));
        return;
    }
    const cv::Mat& image = openedStream->currentImage;
    if (image.cols < 20 || image.rows < 20) {
        TextDisplay(QStringLiteral("Too small image < 20 pixels"));
        return;
    }
    StopPlayerIfActive();
    // Done before the detection, so rectangles of an earlier test are gone even when this one
    // fails.
    scene->RemoveOverlayItems();
    std::vector<cv::Rect> candidates;
    double threshold = 0;
    // Works on a clone, so the detection cannot alter the current image. The numbers in the two
    // warnings tell which step failed, detection or filtering.
    if (!Calculate::PlanetObject_Detect(image.clone(), candidates, threshold, 15, 8.0)) {
        TextDisplay(QStringLiteral("WARNING :  #1"));
        return;
    }
    std::vector<cv::Rect> kept;
    int errorCode = 0;
    if (!Calculate::Rects_FilterObjects(image, candidates, kept, errorCode, 8.0, 5000.0, 7.0, 0)) {
        TextDisplay(QStringLiteral("WARNING :  #2"));
        return;
    }
    scene->DrawRects(kept, 0, QColor(160, 160, 0, 255), true, false);
}
