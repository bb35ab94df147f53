// The best-frame limit through the quality window.
#include "analyze/Analyze.h"

#include "analyze/DialogQuality.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_Analyze.h"

// Opens the quality window for an analysed stream: it stops the player, requires a finished
// registration and a defined reference, displays the order given by the sequential check box, then
// passes that order and the remembered limits to the dialog.
void Analyze::LimitBestImages_WITHGUI()
{
    StopPlayerIfActive();
    if (!stream->registered) {
        TextDisplay(QStringLiteral("Warning :   please do Analyze  [2] "));
        return;
    }
    if (!stream->IsReferenceDefined()) {
        TextDisplay(QStringLiteral("ERROR :  no REF image done !"));
        return;
    }
    const bool sequential = ui->checkBox_sequentialSort->isChecked();
    DisplayOrderOfFrameInPlayer(sequential, true);
    auto* dialog = new DialogQuality(mainWindow, this, stream->qualityAlgo, sequential, memorisedCut, memorisedThreshold);
    dialog->show();
}
