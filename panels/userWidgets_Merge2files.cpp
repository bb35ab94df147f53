// Merging two image files into one 16-bit image: the image to merge, shifted
// by sub-pixel DX and DY, blended onto the target by one of five methods at
// an opacity.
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
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/QuietControls.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Compose.h"
#include "calculate/Calculate_Geometry.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

// Builds the merge panel and runs its work. Loaded files land in firstWorkImage, the target, and
// secondWorkImage, the image to merge; both must match in size and channels. A change of method,
// shift or opacity leads to Merge2files_Calculate, which starts again from these two images,
// shifts the second, blends it and puts the result in the stream's currentImage, from where it is
// shown and saved. While either image is missing there is no result and Save is off. Leaving
// through Merge2files_Exit frees both images.
QGroupBox* MergeBox(QWidget* parent, const QString& title, const QRect& rect)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(rect);
    box->setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));
    return box;
}

// Only rows, columns and channel count have to agree; depth is not part of the test. A 3-channel
// file is not paired with a 1-channel file of the same size.
bool SameLayout(const cv::Mat& a, const cv::Mat& b)
{
    return a.rows == b.rows && a.cols == b.cols && a.channels() == b.channels();
}

}  // namespace

void userWidgets::CreateGUI_Merge2files()
{
    ScreenPlacement_Move(this, QPoint(800, 200));
    setFixedSize(520, 250);
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    setWindowTitle(QStringLiteral(" Merge 2 images : 16 bits output "));
    foreignClose = [this] { Merge2files_Exit(); };

    composeFiles[0] = Composition_FileBox(310, QStringLiteral("color: black ; background-color: rgb(255, 235, 235)"));
    composeFiles[1] = Composition_FileBox(310, QStringLiteral("color: black; background-color: rgb(235, 235, 255)"));
    QGroupBox* files = MergeBox(this, QStringLiteral(" Files to merge "), QRect(10, 10, 330, 100));
    auto* filesColumn = new QVBoxLayout(files);
    filesColumn->setContentsMargins(6, 4, 6, 4);
    filesColumn->setSpacing(20);
    filesColumn->addWidget(composeFiles[0]);
    filesColumn->addWidget(composeFiles[1]);

    mergeTarget = new ClassQRadioButton(QStringLiteral("Target"));
    mergeToMerge = new ClassQRadioButton(QStringLiteral("To merge"));
    mergeTarget->setChecked(true);
    QGroupBox* choice = MergeBox(this, QString(), QRect(345, 10, 85, 100));
    auto* choiceColumn = new QVBoxLayout(choice);
    // "To merge" needs nearly the box's whole width.
    choiceColumn->setContentsMargins(4, 4, 2, 4);
    choiceColumn->addSpacing(10);
    choiceColumn->addWidget(mergeTarget);
    choiceColumn->addSpacing(12);
    choiceColumn->addWidget(mergeToMerge);
    choiceColumn->addStretch();

    QGroupBox* methods = MergeBox(this, QStringLiteral(" Method "), QRect(10, 115, 330, 60));
    QHBoxLayout* methodRow = FilterPanel_RowLayout(methods);
    // The position in this list is the method number: button i is read back as method i by
    // Merge2files_Calculate, and Calculate::Merge_Add also serves as an index below. The order
    // therefore has to follow the constants in Calculate.
    const char* const names[5] = {"Add %", "Dark", "Light", "Mult", "Diff"};
    for (int i = 0; i < 5; ++i) {
        // Radio buttons exclude each other among the children of one parent. The layout puts these
        // five inside the Method box, so they stay independent of the Target and To merge pair.
        mergeMethods[i] = new ClassQRadioButton(QLatin1String(names[i]));
        methodRow->addWidget(mergeMethods[i]);
    }
    mergeMethods[Calculate::Merge_Add]->setChecked(true);

    mergeOpacity = FilterPanel_SpinBox(QSize(45, 22), 0, 100, 2, 50);
    mergeOpacity->setSuffix(QStringLiteral(" %"));
    mergeOpacity->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Display only: the user moves the slider and Merge2files_Opacity writes the number here.
    // Disabling stops user input, not setValue, and Merge2files_Calculate reads its opacity from
    // this box.
    mergeOpacity->setEnabled(false);
    mergeOpacitySlider = FilterPanel_Slider(QSize(230, 22), 0, 100, 2, 50, 5);
    SetStyleSlider(mergeOpacitySlider, 255, 255, 255);
    QGroupBox* opacity = MergeBox(this, QStringLiteral(" Opacity :  merged image )"), QRect(10, 180, 330, 60));
    QHBoxLayout* opacityRow = FilterPanel_RowLayout(opacity);
    opacityRow->addWidget(mergeOpacity);
    opacityRow->addWidget(mergeOpacitySlider);

    const QString moveStyle = QStringLiteral("background-color: rgb(235, 255, 235);");
    composeDx = FilterPanel_DoubleSpinBox(QSize(63, 22), -999.9, 999.9, 0.2, 0.0, 1, moveStyle);
    composeDy = FilterPanel_DoubleSpinBox(QSize(63, 22), -999.9, 999.9, 0.2, 0.0, 1, moveStyle);
    QGroupBox* move = MergeBox(this, QStringLiteral("Move Merge"), QRect(345, 115, 85, 125));
    auto* moveColumn = new QVBoxLayout(move);
    moveColumn->addWidget(new QLabel(QStringLiteral("DX  pixels")));
    moveColumn->addWidget(composeDx);
    moveColumn->addSpacing(5);
    moveColumn->addWidget(new QLabel(QStringLiteral("DY  pixels")));
    moveColumn->addWidget(composeDy);

    composeSave = new StandardButton(QStringLiteral("Save"), 55, 20);
    composeSave->setEnabled(false);
    QPushButton* loadFile = new StandardButton(QStringLiteral("LoadFile"), 55, 20);
    QPushButton* reset = new StandardButton(QStringLiteral("Reset"), 55, 20);
    QPushButton* exit = new StandardButton(QStringLiteral("Exit"), 55, 20);
    auto* hint = new QLabel(QStringLiteral("Diff is best\nto adjust \nmovements"));
    hint->setFixedSize(70, 70);
    QGroupBox* buttons = MergeBox(this, QString(), QRect(435, 10, 80, 230));
    auto* buttonColumn = new QVBoxLayout(buttons);
    for (QPushButton* button : {composeSave, loadFile, reset, exit}) {
        // A click on a button without a focus policy does not pull the keyboard focus out of the
        // DX or DY box.
        button->setFocusPolicy(Qt::NoFocus);
        buttonColumn->addWidget(button);
    }
    buttonColumn->addSpacing(40);
    buttonColumn->addWidget(hint);
    buttonColumn->addStretch();

    connect(loadFile, &QPushButton::clicked, this, &userWidgets::Merge2files_LoadFile);
    // The released signal comes from the user's click, not from setChecked, so Merge2files_Reset
    // can select Add without starting a computation. The toggled signal would also come twice per
    // change, once for the button going off and once for the one going on.
    for (QRadioButton* method : mergeMethods)
        connect(method, &QRadioButton::released, this, &userWidgets::Merge2files_Calculate);
    for (QDoubleSpinBox* box : {composeDx, composeDy})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &userWidgets::Merge2files_Move);
    connect(mergeOpacitySlider, &QSlider::valueChanged, this, &userWidgets::Merge2files_Opacity);
    connect(mergeOpacity, QOverload<int>::of(&QSpinBox::valueChanged), this, &userWidgets::Merge2files_Opacity);
    connect(composeSave, &QPushButton::clicked, this, &userWidgets::Merge2files_Save);
    connect(reset, &QPushButton::clicked, this, &userWidgets::Merge2files_Reset);
    connect(exit, &QPushButton::clicked, this, &userWidgets::Merge2files_Exit);

    // An empty image means not loaded yet, both for the size check in the loaders and for
    // Merge2files_Calculate.
    firstWorkImage.release();
    secondWorkImage.release();
    Composition_SetUpScene({ContextAction_ZoomRoi, ContextAction_CenterView}, false);
}

// Returns false, with image untouched, when the dialog yields no frame. 8-bit data is widened to
// 16 bits; other depths are taken over as they are.
bool userWidgets::Merge2files_Read(cv::Mat& image, QString& fileName, const QString& convertedLine)
{
    cv::Mat read;
    if (!mainWindow->GetFrameFromFileFromDisk_Dialog_WithNoSettings(read, fileName))
        return false;
    if (read.depth() == CV_8U) {
        // The factor 257 maps the 8-bit range exactly onto the 16-bit one: 255 * 257 = 65535, and
        // 128 becomes 32896. The channel count is kept.
        read.convertTo(image, CV_16U, 257.0);
        TextDisplay_MainWindow(convertedLine);
    } else {
        // The clone gives the panel pixels of its own, independent of the buffer the reader
        // filled.
        image = read.clone();
    }
    return true;
}

void userWidgets::Merge2files_LoadFile()
{
    try {
        if (mergeTarget->isChecked())
            Merge2files_LoadRef();
        else
            Merge2files_LoadImage();
        // Runs even after a cancelled dialog or a refused file, as the loaders report nothing
        // back. With one image loaded it clears the view; with two it merges them again.
        Merge2files_Calculate();
        const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
        if (!firstWorkImage.empty() && !secondWorkImage.empty() && !current.empty())
            mainWindow->ZoomFullScreenAdjust(current, true);
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error Merge 1 "), QStringLiteral(" Close Dialog... "),
                                        QMessageBox::Critical);
    }
}

// A file that does not match the other one is refused and changes nothing:
// the image and the name loaded before stay.
void userWidgets::Merge2files_LoadRef()
{
    try {
        cv::Mat image;
        QString name;
        if (!Merge2files_Read(image, name, QStringLiteral("REF image is converted :  8 --> 16 bits")))
            return;
        // The first file of a pair is accepted with any size, because there is nothing yet to
        // compare it with.
        if (!secondWorkImage.empty() && !SameLayout(image, secondWorkImage)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR for REF image :  size or numbert of channels are different !"));
            return;
        }
        // Only the matrix header is copied; the pixels live on in the member through OpenCV's
        // reference count when the local image goes.
        firstWorkImage = image;
        mainWindow->GetVisu()->SetVisuLevelsForMat(firstWorkImage);
        composeFiles[0]->setText(QFileInfo(name).fileName());
        mainWindow->DefaultDir_ModifyIfRequired(name);
        // Moves the choice on, so the next LoadFile asks for the other image without a click in
        // between.
        mergeToMerge->setChecked(true);
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error Merge 2 "), QStringLiteral(" Close Dialog... "),
                                        QMessageBox::Critical);
    }
}

void userWidgets::Merge2files_LoadImage()
{
    try {
        cv::Mat image;
        QString name;
        if (!Merge2files_Read(image, name, QStringLiteral("IMAGE is converted :  8 --> 16 bits")))
            return;
        if (!firstWorkImage.empty() && !SameLayout(image, firstWorkImage)) {
            TextDisplay_MainWindow(QStringLiteral("ERROR :  size or nb channels are different !"));
            return;
        }
        // The choice stays on To merge here, so further loads replace this image and keep the
        // target.
        secondWorkImage = image;
        mainWindow->GetVisu()->SetVisuLevelsForMat(secondWorkImage);
        composeFiles[1]->setText(QFileInfo(name).fileName());
        mainWindow->DefaultDir_ModifyIfRequired(name);
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error Merge 3 "), QStringLiteral(" Close Dialog... "),
                                        QMessageBox::Critical);
    }
}

void userWidgets::Merge2files_Calculate()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Also the path after the first file and after an accepted Reset: there is no result, so Save
    // goes off and the scene and the current image are emptied together.
    if (firstWorkImage.empty() || secondWorkImage.empty()) {
        composeSave->setEnabled(false);
        mainWindow->GetScene()->ResetScene();
        stream->currentImage = cv::Mat();
        return;
    }
    try {
        // Declared inside the try, so it is destroyed before the handler opens its message box.
        WaitCursor wait;
        const double dx = composeDx->value(), dy = composeDy->value();
        // Shares its pixels with secondWorkImage, so an unshifted merge needs no copy.
        cv::Mat moved = secondWorkImage;
        if (dx != 0.0 || dy != 0.0) {
            // Lets go of the shared pixels first, so the translation cannot write its output into
            // secondWorkImage. The source stays unshifted and moves do not add up: DX 0.2 followed
            // by 0.4 gives a shift of 0.4, not 0.6.
            moved.release();
            Calculate::TranslateMat_Background(secondWorkImage, moved, dx, dy, 0);
        }
        int method = Calculate::Merge_Add;
        for (int i = 0; i < 5; ++i)
            if (mergeMethods[i]->isChecked()) {
                method = i;
                break;
            }
        cv::Mat merged;
        // The percentage becomes a factor from 0 to 1, 50 giving 0.5. A false return is turned
        // into an exception, so both kinds of failure end in the same message, before currentImage
        // is replaced.
        if (!Calculate::Merge2Images(firstWorkImage, moved, method, mergeOpacity->value() / 100.0, merged))
            throw std::runtime_error("images that do not match");
        stream->currentImage = merged;
        mainWindow->Set_CurrentImageAndInfos(stream->currentImage, true, true);
        mainWindow->AdjustSceneSize_ForMat(stream->currentImage);
        mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
        mainWindow->GetVisu()->LockVisuSlots(false);
        mainWindow->MenuBar_Enable_ZoomActions(true);
        composeSave->setEnabled(true);
        // Counts completed merges only; the early return and the exceptions pass it by.
        ++compositionRuns;
    } catch (const std::exception&) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral("in Merge2files_Calculate "),
                                        QMessageBox::Critical);
    }
}

// The argument is ignored because Merge2files_Calculate reads both shifts from their boxes.
void userWidgets::Merge2files_Move(double)
{
    Merge2files_Calculate();
}

// One slot for slider and box. The control that changed already holds the value; the quiet writes
// bring the other one level without a second call, so one change merges once.
void userWidgets::Merge2files_Opacity(int value)
{
    SetQuietly(mergeOpacity, value);
    SetQuietly(mergeOpacitySlider, value);
    Merge2files_Calculate();
}

void userWidgets::Merge2files_Save()
{
    QString chosen;
    const int answer = Composition_SaveAndAsk(mainWindow->GetOpenedStream()->currentImage,
                                              QStringLiteral("/merged.png"), QStringLiteral(" Saved merged file "),
                                              QStringLiteral("Load your saved file ?\n"), chosen);
    // A negative answer keeps the panel open with its images.
    if (answer < 0)
        return;
    // Copied to a local so that no member of this panel is touched once Merge2files_Exit has run;
    // chosen is a local for the same use.
    MainWindow* window = mainWindow;
    Merge2files_Exit();
    if (answer == 1)
        window->GetDisplayOneFileFromDisk(chosen);
}

void userWidgets::Merge2files_Reset()
{
    // With no file name shown the question is skipped. If the user declines, the files stay loaded
    // and only the settings below go back, so the last call merges the same pair again with Add,
    // 50 % and no shift.
    if ((!composeFiles[0]->text().isEmpty() || !composeFiles[1]->text().isEmpty()) && Composition_AskUnload(this)) {
        firstWorkImage.release();
        secondWorkImage.release();
        mainWindow->GetOpenedStream()->currentImage = cv::Mat();
        composeFiles[0]->clear();
        composeFiles[1]->clear();
        mergeTarget->setChecked(true);
    }
    mergeMethods[Calculate::Merge_Add]->setChecked(true);
    // Written quietly, since each of these controls would otherwise start a merge of its own while
    // other settings are still old; the one at the end is enough.
    SetQuietly(mergeOpacity, 50);
    SetQuietly(mergeOpacitySlider, 50);
    SetQuietly(composeDx, 0.0);
    SetQuietly(composeDy, 0.0);
    mainWindow->GetScene()->ResetScene();
    mainWindow->GetOpenedStream()->currentImage.release();
    Merge2files_Calculate();
}

// Reached from the Exit button, from Merge2files_Save and through foreignClose. The images are
// freed first, so this method uses nothing of the panel after the last call.
void userWidgets::Merge2files_Exit()
{
    firstWorkImage.release();
    secondWorkImage.release();
    LRGB2RGB_Exit();
}
