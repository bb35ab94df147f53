#include "batch/Dialog_batch_hdr.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "ui_Dialog_batch_hdr.h"
#include "view/Scene.h"

Dialog_batch_hdr::Dialog_batch_hdr(MainWindow* parent)
    : QDialog(parent), mainWindow(parent), form(new Ui::Dialog_batch_hdr), frame(this, parent, BatchMemberId::Hdr)
{
    form->setupUi(this);
    BatchFrameWidgets widgets = BatchFrameWidgets_Of(form);
    widgets.loadParameters = form->pushButton_LoadParameters;
    frame.SetUp(widgets);

    connect(form->lineEdit_root, SIGNAL(textChanged(QString)), this, SLOT(RootTextChanged(QString)));
    connect(form->pushButton_LoadParameters, SIGNAL(clicked()), this, SLOT(LoadParameters()));
    connect(form->pushButton_Files, SIGNAL(clicked()), this, SLOT(LoadFiles()));
    connect(form->pushButton_Start, SIGNAL(clicked()), this, SLOT(ProcessBatch_Switch()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(Exit()));
    connect(form->checkBox_crop, SIGNAL(released()), this, SLOT(CropOrNoCrop()));
}

Dialog_batch_hdr::~Dialog_batch_hdr()
{
    delete form;
}

void Dialog_batch_hdr::Exit()
{
    close();
}

void Dialog_batch_hdr::LoadFiles()
{
    frame.LoadFiles(ListFiles, ListIsSequence);
}

void Dialog_batch_hdr::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void Dialog_batch_hdr::CropOrNoCrop()
{
    parameters.crop = cv::Rect();
    mainWindow->TextDisplayClear();
    Scene* scene = mainWindow->GetScene();
    if (form->checkBox_crop->isChecked()) {
        cv::Rect selection;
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
    if (frame.IsBusy())
        return;
    ListParameters.clear();
    form->lineEdit_parameters->clear();
    QString path;
    bool loaded = ParametersFile_LoadWithDialog(HdrParams::fileExtension(), QStringLiteral(" Load HDR parameters "),
                                                HdrParams::sectionLine(), HdrParams::count(), ListParameters, path);
    HdrParams values;
    if (loaded && (!HdrParams::fromValues(ListParameters, values) || !values.IsWithinControlRanges())) {
        // Values the HDR panel could not hold are not taken.
        ListParameters.clear();
        loaded = false;
    }
    if (!loaded) {
        ListParameters.clear();
        mainWindow->TextDisplay(QStringLiteral("Warning :  HDR parameters not loaded !"));
        return;
    }
    form->lineEdit_parameters->setText(QFileInfo(path).fileName());
    mainWindow->TextDisplay(QStringLiteral("OK :   parameters are loaded !"));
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
    if (ListParameters.size() == HdrParams::count())
        HdrParams::fromValues(ListParameters, parameters.hdr);
    parameters.hdrOn = parameters.hdr.adjustrange != 0 || parameters.hdr.colorsaturation != 0;
    if (!parameters.hdrOn && !parameters.HasCrop() && !parameters.autoLevels) {
        mainWindow->TextDisplay(frame.Member().texts.nothingToDo);
        return;
    }
    ProcessBatch(BatchOutputKind_FromText(frame.OutputText()));
}

void Dialog_batch_hdr::ProcessBatch_Files()
{
    ProcessBatch(BatchOutputKind::ImageFiles);
}

void Dialog_batch_hdr::ProcessBatch_SER()
{
    ProcessBatch(BatchOutputKind::Ser);
}

void Dialog_batch_hdr::ProcessBatch_AVI()
{
    ProcessBatch(BatchOutputKind::Avi);
}

void Dialog_batch_hdr::ProcessBatch(BatchOutputKind kind)
{
    const cv::Mat reference = frame.MainImage();
    const bool sequence = frame.SequenceChecked();
    BatchRunSetup setup;
    setup.files = ListFiles;
    setup.kind = kind;
    setup.suffix = frame.OutputText();
    setup.root = frame.RootText();
    setup.sequence = [sequence]() { return sequence; };
    // Every input is compared with the whole first image, crop or not.
    setup.inputSize = reference.size();
    setup.inputType = reference.type();
    setup.frameSize = parameters.HasCrop() ? parameters.crop.size() : reference.size();
    setup.frameChannels = reference.channels();
    const HdrBatchChainValues values = parameters.ChainValues();
    setup.step = [values](const cv::Mat& image, cv::Mat& result) {
        return Calculate::HdrChain_ApplyBatch(image, result, values);
    };
    frame.Run(setup);
}

// No key closes the dialog or presses a button; Delete stops a run.
void Dialog_batch_hdr::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_batch_hdr::closeEvent(QCloseEvent* event)
{
    frame.CloseRequested(event);
}
