/*
 * Runs a dialog's computation from a deep copy of the current image and leaves either the result
 * or that copy in the main window's stream. Control passes from Request, Run or a drawn rectangle
 * through the coalescer to RunGuarded and the dialog's callback, which reports back through
 * ComputeAndShow or the Show methods; these set currentImage and the buttons. wholeImageMode
 * steers the next run, wholeImageResult records what the shown one covered. TakeInitialImage must
 * come before a run. Ok and RestoreInitial set finished, which stops later runs and tells Close
 * that nothing is left to restore.
 */
#include "dialogs/ImageDialogSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>

#include "app/MainWindow.h"
#include "app/widgets/CoalescedRecompute.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ToolRegion.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Inverse of the x 257 widening, which maps 0..255 onto the full 0..65535: 200 becomes 51400 and
// comes back as 200. A computed value in between is rounded by convertTo, so 51500 (200.39) also
// gives 200.
constexpr double kTo8Bits = 1.0 / 257.0;

// Watches the dialog's close: Close() runs before the dialog's own
// closeEvent, however the close came.
class CloseWatcher : public QObject
{
public:
    // The dialog is the QObject parent, so the watcher is deleted with it and needs no owner of
    // its own.
    CloseWatcher(QDialog* dialog, std::function<void()> onClose) : QObject(dialog), onClose(std::move(onClose))
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && onClose)
            onClose();
        // The base filter returns false, so the close event still reaches the dialog after onClose
        // has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose;
};

}  // namespace

ImageDialogSession::ImageDialogSession(QDialog* dialog, MainWindow* mainWindow, Settings settings)
    : QObject(dialog), dialog(dialog), mainWindow(mainWindow), settings(std::move(settings))
{
    // Runs pass through this one coalescer and end in RunGuarded, so the finished check and the
    // exception handling cover them whatever asked for them.
    recompute = new CoalescedRecompute([this] { RunGuarded(); }, this);
    new CloseWatcher(dialog, [this] { Close(); });
}

ImageDialogSession::~ImageDialogSession() = default;

// ---- Opening ----

void ImageDialogSession::Lock()
{
    mainWindow->ToolWindow_LockMainWindow();
    mainWindow->MenuBar_EnableContextualActionAll(false);
    // Has to follow the call that turns all the actions off, or the dialog's own would be lost
    // with the rest.
    for (int action : settings.contextActions)
        mainWindow->MenuBar_EnableContextualAction(action, true);
    if (settings.locksPlayer && mainWindow->GetOpenedStream()->IsStreamLoaded()) {
        mainWindow->StopPlayerIfActive();
        mainWindow->SetPlayerEnabled(false);
    }
}

// Also runs again from OpenFile, so the flags and the region canvas of the previous image are
// cleared before the new one is looked at.
void ImageDialogSession::TakeInitialImage()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    inputWas8Bits = false;
    wholeImageResult = false;
    regionCanvas.release();
    if (settings.work8BitsAs16 && !stream->currentImage.empty() && stream->currentImage.depth() == CV_8U) {
        if (!settings.conversionLine.isEmpty())
            mainWindow->TextDisplay(settings.conversionLine);
        cv::Mat wide;
        // Widened into a separate Mat, so other holders of the 8-bit pixels are not changed.
        stream->currentImage.convertTo(wide, CV_16U, 257.0);
        stream->currentImage = wide;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
        mainWindow->GetVisu()->ResetLevels_NoDisplay();
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        inputWas8Bits = true;
    }
    initialImage.release();
    // A clone, since later results replace or share currentImage while initialImage must keep its
    // pixels. With nothing loaded it stays empty, which the undo and restore steps test for.
    if (!stream->currentImage.empty())
        initialImage = stream->currentImage.clone();
    // Mat assignment shares the pixels: writing into secondImage in place would also change the
    // source of the next computation.
    if (settings.initialIsSecondImage)
        stream->secondImage = initialImage;
}

void ImageDialogSession::ClearViewer()
{
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
}

bool ImageDialogSession::DecideWholeImage()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    wholeImageAllowed = current.empty() || ToolRegion_WholeImageAllowed(current, settings.roiFactor);
    return wholeImageAllowed;
}

void ImageDialogSession::SetRegionMode(bool region)
{
    Scene* scene = mainWindow->GetScene();
    wholeImageMode = !region;
    // Dropped before a new one is made; otherwise calling this twice in region mode would start
    // two runs for one drawn rectangle.
    if (rectangleConnection)
        disconnect(rectangleConnection);
    rectangleConnection = QMetaObject::Connection();
    if (region) {
        scene->SetDrawingMode(7, settings.regionMinSize, settings.regionMaxSize);
        if (settings.runOnRectangle)
            rectangleConnection = connect(scene, &Scene::signal_RectDrawingFinishedByUser, this, [this] { Run(); });
    } else {
        scene->SetDrawingMode(0, settings.wholeMinSize, 99999);
    }
}

// ---- Recomputation ----

void ImageDialogSession::Request()
{
    recompute->Request();
}

void ImageDialogSession::Run()
{
    // Through the coalescer, so that a run never starts inside another one.
    recompute->Request();
    // Makes the run synchronous: when the request can start at once, its result is in place as
    // this returns, which DoAll relies on.
    recompute->Flush();
}

void ImageDialogSession::Flush()
{
    recompute->Flush();
}

void ImageDialogSession::Drop()
{
    recompute->Drop();
}

// Entry point of the coalesced runs. Does nothing before SetRun, or after Ok or Cancel, when
// initialImage has been released. OpenCV errors and std::bad_alloc both derive from
// std::exception, so they end here and do not escape into the event loop.
void ImageDialogSession::RunGuarded()
{
    if (!run || finished)
        return;
    try {
        run();
    } catch (const std::exception&) {
        // Override cursors form a stack, and the interrupted computation may have left several on
        // it, so it is emptied completely.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        if (!settings.exceptionLine.isEmpty())
            mainWindow->TextDisplay(settings.exceptionLine);
    }
}

// ---- What a run shows ----

bool ImageDialogSession::GetRegion(cv::Rect& roi)
{
    if (!ToolRegion_Get(mainWindow, dialog, settings.regionWarning, roi, settings.regionWarningTitle,
                        static_cast<QMessageBox::Icon>(settings.regionWarningIcon)))
        return false;
    // A rectangle drawn on another image than the initial one is no region of it.
    const cv::Rect inside = roi & cv::Rect(0, 0, initialImage.cols, initialImage.rows);
    // Keeps the part that lies on the image: a 200 x 200 rectangle at (900, 700) on a 1000 x 800
    // image becomes 100 x 100. With no overlap the area is 0 and the method fails without a
    // message; the caller must not use roi then.
    if (inside.area() <= 0)
        return false;
    roi = inside;
    return true;
}

void ImageDialogSession::SetEnabled(QWidget* widget, bool on)
{
    if (widget)
        widget->setEnabled(on);
}

void ImageDialogSession::CheckPreview(bool enabled)
{
    if (!roles.preview)
        return;
    // Signals are held back so that a slot connected to the box does not start a Preview step in
    // the middle of a run. The earlier blocking state is put back afterwards, in case the caller
    // had already blocked them.
    const bool blocked = roles.preview->blockSignals(true);
    roles.preview->setChecked(true);
    roles.preview->setEnabled(enabled);
    roles.preview->blockSignals(blocked);
}

// Expects the caller to have put the result in the stream's currentImage already; this part sets
// the buttons and the flag and displays it.
void ImageDialogSession::ShowResult(bool whole)
{
    // Ok only for a whole-image result; Do All offered for a region one.
    SetEnabled(roles.ok, whole);
    SetEnabled(roles.doAll, !whole);
    SetEnabled(roles.saveAs, true);
    SetEnabled(roles.reset, true);
    CheckPreview(true);
    wholeImageResult = whole;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

void ImageDialogSession::ShowNeutral()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (!initialImage.empty())
        mainWindow->Set_CurrentImageAndInfos(initialImage, false, false);
    if (!stream->currentImage.empty())
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    // The canvas is no longer what is shown, so the next region result starts from a fresh clone.
    regionCanvas.release();
    CheckPreview(false);
    SetEnabled(roles.ok, false);
    SetEnabled(roles.doAll, false);
    SetEnabled(roles.saveAs, false);
    SetEnabled(roles.reset, false);
}

void ImageDialogSession::ShowWholeResult(const cv::Mat& result)
{
    mainWindow->GetOpenedStream()->currentImage = result;
    regionCanvas.release();
    ShowResult(true);
}

// result must have the size of roi, because it is written in place into that part of the canvas;
// roi must lie inside the initial image, as GetRegion ensures.
void ImageDialogSession::ShowRegionResult(const cv::Rect& roi, const cv::Mat& result, bool coversWholeChange)
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The initial image with only the rectangle replaced; the canvas of the
    // last region is reused while it is still the current image.
    const bool reuse = !regionCanvas.empty() && stream->currentImage.data == regionCanvas.data &&
                       regionCanvas.size() == initialImage.size() && regionCanvas.type() == initialImage.type();
    // Reuse needs the same pixel buffer, size and type, which shows that currentImage is still the
    // last canvas. Then undoing the previous rectangle is enough: after a 300 x 300 region on a
    // 4000 x 3000 image, 90,000 pixels are copied back, not 12 million.
    if (reuse)
        initialImage(regionLast).copyTo(regionCanvas(regionLast));
    else
        regionCanvas = initialImage.clone();
    result.copyTo(regionCanvas(roi));
    // Must match what was just written to the canvas, since the next call restores exactly this
    // rectangle.
    regionLast = roi;
    stream->currentImage = regionCanvas;
    ShowResult(coversWholeChange);
}

void ImageDialogSession::ShowFailure(const QString& line)
{
    if (!line.isEmpty())
        mainWindow->TextDisplay(line);
    // ShowNeutral leaves this flag as it was, so a failed run clears it here.
    wholeImageResult = false;
    ShowNeutral();
}

void ImageDialogSession::DisplayAndFeedHistogram(const cv::Mat& image)
{
    mainWindow->Block_SignalDataToHistogram(true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(image, true, false);
    mainWindow->Block_SignalDataToHistogram(false);
    mainWindow->Emit_SignalDataToHistogram(image, false);
}

bool ImageDialogSession::ComputeAndShow(
    const std::function<bool(const cv::Mat& source, cv::Mat& result, bool whole)>& compute, const QString& failedWhole,
    const QString& failedRegion)
{
    // Read once, so that the source given to compute and the way its result is shown agree even if
    // the mode changes meanwhile.
    const bool whole = wholeImageMode;
    cv::Rect roi(0, 0, initialImage.cols, initialImage.rows);
    if (!whole && !GetRegion(roi))
        return false;
    cv::Mat result;
    bool done;
    {
        // The inner scope ends the wait cursor before the result or the failure is shown.
        WaitCursor cursor;
        // initialImage(roi) is a view on the initial pixels, not a copy. compute must not write
        // into its source, or later runs and Cancel would start from damaged data.
        done = compute(whole ? initialImage : initialImage(roi), result, whole);
    }
    if (!done) {
        ShowFailure(whole ? failedWhole : failedRegion);
        return false;
    }
    if (whole)
        ShowWholeResult(result);
    else
        ShowRegionResult(roi, result);
    return true;
}

// ---- Steps ----

void ImageDialogSession::Preview()
{
    // What the user asked for, whatever a waiting run does to the box.
    const bool after = roles.preview && roles.preview->isChecked();
    // A waiting run may end in CheckPreview, which ticks the box again. If the user has just
    // unticked it, after is false, the run sets it to true, and the lines below untick it silently
    // so that the initial image is shown as asked.
    Flush();
    if (roles.preview && roles.preview->isChecked() != after) {
        const bool blocked = roles.preview->blockSignals(true);
        roles.preview->setChecked(after);
        roles.preview->blockSignals(blocked);
    }
    if (after) {
        DisplayAndFeedHistogram(mainWindow->GetOpenedStream()->currentImage);
        // Brings back the button state that fits the kept result, as ShowResult had set it;
        // nothing is computed again here.
        SetEnabled(roles.ok, wholeImageResult);
        SetEnabled(roles.doAll, !wholeImageResult);
    } else {
        DisplayAndFeedHistogram(initialImage);
        SetEnabled(roles.ok, false);
        SetEnabled(roles.doAll, false);
    }
}

void ImageDialogSession::DoAll()
{
    // A waiting request would only repeat work, as the run below uses the controls' present values
    // over the whole image.
    Drop();
    const bool mode = wholeImageMode;
    wholeImageMode = true;
    mainWindow->Block_SignalDataToHistogram(true);
    Run();
    mainWindow->Block_SignalDataToHistogram(false);
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    // Reached even when the computation throws a std::exception, because RunGuarded catches it.
    // The mode returns to region, but wholeImageResult stays true after a whole result, so Ok
    // remains available.
    wholeImageMode = mode;
}

void ImageDialogSession::Ok(bool resultTo8Bits)
{
    // Brings the result up to date with the last control change before it goes into the undo step.
    Flush();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    scene->SetDrawingMode(0, 0, 99999);
    if (inputWas8Bits) {
        // The undo step must hold the image at its original depth. Without resultTo8Bits the step
        // goes from an 8-bit image to a 16-bit one.
        initialImage.convertTo(initialImage, CV_8U, kTo8Bits);
        if (resultTo8Bits && !stream->currentImage.empty()) {
            cv::Mat narrow;
            stream->currentImage.convertTo(narrow, CV_8U, kTo8Bits);
            stream->currentImage = narrow;
            mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
            mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
            mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
        }
    }
    // Compares nothing: a step is added whenever there was an initial image, even if no run
    // changed it. A failed save is logged and the dialog still closes with the result kept.
    if (!initialImage.empty() &&
        !mainWindow->GetUndoRedoHistory()->AddStep(initialImage, stream->currentImage))
        mainWindow->TextDisplay(QStringLiteral("ERROR :   undo step not saved !"));
    mainWindow->UndoRedo_UpdateButtons();
    // Set before close(), which leads to Close() through the watcher; with finished still false,
    // Close() would restore the initial image over the accepted result.
    finished = true;
    initialImage.release();
    regionCanvas.release();
    dialog->close();
}

void ImageDialogSession::RestoreInitial()
{
    // A waiting run is dropped, not flushed, as its result would be thrown away at once.
    Drop();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (inputWas8Bits) {
        // Exact, because initialImage holds untouched multiples of 257.
        initialImage.convertTo(initialImage, CV_8U, kTo8Bits);
        if (!settings.cancelConversionLine.isEmpty())
            mainWindow->TextDisplay(settings.cancelConversionLine);
    }
    if (!initialImage.empty()) {
        stream->currentImage.release();
        mainWindow->Set_CurrentImageAndInfos(initialImage, false, false);
        if (settings.cancelResetsLevels)
            mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    }
    initialImage.release();
    regionCanvas.release();
    // Keeps Close() from restoring a second time and RunGuarded from computing on the released
    // image.
    finished = true;
}

void ImageDialogSession::Cancel()
{
    RestoreInitial();
    dialog->close();
}

void ImageDialogSession::SaveAs()
{
    Flush();
    // An enabled Do All button stands for a region result on show, so a dialog without that role
    // is never asked the question.
    if (roles.doAll && roles.doAll->isEnabled()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral(" Only ROI processed ! "), QString(),
                        QMessageBox::Yes | QMessageBox::Cancel, dialog,
                        Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        box.setInformativeText(QStringLiteral(" Save anyway ? "));
        box.setDefaultButton(QMessageBox::Yes);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    QString chosen;
    if (mainWindow->SaveMatToFile_withDialog(dialog, stream->currentImage, stream->fileName, chosen))
        mainWindow->TextDisplay(QStringLiteral("File saved :  %1").arg(chosen));
    else
        mainWindow->TextDisplay(QStringLiteral("WARNING : file not saved"));
}

void ImageDialogSession::SaveParameters()
{
    Flush();
    if (saveParameters)
        saveParameters();
}

void ImageDialogSession::LoadParameters()
{
    Flush();
    if (loadParameters)
        loadParameters();
}

std::function<void(const QString&)> ImageDialogSession::Logger() const
{
    // Captures the window pointer and not this, so the returned function does not depend on the
    // session's lifetime.
    MainWindow* window = mainWindow;
    return [window](const QString& line) { window->TextDisplay(line); };
}

bool ImageDialogSession::HasImage() const
{
    return !mainWindow->GetOpenedStream()->currentImage.empty();
}

bool ImageDialogSession::OpenFile(const QString& fileName)
{
    Flush();
    if (!mainWindow->GetDisplayOneFileFromDisk(fileName)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :  loading %1").arg(fileName));
        return false;
    }
    mainWindow->RecentAdjustForCurrentFile(mainWindow->GetOpenedStream()->fileName);
    // Comes after the successful read, so a file that fails to load leaves the earlier initial
    // image and its flags in use.
    TakeInitialImage();
    Lock();
    return true;
}

bool ImageDialogSession::ChooseAndOpenFile(bool waitCursor)
{
    const QString name = QFileDialog::getOpenFileName(
        dialog, QStringLiteral("Open a file"), mainWindow->DialogStartFolder(),
        QStringLiteral("File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; PNG (*.png) ;; TIFF (*.tif "
                       "*.tiff) ;; FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) )"));
    if (name.isEmpty())
        return false;
    if (!waitCursor)
        return OpenFile(name);
    // Created after the file dialog has returned, so the cursor covers the loading and not the
    // choice of a file.
    WaitCursor cursor;
    return OpenFile(name);
}

void ImageDialogSession::Close()
{
    if (closed)
        return;
    // Set first, so that a second close event finds the work done and does not unlock the main
    // window twice.
    closed = true;
    // Neither Ok nor Cancel: the image goes back, with no undo step.
    if (!finished)
        RestoreInitial();
    // Needed after Ok as well, so that no request outlives the dialog's work; the rectangle
    // connection is cut below for the same reason.
    Drop();
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (rectangleConnection)
        disconnect(rectangleConnection);
    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    mainWindow->ToolWindow_UnlockMainWindow();
    if (settings.locksPlayer && mainWindow->GetOpenedStream()->IsStreamLoaded())
        mainWindow->SetPlayerEnabled(true);
}
