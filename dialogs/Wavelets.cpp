#include "dialogs/Wavelets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLocale>
#include <QSignalBlocker>
#include <cmath>
#include <tuple>
#include <vector>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_WaveletsChain.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/WaveletsParams.h"
#include "ui_Wavelets.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const QString kTitle = QStringLiteral("Wavelets Wiener Deconvolution + other adjustments");
const QString kGrey = QStringLiteral("background-color: rgb(210, 210, 210)");
const QString kWhite = QStringLiteral("background-color: rgb(255, 255, 255)");
const QString kYellow = QStringLiteral("background-color: rgb(255, 255, 200)");

void SetSliderSheet(QSlider* slider, int red, int green, int blue)
{
    SetSheet(slider, StyleSheet_Slider(red, green, blue));
}

// A slot of a pair: the other control follows quietly, then one coalesced run.
template <class Control, class Value>
void FollowThenRun(Control* control, Value value, ImageDialogSession* session)
{
    SetQuietly(control, value);
    session->Request();
}

// The fifteen presets: the nineteen values of each row in the order of
// CalculatePreset_Prepare (the last four are the same for all).
struct Preset {
    int prefilterOn, prefilter, noiseFactor, psf, wiener, szFineSlider, szFineSpin, hfSlider, hfSpin, hfOn,
        szLargeSlider, szLargeSpin, lfSlider, lfSpin, lfOn;
};
const Preset kPresets[15] = {
    {1, 4, 80, 1, 1, 1, 1, 80, 80, 1, 12, 12, 1, 0, 1},      {1, 4, 80, 1, 1, 1, 1, 150, 150, 1, 12, 12, 1, 1, 1},
    {1, 4, 77, 1, 1, 1, 1, 60, 60, 1, 12, 12, 3, 3, 1},      {1, 4, 75, 1, 1, 2, 2, 90, 90, 1, 12, 12, 4, 4, 1},
    {1, 5, 73, 1, 1, 3, 3, 105, 105, 1, 14, 14, 2, 2, 1},    {1, 6, 80, 1, 1, 4, 4, 115, 115, 1, 14, 14, 3, 3, 1},
    {1, 6, 79, 2, 1, 4, 4, 100, 100, 1, 14, 14, 3, 3, 1},    {1, 8, 76, 2, 1, 5, 5, 100, 100, 1, 14, 14, 4, 4, 1},
    {1, 9, 75, 3, 1, 6, 6, 80, 80, 1, 16, 16, 4, 4, 1},      {1, 9, 73, 3, 1, 6, 6, 105, 105, 1, 17, 17, 3, 3, 1},
    {1, 10, 78, 4, 1, 7, 7, 60, 60, 1, 18, 18, 3, 3, 1},     {1, 10, 76, 4, 1, 8, 8, 75, 75, 1, 20, 20, 3, 3, 1},
    {1, 10, 75, 4, 1, 8, 8, 90, 90, 1, 20, 20, 3, 3, 1},     {1, 10, 75, 4, 1, 8, 8, 100, 100, 1, 20, 20, 3, 3, 1},
    {1, 10, 73, 4, 1, 8, 8, 100, 100, 1, 20, 20, 3, 3, 1}};

}  // namespace

Wavelets::Wavelets(MainWindow* parent) : QDialog(parent), ui(new Ui::Wavelets), mainWindow(parent)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(225, 225, 225)"));
    mainWindow->TextDisplayClear();

    // Looks the form leaves to the code.
    for (QGroupBox* box : {ui->groupBox_sharpenHF, ui->groupBox_sharpenLF, ui->groupBox_reduceNoise,
                           ui->groupBox_deconvolution})
        box->setStyleSheet(kGrey);
    SetStyleButton_Standard(ui->pushButton_loadParameters, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_saveParameters, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_loadFile, 0, 0, 255);
    SetStyleSlider(ui->slider_gamma, 245, 245, 245);
    SetStyleSlider(ui->slider_gaussianPrefilter, 245, 245, 245);
    for (QSlider* slider : {ui->horizontalSlider_HF, ui->horizontalSlider_szFine, ui->horizontalSlider_LF,
                            ui->horizontalSlider_szLarge, ui->horizontalSlider_Noise})
        SetStyleSlider(slider, 240, 240, 240);
    ui->doubleSpinBox_gamma->setStyleSheet(kWhite);
    Label_SetTextForDisplayScale(ui->label_PSF, QStringLiteral("0    1     2     3    4    5    6"),
                                 QStringLiteral("0    1    2    3    4    5   6"));
    Label_SetTextForDisplayScale(ui->label_Saturation,
                                 QStringLiteral("-10   -5    0    5    10   15   20  25  30   35  40"),
                                 QStringLiteral("-10  -5    0    5   10  15  20  25   30  35  40"));
    Label_SetTextForDisplayScale(ui->label_ColorNoise,
                                 QStringLiteral("0      1       2      3      4       5      6      7      8"),
                                 QStringLiteral("0     1      2     3     4      5     6     7      8"));
    Label_SetTextForDisplayScale(ui->label_NoisePrefilter,
                                 QStringLiteral("0    0.5    1    1.5    2     2.5    3     3.5   4"),
                                 QStringLiteral("0    0.5   1    1.5    2   2.5   3    3.5    4"));

    ImageDialogSession::Settings settings;
    settings.contextActions = {10, 8, 2, 0};
    settings.conversionLine = QStringLiteral("--->  OK :   Wavelets    Image conversion  8 to 16 bits !");
    settings.cancelConversionLine = QStringLiteral("--->  OK :   Conversion back  16 --> 8 bits ");
    settings.regionWarning = QStringLiteral("Select an area (ROI) to apply adjustments !\n\n( See  ' Configure-Decode '  menu )");
    session = new ImageDialogSession(this, mainWindow, settings);
    session->SetRoles({ui->pushButton_Ok, ui->pushButton_DoAll, ui->pushButton_SaveAs, nullptr, ui->checkBox_preview});
    session->SetRun([this] { RunChain(); });
    session->Lock();
    RGBTab_Initialize();
    session->TakeInitialImage();
    ROI_ManagementInitialize();
    // Nothing is computed yet.
    SetPreviewQuietly(true, false);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);

    // The last parameters go into the controls before anything is connected.
    const QString lastParams = ParametersFile_LastParamsPath(WaveletsParams::fileExtension());
    WaveletsParams last;
    const bool loaded = ParametersRecord_LastParams(last);
    if (loaded)
        ApplyParams(last);

    // ---- Connections ----
    connect(ui->pushButton_loadFile, &QPushButton::clicked, this, &Wavelets::LoadFile);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &Wavelets::Wavelets_Ok);
    connect(ui->pushButton_ResetWavelets, &QPushButton::clicked, this, &Wavelets::ResetWaveletParams);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &Wavelets::UpdateInitialSceneAndCancel);
    connect(ui->pushButton_DoAll, &QPushButton::clicked, this, &Wavelets::DoAll);
    connect(ui->checkBox_preview, &QCheckBox::released, this, &Wavelets::ImproveWithWavelets_Preview);
    connect(ui->pushButton_SaveAs, &QPushButton::clicked, this, &Wavelets::SaveAs);
    connect(ui->pushButton_loadParameters, &QPushButton::clicked, this, &Wavelets::LoadWaveletParameters);
    connect(ui->pushButton_saveParameters, &QPushButton::clicked, this, &Wavelets::SaveWaveletParameters);
    void (Wavelets::*const presets[15])() = {
        &Wavelets::CalculatePreset_1,  &Wavelets::CalculatePreset_2,  &Wavelets::CalculatePreset_3,
        &Wavelets::CalculatePreset_4,  &Wavelets::CalculatePreset_5,  &Wavelets::CalculatePreset_6,
        &Wavelets::CalculatePreset_7,  &Wavelets::CalculatePreset_8,  &Wavelets::CalculatePreset_9,
        &Wavelets::CalculatePreset_10, &Wavelets::CalculatePreset_11, &Wavelets::CalculatePreset_12,
        &Wavelets::CalculatePreset_13, &Wavelets::CalculatePreset_14, &Wavelets::CalculatePreset_15};
    QPushButton* const presetButtons[15] = {
        ui->pushButton_presetH1, ui->pushButton_presetH2, ui->pushButton_presetH3, ui->pushButton_presetH4,
        ui->pushButton_presetH5, ui->pushButton_presetM1, ui->pushButton_presetM2, ui->pushButton_presetM3,
        ui->pushButton_presetM4, ui->pushButton_presetM5, ui->pushButton_presetL1, ui->pushButton_presetL2,
        ui->pushButton_presetL3, ui->pushButton_presetL4, ui->pushButton_presetL5};
    for (int i = 0; i < 15; ++i)
        connect(presetButtons[i], &QPushButton::clicked, this, presets[i]);

    auto spinInt = qOverload<int>(&QSpinBox::valueChanged);
    auto spinDouble = qOverload<double>(&QDoubleSpinBox::valueChanged);
    connect(ui->spinBox_offset, spinInt, this, &Wavelets::ImproveWithWavelets_SpinOffset);
    connect(ui->pushButton_offset, &QPushButton::clicked, this, &Wavelets::Reset_GlobalOffset);
    connect(ui->slider_offset, &QSlider::valueChanged, this, &Wavelets::ImproveWithWavelets_SliderOffset);
    connect(ui->doubleSpinBox_level, spinDouble, this, &Wavelets::ImproveWithWavelets_DoubleSpinLevel);
    connect(ui->pushButton_gain, &QPushButton::clicked, this, &Wavelets::Reset_GlobalGain);
    connect(ui->slider_level, &QSlider::valueChanged, this, &Wavelets::ImproveWithWavelets_SliderLevel);
    connect(ui->doubleSpinBox_gamma, spinDouble, this, &Wavelets::ImproveWithWavelets_DoubleSpinGamma);
    connect(ui->pushButton_gamma, &QPushButton::clicked, this, &Wavelets::ResetGamma);
    connect(ui->slider_gamma, &QSlider::valueChanged, this, &Wavelets::ImproveWithWavelets_SliderGamma);

    connect(ui->slider_gaussianPrefilter, &QSlider::valueChanged, this, &Wavelets::SliderGaussianPrefilter);
    connect(ui->checkBox_gaussianPrefilter, &QCheckBox::released, this, &Wavelets::RequestRun);
    connect(ui->pushButton_prefilterMoins, &QPushButton::clicked, this, &Wavelets::SliderGaussianPrefilterMoins);
    connect(ui->pushButton_prefilterPlus, &QPushButton::clicked, this, &Wavelets::SliderGaussianPrefilterPlus);
    connect(ui->pushButton_prefilterReset, &QPushButton::clicked, this, &Wavelets::ResetGaussianPrefilter);

    connect(ui->slider_noiseFactor, &QSlider::valueChanged, this, &Wavelets::RequestRun);
    connect(ui->pushButton_decreaseStrength, &QPushButton::clicked, this, &Wavelets::WienerDecreaseStrength);
    connect(ui->pushButton_increaseStrength, &QPushButton::clicked, this, &Wavelets::WienerIncreaseStrength);
    connect(ui->pushButton_reset_deconvolution, &QPushButton::clicked, this, &Wavelets::ResetDeconvolution);
    connect(ui->checkBox_enableWiener, &QCheckBox::released, this, &Wavelets::RequestRun);
    connect(ui->doubleSpinBox_psf, spinDouble, this, &Wavelets::RequestRun);
    connect(ui->pushButton_plus_psf, &QPushButton::clicked, this, &Wavelets::Add_Psf);
    connect(ui->pushButton_moins_psf, &QPushButton::clicked, this, &Wavelets::Moins_Psf);

    connect(ui->spinBox_szFine, spinInt, this, &Wavelets::SpinBoxSzFine_valueChanged);
    connect(ui->pushButton_plus_sizeHF, &QPushButton::clicked, this, &Wavelets::Add_sizeHF);
    connect(ui->pushButton_moins_sizeHF, &QPushButton::clicked, this, &Wavelets::Moins_sizeHF);
    connect(ui->pushButton_reset_szFine, &QPushButton::clicked, this, &Wavelets::SzFineAdjustToMin);
    connect(ui->horizontalSlider_szFine, &QSlider::valueChanged, this, &Wavelets::SliderSzFine_moved);
    connect(ui->spinBox_sharp1, spinInt, this, &Wavelets::SpinBoxSharp1_valueChanged);
    connect(ui->pushButton_plus_HF, &QPushButton::clicked, this, &Wavelets::Add_HF);
    connect(ui->pushButton_moins_HF, &QPushButton::clicked, this, &Wavelets::Moins_HF);
    connect(ui->pushButton_reset_HF, &QPushButton::clicked, this, &Wavelets::Reset_waveletsHF);
    connect(ui->checkBox_enableHF, &QCheckBox::released, this, &Wavelets::RequestRun);
    connect(ui->horizontalSlider_HF, &QSlider::valueChanged, this, &Wavelets::SliderHF_moved);

    connect(ui->spinBox_szLarge, spinInt, this, &Wavelets::SpinBoxSzLarge_valueChanged);
    connect(ui->pushButton_plus_sizeLF, &QPushButton::clicked, this, &Wavelets::Add_sizeLF);
    connect(ui->pushButton_moins_sizeLF, &QPushButton::clicked, this, &Wavelets::Moins_sizeLF);
    connect(ui->pushButton_reset_szLarge, &QPushButton::clicked, this, &Wavelets::SzLargeAdjustToMin);
    connect(ui->horizontalSlider_szLarge, &QSlider::valueChanged, this, &Wavelets::SliderSzLarge_moved);
    connect(ui->spinBox_sharp2, spinInt, this, &Wavelets::SpinBoxSharp2_valueChanged);
    connect(ui->pushButton_plus_LF, &QPushButton::clicked, this, &Wavelets::Add_LF);
    connect(ui->pushButton_moins_LF, &QPushButton::clicked, this, &Wavelets::Moins_LF);
    connect(ui->pushButton_reset_LF, &QPushButton::clicked, this, &Wavelets::Reset_waveletsLF);
    connect(ui->checkBox_enableLF, &QCheckBox::released, this, &Wavelets::RequestRun);
    connect(ui->horizontalSlider_LF, &QSlider::valueChanged, this, &Wavelets::SliderLF_moved);

    for (QRadioButton* mode : {ui->radioButton_noise_1, ui->radioButton_noise_2, ui->radioButton_noise_3})
        connect(mode, &QRadioButton::clicked, this, &Wavelets::RequestRun);
    connect(ui->spinBox_noiseReduce, spinInt, this, &Wavelets::SpinBoxNoiseReduce_valueChanged);
    connect(ui->pushButton_plus_Noise, &QPushButton::clicked, this, &Wavelets::Add_Noise);
    connect(ui->pushButton_moins_Noise, &QPushButton::clicked, this, &Wavelets::Moins_Noise);
    connect(ui->pushButton_reset_Noise, &QPushButton::clicked, this, &Wavelets::Reset_waveletsNoise);
    connect(ui->checkBox_enableNoise, &QCheckBox::released, this, &Wavelets::RequestRun);
    connect(ui->horizontalSlider_Noise, &QSlider::valueChanged, this, &Wavelets::SliderNoiseReduce_moved);

    connect(ui->pushButton_ResetAll_RGB, &QPushButton::clicked, this, &Wavelets::Reset_RGB);

    mainWindow->TextDisplayClear();
    if (session->wholeImageMode) {
        if (loaded)
            ImproveWithWavelets();
    } else {
        mainWindow->TextDisplay(QStringLiteral("--->  Mode  ROI - DoAll     ( Large image )"));
    }
    if (loaded) {
        mainWindow->TextDisplay(QStringLiteral("--->  The latest parameters are loaded,  RGB too  :   %1")
                                    .arg(QFileInfo(lastParams).fileName()));
        DisplayParamsFilenameInLabel(lastParams);
        mainWindow->TextDisplay(QString(82, QLatin1Char('-')));
    }
    ShowRGBTabIfAdjusted();
}

Wavelets::~Wavelets()
{
    delete ui;
}

void Wavelets::keyPressEvent(QKeyEvent*) {}

void Wavelets::closeEvent(QCloseEvent* event)
{
    // The session's close (cursor, drawing mode, unlock; a foreign close
    // restores the image first) has run before this.
    event->accept();
    try {
        QString reason;
        if (!ParametersRecord_SaveLast(ParamsFromControls(), &reason)) {
            mainWindow->TextDisplay(QStringLiteral("ERROR :   writing  ' lastParams.qw1'  file to disk !"));
            ParametersFile_TellNotSaved(this, ParametersFile_LastParamsPath(WaveletsParams::fileExtension()), reason);
            ParametersCreate_Default_File();
        }
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("Exception Error :  in  Wavelets::closeEvent()\n"));
    }
}

// ---------------------------------------------------------------------------
// Values of the controls

WaveletsChainValues Wavelets::ChainValuesFromControls() const
{
    using namespace Calculate;
    WaveletsChainValues v;
    const int szFine = ui->spinBox_szFine->value();
    const int szLarge = ui->spinBox_szLarge->value();
    v.amountFine = ui->checkBox_enableHF->isChecked() && ui->spinBox_sharp1->value() != 0 && szFine != 0
                       ? ui->spinBox_sharp1->value()
                       : 0;
    v.amountLarge = ui->checkBox_enableLF->isChecked() && ui->spinBox_sharp2->value() != 0 && szLarge != 0
                        ? ui->spinBox_sharp2->value()
                        : 0;
    v.amountNoise = ui->checkBox_enableNoise->isChecked() ? ui->spinBox_noiseReduce->value() : 0;
    v.noiseMode = ui->radioButton_noise_3->isChecked() ? 3 : ui->radioButton_noise_2->isChecked() ? 2 : 1;
    v.gamma = ui->slider_gamma->value() / 100.0;
    v.gain = ui->slider_level->value() / 100.0;
    v.offset = ui->slider_offset->value();
    v.prefilterSigma = ui->checkBox_gaussianPrefilter->isChecked()
                           ? WaveletsChain_PrefilterSigma(ui->slider_gaussianPrefilter->value())
                           : 0.0;
    v.wiener = ui->checkBox_enableWiener->isChecked();
    v.noiseFactor = ui->slider_noiseFactor->value();
    v.psfRadius = WaveletsChain_PsfRadius(ui->doubleSpinBox_psf->value());
    v.sizeFine = WaveletsChain_FineSize(ui->horizontalSlider_szFine->value());
    v.sizeLarge = WaveletsChain_LargeSize(ui->horizontalSlider_szLarge->value());
    if (isColorImage && ui->checkBox_applyRGBadjustments->isChecked()) {
        v.saturation = ui->slider_channelA->value();
        v.offsetR = ui->spinBox_offsetR->value();
        v.offsetG = ui->spinBox_offsetG->value();
        v.offsetB = ui->spinBox_offsetB->value();
        v.gainR = ui->doubleSpinBox_gainR->value();
        v.gainG = ui->doubleSpinBox_gainG->value();
        v.gainB = ui->doubleSpinBox_gainB->value();
        v.gammaR = ui->doubleSpinBox_gammaR->value();
        v.gammaG = ui->doubleSpinBox_gammaG->value();
        v.gammaB = ui->doubleSpinBox_gammaB->value();
        v.shiftRedX = ui->doublespinBox_dxRed->value();
        v.shiftRedY = -ui->doublespinBox_dyRed->value();
        v.shiftBlueX = ui->doublespinBox_dxBlue->value();
        v.shiftBlueY = -ui->doublespinBox_dyBlue->value();
        v.colorNoiseSigma = WaveletsChain_ColorNoiseSigma(ui->slider_colorPrefilter->value());
    }
    return v;
}

WaveletsParams Wavelets::ParamsFromControls() const
{
    WaveletsParams p;
    p.checkbox_gaussianprefilter = ui->checkBox_gaussianPrefilter->isChecked();
    p.slider_gaussianprefilter = ui->slider_gaussianPrefilter->value();
    p.slider_offset = ui->slider_offset->value();
    p.spinbox_gain = ui->doubleSpinBox_level->value();
    p.checkbox_hf = ui->checkBox_enableHF->isChecked();
    p.szFine = ui->spinBox_szFine->value();
    p.sliderhf = ui->horizontalSlider_HF->value();
    p.checkbox_lf = ui->checkBox_enableLF->isChecked();
    p.szLarge = ui->spinBox_szLarge->value();
    p.sliderlf = ui->horizontalSlider_LF->value();
    p.checkbox_noise = ui->checkBox_enableNoise->isChecked();
    p.radiobuttonnoise = ui->radioButton_noise_3->isChecked() ? 3 : ui->radioButton_noise_2->isChecked() ? 2 : 1;
    p.slidernoise = ui->horizontalSlider_Noise->value();
    p.checkbox_psf = ui->checkBox_enableWiener->isChecked();
    p.psfsize = ui->doubleSpinBox_psf->value();
    p.slidernoisefactor = ui->slider_noiseFactor->value();
    p.offsetred = ui->spinBox_offsetR->value();
    p.gainred = ui->doubleSpinBox_gainR->value();
    p.gammared = ui->doubleSpinBox_gammaR->value();
    p.offsetgreen = ui->spinBox_offsetG->value();
    p.gaingreen = ui->doubleSpinBox_gainG->value();
    p.gammagreen = ui->doubleSpinBox_gammaG->value();
    p.offsetblue = ui->spinBox_offsetB->value();
    p.gainblue = ui->doubleSpinBox_gainB->value();
    p.gammablue = ui->doubleSpinBox_gammaB->value();
    p.colorsaturation = ui->slider_channelA->value();
    p.colornoise = ui->slider_colorPrefilter->value();
    p.applyrgbadjustments = ui->checkBox_applyRGBadjustments->isChecked();
    p.gamma = ui->slider_gamma->value();
    p.dxred = ui->doublespinBox_dxRed->value();
    p.dyred = ui->doublespinBox_dyRed->value();
    p.dxblue = ui->doublespinBox_dxBlue->value();
    p.dyblue = ui->doublespinBox_dyBlue->value();
    return p;
}

void Wavelets::ApplyParams(const WaveletsParams& p)
{
    CheckQuietly(ui->checkBox_gaussianPrefilter, p.checkbox_gaussianprefilter);
    SetQuietly(ui->slider_gaussianPrefilter, p.slider_gaussianprefilter);
    SetQuietly(ui->slider_offset, p.slider_offset);
    SetQuietly(ui->spinBox_offset, p.slider_offset);
    SetQuietly(ui->doubleSpinBox_level, p.spinbox_gain);
    SetQuietly(ui->slider_level, Hundredths(p.spinbox_gain));
    CheckQuietly(ui->checkBox_enableHF, p.checkbox_hf);
    SetQuietly(ui->horizontalSlider_szFine, p.szFine);
    SetQuietly(ui->spinBox_szFine, p.szFine);
    SetQuietly(ui->horizontalSlider_HF, p.sliderhf);
    SetQuietly(ui->spinBox_sharp1, p.sliderhf);
    CheckQuietly(ui->checkBox_enableLF, p.checkbox_lf);
    SetQuietly(ui->horizontalSlider_szLarge, p.szLarge);
    SetQuietly(ui->spinBox_szLarge, p.szLarge);
    SetQuietly(ui->horizontalSlider_LF, p.sliderlf);
    SetQuietly(ui->spinBox_sharp2, p.sliderlf);
    CheckQuietly(ui->checkBox_enableNoise, p.checkbox_noise);
    if (p.radiobuttonnoise == 1)
        CheckQuietly(ui->radioButton_noise_1, true);
    else if (p.radiobuttonnoise == 2)
        CheckQuietly(ui->radioButton_noise_2, true);
    else if (p.radiobuttonnoise == 3)
        CheckQuietly(ui->radioButton_noise_3, true);
    SetQuietly(ui->horizontalSlider_Noise, p.slidernoise);
    SetQuietly(ui->spinBox_noiseReduce, p.slidernoise);
    CheckQuietly(ui->checkBox_enableWiener, p.checkbox_psf);
    SetQuietly(ui->doubleSpinBox_psf, p.psfsize);
    SetQuietly(ui->slider_noiseFactor, p.slidernoisefactor);
    SetQuietly(ui->spinBox_offsetR, p.offsetred);
    SetQuietly(ui->doubleSpinBox_gainR, p.gainred);
    SetQuietly(ui->doubleSpinBox_gammaR, p.gammared);
    SetQuietly(ui->spinBox_offsetG, p.offsetgreen);
    SetQuietly(ui->doubleSpinBox_gainG, p.gaingreen);
    SetQuietly(ui->doubleSpinBox_gammaG, p.gammagreen);
    SetQuietly(ui->spinBox_offsetB, p.offsetblue);
    SetQuietly(ui->doubleSpinBox_gainB, p.gainblue);
    SetQuietly(ui->doubleSpinBox_gammaB, p.gammablue);
    for (auto [slider, label, value] : {std::make_tuple(ui->slider_channelA, ui->label_channelA, p.colorsaturation),
                                        std::make_tuple(ui->slider_colorPrefilter, ui->label_colorPrefilter,
                                                        p.colornoise)}) {
        SetQuietly(slider, value);
        label->setText(QString::number(slider->value()));
        if (slider->value() != 0)
            SetStyleSlider(slider, 255, 245, 150);
        else
            SetStyleSlider(slider, 245, 245, 245);
    }
    CheckQuietly(ui->checkBox_applyRGBadjustments, p.applyrgbadjustments);
    SetQuietly(ui->slider_gamma, p.gamma);
    SetQuietly(ui->doubleSpinBox_gamma, ui->slider_gamma->value() / 100.0);
    SetQuietly(ui->doublespinBox_dxRed, p.dxred);
    SetQuietly(ui->doublespinBox_dyRed, p.dyred);
    SetQuietly(ui->doublespinBox_dxBlue, p.dxblue);
    SetQuietly(ui->doublespinBox_dyBlue, p.dyblue);
    ColorForGroupAlignRed();
    ColorForGroupAlignBlue();
    ColorForOffSetGainRed();
    ColorForOffSetGainGreen();
    ColorForOffSetGainBlue();
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    if (!current.empty() && current.channels() == 3)
        ui->tabWidget->setTabEnabled(1, true);
}

// ---------------------------------------------------------------------------
// The chain

void Wavelets::RequestRun()
{
    session->Request();
}

void Wavelets::ImproveWithWavelets()
{
    session->Run();
}

void Wavelets::RunChain()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (stream->currentImage.empty() || session->initialImage.empty()) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("--->  Open a file !"));
        return;
    }
    try {
        const bool whole = session->wholeImageMode;
        cv::Rect roi;
        if (!whole && !session->GetRegion(roi)) {
            ui->pushButton_Ok->setEnabled(false);
            ui->pushButton_DoAll->setEnabled(false);
            ui->pushButton_SaveAs->setEnabled(false);
            return;
        }
        WaitCursor cursor;
        WaveletsChainValues values = ChainValuesFromControls();
        values.regionFactor = Calculate::RoiFactor_Get();
        MarkControls(values);
        if (values.IsNeutral()) {
            session->ShowNeutral();
            return;
        }
        mainWindow->TextDisplayClear();
        if (whole) {
            mainWindow->TextDisplay(
                QStringLiteral("--->   Please wait...          Display may disappear for large images"));
            if (double(stream->currentImage.rows) * stream->currentImage.cols > 50000000.0)
                mainWindow->GetScene()->RemovePixmapItems();
        }
        const cv::Mat source = whole ? session->initialImage : session->initialImage(roi);
        cv::Mat result;
        switch (Calculate::WaveletsChain_Apply(source, result, values, whole, whole)) {
        case WaveletsChainResult::Done:
            break;
        case WaveletsChainResult::WienerFailed:
            session->ShowFailure(whole
                                     ? QStringLiteral("ERROR 110 : in Deconvolution_Wiener_Main :  ROI or frame too small ?")
                                     : QStringLiteral(
                                           "ERROR 111 : in Deconvolution_Wiener_Main :    probably ROI or frame is too small !"));
            return;
        case WaveletsChainResult::WaveletsFailed:
            session->ShowFailure(QStringLiteral("ERROR :   in  %1() !")
                                     .arg(isColorImage ? QStringLiteral("Wavelets_V2_Parallel")
                                                       : QStringLiteral("WaveletsMono_V2_Parallel")));
            return;
        case WaveletsChainResult::Refused:
            session->ShowFailure(QStringLiteral("ERROR :   in  ImproveWithWavelets() !"));
            return;
        }
        if (whole)
            session->ShowWholeResult(result);
        else
            session->ShowRegionResult(roi, result);
        mainWindow->TextDisplayClear();
        activateWindow();
    } catch (const std::exception&) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        session->ShowFailure(QString());
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Memory Error "),
                                        QStringLiteral(" Too large image :  Cancel ! "), QMessageBox::Critical,
                                        QPoint(500, 190));
        activateWindow();
    }
}

void Wavelets::MarkControls(const WaveletsChainValues& v)
{
    SetSheet(ui->groupBox_sharpenHF, v.amountFine != 0 ? QStringLiteral("background-color: rgb(200, 220, 210)") : kGrey);
    SetSheet(ui->groupBox_sharpenLF, v.amountLarge != 0 ? QStringLiteral("background-color: rgb(200, 220, 210)") : kGrey);
    SetSheet(ui->groupBox_deconvolution,
             v.WienerRuns() ? QStringLiteral("background-color: rgb(200, 220, 225)") : kGrey);
    SetSheet(ui->groupBox_reduceNoise,
             v.amountNoise != 0 ? QStringLiteral("background-color: rgb(190, 205, 235)") : kGrey);
    auto pair = [](QSlider* slider, QWidget* box, bool changed) {
        if (changed)
            SetSliderSheet(slider, 255, 255, 200);
        else
            SetSliderSheet(slider, 245, 245, 245);
        SetSheet(box, changed ? kYellow : kWhite);
    };
    pair(ui->slider_gamma, ui->doubleSpinBox_gamma, v.gamma != 1.0);
    pair(ui->slider_level, ui->doubleSpinBox_level, ui->slider_level->value() != 100);
    pair(ui->slider_offset, ui->spinBox_offset, v.offset != 0);
    if (v.prefilterSigma != 0.0)
        SetSliderSheet(ui->slider_gaussianPrefilter, 255, 255, 200);
    else
        SetSliderSheet(ui->slider_gaussianPrefilter, 245, 245, 245);
    ColorForGroupAlignRed();
    ColorForGroupAlignBlue();
}

void Wavelets::RGBTab_Initialize()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    isColorImage = !current.empty() && current.channels() == 3;
    const Qt::ConnectionType unique = Qt::UniqueConnection;
    QList<QObject*> colourControls = {
        ui->checkBox_applyRGBadjustments, ui->doublespinBox_dxRed, ui->doublespinBox_dyRed, ui->doublespinBox_dxBlue,
        ui->doublespinBox_dyBlue, ui->pushButton_resetRed, ui->pushButton_resetGreen, ui->pushButton_resetBlue,
        ui->spinBox_offsetR, ui->spinBox_offsetG, ui->spinBox_offsetB, ui->doubleSpinBox_gainR, ui->doubleSpinBox_gainG,
        ui->doubleSpinBox_gainB, ui->doubleSpinBox_gammaR, ui->doubleSpinBox_gammaG, ui->doubleSpinBox_gammaB,
        ui->pushButton_resetColorSaturation, ui->pushButton_resetColorNoise, ui->slider_channelA,
        ui->slider_colorPrefilter};
    for (QPushButton* b : {ui->pushButton_Ured, ui->pushButton_Dred, ui->pushButton_Lred, ui->pushButton_Rred,
                           ui->pushButton_Zred, ui->pushButton_Ublue, ui->pushButton_Dblue, ui->pushButton_Lblue,
                           ui->pushButton_Rblue, ui->pushButton_Zblue})
        colourControls << b;
    const QList<QPushButton*> rowButtons = ui->tab_2->findChildren<QPushButton*>();
    if (!isColorImage) {
        ui->tabWidget->setTabEnabled(1, false);
        ui->checkBox_applyRGBadjustments->setEnabled(false);
        for (QObject* control : colourControls)
            control->disconnect(this);
        for (QPushButton* b : rowButtons)
            if (b != ui->pushButton_ResetAll_RGB)
                b->disconnect(this);
        return;
    }
    ui->tabWidget->setTabEnabled(1, true);
    ui->checkBox_applyRGBadjustments->setEnabled(true);
    connect(ui->checkBox_applyRGBadjustments, &QCheckBox::released, this, &Wavelets::ImproveWithWavelets_ApplyRGB_or_Not,
            unique);
    auto spinInt = qOverload<int>(&QSpinBox::valueChanged);
    auto spinDouble = qOverload<double>(&QDoubleSpinBox::valueChanged);
    for (QDoubleSpinBox* shift : {ui->doublespinBox_dxRed, ui->doublespinBox_dyRed, ui->doublespinBox_dxBlue,
                                  ui->doublespinBox_dyBlue})
        connect(shift, spinDouble, this, &Wavelets::RequestRun, unique);
    const std::pair<QPushButton*, void (Wavelets::*)()> buttons[] = {
        {ui->pushButton_Ured, &Wavelets::Ured},
        {ui->pushButton_Dred, &Wavelets::Dred},
        {ui->pushButton_Lred, &Wavelets::Lred},
        {ui->pushButton_Rred, &Wavelets::Rred},
        {ui->pushButton_Zred, &Wavelets::Zred},
        {ui->pushButton_Ublue, &Wavelets::Ublue},
        {ui->pushButton_Dblue, &Wavelets::Dblue},
        {ui->pushButton_Lblue, &Wavelets::Lblue},
        {ui->pushButton_Rblue, &Wavelets::Rblue},
        {ui->pushButton_Zblue, &Wavelets::Zblue},
        {ui->pushButton_resetRed, &Wavelets::ResetRed},
        {ui->pushButton_resetGreen, &Wavelets::ResetGreen},
        {ui->pushButton_resetBlue, &Wavelets::ResetBlue},
        {ui->pushButton_plus_offsetR, &Wavelets::OffsetPlusR},
        {ui->pushButton_moins_offsetR, &Wavelets::OffsetMoinsR},
        {ui->pushButton_plus_gainR, &Wavelets::GainPlusR},
        {ui->pushButton_moins_gainR, &Wavelets::GainMoinsR},
        {ui->pushButton_plus_gammaR, &Wavelets::GammaPlusR},
        {ui->pushButton_moins_gammaR, &Wavelets::GammaMoinsR},
        {ui->pushButton_resetOffsetR, &Wavelets::ResetOffsetR},
        {ui->pushButton_resetGainR, &Wavelets::ResetGainR},
        {ui->pushButton_resetGammaR, &Wavelets::ResetGammaR},
        {ui->pushButton_plus_offsetG, &Wavelets::OffsetPlusG},
        {ui->pushButton_moins_offsetG, &Wavelets::OffsetMoinsG},
        {ui->pushButton_plus_gainG, &Wavelets::GainPlusG},
        {ui->pushButton_moins_gainG, &Wavelets::GainMoinsG},
        {ui->pushButton_plus_gammaG, &Wavelets::GammaPlusG},
        {ui->pushButton_moins_gammaG, &Wavelets::GammaMoinsG},
        {ui->pushButton_resetOffsetG, &Wavelets::ResetOffsetG},
        {ui->pushButton_resetGainG, &Wavelets::ResetGainG},
        {ui->pushButton_resetGammaG, &Wavelets::ResetGammaG},
        {ui->pushButton_plus_offsetB, &Wavelets::OffsetPlusB},
        {ui->pushButton_moins_offsetB, &Wavelets::OffsetMoinsB},
        {ui->pushButton_plus_gainB, &Wavelets::GainPlusB},
        {ui->pushButton_moins_gainB, &Wavelets::GainMoinsB},
        {ui->pushButton_plus_gammaB, &Wavelets::GammaPlusB},
        {ui->pushButton_moins_gammaB, &Wavelets::GammaMoinsB},
        {ui->pushButton_resetOffsetB, &Wavelets::ResetOffsetB},
        {ui->pushButton_resetGainB, &Wavelets::ResetGainB},
        {ui->pushButton_resetGammaB, &Wavelets::ResetGammaB},
        {ui->pushButton_resetColorSaturation, &Wavelets::ResetColorSaturation},
        {ui->pushButton_resetColorNoise, &Wavelets::ResetColorNoise}};
    for (const auto& [button, slot] : buttons)
        connect(button, &QPushButton::clicked, this, slot, unique);
    for (QSpinBox* offset : {ui->spinBox_offsetR, ui->spinBox_offsetG, ui->spinBox_offsetB})
        connect(offset, spinInt, this, &Wavelets::OffsetGainModified, unique);
    for (QDoubleSpinBox* box : {ui->doubleSpinBox_gainR, ui->doubleSpinBox_gainG, ui->doubleSpinBox_gainB,
                                ui->doubleSpinBox_gammaR, ui->doubleSpinBox_gammaG, ui->doubleSpinBox_gammaB})
        connect(box, spinDouble, this, &Wavelets::OffsetGainModified, unique);
    connect(ui->slider_channelA, &QSlider::valueChanged, this, &Wavelets::Amodified, unique);
    connect(ui->slider_colorPrefilter, &QSlider::valueChanged, this, &Wavelets::Nmodified, unique);
}

void Wavelets::ShowRGBTabIfAdjusted()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    if (current.empty() || current.channels() <= 1 || RGBAdjustmentsAreResetted())
        return;
    ui->tabWidget->setTabEnabled(1, true);
    ui->tabWidget->setCurrentIndex(1);
}

// ---------------------------------------------------------------------------
// Whole image or region

void Wavelets::ROI_ManagementInitialize()
{
    session->wholeImageResult = false;
    const bool allowed = session->DecideWholeImage();
    if (!mainWindow->GetOpenedStream()->currentImage.empty() && !allowed)
        RegionSetUp();
    else
        WholeImageSetUp();
}

void Wavelets::ROI_Management()
{
    if (ui->checkBox_forceRoi->isChecked())
        RegionSetUp();
    else
        WholeImageSetUp();
}

void Wavelets::RegionSetUp()
{
    setWindowTitle(kTitle + QStringLiteral("    (use ROI)"));
    session->SetRegionMode(true);
    ui->checkBox_preview->setEnabled(false);
    ui->pushButton_DoAll->show();
    CheckQuietly(ui->checkBox_forceRoi, true);
    ui->checkBox_forceRoi->setEnabled(session->wholeImageAllowed);
}

void Wavelets::WholeImageSetUp()
{
    setWindowTitle(kTitle);
    session->SetRegionMode(false);
    ui->checkBox_preview->setEnabled(true);
    ui->pushButton_DoAll->hide();
    ui->pushButton_DoAll->setEnabled(false);
    ui->checkBox_forceRoi->setEnabled(true);
    CheckQuietly(ui->checkBox_forceRoi, false);
    connect(ui->checkBox_forceRoi, &QCheckBox::released, this, &Wavelets::ROI_Management, Qt::UniqueConnection);
}

void Wavelets::SetPreviewQuietly(bool checked, bool enabled)
{
    CheckQuietly(ui->checkBox_preview, checked);
    ui->checkBox_preview->setEnabled(enabled);
}

QList<QWidget*> Wavelets::ControlGroup() const
{
    return {ui->groupBox_sharpenHF,        ui->groupBox_sharpenLF,         ui->groupBox_reduceNoise,
            ui->pushButton_ResetWavelets,  ui->pushButton_SaveAs,          ui->slider_level,
            ui->doubleSpinBox_level,       ui->slider_offset,              ui->spinBox_offset,
            ui->pushButton_offset,         ui->pushButton_gain,            ui->slider_gamma,
            ui->doubleSpinBox_gamma,       ui->pushButton_gamma,           ui->checkBox_gaussianPrefilter,
            ui->slider_gaussianPrefilter,  ui->pushButton_prefilterReset,  ui->pushButton_prefilterMoins,
            ui->pushButton_prefilterPlus,  ui->pushButton_reset_Noise,     ui->checkBox_enableWiener,
            ui->doubleSpinBox_psf,         ui->slider_noiseFactor,         ui->pushButton_plus_psf,
            ui->pushButton_moins_psf,      ui->pushButton_reset_deconvolution, ui->pushButton_decreaseStrength,
            ui->pushButton_increaseStrength, ui->pushButton_loadParameters, ui->pushButton_saveParameters};
}

void Wavelets::ImproveWithWavelets_Preview()
{
    const bool after = ui->checkBox_preview->isChecked();
    ui->groupBox_preset->setEnabled(after);
    session->Preview();
    for (QWidget* widget : ControlGroup())
        widget->setEnabled(after);
    ui->checkBox_forceRoi->setEnabled(after && session->wholeImageAllowed);
    if (isColorImage) {
        ui->checkBox_applyRGBadjustments->setEnabled(after);
        ui->tabWidget->setTabEnabled(1, after);
    } else {
        ui->checkBox_applyRGBadjustments->setEnabled(false);
    }
}

void Wavelets::DoAll()
{
    session->DoAll();
    show();
    // A failed run left the neutral state, Preview off.
    if (session->wholeImageResult)
        SetPreviewQuietly(true, true);
}

void Wavelets::Wavelets_Ok()
{
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("---> OK :   Wavelets done !"));
    mainWindow->TextDisplay(QStringLiteral("---> OK :   use   Undo-Redo  <  >   and   %F   buttons to readjust !"));
    session->Ok();
}

void Wavelets::UpdateInitialSceneAndCancel()
{
    mainWindow->TextDisplayClear();
    session->Cancel();
}

void Wavelets::SaveAs()
{
    session->SaveAs();
}

void Wavelets::LoadFile()
{
    if (!session->ChooseAndOpenFile())
        return;
    RGBTab_Initialize();
    ROI_ManagementInitialize();
    SetPreviewQuietly(true, false);
    ShowRGBTabIfAdjusted();
    if (session->wholeImageMode)
        ImproveWithWavelets();
}

void Wavelets::WienerDecreaseStrength()
{
    ui->slider_noiseFactor->setValue(ui->slider_noiseFactor->value() + 1);
}

void Wavelets::WienerIncreaseStrength()
{
    ui->slider_noiseFactor->setValue(ui->slider_noiseFactor->value() - 1);
}

// ---------------------------------------------------------------------------
// Slider and spin-box pairs

void Wavelets::SliderHF_moved(int newVal) { ui->spinBox_sharp1->setValue(newVal); }
void Wavelets::SliderLF_moved(int newVal) { ui->spinBox_sharp2->setValue(newVal); }
void Wavelets::SliderSzFine_moved(int newVal) { ui->spinBox_szFine->setValue(newVal); }
void Wavelets::SliderSzLarge_moved(int newVal) { ui->spinBox_szLarge->setValue(newVal); }

void Wavelets::SliderNoiseReduce_moved(int newVal) { FollowThenRun(ui->spinBox_noiseReduce, newVal, session); }

void Wavelets::SpinBoxSharp1_valueChanged(int newVal) { FollowThenRun(ui->horizontalSlider_HF, newVal, session); }

void Wavelets::SpinBoxSharp2_valueChanged(int newVal) { FollowThenRun(ui->horizontalSlider_LF, newVal, session); }

void Wavelets::SpinBoxSzFine_valueChanged(int newVal) { FollowThenRun(ui->horizontalSlider_szFine, newVal, session); }

void Wavelets::SpinBoxSzLarge_valueChanged(int newVal) { FollowThenRun(ui->horizontalSlider_szLarge, newVal, session); }

void Wavelets::SpinBoxNoiseReduce_valueChanged(int newVal) { FollowThenRun(ui->horizontalSlider_Noise, newVal, session); }

void Wavelets::ImproveWithWavelets_SliderLevel(int val) { FollowThenRun(ui->doubleSpinBox_level, val / 100.0, session); }

void Wavelets::ImproveWithWavelets_DoubleSpinLevel(double val) { FollowThenRun(ui->slider_level, Hundredths(val), session); }

void Wavelets::ImproveWithWavelets_SliderGamma(int val) { FollowThenRun(ui->doubleSpinBox_gamma, val / 100.0, session); }

void Wavelets::ImproveWithWavelets_DoubleSpinGamma(double val)
{
    const int a = Hundredths(val);
    SetQuietly(ui->slider_gamma, a);
    SetQuietly(ui->doubleSpinBox_gamma, a / 100.0);
    RequestRun();
}

void Wavelets::ImproveWithWavelets_SpinOffset(int val)
{
    // Whole tens, truncated toward zero.
    const int w = val / 10 * 10;
    SetQuietly(ui->slider_offset, w);
    SetQuietly(ui->spinBox_offset, w);
    RequestRun();
}

void Wavelets::ImproveWithWavelets_SliderOffset(int val)
{
    ImproveWithWavelets_SpinOffset(val);
}

void Wavelets::ImproveWithWavelets_ApplyRGB_or_Not()
{
    if (!RGBAdjustmentsAreResetted())
        RequestRun();
}

// ---------------------------------------------------------------------------
// Plus, minus and resets of the main page

void Wavelets::Add_HF() { ui->spinBox_sharp1->setValue(ui->spinBox_sharp1->value() + 5); }
void Wavelets::Moins_HF() { ui->spinBox_sharp1->setValue(ui->spinBox_sharp1->value() - 5); }
void Wavelets::Add_LF() { ui->spinBox_sharp2->setValue(ui->spinBox_sharp2->value() + 5); }
void Wavelets::Moins_LF() { ui->spinBox_sharp2->setValue(ui->spinBox_sharp2->value() - 5); }
void Wavelets::Add_sizeHF() { ui->spinBox_szFine->setValue(ui->spinBox_szFine->value() + 3); }
void Wavelets::Moins_sizeHF() { ui->spinBox_szFine->setValue(ui->spinBox_szFine->value() - 3); }
void Wavelets::Add_sizeLF() { ui->spinBox_szLarge->setValue(ui->spinBox_szLarge->value() + 3); }
void Wavelets::Moins_sizeLF() { ui->spinBox_szLarge->setValue(ui->spinBox_szLarge->value() - 3); }
void Wavelets::Add_Noise() { ui->spinBox_noiseReduce->setValue(ui->spinBox_noiseReduce->value() + 3); }
void Wavelets::Moins_Noise() { ui->spinBox_noiseReduce->setValue(ui->spinBox_noiseReduce->value() - 3); }
void Wavelets::Add_Psf() { ui->doubleSpinBox_psf->setValue(ui->doubleSpinBox_psf->value() + 0.4); }
void Wavelets::Moins_Psf() { ui->doubleSpinBox_psf->setValue(ui->doubleSpinBox_psf->value() - 0.4); }

void Wavelets::SliderGaussianPrefilterPlus()
{
    ui->slider_gaussianPrefilter->setValue(ui->slider_gaussianPrefilter->value() + 1);
}

void Wavelets::SliderGaussianPrefilterMoins()
{
    ui->slider_gaussianPrefilter->setValue(ui->slider_gaussianPrefilter->value() - 1);
}

void Wavelets::SliderGaussianPrefilter()
{
    if (ui->checkBox_gaussianPrefilter->isChecked())
        RequestRun();
}

void Wavelets::ResetGaussianPrefilter()
{
    ui->slider_gaussianPrefilter->setValue(0);
}

void Wavelets::Reset_waveletsHF()
{
    CheckQuietly(ui->checkBox_enableHF, true);
    ui->spinBox_sharp1->setValue(0);
}

void Wavelets::Reset_waveletsLF()
{
    CheckQuietly(ui->checkBox_enableLF, true);
    ui->spinBox_sharp2->setValue(0);
}

void Wavelets::Reset_waveletsNoise()
{
    CheckQuietly(ui->checkBox_enableNoise, true);
    ui->spinBox_noiseReduce->setValue(0);
}

void Wavelets::SzFineAdjustToMin()
{
    SetQuietly(ui->horizontalSlider_szFine, 0);
    SetQuietly(ui->spinBox_szFine, 0);
    RequestRun();
}

void Wavelets::SzLargeAdjustToMin()
{
    SetQuietly(ui->horizontalSlider_szLarge, 0);
    SetQuietly(ui->spinBox_szLarge, 0);
    RequestRun();
}

void Wavelets::ResetGamma()
{
    ui->slider_gamma->setValue(100);
}

void Wavelets::Reset_GlobalGain()
{
    if (ui->doubleSpinBox_level->value() != 1.0)
        ui->slider_level->setValue(100);
}

void Wavelets::Reset_GlobalOffset()
{
    if (ui->spinBox_offset->value() != 0)
        ImproveWithWavelets_SpinOffset(0);
}

void Wavelets::ResetDeconvolution()
{
    SetQuietly(ui->doubleSpinBox_psf, 1.0);
    SetQuietly(ui->slider_noiseFactor, 80);
    CheckQuietly(ui->checkBox_enableWiener, true);
    RequestRun();
}

// ---------------------------------------------------------------------------
// The colour page

namespace {
// An arrow moves a shift by half a pixel.
constexpr double kArrowStep = 0.5;
}  // namespace

void Wavelets::ShiftBy(QDoubleSpinBox* box, double step, bool red)
{
    if (!ui->checkBox_applyRGBadjustments->isChecked())
        CheckQuietly(ui->checkBox_applyRGBadjustments, true);
    box->setValue(box->value() + step);
    if (red)
        ColorForGroupAlignRed();
    else
        ColorForGroupAlignBlue();
}

void Wavelets::Ured() { ShiftBy(ui->doublespinBox_dyRed, kArrowStep, true); }
void Wavelets::Dred() { ShiftBy(ui->doublespinBox_dyRed, -kArrowStep, true); }
void Wavelets::Lred() { ShiftBy(ui->doublespinBox_dxRed, -kArrowStep, true); }
void Wavelets::Rred() { ShiftBy(ui->doublespinBox_dxRed, kArrowStep, true); }
void Wavelets::Ublue() { ShiftBy(ui->doublespinBox_dyBlue, kArrowStep, false); }
void Wavelets::Dblue() { ShiftBy(ui->doublespinBox_dyBlue, -kArrowStep, false); }
void Wavelets::Lblue() { ShiftBy(ui->doublespinBox_dxBlue, -kArrowStep, false); }
void Wavelets::Rblue() { ShiftBy(ui->doublespinBox_dxBlue, kArrowStep, false); }

void Wavelets::Zred()
{
    if (ui->doublespinBox_dxRed->value() == 0.0 && ui->doublespinBox_dyRed->value() == 0.0)
        return;
    SetQuietly(ui->doublespinBox_dxRed, 0.0);
    SetQuietly(ui->doublespinBox_dyRed, 0.0);
    RequestRun();
}

void Wavelets::Zblue()
{
    if (ui->doublespinBox_dxBlue->value() == 0.0 && ui->doublespinBox_dyBlue->value() == 0.0)
        return;
    SetQuietly(ui->doublespinBox_dxBlue, 0.0);
    SetQuietly(ui->doublespinBox_dyBlue, 0.0);
    RequestRun();
}

void Wavelets::ColorForGroupAlignRed()
{
    const bool moved = std::fabs(ui->doublespinBox_dxRed->value()) > 0.1 || std::fabs(ui->doublespinBox_dyRed->value()) > 0.1;
    const QString sheet = moved ? QStringLiteral("background-color: rgb(255, 220, 220);")
                                : QStringLiteral("background-color: rgb(215, 210, 210);");
    SetSheet(ui->groupBox_red, sheet);
    SetSheet(ui->groupBox_redSmall, sheet);
}

void Wavelets::ColorForGroupAlignBlue()
{
    const bool moved =
        std::fabs(ui->doublespinBox_dxBlue->value()) > 0.1 || std::fabs(ui->doublespinBox_dyBlue->value()) > 0.1;
    const QString sheet = moved ? QStringLiteral("background-color: rgb(210, 210, 255);")
                                : QStringLiteral("background-color: rgb(210, 210, 215);");
    SetSheet(ui->groupBox_blue, sheet);
    SetSheet(ui->groupBox_blueSmall, sheet);
}

QAbstractSpinBox* Wavelets::ChannelBox(int channel, int value) const
{
    QAbstractSpinBox* const boxes[3][3] = {
        {ui->spinBox_offsetR, ui->doubleSpinBox_gainR, ui->doubleSpinBox_gammaR},
        {ui->spinBox_offsetG, ui->doubleSpinBox_gainG, ui->doubleSpinBox_gammaG},
        {ui->spinBox_offsetB, ui->doubleSpinBox_gainB, ui->doubleSpinBox_gammaB}};
    return boxes[channel][value];
}

bool Wavelets::ChannelIsNeutral(int channel) const
{
    return static_cast<QSpinBox*>(ChannelBox(channel, 0))->value() == 0 &&
           static_cast<QDoubleSpinBox*>(ChannelBox(channel, 1))->value() == 1.0 &&
           static_cast<QDoubleSpinBox*>(ChannelBox(channel, 2))->value() == 1.0;
}

void Wavelets::ColorForChannel(int channel)
{
    static const char* const changed[3] = {"background-color: rgb(255, 220, 220);",
                                           "background-color: rgb(220, 255, 220);",
                                           "background-color: rgb(210, 210, 255);"};
    QGroupBox* const rows[3] = {ui->groupBox_redOffGain, ui->groupBox_greenOffGain, ui->groupBox_blueOffGain};
    SetSheet(rows[channel], ChannelIsNeutral(channel) ? QStringLiteral("background-color: rgb(235, 235, 235);")
                                                      : QString::fromLatin1(changed[channel]));
}

void Wavelets::ColorForOffSetGainRed() { ColorForChannel(0); }
void Wavelets::ColorForOffSetGainGreen() { ColorForChannel(1); }
void Wavelets::ColorForOffSetGainBlue() { ColorForChannel(2); }

void Wavelets::StepChannel(int channel, int value, double step)
{
    if (value == 0) {
        auto* box = static_cast<QSpinBox*>(ChannelBox(channel, 0));
        box->setValue(box->value() + static_cast<int>(step));
    } else {
        auto* box = static_cast<QDoubleSpinBox*>(ChannelBox(channel, value));
        box->setValue(box->value() + step);
    }
}

void Wavelets::OffsetPlusR() { StepChannel(0, 0, 2048); }
void Wavelets::OffsetMoinsR() { StepChannel(0, 0, -2048); }
void Wavelets::GainPlusR() { StepChannel(0, 1, 0.06); }
void Wavelets::GainMoinsR() { StepChannel(0, 1, -0.06); }
void Wavelets::GammaPlusR() { StepChannel(0, 2, 0.14); }
void Wavelets::GammaMoinsR() { StepChannel(0, 2, -0.14); }
void Wavelets::OffsetPlusG() { StepChannel(1, 0, 2048); }
void Wavelets::OffsetMoinsG() { StepChannel(1, 0, -2048); }
void Wavelets::GainPlusG() { StepChannel(1, 1, 0.06); }
void Wavelets::GainMoinsG() { StepChannel(1, 1, -0.06); }
void Wavelets::GammaPlusG() { StepChannel(1, 2, 0.14); }
void Wavelets::GammaMoinsG() { StepChannel(1, 2, -0.14); }
void Wavelets::OffsetMoinsB() { StepChannel(2, 0, -2048); }
void Wavelets::OffsetPlusB() { StepChannel(2, 0, 2048); }
void Wavelets::GainPlusB() { StepChannel(2, 1, 0.06); }
void Wavelets::GainMoinsB() { StepChannel(2, 1, -0.06); }
void Wavelets::GammaPlusB() { StepChannel(2, 2, 0.14); }
void Wavelets::GammaMoinsB() { StepChannel(2, 2, -0.14); }

void Wavelets::OffsetGainModified()
{
    CheckQuietly(ui->checkBox_applyRGBadjustments, true);
    ColorForOffSetGainRed();
    ColorForOffSetGainGreen();
    ColorForOffSetGainBlue();
    RequestRun();
}

void Wavelets::ResetChannel(int channel, ChannelValue which)
{
    if (!ChannelIsNeutral(channel)) {
        if (which == ChannelValue::All || which == ChannelValue::Offset)
            SetQuietly(static_cast<QSpinBox*>(ChannelBox(channel, 0)), 0);
        if (which == ChannelValue::All || which == ChannelValue::Gain)
            SetQuietly(static_cast<QDoubleSpinBox*>(ChannelBox(channel, 1)), 1.0);
        if (which == ChannelValue::All || which == ChannelValue::Gamma)
            SetQuietly(static_cast<QDoubleSpinBox*>(ChannelBox(channel, 2)), 1.0);
        ColorForChannel(channel);
        RequestRun();
        return;
    }
    ColorForChannel(channel);
}

void Wavelets::ResetRed() { ResetChannel(0, ChannelValue::All); }
void Wavelets::ResetGreen() { ResetChannel(1, ChannelValue::All); }
void Wavelets::ResetBlue() { ResetChannel(2, ChannelValue::All); }
void Wavelets::ResetOffsetR() { ResetChannel(0, ChannelValue::Offset); }
void Wavelets::ResetOffsetG() { ResetChannel(1, ChannelValue::Offset); }
void Wavelets::ResetOffsetB() { ResetChannel(2, ChannelValue::Offset); }
void Wavelets::ResetGainR() { ResetChannel(0, ChannelValue::Gain); }
void Wavelets::ResetGainG() { ResetChannel(1, ChannelValue::Gain); }
void Wavelets::ResetGainB() { ResetChannel(2, ChannelValue::Gain); }
void Wavelets::ResetGammaR() { ResetChannel(0, ChannelValue::Gamma); }
void Wavelets::ResetGammaG() { ResetChannel(1, ChannelValue::Gamma); }
void Wavelets::ResetGammaB() { ResetChannel(2, ChannelValue::Gamma); }

void Wavelets::SetColourSlider(QSlider* slider, QLabel* label, const QString& text)
{
    label->setText(text);
    if (slider->value() != 0)
        SetStyleSlider(slider, 255, 245, 150);
    else
        SetStyleSlider(slider, 245, 245, 245);
}

void Wavelets::Amodified()
{
    CheckQuietly(ui->checkBox_applyRGBadjustments, true);
    SetColourSlider(ui->slider_channelA, ui->label_channelA,
                    QStringLiteral("= %1").arg(ui->slider_channelA->value()));
    RequestRun();
}

void Wavelets::Nmodified()
{
    CheckQuietly(ui->checkBox_applyRGBadjustments, true);
    SetColourSlider(ui->slider_colorPrefilter, ui->label_colorPrefilter,
                    QStringLiteral("= %1").arg(QString::number(ui->slider_colorPrefilter->value() / 10.0)));
    RequestRun();
}

void Wavelets::ResetColorSaturation()
{
    SetQuietly(ui->slider_channelA, 0);
    SetColourSlider(ui->slider_channelA, ui->label_channelA, QStringLiteral("= 0"));
    RequestRun();
}

void Wavelets::ResetColorNoise()
{
    SetQuietly(ui->slider_colorPrefilter, 0);
    SetColourSlider(ui->slider_colorPrefilter, ui->label_colorPrefilter, QStringLiteral("= 0"));
    RequestRun();
}

bool Wavelets::RGBAdjustmentsAreResetted()
{
    return ui->doublespinBox_dxRed->value() == 0.0 && ui->doublespinBox_dyRed->value() == 0.0 &&
           ui->doublespinBox_dxBlue->value() == 0.0 && ui->doublespinBox_dyBlue->value() == 0.0 &&
           ChannelIsNeutral(0) && ChannelIsNeutral(1) && ChannelIsNeutral(2) && ui->slider_channelA->value() == 0 &&
           ui->slider_colorPrefilter->value() == 0;
}

void Wavelets::Reset_RGB()
{
    {
        std::vector<QSignalBlocker> blockers;
        for (QObject* control : QList<QObject*>{
                 ui->doublespinBox_dxRed, ui->doublespinBox_dyRed, ui->doublespinBox_dxBlue, ui->doublespinBox_dyBlue,
                 ui->spinBox_offsetR, ui->spinBox_offsetG, ui->spinBox_offsetB, ui->doubleSpinBox_gainR,
                 ui->doubleSpinBox_gainG, ui->doubleSpinBox_gainB, ui->doubleSpinBox_gammaR, ui->doubleSpinBox_gammaG,
                 ui->doubleSpinBox_gammaB, ui->slider_channelA, ui->slider_colorPrefilter})
            blockers.emplace_back(control);
        for (QDoubleSpinBox* shift : {ui->doublespinBox_dxRed, ui->doublespinBox_dyRed, ui->doublespinBox_dxBlue,
                                      ui->doublespinBox_dyBlue})
            shift->setValue(0.0);
        for (int channel = 0; channel < 3; ++channel) {
            static_cast<QSpinBox*>(ChannelBox(channel, 0))->setValue(0);
            static_cast<QDoubleSpinBox*>(ChannelBox(channel, 1))->setValue(1.0);
            static_cast<QDoubleSpinBox*>(ChannelBox(channel, 2))->setValue(1.0);
        }
        ui->slider_channelA->setValue(0);
        ui->slider_colorPrefilter->setValue(0);
    }
    ColorForOffSetGainRed();
    ColorForOffSetGainGreen();
    ColorForOffSetGainBlue();
    SetColourSlider(ui->slider_channelA, ui->label_channelA, QStringLiteral("= 0"));
    SetColourSlider(ui->slider_colorPrefilter, ui->label_colorPrefilter, QStringLiteral("= 0"));
    ImproveWithWavelets();
}

// ---------------------------------------------------------------------------
// Presets

void Wavelets::CalculatePreset_BlockSignals(bool status)
{
    for (QObject* control : QList<QObject*>{
             ui->checkBox_gaussianPrefilter, ui->slider_gaussianPrefilter, ui->slider_noiseFactor, ui->doubleSpinBox_psf,
             ui->checkBox_enableWiener, ui->horizontalSlider_szFine, ui->spinBox_szFine, ui->horizontalSlider_HF,
             ui->spinBox_sharp1, ui->checkBox_enableHF, ui->horizontalSlider_szLarge, ui->spinBox_szLarge,
             ui->horizontalSlider_LF, ui->spinBox_sharp2, ui->checkBox_enableLF, ui->radioButton_noise_2,
             ui->horizontalSlider_Noise, ui->spinBox_noiseReduce, ui->checkBox_enableNoise, ui->radioButton_noise_1,
             ui->radioButton_noise_3})
        control->blockSignals(status);
}

bool Wavelets::CalculatePreset_Prepare(bool checkBoxGaussianPrefilter, int slider_gaussianPrefilterVal,
                                       int slider_noiseFactorVal, int doubleSpinBox_psfVal, bool checkBox_enableWiener,
                                       int horizontalSlider_szFineVal, int spinBox_szFineVal,
                                       int horizontalSlider_HFVal, int spinBox_sharp1Val, bool checkBox_enableHF,
                                       int horizontalSlider_szLargeVal, int spinBox_szLargeVal,
                                       int horizontalSlider_LFVal, int spinBox_sharp2Val, bool checkBox_enableLF,
                                       bool radioButton_noise_2, int horizontalSlider_NoiseVal,
                                       int spinBox_noiseReduceVal, bool checkBox_enableNoise)
{
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Warning :   Open a file !"));
        return false;
    }
    CalculatePreset_BlockSignals(true);
    ui->checkBox_gaussianPrefilter->setChecked(checkBoxGaussianPrefilter);
    ui->slider_gaussianPrefilter->setValue(slider_gaussianPrefilterVal);
    ui->slider_noiseFactor->setValue(slider_noiseFactorVal);
    ui->doubleSpinBox_psf->setValue(double(doubleSpinBox_psfVal));
    ui->checkBox_enableWiener->setChecked(checkBox_enableWiener);
    ui->horizontalSlider_szFine->setValue(horizontalSlider_szFineVal);
    ui->spinBox_szFine->setValue(spinBox_szFineVal);
    ui->horizontalSlider_HF->setValue(horizontalSlider_HFVal);
    ui->spinBox_sharp1->setValue(spinBox_sharp1Val);
    ui->checkBox_enableHF->setChecked(checkBox_enableHF);
    ui->horizontalSlider_szLarge->setValue(horizontalSlider_szLargeVal);
    ui->spinBox_szLarge->setValue(spinBox_szLargeVal);
    ui->horizontalSlider_LF->setValue(horizontalSlider_LFVal);
    ui->spinBox_sharp2->setValue(spinBox_sharp2Val);
    ui->checkBox_enableLF->setChecked(checkBox_enableLF);
    ui->radioButton_noise_2->setChecked(radioButton_noise_2);
    ui->horizontalSlider_Noise->setValue(horizontalSlider_NoiseVal);
    ui->spinBox_noiseReduce->setValue(spinBox_noiseReduceVal);
    ui->checkBox_enableNoise->setChecked(checkBox_enableNoise);
    CalculatePreset_BlockSignals(false);
    return true;
}

void Wavelets::RunPreset(int index)
{
    const Preset& p = kPresets[index];
    if (CalculatePreset_Prepare(p.prefilterOn, p.prefilter, p.noiseFactor, p.psf, p.wiener, p.szFineSlider,
                                p.szFineSpin, p.hfSlider, p.hfSpin, p.hfOn, p.szLargeSlider, p.szLargeSpin, p.lfSlider,
                                p.lfSpin, p.lfOn))
        ImproveWithWavelets();
}

void Wavelets::CalculatePreset_1() { RunPreset(0); }
void Wavelets::CalculatePreset_2() { RunPreset(1); }
void Wavelets::CalculatePreset_3() { RunPreset(2); }
void Wavelets::CalculatePreset_4() { RunPreset(3); }
void Wavelets::CalculatePreset_5() { RunPreset(4); }
void Wavelets::CalculatePreset_6() { RunPreset(5); }
void Wavelets::CalculatePreset_7() { RunPreset(6); }
void Wavelets::CalculatePreset_8() { RunPreset(7); }
void Wavelets::CalculatePreset_9() { RunPreset(8); }
void Wavelets::CalculatePreset_10() { RunPreset(9); }
void Wavelets::CalculatePreset_11() { RunPreset(10); }
void Wavelets::CalculatePreset_12() { RunPreset(11); }
void Wavelets::CalculatePreset_13() { RunPreset(12); }
void Wavelets::CalculatePreset_14() { RunPreset(13); }
void Wavelets::CalculatePreset_15() { RunPreset(14); }

// ---------------------------------------------------------------------------
// Parameter files

void Wavelets::DisplayParamsFilenameInLabel(QString fullFilename)
{
    ui->label_paramFile->setText(fullFilename.isEmpty() ? QString() : QFileInfo(fullFilename).fileName());
}

bool Wavelets::ParametersFromFile_Apply(int nbparams, QVariantList& listVariant)
{
    WaveletsParams params;
    if (nbparams != listVariant.size() || !WaveletsParams::fromValues(listVariant, params))
        return false;
    ApplyParams(params);
    return true;
}

bool Wavelets::ParametersCreate_Default_File()
{
    return ParametersRecord_Save(ParametersFile_LastParamsPath(WaveletsParams::fileExtension()), WaveletsParams());
}

void Wavelets::ParametersFromGUI(QVariantList& listVariant)
{
    listVariant.append(ParamsFromControls().toValues());
}

std::vector<QString> Wavelets::GetList_NamesOfParameters()
{
    const QStringList keys = WaveletsParams::keys();
    return std::vector<QString>(keys.begin(), keys.end());
}

void Wavelets::SaveWaveletParameters()
{
    session->Flush();
    QVariantList values;
    ParametersFromGUI(values);
    if (values.size() != WaveletsParams::count()) {
        mainWindow->TextDisplay(QStringLiteral("ERROR #100 :     ParametersFromGUI() "));
        return;
    }
    if (ParametersRecord_SaveWithDialog(this, QStringLiteral(" Save Wavelet-Deconvolution Parameters "),
                                        ParamsFromControls(), QStringLiteral("parameters")))
        mainWindow->TextDisplay(QStringLiteral("Wavelets-Deconvolution parameters saved"));
    else
        mainWindow->TextDisplay(QStringLiteral("Wavelet-Deconvolution parameters not saved !"));
}

void Wavelets::LoadWaveletParameters()
{
    session->Flush();
    if (mainWindow->GetOpenedStream()->currentImage.empty()) {
        mainWindow->TextDisplay(QStringLiteral("Warning :   Open a file !"));
        return;
    }
    QVariantList values;
    QString path;
    if (!ParametersRecord_LoadValuesFromDialog<WaveletsParams>(
            this, QStringLiteral(" Load Wavelet-Deconvolution parameters "), values, path)) {
        mainWindow->TextDisplay(QStringLiteral("Wavelet-Deconvolution parameters not loaded !"));
        return;
    }
    if (!ParametersFromFile_Apply(WaveletsParams::count(), values)) {
        mainWindow->TextDisplay(QStringLiteral("Warning :  no parameters applied from file !"));
        return;
    }
    mainWindow->TextDisplayClear();
    DisplayParamsFilenameInLabel(path);
    ImproveWithWavelets();
}

void Wavelets::ResetWaveletParams()
{
    session->Flush();
    DisplayParamsFilenameInLabel(QString());
    {
        std::vector<QSignalBlocker> blockers;
        for (QWidget* control : findChildren<QWidget*>())
            if (qobject_cast<QAbstractSlider*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
                qobject_cast<QAbstractButton*>(control))
                blockers.emplace_back(control);
        ui->spinBox_noiseReduce->setValue(0);
        ui->horizontalSlider_Noise->setValue(0);
        ui->spinBox_szFine->setValue(0);
        ui->horizontalSlider_szFine->setValue(0);
        ui->spinBox_sharp1->setValue(80);
        ui->horizontalSlider_HF->setValue(80);
        ui->spinBox_szLarge->setValue(12);
        ui->horizontalSlider_szLarge->setValue(12);
        ui->spinBox_sharp2->setValue(0);
        ui->horizontalSlider_LF->setValue(0);
        for (QAbstractButton* box : QList<QAbstractButton*>{
                 ui->checkBox_preview, ui->radioButton_noise_2, ui->checkBox_enableHF, ui->checkBox_enableLF,
                 ui->checkBox_enableNoise, ui->checkBox_gaussianPrefilter, ui->checkBox_applyRGBadjustments,
                 ui->checkBox_enableWiener})
            box->setChecked(true);
        ui->doubleSpinBox_gamma->setValue(1.0);
        ui->slider_gamma->setValue(100);
        ui->slider_gaussianPrefilter->setValue(0);
        for (QDoubleSpinBox* shift : {ui->doublespinBox_dxRed, ui->doublespinBox_dyRed, ui->doublespinBox_dxBlue,
                                      ui->doublespinBox_dyBlue})
            shift->setValue(0.0);
        for (int channel = 0; channel < 3; ++channel) {
            static_cast<QSpinBox*>(ChannelBox(channel, 0))->setValue(0);
            static_cast<QDoubleSpinBox*>(ChannelBox(channel, 1))->setValue(1.0);
            static_cast<QDoubleSpinBox*>(ChannelBox(channel, 2))->setValue(1.0);
        }
        ui->slider_channelA->setValue(0);
        ui->slider_colorPrefilter->setValue(0);
        ui->doubleSpinBox_psf->setValue(1.0);
        ui->slider_noiseFactor->setValue(80);
        ui->slider_level->setRange(10, 300);
        ui->slider_level->setSingleStep(2);
        ui->slider_level->setValue(100);
        ui->doubleSpinBox_level->setRange(0.1, 3.0);
        ui->doubleSpinBox_level->setSingleStep(0.02);
        ui->doubleSpinBox_level->setValue(1.0);
        ui->slider_offset->setRange(-40000, 40000);
        ui->slider_offset->setSingleStep(500);
        ui->slider_offset->setValue(0);
        ui->spinBox_offset->setRange(-40000, 40000);
        ui->spinBox_offset->setSingleStep(500);
        ui->spinBox_offset->setValue(0);
    }
    ColorForGroupAlignRed();
    ColorForGroupAlignBlue();
    ColorForOffSetGainRed();
    ColorForOffSetGainGreen();
    ColorForOffSetGainBlue();
    SetColourSlider(ui->slider_channelA, ui->label_channelA, QStringLiteral("= 0"));
    SetColourSlider(ui->slider_colorPrefilter, ui->label_colorPrefilter, QStringLiteral("= 0"));
    SetStyleSlider(ui->slider_noiseFactor, 240, 240, 240);
    for (QSlider* slider : {ui->slider_level, ui->slider_offset, ui->slider_gamma, ui->slider_gaussianPrefilter})
        SetStyleSlider(slider, 245, 245, 245);
    for (QWidget* box : QList<QWidget*>{ui->doubleSpinBox_level, ui->spinBox_offset, ui->doubleSpinBox_gamma})
        box->setStyleSheet(kWhite);
    for (QGroupBox* box : {ui->groupBox_sharpenHF, ui->groupBox_sharpenLF, ui->groupBox_reduceNoise,
                           ui->groupBox_deconvolution})
        box->setStyleSheet(kGrey);
    // The initial image, in the neutral state until the next change.
    session->ShowNeutral();
    if (!session->initialImage.empty())
        mainWindow->Set_CurrentImageAndInfos(mainWindow->GetOpenedStream()->currentImage, true, true);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    if (!current.empty() && current.channels() == 3)
        ui->tabWidget->setTabEnabled(1, true);
    mainWindow->TextDisplay(QStringLiteral("OK  --->  Reset done !"));
}
