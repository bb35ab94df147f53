#include "detect/DeepSkyStack.h"

#include <QDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "detect/Calculate2.h"
#include "detect/DeepSkyFrameQueue.h"
#include "detect/DeepSkyRegister.h"
#include "detect/ListStructImageDS.h"
#include "detect/StackAccumulator.h"
#include "io/OpenedStream.h"
#include "io/ProgramFolder.h"

std::size_t DeepSky_MemoryBudget(const DeepSkyStackRequest& request)
{
    return request.memoryBudget > 0 ? request.memoryBudget : std::size_t(TotalPhysicalMemoryBytes() / 8);
}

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
// laid frame) and where it goes in the stack, in frame order.
using Use = std::function<void(const cv::Mat& contribution, const cv::Rect& destination)>;
// What a method makes of a contribution before it is used, on any thread.
using Shape = std::function<void(cv::Mat& contribution, const cv::Rect& destination)>;

enum class WalkEnd { Done, Stopped };

// One record's frame, read, laid and shaped ahead of the walk.
struct LaidFrame
{
    DeepSkyFrameRead read;
    bool fits = false;       // read, and of the stack's frame size and type
    bool laid = false;
    QString layError;        // the laying's line when it failed
    cv::Mat laidFrame;       // what the contribution is a view of
    cv::Mat contribution;    // empty when nothing is placed
    cv::Rect destination;
};

// The frames sigma clipping's first walk laid, kept for the second while
// they fit a budget: the contribution of each record (or none, for a frame
// laid with nothing placed).
class KeptFrames
{
public:
    explicit KeptFrames(std::size_t records, std::size_t budgetIn) : frames(records), budget(budgetIn) {}

    void Keep(int record, const LaidFrame& f)
    {
        const std::size_t bytes = f.laidFrame.total() * f.laidFrame.elemSize();
        if (std::size_t(record) >= frames.size() || used + bytes > budget)
            return;
        used += bytes;
        frames[std::size_t(record)] = Frame{true, f.laidFrame, f.contribution, f.destination};
    }
    bool Has(int record) const { return std::size_t(record) < frames.size() && frames[std::size_t(record)].kept; }
    // The kept frame into f, as the laying made it.
    void Fill(int record, LaidFrame& f) const
    {
        const Frame& k = frames[std::size_t(record)];
        f.read.status = DeepSkyFrame::Ok;
        f.fits = f.laid = true;
        f.laidFrame = k.laid;
        f.contribution = k.contribution;
        f.destination = k.destination;
    }
private:
    struct Frame
    {
        bool kept = false;
        cv::Mat laid;
        cv::Mat contribution;
        cv::Rect destination;
    };
    std::vector<Frame> frames;
    std::size_t budget;
    std::size_t used = 0;
};

// What a walk is asked to do beyond laying and using: the shape of each
// contribution, and the kept frames to fill (first walk) or take (second).
struct WalkOptions
{
    Shape shape;
    KeptFrames* keep = nullptr;
    const KeptFrames* kept = nullptr;
};

// The records in stream order, until `target` frames are laid or the records
// end; each frame is read, calibrated, laid (canvas of placement A or B),
// shaped and handed to use. Frames that cannot be read or laid are skipped
// after their line. The reading, laying and shaping run on the thread pool a
// few frames ahead; the lines, use and the stop come here in record order.
// Throws what the reading or the method throws.
WalkEnd Walk(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
             bool placementA, unsigned target, const DeepSkyReport& report, const Use& use, unsigned& S,
             const WalkOptions& options = {})
{
    S = 0;
    const cv::Mat& current = stream.currentImage;
    const cv::Size frameSize = current.size();
    const int type = current.type();
    const cv::Size stackSize = DeepSky_StackSize(frameSize, request.expand, request.canvas);
    const bool wholeCanvas = !placementA && request.expand;
    std::vector<int> positions;
    for (int i = 0; i < list.Size(); ++i)
        if (list.Get(unsigned(i)).isValid && list.Get(unsigned(i)).isChecked)
            positions.push_back(i);
    std::vector<LaidFrame> frames(positions.size());
    DeepSkyFrameReader reader(stream);
    const auto lay = [&](std::size_t k) {
        LaidFrame& f = frames[k];
        const int i = positions[k];
        if (options.kept && options.kept->Has(i)) {
            options.kept->Fill(i, f);
        } else {
            reader.Work(unsigned(i), f.read);
            // A frame that no longer matches the stack (size, type, dark,
            // flat) is as unreadable as a missing one.
            f.fits = f.read.status == DeepSkyFrame::Ok && f.read.frame.size() == frameSize
                     && f.read.frame.type() == type;
            if (!f.fits)
                return;
            const StructImageDS& r = list.Get(unsigned(i));
            const cv::Rect2f K = wholeCanvas ? request.canvas : r.canvasRect;
            cv::Point2d offset;
            f.laid = DeepSky_LayFrame(f.read.frame, K, r.shift, r.angle, f.laidFrame, offset,
                                      [&f](const QString& line) { f.layError = line; });
            f.read.frame.release();
            if (!f.laid)
                return;
            cv::Rect source, destination;
            if (placementA) {
                if (DeepSky_PlacementA(f.laidFrame.size(), offset, frameSize, request.expand, request.canvas, source,
                                       destination)) {
                    f.contribution = f.laidFrame(source);
                    f.destination = destination;
                }
            } else {
                source = DeepSky_PlacementB(f.laidFrame.size(), offset, frameSize, request.expand);
                destination = cv::Rect(cv::Point(), source.size()) & cv::Rect(cv::Point(), stackSize);
                if (destination.area() > 0) {
                    f.contribution = f.laidFrame(cv::Rect(source.tl(), destination.size()));
                    f.destination = destination;
                }
            }
        }
        if (!f.contribution.empty() && options.shape)
            options.shape(f.contribution, f.destination);
    };
    unsigned inFlight = request.framesInFlight;
    if (inFlight == 0) {
        // The frame, the expanded and laid images and a shaped contribution.
        const double stackBytes = double(stackSize.area()) * double(current.elemSize());
        inFlight = DeepSky_FramesInFlight(double(current.total() * current.elemSize()) + 8.0 * stackBytes);
    }
    DeepSkyFrameQueue queue(frames.size(), inFlight, lay, [&](std::size_t k) {
        if (!(options.kept && options.kept->Has(positions[k])))
            reader.Prepare(unsigned(positions[k]), frames[k].read);
    });
    std::size_t next = 0;
    for (int i = 0; i < list.Size() && S < target; ++i) {
        report.Events();
        if (report.Stop()) {
            report.Log(DeepSky_StoppedLine(i + 1));
            return WalkEnd::Stopped;
        }
        const StructImageDS& r = list.Get(unsigned(i));
        if (!r.isValid || !r.isChecked)
            continue;
        if (next >= positions.size() || positions[next] != i)
            throw std::logic_error("frame list changed during the stack");
        queue.Take(next);
        LaidFrame f = std::move(frames[next++]);
        reader.LogRefusal(f.read);
        if (!f.fits) {
            report.Log(QStringLiteral("ERROR 1 :   Read error at position :   %1").arg(i + 1));
            continue;
        }
        if (!f.laid) {
            report.Log(f.layError);
            continue;
        }
        if (!f.contribution.empty())
            use(f.contribution, f.destination);
        if (options.keep)
            options.keep->Keep(i, f);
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

// What is done to a stack-sized image once per frame (zeroing, adding a
// contribution) is done in bands of rows on OpenCV's threads while the pool
// lays the next frames: each pixel is its own, so the bands give the very
// values of one pass.
void InBands(int rows, const std::function<void(const cv::Range& rows)>& band)
{
    cv::parallel_for_(cv::Range(0, rows), band, double(std::max(1, cv::getNumThreads())));
}

cv::Mat Zeros(const cv::Size& size, int type)
{
    cv::Mat m(size, type);
    InBands(size.height, [&](const cv::Range& r) { m.rowRange(r).setTo(cv::Scalar::all(0)); });
    return m;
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
                   bool placementA, unsigned target, const DeepSkyReport& report, const Use& use, unsigned& S,
                   const WalkOptions& options = {})
{
    if (Walk(stream, list, request, placementA, target, report, use, S, options) == WalkEnd::Stopped)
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
        cv::Mat sum = Zeros(size, WorkType(current, CV_32F));
        const Use add = [&](const cv::Mat& contribution, const cv::Rect& destination) {
            cv::Mat region = sum(destination);
            InBands(region.rows, [&](const cv::Range& r) {
                cv::Mat to = region.rowRange(r);
                cv::accumulate(contribution.rowRange(r), to);
            });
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
        cv::Mat maximum = Zeros(size, type);
        report.Events();
        WalkOptions options;
        options.shape = [type](cv::Mat& contribution, const cv::Rect&) {
            cv::Mat x;
            contribution.convertTo(x, type);
            contribution = x;
        };
        const Use add = [&](const cv::Mat& x, const cv::Rect& destination) {
            cv::Mat region = maximum(destination);
            InBands(region.rows, [&](const cv::Range& r) {
                cv::Mat to = region.rowRange(r);
                cv::max(to, x.rowRange(r), to);
            });
        };
        // Events once before the walk, none during it.
        if (!WalkTwoOrMore(stream, list, request, false, result.wanted, Quiet(report), add, result.stacked, options))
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
                   const std::function<void(unsigned n)>& finish, const WalkOptions& options)
{
    const unsigned V = unsigned(list.CountValid());
    if (V == 0) {
        report.Log(kNotPossible);
        return 0;
    }
    try {
        const Use add = prepare(DeepSky_StackSize(stream.currentImage.size(), request.expand, request.canvas));
        unsigned n = 0;
        if (Walk(stream, list, request, false, V, report, add, n, options) == WalkEnd::Stopped)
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

namespace {

// The first pass; with keep, the frames it laid are kept there.
unsigned OnePass(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                 cv::Mat& deviation, cv::Mat& mean, const DeepSkyReport& report, KeptFrames* keep)
{
    const cv::Mat& current = stream.currentImage;
    // Sums in double precision: squares of 16-bit samples over many frames.
    // The laid samples are whole numbers, so they are summed as they are.
    const int type = WorkType(current, CV_64F);
    cv::Mat sum, squares;
    const auto prepare = [&](const cv::Size& size) -> Use {
        sum = Zeros(size, type);
        squares = Zeros(size, type);
        return [&](const cv::Mat& contribution, const cv::Rect& destination) {
            const cv::Mat s = sum(destination), q = squares(destination);
            InBands(s.rows, [&](const cv::Range& r) {
                cv::Mat sr = s.rowRange(r), qr = q.rowRange(r);
                const cv::Mat x = contribution.rowRange(r);
                cv::accumulate(x, sr);
                cv::accumulateSquare(x, qr);
            });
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
    WalkOptions options;
    options.keep = keep;
    return SigmaPass(stream, list, request, report, QStringLiteral(" in StdDeviation_OnePass() "),
                     QStringLiteral("STOPPED :   in StdDeviation_OnePass  framesAdded < 2  !"), prepare, finish,
                     options);
}

// The second pass; frames in kept are taken from there, the others laid again.
unsigned SecondPass(OpenedStream& stream, const ListStructImageDS& list, const DeepSkyStackRequest& request,
                    cv::Mat& result, const cv::Mat& low, const cv::Mat& high, const cv::Mat& mean,
                    const DeepSkyReport& report, const KeptFrames* kept)
{
    const cv::Mat& current = stream.currentImage;
    const double scale = Scale16(stream);
    const int typeF = WorkType(current, CV_32F);
    cv::Mat meanF, sum;
    const auto prepare = [&](const cv::Size& size) -> Use {
        mean.convertTo(meanF, typeF, 1.0 / scale);
        sum = Zeros(size, WorkType(current, CV_64F));
        return [&](const cv::Mat& y, const cv::Rect& r) {
            const cv::Mat s = sum(r);
            InBands(s.rows, [&](const cv::Range& rows) {
                cv::Mat to = s.rowRange(rows);
                cv::accumulate(y.rowRange(rows), to);
            });
        };
    };
    WalkOptions options;
    options.kept = kept;
    // Each frame's clipping is its own: it is done ahead with the laying.
    options.shape = [&](cv::Mat& contribution, const cv::Rect& r) {
        cv::Mat x, mask, y;
        contribution.convertTo(x, typeF);
        stream.SigmaClip_MaskOutOfLimits(x, mask, low(r), high(r));
        if (mask.empty())
            throw std::runtime_error("limits");
        stream.SigmaClip_ReplaceMasked(x, y, meanF(r), mask);
        contribution = y;
    };
    const auto finish = [&](unsigned n) {
        cv::Mat out;
        sum.convertTo(out, WorkType(current, CV_16U), scale / double(n));
        result = out;
    };
    return SigmaPass(stream, list, request, report, QStringLiteral(" in StdDeviation_Calculate() "),
                     QStringLiteral("STOPPED :   in StdDeviation_Calculate  framesAdded < 2  !"), prepare, finish,
                     options);
}

} // namespace

unsigned DeepSky_StdDeviationOnePass(OpenedStream& stream, const ListStructImageDS& list,
                                     const DeepSkyStackRequest& request, cv::Mat& deviation, cv::Mat& mean,
                                     const DeepSkyReport& report)
{
    return OnePass(stream, list, request, deviation, mean, report, nullptr);
}

unsigned DeepSky_StdDeviationCalculate(OpenedStream& stream, const ListStructImageDS& list,
                                       const DeepSkyStackRequest& request, cv::Mat& result, const cv::Mat& low,
                                       const cv::Mat& high, const cv::Mat& mean, const DeepSkyReport& report)
{
    return SecondPass(stream, list, request, result, low, high, mean, report, nullptr);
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
    // The first pass's laid frames, while they fit the budget, are not laid again.
    KeptFrames kept(std::size_t(list.Size()), DeepSky_MemoryBudget(request));
    if (OnePass(stream, list, request, deviation, mean, report, &kept) < 2) {
        if (report.Stop())
            return false;
        report.Log(QStringLiteral("ERROR 1 ;   < 2 images  after StdDeviation_OnePass"));
        return false;
    }
    report.Events();
    stream.SigmaClip_Limits(mean, low, high, deviation, request.sigmaFactor, request.sigmaFactor);
    if (betweenPasses)
        betweenPasses();
    const unsigned B = SecondPass(stream, list, request, result.image, low, high, mean, report, &kept);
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
