/*
 * Resizes, bins, shifts, turns and mirrors images, and works out the canvas on which moved frames
 * fit. RotateMat_Main applies a preset turn or mirror and hands its result to RotateMat, which
 * tries the exact quarter turns before it interpolates. Translate_RotateMat chains a shift and a
 * turn about a centre. For a canvas, Rect_BoundsAfterShiftRotate finds where a moved frame lands,
 * Rect_ExpandForShiftRotate unites that with the canvas, and Define_MatExpanded places an image on
 * the result. Most work goes into a fresh image that is assigned to the output at the end.
 */
#include "calculate/Calculate_Geometry.h"

#include "calculate/Calculate_Rect.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Calculate {

namespace {

bool HasPositiveSides(const cv::Mat& m)
{
    return !m.empty() && m.rows > 0 && m.cols > 0;
}

// Exact quarter turns by transpose and flip; false for any other angle.
bool TurnExact(const cv::Mat& src, cv::Mat& dst, double angle)
{
    if (angle == 0) {
        dst = src.clone();
    } else if (angle == 90) {
        cv::Mat t;
        cv::transpose(src, t);
        // After the transpose, the left-right flip sends row r, column c to row c, column rows - 1
        // - r. The top left corner ends at the top right, a clockwise quarter turn.
        cv::flip(t, dst, 1);
    } else if (angle == 180) {
        cv::Mat t;
        cv::flip(src, t, -1);
        dst = t;
    } else if (angle == 270) {
        cv::Mat t;
        cv::transpose(src, t);
        // Flipping the transpose top to bottom sends the top left corner to the bottom left, which
        // is 270 degrees clockwise.
        cv::flip(t, dst, 0);
    } else {
        return false;
    }
    return true;
}

// s / area rounded to nearest, halves to even, in integers. The quotient
// comes from a double product and is corrected by the exact remainder.
template <typename A>
A RoundedQuotient(A s, A area, double inverse)
{
    // The truncated product can miss the true quotient by one because the inverse is itself
    // rounded. The loops below move q until the remainder r lies in 0..area - 1.
    A q = A(double(s) * inverse);
    long long r = (long long)s - (long long)(q * area);
    while (r < 0) {
        --q;
        r += (long long)area;
    }
    while (r >= (long long)area) {
        ++q;
        r -= (long long)area;
    }
    // With area 4, a sum of 11 has q = 2 and r = 3 and rounds up to 3. A sum of 10 is a tie and
    // stays at the even 2, while 14 is a tie on the odd 3 and becomes 4.
    if (2 * r > (long long)area || (2 * r == (long long)area && (q & 1)))
        ++q;
    return q;
}

// Sums in integers of type A (wide enough for n * n samples): exact, and
// no floating point per sample, which the vector unit's state elsewhere in
// the program can make slow.
template <typename T, typename A>
void Bin(const cv::Mat& src, cv::Mat& dst, int n, bool sumMode, A maxValue, A scale)
{
    const int ch = src.channels();
    const int outW = dst.cols;
    const int outH = dst.rows;
    const A area = A(n) * A(n);
    const double inverse = 1.0 / double(area);
    // One accumulator per output sample, with channels interleaved as in the image rows.
    const size_t values = size_t(outW) * size_t(ch);
    const size_t blockValues = size_t(n) * size_t(ch);
    std::vector<A> acc(values);
    for (int j = 0; j < outH; ++j) {
        std::fill(acc.begin(), acc.end(), A(0));
        // Output row j gathers source rows j * n to j * n + n - 1. Rows and columns beyond the
        // last whole block are not read.
        for (int r = j * n; r < (j + 1) * n; ++r) {
            const T* p = src.ptr<T>(r);
            if (ch == 1) {
                for (size_t i = 0; i < values; ++i, p += n) {
                    A sum = 0;
                    for (int k = 0; k < n; ++k)
                        sum += p[k];
                    acc[i] += sum;
                }
            } else {
                // p moves on by a whole block of n pixels, while k steps through that block one
                // pixel at a time and c through the pixel's channels.
                for (size_t i = 0; i < values; i += size_t(ch), p += blockValues) {
                    A* a = &acc[i];
                    for (size_t k = 0; k < blockValues; k += size_t(ch))
                        for (int c = 0; c < ch; ++c)
                            a[c] += p[k + size_t(c)];
                }
            }
        }
        // The clip comes before the scale, so a widened 8-bit value ends at 255 * 257 = 65535 at
        // most. Four samples of 200 sum to 800, clip to 255 and give 65535; their mean of 200
        // gives 51400.
        const auto result = [&](A s) {
            const A v = sumMode ? s : RoundedQuotient(s, area, inverse);
            return std::min(v, maxValue) * scale;
        };
        if (dst.depth() == CV_16U) {
            unsigned short* o = dst.ptr<unsigned short>(j);
            for (size_t e = 0; e < values; ++e)
                o[e] = static_cast<unsigned short>(result(acc[e]));
        } else {
            unsigned char* o = dst.ptr<unsigned char>(j);
            for (size_t e = 0; e < values; ++e)
                o[e] = static_cast<unsigned char>(result(acc[e]));
        }
    }
}

void UniteRect2f(const cv::Rect2f& a, const cv::Rect2f& b, cv::Rect2f& out)
{
    // The negated comparisons also count a NaN side as empty. An empty rectangle is left out of
    // the union, as its corner would otherwise stretch the result towards itself.
    const bool aEmpty = !(a.width > 0) || !(a.height > 0);
    const bool bEmpty = !(b.width > 0) || !(b.height > 0);
    if (aEmpty) {
        out = b;
        return;
    }
    if (bEmpty) {
        out = a;
        return;
    }
    // Uniting x -2, width 10 with x 3, width 10 gives a left edge of -2, a right edge of 13 and a
    // width of 15.
    const float x = std::min(a.x, b.x);
    const float y = std::min(a.y, b.y);
    const float r = std::max(a.x + a.width, b.x + b.width);
    const float t = std::max(a.y + a.height, b.y + b.height);
    out = cv::Rect2f(x, y, r - x, t - y);
}

} // namespace

bool Resize_ByFactor(const cv::Mat& src, cv::Mat& dst, double fx, double fy, int interpolation)
{
    // Written as !(f > 0) so that a NaN factor is refused as well.
    if (!HasPositiveSides(src) || !(fx > 0) || !(fy > 0))
        return false;
    int w = 0, h = 0;
    // The size is worked out beforehand because cv::resize throws when a side rounds to nothing.
    Resize_NewSize(src, fx, fy, w, h);
    if (w < 1 || h < 1)
        return false;
    cv::resize(src, dst, cv::Size(), fx, fy, interpolation);
    return true;
}

bool Resize_ToSize(const cv::Mat& src, cv::Mat& dst, int width, int height, int interpolation)
{
    if (!HasPositiveSides(src) || width < 1 || height < 1)
        return false;
    cv::resize(src, dst, cv::Size(width, height), 0, 0, interpolation);
    return true;
}

void Resize_NewSize(const cv::Mat& image, double fx, double fy, int& widthOut, int& heightOut)
{
    // Adding 0.5 before the cut rounds to nearest: 101 columns at 0.25 are 25.25 and give 25.
    widthOut = int(fx * image.cols + 0.5);
    heightOut = int(fy * image.rows + 0.5);
}

void Resize_ToMaxSide(const cv::Mat& src, cv::Mat& dst, int n)
{
    if (!HasPositiveSides(src) || n < 1)
        return;
    int w = n, h = n;
    // A 4000 x 3000 image with n = 800 becomes 800 x 600. The product is taken in 64 bits so that
    // large sides do not overflow it.
    if (src.rows < src.cols)
        h = int(int64_t(n) * src.rows / src.cols);
    else
        w = int(int64_t(n) * src.cols / src.rows);
    // A very thin image would get a shorter side of 0, as 1000 x 1 does with n = 100, so both
    // sides are held at 1 or more.
    cv::resize(src, dst, cv::Size(std::max(w, 1), std::max(h, 1)), 0, 0, cv::INTER_LINEAR);
}

bool BinningOrMean(const cv::Mat& src, cv::Mat& dst, int n, bool sumMode, bool to16Bits)
{
    if (n == 0 || src.empty())
        return false;
    // This return comes before the type checks and before to16Bits is looked at, so an 8-bit
    // source stays 8-bit here.
    if (n == 1) {
        dst = src.clone();
        return true;
    }
    if (n < 0)
        return false;
    // Integer division drops an incomplete last block: 101 columns binned by 2 give 50, and the
    // last column is unused.
    const int outW = src.cols / n;
    const int outH = src.rows / n;
    if (outW < 1 || outW > 30000 || outH < 1 || outH > 30000)
        return false;
    const int ch = src.channels();
    if ((src.depth() != CV_8U && src.depth() != CV_16U) || (ch != 1 && ch != 3))
        return false;
    const bool wide = src.depth() == CV_16U;
    cv::Mat out(outH, outW, CV_MAKETYPE((wide || to16Bits) ? CV_16U : CV_8U, ch));
    // 32-bit sums while n * n samples of the input's maximum fit in them.
    const bool narrow = std::uint64_t(n) * std::uint64_t(n) * (wide ? 65535u : 255u) <= 0xFFFFFFFFu;
    // The bound lets 16-bit sources use 32-bit sums up to n = 256, since 65536 * 65535 still fits
    // and 257 * 257 * 65535 does not. For 8-bit sources the limit is n = 4104.
    if (wide && narrow)
        Bin<unsigned short, std::uint32_t>(src, out, n, sumMode, 65535u, 1u);
    else if (wide)
        Bin<unsigned short, std::uint64_t>(src, out, n, sumMode, 65535u, 1u);
    else if (narrow)
        Bin<unsigned char, std::uint32_t>(src, out, n, sumMode, 255u, to16Bits ? 257u : 1u);
    else
        Bin<unsigned char, std::uint64_t>(src, out, n, sumMode, 255u, to16Bits ? 257u : 1u);
    dst = out;
    return true;
}

cv::Mat TranslateMat(const cv::Mat& src, double dx, double dy)
{
    if (!HasPositiveSides(src))
        return cv::Mat();
    // A whole-pixel shift interpolates nothing: the frame is copied to its
    // place on zeros, the very samples the bilinear warp gives.
    if (dx == std::floor(dx) && dy == std::floor(dy) && std::abs(dx) < src.cols && std::abs(dy) < src.rows) {
        cv::Mat out = cv::Mat::zeros(src.size(), src.type());
        const cv::Rect whole(cv::Point(), src.size());
        const cv::Point shift{int(dx), int(dy)};
        // Clips the moved frame to the image. Moving a 10 x 8 image by (3, -2) gives x 3, y 0, 7 x
        // 6 as the target, read from x 0, y 2. The shift is smaller than the image on both axes,
        // so this is not empty.
        const cv::Rect to = whole & (whole + shift);
        src(to - shift).copyTo(out(to));
        return out;
    }
    // The matrix maps source to destination, and warpAffine inverts it itself; a positive dx
    // therefore moves the picture right.
    const cv::Matx23d m(1, 0, dx, 0, 1, dy);
    cv::Mat out;
    cv::warpAffine(src, out, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
}

bool AddBorders(const cv::Mat& src, cv::Mat& dst, int top, int bottom, int left, int right, double level,
                bool replicate)
{
    if (src.empty() || top < 0 || bottom < 0 || left < 0 || right < 0)
        return false;
    cv::Mat out;
    cv::copyMakeBorder(src, out, top, bottom, left, right, replicate ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT,
                       cv::Scalar::all(level));
    dst = out;
    return true;
}

void TranslateMat_Background(const cv::Mat& src, cv::Mat& dst, double dx, double dy, int background)
{
    if (!HasPositiveSides(src))
        return;
    // The size has to be read before dst is replaced. Of a dst passed in, only the size counts,
    // not the pixels.
    const cv::Size size = dst.empty() ? src.size() : dst.size();
    const cv::Matx23d m(1, 0, dx, 0, 1, dy);
    cv::Mat out;
    cv::warpAffine(src, out, m, size, cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(background));
    dst = out;
}

void ShiftAverage4(const cv::Mat& src, cv::Mat& dst, double d)
{
    if (!HasPositiveSides(src))
        return;
    if (d <= 0.1) {
        dst = src.clone();
        return;
    }
    // Each copy is quartered before it is added, because four bright copies summed whole would
    // saturate the sample type.
    cv::Mat out = TranslateMat(src, d, d) / 4;
    out += TranslateMat(src, d, -d) / 4;
    out += TranslateMat(src, -d, d) / 4;
    out += TranslateMat(src, -d, -d) / 4;
    dst = out;
}

void ShiftAverage4_Resize(const cv::Mat& src, cv::Mat& dst, double factor)
{
    if (!HasPositiveSides(src))
        return;
    cv::Mat smooth;
    ShiftAverage4(src, smooth, 0.2);
    // A factor that is zero, negative or NaN skips the resize and gives the smoothed image at its
    // own size. When the resize refuses, dst stays as it was.
    if (factor != 1 && factor > 0) {
        cv::Mat out;
        if (Resize_ByFactor(smooth, out, factor, factor, cv::INTER_LINEAR))
            dst = out;
        return;
    }
    dst = smooth;
}

bool RotateMat(const cv::Mat& src, cv::Mat& dst, double angle, bool keepSize, int background)
{
    if (!HasPositiveSides(src))
        return false;
    // Exact turns ignore keepSize and background: a 40 x 30 image turned by 90 is 30 x 40 in
    // either mode.
    if (TurnExact(src, dst, angle))
        return true;
    if (!std::isfinite(angle))
        return false;
    if (keepSize)
        return RotateMat_AboutCenter(src, dst, angle, cv::Point2d(src.cols * 0.5, src.rows * 0.5), background);
    // The angle is split into an exact clockwise quarter turn and a turn back by d, between 0 and
    // 90 degrees. An angle of 30 is 90 forward and 60 back, and -120 is 270 forward and 30 back.
    // One formula for canvas and offset then serves each case.
    cv::Mat tmp;
    double d = 0;
    if (angle > 0 && angle < 90) {
        TurnExact(src, tmp, 90);
        d = 90 - angle;
    } else if (angle > 90 && angle < 180) {
        TurnExact(src, tmp, 180);
        d = 180 - angle;
    } else if (angle > -90 && angle < 0) {
        tmp = src;
        d = std::abs(angle);
    } else if (angle > -180 && angle < -90) {
        TurnExact(src, tmp, 270);
        d = std::abs(angle) - 90;
    } else {
        return false;
    }
    if (!HasPositiveSides(tmp))
        return false;
    const double W = tmp.cols;
    const double H = tmp.rows;
    const double rad = d * CV_PI / 180.0;
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(0, 0), d, 1);
    // A counterclockwise turn about the top left corner lifts the top right corner to y = -W *
    // sin(d). Adding that height brings it down to row 0, while the left edge already starts at
    // column 0.
    m.at<double>(1, 2) = W * std::sin(rad);
    // For W = 100, H = 50 and d = 30 the width is 86.6 + 25, cut to 111, and the height 43.3 + 50,
    // cut to 93.
    const int outW = int(W * std::cos(rad) + H * std::sin(rad));
    const int outH = int(H * std::cos(rad) + W * std::sin(rad));
    if (outW < 1 || outH < 1)
        return false;
    cv::Mat out;
    cv::warpAffine(tmp, out, m, cv::Size(outW, outH), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                   cv::Scalar::all(background));
    dst = out;
    return true;
}

bool RotateMat_AboutCenter(const cv::Mat& src, cv::Mat& dst, double angle, const cv::Point2d& centre,
                           int background)
{
    if (!HasPositiveSides(src))
        return false;
    // A quarter turn takes no account of centre or background, and 90 and 270 swap the sides of
    // the result.
    if (TurnExact(src, dst, angle))
        return true;
    // getRotationMatrix2D turns counterclockwise for positive angles, the opposite of the
    // convention here, hence the minus sign.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), -angle, 1);
    cv::Mat out;
    cv::warpAffine(src, out, m, src.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar::all(background));
    dst = out;
    return true;
}

bool Translate_RotateMat(const cv::Mat& src, cv::Mat& dst, const cv::Point2d& centre, double dx, double dy,
                         double angle)
{
    if (!HasPositiveSides(src))
        return false;
    // The shift comes first, so centre is a position in the shifted frame, not in src.
    const cv::Mat shifted = TranslateMat(src, dx, dy);
    return RotateMat_AboutCenter(shifted, dst, angle, centre, 0);
}

bool FlipMat(const cv::Mat& src, cv::Mat& dst, int flipCode)
{
    if (!HasPositiveSides(src))
        return false;
    cv::Mat out;
    cv::flip(src, out, flipCode);
    dst = out;
    return true;
}

bool RotateMat_Main(const cv::Mat& src, cv::Mat& dst, int choice, double angle, bool keepSize, int background)
{
    // The preset's result goes to tmp, so dst is not touched when the preset fails.
    cv::Mat tmp;
    bool ok = false;
    switch (choice) {
    case RotateMat_Choice_180:
        ok = RotateMat(src, tmp, 180, true, background);
        break;
    case RotateMat_Choice_90:
        ok = RotateMat(src, tmp, 90, true, background);
        break;
    case RotateMat_Choice_270:
        ok = RotateMat(src, tmp, 270, true, background);
        break;
    case RotateMat_Choice_MirrorX:
        ok = FlipMat(src, tmp, 0);
        break;
    case RotateMat_Choice_MirrorY:
        ok = FlipMat(src, tmp, 1);
        break;
    default:
        // The rotation below makes the copy.
        tmp = src;
        ok = HasPositiveSides(src);
        break;
    }
    if (!ok)
        return false;
    // TurnExact knows the half turn only as 180, and the enlarging branch of RotateMat refuses
    // -180.
    if (angle == -180)
        angle = 180;
    // With keepSize the size kept is that of tmp, whose sides are already swapped after a preset
    // of 90 or 270. An angle of 0 gives a plain copy.
    return RotateMat(tmp, dst, angle, keepSize, background);
}

bool Rect_BoundsAfterShiftRotate(const cv::Rect2f& rect, cv::Rect2f& out, double dx, double dy, double angle)
{
    // Cleared first, so a false return leaves an empty rectangle rather than an old one.
    out = cv::Rect2f(0, 0, 0, 0);
    if (!(double(rect.width) * rect.height >= 1) || !(rect.width >= 1) || !(rect.height >= 1))
        return false;
    // Point_Rotate is given radians. Three corners are turned, and the fourth follows because a
    // turned rectangle is still a parallelogram.
    const double a = angle * CV_PI / 180.0;
    const cv::Point2d p1 = Point_Rotate(cv::Point2d(rect.x + dx, rect.y + dy), a);
    const cv::Point2d p2 = Point_Rotate(cv::Point2d(rect.x + rect.width + dx, rect.y + dy), a);
    const cv::Point2d p3 = Point_Rotate(cv::Point2d(rect.x + rect.width + dx, rect.y + rect.height + dy), a);
    // The fourth corner closes the turned rectangle.
    const cv::Point2d p4 = p1 + p3 - p2;
    const float minX = float(std::min({p1.x, p2.x, p3.x, p4.x}));
    const float maxX = float(std::max({p1.x, p2.x, p3.x, p4.x}));
    const float minY = float(std::min({p1.y, p2.y, p3.y, p4.y}));
    const float maxY = float(std::max({p1.y, p2.y, p3.y, p4.y}));
    const cv::Rect2f bounds(minX, minY, maxX - minX, maxY - minY);
    if (!(double(bounds.width) * bounds.height >= 1) || !(bounds.width >= 1) || !(bounds.height >= 1))
        return false;
    cv::Rect2f united;
    UniteRect2f(bounds, cv::Rect2f(float(rect.x + dx), float(rect.y + dy), rect.width, rect.height), united);
    // Corner and size are rounded separately, halves to even, so the right and bottom edges are
    // not themselves rounded.
    out = cv::Rect2f(float(std::nearbyint(united.x)), float(std::nearbyint(united.y)),
                     float(std::nearbyint(united.width)), float(std::nearbyint(united.height)));
    return true;
}

bool Rect_ExpandForShiftRotate(const cv::Rect2f& canvas, cv::Rect2f& out, double dx, double dy, double angle)
{
    cv::Rect2f bounds;
    if (!Rect_BoundsAfterShiftRotate(canvas, bounds, dx, dy, angle))
        return false;
    cv::Rect2f united;
    // Uniting with the canvas keeps the area it already covers; the result can grow but not
    // shrink.
    UniteRect2f(canvas, bounds, united);
    if (double(united.width) * united.height < 2 || united.width < 2 || united.height < 2)
        return false;
    out = united;
    return true;
}

bool Define_MatExpanded(const cv::Mat& src, cv::Mat& dst, cv::Point2d& offsetOut, const cv::Rect2f& canvas)
{
    if (!HasPositiveSides(src))
        return false;
    if (!(src.cols <= canvas.width) || !(src.rows <= canvas.height))
        return false;
    const int w = int(std::trunc(canvas.width));
    const int h = int(std::trunc(canvas.height));
    // The canvas corner is usually at or left of the origin, so its negative is the column where
    // src starts. A canvas at (-12, -5) of 120 x 90 puts a 100 x 80 source at column 12, row 5,
    // where 112 and 85 still fit.
    const int x = -int(std::trunc(canvas.x));
    const int y = -int(std::trunc(canvas.y));
    // Refuse rather than fail inside the copy when the source does not fit.
    if (x < 0 || y < 0 || int64_t(x) + src.cols > w || int64_t(y) + src.rows > h)
        return false;
    cv::Mat out = cv::Mat::zeros(h, w, src.type());
    src.copyTo(out(cv::Rect(x, y, src.cols, src.rows)));
    // The corner is handed back as given, with the fraction that the placement cut off.
    offsetOut = cv::Point2d(canvas.x, canvas.y);
    dst = out;
    return true;
}

bool Mat_CropShiftedRect(const cv::Rect& rect, const cv::Point& from, const cv::Mat& image, const cv::Point& to,
                         cv::Mat& out)
{
    const cv::Rect moved = rect + (to - from);
    if (!IsRectInMat(moved, image))
        return false;
    // out shares its pixels with image, so writing to one changes the other; clone it for an
    // independent copy.
    out = image(moved);
    return true;
}

} // namespace Calculate
