/*
 * Builds point-spread and blur kernels as images: rescaled copies of a fixed model table, drawn
 * lines and Gaussians. Model PSFs pass through PSF_ScaleRings, which reweights the rings for a
 * central obstruction, and are then resized to the wanted side. Kernel images from elsewhere are
 * first brought to 16-bit grey without background and then normalised to unit sum or to a 0..1
 * range. Failure shows as an empty image, a false result or an untouched output, so callers must
 * check before filtering. The functions keep no state, but the model table is shared and must not
 * be written.
 */
#include "calculate/Calculate_Psf.h"

#include "calculate/Calculate_PsfModelTable.h"
#include "calculate/Calculate_Statistics.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

double RingFactor(int obstruction)
{
    // Between the two fixed ends only the listed values have a factor of their own; 12, for
    // example, gives 1.0 and leaves the rings as they are.
    if (obstruction <= 9)
        return 0.71;
    if (obstruction > 60)
        return 5.6;
    switch (obstruction) {
    case 10: return 0.86;
    case 15: return 1.0;
    case 20: return 1.24;
    case 25: return 1.57;
    case 30: return 1.93;
    case 35: return 2.32;
    case 40: return 2.88;
    case 45: return 3.35;
    case 50: return 3.93;
    case 60: return 4.65;
    default: return 1.0;
    }
}

// The built-in model without a copy; only for reading.
cv::Mat ModelView()
{
    // The Mat constructor takes a non-const pointer, hence the cast. Writing through this view
    // would change the table for later calls, which is why PSF_ModelMat clones it.
    return cv::Mat(PsfModelSide, PsfModelSide, CV_16UC1, const_cast<std::uint16_t*>(PsfModelTable));
}

} // namespace

cv::Mat PSF_ModelMat()
{
    return ModelView().clone();
}

cv::Mat NegativeImage(const cv::Mat& image)
{
    if (image.empty())
        return cv::Mat();
    cv::Mat out;
    cv::subtract(cv::Scalar::all(Mat_FullScale(image)), image, out);
    return out;
}

cv::Mat PSF_ScaleRings(const cv::Mat& model, int obstruction)
{
    if (model.type() != CV_16UC1 || model.rows != PsfModelSide || model.cols != PsfModelSide)
        return cv::Mat();
    const double factor = RingFactor(obstruction);
    const cv::Point centre(static_cast<int>(model.cols * 0.5), static_cast<int>(model.rows * 0.5));
    // For the 120-pixel model 120 / 3.7 = 32.4 is cut to 32, around the centre (60, 60).
    const int radius = static_cast<int>(std::min(model.rows, model.cols) / 3.7);

    cv::Mat disc = cv::Mat::zeros(model.size(), CV_8UC1);
    cv::circle(disc, centre, radius, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    const cv::Mat outer = NegativeImage(disc);

    // The order matters: the outer part is scaled while the disc is still zero, and the disc is
    // copied in afterwards, so the core keeps its model values. convertTo saturates, so 20000 x
    // 5.6 becomes 65535 instead of wrapping.
    cv::Mat result = cv::Mat::zeros(model.size(), CV_16UC1);
    model.copyTo(result, outer);
    result.convertTo(result, CV_16U, factor);
    model.copyTo(result, disc);
    return result;
}

cv::Mat PSF_FromModel(cv::Mat& out, int radius, int obstruction)
{
    const cv::Mat scaled = PSF_ScaleRings(ModelView(), obstruction);
    // The odd side keeps a single centre pixel: radius 10 gives 21, and 29 with the frame. The
    // radius must not be negative, as the resize needs a positive side.
    const int side = static_cast<int>(radius * 2.0) + 1;
    cv::Mat small;
    cv::resize(scaled, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    cv::copyMakeBorder(small, out, 4, 4, 4, 4, cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

void PSF_AiryCreate(const cv::Mat& model, cv::Mat& out, int obstruction, double wavelength,
                    double diameter, double sampling)
{
    // The angle 1.22 x wavelength / diameter goes from radians to arc seconds, then to pixels, and
    // is stretched by model.rows / 42. For 550e-9 m, 0.2 m and 0.1 arc seconds per pixel that is
    // 6.92 pixels, then 19.8 with 120 rows; it rounds to 20 and drops to the odd 19.
    const double s = wavelength * 1.22 / diameter * 3600 * 57.29577951308232 / sampling / 42 * model.rows;
    if (s >= 3.0) {
        int n = static_cast<int>(std::round(s));
        if (n % 2 == 0)
            n -= 1;
        // An s of 4.4 rounds to 4, drops to 3 and takes the fallback, so 5 is the smallest resized
        // side. A model that PSF_ScaleRings rejects ends there too.
        if (n > 3) {
            const cv::Mat scaled = PSF_ScaleRings(model, obstruction);
            if (!scaled.empty()) {
                cv::resize(scaled, out, cv::Size(n, n), 0, 0, cv::INTER_LINEAR);
                return;
            }
        }
    }
    out = cv::Mat::zeros(3, 3, CV_16UC1);
    out.at<std::uint16_t>(1, 1) = 65000;
}

cv::Mat Kernel_NormalizeToFloat(const cv::Mat& kernel)
{
    if (kernel.empty())
        return cv::Mat();
    cv::Mat f;
    // The factor 1/65535 cancels in the division by the sum: samples 1, 2, 1 end as 0.25, 0.5,
    // 0.25.
    kernel.convertTo(f, CV_MAKETYPE(CV_32F, kernel.channels()), 1.0 / 65535.0);
    const double sum = cv::sum(f)[0];
    // A zero-sum kernel has no unit-sum form; dividing would fill it with inf/NaN.
    if (sum == 0.0 || !std::isfinite(sum))
        return cv::Mat();
    f /= sum;
    return f;
}

cv::Mat Kernel_MinMaxToFloat(const cv::Mat& kernel)
{
    if (kernel.empty() || kernel.channels() != 1)
        return cv::Mat();
    double lowest = 0.0, highest = 0.0;
    cv::minMaxLoc(kernel, &lowest, &highest);
    if (highest <= lowest)
        return cv::Mat();
    cv::Mat f;
    // This is (v - lowest) / (highest - lowest); in a range of 100..300 a sample of 200 becomes
    // 0.5.
    kernel.convertTo(f, CV_32F, 1.0 / (highest - lowest), -lowest / (highest - lowest));
    return f;
}

bool Kernel_ToGrey16WithoutBackground(const cv::Mat& kernel, cv::Mat& out, double& background)
{
    background = 0.0;
    if (kernel.empty() || (kernel.channels() != 1 && kernel.channels() != 3 && kernel.channels() != 4))
        return false;
    cv::Mat grey;
    if (kernel.channels() == 1)
        grey = kernel;
    else
        cv::cvtColor(kernel, grey, kernel.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    cv::Mat grey16;
    // The factor 257 maps 255 exactly to 65535. Both conversions fill a new buffer, so the
    // in-place subtraction below does not reach the caller's kernel.
    if (grey.depth() == CV_8U)
        grey.convertTo(grey16, CV_16U, 257.0);
    else
        grey.convertTo(grey16, CV_16U);
    double level = 0.0;
    if (!BackgroundLevel_Mono(grey16, level, false))
        level = 0.0;
    // The saturating subtraction leaves the samples below the level at 0.
    cv::subtract(grey16, cv::Scalar(level), grey16);
    background = level;
    out = grey16;
    return true;
}

int PSF_DeconvolutionRadius(double psfSize)
{
    return int(5.0 * psfSize);
}

cv::Mat PSF_DeconvolutionModel(double psfSize)
{
    cv::Mat model;
    return PSF_FromModel(model, PSF_DeconvolutionRadius(psfSize), 30);
}

bool PSF_KernelWithoutBackground(const cv::Mat& psf, cv::Mat& kernel, cv::Mat (*normalise)(const cv::Mat& levels16))
{
    cv::Mat grey16;
    double background = 0.0;
    if (!Kernel_ToGrey16WithoutBackground(psf, grey16, background) || cv::countNonZero(grey16) == 0)
        return false;
    // Kernel_NormalizeToFloat and Kernel_MinMaxToFloat both fit here, as they report failure by an
    // empty image.
    const cv::Mat normalised = normalise(grey16);
    if (normalised.empty())
        return false;
    kernel = normalised;
    return true;
}

cv::Mat KernelLine_Image16(int length, double angle)
{
    const cv::Mat line = KernelLine_Create(length, angle, 65535.0);
    if (line.empty())
        return cv::Mat();
    cv::Mat line16, framed, blurred;
    line.convertTo(line16, CV_16U);
    cv::copyMakeBorder(line16, framed, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::GaussianBlur(framed, blurred, cv::Size(0, 0), 0.7, 0.7, cv::BORDER_CONSTANT);
    // The blur lowers the peak, so the line is stretched back to the full 16-bit range.
    cv::normalize(blurred, blurred, 0, 65535, cv::NORM_MINMAX);
    return blurred;
}

cv::Mat KernelLine_Create(int length, double angle, double maxValue)
{
    const int n = (length % 2 != 0) ? length + 2 : length + 3;
    cv::Mat kernel = cv::Mat::zeros(n, n, CV_32FC1);
    // An ellipse with one zero half-axis is a line. It starts out vertical, so 90 - angle makes
    // angle 0 horizontal. Lengths 4 and 5 both give a half-axis of 2 and a side of 7.
    cv::ellipse(kernel, cv::Point(n / 2, n / 2), cv::Size(0, static_cast<int>(length * 0.5)), 90.0 - angle, 0, 360,
                cv::Scalar(255), cv::FILLED, cv::LINE_8);
    if (maxValue != 0.0)
        cv::normalize(kernel, kernel, 0, maxValue, cv::NORM_MINMAX);
    return kernel;
}

void KernelLine_CreateSumOne(cv::Mat& out, cv::Size size, int length, double angle)
{
    cv::Mat kernel = cv::Mat::zeros(size, CV_32FC1);
    if (kernel.empty())
        return;
    cv::ellipse(kernel, cv::Point(size.width / 2, size.height / 2), cv::Size(0, cvRound(length * 0.5)), 90.0 - angle, 0,
                360, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    // The sum is taken from the pixels really drawn, so a line cut off by the image edge still
    // ends with sum 1.
    const double sum = cv::sum(kernel)[0];
    if (sum == 0.0)
        return;
    out = kernel / sum;
}

cv::Mat KernelGaussian_Create(int width, int height, double sigmaY, double sigmaX, double maxValue)
{
    if (width <= 0 || height <= 0 || width % 2 == 0 || height % 2 == 0)
        return cv::Mat();
    const cv::Mat column = cv::getGaussianKernel(height, sigmaY, CV_32F);
    const cv::Mat row = cv::getGaussianKernel(width, sigmaX, CV_32F);
    // Both vectors sum to 1, so their outer product does too.
    cv::Mat kernel = column * row.t();
    if (maxValue != 0.0)
        cv::normalize(kernel, kernel, 0, maxValue, cv::NORM_MINMAX);
    // Padding comes after the stretch; earlier, its zeros would become the minimum and change the
    // scaling. Odd sides differ by an even number, so 9 x 5 gets exactly 2 rows above and below.
    const int side = std::max(width, height);
    const int padRows = (side - height) / 2;
    const int padCols = (side - width) / 2;
    cv::copyMakeBorder(kernel, kernel, padRows, padRows, padCols, padCols, cv::BORDER_CONSTANT, cv::Scalar(0));
    return kernel;
}

} // namespace Calculate
