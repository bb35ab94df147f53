/*
 * Runs a Richardson-Lucy deconvolution over a batch with one PSF for the whole run. ProcessBatch
 * puts the hooks for checking, preparing and computing into a BatchRunSetup and gives it to
 * frame.Run. The hooks share a record and a PSF by reference: the check fills the record from
 * ListParameters, the preparation needs that record to build the PSF, and the size test and the
 * per-image step need that PSF.
 */
#include "batch/Dialog_batch_richardsonLucy.h"

#include "app/MainWindow.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_RLucyChain.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batch_richardsonLucy.h"

namespace {

// The mode of a ".qd2" file with a PSF image file.
constexpr int kModeFile = 2;

}  // namespace

Dialog_batch_richardsonLucy::Dialog_batch_richardsonLucy(MainWindow* parent)
    : BatchDialog(parent, BatchMemberId::RichardsonLucy), form(new Ui::Dialog_batch_richardsonLucy)
{
    // Must come first: setupUi creates the widgets that BatchFrameWidgets_Of takes from the form.
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch()), SLOT(LoadParameters()));
}

Dialog_batch_richardsonLucy::~Dialog_batch_richardsonLucy()
{
    // The form only points to the widgets; they are children of the dialog, which destroys them
    // itself.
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
    cv::Mat psf;
    // The call's own result is dropped here; ProcessBatch judges the model by whether the matrix
    // is empty.
    Calculate::RLucyChain_Kernel(Calculate::PSF_DeconvolutionModel(params.psfsize), psf);
    return psf;
}

bool Dialog_batch_richardsonLucy::Psf_LoadFile(const QString& path, const cv::Size& largest, cv::Mat& psf)
{
    // 8 bits to 16 first, then grey: the PSF's levels as a 16-bit image holds them.
    cv::Mat read16;
    // The kernel step runs only after a successful read, so one false covers both failures.
    return frame.ReadPsfFile16(path, largest, read16) && Calculate::RLucyChain_Kernel(read16, psf);
}

bool Dialog_batch_richardsonLucy::CalculateOneImage(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf,
                                                    const RLucyBatch& params)
{
    RLucyChainValues values = params.ChainValues(psf);
    // The record does not supply this factor; it is fetched anew for each image.
    values.regionFactor = Calculate::RoiFactor_Get();
    if (Calculate::RLucyChain_Apply(input, output, values))
        return true;
    frame.Runner().RemoveWaitCursor();
    frame.TextDisplay(QStringLiteral("MEMORY ERROR :   in Deconvolution_RLucy_Parallel "));
    return false;
}

void Dialog_batch_richardsonLucy::ProcessBatch()
{
    // The hooks below keep references to these two locals, so they must not be called after this
    // method returns.
    RLucyBatch record;
    cv::Mat psf;

    BatchRunSetup setup = RunSetup();
    // The PSF must be at least 5 x 5 and fit in the frame.
    setup.alsoCompatible = [&psf](const cv::Mat& image) {
        // Evaluated at call time, so it needs the prepared PSF. With 640 x 480 images a 31 x 31
        // PSF passes, while 3 x 3 or 481 rows fails; an empty one has 0 rows and fails too.
        return psf.rows >= 5 && psf.cols >= 5 && psf.rows <= image.rows && psf.cols <= image.cols;
    };
    setup.checkParameters = [this, &record]() { return RecordOfParameters(ListParameters, record); };
    // Once per run, not per frame.
    setup.prepare = [this, &record, &psf, frames = setup.inputSize]() {
        // Every mode other than kModeFile takes the model. The frames value was copied from
        // inputSize when the hook was made and caps the size of a PSF file.
        if (record.mode != kModeFile) {
            psf = Psf_Internal(record);
            if (!psf.empty())
                return true;
            frame.TextDisplay(QStringLiteral("ERROR :   in  PSF_FromModel() !"));
            return false;
        }
        if (Psf_LoadFile(record.filename_kernel, frames, psf))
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
