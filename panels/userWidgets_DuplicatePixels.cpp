// Enlarging the whole image by repeating each pixel over a block.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"

namespace {

// Asks for whole-number factors in x and y, previews the new size and enlarges the image when
// Calculate is pressed. The spin box slots keep both factors equal unless the check box is ticked,
// and they disable OK, so a result made with older factors cannot be accepted.
// DuplicatePixelsCalculate checks the size and passes the work to Geometry_Show as a callback.
// DuplicatePixelsOK computes nothing more: it reports the size of currentImage and ends the
// session.
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

QSpinBox* FactorBox()
{
    auto* box = new QSpinBox;
    box->setFixedSize(50, 22);
    box->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    box->setRange(2, 25);
    box->setSingleStep(1);
    box->setValue(2);
    return box;
}

QLabel* SizeLabel(int value)
{
    auto* label = new QLabel(QString::number(value));
    label->setFixedSize(75, 21);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background-color: rgb(225, 225, 250);"));
    return label;
}

}  // namespace

void userWidgets::CreateGUI_DuplicatePixels()
{
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    Geometry_SetUp(QSize(325, 150), QStringLiteral(" Resize / Duplicate pixels "), ok);

    auto* compute = new StandardButton(QStringLiteral("Calculate"), 55, 20);
    SetStyleButton_Yellow(compute);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttons = new QGroupBox(this);
    buttons->setFixedSize(75, 125);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    auto* column = new QVBoxLayout(buttons);
    column->addWidget(ok);
    column->addWidget(compute);
    column->addWidget(cancel);
    column->addStretch();

    auto* factors = new QGroupBox(QStringLiteral(" Size factors :  X and Y "), this);
    factors->setFixedSize(220, 60);
    factors->setStyleSheet(QLatin1String(kGroupGrey));
    duplicateX = FactorBox();
    duplicateY = FactorBox();
    duplicateFree = new ClassQCheckBox(QStringLiteral("No constraint"));
    auto* factorsRow = new QHBoxLayout(factors);
    // Narrow margins: the check box's caption needs the room.
    factorsRow->setContentsMargins(4, 4, 2, 4);
    factorsRow->setSpacing(3);
    factorsRow->addWidget(duplicateX);
    factorsRow->addWidget(duplicateY);
    factorsRow->addWidget(duplicateFree);

    auto* sizes = new QGroupBox(QStringLiteral(" New size :  pixels  X and Y "), this);
    sizes->setFixedSize(220, 60);
    sizes->setStyleSheet(QLatin1String(kGroupGrey));
    // No slot has run yet, so the labels are filled by hand. The factor 2 repeats the starting
    // value in FactorBox, and the two must change together.
    duplicateNewWidth = SizeLabel(initialImage.cols * 2);
    duplicateNewHeight = SizeLabel(initialImage.rows * 2);
    auto* sizesRow = new QHBoxLayout(sizes);
    sizesRow->addWidget(duplicateNewWidth);
    sizesRow->addSpacing(35);
    sizesRow->addWidget(duplicateNewHeight);

    auto* grid = new QGridLayout(this);
    grid->addWidget(factors, 0, 0);
    grid->addWidget(buttons, 0, 1, 2, 1);
    grid->addWidget(sizes, 1, 0);
    ok->setEnabled(false);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    connect(ok, &QPushButton::clicked, this, &userWidgets::DuplicatePixelsOK);
    connect(compute, &QPushButton::clicked, this, &userWidgets::DuplicatePixelsCalculate);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
    connect(duplicateX, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &userWidgets::DuplicateResizeSpinBox1Changed);
    connect(duplicateY, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &userWidgets::DuplicateResizeSpinBox2Changed);
    connect(duplicateFree, &QCheckBox::released, this, &userWidgets::DuplicateResizeConstraint);
}

void userWidgets::DuplicateResizeSpinBox1Changed()
{
    // Any change of factor makes the last result out of date, so OK waits for a new one.
    session->ok->setEnabled(false);
    if (!duplicateFree->isChecked()) {
        // Blocks only for this copy, so the Y box does not call its own slot, which would copy the
        // value back.
        const QSignalBlocker blocker(duplicateY);
        duplicateY->setValue(duplicateX->value());
    }
    // Read after the copy above, so both labels use the final factors: 640 x 480 with X set to 3
    // shows 1920 and 1440.
    duplicateNewWidth->setText(QString::number(initialImage.cols * duplicateX->value()));
    duplicateNewHeight->setText(QString::number(initialImage.rows * duplicateY->value()));
}

void userWidgets::DuplicateResizeSpinBox2Changed()
{
    session->ok->setEnabled(false);
    if (!duplicateFree->isChecked()) {
        // The same coupling in the other direction: here Y leads and X follows.
        const QSignalBlocker blocker(duplicateX);
        duplicateX->setValue(duplicateY->value());
    }
    duplicateNewWidth->setText(QString::number(initialImage.cols * duplicateX->value()));
    duplicateNewHeight->setText(QString::number(initialImage.rows * duplicateY->value()));
}

void userWidgets::DuplicateResizeConstraint()
{
    // Acts only when the constraint comes back while the factors differ; equal factors need no
    // change, and OK keeps its state.
    if (duplicateFree->isChecked() || duplicateX->value() == duplicateY->value())
        return;
    const QSignalBlocker bx(duplicateX), by(duplicateY);
    // Integer division drops the half: 3 and 6 give 4. The mean of two values between 2 and 25
    // stays within that range, so setValue does not clamp it.
    const int a = (duplicateX->value() + duplicateY->value()) / 2;
    // Both boxes are blocked, so their slots will not refresh the labels or disable OK; this
    // method does both itself.
    duplicateNewWidth->setText(QString::number(initialImage.cols * a));
    duplicateNewHeight->setText(QString::number(initialImage.rows * a));
    duplicateX->setValue(a);
    duplicateY->setValue(a);
    session->ok->setEnabled(false);
}

void userWidgets::DuplicatePixelsCalculate()
{
    const int fx = duplicateX->value();
    const int fy = duplicateY->value();
    int width = 0, height = 0;
    Calculate::Resize_NewSize(initialImage, fx, fy, width, height);
    // Exactly 30000 on a side still passes, while 30001 is refused before DuplicatePixels is asked
    // for a result. The dashes stay until a factor changes.
    if (width > 30000 || height > 30000) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :  too large image  %1 x %2  pixels").arg(width).arg(height));
        session->ok->setEnabled(false);
        duplicateNewWidth->setText(QStringLiteral("-----"));
        duplicateNewHeight->setText(QStringLiteral("-----"));
        return;
    }
    // The callback writes to this local by reference, so Geometry_Show has to call it before
    // returning. The flag stays false if the callback is not reached, which limits the message
    // below to a failure of DuplicatePixels.
    bool failed = false;
    Geometry_Show("DuplicatePixelsCalculate", [&](const cv::Mat& source, cv::Mat& result) {
        failed = !Calculate::DuplicatePixels(source, fx, fy, result);
        return !failed;
    });
    if (failed)
        TextDisplay_MainWindow(QStringLiteral("ERROR : in DuplicatePixels"));
}

void userWidgets::DuplicatePixelsOK()
{
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // The size comes from the image itself and not from the labels. The finished line has to be
    // handed over before session->Ok() is called.
    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> Duplicate Pixels done     new size x y :    %1  x  %2  pixels")
                          .arg(current.cols)
                          .arg(current.rows);
    session->SetFamily(family);
    session->Ok();
}
