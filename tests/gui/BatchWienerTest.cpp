// The Wiener batch from its menu action and its tool button, its ".qd1"
// files with their modes and ranges, the model and file kernels, its runs
// into image files, a SER and an AVI, and its step against the library calls.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include "BatchReadBack.h"
#include "BatchTestSupport.h"
#include "CaptionsCheck.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batchwiener.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Statistics.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batchwiener.h"
#include "ui_MainWindow.h"

namespace {

// Compared with the whole log after both ways of opening, so nothing else may be logged while the
// dialog opens.
const QStringList kWnHelp = {QStringLiteral("Batch processing Wiener-Deconvolution : multiple files"),
                             QStringLiteral("--> A parameters file is required."),
                             QStringLiteral("--> See in Wiener-Deconvolution method : LoadP and SaveP  buttons...")};
const QString kWnNotLoaded = QStringLiteral("Warning :  Wiener-Deconvolution parameters not loaded !");
// Filled in with arg for each refused file. The wide gaps are part of the text compared.
const QString kWnNoCompatibility = QStringLiteral("WARNING :   no file compatibility  %1");

// All values are passed as text, so a case can write what no control would give, such as "60.0" or
// "-1". The arg call with several strings replaces all places in one pass, so a percent sign in a
// kernel path is not taken for another place.
QByteArray WnFile(const QString& psfsize, const QString& noise, const QString& mode, const QString& gaussian,
                  const QString& gain, const QString& kernel = QString())
{
    return QStringLiteral("[deconvolution_wiener_parameters]\npsfsize=%1\nnoisefactor=%2\nmode=%3\n"
                          "gaussian_filter=%4\ngain_percent=%5\nfilename_kernel=%6\n")
        .arg(psfsize, noise, mode, gaussian, gain, kernel)
        .toUtf8();
}

// A kernel as the library makes it of a 16-bit grey PSF: its background
// level (no inner margin) taken off, then scaled to the sum 1.
cv::Mat WnUnitKernel(const cv::Mat& grey16)
{
    double background = 0.0;
    EXPECT_TRUE(Calculate::BackgroundLevel_Mono(grey16, background, false));
    cv::Mat k;
    // On 16-bit data cv::subtract stops at 0: a pixel of 2500 on a background of 2570 becomes 0
    // and does not wrap to a huge value. The kernel so has no negative weights.
    cv::subtract(grey16, cv::Scalar(background), k);
    return Calculate::Kernel_NormalizeToFloat(k);
}

// Smooth 16-bit blobs.
cv::Mat WnSmooth16(int width, int height, uint64_t seed)
{
    cv::Mat image;
    // The source has 8 bits, so 255 becomes 65535 and every level is a multiple of 257. The same
    // size and seed thus give an 8-bit and a 16-bit image of one scene.
    TestImage_SmoothRandom(width, height, seed).convertTo(image, CV_16U, 257.0);
    return image;
}

// A blurred spot on a background of 10, 8-bit colour with unequal channels.
cv::Mat WnPsfImage(int side)
{
    cv::Mat spot(side, side, CV_8UC3, cv::Scalar(10, 10, 10));
    // Three different channel values make the grey conversion visible: swapped channels or a plain
    // mean would give another kernel. The radius is a whole-number division, 17 / 5 = 3.
    cv::circle(spot, cv::Point(side / 2, side / 2), side / 5, cv::Scalar(200, 240, 120), cv::FILLED);
    cv::GaussianBlur(spot, spot, cv::Size(0, 0), 1.2);
    return spot;
}

// The step made of the library calls: 16 bits, the blur, the deconvolution.
cv::Mat WnExpected(const cv::Mat& input, const cv::Mat& kernel, double sigma, int noise, double gain)
{
    cv::Mat work = input;
    if (input.depth() == CV_8U)
        input.convertTo(work, CV_16U, 257.0);
    cv::Mat source;
    // OpenCV refuses a 0 x 0 kernel size with sigma 0, so no blur has to mean no call. In that
    // case source shares the pixels of work without a copy.
    if (sigma > 0.0)
        cv::GaussianBlur(work, source, cv::Size(0, 0), sigma, sigma);
    else
        source = work;
    cv::Mat out;
    // Gain is a factor here, 1.0 for the 100 percent of a parameters file, and the noise factor is
    // converted to K first. The rows below do the percent conversion by hand.
    EXPECT_TRUE(Calculate::Deconvolution_Wiener_Parallel(
        source, out, kernel, static_cast<float>(Calculate::Wiener_NoiseFactorToK(noise)), gain,
        Calculate::RoiFactor_Get()));
    return out;
}

// The model kernels: the size of 5 x psfsize (truncated) in a 4-pixel frame.
struct WnKernelRow {
    double psfsize;
    // Side of the square kernel: twice the radius plus the centre pixel plus 4 pixels of frame on
    // both sides, so 2 x radius + 9. For psfsize 1.5 the radius is 7 and the side 23.
    int side;
};

class BatchWienerKernelTest : public ::testing::TestWithParam<WnKernelRow>
{
};

TEST_P(BatchWienerKernelTest, ModelKernelSizeAndSum)
{
    const WnKernelRow row = GetParam();
    // Both functions are static, so the kernel can be checked without opening a dialog.
    const cv::Mat kernel = Dialog_batchwiener::KernelFromModel(Dialog_batchwiener::KernelRadius(row.psfsize), 30);
    ASSERT_EQ(kernel.type(), CV_32FC1);
    EXPECT_EQ(kernel.size(), cv::Size(row.side, row.side));
    // The weights are floats, so their sum meets 1 only to within rounding. A sum of 1 is what
    // keeps a deconvolution from changing the overall brightness.
    EXPECT_NEAR(cv::sum(kernel)[0], 1.0, 1e-5);
    cv::Mat model;
    // The radius is worked back from the expected side, (23 - 9) / 2 = 7, and not taken from
    // KernelRadius. A wrong radius there cannot slip into the reference as well.
    Calculate::PSF_FromModel(model, (row.side - 9) / 2, 30);
    EXPECT_EQ(cv::norm(kernel, WnUnitKernel(model), cv::NORM_INF), 0.0);
}

// 0.19 and 0.0 share the side 9 because 5 x 0.19 = 0.95 is cut to radius 0, not rounded to 1. The
// value 2.5 gives 12.5, cut to 12, and a side of 33.
INSTANTIATE_TEST_SUITE_P(WorkedValues, BatchWienerKernelTest,
                         ::testing::Values(WnKernelRow{1.5, 23}, WnKernelRow{0.19, 9}, WnKernelRow{0.0, 9},
                                           WnKernelRow{0.4, 13}, WnKernelRow{2.5, 33}, WnKernelRow{4.0, 49}));

TEST(BatchWienerRecord, SixValuesByPositionAndTheNoiseConstant)
{
    WienerBatch record;
    // The 33 marks the record. It must outlast both refusals, the list that is too short and the
    // one with an unreadable number, so nothing may be written before all values are known to be
    // good.
    record.noisefactor = 33;
    QList<QVariant> values{QStringLiteral("1.5"), QStringLiteral("60"), QStringLiteral("1"), QStringLiteral("0.0"),
                           QStringLiteral("100")};
    EXPECT_FALSE(Dialog_batchwiener::GetParametersInStructure(values, record));
    EXPECT_EQ(record.noisefactor, 33);
    // The sixth value is the kernel file name. It may be empty but has to be present, since the
    // values are counted.
    values << QString();
    values[1] = QStringLiteral("60.0");  // not a whole number: no record
    EXPECT_FALSE(Dialog_batchwiener::GetParametersInStructure(values, record));
    EXPECT_EQ(record.noisefactor, 33);
    values[1] = QStringLiteral("72");
    ASSERT_TRUE(Dialog_batchwiener::GetParametersInStructure(values, record));
    EXPECT_EQ(record.noisefactor, 72);
    EXPECT_DOUBLE_EQ(record.psfsize, 1.5);
    // K is logarithmic in the noise factor: from 60 to 80 it grows a hundredfold, from 0.001 to
    // 0.1, and ten more steps bring it to 1.
    EXPECT_NEAR(Calculate::Wiener_NoiseFactorToK(60), 0.001, 1e-12);
    EXPECT_NEAR(Calculate::Wiener_NoiseFactorToK(80), 0.1, 1e-12);
    EXPECT_NEAR(Calculate::Wiener_NoiseFactorToK(90), 1.0, 1e-12);
}

class BatchWienerTest : public BatchDialogTestOf<Dialog_batchwiener>
{
protected:
    BatchWienerTest()
        : BatchDialogTestOf(&Ui::MainWindow::actionBatch_Deconvolution_Wiener, QStringLiteral("wn.qd1"))
    {
    }

    // A PSF image file in the test folder.
    QString WritePsf(const QString& name, const cv::Mat& psf)
    {
        const QString path = folder.file(name);
        // A failed write is reported here, but the path is returned all the same, because ASSERT
        // cannot be used in a function with a return value.
        EXPECT_TRUE(SaveMatToFile(psf, path, 1));
        return path;
    }

    bool MenusLocked() const
    {
        return !window->Form()->menuFiles->isEnabled() && !window->Form()->menuFilters->isEnabled();
    }
};

TEST_F(BatchWienerTest, OpensLockedFromItsActionAndItsToolButton)
{
    OpenFromMenu();
    Dialog_batchwiener* dialog = Dialog();
    EXPECT_EQ(LogLines(), kWnHelp);
    EXPECT_TRUE(MenusLocked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch processing"));
    EXPECT_EQ(dialog->size(), QSize(360, 400));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The framed dialog must sit at 630, 190 if the screen reaches that far, at least 990 across
    // and 590 down before the frame is added. Elsewhere it is enough that it lies inside the
    // available area.
    if (screen.right() >= 630 + dialog->frameGeometry().width() &&
        screen.bottom() >= 190 + dialog->frameGeometry().height())
        EXPECT_EQ(dialog->pos(), QPoint(630, 190));
    else
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
    EXPECT_EQ(Form()->comboBox_filenameFormat->count(), 7);
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("SER"));
    EXPECT_EQ(Form()->lineEdit_root->text(), QStringLiteral("WNR"));
    EXPECT_TRUE(Form()->radioButton_list_any->isChecked());
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->OpenedToolWindow.data(), dialog);
    // Return clicks the default button of a QDialog, which could close it or start something. The
    // dialog has to stay open.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());

    const QStringList files = LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    EXPECT_EQ(window->GetOpenedStream()->fileName, files.first());
    EXPECT_TRUE(MenusLocked());
    // The log holds these three lines and nothing else, so whatever the opening or the viewed file
    // wrote there is gone by the end of the load.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("OK :  Loaded files :   2 "),
                                       QStringLiteral("OK :  Last file is :   %1 ").arg(files.last()),
                                       QStringLiteral("OK :  FIRST FILE viewed is :   %1 ").arg(files.first())}));

    QPointer<Dialog_batchwiener> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    // Waiting runs the event loop until the dialog is destroyed and the QPointer is null. The
    // checks of the window after it depend on that having happened.
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_FALSE(MenusLocked());

    QToolButton* button = window->findChild<QToolButton*>(QStringLiteral("toolButton_Wiener_Batch"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(LogLines(), kWnHelp);
}

// The modes the batch runs, the one it does not, a missing PSF file and
// values the Wiener panel's controls cannot hold.
TEST_F(BatchWienerTest, ParameterFilesModesAndRanges)
{
    OpenFromMenu();
    const QString psf = WritePsf(QStringLiteral("star.png"), WnPsfImage(15));
    // Never written, so the path names a file that does not exist.
    const QString gone = folder.file(QStringLiteral("gone.png"));
    struct Case {
        const char* name;
        QByteArray content;
        QStringList lines;  // the log's last lines
        // Size of the parameter list afterwards: 6 when loaded, 5 for the short file, which is
        // refused but stays in the list, and 0 for the other refusals.
        int kept;
    };
    const QString ok = QStringLiteral("OK :   parameters are loaded !");
    // Modes 3 and 0 get the same two lines: whatever is not the internal model or a PSF file is
    // turned down.
    const QStringList modeRefused{QStringLiteral("WARNING :  parameters not loaded."),
                                  QStringLiteral("Mode PSF drawn on image not supported for Batch !")};
    // The two good files come first, so the refusals after them also have to empty the file name
    // field. The text "60.0" is no whole number and reads as 0, outside the range, and the short
    // file is cut just before its filename line, leaving five values.
    const Case cases[] = {
        {"model", WnFile("1.5", "60", "1", "0.0", "100"), {QStringLiteral("INFO :   mode with internal PSF kernel."), ok}, 6},
        {"file", WnFile("1.5", "60", "2", "0.0", "100", psf), {QStringLiteral("INFO :   PSF file is    %1").arg(psf), ok}, 6},
        {"file missing",
         WnFile("1.5", "60", "2", "0.0", "100", gone),
         {QStringLiteral("WARNING :  not found a PSF file required in parameters !"), gone},
         0},
        {"mode 3", WnFile("1.5", "60", "3", "0.0", "100"), modeRefused, 0},
        {"mode 0", WnFile("1.5", "60", "0", "0.0", "100"), modeRefused, 0},
        {"psf size 0.1", WnFile("0.1", "60", "1", "0.0", "100"), {kWnNotLoaded}, 0},
        {"psf size -1", WnFile("-1", "60", "1", "0.0", "100"), {kWnNotLoaded}, 0},
        {"noise factor 60.0 reads 0", WnFile("1.5", "60.0", "1", "0.0", "100"), {kWnNotLoaded}, 0},
        {"noise factor 81", WnFile("1.5", "81", "1", "0.0", "100"), {kWnNotLoaded}, 0},
        {"negative prefilter", WnFile("1.5", "60", "1", "-0.5", "100"), {kWnNotLoaded}, 0},
        {"gain 0", WnFile("1.5", "60", "1", "0.0", "0"), {kWnNotLoaded}, 0},
        {"five lines", WnFile("1.5", "60", "1", "0.0", "100").left(WnFile("1.5", "60", "1", "0.0", "100").indexOf("filename")),
         {kWnNotLoaded}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadParameters(c.content, QStringLiteral("case.qd1"));
        const QStringList lines = LogLines();
        // Just the end of the log is compared, as lines of an earlier case may stand above it.
        // This check keeps the start index of mid from going negative.
        ASSERT_GE(lines.size(), c.lines.size());
        EXPECT_EQ(lines.mid(lines.size() - c.lines.size()), c.lines);
        // Whether a case loads is read off its last expected line, so the table needs no separate
        // flag that could disagree with it.
        const bool loaded = c.lines.last() == ok;
        EXPECT_EQ(Form()->lineEdit_parameters->text(), loaded ? QStringLiteral("case.qd1") : QString());
        EXPECT_EQ(Dialog()->ListParameters.size(), c.kept);
    }
    // A refused mode clears the log before its two lines.
    LoadParameters(WnFile("1.5", "60", "3", "0.0", "100"));
    EXPECT_EQ(LogLines(), modeRefused);

    // A good file, then a cancelled load: nothing is left to run with.
    LoadFiles({QStringLiteral("p_1.png"), QStringLiteral("p_2.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    LoadParameters(WnFile("1.5", "60", "1", "0.0", "100"));
    ASSERT_EQ(Dialog()->ListParameters.size(), 6);
    ASSERT_TRUE(RunWith({CancelDialog()}, [this]() { QTest::mouseClick(Form()->pushButton_LoadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), kWnNotLoaded);
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
    // Image files are loaded at this point, so the lack of parameters is the one thing that can
    // stop the run. It must stop before the progress bar or the wait cursor appears.
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("ERROR :   parameters file ! ")});
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The step's worked values against the library's calls.
TEST_F(BatchWienerTest, StepEqualsTheLibraryCalls)
{
    OpenFromMenu();
    // Radius 7 is what psfsize 1.5 gives. The kernel of 23 x 23 fits the 64 x 48 images used here.
    const cv::Mat kernel = Dialog_batchwiener::KernelFromModel(7, 30);
    struct Row {
        const char* name;
        int type;
        double gaussian;
        double gainPercent;
        int noise;
        double sigma;  // the blur expected; 0 none
        double gain;
    };
    // The prefilter value is not the sigma: 0.3 is added to it, 0.5 to 0.8 and 1.0 to 1.3, while 0
    // stays no blur at all and does not become 0.3. Gain is divided by 100, so 120 gives 1.2.
    const Row rows[] = {
        {"gaussian 0: no blur", CV_16UC1, 0.0, 100.0, 60, 0.0, 1.0},
        {"gaussian 0.5 blurs with sigma 0.8", CV_16UC1, 0.5, 100.0, 60, 0.8, 1.0},
        {"gain 50 halves", CV_16UC1, 0.0, 50.0, 60, 0.0, 0.5},
        {"an 8-bit input gives 16 bits", CV_8UC1, 0.0, 100.0, 70, 0.0, 1.0},
        {"colour, channel by channel", CV_16UC3, 1.0, 120.0, 40, 1.3, 1.2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WienerBatch record;
        record.gaussian_filter = row.gaussian;
        record.gain_percent = row.gainPercent;
        record.noisefactor = row.noise;
        const cv::Mat input = WnSmooth16(64, 48, 11);
        cv::Mat image = input;
        if (row.type == CV_8UC1)
            image = TestImage_SmoothRandom(64, 48, 11);
        else if (row.type == CV_16UC3)
            cv::merge(std::vector<cv::Mat>{input, input * 0.5, input * 0.8}, image);
        // Checks the image built above. Its colour channels are one scene at 1, 0.5 and 0.8 of its
        // level, so a channel that was swapped or used twice would show in the comparison.
        ASSERT_EQ(image.type(), row.type);
        cv::Mat output;
        ASSERT_TRUE(Dialog()->CalculateOneImage(image, output, kernel, record));
        ASSERT_EQ(output.type(), CV_MAKETYPE(CV_16U, image.channels()));
        EXPECT_EQ(cv::norm(output, WnExpected(image, kernel, row.sigma, row.noise, row.gain), cv::NORM_INF), 0.0);
    }

    // Half the gain, half the levels (where the full gain does not saturate).
    WienerBatch full, half;
    // The other record keeps its default gain, and nothing else differs between the two.
    half.gain_percent = 50.0;
    const cv::Mat input = WnSmooth16(64, 48, 11);
    cv::Mat outFull, outHalf;
    ASSERT_TRUE(Dialog()->CalculateOneImage(input, outFull, kernel, full));
    ASSERT_TRUE(Dialog()->CalculateOneImage(input, outHalf, kernel, half));
    cv::Mat fullD, halfD;
    // Both results are taken to doubles first. In 16 bits the halves would be rounded and negative
    // differences cut to 0, which would hide errors.
    outFull.convertTo(fullD, CV_64F);
    outHalf.convertTo(halfD, CV_64F);
    // Clipped pixels are masked out: a level of 80000 is stored as 65535, but at half the gain it
    // is 40000 and not 32767.5.
    const cv::Mat unsaturated = outFull < 65535;
    cv::Mat diff = cv::abs(halfD - fullD * 0.5);
    double worst = 0.0;
    cv::minMaxLoc(diff, nullptr, &worst, nullptr, nullptr, unsaturated);
    // Both results are whole levels. Rounding to the nearest can part them by 0.5 for the half
    // result and 0.25 for the halved full one, so 1 level is enough.
    EXPECT_LE(worst, 1.0);
}

// A PSF file's kernel: colour taken as grey, 8 bits x 257, its background
// off; a PSF with nothing above its background is no kernel.
TEST_F(BatchWienerTest, KernelsFromPsfFiles)
{
    OpenFromMenu();
    const cv::Mat colour = WnPsfImage(17);
    const QString colourPath = WritePsf(QStringLiteral("colour.png"), colour);
    cv::Mat kernel;
    ASSERT_TRUE(Dialog()->KernelFromFile(kernel, colourPath));
    cv::Mat colour16, grey16;
    // The order counts: the levels are spread to 16 bits first and the grey is formed from those.
    // Grey formed at 8 bits would be rounded more coarsely, and the exact comparison below would
    // notice.
    colour.convertTo(colour16, CV_16U, 257.0);
    cv::cvtColor(colour16, grey16, cv::COLOR_BGR2GRAY);
    ASSERT_EQ(kernel.type(), CV_32FC1);
    EXPECT_EQ(kernel.size(), cv::Size(17, 17));
    EXPECT_EQ(cv::norm(kernel, WnUnitKernel(grey16), cv::NORM_INF), 0.0);

    // An 8-bit grey PSF is its 16-bit copy x 257.
    cv::Mat grey8, grey8As16;
    // Here the grey is rounded at 8 bits, so its kernel need not equal the one of the colour file.
    // It is compared with its own 16-bit copy instead.
    cv::cvtColor(colour, grey8, cv::COLOR_BGR2GRAY);
    grey8.convertTo(grey8As16, CV_16U, 257.0);
    cv::Mat from8, from16;
    ASSERT_TRUE(Dialog()->KernelFromFile(from8, WritePsf(QStringLiteral("grey8.png"), grey8)));
    ASSERT_TRUE(Dialog()->KernelFromFile(from16, WritePsf(QStringLiteral("grey16.png"), grey8As16)));
    EXPECT_EQ(cv::norm(from8, from16, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(from8, WnUnitKernel(grey8As16), cv::NORM_INF), 0.0);

    // Flat, missing, not an image: false and the kernel untouched.
    cv::Mat untouched = kernel.clone();
    // Every pixel equals the background of 900, so all weights become 0 and there is no sum to
    // scale to 1.
    EXPECT_FALSE(Dialog()->KernelFromFile(untouched, WritePsf(QStringLiteral("flat.png"), cv::Mat(15, 15, CV_16UC1, cv::Scalar(900)))));
    EXPECT_FALSE(Dialog()->KernelFromFile(untouched, folder.file(QStringLiteral("none.png"))));
    EXPECT_FALSE(Dialog()->KernelFromFile(untouched, QString()));
    const QString broken = folder.file(QStringLiteral("broken.png"));
    // A file that exists but cannot be decoded fails at another point than a missing one, so it
    // gets its own case.
    ASSERT_TRUE(TestFile_Write(broken, "not a picture"));
    EXPECT_FALSE(Dialog()->KernelFromFile(untouched, broken));
    // The clone began as a good kernel, so a failed call that cleared it or wrote half a result
    // would be seen.
    EXPECT_EQ(cv::norm(untouched, kernel, cv::NORM_INF), 0.0);
}

// The model kernel into 16-bit PNG and FITS files, read back by scikit-image
// and astropy.
TEST_F(BatchWienerTest, ModelKernelIntoPngAndFits)
{
    OpenFromMenu();
    LoadParameters(WnFile("1.5", "65", "1", "0.5", "80"));
    const cv::Mat input = WnSmooth16(50, 40, 5);
    const QStringList files = LoadFiles({QStringLiteral("f_1.tif"), QStringLiteral("f_2.tif")}, input);
    // The two 0.8 mean different things: the first is the blur, prefilter 0.5 + 0.3, the second
    // the gain of 80 percent. Radius 7 comes from psfsize 1.5 and 65 is the noise factor of the
    // file.
    const cv::Mat expected =
        WnExpected(input, Dialog_batchwiener::KernelFromModel(7, 30), 0.8, 65, 0.8);
    Process(QStringLiteral("png"));
    const QString png = folder.file(QStringLiteral("f_2_WNR.png"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("OK :  saved   %1").arg(folder.file(QStringLiteral("f_1_WNR.png"))),
                                       QStringLiteral("OK :  saved   %1").arg(png),
                                       QStringLiteral("Batch processed images :   2 / 2 ")}));
    EXPECT_TRUE(Form()->progressBar_1->isVisible());
    Process(QStringLiteral("fit"));
    const QString fit = folder.file(QStringLiteral("f_2_WNR.fit"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));

    cv::Mat saved;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, png, 1, 1.0));
    // PNG keeps 16 bits without loss, so the file read back has to match the reference level for
    // level.
    EXPECT_EQ(cv::norm(saved, expected, cv::NORM_INF), 0.0);
    const QStringList seen = ReadBack_Files({png, fit});
    if (seen[0].isEmpty())
        GTEST_SKIP() << "scikit-image not available";
    EXPECT_EQ(seen[0], ReadBack_Expected(expected));
    // A second skip of its own: the PNG has been checked by now, and a machine without astropy
    // misses just the FITS comparison.
    if (seen[1].isEmpty())
        GTEST_SKIP() << "astropy not available";
    EXPECT_EQ(seen[1], QStringLiteral("16 ") + ReadBack_Expected(expected));
}

// A colour 8-bit PSF file into the SER of 8-bit colour files; mono files
// into a grey AVI that ffmpeg decodes to the results at 8 bits.
TEST_F(BatchWienerTest, PsfFileKernelIntoSerAndAvi)
{
    OpenFromMenu();
    const QString psf = WritePsf(QStringLiteral("spot.png"), WnPsfImage(15));
    LoadParameters(WnFile("1.5", "60", "2", "0.0", "100", psf));
    cv::Mat kernel;
    // Read straight from the same PSF file, to build the expected AVI frames further down.
    ASSERT_TRUE(Dialog()->KernelFromFile(kernel, psf));

    LoadFiles({QStringLiteral("s_1.png"), QStringLiteral("s_2.png"), QStringLiteral("s_3.png")},
              TestImage_Random(48, 40, CV_8UC3, 9));
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("SER"));
    const QString ser = folder.file(QStringLiteral("s_1_WNR.ser"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("OK :   Batch  output is :    %1").arg(ser)});
    const SerSeen seen = ReadSer(ser);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.colorId, 101);
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.frames, 3);
    // Three frames of 48 x 40 pixels at 6 bytes, three channels of two bytes, after the 178-byte
    // header: 34560 + 178 = 34738. Input of 8 bits so ends up as 16-bit frames.
    EXPECT_EQ(seen.bytes, 178 + 3 * 48 * 40 * 6);
    EXPECT_EQ(Batch_BeepCount(), beeps + 1);

    const cv::Mat mono = WnSmooth16(48, 40, 2);
    // New files in the same dialog, with no new load of parameters: the PSF mode and its file must
    // still hold for the second run.
    LoadFiles({QStringLiteral("g_1.png"), QStringLiteral("g_2.png")}, mono);
    Process(QStringLiteral("AVI"));
    const QString avi = folder.file(QStringLiteral("g_1_WNR.avi"));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("OK :   Batch  output is :    %1").arg(avi)});
    if (ExternalTool_Find(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    const std::vector<cv::Mat> frames = Ffmpeg_DecodeFrames(avi, QStringLiteral("gray"), 48, 40);
    ASSERT_EQ(frames.size(), 2u);
    cv::Mat expected8;
    // Scaled back by 257, so 65535 becomes 255. The comparison is exact, which an AVI with lossy
    // compression of the grey levels would not pass.
    WnExpected(mono, kernel, 0.0, 60, 1.0).convertTo(expected8, CV_8U, 1.0 / 257.0);
    // The second frame is taken, so a writer that got just the first one right would fail. The
    // assertion on the frame count protects this index.
    EXPECT_EQ(cv::norm(frames[1], expected8, cv::NORM_INF), 0.0);
}

// A PSF file gone or flat by the run ends it before any output.
TEST_F(BatchWienerTest, PsfFileUnusableAtTheRun)
{
    OpenFromMenu();
    const QString psf = WritePsf(QStringLiteral("later.png"), WnPsfImage(15));
    // The PSF is still good at this moment, so the parameters are accepted. The kernel has to be
    // read again at the run for the later changes of the file to be noticed.
    LoadParameters(WnFile("1.5", "60", "2", "0.0", "100", psf));
    LoadFiles({QStringLiteral("u_1.png"), QStringLiteral("u_2.png")}, TestImage_Ramp(40, 30, CV_8UC1));
    const QStringList refused{QStringLiteral("ERROR :   PSF file not found or not loaded !"),
                              QStringLiteral("File is  %1").arg(psf)};
    // All 0 once its background is taken off.
    ASSERT_TRUE(SaveMatToFile(cv::Mat(15, 15, CV_8UC1, cv::Scalar(40)), psf, 1));
    Process(QStringLiteral("SER"));
    EXPECT_EQ(LogLines(), refused);
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("u_1_WNR.ser"))));
    ASSERT_TRUE(QFile::remove(psf));
    // The same two lines are expected for a missing file as for a flat one, and for image output
    // as for a SER.
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), refused);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("u_1_WNR.png"))));
}

// A kernel under 5 x 5 fails every image's test: nothing goes into the SER
// of any files; a kernel larger than the images stops a sequence at once.
TEST_F(BatchWienerTest, KernelsThatDoNotFitTheImages)
{
    OpenFromMenu();
    const QString psf = WritePsf(QStringLiteral("tiny.png"), WnPsfImage(4));
    LoadParameters(WnFile("1.5", "60", "2", "0.0", "100", psf));
    const QStringList files = LoadFiles({QStringLiteral("t_1.png"), QStringLiteral("t_2.png")}, TestImage_Ramp(40, 30, CV_8UC1));
    Process(QStringLiteral("SER"));
    const QString ser = folder.file(QStringLiteral("t_1_WNR.ser"));
    // With separately chosen files each one is tried and refused by name, and the run still ends
    // normally. The SER is therefore announced and exists, with no frames in it.
    EXPECT_EQ(LogLines(), (QStringList{kWnNoCompatibility.arg(files[0]), kWnNoCompatibility.arg(files[1]),
                                       QStringLiteral("OK :   Batch  output is :    %1").arg(ser)}));
    EXPECT_EQ(ReadSer(ser).frames, 0);
    Process(QStringLiteral("AVI"));
    // Just the two refusals are compared; how an AVI run without frames ends is left open here.
    EXPECT_EQ(LogLines().mid(0, 2), (QStringList{kWnNoCompatibility.arg(files[0]), kWnNoCompatibility.arg(files[1])}));

    // psfsize 4: a kernel of 49 x 49 on images of 40 x 30.
    LoadParameters(WnFile("4.0", "60", "1", "0.0", "100"));
    const QStringList sequence = LoadSequence({QStringLiteral("q_1.png"), QStringLiteral("q_2.png")}, TestImage_Ramp(40, 30, CV_8UC1));
    // Both images must be in the list, or a stop after the first one would prove nothing.
    ASSERT_EQ(Dialog()->ListFiles, sequence);
    // All three kinds of output must stop alike. The second file is not named in the log, since in
    // a sequence the first refusal ends the run.
    for (const QString& output : {QStringLiteral("SER"), QStringLiteral("AVI"), QStringLiteral("png")}) {
        SCOPED_TRACE(output.toStdString());
        Process(output);
        EXPECT_EQ(LogLines(), (QStringList{kWnNoCompatibility.arg(sequence[0]),
                                           QStringLiteral("Batch is stopped  :   sequence of files input !")}));
        EXPECT_FALSE(Form()->progressBar_1->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Unlike the run over separate files above, a stopped sequence must not leave even an empty
    // SER.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("q_1_WNR.ser"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("q_1_WNR.avi"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("q_1_WNR.png"))));
}

// An unreadable file ends a SER or AVI run with the Wiener dialog's lines
// and leaves no output.
TEST_F(BatchWienerTest, AnUnreadableFileAbortsTheVideoOutputs)
{
    OpenFromMenu();
    // psfsize 1.0 gives radius 5 and a kernel of 19 x 19, which fits images of 40 x 30. The kernel
    // is thus not what ends these runs.
    LoadParameters(WnFile("1.0", "60", "1", "0.0", "100"));
    const QStringList files = LoadFiles({QStringLiteral("r_1.png"), QStringLiteral("r_2.png")}, TestImage_Ramp(40, 30, CV_8UC1));
    // Overwritten after the load, so the list was accepted with two good files and the failure
    // comes at the second image of the run.
    ASSERT_TRUE(TestFile_Write(files[1], "broken"));
    Process(QStringLiteral("SER"));
    QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("ERROR :  not loaded  %1 ").arg(files[1]), QStringLiteral("Batch is aborted !")}));
    Process(QStringLiteral("AVI"));
    lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    // The AVI line has a colon after "loaded" that the SER line lacks, so the two outputs need
    // separate expectations.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("ERROR :  not loaded :  %1 ").arg(files[1]), QStringLiteral("Batch is aborted !")}));
    // The first image was readable and came first, yet neither run may leave its output behind.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("r_1_WNR.ser"))));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("r_1_WNR.avi"))));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
}

// The form's captions fit their controls with the application font.
TEST_F(BatchWienerTest, X11_CaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Has to come before the dialog is opened, so that the captions are measured with the
    // program's font and not the default of the test.
    ApplyApplicationLook(*qApp);
    OpenFromMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog()));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(Dialog(), 3, &walked);
    // Guards against an empty walk, which would find no overflow and let the test pass without
    // measuring anything.
    EXPECT_GT(walked, 10);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
}

}  // namespace
