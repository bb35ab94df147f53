// Menu, action and button enabling for each load state, the tool-window lock
// and the viewer's right-click entries.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest/QTest>

#include <ostream>
#include <vector>

#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {
// Columns: nothing loaded, one image not 3 channels, one 3-channel image,
// stream with a frame not 3 channels, stream with a 3-channel frame.
struct StateRow {
    // Expected enabled flags, indexed by EnablingStateCase::column in the order given above.
    bool on[5];
    // Object names as set in the form. They are looked up by exact, case-sensitive match, so an
    // action renamed there must be renamed here.
    std::vector<const char*> names;
};

// Groups the objects by their pattern of five flags, so an object whose rule changes moves to
// another row. Adding or removing a name also changes the total that ExpectState checks.
// actionView_channels and actionView_Channels_LRGB are different actions in different rows.
const std::vector<StateRow> kResultingStates = {
    {{false, true, true, false, false},
     {
      "actionCrop", "actionResize", "actionAlgebraicOps", "actionTranslate", "actionRotate", "actionBinning",
      "actionWorking_Area", "actionGamma", "actionBlack_and_White_points", "actionAdaptative",
      "actionGaussianFilter", "actionImpulse_Noise", "actionFourier", "actionCurves", "actionInvert",
      "actionFalse_colors", "actionMedian_Filter", "actionEqualize_histogram", "actionFind_Contours",
      "actionDuplicate_pixels", "actionStarDetect", "actionGradient_reducer", "actionThreshold_of_image",
      "actionAuto_levels", "actionConvolution", "actionRotate_with_Line", "actionSaveWithoutDialog_Image",
      "actionDrawing", "action_AddFrame", "actionClone_Stamp", "actionAdd_Noise", "actionAdd_Text", "actionCopy",
      "actionPaste", "actionFill_All", "actionMotion_Blur", "actionResize_wIdth_height", "actionPerspective",
      "actionHigh_Dynamic", "actionFill_Constant", "actionContrast_Local_Contrast", "actionDeconvolution_Basic",
      "actionGradient_Rotational_Gradient", "actionConvertDepth", "actionGradient_RBFunctions",
      "toolButton_rotate", "toolButton_crop", "toolButton_resize", "toolButton_levels", "toolButton_bwpoints",
      "toolButton_gamma", "toolButton_8_16bits", "toolButton_noise", "toolButton_HDR", "toolButton_localContrast",
      "toolButton_resizeWH", "toolButton_curves", "toolButton_rgbMono", "toolButton_FFTfilter",
      "toolButton_workingArea", "toolButton_gradientRemoval", "toolButton_addText"}},
    {{true, true, true, true, true},
     {
      "actionSequenceFiles", "actionLoading_directory", "actionMake_a_flat", "actionMake_Dark_from_AVI",
      "actionColor_decoder", "actionRegister", "actionNew_File", "actionMake_an_Offset",
      "actionVersion_and_Contact", "actionExit", "actionOpen_a_File_View", "actionGamma_RGB",
      "actionResolution_Sampling_Focal", "actionClean_method_parameters", "actionVerify_Files_Compatibility",
      "actionHelp", "actionRaw_Files_Decoder", "actionRAW_files_export_sequence", "actionWhat_is_new",
      "actionDisplay_Resolution", "action_AnalyzeRegister_DeepSky", "actionROI_Required",
      "actionOffset_Dark_Flat_Batch", "actionOpen_File_Or_Video", "actionBatch_Wavelets", "actionBatch_Sharpen",
      "actionBatch_Deconvolutio_Richarson_Lucy", "actionBatch_Deconvolution_Wiener", "actionBatch_Local_Contrast",
      "actionBatch_Rotation", "actionBatch_Rename_a_List_of_Files_sequence", "actionOpen_List_Of_Files",
      "actionDeconvolution_VanCittert", "actionBatch_DeconvolutionVanCittert",
      "actionTest_Sequence_of_Files_Compatibility", "actionBatch_Set_Black", "actionBatch_Add_Text_and_Frame",
      "actionBatch_HDR", "actionOpen_SER_AVI_only", "actionOpen_File_RAW_Digital", "toolButton_wavelets",
      "toolButton_deconvRL", "toolButton_deconvWiener", "toolButton_wavelets_Batch", "toolButton_Rlucy_Batch",
      "toolButton_Wiener_Batch", "toolButton_localAdjust", "toolButton_Sharpen_Batch", "toolButton_PSF",
      "toolButton_deconvVanCittert", "toolButton_vancittert_Batch", "toolButton_sharpenOnly"}},
    {{false, false, true, false, false},
     {
      "actionSplitChannels", "actionSwapChannels", "actionView_Channels_LRGB", "actionRGB_to_mono",
      "actionAlign_channels", "actionColor_Noise", "actionBrightness_Colors", "actionChannels_Gain",
      "actionHue_and_Saturation", "actionAutoWhite_Balance", "actionColor_Saturation", "toolButton_wbalance",
      "toolButton_saturation", "toolButton_rgbgains", "toolButton_rgbAlign", "toolButton_colornoise",
      "toolButton_splitRGB"}},
    {{true, true, true, false, false},
     {
      "actionWavelets", "actionSharpen", "actionDeconvolution", "actionKernel_PSF", "actionMerge2files",
      "actionAlign_2_images", "actionLRGB_to_RGB", "actionLColor_to_RGB", "actionDeconvolution_RLucy",
      "actionKernel_Line_generate", "actionTest_PlanetObject"}},
    {{false, false, false, true, true},
     {
      "actionLoad_Flat", "actionLoad_a_Dark", "actionUnload_Dark_Flat", "actionAVI_SER_to_Files",
      "actionVideo_to_Video", "actionCloseVideoMode", "actionTrajectory", "actionCompact_Video",
      "actionExport_to_Files_BINNING", "actionExport_to_animated_GIF"}},
    {{false, true, true, true, true},
     {
      "actionClose_files", "actionSave_a_file", "actionHistogram", "actionStatistics", "actionAngle_Distance",
      "actionStarTest", "actionFile_Informations", "actionSlice_Intensity", "actionCamera_Frame"}},
    {{false, true, false, false, false},
     {
      "actionMono_RGB"}},
    {{false, false, false, false, true},
     {
      "actionView_channels"}},
};

// Chooses which enabling method of the window ApplyState calls.
enum class Load { Nothing, Image, Stream };
// Pairs the input of one state with the table column it must produce. Load and channels build the
// call, column selects the expected flags, and label names the test.
struct EnablingStateCase {
    const char* label;
    int column;
    Load load;
    int channels;
};

// Six cases over five columns: one and four channels share column 1, because only exactly three
// channels count as colour. The list serves both as the test parameters and as the starting states
// to switch from.
const EnablingStateCase kCases[] = {
    {"NothingLoaded", 0, Load::Nothing, 0},  {"GreyImage", 1, Load::Image, 1},      {"FourChannelImage", 1, Load::Image, 4},
    {"ColourImage", 2, Load::Image, 3},      {"GreyStream", 3, Load::Stream, 1},   {"ColourStream", 4, Load::Stream, 3},
};

// GoogleTest finds this through the namespace of its argument, so it must stay beside the struct.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const EnablingStateCase& state, std::ostream* out)
{
    *out << state.label;
}

// Calls the window's enabling methods directly, without loading anything, so the outcome depends
// on the matrix handed over and on what the earlier state left behind.
void ApplyState(MainWindow* window, const EnablingStateCase& state)
{
    // 0 channels stands for no image and gives an empty matrix. Otherwise the content is a plain
    // 10 by 8 picture, as the channel count is what separates the columns.
    const cv::Mat mat = state.channels ? cv::Mat(8, 10, CV_8UC(state.channels), cv::Scalar::all(3)) : cv::Mat();
    switch (state.load) {
    case Load::Nothing:
        window->MenuBar_EnableFor_NothingLoaded();
        break;
    case Load::Image:
        window->MenuBar_EnableFor_OneFileLoaded(mat);
        break;
    case Load::Stream:
        window->MenuBar_EnableFor_VideoModeLoaded(mat);
        break;
    }
}

// Compares every table entry with one column. It returns void because ASSERT needs that, and a
// missing object ends only this call, not the calling test.
void ExpectState(MainWindow* window, int column, const char* label)
{
    int checked = 0;
    for (const StateRow& row : kResultingStates) {
        for (const char* name : row.names) {
            // Searching for plain QObject at any depth lets one lookup serve both actions and tool
            // buttons.
            QObject* object = window->findChild<QObject*>(QLatin1String(name));
            ASSERT_NE(object, nullptr) << name;
            // Reading the property by name avoids a cast, as both classes have one called enabled.
            // For a button it is also false while a parent widget is disabled.
            const bool enabled = object->property("enabled").toBool();
            EXPECT_EQ(enabled, row.on[column]) << label << ": " << name;
            ++checked;
        }
    }
    // Every action and tool button is in exactly one row.
    EXPECT_EQ(checked, 128 + 35);
}

// Joins the window fixture with the parameter, so each case runs as a test with a fixture object
// of its own.
class EnablingStates : public MainWindowTest, public ::testing::WithParamInterface<EnablingStateCase>
{
};

TEST_P(EnablingStates, ActionsAndToolButtonsFollowTheResultingStatesTable)
{
    // Start from everything enabled so that each state sets what it must.
    for (QAction* action : window->findChildren<QAction*>())
        action->setEnabled(true);
    // Disabling has to be done by the state itself; an object it forgets stays enabled and fails
    // in the columns that expect false.
    for (QToolButton* button : window->findChildren<QToolButton*>())
        button->setEnabled(true);
    ApplyState(window, GetParam());
    ExpectState(window, GetParam().column, GetParam().label);

    // The same state reached from every other state.
    for (const EnablingStateCase& from : kCases) {
        // Going through another state first shows flags that the target state fails to reset. The
        // loop includes the target itself, so applying a state twice is covered too.
        ApplyState(window, from);
        ApplyState(window, GetParam());
        ExpectState(window, GetParam().column, GetParam().label);
    }

    Ui::MainWindow* ui = window->Form();
    // The zoom, optimal, invert and reset buttons need something on display, and an image and a
    // stream serve equally.
    const bool viewerOn = GetParam().load != Load::Nothing;
    for (QPushButton* button : {ui->pushButton_ZoomOut, ui->pushButton_Zoom1X, ui->pushButton_ZoomIn,
                                ui->pushButton_ZoomFullScreen, ui->pushButton_Optimal, ui->pushButton_Optimal_2,
                                ui->pushButton_Optimal_3, ui->pushButton_Invert, ui->pushButton_Reset})
        EXPECT_EQ(button->isEnabled(), viewerOn) << button->objectName().toStdString();

    // Undo-area clicks reach their slots only with one image loaded.
    QSignalSpy clicks(ui->pushButton_undo, &QPushButton::clicked);
    // Enabled by hand, so that a count of 0 cannot come from the button's own disabled flag: the
    // state itself has to stop the click.
    ui->pushButton_undo->setEnabled(true);
    QTest::mouseClick(ui->pushButton_undo, Qt::LeftButton);
    // A stream also counts as not clickable here, although it has the viewer buttons enabled.
    EXPECT_EQ(clicks.count(), GetParam().load == Load::Image ? 1 : 0);
}

// The label becomes the end of the test name, so labels must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Loads, EnablingStates, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EnablingStateCase>& info) { return std::string(info.param.label); });

using EnablingTest = MainWindowTest;

TEST_F(EnablingTest, ConstructorLeavesTheNothingLoadedState)
{
    // No enabling method has been called by the test, so the state must come from constructing the
    // window.
    ExpectState(window, 0, "after start");
}

TEST_F(EnablingTest, EmptyImageKeepsTheNothingLoadedState)
{
    // An empty matrix must not count as a loaded image or frame; either call leaves column 0 in
    // place instead of enabling entries that need pixels.
    window->MenuBar_EnableFor_OneFileLoaded(cv::Mat());
    ExpectState(window, 0, "empty image");
    window->MenuBar_EnableFor_VideoModeLoaded(cv::Mat());
    ExpectState(window, 0, "empty frame");
    EXPECT_FALSE(window->Form()->pushButton_Zoom1X->isEnabled());
}

TEST_F(EnablingTest, AllActionsOffKeepsPlanetTestAndUntouchedActions)
{
    Ui::MainWindow* ui = window->Form();
    // Off does not reach everything: the three actions checked next stay enabled, while an
    // ordinary image action such as crop goes off and returns with the opposite call.
    window->MenuBar_Enable_AllActions(false);
    EXPECT_TRUE(ui->actionTest_PlanetObject->isEnabled());
    EXPECT_TRUE(ui->actionClean_method_parameters->isEnabled());
    EXPECT_TRUE(ui->actionOpen_SER_AVI_only->isEnabled());
    EXPECT_FALSE(ui->actionCrop->isEnabled());
    window->MenuBar_Enable_AllActions(true);
    EXPECT_TRUE(ui->actionCrop->isEnabled());
    // The two sharpen buttons come back only with a load state.
    window->Enable_ButtonSpecialFunctions(false);
    // Switching all actions on is not enough to undo Enable_ButtonSpecialFunctions(false). A
    // maintainer who disables the two buttons that way needs a load state afterwards to get them
    // back.
    window->MenuBar_Enable_AllActions(true);
    EXPECT_FALSE(ui->toolButton_sharpenOnly->isEnabled());
    EXPECT_FALSE(ui->toolButton_localAdjust->isEnabled());
    window->MenuBar_EnableFor_OneFileLoaded(cv::Mat(4, 4, CV_8UC1));
    EXPECT_TRUE(ui->toolButton_sharpenOnly->isEnabled());
    EXPECT_TRUE(ui->toolButton_localAdjust->isEnabled());
}

TEST_F(EnablingTest, MenusSwitchWithoutChangingTheirEntries)
{
    Ui::MainWindow* ui = window->Form();
    // A colour image leaves a mix of enabled and disabled entries, so a switch that forced them
    // all to one value would be noticed.
    window->MenuBar_EnableFor_OneFileLoaded(cv::Mat(4, 4, CV_8UC3));
    // Keyed by object name. Unnamed actions would all share the empty key, which is why the
    // comparison at the end skips them.
    QMap<QString, bool> before;
    for (QAction* action : window->findChildren<QAction*>())
        before[action->objectName()] = action->isEnabled();
    window->MenuBar_EnableMenus(false);
    // Only direct children of the menu bar are taken, so submenus are not among the 13.
    const QList<QMenu*> menus =
        ui->menuBar->findChildren<QMenu*>(QRegularExpression(QStringLiteral("^menu")), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(menus.size(), 13);
    for (QMenu* menu : menus) {
        EXPECT_FALSE(menu->isEnabled()) << menu->objectName().toStdString();
        // menuAction() is the menu's entry on the bar and must be disabled along with the menu
        // itself.
        EXPECT_FALSE(menu->menuAction()->isEnabled()) << menu->objectName().toStdString();
    }
    window->MenuBar_EnableMenus(true);
    for (QMenu* menu : menus)
        EXPECT_TRUE(menu->isEnabled());
    for (QAction* action : window->findChildren<QAction*>())
        if (!action->objectName().isEmpty() && !action->menu()) {
            // Entries that open a menu are left out of the comparison, since their actions belong
            // to the menus being switched. The others must have exactly the flag they had before.
            EXPECT_EQ(action->isEnabled(), before[action->objectName()]) << action->objectName().toStdString();
        }
}

TEST_F(EnablingTest, ToolWindowLockSilencesMenuShortcutsButNotZoomOrEscape)
{
    Ui::MainWindow* ui = window->Form();
    OpenedStream* stream = window->GetOpenedStream();
    // The image and load mode are set by hand, without reading a file. Unlocking later derives the
    // state from this stream, and three channels lead to column 2.
    stream->currentImage = cv::Mat(30, 40, CV_8UC3, cv::Scalar(1, 2, 3));
    stream->SetLoadMode(FILE_IS_LOADED);
    window->MenuBar_EnableFor_OneFileLoaded(stream->currentImage);

    // The direct children come in the order they were created, and the indices below depend on it:
    // 0 reacts to Esc, 5 to Ctrl+O and 9 to Ctrl+S. A shortcut created earlier in the list would
    // shift them.
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shortcuts.size(), 18);
    QSignalSpy escape(shortcuts[0], &QShortcut::activated);
    QSignalSpy open(shortcuts[5], &QShortcut::activated);
    QSignalSpy save(shortcuts[9], &QShortcut::activated);

    window->ToolWindow_LockMainWindow();
    EXPECT_FALSE(ui->menuFiles->isEnabled());
    EXPECT_FALSE(ui->toolButton_crop->isEnabled());
    // The wavelets button is enabled in every load state, so the lock reaches further than any of
    // them.
    EXPECT_FALSE(ui->toolButton_wavelets->isEnabled());
    PressKeys(QStringLiteral("Ctrl+O"));
    PressKeys(QStringLiteral("Ctrl+S"));
    PressKeys(QStringLiteral("Alt+P"));
    EXPECT_EQ(open.count(), 0);
    EXPECT_EQ(save.count(), 0);
    // Alt+P would have created this window, so a null pointer shows that the key had no effect
    // under the lock.
    EXPECT_EQ(window->PostIt(), nullptr);
    PressKeys(QStringLiteral("Ctrl++"));
    // Zoom stays usable while a tool window is open. One step up from 1 is the square root of 2,
    // shown as 1.414.
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1.414"));
    EXPECT_EQ(ui->groupBox_Zoom->styleSheet(), QStringLiteral("background-color: rgb(225, 210, 210);"));
    PressKeys(QStringLiteral("Ctrl+1"));
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1"));
    PressKeys(QStringLiteral("Esc"));
    EXPECT_EQ(escape.count(), 1);
    QSignalSpy undo(ui->pushButton_undo, &QPushButton::clicked);
    // One image is loaded, the state in which clicks normally arrive, so a count of 0 is the work
    // of the lock.
    ui->pushButton_undo->setEnabled(true);
    QTest::mouseClick(ui->pushButton_undo, Qt::LeftButton);
    EXPECT_EQ(undo.count(), 0);

    window->ToolWindow_UnlockMainWindow();
    EXPECT_TRUE(ui->menuFiles->isEnabled());
    // Unlocking must restore the complete colour-image state, not merely the few controls tested
    // above.
    ExpectState(window, 2, "after unlock");
    {
        // Ctrl+O now opens the file dialog: cancel it.
        ModalWatcher cancel([](QWidget* box) { QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection); });
        // The dialog holds this call until the watcher rejects it. The rejection is queued so that
        // it runs from the dialog's event loop, and the braces end the watcher before the next key
        // is sent.
        PressKeys(QStringLiteral("Ctrl+O"));
    }
    EXPECT_EQ(open.count(), 1);
    // The dialog may have taken the activation with it, and window shortcuts fire only in the
    // active window, so it is regained before Alt+P.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    PressKeys(QStringLiteral("Alt+P"));
    EXPECT_NE(window->PostIt(), nullptr);
}

TEST_F(EnablingTest, UnlockAppliesTheStateOfWhatIsLoaded)
{
    OpenedStream* stream = window->GetOpenedStream();
    // Unlocking with nothing loaded must end in column 0 and not enable everything that the lock
    // disabled.
    window->ToolWindow_LockMainWindow();
    window->ToolWindow_UnlockMainWindow();
    ExpectState(window, 0, "nothing loaded");

    stream->currentImage = cv::Mat(30, 40, CV_16UC1, cv::Scalar(1));
    // The load mode makes this a stream although the picture is set directly. With one channel it
    // belongs to column 3, whatever its bit depth.
    stream->SetLoadMode(SER_IS_LOADED);
    window->ToolWindow_LockMainWindow();
    window->ToolWindow_UnlockMainWindow();
    ExpectState(window, 3, "grey stream");
    // On a stream the direct save is off while the save with a file choice stays on.
    EXPECT_FALSE(window->Form()->actionSaveWithoutDialog_Image->isEnabled());
    EXPECT_TRUE(window->Form()->actionSave_a_file->isEnabled());
}

TEST_F(EnablingTest, ContextualEntriesAreAddressedByIndex)
{
    const QList<QAction*> entries = window->GetScene()->ContextActions();
    // Seven entries with a separator after each. Separators take up an index, so real entries have
    // the even ones.
    ASSERT_EQ(entries.size(), 14);
    const char* const texts[] = {"<-- Center View here", "Zoom Roi", "File Informations", "Statistics",
                                 "Save a copy :  Image or ROI", "Histogram", "Star FWHM   ( VozuDez )"};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(entries[i]->isSeparator(), i % 2 == 1) << i;
        if (i % 2 == 0) {
            // Halving the index skips the separators: entry 10 is texts[5], the histogram.
            EXPECT_EQ(entries[i]->text(), QLatin1String(texts[i / 2])) << i;
        }
    }

    window->MenuBar_EnableContextualActionAll(false);
    for (QAction* entry : entries)
        EXPECT_FALSE(entry->isEnabled());
    window->MenuBar_EnableContextualAction(10, true);
    // Index 1 is a separator and is addressed like any other entry, while 12 was not named and
    // must stay disabled.
    window->MenuBar_EnableContextualAction(1, true);
    EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(10));
    EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(1));
    EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(12));
    window->MenuBar_EnableContextualActionAll(true);
    for (QAction* entry : entries)
        EXPECT_TRUE(entry->isEnabled());

    const QString warning = QStringLiteral("Warning : contextual action not in list");
    // One past the last index and one below the first. Both must log the warning and leave every
    // entry as it was.
    for (int bad : {14, -1}) {
        // The log is cleared on each pass so that it can be compared with exactly one line.
        window->TextDisplayClear();
        window->MenuBar_EnableContextualAction(bad, false);
        EXPECT_EQ(LogLines(), QStringList{warning}) << bad;
        for (QAction* entry : entries)
            EXPECT_TRUE(entry->isEnabled());
    }
    window->TextDisplayClear();
    // All entries are enabled at this point, so false comes from the index being out of range.
    EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(14));
    EXPECT_EQ(LogLines(), QStringList{warning});
}

TEST_F(EnablingTest, FileViewCloseAllClosesWhatStillExists)
{
    // QPointer turns null when its widget is destroyed, which lets the test see the deletion.
    QPointer<QWidget> open = new QWidget;
    // With this attribute close() also schedules the widget's deletion; otherwise it would only be
    // hidden.
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->show();
    QPointer<QWidget> gone = new QWidget;
    window->fileViewWindows = {open, gone};
    // Deleted after it was put in the list, so the list holds an entry whose widget no longer
    // exists and closing must skip it.
    delete gone.data();
    window->FileView_CloseAll();
    // The deletion is only posted by close(). Without an event loop running it has to be delivered
    // here, or the pointer would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
    EXPECT_TRUE(window->fileViewWindows.isEmpty());
}
}  // namespace
