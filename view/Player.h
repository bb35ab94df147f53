#pragma once
#include <QObject>

class MainWindow;
class QTimer;
namespace Ui { class MainWindow; }

// Frame stepping of a loaded stream on a timer.
class Player : public QObject
{
    Q_OBJECT
public:
    Player(MainWindow* mainWindow, Ui::MainWindow* form);
    ~Player() override;

    void LockPlayerAndSlots(bool lock);
    bool IsLocked() const { return locked; }
    bool IsPlaying() const;

public slots:
    void UserRejectFrameByKeyboad();

private:
    MainWindow* mainWindow;
    Ui::MainWindow* form;
    QTimer* timer;
    bool locked = false;
};
