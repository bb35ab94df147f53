#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>

#include "batch/BatchMember.h"
#include "batch/BatchRun.h"

class MainWindow;
class QCloseEvent;
class QComboBox;
class QDialog;
class QKeyEvent;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

// The widgets of a batch form that the frame uses, by their shared names.
struct BatchFrameWidgets {
    QPushButton* files = nullptr;           // pushButton_Files
    QPushButton* start = nullptr;           // pushButton_Start
    QPushButton* exit = nullptr;            // pushButton_Exit
    QPushButton* loadParameters = nullptr;  // pushButton_LoadParameters, where the form has one
    QLineEdit* root = nullptr;              // lineEdit_root
    QComboBox* format = nullptr;            // comboBox_filenameFormat
    QProgressBar* bar = nullptr;            // progressBar_1
    QRadioButton* sequence = nullptr;       // radioButton_list_sequence
};

// A form's pushButton_LoadParameters, or null for a form without one.
template <class Form>
auto BatchFrameWidgets_LoadParameters(Form* form, int)
    -> decltype(static_cast<QPushButton*>(form->pushButton_LoadParameters))
{
    return form->pushButton_LoadParameters;
}
template <class Form>
QPushButton* BatchFrameWidgets_LoadParameters(Form*, long)
{
    return nullptr;
}

// The frame's widgets of a batch form, by their shared object names.
template <class Form>
BatchFrameWidgets BatchFrameWidgets_Of(Form* form)
{
    BatchFrameWidgets widgets;
    widgets.loadParameters = BatchFrameWidgets_LoadParameters(form, 0);
    widgets.files = form->pushButton_Files;
    widgets.start = form->pushButton_Start;
    widgets.exit = form->pushButton_Exit;
    widgets.root = form->lineEdit_root;
    widgets.format = form->comboBox_filenameFormat;
    widgets.bar = form->progressBar_1;
    widgets.sequence = form->radioButton_list_sequence;
    return widgets;
}

// The input choosers of the batch dialogs, started in folder with filter:
// with sequence, one file standing for its numbered sequence (MyFileDialog),
// otherwise a multi-selection. The chosen files; none when cancelled.
QStringList BatchFiles_Choose(QWidget* parent, const QString& folder, const QString& filter, bool sequence);

// What every batch dialog does the same way, with its member's choices and
// words (batch/BatchMember.h): the window set-up and the main window's lock,
// the choice of the input files, the root text kept valid, the run under its
// guard (buttons off, Delete stops it, a close waits for its end) and the
// release of the main window at the close. Each dialog owns one and forwards
// its slots and event handlers to it.
class BatchDialogFrame
{
public:
    BatchDialogFrame(QDialog* dialog, MainWindow* mainWindow, BatchMemberId member);
    ~BatchDialogFrame();
    BatchDialogFrame(const BatchDialogFrame&) = delete;
    BatchDialogFrame& operator=(const BatchDialogFrame&) = delete;

    // After the form's set-up: window flags and place (beside `anchor` for
    // a dialog opened by a tool panel), title, help lines, output items,
    // hidden progress bar, button styles, the main window's lock and its
    // pointer to the open batch window.
    void SetUp(const BatchFrameWidgets& widgets, QWidget* anchor = nullptr);

    // Chooses the input files in the sequence dialog or the multi-selection
    // one. False, nothing changed, for fewer than two files. Otherwise the
    // list and the way it was chosen are stored in files and isSequence, the
    // first file is shown in the main window where the member compares with
    // it (a first file that does not read logs "ERROR :  loading %1", the
    // main window then holds nothing), and the load report is written.
    bool LoadFiles(QStringList& files, bool& isSequence);

    // Cuts a root text that is no valid part of a file name back from its end.
    void RootTextChanged(const QString& text);

    // A run under the guard; refused (NotStarted) while one runs.
    BatchEnd Run(const BatchRunSetup& setup);
    bool IsBusy() const { return busy; }
    BatchRun& Runner() { return run; }
    const BatchMember& Member() const { return member; }

    // The output combo's text, the root text and the sequence radio button.
    QString OutputText() const;
    QString RootText() const;
    bool SequenceChecked() const;
    // The main window's current image (the reference of most members).
    const cv::Mat& MainImage() const;

    // A PSF image file of the deconvolution batches, read as the main window
    // reads a file, 8-bit samples widened to 16 bits. False when the path
    // names no file, when its header declares a PSF larger than `largest`
    // (the frames' size: such a PSF fits no frame, and is not read) or when
    // it cannot be read.
    bool ReadPsfFile16(const QString& path, const cv::Size& largest, cv::Mat& psf16) const;

    // A line of the dialog's own; during a run in its place among the run's.
    void TextDisplay(const QString& line);
    // A modal box of the dialog's own, after the run's waiting lines.
    void MessageBox(const QString& title, const QString& text);

    // The dialog's key handler: Delete stops a run; no key does anything else.
    void KeyPressed(QKeyEvent* event);
    // The dialog's close handler. During a run the close is refused, the run
    // stops and the dialog closes after it: false. Otherwise true; a dialog
    // of the main window has given it back (nothing loaded, menus for that).
    bool CloseRequested(QCloseEvent* event);

private:
    void LockMainWindow();
    void ShowFirstFile(const QString& first);

    QDialog* dialog;
    MainWindow* mainWindow;
    const BatchMember& member;
    BatchFrameWidgets widgets;
    BatchRun run;
    bool busy = false;
    bool closePending = false;
};
