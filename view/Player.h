#pragma once
#include <QObject>
#include <QString>

class MainWindow;
class QTimer;
namespace Ui { class MainWindow; }

// Plays the loaded stream in the main window's player strip: steps, jumps,
// plays on a timer at one of four speeds with an optional loop, and selects
// or rejects the frame shown. While the timer runs, the stream's position is
// the next frame to show; while stopped, the frame shown.
class Player : public QObject
{
    Q_OBJECT
public:
    Player(MainWindow* mainWindow, Ui::MainWindow* ui);
    ~Player() override;

    bool IsLocked() const { return locked; }
    bool IsPlaying() const;
    QTimer* Timer() const { return timer; }

public slots:
    int GetVideoSpeedFromGUI();
    void VideoSliderSetRange(int count);
    int VideoSliderGetVal();
    void VideoSliderValueIsChanged(int value);
    void VideoSlider_SetModeRealTime(bool realTime);
    void DisplayDecoderInfoOnPlayer();
    void ChangeVideoSpeed();
    void GotoImageOfVideo(const QString& text);
    void GotoImageOfVideo();
    void LockPlayerAndSlots(bool lock);
    void ConnectPlayerSlots(bool connect);
    void ResetPlayerAndZoom();
    void UserRejectFrame();
    void UserRejectFrameByKeyboad();
    void SetPlayerToFirstFrame();
    void PlayVideoButtonClicked();
    void PlayVideoButtonBeforeClicked();
    void PlayVideoButtonAfterClicked();
    bool UseLevels();
    bool UseLoopVideo();

private:
    bool IsStreamLoaded() const;
    void StopTimer();
    // One frame on (wrapping to the first) or back (not before the first);
    // while playing, only stops.
    void StepFrame(bool forward);

    MainWindow* mainWindow;
    Ui::MainWindow* ui;
    QTimer* timer;
    bool locked = false;
};
