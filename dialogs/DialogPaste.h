#pragma once
#include <QDialog>
#include <opencv2/core.hpp>

class ImageDialogSession;
class MainWindow;
class QKeyEvent;
namespace Ui { class DialogPaste; }

// Pastes the main window's copy buffer into the current image at a position
// (typed, stepped or double-clicked), with scale, gain, offset and opacity;
// every change rebuilds the composite from the image as it was at opening
// (calculate/Calculate_Paste). The image, the lock, Ok and Cancel are its
// ImageDialogSession's. The copy buffer is read once, never written.
class DialogPaste : public QDialog
{
    Q_OBJECT
public:
    explicit DialogPaste(MainWindow* parent);
    ~DialogPaste() override;

    Ui::DialogPaste* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }
    // False when the dialog closed itself while opening.
    bool IsUsable() const { return usable; }

public slots:
    void Paste_Ok();
    void Paste_Cancel();
    void Paste_Adjust();
    void Paste_Do();
    void Paste_Reset();
    void Paste_MoveUp();
    void Paste_MoveDown();
    void Paste_MoveRight();
    void Paste_MoveLeft();
    void Paste_MoveZero();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One composite from the initial image (run through the session).
    void Compose();
    void EnableValueControls(bool on);
    int Step() const;

    MainWindow* mainWindow;
    Ui::DialogPaste* ui;
    cv::Mat pasteImage;
    int moveStep = 10;
    int lastPositionX = 0;
    int lastPositionY = 0;
    double lastScale = 1.0;
    ImageDialogSession* session = nullptr;
    bool usable = false;
};
