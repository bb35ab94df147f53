#include "calculate/Calculate_ColorSpace.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Tiles.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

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

bool MergeConverted(const cv::Mat& p0, const cv::Mat& p1, const cv::Mat& p2, cv::Mat& out, int code, int conversion)
{
    if (!IsFloatPlane(p0, p0.size()) || !IsFloatPlane(p1, p0.size()) || !IsFloatPlane(p2, p0.size()))
        return false;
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
