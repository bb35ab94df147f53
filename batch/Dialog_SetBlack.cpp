/*
 * Runs a black-background or level-normalising pass over a list of images. ProcessBatch_Switch
 * settles BlackRegion from the drawn rectangle before the base class takes over, and ProcessBatch
 * then turns the controls into fixed values for the per-image step. BlackRegion is the state the
 * two share, so it has to be written before the run starts.
 */
#include "batch/Dialog_SetBlack.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "calculate/Calculate_BlackLevelBatch.h"
#include "ui_Dialog_SetBlack.h"
#include "view/Scene.h"

Dialog_SetBlack::Dialog_SetBlack(MainWindow* parent)
    : BatchSwitchDialog(parent, BatchMemberId::SetBlack), form(new Ui::Dialog_SetBlack)
{
    // The widgets must exist before BatchFrameWidgets_Of reads their pointers from form.
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch_Switch()));
}

Dialog_SetBlack::~Dialog_SetBlack()
{
    delete form;
}

// A busy frame returns first, so a second click cannot reset BlackRegion. A refused region leaves
// it zero.
void Dialog_SetBlack::ProcessBatch_Switch()
{
    if (frame.IsBusy())
        return;
    mainWindow->TextDisplayClear();
    BlackRegion = cv::Rect();
    if (form->radioButton_ROIBlack->isChecked()) {
        // The rectangle the scene writes counts, whatever it answers.
        cv::Rect drawn;
        mainWindow->GetScene()->GetROI(drawn);
        // Both sides need 5 pixels: 5 x 5 passes, 4 x 200 does not. If nothing was written, drawn
        // is still 0 x 0 and is refused too.
        if (drawn.width < 5 || drawn.height < 5) {
            mainWindow->TextDisplay(frame.Member().texts.regionTooSmall);
            return;
        }
        BlackRegion = drawn;
    }
    BatchSwitchDialog::ProcessBatch_Switch();
}

bool Dialog_SetBlack::CalculateOneImage(cv::Mat input, cv::Mat& output, bool setBlack, cv::Rect region, int percentage,
                                        bool balance)
{
    return Calculate::BlackLevel_Batch(input, output, setBlack, region, percentage, balance);
}

bool Dialog_SetBlack::CalculateOneImage(cv::Mat input, cv::Mat& output, bool setBlack, cv::Rect region, int percentage)
{
    return CalculateOneImage(input, output, setBlack, region, percentage, false);
}

void Dialog_SetBlack::ProcessBatch(BatchOutputKind kind)
{
    if (frame.IsBusy())
        return;

    // The options, read once for the whole run.
    const bool adjust = form->radioButton_adjustMax100->isChecked() || form->radioButton_adjustMax->isChecked();
    // Only the adjustMax choice reads the spin box; every other choice passes 100.
    const int percentage = form->radioButton_adjustMax->isChecked() ? form->spinBox_percentMax->value() : 100;
    const bool balance = form->checkBox_NormalizeSetBlack->isChecked();
    if (form->radioButton_AutoBlack->isChecked() && !adjust)
        BlackRegion = cv::Rect();
    // Adjusting wins over blackening, so setBlack is true only when neither adjust button is
    // checked.
    const bool setBlack =
        !adjust && (form->radioButton_ROIBlack->isChecked() || form->radioButton_AutoBlack->isChecked());
    const cv::Rect region = BlackRegion;

    // The sequence mode is the way the files were chosen when they were loaded.
    BatchRunSetup setup = RunSetup(kind);
    setup.step = [this, setBlack, region, percentage, balance](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, setBlack, region, percentage, balance);
    };
    frame.Run(setup);
}
