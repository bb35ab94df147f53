/*
 * Opens image files in view windows of their own, at most three names being listed at a time.
 * OpenFileViewGUI tests the count, asks for a file and refuses a name already listed;
 * OpenFileViewGUI_FromFile then tests the pixel count and creates the window. The limit and the
 * duplicate test both rest on the list of names, while the windows are kept in a separate list of
 * guarded pointers.
 */
#include "app/MainWindow.h"

#include "app/Messages.h"
#include "view/FileViewDialog.h"

#include <QApplication>

#include <algorithm>
#include <new>

namespace {
const int kFileViewsMax = 3;
const double kFileViewMaxPixels = 750000000.0;

void WriteMaximumWindowsLines(MainWindow* window)
{
    window->TextDisplay(QStringLiteral("------------------------------------------"));
    window->TextDisplay(QStringLiteral("Warning  :   maximum  3  windows  !"));
    window->TextDisplay(QStringLiteral("------------------------------------------"));
}
}  // namespace

bool MainWindow::FileView_ContainsName(const QString& name) const
{
    return std::find(fileViewNames.begin(), fileViewNames.end(), name) != fileViewNames.end();
}

bool MainWindow::FileView_IsMaxOpened() const
{
    return fileViewNames.size() >= size_t(kFileViewsMax);
}

bool MainWindow::FileView_IsOpened(const QString& name) const
{
    return !fileViewNames.empty() && FileView_ContainsName(name);
}

bool MainWindow::FileView_AddName(const QString& name)
{
    // Refuses at the limit but does not look for duplicates; that is left to the caller.
    if (FileView_IsMaxOpened())
        return false;
    fileViewNames.push_back(name);
    return true;
}

void MainWindow::FileView_AddWindow(const QPointer<FileViewDialog>& window)
{
    // A QPointer turns null when its window is deleted, so an entry left in the list never
    // dangles.
    if (window)
        fileViewWindows.append(QPointer<QWidget>(window.data()));
}

bool MainWindow::FileView_RemoveName(const QString& name)
{
    if (!FileView_ContainsName(name))
        return false;
    // Takes out all entries equal to the name, not just the first.
    fileViewNames.erase(std::remove(fileViewNames.begin(), fileViewNames.end(), name), fileViewNames.end());
    return true;
}

// Makes neither the count nor the duplicate test itself, so a direct caller has to.
bool MainWindow::OpenFileViewGUI_FromFile(cv::Mat mat, const QString& fullFilename)
{
    RecentAdjustForCurrentFile(fullFilename);
    DefaultDir_ModifyIfRequired(fullFilename);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Multiplied as double, because 50000 x 50000 would overflow an int. An image of 30000 x 25000
    // is exactly at the limit and still passes.
    if (double(mat.cols) * double(mat.rows) > kFileViewMaxPixels) {
        QApplication::restoreOverrideCursor();
        ShowMessageBoxAt(this, QStringLiteral(" Not loaded "),
                         QStringLiteral("\n File Size is > %1 Mpixels  \n").arg(750), QMessageBox::Critical);
        return false;
    }
    try {
        // Shows itself, deletes itself when closed and registers itself.
        new FileViewDialog(this, mat, fullFilename, false);
    } catch (const std::exception&) {
        // OpenCV errors and failed allocations both derive from std::exception and end here.
        QApplication::restoreOverrideCursor();
        ShowMessageBoxAt(this, QStringLiteral("Memory or Read Error ?"), QStringLiteral(" Close file... "),
                         QMessageBox::Critical);
        return false;
    }
    activateWindow();
    QApplication::restoreOverrideCursor();
    return true;
}

bool MainWindow::OpenFileViewGUI()
{
    // Tested before the dialog, so the user does not pick a file in vain.
    if (FileView_IsMaxOpened()) {
        TextDisplayClear();
        WriteMaximumWindowsLines(this);
        return false;
    }
    cv::Mat mat;
    QString name;
    if (!GetFrameFromFileFromDisk_Dialog_WithNoSettings(mat, name))
        return false;
    if (FileView_ContainsName(name)) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("WARNING :    FileView already opened :   %1").arg(name));
        return false;
    }
    return OpenFileViewGUI_FromFile(mat, name);
}

void MainWindow::on_actionOpen_a_File_View_triggered()
{
    OpenFileViewGUI();
}
