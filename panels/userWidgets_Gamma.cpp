// The gain, offset and gamma panel: an exposure adjustment of the current
// image, the model of every image panel.
#include "panels/userWidgets.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Color.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"

namespace {

// Adjusts gain, offset and gamma of the current image, each through a slider paired with a value
// box. Building the panel hands the session a set of callbacks that test for neutral settings,
// compute the result and reset the controls. When one half of a pair moves, its slot updates the
// other half with signals blocked and asks the session for a calculation, which reads the controls
// when it runs. The remaining slots pass the buttons on to the session.
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

// Gain and gamma sliders share one curve: 2^((s - 40) / 20) / 8, 1 at 100.
double SliderCurve(int value)
{
    // Twenty steps double the value. Position 20 gives 2^-1 / 8 = 1/16, 120 gives 2^4 / 8 = 2 and
    // 180 gives 2^7 / 8 = 16; the gamma slider, from 40 to 160, covers 1/8 to 8.
    return std::pow(2.0, (value - 40) / 20.0) * 0.125;
}

QSlider* PanelSlider(int minimum, int maximum, int step, int value, int tickInterval)
{
    auto* slider = new ClassQSlider(Qt::Horizontal);
    slider->setFixedSize(230, 22);
    slider->setTickPosition(QSlider::TicksBelow);
    // Set before the value, because a new slider ends at 99 and would hold a start value of 100 at
    // 99.
    slider->setRange(minimum, maximum);
    slider->setSingleStep(step);
    slider->setPageStep(step);
    slider->setTickInterval(tickInterval);
    slider->setValue(value);
    return slider;
}

QGroupBox* SliderGroup(const QString& title, const char* style, QSlider* slider, QLabel* caption, QWidget* value)
{
    auto* box = new QGroupBox(title);
    box->setFixedSize(250, 95);
    box->setStyleSheet(QLatin1String(style));
    // Narrow margins: the tick captions need nearly the box's whole width.
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(3, 6, 3, 4);
    layout->setSpacing(2);
    layout->addWidget(slider);
    layout->addWidget(caption);
    layout->addWidget(value);
    return box;
}

}  // namespace

void userWidgets::CreateGUI_GammaAdjust(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(360, 320), whole ? QStringLiteral(" Gain Offset Gamma ")
                                                : QStringLiteral(" Gain Offset Gamma  (use ROI)"));
    processAllImage = whole;
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // Any depth other than 8 bits unsigned gets the 16 bits scale. The offset step is then 256 and
    // its ticks are 4096 apart, against 1 and 16 for 8 bits.
    depthRange = current.depth() != CV_8U ? 65536 : 256;
    const int range = depthRange;

    gainSlider = PanelSlider(20, 180, 1, 100, 20);
    SetStyleSlider(gainSlider, 255, 255, 235);
    gainValue = new QDoubleSpinBox;
    gainValue->setFixedSize(60, 22);
    // Decimals come before the range because the limits are rounded to the decimals in force: with
    // the default of two, the lower limit 0.0625 would become 0.06.
    gainValue->setDecimals(3);
    // The limits are the gain slider's ends on the curve, positions 20 and 180, so each half of
    // the pair can follow the other. The lower one being above zero also keeps the logarithm in
    // GammaCalculate_Sb2 defined.
    gainValue->setRange(0.0625, 16.0);
    gainValue->setSingleStep(0.02);
    gainValue->setValue(1.0);
    gainValue->setKeyboardTracking(false);
    gainValue->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 235);"));
    auto* gainCaption = new QLabel;
    Label_SetTextForDisplayScale(gainCaption,
                                 QStringLiteral("1/16        1/5      1/2    1.0      2       4        8    16"),
                                 QStringLiteral("1/16       1/5     1/2    1.0    2      4       8     16"));
    QGroupBox* gainBox = SliderGroup(QStringLiteral(" GAIN :  1/8   --->   16.0 "), kGroupGrey, gainSlider, gainCaption,
                                     gainValue);

    offsetValue = new QSpinBox;
    offsetValue->setFixedSize(60, 22);
    offsetValue->setRange(-(range - 1), range - 1);
    offsetValue->setSingleStep(range / 256);
    offsetValue->setValue(0);
    offsetValue->setKeyboardTracking(false);
    offsetValue->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    offsetSlider = PanelSlider(-(range - 1), range - 1, range / 256, 0, range / 16);
    auto* offsetCaption = new QLabel;
    if (range == 256)
        Label_SetTextForDisplayScale(
            offsetCaption, QStringLiteral("-255          -128             0              128           255"),
            QStringLiteral("-255        -128            0           128          255"));
    else
        Label_SetTextForDisplayScale(
            offsetCaption, QStringLiteral("-65K         -32K              0             32K           65K"),
            QStringLiteral("-65K        -32K            0           32K          65K"));
    QGroupBox* offsetBox =
        SliderGroup(range == 256 ? QStringLiteral(" Offset added :    ADU +/-255 ")
                                 : QStringLiteral(" Offset added :    ADU +/-65535 "),
                    kGroupGrey, offsetSlider, offsetCaption, offsetValue);

    gammaSlider = PanelSlider(40, 160, 1, 100, 20);
    SetStyleSlider(gammaSlider, 255, 255, 255);
    gammaValue = new QSpinBox;
    gammaValue->setFixedSize(60, 22);
    gammaValue->setRange(40, 160);
    gammaValue->setSingleStep(1);
    gammaValue->setValue(100);
    gammaValue->setKeyboardTracking(false);
    gammaValue->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* gammaCaption = new QLabel;
    Label_SetTextForDisplayScale(gammaCaption,
                                 QStringLiteral("40        60         80      100%    120     140    160"),
                                 QStringLiteral("40       60        80     100%    120     140   160"));
    QGroupBox* gammaBox = SliderGroup(QStringLiteral(" GAMMA / CONTRAST "), "background-color: rgb(220, 240, 240);",
                                      gammaSlider, gammaCaption, gammaValue);

    QGroupBox* buttons = session->BuildButtonColumn(QSize(80, 295), 200);
    auto* grid = new QGridLayout(this);
    grid->addWidget(gainBox, 0, 0);
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(offsetBox, 1, 0);
    grid->addWidget(gammaBox, 2, 0);

    // Sliders compute while dragged on a whole image, on release in a region.
    for (QSlider* slider : {gainSlider, offsetSlider, gammaSlider})
        slider->setTracking(whole);

    PanelSession::Family family;
    // The callbacks read the controls at the moment they are called, not now. Gain and offset come
    // from their boxes, but gamma comes from the slider through the curve, because its box shows a
    // position: 100 there means a gamma of 1.
    family.isNeutral = [this] {
        Calculate::GammaParams params;
        params.gain = gainValue->value();
        params.offset = offsetValue->value();
        params.gamma = SliderCurve(gammaSlider->value());
        return params.IsNeutral();
    };
    // Builds its parameters exactly as isNeutral does. The two must stay in step, or the neutral
    // test would judge other settings than those computed.
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        Calculate::GammaParams params;
        params.gain = gainValue->value();
        params.offset = offsetValue->value();
        params.gamma = SliderCurve(gammaSlider->value());
        return Calculate::GainOffsetGamma_Apply(source, result, params);
    };
    // Writes both halves of each pair, so the neutral state is reached even while signals are
    // blocked and the slots cannot copy one half to the other.
    family.resetControls = [this] {
        gammaValue->setValue(100);
        gammaSlider->setValue(100);
        gainValue->setValue(1.0);
        gainSlider->setValue(100);
        offsetValue->setValue(0);
        offsetSlider->setValue(0);
    };
    family.exceptionLine = QStringLiteral("Memory Error :  in GammaCalculate \n");
    family.doneLine = QStringLiteral("---> OK :   Exposure... adjustment done !");
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::GammaCalculate);
    foreignClose = [this] { GammaCalculate_Cancel(); };

    // Connected after the start values are set and the session is ready, so building the panel
    // does not run these slots.
    connect(gainSlider, &QSlider::valueChanged, this, &userWidgets::GammaCalculateSlider2);
    connect(gainValue, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &userWidgets::GammaCalculate_Sb2);
    connect(offsetSlider, &QSlider::valueChanged, this, &userWidgets::GammaCalculateSlider3);
    connect(offsetValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::GammaCalculate_Sb3);
    connect(gammaSlider, &QSlider::valueChanged, this, &userWidgets::GammaCalculateSlider1);
    connect(gammaValue, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::GammaCalculate_Sb1);
    session->ConnectButtons(&userWidgets::GammaOk, &userWidgets::GammaReset, &userWidgets::GammaDoAll,
                            &userWidgets::GammaCalculate_Cancel, &userWidgets::GammaPreview);
}

// Does nothing while there is no session.
void userWidgets::GammaCalculate()
{
    if (session)
        session->Calculate();
}

// Puts the curve's value in the box: position 120 shows 2.0. Without the block, the box would call
// GammaCalculate_Sb2, which would set the slider again and ask for a second calculation.
void userWidgets::GammaCalculateSlider2(int value)
{
    const bool blocked = gainValue->blockSignals(true);
    gainValue->setValue(SliderCurve(value));
    gainValue->blockSignals(blocked);
    session->RequestCalculate();
}

// The inverse of SliderCurve: a gain of 2 gives 20 * log2(16) + 40 = 120. The cast drops the
// fraction, so 3 gives about 131.7 and puts the handle at 131. The calculation reads the box, so
// the exact typed gain is still used.
void userWidgets::GammaCalculate_Sb2(double value)
{
    const bool blocked = gainSlider->blockSignals(true);
    gainSlider->setValue(static_cast<int>(20.0 * std::log2(8.0 * value) + 40.0));
    gainSlider->blockSignals(blocked);
    session->RequestCalculate();
}

// Box and slider have the same range and unit, so the offset is copied unchanged in both
// directions and neither side clips it.
void userWidgets::GammaCalculateSlider3(int value)
{
    const bool blocked = offsetValue->blockSignals(true);
    offsetValue->setValue(value);
    offsetValue->blockSignals(blocked);
    session->RequestCalculate();
}

void userWidgets::GammaCalculate_Sb3(int value)
{
    const bool blocked = offsetSlider->blockSignals(true);
    offsetSlider->setValue(value);
    offsetSlider->blockSignals(blocked);
    session->RequestCalculate();
}

// The box takes the slider's position, not the gamma: at 120 it shows 120, while the calculation
// uses 2.0.
void userWidgets::GammaCalculateSlider1(int value)
{
    const bool blocked = gammaValue->blockSignals(true);
    gammaValue->setValue(value);
    gammaValue->blockSignals(blocked);
    session->RequestCalculate();
}

// This copy matters for the result as well as the display. Gamma is read from the slider, so
// without it a typed value would leave the calculation at the old setting.
void userWidgets::GammaCalculate_Sb1(int value)
{
    const bool blocked = gammaSlider->blockSignals(true);
    gammaSlider->setValue(value);
    gammaSlider->blockSignals(blocked);
    session->RequestCalculate();
}

void userWidgets::GammaOk()
{
    session->Ok();
}

void userWidgets::GammaReset()
{
    // These are the six controls that resetControls writes. A control added to one place belongs
    // in the other too.
    session->Reset({gammaValue, gammaSlider, gainValue, gainSlider, offsetValue, offsetSlider});
}

void userWidgets::GammaDoAll()
{
    session->DoAll();
}
