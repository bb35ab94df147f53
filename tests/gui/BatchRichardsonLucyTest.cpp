// The Richardson-Lucy batch from its menu action and its tool button, its
// parameter files and their PSF sources, and its runs against the direct
// library calls with the PSF prepared here from the same source.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "BatchTestSupport.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_richardsonLucy.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Statistics.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/ProgramFolder.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batch_richardsonLucy.h"
#include "ui_MainWindow.h"

namespace {

const QStringList kRLucyHelp = {
    QStringLiteral("Batch processing Richardson-Lucy Deconvolution : multiple files"),
    QStringLiteral("--> A parameters file is required."),
    QStringLiteral("--> See in Richardson-Lucy Deconvolution method : LoadP and SaveP  buttons...")};
const QString kRLucyNotLoaded = QStringLiteral("Warning :  RLucy-Deconvolution parameters not loaded !");
// The order matters: the batch reads the values by position, and RLucyQd2 pairs each key with the
// default at the same index.
const QStringList kRLucyKeys = {QStringLiteral("psfsize"),         QStringLiteral("iterations"),
                                QStringLiteral("checkbox_factor"), QStringLiteral("factor"),
                                QStringLiteral("mode"),            QStringLiteral("gaussian_filter"),
                                QStringLiteral("gain_percent"),    QStringLiteral("filename_kernel")};
// Mode 1 is the internal PSF model, so the file name in the last place is not needed. The factor
// 0.020 has no effect while checkbox_factor is false.
const QStringList kRLucyDefaults = {QStringLiteral("1.5"), QStringLiteral("20"), QStringLiteral("false"),
                                    QStringLiteral("0.020"), QStringLiteral("1"), QStringLiteral("0"),
                                    QStringLiteral("100"), QString()};

// A ".qd2" text: the default file's values with some changed by key, its
// first `lines` lines, under the real keys or others.
QByteArray RLucyQd2(const QMap<QString, QString>& changes = {}, int lines = 8, bool otherKeys = false)
{
    QByteArray text = "[deconvolution_rlucy_parameters]\n";
    for (int i = 0; i < lines; ++i) {
        const QString key = kRLucyKeys[i];
        // Changes are looked up under the real key even when another one is written, so iterations
        // changed to 7 comes out as "value1=7".
        text += (otherKeys ? QStringLiteral("value%1").arg(i) : key).toUtf8() + '='
                + changes.value(key, kRLucyDefaults[i]).toUtf8() + '\n';
    }
    return text;
}

// The PSF a run must use, prepared here from its 8- or 16-bit source: 16
// bits, grey, background removed, 0..1 in 32-bit float.
cv::Mat RLucyPreparedPsf(const cv::Mat& source)
{
    // 257 maps the full 8-bit range onto the full 16-bit range, as 255 * 257 = 65535. The clone
    // keeps the caller's matrix untouched by the steps below.
    cv::Mat work;
    if (source.depth() == CV_8U)
        source.convertTo(work, CV_16U, 257.0);
    else
        work = source.clone();
    // Grey comes first, because the background is measured on a single channel.
    if (work.channels() == 3)
        cv::cvtColor(work, work, cv::COLOR_BGR2GRAY);
    double background = 0.0;
    EXPECT_TRUE(Calculate::BackgroundLevel_Mono(work, background, false));
    // Subtracting while still unsigned 16-bit clamps at zero: with a background of 5140 a sample
    // of 5000 becomes 0, not -140. After the change to float, negative values would survive and
    // shift the minimum that the normalization stretches from.
    cv::subtract(work, cv::Scalar(background), work);
    cv::Mat psf;
    work.convertTo(psf, CV_32F);
    cv::normalize(psf, psf, 0.0, 1.0, cv::NORM_MINMAX);
    return psf;
}

cv::Mat RLucyModelPsf(double psfsize)
{
    cv::Mat model;
    Calculate::PSF_FromModel(model, int(5.0 * psfsize), 30);
    return RLucyPreparedPsf(model);
}

// What one input must become: 16 bits, the prefilter, the deconvolution.
cv::Mat RLucyExpected(const cv::Mat& input, const cv::Mat& psf, double sigma, int iterations, double regularization,
                      double gain)
{
    // The work is done on a 16-bit copy, since the blur writes over its own input and the tests
    // use the same input again.
    cv::Mat work;
    if (input.depth() == CV_8U)
        input.convertTo(work, CV_16U, 257.0);
    else
        work = input.clone();
    // A sigma of zero has to skip the blur: with an empty kernel size OpenCV takes the size from
    // sigma, and refuses when both are zero.
    if (sigma > 0.0)
        cv::GaussianBlur(work, work, cv::Size(0, 0), sigma, sigma);
    cv::Mat out;
    // The gain is a ratio here, 1.0 for the 100 percent of a parameter file. EXPECT is used
    // because gtest's ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(Calculate::Deconvolution_RLucy_Parallel(work, out, psf, iterations, regularization, gain,
                                                        Calculate::RoiFactor_Get()));
    return out;
}

// A blurred 8-bit colour star on a ground of 20.
cv::Mat RLucyStar(int side)
{
    // The three channels of the disc differ, so the result depends on a proper grey conversion.
    // The radius is a whole division: a side of 11 or 13 gives 2, a side of 9 gives 1.
    cv::Mat star(side, side, CV_8UC3, cv::Scalar(20, 20, 20));
    cv::circle(star, cv::Point(side / 2, side / 2), side / 5, cv::Scalar(250, 230, 240), -1);
    cv::GaussianBlur(star, star, cv::Size(0, 0), 1.2);
    return star;
}

// What a file holds, read by OpenCV itself.
cv::Mat RLucyRead(const QString& path)
{
    // The unchanged flag keeps 16-bit samples and the channel count; the default would turn
    // everything into 8-bit colour and hide a wrong output depth.
    return cv::imread(QFile::encodeName(path).toStdString(), cv::IMREAD_UNCHANGED);
}

class BatchRLucyTest : public BatchDialogTestOf<Dialog_batch_richardsonLucy>
{
protected:
    BatchRLucyTest()
        : BatchDialogTestOf(&Ui::MainWindow::actionBatch_Deconvolutio_Richarson_Lucy, QStringLiteral("rl.qd2"))
    {
    }

    // Writes a PSF into the test's folder and returns its full path, ready to be the
    // filename_kernel value of a parameter file.
    QString WritePsf(const cv::Mat& psf, const QString& name)
    {
        const QString path = folder.file(name);
        EXPECT_TRUE(SaveMatToFile(psf, path, 1));
        return path;
    }

    // True only with both menus disabled; one enabled menu is enough to make it false.
    bool MenusLocked() const { return !window->Form()->menuFiles->isEnabled() && !window->Form()->menuFilters->isEnabled(); }
};

// Follows one dialog from opening to exit, then opens a second one from the tool button. The order
// counts: the warnings for no file and for a single file are checked before two files are loaded,
// and the lock on the menus has to last until the exit.
TEST_F(BatchRLucyTest, OpensLockedFromItsActionAndItsToolButton)
{
    OpenFromMenu();
    Dialog_batch_richardsonLucy* dialog = Dialog();
    EXPECT_EQ(LogLines(), kRLucyHelp);
    EXPECT_TRUE(MenusLocked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch processing"));
    // Equal minimum and maximum sizes mean that the dialog cannot be resized.
    EXPECT_EQ(dialog->minimumSize(), QSize(371, 390));
    EXPECT_EQ(dialog->maximumSize(), QSize(371, 390));
    QStringList items;
    for (int i = 0; i < Form()->comboBox_filenameFormat->count(); ++i)
        items << Form()->comboBox_filenameFormat->itemText(i);
    EXPECT_EQ(items, (QStringList{"SER", "AVI", "png", "tif", "fit", "jpg", "bmp"}));
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("SER"));
    EXPECT_EQ(Form()->lineEdit_root->text(), QStringLiteral("RL"));
    EXPECT_TRUE(Form()->radioButton_list_any->isChecked());
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    // With no close button and Escape ignored, the dialog cannot be left by accident; the test
    // leaves it through the Exit button.
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("WARNING :  load files ! ")});

    // One file is not enough for a batch; two, loaded further down, are the least it takes.
    WriteImages(folder, {QStringLiteral("one.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    window->lastDirectory = folder.path();
    ASSERT_TRUE(RunWith({ChooseFiles(folder.path(), {QStringLiteral("one.png")})},
                        [this]() { QTest::mouseClick(Form()->pushButton_Files, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("WARNING :   select 2 or more files !"));
    const QStringList files = LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    // The main window shows the first file of the list, although the log names the last one too.
    EXPECT_EQ(window->GetOpenedStream()->fileName, files.first());
    EXPECT_TRUE(MenusLocked());
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("OK :  Loaded files :   2 "),
                                       QStringLiteral("OK :  Last file is :   %1 ").arg(files.last()),
                                       QStringLiteral("OK :  FIRST FILE viewed is :   %1 ").arg(files.first())}));

    // The guarded pointer turns null when the dialog is destroyed. That may happen only once the
    // event loop runs again, hence the wait. Leaving must also close the viewed image and give the
    // menus back.
    QPointer<Dialog_batch_richardsonLucy> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_FALSE(MenusLocked());

    // The second way in must lead to a new dialog with the same help lines, which also shows that
    // the first one left nothing behind that blocks it.
    QToolButton* button = window->findChild<QToolButton*>(QStringLiteral("toolButton_Rlucy_Batch"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(LogLines(), kRLucyHelp);
}

// The panel's own last parameters, written when it opens, are a batch file;
// the action first offers to close the image the panel worked on.
TEST_F(BatchRLucyTest, ThePanelsLastParametersAfterTheOfferToClose)
{
    // This file lies in the program folder, not in the test's own, so an earlier run may have left
    // one. Removing it first makes the existence check below prove that this panel wrote it.
    QFile::remove(ParametersFile_LastParamsPath(QStringLiteral("qd2")));
    ASSERT_TRUE(LoadImage(TestImage_Random(64, 48, CV_16UC1, 3), QStringLiteral("p.tif")));
    userWidgets* panel = OpenPanel("on_actionDeconvolution_RLucy_triggered");
    ASSERT_NE(panel, nullptr);
    // Leaving by Cancel shows that the file does not depend on a finished deconvolution.
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    const QString last = ParametersFile_LastParamsPath(QStringLiteral("qd2"));
    ASSERT_TRUE(QFileInfo::exists(last));
    EXPECT_EQ(QFileInfo(last).absolutePath(), QFileInfo(ProgramFolder()).absoluteFilePath());

    // Declining the offer must leave no dialog; accepting it closes the image and opens the batch
    // in one go.
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral("Abort"))},
                        [this]() { window->Form()->actionBatch_Deconvolutio_Richarson_Lucy->trigger(); }));
    EXPECT_EQ(Dialog(), nullptr);
    ASSERT_TRUE(RunWith({ClickButton(QStringLiteral(" Close it "))},
                        [this]() { window->Form()->actionBatch_Deconvolutio_Richarson_Lucy->trigger(); }));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    // The panel's file is taken as it is: eight values with the internal PSF mode.
    ChooseParameters(last);
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("INFO :   mode with internal PSF kernel."),
                                       QStringLiteral("OK :   parameters are loaded !")}));
    EXPECT_EQ(Form()->lineEdit_parameters->text(), QStringLiteral("LastParams.qd2"));
    EXPECT_EQ(Dialog()->ListParameters.size(), 8);
}

// Goes through the PSF modes: 3 and 0 are refused, 2 needs a file that can be read, and 1, the
// default, uses the internal model. A refusal must leave neither values nor a file name in the
// dialog, or a later run could start from them.
TEST_F(BatchRLucyTest, PsfSourcesOfTheParameterFile)
{
    OpenFromMenu();
    const QStringList notSupported = {QStringLiteral("WARNING :  parameters not loaded."),
                                      QStringLiteral("Mode PSF drawn on image not supported for Batch !")};
    for (const char* mode : {"3", "0"}) {
        LoadParameters(RLucyQd2({{"mode", mode}}));
        // The exact comparison holds on both passes and right after the help lines, so a refusal
        // replaces what the log held.
        EXPECT_EQ(LogLines(), notSupported) << mode;
        EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
        EXPECT_TRUE(Form()->lineEdit_parameters->text().isEmpty());
    }

    // A PSF file moved away, none named, or a pipe (which would block the
    // run's reading): the path alone on the second line.
    const QString pipe = folder.file(QStringLiteral("pipe.png"));
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    // Each of the three kernels is refused at loading, before any run would try to open it.
    for (const QString& kernel : {folder.file(QStringLiteral("gone.png")), QString(), pipe}) {
        LoadParameters(RLucyQd2({{"mode", "2"}, {"filename_kernel", kernel}}));
        EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("WARNING :  not found a PSF file required in parameters !"),
                                           kernel}));
        EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
    }

    // A PSF file that is there: the lines before stay.
    LoadParameters(RLucyQd2());
    const QStringList before = LogLines();
    const QString psf = WritePsf(RLucyStar(11), QStringLiteral("star.png"));
    // Unlike a refusal, an accepted file adds its lines to the log. The edit field then shows the
    // bare file name, without its folder.
    LoadParameters(RLucyQd2({{"mode", "2"}, {"filename_kernel", psf}}), QStringLiteral("file.qd2"));
    EXPECT_EQ(LogLines(), before + QStringList({QStringLiteral("INFO :   PSF file is    %1").arg(psf),
                                                QStringLiteral("OK :   parameters are loaded !")}));
    EXPECT_EQ(Form()->lineEdit_parameters->text(), QStringLiteral("file.qd2"));
    EXPECT_EQ(Dialog()->ListParameters.size(), 8);
}

// Shows that the number of lines counts and the key names do not. The same values are loaded under
// invented keys and under the real ones and must give equal lists; then the last line is left out.
TEST_F(BatchRLucyTest, SevenLinesAreRefusedOtherKeysReadTheSame)
{
    OpenFromMenu();
    LoadParameters(RLucyQd2({{"iterations", "7"}, {"gain_percent", "120"}}, 8, true));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
    const QList<QVariant> otherKeys = Dialog()->ListParameters;
    LoadParameters(RLucyQd2({{"iterations", "7"}, {"gain_percent", "120"}}));
    EXPECT_EQ(Dialog()->ListParameters, otherKeys);
    // The list holds plain variants, and this call turns them into typed fields. The gain stays a
    // percentage in the record: 120, not 1.2.
    RLucyBatch record;
    ASSERT_TRUE(Dialog()->GetParametersInStructure(otherKeys, record));
    EXPECT_EQ(record.iterations, 7);
    EXPECT_DOUBLE_EQ(record.gain_percent, 120.0);
    EXPECT_DOUBLE_EQ(record.psfsize, 1.5);
    EXPECT_FALSE(record.checkbox_factor);

    // The line left out is the kernel name, which mode 1 does not even use; the file is refused
    // all the same.
    LoadParameters(RLucyQd2({}, 7));
    EXPECT_EQ(LogLines().last(), kRLucyNotLoaded);
    EXPECT_TRUE(Form()->lineEdit_parameters->text().isEmpty());
    // The seven values read stay in the list, whereas a value out of range empties it. A run
    // therefore cannot rely on an empty list to spot a refused file.
    EXPECT_EQ(Dialog()->ListParameters.size(), 7);
    LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    // The run checks the parameters again and ends with an error before it writes an output or
    // shows the bar.
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(),
              (QStringList{QStringLiteral("Please wait..."), QStringLiteral("ERROR :   parameters file ! ")}));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("a_RL.png"))));
}

// Values the panel's controls cannot hold are refused when the file loads;
// the controls' own limits are taken.
struct RLucyRangeRow {
    // The one key to change; the other seven keep their defaults, so a refusal can only come from
    // this value.
    const char* key;
    const char* value;
    // The expected outcome, true for the limits themselves.
    bool accepted;
};

// gtest finds this overload through the namespace of the row type and prints "psfsize=0.39" for a
// failing row instead of raw bytes.
void PrintTo(const RLucyRangeRow& row, std::ostream* out)
{
    *out << row.key << '=' << row.value;
}

class BatchRLucyRangeTest : public BatchRLucyTest, public ::testing::WithParamInterface<RLucyRangeRow>
{
};

// Loads a file with one value changed and looks only at the outcome of the loading; no batch is
// run.
TEST_P(BatchRLucyRangeTest, ValueAgainstThePanelsRange)
{
    const RLucyRangeRow row = GetParam();
    OpenFromMenu();
    LoadParameters(RLucyQd2({{row.key, row.value}}));
    if (row.accepted) {
        EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
        EXPECT_EQ(Dialog()->ListParameters.size(), 8);
    } else {
        EXPECT_EQ(LogLines().last(), kRLucyNotLoaded);
        // All the values are dropped here, not just the bad one.
        EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
        EXPECT_TRUE(Form()->lineEdit_parameters->text().isEmpty());
    }
}

// The accepted ranges are 0.4 to 4 for psfsize, 1 to 50 for iterations, 0.005 to 0.1 for factor, 0
// to 5 for gaussian_filter and 1 to 300 for gain_percent. Iterations must be whole, so 20.5 fails
// although it lies inside. The factor is checked even though the default file leaves its checkbox
// off. The boolean is read in capitals too.
INSTANTIATE_TEST_SUITE_P(
    Values, BatchRLucyRangeTest,
    ::testing::Values(RLucyRangeRow{"psfsize", "0.4", true}, RLucyRangeRow{"psfsize", "4", true},
                      RLucyRangeRow{"psfsize", "0.39", false}, RLucyRangeRow{"psfsize", "4.1", false},
                      RLucyRangeRow{"psfsize", "wide", false}, RLucyRangeRow{"iterations", "1", true},
                      RLucyRangeRow{"iterations", "50", true}, RLucyRangeRow{"iterations", "0", false},
                      RLucyRangeRow{"iterations", "51", false}, RLucyRangeRow{"iterations", "20.5", false},
                      RLucyRangeRow{"factor", "0.005", true}, RLucyRangeRow{"factor", "0.1", true},
                      RLucyRangeRow{"factor", "0.004", false}, RLucyRangeRow{"factor", "0.2", false},
                      RLucyRangeRow{"gaussian_filter", "5", true}, RLucyRangeRow{"gaussian_filter", "-0.1", false},
                      RLucyRangeRow{"gaussian_filter", "5.5", false}, RLucyRangeRow{"gain_percent", "1", true},
                      RLucyRangeRow{"gain_percent", "300", true}, RLucyRangeRow{"gain_percent", "0", false},
                      RLucyRangeRow{"gain_percent", "301", false}, RLucyRangeRow{"checkbox_factor", "FALSE", true}));

// psfsize 1.5 makes the 23 x 23 model: frames of 23 pass, 22 do not (with
// any files they are still tried, and the deconvolution refuses them).
TEST_F(BatchRLucyTest, DefaultModelPsfIsTwentyThreeAndSmallerFramesFail)
{
    OpenFromMenu();
    // A record built with no values must carry the same psfsize of 1.5 as the default file, since
    // its PSF is compared below with the model for 1.5.
    const cv::Mat psf = Dialog()->Psf_Internal(RLucyBatch());
    ASSERT_EQ(psf.size(), cv::Size(23, 23));
    ASSERT_EQ(psf.type(), CV_32FC1);
    double lowest = 0, highest = 0;
    cv::minMaxLoc(psf, &lowest, &highest);
    EXPECT_EQ(lowest, 0.0);
    EXPECT_EQ(highest, 1.0);
    // The infinity norm is the largest difference at any pixel, so zero means that the matrices
    // are equal throughout.
    EXPECT_EQ(cv::norm(psf, RLucyModelPsf(1.5), cv::NORM_INF), 0.0);

    LoadParameters(RLucyQd2({{"iterations", "2"}}));
    // These frames are exactly as large as the PSF, the smallest size that passes.
    const cv::Mat fits = TestImage_Random(23, 23, CV_8UC1, 4);
    LoadFiles({QStringLiteral("f_1.png"), QStringLiteral("f_2.png")}, fits);
    Process(QStringLiteral("tif"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("OK :  saved   %1").arg(folder.file("f_1_RL.tif")),
                                       QStringLiteral("OK :  saved   %1").arg(folder.file("f_2_RL.tif")),
                                       QStringLiteral("Batch processed images :   2 / 2 ")}));
    // Comparing the second output also shows that the first frame left nothing behind in the PSF
    // or the settings. The regularization is 0.0 because the checkbox is off, whatever the factor
    // says.
    EXPECT_EQ(cv::norm(RLucyRead(folder.file("f_2_RL.tif")), RLucyExpected(fits, psf, 0.0, 2, 0.0, 1.0), cv::NORM_INF),
              0.0);

    // The frames are 22 wide and 30 high: one side below 23 is enough to fail.
    const QStringList narrow = LoadFiles({QStringLiteral("n_1.png"), QStringLiteral("n_2.png")}, TestImage_Random(22, 30, CV_8UC1, 5));
    // The counter runs on through the test, so it is read just before the run and compared as a
    // difference.
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("png"));
    const QString memory = QStringLiteral("MEMORY ERROR :   in Deconvolution_RLucy_Parallel ");
    // Each frame gives two lines, the batch's warning and then the library's error. The run still
    // goes on to the end and beeps once, with nothing saved.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("WARNING :   no file compatibility  %1").arg(narrow[0]), memory,
                                       QStringLiteral("WARNING :   no file compatibility  %1").arg(narrow[1]), memory,
                                       QStringLiteral("Batch processed images :   0 / 2 ")}));
    EXPECT_EQ(Batch_BeepCount(), beeps + 1);
    // The wait cursor must be gone even after a run in which every frame failed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // In a sequence the first such frame ends the run.
    Form()->radioButton_list_sequence->setChecked(true);
    // The same two files are run again, as changing the radio button does not unload them. The
    // library's error is missing this time: the run stops before the first deconvolution and
    // writes no summary line.
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("WARNING :   no file compatibility  %1").arg(narrow[0]),
                                       QStringLiteral("Batch is stopped  :   sequence of files input !")}));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
}

// A 4 x 4 PSF file loads, but no frame is compatible with it.
TEST_F(BatchRLucyTest, FourByFourPsfFileFailsEveryFrame)
{
    OpenFromMenu();
    // The bright 2 x 2 block gives the PSF something above its background. A flat one would be
    // refused before any frame was tried, and the test would not reach the frame check.
    cv::Mat small(4, 4, CV_16UC1, cv::Scalar(100));
    small(cv::Rect(1, 1, 2, 2)).setTo(cv::Scalar(50000));
    const QString psf = WritePsf(small, QStringLiteral("small.tif"));
    LoadParameters(RLucyQd2({{"mode", "2"}, {"filename_kernel", psf}, {"iterations", "2"}}));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
    const QStringList files = LoadFiles({QStringLiteral("s_1.png"), QStringLiteral("s_2.png"), QStringLiteral("s_3.png")},
                                        TestImage_Random(30, 20, CV_16UC1, 6));
    Process(QStringLiteral("SER"));
    const QStringList lines = LogLines();
    // Each file has to be named, which shows that the run does not stop at the first failure.
    for (const QString& file : files)
        EXPECT_TRUE(lines.contains(QStringLiteral("WARNING :   no file compatibility  %1").arg(file))) << file.toStdString();
    // No frame may reach the SER output when none could be deconvolved.
    EXPECT_EQ(ReadSer(folder.file(QStringLiteral("s_1_RL.ser"))).frames, 0);
}

// The same 8-bit input is written in three formats and compared with one 16-bit expectation: PNG
// keeps the 16 bits, JPEG and AVI go down to 8.
TEST_F(BatchRLucyTest, OutputDepthsAndTheAviThatFfprobeReads)
{
    ASSERT_FALSE(ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty()) << "ffprobe missing: run scripts/deps.sh";
    OpenFromMenu();
    LoadParameters(RLucyQd2({{"psfsize", "0.8"}, {"iterations", "4"}}));
    const cv::Mat input = TestImage_Random(40, 30, CV_8UC1, 7);
    const QStringList files = LoadFiles({QStringLiteral("d_1.png"), QStringLiteral("d_2.png")}, input);
    const cv::Mat expected = RLucyExpected(input, RLucyModelPsf(0.8), 0.0, 4, 0.0, 1.0);

    Process(QStringLiteral("png"));
    // The input has 8 bits, but the work is done in 16 and the PNG keeps that depth.
    const cv::Mat png = RLucyRead(folder.file(QStringLiteral("d_2_RL.png")));
    ASSERT_EQ(png.type(), CV_16UC1);
    EXPECT_EQ(cv::norm(png, expected, cv::NORM_INF), 0.0);
    Process(QStringLiteral("jpg"));
    EXPECT_EQ(RLucyRead(folder.file(QStringLiteral("d_1_RL.jpg"))).type(), CV_8UC1);

    Process(QStringLiteral("AVI"));
    const QString avi = folder.file(QStringLiteral("d_1_RL.avi"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("OK :   Batch  output is :    %1").arg(avi)}));
    // With -count_frames ffprobe decodes the stream and counts what it gets, so the 2 below does
    // not rest on a number in the file's header.
    const auto entries = Ffprobe_Entries(avi, {"-select_streams", "v:0", "-count_frames", "-show_entries",
                                               "stream=codec_name,pix_fmt,width,height,nb_read_frames"});
    EXPECT_TRUE(entries.contains({QStringLiteral("pix_fmt"), QStringLiteral("gray")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("width"), QStringLiteral("40")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("height"), QStringLiteral("30")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("nb_read_frames"), QStringLiteral("2")}));
    const std::vector<cv::Mat> frames = Ffmpeg_DecodeFrames(avi, QStringLiteral("gray"), 40, 30);
    ASSERT_EQ(frames.size(), 2u);
    cv::Mat expected8;
    // Dividing by 257 undoes the earlier widening, with rounding: 65535 becomes 255, and 1000
    // becomes 4 (3.89 rounded).
    expected.convertTo(expected8, CV_8U, 1.0 / 257.0);
    // Zero difference asks for an AVI that stores its grey samples without loss; a lossy codec
    // would fail here.
    EXPECT_EQ(cv::norm(frames[1], expected8, cv::NORM_INF), 0.0);
}

// Runs colour and then grey frames through one dialog with the same parameters, so the second run
// also shows that the SER settings follow the new files and not the previous ones.
TEST_F(BatchRLucyTest, SerIsSixteenBitsWithTheColourIdOfTheFrames)
{
    OpenFromMenu();
    LoadParameters(RLucyQd2({{"psfsize", "0.8"}, {"iterations", "3"}}));
    for (int type : {CV_8UC3, CV_16UC1}) {
        // Different stems keep the files of the two passes apart in the shared folder.
        const QString stem = type == CV_8UC3 ? QStringLiteral("c_") : QStringLiteral("m_");
        LoadFiles({stem + "1.png", stem + "2.png", stem + "3.png"}, TestImage_Random(40, 30, type, 8));
        const int beeps = Batch_BeepCount();
        Process(QStringLiteral("SER"));
        const QString ser = folder.file(stem + "1_RL.ser");
        EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                           QStringLiteral("OK :   Batch  output is :    %1").arg(ser)}));
        const SerSeen seen = ReadSer(ser);
        ASSERT_TRUE(seen.opened);
        const int channels = CV_MAT_CN(type);
        EXPECT_EQ(seen.colorId, channels == 3 ? 101 : 0);
        EXPECT_EQ(seen.depth, 16);
        EXPECT_EQ(seen.width, 40);
        EXPECT_EQ(seen.height, 30);
        EXPECT_EQ(seen.frames, 3);
        // The size is exact, so nothing may follow the last frame. Grey gives 178 + 3 * 40 * 30 *
        // 1 * 2 = 7378 bytes, colour 178 + 21600 = 21778.
        EXPECT_EQ(seen.bytes, 178 + 3 * 40 * 30 * channels * 2);
        EXPECT_EQ(Batch_BeepCount(), beeps + 1);
        // The bar stays in view after a finished run; a stopped or refused one hides it.
        EXPECT_TRUE(Form()->progressBar_1->isVisible());
    }
}

// Every output is the library's deconvolution of the prefiltered frame with
// the PSF of the file's source.
struct RLucyRunRow {
    // Also used as the test's name, so it must be unique and hold only letters, digits and
    // underscores, as gtest requires.
    const char* name;
    // This and the next two are the texts as written into the parameter file; the numbers expected
    // from them stand at the end of the row.
    const char* gaussian;
    const char* checkbox;
    const char* gain;
    // Picks mode 2 with the star's file; otherwise the internal model for psfsize 0.8 is used.
    bool psfFile;
    int type;
    double sigma;          // the prefilter expected
    double regularization; // expected
};

void PrintTo(const RLucyRunRow& row, std::ostream* out)
{
    *out << row.name;
}

class BatchRLucyRunTest : public BatchRLucyTest, public ::testing::WithParamInterface<RLucyRunRow>
{
};

// Runs the batch through the dialog and repeats the same steps through the library. The two
// results must agree in each sample.
TEST_P(BatchRLucyRunTest, OutputEqualsTheDirectCall)
{
    const RLucyRunRow row = GetParam();
    OpenFromMenu();
    const cv::Mat star = RLucyStar(13);
    const QString psfPath = WritePsf(star, QStringLiteral("star.png"));
    // The factor is 0.05 in every row, so the checkbox alone decides whether it takes effect.
    QMap<QString, QString> values{{"psfsize", "0.8"},          {"iterations", "6"},
                                  {"gaussian_filter", row.gaussian}, {"checkbox_factor", row.checkbox},
                                  {"factor", "0.05"},          {"gain_percent", row.gain}};
    if (row.psfFile) {
        values["mode"] = "2";
        values["filename_kernel"] = psfPath;
    }
    LoadParameters(RLucyQd2(values));
    ASSERT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
    const cv::Mat input = TestImage_Random(48, 36, row.type, 9);
    LoadFiles({QStringLiteral("r_1.png"), QStringLiteral("r_2.png")}, input);
    Process(QStringLiteral("tif"));
    ASSERT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));

    // The star is prepared from memory and not from the saved file. PNG loses nothing, so both
    // start from the same samples.
    const cv::Mat psf = row.psfFile ? RLucyPreparedPsf(star) : RLucyModelPsf(0.8);
    // The percentage becomes a ratio: "150" gives 1.5.
    const cv::Mat expected =
        RLucyExpected(input, psf, row.sigma, 6, row.regularization, QString(row.gain).toDouble() / 100.0);
    const cv::Mat saved = RLucyRead(folder.file(QStringLiteral("r_2_RL.tif")));
    // The depth is 16 bits for each input, while the channel count follows the input: CV_8UC3
    // comes back as CV_16UC3.
    ASSERT_EQ(saved.type(), CV_MAKETYPE(CV_16U, CV_MAT_CN(row.type)));
    EXPECT_EQ(cv::norm(saved, expected, cv::NORM_INF), 0.0);
}

// A gaussian_filter of 0.5 is expected to blur with sigma 0.8, so the value in the file is not the
// sigma itself. In the rows with the checkbox off the regularization must be 0.0 in spite of the
// factor.
INSTANTIATE_TEST_SUITE_P(
    Parameters, BatchRLucyRunTest,
    ::testing::Values(RLucyRunRow{"NoPrefilterNoFactor", "0", "false", "100", false, CV_8UC1, 0.0, 0.0},
                      RLucyRunRow{"PrefilterHalfIsSigmaPointEight", "0.5", "false", "100", false, CV_16UC1, 0.8, 0.0},
                      RLucyRunRow{"FactorAndGain", "0", "true", "150", false, CV_16UC1, 0.0, 0.05},
                      RLucyRunRow{"ColourWithAColourPsfFile", "0", "false", "100", true, CV_8UC3, 0.0, 0.0}),
    [](const ::testing::TestParamInfo<RLucyRunRow>& info) { return std::string(info.param.name); });

// A fifth file of another size: the end of a sequence after four; with any
// files it is warned about and still deconvolved, and kept out of a SER.
TEST_F(BatchRLucyTest, FifthFileOfAnotherSize)
{
    OpenFromMenu();
    LoadParameters(RLucyQd2({{"psfsize", "0.8"}, {"iterations", "2"}}));
    const QStringList files =
        WriteImages(folder, {"q_1.png", "q_2.png", "q_3.png", "q_4.png", "q_5.png"}, TestImage_Random(40, 30, CV_8UC1, 10));
    // The fifth file is written over with a frame 44 wide instead of 40, before the dialog loads
    // anything.
    ASSERT_TRUE(SaveMatToFile(TestImage_Random(44, 30, CV_8UC1, 11), files[4], 1));
    window->lastDirectory = folder.path();
    Form()->radioButton_list_sequence->setChecked(true);
    // Only the first file is chosen; the dialog has to find the other four itself and keep them in
    // order. The odd size does not matter yet, as it is noticed only during the run.
    ASSERT_TRUE(RunWith(ChooseSequence(files[0]), [this]() { QTest::mouseClick(Form()->pushButton_Files, Qt::LeftButton); }));
    ASSERT_EQ(Dialog()->ListFiles, files);
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("png"));
    // The four good frames are saved before the stop, and their files stay.
    QStringList expected{QStringLiteral("Please wait...")};
    for (int i = 0; i < 4; ++i)
        expected << QStringLiteral("OK :  saved   %1").arg(folder.file(QStringLiteral("q_%1_RL.png").arg(i + 1)));
    expected << QStringLiteral("WARNING :   no file compatibility  %1").arg(files[4])
             << QStringLiteral("Batch is stopped  :   sequence of files input !");
    EXPECT_EQ(LogLines(), expected);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("q_5_RL.png"))));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    // A stopped sequence does not beep, unlike a run that reaches its end.
    EXPECT_EQ(Batch_BeepCount(), beeps);

    // The list of five is kept, so the same files now run under the other rule, and the first four
    // outputs are written again.
    Form()->radioButton_list_any->setChecked(true);
    Process(QStringLiteral("png"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :   no file compatibility  %1").arg(files[4])));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   5 / 5 "));
    // The width of 44 shows that the frame was deconvolved at its own size, not cut or scaled to
    // the others.
    EXPECT_EQ(RLucyRead(folder.file(QStringLiteral("q_5_RL.png"))).cols, 44);

    // The frames of a SER share one size, so the fifth cannot go in. It costs a warning, but the
    // output is still finished with four frames: 178 + 9600 = 9778 bytes.
    Process(QStringLiteral("SER"));
    const QString ser = folder.file(QStringLiteral("q_1_RL.ser"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("WARNING :   no file compatibility  %1").arg(files[4]),
                                       QStringLiteral("OK :   Batch  output is :    %1").arg(ser)}));
    const SerSeen seen = ReadSer(ser);
    EXPECT_EQ(seen.frames, 4);
    EXPECT_EQ(seen.bytes, 178 + 4 * 40 * 30 * 2);
}

// Collects what the progress bar reports over a long run and compares the whole sequence, so a
// missing step and an extra one both fail.
TEST_F(BatchRLucyTest, HundredTwentyFilesMoveTheBarEveryThird)
{
    OpenFromMenu();
    // The smallest psfsize and a single iteration keep 120 deconvolutions short.
    LoadParameters(RLucyQd2({{"psfsize", "0.4"}, {"iterations", "1"}}));
    QStringList names;
    // The numbers are padded to three digits, b000 to b119, so that sorting by name keeps their
    // order.
    for (int i = 0; i < 120; ++i)
        names << QStringLiteral("b%1.png").arg(i, 3, 10, QLatin1Char('0'));
    LoadFiles(names, TestImage_Ramp(16, 16, CV_8UC1));
    QList<int> values;
    // Connected before the run, so that no early step is missed. Qt sends this signal only when
    // the value really changes, so setting the same value twice adds no entry.
    QObject::connect(Form()->progressBar_1, &QProgressBar::valueChanged, [&values](int value) { values << value; });
    Process(QStringLiteral("bmp"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   120 / 120 "));
    QList<int> expected;
    // That makes 40 steps, 3, 6 and so on to 120; the last falls on the file count because 120
    // divides by 3.
    for (int v = 3; v <= 120; v += 3)
        expected << v;
    EXPECT_EQ(values, expected);
    EXPECT_EQ(Form()->progressBar_1->maximum(), 120);
    EXPECT_TRUE(Form()->progressBar_1->isVisible());
}

// A PSF file with nothing above its background, or gone since it was loaded:
// no run.
TEST_F(BatchRLucyTest, PsfFileRefusedAtTheRun)
{
    OpenFromMenu();
    // With all samples equal nothing is left once the background is removed, so there is no peak
    // to normalize.
    const QString flat = WritePsf(cv::Mat(9, 9, CV_16UC1, cv::Scalar(1000)), QStringLiteral("flat.tif"));
    const QString moved = WritePsf(RLucyStar(9), QStringLiteral("moved.png"));
    LoadFiles({QStringLiteral("z_1.png"), QStringLiteral("z_2.png")}, TestImage_Random(30, 20, CV_8UC1, 12));
    for (const QString& psf : {flat, moved}) {
        // Both files load without complaint: loading does not look at the samples, and the second
        // file is still there at that moment.
        LoadParameters(RLucyQd2({{"mode", "2"}, {"filename_kernel", psf}}));
        ASSERT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
        // Removed between loading and running, so that the run itself has to notice.
        if (psf == moved) {
            ASSERT_TRUE(QFile::remove(moved));
        }
        const int beeps = Batch_BeepCount();
        Process(QStringLiteral("png"));
        // Both causes give the same error, followed by the path. The run ends before the first
        // frame, with no output and no beep, and the cursor is put back.
        EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                           QStringLiteral("ERROR :   PSF file not found or not loaded !"),
                                           QStringLiteral("File is  %1").arg(psf)}));
        EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("z_1_RL.png"))));
        EXPECT_EQ(Batch_BeepCount(), beeps);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

}  // namespace
