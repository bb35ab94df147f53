#include "batch/Dialog_BatchWavelets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_WaveletsChain.h"
#include "ui_Dialog_BatchWavelets.h"

Dialog_BatchWavelets::Dialog_BatchWavelets(MainWindow* parent)
    : QDialog(parent), mainWindow(parent), form(new Ui::Dialog_BatchWavelets),
      frame(this, parent, BatchMemberId::Wavelets)
{
    form->setupUi(this);
    BatchFrameWidgets widgets = BatchFrameWidgets_Of(form);
    widgets.loadParameters = form->pushButton_LoadParameters;
    frame.SetUp(widgets);

    connect(form->lineEdit_root, SIGNAL(textChanged(QString)), this, SLOT(RootTextChanged(QString)));
    connect(form->pushButton_LoadParameters, SIGNAL(clicked()), this, SLOT(LoadParameters()));
    connect(form->pushButton_Files, SIGNAL(clicked()), this, SLOT(LoadFiles()));
    connect(form->pushButton_Start, SIGNAL(clicked()), this, SLOT(ProcessBatch()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(Exit()));
}

Dialog_BatchWavelets::~Dialog_BatchWavelets()
{
    delete form;
}

void Dialog_BatchWavelets::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void Dialog_BatchWavelets::LoadParameters()
{
    if (frame.IsBusy())
        return;
    ListParameters.clear();
    form->lineEdit_parameters->clear();
    QString path;
    bool loaded = ParametersFile_LoadWithDialog(WaveletsBatch::fileExtension(),
                                                QStringLiteral(" Load Wavelet-Deconvolution parameters "),
                                                WaveletsBatch::sectionLine(), WaveletsBatch::count(), ListParameters,
                                                path);
    WaveletsBatch record;
    if (loaded && (!GetParametersInStructure(ListParameters, record) || !record.IsWithinRanges())) {
        // Values the wavelets dialog could not hold are not taken (a gamma of
        // 0 has no curve, a negative prefilter no blur).
        ListParameters.clear();
        loaded = false;
    }
    if (!loaded) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  Wavelet-Deconvolution parameters not loaded !"));
        return;
    }
    form->lineEdit_parameters->setText(QFileInfo(path).fileName());
    mainWindow->TextDisplay(QStringLiteral("OK :   parameters are loaded !"));
}

void Dialog_BatchWavelets::LoadFiles()
{
    frame.LoadFiles(ListFiles, ListIsSequence);
}

void Dialog_BatchWavelets::Exit()
{
    close();
}

bool Dialog_BatchWavelets::GetParametersInStructure(const QList<QVariant>& values, WaveletsBatch& out)
{
    return WaveletsBatch::fromValues(values, out);
}

bool Dialog_BatchWavelets::ParametersAreDefault(const WaveletsBatch& params, bool withColour)
{
    // Three channels: the colour page counts when the record applies it.
    return params.ChainValues(withColour ? 3 : 1).IsNeutral();
}

bool Dialog_BatchWavelets::CalculateOneImage(cv::Mat input, cv::Mat& output, WaveletsBatch params,
                                             bool noChannelShift)
{
    WaveletsChainValues values = params.ChainValues(input.channels());
    values.regionFactor = Calculate::RoiFactor_Get();
    if (noChannelShift) {
        values.shiftRedX = values.shiftRedY = 0.0;
        values.shiftBlueX = values.shiftBlueY = 0.0;
    }
    // The deconvolution in one piece on this thread, the layers on the pool.
    return Calculate::WaveletsChain_Apply(input, output, values, false, true) == WaveletsChainResult::Done;
}

void Dialog_BatchWavelets::ProcessBatch()
{
    const cv::Mat reference = frame.MainImage();
    const bool sequence = frame.SequenceChecked();
    // Read once: a change during the run is for the next one.
    const bool noChannelShift = !form->checkBox_MoveChannels->isChecked();
    WaveletsBatch record;

    BatchRunSetup setup;
    setup.files = ListFiles;
    setup.kind = BatchOutputKind_FromText(frame.OutputText());
    setup.suffix = frame.OutputText();
    setup.root = frame.RootText();
    setup.sequence = [sequence]() { return sequence; };
    setup.inputSize = reference.size();
    setup.inputType = reference.type();
    setup.frameSize = reference.size();
    setup.frameChannels = reference.channels();
    setup.checkParameters = [this, &record]() {
        const QList<QVariant> values = ListParameters;
        if (!GetParametersInStructure(values, record)) {
            mainWindow->TextDisplay(frame.Member().texts.parameterError);
            return false;
        }
        if (ParametersAreDefault(record, true)) {
            mainWindow->TextDisplay(frame.Member().texts.nothingToDo);
            return false;
        }
        return true;
    };
    setup.step = [&record, noChannelShift](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, record, noChannelShift);
    };
    frame.Run(setup);
}

void Dialog_BatchWavelets::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_BatchWavelets::closeEvent(QCloseEvent* event)
{
    frame.CloseRequested(event);
}
