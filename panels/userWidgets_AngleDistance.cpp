// The angle and distance panel: length, extents and angle of a line drawn
// on the image, and its apparent size on the sky from the sampling (or the
// sampling from a known size). It changes no image.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Measure.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

// Measures a line drawn in the scene and turns it into pixel lengths, an angle and a sky size or
// sampling. The scene's line signal and the three spin boxes all lead to one calculation, which
// rereads every input, fills the fields and stores its numbers in angleResults for the CopyTo
// printout. The check box decides whether sampling or apparent size is the input; the other one is
// written back by the calculation. Building the panel comes first, because it creates the session
// and the widgets the slots use. Leaving empties the scene's line and ends the session.
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";
const char* const kInputSheet = "color: black ; background-color: rgb(255, 255, 255);";
const char* const kComputedSheet = "color: black ; background-color: rgb(200, 255, 255);";
const char* const kFieldSheet = "color: black; background-color: rgb(200, 255, 255)";

// Gives six significant digits, not six decimals: 1234.5678 becomes 1234.57, 45 stays 45, and
// 1234567 turns into 1.23457e+06.
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

// The decimals are set before the range and value because the spin box rounds both to its current
// decimals. With Qt's default of two, a minimum of 0.0001 would become 0. A start value outside
// the range is clamped to it.
QDoubleSpinBox* MeasureSpinBox(double minimum, double maximum, double step, int decimals, double value)
{
    auto* box = new QDoubleSpinBox;
    box->setFixedSize(65, 22);
    box->setAlignment(Qt::AlignCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without keyboard tracking, valueChanged waits until typing is finished, so no calculation
    // runs on a half-entered number.
    box->setKeyboardTracking(false);
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

QLineEdit* ReadOnlyField(int width, const QString& text)
{
    auto* field = new QLineEdit(text);
    field->setFixedSize(width, 21);
    field->setReadOnly(true);
    field->setStyleSheet(QLatin1String(kFieldSheet));
    return field;
}

// The sheet has no selector, so the grey also reaches the widgets inside the box; inputs and
// result fields need sheets of their own to stand out.
QGroupBox* MeasureGroup(const QString& title, int width, int height)
{
    auto* box = new QGroupBox(title);
    box->setFixedSize(width, height);
    box->setStyleSheet(QLatin1String(kGroupGrey));
    return box;
}

// Writes a calculated value without emitting valueChanged, which would start
// AngleDistanceCalculate again from inside itself.
void SetValueQuietly(QDoubleSpinBox* box, double value)
{
    // The earlier blocking state is kept and put back, so a box that was already blocked by its
    // caller stays blocked.
    const bool blocked = box->blockSignals(true);
    box->setValue(value);
    box->blockSignals(blocked);
}

}  // namespace

// The signals are connected only after the widgets have their start values, so building the panel
// triggers no calculation.
void userWidgets::CreateGUI_AngleDistance()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(320, 230), QStringLiteral("Apparent Size - Sampling - Angle"));

    auto* samplingBox = MeasureGroup(QStringLiteral(" Sampling : arcSec / pix     Image Scale"), 220, 50);
    angleSampling = MeasureSpinBox(0.0001, 1000, 0.001, 4, 1);
    angleSampling->setStyleSheet(QLatin1String(kInputSheet));
    angleScale = MeasureSpinBox(0.005, 1000, 1, 2, 100);
    angleScale->setSuffix(QStringLiteral(" %"));
    angleScale->setStyleSheet(QLatin1String(kInputSheet));
    auto* samplingLayout = new QHBoxLayout(samplingBox);
    samplingLayout->addWidget(angleSampling);
    samplingLayout->addSpacing(60);
    samplingLayout->addWidget(angleScale);
    samplingLayout->addSpacing(10);

    auto* buttonBox = MeasureGroup(QString(), 75, 211);
    angleCopyTo = new StandardButton(QStringLiteral("CopyTo"), 55, 20);
    auto* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->addWidget(angleCopyTo);
    buttonLayout->addWidget(exit);
    buttonLayout->addSpacing(145);

    auto* sizeBox = MeasureGroup(QStringLiteral(" Apparent Size :   arcSec "), 220, 50);
    // The start value 0 lies under the minimum, so the box opens at 0.001.
    angleApparentSize = MeasureSpinBox(0.001, 99999.9, 0.001, 3, 0);
    // Apparent size starts as a result, matching the unticked check box; AngleDistanceChecked
    // swaps the roles.
    angleApparentSize->setEnabled(false);
    angleApparentSize->setStyleSheet(QLatin1String(kComputedSheet));
    angleKnown = new ClassQCheckBox(QStringLiteral("Enter value if known"));
    auto* sizeLayout = new QHBoxLayout(sizeBox);
    // The check box's caption needs the box's whole width.
    sizeLayout->setContentsMargins(6, 2, 2, 2);
    sizeLayout->setSpacing(0);
    sizeLayout->addWidget(angleApparentSize);
    sizeLayout->addSpacing(5);
    sizeLayout->addWidget(angleKnown);

    auto* lengthBox = MeasureGroup(QStringLiteral("Line Length : pixels    DX            DY"), 220, 50);
    angleLength = ReadOnlyField(65, QStringLiteral("0.0"));
    angleDX = ReadOnlyField(50, QStringLiteral("0"));
    angleDY = ReadOnlyField(50, QStringLiteral("0"));
    auto* lengthLayout = new QHBoxLayout(lengthBox);
    lengthLayout->addWidget(angleLength);
    lengthLayout->addSpacing(15);
    lengthLayout->addWidget(angleDX);
    lengthLayout->addWidget(angleDY);

    auto* angleBox = MeasureGroup(QStringLiteral(" Angle :   degrees"), 220, 50);
    angleAngle = ReadOnlyField(65, QStringLiteral("0 °"));
    auto* angleLayout = new QHBoxLayout(angleBox);
    angleLayout->addSpacing(2);
    angleLayout->addWidget(angleAngle);
    angleLayout->addSpacing(190);

    auto* grid = new QGridLayout(this);
    grid->addWidget(samplingBox, 0, 0);
    // The button column spans all four rows of the left-hand boxes.
    grid->addWidget(buttonBox, 0, 1, 4, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(sizeBox, 1, 0);
    grid->addWidget(lengthBox, 2, 0);
    grid->addWidget(angleBox, 3, 0, Qt::AlignLeft);

    // An empty list makes AngleDistance_CopyOut print nothing until a calculation has filled it.
    angleResults.clear();
    session->MeasurementOpen(3);
    Scene* scene = mainWindow->GetScene();
    // A line left in the scene by earlier work must not count as this panel's measurement.
    scene->line = QLineF();
    angleCopyTo->setEnabled(false);

    connect(scene, &Scene::signal_LineDrawingByUser, this, &userWidgets::AngleDistanceCalculate);
    for (QDoubleSpinBox* box : {angleSampling, angleScale, angleApparentSize})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &userWidgets::AngleDistanceCalculate);
    // The released signal comes from user action, after the check state has changed, so the slot
    // reads the new state.
    connect(angleKnown, &QCheckBox::released, this, &userWidgets::AngleDistanceChecked);
    connect(angleCopyTo, &QPushButton::clicked, this, &userWidgets::AngleDistance_CopyOut);
    connect(exit, &QPushButton::clicked, this, &userWidgets::AngleDistance_Exit);
    foreignClose = [this] { AngleDistance_Exit(); };

    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("Calculate on the sky :   Apparent size   or    Sampling\n"));
    TextDisplay_MainWindow(QStringLiteral("--->   1 :   Draw a line by mouse \n--->   2 :   Enter known values in "
                                          "white fields \n--->   3 :   Get results !"));
}

// Takes no argument from the signals that call it; line, sampling, scale and known size are read
// afresh. When the line is refused, the fields go back to zero and CopyTo is disabled.
void userWidgets::AngleDistanceCalculate()
{
    mainWindow->TextDisplayClear();
    Calculate::LineMeasure measure;
    if (!Calculate::LineMeasure_Compute(mainWindow->GetScene()->line, angleSampling->value(), angleScale->value(),
                                        angleKnown->isChecked(), angleApparentSize->value(), measure)) {
        angleCopyTo->setEnabled(false);
        TextDisplay_MainWindow(QStringLiteral("Warning :     draw a line >= 0.5 pixels !"));
        angleAngle->setText(QStringLiteral("0 °"));
        angleLength->setText(QStringLiteral("0"));
        SetValueQuietly(angleApparentSize, 0);
        angleDX->setText(QStringLiteral("0"));
        angleDY->setText(QStringLiteral("0"));
        return;
    }
    // Only with a known apparent size is the sampling a result, so only then is its input box
    // overwritten.
    if (angleKnown->isChecked())
        SetValueQuietly(angleSampling, measure.sampling);
    // AngleDistance_CopyOut reads this list by position, so the order is fixed: 0 apparent size, 1
    // sampling, 2 DY, 3 DX, 4 length, 5 angle. DY stands before DX.
    angleResults = {measure.apparentSize, measure.sampling, measure.dy, measure.dx, measure.length, measure.angle};
    angleAngle->setText(Number(measure.angle) + QStringLiteral(" °"));
    angleLength->setText(Number(measure.length));
    angleDX->setText(Number(measure.dx));
    angleDY->setText(Number(measure.dy));
    // The box rounds to three decimals, while angleResults keeps the unrounded number for the
    // printout.
    SetValueQuietly(angleApparentSize, measure.apparentSize);
    angleCopyTo->setEnabled(true);
}

// Swaps which of the two boxes accepts input, white for input and pale blue for result. It
// calculates nothing itself; the numbers follow at the next line or value change. Both states are
// set from the check box, so a repeated call does no harm.
void userWidgets::AngleDistanceChecked()
{
    const bool known = angleKnown->isChecked();
    const QString computed = QStringLiteral("color: black; background-color: rgb(200, 255, 255)");
    const QString input = QStringLiteral("color: black; background-color: rgb(255, 255, 255)");
    angleSampling->setEnabled(!known);
    angleSampling->setStyleSheet(known ? computed : input);
    angleApparentSize->setEnabled(known);
    angleApparentSize->setStyleSheet(known ? input : computed);
}

void userWidgets::AngleDistance_CopyOut()
{
    mainWindow->TextDisplayClear();
    // The size test protects the fixed indexes below. A line shorter than 3 also prints nothing,
    // and the text display is already cleared by then.
    if (mainWindow->GetScene()->line.length() < 3 || angleResults.size() != 6)
        return;
    const QList<double>& r = angleResults;
    // The scale is not part of angleResults, so it comes from its box at the moment of printing.
    TextDisplay_MainWindow(QStringLiteral("-->  Image scale     :   %1 %").arg(Number(angleScale->value())));
    TextDisplay_MainWindow(QStringLiteral("-->  Sampling           :   %1   arcSec/pixel")
                               .arg(Number(Calculate::Truncate_Decimals(r[1], 3))));
    TextDisplay_MainWindow(QStringLiteral("-->  Apparent size   :   %1   arcSec").arg(Number(r[0])));
    TextDisplay_MainWindow(QStringLiteral("-->  Angle                  :   %1  degrees").arg(Number(r[5])));
    // DX is at index 3 and DY at index 2, hence the reversed order.
    TextDisplay_MainWindow(
        QStringLiteral("-->  DX  x  DY            :   %1   x  %2   pixels").arg(Number(r[3]), Number(r[2])));
    TextDisplay_MainWindow(QStringLiteral("-->  Length               :   %1   pixels").arg(Number(r[4])));
}

// The profile panel leaves the same way.
void userWidgets::AngleDistance_Exit()
{
    // Cleared first, so the stored callback cannot start this exit a second time.
    foreignClose = nullptr;
    // The scene belongs to the main window and outlives the panel, so its line has to be emptied
    // here.
    mainWindow->GetScene()->line = QLineF();
    session->MeasurementExit();
}
