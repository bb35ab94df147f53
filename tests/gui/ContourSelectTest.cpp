/*
 * Drives the contour editor and the dialog opened beside it through real clicks, keys and scene
 * mouse events, then checks the window's image, mask, log and undo history. The usual path is:
 * load an image, open both dialogs through the local-adjustment box, draw a contour, press Process
 * so that the window stores a mask and its rectangle, and read the image that the fill or sharpen
 * dialog computes from them. Modal boxes are answered by steps scripted before the click that
 * raises them. Further tests push contour files of extreme size or content through the load button
 * and compare the overlay's drawing pixel by pixel.
 */
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtMath>
#include <QtTest/QTest>
#include <algorithm>
#include <climits>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Contour.h"
#include "calculate/Calculate_ContourMask.h"
#include "dialogs/ContourSelect.h"
#include "dialogs/DialogSharpen.h"
#include "dialogs/contoursfill.h"
#include "io/ContoursFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "ui_ContourSelect.h"
#include "ui_DialogSharpen.h"
#include "ui_contoursfill.h"
#include "view/Scene.h"

namespace {

// Corners run from the top left through the top right, without repeating the first point at the
// end. The far corners lie at x + w and y + h, so a square at 10 of size 20 has vertices at 10 and
// 30.
Calculate::ContourF ContourSelectSquare(double x, double y, double w, double h)
{
    return {QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h)};
}

// Enters n into the size box of Expand and Contract.
ModalScript::Step ContourSelectEnterSize(int n)
{
    // n is captured by value because the step runs later, once the box is up. The accept is queued
    // so that the box closes after this step has returned; a box of another kind is left
    // unanswered.
    return [n](QWidget* box) {
        auto* input = qobject_cast<QInputDialog*>(box);
        if (!input)
            return;
        input->setIntValue(n);
        QMetaObject::invokeMethod(input, "accept", Qt::QueuedConnection);
    };
}

// The values form a slope without noise: from 1000 to 5532 at the default size and up to 58552 at
// 1200 x 1200, so they neither reach 0 nor wrap in 16 bits. Tests can therefore tell a blackened
// or whitened pixel from an untouched one.
cv::Mat ContourSelectGrey16(int rows = 80, int cols = 100)
{
    cv::Mat image(rows, cols, CV_16UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<ushort>(y, x) = ushort(1000 + 37 * x + 11 * y);
    return image;
}

// The accessors look the dialogs up in the window at each call, since these come and go during a
// test. E() and F() dereference the result unchecked, so a test first asserts that OpenWith gave
// an editor. Fill() is null under "Process 1", where the window's dialog is a DialogSharpen and
// the cast fails.
class ContourSelectTest : public PanelTest
{
protected:
    // The local-adjustment action answered with process ("Process 1" or "Process 2").
    ContourSelect* OpenWith(const QString& process)
    {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After the answer "Cancel" the lookup below gives null, which is what
        // the caller checks.
        EXPECT_TRUE(RunWith({ClickButton(process)}, [this] { window->LocalAdjust_triggered(); }));
        return Editor();
    }
    ContourSelect* Editor() const { return qobject_cast<ContourSelect*>(window->ContourTool().data()); }
    contoursfill* Fill() const { return qobject_cast<contoursfill*>(window->LocalAdjustWindow().data()); }
    Ui::ContourSelect* E() const { return Editor()->Form(); }
    Ui::contoursfill* F() const { return Fill()->Form(); }

    void Press(const QPointF& p)
    {
        SceneMouse(QEvent::GraphicsSceneMousePress, p);
        SceneMouse(QEvent::GraphicsSceneMouseRelease, p);
    }
    // Presses at every point, double-clicks at the last and answers the box with answer.
    bool Draw(const Calculate::ContourF& points, const QString& answer = QStringLiteral("Contour"))
    {
        // The double-click repeats the position of the last press and brings up the box, yet the
        // stored contour holds exactly the given points: no extra vertex comes from it. The list
        // must not be empty, since its last point is read.
        return RunWith({ClickButton(answer)}, [&] {
            for (const QPointF& p : points)
                Press(p);
            SceneMouse(QEvent::GraphicsSceneMouseDoubleClick, points.back());
        });
    }
    int SelectedIndex() const
    {
        // Stops at the first selected contour and gives -1 for none, so a second selected one
        // would go unnoticed here.
        const auto& list = Editor()->Contours();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].selected)
                return int(i);
        return -1;
    }
    bool Resize(QPushButton* button, int n)
    {
        return RunWith({ContourSelectEnterSize(n)}, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    }
    bool WaitGone(QPointer<QWidget> w)
    {
        // The QPointer turns null when the window is deleted, so a window that is destroyed on
        // closing and one that is merely hidden both count as gone. Waiting runs the event loop,
        // which deferred deletion needs.
        return QTest::qWaitFor([&] { return w.isNull() || !w->isVisible(); });
    }
};

} // namespace

TEST_F(ContourSelectTest, LocalAdjustBoxOpensTheFillDialogThenTheEditor)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    // Called directly, with no fill or sharpen dialog present: the editor depends on one and has
    // to refuse with a log line.
    window->ContourSelect_OpenDialog();
    EXPECT_TRUE(window->ContourTool().isNull());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  No process dialog opened !")));
    EXPECT_EQ(OpenWith(QStringLiteral("Cancel")), nullptr);
    EXPECT_TRUE(window->LocalAdjustWindow().isNull());

    ContourSelect* editor = OpenWith(QStringLiteral("Process 2"));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(Fill(), nullptr);
    EXPECT_TRUE(Fill()->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Local processing : create Contours"));
    EXPECT_EQ(window->GetScene()->drawingMode, SceneDrawingMode::Contour);
    EXPECT_EQ(LogLines().first(),
              QStringLiteral("Purpose : create one or more Contours as selection areas for local processing"));
    EXPECT_EQ(LogLines().size(), 6);
    EXPECT_FALSE(window->GetOpenedStream()->secondImage.empty());

    // Escape does nothing; Cancel closes the editor and with it the fill dialog.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible());
    // Held before the click, because Fill() would look the dialog up anew and could no longer find
    // it after closing.
    QPointer<QWidget> fill = Fill();
    QTest::mouseClick(E()->pushButton_Cancel, Qt::LeftButton);
    EXPECT_TRUE(WaitGone(editor));
    EXPECT_TRUE(WaitGone(fill));
    // The scene has to leave contour drawing with the editor, or later mouse presses would still
    // set contour points.
    EXPECT_EQ(window->GetScene()->drawingMode, SceneDrawingMode::Rect);
}

TEST_F(ContourSelectTest, DefineTheContourThickStrokesAndCancel)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);

    // Two points: only the thickness buttons.
    bool contourEnabled = true;
    // Reads the button while the box is up and only then presses "T 5", which ends it. As
    // contourEnabled starts out true, a box without a "Contour" button fails the check as well.
    ModalScript::Step look = [&](QWidget* box) {
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("Contour"))
                contourEnabled = b->isEnabled();
        ClickButton(QStringLiteral("T 5"))(box);
    };
    ASSERT_TRUE(RunWith({look}, [&] {
        Press(QPointF(20.5, 40.5));
        Press(QPointF(70.5, 40.5));
        SceneMouse(QEvent::GraphicsSceneMouseDoubleClick, QPointF(70.5, 40.5));
    }));
    EXPECT_FALSE(contourEnabled);
    ASSERT_EQ(Editor()->Contours().size(), 1u);
    cv::RotatedRect box;
    // The line runs from x = 20.5 to 70.5, which is 50 long. Drawn 5 thick it gains about 2.5 at
    // both ends, so the enclosing box is near 55 by 5. The box may be turned, hence the comparison
    // of shorter and longer side instead of width and height.
    ASSERT_TRUE(Calculate::Contour_MinAreaRect(Editor()->Contours()[0].points, box, 1.0));
    EXPECT_NEAR(std::min(box.size.width, box.size.height), 5.0, 2.0);
    EXPECT_NEAR(std::max(box.size.width, box.size.height), 55.0, 2.0);

    // Cancelling drops the points just drawn, so the next drawing starts from nothing, but keeps
    // the stroke accepted before.
    ASSERT_TRUE(Draw(ContourSelectSquare(10, 10, 20, 20), QStringLiteral("Cancel")));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Operation is aborted !  You can redraw..."));
    EXPECT_EQ(Editor()->Contours().size(), 1u);
    EXPECT_TRUE(window->GetScene()->contourPoints.empty());
}

TEST_F(ContourSelectTest, DeleteKeyDropsTheLastPoint)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ContourSelect* editor = OpenWith(QStringLiteral("Process 2"));
    ASSERT_NE(editor, nullptr);
    for (const QPointF& p : {QPointF(10, 10), QPointF(40, 10), QPointF(40, 30)})
        Press(p);
    ASSERT_EQ(window->GetScene()->contourPoints.size(), 3u);
    // The key goes to the editor while the points live in the scene, so this covers the way
    // between the two. Of the three points the last, (40, 30), goes and (40, 10) becomes the end.
    QTest::keyClick(editor, Qt::Key_Delete);
    ASSERT_EQ(window->GetScene()->contourPoints.size(), 2u);
    EXPECT_EQ(window->GetScene()->contourPoints.back(), QPointF(40, 10));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(window->GetScene()->contourPoints.size(), 2u);
}

TEST_F(ContourSelectTest, SelectCyclesDoneDeleteAndResetAll)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    QTest::mouseClick(E()->pushButton_SelectContour, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   no contour defined !"));
    // The squares start at x = 5, 35 and 65 and are 20 wide, so they do not touch and the last
    // ends at 85, inside the 100 columns.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(Draw(ContourSelectSquare(5 + 30 * k, 10, 20, 20)));
    ASSERT_EQ(Editor()->Contours().size(), 3u);

    // Four presses over three contours: the fourth wraps round to the first.
    for (int expected : {0, 1, 2, 0}) {
        QTest::mouseClick(E()->pushButton_SelectContour, Qt::LeftButton);
        EXPECT_EQ(SelectedIndex(), expected);
    }
    // Selecting changes what a press in the scene means, from adding a vertex to picking a
    // position. Done has to undo both the selection and the mode, or no new contour could be
    // drawn.
    EXPECT_EQ(window->GetScene()->drawingMode, SceneDrawingMode::ClickPosition);
    QTest::mouseClick(E()->pushButton_ContourDone, Qt::LeftButton);
    EXPECT_EQ(SelectedIndex(), -1);
    EXPECT_EQ(window->GetScene()->drawingMode, SceneDrawingMode::Contour);
    QTest::mouseClick(E()->pushButton_DeleteContour, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  select a Contour to delete !"));

    // A mask has to exist before the deletions; otherwise finding it empty after the last one
    // would prove nothing.
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    EXPECT_FALSE(window->ContourMask().empty());
    // A contour is selected afresh before each deletion, since deleting acts on the selection.
    // With 2, 1 and then 0 left, the last round also has to clear the stored mask: it would
    // describe contours that are gone.
    for (size_t left : {2u, 1u, 0u}) {
        QTest::mouseClick(E()->pushButton_SelectContour, Qt::LeftButton);
        QTest::mouseClick(E()->pushButton_DeleteContour, Qt::LeftButton);
        EXPECT_EQ(Editor()->Contours().size(), left);
    }
    EXPECT_TRUE(window->ContourMask().empty());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   no Contour defined  or  click ' Update Process ' once !"));

    ASSERT_TRUE(Draw(ContourSelectSquare(5, 10, 20, 20)));
    // 9 and the ticked box both differ from the defaults, so the reset to 4 and to unticked can be
    // seen.
    E()->spinBox_gradual->setValue(9);
    QTest::mouseClick(E()->checkBox_InvertSelections, Qt::LeftButton);
    EXPECT_FALSE(Editor()->ContoursAreSelections());
    QTest::mouseClick(E()->pushButton_Reset, Qt::LeftButton);
    EXPECT_TRUE(Editor()->Contours().empty());
    EXPECT_EQ(E()->spinBox_gradual->value(), 4);
    EXPECT_FALSE(E()->checkBox_InvertSelections->isChecked());
    EXPECT_TRUE(Editor()->ContoursAreSelections());
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Reset done :   parameters resetted and Contours removed !"));
}

TEST_F(ContourSelectTest, AdjustmentsOfTheSelectedContour)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    const Calculate::ContourF triangle = {QPointF(10, 10), QPointF(30, 12), QPointF(18, 30)};
    ASSERT_TRUE(Draw(triangle));
    QTest::mouseClick(E()->pushButton_SelectContour, Qt::LeftButton);

    // "Remove a Point" on a triangle: nothing at all.
    QTest::mouseClick(E()->radioButton_RemovePoint, Qt::LeftButton);
    // The log is kept to show that the refused actions write nothing, and not just that the points
    // stay. Three points are the fewest that enclose an area, so none can be given up.
    const QStringList before = LogLines();
    Press(QPointF(10, 10));
    EXPECT_EQ(Editor()->Contours()[0].points, triangle);
    EXPECT_EQ(LogLines(), before);
    EXPECT_TRUE(E()->radioButton_RemovePoint->isChecked());

    // A move that would leave the image: nothing, no message.
    E()->spinBox_moveStep->setValue(25);
    // The leftmost vertex is at x = 10, so a step of 25 would put it at -15.
    QTest::mouseClick(E()->pushButton_Left, Qt::LeftButton);
    EXPECT_EQ(Editor()->Contours()[0].points, triangle);
    EXPECT_EQ(LogLines(), before);
    QTest::mouseClick(E()->pushButton_DeleteContour, Qt::LeftButton);

    // Expand 5 then Contract 3 is Expand 2.
    const Calculate::ContourF square = ContourSelectSquare(30, 25, 30, 24);
    // The square spans 30 to 60 by 25 to 49, which leaves room for the small steps below but not
    // for the large one.
    ASSERT_TRUE(Draw(square));
    QTest::mouseClick(E()->pushButton_SelectContour, Qt::LeftButton);
    // The sizes add up to a net 5 - 3 = 2, and the outline is worked out from the drawn square
    // again. Resizing the result of the step before would approximate twice and could drift away
    // from the single step.
    ASSERT_TRUE(Resize(E()->pushButton_Expand, 5));
    ASSERT_TRUE(Resize(E()->pushButton_Contract, 3));
    const Calculate::ContourF twoSteps = Editor()->Contours()[0].points;
    // The expected outline takes the same two stages at once: grow by 2, false being the growing
    // direction here, then thin out the vertices of the closed polygon.
    const Calculate::ContourF once =
        Calculate::Contour_ApproxPoly(Calculate::Contour_ExpandOrContract(square, false, 2), 1.0, true);
    EXPECT_EQ(twoSteps, once);
    EXPECT_NE(twoSteps, square);

    // Too large near the border: refused, and the next step starts from the accepted state.
    ASSERT_TRUE(Resize(E()->pushButton_Expand, 50));
    // A total of 2 + 50 would move the left side from 30 to about -22.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  Contour not modified  -->  is outside image ! "));
    EXPECT_EQ(Editor()->Contours()[0].points, twoSteps);
    // The refused 50 must not stay in the running total: 2 + 1 gives the 3 expected below.
    ASSERT_TRUE(Resize(E()->pushButton_Expand, 1));
    EXPECT_EQ(Editor()->Contours()[0].points,
              Calculate::Contour_ApproxPoly(Calculate::Contour_ExpandOrContract(square, false, 3), 1.0, true));

    // "to Circle": the enclosing circle's radius sets the point count.
    const std::pair<double, int> circles[] = {{4.5, 6}, {17.9, 17}, {38, 30}};
    // The expected counts fit the whole part of the radius held between 6 and 30: 17.9 gives 17,
    // while 4.5 is raised to 6 and 38 lowered to 30. The largest circle still fits the image, as
    // it covers rows 2 to 78 around the centre at 40.
    for (const auto& [radius, count] : circles) {
        // Removes the contour left selected by the previous round, so the new one has index 0.
        // This needs "to Circle" to keep its contour selected, which the end of the loop checks.
        QTest::mouseClick(E()->pushButton_DeleteContour, Qt::LeftButton);
        // The enclosing circle passes through the corners, and half the diagonal of a square is
        // its half side times the root of 2. Dividing by that root gives a square whose enclosing
        // circle has the wanted radius.
        const double half = radius / std::sqrt(2.0);
        ASSERT_TRUE(Draw(ContourSelectSquare(50 - half, 40 - half, 2 * half, 2 * half)));
        QTest::mouseClick(E()->pushButton_SelectContour, Qt::LeftButton);
        QTest::mouseClick(E()->pushButton_CreateCircle, Qt::LeftButton);
        EXPECT_EQ(Editor()->Contours()[0].points.size(), count) << radius;
        EXPECT_EQ(SelectedIndex(), 0);
    }
}

TEST_F(ContourSelectTest, ProcessStoresTheMaskOrKeepsThePreviousOne)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    // With nothing drawn, Process warns and must not store a mask, not even a blank one.
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   no Contour defined to Process !"));
    EXPECT_TRUE(window->ContourMask().empty());

    ASSERT_TRUE(Draw(ContourSelectSquare(20.2, 15.7, 30, 25)));
    // Without a gradual edge the mask is hard, so values between 0 and 255 would be a mistake; the
    // count below looks for them.
    E()->spinBox_gradual->setValue(0);
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    const cv::Mat mask = window->ContourMask();
    // The sides at 20.2 and 50.2 round to columns 20 and 50, those at 15.7 and 40.7 to rows 16 and
    // 41. The rectangle begins one pixel earlier, at (19, 15), and its last column and row are 50
    // and 41, which makes it 32 by 27.
    EXPECT_EQ(window->ContourRect(), cv::Rect(19, 15, 32, 27));
    ASSERT_EQ(mask.size(), cv::Size(32, 27));
    EXPECT_EQ(cv::countNonZero((mask != 0) & (mask != 255)), 0);

    QTest::mouseClick(E()->checkBox_InvertSelections, Qt::LeftButton);
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    // Inverted, the area to process surrounds the contour, so the rectangle grows to the whole
    // image and the mask is 0 inside the square and 255 outside.
    EXPECT_EQ(window->ContourRect(), cv::Rect(0, 0, 100, 80));
    EXPECT_EQ(window->ContourMask().at<uchar>(30, 30), 0);
    EXPECT_EQ(window->ContourMask().at<uchar>(70, 90), 255);

    // "Show" held: the unprocessed (here inner) areas darkened, released: the image again.
    QTest::mousePress(E()->pushButton_ShowMask, Qt::LeftButton);
    QImage shown = window->GetOpenedStream()->displayPixmap.toImage();
    EXPECT_EQ(qGray(shown.pixel(30, 30)), 0);
    // QImage::pixel takes x before y while cv::Mat::at takes the row first, so this is the same
    // outer point as (70, 90) above.
    EXPECT_GT(qGray(shown.pixel(90, 70)), 0);
    QTest::mouseRelease(E()->pushButton_ShowMask, Qt::LeftButton);
    shown = window->GetOpenedStream()->displayPixmap.toImage();
    EXPECT_GT(qGray(shown.pixel(30, 30)), 0);
}

TEST_F(ContourSelectTest, TinyImageKeepsTheStoredMask)
{
    // Rows come first: the image is 50 high and just 9 wide. The triangle drawn below lies inside
    // it, so the failure comes from making the mask and not from the contour.
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(50, 9), QStringLiteral("tiny.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    const cv::Mat kept(4, 4, CV_8UC1, cv::Scalar(255));
    // A mask is planted by hand so that there is something to lose when Process fails. Comparing
    // data pointers at the end shows that it is the same buffer and not a new one with equal
    // content.
    window->ContourMask() = kept;
    window->ContourRect() = cv::Rect(1, 1, 4, 4);
    ASSERT_TRUE(Draw({QPointF(1, 1), QPointF(7, 2), QPointF(4, 30)}));
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   102   in CreateMask !"));
    EXPECT_EQ(window->ContourMask().data, kept.data);
}

// ---------------------------------------------------------------------------
// The fill and blur dialog

TEST_F(ContourSelectTest, FillWhiteAndHalfOpacityOnSixteenBits)
{
    const cv::Mat grey = ContourSelectGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    ASSERT_TRUE(Draw(ContourSelectSquare(30, 20, 40, 30)));
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    EXPECT_TRUE(TestImage_Same(Current(), grey));  // blur 0, gain 1: nothing to do
    // Ok stays off while the image equals the initial one, since there would be no change to
    // accept.
    EXPECT_FALSE(F()->pushButton_Ok->isEnabled());

    QTest::mouseClick(F()->radioButton_Fill, Qt::LeftButton);
    EXPECT_TRUE(F()->groupBox_Fill->isEnabled());
    QTest::mouseClick(F()->pushButton_White, Qt::LeftButton);
    // The edge width is left at its default, so the mask may hold values between 0 and 255 and the
    // expected image has to be blended pixel by pixel.
    const cv::Rect rect = window->ContourRect();
    const cv::Mat mask = window->ContourMask();
    cv::Mat expected = grey.clone(), m, s;
    mask.convertTo(m, CV_32F, 1.0 / 255);
    grey(rect).convertTo(s, CV_32F);
    // White in 16 bits is 65535, and the mask weight moves the source towards it: weight 0 keeps
    // the source and 1 gives white. With a mask value of 51 the weight is 0.2, so 5000 becomes
    // 5000 + 0.2 * 60535 = 17107.
    const cv::Mat blend = s + m.mul(65535.0 - s);
    // A header onto part of expected, not a copy. The conversion below writes through it because
    // size and type already match; with another type it would allocate a new buffer and leave
    // expected unchanged.
    cv::Mat inside = expected(rect);
    blend.convertTo(inside, CV_16U);
    EXPECT_LE(TestImage_MaxDiff(Current(), expected), 1.0);
    // Row 35, column 50 is the centre of the square, far enough from the edge for full white.
    EXPECT_EQ(Current().at<ushort>(35, 50), 65535);
    EXPECT_EQ(Current().at<ushort>(2, 2), grey.at<ushort>(2, 2));
    EXPECT_TRUE(F()->pushButton_Ok->isEnabled());
    EXPECT_TRUE(F()->checkBox_preview->isEnabled());

    F()->spinBox_Opacity->setValue(50);
    // The source there is 1000 + 37 * 50 + 11 * 35 = 3235, so half opacity gives 34385.
    EXPECT_NEAR(Current().at<ushort>(35, 50), (grey.at<ushort>(35, 50) + 65535) / 2.0, 1.0);

    // Preview off: the initial image shown, Ok off; on again: the result.
    QTest::mouseClick(F()->checkBox_preview, Qt::LeftButton);
    // With the preview off the image on show is not the result, so it cannot be accepted.
    EXPECT_FALSE(F()->pushButton_Ok->isEnabled());
    QTest::mouseClick(F()->checkBox_preview, Qt::LeftButton);
    EXPECT_TRUE(F()->pushButton_Ok->isEnabled());

    // Cancel: exactly the initial image, the mask emptied, the editor closed.
    QPointer<QWidget> editor = Editor();
    QPointer<QWidget> fill = Fill();
    QTest::mouseClick(F()->pushButton_Cancel, Qt::LeftButton);
    EXPECT_TRUE(WaitGone(fill));
    EXPECT_TRUE(WaitGone(editor));
    EXPECT_TRUE(TestImage_Same(Current(), grey));
    EXPECT_TRUE(window->ContourMask().empty());
    // A cancelled fill must not leave a step behind that undo would offer.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(ContourSelectTest, GreyFillUsesTheLightnessAndGainSaturatesInsideOnly)
{
    const cv::Mat grey(60, 60, CV_8UC1, cv::Scalar(200));
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.png")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    ASSERT_TRUE(Draw(ContourSelectSquare(15, 15, 30, 30)));
    E()->spinBox_gradual->setValue(0);
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);

    QTest::mouseClick(F()->radioButton_Fill, Qt::LeftButton);
    // Raising red takes green along, so green and blue are set back to 0 afterwards to reach pure
    // red.
    F()->spinBox_Red->setValue(255);
    EXPECT_EQ(F()->spinBox_Green->value(), 255);
    F()->spinBox_Green->setValue(0);
    F()->spinBox_Blue->setValue(0);
    // Lightness is the mean of the largest and the smallest channel: (255 + 0) / 2 = 127.5,
    // rounded to 128. A weighted grey of pure red would be about 76, so the two cannot be
    // confused.
    EXPECT_EQ(Current().at<uchar>(30, 30), 128);
    EXPECT_EQ(Current().at<uchar>(5, 5), 200);

    QTest::mouseClick(F()->radioButton_Blur, Qt::LeftButton);
    F()->doubleSpinBox_gain->setValue(2.0);
    // 200 * 2 = 400 is held at 255 and does not wrap; the pixel outside the contour keeps its 200.
    EXPECT_EQ(Current().at<uchar>(30, 30), 255);
    EXPECT_EQ(Current().at<uchar>(5, 5), 200);

    // Gains to the slider truncate; the slider back to the spin box divides.
    const std::pair<double, int> gains[] = {{1.15, 114}, {0.29, 28}, {2.01, 200}};
    // These gains have no exact binary form: 1.15 * 100 comes out just below 115, 0.29 * 100 just
    // below 29 and 2.01 * 100 just below 201. Dropping the fraction therefore gives one less than
    // expected on paper.
    for (const auto& [gain, slider] : gains) {
        F()->doubleSpinBox_gain->setValue(gain);
        EXPECT_EQ(F()->slider_gain->value(), slider) << gain;
    }
    F()->slider_gain->setValue(115);
    // The slider's 115 has to arrive as 1.15 and stay there; sent back through the truncating
    // direction it would end at 1.14.
    EXPECT_DOUBLE_EQ(F()->doubleSpinBox_gain->value(), 1.15);

    // Ok: one undo step (origin and result), the result kept, the editor closed.
    const cv::Mat result = Current().clone();
    QPointer<QWidget> editor = Editor();
    QTest::mouseClick(F()->pushButton_Ok, Qt::LeftButton);
    EXPECT_TRUE(WaitGone(editor));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(TestImage_Same(Current(), result));
    // Accepting ends the local adjustment as cancelling does: the mask and the second image are
    // given up, and just the result stays.
    EXPECT_TRUE(window->ContourMask().empty());
    EXPECT_TRUE(window->GetOpenedStream()->secondImage.empty());
}

TEST_F(ContourSelectTest, ClosingTheEditorRestoresTheImageAndClosesTheFill)
{
    const cv::Mat grey(60, 60, CV_8UC1, cv::Scalar(90));
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.png")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    ASSERT_TRUE(Draw(ContourSelectSquare(15, 15, 30, 30)));
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    // The changed gain makes the preview differ for sure, as 90 * 1.5 = 135 inside the contour.
    // Without a visible change the restored image at the end would prove nothing.
    F()->spinBox_Prefilter->setValue(20);
    F()->doubleSpinBox_gain->setValue(1.5);
    EXPECT_FALSE(TestImage_Same(Current(), grey));

    // An unreadable file keeps what was loaded.
    const QString bad = folder.path() + QStringLiteral("/bad.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();
    ASSERT_TRUE(RunWith({ChooseFile(bad)}, [&] { QTest::mouseClick(F()->pushButton_LoadFile, Qt::LeftButton); }));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  loading %1").arg(bad)));
    // The second image still holds the opened picture, so the failed load replaced nothing.
    EXPECT_TRUE(TestImage_Same(window->GetOpenedStream()->secondImage, grey));

    QPointer<QWidget> fill = Fill();
    // Cancel is pressed in the editor, not in the fill dialog, and still has to take back the
    // preview that the fill dialog put into the window.
    QTest::mouseClick(E()->pushButton_Cancel, Qt::LeftButton);
    EXPECT_TRUE(WaitGone(fill));
    EXPECT_TRUE(TestImage_Same(Current(), grey));
    EXPECT_TRUE(window->ContourMask().empty());
}

// ---------------------------------------------------------------------------
// Contour files through "Save C" and "Load C"

// Opened with no image, or with no contour yet: a button that cannot act
// opens no dialog and says why in the log.
TEST_F(ContourSelectTest, ButtonsThatCannotActSayWhy)
{
    // No image has been loaded, yet the editor opens; its buttons have to check for one
    // themselves.
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    ASSERT_TRUE(window->GetOpenedStream()->currentImage.empty());
    // The script cancels a dialog that should not appear, so a failure ends in a readable marker
    // and not in a test that hangs. Comparing the whole log with a single line also shows that
    // lines of the press before are gone.
    const auto refusal = [this](QPushButton* button) {
        ModalScript script({CancelDialog()});
        QTest::mouseClick(button, Qt::LeftButton);
        return script.Seen().isEmpty() ? LogLines() : QStringList(QStringLiteral("a dialog opened"));
    };
    const QStringList openAFile{QStringLiteral("Open a file !")};
    EXPECT_EQ(refusal(E()->pushButton_saveContour), openAFile);
    EXPECT_EQ(refusal(E()->pushButton_loadContour), openAFile);
    EXPECT_EQ(refusal(E()->pushButton_ShowMask), openAFile);
    QPointer<QWidget> fill = Fill();
    QTest::mouseClick(E()->pushButton_Cancel, Qt::LeftButton);
    ASSERT_TRUE(WaitGone(Editor()));
    // The fill dialog may already have closed along with the editor, so it is closed by hand only
    // if it still exists. The second half needs to start with neither open.
    if (fill)
        fill->close();
    ASSERT_TRUE(WaitGone(fill));

    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    const QStringList noContour{QStringLiteral("Warning :   no contour defined !")};
    // With an image loaded the next condition is met: there is no contour to save or to show.
    EXPECT_EQ(refusal(E()->pushButton_saveContour), noContour);
    EXPECT_EQ(refusal(E()->pushButton_ShowMask), noContour);
}

TEST_F(ContourSelectTest, SaveAndLoadContourFiles)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    const QString path = folder.path() + QStringLiteral("/c.qc9");

    // No contour: no dialog, no file.
    QTest::mouseClick(E()->pushButton_saveContour, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(Draw(ContourSelectSquare(20, 20, 30, 25)));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(E()->pushButton_saveContour, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Ok :  All Contours are saved in file :   c.qc9"));
    int edge = 0, code = 0;
    bool selections = false;
    Calculate::ContoursF read;
    // The file is read back without the editor, so a mistake shared by its save and load buttons
    // cannot hide. The edge of 4 is the value the editor starts with.
    ASSERT_TRUE(ContoursFile_Read(path, edge, read, selections, code));
    EXPECT_EQ(edge, 4);
    EXPECT_TRUE(selections);
    EXPECT_EQ(read, (Calculate::ContoursF{ContourSelectSquare(20, 20, 30, 25)}));

    // Edge 7, outside processed.
    const QString outside = folder.path() + QStringLiteral("/out.qc9");
    ASSERT_TRUE(ContoursFile_Write({ContourSelectSquare(10, 10, 20, 20)}, outside, 7, false));
    ASSERT_TRUE(RunWith({ChooseFile(outside)}, [&] { QTest::mouseClick(E()->pushButton_loadContour, Qt::LeftButton); }));
    // One contour and not two: loading replaces the one drawn before instead of adding to it.
    ASSERT_EQ(Editor()->Contours().size(), 1u);
    EXPECT_FALSE(Editor()->Contours()[0].selected);
    // The file's edge and direction have to reach the controls too, because the next Process works
    // with them; the yellow style makes the inverted state stand out.
    EXPECT_EQ(E()->spinBox_gradual->value(), 7);
    EXPECT_TRUE(E()->checkBox_InvertSelections->isChecked());
    EXPECT_TRUE(E()->checkBox_InvertSelections->styleSheet().contains(QStringLiteral("255, 255, 0")));
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    // With the outside processed, the small square at 10 to 30 still leads to a rectangle as large
    // as the image.
    EXPECT_EQ(window->ContourRect(), cv::Rect(0, 0, 100, 80));

    // A lone two-point contour: nothing loaded, the counts logged.
    const QString two = folder.path() + QStringLiteral("/two.qc9");
    ASSERT_TRUE(ContoursFile_Write({{QPointF(1, 1), QPointF(9, 9)}}, two, 4, true));
    ASSERT_TRUE(RunWith({ChooseFile(two)}, [&] { QTest::mouseClick(E()->pushButton_loadContour, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :    Contours 0     Not valid 1     Outside of image 0"));
    // The contour loaded from the file before survives the refused one.
    EXPECT_EQ(Editor()->Contours().size(), 1u);

    // Saved on a larger image: outside this one.
    const QString large = folder.path() + QStringLiteral("/large.qc9");
    // The first corner, (80, 60), is inside the 100 x 80 image, but the others reach x = 130 and y
    // = 110. A contour that is partly outside is counted as outside and is not clipped.
    ASSERT_TRUE(ContoursFile_Write({ContourSelectSquare(80, 60, 50, 50)}, large, 4, true));
    ASSERT_TRUE(RunWith({ChooseFile(large)}, [&] { QTest::mouseClick(E()->pushButton_loadContour, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :    Contours 0     Not valid 0     Outside of image 1"));

    const QString empty = folder.path() + QStringLiteral("/headers.qc9");
    // Writes the edge and the direction but no contour, a well-formed file with nothing to load.
    ASSERT_TRUE(ContoursFile_Write({}, empty, 4, true));
    ASSERT_TRUE(RunWith({ChooseFile(empty)}, [&] { QTest::mouseClick(E()->pushButton_loadContour, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  No Contours found in file !"));
}

// One contour of n points on a circle inside the 100 x 80 image, written as
// the saved finding's script writes it.
static QByteArray ContourSelectCircleFile(int n, const char* edge = "5")
{
    // The edge is passed as text so that a test can write a number no int could hold.
    QByteArray text = QByteArray("GradualEdge=") + edge + "\nContoursAreSelections=1\nContour=1\n";
    for (int i = 0; i < n; ++i) {
        // i stops at n - 1, so the angle does not reach the full turn and the first point is not
        // repeated. At 100000 points neighbours are about 0.0019 apart, which six decimals still
        // tell apart.
        const double a = 2 * M_PI * i / n;
        text += QByteArray::number(50 + 30 * std::cos(a), 'f', 6) + ' ' + QByteArray::number(40 + 30 * std::sin(a), 'f', 6) +
                '\n';
    }
    // The empty line ends the contour.
    return text + '\n';
}

// Files that froze or ended the editor: each refused with one line, the
// contours of the editor kept; a long but allowed contour loads.
TEST_F(ContourSelectTest, HugeLongAndOddContourFilesThroughLoadC)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    ASSERT_TRUE(Draw(ContourSelectSquare(20, 20, 30, 25)));
    const auto load = [&](const QString& path) {
        // A failed ASSERT leaves just this lambda, not the test, so the checks after each call
        // still run.
        ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(E()->pushButton_loadContour, Qt::LeftButton); }));
    };
    const Calculate::ContourF square = ContourSelectSquare(20, 20, 30, 25);
    const QString many = folder.file(QStringLiteral("many.qc9"));
    // Five times the 20000 points allowed in one contour.
    ASSERT_TRUE(TestFile_Write(many, ContourSelectCircleFile(100000)));
    const QString huge = folder.file(QStringLiteral("huge.qc9"));
    // 3 GiB is more than a signed 32-bit size can hold, hence the qint64 before the shift. A
    // sparse file has that length without filling the disk.
    ASSERT_TRUE(TestFile_WriteSparse(huge, qint64(3) << 30));
    {
        // The scope limits the measurement to the two refused loads. A bound of 256 MB is far
        // below the 3 GiB file, so reading it whole before refusing it would show.
        PeakMemoryGrowth growth;
        load(many);
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :  a Contour of more than 20000 points in file !")});
        load(huge);
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :  file too large ( more than 8 MB ) :    huge.qc9 ")});
        EXPECT_LT(growth.Kb(), 256 * 1024);
    }
    ASSERT_EQ(Editor()->Contours().size(), 1u);
    EXPECT_EQ(Editor()->Contours()[0].points, square);

    // A "nan nan" vertex: the contour is not valid.
    const QString nan = folder.file(QStringLiteral("nan.qc9"));
    // Three good vertices remain beside the bad one, enough for a triangle. The contour is still
    // counted as not valid as a whole and is not repaired by leaving the vertex out.
    ASSERT_TRUE(TestFile_Write(nan, "GradualEdge=5\nContoursAreSelections=1\nContour=1\n10 10\nnan nan\n40 30\n10 30\n\n"));
    load(nan);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :    Contours 0     Not valid 1     Outside of image 0"));

    // The longest contour a file may hold loads and processes.
    const QString longest = folder.file(QStringLiteral("longest.qc9"));
    // Exactly at the limit, which shows that the limit itself is allowed.
    ASSERT_TRUE(TestFile_Write(longest, ContourSelectCircleFile(kContourFileMaxPoints)));
    load(longest);
    ASSERT_EQ(Editor()->Contours().size(), 1u);
    EXPECT_EQ(Editor()->Contours()[0].points.size(), kContourFileMaxPoints);
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    EXPECT_FALSE(window->ContourMask().empty());

    // An edge beyond the editor's range is its largest, and says so; one
    // beyond int refuses the file, the contours kept.
    const QString edge = folder.file(QStringLiteral("edge.qc9"));
    ASSERT_TRUE(TestFile_Write(edge, ContourSelectCircleFile(40, "30")));
    load(edge);
    EXPECT_EQ(E()->spinBox_gradual->value(), 25);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  GradualEdge=30 in file :  25 is used !"));
    // The points are copied because the next load could replace the editor's list.
    const Calculate::ContoursF kept = {Editor()->Contours()[0].points};
    // 99999999999 exceeds the largest int, 2147483647. It is treated as a missing edge and not
    // lowered to 25 as 30 was, since no number could be read.
    ASSERT_TRUE(TestFile_Write(edge, ContourSelectCircleFile(40, "99999999999")));
    load(edge);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :  < gradualEdge > not found in file !")});
    ASSERT_EQ(Editor()->Contours().size(), 1u);
    EXPECT_EQ(Editor()->Contours()[0].points, kept[0]);
    EXPECT_EQ(E()->spinBox_gradual->value(), 25);

    // A vertex that is not a number: the file is damaged, nothing loaded.
    const QString words = folder.file(QStringLiteral("words.qc9"));
    // Unlike "nan", which reads as a number and spoils its own contour, "abc" is no number at all
    // and makes the whole file unusable.
    ASSERT_TRUE(TestFile_Write(words, "GradualEdge=5\nContoursAreSelections=1\nContour=1\n10 10\nabc def\n40 30\n\n"));
    load(words);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :  File empty or damaged !")});
    EXPECT_EQ(Editor()->Contours()[0].points, kept[0]);
}

// The two 8 MB files (exactly the largest read) that froze the editor: 20
// circles of 20,000 points, and four-point squares, inside a 1200 x 1200
// image; and as many squares as the points in all allow. Padded with empty
// lines, which end no more contours.
static QByteArray ContourSelectPadded(QByteArray text)
{
    // Fills up to the exact limit, so the size check lets the file through and the other limits
    // have to act. The text must not be longer than the limit already, or the count would be
    // negative.
    text.append(int(kContoursFileMaxBytes - text.size()), '\n');
    return text;
}

static QByteArray ContourSelectCirclesFile()
{
    QByteArray text("GradualEdge=5\nContoursAreSelections=1\n");
    for (int k = 0; k < 20; ++k) {
        text += "Contour=" + QByteArray::number(k + 1) + '\n';
        for (int i = 0; i < kContourFileMaxPoints; ++i) {
            const double a = 2 * M_PI * i / kContourFileMaxPoints;
            // The radii run from 150 to 530 in steps of 20 around (600, 600), so the circles nest
            // and the largest covers 70 to 1130, inside the image.
            const double r = 150 + 20 * k;
            text += QByteArray::number(600 + r * std::cos(a), 'f', 4) + ' ' +
                    QByteArray::number(600 + r * std::sin(a), 'f', 4) + '\n';
        }
        text += '\n';
    }
    return ContourSelectPadded(text);
}

static QByteArray ContourSelectSquaresFile(int most)
{
    QByteArray text("GradualEdge=5\nContoursAreSelections=1\n");
    for (int n = 0; n < most; ++n) {
        // A grid of 399 by 399 places with a pitch of 3 and a side of 2, which leaves a gap of 1
        // between neighbours. The last place starts at 1 + 3 * 398 = 1195 and ends at 1197, inside
        // 1200. Beyond 159201 squares the rows start again from the top.
        const QByteArray x = QByteArray::number(1 + 3 * (n % 399)), y = QByteArray::number(1 + 3 * (n / 399 % 399));
        const QByteArray x2 = QByteArray::number(3 + 3 * (n % 399)), y2 = QByteArray::number(3 + 3 * (n / 399 % 399));
        const QByteArray square = "Contour=" + QByteArray::number(n + 1) + '\n' + x + ' ' + y + '\n' + x2 + ' ' + y +
                                  '\n' + x2 + ' ' + y2 + '\n' + x + ' ' + y2 + "\n\n";
        // Checked before appending, so that whole squares are written and the padding has a count
        // of 0 or more. With INT_MAX as most, this is what ends the loop.
        if (text.size() + square.size() > kContoursFileMaxBytes)
            break;
        text += square;
    }
    return ContourSelectPadded(text);
}

struct ContourSelectBigFile {
    const char* name;
    // A plain function pointer, so that the big text is built when the test runs and not when the
    // cases are listed; lambdas without captures convert to it.
    QByteArray (*make)();
    // Read only when refusal is null, so a refused case can leave it at 0.
    int contours;         // loaded, or
    const char* refusal;  // the one line of a refused file
};

class ContourSelectBigFileTest : public ContourSelectTest, public ::testing::WithParamInterface<ContourSelectBigFile>
{
};

// "Load C" then "Process": the file loads (or is refused with one line), the
// overlay holds a few items, not one per vertex, and memory stays in budget.
TEST_P(ContourSelectBigFileTest, LoadAndProcessWithinTheBudget)
{
    const ContourSelectBigFile& c = GetParam();
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(1200, 1200), QStringLiteral("big.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    // One contour is in place before the load: a refusal has to keep it, while a successful load
    // replaces it.
    ASSERT_TRUE(Draw(ContourSelectSquare(20, 20, 30, 25)));
    const QString path = folder.file(QStringLiteral("big.qc9"));
    ASSERT_TRUE(TestFile_Write(path, c.make()));
    // Guards the premise: a file one byte larger would be refused for its size and the case would
    // test something else.
    ASSERT_EQ(QFileInfo(path).size(), kContoursFileMaxBytes);
    Scene* scene = window->GetScene();
    // Started after the file is written, so that building its text is not part of what is
    // measured.
    PeakMemoryGrowth growth;
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(E()->pushButton_loadContour, Qt::LeftButton); }));
    if (c.refusal) {
        EXPECT_EQ(LogLines(), QStringList{QString::fromLatin1(c.refusal)});
        ASSERT_EQ(Editor()->Contours().size(), 1u);
    } else {
        ASSERT_EQ(Editor()->Contours().size(), size_t(c.contours));
    }
    // The image, and outlines and squares for at most three runs of a colour.
    EXPECT_LE(scene->items().size(), 1 + 2 * 3) << "an item per contour or per vertex";
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    // Holds after a refusal too, since the square drawn at the start is still there to process.
    EXPECT_FALSE(window->ContourMask().empty());
    EXPECT_LE(scene->items().size(), 1 + 2 * 3);
    EXPECT_LT(growth.Kb(), 256 * 1024);
}

// The first case has 20 * 20000 = 400000 points and the third as many in 100000 squares, both
// exactly at the limit for a whole file. The second goes on until the bytes run out, which takes
// it past that limit.
INSTANTIATE_TEST_SUITE_P(
    Files, ContourSelectBigFileTest,
    ::testing::Values(ContourSelectBigFile{"circles", &ContourSelectCirclesFile, 20, nullptr},
                      ContourSelectBigFile{"squares", [] { return ContourSelectSquaresFile(INT_MAX); }, 0,
                                           "ERROR :  more than 400000 points in the Contours of file !"},
                      ContourSelectBigFile{"squares within the points in all",
                                           [] { return ContourSelectSquaresFile(kContoursFileMaxPointsInAll / 4); },
                                           kContoursFileMaxPointsInAll / 4, nullptr}));

// The overlay's few items draw what an item per outline and per vertex
// square drew, pixel for pixel, the selected contour in its place.
TEST_F(ContourSelectTest, FewOverlayItemsDrawWhatOneItemPerShapeDrew)
{
    ASSERT_TRUE(LoadImage(ContourSelectGrey16(), QStringLiteral("g.tif")));
    ASSERT_NE(OpenWith(QStringLiteral("Process 2")), nullptr);
    const Calculate::ContourF triangle = {QPointF(50.3, 30.7), QPointF(90.2, 35.1), QPointF(60.6, 75.4)};
    // The second square overlaps both the first one and the triangle, so the order of drawing
    // shows in the picture. Fractional corners bring out differences in how positions are rounded.
    Editor()->TakeContours({StructContour{ContourSelectSquare(10, 10, 40, 30), false},
                            StructContour{ContourSelectSquare(30.5, 20.5, 35, 40), false},
                            StructContour{triangle, false}, StructContour{ContourSelectSquare(5, 50, 20, 20), false}},
                           4, true);
    for (int press = 0; press < 2; ++press)
        QTest::mouseClick(E()->pushButton_SelectContour, Qt::LeftButton);
    // The selected contour stands in the middle of the list, which splits the others into separate
    // runs of colour.
    ASSERT_EQ(SelectedIndex(), 1);
    Scene* scene = window->GetScene();
    // The runs are red for contour 0, green for 1 and red for 2 and 3. Each takes one item for
    // outlines and one for vertex squares, which with the image makes 7.
    EXPECT_EQ(scene->items().size(), 1 + 3 * 2) << "outlines and squares of three colour runs";

    const QRectF imageRect(0, 0, 100, 80);
    const auto render = [&](int scale) {
        QImage picture(100 * scale, 80 * scale, QImage::Format_RGB32);
        // A new QImage has undefined pixels, and the pictures are compared whole, so the ground
        // has to be set first.
        picture.fill(Qt::black);
        QPainter painter(&picture);
        scene->render(&painter, QRectF(picture.rect()), imageRect);
        return picture;
    };
    // Taken before the overlay is removed. The enlarged pictures reveal shifts of a fraction of a
    // pixel that scale 1 could hide.
    const QImage few[] = {render(1), render(3), render(8)};
    scene->RemoveOverlayItems();
    // Builds the reference contour by contour, an outline followed by its own squares, so that a
    // later contour covers an earlier one as the overlay has to do.
    for (const StructContour& contour : Editor()->Contours()) {
        const QColor colour = contour.selected ? QColor(0, 220, 80) : QColor(220, 0, 0);
        const std::vector<QPointF> points(contour.points.begin(), contour.points.end());
        scene->DrawPolygonF(points, 1, colour, true);
        for (const QPointF& p : points)
            scene->DrawSquareAtPoint(p, 1.5, 1, colour);
    }
    EXPECT_EQ(render(1), few[0]);
    EXPECT_EQ(render(3), few[1]);
    EXPECT_EQ(render(8), few[2]);
}

// ---------------------------------------------------------------------------
// "Process 1": the sharpening dialog in its local mode

TEST_F(ContourSelectTest, SharpenLocallyThenClosingTheEditorLeavesTheSharpenDialog)
{
    const cv::Mat grey = ContourSelectGrey16();
    cv::Mat textured = grey.clone();
    // Sharpening needs local contrast: on the even slope of the grey image it could leave the
    // inside almost as it was, and the check for a change there would mean little.
    cv::randu(textured, 1000, 40000);
    ASSERT_TRUE(LoadImage(textured, QStringLiteral("t.tif")));
    ContourSelect* editor = OpenWith(QStringLiteral("Process 1"));
    ASSERT_NE(editor, nullptr);
    // Fill() gives null here, so the window's dialog is cast to the sharpening type instead.
    auto* sharpen = qobject_cast<DialogSharpen*>(window->LocalAdjustWindow().data());
    ASSERT_NE(sharpen, nullptr);
    EXPECT_TRUE(sharpen->ContourSelectionMode());
    ASSERT_TRUE(Draw(ContourSelectSquare(30, 20, 40, 30)));
    E()->spinBox_gradual->setValue(0);
    sharpen->Form()->spinBox_strength->setValue(90);
    Settle();
    QTest::mouseClick(E()->pushButton_Process, Qt::LeftButton);
    const cv::Rect rect = window->ContourRect();
    ASSERT_FALSE(rect.empty());
    // The original pixels are put back inside the rectangle; whatever still differs from the input
    // must then lie outside it, and nothing may.
    cv::Mat outside = Current().clone();
    textured(rect).copyTo(outside(rect));
    EXPECT_TRUE(TestImage_Same(outside, textured));
    EXPECT_FALSE(TestImage_Same(Current()(rect), textured(rect)));

    // The sharpen dialog stays open, out of its contour mode, recomputed on the whole image.
    QTest::mouseClick(E()->pushButton_Cancel, Qt::LeftButton);
    EXPECT_TRUE(WaitGone(editor));
    ASSERT_FALSE(window->LocalAdjustWindow().isNull());
    EXPECT_TRUE(sharpen->isVisible());
    EXPECT_FALSE(sharpen->ContourSelectionMode());
    // This corner ends at column 19, left of the contour that starts at 30. It can differ from the
    // input only if the sharpening now covers more than the former contour area.
    EXPECT_FALSE(TestImage_Same(Current()(cv::Rect(0, 0, 20, 20)), textured(cv::Rect(0, 0, 20, 20))));
    QTest::mouseClick(sharpen->Form()->pushButton_Cancel, Qt::LeftButton);
    EXPECT_TRUE(WaitGone(sharpen));
    EXPECT_TRUE(TestImage_Same(Current(), textured));
}
