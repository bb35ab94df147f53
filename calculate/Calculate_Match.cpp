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
// samples) are computed directly from exact integer sums.
constexpr double kDirectMatchWork = 2.5e6;
constexpr std::size_t kDirectMatchTemplate = 16384;

// 16-bit samples are held less this, as 16-bit signed numbers; 8-bit ones as they are.
constexpr int kSampleOffset16 = 32768;
// Samples readable past each prepared image row: a row of positions reads up to 16 x chunks
// + 7 samples beyond its first one.
constexpr int kRowPad = 32;
// Integral-image entries readable past each row: eight positions are read at once.
constexpr int kSatPad = 8;
// How many template rows a search adds between two looks at whether its places can still win.
constexpr int kCheckRows = 4;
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
// row added to the entries of the row above; squares and sums only for 16-bit samples.
template <typename T>
void IntegralRow(const T* from, int cols, int offset, short* to, const std::uint32_t* squares32Above,
                 std::uint32_t* squares32, const std::int64_t* squaresAbove, std::int64_t* squares,
                 const std::uint32_t* sumsAbove, std::uint32_t* sums)
{
    if constexpr (sizeof(T) == 1) {
        std::uint32_t rowSum2 = 0;
        for (int c = 0; c < cols; ++c) {
            const std::uint32_t v = from[c];
            to[c] = short(v);
            rowSum2 += v * v;
            squares32[c + 1] = squares32Above[c + 1] + rowSum2;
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
// differences that leaves the place (biased for a signed compare), the template's sums.
struct GroupLimits {
    const std::uint32_t* squares = nullptr; // integral image of the squares at (first row, first position)
    const std::uint32_t* sums = nullptr;    // of the samples, 16-bit only
    std::size_t satStride = 0;
    int width = 0;                          // template columns
    const std::uint32_t* templSquares = nullptr; // per rows above, modulo 2^32
    const std::uint32_t* templSums = nullptr;
    bool offset = false;                    // 16-bit samples, held less 32768
    bool active = false;                    // some place can be left
    int bounded = 0;                        // bit j: the limit of place j is below 2^32 - 1
    __m256i limit;                          // biased by 2^31
};

// The sums of squared differences of rows 0 .. rows - 1 modulo 2^32, from the
// cross-correlations c of the held samples: for 16-bit ones, held less o = 32768,
// sum I T = c + o (sum I + sum T) - n o^2 with n samples.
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
    }
    return _mm256_sub_epi32(_mm256_add_epi32(window, _mm256_set1_epi32(int(g.templSquares[rows]))),
                            _mm256_slli_epi32(products, 1));
}

// Cross-correlations of the held samples, modulo 2^32, of N positions x .. x + N - 1 of one
// row: image rows of istride samples from the first window row, template rows of 16 x
// chunks (zero beyond its width). Every kCheckRows rows the sums so far of squared
// differences are taken modulo 2^32, never above the true ones, which only grow: a sum
// modulo 2^32 below the one before has passed 2^32 at least once (bit j of wrapped). A place
// over its limit once, or past 2^32 with a limit below it (bit j of bounded), cannot win
// (bit j of over). When all N are over, false; otherwise true with the whole sums modulo 2^32
// in out[0 .. N - 1].
template <int N>
__attribute__((target("avx2"))) bool RowCorrelations_Avx2(const short* image, std::size_t istride, const short* templ,
                                                         int th, int chunks, const GroupLimits& g,
                                                         std::uint32_t* out, int& over, int& wrapped)
{
    __m256i acc[kMostPositions];
#pragma GCC unroll 8
    for (int j = 0; j < kMostPositions; ++j)
        acc[j] = _mm256_setzero_si256();
    const std::size_t tstride = std::size_t(16 * chunks);
    const __m256i bias = _mm256_set1_epi32(int(0x80000000u));
    __m256i before = bias; // 0, biased
    const int all = (1 << N) - 1;
    // 8-bit sums never pass 2^32: without limits there is nothing to look at.
    const bool look = g.active || g.offset;
    over = 0;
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
        const bool last = r + 1 == th;
        if (last || (look && (r + 1) % kCheckRows == 0)) {
            const __m256i ssd = SquaredDifferences_Avx2(LaneSums_Avx2(acc), g, r + 1);
            const __m256i now = _mm256_xor_si256(ssd, bias);
            wrapped |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(before, now)));
            before = now;
            if (g.active)
                over |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(now, g.limit)))
                        | (wrapped & g.bounded);
            if (last) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ssd);
            } else if ((over & all) == all) {
                return false;
            }
        }
    }
    return true;
}

using RowCorrelationsFn = bool (*)(const short*, std::size_t, const short*, int, int, const GroupLimits&,
                                   std::uint32_t*, int&, int&);
const RowCorrelationsFn kRowCorrelations[kMostPositions + 1] = {
    nullptr, RowCorrelations_Avx2<1>, RowCorrelations_Avx2<2>, RowCorrelations_Avx2<3>, RowCorrelations_Avx2<4>,
    RowCorrelations_Avx2<5>, RowCorrelations_Avx2<6>, RowCorrelations_Avx2<7>, RowCorrelations_Avx2<8>};

// Exact sum of (a - b)^2 over rows of n held samples: differences below 2^17, their squares
// and sums exact in double lanes up to 2^53.
__attribute__((target("avx2"))) double SquaredDifferencesExact_Avx2(const short* a, std::size_t astride,
                                                                   const short* b, std::size_t bstride, int rows,
                                                                   int n)
{
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    double tail = 0;
    for (int r = 0; r < rows; ++r) {
        const short* p = a + std::size_t(r) * astride;
        const short* q = b + std::size_t(r) * bstride;
        int c = 0;
        for (; c + 8 <= n; c += 8) {
            const __m256i d = _mm256_sub_epi32(
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + c))),
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + c))));
            const __m256d lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(d));
            const __m256d hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1));
            acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(lo, lo));
            acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(hi, hi));
        }
        for (; c < n; ++c) {
            const double d = double(int(p[c]) - int(q[c]));
            tail += d * d;
        }
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, _mm256_add_pd(acc0, acc1));
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + tail;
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
    norm = std::sqrt(double(sum2));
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
    // The buffers are kept from one image to the next; every entry read is written below.
    samples.resize(stride * std::size_t(rows));
    squares32.resize(entries);
    squares.resize(wide ? entries : 0);
    sums32.resize(wide ? entries : 0);
    std::fill(squares32.begin(), squares32.begin() + std::ptrdiff_t(satStride), 0u);
    if (wide) {
        std::fill(squares.begin(), squares.begin() + std::ptrdiff_t(satStride), 0);
        std::fill(sums32.begin(), sums32.begin() + std::ptrdiff_t(satStride), 0u);
    }
    for (int r = 0; r < rows; ++r) {
        const std::size_t above = std::size_t(r) * satStride, here = above + satStride;
        short* to = samples.data() + std::size_t(r) * stride;
        std::fill(to + cols, to + stride, short(0));
        squares32[here] = 0;
        if (wide) {
            squares[here] = 0;
            sums32[here] = 0;
            IntegralRow(image.ptr<ushort>(r), cols, kSampleOffset16, to, &squares32[above], &squares32[here],
                        &squares[above], &squares[here], &sums32[above], &sums32[here]);
        } else {
            IntegralRow(image.ptr<uchar>(r), cols, 0, to, &squares32[above], &squares32[here], nullptr, nullptr,
                        nullptr, nullptr);
        }
        // Past the last column the sums stay those of the whole row.
        for (std::size_t at = std::size_t(cols) + 1; at < satStride; ++at) {
            squares32[here + at] = squares32[here + cols];
            if (wide) {
                squares[here + at] = squares[here + cols];
                sums32[here + at] = sums32[here + cols];
            }
        }
    }
    return true;
}

// The searches of SqDiff_BestPosition and Match_SquaredDifferenceNormed on prepared inputs.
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
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2)
            return SquaredDifferencesExact_Avx2(ImageAt(x, y), image.stride, templ.samples.data(), tstride, templ.rows,
                                                templ.cols);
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
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2)
            return Best_Avx2();
#endif
        cv::Mat values;
        Values(values);
        cv::Point at;
        cv::minMaxLoc(values, nullptr, nullptr, &at, nullptr);
        return at;
    }

private:
#ifdef VMQ_MATCH_AVX2
    __attribute__((target("avx2"))) cv::Point Best_Avx2() const;
#endif

    const SqDiffImage& image;
    const cv::Rect area;
    const SqDiffTemplate& templ;
    const int nx, ny;
};

#ifdef VMQ_MATCH_AVX2
// The rows of positions from the middle one outwards, each row's groups of positions from
// the middle one outwards, so that the best place, near the middle when the frames are
// aligned, is found early and bounds the others: a place whose first rows already exceed
// what it may reach to beat the best so far is left, the others are computed to the end.
// The 16-bit sums, held modulo 2^32, are exact below 2^32 and never above the true ones: a
// place whose value from them could win is computed again exactly before it counts.
__attribute__((target("avx2"))) cv::Point SqDiffSearch::Best_Avx2() const
{
    struct Scratch {
        std::vector<double> scale, value;
        std::vector<int> starts;
        std::vector<std::size_t> exact; // the places computed exactly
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

    double best = HUGE_VAL;
    alignas(32) std::uint32_t sums[kMostPositions];
    for (int yi = 0; yi < 2 * ny; ++yi) {
        const int y = outwards(ny, yi);
        if (y < 0 || y >= ny)
            continue;
        const std::size_t satRow = std::size_t(area.y + y) * image.satStride + std::size_t(area.x);
        for (int gi = 0; gi < 2 * groups; ++gi) {
            const int k = outwards(groups, gi);
            if (k < 0 || k >= groups)
                continue;
            const int x = s.starts[std::size_t(k)], count = s.starts[std::size_t(k) + 1] - x;
            const std::size_t first = std::size_t(y) * nx + x;
            const double bound = best * (1 + kLeaveMargin);
            g.active = bound < 1;
            if (g.active) {
                // limit = min(2^32 - 1, floor(bound x scale)), biased by 2^31; bounded below 2^32 - 1.
                const __m256d b = _mm256_set1_pd(bound), most = _mm256_set1_pd(4294967295.0),
                              half = _mm256_set1_pd(2147483648.0);
                const __m256d lo = _mm256_min_pd(most, _mm256_floor_pd(_mm256_mul_pd(b, _mm256_loadu_pd(&s.scale[first])))),
                              hi = _mm256_min_pd(most, _mm256_floor_pd(_mm256_mul_pd(b, _mm256_loadu_pd(&s.scale[first + 4]))));
                g.bounded = _mm256_movemask_pd(_mm256_cmp_pd(lo, most, _CMP_LT_OQ))
                            | (_mm256_movemask_pd(_mm256_cmp_pd(hi, most, _CMP_LT_OQ)) << 4);
                g.limit = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_sub_pd(hi, half)),
                                           _mm256_cvttpd_epi32(_mm256_sub_pd(lo, half)));
            }
            g.squares = image.squares32.data() + satRow + x;
            g.sums = wide ? image.sums32.data() + satRow + x : nullptr;
            int over = 0, wrapped = 0;
            if (!kRowCorrelations[count](ImageAt(x, y), image.stride, templ.samples.data(), th, templ.chunks, g, sums,
                                         over, wrapped))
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
            for (int i = 0; i < n; ++i) {
                int least = i;
                for (int m = i + 1; m < n; ++m)
                    if (s.value[first + std::size_t(candidates[m])] < s.value[first + std::size_t(candidates[least])])
                        least = m;
                std::swap(candidates[i], candidates[least]);
                const int j = candidates[i];
                const std::size_t p = first + std::size_t(j);
                if (s.value[p] > best * (1 + kLeaveMargin))
                    break;
                s.value[p] = NormedOf(SquaredDifferences(x + j, y), s.scale[p]);
                s.exact.push_back(p);
                best = std::min(best, s.value[p]);
            }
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
        && tpl.total() <= kDirectMatchTemplate
        && double(img.rows - tpl.rows + 1) * double(img.cols - tpl.cols + 1) * double(tpl.total()) <= kDirectMatchWork
        && prepared.Prepare(tpl) && searched.Prepare(img)) {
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
