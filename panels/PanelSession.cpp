/*
 * Runs a filter panel from its opening to its end: calculation, preview, reset, and closing with
 * or without the result. Calculations start from the panel's initialImage and put their result
 * into the stream's currentImage, so repeated runs do not add up. A whole-image result can be
 * accepted with OK, while a region result first needs Do All, which repeats the calculation on the
 * whole image. Each panel supplies its own part through the callbacks in family or through
 * calculateSlot. Recalculations wait in recompute; Preview, Ok and Reset flush it before they act,
 * while DoAll and Cancel drop what is waiting.
 */
#include "panels/PanelSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>
#include <opencv2/core.hpp>
#include <vector>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/CoalescedRecompute.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/ToolRegion.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

void SetEnabled(QWidget* widget, bool on)
{
    if (widget)
        widget->setEnabled(on);
}

// Checks Preview without running its slot.
void CheckPreviewQuietly(QCheckBox* preview, bool enabled)
{
    if (!preview)
        return;
    // The earlier blocking state is kept and put back, so a caller that had already blocked the
    // box finds it still blocked.
    const bool blocked = preview->blockSignals(true);
    preview->setChecked(true);
    preview->setEnabled(enabled);
    preview->blockSignals(blocked);
}

}  // namespace

PanelWaitCursor::PanelWaitCursor()
{
    // Override cursors form a stack, so each one set needs one restore. The destructor does that
    // on a plain return as well as when the calculation throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

PanelWaitCursor::~PanelWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

PanelSession::PanelSession(userWidgets* panel, MainWindow* mainWindow)
    : QObject(panel), panel(panel), mainWindow(mainWindow)
{
    // calculateSlot is looked up when the recompute runs, not here, so the slot that SetUpTail
    // stores later is used. Without one, the session's own Calculate runs.
    recompute = new CoalescedRecompute(
        [this] {
            if (calculateSlot)
                (this->panel->*calculateSlot)();
            else
                Calculate();
        },
        this);
}

PanelSession* PanelSession::LeavingScene(userWidgets* panel, MainWindow* mainWindow, const QString& doneLine)
{
    auto* session = new PanelSession(panel, mainWindow);
    session->family.doneLine = doneLine;
    // Makes Ok leave the scene's drawing mode, overlay items and ROI as they are.
    session->family.okRestsScene = false;
    return session;
}

void PanelSession::SetUpWindow(const QSize& size, const QString& title, const QPoint& place)
{
    panel->setFixedSize(size);
    ScreenPlacement_Move(panel, place);
    panel->setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
    panel->setWindowTitle(title);
}

// Sets the session's four buttons and Preview, so it has to run before ConnectButtons and
// SetUpTail, which act only on the controls that exist by then.
QGroupBox* PanelSession::BuildButtonColumn(const QSize& boxSize, int spacing, const QString& boxStyle)
{
    auto* box = new QGroupBox(panel);
    box->setFixedSize(boxSize);
    box->setStyleSheet(boxStyle);
    ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    doAll = new StandardButton(QStringLiteral("Do All"), 55, 20);
    cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    preview = new ClassQCheckBox(QStringLiteral("Preview"));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(ok);
    layout->addWidget(reset);
    layout->addWidget(doAll);
    layout->addWidget(cancel);
    layout->addSpacing(spacing);
    layout->addWidget(preview);
    return box;
}

void PanelSession::ConnectButtons(void (userWidgets::*okSlot)(), void (userWidgets::*resetSlot)(),
                                  void (userWidgets::*doAllSlot)(), void (userWidgets::*cancelSlot)(),
                                  void (userWidgets::*previewSlot)())
{
    if (ok && okSlot)
        connect(ok, &QPushButton::clicked, panel, okSlot);
    if (reset && resetSlot)
        connect(reset, &QPushButton::clicked, panel, resetSlot);
    if (doAll && doAllSlot)
        connect(doAll, &QPushButton::clicked, panel, doAllSlot);
    if (cancel && cancelSlot)
        connect(cancel, &QPushButton::clicked, panel, cancelSlot);
    // released follows from the user's handling of the box and not from setChecked, so checking it
    // in code does not call the slot.
    if (preview && previewSlot)
        connect(preview, &QCheckBox::released, panel, previewSlot);
}

void PanelSession::ReduceContextMenu()
{
    // Everything is switched off first and the listed actions are then switched on again; the
    // other way round none would remain.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {12, 10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
}

void PanelSession::SetUpTail(bool openedWhole, void (userWidgets::*slot)())
{
    panel->processAllImage = openedWhole;
    calculateSlot = slot;
    // A cv::Mat assignment would share the pixels, so a deep copy is taken; later writes to the
    // current image then cannot reach the starting image.
    panel->initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    ReduceContextMenu();
    Scene* scene = mainWindow->GetScene();
    if (openedWhole) {
        panel->wholeImage = true;
        if (doAll)
            doAll->hide();
        scene->SetDrawingMode(0, 0, 99999);
    } else {
        panel->wholeImage = false;
        scene->SetDrawingMode(7, 25, 1250);
        if (slot)
            connect(scene, &Scene::signal_RectDrawingFinishedByUser, panel, slot);
    }
    // There is no result yet to accept, undo or extend, so the buttons start disabled, and Preview
    // is checked but cannot be used until a result is shown.
    panel->lastResultWhole = false;
    CheckPreviewQuietly(preview, false);
    SetEnabled(ok, false);
    SetEnabled(reset, false);
    SetEnabled(doAll, false);
}

void PanelSession::RequestCalculate()
{
    recompute->Request();
}

void PanelSession::FlushCalculate()
{
    recompute->Flush();
}

// Used when the settings change nothing: the initial image becomes the current one without calling
// compute. OK keeps its state unless family.neutralClearsOk is set, but Preview ends up disabled
// in both cases.
void PanelSession::ShowNeutral()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(panel->initialImage, false, false);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    if (family.neutralClearsOk) {
        SetEnabled(ok, false);
        CheckPreviewQuietly(preview, false);
    }
    SetEnabled(reset, false);
    SetEnabled(doAll, false);
    SetEnabled(preview, false);
}

void PanelSession::Calculate()
{
    // A run asked for while this one goes on is served after it.
    if (!family.compute)
        return;
    try {
        // The neutral test comes before the region test, so neutral settings need no rectangle and
        // raise no region warning.
        if (family.isNeutral && family.isNeutral()) {
            ShowNeutral();
            return;
        }
        cv::Rect roi;
        // The order of the tests matters: a whole-image run skips them, and acceptRegion is asked
        // only after ToolRegion_Get has delivered roi.
        if (!panel->wholeImage && (!ToolRegion_Get(mainWindow, panel, family.regionWarning, roi,
                                                   family.regionWarningTitle, family.regionWarningIcon) ||
                                   (family.acceptRegion && !family.acceptRegion(roi))))
            return;
        // Created after the region tests, so the wait cursor covers the calculation only.
        PanelWaitCursor cursor;
        if (panel->wholeImage)
            ComputeWhole();
        else
            ComputeRegion(roi);
    } catch (const std::exception&) {
        // OpenCV errors derive from std::exception and arrive here too. The wait cursor is already
        // restored at this point. A thrown callback takes the place of the exception line; the two
        // are not used together.
        if (family.thrown)
            family.thrown();
        else if (!family.exceptionLine.isEmpty())
            panel->TextDisplay_MainWindow(family.exceptionLine);
    }
}

void PanelSession::ComputeWhole()
{
    cv::Mat result;
    // A refused or empty result leaves the image and the buttons as they were.
    if (!family.compute(panel->initialImage, result) || result.empty())
        return;
    ShowWholeResult(result);
    if (family.shown)
        family.shown(true);
}

void PanelSession::ShowWholeResult(const cv::Mat& computed)
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The result becomes the current image as it is: it is ours alone.
    cv::Mat result = computed;
    // compute may hand back its input unchanged, and the result would then share its pixels with
    // initialImage. The copy keeps the two apart.
    if (result.data == panel->initialImage.data)
        result = result.clone();
    stream->currentImage = result;
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
    // The canvas belongs to region runs; after its release the next region run starts from a fresh
    // clone of the initial image.
    regionCanvas.release();
    SetEnabled(ok, true);
    SetEnabled(reset, true);
    SetEnabled(doAll, false);
    CheckPreviewQuietly(preview, true);
    // Preview reads this to decide whether OK or Do All is enabled again.
    panel->lastResultWhole = true;
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

void PanelSession::ComputeRegion(const cv::Rect& roi)
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const cv::Mat& initial = panel->initialImage;
    cv::Mat result;
    // initial(roi) is a view on the pixels of initialImage, not a copy, so compute must not write
    // to its input. The result must match the rectangle in size and the image in type, as it is
    // pasted into the canvas below.
    if (!family.compute(initial(roi), result) || result.size() != roi.size() || result.type() != initial.type())
        return;
    // The initial image with only the rectangle replaced. The canvas of the
    // last region is reused when it is still the current image; when nothing
    // else holds it, it takes the initial image again: new pixels of a large
    // image cost far more in page faults than a copy into these.
    const bool sized = !regionCanvas.empty() && regionCanvas.size() == initial.size() &&
                       regionCanvas.type() == initial.type();
    std::vector<cv::Rect> changed;
    if (sized && stream->currentImage.data == regionCanvas.data) {
        // The new result covers what it overlaps of the last one.
        if ((regionLast & roi) != regionLast) {
            // Reached when the last rectangle is not wholly inside the new one. Given as x, y,
            // width, height, last 0,0,100,100 and new 50,50,100,100 overlap in 50,50,50,50, which
            // is not the last one, so its area is restored. With new 0,0,200,200 the overlap
            // equals the last one and the restore is skipped.
            initial(regionLast).copyTo(regionCanvas(regionLast));
            changed.push_back(regionLast);
        }
        changed.push_back(roi);
    } else if (sized && regionCanvas.u && regionCanvas.u->refcount == 1) {
        // u is tested before its refcount because it is null for pixels that OpenCV did not
        // allocate. In this branch and the next, changed stays empty, which leads to a full
        // display below.
        initial.copyTo(regionCanvas);
    } else {
        regionCanvas = initial.clone();
    }
    result.copyTo(regionCanvas(roi));
    regionLast = roi;
    // Shares the canvas pixels instead of copying them; the data comparison above relies on this
    // to recognise the canvas in the next run.
    stream->currentImage = regionCanvas;
    mainWindow->Set_CurrentImageAndInfos(stream->currentImage, false, false);
    SetEnabled(ok, false);
    SetEnabled(reset, true);
    SetEnabled(doAll, true);
    CheckPreviewQuietly(preview, true);
    panel->lastResultWhole = false;
    // Only the rectangles that changed are drawn again, when the viewer shows
    // this canvas as it was.
    Visu* viewer = mainWindow->GetVisu();
    // With no list of changes the first test already leads to the full display; otherwise that is
    // the fallback when the viewer declines to draw single rectangles.
    if (changed.empty() || !viewer->DisplayWithViewerLevels_Rects(stream->currentImage, changed))
        viewer->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    if (family.shown)
        family.shown(false);
}

void PanelSession::DisplayAndFeedHistogram(const cv::Mat& image, bool rebuildScene)
{
    // The histogram signal is held back while the image is displayed and then sent once,
    // explicitly, for this image.
    mainWindow->Block_SignalDataToHistogram(true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(image, true, rebuildScene);
    mainWindow->Block_SignalDataToHistogram(false);
    mainWindow->Emit_SignalDataToHistogram(image, false);
}

void PanelSession::Preview(PreviewReset resetMode, PreviewScene sceneMode)
{
    // A waiting recalculation runs first, so that the current image and lastResultWhole match the
    // controls.
    FlushCalculate();
    const bool rebuild = sceneMode == PreviewScene::Rebuild;
    if (preview && preview->isChecked()) {
        DisplayAndFeedHistogram(mainWindow->GetOpenedStream()->currentImage, rebuild);
        SetEnabled(ok, panel->lastResultWhole);
        SetEnabled(doAll, !panel->lastResultWhole);
        if (resetMode == PreviewReset::Toggle)
            SetEnabled(reset, true);
    } else {
        SetEnabled(ok, false);
        SetEnabled(doAll, false);
        if (resetMode == PreviewReset::Toggle)
            SetEnabled(reset, false);
        // Only the display goes back to the initial image. currentImage keeps the result, so
        // checking Preview again shows it without a new calculation.
        DisplayAndFeedHistogram(panel->initialImage, rebuild);
    }
}

void PanelSession::DoAll()
{
    // The run below already uses the present settings, so a waiting request would only repeat
    // work.
    recompute->Drop();
    panel->wholeImage = true;
    mainWindow->Block_SignalDataToHistogram(true);
    if (calculateSlot)
        (panel->*calculateSlot)();
    else
        Calculate();
    mainWindow->Block_SignalDataToHistogram(false);
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    // wholeImage was set just for this run. A panel opened on a region goes back to region mode;
    // one opened on the whole image stays as it is.
    if (!panel->processAllImage)
        panel->wholeImage = false;
}

void PanelSession::Ok()
{
    // Makes sure that the image stored in the undo step comes from the last settings.
    FlushCalculate();
    if (!family.doneLine.isEmpty())
        panel->TextDisplay_MainWindow(family.doneLine);
    if (family.okRestsScene) {
        Scene* scene = mainWindow->GetScene();
        scene->SetDrawingMode(0, 0, 99999);
        scene->RemoveOverlayItems();
        scene->ClearROI();
    }
    AddUndoStep();
    CloseCommitted();
}

void PanelSession::AddUndoStep()
{
    // The step pairs the image from before the panel with the present one, so it must be added
    // while both are still held. If it cannot be saved, a message is shown and Ok still goes on to
    // close the panel.
    if (!mainWindow->GetUndoRedoHistory()->AddStep(panel->initialImage, mainWindow->GetOpenedStream()->currentImage))
        panel->TextDisplay_MainWindow(QStringLiteral("ERROR :   undo step not saved !"));
    mainWindow->UndoRedo_UpdateButtons();
}

void PanelSession::CloseCommitted()
{
    // Cleared before close(), so that code running during the close finds it null.
    panel->foreignClose = nullptr;
    panel->close();
}

void PanelSession::Reset(const QList<QWidget*>& controls, ResetLevels levels)
{
    // A request left waiting would run after the reset and bring a result back.
    FlushCalculate();
    QList<bool> blocked;
    // Control signals are blocked so that setting the values back does not ask for a
    // recalculation. The earlier states are stored in the order of controls and restored by the
    // same index at the end.
    for (QWidget* control : controls)
        blocked.append(control->blockSignals(true));
    const bool previewBlocked = preview ? preview->blockSignals(true) : false;
    if (family.resetControls)
        family.resetControls();
    if (preview) {
        preview->setEnabled(false);
        preview->setChecked(true);
    }
    if (levels == ResetLevels::Neutral) {
        panel->UpdateInitialScene();
    } else {
        OpenedStream* stream = mainWindow->GetOpenedStream();
        mainWindow->Set_CurrentImageAndInfos(panel->initialImage, false, false);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    }
    // Drops the last region result, so the next region run builds its canvas from the initial
    // image again.
    regionCanvas.release();
    SetEnabled(ok, false);
    SetEnabled(reset, false);
    SetEnabled(doAll, false);
    if (preview)
        preview->blockSignals(previewBlocked);
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->blockSignals(blocked[i]);
}

void PanelSession::Cancel()
{
    // The result is being given up, so a waiting calculation is discarded rather than run.
    recompute->Drop();
    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    panel->UpdateInitialSceneAndCancel();
}

void PanelSession::SaveDrawingMode()
{
    savedDrawingMode = mainWindow->GetScene()->drawingMode;
}

void PanelSession::MeasurementOpen(int drawingMode)
{
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 8, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    // Has to come before SetDrawingMode, or MeasurementExit would restore the measuring mode
    // instead of the one in force before.
    SaveDrawingMode();
    scene->SetDrawingMode(drawingMode, 0, 99999);
}

void PanelSession::MeasurementExit()
{
    recompute->Drop();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->SetDrawingMode(savedDrawingMode, 0, 99999);
    // Cuts all connections from the scene to this panel, so that later drawing in the scene no
    // longer calls its slots.
    scene->disconnect(panel);
    panel->foreignClose = nullptr;
    panel->close();
}
