// The deep-sky window's run: PROCESS, the analysis, the registration, the
// four stacking methods and the result file with its view.
#include "deepsky/AnalyzeDS.h"

#include <QApplication>

#include <array>
#include <functional>
#include <memory>

#include "app/MainWindow.h"
#include "app/widgets/LongLoopGuard.h"
#include "calculate/Calculate_Rect.h"
#include "detect/DeepSkyStack.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_AnalyzeDS.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {
// Runs the deep-sky work from analysis through registration and stacking to the saved file.
// DoStack_ProcessAll() calls the steps in order, and they share listImagesDS, while canvasRect
// goes to the registration first and then into the stacking request. A reference must have been
// set before, since both analyses refuse to start without one. The long calls into detect/ get a
// Report(), which links them to the log, the event loop and the stop flag. The stacking methods
// all go through RunStack(), which passes a finished image on to be named, written and shown.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

// The callbacks capture this window, so a report must not outlive it. Running the event loop from
// the work is what lets a key press or a close request arrive, and stopRequested is then read
// afresh at each call instead of being copied at the start.
DeepSkyReport AnalyzeDS::Report()
{
    DeepSkyReport report;
    report.log = [this](const QString& line) { TextDisplay(line); };
    report.events = [] { QCoreApplication::processEvents(); };
    report.stopRequested = [this] { return stopRequested; };
    report.errorBox = [this](const QString& title, const QString& text) {
        mainWindow->TextDisplayMsgBasic(this, title, text, QMessageBox::Critical, QPoint(500, 190));
    };
    return report;
}

// Takes the size, sigma factor and canvas as they stand at the moment of the call, so it has to be
// built after the registration has been given canvasRect.
DeepSkyStackRequest AnalyzeDS::StackRequest() const
{
    DeepSkyStackRequest request;
    request.expand = ui->radioButton_expandSize->isChecked();
    request.canvas = canvasRect;
    request.sigmaFactor = ui->doubleSpinBox_sigma->value();
    request.framesInFlight = framesInFlight;
    return request;
}

void AnalyzeDS::DoStack_ProcessAll()
{
    // Events are processed during a run, so PROCESS could be entered a second time; the nested
    // call ends here.
    if (busy)
        return;
    if (!StreamLoaded()) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("Warning :   Open a List Of Files (sequence) or a Video !"));
        return;
    }
    mainWindow->StopPlayerIfActive();
    // Both flags may still be set from an earlier run and would make this one skip registration
    // and stacking.
    stopRequested = false;
    analysisReduced = false;
    // The player stays where it is while the run reads the stream.
    Player* player = mainWindow->GetPlayer();
    // The earlier state is kept so that a player locked before the run stays locked after it.
    const bool playerWasLocked = player->IsLocked();
    player->LockPlayerAndSlots(true);
    {
        // While it lives: buttons off, a close waits, Delete stops.
        LongLoopGuard loop(this, busy);
        DoAnalyze();
        // DoAnalyze() returns nothing; a stop or a calibration mismatch is passed on through these
        // two flags.
        if (!stopRequested && !analysisReduced)
            DoRegister();
        if (!stopRequested && !analysisReduced)
            DoStack_Switch();
    }
    player->LockPlayerAndSlots(playerWasLocked);
    LongLoop_End();
}

void AnalyzeDS::DoAnalyze()
{
    if (!StreamLoaded()) {
        TextDisplay(QStringLiteral("Warning :   Open a List of Files ( sequence) or a Video !"));
        return;
    }
    if (ui->radioButton_align3Stars->isChecked()) {
        DoAnalyze3Stars();
        return;
    }
    if (!listImagesDS.referenceIsValid) {
        TextDisplay(QStringLiteral("STOPPED :   No REFERENCE image available !"));
        return;
    }
    Progress_Start(5);
    const cv::Rect R = Calculate::Mat_GetRect(stream->currentImage);
    // The lambda is called on the spot, so the wait cursor lasts just as long as the analysis and
    // the outcome can still be const.
    const DeepSkyRun run = [&] {
        WaitCursor wait;
        return DeepSky_AnalyzeGlobal(*stream, listImagesDS, referenceFrame, R, ui->spinBox_wantStars->value(),
                                     Report(), framesInFlight);
    }();
    // A calibration mismatch is the one outcome that blocks the later steps through this flag; a
    // stop by the user travels in stopRequested.
    analysisReduced = run == DeepSkyRun::CalibrationMismatch;
    Progress_Step();
}

void AnalyzeDS::DoAnalyze3Stars()
{
    if (!listImagesDS.referenceIsValid) {
        TextDisplay(QStringLiteral("STOPPED :   REFERENCE image not available or not defined !"));
        return;
    }
    Progress_Start(5);
    const cv::Rect R = Calculate::Mat_GetRect(stream->currentImage);
    // The order counts: Validate3Stars() may have exchanged star2 and star3 so that star2 belongs
    // to vertex B, and their search areas moved with them.
    const std::array<cv::Rect, 3> search = {star1.searchRect, star2.searchRect, star3.searchRect};
    // The overlay is emptied before each drawing, so triangles of successive frames do not pile
    // up.
    const auto drawn = [this](const StructTriangle& t) {
        scene->RemoveOverlayItems();
        scene->DrawTriangle(t, 0, QColor(255, 0, 255), true);
    };
    const DeepSkyRun run = [&] {
        WaitCursor wait;
        return DeepSky_Analyze3Stars(*stream, listImagesDS, referenceFrame, R, search, Report(), drawn,
                                     framesInFlight);
    }();
    analysisReduced = run == DeepSkyRun::CalibrationMismatch;
    Progress_Step();
}

bool AnalyzeDS::Find3Stars(cv::Mat image, cv::Rect r1, cv::Rect r2, cv::Rect r3, cv::Point2d& p1, cv::Point2d& p2,
                           cv::Point2d& p3)
{
    // The points go in with the caller's values and are written back even when the search fails,
    // so the return value must be checked before they are used.
    std::array<cv::Point2d, 3> points = {p1, p2, p3};
    const bool found = DeepSky_Find3Stars(image, {r1, r2, r3}, points);
    p1 = points[0];
    p2 = points[1];
    p3 = points[2];
    return found;
}

void AnalyzeDS::DoRegister()
{
    if (!StreamLoaded()) {
        TextDisplay(QStringLiteral("Warning :   Open a List of Files (sequence) or a Video !"));
        return;
    }
    // At least two valid frames are needed, as a single one has nothing to be aligned with.
    if (!listImagesDS.referenceIsValid || listImagesDS.CountValid() <= 1) {
        TextDisplay(QStringLiteral("STOPPED :   DoRegister() not possible !"));
        return;
    }
    {
        WaitCursor wait;
        QCoreApplication::processEvents();
        DeepSky_Register(listImagesDS, canvasRect, Report());
    }
    Progress_Step();
}

void AnalyzeDS::DoStack_Switch()
{
    if (!StreamLoaded()) {
        TextDisplay(QStringLiteral("Warning :   Open a List Of Files (sequence) or a Video !"));
        return;
    }
    // With none of the four buttons checked, nothing is stacked.
    if (ui->radioButton_mean->isChecked())
        DoStack_Mean();
    else if (ui->radioButton_median->isChecked())
        DoStack_Median();
    else if (ui->radioButton_maximum->isChecked())
        DoStack_Maximum();
    else if (ui->radioButton_sigma->isChecked())
        DoStack_Sigma();
}

void AnalyzeDS::RunStack(const std::function<bool(DeepSkyStackResult&)>& method, bool finishFirst, bool finish)
{
    DeepSkyStackResult result;
    bool made = false;
    {
        WaitCursor wait;
        made = method(result);
    }
    // After a failure nothing is saved and the progress bar is left where it stood.
    if (!made)
        return;
    if (finishFirst)
        Progress_Finish();
    // The outcome of the save is not looked at here, so the bar also finishes after a failed save,
    // whose message is already in the log.
    SaveStack_End(result.image, result.wanted, result.stacked);
    if (finish)
        Progress_Finish();
}

void AnalyzeDS::DoStack_Mean()
{
    RunStack([this](DeepSkyStackResult& r) { return DeepSkyStack_Mean(*stream, listImagesDS, StackRequest(), r, Report()); },
             false, true);
}

void AnalyzeDS::DoStack_Mean_sansPonderation()
{
    // This mean leaves the progress bar as it is.
    RunStack(
        [this](DeepSkyStackResult& r) {
            return DeepSkyStack_MeanUnweighted(*stream, listImagesDS, StackRequest(), r, Report());
        },
        false, false);
}

void AnalyzeDS::DoStack_Median()
{
    RunStack(
        [this](DeepSkyStackResult& r) { return DeepSkyStack_Median(*stream, listImagesDS, StackRequest(), r, Report()); },
        false, true);
}

void AnalyzeDS::DoStack_Maximum()
{
    RunStack(
        [this](DeepSkyStackResult& r) { return DeepSkyStack_Maximum(*stream, listImagesDS, StackRequest(), r, Report()); },
        false, true);
}

void AnalyzeDS::DoStack_Sigma()
{
    RunStack(
        [this](DeepSkyStackResult& r) {
            // Sigma stacking is the one method given a callback to step the bar; it also finishes
            // the bar before the save.
            return DeepSkyStack_Sigma(*stream, listImagesDS, StackRequest(), r, Report(), [this] { Progress_Step(); });
        },
        true, false);
}

int AnalyzeDS::StdDeviation_OnePass(cv::Mat& deviation, cv::Mat& mean)
{
    WaitCursor wait;
    return int(DeepSky_StdDeviationOnePass(*stream, listImagesDS, StackRequest(), deviation, mean, Report()));
}

int AnalyzeDS::StdDeviation_Calculate(cv::Mat& result, cv::Mat low, cv::Mat high, cv::Mat mean)
{
    // The matrices come in by value, but a cv::Mat copy shares its pixels, so no image data is
    // duplicated.
    WaitCursor wait;
    return int(
        DeepSky_StdDeviationCalculate(*stream, listImagesDS, StackRequest(), result, low, high, mean, Report()));
}

bool AnalyzeDS::SaveStack_End(cv::Mat result, unsigned int wanted, unsigned int stacked)
{
    QString folder;
    if (!OutputDir_Aligned(stream->fileName, true, folder)) {
        TextDisplay(QStringLiteral("ERROR ;   to save output file !"));
        return false;
    }
    // A prefix "M31" and 12 reference triangles give "M31_tr12"; three-star mode holds one
    // triangle and so gives "_tr1".
    const QString text = ui->lineEdit_filenamePrefix->text() + QStringLiteral("_tr")
                         + QString::number(listImagesDS.referenceTriangles.size());
    // Same numbers as in the parameter file, 0 mean to 3 sigma; -1 stays when no button is
    // checked.
    int method = -1;
    if (ui->radioButton_sigma->isChecked())
        method = 3;
    else if (ui->radioButton_maximum->isChecked())
        method = 2;
    else if (ui->radioButton_median->isChecked())
        method = 1;
    else if (ui->radioButton_mean->isChecked())
        method = 0;
    QString name;
    // Expanded size is passed as 2 here, while the parameter record stores it as 1.
    StackOutputFileName_Build(stream->fileName, folder, text, ui->radioButton_expandSize->isChecked() ? 2 : 0, 1.0,
                              0, stacked, ui->comboBox_filenameFormat->currentText(), method, name);
    if (!SaveMatToFile(result, name, stream->FitsOrientation)) {
        TextDisplay(QStringLiteral("ERROR :   in SaveMatToFile  writing  %1 ").arg(name));
        return false;
    }
    QApplication::beep();
    // Must follow the write, because the view reads the file back from disk.
    OpenFileView_EndProcess(name);
    // The wanted count comes first: 40 wanted and 37 stacked reads "40 / 37".
    TextDisplay(QStringLiteral("OK :   STACKED images  %1 / %2  ").arg(wanted).arg(stacked));
    TextDisplay(QStringLiteral("File saved   %1").arg(name));
    return true;
}

void AnalyzeDS::OpenFileView_EndProcess(QString fileName)
{
    // Returns without a message when no more views may open or this file already has one.
    if (mainWindow->FileView_IsMaxOpened() || mainWindow->FileView_IsOpened(fileName))
        return;
    cv::Mat image;
    // Showing what was read back, not the image in memory, means the view reflects the saved file.
    // A failed read gives a warning and the save still counts as done.
    if (stream->GetFrameFromOneFileFromDisk(image, fileName, false))
        mainWindow->OpenFileViewGUI_FromFile(image, fileName);
    else
        TextDisplay(QStringLiteral("Warning :   FileView not opened for :   %1").arg(fileName));
}
