// The local-contrast batch from its menu action: its parameter files, its
// alignment regions, its resize target and its runs against the direct calls.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QCheckBox>
#include <QtTest/QTest>

#include "BatchTestSupport.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_Local_Contrast.h"
#include "calculate/Calculate_BatchSteps.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_LocalContrastChain.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batch_Local_Contrast.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Drives the local-contrast batch dialog as a user would, from the menu action to the written
// files. A test calls OpenFromMenu first, because the dialog and its form are used from then on;
// it then loads parameter and image files, sets widgets and starts a run with an output format.
// The outcome is read from the window's log, the dialog's state and the files in the test folder.
// After a run the log holds that run's lines alone, which is why whole lists can be compared.
// ProcessRefused covers the case where a message box stops the run.
class BatchLocalContrastTest : public BatchDialogTestOf<Dialog_batch_Local_Contrast>
{
protected:
    // The action is given as a pointer to a member of the form class, which names it without
    // needing a form object at construction.
    BatchLocalContrastTest()
        : BatchDialogTestOf(&Ui::MainWindow::actionBatch_Local_Contrast, QStringLiteral("lc.ql1"))
    {
    }

    // Process, which must show one warning box with text and start nothing.
    void ProcessRefused(const QString& text)
    {
        // The expected box is handed over before Process starts, because the box appears in the
        // middle of that call and has to be answered there.
        EXPECT_TRUE(RunWith({CheckedBox(QStringLiteral("User warning"), text)},
                            [this]() { Process(QStringLiteral("png")); }));
        // A progress bar that is still hidden is taken as the sign that no run began.
        EXPECT_FALSE(Form()->progressBar_1->isVisible());
    }
};

TEST_F(BatchLocalContrastTest, OpensLockedAtItsPlace)
{
    OpenFromMenu();
    Dialog_batch_Local_Contrast* dialog = Dialog();
    // Compared as a whole list, so an extra, missing or reordered line fails too.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Batch for :   RGB-Align,   Local Contrast,   Resize,   Auto-Levels."),
                                       QStringLiteral("---> RGB-Align can be calculated with data cropped by a user ROI !"),
                                       QStringLiteral("---> For  ' Local Contrast '  a Parameters File is required.")}));
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window manager may move a window that does not fit, so the position is checked only where
    // the screen has room for the dialog at (630, 190). A frame 500 wide, for instance, needs a
    // right edge of at least 1130.
    if (screen.right() >= 630 + dialog->frameGeometry().width() && screen.bottom() >= 190 + dialog->frameGeometry().height()) {
        EXPECT_EQ(dialog->pos(), QPoint(630, 190));
    }
    // There is no close button and Escape is ignored, so the dialog is left through Exit further
    // down.
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    const QStringList files = LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(60, 40, CV_8UC3));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :  FIRST FILE viewed is :   %1 ").arg(files.first()));
    for (int action : {0, 4, 8, 10})
        EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    for (int action : {2, 6, 12})
        EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;

    // Moved away from 100 first, so that the reset has something to undo.
    Form()->doubleSpinBox_resize->setValue(50);
    QTest::mouseClick(Form()->pushButton_ResetResize, Qt::LeftButton);
    EXPECT_EQ(Form()->doubleSpinBox_resize->value(), 100.0);
    // The dialog is destroyed some time after the click, when events are handled. QPointer turns
    // null at that moment, whereas the plain pointer would dangle.
    QPointer<Dialog_batch_Local_Contrast> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    // Leaving the batch also unloads its images and gives the file menu back.
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(BatchLocalContrastTest, ParameterFiles)
{
    OpenFromMenu();
    // A strength of 0 resets the values: the list stays empty and no file name is shown.
    LoadParameters("[local_contrast_parameters]\nmethod=1\nstrength=0\n");
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  Parameters in file are resetted !"));
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
    EXPECT_TRUE(Form()->lineEdit_parameters->text().isEmpty());
    // Methods 0 and 1 load in these tests; 2 is turned down with a message of its own.
    LoadParameters("[local_contrast_parameters]\nmethod=2\nstrength=5\n");
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  Local-Contrast parameters not loaded !"));
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
    // The unknown third key does no harm: the list keeps method and strength, in that order and as
    // strings.
    LoadParameters("[local_contrast_parameters]\nmethod=1\nstrength=8\nextra=3\n", QStringLiteral("three.ql1"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
    EXPECT_EQ(Form()->lineEdit_parameters->text(), QStringLiteral("three.ql1"));
    EXPECT_EQ(Dialog()->ListParameters, (QList<QVariant>{QStringLiteral("1"), QStringLiteral("8")}));
    QTest::mouseClick(Form()->pushButton_ClearParameters, Qt::LeftButton);
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
    EXPECT_TRUE(Form()->lineEdit_parameters->text().isEmpty());

    // Parameters were just cleared and no other step is switched on, so the run has nothing to do
    // and ends before its "Please wait..." line.
    LoadFiles({QStringLiteral("p_1.png"), QStringLiteral("p_2.png")}, TestImage_Ramp(60, 40, CV_8UC1));
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :   Batch methods parameters : nothing to do !")});
    // Exactly 100 is no resize; 100.1 is one.
    Form()->doubleSpinBox_resize->setValue(100.1);
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
    cv::Mat saved;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, folder.file(QStringLiteral("p_1_LC.png")), 1, 1.0));
    // 60 x 1.001 is 60.06 and 40 x 1.001 is 40.04, so the size stays 60 x 40. That the file exists
    // is what shows the resize counted as a step.
    EXPECT_EQ(saved.size(), cv::Size(60, 40));
}

// 1 % of 149 pixels is 1: too small on every frame; of 150, 2.
TEST_F(BatchLocalContrastTest, ResizeTargetFromTheFirstImage)
{
    OpenFromMenu();
    const QStringList small = LoadFiles({QStringLiteral("r_1.png"), QStringLiteral("r_2.png")}, TestImage_Ramp(149, 149, CV_8UC1));
    Form()->doubleSpinBox_resize->setValue(1);
    Process(QStringLiteral("png"));
    // A failed frame does not end the run: both files give the same three lines, and the summary
    // then counts 0 of 2.
    QStringList expected{QStringLiteral("Please wait...")};
    for (const QString& file : small)
        expected << QStringLiteral("RESIZE ERROR :   output image is too small ! ")
                 << QStringLiteral("Warning :  Resize not done for :   %1").arg(file)
                 << QStringLiteral("Warning :  Nothing processed for :    %1").arg(file);
    expected << QStringLiteral("Batch processed images :   0 / 2 ");
    EXPECT_EQ(LogLines(), expected);

    // The resize value is still 1 from above. 150 x 0.01 is 1.5, which rounds up to 2, while 1.49
    // rounded down to 1.
    LoadFiles({QStringLiteral("s_1.png"), QStringLiteral("s_2.png"), QStringLiteral("s_3.png")}, TestImage_Ramp(150, 150, CV_16UC3));
    Process(QStringLiteral("SER"));
    // The three images go into one SER file, named after the first of them.
    const SerSeen seen = ReadSer(folder.file(QStringLiteral("s_1_LC.ser")));
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.width, 2);
    EXPECT_EQ(seen.height, 2);
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.colorId, 101);
    EXPECT_EQ(seen.frames, 3);
}

// A region 20 x 100 passes (ratio 5), 20 x 101 is too thin, 9 pixels from
// the left edge is too near.
TEST_F(BatchLocalContrastTest, AlignmentRegionChecks)
{
    OpenFromMenu();
    LoadFiles({QStringLiteral("g_1.png"), QStringLiteral("g_2.png")}, TestImage_Random(200, 150, CV_8UC3, 3));
    // Region mode is on but nothing is drawn yet, which is the first refusal.
    Form()->radioButton_roi->setChecked(true);
    ProcessRefused(QStringLiteral("Draw an area (ROI) before auto 'Align' mode !\n"));
    Scene* scene = window->GetScene();
    // 101 / 20 is 5.05, just over the ratio of 5. The scene itself accepts the region, so the
    // refusal comes from the batch.
    ASSERT_TRUE(scene->SetROI(cv::Rect(30, 20, 20, 101)));
    ProcessRefused(QStringLiteral("ROI is small or too thin.\n\nDraw another ROI !"));
    ASSERT_TRUE(scene->SetROI(cv::Rect(9, 20, 20, 100)));
    ProcessRefused(QStringLiteral("ROI is near edge  (< 10 pix.).\n\nDraw another ROI !"));
    // Both limits are met exactly here, a left margin of 10 and a ratio of 5, so both are
    // inclusive.
    ASSERT_TRUE(scene->SetROI(cv::Rect(10, 20, 20, 100)));
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
}

// Mono frames cannot be aligned: with nothing else on, nothing is written.
TEST_F(BatchLocalContrastTest, MonoFramesWithAlignment)
{
    OpenFromMenu();
    const QStringList files = LoadFiles({QStringLiteral("m_1.png"), QStringLiteral("m_2.png")}, TestImage_Ramp(60, 40, CV_8UC1));
    Form()->radioButton_whole->setChecked(true);
    Process(QStringLiteral("png"));
    // Each frame fails its alignment and, with no other step to change it, also counts as not
    // processed.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("Warning :  AlignRGB not done for :  %1 ").arg(files[0]),
                                       QStringLiteral("Warning :  Nothing processed for :    %1").arg(files[0]),
                                       QStringLiteral("Warning :  AlignRGB not done for :  %1 ").arg(files[1]),
                                       QStringLiteral("Warning :  Nothing processed for :    %1").arg(files[1]),
                                       QStringLiteral("Batch processed images :   0 / 2 ")}));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("m_1_LC.png"))));
    // SER output words the warning differently. The second file is looked for, so the run must
    // have gone on past the first failure.
    Process(QStringLiteral("SER"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Warning :   nothing done for :    %1").arg(files[1])));
}

// Alignment on the whole image, local contrast and auto-levels equal the
// library's steps; the AVI holds the 8-bit frames.
TEST_F(BatchLocalContrastTest, StepsEqualTheDirectCalls)
{
    OpenFromMenu();
    LoadParameters("[local_contrast_parameters]\nmethod=0\nstrength=10\n");
    const cv::Mat image = TestImage_Random(90, 72, CV_16UC3, 12);
    LoadFiles({QStringLiteral("d_1.png"), QStringLiteral("d_2.png")}, image);
    Form()->radioButton_whole->setChecked(true);
    Form()->spinBoxShift->setValue(9);
    QTest::mouseClick(Form()->checkBox_autoLevels, Qt::LeftButton);
    Process(QStringLiteral("tif"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
    // Each step takes the result of the one before: alignment, then contrast, then auto-levels.
    // Another order would give other pixels.
    cv::Mat aligned, contrasted, expected;
    // 9 is the shift set in the spin box, and the empty rectangle stands for the whole image.
    ASSERT_TRUE(Calculate::AlignRGB_Batch(image, aligned, 9, cv::Rect()));
    // Only the strength is set; the remaining defaults have to agree with method=0 in the
    // parameter file for the images to match.
    LocalContrastChainValues contrast;
    contrast.strength = 10;
    ASSERT_TRUE(Calculate::LocalContrastChain_Apply(aligned, contrasted, contrast));
    Calculate::AutoLevels_Inner(contrasted, expected);
    cv::Mat saved;
    // The second output is compared, which shows that the settings still hold after the first
    // frame.
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, folder.file(QStringLiteral("d_2_LC.tif")), 1, 1.0));
    EXPECT_TRUE(TestImage_Same(saved, expected));

    Process(QStringLiteral("AVI"));
    const QString avi = folder.file(QStringLiteral("d_1_LC.avi"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Batch  output is :    %1").arg(avi));
    // The skip comes after the checks that need no tool, so those run on every machine.
    if (ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    // With -count_frames ffprobe decodes the stream and counts what it gets, instead of relying on
    // a number in the header.
    const auto entries = Ffprobe_Entries(avi, {QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                               QStringLiteral("stream=width,height,nb_read_frames")});
    EXPECT_TRUE(entries.contains({QStringLiteral("width"), QStringLiteral("90")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("nb_read_frames"), QStringLiteral("2")}));
}

}  // namespace
