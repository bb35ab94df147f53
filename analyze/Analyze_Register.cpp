// The "Stack" button: the registration switch, the global registration by
// one whole-frame shift per frame, and the output stage of a stacked result
// (colour alignment, resize, levels, the tagged name in "Aligned", the file view).
#include "analyze/Analyze.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>

#include <exception>
#include <functional>

#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/WindowFrame.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "calculate/Calculate_Match.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Analyze.h"
#include "view/Scene.h"

// Ends before any work while a long loop runs. The resize question appears only for entries after
// the first in the list, so an unscaled stack starts at once. The box shows the factor as a
// truncated percentage: 1.5 reads as 150%.
void Analyze::Register_SWITCH_METHOD()
{
    if (busy)
        return;
    if (ui->comboBox_resample->currentIndex() > 0) {
        const double factor = ui->comboBox_resample->currentData().toDouble();
        QMessageBox box(this);
        box.setIcon(QMessageBox::Question);
        WindowFrame_Set(&box, MessageBoxFlags());
        box.setWindowTitle(QStringLiteral("Resize factor is  %1% !").arg(int(factor * 100.0)));
        box.setText(QStringLiteral("Continue for Stack ?"));
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    // The big mode allows no second stack, so its box is unticked before either method runs.
    // Register_Global reads that box later and then puts 0 in the request.
    const bool big = NeedBigModeStack(stream->currentImage);
    if (big)
        ui->checkBox_limit2->setChecked(false);
    if (ui->radioButton_Tiles->isChecked())
        RegisterByTiles_BIG_or_PARALLEL(big);
    else
        Register_Global();
}

// Builds the set of callbacks through which the stacking functions reach the window, so they need
// no widget of their own. The lambdas hold this window and its progress bar by pointer, so a
// report must not outlive the window.
GlobalStackReport Analyze::StackReport()
{
    GlobalStackReport report;
    report.log = [this](const QString& line) { TextDisplay(line); };
    QProgressBar* bar = ui->progressBar_1;
    report.progressStart = [bar](int maximum) { ProgressBar_Start(bar, maximum); };
    report.progressStep = [bar](int value, int every) { ProgressBar_Step(bar, value, every); };
    report.progressStop = [bar] { ProgressBar_Stop(bar); };
    // Reading the stop flag consumes it: the first call after a request gives true and clears it,
    // the next gives false. A stacking loop must therefore act on the first true and not ask again
    // to confirm.
    report.stopRequested = [this] {
        if (!stopRequested)
            return false;
        stopRequested = false;
        return true;
    };
    // changeOverrideCursor swaps the top entry of Qt's cursor stack and pushes nothing, so the
    // arrow shows over the message while the number of restores still due stays the same.
    report.message = [this](const QString& title, const QString& text, bool critical) {
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
        mainWindow->TextDisplayMsgBasic(this, title, text, critical ? QMessageBox::Critical : QMessageBox::Warning);
    };
    return report;
}

namespace {
// One stacking call under the wait cursor, its results handed out.
unsigned StackedUnderWait(const std::function<unsigned(GlobalStackResult&)>& stack, cv::Mat& result,
                          unsigned& secondCount, cv::Mat& second)
{
    WaitCursor cursor;
    GlobalStackResult stacked;
    const unsigned count = stack(stacked);
    // Assigning a cv::Mat shares its reference-counted pixels. The images stay valid after the
    // local result is gone, and nothing is copied.
    result = stacked.image;
    second = stacked.second;
    secondCount = stacked.secondFrames;
    return count;
}
} // namespace

// Serves families 0 and 1 of Register_Global. request.stackingMethod tells them apart: 10 for the
// median, 0 to 2 for the plain stack with its size mode. The return value is the number of frames
// in the main result, and secondCount that of the second one.
unsigned Analyze::RegisterAdd_IncrementalOrBestFrames_MeanOrMedian(cv::Mat& result, const GlobalStackRequest& request,
                                                                   unsigned& secondCount, cv::Mat& second)
{
    return StackedUnderWait(
        [&](GlobalStackResult& stacked) { return GlobalStack_MeanOrMedian(*stream, request, stacked, StackReport()); },
        result, secondCount, second);
}

// The sigma factor is read from the form here and not in Register_Global, so another caller gets
// the value on screen whatever its request holds. The request is const, hence the copy.
unsigned Analyze::RegisterAdd_SigmaClipping(cv::Mat& result, const GlobalStackRequest& request, unsigned& secondCount,
                                            cv::Mat& second)
{
    GlobalStackRequest clipped = request;
    clipped.sigmaFactor = ui->doubleSpinBox_sigma->value();
    return StackedUnderWait(
        [&](GlobalStackResult& stacked) { return GlobalStack_SigmaClipping(*stream, clipped, stacked, StackReport()); },
        result, secondCount, second);
}

// Expects a request with stackingMethod 3, as Register_Global sets it for family 2. The counts and
// images come back as in the mean or median call.
unsigned Analyze::RegisterAdd_IncrementalOrBestFrames_MAX(cv::Mat& result, const GlobalStackRequest& request,
                                                          unsigned& secondCount, cv::Mat& second)
{
    return StackedUnderWait(
        [&](GlobalStackResult& stacked) { return GlobalStack_Maximum(*stream, request, stacked, StackReport()); },
        result, secondCount, second);
}

// Writes straight into the caller's two images and gives no second stack, so it bypasses
// StackedUnderWait and sets its own wait cursor.
unsigned Analyze::StdDeviation_OnePass(const GlobalStackRequest& request, cv::Mat& deviation, cv::Mat& mean)
{
    WaitCursor cursor;
    return GlobalStack_StdDeviationOnePass(*stream, request, deviation, mean, StackReport());
}

// Takes three images that must be ready beforehand. The lambda captures them by reference, which
// holds because StackedUnderWait runs it before returning.
unsigned Analyze::StdDeviation_Calculate(cv::Mat& result, const GlobalStackRequest& request, unsigned& secondCount,
                                         cv::Mat& second, const cv::Mat& low, const cv::Mat& high,
                                         const cv::Mat& mean)
{
    return StackedUnderWait(
        [&](GlobalStackResult& stacked) {
            return GlobalStack_StdDeviationCalculate(*stream, request, stacked, low, high, mean, StackReport());
        },
        result, secondCount, second);
}

// The stacking and export steps begin alike: a clean viewer and log, and
// nothing to do before an analysis.
bool Analyze::StartStepAfterAnalysis()
{
    scene->RemoveOverlayItems();
    StopPlayerIfActive();
    // The log is cleared before the test, so the warning below stays readable.
    TextDisplayClear();
    if (!stream->registered) {
        TextDisplay(QStringLiteral("Warning :   no Analyze done !"));
        return false;
    }
    return true;
}

// Runs in three stages: checks and request, then the stack, then the output. The checks come first
// because a refusal there needs no clean-up, while from SetPlayerEnabled(false) on, each way out
// has to enable the player again.
void Analyze::Register_Global()
{
    if (busy)
        return;
    // cv::Exception derives from std::exception, so an OpenCV failure in any step below also ends
    // in the handler, which gives the player back.
    try {
        if (!StartStepAfterAnalysis())
            return;
        if (stream->CountFramesChecked() < 2) {
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" ERROR "),
                                            QStringLiteral(" < 2 images available or selected ! \nSee Player !"),
                                            QMessageBox::Warning);
            return;
        }
        // The smaller of the flagged frames and the user's limit: 300 flagged with a limit of 200
        // stacks 200, and 80 flagged stacks 80.
        const unsigned N1 = std::min(stream->CountBestFrames(), unsigned(ui->spinBox_limitBest->value()));
        if (N1 < 2) {
            TextDisplay(QStringLiteral("ERROR :  < 2 images for Stacking/Registrer !"));
            return;
        }
        GlobalStackRequest request;
        request.count = N1;
        request.reference = stream->GetReferencePosition_Subpixel();
        request.secondCount = ui->checkBox_limit2->isChecked() ? unsigned(ui->spinBox_limitBest2->value()) : 0u;
        request.stopAllowed = true;

        // The size mode is 0 for the normal frame, 1 for crop and 2 for expand. It becomes 1 or 2
        // only together with request.outputRect, so the two always agree.
        int sizeMode = 0;
        const bool cropWanted = ui->radioButton_cropSize->isChecked();
        const bool expandWanted = ui->radioButton_expandSize->isChecked();
        if (cropWanted || expandWanted) {
            cv::Rect common, enclosing;
            unsigned found = 0;
            // A failure here is not fatal: the stack goes on at normal size. The same happens
            // without a message when the rectangle is too small, under 400 pixels of area for
            // expand (20 x 20) or 100 for crop (10 x 10).
            if (!stream->RectanglesOfAll_BestFrames(common, enclosing, found, N1, true)) {
                TextDisplay(QStringLiteral("Warning in RectanglesOfAll_BestFrames() :  no Expand/Crop Used ! "));
            } else if (expandWanted && enclosing.area() >= 400) {
                sizeMode = 2;
                request.outputRect = enclosing;
            } else if (cropWanted && common.area() >= 100) {
                sizeMode = 1;
                request.outputRect = common;
            }
        }
        // The family picks the stacking function and later goes into the file name: 0 plain, 1
        // median, 2 maximum, 3 sigma. stackingMethod is a separate code meant for the stacking
        // call.
        int family = 0;
        if (ui->radioButton_sigma->isChecked()) {
            family = 3;
            request.stackingMethod = 11;
        } else if (ui->radioButton_maximum->isChecked()) {
            family = 2;
            request.stackingMethod = 3;
        } else if (ui->radioButton_median->isChecked()) {
            family = 1;
            request.stackingMethod = 10;
        } else {
            // Only the plain stack passes its size mode as the method code. The other families
            // carry the size through outputRect alone.
            request.stackingMethod = sizeMode;
        }

        // Decided once, before anything is stacked: nothing is written elsewhere.
        StackOutput output = StackOutput_FromForm();
        if (!StackOutput_Folder(output.folder))
            return;
        output.sizeMode = sizeMode;
        output.family = family;
        // Created after the last early refusal. Being a local object, it is destroyed on each
        // later return and, after an exception, before the handler runs.
        LongLoopGuard loop(this, busy, [this]() { LongLoop_End(); });

        mainWindow->SetPlayerEnabled(false);
        // Cleared before the start, or a stop request left from an earlier run would end this
        // stack at its first query.
        stopRequested = false;
        TextDisplay(QStringLiteral("--->  Please wait :   Global Registration started..."));
        TextDisplay(QStringLiteral(
            "--->  TO STOP :    click the title bar  'Analyze and Register' then press keyboard ' Suppr/Delete ' "));
        // Lets the two lines above be painted before the long call begins. The player is already
        // disabled, so events handled here cannot move the video through it.
        QApplication::processEvents();

        cv::Mat result, second;
        unsigned C2 = 0;
        unsigned C1 = 0;
        switch (family) {
        case 2: C1 = RegisterAdd_IncrementalOrBestFrames_MAX(result, request, C2, second); break;
        case 3: C1 = RegisterAdd_SigmaClipping(result, request, C2, second); break;
        default: C1 = RegisterAdd_IncrementalOrBestFrames_MeanOrMedian(result, request, C2, second); break;
        }
        if (C1 < 2) {
            TextDisplay(QStringLiteral(
                "WARNING :   < 2 images added after Global Registration !  (check also 'select' in the Player)"));
            mainWindow->SetPlayerEnabled(true);
            return;
        }
        TextDisplay(QStringLiteral("---> OK :   Registration of images :  %1").arg(C1));

        const cv::Rect target(stream->target.x, stream->target.y, stream->target.w, stream->target.h);
        // Colour alignment needs three channels and a target of at least 26 pixels of area to
        // measure on.
        if (target.area() >= 26 && stream->currentImage.channels() == 3 && ui->checkBox_alignRGB->isChecked()) {
            output.alignRect = target;
            // The target is in frame coordinates, but a cropped or expanded result starts at
            // outputRect's corner. With the target at x = 400, a corner at 15 gives 385 and one at
            // -20 gives 420.
            if (sizeMode == 1 || sizeMode == 2) {
                output.alignRect.x -= request.outputRect.x;
                output.alignRect.y -= request.outputRect.y;
            }
        }

        QString mainName, secondName;
        if (!StackOutput_Write(result, C1, output, QStringLiteral("ERROR_A :  in SaveMatToFile  writing  %1 "),
                               mainName)) {
            mainWindow->SetPlayerEnabled(true);
            return;
        }
        // The second stack is written after the main one, so if it fails the main file is already
        // on disk.
        if (C2 > 1) {
            TextDisplay(QStringLiteral("---> OK :   Registration of images :  %1").arg(C2));
            if (!StackOutput_Write(second, C2, output, QStringLiteral("ERROR_B :  in SaveMatToFile  writing  %1 "),
                                   secondName)) {
                mainWindow->SetPlayerEnabled(true);
                return;
            }
        }
        QApplication::beep();
        mainWindow->SetPlayerEnabled(true);
        StackOutput_ShowFileView(mainName);
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->SetPlayerEnabled(true);
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Process Error "),
                                        QStringLiteral(" in Register_Global() "), QMessageBox::Critical);
    }
}

// Changes the image in place and sends its messages to the log of this window.
bool Analyze::ProcessImage_AfterRegistration(cv::Mat& image, double factor, const cv::Rect& alignRect)
{
    return StackedImage_AlignAndResize(image, factor, alignRect, [this](const QString& line) { TextDisplay(line); });
}

Analyze::StackOutput Analyze::StackOutput_FromForm() const
{
    StackOutput output;
    output.userText = ui->lineEdit_filenamePrefix->text();
    output.format = ui->comboBox_filenameFormat->currentText();
    output.factor = ui->comboBox_resample->currentData().toDouble();
    // An entry without data converts to 0.0, which is taken as no resize.
    if (output.factor <= 0.0)
        output.factor = 1.0;
    output.normalizePercent = ui->comboBox_NormalizeLevels->currentData().toInt();
    return output;
}

// Gives a folder only if it exists and can be written to. On failure the folder is left empty, so
// no partial path can reach the file name. The path in the message is put together separately
// because the folder may have stayed empty.
bool Analyze::StackOutput_Folder(QString& folder)
{
    folder.clear();
    const QString wanted = QFileInfo(stream->fileName).absolutePath() + QStringLiteral("/Aligned");
    if (!stream->fileName.isEmpty() && OutputDir_Aligned(stream->fileName, true, folder) && !folder.isEmpty()
        && QFileInfo(folder).isDir() && QFileInfo(folder).isWritable())
        return true;
    TextDisplay(QStringLiteral("ERROR :   output folder not created or not writable :   %1").arg(wanted));
    folder.clear();
    return false;
}

// Works on the caller's image in place: align and resize, then levels, then save. writeError must
// contain %1, which takes the file name. The frame count goes into the name.
bool Analyze::StackOutput_Write(cv::Mat& image, unsigned frames, const StackOutput& output,
                                const QString& writeError, QString& name)
{
    if (!ProcessImage_AfterRegistration(image, output.factor, output.alignRect)) {
        TextDisplay(QStringLiteral("ERROR :  in ProcessImage_AfterRegistration() "));
        return false;
    }
    // Levels are normalised only for cropped results and only if a percentage is chosen, 0 meaning
    // none.
    if (output.normalizePercent != 0 && output.sizeMode == 1)
        Calculate::NormalizeLevel(image, output.normalizePercent, 3);
    StackOutputFileName_Build(stream->fileName, output.folder, output.userText, output.sizeMode, output.factor,
                              output.tileSize, frames, output.format, output.family, name);
    if (!SaveMatToFile(image, name, stream->FitsOrientation)) {
        TextDisplay(writeError.arg(name));
        return false;
    }
    TextDisplay(QStringLiteral("---> OK :   File saved :   %1").arg(name));
    // Frees the saved result now, so its memory is available while the second stack is processed.
    image.release();
    return true;
}

// Reads the file back from disk, as StackOutput_Write has released the image. A failure is only a
// warning, because the file is already saved.
void Analyze::StackOutput_ShowFileView(const QString& name)
{
    if (mainWindow->FileView_IsMaxOpened() || mainWindow->FileView_IsOpened(name))
        return;
    cv::Mat image;
    if (!stream->GetFrameFromOneFileFromDisk(image, name, false)) {
        TextDisplay(QStringLiteral("Warning :   FileView not opened for :   %1").arg(name));
        return;
    }
    mainWindow->OpenFileViewGUI_FromFile(image, name);
}
