/*
 * Lets the user pick files, shows the first in the viewer and renames them after a typed root
 * name. LoadFiles fills the list that RenameFiles uses up, so another rename needs a new load. The
 * sequence or list button decides both how files are chosen and which renaming routine runs. The
 * main window's menus and shortcuts are switched off when the dialog opens and come back in
 * closeEvent, so leaving the dialog must pass through there.
 */
#include "dialogs/DialogRename.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "batch/BatchDialogFrame.h"
#include "batch/BatchRun.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "ui_DialogRename.h"
#include "view/Scene.h"
#include "view/Visu.h"

DialogRename::DialogRename(MainWindow* parent) : QDialog(parent), ui(new Ui::DialogRename), mainWindow(parent)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(this);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    setWindowTitle(QStringLiteral(" Rename Files "));
    ScreenPlacement_Move(this, QPoint(500, 300));
    SetStyleButton_Standard(ui->pushButton_loadFiles, 0, 0, 255);

    mainWindow->MenuBar_EnableMenus(false);
    mainWindow->ShortCutsOfMenuBar_SetActive(false);
    mainWindow->Enable_ButtonSpecialFunctions(false);
    // Called by hand because setChecked does not emit released, the signal that the radio buttons
    // are connected to further down.
    SelectedSequence();
    ui->radioButton_list_sequence->setChecked(true);
    ui->checkBox_indices->setChecked(false);

    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("Batch to Rename a List or a Sequence of Files as a Sequence of Files"));
    mainWindow->TextDisplay(QStringLiteral("-->  Files to Rename must have same size and depth : NOT TESTED HERE !"));
    mainWindow->TextDisplay(
        QStringLiteral("See the method :   ' TEST : Compatibility : for a List or a Sequence of Files ' "));
    mainWindow->TextDisplay(QStringLiteral("Output is a Sequence of Files as :  your root name + an incremental digit !"));

    connect(ui->pushButton_loadFiles, &QPushButton::clicked, this, &DialogRename::LoadFiles);
    connect(ui->pushButton_rename, &QPushButton::clicked, this, &DialogRename::RenameFiles);
    connect(ui->pushButton_exit, &QPushButton::clicked, this, &DialogRename::Exit);
    connect(ui->lineEdit_filenameRoot, &QLineEdit::textChanged, this, &DialogRename::FilenameRootTextChanged);
    connect(ui->radioButton_list_any, &QRadioButton::released, this, &DialogRename::SelectedList);
    connect(ui->radioButton_list_sequence, &QRadioButton::released, this, &DialogRename::SelectedSequence);
}

DialogRename::~DialogRename()
{
    delete ui;
}

// Fewer than two chosen files, including a cancelled choice that returns none, leave the earlier
// list and the displayed image as they were.
void DialogRename::LoadFiles()
{
    mainWindow->TextDisplayClear();
    const QString folder = mainWindow->DialogStartFolder();
    const QString filter = tr(BatchText::FilterOfImages().toUtf8().constData());
    const QStringList chosen =
        BatchFiles_Choose(this, folder, filter, ui->radioButton_list_sequence->isChecked());
    if (chosen.size() < 2) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :   load 2 or more files !"));
        return;
    }
    // The list is replaced before the first file is opened, so a failed display still leaves the
    // new list in place for RenameFiles.
    listFiles = chosen;
    const QString first = listFiles.first();
    mainWindow->CloseAnyFileLoaded();
    if (!mainWindow->GetDisplayOneFileFromDisk(first)) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("ERROR :  loading %1").arg(first));
        return;
    }
    // The constructor's locks are set again after the open, so the menus stay off whatever opening
    // an image did to them.
    mainWindow->MenuBar_EnableMenus(false);
    mainWindow->ShortCutsOfMenuBar_SetActive(false);
    mainWindow->Enable_ButtonSpecialFunctions(false);
    // Everything contextual goes off first, then the viewing actions listed below come back; the
    // reverse order would switch them off again.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (const int action : {ContextAction_StarFWHM, ContextAction_Histogram, ContextAction_SaveCopy,
                             ContextAction_FileInformations, ContextAction_ZoomRoi, ContextAction_CenterView})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    // This copies the matrix header, not the pixels; it holds a reference that keeps them alive
    // during the call even if the stream's image is replaced.
    const cv::Mat image = mainWindow->GetOpenedStream()->currentImage;
    mainWindow->Set_CurrentImageAndInfos(image, false, false);
    mainWindow->GetVisu()->ResetLevels_NoDisplay();
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(mainWindow->GetOpenedStream()->currentImage, true, true);
    mainWindow->RecentAdjustForCurrentFile(first);
    mainWindow->TextDisplay(QStringLiteral("OK : First file is :   %1").arg(first));
    mainWindow->TextDisplay(QStringLiteral("OK : Loaded files ;   %1").arg(listFiles.size()));
}

void DialogRename::RenameFiles()
{
    if (listFiles.isEmpty()) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("Load files !"));
        return;
    }
    const QString root = ui->lineEdit_filenameRoot->text();
    if (root.isEmpty()) {
        mainWindow->TextDisplay(QStringLiteral("Warning :   enter a root name..."));
        return;
    }
    // Taken before the list is cleared, as the messages below compare it with the number renamed:
    // 3 of 5 gives the warning "3 / 5".
    const int count = listFiles.size();
    QStringList renamed;
    // One file at a time; the file system refuses a taken name, so nothing is
    // ever overwritten and a refused file keeps its old name.
    const int done = ui->radioButton_list_sequence->isChecked()
                         ? RenameList_KeepTrailingNumber(listFiles, renamed, root, ui->checkBox_indices->isChecked())
                         : RenameList_WithIndex(listFiles, renamed, root);
    // The old paths may no longer exist, so the list is emptied whatever the outcome and a second
    // click asks for files again.
    listFiles.clear();

    mainWindow->TextDisplayClear();
    if (done == 0)
        mainWindow->TextDisplay(QStringLiteral("ERROR :  No file renamed !"));
    else if (done == count)
        mainWindow->TextDisplay(QStringLiteral("OK  --->  All files are renamed :   %1 files").arg(done));
    else
        mainWindow->TextDisplay(QStringLiteral("WARNING :  files renamed  only :  %1 / %2").arg(done).arg(count));
    if (done > 0) {
        mainWindow->TextDisplay(QStringLiteral("First file is :  %1 ").arg(renamed.value(0)));
        Batch_Beep();
    }
}

void DialogRename::Exit()
{
    close();
}

// An invalid text loses its last character until it passes or is empty. If a refused character
// stands in the middle, what follows it goes too: were "?" refused, "a?bc" would end as "a".
void DialogRename::FilenameRootTextChanged(const QString& text)
{
    if (text.isEmpty() || FileNameText_IsValid(text))
        return;
    // Putting the shorter text back runs this again, down to a valid text.
    QString shorter = text;
    shorter.chop(1);
    ui->lineEdit_filenameRoot->setText(shorter);
}

void DialogRename::SelectedList()
{
    ui->checkBox_indices->setEnabled(false);
    ui->label_checkBox->setEnabled(false);
}

void DialogRename::SelectedSequence()
{
    ui->checkBox_indices->setEnabled(true);
    ui->label_checkBox->setEnabled(true);
}

// QDialog's own handling is not called, so Escape does not dismiss the dialog and Enter presses no
// default button.
void DialogRename::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

// The loaded file is closed before the menus return, and the state for nothing loaded is set last
// so that the general enabling does not override it.
void DialogRename::closeEvent(QCloseEvent* event)
{
    event->accept();
    mainWindow->CloseAnyFileLoaded();
    mainWindow->MenuBar_EnableMenus(true);
    mainWindow->ShortCutsOfMenuBar_SetActive(true);
    mainWindow->MenuBar_EnableFor_NothingLoaded();
}
