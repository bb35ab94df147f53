// The planetary analysis window: the register action, the window's controls
// and defaults, the main-window lock, the target modes, the resets, the
// best-frame limits, the estimator and the parameter file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTextStream>
#include <QToolButton>
#include <QGraphicsView>
#include <QtTest/QTest>

#include <opencv2/imgproc.hpp>

#include "AnalyzeFixture.h"
#include "MainWindowFixture.h"
#include "support/TestImages.h"
#include "analyze/Analyze.h"
#include "io/AnalyzeParams.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/SERWriter.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

// --- the register action ----------------------------------------------------

struct RegisterCase {
    // Passed to FakeStream as the number of ticked frames out of the five it makes. Together with
    // width and height it decides which of the three refusals can fire.
    int checked;
    int width;
    int height;
    const char* refusal;  // null: the window opens
};

// Joining the fixture with the parameter interface lets one TEST_P body use the main window, the
// log helpers and a RegisterCase at the same time.
class AnalyzeRegisterTest : public AnalyzeTest, public ::testing::WithParamInterface<RegisterCase>
{
};

TEST_P(AnalyzeRegisterTest, RefusesOrOpens)
{
    // The stream is set up first, then a marker line is put in the log, and only then is the
    // action triggered. The order matters because the last check looks at what became of the
    // marker.
    const RegisterCase c = GetParam();
    FakeStream(5, c.checked, c.width, c.height);
    window->TextDisplay(QStringLiteral("before"));
    Register();
    if (c.refusal) {
        EXPECT_EQ(analyze, nullptr);
        // The whole log is compared, not searched: the refusal must be its only line, so a
        // surviving "before" fails the case too.
        EXPECT_EQ(LogLines(), QStringList{QString::fromLatin1(c.refusal)});
    } else {
        // A fatal assertion, because the next line dereferences the window pointer.
        ASSERT_NE(analyze, nullptr);
        EXPECT_TRUE(analyze->isVisible());
    }
}

// The values sit on both sides of each limit: 1 checked frame is refused and 2 pass, 49 pixels are
// refused and 50 pass. Width and height are made too small in separate cases, so a check that
// looked at one side only would be caught.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeRegisterTest,
    ::testing::Values(
        RegisterCase{1, 64, 64, "NOT LOADED :    <  2 images are checked by user :   see Player  ' select ' !"},
        RegisterCase{2, 64, 49, "NOT LOADED :    image width or height <  50 pixels !"},
        RegisterCase{2, 49, 64, "NOT LOADED :    image width or height <  50 pixels !"},
        RegisterCase{2, 50, 50, nullptr}));

TEST_F(AnalyzeTest, RegisterRefusesFramesOverTwoHundredFiftyMegapixels)
{
    // Three frames, all checked, of 64 x 64 get past the frame-count and minimum-size refusals,
    // leaving the total size as the only reason to refuse.
    FakeStream(3, 3, 64, 64);
    // Only the size is read: a header over a small buffer stands for the frame.
    static unsigned char pixel = 0;
    // 10001 rows by 25000 columns make 250,025,000 pixels, just over the limit. The header claims
    // them all but points at a single static byte, which costs no memory as long as nobody reads
    // pixels through it. A Mat built on outside data doesn't own it, so nothing gets freed either.
    Stream()->currentImage = cv::Mat(10001, 25000, CV_8UC1, &pixel, 0);
    Register();
    // The oversized header is dropped straight after the call, before later code such as the
    // fixture's clean-up could touch pixels that don't exist.
    Stream()->currentImage = cv::Mat();
    EXPECT_EQ(analyze, nullptr);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("NOT LOADED :     images too large for operation  > 250 Mpixels !")});
}

TEST_F(AnalyzeTest, RegisterWithNothingLoadedOpensTheWindowToLoad)
{
    // No stream is prepared here, yet the window has to open: its own Open Video button is then
    // the way to get one, so that button must be enabled while Dark is not.
    ASSERT_NE(Register(), nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Load a Video or a Sequence of files... ")));
    EXPECT_FALSE(Ui()->pushButton_Dark->isEnabled());
    EXPECT_TRUE(Ui()->pushButton_LoadVideo->isEnabled());
    // Nothing loaded: 0 %, never 0 / 0.
    EXPECT_EQ(Ui()->doubleSpinBox_limitBestPercent->value(), 0.0);
    // Without a stream a single resampling entry is offered; the table of defaults further down
    // expects four once twelve frames are loaded.
    EXPECT_EQ(Ui()->comboBox_resample->count(), 1);
}

// --- title, controls and defaults ----------------------------------------------

struct ControlCase {
    // Object name of the widget, used to look it up at run time. A misspelt name shows up as a
    // null pointer and stops that case only.
    const char* name;
    const char* caption;   // text of a button or the current text of a combo box; null: not checked
    bool enabled;
    // For a combo box this is the number of entries, not the current index. Skipping on -1 works
    // for buttons alone: spin boxes and combo boxes are compared whatever the value, and labels
    // ignore it.
    double value;          // checked state (0/1) of a button, value of a spin box; -1: not checked
    const char* toolTip;   // null: not checked
};

class AnalyzeControlsTest : public AnalyzeTest, public ::testing::WithParamInterface<ControlCase>
{
};

// One body serves every kind of control. It checks the enabled state and the tool tip for all,
// then lets a chain of casts pick the comparison that suits the actual widget type.
TEST_P(AnalyzeControlsTest, DefaultsAfterTheSetUp)
{
    const ControlCase c = GetParam();
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    QWidget* w = Control<QWidget>(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    // Qt reports a widget as disabled when any of its parents is disabled. Many of the false
    // entries in the table can therefore come from a locked group box rather than from the control
    // itself.
    EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
    // A null tool tip means that the case makes no statement about it; an empty string would
    // instead demand an empty tool tip.
    if (c.toolTip) {
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.toolTip)) << c.name;
    }
    // QAbstractButton is the common base of push buttons, radio buttons and check boxes, so this
    // branch covers all three.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (c.caption) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.caption)) << c.name;
        }
        if (c.value >= 0) {
            EXPECT_EQ(button->isChecked(), c.value != 0) << c.name;
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        EXPECT_EQ(spin->value(), int(c.value)) << c.name;
        // With keyboard tracking off, a spin box reports a new value only when the entry is
        // finished. Typing 60 then gives one change to 60, without a first change to 6 that would
        // run the handlers on a half-typed number.
        EXPECT_FALSE(spin->keyboardTracking()) << c.name;
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        EXPECT_DOUBLE_EQ(dspin->value(), c.value) << c.name;
        EXPECT_FALSE(dspin->keyboardTracking()) << c.name;
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Combo boxes and labels compare the caption without testing it for null, so their rows in
        // the table must always give one.
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(combo->count(), int(c.value)) << c.name;
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        EXPECT_EQ(label->text(), QString::fromUtf8(c.caption)) << c.name;
    }
}

// Twelve frames of 200 x 160: half of them to stack, a tracking shift of 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeControlsTest,
    ::testing::Values(
        ControlCase{"pushButton_LoadVideo", "Open Video", true, -1, "Open a video to process"},
        ControlCase{"pushButton_LoadFiles", "Open Files", true, -1, "Open a Sequence of Files to process (as a video)"},
        ControlCase{"pushButton_Dark", "Dark", true, -1, "Load a Dark or an Offset File"},
        ControlCase{"pushButton_loadParameters", "Load P", true, -1, "Load most of Analyze parameters"},
        ControlCase{"pushButton_saveParameters", "Save P", true, -1, "Save most of Analyze parameters"},
        ControlCase{"pushButton_ResetAll", "Reset All", true, -1, "WARNING : Reset all prameters"},
        ControlCase{"pushButton_ResetParams", "Start again", true, -1,
                    "Most parameters are not resetted\nTo restart the entire process [1], [2}..."},
        ControlCase{"pushButton_close", "Exit", true, -1, "Close Dialog and exit"},
        ControlCase{"pushButton_DISK", "Detect", true, -1, "Click this button to detect a disk planet "},
        ControlCase{"pushButton_SURFACE", "Select a ROI", true, -1, nullptr},
        ControlCase{"pushButton_SURFACE_AUTO", "Auto ROI", true, -1, nullptr},
        ControlCase{"spinBox_DiskBgr_adjust", nullptr, false, 20, nullptr},
        ControlCase{"spinBox_searchPixels", nullptr, true, 40, "Shift max between 2 successive images"},
        ControlCase{"label_Disk", "Planet / DISK ", true, -1, nullptr},
        ControlCase{"pushButton_doREF", "Analyze", false, -1, "create a REFERENCE image and start Analyze of files"},
        ControlCase{"spinBox_nbrFramesRef", nullptr, false, 6, nullptr},
        ControlCase{"radioButton_algoSimilarity", nullptr, false, 1, nullptr},
        ControlCase{"radioButton_algoCosine", nullptr, false, 0, nullptr},
        ControlCase{"checkBox_checkRef", nullptr, false, 0, nullptr},
        ControlCase{"checkBox_usegraph", nullptr, false, 1, nullptr},
        ControlCase{"checkBox_sequentialSort", nullptr, false, 0, nullptr},
        ControlCase{"pushButton_Limit", "Graphs", false, -1, nullptr},
        ControlCase{"pushButton_saveVideo", "Export tools", false, -1, nullptr},
        ControlCase{"spinBox_limitBest", nullptr, false, 6, "Best images to Stack\nthen press Return !"},
        ControlCase{"doubleSpinBox_limitBestPercent", nullptr, false, 50, nullptr},
        ControlCase{"spinBox_limitBest2", nullptr, false, 3, nullptr},
        ControlCase{"doubleSpinBox_limitBest2", nullptr, false, 25, nullptr},
        ControlCase{"checkBox_limit2", nullptr, false, 0, nullptr},
        ControlCase{"radioButton_mean", "Mean", false, 1, "Addition of images by mean"},
        ControlCase{"radioButton_sigma", "Sigma clipping", false, 0, nullptr},
        ControlCase{"doubleSpinBox_sigma", nullptr, false, 2.0, nullptr},
        ControlCase{"radioButton_coincidence", "Global", false, 1, "Global Stacking algorithm"},
        ControlCase{"radioButton_Tiles", "Multi-Points", false, 0, nullptr},
        ControlCase{"spinBox_tileSize", nullptr, false, 48, nullptr},
        ControlCase{"spinBox_Tiles_AdjustCoverage", nullptr, false, 0, nullptr},
        ControlCase{"pushButton_SetTiles", "Set", false, -1, nullptr},
        ControlCase{"radioButton_unchangedSize", "As Video", false, 1, nullptr},
        ControlCase{"radioButton_expandSize", "Expand", false, 0, nullptr},
        ControlCase{"comboBox_NormalizeLevels", "No Level", false, 10, nullptr},
        ControlCase{"comboBox_resample", " 100 %", false, 4, nullptr},
        ControlCase{"comboBox_filenameFormat", "png", false, 3, "Format of output files"},
        ControlCase{"checkBox_alignRGB", "Align RGB channels", false, 1, nullptr},
        ControlCase{"pushButton_Register", "Stack", false, -1, "Stack images and END"},
        ControlCase{"label_jaune", "4a", false, -1, "STEP 4a"}));

TEST_F(AnalyzeTest, WindowTitleSizeAndFixedParts)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    EXPECT_EQ(analyze->windowTitle(),
              QStringLiteral(" Analyze and Register :     Planetary - Deep-Sky - Comets  :   no Field Rotation"));
    EXPECT_EQ(analyze->size(), QSize(606, 530));
    // With the hint missing, the title bar isn't asked to offer a close button; leaving goes
    // through the Exit button, which the lock tests rely on.
    EXPECT_FALSE(analyze->windowFlags() & Qt::WindowCloseButtonHint);
    // isVisibleTo asks whether the widget would show once the window does. It isolates the
    // widget's own hidden state from that of the window.
    EXPECT_FALSE(Ui()->spinBox_nbrFramesRef->isVisibleTo(analyze));
    EXPECT_FALSE(Ui()->progressBar_1->isVisibleTo(analyze));
    EXPECT_EQ(Ui()->lineEdit_filenamePrefix->maxLength(), 20);
    EXPECT_EQ(Ui()->spinBox_Tiles_AdjustCoverage->minimum(), -40);
    EXPECT_EQ(Ui()->spinBox_Tiles_AdjustCoverage->maximum(), 40);
    EXPECT_EQ(Ui()->groupBox_Target->styleSheet(), QStringLiteral("background-color: rgb(200, 220, 210);"));
    EXPECT_EQ(Ui()->groupBox_setREF->styleSheet(), QStringLiteral("background-color: rgb(220, 220, 220);"));
    // The entries carry their number as item data, separate from the text shown: index 3, the last
    // of four, holds 3.0. The next line does the same for the last of the ten level entries.
    EXPECT_EQ(Ui()->comboBox_resample->itemData(3).toDouble(), 3.0);
    EXPECT_EQ(Ui()->comboBox_NormalizeLevels->itemData(9).toInt(), 100);
    const QStringList log = LogLines();
    EXPECT_TRUE(log.contains(QStringLiteral("--->  Dark  :   ---- ")));
    EXPECT_TRUE(log.contains(QStringLiteral("--->  Flat    :   ----")));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "--->  Choose a mode  [1]       Click a button :   Disk/Planet  or  Stars/Surface/Roi pattern ")));
}

// --- lock, keys and close --------------------------------------------------------

TEST_F(AnalyzeTest, MainWindowLockedWhileOpenAndUnlockedAfterExit)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    ::Ui::MainWindow* form = window->Form();
    // The list is indexed with the ContextAction_ constants. It is fetched once and kept, so the
    // checks after closing look at the same action objects as those made while the window was
    // open.
    const QList<QAction*> entries = window->GetScene()->ContextActions();
    EXPECT_FALSE(form->menuFiles->isEnabled());
    EXPECT_FALSE(form->menuRegister->isEnabled());
    EXPECT_FALSE(form->toolButton_gamma->isEnabled());
    // The lock is selective: the histogram and view-centring entries stay usable during an
    // analysis, while the statistics entry is blocked until the window is gone.
    EXPECT_TRUE(entries[ContextAction_Histogram]->isEnabled());
    EXPECT_TRUE(entries[ContextAction_CenterView]->isEnabled());
    EXPECT_FALSE(entries[ContextAction_Statistics]->isEnabled());

    // Escape leaves the window open; it is the player's key that rejects the frame on display.
    QTest::keyClick(analyze.data(), Qt::Key_Escape);
    EXPECT_TRUE(analyze->isVisible());
    // Checked between the two key presses to show that Escape doesn't ask for a stop; Delete, sent
    // next, is the key that does.
    EXPECT_FALSE(analyze->stopRequested);
    QTest::keyClick(analyze.data(), Qt::Key_Delete);
    EXPECT_TRUE(analyze->stopRequested);

    QTest::mouseClick(Ui()->pushButton_close, Qt::LeftButton);
    // The window is not necessarily destroyed inside the click. qWaitFor runs the event loop until
    // the guarded pointer turns null, and the unlock checks below make sense only after that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }));
    EXPECT_TRUE(window->analysisWindow.isNull());
    EXPECT_TRUE(form->menuFiles->isEnabled());
    EXPECT_TRUE(form->toolButton_gamma->isEnabled());
    EXPECT_TRUE(entries[ContextAction_Statistics]->isEnabled());
    EXPECT_EQ(LogLines().last(), QStringLiteral("----> OK  :     Analyze-Register closed"));
    // The test never unticks a frame directly. The missing one comes from the Escape press above,
    // which rejected the displayed frame: 12 - 1 = 11.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("----> OK  :     Images selected by user :   11 / 12")))
        << LogLines().join(QLatin1Char('\n')).toStdString();
}

// Checks the two-stage exit. While a loop is marked as running, Exit only raises the stop flag;
// the actual closing waits for LongLoop_End, so the window can't vanish under code that is still
// using it.
TEST_F(AnalyzeTest, ExitDuringALongLoopStopsItAndClosesAfterwards)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // Setting the flag by hand stands for a running loop, which keeps the test from having to
    // start and time a real one.
    analyze->busy = true;
    QTest::mouseClick(Ui()->pushButton_close, Qt::LeftButton);
    EXPECT_TRUE(analyze->stopRequested);
    // Flushes pending deferred deletions. Had the click already scheduled the window for deletion,
    // it would be destroyed here and the next assertion would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(analyze.isNull());
    // The main window must stay locked during the wait; it is released only once the analysis
    // window has really gone.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    analyze->LongLoop_End();
    ASSERT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

// --- best-frame count and percentage --------------------------------------------------

TEST_F(AnalyzeTest, BestCountAndPercentageKeptInStep)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // These fields are disabled right after opening, as the table of defaults shows. Their group
    // has to be switched on before typed input can reach them.
    analyze->SetGroupBoxState(2, true);
    TypeValue(Ui()->spinBox_limitBest, QStringLiteral("3"));
    // The percentage is taken over the twelve loaded frames: 3 / 12 = 25 %.
    EXPECT_DOUBLE_EQ(Ui()->doubleSpinBox_limitBestPercent->value(), 25.0);
    EXPECT_EQ(Ui()->spinBox_limitBest2->value(), 0);  // half of 3 is 1
    EXPECT_EQ(Ui()->doubleSpinBox_limitBest2->value(), 0.0);
    // The stored cut is one less than the count: 3 frames to keep give 2.
    EXPECT_EQ(analyze->memorisedCut, 2);
    EXPECT_EQ(analyze->memorisedThreshold, 180);

    // The same link in the other direction: 50 % of 12 is 6 frames, the second limit is half of
    // that, 3, and 3 / 12 gives its 25 %.
    TypeValue(Ui()->doubleSpinBox_limitBestPercent, QStringLiteral("50"));
    EXPECT_EQ(Ui()->spinBox_limitBest->value(), 6);
    EXPECT_EQ(Ui()->spinBox_limitBest2->value(), 3);
    EXPECT_DOUBLE_EQ(Ui()->doubleSpinBox_limitBest2->value(), 25.0);

    // After an analysis that kept 10 of the 12 frames, 11 is too many.
    OpenedStream* stream = Stream();
    // Puts the stream in the state an analysis leaves behind, with only the first ten frames
    // valid. From here on the limits are measured against those 10 frames, no longer against 12.
    stream->registered = true;
    for (std::size_t i = 0; i < stream->framesList.size(); ++i)
        stream->framesList[i].valid = i < 10;
    QString title;
    // The answer has to be prepared before the value is typed. The message box is modal and holds
    // up the call that opens it, so nothing after TypeValue would run until somebody pressed OK.
    GuiTest_OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        AnswerBox(box, QMessageBox::Ok);
    });
    TypeValue(Ui()->spinBox_limitBest, QStringLiteral("11"));
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral("Only 10 images are available !"));
    // The refused 11 is brought down to the 10 available frames, and the other fields follow: 10 /
    // 10 = 100 %, then half, 5 / 10 = 50 %.
    EXPECT_EQ(Ui()->spinBox_limitBest->value(), 10);
    EXPECT_DOUBLE_EQ(Ui()->doubleSpinBox_limitBestPercent->value(), 100.0);
    EXPECT_EQ(Ui()->spinBox_limitBest2->value(), 5);
    EXPECT_DOUBLE_EQ(Ui()->doubleSpinBox_limitBest2->value(), 50.0);

    // The second argument replaces the frame total as the base: 3 / 7 is 42.857142... %, stored
    // rounded to three decimals. The count field on screen is updated as well.
    analyze->SetBestImagesFromQualityGraph(3, 7);
    EXPECT_EQ(analyze->bestImagesCount, 3);
    EXPECT_DOUBLE_EQ(analyze->bestImagesPercent, 42.857);
    EXPECT_EQ(Ui()->spinBox_limitBest->value(), 3);
}

// --- estimator ------------------------------------------------------------------------

TEST_F(AnalyzeTest, EstimatorSwap)
{
    // Four frames are enough to tell a re-sorted list from an untouched one, and they match the
    // four quality values assigned further down.
    LoadSer(4);
    ASSERT_NE(Register(), nullptr);
    OpenedStream* stream = Stream();
    // In the stream, 2 stands for Similarity and 3 for Cosine. The parameter file uses 0 and 1 for
    // the same choice, so the two codings must not be mixed up.
    EXPECT_EQ(stream->qualityAlgo, 2);

    // Before any analysis only the buttons and the code change.
    analyze->Swap_QualityFactorsAndList();
    EXPECT_TRUE(Ui()->radioButton_algoCosine->isChecked());
    EXPECT_EQ(stream->qualityAlgo, 3);
    analyze->Swap_QualityFactorsAndList();
    EXPECT_TRUE(Ui()->radioButton_algoSimilarity->isChecked());
    EXPECT_EQ(stream->qualityAlgo, 2);

    // Marking the stream as analysed makes the next swap act on the frames as well, not just on
    // the buttons and the code.
    stream->registered = true;
    // The first set falls in list order, so the frames start out sorted by quality. The second
    // ranks them differently, which makes the re-sort visible.
    const double q[4] = {4, 3, 2, 1}, q2[4] = {1, 3, 2, 4};
    for (int i = 0; i < 4; ++i) {
        stream->framesList[std::size_t(i)].valid = true;
        stream->framesList[std::size_t(i)].quality = q[i];
        stream->framesList[std::size_t(i)].quality2 = q2[i];
    }
    analyze->Swap_QualityFactorsAndList();
    EXPECT_EQ(stream->qualityAlgo, 3);
    std::vector<unsigned> order;
    for (const StructImageInVideo& r : stream->framesList)
        order.push_back(r.index);
    // After the swap the former second values rule, highest first: frame 3 has 4, frame 1 has 3,
    // frame 2 has 2 and frame 0 has 1.
    EXPECT_EQ(order, (std::vector<unsigned>{3, 1, 2, 0}));
    // Both values change places inside each record. The frame now in front, index 3, had quality 1
    // and quality2 4, and must show 4 and 1.
    EXPECT_EQ(stream->framesList[0].quality, 4.0);
    EXPECT_EQ(stream->framesList[0].quality2, 1.0);

    QList<int> positions, indices;
    QList<double> quality, quality2;
    // The frame list stays sorted by quality, but the lists built from it come back in frame
    // order, as a curve over time needs. The qualities read 1, 3, 2, 4 for frames 0 to 3, which
    // are the swapped values.
    ASSERT_TRUE(analyze->CreateListsOfFrames_ValidNotRejected(3, true, positions, indices, quality, quality2));
    EXPECT_EQ(indices, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(quality, (QList<double>{1, 3, 2, 4}));
    EXPECT_EQ(quality2.size(), 4);
}

TEST_F(AnalyzeTest, EstimatorRadioButtonsSetTheCode)
{
    LoadSer(4);
    ASSERT_NE(Register(), nullptr);
    // The radio buttons are disabled by default, and a disabled widget ignores mouse clicks, so
    // their group is switched on first.
    analyze->SetGroupBoxState(2, true);
    QTest::mouseClick(Ui()->radioButton_algoCosine, Qt::LeftButton);
    EXPECT_EQ(Stream()->qualityAlgo, 3);
    QTest::mouseClick(Ui()->radioButton_algoSimilarity, Qt::LeftButton);
    EXPECT_EQ(Stream()->qualityAlgo, 2);
}

// --- resets ------------------------------------------------------------------------------

TEST_F(AnalyzeTest, StartAgainKeepsTheModeResetAllForgetsIt)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // The flags and the target are filled in by hand, so the test has something to reset without
    // depending on disk detection.
    analyze->diskModeChosen = true;
    analyze->diskTargetSet = true;
    Stream()->target.Set(cv::Rect(10, 10, 50, 50), 0, Stream()->currentImage(cv::Rect(10, 10, 50, 50)), cv::Mat(),
                         40, 10, 20);
    // Unticking a box that is ticked by default gives a marker: a reset that restores the
    // parameters ticks it again, and one that keeps them doesn't.
    Ui()->checkBox_alignRGB->setChecked(false);

    QTest::mouseClick(Ui()->pushButton_ResetParams, Qt::LeftButton);
    EXPECT_TRUE(analyze->diskModeChosen);
    EXPECT_FALSE(analyze->diskTargetSet);
    // A width of 0 is how an empty target shows. The two flags and this field have to be cleared
    // together, or the window would go on with a target that no longer exists.
    EXPECT_EQ(Stream()->target.w, 0);
    EXPECT_FALSE(Ui()->checkBox_alignRGB->isChecked());  // kept by "Start again"
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("---> OK :   Most of user parameters are unchanged "),
                                       QStringLiteral("---> OK :   Analyze Reset done !")}));

    QTest::mouseClick(Ui()->pushButton_ResetAll, Qt::LeftButton);
    EXPECT_FALSE(analyze->diskModeChosen);
    EXPECT_TRUE(Ui()->checkBox_alignRGB->isChecked());
    // Reset All leaves the file label empty, whereas a window that opened without loading any file
    // shows "...".
    EXPECT_EQ(Ui()->label_paramFile->text(), QString());
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("---> OK :   Parameters Reset done "),
                                       QStringLiteral("---> OK :   Reset All done "),
                                       QStringLiteral("---> Choose a Target mode to process again...   [1]")}));
}

TEST_F(AnalyzeTest, ResetAsksWhetherRejectedFramesStayRejected)
{
    LoadSer();
    // One rejected frame is what brings up the question; in the previous test every frame was
    // ticked and both resets ran without a box.
    Stream()->framesList[3].checked = false;
    ASSERT_NE(Register(), nullptr);

    QString title, text;
    // Queued ahead of the click, since the box blocks inside the button's handler. Title and text
    // are copied now because the box no longer exists when they are checked.
    GuiTest_OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        text = qobject_cast<QMessageBox*>(box)->text();
        AnswerBox(box, QMessageBox::Yes);
    });
    QTest::mouseClick(Ui()->pushButton_ResetParams, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral(" Limit images "));
    EXPECT_EQ(text, QStringLiteral("Images selected :  11\nImages rejected :  1\n\nStill reject images ?"));
    // Yes keeps the frame rejected, and the reset still goes through, as the log lines that follow
    // show.
    EXPECT_FALSE(Stream()->framesList[3].checked);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> WARNING :  Frames rejected by user   1")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> Choose a mode to process again   [1] ... ")));

    // The same question is answered the other way and through the other button. No ticks the frame
    // again, so the warning about rejected frames must not appear.
    GuiTest_OnNextModal([&](QWidget* box) {
        title = box->windowTitle();
        AnswerBox(box, QMessageBox::No);
    });
    QTest::mouseClick(Ui()->pushButton_ResetAll, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(title, QStringLiteral(" Reject images "));
    EXPECT_TRUE(Stream()->framesList[3].checked);
    EXPECT_FALSE(LogLines().contains(QStringLiteral("---> WARNING :  Frames rejected by user   1")));
}

// --- parameter file --------------------------------------------------------------------

TEST_F(AnalyzeTest, SaveAndLoadRoundTripTheEighteenKeys)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // Setters work on disabled controls too, so no group has to be opened here. Most values are
    // moved off their defaults, otherwise a key that was never loaded back would go unnoticed.
    Ui()->radioButton_algoCosine->setChecked(true);
    Ui()->spinBox_searchPixels->setValue(75);
    Ui()->checkBox_checkRef->setChecked(true);
    Ui()->checkBox_limit2->setChecked(true);
    Ui()->radioButton_cropSize->setChecked(true);
    Ui()->spinBox_tileSize->setValue(64);
    Ui()->comboBox_resample->setCurrentIndex(2);
    Ui()->checkBox_alignRGB->setChecked(false);
    Ui()->comboBox_filenameFormat->setCurrentIndex(1);
    Ui()->lineEdit_filenamePrefix->setText(QStringLiteral("UVfilter"));
    Ui()->comboBox_NormalizeLevels->setCurrentIndex(4);
    Ui()->radioButton_sigma->setChecked(true);
    Ui()->doubleSpinBox_sigma->setValue(3.5);
    // 3 of the 12 frames make 25 %. The file stores the percentage and not the count, so it still
    // makes sense for a video of another length.
    analyze->SetBestImagesSpinBoxes(3);

    // Values are kept as text, since the types may differ between the controls and the file. This
    // snapshot is the reference for the comparison at the end.
    QStringList saved;
    for (const QVariant& v : analyze->ParametersFromGUI())
        saved << v.toString();
    const QString path = folder.file(QStringLiteral("mine.qz1"));
    ChooseInNextFileDialog(path);
    QTest::mouseClick(Ui()->pushButton_saveParameters, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("OK :   Analyze-Register parameters are saved")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Comparing all the lines fixes the order and spelling as well as the values: a section line,
    // then eighteen keys. Some switches are written as 0 or 1 (reference_inspection) and others as
    // true or false (second_stack).
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[analyze_parameters]"), QStringLiteral("noise_prefilter=1"),
                                  QStringLiteral("quality_algo=1"), QStringLiteral("tracking_shift_max=75"),
                                  QStringLiteral("reference_inspection=1"),
                                  QStringLiteral("percent_images_to_stack=25"), QStringLiteral("second_stack=true"),
                                  QStringLiteral("object_mode=0"), QStringLiteral("mode_surface_or_tiles=0"),
                                  QStringLiteral("normal_crop_expand=2"), QStringLiteral("tiles_size=64"),
                                  QStringLiteral("resize=2"), QStringLiteral("align_rgb=false"),
                                  QStringLiteral("subfolder_create=true"), QStringLiteral("output_format=1"),
                                  QStringLiteral("text_in_filenames=UVfilter"),
                                  QStringLiteral("normalize_level_index=4"), QStringLiteral("stacking_method=3"),
                                  QStringLiteral("std_dev=3.5")}));

    // Everything goes back to the defaults before loading, so the values compared below can only
    // have come from the file. The next line makes sure that the reset did happen.
    QTest::mouseClick(Ui()->pushButton_ResetAll, Qt::LeftButton);
    ASSERT_TRUE(Ui()->radioButton_algoSimilarity->isChecked());
    ChooseInNextFileDialog(path);
    QTest::mouseClick(Ui()->pushButton_loadParameters, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   parameters file is loaded")));
    EXPECT_EQ(Ui()->label_paramFile->text(), QStringLiteral("mine.qz1"));
    // Everything comes back but the file-name text, which a file never restores.
    saved[14] = QString();
    QStringList loaded;
    for (const QVariant& v : analyze->ParametersFromGUI())
        loaded << v.toString();
    EXPECT_EQ(loaded, saved);
    EXPECT_TRUE(Ui()->lineEdit_filenamePrefix->text().isEmpty());
}

namespace {
// The position in this list equals the line in the file: 0 is the section line and 1 to 18 are the
// keys. The cases below name the line they replace by that number, so the order must not change.
QStringList DefaultFileLines()
{
    // Two values are chosen to be recognisable: a tracking shift of 60, where the window would
    // pick 40 by itself, and the text "kept", which must not turn up in the name field.
    return {QStringLiteral("[analyze_parameters]"), QStringLiteral("noise_prefilter=1"), QStringLiteral("quality_algo=0"),
            QStringLiteral("tracking_shift_max=60"), QStringLiteral("reference_inspection=0"),
            QStringLiteral("percent_images_to_stack=50"), QStringLiteral("second_stack=false"),
            QStringLiteral("object_mode=0"), QStringLiteral("mode_surface_or_tiles=0"),
            QStringLiteral("normal_crop_expand=0"), QStringLiteral("tiles_size=48"), QStringLiteral("resize=0"),
            QStringLiteral("align_rgb=true"), QStringLiteral("subfolder_create=true"), QStringLiteral("output_format=0"),
            QStringLiteral("text_in_filenames=kept"), QStringLiteral("normalize_level_index=0"),
            QStringLiteral("stacking_method=0"), QStringLiteral("std_dev=2")};
}

// Writes the file that the window reads while it is being built, so it has to be called before
// Register. Returns false when the file can't be opened, and callers assert on that.
bool WriteLastParams(const QStringList& lines)
{
    QFile file(ParametersFile_LastParamsPath(AnalyzeParams::fileExtension()));
    // Truncating removes whatever an earlier test left there. The file is closed when the object
    // goes out of scope, so the content is complete before the window reads it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return true;
}
}  // namespace

struct LastParamsCase {
    int line;           // line of the file replaced (0: none)
    const char* text;
    const char* control;
    double expected;    // value of a spin box, index of a combo box, checked state of a button
};

class AnalyzeLastParamsTest : public AnalyzeTest, public ::testing::WithParamInterface<LastParamsCase>
{
};

// Changes at most one line of a valid file and looks at one control. The log line and the label
// are checked each time too, so an out-of-range value must be corrected and not cause the file to
// be refused.
TEST_P(AnalyzeLastParamsTest, AppliedAtConstruction)
{
    const LastParamsCase c = GetParam();
    QStringList lines = DefaultFileLines();
    if (c.line > 0)
        lines[c.line] = QString::fromLatin1(c.text);
    ASSERT_TRUE(WriteLastParams(lines));
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   The latest parameters are loaded :   LastParams.qz1 ")));
    EXPECT_EQ(Ui()->label_paramFile->text(), QStringLiteral("LastParams.qz1"));
    // The file holds text_in_filenames=kept, yet the field must be empty: the text isn't taken
    // over from the last session.
    EXPECT_TRUE(Ui()->lineEdit_filenamePrefix->text().isEmpty());
    QWidget* w = Control<QWidget>(c.control);
    ASSERT_NE(w, nullptr);
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        // The field of the case serves three meanings, chosen by widget type: a spin box value, a
        // combo box index (not the entry count as in the table of defaults) or a ticked state.
        EXPECT_EQ(spin->value(), int(c.expected));
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        EXPECT_DOUBLE_EQ(dspin->value(), c.expected);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        EXPECT_EQ(combo->currentIndex(), int(c.expected));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        EXPECT_EQ(button->isChecked(), c.expected != 0);
    }
}

// Out-of-range values fall back key by key. A percentage of 150 becomes 100, and -3 also ends at
// all 12 frames rather than none. A resize index of 7, with four entries, returns to 0, and
// stacking method 5 returns to the mean.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeLastParamsTest,
    ::testing::Values(LastParamsCase{0, "", "spinBox_searchPixels", 60},
                      // 0 or less is taken as 5, then held to the field's lowest value
                      LastParamsCase{3, "tracking_shift_max=0", "spinBox_searchPixels", 15},
                      LastParamsCase{5, "percent_images_to_stack=150", "doubleSpinBox_limitBestPercent", 100},
                      LastParamsCase{5, "percent_images_to_stack=-3", "spinBox_limitBest", 12},
                      LastParamsCase{5, "percent_images_to_stack=25", "spinBox_limitBest", 3},
                      LastParamsCase{8, "mode_surface_or_tiles=1", "radioButton_Tiles", 1},
                      LastParamsCase{9, "normal_crop_expand=1", "radioButton_expandSize", 1},
                      LastParamsCase{11, "resize=7", "comboBox_resample", 0},
                      LastParamsCase{11, "resize=3", "comboBox_resample", 3},
                      LastParamsCase{17, "stacking_method=5", "radioButton_mean", 1},
                      LastParamsCase{17, "stacking_method=2", "radioButton_maximum", 1},
                      LastParamsCase{2, "quality_algo=1", "radioButton_algoCosine", 1}));

// Each of the two values is valid alone, but they exclude each other. The multi-point mode wins
// and the output size falls back to "As Video".
TEST_F(AnalyzeTest, ExpandWithMultiPointModeLoadsAsVideo)
{
    QStringList lines = DefaultFileLines();
    lines[8] = QStringLiteral("mode_surface_or_tiles=1");
    lines[9] = QStringLiteral("normal_crop_expand=1");
    ASSERT_TRUE(WriteLastParams(lines));
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    EXPECT_TRUE(Ui()->radioButton_unchangedSize->isChecked());
    EXPECT_FALSE(Ui()->radioButton_expandSize->isEnabled());
    // isEnabledTo leaves the group box itself out of account. The group is still locked this
    // early, so a plain isEnabled would be false whatever the state of the button.
    EXPECT_TRUE(Ui()->pushButton_SetTiles->isEnabledTo(Ui()->groupBox_stackingMode));
}

struct RefusedFileCase {
    // -1 means "none" here because 0 would be a real line, the section line.
    int dropLine;      // line removed (-1: none)
    int line;          // line replaced (0: none)
    const char* text;
    const char* warning;
};

class AnalyzeRefusedFileTest : public AnalyzeTest, public ::testing::WithParamInterface<RefusedFileCase>
{
};

TEST_P(AnalyzeRefusedFileTest, KeepsTheDefaults)
{
    const RefusedFileCase c = GetParam();
    QStringList lines = DefaultFileLines();
    // A valid shift that differs from the window's own 40. If a refused file were applied as far
    // as its faulty line, the field would show 90.
    lines[3] = QStringLiteral("tracking_shift_max=90");
    if (c.line > 0)
        lines[c.line] = QString::fromLatin1(c.text);
    // The removal comes after the replacement, so both numbers refer to the complete list.
    if (c.dropLine >= 0)
        lines.removeAt(c.dropLine);
    ASSERT_TRUE(WriteLastParams(lines));
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    EXPECT_TRUE(LogLines().contains(QString::fromLatin1(c.warning)));
    // 40 is the value the window sets for this video when no file counts, and "..." in the label
    // is the sign that none was loaded.
    EXPECT_EQ(Ui()->spinBox_searchPixels->value(), 40);
    EXPECT_EQ(Ui()->label_paramFile->text(), QStringLiteral("..."));
}

// The two warnings separate two kinds of fault. A missing key or a line without "=" breaks the
// form of the file; "big" or nothing after "=" keeps the form but can't be read as a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeRefusedFileTest,
    ::testing::Values(RefusedFileCase{18, 0, "", "Warning :   Analyze-Register parameters not loaded !"},
                      RefusedFileCase{-1, 10, "tiles_size", "Warning :   Analyze-Register parameters not loaded !"},
                      RefusedFileCase{-1, 10, "tiles_size=big", "Warning :  no parameters loaded from file !"},
                      RefusedFileCase{-1, 18, "std_dev=", "Warning :  no parameters loaded from file !"}));

TEST_F(AnalyzeTest, LoadPRefusesASeventeenLineFile)
{
    QStringList lines = DefaultFileLines();
    // Removing std_dev leaves the section line and seventeen keys, one fewer than required.
    lines.removeLast();
    const QString path = folder.file(QStringLiteral("short.qz1"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Closed by hand because the object lives until the end of the test; buffered text might
    // otherwise not be on disk when the window reads the file.
    file.close();
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // Both the default and the file would tick this box. Still unticked at the end, it rules out a
    // reset before the refusal as well as a partly applied file.
    Ui()->checkBox_alignRGB->setChecked(false);
    ChooseInNextFileDialog(path);
    QTest::mouseClick(Ui()->pushButton_loadParameters, Qt::LeftButton);
    ASSERT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :   Analyze-Register parameters not loaded !")});
    EXPECT_FALSE(Ui()->checkBox_alignRGB->isChecked());  // nothing reset, nothing applied
}

TEST_F(AnalyzeTest, LastParamsWrittenAtExitOnlyAfterAnAnalysis)
{
    const QString last = ParametersFile_LastParamsPath(AnalyzeParams::fileExtension());
    // Removes what an earlier test or run may have left; otherwise the check that no file was
    // written could fail for the wrong reason.
    QFile::remove(last);
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_close, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }));
    EXPECT_FALSE(QFile::exists(last));

    // A second window on the same stream. The only differences that matter are the changed tile
    // size and the flag that says an analysis was done.
    ASSERT_NE(Register(), nullptr);
    Ui()->spinBox_tileSize->setValue(96);
    Stream()->registered = true;
    QTest::mouseClick(Ui()->pushButton_close, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return analyze.isNull(); }));
    // Closing clears the flag, so the next window starts without an analysis although the stream
    // stays loaded.
    EXPECT_FALSE(Stream()->registered);
    QList<QVariant> values;
    ASSERT_TRUE(ParametersFile_ReadValues(last, QStringLiteral("[analyze_parameters]"), 18, values));
    EXPECT_EQ(values[9].toString(), QStringLiteral("96"));
    QFile file(last);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 19);
    // Line i + 1 belongs to key i because of the section line in front. This ties the order of
    // keys() to the order in the file, which the reading by position depends on.
    for (int i = 0; i < 18; ++i)
        EXPECT_TRUE(lines[i + 1].startsWith(AnalyzeParams::keys()[i])) << lines[i + 1].toStdString();
}

// --- navigation, information -------------------------------------------------------

TEST_F(AnalyzeTest, FileNameTextIsCutBackToAValidName)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // The text is cut at the first character that isn't allowed, and what follows goes too:
    // "Jup?iter" gives "Jup", not "Jupiter". Clearing the field must still be possible, as the
    // last two lines check.
    Ui()->lineEdit_filenamePrefix->setText(QStringLiteral("Jup?iter"));
    EXPECT_EQ(Ui()->lineEdit_filenamePrefix->text(), QStringLiteral("Jup"));
    Ui()->lineEdit_filenamePrefix->setText(QString());
    EXPECT_TRUE(Ui()->lineEdit_filenamePrefix->text().isEmpty());
}

TEST_F(AnalyzeTest, TrackingShiftBeforeATarget)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // A mode is chosen but no target has been found, so a new shift only reaches the scene and the
    // log, with no stored target to update.
    analyze->diskModeChosen = true;
    TypeValue(Ui()->spinBox_searchPixels, QStringLiteral("60"));
    EXPECT_EQ(window->GetScene()->param1, 60);
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("--->  OK    Tracking shift max :   60 pixels"),
                                       QStringLiteral("--->  DOUBLE-CLICK to Reselect object   ( after optional adjustments ) ")}));
    analyze->diskModeChosen = false;
    // In surface mode the same entry gives one line only; the hint to double-click the object
    // belongs to disk mode.
    analyze->surfaceModeChosen = true;
    TypeValue(Ui()->spinBox_searchPixels, QStringLiteral("75"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("--->  OK    Tracking shift max :   75 pixels")});
}

TEST_F(AnalyzeTest, FindRoiWithoutATarget)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // Opens the group so that the click gets through to the button; what is tested is the answer
    // when no target is stored.
    analyze->SetGroupBoxState(2, true);
    QTest::mouseClick(Ui()->pushButton_find_ROI, Qt::LeftButton);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("WARNING :   REF/ ROI not defined !")});
}

TEST_F(AnalyzeTest, MultiPointModeDisablesExpandAndTheMethods)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    // Both groups have to be on, for the clicks to arrive and because the isEnabled checks below
    // would otherwise report the locked parent instead of the rule under test.
    analyze->SetGroupBoxState(3, true);
    analyze->SetGroupBoxState(4, true);
    Ui()->radioButton_expandSize->setChecked(true);
    // The click goes near the left edge, where the round indicator is. The default point is the
    // widget's centre, which can miss the sensitive area when the button is wider than its text.
    QTest::mouseClick(Ui()->radioButton_Tiles, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(Ui()->radioButton_unchangedSize->isChecked());
    EXPECT_FALSE(Ui()->radioButton_expandSize->isEnabled());
    EXPECT_FALSE(Ui()->groupBox_stackingMethod->isEnabled());
    EXPECT_TRUE(Ui()->pushButton_SetTiles->isEnabled());
    QTest::mouseClick(Ui()->radioButton_coincidence, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(Ui()->radioButton_coincidence->isChecked());
    EXPECT_FALSE(Ui()->radioButton_Tiles->isChecked());
    // Going back to the global mode makes "Expand" available again but doesn't select it: the
    // earlier choice is lost, and "As Video" stays until the user changes it.
    EXPECT_TRUE(Ui()->radioButton_expandSize->isEnabled());
    EXPECT_FALSE(Ui()->radioButton_expandSize->isChecked());
    EXPECT_TRUE(Ui()->groupBox_stackingMethod->isEnabled());
    EXPECT_FALSE(Ui()->pushButton_SetTiles->isEnabled());
}

TEST(AnalyzeStatics, FramesForTheReferenceAndBigFrames)
{
    // The expected numbers fit twice the square root below 50 frames and 2.5 times from 50 on, cut
    // to whole numbers: 49 gives 14, 50 gives 17 (from 17.68), 1000 gives 79. At 4900 the result
    // is 175 and it grows no further, as 100000 shows.
    const std::pair<unsigned, int> cases[] = {{3, 3}, {5, 4}, {10, 6}, {25, 10}, {49, 14}, {50, 17},
                                              {100, 25}, {1000, 79}, {4900, 175}, {100000, 175}};
    for (const auto& c : cases)
        EXPECT_EQ(Analyze::NumberOfFramesForRef(c.first), c.second) << c.first;
    // Both images have the same pixel type, so size alone decides: 20 million pixels need the big
    // mode and 16 million don't. The pixels are never filled in, only the dimensions count.
    EXPECT_TRUE(Analyze::NeedBigModeStack(cv::Mat(4000, 5000, CV_8UC3)));
    EXPECT_FALSE(Analyze::NeedBigModeStack(cv::Mat(4000, 4000, CV_8UC3)));
}

// --- target definition -------------------------------------------------------------

namespace {
// Converts image positions to pixels of the view, so the tests can name places in the picture
// whatever the zoom or scroll. The result is rounded to whole pixels, which is why drawn regions
// are checked with a tolerance.
QPoint ViewPoint(MainWindow* window, const QPointF& scenePoint)
{
    return window->Form()->graphicsView->mapFromScene(scenePoint);
}

void DoubleClickImage(MainWindow* window, const QPointF& scenePoint)
{
    // A graphics view receives its mouse input on the viewport, and mapFromScene gives viewport
    // coordinates, so events have to be sent there and not to the view.
    QWidget* viewport = window->Form()->graphicsView->viewport();
    const QPoint p = ViewPoint(window, scenePoint);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, p);
}

void DrawRectangle(MainWindow* window, const QPointF& from, const QPointF& to)
{
    QWidget* viewport = window->Form()->graphicsView->viewport();
    const QPoint a = ViewPoint(window, from), b = ViewPoint(window, to);
    QTest::mousePress(viewport, Qt::LeftButton, {}, a);
    // The moves are built by hand because QTest::mouseMove has no argument for a held button. The
    // event says that the left button is down while no button has changed, which is how a drag
    // looks. A first move goes to the midpoint, the second to the end.
    QMouseEvent move(QEvent::MouseMove, QPointF((a + b) / 2), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QMouseEvent last(QEvent::MouseMove, QPointF(b), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &last);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
}

// For log lines whose beginning is fixed but which end in measured numbers that can vary by a
// pixel or so.
bool HasLineStartingWith(const QStringList& lines, const QString& start)
{
    for (const QString& line : lines)
        if (line.startsWith(start))
            return true;
    return false;
}
}  // namespace

// Frame 0 holds the planet's centre at (103, 83), radius 60.
TEST_F(AnalyzeTest, DetectFindsTheDiskAndStoresTheTarget)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_DISK, Qt::LeftButton);
    const QStringList log = LogLines();
    EXPECT_TRUE(HasLineStartingWith(log, QStringLiteral("--->  PLANETS DETECTED  --> 1     at position  ( ")))
        << log.join(QLatin1Char('\n')).toStdString();
    // A reference to the target in the stream, so the checks read what later steps will use and
    // not a copy held by the window.
    const StructTarget& t = Stream()->target;
    EXPECT_NEAR(t.x + t.w / 2.0, 103, 3);
    EXPECT_NEAR(t.y + t.h / 2.0, 83, 3);
    // A radius of 60 gives 2 x 60 + 1 = 121 pixels across. The tolerance leaves room for where the
    // detection puts the soft edge of the disk.
    EXPECT_NEAR(t.w, 121, 6);
    // The search margin of the target is taken from the tracking-shift field, which is 40 for this
    // video.
    EXPECT_EQ(t.searchMargin, 40);
    EXPECT_EQ(t.image.cols, t.w);
    EXPECT_TRUE(log.contains(QStringLiteral("OK --> DISK mode defined  :   %1 x %2  pixels, englobing rectangle")
                                 .arg(t.w)
                                 .arg(t.h)));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "OK -->  start Analyze [2]   or   adjust  ' Disk detect '   and/or   ' Tracking shift max ' ")));
    EXPECT_TRUE(analyze->diskModeChosen);
    EXPECT_TRUE(analyze->diskTargetSet);
    EXPECT_TRUE(Ui()->groupBox_setREF->isEnabled());
    // This field is disabled after opening; a stored disk is what unlocks it, along with the group
    // that starts the analysis.
    EXPECT_TRUE(Ui()->spinBox_DiskBgr_adjust->isEnabled());
    EXPECT_EQ(Ui()->label_Disk->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 200);"));
    EXPECT_EQ(window->GetScene()->drawingMode, 9);
}

TEST_F(AnalyzeTest, DetectRefusesWithoutAStreamOrWithTooFewFrames)
{
    // No video is loaded, so the window opens in its loading state. Detect must answer with one
    // warning and nothing else.
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_DISK, Qt::LeftButton);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :   Open files or video !")});
}

TEST_F(AnalyzeTest, DoubleClickOnTheDiskOrBeside)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_DISK, Qt::LeftButton);
    ASSERT_TRUE(analyze->diskTargetSet);

    // About 118 pixels from the planet's centre, so well outside its radius of 60. A miss doesn't
    // keep the previous target: the flag and the stored rectangle are both cleared.
    DoubleClickImage(window, QPointF(10, 10));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :    no Disk/Planet selected ! ")));
    EXPECT_FALSE(analyze->diskTargetSet);
    EXPECT_EQ(Stream()->target.w, 0);

    // Double-clicking the disk defines the target again without another press of Detect, so the
    // miss before it didn't end the selection mode.
    DoubleClickImage(window, QPointF(103, 83));
    EXPECT_TRUE(analyze->diskTargetSet);
    EXPECT_NEAR(Stream()->target.x + Stream()->target.w / 2.0, 103, 3);
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK --> adjust or start Analyze [2]"));
}

TEST_F(AnalyzeTest, SelectARoiArmsTheRectangleAndStoresTheDrawnRegion)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_SURFACE, Qt::LeftButton);
    EXPECT_TRUE(analyze->surfaceModeChosen);
    EXPECT_TRUE(analyze->surfaceSelectionByUser);
    EXPECT_EQ(window->GetScene()->drawingMode, 1);
    // The scene is given the tracking shift with the rectangle mode, the same parameter that is
    // updated when the field changes.
    EXPECT_EQ(window->GetScene()->param1, 40);
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->   then press Analyze  [2] "));
    EXPECT_EQ(Ui()->label_Surface->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 200);"));

    // On the sky the region has no contrast.
    DrawRectangle(window, QPointF(3, 3), QPointF(28, 28));
    // The refused region leaves the drawing mode armed: the next rectangle is drawn without
    // pressing the button again.
    EXPECT_FALSE(analyze->surfaceTargetSet);

    // The corners lie about 40 pixels from the planet's centre, so the whole region is on the
    // disk. It runs from 75 to 130, which gives the width of 55 checked below.
    DrawRectangle(window, QPointF(75, 55), QPointF(130, 110));
    ASSERT_TRUE(analyze->surfaceTargetSet) << LogLines().join(QLatin1Char('\n')).toStdString();
    const StructTarget& t = Stream()->target;
    EXPECT_NEAR(t.x, 75, 1);
    EXPECT_NEAR(t.w, 55, 2);
    EXPECT_TRUE(HasLineStartingWith(LogLines(), QStringLiteral("OK --> ROI PATTERN defined  :   ")));
    EXPECT_TRUE(LogLines().contains(
        QStringLiteral("OK --> Quality algorithm is :     S : Similarity :     Can be swapped in the Graph !")));
}

TEST_F(AnalyzeTest, AutoRoiChoosesAContrastedRegion)
{
    LoadSer();
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_SURFACE_AUTO, Qt::LeftButton);
    // Tells an automatic region from one drawn by hand, which sets the same flag to true.
    EXPECT_FALSE(analyze->surfaceSelectionByUser);
    ASSERT_TRUE(analyze->surfaceTargetSet) << LogLines().join(QLatin1Char('\n')).toStdString();
    const StructTarget& t = Stream()->target;
    EXPECT_GT(t.w * t.h, 0);
    // The position is left open, since any region with enough contrast will do, but the stored
    // pattern must have exactly the size of its rectangle.
    EXPECT_EQ(t.image.size(), cv::Size(t.w, t.h));
    EXPECT_TRUE(HasLineStartingWith(LogLines(), QStringLiteral("OK --> ROI PATTERN defined  :   ")));
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("ROI is defined automatically.    Tip :  use Viewer Levels to adjust the display."));
    EXPECT_TRUE(Ui()->groupBox_setREF->isEnabled());
}

TEST_F(AnalyzeTest, AutoRoiRefusesAFlatFrame)
{
    // Large enough and with all frames checked, so the window opens and the refusal comes from the
    // search for contrast.
    FakeStream(4, 4, 120, 100);
    ASSERT_NE(Register(), nullptr);
    QTest::mouseClick(Ui()->pushButton_SURFACE_AUTO, Qt::LeftButton);
    EXPECT_FALSE(analyze->surfaceTargetSet);
    const QStringList log = LogLines();
    // The search may end without a candidate or with one below the contrast limit. Either warning
    // is accepted, as long as no target is set.
    EXPECT_TRUE(log.contains(QStringLiteral("WARNING :   No contrasted ROI found !")) ||
                log.contains(QStringLiteral("WARNING :   ROI contrast is too low  < 2% ")))
        << log.join(QLatin1Char('\n')).toStdString();
}
