// The local contrast, gradient removal and HDR panels through their actions,
// their controls and their parameter files; and the six tone families on
// 8- and 16-bit images (open, neutral, Cancel, Ok as one undo step).
#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Tone.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "support/TestFiles.h"
#include "view/Scene.h"

namespace {

// Base fixture for the panels below. It adds the undo count, a cancel that waits for the panel to
// close, and access to the last-parameters file that the contrast panel reads when it opens.
class ContrastPanelTest : public PanelTest
{
protected:
    // Counts stored images, not user actions: after one committed change the tests expect 2, the
    // image before and the image after. A cancelled panel must leave 0.
    int UndoCount() { return window->GetUndoRedoHistory()->GetCount(); }
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so
    // the calling test still goes on with its next line.
    void CancelAndWait(userWidgets* panel)
    {
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed());
    }
    static void WriteText(const QString& path, const QByteArray& text)
    {
        // The QFile destructor closes the file at the end of the scope, so the text is on disk
        // before the caller opens a panel or loads the file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The panel reads this file on opening and rewrites it on computing, so a test that depends on
    // the starting values has to remove or write it before OpenPanel.
    static QString LastParams() { return ParametersFile_LastParamsPath(QStringLiteral("ql1")); }
};

// ---- Local contrast ----

TEST_F(ContrastPanelTest, WithoutLastParametersTheDefaultFileIsWrittenAndNothingApplied)
{
    // Must come before OpenPanel: a file left by an earlier run would supply its own method and
    // strength instead of the defaults checked here.
    QFile::remove(LastParams());
    const cv::Mat image = TestImage_Ramp(60, 40, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = OpenPanel("on_actionContrast_Local_Contrast_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Adjust Contrast "));
    // The defaults written to disk and the controls differ on purpose in this check: the file gets
    // strength 1 while the slider stays at 0, so nothing is computed and Ok, Save and Preview stay
    // locked.
    EXPECT_EQ(TestFile_Read(LastParams()), QByteArray("[local_contrast_parameters]\nmethod=0\nstrength=1\n"));
    // A first opening is no fault: the line it always had, no warning.
    EXPECT_EQ(LogLines().last(), QStringLiteral("--> Info :    The latest parameters have been loaded !"));
    EXPECT_FALSE(LogLines().contains(QStringLiteral("No Local-Contrast parameters loaded !")));
    EXPECT_TRUE(panel->contrastLocal->isChecked());
    EXPECT_EQ(panel->contrastSlider->value(), 0);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->contrastSave->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));

    // Each computation rewrites the last parameters.
    panel->contrastEqualize->setChecked(true);
    panel->contrastValue->setValue(12);
    Settle();
    EXPECT_EQ(TestFile_Read(LastParams()), QByteArray("[local_contrast_parameters]\nmethod=1\nstrength=12\n"));
    cv::Mat processed, expected;
    // The expected image is built in the panel's two steps: equalise the lightness of the initial
    // image, then blend that result with the initial image at strength 12.
    ASSERT_TRUE(Calculate::EqualizeHistogram_Lightness(image, processed));
    ASSERT_TRUE(Calculate::LocalContrast_Blend(image, processed, 12, expected));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->contrastSave->isEnabled());
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}

// A stored value that is no number once read as 0 and the panel said the
// latest parameters were loaded: now the file is replaced by the defaults
// and the panel says none were; by "LoadP" such a file changes no control.
TEST_F(ContrastPanelTest, AValueThatIsNoNumberLoadsNoParameters)
{
    // The method is valid and would select the equalisation. Only the strength is bad, yet the
    // panel must fall back to method 0 too, so one unreadable value rejects the whole file.
    WriteText(LastParams(), "[local_contrast_parameters]\nmethod=1\nstrength=abc\n");
    const cv::Mat image = TestImage_Ramp(60, 40, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = OpenPanel("on_actionContrast_Local_Contrast_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // One snapshot of the log serves both checks, since the refusal must be present and the
    // success line absent from the same opening.
    const QStringList opening = LogLines();
    EXPECT_TRUE(opening.contains(QStringLiteral("No Local-Contrast parameters loaded !")));
    EXPECT_FALSE(opening.contains(QStringLiteral("--> Info :    The latest parameters have been loaded !")));
    EXPECT_EQ(TestFile_Read(LastParams()), QByteArray("[local_contrast_parameters]\nmethod=0\nstrength=1\n"));
    EXPECT_TRUE(panel->contrastLocal->isChecked());
    EXPECT_EQ(panel->contrastSlider->value(), 0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));

    // Puts the controls on values that differ from the defaults and from the files below, so that
    // a partial load or a silent reset would show.
    panel->contrastEqualize->setChecked(true);
    panel->contrastValue->setValue(6);
    Settle();
    // A cv::Mat copy shares its pixels with the source. The clone keeps the image as it is now,
    // whatever the panel does to its own later.
    const cv::Mat shown = Current().clone();
    // Three ways to be no number: a word as method beside a good strength, a hexadecimal value
    // that must be read neither as 16 nor as 0, and an empty value.
    for (const QByteArray& text : {QByteArray("method=abc\nstrength=3\n"), QByteArray("method=0\nstrength=0x10\n"),
                                   QByteArray("method=0\nstrength=\n")}) {
        const QString bad = folder.file(QStringLiteral("bad.ql1"));
        WriteText(bad, "[local_contrast_parameters]\n" + text);
        // The answer to the file dialog is passed along with the click that opens the dialog, so
        // the choice is ready when the dialog appears.
        ASSERT_TRUE(RunWith({ChooseFile(bad)}, [&] { Click(panel, QStringLiteral("LoadP")); }));
        EXPECT_EQ(LogLines().last(), QStringLiteral("No Local-Contrast parameters loaded !")) << text.constData();
        EXPECT_TRUE(panel->contrastEqualize->isChecked());
        EXPECT_EQ(panel->contrastValue->value(), 6);
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), shown));
    }
    CancelAndWait(panel);
}

TEST_F(ContrastPanelTest, StoredMethodWinsOverTheActionAndStrengthZeroLocksOk)
{
    // The file asks for method 0, local contrast, while the action used below is the one for the
    // equalisation. The file must win.
    WriteText(LastParams(), "[local_contrast_parameters]\nmethod=0\nstrength=7\n");
    const cv::Mat image = TestImage_Ramp(64, 48, CV_16UC1);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionEqualize_histogram_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->contrastLocal->isChecked());
    EXPECT_EQ(panel->contrastSlider->value(), 7);
    EXPECT_EQ(panel->contrastValue->value(), 7);
    cv::Mat processed, expected;
    // Method 0 is CLAHE with the parameter 5, blended at the stored strength 7. The expected image
    // is compared without any control being touched, so opening alone must have applied the stored
    // values.
    ASSERT_TRUE(Calculate::EqualizeHistogramCLAHE(image, processed, 5));
    ASSERT_TRUE(Calculate::LocalContrast_Blend(image, processed, 7, expected));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(panel->session->ok->isEnabled());

    // Strength 0 means no change, so there is nothing to commit or save: both buttons must lock
    // again after having been open.
    panel->contrastSlider->setValue(0);
    Settle();
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->contrastSave->isEnabled());
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}

TEST_F(ContrastPanelTest, ParameterFilesSaveAndLoad)
{
    QFile::remove(LastParams());
    ASSERT_TRUE(LoadImage(TestImage_Ramp(50, 40, CV_8UC1)));
    userWidgets* panel = OpenPanel("on_actionContrast_Local_Contrast_triggered");
    ASSERT_NE(panel, nullptr);
    panel->contrastValue->setValue(9);
    Settle();
    const QString saved = folder.file(QStringLiteral("mine.ql1"));
    ASSERT_TRUE(RunWith({ChooseFile(saved)}, [&] { Click(panel, QStringLiteral("SaveP")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Local-Contrast parameters saved !"));
    // Compares the bytes of the file, so the section name, the order of the keys and the line ends
    // are part of what is checked.
    EXPECT_EQ(TestFile_Read(saved), QByteArray("[local_contrast_parameters]\nmethod=0\nstrength=9\n"));

    // Method 5 reads as the equalisation, strength 40 as 20.
    const QString odd = folder.file(QStringLiteral("odd.ql1"));
    // Numbers outside the range are limited, unlike text that is no number, which refuses the
    // file. Strength 40 therefore ends at 20 in both the slider and the spin box.
    WriteText(odd, "[local_contrast_parameters]\nmethod=5\nstrength=40\n");
    ASSERT_TRUE(RunWith({ChooseFile(odd)}, [&] { Click(panel, QStringLiteral("LoadP")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Parameters have been loaded :    odd.ql1"));
    EXPECT_TRUE(panel->contrastEqualize->isChecked());
    EXPECT_EQ(panel->contrastSlider->value(), 20);
    EXPECT_EQ(panel->contrastValue->value(), 20);

    // A cancelled dialog gives the same log line as a refused file, and the values loaded before
    // it stay in force.
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Click(panel, QStringLiteral("LoadP")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("No Local-Contrast parameters loaded !"));
    // Cloned before OK so that the committed image can be compared with what the preview showed at
    // that moment.
    const cv::Mat result = Current().clone();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :   Contrast adjustment done !"));
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
}

TEST_F(ContrastPanelTest, ContrastActionsRefuseAVideo)
{
    // With a stream loaded, OpenPanel is expected to return null because the actions open no
    // panel. The reason is then looked for in the last log line.
    ASSERT_TRUE(LoadStream());
    for (const char* slot : {"on_actionEqualize_histogram_triggered", "on_actionContrast_Local_Contrast_triggered"}) {
        EXPECT_EQ(OpenPanel(slot), nullptr);
        EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single file or close Video mode !"));
    }
    // HDR refuses without a word.
    const int lines = LogLines().size();
    // Silence can only be seen by counting: the log must have as many lines after the refused
    // action as before it.
    EXPECT_EQ(OpenPanel("on_actionHigh_Dynamic_triggered"), nullptr);
    EXPECT_EQ(LogLines().size(), lines);
}

// ---- Gradient removal ----

struct WorkingCase {
    // Size of the loaded image, followed by the size expected for the copy the gradient panel
    // works on.
    int width, height;
    cv::Size working;
};

class GradientSizesTest : public ContrastPanelTest, public ::testing::WithParamInterface<WorkingCase>
{
};

TEST_P(GradientSizesTest, PreviewRunsOnTheWorkingCopy)
{
    const WorkingCase c = GetParam();
    ASSERT_TRUE(LoadImage(TestImage_Ramp(c.width, c.height, CV_8UC1)));
    userWidgets* panel = OpenPanel("on_actionGradient_reducer_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->gradientWorking.size(), c.working);
    EXPECT_EQ(Current().size(), c.working);
    // The opened stream's width has to follow the working copy while the panel is open, and go
    // back with the image on Cancel. If only one of them changed, the two would disagree on the
    // size.
    EXPECT_EQ(window->GetOpenedStream()->width, c.working.width);
    CancelAndWait(panel);
    EXPECT_EQ(Current().size(), cv::Size(c.width, c.height));
    EXPECT_EQ(window->GetOpenedStream()->width, c.width);
    // Swapping the small copy in and out is no edit, so Cancel leaves no undo step behind.
    EXPECT_EQ(UndoCount(), 0);
}

// The longer side becomes 700 and the other keeps the ratio, cut to a whole number: 2000 * 700 /
// 3000 = 466.67 gives 466. Smaller images are enlarged the same way, 400 x 300 to 700 x 525.
INSTANTIATE_TEST_SUITE_P(Sizes, GradientSizesTest,
                         ::testing::Values(WorkingCase{3000, 2000, {700, 466}}, WorkingCase{2000, 3000, {466, 700}},
                                           WorkingCase{400, 300, {700, 525}}, WorkingCase{640, 640, {700, 700}}));

TEST_F(ContrastPanelTest, GradientOnABlackImageRemovesNothing)
{
    ASSERT_TRUE(LoadImage(cv::Mat(90, 120, CV_8UC3, cv::Scalar::all(0))));
    userWidgets* panel = OpenPanel("on_actionGradient_reducer_triggered");
    ASSERT_NE(panel, nullptr);
    // The comparison is with the working copy, not the loaded image, because the preview has the
    // working size. Ok and Preview stay locked while Reset remains usable.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), panel->gradientWorking));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    EXPECT_TRUE(panel->session->reset->isEnabled());
    CancelAndWait(panel);
}

// The full-size planes the panel's Ok must give: each model grown to the
// image, subtracted, its mean added back, times the gain.
cv::Mat ExpectedFullSize(const cv::Mat& image, const cv::Mat models[3], double gain, const double* offsets)
{
    // The number of planes drives the loop, so for a mono image only the first model is read.
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    for (size_t k = 0; k < planes.size(); ++k) {
        // The mean is taken from the small model, before it is enlarged. Interpolation could shift
        // it slightly, and the final comparison with the panel's result is exact.
        const double m = cv::mean(models[k])[0];
        cv::Mat grown, reduced;
        cv::resize(models[k], grown, image.size(), 0, 0, cv::INTER_LINEAR);
        // Both matrices have the same depth, so the difference saturates: in 8 bits, 50 minus 60
        // gives 0, not -10. The mean is added only afterwards and cannot bring the lost part back.
        cv::subtract(planes[k], grown, reduced);
        // Gain and mean go into a single conversion, so rounding happens once. With pixel 100,
        // model 60, mean 70 and gain 1.5 the result is 40 * 1.5 + 70 * 1.5 = 165.
        reduced.convertTo(planes[k], image.depth(), gain, m * gain);
    }
    if (offsets)
        Calculate::Background_ApplyBalance(planes, offsets);
    cv::Mat out;
    cv::merge(planes, out);
    return out;
}

cv::Mat GradientImage(int type)
{
    // Takes mono images of 8 or 16 bits and colour images of 8 bits: the colour branch below
    // writes Vec3b pixels, so a 16-bit colour type must not be passed.
    cv::Mat image(300, 400, type);
    const double full = CV_MAT_DEPTH(type) == CV_8U ? 255.0 : 65535.0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            // A slope from 10 % of full scale at the top left to almost 70 % at the bottom right.
            // The products start with a double, so x / cols is never an integer division. Even the
            // channel multiplied by 1.1 stays below full scale.
            const double v = full * (0.1 + 0.4 * x / image.cols + 0.2 * y / image.rows);
            if (image.channels() == 1)
                CV_MAT_DEPTH(type) == CV_8U ? image.at<uchar>(y, x) = cv::saturate_cast<uchar>(v)
                                            : image.at<ushort>(y, x) = cv::saturate_cast<ushort>(v);
            else
                image.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(v), cv::saturate_cast<uchar>(v * 0.8),
                                                      cv::saturate_cast<uchar>(v * 1.1));
        }
    // A filled disc at full scale in the middle of the 400 x 300 image, a small bright detail on
    // top of the smooth slope.
    cv::circle(image, cv::Point(200, 150), 6, cv::Scalar::all(full), -1);
    return image;
}

TEST_F(ContrastPanelTest, GradientOkAppliesTheModelsAtFullSize)
{
    for (int type : {CV_8UC1, CV_8UC3}) {
        SCOPED_TRACE(type);
        const cv::Mat image = GradientImage(type);
        // The type number in the name gives the two passes different files.
        ASSERT_TRUE(LoadImage(image, QStringLiteral("gradient%1.png").arg(type)));
        userWidgets* panel = OpenPanel("on_actionGradient_reducer_triggered");
        ASSERT_NE(panel, nullptr);
        // Balancing works between channels, so it is offered for the colour image only.
        EXPECT_EQ(panel->gradientBalance->isEnabled(), image.channels() == 3);
        panel->gradientGain->setValue(1.5);
        Settle();
        ASSERT_TRUE(panel->session->ok->isEnabled());
        // Models and offsets are copied before Ok, as the panel closes on it. They belong to the
        // small working copy, and ExpectedFullSize enlarges the models itself.
        const cv::Mat models[3] = {panel->gradientModels[0].clone(), panel->gradientModels[1].clone(),
                                   panel->gradientModels[2].clone()};
        const double offsets[3] = {panel->gradientOffsets[0], panel->gradientOffsets[1], panel->gradientOffsets[2]};
        // Null offsets skip the balance step for the mono image, matching the disabled control.
        const cv::Mat expected = ExpectedFullSize(image, models, 1.5, image.channels() == 3 ? offsets : nullptr);
        Click(panel, QStringLiteral("Ok"));
        ASSERT_TRUE(WaitPanelClosed());
        EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :   Gradient Removal done !"));
        EXPECT_EQ(Current().size(), image.size());
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
        // The undo step holds the full-size images, never the preview.
        cv::Mat before, after;
        ASSERT_TRUE(window->GetUndoRedoHistory()->Undo(before));
        EXPECT_TRUE(Calculate::Mat_IsEqual(before, image));
        ASSERT_TRUE(window->GetUndoRedoHistory()->Redo(after));
        EXPECT_TRUE(Calculate::Mat_IsEqual(after, expected));
        // Both passes share one window and one history. Clearing it lets the second image start
        // without the steps of the first.
        window->GetUndoRedoHistory()->Clear();
    }
}

TEST_F(ContrastPanelTest, GradientSixteenBitThresholdAndReset)
{
    ASSERT_TRUE(LoadImage(GradientImage(CV_16UC1), QStringLiteral("deep.tif")));
    userWidgets* panel = OpenPanel("on_actionGradient_reducer_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Gradient Removal : 16 bits image : for large-easy gradients"));
    // Threshold range for 16 bits: it starts at 15000, runs from -15000 to 30000 and moves by 250
    // in both the slider and the spin box.
    EXPECT_EQ(panel->gradientValue->value(), 15000);
    EXPECT_EQ(panel->gradientValue->singleStep(), 250);
    EXPECT_EQ(panel->gradientSlider->singleStep(), 250);
    EXPECT_EQ(panel->gradientSlider->minimum(), -15000);
    EXPECT_EQ(panel->gradientSlider->maximum(), 30000);
    EXPECT_FALSE(panel->gradientBalance->isEnabled());
    // Moves the threshold and the smoothing away from their starting values so that Reset has
    // something to restore. The slider must follow the spin box at once.
    panel->gradientValue->setValue(2000);
    EXPECT_EQ(panel->gradientSlider->value(), 2000);
    QTest::mouseClick(panel->gradientSmoothing[6], Qt::LeftButton);
    Settle();
    Click(panel, QStringLiteral("Reset"));
    EXPECT_EQ(panel->gradientValue->value(), 15000);
    EXPECT_EQ(panel->gradientSlider->value(), 15000);
    EXPECT_TRUE(panel->gradientSmoothing[1]->isChecked());
    EXPECT_DOUBLE_EQ(panel->gradientGain->value(), 1.0);
    // A close by the window manager cancels at full size.
    CloseFromWindowManager(panel);
    ASSERT_TRUE(WaitPanelClosed());
    // The panel had replaced the image by a 700 x 525 copy, so this size shows that the full image
    // came back.
    EXPECT_EQ(Current().size(), cv::Size(400, 300));
    EXPECT_EQ(UndoCount(), 0);
}

// ---- HDR ----

class HdrPanelTest : public ContrastPanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionHigh_Dynamic_triggered"); }
};

TEST_F(HdrPanelTest, NeutralValuesBringTheInitialImageBack)
{
    const cv::Mat image = TestImage_Ramp(64, 48, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("HDR : High Dynamic Range"));
    EXPECT_TRUE(panel->session->doAll->isHidden());
    panel->hdrIntensityValue->setValue(25);
    EXPECT_EQ(panel->hdrIntensitySlider->value(), 25);
    Settle();
    cv::Mat expected;
    // Uses the minimum and maximum held by the panel, so the expected image rests on the same
    // value range as the panel's own computation.
    ASSERT_TRUE(Calculate::HighDynamicRange(image, expected, 25, 0, panel->hdrMinimum, panel->hdrMaximum, 0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    // Intensity 10, with range and saturation at 0, is the neutral state: the initial image must
    // return exactly, and Ok, Reset and Preview lock because nothing is left to commit or undo.
    panel->hdrIntensitySlider->setValue(10);
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->reset->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    // A range other than 0 leaves the neutral state again, which OK needs in order to commit.
    panel->hdrRangeSlider->setValue(40);
    Settle();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :   HDR contrast adjusted !"));
    EXPECT_EQ(UndoCount(), 2);
}

// A range as stored in a file, the depth the file says it was saved for, the depth of the image it
// is loaded on, and the value the controls must then show.
struct RangeCase {
    int range;
    bool savedFor16;
    bool image16;
    int want;
};

class HdrRangeTest : public HdrPanelTest, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(HdrRangeTest, RangeOfAFileFollowsTheImagesDepth)
{
    const RangeCase c = GetParam();
    ASSERT_TRUE(LoadImage(TestImage_Ramp(40, 30, c.image16 ? CV_16UC3 : CV_8UC3),
                          c.image16 ? QStringLiteral("i.tif") : QStringLiteral("i.png")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    const QString path = folder.file(QStringLiteral("p.qh1"));
    // The file is written by hand so that its depth flag can disagree with the image. Intensity 20
    // is not neutral, which is why Ok is expected to be open after loading.
    WriteText(path, QStringLiteral("[hdr_parameters]\nintensity=20\nadjustrange=%1\nrangeisfor16bits=%2\ncolorsaturation=30\n")
                        .arg(c.range)
                        .arg(c.savedFor16 ? QStringLiteral("true") : QStringLiteral("false"))
                        .toUtf8());
    // The label has a space here, "Load P", whereas the contrast panel's button is "LoadP".
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("Load P")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Parameters have been loaded :    p.qh1"));
    EXPECT_EQ(panel->hdrRangeValue->value(), c.want);
    EXPECT_EQ(panel->hdrRangeSlider->value(), c.want);
    EXPECT_EQ(panel->hdrIntensityValue->value(), 20);
    EXPECT_EQ(panel->hdrSaturationSlider->value(), 30);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    CancelAndWait(panel);
}

// The depths differ by a factor of 257. 2570 / 257 = 10 and back again; 160 * 257 = 41120 is
// limited to the slider's maximum of 40000; 1000 / 257 = 3.89 is cut to 3.
INSTANTIATE_TEST_SUITE_P(Depths, HdrRangeTest,
                         ::testing::Values(RangeCase{2570, true, false, 10}, RangeCase{10, false, true, 2570},
                                           RangeCase{160, false, true, 40000}, RangeCase{1000, true, false, 3}));

TEST_F(HdrPanelTest, MonoImageHasNoSaturationAndSavesZero)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(40, 30, CV_16UC1), QStringLiteral("mono.tif")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The group and both its controls must be disabled, and the value must be 0, since that 0 is
    // what goes into the saved file.
    EXPECT_FALSE(panel->hdrSaturationBox->isEnabled());
    EXPECT_FALSE(panel->hdrSaturationSlider->isEnabled());
    EXPECT_FALSE(panel->hdrSaturationValue->isEnabled());
    EXPECT_EQ(panel->hdrSaturationValue->value(), 0);
    EXPECT_EQ(panel->hdrRangeSlider->maximum(), 40000);
    EXPECT_EQ(panel->hdrRangeSlider->singleStep(), 500);
    panel->hdrRangeValue->setValue(3000);
    Settle();
    const QString path = folder.file(QStringLiteral("mono.qh1"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("Save P")); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("HDR parameters saved !"));
    // The file records that the range was set on a 16-bit image. Loading relies on this flag to
    // convert the range for an image of the other depth.
    EXPECT_EQ(TestFile_Read(path), QByteArray("[hdr_parameters]\nintensity=10\nadjustrange=3000\n"
                                              "rangeisfor16bits=true\ncolorsaturation=0\n"));
    CancelAndWait(panel);
}

TEST_F(HdrPanelTest, RegionResultIsTheSameRegionOfTheWholeResult)
{
    // At the factor 0.6 a 1200 x 1000 colour image is worked on by region.
    SetRoiFactorX100(60);
    const cv::Mat image = TestImage_Ramp(1200, 1000, CV_8UC3);
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("HDR ; High Dynamic Range  ( use ROI )"));
    EXPECT_EQ(window->GetScene()->drawingMode, 7);
    panel->hdrIntensityValue->setValue(30);
    panel->hdrSaturationValue->setValue(40);
    // Values changed before any region is drawn bring up a warning box. The handler checks its
    // title and closes it, so the test can go on.
    ASSERT_TRUE(RunWith({[](QWidget* box) {
                            EXPECT_EQ(box->windowTitle(), QStringLiteral(" User warning "));
                            box->close();
                        }},
                        [] { PanelTest_Settle(); }));
    const cv::Rect roi(100, 200, 300, 250);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    // SetROI only sets the rectangle. The signal that normally follows the user's drawing is sent
    // by hand, and it starts the computation on the region.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    cv::Mat whole;
    // Computed on the whole image with the panel's minimum and maximum. The region can match its
    // part of this result only if the panel uses these same limits for both.
    ASSERT_TRUE(Calculate::HighDynamicRange(image, whole, 30, 40, panel->hdrMinimum, panel->hdrMaximum, 0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi).clone(), whole(roi).clone()));
    // This square ends at column 99 and the region starts at column 100, so its pixels must still
    // be those of the initial image.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(cv::Rect(0, 0, 100, 100)).clone(),
                                       image(cv::Rect(0, 0, 100, 100)).clone()));
    // A result on a region alone cannot be committed. DoAll must first extend it to the whole
    // image, and only then does Ok open.
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->doAll->isEnabled());
    Click(panel, QStringLiteral("DoAll"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), whole));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    // Puts back the factor that was lowered at the start of the test.
    SetRoiFactorX100(100);
}

TEST_F(HdrPanelTest, UniformImageKeepsTheInitialImage)
{
    // With one value everywhere, minimum and maximum are equal and there is no range to stretch,
    // so the computation has to fail.
    const cv::Mat image(30, 40, CV_8UC3, cv::Scalar::all(77));
    ASSERT_TRUE(LoadImage(image));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->hdrIntensityValue->setValue(30);
    Settle();
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("ERROR :")));
    // Counts the errors in the whole log: the failure must be reported once, not repeated by later
    // updates.
    EXPECT_EQ(LogLines().filter(QStringLiteral("ERROR :")).size(), 1);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->doAll->isEnabled());
    CancelAndWait(panel);
}

// ---- The six families on 8- and 16-bit images ----

struct FamilyCase {
    // One action with its image depth and the steps that drive its panel, so that a single test
    // body can serve panels with different controls.
    const char* slot;
    int depth;
    // Makes a change the panel can commit.
    std::function<void(MainWindow*, userWidgets*)> change;
    // Brings the controls back to a neutral state; null when the panel has none.
    std::function<void(userWidgets*)> neutral;
};

// GoogleTest finds this function through the argument's namespace, so it must stay in the same one
// as FamilyCase. Failures then show the action and the depth instead of raw bytes.
void PrintTo(const FamilyCase& c, std::ostream* os)
{
    *os << c.slot << (c.depth == CV_8U ? " 8 bits" : " 16 bits");
}

std::vector<FamilyCase> FamilyCases()
{
    // Seven actions, two of which open the contrast panel. The depth 0 is filled in by the loop
    // below, and a null last entry makes an empty std::function, which the test checks before
    // calling.
    std::vector<FamilyCase> base = {
        {"on_actionAuto_levels_triggered", 0, [](MainWindow*, userWidgets* p) { p->levelsGammaSlider->setValue(130); },
         [](userWidgets* p) { QTest::mouseClick(p->session->reset, Qt::LeftButton); }},
        {"on_actionBlack_and_White_points_triggered", 0,
         [](MainWindow* w, userWidgets* p) {
             // The region must be set before the button is pressed, since the black point is taken
             // from it.
             w->GetScene()->SetROI(cv::Rect(4, 4, 20, 20));
             QTest::mouseClick(p->bwSetBlack, Qt::LeftButton);
         },
         [](userWidgets* p) { QTest::mouseClick(p->session->reset, Qt::LeftButton); }},
        {"on_actionAutoWhite_Balance_triggered", 0, [](MainWindow*, userWidgets* p) { p->wbStrengthSlider->setValue(60); },
         [](userWidgets* p) { p->wbStrengthSlider->setValue(0); }},
        {"on_actionEqualize_histogram_triggered", 0, [](MainWindow*, userWidgets* p) { p->contrastSlider->setValue(10); },
         nullptr},
        {"on_actionContrast_Local_Contrast_triggered", 0,
         [](MainWindow*, userWidgets* p) { p->contrastSlider->setValue(10); }, nullptr},
        {"on_actionGradient_reducer_triggered", 0, [](MainWindow*, userWidgets* p) { p->gradientGain->setValue(1.2); },
         nullptr},
        {"on_actionHigh_Dynamic_triggered", 0, [](MainWindow*, userWidgets* p) { p->hdrIntensitySlider->setValue(30); },
         [](userWidgets* p) { p->hdrIntensitySlider->setValue(10); }},
    };
    std::vector<FamilyCase> cases;
    // Pairs the seven entries with both depths, 14 cases in all. The inner loop works on copies,
    // so the base list stays as it is for the second depth.
    for (int depth : {CV_8U, CV_16U})
        for (FamilyCase c : base) {
            c.depth = depth;
            cases.push_back(c);
        }
    return cases;
}

class ToneFamiliesTest : public ContrastPanelTest, public ::testing::WithParamInterface<FamilyCase>
{
};

TEST_P(ToneFamiliesTest, OpenNeutralCancelAndOneUndoStep)
{
    const FamilyCase c = GetParam();
    // A strength left by an earlier test would already be applied on opening. The slider might
    // then stand at the value the change sets, and setting an equal value sends no signal.
    QFile::remove(LastParams());
    const bool sixteen = c.depth == CV_16U;
    const cv::Mat image = TestImage_Ramp(64, 48, CV_MAKETYPE(c.depth, 3));
    ASSERT_TRUE(LoadImage(image, sixteen ? QStringLiteral("f.tif") : QStringLiteral("f.png")));

    userWidgets* panel = OpenPanel(c.slot);
    ASSERT_NE(panel, nullptr);
    // The panel has to keep the depth of the loaded image, without reducing 16 bits to 8.
    EXPECT_EQ(panel->initialImage.depth(), c.depth);
    c.change(window, panel);
    Settle();
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_EQ(Current().depth(), c.depth);
    // Where a neutral state exists, it must restore the image exactly. The change is then made
    // again, so that the Cancel below has a modified image to take back.
    if (c.neutral) {
        c.neutral(panel);
        Settle();
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
        c.change(window, panel);
        Settle();
    }
    CancelAndWait(panel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_EQ(UndoCount(), 0);

    // Second round, this time committed. The last parameters are not removed again, so the
    // contrast panel may already open with the strength from the first round.
    panel = OpenPanel(c.slot);
    ASSERT_NE(panel, nullptr);
    c.change(window, panel);
    Settle();
    ASSERT_TRUE(panel->session->ok->isEnabled());
    // Pressed through the session's pointer, because the button's text varies between panels, "OK"
    // in some and "Ok" in the gradient one.
    QTest::mouseClick(panel->session->ok, Qt::LeftButton);
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(UndoCount(), 2);
    // Matters most for the gradient panel, which previews this 64 x 48 image at 700 x 525: the
    // committed result must have the original size and type.
    EXPECT_EQ(Current().size(), image.size());
    EXPECT_EQ(Current().type(), image.type());
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), image));
}

// GoogleTest calls FamilyCases when it registers the tests, before a window exists. The list may
// therefore only store the lambdas, which run later inside the test.
INSTANTIATE_TEST_SUITE_P(Families, ToneFamiliesTest, ::testing::ValuesIn(FamilyCases()));

}  // namespace
