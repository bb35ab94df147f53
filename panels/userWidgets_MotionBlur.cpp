// The motion-blur reducer: a Wiener deconvolution of the image by a line PSF
// of the smear's length and direction, on the whole image or a region.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QDial>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <exception>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Restoration.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"

namespace {

// Builds the motion blur panel and turns its settings into a deconvolution. Distance and angle
// shape a line PSF, and the noise factor becomes the constant K of the Wiener filter. Each setting
// has two controls; the handler of one copies the value to its partner with signals blocked and
// then asks the session for one computation. The session gets the compute step, the neutral test
// and the reset as callbacks in a Family, and the wholeImage flag picks one of two Wiener
// routines.
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

QSpinBox* MotionSpinBox(int minimum, int maximum, int step, int value, const char* style)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setStyleSheet(QLatin1String(style));
    // The range has to come before the value: a new spin box allows 0 to 99, so a noise of 100 set
    // first would be cut to 99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    // With tracking on, typing 12 reports 1 and then 12, and each report is a request to compute.
    box->setKeyboardTracking(true);
    return box;
}

QSlider* MotionSlider(int minimum, int maximum, int step, int value, int tickInterval)
{
    auto* slider = new ClassQSlider(Qt::Horizontal);
    slider->setFixedSize(200, 22);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(tickInterval);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(step);
    slider->setValue(value);
    // With tracking off the value is reported when the handle is released, so a drag asks for one
    // computation instead of one per step.
    slider->setTracking(false);
    return slider;
}

// Puts back the earlier blocked state rather than false, so a control that the caller has already
// blocked stays blocked. The control still takes the value, limits it to its range and redraws
// itself.
template <typename Control, typename Value>
void SetQuietly(Control* control, Value value)
{
    const bool blocked = control->blockSignals(true);
    control->setValue(value);
    control->blockSignals(blocked);
}

// Null entries are skipped, so a caller may list buttons that a panel does not have.
void SetEnabledAll(std::initializer_list<QWidget*> widgets, bool on)
{
    for (QWidget* w : widgets)
        if (w)
            w->setEnabled(on);
}

}  // namespace

void userWidgets::CreateGUI_MotionBlur(bool whole)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(325, 327), whole ? QStringLiteral(" Motion Blur Reducer")
                                                : QStringLiteral(" Motion Blur Reducer  (use ROI)"));

    auto* buttons = new QGroupBox(this);
    buttons->setGeometry(237, 10, 80, 285);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    // The panel makes the session's buttons itself; they must be in place before the connections
    // at the end use them.
    session->ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    session->reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    session->doAll = new StandardButton(QStringLiteral("DoAll"), 55, 20);
    session->cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    auto* column = new QVBoxLayout(buttons);
    column->addWidget(session->ok);
    column->addWidget(session->reset);
    column->addWidget(session->doAll);
    column->addWidget(session->cancel);
    column->addStretch();
    column->addWidget(session->preview);

    auto* distanceBox = new QGroupBox(QStringLiteral(" Distance :   pixels "), this);
    distanceBox->setGeometry(10, 10, 220, 100);
    distanceBox->setStyleSheet(QLatin1String(kGroupGrey));
    motionDistanceSlider = MotionSlider(0, 25, 1, 0, 5);
    SetStyleSlider(motionDistanceSlider, 245, 245, 255);
    auto* distanceScale = new QLabel;
    Label_SetTextForDisplayScale(distanceScale, QStringLiteral(" 0          5          10        15         20        25"),
                                 QStringLiteral(" 0         5         10       15        20       25"));
    motionDistance = MotionSpinBox(0, 20, 1, 0, "background-color: rgb(255, 255, 255);");
    auto* distanceColumn = FilterPanel_ScaleLayout(distanceBox);
    distanceColumn->addWidget(motionDistanceSlider);
    distanceColumn->addWidget(distanceScale);
    distanceColumn->addWidget(motionDistance);

    auto* angleBox = new QGroupBox(QStringLiteral("Direction / Angle :   -90 <> 90° "), this);
    angleBox->setGeometry(10, 115, 220, 105);
    angleBox->setStyleSheet(QLatin1String(kGroupGrey));
    motionAngle = MotionSpinBox(-90, 90, 2, 0, "background-color: rgb(255, 245, 245);");
    motionAngle->setSuffix(QStringLiteral(" °"));
    motionDial = new QDial;
    motionDial->setFixedSize(80, 80);
    // With wrapping on, 0 and 360 are the same place at the bottom and values grow clockwise. So
    // 270 points right, towards the horizontal label, and stands for angle 0.
    motionDial->setRange(0, 360);
    motionDial->setWrapping(true);
    motionDial->setNotchesVisible(true);
    motionDial->setNotchTarget(30);
    motionDial->setSingleStep(1);
    motionDial->setValue(270);
    motionDial->setTracking(false);
    auto* angleRow = FilterPanel_RowLayout(angleBox);
    angleRow->addWidget(motionAngle);
    angleRow->addStretch();
    angleRow->addWidget(motionDial);
    angleRow->addSpacing(3);
    angleRow->addWidget(new QLabel(QStringLiteral("- horizontal")));
    angleRow->addSpacing(5);

    auto* noiseBox = new QGroupBox(QStringLiteral(" Noise factor :  100 to start adjustments "), this);
    noiseBox->setGeometry(10, 225, 220, 100);
    noiseBox->setStyleSheet(QLatin1String(kGroupGrey));
    motionNoiseSlider = MotionSlider(1, 500, 5, 100, 50);
    // Puts 500 at the left end, in step with the scale text under the slider.
    motionNoiseSlider->setInvertedAppearance(true);
    auto* noiseScale = new QLabel;
    Label_SetTextForDisplayScale(noiseScale, QStringLiteral("500      400      300       200      100         1"),
                                 QStringLiteral("500     400     300      200      100       1"));
    motionNoise = MotionSpinBox(1, 500, 5, 100, "background-color: rgb(255, 255, 255);");
    auto* noiseColumn = FilterPanel_ScaleLayout(noiseBox);
    noiseColumn->addWidget(motionNoiseSlider);
    noiseColumn->addWidget(noiseScale);
    noiseColumn->addWidget(motionNoise);

    PanelSession::Family family;
    // A line of 0 or 1 pixel smears nothing, so both count as neutral.
    family.isNeutral = [this] { return motionDistance->value() <= 1; };
    family.compute = [this](const cv::Mat& source, cv::Mat& result) {
        cv::Mat psf = Calculate::KernelLine_Create(motionDistance->value(), motionAngle->value(), 1.0);
        // Makes the weights add up to 1, as a smear spreads light without adding any; a kernel
        // whose sum is 5 is divided by 5.
        psf /= cv::sum(psf)[0];
        mainWindow->TextDisplay(QStringLiteral("Please wait..."));
        // Lets the wait message be painted before the long computation holds up the event loop.
        QApplication::processEvents();
        // Slider values 1 to 500 give K from 0.0001 to 0.05, and the starting value 100 gives
        // 0.01. The minimum of 1 keeps K above zero, so the Wiener division has a positive term
        // even where the spectrum of the PSF vanishes.
        const float K = static_cast<float>(motionNoiseSlider->value()) / 10000.0f;
        // The member wholeImage is read when the callback runs, not the parameter whole, so a
        // later change of the member takes effect.
        const bool done = wholeImage ? Calculate::Deconvolution_Wiener_Parallel(source, result, psf, K, 1.0,
                                                                                Calculate::RoiFactor_Get())
                                     : Calculate::Deconvolution_Wiener_Main(source, result, psf, K, 1.0);
        if (!done) {
            mainWindow->TextDisplay(wholeImage ? QStringLiteral("MEMORY ERROR :   in MotionBlur_Calculate ")
                                               : QStringLiteral("MEMORY ERROR :   in MotionBlur_Calculate :  ROI or "
                                                                "frame too small ?"));
            return false;
        }
        if (wholeImage)
            mainWindow->TextDisplayClear();
        return true;
    };
    family.resetControls = [this] {
        motionAngle->setValue(0);
        // The dial position that belongs to angle 0, by the same 270 - value rule as in
        // MotionBlur_SpinAngleChanged.
        motionDial->setValue(270);
        motionDistance->setValue(0);
        motionDistanceSlider->setValue(0);
        motionNoise->setValue(100);
        motionNoiseSlider->setValue(100);
    };
    family.exceptionLine = QStringLiteral("MEMORY ERROR : in MotionBlur_Calculate \nPLEASE CLOSE DIALOG !");
    family.doneLine = QStringLiteral("--->  OK   :  Motion Blur done !");
    session->SetFamily(family);
    session->SetUpTail(whole, &userWidgets::MotionBlur_Calculate);
    // Unlike the other region panels the viewer's menu is left as it was,
    // and Reset stays available until the first computation.
    session->reset->setEnabled(true);
    foreignClose = [this] { MotionBlur_Cancel(); };

    // Connected after the starting values are set, so building the panel runs none of these
    // handlers.
    connect(motionDistance, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &userWidgets::MotionBlur_SpinDistChanged);
    connect(motionDistanceSlider, &QSlider::valueChanged, this, &userWidgets::MotionBlur_SliderDistChanged);
    connect(motionAngle, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::MotionBlur_SpinAngleChanged);
    connect(motionDial, &QDial::valueChanged, this, &userWidgets::MotionBlur_DialAngleChanged);
    connect(motionNoise, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::MotionBlur_SpinNoiseChanged);
    connect(motionNoiseSlider, &QSlider::valueChanged, this, &userWidgets::MotionBlur_SliderNoiseChanged);
    connect(session->preview, &QCheckBox::released, this, &userWidgets::MotionBlur_Preview);
    connect(session->doAll, &QPushButton::clicked, this, &userWidgets::MotionBlur_DoAll);
    connect(session->reset, &QPushButton::clicked, this, &userWidgets::MotionBlur_Reset);
    connect(session->ok, &QPushButton::clicked, this, &userWidgets::MotionBlur_Ok);
    connect(session->cancel, &QPushButton::clicked, this, &userWidgets::MotionBlur_Cancel);
}

void userWidgets::MotionBlur_Calculate()
{
    mainWindow->TextDisplayClear();
    // Keeps these buttons from starting another action during the run. This method does not turn
    // them on again itself.
    SetEnabledAll({session->ok, session->doAll, session->reset}, false);
    // Ticks the box for the coming result without telling its listeners, then restores the earlier
    // blocked state.
    const bool blocked = session->preview->blockSignals(true);
    session->preview->setChecked(true);
    session->preview->setEnabled(false);
    session->preview->blockSignals(blocked);
    session->Calculate();
}

void userWidgets::MotionBlur_SpinDistChanged(int value)
{
    // Without the quiet write the slider's own handler would answer and request the computation a
    // second time.
    SetQuietly(motionDistanceSlider, value);
    session->RequestCalculate();
}

void userWidgets::MotionBlur_SliderDistChanged(int value)
{
    SetQuietly(motionDistance, value);
    session->RequestCalculate();
}

void userWidgets::MotionBlur_SpinAngleChanged(int value)
{
    // The dial runs against the angle: 0 goes to 270, 30 to 240, 90 to 180 and -90 to 360, so the
    // results stay within 180 to 360 and inside the dial's range.
    SetQuietly(motionDial, 270 - value);
    session->RequestCalculate();
}

// Dial values 1 to 180 use 90 - value: 90 gives 0 and 180 gives -90. The others use 270 - value:
// 270 gives 0 and 360 gives -90. Dial 0 yields 270, which the spin box limits to 90, the same
// vertical line as -90.
void userWidgets::MotionBlur_DialAngleChanged(int value)
{
    // The dial shows the smear's direction; directions 180 degrees apart give one line.
    SetQuietly(motionAngle, (value >= 1 && value <= 180) ? 90 - value : 270 - value);
    session->RequestCalculate();
}

void userWidgets::MotionBlur_SpinNoiseChanged(int value)
{
    SetQuietly(motionNoiseSlider, value);
    session->RequestCalculate();
}

void userWidgets::MotionBlur_SliderNoiseChanged(int value)
{
    // The computation takes K from the slider, not from this box; both have the range 1 to 500, so
    // the number shown is the one used.
    SetQuietly(motionNoise, value);
    session->RequestCalculate();
}

void userWidgets::MotionBlur_Preview()
{
    ConvolutionPreview();
}

void userWidgets::MotionBlur_DoAll()
{
    // Cleared first, so that a true value afterwards can only come from this run.
    lastResultWhole = false;
    session->DoAll();
    // Ok only for a result that covers the whole image.
    const bool done = lastResultWhole;
    session->ok->setEnabled(done);
    // Stays available whether or not the run succeeded, so it can be repeated.
    session->doAll->setEnabled(true);
    session->reset->setEnabled(false);
    const bool blocked = session->preview->blockSignals(true);
    session->preview->setChecked(true);
    session->preview->setEnabled(true);
    session->preview->blockSignals(blocked);
}

void userWidgets::MotionBlur_Reset()
{
    // Lists both partners of each pair, the same six controls that resetControls writes. A control
    // added to one place belongs in the other.
    session->Reset({motionAngle, motionDial, motionDistance, motionDistanceSlider, motionNoise, motionNoiseSlider});
}

void userWidgets::MotionBlur_Ok()
{
    session->Ok();
}

// The Cancel button and foreignClose share this way out.
void userWidgets::MotionBlur_Cancel()
{
    GammaCalculate_Cancel();
}
