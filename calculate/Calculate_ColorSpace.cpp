/*
 * Adjusts saturation, hue, lightness and channel gains of 8- and 16-bit BGR images by splitting
 * them into planes of another colour space, scaling those planes and merging them back in the
 * source's depth. The Lab conversion is done here, row by row, from tables built once on first use
 * and only read afterwards, so parallel row ranges can share them. With AVX2 the bulk of a row
 * goes eight pixels at a time and a scalar loop finishes it. HLS and HSV merges go through OpenCV
 * instead. The _Parallel variants cut large images into tiles handled one after another and join
 * the results.
 */
#include "calculate/Calculate_ColorSpace.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Roi.h"
#include "calculate/Calculate_Tiles.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <type_traits>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Calculate {

namespace {

// An empty image or one with an alpha channel is refused here, so the public functions can return
// false before they touch their output.
bool IsColor8or16(const cv::Mat& image)
{
    return !image.empty() && image.channels() == 3 && (image.depth() == CV_8U || image.depth() == CV_16U);
}

// An empty plane fails even when it is compared with its own size, which is how MergeConverted
// refuses an empty first plane.
bool IsFloatPlane(const cv::Mat& plane, cv::Size size)
{
    return !plane.empty() && plane.type() == CV_32FC1 && plane.size() == size;
}

// Lab of sRGB under D65 with OpenCV's constants, computed exactly instead of through
// OpenCV's interpolated float curves (whose round trip is off by up to a few hundred steps at
// 16 bits). The curves come from fine tables: exact for integer samples, interpolated to
// better than 1e-7 elsewhere.
constexpr double kRgbToXyz[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
// Each component is the sum of the matching kRgbToXyz row, for instance 0.412453 + 0.357580 +
// 0.180423 = 0.950456, so full white divided by it gives X = Y = Z = 1 and greys come out with a
// and b at zero, up to rounding.
constexpr double kWhite[3] = {0.950456, 1.0, 1.088754};
// Where the cube root hands over to the straight line. Both give about 0.2069 there (7.787 *
// 0.008856 + 16 / 116), so the curve has no visible jump; threshold, slope and offset must be
// changed together.
constexpr float kLabT = 0.008856f;
constexpr float kLabSlope = 7.787f;
constexpr float kLabOffset = 16.0f / 116.0f;
// Slope of L in the dark part. At the threshold 903.3 * 0.008856 is about 8.0, the same as 116 *
// 0.2069 - 16.
constexpr float kLabKappa = 903.3f;
// A power of two, so multiplying a float by it is exact and the interpolation weight in Curve
// loses nothing to rounding.
constexpr int kCurveSteps = 65536;

// The curves hold floats because the AVX2 code gathers from them directly with a stride of four
// bytes.
struct LabTables {
    std::vector<float> linearOf16;  // sRGB sample v / 65535 to linear, v = 0 .. 65535
    std::vector<float> cubeRoot;    // t^(1/3) at t = i / kCurveSteps, i = 0 .. kCurveSteps
    std::vector<float> srgbOf;      // linear to sRGB at i / kCurveSteps
    float toXyz[3][3];              // rows divided by the white point
    float toRgb[3][3];              // its exact inverse, columns times the white point
};

// The function-local static is built by the first caller while concurrent callers wait, so it may
// be called from inside parallel loops without a lock.
const LabTables& Lab_Tables()
{
    static const LabTables tables = [] {
        LabTables t;
        t.linearOf16.resize(65536);
        for (int v = 0; v < 65536; ++v) {
            const double x = v / 65535.0;
            t.linearOf16[v] = static_cast<float>(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
        }
        // One entry more than there are steps: Curve reads entry i + 1, and for x = 1 that is the
        // entry at kCurveSteps.
        t.cubeRoot.resize(kCurveSteps + 1);
        t.srgbOf.resize(kCurveSteps + 1);
        for (int i = 0; i <= kCurveSteps; ++i) {
            const double x = double(i) / kCurveSteps;
            t.cubeRoot[i] = static_cast<float>(std::cbrt(x));
            t.srgbOf[i] = static_cast<float>(x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
        }
        cv::Matx33d m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = kRgbToXyz[r][c] / kWhite[r];
        // Inverted in double precision before the cast to float, so that a round trip adds only
        // single-precision error.
        const cv::Matx33d inv = m.inv();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                t.toXyz[r][c] = static_cast<float>(m(r, c));
                t.toRgb[r][c] = static_cast<float>(inv(r, c));
            }
        return t;
    }();
    return tables;
}

// Linear interpolation for x in 0..1; the caller must keep x from being negative, as only the
// upper end is limited. At x = 1, pos is 65536, i is held at 65535 and w becomes 1, which returns
// the last entry exactly.
inline float Curve(const std::vector<float>& table, float x)
{
    const float pos = x * kCurveSteps;
    const int i = std::min(static_cast<int>(pos), kCurveSteps - 1);
    const float w = pos - i;
    return table[i] + (table[i + 1] - table[i]) * w;
}

inline float LabF(const LabTables& t, float v)
{
    // The line also keeps the table away from values near zero, where the cube root is too steep
    // for linear interpolation.
    if (v <= kLabT)
        return kLabSlope * v + kLabOffset;
    // Rounding in the matrix product can put white slightly above 1, beyond the table's range,
    // hence the direct cube root.
    return v <= 1.0f ? Curve(t.cubeRoot, v) : std::cbrt(v);
}

// The threshold is LabF's own, carried over to f (about 0.2069). Negative f, which strong chroma
// can produce, takes the line and gives a negative X or Z; the clamp to 0..1 after the matrix
// deals with it.
inline float LabFInverse(float f)
{
    return f <= kLabSlope * kLabT + kLabOffset ? (f - kLabOffset) / kLabSlope : f * f * f;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Tells the row functions that the AVX2 versions were compiled. Those carry their own target
// attribute, so the rest of the program needs no AVX2, and Lab_Avx2 must still be asked at run
// time before one is called.
#define VMQ_LAB_AVX2 1
// The formulas above eight pixels a turn, operation for operation in the same order and
// single precision (no fused multiply-add), so that every result is the one of the
// scalar code.

__attribute__((target("avx2"))) inline __m256 Lab_Curve(const float* table, __m256 x)
{
    const __m256 pos = _mm256_mul_ps(x, _mm256_set1_ps(float(kCurveSteps)));
    // Truncates like the scalar cast and limits the index to 65535, so the second gather, one
    // entry further on, stays inside the 65537 entries. Negative inputs are not limited here.
    const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(pos), _mm256_set1_epi32(kCurveSteps - 1));
    const __m256 w = _mm256_sub_ps(pos, _mm256_cvtepi32_ps(i));
    const __m256 t0 = _mm256_i32gather_ps(table, i, 4);
    const __m256 t1 = _mm256_i32gather_ps(table + 1, i, 4);
    return _mm256_add_ps(t0, _mm256_mul_ps(_mm256_sub_ps(t1, t0), w));
}

__attribute__((target("avx2"))) inline __m256 Lab_F(const LabTables& t, __m256 v)
{
    // Both branches are computed for all eight lanes and the right one is picked at the end.
    const __m256 linear = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kLabSlope), v), _mm256_set1_ps(kLabOffset));
    __m256 curve = Lab_Curve(t.cubeRoot.data(), v);
    // Above 1 (a rounding step above white at most): the cube root itself.
    const int above = _mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_GT_OQ));
    // Lanes above 1 had their index limited in Lab_Curve, so the gather was within bounds, but
    // their value was extrapolated; they are recomputed one by one with the scalar function.
    if (above) {
        alignas(32) float values[8], roots[8];
        _mm256_store_ps(values, v);
        _mm256_store_ps(roots, curve);
        for (int i = 0; i < 8; ++i)
            if (above & (1 << i))
                roots[i] = std::cbrt(values[i]);
        curve = _mm256_load_ps(roots);
    }
    // The mask takes the line where v <= kLabT, the same side of the threshold as LabF.
    return _mm256_blendv_ps(curve, linear, _mm256_cmp_ps(v, _mm256_set1_ps(kLabT), _CMP_LE_OQ));
}

__attribute__((target("avx2"))) inline __m256 Lab_Row3(const float m[3], __m256 a, __m256 b, __m256 c)
{
    // Adds as (m0 * a + m1 * b) + m2 * c, the order in which C++ evaluates the scalar expression;
    // another grouping could change the last bit.
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[0]), a), _mm256_mul_ps(_mm256_set1_ps(m[1]), b)),
                         _mm256_mul_ps(_mm256_set1_ps(m[2]), c));
}

// Eight interleaved pixels as their blue, green and red samples in 32-bit lanes.
template <typename T>
__attribute__((target("avx2"))) inline void Bgr_Deinterleave(const T* s, __m256i c[3])
{
    __m256i v[3];
    // Loads 24 samples in three steps of exactly eight (8 bytes or 16 bytes), so nothing is read
    // beyond the eight pixels, even at the end of the last row.
    for (int k = 0; k < 3; ++k) {
        if constexpr (sizeof(T) == 1)
            v[k] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 8 * k)));
        else
            v[k] = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * k)));
    }
    // Lane j of channel k comes from sample 3j + k: vector (3j + k) / 8, lane (3j + k) % 8.
    const __m256i gather = _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
    // Blue is samples 0, 3, 6, 9, 12, 15, 18, 21: lanes 0, 3, 6 of v[0], lanes 1, 4, 7 of v[1]
    // (mask 0x92) and lanes 2, 5 of v[2] (mask 0x24). These lanes do not overlap, so two blends
    // collect them and the permutation puts them in pixel order.
    c[0] = _mm256_permutevar8x32_epi32(_mm256_blend_epi32(_mm256_blend_epi32(v[0], v[1], 0x92), v[2], 0x24), gather);
    // Green starts one sample later: lanes 1, 4, 7 of v[0], then 2, 5 of v[1] (mask 0x24) and 0,
    // 3, 6 of v[2] (mask 0x49).
    c[1] = _mm256_permutevar8x32_epi32(_mm256_blend_epi32(_mm256_blend_epi32(v[0], v[1], 0x24), v[2], 0x49),
                                       _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    c[2] = _mm256_permutevar8x32_epi32(_mm256_blend_epi32(_mm256_blend_epi32(v[0], v[1], 0x49), v[2], 0x92),
                                       _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

// One row of BgrRows_ToLab; returns the pixels done.
template <typename T>
__attribute__((target("avx2"))) int BgrRow_ToLab_Avx2(const LabTables& t, const T* s, float* L, float* A, float* B,
                                                      int cols)
{
    // Brings 8-bit samples onto the 16-bit table: 255 * 257 = 65535, and v * 257 / 65535 is
    // exactly v / 255.
    const __m256i scale = _mm256_set1_epi32(sizeof(T) == 1 ? 257 : 1);
    const float* linear = t.linearOf16.data();
    int x = 0;
    // Takes full groups of eight only: for 20 columns it stops at 16 and the caller's scalar loop
    // does the last 4.
    for (; x + 8 <= cols; x += 8) {
        __m256i samples[3];
        Bgr_Deinterleave(s + 3 * x, samples);
        __m256 c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = _mm256_i32gather_ps(linear, _mm256_mullo_epi32(samples[k], scale), 4);
        const __m256 b = c[0], g = c[1], r = c[2];
        const __m256 X = Lab_Row3(t.toXyz[0], r, g, b);
        const __m256 Y = Lab_Row3(t.toXyz[1], r, g, b);
        const __m256 Z = Lab_Row3(t.toXyz[2], r, g, b);
        const __m256 fx = Lab_F(t, X), fy = Lab_F(t, Y), fz = Lab_F(t, Z);
        const __m256 lHigh = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(116.0f), fy), _mm256_set1_ps(16.0f));
        const __m256 lLow = _mm256_mul_ps(_mm256_set1_ps(kLabKappa), Y);
        // L follows the cube root above the threshold and the straight line kLabKappa * Y below
        // it, as in the scalar loop.
        _mm256_storeu_ps(L + x, _mm256_blendv_ps(lLow, lHigh, _mm256_cmp_ps(Y, _mm256_set1_ps(kLabT), _CMP_GT_OQ)));
        _mm256_storeu_ps(A + x, _mm256_mul_ps(_mm256_set1_ps(500.0f), _mm256_sub_ps(fx, fy)));
        _mm256_storeu_ps(B + x, _mm256_mul_ps(_mm256_set1_ps(200.0f), _mm256_sub_ps(fy, fz)));
    }
    return x;
}

__attribute__((target("avx2"))) inline __m256 Lab_FInverse(__m256 f)
{
    // The division is kept, rather than a multiplication by the reciprocal, because LabFInverse
    // divides too and the results must match bit for bit.
    const __m256 low = _mm256_div_ps(_mm256_sub_ps(f, _mm256_set1_ps(kLabOffset)), _mm256_set1_ps(kLabSlope));
    const __m256 high = _mm256_mul_ps(_mm256_mul_ps(f, f), f);
    return _mm256_blendv_ps(high, low, _mm256_cmp_ps(f, _mm256_set1_ps(kLabSlope * kLabT + kLabOffset), _CMP_LE_OQ));
}

// One row of LabRows_ToBgr; returns the pixels done.
template <typename OutT>
__attribute__((target("avx2"))) int LabRow_ToBgr_Avx2(const LabTables& t, const float* l, const float* a,
                                                      const float* b, OutT* d, int cols, float scale)
{
    // The threshold in terms of L, about 8.0; testing L directly spares the inverse curve for Y.
    const float lThreshold = kLabKappa * kLabT;
    int x = 0;
    for (; x + 8 <= cols; x += 8) {
        const __m256 lv = _mm256_loadu_ps(l + x);
        // Multiplies by the rounded reciprocal exactly as the scalar loop does; a division could
        // differ in the last bit.
        const __m256 yLow = _mm256_mul_ps(lv, _mm256_set1_ps(1.0f / kLabKappa));
        const __m256 fyLow = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(kLabSlope), yLow), _mm256_set1_ps(kLabOffset));
        const __m256 fyHigh = _mm256_mul_ps(_mm256_add_ps(lv, _mm256_set1_ps(16.0f)), _mm256_set1_ps(1.0f / 116.0f));
        const __m256 yHigh = _mm256_mul_ps(_mm256_mul_ps(fyHigh, fyHigh), fyHigh);
        const __m256 low = _mm256_cmp_ps(lv, _mm256_set1_ps(lThreshold), _CMP_LE_OQ);
        const __m256 Y = _mm256_blendv_ps(yHigh, yLow, low);
        const __m256 fy = _mm256_blendv_ps(fyHigh, fyLow, low);
        const __m256 X =
            Lab_FInverse(_mm256_add_ps(fy, _mm256_mul_ps(_mm256_loadu_ps(a + x), _mm256_set1_ps(1.0f / 500.0f))));
        const __m256 Z =
            Lab_FInverse(_mm256_sub_ps(fy, _mm256_mul_ps(_mm256_loadu_ps(b + x), _mm256_set1_ps(1.0f / 200.0f))));
        alignas(32) float values[3][8];
        for (int c = 0; c < 3; ++c) {
            // max(0, v) keeps -0 as the scalar clamp does, and turns nothing into an index out of the table.
            const __m256 linear = _mm256_min_ps(_mm256_max_ps(_mm256_setzero_ps(), Lab_Row3(t.toRgb[2 - c], X, Y, Z)),
                                                _mm256_set1_ps(1.0f));
            // The clamp to 0..1 has to come first, since Lab_Curve needs a non-negative input; the
            // line replaces the table below 0.0031308.
            const __m256 v = _mm256_blendv_ps(Lab_Curve(t.srgbOf.data(), linear),
                                              _mm256_mul_ps(_mm256_set1_ps(12.92f), linear),
                                              _mm256_cmp_ps(linear, _mm256_set1_ps(0.0031308f), _CMP_LE_OQ));
            _mm256_store_ps(values[c], _mm256_mul_ps(v, _mm256_set1_ps(scale)));
        }
        OutT* out = d + 3 * x;
        // Float output is stored as it is, without rounding.
        if constexpr (std::is_same<OutT, float>::value) {
            for (int i = 0; i < 8; ++i)
                for (int c = 0; c < 3; ++c)
                    out[3 * i + c] = OutT(values[c][i]);
        } else {
            // The conversion rounds to nearest under the default rounding mode, like saturate_cast
            // of a float, and the saturate_cast of the integer then limits it to the output's
            // range.
            alignas(32) int rounded[3][8];
            for (int c = 0; c < 3; ++c)
                _mm256_store_si256(reinterpret_cast<__m256i*>(rounded[c]),
                                   _mm256_cvtps_epi32(_mm256_load_ps(values[c])));
            for (int i = 0; i < 8; ++i)
                for (int c = 0; c < 3; ++c)
                    out[3 * i + c] = cv::saturate_cast<OutT>(rounded[c][i]);
        }
    }
    return x;
}

// The processor is asked once and the answer kept, as this is called for each row.
bool Lab_Avx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

// The planes must already be CV_32FC1 and of src's size. Only the given rows are written, so
// disjoint ranges can run at the same time.
template <typename T>
void BgrRows_ToLab(const cv::Mat& src, cv::Mat planes[3], const cv::Range& rows)
{
    const LabTables& t = Lab_Tables();
    const int scale = sizeof(T) == 1 ? 257 : 1;
    for (int y = rows.start; y < rows.end; ++y) {
        const T* s = src.ptr<T>(y);
        float* L = planes[0].ptr<float>(y);
        float* A = planes[1].ptr<float>(y);
        float* B = planes[2].ptr<float>(y);
        int x = 0;
#ifdef VMQ_LAB_AVX2
        if (Lab_Avx2())
            x = BgrRow_ToLab_Avx2<T>(t, s, L, A, B, src.cols);
#endif
        // Resumes at the first pixel the vector code left, or at 0 without it.
        for (s += 3 * x; x < src.cols; ++x, s += 3) {
            const float b = t.linearOf16[s[0] * scale], g = t.linearOf16[s[1] * scale], r = t.linearOf16[s[2] * scale];
            const float X = t.toXyz[0][0] * r + t.toXyz[0][1] * g + t.toXyz[0][2] * b;
            const float Y = t.toXyz[1][0] * r + t.toXyz[1][1] * g + t.toXyz[1][2] * b;
            const float Z = t.toXyz[2][0] * r + t.toXyz[2][1] * g + t.toXyz[2][2] * b;
            const float fx = LabF(t, X), fy = LabF(t, Y), fz = LabF(t, Z);
            // White has fy = 1 and gives L = 100; a dark Y of 0.001 takes the line and gives
            // 0.9033.
            L[x] = Y > kLabT ? 116.0f * fy - 16.0f : kLabKappa * Y;
            A[x] = 500.0f * (fx - fy);
            B[x] = 200.0f * (fy - fz);
        }
    }
}

// BGR in 0..1 (linear values clipped to 0..1 before the sRGB curve, as OpenCV does), times
// scale into the output's type.
template <typename OutT>
void LabRows_ToBgr(const cv::Mat& L, const cv::Mat& A, const cv::Mat& B, cv::Mat& bgr, float scale,
                   const cv::Range& rows)
{
    const LabTables& t = Lab_Tables();
    const float lThreshold = kLabKappa * kLabT;
    for (int y = rows.start; y < rows.end; ++y) {
        const float* l = L.ptr<float>(y);
        const float* a = A.ptr<float>(y);
        const float* b = B.ptr<float>(y);
        OutT* d = bgr.ptr<OutT>(y);
        int x = 0;
#ifdef VMQ_LAB_AVX2
        if (Lab_Avx2())
            x = LabRow_ToBgr_Avx2<OutT>(t, l, a, b, d, L.cols, scale);
#endif
        for (d += 3 * x; x < L.cols; ++x, d += 3) {
            float Y, fy;
            // Inverse of the two branches for L. For L = 100, fy = 116 / 116 = 1 and Y = 1; for L
            // = 0, Y = 0 and fy is the offset 16 / 116.
            if (l[x] <= lThreshold) {
                Y = l[x] * (1.0f / kLabKappa);
                fy = kLabSlope * Y + kLabOffset;
            } else {
                fy = (l[x] + 16.0f) * (1.0f / 116.0f);
                Y = fy * fy * fy;
            }
            const float X = LabFInverse(fy + a[x] * (1.0f / 500.0f));
            const float Z = LabFInverse(fy - b[x] * (1.0f / 200.0f));
            for (int c = 0; c < 3; ++c) {
                // The matrix rows are red, green, blue while the pixel is stored blue first, hence
                // row 2 for c = 0.
                const float* m = t.toRgb[2 - c];
                // Colours outside sRGB are clipped per channel, which also keeps the table index
                // in Curve within range.
                const float linear = std::clamp(m[0] * X + m[1] * Y + m[2] * Z, 0.0f, 1.0f);
                const float v = linear <= 0.0031308f ? 12.92f * linear : Curve(t.srgbOf, linear);
                d[c] = cv::saturate_cast<OutT>(v * scale);
            }
        }
    }
}

// Any code other than the 8- and 16-bit ones gives a float image in 0..1. The planes must be float
// and of equal size, otherwise out stays untouched.
bool MergeConverted(const cv::Mat& p0, const cv::Mat& p1, const cv::Mat& p2, cv::Mat& out, int code, int conversion)
{
    if (!IsFloatPlane(p0, p0.size()) || !IsFloatPlane(p1, p0.size()) || !IsFloatPlane(p2, p0.size()))
        return false;
    if (conversion == cv::COLOR_Lab2BGR) {
        // Straight into the output type: no float image in between.
        cv::Mat merged;
        // The sample argument only carries the output type; its value is not used.
        const auto rowsInto = [&](auto sample, float scale) {
            using OutT = decltype(sample);
            merged.create(p0.size(), CV_MAKETYPE(cv::DataType<OutT>::depth, 3));
            cv::parallel_for_(cv::Range(0, p0.rows),
                              [&](const cv::Range& rows) { LabRows_ToBgr<OutT>(p0, p1, p2, merged, scale, rows); });
        };
        if (code == MergeCode_8U)
            rowsInto(uchar(), 255.0f);
        else if (code == MergeCode_16U)
            rowsInto(ushort(), 65535.0f);
        else
            rowsInto(float(), 1.0f);
        // Assigned after all rows are written to a separate buffer, so out may be one of the input
        // planes.
        out = merged;
        return true;
    }
    const cv::Mat planes[3] = {p0, p1, p2};
    cv::Mat merged;
    cv::merge(planes, 3, merged);
    // Float HLS and HSV expect hue in degrees and the other two planes in 0..1, and the result is
    // in 0..1, which explains the factors 255 and 65535 below.
    cv::cvtColor(merged, merged, conversion);
    if (code == MergeCode_8U)
        merged.convertTo(out, CV_8UC3, 255.0);
    else if (code == MergeCode_16U)
        merged.convertTo(out, CV_16UC3, 65535.0);
    else
        out = merged;
    return true;
}

// Lab planes into dst, an existing image of their size with the depth to write (8 or 16
// bits, three channels), which may be a view of a larger one.
bool LabPlanes_MergeInto(const cv::Mat& L, const cv::Mat& a, const cv::Mat& b, cv::Mat& dst)
{
    // The size and type are checked rather than set: creating dst anew would detach a view from
    // the larger image that is meant to receive the pixels.
    if (!IsFloatPlane(L, dst.size()) || !IsFloatPlane(a, dst.size()) || !IsFloatPlane(b, dst.size()) ||
        !IsColor8or16(dst))
        return false;
    cv::parallel_for_(cv::Range(0, dst.rows), [&](const cv::Range& rows) {
        if (dst.depth() == CV_8U)
            LabRows_ToBgr<uchar>(L, a, b, dst, 255.0f, rows);
        else
            LabRows_ToBgr<ushort>(L, a, b, dst, 65535.0f, rows);
    });
    return true;
}

// Lab planes of an 8- or 16-bit colour image.
bool SplitLab(const cv::Mat& src, cv::Mat planes[3])
{
    return IsColor8or16(src) && ColorSpace_Split(src, planes);
}

} // namespace

bool Lab_FromBGR(const cv::Mat& src, cv::Mat planes[3])
{
    if (!IsColor8or16(src))
        return false;
    // The planes are filled locally and handed over at the end, so the caller's array is unchanged
    // when the source is refused.
    cv::Mat out[3];
    for (cv::Mat& p : out)
        p.create(src.size(), CV_32FC1);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        if (src.depth() == CV_8U)
            BgrRows_ToLab<uchar>(src, out, rows);
        else
            BgrRows_ToLab<ushort>(src, out, rows);
    });
    for (int i = 0; i < 3; ++i)
        planes[i] = out[i];
    return true;
}

// Every depth but 8-bit maps to the 16-bit code, so callers must have checked the image with
// IsColor8or16.
int MergeCode_ForDepth(const cv::Mat& image)
{
    return image.depth() == CV_8U ? MergeCode_8U : MergeCode_16U;
}

bool ColorSpace_Merge(const cv::Mat& L, const cv::Mat& a, const cv::Mat& b, cv::Mat& out, int code)
{
    return MergeConverted(L, a, b, out, code, cv::COLOR_Lab2BGR);
}

bool ColorSpace_MergeHLS(const cv::Mat& H, const cv::Mat& L, const cv::Mat& S, cv::Mat& out, int code)
{
    return MergeConverted(H, L, S, out, code, cv::COLOR_HLS2BGR);
}

bool ColorSpace_MergeHSV(const cv::Mat& H, const cv::Mat& S, const cv::Mat& V, cv::Mat& out, int code)
{
    return MergeConverted(H, S, V, out, code, cv::COLOR_HSV2BGR);
}

namespace {

// ColorSaturation's steps on the chroma planes, in place.
void Saturation_ScaleChroma(cv::Mat lab[3], int saturation, double sigma)
{
    // A saturation of 0 gives factor 1, 25 doubles the chroma and -25 removes it, leaving grey.
    // The loop starts at 1 so that L, and with it the sharpness of the image, is not blurred.
    const double factor = saturation / 25.0 + 1.0;
    for (int i = 1; i < 3; ++i) {
        if (sigma > 0.4)
            cv::GaussianBlur(lab[i], lab[i], cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
        if (saturation != 0)
            lab[i] *= factor;
    }
}

// How far the chroma blur of sigma reaches: the radius of the kernel OpenCV derives for
// float planes.
int Saturation_Reach(double sigma)
{
    // Example: sigma 2 gives a kernel of 2 * 4 * 2 + 1 = 17 and a reach of 8; the | 1 makes an
    // even size odd, so sigma 2.1 rounds to 18, becomes 19 and reaches 9. The 0.4 limit must agree
    // with Saturation_ScaleChroma.
    return sigma > 0.4 ? (cvRound(sigma * 4 * 2 + 1) | 1) / 2 : 0;
}

} // namespace

bool ColorSaturation(const cv::Mat& src, cv::Mat& out, int saturation, double sigma)
{
    if (!IsColor8or16(src))
        return false;
    // With nothing to change the pixels are copied, which avoids the rounding of a trip through
    // Lab.
    if (saturation == 0 && sigma <= 0.4) {
        out = src.clone();
        return true;
    }
    cv::Mat lab[3];
    if (!ColorSpace_Split(src, lab))
        return false;
    Saturation_ScaleChroma(lab, saturation, sigma);
    return ColorSpace_Merge(lab[0], lab[1], lab[2], out, MergeCode_ForDepth(src));
}

bool ColorSaturation_Parallel(const cv::Mat& src, cv::Mat& out, int saturation, double sigma)
{
    if (!IsColor8or16(src))
        return false;
    const auto onePass = [&](const cv::Mat& tile, cv::Mat& result) {
        return ColorSaturation(tile, result, saturation, sigma);
    };
    PieceLayout layout;
    // Without a tile layout the whole image goes through ColorSaturation in one pass.
    if (PieceLayout_EightTiles(src, 20000000.0, 75, layout) != TileSplit_Tiles)
        return onePass(src, out);
    if (saturation == 0 && sigma <= 0.4) {
        out = src.clone();
        return true;
    }
    // A tile's inner part depends on the pixels within the blur's reach only: each tile is
    // split over its inner part and that reach (within its grown rectangle), and only its
    // inner part is merged, straight into the joined image.
    const int reach = Saturation_Reach(sigma) + 1;
    // A wider blur, from a sigma of about 18.6 on, would need more surroundings than this path
    // allows for, so the general tile routine runs onePass on the tiles instead.
    if (reach > 75)
        return Pieces_RunSequential(src, out, layout, onePass);
    cv::Mat joined(src.size(), src.type());
    for (size_t i = 0; i < layout.grown.size(); ++i) {
        // The inner rectangle is stored relative to its grown tile; adding the tile's corner gives
        // image coordinates.
        const cv::Rect inner = layout.inner[i] + layout.grown[i].tl();
        // The blur reflects at the edge of this rectangle, which spoils only pixels within its
        // reach of that edge. The extra border keeps them out of the inner part, except where the
        // grown tile itself ends.
        const cv::Rect read =
            cv::Rect(inner.x - reach, inner.y - reach, inner.width + 2 * reach, inner.height + 2 * reach) &
            layout.grown[i];
        cv::Mat lab[3];
        if (!ColorSpace_Split(src(read), lab))
            return false;
        Saturation_ScaleChroma(lab, saturation, sigma);
        // The inner part again, now relative to the planes, which start at the corner of the read
        // rectangle.
        const cv::Rect at = inner - read.tl();
        // Shares its pixels with joined, so merging into it writes the final image without another
        // copy.
        cv::Mat target = joined(inner);
        if (!LabPlanes_MergeInto(lab[0](at), lab[1](at), lab[2](at), target))
            return false;
    }
    out = joined;
    return true;
}

bool HueSaturation(const cv::Mat& src, cv::Mat& out, int hueShift, int saturation, int lightness)
{
    cv::Mat hsv[3];
    if (!IsColor8or16(src) || !ColorSpace_SplitHSV(src, hsv))
        return false;
    if (hueShift != 0) {
        // Taken modulo 360 here: the vectorised conversion back does not wrap every hue.
        for (int y = 0; y < hsv[0].rows; ++y) {
            float* h = hsv[0].ptr<float>(y);
            for (int x = 0; x < hsv[0].cols; ++x) {
                // A hue of 350 shifted by 30 is 380 and becomes 20; 10 shifted by -30 is -20,
                // floor gives -1 and it becomes 340.
                const float turned = h[x] + hueShift;
                h[x] = turned - 360.0f * std::floor(turned / 360.0f);
                // A tiny negative hue plus 360 can round to exactly 360 in single precision; this
                // keeps the range at 0 up to but not including 360.
                if (h[x] >= 360.0f)
                    h[x] = 0.0f;
            }
        }
    }
    // Increases act 1.8 times as strongly as decreases: 50 gives 90 / 50 + 1 = 2.8, while -50
    // gives 0 and so grey.
    const double s = saturation > 0 ? 1.8 * saturation : saturation;
    if (saturation != 0)
        hsv[1] *= s / 50.0 + 1.0;
    // Scales V: -50 gives black, 50 doubles it.
    if (lightness != 0)
        hsv[2] *= lightness / 50.0 + 1.0;
    return ColorSpace_MergeHSV(hsv[0], hsv[1], hsv[2], out, MergeCode_ForDepth(src));
}

bool HueSaturation_Parallel(const cv::Mat& src, cv::Mat& out, int hueShift, int saturation, int lightness)
{
    if (!IsColor8or16(src))
        return false;
    // The tiles need no blur margin for correctness, since an output pixel depends on its own
    // input pixel alone.
    return EightTiles_RunSequential(src, out, [&](const cv::Mat& tile, cv::Mat& result) {
        return HueSaturation(tile, result, hueShift, saturation, lightness);
    });
}

bool BrightnessColors(const cv::Mat& src, cv::Mat& out, int yPercent, int crPercent, int cbPercent)
{
    cv::Mat ycrcb;
    if (!IsColor8or16(src) || !BGRToYCrCb(src, ycrcb))
        return false;
    // 100 per cent gives a scale of exactly 1, and Channels_Linear then leaves that channel as it
    // is.
    const double scale[3] = {yPercent / 100.0, crPercent / 100.0, cbPercent / 100.0};
    const double shift[3] = {0.0, 0.0, 0.0};
    // Source and destination may be the same image, because Channels_Linear works on split copies.
    if (!Channels_Linear(ycrcb, ycrcb, scale, shift))
        return false;
    return YCrCbToBGR(ycrcb, out);
}

bool BrightnessColors_Parallel(const cv::Mat& src, cv::Mat& out, int yPercent, int crPercent, int cbPercent)
{
    if (!IsColor8or16(src))
        return false;
    return EightTiles_RunSequential(src, out, [&](const cv::Mat& tile, cv::Mat& result) {
        return BrightnessColors(tile, result, yPercent, crPercent, cbPercent);
    });
}

bool BrightnessColors_Lab(const cv::Mat& src, cv::Mat& out, int lightness, int aAmount, int bAmount)
{
    cv::Mat lab[3];
    if (!SplitLab(src, lab))
        return false;
    // Darkening scales L towards 0. Lightening compresses it towards 100 instead: with 20, L = 50
    // becomes 50 * 0.8 + 20 = 60 and white stays at 100, so highlights are not clipped.
    if (lightness <= 0)
        lab[0] *= (100.0 + lightness) / 100.0;
    else
        lab[0].convertTo(lab[0], -1, (100.0 - lightness) / 100.0, lightness);
    // Same scale as ColorSaturation: 0 is neutral, 25 doubles the axis, -25 flattens it.
    lab[1] *= aAmount / 25.0 + 1.0;
    lab[2] *= bAmount / 25.0 + 1.0;
    return ColorSpace_Merge(lab[0], lab[1], lab[2], out, MergeCode_ForDepth(src));
}

// Puts the given luminance in place of the colour image's L and keeps its a and b. On success the
// caller's luminance image is released; on failure it is kept.
bool ConversionLRGB_RGB(cv::Mat& luminance, const cv::Mat& color, cv::Mat& out, double factor)
{
    if (!IsColor8or16(color) || luminance.empty() || luminance.channels() != 1 ||
        luminance.depth() != color.depth() || luminance.size() != color.size())
        return false;
    cv::Mat lab[3];
    if (!ColorSpace_Split(color, lab))
        return false;
    // Full scale maps to L = 100, so with factor 1 an 8-bit 255 gives 100. The samples are taken
    // as L directly, without a gamma curve.
    const double toL = color.depth() == CV_8U ? 100.0 / 255.0 : 100.0 / 65535.0;
    luminance.convertTo(lab[0], CV_32F, toL * factor);
    if (!ColorSpace_Merge(lab[0], lab[1], lab[2], out, MergeCode_ForDepth(color)))
        return false;
    luminance.release();
    return true;
}

bool OffsetGainRGB(const cv::Mat& src, cv::Mat& out, double offsetRed, double offsetGreen, double offsetBlue,
                   double gainRed, double gainGreen, double gainBlue)
{
    if (!IsColor8or16(src))
        return false;
    if (offsetRed == 0 && offsetGreen == 0 && offsetBlue == 0 && gainRed == 1 && gainGreen == 1 && gainBlue == 1) {
        out = src.clone();
        return true;
    }
    // The image is stored blue first, so the red, green, blue arguments are reversed here.
    const double scale[3] = {gainBlue, gainGreen, gainRed};
    // The offset is subtracted before the gain: (x - offset) * gain = x * gain - offset * gain.
    // With offset 10 and gain 2, a sample of 110 becomes 200. Offsets are in the source's own
    // sample units.
    const double shift[3] = {-offsetBlue * gainBlue, -offsetGreen * gainGreen, -offsetRed * gainRed};
    return Channels_Linear(src, out, scale, shift);
}

// The arrays follow the stored channel order, whatever the colour space: blue, green, red or Y,
// Cr, Cb.
bool Channels_Linear(const cv::Mat& src, cv::Mat& out, const double scale[3], const double shift[3])
{
    if (!IsColor8or16(src))
        return false;
    cv::Mat planes[3];
    cv::split(src, planes);
    // Depth -1 keeps the sample type, so results are rounded and saturated to 8 or 16 bits;
    // neutral channels are skipped.
    for (int i = 0; i < 3; ++i)
        if (scale[i] != 1.0 || shift[i] != 0.0)
            planes[i].convertTo(planes[i], -1, scale[i], shift[i]);
    cv::merge(planes, 3, out);
    return true;
}

} // namespace Calculate
