// Step [2], second half: the tracking pass through every checked frame, the
// grading of each found frame against the reference, the sort and the
// best-frame limit without the quality window.
#include "analyze/Analyze.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTime>

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cmath>
#include <deque>
#include <optional>

#include "app/widgets/LongLoopGuard.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/widgets/SaveFileDialog.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Parallel.h"
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Rect.h"
#include "detect/DiskDetect.h"
#include "io/FrameReadAhead.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "io/SafeFile.h"
#include "ui_Analyze.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// A target this small (either side) is followed by matching even in disk mode.
const int kSmallTargetSide = 74;
// Grading tasks waiting at most; beyond it the pass waits for the oldest.
const std::size_t kMaxPendingGrades = 64;

// A null or closed file is ignored, so the pass runs on without its log when the file could not be
// opened.
void LogFileLine(QFile* file, const QString& line)
{
    if (file && file->isOpen())
        file->write(line.toUtf8() + "\r\n");
}

QString RejectionStatusText(int status)
{
    switch (status) {
    case DiskStatus_Similarity: return QStringLiteral("Similarity");
    case DiskStatus_RectAndSimilarity: return QStringLiteral("RectAndSimilarity");
    case DiskStatus_SizeDepth: return QStringLiteral("SizeDepth");
    default: return QStringLiteral("other");
    }
}

// -1.0 marks a frame without a grade, the same value a record carries until its task has answered.
struct Grades {
    double quality = -1.0;
    double quality2 = -1.0;
};

// The grey crop of the found rectangle against the grey reference crop.
Grades GradeCrop(cv::Mat grey, const cv::Mat& reference, int code)
{
    Grades g;
    Calculate::FrameQuality(grey, reference, code, g.quality, g.quality2, 1);
    return g;
}

// Grading of a found frame, run on the thread pool while the tracking goes
// on; results are written back in list order.
struct PendingGrade {
    // A list position, so it holds only as long as the list is not sorted.
    unsigned position;
    Calculate::Parallel_Task<Grades> grades;
};
}  // namespace

// Runs the pass and decides what its result allows. registered goes false at the start and true
// only once two or more valid frames are found, so a refused or poor pass leaves the stream
// unregistered and the later steps have to wait for a new one.
void Analyze::Do_Analyze()
{
    StopPlayerIfActive();
    scene->RemoveOverlayItems();
    stream->registered = false;
    if (stream->currentImage.empty()) {
        TextDisplay(QStringLiteral("ERROR :  no image loaded !"));
        return;
    }
    if (stream->framesCount == 1) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" ERROR "),
                                        QStringLiteral(" Please : load two or more files ! "), QMessageBox::Warning);
        return;
    }
    if (!stream->IsReferenceDefined()) {
        TextDisplay(QStringLiteral("Warning :  no REF image done ! "));
        return;
    }
    if (busy)
        return;
    // Held in an optional so that the loop can be ended in the middle of the method, before the
    // sorting and display steps that follow.
    std::optional<LongLoopGuard> loop(std::in_place, this, busy, [this]() { LongLoop_End(); });
    const unsigned F = stream->framesCount;
    const bool sequential = ui->checkBox_sequentialSort->isChecked();
    const int code = ui->radioButton_algoSimilarity->isChecked() ? Calculate::FRAME_QUALITY_PSNR_DCT
                                                                 : Calculate::FRAME_QUALITY_DCT_PSNR_ALT;
    stream->qualityAlgo = code;
    mainWindow->SetPlayerEnabled(false);
    TextDisplay(QStringLiteral("--->  Please wait :    ANALYZE started    %1 images").arg(F));
    TextDisplay(QStringLiteral(
        "--->  TO STOP :    click the title bar  'Analyze-Register' then press keyboard ' Suppr/Delete ' "));

    unsigned valid = 0, tested = 0;
    const bool passed = AnalyzeStream(F, valid, tested, code, 1, true, true);
    // Copied before the guard goes, because LongLoop_Ended clears the flag it is given. On a close
    // the method leaves at once instead of going on with a window that is being closed.
    const bool closing = closePending;
    loop.reset();
    if (closing)
        return;

    // Only a missing target or one too near the border fails the pass. A pass stopped by the user
    // returns true and keeps the frames found so far.
    if (!passed) {
        stream->target.Clear();
        mainWindow->GetVisu()->DisplayMatFrame(stream->currentImage);
        stream->registered = false;
        mainWindow->SetPlayerEnabled(true);
        QApplication::beep();
        return;
    }
    // Sorting has to wait until here: the pass writes to records by list position and has
    // collected its last grade before returning.
    if (sequential)
        stream->FramesList_SortByIndex();
    else
        stream->FramesList_SortByQuality();
    mainWindow->GetPlayer()->SetPlayerToFirstFrame();

    if (valid < 2) {
        TextDisplay(QStringLiteral("`\n---> ANALYZE STOPPED :   valid or selected images found :   %1").arg(valid));
        stream->registered = false;
        mainWindow->SetPlayerEnabled(true);
        QApplication::beep();
        return;
    }
    TextDisplay(QStringLiteral("--->  OK :    IMAGES STATUS :   valid / tested / video :   %1  /  %2  /  %3 ")
                    .arg(valid)
                    .arg(tested)
                    .arg(F));
    // 70 valid of 100 tested warns, 75 does not. After a stop the share is that of the frames
    // tested, not of the whole video.
    if (tested != 0 && double(valid) / tested < 0.75)
        TextDisplay(QStringLiteral("--->  Warning :   < 75% of tested images are valid !"));
    // Has to come before the limit step: SetBestImagesSpinBoxes asks AvailableFrames, which counts
    // just the valid and checked frames once this is set.
    stream->registered = true;

    if (ui->checkBox_usegraph->isChecked()) {
        LimitBestImages_WITHGUI();
    } else {
        const unsigned n = unsigned(ui->spinBox_limitBest->value());
        // The result is 0 when the limit is refused, otherwise the smaller of n and the frames
        // found; the box is lowered when fewer were found than asked for.
        const unsigned b = LimitBestImages_NOGUI(n);
        if (b < 2) {
            TextDisplayClear();
            TextDisplay(QStringLiteral("ERROR  #1 :    No images available in Do_Analyze() !"));
        } else {
            if (b < n)
                ui->spinBox_limitBest->setValue(int(b));
            TextDisplay(QStringLiteral(
                "--->  OK :    ANALYZE DONE :  adjust Best Images with Graph or enter values :  [3]  then step [4]"));
            TextDisplay(QStringLiteral("--->  OK :    QUALITY SORTED BEST IMAGES :  %1").arg(b));
            SetGroupBoxState(0, false);
            SetGroupBoxState(2, true);
            SetGroupBoxState(3, true);
            SetGroupBoxState(4, true);
        }
    }
    QApplication::beep();
}

// Follows the target from frame to frame. Matching has to go in order, since each search area
// comes from the last frame found, while grading is handed to the thread pool. The result is false
// only for an unusable target, before a record is reset; a stop or a failed log still gives true.
bool Analyze::AnalyzeStream(unsigned framesWanted, unsigned& valid, unsigned& tested, int code, int scaleMode,
                            bool sizeTest, bool stopAllowed)
{
    valid = tested = 0;
    const StructTarget& target = stream->target;
    const cv::Rect T(target.x, target.y, target.w, target.h);
    if (T.area() == 0 || Calculate::Rect_IsNearMatBorder(stream->currentImage, T, 2.0)) {
        TextDisplay(QStringLiteral("---> ERROR :  structROI not defined or structROI Geometry !"));
        TextDisplay(QStringLiteral("---> Do a :   Reset-All... !"));
        return false;
    }
    // The matching template is cloned, so it stays the same even if the stream's target image is
    // written to during the pass. greyReference shares its pixels with the stream.
    const cv::Mat targetImage = target.image.clone();
    const cv::Mat greyReference = target.image2;
    const int margin = target.searchMargin;
    const double offset = ui->spinBox_DiskBgr_adjust->value();
    // One short side is enough: 74 x 200 is small, 75 x 75 is not. It is decided once, so the
    // whole pass uses one method.
    const bool small = T.width <= kSmallTargetSide || T.height <= kSmallTargetSide;
    cv::Rect search = Calculate::Rect_Inflate(T, margin, margin);

    // Ungraded records sort back to stream order: list position = index.
    stream->FramesList_ResetAnalysis(stream->framesList, false);
    stream->FramesList_SortByIndex();
    std::vector<StructImageInVideo>& list = stream->framesList;
    QProgressBar* bar = ui->progressBar_1;
    const unsigned checked = stream->CountFramesChecked();
    ProgressBar_Start(bar, int(checked));
    // 120 checked frames give an interval of 3, fewer than 50 give 1.
    const int every = int(checked / 50 + 1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cursorSet = true;
    // Drops a stop asked for before this pass; otherwise the pass could end after its first frame.
    stopRequested = false;

    // The pass's log replaces the previous one only when it is whole: it is
    // written under a temporary name, renamed at the end of the pass.
    const QString logPath = ProgramFolder() + QStringLiteral("/Analyze_Log_File.txt");
    QString logTemporary = SafeWrite_CreateTemporary(logPath);
    // errno is read right after the failed creation, since a later system call could overwrite it.
    const QString logNotCreated = logTemporary.isEmpty() ? SafeWrite_CreateFailure(logPath, errno) : QString();
    QFile logFile(logTemporary);
    // Drops the temporary file when an exception leaves the pass or the file could not be opened.
    // Being declared after logFile, the guard runs while that object still exists; an empty
    // logTemporary tells it that nothing is left to drop.
    const auto dropLog = qScopeGuard([&logFile, &logTemporary, &logPath] {
        if (logTemporary.isEmpty())
            return;
        logFile.close();
        SafeWrite_FinishTemporary(logTemporary, logPath, false);
    });
    QFile* log = nullptr;
    if (!logTemporary.isEmpty() && logFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log = &logFile;
        LogFileLine(log, QStringLiteral("AnalyzeStream  "));
        LogFileLine(log, stream->fileName);
        LogFileLine(log, QStringLiteral("nbrFramesToUse here :   %1  ").arg(framesWanted));
        LogFileLine(log, QStringLiteral("Date :  %1  ").arg(QDate::currentDate().toString()));
        LogFileLine(log, QStringLiteral("Time :  %1 ").arg(QTime::currentTime().toString()));
    } else {
        TextDisplay(QStringLiteral("ERROR :  opening output logfile !"));
        SaveFileDialog_TellNotSaved(this, logPath, logNotCreated.isEmpty() ? logFile.errorString() : logNotCreated,
                                    [this](const QString& line) { TextDisplay(line); });
    }

    // Grades do not depend on the order they are computed in: they go to the
    // pool and come back into the records in list order.
    const bool grading = code != Calculate::FRAME_QUALITY_NONE;
    std::deque<PendingGrade> pending;
    // Takes grades from the front only, so a slow one holds back those behind it and list order is
    // kept. With wait false it stops at the first unfinished task, with wait true it empties the
    // queue.
    auto collect = [&](bool wait) {
        while (!pending.empty() && (wait || pending.front().grades.Ended())) {
            const Grades g = pending.front().grades.Result();
            StructImageInVideo& record = list[pending.front().position];
            record.quality = g.quality;
            record.quality2 = g.quality2;
            pending.pop_front();
        }
    };

    // Without grading, the pass gives up at five times as many rejections as frames wanted: with
    // 10 wanted, the 50th rejection ends it. With grading the limit is the stream's length, so
    // rejections do not cut the pass short.
    const unsigned rejectionLimit = code == Calculate::FRAME_QUALITY_NONE ? 5 * framesWanted : stream->framesCount;
    unsigned rejected = 0;
    // Each frame is read while the one before it is matched.
    FrameReadAhead frames(stream);
    // Finds the next record the pass will read, skipping unchecked ones, so that the read-ahead
    // works on a frame that is needed. kNone tells it that no frame follows.
    auto nextChecked = [&list](unsigned from) {
        for (unsigned q = from; q < list.size(); ++q)
            if (list[q].checked)
                return list[q].index;
        return FrameReadAhead::kNone;
    };
    for (unsigned p = 0; p < list.size(); ++p) {
        if (list[p].checked) {
            double quality = -1.0, quality2 = -1.0, diskArea = 0.0;
            cv::Rect found, diskSize;
            cv::Mat grey;
            const bool ok = AnalyzeOneFrame(p, T, targetImage, search, code,
                                            quality, quality2, found, small, scaleMode, diskArea, diskSize, sizeTest,
                                            log, offset, grading ? &grey : nullptr, &frames, nextChecked(p + 1));
            if (ok) {
                StructImageInVideo& record = list[p];
                record.valid = true;
                record.checked = true;
                record.best = false;
                record.index = p;
                record.rank = int(p);
                record.x = found.x;
                record.y = found.y;
                record.w = found.width;
                record.h = found.height;
                // Half sizes, so x + dx is the centre: x = 100 with width 101 gives 150.5.
                record.dx = found.width * 0.5;
                record.dy = found.height * 0.5;
                // Still -1 while grading is on; collect puts the real grades in when the task has
                // ended.
                record.quality = quality;
                record.quality2 = quality2;
                record.objectValue = diskArea;
                record.objectRect = diskSize;
                ++valid;
                // The next search starts around the place just found. A rejected frame leaves the
                // area alone, so the search resumes where the target was last seen.
                search = Calculate::Rect_Inflate(found, margin, margin);
                if (grading) {
                    // The captured images are copied headers that keep their pixels alive, so the
                    // task may run on after this iteration.
                    pending.push_back({p, Calculate::Parallel_Run([grey, greyReference, code] {
                                           return GradeCrop(grey, greyReference, code);
                                       })});
                    // The 65th waiting grade makes the pass wait until the queue is empty, which
                    // bounds the memory held by the crops.
                    collect(pending.size() > kMaxPendingGrades);
                }
            } else {
                FramesList_ResetRecord(list, p);
                ++rejected;
            }
            ++tested;
        }
        // Tested after the frame is dealt with, so its record is complete when the pass ends. The
        // wait cursor is taken back before the box appears, and cursorSet keeps the end of the
        // method from taking back a second one.
        if (stopAllowed && stopRequested) {
            stopRequested = false;
            QApplication::restoreOverrideCursor();
            cursorSet = false;
            // A close request stops the pass without the box.
            if (!closePending)
                mainWindow->TextDisplayMsgBasic(
                    this, QStringLiteral(" Analyze Reduced ! "),
                    QStringLiteral(" Images analyzed :   %1 \n\npercent are relative\nto available frames !")
                        .arg(p + 1),
                    QMessageBox::Warning);
            break;
        }
        ProgressBar_Step(bar, int(p), every);
        collect(false);
        // Do_Analyze wants as many frames as the stream has, so its pass runs to the last frame. A
        // smaller framesWanted ends it as soon as that many are valid.
        if (valid >= framesWanted || rejected >= rejectionLimit || p + 1 >= stream->framesCount)
            break;
    }
    // Must come before the return: Do_Analyze sorts the list next, and the stored positions would
    // then point at other records.
    collect(true);
    if (log) {
        bool written = logFile.flush();
        // Taken before close, which may reset the error text.
        const QString why = logFile.errorString();
        logFile.close();
        written = written && logFile.error() == QFileDevice::NoError;
        const QString temporary = logTemporary;
        // Emptied to disarm dropLog, which would otherwise act again on a file already renamed or
        // dropped by the call below.
        logTemporary.clear();
        if (!SafeWrite_FinishTemporary(temporary, logPath, written))
            SaveFileDialog_TellNotSaved(this, logPath, written ? SafeWrite_SystemWord(errno) : why,
                                        [this](const QString& line) { TextDisplay(line); });
    }
    ProgressBar_Stop(bar);
    if (cursorSet)
        QApplication::restoreOverrideCursor();
    return true;
}

// Reads, calibrates and locates one frame; false means rejected. With greyCrop the grey crop goes
// back ungraded, for the caller to grade elsewhere, and the grades stay -1; without it they are
// computed here. frames may be null, and the frame is then read directly from the stream.
bool Analyze::AnalyzeOneFrame(unsigned position, const cv::Rect& target, const cv::Mat& targetImage,
                              const cv::Rect& searchArea, int code, double& quality, double& quality2,
                              cv::Rect& found, bool small, int scaleMode, double& diskArea, cv::Rect& targetSize,
                              bool sizeTest, QFile* logFile, double detectionOffset, cv::Mat* greyCrop,
                              FrameReadAhead* frames, unsigned next)
{
    const QString where = QString::number(position + 1);
    cv::Mat frame;
    const unsigned index = stream->framesList[position].index;
    if (!(frames ? frames->Take(index, frame, next) : stream->GetOneFrameFromStream(index, frame))) {
        const QString line = QStringLiteral("ERROR 1 :   Read error at position :   %1").arg(where);
        LogFileLine(logFile, line);
        TextDisplay(line);
        return false;
    }
    cv::Rect search = searchArea;
    // An area reaching over the frame's edge is moved inside it, and the frame is rejected only if
    // that fails. Cutting a region outside the image would throw.
    if (!Calculate::IsRectInMat(search, frame)
        && !Calculate::RectangleTranslateInRectangle(searchArea, Calculate::Mat_GetRect(frame), search)) {
        LogFileLine(logFile, QStringLiteral("ERROR 2 :  RectangleTranslateInRectangle at position :  %1").arg(where));
        return false;
    }
    // The dark goes before the flat, because dividing first would scale the dark signal along with
    // the image. The export keeps the same order.
    if (!stream->darkImage.empty())
        Calculate::Dark_Subtract(frame, stream->darkImage, frame);
    if (!stream->flatImage.empty())
        Calculate::Flat_Divide(frame, stream->flatImage, frame);

    const bool matched =
        surfaceTargetSet
            ? MatchSurfaceTarget(position, target, targetImage, search, frame, scaleMode, logFile, found)
            : MatchDiskTarget(position, target, search, frame, sizeTest, detectionOffset, small, scaleMode, logFile,
                              diskArea, targetSize, found);
    if (!matched)
        return false;
    // The disk route centres a box of the target's size on the disk, so near an edge the box can
    // reach outside; cutting frame(found) below would then throw.
    if (!Calculate::IsRectInMat(found, frame)) {
        const QString line = QStringLiteral("Warning :  Tracking lost for frame :   %1").arg(where);
        LogFileLine(logFile, line);
        TextDisplay(line);
        return false;
    }
    quality = quality2 = -1.0;
    if (code == Calculate::FRAME_QUALITY_NONE)
        return true;
    cv::Mat grey;
    Calculate::ConvertToGray(frame(found), grey);
    if (greyCrop) {
        *greyCrop = grey;
        return true;
    }
    Calculate::FrameQuality(grey, stream->target.image2, code, quality, quality2, 1);
    return true;
}

bool Analyze::MatchSurfaceTarget(unsigned position, const cv::Rect& target, const cv::Mat& targetImage,
                                 const cv::Rect& searchArea, const cv::Mat& frame, int scaleMode, QFile* logFile,
                                 cv::Rect& found)
{
    cv::Point2d at;
    if (!Calculate::MatchFrame(frame(searchArea), targetImage, at, cv::TM_SQDIFF_NORMED, scaleMode)) {
        const QString line = QStringLiteral("ERROR 4 :  No match found at position :  %1").arg(position + 1);
        LogFileLine(logFile, line);
        TextDisplay(line);
        return false;
    }
    // The match is relative to the search area, so the area's origin is added: 12.6 rounds to 13,
    // and in an area at x = 100 that gives 113. The size stays that of the target, so crops from
    // different frames can be compared.
    found = cv::Rect(int(std::lround(at.x)) + searchArea.x, int(std::lround(at.y)) + searchArea.y, target.width,
                     target.height);
    return true;
}

bool Analyze::MatchDiskTarget(unsigned position, const cv::Rect& target, const cv::Rect& searchArea,
                              const cv::Mat& frame, bool sizeTest, double detectionOffset, bool small, int scaleMode,
                              QFile* logFile, double& diskArea, cv::Rect& targetSize, cv::Rect& found)
{
    const cv::Mat region = frame(searchArea);
    // Matching measures no disk, so the target's own size stands in: 40 x 50 gives an area of
    // 2000. sizeTest plays no part on this route.
    if (small) {
        diskArea = double(target.width) * target.height;
        targetSize = cv::Rect(0, 0, target.width, target.height);
        cv::Point2d at;
        if (!Calculate::MatchFrame(region, stream->target.image, at, cv::TM_SQDIFF_NORMED, scaleMode)) {
            const QString line = QStringLiteral("ERROR 40 :  No match found at position :  %1").arg(position + 1);
            LogFileLine(logFile, line);
            TextDisplay(line);
            return false;
        }
        found = cv::Rect(int(std::lround(at.x)) + searchArea.x, int(std::lround(at.y)) + searchArea.y,
                         target.width, target.height);
        return true;
    }
    cv::Rect disk;
    int status = 0, area = 0;
    // Without the size test both the reference value and the last limit are passed as 0.0.
    if (!DiskDetect_CompareWithReference(region, target, sizeTest ? stream->reference.auxValue : 0.0, disk, status,
                                         area, int(detectionOffset), 0.72, sizeTest ? 0.72 : 0.0)) {
        const QString line = QStringLiteral("--->  Frame rejected :  %1     status  %2")
                                 .arg(position + 1)
                                 .arg(RejectionStatusText(status));
        LogFileLine(logFile, line);
        TextDisplay(line);
        return false;
    }
    targetSize = cv::Rect(0, 0, disk.width, disk.height);
    diskArea = area;
    const cv::Point2d centre = Calculate::Rect_Center(disk);
    // The box keeps the target's size and takes only its centre from the disk, so a disk measured
    // larger or smaller does not change the crop. Centre 60 and width 101 give 9.5, rounded to 10;
    // with the search area at x = 200 the box starts at 210.
    found = cv::Rect(int(std::lround(centre.x - target.width * 0.5)) + searchArea.x,
                     int(std::lround(centre.y - target.height * 0.5)) + searchArea.y, target.width, target.height);
    return true;
}

// Flags each checked frame the stream returns as best, not just the first n. The limit itself goes
// to the spin boxes, and a user of the flags such as ExportPlan_Make stops at its own N.
unsigned Analyze::LimitBestImages_NOGUI(unsigned n)
{
    std::vector<unsigned> positions;
    if (!stream->GetCheckedFrames_SortedByQuality(positions))
        return 0;
    const unsigned c = unsigned(positions.size());
    // Refused before the flags are cleared, so the earlier best flags stay as they were.
    if (c <= 1 || n <= 1) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Next Stack not possible "),
                                        QStringLiteral(" < 2 images limit ! "), QMessageBox::Warning);
        return 0;
    }
    stream->ClearBestFlags();
    for (unsigned p : positions)
        stream->SetBestFlag(p);
    const unsigned b = std::min(n, c);
    // Passes the limited count and the number of checked frames: n = 50 with 40 checked gives 40
    // of 40. The checks above make both at least 2.
    SetBestImagesFromQualityGraph(int(b), int(c));
    mainWindow->SetPlayerEnabled(true);
    setEnabled(true);
    DisplayOrderOfFrameInPlayer(ui->checkBox_sequentialSort->isChecked(), true);
    MoveVideoWhereRoiWasDefined();
    SetGroupBoxState(0, false);
    SetGroupBoxState(2, true);
    SetGroupBoxState(3, true);
    SetGroupBoxState(4, true);
    return b;
}
