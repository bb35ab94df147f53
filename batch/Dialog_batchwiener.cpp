#include "batch/Dialog_batchwiener.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_WienerChain.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batchwiener.h"

namespace {
// The modes of a ".qd1" file this batch can run.
constexpr int kModeModel = 1;
constexpr int kModeFile = 2;
}  // namespace

Dialog_batchwiener::Dialog_batchwiener(MainWindow* parent)
    : QDialog(parent), mainWindow(parent), form(new Ui::Dialog_batchwiener), frame(this, parent, BatchMemberId::Wiener)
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

Dialog_batchwiener::~Dialog_batchwiener()
{
    delete form;
}

void Dialog_batchwiener::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void Dialog_batchwiener::LoadParameters()
{
    if (frame.IsBusy())
        return;
    ListParameters.clear();
    form->lineEdit_parameters->clear();
    QString path;
    bool loaded = ParametersFile_LoadWithDialog(WienerBatch::fileExtension(),
                                                QStringLiteral(" Load Wiener-Deconvolution parameters "),
                                                WienerBatch::sectionLine(), WienerBatch::count(), ListParameters, path);
    WienerBatch record;
    if (loaded && (!GetParametersInStructure(ListParameters, record) || !record.IsWithinControlRanges())) {
        // Values the Wiener panel could not hold are not taken.
        ListParameters.clear();
        loaded = false;
    }
    if (!loaded) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  Wiener-Deconvolution parameters not loaded !"));
        return;
    }
    // The mode as written: the record reads any unknown mode as the model.
    const int mode = ListParameters.at(2).toInt();
    if (mode == kModeModel) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("INFO :   mode with internal PSF kernel."));
    } else if (mode == kModeFile) {
        const QString psf = ListParameters.at(5).toString();
        if (!QFileInfo(psf).isFile()) {
            ListParameters.clear();
            mainWindow->TextDisplayClear();
            mainWindow->TextDisplay(QStringLiteral("WARNING :  not found a PSF file required in parameters !"));
            mainWindow->TextDisplay(psf);
            return;
        }
        mainWindow->TextDisplay(QStringLiteral("INFO :   PSF file is    %1").arg(psf));
    } else {
        ListParameters.clear();
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("WARNING :  parameters not loaded."));
        mainWindow->TextDisplay(QStringLiteral("Mode PSF drawn on image not supported for Batch !"));
        return;
    }
    form->lineEdit_parameters->setText(QFileInfo(path).fileName());
    mainWindow->TextDisplay(QStringLiteral("OK :   parameters are loaded !"));
}

void Dialog_batchwiener::LoadFiles()
{
    frame.LoadFiles(ListFiles, ListIsSequence);
}

void Dialog_batchwiener::Exit()
{
    close();
}

bool Dialog_batchwiener::GetParametersInStructure(const QList<QVariant>& values, WienerBatch& out)
{
    return WienerBatch::fromValues(values, out);
}

int Dialog_batchwiener::KernelRadius(double psfSize)
{
    return Calculate::PSF_DeconvolutionRadius(psfSize);
}

cv::Mat Dialog_batchwiener::KernelFromModel(int radius, int profile)
{
    cv::Mat model, kernel;
    Calculate::WienerChain_Kernel(Calculate::PSF_FromModel(model, radius, profile), kernel);
    return kernel;
}

bool Dialog_batchwiener::KernelFromFile(cv::Mat& kernel, const QString& path)
{
    cv::Mat psf;
    return frame.ReadPsfFile16(path, psf) && Calculate::WienerChain_Kernel(psf, kernel);
}

bool Dialog_batchwiener::CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat kernel,
                                           const WienerBatch& parameters)
{
    WienerChainValues values = parameters.ChainValues(kernel);
    values.regionFactor = Calculate::RoiFactor_Get();
    const bool ok = Calculate::WienerChain_Apply(input, output, values);
    if (!ok) {
        frame.Runner().RemoveWaitCursor();
        frame.TextDisplay(QStringLiteral("MEMORY ERROR :   in Deconvolution_Wiener_Parallel "));
    }
    return ok;
}

void Dialog_batchwiener::ProcessBatch()
{
    const cv::Mat reference = frame.MainImage();
    const bool sequence = frame.SequenceChecked();
    WienerBatch record;
    cv::Mat kernel;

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
    // The kernel fits the image: 5 x 5 at least, and no larger than it.
    setup.alsoCompatible = [&kernel](const cv::Mat& image) {
        return kernel.rows >= 5 && kernel.cols >= 5 && kernel.rows <= image.rows && kernel.cols <= image.cols;
    };
    setup.checkParameters = [this, &record]() {
        const QList<QVariant> values = ListParameters;
        if (!GetParametersInStructure(values, record)) {
            mainWindow->TextDisplay(frame.Member().texts.parameterError);
            return false;
        }
        return true;
    };
    setup.prepare = [this, &record, &kernel]() {
        if (record.mode == kModeFile) {
            // Read again at every run: the file may have changed since Load P.
            if (KernelFromFile(kernel, record.filename_kernel))
                return true;
            frame.TextDisplay(QStringLiteral("ERROR :   PSF file not found or not loaded !"));
            frame.TextDisplay(QStringLiteral("File is  %1").arg(record.filename_kernel));
            return false;
        }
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

void Dialog_batchwiener::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_batchwiener::closeEvent(QCloseEvent* event)
{
    frame.CloseRequested(event);
}
