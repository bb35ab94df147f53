// Shifting the whole image by a distance in pixels, size kept; the band the
// shift uncovers takes the fill level.
#include "panels/userWidgets.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";
const char* const kWhite = "background-color: rgb(255, 255, 255);";

// Makes one box for a shift in pixels, negative values included. Two decimals allow fractions of a
// pixel, so the smallest shift other than zero is 0.01. The caller's layout gives the box its
// parent.
QDoubleSpinBox* ShiftBox()
{
    auto* box = new QDoubleSpinBox;
    box->setFixedSize(70, 22);
    box->setStyleSheet(QLatin1String(kWhite));
    box->setRange(-99999.0, 99999.0);
    box->setSingleStep(1.0);
    box->setDecimals(2);
    box->setValue(0.0);
    return box;
}

}  // namespace

// Sets up the panel with a zero shift, then connects the value signals at the end so that filling
// in the defaults does not run Translate_ValueChanged.
void userWidgets::CreateGUI_Translate()
{
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    // Has to come before the rest: the next line reads the depth of initialImage, and nothing in
    // this method fills that image itself. The OK button is created above because it is passed in
    // here.
    Geometry_SetUp(QSize(335, 180), QStringLiteral("Translate an image"), ok);
    const bool sixteen = initialImage.depth() == CV_16U;

    auto* shiftBox = new QGroupBox(QStringLiteral(" Translate  X   Y   pixels "), this);
    shiftBox->setFixedSize(225, 70);
    shiftBox->setStyleSheet(QLatin1String(kGroupGrey));
    translateDx = ShiftBox();
    translateDy = ShiftBox();
    auto* shiftRow = new QHBoxLayout(shiftBox);
    shiftRow->addWidget(translateDx);
    shiftRow->addWidget(translateDy);
    shiftRow->addStretch();

    auto* fillBox = new QGroupBox(QStringLiteral("Fill :   exta area level "), this);
    fillBox->setFixedSize(225, 70);
    fillBox->setStyleSheet(QLatin1String(kGroupGrey));
    translateFill = new QSpinBox;
    translateFill->setFixedSize(70, 22);
    translateFill->setStyleSheet(QLatin1String(kWhite));
    // The fill level is limited to what a pixel of the image can hold, 65535 for unsigned 16 bits
    // and 255 otherwise.
    translateFill->setRange(0, sixteen ? 65535 : 255);
    translateFill->setSingleStep(sixteen ? 4192 : 16);
    translateFill->setValue(0);
    auto* fillRow = new QHBoxLayout(fillBox);
    fillRow->addWidget(translateFill);
    fillRow->addWidget(new QLabel(sixteen ? QStringLiteral(" 0  --->  65535 (white) ")
                                          : QStringLiteral(" 0  --->  255 (white) ")));

    translateCompute = new StandardButton(QStringLiteral("Calculate"), 55, 20);
    SetStyleButton_Yellow(translateCompute);
    translateReset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttons = new QGroupBox(this);
    buttons->setFixedSize(80, 150);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    auto* column = new QVBoxLayout(buttons);
    // A braced list in a range loop needs one element type, hence the casts of the two
    // StandardButton pointers to their base class.
    for (QPushButton* button : {static_cast<QPushButton*>(ok), translateCompute, translateReset,
                                static_cast<QPushButton*>(cancel)})
        column->addWidget(button);
    column->addSpacing(65);

    auto* grid = new QGridLayout(this);
    grid->addWidget(shiftBox, 0, 0);
    grid->addWidget(fillBox, 1, 0);
    grid->addWidget(buttons, 0, 1, 2, 1);
    // There is no result to accept yet, and a zero shift leaves nothing to calculate.
    ok->setEnabled(false);
    translateCompute->setEnabled(false);

    Scene* scene = mainWindow->GetScene();
    scene->SetDrawingMode(0, 0, 99999);
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    connect(ok, &QPushButton::clicked, this, &userWidgets::TranslateOk);
    connect(translateCompute, &QPushButton::clicked, this, &userWidgets::TranslateCalculate);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
    connect(translateReset, &QPushButton::clicked, this, &userWidgets::TranslateReset);
    for (QDoubleSpinBox* box : {translateDx, translateDy})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &userWidgets::Translate_ValueChanged);
    connect(translateFill, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::Translate_ValueChanged);
}

// Runs on each change of shift or fill. It withdraws OK, since the image on show no longer matches
// the values, and offers Calculate for a shift other than zero. With both shifts at zero it puts
// the initial image back instead.
void userWidgets::Translate_ValueChanged()
{
    session->ok->setEnabled(false);
    // Comparing exactly with 0.0 works because the boxes round to two decimals, so no tiny
    // remainder can be left in them.
    const bool zero = translateDx->value() == 0.0 && translateDy->value() == 0.0;
    translateCompute->setEnabled(!zero);
    translateReset->setEnabled(!zero);
    if (!zero)
        return;
    // Comes before the display call, which reads the stream's current image.
    mainWindow->Set_CurrentImageAndInfos(initialImage, false, false);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(mainWindow->GetOpenedStream()->currentImage, true, false);
}

// Copies the three values into the function given to Geometry_Show, which supplies the source and
// result images. An empty result is reported as false. After a success Calculate goes grey, as
// pressing it again with the same values would change nothing; the next edit enables it through
// Translate_ValueChanged.
void userWidgets::TranslateCalculate()
{
    const double dx = translateDx->value();
    const double dy = translateDy->value();
    const int fill = translateFill->value();
    if (Geometry_Show("TranslateCalculate", [=](const cv::Mat& source, cv::Mat& result) {
            Calculate::TranslateMat_Background(source, result, dx, dy, fill);
            return !result.empty();
        }))
        translateCompute->setEnabled(false);
}

void userWidgets::TranslateReset()
{
    {
        // Without the blockers, resetting 5 and 3 would first report the pair 0 and 3, then 0 and
        // 0. They end with this block, and the single explicit call below then restores the image,
        // even if both boxes already held zero. The fill level is left as set.
        const QSignalBlocker bx(translateDx), by(translateDy);
        translateDx->setValue(0.0);
        translateDy->setValue(0.0);
    }
    Translate_ValueChanged();
}

void userWidgets::TranslateOk()
{
    // Calculates again from the present values, so the accepted image and the reported shift
    // agree.
    TranslateCalculate();
    // Without a shown result the panel stays open and no completion line is prepared.
    if (!geometryShown)
        return;
    PanelSession::Family family;
    // Six significant digits are kept, so 1234.56 is printed in full while 12345.67 becomes
    // 12345.7.
    family.doneLine = QStringLiteral("--->  OK :  Translation done ( size unchanged )    dx dy :    %1    %2  ")
                          .arg(QString::number(translateDx->value(), 'g', 6))
                          .arg(QString::number(translateDy->value(), 'g', 6));
    // The session needs the completion line before Ok is called, so these two calls must keep
    // their order.
    session->SetFamily(family);
    session->Ok();
}
