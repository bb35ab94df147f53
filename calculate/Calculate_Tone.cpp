/*
 * Changes the tones of 8- and 16-bit images: black and white points, automatic white balance,
 * equalisation, dynamic range compression, levels and blends. Moving the black and white points of
 * a colour image ends in one linear stretch per channel; white balance measures the points itself
 * from ranked samples, while separate helpers let a caller sample levels and derive whites before
 * applying them. Nothing is kept between calls. Operations of several steps work in local images
 * and write the output last, so a refusal in an early step leaves it as it was.
 */
#include "calculate/Calculate_Tone.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace Calculate {

namespace {

bool Is8or16(const cv::Mat& image)
{
    return !image.empty() && (image.depth() == CV_8U || image.depth() == CV_16U);
}

// Any depth other than 8 bits counts as 16, so callers check Is8or16 first.
double FullScale(const cv::Mat& image)
{
    return image.depth() == CV_8U ? 255.0 : 65535.0;
}

// The sample at rank k (ascending) of a one-channel plane.
double RankedSample(const cv::Mat& plane, size_t k)
{
    cv::Mat values;
    // Reshaping to one row needs continuous data, which the planes from cv::split have. The
    // conversion copies, so the reordering below leaves the plane intact, and a float holds every
    // 16-bit level exactly.
    plane.reshape(1, 1).convertTo(values, CV_32F);
    float* begin = values.ptr<float>();
    const size_t n = values.total();
    // Ranks count from 0, so a rank of n becomes the largest sample. The plane must not be empty,
    // or n - 1 would wrap.
    k = std::min(k, n - 1);
    // Only position k has to be in its sorted place, which costs less than a full sort.
    std::nth_element(begin, begin + k, begin + n);
    return begin[k];
}

} // namespace

bool BlackWhitePoint_Levels(const cv::Mat& src, cv::Mat& out, double black0, double white0, double black1,
                            double white1, double black2, double white2)
{
    if (!Is8or16(src) || src.channels() != 3)
        return false;
    const double m = FullScale(src);
    const double blacks[3] = {black0, black1, black2};
    const double whites[3] = {white0, white1, white2};
    double scale[3], shift[3];
    for (int i = 0; i < 3; ++i) {
        // Tested before the equality check, so that a black at full scale passes even when its
        // white is there too, as BlackPoint_Levels can ask for.
        if (std::fabs(m - blacks[i]) > 0.0001) {
            if (whites[i] == blacks[i])
                return false;
            // For 8 bits with black 20 and white 220 the scale is 255 / 200 = 1.275 and the shift
            // -25.5, which takes 20 to 0 and 220 to 255.
            scale[i] = m / (whites[i] - blacks[i]);
            shift[i] = -blacks[i] * scale[i];
        } else {
            // Black at the maximum: the channel is cleared.
            scale[i] = 0.0;
            shift[i] = 0.0;
        }
    }
    return Channels_Linear(src, out, scale, shift);
}

bool BlackPoint_Levels(const cv::Mat& src, cv::Mat& out, double black0, double black1, double black2)
{
    if (!Is8or16(src) || src.channels() != 3)
        return false;
    const double m = FullScale(src);
    return BlackWhitePoint_Levels(src, out, black0, m, black1, m, black2, m);
}

bool SetAutoWhiteBalance(const cv::Mat& src, cv::Mat& out, const cv::Rect& region, float percentile)
{
    if (!Is8or16(src) || src.channels() != 3)
        return false;
    cv::Mat sample;
    if (Rect_Area(region) > 3 && IsRectInMat(region, src))
        sample = src(region);
    else if (src.cols < 20 || src.rows < 20)
        sample = src;
    else
        sample = src(Rect_Inflate(Mat_GetRect(src), -(src.cols / 8), -(src.rows / 8)));

    // The reduced size follows the whole image even when only a region is sampled, so the number
    // of samples does not depend on the region. 4000 x 3000 gives 800 x 600; the minimum of 2
    // keeps very narrow images from reducing to nothing.
    const unsigned cols = static_cast<unsigned>(src.cols), rows = static_cast<unsigned>(src.rows);
    const cv::Size reduced = cols > rows ? cv::Size(800, static_cast<int>(std::max(2u, rows * 800u / cols)))
                                         : cv::Size(static_cast<int>(std::max(2u, cols * 800u / rows)), 800);
    cv::Mat small;
    cv::resize(sample, small, reduced, 0, 0, cv::INTER_LINEAR);

    float f = percentile / 100.0f;
    if (f <= 0.0f || f >= 100.0f)
        f = 0.01f;
    // Below one half the low and high ranks cannot cross.
    f = std::min(f, 0.49f);

    cv::Mat planes[3];
    cv::split(small, planes);
    const size_t n = small.total();
    double low[3], high[3];
    for (int i = 0; i < 3; ++i) {
        // With 480,000 samples and f = 0.01, the low rank is about 4,800 and the high rank about
        // 475,200, so a few extreme pixels do not set the points.
        low[i] = RankedSample(planes[i], static_cast<size_t>(std::floor(static_cast<float>(n) * f)));
        high[i] = RankedSample(planes[i], static_cast<size_t>(std::ceil((1.0 - f) * static_cast<double>(n))));
    }
    // Removing the common offsets evens out the channels without stretching the overall range. At
    // 8 bits, lows 10, 20, 30 and highs 200, 220, 240 give m = 10 and g = 15, so the blacks become
    // 0, 10, 20 and the whites 215, 235, 255.
    const double m = *std::min_element(low, low + 3);
    const double g = FullScale(src) - *std::max_element(high, high + 3);
    return BlackWhitePoint_Levels(src, out, low[0] - m, high[0] + g, low[1] - m, high[1] + g, low[2] - m,
                                  high[2] + g);
}

bool EqualizeHistogram_Lightness(const cv::Mat& src, cv::Mat& out)
{
    if (!Is8or16(src) || (src.channels() != 1 && src.channels() != 3))
        return false;
    if (src.channels() == 1) {
        // Equalisation works on the image it is given, so a clone protects the caller's pixels.
        cv::Mat equalized = src.clone();
        if (!EqualizeHistogram_OneChannel(equalized))
            return false;
        out = equalized;
        return true;
    }
    cv::Mat hls[3];
    if (!ColorSpace_SplitHLS(src, hls))
        return false;
    cv::Mat lightness;
    // The equaliser gets lightness as 16-bit levels, also for 8-bit images, which keeps finer
    // steps than 256 levels would.
    hls[1].convertTo(lightness, CV_16U, 65535.0);
    if (!EqualizeHistogram_OneChannel(lightness))
        return false;
    // The top level comes back as 65535 / 65536, just below 1.
    lightness.convertTo(hls[1], CV_32F, 1.0 / 65536.0);
    hls[2] *= 2.5;
    return ColorSpace_MergeHLS(hls[0], hls[1], hls[2], out, MergeCode_ForDepth(src));
}

bool HighDynamicRange(const cv::Mat& src, cv::Mat& out, int intensity, int saturation, double black,
                      double white, int rangeAdjust)
{
    if (!Is8or16(src) || (src.channels() != 1 && src.channels() != 3))
        return false;
    const bool eight = src.depth() == CV_8U;
    // 257 takes 255 exactly to 65535, so both depths share the same table range.
    if (eight) {
        black *= 257.0;
        white *= 257.0;
    }
    const double e = eight ? rangeAdjust * 256.0 : rangeAdjust;
    // Either case would make a divisor below zero or negative: equal points cancel o - t, and e
    // from 65536 on does so with 65536 - e.
    if (white == black || e >= 65536.0)
        return false;

    // Intensity 40 gives a = 100 and intensity 10 gives 100,000. A smaller offset bends the curve
    // more at the dark end, so higher intensities lift shadows more strongly.
    const float exponent = static_cast<float>((40 - intensity) / 10.0);
    const float a = 100.0f * std::pow(10.0f, exponent);
    const double t = std::asinh(black + a);
    const double o = std::asinh(white + a);
    const double stretch = 65535.0 / (o - t);
    const double restretch = 65536.0 / (65536.0 - e);
    // Every sample's result depends on its value alone: one table of the 65536 levels.
    cv::Mat table(1, 65536, CV_16UC1);
    ushort* entry = table.ptr<ushort>();
    for (int w = 0; w < 65536; ++w) {
        const float f = std::asinh(static_cast<float>(w) + a);
        // The cast clamps levels outside black to white, and those the range adjust pushes below
        // 0.
        entry[w] = cv::saturate_cast<ushort>(((f - t) * stretch - e) * restretch);
    }
    cv::Mat wide;
    if (eight)
        src.convertTo(wide, CV_MAKETYPE(CV_16U, src.channels()), 257.0);
    else
        wide = src;
    cv::Mat compressed;
    if (!ApplyLUT16(wide, compressed, table))
        return false;
    // Saturation is changed while the samples still have 16 bits; the reduction to 8 bits comes
    // last, so rounding to 256 levels happens once.
    if (src.channels() == 3 && saturation != 0 &&
        !ColorSaturation_Parallel(compressed, compressed, saturation, 0.0))
        return false;
    if (eight)
        compressed.convertTo(out, CV_MAKETYPE(CV_8U, src.channels()), 1.0 / 257.0);
    else
        out = compressed;
    return true;
}

cv::Rect Levels_InnerRect(const cv::Mat& image)
{
    const cv::Rect whole = Mat_GetRect(image);
    // 1200 columns lose 12 on each side and keep 1176; 31 columns lose 2 on each side and keep 27.
    const int dx = image.cols <= 30 ? 0 : image.cols / 120 + 2;
    const int dy = image.rows <= 30 ? 0 : image.rows / 120 + 2;
    return Rect_Inflate(whole, -dx, -dy);
}

double Levels_GammaOfSlider(int value)
{
    // Each 20 slider steps double the gamma: 80 gives 0.5 and 120 gives 2.
    return std::pow(2.0, (value - 40) / 20.0) / 8.0;
}

bool Levels_Apply(const cv::Mat& src, cv::Mat& dst, int black, int white, int gammaSlider)
{
    if (!Is8or16(src))
        return false;
    // The steps use their own images, so dst keeps its content if the gamma step fails after the
    // stretch succeeded.
    cv::Mat stretched;
    if (!Levels_BlackWhite(src, stretched, black, white))
        return false;
    if (gammaSlider == 100) {
        dst = stretched;
        return true;
    }
    cv::Mat result;
    if (!Gamma_ApplyLUT(stretched, result, Levels_GammaOfSlider(gammaSlider)))
        return false;
    dst = result;
    return true;
}

bool BlackWhitePoint_SampleLevels(const cv::Mat& sample, bool median, bool forBlack, double levels[3])
{
    if (!Is8or16(sample) || (sample.channels() != 1 && sample.channels() != 3))
        return false;
    cv::Mat measured = sample;
    // The blur keeps a single dark pixel from setting the black level. Whites and medians are
    // measured on the unblurred sample.
    if (!median && forBlack)
        cv::GaussianBlur(sample, measured, cv::Size(0, 0), 4.0, 4.0);
    std::vector<cv::Mat> planes;
    cv::split(measured, planes);
    for (size_t i = 0; i < planes.size(); ++i) {
        if (median) {
            levels[i] = Median_ByHistogram(planes[i]);
        } else {
            // minMaxLoc takes one channel at a time, hence the split. A one-channel sample fills
            // only levels[0].
            double low = 0.0, high = 0.0;
            cv::minMaxLoc(planes[i], &low, &high);
            levels[i] = forBlack ? low : high;
        }
    }
    return true;
}

void BlackWhitePoint_Whites(const double levels[3], int channels, double e, double max, double whites[3])
{
    if (channels != 3) {
        whites[0] = levels[0] + e * (max - levels[0]);
        return;
    }
    // Scaling by a common factor keeps the ratios between channels: levels 100, 150, 200 with e =
    // 1 and max 255 become 127.5, 191.25 and 255. All-zero levels have no ratio, so each white is
    // then e * max.
    const double m = std::max({levels[0], levels[1], levels[2]});
    for (int i = 0; i < 3; ++i)
        whites[i] = m > 0.0 ? levels[i] + e * levels[i] * (max / m - 1.0) : e * max;
}

bool BlackWhitePoint_Apply(const cv::Mat& src, cv::Mat& out, const double blacks[3], const double whites[3])
{
    if (!Is8or16(src))
        return false;
    if (src.channels() == 3)
        return BlackWhitePoint_Levels(src, out, blacks[0], whites[0], blacks[1], whites[1], blacks[2], whites[2]);
    if (src.channels() != 1)
        return false;
    // Equal levels would clear the image: refused as the colour mapping is.
    if (whites[0] == blacks[0] && std::fabs(FullScale(src) - blacks[0]) > 0.0001)
        return false;
    cv::Mat result;
    if (!StretchBlackWhite(src, result, blacks[0], whites[0]))
        return false;
    out = result;
    return true;
}

bool WhiteBalance_Blend(const cv::Mat& src, cv::Mat& out, const cv::Rect& region, int strength, int brightness)
{
    if (!Is8or16(src) || src.channels() != 3)
        return false;
    cv::Mat scaled;
    // The scaling saturates, so a brightness above 100 clips highlights before the balance is
    // measured.
    src.convertTo(scaled, -1, brightness / 100.0);
    cv::Mat balanced;
    if (!SetAutoWhiteBalance(scaled, balanced, region, 1.0f))
        return false;
    const double s = strength / 100.0;
    if (s == 1.0) {
        out = balanced;
        return true;
    }
    cv::Mat blended;
    // The second image is the brightness-scaled one, so strength 0 still applies the brightness. A
    // strength above 100 gives it a negative weight and exaggerates the balance.
    cv::addWeighted(balanced, s, scaled, 1.0 - s, 0.0, blended);
    out = blended;
    return true;
}

bool LocalContrast_Blend(const cv::Mat& src, const cv::Mat& processed, int strength, cv::Mat& out)
{
    if (src.empty() || processed.size() != src.size() || processed.type() != src.type())
        return false;
    // Strength 0 gives x = 1, the source alone; 10 gives 0.75; 20 gives 0.5, an even mix.
    const double x = (20.0 - 0.5 * strength) * 5.0 / 100.0;
    cv::Mat blended;
    cv::addWeighted(processed, 1.0 - x, src, x, 0.0, blended);
    out = blended;
    return true;
}

} // namespace Calculate
