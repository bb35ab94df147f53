#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

double ScaleFactor(const cv::Mat& image, const cv::Mat& templ, int code)
{
    switch (code) {
    case MATCH_SCALE_065:
        if (image.rows > 23 && image.cols > 23 && templ.rows > 23 && templ.cols > 23
            && image.cols - templ.cols > 11 && image.rows - templ.rows > 11)
            return 0.65;
        return 0;
    case MATCH_SCALE_2: return 2;
    case MATCH_SCALE_4: return 4;
    case MATCH_SCALE_14: return 1.4;
    default: return 0;
    }
}

bool MatchableDepth(int depth)
{
    return depth == CV_8U || depth == CV_16U || depth == CV_32F;
}

} // namespace

bool MatchFrame(const cv::Mat& image, const cv::Mat& templ, cv::Point2d& positionOut, int method, int scaleCode)
{
    if (templ.empty() || image.empty() || templ.rows > image.rows || templ.cols > image.cols
        || templ.type() != image.type() || !MatchableDepth(image.depth()))
        return false;
    const double factor = ScaleFactor(image, templ, scaleCode);
    cv::Mat img = image, tpl = templ;
    if (factor > 0) {
        cv::resize(image, img, cv::Size(), factor, factor, cv::INTER_CUBIC);
        cv::resize(templ, tpl, cv::Size(), factor, factor, cv::INTER_CUBIC);
        if (tpl.rows > img.rows || tpl.cols > img.cols || tpl.empty())
            return false;
    }
    if (img.depth() == CV_16U) {
        img.convertTo(img, CV_32F);
        tpl.convertTo(tpl, CV_32F);
    }
    cv::Mat result;
    cv::matchTemplate(img, tpl, result, method);
    cv::Point minLoc, maxLoc;
    cv::minMaxLoc(result, nullptr, nullptr, &minLoc, &maxLoc);
    const cv::Point loc = (method == cv::TM_SQDIFF || method == cv::TM_SQDIFF_NORMED) ? minLoc : maxLoc;
    double x = loc.x, y = loc.y;
    if (factor > 0) {
        x /= factor;
        y /= factor;
    }
    positionOut = cv::Point2d(x, y);
    const int dx = image.cols - templ.cols;
    const int dy = image.rows - templ.rows;
    const long rx = std::lround(x), ry = std::lround(y);
    const long cx = std::clamp<long>(rx, 0, dx), cy = std::clamp<long>(ry, 0, dy);
    if (std::abs(cx - rx) > 2 || std::abs(cy - ry) > 2)
        return false;
    positionOut = cv::Point2d(x + (cx - rx), y + (cy - ry));
    return true;
}

bool GetRoiOfImage_Specific(const cv::Mat& image, const cv::Rect& region, int margin, cv::Mat& out)
{
    if (image.empty() || !IsRectInMat(region, image))
        return false;
    const cv::Rect grown = Rect_Inflate(region, margin, margin);
    if (IsRectInMat(grown, image)) {
        out = image(grown).clone();
        return true;
    }
    const int top = region.y < margin ? margin - region.y : 0;
    const int left = region.x < margin ? margin - region.x : 0;
    const int bottom = std::max(0, region.y + region.height + margin - image.rows);
    const int right = std::max(0, region.x + region.width + margin - image.cols);
    const cv::Rect inside = Rect_Intersection(grown, Mat_GetRect(image));
    if (inside.area() <= 0)
        return false;
    cv::copyMakeBorder(image(inside), out, top, bottom, left, right, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out.cols == region.width + 2 * margin && out.rows == region.height + 2 * margin;
}

bool AlignRGBChannels_GetShift(const cv::Mat& image, const cv::Rect& region, int margin, cv::Point2d& redShift,
                               cv::Point2d& blueShift, int scaleCode)
{
    if (image.empty() || region.area() <= 3 || !IsRectInMat(region, image) || image.channels() != 3)
        return false;
    const cv::Rect search = Rect_Intersection(Rect_Inflate(region, margin, margin), Mat_GetRect(image));
    cv::Mat searchPlanes[3];
    cv::split(image(search), searchPlanes);
    const double full = image.depth() == CV_16U ? 65535.0 : 255.0;
    cv::Mat pattern, blue, red;
    cv::normalize(searchPlanes[1](region - search.tl()), pattern, 0, full, cv::NORM_MINMAX);
    cv::normalize(searchPlanes[0], blue, 0, full, cv::NORM_MINMAX);
    cv::normalize(searchPlanes[2], red, 0, full, cv::NORM_MINMAX);
    cv::Point2d bluePos, redPos;
    redShift = blueShift = cv::Point2d(0, 0);
    if (MatchFrame(blue, pattern, bluePos, cv::TM_SQDIFF, scaleCode)
        && MatchFrame(red, pattern, redPos, cv::TM_SQDIFF, scaleCode)) {
        const cv::Point2d o(region.x - search.x, region.y - search.y);
        const cv::Point2d r = redPos - o, b = bluePos - o;
        const double limit = 0.95 * margin;
        if (std::abs(r.x) <= limit && std::abs(r.y) <= limit && std::abs(b.x) <= limit && std::abs(b.y) <= limit) {
            redShift = r;
            blueShift = b;
        }
    }
    return true;
}

namespace {

int FillFor(const cv::Mat& image, int fillLevel)
{
    return image.depth() == CV_16U && fillLevel == 255 ? 65535 : fillLevel;
}

} // namespace

bool AlignRGBChannels_Shift(const cv::Mat& image, cv::Mat& out, double redDx, double redDy, double greenDx,
                            double greenDy, double blueDx, double blueDy, int fillLevel)
{
    cv::Mat planes[3];
    if (!SplitRGB(image, planes))
        return false;
    const int fill = FillFor(image, fillLevel);
    TranslateMat_Background(planes[0], planes[0], blueDx, blueDy, fill);
    TranslateMat_Background(planes[1], planes[1], greenDx, greenDy, fill);
    TranslateMat_Background(planes[2], planes[2], redDx, redDy, fill);
    cv::merge(planes, 3, out);
    return true;
}

bool AlignRGBChannels_Auto(const cv::Mat& image, cv::Mat& out, const cv::Rect& region, cv::Point2d& redShift,
                           cv::Point2d& blueShift, int margin, int scaleCode)
{
    if (region.area() <= 3 || image.channels() != 3)
        return false;
    redShift = blueShift = cv::Point2d(0, 0);
    if (margin <= 0) {
        const int h = static_cast<int>((region.width + region.height) * 0.5);
        margin = h <= 50 ? 6 : h <= 100 ? 7 : h <= 200 ? 9 : h <= 400 ? 12 : h <= 800 ? 15 : h <= 1600 ? 20 : 25;
    }
    if (AlignRGBChannels_GetShift(image, region, margin, redShift, blueShift, scaleCode)) {
        AlignRGBChannels_Shift(image, out, -redShift.x, -redShift.y, 0, 0, -blueShift.x, -blueShift.y, 0);
        return true;
    }
    out = image;
    return true;
}

bool NormalizeLevel(cv::Mat& image, double whitePercent, int blurSize)
{
    if (image.empty() || whitePercent < 2)
        return false;
    int black = 0, white = 0;
    if (!GetMinMaxLevels_Blurred(image, black, white, blurSize))
        return false;
    const bool wide = image.depth() == CV_16U;
    const double full = wide ? 65535.0 : 255.0;
    const int range = white - black;
    if ((wide && range <= 1023) || range <= 3)
        return true;
    const double target = std::min(full, whitePercent * full / 100.0);
    const double gain = target / range;
    cv::subtract(image, cv::Scalar::all(black), image);
    image.convertTo(image, image.type(), gain, 0);
    return true;
}

cv::Mat BlackPoint_Stretch(const cv::Mat& image, double blackLevel)
{
    if (image.empty())
        return cv::Mat();
    const double full = Mat_FullScale(image);
    if (blackLevel >= full)
        return cv::Mat::zeros(image.size(), image.type());
    const double gain = full / (full - blackLevel);
    cv::Mat out;
    image.convertTo(out, image.type(), gain, -blackLevel * gain);
    return out;
}

double Similarity_SqDiffNormed(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() || b.empty() || a.size() != b.size() || a.type() != b.type() || !MatchableDepth(a.depth()))
        return 0;
    cv::Mat fa = a, fb = b;
    if (a.depth() == CV_16U) {
        a.convertTo(fa, CV_32F);
        b.convertTo(fb, CV_32F);
    }
    cv::Mat result;
    cv::matchTemplate(fa, fb, result, cv::TM_SQDIFF_NORMED);
    return 1.0 - result.at<float>(0, 0);
}

bool MatchTemplate_Pyramid(const cv::Mat& image, const cv::Mat& templ, cv::Mat& result, int levels)
{
    if (image.empty() || templ.empty() || image.type() != templ.type()
        || (image.depth() != CV_8U && image.depth() != CV_32F) || templ.rows > image.rows || templ.cols > image.cols)
        return false;
    levels = std::max(levels, 0);
    std::vector<cv::Mat> ipyr, tpyr;
    cv::buildPyramid(image, ipyr, levels);
    cv::buildPyramid(templ, tpyr, levels);
    // Halving may leave a template too small, or larger than the image, at the top.
    while (levels > 0
           && (tpyr[levels].empty() || tpyr[levels].rows > ipyr[levels].rows || tpyr[levels].cols > ipyr[levels].cols))
        --levels;
    cv::Mat current;
    cv::matchTemplate(ipyr[levels], tpyr[levels], current, cv::TM_CCORR_NORMED);
    cv::threshold(current, current, 0.8, 0, cv::THRESH_TOZERO);
    for (int level = levels - 1; level >= 0; --level) {
        const cv::Mat& img = ipyr[level];
        const cv::Mat& tpl = tpyr[level];
        const cv::Size size(img.cols - tpl.cols + 1, img.rows - tpl.rows + 1);
        cv::Mat up;
        cv::pyrUp(current, up);
        cv::Mat upSized = cv::Mat::zeros(size, CV_32F);
        const cv::Rect common(0, 0, std::min(size.width, up.cols), std::min(size.height, up.rows));
        up(common).copyTo(upSized(common));
        cv::Mat mask;
        upSized.convertTo(mask, CV_8U, 255.0);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        cv::Mat next = cv::Mat::zeros(size, CV_32F);
        for (const auto& c : contours) {
            const cv::Rect r = cv::boundingRect(c) & cv::Rect(0, 0, size.width, size.height);
            if (r.area() <= 0)
                continue;
            const cv::Rect area(r.x, r.y, r.width + tpl.cols - 1, r.height + tpl.rows - 1);
            cv::Mat part;
            cv::matchTemplate(img(area), tpl, part, cv::TM_CCORR_NORMED);
            part.copyTo(next(r));
        }
        cv::threshold(next, next, 0.8, 0, cv::THRESH_TOZERO);
        current = next;
    }
    current.copyTo(result);
    return true;
}

void Spectrum_SwapQuadrants(cv::Mat& spectrum)
{
    if (spectrum.empty())
        return;
    // Cyclic shift by half the size in each direction: the diagonal quadrant swap
    // for even sizes, the swap of the two halves for a single row or column.
    const int w = spectrum.cols, h = spectrum.rows, sx = w / 2, sy = h / 2;
    const int srcX[2] = {0, w - sx}, dstX[2] = {sx, 0}, widths[2] = {w - sx, sx};
    const int srcY[2] = {0, h - sy}, dstY[2] = {sy, 0}, heights[2] = {h - sy, sy};
    cv::Mat out(spectrum.size(), spectrum.type());
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            if (widths[i] <= 0 || heights[j] <= 0)
                continue;
            spectrum(cv::Rect(srcX[i], srcY[j], widths[i], heights[j]))
                .copyTo(out(cv::Rect(dstX[i], dstY[j], widths[i], heights[j])));
        }
    }
    spectrum = out;
}

bool CrossCorrelation_Dft(const cv::Mat& a, const cv::Mat& b, cv::Mat& surface, double* peak)
{
    if (a.empty() || a.type() != CV_32FC1 || b.type() != CV_32FC1 || a.size() != b.size())
        return false;
    const cv::Size size(cv::getOptimalDFTSize(a.cols), cv::getOptimalDFTSize(a.rows));
    cv::Mat pa, pb;
    cv::copyMakeBorder(a, pa, 0, size.height - a.rows, 0, size.width - a.cols, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::copyMakeBorder(b, pb, 0, size.height - b.rows, 0, size.width - b.cols, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat fa, fb, product;
    cv::dft(pa, fa, cv::DFT_COMPLEX_OUTPUT);
    cv::dft(pb, fb, cv::DFT_COMPLEX_OUTPUT);
    cv::mulSpectrums(fa, fb, product, 0, true);
    cv::idft(product, surface, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    Spectrum_SwapQuadrants(surface);
    if (peak) {
        double maxV = 0;
        cv::minMaxLoc(surface, nullptr, &maxV);
        *peak = maxV;
    }
    return true;
}

bool IsGreyInColour(const cv::Mat& image)
{
    if (image.empty() || image.channels() < 3)
        return false;
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    return cv::countNonZero(planes[0] != planes[1]) == 0 && cv::countNonZero(planes[1] != planes[2]) == 0;
}

bool AlignRGBChannels_ShiftGainOffset(const cv::Mat& image, cv::Mat& out, int redDx, int redDy, int blueDx,
                                      int blueDy, double redOffset, double greenOffset, double blueOffset,
                                      double redGain, double greenGain, double blueGain, int fillLevel)
{
    cv::Mat planes[3];
    if (!SplitRGB(image, planes))
        return false;
    const int fill = FillFor(image, fillLevel);
    TranslateMat_Background(planes[0], planes[0], blueDx, blueDy, fill);
    TranslateMat_Background(planes[2], planes[2], redDx, redDy, fill);
    planes[0].convertTo(planes[0], planes[0].type(), blueGain, blueOffset);
    planes[1].convertTo(planes[1], planes[1].type(), greenGain, greenOffset);
    planes[2].convertTo(planes[2], planes[2].type(), redGain, redOffset);
    cv::merge(planes, 3, out);
    return true;
}

} // namespace Calculate
