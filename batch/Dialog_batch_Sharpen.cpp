/*
 * Applies the values of a sharpen parameter file to the images of a list, over the whole picture
 * or through a mask made from contours. LoadContoursFile checks the contours against the first
 * image, builds ContoursMask and ContoursRect and then sets LocalProcessing; NoLocalProcessing,
 * which a new list also calls, clears that flag again. ProcessBatch hands the frame two callbacks:
 * the check turns ListParameters into a record, and the step passes that record to
 * CalculateOneImage. So the check has to run before the first step, and the files have to be
 * loaded before the contours.
 */
#include "batch/Dialog_batch_Sharpen.h"

#include <QColor>
#include <QFileInfo>

#include <exception>
#include <vector>

#include "app/MainWindow.h"
#include "app/widgets/ContoursFileDialogs.h"
#include "calculate/Calculate_Mask.h"
#include "calculate/Calculate_SharpenChain.h"
#include "io/ContoursFile.h"
#include "ui_Dialog_batch_Sharpen.h"
#include "view/Scene.h"

namespace {

// Image files that keep 16 bits: 8-bit inputs are sharpened at 16 bits for them.
bool KeepsSixteenBits(const QString& suffix)
{
    // The comparison is case-sensitive and expects the suffix without its dot.
    return suffix == QLatin1String("png") || suffix == QLatin1String("tif") || suffix == QLatin1String("fit");
}

cv::Mat SixteenBits(const cv::Mat& image)
{
    if (image.depth() != CV_8U)
        return image;
    cv::Mat wide;
    // 257 stretches the 8-bit range over the full 16-bit one: 0 stays 0, 128 becomes 32896 and 255
    // becomes 65535.
    image.convertTo(wide, CV_16U, 257.0);
    return wide;
}

}  // namespace

Dialog_batch_Sharpen::Dialog_batch_Sharpen(MainWindow* parent)
    : BatchDialog(parent, BatchMemberId::Sharpen), form(new Ui::Dialog_batch_Sharpen)
{
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch()), SLOT(LoadParameters()));
    connect(form->pushButton_NoLocal, SIGNAL(clicked()), this, SLOT(NoLocalProcessing()));
    connect(form->pushButton_LoadContours, SIGNAL(clicked()), this, SLOT(LoadContoursFile()));
}

Dialog_batch_Sharpen::~Dialog_batch_Sharpen()
{
    // This frees the struct of pointers; the widgets themselves are children of the dialog and are
    // destroyed by Qt.
    delete form;
}

void Dialog_batch_Sharpen::FilesLoaded()
{
    NoLocalProcessing();
}

void Dialog_batch_Sharpen::LoadParameters()
{
    // Values the sharpen dialog could not hold are not taken.
    LoadParametersFile<SharpenBatch>(ListParameters, form->lineEdit_parameters);
}

void Dialog_batch_Sharpen::LoadContoursFile()
{
    if (frame.IsBusy())
        return;
    mainWindow->TextDisplayClear();
    // Switched off before anything can fail: a cancelled dialog, a file without usable contours or
    // a failed mask all return with the batch set to whole images.
    LocalProcessing = false;
    const cv::Mat image = frame.MainImage();
    if (image.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Load an image file before Contours..."));
        return;
    }
    ContoursFileContents file;
    if (!ContoursFile_ChooseAndRead(this, file, [this](const QString& line) { mainWindow->TextDisplay(line); }))
        return;
    if (!file.edgeWarning.isEmpty())
        mainWindow->TextDisplay(file.edgeWarning);
    std::vector<StructContour> valid;
    int notValid = 0, outside = 0;
    if (!ContoursFile_ToValidContours(file.contours, valid, image, notValid, outside)) {
        mainWindow->TextDisplay(
            QStringLiteral("ERROR :  Contours not valid -> %1  or  outside of image -> %2").arg(notValid).arg(outside));
        ContoursPoints.clear();
        return;
    }
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    // The difference is taken between ints because valid.size() is unsigned: 12 contours in the
    // file and 9 valid ones are reported as 9 loaded and 3 not loaded.
    mainWindow->TextDisplay(QStringLiteral("Contours loaded :  %1       not loaded :   %2")
                                .arg(valid.size())
                                .arg(file.contours.size() - int(valid.size())));

    GradualEdge = file.gradualEdge;
    ContoursAreSelections = file.selections;
    ContoursPoints.clear();
    for (const StructContour& contour : valid)
        ContoursPoints.push_back(contour.points);

    // Selections keep the input inside the contours: the mask is inverted.
    cv::Mat mask;
    cv::Rect rect;
    int maskCode = 0;
    // The edge width loses its fraction here, 2.7 becomes 2. The mask goes into locals first, so
    // ContoursMask and ContoursRect change only after success.
    if (!Calculate::Contours_CreateMask(image, ContoursPoints, mask, rect, int(GradualEdge), ContoursAreSelections,
                                        maskCode)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   %1   in CreateMask !").arg(maskCode));
        ContoursPoints.clear();
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("OK :  Contours are ready !"));
    ContoursMask = mask;
    ContoursRect = rect;
    form->lineEdit_contours->setText(QFileInfo(file.fileName).fileName());
    LocalProcessing = true;
    // One item for all contours: a file may hold very many, and the scene
    // clears its items one by one.
    std::vector<std::vector<QPointF>> outlines;
    outlines.reserve(ContoursPoints.size());
    for (const Calculate::ContourF& contour : ContoursPoints)
        outlines.emplace_back(contour.begin(), contour.end());
    scene->DrawPolygonsF(outlines, 1, QColor(255, 0, 200), true);
}

void Dialog_batch_Sharpen::NoLocalProcessing()
{
    if (frame.IsBusy())
        return;
    // Read before the box is cleared, so that the message appears only if a contour file was
    // shown; a new list without contours stays silent.
    const QString shown = form->lineEdit_contours->text();
    mainWindow->GetScene()->RemoveOverlayItems();
    LocalProcessing = false;
    ContoursPoints.clear();
    form->lineEdit_contours->clear();
    if (!shown.isEmpty())
        mainWindow->TextDisplay(QStringLiteral("Ok :   Contours are unloaded    ( No Local Processing )"));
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
    // The image arrives here already widened if the output needs it, so even an unchanged copy has
    // the depth the output expects.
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
        // The copy writes into local's own pixels only while blended has the size and type of that
        // rectangle; otherwise OpenCV would allocate a new matrix and local would stay as it was.
        // A rectangle reaching outside the image throws and ends in the catch below.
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
    // Read once: the run keeps what was ready when it started.
    const bool local = LocalProcessing;
    // Both callbacks hold this local by reference: the check fills it, the step reads it, so it
    // must outlive the run.
    SharpenBatch record;

    BatchRunSetup setup = RunSetup();
    setup.checkParameters = [this, &record]() { return RecordOfParameters(ListParameters, record); };
    // SER frames are 16-bit; image files that keep 16 bits get 16-bit work.
    const BatchOutputKind kind = setup.kind;
    const bool widen =
        kind == BatchOutputKind::Ser || (kind == BatchOutputKind::ImageFiles && KeepsSixteenBits(setup.suffix));
    setup.step = [this, &record, local, widen](const cv::Mat& image, cv::Mat& result) {
        return CalculateOneImage(widen ? SixteenBits(image) : image, result, record, local);
    };
    frame.Run(setup);
}

void Dialog_batch_Sharpen::Closed()
{
    ContoursMask.release();
    ContoursRect = cv::Rect();
}
