// The planetary analysis window: construction, set-up, resets, loading,
// stop request and close.
#include "analyze/Analyze.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>

#include <cmath>

#include "analyze/AnalysisWindow.h"
#include "io/AnalyzeParams.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/MyFileDialog.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Roi.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "ui_Analyze.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "app/widgets/ScreenPlacement.h"

// The stream and scene are borrowed from the main window, while the form is owned here. The
// controls are filled and given their defaults before ConnectControls runs, so those first changes
// do not reach the slots connected there. The closing messages depend on whether a stream is
// already open, since the window can also start empty and load one itself.
Analyze::Analyze(MainWindow* mainWindow, Ui::MainWindow* mainForm)
    : QDialog(mainWindow), ui(new Ui::Analyze), mainWindow(mainWindow), mainForm(mainForm),
      stream(mainWindow->GetOpenedStream()), scene(mainWindow->GetScene())
{
    ui->setupUi(this);
    AnalysisWindow_Frame(this,
                         QStringLiteral(" Analyze and Register :     Planetary - Deep-Sky - Comets  :   no Field Rotation"));

    TextDisplayClear();
    ui->lineEdit_filenamePrefix->clear();
    SetStyleButton_Standard(ui->pushButton_loadParameters, 170, 0, 255);
    SetStyleButton_Standard(ui->pushButton_saveParameters, 170, 0, 255);

    ui->comboBox_NormalizeLevels->clear();
    ui->comboBox_NormalizeLevels->addItem(QStringLiteral("No Level"), 0);
    // Each entry carries its percentage as item data, with 0 for no level, so the value can be
    // read without parsing the label.
    for (int level : {50, 60, 70, 75, 80, 85, 90, 95})
        ui->comboBox_NormalizeLevels->addItem(QStringLiteral(" %1 %").arg(level), level);
    ui->comboBox_NormalizeLevels->addItem(QStringLiteral("100 %"), 100);
    ui->comboBox_NormalizeLevels->setCurrentIndex(0);
    ui->comboBox_filenameFormat->clear();
    ui->comboBox_filenameFormat->addItems({QStringLiteral("png"), QStringLiteral("tif"), QStringLiteral("fit")});
    ui->comboBox_filenameFormat->setCurrentIndex(0);

    ui->radioButton_algoSimilarity->setChecked(true);
    // The hidden box starts at 2, the same lower bound that InitializeParametersOfAnalyze later
    // sets for it.
    ui->spinBox_nbrFramesRef->hide();
    ui->spinBox_nbrFramesRef->setValue(2);
    SetStyleButton_Standard(ui->pushButton_LoadVideo, 0, 0, 255);
    SetStyleButton_Standard(ui->pushButton_LoadFiles, 0, 0, 255);
    ui->progressBar_1->setStyleSheet(QStringLiteral("QProgressBar::chunk{ background-color: yellow; }"));
    ui->progressBar_1->hide();

    // The viewer keeps four of its right-click entries.
    AnalysisWindow_LockMainWindow(mainWindow, {ContextAction_Histogram, ContextAction_SaveCopy,
                                               ContextAction_FileInformations, ContextAction_CenterView});

    // Frames can be unchecked before this window opens, so the heading shows the selected count,
    // for instance 90 / 100, when it differs from the total.
    const unsigned checked = stream->CountFramesChecked();
    if (checked == stream->framesCount)
        TextDisplay(QStringLiteral("ANALYZE and REGISTER :"));
    else
        TextDisplay(QStringLiteral("ANALYZE and REGISTER   Images selected :   %1 / %2   ")
                        .arg(checked)
                        .arg(stream->framesCount));

    // Defaults come before the connections; the other way round, each value box they change would
    // run its slot while the window is half set up.
    LoadAnalyzeParameters_Default();
    ConnectControls();

    if (StreamLoaded()) {
        // An empty image means that no dark is in use; the file name is read only when there is
        // one. The flat below follows the same rule.
        if (stream->darkImage.empty())
            TextDisplay(QStringLiteral("--->  Dark  :   ---- "));
        else
            TextDisplay(QStringLiteral("--->  Dark file :   %1").arg(stream->darkFileName));
        if (stream->flatImage.empty())
            TextDisplay(QStringLiteral("--->  Flat    :   ----"));
        else
            TextDisplay(QStringLiteral("--->  Flat file :   %1 ").arg(stream->flatFileName));
        TextDisplay(QStringLiteral(
            "--->  Choose a mode  [1]       Click a button :   Disk/Planet  or  Stars/Surface/Roi pattern "));
    } else {
        TextDisplay(QStringLiteral("--->  Load a Video or a Sequence of files... \n"));
    }
}

Analyze::~Analyze()
{
    // Frees only the structure holding the widget pointers; the widgets are children of the dialog
    // and Qt deletes them with it.
    delete ui;
}

// Called once, since a second call would make each slot run twice. The buttons use released or
// clicked, which setChecked does not emit, whereas valueChanged also fires when code sets a new
// value. That is why code changing such a box blocks its signals when the slot must not run. The
// on_..._clicked slots are not listed, because setupUi connects them by name.
void Analyze::ConnectControls()
{
    connect(ui->checkBox_sequentialSort, &QAbstractButton::released, this, &Analyze::SequentialSortChecked);
    connect(ui->pushButton_infoQuality, &QAbstractButton::clicked, this, &Analyze::HelpQuality);
    connect(ui->radioButton_algoCosine, &QAbstractButton::released, this, &Analyze::QualityAlgoChanged_InfoDisplay);
    connect(ui->radioButton_algoSimilarity, &QAbstractButton::released, this,
            &Analyze::QualityAlgoChanged_InfoDisplay);
    // QOverload picks the int version, needed where valueChanged exists with several argument
    // types.
    connect(ui->spinBox_searchPixels, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Analyze::UpdateDisplay2Rects);
    connect(ui->spinBox_DiskBgr_adjust, QOverload<int>::of(&QSpinBox::valueChanged), this, &Analyze::DiskDetect);
    connect(ui->pushButton_saveVideo, &QAbstractButton::clicked, this, &Analyze::SaveBESTImages_GUI);
    connect(ui->pushButton_SetTiles, &QAbstractButton::clicked, this, &Analyze::SetTiles);
    connect(ui->radioButton_coincidence, &QAbstractButton::released, this, &Analyze::SetMode_Coincidence);
    connect(ui->radioButton_Tiles, &QAbstractButton::released, this, &Analyze::SetMode_Tiles);
    connect(ui->spinBox_Tiles_AdjustCoverage, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Analyze::SpinBoxTiles_CoverageChanged);
    connect(ui->spinBox_tileSize, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Analyze::SpinBoxTileSizeChanged);
    connect(ui->pushButton_Register, &QAbstractButton::clicked, this, &Analyze::Register_SWITCH_METHOD);
    connect(ui->pushButton_DISK, &QAbstractButton::clicked, this, &Analyze::DiskMode_StartButton);
    connect(ui->pushButton_SURFACE, &QAbstractButton::clicked, this, &Analyze::SurfaceMode_StartButton);
    connect(ui->pushButton_SURFACE_AUTO, &QAbstractButton::clicked, this, &Analyze::SurfaceMode_StartButton);
    connect(ui->pushButton_Limit, &QAbstractButton::clicked, this, &Analyze::LimitBestImages_WITHGUI);
    connect(ui->doubleSpinBox_limitBestPercent, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Analyze::LimitBestPercent_Changed);
    connect(ui->spinBox_limitBest, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Analyze::LimitBestImages_Changed);
    connect(ui->pushButton_LoadVideo, &QAbstractButton::clicked, this, &Analyze::Load_Video);
    connect(ui->pushButton_LoadFiles, &QAbstractButton::clicked, this, &Analyze::Load_Files);
    connect(ui->pushButton_Dark, &QAbstractButton::clicked, this, &Analyze::Load_Dark);
    connect(ui->pushButton_Flat, &QAbstractButton::clicked, this, &Analyze::Load_Flat);
    connect(ui->pushButton_unloadFlatDark, &QAbstractButton::clicked, this, &Analyze::Load_UnloadDarFlat);
    connect(ui->lineEdit_filenamePrefix, &QLineEdit::textChanged, this, &Analyze::FilenamePrefixTextChanged);
    connect(ui->pushButton_loadParameters, &QAbstractButton::clicked, this, &Analyze::LoadAnalyzeParameters);
    connect(ui->pushButton_saveParameters, &QAbstractButton::clicked, this, &Analyze::SaveAnalyzeParameters);
    connect(ui->checkBox_checkRef, &QAbstractButton::released, this, &Analyze::ManualAdjustRef);
    connect(ui->pushButton_infoLimit, &QAbstractButton::clicked, this, &Analyze::UserInfoLimitImages);
    connect(ui->pushButton_tile32, &QAbstractButton::clicked, this, &Analyze::SetTileSize32);
    connect(ui->pushButton_tile48, &QAbstractButton::clicked, this, &Analyze::SetTileSize48);
    connect(ui->pushButton_tile64, &QAbstractButton::clicked, this, &Analyze::SetTileSize64);
    connect(ui->pushButton_tile96, &QAbstractButton::clicked, this, &Analyze::SetTileSize96);
}

// Asked afresh at each call, because a stream can be opened or closed while this window is up.
bool Analyze::StreamLoaded() const
{
    return stream->IsStreamLoaded();
}

void Analyze::TextDisplay(const QString& text) const
{
    mainWindow->TextDisplay(text);
}

void Analyze::TextDisplayClear() const
{
    mainWindow->TextDisplayClear();
}

// The product is truncated, then capped by n and by 175. 49 frames give 2 * 7 = 14, 50 give 2.5 *
// 7.07 = 17, and 4900 or more give 175. A single frame would give 2 but is capped at 1, and 0
// gives 0.
int Analyze::NumberOfFramesForRef(unsigned n)
{
    const double f = n <= 49 ? 2.0 : 2.5;
    long r = long(f * std::sqrt(double(n)));
    r = std::min<long>(r, long(n));
    return int(std::min<long>(r, 175));
}

// Brings the window and the stream back to the state before a target is defined. The first half
// always runs: it drops target, reference and registered flag and sets the frame limits. The
// second half runs only with all and puts the user's processing options back to their defaults.
void Analyze::InitializeParametersOfAnalyze(bool all)
{
    StopPlayerIfActive();
    const cv::Mat& image = stream->currentImage;
    // Without an image the count falls back to 2, so the range of the best-frame box below stays
    // valid as 2 to 2.
    const unsigned n = image.empty() ? 2u : stream->framesCount;

    ui->comboBox_resample->clear();
    ui->comboBox_resample->addItem(QStringLiteral(" 100 %"), 1.0);
    // The enlarging factors are offered only when there is an image and Size_Exceeds does not find
    // it too large; otherwise 100 % is the sole choice. The factor itself is the item data.
    if (!image.empty() && !Calculate::Size_Exceeds(image.cols, image.rows, 250000000.0)) {
        ui->comboBox_resample->addItem(QStringLiteral(" 150 %"), 1.5);
        ui->comboBox_resample->addItem(QStringLiteral(" 200 %"), 2.0);
        ui->comboBox_resample->addItem(QStringLiteral(" 300 %"), 3.0);
    }

    surfaceSelectionByUser = true;
    stream->target.Clear();
    stream->reference.Reset();
    diskTargetSet = false;
    surfaceTargetSet = false;
    stream->registered = false;

    {
        // Narrowing a range can move the current value and emit valueChanged: a box at 500 given
        // the range 2 to 100 jumps to 100. Blocking both boxes keeps the limit slots from running
        // in the middle of the reset.
        const QSignalBlocker countBlocker(ui->spinBox_limitBest);
        const QSignalBlocker percentBlocker(ui->doubleSpinBox_limitBestPercent);
        ui->spinBox_limitBest->setRange(2, int(n));
        ui->doubleSpinBox_limitBestPercent->setRange(0, 100);
    }
    // Half of the frames, rounded down, is the starting limit: 101 frames give 50.
    SetBestImagesSpinBoxes(unsigned(std::trunc(n * 0.5)));

    DisplayOrderOfFrameInPlayer(true, false);
    {
        const QSignalBlocker blocker(ui->checkBox_sequentialSort);
        ui->checkBox_sequentialSort->setChecked(false);
    }
    ExpandSizeValidateOrNot();
    memorisedCut = -1;
    memorisedThreshold = -1;

    // Only group 0 is opened because the target has just been cleared; group 2 follows once a
    // target is defined.
    SetTopButtonsState(true);
    SetGroupBoxState(0, true);
    SetGroupBoxState(2, false);
    SetGroupBoxState(3, false);
    SetGroupBoxState(4, false);

    // A partial reset ends here, which leaves the alignment, stacking, tile and quality options as
    // the user set them.
    if (!all)
        return;
    // The computed count is both upper limit and starting value, so the box can be lowered from
    // here but not raised.
    const int r = DefineNumberOf_FramesForRef(n);
    ui->spinBox_nbrFramesRef->setRange(2, r);
    ui->spinBox_nbrFramesRef->setValue(r);

    ui->checkBox_alignRGB->setChecked(true);
    ui->radioButton_unchangedSize->setChecked(true);
    ui->checkBox_usegraph->setChecked(true);
    ui->comboBox_NormalizeLevels->setCurrentIndex(0);
    {
        const QSignalBlocker blocker(ui->checkBox_limit2);
        ui->checkBox_limit2->setChecked(false);
    }

    // With no image both sizes passed are 0. The box is changed with its signals blocked, so
    // UpdateDisplay2Rects does not run and the scene has to be given the shift directly below.
    const int shift = Scene::TrackingShiftMax_ForImageSize(image.cols, image.rows);
    {
        const QSignalBlocker blocker(ui->spinBox_searchPixels);
        ui->spinBox_searchPixels->setValue(shift);
    }
    scene->SetDrawingModeParam1(shift);

    ui->spinBox_DiskBgr_adjust->setEnabled(false);
    ui->spinBox_DiskBgr_adjust->setRange(-80, 240);
    ui->spinBox_DiskBgr_adjust->setSingleStep(2);
    ui->spinBox_DiskBgr_adjust->setValue(20);

    // The full reset ends in coincidence mode; the call also checks the radio button and drops the
    // reference's auxiliary list.
    SetMode_Coincidence();

    ui->spinBox_Tiles_AdjustCoverage->setRange(-40, 40);
    ui->spinBox_Tiles_AdjustCoverage->setSingleStep(1);
    ui->spinBox_Tiles_AdjustCoverage->setValue(0);

    ui->radioButton_mean->setChecked(true);
    ui->doubleSpinBox_sigma->setValue(2.0);
    ui->radioButton_algoSimilarity->setChecked(true);
    QualityAlgoChanged_InfoDisplay();
    ui->checkBox_checkRef->setChecked(false);

    // Steps of 8 from 32 reach the top of 200 exactly, and the starting 48 lies on the same grid.
    ui->spinBox_tileSize->setRange(32, 200);
    ui->spinBox_tileSize->setSingleStep(8);
    ui->spinBox_tileSize->setValue(48);
    ui->comboBox_resample->setCurrentIndex(0);

    ResetTargetModeLabels();
    scene->SetDrawingMode(0, 0, 99999);
    // The log is cleared last, so a caller must write its own messages after this call, as
    // ResetAnalysis does.
    TextDisplayClear();
}

// Serves both as the radio button's slot and as a step of the full reset. It therefore checks the
// button itself, which changes nothing when the user has just clicked it.
void Analyze::SetMode_Coincidence()
{
    TextDisplayClear();
    stream->reference.auxList.clear();
    SetMultiPointBlockEnabled(false);
    {
        // Checking one exclusive radio button unchecks its partner, so both can emit a change and
        // both are blocked.
        const QSignalBlocker global(ui->radioButton_coincidence);
        const QSignalBlocker tiles(ui->radioButton_Tiles);
        ui->radioButton_coincidence->setChecked(true);
    }
    ui->groupBox_stackingMethod->setEnabled(true);
    ExpandSizeValidateOrNot();
    MoveVideoWhereRoiWasDefined();
}

void Analyze::on_pushButton_ResetParams_clicked()
{
    ResetAnalysis(false);
}

void Analyze::on_pushButton_ResetAll_clicked()
{
    ResetAnalysis(true);
}

// Shared by the two reset buttons; all decides the wording and how far
// InitializeParametersOfAnalyze goes. Per-frame results are reset first, then the controls, and
// the messages come last because the log is cleared on the way.
void Analyze::ResetAnalysis(bool all)
{
    const unsigned checked = stream->CountFramesChecked();
    const unsigned frames = stream->framesCount;
    // Stays true when no frame is rejected, and then no question is asked.
    bool forceChecked = true;
    if (checked != frames) {
        const QString title = all ? QStringLiteral(" Reject images ") : QStringLiteral(" Limit images ");
        const QString text =
            all ? QStringLiteral("Images rejected by user :   %1 / %2\nStill reject images ?")
                      .arg(frames - checked)
                      .arg(frames)
                : QStringLiteral("Images selected :  %1\nImages rejected :  %2\n\nStill reject images ?")
                      .arg(checked)
                      .arg(frames - checked);
        // The question is whether to keep the rejections, so the answer is negated: Yes passes
        // false to the list reset, No passes true.
        forceChecked = !AskYesNoAt(this, title, text, QPoint(600, 150));
    }
    stream->FramesList_ResetAnalysis(stream->framesList, forceChecked);
    // Back to stream order before the first checked frame is looked up, so that the lookup does
    // not depend on an earlier ordering.
    stream->FramesList_SortByIndex();

    // A negative result means that no frame can be shown and the display is left alone. A valid
    // one is shown before the next step, which reads the size of the current image.
    const int first = stream->GetFirstCheckedFrame();
    if (first >= 0)
        ShowFrame(first);

    InitializeParametersOfAnalyze(all);
    mainWindow->SetPlayerEnabled(true);
    TextDisplayClear();
    if (all)
        DisplayParameterFileName(QString());

    // With nothing loaded the controls have still been reset; only the overlay and the frame
    // messages are skipped.
    if (!StreamLoaded()) {
        TextDisplay(all ? QStringLiteral("--->  OK :   Open a Video or a Sequence of Files... ")
                        : QStringLiteral("---> OK :   Load a Video or a Sequence of Files... "));
        return;
    }
    scene->RemoveOverlayItems();
    if (all) {
        TextDisplay(QStringLiteral("---> OK :   Parameters Reset done "));
        TextDisplay(QStringLiteral("---> OK :   Reset All done "));
    } else {
        TextDisplay(QStringLiteral("---> OK :   Most of user parameters are unchanged "));
        TextDisplay(QStringLiteral("---> OK :   Analyze Reset done !"));
    }
    // Counted again because the answer above can change which frames are checked. With 100 frames
    // and 90 still checked, the warning reports 10.
    const unsigned checkedNow = stream->CountFramesChecked();
    if (checkedNow < frames)
        TextDisplay(QStringLiteral("---> WARNING :  Frames rejected by user   %1").arg(frames - checkedNow));
    // The prompt is left out while a target mode is still marked as chosen.
    if (!diskModeChosen && !surfaceModeChosen)
        TextDisplay(all ? QStringLiteral("---> Choose a Target mode to process again...   [1]")
                        : QStringLiteral("---> Choose a mode to process again   [1] ... "));
}

QString Analyze::LoadingFolder()
{
    // The empty test is needed as well, because QDir treats an empty path as the current
    // directory, which exists. If the remembered folder is gone, the images folder replaces it for
    // later calls too.
    if (!mainWindow->lastDirectory.isEmpty() && QDir(mainWindow->lastDirectory).exists())
        return mainWindow->lastDirectory;
    mainWindow->lastDirectory = mainWindow->imagesDirectory;
    return mainWindow->lastDirectory;
}

void Analyze::Load_Video()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral(" Open a Video File "), LoadingFolder(),
                                                      QStringLiteral("Video (*.avi *.ser) ;; AVI (*.avi) ;; SER (*.ser) "));
    // A cancelled dialog returns an empty path, and the open stream is then left as it is.
    if (path.isEmpty())
        return;
    AfterLoad(mainWindow->GetDisplayVideoFile_FromDisk(path), true);
}

void Analyze::Load_Files()
{
    // The tips replace the log before the dialog opens, so they are visible while the user
    // selects, and they stay there after a cancel.
    TextDisplayClear();
    TextDisplay(QStringLiteral("TIP :   use MSWindows multiple-selection keys  :  CTRL and  SHIFT.."));
    TextDisplay(QStringLiteral("TIP :   or select ONLY a single file to select its sequence !"));
    const QStringList files = AnalysisWindow_ChooseFiles(this, LoadingFolder());
    if (files.isEmpty())
        return;
    AfterLoad(mainWindow->GetDisplaySequenceOfFiles_FromDisk(files), false);
}

// Common end of both loaders. A failed opening leaves the window untouched; an opened stream is
// accepted or closed again according to the size of its current image.
void Analyze::AfterLoad(bool opened, bool video)
{
    if (!opened)
        return;
    const cv::Mat& image = stream->currentImage;
    // Both sides must reach the minimum: 50 x 50 is accepted, 49 x 2000 is refused.
    if (image.cols >= 50 && image.rows >= 50) {
        if (video)
            mainWindow->RecentAdjustForCurrentFile(stream->fileName);
        LoadAnalyzeParameters_Default();
        if (video)
            TextDisplay(QStringLiteral("--->  Loaded :   %1").arg(stream->fileName));
        else
            TextDisplay(QStringLiteral("--->  Loaded :   %1 files").arg(stream->framesCount));
        TextDisplay(QStringLiteral(
            "--->  Choose a mode  [1] :   Disk/Planet  or  Stars/Surface/Roi    ( click a button )"));
        return;
    }
    // The stream is already open at this point, so a refused one is closed first and the defaults
    // are then applied without it.
    mainWindow->CloseAnyFileLoaded();
    LoadAnalyzeParameters_Default();
    TextDisplay(video ? QStringLiteral("NOT LOADED :    images width or height <  %1 pixels !").arg(50)
                      : QStringLiteral("NOT LOADED :    image width or height <  %1 pixels !").arg(50));
}

// The base class is not called from here, so QDialog's own handling of Escape and Enter does not
// run by way of this method. The stop flag is handed over for the running loop.
void Analyze::keyPressEvent(QKeyEvent* event)
{
    LongLoop_KeyPressed(event, stopRequested);
}

void Analyze::LongLoop_End()
{
    // Must be cleared before the postponed close is carried out; closeEvent tests busy and would
    // otherwise put the close off again.
    busy = false;
    LongLoop_CloseIfPutOff(this, closePending);
}

// Does nothing but postpone while a loop is busy, since that loop still uses the stream and this
// window. Otherwise it saves the parameters, clears the analysis from the stream, unlocks the main
// window and accepts, after which the dialog is deleted.
void Analyze::closeEvent(QCloseEvent* event)
{
    if (LongLoop_PutOffClose(event, busy, stopRequested, closePending))
        return;
    TextDisplayClear();
    // Only settings that led to a registration are stored as the latest ones. This has to happen
    // before the flag is cleared below. A failed save is reported, but the window still closes.
    if (stream->registered && StreamLoaded()) {
        const QString path = ParametersFile_LastParamsPath(AnalyzeParams::fileExtension());
        QString reason;
        if (!ParametersFile_SaveToFile(path, AnalyzeParams::sectionLine(), AnalyzeParams::count(), ParametersFromGUI(),
                                       GetList_NamesOfParameters(), &reason)) {
            TextDisplay(QStringLiteral("Warning :   The Latest Analyze parameters are not saved !"));
            ParametersFile_TellNotSaved(this, path, reason);
        }
    }
    stream->registered = false;
    // The dialog is about to be deleted, so the main window must not keep pointing to it. The test
    // leaves the pointer alone if it already refers to another window.
    if (mainWindow->analysisWindow == this)
        mainWindow->analysisWindow = nullptr;
    stream->target.Clear();
    stream->reference.Reset();
    DisplayOrderOfFrameInPlayer(true, false);
    AnalysisWindow_UnlockMainWindow(mainWindow);
    // Passes false, as a reset does when the user keeps the rejections, because the kept frames
    // are counted a few lines below.
    stream->FramesList_ResetAnalysis(stream->framesList, false);
    // Stream order is restored before AnalysisWindow_ReportKept sends the player to its first
    // frame.
    stream->FramesList_SortByIndex();
    scene->SetDrawingMode(0, 0, 99999);
    scene->ClearROI();
    AnalysisWindow_ReportKept(mainWindow, scene, stream, StreamLoaded());
    TextDisplay(QStringLiteral("----> OK  :     Analyze-Register closed"));
    // Removes one override cursor if one is set; Qt ignores the call when there is none.
    QApplication::restoreOverrideCursor();
    event->accept();
}

void Analyze::on_pushButton_close_clicked()
{
    // Goes through closeEvent, so the button is postponed during a long loop just like the
    // window's own close control.
    close();
}

void Analyze::StopPlayerIfActive() const
{
    mainWindow->StopPlayerIfActive();
}

void Analyze::ShowFrame(int position) const
{
    // The position must not be negative: -1 would turn into a huge unsigned number, which is why
    // ResetAnalysis tests its result first.
    mainWindow->GetDisplayOneFrameOfOpenedStream(unsigned(position));
}
