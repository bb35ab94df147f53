// The measurement panels' live steps, as they run on every mouse move,
// against the bare calls they are made of: the star test on a 250-pixel
// FWHM circle around a Gaussian star of a 16-bit image, and the intensity
// profile's redraw of a 1200-point colour line at Width 3.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPainterPath>
#include <QPointer>
#include <QSpinBox>

#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchPanels.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Objects.h"
#include "calculate/Calculate_Statistics.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

namespace {

// Times two recalculations of the userWidgets panel, each against a lambda holding the OpenCV and
// Calculate calls that do the same kind of work. Each benchmark builds an image, opens a window on
// it with Bench_PanelWindow, opens the panel by the name of its slot, and places the selection or
// the line in the scene before handing both callables to Bench_RunRatio. After the timing it reads
// the panel's own result fields, so that a run which measured nothing ends as an error and not as
// a good ratio.
cv::Mat StarImage16()
{
    cv::Mat image(1000, 1000, CV_16UC1);
    cv::randu(image, 900, 1100);
    for (int y = 400; y < 600; ++y)
        for (int x = 400; x < 600; ++x) {
            // The centre lies between pixels, and 18 is twice the square of a sigma of 3, which
            // gives a full width at half maximum of about 7 pixels. The peak of 30000 on a
            // background below 1100 stays far under 65535, so the star is not clipped.
            const double r2 = (x - 500.3) * (x - 500.3) + (y - 499.6) * (y - 499.6);
            image.at<ushort>(y, x) = cv::saturate_cast<ushort>(image.at<ushort>(y, x) + 30000 * std::exp(-r2 / 18.0));
        }
    return image;
}

}  // namespace

static void BM_StarTestCalculate250_vs_ResizeBlurThresholdSearchMinAreaRect(benchmark::State& state)
{
    Bench_PanelWindow fixture(StarImage16());
    QPointer<userWidgets> panel = fixture.Open("on_actionStarTest_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    // The bounding square of a circle of radius 125 around the star.
    Scene* scene = fixture.window->GetScene();
    scene->selection = QRectF(375.5, 374.5, 250, 250);
    // Whole-pixel counterpart of the selection above, so that both sides work on the same 250 x
    // 250 pixels.
    const cv::Rect region(375, 374, 250, 250);
    Bench_RunRatio(
        state, [&]() { panel->StarTest_Calculate(); },
        [&]() {
            cv::Mat enlarged, blurred, bright, mask;
            // The region grows to 2500 x 2500, and a star about 7 pixels wide becomes about 70
            // wide.
            cv::resize(fixture.image(region), enlarged, cv::Size(), 10, 10, cv::INTER_LINEAR);
            cv::blur(enlarged, blurred, cv::Size(17, 17));
            double low = 0, high = 0;
            cv::minMaxLoc(blurred, &low, &high);
            // The level sits 45 % of the way from the darkest to the brightest value: with 1000
            // and 31000 it is 13950 + 550 = 14500.
            const double level = 0.45 * high + 0.55 * low;
            cv::threshold(blurred, bright, level, 65535, cv::THRESH_BINARY);
            std::vector<cv::Rect> boxes;
            Calculate::Objects_DetectWithMask(blurred, boxes, level, 10, mask);
            std::vector<cv::Point> points;
            cv::findNonZero(mask, points);
            if (points.size() >= 3)
                benchmark::DoNotOptimize(cv::minAreaRect(points));
        });
    if (panel->starResultKind != 2 || panel->starFwhmX->text().toDouble() <= 0)
        state.SkipWithError("the star was not measured");
}
BENCHMARK(BM_StarTestCalculate250_vs_ResizeBlurThresholdSearchMinAreaRect)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

static void BM_ProfileRedraw1200Colour_vs_LineProfilePath(benchmark::State& state)
{
    cv::Mat picture(800, 1600, CV_8UC3);
    cv::randu(picture, 0, 256);
    Bench_PanelWindow fixture(picture);
    QPointer<userWidgets> panel = fixture.Open("on_actionSlice_Intensity_triggered");
    if (!panel) {
        state.SkipWithError("the panel did not open");
        return;
    }
    panel->sliceWidth->setValue(3);
    // The ends are at pixel centres, hence pixels 100 to 1299 below: 1200 points with both ends
    // counted.
    fixture.window->GetScene()->line = QLineF(100.5, 400.5, 1299.5, 400.5);
    const cv::Point first(100, 400), second(1299, 400);
    Bench_RunRatio(
        state, [&]() { panel->SliceIntensity_Calculate(); },
        [&]() {
            cv::Mat profile;
            const int n = Calculate::LineProfile_Color(fixture.image, first, second, profile);
            QPainterPath path;
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < n; ++j) {
                    // Spreads the points over 1200 units, from 40 for the first to 1240 for the
                    // last; n must be above 1 or the division has a zero divisor.
                    const double x = 40 + 1200.0 * j / (n - 1);
                    // The y axis points down, so a value of 0 is drawn at 296 and 255 at 41. Each
                    // channel begins with a moveTo, which keeps the three curves apart in one
                    // path.
                    const double y = 296 - profile.at<cv::Vec3b>(0, j)[c];
                    if (j == 0)
                        path.moveTo(x, y);
                    else
                        path.lineTo(x, y);
                }
            benchmark::DoNotOptimize(path.elementCount());
        });
    if (panel->sliceProfile.cols != 1200)
        state.SkipWithError("the profile is not 1200 points");
}
BENCHMARK(BM_ProfileRedraw1200Colour_vs_LineProfilePath)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
