#pragma once
#include <QDialog>

class ImageDialogSession;
class MainWindow;
class QKeyEvent;
class QSlider;
class QSpinBox;
namespace Ui { class GainAndOffset; }

// Offset (in sample values) and gain (in percent) of each colour channel,
// computed from the initial image by Calculate::Channels_Linear; the image,
// the mode and the main window's lock are its ImageDialogSession's.
class GainAndOffset : public QDialog
{
    Q_OBJECT
public:
    GainAndOffset(MainWindow* parent, bool wholeImage);
    ~GainAndOffset() override;

    Ui::GainAndOffset* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }

    const bool wholeImage;

public slots:
    void UpdateInitialScene();
    void GainOfChannels_GainRedModified();
    void GainOfChannels_GainGreenModified();
    void GainOfChannels_GainBlueModified();
    void GainOfChannels_Calculate();
    void GainOfChannels_Preview();
    void GainOfChannels_Ok();
    void GainOfChannels_Reset();
    void GainOfChannels_DoAll();
    void GainOfChannels_Cancel();
    void GainOfChannels_ResetRed();
    void GainOfChannels_ResetGreen();
    void GainOfChannels_ResetBlue();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The gain pair follows its sender, then one calculation.
    void GainPairModified(QSpinBox* box, QSlider* slider);
    // Offset 0 and gain 100 unless already so, then one calculation.
    void ResetChannel(QSpinBox* offset, QSpinBox* gain, QSlider* slider);

    Ui::GainAndOffset* ui;
    MainWindow* mainWindow;
    ImageDialogSession* session = nullptr;
};
