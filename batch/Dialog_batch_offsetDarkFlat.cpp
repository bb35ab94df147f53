/*
 * Makes up to three calibration masters, offset, dark and flat, each stacked from a list of files
 * or from a video and saved beside its source. The load slots record the sources, ProcessAll
 * checks them, copies the settings out of the widgets and calls RunStep for offset, dark and flat
 * in that order. RunStep decides whether a master has usable data, and ProcessMaster stacks and
 * saves it. The busy flag turns away loads and a second start during a run, while stopRequested
 * and closePending carry a stop or a close to the moment it can be honoured.
 */
#include "batch/Dialog_batch_offsetDarkFlat.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <algorithm>
#include <exception>
#include <memory>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "app/widgets/LongLoopGuard.h"
#include "app/widgets/ParametersFileDialogs.h"
#include "calculate/Calculate_Color.h"
#include "detect/Calculate2.h"
#include "detect/MasterFrame.h"
#include "io/DecoderParams.h"
#include "io/FileNames.h"
#include "io/FitsFile.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "ui_Dialog_batch_offsetDarkFlat.h"

namespace {

// Translation context used when the image filter of the file dialog is looked up.
const char* const kContext = "Dialog_batch_offsetDarkFlat";
// Indexed by Master, so the order has to follow the enum, as it does in kSteps and names.
const char* const kDefaultNames[3] = {"master_offset", "master_dark", "master_flat"};
// Blue stands for lists of files and red for video on the buttons and lines; blue also marks AUTO
// as ticked, black as unticked.
const QString kBlue = QStringLiteral("color: rgb(0, 0, 255);");
const QString kRed = QStringLiteral("color: rgb(240, 0, 0);");
const QString kBlack = QStringLiteral("color: rgb(0, 0, 0);");
const QString kNeedsParameters = QStringLiteral("Decode Parameters are required !\nNot AUTO mode !");

// The lines of one of the six ways to make a master; null: none.
struct MasterStepTexts {
    // Shown in the error box when the step throws, to tell which of the six it was.
    const char* slot;
    // Null for the video steps: the line is logged only for a list with fewer than two files.
    const char* noData;
    const char* noDirectory;
    // Null for the offset steps, which never read an offset. A new step that can read one needs a
    // text here, because the pointer is converted without a test.
    const char* noOffset;
    const char* stackError;
    const char* saveError;
    const char* started;
    // The %1 receives the full path of the saved master.
    const char* saved;
};

// By master (offset, dark, flat), then files or video.
const MasterStepTexts kSteps[3][2] = {
    {{"ProcessForOffset_Files", "Warning :  no data to process Offset !", "ERROR :  no directory to process Offset !",
      nullptr, "ERROR :  MedianOfFiles_withMean() !", "ERROR :   SaveMat_ToDisk   for Offset !",
      "OFFSET process started : please wait ...", "OK :   OFFSET SAVED   %1"},
     {"ProcessForOffset_Video", nullptr, "Warning :  no directory to process Offset !", nullptr,
      "ERROR :  in MedianOfVideo_withMean() !", "ERROR :   SaveMat_ToDisk   for Offset !",
      "OFFSET process started : please wait ...", "OK :   OFFSET SAVED   %1"}},
    {{"ProcessForDark_Files", "Warning Dark :  no data to process !", "ERROR :  no directory to process Dark !",
      "Warning Dark :  no Offset loaded !", "ERROR :  in MedianOfFiles() or MeanOfFiles !",
      "ERROR :   SaveMat_ToDisk   for Dark !", "DARK process started : please wait ...", "OK :   DARK SAVED   %1"},
     {"ProcessForDark_Video", nullptr, "ERROR :  no directory to process Dark !", "Warning Dark :  no Offset loaded !",
      "ERROR :  in MedianOfVideo_withMean() or MeanOfVideo !", "ERROR :   SaveMat_ToDisk   for Dark !",
      "DARK process started : please wait ...", "OK :   DARK SAVED   %1"}},
    {{"ProcessForFlat_Files", "Warning Flat :  no data to process !", "ERROR :  no directory to process Flat !",
      "Warning Flat :  no Offset loaded !", "ERROR :  in MedianOfFiles_withMean() !",
      "ERROR :   SaveMat_ToDisk   for Flat !", "FLAT process started : please wait ...", "OK :   FLAT SAVED   %1"},
     {"ProcessForFlat_Video", nullptr, "ERROR :  no directory to process Flat !", "Warning Flat :  no Offset loaded !",
      "ERROR :  in MedianOfVideo_withMean() !", "ERROR :   SaveMat_ToDisk   for Flat !",
      "FLAT process started : please wait ...", "OK :   FLAT SAVED   %1"}},
};

// The wait cursor of one master, ended once whichever way the step ends.
class MasterWaitCursor
{
public:
    MasterWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~MasterWaitCursor() { End(); }
    // May be called more than once: ProcessMaster ends the cursor before it logs a result, and the
    // destructor calls this again. The flag keeps that second call from taking off an override
    // cursor set by somebody else.
    void End()
    {
        // A stacking function may have taken it off already.
        if (active && QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        active = false;
    }

private:
    bool active = true;
};

// exec() blocks until the user closes the box, so the box can live on the stack.
void ShowHelpBox(QWidget* asker, const QString& title, const QString& text)
{
    QMessageBox box(asker);
    box.setWindowTitle(title);
    box.setText(text);
    box.exec();
}

}  // namespace

Dialog_batch_offsetDarkFlat::Dialog_batch_offsetDarkFlat(MainWindow* parent)
    : QDialog(parent),
      mainWindow(parent),
      form(new Ui::Dialog_batch_offsetDarkFlat),
      frame(this, parent, BatchMemberId::OffsetDarkFlat)
{
    form->setupUi(this);
    // Title, introduction, lock, yellow PROCESS, the parameter button's
    // colour and the output items come from the batch frame.
    BatchFrameWidgets widgets;
    // Only these four widgets are handed over. The start, exit and load buttons get their slots
    // from the connects below, not from SetUp.
    widgets.start = form->pushButton_process;
    widgets.exit = form->pushButton_Exit;
    widgets.loadParameters = form->pushButton_loadParameters;
    widgets.format = form->comboBox_filenameFormat;
    frame.SetUp(widgets);
    for (QPushButton* load : {form->pushButton_loadData_Offset, form->pushButton_loadData_Dark,
                              form->pushButton_loadData_Flat})
        SetStyleButton_Standard(load, 0, 0, 255);
    for (QLineEdit* readOut : {form->lineEdit_offset, form->lineEdit_dark, form->lineEdit_flat})
        readOut->setText(PlaceholderText());

    // The resets run before the connects, so filling the name boxes here does not call the
    // TextChanged slots yet.
    ResetOffset();
    ResetDark();
    ResetFlat();
    Radio_ChangeColor();

    // These string-based connects are resolved at run time: a renamed slot or a changed signature
    // still compiles and only gives a warning when the dialog is created. The check box and radio
    // buttons use released(), which comes from the user's click and not from setChecked(), so the
    // resets do not trigger their slots.
    connect(form->pushButton_loadParameters, SIGNAL(clicked()), this, SLOT(LoadParameters()));
    connect(form->checkBox_noParams, SIGNAL(released()), this, SLOT(LoadParametersOrNot()));
    connect(form->pushButton_loadData_Offset, SIGNAL(clicked()), this, SLOT(LoadData_ForOffset()));
    connect(form->pushButton_loadData_Dark, SIGNAL(clicked()), this, SLOT(LoadData_ForDark()));
    connect(form->pushButton_loadData_Flat, SIGNAL(clicked()), this, SLOT(LoadData_ForFlat()));
    connect(form->pushButton_loadOffset, SIGNAL(clicked()), this, SLOT(LoadOffset()));
    connect(form->pushButton_process, SIGNAL(clicked()), this, SLOT(ProcessAll()));
    connect(form->pushButton_help, SIGNAL(clicked()), this, SLOT(HelpUserMessage()));
    connect(form->pushButton_helpOffset, SIGNAL(clicked()), this, SLOT(HelpUserMessageOffset()));
    connect(form->pushButton_Exit, SIGNAL(clicked()), this, SLOT(Exit()));
    connect(form->radioButton_listFiles, SIGNAL(released()), this, SLOT(Radio_ChangeColor()));
    connect(form->radioButton_video, SIGNAL(released()), this, SLOT(Radio_ChangeColor()));
    connect(form->pushButton_resetOffset, SIGNAL(clicked()), this, SLOT(ResetOffset()));
    connect(form->pushButton_resetDark, SIGNAL(clicked()), this, SLOT(ResetDark()));
    connect(form->pushButton_resetFlat, SIGNAL(clicked()), this, SLOT(ResetFlat()));
    connect(form->pushButton_resetAll, SIGNAL(clicked()), this, SLOT(ResetAll()));
    connect(form->lineEdit_offsetName, SIGNAL(textChanged(QString)), this, SLOT(TextChangedOffset(QString)));
    connect(form->lineEdit_darkName, SIGNAL(textChanged(QString)), this, SLOT(TextChangedDark(QString)));
    connect(form->lineEdit_flatName, SIGNAL(textChanged(QString)), this, SLOT(TextChangedFlat(QString)));
}

Dialog_batch_offsetDarkFlat::~Dialog_batch_offsetDarkFlat()
{
    delete form;
}

// Besides filling empty read-outs, this text is a marker: LoadData and ProcessMaster compare a
// name box with it to see that no real name is there. It is "- " repeated 19 times, 38 characters,
// and has to be the same on each call.
QString Dialog_batch_offsetDarkFlat::PlaceholderText()
{
    QString text;
    for (int i = 0; i < 19; ++i)
        text += QStringLiteral("- ");
    return text;
}

// Returns a reference on purpose: LoadData assigns and clears the lists through it. A value other
// than Offset and Dark ends at the flat.
QStringList& Dialog_batch_offsetDarkFlat::FilesOf(Master master)
{
    return master == Offset ? OffsetFiles : master == Dark ? DarkFiles : FlatFiles;
}

QString& Dialog_batch_offsetDarkFlat::VideoOf(Master master)
{
    return master == Offset ? OffsetVideo : master == Dark ? DarkVideo : FlatVideo;
}

QLineEdit* Dialog_batch_offsetDarkFlat::NameBoxOf(Master master) const
{
    return master == Offset ? form->lineEdit_offsetName
                            : master == Dark ? form->lineEdit_darkName : form->lineEdit_flatName;
}

void Dialog_batch_offsetDarkFlat::LoadParameters()
{
    if (busy)
        return;
    QList<QVariant> values;
    QString path;
    // A cancelled or failed load leaves earlier values in force; the warning appears only if there
    // are none.
    if (!ParametersFile_LoadWithDialog(this, DecoderParams::fileExtension(),
                                       QStringLiteral(" Load a 'decode parameters' file  (.qc2) "),
                                       DecoderParams::sectionLine(), DecoderParams::count(), values, path)) {
        if (!ParametersLoaded)
            mainWindow->TextDisplay(QStringLiteral("Warning :   no decode parameters file loaded !"));
        return;
    }
    DecoderParams read;
    // A readable file with a colorId outside 1 to 8 is refused too, and it also cancels parameters
    // loaded before. ProcessAll then stops until a good file is loaded or AUTO is ticked.
    if (!DecoderParams::fromValues(values, read) || read.colorId < 1 || read.colorId > 8) {
        ColorId = 0;
        ParametersLoaded = false;
        mainWindow->TextDisplay(QStringLiteral("ERROR :    in parameter file !"));
        return;
    }
    ColorId = read.colorId;
    ScaleFactor = read.FactorInRange();
    // Orientation has two accepted values; anything else, such as 3, becomes 1 instead of
    // rejecting the file.
    FitsOrientation = (read.fitsOrientation == 0 || read.fitsOrientation == 1) ? read.fitsOrientation : 1;
    mainWindow->TextDisplay(QStringLiteral("No compatibility test is done for loaded parameters !"));
    mainWindow->TextDisplay(QStringLiteral("OK :  loaded parameters :   fitsOrientation= %1   scalingFactor= %2     colorID= %3 ")
                                .arg(FitsOrientation)
                                .arg(QString::number(ScaleFactor, 'g', 6))
                                .arg(ColorId));
    ParametersLoaded = true;
}

void Dialog_batch_offsetDarkFlat::LoadParametersOrNot()
{
    QCheckBox* automatic = form->checkBox_noParams;
    if (busy) {
        // The run decodes with what it started with.
        const QSignalBlocker quiet(automatic);
        // The click has already changed the box when released() arrives, so inverting it once more
        // brings back the state the run started with. The blocker keeps this correction from
        // sending signals.
        automatic->setChecked(!automatic->isChecked());
        return;
    }
    if (automatic->isChecked()) {
        form->pushButton_loadParameters->setEnabled(false);
        // Unticking AUTO does not bring these values back: a parameter file has to be loaded again
        // before ProcessAll will start.
        ParametersLoaded = false;
        // No values of an earlier file are left to decode with.
        ColorId = 0;
        ScaleFactor = 1.0;
        FitsOrientation = 1;
        mainWindow->TextDisplay(
            QStringLiteral("AUTO checked :   -->  Only for files  png, tif, bmp, jpeg  :   NOT for FITS List of Files ! ) "));
        form->label_Auto->setStyleSheet(kBlue);
    } else {
        form->pushButton_loadParameters->setEnabled(true);
        mainWindow->TextDisplay(
            QStringLiteral("AUTO unchecked :   -->  Load a Decode Parameters file (.qc2)  :   for FITS files and VIDEOS "));
        form->label_Auto->setStyleSheet(kBlack);
    }
}

void Dialog_batch_offsetDarkFlat::LoadData_ForOffset()
{
    LoadData(Offset);
}

void Dialog_batch_offsetDarkFlat::LoadData_ForDark()
{
    LoadData(Dark);
}

void Dialog_batch_offsetDarkFlat::LoadData_ForFlat()
{
    LoadData(Flat);
}

// Takes the source of one master from a dialog, as a list or a video depending on the radio button
// at this moment. Storing one kind clears the other, so a master never has both. If the dialog is
// cancelled, the earlier source stays, though the name box may already have received its default
// name.
void Dialog_batch_offsetDarkFlat::LoadData(Master master)
{
    if (busy)
        return;
    QLineEdit* nameBox = NameBoxOf(master);
    // The placeholder is found here after LoadOffset put it in the box. A master computed from
    // data needs a real file name, so the default replaces it; a name typed by the user is kept.
    if (nameBox->text().isEmpty() || nameBox->text() == PlaceholderText())
        nameBox->setText(QLatin1String(kDefaultNames[master]));
    QLineEdit* readOut = master == Offset ? form->lineEdit_offset
                                          : master == Dark ? form->lineEdit_dark : form->lineEdit_flat;
    const bool automatic = form->checkBox_noParams->isChecked();
    if (form->radioButton_listFiles->isChecked()) {
        QStringList files;
        if (!LoadFilesList_Dialog(files))
            return;
        // Only the first file is looked at. The message is a warning: the list is stored all the
        // same, so parameters can still be loaded afterwards.
        if (automatic && IsFitsFile(files.first()))
            mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" FITS List of Files "), kNeedsParameters,
                                            QMessageBox::Warning);
        readOut->setText(QStringLiteral("FILES :  %1 ...").arg(QFileInfo(files.first()).fileName()));
        VideoOf(master).clear();
        FilesOf(master) = files;
        // Newly loaded offset data replaces a finished master. If the old path stayed, RunStep
        // would report that file as loaded and never stack the new data.
        if (master == Offset)
            MasterOffsetFile.clear();
        mainWindow->DefaultDir_ModifyIfRequired(files.first());
        return;
    }
    QString video;
    if (!LoadVideo_Dialog(video))
        return;
    if (automatic)
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" VIDEO DATA "), kNeedsParameters, QMessageBox::Warning);
    readOut->setText(QStringLiteral("VIDEO :  %1").arg(video));
    VideoOf(master) = video;
    FilesOf(master).clear();
    if (master == Offset)
        MasterOffsetFile.clear();
    mainWindow->DefaultDir_ModifyIfRequired(video);
}

bool Dialog_batch_offsetDarkFlat::LoadFilesList_Dialog(QStringList& names)
{
    const QString filter = QCoreApplication::translate(kContext, BatchText::FilterOfImages().toUtf8().constData());
    const QStringList chosen = BatchFiles_Choose(this, mainWindow->DialogStartFolder(), filter, true);
    // A single file cannot be stacked, so it is treated like a cancelled dialog: names keeps its
    // content and the caller leaves its source alone.
    if (chosen.size() < 2)
        return false;
    names = chosen;
    mainWindow->DefaultDir_ModifyIfRequired(chosen.first());
    return true;
}

bool Dialog_batch_offsetDarkFlat::LoadVideo_Dialog(QString& name)
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral(" Open a Video File "), mainWindow->DialogStartFolder(),
                                     QStringLiteral("Video (*.avi *.ser) ;; AVI (*.avi) ;; SER (*.ser) "));
    const QFileInfo info(chosen);
    // The name must belong to an existing regular file; otherwise name and the recent files are
    // left unchanged.
    if (chosen.isEmpty() || !info.exists() || !info.isFile())
        return false;
    // The video chosen here heads the recent files (the main window holds nothing).
    mainWindow->RecentAdjustForCurrentFile(chosen);
    name = chosen;
    return true;
}

// Takes a finished master offset instead of data to stack. ProcessMaster subtracts nothing itself:
// it reads this file and passes the image to the stacking of dark and flat, if their offset boxes
// are ticked.
void Dialog_batch_offsetDarkFlat::LoadOffset()
{
    if (busy)
        return;
    const QString name = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open a file"), mainWindow->DialogStartFolder(),
        QStringLiteral("File(*.png *.tif *.tiff *.fit *.fts *.fits *.bmp *.jpg *.jpeg) ;; PNG (*.png) ;; TIFF (*.tif "
                       "*.tiff) ;; FITS (*.fit *.fts *.fits) ;; BMP (*.bmp) ;; JPEG (*.jpg *.jpeg) "));
    if (name.isEmpty())
        return;
    form->lineEdit_offset->setText(QStringLiteral("Master offset is :  %1").arg(name));
    {
        // Without the blocker the placeholder would pass through TextChangedOffset, which may
        // shorten it, and a shortened text would no longer equal PlaceholderText().
        const QSignalBlocker quiet(form->lineEdit_offsetName);
        form->lineEdit_offsetName->setText(PlaceholderText());
    }
    // Dropping the data leaves one source for the offset, the file itself.
    OffsetVideo.clear();
    OffsetFiles.clear();
    MasterOffsetFile = name;
    mainWindow->DefaultDir_ModifyIfRequired(name);
}

// Shortens a refused name from its end. If the check refuses "ab*c" and "ab*" but accepts "ab",
// the box goes through these three texts and stops at "ab"; a refused character in the middle thus
// costs everything typed after it. The recursion ends at the latest with an empty box, because
// setting an equal text sends no textChanged.
void Dialog_batch_offsetDarkFlat::TextChanged(QLineEdit* box, const QString& text)
{
    if (FileNameText_IsValid(text))
        return;
    // Writing the shorter text back comes here again until it passes or is empty.
    QString shorter = text;
    shorter.chop(1);
    box->setText(shorter);
}

void Dialog_batch_offsetDarkFlat::TextChangedOffset(QString text)
{
    TextChanged(form->lineEdit_offsetName, text);
}

void Dialog_batch_offsetDarkFlat::TextChangedDark(QString text)
{
    TextChanged(form->lineEdit_darkName, text);
}

void Dialog_batch_offsetDarkFlat::TextChangedFlat(QString text)
{
    TextChanged(form->lineEdit_flatName, text);
}

void Dialog_batch_offsetDarkFlat::ResetOffset()
{
    form->lineEdit_offset->setText(PlaceholderText());
    form->lineEdit_offsetName->setText(QLatin1String(kDefaultNames[Offset]));
    // ProcessAll fills the names again from the boxes; until then an empty entry makes
    // ProcessMaster use the default name.
    names[Offset].clear();
    MasterOffsetFile.clear();
    OffsetVideo.clear();
    OffsetFiles.clear();
}

void Dialog_batch_offsetDarkFlat::ResetDark()
{
    form->lineEdit_dark->setText(PlaceholderText());
    form->lineEdit_darkName->setText(QLatin1String(kDefaultNames[Dark]));
    names[Dark].clear();
    // The members are set together with their widgets, so a step slot called without ProcessAll
    // finds the same values that the dialog shows.
    darkWithOffset = true;
    form->checkBox_withOffset_1->setChecked(true);
    darkMedian = true;
    form->radioButton_darkMedian->setChecked(true);
    DarkFiles.clear();
    DarkVideo.clear();
}

void Dialog_batch_offsetDarkFlat::ResetFlat()
{
    form->lineEdit_flat->setText(PlaceholderText());
    form->lineEdit_flatName->setText(QLatin1String(kDefaultNames[Flat]));
    names[Flat].clear();
    flatWithOffset = true;
    form->checkBox_withOffset_2->setChecked(true);
    // Member and spin box have to show the same start level; ProcessAll reads the spin box again.
    flatLevel = 50;
    form->spinBox_levelOfFlat->setValue(50);
    FlatFiles.clear();
    FlatVideo.clear();
}

// Clears the sources and names of all three masters but leaves the decode parameters and the AUTO
// box as they are.
void Dialog_batch_offsetDarkFlat::ResetAll()
{
    ResetOffset();
    ResetDark();
    ResetFlat();
}

// Changes colours only. Data loaded under the other choice stays loaded, and ProcessAll goes by
// what is loaded, not by the radio buttons.
void Dialog_batch_offsetDarkFlat::Radio_ChangeColor()
{
    form->label_files->setStyleSheet(kBlue);
    form->label_video->setStyleSheet(kRed);
    const bool files = form->radioButton_listFiles->isChecked();
    for (QPushButton* load : {form->pushButton_loadData_Offset, form->pushButton_loadData_Dark,
                              form->pushButton_loadData_Flat}) {
        if (files)
            SetStyleButton_Standard(load, 0, 0, 255);
        else
            SetStyleButton_Standard(load, 240, 0, 0);
    }
    for (QFrame* line : {form->line_1, form->line_2, form->line_3, form->line_4})
        line->setStyleSheet(files ? kBlue : kRed);
}

void Dialog_batch_offsetDarkFlat::ProcessAll()
{
    if (busy)
        return;
    mainWindow->TextDisplayClear();
    // Counted over all three masters, because one run decodes either lists or videos. An offset
    // from files with a flat from a video gives 1 and 1 and is refused. A finished master offset
    // is not counted, so it cannot start a run alone.
    int lists = 0, videos = 0;
    for (Master master : {Offset, Dark, Flat}) {
        if (FilesOf(master).size() >= 2)
            ++lists;
        if (!VideoOf(master).isEmpty())
            ++videos;
    }
    if (lists == 0 && videos == 0) {
        mainWindow->TextDisplay(QStringLiteral("Please load DATA !"));
        return;
    }
    if (lists > 0 && videos > 0) {
        mainWindow->TextDisplay(
            QStringLiteral("USER ERROR :   mixing  ' List Of Files '  and  ' Video ' not possible ! '"));
        return;
    }
    if (!form->checkBox_noParams->isChecked() && !ParametersLoaded) {
        mainWindow->TextDisplayClear();
        mainWindow->TextDisplay(QStringLiteral(
            "STOPPED :  load a Parameters File  or  check  'AUTO Parameters '  ( see Help button )"));
        return;
    }
    // From here the run works with copies. The event loop is served while masters are made, so
    // reading the widgets later could mix settings of two moments.
    imageLimit = form->spinBox_limitImages->value();
    outputSuffix = form->comboBox_filenameFormat->currentText();
    // Median is the fallback: it holds unless the mean button is checked.
    darkMedian = !form->radioButton_darkMean->isChecked();
    flatLevel = form->spinBox_levelOfFlat->value();
    darkWithOffset = form->checkBox_withOffset_1->isChecked();
    flatWithOffset = form->checkBox_withOffset_2->isChecked();
    for (Master master : {Offset, Dark, Flat})
        names[master] = NameBoxOf(master)->text();

    QElapsedTimer clock;
    clock.start();
    // Cleared before the loop starts, or a stop from an earlier run would end this one before its
    // first master.
    stopRequested = false;
    // Nothing that starts, loads, resets or closes while the masters are made.
    LongLoopGuard guard(this, busy, [this]() { LongLoop_CloseIfPutOff(this, closePending); });
    // Declared after the guard and before the loop; the guard is a named local, so it covers every
    // return below. Its callback carries out a close that was asked for during the run.
    bool anyStep = false;
    for (Master master : {Offset, Dark, Flat}) {
        // The stop is tested between masters, so one that is being stacked is not cut short by
        // this test, and masters already saved stay on disk.
        if (stopRequested) {
            mainWindow->TextDisplay(BatchText::Stopped());
            return;
        }
        // RunStep has to stand on the left: with anyStep first, the short circuit would skip the
        // dark and the flat once the offset had run.
        anyStep = RunStep(master) || anyStep;
    }
    if (!anyStep) {
        mainWindow->TextDisplay(QStringLiteral("Please load DATA !"));
        return;
    }
    // Integer division gives whole seconds: 12900 ms are shown as 12.
    mainWindow->TextDisplay(frame.Member().texts.endOfBatch.arg(clock.elapsed() / 1000));
}

// Returns whether a step was started, not whether it succeeded. ProcessMaster reports its own
// errors and its result is dropped here, so a failed dark does not keep the flat from being made.
bool Dialog_batch_offsetDarkFlat::RunStep(Master master)
{
    // A finished offset needs no work and returns false, so this step does not count as processed
    // data. An empty path is no file and falls through to the lists.
    if (master == Offset && QFileInfo(MasterOffsetFile).isFile()) {
        mainWindow->TextDisplay(QStringLiteral("OK :  your Offset Master file is loaded !"));
        return false;
    }
    const QStringList& files = FilesOf(master);
    const bool listLoaded = files.size() >= 2;
    // The first file is tested again because it may have gone since it was chosen. If it has, the
    // step is skipped and the next master follows.
    if (listLoaded && QFileInfo(files.first()).isFile())
        ProcessMaster(master, false);
    else if (!listLoaded && QFileInfo(VideoOf(master)).isFile())
        ProcessMaster(master, true);
    else
        return false;
    return true;
}

// This and the five slots below are fixed calls of ProcessMaster, named like the entries in
// kSteps. They use the member values as they stand: reading the widgets and holding the guard is
// left to ProcessAll.
bool Dialog_batch_offsetDarkFlat::ProcessForOffset_Files()
{
    return ProcessMaster(Offset, false);
}

bool Dialog_batch_offsetDarkFlat::ProcessForOffset_Video()
{
    return ProcessMaster(Offset, true);
}

bool Dialog_batch_offsetDarkFlat::ProcessForDark_Files()
{
    return ProcessMaster(Dark, false);
}

bool Dialog_batch_offsetDarkFlat::ProcessForDark_Video()
{
    return ProcessMaster(Dark, true);
}

bool Dialog_batch_offsetDarkFlat::ProcessForFlat_Files()
{
    return ProcessMaster(Flat, false);
}

bool Dialog_batch_offsetDarkFlat::ProcessForFlat_Video()
{
    return ProcessMaster(Flat, true);
}

// Makes one master: settles the name and folder, reads the offset if wanted, stacks, levels a flat
// and saves. The result is false for missing data, a failed stage or an exception, and each case
// is reported here. An offset that cannot be read does not stop the step.
bool Dialog_batch_offsetDarkFlat::ProcessMaster(Master master, bool video)
{
    const MasterStepTexts& texts = kSteps[master][video ? 1 : 0];
    auto log = [this](const char* line) { mainWindow->TextDisplay(QString::fromUtf8(line)); };
    // Outside the try so that the catch can end it. It stays null until the stacking is about to
    // start, so the early returns never show a wait cursor.
    std::unique_ptr<MasterWaitCursor> cursor;
    try {
        // A copy, so the list being stacked stays fixed while events are processed.
        const QStringList files = FilesOf(master);
        if (!video && files.size() < 2) {
            log(texts.noData);
            return false;
        }
        // A reference: a default chosen here is kept in names and shown in the box.
        QString& name = names[master];
        if (name.isEmpty() || (master == Offset && name == PlaceholderText()))
            name = QLatin1String(kDefaultNames[master]);
        NameBoxOf(master)->setText(name);

        // The first file or the video decides the folder, and the master is written there. The
        // empty test matters because QFileInfo of an empty path does not name a usable source.
        const QString source = video ? VideoOf(master) : files.first();
        const QDir folder = QFileInfo(source).absoluteDir();
        if (source.isEmpty() || !folder.exists()) {
            log(texts.noDirectory);
            return false;
        }
        cv::Mat offset;
        // For the offset master this picks up the flat's setting, which has no effect since the
        // condition below excludes Offset.
        const bool withOffset = master == Dark ? darkWithOffset : flatWithOffset;
        if (master != Offset && withOffset && QFileInfo(MasterOffsetFile).isFile() &&
            !GetMatFromOneFileFromDisk(offset, MasterOffsetFile, 1, 1.0)) {
            log(texts.noOffset);
            // Released so that the stacking gets an empty matrix and not the remains of a failed
            // read.
            offset.release();
        }
        // A flat named "master_flat" from files in /data/flats, saved as "tif", becomes
        // /data/flats/master_flat.tif.
        const QString output = folder.absolutePath() + QLatin1Char('/') + name + QLatin1Char('.') + outputSuffix;

        cursor = std::make_unique<MasterWaitCursor>();
        log(texts.started);
        // Lets the log line and the cursor appear before the long stacking. Clicks waiting in the
        // queue are handled here as well, which is why the busy flag has to be in force during a
        // run.
        QCoreApplication::processEvents();

        MasterFrameInput input;
        // Only the dark offers a choice; offset and flat use the median method.
        input.method = (master == Dark && !darkMedian) ? MasterFrameInput::Mean : MasterFrameInput::Median;
        if (video)
            input.video = VideoOf(master);
        else
            input.files = files;
        // A video's count is lowered to its frames by the stacking.
        input.count = video ? imageLimit : std::min(int(files.size()), imageLimit);
        // Under AUTO these are the neutral values set by LoadParametersOrNot: colorId 0,
        // orientation 1 and scale 1.0.
        input.colorId = ColorId;
        input.fitsOrientation = FitsOrientation;
        input.scaleFactor = ScaleFactor;
        input.offset = offset;
        // The stacker writes to the main window through these two callbacks, one to add a line and
        // one to clear the text.
        Calculate2 stacker([this](const QString& line) { mainWindow->TextDisplay(line); },
                           [this]() { mainWindow->TextDisplayClear(); });
        cv::Mat result;
        if (!MasterFrame_Stack(stacker, input, result)) {
            // Ended before the message, here and in the failures below, so the user is not left
            // with a wait cursor.
            cursor->End();
            log(texts.stackError);
            return false;
        }
        // The same matrix is input and output, so the levelled flat replaces the stacked one and
        // is what gets saved. Offset and dark skip this because of the first test.
        if (master == Flat &&
            !Calculate::FlatField_Normalize(result, result, static_cast<unsigned short>(flatLevel))) {
            cursor->End();
            log("ERROR :   FLAT mean level is too low  < 5% !  ( images too dark for a Flat )");
            return false;
        }
        // Written under a temporary name: an older master stays when this fails.
        if (!SaveMatToFile(result, output, FitsOrientation)) {
            cursor->End();
            log(texts.saveError);
            return false;
        }
        cursor->End();
        mainWindow->TextDisplay(QString::fromUtf8(texts.saved).arg(output));
        return true;
    } catch (const std::exception&) {
        // Null if the exception came before the stacking began, for example while the offset was
        // being read.
        if (cursor)
            cursor->End();
        mainWindow->TextDisplayMsgBasic(this, QStringLiteral(" Error "),
                                        QStringLiteral(" in %1 ").arg(QLatin1String(texts.slot)),
                                        QMessageBox::Critical);
        return false;
    }
}

void Dialog_batch_offsetDarkFlat::HelpUserMessage()
{
    // A line of 48 dashes that sets off the part about AUTO.
    const QString rule(48, QLatin1Char('-'));
    const QStringList lines = {
        QStringLiteral("Some parameters are required"),
        QStringLiteral("to decode Video or List of Files as :"),
        QStringLiteral(".ser  . avi   and  FITS-List of Files.`"),
        QString(),
        QStringLiteral("Parameters are setted in the Decoder :"),
        QStringLiteral("1_Configure-Decode  and  Decoder for Video and Files."),
        QStringLiteral("Parameters are saved in a file  (.qc2)  loaded here."),
        QString(),
        QStringLiteral("Use  ' Load P '  button to load such parameter file."),
        QString(),
        rule,
        QStringLiteral("'AUTO parameters' can be used for"),
        QStringLiteral("List of Files as :  png,  tif,  bmp,  jpeg."),
        QStringLiteral("Not for Fits List of Files !"),
        rule,
        QString(),
        QStringLiteral("' FITS images orientation ' is a permanent setting"),
        QStringLiteral("also found in the Decoder dialog"),
        QStringLiteral("and need rarely to be changed."),
        QString(),
        QStringLiteral("A List of Files = Sequence :  Each filename"),
        QStringLiteral("has a root name plus an incremental number."),
    };
    ShowHelpBox(this, QStringLiteral(" DECODE PARAMETERS : HELP "), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void Dialog_batch_offsetDarkFlat::HelpUserMessageOffset()
{
    const QStringList lines = {
        QStringLiteral("Offset file is optional for Dark and Flat."),
        QStringLiteral("The number of channels must be the same."),
        QString(),
        QStringLiteral("There are three ways to get one Offset master file :"),
        QString(),
        QStringLiteral("1 - Load DATA to calculate it here ( List Of Files or Video )."),
        QString(),
        QStringLiteral("2 - Load an Offset File already made."),
        QString(),
        QStringLiteral("3 - Make a synthetic Offset  ( known constant ADU level ) !"),
        QStringLiteral("     To do it :  load the List of Files or the Video ( Dark, Flat or Images )"),
        QStringLiteral("     and Save-As ' one image with Contextual menu ( Right Click )."),
        QStringLiteral("     Load it then goto menu bar ' VozuDez ' and  ' Fill constant intensity ...`"),
        QStringLiteral("     Save it as a permanent master Offset file."),
    };
    ShowHelpBox(this, QStringLiteral(" OFFSET DATA : HELP "), lines.join(QLatin1Char('\n')));
}

void Dialog_batch_offsetDarkFlat::Exit()
{
    // Goes through closeEvent, so the button follows the same rules during a run as the window's
    // own close control.
    close();
}

// No key closes the dialog or presses a button; Delete stops a run before
// its next master.
void Dialog_batch_offsetDarkFlat::keyPressEvent(QKeyEvent* event)
{
    // During a run the key handler gets stopRequested, which ProcessAll tests before each master;
    // at other times the batch frame handles the key.
    if (busy)
        LongLoop_KeyPressed(event, stopRequested);
    else
        frame.KeyPressed(event);
}

void Dialog_batch_offsetDarkFlat::closeEvent(QCloseEvent* event)
{
    // A true result means that the close has been dealt with here, and the frame must not see it.
    // closePending then remembers the request until the guard of ProcessAll runs its callback.
    if (LongLoop_PutOffClose(event, busy, stopRequested, closePending))
        return;
    frame.CloseRequested(event);
}
