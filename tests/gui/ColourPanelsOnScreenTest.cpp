// The colour and channel panels as drawn on the real X11 platform (run under
// xvfb-run; the offscreen platform skips): every caption and group title
// within its control, and region results as the screen shows them.
#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QMessageBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "ViewTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_ColorSpace.h"
#include "panels/userWidgets.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// The titles wider than the room their group box leaves them.
QStringList GroupTitlesOverflowing(QWidget* panel)
{
    QStringList faults;
    for (QGroupBox* group : panel->findChildren<QGroupBox*>()) {
        if (group->title().trimmed().isEmpty() || !group->isVisible())
            continue;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect frame = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        const int width = group->fontMetrics().horizontalAdvance(group->title());
        // The title starts a few pixels in from the frame's left edge.
        if (width + 8 > frame.width())
            faults << QStringLiteral("\"%1\": %2 px in a %3 px box").arg(group->title()).arg(width).arg(frame.width());
    }
    return faults;
}

class ColourPanelsOnScreenTest : public PanelTest
{
protected:
    void Check(userWidgets* panel, const QString& what)
    {
        ASSERT_NE(panel, nullptr) << what.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel)) << what.toStdString();
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(panel, 0, &walked);
        EXPECT_GE(walked, 2) << what.toStdString();
        EXPECT_TRUE(overflows.isEmpty()) << what.toStdString() << ": " << Captions_Describe(overflows).toStdString();
        const QStringList titles = GroupTitlesOverflowing(panel);
        EXPECT_TRUE(titles.isEmpty()) << what.toStdString() << ": " << titles.join(QLatin1Char('\n')).toStdString();
        // With VMQ_GRAB_DIR set, each panel is saved there for a look.
        const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
        if (!grabs.isEmpty()) {
            QString name = what;
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            panel->grab().save(grabs + QLatin1Char('/') + name + QStringLiteral("_panel.png"));
        }
        CloseFromWindowManager(panel);
        ASSERT_TRUE(WaitPanelClosed()) << what.toStdString();
    }
};

}  // namespace

TEST_F(ColourPanelsOnScreenTest, X11_ColourPanelCaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(TestImage_Ramp(96, 64, CV_8UC3)));
    for (const char* slot :
         {"on_actionAlign_channels_triggered", "on_actionView_Channels_LRGB_triggered", "on_actionRGB_to_mono_triggered",
          "on_actionSwapChannels_triggered", "on_actionConvertDepth_triggered", "on_actionFalse_colors_triggered",
          "on_actionHue_and_Saturation_triggered", "on_actionBrightness_Colors_triggered",
          "on_actionColor_Noise_triggered", "on_actionColor_Saturation_triggered"})
        Check(OpenPanel(slot), QString::fromLatin1(slot));

    // The region forms, with Do All: a small factor puts the image in region mode.
    ASSERT_TRUE(LoadImage(TestImage_Ramp(400, 300, CV_8UC3), QStringLiteral("large.png")));
    SetRoiFactorX100(10);
    for (const char* slot : {"on_actionAlign_channels_triggered", "on_actionHue_and_Saturation_triggered",
                             "on_actionColor_Saturation_triggered"}) {
        userWidgets* panel = OpenPanel(slot);
        ASSERT_NE(panel, nullptr) << slot;
        EXPECT_FALSE(panel->processAllImage) << slot;
        Check(panel, QString::fromLatin1(slot) + QStringLiteral(" region"));
    }
    SetRoiFactorX100(100);

    ASSERT_TRUE(LoadImage(TestImage_Ramp(96, 64, CV_16UC1), QStringLiteral("mono.tif")));
    for (const char* slot : {"on_actionMono_RGB_triggered", "on_actionConvertDepth_triggered"})
        Check(OpenPanel(slot), QString::fromLatin1(slot) + QStringLiteral(" mono"));
}

namespace {

// The first pixel of the image (scene pixels at zoom 1 from the viewport's
// corner) that the screen shows otherwise than the viewer's 8 bits of image,
// skipping a band of two pixels along the selection's frame; "" when none.
QString ColourPanelsScreen_FirstWrongPixel(const QImage& screen, const cv::Mat& image, const cv::Rect& frame)
{
    cv::Mat shown;
    image.convertTo(shown, CV_8U, 1.0 / 257.0);
    const cv::Rect outer(frame.x - 2, frame.y - 2, frame.width + 4, frame.height + 4);
    const cv::Rect inner(frame.x + 2, frame.y + 2, frame.width - 4, frame.height - 4);
    for (int y = 0; y < shown.rows; ++y)
        for (int x = 0; x < shown.cols; ++x) {
            const cv::Point p(x, y);
            if (outer.contains(p) && !inner.contains(p))
                continue;
            const cv::Vec3b bgr = shown.at<cv::Vec3b>(y, x);
            const QColor got = screen.pixelColor(x, y);
            if (got != QColor(bgr[2], bgr[1], bgr[0]))
                return QStringLiteral("(%1, %2): screen %3, image %4 %5 %6")
                    .arg(x)
                    .arg(y)
                    .arg(got.name())
                    .arg(bgr[2])
                    .arg(bgr[1])
                    .arg(bgr[0]);
        }
    return QString();
}

}  // namespace

// A region result redraws only its rectangle: the screen must still show
// what a whole repaint shows, at any zoom, and the image outside the
// rectangle as it was.
TEST_F(ColourPanelsOnScreenTest, X11_RegionResultsShowTheirPixelsOnScreen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "screen pixels are checked on X11 (xvfb-run)";
    const cv::Mat opening = TestImage_Random(400, 300, CV_16UC3, 5);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("region.tif")));
    SetRoiFactorX100(10);
    userWidgets* panel = OpenPanel("on_actionHue_and_Saturation_triggered");
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->processAllImage);
    QGraphicsView* view = window->Form()->graphicsView;
    QWidget* viewport = view->viewport();
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The corner of the viewer that holds the rectangle at every zoom, where
    // the window shows it; the panel moved off it.
    const QRect area = QRect(0, 0, 600, 400) & viewport->visibleRegion().boundingRect();
    ASSERT_EQ(area.size(), QSize(600, 400)) << "the viewer is not shown whole enough";
    const QRect viewer(viewport->mapToGlobal(area.topLeft()), area.size());
    if (panel->frameGeometry().intersects(viewer))
        panel->move(viewer.right() + 20, panel->y());
    if (panel->frameGeometry().intersects(viewer))
        panel->move(panel->x(), viewer.bottom() + 20);
    ASSERT_FALSE(panel->frameGeometry().intersects(viewer)) << "no room beside the viewer";

    const cv::Rect roi(40, 30, 120, 90);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    Settle();
    QImage screen, rendered;
    const auto screenIsRepainted = [&] {
        QApplication::processEvents();
        screen = ViewTest_OnScreen(viewport, area);
        rendered = ViewTest_Repainted(viewport, area);
        return screen == rendered;
    };
    // The selection's frame, marked: a whole redraw replaces it, a
    // rectangle's redraw keeps it.
    Scene* scene = window->GetScene();
    const auto markFrame = [&] {
        for (QGraphicsItem* item : scene->items())
            if (item->type() == QGraphicsRectItem::Type)
                item->setData(0, QStringLiteral("kept"));
    };
    const auto frameKept = [&] {
        for (QGraphicsItem* item : scene->items())
            if (item->type() == QGraphicsRectItem::Type && item->data(0).toString() == QStringLiteral("kept"))
                return true;
        return false;
    };
    const int hues[] = {40, 80, 120, -40, -80, -120, 20, 60, 100};
    int step = 0;
    for (const double zoom : {1.0, 0.5, 3.0}) {
        view->setTransform(QTransform::fromScale(zoom, zoom));
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        for (int k = 0; k < 3; ++k, ++step) {
            // The first result shows the whole image, the next ones their rectangle alone.
            markFrame();
            panel->hueSpin->setValue(hues[step]);
            Settle();
            EXPECT_EQ(frameKept(), step > 0) << "hue " << hues[step];
            EXPECT_TRUE(QTest::qWaitFor(screenIsRepainted, 5000)) << "zoom " << zoom << ", hue " << hues[step];
        }
        if (zoom == 1.0) {
            cv::Mat part;
            ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening(roi), part, hues[step - 1], 0, 0));
            cv::Mat expected = opening.clone();
            part.copyTo(expected(roi));
            EXPECT_EQ(ColourPanelsScreen_FirstWrongPixel(screen, expected, roi), QString());
        }
    }
    // Cancel puts the opening image back on screen.
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    view->setTransform(QTransform());
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(QTest::qWaitFor(screenIsRepainted, 5000));
    EXPECT_EQ(ColourPanelsScreen_FirstWrongPixel(screen, opening, roi), QString());
}
