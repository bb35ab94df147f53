// The L+R+G+B composition: three one-channel colour layers and an optional
// luminance, each with its own shift and gain, set one layer at a time.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <opencv2/core.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Compose.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// The values index composeLayers, composeFiles, layerShift, layerGain and kLayerStyles, so their
// order is fixed: reordering them would pair a layer with another layer's controls. The planes
// array runs the other way and is reached as planes[2 - layer].
enum Layer { Red = 0, Green = 1, Blue = 2, Luminance = 3 };

// The spin boxes' colours while a layer is selected: DX and DY, then gain.
const char* const kLayerStyles[4][2] = {
    {"color: black ; background-color: rgb(255, 230, 230)", "color: black ; background-color: rgb(255, 200, 200)"},
    {"color: black ; background-color: rgb(230, 255, 230)", "color: black ; background-color: rgb(200, 255, 200)"},
    {"color: black ; background-color: rgb(220, 220, 255)", "color: black ; background-color: rgb(200, 200, 255)"},
    {"color: black ; background-color: rgb(255, 255, 255)", "color: black ; background-color: rgb(235, 235, 235)"},
};

QGroupBox* SizedBox(const QString& title, int width, int height)
{
    auto* box = new QGroupBox(title);
    box->setFixedSize(width, height);
    return box;
}

}  // namespace

// The colour layers are kept blue, green, red in planes; the luminance in
// firstWorkImage.
static cv::Mat& LayerImage(userWidgets* panel, int position)
{
    // Luminance is tested first because 2 - 3 would index planes at -1. For the colours, Red (0)
    // gives planes[2] and Blue (2) gives planes[0], the blue, green, red order that OpenCV expects
    // in a colour image.
    return position == Luminance ? panel->firstWorkImage : panel->planes[2 - position];
}

// Builds the controls first, connects them next, then sets up the scene and the neutral shift and
// gain of the four layers. As the connections come after the starting values, building the panel
// starts no composition.
void userWidgets::CreateGUI_LRGB2RGB()
{
    ScreenPlacement_Move(this, QPoint(800, 190));
    setFixedSize(530, 270);
    setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));
    setWindowTitle(QStringLiteral(" Conversion  ( L ) / R.G.B.  to  RGB "));
    // Keeps the same way out as the Exit button, so both close paths run LRGB2RGB_Exit.
    foreignClose = [this] { LRGB2RGB_Exit(); };

    const char* const fileStyles[4] = {"color: black ; background-color: rgb(255, 235, 235)",
                                       "color: black; background-color: rgb(235, 255, 235)",
                                       "color: black; background-color: rgb(235, 235, 255)",
                                       "background-color: rgb(235, 235, 235);"};
    QGroupBox* files = SizedBox(QStringLiteral(" Files "), 320, 140);
    auto* filesColumn = new QVBoxLayout(files);
    for (int i = 0; i < 4; ++i) {
        composeFiles[i] = Composition_FileBox(300, QLatin1String(fileStyles[i]));
        filesColumn->addWidget(composeFiles[i]);
    }

    QGroupBox* channels = SizedBox(QStringLiteral("Channel file"), 100, 140);
    auto* channelColumn = new QVBoxLayout(channels);
    // "LUMINANCE" needs nearly the box's whole width.
    channelColumn->setContentsMargins(5, 6, 2, 6);
    const char* const names[4] = {"Red", "Green", "Blue", "LUMINANCE"};
    for (int i = 0; i < 4; ++i) {
        // The layout makes the four radio buttons children of one box, and Qt keeps sibling radio
        // buttons exclusive. LRGB2RGB_TestWhichLayerSelected relies on this when it stops at the
        // first checked one.
        composeLayers[i] = new ClassQRadioButton(QLatin1String(names[i]));
        channelColumn->addWidget(composeLayers[i]);
    }
    composeLayers[Red]->setChecked(true);

    composeSave = new StandardButton(QStringLiteral("Save"), 55, 20);
    composeSave->setEnabled(false);
    QPushButton* loadFile = new StandardButton(QStringLiteral("LoadFile"), 55, 20);
    QPushButton* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    QPushButton* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    // Without a focus policy a click on a button leaves the keyboard focus where it was, for
    // instance in the spin box being edited.
    for (QPushButton* button : {composeSave, loadFile, reset, exit})
        button->setFocusPolicy(Qt::NoFocus);
    composeStep = FilterPanel_DoubleSpinBox(QSize(60, 22), 0.1, 9999.9, 1.0, 0.2, 1,
                                            QStringLiteral("background-color: white;"));
    QGroupBox* buttons = SizedBox(QString(), 80, 248);
    auto* buttonColumn = new QVBoxLayout(buttons);
    buttonColumn->addSpacing(15);
    for (QPushButton* button : {composeSave, loadFile, reset, exit})
        buttonColumn->addWidget(button);
    buttonColumn->addSpacing(65);
    buttonColumn->addWidget(new QLabel(QStringLiteral("Step DX DY")));
    buttonColumn->addWidget(composeStep);
    buttonColumn->addStretch();

    composeUseLuminance = new ClassQCheckBox(QStringLiteral(" Use LUMINANCE  ( optional )  "));
    QGroupBox* option = SizedBox(QString(), 320, 40);
    FilterPanel_RowLayout(option)->addWidget(composeUseLuminance);

    composeGain = FilterPanel_DoubleSpinBox(QSize(60, 22), 0.0, 99.99, 0.01, 1.0, 2,
                                            QStringLiteral("background-color: rgb(255, 210, 210);"));
    composeDx = FilterPanel_DoubleSpinBox(QSize(60, 22), -9999.0, 9999.0, 0.2, 0.0, 1,
                                          QStringLiteral("background-color: rgb(255, 235, 235);"));
    composeDy = FilterPanel_DoubleSpinBox(QSize(60, 22), -9999.0, 9999.0, 0.2, 0.0, 1,
                                          QStringLiteral("background-color: rgb(255, 235, 235);"));
    // With tracking on, typing in DY emits valueChanged at each keystroke that changes the value,
    // and so recomposes while the user types.
    composeDy->setKeyboardTracking(true);
    QGroupBox* values =
        SizedBox(QStringLiteral(" Gain                                          Move channel ( fine )"), 320, 50);
    QHBoxLayout* valuesRow = FilterPanel_RowLayout(values);
    Composition_FillValuesRow(valuesRow);

    composeMovePad = SizedBox(QStringLiteral("    Move Dx Dy "), 100, 100);
    const MovePadButtons pad = FilterPanel_MovePad(composeMovePad);

    FilterPanel_MoveGrid(this, files, channels, buttons, option, composeMovePad, values);

    connect(loadFile, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_LoadFile);
    // The signal is released, not toggled: a setChecked from code does not emit it, so
    // LRGB2RGB_LuminanceOrNot and LRGB2RGB_Reset can select a layer without running
    // LRGB2RGB_ChannelSelected.
    for (QRadioButton* layer : composeLayers)
        connect(layer, &QRadioButton::released, this, &userWidgets::LRGB2RGB_ChannelSelected);
    // One slot serves the three boxes, since it reads all of them and stores them for the selected
    // layer, whichever box changed.
    for (QDoubleSpinBox* box : {composeDx, composeDy, composeGain})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &userWidgets::LRGB2RGB_ChangedDxDyGain);
    connect(composeUseLuminance, &QCheckBox::released, this, &userWidgets::LRGB2RGB_LuminanceOrNot);
    connect(pad.up, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_ButtonMoveChannelUp);
    connect(pad.down, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_ButtonMoveChannelDown);
    connect(pad.left, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_ButtonMoveChannelLeft);
    connect(pad.right, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_ButtonMoveChannelRight);
    connect(pad.zero, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_ButtonMoveChannelReset);
    connect(composeSave, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_Save);
    connect(reset, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_Reset);
    connect(exit, &QPushButton::clicked, this, &userWidgets::LRGB2RGB_Exit);

    Composition_SetUpScene({ContextAction_Histogram, ContextAction_ZoomRoi, ContextAction_CenterView}, true);
    // Gain 1 and shift (0, 0) are the neutral state; LRGB2RGB_Reset returns to the same values.
    for (int i = 0; i < 4; ++i) {
        layerGain[i] = 1.0;
        layerShift[i] = QPointF();
    }
}

// Returns a bit mask in the order of planes, not of Layer: 1 for blue, 2 for green, 4 for red, 8
// for the luminance. With red and luminance loaded the result is 4 | 8 = 12; 0 means that no layer
// holds an image.
int userWidgets::LRGB2RGB_TestWhichFilesAreLoaded()
{
    return (HoldsPixels(planes[0]) ? 1 : 0) | (HoldsPixels(planes[1]) ? 2 : 0) | (HoldsPixels(planes[2]) ? 4 : 0) |
           (HoldsPixels(firstWorkImage) ? 8 : 0);
}

int userWidgets::LRGB2RGB_TestWhichLayerSelected()
{
    for (int i = 0; i < 4; ++i)
        if (composeLayers[i]->isChecked())
            return i;
    // Callers must expect -1: the slots test for layer >= 0, and LRGB2RGB_AffectLayer refuses
    // positions outside the enum.
    return -1;
}

// The luminance when loaded, else the first loaded of blue, green, red.
static const cv::Mat* ReferenceLayer(userWidgets* panel)
{
    // A loaded luminance is the reference even while its check box is off, so a new colour layer
    // has to match it in either case.
    if (!panel->firstWorkImage.empty())
        return &panel->firstWorkImage;
    for (const cv::Mat& plane : panel->planes)
        if (!plane.empty())
            return &plane;
    return nullptr;
}

// An empty (0, 0) size stands for "nothing loaded", which LRGB2RGB_TestCompatibiltyOfMat reads as
// no constraint on the size.
cv::Size userWidgets::LRGB2RGB_SizeOfMats()
{
    const cv::Mat* reference = ReferenceLayer(this);
    return reference ? reference->size() : cv::Size(0, 0);
}

// The answer for "nothing loaded" is -1 and not 0, because 0 is a real depth in OpenCV: CV_8U.
int userWidgets::LRGB2RGB_DepthOfMats()
{
    const cv::Mat* reference = ReferenceLayer(this);
    return reference ? reference->depth() : -1;
}

// Comparing with a single reference is enough, because each layer added after the first has passed
// this same test. Passing the cv::Mat by value copies its header, not its pixels. The layer about
// to be replaced counts too: with just an 8-bit red loaded, a 16-bit red is refused until the
// files are unloaded.
bool userWidgets::LRGB2RGB_TestCompatibiltyOfMat(cv::Mat image)
{
    const cv::Size size = LRGB2RGB_SizeOfMats();
    if (size != cv::Size(0, 0) && (image.cols != size.width || image.rows != size.height))
        return false;
    const int depth = LRGB2RGB_DepthOfMats();
    return depth == -1 || depth == image.depth();
}

bool userWidgets::LRGB2RGB_TestIfCalculationPossible()
{
    const int loaded = LRGB2RGB_TestWhichFilesAreLoaded();
    // The low three bits are the colours, and all are needed: a mask of 7 is enough without
    // luminance, while with the box checked it must be 15. Mask 14 fails either way, as blue is
    // absent.
    return (loaded & 7) == 7 && (!composeUseLuminance->isChecked() || (loaded & 8));
}

void userWidgets::LRGB2RGB_AffectLayer(cv::Mat image, int position, QString fileName)
{
    // Stops the -1 of "no layer selected" before it is used as an index.
    if (position < Red || position > Luminance)
        return;
    // The assignment shares the pixels with the caller's image; it makes no copy.
    LayerImage(this, position) = image;
    composeFiles[position]->setText(QFileInfo(fileName).fileName());
    // A new luminance refreshes the colours, the enabled state and the selected layer according to
    // the check box. LRGB2RGB_LuminanceOrNot also ends in a calculation, so firstWorkImage has to
    // be set before it.
    if (position == Luminance) {
        const QSignalBlocker blocker(composeUseLuminance);
        LRGB2RGB_LuminanceOrNot();
    }
}

void userWidgets::LRGB2RGB_LoadFile()
{
    // The target layer is fixed before the dialog opens, so the file goes to the layer that was
    // selected when the button was clicked.
    const int position = LRGB2RGB_TestWhichLayerSelected();
    mainWindow->TextDisplayClear();
    // The file is read into locals: a failed or cancelled dialog, or an image refused below,
    // leaves the layers already loaded as they were.
    cv::Mat image;
    QString name;
    if (!mainWindow->GetFrameFromFileFromDisk_Dialog_WithNoSettings(image, name))
        return;
    mainWindow->GetVisu()->SetVisuLevelsForMat(image);
    mainWindow->DefaultDir_ModifyIfRequired(name);
    // Each layer must have one channel, so that merging three of them in LRGB2RGB_Calculate gives
    // exactly three channels.
    if (image.channels() > 1) {
        TextDisplay_MainWindow(QStringLiteral("ERROR : image not monochrome !"));
        return;
    }
    // The first file has nothing to be compared with, and one layer cannot make a composition, so
    // the test and the calculation are skipped.
    if (LRGB2RGB_TestWhichFilesAreLoaded() == 0) {
        LRGB2RGB_AffectLayer(image, position, name);
        return;
    }
    if (!LRGB2RGB_TestCompatibiltyOfMat(image)) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :  size or depth are different !"));
        TextDisplay_MainWindow(
            QStringLiteral("TIP :  for file size adjustment : use  ' Working Area '  in Geometry menu "));
        return;
    }
    LRGB2RGB_AffectLayer(image, position, name);
    // Returns at once, without a message, until the needed layers are all there; the last one
    // loaded is what brings up the first composition.
    LRGB2RGB_Calculate();
}

// The DX, DY and gain boxes are shared by the four layers, so selecting a layer shows its stored
// values in them. The image does not change, hence no calculation.
void userWidgets::LRGB2RGB_ChannelSelected()
{
    const int layer = LRGB2RGB_TestWhichLayerSelected();
    if (layer >= 0) {
        for (QDoubleSpinBox* box : {composeDx, composeDy})
            box->setStyleSheet(QLatin1String(kLayerStyles[layer][0]));
        composeGain->setStyleSheet(QLatin1String(kLayerStyles[layer][1]));
        // These must not emit. Going from a red shift of (3, 2) to a blue of (0, 0), a signal from
        // DX would run LRGB2RGB_ChangedDxDyGain while DY and gain still show red, and would store
        // (0, 2) and red's gain for blue.
        SetQuietly(composeDx, layerShift[layer].x());
        SetQuietly(composeDy, layerShift[layer].y());
        SetQuietly(composeGain, layerGain[layer]);
    }
    composeSave->setEnabled(false);
}

void userWidgets::LRGB2RGB_ChangedDxDyGain()
{
    const int layer = LRGB2RGB_TestWhichLayerSelected();
    if (layer >= 0) {
        layerShift[layer] = QPointF(composeDx->value(), composeDy->value());
        layerGain[layer] = composeGain->value();
    }
    // Save goes off before the calculation, not after: LRGB2RGB_Calculate turns it on again when
    // it succeeds, and an early return leaves it off.
    composeSave->setEnabled(false);
    LRGB2RGB_Calculate();
}

void userWidgets::LRGB2RGB_LuminanceOrNot()
{
    const QSignalBlocker redBlocker(composeLayers[Red]);
    const QSignalBlocker luminanceBlocker(composeLayers[Luminance]);
    if (composeUseLuminance->isChecked()) {
        for (QWidget* widget : {static_cast<QWidget*>(composeDx), static_cast<QWidget*>(composeDy),
                                static_cast<QWidget*>(composeGain), static_cast<QWidget*>(composeFiles[Luminance])})
            widget->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        composeFiles[Luminance]->setEnabled(true);
        composeGain->setEnabled(true);
        composeLayers[Luminance]->setChecked(true);
    } else {
        // Only the controls change here. The luminance stays in firstWorkImage, so checking the
        // box again uses it without another load.
        composeFiles[Luminance]->setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
        composeFiles[Luminance]->setEnabled(false);
        for (QDoubleSpinBox* box : {composeDx, composeDy, composeGain})
            box->setStyleSheet(QStringLiteral("background-color: rgb(255, 230, 230);"));
        composeLayers[Red]->setChecked(true);
    }
    composeSave->setEnabled(false);
    LRGB2RGB_Calculate();
}

// Up lowers DY because image rows are counted downwards: with DY at 1.0 and a step of 0.2 it
// becomes 0.8. The slot only changes the box; its valueChanged then stores the shift and
// recomposes. At the end of the range setValue clamps, and an unchanged value emits nothing.
void userWidgets::LRGB2RGB_ButtonMoveChannelUp()
{
    composeDy->setValue(composeDy->value() - composeStep->value());
    composeSave->setEnabled(false);
}

void userWidgets::LRGB2RGB_ButtonMoveChannelDown()
{
    composeDy->setValue(composeDy->value() + composeStep->value());
    composeSave->setEnabled(false);
}

// Columns grow to the right, so left lowers DX; storing and recomposing follow from the box's
// signal as for the vertical moves.
void userWidgets::LRGB2RGB_ButtonMoveChannelLeft()
{
    composeDx->setValue(composeDx->value() - composeStep->value());
    composeSave->setEnabled(false);
}

void userWidgets::LRGB2RGB_ButtonMoveChannelRight()
{
    composeDx->setValue(composeDx->value() + composeStep->value());
    composeSave->setEnabled(false);
}

// Both boxes are cleared quietly and the slot is then called once by hand, which gives one
// composition instead of one per box. The gain is read back from its box and so is kept.
void userWidgets::LRGB2RGB_ButtonMoveChannelReset()
{
    SetQuietly(composeDx, 0.0);
    SetQuietly(composeDy, 0.0);
    LRGB2RGB_ChangedDxDyGain();
    composeSave->setEnabled(false);
}

// Shifts and scales each colour, merges them, and converts with the luminance if asked. Results go
// to shiftedLayers and not back into planes, so each run starts from the loaded files and
// successive shifts do not add up.
void userWidgets::LRGB2RGB_Calculate()
{
    if (!LRGB2RGB_TestIfCalculationPossible())
        return;
    // OpenCV's cv::Exception derives from std::exception, so a failure in the shifts, the merge or
    // the conversion ends in the message below and does not escape from the slot.
    try {
        WaitCursor wait;
        // Shifts and gains are indexed red first but the planes blue first: red reads
        // layerShift[0] and planes[2].
        for (int layer : {Red, Green, Blue})
            shiftedLayers[2 - layer] = Calculate::Compose_ShiftAndGain(
                planes[2 - layer], layerShift[layer].x(), layerShift[layer].y(), layerGain[layer]);
        cv::Mat composed;
        // Only the first three entries are merged, as blue, green, red; the fourth belongs to the
        // luminance. cv::merge needs equal sizes and depths, which the test at loading provides.
        cv::merge(shiftedLayers, 3, composed);
        if (composeUseLuminance->isChecked() && !firstWorkImage.empty()) {
            // The luminance is only shifted at this point; its gain goes to the conversion as a
            // parameter.
            shiftedLayers[3] =
                Calculate::TranslateMat(firstWorkImage, layerShift[Luminance].x(), layerShift[Luminance].y());
            cv::Mat withLuminance;
            if (!Calculate::ConversionLRGB_RGB(shiftedLayers[3], composed, withLuminance, layerGain[Luminance])) {
                TextDisplay_MainWindow(QStringLiteral("ERROR : ConversionLRGB_RGB "));
                return;
            }
            composed = withLuminance;
        }
        // Assigned once everything has succeeded, so a failed conversion leaves the previous
        // composition in the stream.
        mainWindow->GetOpenedStream()->currentImage = composed;
        Composition_ShowCurrent(false);
        ++compositionRuns;
        composeSave->setEnabled(true);
    } catch (const std::exception&) {
        // The wait cursor went with its scope.
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in LRGB2RGB_Calculate "),
                                        QMessageBox::Critical);
        composeSave->setEnabled(false);
    }
}

void userWidgets::LRGB2RGB_Save()
{
    Composition_SaveCloseAndOpen(QStringLiteral("/output.png"), QStringLiteral(" Saved L/RGB file "));
}

// Returns shifts, gains and step to their defaults, and unloads the files only if the user agrees.
// If they are kept, the last call composes them again with neutral values.
void userWidgets::LRGB2RGB_Reset()
{
    bool named = false;
    for (QLineEdit* box : composeFiles)
        named = named || !box->text().isEmpty();
    // The && keeps the question from being asked when no file box holds a name.
    const bool unload = named && Composition_AskUnload(this);
    mainWindow->GetScene()->ResetScene();
    mainWindow->GetOpenedStream()->currentImage.release();
    if (unload) {
        firstWorkImage.release();
        for (cv::Mat& plane : planes)
            plane.release();
        for (cv::Mat& layer : shiftedLayers)
            layer.release();
        mainWindow->CloseAnyFileLoaded();
        for (QLineEdit* box : composeFiles)
            box->clear();
        composeFiles[Luminance]->setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));
        CheckQuietly(composeUseLuminance, false);
    }
    CheckQuietly(composeLayers[Red], true);
    SetQuietly(composeGain, 1.0);
    SetQuietly(composeDx, 0.0);
    SetQuietly(composeDy, 0.0);
    // No slot of this panel is connected to the step box, so it needs no quiet setting.
    composeStep->setValue(5.0);
    composeSave->setEnabled(false);
    // The stored values must be neutral before LRGB2RGB_Calculate, which reads these arrays and
    // not the spin boxes.
    for (int i = 0; i < 4; ++i) {
        layerGain[i] = 1.0;
        layerShift[i] = QPointF();
    }
    // After an unload the mask is 0 and this returns at once, leaving the stream's image empty and
    // Save off.
    LRGB2RGB_Calculate();
}
