#include "app/widgets/SaveFileDialog.h"

#include "app/widgets/X11FocusWatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Keeps asking the window system to activate a window until it stays
// active: a window manager can react to a closing window after the program's
// request (its own focus fallback, from events it had queued before) and
// leave the focus nowhere; and a request stamped with the time of the last
// event the program saw can be refused once the focus has changed since, so
// each request is sent after the events that came meanwhile. It ends once
// the window has been active for a while without interruption, when another
// window of the program is active or the user has gone to another program
// (the user or the program has moved on: a request then would take the
// keyboard from where the user put it), or after a longer while.
class ActivateUntilActive : public QObject
{
public:
    explicit ActivateUntilActive(QWidget* target) : QObject(target), target(target), focus(target)
    {
        overall.start();
        connect(&again, &QTimer::timeout, this, &ActivateUntilActive::Request);
        again.start(50);
        Request();
    }

private:
    void Request()
    {
        QWidget* active = QApplication::activeWindow();
        const bool movedOn =
            (active && active != target && active->isVisible()) || focus.UserWentToAnotherProgram();
        if (movedOn || !target->isVisible() || overall.elapsed() > 10000 ||
            (active == target && steady.isValid() && steady.elapsed() > 1000)) {
            again.stop();
            deleteLater();
            return;
        }
        if (active == target) {
            if (!steady.isValid())
                steady.start();
            return;
        }
        steady.invalidate();
        target->activateWindow();
    }

    QWidget* target;
    X11FocusWatch focus;
    QTimer again;
    QElapsedTimer overall;
    QElapsedTimer steady;
};

// When a file dialog, or a question it asks, closes, the window that asked
// is activated again and so gets the keyboard focus back. Left to the window
// manager, the focus can go to the window that is closing (a question and
// its dialog close together) or to none of the program's, and the next
// shortcut does nothing until the user clicks.
class FocusBackOnClose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* closing = static_cast<QWidget*>(watched);
        QWidget* asker = closing->parentWidget() ? closing->parentWidget()->window() : nullptr;
        if (!closing->isWindow() || !asker ||
            !(qobject_cast<QFileDialog*>(closing) || qobject_cast<QFileDialog*>(asker)))
            return false;
        // A modal window still open (the dialog whose question closed, a
        // dialog that opened the file dialog) is the one that asks now.
        QWidget* back = QApplication::activeModalWidget();
        if (!back || back == closing)
            back = asker;
        if (back->isVisible())
            new ActivateUntilActive(back);
        return false;
    }
};

void InstallFocusBackOnClose()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new FocusBackOnClose(application));
}
Q_COREAPP_STARTUP_FUNCTION(InstallFocusBackOnClose)

// QFileDialog asks its overwrite question for the name as typed; this one
// asks it, in QFileDialog's own words, for the name that will be written.
class SaveDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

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
