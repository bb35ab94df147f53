#pragma once
#include <opencv2/core.hpp>

// The working values of the wavelets chain, already converted from the
// controls or the parameter file (see the conversions below). Defaults are
// neutral: the chain changes nothing.
struct WaveletsChainValues {
    // Levels: (sample + offset) x gain, then gamma.
    int offset = 0;
    double gain = 1.0;
    double gamma = 1.0;
    // Gaussian prefilter; 0 is off.
    double prefilterSigma = 0.0;
    // Wiener deconvolution with the model PSF: runs when wiener is set and
    // noiseFactor is at most 79 (80 is the slider's "no deconvolution" end).
    bool wiener = false;
    int noiseFactor = 80;
    int psfRadius = 5;
    // The wavelet layers; an amount of 0 is a layer off.
    int amountFine = 0;
    int amountLarge = 0;
    int amountNoise = 0;
    double sizeFine = 0.4;
    double sizeLarge = 3.0;
    int noiseMode = 1;
    // Colour values, used for three-channel images only, as Wavelets_V2
    // takes them (the saturation is passed twice, the shifts as given).
    double saturation = 0.0;
    double offsetR = 0.0, offsetG = 0.0, offsetB = 0.0;
    double gainR = 1.0, gainG = 1.0, gainB = 1.0;
    double gammaR = 1.0, gammaG = 1.0, gammaB = 1.0;
    double shiftRedX = 0.0, shiftRedY = 0.0;
    double shiftBlueX = 0.0, shiftBlueY = 0.0;
    double colorNoiseSigma = 0.0;
    // The region-of-interest factor ("RoiFactorX100" / 100) the threaded drivers split by.
    double regionFactor = 1.0;

    bool WienerRuns() const { return wiener && noiseFactor <= 79; }
    // Every colour value at its neutral value (exact comparisons).
    bool ColourIsNeutral() const;
    // Nothing would change the image: no layer, neutral levels, no
    // prefilter, the Wiener box off or the noise factor exactly 80, and a
    // neutral colour page.
    bool IsNeutral() const;
};

// What a run of the chain came to.
enum class WaveletsChainResult {
    Done,
    Refused,         // empty source, another depth than 8 or 16 bits, or a gamma below 0.001
    WienerFailed,    // Deconvolution_Wiener_Main (or its driver) refused the image
    WaveletsFailed,  // the wavelet driver refused the image
};

namespace Calculate {

// Conversions from the controls' positions to the chain's values.
// Fine-layer size for slider position n (0 to 35): 0.4 x 1.1^(n - 1), position 0 as 1.
double WaveletsChain_FineSize(int position);
// Large-layer size for position n (0 to 25): 3 x 1.08^(n - 1), position 0 as 1.
double WaveletsChain_LargeSize(int position);
// Gaussian prefilter sigma for position n: n / 10 + 0.4 above 0, else 0 (off).
double WaveletsChain_PrefilterSigma(int position);
// Colour-noise sigma for position c: c / 10 + 0.4 above 0, else 0 (off).
double WaveletsChain_ColorNoiseSigma(int position);
// Model-PSF radius for the PSF size p: p x 5 truncated toward zero (0.4 gives 2, 5.0 gives 25),
// held within +-1e6 (NaN gives 0).
int WaveletsChain_PsfRadius(double size);

// The chain on source (8 or 16 bits, 1 or 3 channels; 8-bit samples are
// taken x 257): levels, gamma, prefilter (reflect-101 border), Wiener with
// the model PSF (obstruction 30, unit sum), then the wavelet layers, with the
// colour values for three channels. out becomes a new 16-bit image of
// source's size and channels; it is untouched unless the result is Done.
// The threaded flags choose the thread-pool drivers (whole images) or the
// one-pass functions (a region).
WaveletsChainResult WaveletsChain_Apply(const cv::Mat& source, cv::Mat& out, const WaveletsChainValues& values,
                                        bool threadedWiener, bool threadedWavelets);

} // namespace Calculate
