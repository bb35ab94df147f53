/*
 * Computes levels, medians, histograms, line profiles and background estimates of images, plus
 * list medians, channel balancing, CSV text and a polynomial fit. Image functions check their
 * input first and then work on the samples directly or through OpenCV. For 8/16-bit planes the
 * medians come from a full level histogram, built by LevelBins and read by MedianOfBins, while
 * lists of values are sorted by MedianOfValues. The background threshold rests on
 * BackgroundLevel_Mono, which takes the minimum of a smoothed copy. The functions share no state,
 * so they can be called in any order.
 */
#include "calculate/Calculate_Statistics.h"

#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Rect.h"

#include <opencv2/imgproc.hpp>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Calculate {

namespace {

// A Mat with more than two dimensions has rows and cols of -1, so it is refused here along with
// empty ones.
bool HasPixels(const cv::Mat& m)
{
    return !m.empty() && m.total() != 0 && m.rows >= 1 && m.cols >= 1;
}

// One sample of any depth as 16 bits (8-bit images are read directly).
unsigned short SampleAs16(const cv::Mat& m, const uchar* p, int c)
{
    switch (m.depth()) {
    case CV_8U:
        return p[c];
    case CV_8S:
        // saturate_cast clamps to 0..65535 and rounds floating-point samples: -5 becomes 0, 300.6
        // becomes 301 and 70000 becomes 65535.
        return cv::saturate_cast<unsigned short>(reinterpret_cast<const schar*>(p)[c]);
    case CV_16U:
        return reinterpret_cast<const unsigned short*>(p)[c];
    case CV_16S:
        return cv::saturate_cast<unsigned short>(reinterpret_cast<const short*>(p)[c]);
    case CV_32S:
        return cv::saturate_cast<unsigned short>(reinterpret_cast<const int*>(p)[c]);
    case CV_32F:
        return cv::saturate_cast<unsigned short>(reinterpret_cast<const float*>(p)[c]);
    case CV_64F:
        return cv::saturate_cast<unsigned short>(reinterpret_cast<const double*>(p)[c]);
    default:
        return 0;
    }
}

int LineProfile(const cv::Mat& image, const cv::Point& first, const cv::Point& second, cv::Mat& out, int channels)
{
    // The iterator clips the line to the image and steps along its longer axis, so (2,5) to (6,7)
    // yields 5 samples. A line wholly outside has a count of 0.
    cv::LineIterator it(image, first, second, 8, true);
    const int n = it.count;
    if (n <= 1)
        return 0;
    const bool narrow = image.depth() == CV_8U;
    cv::Mat profile(1, n, CV_MAKETYPE(narrow ? CV_8U : CV_16U, channels));
    for (int k = 0; k < n; ++k, ++it) {
        const uchar* p = *it;
        for (int c = 0; c < channels; ++c) {
            if (narrow)
                profile.ptr<uchar>(0)[k * channels + c] = p[c];
            else
                profile.ptr<unsigned short>(0)[k * channels + c] = SampleAs16(image, p, c);
        }
    }
    // Assigned only after all samples are read, so out may be the same Mat as image and stays
    // untouched on the early return.
    out = profile;
    return n;
}

// Counts of every level of a one-channel 8/16-bit image.
template <typename T>
void CountLevels(const cv::Mat& image, std::vector<uint64_t>& bins)
{
    // The sample itself is the index, so bins must already hold every value of T: 256 entries for
    // uchar, 65536 for unsigned short.
    for (int y = 0; y < image.rows; ++y) {
        const T* p = image.ptr<T>(y);
        for (int x = 0; x < image.cols; ++x)
            ++bins[p[x]];
    }
}

// Count of every level of an 8/16-bit plane: 256 or 65536 bins.
std::vector<uint64_t> LevelBins(const cv::Mat& plane)
{
    // Any depth other than CV_8U is read as unsigned short, and only one sample per column is
    // counted. Callers must therefore pass a one-channel 8-bit or unsigned 16-bit plane.
    const bool narrow = plane.depth() == CV_8U;
    std::vector<uint64_t> bins(narrow ? 256 : 65536, 0);
    if (narrow)
        CountLevels<uchar>(plane, bins);
    else
        CountLevels<unsigned short>(plane, bins);
    return bins;
}

// Returns the first level at which the running count exceeds half. For an even number of pixels
// that is the upper middle one, not an average: one pixel at 10 and one at 20, with half = 1, give
// 20. If the count never exceeds half, the last level is returned.
double MedianOfBins(const std::vector<uint64_t>& bins, double half)
{
    uint64_t total = 0;
    for (size_t i = 0; i < bins.size(); ++i) {
        total += bins[i];
        if (double(total) > half)
            return double(i);
    }
    return double(bins.size() - 1);
}

// Unlike MedianOfBins it averages the two middle values of an even list: 1, 2, 10, 20 give (2 +
// 10) / 2 = 6. The caller's list is left sorted.
template <typename T>
double MedianOfValues(std::vector<T>& values)
{
    if (values.empty())
        return 0;
    std::stable_sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n % 2 == 1)
        return double(values[n / 2]);
    return (double(values[n / 2 - 1]) + double(values[n / 2])) / 2.0;
}

} // namespace

double Mat_FullScale(const cv::Mat& image)
{
    return image.depth() == CV_8U ? 255.0 : 65535.0;
}

int LineProfile_Mono(const cv::Mat& image, const cv::Point& first, const cv::Point& second, cv::Mat& out)
{
    if (!HasPixels(image) || image.channels() != 1)
        return 0;
    return LineProfile(image, first, second, out, 1);
}

int LineProfile_Color(const cv::Mat& image, const cv::Point& first, const cv::Point& second, cv::Mat& out)
{
    if (!HasPixels(image) || image.channels() != 3)
        return 0;
    return LineProfile(image, first, second, out, 3);
}

bool SaturatedPixels_Percent(const cv::Mat& image, double& percentOut)
{
    if (!HasPixels(image) || (image.depth() != CV_8U && image.depth() != CV_16U))
        return false;
    const double pixels = double(image.rows) * double(image.cols);
    if (image.channels() == 1) {
        // Inverting turns the maximum level into 0, so countNonZero finds the pixels below it.
        // With 5000 pixels and 4950 non-zero ones, 50 are saturated, which is 1 %.
        cv::Mat complement;
        cv::bitwise_not(image, complement);
        percentOut = (pixels - cv::countNonZero(complement)) * 100.0 / image.rows / image.cols;
        return true;
    }
    const int ch = image.channels();
    // A fourth channel, such as alpha, is not looked at.
    const int looked = std::min(ch, 3);
    const bool narrow = image.depth() == CV_8U && ch == 3;
    const double maximum = narrow ? 255.0 : 65535.0;
    int64_t count = 0;
    for (int y = 0; y < image.rows; ++y) {
        // Both pointers address the same row; only the one that matches the depth is read.
        const uchar* p8 = image.ptr<uchar>(y);
        const unsigned short* p16 = image.ptr<unsigned short>(y);
        for (int x = 0; x < image.cols; ++x) {
            bool hit = false;
            // Stops at the first hit, so a pixel with several saturated channels counts once and
            // the share cannot exceed 100 %.
            for (int c = 0; c < looked && !hit; ++c) {
                const double v = image.depth() == CV_8U ? p8[x * ch + c] : p16[x * ch + c];
                hit = v == maximum;
            }
            count += hit ? 1 : 0;
        }
    }
    percentOut = double(count) * 100.0 / pixels;
    return true;
}

int PixelValue_At(const cv::Mat& image, const cv::Point& point, int& first, int& second, int& third)
{
    // The bounds must be tested here because Mat::at checks them only in debug builds.
    if (!HasPixels(image) || point.x < 0 || point.y < 0 || point.x >= image.cols || point.y >= image.rows)
        return 0;
    switch (image.type()) {
    case CV_8UC1:
        first = image.at<uchar>(point);
        return 1;
    case CV_16UC1:
        // One-channel images set first alone; second and third keep the caller's values.
        first = image.at<unsigned short>(point);
        return 1;
    case CV_8UC3: {
        const cv::Vec3b v = image.at<cv::Vec3b>(point);
        first = v[2];
        second = v[1];
        third = v[0];
        return 3;
    }
    case CV_16UC3: {
        const cv::Vec3w v = image.at<cv::Vec3w>(point);
        first = v[2];
        second = v[1];
        third = v[0];
        return 3;
    }
    default:
        return 0;
    }
}

double Median_ByHistogram(cv::Mat image)
{
    if (!HasPixels(image) || (image.depth() != CV_8U && image.depth() != CV_16U))
        return 0;
    if (image.channels() != 1) {
        cv::Mat grey;
        ConvertToGray(image, grey);
        // Replaces only the local Mat header, so the caller's pixels are not written. Grey has the
        // same size, so half the pixel count still fits the histogram.
        image = grey;
        if (image.empty())
            return 0;
    }
    return MedianOfBins(LevelBins(image), double(image.rows) * double(image.cols) * 0.5);
}

void Statistics_Mono(const cv::Mat& image, double& minOut, double& maxOut, cv::Point& minLocOut,
                     cv::Point& maxLocOut, double& meanOut, double& medianOut, double& stdDevOut, double& sumOut,
                     int& pixelCountOut)
{
    if (!HasPixels(image)) {
        minOut = maxOut = meanOut = medianOut = stdDevOut = sumOut = 0;
        pixelCountOut = 0;
        return;
    }
    cv::Mat plane = image;
    // plane still shares the caller's data, but the one-channel result has another type. OpenCV
    // therefore allocates a new buffer and image is not overwritten.
    if (image.channels() > 1)
        cv::extractChannel(image, plane, 0);
    cv::minMaxLoc(plane, &minOut, &maxOut, &minLocOut, &maxLocOut);
    const double pixels = double(plane.rows) * double(plane.cols);
    pixelCountOut = image.rows * image.cols;
    if (plane.depth() == CV_8U || plane.depth() == CV_16U) {
        // One histogram gives the median, the exact sum and the deviation.
        const std::vector<uint64_t> bins = LevelBins(plane);
        uint64_t sum = 0;
        // Bins outside minOut..maxOut are empty, so skipping them changes nothing. minMaxLoc must
        // have run before this, as it sets both limits.
        for (size_t v = size_t(minOut); v <= size_t(maxOut); ++v)
            sum += bins[v] * uint64_t(v);
        const double mean = double(sum) / pixels;
        // A second pass is needed because the mean must be known first. Pixels 2 and 4 give sum 6,
        // mean 3 and squares 2, so the deviation is sqrt(2 / 2) = 1, while the median is the upper
        // value, 4.
        double squares = 0;
        for (size_t v = size_t(minOut); v <= size_t(maxOut); ++v)
            if (bins[v] != 0)
                squares += double(bins[v]) * (double(v) - mean) * (double(v) - mean);
        sumOut = double(sum);
        meanOut = mean;
        stdDevOut = std::sqrt(squares / pixels);
        medianOut = MedianOfBins(bins, pixels * 0.5);
        return;
    }
    cv::Scalar mean, deviation;
    cv::meanStdDev(plane, mean, deviation);
    meanOut = mean[0];
    stdDevOut = deviation[0];
    // Only depths other than CV_8U and CV_16U get here, and for those Median_ByHistogram returns
    // 0.
    medianOut = Median_ByHistogram(plane);
    sumOut = cv::sum(plane)[0];
}

void Statistics_RGB(const cv::Mat& image, double meansOut[3], double mediansOut[3], double stdDevsOut[3],
                    int& pixelCountOut)
{
    cv::Mat planes[3];
    if (!HasPixels(image) || !SplitRGB(image, planes)) {
        pixelCountOut = 0;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // The planes are stored blue, green, red, so 2 - i reverses them: output 0 is read from
        // planes[2], red.
        const cv::Mat& plane = planes[2 - i];
        cv::Scalar mean, deviation;
        cv::meanStdDev(plane, mean, deviation);
        mediansOut[i] = Median_ByHistogram(plane);
        meansOut[i] = mean[0];
        stdDevsOut[i] = deviation[0];
    }
    pixelCountOut = image.rows * image.cols;
}

void Statistics_MinMaxSum(const cv::Mat& image, double minimaOut[3], double maximaOut[3], double sumsOut[4],
                          int& pixelCountOut)
{
    if (!HasPixels(image) || (image.channels() != 1 && image.channels() != 3)) {
        pixelCountOut = 0;
        return;
    }
    pixelCountOut = image.rows * image.cols;
    // All four sums are cleared, though a colour image fills only 0 to 2, so index 3 ends as 0.
    // For a mono image the sums 1 to 3 are 0 too, while minima and maxima 1 and 2 keep the
    // caller's values.
    for (int i = 0; i < 4; ++i)
        sumsOut[i] = 0;
    if (image.channels() == 1) {
        cv::minMaxLoc(image, &minimaOut[0], &maximaOut[0]);
        sumsOut[0] = cv::sum(image)[0];
        return;
    }
    cv::Mat planes[3];
    SplitRGB(image, planes);
    for (int i = 0; i < 3; ++i) {
        cv::minMaxLoc(planes[2 - i], &minimaOut[i], &maximaOut[i]);
        sumsOut[i] = cv::sum(planes[2 - i])[0];
    }
}

double NonZero_Percent(const cv::Mat& image)
{
    if (!HasPixels(image) || image.channels() != 1)
        return 0;
    // Dividing by rows and then by cols stays in double, so the product of the two is never formed
    // as an int.
    return cv::countNonZero(image) * 100.0 / image.rows / image.cols;
}

bool BackgroundLevel_Mono(const cv::Mat& image, double& levelOut, bool innerMargin)
{
    levelOut = 0;
    if (!HasPixels(image) || image.channels() != 1)
        return false;
    cv::Rect region = Mat_GetRect(image);
    if (innerMargin) {
        // A side of 240 loses 20 at each end, one of 26 loses 2, and one of 25 or less loses 1. A
        // side of 2 leaves nothing, which the check below turns into a failure.
        const int dx = image.cols > 25 ? image.cols / 12 : 1;
        const int dy = image.rows > 25 ? image.rows / 12 : 1;
        region = Rect_Inflate(region, -dx, -dy);
        if (region.width <= 0 || region.height <= 0)
            return false;
    }
    const cv::Mat part = image(region);
    const int m = std::min(region.width, region.height);
    // The region's own edge is repeated, not the pixels around it.
    const int border = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;
    cv::Mat smooth;
    if (m >= 256) {
        // Both factors leave a shorter side of about 64 or more: 256 x 0.25 = 64 and 1024 x 0.0625
        // = 64. The blur then works on far fewer pixels.
        const double f = m >= 1024 ? 0.0625 : 0.25;
        cv::Mat small;
        cv::resize(part, small, cv::Size(), f, f, cv::INTER_LINEAR);
        cv::blur(small, smooth, cv::Size(5, 5), cv::Point(-1, -1), border);
    } else if (m > 64) {
        cv::blur(part, smooth, cv::Size(5, 5), cv::Point(-1, -1), border);
    } else {
        // Small regions get a smaller kernel. Smoothing before taking the minimum softens single
        // dark pixels: one 0 among 90s becomes 8 x 90 / 9 = 80.
        cv::blur(part, smooth, cv::Size(3, 3), cv::Point(-1, -1), border);
    }
    double lo = 0, hi = 0;
    cv::minMaxLoc(smooth, &lo, &hi);
    levelOut = lo;
    return true;
}

bool Threshold_AboveBackground(const cv::Mat& image, int offset, double& thresholdOut)
{
    double scaled = offset;
    // 257 is 65535 / 255, so an offset means the same share of full scale at both depths: 10
    // becomes 2570.
    if (image.depth() == CV_16U)
        scaled *= 257;
    double background = 0;
    if (!BackgroundLevel_Mono(image, background, true))
        return false;
    // A negative offset can push the sum below 0, hence the lower limit. The upper limit applies
    // only to the two depths with a known full scale.
    double t = scaled + background;
    if (t < 0)
        t = 0;
    if (image.depth() == CV_8U || image.depth() == CV_16U)
        t = std::min(t, Mat_FullScale(image));
    thresholdOut = t;
    return true;
}

void Background_SubtractSmoothed(const cv::Mat& image, cv::Mat& output, double sigma)
{
    if (!HasPixels(image) || image.channels() != 1)
        return;
    int w, h;
    // The longer side becomes 300 and the other keeps the proportion: 6000 x 4000 gives 300 x 200.
    // Images smaller than that are enlarged. The 64-bit product avoids int overflow on large
    // sides.
    if (image.cols > image.rows) {
        w = 300;
        h = int(int64_t(image.rows) * 300 / image.cols);
    } else {
        h = 300;
        w = int(int64_t(image.cols) * 300 / image.rows);
    }
    cv::Mat small, smooth;
    // A very narrow image can give a side of 0, which resize refuses, so at least 1 is used: 1000
    // x 2 gives h = 0, raised to 1.
    cv::resize(image, small, cv::Size(std::max(w, 1), std::max(h, 1)), 0, 0, cv::INTER_LINEAR);
    // sigma counts pixels of the 300-pixel copy, so 5 on a 6000-pixel side acts like 100 in the
    // image. With 0 or less, only the shrinking and growing smooth the background.
    if (sigma > 0)
        cv::GaussianBlur(small, small, cv::Size(0, 0), sigma, sigma);
    cv::resize(small, smooth, image.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat out;
    // For unsigned depths the subtraction stops at 0: a pixel of 100 over a background of 130
    // becomes 0, not a negative value.
    cv::subtract(image, smooth, out);
    output = out;
}

void MinMax_ThreePlanes(const cv::Mat& image, double& minOut, double& maxOut)
{
    if (!HasPixels(image) || image.channels() != 3)
        return;
    // reshape(1) views the same data as one channel with three times the columns, so a single pass
    // covers all planes without a copy.
    cv::minMaxLoc(image.reshape(1), &minOut, &maxOut);
}

void GetMinMaxLevels(const cv::Mat& image, double& minOut, double& maxOut)
{
    if (!HasPixels(image))
        return;
    if (image.channels() == 1)
        cv::minMaxLoc(image, &minOut, &maxOut);
    else
        MinMax_ThreePlanes(image, minOut, maxOut);
}

bool GetMinMaxLevels_Blurred(const cv::Mat& image, int& blackOut, int& whiteOut, int blurSize)
{
    if (!HasPixels(image))
        return false;
    if (image.channels() != 1 && image.channels() != 3)
        return false;
    const int depth = image.depth();
    if (depth != CV_8U && depth != CV_16U && depth != CV_16S && depth != CV_32F && depth != CV_64F)
        return false;
    // Averaging damps lone extreme pixels: with k = 2, a 1000 among 100s becomes (1000 + 300) / 4
    // = 325.
    const int k = (blurSize >= 0 && blurSize <= 9) ? blurSize : 2;
    cv::Mat work;
    if (k > 0)
        cv::blur(image, work, cv::Size(k, k));
    else
        work = image;
    double lo = 0, hi = 0;
    if (work.channels() == 1)
        cv::minMaxLoc(work, &lo, &hi);
    else
        MinMax_ThreePlanes(work, lo, hi);
    // The cast drops the fraction, so a floating-point image scaled to 0..1 reports only 0 or 1.
    blackOut = int(lo);
    whiteOut = int(hi);
    return true;
}

int Histogram_Data8bit(const cv::Mat& image, std::vector<cv::Mat>& histograms, std::vector<double>& maxima)
{
    if (!HasPixels(image) || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
        return 0;
    const int ch = image.channels();
    const int n = ch == 1 ? 1 : 4;
    histograms.resize(size_t(n));
    maxima.assign(size_t(n), 0.0);
    for (cv::Mat& h : histograms)
        h = cv::Mat::zeros(1, 256, CV_32S);
    if (ch == 1) {
        int* h0 = histograms[0].ptr<int>(0);
        for (int y = 0; y < image.rows; ++y) {
            const uchar* p = image.ptr<uchar>(y);
            for (int x = 0; x < image.cols; ++x)
                ++h0[p[x]];
        }
    } else {
        int* hb = histograms[1].ptr<int>(0);
        int* hg = histograms[2].ptr<int>(0);
        int* hr = histograms[3].ptr<int>(0);
        for (int y = 0; y < image.rows; ++y) {
            const uchar* p = image.ptr<uchar>(y);
            for (int x = 0; x < image.cols; ++x) {
                ++hb[p[3 * x]];
                ++hg[p[3 * x + 1]];
                ++hr[p[3 * x + 2]];
            }
        }
        int* h0 = histograms[0].ptr<int>(0);
        // Entry 0 is the mean of the three counts per level, not a histogram of grey values: 10,
        // 20 and 33 give 63 / 3 = 21. The sum is 64-bit because three int counts could overflow.
        for (int v = 0; v < 256; ++v)
            h0[v] = int((int64_t(hb[v]) + hg[v] + hr[v]) / 3);
    }
    for (int k = 0; k < n; ++k) {
        double lo = 0, hi = 0;
        cv::minMaxLoc(histograms[size_t(k)], &lo, &hi);
        maxima[size_t(k)] = hi;
    }
    return n;
}

double Median(std::vector<double>& values)
{
    return MedianOfValues(values);
}

double Median_2(std::vector<double>& values)
{
    return MedianOfValues(values);
}

// The middle pair is averaged as double, so 3 and 4 give 3.5.
double Median_Int(std::vector<int>& values)
{
    return MedianOfValues(values);
}

cv::Point2d Median_Point2d(const std::vector<cv::Point2d>& points)
{
    if (points.empty())
        return cv::Point2d(0, 0);
    if (points.size() == 1)
        return points.front();
    // Each axis is sorted on its own copy, so the result need not be one of the points: (0,0),
    // (1,5) and (2,1) give (1,1).
    std::vector<double> xs, ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    for (const cv::Point2d& p : points) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    return cv::Point2d(Median(xs), Median(ys));
}

cv::Scalar Median_PerChannel8bit(const cv::Mat& image)
{
    cv::Scalar result(0, 0, 0, 0);
    if (!HasPixels(image) || image.type() != CV_8UC3)
        return result;
    std::vector<uint64_t> bins[3] = {std::vector<uint64_t>(256, 0), std::vector<uint64_t>(256, 0),
                                     std::vector<uint64_t>(256, 0)};
    for (int y = 0; y < image.rows; ++y) {
        const uchar* p = image.ptr<uchar>(y);
        for (int x = 0; x < image.cols; ++x)
            for (int c = 0; c < 3; ++c)
                ++bins[c][p[3 * x + c]];
    }
    // The integer division does not change the median: for 5 pixels, a count above 2 and a count
    // above 2.5 are reached at the same level.
    const double half = double((int64_t(image.rows) * image.cols) / 2);
    for (int c = 0; c < 3; ++c)
        result[c] = MedianOfBins(bins[c], half);
    return result;
}

bool BalanceChannels_ToReference(const cv::Mat& reference, const cv::Mat& second, cv::Mat& target)
{
    if (!HasPixels(reference) || !HasPixels(second) || reference.channels() != 3 || second.channels() != 3
        || reference.depth() != second.depth() || !HasPixels(target) || target.channels() != 3)
        return false;
    // Both means are taken before target is written, so target may share its data with reference
    // or second.
    const cv::Scalar refMean = cv::mean(reference);
    const cv::Scalar secMean = cv::mean(second);
    // A nearly black channel of second would give a huge or infinite ratio, so below this mean the
    // plane keeps its level.
    const double floor = second.depth() == CV_16U ? 256.0 : 1.0;
    std::vector<cv::Mat> planes;
    cv::split(target, planes);
    for (int c = 0; c < 3; ++c) {
        const double ratio = secMean[c] < floor ? 1.0 : refMean[c] / secMean[c];
        // -1 keeps the depth, and results are rounded and clamped to it. Means of 1200 and 800
        // give a ratio of 1.5, so a sample of 200 becomes 300.
        planes[size_t(c)].convertTo(planes[size_t(c)], -1, ratio);
    }
    cv::merge(planes, target);
    return true;
}

bool Mat16_CsvText(const cv::Mat& image, QByteArray& text)
{
    if (!HasPixels(image) || image.type() != CV_16UC1)
        return false;
    text.clear();
    for (int r = 0; r < image.rows; ++r) {
        const unsigned short* p = image.ptr<unsigned short>(r);
        const bool lastRow = r == image.rows - 1;
        for (int c = 0; c < image.cols; ++c) {
            text += QByteArray::number(p[c]);
            // Rows before the last also end in a comma: 1, 2 over 3, 4 is written as "1,2," and
            // then "3,4".
            if (!(lastRow && c == image.cols - 1))
                text += ',';
        }
        text += '\n';
    }
    return true;
}

bool PolyFit_LeastSquares(const cv::Mat& x, const cv::Mat& y, cv::Mat& coefficientsOut, int degree)
{
    if (x.empty() || y.empty() || x.cols != 1 || y.cols != 1 || x.rows < 1 || x.rows != y.rows || degree < 1
        || x.channels() != 1 || y.channels() != 1)
        return false;
    cv::Mat xf, yf;
    x.convertTo(xf, CV_32F);
    y.convertTo(yf, CV_32F);
    cv::Mat a(x.rows, degree + 1, CV_32F);
    for (int r = 0; r < x.rows; ++r) {
        // Each row holds the powers of one x, starting at 1: x = 3 with degree 2 gives 1, 3, 9.
        // The coefficients therefore come out with the constant term first.
        float power = 1;
        for (int i = 0; i <= degree; ++i) {
            a.at<float>(r, i) = power;
            power *= xf.at<float>(r, 0);
        }
    }
    cv::Mat normal = a.t() * a;
    cv::Mat inverse;
    // invert returns 0 for a singular matrix. A single sample x = 2 with degree 1 gives rows (1,
    // 2) and (2, 4), whose determinant is 0, so no line is determined and coefficientsOut is left
    // alone.
    if (cv::invert(normal, inverse, cv::DECOMP_LU) == 0)
        return false;
    // Solves the normal equations; the result is one CV_32F column of degree + 1 rows.
    coefficientsOut = inverse * a.t() * yf;
    return true;
}

} // namespace Calculate
