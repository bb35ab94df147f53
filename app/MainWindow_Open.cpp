// Opening single images: the start folder of the dialogs, unloading, the
// loading services other windows call, the one-dialog open and the close of
// the video mode.
#include "app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "app/Messages.h"
#include "calculate/Calculate_Roi.h"
#include "dialogs/DialogExplodeToFiles.h"
#include "dialogs/MyQMovie.h"
#include "io/FileNames.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/OpenedStream.h"
#include "io/RawImageFile.h"
#include "io/UndoRedoHistory.h"
#include "panels/userWidgets.h"
#include "settings/Settings.h"
#include "ui_MainWindow.h"
#include "view/Player.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// Above this the user is warned, but the image is loaded all the same.
const double kMaxPixels = 250000000.0;

const QString kImageFilter = QStringLiteral(
    "File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; PNG (*.png) ;; TIFF (*.tif *.tiff) ;; "
    "FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) )");
}  // namespace

QString MainWindow::DialogStartFolder()
{
    // Falls back when the remembered folder was never set or has gone since, for example with a
    // removed drive. The fallback replaces the remembered folder as well.
    if (lastDirectory.isEmpty() || !QDir(lastDirectory).exists())
        lastDirectory = imagesDirectory;
    return lastDirectory;
}

void MainWindow::DefaultDir_ModifyIfRequired(const QString& fullFilename)
{
    const QString folder = QFileInfo(fullFilename).absoluteDir().absolutePath();
    // A fixed working directory holds the dialogs where they are, yet the folder is still written
    // to the settings below.
    if (!workingDirectoryFixed)
        lastDirectory = folder;
    // The store is brought up to date from disk first; when it holds the
    // folder already, writing it again would only flush the file to disk.
    const QString key = QStringLiteral("LastDirectoy");
    // The key is part of the stored settings; with another spelling, folders saved so far would no
    // longer be found.
    settings->sync();
    if (!settings->contains(key) || settings->value(key).toString() != folder)
        settings->SetValue(key, folder);
}

bool MainWindow::FileExists(const QString& fullfilename)
{
    return IsRegularFile(fullfilename);
}

void MainWindow::ShowPlayerPage(bool playerPage)
{
    ui->stackedWidget_player->setCurrentWidget(playerPage ? ui->page_1 : ui->page_2);
}

// Returns the window to the state with nothing loaded: panels, scene, player, stream, viewer,
// menus, undo history, histogram and contours. File names or images still needed from the stream
// must be taken before this call.
void MainWindow::CloseAnyFileLoaded()
{
    // The decoder panel belongs to the source: it goes with it.
    userWidgets::Colors_CloseOpenPanels(this);
    TextDisplay_MouseCursorClear();
    TextDisplayClear();
    scene->ResetScene();
    // The player is locked ahead of the stream's reset, so that no player slot asks for a frame
    // that is no longer there.
    player->LockPlayerAndSlots(true);
    player->ResetPlayerAndZoom();
    openedStream->CloseStream_ResetAll();
    setWindowTitle(QString());
    viewer->LockVisuSlots(true);
    viewer->ResetLevels_NoDisplay();
    viewer->ClearTypeOfMatInViewer();
    MenuBar_EnableFor_NothingLoaded();
    // The undo steps belong to the image just closed; kept, they could bring it back over the next
    // one.
    undoRedoHistory->Clear();
    UndoRedo_UpdateButtons();
    // The empty image tells a connected histogram that there is nothing left to show.
    Emit_SignalDataToHistogram(cv::Mat(), false);
    ShowPlayerPage(false);
    ContoursProcess_ClearMask();
    // Removes the topmost override cursor, so a wait cursor set by the caller ends here.
    QApplication::restoreOverrideCursor();
}

void MainWindow::on_actionClose_files_triggered()
{
    CloseAnyFileLoaded();
}

// The file is read before anything is unloaded: a file that cannot be read
// leaves what was loaded in place.
bool MainWindow::GetDisplayOneFileFromDisk(const QString& filename)
{
    // Returns before anything is closed, so a missing file leaves the present image in place.
    if (!QFileInfo::exists(filename)) {
        QApplication::restoreOverrideCursor();
        TextDisplay(QStringLiteral("Warning :   No file loaded !"));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    cv::Mat image;
    QString reason;
    if (!GetMatFromOneFileFromDisk(image, filename, openedStream->FitsOrientation, 1.0, &reason)) {
        TextDisplay(ImageFile_RefusalLine(filename, reason));
        TextDisplay(QStringLiteral("File not loaded !"));
        QApplication::restoreOverrideCursor();
        return false;
    }
    // The image is already held in a local, so closing the former source cannot affect it.
    CloseAnyFileLoaded();
    const bool loaded = GetDisplayOneFileFromMemory(image, filename);
    QApplication::restoreOverrideCursor();
    return loaded;
}

// Makes an image already in memory the single loaded one, with the file name given for it. It does
// its own reset first, so a caller need not have closed the former source. The order is reset,
// image and its levels, stream data, menus, scene, zoom, and display last.
bool MainWindow::GetDisplayOneFileFromMemory(cv::Mat aMat, const QString& filename)
{
    // A dark or flat belongs to the stream it was loaded for and must not carry over to this
    // image.
    SetInfoNoDark();
    SetInfoNoFlat();
    TextDisplayClear();
    scene->ResetScene();
    player->LockPlayerAndSlots(true);
    player->ResetPlayerAndZoom();
    openedStream->CloseStream_ResetAll();
    ContoursProcess_ClearMask();

    if (Calculate::Size_Exceeds(aMat.cols, aMat.rows, kMaxPixels)) {
        QApplication::restoreOverrideCursor();
        ShowMessageBoxAt(
            this, QStringLiteral(" Memory warning "),
            QStringLiteral("\nFile Size is > %1 Mpixels  \nFor some methods,\nmemory error may occur !\n").arg(250),
            QMessageBox::Warning);
    }

    // No copy is made: the stream shares its pixels with the caller's image, and a caller that
    // goes on writing to it changes what is shown.
    openedStream->currentImage = aMat;
    // The levels are set while the viewer's slots are still locked and before the first display,
    // which uses them.
    viewer->SetVisuLevelsForMat(aMat);
    viewer->LockVisuSlots(false);
    openedStream->channels = openedStream->channelsStored = aMat.channels();
    openedStream->SetColorId(aMat.channels() == 1 ? 1 : 2);
    // A single image counts as a stream of one frame, described by the same fields as a video.
    openedStream->framesCount = 1;
    openedStream->width = aMat.cols;
    openedStream->height = aMat.rows;
    openedStream->fileName = filename;
    openedStream->SetLoadMode(FILE_IS_LOADED);
    undoRedoHistory->Clear();
    UndoRedo_UpdateButtons();
    setWindowTitle(QFileInfo(filename).fileName());
    MenuBar_EnableFor_OneFileLoaded(openedStream->currentImage);
    MenuBar_EnableContextualActionAll(true);
    AdjustSceneSize_ForMat(openedStream->currentImage);
    // Large images are fitted into the view, smaller ones shown at true size. It follows the scene
    // size, which has to match the new image first.
    ZoomFullScreenAdjust(openedStream->currentImage, false);
    viewer->DisplayWithViewerLevels_Mat(openedStream->currentImage, true, true);
    ShowPlayerPage(false);
    DefaultDir_ModifyIfRequired(filename);

    const cv::Mat& image = openedStream->currentImage;
    TextDisplay(QStringLiteral("--->  Pixels      :   %1  x  %2        %3  x  Channel(s)       %4  Bits ")
                    .arg(image.cols)
                    .arg(image.rows)
                    .arg(image.channels())
                    .arg(BitsPerChannel_OfMat(image)));
    // Decided by the file name, though the pixels came from memory: the header warning is read
    // from that file, the levels from the image.
    if (IsFitsFile(filename)) {
        const QString warning = FitsFile_HeaderWarning(filename);
        if (!warning.isEmpty())
            TextDisplay(warning);
        TextDisplay(QStringLiteral(
            "--->  FITS file  :   Always 16 bits converted ( 0 --> 65535 )    Negative values are ignored "));
        const QString orientation = openedStream->FitsOrientation == 0 ? QStringLiteral("modified as IRIS software")
                                                                       : QStringLiteral("default mode");
        TextDisplay(
            QStringLiteral("--->  FITS file  :   Orientation=  %1     see Fits options  in  the Decoder ... ").arg(orientation));
        double low = 0, high = 0;
        // minMaxLoc takes single-channel data when it is not asked for positions only of one
        // channel, so the channels are laid side by side: 100 x 50 pixels in RGB are searched as
        // 300 x 50 values, giving one minimum and maximum over all channels.
        cv::minMaxLoc(image.reshape(1), &low, &high);
        TextDisplay(QStringLiteral("--->  Levels min-max :   %1 --> %2 ADU   (16 bits = 0-65535)")
                        .arg(QString::number(low, 'g', 6), QString::number(high, 'g', 6)));
    }
    return true;
}

bool MainWindow::GetFrameFromFileFromDisk_Dialog_WithNoSettings(
    cv::Mat& matOut, QString& FullFilenameSelected, const std::function<bool(const QString& path)>& takenBeforeDecoding)
{
    // The caller gets a name and an image, or false and an empty name; the name is cleared on each
    // way out that fails.
    FullFilenameSelected =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open a file"), DialogStartFolder(), kImageFilter);
    // The optional callback sees the path before the costly read and can stop it by returning
    // false. That ends without a message, unlike a failed read.
    if (!FullFilenameSelected.isEmpty() && takenBeforeDecoding && !takenBeforeDecoding(FullFilenameSelected)) {
        FullFilenameSelected.clear();
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    // A cancelled dialog skips the read but still leads to the "not loaded" line below.
    const bool read = !FullFilenameSelected.isEmpty() &&
                      openedStream->GetFrameFromOneFileFromDisk(matOut, FullFilenameSelected, false);
    QApplication::restoreOverrideCursor();
    if (!read) {
        FullFilenameSelected.clear();
        TextDisplay(QStringLiteral("File not loaded !"));
    }
    return read;
}

// One dialog for every kind of source; the suffix decides which way the file goes. GIF goes to the
// movie player, AVI and SER to the video loader, camera raw files to the decoder, and anything
// else is tried as a single image.
void MainWindow::on_actionOpen_File_Or_Video_triggered()
{
    const QString filter = QStringLiteral(
        "All(*.ser *.avi *.gif *.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg *.CR3 *.CR2 *.ARW *.CRW *.NEF "
        "*.DNG *.MOS *.BAY *.ERF *.RAF *.3FR *.KDC *.DCR *.MEF *.MRW *.ORF *.RAW *.RW2 *.PEF *.PTX *.x3F *.SRW ) ;; "
        "File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; Video( *.ser *.avi *.gif ) ;; "
        "Raw(*.CR3 *.CR2 *.ARW *.CRW *.NEF *.DNG *.MOS *.BAY *.ERF *.RAF *.3FR *.KDC *.DCR *.MEF *.MRW *.ORF *.RAW *.RW2 "
        "*.PEF *.PTX *.x3F *.SRW)");
    const QString name = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open a File, a Video SER-AVI or a Raw File (to decode)"), DialogStartFolder(), filter);
    if (name.isEmpty())
        return;
    // A typed name need not exist, and the dialog's filter does not bind it either.
    if (!QFileInfo::exists(name)) {
        TextDisplay(QStringLiteral("Warning :   No file found !"));
        return;
    }
    // Lowered first, so that CLIP.AVI is taken like clip.avi.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == QLatin1String("gif")) {
        MyQMovie_PlayForMainWindow(this, name);
        // A GIF is noted as recent without a test of the outcome, whereas videos and images are
        // noted after a successful load. For raw files nothing is noted here.
        RecentAdjustForCurrentFile(name);
    } else if (suffix == QLatin1String("avi") || suffix == QLatin1String("ser")) {
        if (GetDisplayVideoFile_FromDisk(name))
            RecentAdjustForCurrentFile(openedStream->fileName);
    } else if (IsCameraRawFile(name)) {
        RawFile_OpenDecoder(name);
    } else {
        if (GetDisplayOneFileFromDisk(name))
            RecentAdjustForCurrentFile(openedStream->fileName);
    }
}

void MainWindow::on_actionOpen_File_RAW_Digital_triggered()
{
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral(" Open a RAW File : Canon, Nikon, Sony..."),
                                                      DialogStartFolder(),
                                                      QStringLiteral("Raw (*.CR3 *.CR2 *.ARW *.CRW *.NEF *.DNG *.MOS *.BAY "
                                                                     "*.ERF *.RAF *.3FR *.KDC *.DCR *.MEF *.MRW *.ORF "
                                                                     "*.RAW *.RW2 *.PEF *.PTX *.x3F *.SRW )"));
    // The suffix filter is only a proposal to the user, so the file is tested again before the
    // decoder opens.
    if (name.isEmpty() || !IsCameraRawFile(name))
        return;
    RawFile_OpenDecoder(name);
}

// Leaves the video but keeps its current frame: the frame is saved as an image beside nothing
// else, the stream is closed, and the saved file is opened. Up to the save, each failure returns
// with the video still loaded.
void MainWindow::on_actionCloseVideoMode_triggered()
{
    if (!openedStream->IsStreamLoaded()) {
        TextDisplay(QStringLiteral("No video mode to close !"));
        return;
    }
    // BMP holds 8 bits per channel, so a 16-bit frame goes to PNG to keep its depth.
    const QString extension = openedStream->currentImage.depth() == CV_16U ? QStringLiteral("png") : QStringLiteral("bmp");
    unsigned streamIndex = 0;
    if (!openedStream->GetStreamPosition_FromPosition(unsigned(openedStream->position), streamIndex)) {
        TextDisplay(QStringLiteral("ERROR :  on_actionCloseVideoMode_triggered "));
        return;
    }
    // Frames are numbered from 1 for the user: stream index 4 gives "_5". The name has to be built
    // now, since closing resets the stream it is taken from.
    const QString name =
        OutputFileName_Build(openedStream->fileName, QStringLiteral("_%1").arg(streamIndex + 1), false, true, extension);
    // Checked before closing, because until the file is written the stream is the only source of
    // this frame.
    if (!SaveMatToFile(openedStream->currentImage, name, openedStream->FitsOrientation)) {
        TextDisplay(QStringLiteral("ERROR :  SaveMatToFile writing  %1").arg(name));
        return;
    }
    ShowMessageBoxAt(this, QStringLiteral("Video mode closed"),
                     QStringLiteral("Image  %1    saved as  :\n%2").arg(streamIndex + 1).arg(name));
    CloseAnyFileLoaded();
    // Reads the file back instead of keeping the frame in memory, so what is shown is what was
    // saved. The close above has already ended the video, even if this read fails.
    GetDisplayOneFileFromDisk(name);
}

// Needs a stream, as a single image has no frames to split. The player is stopped first, and
// show() returns at once, so the main window stays usable while the dialog is open.
void MainWindow::on_actionAVI_SER_to_Files_triggered()
{
    if (!openedStream->IsStreamLoaded()) {
        TextDisplay(QStringLiteral("ERROR :   not for one image ! \n"));
        return;
    }
    StopPlayerIfActive();
    auto* dialog = new DialogExplodeToFiles(this, int(openedStream->framesCount), openedStream->channels);
    dialog->show();
}
