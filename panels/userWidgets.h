#pragma once
#include <QDialog>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <vector>
#include <opencv2/core.hpp>

class MainWindow;
class PanelSession;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTextEdit;

// The class of every tool panel: a modeless window beside the viewer that
// locks the main window's menus while it is open. Each tool is a family of
// slots (a CreateGUI_ set-up slot and its own slots), defined in
// panels/userWidgets_<family>.cpp. Each family keeps its own block below.
class userWidgets : public QDialog
{
    Q_OBJECT
public:
    userWidgets(MainWindow* parent, bool disableMenus);
    ~userWidgets() override;

    MainWindow* mainWindow = nullptr;
    // Deep copy of the current image at opening (the fade keeps the older
    // step here instead).
    cv::Mat initialImage;
    // The set-up slot's argument: true processes the whole image, false
    // works on a drawn region.
    bool processAllImage = false;
    // What the next computation covers (whole except in region mode, where
    // only Do All covers the whole image).
    bool wholeImage = false;
    // True when the current result covers the whole image.
    bool lastResultWhole = false;
    // 256 for an 8-bit current image, 65536 for a 16-bit one.
    int depthRange = 256;

    // The shared steps of the image panels, made by a family's set-up slot.
    PanelSession* session = nullptr;
    // What a close by the window manager (not by the panel's own buttons)
    // runs first: the family's Cancel or Exit, so no change stays on the
    // image without its undo step.
    std::function<void()> foreignClose;

public slots:
    // ---- Common slots (userWidgets.cpp) ----
    void TextDisplay_MainWindow(const QString& text);
    void Cancel();
    void UpdateInitialScene();
    void UpdateInitialSceneAndCancel();
    void GammaCalculate_Cancel();
    void GammaPreview();
    // The image-arithmetic panel's Cancel, also the white balance's:
    // UpdateInitialSceneAndCancel, then the log pane cleared.
    void AlgebraicOps_Cancel();

    // ---- Gain, offset and gamma (userWidgets_Gamma.cpp) ----
public slots:
    void CreateGUI_GammaAdjust(bool wholeImage);
    void GammaCalculate();
    void GammaCalculateSlider1(int value);
    void GammaCalculate_Sb1(int value);
    void GammaCalculateSlider2(int value);
    void GammaCalculate_Sb2(double value);
    void GammaCalculateSlider3(int value);
    void GammaCalculate_Sb3(int value);
    void GammaOk();
    void GammaReset();
    void GammaDoAll();

public:
    QSlider* gammaSlider = nullptr;
    QSpinBox* gammaValue = nullptr;
    QSlider* gainSlider = nullptr;
    QDoubleSpinBox* gainValue = nullptr;
    QSlider* offsetSlider = nullptr;
    QSpinBox* offsetValue = nullptr;
    // ---- end of gain, offset and gamma ----

    // ---- Undo/redo fade (userWidgets_UndoRedo.cpp) ----
public slots:
    void CreateGUI_UndoRedo(cv::Mat imageBis);
    void UndoRedo_Adjust(int value);
    void UndoRedo_UndoRedo();
    void UndoRedo_Ok();

public:
    QSlider* fadeSlider = nullptr;
    QGroupBox* fadeGroup = nullptr;
    // ---- end of fade ----

    // ---- Working directory (userWidgets_WorkingDirectory.cpp) ----
public slots:
    void CreateGUI_WorkingDirectory();
    void WorkingDirectory_Load();
    void WorkingDirectory_UnLoad();
    void WorkingDirectory_Ok();

public:
    // The folder shown as the current setting.
    QTextEdit* workingDirectoryText = nullptr;
    // ---- end of working directory ----

    // ---- Decoder settings and calibration master panels ----
    // ---- end of decoder settings and calibration master panels ----

    // ---- Settings, information and file panels ----
    // ---- end of settings, information and file panels ----

    // ---- Measurement panels ----
    // ---- end of measurement panels ----

    // ---- Tone panels ----
    // Levels and gamma (userWidgets_Levels.cpp).
public slots:
    void CreateGUI_Levels();
    void Levels_Calculate();
    void Levels_Auto();
    void Levels_User();
    void Levels_WithRoi();
    void Levels_WithRoiCalculate();
    void Levels_LevelChangedSp1(int value);
    void Levels_LevelChangedSp2(int value);
    void Levels_LevelChangedSlider1(int value);
    void Levels_LevelChangedSlider2(int value);
    void LevelsGammaChanged_Sb(int value);
    void LevelsGammaChanged_Slider(int value);
    void Levels_Preview();
    void Levels_Ok();
    void Levels_Reset();

public:
    QRadioButton* levelsAuto = nullptr;
    QRadioButton* levelsUser = nullptr;
    QRadioButton* levelsWithRoi = nullptr;
    QPushButton* levelsDoRoi = nullptr;
    QSpinBox* levelsMinValue = nullptr;
    QSlider* levelsMinSlider = nullptr;
    QSpinBox* levelsMaxValue = nullptr;
    QSlider* levelsMaxSlider = nullptr;
    QSlider* levelsGammaSlider = nullptr;
    QSpinBox* levelsGammaValue = nullptr;
    QLabel* levelsStatus = nullptr;
    // The image without its borders, where AUTO measures and saturation counts.
    cv::Rect levelsInner;
    double levelsInitialSaturation = 0.0;

    // Black and white points (userWidgets_BlackWhitePoint.cpp).
public slots:
    void CreateGUI_BlackWhitePoint();
    void BlackWhitePoint_Black();
    void BlackWhitePoint_White();
    void BlackWhitePoint_MethodChanged();
    void BlackWhitePoint_Preview();
    void BlackWhitePoint_Reset();
    void BlackWhitePoint_Ok();

public:
    QRadioButton* bwMedian = nullptr;
    QRadioButton* bwMean = nullptr;
    QPushButton* bwSetBlack = nullptr;
    QPushButton* bwSetOffset = nullptr;
    QPushButton* bwSetWhite = nullptr;
    QLabel* bwOrLabel = nullptr;
    QSlider* bwWhiteSlider = nullptr;
    // Per plane, blue first (index 0 only for one channel).
    double bwBlack[3] = {0.0, 0.0, 0.0};
    double bwWhite[3] = {255.0, 255.0, 255.0};

    // Automatic white balance (userWidgets_WhiteBalance.cpp).
public slots:
    void CreateGUI_AutoWhiteBalance();
    void AutoWhiteBalance_Calculate();
    void AutoWhiteBalance_SpinBox(int value);
    void AutoWhiteBalance_SpinBoxGain(int value);
    void AutoWhiteBalance_Auto();
    void AutoWhiteBalance_Preview();
    void AutoWhiteBalance_Ok();
    void AutoWhiteBalance_Cancel();

public:
    QSlider* wbStrengthSlider = nullptr;
    QSpinBox* wbStrengthValue = nullptr;
    QSlider* wbBrightnessSlider = nullptr;
    QSpinBox* wbBrightnessValue = nullptr;

    // Local contrast and histogram equalisation (userWidgets_LocalContrast.cpp).
public slots:
    void CreateGUI_EqualizeHistogram(bool equalizeMethod);
    void EqualizeHistogram_Ok();
    void EqualizeHistogram_Calculate();
    void EqualizeHistogram_SpinBox();
    void EqualizeHistogram_Preview();
    void EqualizeHistogram_ValueChanged();
    bool EqualizeHistogram_Adjust(cv::Mat& out);
    void EqualizeHistogram_LoadParameters();
    void EqualizeHistogram_SaveParameters();
    bool EqualizeHistogram_ParametersFromFile_Apply(int count, QVariantList values);
    bool EqualizeHistogram_ParametersFromGUI(QVariantList& values);
    bool EqualizeHistogram_ParametersCreate_Default_File();
    void EqualizeHistogram_SaveLastParameters();
    bool EqualizeHistogram_LoadDefautParameters();

public:
    QRadioButton* contrastLocal = nullptr;
    QRadioButton* contrastEqualize = nullptr;
    QSlider* contrastSlider = nullptr;
    QSpinBox* contrastValue = nullptr;
    QPushButton* contrastLoad = nullptr;
    QPushButton* contrastSave = nullptr;
    // The method's full-strength result for the initial image; empty until
    // a computation needs it.
    cv::Mat contrastProcessed;

    // Gradient reduction (userWidgets_GradientReducer.cpp).
public slots:
    void CreateGUI_GradientReducer();
    void GradientReducer_Ok();
    void GradientReducer_Reset();
    void GradientReducer_Spin1(int value);
    void GradientReducer_Slider1(int value);
    void GradientReducer_Calculate();
    void GradientReducer_Cancel();
    void GradientReducer_GainAdjust();
    void GradientReducer_Preview();

public:
    QSlider* gradientSlider = nullptr;
    QSpinBox* gradientValue = nullptr;
    // "90", "75", "60", "50", "40", "30", "15".
    QRadioButton* gradientSmoothing[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    QDoubleSpinBox* gradientGain = nullptr;
    QCheckBox* gradientBalance = nullptr;
    // The initial image with its longer side at 700 pixels: every preview's input.
    cv::Mat gradientWorking;
    // The last computation's background model per plane and balance offsets.
    cv::Mat gradientModels[3];
    double gradientOffsets[3] = {0.0, 0.0, 0.0};

    // HDR contrast (userWidgets_HighDynamic.cpp).
public slots:
    void CreateGUI_HighDynamic(bool processAllImage = true);
    void HighDynamic_Slider1(int value);
    void HighDynamic_SpinBox1(int value);
    void HighDynamic_Slider5(int value);
    void HighDynamic_SpinBox5(int value);
    void HighDynamic_Slider2(int value);
    void HighDynamic_SpinBox2(int value);
    void HighDynamic_Calculate();
    void HighDynamic_Preview();
    void HighDynamic_DoAll();
    void HighDynamic_Reset();
    void HighDynamic_Ok();
    void HighDynamic_Cancel();
    void HighDynamic_SaveParameters();
    void HighDynamic_LoadParameters();
    void HighDynamic_ParametersFromGUI(QVariantList& values);
    bool HighDynamic_ParametersFromFile_Apply(int nbparams, QVariantList& values);

public:
    QSlider* hdrIntensitySlider = nullptr;
    QSpinBox* hdrIntensityValue = nullptr;
    QSlider* hdrRangeSlider = nullptr;
    QSpinBox* hdrRangeValue = nullptr;
    QSlider* hdrSaturationSlider = nullptr;
    QSpinBox* hdrSaturationValue = nullptr;
    QGroupBox* hdrSaturationBox = nullptr;
    // Fixed at opening: the image's depth and its smallest and largest sample.
    bool hdr16Bits = false;
    double hdrMinimum = 0.0;
    double hdrMaximum = 0.0;
    // ---- end of tone panels ----

    // ---- Colour and channel panels ----
    // ---- end of colour and channel panels ----

    // ---- Filter panels ----
    // Gaussian filter (userWidgets_Gaussian.cpp).
public slots:
    void CreateGUI_GaussianFilter(bool processAllImage = true);
    void GaussianFilter_Calculate();
    void GaussianFilter_Slider();
    void GaussianFilter_SpinBox();
    // Also the Preview of the colour saturation and high dynamic panels.
    void GaussianFilter_Preview();
    void GaussianFilter_DoAll();
    void GaussianFilter_Ok();
    void GaussianFilter_Cancel();

    // Median filter (userWidgets_Median.cpp).
    void CreateGUI_MedianFilter();
    void MedianFilter_Calculate();
    void MedianFilter_Slider(int value);
    // Also the white balance's AutoWhiteBalance_SpinBox: moves pairedSlider.
    void MedianFilter_SpinBox(int value);
    void MedianFilter_Preview();
    void MedianFilter_Ok();

    // Colour-noise filter, opened by its set-up slot (userWidgets_ColorNoise.cpp).
    void CreateGUI_ColorNoiseFilter(bool processAllImage = true);
    void ColorNoiseFilter_Calculate();
    void ColorNoiseFilter_Preview();
    void ColorNoiseFilter_Reset();
    void ColorNoiseFilter_DoAll();
    void ColorNoiseFilter_Ok();
    void ColorNoiseFilter_Cancel();

    // Impulse noise, "One pixel noise" (userWidgets_ImpulseNoise.cpp).
    void CreateGUI_ImpulseNoise(bool processAllImage = true);
    void ImpulseNoise_Calculate();
    void ImpulseNoise_ChannelModified();
    void ImpulseNoise_Preview();
    void ImpulseNoise_Reset();
    void ImpulseNoise_DoAll();
    void ImpulseNoise_Ok();
    void ImpulseNoiser_Cancel();

    // Threshold (userWidgets_Threshold.cpp).
    void CreateGUI_Threshold_Image();
    void ThresholdImage_Calculate();
    void ThresholdImage_Slider();
    void ThresholdImage_Preview();
    void ThresholdImage_Ok();

    // Artifact reduction: inert, opened by its set-up slot; and the empty
    // family beside it (userWidgets_ArtifactReduce.cpp).
    void CreateGUI_ArtifactReduce();
    void ArtifactReduce_Reset();
    void ArtifactReduce_Ok();
    void CreateGUI_ArtefactReducer();
    void ArtefactReducer_Ok();
    void ArtefactReducer_Cancel();

    // Fourier filter (userWidgets_Fourier.cpp).
    void CreateGUI_FourierFilter();
    void FourierFilter_CalculateView();
    void FourierFilter_CalculateViewAddPreset();
    void FourierFilter_FillArea();
    void FourierFilter_Calculate();
    void FourierFilter_Preview();
    void FourierFilter_SaveDFT();
    void FourierFilter_Reset();
    void FourierFilter_Ok();
    // Also the body of the resize panels' Cancel.
    void FourierFilter_Cancel();

    // Star detection (userWidgets_StarDetect.cpp).
    void CreateGUI_StarDetect();
    void StarDetect_Calculate();
    void StarDetect_Slider1();
    void StarDetect_Slider2();
    void StarDetect_MethodChecked();
    // Also the threshold panel's Preview.
    void StarDetect_Preview();
    void StarDetect_Ok();
    void StarDetect_Reset();

public:
    // Shared with the composition panels: the panels' work images.
    cv::Mat firstWorkImage;
    cv::Mat secondWorkImage;
    // The slider MedianFilter_SpinBox moves.
    QSlider* pairedSlider = nullptr;

    QSlider* gaussianSlider = nullptr;
    QDoubleSpinBox* gaussianValue = nullptr;

    QSlider* medianSlider = nullptr;
    QSpinBox* medianValue = nullptr;

    QSlider* colorNoiseSlider = nullptr;

    QSlider* impulseSlider = nullptr;
    QRadioButton* impulseMedian = nullptr;
    QRadioButton* impulseMean = nullptr;
    QRadioButton* impulseMono = nullptr;
    QRadioButton* impulseRed = nullptr;
    QRadioButton* impulseGreen = nullptr;
    QRadioButton* impulseBlue = nullptr;
    QRadioButton* impulseLow = nullptr;
    QRadioButton* impulseHigh = nullptr;

    QSlider* thresholdSlider = nullptr;
    QSpinBox* thresholdValue = nullptr;
    // Binary, Binary inversion, Truncate, Threshold to zero (inversion).
    QRadioButton* thresholdTypes[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    int thresholdLastType = 0;
    double thresholdLastValue = 0.0;

    QSpinBox* artifactLow = nullptr;
    QSpinBox* artifactThickness = nullptr;
    QDoubleSpinBox* artifactSmoothing = nullptr;
    QDoubleSpinBox* artifactBlur = nullptr;
    QSpinBox* artifactMix = nullptr;
    // The two pictures of the contour extraction.
    QPointer<QLabel> artifactGreyWindow;
    QPointer<QLabel> artifactDrawingWindow;

    // The areas to remove, in the spectrum view's coordinates, and the four
    // bands of the chosen preset.
    std::vector<cv::Rect> filledAreas;
    std::vector<cv::Rect> presetAreas;
    // "3 :  Square root", "1 :  Linear x75", "2 :  Linear x25".
    QRadioButton* fourierModes[3] = {nullptr, nullptr, nullptr};
    // "No", "HF1", "HF2", "HF3".
    QRadioButton* fourierPresets[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* fourierSymmetry = nullptr;
    QPushButton* fourierCalculate = nullptr;
    QPushButton* fourierFillArea = nullptr;
    QPushButton* fourierSaveDft = nullptr;

    QRadioButton* starMethods[3] = {nullptr, nullptr, nullptr};
    QSlider* starThresholdSlider = nullptr;
    QSpinBox* starThresholdValue = nullptr;
    QGroupBox* starBlurGroup = nullptr;
    QSlider* starBlurSlider = nullptr;
    QDoubleSpinBox* starBlurValue = nullptr;
    // One channel, 8 bits, stretched: every mask is computed from it.
    cv::Mat starGrey;
    // ---- end of filter panels ----

    // ---- Restoration panels ----
    // ---- end of restoration panels ----

    // ---- Geometry panels ----
    // ---- end of geometry panels ----

    // ---- Editing panels ----
    // ---- end of editing panels ----

    // ---- Composition panels ----
    // ---- end of composition panels ----

    // ---- Stream export panels ----
    // ---- end of stream export panels ----

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    cv::Mat nowImage;
    bool beforeShown = false;
};
