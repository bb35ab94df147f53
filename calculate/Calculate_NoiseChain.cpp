/*
 * Converts dialog positions to filter values and runs the chain: an optional median, then one of
 * two noise-reduction calls that take the same arguments. Each stage writes to a local image, and
 * the caller's output is assigned only at the end.
 */
#include "calculate/Calculate_NoiseChain.h"

#include <cmath>

#include "calculate/Calculate_Noise.h"

bool NoiseChainValues::IsNeutral() const
{
    return median <= 1 && prefilterSigma == 0.0 && noiseLevel == 0.0 && offset == 0 && gain == 1.0 &&
           colour == 0.0 && sharpenStrength == 0.0;
}

namespace Calculate {

double NoiseChain_PrefilterSigma(int position)
{
    // Sigma jumps from 0 at position 0 to 0.4 at position 1.
    return position > 0 ? position / 10.0 + 0.3 : 0.0;
}

double NoiseChain_SharpenStrength(int position)
{
    const double s = position / 25.0;
    return s * s * 25.0;
}

double NoiseChain_RadiusFactor(int button)
{
    static const double factors[8] = {0.5, 0.75, 1.1, 1.5, 2.1, 3.0, 4.2, 6.0};
    return button >= 1 && button <= 8 ? factors[button - 1] : 1.0;
}

double NoiseChain_Gain(double gain)
{
    // A gain of 1.005 becomes exactly 1.0, which the exact comparison in IsNeutral needs.
    return std::fabs(gain - 1.0) <= 0.01 ? 1.0 : gain;
}

bool NoiseChain_Apply(const cv::Mat& source, cv::Mat& out, const NoiseChainValues& v, bool threaded)
{
    if (source.empty())
        return false;
    cv::Mat input = source;
    if (v.median > 1) {
        // input shares its pixels with source, so the median gets an image of its own.
        cv::Mat filtered;
        // A failed median leaves the source as it is.
        if (NoisePrefilter_Median(source, filtered, v.median))
            input = filtered;
    }
    cv::Mat result;
    const bool ok = threaded ? ReduceNoise(input, result, v.prefilterSigma, v.noiseLevel, v.noiseMode, -v.offset,
                                           v.gain, v.colour, v.colour, v.sharpenStrength, v.sharpenRadius)
                             : ReduceNoise_2(input, result, v.prefilterSigma, v.noiseLevel, v.noiseMode, -v.offset,
                                             v.gain, v.colour, v.colour, v.sharpenStrength, v.sharpenRadius);
    if (!ok || result.empty())
        return false;
    out = result;
    return true;
}

} // namespace Calculate
