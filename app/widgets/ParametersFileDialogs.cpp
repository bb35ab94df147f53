/*
 * Joins the file dialogs to the writing and reading of parameter files. Saving checks the counts,
 * asks for a path, writes, and tells the user of a failed write; loading asks for a path and
 * reads, leaving the report of a failure to its caller.
 */
#include "app/widgets/ParametersFileDialogs.h"

#include "app/MainWindow.h"
#include "app/widgets/SaveFileDialog.h"
#include "io/ParametersFile.h"
#include "io/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {
// Looks the title up at run time in the "ParametersFile" context; one without a translation comes
// back unchanged.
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
    // A cancel is silent, yet returns the same false as a failed write.
    if (path.isEmpty())
        return false;
    QString reason;
    if (ParametersFile_SaveToFile(path, sectionLine, count, values, keys, &reason))
        return true;
    // The fallback text is needed: ParametersFile_TellNotSaved returns at once on an empty reason,
    // and the failure would go untold.
    ParametersFile_TellNotSaved(parent, path, reason.isEmpty() ? QStringLiteral("the writer failed") : reason);
    return false;
}

void ParametersFile_TellNotSaved(QWidget* asker, const QString& path, const QString& reason)
{
    if (reason.isEmpty())
        return;
    // The log pane is the main window's, which owns every tool window.
    MainWindow* main = nullptr;
    // Starts at asker itself and climbs until a MainWindow is found. With none in the chain main
    // stays null, and the callback drops the line.
    for (QWidget* w = asker; w && !main; w = w->parentWidget())
        main = qobject_cast<MainWindow*>(w);
    SaveFileDialog_TellNotSaved(asker, path, reason, [main](const QString& line) {
        if (main)
            main->TextDisplay(line);
    });
}

bool ParametersFile_LoadWithDialog(QWidget* parent, const QString& extension, const QString& title,
                                   const QString& sectionLine, int count, QList<QVariant>& values, QString& chosenPath)
{
    // Cleared first, so that both failures below leave it empty whatever the caller passed in.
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
