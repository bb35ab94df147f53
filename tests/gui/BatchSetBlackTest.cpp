// The black-level batch from its menu action: its options as the level
// calls they make, its region, its sequence mode and its outputs, read back
// by our readers and by independent ones.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QtTest/QTest>

#include <functional>
#include <vector>

#include "BatchReadBack.h"
#include "BatchTestSupport.h"
#include "app/MainWindow.h"
#include "batch/Dialog_SetBlack.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tone.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"
#include "support/ExternalTools.h"
#include "ui_Dialog_SetBlack.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// 40 x 30, 16 bits: a 2-pixel zero border around 1000 (columns 2 to 19) and
// 5000 (columns 20 to 37).
cv::Mat SetBlack_TwoLevels()
{
    // Mat takes rows before columns, while Rect takes x, y, width and height. The two blocks fill
    // the inner 36 x 26 pixels, so levels measured without the border are 1000 and 5000, and a
    // measurement that took in the border would find 0 as the low level.
    cv::Mat image(30, 40, CV_16UC1, cv::Scalar(0));
    image(cv::Rect(2, 2, 18, 26)).setTo(1000);
    image(cv::Rect(20, 2, 18, 26)).setTo(5000);
    return image;
}

// Measures a plane's background with the application's own function, so that tests can pass the
// same level to the stretch they expect from the dialog. The starting value of -1 is no pixel
// level and stands out if nothing was measured.
double SetBlack_Background(const cv::Mat& plane)
{
    double level = -1;
    Calculate::BackgroundLevel_Mono(plane, level, true);
    return level;
}

// Fixture for the black-level dialog. It adds a run that takes format and root together, since
// most tests run several times on the same input files, and a check of the main window's menus.
class BatchSetBlackTest : public BatchDialogTestOf<Dialog_SetBlack>
{
protected:
    BatchSetBlackTest() : BatchDialogTestOf(&Ui::MainWindow::actionBatch_Set_Black) {}

    // The root is set before Start is pressed because it becomes part of the output name: the file
    // n_2 with root full and format png gives n_2_full.png. Different roots keep the results of
    // several runs side by side.
    void Process(const QString& output, const QString& root)
    {
        Form()->lineEdit_root->setText(root);
        ProcessTo(Form()->comboBox_filenameFormat, Form()->pushButton_Start, output);
    }
    // True only when both menus are disabled, so a false result means that at least one of them
    // can be used.
    bool MenusLocked() const { return !window->Form()->menuFiles->isEnabled() && !window->Form()->menuFilters->isEnabled(); }
};

TEST_F(BatchSetBlackTest, OpensWithoutHelpLinesAndLoadsItsFiles)
{
    OpenFromMenu();
    Dialog_SetBlack* dialog = Dialog();
    // An empty log reads as one empty line, not as an empty list.
    EXPECT_EQ(LogLines(), QStringList{QString()});
    EXPECT_TRUE(MenusLocked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch processing"));
    EXPECT_EQ(dialog->size(), QSize(361, 418));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The fixed position is expected only where the whole frame fits. For a width of 361 the right
    // edge of the screen must lie at 1261 or beyond, more with window borders; on a smaller screen
    // the dialog has only to be fully visible.
    if (screen.right() >= 900 + dialog->frameGeometry().width() && screen.bottom() >= 190 + dialog->frameGeometry().height())
        EXPECT_EQ(dialog->pos(), QPoint(900, 190));
    else
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
    EXPECT_EQ(Form()->comboBox_filenameFormat->count(), 7);
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("SER"));
    EXPECT_EQ(Form()->lineEdit_root->text(), QStringLiteral("SN"));
    EXPECT_FALSE(Form()->pushButton_Start->styleSheet().contains(QStringLiteral("rgb(255, 255, 200)")));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    // There is no close button in the title bar, and Escape is ignored below, so the user leaves
    // through Exit, which also closes the files.
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(Form()->radioButton_adjustMax100->isChecked());
    EXPECT_EQ(Form()->spinBox_percentMax->value(), 80);
    EXPECT_EQ(Form()->spinBox_percentMax->minimum(), 1);
    EXPECT_EQ(Form()->spinBox_percentMax->maximum(), 100);
    // The percent sign belongs to the displayed text only; the value used for the calculation is
    // the plain 80.
    EXPECT_EQ(Form()->spinBox_percentMax->text(), QStringLiteral("80%"));
    // The click goes to the round indicator at the left edge, as the widget's centre may lie
    // outside the part that reacts. Choosing this option must clear the default one.
    QTest::mouseClick(Form()->radioButton_AutoBlack, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(Form()->radioButton_adjustMax100->isChecked());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    // One file is not a batch.
    WriteImages(folder, {QStringLiteral("one.png")}, TestImage_Ramp(40, 30, CV_8UC1));
    ASSERT_TRUE(RunWith({ChooseFiles(folder.path(), {QStringLiteral("one.png")})},
                        [this]() { QTest::mouseClick(Form()->pushButton_Files, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :   load 2 or more files !"));
    // The refused file must not stay open behind the dialog.
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());

    // The loading's information lines stay above the load report.
    const QStringList files = LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(40, 30, CV_8UC1));
    const QStringList lines = LogLines();
    // Requires at least one line above the three of the report, and also keeps the start index of
    // mid below from becoming negative.
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.mid(lines.size() - 3), (QStringList{QStringLiteral("OK :  Loaded files :   2 "),
                                                        QStringLiteral("OK :  Last file is :   %1 ").arg(files.last()),
                                                        QStringLiteral("OK :  FIRST FILE viewed is :   %1 ").arg(files.first())}));
    for (int action : {0, 8, 10})
        EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    for (int action : {2, 4, 6, 12})
        EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    // Loading files must not unlock the menus while the dialog is open.
    EXPECT_TRUE(MenusLocked());

    // The QPointer turns null once the dialog is destroyed. The checks after the wait therefore
    // see the window as it is left behind, with no tool window, no loaded stream and its menus
    // usable again.
    QPointer<Dialog_SetBlack> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_FALSE(MenusLocked());
}

TEST_F(BatchSetBlackTest, OffersToCloseWhatIsLoaded)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(30, 20, CV_8UC1), QStringLiteral("moon.png")));
    // Abort has to leave everything as it was: no dialog opens and the image stays loaded. That
    // lets the same action be triggered again below for the other answer.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))}, [this]() { window->Form()->actionBatch_Set_Black->trigger(); }));
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    ASSERT_TRUE(
        RunWith({ClickButton(QStringLiteral(" Close it "))}, [this]() { window->Form()->actionBatch_Set_Black->trigger(); }));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
}

// Each option as the level calls it makes, on the image whose inner part
// spans 1000 to 5000.
TEST_F(BatchSetBlackTest, OptionsMakeTheirLevelCalls)
{
    OpenFromMenu();
    const cv::Mat image = SetBlack_TwoLevels();
    LoadFiles({QStringLiteral("n_1.tif"), QStringLiteral("n_2.tif")}, image);
    // A region drawn on the first file: only the ROI option uses it.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(22, 5, 10, 10)));

    cv::Mat full, eighty, black;
    ASSERT_TRUE(Calculate::Levels_BlackWhite(image, full, 1000, 5000));
    // The factor is 0.8 in single precision, widened to double. 65535 times it is just above 52428
    // and rounds to 52428, the high value in the table below. The -1 keeps the 16-bit type.
    full.convertTo(eighty, -1, double(0.8f));
    ASSERT_TRUE(Calculate::StretchBlackWhite(image, black, SetBlack_Background(image), 65535));
    struct Row {
        const char* root;
        QRadioButton* option;
        int percent;
        bool balance;
        cv::Mat expected;
        // A value of -1 skips the check of single pixels, for rows whose levels depend on the
        // measured background.
        int low, high;  // what 1000 and 5000 become
    };
    // Some settings vary only to show that they do not matter. The percentage is 50 under the
    // full-range option and 30 under the automatic one, and the channel balance is ticked on a
    // mono image, yet the expected image stays the same.
    const std::vector<Row> rows = {
        {"full", Form()->radioButton_adjustMax100, 50, false, full, 0, 65535},
        {"eighty", Form()->radioButton_adjustMax, 80, false, eighty, 0, 52428},
        {"fullmono", Form()->radioButton_adjustMax100, 80, true, full, 0, 65535},
        {"auto", Form()->radioButton_AutoBlack, 80, false, black, -1, -1},
        {"autobalance", Form()->radioButton_AutoBlack, 30, true, black, -1, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.root);
        // Every row sets the option, the percentage and the balance, because the form keeps the
        // values of the row before.
        row.option->setChecked(true);
        Form()->spinBox_percentMax->setValue(row.percent);
        Form()->checkBox_NormalizeSetBlack->setChecked(row.balance);
        Process(QStringLiteral("png"), QLatin1String(row.root));
        ASSERT_EQ(LogLines().first(), QStringLiteral("Please wait..."));
        ASSERT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
        const cv::Mat saved = Saved(QStringLiteral("n_2_%1.png").arg(QLatin1String(row.root)));
        EXPECT_TRUE(TestImage_Same(saved, row.expected));
        if (row.low >= 0) {
            // Pixels are addressed by row, then column: column 5 lies in the 1000 block, column 34
            // in the 5000 block, and (0, 0) in the border, which is below the low level and must
            // stay at 0.
            EXPECT_EQ(saved.at<ushort>(15, 5), row.low);
            EXPECT_EQ(saved.at<ushort>(15, 34), row.high);
            EXPECT_EQ(saved.at<ushort>(0, 0), 0);
        }
    }
}

// The ROI option: a region under 5 x 5 (or none) is refused before any run;
// 5 x 5 measures the background there.
TEST_F(BatchSetBlackTest, RegionOfTheBlackLevel)
{
    OpenFromMenu();
    cv::Mat image = TestImage_Ramp(64, 48, CV_16UC1);
    // The raised patch, columns 40 to 51 and rows 30 to 39, gives the region a background of its
    // own. Without it, measuring the region and measuring the whole image could not be told apart
    // so clearly. OpenCV saturates the sum at 65535 instead of wrapping round.
    image(cv::Rect(40, 30, 12, 10)) += 20000;
    LoadFiles({QStringLiteral("r_1.tif"), QStringLiteral("r_2.tif")}, image);
    Form()->radioButton_ROIBlack->setChecked(true);
    const QString warning = QStringLiteral("WARNING :   Select a Roi for Black ( min 5x5 pixels )");
    // Clears any region first, so that this run tests the case without one.
    window->GetScene()->ClearROI();
    Process(QStringLiteral("tif"), QStringLiteral("none"));
    // The warning is the whole log, without the line asking to wait, so the refusal comes before
    // the run begins.
    EXPECT_EQ(LogLines(), QStringList{warning});
    // This region has 40 pixels, more than the 25 of a 5 x 5 one, but is only 4 wide. Each side
    // has to reach 5, not the area.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(41, 31, 4, 10)));
    Process(QStringLiteral("tif"), QStringLiteral("thin"));
    EXPECT_EQ(LogLines(), QStringList{warning});
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("r_1_thin.tif"))));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());

    // Exactly 5 x 5 is the smallest region accepted, and it lies wholly inside the raised patch.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(41, 31, 5, 5)));
    Process(QStringLiteral("tif"), QStringLiteral("roi"));
    ASSERT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
    cv::Mat expected;
    // Only the background comes from the region; the stretch is then applied to the whole image.
    ASSERT_TRUE(Calculate::StretchBlackWhite(image, expected, SetBlack_Background(image(cv::Rect(41, 31, 5, 5))), 65535));
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("r_2_roi.tif")), expected));
    // Auto measures the whole image whatever is drawn.
    Form()->radioButton_AutoBlack->setChecked(true);
    Process(QStringLiteral("tif"), QStringLiteral("auto"));
    ASSERT_TRUE(Calculate::StretchBlackWhite(image, expected, SetBlack_Background(image), 65535));
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("r_2_auto.tif")), expected));
}

// Set black on colour: the three backgrounds go to 0, the white stays; a
// background at the maximum gives a zero image.
TEST_F(BatchSetBlackTest, BackgroundsOfColourAndAtTheMaximum)
{
    OpenFromMenu();
    cv::Mat colour(60, 80, CV_8UC3, cv::Scalar(20, 40, 60));
    // The white patch has 100 of the 4800 pixels, so the flat colour around it remains the
    // background.
    colour(cv::Rect(30, 20, 10, 10)).setTo(cv::Scalar(255, 255, 255));
    LoadFiles({QStringLiteral("k_1.png"), QStringLiteral("k_2.png")}, colour);
    Form()->radioButton_AutoBlack->setChecked(true);
    Process(QStringLiteral("png"), QStringLiteral("k"));
    const cv::Mat saved = Saved(QStringLiteral("k_1_k.png"));
    std::vector<cv::Mat> planes, inputPlanes;
    cv::split(saved, planes);
    cv::split(colour, inputPlanes);
    // The channels start at different levels, 20, 40 and 60. A single black point of 20 for all of
    // them would leave the second and third above 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SetBlack_Background(planes[i]), 0) << i;
    // Row 25, column 35 lies inside the white patch.
    EXPECT_EQ(saved.at<cv::Vec3b>(25, 35), cv::Vec3b(255, 255, 255));
    cv::Mat expected;
    // The planes are taken in the stored order, blue first, each with its own measured black and a
    // white of 255.
    ASSERT_TRUE(Calculate::BlackWhitePoint_Levels(colour, expected, SetBlack_Background(inputPlanes[0]), 255,
                                                  SetBlack_Background(inputPlanes[1]), 255,
                                                  SetBlack_Background(inputPlanes[2]), 255));
    EXPECT_TRUE(TestImage_Same(saved, expected));

    // Black and white points meet here, 65535 - 65535 = 0, so there is no range left to stretch.
    // The automatic option is still selected from the run above.
    LoadFiles({QStringLiteral("z_1.tif"), QStringLiteral("z_2.tif")}, cv::Mat(30, 30, CV_16UC1, cv::Scalar(65535)));
    Process(QStringLiteral("tif"), QStringLiteral("z"));
    const cv::Mat zero = Saved(QStringLiteral("z_2_z.tif"));
    // Checked first because countNonZero accepts a single channel only, and because the zero image
    // must keep its 16 bits.
    ASSERT_EQ(zero.type(), CV_16UC1);
    EXPECT_EQ(cv::countNonZero(zero), 0);
}

// The normalisation with the channel balance on colour.
TEST_F(BatchSetBlackTest, NormalisedColourWithItsBackgroundsBalanced)
{
    OpenFromMenu();
    cv::Mat colour(60, 80, CV_16UC3, cv::Scalar(3000, 6000, 9000));
    colour(cv::Rect(20, 20, 30, 20)).setTo(cv::Scalar(30000, 40000, 50000));
    LoadFiles({QStringLiteral("j_1.tif"), QStringLiteral("j_2.tif")}, colour);
    // Only the balance is switched on; the level option stays the one the dialog opens with, the
    // full-range normalisation.
    Form()->checkBox_NormalizeSetBlack->setChecked(true);
    Process(QStringLiteral("tif"), QStringLiteral("j"));
    cv::Mat expected;
    // One pair of levels serves all three channels: 3000 is the lowest value of any channel and
    // 50000 the highest. That takes the first background to 0 but leaves those that were 6000 and
    // 9000 above it, which gives the balance on the next line something to do. The balance has to
    // come second.
    ASSERT_TRUE(Calculate::Levels_BlackWhite(colour, expected, 3000, 50000));
    Calculate::BalanceChannelBackgrounds(expected, expected);
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("j_1_j.tif")), expected));
}

// 16-bit files as scikit-image and astropy read them.
TEST_F(BatchSetBlackTest, SixteenBitFilesReadBackByIndependentReaders)
{
    OpenFromMenu();
    const cv::Mat image = SetBlack_TwoLevels();
    LoadFiles({QStringLiteral("x_1.png"), QStringLiteral("x_2.png")}, image);
    // The three runs can share the root s, as the extensions keep their files apart.
    Process(QStringLiteral("png"), QStringLiteral("s"));
    Process(QStringLiteral("tif"), QStringLiteral("s"));
    Process(QStringLiteral("fit"), QStringLiteral("s"));
    cv::Mat levelled;
    ASSERT_TRUE(Calculate::Levels_BlackWhite(image, levelled, 1000, 5000));
    // The expected image is put into the same text form that the outside readers return, so plain
    // string comparison is enough.
    const QString expected = ReadBack_Expected(levelled);
    const QStringList seen = ReadBack_Files({folder.file(QStringLiteral("x_1_s.png")),
                                             folder.file(QStringLiteral("x_1_s.tif")),
                                             folder.file(QStringLiteral("x_1_s.fit"))});
    if (seen[0].isEmpty())
        GTEST_SKIP() << "scikit-image not available";
    EXPECT_EQ(seen[0], expected);
    EXPECT_EQ(seen[1], expected);
    // The PNG and TIFF checks have already been made, so a missing astropy only drops the FITS
    // one.
    if (seen[2].isEmpty())
        GTEST_SKIP() << "astropy not available";
    // The FITS answer carries a leading 16 before the text that the other two formats share.
    EXPECT_EQ(seen[2], QStringLiteral("16 ") + expected);
}

// SER keeps the depth of the first image: 8 bits, ColorID 0 for 8-bit mono;
// 16 bits, ColorID 101 for 16-bit colour.
TEST_F(BatchSetBlackTest, SerKeepsTheDepth)
{
    OpenFromMenu();
    const cv::Mat mono = TestImage_Ramp(40, 30, CV_8UC1);
    LoadFiles({QStringLiteral("m_1.png"), QStringLiteral("m_2.png"), QStringLiteral("m_3.png")}, mono);
    Process(QStringLiteral("SER"), QStringLiteral("ser"));
    const QString ser = folder.file(QStringLiteral("m_1_ser.ser"));
    // The two lines are the whole log: a video run ends with the path of its file and not with the
    // count of processed images.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."), QStringLiteral("OK :   Batch  output is :    %1").arg(ser)}));
    SerSeen seen = ReadSer(ser);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.colorId, 0);
    EXPECT_EQ(seen.depth, 8);
    EXPECT_EQ(seen.frames, 3);
    SERReader reader;
    int colorId = 0;
    ASSERT_GT(reader.Open(ser, colorId), 0);
    cv::Mat frame, expected;
    int channels = 0;
    // The three inputs hold the same image, so whichever frame is read must equal the one expected
    // image.
    ASSERT_TRUE(reader.GetFrame(1, frame, colorId, channels, 1.0));
    int lo = 0, hi = 0;
    const cv::Rect inner(2, 2, 36, 26);
    // The levels are measured on the inner 36 x 26 pixels and then applied to the whole image. The
    // clone matters because OpenCV filters on a view can read the parent's pixels around it; a
    // copy makes the blur stop at the inner edge.
    ASSERT_TRUE(Calculate::GetMinMaxLevels_Blurred(mono(inner).clone(), lo, hi, 2));
    ASSERT_TRUE(Calculate::Levels_BlackWhite(mono, expected, lo, hi));
    EXPECT_TRUE(TestImage_Same(frame, expected));
    // Lets go of the file before the dialog loads and writes again.
    reader.Close();

    // The same dialog now gets 16-bit colour, so the header has to follow the new files and not
    // the earlier run.
    LoadFiles({QStringLiteral("c_1.tif"), QStringLiteral("c_2.tif")}, TestImage_Random(40, 30, CV_16UC3, 2));
    Process(QStringLiteral("SER"), QStringLiteral("ser"));
    seen = ReadSer(folder.file(QStringLiteral("c_1_ser.ser")));
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.colorId, 101);
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.frames, 2);
}

TEST_F(BatchSetBlackTest, AviCheckedByFfprobe)
{
    OpenFromMenu();
    // The sides are even and the input has 16 bits per channel, so the run also has to bring the
    // depth down to what the video takes.
    LoadFiles({QStringLiteral("v_1.tif"), QStringLiteral("v_2.tif"), QStringLiteral("v_3.tif")},
         TestImage_Random(48, 32, CV_16UC3, 4));
    Process(QStringLiteral("AVI"), QStringLiteral("avi"));
    const QString avi = folder.file(QStringLiteral("v_1_avi.avi"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Batch  output is :    %1").arg(avi));
    if (ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    // The frames are counted by decoding, so each of the three images must really be in the
    // stream.
    const auto entries = Ffprobe_Entries(avi, {QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                               QStringLiteral("stream=width,height,nb_read_frames")});
    EXPECT_TRUE(entries.contains({QStringLiteral("width"), QStringLiteral("48")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("height"), QStringLiteral("32")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("nb_read_frames"), QStringLiteral("3")}));
}

// The sequence mode is the one of the loading, whatever the radio button
// says at the run.
TEST_F(BatchSetBlackTest, SequenceModeOfTheLoading)
{
    OpenFromMenu();
    const QStringList names = {QStringLiteral("q_1.png"), QStringLiteral("q_2.png"), QStringLiteral("q_3.png")};
    const QStringList files = LoadFiles(names, TestImage_Ramp(40, 30, CV_8UC1));
    // The second file is replaced by a smaller image, 30 x 20 instead of 40 x 30, only after the
    // loading. The mismatch therefore appears during the run.
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(30, 20, CV_8UC1), files[1], 1));
    // The files were loaded as a free list, so choosing the sequence now must change nothing: the
    // misfit gets a warning and the run goes on to the third file.
    Form()->radioButton_list_sequence->setChecked(true);
    Process(QStringLiteral("png"), QStringLiteral("any"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :   no file compatibility  %1").arg(files[1])));
    // The final count includes the file that was warned about.
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   3 / 3 "));

    // The sequence button is still checked from above, so this loading is the one that makes the
    // list a sequence. Only the first file is named, and the other two must be found from it.
    ASSERT_TRUE(RunWith(ChooseSequence(files.first()), [this]() { QTest::mouseClick(Form()->pushButton_Files, Qt::LeftButton); }));
    ASSERT_TRUE(Dialog()->ListIsSequence);
    ASSERT_EQ(Dialog()->ListFiles.size(), 3);
    // The reverse case: the button says free list, but the files came in as a sequence, so the
    // misfit must stop the run.
    Form()->radioButton_list_any->setChecked(true);
    Process(QStringLiteral("png"), QStringLiteral("seq"));
    EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
              (QStringList{QStringLiteral("WARNING :   no file compatibility  %1").arg(files[1]),
                           QStringLiteral("Batch is stopped  :   sequence of files input !")}));
    // The file written before the stop is kept, while the third one is never reached.
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("q_1_seq.png"))));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("q_3_seq.png"))));
    // A stopped run has to hide its progress bar too, as a completed one does.
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
}

}  // namespace
