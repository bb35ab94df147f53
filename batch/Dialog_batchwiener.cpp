#include "batch/Dialog_batchwiener.h"

#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batchwiener.h"

namespace {
// The ring code of the model PSF the Wiener tools use.
constexpr int kModelProfile = 30;
// The mode of a ".qd1" file with a PSF image file.
constexpr int kModeFile = 2;

// A 16-bit grey kernel without its background, as floats summing to 1;
// empty when nothing is left above the background.
cv::Mat UnitKernelWithoutBackground(const cv::Mat& grey16)
{
    cv::Mat level;
    double background = 0.0;
    if (!Calculate::Kernel_ToGrey16WithoutBackground(grey16, level, background) || cv::countNonZero(level) == 0)
        return cv::Mat();
    return Calculate::Kernel_NormalizeToFloat(level);
}
}  // namespace

Dialog_batchwiener::Dialog_batchwiener(MainWindow* parent)
    : BatchDialog(parent, BatchMemberId::Wiener), form(new Ui::Dialog_batchwiener)
{
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch()), SLOT(LoadParameters()));
}

Dialog_batchwiener::~Dialog_batchwiener()
{
    delete form;
}

void Dialog_batchwiener::LoadParameters()
{
    LoadParametersFile<WienerBatch>(ListParameters, form->lineEdit_parameters, PsfSourceJudge<WienerBatch>(2, 5));
}

bool Dialog_batchwiener::GetParametersInStructure(const QList<QVariant>& values, WienerBatch& out)
{
    return WienerBatch::fromValues(values, out);
}

int Dialog_batchwiener::KernelRadius(double psfSize)
{
    return int(5.0 * psfSize);
}

cv::Mat Dialog_batchwiener::KernelFromModel(int radius, int profile)
{
    cv::Mat model;
    Calculate::PSF_FromModel(model, radius, profile);
    return UnitKernelWithoutBackground(model);
}

bool Dialog_batchwiener::KernelFromFile(cv::Mat& kernel, const QString& path)
{
    cv::Mat k;
    if (!frame.ReadPsfFile16(path, k))
        return false;
    if (k.channels() > 1) {
        cv::Mat grey;
        cv::cvtColor(k, grey, k.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
        k = grey;
    }
    const cv::Mat unit = UnitKernelWithoutBackground(k);
    if (unit.empty())
        return false;
    kernel = unit;
    return true;
}

bool Dialog_batchwiener::CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat kernel,
                                           const WienerBatch& parameters)
{
    cv::Mat work = input;
    if (input.depth() == CV_8U)
        input.convertTo(work, CV_16U, 257.0);
    const double sigma = parameters.gaussian_filter + 0.3;
    // A new image: the input may be shared with the caller's.
    cv::Mat source;
    if (sigma > 0.3)
        cv::GaussianBlur(work, source, cv::Size(0, 0), sigma, sigma);
    else
        source = work;
    const float K = static_cast<float>(Calculate::Wiener_NoiseFactorToK(parameters.noisefactor));
    const bool ok = Calculate::Deconvolution_Wiener_Parallel(source, output, kernel, K, parameters.gain_percent / 100.0);
    if (!ok) {
        frame.Runner().RemoveWaitCursor();
        frame.TextDisplay(QStringLiteral("MEMORY ERROR :   in Deconvolution_Wiener_Parallel "));
    }
    return ok;
}

void Dialog_batchwiener::ProcessBatch()
{
    WienerBatch record;
    cv::Mat kernel;

    BatchRunSetup setup = RunSetup();
    // The kernel fits the image: 5 x 5 at least, and no larger than it.
    setup.alsoCompatible = [&kernel](const cv::Mat& image) {
        return kernel.rows >= 5 && kernel.cols >= 5 && kernel.rows <= image.rows && kernel.cols <= image.cols;
    };
    setup.checkParameters = [this, &record]() { return RecordOfParameters(ListParameters, record); };
    setup.prepare = [this, &record, &kernel]() {
        if (record.mode == kModeFile) {
            // Read again at every run: the file may have changed since Load P.
            if (KernelFromFile(kernel, record.filename_kernel))
                return true;
            frame.TextDisplay(QStringLiteral("ERROR :   PSF file not found or not loaded !"));
            frame.TextDisplay(QStringLiteral("File is  %1").arg(record.filename_kernel));
            return false;
        }
        kernel = KernelFromModel(KernelRadius(record.psfsize), kModelProfile);
        if (!kernel.empty())
            return true;
        frame.TextDisplay(QStringLiteral("ERROR :   in  PSF_FromModel() !"));
        return false;
    };
    setup.step = [this, &record, &kernel](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, kernel, record);
    };
    frame.Run(setup);
}
