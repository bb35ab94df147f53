// Saving the current image: the save dialog other windows use, Save As,
// Save over the loaded file, and the copy of the image or its region.
#include "app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "app/Messages.h"
#include "app/widgets/SaveFileDialog.h"
#include "calculate/Calculate_Calibration.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {
// Writes the current image, or the drawn part of it, to disk. Save As and the copy share one path:
// SaveImageOrRegion_Dialog gets the pixels from ImageToSave, offers the region, adapts the
// proposed name and ends in SaveMatToFile_withDialog. The two differ in what follows: Save As can
// make the chosen name the loaded one, while the copy leaves openedStream alone. Saving over the
// loaded file skips the dialog, except for a 16-bit image under a jpg or bmp name, which is sent
// to Save As.
const QString kPngFilter = QStringLiteral("PNG (*.png)");

// A Yes/No question without main text; only Yes counts as yes.
bool AskYesNo(QWidget* asker, const QString& title, const QString& informativeText)
{
    return AskYes(asker, {title, QString(), informativeText});
}

// Expects the suffix in lower case, since the comparisons are case-sensitive. An empty or unlisted
// suffix, avi and ser included, gives PNG. The texts repeat the entries of the filter list in
// SaveMatToFile_withDialog word for word, so a change to one has to be made in both.
QString FilterForSuffix(const QString& suffix)
{
    if (suffix == QLatin1String("bmp"))
        return QStringLiteral("BMP (*.bmp)");
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return QStringLiteral("TIFF (*.tif *.tiff)");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("JPEG (*.jpg *.jpeg)");
    if (suffix == QLatin1String("fit") || suffix == QLatin1String("fts") || suffix == QLatin1String("fits"))
        return QStringLiteral("FITS (*.fit *.fts *.fits)");
    return kPngFilter;
}

// JPEG and BMP hold 8 bits: a 16-bit image is proposed as PNG.
QString ProposedSaveName(const cv::Mat& image, const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // A 16-bit "moon.bmp" is proposed with the png suffix, while a 16-bit "moon.tif" or an 8-bit
    // "moon.bmp" keeps its name.
    if (image.depth() == CV_16U && (suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp")))
        return DefaultSaveName_WithSuffix(fileName, QStringLiteral("png"));
    return fileName;
}
}  // namespace

// True only when the file was written; an empty image, a cancelled dialog and a failed write all
// give false. After a cancel filenameOut is empty, but after a failed write it still holds the
// chosen path, so callers must go by the return value.
bool MainWindow::SaveMatToFile_withDialog(QWidget* asker, cv::Mat matIn, const QString& filenameIn,
                                          QString& filenameOut)
{
    if (matIn.empty()) {
        ShowMessageBoxAt(asker, QStringLiteral(" Error "), QStringLiteral(" No image to Save ! "));
        return false;
    }
    QString suffix = QFileInfo(filenameIn).suffix().toLower();
    const QString selected = FilterForSuffix(suffix);
    // A still image taken from a video cannot keep the video's suffix. The filter chosen above is
    // already PNG for both, so name and filter agree.
    if (suffix == QLatin1String("avi") || suffix == QLatin1String("ser"))
        suffix = QStringLiteral("png");
    filenameOut.clear();
    // A name without a folder goes beside the loaded file, as every save proposes.
    const QString source = openedStream->fileName;
    const QString folder = source.isEmpty() ? DialogStartFolder() : QFileInfo(source).absolutePath();
    const QString proposed = OutputFileName_Build(SaveName_InFolder(filenameIn, folder), QString(), false, true, suffix);
    QString filter = selected;
    filenameOut = SaveFileDialog_GetFileName(
        MessageBox_Owner(asker), QStringLiteral("Save a File"), proposed,
        QStringLiteral(
            "PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg)"),
        &filter);
    if (filenameOut.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets pending repaints run before the write, which holds up this thread until it is done.
    QApplication::processEvents();
    QString reason;
    const bool saved = SaveMatToFile(matIn, filenameOut, openedStream->FitsOrientation, &reason);
    // Override cursors are stacked, so the one set above is taken off here, before the failure
    // message, on success and failure alike.
    QApplication::restoreOverrideCursor();
    if (!saved) {
        TextDisplay(QStringLiteral("ERROR :   in  SaveMatToFile "));
        SaveFileDialog_TellNotSaved(asker, filenameOut, reason, [this](const QString& line) { TextDisplay(line); });
    }
    return saved;
}

// True means `out` can be saved. Without levels it shares its pixels with the current image, so
// callers may read it but not change it.
bool MainWindow::ImageToSave(cv::Mat& out, const QString& levelsQuestion, const QString& levelsError)
{
    const cv::Mat& current = openedStream->currentImage;
    if (current.empty()) {
        ShowMessageBoxAt(this, QStringLiteral(" Error "), QStringLiteral(" No image to save "), QMessageBox::Critical);
        return false;
    }
    // In the default view there are no levels to apply, so the question is skipped. Answering no
    // saves the raw pixels.
    if (viewer->IsViewerInDefaultState() || !AskYesNo(this, QStringLiteral("Save a file"), levelsQuestion)) {
        out = current;
        return true;
    }
    int offset = 0;
    double gain = 1.0;
    viewer->GetLevelsOfSpinBoxes(offset, gain);
    // The levels go into a Mat of their own, which leaves the loaded image with its raw values.
    cv::Mat levelled;
    if (!Calculate::ApplyOffsetGain(current, levelled, offset, gain, viewer->WantInverted())) {
        TextDisplay(levelsError);
        return false;
    }
    out = levelled;
    return true;
}

// The drawn region of `image` when there is one and the user wants only it.
namespace {
// False means the whole image is to be saved: nothing drawn, nothing left inside the image, or the
// user declined. `region` is then left as it was.
bool AskRegionOnly(QWidget* asker, Scene* scene, const cv::Mat& image, cv::Mat& region)
{
    cv::Rect roi;
    if (!scene->GetROI(roi))
        return false;
    // Clips the rectangle to the image, as cutting outside it would throw. In a 640 x 480 image, a
    // 100 x 100 region at (600, 400) becomes 40 x 80; one wholly outside gets area 0 and is
    // dropped below.
    roi &= cv::Rect(0, 0, image.cols, image.rows);
    if (roi.area() <= 0 || !AskYesNo(asker, QStringLiteral("Save image or ROI"), QStringLiteral("Save only ROI ?")))
        return false;
    // Only a new header on the same pixels, not a copy.
    region = image(roi);
    return true;
}
}  // namespace

// The dialog-based saves: the image to save, the region question, then the
// save dialog on the proposed name. False when nothing was asked for.
bool MainWindow::SaveImageOrRegion_Dialog(const QString& levelsQuestion, const QString& levelsError, bool& regionOnly,
                                          bool& saved, QString& chosen)
{
    cv::Mat image;
    if (!ImageToSave(image, levelsQuestion, levelsError))
        return false;
    cv::Mat region;
    regionOnly = AskRegionOnly(this, scene, image, region);
    const QString proposed = ProposedSaveName(openedStream->currentImage, openedStream->fileName);
    saved = SaveMatToFile_withDialog(this, regionOnly ? region : image, proposed, chosen);
    // True even if the dialog was cancelled or the write failed; `saved` tells that apart.
    return true;
}

void MainWindow::on_actionSave_a_file_triggered()
{
    bool regionOnly = false, saved = false;
    QString chosen;
    if (!SaveImageOrRegion_Dialog(QStringLiteral("Save with viewer levels ?"),
                                  QStringLiteral("ERROR :  in ApplyOffsetAndGainForMat !"), regionOnly, saved, chosen))
        return;
    if (regionOnly) {
        TextDisplay(saved ? QStringLiteral("\n--->  OK :   Saved ROI  :     %1\n").arg(chosen)
                          : QStringLiteral("ROI of image file not saved !"));
        return;
    }
    if (!saved)
        return;
    // For a single file the chosen name becomes the loaded one, so the next save without dialog
    // writes there. A stream keeps its own name, and a saved region never gets this far because it
    // holds only part of the image.
    if (openedStream->IsFileLoaded()) {
        openedStream->fileName = chosen;
        setWindowTitle(QFileInfo(chosen).fileName());
        TextDisplay(QStringLiteral("--->  OK :   Saved-Reloaded  :    %1\n").arg(chosen));
    } else {
        TextDisplay(QStringLiteral("--->  OK :   Image saved as :   %1").arg(chosen));
    }
}

// Writes over the loaded image file only: a stream's name is a video or the
// name of a list, not an image to overwrite.
void MainWindow::on_actionSaveWithoutDialog_Image_triggered()
{
    if (!openedStream->IsFileLoaded()) {
        TextDisplay(QStringLiteral("ERROR :  load a single image !"));
        return;
    }
    const QString suffix = QFileInfo(openedStream->fileName).suffix().toLower();
    // The same test as in ProposedSaveName, so the Save As opened here proposes a png name.
    if (openedStream->currentImage.depth() == CV_16U && (suffix == QLatin1String("jpg") || suffix == QLatin1String("bmp"))) {
        TextDisplay(QStringLiteral("\n--->  INFO :   jpg and bmp are for 8 bits format !"));
        on_actionSave_a_file_triggered();
        return;
    }
    cv::Mat image;
    if (!ImageToSave(image, QStringLiteral("Save with viewer levels ?"), QStringLiteral("ERROR :  in ApplyOffsetAndGainForMat !")))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    if (SaveMatToFile(image, openedStream->fileName, openedStream->FitsOrientation))
        TextDisplay(QStringLiteral("---> OK :  File saved !"));
    else
        TextDisplay(QStringLiteral("ERROR :   while file saving"));
    QApplication::restoreOverrideCursor();
}

// Leaves the loaded name and the window title alone, so a later save without dialog still goes to
// the original file.
void MainWindow::SaveFileCopy_Dialog()
{
    bool regionOnly = false, saved = false;
    QString chosen;
    if (!SaveImageOrRegion_Dialog(QStringLiteral("Save with Viewer levels ?"),
                                  QStringLiteral("ERROR : in ApplyOffsetAndGainForMat !"), regionOnly, saved, chosen))
        return;
    if (regionOnly)
        TextDisplay(saved ? QStringLiteral("---> OK :   ROI saved as :    %1").arg(chosen)
                          : QStringLiteral("Error #1 :   ROI of image not saved !"));
    else if (saved)
        TextDisplay(QStringLiteral("---> OK :   Image copy saved as :    %1").arg(chosen));
}
