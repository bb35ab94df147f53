/*
 * Shrinks an image inside a filled frame of its own size, and warps a frame by its four corners
 * into an output of equal size.
 */
#include "calculate/Calculate_Perspective.h"

#include <opencv2/imgproc.hpp>

namespace Calculate {

bool Perspective_Frame(const cv::Mat& src, int percent, double fill, cv::Mat& framed)
{
    if (src.empty() || percent < 1 || percent > 100)
        return false;
    const double s = percent / 100.0;
    cv::Mat scaled;
    cv::resize(src, scaled, cv::Size(), s, s, cv::INTER_LINEAR);
    const int dH = src.rows - scaled.rows;
    const int dW = src.cols - scaled.cols;
    // Truncation sends an odd remainder down and right: dH = 5 gives 2 rows above and 3 below.
    const int top = static_cast<int>(dH * 0.5);
    const int left = static_cast<int>(dW * 0.5);
    if (dH == 0 && dW == 0) {
        framed = scaled;
        return true;
    }
    cv::copyMakeBorder(scaled, framed, top, dH - top, left, dW - left, cv::BORDER_CONSTANT, cv::Scalar::all(fill));
    return true;
}

bool Perspective_Warp(const cv::Mat& framed, const PerspectiveOffsets& o, double fill, cv::Mat& out)
{
    if (framed.empty())
        return false;
    const float W = static_cast<float>(framed.cols);
    const float H = static_cast<float>(framed.rows);
    // Offsets are subtracted on the source side, so a P1 x of 10 makes output corner (0, 0) read
    // from x = -10 and the content moves right. Zero offsets still shrink slightly, since W lands
    // on W - 1.
    const cv::Point2f from[4] = {{-float(o[0]), -float(o[1])},
                                 {W - float(o[2]), -float(o[3])},
                                 {W - float(o[4]), H - float(o[5])},
                                 {-float(o[6]), H - float(o[7])}};
    const cv::Point2f to[4] = {{0.f, 0.f}, {W - 1.f, 0.f}, {W - 1.f, H - 1.f}, {0.f, H - 1.f}};
    const cv::Mat m = cv::getPerspectiveTransform(from, to, cv::DECOMP_LU);
    cv::warpPerspective(framed, out, m, framed.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(fill));
    return true;
}

}  // namespace Calculate
