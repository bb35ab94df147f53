// Two-image alignment by hand: the IMAGE is turned and shifted onto the REF
// while difference views show the match, then saved in its own colours.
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
#include <QRadioButton>
#include <QVBoxLayout>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Compose.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Lets the user turn and shift one image by hand until it lies on a fixed reference, then saves
// the moved image. Loading fills secondWorkImage (REF) and firstWorkImage (IMAGE), turned to grey
// if they were RGB, while initialImage keeps IMAGE as read. A new angle, DX, DY or view other than
// REF goes through Align2Images_Calculate, which moves the grey IMAGE and shows it alone or
// against REF. Saving repeats that move on initialImage, so the colours survive. Calculate does
// nothing until both images are present, and its success is what enables Save, the move pad and
// the offset boxes.
const char* const kAlignGroup = "background-color: rgb(210, 210, 210);";

// The box is returned without a parent, so the caller has to put it into a layout, which then
// adopts it. The fixed size means that the contents have to fit the given width and height.
QGroupBox* AlignBox(const QString& title, int width, int height, const char* style = kAlignGroup)
{
    auto* box = new QGroupBox(title);
    box->setFixedSize(width, height);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

// Shared by ViewREF and Calculate, so the grid keeps one colour when the user switches between REF
// and the moved views.
const QColor kGridColour(255, 10, 255);

}  // namespace

// Builds the controls, connects them, and only then empties the image slots and sets up the scene.
// The boxes get their start values before any connection exists, so building the panel starts no
// calculation.
void userWidgets::CreateGUI_Align2Images()
{
    mainWindow->TextDisplayClear();
    ScreenPlacement_Move(this, QPoint(750, 190));
    setFixedSize(560, 225);
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    setWindowTitle(QStringLiteral(" Align-Rotate 2 images"));
    // Closing from elsewhere takes the same way out as the Exit button, since both end in
    // LRGB2RGB_Exit.
    foreignClose = [this] { LRGB2RGB_Exit(); };

    composeFiles[0] = Composition_FileBox(300, QStringLiteral("color: black; background-color: rgb(255, 235, 235)"));
    composeFiles[1] = Composition_FileBox(300, QStringLiteral("color: black ; background-color: rgb(235, 235, 255)"));
    QGroupBox* files = AlignBox(QStringLiteral(" REF :    not moved"), 350, 95);
    auto* filesColumn = new QVBoxLayout(files);
    // Narrow margins: two name boxes and a caption fill the box's height.
    filesColumn->setContentsMargins(6, 2, 6, 2);
    filesColumn->setSpacing(2);
    filesColumn->addWidget(composeFiles[0]);
    filesColumn->addWidget(new QLabel(QStringLiteral("IMAGE :   to translate and rotate ! ")));
    filesColumn->addWidget(composeFiles[1]);

    QPushButton* loadRef = new StandardButton(QStringLiteral("REF"), 55, 20);
    SetStyleButton_Standard(loadRef, 255, 0, 0);
    QPushButton* loadImage = new StandardButton(QStringLiteral("IMAGE"), 55, 20);
    SetStyleButton_Standard(loadImage, 0, 0, 255);
    QGroupBox* loads = AlignBox(QString(), 100, 95);
    auto* loadColumn = new QVBoxLayout(loads);
    loadColumn->addSpacing(15);
    loadColumn->addWidget(loadRef);
    loadColumn->addSpacing(17);
    loadColumn->addWidget(loadImage);
    loadColumn->addStretch();

    composeSave = new StandardButton(QStringLiteral("Save"), 55, 20);
    // Save stays off until Align2Images_Calculate has shown a moved image, because only then do
    // the box values describe an alignment the user has seen.
    composeSave->setEnabled(false);
    QPushButton* clearAll = new StandardButton(QStringLiteral("Clear All"), 55, 20);
    QPushButton* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    // Without a focus policy these buttons leave the keyboard focus where it was, for example in
    // the spin box being edited.
    for (QPushButton* button : {composeSave, clearAll, exit})
        button->setFocusPolicy(Qt::NoFocus);
    // This step is used by the move pad only. The arrows of the DX and DY boxes keep their own
    // step of 0.2.
    composeStep = FilterPanel_DoubleSpinBox(QSize(60, 22), 0.2, 900.0, 0.2, 0.2, 1,
                                            QStringLiteral("background-color: rgb(235, 235, 255);"));
    // Feeds the arrows of the angle box through Align2Images_SetStepAngle, which runs when this
    // value changes.
    alignStepAngle = FilterPanel_DoubleSpinBox(QSize(60, 22), 0.2, 900.0, 0.2, 0.2, 1,
                                               QStringLiteral("background-color: rgb(210, 210, 255);"));
    QGroupBox* buttons = AlignBox(QString(), 80, 202);
    auto* buttonColumn = new QVBoxLayout(buttons);
    for (QPushButton* button : {composeSave, clearAll, exit})
        buttonColumn->addWidget(button);
    buttonColumn->addSpacing(26);
    buttonColumn->addWidget(new QLabel(QStringLiteral("Step DX DY")));
    buttonColumn->addWidget(composeStep);
    buttonColumn->addSpacing(36);
    buttonColumn->addWidget(new QLabel(QStringLiteral("Step Angle")));
    buttonColumn->addWidget(alignStepAngle);

    QGroupBox* views = AlignBox(
        QStringLiteral("                   <---------------------   View Alignment  ---------------------> "), 350, 55);
    QHBoxLayout* viewRow = FilterPanel_RowLayout(views);
    viewRow->setSpacing(2);
    // The order is a contract with Align2Images_Calculate: index 0 is REF, shown by ViewREF, and
    // index i from 1 to 5 stands for calculated view i - 1. Moving a name without moving its view
    // number would show the wrong picture.
    const char* const viewNames[6] = {"REF", "IMAGE", "Drgb", "Drgb", "Diff6x", "Diff2x"};
    for (int i = 0; i < 6; ++i) {
        alignViews[i] = new ClassQRadioButton(QLatin1String(viewNames[i]));
        viewRow->addWidget(alignViews[i]);
    }
    alignViews[1]->setChecked(true);

    // The angle stays short of a quarter turn either way, and zero means not turned.
    alignAngle = FilterPanel_DoubleSpinBox(QSize(60, 22), -89.99, 89.99, 0.1, 0.0, 2,
                                           QStringLiteral("background-color: rgb(210, 210, 255);"));
    composeDx = FilterPanel_DoubleSpinBox(QSize(60, 22), -9999.0, 9999.0, 0.2, 0.0, 1,
                                          QStringLiteral("background-color: rgb(230, 230, 255);"));
    composeDy = FilterPanel_DoubleSpinBox(QSize(60, 22), -9999.0, 9999.0, 0.2, 0.0, 1,
                                          QStringLiteral("background-color: rgb(230, 230, 255);"));
    QGroupBox* moves = AlignBox(QString(), 350, 42);
    QHBoxLayout* moveRow = FilterPanel_RowLayout(moves);
    moveRow->addWidget(alignAngle);
    moveRow->addWidget(new QLabel(QStringLiteral(" Angle°")));
    moveRow->addSpacing(5);
    moveRow->addWidget(composeDx);
    moveRow->addWidget(new QLabel(QStringLiteral(" DXFine")));
    moveRow->addWidget(composeDy);
    moveRow->addWidget(new QLabel(QStringLiteral(" DYFine")));

    composeMovePad = AlignBox(QStringLiteral("   Move  DX DY "), 100, 103, "background-color: rgb(210, 210, 210)");
    const MovePadButtons pad = FilterPanel_MovePad(composeMovePad);

    FilterPanel_MoveGrid(this, files, loads, buttons, views, composeMovePad, moves);

    connect(loadRef, &QPushButton::clicked, this, &userWidgets::Align2Images_LoadRef);
    connect(loadImage, &QPushButton::clicked, this, &userWidgets::Align2Images_LoadImage);
    // The released signal comes from the user's click and not from setChecked, so code that checks
    // a view, as the two load methods do, has to call the drawing method itself.
    connect(alignViews[0], &QRadioButton::released, this, &userWidgets::Align2Images_ViewREF);
    for (int i = 1; i < 6; ++i)
        connect(alignViews[i], &QRadioButton::released, this, &userWidgets::Align2Images_Calculate);
    // One change in any of these three boxes is one full recalculation, so code that sets several
    // of them at once uses SetQuietly and then draws once.
    for (QDoubleSpinBox* box : {alignAngle, composeDx, composeDy})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &userWidgets::Align2Images_Calculate);
    connect(alignStepAngle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &userWidgets::Align2Images_SetStepAngle);
    connect(pad.up, &QPushButton::clicked, this, &userWidgets::Align2Images_ButtonMoveChannelUp);
    connect(pad.down, &QPushButton::clicked, this, &userWidgets::Align2Images_ButtonMoveChannelDown);
    connect(pad.left, &QPushButton::clicked, this, &userWidgets::Align2Images_ButtonMoveChannelLeft);
    connect(pad.right, &QPushButton::clicked, this, &userWidgets::Align2Images_ButtonMoveChannelRight);
    connect(pad.zero, &QPushButton::clicked, this, &userWidgets::Align2Images_ButtonMoveChannelReset);
    connect(clearAll, &QPushButton::clicked, this, &userWidgets::Align2Images_Reset);
    connect(composeSave, &QPushButton::clicked, this, &userWidgets::Align2Images_Save);
    connect(exit, &QPushButton::clicked, this, &userWidgets::Align2Images_Exit);

    // Nothing can be moved before both images are loaded. The pad has to be switched off
    // separately, as EnableMoves covers the spin boxes only.
    Align2Images_EnableMoves(false);
    composeMovePad->setEnabled(false);
    // The three images are members of the widget, so they are emptied here to start the panel with
    // no REF and no IMAGE.
    firstWorkImage.release();
    secondWorkImage.release();
    initialImage.release();
    composeFiles[0]->clear();
    composeFiles[1]->clear();
    Composition_SetUpScene({ContextAction_ZoomRoi, ContextAction_CenterView}, true);
}

// Switches the five spin boxes together. Save and the move pad are not included, so each caller
// sets those two itself.
void userWidgets::Align2Images_EnableMoves(bool state)
{
    for (QDoubleSpinBox* box : {alignAngle, composeDx, composeDy, composeStep, alignStepAngle})
        box->setEnabled(state);
}

// The result is used in two ways: not 0 means there is already an image to compare a new one with,
// and 3 is what Calculate demands before it combines REF and IMAGE.
int userWidgets::Align2Images_TestWhichFilesAreLoaded()
{
    return LColorToRGB_TestWhichFilesAreLoaded();
}

// An image without pixels is refused before the comparison is tried. Passing cv::Mat by value
// copies the header only, so the pixels are shared and not duplicated.
bool userWidgets::Align2Images_CompatibilitySizeAndDepth(cv::Mat image)
{
    return HoldsPixels(image) && CompatibilitySizeAndDepth_Mat(image);
}

// Replaces IMAGE and redraws. The old IMAGE is dropped before the dialog opens, so cancelling the
// dialog or choosing an unfit file leaves this slot empty while REF stays.
void userWidgets::Align2Images_LoadImage()
{
    try {
        initialImage.release();
        firstWorkImage.release();
        composeFiles[1]->clear();
        cv::Mat image;
        QString name;
        if (!mainWindow->GetFrameFromFileFromDisk_Dialog_WithNoSettings(image, name))
            return;
        // With nothing else loaded there is nothing to match, so the first file may have any size
        // and depth. A later one has to fit, because the views combine REF and IMAGE pixel by
        // pixel.
        if (LColorToRGB_TestWhichFilesAreLoaded() != 0 && !Align2Images_CompatibilitySizeAndDepth(image)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :  size or depth are different !"));
            return;
        }
        initialImage = image;
        // Both members share the pixels of the file at this point. For an RGB image cvtColor below
        // needs a one-channel target, so it allocates a new buffer for firstWorkImage and leaves
        // the colours in initialImage untouched.
        firstWorkImage = image;
        if (image.channels() == 3) {
            TextDisplay_MainWindow(QStringLiteral("Info :   IMAGE is RGB"));
            cv::cvtColor(image, firstWorkImage, cv::COLOR_BGR2GRAY);
        }
        // Offsets found for the former IMAGE mean nothing for the new one, so they return to zero
        // before the single calculation at the end.
        SetQuietly(alignAngle, 0.0);
        SetQuietly(composeDx, 0.0);
        SetQuietly(composeDy, 0.0);
        composeFiles[1]->setText(QFileInfo(name).fileName());
        mainWindow->DefaultDir_ModifyIfRequired(name);
        alignViews[1]->setChecked(true);
        // Returns at once if REF is still missing, so loading IMAGE first displays nothing yet.
        Align2Images_Calculate();
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in Align2Images_LoadImage "),
                                        QMessageBox::Critical);
    }
}

// Replaces REF and shows it. As in LoadImage the old one is gone before the dialog opens. Only the
// working copy is kept, since REF is never saved and its colours are not needed afterwards.
void userWidgets::Align2Images_LoadRef()
{
    try {
        secondWorkImage.release();
        composeFiles[0]->clear();
        cv::Mat image;
        QString name;
        if (!mainWindow->GetFrameFromFileFromDisk_Dialog_WithNoSettings(image, name)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :   Ref file not loaded !"));
            return;
        }
        if (LColorToRGB_TestWhichFilesAreLoaded() != 0 && !Align2Images_CompatibilitySizeAndDepth(image)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :   size or depth are different !"));
            return;
        }
        // The clone gives REF pixels of its own. For an RGB file it is replaced just below by the
        // grey plane.
        secondWorkImage = image.clone();
        if (image.channels() == 3) {
            TextDisplay_MainWindow(QStringLiteral("Info :   REF is RGB"));
            cv::cvtColor(image, secondWorkImage, cv::COLOR_BGR2GRAY);
        }
        SetQuietly(alignAngle, 0.0);
        SetQuietly(composeDx, 0.0);
        SetQuietly(composeDy, 0.0);
        composeFiles[0]->setText(QFileInfo(name).fileName());
        mainWindow->DefaultDir_ModifyIfRequired(name);
        // REF becomes the checked view, so even with both images loaded the user has to choose
        // another view before the move controls come on.
        alignViews[0]->setChecked(true);
        Align2Images_ViewREF();
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in Align2Images_LoadRef "),
                                        QMessageBox::Critical);
    }
}

// Shows REF as it is, with nothing to move. The spin boxes, the pad and Save are switched off here
// and come back with the next successful Calculate, started by choosing another view.
void userWidgets::Align2Images_ViewREF()
{
    Align2Images_EnableMoves(false);
    if (!HoldsPixels(secondWorkImage)) {
        mainWindow->CloseAnyFileLoaded();
        return;
    }
    mainWindow->Set_CurrentImageAndInfos(secondWorkImage, true, true);
    // Bound to the stream's image after it has been set, so the levels, the scene size and the
    // display all work from the same Mat.
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    mainWindow->GetVisu()->SetVisuLevelsForMat(current);
    mainWindow->AdjustSceneSize_ForMat(current);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(current, true, false);
    mainWindow->GetScene()->DrawGrid(kGridColour);
    mainWindow->GetVisu()->LockVisuSlots(false);
    composeSave->setEnabled(false);
    composeMovePad->setEnabled(false);
}

// Moves IMAGE by the values in the boxes, combines it with REF for the checked view and displays
// the result. It is the common end of the load, view and offset controls, and it returns silently
// until both images are there.
void userWidgets::Align2Images_Calculate()
{
    if (LColorToRGB_TestWhichFilesAreLoaded() != 3)
        return;
    try {
        WaitCursor wait;
        cv::Mat moved;
        // The boxes hold totals and the source is firstWorkImage, not the last result. Two steps
        // of 0.2 therefore ask for one move of 0.4, and the blur of repeated resampling does not
        // add up.
        if (!Calculate::Align2Images_Move(firstWorkImage, alignAngle->value(), composeDx->value(), composeDy->value(),
                                          moved)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR : in RotateMat "));
            return;
        }
        // The plain moved IMAGE is the fallback when none of the buttons 1 to 5 is checked.
        int view = Calculate::AlignView_Image;
        for (int i = 1; i < 6; ++i)
            if (alignViews[i]->isChecked()) {
                // REF has no calculated view, hence the shift by one: button 4, Diff6x, gives view
                // 3.
                view = i - 1;
                break;
            }
        cv::Mat shown;
        // A refusal here goes to the catch below, which also disables Save. A failed move above
        // only writes a line and leaves the buttons as they were.
        if (!Calculate::Align2Images_View(secondWorkImage, moved, view, shown))
            throw std::runtime_error("views of different images");
        mainWindow->GetOpenedStream()->currentImage = shown;
        mainWindow->Set_CurrentImageAndInfos(shown, true, true);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(shown, true, false);
        mainWindow->MenuBar_Enable_ZoomActions(true);
        mainWindow->GetScene()->DrawGrid(kGridColour);
        Align2Images_EnableMoves(true);
        composeSave->setEnabled(true);
        composeMovePad->setEnabled(true);
        // Counts completed runs only, since the early returns and the exceptions do not reach it.
        ++compositionRuns;
    } catch (const std::exception&) {
        composeSave->setEnabled(false);
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in Align2Images_Calculate "),
                                        QMessageBox::Critical);
    }
}

// Affects the arrows of the angle box alone. The current angle is not changed, so nothing is
// recalculated.
void userWidgets::Align2Images_SetStepAngle()
{
    alignAngle->setSingleStep(alignStepAngle->value());
}

void userWidgets::Align2Images_ButtonMoveChannelUp()
{
    if (!alignViews[0]->isChecked())
        composeDy->setValue(composeDy->value() - composeStep->value());
}

void userWidgets::Align2Images_ButtonMoveChannelDown()
{
    if (!alignViews[0]->isChecked())
        composeDy->setValue(composeDy->value() + composeStep->value());
}

void userWidgets::Align2Images_ButtonMoveChannelLeft()
{
    if (!alignViews[0]->isChecked())
        composeDx->setValue(composeDx->value() - composeStep->value());
}

void userWidgets::Align2Images_ButtonMoveChannelRight()
{
    if (!alignViews[0]->isChecked())
        composeDx->setValue(composeDx->value() + composeStep->value());
}

// Puts DX and DY back but keeps the angle. Each box that really changes starts its own
// calculation, and one already at zero sends no signal.
void userWidgets::Align2Images_ButtonMoveChannelReset()
{
    if (alignViews[0]->isChecked())
        return;
    composeDx->setValue(0.0);
    composeDy->setValue(0.0);
}

// Returns the panel to its opening state. The images are released first, so a calculation started
// during the rest would find nothing to combine.
void userWidgets::Align2Images_Reset()
{
    firstWorkImage.release();
    secondWorkImage.release();
    composeFiles[0]->clear();
    composeFiles[1]->clear();
    composeSave->setEnabled(false);
    composeMovePad->setEnabled(false);
    mainWindow->CloseAnyFileLoaded();
    CheckQuietly(alignViews[1], true);
    SetQuietly(alignAngle, 0.0);
    SetQuietly(composeDx, 0.0);
    SetQuietly(composeDy, 0.0);
    composeStep->setValue(0.2);
    // Set with its signal on: if the value changes, Align2Images_SetStepAngle passes the 0.2 on to
    // the arrows of the angle box.
    alignStepAngle->setValue(0.2);
    Align2Images_EnableMoves(false);
}

// Writes IMAGE with its own channels, whichever view is on screen; the difference views are never
// what is saved.
void userWidgets::Align2Images_Save()
{
    const QString proposed = mainWindow->DialogStartFolder() + QStringLiteral("/aligned.png");
    cv::Mat aligned;
    if (HoldsPixels(initialImage)) {
        try {
            WaitCursor wait;
            // Same function and same box values as in Calculate, but on initialImage instead of
            // the grey plane, so the file has the position the user saw.
            if (!Calculate::Align2Images_Move(initialImage, alignAngle->value(), composeDx->value(),
                                              composeDy->value(), aligned)) {
                TextDisplay_MainWindow(QStringLiteral("ERROR : in RotateMat "));
                return;
            }
        } catch (const std::exception&) {
            // A half-built image is never written.
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                            QStringLiteral(" in Align2Images_Save\n Close Dialog !"),
                                            QMessageBox::Critical);
            TextDisplay_MainWindow(QStringLiteral("ERROR :    file not saved !"));
            return;
        }
    }
    QString chosen;
    if (mainWindow->SaveMatToFile_withDialog(this, aligned, proposed, chosen))
        mainWindow->TextDisplay(QStringLiteral("--->  Ok :  image saved    %1").arg(chosen));
    else
        TextDisplay_MainWindow(QStringLiteral("ERROR :    file not saved !"));
}

void userWidgets::Align2Images_Exit()
{
    LRGB2RGB_Exit();
}
