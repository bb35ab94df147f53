// Pixel statistics over the first N frames of the loaded source: mean, mean
// with deviation, sigma-clipped mean and median. Sums are kept in double
// precision so that long 16-bit stacks lose no counts.
#include "io/OpenedStream.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Roi.h"

namespace {
// Factor by which an offset is brought to the scale of the frames.
double OffsetScale(int offsetDepth, int imageDepth)
{
    if (offsetDepth == imageDepth)
        return 1.0;
    if (imageDepth == CV_16U && offsetDepth == CV_8U)
        return 257.0;
    if (imageDepth == CV_8U && offsetDepth == CV_16U)
        return 1.0 / 257.0;
    return 1.0;
}

// Continuous double image -> 16-bit, value x factor / divisor rounded half to
// even and saturated; the division is exact, not a multiplied reciprocal.
cv::Mat ToU16(const cv::Mat& values, double factor, double divisor)
{
    CV_Assert(values.depth() == CV_64F && values.isContinuous());
    cv::Mat out(values.rows, values.cols, CV_MAKETYPE(CV_16U, values.channels()));
    const double* in = values.ptr<double>();
    unsigned short* o = out.ptr<unsigned short>();
    const std::size_t n = values.total() * std::size_t(values.channels());
    for (std::size_t i = 0; i < n; ++i)
        o[i] = cv::saturate_cast<unsigned short>(in[i] * factor / divisor);
    return out;
}

// sqrt(|Q / N - (S / N)^2|) element by element; continuous double images.
cv::Mat DeviationOf(const cv::Mat& sum, const cv::Mat& squares, unsigned N)
{
    cv::Mat d(sum.size(), sum.type());
    const double* s = sum.ptr<double>();
    const double* q = squares.ptr<double>();
    double* o = d.ptr<double>();
    const std::size_t n = sum.total() * std::size_t(sum.channels());
    for (std::size_t i = 0; i < n; ++i) {
        const double m = s[i] / N;
        o[i] = std::sqrt(std::fabs(q[i] / N - m * m));
    }
    return d;
}

// Grey weighting of a three-channel image (one-channel images pass).
cv::Mat Grey(const cv::Mat& image)
{
    if (image.channels() != 3)
        return image;
    cv::Mat grey;
    Calculate::RGBtoMono(image, grey, 0.299, 0.587, 0.114, false);
    return grey;
}

void RestoreWaitCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

int AccumulatorType(const cv::Mat& image)
{
    return CV_MAKETYPE(CV_64F, image.channels());
}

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

// Compare-exchange pairs of Batcher's odd-even merge sort for n values
// (pairs reaching past n are left out, as if padded with maxima).
std::vector<std::pair<int, int>> SortingNetwork(int n)
{
    std::vector<std::pair<int, int>> pairs;
    for (int p = 1; p < n; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < std::min(k, n - j - k); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p))
                        pairs.emplace_back(i + j, i + j + k);
    return pairs;
}

constexpr int kBlock = 256;

// One compare-exchange over a whole block row: vectorised by the compiler.
template <typename T>
void CompareExchangeRows(T* __restrict a, T* __restrict b)
{
    for (int j = 0; j < kBlock; ++j) {
        const T lo = std::min(a[j], b[j]);
        const T hi = std::max(a[j], b[j]);
        a[j] = lo;
        b[j] = hi;
    }
}

template <typename T>
void MedianOfFrames(const std::vector<cv::Mat>& frames, cv::Mat& out)
{
    const std::size_t n = frames.size();
    const int rowLength = out.cols * out.channels();
    // Short stacks are sorted by a network run on whole rows of samples;
    // longer ones select each median alone.
    const bool network = n <= 64;
    const std::vector<std::pair<int, int>> pairs = network ? SortingNetwork(int(n)) : std::vector<std::pair<int, int>>();
    // Samples are gathered a block at a time, frame after frame, so that each
    // frame is read sequentially instead of n frames being walked at once.
    std::vector<T> block(n * kBlock);
    std::vector<T> values(n);
    for (int y = 0; y < out.rows; ++y) {
        T* o = out.ptr<T>(y);
        for (int start = 0; start < rowLength; start += kBlock) {
            const int length = std::min(kBlock, rowLength - start);
            for (std::size_t k = 0; k < n; ++k)
                std::copy_n(frames[k].ptr<T>(y) + start, length, block.begin() + std::ptrdiff_t(k * kBlock));
            if (network) {
                for (const auto& pair : pairs)
                    CompareExchangeRows(block.data() + std::size_t(pair.first) * kBlock,
                                        block.data() + std::size_t(pair.second) * kBlock);
                const T* upper = block.data() + (n / 2) * kBlock;
                const T* lower = n % 2 ? upper : upper - kBlock;
                for (int j = 0; j < length; ++j)
                    o[start + j] = T((unsigned(lower[j]) + unsigned(upper[j])) / 2u);
                continue;
            }
            for (int j = 0; j < length; ++j) {
                for (std::size_t k = 0; k < n; ++k)
                    values[k] = block[k * kBlock + std::size_t(j)];
                o[start + j] = MedianOfValues(values);
            }
        }
    }
}
}  // namespace

bool OpenedStream::ReadFrameForStatistics(unsigned i, cv::Mat& out)
{
    switch (mode) {
    case FILES_ARE_LOADED:
        return i < unsigned(filesList.size()) && GetFrameFromOneFileFromDisk(out, filesList[int(i)], true);
    case AVI_IS_LOADED:
        return GetOneFrameFromAVI(i, out);
    case SER_IS_LOADED:
        return GetOneFrameFromSER(i, out);
    default:
        return false;
    }
}

bool OpenedStream::ReadFrameLike(unsigned i, cv::Mat& out, const cv::Mat& reference, const QString& readError)
{
    if (!ReadFrameForStatistics(i, out)) {
        TextDisplay(readError);
        return false;
    }
    return FrameIsLike(i, out, reference);
}

bool OpenedStream::FrameIsLike(unsigned i, const cv::Mat& out, const cv::Mat& reference)
{
    if (out.empty() || !out.isContinuous()) {
        TextDisplay(QStringLiteral("ERROR :  image not loaded or not continuous !"));
        return false;
    }
    if (out.size() != reference.size() || out.type() != reference.type()) {
        TextDisplay(QStringLiteral("ERROR :  image %1 has not the size, channels or depth of the first image !")
                        .arg(i + 1));
        return false;
    }
    return true;
}

QString OpenedStream::ReadErrorText() const
{
    if (mode == SER_IS_LOADED)
        return QStringLiteral("ERROR :  during first SER file reading !");
    if (mode == AVI_IS_LOADED)
        return QStringLiteral("ERROR :  during AVI reading !");
    return QStringLiteral("ERROR :  during first File reading !");
}

bool OpenedStream::CheckOffsetAndCount(unsigned N, const cv::Mat& offset, bool offsetUsed)
{
    if (offsetUsed) {
        if (offset.rows != currentImage.rows || offset.cols != currentImage.cols ||
            offset.channels() != currentImage.channels()) {
            TextDisplay(QStringLiteral("ERROR Compatibility:  in MeanOf_OpenedFiles()    Channels  %1 <> %2    Sizes %3 "
                                       "<> %4   %5 <> %6")
                            .arg(offset.channels())
                            .arg(currentImage.channels())
                            .arg(currentImage.cols)
                            .arg(offset.cols)
                            .arg(currentImage.rows)
                            .arg(offset.rows));
            return false;
        }
        TextDisplay(QStringLiteral("--> Offset file used"));
    }
    if (N > framesCount) {
        TextDisplay(QStringLiteral("ERROR :  Number of images > images available !"));
        return false;
    }
    if (N == 0 || currentImage.empty()) {
        TextDisplay(QStringLiteral("ERROR :  image not loaded or not continuous !"));
        return false;
    }
    return true;
}

bool OpenedStream::MeanOf_OpenedFiles(unsigned N, cv::Mat& out, bool useOffset, const cv::Mat& offset)
{
    if (!CheckOffsetAndCount(N, offset, useOffset))
        return false;
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    out.release();
    cv::Mat sum = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, out, reference, ReadErrorText()))
            return false;
        cv::accumulate(out, sum);
    }
    if (useOffset) {
        // The offset subtracted from each of the N frames, at once.
        cv::Mat scaled;
        offset.convertTo(scaled, AccumulatorType(reference), OffsetScale(offset.depth(), reference.depth()) * N);
        sum -= scaled;
    }
    out = ToU16(sum, reference.depth() == CV_8U ? 257.0 : 1.0, N);
    return true;
}

bool OpenedStream::MeanAndStdDevOf_OpenedFiles(unsigned N, cv::Mat& deviation, cv::Mat& mean, const cv::Mat& offset)
{
    const bool offsetUsed = !offset.empty();
    if (!CheckOffsetAndCount(N, offset, offsetUsed))
        return false;
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    cv::Mat sum = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    cv::Mat squares = sum.clone();
    cv::Mat frame;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        cv::accumulate(frame, sum);
        cv::accumulateSquare(frame, squares);
    }
    if (offsetUsed) {
        // sum((f - o)^2) = sum(f^2) - 2 o sum(f) + N o^2, all in double.
        cv::Mat o;
        offset.convertTo(o, AccumulatorType(reference), OffsetScale(offset.depth(), reference.depth()));
        squares = squares - 2.0 * o.mul(sum) + double(N) * o.mul(o);
        sum = sum - double(N) * o;
    }
    const double x = reference.depth() == CV_16U ? 1.0 : 257.0;
    mean = ToU16(sum, x, N);
    deviation = Grey(ToU16(DeviationOf(sum, squares, N), x, 1.0));
    return true;
}

bool OpenedStream::MeanAndStdDev_TwoPass(unsigned N, cv::Mat& mean, cv::Mat& deviation)
{
    if (!CheckOffsetAndCount(N, cv::Mat(), false))
        return false;
    if (N < 2) {
        TextDisplay(QStringLiteral("ERROR :  Number of images > images available !"));
        return false;
    }
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    cv::Mat sum = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    cv::Mat frame;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        cv::accumulate(frame, sum);
    }
    cv::Mat m;
    sum.convertTo(m, CV_64F, 1.0 / N);
    cv::Mat squares = cv::Mat::zeros(sum.size(), sum.type());
    cv::Mat diff;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        frame.convertTo(diff, CV_64F);
        diff -= m;
        cv::accumulateSquare(diff, squares);
    }
    cv::Mat d = squares / double(N - 1);
    cv::sqrt(d, d);
    const double x = reference.depth() == CV_16U ? 1.0 : 257.0;
    mean = ToU16(sum, x, N);
    deviation = ToU16(d, x, 1.0);
    return true;
}

void OpenedStream::SigmaClip_Limits(const cv::Mat& mean, cv::Mat& low, cv::Mat& high, const cv::Mat& deviation,
                                    double k1, double k2) const
{
    if (mean.empty() || deviation.size() != mean.size())
        return;
    const cv::Mat m = Grey(mean);
    cv::Mat dev = deviation;
    if (dev.type() != m.type())
        deviation.convertTo(dev, m.type());
    cv::addWeighted(m, 1.0, dev, -k1, 0.0, low, m.depth());
    cv::addWeighted(m, 1.0, dev, k2, 0.0, high, m.depth());
}

void OpenedStream::SigmaClip_MaskOutOfLimits(const cv::Mat& frame, cv::Mat& mask, const cv::Mat& low,
                                             const cv::Mat& high) const
{
    if (frame.size() != low.size() || frame.size() != high.size())
        return;
    cv::Mat g;
    frame.convertTo(g, CV_16U, currentImage.depth() == CV_8U ? 257.0 : 1.0);
    if (currentImage.channels() == 3 || g.channels() == 3)
        g = Grey(g);
    cv::Mat lo = low, hi = high;
    if (lo.type() != g.type())
        low.convertTo(lo, g.type());
    if (hi.type() != g.type())
        high.convertTo(hi, g.type());
    cv::Mat below, above;
    cv::compare(g, lo, below, cv::CMP_LT);
    cv::compare(g, hi, above, cv::CMP_GT);
    cv::bitwise_or(below, above, mask);
}

void OpenedStream::SigmaClip_ReplaceMasked(const cv::Mat& frame, cv::Mat& result, const cv::Mat& mean,
                                           const cv::Mat& mask) const
{
    if (frame.size() != mask.size() || frame.size() != mean.size() || mean.channels() != frame.channels())
        return;
    result = frame;
    cv::Mat m = mean;
    if (m.depth() != frame.depth())
        mean.convertTo(m, frame.depth());
    m.copyTo(result, mask);
}

bool OpenedStream::StdDevOf_OpenedFiles_Calculate(unsigned N, cv::Mat& result, const cv::Mat& low,
                                                  const cv::Mat& high, const cv::Mat& mean, const cv::Mat& offset)
{
    const bool offsetUsed = !offset.empty();
    if (!CheckOffsetAndCount(N, offset, offsetUsed))
        return false;
    const cv::Mat reference = currentImage;  // sizes and depth of every frame
    const cv::Size size = reference.size();
    if (low.size() != size || high.size() != size || mean.size() != size || mean.channels() != reference.channels()) {
        TextDisplay(QStringLiteral("ERROR :  sigma clipping mean or limits have not the size of the images !"));
        return false;
    }
    cv::Mat meanF;
    mean.convertTo(meanF, CV_32F, reference.depth() == CV_8U ? 1.0 / 257.0 : 1.0);
    cv::Mat o;
    if (offsetUsed)
        offset.convertTo(o, CV_32F, OffsetScale(offset.depth(), reference.depth()));
    cv::Mat sum = cv::Mat::zeros(reference.rows, reference.cols, AccumulatorType(reference));
    cv::Mat frame, f, mask, r;
    for (unsigned i = 0; i < N; ++i) {
        if (!ReadFrameLike(i, frame, reference, ReadErrorText()))
            return false;
        frame.convertTo(f, CV_32F);
        if (offsetUsed)
            f -= o;
        SigmaClip_MaskOutOfLimits(f, mask, low, high);
        SigmaClip_ReplaceMasked(f, r, meanF, mask);
        cv::accumulate(r, sum);
    }
    result = ToU16(sum, reference.depth() == CV_16U ? 1.0 : 257.0, N);
    return true;
}

bool OpenedStream::MedianOf_OpenedFiles(unsigned N, cv::Mat& out, bool useOffset, cv::Mat offset)
{
    if (mode < FILES_ARE_LOADED || N == 0)
        return false;
    double megaBytes = 0.0;
    if (Calculate::Memory_StackExceeds(currentImage, int(N), megaBytes, 2000.0)) {
        TextDisplay(QStringLiteral("In MedianOf_OpenedFiles()  :   required MegaBytes   %1").arg(megaBytes));
        TextDisplay(QStringLiteral("WARNING  :   Limit of Memory  :  operation is aborted ! "));
        return false;
    }
    if (useOffset) {
        if (offset.channels() != currentImage.channels() || offset.size() != currentImage.size()) {
            RestoreWaitCursor();
            TextDisplay(QStringLiteral("ERROR :  Offset file must have same format !"));
            return false;
        }
        Calculate::Depth_MatchReference(currentImage, offset);
        TextDisplay(QStringLiteral("INFO :  Offset file used"));
    }
    const QString firstError = mode == AVI_IS_LOADED   ? QStringLiteral("ERROR :  during first AVI reading !")
                               : mode == SER_IS_LOADED ? QStringLiteral("ERROR :  during first SER file reading !")
                                                       : QStringLiteral("ERROR :  during first File reading !");
    const QString laterError = mode == AVI_IS_LOADED ? QStringLiteral("ERROR :  during AVI reading !")
                               : mode == SER_IS_LOADED
                                   ? QStringLiteral("ERROR :  during SER file reading !")
                                   : QStringLiteral("ERROR :  FILES_ARE_LOADED  cv::GetFrameFromOneFileFromDisk !");
    // A failed read gives the current image back as it was.
    const cv::Mat before = currentImage;
    std::vector<cv::Mat> frames;
    cv::Mat reference;
    const auto readAll = [&]() {
        cv::Mat frame;
        if (!ReadFrameForStatistics(0, frame)) {
            TextDisplay(firstError);
            return false;
        }
        reference = frame;  // sizes and depth of every frame
        if (useOffset && (offset.size() != reference.size() || offset.type() != reference.type())) {
            TextDisplay(QStringLiteral("ERROR :  Offset file must have same format !"));
            return false;
        }
        if (reference.depth() != CV_8U && reference.depth() != CV_16U) {
            TextDisplay(laterError);
            return false;
        }
        frames.reserve(N);
        for (unsigned i = 0; i < N; ++i) {
            // Frame 0 is already read; every read hands out a buffer of its
            // own, so the frames are kept as they come, without a copy.
            if (i == 0) {
                if (!FrameIsLike(0, frame, reference))
                    return false;
            } else {
                frame = cv::Mat();
                if (!ReadFrameLike(i, frame, reference, laterError))
                    return false;
            }
            currentImage = frame;
            if (useOffset) {
                cv::Mat kept;
                cv::subtract(frame, offset, kept);
                frames.push_back(kept);
            } else {
                frames.push_back(frame);
            }
        }
        return true;
    };
    if (!readAll()) {
        currentImage = before;
        return false;
    }
    out = cv::Mat::zeros(reference.rows, reference.cols, reference.type());
    if (reference.depth() == CV_8U)
        MedianOfFrames<unsigned char>(frames, out);
    else
        MedianOfFrames<unsigned short>(frames, out);
    return true;
}
