/*
 * Fits a smooth surface through scattered background samples and evaluates it over a whole plane.
 * InterpolationRBFMain splits the samples of one plane, searches the kernel shape on that split,
 * then fits each full set with this shape and evaluates it. The evaluation is exact at even rows
 * and columns and near the right and bottom edges; quadratic midpoints fill the rest. Weights
 * carry no coordinates: they are matched to samples by map order, so the map given to Fit must be
 * passed unchanged to each evaluation.
 */
#include "calculate/Calculate_RBF.h"

#include "calculate/Calculate_Parallel.h"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <opencv2/core/hal/intrin.hpp>

namespace Calculate {

namespace {

// The samples as plain arrays, in map order, for the evaluation loops.
struct RBFPacked {
    std::vector<double> x, y, w;
};

// Pairs the i-th sample in map order with weight i. Samples beyond the last weight get 0 and add
// nothing, so an interpolator that was never fitted evaluates to 0 here, as it does in Value.
RBFPacked RBF_Pack(const RBFSampleMap& samples, const cv::Mat& weights)
{
    RBFPacked packed;
    const size_t n = samples.size();
    packed.x.reserve(n);
    packed.y.reserve(n);
    packed.w.reserve(n);
    size_t i = 0;
    for (const auto& sample : samples) {
        packed.x.push_back(double(sample.first.first));
        packed.y.push_back(double(sample.first.second));
        packed.w.push_back(i < size_t(weights.rows) ? weights.at<double>(int(i)) : 0.0);
        ++i;
    }
    return packed;
}

// s at the count points (x0 + k sx, y0 + k sy) into out[0..count). The
// samples are the outer loop so the inner one runs over independent points.
void RBF_EvaluateLine(const RBFPacked& p, double shape, int x0, int y0, int sx, int sy, int count, double* out)
{
    // The loop below accumulates one term per sample into out, so it has to start from zero.
    std::fill(out, out + count, 0.0);
    if (count <= 0)
        return;
    std::vector<double> offsetX(static_cast<size_t>(count)), offsetY(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        offsetX[size_t(k)] = double(x0) + double(k) * sx;
        offsetY[size_t(k)] = double(y0) + double(k) * sy;
    }
    const double* ox = offsetX.data();
    const double* oy = offsetY.data();
    const size_t n = p.x.size();
#if CV_SIMD128_64F
    const cv::v_float64x2 vShape = cv::v_setall_f64(shape);
    const cv::v_float64x2 vOne = cv::v_setall_f64(1.0);
#endif
    for (size_t i = 0; i < n; ++i) {
        const double xi = p.x[i], yi = p.y[i], wi = p.w[i];
        int k = 0;
#if CV_SIMD128_64F
        const cv::v_float64x2 vx = cv::v_setall_f64(xi), vy = cv::v_setall_f64(yi), vw = cv::v_setall_f64(wi);
        // Two points at a time with the same formula as Phi; the scalar loop takes what is left.
        // With count = 5 the pairs start at k = 0 and 2, and k = 4 is left; without SIMD the
        // scalar loop starts at 0.
        for (; k + 2 <= count; k += 2) {
            const cv::v_float64x2 dx = cv::v_load(ox + k) - vx;
            const cv::v_float64x2 dy = cv::v_load(oy + k) - vy;
            const cv::v_float64x2 d2 = dx * dx + dy * dy;
            const cv::v_float64x2 term = vw / cv::v_sqrt(vShape * d2 + vOne);
            cv::v_store(out + k, cv::v_load(out + k) + term);
        }
#endif
        for (; k < count; ++k) {
            const double dx = ox[k] - xi, dy = oy[k] - yi;
            out[k] += wi * MQI<double>::Phi(dx * dx + dy * dy, shape);
        }
    }
}

// Midpoints of the quadratic through p, q, s at 0, 2, 4: the values at 1 and 3.
inline void RBF_Midpoints(double p, double q, double s, double& at1, double& at3)
{
    // Lagrange weights of the parabola at 1 and 3, with the second set mirrored. For the values 0,
    // 4, 16 (t squared at 0, 2, 4) they give 3 - 2 = 1 and 6 + 3 = 9, so a parabola is reproduced
    // exactly.
    at1 = 0.375 * p + 0.75 * q - 0.125 * s;
    at3 = 0.375 * s + 0.75 * q - 0.125 * p;
}

}  // namespace

// ---- RBFInterp ----

template <class T, class Kernel>
bool RBFInterp<T, Kernel>::Fit(const RBFSampleMap& samples)
{
    const int n = int(samples.size());
    if (n == 0)
        throw std::invalid_argument("RBFInterp::Fit: no sample");
    std::vector<double> xs, ys;
    xs.reserve(size_t(n));
    ys.reserve(size_t(n));
    cv::Mat b(n, 1, CV_64F);
    int i = 0;
    for (const auto& sample : samples) {
        xs.push_back(double(sample.first.first));
        ys.push_back(double(sample.first.second));
        b.at<double>(i++) = sample.second;
    }
    // Upper triangle, mirrored.
    cv::Mat a(n, n, CV_64F);
    for (int r = 0; r < n; ++r) {
        double* row = a.ptr<double>(r);
        // Phi(0) is 1 for every shape, so the diagonal needs no evaluation.
        row[r] = 1.0;
        for (int c = r + 1; c < n; ++c) {
            const double dx = xs[size_t(c)] - xs[size_t(r)], dy = ys[size_t(c)] - ys[size_t(r)];
            const double v = Kernel::Phi(dx * dx + dy * dy, shape);
            row[c] = v;
            a.at<double>(c, r) = v;
        }
    }
    cv::Mat w;
    // Row r of the system says that the surface passes through sample r. The weights are stored
    // even when the solve fails, so the return value must be checked before they are relied on;
    // checkRange turns infinite or NaN weights into a failure as well.
    const bool solved = cv::solve(a, b, w, cv::DECOMP_LU);
    weights = w;
    return solved && cv::checkRange(weights);
}

template <class T, class Kernel>
T RBFInterp<T, Kernel>::Value(const RBFSampleMap& samples, double x, double y) const
{
    T sum = 0;
    int i = 0;
    for (const auto& sample : samples) {
        if (i >= weights.rows)
            break;
        const double dx = x - double(sample.first.first), dy = y - double(sample.first.second);
        sum += weights.at<double>(i++) * Kernel::Phi(dx * dx + dy * dy, shape);
    }
    return sum;
}

template <class T, class Kernel>
void RBFInterp<T, Kernel>::InterpolateColumns(SInterParams params) const
{
    if (!params.samples || !params.grid || params.step < 1)
        return;
    // A strip may begin at an odd column, which is moved up to the next even one. With width 100,
    // strip 1 covers columns 12 to 24 and strip 2 begins at 25, moved to 26, so neighbouring
    // strips neither repeat nor miss an even column.
    int first = params.firstCol;
    if (params.step == 2 && (first % 2) != 0)
        ++first;
    if (first >= params.endCol)
        return;
    // Division rounded up, as endCol is exclusive: first = 12, endCol = 25, step 2 gives 14 / 2 =
    // 7 points, 12 to 24.
    const int count = (params.endCol - first + params.step - 1) / params.step;
    const RBFPacked packed = RBF_Pack(*params.samples, weights);
    std::vector<double> line(static_cast<size_t>(count));
    for (int y = 0; y < params.height; y += params.step) {
        RBF_EvaluateLine(packed, params.shape, first, y, params.step, 0, count, line.data());
        double* row = params.grid + size_t(y) * size_t(params.width);
        for (int k = 0; k < count; ++k)
            row[first + k * params.step] = line[size_t(k)];
    }
}

template <class T, class Kernel>
bool RBFInterp<T, Kernel>::InterpolateGrid_Parallel(const RBFSampleMap& samples, cv::Mat& out, cv::Size size,
                                                    int step, double scale)
{
    const int width = size.width, height = size.height;
    // RBFGrid_FillGaps works on 5 x 5 blocks and expects the even points, hence the smallest size
    // and the fixed step.
    if (width < 5 || height < 5 || step != 2)
        return false;
    // Allocated once before the tasks start; each task writes only its own points.
    std::unique_ptr<double[]> grid(new double[size_t(width) * size_t(height)]);

    SInterParams params;
    params.samples = &samples;
    params.width = width;
    params.height = height;
    params.shape = shape;
    params.grid = grid.get();
    params.step = step;
    // Each task gets its own copy of params and a separate column range, so the shared grid needs
    // no lock. The strips must all be finished before the code below goes on, because the gap
    // filling reads their points.
    Parallel_Map(8, [this, params, width](int k) {
        SInterParams strip = params;
        strip.firstCol = k * width / 8;
        strip.endCol = (k + 1) * width / 8;
        InterpolateColumns(strip);
    });

    // The last three rows, then the last three columns, exactly.
    const RBFPacked packed = RBF_Pack(samples, weights);
    std::vector<double> line(size_t(std::max(width, height)));
    // The edge strips end on the last row and column, which are odd for even sizes and so are not
    // covered by the step-2 points. Three exact rows and columns supply the middle and end points
    // of those blocks.
    for (int y = height - 3; y < height; ++y) {
        RBF_EvaluateLine(packed, shape, 0, y, 1, 0, width, line.data());
        std::copy(line.begin(), line.begin() + width, grid.get() + size_t(y) * size_t(width));
    }
    for (int x = width - 3; x < width; ++x) {
        RBF_EvaluateLine(packed, shape, x, 0, 0, 1, height, line.data());
        for (int y = 0; y < height; ++y)
            grid[size_t(y) * size_t(width) + size_t(x)] = line[size_t(y)];
    }
    // The one point the right strip reads that no step above has written
    // (when the width is even and the height a multiple of 4).
    RBF_EvaluateLine(packed, shape, width - 5, height - 4, 1, 0, 1, line.data());
    grid[size_t(height - 4) * size_t(width) + size_t(width - 5)] = line[0];

    RBFGrid_FillGaps(grid.get(), width, height);
    // The cv::Mat header only wraps the grid memory, which stays alive until the conversion has
    // written out.
    cv::Mat(height, width, CV_64F, grid.get()).convertTo(out, CV_16U, scale, 0.0);
    return true;
}

template class RBFInterp<double, MQI<double>>;

// ---- Shape choice ----

void RBFSamples_Split(const RBFSampleMap& samples, RBFSampleMap& training, RBFSampleMap& test)
{
    training.clear();
    test.clear();
    // The constant seed makes the split, and so the chosen shape, repeatable for the same samples.
    std::mt19937 generator(20240611u);
    for (const auto& sample : samples) {
        const unsigned r = unsigned(generator() >> 17);  // 0..32767
        // 0.75 x 32767 is 24575.25, so draws 0 to 24575 go to training: 24576 of the 32768
        // possible values.
        if (float(r) / 32767.0f < 0.75f)
            training.insert(sample);
        else
            test.insert(sample);
    }
}

// Smaller shapes mean wider, flatter kernels. The result of Fit is not examined here; a candidate
// is judged by its test error alone. With an empty test set every error is 0, the first candidate
// 1/3 wins and the result is 1.
double RBFShape_Search(const RBFSampleMap& training, const RBFSampleMap& test)
{
    RBFInterpolator scratch;
    double c = 1.0, bestError = 1e10, bestShape = 1.0;
    for (int n = 0; n < 20; ++n) {
        c /= 3.0;
        scratch.shape = c;
        try {
            scratch.Fit(training);
        } catch (const std::exception&) {
            // Multiplying by 3 undoes the last division, and the value replaces the best one found
            // so far. With an empty training set the first fit already throws at c = 1/3, so
            // bestShape becomes 1 and the result 3.
            bestShape = 3.0 * c;
            break;
        }
        double error = 0.0;
        for (const auto& sample : test) {
            const double e = std::abs(sample.second - scratch.Value(training, sample.first.first, sample.first.second));
            // A NaN error counts as the worst.
            error = std::isnan(e) ? HUGE_VAL : std::max(error, e);
        }
        // The strict comparison keeps the earlier, larger shape on a tie; an infinite error can
        // never win.
        if (error < bestError) {
            bestError = error;
            bestShape = c;
        }
    }
    return 3.0 * bestShape;
}

bool InterpolationRBFMain(cv::Mat& out, const std::vector<RBFSampleMap>& sampleSets, int validationPlane,
                          cv::Size size, double scale, double* chosenShape)
{
    if (validationPlane < 0 || validationPlane >= int(sampleSets.size()))
        return false;
    if (size.width < 5 || size.height < 5)
        return false;
    RBFSampleMap training, test;
    RBFSamples_Split(sampleSets[size_t(validationPlane)], training, test);
    const double shape = RBFShape_Search(training, test);
    if (chosenShape)
        *chosenShape = shape;

    std::vector<cv::Mat> planes;
    planes.reserve(sampleSets.size());
    // The split served only to choose the shape; the final fits use the complete sets. Fit throws
    // for an empty set, and that exception passes on to the caller. Planes are collected locally
    // so that a failure leaves out as it was.
    for (const RBFSampleMap& set : sampleSets) {
        RBFInterpolator interpolator;
        interpolator.shape = shape;
        if (!interpolator.Fit(set))
            return false;
        cv::Mat plane;
        if (!interpolator.InterpolateGrid_Parallel(set, plane, size, 2, scale))
            return false;
        planes.push_back(plane);
    }
    if (planes.size() == 1)
        out = planes[0].clone();
    else
        cv::merge(planes, out);
    return true;
}

// ---- Gap filling ----

void RBFGrid_FillBlock(double* grid, int width, int lastRow, int lastCol)
{
    const int r0 = lastRow - 4, c0 = lastCol - 4;
    auto at = [grid, width](int r, int c) -> double& { return grid[size_t(r) * size_t(width) + size_t(c)]; };
    auto horizontal = [&](int r) { RBF_Midpoints(at(r, c0), at(r, c0 + 2), at(r, c0 + 4), at(r, c0 + 1), at(r, c0 + 3)); };
    horizontal(r0);
    // Columns come before rows: this step gives the odd rows their values at c0, c0 + 2 and c0 +
    // 4, which the row pass below needs as its three support points.
    for (int c = c0; c <= c0 + 4; c += 2)
        RBF_Midpoints(at(r0, c), at(r0 + 2, c), at(r0 + 4, c), at(r0 + 1, c), at(r0 + 3, c));
    for (int r = r0; r <= r0 + 3; ++r)
        horizontal(r);
}

void RBFGrid_FillGaps(double* grid, int width, int height)
{
    if (!grid || width < 5 || height < 5)
        return;
    // Neighbouring blocks share an edge: the odd columns of a block's last row are filled by the
    // block below, as its top row. Width 10 gives blocks at columns 0 and 4.
    for (int c0 = 0; c0 + 4 <= width - 1; c0 += 4)
        for (int r0 = 0; r0 + 4 <= height - 1; r0 += 4)
            RBFGrid_FillBlock(grid, width, r0 + 4, c0 + 4);
    // Must follow the interior blocks, since it reads column width - 5, which can be odd. With
    // width 8 it reads column 3 from an interior block and columns 5 and 7 from the exact ones.
    for (int r0 = 0; r0 + 4 <= height - 1; r0 += 4)
        RBFGrid_FillBlock(grid, width, r0 + 4, width - 1);
    for (int c0 = 0; c0 + 4 <= width - 1; c0 += 4)
        RBFGrid_FillBlock(grid, width, height - 1, c0 + 4);
}

} // namespace Calculate
