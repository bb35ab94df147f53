// The "Export tools" button: the best frames of the analysis written as
// image files into a new "Exported_<k>" folder or as one SER beside the
// stream, as read or aligned on the reference, whole or cropped.
#include "analyze/Analyze.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>

#include <exception>
#include <functional>
#include <vector>

#include "app/widgets/LongLoopGuard.h"
#include "analyze/DialogSaveBest.h"
#include "app/MainWindow.h"
#include "app/Messages.h"
#include "calculate/Calculate_Calibration.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "ui_Analyze.h"
#include "view/Scene.h"

// The dialog is shown without waiting for it, so this method returns while it is open and writes
// nothing itself. Fewer than two best frames end here, the same lower limit that SaveBestImages
// applies.
void Analyze::SaveBESTImages_GUI()
{
    StopPlayerIfActive();
    TextDisplayClear();
    if (!stream->registered) {
        TextDisplay(QStringLiteral("Warning :  do ANALYZE before !"));
        return;
    }
    const unsigned available = stream->CountBestFramesChecked();
    TextDisplay(QStringLiteral("Best-Valid-Non Rjected images :   %1").arg(available));
    if (available < 2) {
        TextDisplay(QStringLiteral("Warning :   less than two images found  :   Best-Valid-Non Rjected !"));
        return;
    }
    mainWindow->SetPlayerEnabled(false);
    auto* dialog = new DialogSaveBest(mainWindow, this, available);
    dialog->show();
}

namespace {

// The SER name of an export: "<complete base>_Aligned__s<k>_<N>.ser" with the
// first k whose file does not exist.
QString ExportSerName(const QString& streamFile, bool align, unsigned N)
{
    const QString pattern = align ? QStringLiteral("_Aligned_%1_%2") : QStringLiteral("_NotAligned_%1_%2");
    // With s1 and s2 of the same N on disk the result is s3. N is part of the name, so another
    // frame count starts again at s1.
    for (int k = 1;; ++k) {
        const QString name = OutputFileName_Build(
            streamFile, pattern.arg(QStringLiteral("_s%1").arg(k)).arg(N), false, true, QStringLiteral("ser"));
        if (!QFileInfo::exists(name))
            return name;
    }
}

// Tied to a scope so that the wait cursor is taken back on each way out, exceptions included.
struct ExportWait
{
    ExportWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ExportWait() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Checks the request, hands it to one of the two writers and reports the count they return. format
// is the bare word ser for a SER file; another value is appended unchanged to the image names and
// so has to bring its own dot.
void Analyze::SaveBestImages(bool align, const QString& format, int margin, int cropMode, unsigned N)
{
    if (busy)
        return;
    try {
        if (!StartStepAfterAnalysis())
            return;
        // ExportPlan_Make reads the first collected frame, so it needs at least one. This check
        // guarantees two or more, and it is made before the loop guard and the cursor exist.
        if (N < 2 || stream->CountBestFrames() < N) {
            TextDisplay(QStringLiteral("ERROR :  <  2 images to save !"));
            return;
        }
        // Guard and cursor are locals of the try block, so both are gone before the handler shows
        // its message box.
        LongLoopGuard loop(this, busy, [this]() { LongLoop_End(); });
        ExportWait cursor;
        TextDisplay(QStringLiteral("--->  OK :  please wait ...    equivalent Images to save :   %1").arg(N));
        // Lets the window paint the line above before the long work occupies the thread.
        QApplication::processEvents();
        // Copying a cv::Mat shares its pixels, so this costs no memory and keeps the images alive
        // for the whole export.
        const cv::Mat dark = stream->darkImage;
        const cv::Mat flat = stream->flatImage;
        if (format != QLatin1String("ser")) {
            QString folder;
            const unsigned written =
                CreateStream_FILES_Analyze(stream->fileName, format, folder, N, align, cropMode, dark, flat, margin);
            if (written < 2) {
                TextDisplay(QStringLiteral("ERROR :   No Exported files :   only  %1  images !").arg(written));
            } else {
                TextDisplay(QStringLiteral("---> OK :   Files exported :    %1").arg(written));
                TextDisplay(QStringLiteral("---> OK :   See sub Directory :    %1").arg(folder));
            }
        } else {
            const QString path = ExportSerName(stream->fileName, align, N);
            const unsigned written = CreateStream_SER_Analyze(path, N, align, cropMode, dark, flat, margin);
            if (written < 2) {
                TextDisplay(QStringLiteral("ERROR :   No Exported  SER file :   only  %1  images !").arg(written));
            } else {
                TextDisplay(QStringLiteral("---> OK :   Best images ( aligned ) :  %1").arg(written));
                TextDisplay(QStringLiteral("---> OK :   File exported :    %1").arg(path));
            }
        }
        QApplication::beep();
    } catch (const std::exception&) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Fatal Error "), QStringLiteral(" in SaveBestImages() "),
                                        QMessageBox::Critical);
    }
}

namespace {

// What both export writers share: the frames collected in list order, the
// geometry, the calibration chosen on the first frame, and the frame loop.
struct ExportPlan
{
    std::vector<unsigned> records; // list positions of the exported frames
    // 0 keeps the whole frame, 1 cuts to the area common to the frames, 2 cuts to the target plus
    // a margin.
    int cropMode = 0;
    cv::Rect common;
    cv::Rect target;
    bool useDark = false;
    bool useFlat = false;
    // Read once ahead of the loop, to check the calibration images against it and to fix the
    // output format.
    cv::Mat first;
    cv::Size size;
};

} // namespace

// Collects the frames and the geometry; false when nothing can be written.
static bool ExportPlan_Make(OpenedStream& stream, unsigned N, bool align, int cropMode, const cv::Mat& dark,
                            const cv::Mat& flat, int margin, bool flatChannels, ExportPlan& plan,
                            const std::function<void(const QString&)>& log)
{
    // The list's current order decides: the first N records that are valid, checked and best are
    // taken. The list must not be sorted again before ExportPlan_Run ends, or these positions
    // would point at other frames.
    for (std::size_t p = 0; p < stream.framesList.size() && plan.records.size() < N; ++p) {
        const StructImageInVideo& r = stream.framesList[p];
        if (r.valid && r.checked && r.best)
            plan.records.push_back(unsigned(p));
    }
    if (plan.records.size() < N)
        return false;
    // Without alignment a crop request is dropped and whole frames are written.
    plan.cropMode = align ? cropMode : 0;
    if (plan.cropMode == 1) {
        cv::Rect enclosing;
        unsigned found = 0;
        // A common area of 99 pixels or less, such as 9 x 11, counts as none, and the export goes
        // on uncropped instead of failing. In mode 2 an empty target does end it.
        if (!stream.RectanglesOfAll_BestFrames(plan.common, enclosing, found, N, true) || plan.common.area() <= 99) {
            log(QStringLiteral("Warning in RectanglesOfBestFrames() :   noCrop Used ! "));
            plan.cropMode = 0;
        }
    } else if (plan.cropMode == 2) {
        plan.target = cv::Rect(stream.target.x, stream.target.y, stream.target.w, stream.target.h);
        if (plan.target.area() == 0)
            return false;
    }
    if (!stream.GetOneFrameFromStream(stream.framesList[plan.records.front()].index, plan.first)
        || plan.first.empty())
        return false;
    const cv::Mat& f = plan.first;
    // A dark needs the frame's size and depth; a flat needs the size and, for SER, the channel
    // count too. A calibration image that does not fit is left out without a message.
    plan.useDark = !dark.empty() && dark.size() == f.size() && dark.depth() == f.depth();
    plan.useFlat = !flat.empty() && flat.size() == f.size() && (!flatChannels || flat.channels() == f.channels());
    // Only mode 2 adds the margin, on both sides: a 200 x 100 target with margin 10 gives 220 x
    // 120. The SER file is opened with this size.
    switch (plan.cropMode) {
    case 1: plan.size = plan.common.size(); break;
    case 2: plan.size = cv::Size(plan.target.width + 2 * margin, plan.target.height + 2 * margin); break;
    default: plan.size = f.size(); break;
    }
    return true;
}

// Reads, calibrates and places each frame and hands it to write with its
// 1-based number; the number written, 0 on any failure (after its log line).
static unsigned ExportPlan_Run(OpenedStream& stream, const ExportPlan& plan, bool align, const cv::Mat& dark,
                               const cv::Mat& flat, int margin, QProgressBar* bar, const QString& readError,
                               const QString& commonError, const std::function<void(const QString&)>& log,
                               const std::function<bool(const cv::Mat&, unsigned)>& write)
{
    const unsigned N = unsigned(plan.records.size());
    ProgressBar_Start(bar, int(N));
    // The interval grows with the run to limit bar updates: 500 frames give 11, fewer than 50 give
    // 1.
    const int every = int(N / 50 + 1);
    const cv::Point2d reference = stream.GetReferencePosition_Subpixel();
    cv::Mat frame, calibrated, out;
    for (unsigned k = 1; k <= N; ++k) {
        const unsigned position = plan.records[k - 1];
        if (!stream.GetOneFrameFromStream(stream.framesList[position].index, frame) || frame.empty()) {
            if (!readError.isEmpty())
                log(readError);
            ProgressBar_Stop(bar);
            return 0;
        }
        if (plan.useDark && Calculate::Dark_Subtract(frame, dark, calibrated))
            frame = calibrated;
        if (plan.useFlat && Calculate::Flat_Divide(frame, flat, calibrated))
            frame = calibrated;
        // What must be added to the frame's position to reach the reference: 100.5 against 98.0
        // gives 2.5. The tracked position is looked up by list position, whereas reading the frame
        // above takes the stream index.
        const cv::Point2d shift = reference - stream.GetFramePosition_Subpixel(position);
        ExportFrameFailure failure = ExportFrameFailure::None;
        if (!BestFrame_ForExport(frame, align, plan.cropMode, shift, plan.common, plan.target, margin, out, failure)) {
            log(failure == ExportFrameFailure::TargetOutside ? QStringLiteral("ERROR :   GetRoiOfImage_Specific !")
                                                             : commonError);
            ProgressBar_Stop(bar);
            return 0;
        }
        // A refused write ends the run without a line here. The image file writer logs its own,
        // the SER writer logs none, and SaveBestImages then reports that nothing was exported.
        if (!write(out, k)) {
            ProgressBar_Stop(bar);
            return 0;
        }
        ProgressBar_Step(bar, int(k), every);
    }
    ProgressBar_Stop(bar);
    return N;
}

unsigned Analyze::CreateStream_FILES_Analyze(const QString& streamFile, const QString& format, QString& folderOut,
                                             unsigned N, bool align, int cropMode, const cv::Mat& dark,
                                             const cv::Mat& flat, int margin)
{
    auto log = [this](const QString& line) { TextDisplay(line); };
    try {
        const QFileInfo info(streamFile);
        QString folder;
        // With Exported_1 and Exported_2 present the files go to Exported_3, so an earlier export
        // is not overwritten.
        for (int k = 1;; ++k) {
            folder = info.absolutePath() + QStringLiteral("/Exported") + QStringLiteral("_%1/").arg(k);
            if (!QFileInfo::exists(folder))
                break;
        }
        if (!QDir().mkpath(folder)) {
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                            QStringLiteral(" Sub-directory not created ! "), QMessageBox::Critical);
            return 0;
        }
        folderOut = folder;
        ExportPlan plan;
        if (!ExportPlan_Make(*stream, N, align, cropMode, dark, flat, margin, false, plan, log))
            return 0;
        const int mode = plan.cropMode;
        const QString base = info.baseName();
        const int fits = stream->FitsOrientation;
        auto write = [&](const cv::Mat& image, unsigned k) {
            // The number follows the export order, not the stream index. baseName stops at the
            // first dot, so moon.2.ser with the format .png gives moon__img1.png, with two
            // underscores.
            const QString name = folder + base + QStringLiteral("_") + QStringLiteral("_img%1").arg(k) + format;
            if (SaveMatToFile(image, name, fits))
                return true;
            // The number in the message tells the mode that failed: 1 target crop, 2 common crop,
            // 3 aligned whole frames, 4 frames as read.
            TextDisplay(mode == 2  ? QStringLiteral("ERROR #1 :   unable to write file ! ")
                        : mode == 1 ? QStringLiteral("ERROR #2 :   unable to write file ! ")
                        : align     ? QStringLiteral("ERROR #3 :   unable to write file ! ")
                                    : QStringLiteral("ERROR #4 :   unable to write file ! "));
            return false;
        };
        return ExportPlan_Run(*stream, plan, align, dark, flat, margin, ui->progressBar_1,
                              QStringLiteral("ERROR A :   GetOneFrameFromStream() !"),
                              QStringLiteral("ERROR_2 :   IsRectInMat !"), log, write);
    } catch (const std::exception&) {
        ProgressBar_Stop(ui->progressBar_1);
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" in CreateStream_FILES_Analyze "), QMessageBox::Critical);
        return 0;
    }
}

unsigned Analyze::CreateStream_SER_Analyze(const QString& path, unsigned N, bool align, int cropMode,
                                           const cv::Mat& dark, const cv::Mat& flat, int margin)
{
    auto log = [this](const QString& line) { TextDisplay(line); };
    try {
        ExportPlan plan;
        if (!ExportPlan_Make(*stream, N, align, cropMode, dark, flat, margin, true, plan, log))
            return 0;
        // Written under a temporary name: a failed export leaves no file.
        // A SER source's dates and frame times go with the frames.
        SERWriter writer;
        std::int64_t local = 0, utc = 0;
        stream->SourceDates(local, utc);
        writer.SetDates(local, utc);
        const cv::Mat& first = plan.first;
        // The file's size, channels and depth are fixed here, before a frame is written, which is
        // why the plan and its first frame must come earlier. A depth other than CV_16U is opened
        // as 8 bits.
        if (!writer.Open(path, plan.size.width, plan.size.height, first.channels(),
                         first.depth() == CV_16U ? 16 : 8, int(N)))
            return 0;
        auto write = [&](const cv::Mat& image, unsigned k) {
            // k counts from 1 and records from 0. The time is looked up by the frame's stream
            // index, so it stays with its frame when the list is in quality order.
            return writer.WriteFrame(image, stream->SourceFrameTime(stream->framesList[plan.records[k - 1]].index));
        };
        const unsigned written = ExportPlan_Run(*stream, plan, align, dark, flat, margin, ui->progressBar_1,
                                                QString(), QStringLiteral("ERROR_1 :   IsRectInMat !"), log, write);
        // Close is tried only after a complete run. A failed run or a failed close is cancelled,
        // so a count above 0 goes back only for a finished file.
        if (written == 0 || !writer.Close()) {
            writer.Cancel();
            return 0;
        }
        return written;
    } catch (const std::exception&) {
        ProgressBar_Stop(ui->progressBar_1);
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" in CreateStream_SER_Analyze "), QMessageBox::Critical);
        return 0;
    }
}
