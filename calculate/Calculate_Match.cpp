#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <cstring>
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
// samples) are computed directly from exact integer sums.
constexpr double kDirectMatchWork = 2.5e6;
constexpr std::size_t kDirectMatchTemplate = 16384;

// 16-bit samples are held less this, as 16-bit signed numbers; 8-bit ones as they are.
constexpr int kSampleOffset16 = 32768;
// Samples readable past each prepared image row: a row of positions reads up to 16 x chunks
// + 7 samples beyond its first one, or 32 x chunks + 7 bytes.
constexpr int kRowPad = 32;
constexpr int kBytePad = 64;
// 8-bit template samples are held as bytes less this.
constexpr int kTemplateOffset8 = 128;

// The most the searches may use (SqDiff_LimitInstructions).
std::atomic<int> gMostInstructions{int(SqDiffInstructions::DotProducts)};

// What the processor has, up to the most the searches may use.
SqDiffInstructions UsableInstructions()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const SqDiffInstructions has =
        !__builtin_cpu_supports("avx2") ? SqDiffInstructions::Plain
        : __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw")
                && __builtin_cpu_supports("avx512vnni")
            ? SqDiffInstructions::DotProducts
            : SqDiffInstructions::Avx2;
#else
    static const SqDiffInstructions has = SqDiffInstructions::Plain;
#endif
    return SqDiffInstructions(std::min(int(has), gMostInstructions.load(std::memory_order_relaxed)));
}
// Integral-image entries readable past each row: eight positions are read at once.
constexpr int kSatPad = 8;
// The height of the template's blocks whose sums bound what the rows not yet added can add.
constexpr int kBandRows = 4;
// How many template rows a search adds between two looks at whether its places can still win:
// whole bands.
constexpr int kLookRows = 2 * kBandRows;
// The width of the blocks, and the most rows and columns of a template cut into them.
constexpr int kBlockCols = 16;
constexpr int kMostBlockSide = 128;
// A place is left only when its least possible value exceeds the best one by this share: far
// more than float rounding, so a place left never has the best float value.
constexpr double kLeaveMargin = 1e-6;

// The normalised value of one position: ssd / t, t = sqrt(window sum of squares) x template
// norm, 1 where that is not below 1 or the window is black.
inline double NormedScale(double window, double templNorm)
{
    return window <= std::min(0.5, 10 * FLT_EPSILON * window) ? 0.0 : std::sqrt(window) * templNorm;
}
inline double NormedOf(double ssd, double t)
{
    return ssd < t ? ssd / t : 1.0;
}

// One row of an image's samples (less offset) and integral images: the running sums of the
// row added to the entries of the row above; exact squares only for 16-bit samples.
template <typename T>
void IntegralRow(const T* from, int cols, int offset, short* to, const std::uint32_t* squares32Above,
                 std::uint32_t* squares32, const std::int64_t* squaresAbove, std::int64_t* squares,
                 const std::uint32_t* sumsAbove, std::uint32_t* sums)
{
    if constexpr (sizeof(T) == 1) {
        std::uint32_t rowSum2 = 0, rowSum = 0;
        for (int c = 0; c < cols; ++c) {
            const std::uint32_t v = from[c];
            to[c] = short(v);
            rowSum += v;
            rowSum2 += v * v;
            squares32[c + 1] = squares32Above[c + 1] + rowSum2;
            sums[c + 1] = sumsAbove[c + 1] + rowSum;
        }
    } else {
        std::int64_t rowSum2 = 0;
        std::uint32_t rowSum = 0;
        for (int c = 0; c < cols; ++c) {
            const std::uint32_t v = from[c];
            to[c] = short(int(v) - offset);
            rowSum += v;
            rowSum2 += std::int64_t(v) * v;
            const std::int64_t s = squaresAbove[c + 1] + rowSum2;
            squares[c + 1] = s;
            squares32[c + 1] = std::uint32_t(s);
            sums[c + 1] = sumsAbove[c + 1] + rowSum;
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Running sums of the eight 32-bit lanes of x (lane j: x0 + ... + xj), modulo 2^32.
__attribute__((target("avx2"), always_inline)) inline __m256i RunningSums8_Avx2(__m256i x)
{
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    // The upper four lanes add the fourth.
    return _mm256_add_epi32(x, _mm256_permute2x128_si256(_mm256_shuffle_epi32(x, 0xFF), x, 0x08));
}
// The same of four 64-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i RunningSums4_Avx2(__m256i x)
{
    x = _mm256_add_epi64(x, _mm256_slli_si256(x, 8));
    return _mm256_add_epi64(x, _mm256_blend_epi32(_mm256_setzero_si256(),
                                                  _mm256_permute4x64_epi64(x, _MM_SHUFFLE(1, 1, 0, 0)), 0xF0));
}

// IntegralRow eight samples at a time, the rest one at a time.
template <typename T>
__attribute__((target("avx2"))) void IntegralRow_Avx2(const T* from, int cols, int offset, short* to,
                                                     const std::uint32_t* squares32Above, std::uint32_t* squares32,
                                                     const std::int64_t* squaresAbove, std::int64_t* squares,
                                                     const std::uint32_t* sumsAbove, std::uint32_t* sums)
{
#define VMQ_AT(p) reinterpret_cast<__m256i*>(p)
#define VMQ_CAT(p) reinterpret_cast<const __m256i*>(p)
    const __m256i last = _mm256_set1_epi32(7);
    __m256i rowSum = _mm256_setzero_si256(), rowSum2 = _mm256_setzero_si256();
    int c = 0;
    for (; c + 8 <= cols; c += 8) {
        __m256i v;
        if constexpr (sizeof(T) == 1) {
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c), _mm_cvtepu8_epi16(b));
            v = _mm256_cvtepu8_epi32(b);
        } else {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + c));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c), _mm_sub_epi16(w, _mm_set1_epi16(short(offset))));
            v = _mm256_cvtepu16_epi32(w);
        }
        rowSum = _mm256_add_epi32(RunningSums8_Avx2(v), rowSum);
        _mm256_storeu_si256(VMQ_AT(sums + c + 1), _mm256_add_epi32(_mm256_loadu_si256(VMQ_CAT(sumsAbove + c + 1)), rowSum));
        rowSum = _mm256_permutevar8x32_epi32(rowSum, last);
        if constexpr (sizeof(T) == 1) {
            // Squares below 2^16: one 16-bit product a lane.
            rowSum2 = _mm256_add_epi32(RunningSums8_Avx2(_mm256_madd_epi16(v, v)), rowSum2);
            _mm256_storeu_si256(VMQ_AT(squares32 + c + 1),
                                _mm256_add_epi32(_mm256_loadu_si256(VMQ_CAT(squares32Above + c + 1)), rowSum2));
            rowSum2 = _mm256_permutevar8x32_epi32(rowSum2, last);
        } else {
            // Exact 64-bit squares, four at a time; the 32-bit ones their low halves.
            const __m256i lo = _mm256_cvtepu32_epi64(_mm256_castsi256_si128(v));
            const __m256i hi = _mm256_cvtepu32_epi64(_mm256_extracti128_si256(v, 1));
            const __m256i runLo = _mm256_add_epi64(RunningSums4_Avx2(_mm256_mul_epu32(lo, lo)), rowSum2);
            const __m256i runHi = _mm256_add_epi64(RunningSums4_Avx2(_mm256_mul_epu32(hi, hi)),
                                                   _mm256_permute4x64_epi64(runLo, 0xFF));
            rowSum2 = _mm256_permute4x64_epi64(runHi, 0xFF);
            const __m256i a = _mm256_add_epi64(runLo, _mm256_loadu_si256(VMQ_CAT(squaresAbove + c + 1)));
            const __m256i b = _mm256_add_epi64(runHi, _mm256_loadu_si256(VMQ_CAT(squaresAbove + c + 5)));
            _mm256_storeu_si256(VMQ_AT(squares + c + 1), a);
            _mm256_storeu_si256(VMQ_AT(squares + c + 5), b);
            const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
            _mm256_storeu_si256(VMQ_AT(squares32 + c + 1),
                                _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(a, pick),
                                                          _mm256_permutevar8x32_epi32(b, pick), 0x20));
        }
    }
#undef VMQ_AT
#undef VMQ_CAT
    if (c < cols) {
        // The rest one at a time, from the running sums so far.
        const std::uint32_t sumSoFar = std::uint32_t(_mm256_cvtsi256_si32(rowSum));
        std::int64_t sum2SoFar;
        if constexpr (sizeof(T) == 1)
            sum2SoFar = std::int64_t(std::uint32_t(_mm256_cvtsi256_si32(rowSum2)));
        else
            sum2SoFar = _mm256_extract_epi64(rowSum2, 0);
        std::uint32_t rowSumS = sumSoFar;
        std::int64_t rowSum2S = sum2SoFar;
        for (; c < cols; ++c) {
            const std::uint32_t v = from[c];
            to[c] = short(int(v) - offset);
            rowSumS += v;
            rowSum2S += std::int64_t(v) * v;
            sums[c + 1] = sumsAbove[c + 1] + rowSumS;
            if constexpr (sizeof(T) == 1) {
                squares32[c + 1] = squares32Above[c + 1] + std::uint32_t(rowSum2S);
            } else {
                squares[c + 1] = squaresAbove[c + 1] + rowSum2S;
                squares32[c + 1] = std::uint32_t(squares[c + 1]);
            }
        }
    }
}

// Block sums bottom[x + 16] - bottom[x] - top[x + 16] + top[x] for x = 0 .. cols - 1, eight at
// a time; returns the first x not written.
__attribute__((target("avx2"))) int BoxRow_Avx2(const std::uint32_t* top, const std::uint32_t* bottom, int cols,
                                              std::uint32_t* to)
{
#define VMQ_CAT(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
    int x = 0;
    for (; x + 8 <= cols; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x),
                            _mm256_sub_epi32(_mm256_sub_epi32(VMQ_CAT(bottom + x + kBlockCols), VMQ_CAT(bottom + x)),
                                             _mm256_sub_epi32(VMQ_CAT(top + x + kBlockCols), VMQ_CAT(top + x))));
#undef VMQ_CAT
    return x;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_MATCH_AVX2 1
constexpr int kMostPositions = 8;

#define VMQ_LOAD8(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))

// Lane j: the sum of the eight 32-bit lanes of v[j] (modulo 2^32).
__attribute__((target("avx2"), always_inline)) inline __m256i LaneSums_Avx2(const __m256i v[8])
{
    const __m256i a = _mm256_hadd_epi32(_mm256_hadd_epi32(v[0], v[1]), _mm256_hadd_epi32(v[2], v[3]));
    const __m256i b = _mm256_hadd_epi32(_mm256_hadd_epi32(v[4], v[5]), _mm256_hadd_epi32(v[6], v[7]));
    return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

// Eight integral-image window sums modulo 2^32: rows top .. bottom, columns x .. x + width,
// for x = the eight entries from the pointers on.
__attribute__((target("avx2"), always_inline)) inline __m256i WindowSums_Avx2(const std::uint32_t* top,
                                                                            const std::uint32_t* bottom, int width)
{
    return _mm256_sub_epi32(_mm256_sub_epi32(VMQ_LOAD8(bottom + width), VMQ_LOAD8(bottom)),
                            _mm256_sub_epi32(VMQ_LOAD8(top + width), VMQ_LOAD8(top)));
}

// What a row of positions needs to see whether its places can still win, lane j for
// position j: the integral images at its first window row, the least sum of squared
// differences that leaves the place, the template's sums, and what the rows not yet added
// add at least.
struct GroupLimits {
    const std::uint32_t* squares = nullptr; // integral image of the squares at (first row, first position)
    const std::uint32_t* sums = nullptr;    // of the samples, 16-bit only
    std::size_t satStride = 0;
    int width = 0;                          // template columns
    const std::uint32_t* templSquares = nullptr; // per rows above, modulo 2^32
    const std::uint32_t* templSums = nullptr;
    bool offset = false;                    // 16-bit samples, held less 32768
    bool bytes = false;                     // 8-bit samples as bytes, the template's less 128
    bool active = false;                    // some place can be left
    int bounded = 0;                        // bit j: the limit of place j is below 2^32 - 1
    __m256i limit;                          // min(2^32 - 1, floor(bound x scale)), unsigned
    __m256i boundedLanes;                   // all ones in the lanes of bounded
    // Lane j of entry m (8 m + j), m = 0 .. bands: at most what rows 4 m on add to the sum of
    // place j (the rows in no block are not counted); none: nothing known.
    const std::uint32_t* rests = nullptr;
};

// The sums of squared differences of rows 0 .. rows - 1 modulo 2^32, from the
// cross-correlations c of the held samples: for 16-bit ones, held less o = 32768,
// sum I T = c + o (sum I + sum T) - n o^2 with n samples; for a template held less 128,
// sum I T = c + 128 sum I.
__attribute__((target("avx2"), always_inline)) inline __m256i SquaredDifferences_Avx2(__m256i c, const GroupLimits& g,
                                                                                    int rows)
{
    const std::size_t down = std::size_t(rows) * g.satStride;
    const __m256i window = WindowSums_Avx2(g.squares, g.squares + down, g.width);
    __m256i products = c;
    if (g.offset) {
        const __m256i sums = _mm256_add_epi32(WindowSums_Avx2(g.sums, g.sums + down, g.width),
                                              _mm256_set1_epi32(int(g.templSums[rows])));
        const std::uint32_t n = std::uint32_t(rows) * std::uint32_t(g.width);
        products = _mm256_sub_epi32(_mm256_add_epi32(products, _mm256_slli_epi32(sums, 15)),
                                    _mm256_set1_epi32(int((n & 3u) << 30)));
    } else if (g.bytes) {
        products = _mm256_add_epi32(products, _mm256_slli_epi32(WindowSums_Avx2(g.sums, g.sums + down, g.width), 7));
    }
    return _mm256_sub_epi32(_mm256_add_epi32(window, _mm256_set1_epi32(int(g.templSquares[rows]))),
                            _mm256_slli_epi32(products, 1));
}

// For eight positions of a row (boxes: SqDiffImage::boxes at the first one's first window
// row), entries m = 0 .. bands of GroupLimits::rests: the sum over bands m on of what a band
// adds at least, the sum over its blocks of (block sum of the window - that of the template)^2
// / 64, the square of a difference of sums bounding the 64 squared differences (for 16-bit
// samples each difference cut by 8 bits first, what they add counted up to (2^22 - 1) x 1024).
// Every sum, square and bound stays below 2^32.
template <bool kWide, int kBlocks>
__attribute__((target("avx2"))) void BandRests_Avx2(const std::uint32_t* boxes, std::size_t stride,
                                                   const std::int32_t* blocks, int bands, std::uint32_t* rests)
{
    // blocks: each template block sum eight times.
    __m256i band[kMostBlockSide / kBandRows];
    for (int b = 0; b < bands; ++b) {
        const std::uint32_t* row = boxes + std::size_t(kBandRows * b) * stride;
        const std::int32_t* t = blocks + std::size_t(8 * kBlocks) * std::size_t(b);
        __m256i acc = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int c = 0; c < kBlocks; ++c) {
            __m256i d = _mm256_abs_epi32(_mm256_sub_epi32(VMQ_LOAD8(row + kBlockCols * c), VMQ_LOAD8(t + 8 * c)));
            if constexpr (kWide)
                d = _mm256_srli_epi32(d, 8);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(d, d)); // d below 2^15: its high half is 0
        }
        // 8-bit: the band's squares (below 8 x 2^28) / 64.
        band[b] = kWide ? acc : _mm256_srli_epi32(acc, 6);
    }
    __m256i suffix = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rests + 8 * bands), suffix);
    for (int b = bands - 1; b >= 0; --b) {
        if constexpr (kWide) {
            suffix = _mm256_min_epu32(_mm256_add_epi32(suffix, band[b]), _mm256_set1_epi32((1 << 22) - 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rests + 8 * b), _mm256_slli_epi32(suffix, 10));
        } else {
            suffix = _mm256_add_epi32(suffix, band[b]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(rests + 8 * b), suffix);
        }
    }
}

using BandRestsFn = void (*)(const std::uint32_t*, std::size_t, const std::int32_t*, int, std::uint32_t*);
// By 16-bit samples and blocks across (1 .. 8).
const BandRestsFn kBandRests[2][kMostBlockSide / kBlockCols + 1] = {
    {nullptr, BandRests_Avx2<false, 1>, BandRests_Avx2<false, 2>, BandRests_Avx2<false, 3>, BandRests_Avx2<false, 4>,
     BandRests_Avx2<false, 5>, BandRests_Avx2<false, 6>, BandRests_Avx2<false, 7>, BandRests_Avx2<false, 8>},
    {nullptr, BandRests_Avx2<true, 1>, BandRests_Avx2<true, 2>, BandRests_Avx2<true, 3>, BandRests_Avx2<true, 4>,
     BandRests_Avx2<true, 5>, BandRests_Avx2<true, 6>, BandRests_Avx2<true, 7>, BandRests_Avx2<true, 8>}};

// The look at a group of N places after rows rows of cross-correlations acc (modulo 2^32;
// last: all rows). The sums so far of squared differences are taken modulo 2^32, never above
// the true ones, which only grow: a sum modulo 2^32 below the one before has passed 2^32 at
// least once (bit j of wrapped). A place whose sum so far and what the rows left add at least
// exceed its limit, or past 2^32 with a limit below it (bit j of bounded), cannot win (bit j of
// over). False when all N are over before the last row; at the last, the whole sums modulo
// 2^32 in out[0 .. N - 1].
template <int N>
__attribute__((target("avx2"), always_inline)) inline bool LookAtGroup_Avx2(const __m256i acc[kMostPositions],
                                                                          const GroupLimits& g, int rows, bool last,
                                                                          __m256i& before, std::uint32_t* out,
                                                                          int& over, int& wrapped)
{
    const __m256i bias = _mm256_set1_epi32(int(0x80000000u));
    const __m256i ssd = SquaredDifferences_Avx2(LaneSums_Avx2(acc), g, rows);
    const __m256i now = _mm256_xor_si256(ssd, bias);
    wrapped |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(before, now)));
    before = now;
    if (g.active) {
        // limit - rest, 0 where the rest reaches the limit: a sum above it cannot win.
        __m256i limit = g.limit;
        if (g.rests && !last) {
            const __m256i rest = _mm256_and_si256(VMQ_LOAD8(g.rests + 8 * (rows / kBandRows)), g.boundedLanes);
            limit = _mm256_sub_epi32(_mm256_max_epu32(limit, rest), rest);
        }
        over |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(now, _mm256_xor_si256(limit, bias))))
                | (wrapped & g.bounded);
    }
    if (last) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ssd);
        return true;
    }
    const int all = (1 << N) - 1;
    return (over & all) != all;
}

// Whether the rows so far call for a look: every kLookRows rows while a place can be left
// or 16-bit sums may pass 2^32 (8-bit ones never do), and at the last row.
inline bool LookAfter(int rows, int th, const GroupLimits& g)
{
    return rows == th || ((g.active || g.offset) && rows % kLookRows == 0);
}

// Cross-correlations of the held samples, modulo 2^32, of N positions x .. x + N - 1 of one
// row: image rows of istride samples from the first window row, template rows of 16 x
// chunks (zero beyond its width), looked at as LookAtGroup_Avx2 says (over may come with
// places set). False when all N are over; otherwise true with the whole sums of squared
// differences modulo 2^32 in out[0 .. N - 1].
template <int N>
__attribute__((target("avx2"))) bool RowCorrelations_Avx2(const void* imageSamples, std::size_t istride,
                                                         const void* templSamples, int th, int chunks,
                                                         const GroupLimits& g, std::uint32_t* out, int& over,
                                                         int& wrapped)
{
    const short* image = static_cast<const short*>(imageSamples);
    const short* templ = static_cast<const short*>(templSamples);
    __m256i acc[kMostPositions];
#pragma GCC unroll 8
    for (int j = 0; j < kMostPositions; ++j)
        acc[j] = _mm256_setzero_si256();
    const std::size_t tstride = std::size_t(16 * chunks);
    __m256i before = _mm256_set1_epi32(int(0x80000000u)); // 0, biased
    wrapped = 0;
    for (int r = 0; r < th; ++r) {
        const short* row = image + std::size_t(r) * istride;
        const short* t = templ + std::size_t(r) * tstride;
        for (int c = 0; c < chunks; ++c) {
            const __m256i tv = VMQ_LOAD8(t + 16 * c);
#pragma GCC unroll 8
            for (int j = 0; j < N; ++j)
                acc[j] = _mm256_add_epi32(acc[j], _mm256_madd_epi16(VMQ_LOAD8(row + 16 * c + j), tv));
        }
        if (LookAfter(r + 1, th, g) && !LookAtGroup_Avx2<N>(acc, g, r + 1, r + 1 == th, before, out, over, wrapped))
            return false;
    }
    return true;
}

#define VMQ_TARGET_VNNI "avx2,avx512f,avx512vl,avx512bw,avx512vnni"

// RowCorrelations_Avx2 with the products summed by the dot-product instructions: 16-bit
// sample pairs (modulo 2^32 as before), or image bytes against template bytes less 128 in
// rows of 32 x chunks.
template <int N>
__attribute__((target(VMQ_TARGET_VNNI))) bool RowCorrelations_Vnni16(const void* imageSamples, std::size_t istride,
                                                                     const void* templSamples, int th, int chunks,
                                                                     const GroupLimits& g, std::uint32_t* out,
                                                                     int& over, int& wrapped)
{
    const short* image = static_cast<const short*>(imageSamples);
    const short* templ = static_cast<const short*>(templSamples);
    __m256i acc[kMostPositions];
#pragma GCC unroll 8
    for (int j = 0; j < kMostPositions; ++j)
        acc[j] = _mm256_setzero_si256();
    const std::size_t tstride = std::size_t(16 * chunks);
    __m256i before = _mm256_set1_epi32(int(0x80000000u));
    wrapped = 0;
    for (int r = 0; r < th; ++r) {
        const short* row = image + std::size_t(r) * istride;
        const short* t = templ + std::size_t(r) * tstride;
        for (int c = 0; c < chunks; ++c) {
            const __m256i tv = VMQ_LOAD8(t + 16 * c);
#pragma GCC unroll 8
            for (int j = 0; j < N; ++j)
                acc[j] = _mm256_dpwssd_epi32(acc[j], VMQ_LOAD8(row + 16 * c + j), tv);
        }
        if (LookAfter(r + 1, th, g) && !LookAtGroup_Avx2<N>(acc, g, r + 1, r + 1 == th, before, out, over, wrapped))
            return false;
    }
    return true;
}

template <int N>
__attribute__((target(VMQ_TARGET_VNNI))) bool RowCorrelations_Vnni8(const void* imageSamples, std::size_t istride,
                                                                    const void* templSamples, int th, int chunks,
                                                                    const GroupLimits& g, std::uint32_t* out,
                                                                    int& over, int& wrapped)
{
    const std::uint8_t* image = static_cast<const std::uint8_t*>(imageSamples);
    const std::int8_t* templ = static_cast<const std::int8_t*>(templSamples);
    __m256i acc[kMostPositions];
#pragma GCC unroll 8
    for (int j = 0; j < kMostPositions; ++j)
        acc[j] = _mm256_setzero_si256();
    const std::size_t tstride = std::size_t(32 * chunks);
    __m256i before = _mm256_set1_epi32(int(0x80000000u));
    wrapped = 0;
    for (int r = 0; r < th; ++r) {
        const std::uint8_t* row = image + std::size_t(r) * istride;
        const std::int8_t* t = templ + std::size_t(r) * tstride;
        for (int c = 0; c < chunks; ++c) {
            const __m256i tv = VMQ_LOAD8(t + 32 * c);
#pragma GCC unroll 8
            for (int j = 0; j < N; ++j)
                acc[j] = _mm256_dpbusd_epi32(acc[j], VMQ_LOAD8(row + 32 * c + j), tv);
        }
        if (LookAfter(r + 1, th, g) && !LookAtGroup_Avx2<N>(acc, g, r + 1, r + 1 == th, before, out, over, wrapped))
            return false;
    }
    return true;
}

using RowCorrelationsFn = bool (*)(const void*, std::size_t, const void*, int, int, const GroupLimits&,
                                   std::uint32_t*, int&, int&);
const RowCorrelationsFn kRowCorrelations[kMostPositions + 1] = {
    nullptr, RowCorrelations_Avx2<1>, RowCorrelations_Avx2<2>, RowCorrelations_Avx2<3>, RowCorrelations_Avx2<4>,
    RowCorrelations_Avx2<5>, RowCorrelations_Avx2<6>, RowCorrelations_Avx2<7>, RowCorrelations_Avx2<8>};
const RowCorrelationsFn kRowCorrelationsVnni16[kMostPositions + 1] = {
    nullptr, RowCorrelations_Vnni16<1>, RowCorrelations_Vnni16<2>, RowCorrelations_Vnni16<3>,
    RowCorrelations_Vnni16<4>, RowCorrelations_Vnni16<5>, RowCorrelations_Vnni16<6>, RowCorrelations_Vnni16<7>,
    RowCorrelations_Vnni16<8>};
const RowCorrelationsFn kRowCorrelationsVnni8[kMostPositions + 1] = {
    nullptr, RowCorrelations_Vnni8<1>, RowCorrelations_Vnni8<2>, RowCorrelations_Vnni8<3>, RowCorrelations_Vnni8<4>,
    RowCorrelations_Vnni8<5>, RowCorrelations_Vnni8<6>, RowCorrelations_Vnni8<7>, RowCorrelations_Vnni8<8>};

// Exact sum of a b over rows of 16 x chunks held samples (the template's zero beyond its
// width): each product pair as madd gives it, in [-2^31 + 2^16, 2^31], less 1 to stay a
// signed 32-bit number, then added in 64-bit lanes; the 1s are added back at the end.
__attribute__((target("avx2"))) std::int64_t CrossCorrelationExact_Avx2(const short* a, std::size_t astride,
                                                                       const short* b, std::size_t bstride, int rows,
                                                                       int chunks)
{
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi32(1);
    for (int r = 0; r < rows; ++r) {
        const short* p = a + std::size_t(r) * astride;
        const short* q = b + std::size_t(r) * bstride;
        for (int c = 0; c < chunks; ++c) {
            const __m256i m = _mm256_sub_epi32(_mm256_madd_epi16(VMQ_LOAD8(p + 16 * c), VMQ_LOAD8(q + 16 * c)), one);
            acc0 = _mm256_add_epi64(acc0, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(m)));
            acc1 = _mm256_add_epi64(acc1, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(m, 1)));
        }
    }
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(acc0, acc1));
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + std::int64_t(rows) * chunks * 8;
}
#undef VMQ_LOAD8
#endif

} // namespace

bool SqDiffTemplate::Prepare(const cv::Mat& templ)
{
    *this = SqDiffTemplate();
    if (templ.empty() || templ.channels() != 1 || (templ.depth() != CV_8U && templ.depth() != CV_16U)
        || templ.total() > kDirectMatchTemplate)
        return false;
    rows = templ.rows;
    cols = templ.cols;
    depth = templ.depth();
    chunks = (cols + 15) / 16;
    const int offset = depth == CV_16U ? kSampleOffset16 : 0;
    const std::size_t tstride = std::size_t(16 * chunks);
    samples.assign(tstride * std::size_t(rows), 0);
    squares32.assign(std::size_t(rows) + 1, 0);
    sums32.assign(std::size_t(rows) + 1, 0);
    std::int64_t sum = 0, sum2 = 0;
    for (int r = 0; r < rows; ++r) {
        short* to = samples.data() + std::size_t(r) * tstride;
        for (int c = 0; c < cols; ++c) {
            const int v = depth == CV_16U ? int(templ.at<ushort>(r, c)) : int(templ.at<uchar>(r, c));
            to[c] = short(v - offset);
            sum += v;
            sum2 += std::int64_t(v) * v;
        }
        squares32[std::size_t(r) + 1] = std::uint32_t(sum2);
        sums32[std::size_t(r) + 1] = std::uint32_t(sum);
    }
    squaresTotal = sum2;
    norm = std::sqrt(double(sum2));
    if (depth == CV_8U) {
        byteChunks = (cols + 31) / 32;
        const std::size_t bstride = std::size_t(32 * byteChunks);
        bytes.assign(bstride * std::size_t(rows), 0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                bytes[std::size_t(r) * bstride + std::size_t(c)] = std::int8_t(int(templ.at<uchar>(r, c)) - kTemplateOffset8);
    }
    const bool cut = rows <= kMostBlockSide && cols <= kMostBlockSide;
    bands = cut ? rows / kBandRows : 0;
    blockCols = cut ? cols / kBlockCols : 0;
    blockSums.assign(std::size_t(bands) * std::size_t(blockCols) * 8, 0);
    for (int b = 0; b < bands; ++b)
        for (int c = 0; c < blockCols; ++c) {
            std::int32_t block = 0;
            for (int r = b * kBandRows; r < (b + 1) * kBandRows; ++r)
                for (int k = c * kBlockCols; k < (c + 1) * kBlockCols; ++k)
                    block += depth == CV_16U ? int(templ.at<ushort>(r, k)) : int(templ.at<uchar>(r, k));
            std::fill_n(blockSums.begin() + std::ptrdiff_t((std::size_t(b) * std::size_t(blockCols) + std::size_t(c)) * 8),
                        8, block);
        }
    return true;
}

bool SqDiffImage::Prepare(const cv::Mat& image)
{
    if (image.empty() || image.channels() != 1 || (image.depth() != CV_8U && image.depth() != CV_16U)) {
        *this = SqDiffImage();
        return false;
    }
    rows = image.rows;
    cols = image.cols;
    depth = image.depth();
    stride = std::size_t(cols) + kRowPad;
    satStride = std::size_t(cols) + 1 + kSatPad;
    const bool wide = depth == CV_16U;
    const std::size_t entries = satStride * (std::size_t(rows) + 1);
    byteStride = wide ? 0 : std::size_t(cols) + kBytePad;
#ifdef VMQ_MATCH_AVX2
    const bool avx2 = UsableInstructions() >= SqDiffInstructions::Avx2;
#endif
    // The buffers are kept from one image to the next; every entry read is written below.
    samples.resize(stride * std::size_t(rows));
    bytes.resize(byteStride * std::size_t(rows));
    squares32.resize(entries);
    squares.resize(wide ? entries : 0);
    sums32.resize(entries);
    std::fill(squares32.begin(), squares32.begin() + std::ptrdiff_t(satStride), 0u);
    std::fill(sums32.begin(), sums32.begin() + std::ptrdiff_t(satStride), 0u);
    if (wide)
        std::fill(squares.begin(), squares.begin() + std::ptrdiff_t(satStride), 0);
    for (int r = 0; r < rows; ++r) {
        const std::size_t above = std::size_t(r) * satStride, here = above + satStride;
        short* to = samples.data() + std::size_t(r) * stride;
        std::fill(to + cols, to + stride, short(0));
        if (!wide) {
            std::uint8_t* b = bytes.data() + std::size_t(r) * byteStride;
            std::memcpy(b, image.ptr<uchar>(r), std::size_t(cols));
            std::fill(b + cols, b + byteStride, std::uint8_t(0));
        }
        squares32[here] = 0;
        sums32[here] = 0;
        if (wide) {
            squares[here] = 0;
#ifdef VMQ_MATCH_AVX2
            if (avx2)
                IntegralRow_Avx2(image.ptr<ushort>(r), cols, kSampleOffset16, to, &squares32[above], &squares32[here],
                                 &squares[above], &squares[here], &sums32[above], &sums32[here]);
            else
#endif
                IntegralRow(image.ptr<ushort>(r), cols, kSampleOffset16, to, &squares32[above], &squares32[here],
                            &squares[above], &squares[here], &sums32[above], &sums32[here]);
        } else {
#ifdef VMQ_MATCH_AVX2
            if (avx2)
                IntegralRow_Avx2(image.ptr<uchar>(r), cols, 0, to, &squares32[above], &squares32[here], nullptr,
                                 nullptr, &sums32[above], &sums32[here]);
            else
#endif
                IntegralRow(image.ptr<uchar>(r), cols, 0, to, &squares32[above], &squares32[here], nullptr, nullptr,
                            &sums32[above], &sums32[here]);
        }
        // Past the last column the sums stay those of the whole row.
        for (std::size_t at = std::size_t(cols) + 1; at < satStride; ++at) {
            squares32[here + at] = squares32[here + cols];
            sums32[here + at] = sums32[here + cols];
            if (wide)
                squares[here + at] = squares[here + cols];
        }
    }
    // The blocks' sums from the integral image (exact: below 2^32).
    const int boxRows = std::max(0, rows - (kBandRows - 1));
    boxes.resize(satStride * std::size_t(boxRows));
    const int boxCols = std::max(0, cols - kBlockCols + 1);
    for (int y = 0; y < boxRows; ++y) {
        const std::uint32_t* top = sums32.data() + std::size_t(y) * satStride;
        const std::uint32_t* bottom = top + std::size_t(kBandRows) * satStride;
        std::uint32_t* to = boxes.data() + std::size_t(y) * satStride;
        int x = 0;
#ifdef VMQ_MATCH_AVX2
        if (avx2)
            x = BoxRow_Avx2(top, bottom, boxCols, to);
#endif
        for (; x < boxCols; ++x)
            to[x] = bottom[x + kBlockCols] - bottom[x] - top[x + kBlockCols] + top[x];
        std::fill(to + boxCols, to + satStride, 0u);
    }
    return true;
}

// The searches of SqDiff_BestPosition and Match_SquaredDifferenceNormed on prepared inputs.
namespace {
// Sum of the squared differences of n samples, in eight lanes of S that the compiler can
// keep in vector registers: uint32 ones hold 8-bit rows (a template row holds at most
// kDirectMatchTemplate samples), uint64 ones 16-bit rows, each square below 2^32.
template <typename S>
std::uint64_t RowSquaredDifferences(const short* p, const short* q, int n)
{
    S lanes[8] = {};
    int c = 0;
    for (; c + 8 <= n; c += 8)
        for (int k = 0; k < 8; ++k) {
            if (sizeof(S) == 4) {
                // 8-bit samples: the differences fit 16 bits, their squares 32.
                const int d = short(p[c + k] - q[c + k]);
                lanes[k] += S(d * d);
            } else {
                const std::uint32_t d = std::uint32_t(std::abs(int(p[c + k]) - int(q[c + k])));
                lanes[k] += S(d * d);
            }
        }
    std::uint64_t sum = 0;
    for (; c < n; ++c) {
        const std::uint32_t d = std::uint32_t(std::abs(int(p[c]) - int(q[c])));
        sum += d * d;
    }
    for (int k = 0; k < 8; ++k)
        sum += lanes[k];
    return sum;
}
} // namespace

class SqDiffSearch
{
public:
    SqDiffSearch(const SqDiffImage& image, const cv::Rect& area, const SqDiffTemplate& templ)
        : image(image), area(area), templ(templ), nx(area.width - templ.cols + 1), ny(area.height - templ.rows + 1)
    {
    }

    static bool Usable(const SqDiffImage& image, const cv::Rect& area, const SqDiffTemplate& templ)
    {
        return !image.Empty() && !templ.Empty() && image.depth == templ.depth && area.x >= 0 && area.y >= 0
               && area.x + area.width <= image.cols && area.y + area.height <= image.rows
               && templ.cols <= area.width && templ.rows <= area.height;
    }

    // Exact sums of the squares and of the samples of the window at position (x, y) of the
    // area (each window's below 2^32 but 16-bit squares).
    std::int64_t WindowSquares(int x, int y) const
    {
        const std::size_t s = image.satStride;
        const std::size_t top = std::size_t(area.y + y) * s, bottom = top + std::size_t(templ.rows) * s;
        const std::size_t left = std::size_t(area.x + x), right = left + std::size_t(templ.cols);
        if (image.depth == CV_16U)
            return image.squares[bottom + right] - image.squares[bottom + left] - image.squares[top + right]
                   + image.squares[top + left];
        const std::vector<std::uint32_t>& q = image.squares32;
        return std::int64_t(std::uint32_t(q[bottom + right] - q[bottom + left] - q[top + right] + q[top + left]));
    }
    std::int64_t WindowSum(int x, int y) const
    {
        const std::size_t s = image.satStride;
        const std::size_t top = std::size_t(area.y + y) * s, bottom = top + std::size_t(templ.rows) * s;
        const std::size_t left = std::size_t(area.x + x), right = left + std::size_t(templ.cols);
        const std::vector<std::uint32_t>& q = image.sums32;
        return std::int64_t(std::uint32_t(q[bottom + right] - q[bottom + left] - q[top + right] + q[top + left]));
    }

    // Exact sum of squares of the window at position (x, y) of the area: modulo 2^32 for
    // 8-bit samples, whose windows stay below it.
    double Window(int x, int y) const
    {
        const std::size_t s = image.satStride;
        const std::size_t top = std::size_t(area.y + y) * s, bottom = top + std::size_t(templ.rows) * s;
        const std::size_t left = std::size_t(area.x + x), right = left + std::size_t(templ.cols);
        if (image.depth == CV_16U)
            return double(image.squares[bottom + right] - image.squares[bottom + left] - image.squares[top + right]
                          + image.squares[top + left]);
        const std::vector<std::uint32_t>& q = image.squares32;
        return double(std::uint32_t(q[bottom + right] - q[bottom + left] - q[top + right] + q[top + left]));
    }

    const short* ImageAt(int x, int y) const
    {
        return image.samples.data() + std::size_t(area.y + y) * image.stride + std::size_t(area.x + x);
    }

    // Exact sum of squared differences at position (x, y) of the area.
    double SquaredDifferences(int x, int y) const
    {
        const std::size_t tstride = std::size_t(16 * templ.chunks);
#ifdef VMQ_MATCH_AVX2
        if (UsableInstructions() >= SqDiffInstructions::Avx2) {
            // window + sum T^2 - 2 sum I T, the products of the held samples corrected for 16-bit
            // ones as in SquaredDifferences_Avx2: every term exact in 64 bits.
            std::int64_t products = CrossCorrelationExact_Avx2(ImageAt(x, y), image.stride, templ.samples.data(),
                                                               tstride, templ.rows, templ.chunks);
            if (templ.depth == CV_16U) {
                const std::int64_t n = std::int64_t(templ.rows) * templ.cols;
                products += std::int64_t(kSampleOffset16) * (WindowSum(x, y) + std::int64_t(templ.sums32[templ.rows]))
                            - n * std::int64_t(kSampleOffset16) * kSampleOffset16;
            }
            return double(WindowSquares(x, y) + templ.squaresTotal - 2 * products);
        }
#endif
        std::int64_t sum = 0;
        for (int r = 0; r < templ.rows; ++r) {
            const short* p = ImageAt(x, y) + std::size_t(r) * image.stride;
            const short* t = templ.samples.data() + std::size_t(r) * tstride;
            for (int c = 0; c < templ.cols; ++c) {
                const std::int64_t d = int(p[c]) - int(t[c]);
                sum += d * d;
            }
        }
        return double(sum);
    }

    // Every value, as Match_SquaredDifferenceNormed gives them.
    void Values(cv::Mat& result) const
    {
        result.create(ny, nx, CV_32FC1);
        for (int y = 0; y < ny; ++y) {
            float* o = result.ptr<float>(y);
            for (int x = 0; x < nx; ++x)
                o[x] = float(NormedOf(SquaredDifferences(x, y), NormedScale(Window(x, y), templ.norm)));
        }
    }

    cv::Point Best() const
    {
#ifdef VMQ_MATCH_AVX2
        const SqDiffInstructions use = UsableInstructions();
        if (use >= SqDiffInstructions::Avx2)
            return Best_Avx2(use >= SqDiffInstructions::DotProducts);
#endif
        return Best_Plain();
    }

private:
    // The places in row order, the middle one first so that it bounds the others early. Each
    // value is Values' one; the sums only grow row by row, so a place whose value from its
    // first rows already loses (is above the best, or equal to it and later in row order) is
    // left: the place found is the one minMaxLoc finds over Values.
    cv::Point Best_Plain() const
    {
        const std::size_t tstride = std::size_t(16 * templ.chunks);
        const bool wide = templ.depth == CV_16U;
        float best = HUGE_VALF;
        std::size_t bestIndex = ~std::size_t(0);
        const auto consider = [&](int x, int y) {
            const std::size_t index = std::size_t(y) * std::size_t(nx) + std::size_t(x);
            const double t = NormedScale(Window(x, y), templ.norm);
            std::uint64_t sum = 0;
            for (int r = 0; r < templ.rows; ++r) {
                const short* p = ImageAt(x, y) + std::size_t(r) * image.stride;
                const short* q = templ.samples.data() + std::size_t(r) * tstride;
                sum += wide ? RowSquaredDifferences<std::uint64_t>(p, q, templ.cols)
                            : RowSquaredDifferences<std::uint32_t>(p, q, templ.cols);
                if ((r & 3) == 3 && r + 1 < templ.rows) {
                    const float v = float(NormedOf(double(sum), t));
                    if (v > best || (v == best && index > bestIndex))
                        return;
                }
            }
            const float v = float(NormedOf(double(sum), t));
            if (v < best || (v == best && index < bestIndex)) {
                best = v;
                bestIndex = index;
            }
        };
        consider(nx / 2, ny / 2);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                if (x != nx / 2 || y != ny / 2)
                    consider(x, y);
        return cv::Point(int(bestIndex % std::size_t(nx)), int(bestIndex / std::size_t(nx)));
    }

#ifdef VMQ_MATCH_AVX2
    // dotProducts: the processor has the dot-product instructions.
    __attribute__((target("avx2"))) cv::Point Best_Avx2(bool dotProducts) const;
#endif

    const SqDiffImage& image;
    const cv::Rect area;
    const SqDiffTemplate& templ;
    const int nx, ny;
};

#ifdef VMQ_MATCH_AVX2
namespace {
// About the least of rests[j] / scale[j] over the count places of a group (1 where the scale
// is 0): an order of the groups, not a bound.
__attribute__((target("avx2"))) double LeastValue_Avx2(const std::uint32_t* rests, const double* scale, int count)
{
    const __m256i r = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rests)), 1);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(0.5);
    const __m256d s0 = _mm256_loadu_pd(scale), s1 = _mm256_loadu_pd(scale + 4);
    __m256d v0 = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(r)), s0);
    __m256d v1 = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(r, 1)), s1);
    v0 = _mm256_blendv_pd(v0, one, _mm256_cmp_pd(s0, zero, _CMP_LE_OQ));
    v1 = _mm256_blendv_pd(v1, one, _mm256_cmp_pd(s1, zero, _CMP_LE_OQ));
    alignas(32) double v[8];
    _mm256_store_pd(v, v0);
    _mm256_store_pd(v + 4, v1);
    double least = HUGE_VAL;
    for (int j = 0; j < count; ++j)
        least = std::min(least, v[j]);
    return least;
}
} // namespace
#endif

#ifdef VMQ_MATCH_AVX2
// The places are taken in groups of up to eight of a row, the rows from the middle one
// outwards and each row's groups from the middle one outwards, then the groups in the order
// of the least value their blocks allow them, so that the best place, near the middle when
// the frames are aligned, is found early and bounds the others: a place that its blocks, or
// its first rows and the blocks of the others, show above what it may reach to beat the best
// so far is left, the others are computed to the end. The 16-bit sums, held modulo 2^32, are
// exact below 2^32 and never above the true ones: a place whose value from them could win is
// computed again exactly before it counts.
__attribute__((target("avx2"))) cv::Point SqDiffSearch::Best_Avx2(bool dotProducts) const
{
    struct Group {
        int y, x, count;
        double least;      // about the least value its blocks allow a place
        std::size_t rests; // its entries of Scratch::rests
    };
    struct Scratch {
        std::vector<double> scale, value;
        std::vector<int> starts;
        std::vector<std::size_t> exact; // the places computed exactly
        std::vector<Group> groups;
        std::vector<std::uint32_t> rests;
    };
    thread_local Scratch s;
    const std::size_t positions = std::size_t(nx) * std::size_t(ny);
    // The normalisation of each position, NormedScale four at a time (the same operations:
    // the root of 0 is 0), and room for reading eight at the last one.
    s.scale.resize(positions + kMostPositions);
    s.value.resize(positions);
    s.exact.clear();
    const bool wide = templ.depth == CV_16U;
    {
        const std::size_t st = image.satStride, down = std::size_t(templ.rows) * st, tw = std::size_t(templ.cols);
        const __m256d norm = _mm256_set1_pd(templ.norm);
        const __m256d magic = _mm256_set1_pd(4503599627370496.0); // 2^52
        for (int y = 0; y < ny; ++y) {
            const std::size_t top = std::size_t(area.y + y) * st + std::size_t(area.x);
            double* to = s.scale.data() + std::size_t(y) * nx;
            for (int x = 0; x < nx; x += 4) {
                __m256d window;
                if (wide) {
                    // Exact 64-bit windows, below 2^52: their bits over those of 2^52.
                    const std::int64_t* a = image.squares.data() + top + x;
                    const std::int64_t* b = a + down;
#define VMQ_AT(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                    const __m256i w = _mm256_sub_epi64(_mm256_sub_epi64(VMQ_AT(b + tw), VMQ_AT(b)),
                                                       _mm256_sub_epi64(VMQ_AT(a + tw), VMQ_AT(a)));
#undef VMQ_AT
                    window = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(w, _mm256_castpd_si256(magic))), magic);
                } else {
                    // 8-bit windows stay below 2^31.
                    const std::uint32_t* a = image.squares32.data() + top + x;
                    const std::uint32_t* b = a + down;
#define VMQ_AT(p) _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                    window = _mm256_cvtepi32_pd(_mm_sub_epi32(_mm_sub_epi32(VMQ_AT(b + tw), VMQ_AT(b)),
                                                              _mm_sub_epi32(VMQ_AT(a + tw), VMQ_AT(a))));
#undef VMQ_AT
                }
                _mm256_storeu_pd(to + x, _mm256_mul_pd(_mm256_sqrt_pd(window), norm));
            }
        }
    }

    const int th = templ.rows;
    GroupLimits g;
    g.satStride = image.satStride;
    g.width = templ.cols;
    g.templSquares = templ.squares32.data();
    g.templSums = templ.sums32.data();
    g.offset = wide;
    // 8-bit samples go to the dot products as bytes.
    g.bytes = dotProducts && !wide;
    const RowCorrelationsFn* rowCorrelations =
        !dotProducts ? kRowCorrelations : wide ? kRowCorrelationsVnni16 : kRowCorrelationsVnni8;
    const std::size_t istride = g.bytes ? image.byteStride : image.stride;
    const void* templSamples =
        g.bytes ? static_cast<const void*>(templ.bytes.data()) : static_cast<const void*>(templ.samples.data());
    const int chunks = g.bytes ? templ.byteChunks : templ.chunks;

    const int groups = (nx + kMostPositions - 1) / kMostPositions;
    s.starts.resize(std::size_t(groups) + 1);
    for (int k = 0, x = 0; k < groups; ++k) {
        s.starts[std::size_t(k)] = x;
        x += (nx - x) / (groups - k);
    }
    s.starts[std::size_t(groups)] = nx;
    // 0, 1, 2, ... as middle, middle - 1, middle + 1, ... of count; out of range past both ends.
    const auto outwards = [](int count, int i) {
        const int middle = (count - 1) / 2, step = (i + 1) / 2;
        return i % 2 == 1 ? middle - step : middle + step;
    };
    const bool blocks = templ.bands > 0 && templ.blockCols > 0;
    const std::size_t restsPerGroup = std::size_t(templ.bands + 1) * kMostPositions;
    s.groups.clear();
    for (int yi = 0; yi < 2 * ny; ++yi) {
        const int y = outwards(ny, yi);
        if (y < 0 || y >= ny)
            continue;
        for (int gi = 0; gi < 2 * groups; ++gi) {
            const int k = outwards(groups, gi);
            if (k >= 0 && k < groups)
                s.groups.push_back(Group{y, s.starts[std::size_t(k)],
                                         s.starts[std::size_t(k) + 1] - s.starts[std::size_t(k)], 0.0,
                                         s.groups.size() * restsPerGroup});
        }
    }
    if (blocks) {
        s.rests.resize(s.groups.size() * restsPerGroup);
        for (std::size_t i = 0; i < s.groups.size(); ++i) {
            Group& group = s.groups[i];
            std::uint32_t* rests = s.rests.data() + group.rests;
            const std::uint32_t* boxes =
                image.boxes.data() + std::size_t(area.y + group.y) * image.satStride + std::size_t(area.x + group.x);
            kBandRests[wide ? 1 : 0][templ.blockCols](boxes, image.satStride, templ.blockSums.data(), templ.bands,
                                                      rests);
            group.least = LeastValue_Avx2(rests, s.scale.data() + std::size_t(group.y) * nx + group.x, group.count);
        }
        // The group its blocks allow the least first, the others as they are.
        const auto least = std::min_element(s.groups.begin(), s.groups.end(),
                                            [](const Group& a, const Group& b) { return a.least < b.least; });
        std::rotate(s.groups.begin(), least, least + 1);
    }

    double best = HUGE_VAL;
    alignas(32) std::uint32_t sums[kMostPositions];
    const __m256i bias = _mm256_set1_epi32(int(0x80000000u));
    for (std::size_t i = 0; i < s.groups.size(); ++i) {
        const int y = s.groups[i].y, x = s.groups[i].x, count = s.groups[i].count;
        const std::size_t satRow = std::size_t(area.y + y) * image.satStride + std::size_t(area.x);
        const std::size_t first = std::size_t(y) * nx + x;
        const double bound = best * (1 + kLeaveMargin);
        const int all = (1 << count) - 1;
        int over = 0, wrapped = 0;
        g.active = bound < 1;
        g.rests = nullptr;
        if (g.active) {
            // limit = min(2^32 - 1, floor(bound x scale)); bounded below 2^32 - 1.
            const __m256d b = _mm256_set1_pd(bound), most = _mm256_set1_pd(4294967295.0),
                          half = _mm256_set1_pd(2147483648.0);
            const __m256d lo = _mm256_min_pd(most, _mm256_floor_pd(_mm256_mul_pd(b, _mm256_loadu_pd(&s.scale[first])))),
                          hi = _mm256_min_pd(most, _mm256_floor_pd(_mm256_mul_pd(b, _mm256_loadu_pd(&s.scale[first + 4]))));
            g.bounded = _mm256_movemask_pd(_mm256_cmp_pd(lo, most, _CMP_LT_OQ))
                        | (_mm256_movemask_pd(_mm256_cmp_pd(hi, most, _CMP_LT_OQ)) << 4);
            g.limit = _mm256_xor_si256(_mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_sub_pd(hi, half)),
                                                        _mm256_cvttpd_epi32(_mm256_sub_pd(lo, half))),
                                       bias);
            g.boundedLanes = _mm256_xor_si256(_mm256_cmpeq_epi32(g.limit, _mm256_set1_epi32(-1)),
                                              _mm256_set1_epi32(-1));
            if (blocks) {
                // A place whose blocks alone exceed its limit is left before any row.
                g.rests = s.rests.data() + s.groups[i].rests;
                const __m256i rest = _mm256_and_si256(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.rests)), g.boundedLanes);
                over = _mm256_movemask_ps(_mm256_castsi256_ps(
                           _mm256_cmpgt_epi32(_mm256_xor_si256(rest, bias), _mm256_xor_si256(g.limit, bias))))
                       & all;
                if (over == all)
                    continue;
            }
        }
        g.squares = image.squares32.data() + satRow + x;
        g.sums = wide || g.bytes ? image.sums32.data() + satRow + x : nullptr;
        const void* at = g.bytes ? static_cast<const void*>(image.bytes.data() + std::size_t(area.y + y) * image.byteStride
                                                            + std::size_t(area.x + x))
                                 : static_cast<const void*>(ImageAt(x, y));
        if (!rowCorrelations[count](at, istride, templSamples, th, chunks, g, sums, over, wrapped))
            continue; // every place of the group left
        // Values of the places not left, exact for 8-bit samples; for 16-bit ones lower
        // bounds (a sum past 2^32 is at least 2^32 more than its value modulo 2^32),
        // computed again exactly from the least up while they could win.
        int candidates[kMostPositions], n = 0;
        for (int j = 0; j < count; ++j) {
            if (over & (1 << j))
                continue;
            const std::size_t p = first + std::size_t(j);
            if (!wide) {
                s.value[p] = NormedOf(double(sums[j]), s.scale[p]);
                s.exact.push_back(p);
                best = std::min(best, s.value[p]);
            } else {
                s.value[p] = NormedOf(double(sums[j]) + ((wrapped >> j) & 1) * 4294967296.0, s.scale[p]);
                candidates[n++] = j;
            }
        }
        for (int c = 0; c < n; ++c) {
            int least = c;
            for (int m = c + 1; m < n; ++m)
                if (s.value[first + std::size_t(candidates[m])] < s.value[first + std::size_t(candidates[least])])
                    least = m;
            std::swap(candidates[c], candidates[least]);
            const int j = candidates[c];
            const std::size_t p = first + std::size_t(j);
            if (s.value[p] > best * (1 + kLeaveMargin))
                break;
            s.value[p] = NormedOf(SquaredDifferences(x + j, y), s.scale[p]);
            s.exact.push_back(p);
            best = std::min(best, s.value[p]);
        }
    }
    // The first place in row order of the least float value; every place left, or not
    // computed exactly, exceeds it.
    const float least = float(best);
    std::size_t at = positions;
    for (const std::size_t p : s.exact)
        if (float(s.value[p]) == least)
            at = std::min(at, p);
    if (at < positions)
        return cv::Point(int(at % std::size_t(nx)), int(at / std::size_t(nx)));
    return cv::Point(0, 0);
}
#endif

bool Match_SquaredDifferenceNormed(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result)
{
    if (image.type() != templ.type() || image.channels() != 1 || templ.rows > image.rows || templ.cols > image.cols)
        return false;
    SqDiffTemplate t;
    SqDiffImage i;
    if (!t.Prepare(templ) || !i.Prepare(image))
        return false;
    SqDiffSearch(i, Mat_GetRect(image), t).Values(result);
    return true;
}

SqDiffInstructions SqDiff_LimitInstructions(SqDiffInstructions most)
{
    return SqDiffInstructions(gMostInstructions.exchange(int(most)));
}

SqDiffInstructions SqDiff_Instructions()
{
    return UsableInstructions();
}

bool SqDiff_MatchesDirectly(const cv::Size& image, const cv::Size& templ)
{
    return templ.width <= image.width && templ.height <= image.height && templ.area() > 0
           && std::size_t(templ.area()) <= kDirectMatchTemplate
           && double(image.height - templ.height + 1) * double(image.width - templ.width + 1) * double(templ.area())
                  <= kDirectMatchWork;
}

bool SqDiff_BestPosition(const SqDiffImage& image, const cv::Rect& area, const SqDiffTemplate& templ, cv::Point& at)
{
    if (!SqDiffSearch::Usable(image, area, templ))
        return false;
    at = SqDiffSearch(image, area, templ).Best();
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
    cv::Point loc;
    SqDiffTemplate prepared;
    SqDiffImage searched;
    if (method == cv::TM_SQDIFF_NORMED && img.channels() == 1 && img.depth() != CV_32F
        && SqDiff_MatchesDirectly(img.size(), tpl.size()) && prepared.Prepare(tpl) && searched.Prepare(img)) {
        SqDiff_BestPosition(searched, Mat_GetRect(img), prepared, loc);
    } else {
        if (img.depth() == CV_16U) {
            img.convertTo(img, CV_32F);
            tpl.convertTo(tpl, CV_32F);
        }
        cv::Mat result;
        cv::matchTemplate(img, tpl, result, method);
        cv::Point minLoc, maxLoc;
        cv::minMaxLoc(result, nullptr, nullptr, &minLoc, &maxLoc);
        loc = (method == cv::TM_SQDIFF || method == cv::TM_SQDIFF_NORMED) ? minLoc : maxLoc;
    }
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
