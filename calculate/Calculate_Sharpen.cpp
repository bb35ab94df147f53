/*
 * Runs the sharpen dialogs' processing: tone, colour gains, saturation and colour-noise smoothing
 * in SharpenOneImage, then Sharpen_UnsharpDenoise. That last step works directly on images of few
 * rows and on overlapping vertical strips for taller ones, joining the results. BlendWithMask
 * stands apart from this path and mixes two finished images.
 */
#include "calculate/Calculate_Sharpen.h"

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Noise.h"
#include "calculate/Calculate_Quality.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Wavelets.h"

#include <QDebug>
#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

constexpr int kStripRows = 1000;
constexpr int kStripCount = 5;
// The overlap lets the filters read real neighbouring columns at a seam instead of a mirrored
// border, which would show as a line.
constexpr int kStripMargin = 60;

// Sharpening and noise step of one image or strip, whatever its height.
bool SharpenAndDenoise(const cv::Mat& input, cv::Mat& output, double amount, double radius, bool noiseGauss,
                       int noise)
{
    if (noise == 0)
        return Sharpen_Unsharp(input, output, amount, radius);
    cv::Mat sharpened;
    if (!Sharpen_Unsharp(input, sharpened, amount, radius))
        return false;
    if (noiseGauss) {
        // Noise 10 gives sigma 1.2; the empty kernel size makes OpenCV derive it from sigma.
        const double h = noise / 10.0 + 0.2;
        cv::GaussianBlur(sharpened, output, cv::Size(0, 0), h, h, cv::BORDER_REFLECT_101);
        return true;
    }
    cv::GaussianBlur(sharpened, sharpened, cv::Size(0, 0), 0.8, 0.8, cv::BORDER_REFLECT_101);
    // Both values are cut to whole numbers: noise 5 gives 4 and 17.
    return Bilateral_Apply(sharpened, output, int(noise * 0.5 + 2), int(noise * 3.5));
}

} // namespace

bool Sharpen_UnsharpDenoise(const cv::Mat& input, cv::Mat& output, double amount, double radius, bool noiseGauss,
                            int noise)
{
    if (input.empty())
        return false;
    // With SharpenOneImage's squared scale, strength 4 gives amount 0.16 and only copies, while 5
    // gives 0.25 and sharpens.
    if (amount <= 0.21 && noise == 0) {
        output = input.clone();
        return true;
    }
    if (input.rows < kStripRows)
        return SharpenAndDenoise(input, output, amount, radius, noiseGauss, noise);

    std::vector<cv::Rect> strips;
    if (Rect_SplitVertical(cv::Rect(0, 0, input.cols, input.rows), kStripCount, strips) < 2)
        return false;
    const cv::Rect whole(0, 0, input.cols, input.rows);
    // Filled strip by strip and handed over only when every strip is done.
    cv::Mat joined;
    for (const cv::Rect& strip : strips) {
        // Margins cut to the image, so narrow images stay inside it.
        const cv::Rect grown = Rect_Intersection(Rect_Inflate(strip, kStripMargin, 0), whole);
        cv::Mat result;
        if (!SharpenAndDenoise(input(grown), result, amount, radius, noiseGauss, noise) ||
            result.size() != grown.size())
            return false;
        // The first result fixes the type of the joined image; a later strip of another type could
        // not be copied into it and ends the call.
        if (joined.empty())
            joined.create(input.size(), result.type());
        else if (result.type() != joined.type())
            return false;
        // Only the strip's own columns are kept. At width 2003, strip 1 covers 400 to 799 and is
        // computed from 340 to 859, so its copy starts at column 60 of the result.
        result(cv::Rect(strip.x - grown.x, 0, strip.width, strip.height)).copyTo(joined(strip));
    }
    output = joined;
    return true;
}

bool SharpenOneImage(const cv::Mat& input, cv::Mat& output, int offset, int noise, int colorNoise, int saturation,
                     double gain, double gamma, double strength, double radius, bool noiseGauss, double gainR,
                     double gainG, double gainB)
{
    if (input.empty())
        return false;
    // For other channel counts the colour settings are ignored, not refused.
    const bool colour = input.channels() == 3;
    const bool saturationWanted = colour && saturation != 0;
    const bool colorNoiseWanted = colour && colorNoise != 0;
    const bool gainsWanted = colour && (gainR != 1 || gainG != 1 || gainB != 1);

    // Shares the input's pixels without copying. Each step writes to a fresh image and t then
    // moves on to it, so the input is never the target of a step.
    cv::Mat t = input;
    if (gain != 1 || offset != 0) {
        cv::Mat toned;
        if (!ApplyOffsetGain(input, toned, offset, gain, false))
            return false;
        t = toned;
    }
    if (gamma != 1) {
        cv::Mat corrected;
        if (!Gamma_ApplyLUT(t, corrected, gamma))
            return false;
        t = corrected;
    }
    if (gainsWanted) {
        cv::Mat gained;
        if (!ColorGain_PerChannel(t, gained, gainR, gainG, gainB))
            return false;
        t = gained;
    }
    if (saturationWanted) {
        cv::Mat saturated;
        if (!ColorSaturation_Parallel(t, saturated, saturation, 0.0))
            return false;
        t = saturated;
    }

    const double s = strength / 100.0;
    // Squaring gives finer control at low strengths: 50 becomes amount 25, and 100 stays 100.
    const double amount = s * s * 100.0;
    if (!colorNoiseWanted) {
        if (Sharpen_UnsharpDenoise(t, output, amount, radius, noiseGauss, noise))
            return true;
        qDebug().noquote() << QStringLiteral("ERROR 1 in :  SharpenOneImage ! ");
        return false;
    }
    cv::Mat smoothed;
    if (!ColorNoiseFilter_ApplyGaussian_Main(t, smoothed, unsigned(colorNoise))) {
        qDebug().noquote() << QStringLiteral("ERROR 2 in SharpenOneImage");
        return false;
    }
    if (Sharpen_UnsharpDenoise(smoothed, output, amount, radius, noiseGauss, noise))
        return true;
    qDebug().noquote() << QStringLiteral("ERROR 3 in :  SharpenOneImage ! ");
    return false;
}

int Rect_SplitVertical(const cv::Rect& rect, int count, std::vector<cv::Rect>& strips)
{
    if (rect.height <= 4 || rect.width <= 4 || count <= 1 || double(rect.width) * rect.height == 0)
        return 0;
    // With count 5 the rectangle must be at least 10 wide, or nothing is appended.
    const int a = rect.width / count;
    if (a <= 1)
        return 0;
    for (int i = 0; i < count - 1; ++i)
        strips.push_back(cv::Rect(i * a, 0, a, rect.height));
    strips.push_back(cv::Rect(a * (count - 1), 0, rect.width - a * (count - 1), rect.height));
    // Strips are appended without clearing, and earlier entries count in the result, so pass an
    // empty list to get the number of strips.
    return int(strips.size());
}

bool ColorGain_PerChannel(const cv::Mat& input, cv::Mat& output, double gainR, double gainG, double gainB)
{
    if (input.empty() || input.channels() != 3)
        return false;
    if (gainR == 1 && gainG == 1 && gainB == 1) {
        output = input.clone();
        return true;
    }
    std::vector<cv::Mat> planes;
    cv::split(input, planes);
    // OpenCV keeps colour as blue, green, red, hence gainB on plane 0. Depth -1 keeps the type, so
    // 200 * 1.5 ends at 255 in 8 bits.
    planes[0].convertTo(planes[0], -1, gainB);
    planes[1].convertTo(planes[1], -1, gainG);
    planes[2].convertTo(planes[2], -1, gainR);
    cv::merge(planes, output);
    return true;
}

bool BlendWithMask(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, cv::Mat& output)
{
    if (a.empty() || a.size() != b.size() || mask.size() != a.size() || a.type() != b.type() ||
        mask.channels() != 1)
        return false;
    cv::Mat m, fa, fb;
    mask.convertTo(m, CV_32F, 1.0 / 255.0);
    if (a.channels() > 1) {
        // mul needs equal channel counts, so the mask is repeated once per channel.
        const std::vector<cv::Mat> copies(size_t(a.channels()), m);
        cv::merge(copies, m);
    }
    a.convertTo(fa, CV_32F);
    b.convertTo(fb, CV_32F);
    // Mask 255 gives a alone and 0 gives b alone; 128 with a = 200 and b = 100 gives about 150.2,
    // stored as 150 in 8 bits.
    cv::Mat blended = fa.mul(m) + fb.mul(cv::Scalar::all(1.0) - m);
    blended.convertTo(output, a.type());
    return true;
}

} // namespace Calculate
