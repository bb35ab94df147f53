/*
 * Runs the rotation tools' steps on one image in a fixed order: white balance, depth change,
 * rotation, colour change. Each step hands its result on through a local image, and the caller's
 * output is assigned only at the end, so a failed rotation leaves it alone.
 */
#include "calculate/Calculate_RotationChain.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Tone.h"

namespace Calculate {

bool RotationChain_WhiteBalance(const cv::Mat& image, cv::Mat& out, double strength, const cv::Rect& region)
{
    if (image.channels() != 3)
        return false;
    cv::Rect inside = Rect_Intersection(region, Mat_GetRect(image));
    if (Rect_Area(inside) < 36)
        inside = cv::Rect();
    // Rounded rather than cut, since 0.29 * 100.0 falls just below 29 in floating point.
    return WhiteBalance_Blend(image, out, inside, int(std::lround(strength * 100.0)), 100);
}

bool RotationChain_Apply(const cv::Mat& in, cv::Mat& out, const RotationChainValues& v, bool* balanced)
{
    cv::Mat work = in;
    if (balanced)
        *balanced = false;
    if (v.whiteBalance) {
        cv::Mat result;
        if (RotationChain_WhiteBalance(in, result, v.balanceStrength, v.balanceRegion)) {
            work = result;
            if (balanced)
                *balanced = true;
        }
    }
    int fill = v.fill;
    // The factor 257 maps the full ranges onto each other (65535 / 257 = 255). The fill must
    // follow the pixels, or the uncovered corners would change brightness.
    if (work.depth() == CV_16U && v.depthCode == 1) {
        cv::Mat narrow;
        work.convertTo(narrow, CV_MAKETYPE(CV_8U, work.channels()), 1.0 / 257.0);
        work = narrow;
        fill = v.fill / 257;
    } else if (work.depth() == CV_8U && v.depthCode == 2) {
        cv::Mat wide;
        work.convertTo(wide, CV_MAKETYPE(CV_16U, work.channels()), 257.0);
        work = wide;
        fill = v.fill * 257;
    }
    double angle = v.angle;
    // RotateMat refuses -90 onto a canvas holding the whole image: there it
    // is the quarter turn anticlockwise.
    if (angle == -90.0 && !v.keepSize)
        angle = 270.0;
    cv::Mat turned;
    // By now balanced may already be true, so it can be set even when this returns false.
    if (!RotateMat_Main(work, turned, v.preset, angle, v.keepSize, fill))
        return false;
    if (v.colourCode == 1 && turned.channels() == 3)
        cv::cvtColor(turned, turned, cv::COLOR_BGR2GRAY);
    else if (v.colourCode == 2 && turned.channels() == 1)
        cv::cvtColor(turned, turned, cv::COLOR_GRAY2BGR);
    out = turned;
    return true;
}

} // namespace Calculate
