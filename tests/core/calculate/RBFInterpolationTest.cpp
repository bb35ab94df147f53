// The RBF background surface: planes and channel order, the shape search,
// the grid's exact points and gap filling, clamping, failures, and the
// surface against scipy's RBFInterpolator on the same samples and shape.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTextStream>

#include <cmath>
#include <limits>
#include <vector>

#include "calculate/Calculate_RBF.h"
#include "support/ExternalTools.h"
#include "support/TestImages.h"

namespace {

// A background of a tilted plane plus a gentle quadratic, in ADU.
double RbfBackground(double x, double y)
{
    // The terms stay small beside 12000: at (100, 68), the last sample of a 120 x 80 grid, they
    // add 900 + 340 + 1.5 + 7.84, so the value is about 13249. Doubled, or raised by 20000, it is
    // still far below 65535, and clamping plays no part in the tests that compare values.
    return 12000.0 + 9.0 * x + 5.0 * y + 0.015 * (x - 90.0) * (x - 90.0) + 0.01 * (y - 40.0) * (y - 40.0);
}

// Samples every spacing pixels from (first, first), at even positions.
Calculate::RBFSampleMap RbfGridSamples(int width, int height, int spacing, int first,
                                       double (*value)(double, double))
{
    // The key is (x, y), column first, the reverse of cv::Mat::at. Positions stay even as long as
    // first and spacing are even, so samples fall on points that are evaluated directly and not
    // gap filled. With width 120, spacing 16 and first 4, x runs 4, 20, ... 100; 116 is dropped
    // because it is not below 114.
    Calculate::RBFSampleMap samples;
    for (int x = first; x < width - 6; x += spacing)
        for (int y = first; y < height - 6; y += spacing)
            samples[{x, y}] = value(x, y);
    return samples;
}

double RbfQuadratic(double x, double y)
{
    // A rule that takes points 0, 2 and 4 with weights 0.375, 0.75 and -0.125 hits a quadratic
    // exactly at point 1. Along row 0 the values are 3, 4.5 and 7, giving 1.125 + 3.375 - 0.875 =
    // 3.625, which is also 3 + 0.5 + 0.125 at x = 1.
    return 3.0 + 0.5 * x - 0.25 * y + 0.125 * x * x - 0.0625 * x * y + 0.03125 * y * y;
}

// True at the points the exact passes write: even rows and columns, the last
// three rows and columns, and (H - 4, W - 5).
bool RbfExactPoint(int row, int col, int width, int height)
{
    // The single extra point matters where the even rule and the strips both miss it: for 16 x 16
    // it is row 12, column 11, an odd column left of the strip that starts at 13.
    return (row % 2 == 0 && col % 2 == 0) || row >= height - 3 || col >= width - 3 ||
           (row == height - 4 && col == width - 5);
}

// Marks a cell nobody wrote. NaN spreads through arithmetic and fails a near comparison, so a gap
// left open or read too early cannot pass as a value.
constexpr double kRbfUnset = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// ---- Planes and channel order ----

TEST(RBFInterpolation, OneSetGivesOneChannelAndSamplesHoldTheirValueTimesScale)
{
    const Calculate::RBFSampleMap samples = RbfGridSamples(120, 80, 16, 4, RbfBackground);
    for (double scale : {1.0, 0.5, 2.0}) {
        SCOPED_TRACE(scale);
        cv::Mat out;
        ASSERT_TRUE(Calculate::InterpolationRBFMain(out, {samples}, 0, cv::Size(120, 80), scale));
        ASSERT_EQ(out.type(), CV_16UC1);
        ASSERT_EQ(out.size(), cv::Size(120, 80));
        for (const auto& s : samples)
            EXPECT_NEAR(out.at<ushort>(s.first.second, s.first.first), s.second * scale, 1.0)
                << s.first.first << "," << s.first.second;
    }
}

TEST(RBFInterpolation, ThreeSetsGiveThreeChannelsInSetOrder)
{
    // Constant offsets keep the planes 10000 apart, so a swapped channel misses the tolerance of 1
    // by thousands. At (4, 4) the three values are about 12180, 22180 and 32180.
    Calculate::RBFSampleMap blue = RbfGridSamples(96, 64, 12, 4, RbfBackground), green = blue, red = blue;
    for (auto& s : green)
        s.second += 10000;
    for (auto& s : red)
        s.second += 20000;
    cv::Mat out;
    ASSERT_TRUE(Calculate::InterpolationRBFMain(out, {blue, green, red}, 1, cv::Size(96, 64), 1.0));
    ASSERT_EQ(out.type(), CV_16UC3);
    for (const auto& s : blue) {
        const cv::Vec3w v = out.at<cv::Vec3w>(s.first.second, s.first.first);
        EXPECT_NEAR(v[0], s.second, 1.0);
        EXPECT_NEAR(v[1], s.second + 10000, 1.0);
        EXPECT_NEAR(v[2], s.second + 20000, 1.0);
    }
}

TEST(RBFInterpolation, SameSamplesGiveTheSameSurface)
{
    const Calculate::RBFSampleMap samples = RbfGridSamples(100, 70, 10, 4, RbfBackground);
    cv::Mat first, second;
    double shapeA = 0, shapeB = 0;
    // The optional last argument receives the chosen shape. Exact equality below is fair because
    // the split into training and test samples is repeatable, so both runs search on the same
    // data.
    ASSERT_TRUE(Calculate::InterpolationRBFMain(first, {samples}, 0, cv::Size(100, 70), 1.0, &shapeA));
    ASSERT_TRUE(Calculate::InterpolationRBFMain(second, {samples}, 0, cv::Size(100, 70), 1.0, &shapeB));
    EXPECT_EQ(shapeA, shapeB);
    EXPECT_TRUE(TestImage_Same(first, second));
}

// ---- The shape search ----

TEST(RBFInterpolation, ShapeSearchEdgeCases)
{
    const Calculate::RBFSampleMap some = RbfGridSamples(80, 60, 10, 4, RbfBackground);
    // No test sample: every candidate scores 0, the first (1/3) stays: 3 x 1/3.
    EXPECT_DOUBLE_EQ(Calculate::RBFShape_Search(some, {}), 1.0);
    // No training sample: the first fit throws, the best stays 1.
    EXPECT_DOUBLE_EQ(Calculate::RBFShape_Search({}, some), 3.0);
    // A zero training set scores every candidate the same: the larger one is kept.
    Calculate::RBFSampleMap zeros = some;
    for (auto& s : zeros)
        s.second = 0;
    Calculate::RBFSampleMap test;
    // With all weights zero the surface predicts 0 here, so each candidate misses by the same 500
    // and the tie rule alone decides. The result 1.0 is again 3 x 1/3.
    test[{41, 33}] = 500;
    EXPECT_DOUBLE_EQ(Calculate::RBFShape_Search(zeros, test), 1.0);
}

TEST(RBFInterpolation, SplitIsAboutThreeToOneAndRepeatable)
{
    // Positions 4 to 388 in steps of 12 give 33 x 33 = 1089 samples, enough for the share to
    // settle near three quarters. The tolerance of 0.06 accepts 752 to 882 training samples.
    const Calculate::RBFSampleMap samples = RbfGridSamples(400, 400, 12, 4, RbfBackground);
    Calculate::RBFSampleMap training, test, training2, test2;
    Calculate::RBFSamples_Split(samples, training, test);
    Calculate::RBFSamples_Split(samples, training2, test2);
    EXPECT_EQ(training.size() + test.size(), samples.size());
    EXPECT_NEAR(double(training.size()) / samples.size(), 0.75, 0.06);
    EXPECT_EQ(training, training2);
    EXPECT_EQ(test, test2);
}

TEST(RBFInterpolation, ShapeDependsOnTheValidationPlaneOnly)
{
    const Calculate::RBFSampleMap plane0 = RbfGridSamples(100, 80, 10, 4, RbfBackground);
    Calculate::RBFSampleMap plane1 = plane0, rough1 = plane0;
    int i = 0;
    // The added 0, 4000, 8000 repeat in iteration order, so neighbouring samples jump and a shape
    // that suits the smooth plane suits this one badly.
    for (auto& s : rough1)
        s.second += (i++ % 3) * 4000.0;  // a plane far from smooth
    cv::Mat smooth, rough;
    double shapeSmooth = 0, shapeRough = 0;
    ASSERT_TRUE(Calculate::InterpolationRBFMain(smooth, {plane0, plane1}, 0, cv::Size(100, 80), 1.0, &shapeSmooth));
    ASSERT_TRUE(Calculate::InterpolationRBFMain(rough, {plane0, rough1}, 0, cv::Size(100, 80), 1.0, &shapeRough));
    EXPECT_EQ(shapeSmooth, shapeRough);
    std::vector<cv::Mat> a, b;
    cv::split(smooth, a);
    cv::split(rough, b);
    // Plane 0 has the same samples and the same shape in both runs, so it must match exactly.
    // Plane 1 must differ widely, which shows that the rough samples did reach the output even
    // though they had no say in the shape.
    EXPECT_TRUE(TestImage_Same(a[0], b[0]));
    EXPECT_GT(TestImage_MaxDiff(a[1], b[1]), 1000.0);
    // On the rough plane as validation plane the choice differs.
    double shapeOnRough = 0;
    ASSERT_TRUE(Calculate::InterpolationRBFMain(rough, {plane0, rough1}, 1, cv::Size(100, 80), 1.0, &shapeOnRough));
    EXPECT_NE(shapeOnRough, shapeSmooth);
}

// ---- Failures and clamping ----

TEST(RBFInterpolation, RefusalsLeaveTheOutputUntouched)
{
    const Calculate::RBFSampleMap samples = RbfGridSamples(60, 60, 10, 4, RbfBackground);
    Calculate::RBFSampleMap broken = samples;
    broken.begin()->second = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<Calculate::RBFSampleMap> sets;
        int plane;
        cv::Size size;
    };
    // In order: a plane index past the single set, a negative index, no sets at all, a width and
    // then a height of 4, and a NaN in the second set. The last one validates on the good plane 0,
    // so the output must not be assigned until all planes have succeeded.
    const Case cases[] = {
        {{samples}, 1, {60, 60}},  {{samples}, -1, {60, 60}}, {{}, 0, {60, 60}},
        {{samples}, 0, {4, 60}},   {{samples}, 0, {60, 4}},  {{samples, broken}, 0, {60, 60}},
    };
    for (const Case& c : cases) {
        // The small 8-bit image differs from a result in size and type, so creating a result in it
        // would move its data pointer. The pointer check catches that, and the pixel check catches
        // a write in place.
        cv::Mat out(3, 3, CV_8UC1, cv::Scalar(7));
        const uchar* data = out.data;
        EXPECT_FALSE(Calculate::InterpolationRBFMain(out, c.sets, c.plane, c.size, 1.0));
        EXPECT_EQ(out.data, data);
        EXPECT_EQ(out.at<uchar>(1, 1), 7);
    }
}

TEST(RBFInterpolation, ValuesClampAtZeroAnd65535)
{
    Calculate::RBFSampleMap samples = RbfGridSamples(160, 160, 16, 4, RbfBackground);
    // Measured samples carry some noise.
    for (auto& s : samples)
        s.second += (s.first.first * 7 + s.first.second * 13) % 61 - 30;
    // Both positions lie on the sample grid (4 + 3 x 16 and 4 + 6 x 16), so these lines replace
    // samples and do not add any. Wrapping to 16 bits would turn 90000 into 24464, which the check
    // for 65535 would expose.
    samples[{52, 52}] = -9000;
    samples[{100, 100}] = 90000;
    cv::Mat out;
    ASSERT_TRUE(Calculate::InterpolationRBFMain(out, {samples}, 0, cv::Size(160, 160), 1.0));
    EXPECT_EQ(out.at<ushort>(52, 52), 0);
    EXPECT_EQ(out.at<ushort>(100, 100), 65535);
}

// ---- Grid evaluation and gap filling ----

TEST(RBFInterpolation, EightTasksWriteEachEvenPointOnce)
{
    Calculate::RBFSampleMap samples;
    samples[{2, 2}] = 100;
    samples[{9, 5}] = 200;
    Calculate::RBFInterpolator interpolator;
    // The shape has to be set before Fit, because the weights solved there belong to one shape.
    // The tasks below are handed the same value for that reason.
    interpolator.shape = 0.01;
    ASSERT_TRUE(interpolator.Fit(samples));
    for (int width : {8, 13, 17, 21, 37, 40}) {
        SCOPED_TRACE(width);
        const int height = 7;
        std::vector<int> writes(size_t(width * height), 0);
        // A fresh grid per task shows which task wrote a cell; writes adds them up, so a cell
        // written by two tasks counts 2.
        for (int k = 0; k < 8; ++k) {
            std::vector<double> grid(size_t(width * height), kRbfUnset);
            Calculate::RBFInterpolator::SInterParams p;
            p.samples = &samples;
            // Integer division makes the end of one task the start of the next, so the ranges
            // cover the width without overlap. For width 13, task 1 has columns 1 and 2 and must
            // begin at 2, while task 2 has column 3 alone and writes nothing.
            p.firstCol = k * width / 8;
            p.endCol = (k + 1) * width / 8;
            p.width = width;
            p.height = height;
            p.shape = interpolator.shape;
            p.grid = grid.data();
            p.step = 2;
            interpolator.InterpolateColumns(p);
            for (size_t i = 0; i < grid.size(); ++i)
                if (!std::isnan(grid[i])) {
                    ++writes[i];
                    const int x = int(i) % width;
                    EXPECT_GE(x, p.firstCol);
                    EXPECT_LT(x, p.endCol);
                    EXPECT_NEAR(grid[i], interpolator.Value(samples, x, int(i) / width), 1e-9);
                }
        }
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                EXPECT_EQ(writes[size_t(r * width + c)], (r % 2 == 0 && c % 2 == 0) ? 1 : 0) << r << "," << c;
    }
}

TEST(RBFInterpolation, GapRulesFillEveryPointAndReproduceAQuadratic)
{
    // Sizes 5 to 14 run through every remainder of 4 in both directions, so each way a block of
    // four can end at the border occurs. 5 is the smallest size tried; the refusal test shows that
    // 4 is turned down.
    for (int width = 5; width <= 14; ++width)
        for (int height = 5; height <= 14; ++height) {
            SCOPED_TRACE(testing::Message() << width << " x " << height);
            std::vector<double> grid(size_t(width * height), kRbfUnset);
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c)
                    if (RbfExactPoint(r, c, width, height))
                        grid[size_t(r * width + c)] = RbfQuadratic(c, r);
            Calculate::RBFGrid_FillGaps(grid.data(), width, height);
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c)
                    ASSERT_NEAR(grid[size_t(r * width + c)], RbfQuadratic(c, r), 1e-9) << r << "," << c;
        }
}

TEST(RBFInterpolation, LastRowKeepsTheExactPassAndLastColumnTakesTheVerticalRule)
{
    for (const cv::Size size : {cv::Size(16, 16), cv::Size(13, 11), cv::Size(24, 18)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const int W = size.width, H = size.height;
        // Values no quadratic follows, so every rewrite shows.
        const cv::Mat noise = TestImage_Random(W, H, CV_16UC1, 45);
        std::vector<double> grid(size_t(W * H), kRbfUnset);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                if (RbfExactPoint(r, c, W, H))
                    grid[size_t(r * W + c)] = noise.at<ushort>(r, c);
        // The gaps are filled in place, so the inputs of the rules are kept here for comparison.
        const std::vector<double> before = grid;
        Calculate::RBFGrid_FillGaps(grid.data(), W, H);
        for (int c = 0; c < W; ++c)
            EXPECT_EQ(grid[size_t((H - 1) * W + c)], before[size_t((H - 1) * W + c)]) << c;
        for (int r0 = 0; r0 + 4 <= H - 1; r0 += 4) {
            // Above the bottom strip's reach.
            if (r0 + 4 < H - 4) {
                // The exact pass set the whole last column, yet rows r0 + 1 and r0 + 3 are
                // expected to be rewritten from the even rows p, q and s, with the weights
                // mirrored for the lower one. For p = 8, q = 16, s = 24 they become 12 and 20.
                const double p = before[size_t(r0 * W + W - 1)], q = before[size_t((r0 + 2) * W + W - 1)],
                             s = before[size_t((r0 + 4) * W + W - 1)];
                EXPECT_NEAR(grid[size_t((r0 + 1) * W + W - 1)], 0.375 * p + 0.75 * q - 0.125 * s, 1e-9);
                EXPECT_NEAR(grid[size_t((r0 + 3) * W + W - 1)], 0.375 * s + 0.75 * q - 0.125 * p, 1e-9);
            }
        }
    }
}

// ---- Against scipy ----

// scipy's RBFInterpolator with the inverse multiquadric, epsilon = sqrt(shape),
// no polynomial term, evaluated over the whole grid; float64 samples to a file.
const char* const kRbfScipyScript = R"(import sys
import numpy as np
from scipy.interpolate import RBFInterpolator
data = np.loadtxt(sys.argv[1], ndmin=2)
w, h, shape = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
rbf = RBFInterpolator(data[:, :2], data[:, 2], kernel='inverse_multiquadric', epsilon=np.sqrt(shape), degree=-1)
yy, xx = np.mgrid[0:h, 0:w]
out = rbf(np.column_stack([xx.ravel(), yy.ravel()]).astype(float))
out.astype('<f8').tofile(sys.argv[2])
print('ok')
)";

TEST(RBFInterpolation, SurfaceMatchesScipyWithinOneAduAtEvenPointsAndTwoElsewhere)
{
    if (ExternalTool_Find(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "no python3";
    const int W = 184, H = 120;
    const Calculate::RBFSampleMap samples = RbfGridSamples(W, H, 14, 6, RbfBackground);
    cv::Mat ours;
    double shape = 0;
    // The shape found here is passed on to the script, so the comparison covers the fit and the
    // evaluation, not the search.
    ASSERT_TRUE(Calculate::InterpolationRBFMain(ours, {samples}, 0, cv::Size(W, H), 1.0, &shape));

    TestFolder folder;
    const QString in = folder.file(QStringLiteral("samples.txt")), out = folder.file(QStringLiteral("surface.f64"));
    {
        // The inner scope ends the stream first and the file after it, which flushes and closes
        // the samples before Python reads them. 17 significant digits bring a double back
        // unchanged.
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream stream(&file);
        stream.setRealNumberPrecision(17);
        for (const auto& s : samples)
            stream << s.first.first << ' ' << s.first.second << ' ' << s.second << '\n';
    }
    const QString printed = SystemPython_Output(
        QString::fromUtf8(kRbfScipyScript),
        {in, out, QString::number(W), QString::number(H), QString::number(shape, 'g', 17)});
    // The script prints ok after writing the surface, so the word means the file is there. A run
    // that ends without it skips the test and does not fail it.
    if (!printed.contains(QStringLiteral("ok")))
        GTEST_SKIP() << "scipy not available: " << printed.toStdString();
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    // 184 x 120 doubles are 176640 bytes. The size is checked before the buffer is read as
    // doubles, row by row as the script flattened it.
    ASSERT_EQ(bytes.size(), qsizetype(sizeof(double)) * W * H);
    const double* reference = reinterpret_cast<const double*>(bytes.constData());
    double evenWorst = 0, otherWorst = 0;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            // Our surface is clamped to 16 bits, so the reference is clamped too before the
            // difference is taken. Even points are evaluated directly and may be off by 1; the
            // others include gap-filled ones and get 2.
            const double expected = std::min(65535.0, std::max(0.0, reference[r * W + c]));
            double& worst = (r % 2 == 0 && c % 2 == 0) ? evenWorst : otherWorst;
            worst = std::max(worst, std::abs(double(ours.at<ushort>(r, c)) - expected));
        }
    EXPECT_LE(evenWorst, 1.0) << "shape " << shape;
    EXPECT_LE(otherWorst, 2.0) << "shape " << shape;
}
