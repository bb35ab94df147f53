#pragma once
#include <QDialog>

class ImageDialogSession;
class MainWindow;
class QKeyEvent;
class QSpinBox;
namespace Ui { class Perspective; }

// Keystone correction: the four corners moved by pixel offsets, the image
// optionally scaled into a filled frame first; every change recomputes from
// the image as it was at opening (Calculate::Perspective_Frame and
// Perspective_Warp). The image, the lock, Preview, Ok and Cancel are its
// ImageDialogSession's.
class Perspective : public QDialog
{
    Q_OBJECT
public:
    explicit Perspective(MainWindow* parent);
    ~Perspective() override;

    Ui::Perspective* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }
    int DefaultStep() const { return defaultStep; }
    int DefaultStepIncrement() const { return defaultStepIncrement; }

    // The corner step and the step box's own step for a smaller image side.
    static void StepsForSide(int side, int& step, int& increment);

public slots:
    void Perspective_Ok();
    void UpdateInitialSceneAndCancel();
    void StepChanged(int step);
    void ResetPerspective();
    void Perspective_Preview();
    void Calculate();
    void Reset_1();
    void Reset_2();
    void Reset_3();
    void Reset_4();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One calculation from the initial image (run through the session).
    void Compute();
    QList<QSpinBox*> CornerBoxes() const;
    void ResetCorner(QSpinBox* x, QSpinBox* y);

    Ui::Perspective* ui;
    MainWindow* mainWindow;
    int defaultStep = 1;
    int defaultStepIncrement = 1;
    ImageDialogSession* session = nullptr;
};
