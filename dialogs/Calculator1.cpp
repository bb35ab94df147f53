/*
 * Runs six independent optical calculators on one form while the main window's menus are limited.
 * An edit in groups 1 to 4 reaches a RecalculateGroup slot, which passes the edited box to its
 * Group method; that method recomputes one partner box with the signals of its boxes blocked, so
 * the result starts no second calculation. Groups 5 and 6 work one way, from their inputs to a
 * result. The constructor computes the opening results before it makes the connections, and
 * closing unlocks the main window and deletes the dialog.
 */
#include "dialogs/Calculator1.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "app/MainWindow.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Optics.h"
#include "ui_Calculator1.h"
#include "view/Scene.h"

namespace {

// A result for an integer box: truncated toward zero, then held to its range.
void CalculatorSetTruncated(QSpinBox* box, double value)
{
    // Clamped while still a double, because casting a double beyond the int range is undefined;
    // 2539.8 gives 2539, or the box's maximum if that is lower.
    const double held = std::clamp(std::trunc(value), double(box->minimum()), double(box->maximum()));
    box->setValue(int(held));
}

}  // namespace

// mainWindow is null when the parent is not a MainWindow, so each use of it is guarded.
Calculator1::Calculator1(QWidget* parent)
    : QDialog(parent), ui(new Ui::Calculator1), mainWindow(qobject_cast<MainWindow*>(parent))
{
    ui->setupUi(this);
    // Deletes itself on close: create it with new and keep no plain pointer past that.
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(this);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    ScreenPlacement_Move(this, QPoint(700, 190));
    setWindowTitle(QStringLiteral("Calculators"));

    if (mainWindow) {
        mainWindow->MenuBar_EnableMenus(false);
        mainWindow->ShortCutsOfMenuBar_SetActive(false);
        mainWindow->Enable_ButtonSpecialFunctions(false);
        mainWindow->MenuBar_EnableContextualActionAll(false);
        // Must follow the general switch-off above, which would disable these five again.
        for (const int action : {ContextAction_StarFWHM, ContextAction_Histogram, ContextAction_SaveCopy,
                                 ContextAction_ZoomRoi, ContextAction_CenterView})
            mainWindow->MenuBar_EnableContextualAction(action, true);
    }

    // The opening results, from the form's defaults.
    Group1(ui->spinBox_focalLength1);
    // The argument plays the edited box: here the focal ratio, so the focal length is computed.
    // Called directly, since sender() is null outside a signal.
    Group2(ui->doubleSpinBox_FDRatio1);
    Group3(ui->doubleSpinBox_pixelSize1);
    Group4(ui->spinBox_diameter2);
    RecalculateGroup5();
    RecalculateGroup6();

    // The locale is set on each box so that numbers show a decimal point on a system that uses a
    // comma.
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>()) {
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        box->setLocale(locale());
    }

    const auto intChanged = qOverload<int>(&QSpinBox::valueChanged);
    const auto doubleChanged = qOverload<double>(&QDoubleSpinBox::valueChanged);
    connect(ui->doubleSpinBox_barlow, doubleChanged, this, &Calculator1::RecalculateGroup1);
    connect(ui->spinBox_focalLength1, intChanged, this, &Calculator1::RecalculateGroup1);
    connect(ui->spinBox_focalLength2, intChanged, this, &Calculator1::RecalculateGroup1);
    connect(ui->doubleSpinBox_FDRatio1, doubleChanged, this, &Calculator1::RecalculateGroup2);
    connect(ui->spinBox_diameter1, intChanged, this, &Calculator1::RecalculateGroup2);
    connect(ui->spinBox_focalLength3, intChanged, this, &Calculator1::RecalculateGroup2);
    connect(ui->doubleSpinBox_pixelSize1, doubleChanged, this, &Calculator1::RecalculateGroup3);
    connect(ui->spinBox_focalLength4, intChanged, this, &Calculator1::RecalculateGroup3);
    connect(ui->doubleSpinBox_sampling, doubleChanged, this, &Calculator1::RecalculateGroup3);
    connect(ui->spinBox_diameter2, intChanged, this, &Calculator1::RecalculateGroup4);
    connect(ui->doubleSpinBox_wavelength, doubleChanged, this, &Calculator1::RecalculateGroup4);
    connect(ui->doubleSpinBox_resolution, doubleChanged, this, &Calculator1::RecalculateGroup4);
    connect(ui->doubleSpinBox_pixelSize2, doubleChanged, this, &Calculator1::RecalculateGroup5);
    // Choosing another radio button toggles two of them, so the slot may run twice; it reads the
    // form afresh, so the repeat does no harm.
    connect(ui->radioButton_Nyquist, &QRadioButton::toggled, this, &Calculator1::RecalculateGroup5);
    connect(ui->radioButton_LowTurbulence, &QRadioButton::toggled, this, &Calculator1::RecalculateGroup5);
    connect(ui->radioButton_mediumTurbulence, &QRadioButton::toggled, this, &Calculator1::RecalculateGroup5);
    connect(ui->doubleSpinBox_pixelSize3, doubleChanged, this, &Calculator1::RecalculateGroup6);
    connect(ui->spinBox_focalLength5, intChanged, this, &Calculator1::RecalculateGroup6);
    connect(ui->spinBox_pixelsWidth, intChanged, this, &Calculator1::RecalculateGroup6);
    connect(ui->spinBox_pixelsHeight, intChanged, this, &Calculator1::RecalculateGroup6);
    connect(ui->pushButton_postit, &QPushButton::clicked, this, &Calculator1::OpenPostIt);
}

Calculator1::~Calculator1()
{
    delete ui;
}

// Connected by its name through setupUi; a renamed slot or button would lose the link.
void Calculator1::on_pushButton_Exit_clicked()
{
    close();
}

// sender() names the box only while a signal is being handled; on a direct call it is null and the
// group does nothing.
void Calculator1::RecalculateGroup1() { Group1(sender()); }
void Calculator1::RecalculateGroup2() { Group2(sender()); }
void Calculator1::RecalculateGroup3() { Group3(sender()); }
void Calculator1::RecalculateGroup4() { Group4(sender()); }

void Calculator1::Group1(const QObject* changed)
{
    // Held until the method returns. Without them the result would come back as an edit: 333 x 1.5
    // = 499.5 is cut to 499, and the Barlow factor would then change to 499 / 333 = 1.498.
    const QSignalBlocker b1(ui->doubleSpinBox_barlow), b2(ui->spinBox_focalLength1), b3(ui->spinBox_focalLength2);
    if (changed == ui->doubleSpinBox_barlow || changed == ui->spinBox_focalLength1)
        CalculatorSetTruncated(ui->spinBox_focalLength2,
                               ui->spinBox_focalLength1->value() * ui->doubleSpinBox_barlow->value());
    else if (changed == ui->spinBox_focalLength2)
        ui->doubleSpinBox_barlow->setValue(double(ui->spinBox_focalLength2->value()) /
                                           double(ui->spinBox_focalLength1->value()));
}

// Diameter 200 and ratio 4.5 give 900; editing the focal length to 1000 gives ratio 5 and leaves
// the diameter alone.
void Calculator1::Group2(const QObject* changed)
{
    const QSignalBlocker b1(ui->doubleSpinBox_FDRatio1), b2(ui->spinBox_diameter1), b3(ui->spinBox_focalLength3);
    if (changed == ui->doubleSpinBox_FDRatio1 || changed == ui->spinBox_diameter1)
        CalculatorSetTruncated(ui->spinBox_focalLength3,
                               ui->spinBox_diameter1->value() * ui->doubleSpinBox_FDRatio1->value());
    else if (changed == ui->spinBox_focalLength3)
        ui->doubleSpinBox_FDRatio1->setValue(double(ui->spinBox_focalLength3->value()) /
                                             double(ui->spinBox_diameter1->value()));
}

void Calculator1::Group3(const QObject* changed)
{
    const QSignalBlocker b1(ui->doubleSpinBox_pixelSize1), b2(ui->spinBox_focalLength4), b3(ui->doubleSpinBox_sampling);
    // The pixel size is an input in both directions; an edited sampling is answered by the focal
    // length.
    const double pixel = ui->doubleSpinBox_pixelSize1->value();
    if (changed == ui->doubleSpinBox_pixelSize1 || changed == ui->spinBox_focalLength4)
        ui->doubleSpinBox_sampling->setValue(Calculate::Optics_Sampling(pixel, ui->spinBox_focalLength4->value()));
    else if (changed == ui->doubleSpinBox_sampling)
        CalculatorSetTruncated(ui->spinBox_focalLength4,
                               Calculate::Optics_FocalForSampling(pixel, ui->doubleSpinBox_sampling->value()));
}

void Calculator1::Group4(const QObject* changed)
{
    const QSignalBlocker b1(ui->spinBox_diameter2), b2(ui->doubleSpinBox_wavelength), b3(ui->doubleSpinBox_resolution);
    // The wavelength is an input in both directions; an edited resolution changes the diameter,
    // cut to a whole number.
    const double wavelength = ui->doubleSpinBox_wavelength->value();
    if (changed == ui->spinBox_diameter2 || changed == ui->doubleSpinBox_wavelength)
        ui->doubleSpinBox_resolution->setValue(Calculate::Optics_Resolution(ui->spinBox_diameter2->value(), wavelength));
    else if (changed == ui->doubleSpinBox_resolution)
        CalculatorSetTruncated(ui->spinBox_diameter2, Calculate::Optics_DiameterForResolution(
                                                          ui->doubleSpinBox_resolution->value(), wavelength));
}

void Calculator1::RecalculateGroup5()
{
    Calculate::OpticsSeeing seeing = Calculate::OpticsSeeing::Nyquist;
    if (ui->radioButton_LowTurbulence->isChecked())
        seeing = Calculate::OpticsSeeing::Good;
    else if (ui->radioButton_mediumTurbulence->isChecked())
        seeing = Calculate::OpticsSeeing::Medium;
    // No signal blocker: the result box is not connected to a slot here.
    ui->doubleSpinBox_FDRatio2->setValue(
        Calculate::Optics_FocalRatioForSeeing(ui->doubleSpinBox_pixelSize2->value(), seeing));
}

void Calculator1::RecalculateGroup6()
{
    QString text;
    CalculateField(text);
    ui->label_Field->setText(text);
}

void Calculator1::CalculateField(QString& text)
{
    text = Calculate::Optics_FieldText(ui->doubleSpinBox_pixelSize3->value(), ui->spinBox_focalLength5->value(),
                                       ui->spinBox_pixelsWidth->value(), ui->spinBox_pixelsHeight->value());
}

void Calculator1::OpenPostIt()
{
    // An existing note is left as it is, so a second click creates nothing.
    if (mainWindow && !mainWindow->PostIt())
        mainWindow->PostItCreate(275, 70);
}

void Calculator1::keyPressEvent(QKeyEvent* event)
{
    // QDialog's handler is not called, so Escape does not close the dialog and Enter presses no
    // default button.
    event->accept();
}

void Calculator1::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (mainWindow)
        mainWindow->ToolWindow_UnlockMainWindow();
}
