// The levels, black and white point and white balance panels through their
// actions and their controls, on images the tests write.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <cmath>
#include <opencv2/core.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tone.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

class TonePanelTest : public PanelTest
{
protected:
    int UndoCount() { return window->GetUndoRedoHistory()->GetCount(); }
    // A void helper, because ASSERT returns from the function it stands in. A rectangle that the
    // scene refuses is reported here.
    void Draw(const cv::Rect& roi) { ASSERT_TRUE(window->GetScene()->SetROI(roi)); }
    // Waits until the panel is really gone, so that the next Open() or the checks on the restored
    // image do not run while it is still closing.
    void CancelAndWait(userWidgets* panel)
    {
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed());
    }
};

// ---- Levels ----

class LevelsPanelTest : public TonePanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionAuto_levels_triggered"); }
};

// A flat 16-bit image at 10000 with a dark 2 x 2 spot well inside and a bright one that starts at
// the given column. Moving the bright spot across the margin decides whether the automatic maximum
// is 10000 or 60000.
cv::Mat LevelsImage16(int brightColumn)
{
    cv::Mat image(800, 1000, CV_16UC1, cv::Scalar(10000));
    image(cv::Rect(500, 400, 2, 2)).setTo(2000);
    image(cv::Rect(brightColumn, 100, 2, 2)).setTo(60000);
    return image;
}

TEST_F(LevelsPanelTest, AutoMeasuresInsideTheBorders)
{
    // Margins 1000 / 120 + 2 = 10 and 800 / 120 + 2 = 8: columns 7-8 are out.
    ASSERT_TRUE(LoadImage(LevelsImage16(7), QStringLiteral("edge.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The margin is taken off on both sides: 1000 - 2 x 10 = 980 and 800 - 2 x 8 = 784.
    EXPECT_EQ(panel->levelsInner, cv::Rect(10, 8, 980, 784));
    EXPECT_EQ(panel->levelsMinValue->value(), 2000);
    EXPECT_EQ(panel->levelsMaxValue->value(), 10000);
    EXPECT_EQ(panel->levelsMaxSlider->value(), 10000);
    CancelAndWait(panel);

    ASSERT_TRUE(LoadImage(LevelsImage16(11), QStringLiteral("inner.tif")));
    panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->levelsMinValue->value(), 2000);
    // Columns 11 and 12 lie inside the rectangle that starts at column 10, so the bright spot now
    // counts.
    EXPECT_EQ(panel->levelsMaxValue->value(), 60000);
    // The stretch: 10000 -> (10000 - 2000) x 65535 / 58000.
    EXPECT_EQ(Current().at<ushort>(300, 300), cvRound(8000.0 * 65535 / 58000));
    CancelAndWait(panel);
}

TEST_F(LevelsPanelTest, FullSpanDoesNothing)
{
    cv::Mat image(60, 80, CV_8UC1, cv::Scalar(128));
    // The spots at 0 and 255 already span the full 8-bit range, so a stretch would change nothing.
    // The panel must say so and leave Ok, Reset and Preview disabled, with Preview still checked.
    image(cv::Rect(20, 20, 2, 2)).setTo(0);
    image(cv::Rect(40, 30, 2, 2)).setTo(255);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Stretch Levels - adjust Gamma :   8 bits "));
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 5);
    // Counted from the end, because the panel writes further lines after this one; the size check
    // above keeps the index valid.
    EXPECT_EQ(lines[lines.size() - 5], QStringLiteral("Nothing done !"));
    EXPECT_EQ(lines.last(), QStringLiteral("Roi   :        Min-Max : are adjusted with your selected ROI"));
    EXPECT_FALSE(panel->session->reset->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    EXPECT_TRUE(panel->session->preview->isChecked());
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    CancelAndWait(panel);
}

TEST_F(LevelsPanelTest, UserLevelsGammaAndTheMinAboveMaxRefusal)
{
    cv::Mat image = TestImage_Ramp(90, 70, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    const int autoMin = panel->levelsMinValue->value();
    const int autoMax = panel->levelsMaxValue->value();

    // A gamma change switches to User and keeps the AUTO levels.
    panel->levelsGammaSlider->setValue(130);
    EXPECT_EQ(panel->levelsGammaValue->value(), 130);
    // The linked controls follow at once, but the image is recomputed later. Settle() lets that
    // pending work finish before the result is checked.
    Settle();
    EXPECT_TRUE(panel->levelsUser->isChecked());
    EXPECT_FALSE(panel->levelsAuto->isChecked());
    EXPECT_EQ(panel->levelsMinValue->value(), autoMin);
    EXPECT_EQ(panel->levelsMaxValue->value(), autoMax);
    cv::Mat expected;
    // The expected image comes from the library call with the measured levels, so the test covers
    // how the panel hands over its values.
    ASSERT_TRUE(Calculate::Levels_Apply(image, expected, autoMin, autoMax, 130));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(panel->session->ok->isEnabled());

    // Copying a cv::Mat shares its pixels, so clone() is needed to keep the state from before the
    // refusal.
    const cv::Mat before = Current().clone();
    // Both boxes are set before Settle(), so the panel judges the pair 200 and 100. It must report
    // the error, disable Ok and keep the last good image.
    panel->levelsMinValue->setValue(200);
    panel->levelsMaxValue->setValue(100);
    EXPECT_EQ(panel->levelsMaxSlider->value(), 100);
    Settle();
    EXPECT_EQ(panel->levelsStatus->text(), QStringLiteral("USER ERROR :   MIN >= MAX !"));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}

TEST_F(LevelsPanelTest, WithRoiMeasuresTheDrawnRectangle)
{
    // The spot at 20 lies outside the rectangle drawn later, while the levels 100, 150 and 200 lie
    // inside it. A measurement over the whole image would give 20 as the minimum, one inside the
    // rectangle gives 100.
    cv::Mat image(100, 120, CV_8UC1, cv::Scalar(100));
    image(cv::Rect(60, 40, 30, 30)).setTo(150);
    image(cv::Rect(70, 50, 2, 2)).setTo(200);
    image(cv::Rect(10, 10, 2, 2)).setTo(20);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->levelsDoRoi->isEnabled());
    // Switching to ROI mode puts the levels back to the full range 0 to 255 and shows the
    // unstretched image until a rectangle has been measured.
    QTest::mouseClick(panel->levelsWithRoi, Qt::LeftButton);
    EXPECT_TRUE(panel->levelsDoRoi->isEnabled());
    EXPECT_EQ(panel->levelsMinValue->value(), 0);
    EXPECT_EQ(panel->levelsMaxValue->value(), 255);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Select a ROI  then  click 'Do ROI' !"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));

    // With no rectangle drawn, the button has to warn once and leave the image alone.
    EXPECT_TRUE(WarnedOnce([&] { QTest::mouseClick(panel->levelsDoRoi, Qt::LeftButton); },
                           QStringLiteral("Select an area (ROI) before !")));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));

    Draw(cv::Rect(55, 35, 40, 40));
    // A second click on the same mode button refreshes the hint, which now depends on whether a
    // rectangle exists.
    QTest::mouseClick(panel->levelsWithRoi, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("A ROI is selected   --->  click 'Do ROI' or select another"));
    QTest::mouseClick(panel->levelsDoRoi, Qt::LeftButton);
    EXPECT_EQ(panel->levelsMinValue->value(), 100);
    EXPECT_EQ(panel->levelsMaxValue->value(), 200);
    // The stretch covers the whole image: 150 -> 127.5 rounded to even.
    EXPECT_EQ(Current().at<uchar>(45, 65), 128);
    // The level 20 lies below the new minimum of 100, so it is clipped to 0 and does not wrap
    // around.
    EXPECT_EQ(Current().at<uchar>(10, 10), 0);
    CancelAndWait(panel);
}

TEST_F(LevelsPanelTest, SixteenBitStepsAndTitle)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(40, 40, CV_16UC1), QStringLiteral("deep.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Stretch Levels - adjust Gamma :   16 bits "));
    EXPECT_EQ(panel->size(), QSize(365, 390));
    for (QSpinBox* box : {panel->levelsMinValue, panel->levelsMaxValue}) {
        // The 16-bit range gets coarser steps: 250 for the boxes and the slider, and ticks every
        // 4096, which makes 16 intervals over the range.
        EXPECT_EQ(box->singleStep(), 250);
        EXPECT_EQ(box->maximum(), 65535);
    }
    EXPECT_EQ(panel->levelsMinSlider->singleStep(), 250);
    EXPECT_EQ(panel->levelsMaxSlider->tickInterval(), 4096);
    EXPECT_TRUE(panel->levelsMinSlider->hasTracking());
    CancelAndWait(panel);
}

TEST_F(LevelsPanelTest, ResetKeepsTheViewerLevelsAndCancelResetsThem)
{
    const cv::Mat image = TestImage_Ramp(80, 60, CV_8UC1);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->levelsGammaSlider->setValue(70);
    Settle();
    // Viewer levels that differ from the defaults 0 and 1.0 show which button touches them: Reset
    // must leave 12 and 1.5 in place, Cancel must put the defaults back.
    window->GetVisu()->SetSpinBoxesVal(12, 1.5);
    Click(panel, QStringLiteral("Reset"));
    int black = 0;
    double gain = 0.0;
    window->GetVisu()->GetLevelsOfSpinBoxes(black, gain);
    EXPECT_EQ(black, 12);
    EXPECT_DOUBLE_EQ(gain, 1.5);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_TRUE(panel->levelsUser->isChecked());
    EXPECT_EQ(panel->levelsGammaValue->value(), 100);
    EXPECT_EQ(panel->levelsMaxValue->value(), 255);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    EXPECT_TRUE(panel->levelsStatus->text().startsWith(QStringLiteral(" SATURATION ( no edges )  --->   ")));

    // Changes the image once more, so that Cancel has a result to undo after the Reset above.
    panel->levelsGammaSlider->setValue(70);
    Settle();
    CancelAndWait(panel);
    window->GetVisu()->GetLevelsOfSpinBoxes(black, gain);
    EXPECT_EQ(black, 0);
    EXPECT_DOUBLE_EQ(gain, 1.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}

TEST_F(LevelsPanelTest, SaturationIsCutToThreeDecimalsAndOkLogsTheLevels)
{
    // 4 saturated pixels of the 96 x 96 inner rectangle: 0.0434...%.
    cv::Mat image(100, 100, CV_8UC1, cv::Scalar(100));
    // The margin is 100 / 120 + 2 = 2 on each side, which leaves 96 x 96 = 9216 pixels, and 4 /
    // 9216 is 0.0434 %. Only one of the two four-pixel spots counts as saturated; both together
    // would give 0.086 %.
    image(cv::Rect(30, 30, 2, 2)).setTo(50);
    image(cv::Rect(60, 60, 2, 2)).setTo(200);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->levelsStatus->text(), QStringLiteral(" SATURATION ( no edges )  --->   0.043 %"));
    // Clicking Preview toggles it. While it is off, Ok and Reset are disabled; the second click
    // brings the result back and enables Ok again.
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->reset->isEnabled());
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    // Cloned because the viewer's image may change when the panel closes; Ok must leave exactly
    // these pixels.
    const cv::Mat result = Current().clone();
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK  :  Levels-Gamma adjusted :  50   < -->   200 ADU "));
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
}

TEST_F(LevelsPanelTest, VideoFrameOpensAndNothingLoadedRefuses)
{
    // No image has been loaded at this point, so the action refuses and no panel appears. After
    // LoadStream() the current video frame is enough to open it.
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("No image loaded or process not finished !"));
    ASSERT_TRUE(LoadStream());
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    CancelAndWait(panel);
}

// ---- Black and white points ----

class BlackWhitePanelTest : public TonePanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionBlack_and_White_points_triggered"); }
};

TEST_F(BlackWhitePanelTest, SetBlackNeutralisesTheSampleAndSetOffsetKeepsTheCast)
{
    // OpenCV stores colours as blue, green, red, so the background has blue 20, green 30 and red
    // 25. The bright patch keeps clear of the rectangle drawn below, which therefore samples pure
    // background.
    cv::Mat image(60, 80, CV_8UC3, cv::Scalar(20, 30, 25));
    image(cv::Rect(50, 10, 20, 20)).setTo(cv::Scalar(200, 180, 160));
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Black and White levels "));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->bwSetOffset->isEnabled());

    // Without a selection the button only asks for one; the same click after Draw() does the work.
    QTest::mouseClick(panel->bwSetBlack, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Select an area..."));
    Draw(cv::Rect(5, 30, 30, 20));
    QTest::mouseClick(panel->bwSetBlack, Qt::LeftButton);
    // Each channel gets its own black point from the sample, so the background turns to pure black
    // and loses its tint.
    EXPECT_EQ(panel->bwBlack[0], 20);
    EXPECT_EQ(panel->bwBlack[1], 30);
    EXPECT_EQ(panel->bwBlack[2], 25);
    EXPECT_EQ(Current().at<cv::Vec3b>(40, 10), cv::Vec3b(0, 0, 0));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->reset->isEnabled());

    // The offset uses the lowest of the three sample levels, 20, for all channels. Green and red
    // keep their excess of 10 and 5, stretched by 255 / 235 to 11 and 5, so the tint stays.
    QTest::mouseClick(panel->bwSetOffset, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(panel->bwBlack[i], 20);
    const cv::Vec3b cast = Current().at<cv::Vec3b>(40, 10);
    EXPECT_EQ(cast, cv::Vec3b(0, cvRound(10 * 255.0 / 235), cvRound(5 * 255.0 / 235)));

    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   set Black / White done"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(BlackWhitePanelTest, MonoWhiteFromTheMedianAndTheDisabledOffset)
{
    cv::Mat image(50, 50, CV_8UC1, cv::Scalar(60));
    image(cv::Rect(10, 10, 20, 20)).setTo(200);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Set Offset differs from Set Black only in how it treats the channels among themselves, so
    // with a single channel it is disabled.
    EXPECT_FALSE(panel->bwSetOffset->isEnabled());
    EXPECT_FALSE(panel->bwOrLabel->isEnabled());
    Draw(cv::Rect(12, 12, 10, 10));
    QTest::mouseClick(panel->bwSetWhite, Qt::LeftButton);
    // The sample level is 200 and the slider stands at 75, so a quarter of the room above the
    // level is added: 200 + 0.25 x (255 - 200) = 213.75. The sample then becomes 200 x 255 /
    // 213.75, which rounds to 239.
    EXPECT_DOUBLE_EQ(panel->bwWhite[0], 213.75);
    EXPECT_EQ(Current().at<uchar>(15, 15), cvRound(200 * 255 / 213.75));
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}

TEST_F(BlackWhitePanelTest, ColourWhitesAtTheSliderEnds)
{
    cv::Mat image(40, 40, CV_8UC3, cv::Scalar(100, 150, 200));
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    Draw(cv::Rect(5, 5, 20, 20));
    // At 100 nothing is added above the sample, so the white of each channel is its own level and
    // the colour becomes pure white.
    panel->bwWhiteSlider->setValue(100);
    Settle();
    EXPECT_DOUBLE_EQ(panel->bwWhite[0], 100);
    EXPECT_DOUBLE_EQ(panel->bwWhite[1], 150);
    EXPECT_DOUBLE_EQ(panel->bwWhite[2], 200);
    EXPECT_EQ(Current().at<cv::Vec3b>(10, 10), cv::Vec3b(255, 255, 255));
    // At 0 the brightest channel, 200, gets the full 255 as its white. The others are scaled by
    // the same 255 / 200: 100 gives 127.5 and 150 gives 191.25. Each channel then maps to 200, so
    // the sample is neutral but keeps its brightness.
    panel->bwWhiteSlider->setValue(0);
    Settle();
    EXPECT_DOUBLE_EQ(panel->bwWhite[0], 127.5);
    EXPECT_DOUBLE_EQ(panel->bwWhite[1], 191.25);
    EXPECT_DOUBLE_EQ(panel->bwWhite[2], 255);
    const cv::Vec3b grey = Current().at<cv::Vec3b>(10, 10);
    EXPECT_EQ(grey[0], 200);
    EXPECT_EQ(grey[1], 200);
    EXPECT_EQ(grey[2], 200);
    CancelAndWait(panel);
}

TEST_F(BlackWhitePanelTest, ZeroSampleLevelAndEqualLevels)
{
    cv::Mat image(40, 40, CV_16UC1, cv::Scalar(0));
    // This patch lies outside the sampled rectangle. It gives a pixel above 0 on which the
    // computed white can be checked: 9000 x 65535 / 16383.75 = 36000.
    image(cv::Rect(30, 30, 5, 5)).setTo(9000);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("dark.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    Draw(cv::Rect(2, 2, 20, 20));
    // A zero level: the white is e x 65535, never a division by 0.
    QTest::mouseClick(panel->bwSetWhite, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(panel->bwWhite[0], 0.25 * 65535);
    EXPECT_TRUE(std::isfinite(panel->bwWhite[0]));
    EXPECT_EQ(Current().at<ushort>(32, 32), cvRound(9000 * 65535 / (0.25 * 65535)));
    // At slider 100 the white equals the black 0: refused, the image kept.
    const cv::Mat before = Current().clone();
    panel->bwWhiteSlider->setValue(100);
    Settle();
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  in BlackWhitePoint_White"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
    CancelAndWait(panel);
}

TEST_F(BlackWhitePanelTest, ResetBringsTheSliderBackWithoutAComputation)
{
    cv::Mat image(40, 40, CV_8UC3, cv::Scalar(100, 150, 200));
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->bwWhiteSlider->setValue(40);
    // With no selection, moving the slider only writes the request to the log.
    Settle();
    EXPECT_EQ(LogLines().last(), QStringLiteral("Select an area... "));
    Draw(cv::Rect(5, 5, 20, 20));
    panel->bwWhiteSlider->setValue(30);
    Settle();
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), image));
    Click(panel, QStringLiteral("Reset"));
    // Reset moves the slider from 30 back to 75 while a selection still exists. The unchanged
    // image and the disabled Ok show that this move did not start a new computation.
    EXPECT_EQ(panel->bwWhiteSlider->value(), 75);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->reset->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    EXPECT_EQ(panel->bwWhite[0], 255);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Warning :  Viewer Levels are resetted too !")));
    // The selection is kept: Set White works on it again.
    QTest::mouseClick(panel->bwSetWhite, Qt::LeftButton);
    // Channel 2 is the brightest, at 200, so its white is the level plus a quarter of the
    // remaining 55, which is 213.75.
    EXPECT_DOUBLE_EQ(panel->bwWhite[2], 200 + 0.25 * 55);
    CancelAndWait(panel);
}

// ---- White balance ----

class WhiteBalancePanelTest : public TonePanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionAutoWhite_Balance_triggered"); }
    static cv::Mat CastImage()
    {
        cv::Mat image = TestImage_Ramp(120, 80, CV_8UC3);
        // Halving the ramp leaves room for the added blue and green, at most 128 + 40 = 168, so
        // the tint is not distorted by clipping.
        cv::add(image / 2, cv::Scalar(40, 10, 0), image);
        return image;
    }
};

TEST_F(WhiteBalancePanelTest, OpensBalancedAndStrengthEndsMatchTheLibrary)
{
    const cv::Mat image = CastImage();
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Auto White Balance "));
    EXPECT_EQ(LogLines().last(), QStringLiteral(
        "--->  OK :   White-Balance Auto   ( whole image )    ( Adjust Strength and Brightness  ? ) "));
    cv::Mat expected;
    // The panel opens with strength 90 and brightness 100 already applied. The empty rectangle
    // stands for no selection.
    ASSERT_TRUE(Calculate::WhiteBalance_Blend(image, expected, cv::Rect(), 90, 100));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(panel->session->ok->isEnabled());

    // The box and its slider follow each other, so later steps may use either of them.
    panel->wbBrightnessValue->setValue(80);
    EXPECT_EQ(panel->wbBrightnessSlider->value(), 80);
    panel->wbStrengthValue->setValue(100);
    Settle();
    cv::Mat scaled, balanced;
    // Brightness comes first, as a factor of 80 / 100, and the balance is computed on the scaled
    // image. At strength 100 the result is the pure balance, at 0 it is only the scaled image.
    image.convertTo(scaled, -1, 0.8);
    ASSERT_TRUE(Calculate::SetAutoWhiteBalance(scaled, balanced, cv::Rect(), 1.0f));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), balanced));
    panel->wbStrengthSlider->setValue(0);
    Settle();
    EXPECT_EQ(panel->wbStrengthValue->value(), 0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), scaled));

    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   White Balance done"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(WhiteBalancePanelTest, SelectionsAndAuto)
{
    const cv::Mat image = CastImage();
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // A selection past the image's edge is dropped: the centre is measured.
    window->GetScene()->selection = QRectF(100, 60, 50, 50);
    // The rectangle from (100, 60) with a size of 50 x 50 ends at (150, 110), beyond the 120 x 80
    // image. It is written straight to the scene and the signal is emitted by hand, as if a user
    // had finished drawing.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    cv::Mat centre;
    ASSERT_TRUE(Calculate::WhiteBalance_Blend(image, centre, cv::Rect(), 90, 100));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), centre));

    Draw(cv::Rect(10, 10, 30, 20));
    // The double click applies the balance to the drawn rectangle, so the expected image is
    // computed with that rectangle in place of the empty one.
    emit window->GetScene()->signal_DoubleClicked();
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("--->  OK :   White-Balance   ( on ROI )     ( adjust Strength and Brightness ? )"));
    cv::Mat onRegion;
    ASSERT_TRUE(Calculate::WhiteBalance_Blend(image, onRegion, cv::Rect(10, 10, 30, 20), 90, 100));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), onRegion));

    // Both controls are moved away from 90 and 100, so that the values found after Auto can only
    // come from its reset.
    panel->wbStrengthSlider->setValue(40);
    panel->wbBrightnessSlider->setValue(150);
    Settle();
    Click(panel, QStringLiteral("Auto"));
    EXPECT_EQ(panel->wbStrengthSlider->value(), 90);
    EXPECT_EQ(panel->wbStrengthValue->value(), 90);
    EXPECT_EQ(panel->wbBrightnessValue->value(), 100);
    cv::Rect none;
    // Auto also removes the selection; were it kept, the result could not equal the one computed
    // without a rectangle.
    EXPECT_FALSE(window->GetScene()->GetROI(none));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), centre));

    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // The log pane is cleared.
    EXPECT_TRUE(LogLines().join(QString()).isEmpty()) << LogLines().join(QLatin1Char('/')).toStdString();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}

TEST_F(WhiteBalancePanelTest, OneChannelGetsTheErrorLine)
{
    const cv::Mat grey = TestImage_Ramp(50, 40, CV_8UC1);
    ASSERT_TRUE(LoadImage(grey));
    // A one-channel image does not stop the panel from opening. The balance fails instead: one
    // error line is logged, the image stays as it was and Ok is disabled.
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    const QStringList lines = LogLines();
    // Checks the exact count, so the failure is reported once and no success line follows.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.last(), QStringLiteral("ERROR :  in SetAutoWhiteBalance !"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    CancelAndWait(panel);
}

}  // namespace
