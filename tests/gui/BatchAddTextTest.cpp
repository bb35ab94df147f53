// The text and frame stamping: the per-image function on known values, and
// the batch dialog on files the tests write, through its buttons.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QtTest/QTest>

#include "BatchTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "batch/Dialog_AddText.h"
#include "calculate/Calculate_Calibration.h"
#include "io/AddTextBatch.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Dialog_AddText.h"
#include "ui_MainWindow.h"

namespace {

// Checks the stamping at two levels: AddTextBatch_CalculateOneImage on small matrices whose pixels
// are known, and whole runs of Dialog_AddText. Two builders fill a StructAddTextBatch with either
// a frame or a text, leaving the other fields at the struct's defaults. The dialog tests follow
// one order: Open creates the dialog over a live panel, Load puts image files in its list, and
// Process picks a format and starts the run. Several tests replace a file between Load and
// Process, so that the run meets something the loading did not. Outcomes are read from the log
// lines, the beep counter and the files beside the inputs.
StructAddTextBatch Frame(int top, int bottom, int side, int level)
{
    StructAddTextBatch p;
    p.top = top;
    p.bottom = bottom;
    p.side = side;
    p.frameLevel = level;
    return p;
}

// The pixel size is fixed at 24, and the image sizes and positions in the tests are chosen to suit
// it. The frame fields are not touched here.
StructAddTextBatch Text(const QString& text, const QColor& colour, double x, double y)
{
    StructAddTextBatch p;
    p.text = text;
    p.colour = colour;
    p.pixelSize = 24;
    p.positionX = x;
    p.positionY = y;
    return p;
}

// The frame in 8 bits around the input divided by 257, whatever the depth.
TEST(AddTextBatch, FrameAndBlankTextGiveTheFramedImageInEightBits)
{
    const cv::Mat input = TestImage_Random(100, 80, CV_16UC1, 11);
    cv::Mat result;
    ASSERT_TRUE(AddTextBatch_CalculateOneImage(input, result, Frame(10, 20, 5, 255)));
    EXPECT_EQ(result.type(), CV_8UC1);
    // The side width counts twice, the top and bottom once each: 5 + 100 + 5 = 110 columns and 10
    // + 80 + 20 = 110 rows.
    EXPECT_EQ(result.cols, 110);
    EXPECT_EQ(result.rows, 110);
    cv::Mat inside;
    // The factor 1/257 maps the full 16-bit range onto the full 8-bit one, since 65535 / 257 =
    // 255.
    input.convertTo(inside, CV_8U, 1.0 / 257.0);
    // The input starts at x = side = 5 and y = top = 10. A maximum norm of 0 means that not one
    // pixel differs.
    EXPECT_EQ(cv::norm(result(cv::Rect(5, 10, 100, 80)), inside, cv::NORM_INF), 0.0);
    EXPECT_EQ(result.at<uchar>(0, 0), 255);
    EXPECT_EQ(result.at<uchar>(109, 109), 255);
    // Row 50, column 2 lies in the left border, which covers columns 0 to 4. Row 95 below lies in
    // the bottom border, rows 90 to 109. With the two corners this samples all four sides.
    EXPECT_EQ(result.at<uchar>(50, 2), 255);
    EXPECT_EQ(result.at<uchar>(95, 50), 255);
    // 32768 / 257 = 127.5: rounded, not cut.
    const cv::Mat half(4, 4, CV_16UC3, cv::Scalar::all(32768));
    // With all widths at 0 there is no border, so the frame level must not show and the three
    // channels are kept.
    ASSERT_TRUE(AddTextBatch_CalculateOneImage(half, result, Frame(0, 0, 0, 0)));
    EXPECT_EQ(result.type(), CV_8UC3);
    EXPECT_EQ(result.at<cv::Vec3b>(1, 1), cv::Vec3b(128, 128, 128));
}

// A one-channel image takes the text in the grey of the colour's lightness.
TEST(AddTextBatch, RedTextOnGreyIsTheGreyOfItsLightness)
{
    const cv::Mat black(40, 60, CV_8UC1, cv::Scalar(0));
    cv::Mat result;
    ASSERT_TRUE(AddTextBatch_CalculateOneImage(black, result, Text(QStringLiteral("MW"), Qt::red, 5, 5)));
    double low = 0, high = 0;
    cv::minMaxLoc(result, &low, &high);
    // Lightness is the mean of the largest and smallest component: (255 + 0) / 2 = 127.5, which
    // becomes 128. As the maximum it also shows that no pixel is painted brighter than that.
    EXPECT_EQ(high, 128.0);
    // More than ten pixels must carry the full grey, so a few stray edge pixels would not pass.
    EXPECT_GT(cv::countNonZero(result == 128), 10);

    const cv::Mat colour(40, 60, CV_8UC3, cv::Scalar::all(0));
    ASSERT_TRUE(AddTextBatch_CalculateOneImage(colour, result, Text(QStringLiteral("MW"), Qt::red, 5, 5)));
    std::vector<cv::Mat> planes;
    cv::split(result, planes);
    // OpenCV stores blue, green, red, so plane 2 is red and must reach 255, while plane 0 is blue
    // and must stay black.
    cv::minMaxLoc(planes[2], &low, &high);
    EXPECT_EQ(high, 255.0);
    EXPECT_EQ(cv::countNonZero(planes[0]), 0);
}

// Two images of one size get the text at the same place, whatever they hold.
TEST(AddTextBatch, TextLandsAtThePositionWhateverTheImage)
{
    cv::Mat a, b;
    const StructAddTextBatch p = Text(QStringLiteral("Jupiter"), Qt::white, 12, 30);
    ASSERT_TRUE(AddTextBatch_CalculateOneImage(cv::Mat(80, 120, CV_8UC1, cv::Scalar(0)), a, p));
    ASSERT_TRUE(AddTextBatch_CalculateOneImage(cv::Mat(80, 120, CV_8UC1, cv::Scalar(40)), b, p));
    // The glyphs' cores, where the text covers the pixel whole.
    EXPECT_EQ(cv::countNonZero((a == 255) != (b == 255)), 0);
    // The backgrounds are 0 and 40, so "above 0" and "not 40" each select the pixels the text
    // touched, including the blended edges.
    const cv::Rect box = cv::boundingRect(a > 0);
    EXPECT_EQ(box, cv::boundingRect(b != 40));
    // The text is asked for at x = 12. The range 10 to 16 leaves room for the blank margin of the
    // first glyph, and y has only a lower bound because the gap above the letters depends on the
    // font.
    EXPECT_GE(box.x, 10);
    EXPECT_LE(box.x, 16);
    EXPECT_GE(box.y, 30);
}

// The image is 60 by 40, so x = 61 is just past the right edge and y = 400 far below the bottom.
// The third call fails for another reason: its frame is valid but the input is 32-bit float.
TEST(AddTextBatch, TextOutsideTheFramedImageFails)
{
    const cv::Mat image(40, 60, CV_8UC3, cv::Scalar::all(9));
    cv::Mat result;
    EXPECT_FALSE(AddTextBatch_CalculateOneImage(image, result, Text(QStringLiteral("far"), Qt::white, 61, 5)));
    EXPECT_FALSE(AddTextBatch_CalculateOneImage(image, result, Text(QStringLiteral("far"), Qt::white, 5, 400)));
    EXPECT_FALSE(AddTextBatch_CalculateOneImage(cv::Mat(10, 10, CV_32FC1, cv::Scalar(0)), result, Frame(1, 1, 1, 0)));
    // Partly inside: the visible part is painted.
    ASSERT_TRUE(AddTextBatch_CalculateOneImage(image, result, Text(QStringLiteral("Saturn"), Qt::white, 40, 5)));
    // countNonZero takes one channel only, hence the reshape. The background is 9, so values above
    // 200 can only come from the white text.
    EXPECT_GT(cv::countNonZero(result.reshape(1) > 200), 0);
}

// Only the first 2000 characters are drawn; a line's trailing blanks are not.
TEST(AddTextBatch, TextIsCutAfterTwoThousandCharacters)
{
    const cv::Mat image(60, 80, CV_8UC1, cv::Scalar(0));
    // Each call returns a matrix of its own, so two results can be compared. The check inside is
    // an EXPECT because an ASSERT cannot be used in a lambda that returns a value.
    auto stamp = [&image](const QString& text) {
        cv::Mat out;
        EXPECT_TRUE(AddTextBatch_CalculateOneImage(image, out, Text(text, Qt::white, 4, 2)));
        return out;
    };
    const cv::Mat one = stamp(QStringLiteral("W"));
    // "W" and 1999 blanks make exactly 2000 characters, so the line break and the second "W" are
    // numbers 2001 and 2002 and fall away. The blanks draw nothing, which leaves the picture of a
    // single "W".
    EXPECT_EQ(cv::norm(stamp(QStringLiteral("W") + QString(1999, QLatin1Char(' ')) + QStringLiteral("\nW")), one,
                       cv::NORM_INF),
              0.0);
    // The counterpart to the check above: an uncut second line does show in this 60-row image.
    // Without this, the equality would also hold if second lines were never drawn.
    EXPECT_GT(cv::norm(stamp(QStringLiteral("W\nW")), one, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(stamp(QStringLiteral("W   \nW")), stamp(QStringLiteral("W\nW")), cv::NORM_INF), 0.0);
}

// Fixture with an open add-text panel, which the dialog takes in its constructor. Both widgets are
// held in QPointers, which turn null when Qt deletes the widget, so a test may close them itself.
class BatchAddTextTest : public BatchDialogTest
{
protected:
    void SetUp() override
    {
        BatchDialogTest::SetUp();
        // The 30 by 20 image differs in size from the batch inputs, so a test can tell whether a
        // batch has replaced the image in the main window.
        ASSERT_TRUE(LoadImage(TestImage_Ramp(30, 20, CV_8UC3), QStringLiteral("panel.png")));
        panel = new userWidgets(window, true);
        panel->move(100, 60);
        panel->show();
    }
    // The dialog goes first because it works on the panel. Either may be gone already, hence the
    // null checks. Deletions that Qt has postponed are then carried out by hand, so that they are
    // done before the base fixture's own TearDown.
    void TearDown() override
    {
        if (dialog)
            dialog->close();
        if (panel)
            panel->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BatchDialogTest::TearDown();
    }

    // The pointer to an earlier dialog is simply overwritten, so a test that opens a second one
    // closes the first before calling this.
    void Open(const StructAddTextBatch& parameters)
    {
        dialog = new Dialog_AddText(window, panel, parameters);
        dialog->show();
    }
    Ui::Dialog_AddText* Form() const { return dialog->Form(); }

    // Switches the dialog to the mode for any files, so a test of the sequence mode must set that
    // button after this call. The returned paths are in the order of the names, and the tests use
    // them to work out the expected log lines and outputs.
    QStringList Load(const QStringList& names, const cv::Mat& image)
    {
        Form()->radioButton_list_any->setChecked(true);
        return LoadThrough(Form()->pushButton_Files, names, image);
    }
    // The tests read the log and the output files straight after this returns, without waiting for
    // anything.
    void Process(const QString& output) { ProcessTo(Form()->comboBox_filenameFormat, Form()->pushButton_Start, output); }

    // Builds the name the dialog is expected to write: M42_003.png with root "AT" and suffix "jpg"
    // gives M42_003_AT.jpg in the same folder. The underscore stays when the root is empty.
    QString Output(const QString& input, const QString& root, const QString& suffix) const
    {
        return QFileInfo(input).absolutePath() + "/" + QFileInfo(input).completeBaseName() + "_" + root + "." + suffix;
    }

    QPointer<userWidgets> panel;
    QPointer<Dialog_AddText> dialog;
};

// The main window's own entry only points to the add-text panel.
TEST_F(MainWindowFilesTest, AddTextBatchEntryShowsItsInformationOnly)
{
    // The script has to be in place before the trigger, because the message box is modal and would
    // hold up the test until something answers it.
    ModalScript script({Answer(QMessageBox::Ok)});
    window->Form()->actionBatch_Add_Text_and_Frame->trigger();
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(script.Seen().value(0),
              QStringLiteral(" Velmorquasin |The Batch is in the method : \n--> Add Text and Frame.\nSee :  the menu "
                             "Edit\n\nTIP : For a Batch, \nload the first image before\nto test the method but do "
                             "not save it.\n|"));
    // No tool window or panel may result from the entry, and the Files menu must remain usable.
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_TRUE(window->toolPanel.isNull());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(BatchAddTextTest, OpensBesideThePanelWhichWaitsUntilExit)
{
    Open(Frame(2, 2, 2, 128));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Batch processing "));
    // The panel is locked for as long as the dialog is open. The last line of the test checks that
    // Exit releases it.
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("jpg"));
    EXPECT_EQ(Form()->comboBox_filenameFormat->count(), 6);
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    // Below the panel, moved only as far as the screen needs.
    EXPECT_EQ(dialog->pos().x(), panel->pos().x() - 10);
    EXPECT_LE(dialog->pos().y(), panel->pos().y() + 160);
    // Escape closes nothing and presses nothing.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    // Closing deletes the dialog later, from the event loop, so the test waits for the QPointer to
    // become null.
    ASSERT_TRUE(QTest::qWaitFor([this]() { return dialog.isNull(); }));
    EXPECT_TRUE(panel->isEnabled());
}

TEST_F(BatchAddTextTest, BothFileDialogsAndTheFewerThanTwoWarning)
{
    Open(Frame(2, 2, 2, 128));
    const cv::Mat image = TestImage_Ramp(16, 12, CV_8UC1);
    Load({QStringLiteral("alone.png")}, image);
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :   load 2 or more files !"));
    // A refused selection leaves the list empty; the single file is not kept.
    EXPECT_TRUE(dialog->Files().isEmpty());

    const QStringList any = Load({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}, image);
    EXPECT_EQ(dialog->Files(), any);
    // The whole log is compared, so the earlier warning must be gone, and the last file is named
    // before the first.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("OK :  Loaded files :   3 "),
                                       QStringLiteral("OK :  Last file is :   %1 ").arg(any.last()),
                                       QStringLiteral("OK :  First file is :   %1 ").arg(any.first())}));

    const QStringList sequence =
        WriteImages(folder, {QStringLiteral("M42_1.png"), QStringLiteral("M42_2.png"), QStringLiteral("M42_3.png"),
                             QStringLiteral("M42_4.png")},
                    image);
    Form()->radioButton_list_sequence->setChecked(true);
    // Only the second file, M42_2.png, is picked, yet four are expected: the sequence is completed
    // backwards to M42_1.png as well as forwards.
    ASSERT_TRUE(RunWith(ChooseSequence(sequence[1]),
                        [this]() { QTest::mouseClick(Form()->pushButton_Files, Qt::LeftButton); }));
    EXPECT_EQ(dialog->Files(), sequence);
    EXPECT_EQ(LogLines().first(), QStringLiteral("OK :  Sequence of files  :   4 "));
    // The panel's image stays in the main window.
    EXPECT_EQ(window->GetOpenedStream()->currentImage.cols, 30);
}

TEST_F(BatchAddTextTest, RootTextIsCutBackAndMayBeEmpty)
{
    Open(Frame(1, 1, 1, 0));
    QLineEdit* root = Form()->lineEdit_root;
    root->setFocus();
    // Position 2 is right behind the initial "AT", so the typed "x" is appended. The full stop
    // after it is refused and leaves "ATx".
    root->setCursorPosition(2);
    QTest::keyClicks(root, QStringLiteral("x."));
    EXPECT_EQ(root->text(), QStringLiteral("ATx"));
    QTest::keyClick(root, Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_EQ(root->text(), QStringLiteral("ATx"));
    // The text is cut at the first character that is not allowed, and what follows goes too:
    // "A:bc" becomes "A", not "Abc".
    root->setText(QStringLiteral("A:bc"));
    EXPECT_EQ(root->text(), QStringLiteral("A"));
    root->clear();
    EXPECT_EQ(root->text(), QString());

    const QStringList files =
        Load({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(16, 12, CV_8UC1));
    Process(QStringLiteral("png"));
    // An empty root still leaves the separator, so a.png becomes a_.png and does not overwrite its
    // input.
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("a_.png"))));
    EXPECT_TRUE(QFile::exists(folder.file(QStringLiteral("b_.png"))));
}

TEST_F(BatchAddTextTest, TrialOnTheFirstFileMustStamp)
{
    // Position 900, 900 is far outside the 16 by 12 images even with any small frame, so stamping
    // the first file fails and the run ends before anything is saved.
    Open(Text(QStringLiteral("far away"), Qt::white, 900, 900));
    Load({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(16, 12, CV_8UC1));
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  in first image : CalculateOneImage"));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("a_AT.png"))));
    EXPECT_EQ(Batch_BeepCount(), beeps);

    // Process without files.
    dialog->close();
    // A new dialog starts with an empty list, whatever the previous one had loaded.
    Open(Frame(1, 1, 1, 0));
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :  load files ! "));
}

TEST_F(BatchAddTextTest, ImageFilesBesideTheInputs)
{
    Open(Frame(3, 3, 3, 200));
    const QStringList files = Load({QStringLiteral("M42_001.png"), QStringLiteral("M42_002.png"),
                                    QStringLiteral("M42_003.png")},
                                   TestImage_Ramp(40, 30, CV_16UC3));
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("jpg"));
    QStringList expected;
    for (const QString& in : files)
        expected << QStringLiteral("OK :  file saved   %1").arg(Output(in, QStringLiteral("AT"), QStringLiteral("jpg")));
    expected << QStringLiteral("Batch processed images :   3 / 3 ");
    EXPECT_EQ(LogLines(), expected);
    // One beep for a completed run, not one for each file. Runs that fail or stop leave the
    // counter as it was.
    EXPECT_EQ(Batch_BeepCount(), beeps + 1);
    EXPECT_TRUE(Form()->progressBar_1->isVisible());
    cv::Mat saved;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, folder.file(QStringLiteral("M42_003_AT.jpg")), 1, 1.0));
    // 40 + 2 * 3 = 46 columns and 30 + 3 + 3 = 36 rows. The 16-bit inputs come back as 8-bit
    // colour.
    EXPECT_EQ(saved.cols, 46);
    EXPECT_EQ(saved.rows, 36);
    EXPECT_EQ(saved.type(), CV_8UC3);
    EXPECT_TRUE(Form()->pushButton_Start->isEnabled());
}

// Grey frames in an 8-bit SER, read back by our reader.
TEST_F(BatchAddTextTest, SerOfEightBitFrames)
{
    Open(Frame(2, 4, 3, 90));
    const QStringList files =
        Load({QStringLiteral("j1.png"), QStringLiteral("j2.png"), QStringLiteral("j3.png")}, TestImage_Ramp(20, 10, CV_16UC1));
    Process(QStringLiteral("SER"));
    // A video gets its name from the first input: j1.png leads to j1_AT.ser.
    const QString ser = Output(files.first(), QStringLiteral("AT"), QStringLiteral("ser"));
    QStringList expected{QStringLiteral("Please wait...")};
    for (const QString& in : files)
        expected << QStringLiteral("File processed for SER :    %1").arg(in);
    expected << QStringLiteral("OK :   Batch  output is :    %1").arg(ser);
    EXPECT_EQ(LogLines(), expected);
    const SerSeen seen = ReadSer(ser);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.colorId, 0);
    EXPECT_EQ(seen.depth, 8);
    // 20 + 2 * 3 = 26 columns and 10 + 2 + 4 = 16 rows, in 8 bits although the inputs have 16.
    EXPECT_EQ(seen.width, 26);
    EXPECT_EQ(seen.height, 16);
    EXPECT_EQ(seen.frames, 3);
    // The SER header takes 178 bytes and each frame 26 * 16 = 416, so the file has 178 + 1248 =
    // 1426 bytes. The exact size also shows that nothing follows the frames.
    EXPECT_EQ(seen.bytes, 178 + 3 * 26 * 16);
}

TEST_F(BatchAddTextTest, AviThatFfprobeReads)
{
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty()) << "ffprobe missing: run scripts/deps.sh";
    for (int channels : {1, 3}) {
        Open(Frame(2, 2, 2, 50));
        // The channel count in the name keeps the inputs and the video of the two rounds apart in
        // the shared folder.
        const QString stem = QStringLiteral("v%1_").arg(channels);
        const QStringList files = Load({stem + "1.png", stem + "2.png", stem + "3.png", stem + "4.png"},
                                       TestImage_Ramp(30, 20, channels == 1 ? CV_8UC1 : CV_8UC3));
        Process(QStringLiteral("AVI"));
        const QString avi = Output(files.first(), QStringLiteral("AT"), QStringLiteral("avi"));
        EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Batch  output is :    %1").arg(avi));
        // With -count_frames, ffprobe reads the stream through and counts, so nb_read_frames does
        // not rest on what the file's header claims.
        const auto entries = Ffprobe_Entries(avi, {"-select_streams", "v:0", "-count_frames", "-show_entries",
                                                   "stream=codec_name,pix_fmt,r_frame_rate,width,height,nb_read_frames"});
        // A key that ffprobe did not report gives an empty string, which fails the comparison that
        // asks for it.
        auto value = [&entries](const char* key) {
            for (const auto& e : entries)
                if (e.first == QLatin1String(key))
                    return e.second;
            return QString();
        };
        EXPECT_EQ(value("codec_name"), QStringLiteral("rawvideo"));
        EXPECT_EQ(value("pix_fmt"), channels == 1 ? QStringLiteral("gray") : QStringLiteral("yuv420p"));
        EXPECT_EQ(value("r_frame_rate"), QStringLiteral("25/1"));
        // 30 + 2 + 2 = 34 and 20 + 2 + 2 = 24. Both are even, as yuv420p with its halved colour
        // planes needs.
        EXPECT_EQ(value("width"), QStringLiteral("34"));
        EXPECT_EQ(value("height"), QStringLiteral("24"));
        EXPECT_EQ(value("nb_read_frames"), QStringLiteral("4"));
        dialog->close();
    }
}

// Another size: warned about and stamped with any files, the end of a sequence.
TEST_F(BatchAddTextTest, IncompatibleFileWithAnyFilesAndInASequence)
{
    Open(Frame(1, 1, 1, 0));
    const QStringList files =
        Load({QStringLiteral("k_1.png"), QStringLiteral("k_2.png"), QStringLiteral("k_3.png")}, TestImage_Ramp(16, 12, CV_8UC1));
    // The second file is replaced only after loading, by one 20 instead of 16 columns wide, so the
    // mismatch is met during the run.
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(20, 12, CV_8UC1), files[1], 1));
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines().value(1), QStringLiteral("Warning :   file compatibility   %1").arg(files[1]));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   3 / 3 "));
    // The outputs are removed so that the existence checks after the second run cannot be met by
    // files from the first.
    for (const QString& in : files)
        ASSERT_TRUE(QFile::remove(Output(in, QStringLiteral("AT"), QStringLiteral("png"))));

    // The files are not loaded again: the same list is processed and only the mode differs, which
    // turns the mismatch from a warning into the end of the run.
    Form()->radioButton_list_sequence->setChecked(true);
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("png"));
    // mid(1) skips the line for the first file, which is still stamped and saved before the second
    // one stops the run.
    EXPECT_EQ(LogLines().mid(1), (QStringList{QStringLiteral("Warning :   file compatibility   %1").arg(files[1]),
                                              QStringLiteral("WARNING :   Batch is stopped  :   sequence of files input !")}));
    EXPECT_TRUE(QFile::exists(Output(files[0], QStringLiteral("AT"), QStringLiteral("png"))));
    EXPECT_FALSE(QFile::exists(Output(files[1], QStringLiteral("AT"), QStringLiteral("png"))));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_EQ(Batch_BeepCount(), beeps);
}

// A file that does not read ends the run: no partial SER or AVI, an older one kept.
TEST_F(BatchAddTextTest, UnreadableFileAbortsAndKeepsAnOlderOutput)
{
    Open(Frame(1, 1, 1, 0));
    const QStringList files =
        Load({QStringLiteral("r_1.png"), QStringLiteral("r_2.png"), QStringLiteral("r_3.png")}, TestImage_Ramp(16, 12, CV_8UC3));
    // Written after loading, so the list still holds three names, but the second no longer holds a
    // readable image.
    ASSERT_TRUE(TestFile_Write(files[1], "\x89PNG truncated"));
    for (const char* kind : {"SER", "AVI"}) {
        const QString output =
            Output(files.first(), QStringLiteral("AT"), QString::fromLatin1(kind).toLower());
        // This file stands at the very path the video would take. It must be unchanged after the
        // aborted run, and no temporary file may remain beside it.
        ASSERT_TRUE(TestFile_Write(output, "an older video"));
        Process(QString::fromLatin1(kind));
        const QStringList lines = LogLines();
        EXPECT_TRUE(lines.contains(QStringLiteral("ERROR :  file not loaded :  %1 ").arg(files[1]))) << kind;
        EXPECT_EQ(lines.last(), QStringLiteral("Batch is aborted !"));
        EXPECT_EQ(TestFile_Read(output), QByteArray("an older video")) << kind;
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.tmp*"), QStringLiteral("*VMQ*")}).size(), 0);
    }
    Process(QStringLiteral("png"));
    // Separate images are written as the run goes on, so the first is already saved and the
    // closing count is 1 of 3.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 3),
              (QStringList{QStringLiteral("ERROR :  file not loaded :  %1 ").arg(files[1]),
                           QStringLiteral("Batch is aborted !"), QStringLiteral("Batch processed images :   1 / 3 ")}));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
}

// Hostile files in the middle of a list are refused with the reader's line
// and end the run like any unreadable file: no crash, no partial SER.
TEST_F(BatchAddTextTest, HostileFilesAreRefusedAndAbortTheRun)
{
    Open(Frame(1, 1, 1, 0));
    // The name of a sample in the findings folder and the suffix it gets in the batch list, which
    // need not match its content.
    struct Finding {
        const char* file;
        const char* suffix;
    };
    const Finding findings[] = {{"manual-uncaught-cvtColor-16SC4.tif", "tif"},
                                {"crash-gdcm-assert-dicm.bin", "png"},
                                {"oom-jpeg-64784x12812.jpg", "jpg"},
                                {"manual-oom-imread-6GiB.ppm", "png"}};
    int round = 0;
    for (const Finding& finding : findings) {
        // A new prefix in each round keeps the names of one sample from meeting the outputs of
        // another.
        const QString tag = QStringLiteral("h%1_").arg(++round);
        const QStringList files = Load({tag + "1.png", tag + "2." + QLatin1String(finding.suffix), tag + "3.png"},
                                       TestImage_Ramp(16, 12, CV_8UC3));
        // The list is loaded with good images first. QFile::copy does not overwrite, so the middle
        // file must be removed before the sample can take its place.
        ASSERT_TRUE(QFile::remove(files[1]));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VMQ_FUZZ_FINDINGS_DIR "/image/") + QLatin1String(finding.file), files[1]));

        Process(QStringLiteral("SER"));
        QStringList lines = LogLines();
        EXPECT_TRUE(lines.contains(QStringLiteral("ERROR :  file not loaded :  %1 ").arg(files[1]))) << finding.file;
        EXPECT_EQ(lines.last(), QStringLiteral("Batch is aborted !")) << finding.file;
        EXPECT_FALSE(QFile::exists(Output(files[0], QStringLiteral("AT"), QStringLiteral("ser")))) << finding.file;

        Process(QStringLiteral("png"));
        lines = LogLines();
        // Guards the mid call below, which would get a negative start with fewer than three lines.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.mid(lines.size() - 3),
                  (QStringList{QStringLiteral("ERROR :  file not loaded :  %1 ").arg(files[1]),
                               QStringLiteral("Batch is aborted !"), QStringLiteral("Batch processed images :   1 / 3 ")}))
            << finding.file;
        // The first image was saved before the run met the sample, and the third is never reached.
        EXPECT_TRUE(QFile::exists(Output(files[0], QStringLiteral("AT"), QStringLiteral("png"))));
        EXPECT_FALSE(QFile::exists(Output(files[2], QStringLiteral("AT"), QStringLiteral("png"))));
    }
}

}  // namespace
