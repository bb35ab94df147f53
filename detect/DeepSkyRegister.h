#pragma once
#include <opencv2/core.hpp>
#include <array>
#include <functional>

#include "calculate/StructTriangle.h"
#include "detect/DeepSkyReport.h"

class OpenedStream;
class ListStructImageDS;

// The analysis and the registration of a deep-sky run: every checked frame
// of the loaded stream is read, calibrated with the stream's dark and flat,
// and described by star triangles; registration matches them with the
// reference's and stores each frame's shift, rotation and canvas rectangle.
// Called on the GUI thread; the frames' reading, calibration and star
// detection run on the thread pool a few frames ahead (framesInFlight; 0 as
// many as the pool and memory allow, 1 one frame at a time on the calling
// thread), and their results are taken in frame order, so the records and the
// log come out the same either way.

// One star the user validated for the three-star alignment.
struct StructSelectedStar
{
    double x = 0.0;        // centre, image pixels (0.1 pixel)
    double y = 0.0;
    double fwhm1 = 0.0;    // along the sides of the star's minimum-area rectangle
    double fwhm2 = 0.0;
    cv::Rect starBox;      // the box the user drew
    int searchMargin = 0;  // tracking shift when the star was validated
    cv::Rect searchRect;   // where the analysis looks for the star; zero when unset

    bool IsSet() const { return x != 0.0 && y != 0.0; }
    // searchRect = starBox grown by searchMargin on every side, centred on the
    // star; zero for an empty box or a grown box under 5 pixels a side.
    void SetSearchRect();
};

// How one step ended: it went through every frame, the user stopped it, it
// ended early after its "ERROR" line or box (an exception), or the stream's
// dark or flat no longer fits the frames (after its "ERROR" line; nothing
// should be stacked then).
enum class DeepSkyRun { Done, Stopped, Reduced, CalibrationMismatch };

// The frame at stream position i calibrated: the dark subtracted, then the
// flat divided, when the stream holds them.
enum class DeepSkyFrame { Ok, Unreadable, CalibrationMismatch };
DeepSkyFrame DeepSky_ReadCalibratedFrame(OpenedStream& stream, unsigned i, cv::Mat& frame);

// One frame read and calibrated in the steps of a DeepSkyFrameQueue.
struct DeepSkyFrameRead
{
    cv::Mat frame;
    DeepSkyFrame status = DeepSkyFrame::Unreadable;
    QString refusal;  // the line the reader writes for a refused file
};

// Reads and calibrates a run's frames in a queue's steps: a list's files on
// the pool, several at once; a video's frames on the caller's thread, in
// order. The stream's dark and flat are taken when it is made.
class DeepSkyFrameReader
{
public:
    explicit DeepSkyFrameReader(OpenedStream& stream);
    // The queue's prepare step (caller's thread): reads a video's frame.
    void Prepare(unsigned i, DeepSkyFrameRead& out);
    // The queue's work step (any thread): reads a list's file, calibrates.
    void Work(unsigned i, DeepSkyFrameRead& out) const;
    // When the frame is taken (caller's thread): the reader's line for a
    // refused file, where a direct read would have written it.
    void LogRefusal(const DeepSkyFrameRead& read) const;

private:
    OpenedStream& stream;
    bool concurrent;
    cv::Mat dark;
    cv::Mat flat;
};

// True when the overlap of the two rectangles covers at least 60 % of r.
bool Rect_MostlyInside(const cv::Rect& outer, const cv::Rect& r);

// Measures the star of each search rectangle, each clipped to the image;
// stops at the first star not found (a rectangle wholly outside the image
// finds none). Points of stars not measured are left as they are.
bool DeepSky_Find3Stars(const cv::Mat& image, const std::array<cv::Rect, 3>& rects,
                        std::array<cv::Point2d, 3>& points);

// The global analysis: stars detected anew in every checked frame inside R
// (wantStars kept), their triangles stored; the reference frame takes the
// reference's triangles. Writes the warnings per frame and the final count.
DeepSkyRun DeepSky_AnalyzeGlobal(OpenedStream& stream, ListStructImageDS& list, int referenceFrame,
                                 const cv::Rect& R, int wantStars, const DeepSkyReport& report,
                                 unsigned framesInFlight = 0);

// The three-star analysis: the stars are tracked from frame to frame in
// their search rectangles (starSearchRects, moved onto the stars found after
// each frame where all three were found); each frame gets the one triangle of
// the three centres. drawn receives the triangle of each frame analysed.
DeepSkyRun DeepSky_Analyze3Stars(OpenedStream& stream, ListStructImageDS& list, int referenceFrame,
                                 const cv::Rect& R, const std::array<cv::Rect, 3>& starSearchRects,
                                 const DeepSkyReport& report,
                                 const std::function<void(const StructTriangle&)>& drawn = {},
                                 unsigned framesInFlight = 0);

// Registration of every valid and checked record on the reference triangles
// (tolerance 2.5 pixels); canvas = the union of the registered frames'
// canvas rectangles. The caller has checked that a reference and at least
// two fully flagged records exist. Reduced after the box " in DoRegister() ".
DeepSkyRun DeepSky_Register(ListStructImageDS& list, cv::Rect2f& canvas, const DeepSkyReport& report);
