#include "calculate/Calculate_Wavelets.h"

#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

void Gauss(const cv::Mat& src, cv::Mat& dst, double sigma)
{
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma, sigma, cv::BORDER_DEFAULT);
}

} // namespace

bool EdgePreservingDenoise(const cv::Mat& src, cv::Mat& out, int n, int mode, bool finalBlur)
{
    if (src.empty())
        return false;
    if (n <= 0) {
        out = src.clone();
        return true;
    }
    if (mode < 1 || mode > 3)
        return true;

    const bool sixteen = src.depth() == CV_16U;
    cv::Mat work;
    if (sixteen)
        src.convertTo(work, CV_32F, 1.0 / 257.0);
    else
        work = src;

    cv::Mat pre;
    int diameter = 0;
    double sigma = 0.0;
    double blurSigma = n * 0.7 / 10.0;
    switch (mode) {
    case 1:
        pre = work;
        diameter = n + 1;
        sigma = 3.0 * n + 2.0;
        break;
    case 2:
        Gauss(work, pre, 0.7);
        diameter = n + 2;
        sigma = 5.0 * n + 2.0;
        break;
    default:
        Gauss(work, pre, 1.0);
        diameter = n + 4;
        sigma = 8.0 * n + 3.0;
        blurSigma = n / 10.0;
        break;
    }

    cv::Mat filtered;
    cv::bilateralFilter(pre, filtered, diameter, sigma, sigma, cv::BORDER_DEFAULT);
    if (finalBlur)
        Gauss(filtered, filtered, blurSigma);

    if (sixteen)
        filtered.convertTo(out, CV_16U, 257.0);
    else
        out = filtered;
    return true;
}

} // namespace Calculate
