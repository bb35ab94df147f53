#include "calculate/Calculate_ColorSpace.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Tiles.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace Calculate {

namespace {

bool IsColor8or16(const cv::Mat& image)
{
    return !image.empty() && image.channels() == 3 && (image.depth() == CV_8U || image.depth() == CV_16U);
}

bool IsFloatPlane(const cv::Mat& plane, cv::Size size)
{
    return !plane.empty() && plane.type() == CV_32FC1 && plane.size() == size;
}

// Lab of sRGB under D65 with OpenCV's constants, computed exactly instead of through
// OpenCV's interpolated float curves (whose round trip is off by up to a few hundred steps at
// 16 bits). The curves come from fine tables: exact for integer samples, interpolated to
// better than 1e-7 elsewhere.
constexpr double kRgbToXyz[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};
constexpr double kWhite[3] = {0.950456, 1.0, 1.088754};
constexpr float kLabT = 0.008856f;
constexpr float kLabSlope = 7.787f;
constexpr float kLabOffset = 16.0f / 116.0f;
constexpr float kLabKappa = 903.3f;
constexpr int kCurveSteps = 65536;

struct LabTables {
    std::vector<float> linearOf16;  // sRGB sample v / 65535 to linear, v = 0 .. 65535
    std::vector<float> cubeRoot;    // t^(1/3) at t = i / kCurveSteps, i = 0 .. kCurveSteps
    std::vector<float> srgbOf;      // linear to sRGB at i / kCurveSteps
    float toXyz[3][3];              // rows divided by the white point
    float toRgb[3][3];              // its exact inverse, columns times the white point
};

const LabTables& Lab_Tables()
{
    static const LabTables tables = [] {
        LabTables t;
        t.linearOf16.resize(65536);
        for (int v = 0; v < 65536; ++v) {
            const double x = v / 65535.0;
            t.linearOf16[v] = static_cast<float>(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
        }
        t.cubeRoot.resize(kCurveSteps + 1);
        t.srgbOf.resize(kCurveSteps + 1);
        for (int i = 0; i <= kCurveSteps; ++i) {
            const double x = double(i) / kCurveSteps;
            t.cubeRoot[i] = static_cast<float>(std::cbrt(x));
            t.srgbOf[i] = static_cast<float>(x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055);
        }
        cv::Matx33d m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = kRgbToXyz[r][c] / kWhite[r];
        const cv::Matx33d inv = m.inv();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                t.toXyz[r][c] = static_cast<float>(m(r, c));
                t.toRgb[r][c] = static_cast<float>(inv(r, c));
            }
        return t;
    }();
    return tables;
}

inline float Curve(const std::vector<float>& table, float x)
{
    const float pos = x * kCurveSteps;
    const int i = std::min(static_cast<int>(pos), kCurveSteps - 1);
    const float w = pos - i;
    return table[i] + (table[i + 1] - table[i]) * w;
}

inline float LabF(const LabTables& t, float v)
{
    if (v <= kLabT)
        return kLabSlope * v + kLabOffset;
    return v <= 1.0f ? Curve(t.cubeRoot, v) : std::cbrt(v);
}

inline float LabFInverse(float f)
{
    return f <= kLabSlope * kLabT + kLabOffset ? (f - kLabOffset) / kLabSlope : f * f * f;
}

template <typename T>
void BgrRows_ToLab(const cv::Mat& src, cv::Mat planes[3], const cv::Range& rows)
{
    const LabTables& t = Lab_Tables();
    const int scale = sizeof(T) == 1 ? 257 : 1;
    for (int y = rows.start; y < rows.end; ++y) {
        const T* s = src.ptr<T>(y);
        float* L = planes[0].ptr<float>(y);
        float* A = planes[1].ptr<float>(y);
        float* B = planes[2].ptr<float>(y);
        for (int x = 0; x < src.cols; ++x, s += 3) {
            const float b = t.linearOf16[s[0] * scale], g = t.linearOf16[s[1] * scale], r = t.linearOf16[s[2] * scale];
            const float X = t.toXyz[0][0] * r + t.toXyz[0][1] * g + t.toXyz[0][2] * b;
            const float Y = t.toXyz[1][0] * r + t.toXyz[1][1] * g + t.toXyz[1][2] * b;
            const float Z = t.toXyz[2][0] * r + t.toXyz[2][1] * g + t.toXyz[2][2] * b;
            const float fx = LabF(t, X), fy = LabF(t, Y), fz = LabF(t, Z);
            L[x] = Y > kLabT ? 116.0f * fy - 16.0f : kLabKappa * Y;
            A[x] = 500.0f * (fx - fy);
            B[x] = 200.0f * (fy - fz);
        }
    }
}

// BGR in 0..1 (linear values clipped to 0..1 before the sRGB curve, as OpenCV does), times
// scale into the output's type.
template <typename OutT>
void LabRows_ToBgr(const cv::Mat& L, const cv::Mat& A, const cv::Mat& B, cv::Mat& bgr, float scale,
                   const cv::Range& rows)
{
    const LabTables& t = Lab_Tables();
    const float lThreshold = kLabKappa * kLabT;
    for (int y = rows.start; y < rows.end; ++y) {
        const float* l = L.ptr<float>(y);
        const float* a = A.ptr<float>(y);
        const float* b = B.ptr<float>(y);
        OutT* d = bgr.ptr<OutT>(y);
        for (int x = 0; x < L.cols; ++x, d += 3) {
            float Y, fy;
            if (l[x] <= lThreshold) {
                Y = l[x] * (1.0f / kLabKappa);
                fy = kLabSlope * Y + kLabOffset;
            } else {
                fy = (l[x] + 16.0f) * (1.0f / 116.0f);
                Y = fy * fy * fy;
            }
            const float X = LabFInverse(fy + a[x] * (1.0f / 500.0f));
            const float Z = LabFInverse(fy - b[x] * (1.0f / 200.0f));
            for (int c = 0; c < 3; ++c) {
                const float* m = t.toRgb[2 - c];
                const float linear = std::clamp(m[0] * X + m[1] * Y + m[2] * Z, 0.0f, 1.0f);
                const float v = linear <= 0.0031308f ? 12.92f * linear : Curve(t.srgbOf, linear);
                d[c] = cv::saturate_cast<OutT>(v * scale);
            }
        }
    }
}

bool MergeConverted(const cv::Mat& p0, const cv::Mat& p1, const cv::Mat& p2, cv::Mat& out, int code, int conversion)
{
    if (!IsFloatPlane(p0, p0.size()) || !IsFloatPlane(p1, p0.size()) || !IsFloatPlane(p2, p0.size()))
        return false;
    if (conversion == cv::COLOR_Lab2BGR) {
        // Straight into the output type: no float image in between.
        cv::Mat merged;
        const auto rowsInto = [&](auto sample, float scale) {
            using OutT = decltype(sample);
            merged.create(p0.size(), CV_MAKETYPE(cv::DataType<OutT>::depth, 3));
            cv::parallel_for_(cv::Range(0, p0.rows),
                              [&](const cv::Range& rows) { LabRows_ToBgr<OutT>(p0, p1, p2, merged, scale, rows); });
        };
        if (code == MergeCode_8U)
            rowsInto(uchar(), 255.0f);
        else if (code == MergeCode_16U)
            rowsInto(ushort(), 65535.0f);
        else
            rowsInto(float(), 1.0f);
        out = merged;
        return true;
    }
    const cv::Mat planes[3] = {p0, p1, p2};
    cv::Mat merged;
    cv::merge(planes, 3, merged);
    cv::cvtColor(merged, merged, conversion);
    if (code == MergeCode_8U)
        merged.convertTo(out, CV_8UC3, 255.0);
    else if (code == MergeCode_16U)
        merged.convertTo(out, CV_16UC3, 65535.0);
    else
        out = merged;
    return true;
}

// Lab planes of an 8- or 16-bit colour image.
bool SplitLab(const cv::Mat& src, cv::Mat planes[3])
{
    return IsColor8or16(src) && ColorSpace_Split(src, planes);
}

} // namespace

bool Lab_FromBGR(const cv::Mat& src, cv::Mat planes[3])
{
    if (!IsColor8or16(src))
        return false;
    cv::Mat out[3];
    for (cv::Mat& p : out)
        p.create(src.size(), CV_32FC1);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& rows) {
        if (src.depth() == CV_8U)
            BgrRows_ToLab<uchar>(src, out, rows);
        else
            BgrRows_ToLab<ushort>(src, out, rows);
    });
    for (int i = 0; i < 3; ++i)
        planes[i] = out[i];
    return true;
}

int MergeCode_ForDepth(const cv::Mat& image)
{
    return image.depth() == CV_8U ? MergeCode_8U : MergeCode_16U;
}

bool ColorSpace_Merge(const cv::Mat& L, const cv::Mat& a, const cv::Mat& b, cv::Mat& out, int code)
{
    return MergeConverted(L, a, b, out, code, cv::COLOR_Lab2BGR);
}

bool ColorSpace_MergeHLS(const cv::Mat& H, const cv::Mat& L, const cv::Mat& S, cv::Mat& out, int code)
{
    return MergeConverted(H, L, S, out, code, cv::COLOR_HLS2BGR);
}

bool ColorSpace_MergeHSV(const cv::Mat& H, const cv::Mat& S, const cv::Mat& V, cv::Mat& out, int code)
{
    return MergeConverted(H, S, V, out, code, cv::COLOR_HSV2BGR);
}

bool ColorSaturation(const cv::Mat& src, cv::Mat& out, int saturation, double sigma)
{
    if (!IsColor8or16(src))
        return false;
    if (saturation == 0 && sigma <= 0.4) {
        out = src.clone();
        return true;
    }
    cv::Mat lab[3];
    if (!ColorSpace_Split(src, lab))
        return false;
    const double factor = saturation / 25.0 + 1.0;
    for (int i = 1; i < 3; ++i) {
        if (sigma > 0.4)
            cv::GaussianBlur(lab[i], lab[i], cv::Size(0, 0), sigma, sigma, cv::BORDER_REFLECT_101);
        if (saturation != 0)
            lab[i] *= factor;
    }
    return ColorSpace_Merge(lab[0], lab[1], lab[2], out, MergeCode_ForDepth(src));
}

bool ColorSaturation_Parallel(const cv::Mat& src, cv::Mat& out, int saturation, double sigma)
{
    if (!IsColor8or16(src))
        return false;
    return EightTiles_RunSequential(src, out, [&](const cv::Mat& tile, cv::Mat& result) {
        return ColorSaturation(tile, result, saturation, sigma);
    });
}

bool HueSaturation(const cv::Mat& src, cv::Mat& out, int hueShift, int saturation, int lightness)
{
    cv::Mat hsv[3];
    if (!IsColor8or16(src) || !ColorSpace_SplitHSV(src, hsv))
        return false;
    if (hueShift != 0) {
        // Taken modulo 360 here: the vectorised conversion back does not wrap every hue.
        for (int y = 0; y < hsv[0].rows; ++y) {
            float* h = hsv[0].ptr<float>(y);
            for (int x = 0; x < hsv[0].cols; ++x) {
                const float turned = h[x] + hueShift;
                h[x] = turned - 360.0f * std::floor(turned / 360.0f);
                if (h[x] >= 360.0f)
                    h[x] = 0.0f;
            }
        }
    }
    const double s = saturation > 0 ? 1.8 * saturation : saturation;
    if (saturation != 0)
        hsv[1] *= s / 50.0 + 1.0;
    if (lightness != 0)
        hsv[2] *= lightness / 50.0 + 1.0;
    return ColorSpace_MergeHSV(hsv[0], hsv[1], hsv[2], out, MergeCode_ForDepth(src));
}

bool HueSaturation_Parallel(const cv::Mat& src, cv::Mat& out, int hueShift, int saturation, int lightness)
{
    if (!IsColor8or16(src))
        return false;
    return EightTiles_RunSequential(src, out, [&](const cv::Mat& tile, cv::Mat& result) {
        return HueSaturation(tile, result, hueShift, saturation, lightness);
    });
}

bool BrightnessColors(const cv::Mat& src, cv::Mat& out, int yPercent, int crPercent, int cbPercent)
{
    cv::Mat ycrcb;
    if (!IsColor8or16(src) || !BGRToYCrCb(src, ycrcb))
        return false;
    const double scale[3] = {yPercent / 100.0, crPercent / 100.0, cbPercent / 100.0};
    const double shift[3] = {0.0, 0.0, 0.0};
    if (!Channels_Linear(ycrcb, ycrcb, scale, shift))
        return false;
    return YCrCbToBGR(ycrcb, out);
}

bool BrightnessColors_Parallel(const cv::Mat& src, cv::Mat& out, int yPercent, int crPercent, int cbPercent)
{
    if (!IsColor8or16(src))
        return false;
    return EightTiles_RunSequential(src, out, [&](const cv::Mat& tile, cv::Mat& result) {
        return BrightnessColors(tile, result, yPercent, crPercent, cbPercent);
    });
}

bool BrightnessColors_Lab(const cv::Mat& src, cv::Mat& out, int lightness, int aAmount, int bAmount)
{
    cv::Mat lab[3];
    if (!SplitLab(src, lab))
        return false;
    if (lightness <= 0)
        lab[0] *= (100.0 + lightness) / 100.0;
    else
        lab[0].convertTo(lab[0], -1, (100.0 - lightness) / 100.0, lightness);
    lab[1] *= aAmount / 25.0 + 1.0;
    lab[2] *= bAmount / 25.0 + 1.0;
    return ColorSpace_Merge(lab[0], lab[1], lab[2], out, MergeCode_ForDepth(src));
}

bool ConversionLRGB_RGB(cv::Mat& luminance, const cv::Mat& color, cv::Mat& out, double factor)
{
    if (!IsColor8or16(color) || luminance.empty() || luminance.channels() != 1 ||
        luminance.depth() != color.depth() || luminance.size() != color.size())
        return false;
    cv::Mat lab[3];
    if (!ColorSpace_Split(color, lab))
        return false;
    const double toL = color.depth() == CV_8U ? 100.0 / 255.0 : 100.0 / 65535.0;
    luminance.convertTo(lab[0], CV_32F, toL * factor);
    if (!ColorSpace_Merge(lab[0], lab[1], lab[2], out, MergeCode_ForDepth(color)))
        return false;
    luminance.release();
    return true;
}

bool OffsetGainRGB(const cv::Mat& src, cv::Mat& out, double offsetRed, double offsetGreen, double offsetBlue,
                   double gainRed, double gainGreen, double gainBlue)
{
    if (!IsColor8or16(src))
        return false;
    if (offsetRed == 0 && offsetGreen == 0 && offsetBlue == 0 && gainRed == 1 && gainGreen == 1 && gainBlue == 1) {
        out = src.clone();
        return true;
    }
    const double scale[3] = {gainBlue, gainGreen, gainRed};
    const double shift[3] = {-offsetBlue * gainBlue, -offsetGreen * gainGreen, -offsetRed * gainRed};
    return Channels_Linear(src, out, scale, shift);
}

bool Channels_Linear(const cv::Mat& src, cv::Mat& out, const double scale[3], const double shift[3])
{
    if (!IsColor8or16(src))
        return false;
    cv::Mat planes[3];
    cv::split(src, planes);
    for (int i = 0; i < 3; ++i)
        if (scale[i] != 1.0 || shift[i] != 0.0)
            planes[i].convertTo(planes[i], -1, scale[i], shift[i]);
    cv::merge(planes, 3, out);
    return true;
}

} // namespace Calculate
