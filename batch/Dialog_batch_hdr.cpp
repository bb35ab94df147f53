/*
 * Crops, levels and compresses the range of the images of a list. CropOrNoCrop stores the
 * rectangle when the box is clicked, LoadParameters fills ListParameters, and ProcessBatch_Switch
 * combines both with the auto levels box into parameters. It starts ProcessBatch only if at least
 * one of the three has something to do.
 */
#include "batch/Dialog_batch_hdr.h"

#include <QSignalBlocker>

#include "app/MainWindow.h"
#include "ui_Dialog_batch_hdr.h"
#include "view/Scene.h"

Dialog_batch_hdr::Dialog_batch_hdr(MainWindow* parent)
    : BatchSwitchDialog(parent, BatchMemberId::Hdr), form(new Ui::Dialog_batch_hdr)
{
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch_Switch()), SLOT(LoadParameters()));
    connect(form->checkBox_crop, SIGNAL(released()), this, SLOT(CropOrNoCrop()));
}

Dialog_batch_hdr::~Dialog_batch_hdr()
{
    delete form;
}

void Dialog_batch_hdr::CropOrNoCrop()
{
    // Cleared first, so a refused selection leaves no earlier crop behind.
    parameters.crop = cv::Rect();
    mainWindow->TextDisplayClear();
    Scene* scene = mainWindow->GetScene();
    if (form->checkBox_crop->isChecked()) {
        cv::Rect selection;
        // Both sides need 10 pixels: 10 x 10 is taken, 50 x 9 is refused. The rectangle is copied
        // now, so a selection drawn later counts only after another click.
        if (scene && scene->GetROI(selection) && selection.width >= 10 && selection.height >= 10) {
            parameters.crop = selection;
            return;
        }
        const QSignalBlocker quiet(form->checkBox_crop);
        form->checkBox_crop->setChecked(false);
        mainWindow->TextDisplay(QStringLiteral("Warning :  select a ROI before  (size min 10 pixels) !"));
        return;
    }
    if (scene) {
        scene->RemoveOverlayItems();
        scene->ClearROI();
    }
}

bool Dialog_batch_hdr::CalculateOneImage(cv::Mat source, cv::Mat& result, HDRparams& values)
{
    return Calculate::HdrChain_ApplyBatch(source, result, values.ChainValues());
}

void Dialog_batch_hdr::LoadParameters()
{
    // Values the HDR panel could not hold are not taken.
    LoadParametersFile<HdrParams>(ListParameters, form->lineEdit_parameters);
}

void Dialog_batch_hdr::ProcessBatch_Switch()
{
    if (frame.IsBusy())
        return;
    mainWindow->TextDisplayClear();
    if (ListFiles.isEmpty() || frame.MainImage().empty()) {
        mainWindow->TextDisplay(frame.Member().texts.files.loadWarning);
        return;
    }
    // The crop stays as CropOrNoCrop left it.
    parameters.hdr = HDRparams().hdr;
    parameters.autoLevels = form->checkBox_autoLevels->isChecked();
    // With an empty list the defaults set above remain, so values of an earlier run cannot slip
    // in.
    if (ListParameters.size() == HdrParams::count())
        HdrParams::fromValues(ListParameters, parameters.hdr);
    // Compression counts as on if either value differs from 0; the other values of the file do not
    // switch it on by themselves.
    parameters.hdrOn = parameters.hdr.adjustrange != 0 || parameters.hdr.colorsaturation != 0;
    if (!parameters.hdrOn && !parameters.HasCrop() && !parameters.autoLevels) {
        mainWindow->TextDisplay(frame.Member().texts.nothingToDo);
        return;
    }
    ProcessBatch(BatchOutputKind_FromText(frame.OutputText()));
}

void Dialog_batch_hdr::ProcessBatch(BatchOutputKind kind)
{
    // Every input is compared with the whole first image, crop or not.
    BatchRunSetup setup = RunSetup(kind);
    // A 640 x 480 crop of 1920 x 1080 images gives 640 x 480 frames.
    if (parameters.HasCrop())
        setup.frameSize = parameters.crop.size();
    // Captured by value, so the run does not follow later changes to parameters.
    const HdrBatchChainValues values = parameters.ChainValues();
    setup.step = [values](const cv::Mat& image, cv::Mat& result) {
        return Calculate::HdrChain_ApplyBatch(image, result, values);
    };
    frame.Run(setup);
}
