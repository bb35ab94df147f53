#include "calculate/Calculate_Reference.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "calculate/Calculate_Drivers.h"

namespace Calculate {

bool Accumulate_ShiftedOverlap(const cv::Mat& frame, cv::Mat& sum, cv::Mat& weight, int dx, int dy)
{
    if (frame.empty() || sum.size() != frame.size() || weight.size() != frame.size()
        || sum.channels() != frame.channels() || weight.type() != sum.type() || sum.depth() != CV_32F)
        return false;
    const int x0 = std::max(0, dx), x1 = frame.cols + std::min(0, dx);
    const int y0 = std::max(0, dy), y1 = frame.rows + std::min(0, dy);
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return true;
    const cv::Rect into(x0, y0, x1 - x0, y1 - y0);
    const cv::Rect from(x0 - dx, y0 - dy, into.width, into.height);
    cv::Mat region = sum(into);
    cv::Mat source;
    frame(from).convertTo(source, CV_32F);
    region += source;
    cv::Mat counted = weight(into);
    counted += cv::Scalar::all(1.0);
    return true;
}

bool Mean_FromSumAndWeight(const cv::Mat& sum, const cv::Mat& weight, cv::Mat& mean)
{
    if (sum.empty() || sum.size() != weight.size() || sum.type() != weight.type())
        return false;
    // The sum is 0 wherever the weight is; dividing by 1 there keeps it 0.
    cv::Mat divisor = cv::max(weight, 1.0);
    cv::divide(sum, divisor, mean, 1.0, CV_32F);
    return true;
}

bool ReferenceImage_Improve(const cv::Mat& source, cv::Mat& output, int depthCode, int preset, double regionFactor)
{
    int amountFine = 17, amountLarge = 1;
    double sizeLarge = 4.76;
    switch (preset) {
    case 2: amountFine = 17; amountLarge = 3; sizeLarge = 3.24; break;
    case 3: amountFine = 20; amountLarge = 3; sizeLarge = 5.99; break;
    case 4: amountFine = 21; amountLarge = 4; sizeLarge = 5.55; break;
    case 5: amountFine = 23; amountLarge = 6; sizeLarge = 5.14; break;
    default: break;
    }
    if (source.empty())
        return false;
    cv::Mat blurred, sharpened;
    cv::GaussianBlur(source, blurred, cv::Size(0, 0), 0.5, 0.5);
    if (!WaveletsMono_V2_Parallel(blurred, sharpened, amountFine, amountLarge, 1, 0.4, sizeLarge, 3, regionFactor))
        return false;
    sharpened.convertTo(output, depthCode);
    return true;
}

} // namespace Calculate
