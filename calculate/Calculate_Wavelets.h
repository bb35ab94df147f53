#pragma once
#include <opencv2/core.hpp>

// Task record of one strip of the one-channel wavelet driver.
struct WaveletsParamsMono_V2 {
    cv::Mat image;              // strip view, read only
    cv::Mat* result = nullptr;  // written by the task
    int amountFine = 0;
    int amountLarge = 0;
    int amountNoise = 0;
    double sizeFine = 1.0;
    double sizeLarge = 4.0;
    int noiseMode = 1;
};

// Task record of one strip of the colour wavelet driver: the fields above, then the colour values.
struct WaveletsParams_V2 : WaveletsParamsMono_V2 {
    double saturationA = 0.0;   // a* of Lab times saturationA / 25 + 1
    double saturationB = 0.0;
    double offsetR = 0.0, offsetG = 0.0, offsetB = 0.0;
    double gainR = 1.0, gainG = 1.0, gainB = 1.0;
    double gammaR = 1.0, gammaG = 1.0, gammaB = 1.0;
    double shiftRedX = 0.0, shiftRedY = 0.0;
    double shiftBlueX = 0.0, shiftBlueY = 0.0;
    double colorNoiseSigma = 0.0; // a* and b* blurred only above 0.4
};

namespace Calculate {

// Wavelet sharpening with a fine and a large Gaussian layer and an optional noise step
// (noiseMode 1 Gaussian, 2 and others edge-preserving mode 1, 3 edge-preserving mode 2).
// Any depth but 8-bit, 1 or 3 channels; out is left as it was for an empty or 8-bit image.
// An out of the image's size and type is written in place (it may be a view).
void WaveletsMono_V2(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                     double sizeFine, double sizeLarge, int noiseMode);

// Runs WaveletsMono_V2 on the record's strip into *result.
void WaveletsMono_V2_Task(WaveletsParamsMono_V2& params);

// The two weighted Gaussian layers (fine 0.6, large 0.1 per unit of amount), saturated in
// the source depth. Both amounts 0 copy src; an 8-bit src leaves out as it was.
void Wavelets_TwoLayers(const cv::Mat& src, cv::Mat& out, int amountFine, int amountLarge, double sizeFine,
                        double sizeLarge);

// Edge-preserving smoothing (bilateral, optionally after a small Gaussian).
// 16-bit images are filtered as float /257; other depths unconverted. n <= 0 copies src.
// Modes 1..3; another mode leaves out untouched. False only for an empty src.
bool EdgePreservingDenoise(const cv::Mat& src, cv::Mat& out, int n, int mode, bool finalBlur);

// Bilateral filter with colour and space sigma equal; 16-bit filtered as float /257,
// 8-bit as float unscaled. Sigma 0 copies. False for an empty src or another depth.
bool BilateralFilter_Scaled(const cv::Mat& src, cv::Mat& out, int diameter, int sigma);
// The same, as the sharpening step calls it.
bool Bilateral_Apply(const cv::Mat& image, cv::Mat& out, int diameter, int sigma);

// WaveletsMono_V2 with the sigmas taken from a table (tables 0, 1, 2; another number is 1;
// indices outside 2..8 are 1).
void WaveletsMono_Indexed(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                          int fineIndex, int largeIndex, int noiseMode, int table);

// The same operations tile by tile on the 8 tiles of RectanglesDividedBy8 (pixel limit
// 20,000,000, margin 75), one at a time; one call on the whole image when it is not split.
void WaveletsMono_V2_Tiled(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                           double sizeFine, double sizeLarge, int noiseMode);
void WaveletsMono_Indexed_Tiled(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge,
                                int amountNoise, int fineIndex, int largeIndex, int noiseMode, int table);
bool EdgePreservingDenoise_Tiled(const cv::Mat& src, cv::Mat& out, int n, int mode, bool finalBlur);

// Colour wavelets of a three-channel image: red and blue shifted, offset, gain and gamma per
// channel, the two layers, then (with saturation or colour-noise smoothing) the Lab step. Neutral
// colour values give WaveletsMono_V2. 8-bit images go through a 16-bit copy; out keeps the
// input's depth. out is left as it was for an empty image or one without three channels.
void Wavelets_V2(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                 double sizeFine, double sizeLarge, int noiseMode, double saturationA, double saturationB,
                 double offsetR, double offsetG, double offsetB, double gainR, double gainG, double gainB,
                 double gammaR, double gammaG, double gammaB, double shiftRedX, double shiftRedY,
                 double shiftBlueX, double shiftBlueY, double colorNoiseSigma);

// Runs Wavelets_V2 on the record's strip into *result.
void Wavelets_V2_Task(WaveletsParams_V2& params);

// Each plane of a three-channel image becomes (plane + offset) * gain, rounded and saturated,
// then gets its gamma (blue, green, red). All neutral copies. False for an empty image or
// another channel count.
bool ColorBalance_OffsetGainGamma(const cv::Mat& image, cv::Mat& out, double offsetR, double offsetG,
                                  double offsetB, double gainR, double gainG, double gainB, double gammaR,
                                  double gammaG, double gammaB);

// Wavelets_V2 on the 8 tiles of RectanglesDividedBy8 (20,000,000, margin 75) one after the other;
// one call on the whole image when it is not split.
void Wavelets_V2_Tiled8(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                        double sizeFine, double sizeLarge, int noiseMode, double saturationA, double saturationB,
                        double offsetR, double offsetG, double offsetB, double gainR, double gainG, double gainB,
                        double gammaR, double gammaG, double gammaB, double shiftRedX, double shiftRedY,
                        double shiftBlueX, double shiftBlueY, double colorNoiseSigma);

} // namespace Calculate
