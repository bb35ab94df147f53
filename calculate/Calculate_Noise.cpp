#include "calculate/Calculate_Noise.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Tiles.h"
#include "calculate/Calculate_Wavelets.h"

#include <algorithm>
#include <limits>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

// a * wa + b * wb in double precision, stored in a's type.
void WeightedSum(const cv::Mat& a, double wa, const cv::Mat& b, double wb, cv::Mat& out)
{
    cv::Mat da, db;
    a.convertTo(da, CV_64F);
    b.convertTo(db, CV_64F);
    cv::Mat sum = da * wa + db * wb;
    sum.convertTo(out, a.type());
}

template <typename T>
inline void SortPair(T& a, T& b)
{
    const T lo = std::min(a, b);
    b = std::max(a, b);
    a = lo;
}

// Median of nine samples with a fixed exchange network (19 compare-exchanges).
template <typename T>
T MedianOfNine(T* p)
{
    SortPair(p[1], p[2]); SortPair(p[4], p[5]); SortPair(p[7], p[8]);
    SortPair(p[0], p[1]); SortPair(p[3], p[4]); SortPair(p[6], p[7]);
    SortPair(p[1], p[2]); SortPair(p[4], p[5]); SortPair(p[7], p[8]);
    SortPair(p[0], p[3]); SortPair(p[5], p[8]); SortPair(p[4], p[7]);
    SortPair(p[3], p[6]); SortPair(p[1], p[4]); SortPair(p[2], p[5]);
    SortPair(p[4], p[7]); SortPair(p[4], p[2]); SortPair(p[6], p[4]);
    SortPair(p[4], p[2]);
    return p[4];
}

// Reference of the k x k window shifted to lie inside the image: its median
// (truncated) or its mean.
template <typename T>
double WindowReference(const cv::Mat& src, int x, int y, int channel, int k, bool useMedian)
{
    T window[25];
    const int count = k * k;
    const int cn = src.channels();
    const int top = std::clamp(y - k / 2, 0, src.rows - k);
    const int left = std::clamp(x - k / 2, 0, src.cols - k);
    int n = 0;
    for (int wy = 0; wy < k; ++wy) {
        const T* row = src.ptr<T>(top + wy) + left * cn + channel;
        for (int wx = 0; wx < k; ++wx)
            window[n++] = row[wx * cn];
    }
    if (useMedian && count == 9)
        return MedianOfNine(window);
    if (useMedian) {
        std::nth_element(window, window + count / 2, window + count);
        return window[count / 2];
    }
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += window[i];
    return static_cast<double>(sum) / count;
}

template <typename T>
inline T Cleaned(int v, double r, int threshold)
{
    const int ri = static_cast<int>(r);
    if (v > ri + threshold || v < static_cast<int>(ri - 0.5 * threshold))
        return cv::saturate_cast<T>(cvRound(r));
    return static_cast<T>(v);
}

// Vector lanes of the sample type, with saturating subtraction.
template <typename T>
struct Lanes;
template <>
struct Lanes<uchar> {
    using V = cv::v_uint8x16;
    static V Load(const uchar* p) { return cv::v_load(p); }
    static V All(int v) { return cv::v_setall_u8(static_cast<uchar>(v)); }
};
template <>
struct Lanes<ushort> {
    using V = cv::v_uint16x8;
    static V Load(const ushort* p) { return cv::v_load(p); }
    static V All(int v) { return cv::v_setall_u16(static_cast<ushort>(v)); }
};

// Columns from .. to - 1 of one row whose reference is the centred median m. For a threshold
// t >= 0 the rule reads: v - m > t (hot) or m - v > ceil(t / 2) (cold), in saturating
// unsigned differences.
template <typename T>
void CleanRow_Median(const T* s, const T* m, T* d, int from, int to, int threshold)
{
    int x = from;
    if (threshold >= 0) {
        using L = Lanes<T>;
        constexpr int top = std::numeric_limits<T>::max();
        const typename L::V hot = L::All(std::min(threshold, top));
        const typename L::V cold = L::All(std::min((threshold + 1) / 2, top));
        constexpr int n = L::V::nlanes;
        for (; x + n <= to; x += n) {
            const typename L::V v = L::Load(s + x), r = L::Load(m + x);
            const typename L::V replace = ((v - r) > hot) | ((r - v) > cold);
            cv::v_store(d + x, cv::v_select(replace, r, v));
        }
    }
    for (; x < to; ++x)
        d[x] = Cleaned<T>(s[x], m[x], threshold);
}

// Away from the border the window is centred, so the reference of every such sample comes
// from one vectorised median or box sum over the whole image; only the border band needs its
// shifted windows one by one. Channels are cleaned alike; every sample of out is written.
template <typename T>
void CleanBadPixels(const cv::Mat& src, cv::Mat& out, int threshold, int k, bool useMedian)
{
    const int half = k / 2;
    const int count = k * k;
    const int cn = src.channels();
    cv::Mat centred;
    if (useMedian)
        cv::medianBlur(src, centred, k);
    else
        cv::boxFilter(src, centred, CV_64F, cv::Size(k, k), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
    for (int y = 0; y < src.rows; ++y) {
        T* dst = out.ptr<T>(y);
        const T* row = src.ptr<T>(y);
        const bool innerRow = y >= half && y < src.rows - half;
        const int innerFrom = innerRow ? half : src.cols;
        const int innerTo = innerRow ? src.cols - half : src.cols;
        for (int x = 0; x < src.cols; ++x) {
            if (x == innerFrom) {
                const int from = innerFrom * cn, to = innerTo * cn;
                if (useMedian) {
                    CleanRow_Median(row, centred.ptr<T>(y), dst, from, to, threshold);
                } else {
                    const double* sums = centred.ptr<double>(y);
                    for (int i = from; i < to; ++i)
                        dst[i] = Cleaned<T>(row[i], sums[i] / count, threshold);
                }
                x = innerTo - 1;
                continue;
            }
            for (int c = 0; c < cn; ++c)
                dst[x * cn + c] =
                    Cleaned<T>(row[x * cn + c], WindowReference<T>(src, x, y, c, k, useMedian), threshold);
        }
    }
}

// 8- or 16-bit samples, 1 or 3 channels, at least window x window pixels.
bool CleanBadPixels_AnyChannels(const cv::Mat& src, cv::Mat& out, int threshold, int size, bool useMedian)
{
    if (src.empty() || (src.channels() != 1 && src.channels() != 3) || (size != 3 && size != 5))
        return false;
    // Samples are read with their own width only for the depths the filter knows.
    if (src.depth() != CV_8U && src.depth() != CV_16U)
        return false;
    if (src.rows < size || src.cols < size)
        return false;
    cv::Mat result(src.size(), src.type());
    if (src.depth() == CV_8U)
        CleanBadPixels<uchar>(src, result, threshold, size, useMedian);
    else
        CleanBadPixels<ushort>(src, result, threshold, size, useMedian);
    out = result;
    return true;
}

constexpr double kNoisePixelLimit = 170000000.0;
constexpr double kNoiseTwoPerWave = 120000000.0;
constexpr double kDriverTilePixels = 1500000.0;
constexpr int kDriverTileMargin = 75;

bool Is8or16(const cv::Mat& image)
{
    return !image.empty() && (image.depth() == CV_8U || image.depth() == CV_16U);
}

double PixelCount(const cv::Mat& image)
{
    return double(image.rows) * double(image.cols);
}

void Gaussian_Sigma(const cv::Mat& src, cv::Mat& dst, double sigma)
{
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
}

} // namespace

bool NoisePrefilter_Median(const cv::Mat& src, cv::Mat& out, int mode)
{
    if (src.empty())
        return false;
    cv::Mat m3, m5;
    switch (mode) {
    case 2:
        cv::medianBlur(src, m3, 3);
        WeightedSum(m3, 0.7, src, 0.3, out);
        break;
    case 3:
        cv::medianBlur(src, out, 3);
        break;
    case 4:
        cv::medianBlur(src, m3, 3);
        cv::medianBlur(src, m5, 5);
        WeightedSum(m5, 0.5, m3, 0.5, out);
        break;
    case 5:
        cv::medianBlur(src, out, 5);
        break;
    case 6:
        cv::medianBlur(src, m3, 3);
        cv::medianBlur(m3, out, 5);
        break;
    default:
        out = src.clone();
        break;
    }
    return true;
}

bool CleanBadPixelsMonochrome(const cv::Mat& src, cv::Mat& out, int threshold, int size, bool useMedian)
{
    if (src.channels() != 1)
        return false;
    return CleanBadPixels_AnyChannels(src, out, threshold, size, useMedian);
}

double Window_Median(const cv::Mat& window)
{
    if (window.empty() || window.channels() != 1)
        return 0.0;
    const cv::Mat row = (window.isContinuous() ? window : window.clone()).reshape(1, 1);
    cv::Mat sorted;
    cv::sort(row, sorted, cv::SORT_EVERY_ROW | cv::SORT_ASCENDING);
    cv::Mat values;
    sorted.convertTo(values, CV_64F);
    return values.at<double>(0, static_cast<int>(row.total() / 2));
}

bool ReduceNoise_2(const cv::Mat& src, cv::Mat& out, double prefilterSigma, double noiseLevel, int noiseMode,
                   int offset, double gain, double colorSizeA, double colorSizeB, double sharpenStrength,
                   double sharpenRadius)
{
    if (!Is8or16(src) || (src.channels() != 1 && src.channels() != 3))
        return false;
    const int level = static_cast<int>(noiseLevel);
    if (noiseLevel != 0.0 && level > 0 && (noiseMode < 1 || noiseMode > 3))
        return false;
    // W is shared with src until a step writes a new image.
    cv::Mat w = src;
    if (src.channels() == 3 && (colorSizeA > 0 || colorSizeB > 0)) {
        cv::Mat blurred;
        if (!ColorNoiseFilter_ApplyGaussianAB(src, blurred, static_cast<int>(colorSizeA),
                                              static_cast<int>(colorSizeB)))
            return false;
        w = blurred;
        if (prefilterSigma > 0.3)
            Gaussian_Sigma(w, w, prefilterSigma);
    } else if (prefilterSigma > 0.3) {
        cv::Mat blurred;
        Gaussian_Sigma(src, blurred, prefilterSigma);
        w = blurred;
    }
    if (offset != 0) {
        cv::Mat shifted;
        cv::add(w, cv::Scalar::all(offset), shifted);
        w = shifted;
    }
    if (gain != 1.0) {
        cv::Mat scaled;
        w.convertTo(scaled, -1, gain);
        w = scaled;
    }
    // Both last steps write new images, so out never shares src.
    cv::Mat sharpened;
    if (noiseLevel != 0.0 && (sharpenStrength <= 0.3 || sharpenRadius <= 0.3)) {
        // That sharpening is a copy, and the denoising reads it only: no copy is made.
        sharpened = w;
    } else if (!Sharpen_Unsharp(w, sharpened, sharpenStrength, sharpenRadius)) {
        return false;
    }
    if (noiseLevel == 0.0) {
        out = sharpened;
        return true;
    }
    cv::Mat denoised;
    if (!EdgePreservingDenoise(sharpened, denoised, level, noiseMode, false))
        return false;
    out = denoised;
    return true;
}

bool ReduceNoise_Task(NoiseParams& params)
{
    if (!params.result)
        return false;
    return ReduceNoise_2(params.tile, *params.result, params.prefilterSigma, params.noiseLevel, params.noiseMode,
                         params.offset, params.gain, params.colorSizeA, params.colorSizeB, params.sharpenStrength,
                         params.sharpenRadius);
}

bool ReduceNoise(const cv::Mat& src, cv::Mat& out, double prefilterSigma, double noiseLevel, int noiseMode,
                 int offset, double gain, double colorSizeA, double colorSizeB, double sharpenStrength,
                 double sharpenRadius)
{
    if (src.empty() || PixelCount(src) > kNoisePixelLimit)
        return false;
    const auto onePass = [&](const cv::Mat& piece, cv::Mat& result) {
        NoiseParams params{piece,     &result,    prefilterSigma, noiseLevel,      noiseMode,    offset,
                           gain,      colorSizeA, colorSizeB,     sharpenStrength, sharpenRadius};
        return ReduceNoise_Task(params);
    };
    PieceLayout layout;
    if (RoiFactor_IsWholeImageAllowed(src, RoiFactorX100_Read() / 100.0 * 2.0) ||
        PieceLayout_EightTiles(src, kDriverTilePixels, kDriverTileMargin, layout) != TileSplit_Tiles)
        return onePass(src, out);
    const int perWave = PixelCount(src) > kNoiseTwoPerWave ? 2 : 4;
    return Pieces_RunThreaded(src, out, layout, perWave, onePass);
}

bool ColorNoiseFilter_ApplyGaussianAB(const cv::Mat& src, cv::Mat& out, int sizeA, int sizeB)
{
    if (!Is8or16(src) || src.channels() != 3)
        return false;
    if (sizeA <= 0 && sizeB <= 0) {
        out = src.clone();
        return true;
    }
    cv::Mat lab[3];
    if (!ColorSpace_Split(src, lab))
        return false;
    const int sizes[3] = {0, sizeA, sizeB};
    for (int i = 1; i < 3; ++i) {
        if (sizes[i] <= 0)
            continue;
        const int side = 6 * sizes[i] - 1;
        cv::GaussianBlur(lab[i], lab[i], cv::Size(side, side), 0, 0, cv::BORDER_REFLECT_101);
    }
    return ColorSpace_Merge(lab[0], lab[1], lab[2], out, MergeCode_ForDepth(src));
}

bool ColorNoiseFilter_ApplyGaussian(const cv::Mat& src, cv::Mat& out, unsigned size)
{
    if (!Is8or16(src) || src.channels() != 3)
        return false;
    const int blur = size == 0 || size > 12 ? 0 : static_cast<int>(size);
    return ColorNoiseFilter_ApplyGaussianAB(src, out, blur, blur);
}

bool ColorNoiseFilter_ApplyGaussian_Main(const cv::Mat& src, cv::Mat& out, unsigned size)
{
    if (!Is8or16(src) || src.channels() != 3)
        return false;
    return EightTiles_RunSequential(src, out, [size](const cv::Mat& tile, cv::Mat& result) {
        return ColorNoiseFilter_ApplyGaussian(tile, result, size);
    });
}

bool CreateNoiseMat(cv::Mat& mat, double mean, double deviation, bool monochrome)
{
    if (!Is8or16(mat))
        return false;
    if (monochrome && mat.channels() == 3) {
        cv::Mat lab[3];
        if (!ColorSpace_Split(mat, lab))
            return false;
        cv::randn(lab[0], mean / 2.56, deviation / 2.56);
        return ColorSpace_Merge(lab[0], lab[1], lab[2], mat, MergeCode_ForDepth(mat));
    }
    const double scale = mat.depth() == CV_8U ? 1.0 : 256.0;
    cv::randn(mat, cv::Scalar::all(mean * scale), cv::Scalar::all(deviation * scale));
    return true;
}

bool AddNoise_Apply(const cv::Mat& src, cv::Mat& out, double mean, double deviation, bool monochrome)
{
    cv::Mat noise = cv::Mat::zeros(src.size(), src.type());
    if (src.empty() || !CreateNoiseMat(noise, mean, deviation, monochrome))
        return false;
    cv::add(src, noise, out);
    return true;
}

namespace {

// The plane-by-plane driver for every plane at once: the small-image rule and the split are
// those of one plane, and each tile task cleans all channels of its tile. The result is the
// planes' results merged.
bool CleanBadPixels_Driver(const cv::Mat& src, cv::Mat& out, int threshold, int window, int mode)
{
    const auto onePass = [=](const cv::Mat& piece, cv::Mat& result) {
        return CleanBadPixels_AnyChannels(piece, result, threshold, window, mode != 0);
    };
    // A one-channel header of the image's geometry (its first rows of samples): only its
    // size and depth are read.
    const cv::Mat plane(src.rows, src.cols, CV_MAKETYPE(src.depth(), 1), src.data);
    PieceLayout layout;
    if (RoiFactor_IsWholeImageAllowed(plane, RoiFactorX100_Read() / 100.0) ||
        PieceLayout_EightTiles(src, kDriverTilePixels, kDriverTileMargin, layout) != TileSplit_Tiles)
        return onePass(src, out);
    return Pieces_RunThreaded(src, out, layout, 8, onePass);
}

} // namespace

bool CleanBadPixelsMonochrome_Parallel(const cv::Mat& src, cv::Mat& out, int threshold, int window, int mode)
{
    if (src.empty() || src.channels() != 1 || (window != 3 && window != 5))
        return false;
    return CleanBadPixels_Driver(src, out, threshold, window, mode);
}

bool CleanBadPixelsRGB(const cv::Mat& src, cv::Mat& out, int threshold, int window, bool red, bool green,
                       bool blue, int mode)
{
    if (src.empty() || src.channels() != 3)
        return false;
    if (!red && !green && !blue) {
        out = src.clone();
        return true;
    }
    // All three planes in one pass over the interleaved image: no split and merge.
    cv::Mat cleaned;
    if (!CleanBadPixels_Driver(src, cleaned, threshold, window, mode))
        return false;
    const bool flags[3] = {blue, green, red};
    for (int c = 0; c < 3; ++c) {
        if (!flags[c]) {
            const int fromTo[2] = {c, c};
            cv::mixChannels(&src, 1, &cleaned, 1, fromTo, 1);
        }
    }
    out = cleaned;
    return true;
}

bool MedianBlur_Capped(const cv::Mat& src, cv::Mat& out, int ksize)
{
    if (src.empty() || ksize <= 0 || ksize % 2 == 0 || src.depth() != CV_8U)
        return false;
    cv::medianBlur(src, out, std::min(ksize, 35));
    return true;
}

} // namespace Calculate
