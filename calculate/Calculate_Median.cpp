#include "calculate/Calculate_Median.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>

namespace Calculate {

namespace {

// Median of one sample position over n values; the values are reordered.
template <typename T>
T MedianOfValues(std::vector<T>& values)
{
    const std::size_t n = values.size();
    auto mid = values.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(values.begin(), mid, values.end());
    if (n % 2 == 1)
        return *mid;
    const T lower = *std::max_element(values.begin(), mid);
    return T((unsigned(lower) + unsigned(*mid)) / 2u);
}

constexpr int kLanes = 32;

// Samples as signed 16-bit numbers in the order of their values: 16-bit
// ones shifted by 32768, 8-bit ones as they are.
inline short Ordered(ushort v) { return short(v ^ 0x8000u); }
inline short Ordered(uchar v) { return short(v); }
inline unsigned Unordered(short v, int bits) { return bits == 16 ? unsigned(ushort(v)) ^ 0x8000u : unsigned(v); }

// The median of every lane of a block (n rows of kLanes ordered samples,
// stride apart):
// the value of rank n / 2 is found bit by bit, keeping each bit whose
// candidate has at most n / 2 samples below it; for even n the value of rank
// n / 2 - 1 is the largest sample below it, or the same value when fewer
// than n / 2 samples are below. Vectorised over the lanes, exact.
void MedianOfBlock(const short* block, std::size_t stride, int n, int bits, unsigned* median)
{
    const int rank = n / 2;
    short upper[kLanes], lower[kLanes];
#if CV_SIMD128
    // Four vectors of eight lanes side by side, kept in registers.
    using V = cv::v_int16x8;
    const V limit = cv::v_setall_s16(short(rank));
    V p0 = cv::v_setall_s16(bits == 16 ? short(-32768) : short(0)), p1 = p0, p2 = p0, p3 = p0;
    for (int b = bits - 1; b >= 0; --b) {
        // Adding the bit to the ordered form sets it in the value.
        const V bit = cv::v_setall_s16(short(1 << b));
        const V c0 = cv::v_add_wrap(p0, bit), c1 = cv::v_add_wrap(p1, bit), c2 = cv::v_add_wrap(p2, bit),
                c3 = cv::v_add_wrap(p3, bit);
        V b0 = cv::v_setzero_s16(), b1 = b0, b2 = b0, b3 = b0;
        const short* row = block;
        for (int k = 0; k < n; ++k, row += stride) {
            b0 -= cv::v_load(row) < c0;
            b1 -= cv::v_load(row + 8) < c1;
            b2 -= cv::v_load(row + 16) < c2;
            b3 -= cv::v_load(row + 24) < c3;
        }
        p0 = cv::v_select(b0 <= limit, c0, p0);
        p1 = cv::v_select(b1 <= limit, c1, p1);
        p2 = cv::v_select(b2 <= limit, c2, p2);
        p3 = cv::v_select(b3 <= limit, c3, p3);
    }
    cv::v_store(upper, p0);
    cv::v_store(upper + 8, p1);
    cv::v_store(upper + 16, p2);
    cv::v_store(upper + 24, p3);
    if (n % 2 == 1) {
        std::copy_n(upper, kLanes, lower);
    } else {
        const V least = cv::v_setall_s16(short(-32768));
        V b0 = cv::v_setzero_s16(), b1 = b0, b2 = b0, b3 = b0;
        V m0 = least, m1 = least, m2 = least, m3 = least;
        const short* row = block;
        for (int k = 0; k < n; ++k, row += stride) {
            const V x0 = cv::v_load(row), x1 = cv::v_load(row + 8), x2 = cv::v_load(row + 16),
                    x3 = cv::v_load(row + 24);
            const V i0 = x0 < p0, i1 = x1 < p1, i2 = x2 < p2, i3 = x3 < p3;
            b0 -= i0;
            b1 -= i1;
            b2 -= i2;
            b3 -= i3;
            m0 = cv::v_max(m0, cv::v_select(i0, x0, least));
            m1 = cv::v_max(m1, cv::v_select(i1, x1, least));
            m2 = cv::v_max(m2, cv::v_select(i2, x2, least));
            m3 = cv::v_max(m3, cv::v_select(i3, x3, least));
        }
        cv::v_store(lower, cv::v_select(b0 < limit, p0, m0));
        cv::v_store(lower + 8, cv::v_select(b1 < limit, p1, m1));
        cv::v_store(lower + 16, cv::v_select(b2 < limit, p2, m2));
        cv::v_store(lower + 24, cv::v_select(b3 < limit, p3, m3));
    }
#else
    for (int j = 0; j < kLanes; ++j) {
        short prefix = bits == 16 ? short(-32768) : short(0);
        for (int b = bits - 1; b >= 0; --b) {
            const short candidate = short(prefix + (1 << b));
            int below = 0;
            for (int k = 0; k < n; ++k)
                below += block[k * stride + std::size_t(j)] < candidate;
            if (below <= rank)
                prefix = candidate;
        }
        upper[j] = lower[j] = prefix;
        if (n % 2 == 0) {
            int below = 0;
            short largest = -32768;
            for (int k = 0; k < n; ++k) {
                const short x = block[k * stride + std::size_t(j)];
                if (x < prefix) {
                    ++below;
                    largest = std::max(largest, x);
                }
            }
            if (below >= rank)
                lower[j] = largest;
        }
    }
#endif
    for (int j = 0; j < kLanes; ++j)
        median[j] = (Unordered(lower[j], bits) + Unordered(upper[j], bits)) / 2u;
}

template <typename T>
void MedianOfFrames(const std::vector<cv::Mat>& frames, cv::Mat& out)
{
    const std::size_t n = frames.size();
    const int bits = int(sizeof(T)) * 8;
    if (n > 32767) {
        // Past what 16-bit lane counts hold: each median selected alone.
        std::vector<T> values(n);
        T* o = reinterpret_cast<T*>(out.data);
        for (std::size_t x = 0; x < out.total() * std::size_t(out.channels()); ++x) {
            for (std::size_t k = 0; k < n; ++k)
                values[k] = reinterpret_cast<const T*>(frames[k].data)[x];
            o[x] = MedianOfValues(values);
        }
        return;
    }
    // Chunks of the samples in parallel. A chunk of each frame is gathered at
    // a time, frame after frame, in runs long enough for the hardware to
    // stream them in; the chunk of all frames stays in the second-level cache.
    constexpr int kChunk = 4096;
    const std::size_t total = out.total() * std::size_t(out.channels());
    const int chunks = int((total + kChunk - 1) / kChunk);
    T* o = reinterpret_cast<T*>(out.data);
    cv::parallel_for_(cv::Range(0, chunks), [&](const cv::Range& range) {
        std::vector<short> block(n * kChunk, 0);
        unsigned median[kLanes];
        for (int c = range.start; c < range.end; ++c) {
            const std::size_t start = std::size_t(c) * kChunk;
            const int length = int(std::min<std::size_t>(kChunk, total - start));
            for (std::size_t k = 0; k < n; ++k) {
                const T* in = reinterpret_cast<const T*>(frames[k].data) + start;
                short* b = block.data() + k * kChunk;
                for (int j = 0; j < length; ++j)
                    b[j] = Ordered(in[j]);
            }
            for (int lane = 0; lane < length; lane += kLanes) {
                MedianOfBlock(block.data() + lane, kChunk, int(n), bits, median);
                const int count = std::min(kLanes, length - lane);
                for (int j = 0; j < count; ++j)
                    o[start + std::size_t(lane + j)] = T(median[j]);
            }
        }
    });
}

} // namespace

bool Median_OfImages(const std::vector<cv::Mat>& images, cv::Mat& out)
{
    if (images.empty() || out.empty() || !out.isContinuous()
        || (out.depth() != CV_8U && out.depth() != CV_16U))
        return false;
    for (const cv::Mat& image : images)
        if (image.size() != out.size() || image.type() != out.type() || !image.isContinuous())
            return false;
    if (out.depth() == CV_8U)
        MedianOfFrames<unsigned char>(images, out);
    else
        MedianOfFrames<unsigned short>(images, out);
    return true;
}

} // namespace Calculate
