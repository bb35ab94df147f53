/*
 * Deconvolves the images of a list with the settings held in ListParameters. LoadParameters fills
 * that list, and ProcessBatch gives the frame three callbacks that share one record and two PSFs:
 * the check decodes the record, the preparation builds the PSFs from it, and the step hands all
 * three to CalculateOneImage. They depend on each other in that order.
 */
#include "batch/Dialog_batch_Vancittert.h"

#include "app/MainWindow.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "ui_Dialog_batch_Vancittert.h"

Dialog_batch_Vancittert::Dialog_batch_Vancittert(MainWindow* parent)
    : BatchDialog(parent, BatchMemberId::VanCittert), form(new Ui::Dialog_batch_Vancittert)
{
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch()), SLOT(LoadParameters()));
}

Dialog_batch_Vancittert::~Dialog_batch_Vancittert()
{
    delete form;
}

void Dialog_batch_Vancittert::LoadParameters()
{
    // Values the Van Cittert dialog could not hold are not taken.
    LoadParametersFile<VanCittertBatch>(ListParameters, form->lineEdit_parameters);
}

bool Dialog_batch_Vancittert::GetParametersInStructure(VanCittertBatch& out)
{
    return VanCittertBatch::fromValues(ListParameters, out);
}

bool Dialog_batch_Vancittert::CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat psf1, cv::Mat psf2,
                                                VanCittertBatch params)
{
    int failedPass = 0;
    // The gain is stored in hundredths: 150 is passed on as 1.5. The ROI factor is read again for
    // each image.
    if (Calculate::VanCittert_PrefilteredPasses(input, output, psf1, psf2, params.prefilter, params.gain / 100.0,
                                                params.iterations, params.iterations2, failedPass,
                                                Calculate::RoiFactor_Get()))
        return true;
    // failedPass matters only if there were two passes, so the single-pass message is chosen
    // first.
    if (psf2.empty())
        frame.TextDisplay(QStringLiteral("ERROR :  in  VanCittertDeconvolution() !"));
    else if (failedPass == 1)
        frame.TextDisplay(QStringLiteral("ERROR :  in  VanCittertDeconvolution()1 !"));
    else
        frame.TextDisplay(QStringLiteral("ERROR :  in  VanCittertDeconvolution()2 !"));
    frame.Runner().RemoveWaitCursor();
    return false;
}

void Dialog_batch_Vancittert::ProcessBatch()
{
    VanCittertBatch record;
    // psf2 stays empty when the second deconvolution is off, and that emptiness is what tells
    // CalculateOneImage to make one pass.
    cv::Mat psf1, psf2;

    BatchRunSetup setup = RunSetup();
    setup.checkParameters = [this, &record]() { return RecordOfParameters(ListParameters, record); };
    // The PSFs depend on the kernel sizes alone, so they are built once per run instead of once
    // per image.
    setup.prepare = [&record, &psf1, &psf2]() {
        psf1 = Calculate::PSF_DeconvolutionModel(record.kernelsize);
        if (record.enabledeconvolution2)
            psf2 = Calculate::PSF_DeconvolutionModel(record.kernelsize2);
        return true;
    };
    setup.step = [this, &record, &psf1, &psf2](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, psf1, psf2, record);
    };
    frame.Run(setup);
}
