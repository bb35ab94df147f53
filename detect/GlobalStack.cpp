#include "detect/GlobalStack.h"

#include <QDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <exception>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Rect.h"
#include "detect/Calculate2.h"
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

// (sum / divisor) in 16 bits on the stack's scale; divisor 0 gives 0.
cv::Mat Divided16(const cv::Mat& sum, const cv::Mat& coverage, unsigned count, double scale)
{
    cv::Mat mean, out;
    if (coverage.empty())
        mean = sum / double(count);
    else
        cv::divide(sum, coverage, mean);
    mean.convertTo(out, CV_MAKETYPE(CV_16U, sum.channels()), scale);
    return out;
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
        cv::Mat canvas;
        unsigned target = request.count;
        int perGroup = 1;
        if (median) {
            canvas = accumulator.CreateFirstMat();
            if (canvas.empty()) {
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
            bool ok = false;
            if (crop) {
                ok = accumulator.AddFrame(frame(source), cv::Rect());
            } else {
                frame(source).copyTo(canvas(destination));
                ok = accumulator.AddFrame(canvas, cv::Rect());
                canvas.setTo(cv::Scalar::all(0));
            }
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
        const int work = CV_MAKETYPE(CV_64F, current.channels());
        const cv::Size size = geometry.output.size();
        cv::Mat sum = cv::Mat::zeros(size, work), squares = cv::Mat::zeros(size, work), coverage;
        if (!geometry.crop)
            coverage = cv::Mat::zeros(size, work);
        cv::Mat f;
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination) {
            if (frame.type() != type)
                return Added::Skipped;
            frame(source).convertTo(f, work);
            cv::Mat s = sum(destination), q = squares(destination);
            s += f;
            q += f.mul(f);
            if (!coverage.empty()) {
                cv::Mat c = coverage(destination);
                c += cv::Scalar::all(1.0);
            }
            return Added::Stacked;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, request.count, report, kSigmaTitle, kSigmaText, add, {}, count)
            || count < 2)
            return 0u;
        cv::Mat m, meanOfSquares;
        if (coverage.empty()) {
            m = sum / double(count);
            meanOfSquares = squares / double(count);
        } else {
            cv::divide(sum, coverage, m);
            cv::divide(squares, coverage, meanOfSquares);
        }
        cv::Mat sd = cv::abs(meanOfSquares - m.mul(m));
        cv::sqrt(sd, sd);
        if (sd.channels() == 3) {
            cv::Mat grey;
            Calculate::RGBtoMono(sd, grey, 0.299, 0.587, 0.114, false);
            sd = grey;
        }
        const double scale = Scale16(stream);
        m.convertTo(mean, CV_MAKETYPE(CV_16U, m.channels()), scale);
        sd.convertTo(deviation, CV_16UC1, scale);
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
        if (mean.size() != size || low.size() != size || high.size() != size
            || mean.channels() != current.channels())
            return 0u;
        const int type = current.type();
        const int work = CV_MAKETYPE(CV_64F, current.channels());
        const double scale = Scale16(stream);
        cv::Mat meanF;
        mean.convertTo(meanF, work, 1.0 / scale);
        cv::Mat sum = cv::Mat::zeros(size, work), coverage;
        if (!geometry.crop)
            coverage = cv::Mat::zeros(size, work);
        cv::Mat f, mask, replaced;
        auto add = [&](const cv::Mat& frame, const cv::Rect& source, const cv::Rect& destination) {
            if (frame.type() != type)
                return Added::Skipped;
            frame(source).convertTo(f, work);
            mask.release();
            stream.SigmaClip_MaskOutOfLimits(f, mask, low(destination), high(destination));
            if (mask.empty())
                return Added::Skipped;
            stream.SigmaClip_ReplaceMasked(f, replaced, meanF(destination), mask);
            cv::Mat s = sum(destination);
            s += replaced;
            if (!coverage.empty()) {
                cv::Mat c = coverage(destination);
                c += cv::Scalar::all(1.0);
            }
            return Added::Stacked;
        };
        auto after = [&](unsigned count) {
            if (request.secondCount >= 2 && count == request.secondCount) {
                result.second = Divided16(sum, coverage, count, scale);
                result.secondFrames = count;
            }
            return true;
        };
        unsigned count = 0;
        if (!Walk(stream, request, geometry, request.count, report, kSigmaTitle, kSigmaText, add, after, count)
            || count < 2)
            return 0u;
        result.image = Divided16(sum, coverage, count, scale);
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
