// The dark (or offset) and flat frames of a loaded stream, and the dialogs
// that ask for an image matching a given format.
#include "app/MainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "app/Messages.h"
#include "calculate/Calculate_Calibration.h"
#include "io/ImageHeader.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Visu.h"

namespace {
// The two labels double as the state: the methods below treat a frame as applied when its label
// reads anything but this text. The labels must therefore hold exactly this string whenever no
// dark or flat is in use.
const QString kNotApplied = QStringLiteral("------");
const QString kCalibrationFilter = QStringLiteral(
    "File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg) ;; PNG (*.png) ;; TIFF (*.tif *.tiff) ;; "
    "FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) ");

// What sets the two format dialogs apart in CheckLoadedFrame. sameType also decides how its
// argument "wanted" is read, as a full OpenCV type code or as a plain channel count.
struct FormatTest {
    bool sameType;  // type code, else channel count only
    // Heads the box for a size mismatch as well, while the text below serves the format mismatch
    // alone.
    QString title;
    QString mismatch;
};
}  // namespace

// Resets label, image and file name together, since the label is what other methods test. The
// current image is left as it is: pixels already calibrated stay so until the caller reads the
// frame again.
void MainWindow::SetInfoNoDark()
{
    ui->label_usedark->setText(kNotApplied);
    openedStream->darkImage.release();
    openedStream->darkFileName.clear();
}

void MainWindow::SetInfoNoFlat()
{
    ui->label_useflat->setText(kNotApplied);
    openedStream->flatImage.release();
    openedStream->flatFileName.clear();
}

void MainWindow::on_actionLoad_a_Dark_triggered()
{
    LoadCalibrationFrame(true);
}

void MainWindow::on_actionLoad_Flat_triggered()
{
    LoadCalibrationFrame(false);
}

// Loads a dark or a flat and applies it to the frame on display, always in the order dark, then
// flat. With dark D and flat F in use and a new dark E chosen, the raw frame is read again, E is
// subtracted, and the result is divided by F.
void MainWindow::LoadCalibrationFrame(bool dark)
{
    TextDisplayClear();
    // The player has to stand still, because the frame at the current position is read and changed
    // in place below.
    StopPlayerIfActive();
    if (openedStream->registered) {
        TextDisplay(QStringLiteral("ERROR :  not allowed after ANALYZE done !"));
        return;
    }
    if (!openedStream->IsStreamLoaded()) {
        ShowMessageBoxAt(this, QStringLiteral(" Selection error "),
                         dark ? QStringLiteral(" Load video or files before Dark !")
                              : QStringLiteral(" Load Video or files before Flat ! "));
        return;
    }
    // A reference, not a copy: the calibration calls below write straight into the stream's
    // current image.
    cv::Mat& current = openedStream->currentImage;
    cv::Mat loaded;
    QString name;
    if (!LoadSameChannelsAndSizeFrame_Dialog(this, current.channels(), cv::Size(current.cols, current.rows), loaded,
                                             name)) {
        QApplication::restoreOverrideCursor();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();

    // Taken before any label is reset below, so both flags describe the state in which the frame
    // on display was calibrated.
    const bool darkApplied = ui->label_usedark->text() != kNotApplied;
    const bool flatApplied = ui->label_useflat->text() != kNotApplied;
    if (darkApplied || flatApplied) {
        // Back to the raw frame, so that nothing is calibrated twice.
        unsigned streamIndex = 0;
        // The player position is first turned into an index in the stream, which is what the frame
        // reader takes. A failure of either step returns before anything is unloaded, so the
        // former dark, flat and labels stay in force.
        if (!openedStream->GetStreamPosition_FromPosition(unsigned(openedStream->position), streamIndex) ||
            !openedStream->GetOneFrameFromStream(streamIndex, current)) {
            TextDisplayClear();
            TextDisplay(dark ? QStringLiteral("ERROR #1  : in Dark   GetOneFrameFromStream() ! ")
                             : QStringLiteral("ERROR #1  : in Flat   GetOneFrameFromStream() ! "));
            QApplication::restoreOverrideCursor();
            return;
        }
    }
    if (dark) {
        if (darkApplied) {
            TextDisplay(QStringLiteral("--->  OK :   previous Dark Offset unloaded !"));
            SetInfoNoDark();
        }
        // The dialog compared channels and size but not depth, so the dark may still differ in
        // depth from the frame. This has to come before the dark is stored, because the stored
        // image is the one subtracted.
        Calculate::Depth_MatchReference(current, loaded);
        openedStream->darkImage = loaded;
        Calculate::Dark_Subtract(current, openedStream->darkImage, current);
        // The frame was read again as raw, which also took the flat away, so the flat still in use
        // is applied once more.
        if (flatApplied)
            Calculate::Flat_Divide(current, openedStream->flatImage, current);
    } else {
        if (flatApplied) {
            TextDisplay(QStringLiteral("--->  OK :   previous Flat unloaded !"));
            SetInfoNoFlat();
        }
        openedStream->flatImage = loaded;
        // Same reason as in the dark branch, but the dark has to come off before the new flat
        // divides.
        if (darkApplied)
            Calculate::Dark_Subtract(current, openedStream->darkImage, current);
        Calculate::Flat_Divide(current, openedStream->flatImage, current);
    }
    viewer->DisplayWithViewerLevels_Mat(current, true, true);
    if (dark) {
        // Set last, once the frame is stored and applied, because from here on the label reports
        // it as in use.
        ui->label_usedark->setText(QStringLiteral("Dark_Offset"));
        TextDisplay(QStringLiteral("--->  Dark_Offset is :   %1").arg(name));
        openedStream->darkFileName = name;
    } else {
        ui->label_useflat->setText(QStringLiteral("with FLAT"));
        TextDisplay(QStringLiteral("--->  Flat-field is :   %1").arg(name));
        openedStream->flatFileName = name;
    }
    QApplication::restoreOverrideCursor();
    QApplication::processEvents();
}

// Drops whichever of the two frames is in use, then reads the current frame again, since its
// pixels were calibrated in place and cannot be turned back. With neither in use the display is
// left alone.
void MainWindow::on_actionUnload_Dark_Flat_triggered()
{
    StopPlayerIfActive();
    bool unloaded = false;
    if (ui->label_usedark->text() != kNotApplied) {
        TextDisplay(QStringLiteral("--->  OK :  Offset or Dark unloaded"));
        SetInfoNoDark();
        unloaded = true;
    }
    if (ui->label_useflat->text() != kNotApplied) {
        TextDisplay(QStringLiteral("--->  OK :  Flat unloaded"));
        SetInfoNoFlat();
        unloaded = true;
    }
    if (!unloaded)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    GetDisplayOneFrameOfOpenedStream(unsigned(openedStream->position));
    QApplication::restoreOverrideCursor();
}

namespace {
// The checks both format dialogs make on the image read; the box of the
// first that fails.
bool CheckLoadedFrame(QWidget* asker, cv::Mat& loaded, const FormatTest& test, int wanted, cv::Size size)
{
    // Must come first: an empty image has no type or size worth comparing.
    if (loaded.empty()) {
        ShowMessageBoxAt(asker, QStringLiteral(" Error "), QStringLiteral(" File not loaded ! "));
        return false;
    }
    if (!loaded.isContinuous()) {
        ShowMessageBoxAt(asker, QStringLiteral(" Error "), QStringLiteral(" File not continuous ! "));
        // A refused image is released, here and in the tests below, so the caller is left with an
        // empty one.
        loaded.release();
        return false;
    }
    // Two mono images of 8 and 16 bits both have 1 channel and pass the channel test, but their
    // type codes, 0 and 2, differ, so the type test refuses them.
    if ((test.sameType ? loaded.type() : loaded.channels()) != wanted) {
        ShowMessageBoxAt(asker, test.title, test.mismatch);
        loaded.release();
        return false;
    }
    if (loaded.cols != size.width || loaded.rows != size.height) {
        ShowMessageBoxAt(asker, test.title, QStringLiteral(" Not same size ! \n\n Width x Height "));
        loaded.release();
        return false;
    }
    return true;
}
}  // namespace

bool MainWindow::LoadSameChannelsAndSizeFrame_Dialog(QWidget* asker, int channels, cv::Size size, cv::Mat& matLoaded,
                                                     QString& filename)
{
    const QString name = QFileDialog::getOpenFileName(MessageBox_Owner(asker), QStringLiteral("Open a file"),
                                                      DialogStartFolder(), kCalibrationFilter);
    QString reason;
    // A cancelled dialog gives an empty name, and the test stops before any read. The line with
    // the reason is written for an existing file that could not be read, the general line in
    // either case.
    if (name.isEmpty() || !GetMatFromOneFileFromDisk(matLoaded, name, 1, 1.0, &reason)) {
        if (!name.isEmpty() && QFileInfo::exists(name))
            TextDisplay(ImageFile_RefusalLine(name, reason));
        TextDisplay(QStringLiteral("File not loaded !"));
        return false;
    }
    const FormatTest test{false, QStringLiteral(" File compatibility !"), QStringLiteral(" Number of Channels ! \n\n RGB <> Mono ")};
    if (!CheckLoadedFrame(asker, matLoaded, test, channels, size))
        return false;
    // Set on success alone, so a caller's name survives a cancelled or refused choice.
    filename = name;
    return true;
}

// The stricter of the two dialogs: depth has to match along with channels and size. It reads
// through the opened stream and reports a failed read without a reason.
bool MainWindow::LoadSameTypeAndSizeFrame_Dialog(QWidget* asker, int type, cv::Size size, cv::Mat& matLoaded,
                                                 QString& filename)
{
    const QString name = QFileDialog::getOpenFileName(MessageBox_Owner(asker), QStringLiteral("Open a file"),
                                                      DialogStartFolder(), kCalibrationFilter);
    if (name.isEmpty() || !openedStream->GetFrameFromOneFileFromDisk(matLoaded, name, false)) {
        TextDisplay(QStringLiteral("File not loaded !"));
        return false;
    }
    const FormatTest test{true, QStringLiteral(" File compatibility "), QStringLiteral(" Not same type ! \n\n 8-16 bits or channels ")};
    if (!CheckLoadedFrame(asker, matLoaded, test, type, size))
        return false;
    filename = name;
    return true;
}
