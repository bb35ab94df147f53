// The colour saturation and colour-noise panel: a gain on every sample, the
// colour planes smoothed and their saturation changed, applied together on
// the whole image or a region.
#include "panels/userWidgets.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_ColorSpace.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"

namespace {

const QString kGroupSheet = QStringLiteral("background-color: rgb(230, 230, 230);");

// Stacks slider, captions and number box in one group. The number box comes as a plain QWidget
// because the filter uses a QDoubleSpinBox and the other two a QSpinBox. The group box becomes the
// parent of what is laid out in it.
QGroupBox* SliderGroup(const QString& title, QSlider* slider, const QString& caption, const QString& largeCaption,
                       QWidget* spin)
{
    QGroupBox* box = FilterPanel_Group(title, QSize(230, 100), kGroupSheet);
    auto* label = new QLabel;
    Label_SetTextForDisplayScale(label, caption, largeCaption);
    QVBoxLayout* layout = FilterPanel_ScaleLayout(box);
    layout->addSpacing(5);
    layout->addWidget(slider);
    layout->addWidget(label);
    layout->addSpacing(5);
    layout->addWidget(spin);
    return box;
}

// Used where a slider and a number box follow each other. With signals on, setting one would run
// its slot, which would set the other back and ask for a second calculation. The former blocking
// state is put back, not simply switched off.
void SetQuietly(QAbstractSlider* slider, int value)
{
    const bool blocked = slider->blockSignals(true);
    slider->setValue(value);
    slider->blockSignals(blocked);
}

void SetQuietly(QAbstractSpinBox* box, double value)
{
    const bool blocked = box->blockSignals(true);
    // QAbstractSpinBox has no setValue, so the real type must be found first. A QSpinBox drops the
    // fraction, which costs nothing here, as its callers pass whole numbers. A box of another kind
    // is left unchanged.
    if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
        real->setValue(value);
    else if (auto* whole = qobject_cast<QSpinBox*>(box))
        whole->setValue(int(value));
    box->blockSignals(blocked);
}

}  // namespace

// Builds three pairs of slider and number box, then tells the session how to test, compute and
// reset them. The number boxes are what the calculation reads; the sliders are kept in step with
// them by the slots below.
void userWidgets::CreateGUI_ColorSaturation(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(340, 330), whole ? QStringLiteral(" Color Saturation and Clean Color")
                                                : QStringLiteral(" Color Saturation and Clean Color (use ROI) "));
    setStyleSheet(QStringLiteral("background-color: rgb(245, 245, 245);"));
    mainWindow->TextDisplayClear();
    processAllImage = whole;

    // QSlider holds whole numbers, so this one counts tenths: 0 to 80 stands for 0.0 to 8.0 in the
    // box. The saturation and gain sliders use the same units as their boxes.
    saturationFilterSlider = FilterPanel_Slider(QSize(200, 20), 0, 80, 1, 0, 5);
    SetStyleSlider(saturationFilterSlider, 240, 240, 255);
    saturationFilterSpin = FilterPanel_DoubleSpinBox(QSize(65, 22), 0.0, 8.0, 0.1, 0.0, 1,
                                                     QStringLiteral("background-color: rgb(240, 240, 255);"));
    saturationSlider = FilterPanel_Slider(QSize(200, 20), -20, 120, 2, 0, 10);
    SetStyleSlider(saturationSlider, 255, 245, 245);
    saturationSpin =
        FilterPanel_SpinBox(QSize(65, 22), -20, 120, 2, 0, QStringLiteral("background-color: rgb(255, 245, 245);"));
    saturationGainSlider = FilterPanel_Slider(QSize(200, 20), 50, 200, 1, 100, 25);
    saturationGainSpin =
        FilterPanel_SpinBox(QSize(65, 22), 50, 200, 1, 100, QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The boxes take the keyboard on a click, not by Tab or the mouse wheel. The casts give the
    // list one element type, as the pointers are of two.
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(saturationFilterSpin),
                                  static_cast<QAbstractSpinBox*>(saturationSpin),
                                  static_cast<QAbstractSpinBox*>(saturationGainSpin)})
        box->setFocusPolicy(Qt::ClickFocus);

    QGroupBox* filterBox = SliderGroup(
        QStringLiteral(" Clean Color Noise filter :  pixels size "), saturationFilterSlider,
        QStringLiteral("0      1      2      3      4      5      6      7      8"),
        QStringLiteral("0     1      2      3     4     5     6     7      8"), saturationFilterSpin);
    QGroupBox* saturationBox =
        SliderGroup(QStringLiteral(" Saturation "), saturationSlider,
                    QStringLiteral("-20     0      20     40      60     80    100   120"),
                    QStringLiteral("-20    0     20    40     60    80   100   120"), saturationSpin);
    QGroupBox* gainBox =
        SliderGroup(QStringLiteral(" Gain % "), saturationGainSlider,
                    QStringLiteral("50%    75    100     125     150     175    200"),
                    QStringLiteral("50%    75   100    125   150     175   200"), saturationGainSpin);
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 311), kGroupSheet);
    FilterPanel_ButtonColumn(session, buttons, {QStringLiteral("OK"), QStringLiteral("Reset"), QStringLiteral("DoAll"),
                                                QStringLiteral("Cancel")},
                             235);

    auto* grid = new QGridLayout(this);
    grid->addWidget(filterBox, 0, 0, Qt::AlignLeft);
    grid->addWidget(buttons, 0, 1, 3, 1, Qt::AlignRight);
    grid->addWidget(saturationBox, 1, 0, Qt::AlignLeft);
    grid->addWidget(gainBox, 2, 0, Qt::AlignLeft);

    PanelSession::Family family;
    // Neutral needs the three controls at rest together: a saturation of 0 with a gain of 110 is
    // still a change to compute.
    family.isNeutral = [this] {
        return saturationSpin->value() == 0 && saturationGainSpin->value() == 100 &&
               saturationFilterSpin->value() <= 0.0;
    };
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        // Percent to factor: 100 gives 1.0 and leaves the samples as they are, 150 gives 1.5.
        const double gain = saturationGainSpin->value() / 100.0;
        const double filter = saturationFilterSpin->value();
        // 0 must stay exactly 0, to mean no smoothing; the added 0.4 applies from the first step
        // on, so 0.1 gives 0.5 and 2.0 gives 2.4.
        const double sigma = filter > 0.0 ? filter + 0.4 : 0.0;
        cv::Mat work;
        // The gain comes first, so smoothing and saturation work on the scaled samples. It goes
        // into a separate matrix, as the source is not to be changed. The type is kept, so integer
        // samples are cut at their limit: in 8 bits, 200 at a gain of 1.5 gives 255, not 300.
        source.convertTo(work, source.type(), gain);
        // Both calculations get the same values, so the choice depends on wholeImage alone. Their
        // success is returned as it is, with no log line written here.
        return wholeImage ? Calculate::ColorSaturation_Parallel(work, result, saturationSpin->value(), sigma)
                          : Calculate::ColorSaturation(work, result, saturationSpin->value(), sigma);
    };
    // Both controls of each pair are set outright, so they agree even if signals are blocked and
    // the slots don't run.
    family.resetControls = [this] {
        saturationSpin->setValue(0);
        saturationSlider->setValue(0);
        saturationGainSpin->setValue(100);
        saturationGainSlider->setValue(100);
        saturationFilterSpin->setValue(0.0);
        saturationFilterSlider->setValue(0);
    };
    family.exceptionLine = QStringLiteral("MEMORY ERROR :  in ColorSaturation_Calculate \nPLEASE CLOSE DIALOG !");
    family.doneLine = QStringLiteral("--->  OK :   Color Saturation done !");
    family.neutralClearsOk = true;
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::ColorSaturation_Calculate);
    // Reset stays on from the start.
    session->reset->setEnabled(true);
    foreignClose = [this] { ColorSaturation_Cancel(); };

    // The slots' endings tell the pairs apart: 3 is the noise filter, 2 the gain, and none the
    // saturation.
    connect(saturationFilterSlider, &QSlider::valueChanged, this, &userWidgets::ColorSaturation_Slider3);
    connect(saturationFilterSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::ColorSaturation_DoubleSpinBox3);
    connect(saturationSlider, &QSlider::valueChanged, this, &userWidgets::ColorSaturation_Slider);
    connect(saturationSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::ColorSaturation_SpinBox);
    connect(saturationGainSlider, &QSlider::valueChanged, this, &userWidgets::ColorSaturation_Slider2);
    connect(saturationGainSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &userWidgets::ColorSaturation_SpinBox2);
    session->ConnectButtons(&userWidgets::ColorSaturation_Ok, &userWidgets::ColorSaturation_Reset,
                            &userWidgets::ColorSaturation_DoAll, &userWidgets::ColorSaturation_Cancel,
                            &userWidgets::ColorSaturation_Preview);
}

// From tenths to the box's value: position 23 shows 2.3. The box is set quietly, so one movement
// asks for one calculation.
void userWidgets::ColorSaturation_Slider3()
{
    SetQuietly(saturationFilterSpin, saturationFilterSlider->value() / 10.0);
    session->RequestCalculate();
}

void userWidgets::ColorSaturation_DoubleSpinBox3()
{
    // Rounded, not truncated: 2.3 is held as 2.2999..., which must give 23.
    SetQuietly(saturationFilterSlider, cvRound(saturationFilterSpin->value() * 10.0));
    session->RequestCalculate();
}

// No scaling is needed, and both controls run from -20 to 120, so neither clips the other's value.
// The same holds for the gain pair, from 50 to 200.
void userWidgets::ColorSaturation_Slider()
{
    SetQuietly(saturationSpin, saturationSlider->value());
    session->RequestCalculate();
}

// An odd number typed into the box is taken over as it is; the step of 2 applies to stepping, not
// to the values allowed.
void userWidgets::ColorSaturation_SpinBox()
{
    SetQuietly(saturationSlider, saturationSpin->value());
    session->RequestCalculate();
}

void userWidgets::ColorSaturation_Slider2()
{
    SetQuietly(saturationGainSpin, saturationGainSlider->value());
    session->RequestCalculate();
}

void userWidgets::ColorSaturation_SpinBox2()
{
    SetQuietly(saturationGainSlider, saturationGainSpin->value());
    session->RequestCalculate();
}

void userWidgets::ColorSaturation_Calculate()
{
    // Leaves quietly if there is no session to compute with.
    if (!session)
        return;
    // The saturation box stays off while a computation runs.
    saturationSpin->setEnabled(false);
    session->Calculate();
    saturationSpin->setEnabled(true);
}

// Shares the Gaussian filter panel's preview slot, so a change there shows here as well.
void userWidgets::ColorSaturation_Preview()
{
    GaussianFilter_Preview();
}

void userWidgets::ColorSaturation_DoAll()
{
    session->DoAll();
}

// Names the six controls to the session; the values they return to are those in the family's
// resetControls, which must list a new control too.
void userWidgets::ColorSaturation_Reset()
{
    session->Reset({saturationFilterSlider, saturationFilterSpin, saturationSlider, saturationSpin,
                    saturationGainSlider, saturationGainSpin});
}

void userWidgets::ColorSaturation_Ok()
{
    session->Ok();
}

// The Cancel button and foreignClose both arrive here, and the closing itself is shared with the
// gamma panel.
void userWidgets::ColorSaturation_Cancel()
{
    GammaCalculate_Cancel();
}
