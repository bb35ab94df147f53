// Opening videos and file sequences as the loaded stream. A file is opened on
// a stream of its own first, so that a video or a list that does not open
// leaves what was loaded as it was; a video is opened once, its reader then
// handed to the loaded stream.
#include "app/MainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <new>

#include "app/Messages.h"
#include "app/widgets/MyFileDialog.h"
#include "app/widgets/QuietControls.h"
#include "calculate/Calculate_Roi.h"
#include "dialogs/MyQMovie.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// Largest frame a file sequence may have, as width times height. The message box in the sequence
// load writes its 250 separately, so the two numbers change together.
const double kMaxPixels = 250000000.0;
// Byte size of one frame above which the player is not put in real time mode. It counts bytes, not
// pixels: 8000 x 6000 in 8-bit mono is 48,000,000 and stays below, while the same size in 16-bit
// with three channels is 288,000,000 and goes over.
const double kRealTimeBytes = 220000000.0;

// Shared by both sequence dialogs; the groups between the double semicolons become the entries of
// the dialog's type list.
const QString kSequenceFilter = QStringLiteral(
    "Files(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) ;; "
    "PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits)");

const QString kAviFirstFrameError =
    QStringLiteral("ERROR :    reading first AVI image   -   probably Codec not supported by Velmorquasin ?");
const QString kSerOpenError = QStringLiteral("ERROR :    opening SER file    number of images < 2");
const QString kSerFirstFrameError =
    QStringLiteral("ERROR :     reading first SER image   -   probably Codec compatibility ?");
const QString kListFirstFileError = QStringLiteral("ERROR :  opening first file of list !");

bool IsSer(const QString& filename)
{
    // Only the text after the last dot counts, in any letter case: "moon.01.SER" is a SER. The
    // content is not looked at here.
    return QFileInfo(filename).suffix().toLower() == QLatin1String("ser");
}

// Opens the video on `stream` and reads frame 0; the error lines otherwise:
// for a SER refused for its content, first the line naming the file and why.
bool OpenVideoOn(OpenedStream& stream, const QString& filename, cv::Mat& first, QStringList& errors)
{
    const bool ser = IsSer(filename);
    // The two opens answer differently: the SER one must give at least 2, so a SER with a single
    // image counts as not opened, while any nonzero answer will do for an AVI.
    const bool opened = ser ? stream.OpenVideoSER(filename, 0) >= 2 : stream.OpenVideoAVI(filename, 0) != 0;
    QString reason;
    // The frame is read only when the open succeeded, so `first` is not filled by this function
    // after a refused open.
    const bool read =
        opened && (ser ? stream.GetOneFrameFromSER(0, first, &reason) : stream.GetOneFrameFromAVI(0, first));
    // After a refused open no frame read has run to fill the reason, so it is taken from the
    // reader, if the stream got as far as creating one.
    if (ser && !opened && stream.serReader)
        reason = stream.serReader->GetLastError();
    // The caller's list is emptied first, so it comes back empty on success and otherwise holds
    // only the lines of this attempt.
    errors.clear();
    if (!read && ser && !reason.isEmpty())
        errors << ImageFile_RefusalLine(filename, reason);
    // One general line for each failure, after the line with the reason if there was one. A SER
    // that opens but whose frame 0 fails gets the first-frame line, not the opening line.
    if (!opened)
        errors << (ser ? kSerOpenError : stream.AviOpenFailureLine());
    else if (!read)
        errors << (ser ? kSerFirstFrameError : kAviFirstFrameError);
    return read;
}

QString SampleRange(const cv::Mat& image)
{
    double low = 0, high = 0;
    // Viewing the image as one channel makes the range span all channels together, without copying
    // the pixels: a colour image gives one minimum and one maximum, not three pairs.
    cv::minMaxLoc(image.reshape(1), &low, &high);
    return QStringLiteral("%1 --> %2").arg(QString::number(low, 'g', 6), QString::number(high, 'g', 6));
}

// text with the image's width, height, channels and bits per channel.
QString WithImageShape(const QString& text, const cv::Mat& image)
{
    // Each arg() call fills the lowest marker still left in the text, so the text needs %1 to %4
    // and the order of the calls decides which value lands where.
    return text.arg(image.cols).arg(image.rows).arg(image.channels()).arg(BitsPerChannel_OfMat(image));
}
}  // namespace

// What both stream loads do once frame 0 is the current image.
bool MainWindow::ShowFirstFrameOfStream(int mode)
{
    // The frame list grows with the number of frames, so a very long stream can run out of memory
    // here. Both callers have unloaded the former stream by now, so a failure ends with nothing
    // loaded.
    try {
        openedStream->FramesList_Init(openedStream->framesList, int(openedStream->framesCount));
    } catch (const std::bad_alloc&) {
        // Copied before the reset, so that the message does not depend on what the reset leaves in
        // the stream's name.
        const QString name = openedStream->fileName;
        openedStream->CloseStream_ResetAll();
        scene->ResetScene();
        TextDisplay(QStringLiteral("ERROR :   not enough memory for the frames of  %1").arg(name));
        return false;
    }
    cv::Mat& image = openedStream->currentImage;
    openedStream->reference.Reset();
    viewer->SetVisuLevelsForMat(image);
    viewer->LockVisuSlots(false);
    // The reset and the new slider range belong between this lock and its release below; a step
    // that moves the slider for the new stream should stay inside the pair.
    player->LockPlayerAndSlots(true);
    player->ResetPlayerAndZoom();
    player->VideoSliderSetRange(int(openedStream->framesCount));
    player->LockPlayerAndSlots(false);
    // Real time is chosen from the size of frame 0 alone, so currentImage must already hold that
    // frame when this runs.
    player->VideoSlider_SetModeRealTime(!Calculate::MatBytes_Exceed(image, kRealTimeBytes));
    // Signals are blocked so that writing the number is not taken for an entry by the user. The
    // display counts from 1, while the frame shown has index 0.
    ui->lineEdit_CurrentFrame->blockSignals(true);
    ui->lineEdit_CurrentFrame->setText(QStringLiteral("1"));
    ui->lineEdit_CurrentFrame->blockSignals(false);
    ui->label_MaxFrame->setText(QString::number(openedStream->framesCount));
    setWindowTitle(QFileInfo(openedStream->fileName).fileName());
    AdjustSceneSize_ForMat(image);
    ZoomFullScreenAdjust(image, false);
    viewer->DisplayWithViewerLevels_Mat(image, true, true);
    // The mode is the only thing the two loads pass in: SER, AVI or list of files.
    openedStream->SetLoadMode(mode);
    ShowPlayerPage(true);
    MenuBar_EnableFor_VideoModeLoaded(image);
    MenuBar_EnableContextualActionAll(true);
    DefaultDir_ModifyIfRequired(openedStream->fileName);
    // Every new stream is shown with its decoder settings open.
    on_actionColor_decoder_triggered();
    return true;
}

// Call this only once the new video or list has proved readable: it drops the dark, the flat and
// whatever is loaded, and nothing here can bring them back.
void MainWindow::ResetForStreamLoad()
{
    SetInfoNoDark();
    SetInfoNoFlat();
    CloseAnyFileLoaded();
}

bool MainWindow::GetDisplayVideoFile_FromDisk(const QString& filename)
{
    if (!QFileInfo::exists(filename)) {
        TextDisplay(QStringLiteral("Warning :   No file found !"));
        return false;
    }
    const QString suffix = QFileInfo(filename).suffix().toLower();
    if (suffix != QLatin1String("avi") && suffix != QLatin1String("ser")) {
        TextDisplay(QStringLiteral("Warning :   File not loaded ;    suffix problem !"));
        return false;
    }
    // A long capture's open reads for a while: the wait cursor from its
    // start, and the window drawn again where the file dialog was, with no
    // user input run in the middle of the open.
    WaitCursor wait;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    OpenedStream opened(this);
    QStringList lines;
    // The stream's lines are held back instead of shown at once: on failure they come out ahead of
    // the errors, on success only after the former stream is unloaded.
    opened.SetLogCallbacks([&lines](const QString& line) { lines << line; });
    cv::Mat first;
    QStringList errors;
    if (!OpenVideoOn(opened, filename, first, errors)) {
        for (const QString& line : lines + errors)
            TextDisplay(line);
        return false;
    }
    // Up to here each return leaves the loaded stream as it was; from here on the former one is
    // gone.
    ResetForStreamLoad();
    // Unloading took one level of override cursor away: the open goes on
    // under its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    openedStream->AdoptVideo(opened);
    // Frame 0 was already read by the trial open and is reused, so it is not decoded a second
    // time. The assignment shares the pixel data rather than copying it.
    openedStream->currentImage = first;
    for (const QString& line : lines)
        TextDisplay(line);
    // This has to follow the handover, because the SER lines are taken from the reader of the
    // loaded stream and not from the file name.
    if (suffix == QLatin1String("ser"))
        TextDisplay_SERHeader(filename);
    else
        TextDisplay_VideoFileSize(filename);
    const cv::Mat& image = openedStream->currentImage;
    TextDisplay(
        WithImageShape(QStringLiteral("Pixels and channels :  %1  x  %2  x %3       Bits per channel : %4"), image));
    return ShowFirstFrameOfStream(suffix == QLatin1String("ser") ? SER_IS_LOADED : AVI_IS_LOADED);
}

void MainWindow::TextDisplay_VideoFileSize(const QString& filename)
{
    const double megabytes = double(QFileInfo(filename).size()) / 1024.0 / 1024.0;
    // From 1024 MBytes on, the size is given in GBytes: 1,610,612,736 bytes are 1536 MBytes and
    // show as 1.5 GBytes. Name and number go through a single arg() call, so a "%2" inside a file
    // name is not replaced by the size.
    if (megabytes < 1024)
        TextDisplay(QStringLiteral("File opened :  %1     %2  MBytes").arg(filename, QString::number(megabytes, 'g', 6)));
    else
        TextDisplay(
            QStringLiteral("File opened :  %1     %2  GBytes").arg(filename, QString::number(megabytes / 1024.0, 'g', 6)));
}

void MainWindow::TextDisplay_SERHeader(const QString& filename)
{
    // Without a SER reader on the loaded stream there is no header to describe, and nothing is
    // printed.
    if (!openedStream->serReader)
        return;
    const StructSERHeader& header = openedStream->serReader->GetHeader();
    // The samples are read the same whatever the field says: a line on how,
    // then the lines of any SER.
    const QString byteOrder = SER_ByteOrderLine(header);
    if (!byteOrder.isEmpty())
        TextDisplay(byteOrder);
    QString line;
    switch (header.ColorID) {
    case 0: line = QStringLiteral("SERColorID : 0  Mono or Raw ?"); break;
    case 8: line = QStringLiteral("SERColorID : 8  BAYER_RGGB"); break;
    case 9: line = QStringLiteral("SERColorID : 9  BAYER_GRBG"); break;
    case 10: line = QStringLiteral("SERColorID : 10  BAYER_GBRG"); break;
    case 11: line = QStringLiteral("SERColorID : 11  BAYER_BGGR"); break;
    case 100: line = QStringLiteral("SERColorID : 100  BGR SER"); break;
    case 101: line = QStringLiteral("SERColorID : 101  RGB SER"); break;
    // An unlisted value ends the report here, so the line with the image counts is left out too.
    // The load itself goes on, since this method returns nothing to its caller.
    default:
        TextDisplay(QStringLiteral("ColorID not allowed : %1").arg(header.ColorID));
        return;
    }
    TextDisplay(line);
    // The header's count beside the frames the file holds: a capture cut short
    // shows as two counts.
    TextDisplay(QStringLiteral("Images  :  %1   calculated from file size :  %2")
                    .arg(header.FrameCount)
                    .arg(openedStream->serReader->GetFramesInFile()));
}

void MainWindow::LoadVideo_SERorAVI_dialog()
{
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral(" Open a Video File "), DialogStartFolder(),
                                                      QStringLiteral("Video (*.avi *.ser) ;; AVI (*.avi) ;; SER (*.ser) "));
    if (name.isEmpty())
        return;
    // Only a video that is really shown enters the recent list, under the name the loaded stream
    // now holds.
    if (GetDisplayVideoFile_FromDisk(name))
        RecentAdjustForCurrentFile(openedStream->fileName);
}

void MainWindow::on_actionOpen_SER_AVI_only_triggered()
{
    const QString name =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a Video file :  SER - AVI - GIF "), DialogStartFolder(),
                                     QStringLiteral("All(*.ser *.avi *.gif) ;; SER( *.ser) ;; AVI( *.avi) ;; GIF( *.gif)"));
    if (name.isEmpty())
        return;
    // Tested here as well as in the video load, because a GIF branches off before reaching that
    // load.
    if (!QFileInfo::exists(name)) {
        TextDisplay(QStringLiteral("Warning :   No file found !"));
        return;
    }
    // A GIF is played by its own window: it does not pass through the stream load below and is not
    // added to the recent list here.
    if (QFileInfo(name).suffix().toLower() == QLatin1String("gif")) {
        MyQMovie_PlayForMainWindow(this, name);
        return;
    }
    if (GetDisplayVideoFile_FromDisk(name))
        RecentAdjustForCurrentFile(openedStream->fileName);
}

bool MainWindow::GetDisplaySequenceOfFiles_FromDisk(QStringList listFileNames)
{
    if (listFileNames.isEmpty()) {
        TextDisplay(QStringLiteral("Warning :   no files loaded"));
        return false;
    }
    // The cursor goes back to normal before the message box, so the user does not face it with the
    // wait cursor.
    if (listFileNames.size() == 1) {
        QApplication::restoreOverrideCursor();
        ShowMessageBoxAt(this, QString(), QStringLiteral("Select more than one file !"));
        return false;
    }
    // The list is tried on a stream of its own: a refused list unloads nothing.
    {
        OpenedStream probe(this);
        // The trial must read FITS files under the same orientation setting as the loaded stream,
        // or its verdict might not hold for the real open.
        probe.FitsOrientation = openedStream->FitsOrientation;
        // Its refusals (file and reason) belong in the log like the stream's own.
        probe.SetLogCallbacks([this](const QString& line) { TextDisplay(line); });
        // The trial works on a copy, so the second open below starts from the list exactly as it
        // was passed in.
        QStringList ordered = listFileNames;
        if (probe.OpenListOfFiles(ordered, 0) == 0) {
            TextDisplay(QStringLiteral("Error :   files compatibility error !"));
            TextDisplay(QStringLiteral("Error :   may be Width-Height are reversed ?  ( mainly for fits files )"));
            TextDisplay(QStringLiteral("Error :   may be files extension are different ?"));
            QApplication::restoreOverrideCursor();
            return false;
        }
        // Checked from the dimensions alone, before frame 0 is read into an image: 20000 x 15000
        // is 300 million pixels and is refused.
        if (Calculate::Size_Exceeds(int(probe.width), int(probe.height), kMaxPixels)) {
            QApplication::restoreOverrideCursor();
            ShowMessageBoxAt(this, QStringLiteral(" Not loaded "),
                             QStringLiteral("\n File Size is > %1 Mpixels  \n").arg(250), QMessageBox::Critical);
            TextDisplay(QStringLiteral("\nDisplay file(s) using   --->   File View Open ! \n"));
            return false;
        }
        // Reading one frame shows that the first file can be decoded and not just listed. The
        // image is dropped with the trial stream, and the frame is read again below.
        cv::Mat first;
        if (!probe.GetOneFrameFromFilesList(0, first)) {
            QApplication::restoreOverrideCursor();
            TextDisplay(kListFirstFileError);
            return false;
        }
    }
    ResetForStreamLoad();
    // The same two steps as in the trial, now on the loaded stream and straight into its current
    // image. They can still fail, for instance if a file vanished in between, and then the stream
    // is reset and nothing stays loaded.
    if (openedStream->OpenListOfFiles(listFileNames, 0) == 0 ||
        !openedStream->GetOneFrameFromFilesList(0, openedStream->currentImage)) {
        QApplication::restoreOverrideCursor();
        scene->ResetScene();
        openedStream->CloseStream_ResetAll();
        TextDisplay(kListFirstFileError);
        return false;
    }
    // A list has no file of its own, so a name is built from its first file, in the stream's
    // order. It must be set before the first frame is shown, because the window title and the
    // default folder are taken from it.
    openedStream->fileName = OutputFileName_Build(openedStream->filesList.first(), QStringLiteral("_list"), false, false, QString());
    const bool shown = ShowFirstFrameOfStream(FILES_ARE_LOADED);
    QApplication::restoreOverrideCursor();
    return shown;
}

void MainWindow::OpenSequenceAndReport(const QStringList& list)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    // The report reads everything from the loaded stream, so the first and last names follow the
    // stream's order and not the order of selection.
    if (GetDisplaySequenceOfFiles_FromDisk(list)) {
        const cv::Mat& image = openedStream->currentImage;
        TextDisplay(
            WithImageShape(QStringLiteral("Pixels and channels :   %1  x  %2  x %3       Bits per channel : %4"), image));
        TextDisplay(QStringLiteral("Files loaded :  %1").arg(openedStream->framesCount));
        TextDisplay(QStringLiteral("First :  %1").arg(openedStream->filesList.first()));
        TextDisplay(QStringLiteral("Last  :  %1").arg(openedStream->filesList.last()));
        if (image.depth() == CV_16U)
            TextDisplay(QStringLiteral("--->  Levels of first image :  min-max :  %1 ADU   (16 bits = 0-65535)").arg(SampleRange(image)));
        else
            TextDisplay(QStringLiteral("--->  Levels of first image :  min-mas :   %1 ADU   (8 bits = 0-255)").arg(SampleRange(image)));
    }
    // The load restores the cursor on nearly all its returns but not for an empty list, so this
    // call covers that case. With no override cursor left, it does nothing.
    QApplication::restoreOverrideCursor();
}

void MainWindow::on_actionSequenceFiles_triggered()
{
    TextDisplayClear();
    for (const QString& line :
         {QStringLiteral("SEQUENCE OF FILES  =   ordered List of Files  =   a common NAME + INCREMENTAL NUMBER "),
          QStringLiteral("--->   To select a Sequence :  use MSWindows keys  :  CTRL and  SHIFT"),
          QStringLiteral("--->   or  select ONE FILE to select the sequence !")})
        TextDisplay(line);
    const QStringList list =
        MyFileDialog_ChooseSequence(this, QRect(100, 100, 700, 700), DialogStartFolder(), kSequenceFilter);
    // A cancelled dialog ends here too, without a message.
    if (list.size() < 2)
        return;
    OpenSequenceAndReport(list);
}

void MainWindow::on_actionOpen_List_Of_Files_triggered()
{
    const QString folder = DialogStartFolder();
    TextDisplayClear();
    TextDisplay(QStringLiteral("LIST OF FILES  =  same format but any filenames ! "));
    TextDisplay(QStringLiteral("--->   WARNING : file order is not guaranteed !"));
    TextDisplay(QStringLiteral("--->   To select use MSWindows keys  :  CTRL and  SHIFT"));
    QFileDialog dialog(this, QStringLiteral("Multi-selection :  use SHIFT Key  and/or  CTRL key ..."), folder, kSequenceFilter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList list = dialog.selectedFiles();
    // Tested before the wait cursor is set and before the load, so a lone file leaves the loaded
    // stream alone.
    if (list.size() < 2) {
        QApplication::restoreOverrideCursor();
        ShowMessageBoxAt(this, QString(), QStringLiteral("Select more than one file !"));
        return;
    }
    OpenSequenceAndReport(list);
}
