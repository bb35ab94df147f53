// Multi-point registration in the analysis window: the tile layout and its
// controls, and the two drivers that walk the best frames through the tile
// tasks (frames up to 18 megapixels in parallel, larger ones in 8 parts).
#include "analyze/Analyze.h"

#include <QMessageBox>
#include <QRectF>

#include <QApplication>

#include <cmath>
#include <exception>

#include "app/widgets/LongLoopGuard.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/MultiPointRegister.h"
#include "calculate/MultiPointTiles.h"
#include "detect/GlobalStack.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "ui_Analyze.h"
#include "view/Scene.h"

namespace {
// The fourth value is alpha, 100 of 255, so the image stays visible through the drawn tiles.
const QColor kTileColour(40, 200, 255, 100);
const QColor kYellow(255, 255, 0);
} // namespace

// Converts the stream's target, in full-image pixels, to an OpenCV rectangle. The layout code, the
// frame check in TilesRegister_Walk() and the RGB alignment area all start from it.
cv::Rect Analyze::TargetRect() const
{
    const StructTarget& t = stream->target;
    return cv::Rect(t.x, t.y, t.w, t.h);
}

// Lays tiles over the reference image and stores them for RegisterByTiles_BIG_or_PARALLEL(). A
// surface target wins when both target flags are set. With neither flag, no layout runs and an
// empty list is stored, yet the result is true; stacking then stops at its own check for missing
// tiles.
bool Analyze::SetTiles()
{
    StopPlayerIfActive();
    scene->RemoveOverlayItems();
    TextDisplayClear();
    if (!MoveVideoWhereRoiWasDefined()) {
        TextDisplay(QStringLiteral("ERROR #0 :  SetTiles() "));
        return false;
    }
    const cv::Mat reference = stream->reference.image;
    const int T = ui->spinBox_tileSize->value();
    const int C = ui->spinBox_Tiles_AdjustCoverage->value();
    // The override cursor is a stack in Qt, so each way out below has to pop it exactly once: the
    // failed layout, the success and the exception.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        std::vector<cv::Rect> tiles;
        bool laid = true;
        if (surfaceTargetSet)
            laid = SetTiles_Surface(reference, T, C, tiles);
        else if (diskTargetSet)
            laid = SetTiles_Disk(reference, T, C, tiles);
        if (!laid) {
            QApplication::restoreOverrideCursor();
            return false;
        }
        scene->DrawRects(tiles, 0, kTileColour, false);
        // Size and list are stored as a pair, and only after the layout and drawing went through.
        // A failed layout leaves the stored pair as it was, which is why the spin box handlers
        // empty the list before they call SetTiles().
        stream->reference.auxInt = T;
        stream->reference.auxList = tiles;
        QApplication::restoreOverrideCursor();
        return true;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in SetTiles() "),
                                        QMessageBox::Critical, QPoint(500, 190));
        return false;
    }
}

// Lays tiles inside a region derived from the best frames, not over the whole reference. So the
// layout depends on which frames are marked best at this moment, and a later change of that
// selection does not move tiles already stored.
bool Analyze::SetTiles_Surface(const cv::Mat& reference, int T, int C, std::vector<cv::Rect>& tiles)
{
    cv::Rect region, enclosing;
    unsigned count = 0;
    if (!stream->RectanglesOfAll_BestFrames(region, enclosing, count, 0, true)) {
        TextDisplay(QStringLiteral("ERROR #1 :  RectanglesOfAll_BestFrames() "));
        return false;
    }
    if (!Calculate::Tiles_SurfaceRegion(reference, T, C, region, 0.42, tiles)) {
        TextDisplay(QStringLiteral("--->  Increase ' Tiles Coverage ' and Set ..."));
        return false;
    }
    scene->DrawRect(region, 0, kYellow);
    TextDisplay(QStringLiteral("--->  Number of Tiles :   %1 ").arg(tiles.size()));
    TextDisplay(QStringLiteral("--->  INFO :   Avoid small Tiles  ( < 48 pixels )"));
    TextDisplay(QStringLiteral("--->  INFO :   Adjust   ' Tile Coverage '  ? "));
    TextDisplay(QStringLiteral("--->  Ok ?"));
    return true;
}

// Lays tiles for a disk target. The layout reports two separate failures, no contour found or no
// tiles on the limb, and tiles is filled only when neither occurred, so the caller's list stays
// empty on a false return.
bool Analyze::SetTiles_Disk(const cv::Mat& reference, int T, int C, std::vector<cv::Rect>& tiles)
{
    const Calculate::DiskTilesLayout layout = Calculate::Tiles_DiskLayout(reference, TargetRect(), T, C);
    if (layout.status == Calculate::DiskTilesLayout::NoContour) {
        TextDisplay(QStringLiteral("ERROR :    in  ContourOfMainPlanet()  !"));
        return false;
    }
    if (layout.status == Calculate::DiskTilesLayout::NoLimbTiles) {
        TextDisplay(QStringLiteral("WARNING  :  No Tiles created "));
        return false;
    }
    tiles = layout.tiles;
    // Overlay colours: yellow for the target, magenta for the coverage rectangle, green for the
    // contour and a lighter hashed green for its scaled copy. The orange outline that follows
    // encloses the union of the tiles.
    scene->DrawRect(TargetRect(), 0, kYellow);
    scene->DrawRect(layout.coverage, 0, QColor(255, 0, 255));
    scene->DrawPolygon(layout.contour, 0, QColor(0, 255, 0));
    scene->DrawPolygon(layout.scaledContour, 0, QColor(0, 255, 100), true);
    DrawExternalContourOfTiles_Planet(cv::Size(reference.cols, reference.rows), tiles, 0, QColor(255, 75, 0), false);
    TextDisplay(QStringLiteral("--->  INFO :   Number of Tiles     %1  +  %2 ")
                    .arg(layout.interiorCount)
                    .arg(layout.limbCount));
    TextDisplay(QStringLiteral(
        "--->  INFO :   Avoid small Tiles ( < 48 pixels )       Adjust  ' Tile Coverage ' to cover Disk ?"));
    return true;
}

// Merges the tiles into one outline on a canvas of the given size and draws that. When no outline
// can be formed nothing is drawn and no message appears, as the outline is only a visual aid.
void Analyze::DrawExternalContourOfTiles_Planet(cv::Size matInSize, const std::vector<cv::Rect>& listRectTiles,
                                                int width, QColor color, bool hashedLine)
{
    std::vector<cv::Point> outline;
    if (Calculate::Tiles_UnionOutline(matInSize, listRectTiles, outline))
        scene->DrawPolygon(outline, width, color, hashedLine);
}

// Drops the stored tile list together with the drawings, so the screen and the data used for
// stacking agree. The tile size in auxInt is kept; it has no effect while the list is empty.
void Analyze::TilesLayout_Clear()
{
    scene->RemoveOverlayItems();
    scene->ClearROI();
    TextDisplayClear();
    stream->reference.auxList.clear();
}

void Analyze::SpinBoxTiles_CoverageChanged()
{
    TilesLayout_Clear();
    const int C = ui->spinBox_Tiles_AdjustCoverage->value();
    scene->DrawRect(Calculate::Rect_Inflate(TargetRect(), C, C), 0, QColor(160, 160, 50), true);
    SetTiles();
}

void Analyze::SpinBoxTileSizeChanged()
{
    TilesLayout_Clear();
    SetTiles();
}

void Analyze::SetTileSize(int size)
{
    // QSpinBox signals a change only when the value differs. Asking for 48 while the box already
    // reads 48 would do nothing through setValue(), so the layout is then rebuilt by a direct
    // call.
    if (ui->spinBox_tileSize->value() == size)
        SpinBoxTileSizeChanged();
    else
        ui->spinBox_tileSize->setValue(size);
}

void Analyze::SetTileSize32()
{
    SetTileSize(32);
}

void Analyze::SetTileSize48()
{
    SetTileSize(48);
}

void Analyze::SetTileSize64()
{
    SetTileSize(64);
}

void Analyze::SetTileSize96()
{
    SetTileSize(96);
}

bool Analyze::TilesRegister_Parallel(unsigned count, unsigned& added, double tileSize, cv::Mat tileReference,
                                     const std::vector<cv::Rect>& tiles, cv::Mat& result, int matchScale,
                                     cv::Mat& result2, unsigned count2, unsigned& added2, bool stopAllowed)
{
    return TilesRegister_Walk(false, count, added, tileSize, tileReference, tiles, result, matchScale, result2, count2,
                              added2, stopAllowed);
}

bool Analyze::TilesRegister_BIG(unsigned count, unsigned& added, double tileSize, cv::Mat tileReference,
                                const std::vector<cv::Rect>& tiles, cv::Mat& result, int matchScale, cv::Mat& result2,
                                unsigned count2, unsigned& added2, bool stopAllowed)
{
    return TilesRegister_Walk(true, count, added, tileSize, tileReference, tiles, result, matchScale, result2, count2,
                              added2, stopAllowed);
}

// Shared body of both drivers; big changes the stacker's mode and the messages. It walks the frame
// list in order, submits usable best frames to the stacker, then collects the sum. A true return
// means at least two frames were stacked; on false, added stays 0.
bool Analyze::TilesRegister_Walk(bool big, unsigned count, unsigned& added, double tileSize,
                                 const cv::Mat& tileReference, const std::vector<cv::Rect>& tiles, cv::Mat& result,
                                 int matchScale, cv::Mat& result2, unsigned count2, unsigned& added2, bool stopAllowed)
{
    const QString driver = big ? QStringLiteral("TilesRegister_BIG") : QStringLiteral("TilesRegister_Parallel");
    added = 0;
    added2 = 0;
    result2 = cv::Mat();
    if (tiles.empty()) {
        TextDisplay(QStringLiteral("ERROR #1 : No Tiles !"));
        return false;
    }
    try {
        const int threads = Calculate::MultiPoint_ThreadCount();

        // Everything the tasks read is copied here, before any task starts.
        const cv::Rect target = TargetRect();
        // Only the dimensions of this image are used here, for the megapixel limit and the
        // coverage rectangle; the pixels to stack are read frame by frame in the loop.
        const cv::Mat& image = stream->currentImage;
        Calculate::MultiPointStacker::Setup setup;
        setup.tiles = tiles;
        setup.tileSize = tileSize;
        setup.matchScale = matchScale;
        setup.tileReference = tileReference;
        setup.bigMode = big;
        setup.threads = threads;
        setup.memoryBudget = double(TotalPhysicalMemoryBytes()) / 4;
        // The shorter side decides: a 120 x 99 target counts as small, a 100 x 100 one does not.
        // Surface targets never do.
        setup.smallPlanet = diskTargetSet && std::min(target.width, target.height) <= 99;
        // The coverage rectangle is given only for disk targets on images up to 18 megapixels. A
        // 5000 x 3600 image is exactly 18.0 and gets it, a 6000 x 4000 one at 24.0 leaves
        // setup.coverage at its default. The scale returned by the call is not used.
        if (diskTargetSet && double(image.rows) * image.cols / 1000000.0 <= 18) {
            double scale = 1;
            Calculate::Tiles_CoverageRect(ui->spinBox_Tiles_AdjustCoverage->value(), target,
                                          Calculate::Mat_GetRect(image), setup.coverage, scale);
        }
        // Weight handed to both Result() calls, so the full stack and the smaller one are combined
        // alike. Surface targets use the neutral 1.0.
        const double d = diskTargetSet ? Calculate::Tiles_TargetWeight(target, int(tileSize)) : 1.0;

        Calculate::MultiPointStacker stacker;
        switch (stacker.Init(setup)) {
        case Calculate::MultiPointStacker::Init_Ok:
            break;
        case Calculate::MultiPointStacker::Init_SplitFailed:
            TextDisplay(QStringLiteral("ERROR : in RectanglesDividedBy8()  !"));
            return false;
        case Calculate::MultiPointStacker::Init_NoTiles:
            TextDisplay(QStringLiteral("ERROR #1 : No Tiles !"));
            return false;
        default:
            TextDisplay(QStringLiteral("ERROR : in %1()   no tile reference !").arg(driver));
            return false;
        }
        if (big)
            TextDisplay(QStringLiteral("---> OK :   Tiles Before / After    %1  /  %2 ")
                            .arg(stacker.TilesBefore())
                            .arg(stacker.TilesAfter()));

        ProgressBar_Start(ui->progressBar_1, int(count));
        // Cleared before the loop, so that a stop request left over from earlier cannot end this
        // run at its first frame.
        stopRequested = false;
        // Integer division plus one keeps the step at 1 or more: 30 frames give 1, 200 frames give
        // 5.
        const int step = int(count / 50 + 1);
        const cv::Point2d referencePosition = stream->GetReferencePosition_Subpixel();
        const unsigned records = unsigned(stream->framesList.size());
        unsigned A = 0;
        for (unsigned j = 1; j <= records; ++j) {
            const StructImageInVideo record = stream->framesList[j - 1];
            if (record.valid && record.checked && record.best) {
                // Declared inside the loop so that each pass reads into a new, empty Mat instead
                // of the one already handed to Submit() for the previous frame.
                cv::Mat frame;
                // An unreadable frame aborts the whole run, unlike a frame whose target falls
                // outside the image, which is merely skipped.
                if (!stream->GetOneFrameFromStream(record.index, frame)) {
                    TextDisplay(QStringLiteral("ERROR reading file at position :  %1").arg(record.index + 1));
                    ProgressBar_Stop(ui->progressBar_1);
                    return false;
                }
                // Whole-pixel offset of this frame from the reference position. Subtracting it
                // from a reference coordinate gives the place in the frame, which is how the check
                // below uses it.
                const cv::Point shift = GlobalStack_Shift(referencePosition, stream->GetFramePosition_Subpixel(j - 1));
                const int dx = shift.x, dy = shift.y;
                // The target must lie fully inside the frame once moved. With target.x 100 and dx
                // 120 it would start at -20, so the frame is reported and skipped. A skipped frame
                // does not raise A, so a later best frame can take its place. Without a target the
                // check is bypassed.
                if (target.area() > 0
                    && !Calculate::IsRectInMat(cv::Rect(target.x - dx, target.y - dy, target.width, target.height),
                                               stream->currentImage)) {
                    TextDisplay(QStringLiteral("TARGET out of image :  pos  %1        streamPos  %2")
                                    .arg(j)
                                    .arg(record.index + 1));
                } else {
                    // The dark is subtracted before the flat division, since the flat should scale
                    // only the light signal and not the dark offset. Each step is left out when
                    // its image is empty.
                    if (!stream->darkImage.empty())
                        Calculate::Dark_Subtract(frame, stream->darkImage, frame);
                    if (!stream->flatImage.empty())
                        Calculate::Flat_Divide(frame, stream->flatImage, frame);
                    // Shifted by the stacker's own tasks.
                    stacker.Submit(frame, cv::Point(dx, dy));
                    A = unsigned(stacker.FramesAdded());
                    // Captures the second, smaller stack on the way to the full one. With count
                    // 100 and count2 40, the copy is taken when A reads 40 and the loop goes on to
                    // 100. If the loop ends before count2 is reached, result2 stays empty and
                    // added2 stays 0.
                    if (count2 != 0 && A == count2) {
                        stacker.Result(result2, d, false);
                        added2 = A;
                    }
                }
            }
            // Each task of a frame that stopped on a failed search, once the frame's tasks have ended.
            for (const int failed : stacker.Finished())
                for (int k = 0; k < failed; ++k)
                    TextDisplay(QStringLiteral("WARNING : returned by MatchFrame() !"));
            ProgressBar_Step(ui->progressBar_1, int(j), step);
            // Lets pending user events run between frames. The loop itself never sets
            // stopRequested to true, so a stop can only arrive through an event handled here.
            QCoreApplication::processEvents();
            // A stop ends the walk but not the stack: the code after the loop still drains the
            // tasks and delivers what was added, provided that is two frames or more.
            if (stopAllowed && stopRequested) {
                stopRequested = false;
                QApplication::restoreOverrideCursor();
                mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Stacking Reduced ! "),
                                                QStringLiteral(" Images Stacked :   %1").arg(A), QMessageBox::Warning,
                                                QPoint(500, 190));
                break;
            }
            // Ends at the wanted number of stacked frames or at the end of the stream, whichever
            // comes first. A can therefore finish below count when frames were skipped.
            if (A >= count || j >= stream->framesCount)
                break;
        }
        // Waits out the tasks still running and reports their failed searches. This has to come
        // before the final Result(), which would otherwise miss frames in progress.
        for (const int failed : stacker.Drain())
            for (int k = 0; k < failed; ++k)
                TextDisplay(QStringLiteral("WARNING : returned by MatchFrame() !"));
        if (A <= 1) {
            TextDisplay(big ? QStringLiteral("ERROR : in TilesRegister_BIG()   framesAdded < 2 !")
                            : QStringLiteral("ERROR : in TilesRegister_Parallel()   framesAdded < 2 !"));
            ProgressBar_Stop(ui->progressBar_1);
            result2 = cv::Mat();
            added2 = 0;
            return false;
        }
        stacker.Result(result, d, true);
        ProgressBar_Stop(ui->progressBar_1);
        added = A;
        return true;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        ProgressBar_Stop(ui->progressBar_1);
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Process Error "),
                                        QStringLiteral(" in %1() ").arg(driver), QMessageBox::Critical,
                                        QPoint(500, 190));
        return false;
    }
}

namespace {
// K, the frames of the tile reference for M best of J valid checked frames.
unsigned FramesForTileReference(unsigned M, unsigned J)
{
    // Two stacked frames are a special case: the reference may use more frames than the stack
    // itself, 4 when more than 6 are available.
    if (M == 2)
        return J > 6 ? 4 : 2;
    const unsigned R = unsigned(Analyze::NumberOfFramesForRef(M));
    // A small reference is doubled when plenty of frames exist. R 20 with J 100 gives 40, as 60 <
    // 100; with J 60 it stays 20, as 60 < 60 fails. The limit of 39 keeps a doubled value at 78 or
    // less.
    return R <= 39 && 3 * R < J ? 2 * R : R;
}
} // namespace

// Runs the whole multi-point job: checks the selection, builds a mean reference from K frames,
// stacks through one of the two drivers, then writes one or two files. The stored tiles must come
// from an earlier SetTiles().
void Analyze::RegisterByTiles_BIG_or_PARALLEL(bool bigModeImages)
{
    if (busy)
        return;
    StopPlayerIfActive();
    bool cursorSet = false;
    // Can be called repeatedly: the flag makes sure the cursor set by this method is popped here
    // at most once, and not at all when the exception came before it was set.
    auto restoreCursor = [&cursorSet] {
        if (cursorSet)
            QApplication::restoreOverrideCursor();
        cursorSet = false;
    };
    try {
        if (stream->CountFramesChecked() <= 1) {
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" ERROR "),
                                            QStringLiteral(" < 2 images available or selected ! \nSee Player !"),
                                            QMessageBox::Warning, QPoint(500, 190));
            return;
        }
        // The spin box value is clamped at 0 before the cast, because a negative int would turn
        // into a huge unsigned limit. With 300 best frames and a limit of 100, M is 100.
        const unsigned M = std::min(stream->CountBestFrames(), unsigned(std::max(0, ui->spinBox_limitBest->value())));
        if (M <= 1) {
            TextDisplay(QStringLiteral("Warning :  <  2 images for Stacking !"));
            return;
        }
        // Works on a copy, since events are processed during stacking and could alter the stored
        // layout while the tasks depend on it.
        std::vector<cv::Rect> tiles = stream->reference.auxList;
        if (tiles.empty()) {
            TextDisplayClear();
            TextDisplay(QStringLiteral(
                "WARNING :    Set Tiles before Stacking  :    step [4a]     or    Global   step [4] "));
            return;
        }
        // A second stack needs at least two frames; 0 and 1 both become 0, the value that switches
        // the capture off in TilesRegister_Walk().
        unsigned M2 = ui->checkBox_limit2->isChecked() ? unsigned(std::max(0, ui->spinBox_limitBest2->value())) : 0;
        if (M2 < 2)
            M2 = 0;
        // Created after the early checks, so those returns do not go through the guard. As a local
        // of the try block it is destroyed on each later return, and before the catch handler runs
        // if something throws.
        LongLoopGuard loop(this, busy, [this]() { LongLoop_End(); });
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet = true;
        TextDisplayClear();
        TextDisplay(QStringLiteral("--->  Please wait :     Multi-Points ... "));

        // The size stored with the layout, not the current spin box value, so it fits the tiles
        // copied above.
        const int T = stream->reference.auxInt;
        const unsigned K = FramesForTileReference(M, stream->CountFramesValidAndChecked());
        const cv::Point2d centre = stream->GetReferencePosition_Subpixel();
        cv::Mat mean;
        QRectF meanDisk;
        double meanArea = 0;
        if (RegisterAdd_IncrementalForReference(mean, K, centre.x, centre.y, true, false, meanDisk, meanArea) == 0) {
            TextDisplay(
                QStringLiteral("ERROR #1   in :  RegisterAdd_IncrementalOrBestFrames_ForReference() !"));
            restoreCursor();
            return;
        }
        const int depth = stream->currentImage.depth();
        // Two images come from the mean: the improved one becomes the reference image of the
        // window, while the tiles are matched against the plain mean, converted to the depth of
        // the stream's frames.
        cv::Mat improved;
        ImproveReferenceImage(mean, improved, depth, 4);
        SetReferenceImage(improved);
        cv::Mat tileReference;
        mean.convertTo(tileReference, CV_MAKETYPE(depth, mean.channels()));
        mean.release();

        TextDisplay(QStringLiteral(
            "--->  TO STOP :    click the title bar 'Analyze-Register' then press keyboard ' Suppr/Delete ' "));
        TextDisplay(QStringLiteral("--->  Please wait :   Multi-Points  1/5 done  ... "));
        cv::Mat result, result2;
        unsigned A = 0, A2 = 0;
        const bool stacked =
            bigModeImages
                ? TilesRegister_BIG(M, A, T, tileReference, tiles, result, 1, result2, M2, A2, true)
                : TilesRegister_Parallel(M, A, T, tileReference, tiles, result, 1, result2, M2, A2, true);
        if (!stacked) {
            TextDisplay(bigModeImages ? QStringLiteral("ERROR #2   in :  TilesRegister_BIG() !")
                                      : QStringLiteral("ERROR #2   in :  TilesRegister_Parallel() !"));
            restoreCursor();
            return;
        }
        tiles.clear();
        tileReference.release();

        bool crop = false;
        cv::Rect cropRect;
        if (ui->radioButton_cropSize->isChecked()) {
            cv::Rect common, enclosing;
            unsigned count = 0;
            // Asks for the area shared by the A frames really stacked, which may be fewer than M
            // after a stop or skipped frames. If the call fails or the area is under 100 pixels,
            // say 9 x 11, the full size is written.
            if (!stream->RectanglesOfAll_BestFrames(common, enclosing, count, A, true))
                TextDisplay(QStringLiteral("Warning in RectanglesOfAll_BestFrames() :   no Crop mode Used ! "));
            else if (double(common.width) * common.height >= 100) {
                crop = true;
                cropRect = common;
            }
        }
        StackOutput output = StackOutput_FromForm();
        if (!StackOutput_Folder(output.folder)) {
            restoreCursor();
            return;
        }
        output.sizeMode = crop ? 1 : 0;
        output.family = -1;
        output.tileSize = T;
        const cv::Rect target = TargetRect();
        if (target.area() > 25 && stream->currentImage.channels() == 3 && ui->checkBox_alignRGB->isChecked()) {
            // The target is in full-image coordinates, but a cropped output starts at the crop
            // corner. A target at x 500 with a crop at x 20 becomes x 480; only the position
            // moves, not the size.
            output.alignRect = target;
            if (crop)
                output.alignRect -= cropRect.tl();
        }

        QString mainName, secondName;
        // The cropped Mat is a view on the pixels of result, not a copy, so choosing the crop
        // costs no extra image memory.
        cv::Mat main = crop ? result(cropRect) : result;
        if (!StackOutput_Write(main, A, output, QStringLiteral("ERROR_C :  in SaveMatToFile  writing  %1"),
                               mainName)) {
            restoreCursor();
            QApplication::beep();
            return;
        }
        result.release();
        // The smaller stack is written only if its frame count was reached before the walk ended.
        // It uses the same crop rectangle, so both files show the same area at the same size.
        if (A2 > 1 && !result2.empty()) {
            cv::Mat second = crop ? result2(cropRect) : result2;
            if (!StackOutput_Write(second, A2, output, QStringLiteral("ERROR_D :  in SaveMatToFile  writing  %1"),
                                   secondName)) {
                restoreCursor();
                QApplication::beep();
                return;
            }
        }
        TextDisplay(QStringLiteral("---> OK :    Multi-Points done !"));
        StackOutput_ShowFileView(mainName);
        restoreCursor();
        QApplication::beep();
    } catch (...) {
        restoreCursor();
        QApplication::beep();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in RegisterByTiles() "),
                                        QMessageBox::Critical, QPoint(500, 190));
    }
}
