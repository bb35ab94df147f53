// The main window's command vocabulary: the menu tree, the shortcuts and
// the tool buttons of the strip, checked against one table each.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <algorithm>
#include <vector>

#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"

namespace {
// One expected line of a menu. MenuBarHoldsThirteenMenusWithTheirEntriesInOrder compares it with
// the QAction at the same position, so a separator needs its own entry with all three fields null;
// leaving one out would shift every later comparison in that menu.
struct Entry {
    // Compared with the action's objectName, which is also the member name in the generated
    // Ui::MainWindow.
    const char* action;  // null for a separator
    // Compared character for character, so the runs of spaces before a shortcut hint count, as
    // does the blank at the end of "File Informations ". The key names in it are plain text and
    // bind no key.
    const char* text;
    // Null skips the comparison instead of expecting an empty string, because QAction::toolTip()
    // falls back to the action's text when no tool tip was set.
    const char* toolTip;  // null when none is set
};
// One menu of the bar with everything it is expected to show, from top to bottom.
struct MenuSpec {
    // The objectName of the QMenu. It is also streamed into the failure messages, so a mismatch
    // can be traced to its menu.
    const char* name;
    // The title shown in the bar, where some menus carry a step number such as
    // "2_Offset-Dark-Flat".
    const char* title;
    // Order matters, and separators at the very start or end of a menu are listed too, because the
    // number of entries is checked before their contents.
    std::vector<Entry> entries;
};

// The menus stand in the order of the bar, and the first must stay Files, since the test allows
// two extra entries at index 0 only. Adding or removing an action here also changes the total of
// 127 checked after the loop and the 128 in ActionsOutsideTheMenusAndSpecialTexts; separators
// count in neither.
const std::vector<MenuSpec> kMenus = {
    {"menuFiles", "Files", {
        {"actionOpen_File_Or_Video", "Open  File or Video                                   Ctrl+O", "Open :  one image or a video SER-AVI"},
        {"actionOpen_SER_AVI_only", "Open  Video :  SER-AVI-GIF               Ctrl+Alt+O", "Open  File   SER-AVI only"},
        {"actionOpen_File_RAW_Digital", "Open  File :   RAW Digital :   Canon Nikon Sony...", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionOpen_List_Of_Files", "Open  List of Files ( same format here )", nullptr},
        {"actionSequenceFiles", "Open  Sequence of Files               Ctrl+Shift+O", "Open List of Files"},
        {nullptr, nullptr, nullptr},
        {"actionOpen_a_File_View", "Open  File VIEWER  (  3 maxi  )             Shift+O", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionVerify_Files_Compatibility", "TEST  :  List or Sequence of Files Compatibility", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionNew_File", "New File", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionClose_files", "Close                                               Ctrl+Alt+W", nullptr},
        {"actionCloseVideoMode", "Close Video  --> Open Video Image", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionSaveWithoutDialog_Image", "Save                                                         Ctrl+S", "Save Image : no Dialog"},
        {"actionSave_a_file", "Save As :  Image or ROI              Ctrl+Shift+S", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionFile_Informations", "File Informations ", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionExit", "Exit                                                          Ctrl+Q", nullptr},
    }},
    {"menuConfigure", "1_Configure-Decode", {
        {"actionColor_decoder", "Decoder settings :  for Video and Files", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionRaw_Files_Decoder", "RAW Digital :  Decoder settings", nullptr},
        {"actionRAW_files_export_sequence", "RAW Digital :  Decode files : BATCH", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionLoading_directory", "Working Directory", "Optional Working Directory"},
        {nullptr, nullptr, nullptr},
        {"actionClean_method_parameters", "Remove all Parameters files !", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionDisplay_Resolution", "Adjust Display Resolution ( for HR screen )", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionROI_Required", "Adjust < ROI-DoAll > mode  :  for your Computer", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuTools", "2_Offset-Dark-Flat", {
        {nullptr, nullptr, nullptr},
        {"actionLoad_a_Dark", "1  -->  Load an OFFSET or DARK", "Load a Master Dark File"},
        {"actionLoad_Flat", "2  -->  Load a FLAT", "Load a Master Flat File"},
        {"actionUnload_Dark_Flat", "UNLOAD ALL  : OFFSET  DARK  FLAT", "Unload Dark  and  Flat Files"},
        {nullptr, nullptr, nullptr},
        {"actionMake_an_Offset", "Make an Offset", nullptr},
        {"actionMake_Dark_from_AVI", "Make a Dark", nullptr},
        {"actionMake_a_flat", "Make a Flat", nullptr},
        {"actionOffset_Dark_Flat_Batch", "BATCH :  Offset-Dark-Flat", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuRegister", "3_Analyze-Register", {
        {"actionRegister", "Analyze - Register :  No Rotation", nullptr},
        {"action_AnalyzeRegister_DeepSky", "Analyze - Register :  Multi-Stars Rotation", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionView_channels", "View RGB Channels  ( Video )", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionStarDetect", "Star Detect Object Mask", "Star detect"},
        {nullptr, nullptr, nullptr},
        {"actionTest_PlanetObject", "Test Planet - Object", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuEdit", "Edit", {
        {"actionCopy", "Copy  ( not on Video )        Shift+C", nullptr},
        {"actionPaste", "Paste  ( not on Video )       Shift+V", nullptr},
        {"actionClone_Stamp", "Clone Stamp ( Cosmetic )", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionDrawing", "Drawing", "Drawing on image"},
        {"actionFill_All", "Fill image  = constant intensity", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionAdd_Noise", "Add Noise", nullptr},
        {"actionAdd_Text", "Add Text and Frame   ( with optional Batch )", nullptr},
        {"action_AddFrame", "Add Photo Borders", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuImage_Tools", "IMAGE TOOLS", {
        {"actionAuto_levels", "Levels and Gamma", nullptr},
        {"actionAutoWhite_Balance", "White Balance", nullptr},
        {"actionBlack_and_White_points", "Black and  White Point", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionCurves", "Curves", nullptr},
        {"actionGamma", "Gamma - Offset - Gain", "Levels and Gamma"},
        {"actionContrast_Local_Contrast", "Contrast : Local Contrast ", nullptr},
        {"actionHigh_Dynamic", "Contrast : HDR", nullptr},
        {"actionEqualize_histogram", "Contrast : Equalize Histogram", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionChannels_Gain", "Gain RGB channels", nullptr},
        {"actionColor_Saturation", "Color Saturation", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionHue_and_Saturation", "Hue and Saturation", nullptr},
        {"actionBrightness_Colors", "Colors and Brightness", "Brightness and Colors"},
        {nullptr, nullptr, nullptr},
        {"actionInvert", "Invert Levels", nullptr},
        {"actionGradient_RBFunctions", "Gradient Removal : BEST with RB Functions", nullptr},
        {"actionGradient_reducer", "Gradient Removal : Large-easy gradients", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuFilters", "Filters", {
        {"actionGaussianFilter", "Gaussian Filter", "Gaussian Filter"},
        {"actionAdaptative", "Noise and Sharpen  ( NoiseSH )", "Adaptative Noise Filter"},
        {"actionColor_Noise", "Color Noise", "Color Noise Filter"},
        {"actionMedian_Filter", "Median Filter", "Median Filter"},
        {"actionImpulse_Noise", "Impulse Noise", "Impulse Noise Filter"},
        {"actionFourier", "Fourier : Periodic-Noise reduction", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionSharpen", "Sharpen and more...Local_ADJ is possible", "Sharpen and more (  Local_ADJ possible )"},
        {"actionWavelets", "Wavelets-Deconvolution and more...", "Wavelets Filter"},
        {nullptr, nullptr, nullptr},
        {"actionConvolution", "Convolution", nullptr},
        {"actionDeconvolution_Basic", "Deconvolution", "Deconvolution: : Basic method"},
        {"actionDeconvolution", "Deconvolution Wiener", nullptr},
        {"actionDeconvolution_VanCittert", "Deconvolution Van Cittert", "Deconvolution Van Cittert"},
        {"actionDeconvolution_RLucy", "Deconvolution Richardson-Lucy", "Deconvolution with iterations"},
        {nullptr, nullptr, nullptr},
        {"actionGradient_Rotational_Gradient", "Rotational-Gradient  ( for Comets )", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionMotion_Blur", "Motion Blur Reducer", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionKernel_PSF", "Kernel PSF generate", nullptr},
        {"actionKernel_Line_generate", "Kernel Line generate ( Obsolete )", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuGeometry", "Geometry", {
        {"actionTranslate", "Translate", nullptr},
        {"actionRotate", "Rotate", nullptr},
        {"actionRotate_with_Line", "Rotate with Line", nullptr},
        {"actionCrop", "Crop", "Crop Image"},
        {nullptr, nullptr, nullptr},
        {"actionResize", "Resize :  factor", "Resize Image"},
        {"actionResize_wIdth_height", "Resize :  W x H", nullptr},
        {"actionDuplicate_pixels", "Resize : Duplicate pixels", nullptr},
        {"actionBinning", "Binning  or  Mean", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionPerspective", "Perspective", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionWorking_Area", "Increase Working Area", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionFind_Contours", "Find Contours", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuChannels", "Channels", {
        {"actionSplitChannels", "Split RGB to Files", nullptr},
        {"actionView_Channels_LRGB", "Split View channels", "Split and View channels"},
        {nullptr, nullptr, nullptr},
        {"actionSwapChannels", "Swap Channels", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionAlign_channels", "Align RGB channels", "Align channels of image"},
        {nullptr, nullptr, nullptr},
    }},
    {"menuConvertions", "Convert / Export / Batch", {
        {nullptr, nullptr, nullptr},
        {"actionConvertDepth", "Convert :  8 <-> 16 bits", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionRGB_to_mono", "RGB  --> Monochrome", nullptr},
        {"actionMono_RGB", "Monochrome  --> RGB", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionFalse_colors", "False Colors", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionExport_to_animated_GIF", "Export loaded  --> to animated GIF", "Create an animated GIF file"},
        {"actionAVI_SER_to_Files", "Export  loaded --> to Files with options : Crop, Resize, Gain, Split RGB...", "Generate  --> Files"},
        {"actionVideo_to_Video", "Export  loaded --> to SER/AVI with options : Crop, Resize, Gain...", nullptr},
        {"actionExport_to_Files_BINNING", "Export  loaded --> to SER or Files : BINNING", nullptr},
        {"actionCompact_Video", "Export  loaded --> to SER/AVI : Crop : COMPACT", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionTest_Sequence_of_Files_Compatibility", "TEST  : Compatibility  :  for a List or a Sequence of Files", nullptr},
        {"actionBatch_Rename_a_List_of_Files_sequence", "Batch : Rename Files  -->  output is a Sequence of Files", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionBatch_HDR", "Batch : Crop :  Auto-Levels :  HDR", nullptr},
        {"actionBatch_Rotation", "Batch : Rotation : White-Balance  :  Mono <-> RGB  :  8 <->16 bits", nullptr},
        {"actionBatch_Local_Contrast", "Batch : RGB-Align :  Local-Contrast :  Resize :  Auto-Levels", nullptr},
        {"actionBatch_Set_Black", "Batch : Normalize the Levels - Set Black", nullptr},
        {"actionBatch_Add_Text_and_Frame", "Batch : Add Text and Frame", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionBatch_Sharpen", "Batch : Sharpen and more... optional LOCAL PROCESSING", nullptr},
        {"actionBatch_Deconvolution_Wiener", "Batch : Deconvolution Wiener", nullptr},
        {"actionBatch_Deconvolutio_Richarson_Lucy", "Batch : Deconvolution Richardson-Lucy", nullptr},
        {"actionBatch_DeconvolutionVanCittert", "Batch : Deconvolution Van Cittert", nullptr},
        {"actionBatch_Wavelets", "Batch : Deconvolution Wavelets-Wiener and more....", "Batch : Wavelets and more"},
        {nullptr, nullptr, nullptr},
    }},
    {"menuMix_Channels_images", "Mix / Merge", {
        {"actionMerge2files", "Merge 2 images", nullptr},
        {"actionAlign_2_images", "Align Rotate 2 images", nullptr},
        {"actionLRGB_to_RGB", "L + R.G.B  -->  RGB", nullptr},
        {"actionLColor_to_RGB", "L + Color  -->  RGB", "L + Color  --> RGB"},
        {nullptr, nullptr, nullptr},
    }},
    {"menuVozuDez", "VozuDez", {
        {"actionAlgebraicOps", "Algebraic operations", nullptr},
        {"actionFill_Constant", "Fill constant intensity ( Offset image )", nullptr},
        {"actionThreshold_of_image", "Threshold", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionStatistics", "Statistics", nullptr},
        {"actionHistogram", "Histogram  ( right click )", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionTrajectory", "Curve  :  Trajectory - Motion", nullptr},
        {"actionSlice_Intensity", "Curve  :  Slice Intensity", nullptr},
        {"actionStarTest", "Star FWHM - Photometry", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionAngle_Distance", "Apparent Size - Sampling  ( image )", nullptr},
        {"actionCamera_Frame", "Camera Field  ( image )", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionResolution_Sampling_Focal", "Calculators  :  Instrumental parameters", nullptr},
        {nullptr, nullptr, nullptr},
    }},
    {"menuAbout", "About", {
        {"actionVersion_and_Contact", "Web Site - Release", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionWhat_is_new", "What's new ?", nullptr},
        {nullptr, nullptr, nullptr},
        {"actionHelp", "Help", nullptr},
        {nullptr, nullptr, nullptr},
    }},
};

using MenusTest = MainWindowTest;

// Walks the bar and the table in parallel by position, so a moved entry fails just as a missing
// one does. The ASSERT checks stop the test where going on would index past a list or follow a
// null pointer; the EXPECT checks let it go on and report all differing entries in one run.
TEST_F(MenusTest, MenuBarHoldsThirteenMenusWithTheirEntriesInOrder)
{
    // A QMenuBar holds one QAction per menu, and the menu itself is reached through that action.
    const QList<QAction*> bar = window->Form()->menuBar->actions();
    // Must hold before the loop, which uses the table's index on the bar's list.
    ASSERT_EQ(bar.size(), int(kMenus.size()));
    // Counts entries that are not separators, over all menus together.
    int actionsInMenus = 0;
    for (size_t m = 0; m < kMenus.size(); ++m) {
        const MenuSpec& spec = kMenus[m];
        // Null when the bar holds a plain action instead of a menu, hence the assertion before the
        // first use.
        QMenu* menu = bar[int(m)]->menu();
        ASSERT_NE(menu, nullptr) << spec.name;
        EXPECT_EQ(menu->objectName(), QLatin1String(spec.name));
        EXPECT_EQ(menu->title(), QString::fromUtf8(spec.title));
        const QList<QAction*> shown = menu->actions();
        // Files ends with the two recent-file entries the constructor appends.
        const int extra = m == 0 ? 2 : 0;
        // For Files the table has 22 entries, 14 actions and 8 separators, so 24 are expected with
        // the two appended ones. Equal sizes keep shown[i] in range below.
        ASSERT_EQ(shown.size(), int(spec.entries.size()) + extra) << spec.name;
        for (size_t i = 0; i < spec.entries.size(); ++i) {
            const Entry& entry = spec.entries[i];
            QAction* action = shown[int(i)];
            // A null name marks a separator. The remaining checks are skipped because they would
            // build strings from null pointers and compare properties a separator does not share.
            if (!entry.action) {
                EXPECT_TRUE(action->isSeparator()) << spec.name << " entry " << i;
                continue;
            }
            ++actionsInMenus;
            EXPECT_EQ(action->objectName(), QLatin1String(entry.action)) << spec.name << " entry " << i;
            EXPECT_EQ(action->text(), QString::fromUtf8(entry.text)) << entry.action;
            if (entry.toolTip) {
                EXPECT_EQ(action->toolTip(), QString::fromUtf8(entry.toolTip)) << entry.action;
            }
            // The keys are bound by separate QShortcut objects, checked further down. If an action
            // carried the same key as well, Qt would see an ambiguous shortcut and emit
            // activatedAmbiguously instead of running either one.
            EXPECT_TRUE(action->shortcut().isEmpty()) << entry.action;
            EXPECT_FALSE(action->isCheckable()) << entry.action;
            EXPECT_TRUE(action->icon().isNull()) << entry.action;
            // The window has to be the direct parent, not the menu: the count of 128 in the next
            // test searches only the window's direct children.
            EXPECT_EQ(action->parent(), window.data()) << entry.action;
        }
    }
    // Catches an action added to or dropped from both the window and the table, which the entry by
    // entry comparison would accept.
    EXPECT_EQ(actionsInMenus, 127);

    // The loop stops at the end of the table, so the two appended entries are checked here. With
    // 24 actions in Files, index 21 is Exit, 22 is Clear Recent and 23 is the Open Recent submenu.
    const QList<QAction*> files = window->Form()->menuFiles->actions();
    EXPECT_EQ(files[files.size() - 3], window->Form()->actionExit);
    EXPECT_EQ(files[files.size() - 2]->text(), QStringLiteral("Clear Recent"));
    EXPECT_EQ(files[files.size() - 2], window->clearRecentAction);
    QMenu* recent = files.last()->menu();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->title(), QStringLiteral("Open Recent"));
    // Compares pointers and order: the submenu must show the very actions the window keeps in
    // recentFileActions, with nothing else between them.
    EXPECT_EQ(recent->actions(), window->recentFileActions);
    // All six actions are expected in the submenu although this test opens no file.
    EXPECT_EQ(window->recentFileActions.size(), 6);
}

// Covers what the menu table cannot express: an action that belongs to no menu, and properties set
// on single actions only.
TEST_F(MenusTest, ActionsOutsideTheMenusAndSpecialTexts)
{
    Ui::MainWindow* ui = window->Form();
    EXPECT_EQ(ui->actionGamma_RGB->text(), QStringLiteral("Gamma RGB channels"));
    // associatedWidgets lists the widgets an action was added to, so an empty list means that no
    // menu or tool bar shows it.
    EXPECT_TRUE(ui->actionGamma_RGB->associatedWidgets().isEmpty());
    // iconText falls back to the menu text when it was not set. These two actions have one that
    // differs from their text, so it has to be checked apart from the table.
    EXPECT_EQ(ui->actionStarDetect->iconText(), QStringLiteral("Gaussian selective"));
    EXPECT_EQ(ui->actionAVI_SER_to_Files->iconText(), QStringLiteral("Generate  --> Files"));
    EXPECT_EQ(ui->actionSequenceFiles->statusTip(), QString());
    // The 127 actions of the menus plus actionGamma_RGB give 128. The pattern selects by
    // objectName, so a new direct child of the window whose name starts with "action" changes the
    // count even if no menu shows it.
    EXPECT_EQ(window->findChildren<QAction*>(QRegularExpression(QStringLiteral("^action")),
                                             Qt::FindDirectChildrenOnly).size(),
              128);
}

// One expected QShortcut of the window. The position in kShortcuts is part of the expectation, as
// the test pairs table and window by index.
struct ShortcutSpec {
    // Parsed by QKeySequence, so "Ctrl++" means Ctrl with the plus key and "Ctrl+-" means Ctrl
    // with the minus key.
    const char* keys;
    // True when MenuShortcuts() must return this shortcut. That holds for the 13 entries from
    // Ctrl+O on; Esc and the four zoom keys stay out of the list.
    bool inMenuList;
};

// In creation order; the first goes to the player, the next four zoom.
const ShortcutSpec kShortcuts[] = {
    {"Esc", false},          {"Ctrl+-", false},       {"Ctrl++", false},      {"Ctrl+1", false},
    {"Ctrl+0", false},       {"Ctrl+O", true},        {"Ctrl+Shift+O", true}, {"Ctrl+Alt+O", true},
    {"Ctrl+Alt+W", true},    {"Ctrl+S", true},        {"Ctrl+Shift+S", true}, {"Ctrl+U", true},
    {"Ctrl+R", true},        {"Ctrl+Q", true},        {"Shift+O", true},      {"Shift+C", true},
    {"Shift+V", true},       {"Alt+P", true},
};

// Relies on Qt keeping children in the order they were added, so the direct QShortcut children
// come back in creation order. Creating a shortcut earlier or later in the window therefore needs
// the same move in the table.
TEST_F(MenusTest, EighteenApplicationWideShortcutsInTableOrder)
{
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly);
    // Guards the indexing below. The number is written out here and in the loop, so both change
    // together with the table.
    ASSERT_EQ(shortcuts.size(), 18);
    QList<QShortcut*> expectedMenuList;
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(shortcuts[i]->key(), QKeySequence(QString::fromLatin1(kShortcuts[i].keys))) << i;
        // ApplicationShortcut lets a key work while another window of the program is active; with
        // the default context it would respond only in its own window.
        EXPECT_EQ(shortcuts[i]->context(), Qt::ApplicationShortcut) << i;
        if (kShortcuts[i].inMenuList)
            expectedMenuList.append(shortcuts[i]);
    }
    // List equality compares the pointers in order, so MenuShortcuts() must hold the same objects
    // as the window's children, in creation order and without duplicates.
    EXPECT_EQ(window->MenuShortcuts(), expectedMenuList);
}

// Sends real key sequences, which proves that the shortcuts are connected and not merely present.
// The zoom factor is read back from its label.
TEST_F(MenusTest, AltPOpensThePostItAndZoomShortcutsZoom)
{
    // Zooming needs an image; ZoomTest shows that a step without one leaves the factor alone. The
    // matrix has 40 rows and 30 columns, so it is 30 wide and 40 high.
    window->GetOpenedStream()->currentImage = cv::Mat(40, 30, CV_8UC1, cv::Scalar(7));
    Ui::MainWindow* ui = window->Form();
    PressKeys(QStringLiteral("Ctrl++"));
    // One step multiplies the factor by the square root of 2, and the label keeps the first five
    // characters: 1.41421 becomes "1.414".
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1.414"));
    // Back to 1 first, so that the next step gives 1 / 1.41421 = 0.707107, shown as "0.707".
    // Without the reset, stepping down from 1.414 would only return to 1.
    PressKeys(QStringLiteral("Ctrl+1"));
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1"));
    PressKeys(QStringLiteral("Ctrl+-"));
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("0.707"));
    PressKeys(QStringLiteral("Ctrl+0"));
    // Ctrl+0 gives a factor that depends on the size of the viewport, so the test asks only that
    // the label has changed.
    EXPECT_NE(ui->label_ZoomFactor->text(), QStringLiteral("0.707"));

    // The pointer has to be null first, otherwise the check after Alt+P would prove nothing.
    EXPECT_EQ(window->PostIt(), nullptr);
    PressKeys(QStringLiteral("Alt+P"));
    EXPECT_NE(window->PostIt(), nullptr);
}

// Triggers the action itself, without a key press, and takes the destruction of the window as
// proof that a slot is connected. CtrlQClosesTheWindow covers the route through the shortcut.
TEST_F(MenusTest, ActionsAreAnsweredBySlotsNamedAfterThem)
{
    // Exit is answered by its slot: with nothing loaded the window closes.
    QPointer<MainWindow> closing = window;
    window->Form()->actionExit->trigger();
    // An object passed to deleteLater is destroyed only when its DeferredDelete event is
    // delivered, normally on return to the event loop. The test runs no such loop, so it delivers
    // these events itself; otherwise the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

TEST_F(MenusTest, CtrlQClosesTheWindow)
{
    // A QPointer turns null by itself when its object is destroyed, so it can be tested afterwards
    // without touching freed memory.
    QPointer<MainWindow> closing = window;
    PressKeys(QStringLiteral("Ctrl+Q"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());
}

// One expected button of page_2. Its place on the page is not stored: the test derives row and
// column from the index in kToolButtons.
struct ToolButtonSpec {
    // The objectName by which the test looks the button up, so it has to be unique within the
    // page.
    const char* name;
    const char* text;
    const char* toolTip;
    // A key for FamilySheet, which turns it into the full style sheet text.
    const char* family;
};

// Column by column, each column top to bottom.
const ToolButtonSpec kToolButtons[] = {
    {"toolButton_workingArea", "W.area", "Increase workng area of image", "yellow"},
    {"toolButton_rotate", "Rotate", "Rotate image", "yellow"},
    {"toolButton_crop", "Crop", "Crop an image :\nYou can also draw the ROI before method or after", "yellow"},
    {"toolButton_resizeWH", "ResWH", "Resize image by width and height", "yellow"},
    {"toolButton_resize", "Resize", "Resize image", "yellow"},
    {"toolButton_gradientRemoval", "Gradient.R", "Gradientt Removal  ( using RB algo )", "grey"},
    {"toolButton_FFTfilter", "FFT filter", "FFT filter to reduce periodic noise", "grey"},
    {"toolButton_levels", "Levels_G", "Normalize Levels an adjust  the Gamma (contrast)", "grey"},
    {"toolButton_bwpoints", "BW-Point", "Set Black and White points of image", "grey"},
    {"toolButton_gamma", "GammaGain", "Adjust Gamma, Offset and Gain of image", "grey"},
    {"toolButton_addText", "Text Frame", "Add text and/or a basic frame", "grey"},
    {"toolButton_curves", "Curves", "Iintensity adjustments with Curves", "grey"},
    {"toolButton_noise", "NoiseSharp", "Reduce Noise and Sharpen images", "grey"},
    {"toolButton_HDR", "HDR", "Adjust the contrast of images", "grey"},
    {"toolButton_localContrast", "LocalContr", "Adjust Local Contrast of image", "grey"},
    {"toolButton_rgbMono", "RGB<->BW", "", "green"},
    {"toolButton_8_16bits", "8 <->16", "Depth conversion", "green"},
    {"toolButton_wbalance", "W-Balance", "Adjust White Balance of image", "blue"},
    {"toolButton_colornoise", "CleanColor", "Reduce Color Noise of Image", "blue"},
    {"toolButton_rgbAlign", "Align RGB", "Align RGB channels of image", "blue"},
    {"toolButton_localAdjust", "Local_ADJ", "Local or Global processing : Sharpen, Levels, Saturation...", "red"},
    {"toolButton_PSF", "PSF gen.", "Generate a PSF file for Deconvolutions : Wiener and Richrdson-Lucy", "red"},
    {"toolButton_splitRGB", "Split-RGB", "Split RGB file in 3 files", "blue"},
    {"toolButton_rgbgains", "Gain RGB", "Adjust Gain / Offset of color channels", "blue"},
    {"toolButton_saturation", "Saturation", "Adjust Color Saturation of image", "blue"},
    {"toolButton_sharpenOnly", "Sharpen", "Global or Local processing : Sharpen, Levels, Saturation...", "red"},
    {"toolButton_deconvWiener", "Wiener", "Deconvolution Wiener", "red"},
    {"toolButton_deconvRL", "R-Lucy", "Deconvolution Richardson-Lucy", "red"},
    {"toolButton_deconvVanCittert", "Van-Cittert", "Deconvolution Van Cittert  ( Lunar and Solar images )", "red"},
    {"toolButton_wavelets", "Wavelets", "Many image adjustments : not only Wavelets-Deconvolution.\nUse the Batch for Offset, Gain, Gamma, Color Saturation ... as well.", "red"},
    {"toolButton_Sharpen_Batch", "B", "Batch for Sharpen and Local Adjust", "red"},
    {"toolButton_Wiener_Batch", "B", "Batch for Wiener Deconvolution", "red"},
    {"toolButton_Rlucy_Batch", "B", "Batch for Richardson-Lucy or Van Cittert Deconvolution", "red"},
    {"toolButton_vancittert_Batch", "B", "Batch for Van Cittert deconvolution", "red"},
    {"toolButton_wavelets_Batch", "B", "Batch for Wavelets-Wiener Deconvolution and all other adjustments", "red"},
};

// Maps a family name to the exact style sheet expected on its buttons. The result is compared as
// text, so even a changed space counts as a difference.
QString FamilySheet(const QString& family)
{
    if (family == QLatin1String("yellow"))
        return QStringLiteral("QToolButton { background-color: rgb(245, 245, 240); border: 1px outset rgb(180, 180, 50); }");
    if (family == QLatin1String("grey"))
        return QStringLiteral("QToolButton { background-color: rgb(240, 240, 240); border: 1px outset gray; }");
    if (family == QLatin1String("blue"))
        return QStringLiteral("QToolButton { background-color: rgb(240, 240, 245); border: 1px outset rgb(50, 50, 240); }");
    if (family == QLatin1String("green"))
        return QStringLiteral("QToolButton { background-color: rgb(240, 250, 240); border: 1px outset rgb(50, 240, 50); }");
    // Serves "red" and also any name not matched above, so a misspelt family is tested against
    // this sheet. It is the only one that sets a text colour as well.
    return QStringLiteral("QToolButton { background-color: rgb(245, 240, 240); border: 1px outset rgb(200, 100, 100); "
                          "color: rgb(0, 0, 0); }");
}

// Derives each button's rectangle from its index: index / 5 is the column and index % 5 the row.
// For toolButton_deconvRL at index 27 that gives column 5 and row 2, so x 315, y 58, width 58 and
// height 18. Inserting a button in the middle of the table shifts all those after it.
TEST_F(MenusTest, ToolPageHoldsThirtyFiveButtonsInFiveRowsAndSevenColumns)
{
    const int columnX[] = {6, 51, 116, 181, 245, 315, 376};
    const int columnWidth[] = {41, 60, 60, 60, 65, 58, 18};
    const int rowY[] = {16, 37, 58, 79, 100};
    Ui::MainWindow* ui = window->Form();
    // The loop finds buttons by name and would not notice an extra one, so the total is checked
    // too: seven columns of five.
    EXPECT_EQ(ui->page_2->findChildren<QToolButton*>().size(), 35);
    int index = 0;
    for (const ToolButtonSpec& spec : kToolButtons) {
        auto* button = ui->page_2->findChild<QToolButton*>(QLatin1String(spec.name));
        ASSERT_NE(button, nullptr) << spec.name;
        const QString name = QLatin1String(spec.name);
        int x = columnX[index / 5];
        int width = columnWidth[index / 5];
        // Three buttons are off the grid by one pixel: this one starts at 50 instead of 51,
        // toolButton_rgbAlign at 180 instead of 181, and toolButton_localContrast is 59 wide
        // instead of 60.
        if (name == QLatin1String("toolButton_gradientRemoval"))
            x = 50;
        if (name == QLatin1String("toolButton_rgbAlign"))
            x = 180;
        if (name == QLatin1String("toolButton_localContrast"))
            width = 59;
        EXPECT_EQ(button->geometry(), QRect(x, rowY[index % 5], width, 18)) << spec.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(spec.text)) << spec.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(spec.toolTip).replace(QStringLiteral("\\n"), QStringLiteral("\n")))
            << spec.name;
        EXPECT_EQ(button->styleSheet(), FamilySheet(QLatin1String(spec.family))) << spec.name;
        EXPECT_TRUE(button->autoRaise()) << spec.name;
        // ClickFocus lets a button take the focus by mouse but keeps it out of the Tab order; the
        // default of QToolButton is TabFocus.
        EXPECT_EQ(button->focusPolicy(), Qt::ClickFocus) << spec.name;
        // Has to advance once per table row, since both column and row are computed from it.
        ++index;
    }
}

// Checks the strip as it stands before any file is loaded, so a default changed in the form or in
// the start code shows up here.
TEST_F(MenusTest, StripDefaultsAfterStart)
{
    Ui::MainWindow* ui = window->Form();
    EXPECT_EQ(ui->stackedWidget_player->currentIndex(), 1);
    EXPECT_EQ(ui->stackedWidget_player->currentWidget(), ui->page_2);
    // isVisible() is true only if the parents are shown too. The stacked widget hides each page
    // but the current one, which is why page_1 reports false.
    EXPECT_FALSE(ui->page_1->isVisible());
    EXPECT_TRUE(ui->page_2->isVisible());
    EXPECT_FALSE(ui->pushButton_match->isVisible());
    // Tool bar and status bar exist but take no room: both are checked by height, not by
    // visibility.
    EXPECT_EQ(ui->mainToolBar->height(), 0);
    EXPECT_TRUE(ui->mainToolBar->actions().isEmpty());
    EXPECT_EQ(ui->statusBar->height(), 0);
    // The four boxes have different classes, so they are cast to QWidget* to give the braced list
    // a single element type.
    for (QWidget* box : {static_cast<QWidget*>(ui->groupBox_Visu), static_cast<QWidget*>(ui->groupBox_Zoom),
                         static_cast<QWidget*>(ui->stackedWidget_player), static_cast<QWidget*>(ui->textEdit_Output)})
        EXPECT_EQ(box->height(), 122) << box->objectName().toStdString();
    EXPECT_EQ(ui->groupBox_Zoom->styleSheet(), QStringLiteral("background-color: rgb(220, 220, 220);"));
    EXPECT_EQ(ui->pushButton_PostIt->text(), QStringLiteral("Post-It"));
    EXPECT_EQ(ui->pushButton_PostIt->toolTip(), QStringLiteral("Open Post_It Notes ( shortcut  ALT+ P )"));
    EXPECT_EQ(ui->pushButton_undo->toolTip(), QStringLiteral("Undo  CTRL+ U"));
    EXPECT_EQ(ui->pushButton_redo->toolTip(), QStringLiteral("Redo  CTRL+ R"));
    EXPECT_EQ(ui->label_4->text(), QStringLiteral("  Undo-Redo"));
    EXPECT_EQ(ui->label_stepUndoRedo->text(), QStringLiteral("0"));
    EXPECT_TRUE(ui->checkBox_PlayerLevels->isChecked());
    EXPECT_TRUE(ui->checkBox_selection->isChecked());
    EXPECT_FALSE(ui->label_5->isEnabled());
    EXPECT_FALSE(ui->label_infoDecodeParams->isEnabled());
    EXPECT_EQ(ui->label_stabilizedDisplay->toolTip(), QStringLiteral("Select or Reject this image.\nUse also ESCAPE key"));
    // The viewer sits under the strip, across the window.
    EXPECT_GT(ui->graphicsView->y(), ui->groupBox_Visu->y() + 121);
    // These three comparisons chain the boxes from left to right: display, zoom, player pages,
    // then the log.
    EXPECT_LT(ui->groupBox_Visu->x(), ui->groupBox_Zoom->x());
    EXPECT_LT(ui->groupBox_Zoom->x(), ui->stackedWidget_player->x());
    EXPECT_LT(ui->stackedWidget_player->x(), ui->textEdit_Output->x());
}

// Clicks each button with the mouse instead of calling its slot, so the button must first be on
// the current page and enabled.
TEST_F(MenusTest, BothClearButtonsEmptyTheLog)
{
    Ui::MainWindow* ui = window->Form();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->pushButton_clearTextWindow),
                                    static_cast<QAbstractButton*>(ui->pushButton_clearOutputDisplay)}) {
        // Written anew for each button, since the log was emptied by the previous pass and the
        // second check would otherwise pass without any effect of the click.
        window->TextDisplay(QStringLiteral("some line"));
        // Brings the page with the button to the front: page_2 if it is the direct parent, page_1
        // in any other case.
        ui->stackedWidget_player->setCurrentWidget(button->parentWidget() == ui->page_2 ? ui->page_2 : ui->page_1);
        // A disabled page disables the buttons on it, and a disabled button ignores the click.
        ui->page_1->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(ui->textEdit_Output->toPlainText().isEmpty()) << button->objectName().toStdString();
    }
}
}  // namespace

namespace {
using ZoomTest = MainWindowTest;

// Follows the factor from 1 down to its lower limit, then up to 64, then through the two ways of
// fitting. Each part starts where the one before it stopped, so the order of the clicks matters.
TEST_F(ZoomTest, ButtonsStepTheFactorWithinTheirLimits)
{
    Ui::MainWindow* ui = window->Form();
    QTest::mouseClick(ui->pushButton_ZoomOut, Qt::LeftButton);
    // "1.0" is the text from before any zoom; a factor of 1 written by the zoom code reads "1", as
    // seen below. The check therefore also shows that the label was not rewritten.
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1.0")) << "no image: nothing to zoom";

    // 80 rows by 100 columns, so the image is 100 wide and 80 high; the fit below divides by these
    // numbers.
    window->GetOpenedStream()->currentImage = cv::Mat(80, 100, CV_16UC1, cv::Scalar(9));
    // The image was put in place directly, not by opening a file, so the window is told here that
    // one is loaded before the zoom buttons are used.
    window->MenuBar_EnableFor_OneFileLoaded(window->GetOpenedStream()->currentImage);
    // pushButton_ZoomOut enlarges: it multiplies the factor by the square root of 2, while
    // pushButton_ZoomIn divides by it.
    QTest::mouseClick(ui->pushButton_ZoomOut, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1.414"));
    // The label is cut to five characters, so the scale is also read from the view's transform at
    // full precision.
    EXPECT_NEAR(ui->graphicsView->transform().m11(), 1.4142135623730951, 1e-9);
    QTest::mouseClick(ui->pushButton_Zoom1X, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1"));
    EXPECT_NEAR(ui->graphicsView->transform().m11(), 1.0, 1e-9);

    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(ui->pushButton_ZoomIn, Qt::LeftButton);
    // Ten steps down from 1 divide by the square root of 2 ten times, which is 1 / 32 = 0.03125,
    // cut to "0.031".
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("0.031"));
    QTest::mouseClick(ui->pushButton_ZoomIn, Qt::LeftButton);
    const QString eleventh = ui->label_ZoomFactor->text();
    // The eleventh step gives 0.0220971, shown as "0.022", and is the last one accepted.
    EXPECT_EQ(eleventh, QStringLiteral("0.022"));
    QTest::mouseClick(ui->pushButton_ZoomIn, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), eleventh) << "the 12th step is refused";
    // At the lower limit the zoom box has a reddish background instead of the grey it has at the
    // start.
    EXPECT_EQ(ui->groupBox_Zoom->styleSheet(), QStringLiteral("background-color: rgb(225, 210, 210);"));

    // The reset makes the count of steps up begin at 1: twelve of them give 2 to the power of 6,
    // exactly the limit of 64. A thirteenth would reach about 90.5 and has to leave both label and
    // view unchanged.
    QTest::mouseClick(ui->pushButton_Zoom1X, Qt::LeftButton);
    for (int i = 0; i < 12; ++i)
        QTest::mouseClick(ui->pushButton_ZoomOut, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("64"));
    QTest::mouseClick(ui->pushButton_ZoomOut, Qt::LeftButton);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("64")) << "the 13th step is refused";
    EXPECT_NEAR(ui->graphicsView->transform().m11(), 64.0, 1e-6);

    // A forced fit enlarges a small image to the viewport, at most 64 times.
    QTest::mouseClick(ui->pushButton_ZoomFullScreen, Qt::LeftButton);
    const QRect viewport = ui->graphicsView->viewport()->rect();
    // The smaller of the two ratios keeps the whole image in view. With a viewport of 800 by 400
    // the ratios are 8 and 5, so the factor would be 5.
    const double fit = std::min({viewport.width() / 100.0, viewport.height() / 80.0, 64.0});
    EXPECT_NEAR(ui->graphicsView->transform().m11(), fit, 1e-9);
    // Repeats the label's format: six significant digits, then the first five characters, so
    // 1.41421 becomes "1.414" while 64 stays "64".
    EXPECT_EQ(ui->label_ZoomFactor->text(), QString::number(fit, 'g', 6).left(5));
    // Without forcing, an image smaller than the viewport is shown at 1.
    window->ZoomFullScreenAdjust(window->GetOpenedStream()->currentImage);
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1"));
    EXPECT_EQ(ui->groupBox_Zoom->styleSheet(), QStringLiteral("background-color: rgb(220, 220, 220);"));
}
}  // namespace
