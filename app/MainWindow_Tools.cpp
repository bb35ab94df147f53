// The tool-window actions: every one runs its row of the tool-window table.
#include "app/MainWindow.h"

#include <QWidget>

#include "app/Messages.h"
#include "app/ToolWindowTable.h"
#include "app/widgets/ToolRegion.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"

// Opens the tool window that belongs to a menu handler. Each handler passes its own name, which
// finds a table row; the row says when to stop the player, which tests must pass, what to prepare
// and how to build the window. The steps run in that order, and a failed test or preparation ends
// the call before a window is created. The result is the opened window, or null when none opened.
// Handlers that share a window call the one whose name is in the table.
QWidget* MainWindow::ToolWindow_Open(const char* slot)
{
    const ToolWindowRow* row = ToolWindowTable_Find(slot);
    // A name without a row ends here without a message, so a handler that seems dead may just lack
    // its row.
    if (!row)
        return nullptr;
    // Stopping here ends playback even if a test then refuses the tool. StoppedAfterTests, further
    // down, leaves the player running when the tool is refused.
    if (row->player == ToolPlayer::StoppedFirst)
        StopPlayerIfActive();
    // Tests run in the order of the row and the first failure ends the call. If two would fail,
    // the user sees only the first one's refusal, so the order in the table decides which message
    // appears.
    for (const ToolTest& test : row->tests) {
        if (test.passes(*this))
            continue;
        // The kind decides which fields of the refusal count: Log uses the text, Box the title,
        // text and icon, and Silent none of them.
        switch (test.refusal.kind) {
        case ToolRefusal::Log:
            TextDisplay(test.refusal.text);
            break;
        case ToolRefusal::Box:
            ShowMessageBoxAt(this, test.refusal.title, test.refusal.text, test.refusal.icon, QPoint(500, 190));
            break;
        case ToolRefusal::Silent:
            break;
        }
        // The breaks above leave only the switch, so each kind of refusal arrives here and no
        // later test is run.
        return nullptr;
    }
    if (row->player == ToolPlayer::StoppedAfterTests)
        StopPlayerIfActive();
    // Optional. It runs once the tests have passed, so it can rely on what they checked, and
    // before any window exists, so returning false leaves nothing to close. No message is given
    // here for a false; prepare has to tell the user itself.
    if (row->prepare && !row->prepare(*this))
        return nullptr;
    // True means the tool may work on the whole image. Rows with a roiFactor of 0 or less keep
    // that and skip the region check.
    bool processAll = true;
    if (row->roiFactor > 0.0)
        processAll = ToolRegion_WholeImageAllowed(openedStream->currentImage, row->roiFactor);
    // Kept on the main window as well as handed to the set-up, and stored before either kind of
    // window is built, so code that runs during construction already reads the new value. A
    // refused tool returns earlier and leaves the previous value in place.
    toolWindowProcessAll = processAll;

    // Stays null unless a window really opened; both the `after` step and the caller depend on
    // that.
    QWidget* opened = nullptr;
    // If a row has both, setUp wins and openDialog is not called. A row with neither opens nothing
    // and gives null.
    if (row->setUp) {
        toolPanel = new userWidgets(this, true);
        // The pointer reads null if the panel went away before its set-up.
        if (auto* panel = qobject_cast<userWidgets*>(toolPanel.data())) {
            row->setUp(panel, processAll);
            // Checked again because the set-up may have closed the panel. The plain `panel`
            // pointer would then dangle, whereas toolPanel reads null, so only toolPanel is used
            // from here on.
            if (toolPanel) {
                toolPanel->show();
                opened = toolPanel.data();
            }
        }
    } else if (row->openDialog) {
        // Unlike a panel, the dialog is not shown here, so openDialog has to do that itself. It
        // may return null, which skips the `after` step.
        opened = row->openDialog(*this, processAll);
    }
    // Runs last, when the window is already set up, and only if there is one.
    if (opened && row->after)
        row->after(*this, opened);
    return opened;
}

// ---- Colour and tone panels ----
void MainWindow::on_actionGamma_triggered() { ToolWindow_Open(__func__); }
// __func__ is the bare function name, without class or arguments, here
// on_actionAuto_levels_triggered. That text is the key of the row, so renaming a handler means
// renaming its row as well. The call must also stay directly in the handler: from a shared helper,
// __func__ would give the helper's name.
void MainWindow::on_actionAuto_levels_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBlack_and_White_points_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionAutoWhite_Balance_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionEqualize_histogram_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionContrast_Local_Contrast_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionGradient_reducer_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionHigh_Dynamic_triggered() { ToolWindow_Open(__func__); }
// ---- end of colour and tone panels ----

// ---- Colour and channel panels ----
void MainWindow::on_actionHue_and_Saturation_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBrightness_Colors_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionColor_Noise_triggered() { ToolWindow_Open(__func__); }
// Opens the same window as Color_Noise. It calls that handler instead of ToolWindow_Open because
// __func__ here would give this function's name and look for another row.
void MainWindow::on_actionColor_Saturation_triggered() { on_actionColor_Noise_triggered(); }
void MainWindow::on_actionMono_RGB_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionRGB_to_mono_triggered() { ToolWindow_Open(__func__); }
// One entry for both directions, decided by the loaded image: 3 channels go to the RGB-to-mono
// tool, any other count to mono-to-RGB.
void MainWindow::MonoRGB_RGBMono_triggered()
{
    // Checked before the channel count is used to choose a tool. The chosen handler then still
    // goes through the tests of its own row.
    if (!openedStream->IsFileLoaded()) {
        TextDisplay(ToolTests::TextA());
        return;
    }
    if (openedStream->channels == 3)
        on_actionRGB_to_mono_triggered();
    else
        on_actionMono_RGB_triggered();
}
void MainWindow::on_actionSwapChannels_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionConvertDepth_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionFalse_colors_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionView_Channels_LRGB_triggered() { ToolWindow_Open(__func__); }
// Second entry to the LRGB view; changing the row of on_actionView_Channels_LRGB_triggered changes
// both.
void MainWindow::on_actionView_channels_triggered() { on_actionView_Channels_LRGB_triggered(); }
void MainWindow::on_actionAlign_channels_triggered() { ToolWindow_Open(__func__); }
// ---- end of colour and channel panels ----

// ---- Decoder settings and calibration master panels ----
void MainWindow::on_actionColor_decoder_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionMake_an_Offset_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionMake_Dark_from_AVI_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionMake_a_flat_triggered() { ToolWindow_Open(__func__); }
// ---- end of decoder settings and calibration master panels ----

// ---- Settings, information and file panels ----
void MainWindow::on_actionLoading_directory_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionROI_Required_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionDisplay_Resolution_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionWhat_is_new_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionVersion_and_Contact_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionSplitChannels_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionVideo_to_Video_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionCompact_Video_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionFile_Informations_triggered() { ToolWindow_Open(__func__); }
// ---- end of settings, information and file panels ----

// ---- Measurement panels ----
void MainWindow::on_actionAngle_Distance_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionStatistics_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionCamera_Frame_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionStarTest_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionSlice_Intensity_triggered() { ToolWindow_Open(__func__); }
// ---- end of measurement panels ----

// ---- Filter panels ----
void MainWindow::on_actionGaussianFilter_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionImpulse_Noise_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionMedian_Filter_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionThreshold_of_image_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionStarDetect_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionFourier_triggered() { ToolWindow_Open(__func__); }
// Without the on_ prefix, Qt's connection by name passes this slot over, so it has to be connected
// or called explicitly. It leads to the Fourier row.
void MainWindow::FFTfilter_triggered() { on_actionFourier_triggered(); }
// ---- end of filter panels ----

// ---- Restoration panels ----
void MainWindow::on_actionConvolution_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionDeconvolution_Basic_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionKernel_Line_generate_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionMotion_Blur_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionDeconvolution_RLucy_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionDeconvolution_triggered() { ToolWindow_Open(__func__); }
// ---- end of restoration panels ----

// ---- Geometry panels ----
void MainWindow::on_actionResize_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionResize_wIdth_height_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionCrop_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionRotate_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionTranslate_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBinning_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionDuplicate_pixels_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionWorking_Area_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionRotate_with_Line_triggered() { ToolWindow_Open(__func__); }
// The underscore after "action" belongs to the name: Qt's connection by name looks for an object
// called action_AddFrame, and the row key has the same spelling.
void MainWindow::on_action_AddFrame_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionCopy_triggered() { ToolWindow_Open(__func__); }
// ---- end of geometry panels ----

// ---- Editing panels ----
void MainWindow::on_actionAdd_Text_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionFill_All_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionFill_Constant_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionAdd_Noise_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionAlgebraicOps_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionDrawing_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionClone_Stamp_triggered() { ToolWindow_Open(__func__); }
// ---- end of editing panels ----

// ---- Composition panels ----
void MainWindow::on_actionLColor_to_RGB_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionLRGB_to_RGB_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionAlign_2_images_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionMerge2files_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionNew_File_triggered() { ToolWindow_Open(__func__); }
// ---- end of composition panels ----

// ---- Stream export panels and dialogs ----
// ---- end of stream export panels and dialogs ----

// ---- Sharpening, deconvolution and noise dialogs ----
void MainWindow::on_actionWavelets_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionAdaptative_triggered() { ToolWindow_Open(__func__); }
// The row is filed under this name, without the on_ prefix. on_actionSharpen_triggered has no
// lookup of its own and comes through here.
void MainWindow::SharpenOnly_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionSharpen_triggered() { SharpenOnly_triggered(); }
void MainWindow::on_actionDeconvolution_VanCittert_triggered() { ToolWindow_Open(__func__); }
void MainWindow::PSF_triggered() { ToolWindow_Open(__func__); }
// Forwards to PSF_triggered, whose name is the row key, so both entries pass the same tests and
// open the same window.
void MainWindow::on_actionKernel_PSF_triggered() { PSF_triggered(); }
// ---- end of sharpening, deconvolution and noise dialogs ----

// ---- Contour, gradient and perspective dialogs ----
void MainWindow::LocalAdjust_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionGradient_Rotational_Gradient_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionPerspective_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionPaste_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionGradient_RBFunctions_triggered() { ToolWindow_Open(__func__); }
// ---- end of contour, gradient and perspective dialogs ----

// ---- Adjustment and utility dialogs ----
void MainWindow::on_actionCurves_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionChannels_Gain_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionResolution_Sampling_Focal_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionTrajectory_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_Rename_a_List_of_Files_sequence_triggered() { ToolWindow_Open(__func__); }
// ---- end of adjustment and utility dialogs ----

// ---- Analysis windows ----
void MainWindow::on_actionRegister_triggered() { ToolWindow_Open(__func__); }
// As with AddFrame, the underscore after "action" is part of both the object name and the row key.
void MainWindow::on_action_AnalyzeRegister_DeepSky_triggered() { ToolWindow_Open(__func__); }
// ---- end of analysis windows ----

// ---- RAW decoding dialogs ----
void MainWindow::on_actionRaw_Files_Decoder_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionRAW_files_export_sequence_triggered() { ToolWindow_Open(__func__); }
// ---- end of RAW decoding dialogs ----

// ---- GIF and binning export dialogs ----
void MainWindow::on_actionExport_to_Files_BINNING_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionExport_to_animated_GIF_triggered() { ToolWindow_Open(__func__); }
// ---- end of GIF and binning export dialogs ----

// ---- Batch dialogs ----
void MainWindow::on_actionBatch_DeconvolutionVanCittert_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_HDR_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_Local_Contrast_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_Rotation_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_Wavelets_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_Deconvolution_Wiener_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionOffset_Dark_Flat_Batch_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_Sharpen_triggered() { ToolWindow_Open(__func__); }
void MainWindow::on_actionBatch_Set_Black_triggered() { ToolWindow_Open(__func__); }
// Row lookup and Qt's connection by name both use this exact spelling, so changing it here alone
// would cut the menu entry off from its window.
void MainWindow::on_actionBatch_Deconvolutio_Richarson_Lucy_triggered() { ToolWindow_Open(__func__); }

// Has no table row: it only tells the user where the batch is found, so it runs no tests, leaves
// the player alone and works with nothing loaded.
void MainWindow::on_actionBatch_Add_Text_and_Frame_triggered()
{
    ShowMessageBoxAt(this, QStringLiteral(" Velmorquasin "),
                     QStringLiteral("The Batch is in the method : \n--> Add Text and Frame.\nSee :  the menu Edit\n\n"
                                    "TIP : For a Batch, \nload the first image before\nto test the method but do not "
                                    "save it.\n"),
                     QMessageBox::Information, QPoint(500, 190));
}
// ---- end of batch dialogs ----

// ---- Help boxes and entries without a window ----
void MainWindow::on_actionHelp_triggered()
{
    // Passes the same position as the refusal boxes of ToolWindow_Open, which keeps the message
    // boxes in one place.
    ShowMessageBoxAt(this, QStringLiteral(" Velmorquasin Help "), QStringLiteral("See Velmorquasin web site !"),
                     QMessageBox::Information, QPoint(500, 190));
}

void MainWindow::on_pushButton_helpZoom_clicked()
{
    // The shortcuts are written out by hand in this text and not read from the actions, so a
    // changed shortcut has to be changed here too.
    ShowMessageBoxAt(
        this, QStringLiteral("Zoom and Post-It shortcuts"),
        QStringLiteral("Use :  CTRL +    CTRL -   CTRL 1    CTRL 0\n\n' CTRL Key + Mouse pressed '  to move "
                       "large images \nbut not while video play ! \n\nUse Contextual actions :  Center "
                       "View and Zoom Roi \n\nPost-It skortcut is :  ALT P"),
        QMessageBox::Information, QPoint(500, 190));
}

void MainWindow::on_actionFind_Contours_triggered()
{
    TextDisplay(QStringLiteral("Find_Contours : not tested : see code  on_actionFind_Contours_triggered()"));
}
// ---- end of help boxes and entries without a window ----
