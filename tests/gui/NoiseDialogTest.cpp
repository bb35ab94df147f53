// The noise reduction dialog through its action and its form: the refusal,
// the computation against the library with the dialog's mapped arguments,
// the presets, the neutral state, ".qn1" files, 8-bit images and region mode.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <functional>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Noise.h"
#include "dialogs/DialogNoise.h"
#include "dialogs/ImageDialogSession.h"
#include "io/NoiseFilterParams.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/UndoRedoHistory.h"
#include "support/TestFiles.h"
#include "ui_DialogNoise.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Sums a ramp, a checkerboard of 7 by 5 pixel tiles worth 14000 and a repeatable ripple below 900,
// so smoothing and sharpening both have something to change. At the default size the largest
// possible sum is 38629. At 1080 columns the ramp alone passes 65535 from x = 505 on (5000 + 120 *
// 505 = 65600), and saturate_cast holds those pixels at 65535 instead of letting them wrap.
cv::Mat Grey16(int cols = 120, int rows = 90)
{
    cv::Mat image(rows, cols, CV_16UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<ushort>(y, x) = cv::saturate_cast<ushort>(5000 + 120 * x + 50 * y +
                                                                (((x / 7) + (y / 5)) % 2) * 14000 + (x * 37 + y * 11) % 900);
    return image;
}

// Draws in 8 bits and widens only for CV_16UC3; any other type gets the 8-bit picture. The factor
// 257 maps 0..255 exactly onto 0..65535 (255 * 257 = 65535, 200 becomes 51400), so dividing by 257
// later gives the same 8-bit values back.
cv::Mat Colour(int type, int cols = 96, int rows = 72)
{
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 + (x % 50) * 3), uchar(30 + (y * 7 + x) % 180),
                                                   uchar(((x / 10 + y / 10) % 2) * 150 + 50));
    if (type == CV_16UC3)
        image.convertTo(image, CV_16U, 257.0);
    return image;
}

// The library's arguments, as written by hand from the dialog's rules.
struct Args {
    // The defaults are the neutral state of the dialog, so a test fills in only what it changes. A
    // median of 1 means no median step at all, as NoiseExpected() skips it.
    int median = 1;
    double sigma = 0.0, noise = 0.0;
    int mode = 1;
    int offset = 0;
    // A radius of 0.75 belongs to the second radius button, the one checked when the dialog opens,
    // and a gain of 1.0 to the slider value 100.
    double gain = 1.0, colour = 0.0, strength = 0.0, radius = 0.75;
};

// Computes the reference picture straight from the library, without the dialog. The median runs
// first and its output feeds the noise reduction. With whole set it calls ReduceNoise, the
// counterpart of a full computation; without it ReduceNoise_2, which the region test compares with
// the rectangle. The single colour value is passed twice. Failures are reported with EXPECT
// because the fatal assertions cannot be used in a function that returns a value.
cv::Mat NoiseExpected(const cv::Mat& source, const Args& a, bool whole = true)
{
    cv::Mat input;  // a new image: the median must not write into source
    if (a.median > 1)
        EXPECT_TRUE(Calculate::NoisePrefilter_Median(source, input, a.median));
    else
        input = source;
    cv::Mat out;
    const bool ok = whole ? Calculate::ReduceNoise(input, out, a.sigma, a.noise, a.mode, a.offset, a.gain, a.colour,
                                                   a.colour, a.strength, a.radius)
                          : Calculate::ReduceNoise_2(input, out, a.sigma, a.noise, a.mode, a.offset, a.gain, a.colour,
                                                     a.colour, a.strength, a.radius);
    EXPECT_TRUE(ok);
    return out;
}

class NoiseTest : public PanelTest
{
protected:
    // Triggers the action and returns the dialog that was not there before, or null when the
    // action refused. The list is taken first because a dialog closed earlier may still be a child
    // of the window, hidden and waiting for deletion, and must not be mistaken for the new one.
    DialogNoise* Open()
    {
        const QList<DialogNoise*> before = window->findChildren<DialogNoise*>();
        window->Form()->actionAdaptative->trigger();
        for (DialogNoise* dialog : window->findChildren<DialogNoise*>())
            if (!before.contains(dialog))
                return dialog;
        return nullptr;
    }
    static Ui::DialogNoise* F(DialogNoise* dialog) { return dialog->Form(); }
    // Accepts either a deleted or a hidden dialog. The null test has to come first, since the
    // dialog can be destroyed while qWaitFor runs the event loop.
    static bool Closed(QPointer<DialogNoise> dialog)
    {
        return QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); });
    }
    // The guard is set up before the click because the click may end in the deletion of the dialog
    // and of the button with it. Callers must not use the dialog pointer after this returns.
    void Finish(DialogNoise* dialog, QPushButton* button)
    {
        QPointer<DialogNoise> guard(dialog);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(Closed(guard));
    }
    // Lists the buttons in order, so the radius number r of a parameter row is found at index r -
    // 1.
    static QList<QRadioButton*> Radius(Ui::DialogNoise* f)
    {
        return {f->radioButton_r1, f->radioButton_r2, f->radioButton_r3, f->radioButton_r4,
                f->radioButton_r5, f->radioButton_r6, f->radioButton_r7, f->radioButton_r8};
    }
};

TEST_F(NoiseTest, RefusedWithAVideoAndOpensLockedOnOneFile)
{
    // A stream is loaded first, so the action has to refuse: no new dialog appears and the last
    // log line tells why.
    ASSERT_TRUE(LoadStream(4, 40, 30));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  load a single file or close Video mode !"));

    const cv::Mat grey = Grey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    // Opens from the toolbar button instead of through Open(), which covers the second way in.
    // Finding exactly one dialog also shows that the refused attempt left none behind.
    QTest::mouseClick(window->Form()->toolButton_noise, Qt::LeftButton);
    const QList<DialogNoise*> opened = window->findChildren<DialogNoise*>();
    ASSERT_EQ(opened.size(), 1);
    DialogNoise* dialog = opened.first();
    Ui::DialogNoise* f = F(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reduce Noise and Sharpen images "));
    EXPECT_EQ(dialog->size(), QSize(392, 558));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f->pushButton_DoAll->isHidden());
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_Reset->isEnabled());
    EXPECT_FALSE(f->checkBox_preview->isEnabled());
    EXPECT_TRUE(f->checkBox_preview->isChecked());
    EXPECT_FALSE(f->checkBox_16bitsOutput->isEnabled());
    EXPECT_FALSE(f->groupBox_colorNoise->isEnabled());
    EXPECT_TRUE(f->radioButton_r2->isChecked());
    EXPECT_EQ(f->horizontalSlider_Strength->maximum(), 30);
    EXPECT_EQ(f->spinBox_offset->minimum(), -2000);
    EXPECT_EQ(f->spinBox_offset->maximum(), 25000);
    EXPECT_EQ(window->GetScene()->drawingMode, 0);
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // Checks the even action numbers from 0 to 12: 0, 2, 8, 10 and 12 stay enabled while the
    // dialog is up, 4 and 6 do not. The number is printed on failure, as the loop would otherwise
    // hide which one differed.
    for (int action = 0; action <= 12; action += 2)
        EXPECT_EQ(window->MenuBar_ContextualActionTestIfEnabled(action),
                  action == 0 || action == 2 || action == 8 || action == 10 || action == 12)
            << action;
    EXPECT_EQ(LogLines().first(), QStringLiteral("REDUCE NOISE & SHARPEN IMAGES :  DeepSky, Planets...."));
    EXPECT_EQ(LogLines().last(), QStringLiteral("5 :  CLEAN COLOR NOISE..."));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));  // nothing computed yet
    // A plain QDialog is rejected by Escape. This one has to stay open, so the way out used here
    // is Cancel, after which the file menu is usable again.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    Finish(dialog, f->pushButton_Cancel);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

// One row per rule of the mapping from the controls to the library.
struct MappingCase {
    // The name is printed with each check of the row, since all rows share one test body.
    const char* name;
    std::function<void(Ui::DialogNoise*)> set;
    Args args;
};

// Starts from the neutral Args and lets the caller edit it, so a row states just the arguments
// that its controls are meant to change.
Args With(std::function<void(Args&)> change)
{
    Args a;
    change(a);
    return a;
}

// The expected numbers follow three rules. A prefilter step above 0 gives sigma 0.3 + step / 10,
// so 1 gives 0.4 and 30 gives 3.3. A strength step gives (step / 5) squared, so 10 gives 4 and 25
// gives 25. The radius goes by a table: buttons 1, 2, 3, 4 and 8 stand for 0.5, 0.75, 1.1, 1.5 and
// 6.0.
const MappingCase kMapping[] = {
    {"prefilter 1 gives sigma 0.4", [](Ui::DialogNoise* f) { f->horizontalSlider_Prefilter->setValue(1); },
     With([](Args& a) { a.sigma = 0.4; })},
    {"prefilter 30 gives sigma 3.3", [](Ui::DialogNoise* f) { f->horizontalSlider_Prefilter->setValue(30); },
     With([](Args& a) { a.sigma = 3.3; })},
    {"strength 10 gives 4", [](Ui::DialogNoise* f) { f->horizontalSlider_Strength->setValue(10); },
     With([](Args& a) { a.strength = 4.0; })},
    {"strength 25 gives 25", [](Ui::DialogNoise* f) { f->horizontalSlider_Strength->setValue(25); },
     With([](Args& a) { a.strength = 25.0; })},
    {"strength 30 gives 36, radius 8 pix gives 6.0",
     [](Ui::DialogNoise* f) {
         // Step 30 gives (30 / 5) squared = 36. The radius counts only together with a strength,
         // so the row has to set both.
         f->horizontalSlider_Strength->setValue(30);
         QTest::mouseClick(f->radioButton_r8, Qt::LeftButton);
     },
     With([](Args& a) { a.strength = 36.0; a.radius = 6.0; })},
    {"radius 1 gives 0.5",
     [](Ui::DialogNoise* f) {
         // With a strength of 0 the dialog shows the initial image whatever the radius is, and the
         // row would prove nothing. Step 5 is the simplest companion: (5 / 5) squared = 1.
         f->horizontalSlider_Strength->setValue(5);
         QTest::mouseClick(f->radioButton_r1, Qt::LeftButton);
     },
     With([](Args& a) { a.strength = 1.0; a.radius = 0.5; })},
    {"radius 4 gives 1.5",
     [](Ui::DialogNoise* f) {
         f->horizontalSlider_Strength->setValue(5);
         QTest::mouseClick(f->radioButton_r4, Qt::LeftButton);
     },
     With([](Args& a) { a.strength = 1.0; a.radius = 1.5; })},
    {"noise 7 in High mode",
     [](Ui::DialogNoise* f) {
         // The mode on its own leaves the settings neutral, so a noise value is needed for the
         // High button to show in the result.
         f->horizontalSlider_Noise->setValue(7);
         QTest::mouseClick(f->radioButton_N2, Qt::LeftButton);
     },
     With([](Args& a) { a.noise = 7.0; a.mode = 2; })},
    {"offset 2500 is passed negated", [](Ui::DialogNoise* f) { f->spinBox_offset->setValue(2500); },
     With([](Args& a) { a.offset = -2500; })},
    {"gain 1.01 is passed", [](Ui::DialogNoise* f) { f->doubleSpinBox_gain->setValue(1.01); },
     With([](Args& a) { a.gain = 1.01; })},
    {"gain 0.99 is passed", [](Ui::DialogNoise* f) { f->doubleSpinBox_gain->setValue(0.99); },
     With([](Args& a) { a.gain = 0.99; })},
    {"median 3 goes through the median prefilter", [](Ui::DialogNoise* f) { f->horizontalSlider_median->setValue(3); },
     With([](Args& a) { a.median = 3; })},
    {"median 6 with noise 2",
     [](Ui::DialogNoise* f) {
         // Combines both stages: the reference is first filtered with a median of 6 and then
         // reduced with noise 2, so the order of the two matters here.
         f->horizontalSlider_median->setValue(6);
         f->horizontalSlider_Noise->setValue(2);
     },
     With([](Args& a) { a.median = 6; a.noise = 2.0; })},
    {"an unticked prefilter box is sigma 0",
     [](Ui::DialogNoise* f) {
         // Step 12 would give sigma 1.5 if the box were ignored. The noise of 3 keeps the settings
         // away from neutral, because the test also expects Ok and Reset to be enabled.
         f->horizontalSlider_Prefilter->setValue(12);
         QTest::mouseClick(f->checkBox_prefilter, Qt::LeftButton);
         f->horizontalSlider_Noise->setValue(3);
     },
     With([](Args& a) { a.noise = 3.0; })},
};

TEST_F(NoiseTest, ControlsReachTheLibraryWithTheMappedArguments)
{
    const cv::Mat grey = Grey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    for (const MappingCase& c : kMapping) {
        // Each row gets a new dialog, so no control keeps a value from the row before. A failed
        // open ends the whole test, as the lines below need the pointer.
        DialogNoise* dialog = Open();
        ASSERT_NE(dialog, nullptr) << c.name;
        c.set(F(dialog));
        // The sliders and spin boxes were moved from code, and the picture is read only once
        // Settle() has returned.
        Settle();
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), NoiseExpected(grey, c.args))) << c.name;
        EXPECT_TRUE(F(dialog)->pushButton_Ok->isEnabled()) << c.name;
        EXPECT_TRUE(F(dialog)->pushButton_Reset->isEnabled()) << c.name;
        Finish(dialog, F(dialog)->pushButton_Cancel);
        // Cancel has to bring back the loaded image exactly. The next row depends on it, because
        // its reference is computed from the same grey image.
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey)) << c.name;
    }
}

TEST_F(NoiseTest, OffsetAndGainPairsFollowEachOtherRounded)
{
    ASSERT_TRUE(LoadImage(Grey16(), QStringLiteral("g.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogNoise* f = F(dialog);
    f->spinBox_offset->setValue(2500);
    Settle();
    EXPECT_EQ(f->horizontalSlider_offset->value(), 2500);
    // The value 1.14 shows whether the conversion rounds: in double precision 1.14 * 100 is
    // slightly below 114, so cutting off the fraction would give 113 on the slider and in the
    // parameters.
    f->doubleSpinBox_gain->setValue(1.14);
    Settle();
    EXPECT_EQ(f->horizontalSlider_gain->value(), 114);
    EXPECT_EQ(dialog->ParamsFromControls().gain, 114);
    // Goes the other way, from slider to spin box: 57 / 100 = 0.57. The box is coloured green
    // while the gain differs from its neutral 100, and grey again after the button below puts it
    // back.
    f->horizontalSlider_gain->setValue(57);
    Settle();
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gain->value(), 0.57);
    EXPECT_EQ(f->groupBox_gain->styleSheet(), QStringLiteral("background-color: rgb(200, 220, 200)"));
    QTest::mouseClick(f->pushButton_gain, Qt::LeftButton);
    QTest::mouseClick(f->pushButton_offset, Qt::LeftButton);
    Settle();
    EXPECT_EQ(f->horizontalSlider_gain->value(), 100);
    EXPECT_EQ(f->spinBox_offset->value(), 0);
    EXPECT_EQ(f->groupBox_gain->styleSheet(), QStringLiteral("background-color: rgb(215, 215, 215)"));
    // Back to neutral: the initial image, Ok and Reset off.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), dialog->Session()->initialImage));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    Finish(dialog, f->pushButton_Cancel);
}

// Each preset sets its row and computes once: sigma, noise, mode, colour,
// strength and radius as the dialog derives them.
struct PresetCase {
    // Counts from 1 like the button names, so the test subtracts 1 for its array.
    int button;  // 1 to 8
    NoiseFilterParams row;
    Args args;
};

// Takes the values already derived for the library. Median, offset and gain are left at the Args
// defaults, which fits every row of kPresets, where they are 1, 0 and 100.
Args PresetArgs(double sigma, double noise, int mode, double colour, double strength, double radius)
{
    Args a;
    a.sigma = sigma;
    a.noise = noise;
    a.mode = mode;
    a.colour = colour;
    a.strength = strength;
    a.radius = radius;
    return a;
}

// The row values come in the order of the parameter file: median, prefilter step, mode, noise,
// offset, gain, colour, radius, strength. Preset 3 reads prefilter step 2, so sigma 0.3 + 0.2 =
// 0.5; radius button 1, so 0.5; strength step 13, so (13 / 5) squared = 6.76.
const PresetCase kPresets[] = {
    {1, {1, 3, 1, 4, 0, 100, 2, 2, 6}, PresetArgs(0.6, 4, 1, 2, 1.44, 0.75)},
    {2, {1, 3, 1, 7, 0, 100, 2, 1, 10}, PresetArgs(0.6, 7, 1, 2, 4.0, 0.5)},
    {3, {1, 2, 2, 4, 0, 100, 2, 1, 13}, PresetArgs(0.5, 4, 2, 2, 6.76, 0.5)},
    {4, {1, 2, 2, 6, 0, 100, 2, 1, 13}, PresetArgs(0.5, 6, 2, 2, 6.76, 0.5)},
    {5, {1, 2, 2, 8, 0, 100, 2, 2, 10}, PresetArgs(0.5, 8, 2, 2, 4.0, 0.75)},
    {6, {1, 2, 2, 9, 0, 100, 2, 3, 6}, PresetArgs(0.5, 9, 2, 2, 1.44, 1.1)},
    {7, {1, 4, 1, 16, 0, 100, 2, 2, 4}, PresetArgs(0.7, 16, 1, 2, 0.64, 0.75)},
    {8, {1, 4, 2, 12, 0, 100, 3, 2, 3}, PresetArgs(0.7, 12, 2, 3, 0.36, 0.75)},
};

TEST_F(NoiseTest, EveryPresetSetsItsRowAndComputes)
{
    const cv::Mat colour = Colour(CV_16UC3);
    ASSERT_TRUE(LoadImage(colour, QStringLiteral("c.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogNoise* f = F(dialog);
    QPushButton* const buttons[8] = {f->pushButton_preset1, f->pushButton_preset2, f->pushButton_preset3,
                                     f->pushButton_preset4, f->pushButton_preset5, f->pushButton_preset6,
                                     f->pushButton_preset7, f->pushButton_preset8};
    // All presets are clicked in one dialog, and each result is compared with a computation from
    // the loaded image. A preset therefore must start from the initial image and not from the
    // result of the one before.
    for (const PresetCase& c : kPresets) {
        QTest::mouseClick(buttons[c.button - 1], Qt::LeftButton);
        EXPECT_EQ(dialog->ParamsFromControls().toValues(), c.row.toValues()) << c.button;
        EXPECT_TRUE(Radius(f)[c.row.radius - 1]->isChecked()) << c.button;
        // Read directly after the click without Settle(), so a preset has to finish its
        // computation within the click.
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), NoiseExpected(colour, c.args))) << c.button;
        EXPECT_TRUE(f->pushButton_Ok->isEnabled()) << c.button;
    }
    Finish(dialog, f->pushButton_Cancel);
}

TEST_F(NoiseTest, APresetOnAGreyImagePassesTheDisabledColourValue)
{
    const cv::Mat grey = Grey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(F(dialog)->pushButton_preset8, Qt::LeftButton);
    // On a grey image the colour slider is disabled, yet the preset still writes 3 into it and
    // that value goes to the library. The reference uses the unchanged arguments of preset 8,
    // found at index 7, including the colour of 3.
    EXPECT_FALSE(F(dialog)->horizontalSlider_A->isEnabled());
    EXPECT_EQ(F(dialog)->horizontalSlider_A->value(), 3);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), NoiseExpected(grey, kPresets[7].args)));
    Finish(dialog, F(dialog)->pushButton_Cancel);
}

TEST_F(NoiseTest, NeutralSettingsShowTheInitialImageWhateverModeAndRadius)
{
    const cv::Mat grey = Grey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogNoise* f = F(dialog);
    // Leaves the neutral state first. Without the two assertions below, the final comparison with
    // the grey image would also pass if nothing had ever been computed.
    f->horizontalSlider_Noise->setValue(5);
    Settle();
    ASSERT_TRUE(f->pushButton_Ok->isEnabled());
    ASSERT_FALSE(Calculate::Mat_IsEqual(Current(), grey));
    f->horizontalSlider_Noise->setValue(0);
    QTest::mouseClick(f->radioButton_N2, Qt::LeftButton);
    QTest::mouseClick(f->radioButton_r6, Qt::LeftButton);
    f->horizontalSlider_Strength->setValue(20);
    QTest::mouseClick(f->checkBox_reduceblur, Qt::LeftButton);  // strength 0 whatever the slider
    Settle();
    // Unticking the box locks the strength slider and the radius buttons. Slider step 20 would
    // otherwise mean (20 / 5) squared = 16.
    EXPECT_FALSE(f->horizontalSlider_Strength->isEnabled());
    EXPECT_FALSE(f->radioButton_r1->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_Reset->isEnabled());
    // The preview box is locked but stays ticked, so the next change is shown without the user
    // having to tick it.
    EXPECT_FALSE(f->checkBox_preview->isEnabled());
    EXPECT_TRUE(f->checkBox_preview->isChecked());
    Finish(dialog, f->pushButton_Cancel);
    // Neither the computation nor Cancel may add a step to the history.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(NoiseTest, PreviewAndResetOfAWholeImageResult)
{
    const cv::Mat grey = Grey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogNoise* f = F(dialog);
    QTest::mouseClick(f->pushButton_preset3, Qt::LeftButton);
    // The copy is needed because a cv::Mat shares its pixels when assigned; a later write into the
    // current image would change the reference along with it.
    const cv::Mat result = Current().clone();
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    // With the preview off the screen shows the initial image, so Ok and Reset are locked until
    // the result is visible again.
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_Reset->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));  // only the display changes
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->pushButton_Reset->isEnabled());

    // Reset: every control at its default, the initial image, nothing on.
    QTest::mouseClick(f->checkBox_prefilter, Qt::LeftButton);
    Settle();
    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), NoiseFilterParams().toValues());
    // Checked apart from the values, because an unticked box and a slider at 0 both read as step 0
    // and the comparison above cannot tell them apart. The same goes for a box that is ticked but
    // leaves its slider locked.
    EXPECT_TRUE(f->checkBox_prefilter->isChecked());
    EXPECT_TRUE(f->horizontalSlider_Prefilter->isEnabled());
    // Preset 3 had selected mode 2, so Reset really has to move this button.
    EXPECT_TRUE(f->radioButton_N1->isChecked());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_Reset->isEnabled());
    EXPECT_FALSE(f->checkBox_preview->isEnabled());
    Settle();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));  // nothing computed afterwards
    Finish(dialog, f->pushButton_Cancel);
}

// ---------------------------------------------------------------------------
// Parameter files

TEST_F(NoiseTest, SavePRightAfterOpeningWritesTheNineDefaultLines)
{
    ASSERT_TRUE(LoadImage(Grey16(), QStringLiteral("g.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    const QString path = folder.file(QStringLiteral("mine.qn1"));
    // The file dialog is modal and holds up the click until it is answered, so the answer is
    // handed to RunWith together with the click.
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(dialog)->pushButton_SaveParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Noise parameters saved !"));
    // The header and nine lines are compared in order; empty parts are skipped so that a final
    // line break does not count. The gain is stored as a whole percentage, 100 for 1.0, and the
    // radius as the button number, not as the 0.75 passed to the library.
    EXPECT_EQ(QString::fromLatin1(TestFile_Read(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{"[noise_parameters]", "prefilterMedian=1", "prefilterGauss=0", "strength_noise=1", "noise=0",
                           "offset=0", "gain=100", "color_ab=0", "radius=2", "strength=0"}));
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { QTest::mouseClick(F(dialog)->pushButton_SaveParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Noise parameters not saved !"));
    Finish(dialog, F(dialog)->pushButton_Cancel);
}

TEST_F(NoiseTest, LoadPTicksTheBoxesClampsAndComputes)
{
    const cv::Mat grey = Grey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogNoise* f = F(dialog);
    // Saved with both boxes unticked: their steps are stored as 0.
    f->horizontalSlider_Prefilter->setValue(9);
    f->horizontalSlider_Strength->setValue(12);
    QTest::mouseClick(f->checkBox_prefilter, Qt::LeftButton);
    QTest::mouseClick(f->checkBox_reduceblur, Qt::LeftButton);
    f->horizontalSlider_Noise->setValue(6);
    f->doubleSpinBox_gain->setValue(1.14);
    Settle();
    const QString path = folder.file(QStringLiteral("off.qn1"));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(f->pushButton_SaveParameters, Qt::LeftButton); }));
    // Reads the file back independently of the dialog. The sliders were at 9 and 12 when their
    // boxes were unticked, and the file must hold 0 for both.
    NoiseFilterParams saved;
    ASSERT_TRUE(ParametersRecord_Load(path, saved));
    EXPECT_EQ(saved.prefilterGauss, 0);
    EXPECT_EQ(saved.strength, 0);
    EXPECT_EQ(saved.gain, 114);
    // Reset comes between saving and loading, so the noise of 6 and the gain of 1.14 found
    // afterwards can only come from the file.
    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(f->pushButton_LoadParameters, Qt::LeftButton); }));
    // Loading ticks both boxes even though the stored steps are 0. That leaves the sliders usable,
    // with the prefilter at 0 instead of the 9 it had before saving.
    EXPECT_TRUE(f->checkBox_prefilter->isChecked());
    EXPECT_TRUE(f->checkBox_reduceblur->isChecked());
    EXPECT_TRUE(f->horizontalSlider_Strength->isEnabled());
    EXPECT_EQ(f->horizontalSlider_Prefilter->value(), 0);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gain->value(), 1.14);
    EXPECT_EQ(LogLines().last(), QStringLiteral("OK :  Parameters file loaded -->   off.qn1"));
    Args a;
    a.noise = 6;
    a.gain = 1.14;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), NoiseExpected(grey, a)));

    // Values outside the controls are clamped; radius 9 and mode 3 leave
    // their buttons alone.
    const QString odd = folder.file(QStringLiteral("odd.qn1"));
    // Several values are out of range: median 0 becomes 1, noise 40 becomes 25, offset 30000
    // becomes 25000 and gain 500 becomes 200, which the spin box shows as 2.0.
    ASSERT_TRUE(TestFile_Write(odd, "[noise_parameters]\nprefilterMedian=0\nprefilterGauss=0\nstrength_noise=3\n"
                                    "noise=40\noffset=30000\ngain=500\ncolor_ab=2\nradius=9\nstrength=3\n"));
    // Picks a radius and a mode that are not the defaults. Otherwise, buttons left alone would
    // look the same as buttons put back to r2 and N1.
    QTest::mouseClick(f->radioButton_r5, Qt::LeftButton);
    QTest::mouseClick(f->radioButton_N2, Qt::LeftButton);
    Settle();
    ASSERT_TRUE(RunWith({ChooseFile(odd)}, [&] { QTest::mouseClick(f->pushButton_LoadParameters, Qt::LeftButton); }));
    EXPECT_EQ(f->horizontalSlider_median->value(), 1);
    EXPECT_EQ(f->horizontalSlider_Prefilter->value(), 0);
    EXPECT_EQ(f->horizontalSlider_Noise->value(), 25);
    EXPECT_EQ(f->spinBox_offset->value(), 25000);
    EXPECT_EQ(f->horizontalSlider_gain->value(), 200);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gain->value(), 2.0);
    EXPECT_TRUE(f->radioButton_r5->isChecked());
    EXPECT_TRUE(f->radioButton_N2->isChecked());

    // A short file, or a real where an integer belongs, changes nothing.
    const QVariantList before = dialog->ParamsFromControls().toValues();
    const QString shortFile = folder.file(QStringLiteral("short.qn1"));
    // Holds two of the nine values, both different from what the controls show now. If the dialog
    // applied them before noticing the missing ones, the comparison with the earlier values would
    // fail.
    ASSERT_TRUE(TestFile_Write(shortFile, "[noise_parameters]\nprefilterMedian=3\nprefilterGauss=1\n"));
    ASSERT_TRUE(RunWith({ChooseFile(shortFile)}, [&] { QTest::mouseClick(f->pushButton_LoadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("No Noise Filter parameters loaded !"));
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), before);
    // Changes one value of the file that loaded a moment ago, so the real number is the only
    // reason for the refusal.
    QByteArray real = TestFile_Read(odd);
    ASSERT_TRUE(TestFile_Write(odd, real.replace("prefilterGauss=0", "prefilterGauss=1.5")));
    ASSERT_TRUE(RunWith({ChooseFile(odd)}, [&] { QTest::mouseClick(f->pushButton_LoadParameters, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("No Noise Filter parameters loaded !"));
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), before);
    // Calls the function directly with 8 and the full default list; the 8 alone makes it return
    // false.
    EXPECT_FALSE(dialog->Noise_ParametersFromFile_Apply(8, NoiseFilterParams().toValues()));
    Finish(dialog, f->pushButton_Cancel);
}

// ---------------------------------------------------------------------------
// 8-bit images

TEST_F(NoiseTest, EightBitInputOkWithAndWithoutSixteenBitsAndCancelIsExact)
{
    const cv::Mat colour = Colour(CV_8UC3);
    ASSERT_TRUE(LoadImage(colour, QStringLiteral("c.png")));
    cv::Mat wide;
    // The dialog works on 8-bit images in 16 bits, multiplied by 257, so the reference has to
    // start from the same widened picture and not from the 8-bit one.
    colour.convertTo(wide, CV_16U, 257.0);
    Args a;
    a.noise = 5;
    a.colour = 4;
    const cv::Mat expected = NoiseExpected(wide, a);

    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), wide));
    EXPECT_TRUE(F(dialog)->checkBox_16bitsOutput->isEnabled());
    EXPECT_TRUE(F(dialog)->groupBox_colorNoise->isEnabled());
    F(dialog)->horizontalSlider_Noise->setValue(5);
    Settle();
    Finish(dialog, F(dialog)->pushButton_Cancel);
    // Cancel has to restore the type as well as the pixels: the image was held in 16 bits while
    // the dialog was open.
    EXPECT_EQ(Current().type(), CV_8UC3);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), colour));

    // Both rounds start from the same 8-bit image because each one ends with an undo. The 16-bit
    // box starts ticked, so only the second round has to click it.
    for (bool sixteen : {true, false}) {
        dialog = Open();
        ASSERT_NE(dialog, nullptr);
        F(dialog)->horizontalSlider_Noise->setValue(5);
        F(dialog)->horizontalSlider_A->setValue(4);
        if (!sixteen)
            QTest::mouseClick(F(dialog)->checkBox_16bitsOutput, Qt::LeftButton);
        Settle();
        Finish(dialog, F(dialog)->pushButton_Ok);
        EXPECT_EQ(LogLines().last(), sixteen ? QStringLiteral("---> OK :   Noise and Sharpen Filter done !")
                                             : QStringLiteral("---> OK :   Noise and Sharpen Filter done    ( 8 bits output )"));
        if (sixteen) {
            EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
        } else {
            // The 8-bit output is the 16-bit result divided by 257 and rounded by convertTo, not a
            // second computation in 8 bits.
            cv::Mat narrow;
            expected.convertTo(narrow, CV_8U, 1.0 / 257.0);
            EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), narrow));
        }
        EXPECT_GT(window->GetUndoRedoHistory()->GetCount(), 0);
        // One undo must lead back across the change of type, from 16 bits to the 8-bit original in
        // the first round.
        QTest::mouseClick(window->Form()->pushButton_undo, Qt::LeftButton);
        EXPECT_EQ(Current().type(), CV_8UC3) << sixteen;
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), colour)) << sixteen;
    }
}

// ---------------------------------------------------------------------------
// Region mode: 1080 x 1000 at 16 bits does not fit "RoiFactorX100" 60

TEST_F(NoiseTest, RegionModeWarnsComputesTheRectanglePreviewAndDoAll)
{
    const cv::Mat large = Grey16(1080, 1000);
    ASSERT_TRUE(LoadImage(large, QStringLiteral("l.tif")));
    // The low factor is needed only while the dialog opens, which is when it chooses region mode.
    // It is set back before the assertion, since a failed assertion leaves the test at once and
    // would otherwise leave 60 behind.
    SetRoiFactorX100(60);
    DialogNoise* dialog = Open();
    SetRoiFactorX100(100);
    ASSERT_NE(dialog, nullptr);
    Ui::DialogNoise* f = F(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reduce Noise and Sharpen images   ( use ROI )"));
    EXPECT_FALSE(f->pushButton_DoAll->isHidden());
    EXPECT_EQ(window->GetScene()->drawingMode, 7);

    QStringList seen;
    const bool warned = RunWith({[&](QWidget* box) {
                                    auto* message = qobject_cast<QMessageBox*>(box);
                                    // A fatal assertion is allowed here because the handler
                                    // returns nothing; it leaves only the handler, not the test.
                                    ASSERT_NE(message, nullptr);
                                    seen << message->windowTitle() << message->text();
                                    message->accept();
                                }},
                                [&] {
                                    f->horizontalSlider_Noise->setValue(4);
                                    Settle();
                                });
    EXPECT_TRUE(warned);
    EXPECT_EQ(seen, (QStringList{" User warning ", "Select an area (ROI) before adjustments !"}));
    // Without a rectangle the change ends in the warning and no pixel is computed.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));

    const cv::Rect roi(300, 200, 240, 180);
    // Sets the rectangle from code and then emits the signal that normally follows the user's
    // drawing. The noise slider still stands at 4 from the warned attempt, so the computation
    // starts without another change of a control.
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    Args a;
    a.noise = 4;
    // The reference is computed from the cut-out rectangle alone, using the region variant of the
    // library call.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), NoiseExpected(large(roi), a, false)));
    // Puts the original pixels back into the rectangle of a copy. If the copy then equals the
    // loaded image, nothing outside the rectangle was touched.
    cv::Mat outside = Current().clone();
    large(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, large));
    // Only part of the image is computed, so Ok stays locked and Do All is offered instead.
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->pushButton_DoAll->isEnabled());
    EXPECT_TRUE(f->pushButton_Reset->isEnabled());

    // Preview off and on again: Do All comes back, not Ok.
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_FALSE(f->pushButton_DoAll->isEnabled());
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_TRUE(f->pushButton_DoAll->isEnabled());
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());

    QTest::mouseClick(f->pushButton_DoAll, Qt::LeftButton);
    // Do All is compared with one computation over the full image, using the whole-image call, so
    // the earlier rectangle result must not be fed into it.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), NoiseExpected(large, a)));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_DoAll->isEnabled());
    // Doing the whole image once does not switch the session over: it remains in region mode,
    // which the next change relies on.
    EXPECT_FALSE(dialog->Session()->wholeImageMode);
    // The same off and on as before Do All, but now Ok has to come back, because the result covers
    // the whole image.
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());

    // A change after Do All works on the rectangle again and takes Ok away.
    f->horizontalSlider_Noise->setValue(6);
    Settle();
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    a.noise = 6;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), NoiseExpected(large(roi), a, false)));
    Finish(dialog, f->pushButton_Cancel);
    // Cancel has to undo the full Do All result too, not just the last rectangle.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));
    EXPECT_EQ(window->GetScene()->drawingMode, 0);
}

TEST_F(NoiseTest, AForeignCloseIsACancel)
{
    const cv::Mat grey = Grey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogNoise* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    F(dialog)->horizontalSlider_Noise->setValue(3);
    Settle();
    QPointer<DialogNoise> guard(dialog);
    // The dialog has to be on screen before a close request from the window manager can reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    CloseFromWindowManager(dialog);
    // Unlike Escape, this close is not refused. It has to end like Cancel, with the loaded image
    // back and no step in the history.
    ASSERT_TRUE(Closed(guard));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

}  // namespace
