/*
 * Turns what the user picks in a file dialog into a confirmed list of paths. done() ends the
 * dialog through close() and never through QFileDialog::done, so exec's result tells nothing and
 * filesSelected alone carries the outcome. One file is expanded to the sequence found in its
 * folder, several are checked to be one sequence, and a question box then has the last word.
 */
#include "app/widgets/MyFileDialog.h"

#include "app/Messages.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include <vector>

#include "io/SequenceEntries.h"

MyFileDialog::MyFileDialog(QWidget* parent) : QFileDialog(parent, QString(), QString(), QString())
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(QStringLiteral(
        "  Select one file to select a Sequence   or   use multiple-selection keys :  SHIFT, CTRL..."));
    setFileMode(QFileDialog::ExistingFiles);
    setLabelText(QFileDialog::Accept, tr("Open Sequence"));
}

MyFileDialog::~MyFileDialog() = default;

void MyFileDialog::keyPressEvent(QKeyEvent*)
{
    // Escape and Enter do not end the dialog: only its buttons do.
}

void MyFileDialog::closeEvent(QCloseEvent* event)
{
    // QDialog's own closeEvent would call reject() on the visible dialog, which comes back to
    // done(Rejected) and empties the filesSelected just confirmed.
    event->accept();
}

void MyFileDialog::done(int result)
{
    // Each attempt starts empty: the returns that leave the dialog open may be followed by a title
    // bar close, which does not pass through here.
    filesSelected.clear();
    if (result == QDialog::Rejected) {
        close();
        return;
    }
    const QStringList selected = selectedFiles();
    if (selected.isEmpty()) {
        close();
        return;
    }
    if (selected.size() == 1) {
        const QString folder = QFileInfo(selected.first()).absolutePath();
        const QStringList names = Dir_ReadableFiles(folder, QStringLiteral("*.*"));
        std::vector<SequenceEntry> entries;
        // Not part of a sequence: stay open for another choice.
        if (SequenceEntries_FromOneFile(selected.first(), names, entries) < 2)
            return;
        SequenceEntries_ToPaths(folder, entries, filesSelected);
    } else {
        if (!FileList_IsOneSequence(selected)) {
            MessageBox_ShowAt(
                this, QStringLiteral("--  Compatibility Error  --"),
                QStringLiteral("Names or types or suffix ( extensions ) \nare different\nfor a sequence !"),
                QMessageBox::Critical, QPoint(500, 180));
            return;
        }
        filesSelected = selected;
    }

    QMessageBox confirm(this);
    // Counts the expanded list: one picked file shows the size of the sequence found from it.
    confirm.setText(QStringLiteral(" \n %1  files selected ! ").arg(filesSelected.size()));
    confirm.setInformativeText(QStringLiteral("Validate your selection ?"));
    confirm.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    confirm.setDefaultButton(QMessageBox::Ok);
    if (confirm.exec() == QMessageBox::Ok) {
        close();
        return;
    }
    // Declined: a later close by the title bar hands out nothing.
    filesSelected.clear();
}

QStringList MyFileDialog_ChooseSequence(QWidget* parent, const QRect& geometry, const QString& folder,
                                        const QString& filter, bool asFrame)
{
    MyFileDialog dialog(parent);
    // move() places the frame's corner, setGeometry() the area inside the frame. For a top at 80,
    // the title bar starts at 80 with asFrame, and ends just above 80 without it.
    if (asFrame) {
        dialog.move(geometry.topLeft());
        dialog.resize(geometry.size());
    } else {
        dialog.setGeometry(geometry);
    }
    dialog.setDirectory(folder);
    dialog.setNameFilter(filter);
    dialog.exec();
    return dialog.GetFilesSelected();
}

void MessageBox_ShowAt(QWidget* asker, const QString& title, const QString& text, QMessageBox::Icon icon,
                       const QPoint& position)
{
    ShowMessageBoxAt(asker, title, text, icon, position);
}
