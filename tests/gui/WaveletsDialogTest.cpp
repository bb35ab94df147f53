// The wavelets dialog through its action, its tool button and its form:
// opening and the lock, the chain against the library, the neutral state,
// region mode, the small slots, presets, parameter files, 8-bit images,
// Open File, SaveAs and the coalesced slider burst.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest/QTest>
#include <cmath>
#include <opencv2/core.hpp>

#include "CaptionsCheck.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_WaveletsChain.h"
#include "dialogs/ImageDialogSession.h"
#include "dialogs/Wavelets.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/ProgramFolder.h"
#include "io/UndoRedoHistory.h"
#include "io/WaveletsParams.h"
#include "support/TestFiles.h"
#include "ui_MainWindow.h"
#include "ui_Wavelets.h"
#include "view/Scene.h"

namespace {

// A 16-bit grey image with structure at every scale.
cv::Mat WaveletsGrey16(int cols = 300, int rows = 200)
{
    // The default size stays below the 16-bit limit: its largest possible sum is 6000 + 26910 +
    // 7960 + 15000 = 55870. The images of 1000 rows used for region mode pass 65535 towards the
    // right and the bottom, so the cast has to saturate; a plain conversion would wrap bright
    // pixels to dark ones.
    cv::Mat image(rows, cols, CV_16UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<ushort>(y, x) =
                cv::saturate_cast<ushort>(6000 + 90 * x + 40 * y + (((x / 9) + (y / 6)) % 2) * 15000);
    return image;
}

// The samples keep away from both ends of the 8-bit range: blue runs from 40 to 187, green from 30
// to 209, and red is 50 or 200. The three channels follow different patterns, so a mix-up or a
// shift of one channel changes the picture.
cv::Mat WaveletsColour8(int cols = 300, int rows = 200)
{
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 + (x % 50) * 3), uchar(30 + y % 180),
                                                   uchar(((x / 10 + y / 10) % 2) * 150 + 50));
    return image;
}

// Types text into a spin box and presses Enter, as the user does.
void TypeInto(QAbstractSpinBox* box, const char* text)
{
    // Selecting everything first makes the keys replace the old text instead of adding to it. The
    // ASSERT leaves this helper alone, not the calling test, which then goes on and fails at its
    // own checks.
    QLineEdit* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

// The steps shared by the tests below. A test loads an image, opens the dialog with Open, changes
// controls through F, calls Settle before it looks at a delayed result, and compares Current()
// with what the library computes. It ends with Cancel or another way of closing, since the dialog
// keeps the main window locked while it is open.
class WaveletsTest : public PanelTest
{
protected:
    // Runs the action and returns the dialog it opened.
    Wavelets* Open(const char* slot = "on_actionWavelets_triggered")
    {
        // The dialogs already there are noted first, because a closed one may still be a child of
        // the window; the one returned is the one the slot added. The slot is called by name, so a
        // renamed slot shows up as a failed invokeMethod at run time, not as a build error.
        const QList<Wavelets*> before = window->findChildren<Wavelets*>();
        EXPECT_TRUE(QMetaObject::invokeMethod(window.data(), slot));
        for (Wavelets* dialog : window->findChildren<Wavelets*>())
            if (!before.contains(dialog))
                return dialog;
        ADD_FAILURE() << "no wavelets dialog";
        return nullptr;
    }
    static Ui::Wavelets* F(Wavelets* dialog) { return dialog->Form(); }
    bool Closed(QPointer<Wavelets> dialog)
    {
        // Closing may delete the dialog or just hide it, and both count. The QPointer turns null
        // on deletion, so the test never touches a dead object while qWaitFor runs the event loop.
        return QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); });
    }
    void Cancel(Wavelets* dialog)
    {
        // Taken before the click, because the click may already destroy the dialog and leave the
        // plain pointer dangling. Callers must not use their own pointer after this returns.
        QPointer<Wavelets> guard(dialog);
        QTest::mouseClick(F(dialog)->pushButton_Cancel, Qt::LeftButton);
        EXPECT_TRUE(Closed(guard));
    }
    // The chain on the dialog's initial image, as the library computes it.
    static cv::Mat Chain(Wavelets* dialog, const WaveletsChainValues& values)
    {
        // Starts from the session's initial image, not from the file's, because an 8-bit image is
        // widened to 16 bits when the dialog opens. Both flags are true for a whole image; the
        // region test passes false for its rectangle.
        cv::Mat out;
        EXPECT_EQ(Calculate::WaveletsChain_Apply(dialog->Session()->initialImage, out, values, true, true),
                  WaveletsChainResult::Done);
        return out;
    }
    QString LastParamsPath() const { return ParametersFile_LastParamsPath(QStringLiteral("qw1")); }
};

// ---------------------------------------------------------------------------
// Opening and the lock

TEST_F(WaveletsTest, OpensThroughTheActionAndTheToolButtonLockingTheMainWindow)
{
    // The action is triggered from the menu entry here, not by calling its slot as Open does, so
    // its connection and enabled state are tested as well.
    const cv::Mat grey = WaveletsGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    ASSERT_TRUE(window->Form()->actionWavelets->isEnabled());
    const QList<Wavelets*> before = window->findChildren<Wavelets*>();
    window->Form()->actionWavelets->trigger();
    QList<Wavelets*> opened = window->findChildren<Wavelets*>();
    ASSERT_EQ(opened.size(), before.size() + 1);
    Wavelets* dialog = opened.last();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Wavelets Wiener Deconvolution + other adjustments"));
    EXPECT_EQ(dialog->size(), QSize(452, 547));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(F(dialog)->tabWidget->isTabEnabled(1));
    EXPECT_FALSE(F(dialog)->checkBox_applyRGBadjustments->isEnabled());
    EXPECT_TRUE(F(dialog)->pushButton_DoAll->isHidden());
    EXPECT_FALSE(F(dialog)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->Form()->toolButton_wavelets->isEnabled());
    // The even numbers from 0 to 12 are asked in turn: while the dialog is open, 0, 2, 8 and 10
    // stay available and 4, 6 and 12 are refused.
    for (int action = 0; action <= 12; action += 2)
        EXPECT_EQ(window->MenuBar_ContextualActionTestIfEnabled(action), action == 0 || action == 2 || action == 8 ||
                                                                              action == 10)
            << action;
    // Nothing was computed: no "LastParams.qw1" yet, so it now holds the defaults.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    // The file is there although the dialog has not been closed yet: opening without one writes
    // it.
    EXPECT_TRUE(QFile::exists(LastParamsPath()));
    // Escape does nothing.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Were Escape to close the dialog, the Cancel below would work on a dialog already gone.
    EXPECT_TRUE(dialog->isVisible());
    Cancel(dialog);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_TRUE(window->Form()->actionSaveWithoutDialog_Image->isEnabled());

    // The tool button opens it as well; a colour image enables the colour page.
    ASSERT_TRUE(LoadImage(WaveletsColour8(), QStringLiteral("c.png")));
    QTest::mouseClick(window->Form()->toolButton_wavelets, Qt::LeftButton);
    // The first dialog may still be among the children, so the newest is taken from the end of the
    // list. The ASSERT keeps last() from being called on an empty list.
    opened = window->findChildren<Wavelets*>();
    ASSERT_FALSE(opened.isEmpty());
    dialog = opened.last();
    EXPECT_TRUE(F(dialog)->tabWidget->isTabEnabled(1));
    EXPECT_TRUE(F(dialog)->checkBox_applyRGBadjustments->isEnabled());
    EXPECT_EQ(F(dialog)->tabWidget->currentIndex(), 0);
    Cancel(dialog);
}

// 1079 x 1000 at 16 bits fits "RoiFactorX100" 60, 1080 x 1000 does not.
TEST_F(WaveletsTest, RegionModeAtTheBoundaryAndTheUnlockForAVideo)
{
    // The two widths differ by a single column, so the limit is pinned between 1,079,000 and
    // 1,080,000 pixels. The factor has to be set before the dialog opens, as the mode is chosen
    // then.
    SetRoiFactorX100(60);
    for (int width : {1079, 1080}) {
        ASSERT_TRUE(LoadImage(WaveletsGrey16(width, 1000), QStringLiteral("b.tif")));
        Wavelets* dialog = Open();
        ASSERT_NE(dialog, nullptr);
        // Each check in the loop is made in both directions: the title, the log line, the scene's
        // drawing mode (7 or 0) and the DoAll button must change together. In region mode the box
        // that forces it is ticked and can't be unticked; below the limit it is free.
        const bool region = width == 1080;
        EXPECT_EQ(dialog->windowTitle(), region ? QStringLiteral("Wavelets Wiener Deconvolution + other adjustments    (use ROI)")
                                                : QStringLiteral("Wavelets Wiener Deconvolution + other adjustments"))
            << width;
        EXPECT_EQ(LogLines().contains(QStringLiteral("--->  Mode  ROI - DoAll     ( Large image )")), region) << width;
        EXPECT_EQ(window->GetScene()->drawingMode, region ? 7 : 0);
        EXPECT_EQ(F(dialog)->pushButton_DoAll->isHidden(), !region);
        EXPECT_EQ(F(dialog)->checkBox_forceRoi->isChecked(), region);
        EXPECT_EQ(F(dialog)->checkBox_forceRoi->isEnabled(), !region);
        Cancel(dialog);
    }
    // Back to 100, the value the region test further down also returns to, so that the small video
    // below is opened under the ordinary factor.
    SetRoiFactorX100(100);

    // With a video as the source, Play is locked along with the file menu and both come back on
    // Cancel. Saving the image without a dialog stays disabled afterwards, unlike after Cancel on
    // a still image in the test above.
    const QString video = folder.file(QStringLiteral("v.ser"));
    ASSERT_TRUE(WriteSerFile(video, VideoFrames(3, 40, 30, CV_16UC1), 0));
    ASSERT_TRUE(window->GetDisplayVideoFile_FromDisk(video));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(window->Form()->pushButton_Play->isEnabled());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    Cancel(dialog);
    EXPECT_TRUE(window->Form()->pushButton_Play->isEnabled());
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_FALSE(window->Form()->actionSaveWithoutDialog_Image->isEnabled());
}

// ---------------------------------------------------------------------------
// The chain: what the controls give equals the library called directly

struct WaveletsChainCase {
    // Shown through SCOPED_TRACE when a case fails, since the generated test names carry just an
    // index.
    const char* name;
    // Chooses the 8-bit colour image; otherwise the 16-bit grey one is loaded. A case that uses
    // the colour page needs true, because that page is disabled for a grey image.
    bool colour;
    // Runs on the form of the freshly opened dialog, so controls a case doesn't touch keep their
    // defaults, such as a fine strength of 80.
    std::function<void(Ui::Wavelets*)> set;
    // The result as the library computes it on the initial image.
    std::function<cv::Mat(const cv::Mat& initial)> expected;
};

// The status is not checked here. In the table test an empty result is stopped by the ASSERT on
// expected before any comparison.
cv::Mat ChainOf(const cv::Mat& initial, const WaveletsChainValues& values)
{
    cv::Mat out;
    Calculate::WaveletsChain_Apply(initial, out, values, true, true);
    return out;
}

// Wiener alone with the model PSF of that radius and that K.
cv::Mat WienerOnly(const cv::Mat& initial, int radius, double K)
{
    // Calls the deconvolution directly instead of going through WaveletsChain_Apply, so these
    // cases also check how the chain turns its settings into a kernel and a K. The radius is five
    // times the PSF box: 0.4 gives 2, 1.0 gives 5 and 5.0 gives 25.
    cv::Mat model, out;
    const cv::Mat kernel = Calculate::Kernel_NormalizeToFloat(Calculate::PSF_FromModel(model, radius, 30));
    Calculate::Deconvolution_Wiener_Main(initial, out, kernel, float(K), 1.0);
    return out;
}

// Settings with the fine layer alone, as the size control gives them: position 1 is 0.4 and each
// further step multiplies by 1.1, so position 2 is 0.44 and position 3 is 0.484. The max makes
// position 0 the same as position 1 instead of going below 0.4.
WaveletsChainValues Fine(int amount, int position)
{
    WaveletsChainValues v;
    v.amountFine = amount;
    v.sizeFine = 0.4 * std::pow(1.1, std::max(position - 1, 0));
    return v;
}

// The noise slider gives K = 10^((value - 90) / 10): 75 is 10^-1.5, 79 is 10^-1.1 and 68 is
// 10^-2.2. At 80 the Wiener step is left out altogether, so 79 is the last position before it
// stops.
const WaveletsChainCase kWaveletsChainCases[] = {
    {"PSF 0.4 is radius 2", false,
     [](Ui::Wavelets* f) {
         f->doubleSpinBox_psf->setValue(0.4);
         f->slider_noiseFactor->setValue(75);
     },
     [](const cv::Mat& i) { return WienerOnly(i, 2, std::pow(10.0, -1.5)); }},
    {"PSF 1.0 is radius 5", false, [](Ui::Wavelets* f) { f->slider_noiseFactor->setValue(75); },
     [](const cv::Mat& i) { return WienerOnly(i, 5, std::pow(10.0, -1.5)); }},
    {"PSF 5.0 is radius 25", false,
     [](Ui::Wavelets* f) {
         f->doubleSpinBox_psf->setValue(5.0);
         f->slider_noiseFactor->setValue(75);
     },
     [](const cv::Mat& i) { return WienerOnly(i, 25, std::pow(10.0, -1.5)); }},
    {"noise factor 79 is K = 10^-1.1", false, [](Ui::Wavelets* f) { f->slider_noiseFactor->setValue(79); },
     [](const cv::Mat& i) { return WienerOnly(i, 5, std::pow(10.0, -1.1)); }},
    {"noise factor 68 is K = 10^-2.2", false, [](Ui::Wavelets* f) { f->slider_noiseFactor->setValue(68); },
     [](const cv::Mat& i) { return WienerOnly(i, 5, std::pow(10.0, -2.2)); }},
    {"noise factor 80 is no Wiener", false,
     [](Ui::Wavelets* f) {
         // A fine size of 1 switches that layer on. Without it, a noise factor of 80 would leave a
         // neutral dialog with nothing to compare.
         f->spinBox_szFine->setValue(1);
         f->slider_noiseFactor->setValue(80);
     },
     [](const cv::Mat& i) { return ChainOf(i, Fine(80, 1)); }},
    {"fine size 0 equals 1", false,
     [](Ui::Wavelets* f) {
         // Entered through the spin box, 0 would switch the layer off, as the neutral-state test
         // shows. So the size is set to 1 first, and the slider alone is then moved to 0 with its
         // signals blocked. The strength change that follows starts the computation, which must
         // treat the position 0 it finds as position 1.
         f->spinBox_szFine->setValue(1);
         const QSignalBlocker blocker(f->horizontalSlider_szFine);
         f->horizontalSlider_szFine->setValue(0);
         f->spinBox_sharp1->setValue(120);
     },
     [](const cv::Mat& i) { return ChainOf(i, Fine(120, 1)); }},
    {"large size 0 equals 1", false,
     [](Ui::Wavelets* f) {
         // The same arrangement for the large layer: the spin box switches it on, the slider is
         // moved to 0 unnoticed, and the new strength starts the run.
         f->spinBox_szLarge->setValue(1);
         const QSignalBlocker blocker(f->horizontalSlider_szLarge);
         f->horizontalSlider_szLarge->setValue(0);
         f->spinBox_sharp2->setValue(30);
     },
     [](const cv::Mat& i) {
         // The size expected is 3.0, the one for position 1. The fine layer is left out of the
         // values because its size is still 0 in the dialog.
         WaveletsChainValues v;
         v.amountLarge = 30;
         v.sizeLarge = 3.0;
         return ChainOf(i, v);
     }},
    {"prefilter 7 is sigma 1.1", false, [](Ui::Wavelets* f) { f->slider_gaussianPrefilter->setValue(7); },
     [](const cv::Mat& i) {
         WaveletsChainValues v;
         v.prefilterSigma = 1.1;
         return ChainOf(i, v);
     }},
    {"level, offset and gamma", false,
     [](Ui::Wavelets* f) {
         // The level and gamma sliders count in hundredths, so 114 is a gain of 1.14 and 80 a
         // gamma of 0.8. The offset is a multiple of 10, since other values are cut to one.
         f->slider_level->setValue(114);
         f->spinBox_offset->setValue(-1500);
         f->slider_gamma->setValue(80);
     },
     [](const cv::Mat& i) {
         WaveletsChainValues v;
         v.gain = 1.14;
         v.offset = -1500;
         v.gamma = 0.8;
         return ChainOf(i, v);
     }},
    {"dy is negated", true,
     [](Ui::Wavelets* f) {
         // One vertical and one horizontal shift, on different channels, so that a sign applied to
         // the wrong axis or a swap of red and blue is noticed.
         f->doublespinBox_dyRed->setValue(1.5);
         f->doublespinBox_dxBlue->setValue(-0.5);
     },
     [](const cv::Mat& i) {
         // The box counts upwards as positive while image rows count downwards, so dy 1.5 becomes
         // -1.5. The horizontal -0.5 keeps its sign.
         WaveletsChainValues v;
         v.shiftRedY = -1.5;
         v.shiftBlueX = -0.5;
         return ChainOf(i, v);
     }},
    {"colour values ignored when not applied", true,
     [](Ui::Wavelets* f) {
         // The colour values are really changed before the box is unticked. The expected result
         // has just the fine layer at position 2 (size 0.44), so any colour value that still took
         // part would show.
         f->spinBox_szFine->setValue(2);
         f->doubleSpinBox_gainR->setValue(1.5);
         f->slider_channelA->setValue(20);
         QTest::mouseClick(f->checkBox_applyRGBadjustments, Qt::LeftButton);
     },
     [](const cv::Mat& i) { return ChainOf(i, Fine(80, 2)); }},
};

// Has a name of its own because TEST_P needs the parameter interface, which the plain TEST_F tests
// of WaveletsTest must do without.
class WaveletsChainTableTest : public WaveletsTest, public ::testing::WithParamInterface<WaveletsChainCase>
{
};

// Runs one row of the table: load, open, set, settle, then compare the whole image with the
// library's result. The comparison is exact, so the dialog must pass the very same values on, not
// merely close ones.
TEST_P(WaveletsChainTableTest, ResultEqualsTheLibrary)
{
    const WaveletsChainCase& c = GetParam();
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.colour ? LoadImage(WaveletsColour8(), QStringLiteral("c.png")) : LoadImage(WaveletsGrey16(), QStringLiteral("g.tif")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    c.set(F(dialog));
    Settle();
    // Computed from the session's initial image, which is already 16 bits deep for the colour
    // cases. The 8-bit image loaded above would give a result of another type.
    const cv::Mat expected = c.expected(dialog->Session()->initialImage);
    // An empty image would mean that the library call failed; stopping here keeps that apart from
    // a wrong result of the dialog.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(F(dialog)->pushButton_Ok->isEnabled());
    Cancel(dialog);
}

// The table has to be defined above this line in the same file, so that it is filled before
// ValuesIn reads it.
INSTANTIATE_TEST_SUITE_P(Settings, WaveletsChainTableTest, ::testing::ValuesIn(kWaveletsChainCases));

// ---------------------------------------------------------------------------
// Neutral state and region mode

TEST_F(WaveletsTest, NeutralStateAndALayerWithSizeZeroIsOff)
{
    // Kept as the reference for the neutral state: a 16-bit image is not converted at opening, so
    // it can be compared directly.
    const cv::Mat grey = WaveletsGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::Wavelets* f = F(dialog);
    // The fine amount is 80 but its size 0: off, grey.
    f->spinBox_sharp1->setValue(120);
    // The new strength alone must not switch the layer on, however large it is; the size decides.
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_EQ(f->groupBox_sharpenHF->styleSheet(), QStringLiteral("background-color: rgb(210, 210, 210)"));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_SaveAs->isEnabled());
    // With nothing computed there is nothing to preview, so the box stays ticked and can't be
    // changed until a layer is on.
    EXPECT_TRUE(f->checkBox_preview->isChecked());
    EXPECT_FALSE(f->checkBox_preview->isEnabled());

    // The smallest size that counts. One step is enough to turn the group's colour, free the
    // preview box and allow Ok and SaveAs.
    f->spinBox_szFine->setValue(1);
    Settle();
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_EQ(f->groupBox_sharpenHF->styleSheet(), QStringLiteral("background-color: rgb(200, 220, 210)"));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->pushButton_SaveAs->isEnabled());
    EXPECT_TRUE(f->checkBox_preview->isEnabled());

    // Preview off shows the initial image and locks the settings.
    const cv::Mat result = Current().clone();
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->groupBox_sharpenHF->isEnabled());
    EXPECT_FALSE(f->groupBox_preset->isEnabled());
    // Ticking the box again has to bring back the same result and unlock the settings, without a
    // control having been touched in between.
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));

    // Back to size 0: neutral again.
    QTest::mouseClick(f->pushButton_reset_szFine, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    Cancel(dialog);
}

// Follows region mode from the warning to the final Cancel. Ok is allowed when the whole image has
// been computed, so the test alternates between computing a rectangle, which blocks Ok and frees
// DoAll, and DoAll, which does the reverse.
TEST_F(WaveletsTest, RegionModeWarnsComputesTheRectangleAndOkFollowsDoAll)
{
    const cv::Mat large = WaveletsGrey16(1080, 1000);
    ASSERT_TRUE(LoadImage(large, QStringLiteral("l.tif")));
    // The factor is lowered just for the opening. The dialog keeps the mode it chose then, so the
    // factor can go back to 100 at once without taking the dialog out of region mode.
    SetRoiFactorX100(60);
    Wavelets* dialog = Open();
    SetRoiFactorX100(100);
    ASSERT_NE(dialog, nullptr);
    Ui::Wavelets* f = F(dialog);
    // The message box blocks the code that opens it, so its answer is handed to RunWith
    // beforehand. The return value tells whether a box came up at all; without that check a
    // missing warning would go unnoticed.
    const bool warned = RunWith({[](QWidget* box) {
                                    auto* message = qobject_cast<QMessageBox*>(box);
                                    ASSERT_NE(message, nullptr);
                                    EXPECT_EQ(message->windowTitle(), QStringLiteral(" User warning "));
                                    EXPECT_EQ(message->text(), QStringLiteral("Select an area (ROI) to apply adjustments !"
                                                                              "\n\n( See  ' Configure-Decode '  menu )"));
                                    message->accept();
                                }},
                                [&] {
                                    f->spinBox_szFine->setValue(1);
                                    Settle();
                                });
    EXPECT_TRUE(warned);
    // Without a rectangle nothing may be computed, neither the region nor the whole image.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));
    EXPECT_FALSE(f->pushButton_DoAll->isEnabled());

    // Lies well inside the 1080 x 1000 image: it ends at column 540 and row 380. Setting the
    // rectangle by code is not a drawing by the user, so the signal that ends one is emitted by
    // hand.
    const cv::Rect roi(300, 200, 240, 180);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    cv::Mat expected;
    // The rectangle is handed over as an image of its own, with both flags false, where the whole
    // image passes true. With true the result could not be expected to match what the dialog shows
    // in region mode.
    ASSERT_EQ(Calculate::WaveletsChain_Apply(large(roi), expected, Fine(80, 1), false, false),
              WaveletsChainResult::Done);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), expected));
    // The original pixels are put back inside the rectangle of a copy. If that copy then equals
    // the loaded image, no pixel outside the rectangle was changed.
    cv::Mat outside = Current().clone();
    large(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, large));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->pushButton_DoAll->isEnabled());

    // DoAll computes again from the initial image: the result equals the chain on the untouched
    // original, not on one that already holds the processed rectangle.
    QTest::mouseClick(f->pushButton_DoAll, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), ChainOf(large, Fine(80, 1))));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_DoAll->isEnabled());
    // DoAll computes the whole image once but doesn't leave region mode, which is why a new
    // rectangle below starts the cycle again.
    EXPECT_FALSE(dialog->Session()->wholeImageMode);

    // A new rectangle makes the whole-image result out of date, so Ok is withdrawn until DoAll has
    // run again.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(10, 10, 100, 100)));
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->pushButton_DoAll->isEnabled());

    // SaveAs of a region result asks first; Cancel saves nothing.
    QStringList seen;
    // The texts are collected in the handler and compared afterwards. An EXPECT on the list also
    // fails when the box never came up, because the list is then empty.
    const bool asked = RunWith({[&](QWidget* box) {
                                   auto* message = qobject_cast<QMessageBox*>(box);
                                   ASSERT_NE(message, nullptr);
                                   seen << message->windowTitle() << message->informativeText();
                                   message->button(QMessageBox::Cancel)->click();
                               }},
                               [&] { QTest::mouseClick(f->pushButton_SaveAs, Qt::LeftButton); });
    EXPECT_TRUE(asked);
    EXPECT_EQ(seen, (QStringList{QStringLiteral(" Only ROI processed ! "), QStringLiteral(" Save anyway ? ")}));
    Cancel(dialog);
    // Cancel must undo the last rectangle as well as the earlier DoAll.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));
}

// ---------------------------------------------------------------------------
// The small slots

struct SlotCase {
    // Printed with a failure to tell which row it came from.
    const char* name;
    // Brings the dialog to the case's state (before counting).
    std::function<void(Ui::Wavelets*)> before;
    // The one step that is counted; everything it needs beforehand belongs in before, or its
    // display updates would be added to the count.
    std::function<void(Ui::Wavelets*)> act;
    int displays;  // display updates the action causes (each run shows once)
    // Looks at the controls once the count has been taken, so changes made in here don't count.
    // May be null when the number of updates is all there is to check.
    std::function<void(Ui::Wavelets*)> check;
};

// The rows run on the 8-bit colour image, so the colour controls are usable. A zero in displays
// matters as much as a one: it shows that a click which changes nothing doesn't compute the image
// again.
const SlotCase kSlotCases[] = {
    {"minus at the minimum", nullptr, [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_moins_sizeHF, Qt::LeftButton); },
     0, [](Ui::Wavelets* f) { EXPECT_EQ(f->spinBox_szFine->value(), 0); }},
    {"plus at the maximum", [](Ui::Wavelets* f) { f->spinBox_sharp2->setValue(60); },
     [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_plus_LF, Qt::LeftButton); }, 0,
     [](Ui::Wavelets* f) { EXPECT_EQ(f->horizontalSlider_LF->value(), 60); }},
    {"reset HF at strength 0", [](Ui::Wavelets* f) {
         // Strength 0 and an unticked box are both set up before counting. The reset must tick the
         // box again without a display update.
         f->spinBox_sharp1->setValue(0);
         f->checkBox_enableHF->setChecked(false);
     },
     [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_reset_HF, Qt::LeftButton); }, 0,
     [](Ui::Wavelets* f) { EXPECT_TRUE(f->checkBox_enableHF->isChecked()); }},
    {"reset fine size at 0 still computes", nullptr,
     [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_reset_szFine, Qt::LeftButton); }, 1, nullptr},
    {"offset 1234 typed", nullptr, [](Ui::Wavelets* f) { TypeInto(f->spinBox_offset, "1234"); }, 1,
     [](Ui::Wavelets* f) {
         // Offsets are cut to a multiple of 10, so 1234 becomes 1230. Writing the corrected value
         // back into the box must not start a second run, hence the single update.
         EXPECT_EQ(f->spinBox_offset->value(), 1230);
         EXPECT_EQ(f->slider_offset->value(), 1230);
     }},
    {"offset -1234 typed", nullptr, [](Ui::Wavelets* f) { TypeInto(f->spinBox_offset, "-1234"); }, 1,
     [](Ui::Wavelets* f) {
         // The cut goes towards zero: -1234 becomes -1230, where rounding down would give -1240.
         EXPECT_EQ(f->spinBox_offset->value(), -1230);
         EXPECT_EQ(f->slider_offset->value(), -1230);
     }},
    {"offset slider to 4995", nullptr, [](Ui::Wavelets* f) { f->slider_offset->setValue(4995); }, 1,
     [](Ui::Wavelets* f) {
         // Shows that the value is cut and not rounded, as 4995 would round to 5000. The slider
         // itself is moved back to 4990.
         EXPECT_EQ(f->spinBox_offset->value(), 4990);
         EXPECT_EQ(f->slider_offset->value(), 4990);
     }},
    {"gain 0.15 typed", nullptr, [](Ui::Wavelets* f) { TypeInto(f->doubleSpinBox_level, "0.15"); }, 1,
     [](Ui::Wavelets* f) {
         // 0.15 lies near the lower end, as the slider starts at 10, that is 0.10. The typed value
         // must stay exactly as it is and not be replaced by what the slider makes of it.
         EXPECT_DOUBLE_EQ(f->doubleSpinBox_level->value(), 0.15);
         EXPECT_EQ(f->slider_level->value(), 15);
         EXPECT_EQ(f->slider_level->minimum(), 10);
     }},
    {"gain 1.14 typed", nullptr, [](Ui::Wavelets* f) { TypeInto(f->doubleSpinBox_level, "1.14"); }, 1,
     [](Ui::Wavelets* f) { EXPECT_EQ(f->slider_level->value(), 114); }},
    {"gain reset at 1", nullptr, [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_gain, Qt::LeftButton); }, 0,
     nullptr},
    {"offset reset at 0", nullptr, [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_offset, Qt::LeftButton); }, 0,
     nullptr},
    {"Zred with no shift", nullptr, [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_Zred, Qt::LeftButton); }, 0,
     nullptr},
    {"Zred with dx 0.4", [](Ui::Wavelets* f) { f->doublespinBox_dxRed->setValue(0.4); },
     [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_Zred, Qt::LeftButton); }, 1,
     [](Ui::Wavelets* f) {
         // The 0.4 was set before counting, so the one update belongs to the button. Both boxes of
         // the channel must return to the neutral colour together.
         EXPECT_EQ(f->doublespinBox_dxRed->value(), 0.0);
         EXPECT_EQ(f->groupBox_red->styleSheet(), QStringLiteral("background-color: rgb(215, 210, 210);"));
         EXPECT_EQ(f->groupBox_redSmall->styleSheet(), QStringLiteral("background-color: rgb(215, 210, 210);"));
     }},
    {"red shift 0.1 stays neutral", nullptr, [](Ui::Wavelets* f) { f->doublespinBox_dxRed->setValue(0.1); }, 1,
     [](Ui::Wavelets* f) {
         // A shift of 0.1 is computed, as the update shows, but the box keeps its neutral colour.
         // Together with the next row this places the colour's threshold between 0.1 and 0.2.
         EXPECT_EQ(f->groupBox_red->styleSheet(), QStringLiteral("background-color: rgb(215, 210, 210);"));
     }},
    {"red shift 0.2 colours", nullptr, [](Ui::Wavelets* f) { f->doublespinBox_dxRed->setValue(0.2); }, 1,
     [](Ui::Wavelets* f) {
         EXPECT_EQ(f->groupBox_red->styleSheet(), QStringLiteral("background-color: rgb(255, 220, 220);"));
     }},
    {"arrow U moves dy by 0.5", [](Ui::Wavelets* f) { f->checkBox_applyRGBadjustments->setChecked(false); },
     [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_Ured, Qt::LeftButton); }, 1,
     [](Ui::Wavelets* f) {
         // The arrow ticks the box that applies the colour values, which was unticked beforehand.
         // Two controls change, yet one display update is allowed.
         EXPECT_EQ(f->doublespinBox_dyRed->value(), 0.5);
         EXPECT_TRUE(f->checkBox_applyRGBadjustments->isChecked());
     }},
    {"apply RGB released with defaults", nullptr,
     [](Ui::Wavelets* f) { QTest::mouseClick(f->checkBox_applyRGBadjustments, Qt::LeftButton); }, 0, nullptr},
    {"colour noise 15", nullptr, [](Ui::Wavelets* f) { f->slider_colorPrefilter->setValue(15); }, 1,
     [](Ui::Wavelets* f) {
         // The slider counts in tenths, so 15 reads 1.5. Going back to 0 is tested here too, after
         // the count, so its own update doesn't matter; the label then says 0 without a decimal.
         EXPECT_EQ(f->label_colorPrefilter->text(), QStringLiteral("= 1.5"));
         EXPECT_EQ(f->slider_colorPrefilter->styleSheet(), StyleSheet_Slider(255, 245, 150));
         f->slider_colorPrefilter->setValue(0);
         EXPECT_EQ(f->label_colorPrefilter->text(), QStringLiteral("= 0"));
         EXPECT_EQ(f->slider_colorPrefilter->styleSheet(), StyleSheet_Slider(245, 245, 245));
     }},
    {"channel gain plus", nullptr, [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_plus_gainG, Qt::LeftButton); },
     1, [](Ui::Wavelets* f) {
         EXPECT_DOUBLE_EQ(f->doubleSpinBox_gainG->value(), 1.06);
         EXPECT_EQ(f->groupBox_greenOffGain->styleSheet(), QStringLiteral("background-color: rgb(220, 255, 220);"));
     }},
    {"channel reset at defaults only recolours", nullptr,
     [](Ui::Wavelets* f) { QTest::mouseClick(f->pushButton_resetBlue, Qt::LeftButton); }, 0, nullptr},
};

// Separate from the chain table's class because the parameter type differs; GetParam() returns a
// SlotCase here.
class WaveletsSlotTest : public WaveletsTest, public ::testing::WithParamInterface<SlotCase>
{
};

TEST_P(WaveletsSlotTest, EdgeCases)
{
    const SlotCase& c = GetParam();
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LoadImage(WaveletsColour8(), QStringLiteral("c.png")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Calling an empty std::function throws, so the optional steps are tested before they are
    // called.
    if (c.before)
        c.before(F(dialog));
    Settle();
    // Attached after the opening and the case's preparation have settled, so their updates are not
    // counted.
    QSignalSpy displays(window.data(), &MainWindow::signalViewerDisplayUpdated);
    c.act(F(dialog));
    // A delayed run must be over before the count is read, or a case expecting one update could
    // see none and a case expecting none could pass too early.
    Settle();
    EXPECT_EQ(displays.count(), c.displays);
    if (c.check)
        c.check(F(dialog));
    Cancel(dialog);
}

INSTANTIATE_TEST_SUITE_P(Slots, WaveletsSlotTest, ::testing::ValuesIn(kSlotCases));

// The colour page is disabled for a grey image, yet its controls can still be changed by code.
// Such changes must not cause a run.
TEST_F(WaveletsTest, GreyImageNeverReachesTheColourPage)
{
    ASSERT_TRUE(LoadImage(WaveletsGrey16(), QStringLiteral("g.tif")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::Wavelets* f = F(dialog);
    EXPECT_FALSE(f->tabWidget->isTabEnabled(1));
    QSignalSpy displays(window.data(), &MainWindow::signalViewerDisplayUpdated);
    f->doubleSpinBox_gainR->setValue(2.0);
    f->slider_channelA->setValue(10);
    // The click must have no effect, so dy stays 0.0 where the same arrow gives 0.5 on a colour
    // image.
    QTest::mouseClick(f->pushButton_Ured, Qt::LeftButton);
    Settle();
    EXPECT_EQ(displays.count(), 0);
    EXPECT_EQ(f->doublespinBox_dyRed->value(), 0.0);
    Cancel(dialog);
}

// ---------------------------------------------------------------------------
// Presets

TEST_F(WaveletsTest, PresetsSetTheirRowAndRunOnce)
{
    ASSERT_TRUE(LoadImage(WaveletsColour8(), QStringLiteral("c.png")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::Wavelets* f = F(dialog);
    // A gain and a gamma away from their defaults, so that a preset which reset them would be
    // noticed both in the controls and in the result.
    f->doubleSpinBox_gainR->setValue(1.3);
    f->slider_gamma->setValue(120);
    Settle();

    QSignalSpy displays(window.data(), &MainWindow::signalViewerDisplayUpdated);
    QTest::mouseClick(f->pushButton_presetH1, Qt::LeftButton);
    // Read without Settle: a preset sets many controls but runs once, and that run is over when
    // the click returns.
    EXPECT_EQ(displays.count(), 1);
    // The slider stands at 1 while the spin box says 0, so the two differ at this end. The grey
    // group box shows that the large layer is off, and amountLarge is therefore not set in the
    // expected values below.
    EXPECT_EQ(f->horizontalSlider_LF->value(), 1);
    EXPECT_EQ(f->spinBox_sharp2->value(), 0);
    EXPECT_EQ(f->groupBox_sharpenLF->styleSheet(), QStringLiteral("background-color: rgb(210, 210, 210)"));
    EXPECT_EQ(f->groupBox_deconvolution->styleSheet(), QStringLiteral("background-color: rgb(210, 210, 210)"));
    EXPECT_TRUE(f->radioButton_noise_2->isChecked());
    // Gamma and the colour page stay as they were, and take part in the run.
    EXPECT_EQ(f->slider_gamma->value(), 120);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gainR->value(), 1.3);
    WaveletsChainValues h1;
    h1.gamma = 1.2;
    h1.prefilterSigma = 0.8;
    // Wiener is switched on but with a noise factor of 80, the position at which the step is left
    // out. That agrees with the grey deconvolution group above.
    h1.wiener = true;
    h1.noiseFactor = 80;
    h1.psfRadius = 5;
    h1.amountFine = 80;
    h1.sizeFine = 0.4;
    // Taken from the library's own conversion of position 12, so the test doesn't repeat the
    // formula.
    h1.sizeLarge = Calculate::WaveletsChain_LargeSize(12);
    h1.noiseMode = 2;
    h1.gainR = 1.3;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Chain(dialog, h1)));

    for (QPushButton* preset : {f->pushButton_presetH2, f->pushButton_presetM1}) {
        QTest::mouseClick(preset, Qt::LeftButton);
        EXPECT_EQ(f->groupBox_deconvolution->styleSheet(), QStringLiteral("background-color: rgb(210, 210, 210)"))
            << preset->text().toStdString();
    }
    // The first preset of this test that really uses the deconvolution, so its group leaves the
    // grey.
    QTest::mouseClick(f->pushButton_presetL5, Qt::LeftButton);
    EXPECT_EQ(f->groupBox_deconvolution->styleSheet(), QStringLiteral("background-color: rgb(200, 220, 225)"));
    EXPECT_EQ(f->doubleSpinBox_psf->value(), 4.0);
    EXPECT_EQ(f->horizontalSlider_szLarge->value(), 20);
    // One update for each of the four presets clicked: H1, H2, M1 and L5.
    EXPECT_EQ(displays.count(), 4);
    Cancel(dialog);
}

// ---------------------------------------------------------------------------
// Parameter files

TEST_F(WaveletsTest, LastParamsAreReadAtOpeningAndWrittenAtEveryClose)
{
    ASSERT_TRUE(LoadImage(WaveletsGrey16(), QStringLiteral("g.tif")));
    // The rest depends on a first opening without a parameter file; one left by another test would
    // be loaded instead of the defaults.
    ASSERT_FALSE(QFile::exists(LastParamsPath()));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    WaveletsParams defaults;
    WaveletsParams written;
    ASSERT_TRUE(ParametersRecord_Load(LastParamsPath(), written));
    EXPECT_EQ(written.toValues(), defaults.toValues());
    EXPECT_EQ(TestFile_Read(LastParamsPath()).count('\n'), 34);
    // The dots mean that no parameter file was loaded, even though one was written during the
    // opening.
    EXPECT_EQ(F(dialog)->label_paramFile->text(), QStringLiteral("..."));

    // Cancel writes the controls as they stand.
    F(dialog)->spinBox_szFine->setValue(4);
    F(dialog)->slider_gaussianPrefilter->setValue(9);
    Settle();
    Cancel(dialog);
    // Read into the same record as before, whose values were the defaults, so 4 and 9 can come
    // from nowhere but the new file.
    ASSERT_TRUE(ParametersRecord_Load(LastParamsPath(), written));
    EXPECT_EQ(written.szFine, 4);
    EXPECT_EQ(written.slider_gaussianprefilter, 9);
    EXPECT_EQ(written.sliderhf, 80);

    // The next opening loads and computes them at once.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Checked without Settle: the stored values are in the controls, and the result that allows Ok
    // is computed, by the time the dialog is returned.
    EXPECT_EQ(F(dialog)->spinBox_szFine->value(), 4);
    EXPECT_EQ(F(dialog)->label_paramFile->text(), QStringLiteral("LastParams.qw1"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  The latest parameters are loaded,  RGB too  :   LastParams.qw1")));
    EXPECT_TRUE(LogLines().contains(QString(82, QLatin1Char('-'))));
    EXPECT_TRUE(F(dialog)->pushButton_Ok->isEnabled());
    Cancel(dialog);

    // A last-parameters file of 32 values is replaced by the default one.
    const QByteArray text = TestFile_Read(LastParamsPath());
    // Cutting the text at its last entry leaves a file that looks right but is one value short. It
    // must be refused as a whole: the size falls back to 0 instead of the 4 stored by the last
    // session, so nothing is computed.
    ASSERT_TRUE(TestFile_Write(LastParamsPath(), text.left(text.lastIndexOf("dyblue="))));
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(F(dialog)->spinBox_szFine->value(), 0);
    EXPECT_FALSE(F(dialog)->pushButton_Ok->isEnabled());
    Cancel(dialog);
}

// Saves a set of changed controls, resets them, loads them back and compares the full list of
// values. Checking ParamsFromControls as one list covers fields that have no check of their own
// here.
TEST_F(WaveletsTest, SavePThenLoadPRestoresEveryControlAndRoundsTheGain)
{
    ASSERT_TRUE(LoadImage(WaveletsColour8(), QStringLiteral("c.png")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::Wavelets* f = F(dialog);
    // The values differ from the defaults, and the offsets set with spinBox_offset are multiples
    // of 10, so none is altered by the dialog before it is saved.
    f->slider_gaussianPrefilter->setValue(12);
    f->spinBox_offset->setValue(-2500);
    f->slider_level->setValue(130);
    f->spinBox_szFine->setValue(5);
    f->spinBox_sharp1->setValue(150);
    f->spinBox_szLarge->setValue(14);
    f->spinBox_sharp2->setValue(9);
    f->radioButton_noise_3->setChecked(true);
    f->spinBox_noiseReduce->setValue(4);
    f->doubleSpinBox_psf->setValue(2.4);
    f->slider_noiseFactor->setValue(72);
    f->spinBox_offsetR->setValue(1024);
    f->doubleSpinBox_gainG->setValue(1.2);
    f->doubleSpinBox_gammaB->setValue(0.86);
    f->slider_channelA->setValue(-5);
    f->slider_colorPrefilter->setValue(30);
    f->slider_gamma->setValue(140);
    f->doublespinBox_dxRed->setValue(1.5);
    f->doublespinBox_dyBlue->setValue(-2.0);
    Settle();
    // Taken from the controls after settling, not from the numbers above, so it holds what the
    // dialog really accepted.
    const QVariantList saved = dialog->ParamsFromControls().toValues();
    const QString path = folder.file(QStringLiteral("mine.qw1"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(f->pushButton_saveParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Wavelets-Deconvolution parameters saved"));

    QTest::mouseClick(f->pushButton_ResetWavelets, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK  --->  Reset done !"));
    EXPECT_EQ(f->spinBox_sharp1->value(), 80);
    EXPECT_EQ(f->spinBox_szLarge->value(), 12);
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    // Without this, a reset that did nothing would let the comparison after loading pass by
    // itself.
    EXPECT_NE(dialog->ParamsFromControls().toValues(), saved);

    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(f->pushButton_loadParameters, Qt::LeftButton); }));
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), saved);
    // The two sliders are checked as well as the list, to show that they follow the spin boxes
    // when a file is loaded.
    EXPECT_EQ(f->horizontalSlider_HF->value(), 150);
    EXPECT_EQ(f->horizontalSlider_szFine->value(), 5);
    EXPECT_EQ(f->label_paramFile->text(), QStringLiteral("mine.qw1"));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());

    // 1.14 in a file gives the slider 114, and the gain used is 1.14.
    WaveletsParams gain;
    // In double arithmetic 1.14 * 100 comes out slightly below 114, so cutting the fraction would
    // put the slider at 113. The value has to be rounded, and the image must still be computed
    // with 1.14.
    gain.spinbox_gain = 1.14;
    const QString gainPath = folder.file(QStringLiteral("gain.qw1"));
    ASSERT_TRUE(ParametersRecord_Save(gainPath, gain));
    ASSERT_TRUE(RunWith({ChooseFile(gainPath)}, [&] { QTest::mouseClick(f->pushButton_loadParameters, Qt::LeftButton); }));
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_level->value(), 1.14);
    EXPECT_EQ(f->slider_level->value(), 114);
    WaveletsChainValues v;
    v.gain = 1.14;
    // The rest of the file holds defaults, so the expected values name just the gain and the
    // Wiener switch.
    v.wiener = true;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Chain(dialog, v)));

    // A file of 32 values is refused and changes nothing.
    const QByteArray text = TestFile_Read(gainPath);
    // Made from the valid gain file by removing its last entry, so the missing value is the sole
    // reason for the refusal.
    const QString shortPath = folder.file(QStringLiteral("short.qw1"));
    ASSERT_TRUE(TestFile_Write(shortPath, text.left(text.lastIndexOf("dyblue="))));
    // Taken just before the attempt, because a loader that filled the controls while reading would
    // have changed some of them before it met the missing value.
    const QVariantList before = dialog->ParamsFromControls().toValues();
    ASSERT_TRUE(RunWith({ChooseFile(shortPath)}, [&] { QTest::mouseClick(f->pushButton_loadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Wavelet-Deconvolution parameters not loaded !"));
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), before);
    Cancel(dialog);
}

// ---------------------------------------------------------------------------
// 8-bit images, Open File, SaveAs

TEST_F(WaveletsTest, EightBitImageIsWorkedAs16AndComesBackExactly)
{
    const cv::Mat colour = WaveletsColour8();
    ASSERT_TRUE(LoadImage(colour, QStringLiteral("c.png")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    cv::Mat wide;
    // The factor 257 maps 0 to 0 and 255 to 65535, so the full range is used and each 8-bit value
    // has one 16-bit value to return from. That is why the image can come back exactly after
    // Cancel.
    colour.convertTo(wide, CV_16U, 257.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), wide));
    EXPECT_TRUE(dialog->Session()->inputWas8Bits);
    // Changes the image before Cancel, so the original that comes back is not simply the untouched
    // widened one. The size 3 is also what the next opening finds in the last parameters.
    F(dialog)->spinBox_szFine->setValue(3);
    Settle();
    Cancel(dialog);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), colour));
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :   Conversion back  16 --> 8 bits "));

    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(F(dialog)->pushButton_Ok->isEnabled());  // the last parameters computed at once
    // Cloned before Ok, so that the comparison below shows whether Ok kept the result pixel for
    // pixel.
    const cv::Mat result = Current().clone();
    QPointer<Wavelets> guard(dialog);
    QTest::mouseClick(F(dialog)->pushButton_Ok, Qt::LeftButton);
    ASSERT_TRUE(Closed(guard));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :   Wavelets done !")));
    // Ok keeps the 16 bits, while Cancel goes back to 8. The undo step must therefore restore the
    // depth too, not just the picture.
    EXPECT_EQ(Current().type(), CV_16UC3);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    QTest::mouseClick(window->Form()->pushButton_undo, Qt::LeftButton);
    EXPECT_EQ(Current().type(), CV_8UC3);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), colour));
}

TEST_F(WaveletsTest, OpenFileReplacesTheImageOnlyWhenTheFileReads)
{
    const cv::Mat grey = WaveletsGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Has the name of an image but no image inside, so the file can be chosen and the failure
    // comes while reading it.
    const QString broken = folder.file(QStringLiteral("broken.png"));
    ASSERT_TRUE(TestFile_Write(broken, "no image"));
    ASSERT_TRUE(RunWith({ChooseFile(broken)}, [&] { QTest::mouseClick(F(dialog)->pushButton_loadFile, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  loading %1").arg(broken));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    // The session's own copy matters as much as the shown image: later computations and Cancel
    // start from it.
    EXPECT_TRUE(Calculate::Mat_IsEqual(dialog->Session()->initialImage, grey));

    // Differs from the first image in size, depth and channels, so everything the dialog keeps
    // about its image has to be renewed.
    const cv::Mat colour = WaveletsColour8(120, 90);
    const QString path = folder.file(QStringLiteral("other.png"));
    ASSERT_TRUE(SaveMatToFile(colour, path, 1));
    // Set on the old image; the settings must survive the change of file and be applied to the new
    // one.
    F(dialog)->spinBox_szFine->setValue(2);
    Settle();
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(dialog)->pushButton_loadFile, Qt::LeftButton); }));
    EXPECT_EQ(window->GetOpenedStream()->fileName, path);
    EXPECT_TRUE(dialog->Session()->inputWas8Bits);
    EXPECT_TRUE(F(dialog)->tabWidget->isTabEnabled(1));
    // Loading a file from inside the dialog must not release the main window, because the dialog
    // is still open.
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // Whole-image mode computes the new image at once.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Chain(dialog, Fine(80, 2))));
    Cancel(dialog);
    // Cancel now returns to the file loaded last, in its own 8 bits, not to the grey image the
    // dialog was opened on. No undo step may be left for either.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), colour));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(WaveletsTest, SaveAsWritesACopyAndAForeignCloseIsACancel)
{
    const cv::Mat grey = WaveletsGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    F(dialog)->spinBox_szFine->setValue(1);
    Settle();
    const QString copy = folder.file(QStringLiteral("copy.tif"));
    ASSERT_TRUE(RunWith({ChooseFile(copy)}, [&] { QTest::mouseClick(F(dialog)->pushButton_SaveAs, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("File saved :  %1").arg(copy));
    cv::Mat saved;
    // Read back from the disk, so the comparison covers the written file and not just the log
    // line. The copy must hold the same 16-bit pixels as the viewer.
    ASSERT_TRUE(GetMatFromOneFileFromDisk(saved, copy, 1, 1.0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(saved, Current()));
    // Saving a copy is no decision about the image: the dialog stays open and its result can still
    // be dropped.
    EXPECT_TRUE(dialog->isVisible());

    QPointer<Wavelets> guard(dialog);
    // The window has to be on screen before a close can come from the window manager.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    CloseFromWindowManager(dialog);
    ASSERT_TRUE(Closed(guard));
    // Closing from outside must do the whole work of Cancel: the initial image is back, no undo
    // step is left and the menus are unlocked. A dialog that merely disappeared would leave the
    // main window locked.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

// ---------------------------------------------------------------------------
// Live recomputation

TEST_F(WaveletsTest, TwentyKeyPressesGiveOneDisplayUpdate)
{
    ASSERT_TRUE(LoadImage(WaveletsGrey16(), QStringLiteral("g.tif")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Switches the fine layer on first; with size 0 a change of strength would not alter the
    // image.
    F(dialog)->spinBox_szFine->setValue(1);
    Settle();
    QSignalSpy displays(window.data(), &MainWindow::signalViewerDisplayUpdated);
    // The keys are posted, not sent, so all twenty are waiting before the first is handled, as in
    // a fast burst. The event queue takes ownership of the events and deletes them. Each key moves
    // the slider by one, from 80 to 100.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::postEvent(F(dialog)->horizontalSlider_HF,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
    Settle();
    // One update is not enough by itself: the checks below show that no key was lost and that the
    // run used the final strength, not the first one of the burst.
    EXPECT_EQ(displays.count(), 1);
    EXPECT_EQ(F(dialog)->spinBox_sharp1->value(), 100);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Chain(dialog, Fine(100, 1))));
    Cancel(dialog);
}

// ---------------------------------------------------------------------------
// What is drawn

TEST_F(WaveletsTest, X11_CaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // Sets the look of the application before the dialog is built, since the room a caption needs
    // depends on its font.
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(WaveletsColour8(), QStringLiteral("c.png")));
    Wavelets* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(dialog, 3, &walked);
    // Makes sure that the walk really went through the form; an empty list of overflows would also
    // come from a walk that found no captions.
    EXPECT_GT(walked, 100);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
    // Pictures are saved just when the variable names a folder. The results of save are not
    // checked, so a folder that doesn't exist gives no pictures and no failure. The dialog shows
    // its first page until the index is changed for the second picture.
    if (!qEnvironmentVariableIsEmpty("VMQ_GRAB_DIR")) {
        const QString dir = qEnvironmentVariable("VMQ_GRAB_DIR");
        dialog->grab().save(dir + QStringLiteral("/wavelets_main.png"));
        F(dialog)->tabWidget->setCurrentIndex(1);
        dialog->grab().save(dir + QStringLiteral("/wavelets_colour.png"));
    }
    Cancel(dialog);
}

}  // namespace
