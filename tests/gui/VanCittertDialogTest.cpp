// The Van Cittert deconvolution dialog through its action, its tool button
// and its form: opening and the last parameters, the kernels at the image's
// size, the passes against the library, region mode and Do All, the preview,
// Reset, 8-bit images and the ".qv1" files.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTextStream>
#include <QToolButton>
#include <QtTest/QTest>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CaptionsCheck.h"
#include "PanelTestSupport.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Drivers.h"
#include "calculate/Calculate_Psf.h"
#include "calculate/Calculate_Roi.h"
#include "dialogs/Dialog_VanCittert.h"
#include "dialogs/ImageDialogSession.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/ParametersFile.h"
#include "io/UndoRedoHistory.h"
#include "ui_Dialog_VanCittert.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// A 16-bit grey image with edges and a gradient.
cv::Mat VcGrey16(int cols, int rows)
{
    cv::Mat image(rows, cols, CV_16UC1);
    // Each pixel adds a ramp to a board of 7 x 5 squares: at x = 7, y = 0 it is 4000 + 420 + 20000
    // = 24420. Large images pass 65535 towards the lower right corner, so the cast has to
    // saturate; a wrap-around would put false edges there.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<ushort>(y, x) = cv::saturate_cast<ushort>(4000 + 60 * x + 30 * y + (((x / 7) + (y / 5)) % 2) * 20000);
    return image;
}

// The 8-bit counterpart: a repeating ramp with stripes 6 pixels wide. The highest possible sum is
// 20 + 199 + 30 = 249, so the plain cast to uchar never wraps.
cv::Mat VcGrey8(int cols, int rows)
{
    cv::Mat image(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            image.at<uchar>(y, x) = uchar(20 + (x * 3 + y) % 200 + ((x / 6) % 2) * 30);
    return image;
}

// The model kernel of a size, as the dialog's kernels are made.
cv::Mat VcKernel(double size)
{
    // The size is scaled by 5 and cut to a whole number, so 2.5 gives 12 and 1.3 gives 6. The
    // kernel sides expected in these tests fit twice that number plus 9: 12 gives 33, 15 gives 39,
    // 30 gives 69.
    cv::Mat model;
    Calculate::PSF_FromModel(model, int(5.0 * size), 30);
    return Calculate::Kernel_MinMaxToFloat(model);
}

// The bare chain: gain and blur in the given order, then the passes.
cv::Mat VcBare(const cv::Mat& image, int prefilter, double gain, bool gainFirst, double size1, int n1, double size2 = 0,
             int n2 = 0)
{
    cv::Mat work;
    // The slider counts tenths on top of a base of 0.3: 2 gives a sigma of 0.5 and 30 gives 3.3. A
    // prefilter of 0 skips the blur altogether instead of blurring with 0.3.
    const double sigma = prefilter / 10.0 + 0.3;
    // The order changes the result because convertTo with -1 keeps the depth, rounds and
    // saturates. With the gain first, bright pixels are clipped before the blur spreads them; with
    // the gain last, the blurred values are clipped.
    if (gainFirst) {
        image.convertTo(work, -1, gain);
        if (prefilter > 0)
            cv::GaussianBlur(work, work, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
    } else {
        if (prefilter > 0)
            cv::GaussianBlur(image, work, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
        else
            work = image.clone();
        // This writes in place, which is why the branch without a blur clones: a plain assignment
        // would share the pixels and put the gain into the caller's image.
        work.convertTo(work, -1, gain);
    }
    cv::Mat out;
    // The check is an EXPECT because a fatal assertion cannot stand in a function that returns a
    // value. On failure the test is marked failed and the chain still returns what it has.
    EXPECT_TRUE(Calculate::VanCittertDeconvolution(work, out, VcKernel(size1), n1, 1.0, Calculate::RoiFactor_Get()));
    // The second pass works on the output of the first, not on the prepared image. With the
    // default size of 0 it is left out.
    if (size2 > 0) {
        cv::Mat second;
        EXPECT_TRUE(Calculate::VanCittertDeconvolution(out, second, VcKernel(size2), n2, 1.0, Calculate::RoiFactor_Get()));
        out = second;
    }
    return out;
}

// Empty parts are dropped, so the newline at the end adds no entry and a whole file can be
// compared with a plain list. A file that cannot be opened gives an empty list.
QStringList VcFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Truncating lets a test write the same name again and again with new values. The result tells
// only whether the file could be opened.
bool VcWriteText(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return true;
}

const QString kVcSection = QStringLiteral("[vancittert_filter_parameters]");

// Fixture that opens the dialog from the main window and drives it through the widgets of its
// form. The image, the log and the undo history are read back through the base fixture and the
// window, so the checks see what a user's clicks leave behind.
class VanCittertTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The last-parameters file outlives the dialog that wrote it. Without this removal a file
        // left by one test would set the starting values of the next; removing a missing file does
        // no harm.
        QFile::remove(LastParams());
    }
    static QString LastParams() { return ParametersFile_LastParamsPath(QStringLiteral("qv1")); }
    // Through the menu action (enabled once something is loaded) or the slot.
    Dialog_VanCittert* Open(bool throughAction = false)
    {
        // A closed dialog may still be a child of the window until it is deleted, so the new one
        // is found as the child that was not there before. Simply taking the first match could
        // return an old dialog.
        const QList<Dialog_VanCittert*> before = window->findChildren<Dialog_VanCittert*>();
        if (throughAction) {
            EXPECT_TRUE(window->Form()->actionDeconvolution_VanCittert->isEnabled());
            window->Form()->actionDeconvolution_VanCittert->trigger();
        } else {
            // Calling the slot by name also works while the action is disabled, which the tests
            // with nothing loaded need. The search below relies on the slot returning while the
            // dialog stays open.
            EXPECT_TRUE(QMetaObject::invokeMethod(window.data(), "on_actionDeconvolution_VanCittert_triggered"));
        }
        for (Dialog_VanCittert* dialog : window->findChildren<Dialog_VanCittert*>())
            if (!before.contains(dialog))
                return dialog;
        ADD_FAILURE() << "no Van Cittert dialog";
        // Callers must test for null before they touch the form; the failure recorded above does
        // not end the test.
        return nullptr;
    }
    static Ui::Dialog_VanCittert* F(Dialog_VanCittert* dialog) { return dialog->Form(); }
    bool Closed(QPointer<Dialog_VanCittert> dialog)
    {
        // A close may hide the dialog or delete it, and both count. The wait keeps the event loop
        // running, so a deferred deletion can happen during it.
        return QTest::qWaitFor([&] { return dialog.isNull() || !dialog->isVisible(); });
    }
    void ClickAndClose(Dialog_VanCittert* dialog, QPushButton* button)
    {
        // The guard has to be taken before the click: if the click leads to the deletion of the
        // dialog, the raw pointer would dangle while the guard turns null.
        QPointer<Dialog_VanCittert> guard(dialog);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(Closed(guard));
    }
    // Tests read the image and the log right after this call, so they depend on the computation
    // being finished when the click returns. A click on a disabled button does nothing.
    void Compute(Dialog_VanCittert* dialog) { QTest::mouseClick(F(dialog)->pushButton_Calculate, Qt::LeftButton); }
    // A parameter file with the seven values as texts.
    QString ParamsFile(const QString& name, const QStringList& values)
    {
        // The values are matched to these keys by position, so callers pass exactly seven texts in
        // this order. They are written unchecked, which lets a test store values that are out of
        // range or no numbers.
        const QStringList keys = {"prefilter=", "gain=", "kernelsize=", "iterations=", "enabledeconvolution2=",
                                  "kernelsize2=", "iterations2="};
        QStringList lines{kVcSection};
        for (int i = 0; i < 7; ++i)
            lines << keys[i] + values[i];
        const QString path = folder.file(name);
        EXPECT_TRUE(VcWriteText(path, lines));
        return path;
    }
    void LoadP(Dialog_VanCittert* dialog, const QString& path)
    {
        // The script answers the file dialog that the click opens. A failed assertion leaves only
        // this helper, not the test that called it.
        ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(dialog)->pushButton_loadParams, Qt::LeftButton); }));
    }
};

// ---------------------------------------------------------------------------
// Opening

TEST_F(VanCittertTest, OpensWithNothingLoadedAndReadsNoParameters)
{
    Dialog_VanCittert* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Open a file !")));
    EXPECT_FALSE(LogLines().contains(QStringLiteral("--> INFO :    The latest parameters have been loaded !")));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Deconvolution Van Cittert :  LUNAR and SOLAR images"));
    EXPECT_FALSE(QFile::exists(LastParams()));
    // Calculate with nothing loaded only says so.
    Compute(dialog);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Open a file !"));
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

// The tool button is clicked directly instead of going through the fixture's opener, so the list
// of earlier dialogs is taken here as well.
TEST_F(VanCittertTest, OpensThroughTheToolButtonLockedWithTheDefaultFileWrittenOnce)
{
    ASSERT_TRUE(LoadImage(VcGrey16(64, 48)));
    const QList<Dialog_VanCittert*> before = window->findChildren<Dialog_VanCittert*>();
    QTest::mouseClick(window->Form()->toolButton_deconvVanCittert, Qt::LeftButton);
    QList<Dialog_VanCittert*> opened = window->findChildren<Dialog_VanCittert*>();
    ASSERT_EQ(opened.size(), before.size() + 1);
    Dialog_VanCittert* dialog = opened.last();
    EXPECT_EQ(dialog->size(), QSize(481, 399));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(F(dialog)->pushButton_DoAll->isHidden());
    // OK stays locked until a Calculate has given a result that can be committed.
    EXPECT_FALSE(F(dialog)->pushButton_Ok->isEnabled());
    EXPECT_TRUE(F(dialog)->pushButton_Calculate->isEnabled());
    EXPECT_FALSE(F(dialog)->groupBox_deconvolution_2->isEnabled());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // Of the even numbers from 0 to 12, only 4 and 6 are expected to be disabled while the dialog
    // is open.
    for (int action = 0; action <= 12; action += 2)
        EXPECT_EQ(window->MenuBar_ContextualActionTestIfEnabled(action),
                  action == 0 || action == 2 || action == 8 || action == 10 || action == 12)
            << action;

    // The gain is stored in hundredths, so 100 means 1.00. This default file writes the switch as
    // 0, while a save from the controls writes a word; reading accepts both.
    EXPECT_EQ(VcFileLines(LastParams()),
              (QStringList{kVcSection, "prefilter=0", "gain=100", "kernelsize=2.5", "iterations=5",
                           "enabledeconvolution2=0", "kernelsize2=1.5", "iterations2=5"}));
    // The form's second size stays: the written default is not applied.
    EXPECT_DOUBLE_EQ(F(dialog)->doubleSpinBox_psf_2->value(), 1.3);
    // A first opening is no fault: the line it always had, no warning.
    const QStringList info = {QStringLiteral("--> INFO :    The latest parameters have been loaded !"),
                              QStringLiteral("--> Can compute one or two deconvolutions."),
                              QStringLiteral("--> For the second optional deconvolution reduce Kernel size."),
                              QStringLiteral("--> Use ' Prefilter ' to reduce noise ans artifacts !"),
                              QStringLiteral("--> Press  ' Calculate '  after any adjustment...")};
    // The five lines must be the last ones and in this order. The count that follows shows that
    // the hints are not written a second time.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 5), info);
    EXPECT_EQ(LogLines().count(info[1]), 1);
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

// ---------------------------------------------------------------------------
// Kernels

TEST_F(VanCittertTest, KernelSizesGiveTheirSidesAndAreTestedAgainstTheImage)
{
    // The default size of 2.5 gives a side of 33, exactly that of this image: the largest kernel
    // that still fits.
    ASSERT_TRUE(LoadImage(VcGrey16(33, 33)));
    Dialog_VanCittert* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_VanCittert* f = F(dialog);
    const struct {
        double size;
        int side;
    } cases[] = {{0.4, 13}, {2.5, 33}};
    // 0.4 comes first on purpose: a spin box signals only a change, so setting the default 2.5 at
    // once would just test the kernel made at opening.
    for (const auto& c : cases) {
        f->doubleSpinBox_psf->setValue(c.size);
        EXPECT_EQ(dialog->kernel1.size(), cv::Size(c.side, c.side)) << c.size;
        EXPECT_EQ(dialog->kernel1.type(), CV_32FC1);
        // The start values are the reverse of the expected ones, so a search that fills in nothing
        // cannot pass.
        double lowest = 1, highest = 0;
        cv::minMaxLoc(dialog->kernel1, &lowest, &highest);
        EXPECT_EQ(lowest, 0.0);
        EXPECT_EQ(highest, 1.0);
        EXPECT_TRUE(f->pushButton_Calculate->isEnabled()) << c.size;
        EXPECT_FALSE(f->label_psf->pixmap(Qt::ReturnByValue).isNull());
    }
    // 6.0 gives 69 pixels: more than the image.
    f->doubleSpinBox_psf->setValue(6.0);
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :    PSF image is bigger than image ! "));
    // The old kernel is dropped and not kept, so no Calculate can run with a kernel that no longer
    // matches the control.
    EXPECT_TRUE(dialog->kernel1.empty());
    EXPECT_FALSE(f->pushButton_Calculate->isEnabled());
    ClickAndClose(dialog, f->pushButton_Cancel);

    ASSERT_TRUE(LoadImage(VcGrey16(200, 100), QStringLiteral("wide.png")));
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    F(dialog)->doubleSpinBox_psf->setValue(6.0);
    // 69 pixels fit both sides here; the shorter side of 100 decides.
    EXPECT_EQ(dialog->kernel1.size(), cv::Size(69, 69));
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);

    // One pixel less than the 33 of the default kernel: the size test already fails at opening,
    // before any control is touched.
    ASSERT_TRUE(LoadImage(VcGrey16(32, 32), QStringLiteral("small.png")));
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("ERROR :    PSF image is bigger than image ! ")));
    EXPECT_FALSE(F(dialog)->pushButton_Calculate->isEnabled());
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);
}

// ---------------------------------------------------------------------------
// The passes

TEST_F(VanCittertTest, OneAndTwoPassesEqualTheLibraryWithTheGainFirst)
{
    const cv::Mat image = VcGrey16(120, 90);
    ASSERT_TRUE(LoadImage(image));
    Dialog_VanCittert* dialog = Open(true);
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_VanCittert* f = F(dialog);
    f->slider_gaussianPrefilter->setValue(2);
    f->doubleSpinBox_gain->setValue(1.2);
    f->slider_iterations->setValue(4);
    Compute(dialog);
    // The comparison is exact, not within a tolerance. The kernel size of 2.5 is the form's
    // default, as the test sets only the prefilter, the gain and the iterations.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), VcBare(image, 2, 1.2, true, 2.5, 4)));
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :  Deconvolution done :  iterations :   4 "));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->checkBox_preview->isChecked());
    EXPECT_TRUE(f->checkBox_preview->isEnabled());
    // Every Calculate starts from the initial image.
    const cv::Mat once = Current().clone();
    Compute(dialog);
    // If a Calculate worked on the previous result, the second run would deconvolve twice and
    // differ. The clone keeps the first result apart from the live image.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), once));

    QTest::mouseClick(f->checkBox_enable_2, Qt::LeftButton);
    EXPECT_TRUE(f->groupBox_deconvolution_2->isEnabled());
    f->slider_gaussianPrefilter->setValue(30);
    Compute(dialog);
    // 1.3 and 5 are the form's values for the second pass, which the test leaves alone. The
    // prefilter of 30 blurs with a sigma of 3.3 before both passes.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), VcBare(image, 30, 1.2, true, 2.5, 4, 1.3, 5)));
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :  Deconvolution done :  iterations :   4  +  5"));

    const cv::Mat result = Current().clone();
    ClickAndClose(dialog, f->pushButton_Ok);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("---> OK :   Van Cittert Deconvolution done ! ")));
    // The origin and one result: the three Calculates add no steps of their own, only OK does.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    // The last parameters are those of the last Calculate.
    EXPECT_EQ(VcFileLines(LastParams()),
              (QStringList{kVcSection, "prefilter=30", "gain=120", "kernelsize=2.5", "iterations=4",
                           "enabledeconvolution2=true", "kernelsize2=1.3", "iterations2=5"}));
}

// 1079 x 1000 fits "RoiFactorX100" 60, 1080 x 1000 does not.
TEST_F(VanCittertTest, RegionModeComputesOnlyTheRectangleWithTheGainAfterTheBlur)
{
    const cv::Mat large = VcGrey16(1080, 1000);
    ASSERT_TRUE(LoadImage(large, QStringLiteral("large.png")));
    // The factor is needed only while the dialog opens, because region mode is chosen then and
    // stays. It is set back before the first assertion, so a failed opening cannot leave 60 to
    // later code, and the expected images use the same factor as the dialog.
    SetRoiFactorX100(60);
    Dialog_VanCittert* dialog = Open();
    SetRoiFactorX100(100);
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_VanCittert* f = F(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Deconvolution Van Cittert :  LUNAR and SOLAR images  ( use ROI )"));
    EXPECT_FALSE(f->pushButton_DoAll->isHidden());
    f->slider_gaussianPrefilter->setValue(4);
    f->doubleSpinBox_gain->setValue(1.3);

    QStringList seen;
    // The message box is modal and blocks the click, so the script has to accept it from inside.
    // Its texts are collected there and compared after the call has returned.
    ASSERT_TRUE(RunWith({[&](QWidget* box) {
                            auto* message = qobject_cast<QMessageBox*>(box);
                            ASSERT_NE(message, nullptr);
                            seen << message->windowTitle() << message->text();
                            EXPECT_EQ(message->icon(), QMessageBox::Information);
                            message->accept();
                        }},
                        [&] { Compute(dialog); }));
    EXPECT_EQ(seen, (QStringList{" Large image ! ", "Select a ROI before Calculate\nthen use DoAll..."}));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));

    // The height of 40 would hold the 33-pixel kernel but the width of 20 does not; one short side
    // is enough for a refusal.
    ASSERT_TRUE(window->GetScene()->SetROI(cv::Rect(50, 50, 20, 40)));
    Compute(dialog);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :   ROI selection must be larger than PSF image !"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));

    // Drawing alone computes nothing: Calculate does.
    const cv::Rect first(100, 100, 120, 90);
    ASSERT_TRUE(window->GetScene()->SetROI(first));
    // Setting the rectangle from code does not stand for a user's drawing, so the signal that ends
    // one is sent by hand.
    emit window->GetScene()->signal_RectDrawingFinishedByUser();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));
    Compute(dialog);
    // The region line has no colon after "iterations", unlike the line for a whole image. The text
    // therefore also tells which of the two ways was taken.
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :  Deconvolution done :  iterations    5 "));
    // This rectangle does not touch the first one, so the check of the outside pixels below also
    // proves that the first result was taken back.
    const cv::Rect roi(300, 200, 240, 180);
    ASSERT_TRUE(window->GetScene()->SetROI(roi));
    Compute(dialog);
    // The crop is cloned because OpenCV filters read real pixels beyond the edge of a submatrix; a
    // copy makes the border reflect at the rectangle. The order matters here: the light square at
    // x = 400, y = 300 is 57000, and 1.3 times that is 74100, which is clipped.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current()(roi), VcBare(large(roi).clone(), 4, 1.3, false, 2.5, 5)));
    // Only the last rectangle differs from the initial image.
    cv::Mat outside = Current().clone();
    // Putting the initial pixels back inside the rectangle leaves only differences outside it, and
    // there must be none.
    large(roi).copyTo(outside(roi));
    EXPECT_TRUE(Calculate::Mat_IsEqual(outside, large));
    // A result for a rectangle cannot be committed; Do All has to compute the whole image first.
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_TRUE(f->pushButton_DoAll->isEnabled());

    QTest::mouseClick(f->pushButton_DoAll, Qt::LeftButton);
    // The whole image takes the gain before the blur, the reverse of the region, so the two
    // results need not agree even inside the rectangle.
    const cv::Mat whole = VcBare(large, 4, 1.3, true, 2.5, 5);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), whole));
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->pushButton_DoAll->isEnabled());
    // Do All stays: the next Calculate covers the whole image again.
    EXPECT_TRUE(dialog->Session()->wholeImageMode);
    // A changed gain makes the expected image differ from the Do All result, so a Calculate that
    // did nothing would be noticed.
    f->doubleSpinBox_gain->setValue(1.0);
    Compute(dialog);
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  OK :  Deconvolution done :  iterations :   5 "));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), VcBare(large, 4, 1.0, true, 2.5, 5)));
    ClickAndClose(dialog, f->pushButton_Cancel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), large));
}

// ---------------------------------------------------------------------------
// Preview, Reset, the small slots

TEST_F(VanCittertTest, PreviewShowsTheInitialImageAndResetGivesTheFormValues)
{
    const cv::Mat image = VcGrey16(80, 60);
    ASSERT_TRUE(LoadImage(image));
    Dialog_VanCittert* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_VanCittert* f = F(dialog);
    Compute(dialog);
    const cv::Mat result = Current().clone();
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_FALSE(f->checkBox_preview->isChecked());
    EXPECT_FALSE(f->pushButton_LoadFile->isEnabled());
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    // Switching the preview off changes only what is shown: the current image is still the result.
    // OK and the file button are locked until the preview is back on.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    QTest::mouseClick(f->checkBox_preview, Qt::LeftButton);
    EXPECT_TRUE(f->pushButton_LoadFile->isEnabled());
    EXPECT_TRUE(f->pushButton_Ok->isEnabled());

    // The gain pair: a typed 1.14 moves the slider to 114.
    f->doubleSpinBox_gain->setValue(1.14);
    // 1.14 times 100 is slightly below 114 in floating point, so cutting it to a whole number
    // would give 113. The value must be rounded.
    EXPECT_EQ(f->slider_gain->value(), 114);
    EXPECT_EQ(f->groupBox_gain->styleSheet(), QStringLiteral("background-color: rgb( 200, 220, 200 );"));
    // The other direction of the pair: the slider sets the spin box, and at the neutral gain of
    // 1.0 the box returns to its grey background.
    f->slider_gain->setValue(100);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gain->value(), 1.0);
    EXPECT_EQ(f->groupBox_gain->styleSheet(), QStringLiteral("background-color: rgb( 230, 230, 230);"));
    QTest::mouseClick(f->pushButton_prefilterPlus, Qt::LeftButton);
    // One click on plus moves the prefilter from 0 by 2, not by 1.
    EXPECT_EQ(f->slider_gaussianPrefilter->value(), 2);
    EXPECT_EQ(f->groupBox_prefilter->styleSheet(), QStringLiteral("background-color: rgb( 200, 220, 200 );"));
    QTest::mouseClick(f->pushButton_plus_psf, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_psf->value(), 3.0);
    // The step is 0.5, from 2.5 to 3.0. Then 5 times 3.0 is 15 and the side 39, which still fits
    // the image height of 60.
    EXPECT_EQ(dialog->kernel1.size(), cv::Size(39, 39));
    // A rebuild of the kernels asks for a new Calculate.
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    EXPECT_FALSE(f->checkBox_preview->isEnabled());

    QTest::mouseClick(f->pushButton_Reset, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_psf_2->value(), 1.3);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_psf->value(), 2.5);
    EXPECT_EQ(f->slider_gaussianPrefilter->value(), 0);
    EXPECT_EQ(f->groupBox_prefilter->styleSheet(), QStringLiteral("background-color: rgb( 230, 230, 230);"));
    // Reset also takes the computed result back, so there is nothing left for OK to commit
    // although Calculate stays available.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_TRUE(f->pushButton_Calculate->isEnabled());
    EXPECT_FALSE(f->pushButton_Ok->isEnabled());
    ClickAndClose(dialog, f->pushButton_Cancel);
}

// The conversion happens at opening, before any Calculate. Cancel therefore has to undo both the
// result and the change of depth, while OK keeps 16 bits.
TEST_F(VanCittertTest, EightBitImageIsWorkedAs16AndUndoGivesItBack)
{
    const cv::Mat grey = VcGrey8(70, 50);
    ASSERT_TRUE(LoadImage(grey));
    Dialog_VanCittert* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Image conversion  8 to 16 bits !")));
    EXPECT_EQ(Current().depth(), CV_16U);
    Compute(dialog);
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);
    EXPECT_EQ(LogLines().last(), QStringLiteral("--->  Cancel :   Conversion back  16 --> 8 bits "));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));

    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Compute(dialog);
    ClickAndClose(dialog, F(dialog)->pushButton_Ok);
    EXPECT_EQ(Current().depth(), CV_16U);
    // The origin in the history is the 8-bit image from before the conversion, so one undo gives
    // back the depth as well as the pixels.
    window->UserUndo();
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), grey));
}

// ---------------------------------------------------------------------------
// Parameter files

TEST_F(VanCittertTest, SavePWritesTheControlsAndLoadPHoldsEachToItsRange)
{
    // 100 pixels leave room for the 69-pixel kernel of size 6.0 that the range check below arrives
    // at.
    ASSERT_TRUE(LoadImage(VcGrey16(100, 100)));
    Dialog_VanCittert* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Ui::Dialog_VanCittert* f = F(dialog);
    const QString saved = folder.file(QStringLiteral("saved.qv1"));
    ASSERT_TRUE(RunWith({ChooseFile(saved)}, [&] { QTest::mouseClick(f->pushButton_saveParams, Qt::LeftButton); }));
    EXPECT_EQ(LogLines().last(), QStringLiteral("Ok :   Van Cittert deconvolution parameters saved !"));
    // Here the switch is written as a word and the second size is the form's 1.3, where the
    // default file has 0 and 1.5.
    EXPECT_EQ(VcFileLines(saved), (QStringList{kVcSection, "prefilter=0", "gain=100", "kernelsize=2.5", "iterations=5",
                                             "enabledeconvolution2=false", "kernelsize2=1.3", "iterations2=5"}));

    const struct {
        const char* text;
        bool on;
    } switches[] = {{"0", false}, {"FALSE", false}, {"1", true}, {"true", true}};
    // The switch is read as a digit or as a word, in capitals or not, and the second group follows
    // the check box each time.
    for (const auto& s : switches) {
        LoadP(dialog, ParamsFile(QStringLiteral("switch.qv1"), {"0", "100", "2.5", "5", s.text, "1.5", "5"}));
        EXPECT_EQ(f->checkBox_enable_2->isChecked(), s.on) << s.text;
        EXPECT_EQ(f->groupBox_deconvolution_2->isEnabled(), s.on) << s.text;
    }
    EXPECT_EQ(LogLines().last(), QStringLiteral("Parameters have been loaded :    switch.qv1"));

    // Values in range pass unchanged, the others go to the nearest limit: size 10 becomes 6.0, 0
    // iterations become 1, size 0.1 becomes 0.4 and 30 iterations become 20.
    LoadP(dialog, ParamsFile(QStringLiteral("range.qv1"), {"5", "150", "10", "0", "0", "0.1", "30"}));
    EXPECT_EQ(f->slider_gaussianPrefilter->value(), 5);
    EXPECT_EQ(f->slider_gain->value(), 150);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_gain->value(), 1.5);
    EXPECT_EQ(f->groupBox_gain->styleSheet(), QStringLiteral("background-color: rgb( 200, 220, 200 );"));
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_psf->value(), 6.0);
    EXPECT_EQ(dialog->kernel1.size(), cv::Size(69, 69));
    EXPECT_EQ(f->slider_iterations->value(), 1);
    EXPECT_DOUBLE_EQ(f->doubleSpinBox_psf_2->value(), 0.4);
    EXPECT_EQ(f->slider_iterations_2->value(), 20);

    // A value that is no number of its kind ("2.5" iterations, "abc"): the
    // file is not loaded and no control moves.
    for (const char* bad : {"2.5", "abc"}) {
        LoadP(dialog, ParamsFile(QStringLiteral("bad.qv1"), {"5", "100", "10", bad, "0", "0.1", "30"}));
        EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  No parameters loaded from file !")) << bad;
        // The file holds a valid gain of 100 before the bad value. The slider staying at 150 shows
        // that all values are checked before the first one is applied.
        EXPECT_EQ(f->slider_gain->value(), 150) << bad;
        EXPECT_EQ(f->slider_iterations_2->value(), 20) << bad;
    }

    const QString shortFile = folder.file(QStringLiteral("short.qv1"));
    // The values present are valid but the other keys are missing, and an incomplete file is
    // refused as a whole.
    ASSERT_TRUE(VcWriteText(shortFile, {kVcSection, "prefilter=0", "gain=100"}));
    LoadP(dialog, shortFile);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning :  No parameters loaded from file !"));
    EXPECT_EQ(f->slider_gain->value(), 150);
    ClickAndClose(dialog, f->pushButton_Cancel);
}

// Follows the file through its life: absent while nothing is loaded, created with defaults by the
// first Calculate, overwritten with the controls by the second, and read by the next dialog.
TEST_F(VanCittertTest, LastParamsAreReadAtOpeningAndAMissingFileIsWrittenAfterOneError)
{
    // Opened with nothing loaded: no file is written.
    Dialog_VanCittert* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // No file dialog is scripted here, because with no image the button only warns and returns.
    QTest::mouseClick(F(dialog)->pushButton_loadParams, Qt::LeftButton);
    EXPECT_EQ(LogLines().last(), QStringLiteral("Warning ;  first open a file !"));
    const cv::Mat image = VcGrey16(90, 70);
    const QString path = folder.file(QStringLiteral("opened.png"));
    ASSERT_TRUE(SaveMatToFile(image, path, 1));
    ASSERT_TRUE(RunWith({ChooseFile(path)}, [&] { QTest::mouseClick(F(dialog)->pushButton_LoadFile, Qt::LeftButton); }));
    EXPECT_TRUE(Calculate::Mat_IsEqual(dialog->Session()->initialImage, image));
    EXPECT_FALSE(QFile::exists(LastParams()));
    const QString error = QStringLiteral("ERROR :   writing  ' lastParams.qv1'  file to disk !");
    F(dialog)->doubleSpinBox_gain->setValue(1.14);
    Compute(dialog);
    EXPECT_EQ(LogLines().count(error), 1);
    // Index 2 is the gain line, after the section and the prefilter. The first Calculate writes
    // the defaults, so it is 100 although the control stands at 1.14; value() gives an empty text
    // if the line is missing.
    EXPECT_EQ(VcFileLines(LastParams()).value(2), QStringLiteral("gain=100"));
    Compute(dialog);
    // The file exists by now, so no error is written, and the one from the first Calculate is no
    // longer in the log either.
    EXPECT_EQ(LogLines().count(error), 0);
    EXPECT_EQ(VcFileLines(LastParams()).value(2), QStringLiteral("gain=114"));
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);

    // The next opening on an image reads them.
    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(F(dialog)->slider_gain->value(), 114);
    EXPECT_DOUBLE_EQ(F(dialog)->doubleSpinBox_gain->value(), 1.14);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--> INFO :    The latest parameters have been loaded !")));
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);
}

// ---------------------------------------------------------------------------
// What is drawn

TEST_F(VanCittertTest, X11_CaptionsFit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "font metrics are checked on X11 (xvfb-run)";
    // The look is applied before the dialog is made, so its captions are measured with the fonts
    // and style of the application.
    ApplyApplicationLook(*qApp);
    ASSERT_TRUE(LoadImage(VcGrey16(200, 150)));
    Dialog_VanCittert* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTest::mouseClick(F(dialog)->checkBox_enable_2, Qt::LeftButton);
    int walked = 0;
    const QList<CaptionOverflow> overflows = Captions_Overflowing(dialog, 3, &walked);
    // Guards against an empty pass: if the walk found no captions, the list of overflows would be
    // empty too.
    EXPECT_GT(walked, 30);
    EXPECT_TRUE(overflows.isEmpty()) << Captions_Describe(overflows).toStdString();
    // The picture is saved only when the variable names a folder, which must exist already because
    // saving does not create it.
    if (!qEnvironmentVariableIsEmpty("VMQ_GRAB_DIR"))
        dialog->grab().save(qEnvironmentVariable("VMQ_GRAB_DIR") + QStringLiteral("/vancittert.png"));
    ClickAndClose(dialog, F(dialog)->pushButton_Cancel);
}

}  // namespace
