#pragma once
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <opencv2/core.hpp>

#include "app/widgets/ParametersFileDialogs.h"

class CoalescedRecompute;
class MainWindow;
class QAbstractButton;
class QCheckBox;
class QCloseEvent;
class QDialog;
class QWidget;

// ---------------------------------------------------------------------------
// ImageDialogSession: the one home of what every image dialog with its own
// form shares (wavelets, Van Cittert, noise, sharpening, curves, channel
// gain, contour and gradient dialogs). The dialog keeps its form, its
// controls and its computation; the session keeps the image, the mode and
// the main window's state while the dialog is open:
//
//   - 8 bits to 16 and back: an 8-bit current image is worked as 16 bits
//     (x 257) while the dialog is open; Ok and Cancel bring the initial image
//     back to 8 bits (x 1/257, rounded), so Cancel restores the exact image.
//   - the deep initial copy every computation starts from (initialImage);
//   - the main-window lock (menus, menu shortcuts, tool-bar buttons, the
//     viewer's context menu but the dialog's own actions) and, with a stream
//     loaded, the player stopped and its strip disabled;
//   - the region decision (app/widgets/ToolRegion, the same flow as the tool
//     panels): whole image, or a size-bounded rectangle drawn in the viewer
//     whose end runs the computation; Do All covers the whole image once;
//   - live recomputation through one CoalescedRecompute: controls Request(),
//     presets, loaded files and the rectangle Run() (synchronous, never
//     nested); every step below but Cancel runs a waiting request first;
//   - showing a result, the neutral state and a failure (initial image
//     shown, Ok, Do All and SaveAs off, one log line: nothing partial stays);
//   - Ok's undo step, Cancel's restore, Open File (the file is read before
//     anything loaded is closed), and the close: resting drawing mode, menus
//     restored for what is loaded, player strip back. A close by neither Ok
//     nor Cancel (the window manager) runs Cancel first, so no change stays
//     on the image without its undo step.
//
// A dialog's life with its session:
//
//   constructor    session = new ImageDialogSession(this, mainWindow, settings);
//                  session->Lock();              // before or after the form set-up
//                  session->TakeInitialImage();  // 8 -> 16 bits, deep copy
//                  session->SetRoles({ok, doAll, saveAs, reset, preview});
//                  session->SetRun([this] { Calculate(); });
//                  session->SetRegionMode(!session->DecideWholeImage());
//   a control      session->Request();
//   a preset       session->Run();
//   Calculate      if (values are neutral) { session->ShowNeutral(); return; }
//                  whole image:  compute from session->initialImage, then
//                                session->ShowWholeResult(result);
//                  region:       cv::Rect r; if (!session->GetRegion(r)) return;
//                                compute from session->initialImage(r), then
//                                session->ShowRegionResult(r, rectangleResult);
//                  on failure:   session->ShowFailure(errorLine);
//   Preview        session->Preview();   Do All: session->DoAll();   SaveAs: session->SaveAs();
//   Open File      if (session->OpenFile(name)) { the dialog's own set-up again }
//   Ok             log the dialog's lines; session->Ok();
//   Cancel         session->Cancel();
//   closeEvent     the dialog's own steps only (last parameters): the session
//                  watches the dialog and runs Close() before its closeEvent.
//
// The dialog ignores every key (an empty keyPressEvent): QDialog's Escape
// would hide it without a close event, past Close().
//
// The flags keep the names the dialogs' texts use, so a dialog reads them
// directly (session->wholeImageMode, session->inputWas8Bits, ...).
// dialogs/Wavelets.cpp is the first dialog on it; the small dialog of
// tests/gui/ImageDialogSessionTest.cpp shows every step in a few lines.
// ---------------------------------------------------------------------------
class ImageDialogSession : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        // The viewer context-menu actions left enabled, in the order they are
        // enabled (SceneContextAction indexes: 12 star FWHM, 10 histogram,
        // 8 save a copy, 2 zoom on the region, 0 centre the view).
        QList<int> contextActions{12, 10, 8, 2, 0};
        // Work an 8-bit image as 16 bits while open (false: keep its depth).
        bool work8BitsAs16 = true;
        // Logged when an 8-bit image is converted (empty: nothing logged).
        QString conversionLine;
        // Logged when Cancel brings the initial image back to 8 bits.
        QString cancelConversionLine;
        // The tool's own factor on the stored "RoiFactorX100" (most use 1).
        double roiFactor = 1.0;
        // Drawing-mode limits: whole image (mode 0) and region (mode 7).
        int wholeMinSize = 0;
        int regionMinSize = 25;
        int regionMaxSize = 1250;
        // The " User warning " box text when no rectangle is drawn.
        QString regionWarning = QStringLiteral("Select an area (ROI) before adjustments !");
        // That box's title and icon (a QMessageBox::Icon), for a tool with its own.
        QString regionWarningTitle = QStringLiteral(" User warning ");
        int regionWarningIcon = 2;  // QMessageBox::Warning
        // The end of a drawn rectangle runs the computation (false: the
        // dialog computes only when asked, by its Calculate button).
        bool runOnRectangle = true;
        // Cancel resets the viewer's levels for the image it gives back.
        bool cancelResetsLevels = true;
        // Logged when a run throws (an allocation failure among them).
        QString exceptionLine;
        // With a stream loaded, the lock stops the player and disables its
        // strip until the close (false: the player is left as it is).
        bool locksPlayer = true;
        // The initial image is also the loaded source's second image, where
        // the contour editor finds it (the local-adjustment dialogs).
        bool initialIsSecondImage = false;
    };

    // The buttons the steps enable and disable; any may be null.
    struct Roles {
        QAbstractButton* ok = nullptr;
        QAbstractButton* doAll = nullptr;
        QAbstractButton* saveAs = nullptr;
        QAbstractButton* reset = nullptr;
        QCheckBox* preview = nullptr;
    };

    ImageDialogSession(QDialog* dialog, MainWindow* mainWindow, Settings settings);
    ~ImageDialogSession() override;

    const Settings& GetSettings() const { return settings; }
    void SetRoles(const Roles& roles) { this->roles = roles; }
    const Roles& GetRoles() const { return roles; }
    // The dialog's computation, run by Request(), Run(), DoAll() and the
    // drawn rectangle.
    void SetRun(std::function<void()> run) { this->run = std::move(run); }

    // ---- Opening ----
    // Menus, shortcuts and tool-bar buttons off, the context menu reduced to
    // the dialog's actions; with a stream loaded the player is stopped and
    // its strip disabled.
    void Lock();
    // 8 -> 16 bits (when asked and the image is 8-bit: the line logged, the
    // viewer's levels reset, the image shown), then initialImage := a deep
    // copy of the current image (empty when nothing is loaded).
    void TakeInitialImage();
    // The viewer's overlay items and rectangle cleared and the histogram fed
    // the current image.
    void ClearViewer();
    // The region rule on the current image with the tool's factor: true when
    // the whole image may be processed at once (an empty image counts as
    // allowed). Stored in wholeImageAllowed.
    bool DecideWholeImage();
    // Region mode: drawing mode 7 with the region limits, and the end of a
    // drawn rectangle runs the computation. Whole-image mode: drawing mode 0
    // with the whole-image limits, no rectangle connection. Sets
    // wholeImageMode; clears wholeImageResult.
    void SetRegionMode(bool region);

    // ---- Recomputation ----
    // A control changed: one coalesced run from the event loop.
    void Request();
    // A run now (presets, loaded parameters, the rectangle); a run asked for
    // while one goes on follows it instead of nesting.
    void Run();
    // Runs a waiting request now (every step but Cancel calls it).
    void Flush();
    // Forgets a waiting request.
    void Drop();
    CoalescedRecompute* Recompute() const { return recompute; }

    // ---- What a run shows ----
    // The drawn rectangle (inside the image). None: the " User warning " box
    // and false.
    bool GetRegion(cv::Rect& roi);
    // Neutral values: the initial image shown, Ok, Do All, SaveAs and Reset
    // off, Preview checked and off. wholeImageResult keeps its value.
    void ShowNeutral();
    // A whole-image result becomes the current image (shared, not copied)
    // and is shown: Ok, Reset and SaveAs on, Do All off, Preview checked and
    // on, wholeImageResult true.
    void ShowWholeResult(const cv::Mat& result);
    // The initial image with the rectangle replaced by result becomes the
    // current image and is shown: Ok off, Do All, Reset and SaveAs on,
    // Preview checked and on, wholeImageResult false. A rectangle that
    // holds the whole change (a result blended through a mask) counts as a
    // whole-image result: Ok on, Do All off.
    void ShowRegionResult(const cv::Rect& roi, const cv::Mat& result, bool coversWholeChange = false);
    // A failed run: line logged (when not empty), then the neutral state, so
    // no partial result stays on the image.
    void ShowFailure(const QString& line);
    // Shows image with the histogram fed only afterwards, so the histogram
    // shows what the viewer shows.
    void DisplayAndFeedHistogram(const cv::Mat& image);
    // A run's image step in the current mode: compute from the initial image
    // (whole true) or from its drawn rectangle, under the wait cursor, then
    // the result shown; a false compute shows the failure with failedWhole
    // or failedRegion. False when nothing was shown (no rectangle, failure).
    bool ComputeAndShow(const std::function<bool(const cv::Mat& source, cv::Mat& result, bool whole)>& compute,
                        const QString& failedWhole, const QString& failedRegion);

    // ---- Steps ----
    // The Preview toggle: checked shows the result, Ok on for a whole-image
    // result and Do All for a region one; unchecked shows the initial image
    // with Ok and Do All off. Other controls are the dialog's.
    void Preview();
    // The whole image once from region mode (histogram fed once), back to
    // the mode it had.
    void DoAll();
    // Overlays and selection cleared, resting drawing mode, the initial image
    // back to 8 bits for an 8-bit input (the result too when resultTo8Bits),
    // one undo step (initial, current), undo buttons, close.
    void Ok(bool resultTo8Bits = false);
    // The initial image back (to 8 bits for an 8-bit input, the line
    // logged), the viewer's levels reset for it, shown with a scene reset;
    // close.
    void Cancel();
    // SaveAs: a copy of the current image under a chosen name. With Do All
    // enabled (only the rectangle computed) it asks " Only ROI processed ! " /
    // " Save anyway ? " first; logs "File saved :  %1" or
    // "WARNING : file not saved". Nothing else changes.
    void SaveAs();
    // Reads the file first; when it reads, what was loaded is closed, the
    // file becomes the current image and its recent entry moves up, then
    // TakeInitialImage and Lock run again (the dialog then redoes its own
    // set-up and region decision). A file that does not read logs
    // "ERROR :  loading %1" and changes nothing; false.
    bool OpenFile(const QString& fileName);
    // Open File's button: an image chosen in the "Open a file" dialog (the
    // main window's start folder), then OpenFile, under the wait cursor when
    // asked. False when none is chosen or it does not read.
    bool ChooseAndOpenFile(bool waitCursor = false);
    // ---- The parameter file of the dialog's record ----
    // Save P and Load P for a Record's file, given once: values() gives the
    // controls' values; a loaded file's values go to apply (false: nothing
    // applied), then to recompute; texts are the lines each outcome logs.
    template <class Record>
    void SetParametersFile(const ParametersDialogTexts& texts, std::function<QList<QVariant>()> values,
                           std::function<bool(const QList<QVariant>&)> apply, std::function<void()> recompute)
    {
        saveParameters = [this, texts, values] {
            ParametersRecord_SaveValuesWithDialog<Record>(dialog, values(), texts, Logger());
        };
        loadParameters = [this, texts, apply, recompute] {
            ParametersRecord_LoadValuesWithDialog<Record>(dialog, HasImage(), texts, apply, recompute, Logger());
        };
    }
    // Save P: a waiting run first, then the values under a name chosen in
    // the save dialog. Load P: a waiting run first; refused with no image.
    void SaveParameters();
    void LoadParameters();

    // Run by the session itself before the dialog's closeEvent (it watches
    // the dialog's close events), once: a close by neither Ok nor
    // Cancel runs Cancel's restore first; then the cursor, the resting
    // drawing mode, the menus for what is loaded and the player strip.
    void Close();
    // True once Ok or Cancel has run.
    bool IsFinished() const { return finished; }

    // Deep copy of the current image at opening (after the 16-bit
    // conversion); every computation starts from it.
    cv::Mat initialImage;
    // The image was 8-bit when the dialog opened or Open File loaded it.
    bool inputWas8Bits = false;
    // The region rule's verdict at the last decision.
    bool wholeImageAllowed = true;
    // The next run covers the whole image (false: the drawn rectangle).
    bool wholeImageMode = true;
    // The current image holds a whole-image result.
    bool wholeImageResult = false;

private:
    // The main window's log line writer, and whether it holds an image.
    std::function<void(const QString&)> Logger() const;
    bool HasImage() const;
    void RunGuarded();
    void RestoreInitial();
    void SetEnabled(QWidget* widget, bool on);
    void CheckPreview(bool enabled);
    // The current image shown as a whole-image or a region result.
    void ShowResult(bool whole);

    QDialog* dialog;
    MainWindow* mainWindow;
    Settings settings;
    Roles roles;
    std::function<void()> run;
    std::function<void()> saveParameters, loadParameters;
    CoalescedRecompute* recompute = nullptr;
    QMetaObject::Connection rectangleConnection;
    bool finished = false;
    bool closed = false;
    // The current image of the last region result, reused so that the next
    // region restores only the previous rectangle instead of a whole copy.
    cv::Mat regionCanvas;
    cv::Rect regionLast;
};
