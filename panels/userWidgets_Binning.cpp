// Binning the whole image: each block of factor x factor pixels becomes one
// pixel holding the block's sum or mean.
#include "panels/userWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Visu.h"

namespace {

// Shrinks the image by a whole factor and shows the result for confirmation. Calculate runs the
// binning through Geometry_Show, which takes the calculation as a lambda, and geometryShown tells
// the OK slot whether a result is on display. OK calculates again before confirming, so it uses
// the settings as they stand at that moment. Because the result may have another bit depth than
// the source, both calculating and cancelling also look after the viewer's levels.
const char* const kGroupGrey = "background-color: rgb(220, 220, 220);";

QLabel* NewSizeLabel(int value)
{
    auto* label = new QLabel(QString::number(value));
    label->setFixedSize(65, 21);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background-color: rgb(225, 250, 225);"));
    return label;
}

}  // namespace

void userWidgets::CreateGUI_Binning()
{
    // OK is made before the other widgets because Geometry_SetUp takes it; the slots reach it
    // later as session->ok. The size labels below then rely on initialImage being ready.
    auto* ok = new StandardButton(QStringLiteral("OK"), 55, 20);
    Geometry_SetUp(QSize(240, 250), QStringLiteral(" Binning or Mean of pixels "), ok);

    auto* methodBox = new QGroupBox(QStringLiteral(" Binning method "), this);
    methodBox->setFixedSize(130, 100);
    methodBox->setStyleSheet(QLatin1String(kGroupGrey));
    binningSum = new ClassQRadioButton(QStringLiteral("Sum of intensity"));
    binningMean = new ClassQRadioButton(QStringLiteral("Mean of intensity"));
    // The group makes the two choices exclusive and is deleted with its box.
    auto* group = new QButtonGroup(methodBox);
    group->addButton(binningSum);
    group->addButton(binningMean);
    binningSum->setChecked(true);
    auto* methodColumn = new QVBoxLayout(methodBox);
    methodColumn->addWidget(binningSum);
    methodColumn->addWidget(binningMean);

    auto* compute = new StandardButton(QStringLiteral("Calculate"), 55, 20);
    SetStyleButton_Yellow(compute);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* buttons = new QGroupBox(this);
    buttons->setFixedSize(80, 100);
    buttons->setMaximumWidth(100);
    buttons->setStyleSheet(QLatin1String(kGroupGrey));
    auto* buttonsColumn = new QVBoxLayout(buttons);
    buttonsColumn->addWidget(ok);
    buttonsColumn->addWidget(compute);
    buttonsColumn->addWidget(cancel);

    auto* factorBox = new QGroupBox(QStringLiteral(" Factor :  2 --> 5 "), this);
    factorBox->setFixedSize(220, 60);
    factorBox->setStyleSheet(QLatin1String(kGroupGrey));
    binningFactor = new QSpinBox;
    binningFactor->setFixedSize(60, 22);
    binningFactor->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    binningFactor->setAlignment(Qt::AlignCenter);
    // The lower bound of 2 also keeps the divisions by the factor away from zero.
    binningFactor->setRange(2, 5);
    binningFactor->setSingleStep(1);
    binningFactor->setValue(2);
    binningTo16 = new ClassQCheckBox(QStringLiteral(" convert 8 -->16 bits"));
    auto* factorRow = new QHBoxLayout(factorBox);
    factorRow->setContentsMargins(4, 2, 4, 2);
    factorRow->setSpacing(2);
    factorRow->addWidget(binningFactor, 1);
    factorRow->addSpacing(15);
    factorRow->addWidget(binningTo16, 2);

    auto* sizeBox = new QGroupBox(QStringLiteral(" New size :  pixels  X and Y "), this);
    sizeBox->setFixedSize(220, 55);
    sizeBox->setStyleSheet(QLatin1String(kGroupGrey));
    // The divisor must match the factor box's start value, since no change signal has filled the
    // labels yet.
    binningNewWidth = NewSizeLabel(initialImage.cols / 2);
    binningNewHeight = NewSizeLabel(initialImage.rows / 2);
    auto* sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->addWidget(binningNewWidth);
    sizeRow->addSpacing(35);
    sizeRow->addWidget(binningNewHeight);
    sizeRow->addStretch();

    auto* grid = new QGridLayout(this);
    grid->addWidget(methodBox, 0, 0);
    grid->addWidget(buttons, 0, 1, 1, 2);
    grid->addWidget(factorBox, 1, 0);
    grid->addWidget(sizeBox, 2, 0);

    // Conversion to 16 bits applies to 8-bit images only; for other depths the box stays unticked
    // and out of reach.
    binningTo16->setEnabled(initialImage.depth() == CV_8U);
    ok->setEnabled(false);
    mainWindow->TextDisplayClear();
    TextDisplay_MainWindow(
        QStringLiteral("Info :   for Binning a List of Files or a Video, see  Export  in  ' Convert / Export / Batch ' "));
    // The callback uses BinningCancel, not the plain cancel, so the viewer's levels are put right
    // on this way out too.
    foreignClose = [this] { BinningCancel(); };

    connect(ok, &QPushButton::clicked, this, &userWidgets::BinningOk);
    connect(compute, &QPushButton::clicked, this, &userWidgets::BinningCalculate);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::BinningCancel);
    connect(binningFactor, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::BinningFactorChanged);
}

// Whole-number division drops incomplete blocks at the edge: 1000 x 801 with factor 3 gives 333 x
// 267. OK is disabled because a result on display belongs to the previous factor.
void userWidgets::BinningFactorChanged()
{
    const int factor = binningFactor->value();
    binningNewWidth->setText(QString::number(initialImage.cols / factor));
    binningNewHeight->setText(QString::number(initialImage.rows / factor));
    session->ok->setEnabled(false);
}

void userWidgets::BinningCalculate()
{
    // Cleared before anything can return, so BinningOk never takes an older result for the outcome
    // of this run.
    geometryShown = false;
    const int factor = binningFactor->value();
    const int height = initialImage.rows / factor;
    const int width = initialImage.cols / factor;
    // A side shorter than the factor divides to 0, for example 4 rows with factor 5, and is
    // refused here along with sides over 30000.
    if (height < 1 || height > 30000 || width < 1 || width > 30000) {
        TextDisplay_MainWindow(QStringLiteral("WARNING :  size of output image !"));
        session->ok->setEnabled(false);
        return;
    }
    const bool sum = binningSum->isChecked();
    const bool to16 = binningTo16->isChecked();
    // Kept apart from the return value of Geometry_Show, so that the error line appears only when
    // the binning itself failed. The lambda sets it by reference, which requires it to run before
    // Geometry_Show returns.
    bool failed = false;
    // The viewer's levels start again from the defaults of the result's depth.
    const bool shown = Geometry_Show("BinningCalculate", [&](const cv::Mat& source, cv::Mat& result) {
        failed = !Calculate::BinningOrMean(source, result, factor, sum, to16);
        if (!failed)
            mainWindow->GetVisu()->SetVisuLevelsForMat(result);
        return !failed;
    });
    if (failed)
        TextDisplay_MainWindow(QStringLiteral("ERROR :  in BinningCalculate"));
    // The depths differ this way only after a conversion, when the levels have moved to the 16-bit
    // scale and the user is told.
    if (shown && initialImage.depth() == CV_8U && mainWindow->GetOpenedStream()->currentImage.depth() == CV_16U)
        TextDisplay_MainWindow(QStringLiteral("DONE :  Binning with conversion 8 to 16 bits : display resetted"));
}

void userWidgets::BinningOk()
{
    BinningCalculate();
    // Without a result the panel stays open and nothing is confirmed.
    if (!geometryShown)
        return;
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    PanelSession::Family family;
    // The size is written into the text before session->Ok() ends the work on the current image.
    family.doneLine =
        QStringLiteral("---> OK :    Binning done    New size x y    %1  x  %2").arg(current.cols).arg(current.rows);
    session->SetFamily(family);
    session->Ok();
}

void userWidgets::BinningCancel()
{
    // A differing depth means a converted result is on display. The levels are set for the initial
    // image's depth before that image is brought back.
    if (mainWindow->GetOpenedStream()->currentImage.depth() != initialImage.depth()) {
        mainWindow->GetVisu()->SetVisuLevelsForMat(initialImage);
        TextDisplay_MainWindow(QStringLiteral("Info : Cancel done and Viewer levels resetted"));
    }
    UpdateInitialSceneAndCancel();
}
