// The wavelets batch from its menu action and its tool button, its ".qw1"
// files and their refusals, its runs into image files, a SER and an AVI, and
// its per-image step against the library calls of the chain one by one.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest/QTest>
#include <opencv2/imgproc.hpp>

#include <array>
#include <functional>

#include "BatchReadBack.h"
#include "BatchTestSupport.h"
#include "CaptionsCheck.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "batch/Dialog_BatchWavelets.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Roi.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/ProgramFolder.h"
#include "support/ExternalTools.h"
#include "support/TestFiles.h"
#include "ui_Dialog_BatchWavelets.h"
#include "ui_MainWindow.h"

namespace {

// The whole log is compared with these four lines after each opening, by the menu action and by
// the tool button. One more line logged while the dialog opens, or one changed space, fails the
// test.
const QStringList kWvHelp = {
    QStringLiteral("Batch processing for Wavelets-Deconvolution and other included methods."),
    QStringLiteral("--> TIP :  use this batch for any method inside : not only Wavelets-Deconvolution !"),
    QStringLiteral("--> A parameters file is required."),
    QStringLiteral("--> See in Wavelets-Deconvolution method : LoadP and SaveP  buttons...")};
const QString kWvNothing = QStringLiteral("NOTHING DONE :   all loaded parameters are resetted !  ");
const QString kWvNotLoaded = QStringLiteral("Warning :  Wavelet-Deconvolution parameters not loaded !");

// The ".qw1" text of a record, as the wavelets dialog saves it.
QByteArray WvFileOf(const WaveletsBatch& record)
{
    // The record goes through ParametersRecord_Save and comes back as bytes, so the tests load
    // text in the format the program writes. EXPECT is used because an ASSERT macro returns
    // without a value and would not compile in a function that returns a QByteArray.
    TestFolder scratch;
    const QString path = scratch.file(QStringLiteral("r.qw1"));
    EXPECT_TRUE(ParametersRecord_Save(path, record));
    return TestFile_Read(path);
}

// What the chain should be given, in the library's own terms.
struct WvExpect {
    // The defaults are the neutral chain: WvReference skips levels, gamma, blur and deconvolution
    // for them and runs the wavelets call with zero strengths. A row therefore states just the
    // members its record should change.
    int offset = 0;
    double gain = 1.0;
    double gamma = 1.0;
    double sigma = 0.0;
    int wienerNoise = 0;  // 0: no deconvolution
    int psfRadius = 5;
    int fine = 0, large = 0, noise = 0;
    double sizeFine = 0.4, sizeLarge = 3.0;
    int mode = 1;
    // Saturation twice, offsets, gains and gammas R G B, shifts red x y and
    // blue x y, colour-noise sigma.
    std::array<double, 16> colour{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
};

// The chain made of the library calls one after the other.
cv::Mat WvReference(const cv::Mat& input, const WvExpect& e)
{
    // Each step writes into a new Mat and work is then pointed at it, so the caller's input is
    // never written. One test relies on this when it builds two references from the same image.
    cv::Mat work = input;
    // 8-bit levels are spread over the 16-bit range first, 255 x 257 = 65535. The offsets, gammas
    // and sigmas below thus act on the same scale for both input depths.
    if (input.depth() == CV_8U)
        input.convertTo(work, CV_16U, 257.0);
    // Neutral steps are skipped instead of run with neutral values, as a pass through a call could
    // still round a level. The order is part of the expectation too: gamma is not linear, so
    // levels after gamma or a blur before it would give other pixels.
    if (e.gain != 1.0 || e.offset != 0) {
        cv::Mat levels;
        EXPECT_TRUE(Calculate::ApplyOffsetGain(work, levels, e.offset, e.gain, false));
        work = levels;
    }
    if (e.gamma != 1.0) {
        cv::Mat curved;
        EXPECT_TRUE(Calculate::Gamma_ApplyLUT(work, curved, e.gamma));
        work = curved;
    }
    // With a size of 0 x 0 OpenCV derives the kernel size from sigma, which needs a sigma above 0.
    // The guard keeps a neutral expectation away from that call.
    if (e.sigma != 0.0) {
        cv::Mat blurred;
        cv::GaussianBlur(work, blurred, cv::Size(0, 0), e.sigma, e.sigma, cv::BORDER_REFLECT_101);
        work = blurred;
    }
    // The model is normalised as it comes, with no background subtracted. The noise factor is
    // turned into K by the library's own function, so a row can state the slider's value.
    if (e.wienerNoise != 0) {
        cv::Mat model, deconvolved;
        Calculate::PSF_FromModel(model, e.psfRadius, 30);
        const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(model);
        const float K = static_cast<float>(Calculate::Wiener_NoiseFactorToK(e.wienerNoise));
        EXPECT_TRUE(Calculate::Deconvolution_Wiener_Main(work, deconvolved, kernel, K, 1.0));
        work = deconvolved;
    }
    cv::Mat out;
    const auto& c = e.colour;
    // A one-channel image goes to a call that takes no colour arguments at all. That is why the
    // mono rows can set the whole colour page and still expect nothing of it.
    if (work.channels() == 3)
        EXPECT_TRUE(Calculate::Wavelets_V2_Parallel(work, out, e.fine, e.large, e.noise, e.sizeFine, e.sizeLarge,
                                                    e.mode, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
                                                    c[9], c[10], c[11], c[12], c[13], c[14], c[15],
                                                    Calculate::RoiFactor_Get()));
    else
        EXPECT_TRUE(
            Calculate::WaveletsMono_V2_Parallel(work, out, e.fine, e.large, e.noise, e.sizeFine, e.sizeLarge, e.mode,
                                                Calculate::RoiFactor_Get()));
    return out;
}

// The colour page every colour row sets.
void WvSetColourPage(WaveletsBatch& p)
{
    // Five values away from neutral, spread over gain, offset, gamma, saturation and noise and
    // over different channels, so that a value passed in the wrong position changes the result.
    // The shifts are left to the rows because the move setting governs them separately.
    p.gainred = 1.5;
    p.offsetgreen = 100;
    p.gammablue = 0.8;
    p.colorsaturation = 5;
    p.colornoise = 10;
}

// One worked value: a record, the image it meets, whether it counts as
// neutral, and what the chain is given.
struct WvRow {
    const char* name;
    // Applied to a default record, so a row shows just what differs from the default file.
    std::function<void(WaveletsBatch&)> change;
    int type;
    // Handed unchanged to CalculateOneImage; true drops the shifts of the record.
    bool noChannelShift;
    // Goes to ParametersAreDefault alone and is not derived from the image type. One mono row
    // passes true and another false.
    bool withColour;
    // The answer expected of ParametersAreDefault, kept apart from the expected pixels. A record
    // can count as changed and still give the neutral result, as the shift with moves off does.
    bool isDefault;
    std::function<void(WvExpect&)> expect;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of WvRow.
// Without it a failing row would be printed as the raw bytes of the struct instead of its name.
void PrintTo(const WvRow& row, std::ostream* os)
{
    *os << row.name;
}

const WvRow kWvRows[] = {
    {"the default file", [](WaveletsBatch&) {}, CV_8UC3, false, true, true, [](WvExpect&) {}},
    {"noise factor 85: no deconvolution", [](WaveletsBatch& p) { p.slidernoisefactor = 85; }, CV_16UC1, false, true,
     false, [](WvExpect&) {}},
    {"noise factor 75 deconvolves with psf 1.5",
     [](WaveletsBatch& p) {
         // Counterpart of the row above: 75 deconvolves, 85 does not.
         p.slidernoisefactor = 75;
         p.psfsize = 1.5;
     },
     CV_16UC1, false, true, false,
     [](WvExpect& e) {
         e.wienerNoise = 75;
         // The radius is five times the psf size with the fraction cut off: 5 x 1.5 = 7.5 gives 7.
         e.psfRadius = 7;
     }},
    {"deconvolution box off", [](WaveletsBatch& p) {
         // The box outranks the slider: 70 would deconvolve with the box on, but here the record
         // even counts as neutral, so a batch would refuse to run it.
         p.checkbox_psf = false;
         p.slidernoisefactor = 70;
     },
     CV_16UC1, false, true, true, [](WvExpect&) {}},
    {"a shift alone, moves off",
     [](WaveletsBatch& p) {
         // Not neutral although the result is: the neutral test does not know about the move
         // setting. A run with such a record goes ahead and writes images without the shift.
         p.dxred = 2.0;
         p.dyblue = 1.5;
     },
     CV_16UC3, true, true, false, [](WvExpect&) {}},
    {"a shift alone, moves on",
     [](WaveletsBatch& p) {
         p.dxred = 2.0;
         p.dyblue = 1.5;
     },
     CV_16UC3, false, true, false,
     [](WvExpect& e) {
         // Index 11 is the red x shift and index 14 the blue y shift. The x value keeps its sign
         // and the y value is negated, so dyblue 1.5 arrives as -1.5.
         e.colour[11] = 2.0;
         e.colour[14] = -1.5;
     }},
    {"szFine 0 turns the fine layer off",
     [](WaveletsBatch& p) {
         // A size of 0 cancels the layer whatever its strength, here 80, and the neutral test has
         // to see it the same way as the step does.
         p.sliderhf = 80;
         p.szFine = 0;
     },
     CV_16UC1, false, true, true, [](WvExpect&) {}},
    {"szLarge 0 turns the large layer off",
     [](WaveletsBatch& p) {
         p.sliderlf = 20;
         p.szLarge = 0;
     },
     CV_16UC1, false, true, true, [](WvExpect&) {}},
    {"fine layer of size 3",
     [](WaveletsBatch& p) {
         p.sliderhf = 60;
         p.szFine = 3;
     },
     CV_8UC1, false, true, false,
     [](WvExpect& e) {
         e.fine = 60;
         // The size is a step number, not a sigma: step 3 is 0.4 multiplied twice by 1.1, which is
         // 0.484.
         e.sizeFine = 0.4 * 1.1 * 1.1;
     }},
    {"large layer of size 2 and the noise layer",
     [](WaveletsBatch& p) {
         p.sliderlf = 10;
         p.szLarge = 2;
         p.slidernoise = 4;
         p.radiobuttonnoise = 3;
     },
     CV_16UC3, false, true, false,
     [](WvExpect& e) {
         e.large = 10;
         // The large layer grows by 1.08 a step from 3.0, so step 2 is 3.24. It has its own
         // factor, not the 1.1 of the fine layer.
         e.sizeLarge = 3.0 * 1.08;
         e.noise = 4;
         e.mode = 3;
     }},
    {"prefilter 1 gives sigma 0.5", [](WaveletsBatch& p) { p.slider_gaussianprefilter = 1; }, CV_16UC1, false, true,
     false, [](WvExpect& e) { e.sigma = 0.5; }},
    {"prefilter box off",
     [](WaveletsBatch& p) {
         p.checkbox_gaussianprefilter = false;
         p.slider_gaussianprefilter = 10;
     },
     CV_16UC1, false, true, true, [](WvExpect&) {}},
    {"levels and gamma",
     [](WaveletsBatch& p) {
         // Gain is passed as it is, while gamma is held in hundredths: 120 means 1.2. The offset
         // of -200 acts after the 8-bit input was multiplied by 257, so it is less than one 8-bit
         // level.
         p.spinbox_gain = 1.5;
         p.slider_offset = -200;
         p.gamma = 120;
     },
     CV_8UC3, false, true, false,
     [](WvExpect& e) {
         e.offset = -200;
         e.gain = 1.5;
         e.gamma = 1.2;
     }},
    {"mono: the colour page alone is neutral",
     [](WaveletsBatch& p) {
         // Asked with withColour false, the neutral test leaves out the colour page and the shift.
         // Asked with true, it would have to call this record changed.
         WvSetColourPage(p);
         p.dxred = 3.0;
     },
     CV_16UC1, false, false, true, [](WvExpect&) {}},
    {"mono ignores every colour value",
     [](WaveletsBatch& p) {
         WvSetColourPage(p);
         p.dxred = 3.0;
         // The fine layer makes the record count as changed, so this row is about the pixels: they
         // must come from the fine layer alone.
         p.sliderhf = 40;
     },
     CV_16UC1, false, true, false, [](WvExpect& e) { e.fine = 40; }},
    {"colour page applied",
     [](WaveletsBatch& p) {
         WvSetColourPage(p);
         p.dyred = 1.0;
     },
     CV_16UC3, false, true, false,
     [](WvExpect& e) {
         // In order: saturation 5 twice, offsets 0 100 0, gains 1.5 1 1, gammas 1 1 0.8, red shift
         // 0 and -1, blue shift 0 0, and 1.4 as the sigma for colornoise 10. The -1 is dyred 1.0
         // with its sign turned.
         e.colour = {5, 5, 0, 100, 0, 1.5, 1, 1, 1, 1, 0.8, 0, -1.0, 0, 0, 1.4};
     }},
    {"applyrgbadjustments false: neutral colour values",
     [](WaveletsBatch& p) {
         WvSetColourPage(p);
         p.dxred = 3.0;
         // This switch drops the red shift as well, although the row leaves moves on, and the
         // record then counts as neutral.
         p.applyrgbadjustments = false;
     },
     CV_16UC3, false, true, true, [](WvExpect&) {}},
    {"applyrgbadjustments false with the noise layer",
     [](WaveletsBatch& p) {
         WvSetColourPage(p);
         p.applyrgbadjustments = false;
         // The noise layer is not part of the colour page: its strength and mode must get through
         // while every colour value is held at neutral.
         p.slidernoise = 5;
         p.radiobuttonnoise = 2;
     },
     CV_16UC3, false, true, false,
     [](WvExpect& e) {
         e.noise = 5;
         e.mode = 2;
     }},
};

// No dialog or window is opened here. The functions under test are static members of the dialog
// class, so the rows run on records and images alone.
class BatchWaveletsStepTest : public ::testing::TestWithParam<WvRow>
{
};

TEST_P(BatchWaveletsStepTest, StepEqualsTheLibraryCalls)
{
    const WvRow& row = GetParam();
    WaveletsBatch record;
    row.change(record);
    // Rows have to hold values a loaded file may carry, or they would test a case no batch can
    // reach. The factor 85 is let through on purpose, to pin down what the step does above the
    // deconvolving values.
    ASSERT_TRUE(record.IsWithinRanges() || record.slidernoisefactor == 85);
    EXPECT_EQ(Dialog_BatchWavelets::ParametersAreDefault(record, row.withColour), row.isDefault);

    const cv::Mat input = TestImage_Random(48, 40, row.type, 33);
    cv::Mat output;
    ASSERT_TRUE(Dialog_BatchWavelets::CalculateOneImage(input, output, record, row.noChannelShift));
    // The result has 16 bits for 8-bit input too. This is asserted before the comparison because
    // cv::norm throws when the two types differ.
    ASSERT_EQ(output.type(), CV_MAKETYPE(CV_16U, input.channels()));
    WvExpect e;
    row.expect(e);
    const cv::Mat expected = WvReference(input, e);
    // The largest difference over all pixels and channels must be 0. No tolerance is needed, as
    // both sides are meant to make the same library calls on the same input.
    EXPECT_EQ(cv::norm(output, expected, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, BatchWaveletsStepTest, ::testing::ValuesIn(kWvRows));

TEST(BatchWaveletsRecord, ThirtyThreeValuesByPosition)
{
    // A gamma of 150 marks the record: after the refused list of 32 values it must still be there,
    // which shows that a refusal writes nothing.
    WaveletsBatch record;
    record.gamma = 150;
    QList<QVariant> values = WaveletsBatch().toValues();
    values.removeLast();
    EXPECT_FALSE(Dialog_BatchWavelets::GetParametersInStructure(values, record));
    EXPECT_EQ(record.gamma, 150);
    values = WaveletsBatch().toValues();
    // Values are matched by place, not by name: 28 is gamma and 0 the prefilter box. They are
    // given as text to check the conversion, above all that "false" becomes false although it is a
    // non-empty string.
    values[28] = QStringLiteral("80");
    values[0] = QStringLiteral("false");
    ASSERT_TRUE(Dialog_BatchWavelets::GetParametersInStructure(values, record));
    EXPECT_EQ(record.gamma, 80);
    EXPECT_FALSE(record.checkbox_gaussianprefilter);
}

class BatchWaveletsTest : public BatchDialogTestOf<Dialog_BatchWavelets>
{
protected:
    // Hands the base the menu action and a file name, so the tests can call OpenFromMenu and
    // LoadParameters without naming either.
    BatchWaveletsTest() : BatchDialogTestOf(&Ui::MainWindow::actionBatch_Wavelets, QStringLiteral("w.qw1")) {}

    void LoadRecord(const WaveletsBatch& record) { LoadParameters(WvFileOf(record)); }

    bool MenusLocked() const
    {
        // True takes both menus disabled. A false answer therefore says that at least one of them
        // is enabled.
        return !window->Form()->menuFiles->isEnabled() && !window->Form()->menuFilters->isEnabled();
    }
};

TEST_F(BatchWaveletsTest, OpensLockedFromItsActionAndItsToolButton)
{
    OpenFromMenu();
    Dialog_BatchWavelets* dialog = Dialog();
    EXPECT_EQ(LogLines(), kWvHelp);
    EXPECT_TRUE(MenusLocked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Batch processing "));
    EXPECT_EQ(dialog->size(), QSize(362, 432));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The fixed place is demanded where the framed dialog fits: before the frame is counted, 630 +
    // 362 = 992 across and 190 + 432 = 622 down. On a smaller screen it just has to lie wholly
    // inside.
    if (screen.right() >= 630 + dialog->frameGeometry().width() &&
        screen.bottom() >= 190 + dialog->frameGeometry().height())
        EXPECT_EQ(dialog->pos(), QPoint(630, 190));
    else
        EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
    EXPECT_EQ(Form()->comboBox_filenameFormat->count(), 7);
    EXPECT_EQ(Form()->comboBox_filenameFormat->currentText(), QStringLiteral("SER"));
    EXPECT_EQ(Form()->lineEdit_root->text(), QStringLiteral("WD"));
    EXPECT_TRUE(Form()->checkBox_MoveChannels->isChecked());
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->OpenedToolWindow.data(), dialog);
    // Escape rejects a QDialog by default. Here it must not, so that the dialog is left through
    // its Exit button, whose effects on the window are checked below.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    // The file's own lines stay above the three of the load.
    const QStringList files = LoadFiles({QStringLiteral("a.png"), QStringLiteral("b.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    EXPECT_EQ(window->GetOpenedStream()->fileName, files.first());
    EXPECT_TRUE(MenusLocked());
    const QStringList lines = LogLines();
    // Strictly more than three, since the viewed file's own lines must come first. It also keeps
    // the start index of mid from going negative.
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{QStringLiteral("OK :  Loaded files :   2 "), QStringLiteral("OK :  Last file is :   %1 ").arg(files.last()),
                           QStringLiteral("OK :  FIRST FILE viewed is :   %1 ").arg(files.first())}));

    // The QPointer turns null once the dialog is destroyed, and qWaitFor runs the event loop so
    // that a deferred deletion can happen. The plain dialog pointer must not be used after this
    // point.
    QPointer<Dialog_BatchWavelets> closing = dialog;
    QTest::mouseClick(Form()->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&closing]() { return closing.isNull(); }));
    EXPECT_TRUE(window->OpenedToolWindow.isNull());
    EXPECT_FALSE(window->GetOpenedStream()->IsAnythingLoaded());
    EXPECT_FALSE(MenusLocked());

    QToolButton* button = window->findChild<QToolButton*>(QStringLiteral("toolButton_wavelets_Batch"));
    ASSERT_NE(button, nullptr);
    // The second opening comes after a full close in the same window, so it also shows that Exit
    // left nothing behind that would block a new dialog.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(LogLines(), kWvHelp);
}

// Files that load, files of the wrong length and files holding values the
// wavelets dialog's controls cannot: only the first kind is kept.
TEST_F(BatchWaveletsTest, ParameterFilesAndTheirRefusals)
{
    OpenFromMenu();
    const QByteArray whole = WvFileOf(WaveletsBatch());
    struct Case {
        const char* name;
        QByteArray content;
        bool loads;
        // Size of the list after the load: 33 for a good file, 32 for the short one, which stays
        // in the list though it is refused, and 0 where the values are dropped.
        int kept;
    };
    auto with = [](const std::function<void(WaveletsBatch&)>& change) {
        WaveletsBatch record;
        change(record);
        return WvFileOf(record);
    };
    // One dialog takes all cases in turn. Good files come first, so the first refusal must also
    // clear the file name they left in the field. The short file is cut before its last line,
    // dyblue, and the one without a section loses its first line.
    const Case cases[] = {
        {"the default file", whole, true, 33},
        {"34 lines", whole + "extra=1\n", true, 33},
        {"32 values", whole.left(whole.lastIndexOf("dyblue=")), false, 32},
        {"no section", whole.mid(whole.indexOf('\n') + 1), false, 0},
        {"gamma 0", with([](WaveletsBatch& p) { p.gamma = 0; }), false, 0},
        {"gamma -50", with([](WaveletsBatch& p) { p.gamma = -50; }), false, 0},
        {"prefilter -1", with([](WaveletsBatch& p) { p.slider_gaussianprefilter = -1; }), false, 0},
        {"psf size -1", with([](WaveletsBatch& p) { p.psfsize = -1.0; }), false, 0},
        {"noise factor 85", with([](WaveletsBatch& p) { p.slidernoisefactor = 85; }), false, 0},
        {"noise mode 4", with([](WaveletsBatch& p) { p.radiobuttonnoise = 4; }), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadParameters(c.content, QStringLiteral("case.qw1"));
        EXPECT_EQ(LogLines().last(), c.loads ? QStringLiteral("OK :   parameters are loaded !") : kWvNotLoaded);
        EXPECT_EQ(Form()->lineEdit_parameters->text(), c.loads ? QStringLiteral("case.qw1") : QString());
        EXPECT_EQ(Dialog()->ListParameters.size(), c.kept);
    }

    // The 32 values left by the last short file are refused at the start.
    LoadFiles({QStringLiteral("p_1.png"), QStringLiteral("p_2.png")}, TestImage_Ramp(30, 20, CV_8UC1));
    LoadParameters(whole.left(whole.lastIndexOf("dyblue=")));
    Process(QStringLiteral("png"));
    // Comparing the whole log shows that a run starts with an empty one: the lines of the load
    // just before are gone.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."), QStringLiteral("ERROR :   loading parameters file ! ")}));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());

    // The default file changes nothing: no run, no cursor, no file.
    LoadParameters(whole);
    Process(QStringLiteral("png"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."), kWvNothing}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("p_1_WD.png"))));
    Process(QStringLiteral("SER"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."), kWvNothing}));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("p_1_WD.ser"))));

    // A cancelled load leaves nothing.
    ASSERT_TRUE(RunWith({CancelDialog()}, [this]() { QTest::mouseClick(Form()->pushButton_LoadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), kWvNotLoaded);
    // A complete default file was loaded before the cancel, so an empty list means the cancel
    // dropped it.
    EXPECT_TRUE(Dialog()->ListParameters.isEmpty());
}

// A shift alone is not refused; with the move box unchecked it is not
// applied. The colour 16-bit TIFF files are read back by scikit-image.
TEST_F(BatchWaveletsTest, AShiftAloneRunsAndTheMoveBoxDecides)
{
    OpenFromMenu();
    WaveletsBatch record;
    record.dxred = 3.0;
    record.dyred = -2.0;
    LoadRecord(record);
    const cv::Mat input = TestImage_Random(40, 30, CV_8UC3, 7);
    LoadFiles({QStringLiteral("c_1.png"), QStringLiteral("c_2.png")}, input);
    const cv::Mat unmoved = WvReference(input, WvExpect());
    WvExpect moved;
    moved.colour[11] = 3.0;
    // dyred -2.0 turns into +2.0, by the same change of sign for y as in the table of worked
    // values.
    moved.colour[12] = 2.0;
    const cv::Mat shifted = WvReference(input, moved);
    // Were the two references equal, the checks below would pass whether or not the box had any
    // effect.
    ASSERT_GT(cv::norm(unmoved, shifted, cv::NORM_INF), 0.0);

    QTest::mouseClick(Form()->checkBox_MoveChannels, Qt::LeftButton);
    ASSERT_FALSE(Form()->checkBox_MoveChannels->isChecked());
    // The root becomes the end of the output name, c_2_still.png. A different root for each
    // setting keeps the second TIFF run from overwriting the first.
    Form()->lineEdit_root->setText(QStringLiteral("still"));
    Process(QStringLiteral("png"));
    const QString png = folder.file(QStringLiteral("c_2_still.png"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("OK :  saved   %1").arg(folder.file(QStringLiteral("c_1_still.png"))),
                                       QStringLiteral("OK :  saved   %1").arg(png),
                                       QStringLiteral("Batch processed images :   2 / 2 ")}));
    cv::Mat saved;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, png, 1, 1.0));
    EXPECT_EQ(cv::norm(saved, unmoved, cv::NORM_INF), 0.0);
    Process(QStringLiteral("tif"));
    const QString still = folder.file(QStringLiteral("c_2_still.tif"));

    QTest::mouseClick(Form()->checkBox_MoveChannels, Qt::LeftButton);
    Form()->lineEdit_root->setText(QStringLiteral("moved"));
    Process(QStringLiteral("tif"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Batch processed images :   2 / 2 "));
    const QString tif = folder.file(QStringLiteral("c_2_moved.tif"));

    const QStringList seen = ReadBack_Files({still, tif});
    // An empty answer means the reader is missing. The skip comes this late so that the logs and
    // the PNG have been checked on every machine.
    if (seen[0].isEmpty())
        GTEST_SKIP() << "scikit-image not available";
    EXPECT_EQ(seen[0], ReadBack_Expected(unmoved));
    EXPECT_EQ(seen[1], ReadBack_Expected(shifted));
}

// Mono 8-bit files into a 16-bit SER with ColorID 0; colour files into an
// AVI that ffprobe reads as three colour frames.
TEST_F(BatchWaveletsTest, SerAndAviOutputs)
{
    OpenFromMenu();
    WaveletsBatch record;
    record.sliderhf = 50;
    // Any setting away from neutral would do here; a default record would end the run before a
    // file was written.
    record.slidernoisefactor = 76;
    LoadRecord(record);
    LoadFiles({QStringLiteral("m_1.png"), QStringLiteral("m_2.png"), QStringLiteral("m_3.png")},
              TestImage_Random(64, 48, CV_8UC1, 3));
    const int beeps = Batch_BeepCount();
    Process(QStringLiteral("SER"));
    const QString ser = folder.file(QStringLiteral("m_1_WD.ser"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."), QStringLiteral("OK :   Batch  output is :    %1").arg(ser)}));
    const SerSeen seen = ReadSer(ser);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.colorId, 0);
    EXPECT_EQ(seen.depth, 16);
    EXPECT_EQ(seen.frames, 3);
    // A SER header takes 178 bytes, then come 3 frames of 64 x 48 pixels at 2 bytes: 178 + 18432 =
    // 18610. The exact size leaves no room for a trailer after the frames.
    EXPECT_EQ(seen.bytes, 178 + 3 * 64 * 48 * 2);
    EXPECT_EQ(Batch_BeepCount(), beeps + 1);
    EXPECT_TRUE(Form()->progressBar_1->isVisible());
    EXPECT_EQ(Form()->progressBar_1->value(), 3);

    LoadFiles({QStringLiteral("v_1.png"), QStringLiteral("v_2.png"), QStringLiteral("v_3.png")},
              TestImage_Random(64, 48, CV_16UC3, 4));
    Process(QStringLiteral("AVI"));
    const QString avi = folder.file(QStringLiteral("v_1_WD.avi"));
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :   Batch  output is :    %1").arg(avi));
    if (ExternalTool_Find(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    // With -count_frames ffprobe decodes the stream, so nb_read_frames counts frames that can
    // really be read and not a number from the header.
    const auto entries = Ffprobe_Entries(avi, {QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                                               QStringLiteral("stream=width,height,pix_fmt,nb_read_frames")});
    EXPECT_TRUE(entries.contains({QStringLiteral("width"), QStringLiteral("64")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("height"), QStringLiteral("48")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("pix_fmt"), QStringLiteral("yuv420p")}));
    EXPECT_TRUE(entries.contains({QStringLiteral("nb_read_frames"), QStringLiteral("3")}));
}

// An image unlike the first one ends a SER run on it, and no SER is left.
TEST_F(BatchWaveletsTest, AnUnlikeImageAbortsTheSer)
{
    OpenFromMenu();
    WaveletsBatch record;
    record.sliderhf = 30;
    LoadRecord(record);
    const QStringList files = LoadFiles({QStringLiteral("k_1.png"), QStringLiteral("k_2.png")}, TestImage_Ramp(32, 24, CV_8UC1));
    // The second file is replaced after the load, 30 pixels wide instead of 32. The list is
    // accepted as it was, and the difference comes up during the run.
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(30, 24, CV_8UC1), files.last(), 1));
    Process(QStringLiteral("SER"));
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("Please wait..."),
                                       QStringLiteral("ERROR :  not loaded  or no file compatibily   %1 ").arg(files.last()),
                                       QStringLiteral("Batch is aborted !")}));
    // The first image is good and its turn comes first, so the run has to leave no SER even when
    // it fails after a usable frame.
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("k_1_WD.ser"))));
    EXPECT_FALSE(Form()->progressBar_1->isVisible());
}

// The form's captions fit their controls with the application font.
TEST_F(BatchWaveletsTest, X11_CaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The look is applied before the dialog opens, so that its controls are laid out with the font
    // being measured.
    ApplyApplicationLook(*qApp);
    OpenFromMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog()));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(Dialog(), 3, &walked);
    // A walk that found no controls would report no overflow either; the count proves that
    // captions were measured.
    EXPECT_GT(walked, 10);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
}

}  // namespace
