// What the viewer draws after a SER is opened through the open action, on
// the real X11 platform (run under xvfb-run; skipped elsewhere).
#include <QCoreApplication>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QtTest/QTest>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "ui_MainWindow.h"

namespace {

// The viewer as it is on screen once pending paints are done.
QImage GrabViewer(MainWindow* window)
{
    QCoreApplication::processEvents();
    return window->Form()->graphicsView->viewport()->grab().toImage();
}

// The grabbed pixel over the image pixel at `centre`.
QRgb ShownPixel(MainWindow* window, const QImage& shown, const cv::Point& centre)
{
    return shown.pixel(window->Form()->graphicsView->mapFromScene(QPointF(centre.x, centre.y)));
}

}  // namespace

TEST_F(MainWindowFilesTest, X11_OpenedSerShowsItsFirstFrame)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform (xvfb-run)";
    // Four blocks of 32 x 24 pixels in the first frame, another level later.
    cv::Mat first(48, 64, CV_8UC1, cv::Scalar(40));
    first(cv::Rect(32, 0, 32, 24)).setTo(90);
    first(cv::Rect(0, 24, 32, 24)).setTo(160);
    first(cv::Rect(32, 24, 32, 24)).setTo(220);
    const std::vector<cv::Mat> frames = {first, cv::Mat(48, 64, CV_8UC1, cv::Scalar(5))};
    const QString path = folder.file(QStringLiteral("first.ser"));
    ASSERT_TRUE(WriteSerFile(path, frames, 0));
    // Shown as the program shows it at start.
    window->showMaximized();
    ASSERT_TRUE(OpenFile(path));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage shown = GrabViewer(window);
    for (const cv::Point& centre : {cv::Point(16, 12), cv::Point(48, 12), cv::Point(16, 36), cv::Point(48, 36)}) {
        const QRgb pixel = ShownPixel(window, shown, centre);
        const int expected = first.at<uchar>(centre);
        EXPECT_EQ(qRed(pixel), expected) << "at " << centre.x << ", " << centre.y;
        EXPECT_EQ(qGreen(pixel), expected);
        EXPECT_EQ(qBlue(pixel), expected);
    }
}

// An 8-bit colour image is shown from its own blue-green-red samples: the
// screen must show red as red.
TEST_F(MainWindowFilesTest, X11_OpenedColourImageShowsItsColours)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X11 platform (xvfb-run)";
    cv::Mat image(48, 64, CV_8UC3, cv::Scalar(30, 60, 200));
    image(cv::Rect(32, 0, 32, 48)).setTo(cv::Scalar(210, 20, 90));
    const QString path = folder.file(QStringLiteral("colour.png"));
    ASSERT_TRUE(SaveMatToFile(image, path, 1));
    window->showMaximized();
    ASSERT_TRUE(OpenFile(path));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QImage shown = GrabViewer(window);
    for (const cv::Point& centre : {cv::Point(16, 24), cv::Point(48, 24)}) {
        const QRgb pixel = ShownPixel(window, shown, centre);
        const cv::Vec3b expected = image.at<cv::Vec3b>(centre);
        EXPECT_EQ(qRed(pixel), expected[2]) << "at " << centre.x << ", " << centre.y;
        EXPECT_EQ(qGreen(pixel), expected[1]);
        EXPECT_EQ(qBlue(pixel), expected[0]);
    }
}
