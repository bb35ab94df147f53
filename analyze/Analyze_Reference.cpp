// Step [2], first half: the reference. A short tracking pass over the first
// frames, their mean shifted onto the target centre, sharpened lightly and
// stored in the stream's reference record; then the full analysis.
#include "analyze/Analyze.h"

#include <optional>

#include <QApplication>
#include <QMessageBox>
#include <QVector>

#include "app/widgets/LongLoopGuard.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Planet.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Reference.h"
#include "calculate/Calculate_Roi.h"
#include "detect/GlobalStack.h"
#include "io/FrameReadAhead.h"
#include "io/OpenedStream.h"
#include "ui_Analyze.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// Shared by the button and by CreateReferenceAndAnalyze, which both require at least two checked
// frames, since a mean needs more than one.
const QString kTooFewFrames = QStringLiteral(" < 2 images available or selected ! \nSee Player !");
}  // namespace

// Checks that a new analysis can start, drops the earlier results and hands over to
// CreateReferenceAndAnalyze. The busy test comes first, so a click during a running loop changes
// nothing.
void Analyze::on_pushButton_doREF_clicked()
{
    if (busy)
        return;
    TextDisplayClear();
    scene->SetDrawingMode(0, 0, 99999);
    StopPlayerIfActive();
    if (stream->currentImage.empty()) {
        TextDisplay(QStringLiteral("ERROR :  no image loaded !"));
        return;
    }
    // A finished analysis is thrown away only after the user agrees; any other answer leaves it
    // untouched.
    if (stream->registered) {
        TextDisplay(QStringLiteral(" ANALYZE ALREADY DONE ! "));
        if (!AskYesNoAt(this, QStringLiteral(" Analyse already done ! "), QStringLiteral("Redo Analyze again ?"),
                        QPoint(600, 150)))
            return;
    }
    if (stream->CountFramesChecked() < 2) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" ERROR "), kTooFewFrames, QMessageBox::Warning);
        return;
    }
    // Old grades, quality order and reference are dropped together, so the new pass starts from
    // frames in index order. This happens before the target test below, so the earlier results are
    // gone even when that test ends the step.
    stream->FramesList_ResetAnalysis(stream->framesList, false);
    stream->FramesList_SortByIndex();
    stream->reference.Reset();
    stream->registered = false;
    const StructTarget& t = stream->target;
    if (t.w * t.h == 0) {
        TextDisplay(QStringLiteral("USER ERROR :    Define a mode and a Target ...  [1] "));
        // Both flags are cleared to agree with the missing target, since UpdateDisplay2Rects draws
        // on the strength of them.
        surfaceTargetSet = false;
        diskTargetSet = false;
        return;
    }
    SetTopButtonsState(false);
    SetGroupBoxState(0, false);
    SetGroupBoxState(2, true);
    SetGroupBoxState(3, false);
    SetGroupBoxState(4, false);
    CreateReferenceAndAnalyze();
}

// Tracks K frames, averages the valid ones around the target centre, fills the reference record
// and starts the full analysis. It repeats the count and busy tests, so they hold whoever calls
// it.
void Analyze::CreateReferenceAndAnalyze()
{
    TextDisplayClear();
    if (stream->CountFramesChecked() < 2) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" ERROR "), kTooFewFrames, QMessageBox::Warning);
        return;
    }
    if (busy)
        return;
    // Held in an optional so that the busy state can be ended before the method returns: the full
    // analysis started at the end needs the window free again.
    std::optional<LongLoopGuard> loop(std::in_place, this, busy, [this]() { LongLoop_End(); });
    // A close asked for during the loop happens when the loop ends: nothing
    // may run on this window after it.
    auto endLoop = [this, &loop] {
        // The flag is copied before the guard is released, because the window may close at that
        // point. The result then comes from the local copy and not from a member.
        const bool closing = closePending;
        mainWindow->SetPlayerEnabled(true);
        loop.reset();
        return !closing;
    };
    mainWindow->SetPlayerEnabled(false);
    const unsigned K = unsigned(ui->spinBox_nbrFramesRef->value());
    TextDisplay(QStringLiteral("--->  Please wait :    REFERENCE processing :    %1 images").arg(K));

    unsigned valid = 0, tested = 0;
    if (!AnalyzeStream(K, valid, tested, 5, 1, false, false)) {
        stream->target.Clear();
        mainWindow->GetVisu()->DisplayMatFrame(stream->currentImage);
        endLoop();
        return;
    }
    unsigned V = stream->CountFramesValidAndChecked();
    if (V <= 1) {
        TextDisplay(QStringLiteral("--->  PROCESS ABORTED :   no images or no good images found for REF !"));
        TextDisplay(QStringLiteral("--->  Do a RESET ALL and test again..."));
        endLoop();
        return;
    }
    // With K = 50 and 30 valid frames, the mean uses 30 and the spin box is set to 30. With 50 or
    // more valid frames, V is held at K.
    if (V < K) {
        TextDisplay(QStringLiteral("--->  REF improved with only :   %1 images / %2").arg(V).arg(K));
        ui->spinBox_nbrFramesRef->setValue(int(V));
    } else {
        TextDisplay(QStringLiteral("---> OK :   REFERENCE improved :   %1 images ").arg(K));
        V = K;
    }

    StructTarget& t = stream->target;
    // The centre is kept as a fraction: x = 100 and w = 51 give 125.5. All frames are shifted
    // relative to this point, so the target stays at its place in the mean.
    const double cx = t.x + t.w * 0.5, cy = t.y + t.h * 0.5;
    cv::Mat mean;
    QRectF meanDisk;
    double meanArea = 0.0;
    const unsigned added =
        RegisterAdd_IncrementalForReference(mean, V, cx, cy, true, diskTargetSet, meanDisk, meanArea);
    // When a close is pending this must return at once, before any further message or member
    // access.
    if (!endLoop())
        return;
    if (added < 2) {
        TextDisplay(QStringLiteral("PROCESS ABORTED :  < 2 images for REF !"));
        return;
    }

    double halfW = t.w * 0.5, halfH = t.h * 0.5;
    if (diskTargetSet && !surfaceTargetSet) {
        Calculate::RectF_CenterOn(QRectF(t.x, t.y, t.w, t.h), meanDisk);
        const cv::Rect disk = Calculate::QRectFToRect(meanDisk);
        // The new target image is cut from the current frame, so the frame on which the target was
        // defined has to be loaded first.
        if (t.position != stream->position)
            mainWindow->GetDisplayOneFrameOfOpenedStream(unsigned(t.position));
        // A mean disk that does not fit the frame keeps the target as defined.
        if (Calculate::IsRectInMat(disk, stream->currentImage)) {
            t.x = disk.x;
            t.y = disk.y;
            t.w = disk.width;
            t.h = disk.height;
            // The clone gives the target its own pixels; a plain cut would share the frame's
            // buffer and change with it.
            t.image = stream->currentImage(disk).clone();
            // The half sizes come from the mean disk before rounding, so a width of 80.6 gives
            // 40.3 although the target itself has whole pixels.
            halfW = meanDisk.width() * 0.5;
            halfH = meanDisk.height() * 0.5;
        }
    }

    StructReference& r = stream->reference;
    // The record stays undefined while it is filled; SetReferenceImage sets the flag once the
    // image is in place.
    r.defined = false;
    r.image.release();
    r.position = t.position;
    r.x = t.x;
    r.y = t.y;
    r.w = t.w;
    r.h = t.h;
    r.dx = halfW;
    r.dy = halfH;
    r.auxInt = 0;
    r.auxList.clear();
    // In surface mode no disk was measured, so these four values and the area stay 0.
    r.auxValues = {meanDisk.x(), meanDisk.y(), meanDisk.width(), meanDisk.height()};
    r.auxValue = meanArea;

    const int depthCode = stream->currentImage.depth();
    if (ui->checkBox_checkRef->isChecked()) {
        ReferenceDialog_Open(mean.clone(), depthCode);
        return;
    }
    ReferenceImproveAndAnalyze(mean, depthCode);
}

// The order matters: the sharpened mean must be stored as the reference before the full analysis
// starts.
void Analyze::ReferenceImproveAndAnalyze(const cv::Mat& mean, int depthCode)
{
    cv::Mat improved;
    ImproveReferenceImage(mean, improved, depthCode, 4);
    SetReferenceImage(improved);
    Do_Analyze();
}

// Sums up to N usable frames, each shifted so that its tracked position falls on the given centre,
// and divides by the number of frames covering each pixel. Returns the number of frames taken, or
// 0 on failure, so the caller needs only one test for at least 2. The disk rectangle and area are
// written only on request and only on success.
unsigned Analyze::RegisterAdd_IncrementalForReference(cv::Mat& mean, unsigned N, double centreX, double centreY,
                                                      bool all, bool disk, QRectF& meanDiskRect,
                                                      double& meanDiskArea)
{
    QProgressBar* bar = ui->progressBar_1;
    bool cursorSet = false;
    // Used on each way out. Override cursors form a stack in Qt, so the flag makes sure that the
    // one set here is removed exactly once, even if an exception follows.
    auto finish = [&] {
        ProgressBar_Stop(bar);
        if (cursorSet)
            QApplication::restoreOverrideCursor();
        cursorSet = false;
    };
    try {
        const cv::Mat& image = stream->currentImage;
        // Anything other than one channel is summed as three.
        const int type = CV_32FC(image.channels() == 1 ? 1 : 3);
        // Uncalibrated 8- and 16-bit frames whose float sum stays exact are summed in
        // integers: the same float sum at the end.
        const bool exact = stream->darkImage.empty() && stream->flatImage.empty()
                           && Calculate::ShiftedSum_ExactInFloat(image.depth(), N);
        cv::Mat sum(image.size(), exact ? CV_32SC(CV_MAT_CN(type)) : type, cv::Scalar::all(0));
        // The frames' shifts give the weight once, at the end.
        std::vector<cv::Point> shifts;
        ProgressBar_Start(bar, int(N));
        // Spaces out the progress updates: N = 200 gives 5 and N = 30 gives 1. The added 1 keeps
        // the step from being 0.
        const int every = int(N / 50 + 1);
        stopRequested = false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet = true;

        unsigned added = 0;
        double areaSum = 0.0;
        QVector<QRectF> disks;
        const std::vector<StructImageInVideo>& list = stream->framesList;
        // Takes a place in the list, not a frame index: the two differ once the list is sorted by
        // quality. Reading a frame needs record.index, while the tracked position is asked for by
        // list place.
        auto used = [&list, all](unsigned p) {
            const StructImageInVideo& record = list[p];
            return record.valid && record.checked && (all || record.best);
        };
        // Each frame is read while the one before it is added.
        FrameReadAhead frames(stream);
        // Finds the frame to read ahead by the same test as the main loop. If places 0 and 3 are
        // usable, the search from 1 skips two entries and returns the index stored at place 3.
        auto nextUsed = [&](unsigned from) {
            for (unsigned q = from; q < list.size(); ++q)
                if (used(q))
                    return list[q].index;
            return FrameReadAhead::kNone;
        };
        cv::Mat frame;
        for (unsigned p = 0; p < list.size() && added < N; ++p) {
            const StructImageInVideo& record = list[p];
            if (used(p)) {
                // Nothing is read ahead for the last frame: with N = 3 and two already added, the
                // next one is kNone.
                if (!frames.Take(record.index, frame, added + 1 < N ? nextUsed(p + 1) : FrameReadAhead::kNone)) {
                    TextDisplay(QStringLiteral("ERROR reading file at position :  %1").arg(record.index + 1));
                    finish();
                    mean.release();
                    return 0;
                }
                if (!stream->darkImage.empty())
                    Calculate::Dark_Subtract(frame, stream->darkImage, frame);
                if (!stream->flatImage.empty())
                    Calculate::Flat_Divide(frame, stream->flatImage, frame);
                const cv::Point shift =
                    GlobalStack_Shift(cv::Point2d(centreX, centreY), stream->GetFramePosition_Subpixel(p));
                // A shift is recorded only if the frame went into the sum. Otherwise the weight
                // would count pixels that were never added and the mean would come out too dark.
                if (exact ? Calculate::Accumulate_ShiftedExact(frame, sum, shift.x, shift.y)
                          : Calculate::Accumulate_Shifted(frame, sum, shift.x, shift.y))
                    shifts.push_back(shift);
                ++added;
                if (disk && record.objectRect.width > 0 && record.objectRect.height > 0) {
                    areaSum += record.objectValue;
                    disks.append(QRectF(record.objectRect.x, record.objectRect.y, record.objectRect.width,
                                        record.objectRect.height));
                }
            }
            ProgressBar_Step(bar, int(p), every);
        }
        if (added < 2) {
            finish();
            mean.release();
            return 0;
        }
        // The integer sum becomes float before the division, so both ways of summing end in the
        // same type.
        if (exact) {
            cv::Mat floats;
            sum.convertTo(floats, type);
            sum = floats;
        }
        cv::Mat weight;
        Calculate::Weight_OfShifts(sum.size(), sum.channels(), shifts, weight);
        Calculate::Mean_FromSumAndWeight(sum, weight, mean);
        if (disk) {
            // Each added frame must have brought a disk, because the area is divided by the number
            // of frames. With 3 frames and only 2 disks the result is 0 and the caller stops.
            if (unsigned(disks.size()) != added) {
                finish();
                mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                                QStringLiteral(" nbRectForMean != framesAdded "),
                                                QMessageBox::Critical);
                return 0;
            }
            meanDiskRect = Calculate::RectF_Mean(disks);
            meanDiskArea = areaSum / added;
        }
        finish();
        return added;
    } catch (...) {
        finish();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" in RegisterAdd_IncrementalForReference() "),
                                        QMessageBox::Critical);
        return 0;
    }
}

void Analyze::ImproveReferenceImage(const cv::Mat& source, cv::Mat& output, int depthCode, int preset)
{
    Calculate::ReferenceImage_Improve(source, output, depthCode, preset, Calculate::RoiFactor_Get());
}

// Stores the image and cuts the target's gray template from it. The mean was built around the
// target centre, so the target's own coordinates fit here too. If the rectangle leaves the image,
// the reference stays undefined and the earlier template is kept.
void Analyze::SetReferenceImage(const cv::Mat& image)
{
    StructReference& r = stream->reference;
    r.defined = false;
    // Assigning a cv::Mat shares its pixels, so later changes made in place to the passed image
    // would also alter the reference.
    r.image = image;
    const StructTarget& t = stream->target;
    const cv::Rect rect(t.x, t.y, t.w, t.h);
    if (!Calculate::IsRectInMat(rect, image))
        return;
    Calculate::ConvertToGray(image(rect), stream->target.image2);
    r.defined = true;
}
