// The "Open Recent" list of the File menu, kept in the settings store.
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>

#include "dialogs/MyQMovie.h"
#include "io/OpenedStream.h"
#include "settings/Settings.h"

namespace {
// The one settings entry behind the whole menu: a list of paths with the newest first, or 0 once
// cleared.
const QString kRecentKey = QStringLiteral("RecentFiles");

// Anything but a list of strings (the 0 of "Clear Recent" included) reads as empty.
QStringList ReadRecentList(Settings* settings)
{
    QVariant value;
    if (!settings->GetValue(kRecentKey, value))
        return {};
    if (value.type() == QVariant::StringList)
        return value.toStringList();
    // A lone string counts as a list of one entry, unless it is the cleared value 0 held as text.
    if (value.type() == QVariant::String && value.toString() != QLatin1String("0"))
        return {value.toString()};
    return {};
}
}  // namespace

void MainWindow::RecentAdjustForCurrentFile(const QString& filePath)
{
    QStringList files = ReadRecentList(settings);
    // Removing before prepending moves a known file to the top instead of listing it twice: a, b,
    // c becomes c, a, b when c is opened. Paths are compared as exact text.
    files.removeAll(filePath);
    files.prepend(filePath);
    while (files.size() > recentFilesMax)
        files.removeLast();
    // Stored before the menu is refreshed, because the refresh reads the list back from the
    // settings.
    settings->SetValue(kRecentKey, files);
    RecentUpdateRecentActionList();
}

void MainWindow::RecentUpdateRecentActionList()
{
    const QStringList files = ReadRecentList(settings);
    // The stored list may be longer than the limit, or empty; this bound also keeps files[i] in
    // range.
    const int shown = qMin(files.size(), recentFilesMax);
    for (int i = 0; i < recentFileActions.size(); ++i) {
        if (i < shown) {
            // The text is also what RecentOpenRecent opens, so it must stay the full path.
            recentFileActions[i]->setText(files[i]);
            recentFileActions[i]->setData(files[i]);
            recentFileActions[i]->setVisible(true);
        } else {
            recentFileActions[i]->setVisible(false);
        }
    }
    recentFilesMenu->setEnabled(shown > 0);
    clearRecentAction->setEnabled(shown > 0);
}

void MainWindow::RecentDeleteRecent()
{
    for (QAction* action : recentFileActions)
        action->setVisible(false);
    settings->SetValue(kRecentKey, 0);
    recentFilesMenu->setEnabled(false);
    clearRecentAction->setEnabled(false);
}

// Reopens with the one-dialog open's dispatch by suffix. A missing or
// unreadable file unloads nothing (the loads read before they unload).
void MainWindow::RecentOpenRecent()
{
    // Works only when triggered by a menu action; a direct call has no sender and does nothing.
    QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->text();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("gif")) {
        MyQMovie_PlayForMainWindow(this, path);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    if (IsCameraRawFile(path)) {
        RawFile_OpenDecoder(path);
    } else if (suffix == QLatin1String("avi") || suffix == QLatin1String("ser")) {
        // A failed open leaves the entry where it was in the list.
        if (GetDisplayVideoFile_FromDisk(path))
            RecentAdjustForCurrentFile(path);
    } else if (GetDisplayOneFileFromDisk(path)) {
        RecentAdjustForCurrentFile(path);
    }
    QApplication::restoreOverrideCursor();
}
