// The register actions: each checks the loaded stream and opens its
// analysis window (planetary or deep-sky) on it.
#include "app/MainWindow.h"

#include "analyze/Analyze.h"
#include "deepsky/AnalyzeDS.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"

void MainWindow::on_actionRegister_triggered()
{
    FileView_CloseAll();
    if (openedStream->IsFileLoaded()) {
        // Any answer but 0 keeps the open file and gives up the action.
        if (UserMessageWithActiveFileOpened() != 0)
            return;
        CloseAnyFileLoaded();
    }
    TextDisplayClear();
    // These checks apply only to a loaded stream; with none, the window is opened all the same.
    if (openedStream->IsStreamLoaded()) {
        const cv::Mat& image = openedStream->currentImage;
        // Only the frames ticked in the player count, so a long video with one ticked frame is
        // refused.
        if (openedStream->CountFramesChecked() < 2) {
            TextDisplay(QStringLiteral("NOT LOADED :    <  2 images are checked by user :   see Player  ' select ' !"));
            return;
        }
        // One short side is enough to refuse: 49 x 2000 fails, 50 x 50 passes.
        if (image.cols < 50 || image.rows < 50) {
            TextDisplay(QStringLiteral("NOT LOADED :    image width or height <  %1 pixels !").arg(50));
            return;
        }
        // The limit and the 250 in the message are separate numbers and must change together.
        if (Calculate::Size_Exceeds(image.cols, image.rows, 250000000.0)) {
            TextDisplay(QStringLiteral("NOT LOADED :     images too large for operation  > %1 Mpixels !").arg(250));
            return;
        }
    }
    // Playback stops before the window is built on the same stream.
    StopPlayerIfActive();
    analysisWindow = new Analyze(this, ui);
    if (analysisWindow)
        analysisWindow->show();
}

void MainWindow::on_action_AnalyzeRegister_DeepSky_triggered()
{
    FileView_CloseAll();
    if (openedStream->IsFileLoaded()) {
        if (UserMessageWithActiveFileOpened() != 0)
            return;
        CloseAnyFileLoaded();
    }
    TextDisplayClear();
    // Unlike the planetary action, this one does not count the ticked frames.
    if (openedStream->IsStreamLoaded()) {
        const cv::Mat& image = openedStream->currentImage;
        if (image.cols < 50 || image.rows < 50) {
            TextDisplay(QStringLiteral("NOT LOADED :    image width or height <  %1 pixels !").arg(50));
            return;
        }
        if (Calculate::Size_Exceeds(image.cols, image.rows, 250000000.0)) {
            TextDisplay(QStringLiteral("NOT LOADED :     images too large for operation  > %1 Mpixels !").arg(250));
            return;
        }
    }
    StopPlayerIfActive();
    // Both register actions keep their window in this one member, so it points to the one opened
    // last.
    analysisWindow = new AnalyzeDS(this, ui);
    if (analysisWindow)
        analysisWindow->show();
}
