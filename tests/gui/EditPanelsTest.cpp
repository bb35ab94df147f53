// The editing panels (fill, set value, added noise, image arithmetic,
// drawing, clone stamp) through their actions, controls and scene gestures.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QGraphicsSceneMouseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

namespace {

// Drives the editing panels as a user would and checks what reaches the image, the log and the
// undo history. A test loads a synthetic image or a stream, opens a panel by the name of a
// main-window slot, then moves its controls or sends mouse events to the scene. The shared state
// is the window's current image, read back through Current(): panels show trial results there, so
// leaving by Ok or Cancel decides whether they stay. Uniform inputs let the expected samples be
// worked out by hand. The drawing and clone-stamp fixtures below extend this one with their own
// way of opening a panel.
class EditPanelsTest : public PanelTest
{
protected:
    // Counts history entries. Tests that load one image and commit once expect 2, so trial results
    // shown while a panel is open must not add entries.
    int UndoCount() { return window->GetUndoRedoHistory()->GetCount(); }
    // Takes the width first, while the cv::Mat constructor takes rows first, so the two are
    // swapped here. Scalar::all gives the same value to up to four channels.
    static cv::Mat Uniform(int width, int height, int type, double value)
    {
        return cv::Mat(height, width, type, cv::Scalar::all(value));
    }
    // A mouse event of the scene at a scene point, as the view sends it.
    void SceneMouse(QEvent::Type type, const QPointF& point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event is built by hand and carries only the scene position, so the view's zoom and
        // scroll play no part in where it lands.
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(point);
        // A move is caused by no button but still reports the left one as held; a release names
        // the left button as its cause and reports none held. A handler that looks at either field
        // sees a consistent drag.
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        event.setModifiers(modifiers);
        // sendEvent delivers at once and takes no ownership, so the event may live on the stack
        // and the scene has handled it on return.
        QApplication::sendEvent(window->GetScene(), &event);
    }
    // Sends two moves, one halfway and one at the end, before the release. From (20, 20) to (60,
    // 50) the scene sees (40, 35), then (60, 50), and the release repeats the last position.
    void SceneDrag(const QPointF& from, const QPointF& to)
    {
        SceneMouse(QEvent::GraphicsSceneMousePress, from);
        SceneMouse(QEvent::GraphicsSceneMouseMove, (from + to) / 2);
        SceneMouse(QEvent::GraphicsSceneMouseMove, to);
        SceneMouse(QEvent::GraphicsSceneMouseRelease, to);
    }
    // A press and release at one point with no move between. The modifiers go with both events,
    // since the clone-stamp tests hold Alt to pick the source.
    void SceneClick(const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        SceneMouse(QEvent::GraphicsSceneMousePress, at, modifiers);
        SceneMouse(QEvent::GraphicsSceneMouseRelease, at, modifiers);
    }
    // Every sample of the current image equals value.
    bool CurrentIsUniform(double value) const
    {
        // reshape(1) views the interleaved channels as one without copying, so the extremes cover
        // the samples of all channels and not the first alone.
        double low = 0, high = 0;
        cv::minMaxLoc(Current().reshape(1), &low, &high);
        // Exact comparison is right here: a double holds every 8 and 16 bit integer exactly, and a
        // single deviating sample moves low or high.
        return low == value && high == value;
    }
};

TEST_F(EditPanelsTest, FillShowsMidRangeAtOnceAndOkCommitsIt)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(60, 40, CV_8UC3)));
    userWidgets* panel = OpenPanel("on_actionFill_All_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Fill constant intensity"));
    EXPECT_EQ(Current().type(), CV_8UC3);
    // No control has been touched yet, so opening the panel alone must fill the image. 128 is half
    // of the 256 levels.
    EXPECT_TRUE(CurrentIsUniform(128));
    // Typing 200 and confirming moves the slider and fills once more.
    panel->fillValue->setValue(200);
    // The slider has to follow the spin box; both show the one fill value.
    EXPECT_EQ(panel->fillSlider->value(), 200);
    EXPECT_TRUE(CurrentIsUniform(200));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // Two fills were shown, 128 and 200, but only the confirmed one joins the origin in the
    // history.
    EXPECT_EQ(UndoCount(), 2);  // the origin and the result
    EXPECT_TRUE(CurrentIsUniform(200));
}

TEST_F(EditPanelsTest, FillRefusesAnEmptyImageAndCancelRestores)
{
    // Nothing is loaded at this point, so the action must give no panel and leave its reason in
    // the log.
    EXPECT_EQ(OpenPanel("on_actionFill_All_triggered"), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   load file(s) !"));
    const cv::Mat input = TestImage_Ramp(60, 40, CV_16UC1);
    ASSERT_TRUE(LoadImage(input, QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionFill_All_triggered");
    ASSERT_NE(panel, nullptr);
    // On 16 bits a slider step is 256 levels, which makes one step the same share of the range as
    // one level on 8 bits.
    EXPECT_EQ(panel->fillSlider->singleStep(), 256);
    // The middle scales with the depth: 65536 / 2 = 32768.
    EXPECT_TRUE(CurrentIsUniform(32768));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // The opening fill has already overwritten the shown image, so Cancel must bring back every
    // pixel and not just close the panel.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), input));
}

TEST_F(EditPanelsTest, SetValueOnSixteenBitsStartsAt16384AndStepsBy200)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(60, 40, CV_16UC1), QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionFill_Constant_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Set pixels intensity value : 16 bits image"));
    // This panel starts at a quarter of the range, 65536 / 4 = 16384, unlike the fill panel, which
    // starts in the middle.
    EXPECT_TRUE(CurrentIsUniform(16384));
    panel->fillValue->stepUp();
    // One step up adds the single step of 200: 16384 + 200 = 16584.
    EXPECT_TRUE(CurrentIsUniform(16584));
    // The largest 16 bit sample, which must pass through unclipped and is the value the log names
    // after Ok.
    panel->fillValue->setValue(65535);
    EXPECT_TRUE(CurrentIsUniform(65535));
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(UndoCount(), 2);  // the origin and the result
    // The whole log is compared and not only its last line, so a line left by a trial value would
    // fail here.
    EXPECT_EQ(LogLines(), QStringList({QStringLiteral("---> OK :    ' Set pixels intensity ' done   65535 ADU"),
                                       QStringLiteral("TIP :    if image is used as a synthetic OFFSET FILE pay "
                                                      "attention to the level.")}));
}

TEST_F(EditPanelsTest, SetValueIsSilentOnAStream)
{
    ASSERT_TRUE(LoadStream());
    // The line count is taken before the action, because the refusal on a stream must add no
    // message. The arithmetic and drawing actions do log an error in the same situation.
    const int lines = LogLines().size();
    EXPECT_EQ(OpenPanel("on_actionFill_Constant_triggered"), nullptr);
    EXPECT_EQ(LogLines().size(), lines);
}

// ---- Added noise ----

TEST_F(EditPanelsTest, NoiseMeanWithoutDeviationAddsExactly)
{
    // 250 lies close enough to the top that adding 10 passes it: 260 must saturate to 255, where
    // wrapping would give 4.
    ASSERT_TRUE(LoadImage(Uniform(60, 40, CV_8UC3, 250)));
    userWidgets* panel = OpenPanel("on_actionAdd_Noise_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->noiseMonochrome->isChecked());
    // With mean and deviation both 0 there is nothing to commit, so Ok starts disabled.
    EXPECT_FALSE(panel->session->ok->isEnabled());
    panel->noiseMean->setValue(10);
    Settle();
    EXPECT_TRUE(CurrentIsUniform(255));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    // Both 0: Ok off, the image left as it is.
    panel->noiseMean->setValue(0);
    Settle();
    EXPECT_FALSE(panel->session->ok->isEnabled());
    // Going back to 0 does not bring 250 back; the shown image stays at 255. The disabled Ok keeps
    // that leftover result from being committed.
    EXPECT_TRUE(CurrentIsUniform(255));
    // A nonzero mean is set again because Ok has to be enabled before the click below can commit.
    panel->noiseMean->setValue(10);
    Settle();
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(UndoCount(), 2);  // the origin and the result
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Add noise done !"));
}

TEST_F(EditPanelsTest, NoiseOnSixteenBitsAndMonochromaticOnColour)
{
    ASSERT_TRUE(LoadImage(Uniform(60, 40, CV_16UC1, 1000), QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionAdd_Noise_triggered");
    ASSERT_NE(panel, nullptr);
    // With one channel there is no choice to make: the box is checked and locked.
    EXPECT_TRUE(panel->noiseMonochrome->isChecked());
    EXPECT_FALSE(panel->noiseMonochrome->isEnabled());
    panel->noiseMean->setValue(10);
    Settle();
    // The mean is given in 8 bit levels and scaled to the depth: 1000 + 10 * 256 = 3560.
    EXPECT_TRUE(CurrentIsUniform(3560));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(CurrentIsUniform(1000));

    ASSERT_TRUE(LoadImage(Uniform(60, 40, CV_8UC3, 50), QStringLiteral("colour.png")));
    panel = OpenPanel("on_actionAdd_Noise_triggered");
    ASSERT_NE(panel, nullptr);
    // The box starts unchecked on a colour image, so one click turns it on. The state is asserted
    // before going on, as the equal-channel checks depend on it.
    QTest::mouseClick(panel->noiseMonochrome, Qt::LeftButton);
    ASSERT_TRUE(panel->noiseMonochrome->isChecked());
    panel->noiseMean->setValue(10);
    Settle();
    const cv::Vec3b pixel = Current().at<cv::Vec3b>(20, 30);
    // Only the direction of the change is fixed here. What matters is that the three channels of a
    // pixel receive the same amount, so a grey pixel stays grey.
    EXPECT_GT(pixel[0], 50);
    EXPECT_EQ(pixel[0], pixel[1]);
    EXPECT_EQ(pixel[1], pixel[2]);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(EditPanelsTest, NoiseInRegionModeFollowsTheRegionStates)
{
    // At this size the panel opens in region mode. The assertion on processAllImage confirms it
    // before the button states below are relied on.
    ASSERT_TRUE(LoadImage(Uniform(3100, 2000, CV_8UC1, 20)));
    userWidgets* panel = OpenPanel("on_actionAdd_Noise_triggered");
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->processAllImage);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Add Noise (use ROI)"));
    PanelSession* s = panel->session;
    // Before a rectangle exists nothing can be applied: Ok and DoAll are off, and the preview box
    // is checked but locked.
    EXPECT_FALSE(s->ok->isEnabled());
    EXPECT_FALSE(s->doAll->isEnabled());
    EXPECT_TRUE(s->preview->isChecked());
    EXPECT_FALSE(s->preview->isEnabled());
    // A value before any rectangle: the warning box.
    EXPECT_TRUE(RunWith({[](QWidget* box) {
                            // A failed ASSERT returns from this handler only, before the cast
                            // pointer is used.
                            auto* message = qobject_cast<QMessageBox*>(box);
                            ASSERT_NE(message, nullptr);
                            EXPECT_EQ(message->text(), QStringLiteral("Select an area (ROI) before adjustments !"));
                            message->accept();
                        }},
                        [&] {
                            // The mean stays at 10 after the warning is dismissed, which is why
                            // the drag below changes pixels without the control being touched
                            // again.
                            panel->noiseMean->setValue(10);
                            Settle();
                        }));
    SceneDrag(QPointF(100, 100), QPointF(200, 180));
    Settle();
    // at() takes the row first, so this is x 150, y 120, inside the rectangle: 20 + 10 = 30. The
    // point (500, 500) lies outside and keeps 20.
    EXPECT_EQ(Current().at<uchar>(120, 150), 30);
    EXPECT_EQ(Current().at<uchar>(500, 500), 20);
    // Right after the drag only DoAll is offered. Ok becomes available later, once the preview has
    // been switched off and on again.
    EXPECT_FALSE(s->ok->isEnabled());
    EXPECT_TRUE(s->doAll->isEnabled());
    EXPECT_TRUE(s->preview->isEnabled());
    // Without the preview neither the region nor the whole image may be committed, so both buttons
    // go off.
    QTest::mouseClick(s->preview, Qt::LeftButton);
    EXPECT_FALSE(s->ok->isEnabled());
    EXPECT_FALSE(s->doAll->isEnabled());
    QTest::mouseClick(s->preview, Qt::LeftButton);
    EXPECT_TRUE(s->ok->isEnabled());
    EXPECT_TRUE(s->doAll->isEnabled());
    Click(panel, QStringLiteral("DoAll"));
    // The rectangle already showed 30. It must not become 40, so DoAll works from the input pixels
    // and not from the previewed ones.
    EXPECT_TRUE(CurrentIsUniform(30));
    EXPECT_TRUE(s->ok->isEnabled());
    EXPECT_TRUE(s->doAll->isEnabled());
    EXPECT_FALSE(panel->wholeImage);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // Cancel also undoes DoAll: the whole image returns to 20, not only the rectangle.
    EXPECT_TRUE(CurrentIsUniform(20));
}

// ---- Image arithmetic ----

TEST_F(EditPanelsTest, ArithmeticRefusesAStream)
{
    ASSERT_TRUE(LoadStream());
    EXPECT_EQ(OpenPanel("on_actionAlgebraicOps_triggered"), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single file or close Video mode !"));
    EXPECT_EQ(OpenPanel("on_actionDrawing_triggered"), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single file or close Video mode !"));
}

TEST_F(EditPanelsTest, ArithmeticWithAValue)
{
    ASSERT_TRUE(LoadImage(Uniform(30, 20, CV_8UC3, 200)));
    userWidgets* panel = OpenPanel("on_actionAlgebraicOps_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Algebraic ops :   8 bits image  ( 0->255 )"));
    panel->algebraValue->setValue(100);
    Click(panel, QStringLiteral("Calculate"));
    // 200 + 100 = 300 saturates at 255.
    EXPECT_TRUE(CurrentIsUniform(255));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Done :    Addition of  100"));
    EXPECT_TRUE(panel->algebraOk->isEnabled());
    // A method change asks for a new Calculate.
    QTest::mouseClick(panel->algebraMethods[1], Qt::LeftButton);
    // The shown result belongs to the previous method, so Ok is off until Calculate has run for
    // the new one.
    EXPECT_FALSE(panel->algebraOk->isEnabled());
    panel->algebraValue->setValue(250);
    Click(panel, QStringLiteral("Calculate"));
    // The operand is the image as opened: 200 - 250 saturates to 0, while subtracting from the
    // shown 255 would leave 5.
    EXPECT_TRUE(CurrentIsUniform(0));
    QTest::mouseClick(panel->algebraMethods[3], Qt::LeftButton);
    // 200 / 0.002 = 100000 is reported as an overflow, while 200 / 0.004 = 50000 below gets the
    // ordinary message, although both end at 255 in the image.
    panel->algebraValue->setValue(0.002);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_TRUE(CurrentIsUniform(255));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Done :     but Division overflow !"));
    panel->algebraValue->setValue(0.004);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Done :     Division by  0.004"));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // Four calculations were shown, yet only the confirmed one adds an entry to the history.
    EXPECT_EQ(UndoCount(), 2);  // the origin and the result
    EXPECT_TRUE(CurrentIsUniform(255));
}

TEST_F(EditPanelsTest, ArithmeticWithAFile)
{
    ASSERT_TRUE(LoadImage(Uniform(30, 20, CV_8UC1, 128)));
    cv::Mat second = Uniform(30, 20, CV_8UC1, 128);
    // One zero sample gives the later division a divisor of 0 at a known place, row 5 and column
    // 5.
    second.at<uchar>(5, 5) = 0;
    const QString secondPath = folder.file(QStringLiteral("second.png"));
    ASSERT_TRUE(SaveMatToFile(second, secondPath, 1));
    userWidgets* panel = OpenPanel("on_actionAlgebraicOps_triggered");
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->algebraWithFile, Qt::LeftButton);
    // Calculate waits for a second image, so choosing the file operand leaves only the load button
    // usable.
    EXPECT_FALSE(panel->algebraCalculate->isEnabled());
    ASSERT_TRUE(panel->algebraLoad->isEnabled());
    // The click opens a file dialog, which ChooseFile answers while the click is still being
    // handled.
    ASSERT_TRUE(RunWith({ChooseFile(secondPath)}, [&] { Click(panel, QStringLiteral("Load/Unload")); }));
    EXPECT_EQ(panel->algebraFileName->text(), QStringLiteral("second.png"));
    EXPECT_TRUE(panel->algebraCalculate->isEnabled());
    QTest::mouseClick(panel->algebraMethods[2], Qt::LeftButton);
    Click(panel, QStringLiteral("Calculate"));
    // 128 * 128 = 16384, and the factor 1/256 = 0.00390625 brings it back into 8 bits: 64.
    EXPECT_EQ(Current().at<uchar>(10, 10), 64);
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("Done :     Multiplication of 2 images with multiplying factor =  0.00390625"));
    QTest::mouseClick(panel->algebraMethods[3], Qt::LeftButton);
    Click(panel, QStringLiteral("Calculate"));
    // 128 / 128 = 1.
    EXPECT_EQ(Current().at<uchar>(10, 10), 1);
    // A divisor of 0 gives 0, not the top of the range.
    EXPECT_EQ(Current().at<uchar>(5, 5), 0);
    Click(panel, QStringLiteral("Reset"));
    // Reset restores the pixels but keeps the second image loaded, so its name stays in the panel.
    EXPECT_TRUE(CurrentIsUniform(128));
    EXPECT_EQ(panel->algebraFileName->text(), QStringLiteral("second.png"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

// ---- Drawing ----

class DrawingTest : public EditPanelsTest
{
protected:
    // Opens the drawing panel on a 200 by 150 image of level 100. A failed load and a refused
    // panel both give a null pointer, so callers check once.
    userWidgets* OpenOnGrey(int type = CV_8UC1)
    {
        if (!LoadImage(Uniform(200, 150, type, 100)))
            return nullptr;
        return OpenPanel("on_actionDrawing_triggered");
    }
    // Selects a shape by its index in drawModes. The tests use 1 for the circle and 3 for the
    // line; the rectangle is what an untouched panel draws.
    static void Mode(userWidgets* panel, int index) { QTest::mouseClick(panel->drawModes[index], Qt::LeftButton); }
};

TEST_F(DrawingTest, RectangleAtHalfOpacityAndItsRepaint)
{
    userWidgets* panel = OpenOnGrey();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->drawGreen->isEnabled());
    panel->drawRed->setValue(200);
    // A grey image has a single level, so green is locked and a change of red carries over to
    // blue.
    EXPECT_EQ(panel->drawBlue->value(), 200);
    panel->drawOpacity->setValue(50);
    SceneDrag(QPointF(20, 20), QPointF(60, 50));
    // Half of 100 plus half of 200 gives 150.
    EXPECT_EQ(Current().at<uchar>(30, 30), 150);
    EXPECT_EQ(Current().at<uchar>(100, 100), 100);
    EXPECT_TRUE(panel->drawOk->isEnabled());
    // The opacity moved after drawing paints the rectangle again.
    panel->drawOpacity->setValue(0);
    // The repaint blends with the pixels from before the rectangle. At opacity 0 they come back as
    // 100, which blending over the painted 150 could not give.
    EXPECT_EQ(Current().at<uchar>(30, 30), 100);
    panel->drawOpacitySlider->setValue(100);
    EXPECT_EQ(panel->drawOpacity->value(), 100);
    EXPECT_EQ(Current().at<uchar>(30, 30), 200);
    // Clear Last gives the pixels from before the rectangle.
    Click(panel, QStringLiteral("Clear Last"));
    EXPECT_TRUE(CurrentIsUniform(100));
    // With the only shape taken back there is nothing left to commit.
    EXPECT_FALSE(panel->drawOk->isEnabled());
    SceneDrag(QPointF(20, 20), QPointF(60, 50));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(UndoCount(), 2);  // the origin and the result
    EXPECT_EQ(Current().at<uchar>(30, 30), 200);
}

TEST_F(DrawingTest, ClearLastAfterAColourChangeTakesOnlyTheLastShape)
{
    userWidgets* panel = OpenOnGrey(CV_8UC3);
    ASSERT_NE(panel, nullptr);
    SceneDrag(QPointF(20, 20), QPointF(60, 50));
    // The clone is needed because a plain cv::Mat copy shares its pixels, so later drawing could
    // change the reference too.
    const cv::Mat afterFirst = Current().clone();
    panel->drawRed->setValue(10);
    SceneDrag(QPointF(100, 20), QPointF(140, 50));
    // Vec3b holds blue, green, red. Only red was set to 10; the other two still have the opening
    // level of 235.
    EXPECT_EQ(Current().at<cv::Vec3b>(30, 120), cv::Vec3b(235, 235, 10));
    Click(panel, QStringLiteral("Clear Last"));
    // The colour change must not recolour the first rectangle, nor may Clear Last take it away
    // with the second.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), afterFirst));
    Click(panel, QStringLiteral("Clear All"));
    EXPECT_TRUE(CurrentIsUniform(100));
    EXPECT_FALSE(panel->drawOk->isEnabled());
    // Clear All forgot the rectangle: an opacity change paints nothing.
    panel->drawOpacity->setValue(50);
    EXPECT_TRUE(CurrentIsUniform(100));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(DrawingTest, ShortWideLineIsTakenBackWhole)
{
    userWidgets* panel = OpenOnGrey();
    ASSERT_NE(panel, nullptr);
    Mode(panel, 3);
    EXPECT_TRUE(panel->drawLineGroup->isEnabled());
    EXPECT_FALSE(panel->drawOpacity->isEnabled());
    panel->drawWidth->setValue(50);
    SceneDrag(QPointF(100, 70), QPointF(104, 70));
    // The line is 4 pixels long but 50 wide, so it reaches about 25 rows to either side of row 70.
    // Row 90 is painted though far outside the box of the end points, and Clear Last must restore
    // that whole area.
    EXPECT_EQ(Current().at<uchar>(90, 102), 235);
    Click(panel, QStringLiteral("Clear Last"));
    EXPECT_TRUE(CurrentIsUniform(100));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(DrawingTest, SnapMakesNearLinesHorizontalOrVerticalKeepingTheEnd)
{
    userWidgets* panel = OpenOnGrey();
    ASSERT_NE(panel, nullptr);
    Mode(panel, 3);
    QTest::mouseClick(panel->drawSnap, Qt::LeftButton);
    ASSERT_TRUE(panel->drawSnap->isChecked());
    Scene* scene = window->GetScene();
    struct Case {
        double degrees;
        bool moved;
    };
    // 20 degrees is near the horizontal, 100 is 10 away from the vertical, and 45 is near neither,
    // so that line must stay as drawn.
    for (const Case c : {Case{20, true}, Case{100, true}, Case{45, false}}) {
        const QPointF start(100, 75);
        QLineF drawn(start, start + QPointF(40, 0));
        // setAngle keeps the start and the length and counts counter-clockwise with y pointing
        // down. At 20 degrees the end is about (137.6, 61.3).
        drawn.setAngle(c.degrees);
        SceneDrag(drawn.p1(), drawn.p2());
        const QLineF painted = scene->line;
        // The end is only floored to whole pixels, here (137, 61), whether or not the line snaps.
        EXPECT_EQ(painted.p2(), QPointF(std::floor(drawn.x2()), std::floor(drawn.y2()))) << c.degrees;
        // A snapped line moves its start instead: at 20 degrees the start takes the end's y, and
        // at 100 its x comes within 1 of the end's.
        if (!c.moved)
            EXPECT_EQ(painted.p1(), QPointF(100, 75)) << c.degrees;
        else if (c.degrees < 30)
            EXPECT_EQ(painted.p1().y(), painted.p2().y()) << c.degrees;
        else
            EXPECT_NEAR(painted.p1().x(), painted.p2().x(), 1.0) << c.degrees;
        Click(panel, QStringLiteral("Clear Last"));
    }
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(DrawingTest, CirclePartlyOutsideIsTheEllipseOfItsVisibleBox)
{
    userWidgets* panel = OpenOnGrey();
    ASSERT_NE(panel, nullptr);
    panel->drawRed->setValue(255);
    Mode(panel, 1);
    Scene* scene = window->GetScene();
    // The selection is set and the signal emitted directly instead of dragging, which gives an
    // exact box with 7 columns left of the image.
    scene->selection = QRectF(-7, 10, 20, 20);
    emit scene->signal_CircleDrawingFinishedByUser();
    // The box (0, 10, 13, 21): its middle row is painted to the edge, its
    // corners are not.
    EXPECT_EQ(Current().at<uchar>(20, 0), 255);
    // Column 12 is the last of the 13 visible columns and must be painted, while column 13 just
    // beyond must not.
    EXPECT_EQ(Current().at<uchar>(20, 12), 255);
    EXPECT_EQ(Current().at<uchar>(10, 0), 100);
    EXPECT_EQ(Current().at<uchar>(20, 13), 100);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(CurrentIsUniform(100));
}

// ---- Clone stamp ----

class CloneStampTest : public EditPanelsTest
{
protected:
    // A ramp whose pixels tell where they come from.
    static cv::Mat Ramp()
    {
        cv::Mat image(150, 200, CV_8UC1);
        // One pixel to the right changes the value by 1 and one row down by 3, so a copy that is
        // off by one in either direction shows. The remainder keeps the values within 8 bits.
        for (int y = 0; y < image.rows; ++y)
            for (int x = 0; x < image.cols; ++x)
                image.at<uchar>(y, x) = uchar((x + 3 * y) % 251);
        return image;
    }
    // Full hardness and the square tip make a stamp a plain copy of a square, which Copied() can
    // then compare exactly.
    userWidgets* OpenHard()
    {
        if (!LoadImage(Ramp()))
            return nullptr;
        userWidgets* panel = OpenPanel("on_actionClone_Stamp_triggered");
        if (panel) {
            panel->cloneHardness->setValue(100);
            QTest::mouseClick(panel->cloneSquare, Qt::LeftButton);
        }
        return panel;
    }
    // The largest absolute difference is 0 only when every sample matches. The source is passed in
    // so that a test can compare with the opened image or with a later state; both rectangles need
    // the same size.
    bool Copied(const cv::Rect& from, const cv::Rect& to, const cv::Mat& source) const
    {
        return cv::norm(Current()(to), source(from), cv::NORM_INF) == 0.0;
    }
};

TEST_F(CloneStampTest, RefusesTwoPixelSides)
{
    // Only the width is too small, so one short side is enough for a refusal.
    ASSERT_TRUE(LoadImage(Uniform(2, 40, CV_8UC1, 1)));
    EXPECT_EQ(OpenPanel("on_actionClone_Stamp_triggered"), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   image size to small !"));
}

TEST_F(CloneStampTest, SourceAreaOfSizesNineAndTen)
{
    userWidgets* panel = OpenHard();
    ASSERT_NE(panel, nullptr);
    SceneClick(QPointF(120.3, 80.9), Qt::AltModifier);
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Clone selected   px  py =  120.5   80.5 "));
    // The click is moved to the centre of its pixel, (120.5, 80.5). The opening size 9 is odd and
    // centres on that pixel: 120 - 4 = 116 and 80 - 4 = 76.
    EXPECT_EQ(panel->cloneSourceArea, cv::Rect(116, 76, 9, 9));
    panel->cloneSize->setValue(10);
    // A new size drops the chosen source, so it has to be picked again before the area is valid.
    // The slider counts in tenths, hence 100 for 10.
    EXPECT_EQ(panel->cloneSourceArea, cv::Rect());
    EXPECT_EQ(panel->cloneSizeSlider->value(), 100);
    SceneClick(QPointF(120.3, 80.9), Qt::AltModifier);
    // An even size cannot be centred on a pixel and extends one further to the left and top: 120 -
    // 5 = 115, covering 115 to 124.
    EXPECT_EQ(panel->cloneSourceArea, cv::Rect(115, 75, 10, 10));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(CloneStampTest, FixedCopiesTheImageAsOpened)
{
    userWidgets* panel = OpenHard();
    ASSERT_NE(panel, nullptr);
    const cv::Mat opened = Ramp();
    SceneClick(QPointF(120.5, 80.5), Qt::AltModifier);
    // The first stamp covers the source itself.
    SceneClick(QPointF(122.5, 82.5));
    EXPECT_TRUE(Copied(cv::Rect(116, 76, 9, 9), cv::Rect(118, 78, 9, 9), opened));
    SceneClick(QPointF(40.5, 30.5));
    // The first stamp has overwritten part of the source area, yet this copy must still hold the
    // opened pixels.
    EXPECT_TRUE(Copied(cv::Rect(116, 76, 9, 9), cv::Rect(36, 26, 9, 9), opened));
    EXPECT_TRUE(panel->cloneOk->isEnabled());
    Click(panel, QStringLiteral("Clear Last"));
    // Only the second stamp is taken back. The first one remains and is what Ok commits.
    EXPECT_TRUE(Copied(cv::Rect(36, 26, 9, 9), cv::Rect(36, 26, 9, 9), opened));
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(UndoCount(), 2);  // the origin and the result
}

TEST_F(CloneStampTest, RelativeFollowsTheClicks)
{
    userWidgets* panel = OpenHard();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->cloneRelative, Qt::LeftButton);
    SceneClick(QPointF(120.5, 80.5), Qt::AltModifier);
    SceneClick(QPointF(40.5, 30.5));
    const cv::Mat retouched = Current().clone();
    // The first click fixes the offset between source and target: 120 - 40 = 80 in x and 80 - 30 =
    // 50 in y.
    EXPECT_TRUE(Copied(cv::Rect(116, 76, 9, 9), cv::Rect(36, 26, 9, 9), Ramp()));
    SceneClick(QPointF(70.5, 30.5));
    // The click moved 30 to the right and the source went with it: 66 + 80 = 146, with the row
    // unchanged. In fixed mode it would still be 116.
    EXPECT_TRUE(Copied(cv::Rect(146, 76, 9, 9), cv::Rect(66, 26, 9, 9), retouched));
    Click(panel, QStringLiteral("Clear All"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Ramp()));
    // After Clear All no stamp is left, so Clear Last must change nothing.
    Click(panel, QStringLiteral("Clear Last"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Ramp()));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

}  // namespace
