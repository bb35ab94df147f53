#pragma once
#include <QDialog>
#include <QString>
#include <QVariantList>
#include <vector>

class ImageDialogSession;
class MainWindow;
class QAbstractSpinBox;
class QDoubleSpinBox;
class QLabel;
class QGroupBox;
class QSlider;
struct WaveletsChainValues;
struct WaveletsParams;
namespace Ui { class Wavelets; }

// The wavelets sharpening dialog: levels and gamma, a Gaussian prefilter, a
// Wiener deconvolution with the model PSF and two wavelet layers with noise
// reduction, and for a colour image the channel page; 15 presets and ".qw1"
// parameter files. Every change recomputes from the initial image
// (calculate/Calculate_WaveletsChain) into the current image; the image,
// the mode and the main window's lock are its ImageDialogSession's.
class Wavelets : public QDialog
{
    Q_OBJECT
public:
    explicit Wavelets(MainWindow* parent);
    ~Wavelets() override;

    Ui::Wavelets* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }

    // The 33 file values as the controls hold them (amounts from the
    // sliders, sizes from the spin boxes, as the file keeps them).
    WaveletsParams ParamsFromControls() const;
    // The chain's working values as a run reads them (amounts from the spin
    // boxes, sizes from the sliders; colour values only when applied).
    WaveletsChainValues ChainValuesFromControls() const;

    // The current image has three channels (set by RGBTab_Initialize).
    bool isColorImage = false;

public slots:
    // ---- Parameter file ----
    void DisplayParamsFilenameInLabel(QString fullFilename);
    bool ParametersFromFile_Apply(int nbparams, QVariantList& listVariant);
    bool ParametersCreate_Default_File();
    void ParametersFromGUI(QVariantList& listVariant);
    std::vector<QString> GetList_NamesOfParameters();
    void LoadWaveletParameters();
    void SaveWaveletParameters();
    void ResetWaveletParams();

    void ImproveWithWavelets_Preview();

    // ---- Global levels ----
    void ImproveWithWavelets_DoubleSpinLevel(double val);
    void ImproveWithWavelets_SliderLevel(int val);
    void ImproveWithWavelets_SpinOffset(int val);
    void ImproveWithWavelets_SliderOffset(int val);
    void ImproveWithWavelets_SliderGamma(int val);
    void ImproveWithWavelets_DoubleSpinGamma(double val);
    void ImproveWithWavelets_ApplyRGB_or_Not();

    // ---- The chain and the steps around it ----
    void ImproveWithWavelets();
    void LoadFile();
    void Wavelets_Ok();
    void SaveAs();
    void DoAll();
    void UpdateInitialSceneAndCancel();

    // ---- Resets and plus/minus of the main page ----
    void Reset_waveletsHF();
    void Reset_waveletsLF();
    void Reset_waveletsNoise();
    void ResetGamma();
    void ROI_ManagementInitialize();
    void ROI_Management();
    void Add_sizeHF();
    void Moins_sizeHF();
    void Add_sizeLF();
    void Moins_sizeLF();
    void Add_Psf();
    void Moins_Psf();
    void Add_HF();
    void Moins_HF();
    void Add_LF();
    void Moins_LF();
    void Add_Noise();
    void Moins_Noise();
    void ResetDeconvolution();
    void Reset_RGB();

    // ---- Channel offsets, gains and gammas ----
    void OffsetPlusR();
    void OffsetMoinsR();
    void GainPlusR();
    void GainMoinsR();
    void GammaPlusR();
    void GammaMoinsR();
    void OffsetPlusG();
    void OffsetMoinsG();
    void GainPlusG();
    void GainMoinsG();
    void GammaPlusG();
    void GammaMoinsG();
    void OffsetMoinsB();
    void OffsetPlusB();
    void GainPlusB();
    void GainMoinsB();
    void GammaPlusB();
    void GammaMoinsB();

    void WienerDecreaseStrength();
    void WienerIncreaseStrength();

    // ---- Slider and spin-box pairs ----
    void SliderHF_moved(int newVal);
    void SliderLF_moved(int newVal);
    void SliderSzFine_moved(int newVal);
    void SliderSzLarge_moved(int newVal);
    void SliderNoiseReduce_moved(int newVal);
    void SpinBoxSharp1_valueChanged(int newVal);
    void SpinBoxSharp2_valueChanged(int newVal);
    void SpinBoxSzFine_valueChanged(int newVal);
    void SpinBoxSzLarge_valueChanged(int newVal);
    void SzFineAdjustToMin();
    void SzLargeAdjustToMin();
    void SpinBoxNoiseReduce_valueChanged(int newVal);
    void SliderGaussianPrefilter();
    void SliderGaussianPrefilterMoins();
    void SliderGaussianPrefilterPlus();
    void ResetGaussianPrefilter();
    void Reset_GlobalGain();
    void Reset_GlobalOffset();

    // ---- Channel alignment and group colours ----
    void Ured();
    void Dred();
    void Lred();
    void Rred();
    void Zred();
    void ColorForGroupAlignRed();
    void ColorForGroupAlignBlue();
    void ColorForOffSetGainRed();
    void ColorForOffSetGainGreen();
    void ColorForOffSetGainBlue();
    void Ublue();
    void Dblue();
    void Lblue();
    void Rblue();
    void Zblue();
    void OffsetGainModified();
    void ResetRed();
    void ResetGreen();
    void ResetBlue();
    void ResetOffsetR();
    void ResetOffsetG();
    void ResetOffsetB();
    void ResetGainR();
    void ResetGainG();
    void ResetGainB();
    void ResetGammaR();
    void ResetGammaG();
    void ResetGammaB();
    void ResetColorSaturation();
    void ResetColorNoise();
    void Amodified();
    void Nmodified();

    bool RGBAdjustmentsAreResetted();

    // ---- Presets ----
    void CalculatePreset_BlockSignals(bool status);
    void CalculatePreset_1();
    void CalculatePreset_2();
    void CalculatePreset_3();
    void CalculatePreset_4();
    void CalculatePreset_5();
    void CalculatePreset_6();
    void CalculatePreset_7();
    void CalculatePreset_8();
    void CalculatePreset_9();
    void CalculatePreset_10();
    void CalculatePreset_11();
    void CalculatePreset_12();
    void CalculatePreset_13();
    void CalculatePreset_14();
    void CalculatePreset_15();
    bool CalculatePreset_Prepare(bool checkBoxGaussianPrefilter, int slider_gaussianPrefilterVal,
                                 int slider_noiseFactorVal, int doubleSpinBox_psfVal, bool checkBox_enableWiener,
                                 int horizontalSlider_szFineVal, int spinBox_szFineVal, int horizontalSlider_HFVal,
                                 int spinBox_sharp1Val, bool checkBox_enableHF, int horizontalSlider_szLargeVal,
                                 int spinBox_szLargeVal, int horizontalSlider_LFVal, int spinBox_sharp2Val,
                                 bool checkBox_enableLF, bool radioButton_noise_2 = true,
                                 int horizontalSlider_NoiseVal = 0, int spinBox_noiseReduceVal = 0,
                                 bool checkBox_enableNoise = true);

private slots:
    // A control changed: one coalesced run.
    void RequestRun();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowRGBTabIfAdjusted();
    void RGBTab_Initialize();
    // The chain itself: what ImproveWithWavelets runs through the session.
    void RunChain();
    // The record into the controls, each with its signals blocked.
    void ApplyParams(const WaveletsParams& params);
    void RegionSetUp();
    void WholeImageSetUp();
    // Step 4 of a run: the group and control colours for these values.
    void MarkControls(const WaveletsChainValues& values);
    void SetPreviewQuietly(bool checked, bool enabled);
    void RunPreset(int index);
    // A channel row back to its defaults, or only one of its values.
    enum class ChannelValue { All, Offset, Gain, Gamma };
    void ResetChannel(int channel, ChannelValue which);
    void ColorForChannel(int channel);
    // The spin box of a channel row (0 red, 1 green, 2 blue): 0 offset, 1 gain, 2 gamma.
    QAbstractSpinBox* ChannelBox(int channel, int value) const;
    // Offset 0, gain 1 and gamma 1.
    bool ChannelIsNeutral(int channel) const;
    // A plus or minus button of a channel row.
    void StepChannel(int channel, int value, double step);
    // An alignment arrow.
    void ShiftBy(QDoubleSpinBox* box, double step, bool red);
    // The label of a saturation or colour-noise slider and the slider's look.
    void SetColourSlider(QSlider* slider, QLabel* label, const QString& text);
    // The widgets the preview toggle locks.
    QList<QWidget*> ControlGroup() const;

    Ui::Wavelets* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    ImageDialogSession* session = nullptr;
};
