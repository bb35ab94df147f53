/*
 * Adjusts levels, noise, sharpness and colour of the current image through one chain of values
 * read from the controls. A change copies its value to the paired control without signals, then
 * asks the session for a run, which ends in RunCalculation. That method starts from the session's
 * initial image, so successive settings do not pile up, and works on the contour mask, a region or
 * the whole image according to the mode. The constructor needs its order: control values first,
 * then the session and its callbacks, then the connections, and last the stored parameters.
 * Successful whole-image and contour runs write those parameters back.
 */
#include "dialogs/DialogSharpen.h"

#include <QCloseEvent>
#include <QLocale>
#include <vector>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_SharpenChain.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/SharpenParams.h"
#include "ui_DialogSharpen.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// SetColorsOfGroups gives a group box the first colour when one of its tested values differs from
// neutral, and the second otherwise.
const QString kActive = QStringLiteral("background-color: rgb(210, 240, 240);");
const QString kInactive = QStringLiteral("background-color: rgb(220, 220, 220);");

// Filled by position, so the order of the texts must follow the fields of ParametersDialogTexts.
// The last text needs its %1 for an inserted value.
const ParametersDialogTexts kSharpenFileTexts{
    QStringLiteral("ERROR #100 :     SaveParameters() "), QStringLiteral(" Save Sharpen Parameters "),
    QStringLiteral("Ok :   Sharpen parameters saved !"),  QStringLiteral("Sharpen parameters not saved !"),
    QStringLiteral("Load an image to process !"),         QStringLiteral(" Load Sharpen parameters "),
    QStringLiteral("No Sharpen parameters loaded !"),     QStringLiteral("Parameters have been loaded :    %1")};

}  // namespace

// With localAdjustMode the dialog starts in contour mode: the drawing mode is left to the contour
// tool and no first calculation is made, since that needs contours.
DialogSharpen::DialogSharpen(MainWindow* parent, bool localAdjustMode)
    : QDialog(parent), ui(new Ui::DialogSharpen), mainWindow(parent), contourSelectionMode(localAdjustMode)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ScreenPlacement_Move(this, QPoint(900, 300));
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);

    SetStyleButton_Standard(ui->pushButton_loadParams, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_saveParams, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_LoadFile, 0, 0, 255);
    SetStyleButton_Standard(ui->pushButton_LocalAdjust, 200, 0, 0);

    // Ranges, steps and values the dialog gives its controls.
    ui->spinBox_offset->setRange(-40000, 40000);
    ui->spinBox_offset->setSingleStep(250);
    ui->slider_offset->setRange(-40000, 40000);
    ui->slider_offset->setSingleStep(500);
    // Gain and gamma sliders hold hundredths of their spin boxes, so the ranges must stay matched:
    // 0.1 to 3.0 here is 10 to 300 on the slider. A range changed on one side would clamp the pair
    // to different values.
    ui->doubleSpinBox_gain->setRange(0.1, 3.0);
    ui->doubleSpinBox_gain->setSingleStep(0.02);
    ui->slider_gain->setRange(10, 300);
    ui->slider_gain->setSingleStep(2);
    ui->doubleSpinBox_gamma->setRange(0.2, 2.0);
    ui->doubleSpinBox_gamma->setSingleStep(0.02);
    ui->slider_gamma->setRange(20, 200);
    ui->slider_gamma->setSingleStep(2);
    ui->spinBox_prefilter->setRange(0, 40);
    ui->spinBox_prefilter->setSingleStep(1);
    ui->slider_prefilter->setRange(0, 40);
    ui->slider_prefilter->setSingleStep(1);
    // The decimals come before the range because the spin box rounds its bounds and values to
    // them.
    ui->doubleSpinBox_size->setDecimals(2);
    ui->doubleSpinBox_size->setRange(0.4, 20.0);
    ui->doubleSpinBox_size->setSingleStep(0.05);
    ui->slider_size->setRange(0, 100);
    ui->slider_size->setSingleStep(1);
    ui->spinBox_strength->setRange(0, 150);
    ui->spinBox_strength->setSingleStep(1);
    ui->slider_strength->setRange(0, 150);
    ui->slider_strength->setSingleStep(1);
    ui->slider_colorNoise->setRange(0, 8);
    ui->slider_colorNoise->setSingleStep(1);
    ui->spinBox_saturation->setRange(-10, 40);
    ui->spinBox_saturation->setSingleStep(1);
    for (QDoubleSpinBox* box : {ui->doubleSpinBox_gainRed, ui->doubleSpinBox_gainGreen, ui->doubleSpinBox_gainBlue}) {
        box->setRange(0.3, 3.0);
        box->setSingleStep(0.02);
        box->setValue(1.0);
    }
    ui->spinBox_offset->setValue(0);
    ui->slider_offset->setValue(0);
    ui->doubleSpinBox_gain->setValue(1.0);
    ui->slider_gain->setValue(100);
    ui->doubleSpinBox_gamma->setValue(1.0);
    ui->slider_gamma->setValue(100);
    ui->spinBox_prefilter->setValue(0);
    ui->slider_prefilter->setValue(0);
    ui->doubleSpinBox_size->setValue(1.0);
    // Position 23 is the slider's partner for size 1.0; ResetSize uses the same pair.
    ui->slider_size->setValue(23);
    ui->spinBox_strength->setValue(0);
    ui->slider_strength->setValue(0);
    ui->slider_colorNoise->setValue(0);
    ui->spinBox_saturation->setValue(0);
    // Typing then reports a value when the entry is finished, not at each digit. Otherwise typing
    // 150 would ask for runs at 1, 15 and 150.
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        box->setKeyboardTracking(false);
    // Without tracking, dragging a slider sends its value on release, which spares a calculation
    // for each position passed on the way.
    for (QSlider* slider : findChildren<QSlider*>()) {
        slider->setTracking(false);
        SetStyleSlider(slider, 250, 250, 250);
    }
    Label_SetTextForDisplayScale(ui->label_size, QStringLiteral("0.4       1       2         5      10      20"),
                                 QStringLiteral("0.4      1      2        5      10     20"));
    Label_SetTextForDisplayScale(ui->label_sharpening, QStringLiteral("0      25      50   75   100  125   150"),
                                 QStringLiteral("0      25     50   75   100  125  150"));
    Label_SetTextForDisplayScale(ui->label_NoisePrefilter, QStringLiteral("0     5   10  15   20   25  30  35  40"),
                                 QStringLiteral("0   5   10  15  20   25  30  35  40"));
    Label_SetTextForDisplayScale(ui->label_ColorNoise, QStringLiteral("0         2         4          6        8"),
                                 QStringLiteral("0        2        4        6        8"));

    ImageDialogSession::Settings settings;
    settings.contextActions = {12, 10, 8, 2, 0};
    // The contour editor puts the unprocessed image back from the second image.
    settings.initialIsSecondImage = true;
    settings.conversionLine = QStringLiteral("--->  OK :   Image conversion done   8  --> 16 bits !");
    settings.cancelConversionLine = QStringLiteral("--->  OK :   Conversion back done  16 --> 8 bits ");
    settings.exceptionLine = QStringLiteral("EXCEPTION ERROR : in SharpenCalculate \nPLEASE CLOSE DIALOG !");
    session = new ImageDialogSession(this, mainWindow, settings);
    // The roles go by position: Ok, do all, save as, reset and the preview box.
    session->SetRoles({ui->pushButton_Ok, ui->pushButton_DoAll, ui->pushButton_SaveAs, ui->pushButton_Reset,
                       ui->checkBox_preview});
    // Both RequestCalculate and SharpenCalculate go through the session, and this callback is the
    // work it carries out for them.
    session->SetRun([this] { RunCalculation(); });
    // The three callbacks read the controls, put loaded values into them and recompute. Applying
    // is quiet, so without the third one a loaded file would change the controls but not the
    // image.
    session->SetParametersFile<SharpenParams>(
        kSharpenFileTexts, [this] { return ParamsFromControls().toValues(); },
        [this](const QVariantList& values) { return Sharpen_ParametersFromFile_Apply(SharpenParams::count(), values); },
        [this] { SharpenCalculate(); });
    // RunCalculation and the neutral test read the session's initial image, so it is taken before
    // the first calculation can start.
    session->TakeInitialImage();
    session->ClearViewer();
    ROI_ManagementInitialize();
    CheckQuietly(ui->checkBox_preview, true);
    // Must follow ROI_ManagementInitialize, which enables this box in whole-image mode; at this
    // point there is no result to compare with the original.
    ui->checkBox_preview->setEnabled(false);
    ui->pushButton_Ok->setEnabled(false);
    ui->pushButton_Reset->setEnabled(true);
    ui->pushButton_DoAll->setEnabled(false);
    session->Lock();

    // ---- Connections ----
    auto spinInt = qOverload<int>(&QSpinBox::valueChanged);
    auto spinDouble = qOverload<double>(&QDoubleSpinBox::valueChanged);
    // Connected after the starting values were set, so the setup above triggers none of these
    // slots.
    connect(ui->spinBox_offset, spinInt, this, &DialogSharpen::SpinBoxOffsetChanged);
    connect(ui->slider_offset, &QSlider::valueChanged, this, &DialogSharpen::SliderOffsetChanged);
    connect(ui->doubleSpinBox_gain, spinDouble, this, &DialogSharpen::DoubleSpinBoxGainChanged);
    connect(ui->slider_gain, &QSlider::valueChanged, this, &DialogSharpen::SliderGainChanged);
    connect(ui->doubleSpinBox_gamma, spinDouble, this, &DialogSharpen::DoubleSpinBoxGammaChanged);
    connect(ui->slider_gamma, &QSlider::valueChanged, this, &DialogSharpen::SliderGammaChanged);
    connect(ui->slider_prefilter, &QSlider::valueChanged, this, &DialogSharpen::SliderNoiseChanged);
    connect(ui->spinBox_prefilter, spinInt, this, &DialogSharpen::SpinBoxNoiseChanged);
    connect(ui->doubleSpinBox_size, spinDouble, this, &DialogSharpen::DoubleSpinBoxSizeChanged);
    connect(ui->slider_size, &QSlider::valueChanged, this, &DialogSharpen::SliderSizeChanged);
    connect(ui->spinBox_strength, spinInt, this, &DialogSharpen::SpinBoxStrengthChanged);
    connect(ui->slider_strength, &QSlider::valueChanged, this, &DialogSharpen::SliderStrengthChanged);
    // The signal released comes from the user's action and not from setChecked, so setting the box
    // from code asks for no run.
    connect(ui->checkBox_coarseFilter, &QCheckBox::released, this, &DialogSharpen::CoarsePrefilter);
    connect(ui->slider_colorNoise, &QSlider::valueChanged, this, &DialogSharpen::SliderColorNoiseChanged);
    connect(ui->spinBox_saturation, spinInt, this, &DialogSharpen::SpinBoxSaturationChanged);
    connect(ui->doubleSpinBox_gainRed, spinDouble, this, &DialogSharpen::SpinBoxRedChanged);
    connect(ui->doubleSpinBox_gainGreen, spinDouble, this, &DialogSharpen::SpinBoxGreenChanged);
    connect(ui->doubleSpinBox_gainBlue, spinDouble, this, &DialogSharpen::SpinBoxBlueChanged);
    // A button and its slot are joined by their row here. The slots take no argument, so the
    // checked flag sent by clicked is dropped.
    const std::pair<QPushButton*, void (DialogSharpen::*)()> buttons[] = {
        {ui->pushButton_ResetOffset, &DialogSharpen::ResetOffset},
        {ui->pushButton_ResetGain, &DialogSharpen::ResetGain},
        {ui->pushButton_ResetGamma, &DialogSharpen::ResetGamma},
        {ui->pushButton_ResetNoise, &DialogSharpen::ResetNoise},
        {ui->pushButton_ResetSize, &DialogSharpen::ResetSize},
        {ui->pushButton_ResetStrength, &DialogSharpen::ResetStrength},
        {ui->pushButton_ResetColorNoise, &DialogSharpen::ResetColorNoise},
        {ui->pushButton_ResetSaturation, &DialogSharpen::ResetSaturation},
        {ui->pushButton_ResetRed, &DialogSharpen::ResetRed},
        {ui->pushButton_ResetGreen, &DialogSharpen::ResetGreen},
        {ui->pushButton_ResetBlue, &DialogSharpen::ResetBlue},
        {ui->pushButton_RedPlus, &DialogSharpen::RedGainPlus},
        {ui->pushButton_RedMoins, &DialogSharpen::RedGainMoins},
        {ui->pushButton_GreenPlus, &DialogSharpen::GreenGainPlus},
        {ui->pushButton_GreenMoins, &DialogSharpen::GreenGainMoins},
        {ui->pushButton_BluePlus, &DialogSharpen::BlueGainPlus},
        {ui->pushButton_BlueMoins, &DialogSharpen::BlueGainMoins},
        {ui->pushButton_Ok, &DialogSharpen::Ok},
        {ui->pushButton_Cancel, &DialogSharpen::Cancel},
        {ui->pushButton_DoAll, &DialogSharpen::DoAll},
        {ui->pushButton_Reset, &DialogSharpen::ResetAll},
        {ui->pushButton_LoadFile, &DialogSharpen::LoadFile},
        {ui->pushButton_SaveAs, &DialogSharpen::SaveAs},
        {ui->pushButton_LocalAdjust, &DialogSharpen::InitLocalAdjustMode},
        {ui->pushButton_loadParams, &DialogSharpen::LoadParameters},
        {ui->pushButton_saveParams, &DialogSharpen::SaveParameters}};
    for (const auto& [button, slot] : buttons)
        connect(button, &QPushButton::clicked, this, slot);
    connect(ui->checkBox_preview, &QCheckBox::released, this, &DialogSharpen::Preview);
    // The contour tool reports through the main window, so this dialog follows its opening and
    // closing without holding a pointer to it.
    connect(mainWindow, &MainWindow::signal_DialogContourSelect_IsOpened, this, &DialogSharpen::ContoursProcessEnable);
    connect(mainWindow, &MainWindow::signal_DialogContourSelect_IsClosed, this, &DialogSharpen::ContoursProcessDisable);

    // Loading changes the controls without signals, which is why the first calculation is started
    // explicitly below. It is left out in region mode and in contour mode, where an area has to be
    // chosen first.
    const bool loaded = Sharpen_LoadDefaultParameters();
    mainWindow->TextDisplayClear();
    if (loaded) {
        mainWindow->TextDisplay(QStringLiteral("--> Info :    The latest parameters have been loaded !"));
        if (!contourSelectionMode && session->wholeImageMode)
            SharpenCalculate();
    } else {
        // The window's own "not loaded" line: no internal name in the log.
        mainWindow->TextDisplay(kSharpenFileTexts.notLoaded);
    }
}

DialogSharpen::~DialogSharpen()
{
    delete ui;
}

// Leaves out QDialog's key handling. Escape does not dismiss the dialog, and Enter in a spin box
// commits the value without also pressing a default button.
void DialogSharpen::keyPressEvent(QKeyEvent*) {}

void DialogSharpen::closeEvent(QCloseEvent* event)
{
    // The session's close (cursor, drawing mode, unlock; a foreign close
    // restores the image first) has run before this.
    event->accept();
    // Qt does not support exceptions that leave an event handler, so standard ones are caught here
    // and reported in the log.
    try {
        mainWindow->ContoursProcess_ClearMask();
        // Before the contour tool closes: its close recomputes only while
        // this image is set.
        mainWindow->GetOpenedStream()->secondImage.release();
        if (QWidget* tool = mainWindow->ContourTool())
            tool->close();
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("Exception Error :  in  closeEvent\n"));
    }
}

void DialogSharpen::TextDisplay(QString text) { mainWindow->TextDisplay(text); }
void DialogSharpen::TextDisplayClear() { mainWindow->TextDisplayClear(); }

// ---------------------------------------------------------------------------
// Modes

void DialogSharpen::ROI_ManagementInitialize()
{
    // Decides between region and whole-image work, and must run again whenever another image is
    // opened. Region mode needs a loaded image for which the session refuses whole-image work;
    // with no image the whole-image branch is taken. The button for processing everything is shown
    // in region mode alone, since otherwise a run already covers the image.
    session->wholeImageResult = false;
    const bool allowed = session->DecideWholeImage();
    if (!mainWindow->GetOpenedStream()->currentImage.empty() && !allowed) {
        setWindowTitle(QStringLiteral(" Adjustments and Sharpen  (use ROI)"));
        session->SetRegionMode(true);
        ui->checkBox_preview->setEnabled(false);
        ui->pushButton_DoAll->show();
        return;
    }
    setWindowTitle(QStringLiteral(" Adjustments and Sharpen "));
    ui->checkBox_preview->setEnabled(true);
    ui->pushButton_DoAll->hide();
    ui->pushButton_DoAll->setEnabled(false);
    // In contour mode the flag is set directly, because SetRegionMode would also touch the drawing
    // mode that the contour tool is using.
    if (contourSelectionMode)
        session->wholeImageMode = true;  // the contour tool keeps its own drawing mode
    else
        session->SetRegionMode(false);
}

// Switches RunCalculation to its mask branch from the next run on; nothing is computed here, as no
// contour need exist yet.
void DialogSharpen::ContoursProcessEnable()
{
    contourSelectionMode = true;
}

// The mask goes with the mode, so a contour tool opened later does not start from the contours of
// the previous one.
void DialogSharpen::ContoursProcessDisable()
{
    contourSelectionMode = false;
    mainWindow->ContoursProcess_ClearMask();
}

// One contour tool at a time: if it is already open, it is brought to the front and no second one
// is created.
void DialogSharpen::InitLocalAdjustMode()
{
    if (QWidget* tool = mainWindow->ContourTool()) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("Dialog is already opened !"));
        tool->raise();
        tool->activateWindow();
        return;
    }
    // The contour tool's opening signal then switches this dialog to its selections.
    if (mainWindow->metaObject()->indexOfSlot("ContourSelect_OpenDialog()") >= 0)
        QMetaObject::invokeMethod(mainWindow, "ContourSelect_OpenDialog");
}

// ---------------------------------------------------------------------------
// Values of the controls

SharpenParams DialogSharpen::ParamsFromControls() const
{
    // Gain and gamma are read from the sliders as hundredths, so 1.25 in the box is stored as 125.
    // The size is read from its spin box instead, because the slider has 101 positions and cannot
    // hold every size that can be typed.
    SharpenParams p;
    p.offset = ui->slider_offset->value();
    p.gain = ui->slider_gain->value();
    p.gamma = ui->slider_gamma->value();
    p.noisemode_coarse = ui->checkBox_coarseFilter->isChecked();
    p.noisereduce_value = ui->slider_prefilter->value();
    p.colornoisereduce_value = ui->slider_colorNoise->value();
    p.radius = ui->doubleSpinBox_size->value();
    p.strength = ui->slider_strength->value();
    p.saturation = ui->spinBox_saturation->value();
    p.gainred = ui->doubleSpinBox_gainRed->value();
    p.gaingreen = ui->doubleSpinBox_gainGreen->value();
    p.gainblue = ui->doubleSpinBox_gainBlue->value();
    return p;
}

// The single conversion from control units to chain values, so the calculation and the neutral
// test below work from the same numbers.
SharpenChainValues DialogSharpen::ChainValuesFromControls() const
{
    return ParamsFromControls().ChainValues();
}

// Fills every output even when the result is true. True means that the values are neutral for the
// channel count of the session's initial image, so the session must exist before this is called.
bool DialogSharpen::ParametersAdaptAndTest_AreDefault(int& offset, double& gain, double& gamma, int& noise,
                                                      double& strength, double& radius, bool& gaussianPrefilter,
                                                      int& colourNoise, int& saturation, double& gainRed,
                                                      double& gainGreen, double& gainBlue)
{
    const SharpenChainValues v = ChainValuesFromControls();
    offset = v.offset;
    gain = v.gain;
    gamma = v.gamma;
    noise = v.noise;
    strength = v.strength;
    radius = v.radius;
    gaussianPrefilter = v.gaussianPrefilter;
    colourNoise = v.colourNoise;
    saturation = v.saturation;
    gainRed = v.gainRed;
    gainGreen = v.gainGreen;
    gainBlue = v.gainBlue;
    return v.IsNeutral(session->initialImage.channels());
}

// Sets both controls of each pair without signals, so nothing is computed and the caller has to
// start a run. Values outside a control's range are clamped by the control: an offset of 50000
// becomes 40000 in the slider and in the box.
void DialogSharpen::ApplyParams(const SharpenParams& p)
{
    SetQuietly(ui->slider_offset, p.offset);
    SetQuietly(ui->spinBox_offset, p.offset);
    SetQuietly(ui->slider_gain, p.gain);
    SetQuietly(ui->doubleSpinBox_gain, p.gain / 100.0);
    SetQuietly(ui->slider_gamma, p.gamma);
    SetQuietly(ui->doubleSpinBox_gamma, p.gamma / 100.0);
    CheckQuietly(ui->checkBox_coarseFilter, p.noisemode_coarse);
    SetQuietly(ui->slider_prefilter, p.noisereduce_value);
    SetQuietly(ui->spinBox_prefilter, p.noisereduce_value);
    SetQuietly(ui->doubleSpinBox_size, p.radius);
    // Derived from the box just set, not from p.radius, so the slider matches the clamped and
    // rounded size: a radius of 30 gives the position for 20.0.
    SetQuietly(ui->slider_size, Calculate::SharpenSize_ToSlider(ui->doubleSpinBox_size->value()));
    SetQuietly(ui->slider_strength, p.strength);
    SetQuietly(ui->spinBox_strength, p.strength);
    SetQuietly(ui->spinBox_saturation, p.saturation);
    SetQuietly(ui->slider_colorNoise, p.colornoisereduce_value);
    SetQuietly(ui->doubleSpinBox_gainRed, p.gainred);
    SetQuietly(ui->doubleSpinBox_gainGreen, p.gaingreen);
    SetQuietly(ui->doubleSpinBox_gainBlue, p.gainblue);
}

// ---------------------------------------------------------------------------
// The computation

void DialogSharpen::RequestCalculate()
{
    // The request may still be waiting in the session when another action comes: Ok flushes it and
    // ResetAll drops it.
    session->Request();
}

// Goes straight to the session's Run, for callers that have already changed the controls quietly
// and want one calculation, such as ResetAll and LoadFile.
void DialogSharpen::SharpenCalculate()
{
    session->Run();
}

// For a grey or missing image the colour controls return to neutral, so values left from a colour
// image cannot enter the chain. They are not put back when a colour image is opened next.
void DialogSharpen::ColorGroup_Initialize()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    const bool colour = !current.empty() && current.channels() > 1;
    ui->groupBox_Color->setEnabled(colour);
    if (!colour) {
        SetQuietly(ui->slider_colorNoise, 0);
        SetQuietly(ui->spinBox_saturation, 0);
        for (QDoubleSpinBox* box : {ui->doubleSpinBox_gainRed, ui->doubleSpinBox_gainGreen, ui->doubleSpinBox_gainBlue})
            SetQuietly(box, 1.0);
    }
    SetColorsOfGroups();
}

void DialogSharpen::SetColorsOfGroups()
{
    // For the gain and gamma sliders neutral is 100, which stands for 1.0. Size and the coarse box
    // are not tested, as neither marks its group as active by itself.
    SetSheet(ui->groupBox_Levels, ui->slider_offset->value() != 0 || ui->slider_gain->value() != 100 ||
                                          ui->slider_gamma->value() != 100
                                      ? kActive
                                      : kInactive);
    SetSheet(ui->groupBox_Noise, ui->slider_prefilter->value() != 0 ? kActive : kInactive);
    SetSheet(ui->groupBox_Sharpen, ui->slider_strength->value() != 0 ? kActive : kInactive);
    // The exact comparison with 1.0 works because the spin box rounds its value to its decimals,
    // which removes small errors left by adding and subtracting steps.
    SetSheet(ui->groupBox_Color, ui->doubleSpinBox_gainRed->value() != 1.0 || ui->doubleSpinBox_gainGreen->value() != 1.0 ||
                                         ui->doubleSpinBox_gainBlue->value() != 1.0 ||
                                         ui->slider_colorNoise->value() != 0 || ui->spinBox_saturation->value() != 0
                                     ? kActive
                                     : kInactive);
}

// Does one calculation from the present control values. The colour group comes first because it
// may reset controls that are read afterwards; an empty image or neutral values then end the run
// before any processing. Contour mode is tested before the other two, as its area comes from the
// main window's mask and not from the session.
void DialogSharpen::RunCalculation()
{
    ColorGroup_Initialize();
    if (session->initialImage.empty()) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral("Open a file !"));
        return;
    }
    const SharpenChainValues values = ChainValuesFromControls();
    // Neutral values show the image without going through the chain, and the stored last
    // parameters stay as they are.
    if (values.IsNeutral(session->initialImage.channels())) {
        session->ShowNeutral();
        return;
    }
    const QString failed = QStringLiteral("ERROR :   in  SharpenOneImage() !");
    if (contourSelectionMode) {
        cv::Mat mask;
        cv::Rect rect;
        // No mask means no area to work on, so the user is told to draw or validate contours and
        // the run ends.
        if (!mainWindow->ContoursProcess_GetMaskAndRect(mask, rect)) {
            mainWindow->TextDisplayClear();
            session->ShowFailure(QStringLiteral(
                "Warning :   no Contour found !   Or click ' Update PROCESS ' to validate Contours ? "));
            return;
        }
        cv::Mat blended;
        Calculate::SharpenMaskResult result;
        {
            // The wait cursor lasts as long as this block, so it is gone before a result or an
            // error is shown.
            WaitCursor cursor;
            // Starts from the initial image, so repeated runs on the same contours replace one
            // another instead of sharpening an already sharpened area.
            result = Calculate::SharpenChain_ApplyInMask(session->initialImage, rect, mask, blended, values);
        }
        switch (result) {
        // Overlays are removed and the parameters stored after a success alone; the two failures
        // leave both untouched and differ in the step they name.
        case Calculate::SharpenMaskResult::Done:
            session->ShowRegionResult(rect, blended, true);
            mainWindow->GetScene()->RemoveOverlayItems();
            Sharpen_Save_LastParameters();
            break;
        case Calculate::SharpenMaskResult::ChainFailed:
            session->ShowFailure(failed);
            break;
        case Calculate::SharpenMaskResult::BlendFailed:
            session->ShowFailure(QStringLiteral("ERROR :   in  BlendWithMask() !"));
            break;
        }
        return;
    }
    // The values are captured by reference, so this function must not be kept beyond the current
    // run. Its last argument is not needed by the chain.
    const auto sharpen = [&values](const cv::Mat& source, cv::Mat& result, bool) {
        return Calculate::SharpenChain_Apply(source, result, values);
    };
    // Only a whole-image result is kept as the last parameters.
    if (session->ComputeAndShow(sharpen, failed, failed) && session->wholeImageMode)
        Sharpen_Save_LastParameters();
}

// ---------------------------------------------------------------------------
// Pairs and small slots: the other control follows quietly, then one run

void DialogSharpen::SpinBoxOffsetChanged(int value)
{
    // The slider follows without a signal. Otherwise its own slot would answer and one change,
    // such as 0 to 250, would ask for two runs.
    SetQuietly(ui->slider_offset, value);
    RequestCalculate();
}

void DialogSharpen::SliderOffsetChanged(int value)
{
    SetQuietly(ui->spinBox_offset, value);
    RequestCalculate();
}

void DialogSharpen::DoubleSpinBoxGainChanged(double value)
{
    // The slider counts in hundredths, so 1.25 moves it to 125.
    SetQuietly(ui->slider_gain, Hundredths(value));
    RequestCalculate();
}

void DialogSharpen::SliderGainChanged(int value)
{
    // Dividing by 100.0 keeps the fraction: 125 gives 1.25, where an integer division would give
    // 1.
    SetQuietly(ui->doubleSpinBox_gain, value / 100.0);
    RequestCalculate();
}

void DialogSharpen::DoubleSpinBoxGammaChanged(double value)
{
    // Same hundredths as the gain, over a smaller range: 0.2 to 2.0 is 20 to 200.
    SetQuietly(ui->slider_gamma, Hundredths(value));
    RequestCalculate();
}

void DialogSharpen::SliderGammaChanged(int value)
{
    SetQuietly(ui->doubleSpinBox_gamma, value / 100.0);
    RequestCalculate();
}

void DialogSharpen::SliderNoiseChanged(int value)
{
    SetQuietly(ui->spinBox_prefilter, value);
    RequestCalculate();
}

void DialogSharpen::SpinBoxNoiseChanged(int value)
{
    SetQuietly(ui->slider_prefilter, value);
    RequestCalculate();
}

void DialogSharpen::DoubleSpinBoxSizeChanged(double radius)
{
    // The typed size stays in the box and is what the calculation reads, even if the slider can
    // show no more than a nearby position.
    SetQuietly(ui->slider_size, Calculate::SharpenSize_ToSlider(radius));
    RequestCalculate();
}

void DialogSharpen::SliderSizeChanged(int value)
{
    // Here the slider decides: its position is converted to a size, which replaces any finer value
    // typed before.
    SetQuietly(ui->doubleSpinBox_size, Calculate::SharpenSize_FromSlider(value));
    RequestCalculate();
}

void DialogSharpen::SpinBoxStrengthChanged(int value)
{
    SetQuietly(ui->slider_strength, value);
    RequestCalculate();
}

void DialogSharpen::SliderStrengthChanged(int value)
{
    SetQuietly(ui->spinBox_strength, value);
    RequestCalculate();
}

void DialogSharpen::CoarsePrefilter() { RequestCalculate(); }
// Colour noise has just a slider, and saturation and the channel gains just a spin box, so there
// is no partner to update. The new value is not passed on because the run reads it from the
// control.
void DialogSharpen::SliderColorNoiseChanged() { RequestCalculate(); }
void DialogSharpen::SpinBoxSaturationChanged() { RequestCalculate(); }
void DialogSharpen::SpinBoxRedChanged() { RequestCalculate(); }
void DialogSharpen::SpinBoxGreenChanged() { RequestCalculate(); }
void DialogSharpen::SpinBoxBlueChanged() { RequestCalculate(); }

// Both controls are set without signals and one run is asked for explicitly. The other resets work
// in the same way, and they ask even when the value was already neutral.
void DialogSharpen::ResetOffset()
{
    SetQuietly(ui->slider_offset, 0);
    SetQuietly(ui->spinBox_offset, 0);
    RequestCalculate();
}

void DialogSharpen::ResetGain()
{
    // The two lines state the same gain in the units of their controls, 100 hundredths and 1.0.
    SetQuietly(ui->slider_gain, 100);
    SetQuietly(ui->doubleSpinBox_gain, 1.0);
    RequestCalculate();
}

void DialogSharpen::ResetGamma()
{
    SetQuietly(ui->slider_gamma, 100);
    SetQuietly(ui->doubleSpinBox_gamma, 1.0);
    RequestCalculate();
}

void DialogSharpen::ResetNoise()
{
    SetQuietly(ui->spinBox_prefilter, 0);
    SetQuietly(ui->slider_prefilter, 0);
    RequestCalculate();
}

void DialogSharpen::ResetSize()
{
    // Sets the same pair as the constructor; a new default size needs the matching slider position
    // in both places.
    SetQuietly(ui->doubleSpinBox_size, 1.0);
    SetQuietly(ui->slider_size, 23);
    RequestCalculate();
}

void DialogSharpen::ResetStrength()
{
    SetQuietly(ui->spinBox_strength, 0);
    SetQuietly(ui->slider_strength, 0);
    RequestCalculate();
}

void DialogSharpen::ResetColorNoise()
{
    SetQuietly(ui->slider_colorNoise, 0);
    RequestCalculate();
}

void DialogSharpen::ResetSaturation()
{
    SetQuietly(ui->spinBox_saturation, 0);
    RequestCalculate();
}

void DialogSharpen::ResetRed()
{
    SetQuietly(ui->doubleSpinBox_gainRed, 1.0);
    RequestCalculate();
}

void DialogSharpen::ResetGreen()
{
    SetQuietly(ui->doubleSpinBox_gainGreen, 1.0);
    RequestCalculate();
}

void DialogSharpen::ResetBlue()
{
    SetQuietly(ui->doubleSpinBox_gainBlue, 1.0);
    RequestCalculate();
}

// Signals live: the spin box clamps and its own slot computes, so a press at
// a limit computes nothing.
void DialogSharpen::StepGain(QDoubleSpinBox* box, double step)
{
    // From 2.95 a step of 0.1 is clamped to 3.0 and causes one run; another press leaves 3.0
    // unchanged, so no signal follows.
    box->setValue(box->value() + step);
}

void DialogSharpen::RedGainPlus() { StepGain(ui->doubleSpinBox_gainRed, 0.1); }
void DialogSharpen::RedGainMoins() { StepGain(ui->doubleSpinBox_gainRed, -0.1); }
void DialogSharpen::GreenGainPlus() { StepGain(ui->doubleSpinBox_gainGreen, 0.1); }
void DialogSharpen::GreenGainMoins() { StepGain(ui->doubleSpinBox_gainGreen, -0.1); }
void DialogSharpen::BlueGainPlus() { StepGain(ui->doubleSpinBox_gainBlue, 0.1); }
void DialogSharpen::BlueGainMoins() { StepGain(ui->doubleSpinBox_gainBlue, -0.1); }

// ---------------------------------------------------------------------------
// Steps

void DialogSharpen::Preview()
{
    // Reset is available while the processed image is shown and is disabled while the user looks
    // at the original.
    mainWindow->TextDisplayClear();
    const bool after = ui->checkBox_preview->isChecked();
    if (!after)
        mainWindow->TextDisplay(QStringLiteral("TIP :   click button  ' Show '  to visualize Contours."));
    session->Preview();
    // Comes after the session has switched the view, so contours drawn over the previous view do
    // not stay on top of the new one.
    mainWindow->GetScene()->RemoveOverlayItems();
    ui->pushButton_Reset->setEnabled(after);
}

void DialogSharpen::DoAll()
{
    session->DoAll();
}

void DialogSharpen::Ok()
{
    // Completes a change that is still waiting, so the accepted image matches the controls.
    session->Flush();
    mainWindow->TextDisplay(QStringLiteral("---> OK :    ' Adjustments and Sharpen ' done !"));
    // The session's Ok comes last: the dialog deletes itself once closed, so nothing after this
    // call should use its members.
    session->Ok();
}

void DialogSharpen::Cancel()
{
    // The log is cleared before the session cancels, so lines the session writes while doing so
    // remain visible.
    mainWindow->TextDisplayClear();
    session->Cancel();
}

void DialogSharpen::ResetAll()
{
    // A waiting request is dropped, as the explicit run at the end already covers the new values.
    session->Drop();
    {
        // The blockers last until the end of the block. They cover sliders, spin boxes and
        // buttons, so neither the values nor the preview box can start a run while the controls
        // are half reset.
        std::vector<QSignalBlocker> blockers;
        for (QWidget* control : findChildren<QWidget*>())
            if (qobject_cast<QAbstractSlider*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
                qobject_cast<QAbstractButton*>(control))
                blockers.emplace_back(control);
        ApplyParams(SharpenParams());
        ui->checkBox_preview->setChecked(true);
    }
    // Placed after the block so that signals are working again when the calculation starts.
    SharpenCalculate();
}

void DialogSharpen::SaveAs()
{
    session->SaveAs();
}

// If no file is opened, the dialog stays as it was. Otherwise the present control values are kept
// and apply to the new image.
void DialogSharpen::LoadFile()
{
    if (!session->ChooseAndOpenFile(true))
        return;
    if (session->inputWas8Bits)
        mainWindow->TextDisplay(QStringLiteral("--->  OK :   Sharpen    Image conversion  8 to 16 bits !"));
    // The new image may need region mode where the last one did not, so the mode is decided again
    // before anything is computed.
    ROI_ManagementInitialize();
    CheckQuietly(ui->checkBox_preview, true);
    ui->checkBox_preview->setEnabled(false);
    // Contour mode returns to drawing, since the new image needs its contours first. Region mode
    // does neither and waits for a selection; a whole image is calculated at once.
    if (contourSelectionMode)
        mainWindow->GetScene()->SetDrawingMode(11, 0, 99999);
    else if (session->wholeImageMode)
        SharpenCalculate();
}

// ---------------------------------------------------------------------------
// Parameter files

void DialogSharpen::Sharpen_ParametersFromGUI(QVariantList& list)
{
    list = ParamsFromControls().toValues();
}

// Hands the record to ApplyParams through a callback and computes nothing, so a caller that wants
// a new image has to start the run itself, as the constructor does.
bool DialogSharpen::Sharpen_ParametersFromFile_Apply(int count, QVariantList list)
{
    return ParametersRecord_Apply<SharpenParams>(count, list, [this](const SharpenParams& params) { ApplyParams(params); });
}

// Writes the default texts as the last-parameters file. It serves both as the loader's callback
// for creating that file and as the fallback when saving fails.
bool DialogSharpen::Sharpen_ParametersCreate_Default_File()
{
    const QStringList texts = SharpenParams::defaultFileTexts();
    // The texts are turned into variants because the writer takes the same kind of value list for
    // defaults as for values read from the controls.
    return ParametersFile_SaveToFile(ParametersFile_LastParamsPath(SharpenParams::fileExtension()),
                                     SharpenParams::sectionLine(), SharpenParams::count(),
                                     QList<QVariant>(texts.begin(), texts.end()), SharpenParams::keys());
}

// Returns false for a refused file alone; the other outcomes count as loaded. The first callback
// fills the controls, the second creates a default file.
bool DialogSharpen::Sharpen_LoadDefaultParameters()
{
    return ParametersFile_LoadLast(
               SharpenParams::fileExtension(), SharpenParams::sectionLine(), SharpenParams::count(),
               [this](const QVariantList& values) {
                   return Sharpen_ParametersFromFile_Apply(SharpenParams::count(), values);
               },
               [this] { return Sharpen_ParametersCreate_Default_File(); })
           != LastParamsRead::Refused;
}

void DialogSharpen::Sharpen_Save_LastParameters()
{
    // Called after successful runs, so the next opening of the dialog starts from the settings
    // that last gave a result. The values are read from the controls again at this point.
    QVariantList values;
    Sharpen_ParametersFromGUI(values);
    const QString path = ParametersFile_LastParamsPath(SharpenParams::fileExtension());
    QString reason;
    // On failure the log and a message with the reason tell the user, and then a default file is
    // written, so the next opening may find defaults instead of these values.
    if (!ParametersFile_UpdateValues(path, SharpenParams::sectionLine(), SharpenParams::count(), values, &reason)) {
        mainWindow->TextDisplay(QStringLiteral("ERROR :   writing  ' lastParams.qs1'  file to disk !"));
        ParametersFile_TellNotSaved(this, path, reason);
        Sharpen_ParametersCreate_Default_File();
    }
}

// Both directions use the texts and callbacks given to SetParametersFile in the constructor, so a
// change of format or wording belongs there.
void DialogSharpen::SaveParameters() { session->SaveParameters(); }
void DialogSharpen::LoadParameters() { session->LoadParameters(); }
