#pragma once
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <QRect>
#include <QRectF>
#include <functional>
#include <initializer_list>
#include <vector>
#include <opencv2/core.hpp>

class MainWindow;
class PanelSession;
class QCheckBox;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QDial;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTextEdit;
// Measurement panels.
class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QGraphicsView;
class QTableWidget;
class SceneWidget;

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
    // What any close other than the panel's own last step (window manager
    // or code) runs first: the family's Cancel or Exit, so no change stays
    // on the image without its undo step. Ok, Cancel and Exit clear it
    // before they close.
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
    // Decoder settings (userWidgets_Decoder.cpp): how the loaded source is
    // decoded; opens by itself after every stream load.
public slots:
    void CreateGUI_DecodeColors();
    void Colors_Recalculate();
    void Colors_ChangeFitsOrientation();
    void Colors_ChangeNormalizeFactor();
    void Colors_ColorId_HelpFits();
    void Colors_ColorId_OkClose();
    void Colors_ColorId_Abort();
    void Colors_ColorId_LoadVideo();
    void Colors_ColorId_LoadFiles();
    void Colors_ColorId_OpenAnalyze();
    void Colors_ColorId_OpenAnalyzeDS();
    void Colors_ColorId_LoadP();
    void Colors_ColorId_SaveP();
    void Colors_ColorId_MenusForAnalyseRegister();
    void Colors_ColorId_ParametersFromGUI(QVariantList& values);
    bool Colors_ColorId_ParametersFromFile_Apply(int count, QVariantList values);

public:
    // Leaves the open decoder panel as its OK does (before a new source is
    // loaded or the file is closed): one panel at most, none without a file.
    static void Colors_CloseOpenPanels(MainWindow* mainWindow);
    // 1 top-down, 0 bottom-up; written to the setting only when leaving.
    int colorsOrientation = 1;
    // 1, 4, 16 or 64 (a file may give any value from 1 to 64).
    double colorsFactor = 1.0;
    // The colour codes the loaded source accepts.
    QList<int> colorsAllowed;
    // 16-bit SER or FITS data: the factor buttons work.
    bool colorsFactorSource = false;
    QRadioButton* colorsOrientationTopDown = nullptr;
    QRadioButton* colorsOrientationIris = nullptr;
    // Factors 1, 4, 16, 64.
    QList<QRadioButton*> colorsFactorButtons;
    // Codes 1 to 8.
    QList<QRadioButton*> colorsCodeButtons;
    QPushButton* colorsAbort = nullptr;
    QPushButton* colorsRegister = nullptr;
    QPushButton* colorsRegisterDS = nullptr;
    QPushButton* colorsLoadP = nullptr;
    QPushButton* colorsSaveP = nullptr;

    // Master offset, dark and flat (userWidgets_Master.cpp): stack the
    // loaded video or file list into a 16-bit master file.
public slots:
    void CreateGUI_Offset();
    void CreateGUI_Dark();
    void CreateGUI_Flat();
    void LoadVideo_DialogForOffset();
    void LoadVideo_DialogForDarkOrFlat();
    void LoadFiles_DialogForOffset();
    void LoadFiles_DialogForDarkOrFlat();
    void OpenAnotherFile_Dialog();
    void OffsetCalculate();
    void DarkCalculate();
    void FlatCalculate();
    void CancelOffset();
    void CancelDark();
    void CancelFlat();

public:
    QRadioButton* masterMean = nullptr;
    QRadioButton* masterMedian = nullptr;
    QRadioButton* masterSigma = nullptr;
    QDoubleSpinBox* masterSigmaFactor = nullptr;
    QSpinBox* masterCount = nullptr;
    // Above it Calculate asks first: 50, or 100 after a file list was loaded here.
    int masterDefaultCount = 50;
    QCheckBox* masterSelectedOnly = nullptr;
    // Dark and flat: the offset subtracted from every frame (empty: none).
    QLineEdit* masterOffsetName = nullptr;
    cv::Mat masterOffsetImage;
    QLineEdit* masterOutputName = nullptr;
    QComboBox* masterFormat = nullptr;
    // Flat: the mean level in percent of 65535.
    QSpinBox* masterFlatLevel = nullptr;

private:
    void Master_Build(int kind);
    void Master_LoadVideo(bool dropOffset);
    void Master_LoadFiles(bool dropOffset);
    void Master_DropOffset();
    void Master_Calculate(int kind);
    void Master_Cancel();

public:
    // ---- end of decoder settings and calibration master panels ----

    // ---- Settings, information and file panels ----
    // Region-of-interest factor and display scale (userWidgets_RoiFactor.cpp).
public slots:
    void CreateGUI_ROIfactor();
    void ROIfactorChanged();
    void ROI_Ok();
    void ROI_Cancel();
    void CreateGUI_DisplayScale();
    void DisplayScale_SpinBox(int value);
    void DisplayScale_Slider(int value);
    void DisplayScale_Ok();
    void DisplayScale_Cancel();
    // Release notes, about and test object (userWidgets_About.cpp).
    void CreateGUI_WhatIsNew();
    void CreateGUI_VersionAndContact();
    void CreateGUI_TestPlanet();
    // Channels to files (userWidgets_SplitRGB.cpp).
    void CreateGUI_RGBsplit();
    void RGBsplit();
    // Video export and compaction (userWidgets_VideoExport.cpp).
    void CreateGUI_VideoToVideo();
    void VideoToVideoCalculate();
    void CreateGUI_CompactVideo();
    void CompactVideoCalculate();
    void ROI_orNot();
    // File and video information (userWidgets_FileInfo.cpp).
    void CreateGUI_ImageInformations();

public:
    int roiFactorAtOpening = 100;
    int roiFactorChosen = 100;
    // 60, 100, 200, 400 top to bottom.
    QRadioButton* roiFactorButtons[4] = {};
    double displayScaleAtOpening = 1.0;
    QSlider* displayScaleSlider = nullptr;
    QSpinBox* displayScaleSpin = nullptr;
    // The four suffix sets of the split, top to bottom.
    QRadioButton* splitSuffixButtons[4] = {};
    // Export and compaction: the range, the crop, the factor and the output.
    QSpinBox* exportFirst = nullptr;
    QSpinBox* exportLast = nullptr;
    QCheckBox* exportCrop = nullptr;
    QDoubleSpinBox* exportFactor = nullptr;
    QLineEdit* exportName = nullptr;
    QComboBox* exportFormat = nullptr;
    QCheckBox* exportApplyViewer = nullptr;
    QCheckBox* exportSelectedOnly = nullptr;
    QSpinBox* compactGroup = nullptr;
    QCheckBox* compactMean = nullptr;
    QCheckBox* compactMultiply = nullptr;
    QCheckBox* compact16 = nullptr;
    // Kept by ROI_orNot.
    bool cropFlag = false;
    cv::Rect cropRect;
    QTextEdit* informationText = nullptr;
    // ---- end of settings, information and file panels ----

    // ---- Measurement panels ----
    // They change no image, keep no initial copy and leave through their
    // Exit, which puts back the scene's drawing mode.

    // Apparent size, sampling and angle of a drawn line
    // (userWidgets_AngleDistance.cpp).
public slots:
    void CreateGUI_AngleDistance();
    void AngleDistanceCalculate();
    void AngleDistanceChecked();
    void AngleDistance_CopyOut();
    void AngleDistance_Exit();

public:
    QDoubleSpinBox* angleSampling = nullptr;
    QDoubleSpinBox* angleScale = nullptr;
    QDoubleSpinBox* angleApparentSize = nullptr;
    QCheckBox* angleKnown = nullptr;
    QLineEdit* angleLength = nullptr;
    QLineEdit* angleDX = nullptr;
    QLineEdit* angleDY = nullptr;
    QLineEdit* angleAngle = nullptr;
    QPushButton* angleCopyTo = nullptr;
    // Apparent size, sampling, DY, DX, length, angle of the last measure.
    QList<double> angleResults;

    // Pixel statistics of the image or the region (userWidgets_Statistics.cpp).
public slots:
    void CreateGUI_Statistics();
    void Statistics_Calculate();
    void Statistics_Display(uint pixels, cv::Scalar mean, cv::Scalar median, cv::Scalar stdDev, cv::Scalar min,
                            cv::Scalar max, cv::Scalar integral);
    void Statistics_DisplayClear();
    void Statistics_CopyTo();
    void Statistics_Exit();

public:
    QTableWidget* statisticsTable = nullptr;
    QLabel* statisticsSize = nullptr;
    // The image measured last had more than one channel.
    bool statisticsColour = false;

    // A camera sensor's field over the image (userWidgets_CameraField.cpp).
public slots:
    void CreateGUI_CameraField();
    void CameraField_Position();
    void CameraField_Draw();
    void CameraField_SliderAngle(int value);
    void CameraField_SpinBoxAngle(double value);
    void CameraField_ModeRect();
    void CameraField_ModeCercle();
    void CameraField_DisplayImageField();
    void CameraField_SaveAs();
    void CameraField_Reset();
    void CameraField_Exit();

public:
    QRadioButton* fieldRect = nullptr;
    QRadioButton* fieldCircle = nullptr;
    QDoubleSpinBox* fieldSampling = nullptr;
    QSpinBox* fieldWidth = nullptr;
    QSpinBox* fieldHeight = nullptr;
    QSpinBox* fieldDX = nullptr;
    QSpinBox* fieldDY = nullptr;
    QSlider* fieldAngleSlider = nullptr;
    QDoubleSpinBox* fieldAngle = nullptr;
    QLineEdit* fieldImageLine = nullptr;
    QLineEdit* fieldFieldLine = nullptr;
    QPushButton* fieldSaveAs = nullptr;
    int fieldDefaultWidth = 100;
    int fieldDefaultHeight = 100;
    // The outline of the last rectangular field (closed: the first corner
    // again at the end), empty when none; the square of the last circle.
    QVector<QPointF> fieldPolygon;
    QRectF fieldCircleBox;
    // The position double-clicked last; (-1, -1) before any.
    QPointF fieldCentre{-1, -1};

    // Star FWHM and aperture photometry (userWidgets_StarTest.cpp).
public slots:
    void CreateGUI_StarTest();
    void StarTest_Calculate();
    void StarTest_ResetLevel();
    void StartTest_ChangeStep();
    void StartTest_ModeFWHM();
    void StartTest_ModeCircleOnly();
    void StarTest_CopyTo();
    void StarTest_Cancel();

public:
    QRadioButton* starFWHM = nullptr;
    QRadioButton* starCircle = nullptr;
    QRadioButton* starStepX4 = nullptr;
    QSpinBox* starLevel = nullptr;
    QDoubleSpinBox* starCalMagnitude = nullptr;
    QSpinBox* starCalIntensity = nullptr;
    QLabel* starSaturation = nullptr;
    QLabel* starTargetCaption = nullptr;
    QLineEdit* starMagnitude = nullptr;
    QLineEdit* starFwhmX = nullptr;
    QLineEdit* starFwhmY = nullptr;
    QLineEdit* starAngle = nullptr;
    QLineEdit* starTargetSum = nullptr;
    QLineEdit* starSkyPixels = nullptr;
    QLineEdit* starSkyMean = nullptr;
    // 0 none, 1 circle photometry, 2 star measure.
    int starResultKind = 0;
    double starResultX = 0;
    double starResultY = 0;

    // Live intensity profile along a drawn line (userWidgets_SliceIntensity.cpp).
public slots:
    void CreateGUI_SliceIntensity();
    bool SliceIntensity_GetData(cv::Point& p1, cv::Point& p2, cv::Mat& profile);
    void SliceIntensity_Calculate();
    void SliceIntensity_Reset();
    void SliceIntensity_MouseMoved(QPointF position);
    void SliceIntensity_MouseDoubleClicked(QPointF position);
    void SliceIntensity_SaveDataToFile();
    void SliceIntensity_Exit();

public:
    QGraphicsView* sliceView = nullptr;
    SceneWidget* sliceScene = nullptr;
    // The graph's cursor line; null while no profile is shown.
    QGraphicsLineItem* sliceCursor = nullptr;
    QSpinBox* sliceWidth = nullptr;
    QComboBox* sliceRange = nullptr;
    QSpinBox* sliceOffset = nullptr;
    QCheckBox* sliceAxes = nullptr;
    QRadioButton* sliceMono = nullptr;
    QRadioButton* sliceRGB = nullptr;
    QLabel* sliceValue = nullptr;
    QLabel* slicePosition = nullptr;
    // 1 x N: one plane, or three in blue-green-red order; empty until a
    // profile of two points or more was shown.
    cv::Mat sliceProfile;
    // The plotting area in graph-scene coordinates.
    QRect sliceGraph{40, 40, 400, 256};
    // The graph's items, kept from one redraw to the next.
    QGraphicsRectItem* sliceFrame = nullptr;
    std::vector<QGraphicsPathItem*> slicePaths;
    std::vector<QGraphicsLineItem*> sliceLines;
    std::vector<QGraphicsSimpleTextItem*> sliceTexts;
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
    // Hue, saturation and lightness (userWidgets_HueSaturation.cpp).
public slots:
    void CreateGUI_HueSaturation(bool processAllImage = true);
    void HueSaturation_Slider1(int value);
    void HueSaturation_Slider2(int value);
    void HueSaturation_Slider3(int value);
    void HueSaturation_Spin1(int value);
    void HueSaturation_Spin2(int value);
    void HueSaturation_Spin3(int value);
    void HueSaturation_Calculate();
    void HueSaturation_Preview();
    void HueSaturation_DoAll();
    void HueSaturation_Reset();
    void HueSaturation_Ok();
    void HueSaturation_Cancel();

public:
    QSlider* hueSlider = nullptr;
    QSlider* hueSaturationSlider = nullptr;
    QSlider* hueLightnessSlider = nullptr;
    QSpinBox* hueSpin = nullptr;
    QSpinBox* hueSaturationSpin = nullptr;
    QSpinBox* hueLightnessSpin = nullptr;

    // Brightness and colour balance (userWidgets_BrightnessColors.cpp).
public slots:
    void CreateGUI_BrightnessColors(bool processAllImage = true);
    void BrightnessColors_SliderChanged();
    void BrightnessColors_SpChanged();
    void BrightnessColors_Calculate();
    void BrightnessColors_Preview();
    void BrightnessColors_DoAll();
    void BrightnessColors_Reset();
    void BrightnessColors_Ok();
    void BrightnessColors_Cancel();

public:
    QSlider* greenRedSlider = nullptr;
    QSlider* yellowBlueSlider = nullptr;
    QSlider* brightnessSlider = nullptr;
    QSpinBox* greenRedSpin = nullptr;
    QSpinBox* yellowBlueSpin = nullptr;
    QSpinBox* brightnessSpin = nullptr;

    // Colour saturation, colour noise and gain (userWidgets_ColorSaturation.cpp).
public slots:
    void CreateGUI_ColorSaturation(bool processAllImage = true);
    void ColorSaturation_Slider3();
    void ColorSaturation_DoubleSpinBox3();
    void ColorSaturation_Slider();
    void ColorSaturation_SpinBox();
    void ColorSaturation_Slider2();
    void ColorSaturation_SpinBox2();
    void ColorSaturation_Calculate();
    void ColorSaturation_Preview();
    void ColorSaturation_DoAll();
    void ColorSaturation_Reset();
    void ColorSaturation_Ok();
    void ColorSaturation_Cancel();

public:
    QSlider* saturationFilterSlider = nullptr;
    QDoubleSpinBox* saturationFilterSpin = nullptr;
    QSlider* saturationSlider = nullptr;
    QSpinBox* saturationSpin = nullptr;
    QSlider* saturationGainSlider = nullptr;
    QSpinBox* saturationGainSpin = nullptr;

    // Mono to RGB, RGB to mono and the channel swap (userWidgets_ChannelLayout.cpp).
public slots:
    void CreateGUI_MonoToRGB();
    void MonoToRGB_Ok();
    void MonoToRGB_Exit();
    void CreateGUI_RGBtoMono();
    void RGBtoMonoCalculate();
    void RGBtoMonoPreview();
    void RGBtoMonoReset();
    void RGBtoMonoOk();
    void RGBtoMonoExit();
    void CreateGUI_SwapChannels(cv::Mat image);
    void RGBSwapCalculate();
    void RGBSwapOk();

public:
    QDoubleSpinBox* monoRedFactor = nullptr;
    QDoubleSpinBox* monoGreenFactor = nullptr;
    QDoubleSpinBox* monoBlueFactor = nullptr;
    QCheckBox* monoNormalize = nullptr;
    QList<QRadioButton*> swapOrders;
    // The red, green and blue planes of the image the swap panel was given.
    cv::Mat swapRed, swapGreen, swapBlue;

    // Bit depth (userWidgets_ConvertDepth.cpp).
public slots:
    void CreateGUI_ConvertDepth();
    void ConvertDepthOk();

public:
    QList<QRadioButton*> depthChoices;

    // False colours (userWidgets_FalseColors.cpp).
public slots:
    void CreateGUI_FalseColors();
    void FalseColors_Ok();
    void FalseColors_Calculate();
    void FalseColors_Cancel();

public:
    QSpinBox* falseColorsModel = nullptr;
    // The 8-bit source of the mapping, and whether it was made from 16 bits.
    cv::Mat falseColorsWork;
    bool falseColorsConverted = false;

    // Channel views (userWidgets_ViewChannels.cpp).
public slots:
    void CreateGUI_SplitViewChannels_LRGB();
    void ViewChannelsCalculate();
    void ViewChannels_LRGB_SaveAs();
    void ViewChannelsClose();

public:
    // Luminance, red, green, blue, RGB.
    QList<QRadioButton*> viewChannelButtons;
    QPushButton* viewChannelsSaveAs = nullptr;
    int viewChannelsColorId = 0;

    // Colour-channel alignment (userWidgets_AlignChannels.cpp).
public slots:
    void CreateGUI_AlignChannels(bool wholeImageAllowed = true);
    void AlignChannelsCalculate();
    void AlignChannelsAuto();
    void AlignChannelsDoAll();
    void AlignChannelsReset();
    void AlignChannelsOk();
    void AlignChannels_Cancel();
    void AlignChannelsChangeAlignmentR1();
    void AlignChannelsChangeAlignmentR2();
    void AlignChannelsChangeAlignmentR3();
    void AlignChannelsChangeAlignmentR4();
    void AlignChannelsChangeAlignmentR5();
    void AlignChannelsChangeAlignmentB1();
    void AlignChannelsChangeAlignmentB2();
    void AlignChannelsChangeAlignmentB3();
    void AlignChannelsChangeAlignmentB4();
    void AlignChannelsChangeAlignmentB5();

public:
    QDoubleSpinBox* alignRedX = nullptr;
    QDoubleSpinBox* alignRedY = nullptr;
    QDoubleSpinBox* alignBlueX = nullptr;
    QDoubleSpinBox* alignBlueY = nullptr;
    QSpinBox* alignShiftMax = nullptr;
    QDoubleSpinBox* alignMoveStep = nullptr;
    QPushButton* alignAuto = nullptr;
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

    // Richardson-Lucy and Wiener deconvolution with a PSF from the model, a
    // file or a drawn region; the twins share one body per step
    // (userWidgets_Deconvolution.cpp).
public slots:
    void CreateGUI_Deconvolution_RLucy();
    void Deconvolution_RLucy_Initialize();
    void Deconvolution_RLucy_Mode();
    void Deconvolution_RLucy_LoadKernel(QString fileName = QString());
    void Deconvolution_RLucy_Select();
    void Deconvolution_RLucy_Calculate();
    void Deconvolution_RLucy_DoAll();
    void Deconvolution_RLucy_Preview();
    void Deconvolution_RLucy_Ok();
    void Deconvolution_RLucy_Cancel();
    void Deconvolution_RLucy_Reset();
    void Deconvolution_RLucy_LoadFile();
    void Deconvolution_RLucy_SavePsf();
    void Deconvolution_RLucy_LoadParameters();
    void Deconvolution_RLucy_SaveParameters();
    void Deconvolution_RLucy_SliderIterations(int value);
    void Deconvolution_RLucy_SpinBoxIterations(int value);
    void Deconvolution_RLucy_FactorChanged();
    void Deconvolution_RLucy_DoubleSpinBox2_SetColor();
    void Deconvolution_RLucy_DoubleSpinBox3_SetColor();
    void Deconvolution_RLucy_DoubleSpinBox4_SetColor();
    bool Deconvolution_RLucy_ParametersFromGUI(QVariantList& values);
    bool Deconvolution_RLucy_ParametersFromFile_Apply(int count, QVariantList values);
    bool Deconvolution_RLucy_ParametersCreate_Default_File();
    bool Deconvolution_RLucy_LoadDefautParameters();
    void Deconvolution_RLucy_SaveLastParameters();

    void CreateGUI_Deconvolution_Wiener();
    void Deconvolution_Wiener_Initialize();
    void Deconvolution_Wiener_Mode();
    void Deconvolution_Wiener_LoadKernel(QString fileName = QString());
    void Deconvolution_Wiener_Select();
    void Deconvolution_Wiener_Calculate();
    void Deconvolution_Wiener_DoAll();
    void Deconvolution_Wiener_Preview();
    void Deconvolution_Wiener_Ok();
    void Deconvolution_Wiener_Cancel();
    void Deconvolution_Wiener_Reset();
    void Deconvolution_Wiener_LoadFile();
    void Deconvolution_Wiener_SavePsf();
    void Deconvolution_Wiener_LoadParameters();
    void Deconvolution_Wiener_SaveParameters();
    void Deconvolution_Wiener_SliderNoiseFactor(int value);
    void Deconvolution_Wiener_SpinBoxNoiseFactor(int value);
    void Deconvolution_Wiener_DoubleSpinBox2_SetColor();
    void Deconvolution_Wiener_DoubleSpinBox3_SetColor();
    bool Deconvolution_Wiener_ParametersFromGUI(QVariantList& values);
    bool Deconvolution_Wiener_ParametersFromFile_Apply(int count, QVariantList values);
    bool Deconvolution_Wiener_ParametersCreate_Default_File();
    bool Deconvolution_Wiener_LoadDefautParameters();
    void Deconvolution_Wiener_SaveLastParameters();

public:
    // Which twin this panel is.
    bool deconvolutionWiener = false;
    // The prepared PSF, one channel CV_32F (Richardson-Lucy: stretched to
    // 0..1, Wiener: unit sum); empty while none is loaded.
    cv::Mat psfImage;
    // The last PSF file read (full path).
    QString psfFileName;
    // The image was 8-bit and is 16-bit while the panel is open.
    bool convertedTo16Bit = false;
    QDoubleSpinBox* psfSizeBox = nullptr;
    QRadioButton* psfModelRadio = nullptr;
    QRadioButton* psfFileRadio = nullptr;
    QRadioButton* psfRegionRadio = nullptr;
    QPushButton* loadPsfButton = nullptr;
    QPushButton* selectPsfButton = nullptr;
    QPushButton* savePsfButton = nullptr;
    QPushButton* openFileButton = nullptr;
    QPushButton* loadParametersButton = nullptr;
    QPushButton* saveParametersButton = nullptr;
    QLineEdit* psfLoadedEdit = nullptr;
    QLabel* psfInfoLabel = nullptr;
    QLabel* psfPictureLabel = nullptr;
    QDoubleSpinBox* deconvolutionNoise = nullptr;
    QDoubleSpinBox* deconvolutionGain = nullptr;
    QCheckBox* rlReduceArtifacts = nullptr;
    QDoubleSpinBox* rlFactor = nullptr;
    QSlider* rlIterationsSlider = nullptr;
    QSpinBox* rlIterations = nullptr;
    QSlider* wienerNoiseFactorSlider = nullptr;
    QSpinBox* wienerNoiseFactor = nullptr;
    // ---- end of restoration panels ----

    // ---- Geometry panels ----
    // Whole-image geometry (userWidgets_Geometry.cpp): the flow the resize,
    // crop, rotate, translate, binning, duplication and frame panels share.
public:
    // Computes from initialImage into the current image: refused (the line,
    // OK off) when a predicted size is larger than initialImage and above
    // 250 Mpixels; then size information, scene fit, display, OK on. An
    // exception logs "MEMORY ERROR :  in <slot>" and changes nothing. False
    // when refused, failed or thrown.
    bool Geometry_Show(const char* slot, const std::function<bool(const cv::Mat&, cv::Mat&)>& compute,
                       const cv::Size& predicted = cv::Size(), const QString& tooLargeLine = QString());
    // The set-up every geometry panel starts with: a session (window, OK
    // role), the deep initial copy, the reduced context menu.
    void Geometry_SetUp(const QSize& size, const QString& title, QPushButton* ok);
    // True when the last Geometry_Show showed its result (an Ok that
    // recomputes commits nothing otherwise).
    bool geometryShown = false;
    // The checked method's OpenCV interpolation code (1 when none).
    int Geometry_InterpolationCode(const QList<QRadioButton*>& methods) const;

    // Resize by factors and to a size (userWidgets_Resize.cpp).
public slots:
    void CreateGUI_Resize();
    void ResizeSpinBox1Changed();
    void ResizeSpinBox2Changed();
    void ResizeWithPreset();
    void Resize_Proportions();
    void ResizeCalculate();
    void ResizeOk();
    void Resize_Cancel();
    void CreateGUI_Resize_WxH();
    void ResizeWxH_SpinBox1Changed(int value);
    void ResizeWxH_SpinBox2Changed(int value);
    void ResizeWxH_Proportions();
    void ResizeWxH_Calculate();
    void ResizeWxH_Ok();
    void ResizeWxH_Cancel();

public:
    QList<QRadioButton*> resizeMethods;
    QDoubleSpinBox* resizeX = nullptr;
    QDoubleSpinBox* resizeY = nullptr;
    QCheckBox* resizeProportions = nullptr;
    QLabel* resizeNewWidth = nullptr;
    QLabel* resizeNewHeight = nullptr;
    QPushButton* resizeCompute = nullptr;
    QSpinBox* resizeWidth = nullptr;
    QSpinBox* resizeHeight = nullptr;
    // The size at opening (the title, the proportions, "unchanged").
    int geometryW0 = 0;
    int geometryH0 = 0;

    // Four limits counted from 1 and inclusive, shared by crop and copy
    // (userWidgets_Crop.cpp): limits and rectangle, and the frame drawn.
public:
    void Limits_BuildBoxes(int step);
    cv::Rect Limits_Rect() const;
    void Limits_Set(const cv::Rect& rect);
    // The rectangle and its two centre lines, one screen pixel wide.
    void Limits_DrawFrame(const cv::Rect& rect, const QColor& pen = QColor(50, 200, 255),
                          const QColor& fill = QColor(50, 200, 255, 20));
    QSpinBox* limitFirstRow = nullptr;
    QSpinBox* limitLastRow = nullptr;
    QSpinBox* limitFirstColumn = nullptr;
    QSpinBox* limitLastColumn = nullptr;

    // Crop (userWidgets_Crop.cpp).
public slots:
    void CreateGUI_Crop();
    void CropDisplaySize();
    void CropChangeStep(int step);
    void CropRealTime();
    void CropCalculate();
    void CropReset();
    void CropOk();

public:
    QSpinBox* cropStep = nullptr;
    QLabel* cropSize = nullptr;
    QPushButton* cropCompute = nullptr;
    QPushButton* cropUndo = nullptr;
    int cropInitialStep = 1;
    // True while the current image shows a crop smaller than the opening.
    bool cropShown = false;

    // Rotate (userWidgets_Rotate.cpp).
public slots:
    void CreateGUI_Rotate();
    void RotateOrNot();
    void RotateWithSlider(int value);
    void RotateWithSpBox(double value);
    void RotateSet5();
    void RotateSet6();
    void RotateSet7();
    void RotateSet8();
    void RotateSet9();
    void RotateSet10();
    void RotateSet11();
    void RotateSet12();
    void RotateSet13();
    void RotateCalculate();
    void RotateReset();
    void RotateOk();

public:
    // "180°", "90° Clockwise", "90° AntiClockwise", the two mirrors, "Arbitrary".
    QList<QRadioButton*> rotateOperations;
    QSlider* rotateSlider = nullptr;
    QDoubleSpinBox* rotateAngle = nullptr;
    QCheckBox* rotateIncreaseArea = nullptr;
    QSpinBox* rotateFill = nullptr;

    // Translate (userWidgets_Translate.cpp).
public slots:
    void CreateGUI_Translate();
    void Translate_ValueChanged();
    void TranslateCalculate();
    void TranslateReset();
    void TranslateOk();

public:
    QDoubleSpinBox* translateDx = nullptr;
    QDoubleSpinBox* translateDy = nullptr;
    QSpinBox* translateFill = nullptr;
    QPushButton* translateCompute = nullptr;
    QPushButton* translateReset = nullptr;

    // Binning or mean of pixels (userWidgets_Binning.cpp).
public slots:
    void CreateGUI_Binning();
    void BinningFactorChanged();
    void BinningCalculate();
    void BinningOk();
    void BinningCancel();

public:
    QRadioButton* binningSum = nullptr;
    QRadioButton* binningMean = nullptr;
    QSpinBox* binningFactor = nullptr;
    QCheckBox* binningTo16 = nullptr;
    QLabel* binningNewWidth = nullptr;
    QLabel* binningNewHeight = nullptr;

    // Pixel duplication (userWidgets_DuplicatePixels.cpp).
public slots:
    void CreateGUI_DuplicatePixels();
    void DuplicateResizeSpinBox1Changed();
    void DuplicateResizeSpinBox2Changed();
    void DuplicateResizeConstraint();
    void DuplicatePixelsCalculate();
    void DuplicatePixelsOK();

public:
    QSpinBox* duplicateX = nullptr;
    QSpinBox* duplicateY = nullptr;
    QCheckBox* duplicateFree = nullptr;
    QLabel* duplicateNewWidth = nullptr;
    QLabel* duplicateNewHeight = nullptr;

    // Working area (userWidgets_WorkingArea.cpp).
public slots:
    void CreateGUI_WorkingArea();
    void WorkingArea_DisplaySize();
    void WorkingArea_Replicate();
    void WorkingAreaCalculate();
    void WorkingAreaReset();
    void WorkingAreaOk();

public:
    // Ids 1, 3, 5, 7, 9: the corner the area grows towards (5: all sides).
    QButtonGroup* workingDirection = nullptr;
    QSpinBox* workingWidth = nullptr;
    QSpinBox* workingHeight = nullptr;
    QSpinBox* workingFill = nullptr;
    QCheckBox* workingReplicate = nullptr;
    QLabel* workingNewSize = nullptr;
    QPushButton* workingReset = nullptr;

    // Rotate by a drawn line (userWidgets_RotateWithLine.cpp).
public slots:
    void CreateGUI_RotateWithLine();
    void RotateWithLineAfterDrawn();
    void RotateWithLine();
    void RotateWithLineCalculate();
    void RotateWithLineReset();
    void RotateWithLineOk();
    void RotateWithLine_Cancel();

public:
    QLabel* lineHint = nullptr;
    QRadioButton* lineHorizontal = nullptr;
    QRadioButton* lineVertical = nullptr;
    QSpinBox* lineFill = nullptr;
    QCheckBox* lineIncreaseArea = nullptr;
    QPushButton* lineReset = nullptr;
    // Degrees clockwise, found from the last line.
    double lineAngle = 0.0;
    bool lineRotated = false;

    // Photo frame (userWidgets_AddFrame.cpp).
public slots:
    void CreateGUI_AddFrame();
    void AddFrame_Apply();
    void AddFrame_Reset();
    void AddFrame_Ok();

public:
    QComboBox* frameModel = nullptr;
    QSpinBox* frameInner = nullptr;
    QSpinBox* frameMiddle = nullptr;
    QSpinBox* frameOuter = nullptr;
    QSpinBox* frameArea = nullptr;
    QRadioButton* frameTop = nullptr;
    QRadioButton* frameBottom = nullptr;
    QSpinBox* frameFactor = nullptr;
    // Inner, middle, outer widths chosen at opening (Reset's).
    int frameDefaults[3] = {6, 3, 10};

    // Copy the image or a region into the copy buffer (userWidgets_Crop.cpp).
public slots:
    void CreateGUI_SelectRoi();
    void SelectRoiDisplaySize();
    void SelectRealTime();
    void SelectAll();
    void SelectROI_OK();
    void SelectRoi_Cancel();

public:
    QSpinBox* copyStep = nullptr;
    QLabel* copySize = nullptr;
    // ---- end of geometry panels ----

    // ---- Editing panels ----
    // Fill and set value (userWidgets_Fill.cpp).
public slots:
    void CreateGUI_FillAll();
    void FillAll_SpinBox();
    void FillAll_Calculate();
    void FillAll_Ok();
    void CreateGUI_FillConstant();
    void FillConstant_Calculate();
    void FillConstant_Ok();
    void FillConstant_Cancel();

    // Added noise (userWidgets_AddNoise.cpp).
    void CreateGUI_AddNoise(bool processAllImage);
    void AddNoise_Calculate();
    void AddNose_Preview();
    void AddNoise_DoAll();
    void AddNoise_Ok();
    void AddNoise_Cancel();

    // Image arithmetic (userWidgets_AlgebraicOps.cpp).
    void CreateGUI_AlgebraicOps(bool was8bits);
    void AlgebraicOps_Calculate();
    void AlgebraicOps_Ok();
    void AlgebraicOps_Reset();
    void AlgebraicOps_LoadUnloadFile();
    void AlgebraicOps_Modify();

    // Drawing (userWidgets_Drawing.cpp).
    void CreateGUI_Drawing();
    void Drawing_ModeChanged();
    void Drawing_RectApply();
    void Drawing_EllipseApply();
    void Drawing_LineApply();
    void Drawing_PixelApply();
    void Drawing_SpinBoxValChanged();
    void Drawing_SpinBoxValChangedOpacity(int value);
    void Drawing_SliderValChangedOpacity(int value);
    void Drawing_SelectedColor();
    void Drawing_UndoLast();
    void Drawing_Reset();
    void Drawing_Ok();
    void Drawing_Cancel();
    void ReverseQtLine(QLineF& line);

    // Clone stamp (userWidgets_CloneStamp.cpp).
    void CreateGUI_CloneStamp();
    void CloneStamp_GetArea();
    void CloneStamp_ApplyArea();
    void CloneStamp_MouseMoved();
    void CloneStamp_StampFix();
    void CloneStamp_StampMove();
    void CloneStamp_SizeChangedSlider1(int value);
    void CloneStamp_SizeChangedSpinBox1(double value);
    void CloneStamp_Ok();
    void CloneStamp_Reset();
    void CloneStamp_UndoLast();
    void CloneStamp_Cancel();
    void CloneStamp_Repaint();

public:
    // The drawing and clone-stamp panels leave the scene alike: resting
    // drawing mode, its connections to the panel removed, the view of the
    // last region released.
    void DrawnRegion_LeaveScene();

    QSlider* fillSlider = nullptr;
    QSpinBox* fillValue = nullptr;
    QDoubleSpinBox* noiseDeviation = nullptr;
    QSpinBox* noiseMean = nullptr;
    QCheckBox* noiseMonochrome = nullptr;
    // Addition, Substraction, Multiplication, Division, Absolute Difference.
    QRadioButton* algebraMethods[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QRadioButton* algebraWithFile = nullptr;
    QRadioButton* algebraWithValue = nullptr;
    QDoubleSpinBox* algebraValue = nullptr;
    QDoubleSpinBox* algebraFactor = nullptr;
    QPushButton* algebraLoad = nullptr;
    QLineEdit* algebraFileName = nullptr;
    QPushButton* algebraOk = nullptr;
    QPushButton* algebraCalculate = nullptr;
    QGroupBox* algebraFileGroup = nullptr;
    bool algebraEightBits = true;
    // The operands of the file operations, in float, made once at loading.
    cv::Mat algebraFloatInitial;
    cv::Mat algebraFloatFile;

    // "Rect ", "Circle ", "Ellipse ", "Line ", "Pixel ".
    QRadioButton* drawModes[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QSpinBox* drawRed = nullptr;
    QSpinBox* drawGreen = nullptr;
    QSpinBox* drawBlue = nullptr;
    QSlider* drawOpacitySlider = nullptr;
    QSpinBox* drawOpacity = nullptr;
    QSpinBox* drawWidth = nullptr;
    QComboBox* drawArrow = nullptr;
    QCheckBox* drawSnap = nullptr;
    QGroupBox* drawLineGroup = nullptr;
    QPushButton* drawOk = nullptr;
    // Shared with the clone stamp: the current image's pixels under the last
    // shape or stamp (a view, no copy) and their copy from before it.
    cv::Mat regionView;
    cv::Mat regionBackup;
    // The next application is a new shape and takes its own backup.
    bool drawNewShape = true;
    cv::Rect drawRememberedRect;
    // 1 for 8 bits, 257 otherwise.
    int drawLevel = 1;

    QSlider* cloneSizeSlider = nullptr;
    QDoubleSpinBox* cloneSize = nullptr;
    QSlider* cloneOpacity = nullptr;
    QSlider* cloneHardness = nullptr;
    QRadioButton* cloneCircle = nullptr;
    QRadioButton* cloneSquare = nullptr;
    QRadioButton* cloneFixed = nullptr;
    QRadioButton* cloneRelative = nullptr;
    QPushButton* cloneOk = nullptr;
    // The square of the clone size around the source point, clipped.
    cv::Rect cloneSourceArea;
    QPointF cloneSourcePoint{-1, -1};
    QPointF cloneLastTarget{-1, -1};
    // Relative mode: the first stamp's place minus the source point.
    QPointF cloneOffset{-1, -1};
    bool cloneOffsetSet = false;
    double cloneLargestSide = 0;

    // Text and frame (userWidgets_AddText.cpp).
public slots:
    void CreateGUI_AddText();
    void AddText_WriteTextAndFrame();
    void AddText_Position();
    void AddText_ButtonMoveChannelUp();
    void AddText_ButtonMoveChannelLeft();
    void AddText_ButtonMoveChannelReset();
    void AddText_ButtonMoveChannelRight();
    void AddText_ButtonMoveChannelDown();
    void AddText_ChooseFont();
    void AddText_SelectedColor();
    void AddText_ClearText();
    void AddText_ClearFrame();
    void AddText_BatchDialog();
    void AddText_Ok();
    void AddText_Cancel();

public:
    // Where the text was painted last, clipped to the image; empty when
    // nothing is painted.
    cv::Rect textRect;
    QFont textFont;
    QSpinBox* addTextTop = nullptr;
    QSpinBox* addTextBottom = nullptr;
    QSpinBox* addTextSide = nullptr;
    QSpinBox* addTextFill = nullptr;
    QPlainTextEdit* addTextPane = nullptr;
    QLabel* addTextFamily = nullptr;
    QSpinBox* addTextSize = nullptr;
    QSpinBox* addTextRed = nullptr;
    QSpinBox* addTextGreen = nullptr;
    QSpinBox* addTextBlue = nullptr;
    QRadioButton* addTextLeft = nullptr;
    QRadioButton* addTextCenter = nullptr;
    QRadioButton* addTextRight = nullptr;
    QSpinBox* addTextX = nullptr;
    QSpinBox* addTextY = nullptr;
    QPushButton* addTextOk = nullptr;
    // ---- end of editing panels ----

    // ---- Composition panels ----
    // Shared by the composition panels and the new-image panel
    // (userWidgets_Composition.cpp): inputs loaded into the panel, the
    // result in the current image, saved as a file, no undo step.
public slots:
    // Unloads everything in the main window and closes the panel.
    void LRGB2RGB_Exit();
    // Bit 0: firstWorkImage holds pixels, bit 1: secondWorkImage does.
    int LColorToRGB_TestWhichFilesAreLoaded();
    // m has the rows, columns and depth of firstWorkImage, else of
    // secondWorkImage; false when both are empty.
    bool CompatibilitySizeAndDepth_Mat(const cv::Mat& m);

public:
    QLineEdit* composeFiles[4] = {nullptr, nullptr, nullptr, nullptr};
    QPushButton* composeSave = nullptr;
    QGroupBox* composeMovePad = nullptr;
    QDoubleSpinBox* composeStep = nullptr;
    QDoubleSpinBox* composeGain = nullptr;
    QDoubleSpinBox* composeDx = nullptr;
    QDoubleSpinBox* composeDy = nullptr;
    // Compositions shown since the opening (each one a full recomputation).
    int compositionRuns = 0;

private:
    // The common Save: the current folder (repaired) and fixedName proposed;
    // "File not saved !" when nothing was written (-1); else the question
    // title / text, 1 for Yes, 0 for No.
    int Composition_SaveAndAsk(const cv::Mat& image, const QString& fixedName, const QString& title,
                               const QString& question, QString& chosen, bool informative = false);
    // Save with "Load your saved file ?": on Yes the window closes and the saved file opens.
    void Composition_SaveCloseAndOpen(const QString& fixedName, const QString& title);
    // The Gain, DX and DY boxes with their labels, in a row.
    void Composition_FillValuesRow(QHBoxLayout* row);
    // Loads the luminance (0, monochrome) or the colour file (1, RGB) after its checks.
    void LColorToRGB_Load(int position);
    // The Reset question " Unload files ? " (No the default); true for Yes.
    static bool Composition_AskUnload(QWidget* asker);
    // The current image registered, fitted, shown, the level and zoom
    // controls freed.
    void Composition_ShowCurrent(bool clearScene);
    // The opening's scene: overlays and region cleared, resting mode, and
    // only the context actions given left on.
    void Composition_SetUpScene(std::initializer_list<int> contextActions, bool restingMode);
    static QLineEdit* Composition_FileBox(int width, const QString& style);
    static bool HoldsPixels(const cv::Mat& m);

    // L + colour (userWidgets_Composition.cpp).
public slots:
    void CreateGUI_LColorToRGB();
    void LColorToRGB_LoadLum();
    void LColorToRGB_LoadRGB();
    void LColorToRGB_Calculate();
    void LColorToRGB_ButtonMoveChannelUp();
    void LColorToRGB_ButtonMoveChannelDown();
    void LColorToRGB_ButtonMoveChannelLeft();
    void LColorToRGB_ButtonMoveChannelRight();
    void LColorToRGB_ButtonMoveChannelReset();
    void LColorToRGB_Save();
    void LColorToRGB_Reset();
    void LColorToRGB_Exit();
    void LColorToRGB_AffectImage(cv::Mat image, int position, QString fileName);
    bool LColorToRGB_CompatibilitySizeAndDepth(cv::Mat image);

public:
    // L, a, b of the colour image (L + colour); blue, green, red layers (L+R+G+B).
    cv::Mat planes[3];

    // L+R+G+B (userWidgets_LRGB.cpp).
public slots:
    void CreateGUI_LRGB2RGB();
    void LRGB2RGB_LoadFile();
    void LRGB2RGB_ChannelSelected();
    void LRGB2RGB_ChangedDxDyGain();
    void LRGB2RGB_LuminanceOrNot();
    void LRGB2RGB_ButtonMoveChannelUp();
    void LRGB2RGB_ButtonMoveChannelDown();
    void LRGB2RGB_ButtonMoveChannelLeft();
    void LRGB2RGB_ButtonMoveChannelRight();
    void LRGB2RGB_ButtonMoveChannelReset();
    void LRGB2RGB_Save();
    void LRGB2RGB_Reset();
    void LRGB2RGB_Calculate();
    int LRGB2RGB_TestWhichFilesAreLoaded();
    int LRGB2RGB_TestWhichLayerSelected();
    cv::Size LRGB2RGB_SizeOfMats();
    int LRGB2RGB_DepthOfMats();
    bool LRGB2RGB_TestCompatibiltyOfMat(cv::Mat image);
    bool LRGB2RGB_TestIfCalculationPossible();
    void LRGB2RGB_AffectLayer(cv::Mat image, int position, QString fileName);

public:
    // 0 blue, 1 green, 2 red, 3 luminance, after shift and gain.
    cv::Mat shiftedLayers[4];
    // DX, DY and gain per layer: 0 red, 1 green, 2 blue, 3 luminance.
    QPointF layerShift[4];
    double layerGain[4] = {1.0, 1.0, 1.0, 1.0};
    // "Red", "Green", "Blue", "LUMINANCE".
    QRadioButton* composeLayers[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* composeUseLuminance = nullptr;

    // Two-image alignment (userWidgets_Align2Images.cpp).
public slots:
    void CreateGUI_Align2Images();
    void Align2Images_LoadRef();
    void Align2Images_LoadImage();
    void Align2Images_Calculate();
    void Align2Images_ViewREF();
    void Align2Images_SetStepAngle();
    void Align2Images_ButtonMoveChannelUp();
    void Align2Images_ButtonMoveChannelDown();
    void Align2Images_ButtonMoveChannelLeft();
    void Align2Images_ButtonMoveChannelRight();
    void Align2Images_ButtonMoveChannelReset();
    void Align2Images_Reset();
    void Align2Images_Save();
    void Align2Images_Exit();
    int Align2Images_TestWhichFilesAreLoaded();
    bool Align2Images_CompatibilitySizeAndDepth(cv::Mat image);

public:
    // "REF", "IMAGE", "Drgb", "Drgb", "Diff6x", "Diff2x".
    QRadioButton* alignViews[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    QDoubleSpinBox* alignAngle = nullptr;
    QDoubleSpinBox* alignStepAngle = nullptr;

private:
    void Align2Images_EnableMoves(bool state);

    // Merge (userWidgets_Merge2files.cpp).
public slots:
    void CreateGUI_Merge2files();
    void Merge2files_LoadFile();
    void Merge2files_LoadRef();
    void Merge2files_LoadImage();
    void Merge2files_Calculate();
    void Merge2files_Move(double value);
    void Merge2files_Opacity(int value);
    void Merge2files_Save();
    void Merge2files_Reset();
    void Merge2files_Exit();

public:
    QRadioButton* mergeTarget = nullptr;
    QRadioButton* mergeToMerge = nullptr;
    // "Add %", "Dark", "Light", "Mult", "Diff".
    QRadioButton* mergeMethods[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QSpinBox* mergeOpacity = nullptr;
    QSlider* mergeOpacitySlider = nullptr;

private:
    // Reads a file, converted to 16 bits; false when none was read.
    bool Merge2files_Read(cv::Mat& image, QString& fileName, const QString& convertedLine);

    // New image (userWidgets_NewFile.cpp).
public slots:
    void CreateGUI_NewFile();
    void NewFile_Create();
    void NewFile_ChangedSp();
    void NewFile_ChangedType();
    void NewFile_SelectedColor();
    void NewFile_Save();
    void NewFile_Cancel();

public:
    QSpinBox* newFileWidth = nullptr;
    QSpinBox* newFileHeight = nullptr;
    QComboBox* newFileType = nullptr;
    QSpinBox* newFileRed = nullptr;
    QSpinBox* newFileGreen = nullptr;
    QSpinBox* newFileBlue = nullptr;

public:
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
