#pragma once
#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>
#include <opencv2/core.hpp>

class MainWindow;
class PanelSession;
class QCheckBox;
class QDoubleSpinBox;
class QDial;
class QGroupBox;
class QLabel;
class QLineEdit;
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
    // Convolution and basic deconvolution by a kernel file
    // (userWidgets_Convolution.cpp).
public slots:
    void CreateGUI_Convolution(bool convolution = true);
    void Convolution_Ok();
    void Convolution_LoadKernel();
    void Convolution_Calculate();
    void ConvolutionPreview();
    void Convolution_MethodConvolution();
    void Convolution_MethodDeConvolution();

public:
    // The loaded kernel, CV_32F of unit sum; empty until a file is accepted.
    cv::Mat convolutionKernel;
    QRadioButton* convolutionRadio = nullptr;
    QRadioButton* deconvolutionRadio = nullptr;
    QGroupBox* regularizationBox = nullptr;
    QSlider* regularizationSlider = nullptr;
    QLineEdit* kernelFileEdit = nullptr;
    QLabel* kernelInfoLabel = nullptr;
    QLabel* kernelPreviewLabel = nullptr;
    QPushButton* loadKernelButton = nullptr;
    QPushButton* calculateButton = nullptr;

    // The line-kernel maker (userWidgets_KernelLine.cpp).
public slots:
    void CreateGUI_KernelLine();
    void KernelLine_Calculate();
    void KernelLine_SpinBoxCalculate(int value);
    void KernelLine_Reset();
    void KernelLine_Save();
    void Kernel_Exit();

public:
    QSpinBox* kernelLineLength = nullptr;
    QDoubleSpinBox* kernelLineAngle = nullptr;

    // The motion-blur reducer (userWidgets_MotionBlur.cpp).
public slots:
    void CreateGUI_MotionBlur(bool processAllImage = true);
    void MotionBlur_Calculate();
    void MotionBlur_SpinDistChanged(int value);
    void MotionBlur_SliderDistChanged(int value);
    void MotionBlur_SpinAngleChanged(int value);
    void MotionBlur_DialAngleChanged(int value);
    void MotionBlur_SpinNoiseChanged(int value);
    void MotionBlur_SliderNoiseChanged(int value);
    void MotionBlur_Preview();
    void MotionBlur_DoAll();
    void MotionBlur_Reset();
    void MotionBlur_Ok();
    void MotionBlur_Cancel();

public:
    QSlider* motionDistanceSlider = nullptr;
    QSpinBox* motionDistance = nullptr;
    QSpinBox* motionAngle = nullptr;
    QDial* motionDial = nullptr;
    QSlider* motionNoiseSlider = nullptr;
    QSpinBox* motionNoise = nullptr;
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
