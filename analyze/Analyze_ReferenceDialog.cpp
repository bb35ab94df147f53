// The reference inspection step: the raw mean goes to the dialog, which
// improves and stores it and starts the analysis itself.
#include "analyze/Analyze.h"

#include "analyze/DialogRef.h"

void Analyze::ReferenceDialog_Open(const cv::Mat& mean, int depthCode)
{
    auto* dialog = new DialogRef(mainWindow, this, mean, depthCode);
    dialog->show();
}
