// The RBF gradient removal:
// - opening, Calculate and Ok through the dialog's buttons on a 4000 x 3000
//   16-bit colour image, against the library calls they are made of on the
//   same image (working resize, gain, mask, grid, sampling, interpolation,
//   working-size subtraction, surface resize, full-size subtraction, undo
//   step), colour balance off on both sides;
// - InterpolationRBFMain on one plane of 900 samples over 1200 x 896 against
//   scipy's RBFInterpolator fit and full-grid evaluation at the shape the
//   engine chose (bench/rbf_scipy_reference.py times itself), with the
//   largest difference of the two surfaces.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "BenchApplication.h"
#include "BenchDialogs.h"
#include "BenchRatio.h"
#include "app/MainWindow.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_RBF.h"
#include "calculate/Calculate_Rect.h"
#include "dialogs/ImageDialogSession.h"
#include "dialogs/gradient_rbf.h"
#include "io/OpenedStream.h"
#include "io/UndoRedoHistory.h"
#include "ui_gradient_rbf.h"

namespace {

// Sky glow over the planet-like test image: a tilt and a vignetting.
cv::Mat GradientRbfBench_Image()
{
    // The glow formula below has the middle of a 4000 x 3000 image written into it, so it depends
    // on the size of this test image.
    cv::Mat image = Bench_PlanetImage(3);
    cv::Mat glow(image.size(), CV_32F);
    for (int y = 0; y < glow.rows; ++y) {
        float* row = glow.ptr<float>(y);
        for (int x = 0; x < glow.cols; ++x) {
            // Offsets from the middle, about -1 to 1 across the image. The glow is 5500 at (2000,
            // 1500) and -6000 at (0, 0), where both squares are 1.
            const double dx = (x - 2000.0) / 2000.0, dy = (y - 1500.0) / 1500.0;
            row[x] = float(2.0 * x + 1.0 * y - 3000.0 * (dx * dx + dy * dy));
        }
    }
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    for (cv::Mat& plane : planes) {
        cv::Mat wide;
        // The sum is made in float because the glow can be negative; converting back to 16 bits
        // then clamps to 0..65535 instead of wrapping round.
        plane.convertTo(wide, CV_32F);
        wide += glow;
        wide.convertTo(plane, CV_16U);
    }
    cv::merge(planes, image);
    return image;
}

// What the dialog computes from opening to Ok, as bare library calls.
void GradientRbfBench_LibraryCalls(const cv::Mat& image, int points)
{
    // Uses the dialog class's own size rule, so the reference works at the same reduced size.
    const cv::Size working = gradient_rbf::ComputeWorkingSize(image.size());
    cv::Mat resized, work, placement, mask;
    Calculate::Resize_ToSize(image, resized, working.width, working.height, cv::INTER_NEAREST);
    work = resized;
    work.convertTo(placement, CV_16U, 1.0);
    Calculate::BackGroundMask(placement, mask, 0.0, 1.0);
    std::vector<cv::Point> grid;
    Calculate::DefineGridPointsOnMat(mask, points, grid);
    std::vector<cv::Mat> planes;
    cv::split(placement, planes);
    // One sample map per colour plane, so the image must have three channels. A grid point may be
    // kept in one plane and dropped in another.
    std::vector<Calculate::RBFSampleMap> sets(3);
    for (size_t c = 0; c < 3; ++c)
        for (const cv::Point& p : grid) {
            // A 13 x 13 square centred on the grid point, from 6 pixels before it to 6 after.
            const cv::Rect square(p.x - 6, p.y - 6, 13, 13);
            // The bounds test comes first because taking a region outside the mask would throw. At
            // least 67 of the 169 mask pixels, about 40 percent, must be set for the point to be
            // sampled.
            if (!Calculate::IsRectInMat(square, mask) || cv::countNonZero(mask(square)) < 67)
                continue;
            double median = 0;
            int count = 0;
            if (Calculate::GetSampleValuesUnderMask(planes[c](square), mask(square), median, count))
                sets[c][{p.x, p.y}] = median;
        }
    cv::Mat surface, preview, full, result;
    Calculate::InterpolationRBFMain(surface, sets, 0, working, 1.0);
    // The preview is not read again; it is computed because this working-size subtraction is part
    // of the cost being compared.
    Calculate::SubtractBackground(work, surface, preview, 1.0);
    // The surface is fitted at working size and then enlarged, so the final subtraction runs on
    // the original pixels and not on the reduced copy.
    Calculate::Resize_ToSize(surface, full, image.cols, image.rows, cv::INTER_LINEAR);
    Calculate::SubtractBackground(image, full, result, 1.0);
    UndoRedoHistory history(QDir::tempPath(), 8);
    history.AddStep(image, result);
}

}  // namespace

static void BM_GradientRbf_OpenCalculateOk_vs_LibraryCalls(benchmark::State& state)
{
    // Comes before the window is made, since Qt widgets need an application object.
    Bench_Application();
    const cv::Mat image = GradientRbfBench_Image();
    auto window = std::make_unique<MainWindow>();
    window->show();
    // Filled from the dialog's slider by the first call of ours and read by floor, so ours has to
    // run first; otherwise the reference would ask for a grid of 0 points.
    int points = 0;
    bool committed = true;
    // Returns only the seconds from opening the dialog to the events that follow Ok; loading
    // happens outside the inner timer. The window is given a clone, which keeps the source image
    // unchanged for the next run and for the reference.
    const auto ours = [&]() {
        // Untimed: the image loaded again, so every run starts alike.
        window->GetDisplayOneFileFromMemory(image.clone(), QStringLiteral("bench.tif"));
        QCoreApplication::processEvents();
        return Bench_Seconds([&]() {
            auto* dialog = qobject_cast<gradient_rbf*>(window->ToolWindow_Open("on_actionGradient_RBFunctions_triggered"));
            if (!dialog) {
                committed = false;
                return;
            }
            points = dialog->Form()->horizontalSlider_points->value();
            // Switched off before Calculate because the library calls include no colour balance.
            dialog->Form()->checkBox_balanceColor->setChecked(false);
            dialog->Form()->pushButton_Calculate->click();
            // Once false it stays false, so one failed run, even the warm-up, marks the whole
            // benchmark as failed.
            committed = committed && dialog->Form()->pushButton_Ok->isEnabled();
            dialog->Form()->pushButton_Ok->click();
            QCoreApplication::processEvents();
        });
    };
    const auto floor = [&]() { return Bench_Seconds([&]() { GradientRbfBench_LibraryCalls(image, points); }); };
    // The first pair runs outside the loop and is reported apart as first_ratio, which keeps
    // first-use costs out of the averaged ratio.
    const double firstOurs = ours();
    const double firstFloor = floor();
    state.counters["first_ratio"] = firstFloor > 0 ? firstOurs / firstFloor : 0;
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : state) {
        const double o = ours();
        const double f = floor();
        oursTotal += o;
        floorTotal += f;
        state.SetIterationTime(o);
    }
    if (!committed)
        state.SkipWithError("Calculate gave no result");
    // The lower limit of 1 avoids dividing by zero when no iteration ran.
    state.counters["floor_s"] = floorTotal / std::max<int64_t>(1, state.iterations());
    state.counters["ratio"] = floorTotal > 0 ? oursTotal / floorTotal : 0;
    window->GetOpenedStream()->SetLoadMode(NOTHING_IS_LOADED);
    window->close();
}
BENCHMARK(BM_GradientRbf_OpenCalculateOk_vs_LibraryCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_InterpolationRBFMain_vs_Scipy(benchmark::State& state)
{
    // The script is looked up beside this source file by its path at build time, so the source
    // tree must still be there when the benchmark runs.
    const QString script = QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("rbf_scipy_reference.py"));
    if (!QFileInfo::exists(script)) {
        state.SkipWithError("bench/rbf_scipy_reference.py not found");
        return;
    }
    const int width = 1200, height = 896;
    // 30 x 30 samples of a tilted plane with a gentle quadratic and a little noise.
    Calculate::RBFSampleMap samples;
    cv::RNG rng(45);
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j) {
            // Columns run from 20 to 1180 and rows from 14 to 884, all inside the 1200 x 896
            // surface.
            const int x = 20 + i * 40, y = 14 + j * 30;
            const double dx = x - 600.0, dy = y - 448.0;
            // Before noise, the sample at (20, 14) is 9176 less about 2099, so near 7077, well
            // within 16 bits.
            samples[{x, y}] = 9000.0 + 6.0 * x + 4.0 * y - 0.004 * (dx * dx + dy * dy) + rng.uniform(-20.0, 20.0);
        }
    const QTemporaryDir& folder = Bench_Folder();
    const QString in = folder.filePath(QStringLiteral("rbf_samples.txt"));
    const QString out = folder.filePath(QStringLiteral("rbf_surface.f64"));
    {
        // The inner block matters: leaving it flushes the stream and closes the file before Python
        // reads it.
        QFile file(in);
        file.open(QIODevice::WriteOnly | QIODevice::Text);
        QTextStream stream(&file);
        // Seventeen significant digits let a double survive the trip through text unchanged.
        stream.setRealNumberPrecision(17);
        for (const auto& s : samples)
            stream << s.first.first << ' ' << s.first.second << ' ' << s.second << '\n';
    }
    double oursTotal = 0, scipyTotal = 0, worst = 0;
    for (auto _ : state) {
        cv::Mat surface;
        double shape = 0;
        // Must run before the script, because it fills in the shape that is passed on so that both
        // sides fit with the same one.
        const double ours = Bench_Seconds(
            [&]() { Calculate::InterpolationRBFMain(surface, {samples}, 0, cv::Size(width, height), 1.0, &shape); });
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {script, in, out, QString::number(width), QString::number(height), QString::number(shape, 'g', 17)});
        // Waits up to ten minutes; a script that cannot start also ends here.
        if (!python.waitForFinished(600000) || python.exitCode() != 0) {
            state.SkipWithError("the scipy reference failed");
            return;
        }
        const QString printed = QString::fromUtf8(python.readAllStandardOutput());
        // Takes the second space-separated field of the output as the script's own time, which
        // leaves out Python's start-up. Text that is no number gives 0 and is rejected below.
        const double scipySeconds = printed.section(QLatin1Char(' '), 1, 1).trimmed().toDouble();
        QFile result(out);
        result.open(QIODevice::ReadOnly);
        const QByteArray bytes = result.readAll();
        // A full surface is 8 x 1200 x 896 = 8601600 bytes. This check keeps the indexing below
        // inside the buffer.
        if (bytes.size() != qsizetype(sizeof(double)) * width * height || scipySeconds <= 0) {
            state.SkipWithError("the scipy reference wrote no surface");
            return;
        }
        // Points into bytes without copying, so bytes must outlive the comparison.
        const double* reference = reinterpret_cast<const double*>(bytes.constData());
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                // The reference is clamped to the 16-bit range of our surface, or values beyond it
                // would count as differences. It is not rounded, so fractions of a unit can
                // remain.
                const double expected = std::min(65535.0, std::max(0.0, reference[r * width + c]));
                worst = std::max(worst, std::abs(double(surface.at<ushort>(r, c)) - expected));
            }
        oursTotal += ours;
        scipyTotal += scipySeconds;
        state.SetIterationTime(ours);
        state.counters["shape"] = shape;
    }
    state.counters["scipy_s"] = scipyTotal / std::max<int64_t>(1, state.iterations());
    state.counters["ratio"] = scipyTotal > 0 ? oursTotal / scipyTotal : 0;
    // The largest difference over all pixels and iterations, not an average.
    state.counters["max_diff_adu"] = worst;
}
BENCHMARK(BM_InterpolationRBFMain_vs_Scipy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
