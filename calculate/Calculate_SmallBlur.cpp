#include "calculate/Calculate_SmallBlur.h"

#include "calculate/Calculate_Cpu.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// The library blurs 16-bit images bit-exactly in fixed point: a kernel of
// integers summing to 2^16, the rows filtered exactly, the columns of those
// sums filtered exactly, and the total rounded (half up) from 32 fractional
// bits. Here the same sums are formed in 32-bit lanes, which hold them
// exactly: a row sum is below 2^32, and a column sum is split into the sums of
// the row sums' low and high 16 bits, each below 2^32. The kernel is the
// library's own, read from its response to a line, and checked against it.

namespace Calculate {

namespace {

constexpr int kBorder = cv::BORDER_REFLECT_101;

struct FixedKernel {
    std::vector<std::uint32_t> m;  // k integers, symmetric, summing to 2^16
    bool usable = false;
};

int KernelSide(int ksize, double sigma)
{
    return ksize > 0 ? ksize : (cvRound(sigma * 4 * 2 + 1) | 1);
}

// Index tables of the border: entry i is the sample at i - r.
std::vector<int> BorderTable(int length, int r)
{
    std::vector<int> table(std::size_t(length + 2 * r));
    for (int i = 0; i < length + 2 * r; ++i)
        table[std::size_t(i)] = cv::borderInterpolate(i - r, length, kBorder);
    return table;
}

// Row sums h[x] = sum over j of m[j] p[x + j] for x < n, from a row p padded
// by r on each side; the symmetric kernel folds the taps in pairs.
void RowSums_Plain(const std::uint32_t* p, const std::uint32_t* m, int k, int n, std::uint32_t* h)
{
    const int r = k / 2;
    for (int x = 0; x < n; ++x) {
        std::uint32_t a = m[r] * p[x + r];
        for (int j = 0; j < r; ++j)
            a += m[j] * (p[x + j] + p[x + k - 1 - j]);
        h[x] = a;
    }
}

// An output sample from the column sums of the row sums' low and high 16
// bits, lo and hi: (hi x 2^16 + lo) / 2^32, rounded half up.
inline ushort Rounded(std::uint32_t lo, std::uint32_t hi)
{
    const std::uint64_t v = ((std::uint64_t(hi) << 16) + lo + (std::uint64_t(1) << 31)) >> 32;
    return ushort(v > 65535 ? 65535 : v);
}

// Output samples x of the column sums over j of m[j] rows[j][x].
void Columns_Plain(const std::uint32_t* const* rows, const std::uint32_t* m, int k, int from, int n, ushort* out)
{
    const int r = k / 2;
    for (int x = from; x < n; ++x) {
        std::uint32_t l = m[r] * (rows[r][x] & 0xFFFFu), h = m[r] * (rows[r][x] >> 16);
        for (int j = 0; j < r; ++j) {
            const std::uint32_t a = rows[j][x], b = rows[k - 1 - j][x];
            l += m[j] * ((a & 0xFFFFu) + (b & 0xFFFFu));
            h += m[j] * ((a >> 16) + (b >> 16));
        }
        out[x] = Rounded(l, h);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_SMALLBLUR_AVX2 1
__attribute__((target("avx2"))) void RowSums_Avx2(const std::uint32_t* p, const std::uint32_t* m, int k, int n,
                                                  std::uint32_t* h)
{
    const int r = k / 2;
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256i a = _mm256_mullo_epi32(_mm256_set1_epi32(int(m[r])),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + r)));
        for (int j = 0; j < r; ++j) {
            const __m256i pair =
                _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + j)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + k - 1 - j)));
            a = _mm256_add_epi32(a, _mm256_mullo_epi32(_mm256_set1_epi32(int(m[j])), pair));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + x), a);
    }
    RowSums_Plain(p + x, m, k, n - x, h + x);
}

__attribute__((target("avx2"))) void Columns_Avx2(const std::uint32_t* const* rows, const std::uint32_t* m, int k,
                                                  int n, ushort* out)
{
    const int r = k / 2;
    const __m256i low = _mm256_set1_epi32(0xFFFF), half = _mm256_set1_epi32(0x8000), top = _mm256_set1_epi32(65535);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[r] + x));
        const __m256i mr = _mm256_set1_epi32(int(m[r]));
        __m256i l = _mm256_mullo_epi32(mr, _mm256_and_si256(c, low));
        __m256i h = _mm256_mullo_epi32(mr, _mm256_srli_epi32(c, 16));
        for (int j = 0; j < r; ++j) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[j] + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k - 1 - j] + x));
            const __m256i mj = _mm256_set1_epi32(int(m[j]));
            l = _mm256_add_epi32(
                l, _mm256_mullo_epi32(mj, _mm256_add_epi32(_mm256_and_si256(a, low), _mm256_and_si256(b, low))));
            h = _mm256_add_epi32(
                h, _mm256_mullo_epi32(mj, _mm256_add_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16))));
        }
        // As Rounded, in 32 bits: hi / 2^16 + (hi mod 2^16 + lo / 2^16 + 2^15) / 2^16, the
        // low 16 bits of lo too few to carry.
        const __m256i carry =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(h, low), _mm256_srli_epi32(l, 16)), half), 16);
        const __m256i v = _mm256_min_epu32(_mm256_add_epi32(_mm256_srli_epi32(h, 16), carry), top);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
    }
    Columns_Plain(rows, m, k, x, n, out);
}
#endif

void RowSums(const std::uint32_t* p, const std::uint32_t* m, int k, int n, std::uint32_t* h)
{
#ifdef VMQ_SMALLBLUR_AVX2
    if (Cpu_HasAvx2()) {
        RowSums_Avx2(p, m, k, n, h);
        return;
    }
#endif
    RowSums_Plain(p, m, k, n, h);
}

void Columns(const std::uint32_t* const* rows, const std::uint32_t* m, int k, int n, ushort* out)
{
#ifdef VMQ_SMALLBLUR_AVX2
    if (Cpu_HasAvx2()) {
        Columns_Avx2(rows, m, k, n, out);
        return;
    }
#endif
    Columns_Plain(rows, m, k, 0, n, out);
}

// The kernels this code reads from the library hold at most this many taps.
constexpr int kMostTaps = 1023;

void BlurWithKernel(const cv::Mat& src, cv::Mat& dst, const std::vector<std::uint32_t>& m)
{
    const int k = int(m.size()), r = k / 2;
    const int W = src.cols, H = src.rows;
    const std::vector<int> columns = BorderTable(W, r), rowsAt = BorderTable(H, r);
    std::vector<std::uint32_t> padded(static_cast<std::size_t>(W + 2 * r));
    std::vector<std::uint32_t> sums(std::size_t(W) * std::size_t(H));
    for (int y = 0; y < H; ++y) {
        const ushort* s = src.ptr<ushort>(y);
        for (int i = 0; i < W + 2 * r; ++i)
            padded[std::size_t(i)] = s[columns[std::size_t(i)]];
        RowSums(padded.data(), m.data(), k, W, sums.data() + std::size_t(y) * std::size_t(W));
    }
    cv::Mat out(H, W, CV_16UC1);
    std::vector<const std::uint32_t*> taps(static_cast<std::size_t>(k));
    for (int y = 0; y < H; ++y) {
        for (int j = 0; j < k; ++j)
            taps[std::size_t(j)] = sums.data() + std::size_t(rowsAt[std::size_t(y + j)]) * std::size_t(W);
        Columns(taps.data(), m.data(), k, W, out.ptr<ushort>(y));
    }
    dst = out;
}

// The library's kernel: its response to a line of 65535 across a black image
// is round(m[i] x 65535 / 65536), which is m[i] for every m[i] below 2^15. The
// kernel is used only when it blurs a test image as the library does.
FixedKernel ReadKernel(int ksize, double sigma)
{
    FixedKernel kernel;
    const int k = KernelSide(ksize, sigma);
    if (k < 1 || k > kMostTaps || k % 2 == 0)
        return kernel;
    // Three equal rows sum the column kernel to 2^16; the middle columns see
    // no border.
    const int r = k / 2, n = 2 * k + 1;
    cv::Mat line(3, n, CV_16UC1, cv::Scalar(0)), response;
    line.col(k).setTo(65535);
    cv::GaussianBlur(line, response, cv::Size(k, k), sigma, sigma, kBorder);
    const ushort* row = response.ptr<ushort>(1);
    kernel.m.resize(std::size_t(k));
    std::uint32_t sum = 0;
    for (int i = 0; i < k; ++i) {
        kernel.m[std::size_t(k - 1 - i)] = row[k - r + i];
        sum += row[k - r + i];
    }
    for (int i = 0; i < k; ++i)
        if (kernel.m[std::size_t(i)] != kernel.m[std::size_t(k - 1 - i)] || kernel.m[std::size_t(i)] >= 32768)
            return kernel;
    if (sum != 65536)
        return kernel;
    cv::Mat test(7, 23, CV_16UC1), expected, ours;
    cv::RNG rng(0x5eed);
    rng.fill(test, cv::RNG::UNIFORM, 0, 65536);
    test.row(0).setTo(65535);
    cv::GaussianBlur(test, expected, cv::Size(k, k), sigma, sigma, kBorder);
    BlurWithKernel(test, ours, kernel.m);
    kernel.usable = cv::countNonZero(expected != ours) == 0;
    return kernel;
}

std::shared_ptr<const FixedKernel> KernelFor(int ksize, double sigma)
{
    static std::mutex mutex;
    static std::map<std::pair<int, double>, std::shared_ptr<const FixedKernel>> kernels;
    const std::lock_guard<std::mutex> lock(mutex);
    auto& entry = kernels[{ksize, sigma}];
    if (!entry)
        entry = std::make_shared<const FixedKernel>(ReadKernel(ksize, sigma));
    return entry;
}

} // namespace

void GaussianBlur_16U(const cv::Mat& src, cv::Mat& dst, int ksize, double sigma)
{
    // The library filters a part of a larger image otherwise (in floating point).
    if (src.type() == CV_16UC1 && !src.isSubmatrix() && !src.empty() && src.total() <= std::size_t(kSmallBlurPixels)
        && (ksize > 0 || sigma > 0)) {
        const std::shared_ptr<const FixedKernel> kernel = KernelFor(ksize, sigma);
        if (kernel->usable) {
            BlurWithKernel(src, dst, kernel->m);
            return;
        }
    }
    cv::GaussianBlur(src, dst, cv::Size(ksize, ksize), sigma, sigma, kBorder);
}

} // namespace Calculate
