// The master offset, dark and flat batch from its menu action: its three
// slots filled through the real file dialogs, its decode parameters and
// AUTO, its names, and masters equal to the direct stacking calls.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest/QTest>

#include "BatchTestSupport.h"
#include "GuiTestSupport.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_offsetDarkFlat.h"
#include "calculate/Calculate_Color.h"
#include "detect/Calculate2.h"
#include "io/AVIWriter.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "settings/Settings.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batch_offsetDarkFlat.h"
#include "ui_MainWindow.h"

namespace {

// Drives the batch that stacks image sequences or videos into master offset, dark and flat files.
// A test opens the dialog from the menu, settles decoding with a ".qc2" file or AUTO, fills one or
// more slots through the real file dialogs and presses Process. The masters land beside their
// sources, are read back from disk and compared with what the stacking classes give when called
// directly on the same input. Log lines, dialog fields and the presence of files show which steps
// ran, were skipped or were refused. Parameterised fixtures repeat the same path for tables of
// dark, decoder and flat cases.
const QStringList kMastersIntro = {
    QStringLiteral("---> BATCH TO MAKE MASTER FILES :   Offset, Dark and Flat "),
    QStringLiteral("---> List of files must be a sequence : select one file for all ..."),
    QStringLiteral("---> ... can be loaded before the method also."),
    QStringLiteral("---> For Dark and Flat, an ' Offset_master ' file is optional : can be loaded or computed here."),
    QStringLiteral("---> PLEASE :  click on  ' Help '  button ! ")};

// The duration differs between runs, so the closing line is matched by pattern: any number of
// seconds, then exactly fifty dashes up to the end.
const QRegularExpression kMastersEnd(
    QStringLiteral("^END OF BATCH :    \\d+ sec\\.   -{50}$"));

// Reads a master back from disk, so that a comparison covers the saving as well as the stacking.
cv::Mat MastersTest_Read(const QString& path)
{
    cv::Mat image;
    GetMatFromOneFileFromDisk(image, path, 1, 1.0);
    return image;
}

// Shared actions of the tests: writing sequences, filling slots and pressing the dialog's buttons.
// The slot is chosen by the load button passed in, so one helper serves offset, dark and flat.
class BatchOffsetDarkFlatTest : public BatchDialogTestOf<Dialog_batch_offsetDarkFlat>
{
protected:
    BatchOffsetDarkFlatTest() : BatchDialogTestOf(&Ui::MainWindow::actionOffset_Dark_Flat_Batch) {}

    // Writes root_1.png ... root_count.png, frame n made by image(n); their paths.
    QStringList WriteSequence(const QString& root, int count, const std::function<cv::Mat(int)>& image,
                              const QString& suffix = QStringLiteral("png"))
    {
        // Paths are returned in numeric order, n = 2 before n = 10, which is the order the tests
        // expect the dialog to list them in.
        QStringList paths;
        for (int n = 1; n <= count; ++n) {
            paths << folder.file(QStringLiteral("%1_%2.%3").arg(root).arg(n).arg(suffix));
            // EXPECT rather than ASSERT, because the fatal form can only be used in a function
            // that returns void.
            EXPECT_TRUE(SaveMatToFile(image(n), paths.last(), 1));
        }
        return paths;
    }
    // Frame n gets the seed seed * 1000 + n, so seed 3 gives 3001, 3002 and so on. Frames are
    // repeatable, and two sequences with different seeds share no frame seed while they have fewer
    // than 1000 frames.
    static std::function<cv::Mat(int)> Random(int type, int seed)
    {
        return [type, seed](int n) { return TestImage_Random(16, 12, type, uint64_t(seed * 1000 + n)); };
    }

    // Chooses the sequence of first in the slot's Load DATA; more boxes answered after it.
    bool LoadList(QPushButton* load, const QString& first)
    {
        // The source kind belongs to the dialog as a whole, so it is switched only when the other
        // kind is active.
        if (!Form()->radioButton_listFiles->isChecked())
            QTest::mouseClick(Form()->radioButton_listFiles, Qt::LeftButton);
        // Any file of the sequence may be named; the dialog finds the others. The result tells
        // whether the expected boxes came up and were answered, so callers assert on it.
        return RunWith(ChooseSequence(first), [load]() { QTest::mouseClick(load, Qt::LeftButton); });
    }
    // The counterpart of LoadList for one video file, which needs no sequence to be chosen.
    bool LoadVideo(QPushButton* load, const QString& video)
    {
        if (!Form()->radioButton_video->isChecked())
            QTest::mouseClick(Form()->radioButton_video, Qt::LeftButton);
        return ChooseThrough(load, video);
    }
    bool LoadMasterOffset(const QString& path) { return ChooseThrough(Form()->pushButton_loadOffset, path); }
    // Writes a ".qc2" file with the three values and loads it.
    void LoadDecoder(const QString& colorId, const QString& factor, const QString& orientation)
    {
        LoadProgramFile(Form()->pushButton_loadParameters,
                        QStringLiteral("[color_id_parameter]\ncolor_id=%1\nnormalizefactor=%2\n"
                                       "fits_orientation=%3\n")
                            .arg(colorId, factor, orientation)
                            .toLatin1(),
                        QStringLiteral("decode.qc2"));
    }
    // This is a toggle: a second call switches AUTO off again, and tests rely on that.
    void Auto() { QTest::mouseClick(Form()->checkBox_noParams, Qt::LeftButton); }
    void Process() { QTest::mouseClick(Form()->pushButton_process, Qt::LeftButton); }
    // The file menu stands for the lock as a whole; it is disabled while the dialog is open.
    bool MenusLocked() const { return !window->Form()->menuFiles->isEnabled(); }
};

TEST_F(BatchOffsetDarkFlatTest, OpensLockedAndClosesKeepingTheLog)
{
    OpenFromMenu();
    Dialog_batch_offsetDarkFlat* dialog = Dialog();
    EXPECT_EQ(LogLines(), kMastersIntro);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Batch for master files :   OFFSET - DARK - FLAT"));
    EXPECT_TRUE(MenusLocked());
    EXPECT_EQ(dialog->size(), QSize(426, 541));
    EXPECT_EQ(Form()->comboBox_filenameFormat->count(), 3);
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("png"));
    EXPECT_EQ(Dialog_batch_offsetDarkFlat::PlaceholderText().size(), 38);
    // An empty slot shows the placeholder text, so a read-out that equals it means nothing is
    // loaded.
    for (QLineEdit* readOut : {Form()->lineEdit_offset, Form()->lineEdit_dark, Form()->lineEdit_flat})
        EXPECT_EQ(readOut->text(), Dialog_batch_offsetDarkFlat::PlaceholderText());
    EXPECT_EQ(Form()->lineEdit_offsetName->text(), QStringLiteral("master_offset"));
    EXPECT_EQ(Form()->lineEdit_darkName->text(), QStringLiteral("master_dark"));
    EXPECT_EQ(Form()->lineEdit_flatName->text(), QStringLiteral("master_flat"));
    // Image limit and dark method are left at these defaults by later tests, which pass 60 to the
    // direct calls or expect a median.
    EXPECT_EQ(Form()->spinBox_limitImages->value(), 60);
    EXPECT_TRUE(Form()->radioButton_darkMedian->isChecked());
    // The line's colour shows the source kind: blue for a list of files, red for a video.
    EXPECT_EQ(Form()->line_2->styleSheet(), QStringLiteral("color: rgb(0, 0, 255);"));
    QTest::mouseClick(Form()->radioButton_video, Qt::LeftButton);
    EXPECT_TRUE(Form()->radioButton_video->isChecked());
    EXPECT_EQ(Form()->line_2->styleSheet(), QStringLiteral("color: rgb(240, 0, 0);"));
    EXPECT_EQ(Form()->label_video->styleSheet(), QStringLiteral("color: rgb(240, 0, 0);"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    // Exit leads to destruction once events are handled; QPointer makes that moment visible
    // without touching a dead object.
    QPointer<Dialog_batch_offsetDarkFlat> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    // The main window has to forget the closed tool and unlock its menus, or no further tool could
    // be told apart from an open one.
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(MenusLocked());
    // Nothing was loaded into the main window: its log stays.
    EXPECT_EQ(LogLines(), kMastersIntro);
}

// One row: the dark method and the frames' type.
struct MastersDarkCase {
    // True compares with MedianOfFiles_withMean, false with MeanOfFiles.
    bool median;
    int type;
};

// Joins the dialog helpers with a table row, which TEST_P reads through GetParam().
class BatchOffsetDarkFlatDarkTest : public BatchOffsetDarkFlatTest,
                                    public ::testing::WithParamInterface<MastersDarkCase>
{
};

// Ten dark PNGs, AUTO: the master beside them equals the direct call.
TEST_P(BatchOffsetDarkFlatDarkTest, TenDarksEqualTheDirectCall)
{
    const MastersDarkCase c = GetParam();
    OpenFromMenu();
    const QStringList files = WriteSequence(QStringLiteral("dark"), 10, Random(c.type, 3));
    Auto();
    // The fourth file is chosen on purpose: the slot must still hold all ten, starting with
    // dark_1.
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, files[3]));
    EXPECT_EQ(Dialog()->DarkFiles, files);
    EXPECT_EQ(Form()->lineEdit_dark->text(), QStringLiteral("FILES :  dark_1.png ..."));
    // Median is already the dialog's default, so a click is needed only for the mean.
    if (!c.median)
        QTest::mouseClick(Form()->radioButton_darkMean, Qt::LeftButton);
    Process();

    const QString master = folder.file(QStringLiteral("master_dark.png"));
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.first(), QStringLiteral("DARK process started : please wait ..."));
    EXPECT_TRUE(lines.contains(QStringLiteral("OK :   DARK SAVED   %1").arg(master))) << lines.join(QLatin1Char('\n')).toStdString();
    // The end line is checked apart from the saved line, since a run can also stop early.
    EXPECT_TRUE(kMastersEnd.match(lines.last()).hasMatch()) << lines.last().toStdString();
    cv::Mat expected;
    Calculate2 direct;
    // The two methods take their arguments in a different order. The limit of 10 here and the
    // dialog's 60 both cover all ten files, so the same frames are stacked.
    ASSERT_TRUE(c.median ? direct.MedianOfFiles_withMean(files, expected, 0, 1, cv::Mat(), 10, 1.0)
                         : direct.MeanOfFiles(files, 10, expected, 0, 1, cv::Mat(), 1.0));
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(master), expected));
}

// Each method runs once on mono and once on colour frames, and once in 8 and once in 16 bits,
// without trying every combination.
INSTANTIATE_TEST_SUITE_P(Methods, BatchOffsetDarkFlatDarkTest,
                         ::testing::Values(MastersDarkCase{true, CV_16UC1}, MastersDarkCase{true, CV_8UC3},
                                           MastersDarkCase{false, CV_16UC3}, MastersDarkCase{false, CV_8UC1}));

// A master offset file is subtracted from the dark (unless "apply OFFSET" is
// off); offset data loaded after it replace it, and the offset made then is
// only written.
TEST_F(BatchOffsetDarkFlatTest, MasterOffsetFileAndOffsetData)
{
    OpenFromMenu();
    Auto();
    const QString offsetFile = folder.file(QStringLiteral("bias.png"));
    // cv::Mat takes rows first, so 12 rows by 16 columns fit the frames that Random makes as 16
    // wide and 12 high.
    const cv::Mat bias(12, 16, CV_16UC1, cv::Scalar(300));
    ASSERT_TRUE(SaveMatToFile(bias, offsetFile, 1));
    ASSERT_TRUE(LoadMasterOffset(offsetFile));
    EXPECT_EQ(Form()->lineEdit_offset->text(), QStringLiteral("Master offset is :  %1").arg(offsetFile));
    // With a finished offset loaded there is no offset to write, so its name field holds the
    // placeholder.
    EXPECT_EQ(Form()->lineEdit_offsetName->text(), Dialog_batch_offsetDarkFlat::PlaceholderText());
    // A master offset is a correction, not data: on its own it gives the run nothing to stack.
    Process();
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Please load DATA !")});

    const QStringList darks = WriteSequence(QStringLiteral("d"), 4, Random(CV_16UC1, 5));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, darks[0]));
    Process();
    EXPECT_EQ(LogLines().first(), QStringLiteral("OK :  your Offset Master file is loaded !"));
    // The loaded offset is used as it is and not written again under the master name.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("master_offset.png"))));
    // The dark is stacked once with the offset and once without, to tell the two outcomes apart
    // below.
    cv::Mat corrected, plain;
    Calculate2 direct;
    ASSERT_TRUE(direct.MedianOfFiles_withMean(darks, corrected, 0, 1, bias, 4, 1.0));
    ASSERT_TRUE(direct.MedianOfFiles_withMean(darks, plain, 0, 1, cv::Mat(), 4, 1.0));
    // Guards the test itself: if both results were equal, the comparisons that follow would prove
    // nothing.
    ASSERT_FALSE(TestImage_Same(corrected, plain));
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(folder.file(QStringLiteral("master_dark.png"))), corrected));

    // Switching "apply OFFSET" off must give the plain stack even though the offset file is still
    // loaded.
    QTest::mouseClick(Form()->checkBox_withOffset_1, Qt::LeftButton);
    Process();
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(folder.file(QStringLiteral("master_dark.png"))), plain));
    // Switched on again, so that the plain dark expected at the end is not merely the effect of
    // this box.
    QTest::mouseClick(Form()->checkBox_withOffset_1, Qt::LeftButton);

    const QStringList offsets = WriteSequence(QStringLiteral("o"), 3, Random(CV_16UC1, 6));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Offset, offsets[0]));
    // Loading offset data drops the master file, and the name field returns to its default because
    // an offset will be written again.
    EXPECT_TRUE(Dialog()->MasterOffsetFile.isEmpty());
    EXPECT_EQ(Form()->lineEdit_offsetName->text(), QStringLiteral("master_offset"));
    Process();
    cv::Mat offsetMaster;
    ASSERT_TRUE(direct.MedianOfFiles_withMean(offsets, offsetMaster, 0, 1, cv::Mat(), 3, 1.0));
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(folder.file(QStringLiteral("master_offset.png"))), offsetMaster));
    // The box is on and an offset was made in the same run, yet the dark equals the uncorrected
    // stack.
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(folder.file(QStringLiteral("master_dark.png"))), plain));
    EXPECT_TRUE(LogLines().contains(
        QStringLiteral("OK :   OFFSET SAVED   %1").arg(folder.file(QStringLiteral("master_offset.png")))));
}

TEST_F(BatchOffsetDarkFlatTest, ListAndVideoDoNotMix)
{
    OpenFromMenu();
    // Valid decode parameters are loaded first, so that missing ones cannot be the reason for the
    // refusal.
    LoadDecoder(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"));
    const QStringList darks = WriteSequence(QStringLiteral("m"), 2, Random(CV_8UC1, 1));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, darks[0]));
    const QString video = folder.file(QStringLiteral("flat.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 16, 12, CV_8UC1), 0));
    // The dark slot now holds a list and the flat slot a video. Loading this is allowed; the mix
    // is refused when the run starts.
    ASSERT_TRUE(LoadVideo(Form()->pushButton_loadData_Flat, video));
    EXPECT_EQ(Form()->lineEdit_flat->text(), QStringLiteral("VIDEO :  %1").arg(video));
    Process();
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral(
                              "USER ERROR :   mixing  ' List Of Files '  and  ' Video ' not possible ! '")});
    // The refusal comes before any step, so not even the first slot's master exists.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("master_dark.png"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("master_flat.png"))));

    // The video replaces a list of its own slot.
    ASSERT_TRUE(LoadVideo(Form()->pushButton_loadData_Dark, video));
    // A slot holds one kind of source, so the list must be gone as well as the video set.
    EXPECT_TRUE(Dialog()->DarkFiles.isEmpty());
    EXPECT_EQ(Dialog()->DarkVideo, video);
}

TEST_F(BatchOffsetDarkFlatTest, DeletedFirstFileSkipsItsStep)
{
    OpenFromMenu();
    Auto();
    const QStringList darks = WriteSequence(QStringLiteral("k"), 3, Random(CV_16UC1, 2));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, darks[0]));
    // Removed after loading, so the slot still lists a file that is no longer on disk.
    ASSERT_TRUE(QFile::remove(darks[0]));
    Process();
    // With the dark step skipped no other slot has data, which gives the same message as an empty
    // dialog.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Please load DATA !")});

    // 30000 is far above 5 % of 65535, about 3277, so the flat cannot be refused for being too
    // dark.
    const QStringList flats = WriteSequence(QStringLiteral("f"), 3, [](int) {
        return cv::Mat(12, 16, CV_16UC1, cv::Scalar(30000));
    });
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Flat, flats[0]));
    Process();
    const QStringList lines = LogLines();
    // The dark slot still names the missing file, but its step is passed over without a start line
    // and the flat runs to the end.
    EXPECT_EQ(lines.first(), QStringLiteral("FLAT process started : please wait ..."));
    EXPECT_FALSE(lines.contains(QStringLiteral("DARK process started : please wait ...")));
    EXPECT_TRUE(kMastersEnd.match(lines.last()).hasMatch());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("master_dark.png"))));
}

TEST_F(BatchOffsetDarkFlatTest, ImageLimitOf60On200Files)
{
    OpenFromMenu();
    Auto();
    // Small 8-bit frames keep two hundred files quick; the number n is the seed, so no two frames
    // share one.
    const QStringList offsets = WriteSequence(QStringLiteral("b"), 200, [](int n) {
        return TestImage_Random(8, 6, CV_8UC1, uint64_t(n));
    });
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Offset, offsets[0]));
    // The limit does not shorten the loaded list; it applies when stacking.
    EXPECT_EQ(Dialog()->OffsetFiles.size(), 200);
    Process();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Inserted mats :  60 / 60 ")));
    cv::Mat expected;
    // The direct call is given only the first sixty paths, b_1 to b_60. An equal result shows that
    // the limit takes files from the start in numeric order, not spread over the list or sorted as
    // text.
    ASSERT_TRUE(Calculate2().MedianOfFiles_withMean(offsets.mid(0, 60), expected, 0, 1, cv::Mat(), 0, 1.0));
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(folder.file(QStringLiteral("master_offset.png"))), expected));
}

// One row: the values of a ".qc2" file and what is taken from them.
struct MastersDecoderCase {
    // The first three members are the text written into the file; the three "taken" ones are what
    // the dialog must hold after loading it.
    const char* colorId;
    const char* factor;
    const char* orientation;
    int takenColorId;
    double takenFactor;
    int takenOrientation;
};

// Feeds one row of file values and expected results to the test below.
class BatchOffsetDarkFlatDecoderTest : public BatchOffsetDarkFlatTest,
                                       public ::testing::WithParamInterface<MastersDecoderCase>
{
};

TEST_P(BatchOffsetDarkFlatDecoderTest, ValuesOutsideTheirRangesLoadAsDefaults)
{
    const MastersDecoderCase c = GetParam();
    OpenFromMenu();
    LoadDecoder(QLatin1String(c.colorId), QLatin1String(c.factor), QLatin1String(c.orientation));
    // A value outside its range does not make the file fail: it counts as loaded, with the default
    // put in.
    EXPECT_TRUE(Dialog()->ParametersLoaded);
    EXPECT_EQ(Dialog()->ColorId, c.takenColorId);
    // Exact comparison of doubles is fine here, because 1, 4 and 64 have exact binary forms.
    EXPECT_EQ(Dialog()->ScaleFactor, c.takenFactor);
    EXPECT_EQ(Dialog()->FitsOrientation, c.takenOrientation);
    const QStringList lines = LogLines();
    // Must be fatal, since the next check indexes the line before the last.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("No compatibility test is done for loaded parameters !"));
    // The log shows the values taken, not those in the file. With the 'g' format 64.0 prints as 64
    // and 1.0 as 1.
    EXPECT_EQ(lines.last(), QStringLiteral("OK :  loaded parameters :   fitsOrientation= %1   scalingFactor= %2     "
                                           "colorID= %3 ")
                                .arg(c.takenOrientation)
                                .arg(QString::number(c.takenFactor, 'g', 6))
                                .arg(c.takenColorId));
}

// The first two rows go outside the ranges: factors 0.5 and 100 become 1, orientations 2 and -1
// become 1, and the colour codes stay. The last three rows must pass through unchanged, including
// orientation 0, which must not be mistaken for a missing value.
INSTANTIATE_TEST_SUITE_P(Files, BatchOffsetDarkFlatDecoderTest,
                         ::testing::Values(MastersDecoderCase{"3", "0.5", "2", 3, 1.0, 1},
                                           MastersDecoderCase{"8", "100", "-1", 8, 1.0, 1},
                                           MastersDecoderCase{"1", "64", "0", 1, 64.0, 0},
                                           MastersDecoderCase{"2", "4", "1", 2, 4.0, 1},
                                           MastersDecoderCase{"1", "1", "0", 1, 1.0, 0}));

// A comparison that NaN never fails once let "nan" through; a factor that is
// no number now refuses the file.
TEST_F(BatchOffsetDarkFlatTest, AFactorThatIsNoNumberRefusesTheFile)
{
    OpenFromMenu();
    for (const char* factor : {"nan", "inf", "abc", ""}) {
        // Colour code 3 and orientation 1 are both acceptable, so the factor alone can cause the
        // refusal.
        LoadDecoder(QStringLiteral("3"), QLatin1String(factor), QStringLiteral("1"));
        EXPECT_FALSE(Dialog()->ParametersLoaded) << factor;
        // Nothing of a refused file is kept: the colour code is 0, not the 3 that stood beside the
        // bad factor.
        EXPECT_EQ(Dialog()->ColorId, 0) << factor;
        EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :    in parameter file !")) << factor;
    }
}

TEST_F(BatchOffsetDarkFlatTest, BadColourCodeStopsTheRunAndAutoResetsTheValues)
{
    OpenFromMenu();
    // Data is loaded before anything else, so the stops below come from the parameters and not
    // from an empty dialog.
    const QStringList darks = WriteSequence(QStringLiteral("c"), 2, Random(CV_8UC1, 4));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, darks[0]));
    // Cancelled with nothing loaded before.
    ASSERT_TRUE(RunWith({CancelDialog()},
                        [this]() { QTest::mouseClick(Form()->pushButton_loadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   no decode parameters file loaded !"));

    LoadDecoder(QStringLiteral("4"), QStringLiteral("16"), QStringLiteral("0"));
    ASSERT_TRUE(Dialog()->ParametersLoaded);
    // Cancelled after a file: nothing said, nothing changed.
    const int before = LogLines().size();
    ASSERT_TRUE(RunWith({CancelDialog()},
                        [this]() { QTest::mouseClick(Form()->pushButton_loadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().size(), before);
    // Cancelling leaves the values of the earlier file in force.
    EXPECT_EQ(Dialog()->ColorId, 4);

    // A bad colour code refuses the whole file, unlike a factor out of range, which falls back to
    // its default.
    LoadDecoder(QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :    in parameter file !"));
    // The refusal also discards what the earlier file had set, so 4 does not survive.
    EXPECT_EQ(Dialog()->ColorId, 0);
    EXPECT_FALSE(Dialog()->ParametersLoaded);
    Process();
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral(
                              "STOPPED :  load a Parameters File  or  check  'AUTO Parameters '  ( see Help button )")});

    // AUTO forgets a file's values; unchecked, a file must be loaded again.
    LoadDecoder(QStringLiteral("4"), QStringLiteral("16"), QStringLiteral("0"));
    // A good file was loaded just before, so AUTO has values to forget: 4, 16 and 0 must turn into
    // 0, 1 and 1.
    Auto();
    EXPECT_FALSE(Form()->pushButton_loadParameters->isEnabled());
    EXPECT_EQ(Form()->label_Auto->styleSheet(), QStringLiteral("color: rgb(0, 0, 255);"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("AUTO checked :   -->  Only for files  png, tif, bmp, jpeg  :   NOT "
                                                "for FITS List of Files ! ) "));
    EXPECT_FALSE(Dialog()->ParametersLoaded);
    EXPECT_EQ(Dialog()->ColorId, 0);
    EXPECT_EQ(Dialog()->ScaleFactor, 1.0);
    EXPECT_EQ(Dialog()->FitsOrientation, 1);
    // PNG files need no decode parameters, so the run that was stopped before now writes its
    // master.
    Process();
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("master_dark.png"))));
    Auto();
    EXPECT_TRUE(Form()->pushButton_loadParameters->isEnabled());
    EXPECT_EQ(Form()->label_Auto->styleSheet(), QStringLiteral("color: rgb(0, 0, 0);"));
    // The master from the AUTO run is still on disk, so the log is what shows that this run was
    // stopped.
    Process();
    EXPECT_EQ(LogLines().last(), QStringLiteral(
                                     "STOPPED :  load a Parameters File  or  check  'AUTO Parameters '  ( see Help button )"));
}

TEST_F(BatchOffsetDarkFlatTest, NamesAreKeptValid)
{
    OpenFromMenu();
    Auto();
    QLineEdit* name = Form()->lineEdit_darkName;
    name->clear();
    // Typed characters are judged one by one: the slash is dropped and the letters after it still
    // go in.
    QTest::keyClicks(name, QStringLiteral("my/dark"));
    EXPECT_EQ(name->text(), QStringLiteral("mydark"));
    // A pasted text is cut back to what comes before its first bad character.
    name->setText(QStringLiteral("ab;cd"));
    EXPECT_EQ(name->text(), QStringLiteral("ab"));

    const QStringList darks = WriteSequence(QStringLiteral("n"), 2, Random(CV_16UC1, 8));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, darks[0]));
    // Loading data leaves a name the user has chosen alone.
    EXPECT_EQ(name->text(), QStringLiteral("ab"));
    // An empty name is allowed while editing; Process puts the default back before it writes the
    // file.
    name->clear();
    Process();
    EXPECT_EQ(name->text(), QStringLiteral("master_dark"));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("master_dark.png"))));

    // The resets give the default names back, and keep AUTO and the format.
    name->setText(QStringLiteral("other"));
    // The method is moved off its default first, so the reset has to bring the median back.
    QTest::mouseClick(Form()->radioButton_darkMean, Qt::LeftButton);
    QTest::mouseClick(Form()->pushButton_resetAll, Qt::LeftButton);
    EXPECT_EQ(name->text(), QStringLiteral("master_dark"));
    EXPECT_TRUE(Form()->radioButton_darkMedian->isChecked());
    EXPECT_TRUE(Dialog()->DarkFiles.isEmpty());
    EXPECT_EQ(Form()->lineEdit_dark->text(), Dialog_batch_offsetDarkFlat::PlaceholderText());
    EXPECT_TRUE(Form()->checkBox_noParams->isChecked());
}

// One row: a flat's frames and what its master becomes.
struct MastersFlatCase {
    // The type sets the full scale that the level is measured against: 255 for 8-bit frames, 65535
    // for 16-bit ones.
    int type;
    double level;  // the frames' sample value
    bool refused;
};

// Gives the flat test one row of frame type, level and expected outcome.
class BatchOffsetDarkFlatFlatTest : public BatchOffsetDarkFlatTest,
                                    public ::testing::WithParamInterface<MastersFlatCase>
{
};

// Below 5 % of full scale the flat is refused and an older master stays;
// otherwise its mean becomes the level asked for.
TEST_P(BatchOffsetDarkFlatFlatTest, NormalisedOrRefused)
{
    const MastersFlatCase c = GetParam();
    OpenFromMenu();
    Auto();
    // The row is captured by value. Frame n is uniform except for its top-left sample, which is n,
    // so the stack is not a constant image and its median there is 2.
    const QStringList flats = WriteSequence(QStringLiteral("fl"), 3, [c](int n) {
        cv::Mat frame(12, 16, c.type, cv::Scalar::all(c.level));
        frame(cv::Rect(0, 0, 1, 1)).setTo(cv::Scalar::all(n));  // a sample unlike the rest
        return frame;
    });
    const QString master = folder.file(QStringLiteral("master_flat.png"));
    // An older master of another size and value, so that it cannot be confused with a new one when
    // checking whether it survived.
    const cv::Mat old(4, 4, CV_16UC1, cv::Scalar(7));
    ASSERT_TRUE(SaveMatToFile(old, master, 1));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Flat, flats[0]));
    // One step down gives 49. Moving off the starting value shows that the spin box is really
    // read, and the assertion guards the numbers used below.
    QTest::keyClick(Form()->spinBox_levelOfFlat, Qt::Key_Down);
    ASSERT_EQ(Form()->spinBox_levelOfFlat->value(), 49);
    Process();
    const QStringList lines = LogLines();
    // A refused flat must leave the older file untouched, not remove or empty it.
    if (c.refused) {
        EXPECT_TRUE(lines.contains(
            QStringLiteral("ERROR :   FLAT mean level is too low  < 5% !  ( images too dark for a Flat )")));
        EXPECT_TRUE(TestImage_Same(MastersTest_Read(master), old));
        return;
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("OK :   FLAT SAVED   %1").arg(master)));
    cv::Mat stacked, expected;
    // The same two steps by hand: the median of the three frames, then scaling to the level of 49
    // %.
    ASSERT_TRUE(Calculate2().MedianOfFiles_withMean(flats, stacked, 0, 1, cv::Mat(), 3, 1.0));
    ASSERT_TRUE(Calculate::FlatField_Normalize(stacked, expected, 49));
    const cv::Mat written = MastersTest_Read(master);
    EXPECT_TRUE(TestImage_Same(written, expected));
    // Full scale follows the file as written. A 16-bit flat must average 0.49 x 65535, about
    // 32112, within 655; an 8-bit one about 125, within 2.55.
    const double full = written.depth() == CV_8U ? 255.0 : 65535.0;
    EXPECT_NEAR(cv::mean(written)[0], 0.49 * full, 0.01 * full);
}

// The levels lie close to the 5 % limit: 3276.75 in 16 bits, between 3200 and 3400, and 12.75 in 8
// bits, just above 12. The one dark sample lowers the mean of 3400 to about 3382, which still
// passes.
INSTANTIATE_TEST_SUITE_P(Levels, BatchOffsetDarkFlatFlatTest,
                         ::testing::Values(MastersFlatCase{CV_16UC1, 3200, true},
                                           MastersFlatCase{CV_16UC1, 3400, false},
                                           MastersFlatCase{CV_16UC1, 20000, false},
                                           MastersFlatCase{CV_8UC1, 12, true},
                                           MastersFlatCase{CV_8UC1, 100, false}));

// Masters from a SER and from an AVI video decoded as mono.
TEST_F(BatchOffsetDarkFlatTest, MastersFromSerAndAvi)
{
    OpenFromMenu();
    // Videos need decode parameters, so AUTO is not used for the first run.
    LoadDecoder(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"));
    const QString ser = folder.file(QStringLiteral("darks.ser"));
    std::vector<cv::Mat> frames;
    for (int n = 0; n < 6; ++n)
        frames.push_back(TestImage_Random(16, 12, CV_16UC1, uint64_t(40 + n)));
    ASSERT_TRUE(WriteSerFile(ser, frames, 0));
    ASSERT_TRUE(LoadVideo(Form()->pushButton_loadData_Dark, ser));
    // Loading a video also puts it at the head of the recent files.
    QVariant recent;
    window->GetSettings()->GetValue(QStringLiteral("RecentFiles"), recent);
    EXPECT_EQ(recent.toStringList().value(0), ser);

    // The block ends the writer's life, and Close is asserted inside it, so the AVI is complete
    // before the dialog opens it.
    const QString avi = folder.file(QStringLiteral("bias.avi"));
    {
        AVIWriter writer;
        // Open takes a char path, so the name is converted with the encoding Qt uses for file
        // names.
        ASSERT_TRUE(writer.Open(QFile::encodeName(avi).constData(), 16, 12, true));
        for (int n = 0; n < 5; ++n)
            ASSERT_TRUE(writer.WriteMat(TestImage_Random(16, 12, CV_8UC1, uint64_t(70 + n)), n, true));
        ASSERT_TRUE(writer.Close());
    }
    ASSERT_TRUE(LoadVideo(Form()->pushButton_loadData_Offset, avi));
    // The format box decides the suffix of both masters, so they are looked for as .tif below.
    Form()->comboBox_filenameFormat->setCurrentText(QStringLiteral("tif"));
    Process();
    const QStringList lines = LogLines();
    EXPECT_TRUE(kMastersEnd.match(lines.last()).hasMatch()) << lines.join('\n').toStdString();

    Calculate2 direct;
    cv::Mat dark, offset;
    // The limit of 60 matches the dialog's default and exceeds both videos, 6 and 5 frames, so all
    // frames are stacked.
    ASSERT_TRUE(direct.MedianOfVideo_withMean(ser, dark, 1, 1, cv::Mat(), 60, 1.0));
    ASSERT_TRUE(direct.MedianOfVideo_withMean(avi, offset, 1, 1, cv::Mat(), 60, 1.0));
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(folder.file(QStringLiteral("master_dark.tif"))), dark));
    EXPECT_TRUE(TestImage_Same(MastersTest_Read(folder.file(QStringLiteral("master_offset.tif"))), offset));
    // The total shown is the smaller of the limit and the frames present: 6, not 60.
    EXPECT_TRUE(lines.contains(QStringLiteral("Inserted mats :  6 / 6 ")));

    // With AUTO the videos cannot be decoded: the stacking says so, then the step.
    Auto();
    Process();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  in MedianOfVideo_withMean() or MeanOfVideo !")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  in MedianOfVideo_withMean() !")));
}

// FITS masters in the row order of the decode parameters, as astropy reads them.
TEST_F(BatchOffsetDarkFlatTest, FitsMastersInTheRowOrderOfTheParameters)
{
    OpenFromMenu();
    // Row y of frame n holds 1000 * (y + 1) + n, so a value tells its row and its frame; the top
    // row of frame 1 is 1001.
    const QStringList darks = WriteSequence(QStringLiteral("r"), 3, [](int n) {
        cv::Mat frame(6, 4, CV_16UC1);
        for (int y = 0; y < frame.rows; ++y)
            frame.row(y).setTo(cv::Scalar(1000 * (y + 1) + n));
        return frame;
    });
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, darks[0]));
    Form()->comboBox_filenameFormat->setCurrentText(QStringLiteral("fit"));
    const QString master = folder.file(QStringLiteral("master_dark.fit"));
    // The script prints the height, the width and then the first sample of the first and last
    // stored rows, which shows the row order without reading the image back through the program's
    // own code.
    const QString script = QStringLiteral("import sys\nfrom astropy.io import fits\nd = fits.open(sys.argv[1])[0].data\n"
                                          "print(d.shape[0], d.shape[1], int(d[0, 0]), int(d[-1, 0]))\n");
    // Both passes write the same file, so on the second one the values, not the file's existence,
    // show that it was written anew.
    for (int orientation : {1, 0}) {
        LoadDecoder(QStringLiteral("1"), QStringLiteral("1"), QString::number(orientation));
        Process();
        ASSERT_TRUE(QFile::exists(master));
        const QString read = SystemPython_Output(script, {master});
        // No output is taken to mean that Python or astropy is absent, and the test is skipped
        // rather than failed.
        if (read.isEmpty())
            GTEST_SKIP() << "astropy not available";
        // Rows hold 1002 to 6002 (the median of n = 1, 2, 3).
        EXPECT_EQ(read, orientation == 1 ? QStringLiteral("6 4 1002 6002") : QStringLiteral("6 4 6002 1002"))
            << orientation;
        // Beyond the pixel values, the file must also pass astropy's check against the FITS
        // standard.
        EXPECT_EQ(Astropy_Verify({master}), QStringList{QStringLiteral("ok")}) << orientation;
    }
}

TEST_F(BatchOffsetDarkFlatTest, HelpBoxesTexts)
{
    OpenFromMenu();
    // The script has to exist before the click, since it is what answers the box that the click
    // opens.
    ModalScript decode({Answer(QMessageBox::Ok)});
    QTest::mouseClick(Form()->pushButton_help, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&decode]() { return decode.Done(); }, 5000));
    // The dashed rule appears twice in the help text and is built here from 48 dashes, to keep its
    // length exact.
    const QString rule(48, QLatin1Char('-'));
    // A seen box is recorded as title, bar, text, bar. The comparison is character by character,
    // so a change to the dialog's wording needs the same change here.
    EXPECT_EQ(decode.Seen().value(0),
              QStringLiteral(" DECODE PARAMETERS : HELP |Some parameters are required\nto decode Video or List of Files "
                             "as :\n.ser  . avi   and  FITS-List of Files.`\n\nParameters are setted in the Decoder :\n"
                             "1_Configure-Decode  and  Decoder for Video and Files.\nParameters are saved in a file  "
                             "(.qc2)  loaded here.\n\nUse  ' Load P '  button to load such parameter file.\n\n") +
                  rule +
                  QStringLiteral("\n'AUTO parameters' can be used for\nList of Files as :  png,  tif,  bmp,  jpeg.\n"
                                 "Not for Fits List of Files !\n") +
                  rule +
                  QStringLiteral("\n\n' FITS images orientation ' is a permanent setting\nalso found in the Decoder "
                                 "dialog\nand need rarely to be changed.\n\nA List of Files = Sequence :  Each filename\n"
                                 "has a root name plus an incremental number.\n|"));

    ModalScript offset({Answer(QMessageBox::Ok)});
    QTest::mouseClick(Form()->pushButton_helpOffset, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&offset]() { return offset.Done(); }, 5000));
    EXPECT_EQ(offset.Seen().value(0),
              QStringLiteral(" OFFSET DATA : HELP |Offset file is optional for Dark and Flat.\nThe number of channels "
                             "must be the same.\n\nThere are three ways to get one Offset master file :\n\n1 - Load DATA "
                             "to calculate it here ( List Of Files or Video ).\n\n2 - Load an Offset File already made.\n\n"
                             "3 - Make a synthetic Offset  ( known constant ADU level ) !\n     To do it :  load the List "
                             "of Files or the Video ( Dark, Flat or Images )\n     and Save-As ' one image with Contextual "
                             "menu ( Right Click ).\n     Load it then goto menu bar ' VozuDez ' and  ' Fill constant "
                             "intensity ...`\n     Save it as a permanent master Offset file.|"));
}

// The AUTO warnings at a load do not refuse the data.
TEST_F(BatchOffsetDarkFlatTest, AutoWarnsOfFitsListsAndVideos)
{
    OpenFromMenu();
    Auto();
    // FITS files in a list need decode parameters, which AUTO does not supply.
    const QStringList fits = WriteSequence(QStringLiteral("w"), 2, Random(CV_16UC1, 9), QStringLiteral("fit"));
    // The warning follows the sequence dialog's own boxes: answered on its title.
    QStringList warned;
    // The watcher may look at the same box more than once, so a text already noted is passed over.
    // Boxes with other titles are left to the script inside LoadList.
    ModalWatcher watcher([&warned](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        if (!message || message->windowTitle() != QLatin1String(" FITS List of Files ") ||
            warned.contains(message->text()))
            return;
        warned << message->text();
        // Queued, so that the button is pressed after this callback has returned and not while the
        // box is still being examined.
        QMetaObject::invokeMethod(message->buttons().value(0), "click", Qt::QueuedConnection);
    });
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Flat, fits[0]));
    EXPECT_EQ(warned, QStringList{QStringLiteral("Decode Parameters are required !\nNot AUTO mode !")});
    // The warning only informs: the slot is filled all the same.
    EXPECT_EQ(Dialog()->FlatFiles, fits);
    const QString ser = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(ser, VideoFrames(3, 16, 12, CV_8UC1), 0));
    // Two dialogs come one after the other, the file choice and then the warning, so both answers
    // are prepared here instead of going through LoadVideo.
    ModalScript script({ChooseFile(ser), Answer(QMessageBox::Ok)});
    QTest::mouseClick(Form()->radioButton_video, Qt::LeftButton);
    QTest::mouseClick(Form()->pushButton_loadData_Dark, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&script]() { return script.Done(); }, 5000));
    // Entry 0 is the file dialog, so the warning is entry 1.
    EXPECT_EQ(script.Seen().value(1), QStringLiteral(" VIDEO DATA |Decode Parameters are required !\nNot AUTO mode !|"));
    EXPECT_EQ(Dialog()->DarkVideo, ser);
}

// Delete stops the run before its next master; a close waits for its end.
TEST_F(BatchOffsetDarkFlatTest, DeleteStopsAndACloseWaits)
{
    OpenFromMenu();
    Auto();
    const QStringList offsets = WriteSequence(QStringLiteral("s"), 3, Random(CV_16UC1, 10));
    const QStringList darks = WriteSequence(QStringLiteral("t"), 3, Random(CV_16UC1, 11));
    // Two slots are filled so that there is a next step for the stop to prevent.
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Offset, offsets[0]));
    ASSERT_TRUE(LoadList(Form()->pushButton_loadData_Dark, darks[0]));

    // Delivered while the offset step lets events through.
    QCoreApplication::postEvent(Dialog(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier));
    Process();
    EXPECT_EQ(LogLines().last(), QStringLiteral("STOPPED :   Batch is stopped by the user !"));
    // The step under way is completed and saved; the stop takes effect before the dark begins.
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("master_offset.png"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("master_dark.png"))));
    // After a stop the dialog must be ready for another run, which the second half of the test
    // needs.
    EXPECT_FALSE(Dialog()->IsBusy());
    EXPECT_TRUE(Form()->pushButton_process->isEnabled());

    QPointer<Dialog_batch_offsetDarkFlat> dialog = Dialog();
    // Queued for the same reason as the key: the close request reaches the dialog while Process is
    // running.
    QMetaObject::invokeMethod(dialog, "close", Qt::QueuedConnection);
    Process();
    // A close during a run counts as a stop by the user. The dialog was still there to log it, and
    // is destroyed only afterwards.
    EXPECT_EQ(LogLines().last(), QStringLiteral("STOPPED :   Batch is stopped by the user !"));
    ASSERT_TRUE(QTest::qWaitFor([&dialog]() { return dialog.isNull(); }));
    // The delayed close ends like a normal one, with the window's pointer cleared and the menus
    // unlocked.
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(MenusLocked());
}

}  // namespace
