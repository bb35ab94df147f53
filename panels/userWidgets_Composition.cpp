// What the composition panels share (the exit, the load helpers, the common
// Save and Reset question, showing the result), and the luminance and colour
// composition: a one-channel luminance becomes the Lab lightness of a colour
// image of the same size and depth.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Compose.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "view/Scene.h"
#include "view/Visu.h"

// ---- shared by the composition panels ----

void userWidgets::LRGB2RGB_Exit()
{
    // The handler that CreateGUI_LColorToRGB installs leads back to this same method, so it is
    // dropped before close() is called.
    foreignClose = nullptr;
    mainWindow->CloseAnyFileLoaded();
    close();
}

// A null data pointer and a zero element count both mean no image, so a Mat that was released, as
// Reset does to the two work images, answers false.
bool userWidgets::HoldsPixels(const cv::Mat& m)
{
    return m.data != nullptr && m.total() > 0;
}

// The answer is a two-bit mask: 0 for no file, 1 for the first image alone, 2 for the second
// alone, 3 for both. LColorToRGB_Load looks for 0 to recognise the first file, and
// LColorToRGB_Calculate goes on only with 3.
int userWidgets::LColorToRGB_TestWhichFilesAreLoaded()
{
    return (HoldsPixels(firstWorkImage) ? 1 : 0) | (HoldsPixels(secondWorkImage) ? 2 : 0);
}

// One comparison is enough, because the second file had to match the first when it came in.
// Channels are left out on purpose of the test: a one-channel 16-bit luminance of 3000 x 2000 fits
// a three-channel 16-bit image of that size. With no file loaded the answer is false, so callers
// must handle the first file themselves.
bool userWidgets::CompatibilitySizeAndDepth_Mat(const cv::Mat& m)
{
    const cv::Mat* loaded = HoldsPixels(firstWorkImage) ? &firstWorkImage
                            : HoldsPixels(secondWorkImage) ? &secondWorkImage
                                                           : nullptr;
    return loaded && m.rows == loaded->rows && m.cols == loaded->cols && m.depth() == loaded->depth();
}

// Returns -1 when the image was not saved, 0 when it was saved and the question was answered no,
// and 1 for yes. The path picked in the dialog comes back through chosen, which a caller needs in
// order to open the file. The question fills one of two text fields, as informative decides, and
// the other stays empty.
int userWidgets::Composition_SaveAndAsk(const cv::Mat& image, const QString& fixedName, const QString& title,
                                        const QString& question, QString& chosen, bool informative)
{
    // No separator is added here, so fixedName has to bring its own leading slash, as
    // "/outRGB.png" does.
    const QString proposed = mainWindow->DialogStartFolder() + fixedName;
    if (!mainWindow->SaveMatToFile_withDialog(this, image, proposed, chosen)) {
        TextDisplay_MainWindow(QStringLiteral("File not saved !"));
        return -1;
    }
    return AskYes(this, {title, informative ? QString() : question, informative ? question : QString()}) ? 1 : 0;
}

// This only asks. Releasing the images and clearing the file names is left to the caller, which
// does so on a yes.
bool userWidgets::Composition_AskUnload(QWidget* asker)
{
    return AskYes(asker, {QStringLiteral("RESET"), QStringLiteral("Reset parameters : Ok  \n\nUnload files ?   \n"),
                          QString(), QMessageBox::No, false});
}

// The image is read from the opened stream and not passed in, so a caller must store its result in
// currentImage first. The scene is sized for the image before the image is displayed in it.
void userWidgets::Composition_ShowCurrent(bool clearScene)
{
    // This is a reference to the stream's own Mat, so the calls below all work on the stored image
    // and not on a copy.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    mainWindow->Set_CurrentImageAndInfos(current, true, true);
    mainWindow->AdjustSceneSize_ForMat(current);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(current, true, clearScene);
    mainWindow->GetVisu()->LockVisuSlots(false);
    mainWindow->MenuBar_Enable_ZoomActions(true);
}

// The list is the full set of contextual actions wanted, not an addition to those already on. With
// restingMode the overlays and the ROI of earlier work are removed as well, and the drawing mode
// is set back.
void userWidgets::Composition_SetUpScene(std::initializer_list<int> contextActions, bool restingMode)
{
    Scene* scene = mainWindow->GetScene();
    if (restingMode) {
        scene->RemoveOverlayItems();
        scene->ClearROI();
        scene->SetDrawingMode(0, 0, 99999);
    }
    // Everything is switched off first; otherwise actions enabled by an earlier panel would stay
    // available beside the listed ones.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : contextActions)
        mainWindow->MenuBar_EnableContextualAction(action, true);
}

// The box is created without a parent, so the caller must add it to a layout, whose widget then
// owns it. It is read-only because its text also serves as state: LColorToRGB_Reset reads it to
// tell whether a file name is shown.
QLineEdit* userWidgets::Composition_FileBox(int width, const QString& style)
{
    auto* box = new QLineEdit;
    box->setReadOnly(true);
    box->setFixedWidth(width);
    box->setStyleSheet(style);
    return box;
}

// ---- L + colour ----

namespace {

QDoubleSpinBox* ComposeBox(double minimum, double maximum, double step, double value, int decimals,
                           const char* style, bool tracking)
{
    QDoubleSpinBox* box =
        FilterPanel_DoubleSpinBox(QSize(60, 22), minimum, maximum, step, value, decimals, QLatin1String(style));
    // Without tracking, valueChanged waits for Enter or loss of focus while a number is typed.
    // That matters for gain, DX and DY, where each signal runs a whole composition: typing 12.5
    // gives one run and not one for each key.
    box->setKeyboardTracking(tracking);
    return box;
}

// The box is placed by coordinates in its parent, which owns it, and takes no part in a layout.
// Moving or widening one box therefore means checking its neighbours and the fixed window size by
// hand.
QGroupBox* PlacedBox(QWidget* parent, const QString& title, const QRect& rect)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(rect);
    return box;
}

}  // namespace

// The gain, DX and DY boxes must already exist when this is called. Adding them to the row hands
// them, and the new labels, to the widget that carries the layout.
void userWidgets::Composition_FillValuesRow(QHBoxLayout* row)
{
    row->addWidget(composeGain);
    row->addWidget(new QLabel(QStringLiteral("Gain")));
    row->addSpacing(35);
    row->addWidget(composeDx);
    row->addWidget(new QLabel(QStringLiteral("DX  ")));
    row->addWidget(composeDy);
    row->addWidget(new QLabel(QStringLiteral("DY")));
}

// The window is laid out by fixed rectangles inside 530 x 220. The controls get their start values
// before the signals are connected, so building the panel starts no calculation, and the work
// images are emptied at the end so that the next file counts as the first.
void userWidgets::CreateGUI_LColorToRGB()
{
    ScreenPlacement_Move(this, QPoint(800, 190));
    setFixedSize(530, 220);
    setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));
    setWindowTitle(QStringLiteral(" Conversion  L(RGB)  to  RGB "));
    foreignClose = [this] { LRGB2RGB_Exit(); };

    // Index 0 is the luminance and 1 the colour image, the same numbers that LColorToRGB_Load and
    // LColorToRGB_AffectImage use as position.
    composeFiles[0] = Composition_FileBox(300, QStringLiteral("color: black ; background-color: rgb(255, 255, 255)"));
    composeFiles[1] = Composition_FileBox(300, QStringLiteral("color: black; background-color: rgb(255, 235, 235)"));
    QGroupBox* files = PlacedBox(this, QStringLiteral(" FILES :      ( Luminance -> one channel ! ) "),
                                 QRect(10, 10, 320, 90));
    auto* filesColumn = new QVBoxLayout(files);
    // Narrow margins: the two name boxes need the box's whole height.
    filesColumn->setContentsMargins(6, 2, 6, 2);
    filesColumn->setSpacing(0);
    filesColumn->addWidget(composeFiles[0]);
    filesColumn->addSpacing(8);
    filesColumn->addWidget(composeFiles[1]);
    filesColumn->addSpacing(5);

    QPushButton* lum = new StandardButton(QStringLiteral("Lum"), 55, 20);
    QPushButton* rgb = new StandardButton(QStringLiteral("RGB"), 55, 20);
    QGroupBox* load = PlacedBox(this, QStringLiteral(" Load file "), QRect(340, 10, 95, 90));
    auto* loadColumn = new QVBoxLayout(load);
    loadColumn->addWidget(lum);
    loadColumn->addSpacing(4);
    loadColumn->addWidget(rgb);
    loadColumn->addSpacing(4);

    composeSave = new StandardButton(QStringLiteral("Save"), 55, 20);
    // Save stays off until LColorToRGB_Calculate has put a merged image into the stream.
    composeSave->setEnabled(false);
    QPushButton* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    QPushButton* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    // The minimum of 0.2 keeps the step above zero, so the sign comes from the arrow alone. One
    // decimal matches DX and DY, so a step is not rounded when it is added to them.
    composeStep = ComposeBox(0.2, 9999.9, 1.0, 0.2, 1, "background-color: white;", true);
    QGroupBox* buttons = PlacedBox(this, QString(), QRect(445, 10, 80, 200));
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addWidget(composeSave);
    buttonColumn->addWidget(reset);
    buttonColumn->addWidget(exit);
    buttonColumn->addSpacing(43);
    buttonColumn->addWidget(new QLabel(QStringLiteral("Step DX DY")));
    buttonColumn->addWidget(composeStep);

    composeGain = ComposeBox(0.0, 99.99, 0.02, 1.0, 2, "background-color: rgb(230, 230, 230);", false);
    composeDx = ComposeBox(-9999.0, 9999.0, 0.2, 0.0, 1, "background-color: rgb(255, 255, 255);", false);
    composeDy = ComposeBox(-9999.0, 9999.0, 0.2, 0.0, 1, "background-color: rgb(255, 255, 255);", false);
    QGroupBox* values = PlacedBox(this, QStringLiteral(" Gain                                       Move Luminance ( fine )"),
                                  QRect(10, 150, 320, 60));
    auto* valuesRow = new QHBoxLayout(values);
    Composition_FillValuesRow(valuesRow);

    composeMovePad = PlacedBox(this, QStringLiteral("   Move DX DY "), QRect(340, 110, 95, 100));
    const MovePadButtons pad = FilterPanel_MovePad(composeMovePad);

    connect(lum, &QPushButton::clicked, this, &userWidgets::LColorToRGB_LoadLum);
    connect(rgb, &QPushButton::clicked, this, &userWidgets::LColorToRGB_LoadRGB);
    connect(composeSave, &QPushButton::clicked, this, &userWidgets::LColorToRGB_Save);
    connect(reset, &QPushButton::clicked, this, &userWidgets::LColorToRGB_Reset);
    connect(exit, &QPushButton::clicked, this, &userWidgets::LColorToRGB_Exit);
    // Each of these three changes the result, so each runs the calculation. The step box is left
    // out because its value has no effect until an arrow reads it.
    for (QDoubleSpinBox* box : {composeGain, composeDx, composeDy})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &userWidgets::LColorToRGB_Calculate);
    connect(pad.up, &QPushButton::clicked, this, &userWidgets::LColorToRGB_ButtonMoveChannelUp);
    connect(pad.down, &QPushButton::clicked, this, &userWidgets::LColorToRGB_ButtonMoveChannelDown);
    connect(pad.left, &QPushButton::clicked, this, &userWidgets::LColorToRGB_ButtonMoveChannelLeft);
    connect(pad.right, &QPushButton::clicked, this, &userWidgets::LColorToRGB_ButtonMoveChannelRight);
    connect(pad.zero, &QPushButton::clicked, this, &userWidgets::LColorToRGB_ButtonMoveChannelReset);

    Composition_SetUpScene({ContextAction_Histogram, ContextAction_ZoomRoi, ContextAction_CenterView}, true);
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    // Leftover images would make LColorToRGB_TestWhichFilesAreLoaded report files that the empty
    // name boxes do not show, and a new file would be compared with them.
    firstWorkImage.release();
    secondWorkImage.release();
    for (cv::Mat& plane : planes)
        plane.release();
}

// Passing the Mat by value copies its header and shares the pixels, so storing it is cheap. Any
// position but 0 or 1 is ignored, which also keeps the index into composeFiles in range.
void userWidgets::LColorToRGB_AffectImage(cv::Mat image, int position, QString fileName)
{
    if (position != 0 && position != 1)
        return;
    (position == 0 ? firstWorkImage : secondWorkImage) = image;
    composeFiles[position]->setText(QFileInfo(fileName).fileName());
}

bool userWidgets::LColorToRGB_CompatibilitySizeAndDepth(cv::Mat image)
{
    return HoldsPixels(image) && CompatibilitySizeAndDepth_Mat(image);
}

// Position 0 loads the luminance and 1 the colour image. The file is held in a local Mat until its
// channels, size and depth have passed, so a refused file leaves the work images and the names as
// they were.
void userWidgets::LColorToRGB_Load(int position)
{
    cv::Mat image;
    QString name;
    if (!mainWindow->GetFrameFromFileFromDisk_Dialog_WithNoSettings(image, name)) {
        TextDisplay_MainWindow(QStringLiteral("File not loaded !"));
        return;
    }
    const bool luminance = position == 0;
    if (!luminance)
        mainWindow->GetVisu()->SetVisuLevelsForMat(image);
    mainWindow->DefaultDir_ModifyIfRequired(name);
    // The luminance may have one channel only. The colour image needs exactly three, so a grey
    // image and one with a fourth channel are both refused.
    if (luminance ? image.channels() > 1 : image.channels() != 3) {
        TextDisplay_MainWindow(luminance ? QStringLiteral("ERROR : load a monochrome image !")
                                         : QStringLiteral("ERROR : load RGB image !"));
        return;
    }
    // This has to be read before the image is stored, since storing changes the answer. It is used
    // twice: the first file has nothing to be compared with and nothing to be combined with.
    // Reloading the luminance while it is the only file does reach the calculation, which stops
    // there because the mask is 1 and not 3.
    const bool first = LColorToRGB_TestWhichFilesAreLoaded() == 0;
    if (!first && !LColorToRGB_CompatibilitySizeAndDepth(image)) {
        TextDisplay_MainWindow(QStringLiteral("ERROR : size or depth are different !"));
        return;
    }
    LColorToRGB_AffectImage(image, position, name);
    if (!first)
        LColorToRGB_Calculate();
}

void userWidgets::LColorToRGB_LoadLum()
{
    LColorToRGB_Load(0);
}

void userWidgets::LColorToRGB_LoadRGB()
{
    LColorToRGB_Load(1);
}

// Each run starts again from the two work images, so changes do not add up: moving DX from 1.0 to
// 2.0 shifts the luminance by 2.0, not 3.0. Save is turned off first and comes back only when the
// run has succeeded.
void userWidgets::LColorToRGB_Calculate()
{
    composeSave->setEnabled(false);
    if (LColorToRGB_TestWhichFilesAreLoaded() != 3)
        return;
    try {
        WaitCursor wait;
        const cv::Mat luminance =
            Calculate::Compose_LuminanceAsL(firstWorkImage, composeGain->value(), composeDx->value(), composeDy->value());
        // The split has to be repeated on each run, because the previous one replaced planes[0] by
        // its own luminance.
        if (!Calculate::ColorSpace_Split(secondWorkImage, planes)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR_1"));
            return;
        }
        // Only the lightness plane is exchanged; planes 1 and 2 keep the colour of the second
        // image.
        planes[0] = luminance;
        cv::Mat merged;
        // The depth of the luminance can stand for both images, since loading refuses a second
        // file of another depth. Anything that is not 8-bit takes the 16-bit code.
        const int code = firstWorkImage.depth() == CV_8U ? Calculate::MergeCode_8U : Calculate::MergeCode_16U;
        if (!Calculate::ColorSpace_Merge(planes[0], planes[1], planes[2], merged, code)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR_2"));
            return;
        }
        // The result must be in the stream before the next call, which displays what it finds
        // there.
        mainWindow->GetOpenedStream()->currentImage = merged;
        Composition_ShowCurrent(false);
        ++compositionRuns;
        composeSave->setEnabled(true);
    } catch (const std::exception&) {
        // OpenCV's exceptions derive from std::exception and end up here. Both work images are
        // dropped, so later changes of gain or DX stop at the test for 3 until files are loaded
        // again. The WaitCursor belongs to the try block and is already destroyed when the message
        // appears.
        composeSave->setEnabled(false);
        firstWorkImage.release();
        secondWorkImage.release();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in LColorToRGB_Calculate "),
                                        QMessageBox::Critical);
    }
}

// Image rows count downwards, so moving up lowers DY: from 0.0 with a step of 0.2 it becomes -0.2.
// The calculation is not called here, because setValue emits valueChanged, which is connected to
// it.
void userWidgets::LColorToRGB_ButtonMoveChannelUp()
{
    composeDy->setValue(composeDy->value() - composeStep->value());
}

// setValue holds the sum within the box's range. At 9999.0 a further click leaves the value
// unchanged, so no signal is sent and no calculation runs.
void userWidgets::LColorToRGB_ButtonMoveChannelDown()
{
    composeDy->setValue(composeDy->value() + composeStep->value());
}

// Columns count from the left, so this direction lowers DX, and the changed value starts the
// calculation as with the other arrows.
void userWidgets::LColorToRGB_ButtonMoveChannelLeft()
{
    composeDx->setValue(composeDx->value() - composeStep->value());
}

void userWidgets::LColorToRGB_ButtonMoveChannelRight()
{
    composeDx->setValue(composeDx->value() + composeStep->value());
}

// Both boxes are set through SetQuietly and the calculation is then called once, instead of once
// for each box.
void userWidgets::LColorToRGB_ButtonMoveChannelReset()
{
    SetQuietly(composeDx, 0.0);
    SetQuietly(composeDy, 0.0);
    LColorToRGB_Calculate();
}

// Only the answer 1 goes on. After a failed save (-1) or a no (0) the panel stays open with its
// images.
void userWidgets::Composition_SaveCloseAndOpen(const QString& fixedName, const QString& title)
{
    QString chosen;
    if (Composition_SaveAndAsk(mainWindow->GetOpenedStream()->currentImage, fixedName, title,
                               QStringLiteral("Load your saved file ?\n"), chosen) != 1)
        return;
    // The pointer is copied to a local, as chosen already is, so that the last call reads no
    // member of the panel after close().
    MainWindow* window = mainWindow;
    // With the handler left in place, closing could take the way of the Exit button, which also
    // closes the loaded file. Here the saved file is to be opened next.
    foreignClose = nullptr;
    close();
    window->GetDisplayOneFileFromDisk(chosen);
}

void userWidgets::LColorToRGB_Save()
{
    Composition_SaveCloseAndOpen(QStringLiteral("/outRGB.png"), QStringLiteral(" Saved file "));
}

// The parameters return to their start in any case, while the files are unloaded only after a yes.
void userWidgets::LColorToRGB_Reset()
{
    // With both name boxes empty there is nothing to unload, and the short-circuit skips the
    // question.
    if ((!composeFiles[0]->text().isEmpty() || !composeFiles[1]->text().isEmpty()) && Composition_AskUnload(this)) {
        firstWorkImage.release();
        secondWorkImage.release();
        for (cv::Mat& plane : planes)
            plane.release();
        mainWindow->CloseAnyFileLoaded();
        composeFiles[0]->clear();
        composeFiles[1]->clear();
    }
    SetQuietly(composeGain, 1.0);
    SetQuietly(composeDx, 0.0);
    SetQuietly(composeDy, 0.0);
    SetQuietly(composeStep, 5.0);
    mainWindow->GetScene()->ResetScene();
    // The old result is dropped before the calculation. If both files were kept, the next call
    // puts a fresh composition in its place; otherwise it only turns Save off and returns.
    mainWindow->GetOpenedStream()->currentImage.release();
    LColorToRGB_Calculate();
}

void userWidgets::LColorToRGB_Exit()
{
    LRGB2RGB_Exit();
}
