#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

double ScaleFactor(const cv::Mat& image, const cv::Mat& templ, int code)
{
    switch (code) {
    case MATCH_SCALE_065:
        if (image.rows > 23 && image.cols > 23 && templ.rows > 23 && templ.cols > 23
            && image.cols - templ.cols > 11 && image.rows - templ.rows > 11)
            return 0.65;
        return 0;
    case MATCH_SCALE_2: return 2;
    case MATCH_SCALE_4: return 4;
    case MATCH_SCALE_14: return 1.4;
    default: return 0;
    }
}

bool MatchableDepth(int depth)
{
    return depth == CV_8U || depth == CV_16U || depth == CV_32F;
}

// Small searches (positions x template samples up to this, templates up to 128 x 128
// samples, whose sums stay in 32 bits per vector lane) are computed directly.
constexpr double kDirectMatchWork = 2.5e6;
constexpr std::size_t kDirectMatchTemplate = 16384;

// Sums of squared differences, row y of the result: ssd[x] for x < W, from the template's
// and the image rows' samples directly.
void SquaredDifferencesRow(const cv::Mat& image, const cv::Mat& templ, int y, int W, std::int64_t* ssd)
{
    for (int x = 0; x < W; ++x) {
        std::int64_t sum = 0;
        for (int r = 0; r < templ.rows; ++r) {
            const uchar* p = image.ptr<uchar>(y + r) + x;
            const uchar* t = templ.ptr<uchar>(r);
            int s = 0;
            for (int c = 0; c < templ.cols; ++c) {
                const int d = int(p[c]) - int(t[c]);
                s += d * d;
            }
            sum += s;
        }
        ssd[x] = sum;
    }
}

// The normalised value of one position: ssd / (sqrt(window sum of squares) x template norm),
// 1 where that is not below 1 or the window is black.
inline float NormedValue(double ssd, double window, double templNorm)
{
    const double t = window <= std::min(0.5, 10 * FLT_EPSILON * window) ? 0.0 : std::sqrt(window) * templNorm;
    return float(ssd < t ? ssd / t : 1.0);
}

// Match_SquaredDifferenceNormed8 on checked inputs, without the vector unit.
void MatchSquaredDifferenceNormed_8U_Plain(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result)
{
    const int th = templ.rows, tw = templ.cols;
    const int H = image.rows - th + 1, W = image.cols - tw + 1;
    result.create(H, W, CV_32FC1);
    std::int64_t templSum2 = 0;
    for (int r = 0; r < th; ++r) {
        const uchar* t = templ.ptr<uchar>(r);
        for (int c = 0; c < tw; ++c)
            templSum2 += int(t[c]) * int(t[c]);
    }
    const double templNorm = std::sqrt(double(templSum2));
    // Sums of squares of each image column over th rows, slid down row by row.
    std::vector<std::int64_t> columns(std::size_t(image.cols), 0);
    std::vector<std::int64_t> ssd(static_cast<std::size_t>(W));
    for (int r = 0; r < th; ++r) {
        const uchar* p = image.ptr<uchar>(r);
        for (int c = 0; c < image.cols; ++c)
            columns[std::size_t(c)] += int(p[c]) * int(p[c]);
    }
    for (int y = 0; y < H; ++y) {
        if (y > 0) {
            const uchar* out = image.ptr<uchar>(y - 1);
            const uchar* in = image.ptr<uchar>(y + th - 1);
            for (int c = 0; c < image.cols; ++c)
                columns[std::size_t(c)] += int(in[c]) * int(in[c]) - int(out[c]) * int(out[c]);
        }
        std::int64_t window = 0;
        for (int c = 0; c < tw; ++c)
            window += columns[std::size_t(c)];
        SquaredDifferencesRow(image, templ, y, W, ssd.data());
        float* o = result.ptr<float>(y);
        for (int x = 0; x < W; ++x) {
            o[x] = NormedValue(double(ssd[std::size_t(x)]), double(window), templNorm);
            if (x + 1 < W)
                window += columns[std::size_t(x + tw)] - columns[std::size_t(x)];
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_MATCH_AVX2 1
// Cross-correlations C(x, y) = sum over r, c of I(y + r, x + c) T(r, c) of N positions
// x .. x + N - 1 of row y, exactly in 32-bit lanes: image and template as 16-bit numbers,
// rows of istride and 16 * chunks samples (the template zero beyond its width, the image
// readable 16 * chunks + N samples past x). The lanes of the N positions stay in registers.
template <int N>
__attribute__((target("avx2"))) void CrossCorrelations_Avx2(const short* image, std::size_t istride,
                                                            const short* templ, int th, int chunks, int x,
                                                            std::int32_t* out)
{
    __m256i acc[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j)
        acc[j] = _mm256_setzero_si256();
    const std::size_t tstride = std::size_t(16 * chunks);
    for (int r = 0; r < th; ++r) {
        const short* row = image + std::size_t(r) * istride + x;
        const short* t = templ + std::size_t(r) * tstride;
        for (int c = 0; c < chunks; ++c) {
            const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 16 * c));
#pragma GCC unroll 8
            for (int j = 0; j < N; ++j)
                acc[j] = _mm256_add_epi32(
                    acc[j], _mm256_madd_epi16(
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * c + j)), tv));
        }
    }
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
        const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc[j]), _mm256_extracti128_si256(acc[j], 1));
        const __m128i h = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
        out[j] = _mm_cvtsi128_si32(_mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(2, 3, 0, 1))));
    }
}

using CrossCorrelationsFn = void (*)(const short*, std::size_t, const short*, int, int, int, std::int32_t*);
constexpr int kMostPositions = 8;
const CrossCorrelationsFn kCrossCorrelations[kMostPositions + 1] = {
    nullptr, CrossCorrelations_Avx2<1>, CrossCorrelations_Avx2<2>, CrossCorrelations_Avx2<3>,
    CrossCorrelations_Avx2<4>, CrossCorrelations_Avx2<5>, CrossCorrelations_Avx2<6>, CrossCorrelations_Avx2<7>,
    CrossCorrelations_Avx2<8>};

// Working copies of one search, kept by each thread from search to search.
struct CorrelationScratch {
    std::vector<short> image, templ;
    std::vector<std::int32_t> columns, correlations;
    // Wrapping sums: their differences, the windows, are below 2^31.
    std::vector<std::uint32_t> prefix;
};

// n samples to 16 bits, then zeros up to padded.
__attribute__((target("avx2"))) void Widen_Avx2(const uchar* from, int n, int padded, short* to)
{
    int c = 0;
    for (; c + 16 <= n; c += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + c),
                            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + c))));
    for (; c < n; ++c)
        to[c] = from[c];
    for (; c < padded; ++c)
        to[c] = 0;
}

// columns[c] += sign x from[c]^2 over n samples.
__attribute__((target("avx2"))) void AddSquares_Avx2(const uchar* from, int n, bool subtract, std::int32_t* columns)
{
    int c = 0;
    for (; c + 8 <= n; c += 8) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + c)));
        const __m256i q = _mm256_mullo_epi32(v, v);
        __m256i* at = reinterpret_cast<__m256i*>(columns + c);
        _mm256_storeu_si256(at, subtract ? _mm256_sub_epi32(_mm256_loadu_si256(at), q)
                                         : _mm256_add_epi32(_mm256_loadu_si256(at), q));
    }
    for (; c < n; ++c)
        columns[c] += (subtract ? -1 : 1) * int(from[c]) * int(from[c]);
}

// Row of normalised values from the windows' sums of squares (prefix sums of the columns,
// window x = prefix[x + tw] - prefix[x]) and the cross-correlations, four at a time in
// double lanes: the same operations, so the same values, as NormedValue.
__attribute__((target("avx2"))) void NormedRow_Avx2(const std::uint32_t* prefix, int tw, const std::int32_t* cc,
                                                    int W, double templSum2, double templNorm, float* o)
{
    int x = 0;
    const __m256d t2 = _mm256_set1_pd(templSum2), norm = _mm256_set1_pd(templNorm), one = _mm256_set1_pd(1.0),
                  two = _mm256_set1_pd(2.0);
    for (; x + 4 <= W; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + x + tw));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + x));
        const __m256d window = _mm256_cvtepi32_pd(_mm_sub_epi32(a, b));
        const __m256d c = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cc + x)));
        const __m256d ssd = _mm256_add_pd(_mm256_sub_pd(window, _mm256_mul_pd(two, c)), t2);
        // A black window gives t = 0, so 1, as in NormedValue.
        const __m256d t = _mm256_mul_pd(_mm256_sqrt_pd(window), norm);
        const __m256d below = _mm256_cmp_pd(ssd, t, _CMP_LT_OQ);
        const __m256d v = _mm256_blendv_pd(one, _mm256_div_pd(ssd, t), below);
        _mm_storeu_ps(o + x, _mm256_cvtpd_ps(v));
    }
    for (; x < W; ++x) {
        const double window = double(std::int32_t(prefix[x + tw] - prefix[x]));
        o[x] = NormedValue(window - 2.0 * double(cc[x]) + templSum2, window, templNorm);
    }
}

// Match_SquaredDifferenceNormed8 on checked inputs with the vector unit. The squared
// differences are exact integers, sum I^2 - 2 sum I T + sum T^2 (every sum below 2^31 for
// the templates taken), the cross-correlations computed a few positions at a time.
__attribute__((target("avx2"))) void MatchSquaredDifferenceNormed_8U_Avx2(const cv::Mat& image,
                                                                          const cv::Mat& templ, cv::Mat& result)
{
    const int th = templ.rows, tw = templ.cols;
    const int H = image.rows - th + 1, W = image.cols - tw + 1;
    result.create(H, W, CV_32FC1);
    thread_local CorrelationScratch scratch;
    const int chunks = (tw + 15) / 16;
    const int padded = 16 * chunks;
    const std::size_t istride = std::size_t(image.cols + padded + kMostPositions);
    scratch.image.resize(istride * std::size_t(image.rows));
    for (int r = 0; r < image.rows; ++r)
        Widen_Avx2(image.ptr<uchar>(r), image.cols, int(istride), scratch.image.data() + std::size_t(r) * istride);
    scratch.templ.resize(std::size_t(padded) * std::size_t(th));
    std::int64_t templSum2 = 0;
    for (int r = 0; r < th; ++r) {
        const uchar* t = templ.ptr<uchar>(r);
        Widen_Avx2(t, tw, padded, scratch.templ.data() + std::size_t(r) * std::size_t(padded));
        for (int c = 0; c < tw; ++c)
            templSum2 += int(t[c]) * int(t[c]);
    }
    const double templNorm = std::sqrt(double(templSum2));
    scratch.columns.assign(std::size_t(image.cols), 0);
    scratch.prefix.resize(std::size_t(image.cols) + 1);
    scratch.correlations.resize(std::size_t(W));
    std::int32_t* columns = scratch.columns.data();
    for (int r = 0; r < th; ++r)
        AddSquares_Avx2(image.ptr<uchar>(r), image.cols, false, columns);
    // Positions of a row in near-equal groups of at most kMostPositions.
    const int groups = (W + kMostPositions - 1) / kMostPositions;
    for (int y = 0; y < H; ++y) {
        if (y > 0) {
            AddSquares_Avx2(image.ptr<uchar>(y + th - 1), image.cols, false, columns);
            AddSquares_Avx2(image.ptr<uchar>(y - 1), image.cols, true, columns);
        }
        std::uint32_t* prefix = scratch.prefix.data();
        prefix[0] = 0;
        for (int c = 0; c < image.cols; ++c)
            prefix[c + 1] = prefix[c] + std::uint32_t(columns[c]);
        const short* rows = scratch.image.data() + std::size_t(y) * istride;
        std::int32_t* cc = scratch.correlations.data();
        for (int g = 0, x = 0; g < groups; ++g) {
            const int n = (W - x) / (groups - g);
            kCrossCorrelations[n](rows, istride, scratch.templ.data(), th, chunks, x, cc + x);
            x += n;
        }
        NormedRow_Avx2(prefix, tw, cc, W, double(templSum2), templNorm, result.ptr<float>(y));
    }
}
#endif

// Match_SquaredDifferenceNormed8 on checked inputs.
void MatchSquaredDifferenceNormed_8U(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result)
{
#ifdef VMQ_MATCH_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        MatchSquaredDifferenceNormed_8U_Avx2(image, templ, result);
        return;
    }
#endif
    MatchSquaredDifferenceNormed_8U_Plain(image, templ, result);
}

} // namespace

bool Match_SquaredDifferenceNormed8(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result)
{
    if (image.type() != CV_8UC1 || templ.type() != CV_8UC1 || templ.empty() || templ.total() > kDirectMatchTemplate
        || templ.rows > image.rows || templ.cols > image.cols)
        return false;
    MatchSquaredDifferenceNormed_8U(image, templ, result);
    return true;
}

bool MatchFrame(const cv::Mat& image, const cv::Mat& templ, cv::Point2d& positionOut, int method, int scaleCode)
{
    if (templ.empty() || image.empty() || templ.rows > image.rows || templ.cols > image.cols
        || templ.type() != image.type() || !MatchableDepth(image.depth()))
        return false;
    const double factor = ScaleFactor(image, templ, scaleCode);
    cv::Mat img = image, tpl = templ;
    if (factor > 0) {
        cv::resize(image, img, cv::Size(), factor, factor, cv::INTER_CUBIC);
        cv::resize(templ, tpl, cv::Size(), factor, factor, cv::INTER_CUBIC);
        if (tpl.rows > img.rows || tpl.cols > img.cols || tpl.empty())
            return false;
    }
    if (img.depth() == CV_16U) {
        img.convertTo(img, CV_32F);
        tpl.convertTo(tpl, CV_32F);
    }
    cv::Mat result;
    if (method == cv::TM_SQDIFF_NORMED && img.type() == CV_8UC1 && tpl.total() <= kDirectMatchTemplate
        && double(img.rows - tpl.rows + 1) * double(img.cols - tpl.cols + 1) * double(tpl.total()) <= kDirectMatchWork)
        MatchSquaredDifferenceNormed_8U(img, tpl, result);
    else
        cv::matchTemplate(img, tpl, result, method);
    cv::Point minLoc, maxLoc;
    cv::minMaxLoc(result, nullptr, nullptr, &minLoc, &maxLoc);
    const cv::Point loc = (method == cv::TM_SQDIFF || method == cv::TM_SQDIFF_NORMED) ? minLoc : maxLoc;
    double x = loc.x, y = loc.y;
    if (factor > 0) {
        x /= factor;
        y /= factor;
    }
    positionOut = cv::Point2d(x, y);
    const int dx = image.cols - templ.cols;
    const int dy = image.rows - templ.rows;
    const long rx = std::lround(x), ry = std::lround(y);
    const long cx = std::clamp<long>(rx, 0, dx), cy = std::clamp<long>(ry, 0, dy);
    if (std::abs(cx - rx) > 2 || std::abs(cy - ry) > 2)
        return false;
    positionOut = cv::Point2d(x + (cx - rx), y + (cy - ry));
    return true;
}

bool GetRoiOfImage_Specific(const cv::Mat& image, const cv::Rect& region, int margin, cv::Mat& out)
{
    if (image.empty() || !IsRectInMat(region, image))
        return false;
    const cv::Rect grown = Rect_Inflate(region, margin, margin);
    if (IsRectInMat(grown, image)) {
        out = image(grown).clone();
        return true;
    }
    const int top = region.y < margin ? margin - region.y : 0;
    const int left = region.x < margin ? margin - region.x : 0;
    const int bottom = std::max(0, region.y + region.height + margin - image.rows);
    const int right = std::max(0, region.x + region.width + margin - image.cols);
    const cv::Rect inside = Rect_Intersection(grown, Mat_GetRect(image));
    if (inside.area() <= 0)
        return false;
    cv::copyMakeBorder(image(inside), out, top, bottom, left, right, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out.cols == region.width + 2 * margin && out.rows == region.height + 2 * margin;
}

bool AlignRGBChannels_GetShift(const cv::Mat& image, const cv::Rect& region, int margin, cv::Point2d& redShift,
                               cv::Point2d& blueShift, int scaleCode)
{
    if (image.empty() || region.area() <= 3 || !IsRectInMat(region, image) || image.channels() != 3)
        return false;
    const cv::Rect search = Rect_Intersection(Rect_Inflate(region, margin, margin), Mat_GetRect(image));
    cv::Mat searchPlanes[3];
    cv::split(image(search), searchPlanes);
    const double full = image.depth() == CV_16U ? 65535.0 : 255.0;
    cv::Mat pattern, blue, red;
    cv::normalize(searchPlanes[1](region - search.tl()), pattern, 0, full, cv::NORM_MINMAX);
    cv::normalize(searchPlanes[0], blue, 0, full, cv::NORM_MINMAX);
    cv::normalize(searchPlanes[2], red, 0, full, cv::NORM_MINMAX);
    cv::Point2d bluePos, redPos;
    redShift = blueShift = cv::Point2d(0, 0);
    if (MatchFrame(blue, pattern, bluePos, cv::TM_SQDIFF, scaleCode)
        && MatchFrame(red, pattern, redPos, cv::TM_SQDIFF, scaleCode)) {
        const cv::Point2d o(region.x - search.x, region.y - search.y);
        const cv::Point2d r = redPos - o, b = bluePos - o;
        const double limit = 0.95 * margin;
        if (std::abs(r.x) <= limit && std::abs(r.y) <= limit && std::abs(b.x) <= limit && std::abs(b.y) <= limit) {
            redShift = r;
            blueShift = b;
        }
    }
    return true;
}

namespace {

int FillFor(const cv::Mat& image, int fillLevel)
{
    return image.depth() == CV_16U && fillLevel == 255 ? 65535 : fillLevel;
}

// The image's blue, green and red planes, blue and red moved by their shifts
// with the uncovered border at fill (fillLevel for the image's depth); false
// for an image that is not colour.
bool Planes_BlueRedShifted(const cv::Mat& image, cv::Mat planes[3], const cv::Point2d& blue, const cv::Point2d& red,
                           int fillLevel, int& fill)
{
    if (!SplitRGB(image, planes))
        return false;
    fill = FillFor(image, fillLevel);
    TranslateMat_Background(planes[0], planes[0], blue.x, blue.y, fill);
    TranslateMat_Background(planes[2], planes[2], red.x, red.y, fill);
    return true;
}

} // namespace

bool AlignRGBChannels_Shift(const cv::Mat& image, cv::Mat& out, double redDx, double redDy, double greenDx,
                            double greenDy, double blueDx, double blueDy, int fillLevel)
{
    cv::Mat planes[3];
    int fill = 0;
    if (!Planes_BlueRedShifted(image, planes, {blueDx, blueDy}, {redDx, redDy}, fillLevel, fill))
        return false;
    TranslateMat_Background(planes[1], planes[1], greenDx, greenDy, fill);
    cv::merge(planes, 3, out);
    return true;
}

bool AlignRGBChannels_Auto(const cv::Mat& image, cv::Mat& out, const cv::Rect& region, cv::Point2d& redShift,
                           cv::Point2d& blueShift, int margin, int scaleCode)
{
    if (region.area() <= 3 || image.channels() != 3)
        return false;
    redShift = blueShift = cv::Point2d(0, 0);
    if (margin <= 0) {
        const int h = static_cast<int>((region.width + region.height) * 0.5);
        margin = h <= 50 ? 6 : h <= 100 ? 7 : h <= 200 ? 9 : h <= 400 ? 12 : h <= 800 ? 15 : h <= 1600 ? 20 : 25;
    }
    if (AlignRGBChannels_GetShift(image, region, margin, redShift, blueShift, scaleCode)) {
        AlignRGBChannels_Shift(image, out, -redShift.x, -redShift.y, 0, 0, -blueShift.x, -blueShift.y, 0);
        return true;
    }
    out = image;
    return true;
}

bool NormalizeLevel(cv::Mat& image, double whitePercent, int blurSize)
{
    if (image.empty() || whitePercent < 2)
        return false;
    int black = 0, white = 0;
    if (!GetMinMaxLevels_Blurred(image, black, white, blurSize))
        return false;
    const bool wide = image.depth() == CV_16U;
    const double full = wide ? 65535.0 : 255.0;
    const int range = white - black;
    if ((wide && range <= 1023) || range <= 3)
        return true;
    const double target = std::min(full, whitePercent * full / 100.0);
    const double gain = target / range;
    cv::subtract(image, cv::Scalar::all(black), image);
    image.convertTo(image, image.type(), gain, 0);
    return true;
}

cv::Mat BlackPoint_Stretch(const cv::Mat& image, double blackLevel)
{
    if (image.empty())
        return cv::Mat();
    const double full = Mat_FullScale(image);
    if (blackLevel >= full)
        return cv::Mat::zeros(image.size(), image.type());
    const double gain = full / (full - blackLevel);
    cv::Mat out;
    image.convertTo(out, image.type(), gain, -blackLevel * gain);
    return out;
}

double Similarity_SqDiffNormed(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() || b.empty() || a.size() != b.size() || a.type() != b.type() || !MatchableDepth(a.depth()))
        return 0;
    cv::Mat fa = a, fb = b;
    if (a.depth() == CV_16U) {
        a.convertTo(fa, CV_32F);
        b.convertTo(fb, CV_32F);
    }
    cv::Mat result;
    cv::matchTemplate(fa, fb, result, cv::TM_SQDIFF_NORMED);
    return 1.0 - result.at<float>(0, 0);
}

bool MatchTemplate_Pyramid(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result, int levels)
{
    if (image.empty() || templ.empty() || image.type() != templ.type()
        || (image.depth() != CV_8U && image.depth() != CV_32F) || templ.rows > image.rows || templ.cols > image.cols)
        return false;
    levels = std::max(levels, 0);
    std::vector<cv::Mat> ipyr, tpyr;
    cv::buildPyramid(image, ipyr, levels);
    cv::buildPyramid(templ, tpyr, levels);
    // Halving may leave a template too small, or larger than the image, at the top.
    while (levels > 0
           && (tpyr[levels].empty() || tpyr[levels].rows > ipyr[levels].rows || tpyr[levels].cols > ipyr[levels].cols))
        --levels;
    cv::Mat current;
    cv::matchTemplate(ipyr[levels], tpyr[levels], current, cv::TM_CCORR_NORMED);
    cv::threshold(current, current, 0.8, 0, cv::THRESH_TOZERO);
    for (int level = levels - 1; level >= 0; --level) {
        const cv::Mat& img = ipyr[level];
        const cv::Mat& tpl = tpyr[level];
        const cv::Size size(img.cols - tpl.cols + 1, img.rows - tpl.rows + 1);
        cv::Mat up;
        cv::pyrUp(current, up);
        cv::Mat upSized = cv::Mat::zeros(size, CV_32F);
        const cv::Rect common(0, 0, std::min(size.width, up.cols), std::min(size.height, up.rows));
        up(common).copyTo(upSized(common));
        cv::Mat mask;
        upSized.convertTo(mask, CV_8U, 255.0);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        cv::Mat next = cv::Mat::zeros(size, CV_32F);
        for (const auto& c : contours) {
            const cv::Rect r = cv::boundingRect(c) & cv::Rect(0, 0, size.width, size.height);
            if (r.area() <= 0)
                continue;
            const cv::Rect area(r.x, r.y, r.width + tpl.cols - 1, r.height + tpl.rows - 1);
            cv::Mat part;
            cv::matchTemplate(img(area), tpl, part, cv::TM_CCORR_NORMED);
            part.copyTo(next(r));
        }
        cv::threshold(next, next, 0.8, 0, cv::THRESH_TOZERO);
        current = next;
    }
    current.copyTo(result);
    return true;
}

void Spectrum_SwapQuadrants(cv::Mat& spectrum)
{
    if (spectrum.empty())
        return;
    // Cyclic shift by half the size in each direction: the diagonal quadrant swap
    // for even sizes, the swap of the two halves for a single row or column.
    const int w = spectrum.cols, h = spectrum.rows, sx = w / 2, sy = h / 2;
    const int srcX[2] = {0, w - sx}, dstX[2] = {sx, 0}, widths[2] = {w - sx, sx};
    const int srcY[2] = {0, h - sy}, dstY[2] = {sy, 0}, heights[2] = {h - sy, sy};
    cv::Mat out(spectrum.size(), spectrum.type());
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            if (widths[i] <= 0 || heights[j] <= 0)
                continue;
            spectrum(cv::Rect(srcX[i], srcY[j], widths[i], heights[j]))
                .copyTo(out(cv::Rect(dstX[i], dstY[j], widths[i], heights[j])));
        }
    }
    spectrum = out;
}

bool CrossCorrelation_Dft(const cv::Mat& a, const cv::Mat& b, cv::Mat& surface, double* peak)
{
    if (a.empty() || a.type() != CV_32FC1 || b.type() != CV_32FC1 || a.size() != b.size())
        return false;
    const cv::Size size(cv::getOptimalDFTSize(a.cols), cv::getOptimalDFTSize(a.rows));
    cv::Mat pa, pb;
    cv::copyMakeBorder(a, pa, 0, size.height - a.rows, 0, size.width - a.cols, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::copyMakeBorder(b, pb, 0, size.height - b.rows, 0, size.width - b.cols, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat fa, fb, product;
    cv::dft(pa, fa, cv::DFT_COMPLEX_OUTPUT);
    cv::dft(pb, fb, cv::DFT_COMPLEX_OUTPUT);
    cv::mulSpectrums(fa, fb, product, 0, true);
    cv::idft(product, surface, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    Spectrum_SwapQuadrants(surface);
    if (peak) {
        double maxV = 0;
        cv::minMaxLoc(surface, nullptr, &maxV);
        *peak = maxV;
    }
    return true;
}

bool IsGreyInColour(const cv::Mat& image)
{
    if (image.empty() || image.channels() < 3)
        return false;
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    return cv::countNonZero(planes[0] != planes[1]) == 0 && cv::countNonZero(planes[1] != planes[2]) == 0;
}

bool AlignRGBChannels_ShiftGainOffset(const cv::Mat& image, cv::Mat& out, int redDx, int redDy, int blueDx,
                                      int blueDy, double redOffset, double greenOffset, double blueOffset,
                                      double redGain, double greenGain, double blueGain, int fillLevel)
{
    cv::Mat planes[3];
    int fill = 0;
    if (!Planes_BlueRedShifted(image, planes, cv::Point2d(blueDx, blueDy), cv::Point2d(redDx, redDy), fillLevel,
                               fill))
        return false;
    planes[0].convertTo(planes[0], planes[0].type(), blueGain, blueOffset);
    planes[1].convertTo(planes[1], planes[1].type(), greenGain, greenOffset);
    planes[2].convertTo(planes[2], planes[2].type(), redGain, redOffset);
    cv::merge(planes, 3, out);
    return true;
}

} // namespace Calculate
