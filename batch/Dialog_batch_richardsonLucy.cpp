#include "batch/Dialog_batch_richardsonLucy.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_RLucyChain.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batch_richardsonLucy.h"

namespace {

// Where the PSF comes from: the model, or an image file.
constexpr int kModeModel = 1;
constexpr int kModeFile = 2;

}  // namespace

Dialog_batch_richardsonLucy::Dialog_batch_richardsonLucy(MainWindow* parent)
    : QDialog(parent), form(new Ui::Dialog_batch_richardsonLucy), mainWindow(parent),
      frame(this, parent, BatchMemberId::RichardsonLucy)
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

Dialog_batch_richardsonLucy::~Dialog_batch_richardsonLucy()
{
    delete form;
}

void Dialog_batch_richardsonLucy::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void Dialog_batch_richardsonLucy::LoadParameters()
{
    if (frame.IsBusy())
        return;
    ListParameters.clear();
    form->lineEdit_parameters->clear();
    QString path;
    bool loaded = ParametersFile_LoadWithDialog(RLucyBatch::fileExtension(),
                                                QStringLiteral(" Load RLucy Deconvolution parameters "),
                                                RLucyBatch::sectionLine(), RLucyBatch::count(), ListParameters, path);
    RLucyBatch record;
    if (loaded && (!GetParametersInStructure(ListParameters, record) || !record.IsWithinControlRanges())) {
        // Values the Richardson-Lucy panel could not hold are not taken.
        ListParameters.clear();
        loaded = false;
    }
    if (!loaded) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  RLucy-Deconvolution parameters not loaded !"));
        return;
    }

    const int mode = ListParameters.at(4).toInt();
    if (mode != kModeModel && mode != kModeFile) {
        ListParameters.clear();
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("WARNING :  parameters not loaded."));
        mainWindow->TextDisplay(QStringLiteral("Mode PSF drawn on image not supported for Batch !"));
        return;
    }
    if (mode == kModeModel) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("INFO :   mode with internal PSF kernel."));
    } else {
        const QString kernel = ListParameters.at(7).toString();
        if (kernel.isEmpty() || !QFileInfo(kernel).isFile()) {
            ListParameters.clear();
            mainWindow->TextDisplayClear();
            mainWindow->TextDisplay(QStringLiteral("WARNING :  not found a PSF file required in parameters !"));
            mainWindow->TextDisplay(QStringLiteral("%1").arg(kernel));
            return;
        }
        mainWindow->TextDisplay(QStringLiteral("INFO :   PSF file is    %1").arg(kernel));
    }
    form->lineEdit_parameters->setText(QFileInfo(path).fileName());
    mainWindow->TextDisplay(QStringLiteral("OK :   parameters are loaded !"));
}

void Dialog_batch_richardsonLucy::LoadFiles()
{
    frame.LoadFiles(ListFiles, ListIsSequence);
}

void Dialog_batch_richardsonLucy::Exit()
{
    close();
}

bool Dialog_batch_richardsonLucy::GetParametersInStructure(const QList<QVariant>& values, RLucyBatch& out)
{
    return RLucyBatch::fromValues(values, out);
}

cv::Mat Dialog_batch_richardsonLucy::Psf_Internal(const RLucyBatch& params)
{
    cv::Mat psf;
    Calculate::RLucyChain_Kernel(Calculate::PSF_DeconvolutionModel(params.psfsize), psf);
    return psf;
}

bool Dialog_batch_richardsonLucy::Psf_LoadFile(const QString& path, cv::Mat& psf)
{
    // 8 bits to 16 first, then grey: the PSF's levels as a 16-bit image holds them.
    cv::Mat read16;
    return frame.ReadPsfFile16(path, read16) && Calculate::RLucyChain_Kernel(read16, psf);
}

bool Dialog_batch_richardsonLucy::CalculateOneImage(const cv::Mat& input, cv::Mat& output, const cv::Mat& psf,
                                                    const RLucyBatch& params)
{
    RLucyChainValues values = params.ChainValues(psf);
    values.regionFactor = Calculate::RoiFactor_Get();
    if (Calculate::RLucyChain_Apply(input, output, values))
        return true;
    frame.Runner().RemoveWaitCursor();
    frame.TextDisplay(QStringLiteral("MEMORY ERROR :   in Deconvolution_RLucy_Parallel "));
    return false;
}

void Dialog_batch_richardsonLucy::ProcessBatch()
{
    const cv::Mat reference = frame.MainImage();
    const bool sequence = frame.SequenceChecked();
    RLucyBatch record;
    cv::Mat psf;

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
    // The PSF must be at least 5 x 5 and fit in the frame.
    setup.alsoCompatible = [&psf](const cv::Mat& image) {
        return psf.rows >= 5 && psf.cols >= 5 && psf.rows <= image.rows && psf.cols <= image.cols;
    };
    setup.checkParameters = [this, &record]() {
        if (ListParameters.size() != RLucyBatch::count()) {
            mainWindow->TextDisplay(frame.Member().texts.parameterError);
            return false;
        }
        return GetParametersInStructure(ListParameters, record);
    };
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

void Dialog_batch_richardsonLucy::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_batch_richardsonLucy::closeEvent(QCloseEvent* event)
{
    frame.CloseRequested(event);
}
