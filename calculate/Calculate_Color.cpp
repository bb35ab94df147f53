/*
 * Remaps levels, gamma, depth, colour and size of images, with free functions that keep no state
 * between calls. Level stretches subtract the black point and then scale, while gamma curves are
 * built as tables first and applied sample by sample. Tables for 16-bit images go through one
 * shared loop that checks the table's size before reading it. Combined steps such as the gain,
 * offset and gamma one chain these pieces, and unsuitable input is mostly reported by a false
 * return.
 */
#include "calculate/Calculate_Color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_ColorSpace.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tone.h"

namespace Calculate {

namespace {

// Keeps the exponent 1 / gamma finite and at most 1000.
constexpr double kMinGamma = 0.001;

bool EightOrSixteen(const cv::Mat& m)
{
    return m.depth() == CV_8U || m.depth() == CV_16U;
}

// OpenCV's float colour conversions expect samples in 0 .. 1, hence the division by full scale.
bool ToUnitFloat(const cv::Mat& src, cv::Mat& f)
{
    if (src.empty() || src.channels() != 3)
        return false;
    src.convertTo(f, CV_32FC3, src.depth() == CV_8U ? 1.0 / 255.0 : 1.0 / 65535.0);
    return true;
}

// From float input the HLS and HSV hue comes out in degrees, 0 .. 360, and the other two planes in
// 0 .. 1.
bool SplitConverted(const cv::Mat& src, cv::Mat planes[3], int code)
{
    cv::Mat f;
    if (!ToUnitFloat(src, f))
        return false;
    cv::cvtColor(f, f, code);
    cv::split(f, planes);
    return true;
}

// Every sample v of a 16-bit image (1 or 3 channels) becomes map(v, table[v]) for a
// continuous 65536-entry table of T.
template <typename T, typename Map>
bool MapSamples16(const cv::Mat& src, cv::Mat& dst, const cv::Mat& table, Map map)
{
    if (src.empty() || src.depth() != CV_16U || (src.channels() != 1 && src.channels() != 3))
        return false;
    // The table is read through one pointer by any 16-bit sample without a bounds check, so it
    // must have all 65536 entries in one block.
    if (table.total() != 65536 || !table.isContinuous())
        return false;
    const T* lut = table.ptr<T>();
    // A fresh image, so dst may be src.
    cv::Mat out(src.size(), src.type());
    // Counted in samples, so one loop serves both one and three channels.
    const int width = src.cols * src.channels();
    for (int y = 0; y < src.rows; ++y) {
        const ushort* s = src.ptr<ushort>(y);
        ushort* d = out.ptr<ushort>(y);
        for (int x = 0; x < width; ++x)
            d[x] = map(s[x], lut[s[x]]);
    }
    dst = out;
    return true;
}

// A smooth window over n positions, with t running from -pi to one step below pi. It is near 1 for
// |t| well under width / 2, about one half at the edge when softness is small against width, and
// near 0 beyond; a larger softness widens the slope.
std::vector<float> TanhWindow(int n, double width, double softness)
{
    std::vector<float> w(n);
    for (int i = 0; i < n; ++i) {
        const double t = -CV_PI + i * 2.0 * CV_PI / n;
        w[i] = static_cast<float>((std::tanh((t + width / 2) / softness) - std::tanh((t - width / 2) / softness)) / 2);
    }
    return w;
}

} // namespace

bool StretchBlackWhite(const cv::Mat& src, cv::Mat& dst, double black, double white)
{
    if (src.empty())
        return false;
    // Nearly equal points would make the scale blow up, so the result is black.
    if (std::fabs(black - white) < 0.0001) {
        dst = cv::Mat::zeros(src.size(), src.type());
        return true;
    }
    cv::Mat shifted;
    // On integer images samples below black saturate to 0 here and stay 0 after the scaling. With
    // black 50 and white 200 on 8 bits, 110 becomes 60 x 1.7 = 102.
    cv::subtract(src, cv::Scalar::all(black), shifted);
    shifted.convertTo(dst, -1, Mat_FullScale(src) / (white - black));
    return true;
}

bool Levels_BlackWhite(const cv::Mat& src, cv::Mat& dst, int black, int white)
{
    if (src.empty() || !EightOrSixteen(src))
        return false;
    // An empty or reversed range leaves the levels as they are, where StretchBlackWhite gives
    // black for equal points.
    if (black >= white) {
        dst = src.clone();
        return true;
    }
    cv::Mat shifted;
    cv::subtract(src, cv::Scalar::all(black), shifted);
    shifted.convertTo(dst, -1, Mat_FullScale(src) / std::max(1, white - black));
    return true;
}

void AutoLevels_Inner(const cv::Mat& src, cv::Mat& dst)
{
    if (src.empty())
        return;
    // Levels are measured away from the margin but applied to the whole image; an early return
    // leaves dst as it was.
    const cv::Rect inner = Levels_InnerRect(src);
    if (inner.width <= 0 || inner.height <= 0)
        return;
    // A copy, so the blur of the measure cannot reach into the margin.
    int black = 0, white = 0;
    if (!GetMinMaxLevels_Blurred(src(inner).clone(), black, white, 2))
        return;
    // The range is already full, so dst just shares src's pixels; writing to one afterwards
    // changes the other.
    if (black == 0 && white == Mat_FullScale(src)) {
        dst = src;
        return;
    }
    Levels_BlackWhite(src, dst, black, white);
}

bool GammaLUT_Build(cv::Mat& table, double gamma, bool eightBits)
{
    // Written as a negation so that a NaN gamma is refused too.
    if (!(gamma >= kMinGamma))
        return false;
    const int n = eightBits ? 256 : 65536;
    const double m = n - 1;
    cv::Mat t(1, n, eightBits ? CV_8UC1 : CV_16UC1);
    // Values are truncated: gamma 2 on 8 bits sends 64 to 255 x sqrt(64 / 255) = 127.7, stored as
    // 127. Gamma above 1 brightens, and both ends stay fixed.
    for (int i = 0; i < n; ++i) {
        // The tiny lift keeps exact results (gamma 1) from truncating one step down.
        const int v = static_cast<int>(m * std::pow(i / m, 1.0 / gamma) + 1e-7);
        if (eightBits)
            t.at<uchar>(0, i) = static_cast<uchar>(v);
        else
            t.at<ushort>(0, i) = static_cast<ushort>(v);
    }
    table = t;
    return true;
}

bool ApplyLUT16(const cv::Mat& src, cv::Mat& dst, const cv::Mat& table)
{
    // The table is read as ushort, so another element type would be misread.
    if (table.type() != CV_16UC1)
        return false;
    return MapSamples16<ushort>(src, dst, table, [](ushort, ushort entry) { return entry; });
}

bool Gamma_ApplyLUT(const cv::Mat& src, cv::Mat& dst, double gamma)
{
    if (src.empty())
        return false;
    // Runs before the depth and gamma checks, so dst can be reallocated even when false follows.
    // With dst the same Mat as src nothing is allocated and the table is applied in place, as
    // GainOffsetGamma_Apply does.
    if (dst.empty() || dst.size() != src.size() || dst.type() != src.type())
        dst.create(src.size(), src.type());
    if (!EightOrSixteen(src))
        return false;
    cv::Mat table;
    if (!GammaLUT_Build(table, gamma, src.depth() == CV_8U))
        return false;
    if (src.depth() == CV_8U) {
        cv::LUT(src, table, dst);
        return true;
    }
    return ApplyLUT16(src, dst, table);
}

bool EqualizeHistogram_OneChannel(cv::Mat& image)
{
    if (image.empty() || image.channels() != 1 || !EightOrSixteen(image))
        return false;
    const bool eight = image.depth() == CV_8U;
    const int bins = eight ? 256 : 65536;
    const int maxValue = bins - 1;
    // 64-bit counts, so the running sum can't overflow on large images.
    std::vector<std::int64_t> hist(bins, 0);
    for (int y = 0; y < image.rows; ++y) {
        if (eight) {
            const uchar* p = image.ptr<uchar>(y);
            for (int x = 0; x < image.cols; ++x)
                ++hist[p[x]];
        } else {
            const ushort* p = image.ptr<ushort>(y);
            for (int x = 0; x < image.cols; ++x)
                ++hist[p[x]];
        }
    }
    const std::int64_t n = static_cast<std::int64_t>(image.total());
    // Finds the lowest level in use; the loop ends because a non-empty image fills at least one
    // bin.
    int i0 = 0;
    while (hist[i0] == 0)
        ++i0;
    // With a single level the divisor below would be 0; the image stays unchanged.
    if (hist[i0] == n)
        return true;
    // The lowest level maps to 0 and its pixels are left out of the count, so the highest level
    // reaches full scale. For 10, 10, 20, 30 on 8 bits the scale is 255 / 2 = 127.5: 10 becomes 0,
    // 20 becomes 128 and 30 becomes 255.
    const float scale = static_cast<float>(bins - 1) / static_cast<float>(n - hist[i0]);
    std::vector<int> table(bins, 0);
    std::int64_t sum = 0;
    for (int i = i0 + 1; i < bins; ++i) {
        sum += hist[i];
        table[i] = std::clamp(static_cast<int>(std::lround(sum * scale)), 0, maxValue);
    }
    // The image is overwritten only now, as the histogram had to be complete first.
    for (int y = 0; y < image.rows; ++y) {
        if (eight) {
            uchar* p = image.ptr<uchar>(y);
            for (int x = 0; x < image.cols; ++x)
                p[x] = static_cast<uchar>(table[p[x]]);
        } else {
            ushort* p = image.ptr<ushort>(y);
            for (int x = 0; x < image.cols; ++x)
                p[x] = static_cast<ushort>(table[p[x]]);
        }
    }
    return true;
}

bool EqualizeHistogramCLAHE(const cv::Mat& src, cv::Mat& dst, int clipLimit)
{
    if (src.empty() || !EightOrSixteen(src) || (src.channels() != 1 && src.channels() != 3))
        return false;
    const bool sixteen = src.depth() == CV_16U;
    // The equalisation runs on 8 bits, so a 16-bit image is reduced first; 65535 / 256 rounds to
    // 256 and saturates to 255.
    cv::Mat eight;
    if (sixteen)
        src.convertTo(eight, CV_MAKETYPE(CV_8U, src.channels()), 1.0 / 256.0);
    else
        eight = src;
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(clipLimit, cv::Size(8, 8));
    cv::Mat result;
    if (src.channels() == 1) {
        clahe->apply(eight, result);
    } else {
        cv::Mat ycrcb;
        // Only the luma plane is equalised. Equalising blue, green and red separately would shift
        // the colours.
        cv::cvtColor(eight, ycrcb, cv::COLOR_BGR2YCrCb);
        std::vector<cv::Mat> planes;
        cv::split(ycrcb, planes);
        clahe->apply(planes[0], planes[0]);
        cv::merge(planes, ycrcb);
        cv::cvtColor(ycrcb, result, cv::COLOR_YCrCb2BGR);
    }
    // Scaling back by 256 yields multiples of 256, at most 65280.
    if (sixteen)
        result.convertTo(dst, CV_MAKETYPE(CV_16U, src.channels()), 256.0);
    else
        dst = result;
    return true;
}

bool FlatField_Normalize(const cv::Mat& src, cv::Mat& dst, unsigned short level)
{
    if (level == 0 || src.empty() || !EightOrSixteen(src) || (src.channels() != 1 && src.channels() != 3))
        return false;
    const bool eight = src.depth() == CV_8U;
    // level is a percentage of full scale: 50 on 8 bits aims at 127.5, so a mean of 85 gives a
    // gain of 1.5.
    const double target = level * Mat_FullScale(src) / 100.0;
    const cv::Scalar means = cv::mean(src);
    // The brightest channel sets one gain for all, which keeps the ratios between channels until
    // samples saturate.
    const double reference = src.channels() == 1 ? means[0] : std::max({means[0], means[1], means[2]});
    // Both limits are 5 percent of full scale. Darker images are refused, which holds the gain to
    // 20 or less at level 100.
    if (reference < (eight ? 12.75 : 3276.75))
        return false;
    src.convertTo(dst, -1, target / reference);
    return true;
}

void InvertImage(cv::Mat& image)
{
    if (image.empty())
        return;
    cv::subtract(cv::Scalar::all(Mat_FullScale(image)), image, image);
}

bool ConvertImageType_withScale(const cv::Mat& src, cv::Mat& dst, int targetType)
{
    if (src.empty())
        return false;
    if (targetType == src.type()) {
        dst = src.clone();
        return true;
    }
    const int targetDepth = CV_MAT_DEPTH(targetType);
    const int targetChannels = CV_MAT_CN(targetType);
    cv::Mat out;
    // Depth is converted first, then channels. Other depth pairs pass through unchanged and share
    // src's pixels, so the result's type can differ from targetType.
    if (src.depth() == CV_16U && targetDepth == CV_8U)
        src.convertTo(out, CV_MAKETYPE(CV_8U, src.channels()), 1.0 / 257.0);
    else if (src.depth() == CV_8U && targetDepth == CV_16U)
        src.convertTo(out, CV_MAKETYPE(CV_16U, src.channels()), 257.0);
    else
        out = src;
    if (out.channels() == 3 && targetChannels == 1)
        cv::cvtColor(out, out, cv::COLOR_BGR2GRAY);
    else if (out.channels() == 1 && targetChannels == 3)
        cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    dst = out;
    return true;
}

bool ConvertDepth_Bits(const cv::Mat& src, cv::Mat& dst, int bits)
{
    if (src.empty())
        return false;
    if (bits == 8) {
        if (src.depth() != CV_16U)
            return false;
        src.convertTo(dst, CV_MAKETYPE(CV_8U, src.channels()), 1.0 / 257.0);
        return true;
    }
    double factor = 0.0;
    // The results sit in the low bits of 16-bit samples: white 255 becomes 1020 for 10 bits, 4080
    // for 12, 16320 for 14 and 65535 for 16.
    switch (bits) {
    case 10: factor = 4.0; break;
    case 12: factor = 16.0; break;
    case 14: factor = 64.0; break;
    case 16: factor = 257.0; break;
    default: return false;
    }
    if (src.depth() != CV_8U)
        return false;
    src.convertTo(dst, CV_MAKETYPE(CV_16U, src.channels()), factor);
    return true;
}

int FalseColors_MapOf(int model)
{
    static const int maps[10] = {cv::COLORMAP_JET,     cv::COLORMAP_HSV,  cv::COLORMAP_PINK,  cv::COLORMAP_HOT,
                                 cv::COLORMAP_RAINBOW, cv::COLORMAP_BONE, cv::COLORMAP_SPRING, cv::COLORMAP_COOL,
                                 cv::COLORMAP_OCEAN,   cv::COLORMAP_WINTER};
    // Any index outside the table falls back to the jet map.
    return model >= 0 && model <= 9 ? maps[model] : cv::COLORMAP_JET;
}

bool FalseColors_Apply(const cv::Mat& src, cv::Mat& dst, int model)
{
    if (src.empty() || src.depth() != CV_8U || (src.channels() != 1 && src.channels() != 3))
        return false;
    cv::applyColorMap(src, dst, FalseColors_MapOf(model));
    return true;
}

bool DuplicatePixels(const cv::Mat& src, int xFactor, int yFactor, cv::Mat& dst)
{
    if (src.empty() || !EightOrSixteen(src))
        return false;
    if (xFactor < 1 || xFactor > 25 || yFactor < 1 || yFactor > 25)
        return false;
    if (xFactor == 1 && yFactor == 1) {
        dst = src.clone();
        return true;
    }
    cv::Mat out = cv::Mat::zeros(src.rows * yFactor, src.cols * xFactor, src.type());
    const size_t pixelBytes = src.elemSize();
    // Each source row is widened once into its first output row, which is then copied down. With
    // xFactor 3, source column 2 fills columns 6 to 8.
    for (int y = 0; y < src.rows; ++y) {
        const uchar* s = src.ptr(y);
        uchar* first = out.ptr(y * yFactor);
        for (int x = 0; x < src.cols; ++x)
            for (int k = 0; k < xFactor; ++k)
                std::copy_n(s + x * pixelBytes, pixelBytes, first + (static_cast<size_t>(x) * xFactor + k) * pixelBytes);
        for (int k = 1; k < yFactor; ++k)
            std::copy_n(first, out.cols * pixelBytes, out.ptr(y * yFactor + k));
    }
    dst = out;
    return true;
}

void AddTextFrame_Border(const cv::Mat& src, cv::Mat& dst, int top, int bottom, int left, int right, int grey)
{
    if (src.empty())
        return;
    // grey is given on the 8-bit scale, so 16 bits need x 257 for 255 to reach full white.
    const double level = src.depth() == CV_16U ? grey * 257.0 : grey;
    cv::copyMakeBorder(src, dst, top, bottom, left, right, cv::BORDER_CONSTANT, cv::Scalar::all(level));
}

cv::Mat CloneStamp_Patch(cv::Size patch, bool round, int softness)
{
    if (patch.width <= 0 || patch.height <= 0)
        return cv::Mat();
    // The blur size is softness percent of the shorter side, then made odd so the blur is centred,
    // and kept within 1 .. 251. A 100 x 60 patch at softness 20 gives 12, raised to 13; size 1
    // leaves the edge hard.
    int e = softness * std::min(patch.width, patch.height) / 100;
    if (e <= 2)
        e = 1;
    else if (e >= 250)
        e = 251;
    else if (e % 2 == 0)
        e += 1;

    cv::Mat mask;
    // The structuring element holds 0 and 1, so x 255 makes it a full-range mask.
    if (round && patch.width > 2 && patch.height > 2)
        mask = cv::getStructuringElement(cv::MORPH_ELLIPSE, patch) * 255;
    else
        mask = cv::Mat(patch, CV_8UC1, cv::Scalar(255));
    const int b = e / 2;
    // The zero border gives the blur room to fall off outside the outline; without it a
    // rectangular patch would have a much shorter fade.
    cv::copyMakeBorder(mask, mask, b, b, b, b, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::blur(mask, mask, cv::Size(e, e), cv::Point(-1, -1), cv::BORDER_CONSTANT);
    // Shrinks the bordered mask back to the patch size, so the whole fade fits inside the patch.
    cv::resize(mask, mask, patch, 0, 0, cv::INTER_LINEAR);
    return mask;
}

bool ColorSpace_Split(const cv::Mat& src, cv::Mat planes[3])
{
    return Lab_FromBGR(src, planes);
}

bool ColorSpace_SplitHLS(const cv::Mat& src, cv::Mat planes[3])
{
    return SplitConverted(src, planes, cv::COLOR_BGR2HLS);
}

bool ColorSpace_SplitHSV(const cv::Mat& src, cv::Mat planes[3])
{
    return SplitConverted(src, planes, cv::COLOR_BGR2HSV);
}

bool BGRToYCrCb(const cv::Mat& src, cv::Mat& dst)
{
    if (src.empty() || src.channels() != 3)
        return false;
    cv::cvtColor(src, dst, cv::COLOR_BGR2YCrCb);
    return true;
}

bool YCrCbToBGR(const cv::Mat& src, cv::Mat& dst)
{
    if (src.empty() || src.channels() != 3)
        return false;
    cv::cvtColor(src, dst, cv::COLOR_YCrCb2BGR);
    return true;
}

bool SwapRGBChannels(const std::vector<cv::Mat>& planes, cv::Mat& dst)
{
    if (planes.size() != 3)
        return false;
    // cv::merge needs planes of one size and depth. They are stored in the order given, so the
    // caller's order decides which channel goes where.
    for (const cv::Mat& p : planes)
        if (p.empty() || p.channels() != 1 || p.size() != planes[0].size() || p.type() != planes[0].type())
            return false;
    cv::merge(planes, dst);
    return true;
}

bool ExtractChannel(const cv::Mat& src, cv::Mat& dst, int channel)
{
    // channel counts in stored order, 0 being the first plane, unlike ViewChannel's codes.
    if (src.empty() || src.channels() != 3 || channel < 0 || channel > 2)
        return false;
    cv::extractChannel(src, dst, channel);
    return true;
}

bool SplitThreeChannels(const cv::Mat& src, std::vector<cv::Mat>& planes)
{
    if (src.empty() || src.channels() != 3)
        return false;
    cv::split(src, planes);
    return true;
}

bool GammaLUT_BuildLevels(cv::Mat& table, double gamma, int n)
{
    if (!(gamma >= kMinGamma) || n < 1 || n > 65535)
        return false;
    cv::Mat t(1, 65536, CV_16UC1);
    // The curve spans 0 .. n and is flat at n above it, so it meets the flat part without a jump.
    // With n = 1000 and gamma 2, 250 becomes 1000 x sqrt(0.25) = 500.
    for (int i = 0; i < 65536; ++i)
        t.at<ushort>(0, i) = i < n ? cv::saturate_cast<ushort>(n * std::pow(double(i) / n, 1.0 / gamma))
                                   : static_cast<ushort>(n);
    table = t;
    return true;
}

bool GammaLUT_BuildPair(cv::Mat& tableA, cv::Mat& tableB, double gamma, double gain)
{
    if (!(gamma >= kMinGamma))
        return false;
    cv::Mat a(1, 65536, CV_16UC1), b(1, 65536, CV_16UC1);
    for (int i = 0; i < 65536; ++i) {
        // g is the share of level i that goes to tableA, and 1 - g goes to tableB, so while g
        // stays within 0 .. 1 the two entries add up to i, give or take rounding. With gamma and
        // gain 1, 32768 splits into 16384 and 16384. Once g passes 1, tableB saturates at 0.
        const double g = gain * std::pow(i / 65535.0, 1.0 / gamma);
        a.at<ushort>(0, i) = cv::saturate_cast<ushort>(i * g);
        b.at<ushort>(0, i) = cv::saturate_cast<ushort>(i * (1.0 - g));
    }
    tableA = a;
    tableB = b;
    return true;
}

bool ApplyGainLUT16(const cv::Mat& src, cv::Mat& dst, const cv::Mat& table)
{
    if (table.type() != CV_32FC1)
        return false;
    // Here the table holds a gain for each level rather than the new level; products are rounded
    // and saturated.
    return MapSamples16<float>(src, dst, table,
                        [](ushort v, float gain) { return cv::saturate_cast<ushort>(v * gain); });
}

bool TanhWindow_Multiply(const cv::Mat& src, cv::Mat& dst, double width, double softness)
{
    // The negated test also refuses a NaN softness, which would spread through the whole window.
    if (src.empty() || !(softness > 0.0))
        return false;
    const std::vector<float> wx = TanhWindow(src.cols, width, softness);
    const std::vector<float> wy = TanhWindow(src.rows, width, softness);
    // A column times a row gives a rows x cols window, so each pixel's weight is the product of
    // its row and column weights. The Mat headers only borrow the vectors' memory, which must stay
    // alive until the product is evaluated.
    const cv::Mat window = cv::Mat(wy, false) * cv::Mat(wx, false).t();
    cv::Mat f;
    // Multiplying in float keeps the fractional weights; rounding happens once, on the way back to
    // src's type.
    src.convertTo(f, CV_MAKETYPE(CV_32F, src.channels()));
    std::vector<cv::Mat> planes;
    cv::split(f, planes);
    for (cv::Mat& p : planes)
        cv::multiply(p, window, p);
    cv::merge(planes, f);
    f.convertTo(dst, src.type());
    return true;
}

bool GainOffsetGamma_Apply(const cv::Mat& src, cv::Mat& dst, const GammaParams& params)
{
    if (!EightOrSixteen(src))
        return false;
    cv::Mat out;
    // Offset and gain come before gamma, so the curve acts on samples already saturated to the
    // depth's range. dst is assigned only after both steps succeed.
    if (!ApplyOffsetGain(src, out, params.offset, params.gain, false))
        return false;
    // The table is applied in place: one new image for the whole step.
    if (!Gamma_ApplyLUT(out, out, params.gamma))
        return false;
    dst = out;
    return true;
}

} // namespace Calculate
