// The Richardson-Lucy and Wiener panels through their actions: the 8 to 16-bit
// round trip, results equal to the library drivers with the PSF prepared as
// the panels prepare it, the three PSF sources and the parameter files.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextStream>
#include <QtTest/QTest>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "GuiTestSupport.h"
#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Deconvolution.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Restoration.h"
#include "calculate/Calculate_Roi.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/DeconvolutionParams.h"
#include "io/ParametersFile.h"
#include "io/UndoRedoHistory.h"
#include "panels/PanelSession.h"
#include "panels/userWidgets.h"
#include "support/ExternalTools.h"
#include "support/PeakMemory.h"
#include "support/TestFiles.h"
#include "view/Scene.h"

namespace {

// Runs the Richardson-Lucy and Wiener panels through their actions and compares the image they
// leave with the one the calculation drivers give for the same input. A test loads an image, opens
// a panel, sets its controls, presses Calculate and reads the current image, the log and the
// session's buttons. The helpers rebuild the PSF apart from the panel, from model or raw pixels to
// the prepared kernel, so that the expected result can be worked out. Both panels keep their last
// parameters in a file that an opening reads, so these files are removed before each test. Tests
// that compare with a driver set the noise filter to 0, because its default of 0.5 would blur the
// input first.
class DeconvolutionPanelTest : public PanelTest
{
protected:
    // The files of last parameters outlive a panel. Left in place, they would give the next test
    // the values of an earlier one instead of the defaults, such as PSF size 1.5 and 20
    // iterations. Removing a file that does not exist does no harm.
    void SetUp() override
    {
        PanelTest::SetUp();
        for (const char* extension : {"qd1", "qd2"})
            QFile::remove(ParametersFile_LastParamsPath(QLatin1String(extension)));
    }

    // Both panels are objects of the same class; the slot called decides which of the two is
    // built.
    userWidgets* Open(bool wiener)
    {
        return OpenPanel(wiener ? "on_actionDeconvolution_triggered" : "on_actionDeconvolution_RLucy_triggered");
    }

    // A blurred spot of the given side on a ground of 1000, 16-bit grey.
    static cv::Mat Spot(int width, int height)
    {
        // The ground of 1000 is what the PSF loading must find as background level; one test looks
        // for this very number in the log.
        cv::Mat spot(height, width, CV_16UC1, cv::Scalar(1000));
        // The radius is a sixth of the shorter side but at least 1, so tiny images have a spot
        // too: 100 x 100 gives 16, while 4 x 9 gives 4 / 6 = 0, raised to 1.
        cv::circle(spot, cv::Point(width / 2, height / 2), std::max(1, std::min(width, height) / 6), cv::Scalar(60000),
                   -1);
        // A size of 0 x 0 makes OpenCV work out the kernel size from the sigma of 1.0.
        cv::GaussianBlur(spot, spot, cv::Size(0, 0), 1.0);
        return spot;
    }

    // Checks the write here, so that a later refusal by the panel can be put down to the PSF
    // itself and not to a file that was never written.
    QString WritePsf(const cv::Mat& psf, const QString& name)
    {
        const QString path = folder.file(name);
        EXPECT_TRUE(SaveMatToFile(psf, path, 1));
        return path;
    }

    // The PSF as the panel prepares it: grey 16-bit without background, then
    // stretched to 0..1 (Richardson-Lucy) or of unit sum (Wiener).
    static cv::Mat Prepared(const cv::Mat& raw, bool wiener)
    {
        cv::Mat grey16;
        double background = 0;
        // The level found is returned in `background` but not needed here. The call has to
        // succeed, so `raw` must have something above its background; a flat image is refused by
        // the panel for that reason.
        EXPECT_TRUE(Calculate::Kernel_ToGrey16WithoutBackground(raw, grey16, background));
        if (wiener)
            return Calculate::Kernel_NormalizeToFloat(grey16);
        cv::Mat f, out;
        // Converted to float before the stretch, because values between 0 and 1 would be lost in
        // 16-bit integers.
        grey16.convertTo(f, CV_32F);
        cv::normalize(f, out, 0.0, 1.0, cv::NORM_MINMAX);
        return out;
    }

    // Builds the same kernel as the panel does for its size box. The first number is cut to an
    // integer: size 1.5 gives int(7.5) = 7.
    static cv::Mat ModelPsf(double size)
    {
        cv::Mat psf;
        Calculate::PSF_FromModel(psf, int(5.0 * size), 30);
        return psf;
    }

    // Chooses the file source (its radio's release runs the change of source).
    static void ChooseSource(QRadioButton* radio) { QTest::mouseClick(radio, Qt::LeftButton); }

    bool LoadPsfFile(userWidgets* panel, const QString& path)
    {
        // The radio is clicked only if another source is active, since the release of the click
        // runs the change of source again. The result says that the file dialog was answered, not
        // that the PSF was accepted: tests get true for refused files too and look at `psfImage`.
        if (!panel->psfFileRadio->isChecked())
            ChooseSource(panel->psfFileRadio);
        return RunWith({ChooseFile(path)}, [panel] { panel->loadPsfButton->click(); });
    }

    static void SetValue(QDoubleSpinBox* box, double value) { box->setValue(value); }
};

TEST_F(DeconvolutionPanelTest, WithNothingLoadedOpenFileLoadsAndBuildsTheModelPsf)
{
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Open a file !")));
    EXPECT_TRUE(panel->psfImage.empty());
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->calculateButton->isEnabled());
    // With no image there is no PSF and no file of last parameters yet; the defaults are written
    // once a panel opens with an image.
    EXPECT_FALSE(QFileInfo::exists(ParametersFile_LastParamsPath(QStringLiteral("qd2"))));
    // OK is disabled at this point, so the click must have no effect and the panel must still be
    // there.
    Click(panel, QStringLiteral("Ok"));
    EXPECT_FALSE(window->toolPanel.isNull());

    const QString path = folder.file(QStringLiteral("moon.tif"));
    ASSERT_TRUE(SaveMatToFile(TestImage_Random(64, 48, CV_16UC1, 2), path, 1));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("OpenFile")); }));
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    // Loading an image from within the panel also builds the model PSF, 23 pixels a side for the
    // default size of 1.5, and that is what enables Calculate.
    EXPECT_EQ(panel->psfImage.size(), cv::Size(23, 23));
    EXPECT_TRUE(panel->calculateButton->isEnabled());
    EXPECT_EQ(panel->psfLoadedEdit->text(), QStringLiteral("---> Internal Airy PSF is loaded"));
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, AnEightBitImageIsSixteenBitsWhileOpenCancelRestoresItOkKeepsItAsTheStepBefore)
{
    const cv::Mat opening = TestImage_Random(64, 48, CV_8UC3, 4);
    ASSERT_TRUE(LoadImage(opening));
    // Kept to show that opening the panel and cancelling it, with the change of depth on the way,
    // adds no undo step.
    const int steps = window->GetUndoRedoHistory()->GetCount();
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    cv::Mat wide;
    // 257 maps the 8-bit range exactly onto the 16-bit one, as 255 x 257 = 65535.
    opening.convertTo(wide, CV_16U, 257.0);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), wide));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Cancel :   Conversion back  16 --> 8 bits ")));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), steps);

    panel = Open(false);
    ASSERT_NE(panel, nullptr);
    panel->rlIterationsSlider->setValue(2);
    Click(panel, QStringLiteral("Calculate"));
    ASSERT_TRUE(panel->session->ok->isEnabled());
    // Cloned, because the comparison comes after OK and a plain copy would share its pixels with
    // the window's image.
    const cv::Mat result = Current().clone();
    EXPECT_EQ(result.depth(), CV_16U);
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :   Internal PSF used ")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :   Richardson-Lucy Deconvolution done ! ")));
    ASSERT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    // The newest step comes first.
    cv::Mat before, after;
    // Index 1 is the older of the two steps. It must be the 8-bit image as loaded and not the
    // 16-bit one the panel worked on, or undo would bring back an image the user never had.
    ASSERT_TRUE(window->GetUndoRedoHistory()->LoadStep(1, before));
    ASSERT_TRUE(window->GetUndoRedoHistory()->LoadStep(0, after));
    EXPECT_TRUE(Calculate::Mat_IsEqual(before, opening));
    EXPECT_TRUE(Calculate::Mat_IsEqual(after, result));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
}

TEST_F(DeconvolutionPanelTest, WholeResultEqualsTheDriverAndRewritesTheLastParameters)
{
    const cv::Mat opening = TestImage_Random(64, 48, CV_16UC3, 6);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("o.tif")));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Deconvolution Richardson-Lucy "));
    // "DoAll" extends a region's result to the full image, so it is hidden for an image this
    // small, which is computed whole.
    EXPECT_TRUE(panel->session->doAll->isHidden());
    // The state after a PSF is prepared.
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->calculateButton->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    EXPECT_TRUE(panel->session->preview->isChecked());

    // The slider and the number box show one value, so setting either must move the other; the
    // change from 10 to 12 further down tests the opposite way.
    panel->rlIterationsSlider->setValue(10);
    EXPECT_EQ(panel->rlIterations->value(), 10);
    // Without this the default of 0.5 would blur the image first and the result would differ from
    // the driver's.
    panel->deconvolutionNoise->setValue(0.0);
    panel->rlFactor->setValue(0.05);  // "Reduce artifacts" unchecked: no factor
    Click(panel, QStringLiteral("Calculate"));
    const cv::Mat psf = Prepared(ModelPsf(1.5), false);
    cv::Mat expected;
    // The factor passed is 0.0 although the box shows 0.05, because the check mark that brings it
    // into use is not set. The unused 0.05 is still stored, as the values read below show.
    ASSERT_TRUE(Calculate::Deconvolution_RLucy_Parallel(opening, expected, psf, 10, 0.0, 1.0, Calculate::RoiFactor_Get()));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  Ok :    Deconvolution All done    10 iterations")));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->reset->isEnabled());
    EXPECT_TRUE(panel->session->preview->isEnabled());

    // The last parameters follow the whole result.
    QList<QVariant> values;
    // The values come back in file order, counted from 0: 1 is the iterations, 3 the factor and 5
    // the noise filter. The section name and the count of 8 belong to this panel's file.
    ASSERT_TRUE(ParametersFile_ReadValues(ParametersFile_LastParamsPath(QStringLiteral("qd2")),
                                          QStringLiteral("[deconvolution_rlucy_parameters]"), 8, values));
    EXPECT_EQ(values.value(1).toString(), QStringLiteral("10"));
    EXPECT_EQ(values.value(3).toString(), QStringLiteral("0.05"));
    EXPECT_EQ(values.value(5).toString(), QStringLiteral("0"));

    // Preview off shows the initial image and takes OK away; on brings both back.
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    QTest::mouseClick(panel->session->preview, Qt::LeftButton);
    EXPECT_TRUE(panel->session->ok->isEnabled());

    // An iteration change asks for a new computation before OK.
    panel->rlIterations->setValue(12);
    EXPECT_EQ(panel->rlIterationsSlider->value(), 12);
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->preview->isEnabled());
    // Reset: the image and the built-in values back, the model PSF rebuilt.
    panel->psfSizeBox->setValue(2.0);
    Click(panel, QStringLiteral("Reset"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    EXPECT_EQ(panel->rlIterationsSlider->value(), 20);
    EXPECT_DOUBLE_EQ(panel->deconvolutionNoise->value(), 0.5);
    EXPECT_DOUBLE_EQ(panel->psfSizeBox->value(), 1.5);
    EXPECT_EQ(panel->psfImage.size(), cv::Size(23, 23));
    EXPECT_FALSE(panel->session->ok->isEnabled());
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
}

// The prefilter blur of a whole-image run works on a copy: a second run gives
// the same result and Cancel gives back the image as opened.
TEST_F(DeconvolutionPanelTest, WholeRunsWithThePrefilterLeaveTheInitialImageAsItWas)
{
    const cv::Mat opening = TestImage_Random(64, 48, CV_16UC1, 8);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("blurred.tif")));
    // The second panel opens on what the first one left, so the image has to be exactly as loaded
    // after the first Cancel.
    for (const bool wiener : {false, true}) {
        SCOPED_TRACE(wiener ? "Wiener" : "Richardson-Lucy");
        userWidgets* panel = Open(wiener);
        ASSERT_NE(panel, nullptr);
        // Any value above 0 runs the blur before the deconvolution, which is the step that could
        // alter the initial image.
        panel->deconvolutionNoise->setValue(1.0);
        if (!wiener)
            panel->rlIterationsSlider->setValue(5);
        Click(panel, QStringLiteral("Calculate"));
        const cv::Mat first = Current().clone();
        // Makes sure that the run changed something; the comparisons after it would otherwise pass
        // for a calculation that did nothing.
        ASSERT_FALSE(Calculate::Mat_IsEqual(first, opening));
        Click(panel, QStringLiteral("Calculate"));
        // If the blur were written into the initial image, the second run would start from pixels
        // already blurred once and give another result.
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), first));
        Click(panel, QStringLiteral("Cancel"));
        EXPECT_TRUE(WaitPanelClosed());
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), opening));
    }
}

TEST_F(DeconvolutionPanelTest, RegionResultIsBlurredAtSigmaPointThreeAndDoAllEnablesOk)
{
    // With this setting the 200 x 150 image is handled by region, which the "( use ROI )" in the
    // title and the visible "DoAll" button confirm. It has to be set before the panel opens.
    SetRoiFactorX100(5);
    const cv::Mat opening = TestImage_Random(200, 150, CV_16UC1, 8);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("big.tif")));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Deconvolution Richardson-Lucy ( use ROI )"));
    EXPECT_FALSE(panel->session->doAll->isHidden());
    panel->deconvolutionNoise->setValue(0.0);
    panel->rlIterationsSlider->setValue(3);

    // No region: the box; a region smaller than the PSF: the warning.
    EXPECT_TRUE(RunWith({Answer(QMessageBox::Ok)}, [&] { Click(panel, QStringLiteral("Calculate")); }));
    // The region is one pixel too narrow, 22 against a PSF of 23, while its height of 40 is
    // enough. One short side must be enough for the refusal.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(10, 10, 22, 40)));
    Click(panel, QStringLiteral("Calculate"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Warning :   ROI selection must be larger than PSF image !")));

    const cv::Rect roi(40, 30, 60, 50);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    Click(panel, QStringLiteral("Calculate"));
    const cv::Mat psf = Prepared(ModelPsf(1.5), false);
    cv::Mat source, part;
    // The blur is given a view into the image and not a copy. At the edges of such a view OpenCV
    // reads the real pixels around it, so blurring a cut-out copy would give other values along
    // the border.
    cv::GaussianBlur(opening(roi), source, cv::Size(0, 0), 0.3, 0.3);
    ASSERT_TRUE(Calculate::Deconvolution_RLucy(source, part, psf, 3, 0.0, 1.0));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), part));
    // Puts the original pixels back into the region of a copy. If the copy then equals the opening
    // image, nothing outside the region was touched.
    cv::Mat outside = Current().clone();
    opening(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, opening));
    // A region's result cannot be accepted as the final image; "DoAll" has to compute the rest
    // first.
    EXPECT_FALSE(panel->session->ok->isEnabled());
    EXPECT_TRUE(panel->session->doAll->isEnabled());
    // A region result leaves the last parameters as the opening wrote them.
    const QString last = ParametersFile_LastParamsPath(QStringLiteral("qd2"));
    // Read before "DoAll", to compare with the file afterwards. It must still say 20 iterations,
    // the default from the opening, although the region was computed with 3.
    const QByteArray stored = TestFile_Read(last);

    Click(panel, QStringLiteral("DoAll"));
    EXPECT_TRUE(panel->session->ok->isEnabled());
    EXPECT_FALSE(panel->session->doAll->isEnabled());
    // The panel stays in region mode after "DoAll"; `wholeImage` tells how the panel works and not
    // what was computed last.
    EXPECT_FALSE(panel->wholeImage);
    EXPECT_NE(TestFile_Read(last), stored);
    EXPECT_TRUE(stored.contains("iterations=20\n"));
    EXPECT_TRUE(TestFile_Read(last).contains("iterations=3\n"));
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, ModelSizesGiveTheirSidesAndPsfFilesAreCheckedBySize)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(160, 120, CV_16UC1, 3), QStringLiteral("i.tif")));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    // The side of the model PSF grows with the size: 0.4 gives 13 pixels, 1.5 gives 23 and 4.0
    // gives 49. Setting the box rebuilds the PSF at once, with no further click.
    for (const auto& row : {std::make_pair(0.4, 13), std::make_pair(1.5, 23), std::make_pair(4.0, 49)}) {
        panel->psfSizeBox->setValue(row.first);
        EXPECT_EQ(panel->psfImage.size(), cv::Size(row.second, row.second)) << row.first;
    }

    // Sizes on both sides of the limits: 100 is the largest side taken, 101 x 60 is too large in
    // one direction alone, and 4 x 9 has one side below the smallest of 5. The fourth file has a
    // valid size but a single grey value, so nothing is left once its background is removed.
    const QString ok = WritePsf(Spot(100, 100), QStringLiteral("psf100.tif"));
    const QString wide = WritePsf(Spot(101, 60), QStringLiteral("psf101.tif"));
    const QString tiny = WritePsf(Spot(4, 9), QStringLiteral("psf4.tif"));
    const QString flat = WritePsf(cv::Mat(9, 9, CV_16UC1, cv::Scalar(500)), QStringLiteral("flat.tif"));
    ASSERT_TRUE(LoadPsfFile(panel, ok));
    EXPECT_EQ(panel->psfImage.size(), cv::Size(100, 100));
    EXPECT_EQ(panel->psfLoadedEdit->text(), QStringLiteral("psf100.tif"));
    EXPECT_EQ(panel->psfFileName, ok);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Ok :     PSF is loaded !")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING : PSF background level before adjustment :  1000 ADU (16 bits)")));
    EXPECT_EQ(panel->psfInfoLabel->text(),
              QStringLiteral(" Kernel size :  100 x 100 pixels \n\n Background level :  1000 (16 bits)\n ---> Adjusted to 0 !"));
    double minimum = 0, maximum = 0;
    // The prepared PSF is stretched, so its peak must be 1 whatever the brightness of the spot in
    // the file.
    cv::minMaxLoc(panel->psfImage, &minimum, &maximum);
    EXPECT_EQ(panel->psfImage.type(), CV_32FC1);
    EXPECT_FLOAT_EQ(float(maximum), 1.0f);

    const struct {
        QString path;
        QString line;
    } refusals[] = {
        {wide, QStringLiteral("ERROR :    PSF image size  > 100 pixels !    ( Deconv. Wiener can do as large as image )")},
        {tiny, QStringLiteral("ERROR :    PSF image too small < 5 pixels !")},
        {flat, QStringLiteral("ERROR :    PSF is flat :   nothing left above its background level !")},
    };
    // The first refusal also shows that the accepted PSF is dropped: a refused file leaves the
    // panel without one and with Calculate disabled, not with the previous kernel.
    for (const auto& r : refusals) {
        ASSERT_TRUE(LoadPsfFile(panel, r.path));
        EXPECT_TRUE(panel->psfImage.empty()) << r.path.toStdString();
        EXPECT_TRUE(LogLines().contains(r.line)) << r.path.toStdString();
        EXPECT_TRUE(panel->psfLoadedEdit->text().isEmpty());
        EXPECT_FALSE(panel->calculateButton->isEnabled());
    }
    // Cancelled dialog: the warning, no PSF.
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { panel->loadPsfButton->click(); }));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> WARNING  PSF file not loaded :    LoadPSF ! ")));
    // Called directly because the Calculate button is disabled without a PSF; the method has to
    // check for itself.
    panel->Deconvolution_RLucy_Calculate();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :   no  PSF loaded  !")));
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, WienerTakesLargePsfsWholeAndASmallOneBringsTheRegionBack)
{
    // Makes the 220 x 180 image one that is handled by region, so that the change between region
    // and whole image can be seen.
    SetRoiFactorX100(5);
    ASSERT_TRUE(LoadImage(TestImage_Random(220, 180, CV_16UC1, 5), QStringLiteral("w.tif")));
    userWidgets* panel = Open(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Deconvolution Wiener ( use ROI )"));
    // 150 pixels is beyond the limit of the other panel, but here the PSF may be as large as the
    // image. It is too large for work by region, so the panel goes over to the whole image.
    ASSERT_TRUE(LoadPsfFile(panel, WritePsf(Spot(150, 150), QStringLiteral("p150.tif"))));
    EXPECT_EQ(panel->psfImage.size(), cv::Size(150, 150));
    // The Wiener kernel is scaled to a sum of 1, not to a peak of 1. The tolerance allows for the
    // rounding of 22500 float values.
    EXPECT_NEAR(cv::sum(panel->psfImage)[0], 1.0, 1e-4);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Deconvolution Wiener "));
    EXPECT_TRUE(panel->wholeImage);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :   To speed up Deconvolution  --->  crop PSF image ! ")));
    // The drawing mode has to follow: without work by region, rectangles are no longer bounded in
    // size.
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::Rect));

    ASSERT_TRUE(LoadPsfFile(panel, WritePsf(Spot(50, 50), QStringLiteral("p50.tif"))));
    EXPECT_EQ(panel->psfImage.size(), cv::Size(50, 50));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Deconvolution Wiener ( use ROI )"));
    EXPECT_FALSE(panel->wholeImage);
    EXPECT_EQ(window->GetScene()->drawingMode, int(SceneDrawingMode::RectSizeBounded));

    // Larger than the image: refused.
    ASSERT_TRUE(LoadPsfFile(panel, WritePsf(Spot(230, 20), QStringLiteral("p230.tif"))));
    EXPECT_TRUE(panel->psfImage.empty());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :    PSF file is bigger than image ! ")));
    // Called directly, as the panel has no PSF at this point; the answer is the warning in the
    // log.
    panel->Deconvolution_Wiener_Calculate();
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :   no  PSF file loaded  !")));
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, RegionPsfAsksOnceAndTakesFiveButNotFourPixels)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(64, 48, CV_16UC1, 7), QStringLiteral("r.tif")));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    // Changing the source drops the model PSF at once, so Calculate stays disabled until a region
    // has been taken.
    ChooseSource(panel->psfRegionRadio);
    EXPECT_TRUE(panel->psfImage.empty());
    EXPECT_TRUE(panel->selectPsfButton->isEnabled());
    EXPECT_FALSE(panel->calculateButton->isEnabled());
    Scene* scene = window->GetScene();
    EXPECT_EQ(scene->drawingMode, int(SceneDrawingMode::RectSizeBounded));

    // "Select" without a rectangle: the user warning.
    QStringList seen;
    // A step that records title and text before closing the box. It leaves any window that is not
    // a message box alone, and `seen` is captured by reference so that both uses below add to one
    // list.
    ModalScript::Step note = [&seen](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            seen << box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    };
    ASSERT_TRUE(RunWith({note}, [&] { panel->selectPsfButton->click(); }));
    // 4 x 9 is refused for its short side; the smallest region taken is 5 x 5, tested below.
    ASSERT_TRUE(scene->SetROI(cv::Rect(10, 10, 4, 9)));
    // SetROI places the rectangle; the signal tells the panel that the user has finished drawing
    // it, which is when the panel reacts.
    ASSERT_TRUE(RunWith({note}, [&] { emit scene->signal_RectDrawingFinishedByUser(); }));
    EXPECT_EQ(seen, QStringList({QStringLiteral(" User warning |Select an area ( PSF ) on image !"),
                                 QStringLiteral(" User warning |Select a ROI > 4 pixels !")}));
    EXPECT_TRUE(panel->psfImage.empty());

    // A 5 x 5 rectangle: the question; No keeps nothing, Yes takes it.
    const cv::Rect area(20, 12, 5, 5);
    ASSERT_TRUE(scene->SetROI(area));
    ASSERT_TRUE(RunWith({Answer(QMessageBox::No)}, [&] { emit scene->signal_RectDrawingFinishedByUser(); }));
    EXPECT_TRUE(panel->psfImage.empty());
    // The rectangle is set again after the No, so that the second question does not rely on the
    // first one having survived.
    ASSERT_TRUE(scene->SetROI(area));
    ASSERT_TRUE(RunWith({Answer(QMessageBox::Yes)}, [&] { emit scene->signal_RectDrawingFinishedByUser(); }));
    ASSERT_EQ(panel->psfImage.size(), cv::Size(5, 5));
    // The region is cut from the panel's initial image and prepared like a PSF from a file, so the
    // same helper gives the expected kernel.
    EXPECT_TRUE(Calculate::Mat_IsEqual(panel->psfImage, Prepared(panel->initialImage(area), false)));
    EXPECT_EQ(panel->psfLoadedEdit->text(), QStringLiteral("your AREA selection used"));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Ok :     PSF from image is loaded !")));
    // Further rectangles are for the computation: no question.
    ASSERT_TRUE(scene->SetROI(cv::Rect(5, 5, 30, 30)));
    // Sent without a script on purpose: a question at this point would be a modal box with nothing
    // to answer it. The PSF must stay 5 x 5 although the new rectangle is 30 x 30.
    emit scene->signal_RectDrawingFinishedByUser();
    EXPECT_EQ(panel->psfImage.size(), cv::Size(5, 5));
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, SavePsfProposesItsNameBesideTheLoadedFile)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(64, 48, CV_16UC1, 9), QStringLiteral("m42.tif")));
    userWidgets* panel = Open(true);
    ASSERT_NE(panel, nullptr);
    // A size with decimals, because the proposed file name carries it with a dash in place of the
    // point: 2.35 becomes "psf_2-35.png".
    panel->psfSizeBox->setValue(2.35);
    ASSERT_FALSE(panel->psfImage.empty());
    QString proposed;
    const QString target = folder.file(QStringLiteral("saved_psf.png"));
    // Notes the name the dialog proposes before replacing it with the target, since choosing a
    // file overwrites the selection.
    ModalScript::Step choose = [&proposed, target](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            proposed = dialog->selectedFiles().value(0);
            GuiTest_ChooseFileAndAccept(dialog, target);
        }
    };
    ASSERT_TRUE(RunWith({choose}, [&] { Click(panel, QStringLiteral("Save PSF")); }));
    EXPECT_EQ(QFileInfo(proposed).fileName(), QStringLiteral("psf_2-35.png"));
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QFileInfo(folder.file(QStringLiteral("m42.tif"))).absolutePath());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("PSF File saved :  %1").arg(target)));
    cv::Mat written;
    // The prepared kernel is a float image of unit sum, with values far too small for an integer
    // file. It is stretched to the full 16-bit range for saving, and the expected pixels are made
    // the same way.
    cv::normalize(panel->psfImage, written, 0.0, 65535.0, cv::NORM_MINMAX, CV_16U);
    EXPECT_EQ(PillowDigest(target), MatDigest(written));
    ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Click(panel, QStringLiteral("Save PSF")); }));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING : file not saved")));
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, FirstOpeningWritesTheDefaultFileWhichTheSecondApplies)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(64, 48, CV_16UC1, 1), QStringLiteral("a.tif")));
    const QString last = ParametersFile_LastParamsPath(QStringLiteral("qd2"));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    // Compared byte by byte, because order and number format are part of the file: the values are
    // read back by position. `mode=1` is the model source, and the empty last value means that no
    // PSF file is in use.
    EXPECT_EQ(TestFile_Read(last), QByteArray("[deconvolution_rlucy_parameters]\npsfsize=1.5\niterations=20\n"
                                              "checkbox_factor=false\nfactor=0.020\nmode=1\ngaussian_filter=0\n"
                                              "gain_percent=100\nfilename_kernel=\n"));
    // A first opening is no fault: the line it always had, no warning.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--> Info :    The latest parameters have been loaded !")));
    EXPECT_FALSE(LogLines().contains(QStringLiteral("No Deconvolution parameters loaded !")));
    // The first opening shows the built-in 0.5 although it has just written 0 to the file. That
    // difference lets the test tell the two openings apart: 0.0 in the second can only come from
    // the file.
    EXPECT_DOUBLE_EQ(panel->deconvolutionNoise->value(), 0.5);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    panel = Open(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->deconvolutionNoise->value(), 0.0);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--> Info :    The latest parameters have been loaded !")));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());

    // The other panel has a file and a section of its own, so its first opening writes defaults
    // although the first panel has already stored values.
    panel = Open(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(TestFile_Read(ParametersFile_LastParamsPath(QStringLiteral("qd1"))),
              QByteArray("[deconvolution_wiener_parameters]\npsfsize=1.5\nnoisefactor=60\nmode=1\n"
                         "gaussian_filter=0.0\ngain_percent=100\nfilename_kernel=\n"));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, StoredValuesApplyByPositionAndAMissingPsfFileWarns)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(64, 48, CV_16UC1, 1), QStringLiteral("a.tif")));
    const QString gone = folder.file(QStringLiteral("gone.tif"));
    // The keys are not read: the values go by their place.
    ASSERT_TRUE(TestFile_Write(ParametersFile_LastParamsPath(QStringLiteral("qd2")),
                               "[deconvolution_rlucy_parameters]\ngain_percent=2.5\nmode=7\nfactor=true\n"
                               "iterations=0.05\npsfsize=1\ngaussian_filter=1.2\nfilename_kernel=150.7\nx=" +
                                   gone.toLocal8Bit() + "\n"));
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(panel->psfSizeBox->value(), 2.5);
    EXPECT_EQ(panel->rlIterations->value(), 7);
    EXPECT_TRUE(panel->rlReduceArtifacts->isChecked());
    EXPECT_DOUBLE_EQ(panel->rlFactor->value(), 0.05);
    // Source 1 is the model, so the missing PSF file named in the last line is not asked for.
    EXPECT_TRUE(panel->psfModelRadio->isChecked());
    EXPECT_DOUBLE_EQ(panel->deconvolutionNoise->value(), 1.2);
    // This panel's gain has no decimals: the stored 150.7 ends up as 150. The Wiener panel keeps
    // 150.7, as the second half of the test shows.
    EXPECT_DOUBLE_EQ(panel->deconvolutionGain->value(), 150.0);
    // The PSF is built from the stored size, not the default: 2.5 gives 33 pixels where 1.5 would
    // give 23.
    EXPECT_EQ(panel->psfImage.size(), cv::Size(33, 33));
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());

    ASSERT_TRUE(TestFile_Write(ParametersFile_LastParamsPath(QStringLiteral("qd1")),
                               "[deconvolution_wiener_parameters]\npsfsize=1.5\nnoisefactor=70\nmode=2\n"
                               "gaussian_filter=0\ngain_percent=150.7\nfilename_kernel=" +
                                   gone.toLocal8Bit() + "\n"));
    // Source 2 is a PSF file, and the one named does not exist. The panel must still open with the
    // file source chosen, no PSF, a warning and the other values applied.
    panel = Open(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->psfFileRadio->isChecked());
    EXPECT_TRUE(panel->psfImage.empty());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> WARNING  PSF file not loaded :    LoadPSF ! ")));
    EXPECT_EQ(panel->wienerNoiseFactor->value(), 70);
    EXPECT_EQ(panel->wienerNoiseFactorSlider->value(), 70);
    EXPECT_DOUBLE_EQ(panel->deconvolutionGain->value(), 150.7);
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
}

TEST_F(DeconvolutionPanelTest, SavePThenLoadPRoundTripsBothPanels)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(64, 48, CV_16UC1, 1), QStringLiteral("a.tif")));
    const QString psf = WritePsf(Spot(15, 15), QStringLiteral("star.tif"));
    for (bool wiener : {false, true}) {
        userWidgets* panel = Open(wiener);
        ASSERT_NE(panel, nullptr);
        // The size first: a size change reloads the PSF from its source.
        panel->psfSizeBox->setValue(3.1);
        ASSERT_TRUE(LoadPsfFile(panel, psf));
        panel->deconvolutionNoise->setValue(1.4);
        panel->deconvolutionGain->setValue(150.7);
        if (wiener) {
            panel->wienerNoiseFactorSlider->setValue(72);
        } else {
            panel->rlIterationsSlider->setValue(33);
            panel->rlReduceArtifacts->setChecked(true);
            panel->rlFactor->setValue(0.035);
        }
        const QString path = folder.file(wiener ? QStringLiteral("mine.qd1") : QStringLiteral("mine.qd2"));
        ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("Save P")); }));
        EXPECT_EQ(LogLines().last(), QStringLiteral("Deconvolution parameters saved !"));
        EXPECT_TRUE(TestFile_Read(path).contains("filename_kernel=" + psf.toLocal8Bit() + "\n"));
        // Moves the panel away from what was saved. Reset puts back the built-in values, and the
        // source and the gain are then set apart, so that the values checked after loading have to
        // come from the file.
        Click(panel, QStringLiteral("Reset"));
        ChooseSource(panel->psfModelRadio);
        panel->deconvolutionGain->setValue(100.0);

        ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { Click(panel, QStringLiteral("Load P")); }));
        // The log names the file without its folder.
        EXPECT_TRUE(LogLines().contains(QStringLiteral("Parameters have been loaded :    %1").arg(QFileInfo(path).fileName())));
        EXPECT_DOUBLE_EQ(panel->psfSizeBox->value(), 3.1);
        EXPECT_DOUBLE_EQ(panel->deconvolutionNoise->value(), 1.4);
        // The same 150.7 was entered in both panels; the Richardson-Lucy one keeps it as 150, so
        // that is what its file gives back.
        EXPECT_DOUBLE_EQ(panel->deconvolutionGain->value(), wiener ? 150.7 : 150.0);
        EXPECT_TRUE(panel->psfFileRadio->isChecked());
        EXPECT_EQ(panel->psfFileName, psf);
        // The stored path is followed: loading the parameters also reads the PSF file again, here
        // 15 x 15, although the model source was active just before.
        EXPECT_EQ(panel->psfImage.size(), cv::Size(15, 15));
        if (wiener) {
            EXPECT_EQ(panel->wienerNoiseFactor->value(), 72);
        } else {
            EXPECT_EQ(panel->rlIterationsSlider->value(), 33);
            EXPECT_TRUE(panel->rlReduceArtifacts->isChecked());
            EXPECT_DOUBLE_EQ(panel->rlFactor->value(), 0.035);
        }
        // A cancelled dialog is reported with a line of its own.
        ASSERT_TRUE(RunWith({CancelDialog()}, [&] { Click(panel, QStringLiteral("Load P")); }));
        EXPECT_EQ(LogLines().last(), QStringLiteral("No Deconvolution parameters loaded !"));
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed());
    }
}

TEST_F(DeconvolutionPanelTest, WienerNoiseFactorsGiveTheDriversResultForTheirK)
{
    const cv::Mat opening = TestImage_Random(64, 48, CV_16UC3, 11);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("o.tif")));
    userWidgets* panel = Open(true);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral(" Deconvolution Wiener "));
    // Turns the blur before the deconvolution off, as the driver called below works on the image
    // as loaded.
    panel->deconvolutionNoise->setValue(0.0);
    const cv::Mat psf = Prepared(ModelPsf(1.5), true);
    // Pairs of slider position and the K it stands for: 60 gives 0.001 and 80 gives 0.1, so 20
    // steps are a factor of 100.
    for (const auto& row : {std::make_pair(60, 0.001f), std::make_pair(80, 0.1f)}) {
        panel->wienerNoiseFactorSlider->setValue(row.first);
        EXPECT_EQ(panel->wienerNoiseFactor->value(), row.first);
        // In the second round this shows that a new noise factor takes the preview of the earlier
        // result away until Calculate has run.
        EXPECT_FALSE(panel->session->preview->isEnabled());
        EXPECT_FLOAT_EQ(float(Calculate::Wiener_NoiseFactorToK(row.first)), row.second);
        Click(panel, QStringLiteral("Calculate"));
        cv::Mat expected;
        ASSERT_TRUE(Calculate::Deconvolution_Wiener_Parallel(opening, expected, psf, row.second, 1.0, Calculate::RoiFactor_Get()));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected)) << row.first;
        // Compares the whole log and not just its last line, so nothing from an earlier step may
        // be left when the calculation ends.
        EXPECT_EQ(LogLines(), QStringList{QStringLiteral("Ok :     Deconvolution all done !")});
    }
    Click(panel, QStringLiteral("Ok"));
    ASSERT_TRUE(WaitPanelClosed());
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> Ok :   Internal PSF used ")));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :   Wiener Deconvolution done !")));
    // Two calculations were run, but only the accepted one enters the history, as the image before
    // and the image after.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
}

TEST_F(DeconvolutionPanelTest, OpenFileThatDoesNotReadKeepsTheImageAndItsSteps)
{
    const cv::Mat opening = TestImage_Random(64, 48, CV_16UC1, 12);
    ASSERT_TRUE(LoadImage(opening, QStringLiteral("keep.tif")));
    // The window needs an image that differs from the file on disk, with a step behind it; reading
    // the file again by mistake would then show as a changed image.
    const cv::Mat changed = opening + cv::Scalar(100);
    ASSERT_TRUE(window->GetUndoRedoHistory()->AddStep(opening, changed));
    // Puts the changed image on display by hand, so that the window matches the newest step before
    // the panel opens.
    window->Set_CurrentImageAndInfos(changed, false, false);
    const int steps = window->GetUndoRedoHistory()->GetCount();
    userWidgets* panel = Open(true);
    ASSERT_NE(panel, nullptr);
    const QString broken = folder.file(QStringLiteral("broken.png"));
    // The name ends in .png but the content is plain text, so the file can be chosen and then
    // fails to read.
    ASSERT_TRUE(TestFile_Write(broken, QByteArray("not an image")));
    ASSERT_TRUE(RunWith({ChooseFile(broken)}, [&] { Click(panel, QStringLiteral("OpenFile")); }));
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :  loading %1").arg(broken)));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), changed));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), steps);
    EXPECT_TRUE(window->GetOpenedStream()->IsFileLoaded());
    Click(panel, QStringLiteral("Cancel"));
    ASSERT_TRUE(WaitPanelClosed());
    // Checked once more after Cancel, which puts back the image the panel was opened with; that
    // must still be the changed one.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), changed));
}

// A stored PSF path naming a pipe once blocked the panel for ever; a PSF of
// 25000 x 25000 was decoded whole (1.9 GB) before its size was refused.
TEST_F(DeconvolutionPanelTest, APipeIsNoPsfAndAHugePsfIsRefusedFromItsHeader)
{
    ASSERT_TRUE(LoadImage(TestImage_Random(160, 120, CV_16UC1, 3), QStringLiteral("i.tif")));
    const QString pipe = folder.file(QStringLiteral("psf.png"));
    // Opening a pipe that nobody writes to blocks the reader, so the panel has to recognise it
    // before trying to read from it.
    ASSERT_TRUE(TestFile_MakePipe(pipe));
    const QString pgm = folder.file(QStringLiteral("huge.pgm"));
    // The file has a valid header and its full length, but as a sparse file it takes hardly any
    // disk space and no time to write.
    ASSERT_TRUE(TestFile_WriteSparse(pgm, qint64(25000) * 25000 + 18, "P5\n25000 25000\n255\n"));
    const QString png = folder.file(QStringLiteral("huge.png"));
    // A PNG whose header names the same huge size, without usable pixels behind it. Had the panel
    // tried to decode it, the failure would bring another log line than the one for the size.
    ASSERT_TRUE(TestFile_Write(png, TestFile_PngWithoutPixels(25000, 25000, 610000)));
    const QString tooLarge =
        QStringLiteral("ERROR :    PSF image size  > 100 pixels !    ( Deconv. Wiener can do as large as image )");
    // The limits differ between the panels, and so do the expected lines: 100 pixels for
    // Richardson-Lucy, the size of the image for Wiener.
    const struct {
        bool wiener;
        QString kernel;
        QString line;
    } rows[] = {
        {false, pipe, QStringLiteral("---> WARNING  PSF file not loaded :    LoadPSF ! ")},
        {true, pipe, QStringLiteral("---> WARNING  PSF file not loaded :    LoadPSF ! ")},
        {false, pgm, tooLarge},
        {false, png, tooLarge},
        {true, pgm, QStringLiteral("ERROR :    PSF file is bigger than image ! ")},
    };
    for (const auto& row : rows) {
        const QString last = ParametersFile_LastParamsPath(row.wiener ? QStringLiteral("qd1") : QStringLiteral("qd2"));
        // The branches do the same with two record types, as each panel has its own. Mode 2
        // selects the file source, so that the opening itself tries to load the stored path.
        if (row.wiener) {
            DeconvolutionWienerParams p;
            p.mode = 2;
            p.filename_kernel = row.kernel;
            ASSERT_TRUE(ParametersRecord_Save(last, p));
        } else {
            DeconvolutionRLucyParams p;
            p.mode = 2;
            p.filename_kernel = row.kernel;
            ASSERT_TRUE(ParametersRecord_Save(last, p));
        }
        // Created just before the opening, because the file is read while the panel opens and that
        // is the growth to be measured.
        PeakMemoryGrowth growth;
        userWidgets* panel = Open(row.wiener);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(LogLines().contains(row.line)) << row.kernel.toStdString();
        // Not decoded: no line of a file that did not read.
        EXPECT_FALSE(LogLines().contains(QStringLiteral("---> WARNING   previous PSF file not loaded :   Load a PSF ! ")));
        EXPECT_TRUE(panel->psfImage.empty());
        // The limit is 256 MB, counted in KB. One byte for each of the 25000 x 25000 pixels would
        // already take 625 MB, so a decoded image cannot stay below it.
        EXPECT_LT(growth.Kb(), 256 * 1024) << row.kernel.toStdString();
        Click(panel, QStringLiteral("Cancel"));
        ASSERT_TRUE(WaitPanelClosed());
        // Keeps the stored path from being loaded again by a later opening, in particular by the
        // one after the loop.
        QFile::remove(last);
    }

    // Chosen with "Load PSF": the same refusal from the header, nothing more.
    userWidgets* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    // A new measurement that starts after the opening, so it covers the load by button alone.
    PeakMemoryGrowth growth;
    ASSERT_TRUE(LoadPsfFile(panel, png));
    // The refusal has to be the last line: a warning that the file was not loaded would wrongly
    // suggest that it could not be read.
    EXPECT_EQ(LogLines().last(), tooLarge);
    EXPECT_FALSE(LogLines().contains(QStringLiteral("---> WARNING  PSF file not loaded :    LoadPSF ! ")));
    EXPECT_TRUE(panel->psfImage.empty());
    EXPECT_LT(growth.Kb(), 256 * 1024);
    Click(panel, QStringLiteral("Cancel"));
    EXPECT_TRUE(WaitPanelClosed());
}

}  // namespace
