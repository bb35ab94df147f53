// The mono-to-RGB, RGB-to-mono, channel swap and bit-depth panels through
// their actions and buttons.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "support/ExternalTools.h"
#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "view/Player.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"

namespace {

// Drives the panels as a user would: a slot opens the panel, clicks change it, and the displayed
// image, the last log line and the undo history tell what happened.
class ChannelLayoutPanelsTest : public PanelTest
{
protected:
    // Stays at 0 while nothing has been confirmed, then reads 2 after the first OK and 3 after the
    // second, so a single conversion is expected to give 2.
    int Steps() { return window->GetUndoRedoHistory()->GetCount(); }
    // For the buttons that end a panel. The assertion leaves only this helper, so the calling test
    // goes on after a failure here.
    void Press(userWidgets* panel, const QString& caption)
    {
        Click(panel, caption);
        ASSERT_TRUE(WaitPanelClosed());
    }
};

// A slot called with an image of the given channel count, and the log line that explains why no
// panel opened.
struct LayoutRefusal {
    const char* slot;
    int channels;  // 0: nothing loaded
    const char* line;
};

// The rows are grouped by channel count, since an image is loaded only when the count changes.
// Those with 0 must stay first: nothing here unloads an image, and a later 0 would ask for a
// matrix with no channels.
TEST_F(ChannelLayoutPanelsTest, ActionsRefuseAsTheirTestsSay)
{
    const LayoutRefusal cases[] = {
        {"on_actionMono_RGB_triggered", 0, "ERROR :  load a single file or close Video mode !"},
        {"on_actionRGB_to_mono_triggered", 0, "ERROR :  load a single file or close Video mode !"},
        {"MonoRGB_RGBMono_triggered", 0, "ERROR :  load a single file or close Video mode !"},
        {"on_actionConvertDepth_triggered", 0, "ERROR :  load a single file or close Video mode !"},
        {"on_actionSwapChannels_triggered", 0, "ERROR :  load a color image !"},
        {"on_actionRGB_to_mono_triggered", 1, "ERROR :  for multi-channels only !"},
        {"on_actionSwapChannels_triggered", 1, "ERROR :  load a color image !"},
        {"on_actionMono_RGB_triggered", 3, "WARNING :  image is already RGB !"},
    };
    int loaded = 0;
    for (const LayoutRefusal& c : cases) {
        if (c.channels != loaded) {
            ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_8UC(c.channels), cv::Scalar::all(9)),
                                  QStringLiteral("i%1.png").arg(c.channels)));
            loaded = c.channels;
        }
        EXPECT_EQ(OpenPanel(c.slot), nullptr) << c.slot;
        ASSERT_FALSE(LogLines().isEmpty());
        EXPECT_EQ(LogLines().last(), QString::fromLatin1(c.line)) << c.slot;
    }
}

// One slot serves both directions: three channels open the conversion to luminance, one channel
// the conversion to RGB. Cancelling either leaves the history empty.
TEST_F(ChannelLayoutPanelsTest, ToggleOpensByTheStoredChannelCount)
{
    ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_8UC3, cv::Scalar(1, 2, 3))));
    userWidgets* panel = OpenPanel("MonoRGB_RGBMono_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Luminance conversion"));
    Press(panel, QStringLiteral("Cancel"));
    EXPECT_EQ(Current().channels(), 3);
    ASSERT_TRUE(LoadImage(cv::Mat(20, 30, CV_8UC1, cv::Scalar(4)), QStringLiteral("g.png")));
    panel = OpenPanel("MonoRGB_RGBMono_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" RGB Conversion "));
    Press(panel, QStringLiteral("Cancel"));
    EXPECT_EQ(Steps(), 0);
}

TEST_F(ChannelLayoutPanelsTest, MonoToRgbOnSixteenBitsGivesEqualPlanes)
{
    const cv::Mat opening = TestImage_Ramp(40, 30, CV_16UC1);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("g.tif")));
    userWidgets* panel = OpenPanel("on_actionMono_RGB_triggered");
    ASSERT_NE(panel, nullptr);
    // This panel shows no preview: the image is still the mono one until OK is pressed.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    Press(panel, QStringLiteral("OK"));
    ASSERT_EQ(Current().type(), CV_16UC3);
    cv::Mat planes[3];
    ASSERT_TRUE(Calculate::SplitRGB(Current(), planes));
    for (const cv::Mat& plane : planes)
        EXPECT_TRUE(Calculate::Mat_IsEqual(plane, opening));
    // The stream's own records have to follow the image, or later actions would judge it by the
    // old channel count.
    EXPECT_EQ(window->GetOpenedStream()->channels, 3);
    EXPECT_EQ(window->GetOpenedStream()->channelsStored, 3);
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :    Conversion  -->  RGB done ! "));
}

// Compares the live preview with the library for several factors, then checks the library itself
// against numbers worked out by hand, so that an error shared by both sides would still show.
TEST_F(ChannelLayoutPanelsTest, RgbToMonoFactorsAndNormalise)
{
    // Equal planes rising to 200, a coloured corner.
    cv::Mat grey(30, 40, CV_8UC1);
    // Integer division gives 0 in column 0, 102 in column 20 (4000 / 39) and 200 in column 39.
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            grey.at<uchar>(y, x) = uchar((x * 200) / (grey.cols - 1));
    cv::Mat opening;
    cv::Mat three[] = {grey, grey, grey};
    cv::merge(three, 3, opening);
    // OpenCV keeps blue first, so this corner is blue 10, green 60, red 120. On the equal planes
    // alone, swapped red and blue factors would go unnoticed.
    opening(cv::Rect(0, 0, 4, 4)).setTo(cv::Scalar(10, 60, 120));
    ASSERT_TRUE(LoadImage(opening));
    userWidgets* panel = OpenPanel("on_actionRGB_to_mono_triggered");
    ASSERT_NE(panel, nullptr);
    // It opens showing the conversion with the default factors.
    cv::Mat expected;
    ASSERT_TRUE(Calculate::RGBtoMono(opening, expected, 0.299, 0.587, 0.114, false));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(panel->session->ok->isEnabled());

    struct Case {
        double r, g, b;
        bool normalise;
    };
    // The factors need not add up to 1: with 1, 1, 1 the result is the mean. All zeros must give
    // black, with and without normalising.
    const Case cases[] = {{1, 1, 1, false}, {0, 0, 0, false}, {0, 0, 0, true}, {0.299, 0.587, 0.114, true}};
    for (const Case& c : cases) {
        // A click toggles the box, so it is made only when the state differs from the wanted one.
        if (panel->monoNormalize->isChecked() != c.normalise)
            QTest::mouseClick(panel->monoNormalize, Qt::LeftButton);
        panel->monoRedFactor->setValue(c.r);
        panel->monoGreenFactor->setValue(c.g);
        panel->monoBlueFactor->setValue(c.b);
        ASSERT_TRUE(Calculate::RGBtoMono(opening, expected, c.r, c.g, c.b, c.normalise));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << c.r << " " << c.normalise;
    }
    // The checks the values stand for: the mean, black, x 255 / 200.
    cv::Mat mean, black, stretched;
    ASSERT_TRUE(Calculate::RGBtoMono(opening, mean, 1, 1, 1, false));
    // (10 + 60 + 120) / 3 = 63.3, stored as 63.
    EXPECT_EQ(mean.at<uchar>(0, 0), 63);
    EXPECT_EQ(mean.at<uchar>(10, 39), 200);
    ASSERT_TRUE(Calculate::RGBtoMono(opening, black, 0, 0, 0, true));
    EXPECT_EQ(cv::countNonZero(black), 0);
    ASSERT_TRUE(Calculate::RGBtoMono(opening, stretched, 0.299, 0.587, 0.114, true));
    // The brightest value, 200, is stretched to 255. Column 20 goes from 102 to 102 x 255 / 200 =
    // 130.05, and the tolerance of 1.5 leaves room for rounding at both stages.
    EXPECT_EQ(stretched.at<uchar>(10, 39), 255);
    EXPECT_NEAR(stretched.at<uchar>(10, 20), grey.at<uchar>(10, 20) * 255.0 / 200.0, 1.5);

    Click(panel, QStringLiteral("Reset"));
    EXPECT_DOUBLE_EQ(panel->monoRedFactor->value(), 0.299);
    Press(panel, QStringLiteral("OK"));
    EXPECT_EQ(Current().channels(), 1);
    EXPECT_EQ(window->GetOpenedStream()->channelsStored, 1);
    EXPECT_EQ(window->GetOpenedStream()->colorID, 1);
    EXPECT_EQ(Steps(), 2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :     Conversion --> Luminance done !"));
}

// The panel converts as soon as it opens, so the colour image must come back both when the preview
// is switched off and when the panel is cancelled with the preview on. The depth stays at 16 bits
// throughout.
TEST_F(ChannelLayoutPanelsTest, RgbToMonoCancelGivesTheColourImageBack)
{
    const cv::Mat opening = TestImage_Random(20, 16, CV_16UC3, 5);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("c.tif")));
    userWidgets* panel = OpenPanel("on_actionRGB_to_mono_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Current().type(), CV_16UC1);
    // With the preview off the original is shown, and neither OK nor the factors can be used until
    // it is on again.
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->monoRedFactor->isEnabled());
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_EQ(Current().type(), CV_16UC1);
    Press(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetOpenedStream()->channels, 3);
    EXPECT_EQ(Steps(), 0);
}

// Checks the six orders against the planes of the opening image, then confirms the last one twice.
TEST_F(ChannelLayoutPanelsTest, SwapOrdersAndTheSixthTwice)
{
    const cv::Mat opening = TestImage_Random(20, 16, CV_8UC3, 11);
    ASSERT_TRUE(LoadImage(opening));
    cv::Mat in[3];
    ASSERT_TRUE(Calculate::SplitRGB(opening, in));
    // SplitRGB fills the planes in OpenCV's order, with blue at 0 and red at 2.
    const cv::Mat red = in[2], green = in[1], blue = in[0];
    struct Order {
        cv::Mat newRed, newGreen, newBlue;
        bool ok;
    };
    // Each row names the opening plane that ends up in red, green and blue. The first leaves the
    // image as it is, so OK stays disabled for it.
    const Order orders[] = {{red, green, blue, false}, {red, blue, green, true}, {green, red, blue, true},
                            {green, blue, red, true},  {blue, red, green, true}, {blue, green, red, true}};
    userWidgets* panel = OpenPanel("on_actionSwapChannels_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    // Going backwards ends on the unchanged order, so OK is seen to switch off again after being
    // enabled. Each result is compared with the opening planes, which also shows that a new choice
    // replaces the previous one instead of adding to it.
    for (int i = 5; i >= 0; --i) {
        QTest::mouseClick(panel->swapOrders[i], Qt::LeftButton);
        cv::Mat out[3];
        ASSERT_TRUE(Calculate::SplitRGB(Current(), out));
        EXPECT_TRUE(Calculate::Mat_IsEqual(out[2], orders[i].newRed)) << i + 1;
        EXPECT_TRUE(Calculate::Mat_IsEqual(out[1], orders[i].newGreen)) << i + 1;
        EXPECT_TRUE(Calculate::Mat_IsEqual(out[0], orders[i].newBlue)) << i + 1;
        EXPECT_EQ(panel->session->ok->isEnabled(), orders[i].ok) << i + 1;
    }
    // The sixth order exchanges red and blue and so undoes itself: two rounds give the opening
    // image back. The fourth and fifth move all three planes round and would need three.
    for (int round = 0; round < 2; ++round) {
        panel = OpenPanel("on_actionSwapChannels_triggered");
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(panel->swapOrders[5], Qt::LeftButton);
        Press(panel, QStringLiteral("OK"));
        EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :    Channels swapped "));
    }
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(Steps(), 3);
}

// `in` and `out` hold one value for each of three image columns, before and after the conversion;
// `choice` is the index of the button to press.
struct DepthCase {
    int inputDepth;
    int choice;
    std::vector<int> in, out;
    const char* line;
};

TEST_F(ChannelLayoutPanelsTest, DepthConversions)
{
    // From 8 bits the values are multiplied by 4, 16 and 64, so 255 becomes 1020, 4080 and 16320,
    // short of the full range. Only the 16-bit choice uses 257 and reaches 65535. On the way down
    // 65535 gives 255, 257 gives 1, and 128, just under half of 257, gives 0.
    const DepthCase cases[] = {
        {CV_8U, 0, {0, 1, 255}, {0, 4, 1020}, "--->  OK :  Conversion to 10 bits  (16 bits file)  -  Viewer levels resetted"},
        {CV_8U, 1, {0, 1, 255}, {0, 16, 4080}, "--->  OK :  Conversion to 12 bits  (16 bits file)  -  Viewer levels resetted"},
        {CV_8U, 2, {0, 1, 255}, {0, 64, 16320}, "--->  OK :  Conversion to 14 bits  (16 bits file)  -  Viewer levels resetted"},
        {CV_8U, 3, {0, 1, 255}, {0, 257, 65535}, "--->  OK :  Conversion to 16 bits  (16 bits file)  -  Viewer levels resetted"},
        {CV_16U, 4, {65535, 257, 128}, {255, 1, 0}, "--->  OK :  Conversion to 8 bits  -  Viewer levels resetted"},
    };
    int file = 0;
    for (const DepthCase& c : cases) {
        cv::Mat opening(2, 3, CV_MAKETYPE(c.inputDepth, 3), cv::Scalar::all(0));
        for (int x = 0; x < 3; ++x)
            opening.col(x).setTo(cv::Scalar::all(c.in[size_t(x)]));
        ASSERT_TRUE(LoadImage(opening, QStringLiteral("d%1.tif").arg(file++)));
        userWidgets* panel = OpenPanel("on_actionConvertDepth_triggered");
        ASSERT_NE(panel, nullptr);
        // The first four choices widen an 8-bit image and the fifth narrows a 16-bit one, so only
        // the choices for the loaded depth are enabled. The one for 16 bits or 8 bits is already
        // selected on opening.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(panel->depthChoices[i]->isEnabled(), (i < 4) == (c.inputDepth == CV_8U)) << c.choice << " " << i;
        EXPECT_TRUE(panel->depthChoices[c.inputDepth == CV_8U ? 3 : 4]->isChecked());
        QTest::mouseClick(panel->depthChoices[c.choice], Qt::LeftButton);
        Press(panel, QStringLiteral("Ok"));
        ASSERT_EQ(Current().type(), CV_MAKETYPE(c.inputDepth == CV_8U ? CV_16U : CV_8U, 3)) << c.choice;
        for (int x = 0; x < 3; ++x) {
            cv::Mat channels[3];
            cv::split(Current(), channels);
            double low = 0, high = 0;
            // The lowest and highest value of the column are both compared, so a single wrong row
            // fails the test.
            cv::minMaxLoc(channels[0].col(x), &low, &high);
            EXPECT_EQ(int(low), c.out[size_t(x)]) << c.choice << " column " << x;
            EXPECT_EQ(int(high), c.out[size_t(x)]) << c.choice << " column " << x;
        }
        EXPECT_EQ(LogLines().last(), QString::fromLatin1(c.line));
    }
    // Cancel changes nothing.
    const cv::Mat before = Current().clone();
    // The loop has already added to the history, so the count is compared with its value before
    // the cancelled panel and not with 0.
    const int steps = Steps();
    userWidgets* panel = OpenPanel("on_actionConvertDepth_triggered");
    ASSERT_NE(panel, nullptr);
    Press(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
    EXPECT_EQ(Steps(), steps);
}

// Channel views only change what is displayed: each is computed from the opening image, and
// leaving the panel brings that image back without an entry in the history.
TEST_F(ChannelLayoutPanelsTest, ChannelViewsEqualTheLibraryAndExitRestores)
{
    const cv::Mat opening = TestImage_Random(24, 18, CV_16UC3, 21);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("image.tif")));
    userWidgets* panel = OpenPanel("on_actionView_channels_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->viewChannelButtons.last()->isChecked());
    EXPECT_FALSE(panel->viewChannelsSaveAs->isEnabled());
    // Luminance, red, green, blue.
    const int codes[4] = {4, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(panel->viewChannelButtons[i], Qt::LeftButton);
        cv::Mat expected;
        ASSERT_TRUE(Calculate::ViewChannel(opening, expected, codes[i]));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << i;
        EXPECT_EQ(window->GetOpenedStream()->channels, 1);
        EXPECT_TRUE(panel->viewChannelsSaveAs->isEnabled());
    }
    // Save As of the red plane: "image_Red.png" proposed beside the image, one plane read back.
    QTest::mouseClick(panel->viewChannelButtons[1], Qt::LeftButton);
    const QString saved = folder.file(QStringLiteral("red.png"));
    QString proposed;
    // The click opens a file dialog that has to be answered while the click is still being
    // handled, so the answer is given as a handler beforehand. It notes the proposed name before
    // choosing another file.
    ASSERT_TRUE(RunWith({[&](QWidget* box) {
                            if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
                                proposed = dialog->selectedFiles().value(0);
                                GuiTest_ChooseFileAndAccept(dialog, saved);
                            }
                        }},
                        [&] { QTest::mouseClick(panel->viewChannelsSaveAs, Qt::LeftButton); }));
    EXPECT_EQ(proposed, QDir::cleanPath(folder.file(QStringLiteral("image_Red.png"))));
    EXPECT_EQ(LogLines().last(), QStringLiteral("File saved -->    %1").arg(saved));
    cv::Mat planes[3];
    ASSERT_TRUE(Calculate::SplitRGB(opening, planes));
    // Index 2 is the red plane, matching the second button pressed above.
    EXPECT_EQ(PillowDigest(saved), MatDigest(planes[2]));

    QTest::mouseClick(panel->viewChannelButtons[4], Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_FALSE(panel->viewChannelsSaveAs->isEnabled());
    // The button is disabled while the colour image is shown, so the slot is called by name to
    // reach its own refusal.
    QMetaObject::invokeMethod(panel, "ViewChannels_LRGB_SaveAs");
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING : same image -> not saved"));

    // Exit is pressed with the green view still showing, so the colour image has to be restored by
    // the closing itself.
    QTest::mouseClick(panel->viewChannelButtons[2], Qt::LeftButton);
    Press(panel, QStringLiteral("Exit"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(window->GetOpenedStream()->channels, 3);
    EXPECT_EQ(Steps(), 0);
}

// The same views on a video frame. The player is locked while the panel is open, so the frame that
// Exit has to restore stays the current one.
TEST_F(ChannelLayoutPanelsTest, ChannelViewOnAColourStreamLocksThePlayerUntilExit)
{
    const QString video = folder.file(QStringLiteral("colour.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 20, 12, CV_8UC3), 101));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    AcceptDecoderPanel();
    // A deep copy, so that the comparison after Exit does not depend on the buffer of the
    // displayed image.
    const cv::Mat frame = Current().clone();
    ASSERT_EQ(frame.channels(), 3);
    // The colour id becomes 1 while a single plane is shown, and the value noted here must return
    // on Exit.
    const int colorId = window->GetOpenedStream()->GetColorId();
    userWidgets* panel = OpenPanel("on_actionView_Channels_LRGB_triggered");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(window->GetPlayer()->IsLocked());
    QTest::mouseClick(panel->viewChannelButtons[3], Qt::LeftButton);
    EXPECT_EQ(Current().channels(), 1);
    EXPECT_EQ(window->GetOpenedStream()->GetColorId(), 1);
    Press(panel, QStringLiteral("Exit"));
    EXPECT_FALSE(window->GetPlayer()->IsLocked());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), frame));
    EXPECT_EQ(window->GetOpenedStream()->GetColorId(), colorId);
}

}  // namespace
