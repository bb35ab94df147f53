// The measurement panels through their actions, with lines, circles and
// double clicks drawn in the viewer's scene: angle and distance,
// statistics, camera field, star test and intensity profile. None of them
// changes the image.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainterPath>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CaptionsCheck.h"
#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "app/SceneWidget.h"
#include "calculate/Calculate_Calibration.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "view/Scene.h"

namespace {

// Base for the panel tests. Open copies the image before a panel starts, the tests then drive the
// panel with drags and double clicks sent to the viewer's scene, and TearDown compares the image
// with the copy. A test that calls OpenPanel directly leaves the copy empty and so skips the
// comparison, but the undo check still applies to it.
class MeasurePanelTest : public PanelTest
{
protected:
    void DrawLine(const QPointF& from, const QPointF& to) { SceneDrag(from, to); }
    // A circle dragged out from its centre to a point of its rim.
    void DrawCircle(const QPointF& centre, double radius) { SceneDrag(centre, centre + QPointF(radius, 0)); }
    void DoubleClick(const QPointF& at) { SceneMouse(QEvent::GraphicsSceneMouseDoubleClick, at); }
    // Cuts the empty lines off the end of the log, so that tests can read the last message with
    // back() or compare the whole list. Empty lines between messages are kept.
    QStringList Log() const
    {
        QStringList lines = LogLines();
        while (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Opens the panel and checks that the image stays as it was.
    userWidgets* Open(const char* slot)
    {
        // A deep copy is needed here: assigning a cv::Mat shares its pixels, so a change made in
        // place by the panel would also change the copy and go unnoticed.
        before = Current().clone();
        return OpenPanel(slot);
    }
    void TearDown() override
    {
        // An empty copy means that no image is left to compare, either because Open was not used
        // or because the test released the copy after closing the file. The check has to run
        // before the base class tears the window down.
        if (!before.empty()) {
            EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before)) << "a measurement panel changed the image";
        }
        // Pixels that end up equal are not enough: a panel that recorded an undo step would be
        // caught here even if the image looked the same afterwards.
        EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
        PanelTest::TearDown();
    }
    // The image as it was when Open was last called. Tests that close the file at their end must
    // release it, or TearDown would compare it with an image that is no longer loaded.
    cv::Mat before;
};

cv::Mat MeasureUniform(int width, int height, int type, double value)
{
    // cv::Mat takes rows before columns, hence the swapped order. Scalar::all gives the same value
    // to each channel, so a colour type yields a grey picture.
    return cv::Mat(height, width, type, cv::Scalar::all(value));
}

// A colour image whose pixels tell where they are: blue x, green y, red x + y.
cv::Mat MeasurePositionImage(int width, int height)
{
    cv::Mat image(height, width, CV_8UC3);
    // OpenCV keeps blue first, so the pixel at x 10, y 5 is stored as (10, 5, 15) and reads as red
    // 15, green 5, blue 10. Values wrap at 256; in the 64 x 48 images the largest sum is 63 + 47 =
    // 110, so there each column and row can be told apart.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x % 256), uchar(y % 256), uchar((x + y) % 256));
    return image;
}

// A 16-bit Gaussian star of peak above a flat sky.
cv::Mat MeasureStarImage(int size, cv::Point2d centre, double sigma, double sky, double peak)
{
    cv::Mat image(size, size, CV_16UC1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Squared distance from the centre, which may lie between pixels. A sigma of 2.5 gives
            // a full width at half maximum of about 2.355 * 2.5 = 5.9 pixels, the figure behind
            // the width limits in the star tests.
            const double r2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
            // saturate_cast rounds and clamps to 0..65535. With a sky of 1000 and a peak of 20000
            // the brightest pixel is 21000, so nothing is clipped there.
            image.at<ushort>(y, x) = cv::saturate_cast<ushort>(sky + peak * std::exp(-r2 / (2 * sigma * sigma)));
        }
    return image;
}

// ---------------------------------------------------------------------------
// Opening and leaving

struct MeasureRefusalRow {
    // Name of the window's slot, passed as text to OpenPanel.
    const char* slot;
    // Must equal one complete log line, spaces included, because QStringList::contains compares
    // whole entries.
    QString line;
};

using MeasureRefusalTest = MeasurePanelTest;

TEST_F(MeasureRefusalTest, EachActionRefusesWithItsOwnText)
{
    const MeasureRefusalRow rows[] = {
        {"on_actionAngle_Distance_triggered", QStringLiteral("ERROR :   load file(s) !")},
        {"on_actionStatistics_triggered", QStringLiteral("No image loaded or process not finished !")},
        {"on_actionCamera_Frame_triggered", QStringLiteral("ERROR :   load a file !")},
        {"on_actionSlice_Intensity_triggered", QStringLiteral("ERROR :   load file(s) !")},
    };
    for (const MeasureRefusalRow& row : rows) {
        // Two rows expect the same text, so without clearing, the line left by the first of them
        // would let the later one pass with no message of its own.
        window->TextDisplayClear();
        EXPECT_EQ(OpenPanel(row.slot), nullptr) << row.slot;
        EXPECT_TRUE(Log().contains(row.line)) << row.slot;
    }
    // The star test's box when nothing is loaded.
    QString seenText;
    // The handler runs while the action is still waiting on its box, so it has to close the box
    // itself. An ASSERT inside it leaves just the lambda, which is why the text is carried out in
    // seenText and compared after RunWith has returned.
    ASSERT_TRUE(RunWith({[&](QWidget* box) {
                            auto* message = qobject_cast<QMessageBox*>(box);
                            ASSERT_NE(message, nullptr);
                            EXPECT_EQ(message->windowTitle(), QStringLiteral(" Error "));
                            seenText = message->text();
                            message->accept();
                        }},
                        [&] { EXPECT_EQ(OpenPanel("on_actionStarTest_triggered"), nullptr); }));
    EXPECT_EQ(seenText, QStringLiteral(" Please load image(s) ! "));
    // A camera field needs 12 pixels each way.
    ASSERT_TRUE(LoadImage(MeasureUniform(11, 40, CV_8UC1, 10)));
    window->TextDisplayClear();
    // One short side is enough for the refusal: the image is 11 pixels wide but 40 high.
    EXPECT_EQ(OpenPanel("on_actionCamera_Frame_triggered"), nullptr);
    EXPECT_TRUE(Log().contains(QStringLiteral("ERROR :   image too small for method < 12 pixels")));
}

struct MeasureExitRow {
    const char* slot;
    int modeOpen;   // the scene's mode while open
    int modeAfter;  // after Exit, from mode 2 at opening
    // Caption of the button that closes the panel, as Click looks it up.
    QString exit;
};

TEST_F(MeasurePanelTest, ExitAndAForeignClosePutTheDrawingModeBack)
{
    ASSERT_TRUE(LoadImage(MeasureUniform(64, 48, CV_8UC3, 90)));
    const MeasureExitRow rows[] = {
        {"on_actionAngle_Distance_triggered", 3, 2, QStringLiteral("Exit")},
        {"on_actionCamera_Frame_triggered", 9, 2, QStringLiteral("Exit")},
        {"on_actionSlice_Intensity_triggered", 3, 2, QStringLiteral("Exit")},
        // The star test goes back to the resting mode.
        {"on_actionStarTest_triggered", 4, 0, QStringLiteral("Exit")},
        {"on_actionStatistics_triggered", 2, 2, QStringLiteral("Close")},
    };
    Scene* scene = window->GetScene();
    for (const MeasureExitRow& row : rows) {
        // Each panel is closed once by its own button and once from outside, as a window manager
        // would do it, and both ways must leave the same mode behind.
        for (const bool foreign : {false, true}) {
            SCOPED_TRACE(row.slot);
            // Mode 2 is set anew before each opening. It differs from the resting mode 0, so a
            // panel that puts the old mode back can be told from one that goes to rest, and the
            // star test's 0 does not leak into the next round.
            scene->SetDrawingMode(2, 0, 99999);
            userWidgets* panel = Open(row.slot);
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(scene->drawingMode, row.modeOpen);
            if (foreign)
                CloseFromWindowManager(panel);
            else
                Click(panel, row.exit);
            // The mode is read after the panel has gone, since putting it back is part of closing.
            // The next round also needs the window free of an open panel.
            ASSERT_TRUE(WaitPanelClosed());
            EXPECT_EQ(scene->drawingMode, row.modeAfter) << (foreign ? "foreign close" : "exit");
        }
    }
}

TEST_F(MeasurePanelTest, X11_MeasurePanelCaptionsFit)
{
    // Whether a caption fits depends on the fonts of the platform, so the check is skipped
    // elsewhere instead of giving results that mean little.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The application's own look has to be in place before the panels are built, so that captions
    // are measured with the style users see.
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(MeasurePositionImage(96, 64)));
    // With VMQ_GRAB_DIR set, each panel is saved there.
    const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
    const std::pair<const char*, const char*> panels[] = {
        {"on_actionAngle_Distance_triggered", "Exit"}, {"on_actionStatistics_triggered", "Close"},
        {"on_actionCamera_Frame_triggered", "Exit"},   {"on_actionStarTest_triggered", "Exit"},
        {"on_actionSlice_Intensity_triggered", "Exit"},
    };
    for (const auto& entry : panels) {
        userWidgets* panel = OpenPanel(entry.first);
        ASSERT_NE(panel, nullptr) << entry.first;
        // Sizes are final once the window is on screen; measuring earlier could judge a layout
        // that has not been carried out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel)) << entry.first;
        // The profile panel gets a line first, so that its captions are checked with a measured
        // profile and not just in the empty state.
        if (QString::fromLatin1(entry.first).contains(QLatin1String("Slice")))
            DrawLine({10.5, 20.5}, {80.5, 40.5});
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(panel, 0, &walked);
        // Guards the next check: if the walk had found no captions at all, the list of overflows
        // would be empty too and the test would pass for nothing.
        EXPECT_GE(walked, 3) << entry.first;
        EXPECT_TRUE(overflows.isEmpty()) << entry.first << ": " << Captions_Describe(overflows).toStdString();
        if (!grabs.isEmpty())
            panel->grab().save(grabs + QLatin1Char('/') + QString::fromLatin1(entry.first) + QStringLiteral(".png"));
        Click(panel, QString::fromLatin1(entry.second));
        ASSERT_TRUE(WaitPanelClosed()) << entry.first;
    }
}

// ---------------------------------------------------------------------------
// Angle and distance

struct MeasureAngleRow {
    QPointF from, to;
    QString angle;
    QString length;
};

TEST_F(MeasurePanelTest, AngleDistanceMeasuresTheDrawnLine)
{
    ASSERT_TRUE(LoadImage(MeasureUniform(260, 200, CV_8UC1, 40)));
    userWidgets* panel = Open("on_actionAngle_Distance_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Apparent Size - Sampling - Angle"));
    EXPECT_FALSE(panel->angleCopyTo->isEnabled());
    // The direction of the drag does not count: a line from right to left reads 0 and not 180
    // degrees. Scene y grows downwards, so going from (150, 150) to (100, 100) rises to the left;
    // its length is the root of 50² + 50², or 70.7107.
    const MeasureAngleRow rows[] = {
        {{150, 20}, {50, 20}, QStringLiteral("0 °"), QStringLiteral("100")},         // right to left
        {{60, 10}, {60, 110}, QStringLiteral("90 °"), QStringLiteral("100")},        // vertical
        {{150, 150}, {100, 100}, QStringLiteral("45 °"), QStringLiteral("70.7107")}, // rising to the left
    };
    for (const MeasureAngleRow& row : rows) {
        DrawLine(row.from, row.to);
        EXPECT_EQ(panel->angleAngle->text(), row.angle);
        EXPECT_EQ(panel->angleLength->text(), row.length);
        EXPECT_TRUE(panel->angleCopyTo->isEnabled());
    }
    // Extents are cut to one decimal.
    DrawLine({10, 10}, {22.37, 10});
    // The extent is 22.37 - 10 = 12.37. Rounding would give 12.4, so 12.3 shows that the digits
    // are cut.
    EXPECT_EQ(panel->angleDX->text(), QStringLiteral("12.3"));
    EXPECT_EQ(panel->angleDY->text(), QStringLiteral("0"));

    // Sampling 1: 200 pixels are 200 arcseconds at 100 %, 100 at 200 %.
    DrawLine({20, 30}, {220, 30});
    EXPECT_DOUBLE_EQ(panel->angleApparentSize->value(), 200);
    panel->angleScale->setValue(200);
    EXPECT_DOUBLE_EQ(panel->angleApparentSize->value(), 100);
    // angleResults holds the numbers behind the boxes: entry 0 is the apparent size, entry 1 the
    // sampling.
    EXPECT_DOUBLE_EQ(panel->angleResults.value(0), 100);
    // Back to 100 %, because the scale enters the calculation and the sampling expected below is
    // worked out for an unscaled image.
    panel->angleScale->setValue(100);

    // A known apparent size gives the sampling.
    QTest::mouseClick(panel->angleKnown, Qt::LeftButton);
    // The two boxes swap roles: the apparent size becomes the input and the sampling the result,
    // so the sampling is locked against editing.
    EXPECT_FALSE(panel->angleSampling->isEnabled());
    EXPECT_TRUE(panel->angleApparentSize->isEnabled());
    DrawLine({20, 60}, {80, 60});
    panel->angleApparentSize->setValue(30);
    // 30 arcseconds over a line of 60 pixels give 0.5 arcseconds per pixel.
    EXPECT_DOUBLE_EQ(panel->angleSampling->value(), 0.5);
    EXPECT_DOUBLE_EQ(panel->angleResults.value(1), 0.5);
}

TEST_F(MeasurePanelTest, AngleDistanceShortLinesAndCopyTo)
{
    ASSERT_TRUE(LoadImage(MeasureUniform(260, 200, CV_8UC1, 40)));
    userWidgets* panel = Open("on_actionAngle_Distance_triggered");
    ASSERT_NE(panel, nullptr);
    // A valid line comes first, so that the short one has measured values to wipe out and an
    // enabled CopyTo to switch off.
    DrawLine({20, 30}, {220, 30});
    ASSERT_TRUE(panel->angleCopyTo->isEnabled());

    // Under half a pixel: the warning, the fields zeroed, no CopyTo.
    DrawLine({50, 50}, {50.4, 50});
    // The whole log is compared, so the warning must be its one and only line.
    EXPECT_EQ(Log(), QStringList{QStringLiteral("Warning :     draw a line >= 0.5 pixels !")});
    EXPECT_FALSE(panel->angleCopyTo->isEnabled());
    EXPECT_EQ(panel->angleAngle->text(), QStringLiteral("0 °"));
    EXPECT_EQ(panel->angleLength->text(), QStringLiteral("0"));
    EXPECT_EQ(panel->angleDX->text(), QStringLiteral("0"));
    // Zeroed as far as the box goes: its minimum.
    EXPECT_DOUBLE_EQ(panel->angleApparentSize->value(), panel->angleApparentSize->minimum());

    // Measured under 3 pixels, but CopyTo only clears the log.
    DrawLine({50, 50}, {52, 50});
    ASSERT_TRUE(panel->angleCopyTo->isEnabled());
    Click(panel, QStringLiteral("CopyTo"));
    // The earlier warning is gone and no measurement has taken its place, although the button was
    // enabled for this line of 2 pixels.
    EXPECT_TRUE(Log().isEmpty());

    // The six lines, the sampling cut to three decimals.
    QTest::mouseClick(panel->angleKnown, Qt::LeftButton);
    DrawLine({20, 60}, {80, 60});
    // 7.407 arcseconds over 60 pixels are 0.12345 arcseconds per pixel, logged as 0.123.
    panel->angleApparentSize->setValue(7.407);
    Click(panel, QStringLiteral("CopyTo"));
    const QStringList expected = {
        QStringLiteral("-->  Image scale     :   100 %"),
        QStringLiteral("-->  Sampling           :   0.123   arcSec/pixel"),
        QStringLiteral("-->  Apparent size   :   7.407   arcSec"),
        QStringLiteral("-->  Angle                  :   0  degrees"),
        QStringLiteral("-->  DX  x  DY            :   60   x  0   pixels"),
        QStringLiteral("-->  Length               :   60   pixels"),
    };
    EXPECT_EQ(Log(), expected);
}

// ---------------------------------------------------------------------------
// Statistics

struct MeasureStatisticsRow {
    const char* name;
    cv::Mat image;
    // Pixels, mean, median, deviation, minimum, maximum, integral of the first column.
    QStringList first;
    // For a mono image this is false, and the second and third columns must then be blank and the
    // first column's text black.
    bool colour;
    QString size;
};

// Reads the seven values of one channel from top to bottom. Each of these cells must hold an item,
// even if its text is empty, because item() returns null for a cell without one and the result is
// used directly.
QStringList MeasureColumn(QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < 7; ++row)
        texts << table->item(row, column)->text();
    return texts;
}

TEST_F(MeasurePanelTest, StatisticsOfTheWholeImage)
{
    // Four levels with an even count pin down two definitions. The median is 3, not 2.5: after
    // level 2 the cumulative count is 2, which does not exceed half of 4. The deviation divides by
    // n: the squares 2.25, 0.25, 0.25 and 2.25 average 1.25, whose root is 1.11803.
    cv::Mat levels(2, 2, CV_16UC1);
    levels.at<ushort>(0, 0) = 1;
    levels.at<ushort>(0, 1) = 2;
    levels.at<ushort>(1, 0) = 3;
    levels.at<ushort>(1, 1) = 4;
    // The scalar is in blue, green, red order, so this is red 200. The table lists red first,
    // which puts the 200 pixels * 200 = 40000 in column 0 and zeros in the other two integrals.
    cv::Mat red(10, 20, CV_8UC3, cv::Scalar(0, 0, 200));
    const MeasureStatisticsRow rows[] = {
        {"uniform", MeasureUniform(20, 10, CV_8UC1, 100),
         {"200", "100", "100", "0", "100", "100", "20000"}, false,
         QStringLiteral("Size of image :   20 x 10 pixels x 8 bits")},
        {"levels 1 to 4", levels, {"4", "2.5", "3", "1.11803", "1", "4", "10"}, false,
         QStringLiteral("Size of image :   2 x 2 pixels x 16 bits")},
        {"pure red", red, {"200", "200", "200", "0", "200", "200", "40000"}, true,
         QStringLiteral("Size of image :   20 x 10 pixels x 8 bits")},
    };
    for (const MeasureStatisticsRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(LoadImage(row.image));
        userWidgets* panel = Open("on_actionStatistics_triggered");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Statistics :   whole image"));
        EXPECT_EQ(panel->statisticsSize->text(), row.size);
        EXPECT_EQ(MeasureColumn(panel->statisticsTable, 0), row.first);
        const QColor firstColour = panel->statisticsTable->item(1, 0)->foreground().color();
        EXPECT_EQ(firstColour, row.colour ? QColor(255, 50, 0) : QColor(Qt::black));
        if (row.colour) {
            // Each integral is its own channel's: only red has one.
            EXPECT_EQ(panel->statisticsTable->item(6, 1)->text(), QStringLiteral("0"));
            EXPECT_EQ(panel->statisticsTable->item(6, 2)->text(), QStringLiteral("0"));
            EXPECT_EQ(panel->statisticsTable->item(0, 2)->text(), QStringLiteral("200"));
        } else {
            for (int column : {1, 2})
                for (const QString& text : MeasureColumn(panel->statisticsTable, column))
                    EXPECT_TRUE(text.isEmpty()) << "column " << column;
        }
        Click(panel, QStringLiteral("Close"));
        ASSERT_TRUE(WaitPanelClosed());
        window->CloseAnyFileLoaded();
        // The file is closed, so the copy has to go as well; after the last round TearDown would
        // otherwise compare it with an image that is no longer there. Open takes a new copy for
        // the next row.
        before.release();
    }
}

TEST_F(MeasurePanelTest, StatisticsAskAtEveryRedoWhenARegionIsDrawn)
{
    ASSERT_TRUE(LoadImage(MeasureUniform(40, 30, CV_8UC1, 7)));
    // The region must exist before the panel opens, since it is what makes the statistics ask.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(5, 5, 10, 8)));
    userWidgets* panel = nullptr;
    // Builds a dialog handler that presses the given button. The button is captured by value
    // because the handler runs after this function has returned. Text and informative text are
    // joined before comparing, so it does not matter how the question is split between them.
    auto answer = [](int button) {
        return [button](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->windowTitle(), QStringLiteral("Statistics"));
            EXPECT_EQ(message->text() + message->informativeText(), QStringLiteral("Only for ROI ?"));
            message->button(QMessageBox::StandardButton(button))->click();
        };
    };
    // The answers go Yes, No, Yes, so the result has to change in both directions: 10 x 8 = 80
    // pixels in the region, 40 x 30 = 1200 in the whole image, then 80 again. An answer that was
    // remembered from the time before would fail.
    ASSERT_TRUE(RunWith({answer(QMessageBox::Yes)}, [&] { panel = Open("on_actionStatistics_triggered"); }));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Statistics :   ROI only"));
    EXPECT_EQ(panel->statisticsSize->text(), QStringLiteral("Size of ROI :   10 x 8 pixels x 8 bits"));
    EXPECT_EQ(panel->statisticsTable->item(0, 0)->text(), QStringLiteral("80"));
    ASSERT_TRUE(RunWith({answer(QMessageBox::No)}, [&] { Click(panel, QStringLiteral("Redo")); }));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Statistics :   whole image"));
    EXPECT_EQ(panel->statisticsTable->item(0, 0)->text(), QStringLiteral("1200"));
    ASSERT_TRUE(RunWith({answer(QMessageBox::Yes)}, [&] { Click(panel, QStringLiteral("Redo")); }));
    EXPECT_EQ(panel->statisticsTable->item(0, 0)->text(), QStringLiteral("80"));

    // CopyTo is clicked without a dialog handler: it reports the last result, here the region's,
    // and does not ask again.
    Click(panel, QStringLiteral("CopyTo"));
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Filename :   "))) << log[0].toStdString();
    EXPECT_EQ(log[1], QStringLiteral("Size of ROI :   10 x 8 pixels x 8 bits       Pixel count :  80"));
    // The integral is the sum over the region: 80 pixels of level 7 make 560.
    EXPECT_EQ(log[2], QStringLiteral("Mean 7    Median  7    StdDev  0    Min  7    Max  7    Integral  560"));
}

TEST_F(MeasurePanelTest, StatisticsCopyToOfAStreamAndOfColour)
{
    ASSERT_TRUE(LoadStream(5, 64, 48));
    userWidgets* panel = Open("on_actionStatistics_triggered");
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("CopyTo"));
    ASSERT_FALSE(Log().isEmpty());
    // For a stream the first line tells the number of frames, while a single image starts with its
    // file name.
    EXPECT_EQ(Log().front(), QStringLiteral("Files or AVI/SER loaded :    5"));
    Click(panel, QStringLiteral("Close"));
    ASSERT_TRUE(WaitPanelClosed());
    window->CloseAnyFileLoaded();

    ASSERT_TRUE(LoadImage(cv::Mat(4, 5, CV_8UC3, cv::Scalar(30, 20, 10))));
    // The copy made for the stream is out of date once that is closed, so it is replaced with one
    // of the new image before the panel opens.
    before = Current().clone();
    panel = OpenPanel("on_actionStatistics_triggered");
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("CopyTo"));
    const QStringList log = Log();
    // Filename and size lines, then one line per channel; a mono image has three lines in total.
    // The scalar (30, 20, 10) is blue first, so RED reads 10, and over 4 x 5 = 20 pixels its
    // integral is 200.
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[2], QStringLiteral("RED :      Mean  10    Median  10    StdDev  0    Min  10    Max  10    Integral  200"));
    EXPECT_EQ(log[3], QStringLiteral("GREEN :  Mean  20    Median  20    StdDev  0    Min  20    Max  20    Integral  400"));
    EXPECT_EQ(log[4], QStringLiteral("BLUE :     Mean  30    Median  30    StdDev  0    Min  30    Max  30    Integral  600"));
}

// The same statistics from numpy on the file the panel measured; the median
// is the first level whose cumulative count exceeds half the pixels.
TEST_F(MeasurePanelTest, StatisticsAgreeWithNumpy)
{
    cv::Mat mono(23, 37, CV_16UC1), colour(19, 29, CV_8UC3);
    // A fixed seed fills both images with the same noise on each run, so a failure can be
    // repeated. The upper bounds of fill are exclusive: 65536 and 256 let the highest level occur.
    cv::RNG rng(49);
    rng.fill(mono, cv::RNG::UNIFORM, 0, 65536);
    rng.fill(colour, cv::RNG::UNIFORM, 0, 256);
    // Prints one line per channel with the seven values in the order of the table's rows. Pillow
    // delivers red first, which matches the table's columns. std() divides by n as the panel does,
    // and argmax on a list of booleans finds the first true one, so it yields the first level past
    // half the pixels.
    const QString script = QStringLiteral(
        "import sys\nimport numpy as np\nfrom PIL import Image\n"
        "a = np.asarray(Image.open(sys.argv[1])).astype(np.int64)\n"
        "planes = [a] if a.ndim == 2 else [a[:, :, 0], a[:, :, 1], a[:, :, 2]]\n"
        "for p in planes:\n"
        "    n = p.size\n"
        "    h = np.bincount(p.ravel(), minlength=65536)\n"
        "    med = int(np.argmax(np.cumsum(h) > n / 2))\n"
        "    print(n, p.mean(), med, p.std(), p.min(), p.max(), p.sum())\n");
    for (const cv::Mat& image : {mono, colour}) {
        ASSERT_TRUE(LoadImage(image, QStringLiteral("numpy.png")));
        const QString out = SystemPython_Output(script, {folder.file(QStringLiteral("numpy.png"))});
        const QStringList lines = out.split(QLatin1Char('\n'));
        // One line per channel is expected, which also catches a script that failed or printed
        // something else before its text is taken apart.
        ASSERT_EQ(lines.size(), image.channels()) << out.toStdString();
        userWidgets* panel = OpenPanel("on_actionStatistics_triggered");
        ASSERT_NE(panel, nullptr);
        for (int column = 0; column < lines.size(); ++column) {
            const QStringList peer = lines[column].split(QLatin1Char(' '));
            const QStringList ours = MeasureColumn(panel->statisticsTable, column);
            ASSERT_EQ(peer.size(), 7);
            // The table holds rounded text such as 1.11803, so the comparison is relative, 1e-5 of
            // the peer's value. The small constant keeps the tolerance above zero when that value
            // is 0.
            for (int row = 0; row < 7; ++row)
                EXPECT_NEAR(ours[row].toDouble(), peer[row].toDouble(), std::abs(peer[row].toDouble()) * 1e-5 + 1e-9)
                    << "column " << column << " row " << row;
        }
        Click(panel, QStringLiteral("Close"));
        ASSERT_TRUE(WaitPanelClosed());
        window->CloseAnyFileLoaded();
    }
}

// ---------------------------------------------------------------------------
// Camera field

TEST_F(MeasurePanelTest, CameraFieldAngularSizes)
{
    ASSERT_TRUE(LoadImage(MeasureUniform(3000, 2000, CV_8UC1, 60)));
    userWidgets* panel = Open("on_actionCamera_Frame_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Field of View "));
    // At 1 arcsecond per pixel, 3000 x 2000 pixels are 3000 / 60 = 50 by 2000 / 60 = 33.33
    // arcminutes.
    EXPECT_EQ(panel->fieldImageLine->text(), QStringLiteral("Whole image :     50  arcMin   x    33.33  arcMin"));
    // Nothing double-clicked yet.
    panel->fieldWidth->setValue(120);
    // Changing the width already recalculates the field, but without a centre there is nothing to
    // place, so the line says so and SaveAs stays off.
    EXPECT_EQ(panel->fieldFieldLine->text(), QStringLiteral("*******    Outside image or not defined   *******"));
    EXPECT_FALSE(panel->fieldSaveAs->isEnabled());

    panel->fieldWidth->setValue(100);
    panel->fieldHeight->setValue(80);
    panel->fieldSampling->setValue(0.5);
    DoubleClick({400, 300});
    // 100 and 80 pixels at 0.5 arcseconds each. Sizes this small stay in arcseconds, whereas the
    // whole image is given in arcminutes.
    EXPECT_EQ(panel->fieldFieldLine->text(), QStringLiteral("FIELD         :    50  arcSec   x    40  arcSec"));
    EXPECT_TRUE(panel->fieldSaveAs->isEnabled());
    // Five points are what a closed outline with four corners takes, the last one returning to the
    // first.
    EXPECT_EQ(panel->fieldPolygon.size(), 5);

    // Slider and box follow each other; the box's half degree is cut.
    panel->fieldAngleSlider->setValue(30);
    EXPECT_DOUBLE_EQ(panel->fieldAngle->value(), 30);
    panel->fieldAngle->setValue(30.5);
    // The slider holds whole degrees, so 30.5 leaves it at 30.
    EXPECT_EQ(panel->fieldAngleSlider->value(), 30);
}

struct MeasureTurnRow {
    double angle;
    bool accepted;
};

TEST_F(MeasurePanelTest, CameraFieldTurnedCircleAndReset)
{
    ASSERT_TRUE(LoadImage(MeasureUniform(300, 300, CV_8UC1, 60)));
    userWidgets* panel = Open("on_actionCamera_Frame_triggered");
    ASSERT_NE(panel, nullptr);
    // Default sensor 100 x 100 centred at x 60: upright it fits, turned 45
    // degrees its upright box leaves the image.
    DoubleClick({60, 150});
    // Upright, the sensor reaches from x 10 to 110. At 45 degrees its half width grows to 50 *
    // 1.414 = 70.7, which puts the left corner at about -10.7, outside the image. At 90 degrees it
    // covers the same square as at 0, so it must be accepted again after having been refused.
    for (const MeasureTurnRow& row : {MeasureTurnRow{0, true}, MeasureTurnRow{45, false}, MeasureTurnRow{90, true}}) {
        panel->fieldAngle->setValue(row.angle);
        EXPECT_EQ(panel->fieldSaveAs->isEnabled(), row.accepted) << row.angle;
        EXPECT_EQ(panel->fieldFieldLine->text().startsWith(QStringLiteral("FIELD")), row.accepted) << row.angle;
    }
    // Circle mode: the height and angle are off, the diameter is the width.
    QTest::mouseClick(panel->fieldCircle, Qt::LeftButton);
    EXPECT_FALSE(panel->fieldHeight->isEnabled());
    EXPECT_FALSE(panel->fieldAngleSlider->isEnabled());
    // The height is set although its box is locked, to show that a circle ignores it: the result
    // below still measures 100 across. It also gives Reset something to put back.
    panel->fieldHeight->setValue(10);
    DoubleClick({150, 150});
    // 100 pixels at 1 arcsecond are 100 / 60 = 1.666 arcminutes, cut to 1.66.
    EXPECT_EQ(panel->fieldFieldLine->text(), QStringLiteral("FIELD         :   %1").arg(QStringLiteral(" 1.66  arcMin")));
    EXPECT_EQ(panel->fieldCircleBox, QRectF(100, 100, 100, 100));

    // Besides restoring the rectangle and its controls, Reset forgets the placed field: the line
    // keeps just its label and SaveAs is off until a new double click.
    Click(panel, QStringLiteral("Reset"));
    EXPECT_TRUE(panel->fieldRect->isChecked());
    EXPECT_TRUE(panel->fieldHeight->isEnabled());
    EXPECT_TRUE(panel->fieldAngle->isEnabled());
    EXPECT_TRUE(panel->fieldAngleSlider->isEnabled());
    EXPECT_EQ(panel->fieldHeight->value(), 100);
    EXPECT_EQ(panel->fieldFieldLine->text(), QStringLiteral("FIELD         :"));
    EXPECT_FALSE(panel->fieldSaveAs->isEnabled());
}

TEST_F(MeasurePanelTest, CameraFieldSaveAsWritesThePictureWithTheOutline)
{
    ASSERT_TRUE(LoadImage(MeasureUniform(200, 150, CV_8UC1, 60)));
    userWidgets* panel = Open("on_actionCamera_Frame_triggered");
    ASSERT_NE(panel, nullptr);
    DoubleClick({100, 75});
    ASSERT_TRUE(panel->fieldSaveAs->isEnabled());

    // The cancelled dialog comes first and must leave a warning; the same button then has to work
    // again with a file chosen.
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Click(panel, QStringLiteral("SaveAs")); }));
    EXPECT_EQ(Log().back(), QStringLiteral("WARNING : file not saved"));

    const QString path = folder.file(QStringLiteral("field_.png"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("SaveAs")); }));
    EXPECT_EQ(Log().back(), QStringLiteral("---> OK :   File saved  :  %1").arg(path));
    // Pillow reads the file independently of the application. The picture must have become RGB,
    // since a mono image could not hold the coloured outline, and keep its size. Pixel (5, 5) lies
    // outside the frame, which spans x 50 to 150 and y 25 to 125, and so must still be the plain
    // 60.
    const QString peer = SystemPython_Output(
        QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                       "print(im.mode, im.size[0], im.size[1], sum(1 for p in im.getdata() if p == (255, 50, 180)) > 0,"
                       " im.getpixel((5, 5)))"),
        {path});
    EXPECT_EQ(peer, QStringLiteral("RGB 200 150 True (60, 60, 60)"));
    // The viewer's own picture keeps no outline.
    const QImage shown = window->GetOpenedStream()->displayPixmap.toImage();
    // This pixel lies on the left edge of the frame, where an outline painted into the viewer's
    // pixmap would show.
    EXPECT_EQ(shown.pixelColor(50, 75), QColor(60, 60, 60));
}

// ---------------------------------------------------------------------------
// Star test

class StarTestPanelTest : public MeasurePanelTest
{
protected:
    // Loads a synthetic star on a 400 x 400 image and opens the panel on it. A failed load also
    // returns null, so the caller's null check covers both steps.
    userWidgets* OpenOnStar(cv::Point2d star = {100, 100})
    {
        if (!LoadImage(MeasureStarImage(400, star, 2.5, 1000, 20000)))
            return nullptr;
        return Open("on_actionStarTest_triggered");
    }
};

TEST_F(StarTestPanelTest, SizeLimitsOfTheTwoMethods)
{
    userWidgets* panel = OpenOnStar({200, 200});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Photometry and FWHM : 16 bits image"));
    // Right after opening CopyTo writes nothing.
    window->TextDisplayClear();
    Click(panel, QStringLiteral("CopyTo"));
    EXPECT_TRUE(Log().isEmpty());

    // Radius 130 makes a circle 260 pixels across: too large for the star measurement, accepted by
    // the plain circle method further down.
    DrawCircle({200, 200}, 130);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("Reduce size !")});
    EXPECT_EQ(panel->starFwhmX->text(), QStringLiteral("0"));

    QTest::mouseClick(panel->starCircle, Qt::LeftButton);
    EXPECT_FALSE(panel->starLevel->isEnabled());
    DrawCircle({200, 200}, 130);
    EXPECT_EQ(panel->starFwhmX->text(), QStringLiteral("260"));
    EXPECT_EQ(panel->starFwhmY->text(), QStringLiteral("260"));
    // starResultKind tells what was measured last: 1 for the plain circle, 2 for a star. It goes
    // with the two kinds of text that CopyTo writes.
    EXPECT_EQ(panel->starResultKind, 1);
    EXPECT_EQ(panel->starSaturation->text(), QStringLiteral("Saturation\nnot tested"));
    const double count = panel->starSkyPixels->text().toDouble();
    // A disc fills pi / 4, about 0.785, of its square. The limit of 0.7 leaves room for how pixels
    // at the rim are counted, yet fails if much of the circle were missed.
    EXPECT_GT(count, 260 * 260 * 0.7);
    Click(panel, QStringLiteral("CopyTo"));
    const QStringList log = Log();
    ASSERT_FALSE(log.isEmpty());
    // The numbers are taken from the panel's own labels, so the log has to agree with what is
    // displayed whatever the exact count is.
    EXPECT_EQ(log.back(), QStringLiteral("Data at xy :  200   200     NbPixels %1     MeanLevel (ADU)  %2 ")
                              .arg(panel->starSkyPixels->text(), panel->starSkyMean->text()));
}

TEST_F(StarTestPanelTest, StarMeasureCalibrationAndCopyTo)
{
    userWidgets* panel = OpenOnStar();
    ASSERT_NE(panel, nullptr);
    DrawCircle({100, 100}, 15);
    ASSERT_EQ(panel->starResultKind, 2);
    // A round star: equal widths of a few pixels; the sky of the aperture
    // keeps the star's faint wings.
    const double fwhmX = panel->starFwhmX->text().toDouble();
    EXPECT_GT(fwhmX, 2);
    EXPECT_LT(fwhmX, 9);
    // The texts are compared, so both widths must agree to the last digit shown.
    EXPECT_EQ(panel->starFwhmY->text(), panel->starFwhmX->text());
    EXPECT_GT(panel->starSkyMean->text().toDouble(), 1000);
    EXPECT_LT(panel->starSkyMean->text().toDouble(), 3000);
    EXPECT_GT(panel->starTargetSum->text().toLongLong(), 0);
    EXPECT_EQ(panel->starSaturation->text(), QStringLiteral(" Saturation\n    0 %"));
    // The range 99.9 to 101.1 accepts a centroid counted from the pixel's corner as well as from
    // its middle.
    EXPECT_NEAR(panel->starResultX, 100.5, 0.6);
    // Kept as the reference: the calibration checks compare differences, so they do not depend on
    // the star's absolute magnitude. Their tolerance allows for both numbers being read back from
    // rounded text.
    const double magnitude = panel->starMagnitude->text().toDouble();

    panel->starCalMagnitude->setValue(16);
    EXPECT_NEAR(panel->starMagnitude->text().toDouble() - magnitude, 1.0, 0.0011);
    panel->starCalMagnitude->setValue(15);
    // The reference magnitude is set back first, so that the shift comes from the intensity alone.
    // The shift expected is that of a doubled reference intensity, ln 2 / ln 2.512, or about 0.753
    // magnitudes.
    panel->starCalIntensity->setValue(512000);
    EXPECT_NEAR(panel->starMagnitude->text().toDouble() - magnitude, std::log(2.0) / std::log(2.512), 0.0011);

    window->TextDisplayClear();
    Click(panel, QStringLiteral("CopyTo"));
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Centroid at xy :  "))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("     Magnitude= %1     SumIntensities  ")
                                    .arg(panel->starMagnitude->text())));
    EXPECT_EQ(log[1], QStringLiteral("--->  FWHM_X= %1 pix.    FWHM_Y= %2 pix.    Angle= %3 degrees")
                          .arg(panel->starFwhmX->text(), panel->starFwhmY->text(), panel->starAngle->text()));
}

TEST_F(StarTestPanelTest, AStarOutsideTheCircleYieldsNoValues)
{
    // The star sits in a corner of the circle's square, beyond its rim.
    userWidgets* panel = OpenOnStar({116, 116});
    ASSERT_NE(panel, nullptr);
    // The star is 16 pixels off in x and in y. That is inside the square of half width 20, but 16
    // * 1.414 = 22.6 from the centre and so outside the circle. The measurement still counts as
    // kind 2, with its values at zero, and CopyTo has to report that there is no data.
    DrawCircle({100, 100}, 20);
    EXPECT_EQ(panel->starResultKind, 2);
    EXPECT_EQ(panel->starFwhmX->text(), QStringLiteral("0"));
    EXPECT_EQ(panel->starMagnitude->text(), QStringLiteral("0"));
    window->TextDisplayClear();
    Click(panel, QStringLiteral("CopyTo"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("No data to display...")});
}

TEST_F(StarTestPanelTest, LevelStepsAndReset)
{
    struct MeasureStepRow {
        int type;
        int before, x4;
    };
    // The step depends on the bit depth: 100 becomes 1024 for 16 bits, and 1 becomes 4 for 8 bits.
    for (const MeasureStepRow& row : {MeasureStepRow{CV_16UC1, 100, 1024}, MeasureStepRow{CV_8UC1, 1, 4}}) {
        ASSERT_TRUE(LoadImage(MeasureUniform(64, 64, row.type, 10)));
        userWidgets* panel = Open("on_actionStarTest_triggered");
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->starLevel->singleStep(), row.before);
        QTest::mouseClick(panel->starStepX4, Qt::LeftButton);
        EXPECT_EQ(panel->starLevel->singleStep(), row.x4);
        // A second click must neither switch the option off nor multiply the step once more.
        QTest::mouseClick(panel->starStepX4, Qt::LeftButton);
        EXPECT_TRUE(panel->starStepX4->isChecked());
        EXPECT_EQ(panel->starLevel->singleStep(), row.x4);
        panel->starLevel->setValue(row.x4);
        // The background shows whether a level is set: reddish for a value above zero, greenish
        // again once it is back at 0.
        EXPECT_EQ(panel->starLevel->styleSheet(), QStringLiteral("background-color: rgb(255, 220, 220);"));
        panel->StarTest_ResetLevel();
        EXPECT_EQ(panel->starLevel->value(), 0);
        EXPECT_EQ(panel->starLevel->styleSheet(), QStringLiteral("background-color: rgb(220, 255, 220);"));
        Click(panel, QStringLiteral("Exit"));
        ASSERT_TRUE(WaitPanelClosed());
        window->CloseAnyFileLoaded();
        before.release();
    }
}

// ---------------------------------------------------------------------------
// Intensity profile

class SliceIntensityPanelTest : public MeasurePanelTest
{
protected:
    // The graph's texts at a height, left to right.
    static QStringList TextsAt(userWidgets* panel, qreal y)
    {
        // Finds the labels by their exact y, the way the panel places them. The scene returns its
        // items in stacking order, so they are sorted by x to get the order in which they are
        // read.
        QList<QGraphicsSimpleTextItem*> found;
        for (QGraphicsItem* item : panel->sliceScene->items())
            if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item))
                if (text->pos().y() == y)
                    found << text;
        std::sort(found.begin(), found.end(),
                  [](QGraphicsSimpleTextItem* a, QGraphicsSimpleTextItem* b) { return a->pos().x() < b->pos().x(); });
        QStringList texts;
        for (QGraphicsSimpleTextItem* text : found)
            texts << text->text();
        return texts;
    }
    static QStringList AxisLabels(userWidgets* panel)
    {
        QStringList labels;
        // The five heights run from top to bottom, so the highest value comes first. A label that
        // is missing or placed elsewhere makes the list shorter, and the comparison in the test
        // then fails.
        for (const qreal y : {30, 94, 158, 222, 284}) {
            for (QGraphicsItem* item : panel->sliceScene->items())
                if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item))
                    if (text->pos() == QPointF(1, y))
                        labels << text->text();
        }
        return labels;
    }
    // The y of each point of the first curve.
    static std::vector<double> CurveRows(userWidgets* panel)
    {
        std::vector<double> rows;
        // Ascending order starts with the lowest item in the stack, so the first path met is the
        // curve drawn first; the loop stops there and ignores further curves.
        for (QGraphicsItem* item : panel->sliceScene->items(Qt::AscendingOrder))
            if (auto* path = qgraphicsitem_cast<QGraphicsPathItem*>(item)) {
                for (int i = 0; i < path->path().elementCount(); ++i)
                    rows.push_back(path->path().elementAt(i).y);
                break;
            }
        return rows;
    }
    void GraphMouse(userWidgets* panel, QEvent::Type type, const QPointF& at)
    {
        // The event goes straight to the graph's scene with scene coordinates, so neither the
        // view's scrolling nor its size plays a part. A move carries no button, as Qt reports it.
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(panel->sliceScene, &event);
    }
};

TEST_F(SliceIntensityPanelTest, TenPointsTicksAndDirection)
{
    ASSERT_TRUE(LoadImage(MeasurePositionImage(64, 48)));
    userWidgets* panel = Open("on_actionSlice_Intensity_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Slice intensity :    8 bits image "));
    EXPECT_TRUE(panel->sliceRGB->isChecked());
    EXPECT_TRUE(panel->sliceProfile.empty());

    DrawLine({10.5, 5.5}, {19.5, 5.5});
    // Both end pixels count: x 10 to 19 makes 10 points.
    EXPECT_EQ(TextsAt(panel, 10), QStringList{QStringLiteral("10 data")});
    QStringList ticks = TextsAt(panel, 298);
    // The labels at the two ends are taken out before comparing, so the check covers the ticks
    // between them and does not depend on how the ends are labelled.
    ticks.removeAll(QStringLiteral("1"));
    ticks.removeAll(QStringLiteral("10"));
    EXPECT_EQ(ticks, (QStringList{"2", "3", "4", "5", "6", "7", "8", "9"}));
    ASSERT_EQ(panel->sliceProfile.cols, 10);
    // A copy, because the next line drawn replaces the panel's profile. The same line drawn from
    // the other side must then give the same data, which shows that profiles run from left to
    // right.
    const cv::Mat leftFirst = panel->sliceProfile.clone();
    EXPECT_EQ(leftFirst.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 5, 15));

    DrawLine({19.5, 5.5}, {10.5, 5.5});
    EXPECT_TRUE(Calculate::Mat_IsEqual(panel->sliceProfile, leftFirst));

    // The value under the mouse and the matching log line.
    GraphMouse(panel, QEvent::GraphicsSceneMouseMove, {40 + 3 * 40 + 5, 100});
    EXPECT_EQ(panel->sliceValue->text(), QStringLiteral(" RGB 18  5  13"));
    EXPECT_EQ(panel->slicePosition->text(), QStringLiteral(" Pos = 4"));
    // x 20 is left of the graph, where no point belongs to the mouse and the old value must
    // disappear.
    GraphMouse(panel, QEvent::GraphicsSceneMouseMove, {20, 100});
    EXPECT_TRUE(panel->sliceValue->text().isEmpty());
    GraphMouse(panel, QEvent::GraphicsSceneMouseDoubleClick, {40 + 3 * 40 + 5, 100});
    EXPECT_EQ(Log().back(), QStringLiteral("At X data position :  4 ( 10 )    RGB = 18  5  13"));
}

TEST_F(SliceIntensityPanelTest, ScaleRangeAndOffset)
{
    cv::Mat image = MeasureUniform(64, 16, CV_16UC1, 0);
    // The step lies at x 32, so the line from x 20 to 43 crosses it: 12 points at 3000, then 12 at
    // 0. One curve thus shows both a value beyond the range and one at its lower end.
    image(cv::Rect(0, 0, 32, 16)).setTo(3000);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open("on_actionSlice_Intensity_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->sliceRGB->isEnabled());
    panel->sliceRange->setCurrentText(QStringLiteral("2048"));
    DrawLine({20.5, 8.5}, {43.5, 8.5});
    const std::vector<double> rows = CurveRows(panel);
    ASSERT_EQ(rows.size(), 24u);
    // The graph covers y 40 to 296. Values over the range are drawn at 37, just above its top
    // edge, and values at the offset at 298, just below the bottom.
    EXPECT_EQ(rows.front(), 37);  // above the range
    EXPECT_EQ(rows.back(), 298);  // at the offset
    EXPECT_EQ(AxisLabels(panel), (QStringList{"2048", "1536", "1024", "512", "0"}));

    panel->sliceRange->setCurrentText(QStringLiteral("4096"));
    panel->sliceOffset->setValue(2048);
    // The labels run from the offset to offset plus range: 2048 + 4096 = 6144 at the top, in steps
    // of 1024.
    EXPECT_EQ(AxisLabels(panel), (QStringList{"6144", "5120", "4096", "3072", "2048"}));
    // Width 3 makes the graph 1200 wide.
    panel->sliceWidth->setValue(3);
    EXPECT_EQ(panel->size(), QSize(1375, 350));
    EXPECT_EQ(panel->sliceGraph, QRect(40, 40, 1200, 256));
    Click(panel, QStringLiteral("Reset"));
    EXPECT_EQ(panel->sliceOffset->value(), 0);
    EXPECT_EQ(panel->sliceRange->currentIndex(), 0);
    // Reset puts back the scale, not the width chosen for the window.
    EXPECT_EQ(panel->sliceWidth->value(), 3);
}

// Each saved line against the pixels Pillow reads along the same line.
TEST_F(SliceIntensityPanelTest, SaveTwiceKeepsTheFirstFileAndMatchesPillow)
{
    ASSERT_TRUE(LoadImage(MeasurePositionImage(64, 48), QStringLiteral("base.png")));
    userWidgets* panel = Open("on_actionSlice_Intensity_triggered");
    ASSERT_NE(panel, nullptr);
    struct MeasureLineRow {
        QPointF from, to;
        QString name;
        // The step from one pixel to the next, counted from the left end of the line.
        int dx, dy;
    };
    // The first two rows draw the same line, so the second file has to get a new name with 1 at
    // its end. The third is drawn from right to left along a diagonal and has 28 points, x 3 to
    // 30.
    const MeasureLineRow rows[] = {
        {{10.5, 5.5}, {19.5, 5.5}, QStringLiteral("base__rgbSlice10_"), 1, 0},
        {{10.5, 5.5}, {19.5, 5.5}, QStringLiteral("base__rgbSlice10_1"), 1, 0},
        {{30.5, 40.5}, {3.5, 13.5}, QStringLiteral("base__rgbSlice28_"), 1, 1},
    };
    QByteArray first;
    for (const MeasureLineRow& row : rows) {
        DrawLine(row.from, row.to);
        Click(panel, QStringLiteral("Save"));
        EXPECT_EQ(Log().back(), QStringLiteral("---> OK :   output file  is :   %1").arg(row.name));
        QFile file(folder.file(row.name + QStringLiteral(".txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.name.toStdString();
        const QByteArray text = file.readAll();
        if (first.isEmpty()) {
            first = text;
        } else if (row.dy == 0) {
            EXPECT_EQ(text, first);  // the first file was left as it was
        }
        // From the left end of the line.
        const int x0 = int(std::min(row.from.x(), row.to.x()));
        // The profile starts at the left end however the line was drawn, so y belongs to the end
        // with the smaller x. For the third row that is (3, 13).
        const int y0 = int(row.from.x() < row.to.x() ? row.from.y() : row.to.y());
        const int n = panel->sliceProfile.cols;
        const QString peer = SystemPython_Output(
            QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                           "x, y, dx, dy, n = map(int, sys.argv[2:])\n"
                           "sys.stdout.write(''.join('%d %d %d %d RGB\\r\\n' % ((i + 1,) + im.getpixel((x + i * dx, y + i * dy))) "
                           "for i in range(n)))"),
            {folder.file(QStringLiteral("base.png")), QString::number(x0), QString::number(y0), QString::number(row.dx),
             QString::number(row.dy), QString::number(n)});
        // The file ends with a line break, which trimmed() takes off before the comparison; the
        // breaks between lines stay and must match as CR LF.
        EXPECT_EQ(QString::fromLatin1(text).trimmed(), peer) << row.name.toStdString();
    }
    // Mono: the grey values as "ADU" lines.
    QTest::mouseClick(panel->sliceMono, Qt::LeftButton);
    DrawLine({10.5, 5.5}, {19.5, 5.5});
    Click(panel, QStringLiteral("Save"));
    QFile mono(folder.file(QStringLiteral("base__monoSlice10_.txt")));
    ASSERT_TRUE(mono.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = mono.readAll().split('\n');
    ASSERT_GE(lines.size(), 10);
    cv::Mat grey;
    // The expected grey comes from OpenCV's own conversion of the one pixel at x 10, y 5. Its
    // weights give 0.299 * 15 + 0.587 * 5 + 0.114 * 10 = 8.56, stored as 9.
    cv::cvtColor(MeasurePositionImage(64, 48)(cv::Rect(10, 5, 1, 1)), grey, cv::COLOR_BGR2GRAY);
    // Splitting at the line feed leaves the carriage return at the end of each line, so it belongs
    // to the expected text.
    EXPECT_EQ(lines[0], QByteArray("1 ") + QByteArray::number(grey.at<uchar>(0, 0)) + " ADU\r");
}

}  // namespace
