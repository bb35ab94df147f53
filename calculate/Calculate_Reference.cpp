/*
 * Sums frames moved by whole pixels, counts how many of them cover each pixel, divides the two
 * into a mean and lightly sharpens the result. The summing functions and the weight counter take
 * their overlap from Landing, so sum and weight agree on which pixels a shift covers. The weight
 * is either counted along with the sum or worked out afterwards from the list of shifts. The
 * accumulators add to what is already there, so the caller has to start them from zero. An integer
 * sum needs converting to CV_32F before Mean_FromSumAndWeight, which insists on equal types.
 */
#include "calculate/Calculate_Reference.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "calculate/Calculate_Drivers.h"

namespace Calculate {

namespace {

// The part of a frame moved by (dx, dy) that lands inside an image of its
// size; empty when it misses.
cv::Rect Landing(cv::Size size, int dx, int dy)
{
    // For a width of 100, dx = 30 gives columns 30 to 99 and dx = -30 gives columns 0 to 69; both
    // are 70 wide.
    const int x0 = std::max(0, dx), x1 = size.width + std::min(0, dx);
    const int y0 = std::max(0, dy), y1 = size.height + std::min(0, dy);
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return cv::Rect();
    return cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

// The depth must be CV_32F already: cv::add would reallocate a region of another type, and the
// result would no longer land in sum.
bool SumFits(const cv::Mat& frame, const cv::Mat& sum)
{
    return !frame.empty() && sum.size() == frame.size() && sum.channels() == frame.channels()
        && sum.depth() == CV_32F;
}

// to[i] += from[i] over n samples.
template <typename T>
void AddRowExact(const T* from, int n, std::int32_t* to)
{
    for (int i = 0; i < n; ++i)
        to[i] += std::int32_t(from[i]);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_REFERENCE_AVX2 1
// The target attribute lets this build without AVX2 flags for the whole program, so it may run
// only after the processor check in AddRegionExact. With 20 samples, two rounds take 16 and the
// plain loop adds the last 4.
template <typename T>
__attribute__((target("avx2"))) void AddRowExact_Avx2(const T* from, int n, std::int32_t* to)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Loads exactly eight samples, 8 bytes or 16, so nothing past the row's end is read; they
        // are widened without sign.
        const __m256i v = sizeof(T) == 1
                              ? _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i)))
                              : _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
        __m256i* at = reinterpret_cast<__m256i*>(to + i);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), v));
    }
    AddRowExact(from + i, n - i, to + i);
}
#endif

template <typename T>
void AddRegionExact(const cv::Mat& from, cv::Mat& to)
{
#ifdef VMQ_REFERENCE_AVX2
    // Static, so the processor is asked once and not for every frame.
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    // Channels are interleaved, so a row is one run of samples. Rows are taken one by one because
    // both regions are views with gaps between their rows.
    const int n = from.cols * from.channels();
    for (int y = 0; y < from.rows; ++y) {
#ifdef VMQ_REFERENCE_AVX2
        if (avx2) {
            AddRowExact_Avx2(from.ptr<T>(y), n, to.ptr<std::int32_t>(y));
            continue;
        }
#endif
        AddRowExact(from.ptr<T>(y), n, to.ptr<std::int32_t>(y));
    }
}

} // namespace

bool ShiftedSum_ExactInFloat(int depth, unsigned frames)
{
    // For 8 bits 65793 frames still pass (16777215) and 65794 do not; for 16 bits the last passing
    // count is 256. Any other depth leaves most at 0 and fails.
    const double most = depth == CV_8U ? 255.0 : depth == CV_16U ? 65535.0 : 0.0;
    return most > 0 && double(frames) * most < 16777216.0;
}

bool Accumulate_ShiftedExact(const cv::Mat& frame, cv::Mat& sum, int dx, int dy)
{
    if (frame.empty() || (frame.depth() != CV_8U && frame.depth() != CV_16U) || sum.size() != frame.size()
        || sum.channels() != frame.channels() || sum.depth() != CV_32S)
        return false;
    const cv::Rect into = Landing(frame.size(), dx, dy);
    if (into.empty())
        return true;
    cv::Mat region = sum(into);
    // Shifting the landing back gives the source pixels: with dx = 30, columns 30 to 99 of the sum
    // take columns 0 to 69 of the frame.
    const cv::Mat from = frame(into - cv::Point(dx, dy));
    if (frame.depth() == CV_8U)
        AddRegionExact<uchar>(from, region);
    else
        AddRegionExact<ushort>(from, region);
    return true;
}

bool Accumulate_Shifted(const cv::Mat& frame, cv::Mat& sum, int dx, int dy)
{
    if (!SumFits(frame, sum))
        return false;
    const cv::Rect into = Landing(frame.size(), dx, dy);
    if (into.empty())
        return true;
    cv::Mat region = sum(into);
    // The samples are taken to float as they are added (as a float copy added
    // to the sum would be).
    cv::add(region, frame(into - cv::Point(dx, dy)), region, cv::noArray(), CV_32F);
    return true;
}

bool Accumulate_ShiftedOverlap(const cv::Mat& frame, cv::Mat& sum, cv::Mat& weight, int dx, int dy)
{
    if (!SumFits(frame, sum) || weight.size() != frame.size() || weight.type() != sum.type())
        return false;
    const cv::Rect into = Landing(frame.size(), dx, dy);
    if (into.empty())
        return true;
    // The result can be ignored, since SumFits has already passed for the same arguments.
    Accumulate_Shifted(frame, sum, dx, dy);
    cv::Mat counted = weight(into);
    counted += cv::Scalar::all(1.0);
    return true;
}

void Weight_OfShifts(cv::Size size, int channels, const std::vector<cv::Point>& shifts, cv::Mat& weight)
{
    // Each landing marked at its corners, then summed along both sides.
    cv::Mat corners(size.height + 1, size.width + 1, CV_32SC1, cv::Scalar(0));
    for (const cv::Point& s : shifts) {
        const cv::Rect r = Landing(size, s.x, s.y);
        if (r.empty())
            continue;
        // Two marks open and close the landing along its first row, and the opposite pair cancels
        // them just below its last row. The extra row and column of corners hold marks that fall
        // on the far border. In a row 4 wide, dx = 1 puts +1 at column 1 and -1 at column 4, which
        // sums to 0, 1, 1, 1.
        corners.at<int>(r.y, r.x) += 1;
        corners.at<int>(r.y, r.x + r.width) -= 1;
        corners.at<int>(r.y + r.height, r.x) -= 1;
        corners.at<int>(r.y + r.height, r.x + r.width) += 1;
    }
    cv::Mat count(size, CV_32FC1);
    std::vector<int> column(std::size_t(size.width), 0);
    for (int y = 0; y < size.height; ++y) {
        const int* c = corners.ptr<int>(y);
        float* out = count.ptr<float>(y);
        int running = 0;
        for (int x = 0; x < size.width; ++x) {
            running += c[x];
            // running is the change against the row above; column carries the count down, so the
            // cost per pixel does not grow with the number of shifts.
            column[std::size_t(x)] += running;
            out[x] = float(column[std::size_t(x)]);
        }
    }
    if (channels == 1) {
        weight = count;
    } else {
        // The planes all share count's pixels, which is enough because merge only reads them.
        std::vector<cv::Mat> planes(std::size_t(channels), count);
        cv::merge(planes, weight);
    }
}

bool Mean_FromSumAndWeight(const cv::Mat& sum, const cv::Mat& weight, cv::Mat& mean)
{
    if (sum.empty() || sum.size() != weight.size() || sum.type() != weight.type())
        return false;
    // The sum is 0 wherever the weight is; dividing by 1 there keeps it 0.
    cv::Mat divisor = cv::max(weight, 1.0);
    // Weights are whole counts, so raising them to at least 1 changes only the zeros.
    cv::divide(sum, divisor, mean, 1.0, CV_32F);
    return true;
}

bool ReferenceImage_Improve(const cv::Mat& source, cv::Mat& output, int depthCode, int preset, double regionFactor)
{
    // These starting values are preset 1, kept by any number without a case below.
    int amountFine = 17, amountLarge = 1;
    double sizeLarge = 4.76;
    switch (preset) {
    case 2: amountFine = 17; amountLarge = 3; sizeLarge = 3.24; break;
    case 3: amountFine = 20; amountLarge = 3; sizeLarge = 5.99; break;
    case 4: amountFine = 21; amountLarge = 4; sizeLarge = 5.55; break;
    case 5: amountFine = 23; amountLarge = 6; sizeLarge = 5.14; break;
    default: break;
    }
    if (source.empty())
        return false;
    cv::Mat blurred, sharpened;
    // With size (0, 0) OpenCV derives the kernel size from sigma.
    cv::GaussianBlur(source, blurred, cv::Size(0, 0), 0.5, 0.5);
    if (!WaveletsMono_V2_Parallel(blurred, sharpened, amountFine, amountLarge, 1, 0.4, sizeLarge, 3, regionFactor))
        return false;
    sharpened.convertTo(output, depthCode);
    return true;
}

} // namespace Calculate
