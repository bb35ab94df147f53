/*
 * Multiplies each plane by its factor over the largest one and swaps red and blue;
 * RawDecode_Develop uses it for white balance setting 3.
 */
#include "rawhelper/RawCoefficients.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

bool RawImage_ApplyCoefficients(const cv::Mat& input, cv::Mat& output, double red, double green, double blue)
{
    if (input.empty() || input.channels() != 3)
        return false;
    const double largest = std::max({red, green, blue});
    if ((red == green && green == blue) || largest < 0.001) {
        cv::cvtColor(input, output, cv::COLOR_RGB2BGR);
        return true;
    }
    cv::Mat planes[3];
    cv::split(input, planes);
    cv::Mat scaled[3];
    // Factors red 2, green 1, blue 1.5 multiply blue by 0.75, green by 0.5 and red by 1.
    planes[2].convertTo(scaled[0], planes[2].type(), blue / largest);
    planes[1].convertTo(scaled[1], planes[1].type(), green / largest);
    planes[0].convertTo(scaled[2], planes[0].type(), red / largest);
    cv::merge(scaled, 3, output);
    return true;
}
