// The check whether chosen image files can be played as one sequence.
#include "app/MainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "app/Messages.h"
#include "app/widgets/MyFileDialog.h"
#include "app/widgets/WindowFrame.h"
#include "io/FileNames.h"
#include "io/FilesListReader.h"
#include "ui_MainWindow.h"

namespace {
const QString kCompatibilityFilter = QStringLiteral(
    "Files(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) ;; "
    "PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits)");
}  // namespace

void MainWindow::on_actionTest_Sequence_of_Files_Compatibility_triggered()
{
    on_actionVerify_Files_Compatibility_triggered();
}

// Asks whether to test a list or a sequence, collects at least two files and reports whether they
// share one format. Both choices run the same test; the mode alters the wording of the result and
// how files are picked.
void MainWindow::on_actionVerify_Files_Compatibility_triggered()
{
    TextDisplayClear();
    TextDisplay(QStringLiteral("In a Sequence all files have same format :   extension, size, channels, depth. "));

    QMessageBox box(this);
    WindowFrame_Set(&box);
    box.setWindowTitle(QStringLiteral("---  COMPATIBILITY TEST OF FILES  ---"));
    box.setIcon(QMessageBox::Question);
    box.setText(QStringLiteral("For a List or a Sequence of Files."));
    box.setInformativeText(QStringLiteral("What to Test ?"));
    QPushButton* listButton = box.addButton(QStringLiteral("List of Files"), QMessageBox::ActionRole);
    QPushButton* sequenceButton = box.addButton(QStringLiteral("Sequence"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Abort);
    box.exec();

    QStringList list;
    bool sequenceMode = false;
    // The buttons share one role, so the choice is told by comparing pointers after exec has
    // returned. Abort or closing the box matches neither and ends in the last branch.
    if (box.clickedButton() == sequenceButton) {
        list = MyFileDialog_ChooseSequence(this, QRect(100, 100, 700, 700), lastDirectory, kCompatibilityFilter);
        // One file has nothing to be compared with. Returning here, or from the list branch, also
        // leaves the remembered folder as it was.
        if (list.size() < 2)
            return;
        sequenceMode = true;
    } else if (box.clickedButton() == listButton) {
        QFileDialog dialog(this, QStringLiteral("Multi-selection :  use SHIFT Key  and/or  CTRL key ..."), lastDirectory,
                           kCompatibilityFilter);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (dialog.exec() != QDialog::Accepted)
            return;
        list = dialog.selectedFiles();
        if (list.size() < 2) {
            QApplication::restoreOverrideCursor();
            ShowMessageBoxAt(this, QString(), QStringLiteral("Select more than one file !"));
            return;
        }
    } else {
        return;
    }

    // From here on the list holds at least two names, which is what makes the calls to first()
    // below valid.
    TextDisplayClear();
    TextDisplay(QStringLiteral("We test :   %1 files.").arg(list.size()));
    TextDisplay(QStringLiteral("First file is ;   %1").arg(list.first()));
    TextDisplay(QStringLiteral("Please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Filled by the test and shown when it succeeds. Height comes before width in the call but
    // after it in the printed line; both are int, so the compiler would not notice a swap.
    int height = 0, width = 0, channels = 0, depth = 0;
    if (FilesList_VerifyCompatibility(list, height, width, channels, depth)) {
        TextDisplay(QStringLiteral("Extension : %1     Width x Height :  %2 x %3 pixels     Channels : %4      DepthCode :  %5")
                        .arg(QFileInfo(list.first()).suffix())
                        .arg(width)
                        .arg(height)
                        .arg(channels)
                        .arg(depth));
        // Suffixes get a test of their own after the format. A .png and a .tif that pass the
        // format test still get the warning here, in both modes.
        if (!FilesList_HaveSameSuffix(list))
            TextDisplay(QStringLiteral("WARNING :   file extensions are different !  Not allowed in a Sequence of Files."));
        else if (sequenceMode)
            TextDisplay(QStringLiteral("---> OK :  Perfect   ' Files Compatibility '  for this Sequence."));
        else
            TextDisplay(QStringLiteral("---> OK :  Perfect   ' Files Compatibility ' :  These files can be renamed as a Sequence."));
    } else {
        TextDisplay(QStringLiteral("--->   WARNING :    no  ' File Compatibility ' !"));
    }
    QApplication::restoreOverrideCursor();
    // Reached whether the files matched or not: the folder of the first file becomes the
    // remembered one in either case.
    DefaultDir_ModifyIfRequired(list.first());
}
