/*
 * Follows a target through a run of frames and turns its positions into two displacement series,
 * then into statistics, plot points, spectra and a text table. Drift_Track owns the loop and the
 * moving search area and leaves the image work to a callback that fills the same found box and
 * position as Drift_MatchFrame. The later functions read finished series and keep no state;
 * Drift_FileText gets its spectra through Drift_Spectra.
 */
#include "calculate/Calculate_Drift.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Rect.h"

namespace Calculate {

DriftMatch Drift_MatchFrame(const cv::Mat& frame, const cv::Rect& target, const cv::Rect& searchArea,
                            const cv::Mat& templ, int scaleCode, cv::Rect& found, cv::Point2d& position)
{
    if (!IsRectInMat(target, frame))
        return DriftMatch::EdgeCollision;
    const cv::Rect region = Rect_Intersection(searchArea, Mat_GetRect(frame));
    cv::Point2d p;
    if (region.area() <= 0 || !MatchFrame(frame(region), templ, p, cv::TM_SQDIFF_NORMED, scaleCode))
        return DriftMatch::NoMatch;
    // The match is relative to region, so its corner is added back: region.x 100 and p.x 7.75 give
    // found.x 107 and position.x 107.75. Both outputs are already written when TargetLost is
    // returned.
    found = cv::Rect(int(std::floor(p.x)) + region.x, int(std::floor(p.y)) + region.y, target.width, target.height);
    position = cv::Point2d(region.x + p.x, region.y + p.y);
    if (Rect_IsNearMatBorder(frame, found, 0))
        return DriftMatch::TargetLost;
    return DriftMatch::Found;
}

void Drift_Track(const DriftRunSetup& setup, const DriftAnalyse& analyse, const std::function<bool(unsigned)>& stop,
                 DriftRunResult& result)
{
    result = DriftRunResult();
    cv::Rect search = Rect_Inflate(setup.target, setup.margin, setup.margin);
    bool foundOnce = false;
    // Testing i against frameCount also ends the loop before i could wrap when lastIndex is the
    // largest unsigned value.
    for (unsigned i = setup.firstIndex; i <= setup.lastIndex && i < setup.frameCount; ++i) {
        cv::Rect found;
        cv::Point2d position;
        if (analyse(i, search, found, position)) {
            double dx = position.x - setup.target.x, dy = position.y - setup.target.y;
            // Only the first found frame is forced to zero; its offset is not taken from later
            // ones. With target.x 200, a first match at 200.25 stores 0 and a later one at 203.5
            // stores 3.5.
            if (!foundOnce)
                dx = dy = 0.0;
            foundOnce = true;
            result.x.push_back(dx);
            result.y.push_back(dy);
            search = Rect_Inflate(found, setup.margin, setup.margin);
        } else {
            // A lost frame still adds one entry to each series, so entry k stays frame firstIndex
            // + k.
            result.x.push_back(kDriftLostMark);
            result.y.push_back(kDriftLostMark);
            ++result.failures;
            search = setup.wholeFrame;
        }
        result.lastAnalysed = i;
        if (stop && stop(i)) {
            result.stopped = true;
            break;
        }
    }
}

DriftSummary Drift_Summary(const std::vector<double>& x, const std::vector<double>& y)
{
    DriftSummary s;
    if (x.empty() || y.empty())
        return s;
    const auto [xlo, xhi] = std::minmax_element(x.begin(), x.end());
    const auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
    s.xmin = *xlo;
    s.xmax = *xhi;
    s.ymin = *ylo;
    s.ymax = *yhi;
    if ((s.xmin == kDriftLostMark && s.ymin == kDriftLostMark) || (s.xmax == kDriftLostMark && s.ymax == kDriftLostMark))
        return DriftSummary();
    s.amplitudeX = std::abs(s.xmax - s.xmin);
    s.amplitudeY = std::abs(s.ymax - s.ymin);
    // This is a distance from zero, not a span: x from -3 to 5 and y from -8 to 2 give amplitudes
    // 8 and 10 but reference 8.
    s.reference = std::max({std::abs(s.xmin), std::abs(s.xmax), std::abs(s.ymin), std::abs(s.ymax)});
    return s;
}

double Drift_TwoDecimals(double value)
{
    return std::trunc(value * 100.0) / 100.0;
}

std::vector<cv::Point2d> Drift_PlotPoints(const std::vector<double>& series, double scale)
{
    std::vector<cv::Point2d> points;
    const size_t n = series.size();
    for (size_t k = 0; k < n; ++k) {
        const double x = n > 1 ? double(k) / double(n - 1) * 480.0 : 0.0;
        const cv::Point2d p(x, 60.0 - series[k] * scale);
        // Comparing with the last kept point lets slow movement add up until it shows. For 1025
        // equal values the step is 0.46875, so every third point is kept.
        if (points.empty() || std::abs(p.x - points.back().x) > 1.0 || std::abs(p.y - points.back().y) > 1.0)
            points.push_back(p);
    }
    return points;
}

double Drift_CursorX(unsigned image, unsigned first, size_t count)
{
    if (count < 2)
        return 1.0;
    // An image before the first analysed one wraps to a large number: the right end.
    const double offset = double(uint32_t(image - first));
    return std::clamp(offset / double(count - 1) * 479.0, 1.0, 478.0);
}

namespace {

void DriftSpectrumClean(std::vector<double>& spectrum)
{
    if (spectrum.size() < 2)
        return;
    // The offset in element 0 is left out of the maximum, or a large mean would wipe out the rest:
    // {50, 2, 0.005} has limit 0.01 and becomes {50, 2, 0}.
    const double largest = *std::max_element(spectrum.begin() + 1, spectrum.end());
    for (double& v : spectrum)
        if (v < largest / 200.0)
            v = 0.0;
}

void DriftAppendNumber(QByteArray& line, double value)
{
    if (!line.isEmpty())
        line += "    ";
    // Negative zero equals 0.0, so the test replaces it and no minus sign is printed.
    line += QByteArray::number(value == 0.0 ? 0.0 : value, 'f', 7);
}

}  // namespace

void Drift_Spectra(const std::vector<double>& x, const std::vector<double>& y, std::vector<double>& fx,
                   std::vector<double>& fy)
{
    fy.clear();
    if (Spectrum_1D(std::vector<double>(x), fx) > 0) {
        Spectrum_1D(std::vector<double>(y), fy);
        DriftSpectrumClean(fx);
        DriftSpectrumClean(fy);
    }
}

QByteArray Drift_FileText(const std::vector<double>& x, const std::vector<double>& y, double sampling)
{
    std::vector<double> fx, fy;
    Drift_Spectra(x, y, fx, fy);
    const size_t n = std::min(x.size(), y.size());
    const size_t m = std::min(fx.size(), fy.size());
    const QByteArray crlf("\r\n");
    QByteArray text;
    text += QStringLiteral("Sampling        is         arcSec        %1").arg(sampling).toLatin1() + crlf;
    text += QStringLiteral("FourierPeriod   isFor      samples       %1").arg(n).toLatin1() + crlf;
    text += QByteArray("MoveX          MoveY       FourierX     FourierY") + crlf;
    text += QStringLiteral("Size=%1    Size=%2    Size=%3    Size=%4").arg(n).arg(n).arg(m).arg(m).toLatin1() + crlf;
    text += QByteArray("arcSecX     arcSecY     Offset_first  Offset_first") + crlf;
    text += QByteArray("------        ------       ------       ------") + crlf;
    for (size_t j = 0; j < n; ++j) {
        QByteArray line;
        DriftAppendNumber(line, x[j] * sampling);
        DriftAppendNumber(line, y[j] * sampling);
        // A spectrum has about half as many values as its series: 8 frames give 5, so rows 5 to 7
        // hold only the two drift columns.
        if (j < m) {
            DriftAppendNumber(line, fx[j]);
            DriftAppendNumber(line, fy[j]);
        }
        text += line + crlf;
    }
    return text;
}

}  // namespace Calculate
