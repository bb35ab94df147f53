/*
 * Joins the file dialog to the contour reader; both write straight into the caller's struct, so
 * even a false return can leave it changed.
 */
#include "app/widgets/ContoursFileDialogs.h"

#include <QFileDialog>

#include "io/ContoursFile.h"
#include "io/ProgramFolder.h"

bool ContoursFile_ChooseAndRead(QWidget* parent, ContoursFileContents& file,
                                const std::function<void(const QString&)>& log)
{
    file.fileName = QFileDialog::getOpenFileName(parent, QStringLiteral("Load a File with Contours"), ProgramFolder(),
                                                 QStringLiteral("File(*.qc9)"));
    // Cancelling yields an empty name, which has already replaced the caller's fileName; nothing
    // is logged.
    if (file.fileName.isEmpty())
        return false;
    int code = 0;
    if (ContoursFile_Read(file.fileName, file.gradualEdge, file.contours, file.selections, code, &file.edgeWarning))
        return true;
    log(ContoursFile_ErrorLine(code, file.fileName));
    return false;
}
