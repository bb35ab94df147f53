// The histogram window: counts, saturation, channels, scales, and following
// the main window's signal.
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "ui_Histogram.h"
#include "view/Histogram.h"
#include "io/OpenedStream.h"
#include "ui_MainWindow.h"
#include "view/Scene.h"

namespace {
// Keeps the histogram window in a QPointer, because the window deletes itself after closing and a
// test may close it before the teardown does.
class HistogramTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        if (histogram)
            histogram->close();
        // Carries out the deferred delete now, while the main window that was passed to the
        // histogram still exists; the base teardown comes after.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainWindowTest::TearDown();
    }
    Histogram* Open(const cv::Mat& image)
    {
        histogram = new Histogram(window, image, true);
        return histogram;
    }
    QPointer<Histogram> histogram;
};

// Reads one bin, stored as int. Index 0 is the luminance; with a colour image, 1 to 3 are the
// channels. at() throws for a histogram that was not computed, instead of reading past the end.
int Count(const Histogram* h, int index, int level)
{
    return h->Histograms().at(size_t(index)).at<int>(level);
}

// The sum over the luminance bins is the number of pixels counted, which shows how far an image
// was reduced or cut.
double Total(const Histogram* h)
{
    return cv::sum(h->Histograms().at(0))[0];
}
}  // namespace

TEST_F(HistogramTest, FullScale16BitIsOneSaturatedBinAt255)
{
    Histogram* h = Open(cv::Mat(20, 20, CV_16UC1, cv::Scalar(65535)));
    ASSERT_EQ(h->Histograms().size(), 1u);
    EXPECT_EQ(Count(h, 0, 255), 400);
    EXPECT_DOUBLE_EQ(h->Saturation(), 100.0);
    EXPECT_EQ(h->Form()->label_saturation->text(), QStringLiteral("Saturated  100 %"));
    EXPECT_TRUE(h->Form()->scaleLabel->text().endsWith(QStringLiteral("65535")));
    EXPECT_EQ(h->windowTitle(), QStringLiteral("Histogram    *****  ALL  ****"));
}

TEST_F(HistogramTest, SixteenBitSamplesMapTo254And255)
{
    // The two values lie on either side of a bin edge at 256 values per bin: 65280 / 256 is
    // exactly 255, while 65279 / 256 is just under it and falls into 254. Five of the ten rows get
    // each value, hence 50 and 50.
    cv::Mat image(10, 10, CV_16UC1, cv::Scalar(65279));
    image.rowRange(0, 5).setTo(65280);
    Histogram* h = Open(image);
    EXPECT_EQ(Count(h, 0, 254), 50);
    EXPECT_EQ(Count(h, 0, 255), 50);
    EXPECT_DOUBLE_EQ(h->Saturation(), 50.0);
}

TEST_F(HistogramTest, ColourImageOpensInRgbWithTheMeanAsLuminance)
{
    cv::Mat image(10, 10, CV_8UC3, cv::Scalar(10, 20, 30));
    // Swaps the first and third channel in 40 of the 100 pixels, so level 10 occurs 60 times in
    // one channel and 40 times in another.
    image.colRange(0, 4).setTo(cv::Scalar(30, 20, 10));
    Histogram* h = Open(image);
    Ui::Histogram* f = h->Form();
    EXPECT_TRUE(f->m_radio5->isChecked());
    EXPECT_TRUE(f->m_radio2->isEnabled());
    EXPECT_EQ(f->label_Red->styleSheet(), QStringLiteral("color: Red;"));
    ASSERT_EQ(h->Histograms().size(), 4u);
    for (int level : {10, 20, 30}) {
        // The luminance is the mean of the three channel histograms, not the histogram of a grey
        // image. Level 10 gives (60 + 40 + 0) / 3 = 33, and level 20 gives 100 / 3 = 33 too; the
        // tolerance of 1 leaves room for rounding.
        const int mean = (Count(h, 1, level) + Count(h, 2, level) + Count(h, 3, level)) / 3;
        EXPECT_NEAR(Count(h, 0, level), mean, 1) << "level " << level;
    }
    // A one-channel image fed later switches to luminance only.
    h->HistogramCalculateAndDisplay(cv::Mat(10, 10, CV_8UC1, cv::Scalar(3)), false);
    EXPECT_TRUE(f->m_radio1->isChecked());
    EXPECT_FALSE(f->m_radio5->isEnabled());
    EXPECT_FALSE(f->m_radio2->isEnabled());
}

TEST_F(HistogramTest, OneChannelImageEnablesOnlyLuminance)
{
    Histogram* h = Open(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)));
    Ui::Histogram* f = h->Form();
    EXPECT_TRUE(f->m_radio1->isChecked());
    EXPECT_TRUE(f->m_radio1->isEnabled());
    for (QRadioButton* r : {f->m_radio2, f->m_radio3, f->m_radio4, f->m_radio5})
        EXPECT_FALSE(r->isEnabled());
    EXPECT_EQ(f->label_Red->styleSheet(), QStringLiteral("color: gray;"));
    EXPECT_EQ(f->scaleLabel->text().right(3), QStringLiteral("255"));
}

TEST_F(HistogramTest, LogScaleDisablesTheZoomAndOneXGoesBackToLinear)
{
    Histogram* h = Open(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)));
    Ui::Histogram* f = h->Form();
    // The window opens on the log scale, where the zoom box is disabled.
    EXPECT_TRUE(f->m_checkbox1->isChecked());
    EXPECT_FALSE(f->m_SpinBox1->isEnabled());
    f->m_checkbox1->setChecked(false);
    f->m_SpinBox1->setValue(5);
    // A real click, unlike setChecked() above, also emits the clicked signal and so takes the same
    // path as a user.
    QTest::mouseClick(f->m_checkbox1, Qt::LeftButton);
    EXPECT_TRUE(f->m_checkbox1->isChecked());
    QTest::mouseClick(f->m_button_1X, Qt::LeftButton);
    EXPECT_FALSE(f->m_checkbox1->isChecked());
    EXPECT_EQ(f->m_SpinBox1->value(), 1);
    EXPECT_TRUE(f->m_SpinBox1->isEnabled());
}

namespace {
// The expected step is value / 10 + 1 in whole numbers: 9 gives 1, 10 and 19 give 2, and 250 gives
// 26. The cases sit on both sides of the first change.
struct StepCase {
    int value;
    int step;
};
}  // namespace
class HistogramZoomStep : public HistogramTest, public ::testing::WithParamInterface<StepCase> {};
TEST_P(HistogramZoomStep, StepIsATenthPlusOne)
{
    Histogram* h = Open(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)));
    h->Form()->m_SpinBox1->setValue(GetParam().value);
    EXPECT_EQ(h->Form()->m_SpinBox1->singleStep(), GetParam().step);
}
INSTANTIATE_TEST_SUITE_P(Values, HistogramZoomStep,
                         ::testing::Values(StepCase{1, 1}, StepCase{9, 1}, StepCase{10, 2}, StepCase{19, 2},
                                           StepCase{250, 26}),
                         [](const auto& info) { return "value" + std::to_string(info.param.value); });

TEST_F(HistogramTest, ZoomTenLiftsATenthOfTheLargestCountToTheTop)
{
    // The remaining 450 pixels stay at level 0, so 500 is the largest count and 50 is exactly a
    // tenth of it.
    cv::Mat image(10, 100, CV_8UC1, cv::Scalar(0));
    image.colRange(0, 50).setTo(50);   // 500 pixels at 50
    image.colRange(50, 55).setTo(200); // 50 pixels at 200
    Histogram* h = Open(image);
    // Leaves the log scale first, as the zoom only applies to the linear one.
    QTest::mouseClick(h->Form()->m_button_1X, Qt::LeftButton);
    h->Form()->m_SpinBox1->setValue(10);
    const QImage plot = h->Plot().toImage();
    // Level n is drawn at x = 10 + n, so x = 210 is level 200 and x = 60 is level 50. At zoom 10
    // the 50 pixels reach as high as the 500, so both columns are white near the top.
    EXPECT_EQ(QColor(plot.pixel(210, 10)), QColor(Qt::white));
    EXPECT_EQ(QColor(plot.pixel(60, 10)), QColor(Qt::white));
    // A level with less than a tenth stays below the top.
    EXPECT_NE(QColor(plot.pixel(10 + 100, 10)), QColor(Qt::white));
}

namespace {
struct HistogramSizeCase {
    int width;
    int height;
    double counted;
};
}  // namespace
class HistogramCountedSize : public HistogramTest, public ::testing::WithParamInterface<HistogramSizeCase> {};
// The expected counts show two rules. At 31 x 31 two pixels are cut from each side, leaving 27 x
// 27, while 30 x 30 is counted whole. 4000 x 3000 is counted as 1196 x 896, which is 1200 x 900
// less the same border.
TEST_P(HistogramCountedSize, LargeImagesAreReducedAndBordersCut)
{
    const HistogramSizeCase c = GetParam();
    Histogram* h = Open(cv::Mat(c.height, c.width, CV_8UC1, cv::Scalar(9)));
    EXPECT_EQ(Total(h), c.counted);
}
INSTANTIATE_TEST_SUITE_P(Sizes, HistogramCountedSize,
                         ::testing::Values(HistogramSizeCase{4000, 3000, 1196.0 * 896.0}, HistogramSizeCase{30, 30, 900.0},
                                           HistogramSizeCase{31, 31, 27.0 * 27.0}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(HistogramTest, SaturationIsTruncatedToTwoDecimals)
{
    // 98 x 98 counted after the border: 1186 saturated pixels are 12.349 %.
    cv::Mat image(102, 102, CV_8UC1, cv::Scalar(10));
    // The bright pixels start at (2, 2) and stay below 100, inside the counted area, so none is
    // lost with the border. 1186 / 9604 is 12.349 %, which rounding would show as 12.35.
    int left = 1186;
    for (int y = 2; y < 100 && left > 0; ++y)
        for (int x = 2; x < 100 && left > 0; ++x, --left)
            image.at<uchar>(y, x) = 255;
    Histogram* h = Open(image);
    EXPECT_EQ(h->Form()->label_saturation->text(), QStringLiteral("Saturated  12.34 %"));
}

TEST_F(HistogramTest, FollowsTheMainWindowSignalAndAllRoiKeepsTheWholeImage)
{
    Histogram* h = Open(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)));
    // The signal alone updates the window. The flag true marks the data as a selection, and all 36
    // pixels of the 6 x 6 image are counted.
    emit window->signalDataToHistogram(cv::Mat(6, 6, CV_8UC1, cv::Scalar(40)), true);
    EXPECT_EQ(h->windowTitle(), QStringLiteral("Histogram    ***  ROI only  ***"));
    EXPECT_EQ(Count(h, 0, 40), 36);
    emit window->signalDataToHistogram(cv::Mat(), false);
    EXPECT_EQ(h->windowTitle(), QStringLiteral("Histogram    ***  NO DATA  ***"));
    // A later failure keeps no data and says nothing.
    const int lines = LogLines().size();
    // Float samples are refused. The old histograms are dropped rather than left on show, and no
    // log line is added, unlike when the first computation fails.
    EXPECT_FALSE(h->HistogramCalculateAndDisplay(cv::Mat(4, 4, CV_32FC1, cv::Scalar(1)), false));
    EXPECT_TRUE(h->Histograms().empty());
    EXPECT_EQ(LogLines().size(), lines);
    // No selection: "All- Roi" computes on the whole current image.
    QTest::mouseClick(h->Form()->m_button1, Qt::LeftButton);
    EXPECT_FALSE(h->IsRoi());
}

TEST_F(HistogramTest, EmptyImageOrFailedFirstComputationClosesTheWindow)
{
    QPointer<Histogram> empty = Open(cv::Mat());
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :   empty file for Histogram !"));
    // The window is deleted by a posted event, so the predicate delivers deferred deletes itself
    // before asking whether the pointer is null.
    EXPECT_TRUE(QTest::qWaitFor([&]() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return empty.isNull();
    }));
    // A float image is not empty but cannot be computed, so this reaches the second way of
    // failing, with its own log line.
    auto* failing = new Histogram(window, cv::Mat(5, 5, CV_32FC1, cv::Scalar(1)), true);
    QPointer<Histogram> guard = failing;
    EXPECT_EQ(LogLines().last(), QStringLiteral("ERROR :  in HistogramCalculateAndDisplay ! "));
    EXPECT_TRUE(QTest::qWaitFor([&]() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
}

TEST_F(HistogramTest, CloseEmitsItsSignal)
{
    Histogram* h = Open(cv::Mat(10, 10, CV_8UC1, cv::Scalar(7)));
    QSignalSpy spy(h, &Histogram::Signal_HistogramIsClosed);
    QTest::mouseClick(h->Form()->m_button2, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&]() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return histogram.isNull();
    }));
}

TEST_F(HistogramTest, MainWindowActionOpensOneWindowOnTheSelectionAndCloseGivesTheEntriesBack)
{
    cv::Mat image(40, 50, CV_8UC1, cv::Scalar(10));
    // Only this 20 x 10 rectangle has the value 200, so its 200 pixels can be told apart from the
    // rest of the image.
    image(cv::Rect(5, 6, 20, 10)).setTo(200);
    window->GetOpenedStream()->currentImage = image;
    window->GetScene()->setSceneRect(0, 0, 50, 40);
    window->GetScene()->SetROI(cv::Rect(5, 6, 20, 10));
    window->on_actionHistogram_triggered();
    // Stored in the fixture's pointer, so the teardown also closes a window that the main window
    // made.
    histogram = qobject_cast<Histogram*>(window->histogramWindow.data());
    ASSERT_NE(histogram, nullptr);
    EXPECT_FALSE(window->Form()->actionHistogram->isEnabled());
    EXPECT_EQ(histogram->windowTitle(), QStringLiteral("Histogram    ***  ROI only  ***"));
    EXPECT_EQ(Count(histogram, 0, 200), 200);
    // A second trigger makes no second window.
    window->on_actionHistogram_triggered();
    EXPECT_EQ(window->findChildren<Histogram*>().size(), 1);
    // "All- Roi" switches to the whole image.
    QTest::mouseClick(histogram->Form()->m_button1, Qt::LeftButton);
    EXPECT_FALSE(histogram->IsRoi());
    EXPECT_EQ(Count(histogram, 0, 200), 200);
    // The total proves the switch, as the count at 200 is the same either way: 40 x 50 less two
    // pixels on each side is 36 x 46 = 1656. The rectangle lies inside that border and keeps all
    // its pixels.
    EXPECT_EQ(Total(histogram), 36.0 * 46.0);
    QTest::mouseClick(histogram->Form()->m_button2, Qt::LeftButton);
    // The entry is enabled again by the close itself, without waiting for the window to be
    // deleted.
    EXPECT_TRUE(window->Form()->actionHistogram->isEnabled());
}
