#include "detect/GlobalStack.h"

#include <QDir>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

#include <cmath>
#include <exception>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Rect.h"
#include "detect/Calculate2.h"
#include "detect/RectCoverage.h"
#include "detect/StackAccumulator.h"
#include "io/OpenedStream.h"

namespace {

// Output size and placement of one stack.
struct Geometry
{
    cv::Rect output; // origin in reference coordinates, size W x H
    bool crop = false;
};

Geometry GeometryOf(const OpenedStream& stream, const cv::Rect& outputRect)
{
    const cv::Mat& current = stream.currentImage;
    Geometry g;
    if (outputRect.area() != 0) {
        g.output = outputRect;
        g.crop = double(outputRect.area()) < double(current.cols) * double(current.rows);
    } else {
        g.output = cv::Rect(0, 0, current.cols, current.rows);
    }
    return g;
}

double Scale16(const OpenedStream& stream)
{
    return stream.currentImage.depth() == CV_8U ? 257.0 : 1.0;
}

void Log(const GlobalStackReport& report, const QString& line)
{
    if (report.log)
        report.log(line);
}

void Message(const GlobalStackReport& report, const QString& title, const QString& text, bool critical)
{
    if (report.message)
        report.message(title, text, critical);
}

void ProgressStop(const GlobalStackReport& report)
{
    if (report.progressStop)
        report.progressStop();
}

// What one frame did: stacked, left out, or a failure that ends the stack.
enum class Added { Stacked, Skipped, Failed };

using AddFrame = std::function<Added(const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination)>;
// Called after each stacked frame with the count; false ends the stack as failed.
using AfterFrame = std::function<bool(unsigned count)>;

// The frame walk shared by every method: usable records in list order, read,
// calibrated, placed and handed to add until target frames are stacked, the
// list ends or a stop is requested. False when a read, an add or after fails.
bool Walk(OpenedStream& stream, const GlobalStackRequest& request, const Geometry& geometry, unsigned target,
          const GlobalStackReport& report, const QString& stopTitle, const QString& stopText, const AddFrame& add,
          const AfterFrame& after, unsigned& count)
{
    count = 0;
    const int every = int(request.count / 50 + 1);
    if (report.progressStart)
        report.progressStart(int(request.count));
    const cv::Point2d reference = request.reference;
    const std::size_t records = std::min<std::size_t>(stream.framesCount, stream.framesList.size());
    cv::Mat frame, calibrated;
    for (std::size_t i = 1; i <= records; ++i) {
        const StructImageInVideo& record = stream.framesList[i - 1];
        if (record.valid && record.checked && record.best) {
            if (!stream.GetOneFrameFromStream(record.index, frame) || frame.empty()) {
                Log(report, QStringLiteral("ERROR reading file at position :  %1").arg(record.index + 1));
                return false;
            }
            if (!stream.darkImage.empty() && Calculate::Dark_Subtract(frame, stream.darkImage, calibrated))
                frame = calibrated;
            if (!stream.flatImage.empty() && Calculate::Flat_Divide(frame, stream.flatImage, calibrated))
                frame = calibrated;
            const cv::Point2d position = stream.GetFramePosition_Subpixel(unsigned(i - 1));
            const int dx = int(reference.x - position.x);
            const int dy = int(reference.y - position.y);
            cv::Rect source, destination;
            if (!GlobalStack_Placement(geometry.output, frame.size(), dx, dy, geometry.crop, source, destination))
                continue;
            const Added added = add(frame, source, destination);
            if (added == Added::Failed)
                return false;
            if (added == Added::Stacked) {
                ++count;
                if (after && !after(count))
                    return false;
            }
        }
        if (report.progressStep)
            report.progressStep(int(i), every);
        if (request.stopAllowed && report.stopRequested && report.stopRequested()) {
            Message(report, stopTitle, stopText.arg(count), false);
            break;
        }
        if (count >= target)
            break;
    }
    return true;
}

// The closing every method shares: the progress bar stops; fewer than 2
// frames (0 from a failed walk) or an exception empty the outputs, and an
// exception shows the method's box.
unsigned Method_Run(const GlobalStackReport& report, const QString& where, const std::function<void()>& clear,
                    const std::function<unsigned()>& body)
{
    unsigned count = 0;
    try {
        count = body();
    } catch (const std::exception&) {
        ProgressStop(report);
        clear();
        Message(report, QStringLiteral(" Error "), where, true);
        return 0;
    }
    ProgressStop(report);
    if (count >= 2)
        return count;
    clear();
    return 0;
}

// Method_Run for the methods that fill a result: it starts empty, and nothing
// is stacked without a current image or with fewer than 2 frames asked for.
unsigned ResultMethod_Run(const OpenedStream& stream, const GlobalStackRequest& request, GlobalStackResult& result,
                          const GlobalStackReport& report, const QString& where, const std::function<unsigned()>& body)
{
    result = GlobalStackResult();
    if (stream.currentImage.empty() || request.count < 2)
        return 0;
    return Method_Run(report, where, [&result] { result = GlobalStackResult(); }, body);
}

const QString kReducedTitle = QStringLiteral(" Stacking Reduced ! ");
const QString kReducedText = QStringLiteral(" Images Stacked :   %1");
const QString kSigmaTitle = QStringLiteral(" Stacking sigma ! ");
const QString kSigmaText = QStringLiteral(" Images processed step 1 :   %1");

void LogSize(const GlobalStackReport& report, const cv::Mat& image)
{
    Log(report, QStringLiteral("SIZE = %1  x  %2").arg(image.cols).arg(image.rows));
}

// Slices are removed whatever the outcome.
struct SliceCleaner
{
    StackAccumulator& accumulator;
    ~SliceCleaner() { accumulator.DeleteTempFiles(); }
};

bool MedianOfSlices(const StackAccumulator& accumulator, const OpenedStream& stream, const GlobalStackReport& report,
                    cv::Mat& out)
{
    Calculate2 calculator(report.log);
    cv::Mat median;
    if (!calculator.MedianOfFiles(accumulator.GetTempFileList(), 0, median, stream.GetColorId(), 1, cv::Mat(), 1.0))
        return false;
    if (median.depth() == CV_8U)
        median.convertTo(out, CV_MAKETYPE(CV_16U, median.channels()), 257.0);
    else
        out = median;
    return true;
}

// Frames whose 8-bit samples and squares sum exactly in 32-bit integers
// (255^2 x 66051 < 2^32).
constexpr unsigned kExactFrames8 = 66051;

// sum += v and squares += v * v over n samples of one row.
void AddSamplesAndSquares8(const uchar* v, quint32* sum, quint32* squares, int n)
{
    int i = 0;
#if CV_SIMD128
    for (; i + 16 <= n; i += 16) {
        cv::v_uint16x8 low, high;
        cv::v_expand(cv::v_load(v + i), low, high);
        cv::v_uint32x4 s[4], q[4];
        cv::v_expand(low, s[0], s[1]);
        cv::v_expand(high, s[2], s[3]);
        cv::v_mul_expand(low, low, q[0], q[1]);
        cv::v_mul_expand(high, high, q[2], q[3]);
        for (int k = 0; k < 4; ++k) {
            cv::v_store(sum + i + 4 * k, cv::v_load(sum + i + 4 * k) + s[k]);
            cv::v_store(squares + i + 4 * k, cv::v_load(squares + i + 4 * k) + q[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        sum[i] += v[i];
        squares[i] += quint32(v[i]) * v[i];
    }
}

// Over n grey 8-bit samples of one row: kept += v where low <= v <= high,
// rejected += 1 elsewhere.
void AddKeptAndRejected8(const uchar* v, const uchar* low, const uchar* high, quint32* kept, quint32* rejected, int n)
{
    int i = 0;
#if CV_SIMD128
    const cv::v_uint8x16 one = cv::v_setall_u8(1);
    for (; i + 16 <= n; i += 16) {
        const cv::v_uint8x16 x = cv::v_load(v + i);
        const cv::v_uint8x16 out = (x < cv::v_load(low + i)) | (x > cv::v_load(high + i));
        cv::v_uint16x8 k16[2], r16[2];
        cv::v_expand(x & ~out, k16[0], k16[1]);
        cv::v_expand(out & one, r16[0], r16[1]);
        for (int h = 0; h < 2; ++h) {
            cv::v_uint32x4 k32[2], r32[2];
            cv::v_expand(k16[h], k32[0], k32[1]);
            cv::v_expand(r16[h], r32[0], r32[1]);
            for (int q = 0; q < 2; ++q) {
                const int at = i + 8 * h + 4 * q;
                cv::v_store(kept + at, cv::v_load(kept + at) + k32[q]);
                cv::v_store(rejected + at, cv::v_load(rejected + at) + r32[q]);
            }
        }
    }
#endif
    for (; i < n; ++i) {
        const bool out = v[i] < low[i] || v[i] > high[i];
        kept[i] += out ? 0u : v[i];
        rejected[i] += out ? 1u : 0u;
    }
}

// Visits each output row with the number of frames covering each of its
// pixels, or with null in the crop placement, where every frame covers all.
void ForEachDivisorRow(bool crop, const RectCoverage& coverage, int rows,
                       const std::function<void(int y, const int* divisors)>& visit)
{
    if (!crop) {
        coverage.ForEachRow(visit);
        return;
    }
    for (int y = 0; y < rows; ++y)
        visit(y, nullptr);
}

// corrections += mean / scale - frame at every pixel the mask rejects (all
// channels), the mean being 16-bit.
// Rejected pixels are few: each row is searched for them.
template <typename T>
void AddCorrections(const cv::Mat& frame, const cv::Mat& mask, const cv::Mat& mean, double scale,
                    cv::Mat& corrections)
{
    const int cn = frame.channels();
    for (int r = 0; r < mask.rows; ++r) {
        const uchar* m = mask.ptr<uchar>(r);
        const uchar* end = m + mask.cols;
        const T* v = frame.ptr<T>(r);
        const quint16* mf = mean.ptr<quint16>(r);
        double* c = corrections.ptr<double>(r);
        for (const uchar* hit = static_cast<const uchar*>(std::memchr(m, 255, std::size_t(mask.cols))); hit;) {
            const int x = int(hit - m) * cn;
            for (int k = 0; k < cn; ++k)
                c[x + k] += mf[x + k] / scale - double(v[x + k]);
            ++hit;
            hit = hit < end ? static_cast<const uchar*>(std::memchr(hit, 255, std::size_t(end - hit))) : nullptr;
        }
    }
}

} // namespace

bool GlobalStack_Placement(const cv::Rect& output, const cv::Size& frame, int dx, int dy, bool cropPlacement,
                           cv::Rect& source, cv::Rect& destination)
{
    const int x = output.x, y = output.y, W = output.width, H = output.height;
    if (cropPlacement) {
        source = cv::Rect(x - dx, y - dy, W, H);
        destination = cv::Rect(0, 0, W, H);
        return source.area() > 0 && (source & cv::Rect(0, 0, frame.width, frame.height)) == source;
    }
    const int g = dx - x, e = std::max(g, 0), d = std::min(W, g + frame.width) - e;
    const int s = dy - y, v = std::max(s, 0), h = std::min(H, s + frame.height) - v;
    if (h < 1 || d < 1) {
        source = destination = cv::Rect();
        return false;
    }
    destination = cv::Rect(e, v, d, h);
    source = cv::Rect(x + e - dx, y + v - dy, d, h);
    return true;
}

unsigned GlobalStack_MeanOrMedian(OpenedStream& stream, const GlobalStackRequest& request, GlobalStackResult& result,
                                  const GlobalStackReport& report)
{
    const cv::Mat& current = stream.currentImage;
    const bool median = request.stackingMethod == StackAccumulator::ModeMedianOfMeans;
    auto operationFailed = [&report] {
        Message(report, QStringLiteral(" Error "), QStringLiteral(" in Operation "), true);
        return 0u;
    };
    const QString where = QStringLiteral(" in RegisterAdd_IncrementalOrBestFrames_MeanOrMedian() ");
    return ResultMethod_Run(stream, request, result, report, where, [&] {
        const Geometry geometry = GeometryOf(stream, request.outputRect);
        const int type = current.type();
        const int depth = current.depth();
        StackAccumulator accumulator(int(request.count), geometry.output.width, geometry.output.height, type,
                                     QDir::tempPath());
        SliceCleaner cleaner{accumulator};
        if (!accumulator.SetStackingMode(request.stackingMethod))
            return operationFailed();
        unsigned target = request.count;
        int perGroup = 1;
        if (median) {
            // Placed frames go straight into the group sums; an accumulator
            // that cannot give a zero canvas cannot stack either.
            if (accumulator.CreateFirstMat().empty()) {
                Message(report, QStringLiteral(" Error "), QStringLiteral(" in CreateFirstMat() "), true);
                return 0u;
            }
            // Frames past the group split would be ignored: the stack ends there.
            const auto split = accumulator.GetGroupSplit();
            perGroup = std::max(1, split.first);
            target = std::min<unsigned>(target, unsigned(perGroup * split.second));
        }
        const bool crop = geometry.crop;
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination) {
            if (frame.type() != type)
                return Added::Skipped;
            if (!median) {
                const bool ok = accumulator.AddFrame(frame(source), crop ? cv::Rect() : destination);
                return ok ? Added::Stacked : Added::Skipped;
            }
            // Uncovered pixels enter the median as zeros, as on a zero canvas.
            const bool ok = crop ? accumulator.AddFrame(frame(source), cv::Rect())
                                 : accumulator.AddPlacedFrame(frame(source), destination);
            if (!ok)
                operationFailed();
            return ok ? Added::Stacked : Added::Failed;
        };
        auto after = [&](unsigned count) {
            if (request.secondCount <= 1 || count != request.secondCount)
                return true;
            if (median) {
                // Only whole groups are in the slices; fewer than two slices make no median.
                if (accumulator.GetTempFileList().size() < 2)
                    return true;
                if (!MedianOfSlices(accumulator, stream, report, result.second)) {
                    operationFailed();
                    return false;
                }
                result.secondFrames = unsigned(accumulator.GetTempFileList().size() * perGroup);
                return true;
            }
            cv::Mat mean;
            if (!Calculate2::MeanFromAccumulator(accumulator, mean)) {
                operationFailed();
                return false;
            }
            Calculate::ConvertTo16U(depth, mean, result.second);
            result.secondFrames = count;
            return true;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, target, report, kReducedTitle, kReducedText, add, after, count))
            return 0u;
        if (median && !accumulator.WaitForSlices())
            return operationFailed();
        if (median)
            count = unsigned(accumulator.GetTempFileList().size() * perGroup);
        if (count < 2)
            return 0u;
        if (median) {
            if (!MedianOfSlices(accumulator, stream, report, result.image))
                return operationFailed();
        } else {
            cv::Mat mean;
            if (!Calculate2::MeanFromAccumulator(accumulator, mean))
                return operationFailed();
            Calculate::ConvertTo16U(depth, mean, result.image);
        }
        LogSize(report, result.image);
        return count;
    });
}

unsigned GlobalStack_Maximum(OpenedStream& stream, const GlobalStackRequest& request, GlobalStackResult& result,
                             const GlobalStackReport& report)
{
    const cv::Mat& current = stream.currentImage;
    const QString where = QStringLiteral(" in RegisterAdd_IncrementalOrBestFrames_MAX() ");
    return ResultMethod_Run(stream, request, result, report, where, [&] {
        const Geometry geometry = GeometryOf(stream, request.outputRect);
        const int type = current.type();
        const int depth = current.depth();
        cv::Mat maximum = cv::Mat::zeros(geometry.output.height, geometry.output.width, type);
        const bool secondWanted = request.secondCount > 1 && request.secondCount < request.count;
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination) {
            if (frame.type() != type)
                return Added::Skipped;
            cv::Mat region = maximum(destination);
            cv::max(frame(source), region, region);
            return Added::Stacked;
        };
        auto after = [&](unsigned count) {
            if (secondWanted && count == request.secondCount) {
                Calculate::ConvertTo16U(depth, maximum.clone(), result.second);
                result.secondFrames = count;
            }
            return true;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, request.count, report, kReducedTitle, kReducedText, add, after, count)
            || count < 2)
            return 0u;
        if (result.secondFrames < 2) {
            result.secondFrames = 0;
            result.second.release();
        }
        Calculate::ConvertTo16U(depth, maximum, result.image);
        return count;
    });
}

unsigned GlobalStack_StdDeviationOnePass(OpenedStream& stream, const GlobalStackRequest& request,
                                         cv::Mat& deviation, cv::Mat& mean, const GlobalStackReport& report)
{
    deviation.release();
    mean.release();
    const cv::Mat& current = stream.currentImage;
    if (current.empty() || request.count < 2)
        return 0;
    auto clear = [&] {
        deviation.release();
        mean.release();
    };
    return Method_Run(report, QStringLiteral(" in StdDeviation_OnePass() "), clear, [&] {
        const Geometry geometry = GeometryOf(stream, request.outputRect);
        const int type = current.type();
        const int cn = current.channels();
        const cv::Size size = geometry.output.size();
        // 8-bit samples sum exactly in 32-bit integers, squares included, up
        // to kExactFrames8 frames: the same sums as in double, with half the
        // memory traffic. Otherwise the sums are doubles.
        const bool exact = current.depth() == CV_8U && request.count <= kExactFrames8;
        const int sumType = exact ? CV_MAKETYPE(CV_32S, cn) : CV_MAKETYPE(CV_64F, cn);
        cv::Mat sum = cv::Mat::zeros(size, sumType), squares = cv::Mat::zeros(size, sumType);
        RectCoverage coverage;
        if (!geometry.crop)
            coverage.Reset(size);
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination) {
            if (frame.type() != type)
                return Added::Skipped;
            const cv::Mat f = frame(source);
            cv::Mat s = sum(destination), q = squares(destination);
            if (exact) {
                for (int r = 0; r < f.rows; ++r)
                    AddSamplesAndSquares8(f.ptr<uchar>(r), s.ptr<quint32>(r), q.ptr<quint32>(r), f.cols * cn);
            } else {
                cv::accumulate(f, s);
                cv::accumulateSquare(f, q);
            }
            coverage.Add(destination);
            return Added::Stacked;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, request.count, report, kSigmaTitle, kSigmaText, add, {}, count)
            || count < 2)
            return 0u;
        // Mean = sum / n and deviation = sqrt(|squares / n - mean^2|) per
        // sample, n the frame count or the frames covering the pixel, written
        // straight into the 16-bit results (colour deviations in grey).
        const double scale = Scale16(stream);
        mean.create(size, CV_MAKETYPE(CV_16U, cn));
        deviation.create(size, CV_16UC1);
        auto row = [&](int y, const int* divisors) {
            quint16* m16 = mean.ptr<quint16>(y);
            quint16* d16 = deviation.ptr<quint16>(y);
            for (int x = 0; x < size.width; ++x) {
                const double n = divisors ? double(divisors[x]) : double(count);
                double sd[3] = {0.0, 0.0, 0.0};
                for (int k = 0; k < cn; ++k) {
                    const int i = x * cn + k;
                    const double S = exact ? double(sum.ptr<quint32>(y)[i]) : sum.ptr<double>(y)[i];
                    const double Q = exact ? double(squares.ptr<quint32>(y)[i]) : squares.ptr<double>(y)[i];
                    const double m = n > 0 ? S / n : 0.0;
                    const double q = n > 0 ? Q / n : 0.0;
                    sd[k] = std::sqrt(std::abs(q - m * m));
                    m16[i] = cv::saturate_cast<quint16>(m * scale);
                }
                const double grey = cn == 3 ? sd[0] * 0.114 + sd[1] * 0.587 + sd[2] * 0.299 : sd[0];
                d16[x] = cv::saturate_cast<quint16>(grey * scale);
            }
        };
        ForEachDivisorRow(geometry.crop, coverage, size.height, row);
        return count;
    });
}

unsigned GlobalStack_StdDeviationCalculate(OpenedStream& stream, const GlobalStackRequest& request,
                                           GlobalStackResult& result, const cv::Mat& low, const cv::Mat& high,
                                           const cv::Mat& mean, const GlobalStackReport& report)
{
    const cv::Mat& current = stream.currentImage;
    return ResultMethod_Run(stream, request, result, report, QStringLiteral(" in StdDeviation_Calculate() "), [&] {
        const Geometry geometry = GeometryOf(stream, request.outputRect);
        const cv::Size size = geometry.output.size();
        const int cn = current.channels();
        if (mean.size() != size || low.size() != size || high.size() != size || mean.channels() != cn
            || low.channels() != 1 || high.channels() != 1)
            return 0u;
        const int type = current.type();
        const int work = CV_MAKETYPE(CV_64F, cn);
        const double scale = Scale16(stream);
        // A rejected pixel adds the mean (on the frames' own scale) instead of its value. Grey 8-bit
        // frames sum their kept values exactly in 32-bit integers and count
        // their rejected pixels: the sum is kept + rejected x mean. Other
        // frames are added as read, and each rejected pixel adds (mean -
        // value) to a correction image; their sums are doubles.
        const bool grey8 = current.depth() == CV_8U && cn == 1;
        RectCoverage coverage;
        if (!geometry.crop)
            coverage.Reset(size);
        cv::Mat sum, corrections, kept, rejected, low8, high8;
        if (grey8) {
            kept = cv::Mat::zeros(size, CV_32SC1);
            rejected = cv::Mat::zeros(size, CV_32SC1);
            // The limits on the frames' scale: v * 257 < low exactly when
            // v < ceil(low / 257), v * 257 > high exactly when v > floor(high / 257).
            low8.create(size, CV_8UC1);
            high8.create(size, CV_8UC1);
            for (int r = 0; r < size.height; ++r) {
                const quint16* lo = low.ptr<quint16>(r);
                const quint16* hi = high.ptr<quint16>(r);
                uchar* lo8 = low8.ptr<uchar>(r);
                uchar* hi8 = high8.ptr<uchar>(r);
                for (int x = 0; x < size.width; ++x) {
                    lo8[x] = uchar((unsigned(lo[x]) + 256u) / 257u);
                    hi8[x] = uchar(unsigned(hi[x]) / 257u);
                }
            }
        } else {
            sum = cv::Mat::zeros(size, work);
            corrections = cv::Mat::zeros(size, work);
        }
        // Buffers of the output size, used through views of each frame's region.
        cv::Mat grey16, below, above, rejectedMask, scaled16;
        if (!grey8) {
            grey16.create(size, CV_16UC1);
            below.create(size, CV_8UC1);
            above.create(size, CV_8UC1);
            rejectedMask.create(size, CV_8UC1);
        }
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination) {
            if (frame.type() != type)
                return Added::Skipped;
            const cv::Mat f = frame(source);
            coverage.Add(destination);
            if (grey8) {
                const cv::Mat lo = low8(destination), hi = high8(destination);
                cv::Mat k = kept(destination), r = rejected(destination);
                for (int y = 0; y < f.rows; ++y)
                    AddKeptAndRejected8(f.ptr<uchar>(y), lo.ptr<uchar>(y), hi.ptr<uchar>(y), k.ptr<quint32>(y),
                                        r.ptr<quint32>(y), f.cols);
                return Added::Stacked;
            }
            const cv::Rect local(cv::Point(), destination.size());
            cv::Mat b = below(local), a = above(local), mask = rejectedMask(local), g = grey16(local);
            if (cn == 1) {
                f.convertTo(g, CV_16U, scale);
            } else {
                f.convertTo(scaled16, CV_MAKETYPE(CV_16U, cn), scale);
                cv::Mat grey;
                Calculate::RGBtoMono(scaled16, grey, 0.299, 0.587, 0.114, false);
                grey.copyTo(g);
            }
            cv::compare(g, low(destination), b, cv::CMP_LT);
            cv::compare(g, high(destination), a, cv::CMP_GT);
            cv::bitwise_or(b, a, mask);
            cv::Mat s = sum(destination), c = corrections(destination);
            cv::accumulate(f, s);
            if (f.depth() == CV_8U)
                AddCorrections<uchar>(f, mask, mean(destination), scale, c);
            else
                AddCorrections<quint16>(f, mask, mean(destination), scale, c);
            return Added::Stacked;
        };
        // (sum / n) in 16 bits on the stack's scale, n the frame count or the
        // frames covering the pixel (0 where none does), row by row.
        auto divided = [&](unsigned count) {
            cv::Mat out(size, CV_MAKETYPE(CV_16U, cn));
            auto row = [&](int y, const int* divisors) {
                quint16* o = out.ptr<quint16>(y);
                for (int x = 0; x < size.width; ++x) {
                    const double n = divisors ? double(divisors[x]) : double(count);
                    for (int k = 0; k < cn; ++k) {
                        const int i = x * cn + k;
                        const double total =
                            grey8 ? double(kept.ptr<quint32>(y)[i])
                                        + double(rejected.ptr<quint32>(y)[i]) * (mean.ptr<quint16>(y)[i] / scale)
                                  : sum.ptr<double>(y)[i] + corrections.ptr<double>(y)[i];
                        o[i] = n > 0 ? cv::saturate_cast<quint16>(total / n * scale) : quint16(0);
                    }
                }
            };
            ForEachDivisorRow(geometry.crop, coverage, size.height, row);
            return out;
        };
        auto after = [&](unsigned count) {
            if (request.secondCount >= 2 && count == request.secondCount) {
                result.second = divided(count);
                result.secondFrames = count;
            }
            return true;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, request.count, report, kSigmaTitle, kSigmaText, add, after, count)
            || count < 2)
            return 0u;
        result.image = divided(count);
        return count;
    });
}

unsigned GlobalStack_SigmaClipping(OpenedStream& stream, const GlobalStackRequest& request,
                                   GlobalStackResult& result, const GlobalStackReport& report)
{
    result = GlobalStackResult();
    cv::Mat deviation, mean, low, high;
    if (GlobalStack_StdDeviationOnePass(stream, request, deviation, mean, report) < 2) {
        Log(report, QStringLiteral("ERROR ;   < 2 images  after StdDeviation_OnePass"));
        return 0;
    }
    stream.SigmaClip_Limits(mean, low, high, deviation, request.sigmaFactor, request.sigmaFactor);
    const unsigned count = GlobalStack_StdDeviationCalculate(stream, request, result, low, high, mean, report);
    if (count < 2) {
        Log(report, QStringLiteral("ERROR ;   < 2 images  after StdDeviation_Calculate"));
        return 0;
    }
    return count;
}

int ColourAlign_SearchRange(const cv::Rect& rect)
{
    const int s = int((rect.width + rect.height) * 0.5);
    const int limits[] = {30, 50, 100, 200, 400, 800, 1600, 2500};
    const int ranges[] = {4, 5, 7, 10, 13, 18, 24, 30};
    for (int i = 0; i < 8; ++i)
        if (s <= limits[i])
            return ranges[i];
    return 40;
}

bool StackedImage_AlignAndResize(cv::Mat& image, double factor, const cv::Rect& alignRect, const LogCallback& log)
{
    if (image.empty() || image.total() == 0)
        return false;
    const bool align = alignRect.area() > 0;
    if (factor == 1.0 && !align)
        return true;
    if (align) {
        cv::Point2d red, blue;
        cv::Mat aligned;
        if (Calculate::AlignRGBChannels_GetShift(image, alignRect, ColourAlign_SearchRange(alignRect), red, blue,
                                                 Calculate::MATCH_SCALE_4)
            && Calculate::AlignRGBChannels_Shift(image, aligned, -red.x, -red.y, 0.0, 0.0, -blue.x, -blue.y, 0)) {
            image = aligned;
        } else if (log) {
            log(QStringLiteral("WARNING  :  in AlignRGBChannels_GetShift,   alignment not done !"));
        }
    }
    if (factor != 1.0) {
        cv::Mat resized;
        if (Calculate::Resize_ByFactor(image, resized, factor, factor, cv::INTER_LINEAR))
            image = resized;
    }
    return true;
}

bool BestFrame_ForExport(const cv::Mat& frame, bool align, int cropMode, const cv::Point2d& shift,
                         const cv::Rect& common, const cv::Rect& target, int margin, cv::Mat& out,
                         ExportFrameFailure& failure)
{
    failure = ExportFrameFailure::None;
    if (!align) {
        out = frame;
        return true;
    }
    const int dx = int(shift.x), dy = int(shift.y);
    if (cropMode == 2) {
        const cv::Rect moved(target.x - dx, target.y - dy, target.width, target.height);
        if (!Calculate::GetRoiOfImage_Specific(frame, moved, margin, out)) {
            failure = ExportFrameFailure::TargetOutside;
            return false;
        }
        return true;
    }
    if (cropMode == 1) {
        const cv::Rect whole = Calculate::Mat_GetRect(frame);
        const cv::Rect moved(common.x - dx, common.y - dy, common.width, common.height);
        for (int ox = -2; ox <= 2; ++ox) {
            for (int oy = -2; oy <= 2; ++oy) {
                const cv::Rect tried = Calculate::IsRectInRect(moved, whole) ? moved : moved + cv::Point(ox, oy);
                if (Calculate::IsRectInRect(tried, whole)) {
                    out = frame(tried);
                    return true;
                }
            }
        }
        failure = ExportFrameFailure::CommonOutside;
        return false;
    }
    out = Calculate::TranslateMat(frame, shift.x, shift.y);
    return true;
}
