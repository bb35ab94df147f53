// The colour-channel alignment panel: manual shifts on the whole image or a
// region, the direction buttons, Align's refusals and its measure, Ok.
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Match.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

namespace {

class AlignChannelsPanelTest : public PanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionAlign_channels_triggered"); }
    // Counts the steps held in the undo history. A loaded image accounts for one, so a committed
    // result makes it 2.
    int Steps() { return window->GetUndoRedoHistory()->GetCount(); }

    // A smooth texture in all three planes, then red and blue moved.
    static cv::Mat Moved(cv::Size size, double rx, double ry, double bx, double by)
    {
        // The fixed seed gives the same texture in each run, so the measured shifts can be
        // compared with fixed numbers.
        cv::Mat noise = TestImage_Random(size.width, size.height, CV_8UC1, 17), smooth;
        // A zero kernel size lets OpenCV derive it from the sigma of 2. The blur makes
        // neighbouring pixels related, so shifts by a fraction of a pixel can be measured.
        cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0);
        // Blurring flattens the noise, so its contrast is stretched back to the full 8-bit range.
        cv::normalize(smooth, smooth, 0, 255, cv::NORM_MINMAX);
        // All three planes start out identical, so an offset found between them comes from the
        // shift below alone. Green gets zeros there and stays the plane the others are measured
        // against.
        cv::Mat planes[] = {smooth, smooth, smooth}, base, moved;
        cv::merge(planes, 3, base);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a matrix.
        EXPECT_TRUE(Calculate::AlignRGBChannels_Shift(base, moved, rx, ry, 0, 0, bx, by, 0));
        return moved;
    }

    // Runs action, which must show one box of that title and text.
    bool Boxed(const QString& title, const QString& text, const std::function<void()>& action)
    {
        // Title and text are captured by value, so the handler holds its own copies. Accepting the
        // box lets the action that opened it go on.
        return RunWith({[title, text](QWidget* box) {
                           auto* message = qobject_cast<QMessageBox*>(box);
                           ASSERT_NE(message, nullptr);
                           EXPECT_EQ(message->windowTitle(), title);
                           EXPECT_EQ(message->text(), text);
                           message->accept();
                       }},
                       action);
    }
};

TEST_F(AlignChannelsPanelTest, RedXOneMovesTheRedPlaneRightAndTheButtonsStep)
{
    const cv::Mat opening = TestImage_Random(40, 30, CV_8UC3, 5);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Align channels "));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_EQ(window->GetScene()->drawingMode, 7);

    // Changing the box applies the shift by itself, with no button pressed.
    panel->alignRedX->setValue(1.0);
    cv::Mat in[3], out[3];
    // The planes come in OpenCV's order of blue, green and red, so index 2 is the red one.
    ASSERT_TRUE(Calculate::SplitRGB(opening, in));
    ASSERT_TRUE(Calculate::SplitRGB(Current(), out));
    // A shift of +1 moves red one column to the right. Column 0 is left without a source and
    // becomes zero, and columns 1 to 39 hold the old 0 to 38. colRange leaves out its end column.
    EXPECT_EQ(cv::countNonZero(out[2].col(0)), 0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(out[2].colRange(1, 40), in[2].colRange(0, 39)));
    EXPECT_TRUE(Calculate::Mat_IsEqual(out[1], in[1]));
    EXPECT_TRUE(Calculate::Mat_IsEqual(out[0], in[0]));
    EXPECT_TRUE(panel->session->ok->isEnabled());

    // "U" by the move step, then "0" back to nothing.
    const QList<QAbstractButton*> us = [&] {
        QList<QAbstractButton*> found;
        for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
            if (b->text() == QLatin1String("U"))
                found << b;
        return found;
    }();
    // Red and blue have a "U" each and green has none. The first one found is red's, as the box
    // checked below shows.
    ASSERT_EQ(us.size(), 2);
    QTest::mouseClick(us[0], Qt::LeftButton);
    // Up is negative: one press takes the value from 0 to -0.5.
    EXPECT_DOUBLE_EQ(panel->alignRedY->value(), -0.5);
    cv::Mat expected;
    // The expected image is made from the opening image with both shifts at once. The panel must
    // therefore start again from the opening image at each change; shifting the shown image
    // further would interpolate it twice and drift.
    ASSERT_TRUE(Calculate::AlignRGBChannels_Shift(opening, expected, 1.0, -0.5, 0, 0, 0, 0, 0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    // Called by name, which needs no search for the right "0" button. It clears both red values
    // together.
    QMetaObject::invokeMethod(panel, "AlignChannelsChangeAlignmentR3");
    EXPECT_EQ(panel->alignRedX->value(), 0.0);
    EXPECT_EQ(panel->alignRedY->value(), 0.0);
    // Equality to the last bit shows that zero shifts give back the opening pixels and not an
    // interpolated copy.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());
}

TEST_F(AlignChannelsPanelTest, RegionModeShiftsOnlyTheRectangleAndOkWaitsForDoAll)
{
    // A small factor puts a small image in region mode.
    const cv::Mat opening = TestImage_Random(400, 300, CV_8UC3, 3);
    ASSERT_TRUE(LoadImage(opening));
    // Set before the panel opens, because the title is expected to name the region mode as soon as
    // it is open.
    SetRoiFactorX100(10);
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Align channels (use ROI)"));
    // Without a rectangle a shift brings up the box and leaves the image as it was.
    EXPECT_TRUE(Boxed(QStringLiteral("User warning - large image"),
                      QStringLiteral("Select an area (ROI) !\n\nFor manual or ' Align ' mode as well."),
                      [&] { panel->alignRedX->setValue(1.0); }));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    const cv::Rect roi(150, 100, 100, 100);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // A new value, since a spin box signals a change and setting the same number again would do
    // nothing.
    panel->alignRedX->setValue(2.0);
    cv::Mat part;
    // The clone cuts the rectangle off from its surroundings, so the expected part has zeros at
    // its left edge and no pixels from outside.
    ASSERT_TRUE(Calculate::AlignRGBChannels_Shift(opening(roi).clone(), part, 2.0, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), part));
    // Putting the opening pixels back into the rectangle must restore the opening image, which
    // proves that nothing outside it was touched.
    cv::Mat rest = Current().clone();
    opening(roi).copyTo(rest(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(rest, opening));
    cv::Mat planes[3];
    ASSERT_TRUE(Calculate::SplitRGB(Current()(roi).clone(), planes));
    EXPECT_EQ(cv::countNonZero(planes[2].col(0)), 0);
    // Ok stays off while just the rectangle is shifted, as it would commit an image that is
    // aligned in part. Do All applies the same shift to the whole image and swaps the two buttons'
    // states.
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->doAll->isEnabled());

    Click(panel, QStringLiteral("Do All"));
    cv::Mat whole;
    ASSERT_TRUE(Calculate::AlignRGBChannels_Shift(opening, whole, 2.0, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), whole));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->doAll->isEnabled());
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("--->  OK  Channels Aligned :   RED dxdy :   2   0         BLUE dxdy :   0   0"));
    // The loaded image and the committed one: neither the region preview nor Do All adds a step of
    // its own.
    EXPECT_EQ(Steps(), 2);
}

// A rectangle that Align must refuse and the full text of the box that tells the user why.
struct AlignRefusal {
    cv::Rect roi;  // empty: none drawn
    const char* text;
};

TEST_F(AlignChannelsPanelTest, AlignRefusesMissingSmallThinOrEdgeRectangles)
{
    const cv::Mat opening = TestImage_Random(400, 300, CV_8UC3, 8);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The cases are no rectangle, a side of 19 pixels, a 200 by 30 strip, and a left edge at 9,
    // one short of the 10 pixels the text names.
    const AlignRefusal cases[] = {
        {cv::Rect(), "Draw an area (ROI) before auto 'Align' mode !\n"},
        {cv::Rect(50, 50, 19, 200), "ROI is small or too thin.\n\nDraw another ROI !"},
        {cv::Rect(50, 50, 200, 30), "ROI is small or too thin.\n\nDraw another ROI !"},
        {cv::Rect(9, 50, 100, 100), "ROI is near edge  (< 10 pix.).\n\nDraw another ROI !"},
    };
    for (const AlignRefusal& c : cases) {
        // The panel stays open through the loop, so the rectangle of the case before has to be
        // replaced or cleared.
        if (c.roi.area() > 0)
            ASSERT_TRUE(window->GetScene()->SetROI(c.roi));
        else
            window->GetScene()->ClearROI();
        EXPECT_TRUE(Boxed(QStringLiteral("User warning"), QString::fromLatin1(c.text),
                          [&] { Click(panel, QStringLiteral("Align")); }))
            << c.text;
        // A refusal must leave the image alone, so the next case starts from the same state.
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening)) << c.text;
    }
}

TEST_F(AlignChannelsPanelTest, AlignMeasuresTheCorrectionAndLargeShiftsGiveZeros)
{
    // Red is moved by (2, -1.5) and blue by (-1, 0.5). Align has to find the opposite values,
    // which bring the planes back onto green.
    const cv::Mat opening = Moved(cv::Size(200, 160), 2.0, -1.5, -1.0, 0.5);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The rectangle leaves 50 columns and 40 rows free on either side, well over the largest shift
    // searched for.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(50, 40, 100, 80)));
    Click(panel, QStringLiteral("Align"));
    // A quarter of a pixel is allowed, half the 0.5 step of the direction buttons.
    EXPECT_NEAR(panel->alignRedX->value(), -2.0, 0.25);
    EXPECT_NEAR(panel->alignRedY->value(), 1.5, 0.25);
    EXPECT_NEAR(panel->alignBlueX->value(), 1.0, 0.25);
    EXPECT_NEAR(panel->alignBlueY->value(), -0.5, 0.25);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_TRUE(LogLines().value(0).startsWith(QStringLiteral("--->  Channels aligned :   RED  dxdy :   ")));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // Cancel drops the correction and brings back the image with its planes still apart.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    // 14.5 is just inside the limit of 15 asserted below, yet a shift that large is given up and
    // reported as zeros.
    const cv::Mat far = Moved(cv::Size(200, 160), 14.5, 0, 0, 0);
    ASSERT_TRUE(LoadImage(far, QStringLiteral("far.png")));
    panel = Open();
    ASSERT_NE(panel, nullptr);
    // Asserted because the case depends on this limit: with another one 14.5 would no longer lie
    // close to it.
    ASSERT_EQ(panel->alignShiftMax->value(), 15);
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(50, 40, 100, 80)));
    Click(panel, QStringLiteral("Align"));
    // Blue was not moved here, but its boxes are checked as well, so no stray value may stay in
    // them.
    for (QDoubleSpinBox* box : {panel->alignRedX, panel->alignRedY, panel->alignBlueX, panel->alignBlueY})
        EXPECT_EQ(box->value(), 0.0);
    EXPECT_EQ(LogLines().value(0),
              QStringLiteral("--->  Channels aligned :   RED  dxdy :   0    0         BLUE  dxdy :   0    0"));
    // OK with no shift still logs and pushes.
    ASSERT_TRUE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Channels Aligned :   no adjustment done / no shift !"));
    EXPECT_EQ(Steps(), 2);
}

}  // namespace
