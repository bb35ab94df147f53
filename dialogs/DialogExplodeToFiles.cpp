/*
 * Writes a chosen range of frames from a video or a list of image files into a new numbered folder
 * beside the source, with optional crop, resize, calibration, levels and colour split. SaveFiles
 * refuses a second start and puts a guard around ExportFrames, which checks the options, creates
 * the folders and then runs the frame loop. The loop handles events once per exported frame, so
 * Exit can set closeRequested; the loop then ends and the guard's callback closes the dialog. Once
 * the wait cursor is set and the player disabled, each way out has to pass through EndOfExport
 * once.
 */
#include "dialogs/DialogExplodeToFiles.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <exception>
#include <vector>

#include "app/MainWindow.h"
#include "dialogs/ExportDialogSteps.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/ToolRegion.h"
#include "app/widgets/WindowFrame.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Roi.h"
#include "io/ExportCalibration.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_DialogExplodeToFiles.h"
#include "view/Scene.h"
#include "view/Visu.h"
#include "app/widgets/ScreenPlacement.h"

namespace {
// The limits hold for the written size, after crop and resize.
constexpr int kMinSide = 3;
constexpr int kMaxSide = 30000;
// Needed beside the side limit: 30000 x 30000 passes that one but makes 900 million pixels.
constexpr double kMaxPixels = 250000000.0;

// The side times the factor, truncated. The factor is a three-decimal value
// whose binary form may fall just short (0.29 x 100 = 28.999...).
int ScaledSide(int side, double factor)
{
    // The small addition lifts 28.999... to 29 but is far too small to round up a real fraction:
    // 101 x 0.5 = 50.5 still gives 50.
    return int(double(side) * factor + 1e-9);
}
}  // namespace

DialogExplodeToFiles::DialogExplodeToFiles(MainWindow* parent, int frameCount, int channels)
    : QDialog(parent), mainWindow(parent), form(new Ui::DialogExplodeToFiles)
{
    // Closing deletes the dialog, which is why CancelMethod must not close it while the export
    // loop is running.
    setAttribute(Qt::WA_DeleteOnClose);
    form->setupUi(this);
    ExportDialog_Open(this, mainWindow, QStringLiteral(" Export to Files "));

    form->checkBox_splitColors->setChecked(false);
    // One channel has nothing to split; the box stays unchecked and disabled, so ExportFrames
    // reads it as false.
    if (channels == 1)
        form->checkBox_splitColors->setEnabled(false);

    OpenedStream* stream = mainWindow->GetOpenedStream();
    form->comboBox_format->addItems({QStringLiteral(".png"), QStringLiteral(".tif"), QStringLiteral(".fit"),
                                     QStringLiteral(".jpg"), QStringLiteral(".bmp")});
    // A FITS source proposes .fit, any other source .png; the text must match an entry added above
    // to be selected.
    form->comboBox_format->setCurrentText(IsFitsFile(stream->fileName) ? QStringLiteral(".fit") : QStringLiteral(".png"));

    ExportDialog_SetFrameRange(form->spinBox_min, form->spinBox_max, form->label_images, frameCount);
    form->label_images->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    framesCount = frameCount;
    // An empty rectangle means no crop: ExportFrames tests its area as well as roiUsed.
    roi = cv::Rect();

    ExportDialog_Greet(mainWindow, stream,
                       {QStringLiteral("Method :  Export to files"),
                        QStringLiteral("--->  You can also create ( rename ) a new List of Files !"),
                        QStringLiteral("--->  Dark and Flat must be loaded before the method !"),
                        QStringLiteral("--->  For Binning see the specific Export method.")});

    // SIGNAL and SLOT are matched as text at run time. Renaming a slot still compiles, but the
    // button then does nothing.
    connect(form->pushButton, SIGNAL(clicked()), this, SLOT(SaveFiles()));
    connect(form->checkBox_useROI, SIGNAL(released()), this, SLOT(TestROI()));
    connect(form->pushButton_Cancel, SIGNAL(clicked()), this, SLOT(CancelMethod()));
}

DialogExplodeToFiles::~DialogExplodeToFiles()
{
    delete form;
}

// No key closes the dialog or presses a button: Exit is the way out.
void DialogExplodeToFiles::keyPressEvent(QKeyEvent*) {}

void DialogExplodeToFiles::TestROI()
{
    ToolRegion_ExportCheckBox(mainWindow, form->checkBox_useROI, roi, roiUsed);
}

void DialogExplodeToFiles::CancelMethod()
{
    // Only a flag is set, because close() would have the object deleted whose loop is still on the
    // stack.
    if (exporting) {
        // The export stops at its next frame and the dialog closes after it.
        closeRequested = true;
        return;
    }
    ExportDialog_Release(mainWindow);
    close();
}

void DialogExplodeToFiles::SaveFiles()
{
    // A second Process while the loop runs is refused; Exit stays usable and
    // stops the loop, the dialog closing after it.
    if (exporting)
        return;
    // The guard lives as long as this function, so it covers each return of ExportFrames. Its
    // callback counts on exporting being false again, or CancelMethod would only set the flag once
    // more.
    LongLoopGuard loop(this, exporting, [this]() {
        if (closeRequested)
            CancelMethod();
    }, {form->pushButton_Cancel});
    ExportFrames();
}

// p counts from 0, while the spin boxes count from 1.
bool DialogExplodeToFiles::IsSelected(unsigned p) const
{
    return ExportDialog_IsSelected(mainWindow->GetOpenedStream(), form->checkBox_onlySelected->isChecked(), p);
}

// Undoes the wait cursor and the disabled player set before the loop. A second call would pop a
// cursor that belongs to other code.
void DialogExplodeToFiles::EndOfExport()
{
    QApplication::restoreOverrideCursor();
    mainWindow->SetPlayerEnabled(true);
}

// On failure this has already logged the error and ended the export, so the caller must just
// return and not call EndOfExport again.
bool DialogExplodeToFiles::SaveOne(const cv::Mat& image, const QString& path, const QString& error)
{
    if (SaveMatToFile(image, path, mainWindow->GetOpenedStream()->FitsOrientation))
        return true;
    mainWindow->TextDisplay(error);
    EndOfExport();
    return false;
}

void DialogExplodeToFiles::ExportFrames()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // The two boxes may be filled in either order: 20 and 5 export frames 5 to 20, which the loops
    // count as 4 to 19.
    const int first = std::min(form->spinBox_min->value(), form->spinBox_max->value());
    const int last = std::max(form->spinBox_min->value(), form->spinBox_max->value());
    const bool split = form->checkBox_splitColors->isChecked();
    const double factor = form->doubleSpinBox_Resize->value();

    // Counted in advance, so an empty choice ends here and the question can name the number of
    // frames.
    unsigned selected = 0;
    for (int p = first - 1; p <= last - 1; ++p)
        if (IsSelected(unsigned(p)))
            ++selected;
    if (selected == 0) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral("No files to process \nSee options !"), QMessageBox::Warning);
        return;
    }

    QMessageBox question(this);
    question.setIcon(QMessageBox::Question);
    WindowFrame_Set(&question, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    question.setInformativeText(QStringLiteral("Save %1 file(s) ?").arg(selected));
    question.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
    question.setDefaultButton(QMessageBox::Save);
    // Nothing has been written to the disk up to here, so a refusal leaves no empty folder.
    if (question.exec() != QMessageBox::Save)
        return;

    const QString root = QFileInfo(stream->fileName).absolutePath() + QStringLiteral("/");
    // Takes the first free number: with Exported_1 and Exported_2 present the new folder is
    // Exported_3, so earlier exports are not overwritten.
    int counter = 1;
    QString folder = root + QStringLiteral("Exported_%1/").arg(counter);
    while (QDir(folder).exists())
        folder = root + QStringLiteral("Exported_%1/").arg(++counter);
    if (!QDir().mkdir(folder)) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" Sub-directory not created ! "), QMessageBox::Critical);
        return;
    }
    outputFolder = folder;
    if (!QFileInfo(folder).isWritable()) {
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" Output Directory not writable ! "), QMessageBox::Critical);
        return;
    }
    // Made before the first frame is read, as saving a plane expects its folder to exist.
    if (split) {
        const QStringList subFolders = {QStringLiteral("Red/"), QStringLiteral("Green/"), QStringLiteral("Blue/")};
        const QStringList failures = {QStringLiteral(" Sub-directory Red not created ! "),
                                      QStringLiteral(" Sub-directory Green not created ! "),
                                      QStringLiteral(" Sub-directory Blue not created ! ")};
        for (int c = 0; c < subFolders.size(); ++c) {
            if (!QDir().mkdir(folder + subFolders[c])) {
                mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), failures[c], QMessageBox::Critical);
                return;
            }
        }
    }

    const bool cropped = roiUsed && roi.area() != 0;
    // The current image stands for the whole stream: the output size and the calibration frames
    // are worked out from it once.
    const cv::Mat& current = stream->currentImage;
    const cv::Size base = cropped ? roi.size() : current.size();
    // A 1920 x 1080 base with factor 0.5 gives 960 x 540.
    const int width = ScaledSide(base.width, factor);
    const int height = ScaledSide(base.height, factor);
    if (width < kMinSide || height < kMinSide || width > kMaxSide || height > kMaxSide
        || Calculate::Size_Exceeds(width, height, kMaxPixels)) {
        mainWindow->TextDisplayMsgBasic(
            this, QStringLiteral(" Information "),
            QStringLiteral("Each image is too small or too large !\n---> Modify Resize factor or Roi"),
            QMessageBox::Information);
        mainWindow->SetPlayerEnabled(true);
        return;
    }
    // One size for the whole export; a list file of another size is stretched to it by the resize
    // below.
    const cv::Size outSize(width, height);

    // From here on a return without EndOfExport would leave the wait cursor on and the player
    // disabled.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mainWindow->SetPlayerEnabled(false);
    QApplication::processEvents();

    try {
        // Calibration frames that fit the stream's frames, made once.
        const cv::Mat dark =
            ExportCalibration_Prepare(stream->darkImage, current, current.depth(), cropped, roi, outSize);
        const cv::Mat flat =
            ExportCalibration_Prepare(stream->flatImage, current, current.depth(), cropped, roi, outSize);
        const bool video = stream->IsAVILoaded() || stream->IsSERLoaded();
        const QString videoBase = QFileInfo(stream->fileName).baseName();
        const QString extension = form->comboBox_format->currentText();
        Visu* visu = mainWindow->GetVisu();
        unsigned saved = 0;

        for (int p = first - 1; p <= last - 1; ++p) {
            if (!IsSelected(unsigned(p)))
                continue;
            cv::Mat frame;
            QString baseName = videoBase;
            bool read = false;
            if (video) {
                read = stream->GetOneFrameFromStream(unsigned(p), frame);
            } else {
                QString frameFile;
                // The file name is fetched only after the frame has been read, because && stops at
                // the first failure.
                read = stream->GetOneFrameFromFilesList(unsigned(p), frame) && stream->GetFileNameOfFrame(p, frameFile);
                // baseName stops at the first dot, so a.1.png and a.2.png both give "a"; the frame
                // number added later keeps their files apart.
                baseName = QFileInfo(frameFile).baseName();
            }
            // One unreadable frame ends the whole export, and files already written stay. The
            // message counts from 1 like the spin boxes.
            if (!read || frame.empty()) {
                mainWindow->TextDisplay(QStringLiteral("ERROR :   reading image :  %1").arg(p + 1));
                EndOfExport();
                return;
            }
            // The clone gives the crop its own memory instead of a view into the full frame. A
            // rectangle that does not fit the frame makes OpenCV throw, which the catch below
            // handles.
            if (cropped)
                frame = frame(roi).clone();
            cv::Mat resized;
            cv::resize(frame, resized, outSize, 0, 0, cv::INTER_LINEAR);
            // Comes after the resize, since dark and flat were made at the output size, and before
            // the levels, so these act on calibrated pixels.
            ExportCalibration_Apply(resized, dark, flat);
            // The levels are read again for each frame, and only when the viewer is not in its
            // default state and the box is checked.
            if (!visu->IsViewerInDefaultState() && form->checkBox_applyLevels->isChecked()) {
                int blackLevel = 0;
                double gain = 1.0;
                visu->GetLevelsOfSpinBoxes(blackLevel, gain);
                if (!Calculate::ApplyOffsetGain(resized, resized, blackLevel, gain, visu->WantInverted())) {
                    EndOfExport();
                    mainWindow->TextDisplay(QStringLiteral("ERROR :  in ApplyOffsetAndGainForMat !"));
                    return;
                }
            }
            // Lets a click on Exit arrive. The flag is tested straight afterwards, so the current
            // frame is dropped before anything of it is written.
            QApplication::processEvents();
            if (closeRequested) {
                EndOfExport();
                return;
            }
            // Counts from 0: the first frame of night.ser becomes night_0.png.
            const QString number = QString::number(p);
            if (!split) {
                if (!SaveOne(resized, folder + baseName + QStringLiteral("_") + number + extension,
                             QStringLiteral("ERROR #1:  Writing error   File not saved !")))
                    return;
                ++saved;
                continue;
            }
            std::vector<cv::Mat> planes;
            cv::split(resized, planes);
            // Makes planes 0 to 2 exist whatever the frame holds: missing ones become empty
            // matrices and a fourth is dropped.
            planes.resize(3);
            // The rows follow the order of OpenCV's planes, blue, green, red, because c indexes
            // both. Moving a row would put a plane into the wrong folder.
            const struct {
                const char* folder;
                const char* tag;
                QString error;
            } colours[] = {
                {"Blue/", "_B", QStringLiteral("ERROR :  Writing error   channel Blue not saved !")},
                {"Green/", "_G", QStringLiteral("ERROR :  Writing error   channel Green not saved !")},
                {"Red/", "_R", QStringLiteral("ERROR :  Writing error   channel Red not saved !")},
            };
            for (int c = 0; c < 3; ++c) {
                // For frame 0 of night.ser the red plane goes to Red/night_R0.png.
                const QString name = folder + QLatin1String(colours[c].folder) + baseName + QLatin1String(colours[c].tag) +
                                     number + extension;
                if (!SaveOne(planes[c], name, colours[c].error))
                    return;
            }
            // Counts files, not frames, so the closing message divides by 3: 12 files are shown as
            // 4 x 3 RGB.
            saved += 3;
        }

        if (cropped)
            mainWindow->TextDisplay(QStringLiteral("CROP ROI size is :  %1  x %2").arg(roi.width).arg(roi.height));
        mainWindow->TextDisplay(split ? QStringLiteral("Files saved :  %1  x  3 RGB").arg(saved / 3)
                                      : QStringLiteral("Files saved :  %1").arg(saved));
        // Called before the message box, so the normal cursor is back while the user has to answer
        // it.
        EndOfExport();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Ok "), QStringLiteral(" Conversion done ! "),
                                        QMessageBox::Information);
        mainWindow->TextDisplay(QStringLiteral("Output directory is :   %1").arg(folder));
    } catch (const std::exception&) {
        // OpenCV's exceptions derive from std::exception, so a failed crop, resize or split also
        // ends here with the cursor and player restored.
        EndOfExport();
        mainWindow->TextDisplay(QStringLiteral("Exception Error :  in  SaveFiles() !\n"));
    }
}
