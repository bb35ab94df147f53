// The video player: speed rule, slider range, stepping, looping, jumping,
// speed changes and frame rejection by button and key, on a SER the test writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsPixmapItem>
#include <QGroupBox>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QtTest/QTest>

#include "MainWindowFixture.h"
#include "ViewTestSupport.h"
#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "support/TestImages.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {

// Plays a small grey clip in which the pixel value tells the frame number, so tests can check what
// was drawn and not just the stored position. Load has to run first, because the pointers below
// are null until then. Tests wrap it in ASSERT_NO_FATAL_FAILURE, since a failed assertion inside a
// helper only leaves that helper.
class PlayerTest : public MainWindowTest
{
protected:
    void Load(int frames)
    {
        const QString path = folder.file(QStringLiteral("clip.ser"));
        ASSERT_TRUE(ViewTest_WriteSER(path, 40, 30, 1, 8, frames, 10));
        ASSERT_EQ(ViewTest_LoadSER(window, path), unsigned(frames));
        stream = window->GetOpenedStream();
        player = window->GetPlayer();
        ui = window->Form();
    }
    // The frame the viewer shows, from the pixels it drew (frame i holds
    // 10 i); -1 when what is drawn is not the current frame.
    int ShownFrame() const
    {
        // Compares the drawn image with the current frame in size and in the first pixel before
        // decoding: a red value of 30 means frame 3. Works up to frame 25 (value 250), as 260 does
        // not fit in 8 bits, so the tests with 30 frames compare positions instead.
        const QImage shown = ViewTest_Shown(window);
        const cv::Mat& current = stream->currentImage;
        if (shown.size() != QSize(current.cols, current.rows) || qRed(shown.pixel(0, 0)) != current.at<uchar>(0, 0))
            return -1;
        return qRed(shown.pixel(0, 0)) / 10;
    }

    TestFolder folder;
    // Borrowed from the window, which outlives their use here; the fixture does not delete them.
    OpenedStream* stream = nullptr;
    Player* player = nullptr;
    Ui::MainWindow* ui = nullptr;
};

struct SpeedCase {
    const char* radio;
    int rows, columns, type;
    unsigned frames;
    int interval;
};

// The fastest setting gives 5 ms only for frames of up to 6,000,000 bytes and clips of at least 20
// frames, otherwise 70 ms. 1500 x 2000 x 2 bytes is exactly 6,000,000 and passes; one more column
// makes 6,003,000 and does not. The three colour bytes count too: 1000 x 2000 x 3 passes, 1001
// rows do not. The other buttons have fixed intervals.
const SpeedCase kSpeedCases[] = {
    {"radioButton_SpeedMax", 1500, 2000, CV_16UC1, 100, 5},
    {"radioButton_SpeedMax", 1500, 2001, CV_16UC1, 100, 70},
    {"radioButton_SpeedMax", 30, 40, CV_8UC1, 19, 70},
    {"radioButton_SpeedMax", 1000, 2000, CV_8UC3, 20, 5},
    {"radioButton_SpeedMax", 1001, 2000, CV_8UC3, 20, 70},
    {"radioButton_Speed3", 30, 40, CV_8UC1, 100, 70},
    {"radioButton_Speed2", 30, 40, CV_8UC1, 100, 200},
    {"radioButton_Speed1", 30, 40, CV_8UC1, 100, 600},
};

class PlayerSpeedTest : public MainWindowTest, public ::testing::WithParamInterface<SpeedCase>
{
};

TEST_P(PlayerSpeedTest, IntervalFollowsTheRule)
{
    const SpeedCase& c = GetParam();
    OpenedStream* stream = window->GetOpenedStream();
    // The interval depends on the current image, the frame count and the chosen button, so these
    // are set directly and no file is needed.
    stream->currentImage = cv::Mat(c.rows, c.columns, c.type, cv::Scalar::all(0));
    stream->framesCount = c.frames;
    window->findChild<QRadioButton*>(QString::fromLatin1(c.radio))->setChecked(true);
    EXPECT_EQ(window->GetPlayer()->GetVideoSpeedFromGUI(), c.interval);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerSpeedTest, ::testing::ValuesIn(kSpeedCases));

TEST_F(PlayerTest, SliderRangeAndTicks)
{
    Player* player = window->GetPlayer();
    QSlider* slider = window->Form()->VideoSlider;
    // Pairs of frame count and expected tick interval, which is the count divided by 30 and
    // rounded down: 95 / 30 gives 3 and 1000 / 30 gives 33.
    const int rows[][2] = {{30, 1}, {31, 1}, {95, 3}, {1000, 33}};
    for (const auto& row : rows) {
        player->VideoSliderSetRange(row[0]);
        EXPECT_EQ(slider->tickInterval(), row[1]) << row[0];
        EXPECT_EQ(slider->minimum(), 0);
        // Slider values are zero-based positions, so the last one is the frame count minus 1.
        EXPECT_EQ(slider->maximum(), row[0] - 1);
    }
}

TEST_F(PlayerTest, StripStartsLockedAndOpensWithAStream)
{
    Ui::MainWindow* form = window->Form();
    EXPECT_TRUE(window->GetPlayer()->IsLocked());
    EXPECT_FALSE(form->pushButton_Play->isEnabled());
    // With no stream open, the slider's signals are blocked, so moving it cannot ask for a frame.
    EXPECT_TRUE(form->VideoSlider->signalsBlocked());
    ASSERT_NO_FATAL_FAILURE(Load(5));
    EXPECT_FALSE(player->IsLocked());
    EXPECT_TRUE(ui->pushButton_Play->isEnabled());
    EXPECT_TRUE(ui->radioButton_SpeedMax->isChecked());
    // The field counts from 1 while the position counts from 0.
    EXPECT_EQ(ui->lineEdit_CurrentFrame->text(), QStringLiteral("1"));
    window->SetPlayerEnabled(false);
    EXPECT_FALSE(ui->radioButton_SpeedMax->isEnabled());
    EXPECT_FALSE(ui->label->isEnabled());
    // This button stays usable while the player is disabled, unlike the speed buttons and the
    // label checked above.
    EXPECT_TRUE(ui->pushButton_clearOutputDisplay->isEnabled());
}

TEST_F(PlayerTest, StepsForwardBackAndWraps)
{
    ASSERT_NO_FATAL_FAILURE(Load(4));
    QTest::mouseClick(ui->pushButton_Play_before, Qt::LeftButton);
    // Stepping wraps in one direction only: back from the first frame stays put, while forward
    // from the last returns to the first, as checked further down.
    EXPECT_EQ(stream->position, 0) << "previous on the first frame does nothing";
    for (int expected : {1, 2, 3}) {
        QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
        EXPECT_EQ(stream->position, expected);
        EXPECT_EQ(ShownFrame(), expected);
        EXPECT_EQ(ui->lineEdit_CurrentFrame->text(), QString::number(expected + 1));
        EXPECT_EQ(ui->VideoSlider->value(), expected);
    }
    QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
    EXPECT_EQ(stream->position, 0) << "next on the last frame shows the first";
    EXPECT_EQ(ShownFrame(), 0);
    QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
    QTest::mouseClick(ui->pushButton_Play_before, Qt::LeftButton);
    EXPECT_EQ(ShownFrame(), 0);
    // Setting the value in code emits the same change signal as a drag, so this covers the path
    // from slider to frame.
    ui->VideoSlider->setValue(2);
    EXPECT_EQ(ShownFrame(), 2) << "the slider shows its frame";
    QTest::mouseClick(ui->pushButton_Play_first, Qt::LeftButton);
    EXPECT_EQ(ShownFrame(), 0);
    // A typed number and Return jump there.
    ui->lineEdit_CurrentFrame->setFocus();
    // Selecting the old text lets the typed digit replace it instead of joining it.
    ui->lineEdit_CurrentFrame->selectAll();
    QTest::keyClicks(ui->lineEdit_CurrentFrame, QStringLiteral("3"));
    QTest::keyClick(ui->lineEdit_CurrentFrame, Qt::Key_Return);
    EXPECT_EQ(ShownFrame(), 2);
    EXPECT_EQ(stream->position, 2);
}

TEST_F(PlayerTest, PlaysToTheEndAndStops)
{
    ASSERT_NO_FATAL_FAILURE(Load(6));
    ui->radioButton_Speed3->setChecked(true);
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->Timer()->interval(), 70);
    EXPECT_EQ(ui->pushButton_Play->text(), QStringLiteral("Stop"));
    // Six frames at 70 ms need well under a second, so the 5 seconds only bound a hang.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !player->IsPlaying(); }, 5000));
    EXPECT_EQ(stream->position, 5);
    EXPECT_EQ(ShownFrame(), 5);
    EXPECT_EQ(ui->pushButton_Play->text(), QStringLiteral("Play"));
    // Play on the last frame starts from the first.
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    EXPECT_EQ(stream->position, 0);
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(PlayerTest, LoopsAndStopsOnTheFrameShown)
{
    ASSERT_NO_FATAL_FAILURE(Load(3));
    ui->checkBox_loop->setChecked(true);
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    bool sawLast = false;
    bool stopped = false;
    // Stopped where the wrap is seen, before any later tick can run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            // The position is 0 at the start as well as after a wrap, so the last frame must have
            // been seen before a 0 counts as wrapped.
            sawLast = sawLast || ShownFrame() == 2;
            if (sawLast && stream->position == 0) {
                // The tick has just wrapped: stopping leaves the last frame shown.
                player->PlayVideoButtonClicked();
                // The play button toggles, so a second call would start playing again; returning
                // true at once ends the wait after one stop.
                stopped = true;
            }
            return stopped;
        },
        5000));
    EXPECT_FALSE(player->IsPlaying());
    // During play the position had already moved on to 0 while frame 2 was on screen. Stopping
    // sets it back to the frame shown, so that the next step starts from there.
    EXPECT_EQ(stream->position, 2);
    EXPECT_EQ(ShownFrame(), 2);
}

TEST_F(PlayerTest, StepButtonsStopPlayingWithoutMoving)
{
    ASSERT_NO_FATAL_FAILURE(Load(30));
    // The slowest speed leaves 600 ms between ticks, enough to click and compare the position
    // before a tick can move it.
    ui->radioButton_Speed1->setChecked(true);
    for (QPushButton* button : {ui->pushButton_Play_after, ui->pushButton_Play_before}) {
        QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
        ASSERT_TRUE(player->IsPlaying());
        const int position = stream->position;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_EQ(ui->pushButton_Play->text(), QStringLiteral("Play"));
        EXPECT_EQ(stream->position, position);
    }
}

TEST_F(PlayerTest, SpeedChangesTakeEffectWhilePlaying)
{
    ASSERT_NO_FATAL_FAILURE(Load(30));
    ui->radioButton_Speed1->setChecked(true);
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    EXPECT_EQ(player->Timer()->interval(), 600);
    QTest::mouseClick(ui->radioButton_Speed2, Qt::LeftButton);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->Timer()->interval(), 200);
    QTest::mouseClick(ui->radioButton_SpeedMax, Qt::LeftButton);
    // A 40 x 30 frame has 1200 bytes and the clip has 30 frames, so both conditions of the fastest
    // interval hold.
    EXPECT_EQ(player->Timer()->interval(), 5);
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    QTest::mouseClick(ui->radioButton_Speed1, Qt::LeftButton);
    EXPECT_FALSE(player->IsPlaying()) << "a speed change does not start playing";
}

struct JumpCase {
    const char* typed;
    bool jumps;
};

class PlayerJumpTest : public PlayerTest, public ::testing::WithParamInterface<JumpCase>
{
};

TEST_P(PlayerJumpTest, TypedFrameNumber)
{
    ASSERT_NO_FATAL_FAILURE(Load(8));
    // Moves to frame 1 first, so that a refused entry, which leaves frame 1 on screen, can be told
    // from a jump to the first frame.
    QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
    ui->lineEdit_CurrentFrame->setText(QString::fromLatin1(GetParam().typed));
    player->GotoImageOfVideo();
    if (GetParam().jumps) {
        // The typed number counts from 1, so "5" leads to position 4.
        EXPECT_EQ(stream->position, ui->lineEdit_CurrentFrame->text().toInt() - 1);
        EXPECT_EQ(ShownFrame(), QString::fromLatin1(GetParam().typed).toInt() - 1);
    } else {
        EXPECT_TRUE(ui->lineEdit_CurrentFrame->text().isEmpty());
        EXPECT_EQ(ShownFrame(), 1) << "nothing new shown";
    }
}

// For a clip of 8 frames, 1 and 8 are the ends of the valid range, 0 and 9 lie just outside it,
// and "x" is not a number.
const JumpCase kJumpCases[] = {{"5", true}, {"8", true}, {"1", true}, {"0", false}, {"9", false}, {"x", false}};
INSTANTIATE_TEST_SUITE_P(Cases, PlayerJumpTest, ::testing::ValuesIn(kJumpCases));

TEST_F(PlayerTest, TypedJumpWhilePlayingClearsTheField)
{
    ASSERT_NO_FATAL_FAILURE(Load(30));
    ui->radioButton_Speed1->setChecked(true);
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    ui->lineEdit_CurrentFrame->setText(QStringLiteral("5"));
    player->GotoImageOfVideo();
    // A jump is refused during play: the entry is dropped and the playing goes on.
    EXPECT_TRUE(ui->lineEdit_CurrentFrame->text().isEmpty());
    EXPECT_TRUE(player->IsPlaying());
}

TEST_F(PlayerTest, RejectAndSelectByButtonAndKey)
{
    ASSERT_NO_FATAL_FAILURE(Load(5));
    // Swapping two indexes makes the list order differ from the stream order: list position 2 now
    // refers to stream index 3. Without this, a mix-up of the two numbers would go unnoticed.
    std::swap(stream->framesList[2].index, stream->framesList[3].index);
    // Values other than -1, so the test can see that rejecting the frame overwrites both
    // qualities.
    stream->framesList[2].quality = 0.8;
    stream->framesList[2].quality2 = 0.6;
    player->GotoImageOfVideo(QStringLiteral("3"));
    ASSERT_EQ(stream->position, 2);
    EXPECT_EQ(ShownFrame(), 3) << "position 3 is stream frame 4";

    QTest::mouseClick(ui->checkBox_selection, Qt::LeftButton);
    // Both numbers are logged from 1: list position 2 is written as 3, and stream index 3 as 4.
    EXPECT_EQ(LogLines().last(), QStringLiteral("------> REJECTED frame :   3       streamPosition :   4"));
    EXPECT_FALSE(stream->framesList[2].checked);
    EXPECT_EQ(stream->framesList[2].quality, -1);
    EXPECT_EQ(stream->framesList[2].quality2, -1);
    EXPECT_EQ(ui->groupBox_selection->styleSheet(), QStringLiteral("background-color: rgb(255, 200, 180);"));

    // Escape toggles the same state as the check box, so on a rejected frame it selects it again.
    PressKeys(QStringLiteral("Esc"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> SELECTED frame :   3       streamPosition :   4"));
    EXPECT_TRUE(stream->framesList[2].checked);
    EXPECT_TRUE(ui->checkBox_selection->isChecked());
    EXPECT_EQ(ui->groupBox_selection->styleSheet(), QStringLiteral("background-color: rgb(235, 235, 235);"));

    // Stepping shows each frame's own state.
    PressKeys(QStringLiteral("Esc"));
    QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
    EXPECT_TRUE(ui->checkBox_selection->isChecked());
    QTest::mouseClick(ui->pushButton_Play_before, Qt::LeftButton);
    // The rejection is stored with the list entry, so coming back to the frame brings back its
    // unticked box and its colour.
    EXPECT_FALSE(ui->checkBox_selection->isChecked());
    EXPECT_EQ(ui->groupBox_selection->styleSheet(), QStringLiteral("background-color: rgb(255, 200, 180);"));
}

TEST_F(PlayerTest, EscapeClosesAListBeforeRejectingAFrame)
{
    ASSERT_NO_FATAL_FAILURE(Load(5));
    QComboBox list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    list.show();
    list.showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // The log length is taken before the key press, because a rejection would add a line.
    const int lines = LogLines().size();
    // The key goes to the popup itself, which closes and uses it up; only the next Escape reaches
    // the main window and rejects the frame.
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(ui->checkBox_selection->isChecked());
    EXPECT_EQ(LogLines().size(), lines);
    PressKeys(QStringLiteral("Esc"));
    EXPECT_FALSE(ui->checkBox_selection->isChecked());
}

TEST_F(PlayerTest, EscapeWhilePlayingDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Load(30));
    ui->radioButton_Speed1->setChecked(true);
    QTest::mouseClick(ui->pushButton_Play, Qt::LeftButton);
    const int lines = LogLines().size();
    PressKeys(QStringLiteral("Esc"));
    // During play the shown frame keeps changing, so Escape must neither reject one nor write to
    // the log.
    EXPECT_TRUE(ui->checkBox_selection->isChecked());
    EXPECT_EQ(LogLines().size(), lines);
}

TEST_F(PlayerTest, DecoderInfoAndReset)
{
    ASSERT_NO_FATAL_FAILURE(Load(5));
    // The fraction is dropped in the label, not rounded: 2.7 is shown as 2X.
    stream->ScaleFactor = 2.7;
    stream->colorID = 3;
    player->DisplayDecoderInfoOnPlayer();
    EXPECT_EQ(ui->label_infoDecodeParams->text(), QStringLiteral("Fits=1    Scale=2X    IDc=3"));

    // Moves the zoom, loop, levels, speed and position away from their defaults, so that the reset
    // has something to undo in each.
    QTest::mouseClick(ui->pushButton_ZoomOut, Qt::LeftButton);
    ui->checkBox_loop->setChecked(true);
    ui->checkBox_PlayerLevels->setChecked(false);
    ui->radioButton_Speed2->setChecked(true);
    QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
    player->ResetPlayerAndZoom();
    EXPECT_TRUE(ui->radioButton_SpeedMax->isChecked());
    EXPECT_FALSE(ui->checkBox_loop->isChecked());
    EXPECT_TRUE(ui->checkBox_PlayerLevels->isChecked());
    EXPECT_TRUE(ui->lineEdit_CurrentFrame->text().isEmpty());
    EXPECT_EQ(ui->label_ZoomFactor->text(), QStringLiteral("1"));
    EXPECT_NEAR(ui->graphicsView->transform().m11(), 1.0, 1e-9);
    EXPECT_EQ(ui->VideoSlider->value(), 0);
    EXPECT_EQ(ui->label_MaxFrame->text(), QStringLiteral("1"));
}

TEST_F(PlayerTest, FramesUseTheViewerLevelsWhenAsked)
{
    ASSERT_NO_FATAL_FAILURE(Load(5));
    ui->doubleSpinBox_Gain->setValue(2.0);
    QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
    // Frame 1 holds 10, and a gain of 2 draws it as 20.
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(0, 0)), 20);
    ui->checkBox_PlayerLevels->setChecked(false);
    QTest::mouseClick(ui->pushButton_Play_after, Qt::LeftButton);
    // Frame 2 holds 20 and is drawn as it is; with the gain still applied it would be 40.
    EXPECT_EQ(qRed(ViewTest_Shown(window).pixel(0, 0)), 20) << "frame 2 unlevelled";
}

// Each frame replaces the pixmap of the one image item; what lay over the
// previous frame goes, and the colours drawn are the frame's own.
TEST_F(PlayerTest, FramesReplaceThePixmapOfOneImageItem)
{
    const QString path = folder.file(QStringLiteral("colour.ser"));
    SERWriter writer;
    ASSERT_TRUE(writer.Open(path, 40, 30, 3, 8, 3));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.WriteFrame(cv::Mat(30, 40, CV_8UC3, cv::Scalar(10 * i + 1, 10 * i + 2, 10 * i + 3))));
    ASSERT_TRUE(writer.Close());
    ASSERT_EQ(ViewTest_LoadSER(window, path), 3u);
    stream = window->GetOpenedStream();
    ASSERT_EQ(stream->currentImage.channels(), 3);
    Scene* scene = window->GetScene();
    ASSERT_EQ(scene->items().size(), 1);
    // The pointer is kept to prove that later frames reuse this very item and do not add a new one
    // with the same look.
    QGraphicsItem* const imageItem = scene->items().first();
    ASSERT_EQ(imageItem->type(), QGraphicsPixmapItem::Type);

    // A registered frame gets the target's outline over it.
    stream->registered = true;
    stream->framesList[1].valid = true;
    stream->framesList[1].x = stream->reference.x;
    stream->framesList[1].y = stream->reference.y;
    stream->framesList[1].w = 6;
    stream->framesList[1].h = 4;
    window->GetDisplayOneFrameOfOpenedStream(1);
    EXPECT_EQ(scene->items().size(), 2);
    // Ascending order lists the bottom item first, so the image has to lie under the outline.
    EXPECT_EQ(scene->items(Qt::AscendingOrder).first(), imageItem);

    // Going from a frame with an outline to ones without shows that the outline is removed. The
    // order ends on frame 1, whose values the painting check below relies on.
    for (int frame : {2, 0, 1}) {
        stream->registered = frame == 1;
        window->GetDisplayOneFrameOfOpenedStream(unsigned(frame));
        EXPECT_EQ(scene->items(Qt::AscendingOrder).first(), imageItem) << "frame " << frame;
        EXPECT_EQ(scene->items().size(), frame == 1 ? 2 : 1) << "frame " << frame;
        const cv::Vec3b sample = stream->currentImage.at<cv::Vec3b>(20, 30);
        EXPECT_EQ(sample, cv::Vec3b(uchar(10 * frame + 1), uchar(10 * frame + 2), uchar(10 * frame + 3)));
        for (const QImage& shown : {ViewTest_Shown(window), static_cast<QGraphicsPixmapItem*>(imageItem)->pixmap().toImage()}) {
            ASSERT_EQ(shown.size(), QSize(40, 30));
            // QImage takes x before y while the matrix takes row before column, so pixel(30, 20)
            // matches at(20, 30). The matrix stores blue first, hence sample[2] is compared with
            // red.
            const QRgb pixel = shown.pixel(30, 20);
            EXPECT_EQ(qRed(pixel), sample[2]) << "frame " << frame;
            EXPECT_EQ(qGreen(pixel), sample[1]);
            EXPECT_EQ(qBlue(pixel), sample[0]);
        }
    }

    // Painting on what is shown (as the text tool does) leaves the frame as read.
    QPixmap shown = static_cast<QGraphicsPixmapItem*>(imageItem)->pixmap();
    // QPixmap shares its data and copies it when a shared one is painted on. Dropping the two
    // other holders leaves this one alone, so the painter works on the very data that was shown,
    // and a pixmap built on the frame's own memory would be found out.
    stream->displayPixmap = QPixmap();
    static_cast<QGraphicsPixmapItem*>(imageItem)->setPixmap(QPixmap());
    {
        QPainter painter(&shown);
        painter.fillRect(shown.rect(), Qt::white);
    }
    EXPECT_EQ(stream->currentImage.at<cv::Vec3b>(20, 30), cv::Vec3b(11, 12, 13));
    EXPECT_EQ(qRed(shown.toImage().pixel(30, 20)), 255);
}

}  // namespace
