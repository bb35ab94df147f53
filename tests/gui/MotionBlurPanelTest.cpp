// The motion-blur reducer: neutral distances, the mirrored controls and a
// whole result equal to the library's Wiener call with the line PSF.
#include <QCheckBox>
#include <QDial>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "support/TestImages.h"
#include "view/Scene.h"

namespace {

// Each test loads an image, opens the panel and then compares Current() with the opening image or
// with a result computed directly through the Calculate library.
class MotionBlurPanelTest : public PanelTest
{
protected:
    // Opens the panel through the main window slot with this name; a refused image gives nullptr,
    // so callers check the result before they use it.
    userWidgets* Open() { return OpenPanel("on_actionMotion_Blur_triggered"); }
};

TEST_F(MotionBlurPanelTest, SmallImagesAreRefusedAndShortDistancesAreNeutral)
{
    // One side is 11 pixels, one below the smallest size the method takes, so no panel may come up
    // and the log must say why.
    ASSERT_TRUE(LoadImage(TestImage_Ramp(11, 30, CV_8UC1)));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :   image too small for method < 12 pixels")));

    const cv::Mat opening = TestImage_Random(64, 48, CV_8UC3, 3);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("o.png")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Motion Blur Reducer"));
    EXPECT_TRUE(panel->session->reset->isEnabled());
    // Distance 2 comes first to move the panel off its neutral state; nothing is asserted for it.
    // The steps to 1 and 0 then have to bring the opening image back.
    for (int d : {2, 1, 0}) {
        panel->motionDistance->setValue(d);
        Settle();
        if (d == 2)
            continue;
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening)) << d;
        // With a neutral distance there is nothing to accept, undo or compare, so Ok, Reset and
        // Preview are all off.
        EXPECT_FALSE(panel->session->ok->isEnabled()) << d;
        EXPECT_FALSE(panel->session->reset->isEnabled()) << d;
        EXPECT_FALSE(panel->session->preview->isEnabled()) << d;
    }
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(MotionBlurPanelTest, ControlsMirrorEachOther)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(64, 48, CV_8UC1)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The slider accepts a position above what the spin box shows: 25 has to end as 20.
    panel->motionDistanceSlider->setValue(25);
    EXPECT_EQ(panel->motionDistance->value(), 20);
    // The dial runs against the angle from 270: angle 30 gives 270 - 30 = 240, and angle 0 gives
    // 270, as checked after Reset.
    panel->motionAngle->setValue(30);
    EXPECT_EQ(panel->motionDial->value(), 240);
    // A line has the same direction after half a turn, so two opposite dial positions mean one
    // angle: 270 - 240 = 30, and 270 - 60 = 210, less 180 is 30 again.
    for (int dial : {60, 240}) {
        // Going back to 0 makes each dial position produce the 30 by itself; otherwise the value
        // left by the pass before would satisfy the check.
        panel->motionAngle->setValue(0);
        panel->motionDial->setValue(dial);
        EXPECT_EQ(panel->motionAngle->value(), 30) << dial;
    }
    panel->motionNoiseSlider->setValue(500);
    EXPECT_EQ(panel->motionNoise->value(), 500);
    panel->motionNoise->setValue(1);
    EXPECT_EQ(panel->motionNoiseSlider->value(), 1);
    Settle();
    // Reset has to restore the controls and the image together: distance 0, angle 0 with the dial
    // at 270, and noise 100.
    Click(panel, QStringLiteral("Reset"));
    EXPECT_EQ(panel->motionDistance->value(), 0);
    EXPECT_EQ(panel->motionDistanceSlider->value(), 0);
    EXPECT_EQ(panel->motionAngle->value(), 0);
    EXPECT_EQ(panel->motionDial->value(), 270);
    EXPECT_EQ(panel->motionNoise->value(), 100);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), TestImage_Ramp(64, 48, CV_8UC1)));
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(MotionBlurPanelTest, WholeResultEqualsTheWienerCallAndOkPushesOneStep)
{
    const cv::Mat opening = TestImage_Random(64, 48, CV_16UC3, 5);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("o.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->motionAngle->setValue(30);
    panel->motionDistance->setValue(9);
    Settle();

    // The kernel takes the distance and the angle set in the panel, so the two must be changed
    // together.
    cv::Mat psf = Calculate::KernelLine_Create(9, 30.0, 1.0), expected;
    // Dividing by the sum makes the weights add up to 1, so the blur model keeps the overall
    // brightness.
    psf /= cv::sum(psf)[0];
    // The noise control is untouched in this test, and 0.01 is the value the panel has to use in
    // that state.
    ASSERT_TRUE(Calculate::Deconvolution_Wiener_Parallel(opening, expected, psf, 0.01f, 1.0, Calculate::RoiFactor_Get()));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    // The whole image is already processed, which leaves nothing for DoAll.
    EXPECT_FALSE(panel->session->doAll->isEnabled());
    EXPECT_TRUE(panel->session->reset->isEnabled());

    // Preview off shows the opening image with every button off.
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    // Current() still equals the computed result after the first click; what the click takes away
    // is Ok, and the second click gives it back.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_TRUE(panel->session->ok->isEnabled());

    Click(panel, QStringLiteral("Ok"));
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK   :  Motion Blur done !")));
    // One entry is there before Ok, so a count of 2 means that the panel pushed a single step.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
}

TEST_F(MotionBlurPanelTest, RegionModeWarnsThenDeconvolvesTheRectangleAndDoAllEnablesOk)
{
    const cv::Mat opening = TestImage_Random(3000, 2000, CV_8UC1, 9);
    ASSERT_TRUE(LoadImage(opening));
    // With this factor the 3000 x 2000 image opens the panel in region mode, which the window
    // title shows.
    SetRoiFactorX100(100);
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Motion Blur Reducer  (use ROI)"));
    // No rectangle is drawn yet, so changing the distance must bring up a box, answered here, and
    // leave the image as it was.
    const bool warned = RunWith({Answer(0)}, [&] {
        panel->motionDistance->setValue(5);
        Settle();
    });
    EXPECT_TRUE(warned);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    const cv::Rect roi(100, 200, 120, 80);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // SetROI() is a plain call, so the signal that follows a rectangle drawn with the mouse is
    // emitted by hand to start the computation.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    Settle();
    cv::Mat psf = Calculate::KernelLine_Create(5, 0.0, 1.0), part;
    psf /= cv::sum(psf)[0];
    ASSERT_TRUE(Calculate::Deconvolution_Wiener_Main(opening(roi), part, psf, 0.01f, 1.0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), part));
    // The pixel at (100, 199), just above the rectangle's top left corner, shows that nothing is
    // written outside the region.
    EXPECT_EQ(Current().at<uchar>(roi.y - 1, roi.x), opening.at<uchar>(roi.y - 1, roi.x));
    // A result that covers just the rectangle cannot be accepted; DoAll has to run first, and it
    // then enables Ok and disables Reset.
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->doAll->isEnabled());

    Click(panel, QStringLiteral("DoAll"));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->reset->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
    // Cancel has to undo the DoAll result too, not just the rectangle.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
}

}  // namespace
