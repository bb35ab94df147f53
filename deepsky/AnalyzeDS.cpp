// The deep-sky window: construction, alignment modes, small slots, progress
// bar, loading and closing.
#include "deepsky/AnalyzeDS.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLocale>

#include "analyze/AnalysisWindow.h"
#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/MyFileDialog.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "ui_AnalyzeDS.h"
#include "view/Player.h"
#include "view/Scene.h"

// Takes the main window's stream and scene as plain pointers and locks that window; closeEvent
// undoes the lock. The widgets exist only after setupUi, so everything that touches ui follows it.
AnalyzeDS::AnalyzeDS(MainWindow* mainWindowIn, Ui::MainWindow* mainWindowUiIn)
    : QDialog(mainWindowIn), ui(new Ui::AnalyzeDS), mainWindow(mainWindowIn), mainWindowUi(mainWindowUiIn),
      stream(mainWindowIn->GetOpenedStream()), scene(mainWindowIn->GetScene())
{
    ui->setupUi(this);
    AnalysisWindow_Frame(this, QStringLiteral(" Analyze and Register   Multi-Stars  Rotation"));

    TextDisplayClear();
    // The viewer keeps three of its right-click entries.
    AnalysisWindow_LockMainWindow(mainWindow,
                                  {ContextAction_Histogram, ContextAction_SaveCopy, ContextAction_CenterView});

    ui->comboBox_filenameFormat->clear();
    ui->comboBox_filenameFormat->addItems({QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("fit")});
    ui->comboBox_filenameFormat->setCurrentIndex(0);
    SetStyleButton_Yellow(ui->pushButton_process);
    SetStyleButton_Standard(ui->pushButton_loadParameters, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_saveParameters, 170, 0, 255);

    // Sets the initial mode before ConnectControls, so changes made to the controls here do not
    // reach the slots connected there.
    InitAlignmentMode();
    listImagesDS.Init();
    ConnectControls();

    for (QWidget* hidden : {ui->pushButton_doAnalyze, ui->pushButton_doRegister, ui->pushButton_doStack,
                            ui->pushButton_quickTest})
        hidden->hide();
    Progress_Reset();

    TextDisplay(QStringLiteral("REGISTRATION  MULTI-STARS  :    use when  FIELD ROTATION  because it is slow !"));
    TextDisplay(QStringLiteral("-->  Only selected images are processed :  see Player to select/unselect."));
    TextDisplay(QStringLiteral("-->  Usually REFERENCE image may be a good first image."));
    TextDisplay(QStringLiteral("-->  Two alignment modes :    ' Global '   or   ' 3 Stars '  ( by mouse selection )       "
                               "Follow steps  1 to 4"));
}

AnalyzeDS::~AnalyzeDS()
{
    // Frees only the struct of widget pointers; the widgets are children of the dialog, and its
    // base class deletes them afterwards.
    delete ui;
    listImagesDS.Release();
}

void AnalyzeDS::ConnectControls()
{
    connect(ui->pushButton_LoadVideo, &QAbstractButton::clicked, this, &AnalyzeDS::Load_Video);
    connect(ui->pushButton_LoadFiles, &QAbstractButton::clicked, this, &AnalyzeDS::Load_Files);
    connect(ui->pushButton_Dark, &QAbstractButton::clicked, this, &AnalyzeDS::Load_Dark);
    connect(ui->pushButton_Flat, &QAbstractButton::clicked, this, &AnalyzeDS::Load_Flat);
    connect(ui->pushButton_unloadFlatDark, &QAbstractButton::clicked, this, &AnalyzeDS::UnloadFlatDark);
    connect(ui->pushButton_loadParameters, &QAbstractButton::clicked, this, &AnalyzeDS::LoadParameters);
    connect(ui->pushButton_saveParameters, &QAbstractButton::clicked, this, &AnalyzeDS::SaveParameters);
    connect(ui->pushButton_star1, &QAbstractButton::clicked, this, &AnalyzeDS::ValidateOneStar);
    connect(ui->pushButton_star2, &QAbstractButton::clicked, this, &AnalyzeDS::ValidateOneStar);
    connect(ui->pushButton_star3, &QAbstractButton::clicked, this, &AnalyzeDS::ValidateOneStar);
    connect(ui->pushButton_validateStars, &QAbstractButton::clicked, this, &AnalyzeDS::Validate3Stars);
    connect(ui->pushButton_reset, &QAbstractButton::clicked, this, &AnalyzeDS::Reset3Stars);
    connect(ui->pushButton_doReference, &QAbstractButton::clicked, this, &AnalyzeDS::DoReference);
    connect(ui->pushButton_doAnalyze, &QAbstractButton::clicked, this, &AnalyzeDS::DoAnalyze);
    connect(ui->pushButton_doRegister, &QAbstractButton::clicked, this, &AnalyzeDS::DoRegister);
    connect(ui->pushButton_doStack, &QAbstractButton::clicked, this, &AnalyzeDS::DoStack_Switch);
    connect(ui->pushButton_process, &QAbstractButton::clicked, this, &AnalyzeDS::DoStack_ProcessAll);
    connect(ui->lineEdit_filenamePrefix, &QLineEdit::textChanged, this, &AnalyzeDS::FilenamePrefixTextChanged);
    connect(ui->spinBox_wantStars, QOverload<int>::of(&QSpinBox::valueChanged), this, &AnalyzeDS::NbrStarsSpinBox);
    // The released signal also fires when the user clicks the mode already on, so that click
    // starts the alignment over.
    connect(ui->radioButton_alignGlobal, &QAbstractButton::released, this, &AnalyzeDS::InitAlignmentMode);
    connect(ui->radioButton_align3Stars, &QAbstractButton::released, this, &AnalyzeDS::InitAlignmentMode);
    connect(ui->spinBox_searchPixels, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &AnalyzeDS::SearchPixel_Changed);
}

void AnalyzeDS::TextDisplay(const QString& text) const
{
    mainWindow->TextDisplay(text);
}

void AnalyzeDS::TextDisplayClear() const
{
    mainWindow->TextDisplayClear();
}

bool AnalyzeDS::StreamLoaded() const
{
    return stream->IsStreamLoaded();
}

// Goes back to the start of the chosen mode: overlay, selection, stars, triangle and shift are
// dropped, then the controls are switched to match. It runs at construction, on a mode click, on
// reset and from AfterLoad, so it has to work with no image loaded; cloning an empty cv::Mat just
// yields an empty one.
void AnalyzeDS::InitAlignmentMode()
{
    scene->RemoveOverlayItems();
    scene->ClearROI();
    Progress_Reset();
    canvasRect = cv::Rect2f();
    trackingShiftMax = 0;
    star1 = star2 = star3 = StructSelectedStar();
    triangleUser.Clear();
    // The clone gives the histogram its own pixels, so a later change of the current frame cannot
    // alter them.
    mainWindow->Emit_SignalDataToHistogram(stream->currentImage.clone(), false);
    const bool global = ui->radioButton_alignGlobal->isChecked();
    ui->spinBox_wantStars->setEnabled(global);
    for (QWidget* w : {static_cast<QWidget*>(ui->spinBox_searchPixels), static_cast<QWidget*>(ui->pushButton_star1),
                       static_cast<QWidget*>(ui->pushButton_star2), static_cast<QWidget*>(ui->pushButton_star3),
                       static_cast<QWidget*>(ui->pushButton_reset),
                       static_cast<QWidget*>(ui->pushButton_validateStars)})
        w->setEnabled(!global);
    ui->label_globalAlign->setStyleSheet(global ? QStringLiteral("color: Blue;") : QStringLiteral("color: Black;"));
    ui->label_3starsAlign->setStyleSheet(global ? QStringLiteral("color: Black;") : QStringLiteral("color: Blue;"));
    if (global)
        scene->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
    else
        scene->SetDrawingMode(SceneDrawingMode::StarBox, ui->spinBox_searchPixels->value(), 99999);
}

// Without a stream it only warns. In global mode it ends after clearing the log, since the value
// matters only to the three-star selection.
void AnalyzeDS::SearchPixel_Changed(int value)
{
    TextDisplayClear();
    if (!StreamLoaded()) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("Warning :   Open a List of Files (sequence) or a Video !"));
        return;
    }
    if (ui->radioButton_alignGlobal->isChecked())
        return;
    scene->SetDrawingModeParam1(value);
    TextDisplayClear();
    TextDisplay(QStringLiteral("--->  OK    Tracking shift max (pixels) =   %1 ").arg(value));
    cv::Rect selection;
    scene->GetROI(selection);
    // An empty rectangle means that nothing is selected yet. Otherwise the selection is drawn
    // again, so that the search area shown agrees with the new value.
    if (selection.area() != 0) {
        const cv::Mat& image = stream->currentImage;
        scene->DrawRectAndSearchArea(selection, value, cv::Rect(0, 0, image.cols, image.rows), true);
    }
}

void AnalyzeDS::NbrStarsSpinBox()
{
    scene->RemoveOverlayItems();
}

void AnalyzeDS::Reset3Stars()
{
    TextDisplayClear();
    InitAlignmentMode();
}

// Removes the last character of a refused text. setText emits textChanged again, so the slot calls
// itself until the text is valid or empty: if "a?b" and "a?" are refused and "a" is valid, two
// rounds lead to "a". It ends because each round is one character shorter and empty text is
// accepted.
void AnalyzeDS::FilenamePrefixTextChanged(QString text)
{
    if (text.isEmpty() || FileNameText_IsValid(text))
        return;
    text.chop(1);
    ui->lineEdit_filenamePrefix->setText(text);
}

// Not in ConnectControls: setupUi connects slots named on_object_signal by itself, so renaming the
// button or this method would cut the link. The same goes for the close button below.
void AnalyzeDS::on_pushButton_helpFilenames_clicked()
{
    mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" INFO "),
                                    QStringLiteral(" The text will be inserted \nin the output filename"),
                                    QMessageBox::Information, QPoint(500, 190));
}

void AnalyzeDS::on_pushButton_close_clicked()
{
    close();
}

// The area must exceed 35: 6 x 6 passes, 5 x 7 does not. It is computed in double so that large
// sides cannot overflow an int.
bool AnalyzeDS::Test_RectSearch(cv::Rect first, cv::Rect second)
{
    return double(second.width) * second.height > 35 && Rect_MostlyInside(first, second);
}

// The range is 0 to n - 1 and the bar starts at 1: with n = 10 it begins at 1 of 9 and is full
// after eight calls of Progress_Step. Yellow is set on each start because Progress_Finish leaves
// the bar green.
void AnalyzeDS::Progress_Start(int n)
{
    ui->progressBar_1->setStyleSheet(QStringLiteral("QProgressBar::chunk{ background-color: yellow; }"));
    ui->progressBar_1->show();
    ui->progressBar_1->setRange(0, n - 1);
    ui->progressBar_1->setValue(1);
    // While a loop holds the GUI thread, nothing repaints unless events are processed. This also
    // delivers key presses and close requests, which is how keyPressEvent and closeEvent can run
    // in the middle of a loop.
    QCoreApplication::processEvents();
}

void AnalyzeDS::Progress_Step()
{
    ui->progressBar_1->setValue(ui->progressBar_1->value() + 1);
    QCoreApplication::processEvents();
}

void AnalyzeDS::Progress_SetValue(int v)
{
    ui->progressBar_1->setValue(v);
    QCoreApplication::processEvents();
}

void AnalyzeDS::Progress_Reset()
{
    ui->progressBar_1->hide();
    ui->progressBar_1->reset();
    QCoreApplication::processEvents();
}

void AnalyzeDS::Progress_Finish()
{
    ui->progressBar_1->setValue(ui->progressBar_1->maximum());
    ui->progressBar_1->setStyleSheet(QStringLiteral("QProgressBar::chunk{ background-color: green; }"));
    QCoreApplication::processEvents();
}

// An empty path needs its own test, because QDir takes it for the current folder, which exists.
// The fallback is written back to lastDirectory, so the main window sees it too.
QString AnalyzeDS::LoadingFolder()
{
    if (mainWindow->lastDirectory.isEmpty() || !QDir(mainWindow->lastDirectory).exists())
        mainWindow->lastDirectory = mainWindow->imagesDirectory;
    return mainWindow->lastDirectory;
}

// Shared end of both loaders. loadedLine receives the frame count and tooSmallLine the size limit,
// so each needs a %1. When nothing was opened no line is written, but the alignment is still
// reset.
void AnalyzeDS::AfterLoad(bool opened, const QString& loadedLine, const QString& tooSmallLine)
{
    if (opened) {
        const cv::Mat& image = stream->currentImage;
        // Both sides must reach 50: 50 x 50 is kept, 49 x 200 is closed again.
        if (!image.empty() && image.cols >= 50 && image.rows >= 50) {
            TextDisplay(loadedLine.arg(stream->framesCount));
        } else {
            // The decoder panel opened on the frames goes with them, and
            // gives this window back.
            if (mainWindow->toolPanel)
                mainWindow->toolPanel->close();
            mainWindow->CloseAnyFileLoaded();
            setEnabled(true);
            TextDisplay(tooSmallLine.arg(50));
        }
    }
    InitAlignmentMode();
}

void AnalyzeDS::Load_Video()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral(" Open a Video File "), LoadingFolder(),
                                                      QStringLiteral("Video (*.avi *.ser) ;; AVI (*.avi) ;; SER (*.ser) "),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    AfterLoad(mainWindow->GetDisplayVideoFile_FromDisk(path),
              QStringLiteral("--->  Loaded Video :   %1 files    ( Player is in position 1 )"),
              QStringLiteral("NOT LOADED :    images width or height <  %1 pixels !"));
}

void AnalyzeDS::Load_Files()
{
    TextDisplayClear();
    TextDisplay(QStringLiteral("TIP :   use MSWindows multiple selection keys  :  CTRL and  SHIFT.."));
    TextDisplay(QStringLiteral("TIP :   or select ONE one file to select a sequence !"));
    const QStringList files = AnalysisWindow_ChooseFiles(this, LoadingFolder());
    // Cancelling leaves before AfterLoad, so the stars and the selection made so far survive.
    if (files.isEmpty())
        return;
    AfterLoad(mainWindow->GetDisplaySequenceOfFiles_FromDisk(files),
              QStringLiteral("--->  Loaded :   %1 files     ( Player is in position 1 )"),
              QStringLiteral("NOT LOADED :    image width or height <  %1 pixels !"));
}

// Goes through the main window's menu action. AfterLoad is not run, so this method does not itself
// reset the chosen stars.
void AnalyzeDS::Load_Dark()
{
    mainWindow->on_actionLoad_a_Dark_triggered();
}

void AnalyzeDS::Load_Flat()
{
    mainWindow->on_actionLoad_Flat_triggered();
}

void AnalyzeDS::UnloadFlatDark()
{
    mainWindow->on_actionUnload_Dark_Flat_triggered();
}

// QDialog's own handler, which closes a dialog on Escape, is not called here.
void AnalyzeDS::keyPressEvent(QKeyEvent* event)
{
    // No key closes the window; Delete stops a run.
    LongLoop_KeyPressed(event, stopRequested);
}

// busy must be cleared first: closeEvent tests it, and a close that had been put off would be put
// off again.
void AnalyzeDS::LongLoop_End()
{
    busy = false;
    LongLoop_CloseIfPutOff(this, closePending);
}

// During a run the close is put off and the main window stays locked; LongLoop_End takes the
// request up when the run ends. Otherwise this undoes the constructor's lock and puts the scene
// back to drawing rectangles with no selection.
void AnalyzeDS::closeEvent(QCloseEvent* event)
{
    if (LongLoop_PutOffClose(event, busy, stopRequested, closePending))
        return;
    TextDisplayClear();
    AnalysisWindow_UnlockMainWindow(mainWindow);
    scene->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
    scene->ClearROI();
    AnalysisWindow_ReportKept(mainWindow, scene, stream, StreamLoaded());
    TextDisplay(QStringLiteral("----> OK  :     Analyze-Register Multi-Stars closed."));
    // Cleared only when it points here, so that another window registered there is not lost.
    if (mainWindow->analysisWindow == this)
        mainWindow->analysisWindow = nullptr;
    event->accept();
}
