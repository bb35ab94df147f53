#include "view/Player.h"

#include <QTimer>

#include "app/MainWindow.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"

Player::Player(MainWindow* mainWindow, Ui::MainWindow* form)
    : QObject(mainWindow), mainWindow(mainWindow), form(form), timer(new QTimer(this))
{
}

Player::~Player() = default;

void Player::LockPlayerAndSlots(bool lock)
{
    locked = lock;
    form->stackedWidget_player->widget(0)->setEnabled(!lock);
}

bool Player::IsPlaying() const
{
    return timer->isActive();
}

void Player::UserRejectFrameByKeyboad()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (timer->isActive() || !stream || !stream->IsStreamLoaded())
        return;
    form->checkBox_selection->toggle();
}
