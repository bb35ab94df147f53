// The hue, saturation and lightness panel: the hue turned around the colour
// circle, saturation and lightness scaled, on the whole image or a region.
#include "panels/userWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_ColorSpace.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"

namespace {

const QString kGroupSheet = QStringLiteral("background-color: rgb(220, 220, 220);");

// A slider above its spin box in a captioned group box.
QGroupBox* PairGroup(const QString& title, const QSize& size, QSlider* slider, QSpinBox* spin)
{
    QGroupBox* box = FilterPanel_Group(title, size, kGroupSheet);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(slider);
    layout->addWidget(spin);
    return box;
}

// Copies value into other without running other's slot.
void SetQuietly(QAbstractSlider* other, int value)
{
    // blockSignals returns the earlier state. Putting that back, not a plain false, keeps a block
    // that a caller had already set.
    const bool blocked = other->blockSignals(true);
    other->setValue(value);
    other->blockSignals(blocked);
}

// A second overload is needed because QSpinBox derives from QAbstractSpinBox, not from
// QAbstractSlider, and the two share no setValue in a common base.
void SetQuietly(QSpinBox* other, int value)
{
    const bool blocked = other->blockSignals(true);
    other->setValue(value);
    other->blockSignals(blocked);
}

}  // namespace

// Every change takes the same path: a slider or spin box slot copies its value to its partner,
// then asks the session for a calculation. The session works through the family callbacks filled
// in below, which read the sliders when called, so no separate copy of the settings has to be kept
// in step.
void userWidgets::CreateGUI_HueSaturation(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(330, 280), whole ? QStringLiteral(" Hue and Saturation ")
                                                : QStringLiteral(" Hue and Saturation  ( use ROI )"));
    mainWindow->TextDisplayClear();
    processAllImage = whole;

    // Slider and spin box of a pair need the same limits. Qt clamps setValue to the receiver's
    // range, so with a narrower partner the two would show different numbers, and the quiet copy
    // would send no signal to correct it.
    hueSlider = FilterPanel_Slider(QSize(200, 22), -180, 180, 1, 0, 15);
    SetStyleSlider(hueSlider, 235, 235, 255);
    hueSpin = FilterPanel_SpinBox(QSize(60, 22), -180, 180, 1, 0, QStringLiteral("background-color: rgb(235, 235, 255);"));
    hueSaturationSlider = FilterPanel_Slider(QSize(200, 22), -50, 50, 1, 0, 5);
    SetStyleSlider(hueSaturationSlider, 255, 235, 235);
    hueSaturationSpin =
        FilterPanel_SpinBox(QSize(60, 22), -50, 50, 1, 0, QStringLiteral("background-color: rgb(255, 235, 235);"));
    hueLightnessSlider = FilterPanel_Slider(QSize(200, 22), -50, 50, 1, 0, 5);
    hueLightnessSpin =
        FilterPanel_SpinBox(QSize(60, 22), -50, 50, 1, 0, QStringLiteral("background-color: rgb(245, 245, 245);"));

    QGroupBox* hueBox = PairGroup(QStringLiteral(" Hue :    -180  --> 180 circular"), QSize(220, 80), hueSlider, hueSpin);
    QGroupBox* saturationBox = PairGroup(QStringLiteral(" Saturation :   -50  --> 50 "), QSize(220, 80),
                                         hueSaturationSlider, hueSaturationSpin);
    QGroupBox* lightnessBox = PairGroup(QStringLiteral(" Lightness :   -50  --> 50 "), QSize(220, 85),
                                        hueLightnessSlider, hueLightnessSpin);
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 260), kGroupSheet);
    FilterPanel_ButtonColumn(session, buttons, {QStringLiteral("OK"), QStringLiteral("Reset"), QStringLiteral("Do All"),
                                                QStringLiteral("Cancel")},
                             165, 35);

    auto* grid = new QGridLayout(this);
    grid->addWidget(hueBox, 0, 0);
    // The button box spans all three rows of the second column, beside the hue, saturation and
    // lightness boxes.
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(saturationBox, 1, 0, Qt::AlignLeft);
    grid->addWidget(lightnessBox, 2, 0, Qt::AlignLeft);

    PanelSession::Family family;
    // All three values must be zero. Hue 0, saturation 0 and lightness 5 is therefore a real
    // change, not a neutral setting.
    family.isNeutral = [this] {
        return hueSlider->value() == 0 && hueSaturationSlider->value() == 0 && hueLightnessSlider->value() == 0;
    };
    // Only the sliders are read here. A spin box value counts once its slot has copied it to the
    // slider.
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        if (Calculate::HueSaturation_Parallel(source, result, hueSlider->value(), hueSaturationSlider->value(),
                                              hueLightnessSlider->value()))
            return true;
        TextDisplay_MainWindow(QStringLiteral("ERROR :  in HueSaturation_Calculate"));
        return false;
    };
    // Both halves of each pair are set directly, so the reset does not rely on the slots to carry
    // a zero across and also works while the controls' signals are blocked.
    family.resetControls = [this] {
        for (QSlider* slider : {hueSlider, hueSaturationSlider, hueLightnessSlider})
            slider->setValue(0);
        for (QSpinBox* spin : {hueSpin, hueSaturationSpin, hueLightnessSpin})
            spin->setValue(0);
    };
    family.exceptionLine = QStringLiteral("EXCEPTION ERROR :  in HueSaturation_Calculate\nPLEASE CLOSE DIALOG !");
    family.doneLine = QStringLiteral("---> OK :   Hue and Saturation done");
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::HueSaturation_Calculate);
    // No copy of the image or region while the colours are being changed.
    mainWindow->MenuBar_EnableContextualAction(8, false);
    // Closing by this route runs the same code as the Cancel button, so both ways out stay alike.
    foreignClose = [this] { HueSaturation_Cancel(); };

    // The connections come after the controls have their ranges and start values, so building the
    // panel cannot enter these slots and ask for a calculation too early.
    connect(hueSlider, &QSlider::valueChanged, this, &userWidgets::HueSaturation_Slider1);
    connect(hueSaturationSlider, &QSlider::valueChanged, this, &userWidgets::HueSaturation_Slider2);
    connect(hueLightnessSlider, &QSlider::valueChanged, this, &userWidgets::HueSaturation_Slider3);
    // QOverload picks the int form of valueChanged, since QSpinBox can also offer one that carries
    // text.
    connect(hueSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::HueSaturation_Spin1);
    connect(hueSaturationSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::HueSaturation_Spin2);
    connect(hueLightnessSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::HueSaturation_Spin3);
    // The handlers follow the order of the button captions above, OK, Reset, Do All, Cancel, with
    // Preview last. Change both lists together.
    session->ConnectButtons(&userWidgets::HueSaturation_Ok, &userWidgets::HueSaturation_Reset,
                            &userWidgets::HueSaturation_DoAll, &userWidgets::HueSaturation_Cancel,
                            &userWidgets::HueSaturation_Preview);
}

void userWidgets::HueSaturation_Slider1(int value)
{
    // The quiet copy keeps one move to one request. Without it, dragging to 30 would set the spin
    // box to 30, run HueSaturation_Spin1 and request a second calculation for the same value.
    SetQuietly(hueSpin, value);
    session->RequestCalculate();
}

void userWidgets::HueSaturation_Slider2(int value)
{
    SetQuietly(hueSaturationSpin, value);
    session->RequestCalculate();
}

void userWidgets::HueSaturation_Slider3(int value)
{
    SetQuietly(hueLightnessSpin, value);
    session->RequestCalculate();
}

void userWidgets::HueSaturation_Spin1(int value)
{
    // The slider must be updated before the request, because compute takes the hue from the slider
    // and could otherwise use the previous one.
    SetQuietly(hueSlider, value);
    session->RequestCalculate();
}

void userWidgets::HueSaturation_Spin2(int value)
{
    SetQuietly(hueSaturationSlider, value);
    session->RequestCalculate();
}

void userWidgets::HueSaturation_Spin3(int value)
{
    SetQuietly(hueLightnessSlider, value);
    session->RequestCalculate();
}

void userWidgets::HueSaturation_Calculate()
{
    // Without a session the call does nothing.
    if (session)
        session->Calculate();
}

void userWidgets::HueSaturation_Preview()
{
    // GammaPreview also serves the impulse-noise panel, so a change to it affects both.
    GammaPreview();
}

void userWidgets::HueSaturation_DoAll()
{
    session->DoAll();
}

void userWidgets::HueSaturation_Reset()
{
    // Both members of each pair are listed, since resetControls writes to all six controls.
    session->Reset({hueSlider, hueSaturationSlider, hueLightnessSlider, hueSpin, hueSaturationSpin, hueLightnessSpin});
}

void userWidgets::HueSaturation_Ok()
{
    session->Ok();
}

void userWidgets::HueSaturation_Cancel()
{
    GammaCalculate_Cancel();
}
