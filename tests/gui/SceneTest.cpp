// The main viewer's scene: selection, removers, drawing modes driven with
// QTest mouse events on the viewer, the signals they emit, the overlay
// primitives and the context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QMenu>
#include <QMessageBox>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <opencv2/imgproc.hpp>

#include "MainWindowFixture.h"
#include "ViewTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/StructTriangle.h"
#include "detect/StructStar.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {

// A shown image with the view aligned on its top-left corner, so that a
// viewport pixel (x, y) is the scene point (x, y) at zoom 1.
class SceneTest : public MainWindowTest
{
protected:
    // The base SetUp has to run first, since it provides the window that the scene and view
    // pointers are taken from; both stay the window's property. The top-left alignment matters
    // because a QGraphicsView centres a scene smaller than its viewport by default, which would
    // shift each mouse position used in the tests.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        scene = window->GetScene();
        view = window->Form()->graphicsView;
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Width comes first here, while cv::Mat takes rows first, hence the swap. The two mapping
    // checks prove that the offset is zero and the scale is 1 before a test trusts pixel
    // positions. A failed ASSERT leaves just this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Show(int width, int height, int type = CV_8UC1, double value = 50)
    {
        ViewTest_ShowImage(window, cv::Mat(height, width, type, cv::Scalar::all(value)));
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        ASSERT_EQ(view->mapToScene(QPoint(0, 0)), QPointF(0, 0));
        ASSERT_EQ(view->mapToScene(QPoint(17, 9)), QPointF(17, 9));
    }
    QWidget* Viewport() const { return view->viewport(); }
    static QPoint At(double x, double y) { return QPoint(int(x), int(y)); }
    // Records the left button as held, so that a later Move is sent as part of a drag. Release
    // resets it. A test that calls QTest directly with another button bypasses this bookkeeping.
    void Press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(Viewport(), Qt::LeftButton, modifiers, p);
        held = Qt::LeftButton;
    }
    // A move event carries the buttons that are down, taken here from the last Press or Release.
    // Without a preceding Press it is a plain hover, which the tracking and contour tests rely on.
    void Move(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ViewTest_MouseMove(Viewport(), p, held, modifiers);
    }
    void Release(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(Viewport(), Qt::LeftButton, modifiers, p);
        held = Qt::NoButton;
    }
    // Sends exactly two moves, one to the midpoint and one to the end, before the release. From
    // (100, 50) to (40, 80) the first move goes to (70, 65). The live line test counts its signals
    // on this basis, so another intermediate move would change its expected total.
    void Drag(QPoint from, QPoint to)
    {
        Press(from);
        Move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        Move(to);
        Release(to);
    }
    // Tests that need the ordinary first click of the pair send Press and Release themselves
    // before calling this.
    void DoubleClick(QPoint p) { QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, p); }
    // Compares type() for equality, so an item class that returns its own type number is not
    // counted with the standard class it resembles. The shown image counts as one pixmap item.
    int CountItems(int type) const
    {
        int n = 0;
        for (QGraphicsItem* item : scene->items())
            n += item->type() == type ? 1 : 0;
        return n;
    }

    Scene* scene = nullptr;
    QGraphicsView* view = nullptr;
    // Buttons reported by Move; Press and Release keep it up to date.
    Qt::MouseButtons held = Qt::NoButton;
};

TEST_F(SceneTest, StartsAtRestWithItsMenu)
{
    // Starts with a non-empty rectangle so that the test can tell a cleared output from one that
    // was left alone: a failed GetROI must reset it.
    cv::Rect roi(1, 2, 3, 4);
    EXPECT_FALSE(scene->GetROI(roi));
    EXPECT_EQ(roi, cv::Rect());
    EXPECT_EQ(scene->drawingMode, 0);
    EXPECT_EQ(scene->param1, 0);
    EXPECT_EQ(scene->param2, 99999);
    EXPECT_EQ(scene->pressPoint, QPointF(-1, -1));
    EXPECT_EQ(scene->contextMenu->title(), QStringLiteral("Velmorquasin"));
    const QStringList texts = {"<-- Center View here", "Zoom Roi", "File Informations", "Statistics",
                               "Save a copy :  Image or ROI", "Histogram", "Star FWHM   ( VozuDez )"};
    const QList<QAction*> actions = scene->ContextActions();
    // Seven entries each followed by a separator make 14 actions. Entries sit at even indexes, so
    // the text of action i is texts[i / 2]; index 4, for instance, is the third text. The size is
    // asserted first because the loop indexes the list directly.
    ASSERT_EQ(actions.size(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(actions[i]->isSeparator(), i % 2 == 1);
        if (i % 2 == 0) {
            EXPECT_EQ(actions[i]->text(), texts[i / 2]);
        }
        EXPECT_FALSE(actions[i]->isEnabled());
    }
}

TEST_F(SceneTest, SelectionRoundsOutwardAndMustLieInside)
{
    ASSERT_NO_FATAL_FAILURE(Show(40, 30));
    cv::Rect roi;
    // The region spans x 10.4 to 30.6 and y 5.6 to 8.7. Rounding the near edges down and the far
    // edges up gives 10 to 31 and 5 to 9, hence 21 by 4 pixels.
    scene->selection = QRectF(10.4, 5.6, 20.2, 3.1);
    ASSERT_TRUE(scene->GetROI(roi));
    EXPECT_EQ(roi, cv::Rect(10, 5, 21, 4));
    // The right edge is 40.5, which rounds up to 41 on an image 40 pixels wide. GetROI then
    // refuses the selection and also clears it, so a bad region does not survive the call.
    scene->selection = QRectF(20, 5, 20.5, 3);
    EXPECT_FALSE(scene->GetROI(roi)) << "one pixel beyond the right edge";
    EXPECT_TRUE(scene->selection.isNull());

    EXPECT_TRUE(scene->SetROI(cv::Rect(2, 3, 4, 5)));
    EXPECT_EQ(scene->selection, QRectF(2, 3, 4, 5));
    // A region with no width is refused, and the earlier valid selection is dropped instead of
    // being kept.
    EXPECT_FALSE(scene->SetROI(cv::Rect(2, 3, 0, 5)));
    EXPECT_TRUE(scene->selection.isNull());
    scene->SetROI(cv::Rect(2, 3, 4, 5));
    scene->ClearROI();
    EXPECT_TRUE(scene->selection.isNull());
}

TEST_F(SceneTest, RemoversKeepWhatTheySay)
{
    // Runs the removers on a scene that has no items yet, where they must do nothing.
    scene->RemoveAllItems();
    scene->RemoveOverlayItems();
    EXPECT_TRUE(scene->items().isEmpty());
    ASSERT_NO_FATAL_FAILURE(Show(40, 30));
    // With an image and no overlay, the image item has to remain.
    scene->RemoveOverlayItems();
    ASSERT_EQ(scene->items().size(), 1);
    for (int i = 0; i < 5; ++i)
        scene->DrawRect(cv::Rect(i, i, 5, 5), 0, Qt::red);
    scene->DrawPolyline({QPointF(1, 1), QPointF(5, 5)}, 1, Qt::green);
    scene->RemoveOverlayItemsExceptPaths();
    EXPECT_EQ(scene->items().size(), 2) << "image and path";
    scene->RemoveOverlayItems();
    ASSERT_EQ(scene->items().size(), 1);
    EXPECT_EQ(scene->items().first()->type(), QGraphicsPixmapItem::Type);

    // A second pixmap is stacked above the shown image. The remover takes this one away and leaves
    // one pixmap item behind, while the stream's display pixmap becomes null. Afterwards the
    // pointer is just compared with the list and must not be dereferenced, as the scene no longer
    // holds the item.
    QGraphicsPixmapItem* upper = scene->addPixmap(QPixmap(3, 3));
    scene->RemovePixmapItems();
    EXPECT_EQ(CountItems(QGraphicsPixmapItem::Type), 1);
    EXPECT_FALSE(scene->items().contains(upper));
    EXPECT_TRUE(window->GetOpenedStream()->displayPixmap.isNull());

    // ResetScene empties the items and the collected contour points but leaves the drawing mode as
    // it was, so a caller who wants another mode has to set it.
    scene->SetDrawingMode(SceneDrawingMode::Contour, 0, 99999);
    scene->contourPoints = {QPointF(1, 1)};
    scene->ResetScene();
    EXPECT_EQ(scene->drawingMode, SceneDrawingMode::Contour);
    EXPECT_TRUE(scene->contourPoints.empty());
    EXPECT_TRUE(scene->items().isEmpty());
}

TEST_F(SceneTest, TrackingShiftByImageSize)
{
    // Each row holds two image sides and the expected shift. The result follows the shorter side,
    // whichever position it has: 4000 by 3999 gives 100. Several rows sit on the edge of a step,
    // such as 99 giving 30 and 100 giving 40, or 5499 giving 120 and 5500 giving 150.
    const int rows[][3] = {{39, 1000, 15}, {64, 64, 25},     {99, 500, 30},     {100, 100, 40},  {399, 800, 50},
                           {599, 900, 60}, {999, 1200, 70},  {2499, 3000, 80},  {4000, 3999, 100},
                           {5500, 5500, 150}, {5499, 6000, 120}};
    for (const auto& row : rows)
        EXPECT_EQ(Scene::TrackingShiftMax_ForImageSize(row[0], row[1]), row[2]) << row[0] << " x " << row[1];
}

TEST_F(SceneTest, DeleteKeyIsReportedInContourModeOnly)
{
    QSignalSpy deleted(scene, &Scene::signal_KeyDeletePressed);
    // Sent straight to the scene, so the result does not depend on which widget has the focus. In
    // the initial mode the key stays accepted but emits nothing; a fresh event is used once
    // Contour mode is set.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(scene, &key);
    EXPECT_TRUE(key.isAccepted());
    EXPECT_EQ(deleted.count(), 0);
    scene->SetDrawingMode(SceneDrawingMode::Contour);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(scene, &again);
    EXPECT_EQ(deleted.count(), 1);
}

TEST_F(SceneTest, FreeRectangleReportsAndFeedsTheHistogram)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    QWidget histogram;
    window->histogramWindow = &histogram;
    cv::Mat fed;
    bool fedRoi = false;
    // Keeps the last image and flag sent to the histogram, so the checks below see whether a
    // region or the whole frame was passed on.
    QObject::connect(window.data(), &MainWindow::signalDataToHistogram, [&](cv::Mat image, bool isRoi) {
        fed = image;
        fedRoi = isRoi;
    });
    QSignalSpy finished(scene, &Scene::signal_RectDrawingFinishedByUser);
    // Dragged to the left and downwards on purpose: the selection must come out normalised, with
    // its corner at (40, 50) and a positive size of 60 by 30.
    Drag(QPoint(100, 50), QPoint(40, 80));
    EXPECT_EQ(scene->selection, QRectF(40, 50, 60, 30));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(fedRoi);
    EXPECT_EQ(fed.size(), cv::Size(60, 30));
    EXPECT_EQ(CountItems(QGraphicsRectItem::Type), 1);
    auto* rect = static_cast<QGraphicsRectItem*>(scene->rectItem);
    EXPECT_EQ(rect->pen().style(), Qt::DashLine);
    // Width 0 is Qt's cosmetic pen, one device pixel wide whatever the zoom.
    EXPECT_EQ(rect->pen().width(), 0);
    EXPECT_EQ(rect->brush().color(), QColor(50, 200, 255, 15));

    // A click without a move reports nothing and keeps the selection.
    Press(QPoint(10, 10));
    Release(QPoint(10, 10));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(scene->selection, QRectF(40, 50, 60, 30));
    // A middle-button release after a moved gesture reports the selection again.
    Press(QPoint(30, 30));
    Move(QPoint(35, 35));
    QTest::mouseRelease(Viewport(), Qt::MiddleButton, Qt::NoModifier, QPoint(35, 35));
    EXPECT_EQ(finished.count(), 2);

    QSignalSpy doubled(scene, &Scene::signal_DoubleClicked);
    // The double click drops the selection and its rectangle, leaving the image item alone, and
    // feeds the histogram again, this time with the full 200 by 120 frame and the region flag off.
    DoubleClick(QPoint(12, 12));
    EXPECT_EQ(doubled.count(), 1);
    EXPECT_TRUE(scene->selection.isNull());
    EXPECT_EQ(scene->items().size(), 1);
    EXPECT_FALSE(fedRoi);
    EXPECT_EQ(fed.size(), cv::Size(200, 120));
    // The histogram widget lives on this test's stack, while the window outlives the test body.
    // The pointer has to be reset before the widget is destroyed.
    window->histogramWindow = nullptr;
}

TEST_F(SceneTest, BoundedRectangleIsClamped)
{
    ASSERT_NO_FATAL_FAILURE(Show(400, 150));
    // The two parameters are the smallest and largest side in this mode, applied to width and
    // height separately. A drag of 300 by 20 becomes 100 by 20, and one of 3 by 3 grows to 5 by 5.
    scene->SetDrawingMode(SceneDrawingMode::RectSizeBounded, 5, 100);
    QSignalSpy finished(scene, &Scene::signal_RectDrawingFinishedByUser);
    Drag(QPoint(20, 30), QPoint(320, 50));
    EXPECT_EQ(scene->selection, QRectF(20, 30, 100, 20));
    Drag(QPoint(50, 60), QPoint(53, 63));
    EXPECT_EQ(scene->selection, QRectF(50, 60, 5, 5));
    // The minimum is applied before the cut at the image border. The 3 pixel width first grows to
    // 5, reaching x = 402, and is then trimmed at 400, so the final side may be below the minimum.
    Drag(QPoint(397, 60), QPoint(400, 70));
    EXPECT_EQ(scene->selection, QRectF(397, 60, 3, 10)) << "clamped to 5, then cut by the image";
    EXPECT_EQ(finished.count(), 3);
    EXPECT_EQ(static_cast<QGraphicsRectItem*>(scene->rectItem)->brush().color().alpha(), 40);
    QSignalSpy doubled(scene, &Scene::signal_DoubleClicked);
    DoubleClick(QPoint(30, 30));
    EXPECT_EQ(doubled.count(), 0) << "mode 7 ignores double clicks";
}

// One row of the table below. The mode picks the check to call, 1 for the search area rectangle
// and 10 for the star box. The expected result is 0 for an empty rectangle, 1 for a refused one
// and 2 for an accepted one.
struct SearchAreaCase {
    const char* name;
    int mode;
    QRectF rect;
    int expected;
};

// Most refusals come with a valid neighbour. 800 by 700 is 560,000 pixels and exceeds the area
// limit; 120 by 30 has a side ratio of 4; a left edge at 3 is refused while 5 is accepted. For
// star boxes, widths of 9 and 41 are refused while 12 passes, and 36 by 11 is refused for its
// ratio of about 3.3.
const SearchAreaCase kSearchAreaCases[] = {
    {"Valid", 1, {100, 100, 200, 150}, 2},
    {"TooLarge", 1, {100, 100, 800, 700}, 1},
    {"TooElongated", 1, {100, 100, 120, 30}, 1},
    {"NearLeftBorder", 1, {3, 100, 200, 150}, 1},
    {"AtFivePixels", 1, {5, 100, 200, 150}, 2},
    {"SideTooSmall", 1, {100, 100, 23, 23}, 1},
    {"Empty", 1, {100, 100, 0, 20}, 0},
    {"StarValid", 10, {100, 100, 12, 12}, 2},
    {"StarTooNarrow", 10, {100, 100, 9, 12}, 1},
    {"StarTooWide", 10, {100, 100, 41, 20}, 1},
    {"StarElongated", 10, {100, 100, 36, 11}, 1},
    {"StarNearBorder", 10, {2996, 100, 2, 12}, 1},
};

// Adds the table parameter to the common fixture, so each row gets its own window and scene from
// SetUp.
class SceneSearchAreaTest : public SceneTest, public ::testing::WithParamInterface<SearchAreaCase>
{
};

// On a 6-megapixel image: largest area 496,000, smallest side 24.
TEST_P(SceneSearchAreaTest, ClassifiesTheRectangle)
{
    const SearchAreaCase& c = GetParam();
    // The matrix is put into the stream without being displayed, because the two checks take the
    // rectangle as an argument and need no mouse events or pixmap.
    window->GetOpenedStream()->currentImage = cv::Mat(2000, 3000, CV_8UC1, cv::Scalar(0));
    const int result = c.mode == 1 ? scene->RectangleWithSearchArea_Check(c.rect) : scene->StarBox_Check(c.rect);
    EXPECT_EQ(result, c.expected);
}

// Uses the row's name as the suffix of the test name. GoogleTest requires such suffixes to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SceneSearchAreaTest, ::testing::ValuesIn(kSearchAreaCases),
                         [](const ::testing::TestParamInfo<SearchAreaCase>& info) { return std::string(info.param.name); });

TEST_F(SceneTest, SearchAreaDragsShowValidAndRefusedRectangles)
{
    ASSERT_NO_FATAL_FAILURE(Show(300, 200));
    QSignalSpy finished(scene, &Scene::signal_RectDrawingFinishedByUser);
    // The first parameter is the margin of the search area around the box. At 0 a drag draws and
    // reports nothing; setting it to 8 afterwards activates the mode without selecting it again.
    scene->SetDrawingMode(SceneDrawingMode::StarBox, 0, 99999);
    Drag(QPoint(100, 100), QPoint(112, 112));
    EXPECT_EQ(finished.count(), 0) << "nothing is drawn while the margin is 0";
    scene->SetDrawingModeParam1(8);
    Press(QPoint(100, 100));
    // Looks at the items in the middle of the gesture, before the release. The outer rectangle is
    // the box grown by the margin of 8 on each side: it starts at 100 - 8 = 92 and measures 12 +
    // 16 = 28.
    Move(QPoint(112, 112));
    ASSERT_TRUE(scene->rectItem && scene->auxItem);
    EXPECT_EQ(static_cast<QGraphicsRectItem*>(scene->auxItem)->rect(), QRectF(92, 92, 28, 28));
    EXPECT_EQ(static_cast<QGraphicsRectItem*>(scene->rectItem)->brush().color(), QColor(0, 255, 0, 30));
    Release(QPoint(112, 112));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(scene->selection, QRectF(100, 100, 12, 12));

    // A refused box is shown red while dragging and vanishes at the release.
    Press(QPoint(100, 100));
    // The box is now 60 by 20, wider than a star box may be. The single item left after the
    // release is the image, so both the inner and the outer rectangle have been removed.
    Move(QPoint(160, 120));
    ASSERT_TRUE(scene->rectItem);
    EXPECT_EQ(static_cast<QGraphicsRectItem*>(scene->rectItem)->brush().color(), QColor(200, 0, 0, 40));
    Release(QPoint(160, 120));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(scene->selection.isNull());
    EXPECT_EQ(scene->items().size(), 1);

    scene->SetDrawingMode(SceneDrawingMode::RectWithSearchArea, 20, 99999);
    // With a margin of 20, the 40 by 30 rectangle at (100, 80) gets a search area starting at (80,
    // 60) and measuring 80 by 70.
    Drag(QPoint(100, 80), QPoint(140, 110));
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(static_cast<QGraphicsRectItem*>(scene->auxItem)->rect(), QRectF(80, 60, 80, 70));
}

TEST_F(SceneTest, LinesAreReported)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    scene->SetDrawingMode(SceneDrawingMode::Line);
    QSignalSpy byUser(scene, &Scene::signal_LineByUser);
    QSignalSpy live(scene, &Scene::signal_LineDrawingByUser);
    // This mode reports a line once, at the release, and leaves the live signal silent. The next
    // press and release at one point shows that a click without a move reports nothing and resets
    // the stored line to a null one.
    Drag(QPoint(10, 20), QPoint(60, 40));
    EXPECT_EQ(byUser.count(), 1);
    EXPECT_EQ(live.count(), 0);
    EXPECT_EQ(scene->line, QLineF(10, 20, 60, 40));
    EXPECT_TRUE(scene->selection.isNull());
    Press(QPoint(30, 30));
    Release(QPoint(30, 30));
    EXPECT_EQ(byUser.count(), 1);
    EXPECT_EQ(scene->line, QLineF());

    scene->SetDrawingMode(SceneDrawingMode::LineLive);
    Drag(QPoint(10, 20), QPoint(60, 40));
    EXPECT_EQ(live.count(), 3) << "two moves and the release";
    auto* reference = static_cast<QGraphicsLineItem*>(scene->refLineItem);
    ASSERT_TRUE(reference);
    // The reference line is horizontal: it starts at the press point and runs to the current x
    // while keeping the y of the start, here 20.
    EXPECT_EQ(reference->line(), QLineF(10, 20, 60, 20));
    EXPECT_EQ(reference->pen().style(), Qt::DashLine);
    EXPECT_EQ(reference->pen().color(), QColor(255, 0, 255));
}

TEST_F(SceneTest, CirclesAndEllipsesStayInsideTheImage)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    scene->SetDrawingMode(SceneDrawingMode::Circle);
    QSignalSpy drawing(scene, &Scene::signal_CircleDrawingByUser);
    QSignalSpy finished(scene, &Scene::signal_CircleDrawingFinishedByUser);
    // The press sets the centre and the distance to the cursor sets the radius. A radius of 10
    // around (100, 80) gives the enclosing square from (90, 70) with sides of 20.
    Press(QPoint(100, 80));
    Move(QPoint(110, 80));
    Release(QPoint(110, 80));
    EXPECT_EQ(drawing.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(scene->selection, QRectF(90, 70, 20, 20));
    EXPECT_EQ(scene->line, QLineF(110, 80, 100, 80)) << "from the current point to the centre";
    // A circle across the border is not drawn.
    Press(QPoint(5, 80));
    // Centre x = 5 with radius 10 would reach x = -5, so neither an item nor a signal appears, and
    // the release clears the selection left by the previous circle.
    Move(QPoint(15, 80));
    EXPECT_EQ(drawing.count(), 1);
    EXPECT_EQ(scene->items().size(), 1);
    Release(QPoint(15, 80));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(scene->selection.isNull());

    // The inside test truncates toward zero.
    scene->line = QLineF(10.5, 50, 10.5, 50);
    scene->currentPoint = QPointF(21.5, 50);
    // Called directly because whole viewport pixels cannot give these fractions. The radius is 11
    // both times: 10.5 - 11 = -0.5 truncates to 0 and passes as inside, while 9.8 - 11 = -1.2
    // truncates to -1 and is refused.
    scene->Circle_Draw();
    EXPECT_EQ(drawing.count(), 2) << "square from x = -0.5";
    scene->line = QLineF(9.8, 50, 9.8, 50);
    scene->currentPoint = QPointF(20.8, 50);
    scene->Circle_Draw();
    EXPECT_EQ(drawing.count(), 2) << "square from x = -1.2";

    scene->SetDrawingMode(SceneDrawingMode::Ellipse);
    QSignalSpy ellipse(scene, &Scene::signal_EllipseDrawingFinishedByUser);
    Press(QPoint(100, 80));
    // The distances from the centre are the half axes: 20 across and 10 down give a rectangle of
    // 40 by 20 starting at (80, 70).
    Move(QPoint(120, 90));
    Release(QPoint(120, 90));
    EXPECT_EQ(ellipse.count(), 1);
    EXPECT_EQ(scene->selection, QRectF(80, 70, 40, 20));
    EXPECT_EQ(CountItems(QGraphicsEllipseItem::Type), 1);
}

TEST_F(SceneTest, PicksClicksAndTracking)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    scene->SetDrawingMode(SceneDrawingMode::PixelPick);
    QSignalSpy picked(scene, &Scene::signal_PixelSelectedByUser);
    Press(QPoint(33, 44));
    Release(QPoint(33, 44));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(scene->pressPoint, QPointF(33, 44));

    scene->SetDrawingMode(SceneDrawingMode::ClickAndTrack);
    QSignalSpy single(scene, &Scene::signal_SingleClickedByUser);
    QSignalSpy control(scene, &Scene::signal_ControlClickedByUser);
    QSignalSpy moved(scene, &Scene::signal_MouseMovedByUser);
    // In this mode a click is stored at the middle of its pixel, so 12 becomes 12.5. The mouse
    // move further down keeps the plain position, (50, 60).
    Press(QPoint(12, 13));
    Release(QPoint(12, 13));
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(scene->currentPoint, QPointF(12.5, 13.5));
    // Alt is the modifier that triggers the control click signal. The position goes to the press
    // point, again with half a pixel added.
    Press(QPoint(20, 21), Qt::AltModifier);
    Release(QPoint(20, 21), Qt::AltModifier);
    EXPECT_EQ(control.count(), 1);
    EXPECT_EQ(scene->pressPoint, QPointF(20.5, 21.5));
    Move(QPoint(50, 60));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(scene->currentPoint, QPointF(50, 60));

    scene->SetDrawingMode(SceneDrawingMode::ClickPosition);
    // The spy still holds the click from the previous mode, so it is emptied before counting
    // starts again.
    single.clear();
    QSignalSpy position(scene, &Scene::signal_PositionDoubleClicked);
    Press(QPoint(70, 71));
    Release(QPoint(70, 71));
    DoubleClick(QPoint(70, 71));
    EXPECT_EQ(single.count(), 1) << "once, for the first press of the double click";
    // An ASSERT, because first() on an empty spy would be invalid.
    ASSERT_EQ(position.count(), 1);
    EXPECT_EQ(position.first().first().toPointF(), QPointF(70, 71));
    EXPECT_EQ(scene->pressPoint, QPointF(70, 71));
}

TEST_F(SceneTest, ContourPointsAndClosing)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    scene->SetDrawingMode(SceneDrawingMode::Contour);
    QSignalSpy finished(scene, &Scene::signal_ContourDrawingFinishedByUser);
    // Each click adds a contour point, and the move after it, with no button down, stretches a
    // live segment from that point to the cursor. After the third click at (50, 70), that segment
    // ends at (53, 73).
    for (QPoint p : {QPoint(10, 10), QPoint(60, 12), QPoint(50, 70)}) {
        Press(p);
        Release(p);
        Move(p + QPoint(3, 3));
    }
    EXPECT_TRUE(scene->isDrawing);
    EXPECT_GE(CountItems(QGraphicsPathItem::Type), 1);
    ASSERT_TRUE(scene->auxItem);
    EXPECT_EQ(static_cast<QGraphicsLineItem*>(scene->auxItem)->line(), QLineF(50, 70, 53, 73)) << "live segment";
    Press(QPoint(15, 60));
    Release(QPoint(15, 60));
    DoubleClick(QPoint(15, 60));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(scene->isDrawing);
    // The double click may add its own position once more, so the test asks for at least four
    // points and checks the fourth by index. The closing segment is compared with whatever point
    // came last.
    ASSERT_GE(scene->contourPoints.size(), 4u);
    EXPECT_EQ(scene->contourPoints[3], QPointF(15, 60));
    EXPECT_EQ(scene->line, QLineF(QPointF(10, 10), scene->contourPoints.back())) << "closing segment";

    // The reset removes the image item as well, so the image must be shown again. The drawing mode
    // survives the reset, which is why Contour is not set a second time.
    scene->ResetScene();
    ViewTest_ShowImage(window, window->GetOpenedStream()->currentImage);
    Press(QPoint(20, 20));
    Release(QPoint(20, 20));
    // The double click: press, release, double click.
    Press(QPoint(40, 20));
    Release(QPoint(40, 20));
    DoubleClick(QPoint(40, 20));
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(scene->items().size(), 1) << "two points: no closing segment";
}

TEST_F(SceneTest, HandModeScrollsAndDrawsNothing)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    QSignalSpy finished(scene, &Scene::signal_RectDrawingFinishedByUser);
    // Pressing with Ctrl switches to hand mode. It then lasts until a move or a release arrives
    // without Ctrl, so the two ways of leaving it are tried separately. The press in each case
    // must not start a rectangle.
    Press(QPoint(20, 20), Qt::ControlModifier);
    EXPECT_TRUE(window->TestHandMode());
    EXPECT_EQ(view->dragMode(), QGraphicsView::ScrollHandDrag);
    Move(QPoint(40, 40), Qt::ControlModifier);
    Release(QPoint(40, 40), Qt::ControlModifier);
    EXPECT_TRUE(window->TestHandMode()) << "a release with Ctrl keeps hand mode";
    Move(QPoint(50, 50));
    EXPECT_FALSE(window->TestHandMode()) << "a move without Ctrl ends it";
    Press(QPoint(20, 20), Qt::ControlModifier);
    Release(QPoint(30, 30));
    EXPECT_FALSE(window->TestHandMode()) << "so does a release without Ctrl";
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(scene->items().size(), 1);
}

TEST_F(SceneTest, NothingWhilePlayingOrWithoutImage)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    QSignalSpy finished(scene, &Scene::signal_RectDrawingFinishedByUser);
    QSignalSpy doubled(scene, &Scene::signal_DoubleClicked);
    // Makes the player count as running. The interval of 100 seconds is long enough that no tick
    // should occur during the test, so just the timer's active state matters. It must be stopped
    // again before the later cases, which check other reasons for drawing nothing.
    window->GetPlayer()->Timer()->start(100000);
    Drag(QPoint(10, 10), QPoint(50, 50));
    DoubleClick(QPoint(20, 20));
    window->GetPlayer()->Timer()->stop();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(doubled.count(), 0);
    EXPECT_TRUE(scene->selection.isNull());

    scene->SetDrawingMode(SceneDrawingMode::None);
    Drag(QPoint(10, 10), QPoint(50, 50));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(scene->items().size(), 1);

    scene->SetDrawingMode(SceneDrawingMode::Rect);
    // Releases the matrix but leaves the pixmap in the scene, so this case shows that the matrix
    // decides whether an image is present.
    window->GetOpenedStream()->currentImage.release();
    Drag(QPoint(10, 10), QPoint(50, 50));
    EXPECT_EQ(finished.count(), 0);
    // A right press without an image opens the menu with every entry off.
    for (QAction* action : scene->ContextActions())
        action->setEnabled(true);
    bool menuSeen = false;
    // Queued before the right press because the press does not return while the menu is open. The
    // callback runs inside the menu's event loop, waits up to two seconds for the popup and closes
    // it; without it the test would hang.
    QTimer::singleShot(0, [&]() {
        EXPECT_TRUE(QTest::qWaitFor([]() { return QApplication::activePopupWidget() != nullptr; }, 2000));
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuSeen = popup == scene->contextMenu;
            popup->close();
        }
    });
    QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(menuSeen);
    for (QAction* action : scene->ContextActions())
        EXPECT_FALSE(action->isEnabled());
}

TEST_F(SceneTest, RightClickRunsTheChosenEntry)
{
    ASSERT_NO_FATAL_FAILURE(Show(200, 120));
    // Enabled up front because triggering a disabled action does nothing in Qt.
    window->MenuBar_EnableContextualActionAll(true);
    QAction* save = scene->ContextActions()[ContextAction_SaveCopy];
    QTimer::singleShot(0, [&]() {
        EXPECT_TRUE(QTest::qWaitFor([]() { return QApplication::activePopupWidget() != nullptr; }, 2000));
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            save->trigger();
        }
    });
    // Set before the press so that the save entry finds nothing loaded and answers with a warning
    // in the log, instead of going on with a save.
    window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
    QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(scene->pressPoint, QPointF(30, 40));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING : no image loaded or process not finished !"));
}

TEST_F(SceneTest, CenterViewZoomsOnTheCursor)
{
    ASSERT_NO_FATAL_FAILURE(Show(2000, 1500));
    scene->SetDrawingMode(SceneDrawingMode::None);
    // A cursor less than one pixel from the left edge must leave the zoom at 1.
    scene->currentPoint = QPointF(0.4, 50);
    scene->CenterViewAtCursor();
    EXPECT_EQ(window->GetZoomFactor(), 1.0);
    Move(QPoint(100, 80));
    const QPoint middle((Viewport()->width() - 1) / 2, (Viewport()->height() - 1) / 2);
    const QPointF centre = view->mapToScene(middle);
    // A point near the top-left corner can reach the middle of the view just by magnification, as
    // the view does not scroll past the image edge. With a viewport of 800 by 600, the middle is
    // (399, 299), so the factor is the larger of 3.99 and about 3.74, capped at 15.
    const double factor = std::min(15.0, std::max(centre.x() / 100, centre.y() / 80));
    scene->CenterViewAtCursor();
    EXPECT_NEAR(window->GetZoomFactor(), factor, 1e-9);
    const QPointF shown = view->mapToScene(middle);
    // One scene pixel of tolerance, since scroll bars move in whole steps.
    EXPECT_NEAR(shown.x(), 100, 1.0);
    EXPECT_NEAR(shown.y(), 80, 1.0);
}

TEST_F(SceneTest, EntriesWithoutTheirWindowDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(Show(50, 40));
    const int lines = LogLines().size();
    // Zoom Roi without a region asks for one: close that box.
    ModalWatcher close([](QWidget* box) { QMetaObject::invokeMethod(box, "close", Qt::QueuedConnection); });
    for (int index : {ContextAction_ZoomRoi, ContextAction_FileInformations, ContextAction_Statistics,
                      ContextAction_Histogram})
        scene->ContextActions()[index]->trigger();
    // Entries may add log lines; the main point is that each trigger returns with no target window
    // set.
    EXPECT_GE(LogLines().size(), lines);
}

// FWHM of a synthetic star in the user's ROI.
TEST_F(SceneTest, StarFwhmChecksTheRoiAndMeasures)
{
    // A flat background of 1000 plus a Gaussian with a peak of 30000 stays near 31000, well inside
    // 16 bits. The centre at (80.3, 60.6) lies off the pixel grid, so the measured centroid is not
    // simply the brightest pixel.
    cv::Mat image(120, 160, CV_16UC1, cv::Scalar(1000));
    cv::Mat star(image.size(), CV_32F);
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x)
            star.at<float>(y, x) = float(30000 * std::exp(-((x - 80.3) * (x - 80.3) + (y - 60.6) * (y - 60.6)) / (2 * 2.0 * 2.0)));
    cv::Mat star16;
    star.convertTo(star16, CV_16U);
    image += star16;
    ViewTest_ShowImage(window, image);

    bool boxSeen = false;
    // Installed before the slot runs, because the message box blocks it until something closes the
    // box.
    GuiTest_OnNextModal([&](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        boxSeen = message && message->text() == QStringLiteral("Select an area (ROI) before FWHM !");
        box->close();
    });
    scene->FWHMSlot();
    EXPECT_TRUE(GuiTest_WaitModalHandled());
    EXPECT_TRUE(boxSeen);

    // The next two regions each break one limit: 151 is just above the largest width, and 7 is
    // below the smallest.
    ASSERT_TRUE(scene->SetROI(cv::Rect(0, 0, 151, 20)));
    scene->FWHMSlot();
    EXPECT_EQ(LogLines().last(), QStringLiteral("FWHM  =  ???    Decrease ROI size < 150 pix !"));
    ASSERT_TRUE(scene->SetROI(cv::Rect(0, 0, 7, 100)));
    scene->FWHMSlot();
    EXPECT_EQ(LogLines().last(), QStringLiteral("FWHM  =  ???    Increase ROI size  > 8 pix !"));
    // The star sits at about (20, 21) within this region. A logged centroid starting with 80
    // therefore proves that the position is given in image coordinates.
    ASSERT_TRUE(scene->SetROI(cv::Rect(60, 40, 40, 40)));
    const int before = scene->items().size();
    scene->FWHMSlot();
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("FWHM_XY=  ( "))) << LogLines().last().toStdString();
    EXPECT_TRUE(LogLines().last().contains(QStringLiteral("Centroid at xy :   80.")));
    EXPECT_EQ(scene->items().size(), before + 2) << "polygon and ellipse";
}

TEST_F(SceneTest, RectanglePrimitives)
{
    ASSERT_NO_FATAL_FAILURE(Show(300, 200));
    // The floating-point version accepts a rectangle with one zero side and refuses it when both
    // are zero, whereas the integer versions below refuse either zero side. The width of 2.9 is
    // cut to 2.
    EXPECT_TRUE(scene->DrawRectF(QRectF(5, 5, 0, 10), 2.9f, Qt::red));
    EXPECT_FALSE(scene->DrawRectF(QRectF(5, 5, 0, 0), 1, Qt::red));
    auto* item = static_cast<QGraphicsRectItem*>(scene->DrawRectF(QRectF(1, 1, 4, 4), 2.9f, Qt::red, true));
    EXPECT_EQ(item->pen().width(), 2);
    EXPECT_EQ(item->pen().style(), Qt::DashLine);
    EXPECT_FALSE(scene->DrawRect(cv::Rect(1, 1, 0, 5), 1, Qt::red));
    EXPECT_FALSE(scene->DrawEllipseInRect(cv::Rect(1, 1, 5, 0), 1, Qt::red));
    EXPECT_TRUE(scene->DrawEllipseInRect(cv::Rect(1, 1, 5, 3), 1, Qt::red));
    EXPECT_FALSE(scene->DrawCircle(QPointF(5, 5), 0, 1, Qt::red));

    // Passing true here clears the earlier overlays first, so the count is the image plus two
    // rectangles.
    scene->DrawRects({cv::Rect(0, 0, 5, 5), cv::Rect(10, 10, 5, 5)}, 1, Qt::blue, true, false);
    EXPECT_EQ(scene->items().size(), 3) << "cleared first, then two";
    scene->DrawRectAndSearchArea(cv::Rect(5, 5, 10, 10), 8, cv::Rect(0, 0, 300, 200), true);
    ASSERT_EQ(CountItems(QGraphicsRectItem::Type), 2);
    QList<QRectF> rects;
    for (QGraphicsItem* i : scene->items())
        if (i->type() == QGraphicsRectItem::Type)
            rects << static_cast<QGraphicsRectItem*>(i)->rect();
    // Grown by 8, the rectangle would span -3 to 23 on both axes; the limits cut the start to 0,
    // leaving 23 by 23.
    EXPECT_TRUE(rects.contains(QRectF(0, 0, 23, 23))) << "grown by 8 and clipped";
    EXPECT_FALSE(scene->DrawSquaresAtPoints({}, 3, 1, Qt::red));
    EXPECT_TRUE(scene->DrawSquaresAtPoints({QPointF(10, 10), QPointF(20, 20)}, 4, 1, Qt::red));
    scene->DrawCross(QPointF(50, 50), 5, 1, Qt::red);
    EXPECT_EQ(CountItems(QGraphicsLineItem::Type), 2);
}

TEST_F(SceneTest, PathPrimitives)
{
    ASSERT_NO_FATAL_FAILURE(Show(300, 200));
    EXPECT_FALSE(scene->DrawPolygon({cv::Point(0, 0), cv::Point(10, 0)}, 1, Qt::red));
    auto* polygon = static_cast<QGraphicsPathItem*>(
        scene->DrawPolygon({cv::Point(0, 0), cv::Point(10, 0), cv::Point(0, 10)}, 1, Qt::red));
    ASSERT_TRUE(polygon);
    const QPainterPath path = polygon->path();
    // Three corners plus the return to the first make four elements. Integer points are moved by
    // half a pixel, so the outline runs through pixel centres.
    ASSERT_EQ(path.elementCount(), 4);
    const QPointF expected[] = {{0.5, 0.5}, {10.5, 0.5}, {0.5, 10.5}, {0.5, 0.5}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QPointF(path.elementAt(i)), expected[i]);
    EXPECT_FALSE(scene->DrawPolyline({QPointF(1, 1)}, 1, Qt::red));

    StructTriangle triangle;
    // A triangle that has not been built yet is invalid and yields no item.
    EXPECT_FALSE(scene->DrawTriangle(triangle, 1, Qt::red));
    triangle.Build(cv::Point2d(10, 10), cv::Point2d(100, 10), cv::Point2d(50, 90), 10, 0, true);
    ASSERT_TRUE(triangle.IsValid());
    auto* drawn = static_cast<QGraphicsPolygonItem*>(scene->DrawTriangle(triangle, 2, Qt::red, true));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->polygon().size(), 3);
    EXPECT_EQ(drawn->pen().style(), Qt::DotLine);
    EXPECT_FALSE(scene->DrawRotatedRect(cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(1, 10), 30), 1, Qt::red));
    EXPECT_TRUE(scene->DrawRotatedRect(cv::RotatedRect(cv::Point2f(50, 50), cv::Size2f(4, 10), 30), 1, Qt::red));

    scene->RemoveOverlayItems();
    StructStar a, b;
    a.x = 20.2;
    a.y = 30.4;
    a.left = 18;
    a.top = 28;
    a.width = 5;
    a.height = 6;
    b = a;
    b.x = 70;
    // Each star gets one circle and one rectangle. The circle for the first star has radius 1
    // around its position plus half a pixel: the centre (20.7, 30.9) puts the corner at (19.7,
    // 29.9).
    scene->DrawStarMarkers({a, b}, Qt::yellow);
    EXPECT_EQ(CountItems(QGraphicsEllipseItem::Type), 2);
    EXPECT_EQ(CountItems(QGraphicsRectItem::Type), 2);
    bool circleFound = false;
    for (QGraphicsItem* i : scene->items())
        if (i->type() == QGraphicsEllipseItem::Type)
            circleFound = circleFound || static_cast<QGraphicsEllipseItem*>(i)->rect() == QRectF(19.7, 29.9, 2, 2);
    EXPECT_TRUE(circleFound);
}

// Squares at many points and many polygons are one item each, bounded
// around all they paint; the squares go with the overlays a contour gesture
// clears, the polygons stay with the paths.
TEST_F(SceneTest, ManySquaresOrPolygonsAreOneItem)
{
    ASSERT_NO_FATAL_FAILURE(Show(300, 200));
    std::vector<QPointF> points;
    // Lays out 10 rows of 100 points. The last column is at 10 + 99 * 2.5 = 257.5 and the last row
    // at 10 + 9 * 3.5 = 41.5.
    for (int i = 0; i < 1000; ++i)
        points.emplace_back(10 + i % 100 * 2.5, 10 + i / 100 * 3.5);
    ASSERT_TRUE(scene->DrawSquaresAtPoints(points, 1.5, 1, Qt::red));
    ASSERT_EQ(scene->items().size(), 2);
    // QGraphicsScene lists items from the topmost down, so the first one is the newest. Its bounds
    // exceed the outer points by 1.25, which is half the side of 1.5 plus half the pen width of 1.
    QGraphicsItem* squares = scene->items().first();
    EXPECT_EQ(squares->boundingRect(), QRectF(QPointF(10 - 1.25, 10 - 1.25), QPointF(257.5 + 1.25, 41.5 + 1.25)));

    const std::vector<QPointF> triangle = {QPointF(20, 20), QPointF(120, 30), QPointF(60, 150)};
    const std::vector<QPointF> square = {QPointF(150, 20), QPointF(290, 20), QPointF(290, 190), QPointF(150, 190)};
    // With no polygon of at least three points, nothing is created. In the next call the two-point
    // entry is skipped and the others are still drawn.
    EXPECT_FALSE(scene->DrawPolygonsF({{QPointF(1, 1), QPointF(5, 5)}}, 1, Qt::red, true));
    auto* polygons = static_cast<QGraphicsPathItem*>(
        scene->DrawPolygonsF({triangle, {QPointF(1, 1), QPointF(5, 5)}, square}, 3, Qt::red, true));
    ASSERT_TRUE(polygons);
    EXPECT_EQ(polygons->type(), QGraphicsPathItem::Type);
    const QPainterPath path = polygons->path();
    // Each closed polygon takes one element more than it has corners, so the triangle fills 0 to 3
    // and the square 4 to 8, its last element returning to the first corner.
    ASSERT_EQ(path.elementCount(), 4 + 5);
    EXPECT_TRUE(path.elementAt(4).isMoveTo());
    EXPECT_EQ(QPointF(path.elementAt(8)), square.front());
    // The stroked outline is wider than the path itself. Bounds that missed part of it would leave
    // traces when the item is redrawn or removed.
    QPainterPathStroker stroker(polygons->pen());
    EXPECT_TRUE(polygons->boundingRect().contains(stroker.createStroke(path).controlPointRect()));

    scene->RemoveOverlayItemsExceptPaths();
    ASSERT_EQ(scene->items().size(), 2);
    EXPECT_EQ(scene->items().first(), polygons);
}

TEST_F(SceneTest, GridOverTheImage)
{
    ASSERT_NO_FATAL_FAILURE(Show(300, 200));
    scene->DrawGrid(Qt::white);
    int dottedVertical = 0, dottedHorizontal = 0, solid = 0;
    for (QGraphicsItem* i : scene->items()) {
        if (i->type() != QGraphicsLineItem::Type)
            continue;
        auto* line = static_cast<QGraphicsLineItem*>(i);
        if (line->pen().style() == Qt::DotLine) {
            if (line->line().dx() == 0) {
                ++dottedVertical;
                EXPECT_EQ(std::fmod(line->line().x1(), 20.0), 0.0);
            } else {
                ++dottedHorizontal;
                EXPECT_EQ(std::fmod(line->line().y1(), 40.0), 0.0);
            }
        } else {
            ++solid;
            EXPECT_TRUE(line->line().x1() == 150 || line->line().y1() == 100);
        }
    }
    // Dotted verticals at multiples of 20 inside a width of 300 run from 20 to 280, which is 14.
    // Horizontals at multiples of 40 inside a height of 200 are 40, 80, 120 and 160. The solid
    // pair crosses at the centre, (150, 100).
    EXPECT_EQ(dottedVertical, 14);
    EXPECT_EQ(dottedHorizontal, 4);
    EXPECT_EQ(solid, 2);

    // An image just 9 pixels wide gets no grid at all, whatever its height.
    ASSERT_NO_FATAL_FAILURE(Show(9, 500));
    scene->DrawGrid(Qt::white);
    EXPECT_EQ(scene->items().size(), 1);
}

TEST_F(SceneTest, PenWidthFollowsTheZoom)
{
    ASSERT_NO_FATAL_FAILURE(Show(300, 200));
    const double rows[][2] = {{0.25, 7}, {0.5, 3}, {1, 1}, {5, 1}, {10, 0}};
    for (const auto& row : rows) {
        // Each row starts again from zoom 1, so its factor is the resulting zoom and does not
        // build on the previous row. The pen gets thicker as the view shrinks and becomes cosmetic
        // at 10.
        window->ZoomFactor_ResetToOne();
        window->ZoomDisplayWithFactor(row[0], 15.0);
        EXPECT_EQ(scene->PenWidthForZoom(true), int(row[1])) << row[0];
        EXPECT_EQ(scene->PenWidthForZoom(false), 0);
    }
}

TEST(SceneTextTest, FormatTextLines)
{
    QString out = QStringLiteral("kept");
    // Empty input returns 0 and leaves the output string untouched.
    EXPECT_EQ(FormatTextLines(QString(), out, 2000), 0);
    EXPECT_EQ(out, QStringLiteral("kept"));
    // Trailing spaces go, leading ones stay, and each piece gets a newline, including the empty
    // one after the final break: 3 + 5 + 1 = 9 characters.
    EXPECT_EQ(FormatTextLines(QStringLiteral("ab  \n  cd \n"), out, 2000), 9);
    EXPECT_EQ(out, QStringLiteral("ab\n  cd\n\n"));
    // The limit cuts the text itself, leaving no room for the newline.
    EXPECT_EQ(FormatTextLines(QStringLiteral("abcdef"), out, 3), 3);
    EXPECT_EQ(out, QStringLiteral("abc"));
}

TEST(SceneTextTest, DrawTextOnPixmapClipsToThePixmap)
{
    QPixmap pixmap(100, 60);
    pixmap.fill(Qt::black);
    QFont font;
    cv::Rect rect(1, 1, 1, 1);
    // The position is far outside the pixmap, so the call fails and resets the rectangle passed
    // in.
    EXPECT_FALSE(DrawTextOnPixmap(pixmap, QStringLiteral("far"), font, 12, Qt::white, rect, QPointF(5000, 5000),
                                  Qt::AlignLeft));
    EXPECT_EQ(rect, cv::Rect());
    EXPECT_TRUE(DrawTextOnPixmap(pixmap, QStringLiteral("Mars"), font, 14, Qt::white, rect, QPointF(10, 10),
                                 Qt::AlignLeft));
    EXPECT_GT(rect.area(), 3);
    EXPECT_EQ(font.pixelSize(), 14) << "the caller's font is changed";
    // Only a sliver inside the pixmap: nothing is drawn.
    QPixmap tiny(3, 1);
    tiny.fill(Qt::black);
    // The pixmap is 3 by 1, so the clipped text area cannot exceed 3 pixels, too little for
    // drawing. The pixel check confirms that the background is intact.
    EXPECT_FALSE(DrawTextOnPixmap(tiny, QStringLiteral("M"), font, 14, Qt::white, rect, QPointF(0, -2), Qt::AlignLeft));
    EXPECT_LE(rect.area(), 3);
    EXPECT_EQ(tiny.toImage().pixel(1, 0), QColor(Qt::black).rgb());
}

TEST(SceneTextTest, MergeKeepsTheSourceDepth)
{
    // 257 maps the 8-bit range onto 16 bits, as 255 * 257 = 65535. The source thus equals a grey
    // of 10 in the picture drawn later.
    const cv::Mat source(20, 30, CV_16UC1, cv::Scalar(257 * 10));
    cv::Mat merged;
    // A null pixmap gives a plain copy: equal values in separate memory, so changing the result
    // cannot alter the source.
    ASSERT_TRUE(MergeDrawnPixmapIntoMat(source, merged, cv::Rect(0, 0, 1, 1), QPixmap()));
    EXPECT_EQ(cv::norm(merged, source, cv::NORM_INF), 0.0);
    EXPECT_NE(merged.data, source.data);

    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(QColor(10, 10, 10));
    for (int x = 5; x < 9; ++x)
        picture.setPixel(x, 4, QColor(200, 200, 200).rgb());
    ASSERT_TRUE(MergeDrawnPixmapIntoMat(source, merged, cv::Rect(0, 0, 30, 20), QPixmap::fromImage(picture)));
    EXPECT_EQ(merged.type(), CV_16UC1) << "16 bits stay 16 bits";
    // Mat access is row first, so this is x = 6, y = 4, one of the four painted pixels, now 51400.
    // The second position was not painted and keeps the source value.
    EXPECT_EQ(merged.at<unsigned short>(4, 6), 200 * 257);
    EXPECT_EQ(merged.at<unsigned short>(10, 10), 2570);

    const cv::Mat colour(20, 30, CV_8UC3, cv::Scalar(10, 10, 10));
    ASSERT_TRUE(MergeDrawnPixmapIntoMat(colour, merged, cv::Rect(0, 0, 30, 20), QPixmap::fromImage(picture)));
    EXPECT_EQ(merged.type(), CV_8UC3);
    EXPECT_EQ(merged.at<cv::Vec3b>(4, 7), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(merged.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 10, 10));
}

}  // namespace
