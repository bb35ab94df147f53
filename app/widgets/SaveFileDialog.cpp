#include "app/widgets/SaveFileDialog.h"

#include "app/Messages.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// QFileDialog asks its overwrite question for the name as typed; this one
// asks it, in QFileDialog's own words, for the name that will be written.
class SaveDialog : public QFileDialog
{
public:
    SaveDialog(QWidget* parent, const QString& caption, const QString& proposedPath, const QString& filters)
        : QFileDialog(parent, caption, proposedPath, filters)
    {
        // The rules below are this dialog's own, on every desktop.
        setOption(QFileDialog::DontUseNativeDialog, true);
        // The name field's completion list takes Escape for itself: here it
        // closes the dialog at once, as Escape does without the list.
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit && edit->completer() && edit->completer()->popup())
            edit->completer()->popup()->installEventFilter(this);
    }

    // The filter the typed name's extension belongs to (the dialog's filter
    // follows the name), else the one selected.
    QString FinalFilter() const
    {
        const QString own = SaveFileDialog_FilterOfName(selectedFiles().value(0), nameFilters(), selectedNameFilter());
        return own.isEmpty() ? selectedNameFilter() : own;
    }

    QString FinalName() const
    {
        return SaveFileDialog_WithFilterExtension(selectedFiles().value(0), FinalFilter());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool escape = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        if (!escape)
            return QFileDialog::eventFilter(watched, event);
        // While a popup shows, an application-wide Escape shortcut would take
        // the key (the player's frame rejection): the list claims it here.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (auto* popup = qobject_cast<QWidget*>(watched))
            popup->hide();
        reject();
        return true;
    }

    void accept() override
    {
        const QString typed = selectedFiles().value(0);
        // A folder named as a folder is entered, as the dialog does; one named
        // as a file of the dialog's types is refused below.
        const bool folderAsFolder =
            QFileInfo(typed).isDir() && SaveFileDialog_FilterOfName(typed, nameFilters(), selectedNameFilter()).isEmpty();
        if (typed.isEmpty() || folderAsFolder) {
            QFileDialog::accept();
            return;
        }
        const QFileInfo written(FinalName());
        // A folder is never replaced: the name stays in the field for another.
        if (written.isDir()) {
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1\nis a folder.\nPlease give the name of a file.")
                                     .arg(QDir::toNativeSeparators(written.absoluteFilePath())));
            return;
        }
        // A typed folder that is not there: nothing could be written, and
        // the user hears of it here, as the dialog says of a missing file
        // when opening, with the name still in the field.
        if (!written.absoluteDir().exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1\nDirectory not found.\nPlease verify the "
                                                 "correct directory name was given.")
                                     .arg(QDir::toNativeSeparators(written.absolutePath())));
            return;
        }
        if (written.exists() &&
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(written.fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        QFileDialog::accept();
    }
};

}  // namespace

QStringList SaveFileDialog_FilterExtensions(const QString& filter)
{
    // "Description (patterns)" or the patterns alone.
    static const QRegularExpression described(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = described.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    static const QRegularExpression extension(QStringLiteral("^\\*\\.([^*?\\[\\]]+)$"));
    QStringList extensions;
    for (const QString& pattern : patterns.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch one = extension.match(pattern);
        if (one.hasMatch())
            extensions << one.captured(1);
    }
    return extensions;
}

QString SaveFileDialog_FilterOfName(const QString& path, const QStringList& filters, const QString& selected)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return QString();
    QStringList candidates = filters;
    candidates.prepend(selected);
    for (const QString& filter : candidates)
        if (SaveFileDialog_FilterExtensions(filter).contains(suffix, Qt::CaseInsensitive))
            return filter;
    return QString();
}

QString SaveFileDialog_WithFilterExtension(const QString& path, const QString& filter)
{
    const QStringList extensions = SaveFileDialog_FilterExtensions(filter);
    if (path.isEmpty() || extensions.isEmpty() ||
        extensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + extensions.first();
}

QString SaveFileDialog_GetFileName(QWidget* parent, const QString& caption, const QString& proposedPath,
                                   const QString& filters, QString* selectedFilter)
{
    SaveDialog dialog(parent, caption, proposedPath, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.FinalFilter();
    return dialog.FinalName();
}

QString SaveFileDialog_NotSavedLine(const QString& path, const QString& reason)
{
    const QString why = reason.isEmpty() ? QStringLiteral("the writer failed") : reason;
    return QStringLiteral("ERROR :   file not saved :  %1   ( %2 )").arg(QDir::toNativeSeparators(path), why);
}

void SaveFileDialog_TellNotSaved(QWidget* asker, const QString& path, const QString& reason,
                                 const std::function<void(const QString&)>& log, const QString& title,
                                 QMessageBox::Icon icon)
{
    const QString why = reason.isEmpty() ? QStringLiteral("the writer failed") : reason;
    if (log)
        log(SaveFileDialog_NotSavedLine(path, reason));
    ShowMessageBoxAt(asker, title,
                     QStringLiteral("The file was not saved :\n%1\n\n%2").arg(QDir::toNativeSeparators(path), why),
                     icon);
}
