/*
 * Links pixel size, focal length, aperture and resolution through closed formulas without shared
 * state. Sampling and focal length are inverses of each other, as are resolution and diameter, so
 * a changed constant must stay the same in both directions.
 */
#include "calculate/Calculate_Optics.h"

#include <algorithm>
#include <cmath>

namespace Calculate {

namespace {
constexpr double kArcSecPerMicrometreMm = 206.0;
}  // namespace

double Optics_Sampling(double pixelSize, double focalLength)
{
    return kArcSecPerMicrometreMm * pixelSize / focalLength;
}

double Optics_FocalForSampling(double pixelSize, double sampling)
{
    // 3.75 micrometres at 0.5 arc seconds per pixel give 1545 mm.
    return pixelSize * kArcSecPerMicrometreMm / sampling;
}

double Optics_Resolution(double diameter, double wavelength)
{
    return (122.0 / diameter) * wavelength / 550.0;
}

double Optics_DiameterForResolution(double resolution, double wavelength)
{
    return (122.0 / resolution) * wavelength / 550.0;
}

double Optics_FocalRatioForSeeing(double pixelSize, OpticsSeeing seeing)
{
    switch (seeing) {
    case OpticsSeeing::Good:
        return 5.0 * pixelSize;
    case OpticsSeeing::Medium:
        return 4.0 * pixelSize;
    case OpticsSeeing::Nyquist:
        break;
    }
    return 3.38 * pixelSize;
}

QString Optics_FieldText(double pixelSize, double focalLength, int pixelsWidth, int pixelsHeight)
{
    // In this order, so that the figures match the ones users wrote down.
    const double pixelAngle = pixelSize * kArcSecPerMicrometreMm / focalLength;
    const double width = pixelAngle * pixelsWidth;
    const double height = pixelAngle * pixelsHeight;
    // The larger side picks the unit for both. A pixel angle of 1 with 4000 x 3000 pixels gives
    // 4000 arc seconds, so the text shows 1 deg 6' by 0 deg 50'.
    const double largest = std::trunc(std::max(width, height));
    auto whole = [](double v) { return qint64(std::trunc(v)); };
    if (largest < 60.0)
        return QStringLiteral("%1    x    %2  :  arcSec").arg(width).arg(height);
    if (largest < 3600.0) {
        // Parts are cut, not rounded, so 119.9 arc seconds show as 1' 59'' and not as 1' 60''.
        const qint64 wm = whole(width / 60.0), hm = whole(height / 60.0);
        return QStringLiteral("%1' %2''    x    %3' %4'' ")
            .arg(wm)
            .arg(whole(width - 60.0 * double(wm)))
            .arg(hm)
            .arg(whole(height - 60.0 * double(hm)));
    }
    const qint64 wd = whole(width / 3600.0), hd = whole(height / 3600.0);
    return QStringLiteral("%1 deg %2'    x    %3 deg %4' ")
        .arg(wd)
        .arg(whole((width - 3600.0 * double(wd)) / 60.0))
        .arg(hd)
        .arg(whole((height - 3600.0 * double(hd)) / 60.0));
}

}  // namespace Calculate
