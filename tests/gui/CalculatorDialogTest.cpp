// The optical calculators window: the opening results, the two-way groups
// as a table of the worked values, the post-it, the keys and the closing.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <functional>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "app/SimpleDialog.h"
#include "dialogs/Calculator1.h"
#include "ui_Calculator1.h"
#include "ui_MainWindow.h"

namespace {

// Opens the calculators through the main window's own action, so each test also covers the path
// from menu to window.
class CalculatorDialogTest : public PanelTest
{
protected:
    // The action's trigger returns while the calculator stays open, so the pointer can be fetched
    // from the main window's children. Visibility is tested because a closed calculator may still
    // be a child until it is deleted. Gives null when none is showing, so callers assert on it
    // before use.
    Calculator1* Open()
    {
        window->Form()->actionResolution_Sampling_Focal->trigger();
        for (Calculator1* c : window->findChildren<Calculator1*>())
            if (c->isVisible())
                return c;
        return nullptr;
    }
};

// One row of the table: `edit` changes the inputs, `shown` reads the text back, `expected` is that
// text and `what` names the row in a failure message.
struct CalculatorCase {
    const char* what;
    std::function<void(Ui::Calculator1*)> edit;
    std::function<QString(Ui::Calculator1*)> shown;
    const char* expected;
};

}  // namespace

TEST_F(CalculatorDialogTest, OpensWithTheDefaultsResultsAndLocksTheMainWindow)
{
    Calculator1* calculator = Open();
    ASSERT_NE(calculator, nullptr);
    Ui::Calculator1* f = calculator->Form();
    EXPECT_EQ(calculator->windowTitle(), QStringLiteral("Calculators"));
    EXPECT_EQ(f->spinBox_focalLength2->value(), 2000);
    EXPECT_EQ(f->spinBox_focalLength3->value(), 1000);
    EXPECT_EQ(f->doubleSpinBox_sampling->text(), QStringLiteral("0.824"));
    EXPECT_EQ(f->doubleSpinBox_resolution->text(), QStringLiteral("1.220"));
    EXPECT_EQ(f->doubleSpinBox_FDRatio2->text(), QStringLiteral("20.00"));
    // In arc seconds this is 2472 by 1648, which at the opening sampling of 0.824 per pixel is a
    // sensor of 3000 by 2000 pixels.
    EXPECT_EQ(f->label_Field->text(), QStringLiteral("41' 12''    x    27' 28'' "));
    for (QAbstractSpinBox* box : calculator->findChildren<QAbstractSpinBox*>())
        EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons) << box->objectName().toStdString();
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());

    // A plain QDialog would close on Escape, and Return could press a default button. The
    // calculator has to survive both and leave only by its Exit button.
    QTest::keyClick(calculator, Qt::Key_Escape);
    QTest::keyClick(calculator, Qt::Key_Return);
    EXPECT_TRUE(calculator->isVisible());

    // The guard turns null only when the calculator is destroyed, so hiding it would not be
    // enough. Deletion may wait for the event loop, hence the wait. After it `calculator` and `f`
    // dangle and only `window` may be used.
    QPointer<Calculator1> guard(calculator);
    QTest::mouseClick(f->pushButton_Exit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    // Nothing is loaded: the menus are those of an empty window.
    EXPECT_FALSE(window->Form()->actionTrajectory->isEnabled());
    EXPECT_TRUE(window->Form()->actionResolution_Sampling_Focal->isEnabled());
}

// All rows run in order on one calculator, so each starts from the values its predecessors left.
// The pixel size 2.9 typed for "good seeing", for example, also feeds the medium and Nyquist rows:
// 5 x 2.9 = 14.50, then 4 x 2.9 = 11.60. Moving or inserting a row can change the results of later
// ones.
TEST_F(CalculatorDialogTest, TheWorkedValues)
{
    using F = Ui::Calculator1;
    const std::vector<CalculatorCase> cases = {
        {"focal length 2 typed gives the factor", [](F* f) { f->spinBox_focalLength2->setValue(2500); },
         [](F* f) { return f->doubleSpinBox_barlow->text() + QLatin1Char(' ') + f->spinBox_focalLength2->text(); },
         "2.500 2500"},
        {"factor 0.5 on 1000 mm", [](F* f) { f->doubleSpinBox_barlow->setValue(0.5); },
         [](F* f) { return f->spinBox_focalLength2->text(); }, "500"},
        {"truncated, not rounded",
         [](F* f) {
             f->spinBox_focalLength1->setValue(1001);
             f->doubleSpinBox_barlow->setValue(2.345);
         },
         [](F* f) { return f->spinBox_focalLength2->text(); }, "2347"},
        {"held at the box maximum",
         [](F* f) {
             // The product would be 2,000,000, but a spin box clips a set value to its maximum, so
             // 1000000 is shown.
             f->doubleSpinBox_barlow->setValue(2.0);
             f->spinBox_focalLength1->setValue(1000000);
         },
         [](F* f) { return f->spinBox_focalLength2->text(); }, "1000000"},
        {"focal ratio typed back", [](F* f) { f->spinBox_focalLength3->setValue(1250); },
         [](F* f) { return f->doubleSpinBox_FDRatio1->text(); }, "12.50"},
        {"sampling typed back", [](F* f) { f->doubleSpinBox_sampling->setValue(0.5); },
         [](F* f) { return f->spinBox_focalLength4->text(); }, "1648"},
        {"resolution at 200 mm and 656 nm",
         [](F* f) {
             f->spinBox_diameter2->setValue(200);
             f->doubleSpinBox_wavelength->setValue(656);
         },
         [](F* f) { return f->doubleSpinBox_resolution->text(); }, "0.728"},
        {"good seeing", [](F* f) { f->doubleSpinBox_pixelSize2->setValue(2.9); },
         [](F* f) { return f->doubleSpinBox_FDRatio2->text(); }, "14.50"},
        {"medium seeing", [](F* f) { f->radioButton_mediumTurbulence->setChecked(true); },
         [](F* f) { return f->doubleSpinBox_FDRatio2->text(); }, "11.60"},
        {"Nyquist", [](F* f) { f->radioButton_Nyquist->setChecked(true); },
         [](F* f) { return f->doubleSpinBox_FDRatio2->text(); }, "9.80"},
        {"field in arc seconds",
         [](F* f) {
             // The field group does not take the 2.9 typed earlier into the other pixel size box:
             // 8.24 over 100 pixels is 0.0824 per pixel, a tenth of the opening 0.824 for a focal
             // length of 10000.
             f->spinBox_focalLength5->setValue(10000);
             f->spinBox_pixelsWidth->setValue(100);
             f->spinBox_pixelsHeight->setValue(50);
         },
         [](F* f) { return f->label_Field->text(); }, "8.24    x    4.12  :  arcSec"},
        {"field in minutes",
         [](F* f) {
             // At 0.824 per pixel, 290 pixels give 238.96 seconds, or 3' 58.96'', and the fraction
             // is dropped rather than rounded up to 59. The 100 pixels give 82.4 seconds, or 1'
             // 22''.
             f->spinBox_focalLength5->setValue(1000);
             f->spinBox_pixelsWidth->setValue(290);
             f->spinBox_pixelsHeight->setValue(100);
         },
         [](F* f) { return f->label_Field->text(); }, "3' 58''    x    1' 22'' "},
        {"field in degrees",
         [](F* f) {
             // At 8.24 per pixel, 2000 pixels give 16480 seconds, or 4 degrees 34.67 minutes,
             // again cut to 34. From one degree up the seconds are no longer shown.
             f->spinBox_focalLength5->setValue(100);
             f->spinBox_pixelsWidth->setValue(3000);
             f->spinBox_pixelsHeight->setValue(2000);
         },
         [](F* f) { return f->label_Field->text(); }, "6 deg 52'    x    4 deg 34' "},
    };
    Calculator1* calculator = Open();
    ASSERT_NE(calculator, nullptr);
    for (const CalculatorCase& c : cases) {
        c.edit(calculator->Form());
        EXPECT_EQ(c.shown(calculator->Form()), QString::fromLatin1(c.expected)) << c.what;
    }
    // Editing the one-way result box changes nothing else.
    calculator->Form()->doubleSpinBox_FDRatio2->setValue(3.0);
    EXPECT_EQ(calculator->Form()->doubleSpinBox_pixelSize2->text(), QStringLiteral("2.90"));
    calculator->Form()->pushButton_Exit->click();
}

// A second click on the post-it button must keep the first note. Comparing the pointer alone would
// miss an extra note created beside it, so the children are counted too. With an image loaded,
// closing the calculator has to bring back the image actions, here Gamma, and not the menus of an
// empty window.
TEST_F(CalculatorDialogTest, OnePostItOnlyAndTheMenusOfWhatIsLoaded)
{
    ASSERT_TRUE(LoadImage(cv::Mat(40, 50, CV_8UC1, cv::Scalar(90))));
    Calculator1* calculator = Open();
    ASSERT_NE(calculator, nullptr);
    QTest::mouseClick(calculator->Form()->pushButton_postit, Qt::LeftButton);
    ASSERT_NE(window->PostIt(), nullptr);
    SimpleDialog* note = window->PostIt();
    QTest::mouseClick(calculator->Form()->pushButton_postit, Qt::LeftButton);
    EXPECT_EQ(window->PostIt(), note);
    EXPECT_EQ(window->findChildren<SimpleDialog*>().size(), 1);
    window->PostItClose();

    QPointer<Calculator1> guard(calculator);
    calculator->Form()->pushButton_Exit->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_TRUE(window->Form()->actionGamma->isEnabled());
}
