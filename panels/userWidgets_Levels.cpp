// The levels panel: the whole image stretched between a minimum and a
// maximum level (measured without the borders, typed, or measured on a
// drawn rectangle), then a gamma curve, with the saturation of the result.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tone.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

// Percentages are cut, not rounded, to 3 decimals.
double TruncatedPercent(double percent)
{
    // For example 12.34567 becomes 12345.67, is cut to 12345 and gives 12.345. Cutting also keeps
    // 99.9996 at 99.999, so 100 is shown for a fully saturated area and not for a nearly saturated
    // one.
    return std::trunc(percent * 1000.0) / 1000.0;
}

QString SaturationText(double percent)
{
    // QString::number writes up to 6 significant digits, enough for a percentage cut to 3
    // decimals. The last % has no digit after it, so arg() leaves it as text.
    return QStringLiteral(" SATURATION ( no edges )  --->   %1 %").arg(QString::number(percent));
}

QSlider* LevelSlider(int maximum, int step, int value, int tickInterval)
{
    auto* slider = new ClassQSlider(Qt::Horizontal);
    slider->setFixedSize(240, 22);
    slider->setTickPosition(QSlider::TicksBelow);
    // The range comes before the value: a new QSlider goes from 0 to 99, and a maximum of 65535
    // set first would be clamped to 99.
    slider->setRange(0, maximum);
    slider->setSingleStep(step);
    slider->setPageStep(step);
    slider->setTickInterval(tickInterval);
    slider->setValue(value);
    return slider;
}

QSpinBox* LevelBox(int width, int minimum, int maximum, int step, int value, const QString& style)
{
    auto* box = new QSpinBox;
    box->setFixedSize(width, 22);
    // As with the sliders, the range must precede setValue, since a QSpinBox also starts with 0 to
    // 99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    box->setStyleSheet(style);
    return box;
}

QGroupBox* LevelGroup(const QString& title, const char* style, const QRect& geometry, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setStyleSheet(QLatin1String(style));
    box->setGeometry(geometry);
    return box;
}

void WriteHelpLines(userWidgets* panel)
{
    panel->TextDisplay_MainWindow(QStringLiteral("Gamma :  always adjusted by user !"));
    panel->TextDisplay_MainWindow(QStringLiteral("Auto :       Min-Max : are calculated and Normalized"));
    panel->TextDisplay_MainWindow(QStringLiteral("User :       Min-Max : are adjusted by user "));
    panel->TextDisplay_MainWindow(QStringLiteral("Roi   :        Min-Max : are adjusted with your selected ROI"));
}

}  // namespace

// Builds the controls, hands the shared work to the session, then connects the signals and runs
// the first calculation. An image must be open: its depth decides the ranges, steps and ticks.
void userWidgets::CreateGUI_Levels()
{
    session = new PanelSession(this, mainWindow);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    const bool sixteen = current.depth() == CV_16U;
    // depthRange is the number of levels, not the highest one, hence the depthRange - 1 in the
    // other methods: 65535 or 255. Each depth other than CV_16U gets the 8-bit range.
    depthRange = sixteen ? 65536 : 256;
    const int full = depthRange - 1;
    const int step = sixteen ? 250 : 1;
    // Both depths give 16 tick intervals: 65536 / 4096 and 256 / 16.
    const int tick = sixteen ? 4096 : 16;
    session->SetUpWindow(QSize(365, 390), sixteen ? QStringLiteral(" Stretch Levels - adjust Gamma :   16 bits ")
                                                  : QStringLiteral(" Stretch Levels - adjust Gamma :   8 bits "));

    QGroupBox* methodBox = LevelGroup(QStringLiteral(" Method for Min and Max "), kGroupGrey, QRect(5, 5, 270, 52), this);
    levelsAuto = new ClassQRadioButton(QStringLiteral(" AUTO "));
    // Checked before the first Levels_Calculate, so the panel opens with measured levels.
    levelsAuto->setChecked(true);
    levelsUser = new ClassQRadioButton(QStringLiteral("User"));
    levelsWithRoi = new ClassQRadioButton(QStringLiteral("With ROI"));
    levelsDoRoi = new StandardButton(QStringLiteral("Do ROI"), 45, 20);
    auto* methodRow = FilterPanel_RowLayout(methodBox);
    methodRow->addWidget(levelsAuto);
    methodRow->addSpacing(10);
    methodRow->addWidget(levelsUser);
    methodRow->addStretch();
    methodRow->addWidget(levelsWithRoi);
    methodRow->addWidget(levelsDoRoi);

    const QString minimumStyle = QStringLiteral("background-color: rgb(245, 245, 245);");
    const QString maximumStyle = QStringLiteral("background-color: rgb(255, 255, 235);");
    QGroupBox* minimumBox =
        LevelGroup(QStringLiteral(" Minimum  ADU    <---- "), kGroupGrey, QRect(5, 62, 270, 70), this);
    // Each value has a slider and a spin box that must agree. Both ends cover the full range and
    // may cross; Levels_Calculate checks their order when the user sets them.
    levelsMinSlider = LevelSlider(full, step, 0, tick);
    SetStyleSlider(levelsMinSlider, 240, 240, 240);
    levelsMinValue = LevelBox(65, 0, full, step, 0, minimumStyle);
    auto* minimumLayout = FilterPanel_ScaleLayout(minimumBox);
    minimumLayout->addWidget(levelsMinSlider);
    minimumLayout->addWidget(levelsMinValue);

    QGroupBox* maximumBox =
        LevelGroup(QStringLiteral(" Maximum  ADU    ---->"), kGroupGrey, QRect(5, 137, 270, 70), this);
    levelsMaxSlider = LevelSlider(full, step, full, tick);
    SetStyleSlider(levelsMaxSlider, 255, 255, 235);
    levelsMaxValue = LevelBox(65, 0, full, step, full, maximumStyle);
    auto* maximumLayout = FilterPanel_ScaleLayout(maximumBox);
    maximumLayout->addWidget(levelsMaxSlider);
    maximumLayout->addWidget(levelsMaxValue);

    QGroupBox* gammaBox = LevelGroup(QStringLiteral(" Gamma / Contrast  ( default = 100 )"),
                                     "background-color: rgb(220, 245, 220);", QRect(5, 212, 270, 95), this);
    // Set up by hand because LevelSlider starts its range at 0, while gamma goes from 40 to 160.
    // The value 100 is the neutral one that Levels_Calculate tests for.
    levelsGammaSlider = new ClassQSlider(Qt::Horizontal);
    levelsGammaSlider->setFixedSize(240, 22);
    levelsGammaSlider->setTickPosition(QSlider::TicksBelow);
    levelsGammaSlider->setRange(40, 160);
    levelsGammaSlider->setSingleStep(1);
    levelsGammaSlider->setPageStep(1);
    levelsGammaSlider->setTickInterval(20);
    levelsGammaSlider->setValue(100);
    SetStyleSlider(levelsGammaSlider, 255, 255, 255);
    auto* gammaCaption = new QLabel;
    Label_SetTextForDisplayScale(gammaCaption,
                                 QStringLiteral("40         60        80       100%      120      140    160"),
                                 QStringLiteral("40        60       80      100%     120     140    160"));
    levelsGammaValue = LevelBox(60, 40, 160, 1, 100, QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* gammaLayout = FilterPanel_ScaleLayout(gammaBox);
    gammaLayout->addWidget(levelsGammaSlider);
    gammaLayout->addWidget(gammaCaption);
    gammaLayout->addWidget(levelsGammaValue);

    QGroupBox* statusBox = LevelGroup(QString(), kGroupGrey, QRect(5, 312, 270, 32), this);
    // One line for two uses: the saturation after a calculation, or the error when the minimum is
    // not below the maximum.
    levelsStatus = new QLabel;
    levelsStatus->setFixedSize(240, 18);
    levelsStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    levelsStatus->setStyleSheet(
        QStringLiteral("QLabel {background-color: rgb(220, 220, 220); color: rgb(150, 20, 20);}"));
    auto* statusLayout = new QVBoxLayout(statusBox);
    statusLayout->setContentsMargins(6, 6, 6, 4);
    statusLayout->addWidget(levelsStatus);

    QGroupBox* buttonBox = LevelGroup(QString(), kGroupGrey, QRect(280, 5, 80, 339), this);
    auto* buttons = FilterPanel_ButtonLayout(buttonBox);
    // The buttons are kept in the session, so that ConnectButtons can connect them and the slots
    // of this panel can switch them on and off.
    session->ok = FilterPanel_Button(QStringLiteral("Ok"));
    session->reset = FilterPanel_Button(QStringLiteral("Reset"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    session->preview = new ClassQCheckBox(QStringLiteral("Preview "));
    buttons->addWidget(session->ok);
    buttons->addWidget(session->reset);
    buttons->addWidget(session->cancel);
    buttons->addStretch();
    buttons->addWidget(session->preview);

    // The initial copy, the reduced context menu, the resting drawing mode
    // (a free rectangle serves With ROI and computes nothing by itself).
    PanelSession::Family family;
    // Sets User, the full range and gamma 100, the state that Levels_Calculate treats as nothing
    // to do. Auto would not serve here, as it would measure the image and move the levels again.
    // Box and slider are both set because the lambda does not count on one following the other.
    family.resetControls = [this] {
        levelsStatus->clear();
        levelsUser->setChecked(true);
        levelsMinValue->setValue(0);
        levelsMinSlider->setValue(0);
        levelsGammaValue->setValue(100);
        levelsGammaSlider->setValue(100);
        levelsMaxValue->setValue(depthRange - 1);
        levelsMaxSlider->setValue(depthRange - 1);
    };
    session->SetFamily(family);
    // Gives the session the calculation to run. It comes before the work on initialImage below,
    // which needs the initial copy.
    session->SetUpTail(true, &userWidgets::Levels_Calculate);
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    // A rectangle left from earlier work would otherwise be found by GetROI and measured as if it
    // had been drawn for this panel.
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(current, false);
    // Levels_WithRoi turns this button on; Levels_User and Levels_Reset turn it off again.
    levelsDoRoi->setEnabled(false);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    // Very large images count a value when it is confirmed or released.
    const bool large = double(current.cols) * current.rows > 125000000.0 ||
                       Calculate::MatBytes_Exceed(current, 110000000.0);
    // An image of 12000 x 11000 has 132,000,000 pixels and passes the first limit. The product is
    // taken in double because an int would overflow for 50000 x 50000. With tracking off, a typed
    // number is signalled on Enter or when the box loses the focus, not at each digit.
    for (QSpinBox* box : {levelsMinValue, levelsMaxValue, levelsGammaValue})
        box->setKeyboardTracking(!large);
    // Without tracking a slider signals its value when it is released, so a drag costs one
    // calculation.
    for (QSlider* slider : {levelsMinSlider, levelsMaxSlider, levelsGammaSlider})
        slider->setTracking(!large);

    // The part without borders is found once and reused by the Auto measure and by the saturation
    // figures. It can be empty, so each use tests it first.
    levelsInner = Calculate::Levels_InnerRect(initialImage);
    {
        // The block ends the wait cursor as soon as the measure is done.
        PanelWaitCursor cursor;
        // The saturation of the untouched image is measured once, since Levels_Reset and the
        // "Nothing done" case show it again.
        double percent = 0.0;
        if (!levelsInner.empty() && Calculate::SaturatedPixels_Percent(initialImage(levelsInner), percent))
            levelsInitialSaturation = TruncatedPercent(percent);
    }

    // The signal is clicked, which setChecked does not emit: when LevelsValueChanged selects User
    // from code, Levels_User does not run.
    connect(levelsAuto, &QRadioButton::clicked, this, &userWidgets::Levels_Auto);
    connect(levelsUser, &QRadioButton::clicked, this, &userWidgets::Levels_User);
    connect(levelsWithRoi, &QRadioButton::clicked, this, &userWidgets::Levels_WithRoi);
    connect(levelsDoRoi, &QPushButton::clicked, this, &userWidgets::Levels_WithRoiCalculate);
    // Connected after the controls have their starting values, so building the panel does not run
    // these slots, which would switch the method from Auto to User.
    connect(levelsMinValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::Levels_LevelChangedSp1);
    connect(levelsMaxValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::Levels_LevelChangedSp2);
    connect(levelsMinSlider, &QSlider::valueChanged, this, &userWidgets::Levels_LevelChangedSlider1);
    connect(levelsMaxSlider, &QSlider::valueChanged, this, &userWidgets::Levels_LevelChangedSlider2);
    connect(levelsGammaValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::LevelsGammaChanged_Sb);
    connect(levelsGammaSlider, &QSlider::valueChanged, this, &userWidgets::LevelsGammaChanged_Slider);
    session->ConnectButtons(&userWidgets::Levels_Ok, &userWidgets::Levels_Reset, nullptr,
                            &userWidgets::UpdateInitialSceneAndCancel, &userWidgets::Levels_Preview);

    Levels_Calculate();
    // Written last because Levels_Calculate clears the text display when it starts.
    WriteHelpLines(this);
}

// Takes the two levels from the checked method, then stretches and applies gamma. It works from
// initialImage each time, never from the displayed result, so repeated changes do not pile up. An
// early return leaves the displayed image as it was, except in the neutral case, which puts the
// initial image back.
void userWidgets::Levels_Calculate()
{
    if (!session)
        return;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Held in an optional so that the wait cursor can be ended before a message to the user; on
    // the other paths it ends with the method.
    std::optional<PanelWaitCursor> cursor;
    cursor.emplace();
    // The slider and the box of gamma hold the same value, so either could be read.
    const int v = levelsGammaSlider->value();
    const int full = depthRange - 1;
    mainWindow->TextDisplayClear();
    levelsStatus->clear();

    int minimum = 0;
    int maximum = full;
    // Shows the measured levels in the four controls. The signals are blocked because each of them
    // would go through LevelsValueChanged, which selects User and asks for another calculation, so
    // Auto would switch itself off.
    auto showMeasured = [this, &minimum, &maximum] {
        const QSignalBlocker b1(levelsMinValue), b2(levelsMinSlider), b3(levelsMaxValue), b4(levelsMaxSlider);
        levelsMinValue->setValue(minimum);
        levelsMinSlider->setValue(minimum);
        levelsMaxValue->setValue(maximum);
        levelsMaxSlider->setValue(maximum);
    };
    if (levelsAuto->isChecked()) {
        // A copy, so the measure's blur cannot reach into the borders.
        if (levelsInner.empty() ||
            !Calculate::GetMinMaxLevels_Blurred(initialImage(levelsInner).clone(), minimum, maximum, 2))
            return;
        showMeasured();
    } else if (levelsUser->isChecked()) {
        minimum = levelsMinValue->value();
        maximum = levelsMaxValue->value();
        // Equal values are refused too, as a stretch needs a range wider than zero: 100 and 100
        // stop here, 100 and 101 go on.
        if (minimum >= maximum) {
            cursor.reset();
            levelsStatus->setText(QStringLiteral("USER ERROR :   MIN >= MAX !"));
            return;
        }
    } else {
        // Reached when neither Auto nor User is checked, that is for With ROI. The rectangle only
        // supplies the levels; the stretch below still covers the whole image.
        cv::Rect roi;
        if (!mainWindow->GetScene()->GetROI(roi)) {
            // Ended first, or the wait cursor would stay on while the user has to answer the
            // message.
            cursor.reset();
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" User warning "),
                                            QStringLiteral("Select an area (ROI) before !"), QMessageBox::Warning,
                                            QPoint(500, 190));
            return;
        }
        if (!Calculate::GetMinMaxLevels_Blurred(initialImage(roi).clone(), minimum, maximum, 2))
            return;
        showMeasured();
    }

    // Full range with gamma 100 changes nothing: 0, 255 and 100 at 8 bits. Auto can arrive here as
    // well, when the image already fills its range. The initial image is shown instead of a
    // computed copy, and Preview and Reset go off as there is nothing to compare or undo.
    if (minimum == 0 && maximum == full && v == 100) {
        // Must precede the display call, which reads the stream's currentImage.
        mainWindow->Set_CurrentImageAndInfos(initialImage, false, false);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
        levelsStatus->setText(SaturationText(levelsInitialSaturation));
        session->preview->setEnabled(false);
        session->reset->setEnabled(false);
        TextDisplay_MainWindow(QStringLiteral("Nothing done !"));
        return;
    }

    // A separate image receives the result, which keeps initialImage intact for the next
    // calculation.
    cv::Mat result;
    if (!Calculate::Levels_Apply(initialImage, result, minimum, maximum, v))
        return;
    // Measured on the same rectangle as the initial saturation, so the two figures can be
    // compared.
    double percent = 0.0;
    if (!levelsInner.empty())
        Calculate::SaturatedPixels_Percent(result(levelsInner), percent);
    levelsStatus->setText(SaturationText(TruncatedPercent(percent)));
    session->ShowWholeResult(result);
}

namespace {

// What every level and gamma control does before the computation: OK off,
// the twin control follows, Preview checked and off, the method User.
void LevelsValueChanged(userWidgets* panel, QAbstractSlider* twinSlider, QSpinBox* twinBox, int value)
{
    // From here until the calculation, the displayed result is older than the controls, so it must
    // not be accepted.
    panel->session->ok->setEnabled(false);
    // Each caller passes one twin and nullptr for the other. The blocker stops the twin from
    // calling back in here and asking for a second calculation of the same value.
    if (twinSlider) {
        const QSignalBlocker blocker(twinSlider);
        twinSlider->setValue(value);
    }
    if (twinBox) {
        const QSignalBlocker blocker(twinBox);
        twinBox->setValue(value);
    }
    {
        // Blocked so that checking the box does not run the Preview slot in the middle of a value
        // change.
        const QSignalBlocker blocker(panel->session->preview);
        panel->session->preview->setChecked(true);
        panel->session->preview->setEnabled(false);
    }
    {
        // A value changed by hand ends Auto and With ROI. If the method stayed, Levels_Calculate
        // would measure again and overwrite the new level. Levels measured before remain in the
        // controls: after Auto finds 12 and 240, moving gamma goes on with 12 and 240 as user
        // values.
        const QSignalBlocker b1(panel->levelsAuto), b2(panel->levelsUser), b3(panel->levelsWithRoi);
        panel->levelsAuto->setChecked(false);
        panel->levelsUser->setChecked(true);
    }
    // Asked through the session and not called directly. The slots of the method buttons, Do ROI
    // and OK therefore call FlushCalculate before they act.
    panel->session->RequestCalculate();
}

}  // namespace

// The box itself is the source of the value, so only its slider is passed as the twin.
void userWidgets::Levels_LevelChangedSp1(int value)
{
    LevelsValueChanged(this, levelsMinSlider, nullptr, value);
}

void userWidgets::Levels_LevelChangedSp2(int value)
{
    LevelsValueChanged(this, levelsMaxSlider, nullptr, value);
}

// The mirror case: the slider moved, and the box has to follow.
void userWidgets::Levels_LevelChangedSlider1(int value)
{
    LevelsValueChanged(this, nullptr, levelsMinValue, value);
}

void userWidgets::Levels_LevelChangedSlider2(int value)
{
    LevelsValueChanged(this, nullptr, levelsMaxValue, value);
}

// Gamma takes the same path as the levels, including the switch to User.
void userWidgets::LevelsGammaChanged_Sb(int value)
{
    LevelsValueChanged(this, levelsGammaSlider, nullptr, value);
}

void userWidgets::LevelsGammaChanged_Slider(int value)
{
    LevelsValueChanged(this, nullptr, levelsGammaValue, value);
}

void userWidgets::Levels_Auto()
{
    // Settles a request still waiting from a value change before the controls are overwritten by
    // the measure.
    session->FlushCalculate();
    session->ok->setEnabled(false);
    {
        const QSignalBlocker blocker(session->preview);
        session->preview->setChecked(true);
        session->preview->setEnabled(true);
    }
    // By the time clicked arrives the radio button is already checked, so this call takes the Auto
    // branch.
    Levels_Calculate();
}

void userWidgets::Levels_User()
{
    session->FlushCalculate();
    session->ok->setEnabled(false);
    levelsDoRoi->setEnabled(false);
    {
        const QSignalBlocker blocker(session->preview);
        session->preview->setChecked(true);
        session->preview->setEnabled(true);
    }
    {
        const QSignalBlocker b1(levelsAuto), b2(levelsUser), b3(levelsWithRoi);
        levelsAuto->setChecked(false);
        levelsUser->setChecked(true);
    }
    // One end away from its limit is enough: at 8 bits, 0 and 250 count as moved, 0 and 255 do
    // not.
    const bool levelsMoved = levelsMinValue->value() != 0 || levelsMaxValue->value() != depthRange - 1;
    if (levelsMoved && levelsGammaValue->value() != 100)
        Levels_Calculate();
}

// Prepares the choice of a rectangle and computes nothing: the levels go back to the full range,
// the initial image is shown, and the measure waits for Do ROI. Gamma is left as set.
void userWidgets::Levels_WithRoi()
{
    session->FlushCalculate();
    {
        // Unblocked, these changes would select User and so leave the With ROI method that was
        // just clicked.
        const QSignalBlocker b1(levelsMinValue), b2(levelsMinSlider), b3(levelsMaxValue), b4(levelsMaxSlider);
        levelsMinValue->setValue(0);
        levelsMinSlider->setValue(0);
        levelsMaxValue->setValue(depthRange - 1);
        levelsMaxSlider->setValue(depthRange - 1);
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The measure reads initialImage, so the user has to choose the rectangle on those pixels and
    // not on a stretched result.
    mainWindow->Set_CurrentImageAndInfos(initialImage, false, false);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
    levelsDoRoi->setEnabled(true);
    mainWindow->TextDisplayClear();
    cv::Rect roi;
    // A rectangle that is already there can be used again, hence the two texts.
    if (mainWindow->GetScene()->GetROI(roi))
        TextDisplay_MainWindow(QStringLiteral("A ROI is selected   --->  click 'Do ROI' or select another"));
    else
        TextDisplay_MainWindow(QStringLiteral("Select a ROI  then  click 'Do ROI' !"));
}

void userWidgets::Levels_WithRoiCalculate()
{
    // A waiting value change is finished first; Levels_Calculate then reads the checked method
    // and, for With ROI, fetches the rectangle at that moment.
    session->FlushCalculate();
    Levels_Calculate();
}

void userWidgets::Levels_Preview()
{
    session->Preview();
}

void userWidgets::Levels_Reset()
{
    // The viewer's levels stay as the user set them.
    session->Reset({levelsAuto, levelsUser, levelsWithRoi, levelsMinValue, levelsMinSlider, levelsMaxValue,
                    levelsMaxSlider, levelsGammaValue, levelsGammaSlider},
                   PanelSession::ResetLevels::Keep);
    levelsDoRoi->setEnabled(false);
    // Set after the session's reset, because resetControls clears this line. The stored figure is
    // right again, as the image is back to its initial state.
    levelsStatus->setText(SaturationText(levelsInitialSaturation));
    WriteHelpLines(this);
}

void userWidgets::Levels_Ok()
{
    // Runs first so that the levels reported and the image accepted both belong to the last values
    // entered.
    session->FlushCalculate();
    mainWindow->TextDisplayClear();
    // The boxes hold the levels used for each method, since showMeasured writes the measured ones
    // into them. They are read before session->Ok() takes over.
    TextDisplay_MainWindow(QStringLiteral("---> OK  :  Levels-Gamma adjusted :  %1   < -->   %2 ADU ")
                               .arg(levelsMinValue->value())
                               .arg(levelsMaxValue->value()));
    session->Ok();
}
