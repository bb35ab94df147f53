#include "calculate/Calculate_Noise.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Tiles.h"
#include "calculate/Calculate_Wavelets.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// The largest differences that keep a sample, for a threshold t >= 0: v - m > t is hot and
// m - v > ceil(t / 2) is cold, so the rule reads in saturating unsigned differences.
template <typename T>
int HotLimit(int threshold)
{
    return std::min<int>(threshold, std::numeric_limits<T>::max());
}
template <typename T>
int ColdLimit(int threshold)
{
    return std::min<int>((threshold + 1) / 2, std::numeric_limits<T>::max());
}

// count samples whose reference is the centred median m.
template <typename T>
void CleanRow_Median(const T* s, const T* m, T* d, int count, int threshold)
{
    int x = 0;
    if (threshold >= 0) {
        using L = Lanes<T>;
        const typename L::V hot = L::All(HotLimit<T>(threshold));
        const typename L::V cold = L::All(ColdLimit<T>(threshold));
        constexpr int n = L::V::nlanes;
        for (; x + n <= count; x += n) {
            const typename L::V v = L::Load(s + x), r = L::Load(m + x);
            const typename L::V replace = ((v - r) > hot) | ((r - v) > cold);
            cv::v_store(d + x, cv::v_select(replace, r, v));
        }
    }
    for (; x < count; ++x)
        d[x] = Cleaned<T>(s[x], m[x], threshold);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_MEDIAN3_AVX2 1
__attribute__((target("avx2"))) inline __m256i LaneMin(__m256i a, __m256i b, uchar) { return _mm256_min_epu8(a, b); }
__attribute__((target("avx2"))) inline __m256i LaneMax(__m256i a, __m256i b, uchar) { return _mm256_max_epu8(a, b); }
__attribute__((target("avx2"))) inline __m256i LaneSubs(__m256i a, __m256i b, uchar) { return _mm256_subs_epu8(a, b); }
__attribute__((target("avx2"))) inline __m256i LaneZero(__m256i a, uchar)
{
    return _mm256_cmpeq_epi8(a, _mm256_setzero_si256());
}
__attribute__((target("avx2"))) inline __m256i LaneAll(int v, uchar) { return _mm256_set1_epi8(char(v)); }
__attribute__((target("avx2"))) inline __m256i LaneMin(__m256i a, __m256i b, ushort) { return _mm256_min_epu16(a, b); }
__attribute__((target("avx2"))) inline __m256i LaneMax(__m256i a, __m256i b, ushort) { return _mm256_max_epu16(a, b); }
__attribute__((target("avx2"))) inline __m256i LaneSubs(__m256i a, __m256i b, ushort)
{
    return _mm256_subs_epu16(a, b);
}
__attribute__((target("avx2"))) inline __m256i LaneZero(__m256i a, ushort)
{
    return _mm256_cmpeq_epi16(a, _mm256_setzero_si256());
}
__attribute__((target("avx2"))) inline __m256i LaneAll(int v, ushort) { return _mm256_set1_epi16(short(v)); }

template <typename T>
__attribute__((target("avx2"))) inline __m256i LaneLoad(const T* p, int offset)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + offset));
}

template <typename T>
__attribute__((target("avx2"))) inline void LaneSort(__m256i& a, __m256i& b)
{
    const __m256i lo = LaneMin(a, b, T());
    b = LaneMax(a, b, T());
    a = lo;
}

// Medians of the centred 3 x 3 windows of samples from .. to - 1 of the row mid (up and down
// are the rows above and below; horizontal neighbours lie cn samples apart) into med, 32
// bytes a turn; with a threshold of 0 or more, the samples s of the row being cleaned are
// also cleaned against them into d. Returns false, with nothing written, for a row shorter
// than one turn. Each column of three is sorted once, into rows that stay in the
// first-level cache, and the median of nine is the median of the largest of the three low
// values, the middle of the middle ones and the smallest of the high ones.
template <typename T>
__attribute__((target("avx2"))) bool RowClean3_Avx2(const T* up, const T* mid, const T* down, const T* s, T* d,
                                                    T* med, int from, int to, int cn, int threshold)
{
    constexpr int n = 32 / sizeof(T);
    constexpr int kChunk = 64 * n;
    if (to - from < n)
        return false;
    const bool clean = threshold >= 0;
    const __m256i hot = LaneAll(clean ? HotLimit<T>(threshold) : 0, T());
    const __m256i cold = LaneAll(clean ? ColdLimit<T>(threshold) : 0, T());
    // Sorted columns from x - cn on: the chunk and cn columns on either side.
    alignas(32) T lo[kChunk + 2 * n], md[kChunk + 2 * n], hi[kChunk + 2 * n];
    int x = from;
    while (x < to) {
        // The last turn overlaps the one before: those samples are written twice, alike.
        if (x + n > to)
            x = to - n;
        const int span = std::min(kChunk, (to - x) / n * n);
        const int columns = span + 2 * cn;
        const int first = x - cn;
        int c = 0;
        for (; c + n <= columns; c += n) {
            __m256i a = LaneLoad(up, first + c), b = LaneLoad(mid, first + c), e = LaneLoad(down, first + c);
            LaneSort<T>(a, b);
            LaneSort<T>(b, e);
            LaneSort<T>(a, b);
            _mm256_store_si256(reinterpret_cast<__m256i*>(lo + c), a);
            _mm256_store_si256(reinterpret_cast<__m256i*>(md + c), b);
            _mm256_store_si256(reinterpret_cast<__m256i*>(hi + c), e);
        }
        for (; c < columns; ++c) {
            T a = up[first + c], b = mid[first + c], e = down[first + c];
            SortPair(a, b);
            SortPair(b, e);
            SortPair(a, b);
            lo[c] = a;
            md[c] = b;
            hi[c] = e;
        }
        for (int i = 0; i < span; i += n) {
            const __m256i low =
                LaneMax(LaneMax(LaneLoad(lo + i, 0), LaneLoad(lo + i, cn), T()), LaneLoad(lo + i, 2 * cn), T());
            const __m256i high =
                LaneMin(LaneMin(LaneLoad(hi + i, 0), LaneLoad(hi + i, cn), T()), LaneLoad(hi + i, 2 * cn), T());
            __m256i m0 = LaneLoad(md + i, 0), m1 = LaneLoad(md + i, cn);
            LaneSort<T>(m0, m1);
            const __m256i middle = LaneMax(m0, LaneMin(m1, LaneLoad(md + i, 2 * cn), T()), T());
            __m256i l = low, h = high;
            LaneSort<T>(l, h);
            const __m256i median = LaneMax(l, LaneMin(h, middle, T()), T());
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(med + x + i), median);
            if (clean) {
                const __m256i v = LaneLoad(s, x + i);
                const __m256i keep = _mm256_and_si256(LaneZero(LaneSubs(LaneSubs(v, median, T()), hot, T()), T()),
                                                      LaneZero(LaneSubs(LaneSubs(median, v, T()), cold, T()), T()));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x + i), _mm256_blendv_epi8(median, v, keep));
            }
        }
        x += span;
    }
    return true;
}
#endif

bool Median3_Fused()
{
#ifdef VMQ_MEDIAN3_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

// The filter over area (image coordinates) of src into the same area of out. The window of
// a pixel, shifted to lie inside the image, is the centred window of the nearest pixel at
// least half a window from the border, so every reference is a centred one: from one median
// or box-sum pass over the windows the area reaches, or, for the 3 x 3 median, from rows of
// medians computed beside the rule. Channels are cleaned alike; every sample of the area is
// written, and nothing else.
template <typename T>
void CleanBadPixels(const cv::Mat& src, cv::Mat& out, const cv::Rect& area, int threshold, int k, bool useMedian)
{
    const int half = k / 2;
    const int count = k * k;
    const int cn = src.channels();
    const auto centreX = [&](int x) { return std::clamp(x, half, src.cols - 1 - half); };
    const auto centreY = [&](int y) { return std::clamp(y, half, src.rows - 1 - half); };
    // The area's own columns with centred windows, and the columns whose references it uses
    // (the same ones, unless the area lies within the border columns).
    const int ownLeft = std::max(area.x, half), ownRight = std::min(area.x + area.width, src.cols - half);
    const int left = centreX(area.x), right = centreX(area.x + area.width - 1) + 1;
    const bool fused = useMedian && k == 3 && Median3_Fused();
    // Otherwise the references of the centred windows, over the pixels those windows cover.
    const int top = centreY(area.y) - half, bottom = centreY(area.y + area.height - 1) + half + 1;
    const cv::Rect reach(left - half, top, right - left + 2 * half, bottom - top);
    cv::Mat centred;
    if (!fused && useMedian)
        cv::medianBlur(src(reach), centred, k);
    else if (!fused)
        cv::boxFilter(src(reach), centred, CV_64F, cv::Size(k, k), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
    // Row references indexed by the image's sample index less shift.
    const int shift = fused ? 0 : reach.x * cn;
    std::vector<T> medians(fused ? size_t(src.cols) * cn : 0);
    const int own = ownLeft * cn, ownCount = std::max(0, ownRight - ownLeft) * cn;
    for (int y = area.y; y < area.y + area.height; ++y) {
        const int cy = centreY(y);
        const T* row = src.ptr<T>(y);
        T* dst = out.ptr<T>(y);
        const T* medianRow = fused ? medians.data() : (useMedian ? centred.ptr<T>(cy - reach.y) : nullptr);
        const double* sumRow = !useMedian ? centred.ptr<double>(cy - reach.y) : nullptr;
        if (fused) {
            T* m = medians.data();
            const T* up = src.ptr<T>(cy - 1);
            const T* mid = src.ptr<T>(cy);
            const T* down = src.ptr<T>(cy + 1);
            bool done = false;
#ifdef VMQ_MEDIAN3_AVX2
            done = ownCount > 0 && RowClean3_Avx2(up, mid, down, row, dst, m, own, own + ownCount, cn, threshold);
#endif
            if (!done) {
                for (int i = left * cn; i < right * cn; ++i) {
                    T w[9] = {up[i - cn],  up[i],  up[i + cn],  mid[i - cn], mid[i],
                              mid[i + cn], down[i - cn], down[i], down[i + cn]};
                    std::nth_element(w, w + 4, w + 9);
                    m[i] = w[4];
                }
            }
            if (!done || threshold < 0)
                CleanRow_Median(row + own, m + own, dst + own, ownCount, threshold);
        } else if (useMedian) {
            CleanRow_Median(row + own, medianRow + own - shift, dst + own, ownCount, threshold);
        } else {
            for (int i = own; i < own + ownCount; ++i)
                dst[i] = Cleaned<T>(row[i], sumRow[i - shift] / count, threshold);
        }
        // The area's columns within half a window of the left and right borders.
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (x == ownLeft && ownLeft < ownRight) {
                x = ownRight - 1;
                continue;
            }
            const int at = centreX(x) * cn - shift;
            for (int c = 0; c < cn; ++c) {
                const double r = useMedian ? double(medianRow[at + c]) : sumRow[at + c] / count;
                dst[x * cn + c] = Cleaned<T>(row[x * cn + c], r, threshold);
            }
        }
    }
}

// 8- or 16-bit samples, 1 or 3 channels, at least window x window pixels.
bool CleanBadPixels_Accepted(const cv::Mat& src, int size)
{
    if (src.empty() || (src.channels() != 1 && src.channels() != 3) || (size != 3 && size != 5))
        return false;
    // Samples are read with their own width only for the depths the filter knows.
    if (src.depth() != CV_8U && src.depth() != CV_16U)
        return false;
    return src.rows >= size && src.cols >= size;
}

void CleanBadPixels_Area(const cv::Mat& src, cv::Mat& out, const cv::Rect& area, int threshold, int size,
                         bool useMedian)
{
    if (src.depth() == CV_8U)
        CleanBadPixels<uchar>(src, out, area, threshold, size, useMedian);
    else
        CleanBadPixels<ushort>(src, out, area, threshold, size, useMedian);
}

bool CleanBadPixels_AnyChannels(const cv::Mat& src, cv::Mat& out, int threshold, int size, bool useMedian)
{
    if (!CleanBadPixels_Accepted(src, size))
        return false;
    cv::Mat result(src.size(), src.type());
    CleanBadPixels_Area(src, result, cv::Rect(0, 0, src.cols, src.rows), threshold, size, useMedian);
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

// A tile is blurred as an image of its own: on a view of a larger 8- or 16-bit image OpenCV
// reads across the view's edges by a path that rounds up to 2 steps differently from the
// one it takes for a whole image.
void Gaussian_Sigma(const cv::Mat& src, cv::Mat& dst, double sigma)
{
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED);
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

namespace {

// The noise chain's arguments.
struct NoiseChain {
    double prefilterSigma, noiseLevel;
    int noiseMode, offset;
    double gain, colorSizeA, colorSizeB, sharpenStrength, sharpenRadius;

    bool Accepts(const cv::Mat& src) const
    {
        if (!Is8or16(src) || (src.channels() != 1 && src.channels() != 3))
            return false;
        return !(Denoises() && (noiseMode < 1 || noiseMode > 3));
    }
    bool Denoises() const { return noiseLevel != 0.0 && static_cast<int>(noiseLevel) > 0; }
};

// The chain up to the denoising: colour blur, prefilter, offset, gain and sharpening, into
// sharpened (which may share src's pixels when no step writes a new image).
bool NoiseChain_Prepare(const cv::Mat& src, cv::Mat& sharpened, const NoiseChain& c)
{
    // W is shared with src until a step writes a new image.
    cv::Mat w = src;
    if (src.channels() == 3 && (c.colorSizeA > 0 || c.colorSizeB > 0)) {
        cv::Mat blurred;
        if (!ColorNoiseFilter_ApplyGaussianAB(src, blurred, static_cast<int>(c.colorSizeA),
                                              static_cast<int>(c.colorSizeB)))
            return false;
        w = blurred;
        if (c.prefilterSigma > 0.3)
            Gaussian_Sigma(w, w, c.prefilterSigma);
    } else if (c.prefilterSigma > 0.3) {
        cv::Mat blurred;
        Gaussian_Sigma(src, blurred, c.prefilterSigma);
        w = blurred;
    }
    if (c.offset != 0) {
        cv::Mat shifted;
        cv::add(w, cv::Scalar::all(c.offset), shifted);
        w = shifted;
    }
    if (c.gain != 1.0) {
        cv::Mat scaled;
        w.convertTo(scaled, -1, c.gain);
        w = scaled;
    }
    // The sharpening's blur (of 16-bit samples) and the 8-bit denoiser's blur would read a
    // view of a larger image by that other path too: such a tile is copied first.
    const bool sharpens = c.sharpenStrength > 0.3 && c.sharpenRadius > 0.3;
    if (w.data == src.data && src.isSubmatrix() && (sharpens || (c.Denoises() && src.depth() == CV_8U)))
        w = src.clone();
    if (c.noiseLevel != 0.0 && !sharpens) {
        // That sharpening is a copy, and the denoising reads it only: no copy is made.
        sharpened = w;
        return true;
    }
    return Sharpen_Unsharp(w, sharpened, c.sharpenStrength, c.sharpenRadius);
}

// The last step on the prepared image; with a level of exactly 0 the prepared image is the
// result. Both write new images, so out never shares src.
bool NoiseChain_Finish(const cv::Mat& sharpened, cv::Mat& out, const NoiseChain& c)
{
    if (c.noiseLevel == 0.0) {
        out = sharpened;
        return true;
    }
    cv::Mat denoised;
    if (!EdgePreservingDenoise(sharpened, denoised, static_cast<int>(c.noiseLevel), c.noiseMode, false))
        return false;
    out = denoised;
    return true;
}

} // namespace

bool ReduceNoise_2(const cv::Mat& src, cv::Mat& out, double prefilterSigma, double noiseLevel, int noiseMode,
                   int offset, double gain, double colorSizeA, double colorSizeB, double sharpenStrength,
                   double sharpenRadius)
{
    const NoiseChain chain{prefilterSigma, noiseLevel, noiseMode, offset, gain,
                           colorSizeA,     colorSizeB, sharpenStrength, sharpenRadius};
    if (!chain.Accepts(src))
        return false;
    cv::Mat sharpened;
    return NoiseChain_Prepare(src, sharpened, chain) && NoiseChain_Finish(sharpened, out, chain);
}

bool ReduceNoise_Task(NoiseParams& params)
{
    if (!params.result)
        return false;
    return ReduceNoise_2(params.tile, *params.result, params.prefilterSigma, params.noiseLevel, params.noiseMode,
                         params.offset, params.gain, params.colorSizeA, params.colorSizeB, params.sharpenStrength,
                         params.sharpenRadius);
}

namespace {

// Radius of the kernel OpenCV derives for a Gaussian of sigma on an image of depth.
int Gaussian_Reach(double sigma, int depth)
{
    return (cvRound(sigma * (depth == CV_8U ? 3 : 4) * 2 + 1) | 1) / 2;
}

// How far ReduceNoise_2 reads around a pixel to compute it: the reaches of the steps that
// run, added up (with a pixel to spare).
int ReduceNoise_Reach(const cv::Mat& src, double prefilterSigma, double noiseLevel, int noiseMode,
                      double colorSizeA, double colorSizeB, double sharpenStrength, double sharpenRadius)
{
    int reach = 1;
    const int sizeA = static_cast<int>(colorSizeA), sizeB = static_cast<int>(colorSizeB);
    if (src.channels() == 3 && (colorSizeA > 0 || colorSizeB > 0))
        reach += std::max({0, 3 * sizeA - 1, 3 * sizeB - 1});
    if (prefilterSigma > 0.3)
        reach += Gaussian_Reach(prefilterSigma, src.depth());
    if (sharpenStrength > 0.3 && sharpenRadius > 0.3)
        reach += Gaussian_Reach(std::min(sharpenRadius, 20.0), CV_16U);
    const int level = static_cast<int>(noiseLevel);
    if (noiseLevel != 0.0 && level > 0) {
        // Denoising: the Gaussian of modes 2 and 3 on float samples, then the bilateral
        // filter of diameter level + 1, + 2 or + 4.
        const int extra[4] = {0, 1, 2, 4};
        const double sigma[4] = {0.0, 0.0, 0.7, 1.0};
        const int mode = std::clamp(noiseMode, 1, 3);
        reach += (sigma[mode] > 0 ? Gaussian_Reach(sigma[mode], CV_32F) : 0) + std::max(1, (level + extra[mode]) / 2);
    }
    return reach;
}

} // namespace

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
    // A tile's inner part depends on the pixels within the chain's reach only: where that is
    // less than the margin, each task reads its inner part and that reach, not the whole
    // margin, and computes no more than it keeps.
    const int reach = ReduceNoise_Reach(src, prefilterSigma, noiseLevel, noiseMode, colorSizeA, colorSizeB,
                                        sharpenStrength, sharpenRadius);
    if (reach < kDriverTileMargin) {
        for (size_t i = 0; i < layout.grown.size(); ++i) {
            const cv::Rect inner = layout.inner[i] + layout.grown[i].tl();
            const cv::Rect read =
                cv::Rect(inner.x - reach, inner.y - reach, inner.width + 2 * reach, inner.height + 2 * reach) &
                layout.grown[i];
            layout.grown[i] = read;
            layout.inner[i] = inner - read.tl();
        }
    }
    // Each wave prepares its tiles side by side on the pool, then denoises them one after
    // another: OpenCV runs a parallel loop on the calling thread alone while another one is
    // running, so side by side all denoisers but one would run on one core each.
    const NoiseChain chain{prefilterSigma, noiseLevel, noiseMode, offset, gain,
                           colorSizeA,     colorSizeB, sharpenStrength, sharpenRadius};
    if (!chain.Accepts(src))
        return false;
    const int perWave = PixelCount(src) > kNoiseTwoPerWave ? 2 : 4;
    cv::Mat joined(src.size(), src.type());
    const auto place = [&](size_t i, const cv::Mat& result) {
        const cv::Rect& grown = layout.grown[i];
        if (result.size() != grown.size() || result.type() != joined.type())
            return false;
        result(layout.inner[i]).copyTo(joined(layout.inner[i] + grown.tl()));
        return true;
    };
    for (size_t first = 0; first < layout.grown.size(); first += perWave) {
        const size_t count = std::min(layout.grown.size() - first, size_t(perWave));
        std::vector<cv::Mat> prepared(count);
        std::vector<std::function<bool()>> tasks;
        for (size_t k = 0; k < count; ++k)
            tasks.push_back([&, k] {
                const size_t i = first + k;
                if (!NoiseChain_Prepare(src(layout.grown[i]), prepared[k], chain))
                    return false;
                if (chain.noiseLevel != 0.0)
                    return true;
                const bool placed = place(i, prepared[k]);
                prepared[k].release();
                return placed;
            });
        if (!Pool_RunInWaves(tasks, perWave))
            return false;
        if (chain.noiseLevel == 0.0)
            continue;
        tasks.clear();
        for (size_t k = 0; k < count; ++k)
            tasks.push_back([&, k] {
                cv::Mat result;
                const bool done = NoiseChain_Finish(prepared[k], result, chain) && place(first + k, result);
                prepared[k].release();
                return done;
            });
        if (!Pool_RunInWaves(tasks, 1))
            return false;
    }
    out = joined;
    return true;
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
// those of one plane. A tile's inner part, cleaned from the tile with its margin, is what the
// whole-image rule gives there (the margin is far wider than the window), so each task
// cleans its inner part straight into the joined result: no tile buffers and no copies.
bool CleanBadPixels_Driver(const cv::Mat& src, cv::Mat& out, int threshold, int window, int mode)
{
    // A one-channel header of the image's geometry (its first rows of samples): only its
    // size and depth are read.
    const cv::Mat plane(src.rows, src.cols, CV_MAKETYPE(src.depth(), 1), src.data);
    PieceLayout layout;
    if (RoiFactor_IsWholeImageAllowed(plane, RoiFactorX100_Read() / 100.0) ||
        PieceLayout_EightTiles(src, kDriverTilePixels, kDriverTileMargin, layout) != TileSplit_Tiles)
        return CleanBadPixels_AnyChannels(src, out, threshold, window, mode != 0);
    if (!CleanBadPixels_Accepted(src, window))
        return false;
    cv::Mat joined(src.size(), src.type());
    std::vector<std::function<bool()>> tasks;
    for (size_t i = 0; i < layout.grown.size(); ++i) {
        const cv::Rect inner = layout.inner[i] + layout.grown[i].tl();
        tasks.push_back([&src, &joined, inner, threshold, window, mode]() {
            CleanBadPixels_Area(src, joined, inner, threshold, window, mode != 0);
            return true;
        });
    }
    if (!Pool_RunInWaves(tasks, 8))
        return false;
    out = joined;
    return true;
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
