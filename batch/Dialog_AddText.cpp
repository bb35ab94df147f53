/*
 * Runs the add-text calculation over a list of images. The first file goes through a trial, whose
 * result size and input type become the yardstick; ProcessBatch then gives the frame a setup whose
 * step does the same calculation on each image.
 */
#include "batch/Dialog_AddText.h"

#include <exception>

#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_AddText.h"

Dialog_AddText::Dialog_AddText(MainWindow* parent, QWidget* owner, const StructAddTextBatch& record)
    : BatchSwitchDialog(parent, BatchMemberId::AddText), panel(owner), form(new Ui::Dialog_AddText),
      parameters(record)
{
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch_Switch()), nullptr, panel);
    // The owner panel is locked while the dialog is in use; Closed unlocks it.
    setEnabled(true);
    if (panel)
        panel->setEnabled(false);
}

Dialog_AddText::~Dialog_AddText()
{
    delete form;
}

void Dialog_AddText::ProcessBatch_Switch()
{
    if (frame.IsBusy())
        return;
    if (ListFiles.isEmpty()) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :  load files ! "));
        return;
    }
    cv::Mat first, trial;
    const bool read = mainWindow->GetOpenedStream()->GetFrameFromOneFileFromDisk(first, ListFiles.first(), false);
    if (!read || !CalculateOneImage(first, trial, parameters)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  in first image : CalculateOneImage"));
        return;
    }
    // Size comes from the stamped trial, type and channels from the image before stamping. They
    // must be set before the base slot runs, since it leads to ProcessBatch, which reads them.
    referenceWidth = trial.cols;
    referenceHeight = trial.rows;
    referenceType = first.type();
    parameters.channels = first.channels();
    BatchSwitchDialog::ProcessBatch_Switch();
}

void Dialog_AddText::ProcessBatch(BatchOutputKind kind)
{
    BatchRunSetup setup = RunSetup(kind);
    // Read when an image is unlike the first, as the radio button stands then.
    setup.sequence = [this]() { return frame.SequenceChecked(); };
    // Every image must stamp to the size of the trial.
    setup.inputSize = cv::Size(referenceWidth - 2 * parameters.side,
                               referenceHeight - parameters.top - parameters.bottom);
    setup.inputType = referenceType;
    setup.frameSize = cv::Size(referenceWidth, referenceHeight);
    setup.frameChannels = parameters.channels;
    // A copy, so later changes to parameters don't reach a run under way.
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
        // The exception stops here; the false makes the trial or the run treat the image as
        // failed.
        frame.MessageBox(QStringLiteral(" Error "), QStringLiteral(" in AddText_WriteTextAndFrame "));
        return false;
    }
}

void Dialog_AddText::Closed()
{
    if (panel)
        panel->setEnabled(true);
}
