/*
 * Puts one image onto another in three steps that share no state: Paste_Scale sizes the pasted
 * image, Paste_Overlap clips its position to the target, and Paste_Composite blends the clipped
 * part into a copy of the target. The two rectangles written by the second step have the form the
 * third one takes.
 */
#include "calculate/Calculate_Paste.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace Calculate {

bool Paste_Scale(const cv::Mat& paste, double scale, cv::Mat& scaled)
{
    // Written as a negation so that a NaN scale is refused too.
    if (paste.empty() || !(scale > 0))
        return false;
    const double w0 = static_cast<double>(paste.cols) * scale;
    const double h0 = static_cast<double>(paste.rows) * scale;
    if (static_cast<long long>(w0) < 2 || static_cast<long long>(h0) < 2) {
        scaled = paste.clone();
        return true;
    }
    cv::resize(paste, scaled, cv::Size(), scale, scale, cv::INTER_LINEAR);
    return !scaled.empty();
}

bool Paste_Overlap(cv::Size image, cv::Size pasted, int x, int y, cv::Rect& dst, cv::Rect& src)
{
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // The sum is made in 64 bits, as x plus the width can overflow an int. With x = -30, width 100
    // and an image 50 wide, left is 0, w is 50 and src starts at 30.
    const int w = int(std::min<long long>(static_cast<long long>(x) + pasted.width, image.width) - left);
    const int h = int(std::min<long long>(static_cast<long long>(y) + pasted.height, image.height) - top);
    if (w <= 0 || h <= 0)
        return false;
    dst = cv::Rect(left, top, w, h);
    src = cv::Rect(std::max(0, -x), std::max(0, -y), w, h);
    return true;
}

bool Paste_Composite(const cv::Mat& image, const cv::Mat& scaled, const cv::Rect& src, const cv::Rect& dst,
                     double gain, int offset, double opacityPercent, cv::Mat& out)
{
    if (image.empty() || scaled.empty() || image.type() != scaled.type() || src.size() != dst.size() ||
        (src & cv::Rect(0, 0, scaled.cols, scaled.rows)) != src || (dst & cv::Rect(0, 0, image.cols, image.rows)) != dst ||
        src.area() <= 0)
        return false;
    // Gain saturates before the offset is added (200 x 2 - 100 gives 155 in 8 bits).
    cv::Mat pasted;
    scaled(src).convertTo(pasted, -1, gain, 0.0);
    if (offset != 0)
        pasted.convertTo(pasted, -1, 1.0, offset);
    const double a = opacityPercent / 100.0;
    cv::Mat blended;
    if (a >= 1.0)
        blended = pasted;
    else
        cv::addWeighted(pasted, a, image(dst), 1.0 - a, 0.0, blended);
    // Work on a clone keeps image unchanged, even when out is the same Mat.
    cv::Mat composite = image.clone();
    blended.copyTo(composite(dst));
    out = composite;
    return true;
}

}  // namespace Calculate
