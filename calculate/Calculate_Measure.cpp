/*
 * Plain arithmetic without shared state, so the functions can be called in any order.
 * LineMeasure_Compute cuts its numbers with Truncate_Decimals and folds its angle with
 * Angle_FoldToHorizontal. StarTest_Magnitude uses the same cut.
 */
#include "calculate/Calculate_Measure.h"

#include <cmath>

namespace Calculate {

double Truncate_Decimals(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::trunc(value * scale) / scale;
}

double Angle_FoldToHorizontal(double degrees)
{
    // Neighbouring ranges share their end values, where both formulas agree: 270 gives 90 either
    // way.
    if (degrees >= 180 && degrees <= 270)
        return degrees - 180;
    if (degrees >= 90 && degrees <= 180)
        return 180 - degrees;
    if (degrees >= 270 && degrees <= 360)
        return 360 - degrees;
    return degrees;
}

bool LineMeasure_Compute(const QLineF& line, double sampling, double scalePercent, bool known,
                         double apparentSize, LineMeasure& out)
{
    const double length = line.length();
    const double s = scalePercent / 100.0;
    // Comes before any write to out, and keeps zero out of both divisors below.
    if (length < 0.5 || s <= 0)
        return false;
    out.length = length;
    out.dx = Truncate_Decimals(std::abs(line.dx()), 1);
    out.dy = Truncate_Decimals(std::abs(line.dy()), 1);
    if (known) {
        out.apparentSize = apparentSize;
        out.sampling = apparentSize / length * s;
    } else {
        out.sampling = sampling;
        // Inverse of the branch above: 0.5 x 200 pixels at 200 percent gives 50, and 50 / 200 x 2
        // gives 0.5.
        out.apparentSize = sampling * length / s;
    }
    out.angle = Angle_FoldToHorizontal(Truncate_Decimals(std::abs(line.angle()), 2));
    return true;
}

void Graph_PointPosition(double count, double width, double min, double max, double height, double index,
                         double value, double& x, double& y, bool inverted)
{
    if (count > 1 && std::abs(max - min) >= 1e-6) {
        x = width * index / (count - 1);
        y = inverted ? (1 - (value - min) / (max - min)) * height : (value - min) * height / (max - min);
        return;
    }
    x = width / 2;
    y = height / 2;
}

int StarTest_SaturationShown(double percent)
{
    const int p = int(std::trunc(percent));
    // 78 gives 99, 79 gives 100.6 cut to 100, and from 80 on the cap applies.
    const int shown = int(std::trunc(p / 0.785));
    return shown > 100 ? 100 : shown;
}

double StarTest_Magnitude(double m0, double signal, double i0)
{
    const double ln2512 = 0.9210792486059522;
    // With m0 10 and signal 100 times i0: 5.0002, cut to 5.000, then 4.8.
    return Truncate_Decimals(m0 - std::log(signal / i0) / ln2512, 3) - 0.2;
}

} // namespace Calculate
