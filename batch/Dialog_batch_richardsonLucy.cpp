#include "batch/Dialog_batch_richardsonLucy.h"

#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batch_richardsonLucy.h"

namespace {

// The ring code of the model PSF the Richardson-Lucy tools use.
constexpr int kModelProfile = 30;
// The mode of a ".qd2" file with a PSF image file.
constexpr int kModeFile = 2;

// A one-channel 16-bit PSF without its background, stretched to 0..1 in
// CV_32F. False when nothing is left above the background: no PSF to use.
bool RLucyBatch_PsfToFloat(const cv::Mat& psf16, cv::Mat& psf)
{
    cv::Mat grey16;
    double background = 0.0;
    if (!Calculate::Kernel_ToGrey16WithoutBackground(psf16, grey16, background) || cv::countNonZero(grey16) == 0)
        return false;
    cv::Mat asFloat;
    grey16.convertTo(asFloat, CV_32F, 1.0, 0.0);
    cv::normalize(asFloat, psf, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);
    return true;
}

}  // namespace

Dialog_batch_richardsonLucy::Dialog_batch_richardsonLucy(MainWindow* parent)
    : BatchDialog(parent, BatchMemberId::RichardsonLucy), form(new Ui::Dialog_batch_richardsonLucy)
{
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch()), SLOT(LoadParameters()));
}

Dialog_batch_richardsonLucy::~Dialog_batch_richardsonLucy()
{
    delete form;
}

void Dialog_batch_richardsonLucy::LoadParameters()
{
    LoadParametersFile<RLucyBatch>(ListParameters, form->lineEdit_parameters, PsfSourceJudge<RLucyBatch>(4, 7));
}

bool Dialog_batch_richardsonLucy::GetParametersInStructure(const QList<QVariant>& values, RLucyBatch& out)
{
    return RLucyBatch::fromValues(values, out);
}

cv::Mat Dialog_batch_richardsonLucy::Psf_Internal(const RLucyBatch& params)
{
    cv::Mat model, psf;
    Calculate::PSF_FromModel(model, int(5.0 * params.psfsize), kModelProfile);
    RLucyBatch_PsfToFloat(model, psf);
    return psf;
}

bool Dialog_batch_richardsonLucy::Psf_LoadFile(const QString& path, cv::Mat& psf)
{
    // 8 bits to 16 first, then grey: the PSF's levels as a 16-bit image holds them.
    cv::Mat read16;
    return frame.ReadPsfFile16(path, read16) && RLucyBatch_PsfToFloat(read16, psf);
}

bool Dialog_batch_richardsonLucy::CalculateOneImage(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf,
                                                    const RLucyBatch& params)
{
    cv::Mat work;
    if (input.depth() == CV_8U)
        input.convertTo(work, CV_16U, 257.0);
    else
        work = input;
    const double sigma = params.gaussian_filter + 0.3;
    cv::Mat blurred;
    if (sigma > 0.3)
        cv::GaussianBlur(work, blurred, cv::Size(0, 0), sigma, sigma);
    else
        blurred = work;
    const double regularization = params.checkbox_factor ? params.factor : 0.0;
    if (Calculate::Deconvolution_RLucy_Parallel(blurred, output, psf, params.iterations, regularization,
                                                params.gain_percent / 100.0))
        return true;
    frame.Runner().RemoveWaitCursor();
    frame.TextDisplay(QStringLiteral("MEMORY ERROR :   in Deconvolution_RLucy_Parallel "));
    return false;
}

void Dialog_batch_richardsonLucy::ProcessBatch()
{
    RLucyBatch record;
    cv::Mat psf;

    BatchRunSetup setup = RunSetup();
    // The PSF must be at least 5 x 5 and fit in the frame.
    setup.alsoCompatible = [&psf](const cv::Mat& image) {
        return psf.rows >= 5 && psf.cols >= 5 && psf.rows <= image.rows && psf.cols <= image.cols;
    };
    setup.checkParameters = [this, &record]() { return RecordOfParameters(ListParameters, record); };
    // Once per run, not per frame.
    setup.prepare = [this, &record, &psf]() {
        if (record.mode != kModeFile) {
            psf = Psf_Internal(record);
            if (!psf.empty())
                return true;
            frame.TextDisplay(QStringLiteral("ERROR :   in  PSF_FromModel() !"));
            return false;
        }
        if (Psf_LoadFile(record.filename_kernel, psf))
            return true;
        frame.TextDisplay(QStringLiteral("ERROR :   PSF file not found or not loaded !"));
        frame.TextDisplay(QStringLiteral("File is  %1").arg(record.filename_kernel));
        return false;
    };
    setup.step = [this, &record, &psf](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, psf, record);
    };
    frame.Run(setup);
}
