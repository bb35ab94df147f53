/*
 * Runs the common life of a batch dialog: dressing the form, choosing files, showing the first one
 * in the main window, running the batch and closing. SetUp must come first, since it stores the
 * widgets that the other methods read. The busy and closePending flags tie Run to the dialog's
 * events: while busy, loading and a second run are refused, and a close is put off until the run
 * has ended. Log lines and stop requests go through the run member, while the image itself stays
 * in the main window's opened stream.
 */
#include "batch/BatchDialogFrame.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/MyFileDialog.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "io/ImageHeader.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "view/Visu.h"

BatchDialogFrame::BatchDialogFrame(QDialog* d, MainWindow* w, BatchMemberId id)
    : dialog(d), mainWindow(w), member(BatchMember_Get(id)), run(w, nullptr, member)
{
}

BatchDialogFrame::~BatchDialogFrame() = default;

void BatchDialogFrame::SetUp(const BatchFrameWidgets& form, QWidget* anchor)
{
    widgets = form;
    run.SetProgressBar(widgets.bar);

    const BatchPolicy& policy = member.policy;
    const BatchTexts& texts = member.texts;
    // An accepted close deletes the dialog later, from the event loop, so code still running in
    // the frame at that moment can return normally.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(dialog);
    dialog->setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    // With an anchor the member's position is an offset: an anchor at (400, 300) and a position of
    // (20, 30) give (420, 330). Without one it is a place in its own right, and (-1, -1) leaves
    // the placing alone.
    if (anchor)
        ScreenPlacement_Move(dialog, anchor->pos() + policy.position);
    else if (policy.position != QPoint(-1, -1))
        ScreenPlacement_Move(dialog, policy.position);
    if (!texts.windowTitle.isEmpty())
        dialog->setWindowTitle(texts.windowTitle);

    if (policy.clearsLogAtConstruction) {
        mainWindow->TextDisplayClear();
        for (const QString& line : texts.helpLines)
            mainWindow->TextDisplay(line);
    }
    if (policy.yellowStart && widgets.start)
        SetStyleButton_Yellow(widgets.start);
    if (widgets.format) {
        widgets.format->addItems(policy.outputItems);
        widgets.format->setCurrentIndex(0);
    }
    if (widgets.bar) {
        widgets.bar->setStyleSheet(QStringLiteral("QProgressBar::chunk{ background-color: yellow; }"));
        widgets.bar->hide();
    }
    if (policy.opensFromMainWindow) {
        if (policy.locksAtConstruction)
            mainWindow->ToolWindow_LockMainWindow();
        if (widgets.loadParameters)
            SetStyleButton_Standard(widgets.loadParameters, 170, 0, 255);
        if (widgets.files)
            SetStyleButton_Standard(widgets.files, 0, 0, 255);
        // Registers the dialog as the open tool window; CloseRequested takes the entry back.
        mainWindow->OpenedToolWindow = dialog;
    }
}

void BatchDialogFrame::LockMainWindow()
{
    mainWindow->ToolWindow_LockMainWindow();
    // Everything is switched off first, then the member's own actions are switched on; the other
    // order would leave none of them enabled.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : member.policy.contextActionsAfterLoad)
        mainWindow->MenuBar_EnableContextualAction(action, true);
}

QStringList BatchFiles_Choose(QWidget* parent, const QString& folder, const QString& filter, bool sequence)
{
    if (sequence)
        return MyFileDialog_ChooseSequence(parent, QRect(750, 180, 600, 600), folder, filter);
    QFileDialog chooser(parent, QString(), QString(), QString());
    chooser.setWindowTitle(QStringLiteral("Multi-selection :  use SHIFT  and  CTRL keys ..."));
    chooser.setDirectory(folder);
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setNameFilter(filter);
    // A cancelled dialog chose nothing, whatever it still shows.
    if (chooser.exec() == QDialog::Accepted)
        return chooser.selectedFiles();
    return QStringList();
}

bool BatchDialogFrame::LoadFiles(QStringList& files, bool& isSequence)
{
    if (busy)
        return false;
    const QString folder = mainWindow->DialogStartFolder();
    const QString filter =
        QCoreApplication::translate(member.className, BatchText::FilterOfImages().toUtf8().constData());
    // Read once before the chooser opens, so the flag handed back matches the kind of dialog that
    // produced the list.
    const bool sequence = SequenceChecked();
    const QStringList chosen = BatchFiles_Choose(dialog, folder, filter, sequence);
    // A cancelled dialog gives an empty list and ends here too. The caller's files and isSequence
    // are not yet written, so an earlier list survives.
    if (chosen.size() < 2) {
        if (!member.texts.fewerThanTwo.isEmpty())
            mainWindow->TextDisplay(member.texts.fewerThanTwo);
        return false;
    }
    files = chosen;
    isSequence = sequence;

    const BatchPolicy& policy = member.policy;
    const BatchTexts& texts = member.texts;
    if (policy.showsFirstFile) {
        mainWindow->CloseAnyFileLoaded();
        if (!mainWindow->GetDisplayOneFileFromDisk(files.first())) {
            mainWindow->TextDisplay(QStringLiteral("ERROR :  loading %1").arg(files.first()));
            // Still true, since the new list has already replaced the old one; the caller has to
            // look at MainImage to learn whether an image is there.
            return true;
        }
        ShowFirstFile(files.first());
    }
    if (policy.clearsLogBeforeLoadLines)
        mainWindow->TextDisplayClear();
    mainWindow->TextDisplay((isSequence ? texts.loadedSequence : texts.loadedAny).arg(files.size()));
    mainWindow->TextDisplay(texts.lastFile.arg(files.last()));
    mainWindow->TextDisplay(texts.firstFile.arg(files.first()));
    return true;
}

// Works from the stream's current image, so the file must have been loaded into the main window
// beforehand; the path is not needed.
void BatchDialogFrame::ShowFirstFile(const QString&)
{
    LockMainWindow();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
    Visu* viewer = mainWindow->GetVisu();
    viewer->ResetLevels_NoDisplay();
    viewer->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
}

void BatchDialogFrame::RootTextChanged(const QString& text)
{
    if (!widgets.root || FileNameText_IsValid(text))
        return;
    // Writing the shorter text back comes here again until it passes or is empty.
    QString shorter = text;
    // Cuts from the end, so characters after a bad one go as well: if '?' is refused, "ab?cd"
    // shrinks step by step to "ab". An empty text stays empty, and setText then sends no signal,
    // which ends the recursion.
    shorter.chop(1);
    widgets.root->setText(shorter);
}

BatchEnd BatchDialogFrame::Run(const BatchRunSetup& setup)
{
    if (busy)
        return BatchEnd::NotStarted;
    // Carries out the close that CloseRequested put off. The flag is cleared before close() so
    // that one request leads to one close.
    LongLoopGuard guard(dialog, busy, [this]() {
        if (closePending) {
            closePending = false;
            dialog->close();
        }
    });
    return run.Run(setup);
}

QString BatchDialogFrame::OutputText() const
{
    return widgets.format ? widgets.format->currentText() : QString();
}

QString BatchDialogFrame::RootText() const
{
    return widgets.root ? widgets.root->text() : QString();
}

bool BatchDialogFrame::SequenceChecked() const
{
    return widgets.sequence && widgets.sequence->isChecked();
}

const cv::Mat& BatchDialogFrame::MainImage() const
{
    return mainWindow->GetOpenedStream()->currentImage;
}

void BatchDialogFrame::TextDisplay(const QString& line)
{
    run.TextDisplay(line);
}

void BatchDialogFrame::MessageBox(const QString& title, const QString& text)
{
    // Lines written through the run are flushed first, so the log is up to date before the box
    // waits for the user.
    run.FlushLines();
    mainWindow->TextDisplayMsgBasic(dialog, title, text, QMessageBox::Critical, QPoint(500, 190));
}

void BatchDialogFrame::KeyPressed(QKeyEvent* event)
{
    // Delete stops a running batch and has no effect otherwise; other keys are dropped.
    if (busy && event->key() == Qt::Key_Delete)
        run.RequestStop();
}

bool BatchDialogFrame::CloseRequested(QCloseEvent* event)
{
    if (busy) {
        // The dialog must outlive the loop that is using it, so the event is refused, the wish
        // remembered and the run asked to stop. Run's guard closes the dialog afterwards.
        event->ignore();
        closePending = true;
        run.RequestStop();
        return false;
    }
    event->accept();
    if (member.policy.opensFromMainWindow) {
        // Cleared only while it still names this dialog, so another tool window registered since
        // then keeps its entry.
        if (mainWindow->OpenedToolWindow == dialog)
            mainWindow->OpenedToolWindow = nullptr;
        if (member.policy.unloadsAtClose)
            mainWindow->CloseAnyFileLoaded();
        mainWindow->MenuBar_EnableMenus(true);
        mainWindow->ShortCutsOfMenuBar_SetActive(true);
        mainWindow->MenuBar_EnableFor_NothingLoaded();
    }
    return true;
}

// Gives false for a missing, oversized or unreadable file, and psf16 is then left as it was.
bool BatchDialogFrame::ReadPsfFile16(const QString& path, const cv::Size& largest, cv::Mat& psf16) const
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    int width = 0, height = 0;
    // The header is checked before the pixels are decoded, so an oversized image costs no memory.
    // One side too long is enough: with a largest size of 512 x 512, 600 x 100 is refused and 512
    // x 512 passes. A file whose header gives no size goes on to the full read.
    if (ImageHeader_DeclaredSize(path, width, height) && (width > largest.width || height > largest.height))
        return false;
    cv::Mat read;
    QString reason;  // the caller's lines say it
    if (!mainWindow->GetOpenedStream()->GetFrameFromOneFileFromDisk(read, path, false, &reason) || read.empty())
        return false;
    if (read.depth() == CV_8U)
        read.convertTo(psf16, CV_16U, 257.0);
    else
        psf16 = read;
    return true;
}
