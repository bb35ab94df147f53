/*
 * Turns the dialog's controls into one set of filter values and runs the noise chain with them on
 * the session's initial image. The controls are the state: ParamsFromControls reads them and
 * ApplyParams writes them back without signals, for presets and loaded files alike. A moved
 * control asks for a coalesced run through RequestCalculate, a preset or a loaded file runs at
 * once through Calculate, and RunCalculation does the work and hands the result to the session.
 * Offset and gain each have a slider and a spin box; the spin box leads, and RunCalculation copies
 * it to the slider before the values are read.
 */
#include "dialogs/DialogNoise.h"

#include <QLocale>
#include <vector>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_NoiseChain.h"
#include "dialogs/ImageDialogSession.h"
#include "io/NoiseFilterParams.h"
#include "io/OpenedStream.h"
#include "ui_DialogNoise.h"
#include "view/Scene.h"

namespace {

const QString kTitle = QStringLiteral("Reduce Noise and Sharpen images ");
// Backgrounds that SetColorsOfGroups gives the group boxes: grey while a step is neutral, one of
// the two tints below while it acts on the image.
const QString kInactive = QStringLiteral("background-color: rgb(215, 215, 215)");
const QString kActiveFilter = QStringLiteral("background-color: rgb(230, 230, 180)");
const QString kActiveLevel = QStringLiteral("background-color: rgb(200, 220, 200)");

}  // namespace

// Values are set first and signals connected last, so the setRange and setValue calls here start
// no computation. The session must exist before the initial image is taken, and the choice between
// whole image and region comes before the title, the Do All button and the region mode that follow
// from it.
DialogNoise::DialogNoise(MainWindow* parent, Ui::MainWindow*)
    : QDialog(parent), ui(new Ui::DialogNoise), mainWindow(parent)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The child controls inherit this locale, so the gain is shown and typed with a decimal point
    // whatever the system's language.
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(245, 245, 245)"));
    mainWindow->TextDisplayClear();

    Label_SetTextForDisplayScale(
        ui->label_prefilter_2, QStringLiteral("0               5              10             15             20            25"),
        QStringLiteral("0             5            10           15           20           25"));
    Label_SetTextForDisplayScale(
        ui->label_reduceblur,
        QStringLiteral("0            5          10           15           20          25       30 max"),
        QStringLiteral("0          5        10         15         20         25        30 max"));

    // Ranges, steps and values the dialog gives its controls.
    ui->horizontalSlider_median->setRange(1, 6);
    ui->horizontalSlider_median->setSingleStep(1);
    // 1 is the off position of the median: SetColorsOfGroups marks the group active from 2 on.
    ui->horizontalSlider_median->setValue(1);
    ui->horizontalSlider_Prefilter->setRange(0, 30);
    ui->horizontalSlider_Prefilter->setSingleStep(1);
    ui->horizontalSlider_Prefilter->setTickInterval(1);
    ui->horizontalSlider_Prefilter->setValue(0);
    ui->horizontalSlider_Noise->setRange(0, 25);
    ui->horizontalSlider_Noise->setSingleStep(1);
    ui->horizontalSlider_Noise->setTickInterval(1);
    ui->horizontalSlider_Noise->setValue(0);
    ui->spinBox_offset->setRange(-2000, 25000);
    ui->spinBox_offset->setSingleStep(250);
    ui->spinBox_offset->setValue(0);
    // Same range as the spin box. The two copy their values to each other, and a narrower range on
    // one side would clamp the copy and change the offset.
    ui->horizontalSlider_offset->setRange(-2000, 25000);
    ui->horizontalSlider_offset->setSingleStep(250);
    ui->horizontalSlider_offset->setValue(0);
    ui->doubleSpinBox_gain->setRange(0.3, 2.0);
    ui->doubleSpinBox_gain->setSingleStep(0.02);
    ui->doubleSpinBox_gain->setValue(1.0);
    // The slider holds the gain x 100, so range and step are those of the spin box x 100: 0.3 to
    // 2.0 by 0.02 becomes 30 to 200 by 2. Change both together.
    ui->horizontalSlider_gain->setRange(30, 200);
    ui->horizontalSlider_gain->setSingleStep(2);
    ui->horizontalSlider_gain->setValue(100);
    ui->horizontalSlider_Strength->setRange(0, 30);
    ui->horizontalSlider_Strength->setSingleStep(1);
    ui->horizontalSlider_Strength->setValue(0);
    ui->horizontalSlider_A->setRange(0, 12);
    ui->horizontalSlider_A->setSingleStep(1);
    ui->horizontalSlider_A->setValue(0);
    ui->radioButton_r2->setChecked(true);
    for (QSlider* slider : {ui->horizontalSlider_Prefilter, ui->horizontalSlider_Noise, ui->horizontalSlider_offset,
                            ui->horizontalSlider_gain, ui->horizontalSlider_A, ui->horizontalSlider_Strength})
        SetStyleSlider(slider, 255, 255, 255);

    ImageDialogSession::Settings settings;
    settings.contextActions = {12, 10, 8, 2, 0};
    settings.exceptionLine = QStringLiteral("ERROR 2 :    in Calculate::ReduceNoise() \n");
    session = new ImageDialogSession(this, mainWindow, settings);
    // The roles go by position; nullptr marks the one this dialog has no button for.
    session->SetRoles({ui->pushButton_Ok, ui->pushButton_DoAll, nullptr, ui->pushButton_Reset, ui->checkBox_preview});
    session->SetRun([this] { RunCalculation(); });
    session->Lock();

    session->TakeInitialImage();
    CheckQuietly(ui->checkBox_16bitsOutput, true);
    // Output in 8 bits can be chosen only for an input that had 8 bits. For other inputs the box
    // stays ticked and disabled, and Ok keeps the depth as it is.
    ui->checkBox_16bitsOutput->setEnabled(session->inputWas8Bits);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The colour noise step needs three channels, so its controls are disabled for a grey or empty
    // image.
    const bool colour = !current.empty() && current.channels() == 3;
    ui->groupBox_colorNoise->setEnabled(colour);
    ui->horizontalSlider_A->setEnabled(colour);

    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(current, false);

    // With the whole image, RunCalculation filters all of it and Do All has no purpose, so it is
    // hidden. Otherwise a change filters just the rectangle drawn by the user.
    const bool whole = session->DecideWholeImage();
    setWindowTitle(whole ? kTitle : QStringLiteral("Reduce Noise and Sharpen images   ( use ROI )"));
    ui->pushButton_DoAll->setVisible(!whole);
    session->SetRegionMode(!whole);

    CheckQuietly(ui->checkBox_preview, true);
    // Preview is ticked but disabled, like the three buttons after it, because there is no result
    // yet to accept, undo or compare.
    ui->checkBox_preview->setEnabled(false);
    ui->pushButton_Ok->setEnabled(false);
    ui->pushButton_Reset->setEnabled(false);
    ui->pushButton_DoAll->setEnabled(false);
    SetStyleButton_Standard(ui->pushButton_LoadParameters, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_SaveParameters, 170, 0, 255);

    for (const char* line : {"REDUCE NOISE & SHARPEN IMAGES :  DeepSky, Planets....",
                             "1 :  PREFILTER                      Median filter ! ",
                             "2 :  PREFILTER                      a small amount can help :  be careful with small stars ! ",
                             "3 :  REDUCE NOISE               main adjustment",
                             "4 :  SHARPEN                         increase sharpness (use Prefilter also) ... can reduce stars ...",
                             "5 :  CLEAN COLOR NOISE..."})
        mainWindow->TextDisplay(QString::fromLatin1(line));

    // ---- Connections ----
    void (DialogNoise::*const presets[8])() = {
        &DialogNoise::CalculatePreset1, &DialogNoise::CalculatePreset2, &DialogNoise::CalculatePreset3,
        &DialogNoise::CalculatePreset4, &DialogNoise::CalculatePreset5, &DialogNoise::CalculatePreset6,
        &DialogNoise::CalculatePreset7, &DialogNoise::CalculatePreset8};
    // Paired by index with the slots above: button i calls slot i, which runs preset i counted
    // from 0. The third button thus reaches RunPreset(2). Keep both arrays in the same order.
    QPushButton* const presetButtons[8] = {ui->pushButton_preset1, ui->pushButton_preset2, ui->pushButton_preset3,
                                           ui->pushButton_preset4, ui->pushButton_preset5, ui->pushButton_preset6,
                                           ui->pushButton_preset7, ui->pushButton_preset8};
    for (int i = 0; i < 8; ++i)
        connect(presetButtons[i], &QPushButton::clicked, this, presets[i]);
    connect(ui->pushButton_Ok, &QPushButton::clicked, this, &DialogNoise::Ok);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &DialogNoise::Reset);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &DialogNoise::UpdateInitialSceneAndCancel);
    connect(ui->pushButton_DoAll, &QPushButton::clicked, this, &DialogNoise::DoAll);
    connect(ui->checkBox_preview, &QCheckBox::released, this, &DialogNoise::Preview);
    connect(ui->pushButton_SaveParameters, &QPushButton::clicked, this, &DialogNoise::Noise_SaveParameters);
    connect(ui->pushButton_LoadParameters, &QPushButton::clicked, this, &DialogNoise::Noise_LoadParameters);
    // released comes from a click and not from setChecked, so ApplyParams can tick a radio button
    // without starting a run, and one click gives one request where toggled would fire for both
    // buttons of the pair.
    connect(ui->radioButton_N1, &QRadioButton::released, this, &DialogNoise::RequestCalculate);
    connect(ui->radioButton_N2, &QRadioButton::released, this, &DialogNoise::RequestCalculate);
    connect(ui->horizontalSlider_Prefilter, &QSlider::valueChanged, this, &DialogNoise::RequestCalculate);
    connect(ui->horizontalSlider_Noise, &QSlider::valueChanged, this, &DialogNoise::RequestCalculate);
    connect(ui->pushButton_offset, &QPushButton::clicked, this, &DialogNoise::ResetOffset);
    connect(ui->pushButton_gain, &QPushButton::clicked, this, &DialogNoise::ResetGain);
    // The offset and gain sliders need slots of their own, which update the spin box before asking
    // for a run. The spin boxes can ask directly, since RunCalculation copies them to the sliders.
    connect(ui->horizontalSlider_offset, &QSlider::valueChanged, this, &DialogNoise::Offset_Moved);
    connect(ui->horizontalSlider_gain, &QSlider::valueChanged, this, &DialogNoise::Gain_Moved);
    connect(ui->spinBox_offset, qOverload<int>(&QSpinBox::valueChanged), this, &DialogNoise::RequestCalculate);
    connect(ui->doubleSpinBox_gain, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &DialogNoise::RequestCalculate);
    connect(ui->horizontalSlider_A, &QSlider::valueChanged, this, &DialogNoise::A_Moved);
    connect(ui->horizontalSlider_Strength, &QSlider::valueChanged, this, &DialogNoise::RequestCalculate);
    connect(ui->checkBox_prefilter, &QCheckBox::released, this, &DialogNoise::PrefilterOnOff);
    connect(ui->checkBox_reduceblur, &QCheckBox::released, this, &DialogNoise::ReduceBlurOnOff);
    connect(ui->horizontalSlider_median, &QSlider::valueChanged, this, &DialogNoise::RequestCalculate);
    for (QAbstractButton* radius : RadiusButtons())
        connect(radius, &QAbstractButton::released, this, &DialogNoise::RequestCalculate);
    // Nothing is computed yet: the first result follows a change or, in
    // region mode, a drawn rectangle.
}

DialogNoise::~DialogNoise()
{
    // Frees the form object alone; the widgets it points to are children of the dialog and are
    // deleted by Qt with it.
    delete ui;
}

// Left empty to switch off QDialog's own keys: Escape would reject the dialog and Enter press its
// default button, ending it without the session's Ok or Cancel having run.
void DialogNoise::keyPressEvent(QKeyEvent*) {}

// Ordered by radius: index i stands for radius i + 1. ParamsFromControls and ApplyParams both
// convert by this rule.
QList<QAbstractButton*> DialogNoise::RadiusButtons() const
{
    return {ui->radioButton_r1, ui->radioButton_r2, ui->radioButton_r3, ui->radioButton_r4,
            ui->radioButton_r5, ui->radioButton_r6, ui->radioButton_r7, ui->radioButton_r8};
}

void DialogNoise::TextDisplay(QString text)
{
    mainWindow->TextDisplay(text);
}

// ---------------------------------------------------------------------------
// Values of the controls

NoiseFilterParams DialogNoise::ParamsFromControls() const
{
    NoiseFilterParams p;
    p.prefilterMedian = ui->horizontalSlider_median->value();
    // An unticked box counts as 0 while its slider keeps its position, so ticking the box again
    // brings the former value back. The sharpen strength below works the same way.
    p.prefilterGauss = ui->checkBox_prefilter->isChecked() ? ui->horizontalSlider_Prefilter->value() : 0;
    p.strength_noise = ui->radioButton_N2->isChecked() ? 2 : 1;
    p.noise = ui->horizontalSlider_Noise->value();
    // Offset and gain are read from the sliders, as integers, the gain in hundredths (1.26 is
    // 126). They are current only once RunCalculation has copied the spin boxes to them.
    p.offset = ui->horizontalSlider_offset->value();
    p.gain = ui->horizontalSlider_gain->value();
    p.color_ab = ui->horizontalSlider_A->value();
    // Radius 1 is the fallback, so the loop can skip index 0. With radioButton_r3 checked, i is 2
    // and the radius 3.
    p.radius = 1;
    const QList<QAbstractButton*> radius = RadiusButtons();
    for (int i = 1; i < radius.size(); ++i)
        if (radius[i]->isChecked())
            p.radius = i + 1;
    p.strength = ui->checkBox_reduceblur->isChecked() ? ui->horizontalSlider_Strength->value() : 0;
    return p;
}

// Writes a set of values into the controls without signals, so nine changes do not ask for nine
// runs; the caller starts the one run. As the signals that link a slider to its spin box are
// silent too, both are written here.
void DialogNoise::ApplyParams(const NoiseFilterParams& p)
{
    SetQuietly(ui->horizontalSlider_median, p.prefilterMedian);
    SetQuietly(ui->horizontalSlider_Prefilter, p.prefilterGauss);
    // Ticked whatever the value: a filter that was switched off is stored as 0, and a ticked box
    // with its slider at 0 has the same effect.
    CheckQuietly(ui->checkBox_prefilter, true);
    ui->horizontalSlider_Prefilter->setEnabled(true);
    // A value other than 1 or 2 leaves the present choice as it is.
    if (p.strength_noise == 1)
        CheckQuietly(ui->radioButton_N1, true);
    else if (p.strength_noise == 2)
        CheckQuietly(ui->radioButton_N2, true);
    SetQuietly(ui->horizontalSlider_Noise, p.noise);
    SetQuietly(ui->horizontalSlider_offset, p.offset);
    // Needed as much as the slider: RunCalculation copies the spin box to the slider, so an old
    // value left here would replace the one just applied.
    SetQuietly(ui->spinBox_offset, p.offset);
    SetQuietly(ui->horizontalSlider_gain, p.gain);
    SetQuietly(ui->doubleSpinBox_gain, p.gain / 100.0);
    SetQuietly(ui->horizontalSlider_A, p.color_ab);
    // Guards the index into the eight buttons; a radius outside 1 to 8 keeps the button already
    // checked.
    if (p.radius >= 1 && p.radius <= 8)
        CheckQuietly(RadiusButtons()[p.radius - 1], true);
    SetQuietly(ui->horizontalSlider_Strength, p.strength);
    CheckQuietly(ui->checkBox_reduceblur, true);
    // The boxes were ticked without their slots running, so what PrefilterOnOff and
    // ReduceBlurOnOff would enable is enabled by hand.
    ui->horizontalSlider_Strength->setEnabled(true);
    for (QAbstractButton* radius : RadiusButtons())
        radius->setEnabled(true);
}

// ---------------------------------------------------------------------------
// The computation

void DialogNoise::RequestCalculate()
{
    session->Request();
}

void DialogNoise::Calculate()
{
    session->Run();
}

// Works in a fixed order: group colours, sliders brought in line with the spin boxes, values read
// from the sliders, then the chain. Reading the values before the copy would use the previous
// offset or gain after a change typed in a spin box.
void DialogNoise::RunCalculation()
{
    SetColorsOfGroups();
    // The sliders mirror their spin boxes; a real gain goes to its x 100
    // slider rounded, so the value used, shown and stored agree.
    SetQuietly(ui->horizontalSlider_offset, ui->spinBox_offset->value());
    // Rounding matters: 0.58 x 100 is 57.999... in floating point, and a plain cast would give 57
    // instead of 58.
    SetQuietly(ui->horizontalSlider_gain, Hundredths(ui->doubleSpinBox_gain->value()));
    const NoiseChainValues values = ParamsFromControls().ChainValues();
    mainWindow->TextDisplayClear();
    if (session->initialImage.empty())
        return;
    // Values that change nothing show the initial image again and skip the chain.
    if (values.IsNeutral()) {
        session->ShowNeutral();
        return;
    }
    try {
        if (session->wholeImageMode) {
            cv::Mat result;
            bool ok;
            {
                // The inner block ends the cursor's life before a result or an error is shown, and
                // also when the chain throws.
                WaitCursor cursor;
                ok = Calculate::NoiseChain_Apply(session->initialImage, result, values, true);
            }
            if (ok)
                session->ShowWholeResult(result);
            else
                session->ShowFailure(QStringLiteral("ERROR :  in  Calculate::ReduceNoise_2() "));
        } else {
            cv::Rect roi;
            // No rectangle to work on, so nothing is computed or reported.
            if (!session->GetRegion(roi))
                return;
            cv::Mat result;
            bool ok;
            {
                WaitCursor cursor;
                // initialImage(roi) is a view on the initial image's own pixels, not a copy: a
                // chain step that wrote into its input would damage the image each later run
                // starts from. OpenCV throws if the rectangle leaves the image, and the catch
                // below handles that.
                ok = Calculate::NoiseChain_Apply(session->initialImage(roi), result, values, false);
            }
            if (ok)
                session->ShowRegionResult(roi, result);
            else
                session->ShowFailure(QStringLiteral("ERROR 1 :    in Calculate::ReduceNoise_2()  \n"));
        }
    } catch (const std::exception&) {
        // Reached for cv::Exception as well as std::bad_alloc, since both derive from
        // std::exception.
        session->ShowFailure(QStringLiteral("ERROR 2 :    in Calculate::ReduceNoise() \n"));
    }
    activateWindow();
}

// Each test compares a control with its neutral value: 1 for the median, 1.0 for the gain, 0 for
// the rest. A step with an On-Off box must also be ticked. Offset and gain come from the spin
// boxes, so the colours are right even before the sliders are brought in line.
void DialogNoise::SetColorsOfGroups()
{
    const auto mark = [](QWidget* group, bool active, const QString& colour) {
        SetSheet(group, active ? colour : kInactive);
    };
    mark(ui->groupBox_median, ui->horizontalSlider_median->value() >= 2, kActiveFilter);
    mark(ui->groupBox_prefilter, ui->checkBox_prefilter->isChecked() && ui->horizontalSlider_Prefilter->value() != 0,
         kActiveFilter);
    mark(ui->groupBox_noise, ui->horizontalSlider_Noise->value() != 0, kActiveLevel);
    mark(ui->groupBox_sharpen, ui->checkBox_reduceblur->isChecked() && ui->horizontalSlider_Strength->value() != 0,
         kActiveFilter);
    mark(ui->groupBox_shadows, ui->spinBox_offset->value() != 0, kActiveLevel);
    // The exact comparison works because QDoubleSpinBox rounds its value to its decimals: 0.98
    // stepped up by 0.02 is stored as 1.0.
    mark(ui->groupBox_gain, ui->doubleSpinBox_gain->value() != 1.0, kActiveLevel);
    mark(ui->groupBox_colorNoise, ui->horizontalSlider_A->value() != 0, kActiveLevel);
}

// ---------------------------------------------------------------------------
// Small slots

void DialogNoise::Offset_Moved(int value)
{
    // Without this, RunCalculation would copy the old spin box value back and the slider would
    // jump to where it was. It is done quietly because the spin box's own signal also asks for a
    // run.
    SetQuietly(ui->spinBox_offset, value);
    RequestCalculate();
}

void DialogNoise::Gain_Moved(int value)
{
    // Slider position 126 becomes a gain of 1.26; RunCalculation turns it back into 126.
    SetQuietly(ui->doubleSpinBox_gain, value / 100.0);
    RequestCalculate();
}

void DialogNoise::ResetOffset()
{
    // Both controls change quietly, so the reset asks for one run and not one per control.
    SetQuietly(ui->spinBox_offset, 0);
    SetQuietly(ui->horizontalSlider_offset, 0);
    RequestCalculate();
}

void DialogNoise::ResetGain()
{
    SetQuietly(ui->doubleSpinBox_gain, 1.0);
    SetQuietly(ui->horizontalSlider_gain, 100);
    RequestCalculate();
}

void DialogNoise::A_Moved()
{
    RequestCalculate();
}

void DialogNoise::PrefilterOnOff()
{
    ui->horizontalSlider_Prefilter->setEnabled(ui->checkBox_prefilter->isChecked());
    RequestCalculate();
}

void DialogNoise::ReduceBlurOnOff()
{
    // The radius belongs to the sharpen step, so its buttons follow the same box as the strength.
    // Unticked, the strength is read as 0.
    const bool on = ui->checkBox_reduceblur->isChecked();
    ui->horizontalSlider_Strength->setEnabled(on);
    for (QAbstractButton* radius : RadiusButtons())
        radius->setEnabled(on);
    RequestCalculate();
}

// ---------------------------------------------------------------------------
// Steps

void DialogNoise::Preview()
{
    session->Preview();
    // Qt changes the box's state before it emits released, so isChecked() is already the new
    // state: Reset can be used only while the preview is ticked.
    ui->pushButton_Reset->setEnabled(ui->checkBox_preview->isChecked());
}

void DialogNoise::DoAll()
{
    session->DoAll();
}

void DialogNoise::Ok()
{
    session->Flush();
    // The dialog is deleted on close, so the pointer is copied and to8 kept in a local: nothing
    // after session->Ok() reads a member.
    MainWindow* main = mainWindow;
    main->TextDisplayClear();
    // Both conditions are needed: an 8-bit input with the box unticked is written back in 8 bits,
    // anything else is not.
    const bool to8 = session->inputWas8Bits && !ui->checkBox_16bitsOutput->isChecked();
    session->Ok(to8);
    main->TextDisplay(to8 ? QStringLiteral("---> OK :   Noise and Sharpen Filter done    ( 8 bits output )")
                          : QStringLiteral("---> OK :   Noise and Sharpen Filter done !"));
}

void DialogNoise::UpdateInitialSceneAndCancel()
{
    mainWindow->TextDisplayClear();
    session->Cancel();
}

void DialogNoise::Reset()
{
    session->Drop();
    mainWindow->TextDisplayClear();
    {
        // Blocks the signals of the sliders, spin boxes and buttons until the end of this block;
        // otherwise each setValue below could ask for a run while the other controls still hold
        // old values.
        std::vector<QSignalBlocker> blockers;
        for (QWidget* control : findChildren<QWidget*>())
            if (qobject_cast<QAbstractSlider*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
                qobject_cast<QAbstractButton*>(control))
                blockers.emplace_back(control);
        // These defaults repeat the constructor's; change them in both places.
        ui->horizontalSlider_median->setValue(1);
        ui->horizontalSlider_Prefilter->setValue(0);
        ui->horizontalSlider_Noise->setValue(0);
        ui->horizontalSlider_offset->setValue(0);
        ui->spinBox_offset->setValue(0);
        ui->horizontalSlider_gain->setValue(100);
        ui->doubleSpinBox_gain->setValue(1.0);
        ui->horizontalSlider_A->setValue(0);
        ui->horizontalSlider_Strength->setValue(0);
        for (QAbstractButton* box : QList<QAbstractButton*>{ui->radioButton_r2, ui->radioButton_N1,
                                                            ui->checkBox_reduceblur, ui->checkBox_prefilter,
                                                            ui->checkBox_16bitsOutput})
            box->setChecked(true);
    }
    // The ticked On-Off boxes give their sliders back.
    ui->horizontalSlider_Prefilter->setEnabled(true);
    ui->horizontalSlider_Strength->setEnabled(true);
    for (QAbstractButton* radius : RadiusButtons())
        radius->setEnabled(true);
    // The initial image, nothing computed: Ok, Reset, Do All and Preview off.
    session->ShowNeutral();
    if (!session->initialImage.empty())
        mainWindow->Set_CurrentImageAndInfos(mainWindow->GetOpenedStream()->currentImage, true, true);
    // No run follows a reset, so the colours, otherwise refreshed by RunCalculation, are refreshed
    // here.
    SetColorsOfGroups();
}

// ---------------------------------------------------------------------------
// Presets and parameter files

bool DialogNoise::Noise_ParametersFromFile_Apply(int nbparams, QVariantList list)
{
    NoiseFilterParams params;
    if (nbparams != list.size() || !NoiseFilterParams::fromValues(list, params))
        return false;
    ApplyParams(params);
    return true;
}

// Stores what the filter uses, not what the sliders show: with the sharpen box unticked and its
// slider at 12, the strength is saved as 0.
void DialogNoise::Noise_ParametersFromGUI(QVariantList& list)
{
    list = ParamsFromControls().toValues();
}

// Takes an index from 0 to 7. The preset goes through the same list and check as a loaded file,
// then runs once.
void DialogNoise::RunPreset(int index)
{
    session->Drop();
    if (Noise_ParametersFromFile_Apply(NoiseFilterParams::count(), NoiseFilterParams::Preset(index).toValues()))
        Calculate();
}

void DialogNoise::CalculatePreset1() { RunPreset(0); }
void DialogNoise::CalculatePreset2() { RunPreset(1); }
void DialogNoise::CalculatePreset3() { RunPreset(2); }
void DialogNoise::CalculatePreset4() { RunPreset(3); }
void DialogNoise::CalculatePreset5() { RunPreset(4); }
void DialogNoise::CalculatePreset6() { RunPreset(5); }
void DialogNoise::CalculatePreset7() { RunPreset(6); }
void DialogNoise::CalculatePreset8() { RunPreset(7); }

namespace {

// Filled by position, so the order of the texts must follow the fields of the struct.
const ParametersDialogTexts kNoiseFileTexts{
    QStringLiteral("ERROR #100 :     Noise_SaveParameters() "), QStringLiteral(" Save Noise Filter parameters "),
    QStringLiteral("Noise parameters saved !"),                 QStringLiteral("Noise parameters not saved !"),
    QStringLiteral("No File !"),                                QStringLiteral(" Load Noise Filter parameters "),
    QStringLiteral("No Noise Filter parameters loaded !"),      QStringLiteral("OK :  Parameters file loaded -->   %1")};

} // namespace

void DialogNoise::Noise_SaveParameters()
{
    // Comes before the controls are read, because offset and gain are taken from the sliders,
    // which follow a typed value only in RunCalculation.
    session->Flush();
    QVariantList values;
    Noise_ParametersFromGUI(values);
    ParametersRecord_SaveValuesWithDialog<NoiseFilterParams>(
        values, kNoiseFileTexts, [this](const QString& line) { mainWindow->TextDisplay(line); });
}

void DialogNoise::Noise_LoadParameters()
{
    session->Flush();
    // The first argument tells whether an image is open. The callbacks then apply the values,
    // returning false for a bad list, run the computation and write a line of text.
    ParametersRecord_LoadValuesWithDialog<NoiseFilterParams>(
        !mainWindow->GetOpenedStream()->currentImage.empty(), kNoiseFileTexts,
        [this](const QVariantList& values) { return Noise_ParametersFromFile_Apply(NoiseFilterParams::count(), values); },
        [this] { Calculate(); }, [this](const QString& line) { mainWindow->TextDisplay(line); });
}
