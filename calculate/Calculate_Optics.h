#pragma once
#include <QString>

// Optical set-up figures of the calculators. Lengths in mm, pixel sizes in
// micrometres, wavelengths in nm, angles in arc seconds; an arc second is
// taken as 206 x micrometres / mm, as the calculators have always shown.
namespace Calculate {

// Arc seconds seen by one pixel of pixelSize micrometres at focal length mm.
// focalLength must be above 0.
double Optics_Sampling(double pixelSize, double focalLength);
// Focal length (mm) giving sampling arc seconds per pixel; sampling above 0.
double Optics_FocalForSampling(double pixelSize, double sampling);
// Resolving power (arc seconds) of an aperture of diameter mm at wavelength
// nm: 1.22" for 100 mm at 550 nm. diameter above 0.
double Optics_Resolution(double diameter, double wavelength);
// Aperture (mm) resolving resolution arc seconds at wavelength nm; resolution above 0.
double Optics_DiameterForResolution(double resolution, double wavelength);
// Focal ratio for high-resolution imaging: 5 x pixel size for good seeing,
// 4 x for medium seeing, 3.38 x (Nyquist) otherwise.
enum class OpticsSeeing { Nyquist, Good, Medium };
double Optics_FocalRatioForSeeing(double pixelSize, OpticsSeeing seeing);
// The camera's field as one line: arc seconds below 1', minutes and seconds
// below 1 degree, else degrees and minutes (the larger side decides); the
// width first. focalLength above 0.
QString Optics_FieldText(double pixelSize, double focalLength, int pixelsWidth, int pixelsHeight);

}  // namespace Calculate
