/*
 * Opens a histogram of the current image, disables its menu entries while it is open, and switches
 * the signal that feeds it. The entries come back through the window's own closing signal.
 */
#include "app/MainWindow.h"

#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Histogram.h"
#include "view/Scene.h"

void MainWindow::on_actionHistogram_triggered()
{
    if (histogramWindow || openedStream->currentImage.empty())
        return;
    StopPlayerIfActive();
    MenuBar_EnableContextualAction(ContextAction_Histogram, false);
    ui->actionHistogram->setEnabled(false);
    auto* histogram = new Histogram(this, openedStream->currentImage, true);
    histogramWindow = histogram;
    histogram->show();
    connect(histogram, &Histogram::Signal_HistogramIsClosed, this, &MainWindow::HistogramIsClosed,
            Qt::UniqueConnection);
    activateWindow();
}

void MainWindow::HistogramIsClosed()
{
    MenuBar_EnableContextualAction(ContextAction_Histogram, true);
    ui->actionHistogram->setEnabled(true);
}

void MainWindow::Block_SignalDataToHistogram(bool block)
{
    if (!histogramWindow)
        return;
    // A null receiver cuts this signal off from everything connected to it, not just the
    // histogram. Qt::UniqueConnection keeps repeated unblocking from adding a second link, which
    // would calculate each image twice.
    if (block)
        disconnect(this, SIGNAL(signalDataToHistogram(cv::Mat, bool)), nullptr, nullptr);
    else
        connect(this, SIGNAL(signalDataToHistogram(cv::Mat, bool)), histogramWindow,
                SLOT(HistogramCalculateAndDisplay(cv::Mat, bool)), Qt::UniqueConnection);
}

void MainWindow::HistogramClose_IfOpened()
{
    if (histogramWindow)
        histogramWindow->close();
    histogramWindow = nullptr;
}
