// The text and frame panel through its action, its controls and a double
// click on the scene, on files the tests write.
#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "app/SimpleDialog.h"
#include "batch/Dialog_AddText.h"
#include "io/OpenedStream.h"
#include "io/TextStamp.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

namespace {

// One image size with the text size expected for it in pixels.
struct SizeCase {
    int width, height, size;
};

class AddTextInitialSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(AddTextInitialSize, SmallerSideOverSixtyWithinTwelveAndSeventyTwo)
{
    const SizeCase c = GetParam();
    EXPECT_EQ(AddText_InitialPixelSize(c.width, c.height), c.size);
}

// The smaller side is divided by 60 and held within 12 to 72: 2000 / 60 gives 33, 50 / 60 is
// raised to 12 and 5000 / 60 = 83 is lowered to 72. The last two rows sit at the limits, 719 just
// short of 12 times 60 and 4320 exactly 72 times 60.
INSTANTIATE_TEST_SUITE_P(Sizes, AddTextInitialSize,
                         ::testing::Values(SizeCase{100, 50, 12}, SizeCase{3000, 2000, 33}, SizeCase{6000, 5000, 72},
                                           SizeCase{719, 4000, 12}, SizeCase{4321, 4320, 72}));

class AddTextPanelTest : public PanelTest
{
protected:
    // Goes through the slot of the menu action. The result is null when the panel is refused, so
    // tests assert on it before they touch a control.
    userWidgets* Open() { return OpenPanel("on_actionAdd_Text_triggered"); }
    int UndoCount() { return window->GetUndoRedoHistory()->GetCount(); }
    // A left double click of the scene at a scene point, as the view sends it.
    void DoubleClickScene(const QPointF& point)
    {
        // The event is sent straight to the scene with its position already in scene coordinates,
        // so no zoom or scroll of a view enters. sendEvent returns after the handler has run, and
        // the caller can check the controls at once.
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
        event.setScenePos(point);
        event.setButton(Qt::LeftButton);
        event.setButtons(Qt::LeftButton);
        QApplication::sendEvent(window->GetScene(), &event);
    }
    static cv::Mat Grey(int width, int height, int type, double value)
    {
        // cv::Mat takes rows before columns, hence height first. Scalar::all sets the value in
        // whatever channels the type has, so one helper serves grey and colour images.
        return cv::Mat(height, width, type, cv::Scalar::all(value));
    }
};

TEST_F(AddTextPanelTest, RefusesNineAndOpensOnTenPixels)
{
    // One side under ten pixels is enough for a refusal: 9 wide is refused though the image is 40
    // high, while 10 high passes below.
    ASSERT_TRUE(LoadImage(Grey(9, 40, CV_8UC1, 10)));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  image too small for operation !"));
    ASSERT_TRUE(LoadImage(Grey(40, 10, CV_8UC1, 10), QStringLiteral("ten.png")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(AddTextPanelTest, SizeBoxAndGreyChannelsAtOpening)
{
    ASSERT_TRUE(LoadImage(Grey(3000, 2000, CV_8UC1, 10)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The box shows the pixel size the font system resolved, read through QFontInfo, and that must
    // agree with the size asked for: 2000 / 60 = 33.
    EXPECT_EQ(panel->addTextSize->value(), QFontInfo(panel->textFont).pixelSize());
    EXPECT_EQ(panel->addTextSize->value(), 33);
    EXPECT_EQ(panel->addTextFamily->text(), QFontInfo(panel->textFont).family());
    // A grey image has a single value per pixel, so the green and blue boxes are off. Ok is off
    // too, because nothing has been painted yet.
    EXPECT_FALSE(panel->addTextGreen->isEnabled());
    EXPECT_FALSE(panel->addTextBlue->isEnabled());
    EXPECT_FALSE(panel->addTextOk->isEnabled());
    // While the panel is open the scene takes clicks as positions. Closing must give rectangle
    // drawing back, which is checked after Cancel.
    EXPECT_EQ(window->GetScene()->drawingMode, SceneDrawingMode::ClickPosition);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(window->GetScene()->drawingMode, SceneDrawingMode::Rect);
}

TEST_F(AddTextPanelTest, UpdateTrimsLinesAndCutsLongText)
{
    ASSERT_TRUE(LoadImage(Grey(300, 200, CV_8UC3, 10)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The text the panel opens with is painted as it stands, its final line break included, and a
    // paint is what turns Ok on.
    Click(panel, QStringLiteral("Update"));
    EXPECT_TRUE(panel->addTextPane->toPlainText().endsWith(QStringLiteral("Ctrl + A ...\n")));
    EXPECT_TRUE(panel->addTextOk->isEnabled());

    // With a line break present the text is split, the blanks at the end of each piece are dropped
    // and each piece gets a line break again. The three pieces here are "  one  ", "two" with a
    // tab and a blank, and an empty one, which is why the result ends in two breaks. Leading
    // blanks stay, since they indent the text.
    panel->addTextPane->setPlainText(QStringLiteral("  one  \ntwo\t \n"));
    Click(panel, QStringLiteral("Update"));
    EXPECT_EQ(panel->addTextPane->toPlainText(), QStringLiteral("  one\ntwo\n\n"));

    // Without a line break nothing is split, so the blanks at the end survive.
    panel->addTextPane->setPlainText(QStringLiteral("single line  "));
    Click(panel, QStringLiteral("Update"));
    EXPECT_EQ(panel->addTextPane->toPlainText(), QStringLiteral("single line  "));

    // Text over 2000 characters is cut to 2000, and the pane shows the cut text, not just the
    // image.
    panel->addTextPane->setPlainText(QString(2500, QLatin1Char('x')));
    Click(panel, QStringLiteral("Update"));
    EXPECT_EQ(panel->addTextPane->toPlainText().size(), 2000);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(Current().cols, 300);
}

TEST_F(AddTextPanelTest, DoubleClickSetsTruncatedPositionAndPaintsThere)
{
    ASSERT_TRUE(LoadImage(Grey(200, 120, CV_8UC3, 10)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The text is set without pressing Update: the double click has to paint by itself, as the
    // filled rectangle and the enabled Ok show.
    panel->addTextPane->setPlainText(QStringLiteral("W"));
    // The fractions are cut, not rounded: 37.8 becomes 37, where rounding would give 38.
    DoubleClickScene(QPointF(37.8, 12.2));
    EXPECT_EQ(panel->addTextX->value(), 37);
    EXPECT_EQ(panel->addTextY->value(), 12);
    // The painted pixels may begin a little right of and below the position, because a glyph need
    // not fill its box, so the bounds are one-sided.
    EXPECT_GE(panel->textRect.x, 37);
    EXPECT_GE(panel->textRect.y, 12);
    EXPECT_GT(panel->textRect.area(), 3);
    EXPECT_TRUE(panel->addTextOk->isEnabled());
    // "U" clamps at the box's minimum.
    panel->addTextY->setValue(3);
    // One press from 3 would pass below zero, and the box stops at 0.
    Click(panel, QStringLiteral("U"));
    EXPECT_EQ(panel->addTextY->value(), 0);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(AddTextPanelTest, SixteenBitsKeepTheirDepthWithTheFrameAtTimes257)
{
    ASSERT_TRUE(LoadImage(Grey(120, 80, CV_16UC1, 1000), QStringLiteral("deep.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The side width counts twice and the top once: 120 + 2 * 10 = 140 columns and 80 + 20 = 100
    // rows. The input then lies at columns 10 to 129 and rows 20 to 99.
    panel->addTextTop->setValue(20);
    panel->addTextSide->setValue(10);
    // The fill is set on the 8-bit scale and widened by 257 for a 16-bit image: 65 * 257 = 16705.
    // In the same way 255 would reach 65535, the full range.
    panel->addTextFill->setValue(65);
    panel->addTextPane->setPlainText(QStringLiteral("M42"));
    // The position counts from the corner of the framed image, so (30, 40) is inside the picture
    // area that is searched for the text's maximum below.
    panel->addTextX->setValue(30);
    panel->addTextY->setValue(40);
    Click(panel, QStringLiteral("Update"));
    ASSERT_TRUE(panel->addTextOk->isEnabled());
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    const cv::Mat result = Current();
    ASSERT_EQ(result.type(), CV_16UC1);
    EXPECT_EQ(result.cols, 140);
    EXPECT_EQ(result.rows, 100);
    // The three samples lie in the top strip, in the right band at the last row and in the left
    // band.
    EXPECT_EQ(result.at<quint16>(0, 0), 16705);
    EXPECT_EQ(result.at<quint16>(99, 139), 16705);
    EXPECT_EQ(result.at<quint16>(60, 5), 16705);
    // Row 95 is still the input's own grey, so no strip was added at the bottom.
    EXPECT_EQ(result.at<quint16>(95, 100), 1000);
    // The text's pixels are the painted grey at x 257.
    double maximum = 0;
    cv::minMaxLoc(result(cv::Rect(10, 20, 120, 80)), nullptr, &maximum);
    EXPECT_EQ(maximum, 235 * 257);
    // The origin and the result.
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->   OK :    ' Text-Frame '  done !"));
    // The note opened and took the text.
    ASSERT_NE(window->PostIt(), nullptr);
    EXPECT_TRUE(window->PostIt()->TextArea()->toPlainText().contains(QStringLiteral("M42")));
}

TEST_F(AddTextPanelTest, OkWithNothingPaintedCommitsNothing)
{
    const cv::Mat input = Grey(100, 60, CV_8UC3, 40);
    ASSERT_TRUE(LoadImage(input));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->addTextTop->setValue(20);
    // An empty pane leaves the frame alone in the preview: 60 + 20 = 80 rows.
    panel->addTextPane->clear();
    Click(panel, QStringLiteral("Update"));
    EXPECT_EQ(Current().rows, 80);
    // Counted after the preview, so a step pushed by Ok would show as a difference.
    const int undo = UndoCount();
    // A disabled button ignores clicks. Enabling it by hand makes sure that Ok's own check for
    // painted text is reached.
    panel->addTextOk->setEnabled(true);
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Warning :   ' AddText-Frame ' nothing done !")));
    EXPECT_EQ(UndoCount(), undo);
    // An infinity norm of zero means that no pixel differs. It also needs equal sizes, so the
    // previewed strip must be gone.
    EXPECT_EQ(cv::norm(Current(), input, cv::NORM_INF), 0.0);
}

TEST_F(AddTextPanelTest, NoTextAfterAPaintCommitsTheFrameAlone)
{
    ASSERT_TRUE(LoadImage(Grey(100, 60, CV_8UC3, 40)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // This paint is the difference from the test before: once text has been painted, taking it
    // away leaves a frame that Ok accepts.
    Click(panel, QStringLiteral("Update"));
    panel->addTextTop->setValue(20);
    Click(panel, QStringLiteral("No Text"));
    EXPECT_TRUE(panel->addTextPane->toPlainText().isEmpty());
    EXPECT_TRUE(panel->addTextOk->isEnabled());
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    const cv::Mat result = Current();
    ASSERT_EQ(result.rows, 80);
    // Row 5 lies in the 20-row strip with the panel's opening fill of 65. Row 50 is row 30 of the
    // input and keeps its 40.
    EXPECT_EQ(result.at<cv::Vec3b>(5, 50), cv::Vec3b(65, 65, 65));
    EXPECT_EQ(result.at<cv::Vec3b>(50, 50), cv::Vec3b(40, 40, 40));
}

TEST_F(AddTextPanelTest, NoTextWithoutFrameShowsTheInitialImageAndDisablesOk)
{
    const cv::Mat input = Grey(100, 60, CV_8UC1, 40);
    ASSERT_TRUE(LoadImage(input));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("Update"));
    ASSERT_TRUE(panel->addTextOk->isEnabled());
    // With neither frame nor text there is nothing to commit, so Ok goes off again and the preview
    // must equal the input pixel for pixel.
    Click(panel, QStringLiteral("No Text"));
    EXPECT_FALSE(panel->addTextOk->isEnabled());
    EXPECT_EQ(cv::norm(Current(), input, cv::NORM_INF), 0.0);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(AddTextPanelTest, BatchWithBlankTextAndNoFrameOnlyInforms)
{
    ASSERT_TRUE(LoadImage(Grey(100, 60, CV_8UC3, 40)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Blanks and line breaks alone count as no text.
    panel->addTextPane->setPlainText(QStringLiteral("  \n \n  "));
    // The handler answers the box while the click is still being handled. A failed ASSERT leaves
    // just the handler, not the test.
    EXPECT_TRUE(RunWith({[](QWidget* box) {
                            auto* message = qobject_cast<QMessageBox*>(box);
                            ASSERT_NE(message, nullptr);
                            EXPECT_EQ(message->windowTitle(), QStringLiteral("Batch Information !"));
                            EXPECT_EQ(message->text(), QStringLiteral("No frame and no text !"));
                            message->accept();
                        }},
                        [&] { Click(panel, QStringLiteral("BATCH")); }));
    // Both possible parents are searched, so a batch dialog would be found whichever of the two
    // owned it.
    EXPECT_TRUE(panel->findChildren<Dialog_AddText*>().isEmpty());
    EXPECT_TRUE(window->findChildren<Dialog_AddText*>().isEmpty());
    EXPECT_TRUE(panel->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(AddTextPanelTest, BatchHandsTheSettingsAndLocksThePanelUntilExit)
{
    ASSERT_TRUE(LoadImage(Grey(100, 60, CV_8UC3, 40)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->addTextSide->setValue(10);
    // BATCH drops the line break at the end as well as the blanks, unlike Update, which keeps it.
    panel->addTextPane->setPlainText(QStringLiteral("Saturn  \n"));
    panel->addTextCenter->setChecked(true);
    Click(panel, QStringLiteral("BATCH"));
    EXPECT_EQ(panel->addTextPane->toPlainText(), QStringLiteral("Saturn"));
    // The dialog is a child of the main window, not of the panel, so disabling the panel does not
    // disable the dialog with it.
    const QList<Dialog_AddText*> dialogs = window->findChildren<Dialog_AddText*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_FALSE(panel->isEnabled());
    // Closing unlocks the panel before close returns: the next line checks it without waiting.
    dialogs.first()->close();
    EXPECT_TRUE(panel->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

}  // namespace
