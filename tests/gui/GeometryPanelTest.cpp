// The geometry panels through their actions, tool buttons and controls:
// resize by factors and to a size, crop, rotate, rotate by a line, photo
// frame and copy.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsLineItem>
#include <QLabel>
#include <QLineEdit>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSizeF>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "settings/Settings.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Fixture shared by the geometry tests. A typical test loads an image, opens a panel by the name
// of its slot, drives the controls and compares Current() with a result worked out from the loaded
// image. It then ends with OK or Cancel and waits for the panel to close before it looks at the
// last log line, the undo count and the stream size, since these are what closing leaves behind.
class GeometryPanelTest : public PanelTest
{
protected:
    // A ramp whose every pixel differs from its neighbours.
    static cv::Mat Ramp(int width, int height, int type = CV_8UC1)
    {
        // The type has to be 8-bit or 16-bit unsigned, because whatever is not CV_8U is written
        // through a ushort pointer below.
        cv::Mat image(height, width, type);
        const int channels = image.channels();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    // The modulus keeps v between 0 and 250, so it fits a byte, and v * 200
                    // reaches at most 50000, which fits 16 bits. A step of one column adds 7, one
                    // row 13 and one channel 50, none a multiple of 251, so a shift by one pixel
                    // or a swapped channel shows up in a comparison.
                    const int v = (x * 7 + y * 13 + c * 50) % 251;
                    if (image.depth() == CV_8U)
                        image.ptr<uchar>(y)[x * channels + c] = uchar(v);
                    else
                        image.ptr<ushort>(y)[x * channels + c] = ushort(v * 200);
                }
        return image;
    }
    // Types text into a spin box and presses Enter.
    static void Type(QAbstractSpinBox* box, const QString& text)
    {
        // The assertion is fatal only inside this helper: it returns from Type() and the calling
        // test goes on. That is also why the function returns void, as ASSERT macros require.
        QLineEdit* edit = box->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Selecting the old text makes the first typed character replace it; otherwise the digits
        // would be inserted into the present value.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Has to be called before the resize panel is opened, because the tests expect the factors to
    // be read at opening. The value is a QSizeF whose width is the X factor and whose height is
    // the Y factor.
    void StoreFactors(const QVariant& value) { window->GetSettings()->SetValue(QStringLiteral("ResizeFactors"), value); }
    // In the tests below the count is 0 after a cancelled panel and 2 after one accepted change to
    // a freshly loaded image, however often the panel's own calculate button was pressed.
    int UndoCount() const { return window->GetUndoRedoHistory()->GetCount(); }
    // The colours of the lines drawn over the viewer.
    QList<QColor> LineColours() const
    {
        QList<QColor> colours;
        // The cast picks the line items out of whatever else the scene holds. Colours are listed
        // without repeats, so comparing the result with a list of one colour proves both that
        // lines exist and that they share that colour.
        for (QGraphicsItem* item : window->GetScene()->items())
            if (auto* line = dynamic_cast<QGraphicsLineItem*>(item))
                if (!colours.contains(line->pen().color()))
                    colours << line->pen().color();
        return colours;
    }
};

// One row of the refusal test: the slot that should open a panel and the exact log line expected
// in its place.
struct Refusal {
    const char* slot;
    const char* line;
};

class GeometryRefusalTest : public GeometryPanelTest, public ::testing::WithParamInterface<Refusal>
{
};

// The two texts differ only in the spaces after the colon, two here and one in kTextB. The log is
// compared character by character, so the right one has to be paired with each slot.
const char* const kTextA = "ERROR :  load a single file or close Video mode !";
const char* const kTextB = "ERROR : load a single file or close Video mode !";

}  // namespace

// A refusal has three signs: no panel is returned, the window holds none, and the last log line is
// the one of the row.
TEST_P(GeometryRefusalTest, AVideoIsRefusedWithItsLine)
{
    ASSERT_TRUE(LoadStream(3, 32, 24));
    EXPECT_EQ(OpenPanel(GetParam().slot), nullptr);
    EXPECT_TRUE(window->toolPanel.isNull());
    EXPECT_EQ(LogLines().last(), QString::fromUtf8(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Rows, GeometryRefusalTest,
                         ::testing::Values(Refusal{"on_actionResize_triggered", kTextB},
                                           Refusal{"on_actionResize_wIdth_height_triggered", kTextB},
                                           Refusal{"on_actionRotate_triggered", kTextB},
                                           Refusal{"on_actionCrop_triggered", kTextA},
                                           Refusal{"on_actionTranslate_triggered", kTextA},
                                           Refusal{"on_actionBinning_triggered", kTextA},
                                           Refusal{"on_actionDuplicate_pixels_triggered", kTextA},
                                           Refusal{"on_actionWorking_Area_triggered", kTextA}));

// Counterpart of the refusal rows: these two slots accept a video, so they are missing from the
// table above.
TEST_F(GeometryPanelTest, RotateByLineAndFrameOpenOnAFrameOfAVideo)
{
    ASSERT_TRUE(LoadStream(3, 32, 24));
    for (const char* slot : {"on_actionRotate_with_Line_triggered", "on_action_AddFrame_triggered"}) {
        userWidgets* panel = OpenPanel(slot);
        ASSERT_NE(panel, nullptr) << slot;
        // The panel is closed, and its closing awaited, before the next slot is tried, so that the
        // second panel does not meet the first one still open.
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed()) << slot;
    }
}

TEST_F(GeometryPanelTest, NothingLoadedRefusesRotateByLineAndFrameAndCopiesNothing)
{
    for (const char* slot : {"on_actionRotate_with_Line_triggered", "on_action_AddFrame_triggered"}) {
        EXPECT_EQ(OpenPanel(slot), nullptr) << slot;
        EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   load file(s) !")) << slot;
    }
    // The log is saved first because Copy is expected to stay silent. Comparing the whole list
    // shows that no line was added, which a look at the last line could not prove.
    const QStringList before = LogLines();
    EXPECT_EQ(OpenPanel("on_actionCopy_triggered"), nullptr);
    EXPECT_EQ(LogLines(), before);
    EXPECT_TRUE(window->CopyBuffer().empty());
}

TEST_F(GeometryPanelTest, ToolButtonOpensTheResize)
{
    ASSERT_TRUE(LoadImage(Ramp(40, 30)));
    // Enabled by hand because a mouse click on a disabled button has no effect, and the test is
    // about what the button opens, not about when it is enabled.
    window->Form()->toolButton_resize->setEnabled(true);
    QTest::mouseClick(window->Form()->toolButton_resize, Qt::LeftButton);
    // The button opens the panel without returning it, so it is taken from the window. The cast
    // gives null for a missing panel or one of another class, and the assertion then stops the
    // test.
    auto* panel = qobject_cast<userWidgets*>(window->toolPanel.data());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Resize by factor ( 40 x 30 pixels )"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(GeometryPanelTest, ResizeOpensAtStoredFactorsAndRoundsAsTheResize)
{
    // With the key removed the panel has to fall back on its default of 1.5 for both factors,
    // whatever was stored before.
    window->GetSettings()->RemoveKey(QStringLiteral("ResizeFactors"));
    const cv::Mat opening = Ramp(25, 20);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionResize_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->resizeX->value(), 1.5);
    EXPECT_DOUBLE_EQ(panel->resizeY->value(), 1.5);
    EXPECT_TRUE(panel->resizeProportions->isChecked());
    // 25 x 1.5 is 37.5, and the label rounds it up to 38; 20 x 1.5 is exactly 30.
    EXPECT_EQ(panel->resizeNewWidth->text(), QStringLiteral("38"));
    EXPECT_EQ(panel->resizeNewHeight->text(), QStringLiteral("30"));
    // OK is off until a resize has been made, so the panel cannot be accepted without a result.
    EXPECT_FALSE(panel->session->ok->isEnabled());

    // A preset sets both; 25 x 0.5 predicts 13, the resize gives 12.
    Click(panel, QStringLiteral("0.50"));
    // The preset reaches Y as well as X, so both factors are 0.5 after one click.
    EXPECT_DOUBLE_EQ(panel->resizeY->value(), 0.5);
    EXPECT_EQ(panel->resizeNewWidth->text(), QStringLiteral("13"));
    Click(panel, QStringLiteral("Resize"));
    // 12.5 is a tie: rounded up it gives the 13 of the label, rounded to the even neighbour it
    // gives 12. The label may therefore be one pixel off, and the size to rely on is that of the
    // image.
    EXPECT_EQ(Current().cols, 12);
    EXPECT_EQ(Current().rows, 10);
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK Resized..."));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    // A second press starts again from the image at opening.
    Click(panel, QStringLiteral("Resize"));
    // Were the second press to start from the shown 12 x 10 image, the width would be 6 here.
    EXPECT_EQ(Current().cols, 12);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // The closing line reports the real size of 12, not the 13 that the label predicted.
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :    Resized    12   x   10  pixels"));
    // Two presses of Resize and one OK leave a count of 2, so the trial results did not enter the
    // history.
    EXPECT_EQ(UndoCount(), 2);
    QVariant stored;
    ASSERT_TRUE(window->GetSettings()->GetValue(QStringLiteral("ResizeFactors"), stored));
    // Accepting the panel stores the factors in use, and the next opening starts from them.
    EXPECT_EQ(stored.toSizeF(), QSizeF(0.5, 0.5));

    // Unequal stored factors open unchecked.
    StoreFactors(QSizeF(2.0, 0.5));
    panel = OpenPanel("on_actionResize_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->resizeX->value(), 2.0);
    EXPECT_DOUBLE_EQ(panel->resizeY->value(), 0.5);
    EXPECT_FALSE(panel->resizeProportions->isChecked());
    // Checking the box equalises to the smaller factor.
    QTest::mouseClick(panel->resizeProportions, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(panel->resizeX->value(), 0.5);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(GeometryPanelTest, ResizeRefusalsAndCancel)
{
    // Equal stored factors open the panel with the proportions box checked, which is why the click
    // further down unchecks it.
    StoreFactors(QSizeF(1.0, 1.0));
    const cv::Mat opening = Ramp(20, 16, CV_16UC3);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionResize_triggered");
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("Resize"));
    // Factors of 1.0 would give back the same size, so the press is answered with a message.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Size not modified :    factors = 1.0 !"));

    // 20 x 0.02 predicts 0.
    QTest::mouseClick(panel->resizeProportions, Qt::LeftButton);
    // Confirms that the factors are now independent. With the box still checked, the small X
    // factor below would reach Y too, and the later result of 60 x 16 could not come out.
    EXPECT_FALSE(panel->resizeProportions->isChecked());
    // 20 x 0.02 is 0.4, which rounds to a width of 0, while the height stays 16. One side of zero
    // is enough for the refusal, and both labels are then replaced by dashes.
    panel->resizeX->setValue(0.02);
    Click(panel, QStringLiteral("Resize"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   image is too small ! "));
    EXPECT_EQ(panel->resizeNewWidth->text(), QStringLiteral("-----"));
    EXPECT_EQ(panel->resizeNewHeight->text(), QStringLiteral("-----"));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    // A refused resize leaves the picture as it was.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    // A 16-bit colour result keeps its type; Cancel gives the opening back.
    panel->resizeX->setValue(3.0);
    Click(panel, QStringLiteral("Resize"));
    EXPECT_EQ(Current().type(), CV_16UC3);
    // X is 3.0 and Y is still 1.0, so 20 x 16 becomes 60 x 16.
    EXPECT_EQ(Current().cols, 60);
    EXPECT_EQ(Current().rows, 16);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    // Cancel has to restore the stream's recorded width together with the pixels; the two would
    // disagree if only the image were put back.
    EXPECT_EQ(window->GetOpenedStream()->width, 20);
    EXPECT_EQ(UndoCount(), 0);
}

TEST_F(GeometryPanelTest, ResizeToSizeKeepsProportionsAndTheSizeRule)
{
    // cv::Mat takes rows before columns, so this is an image 4000 wide and 3000 high, as the panel
    // title confirms. The constant fill is enough because this test looks at sizes, not at pixels.
    ASSERT_TRUE(LoadImage(cv::Mat(3000, 4000, CV_8UC1, cv::Scalar(9))));
    userWidgets* panel = OpenPanel("on_actionResize_wIdth_height_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Resize  ( 4000 x 3000 pixels ) "));
    // The button is kept at hand because the test follows how it is disabled and enabled by the
    // chosen size.
    QAbstractButton* resize = Button(panel, QStringLiteral("Resize"));
    ASSERT_NE(resize, nullptr);
    // The proportion is 4 to 3, so a width of 2000 gives 1500 rows. The next entry goes the other
    // way: 1000 rows need 1333.33 columns, shown as 1333.
    Type(panel->resizeWidth, QStringLiteral("2000"));
    EXPECT_EQ(panel->resizeHeight->value(), 1500);
    Type(panel->resizeHeight, QStringLiteral("1000"));
    EXPECT_EQ(panel->resizeWidth->value(), 1333);
    // A width of 1 would need 0.75 rows. The height has to end at 1, as an image without rows
    // cannot be made.
    Type(panel->resizeWidth, QStringLiteral("1"));
    EXPECT_EQ(panel->resizeHeight->value(), 1);

    // The height follows to 15000, and 20000 x 15000 is 300 million pixels, above the limit of 250
    // million. The message and the disabled button come from the change of value, before anything
    // is resized.
    panel->resizeWidth->setValue(20000);
    EXPECT_EQ(LogLines().last(), QStringLiteral("STOPPED :  resized image is very large  > 250 Mpixels !"));
    EXPECT_FALSE(resize->isEnabled());
    // 16000 x 12000 is 192 million pixels, under the limit, so the button comes back without
    // further action.
    panel->resizeWidth->setValue(16000);
    EXPECT_EQ(panel->resizeHeight->value(), 12000);
    EXPECT_TRUE(resize->isEnabled());

    panel->resizeWidth->setValue(400);
    Click(panel, QStringLiteral("Resize"));
    EXPECT_EQ(Current().size(), cv::Size(400, 300));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK Resized  :   400  x  300 pixels"));
    // The image on show is 400 x 300 at this point. The requested size is compared with that of
    // the opening image, so asking for 4000 x 3000 brings the opening size back and reports that
    // nothing was modified.
    panel->resizeWidth->setValue(4000);
    Click(panel, QStringLiteral("Resize"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Size not modified !"));
    EXPECT_EQ(Current().size(), cv::Size(4000, 3000));
    // The height becomes 75. The result is calculated before OK, since it is the last result that
    // is accepted.
    panel->resizeWidth->setValue(100);
    Click(panel, QStringLiteral("Resize"));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :    Resized    100   x   75  pixels"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(GeometryPanelTest, CropByDrawnRectangleOrTypedLimits)
{
    const cv::Mat opening = Ramp(1000, 800);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionCrop_triggered");
    ASSERT_NE(panel, nullptr);
    // The step proposed at opening depends on the image: 5 for this 1000 x 800 one and 2 for the
    // 300 x 250 one in the next test.
    EXPECT_EQ(panel->cropStep->value(), 5);
    EXPECT_EQ(panel->limitFirstRow->singleStep(), 5);
    QAbstractButton* crop = Button(panel, QStringLiteral("Crop"));
    ASSERT_NE(crop, nullptr);
    // With the whole image as limits there is nothing to cut off, so Crop is disabled.
    EXPECT_FALSE(crop->isEnabled());

    Scene* scene = window->GetScene();
    // The selection is set and the signal emitted by hand in place of drawing with the mouse. The
    // selection has to come first, because the signal carries no rectangle.
    scene->selection = QRectF(100, 50, 200, 150);
    emit scene->signal_RectDrawingFinishedByUser();
    // Scene coordinates count from 0, the limits from 1 with the last one included. x = 100 with
    // width 200 becomes columns 101 to 300, and y = 50 with height 150 becomes rows 51 to 200.
    EXPECT_EQ(panel->limitFirstColumn->value(), 101);
    EXPECT_EQ(panel->limitLastColumn->value(), 300);
    EXPECT_EQ(panel->limitFirstRow->value(), 51);
    EXPECT_EQ(panel->limitLastRow->value(), 200);
    EXPECT_EQ(panel->cropSize->text(), QStringLiteral("Width  Height  :   200  x  150"));
    EXPECT_TRUE(crop->isEnabled());
    Click(panel, QStringLiteral("Crop"));
    const cv::Rect rect(100, 50, 200, 150);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening(rect)));
    // The limits are locked while a crop is shown, because they refer to the opening image and not
    // to the smaller one on screen.
    EXPECT_FALSE(panel->limitFirstRow->isEnabled());
    EXPECT_TRUE(panel->session->ok->isEnabled());

    // A shown crop is not cropped again before Undo.
    scene->selection = QRectF(10, 10, 20, 20);
    emit scene->signal_RectDrawingFinishedByUser();
    // The new rectangle is refused with a hint. The limits keep their values too: the rows 51 to
    // 200 are used again after Undo.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Info :   Click  ' Undo '   to Reset the Crop !"));
    Click(panel, QStringLiteral("Undo"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());

    // The column limits typed last first give the same rectangle.
    Type(panel->limitFirstColumn, QStringLiteral("300"));
    Type(panel->limitLastColumn, QStringLiteral("101"));
    // The label for typed limits has one space between the two words, the one for a drawn
    // rectangle has two, so the expected texts cannot be shared.
    EXPECT_EQ(panel->cropSize->text(), QStringLiteral("Width Height  :   200  x  150"));
    Click(panel, QStringLiteral("Crop"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening(rect)));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :    Crop Done  :     200   x   150   pixels"));
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(window->GetOpenedStream()->width, 200);
}

TEST_F(GeometryPanelTest, CropStepBoxAndCancel)
{
    ASSERT_TRUE(LoadImage(Ramp(300, 250)));
    userWidgets* panel = OpenPanel("on_actionCrop_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->limitLastColumn->singleStep(), 2);
    // A change of the step box has to reach all four limit boxes, which the loop checks one by
    // one.
    panel->cropStep->setValue(7);
    for (QSpinBox* box : {panel->limitFirstRow, panel->limitLastRow, panel->limitFirstColumn, panel->limitLastColumn})
        EXPECT_EQ(box->singleStep(), 7);
    // Limits count from 1 and include the last row, so a last row of 125 keeps 125 rows; the 300
    // columns are untouched.
    panel->limitLastRow->setValue(125);
    Click(panel, QStringLiteral("Crop"));
    EXPECT_EQ(Current().size(), cv::Size(300, 125));
    Click(panel, QStringLiteral("Undo"));
    // Undo puts the step back to its proposed 2 but keeps the limits, as the second crop with the
    // same size shows.
    EXPECT_EQ(panel->cropStep->value(), 2);
    Click(panel, QStringLiteral("Crop"));
    EXPECT_EQ(Current().size(), cv::Size(300, 125));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // Cancel is pressed while a crop is on show, so it has to bring back the opening size itself,
    // without an Undo before it.
    EXPECT_EQ(Current().size(), cv::Size(300, 250));
    EXPECT_EQ(UndoCount(), 0);
}

TEST_F(GeometryPanelTest, RotateTurnsMirrorsAndAngles)
{
    const cv::Mat opening = Ramp(400, 300, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionRotate_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ROTATE TIP :  use Spinbox arrows to rotate fine."));
    // An image standing upright has a green grid. The turned states below replace it with magenta,
    // so the colour tells whether a rotation is in force.
    EXPECT_EQ(LineColours(), QList<QColor>{QColor(0, 255, 0)});
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_EQ(panel->rotateFill->singleStep(), 4);
    EXPECT_EQ(panel->rotateFill->maximum(), 255);

    // One row pairs a button index with the OpenCV flip that builds the expected image from the
    // transposed one.
    struct Turn {
        int button;
        int flip;  // after the transpose; 2: no transpose, flip about x
    };
    cv::Mat transposed;
    // A transpose followed by a flip about the vertical axis (code 1) is a quarter turn clockwise:
    // the top left pixel lands at x = 299 of the 300 wide result. With code 0 the turn is
    // anticlockwise. Both are exact, with no interpolation, so the images can be compared pixel by
    // pixel.
    cv::transpose(opening, transposed);
    for (const Turn t : {Turn{1, 1}, Turn{2, 0}, Turn{3, 2}}) {
        QTest::mouseClick(panel->rotateOperations[t.button], Qt::LeftButton);
        Settle();
        cv::Mat expected;
        if (t.flip == 2)
            cv::flip(opening, expected, 0);
        else
            cv::flip(transposed, expected, t.flip);
        // The expected image is built from the opening one for each button, so the three
        // operations must not add up when pressed one after the other.
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << t.button;
        EXPECT_TRUE(panel->session->ok->isEnabled());
        EXPECT_EQ(LineColours(), QList<QColor>{QColor(255, 10, 255)});
    }

    // Arbitrary 30 degrees: the size kept, or the whole turned image.
    QTest::mouseClick(panel->rotateOperations[5], Qt::LeftButton);
    Click(panel, QStringLiteral("+30"));
    Settle();
    // With Increase Area off, the corners of the turned image are cut and the canvas keeps 400 x
    // 300.
    EXPECT_EQ(Current().size(), cv::Size(400, 300));
    EXPECT_EQ(panel->rotateSlider->value(), 30);
    QTest::mouseClick(panel->rotateIncreaseArea, Qt::LeftButton);
    Settle();
    // The canvas that holds the whole turned image is 400 cos 30 + 300 sin 30 = 496.4 wide and 400
    // sin 30 + 300 cos 30 = 459.8 high. The fractions are dropped, giving 496 x 459.
    EXPECT_EQ(Current().size(), cv::Size(496, 459));
    EXPECT_EQ(window->GetOpenedStream()->width, 496);

    // A half turn and -180 stand upright again with the green grid.
    QTest::mouseClick(panel->rotateOperations[0], Qt::LeftButton);
    // The angle is added to the chosen turn: 180 - 180 is 0. The result has to equal the opening
    // image exactly, so a total of zero must not pass through interpolation or change the canvas.
    panel->rotateAngle->setValue(-180.0);
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(LineColours(), QList<QColor>{QColor(0, 255, 0)});
    // OK stays enabled although the pixels match the opening image, so it does not depend on a
    // comparison of images.
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_EQ(panel->rotateSlider->value(), -180);

    Click(panel, QStringLiteral("Reset"));
    // Checked as soon as the click returns, with no Settle() between, so Reset has to put the
    // image back at once.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_TRUE(panel->rotateOperations[5]->isChecked());
    EXPECT_EQ(panel->rotateAngle->value(), 0.0);
    EXPECT_FALSE(panel->session->ok->isEnabled());

    // The slider drives the same angle as the spin box. The result of 300 x 400 swaps the sides
    // exactly, which the kept canvas of 400 x 300 would not do.
    panel->rotateSlider->setValue(-90);
    Settle();
    // Increase Area is still on: the quarter turn anticlockwise.
    EXPECT_EQ(Current().size(), cv::Size(300, 400));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("---> OK :   Rotation done    Image size is xy pixels :    300   x   400"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(GeometryPanelTest, RotateFillLevelOfSixteenBits)
{
    // 80 wide and 60 high, with a constant level that differs from the fill chosen below, so a
    // pixel tells by its value whether it belongs to the image or to the border.
    ASSERT_TRUE(LoadImage(cv::Mat(60, 80, CV_16UC1, cv::Scalar(1000)), QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionRotate_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->rotateFill->singleStep(), 1024);
    // The fill range follows the depth: up to 65535 here against 255 for the 8-bit image, with a
    // step 256 times larger.
    EXPECT_EQ(panel->rotateFill->maximum(), 65535);
    panel->rotateFill->setValue(5000);
    panel->rotateAngle->setValue(45.0);
    Settle();
    // After a turn of 45 degrees on the kept canvas the corner lies outside the image and shows
    // the fill, while row 30, column 40 is the centre and keeps its level.
    EXPECT_EQ(Current().at<ushort>(0, 0), 5000);
    EXPECT_EQ(Current().at<ushort>(30, 40), 1000);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(Current().at<ushort>(0, 0), 1000);
}

TEST_F(GeometryPanelTest, TranslateWholePixelsExactlyAndFractionsInterpolated)
{
    const cv::Mat opening = Ramp(40, 30, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionTranslate_triggered");
    ASSERT_NE(panel, nullptr);
    QAbstractButton* calculate = Button(panel, QStringLiteral("Calculate"));
    ASSERT_NE(calculate, nullptr);
    // A shift of zero leaves nothing to calculate, so the button is off at opening and again after
    // Reset.
    EXPECT_FALSE(calculate->isEnabled());
    EXPECT_EQ(panel->translateFill->singleStep(), 16);

    panel->translateFill->setValue(48);
    panel->translateDx->setValue(2.0);
    EXPECT_TRUE(calculate->isEnabled());
    // Setting the shift enables the button but must not touch the image; the work is done on
    // Calculate.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    Click(panel, QStringLiteral("Calculate"));
    // A shift of 2 to the right moves opening columns 0 to 37 to columns 2 to 39. A whole number
    // of pixels has to be copied unchanged, so the comparison is exact.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(2, 0, 38, 30)), opening(cv::Rect(0, 0, 38, 30))));
    // countNonZero takes a single channel, so reshape(1) lays the three channels side by side. The
    // comparison marks values other than 48, and a count of 0 means that both uncovered columns
    // hold the fill in every channel.
    EXPECT_EQ(cv::countNonZero(Current()(cv::Rect(0, 0, 2, 30)).reshape(1) != 48), 0);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    // The result now matches the settings, so there is nothing to calculate until one of them
    // changes.
    EXPECT_FALSE(calculate->isEnabled());

    // A fill change disables OK until the next Calculate.
    panel->translateFill->setValue(64);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    panel->translateDx->setValue(2.5);
    Click(panel, QStringLiteral("Calculate"));
    cv::Mat expected;
    // Half a pixel cannot be copied, so the reference is a cubic interpolation with the forward
    // shift matrix and the fill as border. The interpolation mode and border have to stay the same
    // as in the panel for an exact match.
    cv::warpAffine(opening, expected, cv::Matx23d(1, 0, 2.5, 0, 1, 0), opening.size(), cv::INTER_CUBIC,
                   cv::BORDER_CONSTANT, cv::Scalar::all(64));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));

    // Zero again: the image at opening, nothing to calculate.
    Click(panel, QStringLiteral("Reset"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(calculate->isEnabled());
    EXPECT_FALSE(Button(panel, QStringLiteral("Reset"))->isEnabled());

    // The shift is far larger than the 40 columns, so the image leaves the canvas altogether and
    // only fill remains. The fill is still 64, which shows that Reset clears the shifts and not
    // the fill.
    panel->translateDx->setValue(12345.67);
    panel->translateDy->setValue(-1.0);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(cv::countNonZero(Current().reshape(1) != 64), 0);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // The log prints six significant digits, so 12345.67 appears as 12345.7 and -1.0 as -1.
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("--->  OK :  Translation done ( size unchanged )    dx dy :    12345.7    -1  "));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(GeometryPanelTest, TranslateFillStepOfSixteenBits)
{
    ASSERT_TRUE(LoadImage(Ramp(20, 10, CV_16UC1), QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionTranslate_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->translateFill->singleStep(), 4192);
    // The maximum is the largest 16-bit value, so every grey level of the image can be chosen as
    // fill.
    EXPECT_EQ(panel->translateFill->maximum(), 65535);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(GeometryPanelTest, BinningSumsAndMeansOfBlocks)
{
    // Blocks: four 100s; 2, 3, 2, 3 (mean 2.5); 3, 4, 3, 4 (mean 3.5).
    cv::Mat opening(2, 7, CV_8UC1, cv::Scalar(100));
    // Entries 0 and 1 go to columns 2 and 3, entries 2 and 3 to columns 4 and 5, in both rows. The
    // seventh column stays at 100 and fits no complete block of two.
    const uchar low[] = {2, 3, 3, 4};
    for (int i = 0; i < 2; ++i) {
        opening.at<uchar>(0, 2 + i * 2) = low[i * 2];
        opening.at<uchar>(0, 3 + i * 2) = low[i * 2 + 1];
        opening.at<uchar>(1, 2 + i * 2) = low[i * 2];
        opening.at<uchar>(1, 3 + i * 2) = low[i * 2 + 1];
    }
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionBinning_triggered");
    ASSERT_NE(panel, nullptr);
    // Integer division gives the new size: 7 / 2 is 3 and 2 / 2 is 1, so incomplete blocks are
    // left out.
    EXPECT_EQ(panel->binningNewWidth->text(), QStringLiteral("3"));
    EXPECT_EQ(panel->binningNewHeight->text(), QStringLiteral("1"));
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_EQ(Current().size(), cv::Size(3, 1));
    // The panel starts with sums. Four times 100 is 400, which is cut to 255, while 2 + 3 + 2 + 3
    // gives 10 unchanged.
    EXPECT_EQ(Current().at<uchar>(0, 0), 255);
    EXPECT_EQ(Current().at<uchar>(0, 1), 10);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    QTest::mouseClick(panel->binningMean, Qt::LeftButton);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(Current().at<uchar>(0, 0), 100);
    // The means 2.5 and 3.5 are ties and go to the even neighbours, 2 and 4. Rounding up would
    // give 3 and 4, truncation 2 and 3, so the pair of values tells the three rules apart.
    EXPECT_EQ(Current().at<uchar>(0, 1), 2);
    EXPECT_EQ(Current().at<uchar>(0, 2), 4);

    // A factor that leaves no row.
    panel->binningFactor->setValue(5);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :  size of output image !"));
    // The refused calculation keeps the previous 3 x 1 result on screen and does not return to the
    // opening image.
    EXPECT_EQ(Current().size(), cv::Size(3, 1));

    // Sums to 16 bits: the saturated 255 becomes 65535.
    panel->binningFactor->setValue(2);
    QTest::mouseClick(panel->binningSum, Qt::LeftButton);
    // The sum is cut at 255 first and then scaled by 257, which maps 255 to 65535. The block sum
    // of 400 is therefore not recovered by the wider type, and the second block gives 10 x 257 =
    // 2570.
    QTest::mouseClick(panel->binningTo16, Qt::LeftButton);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(Current().depth(), CV_16U);
    EXPECT_EQ(Current().at<ushort>(0, 0), 65535);
    EXPECT_EQ(Current().at<ushort>(0, 1), 10 * 257);
    EXPECT_EQ(LogLines().last(), QStringLiteral("DONE :  Binning with conversion 8 to 16 bits : display resetted"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // The message mentions the levels because the image on show had become 16-bit and Cancel goes
    // back to 8 bits.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Info : Cancel done and Viewer levels resetted"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
}

TEST_F(GeometryPanelTest, BinningEqualsBlockSumsAndDropsTheLastColumn)
{
    const cv::Mat opening = Ramp(1001, 9, CV_16UC3);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionBinning_triggered");
    ASSERT_NE(panel, nullptr);
    // The conversion box has no purpose for an image that already has 16 bits.
    EXPECT_FALSE(panel->binningTo16->isEnabled());
    // OK is pressed before anything was calculated; the panel has to stay open.
    Click(panel, QStringLiteral("OK"));
    EXPECT_TRUE(panel->isVisible());
    panel->binningFactor->setValue(3);
    EXPECT_EQ(panel->binningNewWidth->text(), QStringLiteral("333"));
    panel->binningFactor->setValue(2);
    Click(panel, QStringLiteral("Calculate"));
    const cv::Mat result = Current().clone();
    // 1001 / 2 is 500 and 9 / 2 is 4, so the last row is dropped together with the last column.
    ASSERT_EQ(result.size(), cv::Size(500, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 500; ++x)
            for (int c = 0; c < 3; ++c) {
                // The reference adds the four pixels of a block for one channel. An int is needed,
                // as four values of up to 50000 can reach 200000. The ramp gives both cases: the
                // first block sums to 8000 and is kept, larger ones are cut at 65535.
                int sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        sum += opening.at<cv::Vec3w>(2 * y + j, 2 * x + i)[c];
                ASSERT_EQ(result.at<cv::Vec3w>(y, x)[c], std::min(sum, 65535)) << x << ", " << y;
            }
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :    Binning done    New size x y    500  x  4"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(GeometryPanelTest, DuplicationRepeatsPixelsUpTo30000)
{
    const cv::Mat opening = Ramp(2000, 10);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionDuplicate_pixels_triggered");
    ASSERT_NE(panel, nullptr);
    // The panel opens with a factor of 2, hence 2000 x 2.
    EXPECT_EQ(panel->duplicateNewWidth->text(), QStringLiteral("4000"));
    // The factors are tied at opening, so Y follows to 16. The width would be 32000, over the
    // limit of 30000, and the calculation is refused with the image unchanged.
    panel->duplicateX->setValue(16);
    EXPECT_EQ(panel->duplicateY->value(), 16);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  too large image  32000 x 160  pixels"));
    EXPECT_EQ(panel->duplicateNewWidth->text(), QStringLiteral("-----"));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    // 2000 x 15 is exactly 30000, which is still accepted: the limit itself is allowed.
    panel->duplicateX->setValue(15);
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_EQ(Current().size(), cv::Size(30000, 150));
    // A result pixel comes from the opening pixel at its row and column divided by the factor. 149
    // / 15 is 9 and 29999 / 15 is 1999, the last pixel of the opening image; below, row 15 and
    // column 16 both lead to 1.
    EXPECT_EQ(Current().at<uchar>(149, 29999), opening.at<uchar>(9, 1999));
    EXPECT_EQ(Current().at<uchar>(15, 16), opening.at<uchar>(1, 1));
    EXPECT_EQ(window->GetOpenedStream()->width, 30000);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> Duplicate Pixels done     new size x y :    30000  x  150  pixels"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(GeometryPanelTest, DuplicationFactorsFreeAndTiedAgain)
{
    ASSERT_TRUE(LoadImage(Ramp(20, 10, CV_16UC3), QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionDuplicate_pixels_triggered");
    ASSERT_NE(panel, nullptr);
    // Unties the factors, so setting Y to 6 afterwards must leave X at 3. The result is then 20 x
    // 3 by 10 x 6, a square of 60.
    QTest::mouseClick(panel->duplicateFree, Qt::LeftButton);
    panel->duplicateX->setValue(3);
    panel->duplicateY->setValue(6);
    EXPECT_EQ(panel->duplicateX->value(), 3);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(Current().size(), cv::Size(60, 60));
    EXPECT_EQ(Current().type(), CV_16UC3);
    // Tying again replaces 3 and 6 with a common factor of 4, between the two. The predicted
    // height becomes 10 x 4 = 40.
    QTest::mouseClick(panel->duplicateFree, Qt::LeftButton);
    EXPECT_EQ(panel->duplicateX->value(), 4);
    EXPECT_EQ(panel->duplicateY->value(), 4);
    EXPECT_EQ(panel->duplicateNewHeight->text(), QStringLiteral("40"));
    // The image on show was made with 3 and 6, so it may not be accepted under the new factor.
    EXPECT_FALSE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(Current().size(), cv::Size(20, 10));
}

TEST_F(GeometryPanelTest, WorkingAreaCentredOrTowardsACorner)
{
    const cv::Mat opening = Ramp(1000, 800, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionWorking_Area_triggered");
    ASSERT_NE(panel, nullptr);
    QAbstractButton* reset = Button(panel, QStringLiteral("Reset"));
    ASSERT_NE(reset, nullptr);
    // With both borders at zero the press has no effect, and neither Reset nor OK becomes
    // available.
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(panel->session->ok->isEnabled());

    panel->workingWidth->setValue(100);
    panel->workingHeight->setValue(50);
    panel->workingFill->setValue(77);
    // Centred, the border is added on both sides: 1000 + 2 x 100 is 1200 and 800 + 2 x 50 is 900.
    // The image then starts at column 100, row 50.
    EXPECT_EQ(panel->workingNewSize->text(), QStringLiteral("New Size W x H :    1200  x  900 pixels"));
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_EQ(Current().size(), cv::Size(1200, 900));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(100, 50, 1000, 800)), opening));
    EXPECT_EQ(Current().at<cv::Vec3b>(0, 0), cv::Vec3b(77, 77, 77));
    EXPECT_EQ(Current().at<cv::Vec3b>(899, 1199), cv::Vec3b(77, 77, 77));
    EXPECT_TRUE(panel->session->ok->isEnabled());

    // Bottom-right: the image stays at the top left; replicate repeats edges.
    panel->workingDirection->button(9)->click();
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_EQ(panel->workingNewSize->text(), QStringLiteral("New Size W x H :    1100  x  850 pixels"));
    QTest::mouseClick(panel->workingReplicate, Qt::LeftButton);
    // Replicated edges take their values from the image, so a fill level has no use.
    EXPECT_FALSE(panel->workingFill->isEnabled());
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_EQ(Current().size(), cv::Size(1100, 850));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(0, 0, 1000, 800)), opening));
    // The far corner of the border repeats the nearest pixel of the image, its last one at row
    // 799, column 999.
    EXPECT_EQ(Current().at<cv::Vec3b>(849, 1099), opening.at<cv::Vec3b>(799, 999));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :   Image with border(s)     New size  1100  x  850 pixels"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(GeometryPanelTest, WorkingAreaResetAndSixteenBitFill)
{
    ASSERT_TRUE(LoadImage(Ramp(30, 20, CV_16UC1), QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionWorking_Area_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->workingFill->singleStep(), 64);
    EXPECT_EQ(panel->workingFill->maximum(), 65535);
    // 30 + 2 x 5 gives 40 columns. The height border is still 0, so the 20 rows stay and pixel (0,
    // 0) lies in the left border.
    panel->workingWidth->setValue(5);
    panel->workingFill->setValue(4096);
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_EQ(Current().size(), cv::Size(40, 20));
    EXPECT_EQ(Current().at<ushort>(0, 0), 4096);
    Click(panel, QStringLiteral("Reset"));
    EXPECT_EQ(Current().size(), cv::Size(30, 20));
    EXPECT_EQ(panel->workingWidth->value(), 0);
    // Button 5 is the centred position, which Reset selects again along with a width of 0.
    EXPECT_TRUE(panel->workingDirection->button(5)->isChecked());
    EXPECT_FALSE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

// ---- rotate by a line --------------------------------------------------------------

namespace {

// A line of the given direction (degrees anticlockwise on screen) and length.
QLineF LineAt(const QPointF& from, double degrees, double length = 100.0)
{
    // setAngle() turns the line about its first point and keeps its length, so the horizontal
    // start line only supplies these two. Angles count anticlockwise while y grows downwards: from
    // (40, 100) at 10 degrees the line ends near (138.5, 82.6).
    QLineF line(from, from + QPointF(length, 0));
    line.setAngle(degrees);
    return line;
}

}  // namespace

TEST_F(GeometryPanelTest, RotateByLineLevelsTheLineDrawnEitherWay)
{
    const cv::Mat opening = Ramp(200, 150);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionRotate_with_Line_triggered");
    ASSERT_NE(panel, nullptr);
    Scene* scene = window->GetScene();
    // Opening the panel switches the scene to drawing lines, and closing it has to switch this
    // back to 0, as checked at the end.
    EXPECT_EQ(scene->drawingMode, int(SceneDrawingMode::Line));
    EXPECT_EQ(panel->lineHint->text(), QStringLiteral(" Draw a line to set horizontal / vertical\n\n Reset to redo "));
    EXPECT_EQ(panel->lineFill->maximum(), 255);
    EXPECT_EQ(panel->lineFill->singleStep(), 4);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->lineReset->isEnabled());
    // Stands in for drawing with the mouse. The line is stored in the scene before the signal,
    // which has no arguments.
    const auto draw = [&](const QLineF& line) {
        scene->line = line;
        emit scene->signal_LineByUser();
    };
    // The panel's own angle (the line's, to the last bit) makes the reference.
    const auto rotated = [&](double angle, int fill) {
        EXPECT_NEAR(panel->lineAngle, angle, 1e-9);
        cv::Mat expected;
        EXPECT_TRUE(Calculate::RotateMat(opening, expected, panel->lineAngle, true, fill));
        return Calculate::Mat_IsEqual(Current(), expected);
    };

    // Rising 10 degrees, drawn left to right, then right to left (190).
    draw(LineAt(QPointF(40, 100), 10.0));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Angle :   10  degrees"));
    EXPECT_TRUE(rotated(10.0, 0));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->lineReset->isEnabled());
    // A second line while rotated only resets.
    draw(LineAt(QPointF(40, 100), 30.0));
    // The 30 degree line is used up by the reset and does not rotate the image. A further line is
    // needed for the next rotation.
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Rotation Resetted  --->  Redo !"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    // The opposite direction reads 190 degrees, and 190 - 180 gives the same 10, so the result
    // does not depend on which end was drawn first.
    draw(LineAt(QPointF(140, 80), 190.0));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Angle :   10  degrees"));
    EXPECT_TRUE(rotated(10.0, 0));

    // The fill recomputes with the same angle.
    panel->lineFill->setValue(128);
    Settle();
    EXPECT_TRUE(rotated(10.0, 128));
    // Row 0, column 199 is the top right corner, which the turned image leaves uncovered.
    EXPECT_EQ(Current().at<uchar>(0, 199), 128);

    // Changing what the line becomes shows the opening image again.
    QTest::mouseClick(panel->lineVertical, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    draw(LineAt(QPointF(100, 140), 80.0));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Angle :   -10  degrees"));
    EXPECT_TRUE(rotated(-10.0, 128));

    // The increase area puts the turned image on a larger canvas.
    QTest::mouseClick(panel->lineIncreaseArea, Qt::LeftButton);
    Settle();
    cv::Mat larger;
    ASSERT_TRUE(Calculate::RotateMat(opening, larger, panel->lineAngle, false, 128));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), larger));
    EXPECT_EQ(window->GetOpenedStream()->width, larger.cols);

    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Rotation done    -10 degrees"));
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(scene->drawingMode, 0);
    // The drawn line is cleared on closing too, so it is not left in the scene for whatever comes
    // next.
    EXPECT_TRUE(scene->line.p1().isNull() && scene->line.p2().isNull());
}

TEST_F(GeometryPanelTest, RotateByLineHorizontalLineAndOkDigits)
{
    const cv::Mat opening = Ramp(120, 90, CV_16UC1);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionRotate_with_Line_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->lineFill->maximum(), 65535);
    EXPECT_EQ(panel->lineFill->singleStep(), 1024);
    Scene* scene = window->GetScene();
    // Exactly level left to right resets; right to left (180) is angle 0.
    scene->line = QLineF(10, 50, 90, 50);
    emit scene->signal_LineByUser();
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Rotation Resetted  --->  Redo !"));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    scene->line = QLineF(90, 50, 10, 50);
    emit scene->signal_LineByUser();
    EXPECT_EQ(LogLines().last(), QStringLiteral("Angle :   0  degrees"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    // Needed before the next line, because a line drawn while a rotation is in force would be
    // spent on the reset.
    Click(panel, QStringLiteral("Reset"));
    scene->line = LineAt(QPointF(20, 60), 1.23456789);
    emit scene->signal_LineByUser();
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    // The log keeps six significant digits of 1.23456789.
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Rotation done    1.23457 degrees"));
}

TEST_F(GeometryPanelTest, RotateByLineCancelGivesTheImageBack)
{
    const cv::Mat opening = Ramp(80, 60, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionRotate_with_Line_triggered");
    ASSERT_NE(panel, nullptr);
    Scene* scene = window->GetScene();
    scene->line = LineAt(QPointF(10, 40), 20.0, 50.0);
    emit scene->signal_LineByUser();
    // Makes sure that the image really was turned; without this the comparison after closing would
    // prove nothing.
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), opening));
    // Closing the window without using a button has to behave as Cancel: image restored, drawing
    // mode off and no undo step.
    CloseFromWindowManager(panel);
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(scene->drawingMode, 0);
    EXPECT_EQ(UndoCount(), 0);
}

// ---- photo frame ----------------------------------------------------------------

TEST_F(GeometryPanelTest, FrameDefaultsFollowTheImageSize)
{
    struct Case {
        int width, height, inner, middle, outer;
    };
    int n = 0;
    // The longer side decides, with limits that belong to the smaller class: 1500 still gives the
    // thin bands and 1501 the next ones, 4000 the middle ones and 4001 the widest. The image 10
    // wide and 4000 high shows that the height counts as well.
    for (const Case c : {Case{1000, 800, 6, 3, 10}, Case{1500, 10, 6, 3, 10}, Case{1501, 10, 20, 12, 30},
                         Case{10, 4000, 20, 12, 30}, Case{4001, 10, 40, 25, 60}}) {
        // Each case gets its own file name through the counter. Rows come first in cv::Mat, so the
        // height is passed before the width.
        ASSERT_TRUE(LoadImage(cv::Mat(c.height, c.width, CV_8UC1, cv::Scalar(90)),
                              QStringLiteral("frame%1.png").arg(++n)));
        userWidgets* panel = OpenPanel("on_action_AddFrame_triggered");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->frameInner->value(), c.inner) << c.width;
        EXPECT_EQ(panel->frameMiddle->value(), c.middle) << c.width;
        EXPECT_EQ(panel->frameOuter->value(), c.outer) << c.width;
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed());
    }
}

TEST_F(GeometryPanelTest, FrameBandsAreAddedOnApplyOnly)
{
    const cv::Mat opening = Ramp(1000, 800, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_action_AddFrame_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->frameModel->currentText(), QStringLiteral("0 :   Black All"));
    EXPECT_TRUE(panel->frameTop->isChecked());
    EXPECT_EQ(panel->frameFactor->text(), QStringLiteral("1 X "));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    // Nothing is computed before "Apply".
    panel->frameInner->setValue(8);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    panel->frameInner->setValue(6);

    Click(panel, QStringLiteral("Apply"));
    // The bands are 6 + 3 + 10 = 19 pixels on each side, so 1000 x 800 grows by 38 both ways and
    // the image starts at (19, 19).
    ASSERT_EQ(Current().size(), cv::Size(1038, 838));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(19, 19, 1000, 800)), opening));
    EXPECT_EQ(cv::countNonZero(Current()(cv::Rect(0, 0, 1038, 19)).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(Current()(cv::Rect(1019, 0, 19, 838)).reshape(1)), 0);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_EQ(window->GetOpenedStream()->width, 1038);

    // Factor 3 and a 50-pixel band below: bands 18, 9, 30 and 150 below.
    panel->frameFactor->setValue(3);
    panel->frameArea->setValue(50);
    QTest::mouseClick(panel->frameBottom, Qt::LeftButton);
    panel->frameModel->setCurrentIndex(1);
    Click(panel, QStringLiteral("Apply"));
    const cv::Mat once = Current().clone();
    ASSERT_EQ(once.size(), cv::Size(1114, 1064));
    EXPECT_TRUE(Calculate::Mat_IsEqual(once(cv::Rect(57, 57, 1000, 800)), opening));
    // Row 1063 is the last one, in the part below the picture, and is white with this model.
    EXPECT_EQ(once.at<cv::Vec3b>(1063, 500), cv::Vec3b(255, 255, 255));
    // Applying twice must not put a frame around the frame: the work starts from the opening
    // image, so the size stays the same.
    Click(panel, QStringLiteral("Apply"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), once));

    // Nothing to add: the opening image and OK off.
    for (QSpinBox* box : {panel->frameInner, panel->frameMiddle, panel->frameOuter, panel->frameArea})
        box->setValue(0);
    Click(panel, QStringLiteral("Apply"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());

    // Reset: the widths of the opening, the first model, factor 1, "Top".
    panel->frameModel->setCurrentIndex(4);
    Click(panel, QStringLiteral("Reset"));
    EXPECT_EQ(panel->frameModel->currentIndex(), 0);
    EXPECT_EQ(panel->frameInner->value(), 6);
    EXPECT_EQ(panel->frameOuter->value(), 10);
    EXPECT_EQ(panel->frameFactor->value(), 1);
    EXPECT_TRUE(panel->frameTop->isChecked());

    // Only an area, with "Top": a band of 50 above.
    for (QSpinBox* box : {panel->frameInner, panel->frameMiddle, panel->frameOuter})
        box->setValue(0);
    panel->frameArea->setValue(50);
    Click(panel, QStringLiteral("Apply"));
    // Without bands the width stays 1000 and the 50 rows go above the image, which therefore
    // starts at y = 50. The factor is back at 1 after Reset.
    ASSERT_EQ(Current().size(), cv::Size(1000, 850));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(0, 50, 1000, 800)), opening));
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Frame added !"));
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(window->GetOpenedStream()->height, 850);
}

TEST_F(GeometryPanelTest, FrameModelOfSixteenBitsAndCancel)
{
    const cv::Mat opening(40, 50, CV_16UC1, cv::Scalar(1000));
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_action_AddFrame_triggered");
    ASSERT_NE(panel, nullptr);
    panel->frameModel->setCurrentIndex(3);
    Click(panel, QStringLiteral("Apply"));
    // The default bands add 2 x 19 to both sides: 50 + 38 is 88 and 40 + 38 is 78.
    ASSERT_EQ(Current().size(), cv::Size(88, 78));
    // Outer 10, middle 3, inner 6 from the edge inwards.
    EXPECT_EQ(Current().at<ushort>(0, 0), 0);
    // On the diagonal, 0 to 9 is the outer band, 10 to 12 the middle one, 13 to 18 the inner one,
    // and the image begins at 19. White has to be 65535 here, as 255 would be almost black in 16
    // bits.
    EXPECT_EQ(Current().at<ushort>(11, 11), 65535);
    EXPECT_EQ(Current().at<ushort>(15, 15), 0);
    EXPECT_EQ(Current().at<ushort>(19, 19), 1000);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(UndoCount(), 0);
}

// ---- copy -----------------------------------------------------------------------

TEST_F(GeometryPanelTest, CopyTheWholeImageOrADrawnRectangle)
{
    const cv::Mat opening = Ramp(1000, 800, CV_8UC3);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionCopy_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Copy an Image or ROI "));
    // The limits count from 1, so the whole image is columns 1 to 1000 and rows 1 to 800.
    EXPECT_EQ(panel->limitFirstColumn->value(), 1);
    EXPECT_EQ(panel->limitLastColumn->value(), 1000);
    EXPECT_EQ(panel->limitLastRow->value(), 800);
    EXPECT_EQ(panel->copyStep->value(), 5);
    EXPECT_EQ(panel->limitFirstRow->singleStep(), 5);
    EXPECT_EQ(panel->copySize->text(), QStringLiteral("W x H :  1000  x  800 pixels"));
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("OK :    Copy done :    1000  x  800 pixels   ( use  Paste  in menu  Edit )"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(window->CopyBuffer(), opening));
    // Copying changes the buffer and not the image, so no undo step may appear.
    EXPECT_EQ(UndoCount(), 0);

    // A drawn rectangle becomes the limits; Ok copies exactly it.
    panel = OpenPanel("on_actionCopy_triggered");
    ASSERT_NE(panel, nullptr);
    Scene* scene = window->GetScene();
    scene->selection = QRectF(100, 50, 200, 150);
    emit scene->signal_RectDrawingFinishedByUser();
    EXPECT_EQ(panel->limitFirstColumn->value(), 101);
    EXPECT_EQ(panel->limitLastColumn->value(), 300);
    EXPECT_EQ(panel->limitFirstRow->value(), 51);
    EXPECT_EQ(panel->limitLastRow->value(), 200);
    // The label for a drawn rectangle has two spaces before the last word, the one for the whole
    // image has one.
    EXPECT_EQ(panel->copySize->text(), QStringLiteral("W x H :  200  x  150  pixels"));
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    const cv::Rect rect(100, 50, 200, 150);
    EXPECT_TRUE(Calculate::Mat_IsEqual(window->CopyBuffer(), opening(rect)));
    // The buffer is the copy's own: filling the image leaves it.
    window->GetOpenedStream()->currentImage.setTo(cv::Scalar::all(7));
    EXPECT_TRUE(Calculate::Mat_IsEqual(window->CopyBuffer(), opening(rect)));
}

TEST_F(GeometryPanelTest, CopyLimitsTypedEitherWayCancelAndReselect)
{
    const cv::Mat opening = Ramp(400, 300);
    ASSERT_TRUE(LoadImage(opening));
    Scene* scene = window->GetScene();
    // A selection at opening is taken over.
    ASSERT_TRUE(scene->SetROI(cv::Rect(10, 20, 30, 40)));
    userWidgets* panel = OpenPanel("on_actionCopy_triggered");
    ASSERT_NE(panel, nullptr);
    // The limits come from the rectangle (10, 20, 30, 40): the first column is 10 + 1 and the last
    // row 20 + 40. Opening the panel must leave the selection itself as it was.
    EXPECT_EQ(panel->limitFirstColumn->value(), 11);
    EXPECT_EQ(panel->limitLastRow->value(), 60);
    cv::Rect selected;
    ASSERT_TRUE(scene->GetROI(selected));
    EXPECT_EQ(selected, cv::Rect(10, 20, 30, 40));

    // Back to the whole 400 x 300 image, so that the two typed columns alone shape the selection.
    Click(panel, QStringLiteral("SelectAll"));
    Type(panel->limitFirstColumn, QStringLiteral("300"));
    Type(panel->limitLastColumn, QStringLiteral("101"));
    ASSERT_TRUE(scene->GetROI(selected));
    // Typed as 300 and 101, the columns are put in order and start at 100 counted from 0. The
    // scene's selection follows the limits at once, before Ok.
    EXPECT_EQ(selected, cv::Rect(100, 0, 200, 300));
    EXPECT_EQ(panel->copySize->text(), QStringLiteral("W x H :  200  x  300 pixels"));
    panel->copyStep->setValue(7);
    EXPECT_EQ(panel->limitLastColumn->singleStep(), 7);

    // Without a selection Ok empties the buffer and stays open.
    window->CopyBuffer() = opening.clone();
    scene->ClearROI();
    Click(panel, QStringLiteral("Ok"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning   --->  reselect !"));
    EXPECT_TRUE(window->CopyBuffer().empty());
    ASSERT_FALSE(window->toolPanel.isNull());

    // Cancel keeps the buffer and a smaller selection; the whole frame goes.
    window->CopyBuffer() = opening(cv::Rect(0, 0, 5, 5)).clone();
    Click(panel, QStringLiteral("SelectAll"));
    // The selection is now 400 x 100, smaller than the frame, and survives Cancel. After the
    // second opening it covers the whole frame, and Cancel then removes it, so GetROI() returns
    // false.
    Type(panel->limitLastRow, QStringLiteral("100"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Copy Cancelled"));
    EXPECT_EQ(window->CopyBuffer().size(), cv::Size(5, 5));
    EXPECT_TRUE(scene->GetROI(selected));
    panel = OpenPanel("on_actionCopy_triggered");
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("SelectAll"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_FALSE(scene->GetROI(selected));
    EXPECT_EQ(window->CopyBuffer().size(), cv::Size(5, 5));
}

TEST_F(GeometryPanelTest, ShiftCOpensTheCopy)
{
    ASSERT_TRUE(LoadImage(Ramp(40, 30)));
    QShortcut* shiftC = nullptr;
    // The search is limited to the direct children of the window, so shortcuts that belong to
    // widgets inside it are not considered.
    for (QShortcut* shortcut : window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (shortcut->key() == QKeySequence(QStringLiteral("Shift+C")))
            shiftC = shortcut;
    ASSERT_NE(shiftC, nullptr);
    // Emitting the signal tests what the shortcut is connected to without depending on keyboard
    // focus or an active window.
    emit shiftC->activated();
    auto* panel = qobject_cast<userWidgets*>(window->toolPanel.data());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Copy an Image or ROI "));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

// ---- what is drawn on screen -----------------------------------------------------------

TEST_F(GeometryPanelTest, X11_GeometryPanelCaptionsFit)
{
    // Widths of text depend on the platform's fonts, so elsewhere the test is skipped and does not
    // report a failure.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Done before the panels are opened, so that the captions are measured with the look the
    // application uses.
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(Ramp(96, 64, CV_8UC3)));
    // With VMQ_GRAB_DIR set, each panel and the main window are saved there.
    const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
    for (const char* slot :
         {"on_actionResize_triggered", "on_actionResize_wIdth_height_triggered", "on_actionCrop_triggered",
          "on_actionRotate_triggered", "on_actionTranslate_triggered", "on_actionBinning_triggered",
          "on_actionDuplicate_pixels_triggered", "on_actionWorking_Area_triggered",
          "on_actionRotate_with_Line_triggered", "on_action_AddFrame_triggered", "on_actionCopy_triggered"}) {
        userWidgets* panel = OpenPanel(slot);
        ASSERT_NE(panel, nullptr) << slot;
        // The captions are measured once the panel is on screen, as its layout may not be final
        // before that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel)) << slot;
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(panel, 0, &walked);
        // Guards against an empty check: with no captions visited, the list of overflows would be
        // empty too and the test would pass.
        EXPECT_GE(walked, 3) << slot;
        EXPECT_TRUE(overflows.isEmpty()) << slot << ": " << Captions_Describe(overflows).toStdString();
        if (!grabs.isEmpty()) {
            // The slot name becomes the start of the file name, so the pictures of different
            // panels do not overwrite one another.
            const QString base = grabs + QLatin1Char('/') + QString::fromLatin1(slot);
            panel->grab().save(base + QStringLiteral("_panel.png"));
            window->grab().save(base + QStringLiteral("_main.png"));
        }
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed()) << slot;
    }
}
