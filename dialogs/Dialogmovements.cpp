/*
 * Tracks a rectangle drawn by the user through a range of frames and shows its x and y shift as
 * two curves that can be browsed and saved. SetROI stores the target and its pixels,
 * CalculateTrajectory passes them with two callbacks to Drift_Track, and the resulting vectX and
 * vectY feed the plots, ShowImage and SaveDataToFile. Element k of both series belongs to image
 * firstAnalysedImage + k, with images counted from 1. A run handles events while it works, so busy
 * guards the slots against re-entry. The constructor locks the main window's menus and player, and
 * RestoreMainWindow unlocks them.
 */
#include "dialogs/Dialogmovements.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPainterPath>
#include <QPolygonF>
#include <QSignalBlocker>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/SaveFileDialog.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Drift.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Roi.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "io/SafeFile.h"
#include "ui_Dialogmovements.h"
#include "view/Player.h"
#include "view/Scene.h"

namespace {

// Size of both plots in scene units. The grid lines in MovementsPlotScene are placed by hand to
// quarter it (120, 240, 360 across and 30, 60, 90 down), so a new size needs new grid positions.
constexpr int kPlotWidth = 480;
constexpr int kPlotHeight = 120;

QString MovementsTwoDecimals(double value)
{
    return QStringLiteral("%1").arg(Calculate::Drift_TwoDecimals(value));
}

// Builds one empty plot with its grid. The line at y = 60, half the height, is the zero line and
// gets a solid pen; the others are dash-dotted. The parent owns the scene.
QGraphicsScene* MovementsPlotScene(QObject* parent)
{
    auto* scene = new QGraphicsScene(0, 0, kPlotWidth, kPlotHeight, parent);
    QPen dashDot(QColor(150, 150, 150, 127));
    dashDot.setStyle(Qt::DashDotLine);
    QPen zero(QColor(200, 200, 200, 127));
    for (const int y : {30, 60, 90})
        scene->addLine(0, y, kPlotWidth, y, y == 60 ? zero : dashDot);
    for (const int x : {120, 240, 360})
        scene->addLine(x, 0, x, kPlotHeight, dashDot);
    return scene;
}

}  // namespace

Dialogmovements::Dialogmovements(MainWindow* parent) : QDialog(parent), mainWindow(parent), ui(new Ui::Dialogmovements)
{
    // Closing destroys the dialog, so it has to be created with new and no pointer to it may be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    // Once the form has its size, so that it is kept on small screens.
    ScreenPlacement_Move(this, QPoint(900, 190));
    // Child widgets inherit this locale, so the spin boxes use a decimal point whatever the system
    // language.
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    setWindowTitle(QStringLiteral(" Target Motion analyzer ;  FFT1D output "));

    OpenedStream* stream = mainWindow->GetOpenedStream();
    const cv::Mat& image = stream->currentImage;
    Scene* scene = mainWindow->GetScene();
    mainWindow->TextDisplayClear();
    // The same margin goes to the scene and to the spin box. The scene's copy matters for the run:
    // CalculateTrajectory reads it back from there.
    const int margin = Scene::TrackingShiftMax_ForImageSize(image.cols, image.rows);
    scene->SetDrawingMode(SceneDrawingMode::RectWithSearchArea, margin, 99999);
    ui->spinBox_searchPixels->setValue(margin);

    // Locks the main window until RestoreMainWindow. The contextual actions are first all
    // disabled, then three are enabled again, so this order must stay.
    mainWindow->MenuBar_EnableMenus(false);
    mainWindow->ShortCutsOfMenuBar_SetActive(false);
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (const int action : {ContextAction_Histogram, ContextAction_SaveCopy, ContextAction_CenterView})
        mainWindow->MenuBar_EnableContextualAction(action, true);

    // A QGraphicsView does not own its scene; these are freed as children of the dialog.
    sceneX = MovementsPlotScene(this);
    sceneY = MovementsPlotScene(this);
    ui->graphicsView_1->setScene(sceneX);
    ui->graphicsView_2->setScene(sceneY);
    SetStyleSlider(ui->slider_minpos, 255, 255, 200);
    // Without tracking the slider reports its value only on release, so dragging over a large
    // image does not load every frame on the way.
    ui->slider_minpos->setTracking(!Calculate::MatBytes_Exceed(image, 30000000.0));

    // The first image may go up to n - 1 and the last starts at 2, leaving room for two images:
    // with 100 frames the ranges are 1..99 and 2..100. std::max keeps the ranges valid for a
    // single frame; the last image is then 2, above the frame count, and GetUserImageIndices
    // refuses it.
    const int n = int(FrameCount());
    ui->spinBox_minpos->setRange(1, std::max(1, n - 1));
    ui->spinBox_minpos->setValue(1);
    ui->slider_minpos->setRange(1, std::max(1, n - 1));
    ui->slider_minpos->setValue(1);
    // At most 40 frames get a tick each; 400 frames get one every 10.
    ui->slider_minpos->setTickInterval(n <= 40 ? 1 : n / 40);
    ui->spinBox_maxpos->setRange(2, std::max(2, n));
    ui->spinBox_maxpos->setValue(n);
    mainWindow->SetPlayerEnabled(false);
    TextDisplayToUser(QStringLiteral("Adjust parameters, select a ROI on image and click Calculate..."), true);
    firstAnalysedImage = 1;

    // The cursors live as long as their scenes, unlike the curves. DrawMovedLines uses them
    // without a null check, so they must exist before the controls are connected.
    const QPen cursorPen(QColor(255, 0, 255));
    cursorX = sceneX->addLine(0, 0, 0, kPlotHeight, cursorPen);
    cursorY = sceneY->addLine(0, 0, 0, kPlotHeight, cursorPen);
    ui->progressBar->setStyleSheet(QStringLiteral("QProgressBar::chunk{ background-color: yellow; }"));
    ui->progressBar->hide();

    // Connected after the controls have their start values, so that setting those does not already
    // run SearchPixel_Changed or GoToImageMin.
    connect(ui->spinBox_searchPixels, qOverload<int>(&QSpinBox::valueChanged), this,
            &Dialogmovements::SearchPixel_Changed);
    connect(scene, &Scene::signal_RectDrawingFinishedByUser, this, &Dialogmovements::SetROI);
    SetStyleButton_Yellow(ui->pushButton_Calculate);
    connect(ui->pushButton_Calculate, &QPushButton::clicked, this, &Dialogmovements::CalculateTrajectory);
    connect(ui->pushButton_SaveToFile, &QPushButton::clicked, this, &Dialogmovements::SaveDataToFile);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &Dialogmovements::Reset);
    connect(ui->pushButton_Exit, &QPushButton::clicked, this, &Dialogmovements::Exit);
    connect(ui->doubleSpinBox_Sampling, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &Dialogmovements::UpdateDataDisplay);
    // Spin box and slider share one slot, which tells them apart by sender().
    connect(ui->spinBox_minpos, qOverload<int>(&QSpinBox::valueChanged), this, &Dialogmovements::GoToImageMin);
    connect(ui->slider_minpos, &QSlider::valueChanged, this, &Dialogmovements::GoToImageMin);
    connect(ui->pushButton_LastImage, &QPushButton::clicked, this, &Dialogmovements::SetLastImage);
}

Dialogmovements::~Dialogmovements()
{
    delete ui;
}

unsigned Dialogmovements::FrameCount() const
{
    return mainWindow->GetOpenedStream()->framesCount;
}

void Dialogmovements::TextDisplayToUser(const QString& text, bool warning)
{
    ui->label_infoOnBottom->setStyleSheet(warning ? QStringLiteral("background: rgb(255, 255,0); ")
                                                  : QStringLiteral("background: rgb(240, 240, 240); "));
    ui->label_infoOnBottom->setText(text);
}

// Takes the rectangle just drawn as the target. Both members are emptied first, so a refused
// selection leaves no old target behind, and CalculateTrajectory then stops at its area test.
// targetRect and templ must change together, as the template is the content of that rectangle.
void Dialogmovements::SetROI()
{
    targetRect = cv::Rect();
    templ.release();
    Scene* scene = mainWindow->GetScene();
    cv::Rect selection;
    const cv::Mat& image = mainWindow->GetOpenedStream()->currentImage;
    if (scene->GetROI(selection) && Calculate::IsRectInMat(selection, image)) {
        targetRect = selection;
        // A copy: the current image changes with every frame shown.
        templ = image(selection).clone();
        TextDisplayToUser(
            QStringLiteral("--->   OK :   ROI with Target shift max   %1 pix").arg(ui->spinBox_searchPixels->value()),
            false);
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("Do a selection first"));
    scene->RemoveOverlayItems();
    TextDisplayToUser(QStringLiteral("ERROR :  ROI not valid !"), true);
}

// Hands the new margin to the scene, where the next run picks it up. With a target the rectangle
// and its search area are redrawn; without one any leftover drawing is removed.
void Dialogmovements::SearchPixel_Changed(int margin)
{
    Scene* scene = mainWindow->GetScene();
    scene->SetDrawingModeParam1(margin);
    if (Calculate::Rect_Area(targetRect) < 1) {
        scene->RemoveOverlayItems();
        scene->ClearROI();
        return;
    }
    scene->DrawRectAndSearchArea(targetRect, ui->spinBox_searchPixels->value(),
                                 Calculate::Mat_GetRect(mainWindow->GetOpenedStream()->currentImage), true);
}

// Reads the range, counted from 1, and accepts it only if it holds at least two existing images.
// With 100 frames, 10 to 50 passes, while 50 to 50 fails and sets both outputs to 0.
bool Dialogmovements::GetUserImageIndices(uint& first, uint& last)
{
    first = uint(ui->spinBox_minpos->value());
    last = uint(ui->spinBox_maxpos->value());
    const uint n = FrameCount();
    if (last <= n && first < last && first < n)
        return true;
    first = last = 0;
    return false;
}

// A run narrows the first-image spin box to the images it analysed; this opens it again to 1..n -
// 1 so that another start can be chosen.
void Dialogmovements::SetLastImage()
{
    const int n = int(FrameCount());
    ui->spinBox_maxpos->setValue(n);
    ui->spinBox_minpos->setRange(1, std::max(1, n - 1));
}

// Switches the listed controls off for a run and on again after it. The search margin and the
// accuracy box are not in the list, but CalculateTrajectory copies both before tracking starts.
void Dialogmovements::SetControlsEnabled(bool enabled)
{
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui->pushButton_Calculate, ui->pushButton_Reset, ui->pushButton_Exit, ui->pushButton_SaveToFile,
             ui->pushButton_LastImage, ui->spinBox_minpos, ui->spinBox_maxpos, ui->slider_minpos})
        control->setEnabled(enabled);
}

// Reads one frame and looks for the template in searchArea. frameIndex counts from 0, so messages
// add 1 to give the image number. Only Found returns true; a read error, an edge collision and a
// lost target are logged as A, B and C.
bool Dialogmovements::AnalyzeFrame_Trajectory(cv::Rect target, cv::Rect searchArea, cv::Mat templ, uint frameIndex,
                                              cv::Rect& found, bool measureQuality, double& quality, double& sum,
                                              cv::Point2d& position, int scaleMode)
{
    Q_UNUSED(measureQuality);
    Q_UNUSED(quality);
    Q_UNUSED(sum);
    cv::Mat frame;
    if (!mainWindow->GetOpenedStream()->GetOneFrameFromStream(frameIndex, frame)) {
        mainWindow->TextDisplay(QStringLiteral("A :  Read error image at :  %1").arg(frameIndex + 1));
        return false;
    }
    switch (Calculate::Drift_MatchFrame(frame, target, searchArea, templ, scaleMode, found, position)) {
    case Calculate::DriftMatch::Found:
        return true;
    case Calculate::DriftMatch::EdgeCollision:
        mainWindow->TextDisplay(QStringLiteral("B :  Edge collision at  :  %1").arg(frameIndex + 1));
        return false;
    case Calculate::DriftMatch::TargetLost:
        mainWindow->TextDisplay(QStringLiteral("C :  Probably target lost at  :   %1").arg(frameIndex + 1));
        return false;
    // Counts as a failure like the others, but without a message.
    case Calculate::DriftMatch::NoMatch:
        break;
    }
    return false;
}

// Runs the whole analysis: checks the input, tracks through Drift_Track with the two lambdas
// below, then publishes the series, labels and curves. It stays on the stack while events are
// handled, so other slots can run in the middle of it.
void Dialogmovements::CalculateTrajectory()
{
    if (busy)
        return;
    uint first = 0, last = 0;
    if (!GetUserImageIndices(first, last)) {
        TextDisplayToUser(QStringLiteral("USER ERROR   -->  modify  'first image'  and/or  'last image'  !"), true);
        return;
    }
    // Becomes the image number of element 0 in both series; ShowImage and DrawMovedLines count
    // from it.
    firstAnalysedImage = first;
    if (Calculate::Rect_Area(targetRect) <= 0) {
        TextDisplayToUser(QStringLiteral("Warning :  select a valid ROI before Calculate !"), true);
        return;
    }
    Scene* scene = mainWindow->GetScene();
    const int margin = scene->GetDrawingModeParam1();
    // Both ends are included: images 10 to 50 make 41.
    const uint count = last - first + 1;
    // Exactly 1000 images still start without a question.
    if (count > 1000) {
        QMessageBox box(QMessageBox::Question, QStringLiteral(" Long process "),
                        QStringLiteral("Process > 1000 images\nContinue anyway ?"), QMessageBox::Yes | QMessageBox::No,
                        this);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return;
    }
    RemoveCurves();
    vectX.clear();
    vectY.clear();

    // Set before the first processEvents below, since from there on a click or a close can arrive
    // in the middle of the run.
    busy = true;
    framesAnalysed = 0;
    SetControlsEnabled(false);
    // Delete reaches this window, whatever had the focus.
    setFocus(Qt::OtherFocusReason);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // In frame indices counted from 0, the same numbering as the i that the stop callback puts
    // into the bar.
    ui->progressBar->setRange(int(first) - 1, int(last) - 1);
    ui->progressBar->setValue(int(2 * (count / 30) + 1));
    ui->progressBar->show();
    // Limits the bar to about 30 updates: 300 images give a step of 11. The + 1 keeps the step
    // above zero for short runs, where i % step would otherwise divide by zero.
    const uint step = count / 30 + 1;
    QApplication::processEvents();

    const int scaleMode = ui->checkBox_accurate->isChecked() ? Calculate::MATCH_SCALE_4 : Calculate::MATCH_SCALE_NONE;
    // Delete may have been pressed while no run was going on, which sets the flag too; without
    // this line that old press would end the new run.
    stopRequested = false;
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("----------------------------------------------"));
    mainWindow->TextDisplay(QStringLiteral("--->  TO STOP :   click the title bar  'Target Motion analyzer' then press "
                                           "keyboard ' Suppr/Delete ' "));
    mainWindow->TextDisplay(QStringLiteral("---------------------------------------------"));
    QApplication::processEvents();

    // Image numbers become frame indices here: images 10 to 50 are indices 9 to 49.
    Calculate::DriftRunSetup setup;
    setup.target = targetRect;
    setup.margin = margin;
    setup.wholeFrame = Calculate::Mat_GetRect(mainWindow->GetOpenedStream()->currentImage);
    setup.firstIndex = first - 1;
    setup.lastIndex = last - 1;
    setup.frameCount = FrameCount();
    // Local copies, because a rectangle drawn during the run makes SetROI replace the members. The
    // cv::Mat copy shares the pixels and keeps them alive after templ is released.
    const cv::Rect target = targetRect;
    const cv::Mat pattern = templ;
    auto analyse = [&](unsigned i, const cv::Rect& search, cv::Rect& found, cv::Point2d& position) {
        double quality = 0, sum = 0;
        return AnalyzeFrame_Trajectory(target, search, pattern, i, found, false, quality, sum, position, scaleMode);
    };
    // Lets pending events in, which is how a Delete key or a close request gets through during the
    // run, then returns true if one of them asked to stop.
    auto stop = [&](unsigned i) {
        ++framesAnalysed;
        QApplication::processEvents();
        if (i % step == 0)
            ui->progressBar->setValue(int(i));
        if (!stopRequested)
            return false;
        stopRequested = false;
        // The window is about to close, so the notice about a shortened run is skipped.
        if (closeAfterRun)
            return true;
        // Override cursors stack. The wait cursor is lifted for the message box and set again, so
        // that the restore after Drift_Track still has one to remove.
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Analyze Reduced ! "),
                                        QStringLiteral(" Images analyzed :   %1 ").arg(i + 1), QMessageBox::Warning,
                                        QPoint(500, 190));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return true;
    };
    Calculate::DriftRunResult run;
    Calculate::Drift_Track(setup, analyse, stop, run);

    QApplication::restoreOverrideCursor();
    ui->progressBar->hide();
    mainWindow->TextDisplayClear();
    // Must be cleared before close() below, or closeEvent would refuse the close again and the
    // window would stay open.
    busy = false;
    SetControlsEnabled(true);
    if (closeAfterRun) {
        close();
        return;
    }

    // One point makes no curve, and ShowImage and SaveDataToFile also treat fewer than two as no
    // data.
    const size_t N = run.x.size();
    if (N <= 1) {
        vectX.clear();
        vectY.clear();
        TextDisplayToUser(QStringLiteral("ERROR :  < 2 images tested !"), true);
        return;
    }
    vectX = std::move(run.x);
    vectY = std::move(run.y);
    {
        // Limits browsing to images that have a result, which are fewer after an early stop: first
        // 10 with 41 points gives 10..50. The blockers keep a value clamped by the new range from
        // triggering GoToImageMin too early.
        const QSignalBlocker blockSlider(ui->slider_minpos), blockSpin(ui->spinBox_minpos);
        ui->slider_minpos->setRange(int(first), int(first + N - 1));
        ui->spinBox_minpos->setRange(int(first), int(first + N - 1));
    }
    GoToImageMin(int(first));
    // Replaces the position GoToImageMin has just given the cursors, so that they start one unit
    // inside the left edge.
    cursorX->setLine(1, 0, 1, kPlotHeight);
    cursorY->setLine(1, 0, 1, kPlotHeight);

    const Calculate::DriftSummary summary = Calculate::Drift_Summary(vectX, vectY);
    // Kept as members so that UpdateDataDisplay can convert them again when the sampling changes,
    // without a new run.
    amplitudeX = summary.amplitudeX;
    amplitudeY = summary.amplitudeY;
    ui->label_DxMin->setText(MovementsTwoDecimals(summary.xmin));
    ui->label_DxMax->setText(MovementsTwoDecimals(summary.xmax));
    ui->label_DyMin->setText(MovementsTwoDecimals(summary.ymin));
    ui->label_DyMax->setText(MovementsTwoDecimals(summary.ymax));
    // The spin box already holds the first image, set by GoToImageMin above.
    ui->label_firstPos->setText(QStringLiteral("%1").arg(ui->spinBox_minpos->value()));
    ui->label_lastPos->setText(QStringLiteral(" %1").arg(run.lastAnalysed + 1));
    ui->label_amplitudeX->setStyleSheet(QStringLiteral("color : black;"));
    ui->label_amplitudeY->setStyleSheet(QStringLiteral("color : black;"));
    UpdateDataDisplay();
    // A reference of 29 gives a scale of 2. The 58 is two units less than the 60 between zero line
    // and edge, and a reference of zero falls back to 1.0 instead of dividing by it.
    DrawCurves(summary.reference > 0 ? 58.0 / summary.reference : 1.0);

    if (run.failures > 0) {
        const QString text = QStringLiteral("WARNING :  images tested / no target   %1 / %2").arg(N).arg(run.failures);
        mainWindow->TextDisplay(QLatin1Char('\n') + text);
        TextDisplayToUser(text, true);
    } else {
        mainWindow->TextDisplay(QStringLiteral("\n---> OK :   Images tested :   %1").arg(N));
        TextDisplayToUser(QStringLiteral("---> OK :   images tested :   %1").arg(N), false);
    }
    mainWindow->TextDisplay(QStringLiteral("---> OK :   Move slider to inspect image by image !"));
}

// Deleting a graphics item also takes it out of its scene. The pointers are reset because several
// methods call this, possibly with no curve drawn.
void Dialogmovements::RemoveCurves()
{
    delete curveX;
    delete curveY;
    curveX = curveY = nullptr;
}

// Both curves use the same scale, so their heights can be compared. The scenes own the new paths;
// the pointers are kept for RemoveCurves.
void Dialogmovements::DrawCurves(double scale)
{
    RemoveCurves();
    auto curve = [scale](QGraphicsScene* plot, const std::vector<double>& series, const QColor& colour) {
        QPolygonF polygon;
        for (const cv::Point2d& p : Calculate::Drift_PlotPoints(series, scale))
            polygon << QPointF(p.x, p.y);
        QPainterPath path;
        path.addPolygon(polygon);
        return plot->addPath(path, QPen(colour));
    };
    curveX = curve(sceneX, vectX, QColor(255, 75, 0));
    curveY = curve(sceneY, vectY, QColor(0, 100, 255));
}

// Also called directly by CalculateTrajectory and Reset. The sender is then not the spin box, so
// ShowImage brings the spin box up to date.
void Dialogmovements::GoToImageMin(int image)
{
    ShowImage(image, sender() == ui->spinBox_minpos);
}

// Shows one image and, if it has a result, the target's box at its shifted place. The control that
// did not cause the change is updated with its signals blocked, otherwise it would call back into
// this method.
void Dialogmovements::ShowImage(int image, bool fromSpinBox)
{
    if (fromSpinBox) {
        const QSignalBlocker block(ui->slider_minpos);
        ui->slider_minpos->setValue(image);
    } else {
        const QSignalBlocker block(ui->spinBox_minpos);
        ui->spinBox_minpos->setValue(image);
    }
    DrawMovedLines(image);
    mainWindow->GetPlayer()->VideoSliderValueIsChanged(image - 1);
    TextDisplayToUser(QString(), false);

    // Signed, so an image before the first analysed one gives a negative k instead of a huge
    // index. With a first image of 10, image 12 reads element 2. Without a result only the frame
    // is shown.
    const long k = long(image) - long(firstAnalysedImage);
    if (k < 0 || vectX.size() < 2 || size_t(k) >= vectX.size())
        return;
    const double dx = vectX[size_t(k)], dy = vectY[size_t(k)];
    // The series hold shifts from targetRect, cut to whole pixels towards zero for the box: x =
    // 200 with a shift of 3.7 gives 203, with -3.7 it gives 197. The text keeps two decimals.
    const cv::Rect box(int(dx) + targetRect.x, int(dy) + targetRect.y, targetRect.width, targetRect.height);
    mainWindow->GetScene()->DrawRect(box, 0, QColor(210, 175, 210), false);
    TextDisplayToUser(QStringLiteral("Image %1    Dx Dy =   %2     %3")
                          .arg(image)
                          .arg(Calculate::Drift_TwoDecimals(dx))
                          .arg(Calculate::Drift_TwoDecimals(dy)),
                      false);
}

// ShowImage calls this before it checks for results, so Drift_CursorX also gets a series length of
// 0, before the first run or after Reset.
void Dialogmovements::DrawMovedLines(int image)
{
    const double x = Calculate::Drift_CursorX(unsigned(image), firstAnalysedImage, vectX.size());
    cursorX->setLine(x, 0, x, kPlotHeight);
    cursorY->setLine(x, 0, x, kPlotHeight);
}

// Sampling is in arc seconds per pixel: 12.5 pixels at 0.4 read as 5 arcSec. Only the stored
// amplitudes are used, so the series are not scanned again.
void Dialogmovements::UpdateDataDisplay()
{
    const double sampling = ui->doubleSpinBox_Sampling->value();
    ui->label_amplitudeX->setText(QStringLiteral("Amplitude  %1 pix = %2 arcSec")
                                      .arg(Calculate::Drift_TwoDecimals(amplitudeX))
                                      .arg(Calculate::Drift_TwoDecimals(amplitudeX * sampling)));
    ui->label_amplitudeY->setText(QStringLiteral("Amplitude  %1 pix = %2 arcSec")
                                      .arg(Calculate::Drift_TwoDecimals(amplitudeY))
                                      .arg(Calculate::Drift_TwoDecimals(amplitudeY * sampling)));
}

// Drops target, series and curves and opens the full image range again; a new rectangle is needed
// before the next run. The series are emptied before GoToImageMin, so that it shows the frame
// without a target box.
void Dialogmovements::Reset()
{
    if (busy)
        return;
    Scene* scene = mainWindow->GetScene();
    scene->RemoveOverlayItems();
    mainWindow->TextDisplayClear();
    amplitudeX = amplitudeY = 0.0;
    targetRect = cv::Rect();
    vectX.clear();
    vectY.clear();
    templ.release();
    RemoveCurves();
    for (QLabel* label : {ui->label_DxMin, ui->label_DxMax, ui->label_DyMin, ui->label_DyMax, ui->label_firstPos,
                          ui->label_lastPos})
        label->clear();
    for (QLabel* label : {ui->label_amplitudeX, ui->label_amplitudeY}) {
        label->setStyleSheet(QStringLiteral("color : black;"));
        label->clear();
    }
    {
        const QSignalBlocker b1(ui->slider_minpos), b2(ui->spinBox_maxpos), b3(ui->doubleSpinBox_Sampling),
            b4(ui->spinBox_searchPixels);
        const int n = int(FrameCount());
        ui->spinBox_minpos->setRange(1, std::max(1, n - 1));
        ui->spinBox_maxpos->setRange(2, std::max(2, n));
        ui->slider_minpos->setRange(1, std::max(1, n - 1));
        // The slider has to stay below the last image; if it does not, it goes back to 1.
        if (ui->slider_minpos->value() >= ui->spinBox_maxpos->value())
            ui->slider_minpos->setValue(1);
        GoToImageMin(ui->slider_minpos->value());
    }
    // Has to follow GoToImageMin, because ShowImage empties this label.
    TextDisplayToUser(QStringLiteral("Adjust parameters, select a ROI then Calculate..."), true);
}

// Writes the series as text under the name typed in the form. That name is checked before the
// folder and ".txt" are added, and an existing file is replaced only after a Yes.
void Dialogmovements::SaveDataToFile()
{
    if (busy)
        return;
    if (vectX.size() < 2) {
        TextDisplayToUser(QStringLiteral("WARNING :  no data available !"), true);
        return;
    }
    const QString name = ui->lineEdit_filename->text().trimmed();
    if (!FileNameText_IsValid(name)) {
        mainWindow->TextDisplay(QStringLiteral("User Error :   bad characters in filename   : . , ; ! ? / \\ * < > | "
                                               "\u00e7 @ & \u00e0 \u00f9 \u00fc \u00eb % # = ^ \u00b5 \u00b0 ( ) { } ] [ "
                                               "\u00a3 "));
        return;
    }
    const QString path = mainWindow->DialogStartFolder() + QLatin1Char('/') + name + QStringLiteral(".txt");
    if (QFileInfo::exists(path)) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Data output File"),
                        QStringLiteral("Ouptput file already exist\nand will be removed."),
                        QMessageBox::Yes | QMessageBox::Abort, this);
        WindowFrame_Set(&box, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
        box.setInformativeText(QStringLiteral("Continue ?"));
        box.setDefaultButton(QMessageBox::Yes);
        if (box.exec() != QMessageBox::Yes) {
            TextDisplayToUser(QStringLiteral("ERROR :  file operation aborted !"), true);
            return;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray text = Calculate::Drift_FileText(vectX, vectY, ui->doubleSpinBox_Sampling->value());
    // Written aside and renamed over the old file only when complete.
    QString reason;
    const bool written = SafeWrite_Bytes(path, text, &reason);
    // Restored before the result is tested, so the failure dialog does not open under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!written) {
        TextDisplayToUser(QStringLiteral("ERROR :  opening output file !"), true);
        SaveFileDialog_TellNotSaved(this, path, reason, [this](const QString& line) { mainWindow->TextDisplay(line); });
        return;
    }
    mainWindow->TextDisplay(QStringLiteral("\n---> OK   File output is :   %1").arg(QFileInfo(path).fileName()));
    mainWindow->TextDisplay(
        QStringLiteral("---> OK   with DRIFT and FOURIER TRANSFORM of curves ( FFT offset is at first row ! )"));
}

// Undoes the constructor's lock on the main window and returns the scene to plain rectangle
// drawing. Exit gets here twice, directly and again through closeEvent; the restored flag makes
// the second call do nothing.
void Dialogmovements::RestoreMainWindow()
{
    if (restored)
        return;
    restored = true;
    vectX.clear();
    vectY.clear();
    RemoveCurves();
    Scene* scene = mainWindow->GetScene();
    scene->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->MenuBar_EnableContextualActionAll(true);
    mainWindow->MenuBar_EnableMenus(true);
    mainWindow->ShortCutsOfMenuBar_SetActive(true);
    mainWindow->SetPlayerEnabled(true);
}

// Does nothing during a run, whereas closing the window by its frame stops the run, as closeEvent
// shows.
void Dialogmovements::Exit()
{
    if (busy)
        return;
    RestoreMainWindow();
    close();
}

// Delete asks a run to stop, and the stop callback sees the flag at its next call. Every key is
// accepted without calling QDialog's handler, so Escape does not close the window and Enter does
// not press a default button.
void Dialogmovements::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Delete))
        stopRequested = true;
    event->accept();
}

void Dialogmovements::closeEvent(QCloseEvent* event)
{
    // A close while a run goes on stops it; the window closes once the run has ended.
    if (busy) {
        // The first flag ends the run at the next stop callback; the second skips its message and
        // makes CalculateTrajectory call close() again once busy is false.
        stopRequested = true;
        closeAfterRun = true;
        event->ignore();
        return;
    }
    RestoreMainWindow();
    event->accept();
}
