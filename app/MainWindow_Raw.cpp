// Camera RAW decoding: the decoder settings window, the batch decoding
// window, and the opening of one RAW file in the decoder window.
#include "app/MainWindow.h"

#include <QApplication>
#include <QFileInfo>

#include "dialogs/DecodeRaw.h"
#include "dialogs/RawDecoder.h"
#include "io/OpenedStream.h"
#include "io/RawImageFile.h"

void MainWindow::on_actionRaw_Files_Decoder_triggered()
{
    if (openedStream->IsAnythingLoaded() && UserMessageWithActiveFileOpened() != 0)
        return;
    CloseAnyFileLoaded();
    (new RawDecoder(this, QString()))->show();
}

void MainWindow::on_actionRAW_files_export_sequence_triggered()
{
    if (openedStream->IsAnythingLoaded() && UserMessageWithActiveFileOpened() != 0)
        return;
    FileView_CloseAll();
    CloseAnyFileLoaded();
    // Without its settings file it has closed itself already.
    auto* dialog = new DecodeRaw(this);
    if (dialog->IsUsable())
        dialog->show();
}

// Only the file's information is read: the decoder window develops it.
bool MainWindow::RawFile_CheckForDecoder(const QString& name)
{
    if (!QFileInfo(name).isFile()) {
        TextDisplay(QStringLiteral("Warning :   Raw file not found !"));
        return false;
    }
    QString base, suffix, folder, refusal;
    int width = 0, height = 0;
    QDateTime born;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = RawFile_ReadInfos(name, base, suffix, width, height, born, folder, &refusal);
    QApplication::restoreOverrideCursor();
    if (!opened)
        TextDisplay(refusal);
    return opened;
}

void MainWindow::RawFile_OpenDecoder(const QString& name)
{
    if (!RawFile_CheckForDecoder(name))
        return;
    CloseAnyFileLoaded();
    (new RawDecoder(this, name))->show();
}
