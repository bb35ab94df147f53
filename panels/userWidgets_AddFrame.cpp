// A photo frame of three nested grey bands around the whole image, with an
// optional caption band below or above; computed only on "Apply".
#include "panels/userWidgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"
#include "view/Visu.h"

namespace {

// The box is a child of the panel at a fixed place. A style sheet without a selector also reaches
// the widgets inside, which is why the number boxes are given a background of their own.
QGroupBox* FrameBox(QWidget* panel, const QString& title, const QRect& place)
{
    auto* box = new QGroupBox(title, panel);
    box->setGeometry(place);
    box->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    return box;
}

// The range is set before the value because a new spin box stops at 99 and would cut a larger
// start value. The box has no parent until a layout takes it.
QSpinBox* SizeBox(int maximum, int value, const QString& style)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, 22);
    box->setStyleSheet(style);
    box->setRange(0, maximum);
    box->setSingleStep(1);
    box->setValue(value);
    return box;
}

const char* const kWhite = "background-color: rgb(255, 255, 255);";

// Inner, middle and outer grey of each model, in 8-bit units.
const int kModelGreys[7][3] = {{0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {0, 255, 0},
                               {255, 0, 255}, {0, 128, 0},   {128, 0, 0}};

}  // namespace

// Chooses start widths from the image size and keeps them in frameDefaults, where AddFrame_Reset
// finds them again. No size or model control is connected to a calculation, so AddFrame_Apply is
// the one place that reads them for the image.
void userWidgets::CreateGUI_AddFrame()
{
    // Created ahead of the other buttons because Geometry_SetUp takes it as an argument. The
    // button column adopts it later.
    auto* ok = new StandardButton(QStringLiteral("Ok"), 55, 20);
    Geometry_SetUp(QSize(370, 300), QStringLiteral(" Add a Photo Frame "), ok);
    mainWindow->TextDisplayClear();
    const int w = initialImage.cols;
    const int h = initialImage.rows;
    // One long side is enough, and the comparisons are strict: 4500 x 1000 gets 40, 25, 60, while
    // 1500 x 1500 still gets 6, 3, 10.
    if (w > 4000 || h > 4000) {
        frameDefaults[0] = 40, frameDefaults[1] = 25, frameDefaults[2] = 60;
    } else if (w > 1500 || h > 1500) {
        frameDefaults[0] = 20, frameDefaults[1] = 12, frameDefaults[2] = 30;
    } else {
        frameDefaults[0] = 6, frameDefaults[1] = 3, frameDefaults[2] = 10;
    }

    QGroupBox* buttons = FrameBox(this, QString(), QRect(285, 10, 80, 280));
    auto* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    auto* apply = new StandardButton(QStringLiteral("Apply"), 55, 20);
    SetStyleButton_Yellow(apply);
    auto* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    auto* column = new QVBoxLayout(buttons);
    // The casts give the braced list a single element type, which the loop needs since the buttons
    // are not declared as QWidget. The list's order is the order on screen.
    for (QWidget* button : {static_cast<QWidget*>(ok), static_cast<QWidget*>(reset), static_cast<QWidget*>(apply),
                            static_cast<QWidget*>(cancel)})
        column->addWidget(button);
    column->addSpacing(150);

    QGroupBox* modelBox = FrameBox(this, QStringLiteral(" Model"), QRect(10, 10, 270, 60));
    frameModel = new ClassQComboBox;
    frameModel->setFixedSize(145, 22);
    // Without keyboard focus the arrow keys cannot change the model by accident.
    frameModel->setFocusPolicy(Qt::NoFocus);
    frameModel->addItems({QStringLiteral("0 :   Black All"), QStringLiteral("1 :   White All"),
                          QStringLiteral("2 :   Gray All"), QStringLiteral("3 :   Black_White_Black"),
                          QStringLiteral("4 :   White_Black_White"), QStringLiteral("5 :   Black_Gray_Black"),
                          QStringLiteral("6 :   Gray_Black_Black")});
    // The position of an item is its row in kModelGreys, so items and rows have to be added or
    // moved together.
    frameModel->setCurrentIndex(0);
    auto* modelLabel = new QLabel(QStringLiteral("Frame model"));
    modelLabel->setFixedWidth(90);
    auto* modelRow = new QHBoxLayout(modelBox);
    modelRow->addWidget(frameModel);
    modelRow->addSpacing(10);
    modelRow->addWidget(modelLabel);

    QGroupBox* widthBox = FrameBox(this, QStringLiteral(" Frame Width"), QRect(10, 80, 270, 55));
    frameInner = SizeBox(300, frameDefaults[0], QLatin1String(kWhite));
    frameMiddle = SizeBox(300, frameDefaults[1], QLatin1String(kWhite));
    frameOuter = SizeBox(300, frameDefaults[2], QLatin1String(kWhite));
    auto* widthRow = new QHBoxLayout(widthBox);
    widthRow->addWidget(frameInner);
    widthRow->addSpacing(15);
    widthRow->addWidget(frameMiddle);
    widthRow->addSpacing(15);
    widthRow->addWidget(frameOuter);
    widthRow->addStretch();

    // This strip starts at 130 while the width box reaches down to 135. It is created later, so it
    // is drawn on top of those last 5 pixels.
    QGroupBox* namesBox = FrameBox(this, QString(), QRect(10, 130, 270, 30));
    auto* names = new QLabel(QStringLiteral(" Inner                Middle                Outer"));
    names->setFixedWidth(250);
    auto* namesRow = new QHBoxLayout(namesBox);
    namesRow->setContentsMargins(4, 0, 4, 0);
    namesRow->addWidget(names);

    QGroupBox* areaBox = FrameBox(this, QStringLiteral(" Optional Area :   0 -> 300 pixels"), QRect(10, 170, 270, 55));
    // 0 means no caption band, and AddFrame_Apply then skips that step.
    frameArea = SizeBox(300, 0, QLatin1String(kWhite));
    frameTop = new ClassQRadioButton(QStringLiteral("Top"));
    frameBottom = new ClassQRadioButton(QStringLiteral("Bottom"));
    frameTop->setChecked(true);
    auto* areaRow = new QHBoxLayout(areaBox);
    areaRow->addWidget(frameArea);
    areaRow->addSpacing(15);
    areaRow->addWidget(frameTop);
    areaRow->addSpacing(15);
    areaRow->addWidget(frameBottom);
    areaRow->addStretch();

    QGroupBox* factorBox = FrameBox(this, QStringLiteral(" Frame Size Factor :  1x --> 5x"), QRect(10, 235, 270, 55));
    frameFactor = SizeBox(5, 1, QStringLiteral("background-color: rgb(230, 230, 255);"));
    // SizeBox starts its range at 0. A factor of 0 would turn every width into 0, so the minimum
    // is raised to 1.
    frameFactor->setMinimum(1);
    frameFactor->setSuffix(QStringLiteral(" X "));
    auto* factorLabel = new QLabel(QStringLiteral("Multiply frame sizes"));
    factorLabel->setFixedWidth(140);
    auto* factorRow = new QHBoxLayout(factorBox);
    factorRow->addWidget(frameFactor);
    factorRow->addSpacing(10);
    factorRow->addWidget(factorLabel);
    factorRow->addStretch();

    // Only zoom on the region and centring: the drawing mode stays as it is.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    // Has to follow the call that disables every contextual action, which would switch these two
    // off again.
    mainWindow->MenuBar_EnableContextualAction(2, true);
    mainWindow->MenuBar_EnableContextualAction(0, true);
    // Nothing can be committed before a frame has been computed.
    ok->setEnabled(false);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    connect(ok, &QPushButton::clicked, this, &userWidgets::AddFrame_Ok);
    connect(reset, &QPushButton::clicked, this, &userWidgets::AddFrame_Reset);
    connect(apply, &QPushButton::clicked, this, &userWidgets::AddFrame_Apply);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
}

// Sizes are worked out from initialImage, not from the image shown, so a second Apply does not
// count the bands of the first.
void userWidgets::AddFrame_Apply()
{
    // The factor multiplies the caption band as well as the three widths. At most a band is 300 *
    // 5 = 1500 pixels wide.
    const int k = frameFactor->value();
    const int inner = frameInner->value() * k;
    const int middle = frameMiddle->value() * k;
    const int outer = frameOuter->value() * k;
    const int area = frameArea->value() * k;
    const int bands = inner + middle + outer;
    // The bands count twice on each axis, the caption band once and in height only. Widths 6, 3,
    // 10 add up to 19, so 1000 x 800 becomes 1038 x 838, or 1038 x 888 with an area of 50.
    const int newWidth = initialImage.cols + 2 * bands;
    const int newHeight = initialImage.rows + 2 * bands + area;
    // Tested on the computed size before any border is built, so a refusal leaves the shown image
    // as it was.
    if (Calculate::Size_Exceeds(newWidth, newHeight, 250000000.0)) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Image is very large "),
                                        QStringLiteral(" Operation aborted ! "), QMessageBox::Critical);
        return;
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // With all sizes at 0 there is nothing to compute. The initial image is shown again, which
    // also removes the frame of an earlier Apply, and Ok goes off because nothing is left to
    // commit.
    if (bands == 0 && area == 0) {
        mainWindow->Set_CurrentImageAndInfos(initialImage, true, true);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        session->ok->setEnabled(false);
        return;
    }
    const int model = frameModel->currentIndex();
    // A combo box without a selection gives -1. Such an index falls back to row 0 and never reads
    // outside the table.
    const int* greys = kModelGreys[model >= 1 && model <= 6 ? model : 0];
    // Multiplying by 257 spreads 8-bit greys over the full 16-bit range: 255 becomes 65535 and 128
    // becomes 32896. Other depths take the table's value as it is.
    const double scale = initialImage.depth() == CV_16U ? 257.0 : 1.0;
    const bool bottom = frameBottom->isChecked();
    // Bands go on from the inside out, each around the result of the one before, and the chain
    // stops at the first failure. From the second call on, result is both input and output, so
    // AddBorders must accept that. The caption band comes last in the outer grey, so it looks like
    // a thicker outer band at the top or bottom.
    const bool shown = Geometry_Show("AddFrame_Apply", [&](const cv::Mat& source, cv::Mat& result) {
        return Calculate::AddBorders(source, result, inner, inner, inner, inner, greys[0] * scale, false) &&
               Calculate::AddBorders(result, result, middle, middle, middle, middle, greys[1] * scale, false) &&
               Calculate::AddBorders(result, result, outer, outer, outer, outer, greys[2] * scale, false) &&
               (area == 0 || Calculate::AddBorders(result, result, bottom ? 0 : area, bottom ? area : 0, 0, 0,
                                                   greys[2] * scale, false));
    });
    if (shown)
        mainWindow->ZoomFullScreenAdjust(stream->currentImage, true);
}

// Puts back the controls and the unframed image together. No value change triggers a calculation
// here, so the order of the setValue calls does not matter.
void userWidgets::AddFrame_Reset()
{
    frameInner->setValue(frameDefaults[0]);
    frameMiddle->setValue(frameDefaults[1]);
    frameOuter->setValue(frameDefaults[2]);
    frameArea->setValue(0);
    frameFactor->setValue(1);
    frameTop->setChecked(true);
    frameModel->setCurrentIndex(0);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(initialImage, true, true);
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    // The image shown has no frame again, so there is nothing to accept until the next Apply.
    session->ok->setEnabled(false);
}

void userWidgets::AddFrame_Ok()
{
    // The panel's Ok leaves the drawing mode at rest (the frame never changed it).
    PanelSession::Family family;
    // Handed to the session before its Ok runs, so that the closing line is already in place.
    family.doneLine = QStringLiteral("---> OK :   Frame added !");
    session->SetFamily(family);
    session->Ok();
}
