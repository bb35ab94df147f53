/*
 * Turns the checked frames of the loaded stream into an animated GIF and shows it in a player
 * dialog. SaveGif guards the run and MakeGif does the work: it tests the selection and the canvas
 * size, asks for confirmation, then reads, crops, calibrates and encodes frame by frame. The
 * output name reaches the writer only in the final Finish call, after the last frame has been
 * added. Closing and saving share three flags, running, stopRequested and closePending, through
 * which a close asked for during a run is put off until the loop has ended. The constructor locks
 * the main window and closeEvent unlocks it, so the two must stay in step.
 */
#include "dialogs/Dialog_Gif.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>

#include <algorithm>
#include <exception>
#include <vector>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/SaveFileDialog.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/ToolRegion.h"
#include "app/widgets/WindowFrame.h"
#include "dialogs/MyQMovie.h"
#include "io/ExportCalibration.h"
#include "io/FileNames.h"
#include "io/GifCanvas.h"
#include "io/GifEncoder.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_Gif.h"
#include "view/Scene.h"

// Needs an opened stream: the stream is used here without a test. What is locked or switched off
// in this constructor is given back in closeEvent.
Dialog_Gif::Dialog_Gif(MainWindow* parent) : QDialog(parent), mainWindow(parent), form(new Ui::Dialog_Gif)
{
    // Qt deletes the dialog once a close is accepted, so it has to be created with new, and a
    // pointer kept elsewhere dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(this);
    form->setupUi(this);
    setWindowTitle(QStringLiteral(" Create a GIF file "));
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    ScreenPlacement_Move(this, QPoint(900, 190));

    mainWindow->TextDisplayClear();
    mainWindow->GetScene()->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const int frames = int(stream->framesCount);
    mainWindow->TextDisplay(
        QStringLiteral("Selected images :    %1 / %2 in video").arg(stream->CountFramesChecked()).arg(frames));
    form->label_nbImages->setText(QStringLiteral("Images in the video :    %1").arg(frames));
    // The lower bound is 2 because a GIF of one image is refused. With a single-frame stream the
    // range becomes 2 to 2 instead of an inverted one, and MakeGif then refuses the run by the
    // count of checked frames.
    form->spinBox_nbImages->setRange(2, std::max(2, frames));
    ProgressBar_Stop(form->progressBar);

    mainWindow->ToolWindow_LockMainWindow();
    mainWindow->MenuBar_EnableContextualActionAll(false);
    // These actions come back after the general switch-off above; in the other order they would
    // end up disabled too.
    for (int action : {12, 10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
    if (!stream->darkImage.empty())
        mainWindow->TextDisplay(QStringLiteral("--->  INFO :  Dark image is loaded"));
    if (!stream->flatImage.empty())
        mainWindow->TextDisplay(QStringLiteral("--->  INFO :  Flat image is loaded"));

    connect(form->pushButton_Save, SIGNAL(clicked()), this, SLOT(SaveGif()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(Exit()));
    connect(form->checkBox_useROI, SIGNAL(released()), this, SLOT(TestROI()));
}

Dialog_Gif::~Dialog_Gif()
{
    delete form;
}

// No key closes the dialog or presses a button.
void Dialog_Gif::keyPressEvent(QKeyEvent*) {}

// Undoes the constructor's locking, but only when the close is really taking place. A close that
// is put off returns before anything is unlocked, so the main window stays locked while frames are
// still being read.
void Dialog_Gif::closeEvent(QCloseEvent* event)
{
    // A close while the GIF is made waits for the loop's end.
    if (LongLoop_PutOffClose(event, running, stopRequested, closePending))
        return;
    event->accept();
    try {
        // Override cursors form a stack in Qt, so one restore might not be enough; the loop pops
        // until none is left.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        mainWindow->GetScene()->SetDrawingMode(SceneDrawingMode::Rect, 0, 99999);
        mainWindow->MenuBar_EnableMenus(true);
        mainWindow->MenuBar_EnableContextualActionAll(true);
        mainWindow->ShortCutsOfMenuBar_SetActive(true);
        mainWindow->Enable_ButtonSpecialFunctions(true);
        mainWindow->MenuBar_EnableFor_VideoModeLoaded(mainWindow->GetOpenedStream()->currentImage.clone());
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplay(QStringLiteral("Exception Error :  in  Dialog_Gif::closeEvent()"));
    }
}

void Dialog_Gif::Exit()
{
    close();
}

void Dialog_Gif::TestROI()
{
    ToolRegion_ExportCheckBox(mainWindow, form->checkBox_useROI, roi, roiUsed);
}

// Gives back what MakeGif took just before its try block: one override cursor, the player and the
// progress bar. Each exit after that point has to pass through here once, or the wait cursor stays
// and the player remains disabled.
void Dialog_Gif::EndOfRun()
{
    QApplication::restoreOverrideCursor();
    mainWindow->SetPlayerEnabled(true);
    ProgressBar_Stop(form->progressBar);
}

void Dialog_Gif::NotWritten(const QString& fileName, const QString& reason)
{
    mainWindow->TextDisplay(QStringLiteral("ERROR :  in CreateGIFfromMats() !"));
    // The run is ended before the message box opens, so that the user does not face it with a wait
    // cursor and a disabled player.
    EndOfRun();
    SaveFileDialog_TellNotSaved(this, fileName, reason, [this](const QString& line) { mainWindow->TextDisplay(line); });
}

void Dialog_Gif::SaveGif()
{
    // A second Save while the GIF is made is refused; Exit stays usable and
    // the dialog closes after the loop.
    if (running)
        return;
    // Cleared only after the test on running; a refused second Save must not wipe out a stop
    // already asked for in the run under way.
    stopRequested = false;
    // The guard has to live until MakeGif returns, whichever way it returns. It holds the callback
    // that carries out a put-off close, and the Exit button is handed to it so that it stays
    // usable.
    LongLoopGuard loop(this, running, [this]() { LongLoop_CloseIfPutOff(this, closePending); },
                       {form->pushButton_Exit});
    MakeGif();
}

void Dialog_Gif::MakeGif()
{
    mainWindow->TextDisplayClear();
    mainWindow->StopPlayerIfActive();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const int checked = int(stream->CountFramesChecked());
    const int total = int(stream->framesCount);
    form->label_nbImages->setText(QStringLiteral("Selected images :    %1 / %2 in video").arg(checked).arg(total));
    if (checked < 2) {
        mainWindow->TextDisplay(QStringLiteral("WARNING :  less than 2 images are selected :  see PLAYER"));
        return;
    }
    // At least two frames are checked here, so lowering the count stays within the spin box's
    // range. With 40 wanted and 25 checked, both the control and n become 25.
    int n = form->spinBox_nbImages->value();
    if (checked < n) {
        form->spinBox_nbImages->setValue(checked);
        n = checked;
    }
    // The frames' size, known before any is read: a GIF that its player
    // would refuse is not made.
    const cv::Mat& current = stream->currentImage;
    const bool cropped = roiUsed && roi.area() != 0;
    // The region is cut to the image, as each frame will be in the loop. A region 100 x 100 at
    // (600, 400) in a 640 x 480 image leaves 40 x 80.
    const cv::Size canvas = cropped ? (roi & cv::Rect(0, 0, current.cols, current.rows)).size() : current.size();
    if (!GifCanvas_Plays(canvas.width, canvas.height)) {
        mainWindow->TextDisplay(
            QStringLiteral("ERROR :  GIF of %1 x %2 pixels too large :  the GIF player plays %3 pixels at most")
                .arg(canvas.width)
                .arg(canvas.height)
                .arg(GifCanvas_MaxPixels()));
        return;
    }
    if (QMessageBox::question(this, QStringLiteral("Confirmation"),
                              QStringLiteral("%1 images for GIF.\n\nStart processing ?").arg(n),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        mainWindow->TextDisplay(QStringLiteral("Operation aborted !"));
        return;
    }
    const QString fileName = FreeFileName_WithCounter(stream->fileName, QStringLiteral("gif"));
    const int fps = form->spinBox_fps->value();
    const int quality = form->radioButton_qualityMedium->isChecked() ? 8 : 16;
    const bool reverse = form->checkBox_addReverse->isChecked();
    const bool repeatLast = form->checkBox_duplicateLastFirst->isChecked();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets Qt show the wait cursor before the reading starts.
    QApplication::processEvents();
    mainWindow->SetPlayerEnabled(false);
    try {
        // Calibration frames that fit the stream's frames, cropped once.
        const cv::Mat dark = ExportCalibration_Prepare(stream->darkImage, current, current.depth(), cropped, roi, {});
        const cv::Mat flat = ExportCalibration_Prepare(stream->flatImage, current, current.depth(), cropped, roi, {});
        // Upper limit of images for the progress bar: n forward and, with the reverse option, up
        // to n more. Unchecked positions make the real number smaller.
        const int maximum = reverse ? 2 * n : n;
        ProgressBar_Start(form->progressBar, maximum);
        // Step interval that grows with the length of the run: 30 images give 1, 200 give 5.
        const int every = maximum / 50 + 1;
        const bool video = stream->IsAVILoaded() || stream->IsSERLoaded();
        // Each frame is encoded by the writer's worker while the next is read.
        GifFileWriter writer;
        std::vector<cv::Mat> frames;
        frames.reserve(size_t(maximum));
        int i = 0;
        // Here n counts positions, not images: an unchecked frame among the first n is skipped and
        // not replaced by a later one. With n = 10 and two of these unchecked, the GIF gets 8
        // forward images.
        for (int p = 0; p < n; ++p) {
            // The records follow the player's order, which may be sorted by quality.
            unsigned position = unsigned(p);
            if (!stream->GetPosition_FromStreamPosition(unsigned(p), position) || !stream->IsFrameChecked(position))
                continue;
            cv::Mat frame;
            const bool read = video ? stream->GetOneFrameFromStream(unsigned(p), frame)
                                    : stream->GetOneFrameFromFilesList(unsigned(p), frame);
            if (!read || frame.empty()) {
                writer.Cancel();
                mainWindow->TextDisplay(QStringLiteral("ERROR :   reading image :  %1").arg(p + 1));
                EndOfRun();
                return;
            }
            // The clone detaches the region from the full frame. As the frames are kept for the
            // reverse part, a mere view would hold every full-size image in memory.
            if (cropped)
                frame = frame(roi & cv::Rect(0, 0, frame.cols, frame.rows)).clone();
            // Has to follow the crop, since dark and flat were cropped to the same region.
            ExportCalibration_Apply(frame, dark, flat);
            ++i;
            ProgressBar_Step(form->progressBar, i, every);
            // The writer is started with the first frame in hand, because its size after cropping
            // sets the canvas. For later frames the vector is no longer empty and Begin is not
            // called again.
            if (frames.empty() && !writer.Begin(frame.cols, frame.rows, quality, fps)) {
                NotWritten(fileName, GifFileWriter::RefusedSize(frame.cols, frame.rows));
                return;
            }
            // Keeps a reference to the pixels, not a copy, for the way back.
            frames.push_back(frame);
            if (!writer.Add(frame)) {
                writer.Cancel();
                NotWritten(fileName, QStringLiteral("the GIF encoder failed"));
                return;
            }
            // Tested once per frame, so a close asked for meanwhile takes effect after the frame
            // in progress.
            if (stopRequested) {
                writer.Cancel();
                EndOfRun();
                return;
            }
        }
        const int m = int(frames.size());
        if (reverse && m >= 2) {
            // For frames 0 1 2 3, the way back adds 2 1 0, or 3 2 1 0 when the last one is to be
            // doubled. In both cases frame 0 ends the sequence, so it shows twice in a row when
            // the animation loops.
            for (int k = repeatLast ? m - 1 : m - 2; k >= 0; --k) {
                writer.Add(frames[size_t(k)]);
                ++i;
                ProgressBar_Step(form->progressBar, i, every);
            }
        }
        // No checked frame among the first n: nothing to write, nothing to tell but the line.
        if (frames.empty()) {
            writer.Cancel();
            mainWindow->TextDisplay(QStringLiteral("ERROR :  in CreateGIFfromMats() !"));
            EndOfRun();
            return;
        }
        QString reason;
        if (!writer.Finish(fileName, &reason)) {
            NotWritten(fileName, reason);
            return;
        }
        lastGif = fileName;
        QString size;
        FileSizeText(QFileInfo(fileName), size);
        mainWindow->TextDisplay(QStringLiteral("GIF filename :   %1").arg(fileName));
        mainWindow->TextDisplay(QStringLiteral("GIF size is :   %1     Images :  %2").arg(size).arg(i));
        EndOfRun();
        raise();
        activateWindow();
        // A stop that arrives after the frame loop no longer cancels the file, which is written
        // and kept; only the player is skipped, so that the put-off close can follow.
        if (stopRequested)
            return;
        auto* player = new MyQMovie(fileName, this);
        player->exec();
    } catch (const std::exception&) {
        // OpenCV's exceptions derive from std::exception and land here too. The writer is local to
        // the try block and is already destroyed at this point.
        EndOfRun();
        mainWindow->TextDisplay(QStringLiteral("Exception Error :  in  SaveGif()"));
    }
}
