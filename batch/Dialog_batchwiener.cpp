/*
 * Runs a Wiener deconvolution over a batch with one kernel for the whole run. ProcessBatch fills a
 * BatchRunSetup with hooks and passes it to frame.Run. The parameter check turns ListParameters
 * into a record, the preparation makes the kernel from that record, and the size test and the
 * per-image step then read the kernel, so the hooks depend on that order.
 */
#include "batch/Dialog_batchwiener.h"

#include "app/MainWindow.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_WienerChain.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batchwiener.h"

namespace {
// The mode of a ".qd1" file with a PSF image file.
constexpr int kModeFile = 2;
}  // namespace

Dialog_batchwiener::Dialog_batchwiener(MainWindow* parent)
    : BatchDialog(parent, BatchMemberId::Wiener), form(new Ui::Dialog_batchwiener)
{
    // The widgets exist only after setupUi, and the next call collects them from the form.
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
    // By the 5 x size rule, a size of 2.5 gives 12.5, cut to 12.
    return Calculate::PSF_DeconvolutionRadius(psfSize);
}

cv::Mat Dialog_batchwiener::KernelFromModel(int radius, int profile)
{
    cv::Mat model, kernel;
    // ProcessBatch does not pass through here: it takes its model from PSF_DeconvolutionModel, so
    // a change here does not alter the batch's kernel.
    Calculate::WienerChain_Kernel(Calculate::PSF_FromModel(model, radius, profile), kernel);
    return kernel;
}

bool Dialog_batchwiener::KernelFromFile(cv::Mat& kernel, const QString& path, const cv::Size& largest)
{
    // The file's levels go into a matrix of their own, so a failed read does not touch the
    // caller's kernel.
    cv::Mat psf;
    return frame.ReadPsfFile16(path, largest, psf) && Calculate::WienerChain_Kernel(psf, kernel);
}

bool Dialog_batchwiener::CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat kernel,
                                           const WienerBatch& parameters)
{
    // Input and kernel arrive by value, but a cv::Mat copy shares its pixels, so writing into
    // either would change the caller's data.
    WienerChainValues values = parameters.ChainValues(kernel);
    values.regionFactor = Calculate::RoiFactor_Get();
    const bool ok = Calculate::WienerChain_Apply(input, output, values);
    if (!ok) {
        // The wait cursor goes before the message is logged; the false returned below reports the
        // failure to the caller.
        frame.Runner().RemoveWaitCursor();
        frame.TextDisplay(QStringLiteral("MEMORY ERROR :   in Deconvolution_Wiener_Parallel "));
    }
    return ok;
}

void Dialog_batchwiener::ProcessBatch()
{
    // Both locals are captured by reference and must outlive every hook call, which holds while
    // frame.Run is on the stack.
    WienerBatch record;
    cv::Mat kernel;

    BatchRunSetup setup = RunSetup();
    // The kernel fits the image: 5 x 5 at least, and no larger than it.
    setup.alsoCompatible = [&kernel](const cv::Mat& image) {
        // A 5 x 5 kernel passes on a 5 x 5 image; a 7 x 7 one does not. A kernel never filled has
        // 0 rows and is refused.
        return kernel.rows >= 5 && kernel.cols >= 5 && kernel.rows <= image.rows && kernel.cols <= image.cols;
    };
    setup.checkParameters = [this, &record]() { return RecordOfParameters(ListParameters, record); };
    setup.prepare = [this, &record, &kernel, frames = setup.inputSize]() {
        if (record.mode == kModeFile) {
            // Read again at every run: the file may have changed since Load P.
            if (KernelFromFile(kernel, record.filename_kernel, frames))
                return true;
            frame.TextDisplay(QStringLiteral("ERROR :   PSF file not found or not loaded !"));
            frame.TextDisplay(QStringLiteral("File is  %1").arg(record.filename_kernel));
            return false;
        }
        // Reached for every mode but kModeFile; here the call's result, not the matrix, decides
        // whether the run may go on.
        if (Calculate::WienerChain_Kernel(Calculate::PSF_DeconvolutionModel(record.psfsize), kernel))
            return true;
        frame.TextDisplay(QStringLiteral("ERROR :   in  PSF_FromModel() !"));
        return false;
    };
    setup.step = [this, &record, &kernel](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(image, result, kernel, record);
    };
    frame.Run(setup);
}
