// Opening one camera RAW file in the decoder window (its two menu actions
// are rows of the tool-window table).
#include "app/MainWindow.h"

#include <QApplication>
#include <QFileInfo>

#include "dialogs/RawDecoder.h"
#include "io/OpenedStream.h"
#include "io/RawImageFile.h"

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
