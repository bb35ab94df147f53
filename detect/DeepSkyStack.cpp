#include "detect/DeepSkyStack.h"

#include <QDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <exception>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "detect/Calculate2.h"
#include "detect/DeepSkyRegister.h"
#include "detect/ListStructImageDS.h"
#include "detect/StackAccumulator.h"
#include "io/OpenedStream.h"

cv::Size DeepSky_StackSize(const cv::Size& frame, bool expand, const cv::Rect2f& canvas)
{
    if (!expand)
        return frame;
    return cv::Size(int(std::lround(canvas.width)), int(std::lround(canvas.height)));
}

bool DeepSky_LayFrame(const cv::Mat& frame, const cv::Rect2f& K, const cv::Point2d& shift, double angle,
                      cv::Mat& laid, cv::Point2d& offset, const LogCallback& log)
{
    cv::Mat expanded;
    if (!Calculate::Define_MatExpanded(frame, expanded, offset, K)) {
        if (log)
            log(QStringLiteral("ERROR :   calcul error in Define_MatExpanded() !"));
        return false;
    }
    const cv::Point2d centre(-offset.x, -offset.y);
    if (!Calculate::Translate_RotateMat(expanded, laid, centre, -shift.x, -shift.y, -angle)) {
        if (log)
            log(QStringLiteral("ERROR:   calcul error in Translate_RotateMat() !"));
        return false;
    }
    return true;
}

bool DeepSky_PlacementA(const cv::Size& laid, const cv::Point2d& offset, const cv::Size& frame, bool expand,
                        const cv::Rect2f& G, cv::Rect& source, cv::Rect& destination)
{
    source = destination = cv::Rect();
    const cv::Rect laidRect(cv::Point(), laid);
    if (!expand) {
        const int m = -int(std::lround(offset.x)), n = -int(std::lround(offset.y));
        const cv::Rect reference(m, n, frame.width - 2 * m, frame.height - 2 * n);
        if (reference.width < 1 || reference.height < 1)
            return false;
        // The laid frame shows reference point p at pixel p - offset.
        const cv::Rect from = reference + cv::Point(m, n);
        if ((from & laidRect) != from)
            return false;
        source = from;
        destination = reference;
        return true;
    }
    const cv::Size stack = DeepSky_StackSize(frame, true, G);
    const int ox = int(std::lround(offset.x - G.x)), oy = int(std::lround(offset.y - G.y));
    const int x0 = std::max(ox, 0), y0 = std::max(oy, 0);
    const int width = std::min(stack.width, ox + laid.width) - x0;
    const int height = std::min(stack.height, oy + laid.height) - y0;
    if (width < 1 || height < 1)
        return false;
    source = cv::Rect(x0 - ox, y0 - oy, width, height);
    destination = cv::Rect(x0, y0, width, height);
    return true;
}

cv::Rect DeepSky_PlacementB(const cv::Size& laid, const cv::Point2d& offset, const cv::Size& frame, bool expand)
{
    if (expand)
        return cv::Rect(cv::Point(), laid);
    const cv::Rect r(-int(std::lround(offset.x)), -int(std::lround(offset.y)), frame.width, frame.height);
    return (r & cv::Rect(cv::Point(), laid)) == r ? r : cv::Rect();
}

namespace {

const QString kNotPossible = QStringLiteral("STOPPED :   Stack not possible !");
const QString kNoneStacked = QStringLiteral("STOPPED :   No images stacked !");

// What each method does with one laid frame's contribution (a view of the
// laid frame) and where it goes in the stack.
using Use = std::function<void(const cv::Mat& contribution, const cv::Rect& destination)>;

enum class WalkEnd { Done, Stopped };

// The records in stream order, until `target` frames are laid or the records
// end; each frame is read, calibrated, laid (canvas of placement A or B) and
// handed to use. Frames that cannot be read or laid are skipped after their
// line. Throws what the reading or the method throws.
WalkEnd Walk(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
             bool placementA, unsigned target, const DeepSkyReport& report, const Use& use, unsigned& S)
{
    S = 0;
    const cv::Mat& current = stream.currentImage;
    const cv::Size frameSize = current.size();
    const int type = current.type();
    const cv::Size stackSize = DeepSky_StackSize(frameSize, request.expand, request.canvas);
    cv::Mat frame, laid;
    for (int i = 0; i < list.Size() && S < target; ++i) {
        report.Events();
        if (report.Stop()) {
            report.Log(DeepSky_StoppedLine(i + 1));
            return WalkEnd::Stopped;
        }
        const StructImageDS& r = list.Get(unsigned(i));
        if (!r.isValid || !r.isChecked)
            continue;
        // A frame that no longer matches the stack (size, type, dark, flat)
        // is as unreadable as a missing one.
        if (DeepSky_ReadCalibratedFrame(stream, unsigned(i), frame) != DeepSkyFrame::Ok || frame.size() != frameSize
            || frame.type() != type) {
            report.Log(QStringLiteral("ERROR 1 :   Read error at position :   %1").arg(i + 1));
            continue;
        }
        const bool wholeCanvas = !placementA && request.expand;
        const cv::Rect2f K = wholeCanvas ? request.canvas : r.canvasRect;
        cv::Point2d offset;
        if (!DeepSky_LayFrame(frame, K, r.shift, r.angle, laid, offset, report.log))
            continue;
        frame.release();
        cv::Rect source, destination;
        if (placementA) {
            if (DeepSky_PlacementA(laid.size(), offset, frameSize, request.expand, request.canvas, source,
                                   destination))
                use(laid(source), destination);
        } else {
            source = DeepSky_PlacementB(laid.size(), offset, frameSize, request.expand);
            destination = cv::Rect(cv::Point(), source.size()) & cv::Rect(cv::Point(), stackSize);
            if (destination.area() > 0)
                use(laid(cv::Rect(source.tl(), destination.size())), destination);
        }
        ++S;
    }
    return WalkEnd::Done;
}

int WorkType(const cv::Mat& current, int depth)
{
    return CV_MAKETYPE(depth, current.channels() == 3 ? 3 : 1);
}

double Scale16(const OpenedStream& stream)
{
    return stream.currentImage.depth() == CV_16U ? 1.0 : 257.0;
}

// Runs body, turning an exception into the method's box.
bool Guarded(const DeepSkyReport& report, const QString& where, DeepSkyStackResult& result,
             const std::function<bool()>& body)
{
    try {
        if (body())
            return true;
    } catch (const std::exception&) {
        report.ErrorBox(where);
    }
    result.image.release();
    return false;
}

// What every method shares: V counted and refused at 0 with notPossible,
// then body under the method's box.
bool Method(const ListStructImageDS& list, DeepSkyStackResult& result, const DeepSkyReport& report,
            const QString& notPossible, const QString& where, const std::function<bool()>& body)
{
    result = DeepSkyStackResult();
    result.wanted = unsigned(list.CountValid());
    if (result.wanted == 0) {
        report.Log(notPossible);
        return false;
    }
    return Guarded(report, where, result, body);
}

// Walk, and fewer than 2 frames stacked refused with its line; false also
// when stopped.
bool WalkTwoOrMore(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                   bool placementA, unsigned target, const DeepSkyReport& report, const Use& use, unsigned& S)
{
    if (Walk(stream, list, request, placementA, target, report, use, S) == WalkEnd::Stopped)
        return false;
    if (S < 2) {
        report.Log(kNoneStacked);
        return false;
    }
    return true;
}

// The report of a method that processes no events while it walks.
DeepSkyReport Quiet(const DeepSkyReport& report)
{
    DeepSkyReport quiet = report;
    quiet.events = {};
    return quiet;
}

} // namespace

bool DeepSkyStack_Mean(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                       DeepSkyStackResult& result, const DeepSkyReport& report)
{
    // The weighted mean's refusal has one more space.
    const QString notPossible = QStringLiteral("STOPPED :    Stack not possible !");
    return Method(list, result, report, notPossible, QStringLiteral(" in DoStack_Mean() "), [&] {
        const cv::Mat& current = stream.currentImage;
        const cv::Size size = DeepSky_StackSize(current.size(), request.expand, request.canvas);
        StackAccumulator accumulator(int(result.wanted), size.width, size.height, current.type(), QDir::tempPath());
        if (!accumulator.SetStackingMode(request.expand ? StackAccumulator::ModeExpanded
                                                        : StackAccumulator::ModeWeighted))
            throw std::runtime_error("accumulator");
        report.Events();
        const Use add = [&](const cv::Mat& contribution, const cv::Rect& destination) {
            accumulator.AddFrame(contribution, destination);
        };
        if (!WalkTwoOrMore(stream, list, request, true, result.wanted, report, add, result.stacked))
            return false;
        cv::Mat mean;
        if (!Calculate2::MeanFromAccumulator(accumulator, mean)) {
            report.Log(QStringLiteral("STOPPED :   MeanOfFilesAccumulated !"));
            return false;
        }
        Calculate::ConvertTo16U(current.depth(), mean, result.image);
        accumulator.DeleteTempFiles();
        return true;
    });
}

bool DeepSkyStack_MeanUnweighted(OpenedStream& stream, const ListStructImageDS& list,
                                 const DeepSkyStackRequest& request, DeepSkyStackResult& result,
                                 const DeepSkyReport& report)
{
    return Method(list, result, report, kNotPossible, QStringLiteral(" in DoStack_Mean() "), [&] {
        const cv::Mat& current = stream.currentImage;
        const cv::Size size = DeepSky_StackSize(current.size(), request.expand, request.canvas);
        cv::Mat sum = cv::Mat::zeros(size, WorkType(current, CV_32F));
        const Use add = [&](const cv::Mat& contribution, const cv::Rect& destination) {
            cv::Mat region = sum(destination);
            cv::accumulate(contribution, region);
        };
        // This mean processes no events while it runs.
        if (!WalkTwoOrMore(stream, list, request, false, result.wanted, Quiet(report), add, result.stacked))
            return false;
        Calculate::ConvertTo16U(current.depth(), sum * (1.0 / result.stacked), result.image);
        return true;
    });
}

bool DeepSkyStack_Median(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                         DeepSkyStackResult& result, const DeepSkyReport& report)
{
    return Method(list, result, report, kNotPossible, QStringLiteral(" in DoStack_Median() "), [&] {
        const cv::Mat& current = stream.currentImage;
        const cv::Size size = DeepSky_StackSize(current.size(), request.expand, request.canvas);
        StackAccumulator accumulator(int(result.wanted), size.width, size.height, current.type(), QDir::tempPath());
        // The slices are this run's own files, removed whatever the outcome.
        struct Cleaner
        {
            StackAccumulator& a;
            ~Cleaner() { a.DeleteTempFiles(); }
        } cleaner{accumulator};
        if (!accumulator.SetStackingMode(StackAccumulator::ModeMedianOfMeans))
            throw std::runtime_error("accumulator");
        report.Events();
        // Frames past the last full group would not enter a slice.
        const auto split = accumulator.GetGroupSplit();
        const unsigned perGroup = unsigned(std::max(1, split.first));
        const unsigned target = std::min(result.wanted, perGroup * unsigned(std::max(1, split.second)));
        bool sliceFailed = false;
        const Use add = [&](const cv::Mat& contribution, const cv::Rect&) {
            if (!accumulator.AddFrame(contribution, cv::Rect()))
                sliceFailed = true;
        };
        unsigned laid = 0;
        if (Walk(stream, list, request, false, target, report, add, laid) == WalkEnd::Stopped)
            return false;
        if (!accumulator.WaitForSlices() || sliceFailed)
            throw std::runtime_error("slice");
        // The frames stacked are those that entered a slice.
        result.stacked = unsigned(accumulator.GetTempFileList().size()) * perGroup;
        if (result.stacked < 2) {
            report.Log(kNoneStacked);
            return false;
        }
        Calculate2 calculator(report.log);
        cv::Mat median;
        if (!calculator.MedianOfFiles(accumulator.GetTempFileList(), 0, median, stream.GetColorId(), 1, cv::Mat(),
                                      1.0)) {
            report.ErrorBox(QStringLiteral(" in MedianOfFiles "));
            return false;
        }
        if (median.depth() == CV_8U)
            median.convertTo(result.image, CV_MAKETYPE(CV_16U, median.channels()), 257.0);
        else
            result.image = median;
        return true;
    });
}

bool DeepSkyStack_Maximum(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                          DeepSkyStackResult& result, const DeepSkyReport& report)
{
    return Method(list, result, report, kNotPossible, QStringLiteral(" in DoStack_Maximum() "), [&] {
        const cv::Mat& current = stream.currentImage;
        const cv::Size size = DeepSky_StackSize(current.size(), request.expand, request.canvas);
        const int type = WorkType(current, CV_32F);
        cv::Mat maximum = cv::Mat::zeros(size, type), x;
        report.Events();
        const Use add = [&](const cv::Mat& contribution, const cv::Rect& destination) {
            contribution.convertTo(x, type);
            cv::Mat region = maximum(destination);
            cv::max(region, x, region);
        };
        // Events once before the walk, none during it.
        if (!WalkTwoOrMore(stream, list, request, false, result.wanted, Quiet(report), add, result.stacked))
            return false;
        Calculate::ConvertTo16U(current.depth(), maximum, result.image);
        return true;
    });
}

namespace {

// One pass of sigma clipping: prepare makes the pass's sums for the stack
// size and returns what adds a frame to them; finish makes the pass's images
// from n frames. The frames added; 0 after the line for none to stack, the
// tooFew line or the box where.
unsigned SigmaPass(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                   const DeepSkyReport& report, const QString& where, const QString& tooFew,
                   const std::function<Use(const cv::Size& size)>& prepare,
                   const std::function<void(unsigned n)>& finish)
{
    const unsigned V = unsigned(list.CountValid());
    if (V == 0) {
        report.Log(kNotPossible);
        return 0;
    }
    try {
        const Use add = prepare(DeepSky_StackSize(stream.currentImage.size(), request.expand, request.canvas));
        unsigned n = 0;
        if (Walk(stream, list, request, false, V, report, add, n) == WalkEnd::Stopped)
            return 0;
        if (n < 2) {
            report.Log(tooFew);
            return 0;
        }
        finish(n);
        return n;
    } catch (const std::exception&) {
        report.ErrorBox(where);
        return 0;
    }
}

} // namespace

unsigned DeepSky_StdDeviationOnePass(OpenedStream& stream, const ListStructImageDS& list,
                                     const DeepSkyStackRequest& request, cv::Mat& deviation, cv::Mat& mean,
                                     const DeepSkyReport& report)
{
    const cv::Mat& current = stream.currentImage;
    // Sums in double precision: squares of 16-bit samples over many frames.
    const int type = WorkType(current, CV_64F);
    cv::Mat sum, squares, x;
    const auto prepare = [&](const cv::Size& size) -> Use {
        sum = cv::Mat::zeros(size, type);
        squares = cv::Mat::zeros(size, type);
        return [&](const cv::Mat& contribution, const cv::Rect& destination) {
            contribution.convertTo(x, type);
            cv::Mat s = sum(destination), q = squares(destination);
            cv::accumulate(x, s);
            cv::accumulateSquare(x, q);
        };
    };
    const auto finish = [&](unsigned n) {
        const cv::Mat M = sum / double(n);
        cv::Mat variance = squares / double(n) - M.mul(M), sigma, sigma16;
        cv::sqrt(cv::abs(variance), sigma);
        const double scale = Scale16(stream);
        const int type16 = WorkType(current, CV_16U);
        M.convertTo(mean, type16, scale);
        sigma.convertTo(sigma16, type16, scale);
        if (sigma16.channels() == 3)
            Calculate::RGBtoMono(sigma16, deviation, 0.299, 0.587, 0.114, false);
        else
            deviation = sigma16;
    };
    return SigmaPass(stream, list, request, report, QStringLiteral(" in StdDeviation_OnePass() "),
                     QStringLiteral("STOPPED :   in StdDeviation_OnePass  framesAdded < 2  !"), prepare, finish);
}

unsigned DeepSky_StdDeviationCalculate(OpenedStream& stream, const ListStructImageDS& list,
                                       const DeepSkyStackRequest& request, cv::Mat& result, const cv::Mat& low,
                                       const cv::Mat& high, const cv::Mat& mean, const DeepSkyReport& report)
{
    const cv::Mat& current = stream.currentImage;
    const double scale = Scale16(stream);
    const int typeF = WorkType(current, CV_32F);
    cv::Mat meanF, sum, x, mask, y;
    const auto prepare = [&](const cv::Size& size) -> Use {
        mean.convertTo(meanF, typeF, 1.0 / scale);
        sum = cv::Mat::zeros(size, WorkType(current, CV_64F));
        return [&](const cv::Mat& contribution, const cv::Rect& r) {
            contribution.convertTo(x, typeF);
            mask.release();
            stream.SigmaClip_MaskOutOfLimits(x, mask, low(r), high(r));
            if (mask.empty())
                throw std::runtime_error("limits");
            stream.SigmaClip_ReplaceMasked(x, y, meanF(r), mask);
            cv::Mat s = sum(r);
            cv::accumulate(y, s);
        };
    };
    const auto finish = [&](unsigned n) {
        cv::Mat out;
        sum.convertTo(out, WorkType(current, CV_16U), scale / double(n));
        result = out;
    };
    return SigmaPass(stream, list, request, report, QStringLiteral(" in StdDeviation_Calculate() "),
                     QStringLiteral("STOPPED :   in StdDeviation_Calculate  framesAdded < 2  !"), prepare, finish);
}

bool DeepSkyStack_Sigma(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                        DeepSkyStackResult& result, const DeepSkyReport& report,
                        const std::function<void()>& betweenPasses)
{
    result = DeepSkyStackResult();
    result.wanted = unsigned(list.CountValid());
    if (result.wanted < 2) {
        report.Log(kNotPossible);
        return false;
    }
    cv::Mat deviation, mean, low, high;
    if (DeepSky_StdDeviationOnePass(stream, list, request, deviation, mean, report) < 2) {
        if (report.Stop())
            return false;
        report.Log(QStringLiteral("ERROR 1 ;   < 2 images  after StdDeviation_OnePass"));
        return false;
    }
    report.Events();
    stream.SigmaClip_Limits(mean, low, high, deviation, request.sigmaFactor, request.sigmaFactor);
    if (betweenPasses)
        betweenPasses();
    const unsigned B = DeepSky_StdDeviationCalculate(stream, list, request, result.image, low, high, mean, report);
    if (B < 2) {
        result.image.release();
        if (report.Stop())
            return false;
        report.Log(QStringLiteral("ERROR 2 ;   < 2 images  after StdDeviation_Calculate"));
        return false;
    }
    result.stacked = B;
    return true;
}
