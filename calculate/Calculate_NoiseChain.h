#pragma once
#include <opencv2/core.hpp>

// The working values of the noise-reduction dialog's chain, converted from
// its controls or its parameter file (see the conversions below). Defaults
// are neutral: the chain changes nothing.
struct NoiseChainValues {
    // Median prefilter position (NoisePrefilter_Median); 1 or less is off.
    int median = 1;
    // Gaussian prefilter sigma; 0 is off.
    double prefilterSigma = 0.0;
    double noiseLevel = 0.0;
    int noiseMode = 1;
    // The shadows offset as the user sets it; the chain subtracts it.
    int offset = 0;
    double gain = 1.0;
    // Colour-noise size, used for both chroma planes.
    double colour = 0.0;
    double sharpenStrength = 0.0;
    double sharpenRadius = 1.0;

    // Nothing would change the image (the mode and the radius do not count;
    // exact comparisons).
    bool IsNeutral() const;
};

namespace Calculate {

// Gaussian prefilter sigma for slider position p: p / 10 + 0.3 above 0, else 0 (off).
double NoiseChain_PrefilterSigma(int position);
// Sharpen strength for slider position s: (s / 25)^2 x 25 (10 gives 4, 30 gives 36).
double NoiseChain_SharpenStrength(int position);
// Sharpen radius factor of the size button n (1 to 8): 0.5, 0.75, 1.1, 1.5, 2.1, 3.0, 4.2,
// 6.0; any other n gives 1.0.
double NoiseChain_RadiusFactor(int button);
// The gain passed on: exactly 1.0 within 0.01 of 1 (double precision), else the gain.
double NoiseChain_Gain(double gain);

// The chain on source (8 or 16 bits, 1 or 3 channels): the median prefilter, then
// ReduceNoise (threaded: the tile driver, for a whole image) or ReduceNoise_2 (one pass,
// for a region) with the offset negated and the colour size for both planes. out is
// untouched unless it returns true.
bool NoiseChain_Apply(const cv::Mat& source, cv::Mat& out, const NoiseChainValues& values, bool threaded);

} // namespace Calculate
