// The RBF gradient removal dialog through its menu action, its tool button
// and its form: refusals, the working size, the grid and the gain controls,
// adding and removing samples by clicks, Calculate on synthetic gradients
// (subtracted and divided), the gain's independence, Preview, SET, Reset,
// the "?" box, Ok's full-size 16-bit result and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest/QTest>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "PanelTestSupport.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Calibration.h"
#include "dialogs/gradient_rbf.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "ui_MainWindow.h"
#include "ui_gradient_rbf.h"
#include "view/Scene.h"

namespace {

// A sky with a little noise: a tilted plane (mode 0), a flat field with
// vignetting (mode 1) or a gentle slope (mode 2), 16-bit unless asked.
cv::Mat RbfSky(int cols, int rows, int mode, int type = CV_16UC1, double noise = 40.0)
{
    // The sky is built in float so that negative noise and fractions survive until the final
    // conversion, which rounds and clips. randn overwrites its target, so it has to run before the
    // gradient is added on top.
    cv::Mat sky(rows, cols, CV_32FC1);
    cv::randn(sky, 0.0, noise);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // u and v run from -0.5 to just under 0.5 whatever the image size. In mode 1 a corner
            // therefore has u * u + v * v = 0.5 and a factor of 0.6: 24000 in the middle falls to
            // 14400 there. Modes 0 and 2 use plain pixel steps, so their range grows with the
            // size: mode 0 at 640 x 420 climbs from 8000 to 34712, well under 65535.
            const double u = (x - cols / 2.0) / cols, v = (y - rows / 2.0) / rows;
            if (mode == 0)
                sky.at<float>(y, x) += float(8000 + 30.0 * x + 18.0 * y);
            else if (mode == 1)
                sky.at<float>(y, x) += float(24000.0 * (1.0 - 0.8 * (u * u + v * v)));
            else
                sky.at<float>(y, x) += float(10000 + 2.0 * x + 1.0 * y);
        }
    cv::Mat out;
    // 257 maps 65535 to 255, so both depths describe the same sky. One 8-bit step then stands for
    // 257 steps of the 16-bit scale.
    if (CV_MAT_DEPTH(type) == CV_8U)
        sky.convertTo(out, CV_8U, 1.0 / 257.0);
    else
        sky.convertTo(out, CV_16U);
    // Plane 0 is the brightest and plane 2 the darkest, at 0.8 of it. The vector holds its own
    // reference to the single plane, so merge can put a new three-channel image into out while
    // reading from it.
    if (CV_MAT_CN(type) == 3)
        cv::merge(std::vector<cv::Mat>{out, out * 0.9, out * 0.8}, out);
    return out;
}

// Largest minus smallest value of a one-channel image, smoothed over 15 x 15
// pixels to leave out the noise, inside the convex hull of the samples.
double RbfSpreadInHull(const cv::Mat& noisy, const Calculate::RBFSampleMap& samples)
{
    cv::Mat image;
    // A mean over 225 pixels divides independent noise by 15: a sigma of 40 becomes about 2.7, so
    // the extremes found below are those of the gradient.
    cv::blur(noisy, image, cv::Size(15, 15));
    std::vector<cv::Point> points, hull;
    // Sample keys are (x, y), the order cv::Point wants, while Mat::at takes the row first.
    for (const auto& s : samples)
        points.emplace_back(s.first.first, s.first.second);
    // Outside the hull no sample holds the fitted surface, so the borders say little about how
    // well it follows the sky. The hull needs samples: the callers measure after a Calculate that
    // succeeded.
    cv::convexHull(points, hull);
    cv::Mat mask = cv::Mat::zeros(image.size(), CV_8UC1);
    cv::fillConvexPoly(mask, hull, cv::Scalar(255));
    double low = 0, high = 0;
    // minMaxLoc looks just at the pixels where the mask is not zero, and the mask must be 8-bit
    // and of the image's size.
    cv::minMaxLoc(image, &low, &high, nullptr, nullptr, mask);
    return high - low;
}

// Drives the dialog as a user would, through the window's action, the form's widgets and presses
// in the scene, and reads the outcome from the dialog's accessors, the current image and the log.
// A dialog pointer is good until Close; after that a test has to call Open again.
class GradientRbfTest : public PanelTest
{
protected:
    // Null means that the dialog refused to open, which the refusal tests rely on.
    gradient_rbf* Open()
    {
        window->Form()->actionGradient_RBFunctions->trigger();
        return Find();
    }
    // Visibility is the test, because a dialog that is hidden but not yet deleted would still be a
    // child of the window.
    gradient_rbf* Find()
    {
        for (gradient_rbf* d : window->findChildren<gradient_rbf*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    static Ui::gradient_rbf* F(gradient_rbf* d) { return d->Form(); }
    // The point is in scene coordinates. Callers that aim at a pixel add 0.5 to reach its middle.
    void Click(const QPointF& point) { SceneMouse(QEvent::GraphicsSceneMousePress, point); }
    void Press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void Close(gradient_rbf* d, QPushButton* button)
    {
        // QPointer turns null when the dialog is destroyed. qWaitFor keeps the event loop running
        // meanwhile, so a deferred deletion can take place. From then on the caller's d points to
        // nothing and must not be used.
        QPointer<gradient_rbf> guard(d);
        Press(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    }
    // A point of the working image 20 pixels or more from every sample.
    static QPointF FarFromSamples(gradient_rbf* d)
    {
        // Scans row by row from the top and takes the first fit, staying 10 pixels off the
        // borders. With no such point it returns (-1, -1), which lies outside the image. Set 0 is
        // enough, since the sets share their positions.
        for (int y = 10; y < d->WorkingImage().rows - 10; y += 3)
            for (int x = 10; x < d->WorkingImage().cols - 10; x += 3) {
                bool far = true;
                for (const auto& s : d->SampleSets()[0])
                    far = far && std::hypot(s.first.first - x, s.first.second - y) >= 20.0;
                if (far)
                    return QPointF(x + 0.5, y + 0.5);
            }
        return QPointF(-1, -1);
    }
    // Clicks away samples (first in key order) until count are left.
    void KeepSamples(gradient_rbf* d, size_t count)
    {
        // The loop ends because each click takes a sample away, so the squares must be on display:
        // after Calculate a click adds instead, and the count would not fall. If count or fewer
        // samples are there already, nothing is clicked.
        while (d->SampleSets()[0].size() > count) {
            // A copy of the key, not a reference, since the click erases that entry from the map.
            const auto first = d->SampleSets()[0].begin()->first;
            Click(QPointF(first.first + 0.5, first.second + 0.5));
        }
    }
};

}  // namespace

TEST(GradientRbfSizes, WorkingSizeAndPointsPerSide)
{
    struct Case {
        cv::Size image, working;
        int points;
    };
    // The expected sizes follow a long side of 600, 800 or 1200 and a short side in proportion,
    // taken to a multiple of 8. For 700 x 300, 300 * 800 / 700 = 342.9 gives 344. For 4000 x 3000
    // the exact 900 lies midway between 896 and 904, and 896 is expected. For 5000 x 10 the exact
    // 2.4 must still give 8, not 0. 599, 800, 1199 and 1200 pin the edges of the classes.
    const Case cases[] = {
        {{50, 50}, {600, 600}, 10},      {{4000, 3000}, {1200, 896}, 25}, {{700, 300}, {800, 344}, 15},
        {{300, 700}, {344, 800}, 15},    {{599, 200}, {600, 200}, 10},    {{800, 800}, {800, 800}, 20},
        {{1199, 100}, {800, 64}, 20},    {{1200, 900}, {1200, 896}, 25},  {{5000, 10}, {1200, 8}, 25},
    };
    for (const Case& c : cases) {
        // Names the image size in the failure message, as the expectations in the loop look alike
        // for every case.
        SCOPED_TRACE(testing::Message() << c.image.width << " x " << c.image.height);
        EXPECT_EQ(gradient_rbf::ComputeWorkingSize(c.image), c.working);
        EXPECT_EQ(gradient_rbf::PointsPerSide(c.image), c.points);
    }
}

TEST_F(GradientRbfTest, RefusalsAndOpeningFromMenuAndToolButton)
{
    // With no image loaded the action must open nothing.
    window->Form()->actionGradient_RBFunctions->trigger();
    EXPECT_EQ(Find(), nullptr);

    // 49 columns by 80 rows: one side under 50 is enough for the refusal.
    ASSERT_TRUE(LoadImage(RbfSky(49, 80, 0), QStringLiteral("narrow.png")));
    window->Form()->actionGradient_RBFunctions->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().back(), QStringLiteral("WARNING ;   image size too small for this method < 50 pixels !"));

    // The smallest image it takes is enlarged to 600 x 600; 8 bits are worked as 16.
    const cv::Mat small = RbfSky(50, 50, 0, CV_8UC1);
    ASSERT_TRUE(LoadImage(small, QStringLiteral("small.png")));
    // The tool button is the second way in, so the dialog is fetched with Find instead of Open.
    Press(window->Form()->toolButton_gradientRemoval);
    gradient_rbf* d = Find();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Gradient removal :  RBF method"));
    EXPECT_EQ(d->WorkingImage().size(), cv::Size(600, 600));
    EXPECT_EQ(d->WorkingImage().type(), CV_16UC1);
    // While the dialog is open the window's current image is the enlarged one, which is why Cancel
    // has something to restore.
    EXPECT_EQ(Current().size(), cv::Size(600, 600));
    EXPECT_EQ(F(d)->spinBox_nbpoints->value(), 10);
    EXPECT_EQ(F(d)->horizontalSlider_points->value(), 10);
    // Balancing needs several channels: the box is off for this grey image and on for the colour
    // one in the next test.
    EXPECT_FALSE(F(d)->checkBox_balanceColor->isEnabled());
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(F(d)->checkBox_preview->isEnabled());
    EXPECT_TRUE(F(d)->checkBox_preview->isChecked());
    EXPECT_EQ(F(d)->comboBox_method->itemText(0), QStringLiteral(" substract"));
    EXPECT_EQ(F(d)->comboBox_method->itemText(1), QStringLiteral("  divide"));
    EXPECT_FALSE(window->Form()->menuFiles->isEnabled());
    // The scene stays in mode 9 while the dialog is open and must be back at 0 once it closes, as
    // checked after Cancel.
    EXPECT_EQ(window->GetScene()->drawingMode, 9);
    // The last five lines are compared letter for letter and in order. The extra parentheses keep
    // the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(LogLines().mid(LogLines().size() - 5),
              (QStringList{QStringLiteral("Gradient removal   ( Best with RB Functions algorithm )"),
                           QStringLiteral("- Increase Brighness here for dark frames : may improve result."),
                           QStringLiteral("- Place samples only on the background then Calculate..."),
                           QStringLiteral("- Click button  ' ? ' for help to Add/Remove samples !"),
                           QStringLiteral("- 'SET' to redraw previous samples.")}));
    // More than 11 means that the first grid alone already reaches the 12 samples Calculate asks
    // for.
    EXPECT_GT(d->SquareCount(), 11);
    EXPECT_EQ(size_t(d->SquareCount()), d->SampleSets()[0].size());

    // Cancel gives back the exact image: size, depth and pixels.
    Close(d, F(d)->pushButton_Cancel);
    EXPECT_TRUE(TestImage_Same(Current(), small));
    EXPECT_EQ(window->GetOpenedStream()->width, 50);
    // Opening, enlarging and cancelling must leave no undo step behind.
    EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), 0);
    EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
    EXPECT_EQ(window->GetScene()->drawingMode, 0);

    // A stream: silent.
    ASSERT_TRUE(LoadStream(5, 64, 64));
    // Counted after loading, so that lines written by the load itself do not matter.
    const int lines = LogLines().size();
    window->Form()->actionGradient_RBFunctions->trigger();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(LogLines().size(), lines);
}

TEST_F(GradientRbfTest, PortraitWorkingImageAndValidationPlane)
{
    // Red varies most: it is the validation plane.
    cv::Mat image = RbfSky(300, 700, 0, CV_16UC3);
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    // Plane 2 was made at 0.8 of plane 0, so 0.8 * 1.5 = 1.2 makes it the steepest of the three.
    // Its brightest corner is near 29552 * 1.2 = 35462, so nothing clips and flattens the slope.
    planes[2] = planes[2] * 1.5;
    cv::merge(planes, image);
    ASSERT_TRUE(LoadImage(image, QStringLiteral("portrait.tif")));
    gradient_rbf* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->WorkingImage().size(), cv::Size(344, 800));
    EXPECT_EQ(d->ValidationPlane(), 2);
    EXPECT_EQ(F(d)->spinBox_nbpoints->value(), 15);
    EXPECT_TRUE(F(d)->checkBox_balanceColor->isEnabled());
    // Stops the test before SampleSets()[1] is read if the image did not give three sets.
    ASSERT_EQ(d->SampleSets().size(), 3u);
    EXPECT_EQ(d->SampleSets()[1].size(), d->SampleSets()[0].size());
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(GradientRbfTest, GainPairsAndGroupColours)
{
    ASSERT_TRUE(LoadImage(RbfSky(120, 90, 0)));
    gradient_rbf* d = Open();
    ASSERT_NE(d, nullptr);
    auto colour = [&] { return F(d)->groupBox_Level->styleSheet(); };
    EXPECT_EQ(colour(), QStringLiteral("background-color: rgb(220, 240, 220);"));

    // The slider counts in tenths: 20 is a gain of 2.0.
    F(d)->horizontalSlider_gain->setValue(20);
    EXPECT_DOUBLE_EQ(F(d)->doubleSpinBox_gain->value(), 2.0);
    EXPECT_DOUBLE_EQ(d->Gain(), 2.0);
    EXPECT_EQ(colour(), QStringLiteral("background-color: rgb(240, 240, 220);"));
    // The gain goes into the placement image and leaves the working image as it was. The sky here
    // peaks near 13200, so doubling stays below 65535 and the comparison is exact.
    EXPECT_TRUE(TestImage_Same(d->PlacementImage(), d->WorkingImage() * 2));

    struct Pair {
        double spin;
        int slider;
        const char* sheet;
    };
    // The spin box leads here and the slider follows as far as it can: 3.0 would be 30 but the
    // slider stays at 25, and 1.25 becomes 12.5, shown as 13. Gain() must keep the typed value, so
    // the slider's move may not write 2.5 or 1.3 back. A typed gain also has its own colour,
    // different from the one the slider gives.
    for (const Pair& p : {Pair{3.0, 25, "background-color: rgb(240, 240, 200);"},
                          Pair{1.25, 13, "background-color: rgb(240, 240, 200);"},
                          Pair{1.0, 10, "background-color: rgb(220, 240, 220);"}}) {
        F(d)->doubleSpinBox_gain->setValue(p.spin);
        EXPECT_EQ(F(d)->horizontalSlider_gain->value(), p.slider) << p.spin;
        EXPECT_DOUBLE_EQ(d->Gain(), p.spin);
        EXPECT_EQ(colour(), QString::fromLatin1(p.sheet));
    }
    // Back at slider 10 through the slider: the resting colour.
    F(d)->horizontalSlider_gain->setValue(30);
    F(d)->horizontalSlider_gain->setValue(10);
    EXPECT_EQ(colour(), QStringLiteral("background-color: rgb(220, 240, 220);"));

    // The level pair and its buttons.
    Press(F(d)->pushButton_plus_signal);
    EXPECT_EQ(F(d)->spinBox_level->value(), 4);
    EXPECT_EQ(F(d)->horizontalSlider_level->value(), 4);
    // A step of 4 down from -73 would give -77; both controls must show -75.
    F(d)->horizontalSlider_level->setValue(-73);
    Press(F(d)->pushButton_moins_signal);
    EXPECT_EQ(F(d)->spinBox_level->value(), -75);
    EXPECT_EQ(F(d)->horizontalSlider_level->value(), -75);
    // The points pair rebuilds the grid.
    F(d)->spinBox_level->setValue(0);
    // Counted at gain 1 and level 0 with 10 points per side, so the denser grid is the one
    // difference between the two counts.
    const size_t before = d->SampleSets()[0].size();
    F(d)->spinBox_nbpoints->setValue(30);
    EXPECT_EQ(F(d)->horizontalSlider_points->value(), 30);
    EXPECT_GT(d->SampleSets()[0].size(), before);
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(GradientRbfTest, ClicksAddAndRemoveSamplesAndDriveCalculate)
{
    ASSERT_TRUE(LoadImage(RbfSky(400, 300, 0, CV_16UC3), QStringLiteral("colour.tif")));
    gradient_rbf* d = Open();
    ASSERT_NE(d, nullptr);
    // Leaves enough samples to remove one, put it back and still click down to twelve.
    ASSERT_GT(d->SampleSets()[0].size(), 13u);

    // Near a square (within 5 pixels of it): that sample leaves every set.
    const auto key = d->SampleSets()[0].rbegin()->first;
    const int squares = d->SquareCount();
    Click(QPointF(key.first + 9.0, key.second - 2.0));
    for (const auto& set : d->SampleSets())
        EXPECT_EQ(set.count(key), 0u);
    EXPECT_EQ(d->SquareCount(), squares - 1);

    // Elsewhere: a sample of the placement image's pixel there, in every set.
    const QPointF free(key.first + 0.7, key.second + 0.2);
    Click(free);
    const cv::Vec3w pixel = d->PlacementImage().at<cv::Vec3w>(key.second, key.first);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(d->SampleSets()[size_t(c)].at(key), pixel[c]);
    EXPECT_EQ(d->SquareCount(), squares);

    // Twelve samples enable Calculate; eleven write the warning.
    KeepSamples(d, 12);
    EXPECT_TRUE(F(d)->pushButton_Calculate->isEnabled());
    KeepSamples(d, 11);
    EXPECT_FALSE(F(d)->pushButton_Calculate->isEnabled());
    EXPECT_EQ(LogLines().back(), QStringLiteral("Warning :  <  12 samples !"));
    // Brings the count back to twelve. The point is far from the squares, so the click adds and
    // does not remove.
    Click(FarFromSamples(d));
    ASSERT_EQ(d->SampleSets()[0].size(), 12u);
    ASSERT_TRUE(F(d)->pushButton_Calculate->isEnabled());

    // After Calculate the old squares are no longer removable: a click on one adds a sample.
    Press(F(d)->pushButton_Calculate);
    ASSERT_TRUE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(F(d)->pushButton_Calculate->isEnabled());
    EXPECT_TRUE(F(d)->checkBox_preview->isEnabled());
    EXPECT_EQ(LogLines().back(), QStringLiteral("OK :  --->  SET for previous samples,  or  OK to close dialog..."));
    EXPECT_EQ(d->SquareCount(), 0);
    // The sample sets outlive Calculate although their squares are gone; this key is still in
    // them.
    const auto kept = d->SampleSets()[0].begin()->first;
    Click(QPointF(kept.first + 0.5, kept.second + 0.5));
    // The key is already in the map, so the count stays at 12 while one new square is drawn.
    EXPECT_EQ(d->SampleSets()[0].size(), 12u);
    EXPECT_EQ(d->SquareCount(), 1);

    // SET redraws every sample and goes back to placing; then the click removes.
    Press(F(d)->pushButton_Set);
    EXPECT_EQ(size_t(d->SquareCount()), d->SampleSets()[0].size());
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(F(d)->checkBox_preview->isEnabled());
    EXPECT_TRUE(F(d)->pushButton_Calculate->isEnabled());
    // SET drops the result: the current image is the one for placing samples again.
    EXPECT_TRUE(TestImage_Same(Current(), d->PlacementImage()));
    Click(QPointF(kept.first + 0.5, kept.second + 0.5));
    EXPECT_EQ(d->SampleSets()[0].size(), 11u);

    // Outside the image: nothing.
    const size_t count = d->SampleSets()[0].size();
    // The press point is set by hand and the slot called directly, with x far beyond the 600
    // columns of the working image.
    window->GetScene()->pressPoint = QPointF(5000, 10);
    d->PositionClickedByUser();
    EXPECT_EQ(d->SampleSets()[0].size(), count);

    // Fewer than ten: Calculate refuses.
    KeepSamples(d, 9);
    // Called directly, as the button is already disabled below 12 samples. Calculate has its own
    // lower bound of 10, and 9 falls under it.
    d->Calculate();
    EXPECT_EQ(LogLines().back(), QStringLiteral("STOP :  < 10 samples !"));
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(GradientRbfTest, CalculateFlattensAPlaneAndAVignettingAndOkCommitsFullSize)
{
    struct Case {
        int mode;
        int method;
        int type;
        // 8-bit steps (257 ADU once worked as 16 bits) are coarser than the 2 % bound.
        bool flat;
    };
    // The plane was added to the sky, so it is subtracted (method 0); vignetting scales the sky,
    // so it is divided out (method 1).
    for (const Case& c : {Case{0, 0, CV_16UC1, true}, Case{1, 1, CV_16UC1, true}, Case{1, 1, CV_8UC1, false},
                          Case{0, 0, CV_8UC3, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.type);
        const cv::Mat image = RbfSky(640, 420, c.mode, c.type);
        ASSERT_TRUE(LoadImage(image, QStringLiteral("sky%1.tif").arg(c.type)));
        // The window is shared by all the cases, so the history is measured before each one.
        const int steps = window->GetUndoRedoHistory()->GetCount();
        gradient_rbf* d = Open();
        ASSERT_NE(d, nullptr);
        F(d)->comboBox_method->setCurrentIndex(c.method);
        Press(F(d)->pushButton_Calculate);
        ASSERT_TRUE(F(d)->pushButton_Ok->isEnabled());
        // The hull is in working pixels, so the result must have the working size for both spreads
        // to be measured over the same area.
        ASSERT_EQ(Current().size(), d->WorkingImage().size());
        std::vector<cv::Mat> in, out;
        cv::split(d->WorkingImage(), in);
        cv::split(Current(), out);
        const double inputSpread = RbfSpreadInHull(in[0], d->SampleSets()[0]);
        // Without a real gradient in the input, the ratio checked below would prove nothing.
        EXPECT_GT(inputSpread, 2000.0);
        const double outputSpread = RbfSpreadInHull(out[0], d->SampleSets()[0]);
        // The vignetting spans at most 24000 - 14400 = 9600, and 2 % of that is 192, less than one
        // 8-bit step of 257. The 8-bit cases therefore get 10 %.
        if (c.flat)
            EXPECT_LT(outputSpread, 0.02 * inputSpread);
        else
            EXPECT_LT(outputSpread, 0.1 * inputSpread);

        Close(d, F(d)->pushButton_Ok);
        // The preview was computed at working size, whereas Ok has to deliver the size of the
        // loaded image, in 16 bits even when 8 bits were loaded.
        EXPECT_EQ(Current().size(), image.size());
        EXPECT_EQ(Current().depth(), CV_16U);
        EXPECT_EQ(Current().channels(), image.channels());
        // An empty history gains two entries, the image before and the one after; otherwise Ok
        // adds one.
        EXPECT_EQ(window->GetUndoRedoHistory()->GetCount(), steps == 0 ? 2 : steps + 1);
        EXPECT_EQ(LogLines().back(), QStringLiteral("Ok :  --->  Gradient Removal done !"));
        EXPECT_TRUE(window->Form()->menuFiles->isEnabled());
        EXPECT_EQ(window->GetScene()->drawingMode, 0);
    }
}

TEST_F(GradientRbfTest, GainChangesPlacementNotTheResult)
{
    // A gentle slope: no pixel stands out of its neighbourhood at either gain.
    ASSERT_TRUE(LoadImage(RbfSky(500, 360, 2, CV_16UC1, 0.0)));
    gradient_rbf* d = Open();
    ASSERT_NE(d, nullptr);
    Press(F(d)->pushButton_Calculate);
    // A deep copy, so that the second Calculate cannot change what it is compared with.
    const cv::Mat atOne = Current().clone();
    const Calculate::RBFSampleMap samplesAtOne = d->SampleSets()[0];
    F(d)->horizontalSlider_gain->setValue(20);
    // The same mask and samples, measured twice as bright.
    ASSERT_EQ(d->SampleSets()[0].size(), samplesAtOne.size());
    for (const auto& s : samplesAtOne)
        EXPECT_EQ(d->SampleSets()[0].at(s.first), 2 * s.second);
    Press(F(d)->pushButton_Calculate);
    // The samples are now twice as large; used as they are, they would give a surface twice as
    // high. One step of tolerance leaves room for rounding.
    EXPECT_LE(TestImage_MaxDiff(Current(), atOne), 1.0);
    Close(d, F(d)->pushButton_Cancel);
}

TEST_F(GradientRbfTest, PreviewResetInfoAndABlackSurface)
{
    ASSERT_TRUE(LoadImage(RbfSky(300, 240, 0)));
    gradient_rbf* d = Open();
    ASSERT_NE(d, nullptr);
    Press(F(d)->pushButton_Calculate);
    const cv::Mat result = Current().clone();

    // Unchecked: the working image shown, Ok and Calculate off; checked: the result again.
    Press(F(d)->checkBox_preview);
    EXPECT_FALSE(F(d)->checkBox_preview->isChecked());
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_FALSE(F(d)->pushButton_Calculate->isEnabled());
    // The preview box changes what is displayed: Current() holds the result all along, so checking
    // the box again needs no new calculation.
    EXPECT_TRUE(TestImage_Same(Current(), result));
    Press(F(d)->checkBox_preview);
    EXPECT_TRUE(F(d)->pushButton_Ok->isEnabled());

    // Reset: every control back, the grid placed again.
    F(d)->doubleSpinBox_gain->setValue(3.0);
    F(d)->spinBox_level->setValue(20);
    F(d)->spinBox_nbpoints->setValue(33);
    F(d)->comboBox_method->setCurrentIndex(1);
    F(d)->checkBox_balanceColor->setChecked(false);
    Press(F(d)->pushButton_Reset);
    EXPECT_DOUBLE_EQ(F(d)->doubleSpinBox_gain->value(), 1.0);
    EXPECT_EQ(F(d)->horizontalSlider_gain->value(), 10);
    EXPECT_DOUBLE_EQ(d->Gain(), 1.0);
    EXPECT_EQ(F(d)->groupBox_Level->styleSheet(), QStringLiteral("background-color: rgb(220, 240, 220);"));
    EXPECT_EQ(F(d)->spinBox_level->value(), 0);
    EXPECT_EQ(F(d)->horizontalSlider_level->value(), 0);
    // The number of points goes back to the value for this image's size, under 600 on its long
    // side.
    EXPECT_EQ(F(d)->spinBox_nbpoints->value(), 10);
    EXPECT_EQ(F(d)->comboBox_method->currentIndex(), 0);
    EXPECT_FALSE(F(d)->checkBox_balanceColor->isChecked());
    EXPECT_FALSE(F(d)->pushButton_Ok->isEnabled());
    EXPECT_TRUE(TestImage_Same(Current(), d->PlacementImage()));

    // "?".
    ModalScript info({Answer(QMessageBox::Ok)});
    Press(F(d)->pushButton_Info);
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.Done(); }));
    ASSERT_FALSE(info.Seen().isEmpty());
    // The entry starts with the title and a bar, followed by the text. Just the beginning is
    // compared.
    EXPECT_TRUE(info.Seen().front().startsWith(
        QStringLiteral(" Gradient removal |Brightness does not affect the image\nIt is for a better sample placement "
                       "only.\n\nRemove samples on signal")));
    Close(d, F(d)->pushButton_Cancel);

    // A black image: the surface is 0, reported, and applied all the same.
    ASSERT_TRUE(LoadImage(cv::Mat::zeros(120, 100, CV_16UC1), QStringLiteral("black.png")));
    // The first dialog was destroyed by Close, so d is filled anew.
    d = Open();
    ASSERT_NE(d, nullptr);
    Press(F(d)->pushButton_Calculate);
    // Searched in the whole log, since other lines may follow the warning.
    EXPECT_TRUE(LogLines().contains(QStringLiteral("WARNING :  image is black ! ")));
    EXPECT_TRUE(F(d)->pushButton_Ok->isEnabled());
    Close(d, F(d)->pushButton_Ok);
    // zeros takes rows first and cv::Size the width first: both mean 100 wide and 120 high.
    EXPECT_EQ(Current().size(), cv::Size(100, 120));
}
