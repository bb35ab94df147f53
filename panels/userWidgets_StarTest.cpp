// The star test panel: FWHM, angle, signal, sky and calibrated magnitude of
// the star inside a circle drawn on the viewer, or the aperture photometry
// of the circle alone. Each move of the drawn circle measures again. It
// changes no image.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPolygonF>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Measure.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Star.h"
#include "calculate/Calculate_Statistics.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

const char* const kGroupDark = "background-color: rgb(210, 210, 210);";
const char* const kLevelZero = "background-color: rgb(220, 255, 220);";
const char* const kLevelMoved = "background-color: rgb(255, 220, 220);";
const QColor kPink(255, 50, 180);
const QColor kGreen(50, 255, 0);

QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

QGroupBox* StarGroup(QWidget* parent, const QString& title, const QRect& place, const char* sheet)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(place);
    if (sheet)
        box->setStyleSheet(QLatin1String(sheet));
    return box;
}

// Created without a parent; StarFieldsRow hands ownership to the group when it adds the field to
// that group's layout.
QLineEdit* StarField(const QString& text, const char* sheet)
{
    auto* field = new QLineEdit(text);
    field->setFixedSize(65, 22);
    field->setReadOnly(true);
    field->setStyleSheet(QLatin1String(sheet));
    return field;
}

// A new child widget is stacked above its earlier siblings, so a caption has to be created after
// the group whose edge it covers.
QLabel* StarCaption(QWidget* parent, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    return label;
}

// The read-only fields of a result group in a row. The caption under each
// group covers its lower edge: the fields sit high.
QHBoxLayout* StarFieldsRow(QGroupBox* group, std::initializer_list<QLineEdit*> fields)
{
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 0, 6, 12);
    for (QLineEdit* field : fields)
        row->addWidget(field);
    return row;
}

// A pen of width 0 is cosmetic in Qt: the line stays one pixel wide at whatever zoom the viewer
// uses.
QPen OutlinePen(const QColor& colour)
{
    return QPen(QBrush(colour), 0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
}

const QString& CaptionFWHM()
{
    static const QString text = QStringLiteral("    Magnitude           FWHM_X  pixels  FWHM_Y        Angle : deg.");
    return text;
}

const QString& CaptionCircle()
{
    static const QString text = QStringLiteral("    Magnitude           Diameter :  pixels");
    return text;
}

// The result fields and the saturation label as a mode change leaves them.
void StarTest_ResetFields(userWidgets* p)
{
    p->starMagnitude->setText(QStringLiteral("0"));
    // Zero in starFwhmX doubles as the mark for no data: StarTest_CopyTo tests that field before
    // it prints.
    p->starFwhmX->setText(QStringLiteral("0"));
    p->starFwhmY->setText(QStringLiteral("0"));
    p->starAngle->setText(QStringLiteral("0.0"));
    p->starTargetSum->setText(QStringLiteral("0"));
    p->starSkyPixels->setText(QStringLiteral("0"));
    p->starSkyMean->setText(QStringLiteral("0"));
    p->starSaturation->setText(QStringLiteral(" Saturation\n"));
    p->starSaturation->setStyleSheet(QLatin1String(kGroupDark));
}

// Leaves an empty panel in the new mode: fields cleared, outlines removed, and no measurement
// until the user draws again or changes a setting. starResultKind is left alone, but the zero in
// starFwhmX keeps StarTest_CopyTo from printing an old result.
void StarTest_SetMode(userWidgets* p, bool fwhm)
{
    StarTest_ResetFields(p);
    p->starTargetCaption->setText(fwhm ? CaptionFWHM() : CaptionCircle());
    for (QWidget* box : {static_cast<QWidget*>(p->starLevel), static_cast<QWidget*>(p->starCalMagnitude),
                         static_cast<QWidget*>(p->starCalIntensity)})
        box->setEnabled(fwhm);
    p->mainWindow->GetScene()->RemoveOverlayItems();
}

}  // namespace

// Places the widgets, clears the viewer, then connects. The circle drawn on the scene, the level
// and the two calibration values all lead to StarTest_Calculate, which takes its input from the
// widgets and the scene.
void userWidgets::CreateGUI_StarTest()
{
    const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
    // Any depth other than CV_8U is treated as 16-bit. The value fixes the detection range, the
    // steps and the default intensity for as long as the panel is open.
    depthRange = image.depth() != CV_8U ? 65536 : 256;
    const bool deep = depthRange == 65536;
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(345, 370), deep ? QStringLiteral("Photometry and FWHM : 16 bits image")
                                               : QStringLiteral("Photometry and FWHM : 8 bits image"));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));

    auto* methodBox = StarGroup(this, QStringLiteral(" Method "), QRect(10, 10, 245, 50), kGroupDark);
    starFWHM = new ClassQRadioButton(QStringLiteral("FWHM"));
    starCircle = new ClassQRadioButton(QStringLiteral("Circle   ( < 1000 pix )"));
    auto* methodLayout = new QHBoxLayout(methodBox);
    methodLayout->setContentsMargins(6, 2, 2, 2);
    methodLayout->addWidget(starFWHM);
    methodLayout->addWidget(starCircle, 1);

    auto* buttonBox = StarGroup(this, QString(), QRect(260, 10, 75, 175), kGroupDark);
    auto* copyTo = new StandardButton(QStringLiteral("CopyTo"), 55, 20);
    auto* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    starSaturation = new QLabel;
    starSaturation->setStyleSheet(QLatin1String(kGroupDark));
    starSaturation->setAlignment(Qt::AlignCenter);
    starSaturation->setMinimumHeight(34);
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->setContentsMargins(4, 9, 4, 9);
    buttonLayout->addWidget(copyTo, 0, Qt::AlignHCenter);
    buttonLayout->addWidget(exit, 0, Qt::AlignHCenter);
    buttonLayout->addSpacing(75);
    buttonLayout->addWidget(starSaturation);
    buttonLayout->addStretch();

    auto* levelBox = StarGroup(this, QStringLiteral(" Adjust detection level "), QRect(10, 65, 245, 55), kGroupDark);
    starLevel = new QSpinBox;
    starLevel->setFixedSize(65, 22);
    // Without keyboard tracking the box signals once the entry is finished; otherwise typing 1500
    // would measure at 1, 15, 150 and 1500.
    starLevel->setKeyboardTracking(false);
    // For 16 bits this is -16384 to 32768, for 8 bits -64 to 128.
    starLevel->setRange(-depthRange / 4, depthRange / 2);
    starLevel->setValue(0);
    starLevel->setSingleStep(deep ? 100 : 1);
    starLevel->setStyleSheet(QLatin1String(kLevelZero));
    auto* unit = new QLabel(QStringLiteral(" +/- ADU "));
    auto* levelReset = new StandardButton(QStringLiteral("0"), 55, 20);
    levelReset->setFixedSize(26, 22);
    starStepX4 = new ClassQRadioButton(QStringLiteral("Step X4"));
    // Alone in an exclusive group: a further click leaves it checked.
    auto* stepGroup = new QButtonGroup(levelBox);
    stepGroup->addButton(starStepX4);
    auto* levelLayout = new QHBoxLayout(levelBox);
    levelLayout->addWidget(starLevel);
    levelLayout->addWidget(unit);
    levelLayout->addWidget(levelReset);
    levelLayout->addWidget(starStepX4);

    auto* calibrateBox = StarGroup(this, QStringLiteral(" CALIBRATE :   Magnitude and  Intensity (ADU) "),
                                   QRect(10, 130, 245, 55), kGroupDark);
    starCalMagnitude = new QDoubleSpinBox;
    starCalMagnitude->setFixedSize(65, 22);
    starCalMagnitude->setButtonSymbols(QAbstractSpinBox::NoButtons);
    starCalMagnitude->setKeyboardTracking(false);
    starCalMagnitude->setDecimals(3);
    starCalMagnitude->setRange(-30, 30);
    starCalMagnitude->setValue(15);
    starCalMagnitude->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    starCalIntensity = new QSpinBox;
    starCalIntensity->setFixedSize(65, 22);
    starCalIntensity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    starCalIntensity->setKeyboardTracking(false);
    starCalIntensity->setRange(1, 999999999);
    starCalIntensity->setValue(deep ? 256000 : 1000);
    starCalIntensity->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* calibrateLayout = new QHBoxLayout(calibrateBox);
    calibrateLayout->addWidget(starCalMagnitude);
    calibrateLayout->addWidget(starCalIntensity);
    calibrateLayout->addStretch();

    auto* targetBox = StarGroup(this, QStringLiteral(" TARGET "), QRect(10, 190, 325, 55), nullptr);
    starMagnitude = StarField(QStringLiteral("0.000"), "color: blue; background-color: rgb(235, 235, 255);");
    const char* const fwhmSheet = "color: blue; background-color: rgb(255, 255, 200);";
    starFwhmX = StarField(QStringLiteral("0.0"), fwhmSheet);
    starFwhmY = StarField(QStringLiteral("0.0"), fwhmSheet);
    starAngle = StarField(QStringLiteral("0.0"), fwhmSheet);
    StarFieldsRow(targetBox, {starMagnitude, starFwhmX, starFwhmY, starAngle});
    starTargetCaption = StarCaption(this, CaptionFWHM(), QRect(10, 235, 320, 22));

    auto* skyBox = StarGroup(this, QStringLiteral(" TARGET and SKY data "), QRect(10, 270, 325, 55), nullptr);
    const char* const skySheet = "color: black; background-color: rgb(235, 235, 235);";
    starTargetSum = StarField(QStringLiteral("0"), skySheet);
    starSkyPixels = StarField(QStringLiteral("0"), skySheet);
    starSkyMean = StarField(QStringLiteral("0"), skySheet);
    StarFieldsRow(skyBox, {starTargetSum, starSkyPixels, starSkyMean})->addStretch();
    StarCaption(this, QStringLiteral("  Target signal Sum (ADU)           Sky (pixels) and Mean (ADU)"),
                QRect(10, 315, 320, 22));
    QLabel* note = StarCaption(this, QStringLiteral("           ' Target Sum'   is   signal higher than  ' Sky Mean ' "),
                               QRect(10, 340, 320, 22));
    note->setStyleSheet(QStringLiteral("color: rgb(80, 80, 80); background-color: rgb(210, 210, 210);"));

    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    starFWHM->setChecked(true);
    // No saved mode: the Exit goes back to the resting mode.
    scene->SetDrawingMode(4, 0, 99999);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    mainWindow->MenuBar_EnableContextualAction(0, true);
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("--->   Click then Draw near the center of a star ..."));
    // 0 means nothing to copy, 1 a circle photometry, 2 a star measurement that was started.
    starResultKind = 0;
    connect(scene, &Scene::signal_CircleDrawingByUser, this, &userWidgets::StarTest_Calculate);
    connect(starFWHM, &QRadioButton::released, this, &userWidgets::StartTest_ModeFWHM);
    connect(starCircle, &QRadioButton::released, this, &userWidgets::StartTest_ModeCircleOnly);
    connect(copyTo, &QPushButton::clicked, this, &userWidgets::StarTest_CopyTo);
    connect(exit, &QPushButton::clicked, this, &userWidgets::StarTest_Cancel);
    connect(starLevel, qOverload<int>(&QSpinBox::valueChanged), this, &userWidgets::StarTest_Calculate);
    connect(levelReset, &QPushButton::clicked, this, &userWidgets::StarTest_ResetLevel);
    connect(starStepX4, &QRadioButton::released, this, &userWidgets::StartTest_ChangeStep);
    connect(starCalMagnitude, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::StarTest_Calculate);
    connect(starCalIntensity, qOverload<int>(&QSpinBox::valueChanged), this, &userWidgets::StarTest_Calculate);
    foreignClose = [this] { StarTest_Cancel(); };
}

// Measures the circle drawn last. It clears the old result, clips the circle to the image, sums
// the pixels in the ellipse, and then either reports those sums or looks for the star and
// separates it from the sky. A return before the result is complete leaves the numeric fields at
// zero, so no stale figures stay on show.
void userWidgets::StarTest_Calculate()
{
    Scene* scene = mainWindow->GetScene();
    try {
        scene->RemoveOverlayItems();
        starResultKind = 0;
        starResultX = starResultY = 0;
        mainWindow->TextDisplayClear();
        StarTest_ResetFields(this);
        starLevel->setStyleSheet(QLatin1String(starLevel->value() != 0 ? kLevelMoved : kLevelZero));

        const QRectF selection = scene->selection;
        // Written as a negated test so that a NaN size is refused too.
        if (!(selection.width() > 0) || !(selection.height() > 0))
            return;
        const bool circleOnly = starCircle->isChecked();
        const double limit = circleOnly ? 1000 : 250;
        if (selection.width() > limit || selection.height() > limit) {
            mainWindow->TextDisplayClear();
            TextDisplay_MainWindow(QStringLiteral("Reduce size !"));
            return;
        }
        const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
        // Coordinates are cut to whole pixels and clipped to the image. A circle at x -3.5 with
        // width 20.8 becomes x -3, width 20, and after the clip x 0, width 17. The measurements
        // below use this rectangle; the drawn circle and the centre in circle mode use the
        // selection.
        const cv::Rect measured = cv::Rect(int(selection.x()), int(selection.y()), int(selection.width()),
                                           int(selection.height()))
                                  & cv::Rect(0, 0, image.cols, image.rows);
        if (measured.area() == 0)
            return;
        scene->addEllipse(selection, OutlinePen(circleOnly ? kGreen : kPink), Qt::NoBrush);

        // This is a view on the image's own pixels. For colour input cvtColor has to allocate a
        // new one-channel buffer, as the type differs, so region then detaches and the image keeps
        // its colours.
        cv::Mat region = image(measured);
        if (region.channels() > 1)
            cv::cvtColor(region, region, cv::COLOR_BGR2GRAY);
        double count = 0, sum = 0;
        if (!Calculate::EllipseMask_SumAndCount(region, count, sum))
            return;

        // Circle mode reuses the star fields: the two width fields take the clipped size, the sky
        // fields the pixel count and the mean. With 100 pixels and a sum of 12345 the mean shown
        // is 123.45.
        if (circleOnly) {
            starFwhmX->setText(QString::number(measured.width));
            starFwhmY->setText(QString::number(measured.height));
            starSkyPixels->setText(Number(count));
            starSkyMean->setText(Number(Calculate::Truncate_Decimals(sum / count, 2)));
            starResultKind = 1;
            starResultX = Calculate::Truncate_Decimals(selection.x() + selection.width() / 2, 1);
            starResultY = Calculate::Truncate_Decimals(selection.y() + selection.height() / 2, 1);
            starSaturation->setText(QStringLiteral("Saturation\nnot tested"));
            starSaturation->setStyleSheet(QLatin1String(kGroupDark));
            return;
        }

        // Set before the star is found. If a later step gives up, starFwhmX still reads 0 and
        // StarTest_CopyTo reports no data in spite of the kind.
        starResultKind = 2;
        cv::Rect box;
        QRectF boxF;
        cv::Point2f centre;
        double angle = 0, fwhmX = 0, fwhmY = 0, area = 0, flux = 0;
        QVector<QPointF> corners;
        if (!Calculate::StarTest_Measure(region, box, boxF, centre, angle, fwhmX, fwhmY, area, flux, corners,
                                         starLevel->value()))
            return;
        // The box is tested twice: here against the region it was measured in, and after the shift
        // against the image, because image(box) below throws on a rectangle outside.
        if (!Calculate::IsRectInMat(box, region))
            return;
        // StarTest_Measure works inside the region, so its results need the region's origin added:
        // box x 12 in a region starting at 300 is image x 312.
        box.x += measured.x;
        box.y += measured.y;
        boxF.translate(measured.x, measured.y);
        if (!Calculate::IsRectInMat(box, image))
            return;
        QPolygonF outline;
        for (const QPointF& corner : corners)
            outline << corner + QPointF(measured.x, measured.y);
        // Drawn before the test that follows, so a star refused there still shows its pink
        // outline, without figures.
        if (!outline.isEmpty())
            scene->addPolygon(outline, OutlinePen(kPink));
        // The star's box must lie in the circle, or part of its light could fall outside the sums.
        // The radius is half the clipped width, 20 for a width of 40.
        if (!Calculate::Rect_IsInCircle(box, Calculate::Rect_Center(measured), measured.width / 2.0))
            return;

        double percent = 0;
        // Saturation is taken from the original image and not from region, where the grey
        // conversion would blend a saturated channel with the others.
        Calculate::SaturatedPixels_Percent(image(box), percent);
        const int shown = Calculate::StarTest_SaturationShown(percent);
        starSaturation->setStyleSheet(shown >= 5 ? QStringLiteral("background-color: rgb(255, 190, 190);")
                                                           : QLatin1String(kGroupDark));
        starSaturation->setText(QStringLiteral(" Saturation\n    %1 %").arg(shown));
        scene->addEllipse(boxF, OutlinePen(kGreen), Qt::NoBrush);

        // The centre is divided by 10 as it is held in tenths of a pixel: 125 in a region starting
        // at 300 gives 312.5.
        starResultX = float(measured.x + centre.x / 10.0f);
        starResultY = float(measured.y + centre.y / 10.0f);
        // The sky level is what remains in the circle without the star, per remaining pixel. With
        // count 1000, sum 120000, area 100 and flux 30000 it is 90000 / 900 = 100, and the signal
        // is 30000 - 100 x 100 = 20000.
        const double sky = Calculate::Truncate_Decimals((sum - flux) / double(std::uint32_t(count - area)), 1);
        const double signal = flux - area * sky;
        // A star no brighter than the sky gets no magnitude, as its signal is not positive; the
        // fields keep their zeros.
        if (signal <= 0)
            return;
        const double magnitude =
            Calculate::StarTest_Magnitude(starCalMagnitude->value(), signal, double(starCalIntensity->value()));
        starMagnitude->setText(Number(magnitude));
        starFwhmX->setText(Number(fwhmX));
        starFwhmY->setText(Number(fwhmY));
        starAngle->setText(Number(angle));
        // Written in full digits, without Number's six-digit rounding, so that StarTest_CopyTo can
        // read it as an integer.
        starTargetSum->setText(QString::number(qint64(std::trunc(signal))));
        starSkyPixels->setText(Number(count));
        starSkyMean->setText(Number(sky));
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        scene->RemoveOverlayItems();
        starResultKind = 0;
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in StarTest_Calculate "),
                                        QMessageBox::Critical, QPoint(500, 190));
    }
}

// The signal is blocked so that the reset measures once, through the direct call. At zero already
// there is nothing to do.
void userWidgets::StarTest_ResetLevel()
{
    if (starLevel->value() == 0)
        return;
    const bool blocked = starLevel->blockSignals(true);
    starLevel->setValue(0);
    starLevel->blockSignals(blocked);
    StarTest_Calculate();
}

void userWidgets::StartTest_ChangeStep()
{
    const bool deep = depthRange == 65536;
    if (starStepX4->isChecked())
        starLevel->setSingleStep(deep ? 1024 : 4);
    else
        starLevel->setSingleStep(deep ? 256 : 1);
}

void userWidgets::StartTest_ModeFWHM()
{
    StarTest_SetMode(this, true);
}

// The level has no use in this mode, so it returns to zero with its signal blocked: nothing is
// measured at the switch. The background is set by hand because StarTest_Calculate, which
// otherwise colours it, does not run.
void userWidgets::StartTest_ModeCircleOnly()
{
    StarTest_SetMode(this, false);
    const bool blocked = starLevel->blockSignals(true);
    starLevel->setValue(0);
    starLevel->blockSignals(blocked);
    starLevel->setStyleSheet(QLatin1String(kLevelZero));
}

// Prints the last result to the main window. The figures are read back from the fields, so they
// are no finer than what the panel shows; the position alone comes from starResultX and
// starResultY.
void userWidgets::StarTest_CopyTo()
{
    if (starResultKind == 0)
        return;
    if (starFwhmX->text().toDouble() == 0) {
        TextDisplay_MainWindow(QStringLiteral("No data to display..."));
        return;
    }
    // Truncated, not rounded: 312.57 prints as 312.5.
    const double x = Calculate::Truncate_Decimals(starResultX, 1);
    const double y = Calculate::Truncate_Decimals(starResultY, 1);
    if (starResultKind == 1) {
        TextDisplay_MainWindow(QStringLiteral("Data at xy :  %1   %2     NbPixels %3     MeanLevel (ADU)  %4 ")
                                   .arg(Number(x), Number(y), Number(starSkyPixels->text().toDouble()),
                                        Number(starSkyMean->text().toDouble())));
        return;
    }
    // The intensity sum can lose digits here: 1234567 stands in the field in full and prints as
    // 1.23457e+06.
    TextDisplay_MainWindow(QStringLiteral("Centroid at xy :  %1  %2     Magnitude= %3     SumIntensities  %4 \n--->  "
                                          "FWHM_X= %5 pix.    FWHM_Y= %6 pix.    Angle= %7 degrees")
                               .arg(Number(x), Number(y), Number(starMagnitude->text().toDouble()),
                                    Number(double(starTargetSum->text().toLongLong())),
                                    Number(starFwhmX->text().toDouble()), Number(starFwhmY->text().toDouble()),
                                    Number(starAngle->text().toDouble())));
}

void userWidgets::StarTest_Cancel()
{
    // The handler is cleared first, so that nothing later in the exit can come back here through
    // it.
    foreignClose = nullptr;
    mainWindow->GetScene()->ClearROI();
    session->MeasurementExit();
}
