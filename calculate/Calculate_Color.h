#pragma once
#include <opencv2/core.hpp>
#include <vector>

// Tone and colour primitives. M is the full scale: 255 for 8-bit images, 65535 otherwise.
// Unless noted, an empty image is refused (false, dst untouched).
namespace Calculate {

// dst = (src - black) * M / (white - black), rounded and saturated; a zero image when the
// two levels differ by less than 0.0001 (white below black gives black).
bool StretchBlackWhite(const cv::Mat& src, cv::Mat& dst, double black, double white);

// 8 or 16 bits: dst = (src - black) * M / max(1, white - black); a copy when black >= white.
bool Levels_BlackWhite(const cv::Mat& src, cv::Mat& dst, int black, int white);

// Levels measured inside a margin (rows / 120 + 2 and columns / 120 + 2, none for 30 or
// fewer) and applied by Levels_BlackWhite; dst shares src when they are already 0 and M.
void AutoLevels_Inner(const cv::Mat& src, cv::Mat& dst);

// Gamma table: 256 (eightBits) or 65536 entries, entry i = trunc(M * (i / M)^(1/gamma)).
// A gamma below 0.001 builds nothing and returns false.
bool GammaLUT_Build(cv::Mat& table, double gamma, bool eightBits);

// 8 or 16 bits, any channel count: dst = M * (src / M)^(1/gamma) through a table.
// dst gets src's size and type first; false for another depth or a gamma below 0.001.
bool Gamma_ApplyLUT(const cv::Mat& src, cv::Mat& dst, double gamma);

// A 65536-entry CV_16U table applied to a 16-bit image of one or three channels.
bool ApplyLUT16(const cv::Mat& src, cv::Mat& dst, const cv::Mat& table);

// Histogram equalisation in place of a one-channel 8- or 16-bit image; a constant image
// is left as it is.
bool EqualizeHistogram_OneChannel(cv::Mat& image);

// CLAHE (8 x 8 tiles) on 8- or 16-bit, one or three channels (the Y plane of colour
// images); 16-bit input is equalised on 256 levels.
bool EqualizeHistogramCLAHE(const cv::Mat& src, cv::Mat& dst, int clipLimit);

// Scales so that the mean (largest channel mean for colour) becomes level per cent of M.
// False for level 0, a mean under 5 % of M, or types other than 8/16-bit with 1 or 3 channels.
bool FlatField_Normalize(const cv::Mat& src, cv::Mat& dst, unsigned short level);

// Negative in place: image = M - image in every channel.
void InvertImage(cv::Mat& image);

// Depth by factor 257 (rounded down-conversion), channels by grey conversion.
bool ConvertImageType_withScale(const cv::Mat& src, cv::Mat& dst, int targetType);

// An 8-bit image to 16 bits holding 10, 12, 14 or 16 significant bits (x 4, 16, 64, 257),
// or, with bits 8, a 16-bit image to 8 bits (x 1/257 rounded). Channels kept. False, dst
// untouched, for other bit counts or a source of the wrong depth.
bool ConvertDepth_Bits(const cv::Mat& src, cv::Mat& dst, int bits);

// The OpenCV colour map of a false-colour model 0..9 (jet for any other value).
int FalseColors_MapOf(int model);
// An 8-bit image (one or three channels; three are taken as grey levels) through the
// model's colour map into an 8-bit colour image. False, dst untouched, for other input.
bool FalseColors_Apply(const cv::Mat& src, cv::Mat& dst, int model);

// 8 or 16 bits: each pixel repeated xFactor times across and yFactor times down (1..25).
bool DuplicatePixels(const cv::Mat& src, int xFactor, int yFactor, cv::Mat& dst);

// Constant grey border (grey 0..255, times 257 for 16-bit images).
void AddTextFrame_Border(const cv::Mat& src, cv::Mat& dst, int top, int bottom, int left, int right, int grey);

// The 8-bit feathered mask of the clone stamp's patch; empty for an empty size.
cv::Mat CloneStamp_Patch(cv::Size patch, bool round, int softness);

// Three-channel images only: float planes (scaled to 0..1 first) of L*a*b*, HLS or HSV.
// L*a*b* (Lab_FromBGR) takes 8- or 16-bit samples only.
bool ColorSpace_Split(const cv::Mat& src, cv::Mat planes[3]);
bool ColorSpace_SplitHLS(const cv::Mat& src, cv::Mat planes[3]);
bool ColorSpace_SplitHSV(const cv::Mat& src, cv::Mat planes[3]);

// Three-channel images only, converted in their own depth.
bool BGRToYCrCb(const cv::Mat& src, cv::Mat& dst);
bool YCrCbToBGR(const cv::Mat& src, cv::Mat& dst);

// Merges exactly three one-channel planes of equal size and type, in the given order.
bool SwapRGBChannels(const std::vector<cv::Mat>& planes, cv::Mat& dst);

// Channel 0..2 of a three-channel image as a one-channel image of the same depth.
bool ExtractChannel(const cv::Mat& src, cv::Mat& dst, int channel);
// The three planes of a three-channel image.
bool SplitThreeChannels(const cv::Mat& src, std::vector<cv::Mat>& planes);

// 16-bit table with n levels: entry i = n * (i / n)^(1/gamma) below n, n above.
bool GammaLUT_BuildLevels(cv::Mat& table, double gamma, int n);
// Two complementary 16-bit tables i * g(i) and i * (1 - g(i)), g(i) = gain * (i / 65535)^(1/gamma).
bool GammaLUT_BuildPair(cv::Mat& tableA, cv::Mat& tableB, double gamma, double gain);
// out = v * table[v] for a 65536-entry float table, 16-bit images of one or three channels.
bool ApplyGainLUT16(const cv::Mat& src, cv::Mat& dst, const cv::Mat& table);

// Multiplies by the outer product of two tanh windows (t from -pi to pi in steps of 2 pi / n):
// (tanh((t + width / 2) / softness) - tanh((t - width / 2) / softness)) / 2. Softness must be > 0.
bool TanhWindow_Multiply(const cv::Mat& src, cv::Mat& dst, double width, double softness);

// The exposure adjustment of the gain, offset and gamma panel: what its
// controls hand to the computation. 1, 0, 1 leave the image as it is.
struct GammaParams {
    double gain = 1.0;
    int offset = 0;
    double gamma = 1.0;
    bool IsNeutral() const { return offset == 0 && gain == 1.0 && gamma == 1.0; }
};

// 8 or 16 bits, any channel count: saturate(saturate(x + offset) * gain), then
// the gamma table. dst is a new image; false for another depth.
bool GainOffsetGamma_Apply(const cv::Mat& src, cv::Mat& dst, const GammaParams& params);

} // namespace Calculate
