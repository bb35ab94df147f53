// The main window's commands kept in step with what is loaded and with the
// tool window that is open.
#include "app/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>

#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {
// One loop serves menus, actions and buttons alike, because T is deduced from the list. The caller
// must therefore pass a QList of exactly one pointer type, which is why mixed buttons are gathered
// below as QWidget*. Items are dereferenced without a test, so a list may not hold null; an empty
// list does nothing.
template <typename T>
void SetEnabled(const QList<T*>& items, bool state)
{
    for (T* item : items)
        item->setEnabled(state);
}

// Shared by EnableViewerButtons and MenuBar_Enable_AllActions, so that switching on and switching
// off cover the same buttons. A level button added here follows both paths at once.
QList<QWidget*> LevelButtons(Ui::MainWindow* ui)
{
    return {ui->pushButton_Optimal, ui->pushButton_Optimal_2, ui->pushButton_Optimal_3, ui->pushButton_Invert,
            ui->pushButton_Reset};
}

// Looks at the channel count and not at the depth: 8-bit and 16-bit images with three channels
// both count as colour, while one or four channels do not.
bool IsThreeChannels(const cv::Mat& mat)
{
    return mat.channels() == 3;
}
}  // namespace

// Blocks the signals of the shortcut objects instead of disabling them, hence the inverted
// argument: state false gives blockSignals(true), and activated() is no longer emitted. Blocking
// is a flag and not a count, so a single call with true undoes any number of calls with false.
void MainWindow::ShortCutsOfMenuBar_SetActive(bool state)
{
    for (QShortcut* shortcut : menuShortcuts)
        shortcut->blockSignals(!state);
}

// Acts on the menus as a whole and leaves the enabled flag of each action inside them as it was.
// This makes it a gate on top of the per-action state that the MenuBar_EnableFor_ methods set, and
// reopening it does not by itself make a disabled action available.
void MainWindow::MenuBar_EnableMenus(bool state)
{
    const QList<QMenu*> menus = {ui->menuFiles,   ui->menuConfigure, ui->menuEdit,    ui->menuRegister,
                                 ui->menuTools,   ui->menuImage_Tools, ui->menuChannels, ui->menuMix_Channels_images,
                                 ui->menuFilters, ui->menuGeometry,  ui->menuVozuDez, ui->menuConvertions,
                                 ui->menuAbout};
    SetEnabled(menus, state);
}

void MainWindow::Enable_ButtonSpecialFunctions(bool state)
{
    // findChildren searches the whole tree below page_2, so a tool button added anywhere on that
    // page is switched off by the lock without being listed. ToolWindow_UnlockMainWindow does not
    // call this method to undo that: it relies on the button lists of the MenuBar_EnableFor_
    // methods, so a new button needs an entry there too.
    SetEnabled(ui->page_2->findChildren<QToolButton*>(), state);
    UndoRedoButtons_SetActive(state);
}

void MainWindow::MenuBar_Enable_ZoomActions(bool state)
{
    const QList<QWidget*> zoom = {ui->pushButton_ZoomOut, ui->pushButton_Zoom1X, ui->pushButton_ZoomIn,
                                  ui->pushButton_ZoomFullScreen};
    SetEnabled(zoom, state);
}

// Zoom, zoom help and level buttons: live whenever an image is shown.
void MainWindow::EnableViewerButtons()
{
    MenuBar_Enable_ZoomActions(true);
    // The help button is not part of the zoom list that the call above handles, so it is enabled
    // separately.
    ui->pushButton_helpZoom->setEnabled(true);
    SetEnabled(LevelButtons(ui), true);
}

// Works through written-out lists, so an action outside them keeps its present state whatever
// `state` says; actionBatch_Sharpen and actionVersion_and_Contact are examples. Its main use here
// is with false, as the wipe that MenuBar_EnableFor_NothingLoaded starts from. A new command that
// depends on what is loaded must be listed here, or it stays on after the image is closed.
void MainWindow::MenuBar_Enable_AllActions(bool state)
{
    const QList<QWidget*> toolButtons = {ui->toolButton_rotate, ui->toolButton_crop, ui->toolButton_resize,
        ui->toolButton_workingArea, ui->toolButton_resizeWH, ui->toolButton_curves, ui->toolButton_addText,
        ui->toolButton_FFTfilter, ui->toolButton_gradientRemoval, ui->toolButton_rgbMono, ui->toolButton_splitRGB,
        ui->toolButton_levels, ui->toolButton_bwpoints, ui->toolButton_gamma, ui->toolButton_wbalance,
        ui->toolButton_saturation, ui->toolButton_deconvRL, ui->toolButton_wavelets_Batch,
        ui->toolButton_vancittert_Batch, ui->toolButton_Wiener_Batch, ui->toolButton_Rlucy_Batch,
        ui->toolButton_Sharpen_Batch, ui->toolButton_8_16bits, ui->toolButton_rgbgains, ui->toolButton_rgbAlign,
        ui->toolButton_HDR, ui->toolButton_localContrast, ui->toolButton_deconvWiener,
        ui->toolButton_deconvVanCittert, ui->toolButton_colornoise, ui->toolButton_wavelets, ui->toolButton_PSF,
        ui->toolButton_noise};
    SetEnabled(toolButtons, state);
    UndoRedoButtons_SetActive(state);

    MenuBar_Enable_ZoomActions(state);
    SetEnabled(LevelButtons(ui), state);

    const QList<QAction*> actions = {ui->actionOpen_File_Or_Video, ui->actionOpen_a_File_View,
        ui->actionSequenceFiles, ui->actionClose_files, ui->actionSaveWithoutDialog_Image, ui->actionSave_a_file,
        ui->actionCloseVideoMode, ui->actionFile_Informations, ui->actionExit, ui->actionNew_File, ui->actionCopy,
        ui->actionPaste, ui->action_AddFrame, ui->actionDrawing, ui->actionFill_All, ui->actionAdd_Text,
        ui->actionAdd_Noise, ui->actionClone_Stamp, ui->actionLoading_directory, ui->actionColor_decoder,
        ui->actionDisplay_Resolution, ui->actionRegister, ui->action_AnalyzeRegister_DeepSky, ui->actionStarTest,
        ui->actionStarDetect, ui->actionView_channels, ui->actionTrajectory, ui->actionMake_an_Offset,
        ui->actionMake_Dark_from_AVI, ui->actionMake_a_flat, ui->actionLoad_a_Dark, ui->actionLoad_Flat,
        ui->actionUnload_Dark_Flat, ui->actionAuto_levels, ui->actionBlack_and_White_points,
        ui->actionAutoWhite_Balance, ui->actionGamma, ui->actionChannels_Gain, ui->actionCurves,
        ui->actionHue_and_Saturation, ui->actionColor_Saturation, ui->actionBrightness_Colors,
        ui->actionEqualize_histogram, ui->actionContrast_Local_Contrast, ui->actionHigh_Dynamic, ui->actionInvert,
        ui->actionGradient_reducer, ui->actionGradient_RBFunctions, ui->actionConvertDepth, ui->actionMono_RGB,
        ui->actionRGB_to_mono, ui->actionFalse_colors, ui->actionLRGB_to_RGB, ui->actionAlign_2_images,
        ui->actionLColor_to_RGB, ui->actionMerge2files, ui->actionSplitChannels, ui->actionView_Channels_LRGB,
        ui->actionSwapChannels, ui->actionAlign_channels, ui->actionExport_to_Files_BINNING,
        ui->actionAVI_SER_to_Files, ui->actionVideo_to_Video, ui->actionCompact_Video,
        ui->actionExport_to_animated_GIF, ui->actionGaussianFilter, ui->actionMedian_Filter, ui->actionColor_Noise,
        ui->actionGradient_Rotational_Gradient, ui->actionImpulse_Noise, ui->actionAdaptative, ui->actionFourier,
        ui->actionWavelets, ui->actionBatch_Wavelets, ui->actionSharpen, ui->actionConvolution,
        ui->actionDeconvolution_Basic, ui->actionDeconvolution, ui->actionDeconvolution_RLucy,
        ui->actionBatch_Local_Contrast, ui->actionKernel_PSF, ui->actionKernel_Line_generate, ui->actionMotion_Blur,
        ui->actionBatch_Set_Black, ui->actionTranslate, ui->actionRotate, ui->actionRotate_with_Line,
        ui->actionResize, ui->actionResize_wIdth_height, ui->actionDuplicate_pixels, ui->actionCrop,
        ui->actionPerspective, ui->actionBinning, ui->actionWorking_Area, ui->actionFind_Contours,
        ui->actionAlgebraicOps, ui->actionFill_Constant, ui->actionStatistics, ui->actionHistogram,
        ui->actionSlice_Intensity, ui->actionAngle_Distance, ui->actionResolution_Sampling_Focal,
        ui->actionThreshold_of_image, ui->actionCamera_Frame};
    SetEnabled(actions, state);
    // Deliberately independent of `state`: even the wipe with false leaves this action on. The
    // stream table below switches it off, and the next wipe, for example when the stream is
    // closed, brings it back.
    ui->actionTest_PlanetObject->setEnabled(true);
}

// The baseline for the three load states: the file and stream variants both call it first and then
// change what differs. Because it begins with a wipe, nothing enabled for the previous image
// survives, and the later steps need to name only their differences.
void MainWindow::MenuBar_EnableFor_NothingLoaded()
{
    // The wipe has to come first; run after the list below, it would switch off most of what that
    // list enables.
    MenuBar_Enable_AllActions(false);
    const QList<QAction*> actions = {ui->actionOpen_File_Or_Video, ui->actionOpen_a_File_View,
        ui->actionSequenceFiles, ui->actionExit, ui->actionNew_File, ui->actionLoading_directory,
        ui->actionColor_decoder, ui->actionDisplay_Resolution, ui->actionLRGB_to_RGB, ui->actionAlign_2_images,
        ui->actionLColor_to_RGB, ui->actionMerge2files, ui->actionKernel_PSF, ui->actionKernel_Line_generate,
        ui->actionWavelets, ui->actionBatch_Wavelets, ui->actionSharpen, ui->actionBatch_Sharpen,
        ui->actionDeconvolution, ui->actionBatch_Deconvolution_Wiener, ui->actionDeconvolution_RLucy,
        ui->actionBatch_Deconvolutio_Richarson_Lucy, ui->actionBatch_Local_Contrast, ui->actionBatch_Set_Black,
        ui->actionMake_an_Offset, ui->actionMake_Dark_from_AVI, ui->actionMake_a_flat, ui->actionRegister,
        ui->action_AnalyzeRegister_DeepSky};
    SetEnabled(actions, true);
    Enable_ButtonSharpenDeconvolution(true);
    // The wipe has just switched this action off, and it stays available with nothing loaded, so
    // it is enabled again here.
    ui->actionResolution_Sampling_Focal->setEnabled(true);
}

// Passing the cv::Mat by value copies only its header and shares the pixels. Just emptiness and
// the channel count are read, so the pixels are never touched.
void MainWindow::MenuBar_EnableFor_OneFileLoaded(cv::Mat mat)
{
    MenuBar_EnableFor_NothingLoaded();
    // With an empty image the commands stay at the nothing-loaded baseline set just above, so no
    // image command becomes available without pixels to work on.
    if (mat.empty())
        return;
    const bool colour = IsThreeChannels(mat);
    EnableViewerButtons();

    const QList<QWidget*> imageButtons = {ui->toolButton_workingArea, ui->toolButton_rotate, ui->toolButton_resizeWH,
        ui->toolButton_crop, ui->toolButton_resize, ui->toolButton_curves, ui->toolButton_addText,
        ui->toolButton_FFTfilter, ui->toolButton_gradientRemoval, ui->toolButton_levels, ui->toolButton_bwpoints,
        ui->toolButton_HDR, ui->toolButton_gamma, ui->toolButton_8_16bits, ui->toolButton_rgbMono,
        ui->toolButton_deconvRL, ui->toolButton_localContrast, ui->toolButton_deconvWiener,
        ui->toolButton_deconvVanCittert, ui->toolButton_wavelets_Batch, ui->toolButton_vancittert_Batch,
        ui->toolButton_Wiener_Batch, ui->toolButton_Rlucy_Batch, ui->toolButton_Sharpen_Batch};
    SetEnabled(imageButtons, true);
    UndoRedoButtons_SetActive(true);
    const QList<QWidget*> colourButtons = {ui->toolButton_splitRGB, ui->toolButton_wbalance, ui->toolButton_saturation,
        ui->toolButton_rgbgains, ui->toolButton_colornoise, ui->toolButton_rgbAlign};
    // No else branch is needed: the baseline has already switched these buttons off, so for a
    // one-channel image they simply stay off. The same holds for the channel actions and
    // actionColor_Noise further down.
    if (colour)
        SetEnabled(colourButtons, true);
    const QList<QWidget*> filterButtons = {ui->toolButton_wavelets, ui->toolButton_PSF, ui->toolButton_noise};
    SetEnabled(filterButtons, true);
    // The stream-only commands, such as actionCloseVideoMode, actionLoad_a_Dark and
    // actionLoad_Flat, are in none of the lists of this method, so they keep the off state from
    // the baseline.
    const QList<QAction*> fileActions = {ui->actionOpen_File_Or_Video, ui->actionOpen_a_File_View, ui->actionSequenceFiles,
        ui->actionClose_files, ui->actionSaveWithoutDialog_Image, ui->actionSave_a_file, ui->actionExit,
        ui->actionFile_Informations, ui->actionNew_File, ui->actionCopy, ui->actionPaste, ui->actionDrawing,
        ui->actionFill_All, ui->action_AddFrame, ui->actionAdd_Text, ui->actionAdd_Noise, ui->actionClone_Stamp,
        ui->actionLoading_directory, ui->actionColor_decoder, ui->actionDisplay_Resolution, ui->actionStarDetect,
        ui->actionStarTest};
    SetEnabled(fileActions, true);
    // These two are turned on by the stream variant only. The baseline has already cleared them,
    // so the two lines spell out the rule for a single file rather than change a state.
    ui->actionView_channels->setEnabled(false);
    ui->actionTrajectory->setEnabled(false);
    const QList<QAction*> levelActions = {ui->actionTest_PlanetObject, ui->actionAuto_levels,
        ui->actionBlack_and_White_points, ui->actionGamma, ui->actionFalse_colors, ui->actionHigh_Dynamic,
        ui->actionGradient_reducer, ui->actionGradient_RBFunctions};
    SetEnabled(levelActions, true);
    const QList<QAction*> colourActions = {ui->actionAutoWhite_Balance, ui->actionChannels_Gain, ui->actionColor_Saturation,
        ui->actionHue_and_Saturation, ui->actionBrightness_Colors, ui->actionRGB_to_mono};
    // The two conversions exclude each other. Three channels enable actionRGB_to_mono and leave
    // actionMono_RGB off; one channel does the reverse, and so does any other count, since only
    // exactly three is taken as colour. The tool button toolButton_rgbMono is enabled above in
    // both cases.
    if (colour)
        SetEnabled(colourActions, true);
    else
        ui->actionMono_RGB->setEnabled(true);
    const QList<QAction*> toneActions = {ui->actionCurves, ui->actionEqualize_histogram, ui->actionContrast_Local_Contrast,
        ui->actionInvert, ui->actionConvertDepth};
    SetEnabled(toneActions, true);
    const QList<QAction*> channelActions = {ui->actionSplitChannels, ui->actionView_Channels_LRGB, ui->actionSwapChannels,
        ui->actionAlign_channels};
    if (colour)
        SetEnabled(channelActions, true);
    const QList<QAction*> mixActions = {ui->actionLRGB_to_RGB, ui->actionLColor_to_RGB, ui->actionAlign_2_images,
        ui->actionGaussianFilter, ui->actionMedian_Filter};
    SetEnabled(mixActions, true);
    if (colour)
        ui->actionColor_Noise->setEnabled(true);
    // Several entries, such as actionSharpen and actionWavelets, are already on from the baseline.
    // Enabling them twice changes nothing, and the list stays complete if the baseline is
    // shortened.
    const QList<QAction*> toolActions = {ui->actionGradient_Rotational_Gradient, ui->actionImpulse_Noise, ui->actionFourier,
        ui->actionAdaptative, ui->actionConvolution, ui->actionDeconvolution_Basic, ui->actionBatch_Local_Contrast,
        ui->actionBatch_Set_Black, ui->actionSharpen, ui->actionDeconvolution, ui->actionWavelets,
        ui->actionDeconvolution_RLucy, ui->actionBatch_Sharpen, ui->actionBatch_Deconvolution_Wiener,
        ui->actionBatch_Wavelets, ui->actionBatch_Deconvolutio_Richarson_Lucy, ui->actionKernel_PSF,
        ui->actionKernel_Line_generate, ui->actionFind_Contours, ui->actionMotion_Blur, ui->actionTranslate,
        ui->actionRotate, ui->actionRotate_with_Line, ui->actionResize, ui->actionResize_wIdth_height,
        ui->actionDuplicate_pixels, ui->actionCrop, ui->actionPerspective, ui->actionBinning, ui->actionWorking_Area,
        ui->actionAlgebraicOps, ui->actionFill_Constant, ui->actionStatistics, ui->actionHistogram,
        ui->actionAngle_Distance, ui->actionResolution_Sampling_Focal, ui->actionCamera_Frame,
        ui->actionSlice_Intensity, ui->actionThreshold_of_image, ui->actionVersion_and_Contact};
    SetEnabled(toolActions, true);
}

// Last write wins: the baseline is applied, then the table overrides it. UndoRedoButtons_SetActive
// was last called with false by the baseline and is not called again here, unlike in the
// single-file variant.
void MainWindow::MenuBar_EnableFor_VideoModeLoaded(cv::Mat mat)
{
    MenuBar_EnableFor_NothingLoaded();
    if (mat.empty())
        return;
    EnableViewerButtons();
    // The false rows matter because the baseline has just enabled nearly all of those actions:
    // without its row, actionSharpen would stay on for a stream, while actionBatch_Sharpen is
    // meant to remain on. An action with no row keeps its baseline state, so actionNew_File stays
    // on and actionCrop stays off.
    const std::pair<QAction*, bool> actions[] = {
        {ui->actionOpen_File_Or_Video, true},
        {ui->actionOpen_a_File_View, true},
        {ui->actionSequenceFiles, true},
        {ui->actionClose_files, true},
        {ui->actionSaveWithoutDialog_Image, false},
        {ui->actionSave_a_file, true},
        {ui->actionExit, true},
        {ui->actionFile_Informations, true},
        {ui->actionCloseVideoMode, true},
        {ui->actionLoading_directory, true},
        {ui->actionColor_decoder, true},
        {ui->actionDisplay_Resolution, true},
        {ui->actionRegister, true},
        {ui->action_AnalyzeRegister_DeepSky, true},
        {ui->actionStarTest, true},
        {ui->actionTrajectory, true},
        {ui->actionTest_PlanetObject, false},
        {ui->actionMake_an_Offset, true},
        {ui->actionMake_Dark_from_AVI, true},
        {ui->actionMake_a_flat, true},
        {ui->actionLoad_a_Dark, true},
        {ui->actionLoad_Flat, true},
        {ui->actionUnload_Dark_Flat, true},
        {ui->actionMerge2files, false},
        {ui->actionAlign_2_images, false},
        {ui->actionLRGB_to_RGB, false},
        {ui->actionLColor_to_RGB, false},
        {ui->actionWavelets, false},
        {ui->actionSharpen, false},
        {ui->actionDeconvolution, false},
        {ui->actionDeconvolution_RLucy, false},
        {ui->actionBatch_Sharpen, true},
        {ui->actionBatch_Wavelets, true},
        {ui->actionBatch_Deconvolutio_Richarson_Lucy, true},
        {ui->actionBatch_Deconvolution_Wiener, true},
        {ui->actionBatch_Local_Contrast, true},
        {ui->actionBatch_Set_Black, true},
        {ui->actionKernel_PSF, false},
        {ui->actionKernel_Line_generate, false},
        {ui->actionExport_to_Files_BINNING, true},
        {ui->actionAVI_SER_to_Files, true},
        {ui->actionVideo_to_Video, true},
        {ui->actionCompact_Video, true},
        {ui->actionExport_to_animated_GIF, true},
        {ui->actionStatistics, true},
        {ui->actionHistogram, true},
        {ui->actionAngle_Distance, true},
        {ui->actionResolution_Sampling_Focal, true},
        {ui->actionCamera_Frame, true},
        {ui->actionSlice_Intensity, true},
        {ui->actionVersion_and_Contact, true}};
    for (const auto& [action, state] : actions)
        action->setEnabled(state);
    // Kept out of the table because it depends on the frame. With any other channel count the
    // action stays off from the baseline.
    if (IsThreeChannels(mat))
        ui->actionView_channels->setEnabled(true);
}

void MainWindow::MenuBar_EnableContextualActionAll(bool state)
{
    SetEnabled(scene->ContextActions(), state);
}

// The viewer's contextual entry `actionId`, or null (and a warning) when
// there is none.
static QAction* ContextualEntry(MainWindow* window, int actionId)
{
    // The id is a plain position in the scene's list, so reordering that list changes which entry
    // every caller reaches. With five entries, 0 to 4 are valid, and both -1 and 5 end in the
    // warning.
    const QList<QAction*> entries = window->GetScene()->ContextActions();
    if (actionId >= 0 && actionId < entries.size())
        return entries[actionId];
    window->TextDisplay(QStringLiteral("Warning : contextual action not in list"));
    return nullptr;
}

// An id outside the list changes nothing apart from the line written to the log.
void MainWindow::MenuBar_EnableContextualAction(int actionId, bool state)
{
    if (QAction* entry = ContextualEntry(this, actionId))
        entry->setEnabled(state);
}

// False has two meanings, a disabled entry or an id that is not in the list; only the second also
// leaves a warning in the log.
bool MainWindow::MenuBar_ContextualActionTestIfEnabled(int actionId)
{
    QAction* entry = ContextualEntry(this, actionId);
    return entry && entry->isEnabled();
}

void MainWindow::FileView_CloseAll()
{
    // The loop walks the member list itself, so nothing that runs inside close() may add to or
    // remove from fileViewWindows. The guarded pointers turn null when a window is destroyed,
    // which is why each one is tested first.
    for (const QPointer<QWidget>& window : fileViewWindows)
        if (window)
            window->close();
    // Drops the guarded pointers without deleting any window. The names go with them, because a
    // name left behind would still be reported as shown and would take one of the three places.
    fileViewWindows.clear();
    fileViewNames.clear();
}

// Closes three separate gates: the menus, the tool buttons of page_2 with undo and redo, and the
// shortcuts, which have to be silenced on their own. No previous state is saved and locks are not
// counted, so a single unlock opens the window again however many locks came before.
void MainWindow::ToolWindow_LockMainWindow()
{
    MenuBar_EnableMenus(false);
    Enable_ButtonSpecialFunctions(false);
    ShortCutsOfMenuBar_SetActive(false);
}

// Rebuilds the state from what is loaded now instead of restoring what was there before the lock.
// If a tool turned a three-channel image into a one-channel one, the colour commands are off
// afterwards and actionMono_RGB is on.
void MainWindow::ToolWindow_UnlockMainWindow()
{
    MenuBar_EnableMenus(true);
    // The lock leaves the contextual entries alone, but they can be switched off one by one
    // through MenuBar_EnableContextualAction. This turns all of them on, including any that were
    // already off before the lock.
    MenuBar_EnableContextualActionAll(true);
    ShortCutsOfMenuBar_SetActive(true);
    // A single file is tested before a stream and wins if both tests were to hold. Whichever
    // branch runs, it starts from the nothing-loaded baseline, which also clears the blanket
    // disabling done by the lock for the commands it lists.
    if (openedStream->IsFileLoaded())
        MenuBar_EnableFor_OneFileLoaded(openedStream->currentImage);
    else if (openedStream->IsStreamLoaded())
        MenuBar_EnableFor_VideoModeLoaded(openedStream->currentImage);
    else
        MenuBar_EnableFor_NothingLoaded();
}
