// The master offset, dark and flat panels: the loaded video or file list
// (or one loaded from the panel) stacked into a 16-bit master file, which
// then becomes the current image.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/MyFileDialog.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Statistics.h"
#include "detect/Calculate2.h"
#include "detect/MasterFrame.h"
#include "io/FileNames.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/PanelSession.h"

namespace {

// Builds one of three related panels from a shared layout and a table of texts, and runs the
// stacking that they have in common. The kind chosen at creation decides which boxes exist and
// which slots the buttons call; most of those slots are thin wrappers around Master_Calculate,
// Master_LoadVideo, Master_LoadFiles and Master_Cancel. The stream held by the main window
// supplies the frames, so loading from the panel also resets the count range. A calculation checks
// the input, stacks, levels a flat where that applies, saves, displays the saved file and then
// closes the panel.
enum MasterKind { Offset = 0, Dark = 1, Flat = 2 };

const char* const kGrey = "background-color: rgb(220, 220, 220);";
const char* const kSpinStyle = "background-color: rgb(255, 255, 255);";
const QString kVideoFilter = QStringLiteral("Video (*.avi *.ser) ;; AVI (*.avi) ;; SER (*.ser) ");
const QString kFilesFilter = QStringLiteral(
    "Files(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg ) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) ;; "
    "PNG (*.png) ;; TIFF (*.tif *.tiff) ;; FITS (*.fit *.fts *.fits)");
const QString kFewerThanTwo = QStringLiteral("Warning :   less than 2 images available :  check Player 'select' ...");

// What sets the three panels apart.
struct MasterTexts {
    const char* title;
    // The height follows the boxes shown: 340 for Offset, 440 for Dark with its offset box, 475
    // for Flat, which adds the mean level box.
    QSize size;
    const char* outputName;
    const char* sigmaCaption;
    const char* countTitle;
    int countWidth;
    const char* meanFailure;    // null: the stacking function's lines only
    const char* medianFailure;
    const char* doneLine;
    const char* exceptionTitle;
    const char* exceptionText;
    QMessageBox::Icon exceptionIcon;
};

// The rows must stay in the order of MasterKind, because kind is used directly as the index: Dark
// is 1 and gets the second row. The caller has to pass 0, 1 or 2. The table is static, so the
// returned reference stays valid after the call.
const MasterTexts& TextsOf(int kind)
{
    static const MasterTexts texts[3] = {
        {" Offset file : always 16 bits output ", QSize(380, 340), "master_offset", "Sigma clipping : stdDev factor",
         " Images to process ", 70, "ERROR :  in OffsetCalculate !", "ERROR :   in Median operation !",
         "--->  OK   Offset done.   16 bits file is saved to disk and loaded !", " Error in process ",
         " Offset calculate ", QMessageBox::Warning},
        {" Dark file :  always 16 bits output ", QSize(380, 440), "master_dark", "Sigma clipping :  stdDev factor ",
         "Images to process : ", 75, nullptr, "ERROR :   in Median operation !",
         "--->  OK :   Dark done :   16 bits file is saved to disk and loaded !", " Process error ",
         " in Dark Calculate ", QMessageBox::Warning},
        {" Flat-field :  always 16 bits output ", QSize(390, 475), "master_flat", "Sigma clipping :  stdDev factor",
         "Images to process : ", 80, nullptr, "ERROR  :   in Flat calculate - Median operation !",
         "--->  OK  Flat done :   saved to disk and loaded !", " Process Error ", " in FlatCalculate ",
         QMessageBox::Critical},
    };
    return texts[kind];
}

// The box is made without a parent; the grid in Master_Build gives it to the panel, which then
// owns and deletes it.
QGroupBox* Box(const QString& title, const char* style)
{
    auto* box = new QGroupBox(title);
    box->setStyleSheet(QLatin1String(style));
    return box;
}

QSpinBox* CountBox(int width)
{
    auto* box = new QSpinBox;
    box->setFixedSize(width, 22);
    box->setStyleSheet(QLatin1String(kSpinStyle));
    box->setAlignment(Qt::AlignCenter);
    box->setKeyboardTracking(true);
    return box;
}

// The image count ranges over the frames of what is loaded (fixed at 2 with
// nothing) and starts at the smaller of the default and that number.
void SetCountRange(QSpinBox* box, int frames, int defaultCount)
{
    // At least 2, because a stack needs two images. With 30 frames and a default of 50 the range
    // is 2 to 30 and the start 30; with 400 frames and a default of 100 the range is 2 to 400 and
    // the start 100.
    const int maximum = std::max(2, frames);
    // Set before the value, which QSpinBox would otherwise clamp to the range of the previously
    // loaded stream.
    box->setRange(2, maximum);
    box->setValue(std::min(defaultCount, maximum));
}

QString FormatFor(const OpenedStream* stream)
{
    return IsFitsFile(stream->fileName) ? QStringLiteral(".fit") : QStringLiteral(".png");
}

}  // namespace

void userWidgets::CreateGUI_Offset()
{
    Master_Build(Offset);
}

void userWidgets::CreateGUI_Dark()
{
    Master_Build(Dark);
}

void userWidgets::CreateGUI_Flat()
{
    Master_Build(Flat);
}

// Makes the boxes that the kind needs and lays them out, then registers the panel with the main
// window and connects the buttons. Boxes that a kind lacks stay null, and the loops over the boxes
// skip them.
void userWidgets::Master_Build(int kind)
{
    const MasterTexts& texts = TextsOf(kind);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(texts.size, QLatin1String(texts.title));
    mainWindow->TextDisplayClear();
    if (kind == Offset) {
        mainWindow->TextDisplay(QStringLiteral("TIP :  to make a SYNTHETIC OFFSET with a Video or Files : "));
        mainWindow->TextDisplay(QStringLiteral("extract and load one single image  (Right click then Save As ) "));
        mainWindow->TextDisplay(
            QStringLiteral("then menu : ' VozuDez ' and  ' Fill constant intensity ( Offset image ) ' "));
    }

    QGroupBox* methodBox = Box(QStringLiteral(" Method "), "background-color: rgb(220, 235, 220);");
    masterMean = new ClassQRadioButton(QStringLiteral("Arithmetic Mean"));
    masterMedian = new ClassQRadioButton(QStringLiteral("Median "));
    masterSigma = new ClassQRadioButton(QLatin1String(texts.sigmaCaption));
    // Median is the starting method, and Master_Calculate also falls back on it when neither of
    // the other two buttons is checked.
    masterMedian->setChecked(true);
    masterSigmaFactor = new QDoubleSpinBox;
    masterSigmaFactor->setFixedSize(75, 22);
    masterSigmaFactor->setRange(1.0, 5.0);
    masterSigmaFactor->setSingleStep(0.5);
    masterSigmaFactor->setDecimals(1);
    masterSigmaFactor->setValue(2.0);
    masterSigmaFactor->setStyleSheet(QLatin1String(kSpinStyle));
    masterSigmaFactor->setAlignment(Qt::AlignCenter);
    auto* methodColumn = new QVBoxLayout(methodBox);
    methodColumn->addWidget(masterMean);
    methodColumn->addWidget(masterMedian);
    methodColumn->addSpacing(5);
    methodColumn->addWidget(masterSigma);
    methodColumn->addWidget(masterSigmaFactor, 0, Qt::AlignRight);

    QGroupBox* buttonBox = Box(QString(), kGrey);
    QPushButton* openVideo = new StandardButton(QStringLiteral("Open Video"), 60, 20);
    QPushButton* openFiles = new StandardButton(QStringLiteral("Open Files"), 60, 20);
    QPushButton* calculate = new StandardButton(QStringLiteral("Calculate"), 60, 20);
    QPushButton* cancel = new StandardButton(QStringLiteral("Cancel"), 60, 20);
    SetStyleButton_Standard(openVideo, 0, 0, 255);
    SetStyleButton_Standard(openFiles, 0, 0, 255);
    SetStyleButton_Yellow(calculate);
    openFiles->setToolTip(QStringLiteral("Load a Sequence of Files."));
    auto* buttonColumn = new QVBoxLayout(buttonBox);
    for (QPushButton* button : {openVideo, openFiles, calculate, cancel})
        buttonColumn->addWidget(button);

    // Serves twice: as the starting count here and as the limit above which Master_Calculate asks
    // before a long run. Loading files from the panel raises it to 100.
    masterDefaultCount = 50;
    QGroupBox* countBox = Box(QLatin1String(texts.countTitle), kGrey);
    masterCount = CountBox(texts.countWidth);
    SetCountRange(masterCount, stream->IsStreamLoaded() ? int(stream->framesCount) : 0, masterDefaultCount);
    auto* countRow = new QHBoxLayout(countBox);
    countRow->addWidget(masterCount);
    countRow->addStretch();

    QGroupBox* selectedBox = Box(QStringLiteral("Selected images :   ( for a Sequence of Files, not for a Video )"),
                                 "background-color: rgb(240, 245, 220);");
    masterSelectedOnly = new ClassQCheckBox(QStringLiteral("Only 'selected images'  :  see PLAYER"));
    masterSelectedOnly->setEnabled(stream->IsFilesListLoaded());
    auto* selectedRow = new QHBoxLayout(selectedBox);
    selectedRow->addWidget(masterSelectedOnly);

    QGroupBox* offsetBox = nullptr;
    QPushButton* loadOffset = nullptr;
    // An empty image stands for no offset. It is cleared for each kind, so a panel starts without
    // one.
    masterOffsetImage.release();
    if (kind != Offset) {
        offsetBox = Box(kind == Dark ? QStringLiteral("Offset file :") : QStringLiteral(" Offset file "), kGrey);
        loadOffset = new StandardButton(QStringLiteral("Load / Unload"), 80, 22);
        // Made for Dark and Flat alone, which is why Master_DropOffset tests the pointer before
        // using it.
        masterOffsetName = new QLineEdit;
        masterOffsetName->setReadOnly(true);
        masterOffsetName->setMaximumWidth(kind == Dark ? 380 : 360);
        masterOffsetName->setStyleSheet(QStringLiteral("color: blue; background-color: rgb(235, 235, 235);"));
        auto* offsetColumn = new QVBoxLayout(offsetBox);
        offsetColumn->addWidget(loadOffset);
        offsetColumn->addWidget(masterOffsetName);
    }

    QGroupBox* levelBox = nullptr;
    if (kind == Flat) {
        levelBox = Box(QStringLiteral(" Mean level for flat-field    ( for 16 bits only ! ) "), kGrey);
        auto* levelLabel = new QLabel(QStringLiteral("Avoid saturation :    100% is ADU 65535"));
        masterFlatLevel = CountBox(80);
        masterFlatLevel->setRange(20, 80);
        masterFlatLevel->setSingleStep(5);
        masterFlatLevel->setValue(50);
        // The suffix is display text; value() still returns the bare number, 50 when the box shows
        // 50 %.
        masterFlatLevel->setSuffix(QStringLiteral(" %"));
        // Set once: an 8-bit source (or none) at opening keeps it off.
        const bool deep = !stream->currentImage.empty() && stream->currentImage.depth() != CV_8U;
        levelLabel->setEnabled(deep);
        masterFlatLevel->setEnabled(deep);
        auto* levelRow = new QHBoxLayout(levelBox);
        levelRow->addWidget(levelLabel);
        levelRow->addWidget(masterFlatLevel);
    }

    QGroupBox* outputBox = Box(QStringLiteral(" Output file :    16 bits  mono or rgb "), kGrey);
    masterOutputName = new QLineEdit(QLatin1String(texts.outputName));
    masterOutputName->setMaximumWidth(290);
    masterOutputName->setStyleSheet(QStringLiteral("color: blue; background-color: white"));
    masterFormat = new ClassQComboBox;
    masterFormat->setFixedSize(55, 22);
    masterFormat->addItems({QStringLiteral(".png"), QStringLiteral(".tif"), QStringLiteral(".fit")});
    masterFormat->setCurrentText(FormatFor(stream));
    auto* outputRow = new QHBoxLayout(outputBox);
    outputRow->addWidget(masterOutputName);
    outputRow->addWidget(masterFormat);

    // Tight boxes: the flat panel holds six in its fixed height.
    for (QGroupBox* box : {methodBox, buttonBox, countBox, selectedBox, offsetBox, levelBox, outputBox})
        if (box) {
            box->layout()->setContentsMargins(8, 4, 8, 4);
            box->layout()->setSpacing(3);
            // Taken after the margins and spacing are set, since sizeHint depends on them.
            box->setMinimumHeight(box->sizeHint().height());
        }
    // Method and buttons side by side, the other boxes below across both.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setVerticalSpacing(4);
    grid->addWidget(methodBox, 0, 0);
    grid->addWidget(buttonBox, 0, 1);
    // Rises only for boxes that exist, so no empty row is left: Offset fills rows 1 to 3, Dark 1
    // to 4 and Flat 1 to 5.
    int row = 1;
    for (QGroupBox* box : {countBox, selectedBox, offsetBox, levelBox, outputBox})
        if (box)
            grid->addWidget(box, row++, 0, 1, 2);
    grid->setColumnStretch(0, 1);

    mainWindow->on_actionUnload_Dark_Flat_triggered();
    // This pointer to the panel has to be reset when the panel ends; Master_Cancel and the
    // foreignClose hook both do so.
    mainWindow->calibrationWindow = this;

    switch (kind) {
    case Offset:
        connect(openVideo, &QPushButton::clicked, this, &userWidgets::LoadVideo_DialogForOffset);
        connect(openFiles, &QPushButton::clicked, this, &userWidgets::LoadFiles_DialogForOffset);
        connect(calculate, &QPushButton::clicked, this, &userWidgets::OffsetCalculate);
        connect(cancel, &QPushButton::clicked, this, &userWidgets::CancelOffset);
        break;
    case Dark:
    case Flat:
        connect(openVideo, &QPushButton::clicked, this, &userWidgets::LoadVideo_DialogForDarkOrFlat);
        connect(openFiles, &QPushButton::clicked, this, &userWidgets::LoadFiles_DialogForDarkOrFlat);
        connect(loadOffset, &QPushButton::clicked, this, &userWidgets::OpenAnotherFile_Dialog);
        connect(calculate, &QPushButton::clicked, this,
                kind == Dark ? &userWidgets::DarkCalculate : &userWidgets::FlatCalculate);
        connect(cancel, &QPushButton::clicked, this, kind == Dark ? &userWidgets::CancelDark : &userWidgets::CancelFlat);
        break;
    }
    foreignClose = [this] { mainWindow->calibrationWindow = nullptr; };
}

// The text in the name field marks whether an offset is loaded, so name and image are cleared
// together. With no field or no name there is nothing to drop, and no message is shown.
void userWidgets::Master_DropOffset()
{
    if (!masterOffsetName || masterOffsetName->text().isEmpty())
        return;
    masterOffsetName->clear();
    masterOffsetImage.release();
    mainWindow->TextDisplay(QStringLiteral("--->  Offset or Dark file is unloaded !"));
}

// Nothing on the panel changes until the video has really been loaded, so a cancelled dialog or a
// failed load keeps the count and the offset. After a load the offset is dropped when asked, since
// it was chosen to fit the size and channels of the previous stream.
void userWidgets::Master_LoadVideo(bool dropOffset)
{
    const QString name =
        QFileDialog::getOpenFileName(this, QStringLiteral(" Open a Video File "), mainWindow->DialogStartFolder(), kVideoFilter);
    if (name.isEmpty() || !mainWindow->GetDisplayVideoFile_FromDisk(name))
        return;
    if (dropOffset)
        Master_DropOffset();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    masterDefaultCount = 50;
    SetCountRange(masterCount, int(stream->framesCount), masterDefaultCount);
    // Disabling does not untick the box, so Master_Calculate also checks that a file list is
    // loaded.
    masterSelectedOnly->setEnabled(false);
    mainWindow->RecentAdjustForCurrentFile(stream->fileName);
    mainWindow->TextDisplay(QStringLiteral("--->  Loaded :   %1").arg(stream->fileName));
}

// Fewer than two chosen files end the method quietly, and so does a failed load; the count, format
// and offset then stay as they were.
void userWidgets::Master_LoadFiles(bool dropOffset)
{
    const QString folder = mainWindow->DialogStartFolder();
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("Video, Sequence or List of Files may also be loaded before the method !"));
    mainWindow->TextDisplay(QStringLiteral("TIP :   Select ONLY a file to select a Sequence !"));
    mainWindow->TextDisplay(QStringLiteral("TIP :   Or use MSWindows multi-selection keys  :  CTRL and  SHIFT.."));
    const QStringList files = MyFileDialog_ChooseSequence(this, QRect(750, 180, 600, 600), folder, kFilesFilter, true);
    if (files.size() < 2 || !mainWindow->GetDisplaySequenceOfFiles_FromDisk(files))
        return;
    if (dropOffset)
        Master_DropOffset();
    OpenedStream* stream = mainWindow->GetOpenedStream();
    // Lists start at 100 rather than 50: 300 files give a count of 100, and 80 files give 80.
    masterDefaultCount = 100;
    SetCountRange(masterCount, int(stream->framesCount), masterDefaultCount);
    masterFormat->setCurrentText(FormatFor(stream));
    masterSelectedOnly->setEnabled(true);
    mainWindow->TextDisplay(QStringLiteral("--->  Loaded :   %1 files").arg(stream->framesCount));
}

void userWidgets::LoadVideo_DialogForOffset()
{
    Master_LoadVideo(false);
}

void userWidgets::LoadVideo_DialogForDarkOrFlat()
{
    Master_LoadVideo(true);
}

void userWidgets::LoadFiles_DialogForOffset()
{
    Master_LoadFiles(false);
}

void userWidgets::LoadFiles_DialogForDarkOrFlat()
{
    Master_LoadFiles(true);
}

// One button works as a switch: with a name showing it unloads, otherwise it asks for a file.
// Replacing a loaded offset therefore takes two clicks. Loading needs an open stream, because the
// new file is compared with the channels and size of its current image.
void userWidgets::OpenAnotherFile_Dialog()
{
    mainWindow->TextDisplayClear();
    if (!masterOffsetName->text().isEmpty()) {
        masterOffsetName->clear();
        masterOffsetImage.release();
        mainWindow->TextDisplay(QStringLiteral("OK :   --->  Previous file unloaded !"));
        return;
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (!stream->IsStreamLoaded())
        return;
    const cv::Mat& frame = stream->currentImage;
    QString chosen;
    if (!mainWindow->LoadSameChannelsAndSizeFrame_Dialog(this, frame.channels(), frame.size(), masterOffsetImage,
                                                         chosen)) {
        // Drops whatever a refused or cancelled load may have left, so that the image stays empty
        // while the name is empty.
        masterOffsetImage.release();
        return;
    }
    masterOffsetName->setText(QFileInfo(chosen).fileName());
    mainWindow->TextDisplay(QStringLiteral("OK :   --->  File loaded :  display not updated !"));
}

void userWidgets::OffsetCalculate()
{
    Master_Calculate(Offset);
}

void userWidgets::DarkCalculate()
{
    Master_Calculate(Dark);
}

void userWidgets::FlatCalculate()
{
    Master_Calculate(Flat);
}

// Settles the input, count and file name first, and sets the wait cursor once the last question
// has been answered. A failure leaves the panel open for another try, except that an exception
// closes the flat panel.
void userWidgets::Master_Calculate(int kind)
{
    const MasterTexts& texts = TextsOf(kind);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    if (!stream->IsStreamLoaded())
        return;
    const bool selectedOnly = stream->IsFilesListLoaded() && masterSelectedOnly->isChecked();
    const QString name = masterOutputName->text().trimmed();
    // Checked before any work, since the name becomes part of the output path. The dot is among
    // the characters named in the message; the extension comes from the format list instead.
    if (!FileNameText_IsValid(name)) {
        mainWindow->TextDisplay(QStringLiteral("User Error :   bad characters in filename   : . , ; ! ? / \\ * < > | "
                                               "ç @ & à ù ü ë % # = ^ µ ° ( ) { } ] [ £ "));
        return;
    }
    const QString folder = mainWindow->DialogStartFolder();

    MasterFrameInput input;
    if (selectedOnly) {
        input.files = stream->GetCheckedFileNames();
        if (input.files.size() < 2) {
            mainWindow->TextDisplayClear();
            mainWindow->TextDisplay(kFewerThanTwo);
            return;
        }
    } else if (stream->IsFilesListLoaded()) {
        input.files = stream->filesList;
    } else {
        input.video = stream->fileName;
    }
    int count = masterCount->value();
    // The spin box ranges over the whole list, so the count is cut to the ticked files: 50 wanted
    // with 12 ticked gives 12.
    if (selectedOnly && input.files.size() < count)
        count = input.files.size();
    if (count < 2) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(kFewerThanTwo);
        return;
    }
    // The question appears when the count exceeds the default: for a list loaded from the panel,
    // 100 passes without it and 101 asks.
    if (count > masterDefaultCount && !AskYesNoAt(this, QStringLiteral(" Long time operation "),
                                                  QStringLiteral("Many files !\n\n--> Continue anyway ?"),
                                                  QPoint(500, 190), QMessageBox::Warning, false))
        return;
    // Gives for example the folder followed by /master_dark.fit. The same path is written and then
    // read back for display.
    const QString path = folder + QLatin1Char('/') + name + masterFormat->currentText();
    input.count = count;
    input.fitsOrientation = stream->FitsOrientation;
    input.colorId = stream->GetColorId();
    // The conversion to int cuts off a fraction before the value becomes a double again: 2.7 would
    // pass as 2.
    input.scaleFactor = double(int(stream->ScaleFactor));
    input.sigmaFactor = masterSigmaFactor->value();
    input.method = masterMean->isChecked()    ? MasterFrameInput::Mean
                   : masterSigma->isChecked() ? MasterFrameInput::SigmaClipping
                                              : MasterFrameInput::Median;
    if (kind != Offset)
        input.offset = masterOffsetImage;
    // Normalised only when the frames were deeper than 8 bits.
    const bool deepFrames = !stream->currentImage.empty() && stream->currentImage.depth() != CV_8U;

    // Qt stacks override cursors, so each way out of the block below needs its own
    // restoreOverrideCursor; a new return without one would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    try {
        Calculate2 stacker([this](const QString& line) { mainWindow->TextDisplay(line); },
                           [this] { mainWindow->TextDisplayClear(); });
        cv::Mat master;
        if (!MasterFrame_Stack(stacker, input, master)) {
            QApplication::restoreOverrideCursor();
            const char* line = input.method == MasterFrameInput::Mean     ? texts.meanFailure
                               : input.method == MasterFrameInput::Median ? texts.medianFailure
                                                                          : "ERROR :   in Sigma Clipping operation !";
            if (line)
                mainWindow->TextDisplay(QString::fromUtf8(line));
            return;
        }
        // Runs for a flat made from frames deeper than 8 bits and writes the result back into
        // master. The level is a percentage from 20 to 80, where 50 means about half of the 65535
        // named in the panel. A flat from 8-bit frames is saved as stacked. When this step fails,
        // nothing is saved.
        if (kind == Flat && deepFrames &&
            !Calculate::FlatField_Normalize(master, master, static_cast<unsigned short>(masterFlatLevel->value()))) {
            QApplication::restoreOverrideCursor();
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Level Error "),
                                            QStringLiteral(" Mean level of images too low < 5% ! "),
                                            QMessageBox::Critical, QPoint(500, 190));
            return;
        }
        // Saving comes before display because the display reads the file from disk.
        if (!SaveMatToFile(master, path, input.fitsOrientation)) {
            QApplication::restoreOverrideCursor();
            mainWindow->TextDisplay(QStringLiteral("ERROR :  Saving result file !"));
            return;
        }
        if (!mainWindow->GetDisplayOneFileFromDisk(path)) {
            QApplication::restoreOverrideCursor();
            return;
        }
        QApplication::restoreOverrideCursor();
        double saturated = 0.0;
        if (kind == Flat) {
            // Measured on the master in memory, after any levelling, so it describes the same
            // image that was handed to the saving step.
            Calculate::SaturatedPixels_Percent(master, saturated);
            // Cuts to two decimals without rounding up: 1.2378 becomes 123.78, then 123, then
            // 1.23.
            saturated = std::trunc(saturated * 100.0) / 100.0;
        }
        mainWindow->TextDisplay(QStringLiteral("--->  OK :   Images processed   %1").arg(count));
        if (kind == Flat)
            mainWindow->TextDisplay(QStringLiteral("--->  Saturated pixels :   %1 %").arg(QString::number(saturated)));
        mainWindow->TextDisplay(QLatin1String(texts.doneLine));
        Master_Cancel();
    } catch (const std::exception&) {
        // OpenCV and memory errors both end up here, as both derive from std::exception. The flat
        // panel closes after the message, while Offset and Dark stay open.
        QApplication::restoreOverrideCursor();
        mainWindow->TextDisplayMsgBasic(this, QLatin1String(texts.exceptionTitle), QLatin1String(texts.exceptionText),
                                        texts.exceptionIcon, QPoint(500, 190));
        if (kind == Flat)
            Master_Cancel();
    }
}

// Clears the hook and the main window's pointer before close(), so neither is still set when the
// window goes. It serves the Cancel buttons and the end of a successful calculation.
void userWidgets::Master_Cancel()
{
    foreignClose = nullptr;
    mainWindow->calibrationWindow = nullptr;
    close();
}

void userWidgets::CancelOffset()
{
    Master_Cancel();
}

void userWidgets::CancelDark()
{
    Master_Cancel();
}

void userWidgets::CancelFlat()
{
    Master_Cancel();
}
