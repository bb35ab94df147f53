#pragma once
#include <QLineF>
#include <opencv2/core.hpp>

// Small measures behind the measurement panels: truncated numbers, the
// line measure of the angle and distance panel, the graph points of the
// intensity profile and the star test's shown values.
namespace Calculate {

// value cut (not rounded) to decimals places: the integer part of
// value x 10^decimals, divided back. decimals 0 gives the integer part.
double Truncate_Decimals(double value, int decimals);

// An angle in degrees (0 to 360, counter-clockwise on screen) folded to the
// angle between the line and the horizontal, 0 to 90.
double Angle_FoldToHorizontal(double degrees);

// What a drawn line measures. sampling in arcseconds per pixel, scale in
// percent (100 = the image as taken). With known true, the sampling is
// computed from apparentSize; otherwise the apparent size from sampling.
// DX, DY truncated to one decimal, the angle to two before folding.
struct LineMeasure {
    double apparentSize = 0;  // arcseconds
    double sampling = 0;      // arcseconds per pixel
    double dy = 0;
    double dx = 0;
    double length = 0;
    double angle = 0;  // degrees, 0 to 90
};
// False (result untouched) for a line under 0.5 pixel or a scale of 0.
bool LineMeasure_Compute(const QLineF& line, double sampling, double scalePercent, bool known,
                         double apparentSize, LineMeasure& out);

// The graph point of sample index (of count) with value between min and
// max, in a plot of width x height: y from the top when inverted. A count
// under 2 or a range under 1e-6 gives the plot's centre.
void Graph_PointPosition(double count, double width, double min, double max, double height, double index,
                         double value, double& x, double& y, bool inverted);

// The saturation shown for percent saturated pixels of a star's box: the
// integer percent over 0.785 (a disc's share of its square), at most 100.
int StarTest_SaturationShown(double percent);

// Magnitude of a net signal from a reference (magnitude m0 at intensity
// i0): cut to three decimals, then 0.2 less. Only for signal and i0 > 0.
double StarTest_Magnitude(double m0, double signal, double i0);

} // namespace Calculate
