// The camera field-of-view panel: the field a sensor of a given size in
// pixels covers, a rectangle (turned or not) or a circle centred where the
// user double-clicks, and the angular sizes from the sampling. "SaveAs"
// writes the displayed picture with the outline. It changes no image.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGraphicsItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Star.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";
// The blue text is common to the next three sheets; the background tells the state of the field
// line: grey for a field inside the image, red for none or one outside, blue after a reset.
const char* const kFieldAccepted = "color: blue; background-color: rgb(225, 225, 225);";
const char* const kFieldRefused = "color: blue; background-color: rgb(255, 225, 225);";
const char* const kFieldReset = "color: blue; background-color: rgb(225, 225, 255);";
const QColor kOutline(255, 50, 180);

// The group is placed by fixed coordinates, as the panel itself has no layout. A new or larger box
// must be fitted by hand: the button box ends at 310 + 75 = 385 of the window's 390 pixels in
// width.
QGroupBox* FieldGroup(QWidget* parent, const QString& title, const QRect& place)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(place);
    box->setStyleSheet(QLatin1String(kGroupGrey));
    return box;
}

// The range has to be set before the value, because setValue clamps to the range in force. With
// Qt's default maximum of 99, a starting value of 100 would become 99.
QSpinBox* FieldSpinBox(int minimum, int maximum, int value, const char* sheet)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setRange(minimum, maximum);
    box->setSingleStep(2);
    box->setValue(value);
    box->setStyleSheet(QLatin1String(sheet));
    return box;
}

QLineEdit* ResultLine(const QString& text)
{
    auto* line = new QLineEdit(text);
    line->setFixedSize(275, 22);
    line->setReadOnly(true);
    line->setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 255); color: blue; "));
    return line;
}

// A cosmetic pen keeps its width on screen whatever the zoom of the view, so the outline stays
// thin on a strongly enlarged image.
QPen CosmeticPen(const QColor& colour)
{
    QPen pen(colour, 0, Qt::SolidLine);
    pen.setCosmetic(true);
    return pen;
}

QString ArcSec(double value)
{
    return Calculate::ArcSecondsToText(value, 2);
}

}  // namespace

// Builds the panel at fixed positions, then connects the signals once the starting values are set,
// so nothing is drawn during the build. From then on a double click sets the centre, and each
// change of size, move, angle or sampling ends in CameraField_Draw, which alone decides whether a
// field is valid.
void userWidgets::CreateGUI_CameraField()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(390, 312), QStringLiteral(" Field of View "));
    const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
    // A small image starts with a third of its size: 90 columns give 30, while 100 or more give
    // 100. Under 9 columns the third falls below 3 and the spin box raises it to its minimum. The
    // members are kept so that Reset can return to the same numbers.
    fieldDefaultWidth = image.cols < 100 ? image.cols / 3 : 100;
    fieldDefaultHeight = image.rows < 100 ? image.rows / 3 : 100;

    auto* shapeBox = FieldGroup(this, QStringLiteral(" Field shape "), QRect(10, 10, 145, 55));
    fieldRect = new ClassQRadioButton(QStringLiteral("Rect"));
    fieldCircle = new ClassQRadioButton(QStringLiteral("Circle"));
    fieldRect->setChecked(true);
    auto* shapeLayout = new QHBoxLayout(shapeBox);
    shapeLayout->addWidget(fieldRect);
    shapeLayout->addWidget(fieldCircle);

    auto* samplingBox = FieldGroup(this, QStringLiteral(" Sampling : arcSec / pixel "), QRect(160, 10, 145, 55));
    fieldSampling = new QDoubleSpinBox;
    fieldSampling->setFixedSize(70, 22);
    // The decimals come before the range because QDoubleSpinBox rounds its limits to the decimals
    // in force. With the default of two, the minimum of 0.001 would be rounded to 0 and a sampling
    // of zero could be entered.
    fieldSampling->setDecimals(4);
    fieldSampling->setRange(0.001, 1000);
    fieldSampling->setSingleStep(0.01);
    fieldSampling->setValue(1);
    // Typing a number reports one change when the entry is finished, instead of redrawing the
    // field for every digit.
    fieldSampling->setKeyboardTracking(false);
    fieldSampling->setStyleSheet(QStringLiteral("color: blue ; background-color: rgb(255, 255, 255);"));
    auto* samplingLayout = new QHBoxLayout(samplingBox);
    samplingLayout->addWidget(fieldSampling);

    auto* sizeBox = FieldGroup(this, QStringLiteral(" Size : Width / Height pixels"), QRect(10, 70, 145, 55));
    // The upper limit never drops below 3, so the range stays valid even for an image narrower or
    // lower than that.
    fieldWidth = FieldSpinBox(3, std::max(3, image.cols), fieldDefaultWidth, "background-color: rgb(225, 225, 255);");
    fieldHeight = FieldSpinBox(3, std::max(3, image.rows), fieldDefaultHeight, "background-color: rgb(225, 225, 255);");
    auto* sizeLayout = new QHBoxLayout(sizeBox);
    sizeLayout->addWidget(fieldWidth);
    sizeLayout->addWidget(fieldHeight);

    auto* moveBox = FieldGroup(this, QStringLiteral(" Move : dX dY pixels "), QRect(160, 70, 145, 55));
    // The moves are offsets from the clicked centre, not positions, which is why they may be
    // negative and start at 0.
    fieldDX = FieldSpinBox(-500, 500, 0, "background-color: rgb(255, 255, 255);");
    fieldDY = FieldSpinBox(-500, 500, 0, "background-color: rgb(255, 255, 255);");
    auto* moveLayout = new QHBoxLayout(moveBox);
    moveLayout->addWidget(fieldDX);
    moveLayout->addWidget(fieldDY);

    auto* buttonBox = FieldGroup(this, QString(), QRect(310, 10, 75, 297));
    fieldSaveAs = new StandardButton(QStringLiteral("SaveAs"), 55, 20);
    // Only CameraField_Draw enables this button, after a field has passed the test against the
    // image.
    fieldSaveAs->setEnabled(false);
    auto* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    auto* info = new QLabel(QStringLiteral("Info :\nDouble click\non image\nto set Field"));
    info->setMinimumSize(71, 74);
    info->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
    auto* buttonLayout = new QVBoxLayout(buttonBox);
    buttonLayout->setContentsMargins(2, 9, 2, 9);
    buttonLayout->addWidget(fieldSaveAs, 0, Qt::AlignHCenter);
    buttonLayout->addWidget(reset, 0, Qt::AlignHCenter);
    buttonLayout->addWidget(exit, 0, Qt::AlignHCenter);
    buttonLayout->addSpacing(30);
    buttonLayout->addWidget(info);
    buttonLayout->addStretch();

    auto* rotateBox = FieldGroup(this, QStringLiteral(" Rotate Field :   degrees "), QRect(10, 130, 295, 100));
    fieldAngleSlider = new ClassQSlider(Qt::Horizontal);
    SetStyleSlider(fieldAngleSlider, 240, 240, 240);
    fieldAngleSlider->setFixedSize(275, 22);
    // The slider moves in whole degrees, while the spin box below also takes halves and tenths;
    // the drawing therefore reads the spin box.
    fieldAngleSlider->setRange(-180, 180);
    fieldAngleSlider->setSingleStep(1);
    fieldAngleSlider->setTickPosition(QSlider::TicksBelow);
    fieldAngleSlider->setTickInterval(15);
    fieldAngleSlider->setValue(0);
    auto* scale = new QLabel;
    Label_SetTextForDisplayScale(scale,
                                 QStringLiteral("-180   -135   -90     -45        0°       45       90      135    180"),
                                 QStringLiteral("-180   -135   -90    -45       0°     45      90      135   180"));
    fieldAngle = new QDoubleSpinBox;
    fieldAngle->setFixedSize(60, 22);
    fieldAngle->setRange(-180, 180);
    fieldAngle->setSingleStep(0.5);
    fieldAngle->setDecimals(1);
    fieldAngle->setValue(0);
    fieldAngle->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* rotateLayout = new QVBoxLayout(rotateBox);
    // The scale's caption needs nearly the box's whole width.
    rotateLayout->setContentsMargins(0, 4, 0, 4);
    rotateLayout->setSpacing(1);
    rotateLayout->addWidget(fieldAngleSlider);
    rotateLayout->addWidget(scale);
    rotateLayout->addWidget(fieldAngle);

    auto* resultBox = FieldGroup(this, QString(), QRect(10, 235, 295, 72));
    fieldImageLine = ResultLine(QStringLiteral("Image is :"));
    fieldFieldLine = ResultLine(QStringLiteral("FIELD         :"));
    auto* resultLayout = new QVBoxLayout(resultBox);
    resultLayout->addWidget(fieldImageLine);
    resultLayout->addWidget(fieldFieldLine);

    mainWindow->StopPlayerIfActive();
    session->MeasurementOpen(9);
    Scene* scene = mainWindow->GetScene();
    // Negative coordinates mark a centre that has not been chosen. CameraField_Draw treats the
    // field as placed only when both are zero or more.
    fieldCentre = QPointF(-1, -1);
    connect(scene, &Scene::signal_PositionDoubleClicked, this, &userWidgets::CameraField_Position);
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(QStringLiteral("Image size is :    %1  x  %2  pixels").arg(image.cols).arg(image.rows));
    TextDisplay_MainWindow(QStringLiteral("\n--->  Enter sensor size in pixels"));
    TextDisplay_MainWindow(QStringLiteral("\n--->  Double click to set the Center of Field"));

    connect(fieldSampling, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &userWidgets::CameraField_Draw);
    for (QSpinBox* box : {fieldWidth, fieldHeight, fieldDX, fieldDY})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &userWidgets::CameraField_Draw);
    connect(fieldAngleSlider, &QSlider::valueChanged, this, &userWidgets::CameraField_SliderAngle);
    connect(fieldAngle, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &userWidgets::CameraField_SpinBoxAngle);
    // The released signal comes from the user's click and not from setChecked, so selecting the
    // rectangle in code does not run the shape change.
    connect(fieldRect, &QRadioButton::released, this, &userWidgets::CameraField_ModeRect);
    connect(fieldCircle, &QRadioButton::released, this, &userWidgets::CameraField_ModeCercle);
    connect(fieldSaveAs, &QPushButton::clicked, this, &userWidgets::CameraField_SaveAs);
    connect(reset, &QPushButton::clicked, this, &userWidgets::CameraField_Reset);
    connect(exit, &QPushButton::clicked, this, &userWidgets::CameraField_Exit);
    foreignClose = [this] { CameraField_Exit(); };
    CameraField_DisplayImageField();
}

// Multiplies pixels by arc seconds per pixel: an image of 2000 x 1000 at a sampling of 1.5 gives
// 3000 and 1500 arc seconds, which are then turned into text.
void userWidgets::CameraField_DisplayImageField()
{
    const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
    const double s = fieldSampling->value();
    fieldImageLine->setText(QStringLiteral("Whole image :    %1   x   %2").arg(ArcSec(image.cols * s), ArcSec(image.rows * s)));
}

// Starts by withdrawing the previous result, then returns early from the rectangle or circle
// branch when the field fits. Whatever reaches the end, whether no centre, or a field partly
// outside, is reported as refused, with no outline and with saving disabled.
void userWidgets::CameraField_Draw()
{
    try {
        Scene* scene = mainWindow->GetScene();
        scene->RemoveOverlayItems();
        fieldSaveAs->setEnabled(false);
        // Both stored outlines are emptied, because CameraField_SaveAs picks what to paint from
        // them and must not find the shape of an earlier draw.
        fieldCircleBox = QRectF();
        fieldPolygon.clear();
        CameraField_DisplayImageField();
        const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
        const double s = fieldSampling->value();
        // Only the clicked point is tested here, not the moved one. A click at x = 5 with dX = -20
        // still counts as placed; its centre of -15 is then refused by the test against the image.
        const bool placed = fieldCentre.x() >= 0 && fieldCentre.y() >= 0;
        const QPointF centre = fieldCentre + QPointF(fieldDX->value(), fieldDY->value());
        if (placed && fieldRect->isChecked()) {
            const cv::RotatedRect field(cv::Point2f(float(centre.x()), float(centre.y())),
                                        cv::Size2f(float(fieldWidth->value()), float(fieldHeight->value())),
                                        float(fieldAngle->value()));
            // The test uses the upright box around the turned field, so all four corners must fit.
            // A 100 x 100 field turned by 45 degrees needs about 142 pixels each way and can be
            // refused where the unturned one is accepted.
            if (Calculate::IsRectInMat(field.boundingRect(), image)) {
                cv::Point2f corners[4];
                field.points(corners);
                QVector<QPointF> outline;
                for (const cv::Point2f& corner : corners)
                    outline << QPointF(corner.x, corner.y);
                // The first corner is repeated, giving five points, so that the path draws the
                // fourth side as well.
                outline << outline.front();
                QPainterPath path;
                path.addPolygon(QPolygonF(outline));
                scene->addPath(path, CosmeticPen(kOutline), Qt::NoBrush);
                fieldFieldLine->setStyleSheet(QLatin1String(kFieldAccepted));
                // The sizes come from the width and height boxes, not from the upright box, so
                // turning the field does not alter the angles shown.
                fieldFieldLine->setText(QStringLiteral("FIELD         :   %1   x   %2")
                                            .arg(ArcSec(fieldWidth->value() * s), ArcSec(fieldHeight->value() * s)));
                fieldSaveAs->setEnabled(true);
                fieldPolygon = outline;
                return;
            }
        } else if (placed) {
            // The width box serves as the circle's diameter; height and angle play no part. The
            // enclosing square is what gets tested, and it is also drawn in a second colour.
            const QRectF square = Calculate::RectF_SquareAroundPoint(centre, fieldWidth->value());
            if (Calculate::IsRectInMat(Calculate::QRectFToRect(square), image)) {
                scene->addEllipse(square, CosmeticPen(kOutline), Qt::NoBrush);
                scene->addRect(square, CosmeticPen(QColor(255, 50, 255)), Qt::NoBrush);
                fieldFieldLine->setStyleSheet(QLatin1String(kFieldAccepted));
                fieldFieldLine->setText(QStringLiteral("FIELD         :   %1").arg(ArcSec(fieldWidth->value() * s)));
                fieldSaveAs->setEnabled(true);
                fieldCircleBox = square;
                return;
            }
        }
        fieldFieldLine->setText(QStringLiteral("*******    Outside image or not defined   *******"));
        fieldFieldLine->setStyleSheet(QLatin1String(kFieldRefused));
    } catch (const std::exception&) {
        // The exception ends here, since Qt does not support exceptions that leave a slot.
        // Catching std::exception covers those of OpenCV and failed allocations.
        QApplication::restoreOverrideCursor();
        TextDisplay_MainWindow(QStringLiteral("MEMORY ERROR : in CameraField_Draw \nPLEASE CLOSE DIALOG !"));
    }
}

// A new centre starts without offsets, so the field lands exactly where the user clicked.
void userWidgets::CameraField_Position()
{
    fieldCentre = mainWindow->GetScene()->pressPoint;
    for (QSpinBox* box : {fieldDX, fieldDY}) {
        // Unblocked, clearing dX would redraw at once with the old dY still in place, and clearing
        // dY would draw again before the call below.
        const bool blocked = box->blockSignals(true);
        box->setValue(0);
        box->blockSignals(blocked);
    }
    CameraField_Draw();
}

// Moving the slider replaces a fractional angle by a whole one. The spin box is blocked so that
// the field is drawn once, by the call below.
void userWidgets::CameraField_SliderAngle(int value)
{
    const bool blocked = fieldAngle->blockSignals(true);
    fieldAngle->setValue(value);
    fieldAngle->blockSignals(blocked);
    CameraField_Draw();
}

void userWidgets::CameraField_SpinBoxAngle(double value)
{
    const bool blocked = fieldAngleSlider->blockSignals(true);
    // The conversion cuts toward zero: 12.5 puts the slider at 12 and -12.5 at -12. The block
    // matters here, as the slider's slot would otherwise write 12 back over the 12.5 that the
    // drawing is to use.
    fieldAngleSlider->setValue(int(value));
    fieldAngleSlider->blockSignals(blocked);
    CameraField_Draw();
}

namespace {

// Both shape buttons: overlays off, no move, no result until the next draw.
void CameraField_ChangeShape(userWidgets* panel, bool rect)
{
    panel->mainWindow->GetScene()->RemoveOverlayItems();
    for (QSpinBox* box : {panel->fieldDX, panel->fieldDY}) {
        const bool blocked = box->blockSignals(true);
        box->setValue(0);
        box->blockSignals(blocked);
    }
    // The stored outlines are not emptied here, so the disabled button is what keeps the old shape
    // from being saved until CameraField_Draw replaces it.
    panel->fieldSaveAs->setEnabled(false);
    panel->fieldImageLine->clear();
    panel->fieldFieldLine->clear();
    // A circle is defined by the width alone, so the height and both angle controls are usable
    // only for the rectangle. The chosen centre is kept, and the next change of a value draws the
    // new shape there.
    panel->fieldHeight->setEnabled(rect);
    panel->fieldAngle->setEnabled(rect);
    panel->fieldAngleSlider->setEnabled(rect);
}

}  // namespace

void userWidgets::CameraField_ModeRect()
{
    CameraField_ChangeShape(this, true);
}

void userWidgets::CameraField_ModeCercle()
{
    CameraField_ChangeShape(this, false);
}

void userWidgets::CameraField_SaveAs()
{
    // Drawn on a copy: the picture the viewer keeps stays as it is.
    QImage picture = mainWindow->GetOpenedStream()->displayPixmap.toImage().convertToFormat(QImage::Format_RGB32);
    if (!picture.isNull()) {
        QPainter painter(&picture);
        // An alpha of 30 out of 255 tints the inside of the field faintly and leaves the picture
        // visible beneath.
        painter.setBrush(QColor(255, 255, 255, 30));
        // The painter has no scaling, so the outline's coordinates are used directly as pixels of
        // the picture, and the line is one picture pixel wide.
        painter.setPen(QPen(kOutline, 1, Qt::SolidLine));
        if (fieldRect->isChecked() && !fieldPolygon.isEmpty())
            painter.drawPolygon(QPolygonF(fieldPolygon));
        else if (fieldCircleBox.width() > 0 && fieldCircleBox.height() > 0)
            painter.drawEllipse(fieldCircleBox);
        // The painter is closed before the picture is converted, so that the drawing is finished
        // when its pixels are read.
        painter.end();
    }
    const cv::Mat image = QImageToMat(picture);
    QString chosen;
    // The dialog is opened only for a picture that is not empty. An empty picture and a false
    // result from saving end in the same warning.
    if (!image.empty() && mainWindow->SaveMatToFile_withDialog(
                              this, image, mainWindow->lastDirectory + QStringLiteral("/field_.png"), chosen))
        TextDisplay_MainWindow(QStringLiteral("---> OK :   File saved  :  %1").arg(chosen));
    else
        mainWindow->TextDisplay(QStringLiteral("WARNING : file not saved"));
}

// Blocks every control first, because each setValue would otherwise redraw the field with a
// mixture of old and default values.
void userWidgets::CameraField_Reset()
{
    const QList<QWidget*> controls = {fieldSaveAs, fieldRect,  fieldCircle,      fieldSampling, fieldWidth,
                                      fieldHeight, fieldDX,    fieldDY,          fieldAngle,    fieldAngleSlider};
    QList<bool> blocked;
    for (QWidget* control : controls)
        blocked << control->blockSignals(true);
    fieldSaveAs->setEnabled(false);
    // The two radio buttons share a parent and exclude each other, so checking this one also
    // clears the circle.
    fieldRect->setChecked(true);
    fieldImageLine->clear();
    fieldFieldLine->clear();
    fieldFieldLine->setStyleSheet(QLatin1String(kFieldReset));
    fieldWidth->setValue(fieldDefaultWidth);
    fieldHeight->setValue(fieldDefaultHeight);
    fieldDX->setValue(0);
    fieldDY->setValue(0);
    fieldAngle->setValue(0);
    fieldAngleSlider->setValue(0);
    fieldSampling->setValue(1);
    fieldHeight->setEnabled(true);
    fieldAngle->setEnabled(true);
    fieldAngleSlider->setEnabled(true);
    fieldPolygon.clear();
    fieldCircleBox = QRectF();
    // Each control gets back the state recorded for it, which relies on both lists having the same
    // order.
    for (int i = 0; i < controls.size(); ++i)
        controls[i]->blockSignals(blocked[i]);
    // The overlay goes, but the clicked centre stays: changing a value after a reset draws the
    // field there again.
    mainWindow->GetScene()->RemoveOverlayItems();
    CameraField_DisplayImageField();
    fieldFieldLine->setText(QStringLiteral("FIELD         :"));
}

void userWidgets::CameraField_Exit()
{
    // The callback is dropped first, so nothing that runs during the exit can use it to enter this
    // method again.
    foreignClose = nullptr;
    session->MeasurementExit();
}
