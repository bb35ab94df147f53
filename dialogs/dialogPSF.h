#pragma once
#include <QDialog>
#include <QString>
#include <QVariantList>
#include <opencv2/core.hpp>

class ImageDialogSession;
class MainWindow;
class QCloseEvent;
class QKeyEvent;
struct PsfGenerateParams;
namespace Ui { class dialogPSF; }

// Makes the Airy PSF of a telescope with a central obstruction from its
// diameter, the wavelength, the sampling and the resize factor after
// capture, shows it and saves it as a 16-bit kernel file for the
// deconvolution tools. A calculator derives the sampling from the camera.
// It changes no image; while it is open the main window is locked (the
// lock of an ImageDialogSession that never takes the image). Settings go
// to ".qp1" files; every opening starts from the form's values.
class dialogPSF : public QDialog
{
    Q_OBJECT
public:
    explicit dialogPSF(MainWindow* parent);
    ~dialogPSF() override;

    Ui::dialogPSF* Form() const { return ui; }
    PsfGenerateParams RecordFromControls() const;

    // The last PSF made: one channel, 16 bits, square; empty until then.
    cv::Mat psfImage;

public slots:
    void Exit();
    void CalculatePSF();
    void CalculateSampling();
    void CopyUpAndCalculate();
    void SavePSF();
    void Reset();
    void PSF_LoadParameters_FromFile();
    void PSF_SaveParameters_ToFile();
    void PSF_GetParametersFromGUI(QVariantList& list);
    bool PSF_ParametersFromFile_Apply(int nbparams, QVariantList list);
    void SpinBoxLambda(int value);
    void SliderLambda(int value);
    QString CreateName();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::dialogPSF* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    ImageDialogSession* session = nullptr;
};
