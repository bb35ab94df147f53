/*
 * Evens out image backgrounds, brings out detail around a centre and finds objects above the
 * background. RotationalGradient_Transform works in polar coordinates, where a turn is a shift of
 * rows. The GradientReducer functions estimate a smooth background per plane, subtract it and add
 * its mean back; colour planes run as parallel tasks, and the fast variant estimates on a small
 * copy. NormalizedThreshold_Objects uses that variant on a denoised, stretched grey image before
 * it thresholds. The vector routines give the same values as the plain loops beside them. The only
 * state kept is one cached comparison with the library.
 */
#include "calculate/Calculate_Gradient.h"

#include "calculate/Calculate_Calibration.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Cpu.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_SmallBlur.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <functional>

namespace Calculate {

namespace {

bool PolarInputUsable(const cv::Mat& image, double radius)
{
    // A NaN radius fails the last comparison and is refused too.
    return !image.empty() && std::max(image.rows, image.cols) >= 10 && radius >= 10.0;
}

// Without WARP_FILL_OUTLIERS the warp leaves pixels that map outside the source unset
// (the inverse warp reallocates its output first), so outliers are always filled with 0.
void WarpPolarInto(const cv::Mat& src, cv::Mat& out, cv::Size size, cv::Point2f centre, double radius, int flags)
{
    cv::warpPolar(src, out, size, centre, radius, flags | cv::WARP_FILL_OUTLIERS);
}

} // namespace

bool PolarWarp(const cv::Mat& src, cv::Mat& out, cv::Point2f centre, double radius, int flags)
{
    if (!PolarInputUsable(src, radius))
        return false;
    // One column per pixel of radius and about one row per pixel along the circle at half the
    // radius. A radius of 100 gives 100 columns and 314 rows, each row being about 1.15 degrees.
    const cv::Size size(cvRound(radius), cvRound(radius * CV_PI));
    WarpPolarInto(src, out, size, centre, radius, flags);
    return true;
}

bool InversePolarWarp(const cv::Mat& polar, cv::Mat& out, cv::Size size, cv::Point2f centre, double radius,
                      int flags)
{
    if (!PolarInputUsable(polar, radius))
        return false;
    // The result matches the original only when centre, radius and flags are those of the forward
    // warp.
    WarpPolarInto(polar, out, size, centre, radius, flags | cv::WARP_INVERSE_MAP);
    return true;
}

void RollRows(cv::Mat& out, const cv::Mat& src, int k)
{
    if (src.empty()) {
        out = src.clone();
        return;
    }
    const int rows = src.rows;
    // The remainder of a negative number is negative in C++, so rows is added and the remainder
    // taken again: k = -1 with 10 rows gives 9.
    const int shift = ((k % rows) + rows) % rows;
    if (shift == 0) {
        out = src.clone();
        return;
    }
    cv::Mat rolled(src.size(), src.type());
    // Source row shift becomes row 0 and the rows before it wrap round to the end. With 10 rows
    // and a shift of 3, rows 0..2 land on 7..9. In a polar image this is a turn, as the last angle
    // borders on the first.
    src.rowRange(shift, rows).copyTo(rolled.rowRange(0, rows - shift));
    src.rowRange(0, shift).copyTo(rolled.rowRange(rows - shift, rows));
    out = rolled;
}

float MaxRadiusFromCenter(const cv::Mat& image, cv::Point2f centre)
{
    // A centre outside the image gives 0, which the polar warps refuse as a radius.
    if (image.empty() || !IsPointInRect(cv::Point2d(centre.x, centre.y), cv::Rect(0, 0, image.cols, image.rows)))
        return 0.0f;
    // The farthest point of a rectangle is one of its corners, so four distances are enough. A 300
    // x 400 image with its centre at (150, 200) gives 250.
    const double corners[4][2] = {{0, 0}, {double(image.cols), 0}, {0, double(image.rows)},
                                  {double(image.cols), double(image.rows)}};
    double best = 0.0;
    for (const auto& c : corners)
        best = std::max(best, std::hypot(c[0] - centre.x, c[1] - centre.y));
    return static_cast<float>(best);
}

bool RotationalGradient_Transform(const cv::Mat& src, cv::Mat& out, cv::Point2f centre, double radius, float shift,
                                  float angle, int flags)
{
    if (src.empty())
        return false;
    cv::Mat f;
    // Float samples are needed because the difference further down goes negative.
    src.convertTo(f, CV_MAKETYPE(CV_32F, src.channels()));
    cv::Mat P;
    if (!PolarWarp(f, P, centre, radius, flags))
        return false;
    // Turns degrees into polar rows: with 314 rows, 15 degrees are 13.08 and become 13 one way and
    // -13 the other.
    const float rows = static_cast<float>(P.rows);
    const int kPlus = static_cast<int>(std::round(rows / 360.0f * angle));
    const int kMinus = static_cast<int>(std::round(-angle * rows / 360.0f));
    cv::Mat A, B;
    RollRows(A, P, kPlus);
    RollRows(B, P, kMinus);
    // The shift is given in source pixels and rescaled to polar columns. With 100 polar columns
    // for a 200 pixel wide source, a shift of 2 becomes 1 column.
    const float offset = (static_cast<float>(P.cols) / static_cast<float>(src.cols)) * shift;
    A = TranslateMat(A, offset, 0.0);
    B = TranslateMat(B, offset, 0.0);
    // Twice the image less its copies turned either way. With no radial shift, whatever is the
    // same at each angle cancels, and what changes with the angle remains.
    const cv::Mat Q = 2.0 * P - A - B;

    cv::Mat back;
    WarpPolarInto(Q, back, src.size(), centre, radius, flags | cv::WARP_INVERSE_MAP);
    if (P.cols != static_cast<int>(std::round(radius)) || P.rows != static_cast<int>(std::round(CV_PI * radius)))
        return false;
    // One range is measured over the channels together, and it includes the zeros outside the
    // circle. With differences from -100 to 300, a zero ends at about 16384, a quarter of the
    // scale.
    cv::normalize(back, back, 0, 65535, cv::NORM_MINMAX);
    back.convertTo(out, CV_MAKETYPE(CV_16U, src.channels()));
    return true;
}

bool AutoStretch_Thumbnail(const cv::Mat& src, cv::Mat& out)
{
    if (src.empty())
        return false;
    cv::Mat thumb;
    // The levels come from a 60 x 60 copy whatever the proportions of src; the stretch itself is
    // applied to the full image.
    cv::resize(src, thumb, cv::Size(60, 60), 0, 0, cv::INTER_LINEAR);
    int lo = 0, hi = 0;
    if (!GetMinMaxLevels_Blurred(thumb, lo, hi, 2))
        return false;
    const int range = hi - lo;
    int offset = 0;
    double gain = 1.0;
    if (src.depth() == CV_16U) {
        // A nearly flat image gets a fixed gain and no offset, which also keeps a range of 0 out
        // of the division. Otherwise levels 1000 to 5096 have a range of 4096 and give offset
        // -1000 and gain 16.
        if (range <= 32)
            gain = 1000.0;
        else {
            offset = -lo;
            gain = 65536.0 / range;
        }
    } else {
        if (range <= 3)
            gain = 50.0;
        else {
            offset = -lo;
            gain = 256.0 / range;
        }
    }
    return ApplyOffsetGain(src, out, offset, gain, false);
}

bool BackGroundMask(const cv::Mat& src, cv::Mat& mask, double t, double g)
{
    if (src.empty() || src.rows < 50 || src.cols < 50)
        return false;
    // The adaptive threshold works on 8-bit samples only.
    if (src.depth() != CV_8U && src.depth() != CV_16U)
        return false;
    // The longer side becomes about 800 pixels, so a smaller image is enlarged here.
    const double scale = 800.0 / std::max(src.rows, src.cols);
    cv::Mat small;
    cv::resize(src, small, cv::Size(), scale, scale, cv::INTER_LINEAR);
    if (small.channels() > 1) {
        cv::Mat mono;
        if (!RGBtoMono(small, mono, 1.0, 1.0, 1.0, false))
            return false;
        small = mono;
    }
    // Dividing by 257 takes 65535 to 255, and the gain g goes into the same step so that the
    // samples are rounded once.
    if (small.depth() == CV_16U)
        small.convertTo(small, CV_8U, g / 257.0);
    else
        small.convertTo(small, -1, g);

    // The margin is half a percent of the side plus one pixel: an 800 x 600 copy loses 5 columns
    // and 4 rows at each edge.
    const int mx = small.cols / 200 + 1;
    const int my = small.rows / 200 + 1;
    const cv::Rect inner = Rect_Inflate(cv::Rect(0, 0, small.cols, small.rows), -mx, -my);
    if (inner.area() <= 0)
        return false;
    cv::Mat th;
    // The 2001 pixel window is wider than the reduced image, so each local mean draws on the whole
    // frame. A pixel passes when it is above that mean less (t - 20): at t = 30 it may be up to 10
    // levels darker, at t = 20 it must exceed the mean.
    cv::adaptiveThreshold(small(inner), th, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 2001, t - 20);
    // The margin is put back as 0 and the inversion that follows makes it 255. In the finished
    // mask, 255 therefore stands for the margin and for pixels that did not pass.
    cv::copyMakeBorder(th, th, my, my, mx, mx, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::subtract(cv::Scalar(255), th, th);
    // Nearest neighbour keeps the mask at 0 and 255 only.
    cv::resize(th, mask, src.size(), 0, 0, cv::INTER_NEAREST);
    return true;
}

bool DefineGridPointsOnMat(const cv::Mat& image, int n, std::vector<cv::Point>& points)
{
    if (image.empty() || image.rows < 30 || image.cols < 30)
        return false;
    // Counts outside 5..35 are pulled to the nearer limit rather than refused.
    n = std::clamp(n, 5, 35);
    const double rows = image.rows, cols = image.cols;
    if (image.rows < image.cols) {
        // The longer side gets n cells of width g, and the shorter one as many as fit, stretched
        // to fill it. For 600 x 400 and n = 10, g is 60, 6 rows fit and each is 66.7 high, so the
        // first point is (30, 33).
        const double g = cols / n;
        const int m = static_cast<int>(rows / g);
        // The image is narrower than one cell: nothing is added to points, yet the call succeeds.
        if (m <= 0)
            return true;
        const double r = rows / m;
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j)
                points.emplace_back(static_cast<int>(j * g + g / 2), static_cast<int>(i * r + r / 2));
    } else {
        // The same layout with the sides exchanged, used for square images too. Points are
        // appended, so what the vector held before stays in front.
        const double g = rows / n;
        for (int i = 0; i < n; ++i) {
            const int m = static_cast<int>(cols / g);
            if (m <= 0)
                continue;
            const double c = cols / m;
            for (int j = 0; j < m; ++j)
                points.emplace_back(static_cast<int>(j * c + c / 2), static_cast<int>(i * g + g / 2));
        }
    }
    return true;
}

void SubtractBackground(const cv::Mat& image, const cv::Mat& model, cv::Mat& out, double k)
{
    if (image.empty() || model.empty() || image.size() != model.size() || model.depth() != CV_16U)
        return;
    if (image.channels() != model.channels() || (image.depth() != CV_8U && image.depth() != CV_16U))
        return;
    cv::Mat base;
    // 8-bit images are brought to the model's 16-bit scale, so the result is 16-bit for either
    // input depth.
    if (image.depth() == CV_8U)
        image.convertTo(base, CV_MAKETYPE(CV_16U, image.channels()), 257.0);
    else
        base = image;
    cv::Mat result;
    // This difference stops at 0 before the mean is added. With a model value of 1200 and a mean
    // of 1100, a pixel of 1500 becomes 1400, while each pixel at or below 1200 becomes 1100.
    cv::subtract(base, model, result);
    cv::add(result, cv::mean(model), result);
    // The factor multiplies the added mean as well, so the background level moves with the
    // contrast.
    if (k != 1.0)
        result.convertTo(result, -1, k);
    out = result;
}

bool Background_BalanceOffsets(const cv::Mat& image, double offsets[3])
{
    if (image.empty() || image.channels() != 3)
        return false;
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    double level[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (!BackgroundLevel_Mono(planes[size_t(i)], level[i], true))
            return false;
    // The usual luma weights for planes in blue, green, red order. Levels 100, 200 and 300 give
    // 218.5 and offsets of 118.5, 18.5 and -81.5.
    const double common = 0.114 * level[0] + 0.587 * level[1] + 0.299 * level[2];
    for (int i = 0; i < 3; ++i)
        offsets[i] = common - level[i];
    return true;
}

bool Background_ApplyBalance(std::vector<cv::Mat>& planes, const double offsets[3])
{
    if (planes.size() != 3)
        return false;
    std::vector<cv::Mat> adjusted(3);
    for (size_t i = 0; i < 3; ++i) {
        // The gain is tied to the offset: with m = 65535, an offset of 655.35 gives 0.99, and a
        // negative offset gives a gain above 1. The offset itself is passed on without its
        // fraction.
        const double m = Mat_FullScale(planes[i]);
        const double d = offsets[i];
        if (!ApplyOffsetGain(planes[i], adjusted[i], static_cast<int>(d), (m - d) / m, false))
            return false;
    }
    // Replaced only after the three planes have succeeded, so a failure leaves the caller's planes
    // unchanged.
    planes = adjusted;
    return true;
}

void BalanceChannelBackgrounds(const cv::Mat& image, cv::Mat& out)
{
    double offsets[3];
    if (!Background_BalanceOffsets(image, offsets))
        return;
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    if (!Background_ApplyBalance(planes, offsets))
        return;
    cv::merge(planes, out);
}

} // namespace Calculate

namespace Calculate {

namespace {

// Runs of object pixels (mask 0) take the minimum of the six pixels to their
// left, written into both images, so later runs of the row start from them.
template <typename T>
void FillObjectRuns(const cv::Mat& mask, cv::Mat& blurred, cv::Mat& copy)
{
    // The loops stay 6 pixels away from each edge. On the left this keeps the look-back of 6
    // samples inside the row: at j = 6 it reads columns 0 to 5.
    for (int i = 6; i <= mask.rows - 7; ++i) {
        const uchar* m = mask.ptr<uchar>(i);
        T* g = blurred.ptr<T>(i);
        T* c = copy.ptr<T>(i);
        bool inRun = false;
        T value = 0;
        for (int j = 6; j <= mask.cols - 7; ++j) {
            if (m[j] != 0) {
                inRun = false;
                continue;
            }
            if (!inRun) {
                // g already holds the fill of earlier runs, so a run close behind another takes up
                // its value. The value is taken once at the start of a run and holds to its end.
                value = *std::min_element(g + j - 6, g + j);
                inRun = true;
            }
            c[j] = g[j] = value;
        }
    }
}

} // namespace

bool GradientReducer_Background(const cv::Mat& plane, cv::Mat& background, int blurSize, int threshold)
{
    if (plane.empty() || plane.channels() != 1)
        return false;
    if (plane.depth() != CV_8U && plane.depth() != CV_16U)
        return false;
    // Setting the lowest bit makes the size odd, as a Gaussian kernel needs: 86 becomes 87, and
    // zero or less becomes 1.
    const int k = std::max(1, blurSize | 1);
    cv::Mat b;
    GaussianBlur_16U(plane, b, k, 0);
    // The limit is relative to the image's own mean, whose fraction is dropped: a mean of 41.7 and
    // a threshold of 10 give 51. The threshold is in the units of the plane.
    const double t = threshold + int(cv::mean(b)[0]);
    // 255 marks background and 0 marks objects, the convention FillObjectRuns reads.
    cv::Mat mask = b < t;
    cv::Mat d = cv::Mat::zeros(plane.size(), plane.type());
    // Object pixels stay 0 in d. The blur that follows therefore dips around them, and
    // FillObjectRuns puts a neighbouring level over the object pixels.
    plane.copyTo(d, mask);
    cv::Mat g;
    GaussianBlur_16U(d, g, 0, k);
    cv::Mat c = g.clone();
    // 13 is the smallest side that leaves a pixel between two margins of 6.
    if (plane.rows >= 13 && plane.cols >= 13) {
        if (plane.depth() == CV_8U)
            FillObjectRuns<uchar>(mask, g, c);
        else
            FillObjectRuns<unsigned short>(mask, g, c);
    }
    // With its minimum removed, the estimate keeps only the unevenness; the level common to the
    // whole plane is not subtracted from the image.
    double minimum = 0.0;
    cv::minMaxLoc(c, &minimum);
    cv::subtract(c, cv::Scalar(minimum), c);
    GaussianBlur_16U(c, background, 0, 7);
    return true;
}

bool GradientReducer_Plane(const cv::Mat& plane, cv::Mat& result, cv::Mat& background, int blurSize, int threshold,
                           double factor)
{
    cv::Mat estimate;
    if (!GradientReducer_Background(plane, estimate, blurSize, threshold))
        return false;
    cv::Mat blurred;
    GaussianBlur_16U(estimate, blurred, 0, 7);
    cv::Mat reduced;
    // In the plane's own type the difference stops at 0 where the background is the higher one.
    cv::subtract(plane, blurred, reduced);
    const double m = cv::mean(blurred)[0];
    // The mean goes back in and the sum is scaled: a difference of 40 with a mean of 20 and a
    // factor of 1.5 gives 90. Values beyond the type's range saturate.
    reduced.convertTo(reduced, plane.type(), factor, m * factor);
    background = blurred;
    result = reduced;
    return true;
}

bool GradientReducer_Task(SparamGradient& params)
{
    if (!params.result || !params.background)
        return false;
    return GradientReducer_Plane(params.plane, *params.result, *params.background, params.blurSize, params.threshold,
                                 params.factor);
}

bool GradientReducer(const cv::Mat& input, cv::Mat& output, cv::Mat* backgrounds, int blurSize, int threshold,
                     double factor)
{
    // backgrounds has to point to one image for a grey input and to three for a colour one.
    if (input.empty() || !backgrounds)
        return false;
    if (input.channels() == 1)
        return GradientReducer_Plane(input, output, backgrounds[0], blurSize, threshold, factor);
    if (input.channels() != 3)
        return false;
    std::vector<cv::Mat> planes;
    cv::split(input, planes);
    cv::Mat results[3];
    cv::Mat planeBackgrounds[3];
    std::vector<std::function<bool()>> tasks;
    for (int i = 0; i < 3; ++i) {
        SparamGradient params;
        params.plane = planes[size_t(i)];
        params.result = &results[i];
        params.background = &planeBackgrounds[i];
        params.blurSize = blurSize;
        params.threshold = threshold;
        params.factor = factor;
        // Each task holds its own copy of params, but the pointers inside lead to the local arrays
        // above. The tasks must therefore be finished before this function returns.
        tasks.push_back([params]() mutable { return GradientReducer_Task(params); });
    }
    // output and backgrounds are written after this check, so a failed run leaves them as they
    // were.
    if (!Pool_RunInWaves(tasks, 3))
        return false;
    cv::merge(std::vector<cv::Mat>{results[0], results[1], results[2]}, output);
    for (int i = 0; i < 3; ++i)
        backgrounds[i] = planeBackgrounds[i];
    return true;
}

cv::Size GradientReducer_WorkingSize(const cv::Size& size, int side)
{
    if (size.width <= 0 || size.height <= 0 || side < 1)
        return cv::Size();
    cv::Size working;
    // The longer side becomes side: 6000 x 4000 with 80 gives 80 x 53. The product is 64-bit, and
    // the shorter side is kept from reaching 0 below.
    if (size.width > size.height)
        working = cv::Size(side, int(int64_t(size.height) * side / size.width));
    else
        working = cv::Size(int(int64_t(size.width) * side / size.height), side);
    working.width = std::max(working.width, 1);
    working.height = std::max(working.height, 1);
    return working;
}

bool GradientReducer_ApplyModels(const cv::Mat& image, const cv::Mat* models, double gain, const double* offsets,
                                 cv::Mat& out)
{
    if (image.empty() || !models || (image.channels() != 1 && image.channels() != 3))
        return false;
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    // models needs one single-channel entry per plane of the image; they are read in the order of
    // the planes.
    for (size_t k = 0; k < planes.size(); ++k) {
        const cv::Mat& model = models[k];
        if (model.empty() || model.channels() != 1)
            return false;
        // The mean of the model as found, before it is resized.
        const double m = cv::mean(model)[0];
        cv::Mat full;
        cv::resize(model, full, image.size(), 0, 0, cv::INTER_LINEAR);
        if (full.type() != planes[k].type())
            full.convertTo(full, planes[k].type());
        cv::Mat reduced;
        cv::subtract(planes[k], full, reduced);
        // Subtraction, mean and gain as in GradientReducer_Plane, written back over the split
        // plane. The caller's image is not changed.
        reduced.convertTo(planes[k], image.depth(), gain, m * gain);
    }
    // Offsets have no effect on a grey image, even when they are given.
    if (offsets && planes.size() == 3 && !Background_ApplyBalance(planes, offsets))
        return false;
    cv::merge(planes, out);
    return true;
}

namespace {

// The bilinear taps of cv::resize along one side, source n to destination d:
// the first of the two source samples and their weights. Along x the library
// keeps the taps inside the source, and from position pairs on takes the one
// sample; along y it clamps the rows only, never the weights.
struct LinearTaps {
    std::vector<int> first;
    std::vector<float> weight0, weight1;
    // Positions below pairs blend two neighbouring samples; from pairs on, the single sample at
    // first is taken.
    int pairs = 0;
};

LinearTaps ResizeTaps(int n, int d, bool keepInside)
{
    LinearTaps t;
    t.first.resize(std::size_t(d));
    t.weight0.resize(std::size_t(d));
    t.weight1.resize(std::size_t(d));
    t.pairs = d;
    // A double inverse instead of n / d, because the two can differ in the last bit and the
    // weights have to match the library's.
    const double scale = 1.0 / (double(d) / n);
    for (int i = 0; i < d; ++i) {
        // Aligns pixel centres. Going from 4 samples to 8, position 1 falls at 0.25, which is
        // sample 0 with weights 0.75 and 0.25. Position 0 falls at -0.25 and is pulled onto sample
        // 0 when keepInside is set.
        float f = float((i + 0.5) * scale - 0.5);
        int s = cvFloor(f);
        f -= float(s);
        if (keepInside) {
            if (s < 0) {
                f = 0;
                s = 0;
            }
            // s does not decrease with i, so the minimum holds the first position without a right
            // neighbour. From 4 samples to 8 that is position 7, at 3.25. With a single source
            // sample pairs becomes 0, and nothing is read past it.
            if (s + 1 >= n) {
                t.pairs = std::min(t.pairs, i);
                if (s >= n - 1) {
                    f = 0;
                    s = n - 1;
                }
            }
        }
        t.first[std::size_t(i)] = s;
        t.weight0[std::size_t(i)] = 1.f - f;
        t.weight1[std::size_t(i)] = f;
    }
    return t;
}

// One output row from the two resized background rows h0 and h1 and their
// weights, from position from on. The background value is an interpolation
// of 16-bit samples, below 65535.5: it needs no saturation.
void SubtractRow_Plain(const float* h0, const float* h1, float b0, float b1, const ushort* in, float level, int from,
                       int n, ushort* out)
{
    for (int x = from; x < n; ++x) {
        const float p = h0[x] * b0, q = h1[x] * b1;
        // The background is rounded to a whole number before it is subtracted, as a resize into 16
        // bits would do. An input of 1000, a background of 300.4 and a level of 250.5 give 700 +
        // 250.5, and the half goes to the even 950.
        const int b = cv::saturate_cast<ushort>(p + q);
        const float d = float(int(in[x]) - b) + level;
        out[x] = cv::saturate_cast<ushort>(d);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_GRADIENT_AVX2 1
// The same, 16 samples at a time (products and sums in separate steps, as the
// library rounds them).
__attribute__((target("avx2"))) void SubtractRow_Avx2(const float* h0, const float* h1, float b0, float b1,
                                                      const ushort* in, float level, int n, ushort* out)
{
    // The closing step below starts at n - 16, which would lie before the row here.
    if (n < 16) {
        SubtractRow_Plain(h0, h1, b0, b1, in, level, 0, n, out);
        return;
    }
    const __m256 w0 = _mm256_set1_ps(b0), w1 = _mm256_set1_ps(b1), m = _mm256_set1_ps(level);
    // The last 16 samples are done again from n - 16: each is its own.
    for (int x = 0;; x = std::min(x + 16, n - 16)) {
        __m256i r[2];
        for (int half = 0; half < 2; ++half) {
            const int at = x + 8 * half;
            const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(h0 + at), w0);
            const __m256 q = _mm256_mul_ps(_mm256_loadu_ps(h1 + at), w1);
            const __m256i b = _mm256_cvtps_epi32(_mm256_add_ps(p, q));
            const __m256i v = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
            // The conversion rounds halves to even in the default rounding mode, as saturate_cast
            // does in the plain version.
            r[half] = _mm256_cvtps_epi32(_mm256_add_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(v, b)), m));
        }
        // Saturated to 16 bits, lanes back in order.
        const __m256i packed = _mm256_packus_epi32(r[0], r[1]);
        // The pack works within each 128-bit half and leaves the quarters in the order 0, 2, 1, 3
        // of the samples wanted. 0xD8 exchanges the middle two.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xD8));
        // With n = 40 the blocks start at 0, 16 and 24, so samples 24 to 31 are computed twice.
        // This needs out to be separate from in, as the second pass would otherwise read finished
        // samples.
        if (x + 16 >= n)
            break;
    }
}

// A background row resized along x, 8 positions at a time while they take two
// samples (fetched as one 32-bit pair): s[first] x weight0 + s[first + 1] x
// weight1. Returns where it stopped.
__attribute__((target("avx2"))) int ResizeRow_Avx2(const ushort* s, const LinearTaps& xs, float* h)
{
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    int x = 0;
    // Stopping at pairs guarantees that s[first + 1] still lies in the row for each position
    // fetched.
    for (; x + 8 <= xs.pairs; x += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs.first.data() + x));
        // The scale of 2 makes the indices count 16-bit samples. On this little-endian platform,
        // the low half of each fetched value is s[first] and the high half s[first + 1].
        const __m256i pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s), at, 2);
        const __m256 a = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(pair, low)),
                                       _mm256_loadu_ps(xs.weight0.data() + x));
        const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(pair, 16)),
                                       _mm256_loadu_ps(xs.weight1.data() + x));
        _mm256_storeu_ps(h + x, _mm256_add_ps(a, b));
    }
    return x;
}
#endif

void SubtractRow(const float* h0, const float* h1, float b0, float b1, const ushort* in, float level, int n,
                 ushort* out)
{
#ifdef VMQ_GRADIENT_AVX2
    if (Cpu_HasAvx2()) {
        SubtractRow_Avx2(h0, h1, b0, b1, in, level, n, out);
        return;
    }
#endif
    SubtractRow_Plain(h0, h1, b0, b1, in, level, 0, n, out);
}

// input - (background resized to the input's size) + level for one-channel
// 16-bit images, with the roundings of cv::resize (bilinear, in float),
// cv::subtract into float and convertTo, in one pass: the background's rows
// are resized along x once, then each output row is made from two of them.
void SubtractResizedBackground_Pass(const cv::Mat& input, const cv::Mat& background, double level, cv::Mat& output)
{
    const LinearTaps xs = ResizeTaps(background.cols, input.cols, true);
    // Vertically the weights stay as computed even beyond the edge; the row numbers are clamped
    // where the rows are picked.
    const LinearTaps ys = ResizeTaps(background.rows, input.rows, false);
    // Holds each background row already widened to the input's width, in float, so the horizontal
    // work is done once per background row instead of once per output row.
    cv::Mat rows(background.rows, input.cols, CV_32FC1);
    for (int y = 0; y < background.rows; ++y) {
        const ushort* s = background.ptr<ushort>(y);
        float* h = rows.ptr<float>(y);
        int x = 0;
#ifdef VMQ_GRADIENT_AVX2
        if (Cpu_HasAvx2())
            x = ResizeRow_Avx2(s, xs, h);
#endif
        // Takes over where the vector routine stopped, or from 0 without it.
        for (; x < xs.pairs; ++x) {
            const std::size_t i = std::size_t(x);
            const float a = s[xs.first[i]] * xs.weight0[i];
            const float b = s[xs.first[i] + 1] * xs.weight1[i];
            h[x] = a + b;
        }
        for (; x < input.cols; ++x)
            h[x] = s[xs.first[std::size_t(x)]];
    }
    cv::Mat out(input.size(), CV_16UC1);
    for (int y = 0; y < input.rows; ++y) {
        // Above the first row sy is -1 and both clamped numbers are 0, so row 0 is blended with
        // itself. The same happens with the last row at the bottom.
        const int sy = ys.first[std::size_t(y)];
        SubtractRow(rows.ptr<float>(std::clamp(sy, 0, background.rows - 1)),
                    rows.ptr<float>(std::clamp(sy + 1, 0, background.rows - 1)), ys.weight0[std::size_t(y)],
                    ys.weight1[std::size_t(y)], input.ptr<ushort>(y), float(level), input.cols, out.ptr<ushort>(y));
    }
    output = out;
}

// The same with the library's three calls.
void SubtractResizedBackground_Library(const cv::Mat& input, const cv::Mat& background, double level,
                                       cv::Mat& output)
{
    cv::Mat resized;
    cv::resize(background, resized, input.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat difference;
    // The difference is kept in float, so values below 0 survive until the level has been added.
    cv::subtract(input, resized, difference, cv::noArray(), CV_32F);
    difference.convertTo(output, input.type(), 1.0, level);
}

// The one pass where it gives the library's values on this build (checked
// once), for a 16-bit background no larger than the input.
void SubtractResizedBackground(const cv::Mat& input, const cv::Mat& background, double level, cv::Mat& output)
{
    static const bool same = [] {
        // The fixed seed makes the check repeatable. The width of 97 is six blocks of 16 and one
        // sample over, so the overlapping last block is tried as well.
        cv::RNG rng(0x6a5);
        cv::Mat in(53, 97, CV_16UC1), bg(7, 11, CV_16UC1), ours, library;
        rng.fill(in, cv::RNG::UNIFORM, 0, 65536);
        rng.fill(bg, cv::RNG::UNIFORM, 0, 65536);
        SubtractResizedBackground_Pass(in, bg, 1234.567, ours);
        SubtractResizedBackground_Library(in, bg, 1234.567, library);
        return cv::countNonZero(ours != library) == 0;
    }();
    // Other types, and backgrounds larger than the input on either side, go through the library,
    // which handles them without the assumptions of the single pass.
    if (same && input.type() == CV_16UC1 && background.type() == CV_16UC1 && !background.empty()
        && background.cols <= input.cols && background.rows <= input.rows)
        SubtractResizedBackground_Pass(input, background, level, output);
    else
        SubtractResizedBackground_Library(input, background, level, output);
}

} // namespace

void GradientReducer_Fast(const cv::Mat& input, cv::Mat& output, int threshold, int tableIndex, int targetSide)
{
    static const int kBlurSizes[9] = {87, 137, 87, 61, 49, 37, 27, 13, 9};
    if (input.empty() || input.channels() != 1 || targetSide < 1)
        return;
    // An index outside 1..8 falls back to 87. Within the range a higher index means a smaller
    // kernel, from 137 at 1 to 9 at 8.
    const int k = (tableIndex >= 1 && tableIndex <= 8) ? kBlurSizes[tableIndex] : 87;
    const cv::Size size = GradientReducer_WorkingSize(input.size(), targetSide);
    cv::Mat small;
    cv::resize(input, small, size, 0, 0, cv::INTER_LINEAR);
    // The threshold is given on the 8-bit scale: 60 becomes 15420 for a 16-bit input.
    if (input.depth() == CV_16U)
        threshold *= 257;
    cv::Mat discarded, smallBackground;
    // Only the background of the small copy is wanted; its reduced image is dropped. On failure
    // output is left untouched, which callers can test for.
    if (!GradientReducer_Plane(small, discarded, smallBackground, k, threshold, 1.0))
        return;
    // Added back after the subtraction, so the image keeps about the brightness of its background.
    const double m = cv::mean(smallBackground)[0];
    SubtractResizedBackground(input, smallBackground, m, output);
}

namespace {

#ifdef VMQ_GRADIENT_AVX2
// The columns of three of Median3x3_8U, 32 at a time: lowest, middle and
// highest of a, b and c at x into lo, mid and hi at x + 1. Returns where it
// stopped.
__attribute__((target("avx2"))) int SortColumns_Avx2(const uchar* a, const uchar* b, const uchar* c, int n, uchar* lo,
                                                     uchar* mid, uchar* hi)
{
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
        const __m256i l1 = _mm256_min_epu8(va, vb), h1 = _mm256_max_epu8(va, vb);
        // Results go one place to the right, because slot 0 is reserved for the repeated left
        // edge.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + x + 1), _mm256_min_epu8(l1, vc));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + x + 1), _mm256_max_epu8(h1, vc));
        // Middle of three without branches: for 9, 2 and 5 the smaller of the first two is 2,
        // min(9, 5) is 5, and the larger of these is 5.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x + 1), _mm256_max_epu8(l1, _mm256_min_epu8(h1, vc)));
    }
    return x;
}

__attribute__((target("avx2"))) inline __m256i Load32(const uchar* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The medians of Median3x3_8U from its sorted columns, 32 at a time, their
// lowest and highest kept lane by lane in low and high. Returns where it
// stopped.
__attribute__((target("avx2"))) int Medians_Avx2(const uchar* lo, const uchar* mid, const uchar* hi, int n, uchar* out,
                                                 uchar* low, uchar* high)
{
    // Loaded from the caller and stored back at the end, so the extremes carry over from row to
    // row.
    __m256i vlow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low));
    __m256i vhigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high));
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        // Slots x, x + 1 and x + 2 are image columns x - 1, x and x + 1. The farthest read is slot
        // n + 1, the repeated right edge.
        const __m256i l = _mm256_max_epu8(_mm256_max_epu8(Load32(lo + x), Load32(lo + x + 1)), Load32(lo + x + 2));
        const __m256i h = _mm256_min_epu8(_mm256_min_epu8(Load32(hi + x), Load32(hi + x + 1)), Load32(hi + x + 2));
        const __m256i m0 = Load32(mid + x), m1 = Load32(mid + x + 1), m2 = Load32(mid + x + 2);
        const __m256i m = _mm256_max_epu8(_mm256_min_epu8(m0, m1), _mm256_min_epu8(_mm256_max_epu8(m0, m1), m2));
        const __m256i v = _mm256_max_epu8(_mm256_min_epu8(l, m), _mm256_min_epu8(_mm256_max_epu8(l, m), h));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), v);
        vlow = _mm256_min_epu8(vlow, v);
        vhigh = _mm256_max_epu8(vhigh, v);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(low), vlow);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(high), vhigh);
    return x;
}
#endif

// The median of each 3 x 3 neighbourhood of 8-bit grey samples, the edge
// repeated (as cv::medianBlur with 3): each column of three sorted once, the
// median of nine being the median of the columns' largest low, median middle
// and smallest high. The lowest and highest median come with it.
void Median3x3_8U(const cv::Mat& src, cv::Mat& dst, uchar& lowest, uchar& highest)
{
    const int W = src.cols, H = src.rows;
    // dst must not share pixels with src: each row is read again for the row below it, after its
    // own output has been written.
    dst.create(H, W, CV_8UC1);
    // Sorted columns of one row, one sample of repeated edge on each side.
    std::vector<uchar> lo(std::size_t(W) + 2), mid(std::size_t(W) + 2), hi(std::size_t(W) + 2);
    auto med3 = [](uchar a, uchar b, uchar c) {
        return std::max(std::min(a, b), std::min(std::max(a, b), c));
    };
    // The extremes start at the opposite ends, so the first median replaces both. An accumulator
    // that saw no block keeps these values and has no influence on the final merge.
    uchar low = 255, high = 0;
#if CV_SIMD128
    cv::v_uint8x16 vlow = cv::v_setall_u8(255), vhigh = cv::v_setzero_u8();
#endif
#ifdef VMQ_GRADIENT_AVX2
    const bool avx2 = Cpu_HasAvx2();
    uchar lows[32], highs[32];
    std::fill(lows, lows + 32, uchar(255));
    std::fill(highs, highs + 32, uchar(0));
#endif
    for (int y = 0; y < H; ++y) {
        // Above the first row and below the last, the edge row itself is taken again.
        const uchar* a = src.ptr<uchar>(std::max(y - 1, 0));
        const uchar* b = src.ptr<uchar>(y);
        const uchar* c = src.ptr<uchar>(std::min(y + 1, H - 1));
        int x = 0;
#ifdef VMQ_GRADIENT_AVX2
        if (avx2)
            x = SortColumns_Avx2(a, b, c, W, lo.data(), mid.data(), hi.data());
#endif
#if CV_SIMD128
        // Continues from the x that the wider loop reached, and the scalar loop finishes the row.
        // The three loops compute the same thing, so a change to one has to be made in the others.
        for (; x + 16 <= W; x += 16) {
            const cv::v_uint8x16 va = cv::v_load(a + x), vb = cv::v_load(b + x), vc = cv::v_load(c + x);
            const cv::v_uint8x16 l1 = cv::v_min(va, vb), h1 = cv::v_max(va, vb);
            cv::v_store(lo.data() + x + 1, cv::v_min(l1, vc));
            cv::v_store(hi.data() + x + 1, cv::v_max(h1, vc));
            cv::v_store(mid.data() + x + 1, cv::v_max(l1, cv::v_min(h1, vc)));
        }
#endif
        for (; x < W; ++x) {
            lo[std::size_t(x) + 1] = std::min({a[x], b[x], c[x]});
            hi[std::size_t(x) + 1] = std::max({a[x], b[x], c[x]});
            mid[std::size_t(x) + 1] = med3(a[x], b[x], c[x]);
        }
        // Repeats the outermost sorted columns, so the windows at x = 0 and x = W - 1 need no
        // special case.
        lo[0] = lo[1];
        mid[0] = mid[1];
        hi[0] = hi[1];
        lo[std::size_t(W) + 1] = lo[std::size_t(W)];
        mid[std::size_t(W) + 1] = mid[std::size_t(W)];
        hi[std::size_t(W) + 1] = hi[std::size_t(W)];
        uchar* o = dst.ptr<uchar>(y);
        x = 0;
#ifdef VMQ_GRADIENT_AVX2
        if (avx2)
            x = Medians_Avx2(lo.data(), mid.data(), hi.data(), W, o, lows, highs);
#endif
#if CV_SIMD128
        for (; x + 16 <= W; x += 16) {
            const cv::v_uint8x16 l = cv::v_max(cv::v_max(cv::v_load(lo.data() + x), cv::v_load(lo.data() + x + 1)),
                                               cv::v_load(lo.data() + x + 2));
            const cv::v_uint8x16 h = cv::v_min(cv::v_min(cv::v_load(hi.data() + x), cv::v_load(hi.data() + x + 1)),
                                               cv::v_load(hi.data() + x + 2));
            const cv::v_uint8x16 m0 = cv::v_load(mid.data() + x), m1 = cv::v_load(mid.data() + x + 1),
                                 m2 = cv::v_load(mid.data() + x + 2);
            const cv::v_uint8x16 m = cv::v_max(cv::v_min(m0, m1), cv::v_min(cv::v_max(m0, m1), m2));
            const cv::v_uint8x16 v = cv::v_max(cv::v_min(l, m), cv::v_min(cv::v_max(l, m), h));
            cv::v_store(o + x, v);
            vlow = cv::v_min(vlow, v);
            vhigh = cv::v_max(vhigh, v);
        }
#endif
        for (; x < W; ++x) {
            const std::size_t i = std::size_t(x);
            const uchar l = std::max({lo[i], lo[i + 1], lo[i + 2]});
            const uchar h = std::min({hi[i], hi[i + 1], hi[i + 2]});
            // For columns (1, 5, 9), (2, 4, 6) and (3, 7, 8) the largest low is 3, the median
            // middle 5 and the smallest high 6. Their median, 5, is the median of the nine.
            o[x] = med3(l, med3(mid[i], mid[i + 1], mid[i + 2]), h);
            low = std::min(low, o[x]);
            high = std::max(high, o[x]);
        }
    }
#if CV_SIMD128
    // Folds the lanes of each accumulator into the scalar extremes, which until now cover only the
    // samples of the scalar loop.
    low = std::min(low, cv::v_reduce_min(vlow));
    high = std::max(high, cv::v_reduce_max(vhigh));
#endif
#ifdef VMQ_GRADIENT_AVX2
    low = std::min(low, *std::min_element(lows, lows + 32));
    high = std::max(high, *std::max_element(highs, highs + 32));
#endif
    lowest = low;
    highest = high;
}

// out[x] = table[in[x]] for n samples, the 256 entries of a 16-bit table.
// Plain loads, four at a time: AVX2 gathers took twice as long on the
// processors this runs on.
void LookUp16(const uchar* in, const ushort* table, int n, ushort* out)
{
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const ushort a = table[in[x]], b = table[in[x + 1]], c = table[in[x + 2]], d = table[in[x + 3]];
        out[x] = a;
        out[x + 1] = b;
        out[x + 2] = c;
        out[x + 3] = d;
    }
    for (; x < n; ++x)
        out[x] = table[in[x]];
}

} // namespace

bool NormalizedThreshold_Objects(const cv::Mat& input, cv::Mat& mask, double& scale, int thresholdOffset,
                                 int sizeLimit)
{
    if (input.empty() || input.cols < 30 || input.rows < 30)
        return false;
    if (input.depth() != CV_8U && input.depth() != CV_16U)
        return false;
    scale = 1.0;
    cv::Mat w;
    // Other kinds of image are cloned because w may later be filtered and stretched in place,
    // which would reach the caller's pixels.
    if ((input.cols + input.rows) / 2 < 1200) {
        // 8-bit grey is converted to 16 bits below, into an image of its own.
        w = input.depth() == CV_8U && input.channels() == 1 ? input : input.clone();
    } else {
        const int longer = std::max(input.cols, input.rows);
        // Keeps the proportions: 6000 x 4000 becomes 1200 x 800. The mean side is at least 1200
        // here, so the longer one is too and the image is not enlarged.
        const int other = int(float(std::min(input.cols, input.rows)) * 1200.0f / float(longer));
        const cv::Size size = input.cols >= input.rows ? cv::Size(1200, other) : cv::Size(other, 1200);
        cv::resize(input, w, size, 0, 0, cv::INTER_LINEAR);
        // Multiplying a mask position by scale leads back to the input: with 5, mask point (100,
        // 50) is (500, 250). The mask has the size of the working image, not of the input.
        scale = longer / 1200.0;
    }
    if (w.channels() > 1) {
        cv::Mat grey;
        ConvertToGray(w, grey);
        w = grey;
    }
    if (w.depth() == CV_8U) {
        // The median of 8-bit samples x 257 is their median x 257, and the
        // stretch of the 16-bit median maps each of its values alone: the
        // median is taken on the 8-bit samples, and the stretch of the values
        // it has (their lowest and highest included, so the same stretch) is
        // looked up.
        cv::Mat median;
        uchar low = 0, high = 0;
        Median3x3_8U(w, median, low, high);
        cv::Mat values(1, 256, CV_16UC1, cv::Scalar(0));
        // Only the levels between the extremes are filled in. The rest of the table is not looked
        // up, as no median lies outside.
        for (int v = low; v <= high; ++v)
            values.at<ushort>(0, v) = ushort(v * 257);
        // A view into values, so the stretch rewrites the table itself. When low equals high the
        // single entry becomes 0.
        cv::Mat stretched = values.colRange(low, high + 1);
        cv::normalize(stretched, stretched, 0, 65535, cv::NORM_MINMAX);
        cv::Mat looked(median.size(), CV_16UC1);
        for (int y = 0; y < median.rows; ++y)
            LookUp16(median.ptr<uchar>(y), values.ptr<ushort>(0), median.cols, looked.ptr<ushort>(y));
        w = looked;
    } else {
        cv::medianBlur(w, w, 3);
        cv::normalize(w, w, 0, 65535, cv::NORM_MINMAX);
    }
    // Tested on the input's size rather than on the reduced working image.
    if ((input.rows + input.cols) / 2 > sizeLimit) {
        cv::Mat reduced;
        // Index 7 selects a kernel of 13, used on a copy whose longer side is 80. If no background
        // is found, reduced stays empty and w is thresholded as it is.
        GradientReducer_Fast(w, reduced, 60, 7, 80);
        if (!reduced.empty())
            w = reduced;
    }
    double t = 0.0;
    if (!Threshold_AboveBackground(w, thresholdOffset + 16, t))
        return false;
    // Strictly above t gives 255, the rest 0.
    mask = w > t;
    return true;
}

bool GetSampleValuesUnderMask(const cv::Mat& image, const cv::Mat& mask, double& median, int& count)
{
    if (image.empty() || mask.empty())
        return false;
    if (mask.size() != image.size() || mask.type() != CV_8UC1)
        return false;
    // count is set even when the call then fails for an empty mask or an unsupported image type;
    // median is written only on success.
    count = cv::countNonZero(mask);
    if (count == 0)
        return false;
    if (image.type() != CV_8UC1 && image.type() != CV_16UC1)
        return false;
    std::vector<double> values;
    values.reserve(size_t(count));
    for (int y = 0; y < image.rows; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        // A non-zero mask value of any size selects the pixel; it does not weight it.
        for (int x = 0; x < image.cols; ++x)
            if (m[x] != 0)
                values.push_back(image.depth() == CV_8U ? image.ptr<uchar>(y)[x] : image.ptr<unsigned short>(y)[x]);
    }
    median = Median(values);
    return true;
}

} // namespace Calculate
