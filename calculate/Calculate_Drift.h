#pragma once
#include <QByteArray>
#include <opencv2/core.hpp>
#include <functional>
#include <vector>

// Tracking a target from frame to frame, and the drift series it gives:
// one horizontal and one vertical displacement (pixels) per analysed frame.
namespace Calculate {

// The value both series hold for a frame in which the target was not found.
constexpr double kDriftLostMark = 0.002;

enum class DriftMatch { Found, EdgeCollision, NoMatch, TargetLost };

// Finds templ (the target's pixels, drawn at target) in frame within
// searchArea cut to the frame, by normalised squared difference with the
// MatchFrame scale code (MATCH_SCALE_NONE: whole pixels, MATCH_SCALE_4:
// quarter pixels). Found: found is the whole-pixel box of the match and
// position its sub-pixel top-left corner, in frame pixels. EdgeCollision: the
// target rectangle does not lie in the frame; TargetLost: the match reaches
// outside the frame.
DriftMatch Drift_MatchFrame(const cv::Mat& frame, const cv::Rect& target, const cv::Rect& searchArea,
                            const cv::Mat& templ, int scaleCode, cv::Rect& found, cv::Point2d& position);

struct DriftRunSetup {
    cv::Rect target;          // where the target was drawn
    int margin = 0;           // the search area is the last found box grown by it
    cv::Rect wholeFrame;      // searched after a lost frame
    unsigned firstIndex = 0;  // 0-based, inclusive
    unsigned lastIndex = 0;   // 0-based, inclusive
    unsigned frameCount = 0;  // the stream's frames
};

struct DriftRunResult {
    std::vector<double> x, y;
    unsigned failures = 0;
    unsigned lastAnalysed = 0;  // 0-based index of the last frame analysed
    bool stopped = false;
};

// One frame: analyse(i, searchArea, found, position) returns true when the
// target was found. After each stored frame, stop(i) returns true to end the
// run there. The first found frame counts as (0, 0); later ones are their
// position minus the target's; a lost frame holds kDriftLostMark in both
// series and the next frame is searched in the whole frame.
using DriftAnalyse = std::function<bool(unsigned, const cv::Rect&, cv::Rect&, cv::Point2d&)>;
void Drift_Track(const DriftRunSetup& setup, const DriftAnalyse& analyse, const std::function<bool(unsigned)>& stop,
                 DriftRunResult& result);

struct DriftSummary {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double amplitudeX = 0, amplitudeY = 0;
    double reference = 0;  // the largest absolute extreme: the plots' full scale
};
// Extremes and amplitudes; all 0 when every frame was lost.
DriftSummary Drift_Summary(const std::vector<double>& x, const std::vector<double>& y);

// value x 100 truncated toward zero, / 100.
double Drift_TwoDecimals(double value);

// The plot of one series in a 480 x 120 scene, zero on y = 60, value x scale
// upwards: the first point, then those more than 1 unit from the last kept one.
std::vector<cv::Point2d> Drift_PlotPoints(const std::vector<double>& series, double scale);
// The cursor's x in the plot for image (1-based) of a run starting at first
// with count values: 1 to 478.
double Drift_CursorX(unsigned image, unsigned first, size_t count);

// |DFT| / N of each series (N / 2 + 1 values; none for N below 3); each
// spectrum cleared below 1/200 of its largest amplitude beyond the offset.
void Drift_Spectra(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& fx,
                   std::vector<double>& fy);
// The drift text file: a six-line header, then per frame the drift in arc
// seconds (sampling arc seconds per pixel) and, while there are, the two
// spectra; CR LF line ends, C-locale numbers with 7 decimals.
QByteArray Drift_FileText(const std::vector<double>& x, const std::vector<double>& y, double sampling);

}  // namespace Calculate
