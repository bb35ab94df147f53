// The rotational gradient dialog through its menu action and its form: the
// refusals, the centre picked by a double click, the filter against an
// independent computation, the contrast options, Preview, Reset, Ok, Cancel.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <cmath>
#include <opencv2/core.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Tone.h"
#include "dialogs/GradientRotat.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "support/ExternalTools.h"
#include "ui_GradientRotat.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {

// The filter written again with OpenCV's Python binding: polar warp, rows
// rolled by the angle, a radial shift, 2 P - A - B, inverse warp, min-max
// stretch to 0..65535.
const char* const kReferenceScript = R"(import sys, math
import cv2, numpy as np
src = cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED)
xc, yc, shift, angle = (float(v) for v in sys.argv[3:7])
h, w = src.shape[:2]
r = float(np.float32(max(math.hypot(cx - xc, cy - yc) for cx, cy in ((0, 0), (w, 0), (0, h), (w, h)))))
flags = cv2.INTER_LINEAR + cv2.WARP_FILL_OUTLIERS
p = cv2.warpPolar(src.astype(np.float32), (round(r), round(r * math.pi)), (xc, yc), r, flags)
rows, cols = p.shape[:2]
k = int(math.floor(rows / 360.0 * angle + 0.5))
dx = cols / float(w) * shift
move = np.float64([[1, 0, dx], [0, 1, 0]])
a = cv2.warpAffine(np.roll(p, -k, axis=0), move, (cols, rows), flags=cv2.INTER_LINEAR, borderValue=0)
b = cv2.warpAffine(np.roll(p, k, axis=0), move, (cols, rows), flags=cv2.INTER_LINEAR, borderValue=0)
back = cv2.warpPolar(2 * p - a - b, (w, h), (xc, yc), r, flags + cv2.WARP_INVERSE_MAP)
back = cv2.normalize(back, None, 0, 65535, cv2.NORM_MINMAX)
cv2.imwrite(sys.argv[2], np.clip(np.rint(back), 0, 65535).astype(np.uint16))
)";

// A comet-like 16-bit image: a bright core with a jet on a slope.
cv::Mat Comet(int cols = 90, int rows = 70, int type = CV_16UC1)
{
    // The core sits at (41, 33), the centre most tests hand to the dialog. The brightest pixel is
    // the one just above it, about 39339 + 7610 + 3230 = 50179, so the conversion to 16 bits clips
    // nothing.
    cv::Mat image(rows, cols, CV_32FC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const double dx = x - 41.0, dy = y - 33.0;
            const double core = 40000.0 * std::exp(-(dx * dx + dy * dy) / 60.0);
            // The jet runs upwards from the core and leans right. At dy = -20 the test becomes |dx
            // - 6| < 3, a band five pixels wide around x = 47, and its strength has dropped to
            // 8000 / e, about 2943. Without such a feature a round core would give an angular
            // shift little to show.
            const double jet = (dy < 0 && std::abs(dx + dy * 0.3) < 3) ? 8000.0 * std::exp(dy / 20.0) : 0.0;
            image.at<float>(y, x) = float(2000 + 30 * x + core + jet);
        }
    cv::Mat out;
    if (CV_MAT_DEPTH(type) == CV_8U)
        image.convertTo(out, CV_8U, 1.0 / 257.0);
    else
        image.convertTo(out, CV_16U);
    // The three planes differ by a factor, so that the image has a colour.
    if (CV_MAT_CN(type) == 3)
        cv::merge(std::vector<cv::Mat>{out, out * 0.8, out * 0.6}, out);
    return out;
}

// Works through the menu action and the form's widgets, with real mouse events on the view where
// the centre is picked. The source image, the current image and the log are what the tests
// compare.
class GradientRotatTest : public PanelTest
{
protected:
    GradientRotat* Open()
    {
        window->Form()->actionGradient_Rotational_Gradient->trigger();
        return Find();
    }
    // Null when no dialog is on screen, which is how the tests see a refusal.
    GradientRotat* Find()
    {
        for (GradientRotat* d : window->findChildren<GradientRotat*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    static Ui::GradientRotat* F(GradientRotat* d) { return d->Form(); }
    static void Shifts(GradientRotat* d, double radial, double angular)
    {
        F(d)->doubleSpinBox_radial->setValue(radial);
        F(d)->doubleSpinBox_angular->setValue(angular);
    }
    static void Centre(GradientRotat* d, double x, double y)
    {
        F(d)->doubleSpinBox_xc->setValue(x);
        F(d)->doubleSpinBox_yc->setValue(y);
    }
    // Inside the fixture and its tests this name hides the namespace Calculate for plain calls, so
    // Calculate(d) presses the button. In Calculate::Mat_IsEqual the lookup before :: skips
    // functions and still finds the namespace.
    static void Calculate(GradientRotat* d) { QTest::mouseClick(F(d)->pushButton_Calculate, Qt::LeftButton); }
    void Close(GradientRotat* d, QPushButton* button)
    {
        // The guard becomes null when the dialog is deleted, and d must not be used after that.
        // Waiting in the event loop gives a deferred deletion its chance to run.
        QPointer<GradientRotat> guard(d);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    }
    // A double click as the system delivers it: a click, then the second
    // press as a double click (whose press point the first press stored).
    void DoubleClickImage(const QPointF& scenePoint)
    {
        QWidget* viewport = window->Form()->graphicsView->viewport();
        // The view works in whole pixels, so the point that arrives in the scene can differ a
        // little from scenePoint. Tests compare with the scene's own pressPoint for that reason.
        const QPoint at = window->Form()->graphicsView->mapFromScene(scenePoint);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    }
    int Overlays() const
    {
        int count = 0;
        // The image itself is a pixmap item and is left out; what remains are drawings such as the
        // centre cross.
        for (QGraphicsItem* item : window->GetScene()->items())
            if (item->type() != QGraphicsPixmapItem::Type)
                ++count;
        return count;
    }
    // The reference of the "None" result, or an empty image (with the reason).
    cv::Mat Reference(const cv::Mat& image, double xc, double yc, double shift, double angle, QString& error)
    {
        // The list must keep the order in which the script unpacks its arguments: xc, yc, shift,
        // angle.
        return SystemPython_ImageThroughScript(folder.path(), kReferenceScript, image,
                                               {QString::number(xc), QString::number(yc), QString::number(shift),
                                                QString::number(angle)},
                                               error);
    }
};

}  // namespace

TEST_F(GradientRotatTest, RefusalsAndOpening)
{
    // Nothing loaded: silent.
    window->Form()->actionGradient_Rotational_Gradient->trigger();
    EXPECT_EQ(Find(), nullptr);
    // The empty check has to come first, because back() may not be called on an empty list.
    EXPECT_TRUE(LogLines().isEmpty() || !LogLines().back().contains(QStringLiteral("small")));

    // 9 rows by 40 columns: one short side is enough.
    ASSERT_TRUE(LoadImage(cv::Mat(9, 40, CV_16UC1, cv::Scalar(100)), QStringLiteral("small.png")));
    window->Form()->actionGradient_Rotational_Gradient->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().back(), QStringLiteral("Image too small :   < 10 pixels "));

    // 10 x 10 is the smallest size accepted.
    ASSERT_TRUE(LoadImage(cv::Mat(10, 10, CV_16UC1, cv::Scalar(100)), QStringLiteral("ten.png")));
    GradientRotat* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Rotational-Gradient for comets"));
    // The whole log is compared, so the earlier refusal must be gone and the two opening lines be
    // all there is.
    EXPECT_EQ(LogLines(), (QStringList{QStringLiteral("ROTATIONAL-GRADIENT : to visualize details on comets and more."),
                                       QStringLiteral("--->  Double-click on a center point, adjust parameter(s) then "
                                                      "Calculate")}));
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(F(d)->checkBox_Preview->isEnabled());
    EXPECT_TRUE(F(d)->checkBox_Preview->isChecked());
    EXPECT_TRUE(F(d)->radioButton_contrast->isChecked());
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    Close(d, F(d)->pushButton_Cancel);

    // A stream: silent.
    ASSERT_TRUE(LoadStream());
    // Counted after the load, so that just the action's own lines would show.
    const int lines = LogLines().size();
    window->Form()->actionGradient_Rotational_Gradient->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().size(), lines);
}

TEST_F(GradientRotatTest, DoubleClickAsksForTheCentre)
{
    ASSERT_TRUE(LoadImage(Comet()));
    GradientRotat* d = Open();
    ASSERT_NE(d, nullptr);
    // Known values far from the point clicked below, so that an unwanted change would be seen.
    Centre(d, 5, 6);

    // No: the cross goes, the boxes keep their values.
    ModalScript no({Answer(QMessageBox::No)});
    DoubleClickImage(QPointF(40.5, 30.5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return no.Done(); }));
    ASSERT_FALSE(no.Seen().isEmpty());
    EXPECT_TRUE(no.Seen().front().startsWith(QStringLiteral(" Center Point |Validate your point ?\n")));
    EXPECT_EQ(Overlays(), 0);
    EXPECT_EQ(F(d)->doubleSpinBox_xc->value(), 5.0);
    EXPECT_EQ(F(d)->doubleSpinBox_yc->value(), 6.0);

    // Yes: the boxes take the point, the cross stays, the line is logged.
    ModalScript yes({Answer(QMessageBox::Yes)});
    DoubleClickImage(QPointF(40.5, 30.5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return yes.Done(); }));
    // Read from the scene after the click: this is the exact point, after the trip through whole
    // view pixels.
    const QPointF picked = window->GetScene()->pressPoint;
    // 0.006 leaves room for a value rounded to two decimals, which is off by 0.005 at most.
    EXPECT_NEAR(F(d)->doubleSpinBox_xc->value(), picked.x(), 0.006);
    EXPECT_NEAR(F(d)->doubleSpinBox_yc->value(), picked.y(), 0.006);
    EXPECT_NEAR(picked.x(), 40.5, 1.0);
    EXPECT_GT(Overlays(), 0);
    EXPECT_EQ(LogLines().back(), QStringLiteral("Center Point is :   ( %1   %2 )")
                                     .arg(QString::number(picked.x()))
                                     .arg(QString::number(picked.y())));
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(GradientRotatTest, NoneMatchesTheIndependentFilterAndEightBitsComeOut16)
{
    const cv::Mat image = Comet(90, 70, CV_8UC1);
    ASSERT_TRUE(LoadImage(image));
    GradientRotat* d = Open();
    ASSERT_NE(d, nullptr);
    // The contrast option is checked on opening, while the reference script ends with the min-max
    // stretch, so it has to be switched off here.
    F(d)->radioButton_none->setChecked(true);
    Centre(d, 41, 33);
    // In the script the farthest corner from (41, 33) is (90, 70), at r = 61.4, so the polar image
    // has 61 columns and 193 rows. An angle of 4 degrees gives 193 / 360 * 4 = 2.14, rolled by 2
    // rows, and a shift of 1.5 gives 61 / 90 * 1.5 = 1.02 columns.
    Shifts(d, 1.5, 4);
    Calculate(d);
    ASSERT_EQ(Current().type(), CV_16UC1);
    EXPECT_TRUE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_TRUE(F(d)->checkBox_Preview->isEnabled());

    QString error;
    const cv::Mat reference = Reference(image, 41, 33, 1.5, 4, error);
    // Without a reference the test stops here and prints the reason the script runner gave.
    ASSERT_FALSE(reference.empty()) << error.toStdString();
    ASSERT_EQ(reference.type(), CV_16UC1);
    // Two steps out of 65535 allow for different rounding along the two ways of computing.
    EXPECT_LE(TestImage_MaxDiff(Current(), reference), 2.0);

    // Ok: one undo step from the 8-bit image to the result.
    const cv::Mat result = Current().clone();
    Close(d, F(d)->pushButton_Ok);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 2);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("--->  OK :   Rotational-Gradient done !")));
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
}

TEST_F(GradientRotatTest, ShiftsDecideWhetherAnythingIsFiltered)
{
    const cv::Mat image = Comet();
    ASSERT_TRUE(LoadImage(image));
    GradientRotat* d = Open();
    ASSERT_NE(d, nullptr);
    Centre(d, 41, 33);
    // An angle this small moves nothing: with the 193 polar rows of this image it is 0.05 of a
    // row, which rounds to 0. With no radial shift either, the image must stay as it is and Ok
    // stay off.
    Shifts(d, 0, 0.09);
    Calculate(d);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());

    // A radial shift alone filters.
    Shifts(d, 0.5, 0);
    Calculate(d);
    EXPECT_FALSE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_TRUE(F(d)->pushButton_Ok->isEnabled());

    // A centre beyond the image: the line, nothing changed.
    const cv::Mat before = Current().clone();
    // 500 lies far beyond the 90 columns.
    Centre(d, 500, 33);
    Calculate(d);
    EXPECT_EQ(LogLines().back(), QStringLiteral("ERROR :   in RotationalGradient_Transform() !"));
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), before));
    Close(d, F(d)->pushButton_Cancel);
    // Cancel returns to the image as loaded, not to the last result.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
}

TEST_F(GradientRotatTest, EachContrastOptionIsItsServiceOnTheNoneResult)
{
    ASSERT_TRUE(LoadImage(Comet(90, 70, CV_16UC3), QStringLiteral("c.tif")));
    GradientRotat* d = Open();
    ASSERT_NE(d, nullptr);
    Centre(d, 41, 33);
    Shifts(d, 1, 3);
    F(d)->radioButton_none->setChecked(true);
    Calculate(d);
    // The plain filter result is the input for all the expected images below.
    const cv::Mat none = Current().clone();

    struct Option {
        QRadioButton* button;
        std::function<bool(const cv::Mat&, cv::Mat&)> service;
    };
    // The lambdas give the three services one signature; the first also takes a parameter, passed
    // as 5.
    const std::vector<Option> options = {
        {F(d)->radioButton_Lcontrast, [](const cv::Mat& s, cv::Mat& o) { return Calculate::EqualizeHistogramCLAHE(s, o, 5); }},
        {F(d)->radioButton_contrast, [](const cv::Mat& s, cv::Mat& o) { return Calculate::AutoStretch_Thumbnail(s, o); }},
        {F(d)->radioButton_equalize, [](const cv::Mat& s, cv::Mat& o) { return Calculate::EqualizeHistogram_Lightness(s, o); }},
    };
    // The current image changes in each round. The comparison with service(none) therefore holds
    // only if Calculate starts from the source again and does not stack one option on the result
    // of another.
    for (const Option& option : options) {
        SCOPED_TRACE(option.button->text().toStdString());
        option.button->setChecked(true);
        Calculate(d);
        cv::Mat expected;
        // The service must report success before its output is used as the expectation.
        ASSERT_TRUE(option.service(none, expected));
        EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), expected));
    }
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(GradientRotatTest, PreviewAndResetKeepTheCentreAndTheOption)
{
    const cv::Mat image = Comet();
    ASSERT_TRUE(LoadImage(image));
    GradientRotat* d = Open();
    ASSERT_NE(d, nullptr);
    Centre(d, 41, 33);
    Shifts(d, 1, 2);
    // Not the option checked on opening, so finding it still checked after Reset shows that Reset
    // leaves the choice alone.
    F(d)->radioButton_equalize->setChecked(true);
    Calculate(d);
    const cv::Mat result = Current().clone();

    QTest::mouseClick(F(d)->checkBox_Preview, Qt::LeftButton);
    EXPECT_FALSE(F(d)->checkBox_Preview->isChecked());
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    // The box switches the display; the current image remains the result, and Ok comes back
    // without a new Calculate.
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), result));
    QTest::mouseClick(F(d)->checkBox_Preview, Qt::LeftButton);
    EXPECT_TRUE(F(d)->pushButton_Ok->isEnabled());

    QTest::mouseClick(F(d)->pushButton_Reset, Qt::LeftButton);
    // Reset clears the two shifts but keeps the picked centre, so a new try needs no second double
    // click.
    EXPECT_EQ(F(d)->doubleSpinBox_radial->value(), 0.0);
    EXPECT_EQ(F(d)->doubleSpinBox_angular->value(), 0.0);
    EXPECT_EQ(F(d)->doubleSpinBox_xc->value(), 41.0);
    EXPECT_EQ(F(d)->doubleSpinBox_yc->value(), 33.0);
    EXPECT_TRUE(F(d)->radioButton_equalize->isChecked());
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(F(d)->checkBox_Preview->isEnabled());
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));

    // Keys are swallowed: Escape leaves it open.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    Close(d, F(d)->pushButton_Cancel);
    EXPECT_TRUE(Calculate::Mat_IsEqual(Current(), image));
}
