/*
 * Shows one still image in its own window, with zoom and display levels. An opened image is stored
 * in `image` and stays as it was; a level change computes a levelled copy from it and puts just
 * that in the scene. The view's scale and zoomFactor are two records of one state, so code that
 * scales the view must update both. The main window keeps the names and windows of the open views,
 * and the dialog adds and removes itself there. Closing an image empties `image`, which the
 * display, level and zoom slots test before they work.
 */
#include "view/FileViewDialog.h"

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Statistics.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "view/FileViewWidget.h"
#include "view/SceneDialog.h"
#include "view/ViewerLevelsBoxes.h"
#include "ui_FileViewDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QShortcut>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include "app/widgets/ScreenPlacement.h"

namespace {
const char* const kGroupDefault = "background-color: rgb(200, 200, 200);";
const char* const kGroupChanged = "background-color: rgb(215, 200, 200);";
// 1/sqrt(2) and sqrt(2): two steps halve or double the scale, and a step each way cancels out.
const double kZoomStepIn = 0.7071067811865475;
const double kZoomStepOut = 1.4142135623730951;
const double kZoomFitMax = 64.0;
}  // namespace

// Order matters here: the form exists before widgets are touched, the scene before
// CloseAnyFileLoaded resets it, and the first image is opened before the level slots are
// connected, so setting the boxes during that opening does not redraw.
FileViewDialog::FileViewDialog(MainWindow* parent, cv::Mat mat, const QString& name, bool preview)
    : QDialog(parent), form(new Ui::FileViewDialog), mainWindow(parent)
{
    WindowFrame_Set(this, Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                    Qt::WindowCloseButtonHint);
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    form->setupUi(this);
    setWindowTitle(QString());
    SetDefaultSize();
    show();
    // The dialog deletes itself when closed and therefore has to live on the heap.
    // Mat_Open_withMode may call close() while this constructor runs; Qt defers the deletion to
    // the event loop, so the remaining lines still work on a live object.
    setAttribute(Qt::WA_DeleteOnClose);

    SetStyleButton_Standard(form->pushButton_Open, 0, 0, 255);
    // Spreads new windows over x 300 to 499 and y 150 to 299, so that they seldom cover one
    // another exactly.
    const quint32 r1 = QRandomGenerator::global()->generate();
    const quint32 r2 = QRandomGenerator::global()->generate();
    ScreenPlacement_Move(this, QPoint(int(300 + r1 % 200), int(150 + r2 % 150)));

    scene = new SceneDialog(this);
    form->graphicsView->setScene(scene);
    form->graphicsView->setBackgroundBrush(QBrush(QColor(0, 10, 30), Qt::SolidPattern));
    form->graphicsView->setDragMode(QGraphicsView::NoDrag);
    form->graphicsView->setMouseTracking(true);

    CloseAnyFileLoaded();
    SetStyleButton_Standard(form->pushButton_Reset, 0, 0, 255);

    if (!Mat_Open_withMode(mat, name, preview))
        TextDisplay(QStringLiteral("Warning :   not opened    %1 ").arg(name));

    connect(form->pushButton_ZoomOut, &QPushButton::clicked, this, &FileViewDialog::ZoomOut_clicked);
    connect(form->pushButton_Zoom1X, &QPushButton::clicked, this, &FileViewDialog::Zoom1X_clicked);
    connect(form->pushButton_ZoomIn, &QPushButton::clicked, this, &FileViewDialog::ZoomIn_clicked);
    connect(form->pushButton_ZoomFullScreen, &QPushButton::clicked, this, &FileViewDialog::ZoomFullScreenAdjust_NoDisplay);
    connect(form->pushButton_HandDragMode, &QPushButton::clicked, this, &FileViewDialog::HelpZoom);
    // The minus key goes to ZoomIn_clicked, which shrinks the picture, and the plus key to
    // ZoomOut_clicked, which enlarges it.
    const struct {
        const char* keys;
        void (FileViewDialog::*slot)();
    } shortcuts[] = {{"Alt+-", &FileViewDialog::ZoomIn_clicked},
                     {"Alt++", &FileViewDialog::ZoomOut_clicked},
                     {"Alt+1", &FileViewDialog::Zoom1X_clicked},
                     {"Alt+0", &FileViewDialog::ZoomFullScreenAdjust_NoDisplay}};
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(s.keys)), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, s.slot);
    }
    connect(form->pushButton_Reset, &QPushButton::clicked, this, &FileViewDialog::ResetLevelsAndDisplayFrame);
    connect(form->pushButton_Optimal_4, &QPushButton::clicked, this, &FileViewDialog::AdjustOptimalLevels_4);
    connect(form->pushButton_Optimal, &QPushButton::clicked, this, &FileViewDialog::AdjustOptimalLevels_1);
    connect(form->pushButton_Optimal_2, &QPushButton::clicked, this, &FileViewDialog::AdjustOptimalLevels_2);
    connect(form->pushButton_Optimal_3, &QPushButton::clicked, this, &FileViewDialog::AdjustOptimalLevels_3);
    connect(form->pushButton_Invert, &QPushButton::clicked, this, &FileViewDialog::AdjustInvertedLevels);
    connect(form->spinBox_minLevel, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &FileViewDialog::DisplayWithViewerLevels);
    connect(form->doubleSpinBox_Gain, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &FileViewDialog::DisplayWithViewerLevels);
}

FileViewDialog::~FileViewDialog()
{
    // This frees only the struct of pointers; the widgets are children of the dialog and go with
    // it.
    delete form;
    delete scene;
}

QGraphicsView* FileViewDialog::GraphicsView() const
{
    return form->graphicsView;
}

void FileViewDialog::SetDefaultSize()
{
    resize(defaultSize);
    // Does nothing until an image is loaded, as in the constructor's call.
    ZoomFullScreenAdjust_NoDisplay();
}

void FileViewDialog::EnableContextualAction(int index, bool enabled)
{
    // The index is the position in the scene's context menu, so reordering that menu changes which
    // action a caller such as SetPreviewMode reaches.
    const QList<QAction*> actions = scene->ContextMenu()->actions();
    if (index < 0 || index >= actions.size()) {
        TextDisplay(QStringLiteral("Warning : contextual action not in list"));
        return;
    }
    actions[index]->setEnabled(enabled);
}

void FileViewDialog::EnableContextualActionAll(bool enabled)
{
    for (QAction* action : scene->ContextMenu()->actions())
        action->setEnabled(enabled);
}

void FileViewDialog::TextDisplay(const QString& text)
{
    mainWindow->TextDisplay(text);
}

void FileViewDialog::SelectROISlot()
{
    auto* copyWindow = new FileViewWidget(this);
    copyWindow->CreateGUI();
    copyWindow->show();
}

void FileViewDialog::SetHandMode(bool on)
{
    form->graphicsView->setDragMode(on ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
}

// Opens an image handed over in memory and registers the window. The previous image is dropped
// first, so it is gone even when the opening fails. An empty mat leaves a blank window open, while
// the window limit or a failed display closes it.
bool FileViewDialog::Mat_Open_withMode(cv::Mat mat, const QString& name, bool preview)
{
    CloseAnyFileLoaded();
    if (mat.empty() || mat.total() == 0)
        return false;
    if (mainWindow->FileView_IsMaxOpened()) {
        TextDisplay(QStringLiteral("------------------------------------------"));
        TextDisplay(QStringLiteral("Warning  :   maximum  3  windows  !"));
        TextDisplay(QStringLiteral("------------------------------------------"));
        close();
        return false;
    }
    // Has to follow CloseAnyFileLoaded, which clears previewMode. It also connects the Edit and
    // Open buttons; the constructor does not.
    SetPreviewMode(preview);
    // Override cursors form a stack, so both ways out below restore it once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (File_Open(mat, name)) {
        ZoomFullScreenAdjust_NoDisplay();
        mainWindow->FileView_AddName(name);
        // A QPointer turns null when the dialog deletes itself, so the list does not keep a
        // dangling pointer.
        mainWindow->FileView_AddWindow(QPointer<FileViewDialog>(this));
        QApplication::restoreOverrideCursor();
        return true;
    }
    QApplication::restoreOverrideCursor();
    close();
    return false;
}

// Prepares the labels and level boxes for the new depth, then draws. `image` and fileName are set
// only when the drawing worked, so after a failure the dialog still counts as empty and its level
// boxes stay locked.
bool FileViewDialog::File_Open(cv::Mat mat, const QString& name)
{
    if (mat.empty() || mat.total() == 0) {
        TextDisplay(QStringLiteral("Warning : no file loaded !"));
        return false;
    }
    setWindowTitle(QFileInfo(name).fileName());
    QString sizeText;
    FileSizeText(QFileInfo(name), sizeText);
    form->label_infoFile->setStyleSheet(QStringLiteral("color: blue;"));
    form->label_infoFile->setText(QStringLiteral(" %1  x  %2  pixels       %3  channel(s)       %4        %5")
                                      .arg(mat.cols)
                                      .arg(mat.rows)
                                      .arg(mat.channels())
                                      .arg(mat.depth() == CV_16U ? QStringLiteral("16 bits") : QStringLiteral("8 bits"))
                                      .arg(sizeText));
    // A step of 2 out of 256 levels and one of 250 out of 65536 keep the arrows useful at either
    // depth.
    blackLevelStep = mat.depth() == CV_8U ? 2 : 250;
    form->spinBox_minLevel->setSingleStep(blackLevelStep);
    form->doubleSpinBox_Gain->setSingleStep(0.05);
    form->doubleSpinBox_Gain->setRange(0, 10000);
    SetSpinBoxesVal(0, 1.0);
    inverted = false;
    const bool shown = DisplayMatFrame_Sub(mat);
    if (shown) {
        LockVisuSlots(false);
        // Copies the header, not the pixels: a caller that goes on to change its mat in place
        // would change this image too.
        image = mat;
        fileName = name;
    }
    return shown;
}

// Draws a mat without storing it, which lets the level code pass a temporary copy. The old items
// go first, so a failed conversion leaves the scene without a picture.
bool FileViewDialog::DisplayMatFrame_Sub(const cv::Mat& mat)
{
    scene->ClearItems();
    QPixmap pixmap;
    if (!MatToQPixmap(mat, pixmap))
        return false;
    scene->SetPixmap(pixmap);
    scene->SetSceneRectForMat(mat);
    return true;
}

void FileViewDialog::CloseAnyFileLoaded()
{
    // The name has to leave the main window's list before it is cleared here.
    mainWindow->FileView_RemoveName(fileName);
    fileName.clear();
    scene->ResetScene();
    // Emptied before the levels are reset: the step then falls back to 2, and a level slot that
    // still fires finds nothing to draw.
    image = cv::Mat();
    previewMode = false;
    setWindowTitle(QString());
    ResetLevels_NoDisplay();
    LockVisuSlots(true);
    ResetZoom();
    form->label_infoFile->clear();
}

void FileViewDialog::ClearTypeOfMat()
{
    form->label_infoFile->clear();
}

// Preview mode turns off the ways to edit or replace the image. The buttons are disconnected as
// well as disabled, so leaving the mode has to connect them again.
void FileViewDialog::SetPreviewMode(bool on)
{
    if (on) {
        previewMode = true;
        form->pushButton_Edit->setEnabled(false);
        form->pushButton_Open->setEnabled(false);
        disconnect(form->pushButton_Edit, nullptr, nullptr, nullptr);
        disconnect(form->pushButton_Open, nullptr, nullptr, nullptr);
        EnableContextualAction(2, false);
        return;
    }
    EnableContextualActionAll(true);
    previewMode = false;
    form->pushButton_Edit->setEnabled(true);
    form->pushButton_Open->setEnabled(true);
    // UniqueConnection keeps repeated calls from stacking up, which would run the slot several
    // times per click.
    connect(form->pushButton_Edit, &QPushButton::clicked, this, &FileViewDialog::Edit_clicked, Qt::UniqueConnection);
    connect(form->pushButton_Open, &QPushButton::clicked, this, &FileViewDialog::OpenFile_clicked, Qt::UniqueConnection);
}

// Hands the image to the main window for editing. If something is loaded there, the user must
// agree to close it; any other answer leaves both windows as they are.
void FileViewDialog::Edit_clicked()
{
    if (image.empty())
        return;
    const QString title = QStringLiteral("A file is opened !");
    if (mainWindow->GetOpenedStream()->IsAnythingLoaded()) {
        QMessageBox box(QMessageBox::Question, title, QString(), QMessageBox::Yes | QMessageBox::No, this);
        box.setInformativeText(QStringLiteral(" Close it ? "));
        box.setDefaultButton(QMessageBox::Yes);
        WindowFrame_Set(&box, Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
        box.move(500, 180);
        if (box.exec() != QMessageBox::Yes)
            return;
        mainWindow->CloseAnyFileLoaded();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the closed file and the wait cursor be painted before the load holds up the event loop.
    QCoreApplication::processEvents();
    // A copy of its own: tools change the current image in place.
    if (mainWindow->GetDisplayOneFileFromMemory(image.clone(), fileName)) {
        mainWindow->activateWindow();
        SetDefaultSize();
        // The view steps 150 pixels to the right of where it was, at its default size.
        ScreenPlacement_Move(this, QPoint(x() + 150, y()));
        QApplication::restoreOverrideCursor();
        return;
    }
    QApplication::restoreOverrideCursor();
    // A failed load may leave the main window half set up, so it is closed again.
    mainWindow->CloseAnyFileLoaded();
    TextDisplay(QStringLiteral("ERROR :  loading file from memory !"));
}

// Replaces the image in this same window with a file from disk. Cancelling the file dialog or
// choosing a file that is already open changes nothing.
void FileViewDialog::OpenFile_clicked()
{
    // A remembered folder may have been removed since, so it is checked before use.
    if (mainWindow->lastDirectory.isEmpty() || !QDir(mainWindow->lastDirectory).exists())
        mainWindow->lastDirectory = mainWindow->imagesDirectory;
    const QString name = QFileDialog::getOpenFileName(
        this, tr("Open a file"), mainWindow->lastDirectory,
        tr("File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; PNG (*.png) ;; TIFF (*.tif *.tiff) ;; "
           "FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) )"));
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        TextDisplay(QStringLiteral("Warning :   No file loaded !"));
        return;
    }
    if (mainWindow->FileView_IsOpened(name)) {
        mainWindow->TextDisplayClear();
        TextDisplay(QStringLiteral("WARNING :    File already opened in FileView ! "));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        cv::Mat mat;
        // The file is read into a local mat first, so an unreadable file leaves the current image
        // in place.
        if (!mainWindow->GetOpenedStream()->GetFrameFromOneFileFromDisk(mat, name, false)) {
            TextDisplay(QStringLiteral("File not loaded !"));
        } else {
            CloseAnyFileLoaded();
            if (File_Open(mat, name))
                ZoomFullScreenAdjust_NoDisplay();
            else
                TextDisplay(QStringLiteral("Error :  File not loaded !"));
        }
    } catch (...) {
        // The cursor is restored before close(), as this return skips the call at the end.
        QApplication::restoreOverrideCursor();
        TextDisplay(QStringLiteral("Exception Error :  in  OpenFile_clicked\n"));
        close();
        return;
    }
    QApplication::restoreOverrideCursor();
}

// Swallows the keys that reach the dialog: without this override QDialog would close on Escape and
// press its default button on Enter.
void FileViewDialog::keyPressEvent(QKeyEvent*)
{
}

// Releases the pixels and the name at once, while the object itself lives until Qt carries out the
// deferred deletion.
void FileViewDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    image = cv::Mat();
    scene->ResetScene();
    mainWindow->FileView_RemoveName(fileName);
    // Ends a wait cursor still set when the window closes; without one the call does nothing.
    QApplication::restoreOverrideCursor();
}

// --- levels -------------------------------------------------------------------

void FileViewDialog::SetVisuGroupLevelled(bool levelled)
{
    form->groupBox_Visu->setStyleSheet(QString::fromLatin1(levelled ? kGroupChanged : kGroupDefault));
}

void FileViewDialog::SetSpinBoxesVal(int level, double gain)
{
    ViewerLevels_SetBoxes(form->spinBox_minLevel, form->doubleSpinBox_Gain, level, gain);
}

void FileViewDialog::SetVisuLevelsForMat(const cv::Mat& mat)
{
    // Takes the depth from the argument and not from `image`, unlike ResetLevels_NoDisplay, so it
    // suits a mat that is not stored yet.
    inverted = false;
    blackLevelStep = mat.depth() == CV_16U ? 250 : 2;
    SetSpinBoxesVal(0, 1.0);
    form->spinBox_minLevel->setSingleStep(blackLevelStep);
    SetVisuGroupLevelled(false);
}

void FileViewDialog::GetLevelsOfSpinBoxes(int& level, double& gain)
{
    level = form->spinBox_minLevel->value();
    gain = form->doubleSpinBox_Gain->value();
}

// Blocks the slots while no image is loaded. The other three Optimal buttons are not blocked;
// their slots test for an empty image themselves.
void FileViewDialog::LockVisuSlots(bool lock)
{
    form->pushButton_Reset->blockSignals(lock);
    form->pushButton_Optimal->blockSignals(lock);
    form->pushButton_Invert->blockSignals(lock);
    form->spinBox_minLevel->blockSignals(lock);
    form->doubleSpinBox_Gain->blockSignals(lock);
    form->spinBox_minLevel->setEnabled(!lock);
    form->doubleSpinBox_Gain->setEnabled(!lock);
}

bool FileViewDialog::IsViewerInDefaultState()
{
    int level = 0;
    double gain = 1.0;
    GetLevelsOfSpinBoxes(level, gain);
    // The exact comparison works because the reset stores 1.0 itself, which a double holds without
    // rounding.
    return !inverted && level == 0 && gain == 1.0;
}

// Restores neutral levels and leaves the picture as it is; ResetLevelsAndDisplayFrame adds the
// redraw.
void FileViewDialog::ResetLevels_NoDisplay()
{
    inverted = false;
    SetSpinBoxesVal(0, 1.0);
    blackLevelStep = 2;
    SetVisuGroupLevelled(false);
    if (!image.empty() && image.depth() == CV_16U)
        blackLevelStep = 250;
    form->spinBox_minLevel->setSingleStep(blackLevelStep);
}

// Redraws from the stored image with the current boxes and inversion. Starting from `image` each
// time keeps successive changes from adding up or losing range.
void FileViewDialog::DisplayWithViewerLevels()
{
    if (image.empty()) {
        SetVisuGroupLevelled(false);
        return;
    }
    // Neutral levels show the stored image directly and skip the computation.
    if (IsViewerInDefaultState()) {
        DisplayMatFrame_Sub(image);
        SetVisuGroupLevelled(false);
        return;
    }
    int level = 0;
    double gain = 1.0;
    GetLevelsOfSpinBoxes(level, gain);
    form->doubleSpinBox_Gain->setSingleStep(0.05);
    DoubleSpinBoxGain_AdjustStep();
    cv::Mat levelled;
    if (!Calculate::ApplyOffsetGain(image, levelled, level, gain, inverted)) {
        // The scene is untouched at this point, so the previous picture stays on screen.
        TextDisplay(QStringLiteral("ERROR 1 :  Visu::DisplayWithViewerLevels_Mat"));
        return;
    }
    if (!DisplayMatFrame_Sub(levelled)) {
        TextDisplay(QStringLiteral("ERROR 2 :  Visu::DisplayWithViewerLevels_Mat"));
        return;
    }
    SetVisuGroupLevelled(true);
}

void FileViewDialog::ResetLevelsAndDisplayFrame()
{
    ResetLevels_NoDisplay();
    DisplayWithViewerLevels();
}

void FileViewDialog::DoubleSpinBoxGain_AdjustStep()
{
    ViewerLevels_AdjustGainStep(form->doubleSpinBox_Gain);
}

void FileViewDialog::AdjustInvertedLevels()
{
    inverted = !inverted;
    DisplayWithViewerLevels();
}

// Turns a measured range into a black level and a gain that spread it over the full scale. For 16
// bits, 1000 to 21000 gives 65536 / 20000 = 3.2768, or about 3.21 when measured on a copy. For 8
// bits, 20 to 148 gives a gain of 2 with exact levels.
void FileViewDialog::ApplyOptimalLevels(double minLevel, double maxLevel, bool measuredOnCopy)
{
    const double d = maxLevel - minLevel;
    double gain;
    if (image.depth() == CV_16U) {
        // A nearly flat image gets a fixed gain and no offset: the quotient would grow huge, and a
        // range of 0 would divide by zero.
        if (d <= 32) {
            minLevel = 0;
            gain = 1000;
        } else {
            // Blurring a small copy draws its extremes inward, so 2 percent less gain leaves some
            // room for the real ones.
            gain = 65536.0 / d * (measuredOnCopy ? 0.98 : 1.0);
        }
    } else if (d <= 3) {
        minLevel = 0;
        gain = 50;
    } else {
        gain = 256.0 / d * (measuredOnCopy ? 0.98 : 1.0);
    }
    blackLevelStep = image.depth() == CV_8U ? 2 : measuredOnCopy ? 250 : 200;
    form->spinBox_minLevel->setSingleStep(blackLevelStep);
    inverted = false;
    // The box takes the minimum with its sign turned, so 1000 is entered as -1000; the cast drops
    // fractions.
    SetSpinBoxesVal(int(-minLevel), gain);
    DisplayWithViewerLevels();
}

void FileViewDialog::AdjustOptimalLevels_Resized(int side, int blurSize)
{
    if (image.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cv::Mat small;
    // Squeezes the image into a square whatever its shape, which does no harm as only levels are
    // read from it.
    cv::resize(image, small, cv::Size(side, side), 0, 0, cv::INTER_LINEAR);
    int minLevel = 0, maxLevel = 0;
    if (!Calculate::GetMinMaxLevels_Blurred(small, minLevel, maxLevel, blurSize)) {
        QApplication::restoreOverrideCursor();
        TextDisplay(QStringLiteral("No image to CalculateOptimalLevels()"));
        return;
    }
    TextDisplay(QStringLiteral("--->  Display levels range :   min max     %1       %2").arg(minLevel).arg(maxLevel));
    ApplyOptimalLevels(minLevel, maxLevel, true);
    QApplication::restoreOverrideCursor();
}

// This and the next two differ in how coarse the measured copy is: 200, 60 or 30 pixels a side,
// the last with a larger blur. The coarser the copy, the less small bright details count towards
// the range.
void FileViewDialog::AdjustOptimalLevels_1()
{
    AdjustOptimalLevels_Resized(200, 2);
}

void FileViewDialog::AdjustOptimalLevels_2()
{
    AdjustOptimalLevels_Resized(60, 2);
}

void FileViewDialog::AdjustOptimalLevels_3()
{
    AdjustOptimalLevels_Resized(30, 3);
}

// Measures the full image without a blur, so a single very bright pixel sets the upper end, and
// the gain is not reduced.
void FileViewDialog::AdjustOptimalLevels_4()
{
    if (image.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    double minLevel = 0, maxLevel = 0;
    Calculate::GetMinMaxLevels(image, minLevel, maxLevel);
    TextDisplay(QStringLiteral("--->  Display exactly min - max levels of image :    %1       %2").arg(minLevel).arg(maxLevel));
    ApplyOptimalLevels(minLevel, maxLevel, false);
    QApplication::restoreOverrideCursor();
}

// --- zoom ---------------------------------------------------------------------

void FileViewDialog::SetZoomFactor(double factor)
{
    // Records and shows the factor but does not scale the view; callers do that themselves.
    zoomFactor = factor;
    form->label_ZoomFactor->setText(QString::number(zoomFactor, 'g', 6));
    SetColorForZoomGroup();
}

void FileViewDialog::SetColorForZoomGroup()
{
    // Repeated steps of sqrt(2) do not land exactly on 1, hence the tolerance.
    const bool unit = zoomFactor >= 0.999 && zoomFactor <= 1.001;
    form->groupBox_Zoom->setStyleSheet(QString::fromLatin1(unit ? kGroupDefault : kGroupChanged));
}

void FileViewDialog::ZoomIn_clicked()
{
    // The limit is tested before the step: from 1.0 the tenth step gives 0.03125, an eleventh
    // still runs to about 0.022, and then it stops.
    if (image.empty() || zoomFactor < 0.03)
        return;
    form->graphicsView->scale(kZoomStepIn, kZoomStepIn);
    SetZoomFactor(zoomFactor * kZoomStepIn);
}

void FileViewDialog::ZoomOut_clicked()
{
    // From 1.0 the factor passes 45.3, reaches 64 on the twelfth step and stops there.
    if (image.empty() || zoomFactor > 50)
        return;
    form->graphicsView->scale(kZoomStepOut, kZoomStepOut);
    SetZoomFactor(zoomFactor * kZoomStepOut);
}

void FileViewDialog::Zoom1X_clicked()
{
    if (image.empty())
        return;
    // scale() multiplies the present transform, so the inverse of the factor brings it back to 1.
    form->graphicsView->scale(1.0 / zoomFactor, 1.0 / zoomFactor);
    SetZoomFactor(1.0);
}

void FileViewDialog::ZoomFullScreenAdjust_NoDisplay()
{
    if (image.empty())
        return;
    const QSize viewport = form->graphicsView->viewport()->size();
    // The smaller ratio lets the whole image fit: 1600 x 900 in a viewport of 800 x 600 gives
    // min(0.5, 0.667) = 0.5. If the factor is 2 at that moment, the view is scaled by 0.25.
    double f = std::min(double(viewport.width()) / image.cols, double(viewport.height()) / image.rows);
    // A tiny image would otherwise be blown up without limit: 4 x 4 in that viewport asks for 150
    // and gets 64.
    f = std::min(f, kZoomFitMax);
    form->graphicsView->scale(f / zoomFactor, f / zoomFactor);
    SetZoomFactor(f);
}

void FileViewDialog::ResetZoom()
{
    // Has no test for an empty image, because CloseAnyFileLoaded calls it after the image is gone.
    form->graphicsView->scale(1.0 / zoomFactor, 1.0 / zoomFactor);
    SetZoomFactor(1.0);
    form->graphicsView->setDragMode(QGraphicsView::NoDrag);
}

void FileViewDialog::HelpZoom()
{
    mainWindow->TextDisplayMsgBasic(
        this, QStringLiteral("Zoom shortcuts"),
        QStringLiteral("Use :  ALT +    ALT -   ALT 1    ALT 0\n\n' CTRL Key + mouse pressed '  "
                       "to move large images \nbut not while video play !"),
        QMessageBox::Information, QPoint(500, 190));
}

// Fits the selected area to the view, then goes one step back so that some of its surroundings
// show.
void FileViewDialog::InstantRoiZoom()
{
    if (image.empty())
        return;
    cv::Rect roi;
    if (!scene->GetROI(roi)) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Zoom "), QStringLiteral(" Select area to zoom ! "),
                                        QMessageBox::Information, QPoint(500, 190));
        return;
    }
    // A selection under 8 pixels on a side is removed without a message and the zoom is kept.
    if (roi.width < 8 || roi.height < 8) {
        scene->RemoveOverlayItems();
        return;
    }
    const QRectF rect(roi.x, roi.y, roi.width, roi.height);
    form->graphicsView->fitInView(rect, Qt::KeepAspectRatio);
    const QSize viewport = form->graphicsView->viewport()->size();
    zoomFactor = std::min(std::abs(double(viewport.width()) / rect.width()), std::abs(double(viewport.height()) / rect.height()));
    form->label_ZoomFactor->setText(QString::number(zoomFactor, 'g', 6));
    // fitInView sets the view's scale itself: bring the factor in line with it.
    zoomFactor = form->graphicsView->transform().m11();
    // Also rewrites the label from the corrected factor, unless the factor is already below 0.03,
    // where the step is refused.
    ZoomIn_clicked();
}

void FileViewDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Resizes also arrive during construction, before the scene exists; the empty image ends them
    // here.
    if (image.empty()) {
        event->ignore();
        return;
    }
    event->accept();
    const QRectF visible = form->graphicsView->mapToScene(form->graphicsView->viewport()->rect()).boundingRect();
    // Refits when the bottom right corner of the image is in sight, as it is when the whole
    // picture is shown. Zoomed in on another part, the user keeps the present scale. The second
    // point, one pixel further in, still catches a corner that rounding puts just outside.
    if (visible.contains(QPointF(image.cols, image.rows)) || visible.contains(QPointF(image.cols - 1, image.rows - 1)))
        ZoomFullScreenAdjust_NoDisplay();
}
