/*
 * Exports a range of the open stream, each frame calibrated and then binned, to one SER file or to
 * one image file per frame in a new folder beside the source. Both ways go through RunExport,
 * which lets Prepare fill a Plan (positions, folder, calibration frames, binning settings) and
 * then hands it to WriteSer or WriteFiles. The Plan also records what was put on disk, so that
 * DropOutput can take it back when a run fails. The loops let Qt handle events while they work;
 * the running flag therefore keeps a second export out and makes closeEvent put off a close until
 * the end.
 */
#include "dialogs/DialogToFiles_Binning.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "app/MainWindow.h"
#include "dialogs/ExportDialogSteps.h"
#include "app/Messages.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/SaveFileDialog.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Geometry.h"
#include "io/ExportCalibration.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/SafeFile.h"
#include "io/SERWriter.h"
#include "ui_DialogToFiles_Binning.h"
#include "view/Scene.h"

// A stream must be open already, since the greeting is given it. The dialog deletes itself on
// closing, so it is to be created with new and its pointer not used after that.
DialogToFiles_Binning::DialogToFiles_Binning(MainWindow* parent, unsigned frameCount)
    : QDialog(parent), mainWindow(parent), form(new Ui::DialogToFiles_Binning), framesCount(frameCount)
{
    setAttribute(Qt::WA_DeleteOnClose);
    form->setupUi(this);
    ExportDialog_Open(this, mainWindow, QStringLiteral(" Export to SER or Files with Binning "));

    form->checkBox_indices->setChecked(true);
    form->comboBox_format->addItems({QStringLiteral("SER"), QStringLiteral("png"), QStringLiteral("tif"),
                                     QStringLiteral("fit"), QStringLiteral("jpg"), QStringLiteral("bmp")});
    form->progressBar->setStyleSheet(QStringLiteral("QProgressBar::chunk{ background-color: yellow; }"));
    form->progressBar->setVisible(false);
    form->lineEdit_filename->setText(QStringLiteral("A_BinningOutput"));
    ExportDialog_SetFrameRange(form->spinBox_min, form->spinBox_max, form->label_images, int(frameCount));

    ExportDialog_Greet(mainWindow, mainWindow->GetOpenedStream(),
                       {QStringLiteral("Method :   Export to SER or files with Binning"),
                        QStringLiteral("TIP : --->  Dark and Flat must be loaded before the method !")});

    // These connections are matched by text at run time: after renaming a slot the code still
    // compiles, and the button just stops working.
    connect(form->pushButton_Process, SIGNAL(clicked()), this, SLOT(ProcessSwitch()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(CancelMethod()));
}

DialogToFiles_Binning::~DialogToFiles_Binning()
{
    delete form;
}

// No key closes the dialog or presses a button: Exit is the way out.
void DialogToFiles_Binning::keyPressEvent(QKeyEvent*) {}

void DialogToFiles_Binning::CancelMethod()
{
    close();
}

void DialogToFiles_Binning::closeEvent(QCloseEvent* event)
{
    // Exit or any other close while an export runs waits for its end.
    if (running) {
        // The wish to close is only noted here; the callback RunExport gives its guard takes it
        // up. Closing at once would delete the dialog while the export loop still uses its
        // members.
        closePending = true;
        event->ignore();
        return;
    }
    event->accept();
    ExportDialog_Release(mainWindow);
}

// The format is read at the click. Any entry other than the exact text "SER" goes to the file
// export, which uses the entry as the file extension.
void DialogToFiles_Binning::ProcessSwitch()
{
    if (form->comboBox_format->currentText() == QLatin1String("SER"))
        Save_SER();
    else
        SaveFiles();
}

bool DialogToFiles_Binning::IsSelected(unsigned p) const
{
    return ExportDialog_IsSelected(mainWindow->GetOpenedStream(), form->checkBox_onlySelected->isChecked(), p);
}

// Fills the plan, or returns false after undoing what it did on disk. The tests that need no disk
// writes come first and the folder is made only after the user agrees, so a refusal or a Cancel
// before that leaves nothing behind. The wait cursor and the player's lock are not taken yet, so
// these returns have nothing to restore.
bool DialogToFiles_Binning::Prepare(bool ser, Plan& plan)
{
    mainWindow->TextDisplayClear();
    plan.typedName = form->lineEdit_filename->text();
    const QString name = plan.typedName.trimmed();
    if (!FileNameText_IsValid(name)) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" User Error "),
                                        QStringLiteral(" Characters not allowed in filename ! "), QMessageBox::Warning);
        return false;
    }
    // The limits may be typed in either order: 10 and 3 give frames 3 to 10, that is positions 2
    // to 9, less those IsSelected leaves out.
    const int first = std::min(form->spinBox_min->value(), form->spinBox_max->value());
    const int last = std::max(form->spinBox_min->value(), form->spinBox_max->value());
    plan.positions.clear();
    for (int p = first - 1; p <= last - 1; ++p)
        if (IsSelected(unsigned(p)))
            plan.positions.push_back(unsigned(p));
    const int count = int(plan.positions.size());
    // A SER needs at least two frames, while the file export accepts a single one.
    if (ser && count < 2) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral("Less than 2 files to process \nSee options !"),
                                        QMessageBox::Warning);
        return false;
    }
    if (!ser && count < 1) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral("No files to process \nSee options !"), QMessageBox::Warning);
        return false;
    }
    // A name the export refuses is refused before the user is asked to start.
    OpenedStream* stream = mainWindow->GetOpenedStream();
    plan.folder = QFileInfo(stream->fileName).absolutePath() + QStringLiteral("/") + name + QStringLiteral("/");
    if (QDir(plan.folder).exists()) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Warning name "),
                                        QStringLiteral("Output Directory already exists ! \n\nModify the name below !"),
                                        QMessageBox::Warning);
        return false;
    }
    QMessageBox question(this);
    question.setIcon(QMessageBox::Question);
    WindowFrame_Set(&question, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    question.setInformativeText(ser ? QStringLiteral("Save SER for %1 file(s) ?").arg(count)
                                    : QStringLiteral("Process %1 files ?").arg(count));
    question.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
    question.setDefaultButton(QMessageBox::Save);
    if (question.exec() != QMessageBox::Save)
        return false;
    // mkdir fails if the folder has appeared since the test above, so an existing folder is never
    // taken over. It makes one level only; the parent is the folder of the source.
    if (::mkdir(QFile::encodeName(plan.folder).constData(), 0777) != 0) {
        FolderRefused(plan.folder, QStringLiteral(" Sub-directory not created ! "),
                      QStringLiteral("cannot create the folder: %1").arg(SafeWrite_SystemWord(errno)));
        return false;
    }
    // Set only after mkdir succeeded: DropOutput removes a folder only if this export made it.
    plan.folderMade = true;
    // What the system says of a file made there, before any frame is read.
    const QString probe = SafeWrite_CreateTemporary(plan.folder + QStringLiteral("probe"));
    if (probe.isEmpty()) {
        // The reason is worked out before DropOutput, whose own file calls could change errno.
        const QString why = SafeWrite_CreateFailure(plan.folder + QStringLiteral("probe"), errno);
        DropOutput(plan);
        FolderRefused(plan.folder, QStringLiteral(" Output Directory not writable ! "), why);
        return false;
    }
    // The probe has to go: it is not in plan.written, and a leftover would keep DropOutput's rmdir
    // from removing the folder.
    QFile::remove(probe);
    // Calibration frames that fit the stream's frames, at their depth.
    const cv::Mat& current = stream->currentImage;
    // Prepared once here and applied to each frame in the loops. Size and depth come from the
    // stream's current image, so that image stands for all frames of the export.
    plan.dark = ExportCalibration_Prepare(stream->darkImage, current, current.depth(), false, cv::Rect(), cv::Size());
    plan.flat = ExportCalibration_Prepare(stream->flatImage, current, current.depth(), false, cv::Rect(), cv::Size());
    // WriteSer divides the image size by this factor, so it must not be 0.
    plan.factor = form->spinBox_factor->value();
    plan.sum = form->radioButton_sum->isChecked();
    return true;
}

// Reads the frame at zero-based position p and returns true only if it is not empty. A failure is
// logged here, counted from 1, so the callers only clean up. baseName may be null; it is filled
// only for a list of files, and a name that can't be found fails the read.
bool DialogToFiles_Binning::ReadFrame(unsigned p, cv::Mat& frame, QString* baseName)
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    bool read = false;
    if (stream->IsAVILoaded() || stream->IsSERLoaded()) {
        read = stream->GetOneFrameFromStream(p, frame);
    } else {
        read = stream->GetOneFrameFromFilesList(p, frame);
        QString file;
        if (read && baseName) {
            // baseName() stops at the first dot: "moon.001.fit" gives "moon". Several source files
            // can thus share a name, and the number WriteFiles adds keeps their outputs apart.
            read = stream->GetFileNameOfFrame(int(p), file);
            *baseName = QFileInfo(file).baseName();
        }
    }
    if (read && !frame.empty())
        return true;
    mainWindow->TextDisplay(QStringLiteral("ERROR :   reading image :  %1").arg(p + 1));
    return false;
}

void DialogToFiles_Binning::FolderRefused(const QString& folder, const QString& partText, const QString& reason)
{
    mainWindow->TextDisplay(SaveFileDialog_NotSavedLine(folder, reason));
    mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                    partText + QStringLiteral("\n\n%1\n%2").arg(QDir::toNativeSeparators(folder), reason),
                                    QMessageBox::Critical);
}

// Can be called at any stage and more than once: the list and the flag are cleared, so a second
// call does nothing.
void DialogToFiles_Binning::DropOutput(Plan& plan)
{
    // What this export wrote, then its folder: the next export under the
    // name finds it free. Anything else put there stays, with the folder.
    for (const QString& file : plan.written)
        QFile::remove(file);
    plan.written.clear();
    // rmdir removes only an empty folder, which is why the files go first and why a folder holding
    // anything else survives.
    if (plan.folderMade)
        QDir().rmdir(plan.folder);
    plan.folderMade = false;
}

// The cursor, the progress bar and the player are restored before the message, so the user does
// not meet it under a wait cursor. A writer still at work on a file in the folder must be
// cancelled before this call.
void DialogToFiles_Binning::NotWritten(Plan& plan, const QString& file, const QString& reason)
{
    DropOutput(plan);
    EndOfExport(true);
    SaveFileDialog_TellNotSaved(this, file, reason, [this](const QString& line) { mainWindow->TextDisplay(line); });
}

// Undoes the one setOverrideCursor and the player lock taken at the start of a write. Qt stacks
// override cursors, so each setOverrideCursor needs exactly one restore.
void DialogToFiles_Binning::EndOfExport(bool hideBar)
{
    QApplication::restoreOverrideCursor();
    if (hideBar)
        form->progressBar->setVisible(false);
    mainWindow->SetPlayerEnabled(true);
}

void DialogToFiles_Binning::RunExport(bool ser, const QString& exceptionLine)
{
    // Events handled during a run can deliver another click on Process; this test turns it away
    // before a second guard or plan exists.
    if (running)
        return;
    LongLoopGuard loop(this, running, [this]() { LongLoop_CloseIfPutOff(this, closePending); },
                       {form->pushButton_Exit});
    // Declared outside the try block so that the handler can still see what was written and remove
    // it.
    Plan plan;
    try {
        if (!Prepare(ser, plan))
            return;
        if (ser)
            WriteSer(plan);
        else
            WriteFiles(plan);
    } catch (const std::exception&) {
        // OpenCV's errors derive from std::exception and arrive here too. By now the locals of
        // WriteSer, its writer among them, have been destroyed, so the folder is cleared after the
        // writer has gone.
        DropOutput(plan);
        EndOfExport(true);
        mainWindow->TextDisplay(exceptionLine);
    }
}

void DialogToFiles_Binning::Save_SER()
{
    RunExport(true, QStringLiteral("Exception Error :  in  Save_SER() !\n"));
}

void DialogToFiles_Binning::WriteSer(Plan& plan)
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const int count = int(plan.positions.size());
    // The name carries the number of frames: the default name with 120 frames gives
    // "A_BinningOutput_files120.ser".
    const QString fileName = plan.folder + plan.typedName + QStringLiteral("_files") + QString::number(count) +
                             QStringLiteral(".ser");
    if (QFileInfo::exists(fileName)) {
        mainWindow->TextDisplay(QStringLiteral("Warning :   output filename already exists !"));
        DropOutput(plan);
        return;
    }
    const cv::Mat& current = stream->currentImage;
    const int depth = current.depth() == CV_16U ? 16 : 8;
    // Integer division drops the remainder: 1001 columns with a factor of 2 give 500. The binned
    // frames must have this size, as the SER is opened with it.
    const int width = current.cols / plan.factor, height = current.rows / plan.factor;
    // Written under a temporary name: a run that ends early leaves no SER.
    // Frames too small for the factor are left to the binning's refusal.
    // A SER source's dates and frame times go with the frames.
    SERWriter writer;
    std::int64_t local = 0, utc = 0;
    stream->SourceDates(local, utc);
    writer.SetDates(local, utc);
    if (width > 0 && height > 0 && !writer.Open(fileName, width, height, current.channels() == 3 ? 3 : 1, depth, count)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   cannot create output file !"));
        // The cursor and the player have not been touched yet, so the returns up to here call
        // DropOutput without EndOfExport.
        DropOutput(plan);
        SaveFileDialog_TellNotSaved(this, fileName, writer.GetLastError(),
                                    [this](const QString& line) { mainWindow->TextDisplay(line); });
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("Please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The player is locked before the first processEvents, since events handled during the loop
    // could otherwise let the user move through the stream being read.
    mainWindow->SetPlayerEnabled(false);
    QApplication::processEvents();
    // Spaces the progress updates to 50 at most: 120 frames give 120 / 50 + 1 = 3, so the bar
    // moves at every third frame. The + 1 keeps the step from being 0, which the modulo below
    // could not take.
    const int every = count / 50 + 1;
    form->progressBar->setRange(0, count);
    form->progressBar->setValue(every);
    form->progressBar->setVisible(true);

    int written = 0;
    for (unsigned p : plan.positions) {
        cv::Mat frame, binned;
        if (!ReadFrame(p, frame, nullptr)) {
            // Cancel comes before DropOutput here and in the other failures of this loop: the SER
            // is not listed in plan.written, so it is for the writer to give up its file before
            // the folder can be removed.
            writer.Cancel();
            DropOutput(plan);
            EndOfExport(true);
            return;
        }
        ExportCalibration_Apply(frame, plan.dark, plan.flat);
        QApplication::processEvents();
        if (!Calculate::BinningOrMean(frame, binned, plan.factor, plan.sum, false)) {
            mainWindow->TextDisplay(QStringLiteral("ERROR #1:  BinningOrMean()   pos = %1").arg(p));
            writer.Cancel();
            DropOutput(plan);
            EndOfExport(true);
            return;
        }
        // The time is looked up by the position in the source, not by the count written, so it
        // stays with its frame when others are skipped.
        if (!writer.WriteFrame(binned, stream->SourceFrameTime(p))) {
            // Copied before Cancel, so that the message gives the reason of the failed write.
            const QString reason = writer.GetLastError();
            writer.Cancel();
            NotWritten(plan, fileName, reason);
            return;
        }
        QApplication::processEvents();
        if (written % every == 0) {
            form->progressBar->setValue(written);
            QApplication::processEvents();
        }
        ++written;
    }
    // The export counts as done only once Close succeeds; until then a failure still removes the
    // output.
    if (!writer.Close()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   cannot create output file !"));
        NotWritten(plan, fileName, writer.GetLastError());
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("OK :   Batch output is :    %1").arg(fileName));
    mainWindow->TextDisplay(QStringLiteral("OK :   Files processed:    %1 \n").arg(written));
    QApplication::restoreOverrideCursor();
    form->progressBar->setValue(form->progressBar->maximum());
    mainWindow->SetPlayerEnabled(true);
    mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Export operation "), QStringLiteral(" Conversion done ! "),
                                    QMessageBox::Information);
}

void DialogToFiles_Binning::SaveFiles()
{
    RunExport(false, QStringLiteral("Exception Error :  in  SaveFiles() !\n"));
}

void DialogToFiles_Binning::WriteFiles(Plan& plan)
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const QString extension = QStringLiteral(".") + form->comboBox_format->currentText();
    // True only for FITS output from an 8-bit stream; it is passed to the binning, where the SER
    // export passes false.
    const bool to16 = extension == QLatin1String(".fit") && stream->currentImage.depth() == CV_8U;
    const bool sequence = stream->IsFilesListLoaded();
    const bool forced = form->checkBox_indices->isChecked();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mainWindow->SetPlayerEnabled(false);
    QApplication::processEvents();
    const int count = int(plan.positions.size());
    // At most 50 updates, as for the SER, but counted from count - 1 because the bar's range ends
    // there: 51 files give 50 / 50 + 1 = 2.
    const int every = (count - 1) / 50 + 1;
    form->progressBar->setRange(0, count - 1);
    form->progressBar->setValue(every);
    form->progressBar->setVisible(true);

    int written = 0, index = 1;
    for (unsigned p : plan.positions) {
        cv::Mat frame, binned;
        QString baseName;
        if (!ReadFrame(p, frame, sequence ? &baseName : nullptr)) {
            DropOutput(plan);
            EndOfExport(true);
            return;
        }
        ExportCalibration_Apply(frame, plan.dark, plan.flat);
        // With forced numbering, positions 4 and 9 give 1 and 2; without it they give 5 and 10,
        // their places in the source. Either way a number occurs once per run, so no two outputs
        // share a name.
        const QString number = QString::number(forced ? index : int(p) + 1);
        QApplication::processEvents();
        if (!Calculate::BinningOrMean(frame, binned, plan.factor, plan.sum, to16)) {
            mainWindow->TextDisplay(QStringLiteral("ERROR #1:  BinningOrMean()   pos = %1").arg(p));
            DropOutput(plan);
            EndOfExport(true);
            return;
        }
        QApplication::processEvents();
        // Frames from a list of files keep the name of their source file; frames of a video take
        // the typed name, which otherwise names only the folder.
        const QString root = sequence ? baseName : plan.typedName;
        const QString file = plan.folder + root + QStringLiteral("_") + number + extension;
        QString reason;
        if (!SaveMatToFile(binned, file, stream->FitsOrientation, &reason)) {
            mainWindow->TextDisplay(QStringLiteral("ERROR #2:  Writing error   File not saved !"));
            NotWritten(plan, file, reason);
            return;
        }
        // Listed only after a successful save, so DropOutput deletes just the files this export
        // wrote, and a failure at the tenth file removes the nine before it.
        plan.written << file;
        if (written % every == 0) {
            form->progressBar->setValue(written);
            QApplication::processEvents();
        }
        ++written;
        ++index;
    }
    mainWindow->TextDisplay(QStringLiteral("OK :   Batch  output is :    %1").arg(plan.folder));
    mainWindow->TextDisplay(QStringLiteral("Files processed :  %1").arg(written));
    // A finished export restores the cursor and the player itself instead of calling EndOfExport,
    // and leaves the full bar in view behind the closing message.
    QApplication::restoreOverrideCursor();
    form->progressBar->setValue(form->progressBar->maximum());
    mainWindow->SetPlayerEnabled(true);
    mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Export operation "), QStringLiteral(" Conversion done ! "),
                                    QMessageBox::Information);
}
