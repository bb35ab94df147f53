// The rotation batch from its menu action: its option slots, its refusals,
// its turns and mirrors against NumPy's, its conversions and its video headers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QLabel>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include <QGuiApplication>

#include "BatchTestSupport.h"
#include "CaptionsCheck.h"
#include "app/AppStart.h"
#include "batch/Dialog_batch_Local_Contrast.h"
#include "batch/Dialog_batch_hdr.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_Rotation.h"
#include "calculate/Calculate_RotationChain.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batch_Rotation.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Drives the rotation batch through its real dialog: it is opened from the main window's menu
// action, its widgets are clicked or set, and the results are read back from the log, the saved
// files and the video headers. A test opens the dialog, loads images written to the test folder,
// sets options and runs one output format after another. Options stay in the form between runs, so
// a later run starts from the settings of the earlier ones. Expected pixels come from NumPy,
// OpenCV or the calculation functions called directly.
class BatchRotationTest : public BatchDialogTestOf<Dialog_batch_Rotation>
{
protected:
    // The action is given as a pointer to member, which names it without needing a window object
    // at this point.
    BatchRotationTest() : BatchDialogTestOf(&Ui::MainWindow::actionBatch_Rotation) {}
};

TEST_F(BatchRotationTest, OpensWithItsOptionsAndTheirLines)
{
    OpenFromMenu();
    Dialog_batch_Rotation* dialog = Dialog();
    // The whole log is compared, so an extra or missing help line fails as well as a changed one.
    EXPECT_EQ(LogLines(), (QStringList{
        QStringLiteral("Batch for :   File Rotation  -  White-Balance  -  Depth conversion   and   Mono<>RGB conversion."),
        QStringLiteral("--> TIP :  Use batch for one or more of these methods !"),
        QStringLiteral("- White-Balance can be calculated with data cropped by a user ROI !"),
        QStringLiteral("- See White-Balance method to best understand !")}));
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    ASSERT_EQ(Form()->comboBox_rotation->count(), 6);
    // Index 5 is the entry without a preset turn; indices 0 to 4 are the five turns and mirrors
    // compared with NumPy further down.
    EXPECT_EQ(Form()->comboBox_rotation->currentIndex(), 5);
    EXPECT_EQ(Form()->comboBox_rotation->itemText(0), QStringLiteral(" 180°  Up / Down"));
    // Escape normally rejects a QDialog. Here it must leave the dialog open, so that leaving goes
    // through the Exit button, which also closes the files and unlocks the menu.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    // With no file loaded there is no depth to take a white from, so the button asks for images
    // and the fill level stays at 0.
    QTest::mouseClick(Form()->pushButton_white, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Load images..."));
    EXPECT_EQ(Form()->spinBox_ADU->value(), 0);

    Form()->comboBox_rotation->setCurrentIndex(1);
    // Comparing the full list also shows that a change of option replaces the log instead of
    // adding to it.
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Rotation is :   90° Clockwise   ( Tip : can cumulate with angle )")});
    Form()->doubleSpinBox_degrees->setValue(12.5);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Rotation is :   90° Clockwise  +  angle 12.5")});
    // The entry without a turn is not enough on its own: the angle is still 12.5 here, and only
    // setting it to 0 as well leaves nothing to rotate.
    Form()->comboBox_rotation->setCurrentIndex(5);
    Form()->doubleSpinBox_degrees->setValue(0);
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("No rotation to do !")});

    // The click is aimed near the left edge, where the box is drawn. A checkbox reacts only on its
    // indicator and text, so the default click at the widget's centre could miss on a wide one.
    QTest::mouseClick(Form()->checkBox_increaseArea, Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_EQ(Form()->label_increaseArea->styleSheet(), QStringLiteral("color : red"));
    QTest::mouseClick(Form()->checkBox_increaseArea, Qt::LeftButton, {}, QPoint(7, 9));
    EXPECT_EQ(Form()->label_increaseArea->styleSheet(), QStringLiteral("color : black"));
    QTest::mouseClick(Form()->radioButton_WB_all, Qt::LeftButton);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WB is calculated with the data of the whole image.")));

    // The fill range and buttons follow the depth of the first file.
    LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(60, 40, CV_16UC1));
    EXPECT_EQ(Form()->spinBox_ADU->maximum(), 65535);
    // The streamed number tells which action failed, since the loop shares one source line.
    for (int action : {0, 8, 10})
        EXPECT_TRUE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    for (int action : {2, 4, 6, 12})
        EXPECT_FALSE(window->MenuBar_ContextualActionTestIfEnabled(action)) << action;
    QTest::mouseClick(Form()->pushButton_gray, Qt::LeftButton);
    // Half of 65535 is rounded down to 32767, while the 8-bit grey below is 128 and not 127. The
    // two depths therefore do not share one truncating division.
    EXPECT_EQ(Form()->spinBox_ADU->value(), 32767);
    // A second loading in the same dialog has to bring the range down from 65535 to 255, not only
    // raise it.
    LoadFiles({QStringLiteral("c.png"), QStringLiteral("d.png")}, TestImage_Ramp(60, 40, CV_8UC1));
    EXPECT_EQ(Form()->spinBox_ADU->maximum(), 255);
    QTest::mouseClick(Form()->pushButton_gray, Qt::LeftButton);
    EXPECT_EQ(Form()->spinBox_ADU->value(), 128);
    QTest::mouseClick(Form()->pushButton_white, Qt::LeftButton);
    EXPECT_EQ(Form()->spinBox_ADU->value(), 255);
    QTest::mouseClick(Form()->pushButton_black, Qt::LeftButton);
    EXPECT_EQ(Form()->spinBox_ADU->value(), 0);

    // A QPointer turns null when its object is destroyed, so the wait below proves deletion and
    // not just hiding. The plain dialog pointer must not be used after that.
    QPointer<Dialog_batch_Rotation> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

// Nothing to change: files and SER refuse, the AVI re-encodes every frame.
TEST_F(BatchRotationTest, NothingToDoButTheAviReencodes)
{
    OpenFromMenu();
    const QStringList files = LoadFiles({QStringLiteral("n_1.png"), QStringLiteral("n_2.png"), QStringLiteral("n_3.png")},
                                   TestImage_Random(64, 48, CV_16UC3, 1));
    // The form is as it opened, with index 5, no angle and no conversion chosen, which is the
    // state the refusal is about.
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :   Batch nothing to do !")});
    Process(QStringLiteral("SER"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :   Batch nothing to do !")});
    Process(QStringLiteral("AVI"));
    // The name is built from the first file, the root and the format: n_1, RD and avi. The three
    // images share this single output.
    const QString avi = folder.file(QStringLiteral("n_1_RD.avi"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Batch  output is :    %1").arg(avi));
    // The skip ends the test here, but the refusals and the output line have been checked by then.
    if (ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    // With -count_frames ffprobe decodes the stream and counts what it reads, so the 3 below does
    // not rest on a frame count stored in the header.
    const auto entries = Ffprobe_Entries(avi, {QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                               QStringLiteral("stream=width,height,nb_read_frames")});
    EXPECT_TRUE(entries.contains({QStringLiteral("width"), QStringLiteral("64")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("height"), QStringLiteral("48")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("nb_read_frames"), QStringLiteral("3")}));
}

// Each preset's output against NumPy's rot90 and flip of the input.
TEST_F(BatchRotationTest, PresetsEqualNumpyTurnsAndMirrors)
{
    OpenFromMenu();
    // The sides differ, so a quarter turn must also swap them, 50 x 30 becoming 30 x 50. Random
    // pixels keep a mirror from passing for a turn.
    const cv::Mat image = TestImage_Random(50, 30, CV_8UC3, 9);
    const QStringList files = LoadFiles({QStringLiteral("t_1.png"), QStringLiteral("t_2.png")}, image);
    const QStringList roots = {QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"),
                               QStringLiteral("p4")};
    for (int preset = 0; preset < 5; ++preset) {
        Form()->comboBox_rotation->setCurrentIndex(preset);
        // Each preset gets its own root, t_1_p0.png to t_1_p4.png, or the runs would overwrite one
        // another before the script reads them.
        Form()->lineEdit_root->setText(roots[preset]);
        Process(QStringLiteral("png"));
        ASSERT_EQ(LogLines().last(), QStringLiteral("OK :   Processed images   2 / 2"));
    }
    // The order of the wanted arrays is the order of the presets. rot90 turns counter-clockwise
    // for positive counts, so preset 1, clockwise, is -1 and preset 2 is 1. Shapes are compared
    // first because arrays of different shapes cannot be compared pixel by pixel.
    const QString script = QStringLiteral(
        "import sys, cv2, numpy as np\n"
        "src = cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED)\n"
        "want = [np.rot90(src, 2), np.rot90(src, -1), np.rot90(src, 1), np.flipud(src), np.fliplr(src)]\n"
        "out = []\n"
        "for i, w in enumerate(want):\n"
        "    got = cv2.imread(sys.argv[2 + i], cv2.IMREAD_UNCHANGED)\n"
        "    out.append('same' if got is not None and got.shape == w.shape and (got == w).all() else 'differs')\n"
        "print(' '.join(out))\n");
    QStringList arguments{files.first()};
    for (const QString& root : roots)
        arguments << folder.file(QStringLiteral("t_1_%1.png").arg(root));
    EXPECT_EQ(SystemPython_Output(script, arguments), QStringLiteral("same same same same same"));

    // -180 is 180; the quarter-turn preset with 90 degrees is the half turn.
    Form()->comboBox_rotation->setCurrentIndex(5);
    // With index 5 the angle alone does the turn.
    Form()->doubleSpinBox_degrees->setValue(-180);
    Form()->lineEdit_root->setText(QStringLiteral("m180"));
    Process(QStringLiteral("png"));
    Form()->comboBox_rotation->setCurrentIndex(1);
    // Both turns must go the same way, 90 + 90 = 180. An angle counted in the other direction
    // would cancel the preset and give back the input.
    Form()->doubleSpinBox_degrees->setValue(90);
    Form()->lineEdit_root->setText(QStringLiteral("q90"));
    Process(QStringLiteral("png"));
    // The second file is used here, while NumPy checked the first. Both inputs hold the same
    // image, so this also covers the later file of a run.
    const cv::Mat half = Saved(QStringLiteral("t_2_p0.png"));
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("t_2_m180.png")), half));
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("t_2_q90.png")), half));
}

// Conversions: depth and channels of the files and of the SER header.
TEST_F(BatchRotationTest, ConversionsAndTheSerHeader)
{
    OpenFromMenu();
    const cv::Mat grey = TestImage_Random(40, 30, CV_8UC1, 3);
    LoadFiles({QStringLiteral("k_1.png"), QStringLiteral("k_2.png")}, grey);
    Form()->radioButton_RGB->setChecked(true);
    Form()->radioButton_16bits->setChecked(true);
    // The expected box is handed over together with the run that raises it, so that it can be
    // answered while Process is still waiting on it.
    EXPECT_TRUE(RunWith({CheckedBox(QStringLiteral(" Velmorquasin warning "),
                                     QStringLiteral("File suffix is not for 16 bits output !\n"))},
                        [this]() { Process(QStringLiteral("jpg")); }));
    Process(QStringLiteral("SER"));
    SerSeen seen = ReadSer(folder.file(QStringLiteral("k_1_RD.ser")));
    ASSERT_TRUE(seen.opened);
    // In the SER format 101 stands for BGR and 0 for mono, so the grey input must have been
    // written as colour.
    EXPECT_EQ(seen.colorId, 101);
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.frames, 2);
    Process(QStringLiteral("png"));
    cv::Mat expected16, expected;
    // The factor 257 takes 255 exactly to 65535, where 256 would stop at 65280. A grey of 100
    // becomes 25700.
    grey.convertTo(expected16, CV_16U, 257.0);
    cv::cvtColor(expected16, expected, cv::COLOR_GRAY2BGR);
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("k_1_RD.png")), expected));

    // With no colour choice the header follows the first image.
    Form()->radioButton_Ignore1->setChecked(true);
    Form()->radioButton_8bits->setChecked(true);
    Form()->doubleSpinBox_degrees->setValue(30);
    QTest::mouseClick(Form()->checkBox_increaseArea, Qt::LeftButton, {}, QPoint(7, 9));
    // This run has the same root as the earlier SER run and so the same file name. The header
    // values below differ from the first ones, which shows that the file was replaced.
    Process(QStringLiteral("SER"));
    seen = ReadSer(folder.file(QStringLiteral("k_1_RD.ser")));
    cv::Mat trial;
    // Rotating one image directly, with index 5 and 30 degrees, gives the frame size that the
    // header must announce.
    ASSERT_TRUE(Calculate::RotateMat_Main(grey, trial, 5, 30, false, 0));
    EXPECT_EQ(seen.colorId, 0);
    EXPECT_EQ(seen.depth, 8);
    EXPECT_EQ(seen.width, trial.cols);
    EXPECT_EQ(seen.height, trial.rows);
    // Equal sizes alone would also hold if neither image had grown. A 40 x 30 image turned by 30
    // degrees spans about 40 cos 30 + 30 sin 30 = 49.6 pixels, so the width has to exceed 40.
    EXPECT_GT(seen.width, 40);
    EXPECT_EQ(seen.frames, 2);
}

// White balance in a drawn region, or refused without one; mono frames are
// turned without it.
TEST_F(BatchRotationTest, WhiteBalanceRegionAndMonoFrames)
{
    OpenFromMenu();
    cv::Mat colour = TestImage_Random(80, 60, CV_8UC3, 5);
    // Gives the image a colour cast by pushing blue, the first channel, into 10 to 137: 0 becomes
    // 10 and 255 becomes 127 + 10. Each call touches only its own pixel, as forEach may run in
    // parallel.
    colour.forEach<cv::Vec3b>([](cv::Vec3b& p, const int*) { p[0] = cv::saturate_cast<uchar>(p[0] / 2 + 10); });
    LoadFiles({QStringLiteral("w_1.png"), QStringLiteral("w_2.png")}, colour);
    QTest::mouseClick(Form()->radioButton_WB_ROI, Qt::LeftButton);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("- Warning :  we assume all images are similar for colors !")));
    EXPECT_TRUE(RunWith({CheckedBox(QStringLiteral(" User warning "),
                                     QStringLiteral("Select an area (ROI) before White Balance adjustments !\n"
                                                    "Or uncheck ; with ROI"))},
                        [this]() { Process(QStringLiteral("png")); }));
    // The refused run left the dialog and its files in place, so drawing the region is enough to
    // run again.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(10, 12, 6, 6)));
    Form()->spinBox_WBstrength->setValue(100);
    Process(QStringLiteral("png"));
    ASSERT_EQ(LogLines().last(), QStringLiteral("OK :   Processed images   2 / 2"));
    cv::Mat expected;
    // A strength of 100 in the form corresponds to 1.0 here, and the region is the same one. The
    // comparison uses the second file, although the region was drawn while the first was shown.
    ASSERT_TRUE(Calculate::RotationChain_WhiteBalance(colour, expected, 1.0, cv::Rect(10, 12, 6, 6)));
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("w_2_RD.png")), expected));

    const QStringList mono = LoadFiles({QStringLiteral("v_1.png"), QStringLiteral("v_2.png")}, TestImage_Ramp(40, 30, CV_8UC1));
    QTest::mouseClick(Form()->radioButton_WB_all, Qt::LeftButton);
    // Preset 4 mirrors left to right, which is cv::flip with code 1.
    Form()->comboBox_rotation->setCurrentIndex(4);
    Process(QStringLiteral("png"));
    // Each mono file gets its own warning, yet both still count as processed, because only the
    // balance step is left out.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Warning : White Balance not done for :  %1").arg(mono[0])));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Warning : White Balance not done for :  %1").arg(mono[1])));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Processed images   2 / 2"));
    cv::Mat flipped;
    cv::flip(TestImage_Ramp(40, 30, CV_8UC1), flipped, 1);
    EXPECT_TRUE(TestImage_Same(Saved(QStringLiteral("v_1_RD.png")), flipped));
}

// The three forms' captions fit their controls with the application font.
TEST_F(BatchRotationTest, X11_ThreeBatchFormsCaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The application's look has to be in place before a form opens, since caption widths depend
    // on its font.
    ApplyApplicationLook(*qApp);
    // When the variable is set, a picture of each form is saved there under its object name;
    // otherwise nothing is written.
    const QString grabs = qEnvironmentVariable("VMQ_GRAB_DIR");
    for (QAction* action : {window->Form()->actionBatch_HDR, window->Form()->actionBatch_Local_Contrast,
                            window->Form()->actionBatch_Rotation}) {
        action->trigger();
        QPointer<QWidget> opened = window->OpenedToolWindow;
        ASSERT_FALSE(opened.isNull());
        // Waits until the window is really shown, so that its controls have their final geometry
        // when they are measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened));
        int walked = 0;
        const QList<CaptionOverflow> overflows = Captions_Overflowing(opened, 3, &walked);
        // An empty list of overflows would also come from a walk that found no captions, so a
        // minimum number of visited ones is required.
        EXPECT_GT(walked, 20);
        EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
        if (!grabs.isEmpty())
            opened->grab().save(grabs + QLatin1Char('/') + opened->objectName() + QStringLiteral(".png"));
        opened->close();
        // The form must be gone before the next action is triggered, because the window keeps one
        // opened tool window at a time in OpenedToolWindow.
        ASSERT_TRUE(QTest::qWaitFor([&opened]() { return opened.isNull(); }));
    }
}

}  // namespace
