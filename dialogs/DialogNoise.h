#pragma once
#include <QDialog>
#include <QString>
#include <QVariantList>

class ImageDialogSession;
class MainWindow;
class QAbstractButton;
struct NoiseFilterParams;
namespace Ui {
class DialogNoise;
class MainWindow;
}

// The noise reduction and sharpening dialog: a median and a Gaussian
// prefilter, the noise level and mode, a sharpen step, colour noise, a
// shadows offset and a gain, with eight presets and ".qn1" parameter files.
// Every change recomputes from the initial image (calculate/
// Calculate_NoiseChain) into the current image; the image, the mode and the
// main window's lock are its ImageDialogSession's.
class DialogNoise : public QDialog
{
    Q_OBJECT
public:
    // The main window's form is accepted and not used.
    explicit DialogNoise(MainWindow* parent, Ui::MainWindow* mainForm = nullptr);
    ~DialogNoise() override;

    Ui::DialogNoise* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }

    // The nine values as the controls hold them (see Noise_ParametersFromGUI).
    NoiseFilterParams ParamsFromControls() const;

public slots:
    void TextDisplay(QString text);
    void Offset_Moved(int value);
    void Gain_Moved(int value);
    void ResetGain();
    void ResetOffset();
    void Ok();
    void Preview();
    void DoAll();
    void Reset();
    void A_Moved();
    // One computation now (presets, loaded files); control changes are coalesced.
    void Calculate();
    void UpdateInitialSceneAndCancel();
    void PrefilterOnOff();
    void ReduceBlurOnOff();
    void SetColorsOfGroups();
    void CalculatePreset1();
    void CalculatePreset2();
    void CalculatePreset3();
    void CalculatePreset4();
    void CalculatePreset5();
    void CalculatePreset6();
    void CalculatePreset7();
    void CalculatePreset8();
    void Noise_LoadParameters();
    void Noise_SaveParameters();
    bool Noise_ParametersFromFile_Apply(int nbparams, QVariantList list);
    void Noise_ParametersFromGUI(QVariantList& list);

private slots:
    // A control changed: one coalesced computation.
    void RequestCalculate();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What Calculate runs through the session.
    void RunCalculation();
    void ApplyParams(const NoiseFilterParams& params);
    void RunPreset(int index);
    QList<QAbstractButton*> RadiusButtons() const;

    Ui::DialogNoise* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    ImageDialogSession* session = nullptr;
};
