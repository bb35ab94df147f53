#pragma once
#include <opencv2/core.hpp>
#include <vector>

// One of a fixed set of tone curves on a one-channel 8- or 16-bit image,
// through a look-up table sampled once per level. A curve is seven knots at
// the levels 0, 1/6, ..., 1 of the normalised range, joined by a cubic
// Hermite spline with Catmull-Rom tangents.
class ToneCurveLUT
{
public:
    // depth is the cv::Mat depth code: CV_8U or CV_16U build tables.
    ToneCurveLUT(int channels, int depth);
    ~ToneCurveLUT();

    // The preset's curve on input into *output (same size and type). Preset 6
    // copies. False, output untouched, for an empty input, more than one
    // channel, or an input this object was not built for (channels, depth).
    bool Apply_Preset(const cv::Mat& input, cv::Mat* output, int preset);
    // The seven knots := the preset's row.
    void Knots_SetPreset(int preset);
    // Fills table currentLut from the knots; nothing without seven knots or
    // for a depth other than 8 or 16 bits.
    void LUT_Build();
    // The curve of the current knots at x in 0..1.
    double Curve_Value(double x) const;
    // output := table[sample] x 256 (8 bits) or x 65536 (16 bits), rounded
    // and saturated. False, output untouched, when the table does not have
    // one entry per level or the input is not one-channel 8 or 16 bits.
    bool LUT_ApplyMono(const cv::Mat& input, const cv::Mat& table, cv::Mat* output) const;

    // A preset's knots; every value without a curve of its own (6, 13 to 16,
    // negative, above 18) is the identity.
    static std::vector<double> PresetKnots(int preset);
    // The spline through seven equally spaced knots at x (0..1), clamped to
    // 0..0.99999 (so that the top level x 256 still saturates to the top);
    // -1 for any other number of knots; 0 where x or the spline is NaN.
    // Callers with their own knot table (the curves dialog) use it directly.
    static double Curve_Value(const std::vector<double>& knots, double x);

    int channels = 1;
    int depth = CV_8U;
    std::vector<double> knots;
    // One table for one channel, four for three channels; each one row of
    // CV_32F values.
    std::vector<cv::Mat> luts;
    int currentLut = 0;
};
