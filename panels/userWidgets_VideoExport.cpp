// The video export and compaction panels: a range of the loaded video or
// file list written to a new SER or AVI file (exported frame by frame, or
// compacted by summing groups of frames). Neither changes the current image.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Roi.h"
#include "io/FileNames.h"
#include "io/OpenedStream.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const char* const kExportSpinStyle = "background-color: rgb(255, 255, 255);";

// Frame numbers in the panels count from 1. For 500 frames the range is 1 to 500. With a count of
// 0 the range is still 1 to 1, and the spin box brings a value of 0 up to 1.
QSpinBox* VideoExport_FrameBox(int frames, int value, int height)
{
    auto* box = new QSpinBox;
    box->setFixedSize(60, height);
    box->setStyleSheet(QLatin1String(kExportSpinStyle));
    box->setRange(1, std::max(frames, 1));
    box->setValue(value);
    box->setKeyboardTracking(true);
    return box;
}

// The box is made without a parent. The layout it is added to later gives it one, which then owns
// and deletes it.
QGroupBox* VideoExport_Box(const QString& title, const char* style)
{
    auto* box = new QGroupBox(title);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

// A Yes / No question with its text as the informative text, at (580, 190).
bool VideoExport_Ask(QWidget* asker, const QString& title, const QString& informative, bool defaultYes)
{
    return AskYes(asker, {title, QString(), informative, QMessageBox::No, defaultYes, QPoint(580, 190)});
}

// The main window's dark or flat when it fits the frames; otherwise none,
// with one warning line when one is held but cannot be applied.
cv::Mat VideoExport_Calibration(const cv::Mat& image, const cv::Mat& current, const QString& what,
                                std::vector<QString>& warnings)
{
    // No dark or flat held is the normal case and gives no warning, unlike one that is held but
    // does not fit.
    if (image.empty())
        return cv::Mat();
    // Size and channel count decide. The Mat returned shares its pixels with the main window's
    // image, so the caller must treat it as read only.
    if (image.size() == current.size() && image.channels() == current.channels())
        return image;
    // A one-channel dark with three-channel frames ends here, for example. The line is collected
    // and not shown at once, because VideoExport_Report prints it after the writer's own lines.
    warnings.push_back(QStringLiteral("Warning :   %1 not applied : size or channels differ from the frames !").arg(what));
    return cv::Mat();
}

// The output path in the loaded source's folder: empty after the user was
// told the name is refused or already used.
QString VideoExport_Path(MainWindow* mainWindow, QWidget* asker, const QString& text, int format,
                         const QString& existsLine)
{
    // Blanks at both ends are dropped before the check, so the name tested is the one used for the
    // file.
    const QString name = text.trimmed();
    if (!FileNameText_IsValid(name)) {
        mainWindow->TextDisplayMsgBasic(asker, QStringLiteral(" User Error "),
                                        QStringLiteral(" Characters not allowed in filename ! "), QMessageBox::Warning);
        return QString();
    }
    // The folder is taken from the loaded source. The user chooses a name only, not a place.
    const QString folder = QFileInfo(mainWindow->GetOpenedStream()->fileName).absolutePath();
    // The extension is added to the name and replaces nothing: "a.b" becomes "a.b.ser". Format 0
    // is SER and any other index AVI, in the order in which VideoExport_BuildFrame fills the list.
    const QString path = folder + QLatin1Char('/') + name + (format == 0 ? QStringLiteral(".ser") : QStringLiteral(".avi"));
    // Tested with the extension on, so a name used for a .ser file is still free for an .avi one.
    // An existing file stops the run here, before a writer is called.
    if (QFileInfo::exists(path)) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(existsLine);
        return QString();
    }
    return path;
}

// What the export and compaction panels share: the window, the Process and
// Exit column, the range of frames, the fixed colour box and the output box.
struct VideoExport_Frame {
    // Holds the widgets the two panels still have to place or connect. Controls whose values are
    // read when Process is clicked are kept in the panel's own fields instead, since this struct
    // is gone once the panel is built.
    QPushButton* process = nullptr;
    QPushButton* exitButton = nullptr;
    QGroupBox* buttons = nullptr;
    QGroupBox* range = nullptr;
    QCheckBox* debayer = nullptr;
    QGroupBox* output = nullptr;
};

// First of three steps: this makes the shared widgets, the caller then makes its own, including
// exportCrop, and VideoExport_Finish lays all of them out and connects them. The widgets have no
// place in the panel until that last step.
VideoExport_Frame VideoExport_BuildFrame(userWidgets* panel, const QString& title, int height, const char* boxStyle,
                                         int buttonSpacing, const QString& rangeTitle, int spinHeight,
                                         const QString& outputTitle, const QString& nameSuffix)
{
    OpenedStream* stream = panel->mainWindow->GetOpenedStream();
    const int frames = static_cast<int>(stream->framesCount);
    panel->setWindowTitle(title);
    panel->setFixedSize(415, height);
    ScreenPlacement_Move(panel, QPoint(900, 190));
    panel->setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));

    VideoExport_Frame f;
    f.buttons = VideoExport_Box(QString(), boxStyle);
    f.buttons->setMaximumWidth(160);
    f.process = new StandardButton(QStringLiteral("Process"), 55, 20);
    f.exitButton = new StandardButton(QStringLiteral("Exit"), 55, 20);
    auto* buttonLayout = new QVBoxLayout(f.buttons);
    buttonLayout->addWidget(f.process);
    buttonLayout->addWidget(f.exitButton);
    // The space below the two buttons makes the column taller and keeps them near its top. Each
    // panel passes its own amount.
    buttonLayout->addSpacing(buttonSpacing);

    f.range = VideoExport_Box(rangeTitle, boxStyle);
    panel->exportFirst = VideoExport_FrameBox(frames, 1, spinHeight);
    // The last box starts at the frame count, so the whole source is chosen until the user narrows
    // it.
    panel->exportLast = VideoExport_FrameBox(frames, frames, spinHeight);
    auto* rangeLayout = new QHBoxLayout(f.range);
    rangeLayout->addWidget(panel->exportFirst);
    rangeLayout->addWidget(new QLabel(QStringLiteral("   ------->   ")));
    rangeLayout->addWidget(panel->exportLast);
    rangeLayout->addStretch();

    f.debayer = new ClassQCheckBox(QStringLiteral(" Debayer or Raw : as displayed "));
    // Checked and disabled: it only informs the user. Neither calculate method reads it.
    f.debayer->setChecked(true);
    f.debayer->setEnabled(false);

    f.output = VideoExport_Box(outputTitle, boxStyle);
    // baseName() stops at the first dot, so "moon.part1.ser" suggests "moon" plus the suffix. The
    // suffix also keeps the suggested name apart from the source's own.
    panel->exportName = new QLineEdit(QFileInfo(stream->fileName).baseName() + nameSuffix);
    panel->exportName->setMaximumWidth(375);
    panel->exportName->setStyleSheet(QStringLiteral("color: blue; background-color: white"));
    panel->exportFormat = new ClassQComboBox;
    // The order matters: the calculate methods take index 1 as AVI, and VideoExport_Path takes
    // index 0 as SER. A new format must keep these two indices or change all those tests.
    panel->exportFormat->addItem(QStringLiteral("  SER"));
    panel->exportFormat->addItem(QStringLiteral("  AVI"));
    panel->exportFormat->setCurrentIndex(0);
    auto* outputLayout = new QHBoxLayout(f.output);
    outputLayout->addWidget(panel->exportName);
    outputLayout->addWidget(panel->exportFormat);

    // A new panel starts without a crop, whatever an earlier one left in these fields.
    panel->cropFlag = false;
    panel->cropRect = cv::Rect();
    return f;
}

// The factor box of either panel.
QDoubleSpinBox* VideoExport_FactorBox(int width, int height, int decimals, double minimum, double maximum)
{
    auto* box = new QDoubleSpinBox;
    box->setFixedSize(width, height);
    box->setStyleSheet(QLatin1String(kExportSpinStyle));
    // A QDoubleSpinBox rounds its limits to its decimals. The compaction panel's minimum of 0.0001
    // needs at least four: with two it would round to 0, and the 1.0 / factor in
    // CompactVideoCalculate could divide by zero.
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(0.1);
    // 1.0 is neutral in both panels: no resize for the export, and levels left as they are for the
    // compaction.
    box->setValue(1.0);
    box->setKeyboardTracking(true);
    return box;
}

// After a writer ran: the calibration warnings, then the output line and
// box, or the error line. outputFormat takes the path and the count.
void VideoExport_Report(MainWindow* mainWindow, QWidget* asker, const std::vector<QString>& warnings, unsigned written,
                        bool toAvi, const QString& outputFormat, const QString& path)
{
    // Warnings come first and are shown even when the writer failed.
    for (const QString& line : warnings)
        mainWindow->TextDisplay(line);
    // The writer's count is the only sign of success used here: 0 means that no file was made.
    if (written > 0) {
        // The two-string form of arg() fills %1 and %2 in one pass. With two chained calls, a path
        // that itself holds "%1" or "%2" would be changed by the second one.
        mainWindow->TextDisplay(outputFormat.arg(path, QString::number(written)));
        mainWindow->TextDisplayMsgBasic(
            asker, QStringLiteral(" Information "),
            toAvi ? QStringLiteral(" AVI file done ! ") : QStringLiteral(" SER file done ! "));
    } else {
        mainWindow->TextDisplay(toAvi ? QStringLiteral("ERROR creating file .avi") : QStringLiteral("ERROR creating file .ser"));
    }
}

// The options column beside the buttons, the rows below (extra when there is
// one, then the output); the method's lines in a cleared log, then darkLine and
// flatLine when those images are loaded; Process runs calculate.
void VideoExport_Finish(userWidgets* panel, const VideoExport_Frame& f, QVBoxLayout* options, QWidget* extra,
                        const QStringList& lines, const QString& darkLine, const QString& flatLine,
                        void (userWidgets::*calculate)())
{
    // Nested layouts: options and buttons side by side on top, then the full-width rows. Setting
    // the outer layout on the panel makes the panel the parent of the widgets in it, so they are
    // deleted with it.
    auto* top = new QHBoxLayout;
    top->addLayout(options);
    top->addWidget(f.buttons, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(top);
    // The export panel passes null here, as its resize box sits in the options column. The
    // compaction panel passes its factor box.
    if (extra)
        layout->addWidget(extra);
    layout->addWidget(f.output);

    MainWindow* mainWindow = panel->mainWindow;
    mainWindow->TextDisplayClear();
    for (const QString& line : lines)
        mainWindow->TextDisplay(line);
    const OpenedStream* stream = mainWindow->GetOpenedStream();
    // Tells only that an image is loaded. Whether it fits the frames is tested when Process runs,
    // in VideoExport_Calibration.
    if (!stream->darkImage.empty())
        mainWindow->TextDisplay(darkLine);
    if (!stream->flatImage.empty())
        mainWindow->TextDisplay(flatLine);

    // The slot is passed as a member pointer, so both panels share this wiring and differ only in
    // the method that Process calls.
    QObject::connect(f.process, &QPushButton::clicked, panel, calculate);
    // exportCrop must be set before this call. released comes from the user's action, after a
    // click has changed the box's state, so ROI_orNot can read isChecked(). A setChecked() in code
    // does not raise it.
    QObject::connect(panel->exportCrop, &QCheckBox::released, panel, &userWidgets::ROI_orNot);
    QObject::connect(f.exitButton, &QPushButton::clicked, panel, &userWidgets::Cancel);
}

}  // namespace

// Keeps cropFlag and cropRect in step with the crop box. Both calculate methods read these two
// fields and not the scene, so this is where a drawn ROI enters an export.
void userWidgets::ROI_orNot()
{
    if (!exportCrop)
        return;
    if (exportCrop->isChecked()) {
        cv::Rect roi;
        if (mainWindow->GetScene()->GetROI(roi) && roi.area() > 0) {
            // The rectangle is copied at this moment. Moving the ROI in the scene afterwards does
            // not change the crop until the box is used again.
            cropRect = roi;
            cropFlag = true;
        } else if (cropRect.area() > 0) {
            // The scene gives no ROI now, but a rectangle is still held, so it stays in use.
            // Unchecking the box empties cropRect, so after that a new check needs a ROI in the
            // scene.
            cropFlag = true;
        } else {
            // Nothing to crop with, so the box goes back to unchecked. Signals are blocked
            // meanwhile so that this correction is not announced as a change, and the earlier
            // blocking state is then put back.
            const bool blocked = exportCrop->blockSignals(true);
            exportCrop->setChecked(false);
            exportCrop->blockSignals(blocked);
            cropFlag = false;
            cropRect = cv::Rect();
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" User warning "),
                                            QStringLiteral(" Select a ROI and check after ! "), QMessageBox::Warning,
                                            QPoint(500, 190));
        }
    } else {
        cropFlag = false;
        cropRect = cv::Rect();
    }
}

// Adds the viewer levels, ROI, selected images and resize options to the shared frame. These
// controls only hold values: VideoToVideoCalculate reads them when Process is clicked.
void userWidgets::CreateGUI_VideoToVideo()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const char* boxStyle = "background-color: rgb(210, 210, 210)";
    const VideoExport_Frame f = VideoExport_BuildFrame(
        this, QStringLiteral(" Export to SER or AVI "), 360, boxStyle, 190, QStringLiteral(" Limit indices :   min  -->  max "),
        22, QStringLiteral("Output Filename and format "), QStringLiteral("_exported"));

    auto* info = new QLabel(QStringLiteral(" Images :   %1 ").arg(stream->framesCount));
    info->setStyleSheet(QStringLiteral("color: blue"));
    exportApplyViewer = new ClassQCheckBox(QStringLiteral(" Apply Offset and Gain as in the Viewer"));
    // Must exist before VideoExport_Finish, which connects it to ROI_orNot.
    exportCrop = new ClassQCheckBox(QStringLiteral(" with ROI Crop "));
    exportSelectedOnly = new ClassQCheckBox(QStringLiteral(" Only 'selected images' : see Player options"));
    auto* resize = VideoExport_Box(QStringLiteral(" Resize image factor :    0.1 --> 10.0 "), boxStyle);
    // The limits match the title of the box. The size of the result is tested later, since it also
    // depends on the image and the crop.
    exportFactor = VideoExport_FactorBox(60, 22, 3, 0.1, 10.0);
    auto* resizeLayout = new QHBoxLayout(resize);
    resizeLayout->addWidget(exportFactor);
    resizeLayout->addStretch();

    auto* options = new QVBoxLayout;
    options->addWidget(info);
    options->addWidget(f.range);
    options->addWidget(f.debayer);
    options->addWidget(exportApplyViewer);
    options->addWidget(exportCrop);
    options->addWidget(exportSelectedOnly);
    options->addWidget(resize);
    options->addStretch();
    VideoExport_Finish(this, f, options, nullptr,
                       {QStringLiteral("Method :  Export to AVI/SER "),
                        QStringLiteral("--->  Dark and Flat must be loaded before the method !")},
                       QStringLiteral("---> Info :  Dark image is loaded "),
                       QStringLiteral("---> Info :  Flat image is loaded "), &userWidgets::VideoToVideoCalculate);
}

// Checks run from cheap to final: name, format, frame count, output size, then the start question.
// Each one that fails returns before the wait cursor is set or the player disabled, so those
// returns have nothing to undo.
void userWidgets::VideoToVideoCalculate()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // A reference, not a copy. The size, depth and channels of this one image stand for those of
    // the frames in the tests below.
    const cv::Mat& current = stream->currentImage;
    const bool toAvi = exportFormat->currentIndex() == 1;
    try {
        mainWindow->TextDisplayClear();
        // A name the export refuses is refused before any question leads on to the export.
        const QString path = VideoExport_Path(mainWindow, this, exportName->text(), exportFormat->currentIndex(),
                                              QStringLiteral("`\nWARNING :   filename exists  -->  modify filename !"));
        // VideoExport_Path has already told the user why, so no message is needed here.
        if (path.isEmpty())
            return;
        // The question is asked only when all three tests before it hold: colour, 16 bits and AVI.
        // A No stops the export with a hint about SER, and a Yes carries on.
        if (current.channels() == 3 && current.depth() == CV_16U && toAvi &&
            !VideoExport_Ask(this, QStringLiteral(" Ouput 16 bits RGB to AVI "),
                             QStringLiteral("AVI 16 bits RGB is not implemented.\n\nConvert for 8 bits AVI ? \n"),
                             true)) {
            TextDisplay_MainWindow(QStringLiteral("TIP : SER file can contain 16 bits RGB images."));
            return;
        }
        int first = exportFirst->value();
        int last = exportLast->value();
        // Limits entered in the wrong order are accepted: 80 and 20 are used as 20 to 80. Only the
        // local values change, and the boxes still show what was typed.
        if (last < first)
            std::swap(first, last);
        unsigned count = 0;
        if (exportSelectedOnly->isChecked()) {
            // The boxes count from 1 and IsFrameChecked from 0, so a range of 5 to 8 tests frames
            // 4 to 7.
            for (int i = first - 1; i <= last - 1; ++i)
                if (stream->IsFrameChecked(static_cast<unsigned>(i)))
                    ++count;
        } else {
            // Both ends belong to the range: 5 to 8 gives 4 frames.
            count = static_cast<unsigned>(last - first + 1);
        }
        // Applies to the frames that will be written. A long range with a single selected image is
        // therefore refused as well.
        if (count < 2) {
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Information "),
                                            QStringLiteral(" Less than 2 images available \nSee options "));
            return;
        }
        std::vector<QString> warnings;
        // Compared with the full image and not the crop, so a dark taken at full frame size stays
        // usable when a ROI is set.
        const cv::Mat dark = VideoExport_Calibration(stream->darkImage, current, QStringLiteral("Dark"), warnings);
        const cv::Mat flat = VideoExport_Calibration(stream->flatImage, current, QStringLiteral("Flat"), warnings);

        // cropFlag alone is not enough: an empty rectangle would give a base size of 0 below.
        const bool crop = cropFlag && cropRect.area() > 0;
        const cv::Size base = crop ? cropRect.size() : current.size();
        const double factor = exportFactor->value();
        // The cast drops the fraction: a width of 1001 at factor 0.5 gives 500. The factor applies
        // to the cropped size when there is a crop.
        const int outWidth = static_cast<int>(base.width * factor);
        const int outHeight = static_cast<int>(base.height * factor);
        // Sides of 3 and of 30000 still pass the plain comparisons. A 25-pixel side at factor 0.1
        // gives 2 and is refused.
        if (outWidth > 30000 || outHeight > 30000 || Calculate::Size_Exceeds(outWidth, outHeight, 250000000.0) ||
            outWidth < 3 || outHeight < 3) {
            mainWindow->TextDisplayMsgBasic(
                this, QStringLiteral("Information !"),
                QStringLiteral("Output images too small or too large !\n---> Modify Resize factor or ROI"));
            return;
        }
        // No is the default answer, so pressing Enter by habit does not start a long run.
        if (!VideoExport_Ask(this, QStringLiteral(" Start process "),
                             QStringLiteral("Start %1 images conversion ?").arg(count), false))
            return;
        int blackLevel = 0;
        double gain = 1.0;
        Visu* viewer = mainWindow->GetVisu();
        // Fills blackLevel and gain from the viewer. They are read once, before the run, so one
        // pair of values serves the whole export.
        viewer->GetLevelsOfSpinBoxes(blackLevel, gain);
        const bool invert = viewer->WantInverted();
        // Levels count only when the user asked for them and the viewer has been changed from its
        // default state. The values are handed to the writer in either case, with this flag beside
        // them.
        const bool applyLevels = exportApplyViewer->isChecked() && !viewer->IsViewerInDefaultState();

        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The player stays off while the writer works on the stream, and each way out from here
        // on, normal or by exception, must switch it on again.
        mainWindow->SetPlayerEnabled(false);
        // first is passed counting from 1, unlike the index in the loop above. count is the number
        // of images to write, not the end of the range: 10 to 20 with 4 selected images passes
        // first 10 and count 4.
        const unsigned written =
            toAvi ? stream->VideoToVideo_WriteAVI(path, count, static_cast<unsigned>(first), crop, cropRect, applyLevels,
                                                  blackLevel, gain, invert, exportSelectedOnly->isChecked(), factor,
                                                  dark, flat)
                  : stream->VideoToVideo_WriteSER(path, count, static_cast<unsigned>(first), crop, cropRect, applyLevels,
                                                  blackLevel, gain, invert, exportSelectedOnly->isChecked(), factor,
                                                  dark, flat);
        mainWindow->SetPlayerEnabled(true);
        QApplication::restoreOverrideCursor();
        // After the writer's own lines, so they stay in view.
        VideoExport_Report(mainWindow, this, warnings, written, toAvi,
                           (toAvi ? QStringLiteral("Output AVI :   %1          images  %2\n")
                                  : QStringLiteral("Output SER :   %1          images  %2\n")),
                           path);
    } catch (const std::exception&) {
        // A throw before the wait cursor was set also ends here. That does no harm, as
        // restoreOverrideCursor does nothing when no override is active.
        QApplication::restoreOverrideCursor();
        mainWindow->SetPlayerEnabled(true);
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in VideoToVideoCalculate "),
                                        QMessageBox::Critical);
    }
}

// Adds the stack and factor controls to the shared frame. With a group of n, each n frames in a
// row give one output image, as a mean or a sum, and the factor then scales it.
void userWidgets::CreateGUI_CompactVideo()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const char* boxStyle = "background-color: rgb(215, 215, 215)";
    const VideoExport_Frame f = VideoExport_BuildFrame(
        this, QStringLiteral(" Compact :  Video or Sequence-List of Files --->  to SER/AVI "), 420, boxStyle, 250,
        QStringLiteral(" Images to process "), 24, QStringLiteral("Generic filename and format "),
        QStringLiteral("_compact_"));
    exportFormat->setFixedSize(55, 22);

    auto* info = new QLabel(QStringLiteral(" Number of  images :  %1     %2")
                                .arg(stream->framesCount)
                                .arg(stream->currentImage.depth() == CV_16U ? QStringLiteral("16 bits")
                                                                            : QStringLiteral("8 bits")));
    info->setStyleSheet(QStringLiteral("color: blue"));
    exportCrop = new ClassQCheckBox(QStringLiteral(" with ROI Crop     ( draw it then check here )"));

    auto* stack = VideoExport_Box(QStringLiteral("STACK IMAGES :   min = 2   -->   max = nb Images / 2 "), boxStyle);
    compactGroup = new QSpinBox;
    compactGroup->setFixedSize(60, 24);
    compactGroup->setStyleSheet(QLatin1String(kExportSpinStyle));
    // This range is fixed and does not follow the length of the video. The limit named in the
    // title is enforced in CompactVideoCalculate: with 100 frames a group of 50 gives 2 images and
    // passes, while 51 gives 1 and is refused.
    compactGroup->setRange(2, 1000);
    compactGroup->setSingleStep(1);
    compactGroup->setValue(2);
    compactGroup->setKeyboardTracking(true);
    auto* stackLabel = new QLabel(QStringLiteral("Each output image is a Mean or Sum of stacked images"));
    stackLabel->setMaximumWidth(320);
    compactMean = new ClassQCheckBox(QStringLiteral(" MEAN of stack    ( or SUM of stack ! ) "));
    compactMean->setChecked(true);
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->addWidget(compactGroup);
    stackLayout->addWidget(stackLabel);
    stackLayout->addWidget(compactMean);

    auto* factorBox = VideoExport_Box(QStringLiteral(" FACTOR :  to Multiply or Divide each stacked image"), boxStyle);
    exportFactor = VideoExport_FactorBox(82, 24, 5, 0.0001, 10000.0);
    // Unchecked means divide: the factor is then inverted before it reaches the writer.
    compactMultiply = new ClassQCheckBox(QStringLiteral("Multiply"));
    compactMultiply->setChecked(true);
    // Matters for SER output only, as the AVI writer is not given this choice.
    compact16 = new ClassQCheckBox(QStringLiteral("Always 16 bits output"));
    compact16->setChecked(true);
    auto* factorLayout = new QHBoxLayout(factorBox);
    factorLayout->addWidget(exportFactor);
    factorLayout->addWidget(compactMultiply);
    factorLayout->addWidget(compact16);

    auto* options = new QVBoxLayout;
    options->addWidget(info);
    options->addWidget(f.range);
    options->addWidget(f.debayer);
    options->addWidget(exportCrop);
    options->addWidget(stack);
    options->addStretch();
    // The factor box goes in as the extra row, so it takes the full width below the options and
    // the buttons.
    VideoExport_Finish(
        this, f, options, factorBox,
        {QStringLiteral("Method :  Compact a Video or a List of Files and export to SER/AVI "),
         QStringLiteral("--->  Dark and Flat must be loaded before the method !"),
         QStringLiteral(
             "--->  Images are stacked in groups/packets :  with a Mean or Sum of levels :  but no alignement is done !"),
         QStringLiteral("--->  Result video images are multiplied or divided by an adjustable Factor."),
         QStringLiteral("--->  For a SUM of images, calculate your Factor to do not saturate !\n")},
        QStringLiteral("---> Info :  Master Dark is loaded "), QStringLiteral("---> Info :  Master Flat is loaded "),
        &userWidgets::CompactVideoCalculate);
}

// The number of output images is worked out first, because it decides whether there is anything to
// do and is quoted in the start question. As in VideoToVideoCalculate, all refusals return before
// the cursor and the player are touched.
void userWidgets::CompactVideoCalculate()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const cv::Mat& current = stream->currentImage;
    const bool toAvi = exportFormat->currentIndex() == 1;
    try {
        const bool crop = cropFlag && cropRect.area() > 0;
        const bool mean = compactMean->isChecked();
        const int group = compactGroup->value();
        const bool always16 = compact16->isChecked();
        double factor = exportFactor->value();
        // A factor of 4 becomes 0.25, so the writers only ever multiply. The box's minimum of
        // 0.0001 keeps the divisor above zero.
        if (!compactMultiply->isChecked())
            factor = 1.0 / factor;
        int first = exportFirst->value();
        int last = exportLast->value();
        // Unlike the export, the swapped limits are written back, so the boxes show the range
        // really used.
        if (last < first) {
            std::swap(first, last);
            exportFirst->setValue(first);
            exportLast->setValue(last);
        }
        const int inRange = last - first + 1;
        // Whole division: frames left over at the end are not used. A range of 1 to 100 in groups
        // of 30 gives 3 images.
        const int outFrames = inRange / group;
        if (outFrames < 2) {
            mainWindow->TextDisplayMsgBasic(
                this, QStringLiteral(" Information "),
                QStringLiteral("Video output :  less than 2 images  \n\nSee :  'Stack images' "));
            return;
        }
        // A name the export refuses is refused before any question leads on to the export.
        const QString path =
            VideoExport_Path(mainWindow, this, exportName->text(), exportFormat->currentIndex(),
                             QStringLiteral("`\nWARNING :   filename already exists  -->  modify the output name !"));
        if (path.isEmpty())
            return;
        // Same rule as in the export. The log is cleared here because this method, unlike the
        // export, has not done so at its start.
        if (current.channels() == 3 && current.depth() == CV_16U && toAvi &&
            !VideoExport_Ask(this, QStringLiteral(" Ouput 16 bits RGB to AVI "),
                             QStringLiteral("AVI 16 bits RGB not implemented.\n\nConvert for 8 bits AVI ? \n"), true)) {
            mainWindow->TextDisplayClear();
            TextDisplay_MainWindow(QStringLiteral("TIP : SER file can contain 16 bits RGB images."));
            return;
        }
        if (!VideoExport_Ask(this, QStringLiteral(" Output for %1 video images ").arg(outFrames),
                             QStringLiteral("Start processing ?\n"), false))
            return;
        // Input frames and not output images, cut to whole groups: 3 groups of 30 give 90, so the
        // last 10 of 100 frames stay out.
        const unsigned used = static_cast<unsigned>(outFrames * group);
        TextDisplay_MainWindow(QStringLiteral("Images to process :  %1\nPlease wait...").arg(used));

        std::vector<QString> warnings;
        const cv::Mat dark = VideoExport_Calibration(stream->darkImage, current, QStringLiteral("Dark"), warnings);
        const cv::Mat flat = VideoExport_Calibration(stream->flatImage, current, QStringLiteral("Flat"), warnings);

        QApplication::setOverrideCursor(Qt::WaitCursor);
        mainWindow->SetPlayerEnabled(false);
        // Both writers take the input frame count, the first frame counting from 1, and the group
        // size. The crop rectangle goes along even when crop is false, so the flag must be tested
        // before it is used.
        const unsigned written =
            toAvi ? stream->CompactVideo_WriteAVI(path, used, static_cast<unsigned>(first), crop, cropRect, mean, group,
                                                  factor, dark, flat)
                  : stream->CompactVideo_WriteSER(path, used, static_cast<unsigned>(first), crop, cropRect, mean, group,
                                                  factor, dark, flat, always16);
        mainWindow->SetPlayerEnabled(true);
        // Handles the events that queued up while the AVI was written, before the report opens its
        // message box.
        if (toAvi)
            QCoreApplication::processEvents();
        QApplication::restoreOverrideCursor();
        VideoExport_Report(mainWindow, this, warnings, written, toAvi,
                           (toAvi ? QStringLiteral("Output AVI :   %1        contains %2 images\n")
                                  : QStringLiteral("Output SER :   %1       contains  %2 images\n")),
                           path);
    } catch (const std::exception&) {
        // Undoes the wait cursor and the disabled player for a throw from the writer, which skips
        // the two lines doing so above.
        QApplication::restoreOverrideCursor();
        mainWindow->SetPlayerEnabled(true);
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "), QStringLiteral(" in CompactVideoCalculate "),
                                        QMessageBox::Critical);
    }
}
