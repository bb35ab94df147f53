/*
 * Turns colour images into single planes or grey ones, taking the stored order as blue, green,
 * red. Results are built in a local Mat and assigned at the end, so a function's input may also be
 * its output.
 */
#include "calculate/Calculate_Channels.h"

#include "calculate/Calculate_Statistics.h"

#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

bool IsColour(const cv::Mat& m)
{
    return !m.empty() && m.total() != 0 && m.channels() == 3;
}

} // namespace

void ConvertToGray(const cv::Mat& input, cv::Mat& output)
{
    if (input.empty()) {
        output = cv::Mat();
        return;
    }
    const int depth = input.depth();
    // These are the depths cvtColor accepts; one-channel images of other depths are still cloned
    // below.
    if (input.channels() > 1 && depth != CV_8U && depth != CV_16U && depth != CV_32F) {
        output = cv::Mat();
        return;
    }
    cv::Mat out;
    if (input.channels() == 3)
        cv::cvtColor(input, out, cv::COLOR_BGR2GRAY);
    else if (input.channels() == 4)
        cv::cvtColor(input, out, cv::COLOR_BGRA2GRAY);
    else if (input.channels() == 1)
        out = input.clone();
    else
        cv::extractChannel(input, out, 0);
    output = out;
}

bool SplitRGB(const cv::Mat& input, cv::Mat planes[3])
{
    if (!IsColour(input))
        return false;
    std::vector<cv::Mat> split;
    cv::split(input, split);
    for (int i = 0; i < 3; ++i)
        planes[i] = split[size_t(i)];
    return true;
}

bool RGBtoMono(const cv::Mat& input, cv::Mat& output, double redWeight, double greenWeight, double blueWeight,
               bool normalise)
{
    cv::Mat planes[3];
    if (!SplitRGB(input, planes))
        return false;
    const double s = redWeight + greenWeight + blueWeight;
    // Weights 2, 1, 1 become 0.5, 0.25, 0.25. A sum of 1 or less is kept, so small weights darken
    // the result.
    if (s > 1) {
        redWeight /= s;
        greenWeight /= s;
        blueWeight /= s;
    }
    cv::Mat out = planes[0] * blueWeight + planes[1] * greenWeight + planes[2] * redWeight;
    if (normalise && (out.depth() == CV_8U || out.depth() == CV_16U)) {
        const double maximum = Mat_FullScale(out);
        double lo = 0, hi = 0;
        cv::minMaxLoc(out, &lo, &hi);
        // A peak of 200 on 8 bits gives 255 / 200 = 1.275. An all-zero image takes the other
        // branch, avoids the division and stays black.
        const double scale = hi >= 1 ? maximum / hi : maximum;
        out.convertTo(out, -1, scale);
    }
    output = out;
    return true;
}

bool ViewChannel(const cv::Mat& input, cv::Mat& output, int viewCode)
{
    if (!IsColour(input) || viewCode < 1 || viewCode > 4)
        return false;
    const int depth = input.depth();
    // Only the luminance view depends on cvtColor; the plane views work at other depths too.
    if (viewCode == 4 && depth != CV_8U && depth != CV_16U && depth != CV_32F)
        return false;
    cv::Mat out;
    // 3 - viewCode turns 1 (red) into plane 2 and 3 (blue) into plane 0.
    if (viewCode == 4)
        cv::cvtColor(input, out, cv::COLOR_BGR2GRAY);
    else
        cv::extractChannel(input, out, 3 - viewCode);
    output = out;
    return true;
}

} // namespace Calculate
