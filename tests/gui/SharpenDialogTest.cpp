// The sharpen dialog through its action and its form: "LastParams.qs1", the
// computation against the library, the size mapping, grey images, region
// mode with SaveAs, ".qs1" files and the contour-selection mode.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest/QTest>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Sharpen.h"
#include "calculate/Calculate_SharpenChain.h"
#include "dialogs/DialogSharpen.h"
#include "dialogs/ImageDialogSession.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/SharpenParams.h"
#include "io/UndoRedoHistory.h"
#include "support/ExternalTools.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "ui_DialogSharpen.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// Exercises the sharpen dialog by setting its controls and comparing the displayed image, pixel
// for pixel, with what the calculation library gives for the same values. The fixture opens the
// dialog through a main-window slot, closes it through its own buttons and reads the file of last
// parameters that one opening leaves for the next. Synthetic images with known content make
// expected results reproducible. Changes made through controls are compared after Settle(), while
// a direct SharpenCalculate() or a click on the button for the whole image is checked at once.
cv::Mat SharpenGrey16(int cols = 120, int rows = 90)
{
    cv::Mat image(rows, cols, CV_16UC1);
    // A rising ramp, a checkerboard of 7 by 5 pixel fields and a fine texture of 0 to 899 give the
    // filter edges of several sizes. At the default size the largest possible sum is 38629; in the
    // 1080 x 1000 image the sum passes 65535 and is capped there, from column 505 on in every row.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<ushort>(y, x) = cv::saturate_cast<ushort>(5000 + 120 * x + 50 * y +
                                                                (((x / 7) + (y / 5)) % 2) * 14000 + (x * 37 + y * 11) % 900);
    return image;
}

// The three channels follow different patterns, so swapped channels or gains would show. Their
// ranges are 40 to 187, 30 to 209, and either 50 or 200, so no cast to uchar wraps around.
cv::Mat Colour8(int cols = 96, int rows = 72)
{
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(40 + (x % 50) * 3), uchar(30 + (y * 7 + x) % 180),
                                                   uchar(((x / 10 + y / 10) % 2) * 150 + 50));
    return image;
}

// Gives the expected image straight from the library, without the dialog. The call takes its
// values by position, in another order than the controls have in the dialog, so a change to that
// signature has to be followed here. EXPECT_TRUE is used because the ASSERT macros need a function
// that returns void.
cv::Mat Sharpened(const cv::Mat& source, const SharpenChainValues& v)
{
    cv::Mat out;
    EXPECT_TRUE(Calculate::SharpenOneImage(source, out, v.offset, v.noise, v.colourNoise, v.saturation, v.gain, v.gamma,
                                           v.strength, v.radius, v.gaussianPrefilter, v.gainRed, v.gainGreen,
                                           v.gainBlue));
    return out;
}

class SharpenTest : public PanelTest
{
protected:
    // Each test starts without last parameters.
    void SetUp() override
    {
        PanelTest::SetUp();
        // Tests in this class write this file, so a leftover would change the next test's starting
        // values. The result is ignored, as a missing file is fine.
        QFile::remove(LastParams());
    }
    // Compares the window's dialogs before and after the slot runs and returns the new one. A
    // closed dialog may still be a child of the window for a while, so simply taking the first
    // child could return an old one. The result is null if the slot opened nothing.
    DialogSharpen* Open(const char* slot = "SharpenOnly_triggered")
    {
        const QList<DialogSharpen*> before = window->findChildren<DialogSharpen*>();
        EXPECT_TRUE(QMetaObject::invokeMethod(window.data(), slot));
        for (DialogSharpen* dialog : window->findChildren<DialogSharpen*>())
            if (!before.contains(dialog))
                return dialog;
        return nullptr;
    }
    static Ui::DialogSharpen* F(DialogSharpen* dialog) { return dialog->Form(); }
    // Accepts both outcomes of a close, hidden or already deleted. The QPointer turns null on
    // deletion, which makes the second check possible without touching a dead object.
    static bool Closed(QPointer<DialogSharpen> dialog)
    {
        return QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); });
    }
    // The guard is created before the click, because the click may end the dialog's life. Callers
    // must not use their dialog pointer after this.
    void Finish(DialogSharpen* dialog, QPushButton* button)
    {
        QPointer<DialogSharpen> guard(dialog);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(Closed(guard));
    }
    QString LastParams() const { return ParametersFile_LastParamsPath(QStringLiteral("qs1")); }
    // Gain and gamma are stored in hundredths, so 100 means 1.00, while radius and the colour
    // gains are plain decimals. The spelling is that of the default file: "Save P" writes false
    // and 1 where this has 0 and 1.0, and both forms can be loaded.
    static QStringList DefaultFileLines()
    {
        return {"[sharpen_filter_parameters]", "offset=0", "gain=100", "gamma=100", "noisemode_coarse=0",
                "noisereduce_value=0", "colornoisereduce_value=0", "radius=1.0", "strength=0",
                "saturation=0", "gainred=1.0", "gaingreen=1.0", "gainblue=1.0"};
    }
    QStringList LastParamsLines() const
    {
        // Skipping empty parts keeps the line end after the last entry from adding an empty string
        // to the list.
        return QString::fromLatin1(TestFile_Read(LastParams())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// This line also appears at a first opening, when the defaults have just been written. The second
// one is logged when a parameter file was refused or its choice was cancelled.
const QString kLastLoaded = QStringLiteral("--> Info :    The latest parameters have been loaded !");
const QString kNoneLoaded = QStringLiteral("No Sharpen parameters loaded !");

// A first opening is no fault: the default file is written for the next
// opening and the dialog says what it always said, with no warning.
TEST_F(SharpenTest, WithoutLastParamsTheDefaultFileIsWrittenAndNothingComputed)
{
    const cv::Mat grey = SharpenGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    // Triggers the menu action itself instead of the slot used by Open(), so the connection
    // between the two is covered as well.
    window->Form()->actionSharpen->trigger();
    const QList<DialogSharpen*> opened = window->findChildren<DialogSharpen*>();
    ASSERT_EQ(opened.size(), 1);
    DialogSharpen* dialog = opened.first();
    EXPECT_EQ(LastParamsLines(), DefaultFileLines());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Adjustments and Sharpen "));
    EXPECT_EQ(dialog->size(), QSize(495, 407));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(LogLines().last(), kLastLoaded);
    EXPECT_FALSE(LogLines().contains(kNoneLoaded));
    // Default values are neutral, so opening must not start a calculation; the untouched image and
    // the disabled Ok button below confirm the same.
    for (const QString& line : LogLines())
        EXPECT_FALSE(line.contains(QLatin1String("SharpenCalculate"))) << line.toStdString();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_FALSE(F(dialog)->pushButton_Ok->isEnabled());
    EXPECT_TRUE(F(dialog)->pushButton_DoAll->isHidden());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    EXPECT_EQ(F(dialog)->slider_size->value(), 23);
    // Escape closes an ordinary QDialog; this one has to stay open so that it is left through its
    // buttons.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    Finish(dialog, F(dialog)->pushButton_Cancel);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(SharpenTest, TheResultIsSharpenOneImageWithTheValuesAndTheLastOnesAreKept)
{
    const cv::Mat colour = Colour8();
    ASSERT_TRUE(LoadImage(colour, QStringLiteral("c.png")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogSharpen* f = F(dialog);
    cv::Mat wide;
    // The dialog works on 16 bits even for an 8-bit image. The factor 257 maps the full range
    // exactly: 255 * 257 = 65535.
    colour.convertTo(wide, CV_16U, 257.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(dialog->Session()->initialImage, wide));
    // Some values go in through a slider and others through a spin box, so both ways into the
    // parameters are covered. One click on the blue minus button takes that gain from 1.0 to 0.9.
    f->spinBox_offset->setValue(-500);
    f->doubleSpinBox_gain->setValue(0.29);
    f->slider_gamma->setValue(90);
    f->slider_prefilter->setValue(10);
    f->spinBox_strength->setValue(80);
    f->doubleSpinBox_size->setValue(1.5);
    f->slider_colorNoise->setValue(3);
    f->spinBox_saturation->setValue(5);
    f->doubleSpinBox_gainRed->setValue(1.2);
    QTest::mouseClick(f->pushButton_BlueMoins, Qt::LeftButton);
    Settle();
    // In floating point 0.29 * 100 is slightly below 29, so cutting off the fraction would leave
    // the slider at 28. The value has to be rounded.
    EXPECT_EQ(f->slider_gain->value(), 29);
    EXPECT_EQ(f->slider_strength->value(), 80);
    SharpenChainValues v;
    v.offset = -500;
    v.gain = 0.29;
    v.gamma = 0.9;
    v.noise = 10;
    v.strength = 80;
    v.radius = 1.5;
    v.colourNoise = 3;
    v.saturation = 5;
    v.gainRed = 1.2;
    v.gainBlue = 0.9;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Sharpened(wide, v)));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_EQ(f->groupBox_Color->styleSheet(), QStringLiteral("background-color: rgb(210, 240, 240);"));
    // The whole-image result is the last parameters.
    SharpenParams last;
    // Loading the file into a separate record shows that the stored values match the controls, not
    // merely that a file exists.
    ASSERT_TRUE(ParametersRecord_Load(LastParams(), last));
    EXPECT_EQ(last.toValues(), dialog->ParamsFromControls().toValues());

    Finish(dialog, f->pushButton_Ok);
    EXPECT_EQ(LogLines().last(), QStringLiteral("---> OK :    ' Adjustments and Sharpen ' done !"));
    // Ok keeps the 16-bit result, so undo has to restore the type as well as the pixels of the
    // 8-bit original.
    EXPECT_EQ(Current().type(), CV_16UC3);
    QTest::mouseClick(window->Form()->pushButton_undo, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), colour));

    // The next opening applies them and computes at once.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(F(dialog)->pushButton_Ok->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Sharpened(wide, v)));
    // Cancel has to drop both the automatic calculation and the widening to 16 bits, which is why
    // the image equals the 8-bit source again.
    Finish(dialog, F(dialog)->pushButton_Cancel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), colour));
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :   Conversion back done  16 --> 8 bits "));
}

// The size slider is the logarithm of the radius.
struct SharpenSizeCase {
    // Tells which control is moved; the other one has to follow.
    bool fromSpinBox;
    double radius;
    int slider;
};

// The cases agree with slider = 25 * ln(radius / 0.4). Radius 1.0 gives 22.9, so 23, and radius
// 20.0 gives 97.8, so 98. In the other direction slider 100 would mean about 21.8, which is held
// at the largest radius, 20.0. That is why 20.0 appears with two slider positions.
const SharpenSizeCase kSizes[] = {{true, 20.0, 98}, {false, 20.0, 100}, {false, 0.4, 0},
                           {true, 1.0, 23},  {false, 1.0, 23},   {true, 0.4, 0}};

TEST_F(SharpenTest, SizeSliderAndSpinBoxFollowEachOther)
{
    ASSERT_TRUE(LoadImage(SharpenGrey16(), QStringLiteral("g.tif")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogSharpen* f = F(dialog);
    for (const SharpenSizeCase& c : kSizes) {
        if (c.fromSpinBox) {
            // Qt signals a change only when the value differs, so the control is first moved
            // elsewhere: to 2.0 when 1.0 is the target, otherwise to 1.0. The slider branch does
            // the same with 50 and 23.
            f->doubleSpinBox_size->setValue(c.radius == 1.0 ? 2.0 : 1.0);
            f->doubleSpinBox_size->setValue(c.radius);
        } else {
            f->slider_size->setValue(c.slider == 23 ? 50 : 23);
            f->slider_size->setValue(c.slider);
        }
        Settle();
        EXPECT_EQ(f->slider_size->value(), c.slider) << c.radius;
        EXPECT_DOUBLE_EQ(f->doubleSpinBox_size->value(), c.radius) << c.slider;
    }
    // Only the radius changed: still neutral.
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    Finish(dialog, f->pushButton_Cancel);
}

TEST_F(SharpenTest, TheColourGroupIsForcedNeutralOnGrey)
{
    const cv::Mat grey = SharpenGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogSharpen* f = F(dialog);
    // A disabled group blocks the user but not setValue(), so these calls can put colour values in
    // place on a grey image. The dialog itself has to return them to saturation 0 and gain 1.0, or
    // they would reach the calculation.
    f->spinBox_saturation->setValue(20);
    f->doubleSpinBox_gainGreen->setValue(2.0);
    Settle();
    EXPECT_FALSE(f->groupBox_Color->isEnabled());
    EXPECT_EQ(f->spinBox_saturation->value(), 0);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gainGreen->value(), 1.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    Finish(dialog, f->pushButton_Cancel);
}

// 1080 x 1000 at 16 bits does not fit "RoiFactorX100" 60.
TEST_F(SharpenTest, ARegionResultChangesOnlyTheRectangleAndKeepsTheLastParams)
{
    const cv::Mat large = SharpenGrey16(1080, 1000);
    ASSERT_TRUE(LoadImage(large, QStringLiteral("l.tif")));
    // The factor is lowered for the opening and restored directly after it, before the assertion
    // that could leave the test. The dialog stays in region mode although the factor is 100 again,
    // so the mode is fixed when it opens.
    SetRoiFactorX100(60);
    DialogSharpen* dialog = Open();
    SetRoiFactorX100(100);
    ASSERT_NE(dialog, nullptr);
    Ui::DialogSharpen* f = F(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Adjustments and Sharpen  (use ROI)"));
    EXPECT_EQ(window->GetScene()->drawingMode, 7);
    // Holds the defaults written at opening. A region result must leave the file as it is; the
    // calculation of the whole image further down must change it.
    const QByteArray lastBefore = TestFile_Read(LastParams());
    const cv::Rect roi(200, 300, 260, 140);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    f->spinBox_strength->setValue(60);
    Settle();
    SharpenChainValues v;
    v.strength = 60;
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), Sharpened(large(roi), v)));
    // The original pixels are put back into the rectangle of a copy. If that copy then equals the
    // source, nothing outside the rectangle was changed.
    cv::Mat outside = Current().clone();
    large(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, large));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->pushButton_DoAll->isEnabled());
    EXPECT_EQ(TestFile_Read(LastParams()), lastBefore);

    QStringList seen;
    // Saving while just a region is processed raises a question first. The handler notes its text
    // and answers Cancel, so no file dialog needs to be served.
    const bool asked = RunWith({[&](QWidget* box) {
                                   auto* message = qobject_cast<QMessageBox*>(box);
                                   ASSERT_NE(message, nullptr);
                                   seen << message->windowTitle() << message->informativeText();
                                   message->button(QMessageBox::Cancel)->click();
                               }},
                               [&] { QTest::mouseClick(f->pushButton_SaveAs, Qt::LeftButton); });
    EXPECT_TRUE(asked);
    EXPECT_EQ(seen, (QStringList{" Only ROI processed ! ", " Save anyway ? "}));

    // Applies the same strength to the whole image, which makes Ok available and stores the values
    // as the last parameters.
    QTest::mouseClick(f->pushButton_DoAll, Qt::LeftButton);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Sharpened(large, v)));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_NE(TestFile_Read(LastParams()), lastBefore);
    Finish(dialog, f->pushButton_Cancel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));
}

TEST_F(SharpenTest, SaveAsWritesThe16BitImagePillowReadsBack)
{
    ASSERT_TRUE(LoadImage(SharpenGrey16(), QStringLiteral("g.tif")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    F(dialog)->spinBox_strength->setValue(40);
    Settle();
    const QString copy = folder.file(QStringLiteral("copy.png"));
    ASSERT_TRUE(RunWith({ChooseFile(copy)}, [&] { QTest::mouseClick(F(dialog)->pushButton_SaveAs, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("File saved :  %1").arg(copy));
    const QString digest = PillowDigest(copy);
    // An empty digest has to fail here, with a clear cause, before the comparison: it would mean
    // that the file was not read at all.
    ASSERT_FALSE(digest.isEmpty());
    EXPECT_EQ(digest, MatDigest(Current()));
    Finish(dialog, F(dialog)->pushButton_Cancel);
}

TEST_F(SharpenTest, SavePThenLoadPRoundTripsAndLoadingClamps)
{
    const cv::Mat colour = Colour8();
    ASSERT_TRUE(LoadImage(colour, QStringLiteral("c.png")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogSharpen* f = F(dialog);
    // Reset brings the controls to the defaults, so the first saved file can serve later as a
    // known state to return to.
    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    const QString defaults = folder.file(QStringLiteral("defaults.qs1"));
    ASSERT_TRUE(RunWith({ChooseFile(defaults)}, [&] { QTest::mouseClick(f->pushButton_saveParams, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Ok :   Sharpen parameters saved !"));
    const QString text = QString::fromLatin1(TestFile_Read(defaults));
    // The line end belongs to the searched text: without it "radius=1" would also be found in
    // "radius=1.0" or "radius=1.35".
    EXPECT_TRUE(text.contains(QStringLiteral("noisemode_coarse=false\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("radius=1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("gainblue=1\n")));

    f->spinBox_offset->setValue(1250);
    f->doubleSpinBox_gamma->setValue(1.24);
    QTest::mouseClick(f->checkBox_coarseFilter, Qt::LeftButton);
    f->spinBox_prefilter->setValue(7);
    f->doubleSpinBox_size->setValue(1.35);
    f->spinBox_strength->setValue(33);
    f->doubleSpinBox_gainGreen->setValue(0.84);
    Settle();
    const QVariantList changed = dialog->ParamsFromControls().toValues();
    const QString mine = folder.file(QStringLiteral("mine.qs1"));
    ASSERT_TRUE(RunWith({ChooseFile(mine)}, [&] { QTest::mouseClick(f->pushButton_saveParams, Qt::LeftButton); }));
    // Loading the defaults in between moves the controls away from the saved values. Without this
    // step the second load could do nothing and still pass.
    ASSERT_TRUE(RunWith({ChooseFile(defaults)}, [&] { QTest::mouseClick(f->pushButton_loadParams, Qt::LeftButton); }));
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), SharpenParams().toValues());
    EXPECT_EQ(LogLines().last(), QStringLiteral("Parameters have been loaded :    defaults.qs1"));
    ASSERT_TRUE(RunWith({ChooseFile(mine)}, [&] { QTest::mouseClick(f->pushButton_loadParams, Qt::LeftButton); }));
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), changed);
    EXPECT_EQ(f->slider_gamma->value(), 124);
    EXPECT_TRUE(f->checkBox_coarseFilter->isChecked());

    // Gain 500 is clamped to 300 and 3.00.
    const QString odd = folder.file(QStringLiteral("odd.qs1"));
    SharpenParams p;
    ASSERT_TRUE(ParametersRecord_Save(odd, p));
    // Starts from a correctly saved record and edits one entry as text, so the clamping of the
    // gain is the single thing under test.
    QByteArray bytes = TestFile_Read(odd);
    bytes.replace("gain=100", "gain=500");
    ASSERT_TRUE(TestFile_Write(odd, bytes));
    ASSERT_TRUE(RunWith({ChooseFile(odd)}, [&] { QTest::mouseClick(f->pushButton_loadParams, Qt::LeftButton); }));
    EXPECT_EQ(f->slider_gain->value(), 300);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gain->value(), 3.0);

    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { QTest::mouseClick(f->pushButton_loadParams, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("No Sharpen parameters loaded !"));
    // The values are the valid defaults, so it is the first argument, 11, that has to make the
    // call return false.
    EXPECT_FALSE(dialog->Sharpen_ParametersFromFile_Apply(11, SharpenParams().toValues()));
    Finish(dialog, f->pushButton_Cancel);
}

// ---------------------------------------------------------------------------
// Contour selections

TEST_F(SharpenTest, ContourSelectionsChangeOnlyTheMaskedAreas)
{
    const cv::Mat grey = SharpenGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::DialogSharpen* f = F(dialog);
    // The test emits the main window's signals itself, so contour mode is entered and left without
    // opening the contour dialog.
    emit window->signal_DialogContourSelect_IsOpened();
    EXPECT_TRUE(dialog->ContourSelectionMode());

    // No mask yet: the warning, the initial image.
    f->spinBox_strength->setValue(90);
    Settle();
    EXPECT_EQ(LogLines().last(),
              QStringLiteral("Warning :   no Contour found !   Or click ' Update PROCESS ' to validate Contours ? "));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());

    // A soft-edged mask: 255 in the middle, a ramp at its edge, 0 around.
    const cv::Rect rect(20, 15, 60, 50);
    // Mask coordinates count from the corner of rect, and both have the size 60 x 50. The middle
    // field at (10, 10) therefore lies at (30, 25) in the image, and the strip of 128 covers the
    // four columns to its left.
    cv::Mat mask(rect.size(), CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(10, 10, 40, 30)).setTo(255);
    mask(cv::Rect(6, 10, 4, 30)).setTo(128);
    window->ContourMask() = mask;
    window->ContourRect() = rect;
    // Assigning the mask and its rectangle touches no control of the dialog, so the calculation
    // has to be started by hand.
    dialog->SharpenCalculate();

    SharpenChainValues v;
    v.strength = 90;
    const cv::Mat processed = Sharpened(grey(rect), v);
    cv::Mat blended;
    // The expected blend covers the strip of 128, where source and result are mixed. The two
    // checks further down fix the ends: 255 gives the processed pixel and 0 the original one.
    ASSERT_TRUE(Calculate::BlendWithMask(processed, grey(rect), mask, blended));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(rect), blended));
    cv::Mat outside = Current().clone();
    grey(rect).copyTo(outside(rect));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, grey));
    const cv::Rect inner(rect.x + 10, rect.y + 10, 40, 30);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(inner), processed(cv::Rect(10, 10, 40, 30))));
    // The first six mask columns are 0 over the full height of 50, so this part has to stay
    // original although it lies inside the contour rectangle.
    const cv::Rect unmasked(rect.x, rect.y, 6, 50);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(unmasked), grey(unmasked)));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_DoAll->isEnabled());

    emit window->signal_DialogContourSelect_IsClosed();
    EXPECT_FALSE(dialog->ContourSelectionMode());
    EXPECT_TRUE(window->ContourMask().empty());
    EXPECT_EQ(window->ContourRect(), cv::Rect());
    // Leaving the mode clears the mask and the rectangle but keeps the controls, so strength 90
    // now applies to the whole image.
    dialog->SharpenCalculate();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), Sharpened(grey, v)));
    Finish(dialog, f->pushButton_Ok);
    EXPECT_TRUE(window->GetOpenedStream()->secondImage.empty());
}

TEST_F(SharpenTest, AForeignCloseIsACancel)
{
    const cv::Mat grey = SharpenGrey16();
    ASSERT_TRUE(LoadImage(grey, QStringLiteral("g.tif")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    F(dialog)->spinBox_strength->setValue(30);
    Settle();
    QPointer<DialogSharpen> guard(dialog);
    // The window has to be on screen before the window manager can be asked to close it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    CloseFromWindowManager(dialog);
    ASSERT_TRUE(Closed(guard));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
    // A cancelled dialog must not leave an undo step, even though the image was changed for a
    // while.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

// A value that is no number once read as 0 and was "loaded": at opening the
// file is replaced by the defaults and the dialog says none were loaded; by
// "Load P" the file is not loaded and the controls stay as they were.
TEST_F(SharpenTest, AValueThatIsNoNumberLoadsNoParameters)
{
    ASSERT_TRUE(LoadImage(Colour8(), QStringLiteral("c.png")));
    SharpenParams saved;
    // The strength of 40 is valid and differs from the default. Seeing 0 afterwards shows that a
    // file with one unreadable entry is dropped as a whole, not applied in part.
    saved.strength = 40;
    ASSERT_TRUE(ParametersRecord_Save(LastParams(), saved));
    QByteArray bytes = TestFile_Read(LastParams());
    ASSERT_TRUE(TestFile_Write(LastParams(), bytes.replace("gain=100", "gain=abc")));
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(LogLines(), QStringList{kNoneLoaded});
    EXPECT_FALSE(LogLines().contains(kLastLoaded));
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), SharpenParams().toValues());
    EXPECT_EQ(LastParamsLines(), DefaultFileLines());

    Ui::DialogSharpen* f = F(dialog);
    // Values away from the defaults let the test tell "controls left alone" from "controls reset".
    f->spinBox_strength->setValue(33);
    f->doubleSpinBox_size->setValue(2.5);
    Settle();
    const QVariantList before = dialog->ParamsFromControls().toValues();
    // Three near misses for a whole number: hexadecimal notation, 2147483648, which is one more
    // than a 32-bit int can hold, and a fraction.
    for (const QByteArray& bad : {QByteArray("gain=0x10"), QByteArray("gain=2147483648"), QByteArray("gain=1.5")}) {
        const QString path = folder.file(QStringLiteral("bad.qs1"));
        ASSERT_TRUE(ParametersRecord_Save(path, SharpenParams()));
        QByteArray text = TestFile_Read(path);
        ASSERT_TRUE(TestFile_Write(path, text.replace("gain=100", bad)));
        ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(f->pushButton_loadParams, Qt::LeftButton); }));
        EXPECT_EQ(LogLines().last(), QStringLiteral("No Sharpen parameters loaded !")) << bad.constData();
        EXPECT_EQ(dialog->ParamsFromControls().toValues(), before) << bad.constData();
    }
    Finish(dialog, f->pushButton_Cancel);
}

// A "LastParams.qs1" of 3 GB of NUL bytes without a line end once ended the
// program at every opening of the dialog; loaded through "Load P" too.
TEST_F(SharpenTest, AHugeParameterFileIsRefusedUnreadAtOpeningAndByLoadP)
{
    ASSERT_TRUE(LoadImage(Colour8(), QStringLiteral("c.png")));
    // The shift needs 64 bits, as 3 << 30 is 3221225472 and overflows an int. A sparse file has
    // this length without taking the space on disk.
    ASSERT_TRUE(TestFile_WriteSparse(LastParams(), qint64(3) << 30));
    const QString huge = folder.file(QStringLiteral("huge.qs1"));
    ASSERT_TRUE(TestFile_WriteSparse(huge, qint64(3) << 30));
    // Created after the files and before the dialog, so the measured growth covers the opening and
    // the load by button.
    PeakMemoryGrowth growth;
    DialogSharpen* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), SharpenParams().toValues());
    // The default file is written in its place.
    SharpenParams last;
    EXPECT_TRUE(ParametersRecord_Load(LastParams(), last));
    const QStringList before = LogLines();
    ASSERT_TRUE(RunWith({ChooseFile(huge)}, [&] { QTest::mouseClick(F(dialog)->pushButton_loadParams, Qt::LeftButton); }));
    // Exactly one line may be added to the log, so other messages from the refused load would fail
    // here too.
    EXPECT_EQ(LogLines(), before + QStringList{QStringLiteral("No Sharpen parameters loaded !")});
    EXPECT_EQ(dialog->ParamsFromControls().toValues(), SharpenParams().toValues());
    // The limit is 256 MB, given in kilobytes, against 3 GB for either file. Reading a file into
    // memory before refusing it would go far beyond that.
    EXPECT_LT(growth.Kb(), 256 * 1024);
    Finish(dialog, F(dialog)->pushButton_Cancel);
}

}  // namespace
