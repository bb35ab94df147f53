#pragma once
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

namespace Calculate {

// Background samples of one colour plane: (x = column, y = row) -> value,
// ordered by x then y. A sample's index is its place in this order.
using RBFSampleMap = std::map<std::pair<std::int32_t, std::int32_t>, double>;

// Inverse multiquadric kernel phi(r) = 1 / sqrt(c r^2 + 1), taken here on the
// squared distance (exact for whole-pixel positions).
template <class T>
struct MQI {
    static T Phi(T squaredDistance, T shape) { return T(1) / std::sqrt(shape * squaredDistance + T(1)); }
};

// Radial-basis interpolant s(x, y) = sum_i weights[i] phi(|p_i - (x, y)|)
// through every sample (no polynomial term, no smoothing).
template <class T, class Kernel>
class RBFInterp
{
public:
    // One grid-evaluation task's share: its column range of the shared grid.
    struct SInterParams {
        const RBFSampleMap* samples = nullptr;
        std::int32_t firstCol = 0;
        std::int32_t endCol = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        double shape = 1.0;
        double* grid = nullptr;
        std::int32_t step = 2;
    };

    // N x 1 CV_64F, in map order; empty until the first fit.
    cv::Mat weights;
    double shape = 1.0;

    // Solves the weights for the current shape by LU. Throws for an empty
    // sample set; false when the solver reports a singular system or gives
    // non-finite weights (the weights are then what the solver left).
    bool Fit(const RBFSampleMap& samples);
    // s at (x, y) with the fitted weights; samples is the fitted map.
    T Value(const RBFSampleMap& samples, double x, double y) const;
    // One plane of width x height: the even rows and columns by eight pool
    // tasks, the last three rows and columns exactly, the rest by the
    // quadratic midpoint rule; out = round(s x scale) as CV_16U, clamped.
    // False (out untouched) for a grid under 5 x 5 or a step other than 2.
    bool InterpolateGrid_Parallel(const RBFSampleMap& samples, cv::Mat& out, cv::Size size, int step, double scale);
    // The task body: s at every even row and even column of its range.
    void InterpolateColumns(SInterParams params) const;
};

using RBFInterpolator = RBFInterp<double, MQI<double>>;

// The validation set split about three to one into training and test
// samples, one draw per sample from a generator seeded the same way at each
// call (the same samples always give the same split).
void RBFSamples_Split(const RBFSampleMap& samples, RBFSampleMap& training, RBFSampleMap& test);
// The shape search: candidates 1/3, 1/9, ... 3^-20 fitted on training and
// scored by the largest error on test (0 when test is empty); the first of
// equal errors wins; a fit that throws ends the search at the candidate
// before it. Returns the final shape: three times the best candidate.
double RBFShape_Search(const RBFSampleMap& training, const RBFSampleMap& test);

// Background surface through the samples, one CV_16U plane per sample set
// (merged in set order), size.width x size.height, values x scale. The shape
// is chosen on sampleSets[validationPlane] and used for every plane
// (reported in chosenShape when given). False, out untouched, for an invalid
// plane index, a size under 5 x 5 or a final fit the solver reports
// singular (or with non-finite weights).
bool InterpolationRBFMain(cv::Mat& out, const std::vector<RBFSampleMap>& sampleSets, int validationPlane,
                          cv::Size size, double scale, double* chosenShape = nullptr);

// Fills the points that the step-2 evaluation leaves out: the interior 5 x 5
// blocks, then the right strip and the bottom strip, in this order (later
// blocks overwrite earlier values). Needs every even-even point and the last
// three rows and columns filled, and the point (height - 4, width - 5).
void RBFGrid_FillGaps(double* grid, int width, int height);
// The midpoint rule on the 5 x 5 block whose bottom-right point is
// (lastRow, lastCol); row lastRow is read, not written.
void RBFGrid_FillBlock(double* grid, int width, int lastRow, int lastCol);

} // namespace Calculate
