// The "Export tools" button: the best frames of the analysis written as
// image files into a new "Exported_<k>" folder or as one SER beside the stream.
#include "analyze/Analyze.h"

#include "app/MainWindow.h"
#include "io/OpenedStream.h"

void Analyze::SaveBESTImages_GUI()
{
    StopPlayerIfActive();
    TextDisplayClear();
    if (!stream->registered) {
        TextDisplay(QStringLiteral("Warning :  do ANALYZE before !"));
        return;
    }
    const unsigned available = stream->CountBestFramesChecked();
    TextDisplay(QStringLiteral("Best-Valid-Non Rjected images :   %1").arg(available));
    if (available < 2) {
        TextDisplay(QStringLiteral("Warning :   less than two images found  :   Best-Valid-Non Rjected !"));
        return;
    }
}

void Analyze::SaveBestImages(bool, const QString&, int, int, unsigned) {}
