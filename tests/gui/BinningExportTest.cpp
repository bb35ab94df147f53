// The binned export of the loaded stream to one SER or to image files: the
// SER header and size, numbering by index or frame, a file sequence's names,
// sum and mean, FITS of an 8-bit stream, the refusals, a file gone missing,
// a refused binning, calibration frames of another depth or size, Exit
// pressed while an export runs, and an export that cannot be written.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include "BatchTestSupport.h"
#include "MainWindowFiles.h"
#include "app/MainWindow.h"
#include "dialogs/DialogToFiles_Binning.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "support/ExternalTools.h"
#include "support/FaultyFolder.h"
#include "ui_DialogToFiles_Binning.h"
#include "ui_MainWindow.h"

namespace {

class BinningExportTest : public MainWindowFilesTest
{
protected:
    void TearDown() override
    {
        delete dialog.data();
        MainWindowFilesTest::TearDown();
    }
    // A SER of count frames of one value each (frame n: value + n) opened.
    void LoadSer(int count, int width, int height, int type, int value)
    {
        std::vector<cv::Mat> frames;
        for (int n = 0; n < count; ++n)
            frames.emplace_back(height, width, type, cv::Scalar::all(value + n));
        ASSERT_TRUE(LoadSerAt(folder.file(QStringLiteral("stream%1.ser").arg(type)), frames,
                              CV_MAT_CN(type) == 3 ? 101 : 0));
    }
    DialogToFiles_Binning* Open()
    {
        window->Form()->actionExport_to_Files_BINNING->trigger();
        dialog = window->findChild<DialogToFiles_Binning*>();
        return dialog;
    }
    Ui::DialogToFiles_Binning* F() const { return dialog->Form(); }
    void Set(const QString& format, int min, int max, int factor, const QString& name)
    {
        F()->comboBox_format->setCurrentText(format);
        F()->spinBox_min->setValue(min);
        F()->spinBox_max->setValue(max);
        F()->spinBox_factor->setValue(factor);
        F()->lineEdit_filename->setText(name);
    }
    // Process with the question answered Save and the closing box Ok.
    bool Process()
    {
        return RunWith({ClickButton(QStringLiteral("Save")), Answer(QMessageBox::Ok)},
                       [this] { QTest::mouseClick(F()->pushButton_Process, Qt::LeftButton); });
    }
    // Process answered by one box (a refusal); its title and text.
    QString Refused()
    {
        ModalScript script({Answer(QMessageBox::Ok)});
        QTest::mouseClick(F()->pushButton_Process, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return script.Done(); }) || script.Seen().isEmpty())
            return QString();
        return script.Seen().front();
    }
    // Process answered by steps; the boxes seen once the slot has returned.
    QStringList ProcessSeen(std::vector<ModalScript::Step> steps)
    {
        ModalScript script(std::move(steps));
        QTest::mouseClick(F()->pushButton_Process, Qt::LeftButton);
        return script.Seen();
    }
    QStringList Files(const QString& sub) const
    {
        return QDir(folder.file(sub)).entryList(QDir::Files, QDir::Name);
    }

    QPointer<DialogToFiles_Binning> dialog;
};

}  // namespace

TEST_F(BinningExportTest, MonoSerFactorThreeAndColour16Bits)
{
    LoadSer(6, 640, 480, CV_8UC1, 40);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Export to SER or Files with Binning "));
    EXPECT_EQ(F()->label_images->text(), QStringLiteral("Images :  6        ( 1 to 6 ) "));
    EXPECT_EQ(F()->spinBox_max->value(), 6);
    EXPECT_EQ(F()->comboBox_format->currentText(), QStringLiteral("SER"));
    EXPECT_EQ(LogLines().mid(0, 2), (QStringList{QStringLiteral("Method :   Export to SER or files with Binning"),
                                                 QStringLiteral("TIP : --->  Dark and Flat must be loaded before the method !")}));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());

    Set(QStringLiteral("SER"), 5, 1, 3, QStringLiteral("A_BinningOutput"));
    ASSERT_TRUE(Process());
    const QString ser = folder.file(QStringLiteral("A_BinningOutput/A_BinningOutput_files5.ser"));
    const SerSeen seen = ReadSer(ser);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.width, 213);
    EXPECT_EQ(seen.height, 160);
    EXPECT_EQ(seen.depth, 8);
    EXPECT_EQ(seen.colorId, 0);
    EXPECT_EQ(seen.frames, 5);
    EXPECT_EQ(QFileInfo(ser).size(), 170578);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("OK :   Files processed:    5 ")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("OK :   Batch output is :    %1").arg(ser)));

    // Again with the same name: the folder exists.
    EXPECT_TRUE(Refused().startsWith(QStringLiteral(" Warning name |Output Directory already exists !")));
    EXPECT_EQ(Files(QStringLiteral("A_BinningOutput")).size(), 1);

    QTest::mouseClick(F()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(window->Form()->actionCloseVideoMode->isEnabled());
    EXPECT_TRUE(window->Form()->actionExport_to_Files_BINNING->isEnabled());

    LoadSer(3, 50, 40, CV_16UC3, 1000);
    ASSERT_NE(Open(), nullptr);
    Set(QStringLiteral("SER"), 1, 3, 2, QStringLiteral("colour"));
    ASSERT_TRUE(Process());
    const SerSeen colour = ReadSer(folder.file(QStringLiteral("colour/colour_files3.ser")));
    EXPECT_EQ(colour.colorId, 101);
    EXPECT_EQ(colour.depth, 16);
    EXPECT_EQ(colour.width, 25);
    EXPECT_EQ(colour.frames, 3);
}

TEST_F(BinningExportTest, RefusalsNamesAndRanges)
{
    LoadSer(8, 30, 20, CV_8UC1, 10);
    ASSERT_NE(Open(), nullptr);
    Set(QStringLiteral("SER"), 4, 4, 2, QStringLiteral("single"));
    EXPECT_TRUE(Refused().startsWith(QStringLiteral(" Error |Less than 2 files to process \nSee options !")));
    for (const QString& bad : {QStringLiteral("   "), QStringLiteral("out.b2")}) {
        Set(QStringLiteral("png"), 1, 2, 2, bad);
        EXPECT_TRUE(Refused().startsWith(QStringLiteral(" User Error | Characters not allowed in filename ! ")));
    }
    // One frame is enough for files; an existing folder is refused.
    Set(QStringLiteral("png"), 4, 4, 2, QStringLiteral("single"));
    ASSERT_TRUE(Process());
    EXPECT_EQ(Files(QStringLiteral("single")), QStringList{QStringLiteral("single_1.png")});
    EXPECT_TRUE(Refused().startsWith(QStringLiteral(" Warning name |Output Directory already exists !")));
    EXPECT_EQ(Files(QStringLiteral("single")).size(), 1);

    // Forced indices against frame numbers; the range backwards.
    Set(QStringLiteral("png"), 7, 5, 2, QStringLiteral("forced"));
    ASSERT_TRUE(Process());
    EXPECT_EQ(Files(QStringLiteral("forced")),
              (QStringList{QStringLiteral("forced_1.png"), QStringLiteral("forced_2.png"), QStringLiteral("forced_3.png")}));
    F()->checkBox_indices->setChecked(false);
    Set(QStringLiteral("png"), 5, 7, 2, QStringLiteral("numbers"));
    ASSERT_TRUE(Process());
    EXPECT_EQ(Files(QStringLiteral("numbers")),
              (QStringList{QStringLiteral("numbers_5.png"), QStringLiteral("numbers_6.png"), QStringLiteral("numbers_7.png")}));
    EXPECT_EQ(LogLines().back(), QStringLiteral("Files processed :  3"));

    // Only the checked frames.
    window->GetOpenedStream()->UncheckAllFrames();
    window->GetOpenedStream()->CheckFramesInRange(2, 2, true);
    F()->checkBox_onlySelected->setChecked(true);
    Set(QStringLiteral("SER"), 1, 8, 2, QStringLiteral("checked"));
    EXPECT_TRUE(Refused().startsWith(QStringLiteral(" Error |Less than 2 files to process \nSee options !")));
    Set(QStringLiteral("png"), 1, 8, 2, QStringLiteral("checked"));
    ASSERT_TRUE(Process());
    EXPECT_EQ(Files(QStringLiteral("checked")), QStringList{QStringLiteral("checked_2.png")});
}

TEST_F(BinningExportTest, SumSaturatesMeanAveragesAndFitsIs16Bits)
{
    LoadSer(2, 12, 9, CV_8UC1, 100);
    ASSERT_NE(Open(), nullptr);
    Set(QStringLiteral("png"), 1, 1, 3, QStringLiteral("sum"));
    ASSERT_TRUE(Process());
    cv::Mat sum;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file(QStringLiteral("sum/sum_1.png")), sum));
    ASSERT_EQ(sum.size(), cv::Size(4, 3));
    EXPECT_EQ(sum.at<uchar>(1, 1), 255);

    F()->radioButton_mean->setChecked(true);
    Set(QStringLiteral("png"), 2, 2, 3, QStringLiteral("mean"));
    ASSERT_TRUE(Process());
    cv::Mat mean;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file(QStringLiteral("mean/mean_1.png")), mean));
    ASSERT_EQ(mean.type(), CV_8UC1);
    EXPECT_EQ(mean.at<uchar>(2, 3), 101);

    // FITS of an 8-bit stream: 16-bit samples, x 257, read by astropy.
    Set(QStringLiteral("fit"), 1, 1, 2, QStringLiteral("fits"));
    ASSERT_TRUE(Process());
    const QString fits = folder.file(QStringLiteral("fits/fits_1.fit"));
    ASSERT_TRUE(QFile::exists(fits));
    const QString read = SystemPython_Output(
        QStringLiteral("import sys\nfrom astropy.io import fits\nh = fits.open(sys.argv[1])[0]\n"
                       "print(h.header['BITPIX'], h.data.shape[1], h.data.shape[0], int(h.data[0, 0]))\n"),
        {fits});
    if (read.isEmpty())
        GTEST_SKIP() << "astropy not available";
    EXPECT_EQ(read.trimmed(), QStringLiteral("16 6 4 25700"));
}

TEST_F(BinningExportTest, SequenceNamesAndAMissingFileLeavesNoSer)
{
    QStringList names;
    for (int n = 1; n <= 4; ++n) {
        const QString path = folder.file(QStringLiteral("img%1.tif").arg(n + 40, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(SaveMatToFile(cv::Mat(20, 30, CV_16UC1, cv::Scalar(1000 * n)), path, 1));
        names << path;
    }
    ASSERT_TRUE(window->GetDisplaySequenceOfFiles_FromDisk(names));
    ASSERT_NE(Open(), nullptr);
    F()->checkBox_indices->setChecked(false);
    Set(QStringLiteral("tif"), 1, 2, 2, QStringLiteral("named"));
    ASSERT_TRUE(Process());
    EXPECT_EQ(Files(QStringLiteral("named")),
              (QStringList{QStringLiteral("img0041_1.tif"), QStringLiteral("img0042_2.tif")}));

    ASSERT_TRUE(QFile::remove(names[2]));
    Set(QStringLiteral("SER"), 1, 4, 2, QStringLiteral("broken"));
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Save"))},
                        [this] { QTest::mouseClick(F()->pushButton_Process, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().back(), QStringLiteral("ERROR :   reading image :  3"));
    // The export that failed leaves no folder: the name is free again.
    EXPECT_FALSE(QDir(folder.file(QStringLiteral("broken"))).exists());
}

TEST_F(BinningExportTest, ExistingFolderIsRefusedByItsBox)
{
    LoadSer(3, 8, 6, CV_8UC1, 10);
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(QDir().mkdir(folder.file(QStringLiteral("taken"))));
    for (const QString& format : {QStringLiteral("SER"), QStringLiteral("png")}) {
        Set(format, 1, 3, 2, QStringLiteral("taken"));
        // Refused before the question that starts the export.
        EXPECT_EQ(ProcessSeen({Answer(QMessageBox::Ok), CancelDialog()}),
                  (QStringList{QStringLiteral(" Warning name |Output Directory already exists ! \n\nModify the name "
                                              "below !|")}));
        EXPECT_TRUE(Files(QStringLiteral("taken")).isEmpty());
    }
}

// A failed run ends with its log line only: no summary and no closing box;
// what it made (its folder, the files in it) is removed.
TEST_F(BinningExportTest, RefusedBinningAndUnreadableFrameEndWithoutTheClosingBox)
{
    // 4 x 4 frames binned by 5 leave no pixel.
    LoadSer(3, 4, 4, CV_8UC1, 10);
    ASSERT_NE(Open(), nullptr);
    for (const QString& format : {QStringLiteral("SER"), QStringLiteral("png")}) {
        const QString name = QStringLiteral("tiny_") + format;
        Set(format, 1, 3, 5, name);
        EXPECT_EQ(ProcessSeen({ClickButton(QStringLiteral("Save")), Answer(QMessageBox::Ok)}).size(), 1) << format.toStdString();
        EXPECT_EQ(LogLines().back(), QStringLiteral("ERROR #1:  BinningOrMean()   pos = 0"));
        EXPECT_FALSE(QDir(folder.file(name)).exists());
        EXPECT_FALSE(F()->progressBar->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(F()->pushButton_Process->isEnabled());
    }

    QTest::mouseClick(F()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));

    // The video loses its last frame after it was opened.
    LoadSer(3, 8, 6, CV_8UC1, 10);
    ASSERT_NE(Open(), nullptr);
    QFile file(folder.file(QStringLiteral("stream%1.ser").arg(CV_8UC1)));
    ASSERT_TRUE(file.resize(178 + 2 * 8 * 6));
    for (const QString& format : {QStringLiteral("SER"), QStringLiteral("png")}) {
        const QString name = QStringLiteral("cut_") + format;
        Set(format, 1, 3, 2, name);
        EXPECT_EQ(ProcessSeen({ClickButton(QStringLiteral("Save")), Answer(QMessageBox::Ok)}).size(), 1) << format.toStdString();
        EXPECT_EQ(LogLines().back(), QStringLiteral("ERROR :   reading image :  3"));
        EXPECT_FALSE(LogLines().join(QLatin1Char('\n')).contains(QStringLiteral("OK :")));
        EXPECT_FALSE(F()->progressBar->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // No SER for the frames read before, no image files: no folder.
    EXPECT_FALSE(QDir(folder.file(QStringLiteral("cut_SER"))).exists());
    EXPECT_FALSE(QDir(folder.file(QStringLiteral("cut_png"))).exists());
}

// Without forced indices a sequence's files keep their frame number: the
// 41st frame of img0001 ... img0041 is img0041_41.
TEST_F(BinningExportTest, SequenceFileKeepsItsFrameNumber)
{
    QStringList names;
    for (int n = 1; n <= 41; ++n) {
        names << folder.file(QStringLiteral("img%1.tif").arg(n, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(SaveMatToFile(cv::Mat(4, 6, CV_8UC1, cv::Scalar(n)), names.back(), 1));
    }
    ASSERT_TRUE(window->GetDisplaySequenceOfFiles_FromDisk(names));
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(F()->spinBox_max->value(), 41);
    F()->checkBox_indices->setChecked(false);
    F()->radioButton_mean->setChecked(true);
    Set(QStringLiteral("tif"), 41, 41, 2, QStringLiteral("last"));
    ASSERT_TRUE(Process());
    EXPECT_EQ(Files(QStringLiteral("last")), QStringList{QStringLiteral("img0041_41.tif")});
    cv::Mat binned;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file(QStringLiteral("last/img0041_41.tif")), binned));
    EXPECT_EQ(binned.size(), cv::Size(3, 2));
    EXPECT_EQ(binned.at<uchar>(1, 2), 41);
}

// A dark of the frames' size but 16 bits is used at the frames' depth; one
// of another size is left out without a word.
TEST_F(BinningExportTest, DarkOfAnotherDepthIsBroughtToTheFramesOneOfAnotherSizeIsNotUsed)
{
    LoadSer(2, 12, 8, CV_8UC1, 100);
    window->GetOpenedStream()->darkImage = cv::Mat(8, 12, CV_16UC1, cv::Scalar(30 * 257));
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  INFO :  Dark image is loaded")));
    F()->radioButton_mean->setChecked(true);
    Set(QStringLiteral("SER"), 1, 2, 2, QStringLiteral("dark16"));
    ASSERT_TRUE(Process());
    SERReader reader;
    int colorId = 0, channels = 0;
    ASSERT_EQ(reader.Open(folder.file(QStringLiteral("dark16/dark16_files2.ser")), colorId), 2);
    cv::Mat frame;
    ASSERT_TRUE(reader.GetFrame(1, frame, colorId, channels, 1.0));
    ASSERT_EQ(frame.type(), CV_8UC1);
    EXPECT_EQ(frame.at<uchar>(2, 3), 71);
    reader.Close();

    QTest::mouseClick(F()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    window->GetOpenedStream()->darkImage = cv::Mat(4, 6, CV_8UC1, cv::Scalar(50));
    window->GetOpenedStream()->flatImage = cv::Mat(8, 12, CV_8UC3, cv::Scalar::all(50));
    ASSERT_NE(Open(), nullptr);
    F()->radioButton_mean->setChecked(true);
    Set(QStringLiteral("png"), 2, 2, 2, QStringLiteral("unused"));
    ASSERT_TRUE(Process());
    cv::Mat mean;
    ASSERT_TRUE(ReadImageFile_ToMat(folder.file(QStringLiteral("unused/unused_1.png")), mean));
    EXPECT_EQ(mean.at<uchar>(1, 1), 101);
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("OK :   Batch  output is :    %1").arg(folder.file(QStringLiteral("unused/"))),
                                       QStringLiteral("Files processed :  1")}));
}

// Exit while the frames are written: Process is off, the export goes to its
// end and the dialog closes after it, giving the menus back.
TEST_F(BinningExportTest, ExitDuringTheExportClosesAfterItsEnd)
{
    LoadSer(6, 40, 30, CV_8UC1, 10);
    ASSERT_NE(Open(), nullptr);
    Set(QStringLiteral("SER"), 1, 6, 2, QStringLiteral("during"));
    bool processOffWhileRunning = false;
    QTimer exitPress;
    QObject::connect(&exitPress, &QTimer::timeout, [&]() {
        if (dialog && QApplication::overrideCursor() && !GuiTest_ActiveModalBox()) {
            exitPress.stop();
            processOffWhileRunning = !F()->pushButton_Process->isEnabled();
            QTest::mouseClick(F()->pushButton_Exit, Qt::LeftButton);
            // Asked again meanwhile: refused.
            dialog->ProcessSwitch();
        }
    });
    exitPress.start(0);
    const QStringList seen = ProcessSeen({ClickButton(QStringLiteral("Save")), Answer(QMessageBox::Ok)});
    EXPECT_TRUE(processOffWhileRunning);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[1], QStringLiteral(" Export operation | Conversion done ! |"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(ReadSer(folder.file(QStringLiteral("during/during_files6.ser"))).frames, 6);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

namespace {

struct BinningFault {
    WriteFault fault;
    const char* format;
};

class BinningExportFaultTest : public BinningExportTest, public ::testing::WithParamInterface<BinningFault>
{
};

}  // namespace

// An export that cannot be written (a full disk, a file-size limit, a
// read-only folder) names the file or folder and the reason in the log and
// in a box of the dialog, and removes what it made: the next export under
// that name works.
TEST_P(BinningExportFaultTest, SaysWhichFileAndWhyAndLeavesNoFolder)
{
    const BinningFault& row = GetParam();
    const QString format = QString::fromLatin1(row.format);
    FaultyFolder faulty(row.fault, folder.file(QStringLiteral("faulty")));
    if (!faulty.Unavailable().isEmpty())
        GTEST_SKIP() << faulty.Unavailable().toStdString();
    std::vector<cv::Mat> frames;
    for (int n = 0; n < 3; ++n)
        frames.emplace_back(6, 8, CV_8UC1, cv::Scalar(10 + n));
    ASSERT_TRUE(LoadSerAt(faulty.file(QStringLiteral("stream.ser")), frames, 0));
    ASSERT_NE(Open(), nullptr);
    Set(format, 1, 3, 2, QStringLiteral("out"));
    const QMap<QString, QByteArray> before = faulty.Contents();
    if (!faulty.Start())
        GTEST_SKIP() << faulty.Unavailable().toStdString();
    const QString word = faulty.SystemWord();
    BoxSeen told;
    ModalScript script({ClickButton(QStringLiteral("Save")), RecordBox(&told)});
    QTest::mouseClick(F()->pushButton_Process, Qt::LeftButton);
    const bool done = QTest::qWaitFor([&] { return script.Done(); });
    faulty.Lift();
    ASSERT_TRUE(done);

    const QString out = faulty.file(QStringLiteral("out/"));
    QStringList expected;
    QString boxTitle, boxText;
    if (row.fault == WriteFault::ReadOnly) {
        // The folder itself cannot be made: the dialog's own box, with why.
        const QString reason = QStringLiteral("cannot create the folder: %1").arg(word);
        expected << QStringLiteral("ERROR :   file not saved :  %1   ( %2 )").arg(out, reason);
        boxTitle = QStringLiteral(" Error ");
        boxText = QStringLiteral(" Sub-directory not created ! \n\n%1\n%2").arg(out, reason);
    } else {
        const QString file = out + (format == QLatin1String("SER") ? QStringLiteral("out_files3.ser")
                                                                   : QStringLiteral("out_1.png"));
        // An image file's own line first (a SER has its line only where the
        // file is finished, not where a frame's write fails).
        if (format != QLatin1String("SER"))
            expected << QStringLiteral("ERROR #2:  Writing error   File not saved !");
        expected << QStringLiteral("ERROR :   file not saved :  %1   ( %2 )").arg(file, word);
        boxTitle = QStringLiteral(" File not saved ");
        boxText = QStringLiteral("The file was not saved :\n%1\n\n%2").arg(file, word);
    }
    // The export clears the log when it starts.
    const QStringList lines = LogLines();
    EXPECT_EQ(lines.mid(lines.size() - expected.size()).join(QLatin1Char('\n')).toStdString(),
              expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("OK :")));
    EXPECT_EQ(told.owner, dialog.data()) << "the box is not the dialog's";
    EXPECT_EQ(told.title, boxTitle);
    EXPECT_EQ(told.text.toStdString(), boxText.toStdString());
    EXPECT_EQ(faulty.Contents(), before) << "a file or folder was left or the video changed";
    EXPECT_FALSE(F()->progressBar->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The next export under that name works.
    ASSERT_TRUE(Process());
    EXPECT_EQ(Files(QStringLiteral("faulty/out")).size(), format == QLatin1String("SER") ? 1 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BinningExportFaultTest,
    ::testing::Values(BinningFault{WriteFault::FullFileSystem, "SER"}, BinningFault{WriteFault::FullFileSystem, "png"},
                      BinningFault{WriteFault::FileSizeLimit, "SER"}, BinningFault{WriteFault::FileSizeLimit, "png"},
                      BinningFault{WriteFault::ReadOnly, "SER"}),
    [](const ::testing::TestParamInfo<BinningFault>& info) {
        return std::string(WriteFault_Name(info.param.fault)) + "_" + info.param.format;
    });
