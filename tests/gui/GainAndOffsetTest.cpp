// The channel offset and gain dialog through its action and its controls.
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "dialogs/GainAndOffset.h"
#include "dialogs/ImageDialogSession.h"
#include "io/UndoRedoHistory.h"
#include "support/TestImages.h"
#include "ui_GainAndOffset.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Tests the channel gain and offset dialog by triggering its menu action and working its spin
// boxes, sliders and buttons. Small colour images are recalculated as a whole; the large one goes
// through the region flow, where a rectangle must be drawn first and Do All must follow before OK
// is enabled. Results are compared with pixel values worked out by hand or with OpenCV, and the
// undo count shows whether a commit took place. Close() waits until the dialog object is
// destroyed, so checks after it see the final state.
class GainAndOffsetTest : public PanelTest
{
protected:
    GainAndOffset* Open()
    {
        window->Form()->actionChannels_Gain->trigger();
        // The action returns no pointer, so the dialog is looked up among the window's children.
        // Only a visible one counts; null means that the action opened nothing.
        for (GainAndOffset* d : window->findChildren<GainAndOffset*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    static Ui::GainAndOffset* F(GainAndOffset* d) { return d->Form(); }
    void Close(GainAndOffset* d, const char* caption = "Cancel")
    {
        // QPointer turns null when the dialog is deleted, which is what the wait below looks for.
        // A caption other than exactly "OK" leads to Cancel.
        QPointer<GainAndOffset> guard(d);
        QTest::mouseClick(QString(caption) == "OK" ? F(d)->pushButton_Ok : F(d)->pushButton_Cancel, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    }
    static QList<bool> States(GainAndOffset* d)
    {
        // The order is Preview, Ok, Reset, Do All; the expected lists in the tests depend on it.
        return {F(d)->checkBox_Preview->isEnabled(), F(d)->pushButton_Ok->isEnabled(),
                F(d)->pushButton_Reset->isEnabled(), F(d)->pushButton_DoAll->isEnabled()};
    }
};

cv::Mat Uniform(int type, const cv::Scalar& bgr)
{
    return cv::Mat(12, 16, type, bgr);
}

}  // namespace

TEST_F(GainAndOffsetTest, EightBitRedGainAndOffset)
{
    cv::Mat image = Uniform(CV_8UC3, cv::Scalar(50, 60, 200));
    // Rows 0 to 5 get red 100 and the rest keep 200, so one setting shows both a normal and a
    // saturated result.
    image(cv::Rect(0, 0, 16, 6)).setTo(cv::Scalar(50, 60, 100));
    ASSERT_TRUE(LoadImage(image));
    GainAndOffset* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Offset - Gain of Channels "));
    EXPECT_TRUE(F(d)->pushButton_DoAll->isHidden());
    EXPECT_EQ(States(d), (QList<bool>{false, false, false, false}));
    EXPECT_EQ(F(d)->spinBox_offsetRed->minimum(), -255);
    EXPECT_EQ(F(d)->spinBox_offsetRed->maximum(), 255);
    EXPECT_EQ(F(d)->spinBox_offsetRed->singleStep(), 1);

    F(d)->spinBox_gainRed->setValue(150);
    EXPECT_EQ(F(d)->Slider_red->value(), 150);
    F(d)->spinBox_offsetRed->setValue(10);
    Settle();
    // Gain is applied before offset. Red 100 gives 100 * 1.5 + 10 = 160, where the other order
    // would give 165; red 200 gives 310 and stops at 255.
    EXPECT_EQ(Current().at<cv::Vec3b>(10, 3), cv::Vec3b(50, 60, 255));
    EXPECT_EQ(Current().at<cv::Vec3b>(2, 3), cv::Vec3b(50, 60, 160));
    EXPECT_EQ(States(d), (QList<bool>{true, true, true, false}));

    // The slider drives the box as well.
    F(d)->Slider_green->setValue(0);
    Settle();
    EXPECT_EQ(F(d)->spinBox_gainGreen->value(), 0);
    // Gain 0 blacks out green while the red result of 160 stays, so the channels are independent.
    EXPECT_EQ(Current().at<cv::Vec3b>(2, 3), cv::Vec3b(50, 0, 160));

    const cv::Mat result = Current().clone();
    Close(d, "OK");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Gain of Channels done !")));
}

TEST_F(GainAndOffsetTest, SixteenBitRangesSaturationNeutralValuesAndReset)
{
    const cv::Mat image = Uniform(CV_16UC3, cv::Scalar(1000, 30000, 40000));
    ASSERT_TRUE(LoadImage(image, QStringLiteral("c.tif")));
    GainAndOffset* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(F(d)->spinBox_offsetBlue->minimum(), -65535);
    EXPECT_EQ(F(d)->spinBox_offsetBlue->maximum(), 65535);
    EXPECT_EQ(F(d)->spinBox_offsetBlue->singleStep(), 250);

    F(d)->spinBox_gainGreen->setValue(250);
    Settle();
    // 30000 * 2.5 = 75000 is above the 16-bit range and stops at 65535.
    EXPECT_EQ(Current().at<cv::Vec3w>(0, 0), cv::Vec3w(1000, 65535, 40000));
    // One step of the box adds 250 to blue, 1000 to 1250.
    F(d)->spinBox_offsetBlue->stepUp();
    Settle();
    EXPECT_EQ(Current().at<cv::Vec3w>(0, 0), cv::Vec3w(1250, 65535, 40000));

    // By hand back to neutral: the initial image, every button off.
    F(d)->spinBox_offsetBlue->setValue(0);
    F(d)->Slider_green->setValue(100);
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_EQ(States(d), (QList<bool>{false, false, false, false}));

    // Reset: defaults, the initial image and the viewer's levels reset.
    F(d)->spinBox_gainRed->setValue(40);
    Settle();
    // Moves the viewer's levels away from neutral first, so that finding them at 0 and 1.0 after
    // Reset proves something.
    window->GetVisu()->SetSpinBoxesVal(600, 2.0);
    QTest::mouseClick(F(d)->pushButton_Reset, Qt::LeftButton);
    EXPECT_EQ(F(d)->spinBox_gainRed->value(), 100);
    EXPECT_EQ(F(d)->Slider_red->value(), 100);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_EQ(States(d), (QList<bool>{false, false, false, false}));
    // Both start at values that differ from the expected ones; an output left unwritten would be
    // noticed.
    int black = -1;
    double gain = 0;
    window->GetVisu()->GetLevelsOfSpinBoxes(black, gain);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(gain, 1.0);
    Close(d);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    // Neither Reset nor Cancel may leave an undo entry.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(GainAndOffsetTest, RegionFlowDoAllAndANeutralChannelReset)
{
    const cv::Mat large = TestImage_Ramp(1080, 1000, CV_16UC3);
    ASSERT_TRUE(LoadImage(large, QStringLiteral("l.tif")));
    SetRoiFactorX100(60);
    GainAndOffset* d = Open();
    // The factor goes back to 100 before the assertion, so a dialog that fails to open does not
    // leave 60 behind.
    SetRoiFactorX100(100);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Offset - Gain of Channels  ( use ROI ) "));
    EXPECT_FALSE(F(d)->pushButton_DoAll->isHidden());
    EXPECT_EQ(window->GetScene()->drawingMode, 7);

    // A neutral channel's Reset computes nothing (no warning box).
    QTest::mouseClick(F(d)->pushButton_Reset_Green, Qt::LeftButton);
    EXPECT_TRUE(WarnedOnce(
        [&] {
            F(d)->spinBox_gainBlue->setValue(50);
            Settle();
        },
        QStringLiteral("Select an area (ROI) before adjustments !")));
    // The setting without a rectangle brings up the warning and leaves the pixels alone.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));

    const cv::Rect roi(100, 80, 200, 150);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // The rectangle was set by code, so the signal of a finished drawing is emitted by hand. It
    // makes the dialog apply the blue gain of 50 entered earlier.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    cv::Mat planes[3];
    cv::split(large, planes);
    // OpenCV stores blue first, so plane 0 is halved, and convertTo rounds to the nearest integer.
    planes[0].convertTo(planes[0], -1, 0.5);
    cv::Mat whole;
    cv::merge(planes, 3, whole);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), whole(roi)));
    // Putting the original region back into a copy must give the original image; any change
    // outside the rectangle would show up.
    cv::Mat outside = Current().clone();
    large(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, large));
    // Ok is off while only the region has been changed. Do All is what enables it, and then
    // switches itself off.
    EXPECT_EQ(States(d), (QList<bool>{true, false, true, true}));

    QTest::mouseClick(F(d)->pushButton_DoAll, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), whole));
    EXPECT_EQ(States(d), (QList<bool>{true, true, true, false}));

    // Back to neutral through the blue Reset: one calculation.
    QTest::mouseClick(F(d)->pushButton_Reset_Blue, Qt::LeftButton);
    EXPECT_EQ(F(d)->spinBox_gainBlue->value(), 100);
    EXPECT_EQ(F(d)->Slider_blue->value(), 100);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));
    Close(d);
}

TEST_F(GainAndOffsetTest, GreyImagesAndVideosAreRefused)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(16, 12, CV_8UC1)));
    window->Form()->actionChannels_Gain->trigger();
    // findChildren also reports hidden dialogs, so an empty list means none was left behind by the
    // refusal.
    EXPECT_TRUE(window->findChildren<GainAndOffset*>().isEmpty());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING : load a color image !")));
    ASSERT_TRUE(LoadStream());
    window->Form()->actionChannels_Gain->trigger();
    EXPECT_TRUE(window->findChildren<GainAndOffset*>().isEmpty());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  load a single RGB image !")));
}
