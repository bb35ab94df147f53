#include "app/widgets/ParametersFileDialogs.h"

#include "app/widgets/SaveFileDialog.h"
#include "io/ParametersFile.h"
#include "io/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {
QString Translated(const QString& title)
{
    return QCoreApplication::translate("ParametersFile", title.toUtf8().constData());
}
}  // namespace

bool ParametersFile_SaveWithDialog(QWidget* parent, const QString& extension, const QString& title,
                                   const QString& sectionLine, int count, const QList<QVariant>& values,
                                   const QStringList& keys, const QString& defaultName)
{
    if (!ParametersFile_CountsAreValid(count, values, keys))
        return false;
    const QString path =
        SaveFileDialog_GetFileName(parent, Translated(title), ParametersFile_ProposedPath(extension, defaultName),
                                   ParametersFile_Filter(extension));
    if (path.isEmpty())
        return false;
    return ParametersFile_SaveToFile(path, sectionLine, count, values, keys);
}

bool ParametersFile_LoadWithDialog(QWidget* parent, const QString& extension, const QString& title,
                                   const QString& sectionLine, int count, QList<QVariant>& values, QString& chosenPath)
{
    chosenPath.clear();
    const QString path =
        QFileDialog::getOpenFileName(parent, Translated(title), ProgramFolder(), ParametersFile_Filter(extension));
    if (path.isEmpty())
        return false;
    if (!ParametersFile_ReadValues(path, sectionLine, count, values))
        return false;
    chosenPath = path;
    return true;
}
