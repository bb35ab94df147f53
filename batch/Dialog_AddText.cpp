#include "batch/Dialog_AddText.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include <exception>

#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_AddText.h"

Dialog_AddText::Dialog_AddText(MainWindow* parent, QWidget* owner, const StructAddTextBatch& record)
    : QDialog(parent), mainWindow(parent), panel(owner), form(new Ui::Dialog_AddText), parameters(record),
      frame(this, parent, BatchMemberId::AddText)
{
    form->setupUi(this);
    BatchFrameWidgets widgets = BatchFrameWidgets_Of(form);
    frame.SetUp(widgets, panel);
    setEnabled(true);
    if (panel)
        panel->setEnabled(false);

    connect(form->lineEdit_root, SIGNAL(textChanged(QString)), this, SLOT(RootTextChanged(QString)));
    connect(form->pushButton_Files, SIGNAL(clicked()), this, SLOT(LoadFiles()));
    connect(form->pushButton_Start, SIGNAL(clicked()), this, SLOT(ProcessBatch_Switch()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(Exit()));
}

Dialog_AddText::~Dialog_AddText()
{
    delete form;
}

void Dialog_AddText::Exit()
{
    close();
}

void Dialog_AddText::LoadFiles()
{
    frame.LoadFiles(files, isSequence);
}

void Dialog_AddText::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void Dialog_AddText::ProcessBatch_Switch()
{
    if (frame.IsBusy())
        return;
    if (files.isEmpty()) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :  load files ! "));
        return;
    }
    cv::Mat first, trial;
    const bool read = mainWindow->GetOpenedStream()->GetFrameFromOneFileFromDisk(first, files.first(), false);
    if (!read || !CalculateOneImage(first, trial, parameters)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  in first image : CalculateOneImage"));
        return;
    }
    referenceWidth = trial.cols;
    referenceHeight = trial.rows;
    referenceType = first.type();
    parameters.channels = first.channels();
    const QString output = frame.OutputText();
    if (output == QLatin1String("SER"))
        ProcessBatch_SER();
    else if (output == QLatin1String("AVI"))
        ProcessBatch_AVI();
    else
        ProcessBatch_Files();
}

void Dialog_AddText::ProcessBatch_Files()
{
    ProcessBatch(BatchOutputKind::ImageFiles);
}

void Dialog_AddText::ProcessBatch_SER()
{
    ProcessBatch(BatchOutputKind::Ser);
}

void Dialog_AddText::ProcessBatch_AVI()
{
    ProcessBatch(BatchOutputKind::Avi);
}

void Dialog_AddText::ProcessBatch(BatchOutputKind kind)
{
    BatchRunSetup setup;
    setup.files = files;
    setup.kind = kind;
    setup.suffix = frame.OutputText();
    setup.root = frame.RootText();
    // Read when an image is unlike the first, as the radio button stands then.
    setup.sequence = [this]() { return frame.SequenceChecked(); };
    // Every image must stamp to the size of the trial.
    setup.inputSize = cv::Size(referenceWidth - 2 * parameters.side,
                               referenceHeight - parameters.top - parameters.bottom);
    setup.inputType = referenceType;
    setup.frameSize = cv::Size(referenceWidth, referenceHeight);
    setup.frameChannels = parameters.channels;
    const StructAddTextBatch record = parameters;
    setup.step = [this, record](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, record);
    };
    frame.Run(setup);
}

bool Dialog_AddText::CalculateOneImage(cv::Mat image, cv::Mat& result, StructAddTextBatch record)
{
    try {
        return AddTextBatch_CalculateOneImage(image, result, record);
    } catch (const std::exception&) {
        frame.MessageBox(QStringLiteral(" Error "), QStringLiteral(" in AddText_WriteTextAndFrame "));
        return false;
    }
}

// No key closes the dialog or presses a button; Delete stops a run.
void Dialog_AddText::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_AddText::closeEvent(QCloseEvent* event)
{
    if (!frame.CloseRequested(event))
        return;
    if (panel)
        panel->setEnabled(true);
}
