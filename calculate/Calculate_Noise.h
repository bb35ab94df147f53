#pragma once
#include <opencv2/core.hpp>

// Task record of one tile of the noise reduction: the tile (a view of the input), where its
// result goes, and the nine settings of ReduceNoise_2 in their argument order.
struct NoiseParams {
    cv::Mat tile;
    cv::Mat* result = nullptr;
    double prefilterSigma = 0.0;
    double noiseLevel = 0.0;
    int noiseMode = 1;
    int offset = 0;
    double gain = 1.0;
    double colorSizeA = 0.0;
    double colorSizeB = 0.0;
    double sharpenStrength = 0.0;
    double sharpenRadius = 1.0;
};

namespace Calculate {

// Median prefilter by slider position: 2 = 0.7 M3 + 0.3 src, 3 = M3, 4 = (M5 + M3) / 2,
// 5 = M5, 6 = M5(M3); other positions copy src. Any channel count. False for an empty src.
bool NoisePrefilter_Median(const cv::Mat& src, cv::Mat& out, int mode);

// Impulse-noise filter of a one-channel 8- or 16-bit image: a pixel more than threshold
// above, or more than half the threshold below, the median (or mean) of its size x size
// window (3 or 5, kept inside the image) is replaced by that reference. False, out
// untouched, for other input or an image smaller than the window.
bool CleanBadPixelsMonochrome(const cv::Mat& src, cv::Mat& out, int threshold, int size, bool useMedian);

// Median of a one-channel window (the upper middle sample for an even count); 0 for an
// empty or multi-channel window.
double Window_Median(const cv::Mat& window);

// cv::medianBlur on an 8-bit image with the aperture capped at 35. False for an empty src,
// an even or non-positive ksize, or another depth.
bool MedianBlur_Capped(const cv::Mat& src, cv::Mat& out, int ksize);

// Noise chain of one 8- or 16-bit image of one or three channels, in this order: a* / b*
// blur (colour images, sizes truncated, above 0), Gaussian prefilter (sigma above 0.3),
// offset (saturated), gain (exactly 1 = none), unsharp sharpening, and edge-preserving
// denoising at the truncated level (level exactly 0 = none). All neutral copies the image.
bool ReduceNoise_2(const cv::Mat& src, cv::Mat& out, double prefilterSigma, double noiseLevel, int noiseMode,
                   int offset, double gain, double colorSizeA, double colorSizeB, double sharpenStrength,
                   double sharpenRadius);

// ReduceNoise_2 on the record's tile into *result.
bool ReduceNoise_Task(NoiseParams& params);

// ReduceNoise_2 over the image: in one pass when the region-of-interest rule (twice the
// factor) allows it or the image does not split, else as 8 tiles (margin 75) on the thread
// pool, four at a time (two above 120,000,000 pixels). False above 170,000,000 pixels or when
// a tile fails.
bool ReduceNoise(const cv::Mat& src, cv::Mat& out, double prefilterSigma, double noiseLevel, int noiseMode,
                 int offset, double gain, double colorSizeA, double colorSizeB, double sharpenStrength,
                 double sharpenRadius);

// Colour images: a* and b* each blurred with a square Gaussian of side 6 x size - 1 (size
// above 0; otherwise that plane is kept). Both sizes 0 or less copy.
bool ColorNoiseFilter_ApplyGaussianAB(const cv::Mat& src, cv::Mat& out, int sizeA, int sizeB);

// Both chroma planes with one size; a size of 0 or above 12 copies.
bool ColorNoiseFilter_ApplyGaussian(const cv::Mat& src, cv::Mat& out, unsigned size);
// The same over 8 tiles, one after another, for images of 20,000,000 pixels or more.
bool ColorNoiseFilter_ApplyGaussian_Main(const cv::Mat& src, cv::Mat& out, unsigned size);

// Fills an 8- or 16-bit matrix with normal noise (mean and deviation x 256 for 16 bits).
// Monochrome on a colour matrix: only the lightness is replaced (L from mean / 2.56,
// deviation / 2.56), so the noise keeps the matrix's colour. False for an empty matrix.
bool CreateNoiseMat(cv::Mat& mat, double mean, double deviation, bool monochrome);

// out = src + normal noise of CreateNoiseMat, saturated, in src's type. The noise starts
// from zero each time, so monochrome noise on a colour image stays colourless. False,
// out untouched, for an image CreateNoiseMat refuses.
bool AddNoise_Apply(const cv::Mat& src, cv::Mat& out, double mean, double deviation, bool monochrome);

// CleanBadPixelsMonochrome over a one-channel image: one pass when the region-of-interest
// rule allows it or the image does not split, else 8 tiles (margin 75) as pool tasks at once.
// Mode non-zero: median; 0: mean. False for a window other than 3 or 5 or a failed tile.
bool CleanBadPixelsMonochrome_Parallel(const cv::Mat& src, cv::Mat& out, int threshold, int window, int mode);

// Colour images: the flagged planes, blue, green then red, through
// CleanBadPixelsMonochrome_Parallel; no flag copies. False when a plane fails.
bool CleanBadPixelsRGB(const cv::Mat& src, cv::Mat& out, int threshold, int window, bool red, bool green,
                       bool blue, int mode);

} // namespace Calculate
