#include "app/widgets/ContoursFileDialogs.h"

#include <QFileDialog>

#include "io/ContoursFile.h"
#include "io/ProgramFolder.h"

bool ContoursFile_ChooseAndRead(QString& fileName, int& gradualEdge, Calculate::ContoursF& contours,
                                bool& contoursAreSelections, QString& edgeWarning,
                                const std::function<void(const QString&)>& log)
{
    fileName = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Load a File with Contours"), ProgramFolder(),
                                            QStringLiteral("File(*.qc9)"));
    if (fileName.isEmpty())
        return false;
    int code = 0;
    if (ContoursFile_Read(fileName, gradualEdge, contours, contoursAreSelections, code, &edgeWarning))
        return true;
    log(ContoursFile_ErrorLine(code, fileName));
    return false;
}
