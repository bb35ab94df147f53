/*
 * Takes a list of images through up to four optional steps, chosen from the controls when the run
 * starts. ProcessBatch builds a BatchRunSetup with two lambdas: checkParameters fills a local
 * Steps record and may refuse the run, and step carries one image through the chosen operations.
 * Both refer to the same record, so the checks must pass before the first image is handled. The
 * contrast values come from ListParameters, which outlives a run, while the other settings are
 * read afresh from the form each time.
 */
#include "batch/Dialog_batch_Local_Contrast.h"

#include <QMessageBox>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "calculate/Calculate_BatchSteps.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_LocalContrastChain.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Roi.h"
#include "ui_Dialog_batch_Local_Contrast.h"
#include "view/Scene.h"

namespace {
// Ceiling on width times height, reached for instance by 20000 x 12500. The 250 in the message of
// CalculateOneImage_Resize is written separately and must be changed with it.
constexpr double kLargestOutputPixels = 250000000.0;
}  // namespace

Dialog_batch_Local_Contrast::Dialog_batch_Local_Contrast(MainWindow* parent)
    : BatchSwitchDialog(parent, BatchMemberId::LocalContrast), form(new Ui::Dialog_batch_Local_Contrast)
{
    // Everything below uses the widgets made here, so this call comes first. The slots are named
    // in strings that Qt resolves at run time: a renamed slot still compiles but is no longer
    // connected.
    form->setupUi(this);
    SetUpFrame(BatchFrameWidgets_Of(form), SLOT(ProcessBatch_Switch()), SLOT(LoadParametersLC()));
    connect(form->pushButton_ResetResize, SIGNAL(clicked()), this, SLOT(ResetResize()));
    connect(form->pushButton_ClearParameters, SIGNAL(clicked()), this, SLOT(ClearParametersLC()));
}

Dialog_batch_Local_Contrast::~Dialog_batch_Local_Contrast()
{
    // Frees only the Ui structure; the widgets are children of the dialog and go with it.
    delete form;
}

// The judge lambda decides whether a file's values are accepted. It tests in order: the values
// must convert to a record, the second one must not be 0, and all must lie within the control
// ranges.
void Dialog_batch_Local_Contrast::LoadParametersLC()
{
    const auto judge = [this](const QList<QVariant>& values) {
        LocalContrastParams record;
        if (!LocalContrastParams::fromValues(values, record))
            return BatchParametersVerdict::NotLoaded;
        // QList::value gives an invalid QVariant for an absent index, which toInt reads as 0, so
        // this lookup cannot run past the end.
        if (values.value(1).toInt() == 0) {
            mainWindow->TextDisplay(QStringLiteral("Warning :  Parameters in file are resetted !"));
            return BatchParametersVerdict::Refused;
        }
        // Values the local contrast panel could not hold (a hand-edited file) are not taken.
        return LocalContrastParams::IsWithinControlRanges(values) ? BatchParametersVerdict::Taken
                                                                  : BatchParametersVerdict::NotLoaded;
    };
    LoadParametersFile<LocalContrastParams>(ListParameters, form->lineEdit_parameters, judge);
}

// The list and the displayed name are cleared together: ProcessBatch looks only at the list, so
// clearing the text alone would leave the contrast step active.
void Dialog_batch_Local_Contrast::ClearParametersLC()
{
    ListParameters.clear();
    form->lineEdit_parameters->clear();
}

void Dialog_batch_Local_Contrast::ResetResize()
{
    // 100 is the exact value at which ProcessBatch leaves the resize out.
    form->doubleSpinBox_resize->setValue(100.0);
}

bool Dialog_batch_Local_Contrast::GetParametersInStructure(QList<QVariant> list, LocalContrastBatch& out)
{
    return LocalContrastParams::fromValues(list, out);
}

bool Dialog_batch_Local_Contrast::CalculateOneImage_LC(cv::Mat image, cv::Mat& out, LocalContrastBatch values)
{
    return Calculate::LocalContrastChain_Apply(image, out, values.ChainValues());
}

bool Dialog_batch_Local_Contrast::CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out, int maxShift, cv::Rect region)
{
    return Calculate::AlignRGB_Batch(image, out, maxShift, region);
}

bool Dialog_batch_Local_Contrast::CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out, int maxShift)
{
    return CalculateOneImage_AlignRGB(image, out, maxShift, cv::Rect());
}

// The shift limit of 15 equals the default in Steps, and the empty rectangle is what the
// whole-image option passes as well.
bool Dialog_batch_Local_Contrast::CalculateOneImage_AlignRGB(cv::Mat image, cv::Mat& out)
{
    return CalculateOneImage_AlignRGB(image, out, 15, cv::Rect());
}

// Checks the target before any resizing: 2 x 2 is accepted, 1 x 500 is refused. It reports only
// the reason; the step in ProcessBatch adds the file name.
bool Dialog_batch_Local_Contrast::CalculateOneImage_Resize(cv::Mat image, cv::Mat& out, int width, int height)
{
    if (width < 2 || height < 2) {
        frame.TextDisplay(QStringLiteral("RESIZE ERROR :   output image is too small ! "));
        return false;
    }
    if (Calculate::Size_Exceeds(width, height, kLargestOutputPixels)) {
        frame.TextDisplay(QStringLiteral("RESIZE ERROR :   output image is too large !   > %1 Mpixels !").arg(250));
        return false;
    }
    return Calculate::Resize_ToSize(image, out, width, height, cv::INTER_LINEAR);
}

void Dialog_batch_Local_Contrast::ProcessBatch(BatchOutputKind kind)
{
    // Copying the Mat copies only its header and shares the pixels, which keeps them alive for the
    // checks below.
    const cv::Mat reference = frame.MainImage();

    // The steps are settled once, at the start, from the controls.
    struct Steps {
        bool align = false;
        int maxShift = 15;
        cv::Rect region;
        bool contrast = false;
        LocalContrastBatch contrastValues;
        bool resize = false;
        int width = 0, height = 0;
        bool autoLevels = false;
    } steps;

    // The lambdas below hold references and a pointer to locals of this method, so they must not
    // be called after it returns.
    BatchRunSetup setup = RunSetup(kind);
    // The run reads setup's frame size once its checks have passed.
    BatchRunSetup* run = &setup;
    setup.checkParameters = [this, &steps, &reference, run]() {
        // Either button turns alignment on; with the whole-image one, steps.region stays empty.
        steps.align = form->radioButton_whole->isChecked() || form->radioButton_roi->isChecked();
        steps.maxShift = form->spinBoxShift->value();
        if (form->radioButton_roi->isChecked()) {
            Scene* scene = mainWindow->GetScene();
            // An empty text means the region is accepted. The tests form one chain, so only the
            // first failure is shown, and the size and border tests run only on a rectangle that
            // GetROI has delivered.
            QString refusal;
            if (!scene || !scene->GetROI(steps.region))
                refusal = QStringLiteral("Draw an area (ROI) before auto 'Align' mode !\n");
            else if (!Calculate::Rect_CheckSizeAndRatio(steps.region, 20, 5))
                refusal = QStringLiteral("ROI is small or too thin.\n\nDraw another ROI !");
            else if (Calculate::Rect_IsNearMatBorder(reference, steps.region, 10))
                refusal = QStringLiteral("ROI is near edge  (< 10 pix.).\n\nDraw another ROI !");
            if (!refusal.isEmpty()) {
                QMessageBox::warning(this, QStringLiteral("User warning"), refusal, QMessageBox::Ok);
                return false;
            }
        }
        if (!ListParameters.isEmpty()) {
            // A record that does not convert or has strength 0 drops only this step, with a
            // warning; the others still run.
            steps.contrast = GetParametersInStructure(ListParameters, steps.contrastValues)
                             && steps.contrastValues.strength != 0;
            if (!steps.contrast)
                frame.TextDisplay(QStringLiteral("Warning :    Local Contrast cannot done ! "));
        }
        const double factor = form->doubleSpinBox_resize->value();
        // The control holds a percentage: 50 is passed on below as 0.5 in both directions. The
        // target size comes from the reference image and is then used for every image, whatever
        // its own size.
        steps.resize = factor != 100.0;
        if (steps.resize) {
            Calculate::Resize_NewSize(reference, factor / 100.0, factor / 100.0, steps.width, steps.height);
            // Written through the pointer because setup was filled before the target size was
            // known. Without a resize, the size given by RunSetup stays.
            run->frameSize = cv::Size(steps.width, steps.height);
        }
        steps.autoLevels = form->checkBox_autoLevels->isChecked();
        // Reached also when contrast was the only step asked for and has just been dropped.
        if (!steps.align && !steps.contrast && !steps.resize && !steps.autoLevels) {
            mainWindow->TextDisplayClear();
            frame.TextDisplay(QStringLiteral("Warning :   Batch methods parameters : nothing to do !"));
            return false;
        }
        return true;
    };
    const bool video = kind != BatchOutputKind::ImageFiles;
    setup.step = [this, &steps, video](const cv::Mat& image, cv::Mat& result) {
        const QString name = frame.Runner().CurrentFile();
        // Shares the input's pixels. Each step writes to a Mat of its own and replaces work only
        // on success, so a failed step passes on the last good image.
        cv::Mat work = image;
        // Counts the steps that succeeded. If alignment fails and contrast works, done is 1 and
        // the image is still delivered; if each chosen step fails, it stays 0.
        int done = 0;
        if (steps.align) {
            cv::Mat aligned;
            if (CalculateOneImage_AlignRGB(work, aligned, steps.maxShift, steps.region)) {
                work = aligned;
                ++done;
            } else {
                frame.TextDisplay(QStringLiteral("Warning :  AlignRGB not done for :  %1 ").arg(name));
            }
        }
        if (steps.contrast) {
            cv::Mat contrasted;
            if (CalculateOneImage_LC(work, contrasted, steps.contrastValues)) {
                work = contrasted;
                ++done;
            } else {
                frame.TextDisplay(QStringLiteral("Warning :  Local Contrast not done for :  %1 ").arg(name));
            }
        }
        if (steps.resize) {
            cv::Mat resized;
            // For image files a failed resize is only a warning, and the image goes on at its old
            // size.
            if (CalculateOneImage_Resize(work, resized, steps.width, steps.height)) {
                work = resized;
                ++done;
            } else {
                frame.TextDisplay(QStringLiteral("Warning :  Resize not done for :   %1").arg(name));
                // A frame of the wrong size never goes into a video made for the target.
                if (video)
                    return false;
            }
        }
        // Levelling has no failure path here, so with it on the image is delivered even when done
        // is 0. Without it, an image that no step changed is reported as failed.
        if (steps.autoLevels) {
            cv::Mat levelled;
            Calculate::AutoLevels_Inner(work, levelled);
            work = levelled;
        } else if (done == 0) {
            return false;
        }
        result = work;
        return true;
    };
    frame.Run(setup);
}
