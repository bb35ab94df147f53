/*
 * Analyses the frames of a stack and registers them against a reference frame. AnalysisWalk has
 * the checked frames read and calibrated ahead through a DeepSkyFrameReader inside a
 * DeepSkyFrameQueue, then handles them in frame order on the caller's thread; the two analyses
 * differ in the callbacks they give it. The triangles they store in the list are what
 * DeepSky_Register later matches with the reference's, so an analysis has to come first. The list
 * carries all results from step to step, and a stop request or an exception ends a run early with
 * its own status.
 */
#include "detect/DeepSkyRegister.h"

#include <QVector>
#include <QPointF>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Star.h"
#include "detect/DeepSkyFrameQueue.h"
#include "detect/ImageObjects.h"
#include "detect/ListStructImageDS.h"
#include "detect/StarTriangles.h"
#include "io/OpenedStream.h"

QString DeepSky_StoppedLine(int position)
{
    return QStringLiteral("STOPPED :   by user at image  %1 !").arg(position);
}

void StructSelectedStar::SetSearchRect()
{
    // Cleared first, so each early return leaves an empty rectangle instead of the one from an
    // earlier call. The final one is centred on the star's position (x, y), which need not be the
    // middle of starBox.
    searchRect = cv::Rect();
    if (Calculate::Rect_Area(starBox) == 0)
        return;
    const cv::Rect grown = Calculate::Rect_Inflate(starBox, searchMargin, searchMargin);
    if (grown.width < 5 || grown.height < 5)
        return;
    searchRect = Calculate::Rect_CenterOnPoint(grown, cv::Point2d(x, y));
}

namespace {

// The dark subtracted, then the flat divided, where there are any.
DeepSkyFrame Calibrate(const cv::Mat& dark, const cv::Mat& flat, cv::Mat& frame)
{
    cv::Mat calibrated;
    if (!dark.empty()) {
        if (!Calculate::Dark_Subtract(frame, dark, calibrated))
            return DeepSkyFrame::CalibrationMismatch;
        // Assigning a cv::Mat shares the pixels instead of copying them, so after a dark the flat
        // step gets the same buffer as its input and its output.
        frame = calibrated;
    }
    if (!flat.empty()) {
        if (!Calculate::Flat_Divide(frame, flat, calibrated))
            return DeepSkyFrame::CalibrationMismatch;
        frame = calibrated;
    }
    return DeepSkyFrame::Ok;
}

} // namespace

DeepSkyFrame DeepSky_ReadCalibratedFrame(OpenedStream& stream, unsigned i, cv::Mat& frame)
{
    // An empty image counts as a failed read, so the calibration only sees frames with pixels.
    if (!stream.GetOneFrameFromStream(i, frame) || frame.empty())
        return DeepSkyFrame::Unreadable;
    return Calibrate(stream.darkImage, stream.flatImage, frame);
}

DeepSkyFrameReader::DeepSkyFrameReader(OpenedStream& streamIn)
    : stream(streamIn), concurrent(streamIn.CanReadFramesConcurrently()), dark(streamIn.darkImage),
      flat(streamIn.flatImage)
{
}

void DeepSkyFrameReader::Prepare(unsigned i, DeepSkyFrameRead& out)
{
    // Where the stream allows concurrent reads, Work does the reading on its own thread; otherwise
    // the frame has to be read here, on the caller's thread and in item order.
    if (concurrent)
        return;
    // A video reader logs nothing; the reason is not used.
    QString reason;
    // The empty frame is how the failure reaches Work, which then leaves the status at Unreadable.
    if (!stream.GetOneFrameFromStream(i, out.frame, &reason))
        out.frame.release();
}

void DeepSkyFrameReader::Work(unsigned i, DeepSkyFrameRead& out) const
{
    // Only a frame that has pixels changes this status. If the stream can't be read concurrently,
    // the frame was already filled by Prepare. A refusal is stored rather than logged, since this
    // may run on a pool thread.
    out.status = DeepSkyFrame::Unreadable;
    if (concurrent && !stream.ReadListFrameConcurrently(i, out.frame, out.refusal))
        out.frame.release();
    if (!out.frame.empty())
        out.status = Calibrate(dark, flat, out.frame);
}

void DeepSkyFrameReader::LogRefusal(const DeepSkyFrameRead& read) const
{
    // Called by the walk after the item is taken, so these lines appear in frame order whatever
    // order the reads finished in.
    if (!read.refusal.isEmpty())
        stream.TextDisplay(read.refusal);
}

bool Rect_MostlyInside(const cv::Rect& outer, const cv::Rect& r)
{
    // Width and height of the overlap; either is zero or negative when the rectangles are apart.
    // For a 10 x 10 box at (95, 0) and an outer 100 x 100 at the origin, the overlap is 5 x 10 =
    // 50, less than 60, so the answer is false. An empty r passes, as 0 >= 0.
    const int w = std::min(outer.x + outer.width, r.x + r.width) - std::max(outer.x, r.x);
    const int h = std::min(outer.y + outer.height, r.y + r.height) - std::max(outer.y, r.y);
    const double area = (w <= 0 || h <= 0) ? 0.0 : double(w) * double(h);
    return area >= 0.6 * double(r.width) * double(r.height);
}

bool DeepSky_Find3Stars(const cv::Mat& image, const std::array<cv::Rect, 3>& rects,
                        std::array<cv::Point2d, 3>& points)
{
    const cv::Rect whole(0, 0, image.cols, image.rows);
    for (std::size_t k = 0; k < 3; ++k) {
        // Clipped first, because taking a region that reaches outside the image makes OpenCV
        // throw.
        const cv::Rect r = rects[k] & whole;
        if (r.area() <= 0)
            return false;
        double fwhm1 = 0.0, fwhm2 = 0.0;
        QVector<QPointF> corners;
        // Stops at the first star that fails; the points after it keep the caller's values.
        if (!Calculate::Star_MeasureInRoi(image(r), r, points[k], fwhm1, fwhm2, corners, 0))
            return false;
    }
    return true;
}

namespace {

// One checked frame of an analysis, read, calibrated and worked on ahead of
// the walk.
struct AnalysedFrame
{
    DeepSkyFrameRead read;
    // Filled by the detection of the global analysis; the three-star analysis leaves this and
    // found at their defaults.
    std::vector<StructTriangle> triangles;
    bool found = false;
};

// The frame loop both analyses share: the reference takes its triangles,
// checked frames are read, calibrated and handed to onPool (any thread, a few
// frames ahead), then to analyse (this thread, in frame order), which tells
// whether the frame counted. Exceptions end the run as reduced.
DeepSkyRun AnalysisWalk(OpenedStream& stream, ListStructImageDS& list, int referenceFrame, const QString& finalLine,
                        const DeepSkyReport& report, unsigned framesInFlight,
                        const std::function<void(AnalysedFrame& frame)>& onPool,
                        const std::function<bool(unsigned i, AnalysedFrame& frame)>& analyse)
{
    const unsigned F = stream.framesCount;
    unsigned i = 0;
    int counted = 0;
    // The frames the walk will take, in its order.
    std::vector<unsigned> positions;
    // Fixed before the walk, because the queue needs to know which frames come next. With 5
    // frames, reference 2 and frame 3 unchecked, the positions are 0, 1, 4, so queue item 2 is
    // frame 4.
    for (unsigned p = 0; p < F && int(p) < list.Size(); ++p)
        if (int(p) != referenceFrame && list.IsChecked(p))
            positions.push_back(p);
    // Sized once and declared before the queue: the pool threads write into these elements, so
    // they must not move, and they must outlive the queue, whose destructor waits for running
    // items. The same holds for the reader.
    std::vector<AnalysedFrame> frames(positions.size());
    DeepSkyFrameReader reader(stream);
    if (framesInFlight == 0) {
        const cv::Mat& current = stream.currentImage;
        // The frame, its calibration and the detection's images.
        framesInFlight = DeepSky_FramesInFlight(4.0 * double(current.total() * current.elemSize()));
    }
    try {
        // The queue lives inside the try block, so a return or an exception ends its work before
        // the frames are destroyed.
        DeepSkyFrameQueue queue(
            positions.size(), framesInFlight,
            [&](std::size_t k) {
                reader.Work(positions[k], frames[k].read);
                // A frame that couldn't be read or calibrated skips the detection; its status is
                // handled later, in frame order.
                if (frames[k].read.status == DeepSkyFrame::Ok && onPool)
                    onPool(frames[k]);
            },
            [&](std::size_t k) { reader.Prepare(positions[k], frames[k].read); });
        std::size_t next = 0;
        for (; i < F; ++i) {
            report.Events();
            if (report.Stop()) {
                report.Log(DeepSky_StoppedLine(int(i) + 1));
                return DeepSkyRun::Stopped;
            }
            // The reference is neither read nor analysed again: it takes its stored triangles and
            // rectangle. The test comes before IsChecked, so this also happens when the reference
            // is unchecked.
            if (int(i) == referenceFrame) {
                const cv::Rect& r = list.referenceRect;
                list.SetFrameAnalysed(list.referenceTriangles,
                                      cv::Rect2f(float(r.x), float(r.y), float(r.width), float(r.height)), i);
                continue;
            }
            if (!list.IsChecked(i))
                continue;
            // The list is read live here while positions was fixed at the start, and
            // report.Events() runs in between. When the two are found out of step, the throw ends
            // the run as reduced instead of storing one frame's triangles under another's index.
            if (next >= positions.size() || positions[next] != i)
                throw std::logic_error("frame list changed during the analysis");
            queue.Take(next);
            // Moved out, so the image goes at the end of this pass and doesn't stay in the vector
            // until the run is over.
            AnalysedFrame frame = std::move(frames[next++]);
            reader.LogRefusal(frame.read);
            if (frame.read.status == DeepSkyFrame::Unreadable) {
                report.Log(QStringLiteral("WARNING_1 :   Read error at position :   %1").arg(i + 1));
                continue;
            }
            // Unlike a read error, which costs one frame, this ends the run: the same dark and
            // flat serve all the frames.
            if (frame.read.status == DeepSkyFrame::CalibrationMismatch) {
                report.Log(QStringLiteral("ERROR :  Analyze reduced :  last processed is  %1").arg(i + 1));
                return DeepSkyRun::CalibrationMismatch;
            }
            if (analyse(i, frame))
                ++counted;
        }
    } catch (const std::exception&) {
        report.Log(QStringLiteral("ERROR :  Analyze reduced :  last processed is  %1").arg(i + 1));
        return DeepSkyRun::Reduced;
    }
    // The added 1 is the reference, which the loop stores without counting.
    report.Log(finalLine.arg(counted + 1).arg(F));
    return DeepSkyRun::Done;
}

cv::Rect2f ToRect2f(const cv::Rect& r)
{
    return cv::Rect2f(float(r.x), float(r.y), float(r.width), float(r.height));
}

} // namespace

DeepSkyRun DeepSky_AnalyzeGlobal(OpenedStream& stream, ListStructImageDS& list, int referenceFrame,
                                 const cv::Rect& R, int wantStars, const DeepSkyReport& report,
                                 unsigned framesInFlight)
{
    const auto detect = [&](AnalysedFrame& f) {
        // One detector per call, because several frames are detected at the same time on different
        // threads.
        ImageObjects detector;
        int stars = 0;
        f.found = detector.DetectStarsAndTriangles(f.read.frame, R, wantStars, f.triangles, stars, 0, 2, 20)
                  && !f.triangles.empty();
        // Only the triangles are needed from here on, so the pixels are freed while the frame
        // still waits for its turn.
        f.read.frame.release();
    };
    return AnalysisWalk(stream, list, referenceFrame, QStringLiteral("OK :   ANALYZE :   valid images   %1 / %2"),
                        report, framesInFlight, detect, [&](unsigned i, AnalysedFrame& f) {
        if (f.found) {
            list.SetFrameAnalysed(f.triangles, ToRect2f(R), i);
            return true;
        }
        report.Log(QStringLiteral("WARNING_2 :   pb triangles at :  %1").arg(i + 1));
        return false;
    });
}

DeepSkyRun DeepSky_Analyze3Stars(OpenedStream& stream, ListStructImageDS& list, int referenceFrame,
                                 const cv::Rect& R, const std::array<cv::Rect, 3>& starSearchRects,
                                 const DeepSkyReport& report,
                                 const std::function<void(const StructTriangle&)>& drawn, unsigned framesInFlight)
{
    // Carried from frame to frame by the callback below, which is why the measuring runs on the
    // walking thread and in order.
    std::array<cv::Rect, 3> search = starSearchRects;
    const cv::Rect2f frameRect = ToRect2f(list.referenceRect);
    // The stars are tracked from frame to frame here; only the reading and
    // the calibration run ahead.
    return AnalysisWalk(stream, list, referenceFrame,
                        QStringLiteral("OK :   ANALYZE 3 STARS :   valid images   %1 / %2"), report, framesInFlight,
                        {}, [&](unsigned i, AnalysedFrame& f) {
        const cv::Mat& frame = f.read.frame;
        std::array<cv::Point2d, 3> p{};
        const bool found = DeepSky_Find3Stars(frame, search, p);
        StructTriangle t;
        t.Build(p[0], p[1], p[2], 50.0, 50.0, true);
        // The search areas follow the stars only when all three were found:
        // one star missed in a frame must not drag its area to the corner.
        if (t.IsValid() && found) {
            std::array<cv::Rect, 3> moved;
            bool inside = true;
            for (std::size_t k = 0; k < 3; ++k) {
                // Centred copies of the original rectangles, so the search areas keep their given
                // size however far the stars drift.
                moved[k] = Calculate::Rect_CenterOnPoint(starSearchRects[k], p[k]);
                // The area test also catches an empty rectangle, which Rect_MostlyInside would
                // accept. A 6 x 6 box (36) passes, a 5 x 7 box (35) does not.
                inside = inside && moved[k].area() > 35 && Rect_MostlyInside(R, moved[k]);
            }
            // Moved even if the frame is then turned down for lying too far outside R, so the next
            // frame is searched around the latest positions.
            search = moved;
            if (inside) {
                list.SetFrameAnalysed({t}, frameRect, i);
                if (drawn)
                    drawn(t);
                return true;
            }
        }
        report.Log(QStringLiteral("WARNING_2 :   pb 3Stars at :  %1").arg(i + 1));
        return false;
    });
}

DeepSkyRun DeepSky_Register(ListStructImageDS& list, cv::Rect2f& canvas, const DeepSkyReport& report)
{
    try {
        // Counted before the loop, since frames without a match are reset in it; the log line
        // below sets this number against the registered ones.
        const int V = list.CountValid();
        const std::vector<StructTriangle> reference = list.referenceTriangles;
        int registered = 0;
        cv::Rect L;
        for (int i = 0; i < list.Size(); ++i) {
            report.Events();
            if (report.Stop()) {
                report.Log(DeepSky_StoppedLine(i + 1));
                return DeepSkyRun::Stopped;
            }
            StructImageDS& r = list.Get(unsigned(i));
            // Frames that no analysis marked as valid have no triangles to match and are passed
            // over.
            if (!r.isValid || !r.isChecked)
                continue;
            double angle = 0.0;
            cv::Point2d shift;
            int pairs = 0;
            const std::vector<StructTriangle> triangles = r.triangles;
            if (!StarMatch_MedianShift(reference, triangles, angle, shift, pairs, 2.5)) {
                // Without a match the frame's entry is reset, so results of an earlier run don't
                // remain in it.
                list.ResetFrame(unsigned(i));
                report.Log(QStringLiteral("Warning :   no Coincidence found at   %1").arg(i + 1));
                continue;
            }
            r.angle = angle;
            r.shift = shift;
            // Rounded to whole pixels, so the int conversions for L further down lose nothing.
            const cv::Rect2f F(std::nearbyint(r.frameRect.x), std::nearbyint(r.frameRect.y),
                               std::nearbyint(r.frameRect.width), std::nearbyint(r.frameRect.height));
            cv::Rect2f C;
            // Shift and angle go in negated: a stored shift of (12, -3) is passed as (-12, 3). On
            // failure the entry already holds the new angle and shift, but its canvas and
            // registered flag stay as they were and it isn't counted.
            if (!Calculate::Rect_ExpandForShiftRotate(F, C, -shift.x, -shift.y, -angle)) {
                report.Log(QStringLiteral("Warning :  DefineRect problem at   %1").arg(i + 1));
                continue;
            }
            ++registered;
            r.isValid = r.isRegistered = r.isChecked = true;
            r.canvasOrigin = cv::Point2d(C.x, C.y);
            r.canvasRect = C;
            // Ends up as the rectangle of the last registered frame, or stays empty if there was
            // none. It is handed to the search for the common canvas and is the canvas itself if
            // that search fails.
            L = cv::Rect(int(F.x), int(F.y), int(F.width), int(F.height));
        }
        report.Log(QStringLiteral("OK :   REGISTER :   input images  %1     Registered  %2    Please wait ...")
                       .arg(V)
                       .arg(registered));
        cv::Rect2f out;
        int count = 0;
        if (list.RectangleEnglobingOfAll_BestFrames(out, L, count, unsigned(list.Size()))) {
            canvas = out;
        } else {
            report.Log(QStringLiteral("Error in ListStructImageDS_RectangleEnglobingOfAll_BestFrames !"));
            canvas = ToRect2f(L);
        }
    } catch (const std::exception&) {
        // Frames registered before the exception keep their entries; canvas may still hold the
        // caller's value.
        report.ErrorBox(QStringLiteral(" in DoRegister() "));
        return DeepSkyRun::Reduced;
    }
    return DeepSkyRun::Done;
}
