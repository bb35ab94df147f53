// What the viewer puts on screen, on the real X11 platform (run under
// xvfb-run; the offscreen platform skips): a 16-bit colour image with levels,
// an overlay and a rectangle drawn with the mouse, grabbed and saved; the
// image's pixels redrawn in rectangles alone, read back from the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QPainter>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest/QTest>

#include "MainWindowFixture.h"
#include "ViewTestSupport.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "support/TestImages.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

using ViewScreenTest = MainWindowTest;

void ExpectColour(const QImage& image, int x, int y, QColor expected, int tolerance = 3)
{
    const QColor got = image.pixelColor(x, y);
    EXPECT_NEAR(got.red(), expected.red(), tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(got.green(), expected.green(), tolerance) << "at " << x << ", " << y;
    EXPECT_NEAR(got.blue(), expected.blue(), tolerance) << "at " << x << ", " << y;
}

TEST_F(ViewScreenTest, LevelledColourImageOverlayAndSelection)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "screen pixels are checked on X11 (xvfb-run)";
    Ui::MainWindow* ui = window->Form();
    QGraphicsView* view = ui->graphicsView;
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Blue, green, red samples; shown with black level -2570 and gain 2.
    ViewTest_ShowImage(window, cv::Mat(80, 120, CV_16UC3, cv::Scalar(5140, 25700, 12850)));
    ui->spinBox_minLevel->setValue(-2570);
    ui->doubleSpinBox_Gain->setValue(2.0);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);

    Scene* scene = window->GetScene();
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(10, 40));
    ViewTest_MouseMove(viewport, QPoint(30, 55), Qt::LeftButton);
    ViewTest_MouseMove(viewport, QPoint(50, 70), Qt::LeftButton);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(50, 70));
    ASSERT_EQ(scene->selection, QRectF(10, 40, 40, 30));
    scene->DrawRect(cv::Rect(60, 10, 40, 30), 3, QColor(255, 0, 0));
    QApplication::processEvents();

    TestFolder folder;
    const QString path = folder.file(QStringLiteral("viewer.png"));
    ASSERT_TRUE(viewport->grab().save(path));
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    const QColor levelled(80, 180, 20);
    ExpectColour(shot, 5, 5, levelled);
    ExpectColour(shot, 110, 75, levelled);
    ExpectColour(shot, 80, 25, levelled);
    ExpectColour(shot, 80, 10, QColor(255, 0, 0));
    ExpectColour(shot, 60, 25, QColor(255, 0, 0));
    // The selection's fill: (50, 200, 255) at opacity 15 over the image.
    ExpectColour(shot, 30, 55, QColor((80 * 240 + 50 * 15) / 255, (180 * 240 + 200 * 15) / 255, (20 * 240 + 255 * 15) / 255));
    ExpectColour(shot, 200, 150, QColor(0, 20, 40));
}

// A redraw of rectangles repaints them on screen, at any zoom and wherever
// the view is scrolled; an image of another size shown right after it
// leaves nothing of the old one on screen.
TEST_F(ViewScreenTest, RectangleRedrawsReachTheScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "screen pixels are checked on X11 (xvfb-run)";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Ui::MainWindow* ui = window->Form();
    QGraphicsView* view = ui->graphicsView;
    QWidget* viewport = view->viewport();
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ViewTest_ShowImage(window, TestImage_Random(400, 300, CV_16UC3, 3));
    Scene* scene = window->GetScene();
    const QRect area = QRect(0, 0, 500, 350) & viewport->visibleRegion().boundingRect();
    ASSERT_EQ(area.size(), QSize(500, 350)) << "the viewer is not shown whole enough";
    const auto screenIsRepainted = [&] {
        QApplication::processEvents();
        return ViewTest_OnScreen(viewport, area) == ViewTest_Repainted(viewport, area);
    };
    // The shown pixmap with rect filled.
    const auto filled = [&](const cv::Rect& rect, const QColor& colour) {
        QPixmap pixmap = QPixmap::fromImage(ViewTest_Shown(window));
        QPainter painter(&pixmap);
        painter.fillRect(QRect(rect.x, rect.y, rect.width, rect.height), colour);
        painter.end();
        return pixmap;
    };
    struct Case {
        double zoom;
        int scroll;
        cv::Rect rect;
    };
    const Case cases[] = {{1.0, 0, cv::Rect(30, 20, 50, 40)},
                          {0.5, 0, cv::Rect(200, 100, 120, 90)},
                          {3.0, 0, cv::Rect(10, 5, 7, 3)},
                          {3.0, 45, cv::Rect(40, 30, 30, 20)}};
    int hue = 0;
    for (const Case& c : cases) {
        view->setTransform(QTransform::fromScale(c.zoom, c.zoom));
        view->horizontalScrollBar()->setValue(c.scroll);
        view->verticalScrollBar()->setValue(c.scroll);
        ASSERT_TRUE(QTest::qWaitFor(screenIsRepainted, 5000)) << "zoom " << c.zoom;
        hue += 60;
        const QPixmap next = filled(c.rect, QColor::fromHsv(hue % 360, 200, 220));
        ASSERT_TRUE(scene->RedrawImagePixmapRects({c.rect}, [&] { return next; }));
        window->GetOpenedStream()->displayPixmap = next;
        EXPECT_TRUE(QTest::qWaitFor(screenIsRepainted, 5000)) << "zoom " << c.zoom << ", scroll " << c.scroll;
    }

    // Rectangles redrawn, then at once a smaller image.
    view->setTransform(QTransform());
    const QPixmap next = filled(cv::Rect(0, 0, 10, 10), Qt::white);
    ASSERT_TRUE(scene->RedrawImagePixmapRects({cv::Rect(0, 0, 10, 10)}, [&] { return next; }));
    ViewTest_ShowImage(window, TestImage_Random(120, 80, CV_16UC3, 4));
    EXPECT_TRUE(QTest::qWaitFor(screenIsRepainted, 5000));
    // A drawing that fails leaves the item empty and its area repainted.
    EXPECT_FALSE(scene->RedrawImagePixmapRects({cv::Rect(0, 0, 10, 10)}, [] { return QPixmap(); }));
    EXPECT_TRUE(QTest::qWaitFor(screenIsRepainted, 5000));
}

}  // namespace
