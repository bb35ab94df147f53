// The gain, offset and gamma panel through its action and its controls: the
// model of every image panel (whole image or region, Preview, Do All, Ok as
// one undo step, Cancel).
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <cmath>
#include <opencv2/core.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Tests the gain, offset and gamma panel, and through it the behaviour it shares with other image
// panels: region or whole-image mode, Preview, Do All, Reset, OK and Cancel. A test loads an
// image, opens the panel by its slot, moves sliders or boxes and lets the event loop settle before
// reading pixels or button states. Expected samples come from GammaExpected(), a separate model of
// the calculation. The last tests look at the window around the panel: keys, menus and the reduced
// context menu.
class GammaPanelTest : public PanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionGamma_triggered"); }

    // Five flags in a fixed order, so a test can write one row of the button table as a braced
    // list.
    struct States {
        bool previewChecked, previewOn, ok, reset, doAll;
    };
    static States StatesOf(userWidgets* panel)
    {
        PanelSession* s = panel->session;
        return {s->preview->isChecked(), s->preview->isEnabled(), s->ok->isEnabled(), s->reset->isEnabled(),
                s->doAll->isEnabled()};
    }
    // The row text is added to each failure message, because the same check runs for several rows
    // within one test.
    static void ExpectStates(userWidgets* panel, States want, const char* row)
    {
        const States got = StatesOf(panel);
        EXPECT_EQ(got.previewChecked, want.previewChecked) << row;
        EXPECT_EQ(got.previewOn, want.previewOn) << row;
        EXPECT_EQ(got.ok, want.ok) << row;
        EXPECT_EQ(got.reset, want.reset) << row;
        EXPECT_EQ(got.doAll, want.doAll) << row;
    }
    // Releases Preview the way a click does.
    static void TogglePreview(userWidgets* panel) { QTest::mouseClick(panel->session->preview, Qt::LeftButton); }

    // The viewer's levels as its spin boxes hold them.
    void ViewerLevels(int& black, double& gain) { window->GetVisu()->GetLevelsOfSpinBoxes(black, gain); }

    // The enabled state of every menu-bar action, in menu order.
    QList<bool> MenuStates()
    {
        // The list is flat: each menu's own state is followed by those of its actions. Entries of
        // nested submenus are not visited.
        QList<bool> states;
        for (QAction* menu : window->Form()->menuBar->actions()) {
            states << menu->isEnabled();
            if (menu->menu())
                for (QAction* action : menu->menu()->actions())
                    states << action->isEnabled();
        }
        return states;
    }
};

// Offset, gain (the box's 3-decimal value) and gamma as the panel applies them.
int GammaExpected(int x, int offset, double gain, double gamma, int maximum)
{
    // The order matters, with a clamp after offset and another after gain. With offset -20, sample
    // 1 becomes 0 here and no gain can lift it again.
    const int added = std::min(std::max(x + offset, 0), maximum);
    const int gained = std::min(std::max(cvRound(added * gain), 0), maximum);
    // The result is truncated, not rounded. The small addend keeps a value that should be whole,
    // such as 100 at gamma 1, from dropping to 99 through floating-point error.
    return static_cast<int>(maximum * std::pow(gained / double(maximum), 1.0 / gamma) + 1e-7);
}

// Gain and gamma are given as slider positions, not as factors; the test converts them.
struct SampleCase {
    int depth;
    int gainSlider;
    int offset;
    int gammaSlider;
};

class GammaSamplesTest : public GammaPanelTest, public ::testing::WithParamInterface<SampleCase>
{
};

}  // namespace

TEST_F(GammaPanelTest, RefusedWithNothingOrAVideoLoaded)
{
    // Nothing has been loaded yet, so the slot must refuse and leave no panel.
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single file or close Video mode !"));

    const QString video = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 16, 12, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    ASSERT_TRUE(AcceptDecoderPanel());
    // The tool button reaches the same slot.
    window->Form()->toolButton_gamma->setEnabled(true);
    // The button is enabled by hand so that the click arrives, and the refusal therefore has to
    // come from the slot.
    QTest::mouseClick(window->Form()->toolButton_gamma, Qt::LeftButton);
    EXPECT_TRUE(window->toolPanel.isNull());
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single file or close Video mode !"));
}

TEST_F(GammaPanelTest, RegionDecisionSetsTheTitle)
{
    // 6,000,000 samples are not above the limit at factor 1: region mode.
    ASSERT_TRUE(LoadImage(cv::Mat(2000, 3000, CV_8UC1, cv::Scalar(40))));
    // The same image is opened twice and only this factor changes, so the difference in mode comes
    // from it alone.
    SetRoiFactorX100(100);
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Gain Offset Gamma  (use ROI)"));
    EXPECT_FALSE(panel->processAllImage);
    // Without tracking, the slider reports a value on release and not during the drag. Whole-image
    // mode keeps tracking on.
    EXPECT_FALSE(panel->gainSlider->hasTracking());
    EXPECT_FALSE(panel->session->doAll->isHidden());
    // Scene mode 7 goes with the region flow; whole-image mode leaves it at 0.
    EXPECT_EQ(window->GetScene()->drawingMode, 7);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());

    SetRoiFactorX100(200);
    panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Gain Offset Gamma "));
    EXPECT_TRUE(panel->processAllImage);
    EXPECT_TRUE(panel->gainSlider->hasTracking());
    EXPECT_TRUE(panel->session->doAll->isHidden());
    EXPECT_EQ(panel->size(), QSize(360, 320));
    EXPECT_EQ(window->GetScene()->drawingMode, 0);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(GammaPanelTest, GainSliderAndBoxFollowEachOther)
{
    ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_8UC1, cv::Scalar(40))));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->gainSlider->setValue(20);
    // The gain doubles every 20 steps around 100, so position 20 means 2^-4 = 0.0625. The box
    // holds three decimals, hence the tolerance just above half a thousandth.
    EXPECT_NEAR(panel->gainValue->value(), 1.0 / 16, 0.0006);
    EXPECT_EQ(panel->gainValue->text(), QString::number(panel->gainValue->value(), 'f', 3));
    panel->gainSlider->setValue(100);
    EXPECT_EQ(panel->gainValue->text(), QStringLiteral("1.000"));
    panel->gainSlider->setValue(180);
    EXPECT_EQ(panel->gainValue->text(), QStringLiteral("16.000"));
    panel->gainSlider->setValue(110);
    EXPECT_EQ(panel->gainValue->text(), QStringLiteral("1.414"));

    // Typed values count on Enter: 20 log2(12) + 40 = 111.7 gives 111.
    QLineEdit* typed = panel->gainValue->findChild<QLineEdit*>();
    ASSERT_NE(typed, nullptr);
    typed->selectAll();
    QTest::keyClicks(typed, QStringLiteral("1.5"));
    // The typed characters alone must not move the slider; it still holds 110 until Enter.
    EXPECT_EQ(panel->gainSlider->value(), 110);
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(panel->gainSlider->value(), 111);
    // Position 111 by itself would mean about 1.464. The box keeps the typed 1.5, so the slider
    // does not write its rounded position back.
    EXPECT_DOUBLE_EQ(panel->gainValue->value(), 1.5);
    // Enter in the editor confirms the number and must not close the panel.
    EXPECT_TRUE(panel->isVisible());

    // The gamma box shows the slider position itself, not the factor behind it.
    panel->gammaSlider->setValue(55);
    EXPECT_EQ(panel->gammaValue->value(), 55);
    panel->offsetValue->setValue(-17);
    EXPECT_EQ(panel->offsetSlider->value(), -17);
    EXPECT_EQ(panel->offsetValue->minimum(), -255);
    EXPECT_EQ(panel->offsetValue->singleStep(), 1);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(GammaPanelTest, SixteenBitOffsetRangeStepAndTitle)
{
    ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_16UC1, cv::Scalar(4000)), QStringLiteral("deep.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // This is the number of levels, one more than the largest offset of 65535.
    EXPECT_EQ(panel->depthRange, 65536);
    EXPECT_EQ(panel->offsetValue->minimum(), -65535);
    EXPECT_EQ(panel->offsetValue->maximum(), 65535);
    EXPECT_EQ(panel->offsetValue->singleStep(), 256);
    EXPECT_EQ(panel->offsetSlider->singleStep(), 256);
    EXPECT_EQ(panel->offsetSlider->tickInterval(), 4096);
    bool titled = false;
    // The title depends on the bit depth, so the group box is searched for by its text.
    for (QGroupBox* box : panel->findChildren<QGroupBox*>())
        titled |= box->title() == QStringLiteral(" Offset added :    ADU +/-65535 ");
    EXPECT_TRUE(titled);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_P(GammaSamplesTest, SamplesFollowOffsetGainAndGamma)
{
    const SampleCase c = GetParam();
    const bool eight = c.depth == CV_8U;
    const int maximum = eight ? 255 : 65535;
    // The samples sit at both ends of the range and next to them, where clamping and rounding
    // errors show first.
    const std::vector<int> samples = eight ? std::vector<int>{0, 1, 100, 254, 255}
                                           : std::vector<int>{0, 1, 256, 65534, 65535};
    cv::Mat image(1, int(samples.size()), eight ? CV_8UC1 : CV_16UC1);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (eight)
            image.at<uchar>(0, int(i)) = uchar(samples[i]);
        else
            image.at<ushort>(0, int(i)) = ushort(samples[i]);
    }
    // The file name's suffix follows the depth, with TIFF for the 16-bit samples.
    ASSERT_TRUE(LoadImage(image, eight ? QStringLiteral("s.png") : QStringLiteral("s.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->gainSlider->setValue(c.gainSlider);
    panel->offsetValue->setValue(c.offset);
    panel->gammaSlider->setValue(c.gammaSlider);
    Settle();
    // The gain is read back from the box because its three-decimal value is the one applied:
    // slider 110 works with 1.414, not with 1.41421.
    const double gain = panel->gainValue->value();
    // Gamma also doubles every 20 steps. Position 100 gives 2^3 / 8 = 1, 120 gives 2, 40 gives 1/8
    // and 160 gives 8.
    const double gamma = std::pow(2.0, (c.gammaSlider - 40) / 20.0) / 8.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        // at() does not convert, so the type has to match the image depth.
        const int got = eight ? Current().at<uchar>(0, int(i)) : Current().at<ushort>(0, int(i));
        EXPECT_EQ(got, GammaExpected(samples[i], c.offset, gain, gamma, maximum)) << "sample " << samples[i];
    }
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

// Four cases for each depth, with gain and gamma below, at and above neutral and offsets of both
// signs. In SampleCase{CV_8U, 40, 30, 160}, sample 0 becomes 30, then 30 * 0.125 = 3.75 rounds to
// 4, and gamma 8 lifts it to 151. An offset of 65535 drives every 16-bit sample to the maximum
// before the gain acts.
INSTANTIATE_TEST_SUITE_P(Cases, GammaSamplesTest,
                         ::testing::Values(SampleCase{CV_8U, 120, 0, 120}, SampleCase{CV_8U, 100, 255, 100},
                                           SampleCase{CV_8U, 110, -20, 70}, SampleCase{CV_8U, 40, 30, 160},
                                           SampleCase{CV_16U, 120, 0, 120}, SampleCase{CV_16U, 100, 3000, 40},
                                           SampleCase{CV_16U, 150, -256, 90}, SampleCase{CV_16U, 20, 65535, 100}));

TEST_F(GammaPanelTest, HundredWithGainAndGammaAtTwoGives225)
{
    ASSERT_TRUE(LoadImage(cv::Mat(4, 4, CV_8UC1, cv::Scalar(100))));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->gainSlider->setValue(120);
    panel->gammaSlider->setValue(120);
    Settle();
    // A fixed number that does not rely on GammaExpected(): 100 * 2 = 200, then 255 * sqrt(200 /
    // 255) = 225.8, cut to 225.
    EXPECT_EQ(Current().at<uchar>(2, 2), 225);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(GammaPanelTest, ButtonStatesFollowTheTable)
{
    const cv::Mat opening = TestImage_Ramp(40, 30, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // At neutral values there is no result yet, so Preview is checked but cannot be clicked, and
    // the other buttons are off.
    ExpectStates(panel, {true, false, false, false, false}, "opened");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    panel->gainSlider->setValue(130);
    Settle();
    ExpectStates(panel, {true, true, true, true, false}, "whole-image result");
    EXPECT_TRUE(panel->lastResultWhole);
    const cv::Mat result = Current().clone();
    EXPECT_FALSE(Calculate::Mat_IsEqual(result, opening));

    // With Preview released, only Preview itself stays enabled, which is the way back to the other
    // buttons.
    TogglePreview(panel);
    ExpectStates(panel, {false, true, false, false, false}, "preview unchecked");
    // Releasing Preview does not discard the result: the current image still holds it.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    TogglePreview(panel);
    ExpectStates(panel, {true, true, true, true, false}, "preview checked again");

    // Back to neutral: the initial image, no computation; OK stays as it was.
    panel->gainSlider->setValue(100);
    Settle();
    ExpectStates(panel, {true, false, true, false, false}, "neutral values");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    panel->offsetSlider->setValue(40);
    Settle();
    // Unlike neutral values set by hand, Reset also switches OK off, so an untouched image cannot
    // be committed after it.
    Click(panel, QStringLiteral("Reset"));
    ExpectStates(panel, {true, false, false, false, false}, "reset");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(panel->offsetSlider->value(), 0);
    EXPECT_EQ(panel->offsetValue->value(), 0);
    EXPECT_EQ(panel->gainValue->value(), 1.0);
    EXPECT_EQ(panel->gammaValue->value(), 100);

    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(GammaPanelTest, RegionModeWarnsThenChangesOnlyTheRectangleAndOkNeedsDoAll)
{
    const cv::Mat opening(2000, 3000, CV_8UC1, cv::Scalar(60));
    ASSERT_TRUE(LoadImage(opening));
    SetRoiFactorX100(100);
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);

    const bool warned = RunWith({[](QWidget* box) {
                                    auto* message = qobject_cast<QMessageBox*>(box);
                                    ASSERT_NE(message, nullptr);
                                    EXPECT_EQ(message->windowTitle(), QStringLiteral(" User warning "));
                                    EXPECT_EQ(message->text(), QStringLiteral("Select an area (ROI) before adjustments !"));
                                    message->accept();
                                }},
                                [&]() {
                                    // Position 120 means a gain of 2. No rectangle exists yet, so
                                    // the change raises the warning and calculates nothing.
                                    panel->gainSlider->setValue(120);
                                    Settle();
                                });
    EXPECT_TRUE(warned);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    const cv::Rect roi(100, 200, 300, 150);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // SetROI() stands in for the mouse, so the end of the drawing is signalled by hand. The gain
    // chosen before the warning is then applied: 60 * 2 = 120.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    Settle();
    // A region result allows Do All but not OK, since most of the image is still unprocessed.
    ExpectStates(panel, {true, true, false, true, true}, "region result");
    EXPECT_FALSE(panel->lastResultWhole);
    EXPECT_EQ(Current().at<uchar>(roi.y + 10, roi.x + 10), 120);
    // The pixel above the corner and the first one to the right of the rectangle test its borders;
    // x + width is already outside.
    EXPECT_EQ(Current().at<uchar>(roi.y - 1, roi.x), 60);
    EXPECT_EQ(Current().at<uchar>(roi.y, roi.x + roi.width), 60);
    // Counting the changed pixels covers the whole image: 300 * 150 = 45000 and not one more.
    EXPECT_EQ(cv::countNonZero(Current() != 60), roi.area());

    // A second rectangle: the first one is the initial image again.
    const cv::Rect second(1000, 1000, 50, 60);
    ASSERT_TRUE(window->GetScene()->SetROI(second));
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    Settle();
    EXPECT_EQ(Current().at<uchar>(roi.y + 10, roi.x + 10), 60);
    EXPECT_EQ(cv::countNonZero(Current() != 60), second.area());

    // The same gain now goes over all the pixels, which enables OK and turns Do All off.
    Click(panel, QStringLiteral("Do All"));
    ExpectStates(panel, {true, true, true, true, false}, "do all");
    EXPECT_EQ(cv::countNonZero(Current() != 120), 0);
    EXPECT_FALSE(panel->wholeImage);

    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    // Closing must also end the drawing mode and drop the rectangle, or the next tool would start
    // with both.
    EXPECT_EQ(window->GetScene()->drawingMode, 0);
    cv::Rect none;
    EXPECT_FALSE(window->GetScene()->GetROI(none));
}

TEST_F(GammaPanelTest, CancelGivesBackTheExactImageAndNeutralLevels)
{
    const cv::Mat opening = TestImage_Ramp(64, 48, CV_16UC3);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("c.tif")));
    // Levels other than neutral are set before opening, so that 0 and 1.0 at the end are the work
    // of the panel.
    window->GetVisu()->SetSpinBoxesVal(300, 2.5);
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The file menu is locked while the panel is open, and comes back once it has closed.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    panel->gainSlider->setValue(150);
    panel->gammaSlider->setValue(70);
    Settle();
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), opening));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    // Start values that differ from the expected 0 and 1.0 reveal outputs that were not written.
    int black = -1;
    double gain = 0;
    ViewerLevels(black, gain);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(gain, 1.0);
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(GammaPanelTest, OkPushesOneStepAndUndoRestoresTheOpeningImage)
{
    const cv::Mat opening = TestImage_Ramp(40, 30, CV_8UC1);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->offsetSlider->setValue(30);
    Settle();
    // A clone, because a plain copy would share pixels with the image that OK and undo handle
    // next.
    const cv::Mat result = Current().clone();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Exposure... adjustment done !"));
    UndoRedoHistory* history = window->GetUndoRedoHistory();
    // The origin, then the result.
    EXPECT_EQ(history->GetCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    // Undo is clicked in the main window, after the panel is gone, and must bring back the exact
    // opening pixels.
    QTest::mouseClick(window->Form()->pushButton_undo, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    // A second commit adds one step only.
    QTest::mouseClick(window->Form()->pushButton_redo, Qt::LeftButton);
    panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->gammaSlider->setValue(130);
    Settle();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // The origin is stored with the first commit only. After redo the history stands at its last
    // entry, so the gamma result is added as the third.
    EXPECT_EQ(history->GetCount(), 3);
}

TEST_F(GammaPanelTest, EscapeAndEnterDoNothingAndAForeignCloseCancels)
{
    const cv::Mat opening = TestImage_Ramp(40, 30, CV_8UC1);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->gainSlider->setValue(140);
    Settle();
    // Escape, Return and the keypad's Enter must neither close the panel nor commit; window,
    // pixels and undo count are all checked.
    QTest::keyClick(panel, Qt::Key_Escape);
    QTest::keyClick(panel, Qt::Key_Return);
    QTest::keyClick(panel, Qt::Key_Enter);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);

    // Closing the window from outside takes the same path as Cancel: the image is restored, no
    // undo entry is made and the menus are released.
    CloseFromWindowManager(panel);
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(GammaPanelTest, MenusComeBackForWhatIsLoaded)
{
    // The working-directory panel opens whatever is loaded.
    auto roundTrip = [this](const char* what) {
        const QList<QAction*> menus = window->Form()->menuBar->actions();
        // Taken before the panel opens, because opening disables the menus. Comparing the full
        // list afterwards also catches an action that comes back enabled when it was not before.
        const QList<bool> before = MenuStates();
        userWidgets* panel = OpenPanel("on_actionLoading_directory_triggered");
        // A fatal assertion leaves only the lambda, so the remaining round trips still run; the
        // text tells which one failed.
        ASSERT_NE(panel, nullptr) << what;
        for (QAction* menu : menus)
            EXPECT_FALSE(menu->isEnabled()) << what;
        // This panel's caption is "Ok", where the gamma panel has "OK".
        Click(panel, QStringLiteral("Ok"));
        ASSERT_TRUE(WaitPanelClosed()) << what;
        EXPECT_EQ(MenuStates(), before) << what;
    };
    // What is enabled can depend on what is loaded, so the round trip is made with nothing, with
    // one image and with a video.
    roundTrip("nothing");
    ASSERT_TRUE(LoadImage(TestImage_Ramp(20, 10, CV_8UC1)));
    roundTrip("one file");
    const QString video = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 16, 12, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    ASSERT_TRUE(AcceptDecoderPanel());
    roundTrip("stream");
}

TEST_F(GammaPanelTest, ContextMenuIsReducedWhileOpen)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(20, 10, CV_8UC1)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The context menu's actions are addressed by number. These five stay available with the panel
    // open, while 4 and 6 are blocked.
    for (int action : {0, 2, 8, 10, 12})
        EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    for (int action : {4, 6})
        EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // Finding 4 and 6 enabled after closing shows that the open panel was what blocked them.
    for (int action : {4, 6})
        EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
}
