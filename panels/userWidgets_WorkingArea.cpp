// Widening the canvas of the whole image: bands added towards a corner or on
// every side, in a fill level or repeating the image's edges.
#include "panels/userWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"

namespace {

const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

// Pixels added on each side, 0 for none. BandsFor fills the fields by position, so their order
// here matters.
struct Bands {
    int top, bottom, left, right;
};

// The direction names the corner the area grows towards.
Bands BandsFor(int direction, int dw, int dh)
{
    // Take a 1000 x 800 image with dw 100 and dh 50. Direction 3 adds 50 on top and 100 on the
    // right, giving 1100 x 850; direction 5 adds both bands on both sides, giving 1200 x 900.
    switch (direction) {
    case 1: return {dh, 0, dw, 0};
    case 3: return {dh, 0, 0, dw};
    case 7: return {0, dh, dw, 0};
    case 9: return {0, dh, 0, dw};
    // Direction 5 lands here, and so does the -1 that checkedId gives when nothing is checked.
    default: return {dh, dh, dw, dw};
    }
}

QSpinBox* SizeBox(const char* style, int maximum, int step)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setStyleSheet(QLatin1String(style));
    // The lower limit of 0 keeps bands from being negative, so WorkingAreaCalculate needs to test
    // just for zero.
    box->setRange(0, maximum);
    box->setSingleStep(step);
    box->setValue(0);
    return box;
}

QString NewSizeText(int width, int height)
{
    return QStringLiteral("New Size W x H :    %1  x  %2 pixels").arg(width).arg(height);
}

}  // namespace

void userWidgets::CreateGUI_WorkingArea()
{
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    // The shared setup receives the OK button, which the slots below turn on and off as
    // session->ok.
    Geometry_SetUp(QSize(250, 325), QStringLiteral(" Working Area "), ok);
    // Entry 12 and 8 stay off here.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {10, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);

    auto* directions = new QGroupBox(QStringLiteral(" Expand area : pixels"), this);
    directions->setFixedSize(140, 120);
    directions->setStyleSheet(QLatin1String(kGroupGrey));
    auto* cells = new QGridLayout(directions);
    workingDirection = new QButtonGroup(directions);
    // Makes the five check boxes behave like radio buttons: checking one unchecks the others.
    workingDirection->setExclusive(true);
    // The three arrays are read side by side. An id is row * 3 + column + 1, so row 2, column 0 is
    // 7, the bottom left corner, and BandsFor relies on these numbers.
    const int ids[] = {1, 3, 5, 7, 9};
    const int rows[] = {0, 0, 1, 2, 2};
    const int columns[] = {0, 2, 1, 0, 2};
    for (int i = 0; i < 5; ++i) {
        auto* box = new ClassQCheckBox;
        workingDirection->addButton(box, ids[i]);
        cells->addWidget(box, rows[i], columns[i]);
        // released follows a user's click, not setChecked, so presetting direction 5 here or in
        // WorkingAreaReset does not call the slot.
        connect(box, &QCheckBox::released, this, &userWidgets::WorkingArea_DisplaySize);
    }
    workingDirection->button(5)->setChecked(true);

    auto* compute = new StandardButton(QStringLiteral("Calculate"), 55, 20);
    SetStyleButton_Yellow(compute);
    workingReset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttons = new QGroupBox(this);
    buttons->setFixedSize(80, 120);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    auto* column = new QVBoxLayout(buttons);
    // The casts give every entry the type QPushButton*, because a braced list in a for loop needs
    // one common element type.
    for (QPushButton* button : {static_cast<QPushButton*>(ok), static_cast<QPushButton*>(compute), workingReset,
                                static_cast<QPushButton*>(cancel)})
        column->addWidget(button);

    auto* sizes = new QGroupBox(this);
    sizes->setFixedSize(230, 55);
    sizes->setStyleSheet(QLatin1String(kGroupGrey));
    auto* sizesColumn = new QVBoxLayout(sizes);
    sizesColumn->addWidget(new QLabel(
        QStringLiteral("Old  Size W x H :     %1  x  %2 pixels").arg(initialImage.cols).arg(initialImage.rows)));
    workingNewSize = new QLabel(NewSizeText(initialImage.cols, initialImage.rows));
    workingNewSize->setStyleSheet(QStringLiteral("color: blue;"));
    sizesColumn->addWidget(workingNewSize);

    const bool sixteen = initialImage.depth() == CV_16U;
    auto* values = new QGroupBox(QStringLiteral("  Width              Height      Fill intensity ADU"), this);
    values->setFixedSize(230, 55);
    values->setStyleSheet(QLatin1String(kGroupGrey));
    // The limit holds for one band. Direction 5 adds it twice, so a side can grow by up to 5000
    // pixels.
    workingWidth = SizeBox("background-color: rgb(255, 255, 255);", 2500, 1);
    workingHeight = SizeBox("background-color: rgb(255, 255, 235);", 2500, 1);
    // The fill range follows the image's depth: 0 to 65535 in steps of 64 for 16-bit images, 0 to
    // 255 in steps of 1 otherwise.
    workingFill = SizeBox("background-color: rgb(220, 255, 220);", sixteen ? 65535 : 255, sixteen ? 64 : 1);
    auto* valuesRow = new QHBoxLayout(values);
    valuesRow->addWidget(workingWidth);
    valuesRow->addWidget(workingHeight);
    valuesRow->addWidget(workingFill);

    auto* replicate = new QGroupBox(QStringLiteral(" Border replicate "), this);
    replicate->setFixedSize(230, 55);
    replicate->setStyleSheet(QLatin1String(kGroupGrey));
    workingReplicate = new ClassQCheckBox;
    auto* replicateRow = new QHBoxLayout(replicate);
    replicateRow->addWidget(workingReplicate);
    replicateRow->addWidget(new QLabel(QStringLiteral("Extra borders will be duplicated !")));
    replicateRow->addSpacing(15);

    auto* grid = new QGridLayout(this);
    grid->addWidget(directions, 0, 0, Qt::AlignCenter);
    grid->addWidget(buttons, 0, 1);
    grid->addWidget(sizes, 1, 0, 1, 2);
    grid->addWidget(values, 2, 0, 1, 2);
    grid->addWidget(replicate, 3, 0, 1, 2);
    // Nothing has been calculated yet, so there is no result to accept.
    ok->setEnabled(false);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    connect(ok, &QPushButton::clicked, this, &userWidgets::WorkingAreaOk);
    connect(compute, &QPushButton::clicked, this, &userWidgets::WorkingAreaCalculate);
    connect(workingReset, &QPushButton::clicked, this, &userWidgets::WorkingAreaReset);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
    for (QSpinBox* box : {workingWidth, workingHeight})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::WorkingArea_DisplaySize);
    connect(workingReplicate, &QCheckBox::released, this, &userWidgets::WorkingArea_Replicate);
}

// Works out the coming size from the inputs alone, without building an image. OK goes off because
// the image on display no longer matches these inputs.
void userWidgets::WorkingArea_DisplaySize()
{
    const Bands b = BandsFor(workingDirection->checkedId(), workingWidth->value(), workingHeight->value());
    workingNewSize->setText(
        NewSizeText(initialImage.cols + b.left + b.right, initialImage.rows + b.top + b.bottom));
    session->ok->setEnabled(false);
}

void userWidgets::WorkingArea_Replicate()
{
    // Repeated edges need no fill level. The box keeps its number while disabled and offers it
    // again once the tick is removed.
    workingFill->setEnabled(!workingReplicate->isChecked());
}

void userWidgets::WorkingAreaCalculate()
{
    const int fill = workingFill->value();
    const int dw = workingWidth->value();
    const int dh = workingHeight->value();
    // Both must be zero to stop here; with one of them zero, bands are still added along the other
    // axis.
    if (dw == 0 && dh == 0) {
        session->ok->setEnabled(false);
        workingReset->setEnabled(false);
        return;
    }
    const Bands b = BandsFor(workingDirection->checkedId(), dw, dh);
    const bool replicate = workingReplicate->isChecked();
    // The size is tested before the borders are built.
    if (Calculate::Size_Exceeds(initialImage.cols + b.left + b.right, initialImage.rows + b.top + b.bottom,
                                250000000.0)) {
        // The reset comes before the message, so inputs, label and image agree again when the
        // error appears.
        WorkingAreaReset();
        TextDisplay_MainWindow(QStringLiteral("ERROR : image is too large !"));
        return;
    }
    // The lambda refers to local variables, so it is valid just for the length of this call. On
    // failure the label and the Reset button stay as they are.
    if (!Geometry_Show("WorkingAreaCalculate", [&](const cv::Mat& source, cv::Mat& result) {
            return Calculate::AddBorders(source, result, b.top, b.bottom, b.left, b.right, fill, replicate);
        }))
        return;
    workingReset->setEnabled(true);
    // The label now takes its size from the image really made, where WorkingArea_DisplaySize could
    // merely predict it.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    workingNewSize->setText(NewSizeText(current.cols, current.rows));
}

void userWidgets::WorkingAreaReset()
{
    // Setting a changed width or height to 0 calls WorkingArea_DisplaySize, which writes a size
    // from inputs that are half reset. The label is therefore written again at the end, when all
    // of them are back.
    workingWidth->setValue(0);
    workingHeight->setValue(0);
    workingFill->setValue(0);
    workingDirection->button(5)->setChecked(true);
    // Brings the initial image back to the scene; the buttons are switched off after it, so their
    // state is the last word.
    UpdateInitialScene();
    session->ok->setEnabled(false);
    workingReset->setEnabled(false);
    workingNewSize->setText(NewSizeText(initialImage.cols, initialImage.rows));
}

void userWidgets::WorkingAreaOk()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The line is made up here and not at setup because the new size is known only after a
    // calculation. It has to be in the session before Ok() runs.
    PanelSession::Family family;
    family.doneLine = QStringLiteral("--->  OK :   Image with border(s)     New size  %1  x  %2 pixels")
                          .arg(current.cols)
                          .arg(current.rows);
    session->SetFamily(family);
    session->Ok();
}
