// The Van Cittert batch from its menu action and its tool button, its
// parameter files, its first file and its runs against the direct library calls.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include "BatchTestSupport.h"
#include "CaptionsCheck.h"
#include "app/AppStart.h"
#include "batch/Dialog_AddText.h"
#include "panels/userWidgets.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_Vancittert.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batch_Vancittert.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

const QStringList kHelp = {QStringLiteral("Batch processing Van Cittert Deconvolution : multiple files"),
                           QStringLiteral("--> A parameters file is required."),
                           QStringLiteral("--> See in Van Cittert Deconvolution method : LoadP and SaveP  buttons...")};

// Binds the shared batch fixture to Van Cittert. The member pointer names the action that
// OpenFromMenu triggers, and vc.qv1 is the name LoadParameters uses in the program folder when a
// test gives none.
class BatchVanCittertTest : public BatchDialogTestOf<Dialog_batch_Vancittert>
{
protected:
    BatchVanCittertTest()
        : BatchDialogTestOf(&Ui::MainWindow::actionBatch_DeconvolutionVanCittert, QStringLiteral("vc.qv1"))
    {
    }

    // True when both menus are disabled; one enabled menu is enough to make it false.
    bool MenusLocked() const { return !window->Form()->menuFiles->isEnabled() && !window->Form()->menuFilters->isEnabled(); }
};

// Seven values, the number a complete file yields. Gain is in percent: 150 multiplies the pixels
// by 1.5, as the direct library calls further down show.
const QByteArray kTwoPasses = "[vancittert_filter_parameters]\nprefilter=4\ngain=150\nkernelsize=1.5\n"
                              "iterations=3\nenabledeconvolution2=true\nkernelsize2=0.8\niterations2=2\n";

TEST_F(BatchVanCittertTest, OpensLockedFromItsActionAndItsToolButton)
{
    OpenFromMenu();
    Dialog_batch_Vancittert* dialog = Dialog();
    EXPECT_EQ(LogLines(), kHelp);
    EXPECT_TRUE(MenusLocked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch processing"));
    // At its place, or moved inside a smaller screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // pos() is the corner of the frame, so the room needed is measured with frameGeometry(). A
    // frame 500 wide and 400 high needs an available area that reaches at least x 1130 and y 590.
    if (screen.right() >= 630 + dialog->frameGeometry().width() && screen.bottom() >= 190 + dialog->frameGeometry().height())
        EXPECT_EQ(dialog->pos(), QPoint(630, 190));
    else
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("SER"));
    EXPECT_EQ(Form()->comboBox_filenameFormat->count(), 7);
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    // QDialog takes Escape as reject by default; this dialog has to stay open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    const QStringList files = LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    EXPECT_EQ(window->GetOpenedStream()->fileName, files.first());
    EXPECT_TRUE(MenusLocked());
    // Compared as a whole list, so an additional log line fails the test too.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("OK :  Loaded files :   2 "),
                                       QStringLiteral("OK :  Last file is :   %1 ").arg(files.last()),
                                       QStringLiteral("OK :  FIRST FILE viewed is :   %1 ").arg(files.first())}));

    // The pointer turns null when the dialog is destroyed, so the wait proves deletion and not
    // just hiding. It also runs the event loop, which a deferred delete needs. The raw dialog
    // pointer dangles afterwards, so the later checks go through window and Dialog().
    QPointer<Dialog_batch_Vancittert> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_FALSE(MenusLocked());
    EXPECT_TRUE(window->Form()->actionBatch_DeconvolutionVanCittert->isEnabled());

    QToolButton* button = window->findChild<QToolButton*>(QStringLiteral("toolButton_vancittert_Batch"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(LogLines(), kHelp);
}

// With something loaded the action asks first; Abort opens nothing.
TEST_F(BatchVanCittertTest, OffersToCloseWhatIsLoaded)
{
    const QString path = folder.file(QStringLiteral("moon.png"));
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(30, 20, CV_8UC1), path, 1));
    ASSERT_TRUE(OpenFile(path));
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))},
                        [this]() { window->Form()->actionBatch_DeconvolutionVanCittert->trigger(); }));
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    // Abort left moon.png loaded, so the same action raises the question a second time.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))},
                        [this]() { window->Form()->actionBatch_DeconvolutionVanCittert->trigger(); }));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
}

TEST_F(BatchVanCittertTest, ParameterFilesOfSevenValuesWithinTheRanges)
{
    OpenFromMenu();
    // The eighth value has a key outside the expected set: the file still loads and the list keeps
    // 7 entries.
    LoadParameters(kTwoPasses + "extra=1\n", QStringLiteral("good.qv1"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
    EXPECT_EQ(Form()->lineEdit_parameters->text(), QStringLiteral("good.qv1"));
    EXPECT_EQ(Dialog()->ListParameters.size(), 7);

    // iterations2 is missing, which leaves 6 values. They stay in ListParameters although the load
    // is refused, so the run has to be refused separately when Process is pressed.
    LoadParameters("[vancittert_filter_parameters]\nprefilter=4\ngain=150\nkernelsize=1.5\niterations=3\n"
                   "enabledeconvolution2=true\nkernelsize2=0.8\n");
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  Van Cittert Deconvolution parameters not loaded !"));
    EXPECT_TRUE(Form()->lineEdit_parameters->text().isEmpty());
    EXPECT_EQ(Dialog()->ListParameters.size(), 6);
    // Input files are loaded so that the refusal below comes from the parameters and not from the
    // warning about missing files.
    LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :   in parameters file ! ")});
    EXPECT_FALSE(Form()->progressBar_1->isVisible());

    // A gain the Van Cittert dialog cannot hold.
    QByteArray outOfRange = kTwoPasses;
    // The array is a copy, so kTwoPasses stays intact for the other tests. Unlike a missing value,
    // one out of range leaves the list empty.
    outOfRange.replace("gain=150", "gain=300");
    LoadParameters(outOfRange);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  Van Cittert Deconvolution parameters not loaded !"));
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
}

// Three 8-bit colour files into a 16-bit SER with ColorID 101.
TEST_F(BatchVanCittertTest, SerOfThreeColourFiles)
{
    OpenFromMenu();
    LoadParameters(kTwoPasses);
    const QStringList files = LoadFiles({QStringLiteral("s_1.png"), QStringLiteral("s_2.png"), QStringLiteral("s_3.png")},
                                        TestImage_Random(64, 48, CV_8UC3, 5));
    // Earlier runs in the same process may have been counted already, so the check below takes the
    // difference: one beep for the run, not one for each of the three files.
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("SER"));
    // The output takes the base name of the first input, and with no root typed by the test it
    // ends in _VC.
    const QString ser = folder.file(QStringLiteral("s_1_VC.ser"));
    // Nothing waits between Process and this check: the run has to finish within the click.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("OK :   Batch  output is :    %1").arg(ser)}));
    const SerSeen seen = ReadSer(ser);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.colorId, 101);
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.frames, 3);
    // A 178-byte SER header plus 3 frames of 64 x 48 pixels with 3 channels of 2 bytes: 178 + 3 *
    // 18432 = 55474. That leaves no room for a timestamp trailer, which would add 8 bytes a frame.
    EXPECT_EQ(seen.bytes, 55474);
    EXPECT_EQ(Batch_BeepCount(), beeps + 1);
    EXPECT_TRUE(Form()->progressBar_1->isVisible());
    EXPECT_TRUE(Form()->pushButton_Start->isEnabled());
}

// Image files hold what the library's own calls give: 16 bits, gain and
// prefilter, then the two passes.
TEST_F(BatchVanCittertTest, ImageFilesEqualTheDirectLibraryCalls)
{
    OpenFromMenu();
    LoadParameters(kTwoPasses);
    const cv::Mat input = TestImage_Random(60, 40, CV_8UC1, 21);
    // Both files hold the same pixels, so d_2, the one compared below, has the same expected
    // result as d_1; state carried over from the first file would show as a difference.
    const QStringList files = LoadFiles({QStringLiteral("d_1.png"), QStringLiteral("d_2.png")}, input);
    Form()->lineEdit_root->setText(QStringLiteral("dec"));
    Process(QStringLiteral("tif"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));

    cv::Mat work, psf1, psf2, first, expected;
    // 257 maps the 8-bit range exactly onto 16 bits, as 255 * 257 = 65535. The gain comes after
    // this step and saturates there: a pixel of 200 becomes 51400, then 77100 clipped to 65535.
    // Applied before the widening, it would round and clip at 8 bits.
    input.convertTo(work, CV_16U, 257.0);
    work.convertTo(work, -1, 1.5);
    cv::GaussianBlur(work, work, cv::Size(0, 0), 0.7, 0.7);
    Calculate::PSF_FromModel(psf1, 7, 30);
    Calculate::PSF_FromModel(psf2, 4, 30);
    // The first pass uses the kernel for kernelsize 1.5 with 3 iterations. Its output, not work,
    // feeds the second pass, which uses the kernel for kernelsize2 0.8 with 2 iterations.
    ASSERT_TRUE(Calculate::VanCittertDeconvolution(work, first, psf1, 3, 1.0, Calculate::RoiFactor_Get()));
    ASSERT_TRUE(Calculate::VanCittertDeconvolution(first, expected, psf2, 2, 1.0, Calculate::RoiFactor_Get()));
    cv::Mat saved;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, folder.file(QStringLiteral("d_2_dec.tif")), 1, 1.0));
    // The type is settled first because cv::norm throws on arrays of different types. NORM_INF is
    // the largest single difference, so 0.0 demands equal pixels throughout.
    ASSERT_EQ(saved.type(), CV_16UC1);
    EXPECT_EQ(cv::norm(saved, expected, cv::NORM_INF), 0.0);
}

// A first file that does not read leaves the main window empty: no run.
TEST_F(BatchVanCittertTest, UnreadableFirstFileRefusesTheRun)
{
    OpenFromMenu();
    LoadParameters(kTwoPasses);
    // This first choice is of good images, so the second one also shows that nothing from it stays
    // loaded.
    const QStringList files = LoadFiles({QStringLiteral("u_1.png"), QStringLiteral("u_2.png")}, TestImage_Ramp(8, 8, CV_8UC1));
    ASSERT_TRUE(TestFile_Write(files.first(), "broken"));
    // Not LoadFiles, which would write a good image over the broken one before choosing.
    ASSERT_TRUE(RunWith({ChooseFiles(folder.path(), {QStringLiteral("u_1.png"), QStringLiteral("u_2.png")})},
                        [this]() { QTest::mouseClick(Form()->pushButton_Files, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  loading %1").arg(files.first()));
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Warning :  load files ! ")});
}

}  // namespace

namespace {

// The two batch forms' captions fit their controls with the application font.
TEST_F(BatchVanCittertTest, X11_BatchFormsCaptionsFit)
{
    // Text widths depend on the platform's fonts; the skip leaves the test here, before a form is
    // opened.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Applied before the forms open, so that they are measured with the application font.
    ApplyApplicationLook(*qApp);
    OpenFromMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog()));
    int walked = 0;
    QList<CaptionOverflow> overflows = Captions_Overflowing(Dialog(), 3, &walked);
    // An empty overflow list would also come from a walk that met no captions, so the count guards
    // the check after it.
    EXPECT_GT(walked, 10);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();

    auto* panel = new userWidgets(window, false);
    panel->show();
    auto* text = new Dialog_AddText(window, panel, StructAddTextBatch());
    text->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(text));
    overflows = Captions_Overflowing(text, 3, &walked);
    EXPECT_GT(walked, 10);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
    // TearDown closes just the dialog that Dialog() returns, so the test closes these two itself,
    // text before the panel it was built with.
    text->close();
    panel->close();
}

}  // namespace
