// The Fourier filter panel (spectrum view, fills, presets, Calculate,
// SaveDFT) and the star-detection panel (three masks on one grey image).
#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Drives the Fourier filter and star-detection panels through the main window's own slots and
// buttons, then checks pixels, button states, log lines and the undo count. A test loads an image,
// opens a panel, works its controls and leaves by Cancel or OK, waiting for the panel to close
// before it reads the restored or committed image. While a panel is open, Current() gives the
// panel's view, such as a 16-bit grey spectrum or a mask, and not the loaded picture. The expected
// star mask is rebuilt here with OpenCV calls so that it can be compared pixel by pixel.
class FourierPanelTest : public PanelTest
{
protected:
    userWidgets* Open() { return OpenPanel("on_actionFourier_triggered"); }
    void FillArea(userWidgets* panel, const cv::Rect& roi)
    {
        // A fatal assertion returns from this helper only. If the scene refuses the rectangle,
        // Fill Area is not clicked, but the calling test runs on.
        ASSERT_TRUE(window->GetScene()->SetROI(roi));
        Click(panel, QStringLiteral("Fill Area"));
    }
    // countNonZero takes single-channel images only, which the spectrum view is. The area must lie
    // inside the image, or OpenCV throws while taking the sub-image.
    static bool AllZero(const cv::Mat& image, const cv::Rect& area) { return cv::countNonZero(image(area)) == 0; }
};

using StarPanelTest = PanelTest;

// Preset 17 of the tone curves, written out: Catmull-Rom through seven knots.
cv::Mat ToneCurve17(const cv::Mat& grey)
{
    // The knots sit at x = 0, 1/6, ... 1. The last one lies above 1, so the curve runs into the
    // clamp below before it reaches the right end.
    const double p[7] = {0, 0.03, 0.06, 0.11, 0.25, 0.5, 1.1};
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        const double x = i / 256.0;
        // Picks the segment and, on the next line, the position in it. Entry 128 has x = 0.5 and
        // 6x = 3, so a = 3 and t = 0; y is then the knot 0.11, and 0.11 * 256 = 28.16 is stored as
        // 28.
        const int a = std::min(int(6 * x), 6);
        const double t = 6 * x - a;
        const double P = p[a], Q = p[std::min(a + 1, 6)], D = Q - P;
        // Tangents are half the distance between the two neighbouring knots. The first and last
        // segments lack a neighbour on one side and use their own slope D there. For a = 3, m0 =
        // (0.25 - 0.06) / 2 = 0.095 and m1 = (0.5 - 0.11) / 2 = 0.195.
        const double m0 = a >= 1 ? (Q - p[a - 1]) / 2 : D;
        const double m1 = a <= 4 ? (p[a + 2] - P) / 2 : D;
        // Cubic Hermite form: t = 0 gives P and t = 1 gives Q, so neighbouring segments meet at
        // the knots.
        double y = P + m0 * t + (3 * D - 2 * m0 - m1) * t * t + (2 * (P - Q) + m0 + m1) * t * t * t;
        // The upper limit still reaches white: 0.99999 * 256 is about 255.997, which rounds to 256
        // and saturates to 255.
        y = std::min(std::max(y, 0.0), 0.99999);
        table.at<uchar>(0, i) = cv::saturate_cast<uchar>(float(y) * 256.0f);
    }
    cv::Mat out;
    cv::LUT(grey, table, out);
    return out;
}

}  // namespace

// ---- Fourier filter -----------------------------------------------------------------

TEST_F(FourierPanelTest, SidesOfSevenAreRefusedAndEightOpens)
{
    // One short side is enough for a refusal, so width and height are each tried at 7 with the
    // other side well above the limit.
    for (const cv::Size size : {cv::Size(7, 20), cv::Size(20, 7)}) {
        ASSERT_TRUE(LoadImage(cv::Mat(size, CV_8UC1, cv::Scalar(9))));
        EXPECT_EQ(Open(), nullptr);
        EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   image too small for Fourier  < 8 pixels !"));
    }
    ASSERT_TRUE(LoadImage(TestImage_Ramp(8, 8, CV_8UC1)));
    window->TextDisplayClear();
    // The tool button reaches the same action.
    window->Form()->toolButton_FFTfilter->setEnabled(true);
    // A disabled button ignores mouse clicks, which is why it is enabled by hand just before.
    QTest::mouseClick(window->Form()->toolButton_FFTfilter, Qt::LeftButton);
    // The panel was opened by the button and not by Open(), so it is fetched from the window. The
    // cast gives null both for no panel and for one of another type.
    auto* panel = qobject_cast<userWidgets*>(window->toolPanel.data());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(LinesFrom(QStringLiteral("FFT filter : to remove periodic noise or spurious frequencies.")),
              QStringList({QStringLiteral("FFT filter : to remove periodic noise or spurious frequencies."),
                           QStringLiteral("- Search the spectrum for unwanted frequencies"),
                           QStringLiteral("- Draw a rectangle by mouse and click the button 'Fill Area' on each one."),
                           QStringLiteral("- Apply with button Calculate...  ( Preview and Reset...)")}));
    // The 8-bit ramp has been replaced by its spectrum, which at 8 x 8 keeps the size of the
    // image.
    EXPECT_EQ(Current().type(), CV_16UC1);
    EXPECT_EQ(Current().size(), cv::Size(8, 8));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), TestImage_Ramp(8, 8, CV_8UC1)));
}

TEST_F(FourierPanelTest, PresetHf1BlackensFourBandsAndTooSmallRefusesPresets)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(512, 512, CV_8UC1, 4)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Calculate stays off until something is filled.
    EXPECT_FALSE(panel->fourierCalculate->isEnabled());
    EXPECT_EQ(Current().size(), cv::Size(512, 512));
    QTest::mouseClick(panel->fourierPresets[1], Qt::LeftButton);
    EXPECT_EQ(panel->presetAreas.size(), 4u);
    // The bands are 20 pixels thick, one along each edge; the lower and right ones start at 512 -
    // 20 = 492.
    for (const cv::Rect& band : {cv::Rect(0, 0, 512, 20), cv::Rect(0, 492, 512, 20), cv::Rect(0, 0, 20, 512),
                                 cv::Rect(492, 0, 20, 512)})
        EXPECT_TRUE(AllZero(Current(), band));
    // Inside the bands the spectrum shows (its one minimum aside).
    EXPECT_GT(cv::countNonZero(Current()(cv::Rect(21, 21, 470, 470))), 470 * 470 - 4);
    EXPECT_TRUE(panel->fourierCalculate->isEnabled());
    // Preset 0 removes the fills again, and with them the reason for Calculate to be enabled.
    QTest::mouseClick(panel->fourierPresets[0], Qt::LeftButton);
    EXPECT_TRUE(panel->filledAreas.empty());
    EXPECT_FALSE(panel->fourierCalculate->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());

    // 30 x 30 passes the 8-pixel limit for opening, yet is too small for this preset. The refusal
    // must leave no fill behind.
    ASSERT_TRUE(LoadImage(TestImage_Random(30, 30, CV_8UC1, 4)));
    panel = Open();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel->fourierPresets[3], Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   image too small,  preset not used !"));
    EXPECT_TRUE(panel->filledAreas.empty());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(FourierPanelTest, FillAreaWithAndWithoutItsTwin)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(64, 48, CV_8UC1, 6)));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(Current().size(), cv::Size(64, 48));
    // Centre (14, 8) mirrored about (32, 24): (50, 40).
    const cv::Rect drawn(10, 6, 8, 4), twin(46, 38, 8, 4);
    // Without this check a twin that was black from the start would make the test below pass for
    // nothing.
    ASSERT_FALSE(AllZero(Current(), twin));
    FillArea(panel, drawn);
    EXPECT_TRUE(AllZero(Current(), drawn));
    EXPECT_TRUE(AllZero(Current(), twin));
    // The list keeps the drawn rectangle first and its mirror second. The twin's corner is 64 - 10
    // - 8 = 46 and 48 - 6 - 4 = 38, with the size unchanged.
    EXPECT_EQ(panel->filledAreas, (std::vector<cv::Rect>{drawn, twin}));
    EXPECT_TRUE(panel->fourierCalculate->isEnabled());

    Click(panel, QStringLiteral("Reset"));
    EXPECT_TRUE(panel->filledAreas.empty());
    EXPECT_FALSE(AllZero(Current(), drawn));
    // Symmetry is on when the panel opens, so one click turns it off; the assertion below guards
    // that starting state.
    QTest::mouseClick(panel->fourierSymmetry, Qt::LeftButton);
    ASSERT_FALSE(panel->fourierSymmetry->isChecked());
    FillArea(panel, drawn);
    EXPECT_TRUE(AllZero(Current(), drawn));
    EXPECT_FALSE(AllZero(Current(), twin));
    EXPECT_EQ(panel->filledAreas.size(), 1u);

    // The last rectangle is still selected after a fill and has to be dropped, otherwise Fill Area
    // would have an area to work on.
    window->GetScene()->ClearROI();
    // RunWith takes the handler for the expected box along with the action that raises it. The
    // handler checks the wording and accepts the box so that the click can finish.
    const bool warned = RunWith({[](QWidget* box) {
                                    auto* message = qobject_cast<QMessageBox*>(box);
                                    ASSERT_NE(message, nullptr);
                                    EXPECT_EQ(message->windowTitle(), QStringLiteral(" User warning "));
                                    EXPECT_EQ(message->text(), QStringLiteral("Select an area to Fill !"));
                                    message->accept();
                                }},
                                [&]() { Click(panel, QStringLiteral("Fill Area")); });
    EXPECT_TRUE(warned);
    // The refused click adds nothing: the count is still that of the single fill made without
    // symmetry.
    EXPECT_EQ(panel->filledAreas.size(), 1u);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(FourierPanelTest, NothingFilledIsNoModification)
{
    const cv::Mat opening = TestImage_Random(32, 32, CV_8UC1, 2);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // Copying a cv::Mat shares its pixels. The clone keeps the comparison below from testing a
    // buffer against itself.
    const cv::Mat view = Current().clone();
    // The Calculate button is disabled with nothing filled, so the slot is called by name.
    // invokeMethod returns false when no such slot exists, which makes a renamed slot fail here.
    ASSERT_TRUE(QMetaObject::invokeMethod(panel, "FourierFilter_Calculate"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("No modifications to do !"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), view));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
}

TEST_F(FourierPanelTest, ColourImageGivesSixteenBitColourAndTheTipAtOk)
{
    const cv::Mat opening = TestImage_Random(96, 64, CV_8UC3, 9);
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The spectrum of the grey image.
    EXPECT_EQ(Current().type(), CV_16UC1);
    // A preset supplies the fills that Calculate needs.
    QTest::mouseClick(panel->fourierPresets[2], Qt::LeftButton);
    Click(panel, QStringLiteral("Calculate"));
    // The filter result has 16 bits per channel even though the loaded image had 8, and the three
    // channels are back after the grey spectrum.
    ASSERT_EQ(Current().type(), CV_16UC3);
    EXPECT_EQ(Current().size(), opening.size());
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->preview->isChecked() && panel->session->preview->isEnabled());
    // Once the result is shown, saving the spectrum, filling and calculating again are all off.
    for (QPushButton* button : {panel->fourierSaveDft, panel->fourierCalculate, panel->fourierFillArea})
        EXPECT_FALSE(button->isEnabled());
    const cv::Mat result = Current().clone();
    // OK follows Preview: releasing it blocks the commit, and pressing it again allows it.
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    // The colour tip is the very last line, so the last two lines are compared together and in
    // order.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              QStringList({QStringLiteral("--->  OK :   Fourier filter done !"),
                           QStringLiteral("--->  TIP :   For color images, adjust Offset and Gain  with  ' Gain RGB ' "
                                          "method. ")}));
    // One commit makes two entries, the opening image and the result.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));

    // Cancel gives the colour image back.
    panel = Open();
    ASSERT_NE(panel, nullptr);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    // The stream's channel count has to return with the pixels, since the view in between had one
    // channel.
    EXPECT_EQ(window->GetOpenedStream()->channels, 3);
}

TEST_F(FourierPanelTest, SaveDftProposesTheBaseNameAndWritesTheView)
{
    // The name has two dots so that the test shows only the last suffix being cut: moon.2024.png
    // becomes moon.2024_DFT.png.
    ASSERT_TRUE(LoadImage(TestImage_Random(40, 36, CV_8UC1, 12), QStringLiteral("moon.2024.png")));
    userWidgets* panel = Open();
    ASSERT_NE(panel, nullptr);
    const cv::Mat view = Current().clone();
    const QString target = folder.file(QStringLiteral("saved_DFT.png"));
    QString proposed, proposedFolder;
    const bool saved = RunWith({[&](QWidget* box) {
                                   auto* dialog = qobject_cast<QFileDialog*>(box);
                                   ASSERT_NE(dialog, nullptr);
                                   // This child belongs to Qt's own file dialog. If it is not
                                   // found, the proposed name stays empty and the comparison after
                                   // the dialog fails.
                                   if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                                       proposed = edit->text();
                                   proposedFolder = dialog->directory().absolutePath();
                                   GuiTest_ChooseFileAndAccept(dialog, target);
                               }},
                               [&]() { Click(panel, QStringLiteral("SaveDFT")); });
    ASSERT_TRUE(saved);
    EXPECT_EQ(proposed, QStringLiteral("moon.2024_DFT.png"));
    // The file x need not exist; absolutePath() only takes the folder part of the path.
    EXPECT_EQ(proposedFolder, QFileInfo(folder.file(QStringLiteral("x"))).absolutePath());
    EXPECT_EQ(LogLines().last(), QStringLiteral("DFT File saved :  %1").arg(target));
    // Comparing the written file with the view cloned before the dialog shows that saving alters
    // no pixel.
    EXPECT_EQ(PillowDigest(target), MatDigest(view));

    const bool refused = RunWith({CancelDialog()}, [&]() { Click(panel, QStringLiteral("SaveDFT")); });
    EXPECT_TRUE(refused);
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING : file not saved"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

// ---- star detection ------------------------------------------------------------------------

TEST_F(StarPanelTest, OpensOnTheFirstMethodsMask)
{
    // A 16-bit colour field with a few bright blobs.
    cv::Mat opening = TestImage_Random(80, 60, CV_16UC3, 17);
    // Dividing by 8 keeps the background at or below 8192, so the blobs at 60000 stand well above
    // it.
    opening /= 8;
    for (const cv::Point centre : {cv::Point(20, 15), cv::Point(55, 40), cv::Point(70, 10)})
        cv::circle(opening, centre, 3, cv::Scalar::all(60000), -1);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("stars.tif")));
    userWidgets* panel = OpenPanel("on_actionStarDetect_triggered");
    ASSERT_NE(panel, nullptr);

    cv::Mat grey, grey8, stretched, blurred, expected;
    cv::cvtColor(opening, grey, cv::COLOR_BGR2GRAY);
    // Sixteen bits are scaled by 1/256 with rounding, so a blob of 60000 becomes 234 (234.375).
    grey.convertTo(grey8, CV_8U, 1.0 / 256.0);
    cv::normalize(grey8, stretched, 0, 255, cv::NORM_MINMAX);
    // A size of (0, 0) lets OpenCV derive the kernel from the sigma of 0.2, the blur value the
    // panel starts with.
    cv::GaussianBlur(ToneCurve17(stretched), blurred, cv::Size(0, 0), 0.2);
    // The threshold is the mean of the stretched image, before tone curve and blur, cut to an
    // integer. The comparison yields 255 for object and 0 for background.
    expected = blurred >= int(cv::mean(stretched)[0]);
    ASSERT_EQ(Current().type(), CV_8UC1);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    // at() takes the row first, so (15, 20) is the centre of the blob at x = 20, y = 15.
    EXPECT_EQ(Current().at<uchar>(15, 20), 255);
    // OK is available at once, because the first mask is computed on opening without touching a
    // control.
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->preview->isChecked());
    EXPECT_EQ(window->GetOpenedStream()->channels, 1);

    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetOpenedStream()->channels, 3);
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(StarPanelTest, ControlsFollowEachOtherAndTheMethod)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(50, 40, CV_8UC1, 3)));
    userWidgets* panel = OpenPanel("on_actionStarDetect_triggered");
    ASSERT_NE(panel, nullptr);
    // The box colour shows the sign of the threshold: green at zero, red above, blue below.
    EXPECT_EQ(panel->starThresholdValue->styleSheet(), QStringLiteral("background-color: rgb(190, 220, 190);"));
    panel->starThresholdSlider->setValue(30);
    Settle();
    EXPECT_EQ(panel->starThresholdValue->value(), 30);
    EXPECT_EQ(panel->starThresholdValue->styleSheet(), QStringLiteral("background-color: rgb(220, 190, 190);"));
    panel->starThresholdValue->setValue(-12);
    Settle();
    EXPECT_EQ(panel->starThresholdSlider->value(), -12);
    EXPECT_EQ(panel->starThresholdValue->styleSheet(), QStringLiteral("background-color: rgb(190, 190, 220);"));

    // The slider counts tenths: 35 stands for 3.5, and 2.3 in the box puts it at 23.
    panel->starBlurSlider->setValue(35);
    Settle();
    EXPECT_DOUBLE_EQ(panel->starBlurValue->value(), 3.5);
    panel->starBlurValue->setValue(2.3);
    Settle();
    EXPECT_EQ(panel->starBlurSlider->value(), 23);
    EXPECT_DOUBLE_EQ(panel->starBlurValue->singleStep(), 0.2);

    // Blur belongs to method 0 alone; the other two grey it out. Its value must survive the
    // detour, which the 2.3 below confirms.
    for (int method : {1, 2}) {
        QTest::mouseClick(panel->starMethods[method], Qt::LeftButton);
        Settle();
        EXPECT_FALSE(panel->starBlurGroup->isEnabled()) << method;
        EXPECT_EQ(panel->starBlurValue->styleSheet(), QStringLiteral("background-color: rgb(200, 200, 200);"));
    }
    QTest::mouseClick(panel->starMethods[0], Qt::LeftButton);
    Settle();
    EXPECT_TRUE(panel->starBlurGroup->isEnabled());
    EXPECT_DOUBLE_EQ(panel->starBlurValue->value(), 2.3);

    // Reset: the values back, the method kept, one computation.
    QTest::mouseClick(panel->starMethods[2], Qt::LeftButton);
    Settle();
    // Counts viewer updates during Reset, which moves two sliders and two boxes but must refresh
    // the view once only.
    int displays = 0;
    const QMetaObject::Connection counter =
        QObject::connect(window.data(), &MainWindow::signalViewerDisplayUpdated, [&]() { ++displays; });
    Click(panel, QStringLiteral("Reset"));
    Settle();
    // The lambda refers to the local counter, so it is disconnected before later clicks can update
    // the view again.
    QObject::disconnect(counter);
    EXPECT_EQ(displays, 1);
    EXPECT_EQ(panel->starThresholdValue->value(), 0);
    EXPECT_EQ(panel->starThresholdSlider->value(), 0);
    EXPECT_DOUBLE_EQ(panel->starBlurValue->value(), 0.2);
    EXPECT_EQ(panel->starBlurSlider->value(), 2);
    EXPECT_TRUE(panel->starMethods[2]->isChecked());

    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_TRUE(panel->session->ok->isEnabled());
    const cv::Mat mask = Current().clone();
    Click(panel, QStringLiteral("OK"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :    Object detection done !"));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), mask));
}
