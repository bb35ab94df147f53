#include "batch/Dialog_BatchWavelets.h"

#include <QCheckBox>

#include "app/MainWindow.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_WaveletsChain.h"
#include "ui_Dialog_BatchWavelets.h"

Dialog_BatchWavelets::Dialog_BatchWavelets(MainWindow* parent)
    : BatchDialog(parent, BatchMemberId::Wavelets), form(new Ui::Dialog_BatchWavelets)
{
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch()), SLOT(LoadParameters()));
}

Dialog_BatchWavelets::~Dialog_BatchWavelets()
{
    delete form;
}

void Dialog_BatchWavelets::LoadParameters()
{
    LoadParametersFile<WaveletsBatch>(ListParameters, form->lineEdit_parameters, [](const QList<QVariant>& values) {
        // Values the wavelets dialog could not hold are not taken (a gamma of
        // 0 has no curve, a negative prefilter no blur).
        WaveletsBatch record;
        return GetParametersInStructure(values, record) && record.IsWithinRanges() ? BatchParametersVerdict::Taken
                                                                                  : BatchParametersVerdict::NotLoaded;
    });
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
    // Read once: a change during the run is for the next one.
    const bool noChannelShift = !form->checkBox_MoveChannels->isChecked();
    WaveletsBatch record;

    BatchRunSetup setup = RunSetup();
    setup.checkParameters = [this, &record]() {
        if (!RecordOfParameters(ListParameters, record))
            return false;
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
