// The smoothing and threshold panels through their actions, buttons,
// sliders and spin boxes: refusals, the Gaussian filter's region flow, the
// median strengths, colour noise, impulse noise, thresholds and the inert
// artifact panel.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include "CaptionsCheck.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Noise.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Runs the smoothing, noise and threshold panels on small or generated images and compares the
// resulting pixels with values computed independently or by the application's own filter
// functions. A test loads an image, opens a panel through its action slot or set-up slot, moves a
// control, lets pending work settle, and then checks the current image, the button states, the log
// and the undo count. Panels work either on the whole image or on a drawn region first, decided
// when they open; in region mode the result must be extended to the whole image before OK is
// enabled. Cancel has to bring back the opening image and leave the history alone.
class FilterPanelTest : public PanelTest
{
protected:
    // Expected button states, in the order used by the braces in the tests: preview checked,
    // preview enabled, OK enabled, do-all enabled.
    struct States {
        bool previewChecked, previewOn, ok, doAll;
    };
    // The row text labels a failure with the step that produced it, since one test calls this many
    // times.
    static void ExpectStates(userWidgets* panel, States want, const std::string& row)
    {
        PanelSession* s = panel->session;
        EXPECT_EQ(s->preview->isChecked(), want.previewChecked) << row;
        EXPECT_EQ(s->preview->isEnabled(), want.previewOn) << row;
        EXPECT_EQ(s->ok->isEnabled(), want.ok) << row;
        // A session may have no do-all button; the last expected flag is then ignored.
        if (s->doAll) {
            EXPECT_EQ(s->doAll->isEnabled(), want.doAll) << row;
        }
    }
    // Goes through a real click, so a disabled preview box would ignore it and the state check
    // after it would fail.
    static void TogglePreview(userWidgets* panel) { QTest::mouseClick(panel->session->preview, Qt::LeftButton); }
    // Setting the region from code is not a user's drawing, so the signal that ends a drawing is
    // emitted by hand; the panel then computes, and Settle waits for it.
    void DrawRegion(const cv::Rect& roi)
    {
        ASSERT_TRUE(window->GetScene()->SetROI(roi));
        emit window->GetScene()->signal_RectDrawingFinishedByUser();
        Settle();
    }
    // Opens a panel by its set-up slot, as the application's code does.
    userWidgets* OpenBySetUp(const char* setUp, bool withArgument, bool whole)
    {
        // The panel is stored as the main window's tool panel, the same member the menu test reads
        // its panels from.
        auto* panel = new userWidgets(window, true);
        window->toolPanel = panel;
        // The slot is looked up by name at run time: a wrong name or argument list returns false
        // instead of failing to build, hence the check. Without withArgument, the value of whole
        // is ignored.
        const bool invoked = withArgument ? QMetaObject::invokeMethod(panel, setUp, Q_ARG(bool, whole))
                                          : QMetaObject::invokeMethod(panel, setUp);
        EXPECT_TRUE(invoked) << setUp;
        panel->show();
        return panel;
    }
    void CancelAndWait(userWidgets* panel)
    {
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed());
    }
    // Previews must not enter the history: the tests expect 0 after a cancel and 2 after the first
    // OK, however many results were shown before it.
    int UndoCount() { return window->GetUndoRedoHistory()->GetCount(); }
    // An image whose region decision is "region" at the stored factor 100.
    static cv::Mat LargeGrey() { return TestImage_Ramp(3100, 2000, CV_8UC1); }
};

// Slot names, invoked as text; the refusal test and the caption test both walk this list, so a
// panel added here is covered by both.
const char* const kFilterActions[] = {"on_actionGaussianFilter_triggered", "on_actionImpulse_Noise_triggered",
                                      "on_actionMedian_Filter_triggered", "on_actionThreshold_of_image_triggered",
                                      "on_actionStarDetect_triggered", "on_actionFourier_triggered"};

// The Fourier refusal has one space after "ERROR :" where the others have two, and the log
// comparison is exact.
QString RefusalOf(const char* slot)
{
    return QString::fromLatin1(slot) == QLatin1String("on_actionFourier_triggered")
               ? QStringLiteral("ERROR : load a single file or close Video mode !")
               : QStringLiteral("ERROR :  load a single file or close Video mode !");
}

// a x wa + b x wb in the image's type, as the median panel sums.
cv::Mat Weighted(const cv::Mat& a, double wa, const cv::Mat& b, double wb)
{
    cv::Mat out;
    cv::addWeighted(a, wa, b, wb, 0.0, out);
    return out;
}

// Expected result for a strength, worked out without the panel. Strengths 2 and 4 are blends, 3
// and 5 plain medians, and 6 a 5-pixel median of the 3-pixel one; strength 1 falls to the default
// and returns the image. OpenCV accepts 16-bit input for apertures 3 and 5, so both tested depths
// can use the same code.
cv::Mat MedianByFormula(const cv::Mat& image, int strength)
{
    cv::Mat m3, m5, m53;
    cv::medianBlur(image, m3, 3);
    cv::medianBlur(image, m5, 5);
    cv::medianBlur(m3, m53, 5);
    switch (strength) {
    case 2: return Weighted(m3, 0.7, image, 0.3);
    case 3: return m3;
    case 4: return Weighted(m5, 0.5, m3, 0.5);
    case 5: return m5;
    case 6: return m53;
    default: return image;
    }
}

// Adds a parameter to the panel fixture: the OpenCV type of the image the test loads.
class MedianStrengthsTest : public FilterPanelTest, public ::testing::WithParamInterface<int>
{
};

}  // namespace

// ---- opening ------------------------------------------------------------------------

TEST_F(FilterPanelTest, ActionsRefuseNothingAVideoOrAFileList)
{
    // First round, with nothing loaded; a video and then a list of files follow, and the same
    // slots must refuse those too.
    for (const char* slot : kFilterActions) {
        EXPECT_EQ(OpenPanel(slot), nullptr) << slot;
        EXPECT_EQ(LogLines().last(), RefusalOf(slot)) << slot;
    }
    const QString video = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 16, 12, CV_8UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    // Loading a video brings up the decoder panel, which has to be accepted before the actions are
    // tried.
    ASSERT_TRUE(AcceptDecoderPanel());
    for (const char* slot : kFilterActions) {
        // Cleared before each slot, since the refusals share their text and a line left by the
        // previous slot would let a silent one pass.
        window->TextDisplayClear();
        EXPECT_EQ(OpenPanel(slot), nullptr) << slot;
        EXPECT_EQ(LogLines().last(), RefusalOf(slot)) << slot;
    }
    QStringList list;
    for (int i = 0; i < 2; ++i) {
        list << folder.file(QStringLiteral("f%1.png").arg(i));
        ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(16, 12, CV_8UC1), list.last(), 1));
    }
    ASSERT_TRUE(window->GetDisplaySequenceOfFiles_FromDisk(list));
    ASSERT_TRUE(AcceptDecoderPanel());
    for (const char* slot : kFilterActions) {
        window->TextDisplayClear();
        EXPECT_EQ(OpenPanel(slot), nullptr) << slot;
        EXPECT_EQ(LogLines().last(), RefusalOf(slot)) << slot;
    }
    // Being refused also means that no panel was left behind in the main window.
    EXPECT_TRUE(window->toolPanel.isNull());
}

TEST_F(FilterPanelTest, MenuActionsOpenTheirPanels)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(40, 30, CV_8UC3)));
    struct Entry {
        QAction* action;
        QString title;
    };
    // Titles are compared to the letter, runs of spaces included. The threshold title names the
    // depth, so it depends on the 8-bit image loaded above.
    const Entry entries[] = {{window->Form()->actionGaussianFilter, QStringLiteral("Gaussian filter")},
                             {window->Form()->actionMedian_Filter, QStringLiteral("Median filter")},
                             {window->Form()->actionImpulse_Noise, QStringLiteral("One pixel noise")},
                             {window->Form()->actionThreshold_of_image, QStringLiteral("Threshold   (8 bits image)")},
                             {window->Form()->actionStarDetect, QStringLiteral(" Stars detect :    8 bits converted ")},
                             {window->Form()->actionFourier, QStringLiteral("Periodic noise :  Fourier")}};
    for (const Entry& entry : entries) {
        // A disabled action ignores trigger(), so it is enabled first, whatever state the main
        // window gave it.
        entry.action->setEnabled(true);
        entry.action->trigger();
        auto* panel = qobject_cast<userWidgets*>(window->toolPanel.data());
        ASSERT_NE(panel, nullptr) << entry.title.toStdString();
        EXPECT_EQ(panel->windowTitle(), entry.title);
        // Each panel is closed before the next action, so the tool panel read in the next round
        // can't be a leftover.
        CancelAndWait(panel);
    }
}

TEST_F(FilterPanelTest, RegionDecisionUsesTheImpulseNoiseFactor)
{
    // 4,000,000 samples: whole at factor 1, a region at 0.4.
    ASSERT_TRUE(LoadImage(cv::Mat(2000, 2000, CV_8UC1, cv::Scalar(50))));
    userWidgets* panel = OpenPanel("on_actionGaussianFilter_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Gaussian filter"));
    EXPECT_TRUE(panel->session->doAll->isHidden());
    CancelAndWait(panel);
    // The same image that the Gaussian panel took whole now opens in region mode, so the decision
    // depends on the panel's factor as well as on the size.
    panel = OpenPanel("on_actionImpulse_Noise_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("One pixel noise (use ROI)"));
    // Drawing mode 7 is active while the panel expects a region; cancelling must set it back to 0,
    // or the scene would stay in that mode without a panel.
    EXPECT_EQ(window->GetScene()->drawingMode, 7);
    CancelAndWait(panel);
    EXPECT_EQ(window->GetScene()->drawingMode, 0);
}

// ---- Gaussian filter --------------------------------------------------------------------

TEST_F(FilterPanelTest, GaussianStatesFollowTheTableInBothModes)
{
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole image" : "region");
        // 64 x 48 x 3 is 9,216 samples and opens whole, while the large grey image opens in region
        // mode.
        const cv::Mat opening = whole ? TestImage_Ramp(64, 48, CV_8UC3) : LargeGrey();
        ASSERT_TRUE(LoadImage(opening));
        userWidgets* panel = OpenPanel("on_actionGaussianFilter_triggered");
        ASSERT_NE(panel, nullptr);
        // An ASSERT, because the branches below follow a different path for each mode and would
        // mean nothing in the wrong one.
        ASSERT_EQ(panel->processAllImage, whole);
        EXPECT_EQ(panel->session->doAll->isHidden(), whole);
        ExpectStates(panel, {true, false, false, false}, "set-up");
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

        if (!whole) {
            // Moving the slider with no region drawn must warn once and compute nothing; the two
            // checks after it confirm that states and pixels are unchanged.
            EXPECT_TRUE(WarnedOnce(
                [&]() {
                    panel->gaussianSlider->setValue(20);
                    Settle();
                },
                QStringLiteral("Select an area (ROI) before adjustments !")));
            ExpectStates(panel, {true, false, false, false}, "no region");
            EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
            DrawRegion(cv::Rect(100, 120, 300, 200));
            // A region result can be previewed and extended, but not accepted: OK stays off
            // because the rest of the image is still unfiltered.
            ExpectStates(panel, {true, true, false, true}, "region result");
            EXPECT_FALSE(panel->lastResultWhole);
            Click(panel, QStringLiteral("DoAll"));
            // After DoAll the panel's wholeImage flag is still false while lastResultWhole has
            // become true: the mode and the extent of the last result are separate, and OK goes
            // with the second.
            EXPECT_FALSE(panel->wholeImage);
        } else {
            panel->gaussianSlider->setValue(20);
            Settle();
        }
        ExpectStates(panel, {true, true, true, false}, "whole-image result");
        EXPECT_TRUE(panel->lastResultWhole);
        // A deep copy, so that later changes to the current image can't alter the reference.
        const cv::Mat result = Current().clone();

        TogglePreview(panel);
        ExpectStates(panel, {false, true, false, false}, "preview unchecked");
        // Unchecking preview turns OK off but leaves the filtered pixels as the current image;
        // checking it again restores the button.
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
        TogglePreview(panel);
        ExpectStates(panel, {true, true, true, false}, "preview checked again");

        // A sigma of 0.2 counts as no filtering: the opening image returns and the buttons fall
        // back to their set-up states, so an unchanged image can't be accepted.
        panel->gaussianValue->setValue(0.2);
        Settle();
        ExpectStates(panel, {true, false, false, false}, "neutral sigma");
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
        EXPECT_TRUE(panel->lastResultWhole);
        CancelAndWait(panel);
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
        EXPECT_EQ(UndoCount(), 0);
    }
}

TEST_F(FilterPanelTest, GaussianWholeResultIsTheLibraryBlurAndTheStepFollowsSigma)
{
    const cv::Mat opening = TestImage_Random(61, 47, CV_16UC3, 3);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("g.tif")));
    userWidgets* panel = OpenPanel("on_actionGaussianFilter_triggered");
    ASSERT_NE(panel, nullptr);
    struct Case {
        int slider;
        double sigma, step;
    };
    // The slider holds ten times sigma, so 45 means 4.5, and 303 ends at 30.0. The spin box step
    // grows with the value: 0.1 at 2.0, 0.5 at 4.5 and 10.0, and 1.0 at 30.
    for (const Case c : {Case{5, 0.5, 0.1}, Case{20, 2.0, 0.1}, Case{45, 4.5, 0.5}, Case{100, 10.0, 0.5},
                         Case{303, 30.0, 1.0}}) {
        panel->gaussianSlider->setValue(c.slider);
        Settle();
        EXPECT_DOUBLE_EQ(panel->gaussianValue->value(), c.sigma) << c.slider;
        EXPECT_DOUBLE_EQ(panel->gaussianValue->singleStep(), c.step) << c.slider;
        cv::Mat expected;
        // An empty size makes OpenCV derive the kernel from sigma. The comparison is exact, so the
        // panel has to filter the opening image afresh on each move; blurring the previous result
        // would add up.
        cv::GaussianBlur(opening, expected, cv::Size(0, 0), c.sigma);
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << c.slider;
    }
    // The spin box moves the slider.
    panel->gaussianValue->setValue(2.3);
    Settle();
    // The reverse direction of the link: 2.3 in the box puts the slider at 23.
    EXPECT_EQ(panel->gaussianSlider->value(), 23);
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // Six different blurs were shown, yet the count is 2, as after a single change.
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Gaussian Filter done !"));
}

TEST_F(FilterPanelTest, GaussianRegionLeavesTheRestAndDoAllThenOkCommitsTheWhole)
{
    const cv::Mat opening = LargeGrey();
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionGaussianFilter_triggered");
    ASSERT_NE(panel, nullptr);
    panel->gaussianValue->setValue(3.0);
    const cv::Rect roi(500, 400, 120, 90);
    // The value was set outside this check because the work is delayed: the warning appears while
    // Settle runs, not when the box changes.
    EXPECT_TRUE(WarnedOnce([&]() { Settle(); }, QStringLiteral("Select an area (ROI) before adjustments !")));
    DrawRegion(roi);
    // The comparison gives a mask that is non-zero where a pixel changed. Blanking the region in
    // it leaves the changes outside, of which there must be none.
    cv::Mat outside = Current() != opening;
    outside(roi).setTo(0);
    EXPECT_EQ(cv::countNonZero(outside), 0);
    cv::Mat blurred;
    cv::GaussianBlur(opening, blurred, cv::Size(0, 0), 3.0);
    // The blur of the region's view, which reads the initial pixels around
    // it: inside, the whole image's blur up to the library's rounding.
    cv::Mat regionBlur;
    cv::GaussianBlur(opening(roi), regionBlur, cv::Size(0, 0), 3.0);
    EXPECT_EQ(cv::norm(Current()(roi), regionBlur, cv::NORM_INF), 0.0);
    // At the region's border the two ways of blurring may round differently, so one grey level is
    // tolerated here, while the comparison with the region's own blur is exact.
    EXPECT_LE(cv::norm(Current()(roi), blurred(roi), cv::NORM_INF), 1.0);
    EXPECT_FALSE(panel->session->ok->isEnabled());

    Click(panel, QStringLiteral("DoAll"));
    // DoAll has to start again from the opening image; filtering the picture that already held the
    // blurred region would blur that part twice and fail this check.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), blurred));
    ASSERT_TRUE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), blurred));
    EXPECT_EQ(window->GetScene()->drawingMode, 0);
}

// ---- median filter ------------------------------------------------------------------------

TEST_P(MedianStrengthsTest, StrengthsFollowTheFormulas)
{
    const int type = GetParam();
    const cv::Mat opening = TestImage_Random(45, 33, type, 11);
    // The file name's extension goes with the type: png for 8-bit grey, tif for 16-bit colour.
    ASSERT_TRUE(LoadImage(opening, type == CV_8UC1 ? QStringLiteral("m.png") : QStringLiteral("m.tif")));
    userWidgets* panel = OpenPanel("on_actionMedian_Filter_triggered");
    ASSERT_NE(panel, nullptr);
    ExpectStates(panel, {true, false, false, false}, "set-up");
    // Starts at 2 because strength 1 is neutral and has its own check below. Each result must
    // equal the formula on the opening image, so strengths don't pile up as the loop climbs.
    for (int strength = 2; strength <= 6; ++strength) {
        panel->medianValue->setValue(strength);
        Settle();
        EXPECT_EQ(panel->medianSlider->value(), strength);
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), MedianByFormula(opening, strength))) << strength;
        ExpectStates(panel, {true, true, true, false}, "result");
    }
    // The slider drives the spin box, which computes.
    panel->medianSlider->setValue(1);
    Settle();
    EXPECT_EQ(panel->medianValue->value(), 1);
    // Back at strength 1 there is nothing to accept, so preview and OK are disabled again.
    ExpectStates(panel, {true, false, false, false}, "neutral");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    panel->medianSlider->setValue(3);
    Settle();
    TogglePreview(panel);
    ExpectStates(panel, {false, true, false, false}, "preview unchecked");
    TogglePreview(panel);
    ExpectStates(panel, {true, true, true, false}, "preview checked again");
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), MedianByFormula(opening, 3)));
}

// Runs the test twice, on 8-bit grey and on 16-bit colour.
INSTANTIATE_TEST_SUITE_P(Depths, MedianStrengthsTest, ::testing::Values(CV_8UC1, CV_16UC3));

// ---- colour noise --------------------------------------------------------------------------

TEST_F(FilterPanelTest, ColorNoiseOpensByNameOnTheWholeImageOrARegion)
{
    const cv::Mat opening = TestImage_Random(70, 50, CV_8UC3, 8);
    ASSERT_TRUE(LoadImage(opening));
    // Invoked without an argument, the set-up slot opens in whole-image mode; further down the
    // same slot receives false and opens for a region.
    userWidgets* panel = OpenBySetUp("CreateGUI_ColorNoiseFilter", false, true);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Clean Color noise filter"));
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("TIP :    Clean Color is also in Saturation, Wavelets and Sharpen methods !"));
    EXPECT_TRUE(panel->session->reset->isEnabled());
    panel->colorNoiseSlider->setValue(3);
    Settle();
    cv::Mat expected;
    // The expected image comes from the application's own filter, so this checks that the panel
    // hands over the opening image and the slider's strength, not the filter's arithmetic.
    ASSERT_TRUE(Calculate::ColorNoiseFilter_ApplyGaussian_Main(opening, expected, 3));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    Click(panel, QStringLiteral("Reset"));
    // Reset takes the slider back to 0 and the opening pixels with it, then disables itself,
    // having been enabled since set-up.
    EXPECT_EQ(panel->colorNoiseSlider->value(), 0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->reset->isEnabled());
    panel->colorNoiseSlider->setValue(2);
    Settle();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Color Noise done !"));
    EXPECT_EQ(UndoCount(), 2);

    panel = OpenBySetUp("CreateGUI_ColorNoiseFilter", true, false);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Clean Color noise filter (use ROI)"));
    // The image at this point is the first panel's accepted result at strength 2, not the opening
    // one, and it is what the cancel at the end must restore.
    const cv::Mat before = Current().clone();
    // No warning is expected although the slider moves first: the region is drawn before events
    // are processed, so the delayed work finds it.
    panel->colorNoiseSlider->setValue(4);
    const cv::Rect roi(10, 8, 40, 30);
    DrawRegion(roi);
    // Filtering the cut-out region by itself must match the panel exactly, which means pixels
    // outside the region have no influence on it.
    ASSERT_TRUE(Calculate::ColorNoiseFilter_ApplyGaussian(before(roi), expected, 4));
    EXPECT_EQ(cv::norm(Current()(roi), expected, cv::NORM_INF), 0.0);
    // Guards against a filter that changes nothing, for which the checks around it could still
    // pass.
    EXPECT_GT(cv::norm(Current()(roi), before(roi), cv::NORM_INF), 0.0);
    cv::Mat changed;
    cv::absdiff(Current(), before, changed);
    // Blanks the region in the difference image, so whatever is left would be a change outside it.
    changed(roi).setTo(cv::Scalar::all(0));
    EXPECT_EQ(cv::norm(changed, cv::NORM_INF), 0.0);
    // This panel's button reads "Do All" where the Gaussian one reads "DoAll"; Click finds buttons
    // by caption, so the space matters.
    Click(panel, QStringLiteral("Do All"));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
}

// Colour noise needs colour: on a one-channel region the filter fails, the error is logged, the
// image is untouched and OK stays disabled.
TEST_F(FilterPanelTest, ColorNoiseOnOneChannelRegionLogsItsError)
{
    const cv::Mat opening = TestImage_Ramp(60, 40, CV_8UC1);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenBySetUp("CreateGUI_ColorNoiseFilter", true, false);
    panel->colorNoiseSlider->setValue(5);
    DrawRegion(cv::Rect(5, 5, 30, 30));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR : in ColorNoiseFilter_ApplyGaussian"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    CancelAndWait(panel);
}

// ---- impulse noise ---------------------------------------------------------------------------

TEST_F(FilterPanelTest, ImpulseNoiseReplacesHotAndColdPixels)
{
    cv::Mat opening(30, 40, CV_8UC1, cv::Scalar(100));
    // Against a background of 100, the hot pixel is 100 above and the cold one 80 below, both
    // beyond 20 % of 255, which is 51. The one at 140 is 40 above and has to survive.
    opening.at<uchar>(5, 5) = 200;
    opening.at<uchar>(15, 20) = 20;
    opening.at<uchar>(25, 30) = 140;
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionImpulse_Noise_triggered");
    ASSERT_NE(panel, nullptr);
    // A one-channel image uses the mono box and disables the red one; a colour image starts with
    // the three colour boxes checked instead.
    EXPECT_TRUE(panel->impulseMono->isChecked());
    EXPECT_FALSE(panel->impulseRed->isEnabled());
    // Preview works before any computation.
    ExpectStates(panel, {true, true, false, false}, "set-up");
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    // The clicks below rely on these start values, so the test stops if one of them has changed.
    ASSERT_EQ(panel->impulseSlider->value(), 20);
    ASSERT_TRUE(panel->impulseHigh->isChecked());
    ASSERT_TRUE(panel->impulseMedian->isChecked());
    // 20 is the start value: a first computation on Low, then High again.
    QTest::mouseClick(panel->impulseLow, Qt::LeftButton);
    Settle();
    QTest::mouseClick(panel->impulseHigh, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(LogLines().contains(QStringLiteral(" VAL = 20")));
    EXPECT_EQ(Current().at<uchar>(5, 5), 100);
    EXPECT_EQ(Current().at<uchar>(15, 20), 100);
    EXPECT_EQ(Current().at<uchar>(25, 30), 140);
    EXPECT_TRUE(panel->session->ok->isEnabled());

    Click(panel, QStringLiteral("Reset"));
    // At 100 the slider is neutral: the opening image returns and OK is disabled. Going to 20
    // afterwards is a real change of value, so it triggers the computation.
    EXPECT_EQ(panel->impulseSlider->value(), 100);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    panel->impulseSlider->setValue(20);
    Settle();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :   Impulse Noise done !"));
    EXPECT_EQ(UndoCount(), 2);
}

TEST_F(FilterPanelTest, ImpulseNoiseSixteenBitsUseSixHundredFiftyFivePerPercent)
{
    // t = 20 x 655 = 13100; 13107 (20 % of 65535) would keep the pixel.
    cv::Mat opening(20, 20, CV_16UC3, cv::Scalar::all(20000));
    // The pixel stands 13105 above its surroundings, just over the limit of 13100 and just under
    // 13107, so a limit taken from the exact percentage would fail the test.
    opening.at<cv::Vec3w>(10, 10) = cv::Vec3w(33105, 33105, 33105);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("i.tif")));
    userWidgets* panel = OpenPanel("on_actionImpulse_Noise_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->impulseRed->isChecked() && panel->impulseGreen->isChecked() && panel->impulseBlue->isChecked());
    EXPECT_FALSE(panel->impulseMono->isChecked());
    // Only blue: the other planes keep the pixel.
    QTest::mouseClick(panel->impulseRed, Qt::LeftButton);
    QTest::mouseClick(panel->impulseGreen, Qt::LeftButton);
    Settle();
    // OpenCV stores blue first, so the first element is the cleaned plane while green and red keep
    // 33105.
    EXPECT_EQ(Current().at<cv::Vec3w>(10, 10), cv::Vec3w(20000, 33105, 33105));
    // Unchecking the last one checks all three again.
    QTest::mouseClick(panel->impulseBlue, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(panel->impulseRed->isChecked() && panel->impulseGreen->isChecked() && panel->impulseBlue->isChecked());
    // With the three boxes checked again, the computation covers the three planes, and green and
    // red are cleaned as well.
    EXPECT_EQ(Current().at<cv::Vec3w>(10, 10), cv::Vec3w(20000, 20000, 20000));
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(UndoCount(), 0);
}

// ---- threshold -------------------------------------------------------------------------------

TEST_F(FilterPanelTest, ThresholdSixteenBitsColourGivesOneChannel)
{
    const cv::Mat opening = TestImage_Random(50, 40, CV_16UC3, 21);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("t.tif")));
    userWidgets* panel = OpenPanel("on_actionThreshold_of_image_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Threshold   (16 bits image)"));
    // The 16-bit panel steps by 512 and starts at 32768, the middle of the range. Opening it
    // computes nothing, so the colour image is still current and OK is off.
    EXPECT_EQ(panel->thresholdValue->singleStep(), 512);
    EXPECT_EQ(panel->thresholdValue->value(), 32768);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    // -1 lies below any sample, so even a black pixel is above the threshold and the result is
    // 65535 throughout.
    panel->thresholdValue->setValue(-1);
    Settle();
    ASSERT_EQ(Current().type(), CV_16UC1);
    EXPECT_EQ(cv::countNonZero(Current() != 65535), 0);
    // The opened stream's channel count follows the one-channel result; cancelling has to put back
    // the count as well as the pixels, which is checked at the end.
    EXPECT_EQ(window->GetOpenedStream()->channels, 1);
    EXPECT_EQ(panel->thresholdSlider->value(), -1);
    // The slider sets the spin box, which computes.
    panel->thresholdSlider->setValue(65535);
    Settle();
    // No sample can exceed 65535, so the top of the slider gives an image of zeros.
    EXPECT_EQ(cv::countNonZero(Current()), 0);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    TogglePreview(panel);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    TogglePreview(panel);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetOpenedStream()->channels, 3);
    EXPECT_EQ(UndoCount(), 0);
}

TEST_F(FilterPanelTest, ThresholdOkWritesTheTypeAndValue)
{
    const cv::Mat opening = TestImage_Ramp(30, 20, CV_8UC1);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionThreshold_of_image_triggered");
    ASSERT_NE(panel, nullptr);
    // Entry 2 is truncation and entry 0 binary. Changing the type computes at once, with the
    // threshold still at its 8-bit start value of 128.
    QTest::mouseClick(panel->thresholdTypes[2], Qt::LeftButton);
    Settle();
    cv::Mat expected;
    cv::threshold(opening, expected, 128, 255, cv::THRESH_TRUNC);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    QTest::mouseClick(panel->thresholdTypes[0], Qt::LeftButton);
    Settle();
    // The comparison is strict: a pixel of 128 becomes 0 and one of 129 becomes 255. Truncation
    // above would have left 128 as it was and lowered 129 to 128.
    cv::threshold(opening, expected, 128, 255, cv::THRESH_BINARY);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> Ok :   THRESH_BINARY   done.   Threshold value =  128 ADU"));
    EXPECT_EQ(UndoCount(), 2);
}

// ---- artifact reduction ------------------------------------------------------------------

TEST_F(FilterPanelTest, ArtifactPanelIsInertAndItsContourSlotReports)
{
    // A black image has no edges, so the contour search finds nothing and the slot takes its "No
    // Contours" path.
    const cv::Mat opening(40, 50, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenBySetUp("CreateGUI_ArtifactReduce", false, false);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Reduce Artifact"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("NOT operating :  See code : CreateGUI_ArtifactReduce()"));
    // The buttons are there but do nothing: the panel stays open and the history is empty after
    // the three clicks.
    for (const char* caption : {"OK", "Reset", "Do All"})
        Click(panel, QString::fromLatin1(caption));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(UndoCount(), 0);

    // Invoked by name because the OK button doesn't lead to this slot, as the clicks above have
    // shown.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "ArtifactReduce_Ok"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("contours size 0  ")));
    EXPECT_EQ(LogLines().last(), QStringLiteral("No Contours ! "));
    // The slot opens its two result windows even when no contour is found. An ASSERT, since both
    // pointers are used just below.
    ASSERT_TRUE(panel->artifactGreyWindow && panel->artifactDrawingWindow);
    EXPECT_EQ(panel->artifactGreyWindow->windowTitle(), QStringLiteral("src_gray"));
    EXPECT_EQ(panel->artifactDrawingWindow->windowTitle(), QStringLiteral("drawing"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));

    // The empty family beside it.
    EXPECT_TRUE(QMetaObject::invokeMethod(panel, "CreateGUI_ArtefactReducer"));
    EXPECT_TRUE(QMetaObject::invokeMethod(panel, "ArtefactReducer_Ok"));
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
}

TEST_F(FilterPanelTest, ArtifactContourSlotOutlinesTheLargestShape)
{
    cv::Mat opening(60, 80, CV_16UC3, cv::Scalar::all(0));
    // One bright rectangle of 30 x 20 on black, so exactly one contour is expected.
    opening(cv::Rect(20, 15, 30, 20)).setTo(cv::Scalar::all(40000));
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("a.tif")));
    userWidgets* panel = OpenBySetUp("CreateGUI_ArtifactReduce", false, false);
    panel->artifactLow->setValue(200);
    // Counted before the call, so that the outline shows up as one more item whatever the scene
    // already held.
    const int items = window->GetScene()->items().size();
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "ArtifactReduce_Ok"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral(" Number of Contours = 1")));
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("Nb points : ")));
    EXPECT_EQ(window->GetScene()->items().size(), items + 1);
    // Closes the panel through the cancel slot of the other artifact family, which has to work on
    // this panel too.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "ArtefactReducer_Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

// ---- what is drawn on screen -----------------------------------------------------------

TEST_F(FilterPanelTest, X11_FilterPanelCaptionsFit)
{
    // Text widths depend on the platform's fonts, so elsewhere the test is skipped and not counted
    // as passed.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Applied before any panel is built, so the captions are measured with the look the
    // application uses.
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(TestImage_Ramp(96, 64, CV_8UC3)));
    // With VMQ_GRAB_DIR set, each panel and the main window beside it are
    // saved there for a look.
    const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
    // An ASSERT inside this lambda leaves the lambda alone; the loops below go on to cancel the
    // panel and try the next one.
    auto check = [&](userWidgets* panel, const char* what) {
        ASSERT_NE(panel, nullptr) << what;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel)) << what;
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(panel, 0, &walked);
        // Requires that at least three captions were examined; otherwise a panel in which none
        // were found would pass with an empty list.
        EXPECT_GE(walked, 3) << what;
        EXPECT_TRUE(overflows.isEmpty()) << what << ": " << Captions_Describe(overflows).toStdString();
        if (!grabs.isEmpty()) {
            const QString base = grabs + QLatin1Char('/') + QString::fromLatin1(what);
            panel->grab().save(base + QStringLiteral("_panel.png"));
            window->grab().save(base + QStringLiteral("_main.png"));
        }
    };
    for (const char* slot : kFilterActions) {
        userWidgets* panel = OpenPanel(slot);
        check(panel, slot);
        CancelAndWait(panel);
    }
    // These two panels are not in the action list, so they are opened by their set-up slots; no
    // argument is passed, and the final true has no effect.
    for (const char* setUp : {"CreateGUI_ColorNoiseFilter", "CreateGUI_ArtifactReduce"}) {
        userWidgets* panel = OpenBySetUp(setUp, false, true);
        check(panel, setUp);
        CancelAndWait(panel);
    }
}
