/*
 * Maps a one-channel image through a tone curve by sampling the curve once per grey level and
 * looking each pixel up. Apply_Preset drives the whole path: it checks the input, loads the
 * preset's knots, builds the table from them and applies it. Knots, tables and currentLut are
 * state kept in the object, so LUT_Build uses whatever knots were set last and overwrites the
 * current table.
 */
#include "calculate/ToneCurveLUT.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kKnots = 7;

bool IsEmptyImage(const cv::Mat& image)
{
    return image.empty() || !image.data || image.total() == 0 || image.rows == 0 || image.cols == 0;
}

}  // namespace

ToneCurveLUT::ToneCurveLUT(int channels, int depth) : channels(channels), depth(depth)
{
    luts.resize(channels == 3 ? 4 : 1);
}

ToneCurveLUT::~ToneCurveLUT() = default;

std::vector<double> ToneCurveLUT::PresetKnots(int preset)
{
    switch (preset) {
    case 0: return {0, 0.31, 0.47, 0.54, 0.6, 0.73, 1.0};
    case 1: return {0, 0.29, 0.45, 0.5, 0.57, 0.71, 1.0};
    case 2: return {0, 0.26, 0.43, 0.5, 0.59, 0.74, 1.0};
    case 3: return {0, 0.24, 0.41, 0.5, 0.61, 0.77, 1.0};
    case 4: return {0, 0.22, 0.39, 0.5, 0.62, 0.8, 1.0};
    case 5: return {0, 0.19, 0.36, 0.5, 0.64, 0.81, 1.0};
    case 7: return {0, 0.14, 0.31, 0.5, 0.7, 0.88, 1.0};
    case 8: return {0, 0.11, 0.28, 0.5, 0.72, 0.89, 1.0};
    case 9: return {0, 0.08, 0.24, 0.5, 0.76, 0.92, 1.0};
    case 10: return {0, 0.05, 0.18, 0.5, 0.82, 0.95, 1.0};
    case 11: return {0, 0.03, 0.15, 0.5, 0.86, 0.98, 1.0};
    case 12: return {0, 0, 0.1, 0.5, 0.9, 0.98, 1.0};
    // The last knot above 1: the curve reaches the top before the input does.
    case 17:
    case 18: return {0, 0.03, 0.06, 0.11, 0.25, 0.5, 1.1};
    default: return {0, 1.0 / 6, 1.0 / 3, 1.0 / 2, 2.0 / 3, 5.0 / 6, 1.0};
    }
}

void ToneCurveLUT::Knots_SetPreset(int preset)
{
    knots = PresetKnots(preset);
}

double ToneCurveLUT::Curve_Value(const std::vector<double>& p, double x)
{
    if (p.size() != kKnots)
        return -1.0;
    // NaN (of x or of a knot) is the bottom: the tables make levels of it.
    if (std::isnan(x))
        return 0.0;
    // Outside 0..1 the end segments go on (far enough that the clamp decides,
    // not so far that the cubic overflows).
    const double at = 6.0 * std::min(std::max(x, -1e6), 1e6);
    // Segment a and the place t within it: x = 0.25 gives at = 1.5, so a = 1 and t = 0.5. Below 0
    // the segment stays 0 and t is negative; from x = 1 on, a is the last knot.
    const int a = at <= 0.0 ? 0 : at >= 6.0 ? 6 : static_cast<int>(at);
    const double t = at - a;
    const double P = p[size_t(a)];
    const double Q = p[size_t(std::min(a + 1, 6))];
    const double D = Q - P;
    // Inner tangents are half the difference of the two neighbouring knots; where a neighbour is
    // missing, the segment's own rise D stands in. With the identity knots at x = 0.25, m0, m1 and
    // D are all 1/6, the square and cubic terms cancel and y is 0.25.
    const double m0 = a >= 1 ? (Q - p[size_t(a - 1)]) / 2.0 : D;
    const double m1 = a <= 4 ? (p[size_t(a + 2)] - P) / 2.0 : D;
    const double y = P + m0 * t + (3.0 * D - 2.0 * m0 - m1) * t * t + (2.0 * (P - Q) + m0 + m1) * t * t * t;
    if (!(y > 0.0))
        return 0.0;
    return std::min(y, 0.99999);
}

double ToneCurveLUT::Curve_Value(double x) const
{
    return Curve_Value(knots, x);
}

// When it returns early, the former table stays in place.
void ToneCurveLUT::LUT_Build()
{
    if (knots.size() != kKnots || (depth != CV_8U && depth != CV_16U))
        return;
    const int levels = depth == CV_8U ? 256 : 65536;
    cv::Mat table(1, levels, CV_32F);
    float* entry = table.ptr<float>(0);
    // i / levels is exact in single precision for these level counts.
    const float step = 1.0f / float(levels);
    // Level i samples the curve at i / levels, the inverse of the scaling in LUT_ApplyMono: on the
    // identity, 8-bit level 128 is stored as 0.5 and comes back as 128.
    for (int i = 0; i < levels; ++i)
        entry[i] = static_cast<float>(Curve_Value(double(float(i) * step)));
    luts[size_t(currentLut)] = table;
}

bool ToneCurveLUT::LUT_ApplyMono(const cv::Mat& input, const cv::Mat& table, cv::Mat* output) const
{
    if (!output || input.channels() != 1 || table.type() != CV_32F || table.rows != 1)
        return false;
    if (input.depth() == CV_8U) {
        if (table.cols != 256)
            return false;
        cv::Mat values;
        cv::LUT(input, table, values);
        values.convertTo(*output, CV_8U, 256.0);
        return true;
    }
    if (input.depth() == CV_16U) {
        if (table.cols != 65536)
            return false;
        const float* entry = table.ptr<float>(0);
        // A separate result lets input and output be the same image.
        cv::Mat result(input.size(), CV_16UC1);
        for (int r = 0; r < input.rows; ++r) {
            const ushort* in = input.ptr<ushort>(r);
            ushort* out = result.ptr<ushort>(r);
            for (int c = 0; c < input.cols; ++c)
                out[c] = cv::saturate_cast<ushort>(entry[in[c]] * 65536.0f);
        }
        *output = result;
        return true;
    }
    return false;
}

bool ToneCurveLUT::Apply_Preset(const cv::Mat& input, cv::Mat* output, int preset)
{
    if (!output || IsEmptyImage(input))
        return false;
    if (input.channels() > 1 || channels != 1 || input.depth() != depth)
        return false;
    // The copy comes after the checks, so a wrong depth is refused here too; clone keeps the
    // output from sharing pixels with the input.
    if (preset == 6) {
        *output = input.clone();
        return true;
    }
    Knots_SetPreset(preset);
    LUT_Build();
    // A refused look-up leaves the output as it was and says so.
    return LUT_ApplyMono(input, luts[size_t(currentLut)], output);
}
