// Turning and mirroring the whole image, then any angle on top, live.
#include "panels/userWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/CoalescedRecompute.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_RotationChain.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

// Builds the panel that turns or mirrors the whole image and adds a free angle on top. The
// operation buttons, fill level, area box and both angle controls lead to RotateOrNot, which locks
// OK and the angle box and asks the session for a calculation. RotateCalculate, handed to the
// session as its calculate slot, then reads the controls afresh, shows the result and unlocks
// them. The slider and the angle box mirror each other, but the calculation reads the angle box.
// RotateOk repeats the calculation itself before it accepts the image.
QGroupBox* Box(QWidget* panel, const QString& title, const QSize& size)
{
    return FilterPanel_Group(title, size, QStringLiteral("background-color: rgb(220, 220, 220);"), panel);
}

}  // namespace

void userWidgets::CreateGUI_Rotate()
{
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    Geometry_SetUp(QSize(290, 420), QStringLiteral(" Rotate an image "), ok);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;

    QGroupBox* operations = Box(this, QStringLiteral(" Rotate  +  Rotate arbitrary"), QSize(190, 150));
    auto* operationsColumn = new QVBoxLayout(operations);
    auto* group = new QButtonGroup(operations);
    // The list is a member and its indices serve as operation numbers, so entries left from an
    // earlier set-up would shift them all.
    rotateOperations.clear();
    // The order of these texts is fixed: RotateCalculate takes the index of the checked button as
    // the operation, 0 for the half turn up to 5 for the angle alone, and looks it up in its table
    // of turns.
    for (const QString& text :
         {QStringLiteral("180°   Up-Down   Left-Right"), QStringLiteral("90° Clockwise"),
          QStringLiteral("90° AntiClockwise"), QStringLiteral("Mirror Vertical  ( some FITS )"),
          QStringLiteral("Mirror Horizontal"), QStringLiteral("---  Arbitrary ONLY ! ")}) {
        auto* button = new ClassQRadioButton(text);
        group->addButton(button);
        operationsColumn->addWidget(button);
        rotateOperations << button;
    }
    rotateOperations.last()->setChecked(true);

    auto* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    QGroupBox* buttons = Box(this, QString(), QSize(75, 150));
    buttons->setMaximumWidth(100);
    auto* buttonsColumn = new QVBoxLayout(buttons);
    buttonsColumn->addWidget(ok);
    buttonsColumn->addWidget(reset);
    buttonsColumn->addWidget(cancel);
    buttonsColumn->addSpacing(70);

    QGroupBox* presets = Box(this, QStringLiteral(" Arbitrary angle Presets "), QSize(270, 55));
    auto* presetsRow = new QHBoxLayout(presets);
    presetsRow->setContentsMargins(4, 4, 4, 4);
    presetsRow->setSpacing(3);
    const QStringList presetTexts = {QStringLiteral("-60"), QStringLiteral("-45"), QStringLiteral("-30"),
                                     QStringLiteral("-15"), QStringLiteral("0"),   QStringLiteral("+15"),
                                     QStringLiteral("+30"), QStringLiteral("+45"), QStringLiteral("+60")};
    // Matched with presetTexts by index, so both lists need the same length and order: index 4
    // pairs the text "0" with RotateSet9.
    const QList<void (userWidgets::*)()> presetSlots = {
        &userWidgets::RotateSet5,  &userWidgets::RotateSet6,  &userWidgets::RotateSet7,
        &userWidgets::RotateSet8,  &userWidgets::RotateSet9,  &userWidgets::RotateSet10,
        &userWidgets::RotateSet11, &userWidgets::RotateSet12, &userWidgets::RotateSet13};
    for (int i = 0; i < presetTexts.size(); ++i) {
        auto* preset = new StandardButton(presetTexts[i], 26, 19);
        if (i == 4)
            SetStyleButton_Standard(preset, 255, 0, 0);
        else
            SetStyleButton_Standard(preset, 0, 0, 255);
        presetsRow->addWidget(preset);
        connect(preset, &QPushButton::clicked, this, presetSlots[i]);
    }

    QGroupBox* angleBox = Box(this, QStringLiteral(" Angle :   degrees clockwise"), QSize(270, 130));
    auto* angleColumn = new QVBoxLayout(angleBox);
    // Narrow margins: the scale caption needs nearly the box's whole width.
    angleColumn->setContentsMargins(2, 4, 2, 4);
    rotateSlider = new ClassQSlider(Qt::Horizontal);
    rotateSlider->setFixedSize(250, 22);
    SetStyleSlider(rotateSlider, 240, 240, 240);
    rotateSlider->setRange(-180, 180);
    rotateSlider->setValue(0);
    rotateSlider->setSingleStep(1);
    rotateSlider->setTickPosition(QSlider::TicksBelow);
    rotateSlider->setTickInterval(15);
    // Without tracking the slider reports its value when it is released, so a drag from 0 to 90
    // asks for one calculation instead of one per step.
    rotateSlider->setTracking(false);
    auto* scale = new QLabel;
    scale->setMinimumWidth(264);
    Label_SetTextForDisplayScale(scale,
                                 QStringLiteral("-180 -135   -90    -45       0°     45      90     135    180"),
                                 QStringLiteral("-180 -135   -90    -45     0°     45     90    135    180"));
    rotateAngle = new QDoubleSpinBox;
    rotateAngle->setFixedSize(70, 22);
    rotateAngle->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    rotateAngle->setRange(-180.0, 180.0);
    rotateAngle->setSingleStep(0.5);
    rotateAngle->setDecimals(2);
    rotateAngle->setValue(0.0);
    // A typed 45 is reported once, on Enter or loss of focus, and not first as 4 and then as 45.
    rotateAngle->setKeyboardTracking(false);
    rotateIncreaseArea = new ClassQCheckBox(QStringLiteral(" Increase Area"));
    angleColumn->addWidget(rotateSlider);
    angleColumn->addWidget(scale);
    angleColumn->addWidget(rotateAngle);
    angleColumn->addSpacing(10);
    angleColumn->addWidget(rotateIncreaseArea);

    QGroupBox* fillBox = Box(this, QStringLiteral(" Fill extra area level "), QSize(270, 55));
    auto* fillRow = new QHBoxLayout(fillBox);
    // The fill level is given in the image's own units: 8 bits get 0 to 255 in steps of 4, any
    // other depth 0 to 65535 in steps of 1024.
    const bool eightBits = current.depth() == CV_8U;
    rotateFill = new QSpinBox;
    rotateFill->setFixedSize(70, 22);
    rotateFill->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    rotateFill->setKeyboardTracking(false);
    rotateFill->setRange(0, eightBits ? 255 : 65535);
    rotateFill->setSingleStep(eightBits ? 4 : 1024);
    rotateFill->setValue(0);
    fillRow->addWidget(rotateFill);
    fillRow->addWidget(new QLabel(eightBits ? QStringLiteral("0 = black   --->  255 = white")
                                            : QStringLiteral("0 = black   --->  65535 = white")));

    auto* grid = new QGridLayout(this);
    grid->addWidget(operations, 0, 0);
    grid->addWidget(buttons, 0, 1, 1, 2, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(presets, 1, 0, 1, 3, Qt::AlignLeft);
    grid->addWidget(angleBox, 2, 0, 1, 3, Qt::AlignLeft);
    grid->addWidget(fillBox, 3, 0, 1, 3, Qt::AlignLeft);
    ok->setEnabled(false);

    // Either limit is enough to switch the area box off; the rest of the panel stays usable, and
    // the calculation goes on reading the box's state.
    if (Calculate::Size_Exceeds(initialImage.cols, initialImage.rows, 250000000.0) ||
        Calculate::MatBytes_Exceed(initialImage, 220000000.0)) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral("Large image : size or Mbytes"),
                                        QStringLiteral(" No increase area available ! "), QMessageBox::Warning);
        rotateIncreaseArea->setEnabled(false);
    }
    session->SetCalculateSlot(&userWidgets::RotateCalculate);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    // Connected after the starting values are set, so that filling in the controls above starts no
    // calculation. The buttons use released, which a setChecked from code does not emit.
    for (QRadioButton* button : rotateOperations)
        connect(button, &QRadioButton::released, this, &userWidgets::RotateOrNot);
    connect(rotateIncreaseArea, &QCheckBox::released, this, &userWidgets::RotateOrNot);
    connect(rotateFill, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::RotateOrNot);
    connect(rotateSlider, &QSlider::valueChanged, this, &userWidgets::RotateWithSlider);
    connect(rotateAngle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::RotateWithSpBox);
    connect(reset, &QPushButton::clicked, this, &userWidgets::RotateReset);
    connect(ok, &QPushButton::clicked, this, &userWidgets::RotateOk);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);

    mainWindow->GetScene()->DrawGrid(QColor(0, 255, 0));
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("ROTATE TIP :  use Spinbox arrows to rotate fine."));
}

// Common entry for a changed control. OK is locked first, so an image that no longer matches the
// controls can't be accepted; the angle box stays locked until RotateCalculate ends, which is why
// each way out of that method must enable it again.
void userWidgets::RotateOrNot()
{
    session->ok->setEnabled(false);
    rotateAngle->setEnabled(false);
    session->RequestCalculate();
}

void userWidgets::RotateWithSlider(int value)
{
    {
        // Without the blocker the angle box would report the new value to RotateWithSpBox and the
        // calculation would be requested twice. The block ends before RotateOrNot, so the box is
        // live again by then.
        const QSignalBlocker blocker(rotateAngle);
        rotateAngle->setValue(value);
    }
    RotateOrNot();
}

void userWidgets::RotateWithSpBox(double value)
{
    {
        const QSignalBlocker blocker(rotateSlider);
        // The slider holds whole degrees and the cast cuts towards zero: 12.75 puts it at 12, -0.5
        // at 0. Unblocked, it would report 12 to RotateWithSlider, which would overwrite the 12.75
        // in the angle box.
        rotateSlider->setValue(int(value));
    }
    RotateOrNot();
}

// The presets write to the angle box alone; its valueChanged signal moves the slider and requests
// the calculation. A preset equal to the present angle changes nothing and so starts nothing.
void userWidgets::RotateSet5() { rotateAngle->setValue(-60); }
void userWidgets::RotateSet6() { rotateAngle->setValue(-45); }
void userWidgets::RotateSet7() { rotateAngle->setValue(-30); }
void userWidgets::RotateSet8() { rotateAngle->setValue(-15); }
// Clears the angle but keeps the chosen turn or mirror, unlike RotateReset, which goes back to the
// last button too.
void userWidgets::RotateSet9() { rotateAngle->setValue(0); }
void userWidgets::RotateSet10() { rotateAngle->setValue(15); }
void userWidgets::RotateSet11() { rotateAngle->setValue(30); }
void userWidgets::RotateSet12() { rotateAngle->setValue(45); }
void userWidgets::RotateSet13() { rotateAngle->setValue(60); }

void userWidgets::RotateCalculate()
{
    const int fill = rotateFill->value();
    const bool keepSize = !rotateIncreaseArea->isChecked();
    // With no button checked the operation stays 5, the angle alone.
    int operation = 5;
    for (int i = 0; i < rotateOperations.size(); ++i)
        if (rotateOperations[i]->isChecked())
            operation = i;
    // Degrees clockwise for each operation, 0 for the mirrors and the angle alone. The table
    // serves the grid colour below; the chain itself receives the operation number.
    static const int turns[] = {180, 90, 270, 0, 0, 0};
    const int turn = operation >= 0 && operation < 6 ? turns[operation] : 0;
    RotationChainValues values;
    values.preset = operation;
    values.angle = rotateAngle->value();
    values.keepSize = keepSize;
    values.fill = fill;
    const double angle = values.angle;
    bool failed = false;
    // The flag tells a failed chain from a false returned by Geometry_Show for another reason: the
    // first is reported below, the second leaves OK as it was.
    const bool shown = Geometry_Show("RotateCalculate", [&](const cv::Mat& source, cv::Mat& result) {
        failed = !Calculate::RotationChain_Apply(source, result, values);
        return !failed;
    });
    if (failed) {
        // On an image the preset always succeeds: the angle failed.
        TextDisplay_MainWindow(QStringLiteral("ERROR 2 : userWidgets::RotateCalculate() "));
        rotateAngle->setEnabled(true);
        return;
    }
    if (shown) {
        // The last button with an angle of exactly 0 leaves nothing to accept, so OK stays off.
        const bool unchanged = operation == 5 && angle == 0.0;
        session->ok->setEnabled(!unchanged);
        // Green marks an upright image. The half turn with an angle of 180 or -180 adds up to a
        // full or zero turn, so it counts as upright too, although OK is enabled for it.
        const bool upright = unchanged || (turn == 180 && std::abs(angle) == 180.0);
        mainWindow->GetScene()->DrawGrid(upright ? QColor(0, 255, 0) : QColor(255, 10, 255));
    }
    rotateAngle->setEnabled(true);
}

void userWidgets::RotateReset()
{
    {
        // Blocked because each setValue below would otherwise request a calculation on the image
        // being restored.
        const QSignalBlocker b1(rotateSlider), b2(rotateAngle), b3(rotateOperations.last());
        // Dropped before the first image is put back, so that no waiting request turns it again
        // afterwards.
        session->Recompute()->Drop();
        UpdateInitialScene();
        rotateSlider->setValue(0);
        rotateAngle->setValue(0.0);
        rotateOperations.last()->setChecked(true);
    }
    session->ok->setEnabled(false);
    // The dropped calculation would have unlocked the angle box, so it has to be done here.
    rotateAngle->setEnabled(true);
    rotateSlider->setEnabled(true);
    mainWindow->GetScene()->DrawGrid(QColor(0, 255, 0));
}

void userWidgets::RotateOk()
{
    // The direct call below reads the present controls and so covers any waiting request; left in
    // place, that request could run a second time.
    session->Recompute()->Drop();
    RotateCalculate();
    // With nothing shown the panel stays open and the session's Ok is not reached.
    if (!geometryShown)
        return;
    // Read after the calculation, because Increase Area can change the size that the closing line
    // reports.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> OK :   Rotation done    Image size is xy pixels :    %1   x   %2")
                          .arg(current.cols)
                          .arg(current.rows);
    session->SetFamily(family);
    session->Ok();
}
