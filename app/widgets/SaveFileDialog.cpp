#include "app/widgets/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// QFileDialog asks its overwrite question for the name as typed; this one
// asks it, in QFileDialog's own words, for the name that will be written.
class SaveDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    QString FinalName() const
    {
        return SaveFileDialog_WithFilterExtension(selectedFiles().value(0), selectedNameFilter());
    }

protected:
    void accept() override
    {
        const QString typed = selectedFiles().value(0);
        // A folder is entered, as the dialog does.
        if (typed.isEmpty() || QFileInfo(typed).isDir()) {
            QFileDialog::accept();
            return;
        }
        const QFileInfo written(FinalName());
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
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.FinalName();
}
