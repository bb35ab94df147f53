/*
 * Carries the batch dialogs' shared slots: form signals arrive here and nearly everything is
 * passed to the frame member, which holds the widgets, the busy state and the run. A derived
 * dialog calls SetUpFrame once its form exists, then reacts through FilesLoaded and Closed.
 * RunSetup turns the loaded list and the form's present state into the description of a run, and
 * LoadParametersFile fills a caller's value list, with a judge deciding whether the values stay.
 */
#include "batch/BatchDialog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"

BatchDialog::BatchDialog(MainWindow* parent, BatchMemberId member)
    : QDialog(parent), mainWindow(parent), frame(this, parent, member)
{
}

void BatchDialog::SetUpFrame(const BatchFrameWidgets& widgets, const char* startSlot, const char* parametersSlot,
                             QWidget* anchor)
{
    // Comes before the connections, because the frame's RootTextChanged does nothing until it has
    // its copy of the widgets.
    frame.SetUp(widgets, anchor);
    connect(widgets.root, SIGNAL(textChanged(QString)), this, SLOT(RootTextChanged(QString)));
    if (widgets.loadParameters && parametersSlot)
        connect(widgets.loadParameters, SIGNAL(clicked()), this, parametersSlot);
    connect(widgets.files, SIGNAL(clicked()), this, SLOT(LoadFiles()));
    // The slot belongs to the derived dialog and is found by name at run time, so a misspelt name
    // compiles and gives only a Qt warning.
    connect(widgets.start, SIGNAL(clicked()), this, startSlot);
    connect(widgets.exit, SIGNAL(clicked()), this, SLOT(Exit()));
}

void BatchDialog::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void BatchDialog::LoadFiles()
{
    // The frame also returns true when the list was taken but its first file could not be shown,
    // hence the second test on the main image.
    if (frame.LoadFiles(ListFiles, ListIsSequence) && !frame.MainImage().empty())
        FilesLoaded();
}

void BatchDialog::Exit()
{
    close();
}

BatchRunSetup BatchDialog::RunSetup(BatchOutputKind kind) const
{
    const cv::Mat& reference = frame.MainImage();
    const bool sequence = frame.Member().policy.sequenceFromLoad ? ListIsSequence : frame.SequenceChecked();
    BatchRunSetup setup;
    setup.files = ListFiles;
    setup.kind = kind;
    setup.suffix = frame.OutputText();
    setup.root = frame.RootText();
    // Captured by value: switching the radio button during the run cannot change the mode it
    // started with.
    setup.sequence = [sequence]() { return sequence; };
    setup.inputSize = reference.size();
    setup.inputType = reference.type();
    setup.frameSize = reference.size();
    setup.frameChannels = reference.channels();
    return setup;
}

BatchRunSetup BatchDialog::RunSetup() const
{
    return RunSetup(BatchOutputKind_FromText(frame.OutputText()));
}

void BatchDialog::LoadParametersFile(const QString& extension, const QString& sectionLine, int count,
                                     QList<QVariant>& values, QLineEdit* shown, const BatchParametersJudge& judge)
{
    if (frame.IsBusy())
        return;
    // Emptied before the file dialog opens, so a cancelled choice does not leave the previous
    // file's values or name standing.
    values.clear();
    shown->clear();
    const BatchTexts& texts = frame.Member().texts;
    QString path;
    const bool read =
        ParametersFile_LoadWithDialog(this, extension, texts.parametersTitle, sectionLine, count, values, path);
    const BatchParametersVerdict verdict = read ? judge(values) : BatchParametersVerdict::NotLoaded;
    if (verdict != BatchParametersVerdict::Taken) {
        // Values that were read but not accepted are dropped in every case. After a failed read, a
        // member with keepsPartialParameters keeps whatever the loader had put in the list.
        if (read || !frame.Member().policy.keepsPartialParameters)
            values.clear();
        if (verdict == BatchParametersVerdict::NotLoaded)
            mainWindow->TextDisplay(texts.parametersNotLoaded);
        return;
    }
    shown->setText(QFileInfo(path).fileName());
    mainWindow->TextDisplay(texts.parametersLoaded);
}

void BatchDialog::ParameterError() const
{
    mainWindow->TextDisplay(frame.Member().texts.parameterError);
}

BatchParametersVerdict BatchDialog::PsfSourceVerdict(int mode, const QString& kernel) const
{
    constexpr int kModeModel = 1;
    constexpr int kModeFile = 2;
    if (mode == kModeModel) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("INFO :   mode with internal PSF kernel."));
        return BatchParametersVerdict::Taken;
    }
    if (mode == kModeFile) {
        // An empty path or a folder fails this test as well as a missing file.
        if (!QFileInfo(kernel).isFile()) {
            mainWindow->TextDisplayClear();
            mainWindow->TextDisplay(QStringLiteral("WARNING :  not found a PSF file required in parameters !"));
            mainWindow->TextDisplay(kernel);
            return BatchParametersVerdict::Refused;
        }
        mainWindow->TextDisplay(QStringLiteral("INFO :   PSF file is    %1").arg(kernel));
        return BatchParametersVerdict::Taken;
    }
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("WARNING :  parameters not loaded."));
    mainWindow->TextDisplay(QStringLiteral("Mode PSF drawn on image not supported for Batch !"));
    return BatchParametersVerdict::Refused;
}

void BatchDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog's own handler is not called, so Escape and Enter do not reject the dialog or press
    // its default button.
    frame.KeyPressed(event);
}

void BatchDialog::closeEvent(QCloseEvent* event)
{
    // During a run the frame refuses the close, so Closed waits for the later close that is
    // accepted.
    if (frame.CloseRequested(event))
        Closed();
}
