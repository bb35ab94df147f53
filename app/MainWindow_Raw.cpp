// Opening one camera RAW file in the decoder window (its two menu actions
// are rows of the tool-window table).
#include "app/MainWindow.h"

#include "app/widgets/RawHelperWait.h"
#include "dialogs/RawDecoder.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "io/RawImageFile.h"

// Only the file's information is read: the decoder window develops it.
bool MainWindow::RawFile_CheckForDecoder(const QString& name)
{
    if (!IsRegularFile(name)) {
        TextDisplay(QStringLiteral("Warning :   Raw file not found !"));
        return false;
    }
    if (RawHelperWait::IsActive())
        return false;
    QString base, suffix, folder, refusal;
    int width = 0, height = 0;
    QDateTime born;
    bool opened = false;
    {
        // The window stays alive while the decoder works; Delete or a close ends it.
        RawHelperWait wait(this, [this](const QString& line) { TextDisplay(line); });
        opened = RawFile_ReadInfos(name, base, suffix, width, height, born, folder, &refusal, wait.Hook());
    }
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
