#include "detect/GlobalStack.h"

#include <QDir>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Memory.h"
#include "calculate/Calculate_Parallel.h"
#include "calculate/Calculate_Rect.h"
#include "detect/Calculate2.h"
#include "detect/RectCoverage.h"
#include "detect/StackAccumulator.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"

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

// frame(source) goes to destination. kept: frame is a canvas of the output
// (frame(destination) placed on zeros) that stays valid, unchanged, until the
// method ends, so it need not be copied.
using AddFrame =
    std::function<Added(const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination, bool kept)>;
// Called after each stacked frame with the count; false ends the stack as failed.
using AfterFrame = std::function<bool(unsigned count)>;

// region at destination on canvas (the output's size), zeros around it.
void PlaceOnCanvas(const cv::Mat& region, const cv::Rect& destination, cv::Mat& canvas)
{
    const std::size_t pixel = canvas.elemSize();
    for (int y = 0; y < canvas.rows; ++y) {
        uchar* row = canvas.ptr<uchar>(y);
        if (y < destination.y || y >= destination.y + destination.height) {
            std::memset(row, 0, std::size_t(canvas.cols) * pixel);
            continue;
        }
        std::memset(row, 0, std::size_t(destination.x) * pixel);
        std::memcpy(row + std::size_t(destination.x) * pixel, region.ptr<uchar>(y - destination.y),
                    std::size_t(destination.width) * pixel);
        const int after = destination.x + destination.width;
        std::memset(row + std::size_t(after) * pixel, 0, std::size_t(canvas.cols - after) * pixel);
    }
}

// What a first walk made of each record it visited, its placed frames kept
// in one block, so that a second walk over the same records reads nothing
// again: the same frames, calibrated and placed as they were.
class KeptWalk
{
public:
    enum class Outcome : char { NotSeen, Unplaced, Skipped, Stacked };

    // Room for frames placed regions of at most size and type, when that
    // fits budget bytes; false (nothing kept) otherwise.
    bool Prepare(std::size_t records, int frames, const cv::Size& size, int type, std::size_t budget)
    {
        const double bytes = double(frames) * double(size.area()) * double(CV_ELEM_SIZE(type));
        if (frames < 1 || size.area() < 1 || bytes > double(budget))
            return false;
        block = Calculate::Memory_LargeFrame(frames * size.height, size.width, type);
        slotSize = size;
        outcomes.assign(records, Outcome::NotSeen);
        regions.assign(records, cv::Mat());
        destinations.assign(records, cv::Rect());
        used = 0;
        return true;
    }
    bool Active() const { return !outcomes.empty(); }
    // Record by record: true once the first walk is over.
    bool replaying = false;

    Outcome OutcomeOf(std::size_t record) const { return record < outcomes.size() ? outcomes[record] : Outcome::NotSeen; }
    void Set(std::size_t record, Outcome outcome)
    {
        if (record < outcomes.size())
            outcomes[record] = outcome;
    }
    // region placed at destination on the next slot, a canvas of the output
    // (PlaceOnCanvas), or empty when none is left.
    cv::Mat Keep(std::size_t record, const cv::Mat& region, const cv::Rect& destination)
    {
        if (record >= outcomes.size() || (used + 1) * slotSize.height > block.rows || region.size() != destination.size()
            || (destination & cv::Rect(cv::Point(), slotSize)) != destination)
            return cv::Mat();
        cv::Mat slot = block(cv::Rect(0, used * slotSize.height, slotSize.width, slotSize.height));
        PlaceOnCanvas(region, destination, slot);
        ++used;
        regions[record] = slot;
        destinations[record] = destination;
        return slot;
    }
    // A kept slot that was not stacked is given back.
    void Drop(std::size_t record)
    {
        if (record < regions.size() && !regions[record].empty()) {
            regions[record].release();
            --used;
        }
    }
    // The record's canvas.
    const cv::Mat& Region(std::size_t record) const { return regions[record]; }
    const cv::Rect& Destination(std::size_t record) const { return destinations[record]; }

private:
    cv::Mat block;
    cv::Size slotSize;
    int used = 0;
    std::vector<Outcome> outcomes;
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> destinations;
};

// The frame walk shared by every method: usable records in list order, read,
// calibrated, placed and handed to add until target frames are stacked, the
// list ends or a stop is requested. Frames of another type than the current
// image are left out. With kept active, the first walk keeps what it placed
// and the second takes it from there instead of reading again. False when a
// read, an add or after fails.
bool Walk(OpenedStream& stream, const GlobalStackRequest& request, const Geometry& geometry, unsigned target,
          const GlobalStackReport& report, const QString& stopTitle, const QString& stopText, const AddFrame& add,
          const AfterFrame& after, unsigned& count, KeptWalk* kept = nullptr)
{
    using Outcome = KeptWalk::Outcome;
    count = 0;
    const int every = int(request.count / 50 + 1);
    if (report.progressStart)
        report.progressStart(int(request.count));
    const cv::Point2d reference = request.reference;
    const int type = stream.currentImage.type();
    const bool keeping = kept && kept->Active() && !kept->replaying;
    const bool replaying = kept && kept->Active() && kept->replaying;
    const std::size_t records = std::min<std::size_t>(stream.framesCount, stream.framesList.size());
    cv::Mat frame, calibrated;
    for (std::size_t i = 1; i <= records; ++i) {
        const StructImageInVideo& record = stream.framesList[i - 1];
        if (record.valid && record.checked && record.best) {
            const Outcome before = replaying ? kept->OutcomeOf(i - 1) : Outcome::NotSeen;
            Added added = Added::Skipped;
            if (before == Outcome::Unplaced)
                continue;
            if (before == Outcome::Stacked) {
                const cv::Rect& destination = kept->Destination(i - 1);
                added = add(kept->Region(i - 1), destination, destination, true);
            } else if (before == Outcome::NotSeen) {
                if (!stream.GetOneFrameFromStream(record.index, frame) || frame.empty()) {
                    Log(report, QStringLiteral("ERROR reading file at position :  %1").arg(record.index + 1));
                    return false;
                }
                if (!stream.darkImage.empty() && Calculate::Dark_Subtract(frame, stream.darkImage, calibrated))
                    frame = calibrated;
                if (!stream.flatImage.empty() && Calculate::Flat_Divide(frame, stream.flatImage, calibrated))
                    frame = calibrated;
                const cv::Point shift =
                    GlobalStack_Shift(reference, stream.GetFramePosition_Subpixel(unsigned(i - 1)));
                cv::Rect source, destination;
                if (!GlobalStack_Placement(geometry.output, frame.size(), shift.x, shift.y, geometry.crop, source,
                                           destination)) {
                    if (keeping)
                        kept->Set(i - 1, Outcome::Unplaced);
                    continue;
                }
                const cv::Mat slot = keeping && frame.type() == type ? kept->Keep(i - 1, frame(source), destination)
                                                                     : cv::Mat();
                if (frame.type() != type)
                    added = Added::Skipped;
                else if (!slot.empty())
                    added = add(slot, destination, destination, true);
                else
                    added = add(frame, source, destination, false);
                if (keeping && added != Added::Stacked)
                    kept->Drop(i - 1);
                if (keeping && (added == Added::Skipped || !slot.empty()))
                    kept->Set(i - 1, added == Added::Stacked ? Outcome::Stacked : Outcome::Skipped);
            }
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
    if (accumulator.SlicesInMemory())
        return accumulator.MedianOfMemorySlices(out);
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

// Frames a chunk adds at most: their 8-bit sums fit 16-bit lanes, their
// rejections 8-bit ones.
constexpr int kChunkFrames = 16;

// Over n samples of frames rows (v[k], k < frames): sum += the frames' samples
// and squares += their squares, the frames summed in registers first.
void AddSamplesAndSquares8_Frames(const uchar* const* v, int frames, quint32* sum, quint32* squares, int n)
{
    int i = 0;
#if CV_SIMD128
    for (; i + 16 <= n; i += 16) {
        cv::v_uint16x8 s0 = cv::v_setzero_u16(), s1 = s0;
        cv::v_uint32x4 q[4] = {cv::v_setzero_u32(), cv::v_setzero_u32(), cv::v_setzero_u32(), cv::v_setzero_u32()};
        for (int k = 0; k < frames; ++k) {
            // The frames' rows are read from memory side by side: fetched ahead.
            __builtin_prefetch(v[k] + i + 128);
            cv::v_uint16x8 low, high;
            cv::v_expand(cv::v_load(v[k] + i), low, high);
            s0 += low;
            s1 += high;
            // 255^2 fits 16 bits.
            cv::v_uint32x4 a, b, c, d;
            cv::v_expand(cv::v_mul_wrap(low, low), a, b);
            cv::v_expand(cv::v_mul_wrap(high, high), c, d);
            q[0] += a;
            q[1] += b;
            q[2] += c;
            q[3] += d;
        }
        cv::v_uint32x4 s[4];
        cv::v_expand(s0, s[0], s[1]);
        cv::v_expand(s1, s[2], s[3]);
        for (int k = 0; k < 4; ++k) {
            cv::v_store(sum + i + 4 * k, cv::v_load(sum + i + 4 * k) + s[k]);
            cv::v_store(squares + i + 4 * k, cv::v_load(squares + i + 4 * k) + q[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        for (int k = 0; k < frames; ++k) {
            sum[i] += v[k][i];
            squares[i] += quint32(v[k][i]) * v[k][i];
        }
    }
}

// Over n grey 8-bit samples of frames rows (v[f], f < frames): kept += the
// samples with low <= v <= high, rejected += the count of the others, the
// frames summed in registers first.
void AddKeptAndRejected8_Frames(const uchar* const* v, int frames, const uchar* low, const uchar* high,
                                quint32* kept, quint32* rejected, int n)
{
    int i = 0;
#if CV_SIMD128
    const cv::v_uint8x16 one = cv::v_setall_u8(1);
    for (; i + 16 <= n; i += 16) {
        const cv::v_uint8x16 lo = cv::v_load(low + i), hi = cv::v_load(high + i);
        cv::v_uint16x8 k0 = cv::v_setzero_u16(), k1 = k0;
        cv::v_uint8x16 r = cv::v_setzero_u8();
        for (int f = 0; f < frames; ++f) {
            __builtin_prefetch(v[f] + i + 128);
            const cv::v_uint8x16 x = cv::v_load(v[f] + i);
            const cv::v_uint8x16 out = (x < lo) | (x > hi);
            cv::v_uint16x8 a, b;
            cv::v_expand(x & ~out, a, b);
            k0 += a;
            k1 += b;
            r += out & one;
        }
        cv::v_uint32x4 k32[4], r32[4];
        cv::v_expand(k0, k32[0], k32[1]);
        cv::v_expand(k1, k32[2], k32[3]);
        cv::v_uint16x8 r0, r1;
        cv::v_expand(r, r0, r1);
        cv::v_expand(r0, r32[0], r32[1]);
        cv::v_expand(r1, r32[2], r32[3]);
        for (int q = 0; q < 4; ++q) {
            cv::v_store(kept + i + 4 * q, cv::v_load(kept + i + 4 * q) + k32[q]);
            cv::v_store(rejected + i + 4 * q, cv::v_load(rejected + i + 4 * q) + r32[q]);
        }
    }
#endif
    for (; i < n; ++i) {
        for (int f = 0; f < frames; ++f) {
            const bool out = v[f][i] < low[i] || v[f][i] > high[i];
            kept[i] += out ? 0u : v[f][i];
            rejected[i] += out ? 1u : 0u;
        }
    }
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

cv::Point GlobalStack_Shift(const cv::Point2d& reference, const cv::Point2d& position)
{
    return cv::Point(int(std::nearbyint(reference.x - position.x)), int(std::nearbyint(reference.y - position.y)));
}

std::size_t GlobalStack_MemoryBudget(const GlobalStackRequest& request)
{
    return request.memoryBudget > 0 ? request.memoryBudget : std::size_t(TotalPhysicalMemoryBytes() / 8);
}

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
        accumulator.SetSliceMemoryBudget(GlobalStack_MemoryBudget(request));
        if (!accumulator.SetStackingMode(request.stackingMethod))
            return operationFailed();
        unsigned target = request.count;
        int perGroup = 1;
        if (median) {
            // Placed frames go straight into the group sums, so no zero
            // canvas is made; an accumulator not in the median mode has none.
            if (accumulator.GetMode() != StackAccumulator::ModeMedianOfMeans) {
                Message(report, QStringLiteral(" Error "), QStringLiteral(" in CreateFirstMat() "), true);
                return 0u;
            }
            // Frames past the group split would be ignored: the stack ends there.
            const auto split = accumulator.GetGroupSplit();
            perGroup = std::max(1, split.first);
            target = std::min<unsigned>(target, unsigned(perGroup * split.second));
        }
        const bool crop = geometry.crop;
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination, bool kept) {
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
                if (accumulator.SliceCount() < 2)
                    return true;
                if (!MedianOfSlices(accumulator, stream, report, result.second)) {
                    operationFailed();
                    return false;
                }
                result.secondFrames = unsigned(accumulator.SliceCount() * perGroup);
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
            count = unsigned(accumulator.SliceCount() * perGroup);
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
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination, bool kept) {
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

namespace {

// Output rows in bands of about 64 KB of bytesPerPixel each, small enough
// that a band's sums stay in the cache; bands in parallel.
void ForEachBand(const cv::Size& size, std::size_t bytesPerPixel,
                 const std::function<void(int first, int end)>& band)
{
    const std::size_t rowBytes = std::max<std::size_t>(1, std::size_t(size.width) * bytesPerPixel);
    const int rows = int(std::clamp<std::size_t>((std::size_t(64) << 10) / rowBytes, 1, std::size_t(size.height)));
    const int bands = (size.height + rows - 1) / rows;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b)
            band(b * rows, std::min(size.height, (b + 1) * rows));
    });
}

// The rows first .. end - 1 of the output that a placed frame covers: the
// frame's rows and the output rectangle they go to; false when none.
bool RowsOf(const cv::Mat& region, const cv::Rect& destination, int first, int end, cv::Mat& rows, cv::Rect& to)
{
    const int a = std::max(first, destination.y), b = std::min(end, destination.y + destination.height);
    if (a >= b)
        return false;
    rows = region.rowRange(a - destination.y, b - destination.y);
    to = cv::Rect(destination.x, a, destination.width, b - a);
    return true;
}

// Visits each output row with the number of frames covering each of its
// pixels (destinations: where each frame went), or with null in the crop
// placement, where every frame covers all; bands of rows in parallel.
void ForEachDivisorRow(bool crop, const std::vector<cv::Rect>& destinations, const cv::Size& size,
                       const std::function<void(int y, const int* divisors)>& visit)
{
    ForEachBand(size, 16, [&](int first, int end) {
        if (crop) {
            for (int y = first; y < end; ++y)
                visit(y, nullptr);
            return;
        }
        RectCoverage band(cv::Size(size.width, end - first));
        for (const cv::Rect& d : destinations)
            band.Add(d - cv::Point(0, first));
        band.ForEachRow([&](int y, const int* counts) { visit(first + y, counts); });
    });
}

// Placed frames gathered a few at a time and added band by band, the bands in
// parallel: a band's sums stay in the cache while every frame of the chunk
// goes into them, in walk order, so the sums are those of adding frame after
// frame. A full chunk is added in the background while the walk copies the
// next frames into a second one. Frames kept by the walk are not copied; when
// they were kept by an earlier walk (deferred), they are added all together
// when the sums are wanted, in one pass over the bands.
// Each frame is held as a canvas of the output, zeros around the frame, so that
// frames can be summed over whole rows.
class FrameChunk
{
public:
    using Band = std::function<void(int first, int end, const std::vector<cv::Mat>& canvases,
                                    const std::vector<cv::Rect>& destinations)>;

    // Frames a chunk holds for this size and type.
    static int Capacity(const cv::Size& size, int type)
    {
        const std::size_t frameBytes = std::max<std::size_t>(1, std::size_t(size.area()) * CV_ELEM_SIZE(type));
        return int(std::clamp<std::size_t>(kChunkBytes / frameBytes, 1, kMostFrames));
    }

    // block: 2 x Capacity frames of the size and type, one below the other.
    FrameChunk(const cv::Size& sizeIn, std::size_t bytesPerPixelIn, Band bandIn, const cv::Mat& block)
        : size(sizeIn), bytesPerPixel(bytesPerPixelIn), band(std::move(bandIn)),
          capacity(block.rows / (2 * std::max(1, sizeIn.height)))
    {
        for (int k = 0; k < 2; ++k)
            held[k].block = block.rowRange(k * capacity * size.height, (k + 1) * capacity * size.height);
    }
    ~FrameChunk() { adding.Wait(); }
    FrameChunk(const FrameChunk&) = delete;
    FrameChunk& operator=(const FrameChunk&) = delete;

    // A frame placed at destination: as a canvas of the output that stays
    // valid and unchanged until Wait (kept, not copied), or as the region,
    // placed on a canvas of the chunk's own.
    void Add(const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination, bool kept)
    {
        if (kept && deferred) {
            keptCanvases.push_back(frame);
            keptDestinations.push_back(destination);
            return;
        }
        Held& h = held[filling];
        if (kept) {
            h.regions.push_back(frame);
        } else {
            cv::Mat slot = h.block(cv::Rect(0, int(h.regions.size()) * size.height, size.width, size.height));
            PlaceOnCanvas(frame(source), destination, slot);
            h.regions.push_back(slot);
        }
        h.destinations.push_back(destination);
        if (int(h.regions.size()) == capacity)
            Flush();
    }

    // Every frame added so far is in the sums; throws when adding failed.
    void Wait()
    {
        Flush();
        Join();
        if (keptCanvases.empty())
            return;
        ForEachBand(size, bytesPerPixel, [&](int first, int end) { band(first, end, keptCanvases, keptDestinations); });
        keptCanvases.clear();
        keptDestinations.clear();
    }

private:
    static constexpr std::size_t kChunkBytes = std::size_t(6) << 20;
    static constexpr std::size_t kMostFrames = std::size_t(kChunkFrames);

    struct Held
    {
        cv::Mat block;
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> destinations;
    };

    void Join()
    {
        adding.Wait();
        if (failed)
            throw std::runtime_error("adding frames failed");
    }

    void Flush()
    {
        Join();
        Held& h = held[filling];
        if (h.regions.empty())
            return;
        filling = 1 - filling;
        held[filling].regions.clear();
        held[filling].destinations.clear();
        adding = Calculate::Parallel_Run([this, &h] {
            try {
                ForEachBand(size, bytesPerPixel, [&](int first, int end) { band(first, end, h.regions, h.destinations); });
            } catch (...) {
                failed = true;
            }
        });
    }

    cv::Size size;
    std::size_t bytesPerPixel;
    Band band;
    int capacity;
    Held held[2];
    int filling = 0;
public:
    // Kept frames wait for Wait (set before the first Add).
    bool deferred = false;

private:
    std::vector<cv::Mat> keptCanvases;
    std::vector<cv::Rect> keptDestinations;
    Calculate::Parallel_Task<void> adding;
    bool failed = false;
};

// The working memory of the two sigma walks in one block, on huge pages when
// large enough: the held frames, then two sum images. Fresh pages cost more
// here than the work done in them, so the second walk reuses the first's.
class SigmaWorkspace
{
public:
    // Lays the block out for frames of this size and type and two sums of sumType.
    void Prepare(const cv::Size& size, int type, int sumType)
    {
        frames = size;
        frameType = type;
        chunkBytes = Aligned(std::size_t(2 * FrameChunk::Capacity(size, type)) * std::size_t(size.height)
                             * std::size_t(size.width) * CV_ELEM_SIZE(type));
        sumBytes = Aligned(std::size_t(size.area()) * CV_ELEM_SIZE(sumType));
        const std::size_t total = chunkBytes + 2 * sumBytes;
        if (std::size_t(storage.total()) < total) {
            const std::size_t rows = (total + kRowBytes - 1) / kRowBytes;
            storage = Calculate::Memory_LargeFrame(int(rows), int(kRowBytes), CV_8UC1);
        }
    }
    cv::Mat ChunkBlock() const
    {
        const int rows = 2 * FrameChunk::Capacity(frames, frameType) * frames.height;
        return cv::Mat(rows, frames.width, frameType, storage.data);
    }
    // Sum image k (0 or 1), zero.
    cv::Mat Sum(int k, int sumType) const
    {
        cv::Mat sum(frames, sumType, storage.data + chunkBytes + std::size_t(k) * sumBytes);
        sum.setTo(cv::Scalar::all(0));
        return sum;
    }

private:
    static constexpr std::size_t kRowBytes = 4096;
    static std::size_t Aligned(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

    cv::Mat storage;
    cv::Size frames;
    int frameType = 0;
    std::size_t chunkBytes = 0, sumBytes = 0;
};

// The first walk's sums, exact 32-bit integers for 8-bit frames or doubles.
struct FirstSums
{
    bool exact = false;
    int cn = 1;
    cv::Mat sum, squares;

    // Adds the rows first .. end - 1 of a chunk of frames (canvases of the
    // output, placed at destinations). Exact sums over whole rows, the zeros
    // around each frame adding nothing, the frames summed in registers first;
    // double sums frame by frame over its placed rows.
    void AddChunk(const std::vector<cv::Mat>& canvases, const std::vector<cv::Rect>& destinations, int first,
                  int end)
    {
        if (exact) {
            const uchar* rows[kChunkFrames];
            const int n = sum.cols * cn;
            for (int y = first; y < end; ++y) {
                for (std::size_t k = 0; k < canvases.size();) {
                    int frames = 0;
                    for (; frames < kChunkFrames && k < canvases.size(); ++frames, ++k)
                        rows[frames] = canvases[k].ptr<uchar>(y);
                    AddSamplesAndSquares8_Frames(rows, frames, sum.ptr<quint32>(y), squares.ptr<quint32>(y), n);
                }
            }
            return;
        }
        for (std::size_t k = 0; k < canvases.size(); ++k) {
            cv::Mat f;
            cv::Rect to;
            if (!RowsOf(canvases[k](destinations[k]), destinations[k], first, end, f, to))
                continue;
            cv::Mat s = sum(to), q = squares(to);
            cv::accumulate(f, s);
            cv::accumulateSquare(f, q);
        }
    }
};

// The second walk's sums. Grey 8-bit frames sum their kept values exactly in
// 32-bit integers and count their rejected pixels: the sum is kept + rejected
// x mean. They are summed over whole rows of their canvases: the zeros around
// a frame add nothing kept, and count as rejected exactly where the low limit
// is above 0, which the result takes back. Other frames are added as read,
// and each rejected pixel adds (mean - value) to a correction image; their
// sums are doubles.
struct SecondSums
{
    cv::Mat kept, rejected;    // grey 8-bit
    cv::Mat sum, corrections;  // the others
};

// What the second walk compares and replaces with: the limits (16-bit, one
// channel; on the frames' scale for grey 8-bit) and the 16-bit mean.
struct SecondLimits
{
    bool grey8 = false;
    int cn = 1;
    double scale = 1.0;
    cv::Mat low, high, mean, low8, high8;
};

// Working images of one thread, views of their top-left corner used.
struct SecondScratch
{
    cv::Mat grey16, below, above, mask, scaled16;

    explicit SecondScratch(const cv::Size& size, bool grey8)
    {
        if (grey8)
            return;
        grey16.create(size, CV_16UC1);
        below.create(size, CV_8UC1);
        above.create(size, CV_8UC1);
        mask.create(size, CV_8UC1);
    }
};

// Adds the rows first .. end - 1 of a placed frame, its pixels outside the
// limits replaced by the mean.
void AddClipped(const SecondLimits& limits, SecondSums& sums, SecondScratch& scratch, const cv::Mat& region,
                const cv::Rect& destination, int first, int end)
{
    cv::Mat f;
    cv::Rect to;
    if (!RowsOf(region, destination, first, end, f, to))
        return;
    const cv::Rect local(cv::Point(), to.size());
    cv::Mat b = scratch.below(local), a = scratch.above(local), mask = scratch.mask(local),
            g = scratch.grey16(local);
    if (limits.cn == 1) {
        f.convertTo(g, CV_16U, limits.scale);
    } else {
        f.convertTo(scratch.scaled16, CV_MAKETYPE(CV_16U, limits.cn), limits.scale);
        cv::Mat grey;
        Calculate::RGBtoMono(scratch.scaled16, grey, 0.299, 0.587, 0.114, false);
        grey.copyTo(g);
    }
    cv::compare(g, limits.low(to), b, cv::CMP_LT);
    cv::compare(g, limits.high(to), a, cv::CMP_GT);
    cv::bitwise_or(b, a, mask);
    cv::Mat s = sums.sum(to), c = sums.corrections(to);
    cv::accumulate(f, s);
    if (f.depth() == CV_8U)
        AddCorrections<uchar>(f, mask, limits.mean(to), limits.scale, c);
    else
        AddCorrections<quint16>(f, mask, limits.mean(to), limits.scale, c);
}

// The rows first .. end - 1 of grey 8-bit canvases, whole rows, the frames
// summed in registers a few at a time.
void AddClippedChunk8(const SecondLimits& limits, SecondSums& sums, const std::vector<cv::Mat>& canvases, int first,
                      int end)
{
    const uchar* rows[kChunkFrames];
    for (int y = first; y < end; ++y) {
        for (std::size_t k = 0; k < canvases.size();) {
            int frames = 0;
            for (; frames < kChunkFrames && k < canvases.size(); ++frames, ++k)
                rows[frames] = canvases[k].ptr<uchar>(y);
            AddKeptAndRejected8_Frames(rows, frames, limits.low8.ptr<uchar>(y), limits.high8.ptr<uchar>(y),
                                       sums.kept.ptr<quint32>(y), sums.rejected.ptr<quint32>(y), sums.kept.cols);
        }
    }
}

#if CV_SIMD128_64F
// 32-bit unsigned lanes as doubles, exactly.
inline void UnsignedToDoubles(const quint32* v, cv::v_float64x2& low, cv::v_float64x2& high)
{
    const cv::v_int32x4 s = cv::v_reinterpret_as_s32(cv::v_load(v));
    const cv::v_float64x2 wrap = cv::v_setall_f64(4294967296.0), zero = cv::v_setzero_f64();
    low = cv::v_cvt_f64(s);
    high = cv::v_cvt_f64_high(s);
    low = low + (wrap & (low < zero));
    high = high + (wrap & (high < zero));
}

// Four 16-bit results of v (rounded to nearest, halves to even, and saturated,
// as cv::saturate_cast), 0 where n is not above 0.
inline void Store16(quint16* out, const cv::v_float64x2& v0, const cv::v_float64x2& v1, const cv::v_float64x2& n0,
                    const cv::v_float64x2& n1)
{
    const cv::v_float64x2 zero = cv::v_setzero_f64();
    const cv::v_int32x4 r = cv::v_round(cv::v_select(n0 > zero, v0, zero), cv::v_select(n1 > zero, v1, zero));
    cv::v_store_low(out, cv::v_pack_u(r, r));
}

inline void Divisors(const int* divisors, double count, int x, cv::v_float64x2& n0, cv::v_float64x2& n1)
{
    if (divisors) {
        const cv::v_int32x4 d = cv::v_load(divisors + x);
        n0 = cv::v_cvt_f64(d);
        n1 = cv::v_cvt_f64_high(d);
    } else {
        n0 = n1 = cv::v_setall_f64(count);
    }
}
#endif

// The first walk's grey 8-bit row from its exact sums, four pixels at a time
// with the operations of the plain loop (so the same values); the pixels it
// leaves, from the returned one on, are the caller's.
int MeanAndDeviationRow8(const quint32* S, const quint32* Q, const int* divisors, double count, double scale,
                         int width, quint16* m16, quint16* d16)
{
    int x = 0;
#if CV_SIMD128_64F
    const cv::v_float64x2 k = cv::v_setall_f64(scale), zero = cv::v_setzero_f64();
    for (; x + 4 <= width; x += 4) {
        cv::v_float64x2 n[2], s[2], q[2];
        Divisors(divisors, count, x, n[0], n[1]);
        UnsignedToDoubles(S + x, s[0], s[1]);
        UnsignedToDoubles(Q + x, q[0], q[1]);
        cv::v_float64x2 m[2], sd[2];
        for (int h = 0; h < 2; ++h) {
            const cv::v_float64x2 covered = n[h] > zero;
            m[h] = cv::v_select(covered, s[h] / n[h], zero);
            const cv::v_float64x2 mq = cv::v_select(covered, q[h] / n[h], zero);
            sd[h] = cv::v_sqrt(cv::v_abs(mq - m[h] * m[h]));
        }
        // Uncovered pixels give 0 either way: their mean and deviation are 0.
        const cv::v_float64x2 all = cv::v_setall_f64(1.0);
        Store16(m16 + x, m[0] * k, m[1] * k, all, all);
        Store16(d16 + x, sd[0] * k, sd[1] * k, all, all);
    }
#endif
    return x;
}

// The second walk's grey 8-bit row: (kept + rejected x mean) / n on the stack's
// scale, the rejections the zeros around frames added taken back, four pixels
// at a time with the operations of the plain loop; as MeanAndDeviationRow8,
// the pixels from the returned one on are the caller's.
int ClippedMeanRow8(const quint32* kept, const quint32* rejected, const uchar* low8, const quint16* mean,
                    const int* divisors, double count, double scale, int width, quint16* out)
{
    int x = 0;
#if CV_SIMD128_64F
    const cv::v_float64x2 k = cv::v_setall_f64(scale), zero = cv::v_setzero_f64(), all = cv::v_setall_f64(count);
    for (; x + 4 <= width; x += 4) {
        cv::v_float64x2 n[2], K[2], R[2];
        Divisors(divisors, count, x, n[0], n[1]);
        UnsignedToDoubles(kept + x, K[0], K[1]);
        UnsignedToDoubles(rejected + x, R[0], R[1]);
        const cv::v_int32x4 lo = cv::v_reinterpret_as_s32(cv::v_load_expand_q(low8 + x));
        const cv::v_int32x4 m16 = cv::v_reinterpret_as_s32(cv::v_load_expand(mean + x));
        const cv::v_float64x2 lows[2] = {cv::v_cvt_f64(lo), cv::v_cvt_f64_high(lo)};
        const cv::v_float64x2 means[2] = {cv::v_cvt_f64(m16), cv::v_cvt_f64_high(m16)};
        cv::v_float64x2 v[2];
        for (int h = 0; h < 2; ++h) {
            const cv::v_float64x2 r = R[h] - cv::v_select(lows[h] > zero, all - n[h], zero);
            const cv::v_float64x2 total = K[h] + r * (means[h] / k);
            v[h] = total / n[h] * k;
        }
        Store16(out + x, v[0], v[1], n[0], n[1]);
    }
#endif
    return x;
}

unsigned FirstSigmaWalk(OpenedStream& stream, const GlobalStackRequest& request, cv::Mat& deviation, cv::Mat& mean,
                        const GlobalStackReport& report, SigmaWorkspace& workspace, KeptWalk* kept)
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
        FirstSums sums;
        sums.cn = cn;
        sums.exact = current.depth() == CV_8U && request.count <= kExactFrames8;
        const int sumType = sums.exact ? CV_MAKETYPE(CV_32S, cn) : CV_MAKETYPE(CV_64F, cn);
        workspace.Prepare(size, type, sumType);
        sums.sum = workspace.Sum(0, sumType);
        sums.squares = workspace.Sum(1, sumType);
        std::vector<cv::Rect> destinations;
        FrameChunk chunk(size, 2 * std::size_t(CV_ELEM_SIZE(sumType)),
                         [&](int first, int end, const std::vector<cv::Mat>& regions,
                             const std::vector<cv::Rect>& placed) { sums.AddChunk(regions, placed, first, end); },
                         workspace.ChunkBlock());
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination, bool kept) {
            chunk.Add(frame, source, destination, kept);
            destinations.push_back(destination);
            return Added::Stacked;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, request.count, report, kSigmaTitle, kSigmaText, add, {}, count, kept)
            || count < 2)
            return 0u;
        chunk.Wait();
        // Mean = sum / n and deviation = sqrt(|squares / n - mean^2|) per
        // sample, n the frame count or the frames covering the pixel, written
        // straight into the 16-bit results (colour deviations in grey).
        const double scale = Scale16(stream);
        mean.create(size, CV_MAKETYPE(CV_16U, cn));
        deviation.create(size, CV_16UC1);
        auto row = [&](int y, const int* divisors) {
            quint16* m16 = mean.ptr<quint16>(y);
            quint16* d16 = deviation.ptr<quint16>(y);
            const int from = sums.exact && cn == 1
                                 ? MeanAndDeviationRow8(sums.sum.ptr<quint32>(y), sums.squares.ptr<quint32>(y), divisors,
                                                        double(count), scale, size.width, m16, d16)
                                 : 0;
            for (int x = from; x < size.width; ++x) {
                const double n = divisors ? double(divisors[x]) : double(count);
                double sd[3] = {0.0, 0.0, 0.0};
                for (int k = 0; k < cn; ++k) {
                    const int i = x * cn + k;
                    const double S = sums.exact ? double(sums.sum.ptr<quint32>(y)[i]) : sums.sum.ptr<double>(y)[i];
                    const double Q =
                        sums.exact ? double(sums.squares.ptr<quint32>(y)[i]) : sums.squares.ptr<double>(y)[i];
                    const double m = n > 0 ? S / n : 0.0;
                    const double q = n > 0 ? Q / n : 0.0;
                    sd[k] = std::sqrt(std::abs(q - m * m));
                    m16[i] = cv::saturate_cast<quint16>(m * scale);
                }
                const double grey = cn == 3 ? sd[0] * 0.114 + sd[1] * 0.587 + sd[2] * 0.299 : sd[0];
                d16[x] = cv::saturate_cast<quint16>(grey * scale);
            }
        };
        ForEachDivisorRow(geometry.crop, destinations, size, row);
        return count;
    });
}

unsigned SecondSigmaWalk(OpenedStream& stream, const GlobalStackRequest& request, GlobalStackResult& result,
                         const cv::Mat& low, const cv::Mat& high, const cv::Mat& mean,
                         const GlobalStackReport& report, SigmaWorkspace& workspace, KeptWalk* kept)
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
        SecondLimits limits;
        limits.cn = cn;
        limits.scale = Scale16(stream);
        limits.grey8 = current.depth() == CV_8U && cn == 1;
        limits.low = low;
        limits.high = high;
        limits.mean = mean;
        std::vector<cv::Rect> destinations;
        SecondSums sums;
        if (limits.grey8) {
            workspace.Prepare(size, type, CV_32SC1);
            sums.kept = workspace.Sum(0, CV_32SC1);
            sums.rejected = workspace.Sum(1, CV_32SC1);
            // The limits on the frames' scale: v * 257 < low exactly when
            // v < ceil(low / 257), v * 257 > high exactly when v > floor(high / 257).
            limits.low8.create(size, CV_8UC1);
            limits.high8.create(size, CV_8UC1);
            for (int r = 0; r < size.height; ++r) {
                const quint16* lo = low.ptr<quint16>(r);
                const quint16* hi = high.ptr<quint16>(r);
                uchar* lo8 = limits.low8.ptr<uchar>(r);
                uchar* hi8 = limits.high8.ptr<uchar>(r);
                for (int x = 0; x < size.width; ++x) {
                    lo8[x] = uchar((unsigned(lo[x]) + 256u) / 257u);
                    hi8[x] = uchar(unsigned(hi[x]) / 257u);
                }
            }
        } else {
            workspace.Prepare(size, type, CV_MAKETYPE(CV_64F, cn));
            sums.sum = workspace.Sum(0, CV_MAKETYPE(CV_64F, cn));
            sums.corrections = workspace.Sum(1, CV_MAKETYPE(CV_64F, cn));
        }
        FrameChunk chunk(size, limits.grey8 ? 10 : 20 * std::size_t(cn),
                         [&](int first, int end, const std::vector<cv::Mat>& regions,
                             const std::vector<cv::Rect>& placed) {
                             if (limits.grey8) {
                                 AddClippedChunk8(limits, sums, regions, first, end);
                                 return;
                             }
                             SecondScratch scratch(cv::Size(size.width, end - first), limits.grey8);
                             for (std::size_t k = 0; k < regions.size(); ++k)
                                 AddClipped(limits, sums, scratch, regions[k](placed[k]), placed[k], first, end);
                         },
                         workspace.ChunkBlock());
        // The first walk's frames, when kept, are added all together.
        chunk.deferred = kept && kept->Active() && kept->replaying;
        // (sum / n) in 16 bits on the stack's scale, n the frame count or the
        // frames covering the pixel (0 where none does), row by row.
        auto divided = [&](unsigned count) {
            chunk.Wait();
            cv::Mat out(size, CV_MAKETYPE(CV_16U, cn));
            auto row = [&](int y, const int* divisors) {
                quint16* o = out.ptr<quint16>(y);
                const int from = limits.grey8 ? ClippedMeanRow8(sums.kept.ptr<quint32>(y), sums.rejected.ptr<quint32>(y),
                                                                limits.low8.ptr<uchar>(y), mean.ptr<quint16>(y),
                                                                divisors, double(count), limits.scale, size.width, o)
                                              : 0;
                for (int x = from; x < size.width; ++x) {
                    const double n = divisors ? double(divisors[x]) : double(count);
                    for (int k = 0; k < cn; ++k) {
                        const int i = x * cn + k;
                        // The frames not covering the pixel counted as rejected
                        // where its low limit is above 0.
                        const double rejected =
                            limits.grey8 ? double(sums.rejected.ptr<quint32>(y)[i])
                                               - (limits.low8.ptr<uchar>(y)[i] > 0 ? double(count) - n : 0.0)
                                         : 0.0;
                        const double total =
                            limits.grey8 ? double(sums.kept.ptr<quint32>(y)[i])
                                               + rejected * (mean.ptr<quint16>(y)[i] / limits.scale)
                                         : sums.sum.ptr<double>(y)[i] + sums.corrections.ptr<double>(y)[i];
                        o[i] = n > 0 ? cv::saturate_cast<quint16>(total / n * limits.scale) : quint16(0);
                    }
                }
            };
            ForEachDivisorRow(geometry.crop, destinations, size, row);
            return out;
        };
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination, bool kept) {
            chunk.Add(frame, source, destination, kept);
            destinations.push_back(destination);
            return Added::Stacked;
        };
        auto after = [&](unsigned count) {
            if (request.secondCount >= 2 && count == request.secondCount) {
                result.second = divided(count);
                result.secondFrames = count;
            }
            return true;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, request.count, report, kSigmaTitle, kSigmaText, add, after, count, kept)
            || count < 2)
            return 0u;
        result.image = divided(count);
        return count;
    });
}


} // namespace

unsigned GlobalStack_StdDeviationOnePass(OpenedStream& stream, const GlobalStackRequest& request,
                                         cv::Mat& deviation, cv::Mat& mean, const GlobalStackReport& report)
{
    SigmaWorkspace workspace;
    return FirstSigmaWalk(stream, request, deviation, mean, report, workspace, nullptr);
}

unsigned GlobalStack_StdDeviationCalculate(OpenedStream& stream, const GlobalStackRequest& request,
                                           GlobalStackResult& result, const cv::Mat& low, const cv::Mat& high,
                                           const cv::Mat& mean, const GlobalStackReport& report)
{
    SigmaWorkspace workspace;
    return SecondSigmaWalk(stream, request, result, low, high, mean, report, workspace, nullptr);
}

unsigned GlobalStack_SigmaClipping(OpenedStream& stream, const GlobalStackRequest& request,
                                   GlobalStackResult& result, const GlobalStackReport& report)
{
    result = GlobalStackResult();
    cv::Mat deviation, mean, low, high;
    SigmaWorkspace workspace;
    // While the frames of the run fit the budget, the second walk takes them
    // from the first walk's copies instead of reading them again.
    KeptWalk kept;
    if (!stream.currentImage.empty()) {
        const std::size_t records = std::min<std::size_t>(stream.framesCount, stream.framesList.size());
        unsigned usable = 0;
        for (std::size_t i = 0; i < records; ++i) {
            const StructImageInVideo& r = stream.framesList[i];
            usable += (r.valid && r.checked && r.best) ? 1u : 0u;
        }
        // Only stacked frames take a slot: at most N1 of them.
        kept.Prepare(records, int(std::min(usable, request.count)), GeometryOf(stream, request.outputRect).output.size(),
                     stream.currentImage.type(), GlobalStack_MemoryBudget(request));
    }
    if (FirstSigmaWalk(stream, request, deviation, mean, report, workspace, &kept) < 2) {
        Log(report, QStringLiteral("ERROR ;   < 2 images  after StdDeviation_OnePass"));
        return 0;
    }
    stream.SigmaClip_Limits(mean, low, high, deviation, request.sigmaFactor, request.sigmaFactor);
    kept.replaying = true;
    const unsigned count = SecondSigmaWalk(stream, request, result, low, high, mean, report, workspace, &kept);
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
