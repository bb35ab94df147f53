#include "batch/Dialog_batch_Vancittert.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "ui_Dialog_batch_Vancittert.h"

Dialog_batch_Vancittert::Dialog_batch_Vancittert(MainWindow* parent)
    : QDialog(parent), mainWindow(parent), form(new Ui::Dialog_batch_Vancittert),
      frame(this, parent, BatchMemberId::VanCittert)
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

Dialog_batch_Vancittert::~Dialog_batch_Vancittert()
{
    delete form;
}

void Dialog_batch_Vancittert::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

void Dialog_batch_Vancittert::LoadParameters()
{
    if (frame.IsBusy())
        return;
    ListParameters.clear();
    form->lineEdit_parameters->clear();
    QString path;
    bool loaded = ParametersFile_LoadWithDialog(VanCittertBatch::fileExtension(),
                                                QStringLiteral(" Load Van Cittert Deconvolution parameters "),
                                                VanCittertBatch::sectionLine(), VanCittertBatch::count(),
                                                ListParameters, path);
    VanCittertBatch record;
    if (loaded && (!VanCittertBatch::fromValues(ListParameters, record) || !record.IsWithinControlRanges())) {
        // Values the Van Cittert dialog could not hold are not taken.
        ListParameters.clear();
        loaded = false;
    }
    if (!loaded) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  Van Cittert Deconvolution parameters not loaded !"));
        return;
    }
    form->lineEdit_parameters->setText(QFileInfo(path).fileName());
    mainWindow->TextDisplay(QStringLiteral("OK :   parameters are loaded !"));
}

void Dialog_batch_Vancittert::LoadFiles()
{
    frame.LoadFiles(ListFiles, ListIsSequence);
}

void Dialog_batch_Vancittert::Exit()
{
    close();
}

bool Dialog_batch_Vancittert::GetParametersInStructure(VanCittertBatch& out)
{
    return VanCittertBatch::fromValues(ListParameters, out);
}

bool Dialog_batch_Vancittert::CalculateOneImage(cv::Mat input, cv::Mat& output, cv::Mat psf1, cv::Mat psf2,
                                                VanCittertBatch params)
{
    int failedPass = 0;
    if (Calculate::VanCittert_PrefilteredPasses(input, output, psf1, psf2, params.prefilter, params.gain / 100.0,
                                                params.iterations, params.iterations2, failedPass,
                                                Calculate::RoiFactor_Get()))
        return true;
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
    const cv::Mat reference = frame.MainImage();
    const bool sequence = frame.SequenceChecked();
    VanCittertBatch record;
    cv::Mat psf1, psf2;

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
        if (ListParameters.size() != VanCittertBatch::count()) {
            mainWindow->TextDisplay(frame.Member().texts.parameterError);
            return false;
        }
        return GetParametersInStructure(record);
    };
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

void Dialog_batch_Vancittert::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_batch_Vancittert::closeEvent(QCloseEvent* event)
{
    frame.CloseRequested(event);
}
