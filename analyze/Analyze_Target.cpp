// Step [1] of the planetary pipeline: the target, a planet disk found by the
// detector (or double-clicked) or a surface region drawn or chosen
// automatically, stored in the stream's target record.
#include "analyze/Analyze.h"

#include <QColor>
#include <QGraphicsItem>

#include "app/MainWindow.h"
#include "calculate/Calculate_Planet.h"
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Surface.h"
#include "detect/DiskDetect.h"
#include "io/OpenedStream.h"
#include "ui_Analyze.h"
#include "view/Scene.h"

namespace {
const QColor kGreenPen(0, 100, 0);
const QColor kRedPen(255, 40, 40);
const QColor kAllDisksPen(255, 160, 255);
const QColor kNoHitPen(160, 160, 0);
// Larger frames are refused by the disk mode (colour or not).
const double kDiskModePixelLimit = 18000000.0;
// Largest share of the frame a planet's rectangle may cover. In a 1000 x 800 frame the limit is
// 632000 pixels, and a larger rectangle is refused with advice to adjust the detection level.
const double kDiskTooLarge = 0.79;
const QString kGreyLabel = QStringLiteral("background-color: rgb(220, 220, 220);");
// Yellow marks the label of the chosen mode and grey the other one, so the two are set together at
// each change of mode.
const QString kYellowLabel = QStringLiteral("background-color: rgb(255, 255, 200);");

QString ShortNumber(double v)
{
    // Six significant digits without trailing zeros: 512.5 stays 512.5 and 1234.5678 becomes
    // 1234.57.
    return QString::number(v, 'g', 6);
}
}  // namespace

// Both callers take a result of 0 or less as nothing found. Otherwise disk is the detector's own
// choice, area belongs to it, and disks holds the candidates for a double click. The blob list and
// the status are dropped.
int Analyze::DetectDisks(const cv::Mat& image, int level, cv::Rect& disk, int& area, std::vector<cv::Rect>& disks)
{
    std::vector<cv::Rect> blobs;
    int status = 0;
    disks.clear();
    return DiskDetect_FindRect(image, disk, area, blobs, disks, status, 10.0, 5000.0, 7.0, 0.0, 4, level);
}

// Records the rectangle with the current position and the pixels under it, so the video must
// already be on the frame where the rectangle was found. The rectangle must lie inside that frame,
// or OpenCV throws when the region is taken.
void Analyze::StoreTarget(const cv::Rect& rect, int margin, int level)
{
    stream->target.Set(rect, stream->position, stream->currentImage(rect), cv::Mat(), margin, 10, level);
}

// Called at each start and each detection. The unique connection keeps one link, so a double click
// runs SetDisk_ByUser once and not once per earlier call.
void Analyze::ConnectDoubleClick()
{
    connect(scene, &Scene::signal_PositionDoubleClicked, this, &Analyze::SetDisk_ByUser, Qt::UniqueConnection);
}

void Analyze::LogDiskDefined(const cv::Rect& disk, int margin)
{
    TextDisplay(QStringLiteral("OK --> DISK mode defined  :   %1 x %2  pixels, englobing rectangle")
                    .arg(disk.width)
                    .arg(disk.height));
    // arg() fills the lowest numbered marker present, so the single value lands in %3.
    TextDisplay(QStringLiteral("OK --> Tracking shift max is  %3  pixels :  Planet must located in outer rectangle "
                               "between 2 successive images.")
                    .arg(margin));
}

// A new target opens groups 0 and 2 and closes 3 and 4, because a choice of best frames made for
// an earlier target no longer applies. The quality window opens 3 and 4 again once at least two
// frames are kept.
void Analyze::SetGroupsForTargetDefined()
{
    SetGroupBoxState(0, true);
    SetGroupBoxState(2, true);
    SetGroupBoxState(3, false);
    SetGroupBoxState(4, false);
}

// Shared entry test of the disk and surface modes. The loaded test comes first, since counting the
// frames only makes sense with a stream open.
bool Analyze::TargetModeAllowed()
{
    if (!StreamLoaded()) {
        TextDisplay(QStringLiteral("Warning :   Open files or video !"));
        return false;
    }
    if (stream->CountFramesChecked() < 2) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" ERROR "),
                                        QStringLiteral(" < 2 images available or selected ! \nSee Player !"),
                                        QMessageBox::Warning);
        return false;
    }
    return true;
}

// Refusals come before the reset, so a frame that is too large or a missing selection leaves the
// existing target and mode as they were. After the reset, the first checked frame is shown and
// searched.
void Analyze::DiskMode_StartButton()
{
    TextDisplayClear();
    StopPlayerIfActive();
    const cv::Mat& image = stream->currentImage;
    // The product is formed as a double because rows times columns can exceed an int. A frame of
    // 6000 x 3000 is exactly at the limit and passes, one more row is refused.
    if (StreamLoaded() && double(image.rows) * image.cols > kDiskModePixelLimit) {
        TextDisplay(QStringLiteral("WARNING :  mode DISK not possible for large images."));
        TextDisplay(QStringLiteral("Size  > 18 Mpixels for RGB  or  > 54 Mpixels Mono"));
        return;
    }
    if (!TargetModeAllowed())
        return;
    if (stream->GetFirstCheckedFrame() == -1) {
        TextDisplay(QStringLiteral("ERROR :  all images are rejected or video error ?   ( Open a video ? )"));
        return;
    }
    scene->RemoveOverlayItems();
    scene->ClearROI();
    stream->target.Clear();
    stream->reference.Reset();
    diskModeChosen = true;
    diskTargetSet = false;
    surfaceModeChosen = false;
    surfaceTargetSet = false;
    ui->label_Disk->setStyleSheet(kYellowLabel);
    ui->label_Surface->setStyleSheet(kGreyLabel);
    // Locked during the change of mode. DiskDetect unlocks it again before it searches.
    ui->spinBox_DiskBgr_adjust->setEnabled(false);
    // Has to come before DiskDetect, which searches whatever frame is current and stores its
    // position with the target.
    MoveVideoToFirstImageChecked_DANGEROUS();
    DiskDetect();
}

// Searches the current frame with the level and margin on the form, and stores the detector's
// choice as the target. It can be repeated after each adjustment and returns false if no usable
// disk is found.
bool Analyze::DiskDetect()
{
    TextDisplayClear();
    scene->RemoveOverlayItems();
    scene->SetDrawingMode(9, 0, 99999);
    ConnectDoubleClick();
    const int level = ui->spinBox_DiskBgr_adjust->value();
    const int margin = ui->spinBox_searchPixels->value();
    // Enabled before the search, so that the user can change the level after a failed detection
    // too.
    ui->spinBox_DiskBgr_adjust->setEnabled(true);

    const cv::Mat& image = stream->currentImage;
    cv::Rect disk;
    int area = 0;
    std::vector<cv::Rect> disks;
    if (image.empty() || DetectDisks(image, level, disk, area, disks) <= 0) {
        TextDisplay(QStringLiteral("WARNING :    No Disk/Planet detected/selected  ! "));
        TextDisplay(QStringLiteral("ADJUST  ' Disk detect ADU ' :  20 is the default value...."));
        return false;
    }
    // Small rectangles leave only the list. It decides what is counted and drawn, while disk
    // remains the detector's choice.
    const int n = Calculate::Rects_RemoveSmall(disks, 30.0);
    if (double(disk.area()) > kDiskTooLarge * double(image.rows) * image.cols) {
        TextDisplay(QStringLiteral("WARNING :  for a Planet adjust ' Disk detect ADU '   :    20 is the default value."));
        return false;
    }
    QString where;
    // With a single candidate its centre is logged. With several, all are drawn so that the user
    // can see where to double-click.
    if (n < 2) {
        const cv::Point2d centre = Calculate::Rect_Center(disk);
        where = QStringLiteral("at position  ( %1, %2 )").arg(ShortNumber(centre.x), ShortNumber(centre.y));
    } else {
        scene->DrawRects(disks, 0, kAllDisksPen, true, true);
    }
    // Share of the rectangle filled by the detected area: 7854 pixels in a 100 x 100 rectangle
    // give 78 %. The test avoids dividing by an empty rectangle.
    const double ratio = disk.area() > 0 ? area / double(disk.area()) * 100.0 : 0.0;
    TextDisplay(QStringLiteral("--->  PLANETS DETECTED  --> %1     %2      Signal-Ratio = %3 %")
                    .arg(n)
                    .arg(where)
                    .arg(int(ratio)));
    scene->DrawRectAndSearchArea(disk, margin, cv::Rect(0, 0, image.cols, image.rows), false);
    StoreTarget(disk, margin, level);
    diskTargetSet = true;
    SetGroupsForTargetDefined();
    LogDiskDefined(disk, margin);
    TextDisplay(QStringLiteral(
        "OK -->  start Analyze [2]   or   adjust  ' Disk detect '   and/or   ' Tracking shift max ' "));
    if (n > 1)
        TextDisplay(QStringLiteral("IMPORTANT --> double-click the right target if required !"));
    return true;
}

// Replaces the detector's choice by the disk under the double click. The detection is run again on
// the first checked frame, as the user may have moved the video since. Once the old target is
// cleared, a failure leaves no target at all.
void Analyze::SetDisk_ByUser(QPointF point)
{
    TextDisplayClear();
    scene->RemoveOverlayItems();
    // With a reference defined, the target is already in use, so a stray double click must not
    // replace it. The user has to reset first.
    if (stream->IsReferenceDefined()) {
        TextDisplay(QStringLiteral("WARNING :   Target detection has done. You can do a Reset ... "));
        return;
    }
    if (stream->GetFirstCheckedFrame() == -1) {
        TextDisplay(QStringLiteral("ERROR :   all images are rejected by user !"));
        return;
    }
    MoveVideoToFirstImageChecked_DANGEROUS();
    stream->target.Clear();
    surfaceTargetSet = false;
    diskTargetSet = false;
    stream->reference.Reset();

    const int level = ui->spinBox_DiskBgr_adjust->value();
    const int margin = ui->spinBox_searchPixels->value();
    const cv::Mat& image = stream->currentImage;
    cv::Rect detected;
    int area = 0;
    std::vector<cv::Rect> disks;
    if (image.empty() || DetectDisks(image, level, detected, area, disks) <= 0) {
        TextDisplay(QStringLiteral("WARNING :    No Disk/Planet detected/selected  ! "));
        TextDisplay(QStringLiteral("ADJUST  Disk detect ADU   or    use mode  ' Surface/Roi ' ? "));
        return;
    }
    cv::Rect picked;
    // The click is cut to whole pixels, so 120.9 counts as 120.
    if (!Calculate::Rects_LargestContainingPoint(cv::Point(int(point.x()), int(point.y())), disks, picked)) {
        // A click beside the disks draws the candidates, showing what could have been picked.
        scene->DrawRects(disks, 0, kNoHitPen, true, false);
        TextDisplay(QStringLiteral("WARNING :    no Disk/Planet selected ! "));
        return;
    }
    if (double(picked.area()) > kDiskTooLarge * double(image.rows) * image.cols) {
        // DrawRect may return null, and only shape items have a brush, hence the two tests. An
        // alpha of 40 out of 255 tints the refused rectangle and keeps the image visible beneath.
        if (QGraphicsItem* item = scene->DrawRect(picked, 1, kRedPen))
            if (auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(item))
                shape->setBrush(QColor(255, 40, 40, 40));
        TextDisplay(QStringLiteral("WARNING :  for a Planet adjust ' Disk detect ADU '   :    20 is the default value."));
        return;
    }
    scene->DrawRectAndSearchArea(picked, margin, cv::Rect(0, 0, image.cols, image.rows), false);
    StoreTarget(picked, margin, level);
    diskTargetSet = true;
    SetGroupsForTargetDefined();
    TextDisplayClear();
    LogDiskDefined(picked, margin);
    TextDisplay(QStringLiteral("OK --> Increase value for random trajectory ( more processing time )"));
    TextDisplay(QStringLiteral("OK --> adjust or start Analyze [2]"));
}

// The hints are written after DiskDetect because it clears the log when it starts. On failure they
// are left out, so its own warning remains the last text.
void Analyze::SetDisk_Mode()
{
    ui->spinBox_DiskBgr_adjust->setEnabled(true);
    scene->SetDrawingMode(9, 0, 99999);
    ConnectDoubleClick();
    if (!DiskDetect())
        return;
    TextDisplay(QStringLiteral("--->   Mode for :   Disk objects not too small :  planets mainly        otherwise use "
                               "ROI-Surface mode."));
    TextDisplay(QStringLiteral(
        "--->   Adjust Planet detection if required :    with  ' Disk detect ADU '   ( default is 20 ) "));
    TextDisplay(QStringLiteral("--->   then < DOUBLE CLICK > on the Planet to select it."));
}

void Analyze::SurfaceMode_StartButton()
{
    // The automatic button is recognised by its object name, so renaming it in the form would turn
    // it into a manual selection. A direct call has no sender and also counts as manual.
    const QObject* button = sender();
    surfaceSelectionByUser = !(button && button->objectName() == QLatin1String("pushButton_SURFACE_AUTO"));
    StopPlayerIfActive();
    TextDisplayClear();
    if (!TargetModeAllowed())
        return;
    surfaceModeChosen = true;
    diskModeChosen = false;
    diskTargetSet = false;
    surfaceTargetSet = false;
    ui->label_Disk->setStyleSheet(kGreyLabel);
    ui->label_Surface->setStyleSheet(kYellowLabel);
    // SetSurface_Mode needs the cleared target and the first checked frame that ModeSurface_Init
    // leaves behind.
    if (ModeSurface_Init())
        SetSurface_Mode(surfaceSelectionByUser);
}

// Clears the old target, reference and drawn region before it looks for a checked frame, so they
// are gone even when it returns false.
bool Analyze::ModeSurface_Init()
{
    TextDisplayClear();
    scene->RemoveOverlayItems();
    scene->ClearROI();
    stream->target.Clear();
    stream->reference.Reset();
    if (stream->GetFirstCheckedFrame() == -1) {
        TextDisplay(QStringLiteral("ERROR :  all images are rejected or video error ?   ( Open a video ? )"));
        return false;
    }
    MoveVideoToFirstImageChecked_DANGEROUS();
    return true;
}

// The manual way only arms the drawing and returns. The region is stored later, when the scene
// signals a finished rectangle and SetSurface_ByUserOrAuto runs. The automatic way calls that
// method at once.
void Analyze::SetSurface_Mode(bool byUser)
{
    if (!surfaceModeChosen)
        return;
    TextDisplayClear();
    ui->spinBox_DiskBgr_adjust->setEnabled(false);
    const int margin = ui->spinBox_searchPixels->value();
    scene->SetDrawingModeParam1(margin);
    if (byUser) {
        scene->SetDrawingMode(1, margin, 99999);
        connect(scene, &Scene::signal_RectDrawingFinishedByUser, this, &Analyze::SetSurface_ByUserOrAuto,
                Qt::UniqueConnection);
        TextDisplay(QStringLiteral(
            "MODE FOR :    Deep Sky, Comets, Moon, Sun, large surfaces :   by pattern recognition."));
        TextDisplay(QStringLiteral("Tip :  use Viewer Levels to adjust the display."));
        TextDisplay(QStringLiteral(
            "--->   DRAW a ROI on a contrasted area, one Star, a pattern of Stars, a Moon-Sun area... )"));
        TextDisplay(QStringLiteral("--->   then press Analyze  [2] "));
        return;
    }
    // The method clears the log on entry, so the mode text has to follow it.
    if (SetSurface_ByUserOrAuto()) {
        TextDisplay(QStringLiteral(
            "MODE FOR :    Deep Sky, Comets, Moon, Sun, large surfaces :   by pattern recognition."));
        TextDisplay(QStringLiteral("ROI is defined automatically.    Tip :  use Viewer Levels to adjust the display."));
    }
}

// Runs both as the slot for a drawn rectangle and as a direct call. surfaceSelectionByUser tells
// it where the region comes from, so that flag must be set before either route. A region is stored
// only after the bounds and contrast tests.
bool Analyze::SetSurface_ByUserOrAuto()
{
    TextDisplayClear();
    if (stream->IsReferenceDefined()) {
        scene->RemoveOverlayItems();
        TextDisplay(QStringLiteral("Warning :   a process has done !   You can do a Reset... "));
        return false;
    }
    stream->target.Clear();
    surfaceTargetSet = false;
    diskTargetSet = false;
    if (stream->GetFirstCheckedFrame() == -1) {
        TextDisplayClear();
        TextDisplay(QStringLiteral("ERROR :  all images are rejected by user !"));
        return false;
    }
    // Done before the region is judged, since contrast and stored pixels must come from the first
    // checked frame.
    MoveVideoToFirstImageChecked_DANGEROUS();

    const cv::Mat& image = stream->currentImage;
    cv::Rect region;
    if (surfaceSelectionByUser) {
        if (!scene->GetROI(region)) {
            scene->RemoveOverlayItems();
            return false;
        }
    } else if (!Calculate::Surface_AutoSelect(image, region, 30)) {
        TextDisplay(QStringLiteral("WARNING :   No contrasted ROI found !"));
        TextDisplay(QStringLiteral("WARNING :   Try a manual selection :  contrasted area near the center of image.\n"));
        return false;
    }
    // The bounds test has to stay first: taking a region that reaches outside the image makes
    // OpenCV throw. The contrast must then be at least 2 %.
    if (!Calculate::IsRectInMat(region, image) || Calculate::Contrast_Percent(image(region)) < 2.0) {
        scene->RemoveOverlayItems();
        TextDisplay(QStringLiteral("WARNING :   ROI contrast is too low  < 2% "));
        if (!surfaceSelectionByUser)
            TextDisplay(QStringLiteral("TIP :   Try a manual selection :  contrasted area near the center of image.\n"));
        return false;
    }
    const int margin = ui->spinBox_searchPixels->value();
    StoreTarget(region, margin, ui->spinBox_DiskBgr_adjust->value());
    surfaceTargetSet = true;
    SetGroupsForTargetDefined();
    // Only the automatic choice draws its rectangles and adjusts the zoom here. After a manual one
    // the view is left as the user had it.
    if (!surfaceSelectionByUser) {
        UpdateDisplay2Rects(margin);
        mainWindow->ZoomFullScreenAdjust(image);
    }
    TextDisplay(QStringLiteral("OK --> ROI PATTERN defined  :   %1 x %2  pixels     Tracking shift max  :   %3  pixels")
                    .arg(region.width)
                    .arg(region.height)
                    .arg(margin));
    TextDisplay(QStringLiteral("OK --> Quality algorithm is :     %1 :     Can be swapped in the Graph !")
                    .arg(ui->radioButton_algoSimilarity->isChecked() ? QStringLiteral("S : Similarity")
                                                                     : QStringLiteral("C : Cosine")));
    TextDisplay(QStringLiteral("You can redo-adjust or start Analyze [2]"));
    return true;
}
