#include "batch/Dialog_batch_Sharpen.h"

#include <QCloseEvent>
#include <QColor>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

#include <exception>
#include <vector>

#include "app/MainWindow.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_Mask.h"
#include "calculate/Calculate_SharpenChain.h"
#include "io/ContoursFile.h"
#include "io/ProgramFolder.h"
#include "ui_Dialog_batch_Sharpen.h"
#include "view/Scene.h"

namespace {

// Image files that keep 16 bits: 8-bit inputs are sharpened at 16 bits for them.
bool KeepsSixteenBits(const QString& suffix)
{
    return suffix == QLatin1String("png") || suffix == QLatin1String("tif") || suffix == QLatin1String("fit");
}

cv::Mat SixteenBits(const cv::Mat& image)
{
    if (image.depth() != CV_8U)
        return image;
    cv::Mat wide;
    image.convertTo(wide, CV_16U, 257.0);
    return wide;
}

}  // namespace

Dialog_batch_Sharpen::Dialog_batch_Sharpen(MainWindow* parent)
    : QDialog(parent), mainWindow(parent), form(new Ui::Dialog_batch_Sharpen),
      frame(this, parent, BatchMemberId::Sharpen)
{
    form->setupUi(this);
    BatchFrameWidgets widgets = BatchFrameWidgets_Of(form);
    widgets.loadParameters = form->pushButton_LoadParameters;
    frame.SetUp(widgets);

    connect(form->lineEdit_root, SIGNAL(textChanged(QString)), this, SLOT(RootTextChanged(QString)));
    connect(form->pushButton_LoadParameters, SIGNAL(clicked()), this, SLOT(LoadParameters()));
    connect(form->pushButton_Files, SIGNAL(clicked()), this, SLOT(LoadFiles()));
    connect(form->pushButton_NoLocal, SIGNAL(clicked()), this, SLOT(NoLocalProcessing()));
    connect(form->pushButton_Start, SIGNAL(clicked()), this, SLOT(ProcessBatch()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(Exit()));
    connect(form->pushButton_LoadContours, SIGNAL(clicked()), this, SLOT(LoadContoursFile()));
}

Dialog_batch_Sharpen::~Dialog_batch_Sharpen()
{
    delete form;
}

void Dialog_batch_Sharpen::Exit()
{
    close();
}

void Dialog_batch_Sharpen::LoadFiles()
{
    if (!frame.LoadFiles(ListFiles, ListIsSequence) || frame.MainImage().empty())
        return;
    // Contours of an earlier list were checked against another first image.
    NoLocalProcessing();
}

void Dialog_batch_Sharpen::LoadParameters()
{
    if (frame.IsBusy())
        return;
    ListParameters.clear();
    form->lineEdit_parameters->clear();
    QString path;
    bool loaded = ParametersFile_LoadWithDialog(SharpenBatch::fileExtension(), QStringLiteral(" Load Sharpen parameters "),
                                                SharpenBatch::sectionLine(), SharpenBatch::count(), ListParameters,
                                                path);
    SharpenBatch record;
    if (loaded && (!SharpenBatch::fromValues(ListParameters, record) || !record.IsWithinControlRanges())) {
        // Values the sharpen dialog could not hold are not taken.
        ListParameters.clear();
        loaded = false;
    }
    if (!loaded) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  Sharpen parameters not loaded !"));
        return;
    }
    form->lineEdit_parameters->setText(QFileInfo(path).fileName());
    mainWindow->TextDisplay(QStringLiteral("OK :   process parameters are loaded !"));
}

void Dialog_batch_Sharpen::LoadContoursFile()
{
    if (frame.IsBusy())
        return;
    mainWindow->TextDisplayClear();
    LocalProcessing = false;
    const cv::Mat image = frame.MainImage();
    if (image.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Load an image file before Contours..."));
        return;
    }
    const QString name = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Load a File with Contours"),
                                                      ProgramFolder(), QStringLiteral("File(*.qc9)"));
    if (name.isEmpty())
        return;

    int edge = 0, code = 0;
    bool selections = true;
    Calculate::ContoursF read;
    QString edgeWarning;
    if (!ContoursFile_Read(name, edge, read, selections, code, &edgeWarning)) {
        mainWindow->TextDisplay(ContoursFile_ErrorLine(code, name));
        return;
    }
    if (!edgeWarning.isEmpty())
        mainWindow->TextDisplay(edgeWarning);
    std::vector<StructContour> valid;
    int notValid = 0, outside = 0;
    if (!ContoursFile_ToValidContours(read, valid, image, notValid, outside)) {
        mainWindow->TextDisplay(
            QStringLiteral("ERROR :  Contours not valid -> %1  or  outside of image -> %2").arg(notValid).arg(outside));
        ContoursPoints.clear();
        return;
    }
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    mainWindow->TextDisplay(QStringLiteral("Contours loaded :  %1       not loaded :   %2")
                                .arg(valid.size())
                                .arg(read.size() - int(valid.size())));

    GradualEdge = edge;
    ContoursAreSelections = selections;
    ContoursPoints.clear();
    for (const StructContour& contour : valid)
        ContoursPoints.push_back(contour.points);

    // Selections keep the input inside the contours: the mask is inverted.
    cv::Mat mask;
    cv::Rect rect;
    int maskCode = 0;
    if (!Calculate::Contours_CreateMask(image, ContoursPoints, mask, rect, int(GradualEdge), ContoursAreSelections,
                                        maskCode)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   %1   in CreateMask !").arg(maskCode));
        ContoursPoints.clear();
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("OK :  Contours are ready !"));
    ContoursMask = mask;
    ContoursRect = rect;
    form->lineEdit_contours->setText(QFileInfo(name).fileName());
    LocalProcessing = true;
    for (const Calculate::ContourF& contour : ContoursPoints)
        scene->DrawPolygonF(std::vector<QPointF>(contour.begin(), contour.end()), 1, QColor(255, 0, 200), true);
}

void Dialog_batch_Sharpen::NoLocalProcessing()
{
    if (frame.IsBusy())
        return;
    const QString shown = form->lineEdit_contours->text();
    mainWindow->GetScene()->RemoveOverlayItems();
    LocalProcessing = false;
    ContoursPoints.clear();
    form->lineEdit_contours->clear();
    if (!shown.isEmpty())
        mainWindow->TextDisplay(QStringLiteral("Ok :   Contours are unloaded    ( No Local Processing )"));
}

void Dialog_batch_Sharpen::RootTextChanged(QString text)
{
    frame.RootTextChanged(text);
}

bool Dialog_batch_Sharpen::GetParametersInStructure(QList<QVariant> values, SharpenBatch& record)
{
    return SharpenBatch::fromValues(values, record);
}

bool Dialog_batch_Sharpen::ParametersAreDefault(SharpenBatch record, cv::Mat image)
{
    return record.ChainValues().IsNeutral(image.channels());
}

bool Dialog_batch_Sharpen::CalculateOneImage(cv::Mat image, cv::Mat& result, SharpenBatch record, bool localProcessing)
{
    if (ParametersAreDefault(record, image)) {
        image.copyTo(result);
        return true;
    }
    const SharpenChainValues values = record.ChainValues();
    if (!localProcessing) {
        try {
            return Calculate::SharpenChain_Apply(image, result, values);
        } catch (const std::exception&) {
            frame.TextDisplay(QStringLiteral("EXCEPTION ERROR : in CalculateOneImage GlobalnPLEASE CLOSE DIALOG !"));
            return false;
        }
    }
    try {
        cv::Mat local = image.clone();
        cv::Mat blended;
        if (Calculate::SharpenChain_ApplyInMask(image, ContoursRect, ContoursMask, blended, values)
            != Calculate::SharpenMaskResult::Done)
            return false;
        blended.copyTo(local(ContoursRect));
        result = local;
        return true;
    } catch (const std::exception&) {
        frame.TextDisplay(QStringLiteral("EXCEPTION ERROR : in CalculateOneImage Local\nPLEASE CLOSE DIALOG !"));
        return false;
    }
}

void Dialog_batch_Sharpen::ProcessBatch()
{
    const cv::Mat reference = frame.MainImage();
    const bool sequence = frame.SequenceChecked();
    const BatchOutputKind kind = BatchOutputKind_FromText(frame.OutputText());
    const QString suffix = frame.OutputText();
    // Read once: the run keeps what was ready when it started.
    const bool local = LocalProcessing;
    SharpenBatch record;

    BatchRunSetup setup;
    setup.files = ListFiles;
    setup.kind = kind;
    setup.suffix = suffix;
    setup.root = frame.RootText();
    setup.sequence = [sequence]() { return sequence; };
    setup.inputSize = reference.size();
    setup.inputType = reference.type();
    setup.frameSize = reference.size();
    setup.frameChannels = reference.channels();
    setup.checkParameters = [this, &record]() {
        const QList<QVariant> values = ListParameters;
        if (values.size() != SharpenBatch::count() || !GetParametersInStructure(values, record)) {
            mainWindow->TextDisplay(frame.Member().texts.parameterError);
            return false;
        }
        return true;
    };
    // SER frames are 16-bit; image files that keep 16 bits get 16-bit work.
    const bool widen = kind == BatchOutputKind::Ser || (kind == BatchOutputKind::ImageFiles && KeepsSixteenBits(suffix));
    setup.step = [this, &record, local, widen](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(widen ? SixteenBits(image) : image, result, record, local);
    };
    frame.Run(setup);
}

void Dialog_batch_Sharpen::keyPressEvent(QKeyEvent* event)
{
    frame.KeyPressed(event);
}

void Dialog_batch_Sharpen::closeEvent(QCloseEvent* event)
{
    if (!frame.CloseRequested(event))
        return;
    ContoursMask.release();
    ContoursRect = cv::Rect();
}
