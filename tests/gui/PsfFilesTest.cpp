// PSF image files in the two deconvolution panels and their batches: a PSF
// the program writes loads whatever its format, by "Load PSF", through the
// record naming it and in a batch run; a file whose header, read as its
// decoder reads it (a FITS file's by the FITS reader), declares a huge image
// is refused before it is decoded.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BatchTestSupport.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_richardsonLucy.h"
#include "batch/Dialog_batchwiener.h"
#include "calculate/Calculate_RLucyChain.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_WienerChain.h"
#include "io/DeconvolutionParams.h"
#include "io/ImageFile.h"
#include "io/ImageHeader.h"
#include "io/ParametersFile.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "ui_Dialog_batch_richardsonLucy.h"
#include "ui_Dialog_batchwiener.h"
#include "ui_MainWindow.h"

namespace {

// How the PSF file reaches the tool.
enum class PsfRoute { LoadPsf, Record, Batch };

// The words returned also become part of test names through the suite at the end, so they hold
// letters only. Batch is the fall-through: a route added to the enum without a branch here would
// be named "Batch" too, and two tests of one suite may not share a name.
const char* PsfRouteName(PsfRoute route)
{
    return route == PsfRoute::LoadPsf ? "LoadPsf" : route == PsfRoute::Record ? "Record" : "Batch";
}

// Compared as a whole line of the log, so the runs of blanks count.
const QString kPsfLoaded = QStringLiteral("Ok :     PSF is loaded !");
const QString kBatchPsfNotLoaded = QStringLiteral("ERROR :   PSF file not found or not loaded !");

// Common ground of the three suites. PanelWithPsf serves the two routes that open a panel,
// RunBatch the third; both take the record from Record() and hand back the memory growth, so each
// suite can put its own bound on it.
class PsfFileTest : public BatchDialogTest
{
protected:
    // The last-parameters files of both tools are removed, because a panel reads its file when it
    // opens: a record left by an earlier test would bring its own PSF into a LoadPsf case. The
    // Record route writes the file again for itself.
    void SetUp() override
    {
        BatchDialogTest::SetUp();
        for (const char* extension : {"qd1", "qd2"})
            QFile::remove(ParametersFile_LastParamsPath(QLatin1String(extension)));
    }

    // A test stopped by a failed ASSERT can leave its tool window open, so it is closed here.
    // Deferred deletions wait for an event loop that no longer runs at this point; they are sent
    // by hand before the base class takes down its part.
    void TearDown() override
    {
        if (window && window->OpenedToolWindow)
            window->OpenedToolWindow->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BatchDialogTest::TearDown();
    }

    // A blurred 15 x 15 spot on a ground of 1000, 16-bit grey.
    static cv::Mat Spot()
    {
        cv::Mat spot(15, 15, CV_16UC1, cv::Scalar(1000));
        cv::circle(spot, cv::Point(7, 7), 2, cv::Scalar(60000), -1);
        // With a kernel size of 0 x 0 OpenCV derives the size from the sigma of 1.0. The blur
        // gives the spot a graded edge around its centre at (7, 7), the middle of the 15 x 15
        // image.
        cv::GaussianBlur(spot, spot, cv::Size(0, 0), 1.0);
        return spot;
    }

    // The tool's record with the PSF file as its source.
    QByteArray Record(bool wiener, const QString& kernel)
    {
        // The record goes through the program's own writer and is read back as bytes, so the
        // callers can put the same content in the last-parameters file or in a file chosen in the
        // batch dialog.
        const QString path = folder.file(QStringLiteral("record.txt"));
        if (wiener) {
            DeconvolutionWienerParams p;
            p.mode = 2;
            p.filename_kernel = kernel;
            EXPECT_TRUE(ParametersRecord_Save(path, p));
        } else {
            DeconvolutionRLucyParams p;
            p.mode = 2;
            // The batch test computes its expected image with 5 iterations as well; the two
            // numbers must be changed together.
            p.iterations = 5;
            p.filename_kernel = kernel;
            EXPECT_TRUE(ParametersRecord_Save(path, p));
        }
        return TestFile_Read(path);
    }

    // The panel, its PSF file given by the route (LoadPsf or Record); the
    // peak memory growth over the load in grown.
    userWidgets* PanelWithPsf(bool wiener, PsfRoute route, const QString& psf, qint64& grown)
    {
        // The image has to be there before the panel opens. At 64 x 48 it holds the 15 x 15 spot
        // with room to spare, while a PSF of 25000 x 25000 is far bigger than it, which the Wiener
        // message of the sparse FITS test depends on.
        EXPECT_TRUE(LoadImage(TestImage_Random(64, 48, CV_16UC1, 5), QStringLiteral("i.tif")));
        if (route == PsfRoute::Record) {
            // Written before the panel opens, since opening is what loads it: qd1 is the Wiener
            // record, qd2 the Richardson-Lucy one.
            const QString last = ParametersFile_LastParamsPath(wiener ? QStringLiteral("qd1") : QStringLiteral("qd2"));
            EXPECT_TRUE(TestFile_Write(last, Record(wiener, psf)));
        }
        // Counting starts after the image is loaded but before the panel opens, because by the
        // Record route the PSF is read during the opening itself.
        PeakMemoryGrowth growth;
        userWidgets* panel =
            OpenPanel(wiener ? "on_actionDeconvolution_triggered" : "on_actionDeconvolution_RLucy_triggered");
        if (panel && route == PsfRoute::LoadPsf) {
            // Drops the lines of the opening, so that the log checks see what the button wrote. By
            // the Record route the log is kept, as the lines of the load are among those of the
            // opening.
            window->TextDisplayClear();
            if (!panel->psfFileRadio->isChecked())
                QTest::mouseClick(panel->psfFileRadio, Qt::LeftButton);
            // The click brings up a file dialog and returns once it is answered; ChooseFile gives
            // the answer while RunWith runs the click.
            EXPECT_TRUE(RunWith({ChooseFile(psf)}, [panel] { panel->loadPsfButton->click(); }));
        }
        grown = growth.Kb();
        return panel;
    }

    void ClosePanel(userWidgets* panel)
    {
        // Cancel leaves through the panel's own way out, and waiting for the close means that
        // TearDown finds no panel left from a test that ran to its end.
        Click(panel, QStringLiteral("Cancel"));
        EXPECT_TRUE(WaitPanelClosed());
    }

    // The tool's batch, run with the PSF file's record over two frames (in
    // frame) into TIFF files; the peak memory growth over the run in grown.
    template <class Dialog>
    void RunBatch(QAction* openAction, bool wiener, const QString& psf, cv::Mat& frame, qint64& grown)
    {
        openAction->trigger();
        Dialog* dialog = qobject_cast<Dialog*>(window->OpenedToolWindow);
        // An ASSERT returns from the function it stands in and needs that function to be void, so
        // the frame and the growth go back by reference. The cast gives null when another kind of
        // window, or none, was opened.
        ASSERT_NE(dialog, nullptr);
        LoadProgramFile(dialog->Form()->pushButton_LoadParameters, Record(wiener, psf),
                        wiener ? QStringLiteral("psf.qd1") : QStringLiteral("psf.qd2"));
        ASSERT_EQ(LogLines().last(), QStringLiteral("OK :   parameters are loaded !"));
        frame = TestImage_Random(40, 30, CV_16UC1, 7);
        LoadThrough(dialog->Form()->pushButton_Files, {QStringLiteral("f_1.tif"), QStringLiteral("f_2.tif")}, frame);
        // The record and the frames are loaded by now, so the growth is that of the processing
        // alone.
        PeakMemoryGrowth growth;
        ProcessTo(dialog->Form()->comboBox_filenameFormat, dialog->Form()->pushButton_Start, QStringLiteral("tif"));
        grown = growth.Kb();
    }

    // Picks the dialog class and the menu action that belong to the flag. The three must agree, as
    // the flag also decides the kind and the extension of the record that the dialog is given.
    void RunBatch(bool wiener, const QString& psf, cv::Mat& frame, qint64& grown)
    {
        if (wiener)
            RunBatch<Dialog_batchwiener>(window->Form()->actionBatch_Deconvolution_Wiener, true, psf, frame, grown);
        else
            RunBatch<Dialog_batch_richardsonLucy>(window->Form()->actionBatch_Deconvolutio_Richarson_Lucy, false,
                                                  psf, frame, grown);
    }
};

struct PsfLoadRow {
    const char* suffix;
    bool wiener;
    PsfRoute route;
};

// GoogleTest finds this by the type of the row, so it stays in the row's namespace; without it a
// failing case would be shown as raw bytes.
void PrintTo(const PsfLoadRow& row, std::ostream* os)
{
    *os << row.suffix << (row.wiener ? " Wiener " : " Richardson-Lucy ") << PsfRouteName(row.route);
}

class PsfFileLoads : public PsfFileTest, public ::testing::WithParamInterface<PsfLoadRow>
{
};

// Every format with both tools and all routes: 3 x 2 x 3 = 18 cases.
std::vector<PsfLoadRow> PsfLoadRows()
{
    std::vector<PsfLoadRow> rows;
    for (const char* suffix : {"fits", "png", "tif"})
        for (bool wiener : {true, false})
            for (PsfRoute route : {PsfRoute::LoadPsf, PsfRoute::Record, PsfRoute::Batch})
                rows.push_back({suffix, wiener, route});
    return rows;
}
}  // namespace

// Every FITS PSF was once refused as "too small" (its header check gave no
// size); each format the program writes gives the same prepared PSF.
TEST_P(PsfFileLoads, AsTheProgramWroteIt)
{
    const PsfLoadRow row = GetParam();
    const QString psf = folder.file(QStringLiteral("psf.") + QLatin1String(row.suffix));
    ASSERT_TRUE(SaveMatToFile(Spot(), psf, 1));
    cv::Mat kernel;
    // The reference is prepared from the spot in memory and never touches a file, so a difference
    // from the panel's PSF points to the writing or reading of the format.
    ASSERT_TRUE(row.wiener ? Calculate::WienerChain_Kernel(Spot(), kernel)
                           : Calculate::RLucyChain_Kernel(Spot(), kernel));
    qint64 grown = 0;
    if (row.route != PsfRoute::Batch) {
        userWidgets* panel = PanelWithPsf(row.wiener, row.route, psf, grown);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(LogLines().contains(kPsfLoaded)) << LogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(panel->psfFileName, psf);
        EXPECT_EQ(panel->psfLoadedEdit->text(), QFileInfo(psf).fileName());
        // The size is asserted first because cv::norm throws on images of different sizes.
        ASSERT_EQ(panel->psfImage.size(), cv::Size(15, 15));
        EXPECT_LT(cv::norm(panel->psfImage, kernel, cv::NORM_INF), 1e-6);
        EXPECT_TRUE(panel->calculateButton->isEnabled());
        ClosePanel(panel);
        return;
    }
    cv::Mat frame;
    RunBatch(row.wiener, psf, frame, grown);
    ASSERT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "))
        << LogLines().join(QLatin1Char('\n')).toStdString();
    cv::Mat expected;
    if (row.wiener) {
        // A default record matches the one the batch loaded, as Record() sets only the mode and
        // the file name for Wiener. The region factor is not taken from the record: it is the
        // program's current value, fetched here as a separate step.
        WienerChainValues values = DeconvolutionWienerParams().ChainValues(kernel);
        values.regionFactor = Calculate::RoiFactor_Get();
        ASSERT_TRUE(Calculate::WienerChain_Apply(frame, expected, values));
    } else {
        DeconvolutionRLucyParams record;
        record.iterations = 5;
        RLucyChainValues values = record.ChainValues(kernel);
        values.regionFactor = Calculate::RoiFactor_Get();
        ASSERT_TRUE(Calculate::RLucyChain_Apply(frame, expected, values));
    }
    // The second output is the one compared: both frames hold the same pixels, so anything the
    // first frame changed in the kernel or the settings would show here.
    const cv::Mat saved = Saved(row.wiener ? QStringLiteral("f_2_WNR.tif") : QStringLiteral("f_2_RL.tif"));
    ASSERT_EQ(saved.size(), expected.size());
    // No tolerance: the batch and the direct call must give the same pixels, whereas the panel's
    // PSF above is allowed 1e-6.
    EXPECT_EQ(cv::norm(saved, expected, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, PsfFileLoads, ::testing::ValuesIn(PsfLoadRows()));

namespace {
// The reason is the text the refusal line must give after the file name, so it has to match the
// reader's wording exactly.
struct PsfFindingRow {
    const char* file;
    const char* reason;
    bool wiener;
    PsfRoute route;
};

void PrintTo(const PsfFindingRow& row, std::ostream* os)
{
    *os << row.file << (row.wiener ? " Wiener " : " Richardson-Lucy ") << PsfRouteName(row.route);
}

class PsfFindingRefused : public PsfFileTest, public ::testing::WithParamInterface<PsfFindingRow>
{
};

// Three files with both tools and all routes, 18 cases again; each file carries its own expected
// reason.
std::vector<PsfFindingRow> PsfFindingRows()
{
    const struct {
        const char* file;
        const char* reason;
    } findings[] = {{"manual-tiff-size-tags-25000-then-9.tif", "image too large for the file: 25000 x 25000 pixels"},
                    {"manual-pgm-leading-zeros-32767x32767.pgm", "image too large: 32767 x 32767 pixels"},
                    // A 9 x 9 PSF in a tile that once took 4.2 GB and 5.4 s to decode.
                    {"manual-tiff-tile-64x16777215-image-9x9.tif",
                     "TIFF tile of 64 x 16777215 pixels much larger than the image of 9 x 9 pixels"}};
    std::vector<PsfFindingRow> rows;
    for (const auto& f : findings)
        for (bool wiener : {true, false})
            for (PsfRoute route : {PsfRoute::LoadPsf, PsfRoute::Record, PsfRoute::Batch})
                rows.push_back({f.file, f.reason, wiener, route});
    return rows;
}
}  // namespace

// Their headers once read as 9 x 9 and 3 x 2767, and the decoder made
// 25000 x 25000 and 32767 x 32767 of them: refused unread now, one line.
TEST_P(PsfFindingRefused, BeforeItIsDecoded)
{
    const PsfFindingRow row = GetParam();
    const QString psf = folder.file(QLatin1String(row.file));
    // The findings folder comes from the build as a string literal and is joined to the rest at
    // compile time. The test works on a copy under the same name, so the stored file is left
    // alone.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VMQ_FUZZ_FINDINGS_DIR "/header/") + QLatin1String(row.file), psf));
    qint64 grown = 0;
    if (row.route == PsfRoute::Batch) {
        cv::Mat frame;
        RunBatch(row.wiener, psf, frame, grown);
        // The two lines must be the last ones: the batch ends with them and reports no count of
        // processed images.
        EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
                  (QStringList{kBatchPsfNotLoaded, QStringLiteral("File is  %1").arg(psf)}));
        const QString first = row.wiener ? QStringLiteral("f_1_WNR.tif") : QStringLiteral("f_1_RL.tif");
        EXPECT_FALSE(QFile::exists(folder.file(first)));
    } else {
        userWidgets* panel = PanelWithPsf(row.wiener, row.route, psf, grown);
        ASSERT_NE(panel, nullptr);
        // Exactly one refusal is wanted, as a file tried again by a second reader would log
        // another. Only the start of the line is compared, which leaves open what follows the
        // reason.
        const QStringList refusals = LogLines().filter(QStringLiteral("file refused"));
        ASSERT_EQ(refusals.size(), 1) << LogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(refusals.first().startsWith(ImageFile_RefusalLine(psf, QLatin1String(row.reason))))
            << refusals.first().toStdString();
        EXPECT_FALSE(LogLines().contains(kPsfLoaded));
        EXPECT_TRUE(panel->psfImage.empty());
        ClosePanel(panel);
    }
    // The growth is in KB, so the limit is 256 MB. Decoding would pass it even at one byte per
    // pixel: 25000 x 25000 alone is 625 MB.
    EXPECT_LT(grown, 256 * 1024);
    EXPECT_TRUE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Findings, PsfFindingRefused, ::testing::ValuesIn(PsfFindingRows()));

namespace {
// The parameter is the tool (true for Wiener) and the route.
class PsfSparseFitsRefused : public PsfFileTest,
                             public ::testing::WithParamInterface<std::tuple<bool, PsfRoute>>
{
};
}  // namespace

// A 25000 x 25000 16-bit FITS PSF (1.25 GB, sparse) was read whole, 1.3 GB
// and seconds, before its size was refused: the FITS reader's header read
// gives the size now, and nothing of the data is read.
TEST_P(PsfSparseFitsRefused, FromItsHeader)
{
    const bool wiener = std::get<0>(GetParam());
    const PsfRoute route = std::get<1>(GetParam());
    const QString psf = folder.file(QStringLiteral("huge.fits"));
    // A FITS header is made of 80-character cards in blocks of 2880 bytes. The seven cards take
    // 560 bytes and blanks fill the rest of the one block.
    QByteArray header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                25000",
                             "NAXIS2  =                25000", "BZERO   =                32768", "END"})
        header += QByteArray(card).leftJustified(80, ' ');
    // The length is what the header promises, 2880 + 1,250,000,000 bytes, so the file cannot be
    // turned down for being too short and its size in pixels is what decides.
    ASSERT_TRUE(TestFile_WriteSparse(psf, 2880 + qint64(25000) * 25000 * 2, header.leftJustified(2880, ' ')));
    qint64 grown = 0;
    if (route == PsfRoute::Batch) {
        cv::Mat frame;
        RunBatch(wiener, psf, frame, grown);
        EXPECT_EQ(LogLines().mid(LogLines().size() - 2),
                  (QStringList{kBatchPsfNotLoaded, QStringLiteral("File is  %1").arg(psf)}));
    } else {
        userWidgets* panel = PanelWithPsf(wiener, route, psf, grown);
        ASSERT_NE(panel, nullptr);
        // The tools have different limits: Wiener accepts a PSF up to the size of the image,
        // Richardson-Lucy one of 100 pixels. Each must therefore answer with its own message.
        EXPECT_TRUE(LogLines().contains(
            wiener ? QStringLiteral("ERROR :    PSF file is bigger than image ! ")
                   : QStringLiteral("ERROR :    PSF image size  > 100 pixels !    ( Deconv. Wiener can do as large as image )")))
            << LogLines().join(QLatin1Char('\n')).toStdString();
        // The file itself is well formed, so the tool's size check has to turn it down and not the
        // file reader.
        EXPECT_TRUE(LogLines().filter(QStringLiteral("file refused")).isEmpty());
        EXPECT_TRUE(panel->psfImage.empty());
        ClosePanel(panel);
    }
    EXPECT_LT(grown, 256 * 1024);
    EXPECT_TRUE(window->isVisible());
}

// Two tools by three routes give six cases, with names such as WienerLoadPsf or
// RichardsonLucyBatch.
INSTANTIATE_TEST_SUITE_P(Routes, PsfSparseFitsRefused,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(PsfRoute::LoadPsf, PsfRoute::Record, PsfRoute::Batch)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, PsfRoute>>& info) {
                             return std::string(std::get<0>(info.param) ? "Wiener" : "RichardsonLucy")
                                    + PsfRouteName(std::get<1>(info.param));
                         });
