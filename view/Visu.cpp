/*
 * Shows images in the main scene through a lookup table built from black level, gain and
 * inversion, so changing the levels leaves the samples alone. Level changes run through
 * DisplayWithViewerLevels_Mat to ShowFrame and PutPixmapInScene, which draws into frameImage and
 * records in shown what the scene then holds. DisplayWithViewerLevels_Rects checks that record to
 * redraw only parts, and returns false when it does not match. The current levels live in the two
 * spin boxes and the inverted flag, and code that sets them must also trigger the display, because
 * the boxes are filled silently.
 */
#include "view/Visu.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QPen>
#include <QSpinBox>

#include <opencv2/imgproc.hpp>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/ViewerLevelsBoxes.h"
#include "view/ViewerPixmap.h"

// Background of the group box while the image is shown as it is; the other colour tells the user
// that levels are applied.
const char* const Visu::kStyleNeutral = "background-color: rgb(220, 220, 220);";
const char* const Visu::kStyleLevelled = "background-color: rgb(225, 210, 210);";

namespace {
bool IsEmptyImage(const cv::Mat& image)
{
    return image.empty() || image.dims == 0 || image.total() == 0;
}
}  // namespace

Visu::Visu(MainWindow* mainWindow, Ui::MainWindow* form) : QObject(mainWindow), mainWindow(mainWindow), form(form)
{
    form->spinBox_minLevel->setSingleStep(2);
    form->doubleSpinBox_Gain->setSingleStep(0.05);
    form->doubleSpinBox_Gain->setRange(0, 10000);
    // ApplyOptimalLevels stores the negated minimum, so a 16-bit minimum of 1200 puts -1200 in the
    // box and the range must reach below zero.
    form->spinBox_minLevel->setRange(-65535, 65535);
    // Without keyboard tracking a typed number is reported once it is complete, so the image is
    // not redrawn for every digit.
    form->spinBox_minLevel->setKeyboardTracking(false);
    form->doubleSpinBox_Gain->setKeyboardTracking(false);

    SetSpinBoxesVal(0, 1.0);
    inverted = false;

    SetStyleButton_Standard(form->pushButton_Reset, 0, 0, 255);
    SetStyleButton_Standard(form->pushButton_ViewRed, 255, 0, 0);
    SetStyleButton_Standard(form->pushButton_ViewGreen, 0, 180, 180);
    SetStyleButton_Standard(form->pushButton_ViewBlue, 0, 0, 255);

    connect(form->pushButton_Reset, &QPushButton::clicked, this, &Visu::ResetLevelsAndDisplayFrame);
    connect(form->pushButton_Optimal_4, &QPushButton::clicked, this, &Visu::AdjustOptimalLevels_4);
    connect(form->pushButton_Optimal, &QPushButton::clicked, this, &Visu::AdjustOptimalLevels_1);
    connect(form->pushButton_Optimal_2, &QPushButton::clicked, this, &Visu::AdjustOptimalLevels_2);
    connect(form->pushButton_Optimal_3, &QPushButton::clicked, this, &Visu::AdjustOptimalLevels_3);
    connect(form->pushButton_Invert, &QPushButton::clicked, this, &Visu::AdjustInvertedLevels);
    connect(form->spinBox_minLevel, QOverload<int>::of(&QSpinBox::valueChanged), this, &Visu::DisplayWithLevels);
    connect(form->doubleSpinBox_Gain, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Visu::DisplayWithLevels);
    // Pressed and released are connected, not clicked: a channel is shown only while its button is
    // held.
    connect(form->pushButton_ViewLuminance, &QPushButton::pressed, this, &Visu::ViewLuminancePressed);
    connect(form->pushButton_ViewLuminance, &QPushButton::released, this, &Visu::ViewReleased);
    connect(form->pushButton_ViewRed, &QPushButton::pressed, this, &Visu::ViewRedPressed);
    connect(form->pushButton_ViewRed, &QPushButton::released, this, &Visu::ViewReleased);
    connect(form->pushButton_ViewGreen, &QPushButton::pressed, this, &Visu::ViewGreenPressed);
    connect(form->pushButton_ViewGreen, &QPushButton::released, this, &Visu::ViewReleased);
    connect(form->pushButton_ViewBlue, &QPushButton::pressed, this, &Visu::ViewBluePressed);
    connect(form->pushButton_ViewBlue, &QPushButton::released, this, &Visu::ViewReleased);

    // The controls start silent and disabled until LockVisuSlots(false) is called.
    LockVisuSlots(true);
}

Visu::~Visu() = default;

void Visu::SetGroupStyle(bool levelled)
{
    // A new style sheet re-polishes the whole group: set it only on a change.
    const QString style = QString::fromLatin1(levelled ? kStyleLevelled : kStyleNeutral);
    if (form->groupBox_Visu->styleSheet() != style)
        form->groupBox_Visu->setStyleSheet(style);
}

Visu::Levels Visu::ViewerLevels()
{
    Levels levels;
    // Set even when the boxes hold 0 and 1.0; callers that want the plain table pass Levels()
    // instead.
    levels.levelled = true;
    GetLevelsOfSpinBoxes(levels.blackLevel, levels.gain);
    levels.inverted = inverted;
    return levels;
}

// Returns the one cached table, rebuilt only when depth or levels differ from the last build. The
// pointer stays the same but its contents change with the next build, so don't keep it across
// calls. Null means that no table could be built, as for depths other than unsigned 8 and 16 bits.
const std::vector<uchar>* Visu::DisplayTable(int depth, const Levels& levels)
{
    if (depth == tableDepth && levels == tableLevels)
        return &table;
    // No image has depth -1, so after a failed build the next call builds again instead of using
    // the cache.
    tableDepth = -1;
    if (!ViewerPixmap_BuildTable(depth, levels.levelled, levels.blackLevel, levels.gain, levels.inverted, table))
        return nullptr;
    tableDepth = depth;
    tableLevels = levels;
    // Counts successful builds only. PutPixmapInScene stores the number, which later shows whether
    // the pixels on screen came from the current table.
    ++tableSerial;
    return &table;
}

bool Visu::DisplayImageNotDeclared(const QString& fileName)
{
    const QFileInfo info(fileName);
    static const QStringList kinds = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp")};
    // The suffix is compared in lower case, so photo.JPG is accepted; a file with another suffix
    // is refused whatever it contains.
    if (!info.exists() || !kinds.contains(info.suffix().toLower()))
        return false;
    cv::Mat image;
    if (!ReadImageFile_ToMat(fileName, image))
        return false;
    return DisplayMatNotDeclared(image);
}

// Bypasses the level table and leaves currentImage as it was: only the scene and displayPixmap
// change. The scene is reset before the checks, so that happens on failure too.
bool Visu::DisplayMatNotDeclared(cv::Mat image)
{
    Scene* scene = mainWindow->GetScene();
    scene->RemoveAllItems();
    scene->ResetScene();
    if (IsEmptyImage(image))
        return false;
    mainWindow->AdjustSceneSize_ForMat(image);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (!MatToQPixmap(image, stream->displayPixmap))
        return false;
    scene->addPixmap(stream->displayPixmap);
    return true;
}

void Visu::DoubleSpinBoxGain_AdjustStep()
{
    ViewerLevels_AdjustGainStep(form->doubleSpinBox_Gain);
}

// Common end of the full and the temporary displays. A null table counts as a failed draw, so
// callers can pass on the result of DisplayTable unchecked. On failure the scene is left reset.
bool Visu::PutPixmapInScene(const cv::Mat& image, const std::vector<uchar>* table, bool keepSelection,
                            bool logPixmapFailure)
{
    Scene* scene = mainWindow->GetScene();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Copied now because the scene is reset before the selection is put back.
    const QRectF kept = scene->selection;
    // Releases the last pixmap, so its pixels can be drawn over again.
    scene->ReleaseImagePixmap();
    // Forgotten before frameImage changes, so a failed draw leaves no record of pixels that are
    // gone.
    shown = Shown();
    if (!table || !ViewerPixmap_Draw(image, *table, frameImage)) {
        scene->ResetScene();
        if (logPixmapFailure)
            mainWindow->TextDisplay(QStringLiteral("ERROR :  in MatToQPixmap ! "));
        return false;
    }
    // Kept in its own format: the painter converts only what it shows.
    const QPixmap pixmap = QPixmap::fromImage(frameImage, Qt::NoFormatConversion);
    scene->ResetSceneWithImage(pixmap);
    stream->displayPixmap = pixmap;
    // Data pointer, size and type identify the image, the serial its levels and the key the
    // scene's pixmap. A partial redraw needs all of them to match.
    shown = Shown{image.data, image.size(), image.type(), tableSerial, scene->ImagePixmapKey(),
                  keepSelection ? kept : QRectF()};
    if (keepSelection) {
        scene->selection = kept;
        const QColor colour(50, 200, 255, 255);
        // A pen of width 0 is cosmetic in Qt: the outline stays one pixel wide at every zoom.
        QPen pen(colour, 0, Qt::DashLine, Qt::FlatCap, Qt::BevelJoin);
        QColor fill = colour;
        fill.setAlpha(0);
        scene->addRect(kept, pen, QBrush(fill, Qt::SolidPattern));
    }
    return true;
}

// Shows the image without levels; 16-bit samples are only divided by 257 to fit 8 bits, so 25700
// is drawn as 100.
bool Visu::DisplayMatFrame(cv::Mat image, bool clearScene)
{
    return ShowFrame(image, DisplayTable(image.depth(), Levels()), clearScene);
}

bool Visu::ShowFrame(const cv::Mat& image, const std::vector<uchar>* table, bool clearScene)
{
    Scene* scene = mainWindow->GetScene();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Without a valid ROI, or when clearScene is set, the selection is dropped and the histogram
    // covers the whole image. Otherwise the selection survives and the histogram covers only the
    // ROI.
    if (!scene->IsROIValid() || clearScene) {
        if (!PutPixmapInScene(image, table, false, false))
            return false;
        DisplayTypeOfMatInViewer(image);
        // The histogram receives currentImage, not the drawn pixels, so the levels do not alter
        // it.
        mainWindow->Emit_SignalDataToHistogram(stream->currentImage, false);
    } else {
        DisplayTypeOfMatInViewer(image);
        if (!PutPixmapInScene(image, table, true, true))
            return false;
        cv::Rect roi;
        // A selection can outlast a change of image size, and cutting a ROI that reaches outside
        // the Mat would throw; in that case no histogram data is sent.
        if (scene->GetROI(roi) && Calculate::IsRectInMat(roi, stream->currentImage))
            mainWindow->Emit_SignalDataToHistogram(stream->currentImage(roi), true);
    }
    emit mainWindow->signalViewerDisplayUpdated();
    return true;
}

// The boxes are set without signals, so nothing is redrawn until the caller displays the image.
void Visu::ResetLevels_NoDisplay()
{
    inverted = false;
    SetSpinBoxesVal(0, 1.0);
    blackLevelStep = 2;
    SetGroupStyle(false);
    const cv::Mat& current = mainWindow->GetOpenedStream()->currentImage;
    // 16-bit samples span 257 times the 8-bit range, hence the coarser step.
    if (!current.empty() && current.depth() == CV_16U)
        blackLevelStep = 200;
    form->spinBox_minLevel->setSingleStep(blackLevelStep);
}

void Visu::RestoreImageWithImageBisAndDisplay()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (stream->secondImage.empty())
        return;
    // A deep copy, so later changes to currentImage cannot reach secondImage.
    stream->currentImage = stream->secondImage.clone();
    // The record in shown now points at secondImage's pixels, so a partial redraw of currentImage
    // is refused until its next full display.
    DisplayWithViewerLevels_Mat(stream->secondImage, true, false);
}

// Uses the plain table when useLevels is false or the levels are at their defaults. The group
// colour changes only after the frame was shown, so a failed display keeps the previous one.
void Visu::DisplayWithViewerLevels_Mat(cv::Mat image, bool useLevels, bool clearScene)
{
    if (IsEmptyImage(image)) {
        mainWindow->TextDisplay(QStringLiteral("No image to display !"));
        SetGroupStyle(false);
        return;
    }
    if (useLevels && !IsViewerInDefaultState()) {
        // The levels go into the display table: the image itself is untouched.
        const std::vector<uchar>* levelled = DisplayTable(image.depth(), ViewerLevels());
        // Returning here leaves the scene untouched, so the last picture stays visible.
        if (!levelled) {
            mainWindow->TextDisplay(QStringLiteral("ERROR 2 :  DisplayWithViewerLevels_Mat"));
            return;
        }
        if (ShowFrame(image, levelled, clearScene))
            SetGroupStyle(true);
        else
            mainWindow->TextDisplay(QStringLiteral("ERROR 3 :  DisplayWithViewerLevels_Mat"));
        return;
    }
    if (DisplayMatFrame(image, clearScene))
        SetGroupStyle(false);
    else
        mainWindow->TextDisplay(QStringLiteral("ERROR 1 :  DisplayWithViewerLevels_Mat"));
}

// Redraws only rects of the image already on screen, for samples changed in place. It needs a
// valid ROI, and the image, selection, levels and pixmap must be those of the last display. On
// false, a full display is needed to show the change.
bool Visu::DisplayWithViewerLevels_Rects(const cv::Mat& image, const std::vector<cv::Rect>& rects)
{
    Scene* scene = mainWindow->GetScene();
    if (IsEmptyImage(image) || !scene->IsROIValid() || scene->selection != shown.selection ||
        image.data != shown.data || image.size() != shown.size || image.type() != shown.type)
        return false;
    const bool levelled = !IsViewerInDefaultState();
    const std::vector<uchar>* levels = DisplayTable(image.depth(), levelled ? ViewerLevels() : Levels());
    // A new serial means other levels than those on screen; redrawing only rects would then mix
    // two looks in one picture.
    if (!levels || tableSerial != shown.tableSerial || shown.pixmapKey == 0 ||
        scene->ImagePixmapKey() != shown.pixmapKey)
        return false;
    // Stays 0 unless the redraw succeeds, so after a failure further partial redraws are refused
    // until a full display writes a new record.
    shown.pixmapKey = 0;
    QPixmap pixmap;
    // The pixels are ours alone while the scene lets them go: no copy.
    const bool redrawn = scene->RedrawImagePixmapRects(rects, [&] {
        // One rectangle that cannot be drawn ends the redraw with a null pixmap. A rectangle
        // wholly outside the image is no failure: it is clipped to nothing.
        for (const cv::Rect& rect : rects)
            if (!ViewerPixmap_DrawRect(image, *levels, rect, frameImage))
                return QPixmap();
        pixmap = QPixmap::fromImage(frameImage, Qt::NoFormatConversion);
        return pixmap;
    });
    if (!redrawn)
        return false;
    OpenedStream* stream = mainWindow->GetOpenedStream();
    stream->displayPixmap = pixmap;
    // The scene holds a new pixmap now; recording its key lets the next partial redraw go ahead.
    shown.pixmapKey = scene->ImagePixmapKey();
    SetGroupStyle(levelled);
    DisplayTypeOfMatInViewer(image);
    cv::Rect roi;
    if (scene->GetROI(roi) && Calculate::IsRectInMat(roi, stream->currentImage))
        mainWindow->Emit_SignalDataToHistogram(stream->currentImage(roi), true);
    emit mainWindow->signalViewerDisplayUpdated();
    return true;
}

// Shows a derived image, such as one channel, and leaves the type label, group colour and
// histogram alone. Failures are silent.
void Visu::DisplayWithViewerLevels_Temporary(cv::Mat image)
{
    if (IsEmptyImage(image))
        return;
    const std::vector<uchar>* levelled = DisplayTable(image.depth(), ViewerLevels());
    if (!levelled)
        return;
    PutPixmapInScene(image, levelled, mainWindow->GetScene()->IsROIValid(), false);
}

void Visu::ResetLevelsAndDisplayFrame()
{
    // With the levels back at their defaults, the display below takes the plain table although
    // useLevels is true.
    ResetLevels_NoDisplay();
    const cv::Mat current = mainWindow->GetOpenedStream()->currentImage;
    DisplayWithViewerLevels_Mat(current, true, false);
    DisplayTypeOfMatInViewer(current);
    int minLevel = 0, maxLevel = 0;
    // Measured on the full image with blur size 0, unlike AdjustOptimalLevels_Resized, which
    // shrinks it first.
    if (Calculate::GetMinMaxLevels_Blurred(current, minLevel, maxLevel, 0))
        mainWindow->TextDisplay(
            QStringLiteral("Viewer is resetted !     Image ADU range is :  %1 --> %2").arg(minLevel).arg(maxLevel));
}

void Visu::DisplayWithLevels()
{
    // Runs for both boxes, so the gain step follows a value set by the user: at 12.4 the next step
    // is 1.2.
    DoubleSpinBoxGain_AdjustStep();
    DisplayWithViewerLevels_Mat(mainWindow->GetOpenedStream()->currentImage, true, false);
}

void Visu::AdjustInvertedLevels()
{
    const cv::Mat current = mainWindow->GetOpenedStream()->currentImage;
    if (IsEmptyImage(current))
        return;
    inverted = !inverted;
    if (inverted)
        mainWindow->TextDisplay(QStringLiteral("--->  Display inverted levels !"));
    // Flipping the flag sends no signal, so the redraw has to be asked for here.
    DisplayWithViewerLevels_Mat(current, true, false);
}

// Chooses the gain that spreads the range from minLevel to maxLevel over the whole depth. A 16-bit
// image from 1000 to 5096 has range 4096, which gives gain 16 and black level -1000; an 8-bit one
// from 20 to 84 gives gain 4 and black level -20.
void Visu::ApplyOptimalLevels(double minLevel, double maxLevel)
{
    const cv::Mat current = mainWindow->GetOpenedStream()->currentImage;
    const double range = maxLevel - minLevel;
    double gain;
    if (current.depth() == CV_16U) {
        // A nearly flat image gets a fixed gain and black level 0; this also keeps a range of 0
        // out of the division.
        if (range <= 32) {
            minLevel = 0;
            gain = 1000;
        } else {
            gain = 65536.0 / range;
        }
    } else if (range <= 3) {
        minLevel = 0;
        gain = 50;
    } else {
        gain = 256.0 / range;
    }
    const int blackLevel = int(-minLevel);
    blackLevelStep = current.depth() == CV_8U ? 2 : 200;
    form->spinBox_minLevel->setSingleStep(blackLevelStep);
    inverted = false;
    // Sends no signal, so the call below is the only redraw, made with both new values in place.
    SetSpinBoxesVal(blackLevel, gain);
    DisplayWithViewerLevels_Mat(current, true, false);
}

// Measures the levels on a square copy of side by side pixels. The aspect ratio is lost, which
// does not matter because only sample values are read.
void Visu::AdjustOptimalLevels_Resized(int side, int blurSize)
{
    const cv::Mat current = mainWindow->GetOpenedStream()->currentImage;
    if (IsEmptyImage(current))
        return;
    // Override cursors stack up in Qt, so each return after this line needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cv::Mat small;
    int minLevel = 0, maxLevel = 0;
    bool measured = false;
    try {
        cv::resize(current, small, cv::Size(side, side), 0, 0, cv::INTER_LINEAR);
        measured = Calculate::GetMinMaxLevels_Blurred(small, minLevel, maxLevel, blurSize);
    } catch (const cv::Exception&) {
        // Treated like a failed measurement, so that an OpenCV error still reaches the cursor
        // restore below.
        measured = false;
    }
    if (!measured) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("No image to CalculateOptimalLevels()"));
        return;
    }
    mainWindow->TextDisplay(
        QStringLiteral("--->  Display levels range :   min max     %1       %2").arg(minLevel).arg(maxLevel));
    ApplyOptimalLevels(minLevel, maxLevel);
    QApplication::restoreOverrideCursor();
}

void Visu::AdjustOptimalLevels_4()
{
    const cv::Mat current = mainWindow->GetOpenedStream()->currentImage;
    if (IsEmptyImage(current))
        return;
    // Images of neither one nor three channels give no values: levels stay.
    if (current.channels() != 1 && current.channels() != 3)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    double minLevel = 0, maxLevel = 0;
    // Reads every pixel at full size, so a single extreme sample sets the limit, which the
    // shrunken measurement can miss.
    Calculate::GetMinMaxLevels(current, minLevel, maxLevel);
    mainWindow->TextDisplay(
        QStringLiteral("--->  Display exactly min - max levels of image :    %1       %2").arg(minLevel).arg(maxLevel));
    ApplyOptimalLevels(minLevel, maxLevel);
    QApplication::restoreOverrideCursor();
}

// The three variants differ only in their sample: 190, 60 or 30 pixels a side, with blur size 2, 2
// and 3. On a large image a smaller sample misses more isolated extremes.
void Visu::AdjustOptimalLevels_1()
{
    AdjustOptimalLevels_Resized(190, 2);
}

void Visu::AdjustOptimalLevels_2()
{
    AdjustOptimalLevels_Resized(60, 2);
}

void Visu::AdjustOptimalLevels_3()
{
    AdjustOptimalLevels_Resized(30, 3);
}

void Visu::DisplayTypeOfMatInViewer(cv::Mat image)
{
    // Sets the channel buttons too, so they follow the image at each regular display.
    ActivateRGB_ButtonsInViewer(image);
    QString text = QStringLiteral(" ??? ");
    if (!IsEmptyImage(image)) {
        switch (image.type()) {
        case CV_8UC1: text = QStringLiteral("Mono 8"); break;
        case CV_16UC1: text = QStringLiteral("Mono 16"); break;
        case CV_8UC3: text = QStringLiteral("RGB 8"); break;
        case CV_16UC3: text = QStringLiteral("RGB 16"); break;
        default: break;
        }
    }
    form->label_typeOfFile->setText(text);
}

void Visu::ClearTypeOfMatInViewer()
{
    form->label_typeOfFile->clear();
}

void Visu::SetSpinBoxesVal(int blackLevel, double gain)
{
    ViewerLevels_SetBoxes(form->spinBox_minLevel, form->doubleSpinBox_Gain, blackLevel, gain);
}

// Puts the levels back to their defaults for the given image without drawing it. Unlike
// ResetLevels_NoDisplay it takes the depth from its argument and also updates the type label.
void Visu::SetVisuLevelsForMat(cv::Mat image)
{
    inverted = false;
    blackLevelStep = (!image.empty() && image.depth() == CV_16U) ? 200 : 2;
    SetSpinBoxesVal(0, 1.0);
    form->spinBox_minLevel->setSingleStep(blackLevelStep);
    SetGroupStyle(false);
    DisplayTypeOfMatInViewer(image);
}

void Visu::LockVisuSlots(bool lock)
{
    locked = lock;
    QWidget* const controls[] = {form->pushButton_Reset,     form->pushButton_Optimal,   form->pushButton_Optimal_2,
                                 form->pushButton_Optimal_3, form->pushButton_Optimal_4, form->pushButton_Invert,
                                 form->spinBox_minLevel,     form->doubleSpinBox_Gain};
    // Blocked boxes can still be filled by code without a redraw; SetSpinBoxesVal keeps the block
    // and then leaves the gain step alone.
    for (QWidget* widget : controls)
        widget->blockSignals(lock);
    for (QWidget* widget : controls)
        widget->setEnabled(!lock);
    // These are disabled but not silenced. Unlocking enables them for any image, until
    // DisplayTypeOfMatInViewer next sets them by channel count.
    for (QWidget* widget : {form->pushButton_ViewLuminance, form->pushButton_ViewRed, form->pushButton_ViewGreen,
                            form->pushButton_ViewBlue})
        widget->setEnabled(!lock);
}

void Visu::GetLevelsOfSpinBoxes(int& blackLevel, double& gain)
{
    blackLevel = form->spinBox_minLevel->value();
    gain = form->doubleSpinBox_Gain->value();
}

bool Visu::WantInverted()
{
    return inverted;
}

bool Visu::IsViewerInDefaultState()
{
    // The exact comparison works because 1.0 has an exact binary form and the reset writes that
    // very value.
    return !inverted && form->spinBox_minLevel->value() == 0 && form->doubleSpinBox_Gain->value() == 1.0;
}

void Visu::ActivateRGB_ButtonsInViewer(cv::Mat image)
{
    const bool colour = !IsEmptyImage(image) && image.channels() > 1;
    for (QWidget* widget : {form->pushButton_ViewLuminance, form->pushButton_ViewRed, form->pushButton_ViewGreen,
                            form->pushButton_ViewBlue})
        widget->setEnabled(colour);
}

void Visu::ViewLuminancePressed()
{
    // The code picks the view: 0 luminance, 1 red, 2 green, 3 blue.
    DisplayRGBChannel_Start(mainWindow->GetOpenedStream()->currentImage, 0);
}

void Visu::ViewRedPressed()
{
    DisplayRGBChannel_Start(mainWindow->GetOpenedStream()->currentImage, 1);
}

void Visu::ViewGreenPressed()
{
    DisplayRGBChannel_Start(mainWindow->GetOpenedStream()->currentImage, 2);
}

void Visu::ViewBluePressed()
{
    DisplayRGBChannel_Start(mainWindow->GetOpenedStream()->currentImage, 3);
}

void Visu::ViewReleased()
{
    // The held view never replaced currentImage, so displaying that again brings back the full
    // picture with its levels.
    DisplayWithViewerLevels_Mat(mainWindow->GetOpenedStream()->currentImage, true, false);
}

void Visu::DisplayRGBChannel_Start(cv::Mat image, int viewCode)
{
    mainWindow->StopPlayerIfActive();
    // The argument only decides whether there are channels to show; the view itself is computed
    // from currentImage, which the four callers pass in anyway.
    if (IsEmptyImage(image) || image.channels() == 1)
        return;
    const cv::Mat current = mainWindow->GetOpenedStream()->currentImage;
    cv::Mat view;
    if (viewCode == 0) {
        Calculate::ConvertToGray(current, view);
    } else if (!Calculate::ViewChannel(current, view, viewCode)) {
        return;
    }
    if (view.empty())
        return;
    // view is local, but the picture may outlive it: frameImage either has its own pixels or holds
    // a reference to view's.
    DisplayWithViewerLevels_Temporary(view);
}
