#pragma once
#include <QDialog>

class ImageDialogSession;
class MainWindow;
class QKeyEvent;
namespace Ui { class GradientRotat; }

// Rotational gradient around a double-clicked centre (comet jets and
// shells), computed by Calculate::RotationalGradient_Transform from the
// image as it was at opening, then one contrast option. The image, the
// main window's lock, Preview, Ok and Cancel are its ImageDialogSession's.
class GradientRotat : public QDialog
{
    Q_OBJECT
public:
    explicit GradientRotat(MainWindow* parent);
    ~GradientRotat() override;

    Ui::GradientRotat* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }

public slots:
    void UpdateInitialScene();
    void GradientRotat_Ok();
    void GradientRotat_Reset();
    void GradientRotat_Cancel();
    void GradientRotat_Calculate();
    void GradientRotat_Preview();
    void GradientRotat_CenterSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One calculation from the initial image (run through the session).
    void Compute();

    MainWindow* mainWindow;
    Ui::GradientRotat* ui;
    ImageDialogSession* session = nullptr;
};
