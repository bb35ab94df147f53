// The brightness and colour balance panel: luma and the two colour
// differences scaled in percent, on the whole image or a region.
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

const QString kGroupSheet = QStringLiteral("background-color: rgb(200, 200, 200);");

// The controls are created without a parent here. Building the layout on the box makes the box own
// the slider and the spin box once they are added, so they live and die with it.
QGroupBox* PairGroup(const QString& title, QSlider* slider, QSpinBox* spin)
{
    QGroupBox* box = FilterPanel_Group(title, QSize(220, 85), kGroupSheet);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(slider);
    layout->addWidget(spin);
    return box;
}

}  // namespace

// Builds the controls, hands the session a set of callbacks that read them, and connects the
// signals last, so no value set during the build starts a calculation. Later edits go through the
// two Changed slots to RequestCalculate, and the session's own work comes back through the compute
// callback.
void userWidgets::CreateGUI_BrightnessColors(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(325, 290), whole ? QStringLiteral(" Colors and Brightness ")
                                                : QStringLiteral("Colors and Brightness (use ROI)"));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    processAllImage = whole;

    greenRedSlider = FilterPanel_Slider(QSize(200, 22), 80, 120, 1, 100, 2);
    SetStyleSlider(greenRedSlider, 255, 245, 245);
    greenRedSpin =
        FilterPanel_SpinBox(QSize(60, 22), 80, 120, 1, 100, QStringLiteral("background-color: rgb(255, 245, 245);"));
    yellowBlueSlider = FilterPanel_Slider(QSize(200, 22), 80, 120, 1, 100, 2);
    SetStyleSlider(yellowBlueSlider, 230, 230, 255);
    yellowBlueSpin =
        FilterPanel_SpinBox(QSize(60, 22), 80, 120, 1, 100, QStringLiteral("background-color: rgb(230, 230, 255);"));
    // Brightness may run from 0 to 200 percent, while the two colour controls stay within 80 to
    // 120.
    brightnessSlider = FilterPanel_Slider(QSize(200, 22), 0, 200, 5, 100, 20);
    brightnessSpin =
        FilterPanel_SpinBox(QSize(60, 22), 0, 200, 1, 100, QStringLiteral("background-color: rgb(245, 245, 245);"));

    QGroupBox* greenRedBox = PairGroup(QStringLiteral(" Green  -->  Red "), greenRedSlider, greenRedSpin);
    QGroupBox* yellowBlueBox = PairGroup(QStringLiteral(" Yellow -->  Blue"), yellowBlueSlider, yellowBlueSpin);
    QGroupBox* brightnessBox =
        PairGroup(QStringLiteral(" Brightness :   0  --> 200% "), brightnessSlider, brightnessSpin);
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 270), kGroupSheet);
    FilterPanel_ButtonColumn(session, buttons, {QStringLiteral("OK"), QStringLiteral("Reset"), QStringLiteral("Do All"),
                                                QStringLiteral("Cancel")},
                             200, 10);

    auto* grid = new QGridLayout(this);
    grid->addWidget(yellowBlueBox, 0, 0);
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(greenRedBox, 1, 0, Qt::AlignLeft);
    grid->addWidget(brightnessBox, 2, 0, Qt::AlignLeft);

    PanelSession::Family family;
    // Reading the sliders alone is enough, because the two Changed slots keep each spin box equal
    // to its slider. 100 percent on all three means there is nothing to change.
    family.isNeutral = [this] {
        return brightnessSlider->value() == 100 && greenRedSlider->value() == 100 && yellowBlueSlider->value() == 100;
    };
    // The sliders are read when the callback runs, not when it is stored, so one callback serves
    // every setting. The false result follows a message that has already been shown.
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        if (Calculate::BrightnessColors_Parallel(source, result, brightnessSlider->value(), greenRedSlider->value(),
                                                 yellowBlueSlider->value()))
            return true;
        TextDisplay_MainWindow(wholeImage ? QStringLiteral("ERROR :  in BrightnessColors_Calculate")
                                          : QStringLiteral("ERROR  :  in BrightnessColors_Calculate"));
        return false;
    };
    // Both sets of widgets are written. If signals are blocked while this runs, the slots that
    // copy a slider to its spin box stay silent, and setting one set alone would leave the other
    // at the old numbers.
    family.resetControls = [this] {
        for (QSlider* slider : {greenRedSlider, yellowBlueSlider, brightnessSlider})
            slider->setValue(100);
        for (QSpinBox* spin : {greenRedSpin, yellowBlueSpin, brightnessSpin})
            spin->setValue(100);
    };
    family.exceptionLine = QStringLiteral("EXCEPTION ERROR : in BrightnessColors_Calculate\nPLEASE CLOSE DIALOG !");
    family.doneLine = QStringLiteral("---> OK :   Brightness and Colors done");
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::BrightnessColors_Calculate);
    foreignClose = [this] { BrightnessColors_Cancel(); };

    for (QSlider* slider : {greenRedSlider, yellowBlueSlider, brightnessSlider})
        connect(slider, &QSlider::valueChanged, this, &userWidgets::BrightnessColors_SliderChanged);
    for (QSpinBox* spin : {greenRedSpin, yellowBlueSpin, brightnessSpin})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::BrightnessColors_SpChanged);
    session->ConnectButtons(&userWidgets::BrightnessColors_Ok, &userWidgets::BrightnessColors_Reset,
                            &userWidgets::BrightnessColors_DoAll, &userWidgets::BrightnessColors_Cancel,
                            &userWidgets::BrightnessColors_Preview);
}

// Copies all three pairs without asking which slider moved; for the two that did not, the value is
// already equal and setValue changes nothing.
void userWidgets::BrightnessColors_SliderChanged()
{
    const QList<QPair<QSlider*, QSpinBox*>> pairs = {
        {greenRedSlider, greenRedSpin}, {yellowBlueSlider, yellowBlueSpin}, {brightnessSlider, brightnessSpin}};
    for (const auto& pair : pairs) {
        // Without the block, the spin box would answer with BrightnessColors_SpChanged and a
        // second request. The earlier block state is put back, so a block set by a caller
        // survives.
        const bool blocked = pair.second->blockSignals(true);
        pair.second->setValue(pair.first->value());
        pair.second->blockSignals(blocked);
    }
    session->RequestCalculate();
}

// The mirror of the slider slot. QSlider::setValue does not round to the single step, so a typed
// brightness of 103 arrives in the slider as 103, and the compute callback, which reads sliders,
// uses exactly that.
void userWidgets::BrightnessColors_SpChanged()
{
    const QList<QPair<QSlider*, QSpinBox*>> pairs = {
        {greenRedSlider, greenRedSpin}, {yellowBlueSlider, yellowBlueSpin}, {brightnessSlider, brightnessSpin}};
    for (const auto& pair : pairs) {
        const bool blocked = pair.first->blockSignals(true);
        pair.first->setValue(pair.second->value());
        pair.first->blockSignals(blocked);
    }
    session->RequestCalculate();
}

void userWidgets::BrightnessColors_Calculate()
{
    if (session)
        session->Calculate();
}

void userWidgets::BrightnessColors_Preview()
{
    GammaPreview();
}

void userWidgets::BrightnessColors_DoAll()
{
    session->DoAll();
}

// Passes all six widgets, both halves of each pair, since the resetControls callback writes to
// every one of them.
void userWidgets::BrightnessColors_Reset()
{
    session->Reset({greenRedSlider, yellowBlueSlider, brightnessSlider, greenRedSpin, yellowBlueSpin, brightnessSpin});
}

void userWidgets::BrightnessColors_Ok()
{
    session->Ok();
}

// Reached both from the Cancel button and through foreignClose, so both ways out of the panel do
// the same work.
void userWidgets::BrightnessColors_Cancel()
{
    GammaCalculate_Cancel();
}
