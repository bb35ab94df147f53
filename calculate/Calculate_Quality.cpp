/*
 * Measures how sharp, how contrasty or how similar frames are, with small blur, sharpening and
 * percentage helpers beside that. FrameQuality ties the main measures together: its algorithm code
 * picks PSNR against a reference, DCT sharpness or both, and one level sets both the blur size and
 * the DCT block fraction. PSNR rests on MSE, and both DCT functions pad their input through
 * ExtendForDct. Several functions answer unusable input with a marker such as -1, 0, 1e8 or 1e12,
 * which callers must tell apart from a measurement. Nothing is kept between calls, but
 * FrameQuality can blur the caller's frame in place.
 */
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Channels.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

void QualityPrefilter_Blur(const cv::Mat& source, cv::Mat& out, int code)
{
    // Code 2 and unlisted codes keep this 5 x 5 box.
    int size = 5;
    switch (code) {
    case 0:
        source.copyTo(out);
        return;
    case 1: size = 3; break;
    case 3: size = 7; break;
    case 4: size = 9; break;
    default: break;
    }
    cv::blur(source, out, cv::Size(size, size));
}

double MSE(const cv::Mat& a, const cv::Mat& b)
{
    // Larger than a real result can be, since 16-bit images reach at most 65535 squared, about
    // 4.3e9.
    constexpr double invalid = 1e12;
    if (a.empty() || b.empty() || a.size() != b.size() || a.type() != b.type())
        return invalid;
    cv::Mat fa, fb;
    // Squared 8-bit differences reach 65025 and fit an int; squared 16-bit ones can exceed the
    // 32-bit range, so those go through float.
    if (a.type() == CV_8UC1) {
        a.convertTo(fa, CV_32S);
        b.convertTo(fb, CV_32S);
    } else if (a.type() == CV_16UC1) {
        a.convertTo(fa, CV_32F);
        b.convertTo(fb, CV_32F);
    } else {
        return invalid;
    }
    cv::Mat diff;
    cv::absdiff(fa, fb, diff);
    cv::multiply(diff, diff, diff);
    return cv::mean(diff)[0];
}

double PSNR(const cv::Mat& a, const cv::Mat& b)
{
    double full;
    if (a.type() == CV_8UC1)
        full = 255.0;
    else if (a.type() == CV_16UC1)
        full = 65535.0;
    else
        return 0.0;
    const double m = MSE(a, b);
    // The floor of 1e-7 keeps identical images finite, at about 118 dB for 8 bits. The 1e12 that
    // MSE returns for a mismatched pair makes the logarithm negative, so such pairs end as 0.
    const double psnr = 10.0 * std::log10(full * full / std::max(m, 1e-7));
    return psnr < 0 ? 0.0 : psnr;
}

namespace {

double DctFactor(int index)
{
    switch (static_cast<unsigned>(index)) {
    case 0: return 0.75;
    case 1: return 0.7;
    case 2: return 0.65;
    case 3: return 0.55;
    case 4: return 0.45;
    default: return 0.7;
    }
}

// cv::dct wants even sizes; large frames go to sizes the transform favours.
void ExtendForDct(cv::Mat& f)
{
    int bottom = 0, right = 0;
    if (f.rows > 100 || f.cols > 100) {
        // Doubling the optimal size of the half length keeps the result even: 101 rows give 51,
        // then 54, then 108, so 7 rows are added. Repeating the edge pixels avoids an artificial
        // step that would add false detail to the transform.
        bottom = 2 * cv::getOptimalDFTSize((f.rows + 1) / 2) - f.rows;
        right = 2 * cv::getOptimalDFTSize((f.cols + 1) / 2) - f.cols;
    } else {
        right = f.cols % 2;
        bottom = f.rows % 2;
    }
    if (bottom > 0 || right > 0)
        cv::copyMakeBorder(f, f, 0, bottom, 0, right, cv::BORDER_REPLICATE);
}

} // namespace

void DctSharpness(const cv::Mat& frame, double& valueOut, int factorIndex, bool halve)
{
    valueOut = 0;
    if (frame.empty() || frame.channels() != 1)
        return;
    cv::Mat f;
    if (halve) {
        // A side of 1 pixel would halve to nothing.
        if (frame.rows < 2 || frame.cols < 2)
            return;
        cv::Mat half;
        cv::resize(frame, half, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
        half.convertTo(f, CV_32F);
    } else {
        frame.convertTo(f, CV_32F);
    }
    ExtendForDct(f);
    cv::Mat coefficients;
    cv::dct(f, coefficients);
    const double factor = DctFactor(factorIndex);
    // The low frequencies sit at the top left, so this keeps that corner and drops the finest
    // detail; index 0 keeps 75 of 100 columns.
    const int cols = std::min(coefficients.cols, static_cast<int>(coefficients.cols * factor));
    const int rows = std::min(coefficients.rows, static_cast<int>(coefficients.rows * factor));
    if (cols <= 0 || rows <= 0)
        return;
    cv::Mat block = coefficients(cv::Rect(0, 0, cols, rows));
    // The block is a view into the coefficients. Clearing its first 2 x 2 removes the mean
    // brightness and the broadest gradients, which would otherwise outweigh the detail; the
    // cleared cells still count in the mean.
    if (cols > 2 && rows > 2)
        block(cv::Rect(0, 0, 2, 2)).setTo(0);
    valueOut = 10.0 * cv::mean(cv::abs(block))[0];
}

void FrameQuality(cv::Mat& frame, const cv::Mat& reference, int algorithm, double& q1, double& q2, int level)
{
    // A value of -1 marks a measure that the chosen algorithm does not compute.
    q1 = -1;
    q2 = -1;
    switch (algorithm) {
    case 0:
        QualityPrefilter_Blur(frame, frame, level);
        q1 = PSNR(reference, frame);
        break;
    case 1:
    case 3:
        // Sharpness must be taken before the blur, which overwrites the frame. The reference is
        // compared as it is given, without a blur here.
        DctSharpness(frame, q1, level, true);
        QualityPrefilter_Blur(frame, frame, level);
        q2 = PSNR(reference, frame);
        break;
    case 2:
        // Same two measures as codes 1 and 3, with the outputs swapped.
        DctSharpness(frame, q2, level, true);
        QualityPrefilter_Blur(frame, frame, level);
        q1 = PSNR(reference, frame);
        break;
    case 4:
        DctSharpness(frame, q1, level, true);
        break;
    default:
        break;
    }
}

int Spectrum_1D(const std::vector<double>& series, std::vector<double>& amplitudes)
{
    amplitudes.clear();
    const int n = static_cast<int>(series.size());
    if (n <= 2)
        return 0;
    // The row wraps the caller's data without a copy; the cast is acceptable because the transform
    // only reads it.
    const cv::Mat row(1, n, CV_64F, const_cast<double*>(series.data()));
    cv::Mat spectrum;
    cv::dft(row, spectrum, cv::DFT_COMPLEX_OUTPUT | cv::DFT_ROWS);
    cv::Mat planes[2];
    cv::split(spectrum, planes);
    cv::Mat magnitude;
    cv::magnitude(planes[0], planes[1], magnitude);
    // The spectrum of a real series is mirrored, so the first half with its end point holds
    // everything: 8 samples give 5 amplitudes. Dividing by n makes entry 0 the absolute mean of
    // the series.
    const int count = n / 2 + 1;
    amplitudes.reserve(count);
    for (int i = 0; i < count; ++i)
        amplitudes.push_back(magnitude.at<double>(0, i) / n);
    return count;
}

double Contrast_Percent(const cv::Mat& image)
{
    if (image.empty())
        return -1;
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 1)
        grey = image;
    else
        return -1;
    // Blurring first keeps single noisy pixels from setting the extremes. With a smoothed 8-bit
    // range of 51..204 the result is 153 / 255, or 60 per cent.
    const double sigma = (image.rows + image.cols) * 0.5 < 100 ? 3.5 : 5.0;
    cv::Mat smooth;
    cv::GaussianBlur(grey, smooth, cv::Size(), sigma);
    double minV = 0, maxV = 0;
    cv::minMaxLoc(smooth, &minV, &maxV);
    if (grey.depth() == CV_8U)
        return (maxV - minV) / 255.0 * 100.0;
    if (grey.depth() == CV_16U)
        return (maxV - minV) / 65535.0 * 100.0;
    return -1;
}

double Percent_Truncated(uint32_t a, uint32_t b, int decimals)
{
    if (b == 0)
        return 0;
    decimals = std::clamp(decimals, 0, 6);
    const double d = std::pow(10.0, decimals);
    // Truncated in double: a count far above b would overflow an int.
    return std::trunc(static_cast<double>(a) / b * d * 100.0) / d;
}

bool Sharpen_Unsharp(const cv::Mat& source, cv::Mat& out, double amount, double sigma)
{
    if (source.empty())
        return false;
    if (amount <= 0.3 || sigma <= 0.3) {
        source.copyTo(out);
        return true;
    }
    sigma = std::min(sigma, 20.0);
    // Eight-bit input is widened so that the blur and the weighted sum round in finer steps before
    // going back.
    const bool eightBit = source.depth() == CV_8U;
    cv::Mat work;
    if (eightBit)
        source.convertTo(work, CV_16U, 257.0);
    else
        work = source;
    cv::Mat blurred;
    cv::GaussianBlur(work, blurred, cv::Size(), sigma, sigma);
    cv::Mat result;
    // The weights add up to 1, so flat areas keep their level. With amount 1, a sample of 100 over
    // a blurred 80 becomes 160 - 48 = 112.
    cv::addWeighted(work, 1.0 + 0.6 * amount, blurred, -0.6 * amount, 0.0, result);
    if (eightBit)
        result.convertTo(out, CV_8U, 1.0 / 257.0);
    else
        out = result;
    return true;
}

double NormL2_PerPixel(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.rows <= 0 || a.cols <= 0 || a.type() != b.type())
        return 1e8;
    // This is the root of the summed squares over the pixel count, not an RMS: a difference of 3
    // throughout a 10 x 10 image gives 30 / 100 = 0.3.
    return cv::norm(a, b, cv::NORM_L2) / (static_cast<double>(a.rows) * a.cols);
}

void Distance_PointToRectCentre(const cv::Rect& rect, const cv::Point2d& point, double& distanceOut)
{
    const double cx = rect.x + rect.width * 0.5;
    const double cy = rect.y + rect.height * 0.5;
    distanceOut = std::hypot(point.x - cx, point.y - cy);
}

void QualityFactor_ByCode(int code, double& factorOut, double& value, int& countOut)
{
    if (code == 3) {
        factorOut = 0.666;
        countOut = 6;
    } else if (code == 4) {
        factorOut = 0.5;
        countOut = 3;
    } else {
        factorOut = 1.0;
        countOut = 12;
    }
    // The value is scaled in place, so repeated calls compound: code 4 turns 30 into 15, then 7.5.
    value *= factorOut;
}

void Dct_OfFrame(const cv::Mat& frame, cv::Mat& out)
{
    if (frame.empty())
        return;
    cv::Mat grey, f;
    ConvertToGray(frame, grey);
    grey.convertTo(f, CV_32F);
    // The padding can make the output larger than the frame. Unlike DctSharpness, this keeps the
    // lowest coefficients.
    ExtendForDct(f);
    cv::dct(f, out);
}

bool Level_FirstPercentile(const cv::Mat& image, double& levelOut)
{
    if (image.empty() || image.channels() != 1 || (image.depth() != CV_8U && image.depth() != CV_16U)) {
        levelOut = 0;
        return false;
    }
    const int longer = std::max(image.cols, image.rows);
    // The longer side becomes 700 and the shorter follows in proportion, but not below 2: 1400 x
    // 1000 becomes 700 x 500. Smaller images are enlarged, so the cost stays bounded either way.
    const int shorter = std::max(2, 700 * std::min(image.cols, image.rows) / longer);
    const cv::Size size = image.cols >= image.rows ? cv::Size(700, shorter) : cv::Size(shorter, 700);
    cv::Mat small, values;
    cv::resize(image, small, size, 0, 0, cv::INTER_LINEAR);
    small.reshape(1, 1).convertTo(values, CV_64F);
    std::vector<double> samples(values.begin<double>(), values.end<double>());
    // Rank at one per cent from the dark end, about 3500 of 350000 samples.
    const size_t index = std::min(static_cast<size_t>(std::floor(0.01f * static_cast<float>(samples.size()))),
                                  samples.size() - 1);
    // Only the one rank is needed, not the whole order.
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    levelOut = samples[index];
    return true;
}

} // namespace Calculate
