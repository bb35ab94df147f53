#pragma once
#include <QDialog>
#include <QString>
#include <QVariantList>

class ImageDialogSession;
class MainWindow;
class QDoubleSpinBox;
struct SharpenChainValues;
struct SharpenParams;
namespace Ui { class DialogSharpen; }

// The "Adjustments and Sharpen" dialog: offset, gain, gamma, a noise
// prefilter, sharpening and, for colour images, colour noise, saturation and
// channel gains, on the whole image, a drawn region or the contour tool's
// selections (local adjustment). Every change recomputes from the initial
// image (calculate/Calculate_SharpenChain); the image, the mode and the main
// window's lock are its ImageDialogSession's. Its last settings live in
// "LastParams.qs1".
class DialogSharpen : public QDialog
{
    Q_OBJECT
public:
    DialogSharpen(MainWindow* parent, bool localAdjustMode);
    ~DialogSharpen() override;

    Ui::DialogSharpen* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }
    bool ContourSelectionMode() const { return contourSelectionMode; }

    // The twelve file values as the controls hold them.
    SharpenParams ParamsFromControls() const;

public slots:
    // One computation now, returning with the result shown (the contour tool
    // relies on it); control changes are coalesced.
    void SharpenCalculate();
    void ContoursProcessEnable();
    void ContoursProcessDisable();
    void TextDisplay(QString text);
    void TextDisplayClear();
    void SpinBoxOffsetChanged(int value);
    void SliderOffsetChanged(int value);
    void DoubleSpinBoxGainChanged(double value);
    void SliderGainChanged(int value);
    void SliderGammaChanged(int value);
    void DoubleSpinBoxGammaChanged(double value);
    void SliderNoiseChanged(int value);
    void SpinBoxNoiseChanged(int value);
    void CoarsePrefilter();
    void SliderColorNoiseChanged();
    void DoubleSpinBoxSizeChanged(double radius);
    void SliderSizeChanged(int value);
    void SpinBoxStrengthChanged(int value);
    void SliderStrengthChanged(int value);
    void SpinBoxSaturationChanged();
    void SpinBoxRedChanged();
    void SpinBoxGreenChanged();
    void SpinBoxBlueChanged();
    void Preview();
    void ResetOffset();
    void ResetNoise();
    void ResetColorNoise();
    void ResetGamma();
    void ResetGain();
    void ResetSize();
    void ResetStrength();
    void ResetSaturation();
    void ResetRed();
    void ResetGreen();
    void ResetBlue();
    void RedGainPlus();
    void RedGainMoins();
    void GreenGainPlus();
    void GreenGainMoins();
    void BlueGainPlus();
    void BlueGainMoins();
    void LoadFile();
    void Ok();
    void ResetAll();
    void SaveAs();
    void DoAll();
    void Cancel();
    void LoadParameters();
    void SaveParameters();
    void InitLocalAdjustMode();
    bool ParametersAdaptAndTest_AreDefault(int& offset, double& gain, double& gamma, int& noise, double& strength,
                                           double& radius, bool& gaussianPrefilter, int& colourNoise, int& saturation,
                                           double& gainRed, double& gainGreen, double& gainBlue);
    bool Sharpen_LoadDefaultParameters();
    void Sharpen_Save_LastParameters();
    bool Sharpen_ParametersCreate_Default_File();
    bool Sharpen_ParametersFromFile_Apply(int count, QVariantList list);
    void Sharpen_ParametersFromGUI(QVariantList& list);

private slots:
    // A control changed: one coalesced computation.
    void RequestCalculate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What SharpenCalculate runs through the session.
    void RunCalculation();
    void ColorGroup_Initialize();
    void SetColorsOfGroups();
    void ROI_ManagementInitialize();
    void ApplyParams(const SharpenParams& params);
    // The twelve values a computation uses (colour values neutral on grey).
    SharpenChainValues ChainValuesFromControls() const;
    void StepGain(QDoubleSpinBox* box, double step);

    Ui::DialogSharpen* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    ImageDialogSession* session = nullptr;
    bool contourSelectionMode = false;
};
