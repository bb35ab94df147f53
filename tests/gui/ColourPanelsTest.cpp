// The hue, brightness and colour saturation panels through their actions and
// controls: refusals, results equal to the library's, region then Do All,
// neutral values, Ok as one undo step.
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QGraphicsRectItem>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_ColorSpace.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Drives the colour panels through their spin boxes, sliders and buttons, and compares the current
// image with what the Calculate or OpenCV function gives for the same values on the opening image.
// The usual path is to load an image, open a panel by its slot name, change controls, let the
// window settle, compare, and then close with OK or Cancel. Region tests also need a small ROI
// factor set before the panel opens and a rectangle drawn through the scene. The undo count and
// the last log line tell whether closing kept or dropped the result.
class ColourPanelsTest : public PanelTest
{
protected:
    // Three rows of pure red, green and blue, then a ramp of colours.
    static cv::Mat Colours(int depth = CV_8U)
    {
        cv::Mat image = TestImage_Ramp(64, 48, CV_MAKETYPE(depth, 3));
        // The full value has to follow the depth: 255 in a 16-bit image would be almost black, and
        // the bands would no longer be pure colours.
        const double top = depth == CV_8U ? 255 : 65535;
        // Scalars are in blue, green, red order, so the top value in the last place is red. Rows 0
        // to 3 are red, 4 to 7 green and 8 to 11 blue.
        image.rowRange(0, 4).setTo(cv::Scalar(0, 0, top));
        image.rowRange(4, 8).setTo(cv::Scalar(0, top, 0));
        image.rowRange(8, 12).setTo(cv::Scalar(top, 0, 0));
        return image;
    }
    static double MaxDiff(const cv::Mat& a, const cv::Mat& b) { return TestImage_MaxDiff(a, b); }

    // Draws a rectangle as the user's mouse would end it.
    void DrawRegion(const cv::Rect& roi)
    {
        ASSERT_TRUE(window->GetScene()->SetROI(roi));
        // The signal is emitted by hand because no mouse takes part. Settle then gives the panel's
        // reaction time to finish before the caller compares pixels.
        emit window->GetScene()->signal_RectDrawingFinishedByUser();
        Settle();
    }
    int Steps() { return window->GetUndoRedoHistory()->GetCount(); }
};

// One refusal: the action's slot, whether a grey image must be loaded first, and the log line
// expected last.
struct RefusalCase {
    const char* slot;
    bool loadGrey;
    const char* line;
};

TEST_F(ColourPanelsTest, ActionsRefuseWithoutOneFileOrWithoutColour)
{
    // Order matters: the rows without an image come first, because the grey image stays loaded
    // once a later row has asked for it. A row with false placed after one with true would no
    // longer test the case without a file.
    const RefusalCase cases[] = {
        {"on_actionHue_and_Saturation_triggered", false, "ERROR :  load a single file or close Video mode !"},
        {"on_actionBrightness_Colors_triggered", false, "ERROR :  load a single file or close Video mode !"},
        {"on_actionColor_Noise_triggered", false, "ERROR :  load a single file or close Video mode !"},
        {"on_actionColor_Saturation_triggered", false, "ERROR :  load a single file or close Video mode !"},
        {"on_actionHue_and_Saturation_triggered", true, "ERROR :  load a color image !"},
        {"on_actionBrightness_Colors_triggered", true, "ERROR :  load a color image !"},
        {"on_actionColor_Noise_triggered", true, "ERROR :  load a color image !"},
        {"on_actionColor_Saturation_triggered", true, "ERROR :  load a color image !"},
    };
    bool greyLoaded = false;
    for (const RefusalCase& c : cases) {
        if (c.loadGrey && !greyLoaded) {
            ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_8UC1, cv::Scalar(9)), QStringLiteral("grey.png")));
            greyLoaded = true;
        }
        EXPECT_EQ(OpenPanel(c.slot), nullptr) << c.slot;
        // Stops before last() is called on an empty list.
        ASSERT_FALSE(LogLines().isEmpty());
        EXPECT_EQ(LogLines().last(), QString::fromLatin1(c.line)) << c.slot;
    }
}

struct HueCase {
    int hue, saturation, lightness;
};

TEST_F(ColourPanelsTest, HueResultsEqualTheLibraryAndMeanWhatTheySay)
{
    const cv::Mat opening = Colours();
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionHue_and_Saturation_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Hue and Saturation "));
    // The cases set all three values, so nothing carries over from the case before. They try each
    // control alone, both ends of the hue turn, and two mixtures.
    const HueCase cases[] = {{120, 0, 0}, {-180, 0, 0}, {180, 0, 0}, {0, -50, 0}, {0, 0, -50}, {30, 20, 10}, {0, 50, 50}};
    for (const HueCase& c : cases) {
        panel->hueSpin->setValue(c.hue);
        panel->hueSaturationSpin->setValue(c.saturation);
        panel->hueLightnessSpin->setValue(c.lightness);
        Settle();
        EXPECT_EQ(panel->hueSlider->value(), c.hue);
        cv::Mat expected;
        // The expected image is computed from the opening image, not from the previous result. A
        // panel that piled one adjustment on top of another would fail from the second case on.
        ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening, expected, c.hue, c.saturation, c.lightness));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << c.hue << " " << c.saturation << " " << c.lightness;
        EXPECT_TRUE(panel->session->ok->isEnabled());
    }
    // Red turned by 120 degrees is green; -180 and 180 meet.
    cv::Mat turned, back, forth, grey, black;
    ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening, turned, 120, 0, 0));
    // One level of difference is allowed for rounding in the colour conversion. The 4 by 64 patch
    // has the size of the red band.
    EXPECT_LE(MaxDiff(turned.rowRange(0, 4), cv::Mat(4, 64, CV_8UC3, cv::Scalar(0, 255, 0))), 1.0);
    ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening, back, -180, 0, 0));
    ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening, forth, 180, 0, 0));
    EXPECT_LE(MaxDiff(back, forth), 1.0);
    ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening, grey, 0, -50, 0));
    std::vector<cv::Mat> planes;
    cv::split(grey, planes);
    // Blue and green are both compared with red: three equal planes mean that saturation -50
    // leaves pure grey.
    EXPECT_LE(MaxDiff(planes[0], planes[2]), 1.0);
    EXPECT_LE(MaxDiff(planes[1], planes[2]), 1.0);
    ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening, black, 0, 0, -50));
    // countNonZero takes a single channel, so the image is viewed as one channel with three times
    // the columns.
    EXPECT_EQ(cv::countNonZero(black.reshape(1)), 0);

    // Back to neutral: the initial image, OK kept; OK then pushes one step.
    panel->hueSpin->setValue(0);
    panel->hueSaturationSpin->setValue(0);
    panel->hueLightnessSpin->setValue(0);
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    // OK stays enabled at neutral values in this panel, whereas the colour saturation panel
    // switches it off. The two rules are tested separately and should not be merged.
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->reset->isEnabled());
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // The first OK on an empty history brings the count to 2, not 1; later ones add one each, as
    // the region test spells out.
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Hue and Saturation done"));
}

TEST_F(ColourPanelsTest, HueKeepsSixteenBitsAndCancelRestores)
{
    const cv::Mat opening = Colours(CV_16U);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("c.tif")));
    userWidgets* panel = OpenPanel("on_actionHue_and_Saturation_triggered");
    ASSERT_NE(panel, nullptr);
    // Here the slider is moved and the box must follow, the reverse of the direction checked in
    // the previous test.
    panel->hueSlider->setValue(30);
    Settle();
    EXPECT_EQ(panel->hueSpin->value(), 30);
    cv::Mat expected;
    ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening, expected, 30, 0, 0));
    // The type is checked on its own, so that a result reduced to 8 bits is reported as such.
    EXPECT_EQ(Current().type(), CV_16UC3);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    // Cancel must leave no trace in the history: previews are not undo steps.
    EXPECT_EQ(Steps(), 0);
}

// Region mode of each panel: the warning without a rectangle, only the
// rectangle changed, OK waiting for Do All, which computes the whole image.
struct RegionCase {
    const char* slot;
    // The change made in the panel and the library call below must describe the same adjustment.
    // For example, a green-red box set to 110 goes with the arguments 100, 110, 100, where 100 is
    // neutral for the two controls left alone.
    std::function<void(userWidgets*)> change;
    std::function<bool(const cv::Mat&, cv::Mat&)> library;
    // The button's caption is not the same in all panels: the colour noise one reads DoAll without
    // a space, and the click finds the button by this text.
    const char* doAll;
};

TEST_F(ColourPanelsTest, RegionThenDoAllInEveryPanel)
{
    const RegionCase cases[] = {
        {"on_actionHue_and_Saturation_triggered", [](userWidgets* p) { p->hueSpin->setValue(60); },
         [](const cv::Mat& s, cv::Mat& o) { return Calculate::HueSaturation_Parallel(s, o, 60, 0, 0); }, "Do All"},
        {"on_actionBrightness_Colors_triggered", [](userWidgets* p) { p->greenRedSpin->setValue(110); },
         [](const cv::Mat& s, cv::Mat& o) { return Calculate::BrightnessColors_Parallel(s, o, 100, 110, 100); },
         "Do All"},
        {"on_actionColor_Noise_triggered", [](userWidgets* p) { p->saturationSpin->setValue(20); },
         [](const cv::Mat& s, cv::Mat& o) { return Calculate::ColorSaturation_Parallel(s, o, 20, 0.0); }, "DoAll"},
    };
    // A small factor puts a small image in region mode.
    cv::Mat opening = TestImage_Random(400, 300, CV_8UC3, 7);
    ASSERT_TRUE(LoadImage(opening));
    // Must come before the panels are opened, since processAllImage is checked right after
    // opening.
    SetRoiFactorX100(10);
    const cv::Rect roi(100, 120, 150, 80);
    for (const RegionCase& c : cases) {
        userWidgets* panel = OpenPanel(c.slot);
        ASSERT_NE(panel, nullptr) << c.slot;
        EXPECT_FALSE(panel->processAllImage) << c.slot;
        // The value is changed while no rectangle exists: a single warning must appear and the
        // image must stay as it was.
        EXPECT_TRUE(WarnedOnce([&] {
            c.change(panel);
            Settle();
        }, QStringLiteral("Select an area (ROI) before adjustments !")))
            << c.slot;
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening)) << c.slot;

        // No control is touched after this. The value set before the warning is still in the
        // panel, so drawing the rectangle must be enough to compute the result.
        DrawRegion(roi);
        cv::Mat part;
        ASSERT_TRUE(c.library(opening(roi), part));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), part)) << c.slot;
        // Putting the opening pixels back into the rectangle of a copy must give the whole opening
        // image again. That shows in one comparison that nothing outside the rectangle changed.
        cv::Mat outside = Current().clone();
        opening(roi).copyTo(outside(roi));
        EXPECT_TRUE(Calculate::Mat_IsEqual(outside, opening)) << c.slot;
        // With only a region computed, OK would keep a half-treated image, so it stays off until
        // Do All has run.
        EXPECT_FALSE(panel->session->ok->isEnabled()) << c.slot;
        EXPECT_TRUE(panel->session->doAll->isEnabled()) << c.slot;

        Click(panel, QString::fromLatin1(c.doAll));
        cv::Mat whole;
        ASSERT_TRUE(c.library(opening, whole));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), whole)) << c.slot;
        EXPECT_TRUE(panel->session->ok->isEnabled()) << c.slot;
        const int before = Steps();
        Click(panel, QStringLiteral("OK"));
        ASSERT_TRUE(WaitPanelClosed()) << c.slot;
        // The history is shared by the three passes: the count goes from 0 to 2 on the first OK,
        // then to 3 and to 4.
        EXPECT_EQ(Steps(), before == 0 ? 2 : before + 1) << c.slot;
        // The next panel opens on the image just accepted, so the reference has to move with it.
        // The clone is needed because assigning a cv::Mat shares its pixels.
        opening = Current().clone();
    }
}

// A region result redraws only its rectangles in the viewer: what is shown
// stays what a whole redraw of the current image shows, the old rectangle
// put back when the region moves, and the selection's frame is kept.
TEST_F(ColourPanelsTest, RegionResultsRedrawOnlyTheirRectanglesInTheViewer)
{
    const cv::Mat opening = TestImage_Random(400, 300, CV_16UC3, 11);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("r.tif")));
    SetRoiFactorX100(10);
    userWidgets* panel = OpenPanel("on_actionHue_and_Saturation_triggered");
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->processAllImage);
    Scene* scene = window->GetScene();
    const auto shown = [&] { return window->GetOpenedStream()->displayPixmap.toImage(); };
    // Compares what is shown with a full redraw of the current image. It has a side effect: the
    // full redraw stays in the viewer and replaces the selection's frame, so marks must be set
    // after this call and checked before the next one.
    const auto wholeRedraw = [&] {
        const QImage kept = shown();
        window->GetVisu()->DisplayWithViewerLevels_Mat(Current(), true, false);
        const QImage whole = shown();
        return kept == whole;
    };
    // The selection's frame, marked: a whole redraw replaces it.
    const auto markFrame = [&] {
        // The mark is stored on the item itself, so a frame that is deleted and created again
        // comes back without it, even at the same place.
        for (QGraphicsItem* item : scene->items())
            if (item->type() == QGraphicsRectItem::Type)
                item->setData(0, QStringLiteral("kept"));
    };
    const auto frameKept = [&] {
        // One marked rectangle still in the scene is enough.
        for (QGraphicsItem* item : scene->items())
            if (item->type() == QGraphicsRectItem::Type && item->data(0).toString() == QStringLiteral("kept"))
                return true;
        return false;
    };

    DrawRegion(cv::Rect(20, 30, 100, 60));
    panel->hueSpin->setValue(60);
    Settle();
    EXPECT_TRUE(wholeRedraw());

    // The same rectangle again: the frame survives.
    markFrame();
    panel->hueSpin->setValue(90);
    Settle();
    // Has to be asked before wholeRedraw, which would remove the marked frame itself.
    EXPECT_TRUE(frameKept());
    // Kept to prove further down that the view really changed. Without that, a viewer that never
    // refreshed could pass the frame check.
    const QImage same = shown();
    EXPECT_TRUE(wholeRedraw());

    // Another rectangle: the first one's pixels come back.
    DrawRegion(cv::Rect(200, 150, 80, 70));
    // Marked only after the new rectangle is drawn, so that the check concerns the frame of the
    // second region and the hue change that follows.
    markFrame();
    panel->hueSpin->setValue(150);
    Settle();
    EXPECT_TRUE(frameKept());
    EXPECT_NE(shown(), same);
    EXPECT_TRUE(wholeRedraw());
    cv::Mat part;
    ASSERT_TRUE(Calculate::HueSaturation_Parallel(opening(cv::Rect(200, 150, 80, 70)), part, 150, 0, 0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(200, 150, 80, 70)), part));
    // The two rectangles do not overlap (columns 20 to 119 against 200 to 279), so the first must
    // hold its opening pixels again once the region has moved.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(20, 30, 100, 60)), opening(cv::Rect(20, 30, 100, 60))));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

// Values of the three controls, with 100 as neutral for each.
struct BrightnessCase {
    int brightness, greenRed, yellowBlue;
};

TEST_F(ColourPanelsTest, BrightnessAndBalanceEqualTheLibraryAndCastTheColours)
{
    // A uniform grey has equal channels, so a difference between them afterwards comes from the
    // balance alone, and a single pixel can stand for the image.
    const cv::Mat opening(24, 32, CV_8UC3, cv::Scalar(128, 128, 128));
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionBrightness_Colors_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Colors and Brightness "));
    const BrightnessCase cases[] = {{100, 120, 100}, {100, 80, 100}, {100, 100, 120},
                                    {100, 100, 80},  {0, 100, 100},  {200, 100, 100}};
    for (const BrightnessCase& c : cases) {
        // Two values go in through sliders and one through its box, and the partner of each is
        // read back, so the link is tested in both directions.
        panel->brightnessSlider->setValue(c.brightness);
        panel->greenRedSlider->setValue(c.greenRed);
        panel->yellowBlueSpin->setValue(c.yellowBlue);
        Settle();
        EXPECT_EQ(panel->brightnessSpin->value(), c.brightness);
        EXPECT_EQ(panel->greenRedSpin->value(), c.greenRed);
        EXPECT_EQ(panel->yellowBlueSlider->value(), c.yellowBlue);
        cv::Mat expected;
        ASSERT_TRUE(Calculate::BrightnessColors_Parallel(opening, expected, c.brightness, c.greenRed, c.yellowBlue));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << c.brightness << " " << c.greenRed << " " << c.yellowBlue;
        // Channels are blue, green, red: px[0] is blue and px[2] red. The checks below pin the
        // direction of each control, which the comparison with the library cannot do if both were
        // reversed.
        const cv::Vec3b px = Current().at<cv::Vec3b>(5, 5);
        if (c.greenRed > 100) {
            EXPECT_GT(px[2], px[1]);
        }
        if (c.greenRed < 100) {
            EXPECT_GT(px[1], px[2]);
        }
        if (c.yellowBlue > 100) {
            EXPECT_GT(px[0], px[2]);
        }
        if (c.yellowBlue < 100) {
            EXPECT_LT(px[0], px[2]);
        }
        if (c.brightness == 0) {
            EXPECT_EQ(px, cv::Vec3b(0, 0, 0));
        }
        if (c.brightness == 200) {
            EXPECT_EQ(px, cv::Vec3b(255, 255, 255));
        }
    }
    Click(panel, QStringLiteral("Reset"));
    // The last case left brightness at 200, so Reset has something to undo. There is no Settle
    // here: the controls and the image must be back when the click returns.
    EXPECT_EQ(panel->brightnessSpin->value(), 100);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(Steps(), 0);
}

TEST_F(ColourPanelsTest, ColourSaturationControlsAndResults)
{
    const cv::Mat opening = TestImage_Random(40, 30, CV_16UC3, 3);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("c.tif")));
    userWidgets* panel = OpenPanel("on_actionColor_Saturation_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Color Saturation and Clean Color"));
    EXPECT_TRUE(panel->session->reset->isEnabled());

    // The filter slider and its box in step.
    panel->saturationFilterSlider->setValue(23);
    Settle();
    // The slider counts in tenths, as whole numbers: position 23 stands for 2.3 in the box, and
    // 1.7 in the box puts the slider at 17.
    EXPECT_DOUBLE_EQ(panel->saturationFilterSpin->value(), 2.3);
    panel->saturationFilterSpin->setValue(1.7);
    Settle();
    EXPECT_EQ(panel->saturationFilterSlider->value(), 17);
    panel->saturationFilterSpin->setValue(2.3);
    Settle();
    EXPECT_EQ(panel->saturationFilterSlider->value(), 23);

    struct Case {
        double filter;
        int saturation, gain;
        // The sigma handed to the library is not the filter value shown: 0.1 goes with 0.5 and 2.0
        // with 2.4, which is 0.4 more, while 0.0 stays 0.0.
        double sigma;
    };
    // The first four cases move one control each and the last moves all three, so a failure points
    // to the control at fault.
    const Case cases[] = {{0.1, 0, 100, 0.5}, {0.0, 0, 150, 0.0}, {0.0, -20, 100, 0.0},
                          {0.0, 120, 100, 0.0}, {2.0, 20, 50, 2.4}};
    for (const Case& c : cases) {
        panel->saturationFilterSpin->setValue(c.filter);
        panel->saturationSpin->setValue(c.saturation);
        panel->saturationGainSpin->setValue(c.gain);
        Settle();
        cv::Mat work, expected;
        // Gain is applied before saturation and clips at the type's limit: with gain 150 a sample
        // of 50000 would be 75000 and becomes 65535. Applying it afterwards would give other
        // colours.
        opening.convertTo(work, opening.type(), c.gain / 100.0);
        ASSERT_TRUE(Calculate::ColorSaturation_Parallel(work, expected, c.saturation, c.sigma));
        EXPECT_EQ(Current().type(), CV_16UC3);
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << c.filter << " " << c.saturation << " " << c.gain;
        // Guards against an empty check: the case must change the image, or a panel that did
        // nothing could look right.
        EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), opening)) << c.filter << " " << c.saturation << " " << c.gain;
        EXPECT_TRUE(panel->session->ok->isEnabled());
        EXPECT_TRUE(panel->saturationSpin->isEnabled());
    }
    // Neutral: the initial image, OK off.
    panel->saturationFilterSpin->setValue(0.0);
    panel->saturationSpin->setValue(0);
    panel->saturationGainSpin->setValue(100);
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    // At neutral values there is nothing to keep, so OK is off; the next change must switch it on
    // again for the click to work.
    EXPECT_FALSE(panel->session->ok->isEnabled());

    panel->saturationSpin->setValue(40);
    Settle();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :   Color Saturation done !"));
}

TEST_F(ColourPanelsTest, FalseColourModelsFollowTheirColourMaps)
{
    const cv::Mat grey = TestImage_Ramp(64, 8, CV_8UC1);
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.png")));
    userWidgets* panel = OpenPanel("on_actionFalse_colors_triggered");
    ASSERT_NE(panel, nullptr);
    // The position in this array is the model number in the panel, so the order is part of the
    // test: model 3 is the hot map, used again below.
    const int maps[10] = {cv::COLORMAP_JET,     cv::COLORMAP_HSV,  cv::COLORMAP_PINK,  cv::COLORMAP_HOT,
                          cv::COLORMAP_RAINBOW, cv::COLORMAP_BONE, cv::COLORMAP_SPRING, cv::COLORMAP_COOL,
                          cv::COLORMAP_OCEAN,   cv::COLORMAP_WINTER};
    // Jet at once, then every model.
    for (int model : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        // Model 0 is already rendered when the panel opens, so it is checked without touching the
        // control.
        if (model != 0)
            panel->falseColorsModel->setValue(model);
        cv::Mat expected;
        cv::applyColorMap(grey, expected, maps[model]);
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << model;
    }
    // The preview turns the one-channel image into three channels, and the stream's own channel
    // count must follow it; Cancel has to bring it back to 1.
    EXPECT_EQ(window->GetOpenedStream()->channels, 3);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_EQ(window->GetOpenedStream()->channels, 1);
    EXPECT_EQ(Steps(), 0);

    // A colour image renders as its grey version.
    const cv::Mat colour = TestImage_Random(30, 20, CV_8UC3, 9);
    ASSERT_TRUE(LoadImage(colour, QStringLiteral("c.png")));
    panel = OpenPanel("on_actionFalse_colors_triggered");
    ASSERT_NE(panel, nullptr);
    panel->falseColorsModel->setValue(3);
    cv::Mat asGrey, expected;
    // The expected map is applied to the grey version, since the panel colours intensity and drops
    // the original colours.
    cv::cvtColor(colour, asGrey, cv::COLOR_BGR2GRAY);
    cv::applyColorMap(asGrey, expected, cv::COLORMAP_HOT);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :  False colors done !"));
    EXPECT_EQ(Steps(), 2);
}

TEST_F(ColourPanelsTest, FalseColoursOfSixteenBitsAreScaledBy256)
{
    cv::Mat opening(4, 4, CV_16UC1, cv::Scalar(0));
    // Three probes of the scaling: the top value, exactly one step of 256, and the value just
    // below that step.
    opening.at<ushort>(0, 0) = 65535;
    opening.at<ushort>(0, 1) = 256;
    opening.at<ushort>(0, 2) = 255;
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("g.tif")));
    userWidgets* panel = nullptr;
    // The conversion message opens while the panel is being opened, so the answer must be ready
    // beforehand. The panel pointer is captured by reference because it is set inside that call.
    const bool boxed = RunWith({[](QWidget* box) {
                                   auto* message = qobject_cast<QMessageBox*>(box);
                                   ASSERT_NE(message, nullptr);
                                   EXPECT_EQ(message->windowTitle(), QStringLiteral(" Conversion "));
                                   EXPECT_EQ(message->text(), QStringLiteral(" 16 to 8 bits converted ! "));
                                   message->accept();
                               }},
                               [&] { panel = OpenPanel("on_actionFalse_colors_triggered"); });
    EXPECT_TRUE(boxed);
    ASSERT_NE(panel, nullptr);
    cv::Mat eight(4, 4, CV_8UC1, cv::Scalar(0)), expected;
    // Dividing by 256 rounds and then clips: 65535 gives 255.996, which rounds to 256 and is held
    // at 255; 256 gives 1; 255 gives 0.996 and also becomes 1, where cutting off the fraction
    // would give 0.
    eight.at<uchar>(0, 0) = 255;
    eight.at<uchar>(0, 1) = 1;
    eight.at<uchar>(0, 2) = 1;
    cv::applyColorMap(eight, expected, cv::COLORMAP_JET);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :  False colors done  :  image depth is 8 bits now !"));
    // The accepted image really is 8 bits with three channels, so the loss of depth announced in
    // the log lasts beyond the preview.
    EXPECT_EQ(Current().type(), CV_8UC3);
    EXPECT_EQ(Steps(), 2);
}

}  // namespace
