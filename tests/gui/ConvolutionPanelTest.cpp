// The convolution panel through its two actions: kernel files accepted or
// refused, results equal to the library calls, Preview, Ok and Cancel.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Roi.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

namespace {

// Each test opens the panel through one of its two actions, writes a kernel image into the test
// folder and loads it with Load K while scripted steps answer the modal windows. It then reads the
// panel's stored kernel, its controls and the log, or compares the current image with what the
// library gives for the same input.
class ConvolutionPanelTest : public PanelTest
{
protected:
    // Both actions lead to the same panel class, so the flag picks only the slot by its name. The
    // tests assert that the result is not null before they use it.
    userWidgets* Open(bool convolution)
    {
        return OpenPanel(convolution ? "on_actionConvolution_triggered" : "on_actionDeconvolution_Basic_triggered");
    }
    // A blurred spot on a dark ground, 8-bit colour.
    static cv::Mat Kernel(int width, int height)
    {
        // cv::Mat takes rows before columns, so the height comes first; the 6 x 40 and 40 x 6
        // cases depend on it.
        cv::Mat k(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
        // The radius is a quarter of the shorter side and at least 1: 9 x 9 gives radius 2 around
        // (4, 4), 7 x 7 gives 1 around (3, 3). The -1 fills the disc, and the ground around it
        // stays 0.
        cv::circle(k, cv::Point(width / 2, height / 2), std::max(1, std::min(width, height) / 4),
                   cv::Scalar(200, 180, 160), -1);
        return k;
    }
    QString WriteKernel(const cv::Mat& kernel, const QString& name)
    {
        const QString path = folder.file(name);
        // A failed save marks the test as failed but does not stop it; the path is returned all
        // the same.
        EXPECT_TRUE(SaveMatToFile(kernel, path, 1));
        return path;
    }
    // Loads a kernel file through Load K, answering the given number of
    // boxes; their titles and texts in seen.
    bool LoadKernel(userWidgets* panel, const QString& path, int boxes, QStringList* seen = nullptr)
    {
        QStringList titles;
        // Each message box adds two entries, its title and then its text, so n boxes give 2 * n
        // strings. The list is captured by reference, so the steps have to run before LoadKernel
        // returns.
        ModalScript::Step box = [&titles](QWidget* w) {
            if (auto* message = qobject_cast<QMessageBox*>(w)) {
                titles << message->windowTitle() << message->text();
                message->accept();
            }
        };
        // The steps stand in the order in which the click opens the windows: the file dialog
        // first, then the expected boxes.
        std::vector<ModalScript::Step> steps{ChooseFile(path)};
        for (int i = 0; i < boxes; ++i)
            steps.push_back(box);
        const bool ran = RunWith(steps, [panel] { panel->loadKernelButton->click(); });
        // The caller's list is replaced, not extended, so one list can serve several loads and
        // holds the boxes of the last one.
        if (seen)
            *seen = titles;
        return ran;
    }
};

TEST_F(ConvolutionPanelTest, KernelSizesAreCheckedAndAFlatKernelIsRefused)
{
    // The image size sets the upper limits tried below: 64 for the kernel's width and 48 for its
    // height.
    ASSERT_TRUE(LoadImage(TestImage_Ramp(64, 48, CV_8UC1)));
    userWidgets* panel = Open(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Convolution  &  Deconvolution "));
    // Without a kernel there is nothing to calculate, accept or preview, so these controls are
    // locked. The regularization box is locked because the panel was opened for convolution.
    EXPECT_FALSE(panel->calculateButton->isEnabled());
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->preview->isChecked());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    EXPECT_FALSE(panel->regularizationBox->isEnabled());

    // A side of 6 is refused and 7 is accepted; 65 and 49 are each one pixel more than the image
    // has. The accepted case comes last, so each refusal is checked on a panel that has held no
    // kernel yet.
    struct Case {
        int width, height;
        bool flat, accepted;
    } cases[] = {{6, 40, false, false}, {40, 6, false, false}, {65, 20, false, false}, {20, 49, false, false},
                 {7, 7, true, false},   {7, 7, false, true}};
    for (const Case& c : cases) {
        // Each pixel of the flat kernel is 90, so it has no spot that stands out from its
        // background. Its 7 x 7 size is the accepted one, which leaves the flatness as the only
        // reason to refuse it.
        const cv::Mat k = c.flat ? cv::Mat(c.height, c.width, CV_8UC1, cv::Scalar(90)) : Kernel(c.width, c.height);
        QStringList seen;
        // The box count is 0 for an accepted kernel, 2 for the flat one and 1 for a wrong size.
        // Both 7 x 7 cases use the name k7x7.png, so the last case loads new content from a path
        // that was refused just before.
        EXPECT_TRUE(LoadKernel(panel, WriteKernel(k, QStringLiteral("k%1x%2.png").arg(c.width).arg(c.height)),
                               c.accepted ? 0 : c.flat ? 2 : 1, &seen));
        const QString row = QStringLiteral("%1 x %2").arg(c.width).arg(c.height);
        EXPECT_EQ(panel->convolutionKernel.empty(), !c.accepted) << row.toStdString();
        if (c.accepted) {
            EXPECT_TRUE(seen.isEmpty()) << row.toStdString();
            // The file holds 8-bit colour, but the panel keeps one float channel scaled to a sum
            // of 1, so that convolving does not change the overall brightness. The tolerance
            // covers float rounding.
            EXPECT_EQ(panel->convolutionKernel.type(), CV_32FC1);
            EXPECT_NEAR(cv::sum(panel->convolutionKernel)[0], 1.0, 1e-5);
            EXPECT_EQ(panel->kernelFileEdit->text(), QStringLiteral("k7x7.png"));
            EXPECT_EQ(panel->kernelInfoLabel->text(),
                      QStringLiteral(" Kernel size :  7 x 7 pixels \n Background level :  0 (16 bits)"));
            EXPECT_TRUE(panel->calculateButton->isEnabled());
        } else {
            // A flat kernel first tells its background level.
            ASSERT_EQ(seen.size(), c.flat ? 4 : 2) << row.toStdString();
            // Counting from the end finds the title of the last box, whether one box or two were
            // shown.
            EXPECT_EQ(seen[seen.size() - 2], QStringLiteral(" Selection Error "));
            EXPECT_EQ(seen.last(), QStringLiteral(" Kernel size too small or \n\nbigger than image ! "));
            EXPECT_EQ(panel->kernelInfoLabel->text(), QStringLiteral(" Kernel size :   ? "));
        }
    }
    panel->session->cancel->click();
    EXPECT_TRUE(WaitPanelClosed());
}

// A 607 KB PNG declaring 25000 x 25000 was decoded (14 s, 700 MB) before its
// box; its header's size is refused now, nothing of the file decoded.
TEST_F(ConvolutionPanelTest, AHugeKernelIsRefusedFromItsHeader)
{
    // This time the panel is opened for deconvolution, which has to refuse an oversized kernel as
    // well.
    ASSERT_TRUE(LoadImage(TestImage_Ramp(64, 48, CV_8UC1)));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    const QString png = folder.file(QStringLiteral("huge.png"));
    ASSERT_TRUE(TestFile_Write(png, TestFile_PngWithoutPixels(25000, 25000, 610000)));
    // The log is emptied here so that the checks for absent lines speak of this load alone.
    window->TextDisplayClear();
    // The measurement begins after the file is written, so making the file does not count.
    PeakMemoryGrowth growth;
    QStringList seen;
    ASSERT_TRUE(LoadKernel(panel, png, 1, &seen));
    // The limit is 262144 KB. Even at one byte a pixel, 25000 x 25000 pixels would take about
    // 610000 KB, so a full decode could not stay under it.
    EXPECT_LT(growth.Kb(), 256 * 1024);
    EXPECT_EQ(seen, (QStringList{QStringLiteral(" Selection Error "),
                                 QStringLiteral(" Kernel size too small or \n\nbigger than image ! ")}));
    EXPECT_TRUE(panel->convolutionKernel.empty());
    EXPECT_TRUE(panel->kernelFileEdit->text().isEmpty());
    // No file read, so no line of one that did not read.
    EXPECT_FALSE(LogLines().contains(QStringLiteral("File not loaded !")));
    EXPECT_TRUE(LogLines().filter(QStringLiteral("file refused")).isEmpty());
    // A kernel that fits still loads after it.
    ASSERT_TRUE(LoadKernel(panel, WriteKernel(Kernel(9, 9), QStringLiteral("k.png")), 0, &seen));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(panel->convolutionKernel.size(), cv::Size(9, 9));
    panel->session->cancel->click();
    EXPECT_TRUE(WaitPanelClosed());
}

// A 25000 x 25000 FITS kernel (1.25 GB, sparse): refused from the FITS
// reader's header read; a 9 x 9 kernel in a tile of 64 x 16777215 pixels
// (4.2 GB to decode) refused from its header with one line.
TEST_F(ConvolutionPanelTest, HugeFitsAndTiffKernelsAreRefusedUnread)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(64, 48, CV_8UC1)));
    userWidgets* panel = Open(true);
    ASSERT_NE(panel, nullptr);
    const QString fits = folder.file(QStringLiteral("huge.fits"));
    QByteArray header;
    // A FITS header is made of 80-character cards padded with spaces, in blocks of 2880 bytes. The
    // six cards take 480 bytes and the rest of the block is filled with spaces.
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                25000",
                             "NAXIS2  =                25000", "END"})
        header += QByteArray(card).leftJustified(80, ' ');
    // BITPIX 16 means two bytes a pixel, so the file is 2880 + 1250000000 bytes long and has the
    // length its header declares.
    ASSERT_TRUE(TestFile_WriteSparse(fits, 2880 + qint64(25000) * 25000 * 2, header.leftJustified(2880, ' ')));
    // One measurement spans both loads and is read after the second.
    PeakMemoryGrowth growth;
    QStringList seen;
    ASSERT_TRUE(LoadKernel(panel, fits, 1, &seen));
    EXPECT_EQ(seen, (QStringList{QStringLiteral(" Selection Error "),
                                 QStringLiteral(" Kernel size too small or \n\nbigger than image ! ")}));
    const QString tile = folder.file(QStringLiteral("tile.tif"));
    // The image in this file is 9 x 9 and would pass the size check; only its tile is huge.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VMQ_FUZZ_FINDINGS_DIR "/header/manual-tiff-tile-64x16777215-image-9x9.tif"),
                            tile));
    // The log is emptied so that the count of refusals below covers the TIFF load alone.
    window->TextDisplayClear();
    // No box is expected here: this refusal is told in the log and not in a message box.
    ASSERT_TRUE(LoadKernel(panel, tile, 0, &seen));
    EXPECT_TRUE(seen.isEmpty());
    const QStringList refusals = LogLines().filter(QStringLiteral("file refused"));
    ASSERT_EQ(refusals.size(), 1) << LogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(refusals.first().contains(QStringLiteral("TIFF tile of 64 x 16777215 pixels much larger than the image")));
    EXPECT_LT(growth.Kb(), 256 * 1024);
    EXPECT_TRUE(panel->convolutionKernel.empty());
    panel->session->cancel->click();
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(ConvolutionPanelTest, BothMethodsEqualTheLibraryCallsAndOkPushesOneStep)
{
    const cv::Mat opening = TestImage_Random(64, 48, CV_16UC3, 7);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("o.tif")));
    // The order matters: the first pass ends with Cancel, which restores the opening image and
    // leaves the history empty, so the second pass starts from the same state.
    for (bool convolution : {true, false}) {
        userWidgets* panel = Open(convolution);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->convolutionRadio->isChecked(), convolution);
        EXPECT_EQ(panel->regularizationBox->isEnabled(), !convolution);
        // A kernel with a background of 10 * 257 that Load K removes.
        cv::Mat k = Kernel(9, 9);
        // The whole kernel is raised by 10, ground and spot alike; the brightest value becomes
        // 210, so nothing saturates.
        k += cv::Scalar(10, 10, 10);
        QStringList seen;
        EXPECT_TRUE(LoadKernel(panel, WriteKernel(k, QStringLiteral("k.png")), 1, &seen));
        ASSERT_FALSE(panel->convolutionKernel.empty());
        double background = 0.0;
        cv::Mat grey16;
        // The expected kernel is built from the matrix in memory. PNG is lossless, so the panel
        // reads the same pixels from the file.
        ASSERT_TRUE(Calculate::Kernel_ToGrey16WithoutBackground(k, grey16, background));
        // A background above 0 is what makes the warning box appear, so the box checks below rest
        // on it.
        ASSERT_GT(background, 0.0);
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[0], QStringLiteral("Warning"));
        EXPECT_EQ(seen[1], QStringLiteral("Kernel background level ajusted :  %1  (16 bits)").arg(background));
        const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(grey16);

        cv::Mat expected;
        if (convolution) {
            ASSERT_TRUE(Calculate::ConvolutionDFT_MainBig(opening, expected, kernel, Calculate::RoiFactor_Get()));
        } else {
            // Slider position 10 has to match the 0.01 passed to the library, and it has to be set
            // before Calculate is clicked.
            panel->regularizationSlider->setValue(10);
            ASSERT_TRUE(Calculate::Deconvolution_Basic(opening, expected, kernel, 0.01, true));
        }
        panel->calculateButton->click();
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
        EXPECT_TRUE(panel->session->ok->isEnabled());

        // Preview off shows the opening image and locks the buttons; on brings the result back.
        panel->session->preview->click();
        EXPECT_FALSE(panel->session->ok->isEnabled());
        EXPECT_FALSE(panel->calculateButton->isEnabled());
        EXPECT_FALSE(panel->loadKernelButton->isEnabled());
        panel->session->preview->click();
        EXPECT_TRUE(panel->session->ok->isEnabled());
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));

        if (convolution) {
            panel->session->cancel->click();
            EXPECT_TRUE(WaitPanelClosed());
            EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
            EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
        } else {
            panel->session->ok->click();
            EXPECT_TRUE(WaitPanelClosed());
            EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :    Convolution / Deconvolution done !")));
            EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
            // The history was empty before this pass, so a single Ok accounts for the count of 2.
            EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
        }
    }
}

TEST_F(ConvolutionPanelTest, CalculateWithoutKernelLogsAndTheMethodRadiosOnlyChangeTheControls)
{
    ASSERT_TRUE(LoadImage(TestImage_Ramp(64, 48, CV_8UC1)));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    // The method is called directly because the button is locked while no kernel is loaded.
    panel->Convolution_Calculate();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  load a valid kernel file !")));
    // The slider is moved before the methods are switched, so that the check at the end shows the
    // value survives the round trip.
    panel->regularizationSlider->setValue(30);
    panel->convolutionRadio->click();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Convolution method  :   Kernel size max 100 pixels")));
    EXPECT_FALSE(panel->regularizationBox->isEnabled());
    panel->deconvolutionRadio->click();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Deconvolution method :   Kernel size max is image size")));
    EXPECT_TRUE(panel->regularizationBox->isEnabled());
    EXPECT_EQ(panel->regularizationSlider->value(), 30);
    // Neither the failed calculation nor the radios may touch the image, so it still equals a
    // newly made ramp.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), TestImage_Ramp(64, 48, CV_8UC1)));
    panel->session->cancel->click();
    EXPECT_TRUE(WaitPanelClosed());
}

}  // namespace
