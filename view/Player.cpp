/*
 * Turns the player strip's widgets into requests to the main window to show one frame of the
 * opened stream. A timer produces playback: its ticks go straight to the main window, while the
 * button, slider and text field handlers here work out a zero-based frame number and pass it on.
 * The stream's position is shared with the main window, and its meaning depends on whether the
 * timer runs, so handlers test the timer before they use it. Signals are connected once and then
 * silenced or released as a group, which has to happen before the strip reacts at all.
 */
#include "view/Player.h"

#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"

namespace {
// Background of the selection group box, which shows whether the current frame's record is checked
// or rejected.
const char* const kStyleSelected = "background-color: rgb(235, 235, 235);";
const char* const kStyleRejected = "background-color: rgb(255, 200, 180);";
}  // namespace

// Connections are made once for the player's lifetime; later locking blocks signals instead of
// disconnecting, so nothing is ever connected twice. The timer is a child of the player and is
// deleted with it.
Player::Player(MainWindow* mainWindow, Ui::MainWindow* ui)
    : QObject(mainWindow), mainWindow(mainWindow), ui(ui), timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, mainWindow, &MainWindow::GetDisplayOneFrameOfOpenedStreamByTimer);
    // valueChanged also fires when code moves the slider, so moving it without showing a frame
    // needs its signals blocked, as ResetPlayerAndZoom does.
    connect(ui->VideoSlider, &QSlider::valueChanged, this, &Player::VideoSliderValueIsChanged);
    // GotoImageOfVideo has two overloads; the empty QOverload picks the one that reads the text
    // field itself.
    connect(ui->lineEdit_CurrentFrame, &QLineEdit::returnPressed, this, QOverload<>::of(&Player::GotoImageOfVideo));
    connect(ui->pushButton_Play_first, &QPushButton::clicked, this, &Player::SetPlayerToFirstFrame);
    connect(ui->pushButton_Play, &QPushButton::clicked, this, &Player::PlayVideoButtonClicked);
    connect(ui->pushButton_Play_before, &QPushButton::clicked, this, &Player::PlayVideoButtonBeforeClicked);
    connect(ui->pushButton_Play_after, &QPushButton::clicked, this, &Player::PlayVideoButtonAfterClicked);
    // released comes from a user's click, after the box has changed state. setChecked and toggle
    // do not emit it, so setting the box from code leaves the frame's record alone.
    connect(ui->checkBox_selection, &QCheckBox::released, this, &Player::UserRejectFrame);
    for (QRadioButton* speed : {ui->radioButton_Speed3, ui->radioButton_Speed2, ui->radioButton_Speed1,
                                ui->radioButton_SpeedMax})
        connect(speed, &QRadioButton::released, this, &Player::ChangeVideoSpeed);
    // The strip starts silent, timer included, until LockPlayerAndSlots(false) or
    // ConnectPlayerSlots(true) is called.
    ConnectPlayerSlots(false);
}

Player::~Player() = default;

bool Player::IsPlaying() const
{
    return timer->isActive();
}

bool Player::IsStreamLoaded() const
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    return stream && stream->IsStreamLoaded();
}

void Player::StopTimer()
{
    timer->stop();
    ui->pushButton_Play->setText(QStringLiteral("Play"));
}

// Returns the timer interval in milliseconds, so a smaller value plays faster. With none of the
// three fixed speeds checked it reads the current image, so a stream must be open.
int Player::GetVideoSpeedFromGUI()
{
    if (ui->radioButton_Speed3->isChecked())
        return 70;
    if (ui->radioButton_Speed2->isChecked())
        return 200;
    if (ui->radioButton_Speed1->isChecked())
        return 600;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const cv::Mat& image = stream->currentImage;
    // Size of one frame, with two bytes a sample for 16-bit data and one otherwise. A 1920 x 1080
    // frame with one 8-bit channel gives 2073600 and may run at 5 ms when the stream has 20 frames
    // or more; with three channels it gives 6220800, over the limit, and gets 70 ms.
    const double bytes = double(image.rows) * image.cols * image.channels() * (image.depth() == CV_16U ? 2 : 1);
    return (stream->framesCount > 19 && bytes <= 6000000.0) ? 5 : 70;
}

void Player::VideoSliderSetRange(int count)
{
    // Gives about thirty ticks whatever the length: 100 frames give a tick every 3. Slider values
    // are zero-based, so 100 frames span 0 to 99.
    ui->VideoSlider->setTickInterval(count < 31 ? 1 : count / 30);
    ui->VideoSlider->setRange(0, count - 1);
}

int Player::VideoSliderGetVal()
{
    return ui->VideoSlider->value();
}

void Player::VideoSliderValueIsChanged(int value)
{
    mainWindow->GetDisplayOneFrameOfOpenedStream(unsigned(value));
}

// Without tracking, valueChanged waits for the handle's release, so a drag shows one frame instead
// of each one passed.
void Player::VideoSlider_SetModeRealTime(bool realTime)
{
    ui->VideoSlider->setTracking(realTime);
}

// Reads the opened stream without a null test, so call it with a stream open.
void Player::DisplayDecoderInfoOnPlayer()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    ui->label_infoDecodeParams->setText(QStringLiteral("Fits=%1    Scale=%2X    IDc=%3")
                                            .arg(mainWindow->GetFitsOrientation())
                                            .arg(int(stream->ScaleFactor))
                                            .arg(stream->colorID));
}

void Player::ChangeVideoSpeed()
{
    // A stopped player needs nothing: PlayVideoButtonClicked reads the speed when it starts the
    // timer.
    if (!timer->isActive())
        return;
    timer->stop();
    timer->start(GetVideoSpeedFromGUI());
}

void Player::GotoImageOfVideo(const QString& text)
{
    if (!IsStreamLoaded() || timer->isActive())
        return;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    bool ok = false;
    const long long k = text.toLongLong(&ok);
    // The user counts from 1 and the stream from 0. With 250 frames, "250" goes to position 249,
    // while "0", "251" and text that is not a number clear the field.
    if (ok && k > 0 && k <= (long long)stream->framesCount) {
        stream->position = int(k - 1);
        mainWindow->GetDisplayOneFrameOfOpenedStream(unsigned(k - 1));
    } else {
        ui->lineEdit_CurrentFrame->clear();
    }
}

void Player::GotoImageOfVideo()
{
    if (!IsStreamLoaded())
        return;
    if (timer->isActive()) {
        ui->lineEdit_CurrentFrame->clear();
        return;
    }
    GotoImageOfVideo(ui->lineEdit_CurrentFrame->text());
}

void Player::LockPlayerAndSlots(bool lock)
{
    // The order matters: signals are blocked before the widgets are disabled and released after
    // they are enabled again, so the change of state itself triggers no handler. The button for
    // clearing the output stays usable in both states.
    locked = lock;
    ui->pushButton_clearOutputDisplay->setEnabled(true);
    if (lock)
        ConnectPlayerSlots(false);
    QWidget* const strip[] = {ui->pushButton_Play_first, ui->pushButton_Play,        ui->pushButton_Play_before,
                              ui->pushButton_Play_after, ui->pushButton_ALLframes,   ui->pushButton_RANGEframes,
                              ui->pushButton_checkedInfo, ui->checkBox_PlayerLevels, ui->checkBox_loop,
                              ui->checkBox_selection,    ui->lineEdit_CurrentFrame,  ui->label,
                              ui->VideoSlider,           ui->radioButton_Speed1,     ui->radioButton_Speed2,
                              ui->radioButton_Speed3,    ui->radioButton_SpeedMax};
    for (QWidget* widget : strip)
        widget->setEnabled(!lock);
    if (!lock)
        ConnectPlayerSlots(true);
}

// Blocking is a flag and not a count, so one call with true undoes any number of calls with false.
// A running timer stays active while blocked: its ticks are lost, but IsPlaying still returns
// true.
void Player::ConnectPlayerSlots(bool connect)
{
    QObject* const silent[] = {timer,
                               ui->VideoSlider,
                               ui->lineEdit_CurrentFrame,
                               ui->pushButton_Play_first,
                               ui->pushButton_Play,
                               ui->pushButton_Play_before,
                               ui->pushButton_Play_after,
                               ui->pushButton_checkedInfo,
                               ui->checkBox_selection,
                               ui->radioButton_Speed1,
                               ui->radioButton_Speed2,
                               ui->radioButton_Speed3,
                               ui->radioButton_SpeedMax};
    for (QObject* object : silent)
        object->blockSignals(!connect);
}

void Player::ResetPlayerAndZoom()
{
    mainWindow->StopPlayerIfActive();
    ui->lineEdit_CurrentFrame->clear();
    ui->radioButton_SpeedMax->setChecked(true);
    ui->checkBox_loop->setChecked(false);
    ui->checkBox_selection->setChecked(true);
    ui->groupBox_selection->setStyleSheet(QString::fromLatin1(kStyleSelected));
    ui->checkBox_PlayerLevels->setChecked(true);
    mainWindow->ZoomFactor_ResetToOne();
    // Setting the value would otherwise ask for frame 0 through VideoSliderValueIsChanged. The
    // former blocking state is put back, so a locked slider stays silent.
    const bool blocked = ui->VideoSlider->blockSignals(true);
    ui->VideoSlider->setMinimum(0);
    ui->VideoSlider->setValue(0);
    ui->VideoSlider->blockSignals(blocked);
    ui->label_MaxFrame->setText(QStringLiteral("1"));
    ui->graphicsView->setDragMode(QGraphicsView::NoDrag);
}

void Player::UserRejectFrame()
{
    // During play the position is the next frame, not the one on screen, so a choice made then
    // would mark the wrong record.
    if (timer->isActive() || !IsStreamLoaded())
        return;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const int p = stream->position;
    if (p < 0 || size_t(p) >= stream->framesList.size())
        return;
    StructImageInVideo& record = stream->framesList[size_t(p)];
    // The list position and the record's own index can differ; both are shown counted from 1.
    // Position 4 with index 11 reads as frame 5, stream position 12.
    const unsigned s = record.index;
    if (ui->checkBox_selection->isChecked()) {
        mainWindow->TextDisplay(QStringLiteral("---> SELECTED frame :   %1       streamPosition :   %2").arg(p + 1).arg(s + 1));
        record.checked = true;
        ui->groupBox_selection->setStyleSheet(QString::fromLatin1(kStyleSelected));
    } else {
        mainWindow->TextDisplay(
            QStringLiteral("------> REJECTED frame :   %1       streamPosition :   %2").arg(p + 1).arg(s + 1));
        record.checked = false;
        // Rejecting also wipes both quality values. Selecting the frame again sets the flag back
        // but leaves them at -1.
        record.quality = -1;
        record.quality2 = -1;
        ui->groupBox_selection->setStyleSheet(QString::fromLatin1(kStyleRejected));
    }
}

void Player::UserRejectFrameByKeyboad()
{
    // Tested before the toggle as well as in UserRejectFrame, so the box cannot change without its
    // record. The explicit call is needed because toggle does not emit released.
    if (timer->isActive() || !IsStreamLoaded())
        return;
    ui->checkBox_selection->toggle();
    UserRejectFrame();
}

void Player::SetPlayerToFirstFrame()
{
    if (timer->isActive())
        StopTimer();
    mainWindow->GetDisplayOneFrameOfOpenedStream(0);
}

void Player::PlayVideoButtonClicked()
{
    if (!IsStreamLoaded())
        return;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (!timer->isActive()) {
        // On the last frame, play starts over: with 250 frames, position 249 becomes 0.
        if (stream->position + 1 == int(stream->framesCount))
            stream->position = 0;
        timer->start(GetVideoSpeedFromGUI());
        ui->pushButton_Play->setText(QStringLiteral("Stop"));
    } else {
        timer->stop();
        // Back to the frame shown last (the last one when the tick just wrapped).
        stream->position = stream->position == 0 ? int(stream->framesCount) - 1 : stream->position - 1;
        ui->pushButton_Play->setText(QStringLiteral("Play"));
    }
}

void Player::PlayVideoButtonBeforeClicked()
{
    StepFrame(false);
}

void Player::PlayVideoButtonAfterClicked()
{
    StepFrame(true);
}

void Player::StepFrame(bool forward)
{
    if (!IsStreamLoaded())
        return;
    if (timer->isActive()) {
        StopTimer();
        return;
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The position moves first and is then displayed. Stepping back from 0 returns early, so -1
    // does not reach the cast to unsigned, where it would become a huge frame number.
    if (forward)
        stream->position = stream->position < int(stream->framesCount) - 1 ? stream->position + 1 : 0;
    else if (stream->position == 0)
        return;
    else
        stream->position -= 1;
    mainWindow->GetDisplayOneFrameOfOpenedStream(unsigned(stream->position));
}

bool Player::UseLevels()
{
    return ui->checkBox_PlayerLevels->isChecked();
}

bool Player::UseLoopVideo()
{
    return ui->checkBox_loop->isChecked();
}
