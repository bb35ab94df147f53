// A blank image of a chosen size, type and uniform colour, shown while the
// settings change and saved as a file, which the panel then offers to load.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Limits one side only; the pixel count has its own test in NewFile_Create, because 30000 x 30000
// would make 900 million pixels.
const int kMaxSide = 30000;

QGroupBox* NewFileBox(QWidget* parent, const QString& title, const QRect& rect)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(rect);
    box->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    return box;
}

// With tracking off, a typed number is announced once editing ends, not at each digit. The sides
// pass true and the colours false. The lower bound is 0 here, which suits a colour; the caller
// raises it for a side.
QSpinBox* NewFileSpin(int maximum, int step, int value, bool tracking)
{
    QSpinBox* box = FilterPanel_SpinBox(QSize(55, 22), 0, maximum, step, value);
    box->setKeyboardTracking(tracking);
    return box;
}

QLabel* FixedLabel(const QString& text, int width)
{
    auto* label = new QLabel(text);
    label->setFixedWidth(width);
    return label;
}

// The channel count is packed in the OpenCV type: CV_16UC1 gives 1, CV_8UC3 gives 3.
bool IsMono(int type)
{
    return CV_MAT_CN(type) == 1;
}

}  // namespace

// Builds the controls, composes a first image from their starting values and connects the signals
// last. From then on a change of size, type or colour ends in NewFile_Create, which puts the
// composed image in the stream's currentImage; NewFile_Save writes that same image.
void userWidgets::CreateGUI_NewFile()
{
    ScreenPlacement_Move(this, QPoint(900, 190));
    setFixedSize(435, 150);
    setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
    setWindowTitle(QStringLiteral(" New file "));
    foreignClose = [this] { NewFile_Cancel(); };

    composeSave = new StandardButton(QStringLiteral("Save"), 55, 20);
    QPushButton* cancel = new StandardButton(QStringLiteral("Cancel"), 55, 20);
    QGroupBox* buttons = NewFileBox(this, QString(), QRect(355, 10, 75, 135));
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addWidget(composeSave);
    buttonColumn->addWidget(cancel);
    buttonColumn->addStretch();

    newFileWidth = NewFileSpin(kMaxSide, 10, 640, true);
    // A side of 0 would make an empty matrix, so both sides start at 1.
    newFileWidth->setMinimum(1);
    newFileHeight = NewFileSpin(kMaxSide, 10, 480, true);
    newFileHeight->setMinimum(1);
    newFileType = new ClassQComboBox;
    newFileType->setFixedSize(95, 22);
    // The OpenCV type travels as item data. The other methods read currentData, so captions can be
    // reworded or reordered without touching them.
    newFileType->addItem(QStringLiteral("8 bits Mono"), CV_8UC1);
    newFileType->addItem(QStringLiteral("8 bits RGB"), CV_8UC3);
    newFileType->addItem(QStringLiteral("16 bits Mono"), CV_16UC1);
    newFileType->addItem(QStringLiteral("16 bits RGB"), CV_16UC3);
    QGroupBox* size = NewFileBox(this, QStringLiteral(" Size and Depth :   max %1 pixels ").arg(kMaxSide),
                                 QRect(10, 10, 340, 65));
    QHBoxLayout* sizeRow = FilterPanel_RowLayout(size);
    sizeRow->addWidget(newFileWidth);
    sizeRow->addWidget(FixedLabel(QStringLiteral("Width"), 30));
    sizeRow->addWidget(newFileHeight);
    // Wider than its neighbour: "Height" is cut at 30 pixels.
    sizeRow->addWidget(FixedLabel(QStringLiteral("Height"), 38));
    sizeRow->addSpacing(17);
    sizeRow->addWidget(newFileType);

    newFileRed = NewFileSpin(255, 1, 0, false);
    newFileGreen = NewFileSpin(255, 1, 0, false);
    newFileBlue = NewFileSpin(255, 1, 0, false);
    QPushButton* select = new StandardButton(QStringLiteral("Select"), 55, 20);
    select->setFixedSize(45, 22);
    QGroupBox* colour =
        NewFileBox(this, QStringLiteral("ADU    8 bits : 0...255     16 bits : 0...65535 "), QRect(10, 80, 340, 65));
    QHBoxLayout* colourRow = FilterPanel_RowLayout(colour);
    colourRow->addWidget(newFileRed);
    colourRow->addWidget(FixedLabel(QStringLiteral("R"), 10));
    colourRow->addSpacing(20);
    colourRow->addWidget(newFileGreen);
    colourRow->addWidget(FixedLabel(QStringLiteral("G"), 10));
    colourRow->addSpacing(20);
    colourRow->addWidget(newFileBlue);
    colourRow->addWidget(FixedLabel(QStringLiteral("B"), 10));
    colourRow->addSpacing(7);
    colourRow->addWidget(select);

    // The list opens on its first item, a mono type, so only the red box is editable and serves as
    // the grey level. NewFile_ChangedType keeps this in step later.
    newFileRed->setEnabled(true);
    newFileGreen->setEnabled(false);
    newFileBlue->setEnabled(false);
    // Called by hand because no signal is connected yet: it shows 640 x 480 black pixels.
    NewFile_Create();
    mainWindow->MenuBar_Enable_AllActions(false);
    mainWindow->MenuBar_EnableContextualActionAll(false);

    // One slot serves the five boxes: it rereads the controls, so it needs neither the sender nor
    // the new value.
    for (QSpinBox* box : {newFileWidth, newFileHeight, newFileRed, newFileGreen, newFileBlue})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::NewFile_ChangedSp);
    connect(newFileType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &userWidgets::NewFile_ChangedType);
    connect(select, &QPushButton::clicked, this, &userWidgets::NewFile_SelectedColor);
    connect(composeSave, &QPushButton::clicked, this, &userWidgets::NewFile_Save);
    connect(cancel, &QPushButton::clicked, this, &userWidgets::NewFile_Cancel);
}

void userWidgets::NewFile_Create()
{
    const int width = newFileWidth->value(), height = newFileHeight->value();
    // Tested before the matrix is allocated: at 6 bytes a pixel, 250 million pixels of 16 bits RGB
    // already take 1.5 GB. A refusal leaves the previous image in place, and Save goes off because
    // that image no longer matches the boxes.
    if (Calculate::Size_Exceeds(width, height, 250000000.0)) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Not done ! "),
                                        QStringLiteral("File Size is > %1 Mpixels \n").arg(250), QMessageBox::Critical);
        composeSave->setEnabled(false);
        return;
    }
    // Undoes an earlier refusal as soon as a size passes.
    composeSave->setEnabled(true);
    const int type = newFileType->currentData().toInt();
    // OpenCV keeps colours in the order blue, green, red. A mono matrix takes only the first
    // element, here blue, which is why NewFile_ChangedSp copies red into blue: a grey of 200 must
    // arrive as the blue value.
    const cv::Scalar colour(newFileBlue->value(), newFileGreen->value(), newFileRed->value());
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Rows come before columns, so height is passed first. The scalar fills the whole matrix.
    stream->currentImage = cv::Mat(height, width, type, colour);
    mainWindow->GetVisu()->SetVisuLevelsForMat(stream->currentImage);
    mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    mainWindow->GetVisu()->LockVisuSlots(false);
}

void userWidgets::NewFile_ChangedSp()
{
    if (IsMono(newFileType->currentData().toInt())) {
        // Green and blue follow red without signals; otherwise each copy would enter this slot
        // again and compose the image once more.
        SetQuietly(newFileGreen, newFileRed->value());
        SetQuietly(newFileBlue, newFileRed->value());
    }
    NewFile_Create();
}

// A new type brings a new value range, so the colour restarts at 0 and the image turns black.
void userWidgets::NewFile_ChangedType()
{
    const int type = newFileType->currentData().toInt();
    const int maximum = CV_MAT_DEPTH(type) == CV_8U ? 255 : 65535;
    for (QSpinBox* box : {newFileRed, newFileGreen, newFileBlue}) {
        // Both setRange, when it has to cut the value, and setValue can emit valueChanged.
        // Blocked, the three boxes lead to the single NewFile_Create at the end.
        const QSignalBlocker blocker(box);
        box->setRange(0, maximum);
        box->setValue(0);
    }
    newFileGreen->setEnabled(!IsMono(type));
    newFileBlue->setEnabled(!IsMono(type));
    NewFile_Create();
}

void userWidgets::NewFile_SelectedColor()
{
    const QColor chosen = QColorDialog::getColor(QColor(128, 128, 128), this,
                                                 QStringLiteral("Select a color : for monochrome use-up down slider !"));
    // A cancelled dialog returns an invalid colour; the boxes then keep their values.
    if (!chosen.isValid())
        return;
    const int type = newFileType->currentData().toInt();
    // The dialog's components are read as 0 to 255. 257 maps them onto the full 16 bits range: 255
    // x 257 = 65535, and 128 x 257 = 32896.
    const int scale = CV_MAT_DEPTH(type) == CV_8U ? 1 : 257;
    if (IsMono(type)) {
        // Lightness is the mean of the largest and smallest component: (200, 100, 50) gives 125.
        // Only red is set, since NewFile_ChangedSp passes it on to the other two.
        SetQuietly(newFileRed, chosen.lightness() * scale);
    } else {
        SetQuietly(newFileGreen, chosen.green() * scale);
        SetQuietly(newFileBlue, chosen.blue() * scale);
        SetQuietly(newFileRed, chosen.red() * scale);
    }
    // Once, even when red is unchanged and its box would emit nothing.
    NewFile_ChangedSp();
}

void userWidgets::NewFile_Save()
{
    QString chosen;
    // A negative answer keeps the panel open with its image. Otherwise the panel is left, and only
    // the answer 1 loads the file whose path came back in chosen.
    const int answer = Composition_SaveAndAsk(mainWindow->GetOpenedStream()->currentImage,
                                              QStringLiteral("/newfile.png"), QStringLiteral(" New file "),
                                              QStringLiteral("Load your new file ?\n"), chosen, true);
    if (answer < 0)
        return;
    // The pointer is copied before the exit, so the lines after it use locals only and do not
    // depend on the panel still existing.
    MainWindow* window = mainWindow;
    LRGB2RGB_Exit();
    if (answer == 1 && window->GetDisplayOneFileFromDisk(chosen))
        window->RecentAdjustForCurrentFile(chosen);
}

void userWidgets::NewFile_Cancel()
{
    LRGB2RGB_Exit();
}
