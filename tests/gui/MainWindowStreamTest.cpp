// Frames of a loaded stream: stepping and playing with a dark and a flat,
// frame selection and the close of the video mode.
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Player.h"

namespace {
// A SER of constant frames 50, 60, 70, ... of 8 x 6 pixels.
class MainWindowStreamTest : public MainWindowFilesTest
{
protected:
    // Writes a four-frame mono SER and opens it through the window before each test, so frame 0 is
    // on display when a test body starts. The base SetUp has to run first, because folder and
    // window come from that fixture. The ASSERT lines matter here: googletest skips the test body
    // after a fatal failure in SetUp.
    void SetUp() override
    {
        MainWindowFilesTest::SetUp();
        std::vector<cv::Mat> frames;
        // Frame n is constant at 50 + 10 n, so the four levels are 50, 60, 70 and 80 and one pixel
        // is enough to tell which frame is shown.
        for (int n = 0; n < 4; ++n)
            frames.emplace_back(6, 8, CV_8UC1, cv::Scalar(50 + 10 * n));
        video = folder.file(QStringLiteral("moon.ser"));
        ASSERT_TRUE(WriteSerFile(video, frames, 0));
        ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    }

    // Asks the window for its stream at each call instead of keeping a reference, so a test sees
    // the matrix as it is after the latest step, load or unload.
    cv::Mat& Current() { return window->GetOpenedStream()->currentImage; }

    QString video;
};
}  // namespace

TEST_F(MainWindowStreamTest, FramesAreShownDarkSubtractedThenFlatDivided)
{
    const QString dark = folder.file(QStringLiteral("dark.png"));
    // 20 * 257 = 5140 is the 16-bit equivalent of the 8-bit level 20, since 65535 / 255 = 257.
    // Scaled down for the 8-bit video, the dark must subtract exactly 20.
    ASSERT_TRUE(SaveMatToFile(cv::Mat(6, 8, CV_16UC1, cv::Scalar(20 * 257)), dark, 1));
    ASSERT_TRUE(RunWith({ChooseFile(dark)}, [this]() { window->Form()->actionLoad_a_Dark->trigger(); }));
    EXPECT_EQ(window->Form()->label_usedark->text(), QStringLiteral("Dark_Offset"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Dark_Offset is :   %1").arg(dark));
    // The 16-bit dark is brought to the video's 8 bits.
    EXPECT_EQ(window->GetOpenedStream()->darkImage.depth(), CV_8U);
    // 50 - 20 = 30 with no frame call in between: loading the dark must itself refresh the frame
    // on display.
    EXPECT_EQ(Current().at<uchar>(0, 0), 30);

    // The index counts from 0 while the line edit counts from 1. Index 2 holds 70, so the dark
    // leaves 50 and the field reads 3.
    window->GetDisplayOneFrameOfOpenedStream(2);
    EXPECT_EQ(Current().at<uchar>(0, 0), 50);
    EXPECT_EQ(window->Form()->lineEdit_CurrentFrame->text(), QStringLiteral("3"));

    // Left half 100, right half 200: the mean 150 scales by 1.5 and 0.75.
    cv::Mat flat(6, 8, CV_8UC1, cv::Scalar(100));
    flat(cv::Rect(4, 0, 4, 6)).setTo(200);
    const QString flatName = folder.file(QStringLiteral("flat.png"));
    ASSERT_TRUE(SaveMatToFile(flat, flatName, 1));
    ASSERT_TRUE(RunWith({ChooseFile(flatName)}, [this]() { window->Form()->actionLoad_Flat->trigger(); }));
    EXPECT_EQ(window->Form()->label_useflat->text(), QStringLiteral("with FLAT"));
    // The dark comes off before the flat is applied: (70 - 20) * 1.5 = 75. The other order would
    // give 70 * 1.5 - 20 = 85.
    EXPECT_EQ(Current().at<uchar>(0, 0), 75);
    // Column 7 lies in the bright half: 50 * 0.75 = 37.5, rounded to 38.
    EXPECT_EQ(Current().at<uchar>(0, 7), 38);

    // Playing to the end without loop stops on the last frame.
    window->GetOpenedStream()->position = 0;
    // Index 3 is three steps away from index 0, so the fourth tick is one too many and must
    // neither wrap to the start nor move past the end.
    for (int tick = 0; tick < 4; ++tick)
        window->GetDisplayOneFrameOfOpenedStreamByTimer();
    EXPECT_EQ(window->GetOpenedStream()->position, 3);
    // The last frame has both corrections: (80 - 20) * 1.5 = 90.
    EXPECT_EQ(Current().at<uchar>(0, 0), 90);
    EXPECT_EQ(window->Form()->pushButton_Play->text(), QStringLiteral("Play"));

    window->Form()->actionUnload_Dark_Flat->trigger();
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              (QStringList{QStringLiteral("--->  OK :  Offset or Dark unloaded"), QStringLiteral("--->  OK :  Flat unloaded")}));
    // The raw level of the last frame is back, so unloading must redraw from the uncorrected frame
    // and not from the corrected pixels.
    EXPECT_EQ(Current().at<uchar>(0, 0), 80);
}

TEST_F(MainWindowStreamTest, DarkOfAnotherSizeOrChannelsIsRefused)
{
    const QString colour = folder.file(QStringLiteral("colour.png"));
    // Width and height match the video here; the three channels are what makes this dark unusable.
    ASSERT_TRUE(SaveMatToFile(cv::Mat(6, 8, CV_8UC3, cv::Scalar::all(5)), colour, 1));
    ASSERT_TRUE(RunWith({ChooseFile(colour), Answer(QMessageBox::Ok)},
                        [this]() { window->Form()->actionLoad_a_Dark->trigger(); }));
    const QString turned = folder.file(QStringLiteral("turned.png"));
    // Eight rows by six columns has the same 48 pixels as the video, so a check of the pixel count
    // alone would let it through.
    ASSERT_TRUE(SaveMatToFile(cv::Mat(8, 6, CV_8UC1, cv::Scalar::all(5)), turned, 1));
    // Kept as a local object, unlike the RunWith call above, because the text of the message box
    // is read from Seen() afterwards. It must exist before the trigger, since the dialogs appear
    // during that call.
    ModalScript script({ChooseFile(turned), Answer(QMessageBox::Ok)});
    window->Form()->actionLoad_a_Dark->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&script]() { return script.Done(); }, 5000));
    EXPECT_EQ(window->Form()->label_usedark->text(), QStringLiteral("------"));
    EXPECT_TRUE(window->GetOpenedStream()->darkImage.empty());
    EXPECT_EQ(Current().at<uchar>(0, 0), 50);
    // One entry for the file dialog and one for the message box. The fatal check protects the
    // index 1 below.
    ASSERT_EQ(script.Seen().size(), 2);
    EXPECT_EQ(script.Seen()[1], QStringLiteral(" File compatibility !| Not same size ! \n\n Width x Height |"));
}

TEST_F(MainWindowStreamTest, SelectionButtonsFollowTheFrameRecords)
{
    OpenedStream* stream = window->GetOpenedStream();
    Ui::MainWindow* ui = window->Form();
    // Changes the record behind the widgets' back, so the check box and the group colour can
    // follow only when the frame is displayed.
    stream->framesList[1].checked = false;
    window->GetDisplayOneFrameOfOpenedStream(1);
    EXPECT_FALSE(ui->checkBox_selection->isChecked());
    EXPECT_EQ(ui->groupBox_selection->styleSheet(), QStringLiteral("background-color: rgb(255, 200, 180);"));
    window->GetDisplayOneFrameOfOpenedStream(2);
    EXPECT_TRUE(ui->checkBox_selection->isChecked());
    EXPECT_EQ(ui->groupBox_selection->styleSheet(), QStringLiteral("background-color: rgb(235, 235, 235);"));

    for (auto& record : stream->framesList)
        record.checked = false;
    stream->framesList[0].checked = true;
    window->on_pushButton_checkedInfo_clicked();
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :    Selected images only :   1 / 4 "));
    window->GetDisplayOneFrameOfOpenedStream(3);
    // Frame index 3 is on display and unchecked at this point, so the click has to update the
    // check box as well as the records.
    QTest::mouseClick(ui->pushButton_ALLframes, Qt::LeftButton);
    // Compares the whole log and not its last line: the warning from the earlier click must be
    // gone.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("OK :   all images are selected ( checked ) !")});
    EXPECT_TRUE(ui->checkBox_selection->isChecked());
    EXPECT_EQ(stream->CountFramesChecked(), 4u);
    window->on_pushButton_checkedInfo_clicked();
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> INFO :    Selected images    4 / 4 "));
}

TEST_F(MainWindowStreamTest, CloseVideoModeKeepsTheFrameShownAsAnImage)
{
    window->GetDisplayOneFrameOfOpenedStream(2);
    ModalScript script({Answer(QMessageBox::Ok)});
    window->Form()->actionCloseVideoMode->trigger();
    ASSERT_TRUE(script.Done());
    // Index 2 gives the suffix 3, as the file name uses the number shown to the user.
    const QString saved = folder.file(QStringLiteral("moon_3.bmp"));
    EXPECT_EQ(script.Seen().value(0), QStringLiteral("Video mode closed|Image  3    saved as  :\n%1|").arg(saved));
    OpenedStream* stream = window->GetOpenedStream();
    EXPECT_EQ(stream->GetLoadMode(), FILE_IS_LOADED);
    EXPECT_EQ(stream->fileName, saved);
    // The level 70 of index 2 shows that the displayed frame was kept, not the first one.
    EXPECT_EQ(stream->currentImage.at<uchar>(0, 0), 70);

    // The stream is a single image by now, so a second close has to be answered in the log.
    window->Form()->actionCloseVideoMode->trigger();
    EXPECT_EQ(LogLines().last(), QStringLiteral("No video mode to close !"));
}

// The player's own buttons: next and previous frame, then Play to the end
// (no loop), each frame dark-subtracted.
TEST_F(MainWindowStreamTest, PlayerButtonsStepAndPlayWithTheDarkApplied)
{
    const QString dark = folder.file(QStringLiteral("dark.png"));
    ASSERT_TRUE(SaveMatToFile(cv::Mat(6, 8, CV_8UC1, cv::Scalar(20)), dark, 1));
    ASSERT_TRUE(RunWith({ChooseFile(dark)}, [this]() { window->Form()->actionLoad_a_Dark->trigger(); }));
    // With the loop on, playing would not end by itself and the wait below would run into its 10
    // second limit.
    window->Form()->checkBox_loop->setChecked(false);

    QTest::mouseClick(window->Form()->pushButton_Play_after, Qt::LeftButton);
    EXPECT_EQ(window->Form()->lineEdit_CurrentFrame->text(), QStringLiteral("2"));
    // Index 1 holds 60, less the dark of 20. Going back to index 0 then gives 50 - 20 = 30.
    EXPECT_EQ(Current().at<uchar>(0, 0), 40);
    QTest::mouseClick(window->Form()->pushButton_Play_before, Qt::LeftButton);
    EXPECT_EQ(window->Form()->lineEdit_CurrentFrame->text(), QStringLiteral("1"));
    EXPECT_EQ(Current().at<uchar>(0, 0), 30);

    QTest::mouseClick(window->Form()->pushButton_Play, Qt::LeftButton);
    // Playback needs the event loop to advance, and qWaitFor keeps it running while it polls.
    ASSERT_TRUE(QTest::qWaitFor([this]() { return !window->GetPlayer()->IsPlaying(); }, 10000));
    EXPECT_EQ(window->Form()->pushButton_Play->text(), QStringLiteral("Play"));
    EXPECT_EQ(window->Form()->lineEdit_CurrentFrame->text(), QStringLiteral("4"));
    // The slider counts from 0 and the line edit from 1, so 3 and 4 name the same last frame,
    // whose level is 80 - 20 = 60.
    EXPECT_EQ(window->Form()->VideoSlider->value(), 3);
    EXPECT_EQ(Current().at<uchar>(0, 0), 60);
}

// 16-bit frames are kept as PNG, named after the stream and the frame number.
TEST_F(MainWindowFilesTest, CloseVideoModeOfA16BitStreamKeepsAPng)
{
    const QString video = folder.file(QStringLiteral("saturn.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 16, 12, CV_16UC1), 0));
    ASSERT_TRUE(OpenFile(video));
    ModalScript script({Answer(QMessageBox::Ok)});
    window->Form()->actionCloseVideoMode->trigger();
    ASSERT_TRUE(script.Done());
    const QString saved = folder.file(QStringLiteral("saturn_1.png"));
    EXPECT_EQ(script.Seen().value(0), QStringLiteral("Video mode closed|Image  1    saved as  :\n%1|").arg(saved));
    cv::Mat read;
    ASSERT_TRUE(ReadImageFile_ToMat(saved, read));
    // Compares the pixels read back from disk with a newly generated first frame. This relies on
    // VideoFrames giving the same first frame for a count of 1 as for a count of 3.
    EXPECT_TRUE(Calculate::Mat_IsEqual(read, VideoFrames(1, 16, 12, CV_16UC1)[0]));
    EXPECT_EQ(window->GetOpenedStream()->GetLoadMode(), FILE_IS_LOADED);
    EXPECT_EQ(window->GetOpenedStream()->fileName, saved);
}
