/*
 * Sharpens images by adding back weighted differences from Gaussian blurs, with optional noise
 * smoothing, colour balance, channel shifts and Lab saturation. WaveletsMono_V2 is the core: it
 * pads the image, runs Wavelets_TwoLayers, smooths noise and crops. Wavelets_V2 wraps that core
 * with the colour steps, shifting and balancing before it and working in Lab after it. The indexed
 * versions look up the sigmas, the task versions unpack a record, and the tiled versions run the
 * same operation through RunOnEightTiles and hand over the joined image only on success.
 */
#include "calculate/Calculate_Wavelets.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Tiles.h"

#include <functional>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace Calculate {

namespace {

constexpr int kBorder = 4;
constexpr double kTilePixelLimit = 20000000.0;
constexpr int kTileMargin = 75;

void Gauss(const cv::Mat& src, cv::Mat& dst, double sigma)
{
    // The zero kernel size lets OpenCV derive it from sigma. Callers here also pass the same Mat
    // as source and destination, which GaussianBlur allows.
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_DEFAULT);
}

// src.convertTo(dst, depth, alpha) in bands of rows on OpenCV's threads: the same samples,
// written by several cores (a lone conversion of a large image is bound to one).
void ConvertInBands(const cv::Mat& src, cv::Mat& dst, int depth, double alpha)
{
    // As convertTo, dst is made (or kept) at src's size, and src may be dst itself.
    const cv::Mat from = src;
    // The extra header from keeps the source pixels alive if src is dst and create allocates a new
    // buffer. The buffer must exist before the loop, because the threads only fill row ranges of
    // it.
    dst.create(from.size(), CV_MAKETYPE(depth, from.channels()));
    cv::parallel_for_(cv::Range(0, from.rows), [&](const cv::Range& rows) {
        cv::Mat band = dst.rowRange(rows);
        // The band already has the target size and type, so convertTo writes into dst instead of
        // allocating; the bands do not overlap, so no locking is needed.
        from.rowRange(rows).convertTo(band, depth, alpha);
    });
}

// out = src * (1 + w) - G(src, sigma) * w, saturated in the source depth.
void AddLayer(const cv::Mat& src, cv::Mat& out, double w, double sigma)
{
    cv::Mat blurred;
    Gauss(src, blurred, sigma);
    // Equal to src + w * (src - blurred). With a sample of 1000, a blur of 900 and w = 0.6 this is
    // 1600 - 540 = 1060, so the difference of 100 is boosted by 60.
    cv::addWeighted(src, 1.0 + w, blurred, -w, 0.0, out);
}

// Returns false when the op left a tile's output empty; out is then left as it was.
bool RunOnEightTiles(const cv::Mat& image, cv::Mat& out, const std::function<void(const cv::Mat&, cv::Mat&)>& op)
{
    return EightTiles_RunSequential(
        image, out,
        [&op](const cv::Mat& tile, cv::Mat& result) {
            // An op that refuses its tile leaves result empty, and that emptiness is the only
            // failure signal passed on to the tile runner.
            op(tile, result);
            return !result.empty();
        },
        kTilePixelLimit, kTileMargin);
}

double IndexedSigma(int table, bool fine, int index)
{
    static const double kFine[3][8] = {{0.4, 0.5, 0.65, 0.8, 0.95, 1.05, 1.25, 1.45},
                                       {0.85, 1.0, 1.2, 1.4, 1.6, 1.75, 2.0, 2.25},
                                       {1.7, 2.0, 2.3, 2.6, 3.0, 3.4, 3.9, 4.5}};
    static const double kLarge[3][8] = {{2.2, 2.7, 3.3, 4.2, 6.0, 8.2, 10.2, 12.0},
                                        {2.6, 3.6, 4.8, 6.2, 8.2, 10.2, 12.2, 14.2},
                                        {5.3, 6.5, 8.3, 10.5, 12.8, 15.0, 17.5, 20.5}};
    const int t = (table == 0 || table == 2) ? table : 1;
    // Indices count from 1, and anything outside 2 to 8 takes the first entry. Table 2, fine,
    // index 3 reads 2.3; index 9 in the same row reads 1.7.
    const int i = (index >= 2 && index <= 8) ? index - 1 : 0;
    return fine ? kFine[t][i] : kLarge[t][i];
}

} // namespace

void Wavelets_TwoLayers(const cv::Mat& src, cv::Mat& out, int amountFine, int amountLarge, double sizeFine,
                        double sizeLarge)
{
    if (src.depth() == CV_8U)
        return;
    if (amountFine == 0 && amountLarge == 0) {
        out = src.clone();
        return;
    }
    // A layer of amount 0 would have weight 0 and return its input, so skipping it saves a blur.
    if (amountLarge == 0) {
        AddLayer(src, out, 0.6 * amountFine, sizeFine);
        return;
    }
    if (amountFine == 0) {
        AddLayer(src, out, 0.1 * amountLarge, sizeLarge);
        return;
    }
    cv::Mat t;
    // The large layer runs first and the fine layer sharpens its result, so the two are not simply
    // summed. Amounts of 10 give weights of 1.0 for the large layer and 6.0 for the fine one. Each
    // pass saturates on its own, so swapping them can change clipped samples.
    AddLayer(src, t, 0.1 * amountLarge, sizeLarge);
    AddLayer(t, out, 0.6 * amountFine, sizeFine);
}

void WaveletsMono_V2(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                     double sizeFine, double sizeLarge, int noiseMode)
{
    if (image.empty() || image.depth() == CV_8U)
        return;
    cv::Mat b, layers;
    // The replicated rim moves the filters' own border handling four pixels away from the image
    // edge; the crop at the end must use the same kBorder.
    cv::copyMakeBorder(image, b, kBorder, kBorder, kBorder, kBorder, cv::BORDER_REPLICATE);
    Wavelets_TwoLayers(b, layers, amountFine, amountLarge, sizeFine, sizeLarge);
    // The padded copy is no longer needed, as layers has its own buffer even when both amounts are
    // 0; freeing it lowers the memory peak of the noise step.
    b.release();

    // Noise is smoothed after sharpening, so it also acts on the noise that the layers amplified.
    // In mode 1 an amount of 14 gives a sigma of 1.3.
    if (amountNoise > 0) {
        cv::Mat denoised;
        if (noiseMode == 1)
            Gauss(layers, denoised, amountNoise / 14.0 + 0.3);
        else
            EdgePreservingDenoise(layers, denoised, amountNoise, noiseMode == 3 ? 2 : 1, false);
        layers = denoised;
    }
    // copyTo writes into an out that already has this size and type, which lets out be a view of a
    // larger image; plain assignment would only redirect the header.
    layers(cv::Rect(kBorder, kBorder, image.cols, image.rows)).copyTo(out);
}

void WaveletsMono_V2_Task(WaveletsParamsMono_V2& params)
{
    if (!params.result)
        return;
    WaveletsMono_V2(params.image, *params.result, params.amountFine, params.amountLarge, params.amountNoise,
                    params.sizeFine, params.sizeLarge, params.noiseMode);
}

bool EdgePreservingDenoise(const cv::Mat& src, cv::Mat& out, int n, int mode, bool finalBlur)
{
    if (src.empty())
        return false;
    // Tested before the mode, so an n of 0 or less copies the image even for an unknown mode.
    if (n <= 0) {
        out = src.clone();
        return true;
    }
    if (mode < 1 || mode > 3)
        return true;

    // bilateralFilter takes only 8-bit or float samples, so 16-bit data must be converted.
    // Dividing by 257 maps 65535 to 255, which lets the same colour sigma serve both 8-bit and
    // 16-bit images.
    const bool sixteen = src.depth() == CV_16U;
    cv::Mat work;
    if (sixteen)
        ConvertInBands(src, work, CV_32F, 1.0 / 257.0);
    else
        work = src;

    cv::Mat pre;
    int diameter = 0;
    double sigma = 0.0;
    double blurSigma = n * 0.7 / 10.0;
    // Strength grows with the mode through a wider window, a larger sigma and a stronger pre-blur.
    // For n = 5, mode 1 uses diameter 6 and sigma 17, mode 2 uses 7 and 27, and mode 3 uses 9 and
    // 43; the final blur is 0.35, 0.35 and 0.5.
    switch (mode) {
    case 1:
        pre = work;
        diameter = n + 1;
        sigma = 3.0 * n + 2.0;
        break;
    case 2:
        Gauss(work, pre, 0.7);
        diameter = n + 2;
        sigma = 5.0 * n + 2.0;
        break;
    default:
        Gauss(work, pre, 1.0);
        diameter = n + 4;
        sigma = 8.0 * n + 3.0;
        blurSigma = n / 10.0;
        break;
    }

    // bilateralFilter cannot work in place, so it needs its own output; pre may still share the
    // pixels of src.
    cv::Mat filtered;
    cv::bilateralFilter(pre, filtered, diameter, sigma, sigma, cv::BORDER_DEFAULT);
    if (finalBlur)
        Gauss(filtered, filtered, blurSigma);

    if (sixteen)
        ConvertInBands(filtered, out, CV_16U, 257.0);
    else
        out = filtered;
    return true;
}

bool BilateralFilter_Scaled(const cv::Mat& src, cv::Mat& out, int diameter, int sigma)
{
    if (src.empty())
        return false;
    // Tested before the depth, so sigma 0 copies an image of any depth, even one refused below.
    if (sigma == 0) {
        out = src.clone();
        return true;
    }
    double scale = 1.0;
    if (src.depth() == CV_16U)
        scale = 1.0 / 257.0;
    else if (src.depth() != CV_8U)
        return false;
    cv::Mat f, filtered;
    src.convertTo(f, CV_32F, scale);
    cv::bilateralFilter(f, filtered, diameter, sigma, sigma, cv::BORDER_DEFAULT);
    // The inverse factor, 257 or 1, restores the source range, and convertTo rounds and saturates
    // to the source depth.
    filtered.convertTo(out, src.depth(), 1.0 / scale);
    return true;
}

bool Bilateral_Apply(const cv::Mat& image, cv::Mat& out, int diameter, int sigma)
{
    return BilateralFilter_Scaled(image, out, diameter, sigma);
}

void WaveletsMono_Indexed(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                          int fineIndex, int largeIndex, int noiseMode, int table)
{
    WaveletsMono_V2(image, out, amountFine, amountLarge, amountNoise, IndexedSigma(table, true, fineIndex),
                    IndexedSigma(table, false, largeIndex), noiseMode);
}

void WaveletsMono_V2_Tiled(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                           double sizeFine, double sizeLarge, int noiseMode)
{
    if (image.empty() || image.depth() == CV_8U)
        return;
    // Tiles are gathered in a separate image, so out is not touched unless the whole run succeeds.
    cv::Mat joined;
    if (RunOnEightTiles(image, joined, [&](const cv::Mat& tile, cv::Mat& result) {
            WaveletsMono_V2(tile, result, amountFine, amountLarge, amountNoise, sizeFine, sizeLarge, noiseMode);
        }))
        joined.copyTo(out);
}

void WaveletsMono_Indexed_Tiled(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge,
                                int amountNoise, int fineIndex, int largeIndex, int noiseMode, int table)
{
    WaveletsMono_V2_Tiled(image, out, amountFine, amountLarge, amountNoise, IndexedSigma(table, true, fineIndex),
                          IndexedSigma(table, false, largeIndex), noiseMode);
}

bool EdgePreservingDenoise_Tiled(const cv::Mat& src, cv::Mat& out, int n, int mode, bool finalBlur)
{
    if (src.empty())
        return false;
    // These cases copy or do nothing, so tiling gains nothing; an unknown mode would also leave
    // each tile empty, which RunOnEightTiles treats as failure.
    if (n <= 0 || mode < 1 || mode > 3)
        return EdgePreservingDenoise(src, out, n, mode, finalBlur);
    cv::Mat joined;
    if (RunOnEightTiles(src, joined,
                        [&](const cv::Mat& tile, cv::Mat& result) {
                            EdgePreservingDenoise(tile, result, n, mode, finalBlur);
                        }))
        out = joined;
    return true;
}

void Wavelets_V2(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                 double sizeFine, double sizeLarge, int noiseMode, double saturationA, double saturationB,
                 double offsetR, double offsetG, double offsetB, double gainR, double gainG, double gainB,
                 double gammaR, double gammaG, double gammaB, double shiftRedX, double shiftRedY,
                 double shiftBlueX, double shiftBlueY, double colorNoiseSigma)
{
    if (image.empty() || image.channels() != 3)
        return;
    // The layers leave 8-bit samples alone: sharpen a 16-bit copy instead.
    const bool eightBits = image.depth() == CV_8U;
    cv::Mat src = image;
    // The factor 257 maps 255 to 65535 exactly, and the inverse at the end returns to the 8-bit
    // range.
    if (eightBits)
        image.convertTo(src, CV_16U, 257.0);

    // Neutral values are compared exactly, so a step whose settings are all neutral is skipped and
    // costs no extra buffer.
    const bool shift = shiftRedX != 0 || shiftRedY != 0 || shiftBlueX != 0 || shiftBlueY != 0;
    const bool colour = offsetR != 0 || offsetG != 0 || offsetB != 0 || gainR != 1 || gainG != 1 || gainB != 1 ||
                        gammaR != 1 || gammaG != 1 || gammaB != 1;
    // Fresh buffers at each step: w may share the caller's pixels.
    cv::Mat w = src;
    if (shift) {
        cv::Mat shifted;
        if (!AlignRGBChannels_Shift(w, shifted, shiftRedX, shiftRedY, 0, 0, shiftBlueX, shiftBlueY, 0))
            return;
        w = shifted;
    }
    if (colour) {
        cv::Mat adjusted;
        if (!ColorBalance_OffsetGainGamma(w, adjusted, offsetR, offsetG, offsetB, gainR, gainG, gainB, gammaR, gammaG,
                                          gammaB))
            return;
        w = adjusted;
    }

    cv::Mat result;
    WaveletsMono_V2(w, result, amountFine, amountLarge, amountNoise, sizeFine, sizeLarge, noiseMode);
    // Drops this reference before the Lab step; an intermediate buffer is freed here, while pixels
    // still held by src or the caller stay.
    w.release();
    if (result.empty())
        return;
    if (saturationA != 0 || saturationB != 0 || colorNoiseSigma > 0.4) {
        cv::Mat lab[3];
        if (!ColorSpace_Split(result, lab))
            return;
        // Only the two colour planes are blurred, so the detail just sharpened in lightness is
        // kept. The blur precedes the saturation factors.
        if (colorNoiseSigma > 0.4) {
            Gauss(lab[1], lab[1], colorNoiseSigma);
            Gauss(lab[2], lab[2], colorNoiseSigma);
        }
        // A saturation of 25 doubles the plane, 0 leaves it alone and -25 brings the factor to 0.
        if (saturationA != 0)
            lab[1] *= saturationA / 25.0 + 1.0;
        if (saturationB != 0)
            lab[2] *= saturationB / 25.0 + 1.0;
        cv::Mat merged;
        if (!ColorSpace_Merge(lab[0], lab[1], lab[2], merged, MergeCode_16U))
            return;
        result = merged;
    }
    // The first write to out: every early return above leaves the caller's image as it was.
    if (eightBits)
        result.convertTo(out, CV_8U, 1.0 / 257.0);
    else
        out = result;
}

void Wavelets_V2_Task(WaveletsParams_V2& p)
{
    if (!p.result)
        return;
    Wavelets_V2(p.image, *p.result, p.amountFine, p.amountLarge, p.amountNoise, p.sizeFine, p.sizeLarge, p.noiseMode,
                p.saturationA, p.saturationB, p.offsetR, p.offsetG, p.offsetB, p.gainR, p.gainG, p.gainB, p.gammaR,
                p.gammaG, p.gammaB, p.shiftRedX, p.shiftRedY, p.shiftBlueX, p.shiftBlueY, p.colorNoiseSigma);
}

bool ColorBalance_OffsetGainGamma(const cv::Mat& image, cv::Mat& out, double offsetR, double offsetG,
                                  double offsetB, double gainR, double gainG, double gainB, double gammaR,
                                  double gammaG, double gammaB)
{
    if (image.empty() || image.channels() != 3)
        return false;
    // The neutral case still returns a clone, so out never shares pixels with image.
    if (offsetR == 0 && offsetG == 0 && offsetB == 0 && gainR == 1 && gainG == 1 && gainB == 1 && gammaR == 1 &&
        gammaG == 1 && gammaB == 1) {
        out = image.clone();
        return true;
    }
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    // OpenCV stores the planes as blue, green, red, so the red-first parameters are reordered to
    // match the plane index.
    const double offsets[3] = {offsetB, offsetG, offsetR};
    const double gains[3] = {gainB, gainG, gainR};
    const double gammas[3] = {gammaB, gammaG, gammaR};
    for (int c = 0; c < 3; ++c) {
        // Folding (plane + offset) * gain into one scale and shift rounds and saturates only once.
        // With sample 1000, offset 50 and gain 2 this is 2000 + 100 = 2100.
        planes[c].convertTo(planes[c], -1, gains[c], offsets[c] * gains[c]);
        cv::Mat corrected;
        // Gamma works on the already offset and scaled plane. If it fails, the function returns
        // before the merge and out stays unwritten.
        if (gammas[c] != 1) {
            if (!Gamma_ApplyLUT(planes[c], corrected, gammas[c]))
                return false;
            planes[c] = corrected;
        }
    }
    cv::merge(planes, out);
    return true;
}

void Wavelets_V2_Tiled8(const cv::Mat& image, cv::Mat& out, int amountFine, int amountLarge, int amountNoise,
                        double sizeFine, double sizeLarge, int noiseMode, double saturationA, double saturationB,
                        double offsetR, double offsetG, double offsetB, double gainR, double gainG, double gainB,
                        double gammaR, double gammaG, double gammaB, double shiftRedX, double shiftRedY,
                        double shiftBlueX, double shiftBlueY, double colorNoiseSigma)
{
    if (image.empty() || image.channels() != 3)
        return;
    cv::Mat joined;
    // Every tile passes through the complete colour chain, including channel shifts and Lab,
    // before the tiles are joined.
    if (RunOnEightTiles(image, joined, [&](const cv::Mat& tile, cv::Mat& result) {
            Wavelets_V2(tile, result, amountFine, amountLarge, amountNoise, sizeFine, sizeLarge, noiseMode,
                        saturationA, saturationB, offsetR, offsetG, offsetB, gainR, gainG, gainB, gammaR, gammaG,
                        gammaB, shiftRedX, shiftRedY, shiftBlueX, shiftBlueY, colorNoiseSigma);
        }))
        out = joined;
}

} // namespace Calculate
