/*
 * Estimates noise from what a zero-sum kernel leaves of an image, plane by plane for colour, and
 * offers a separate bell-shaped weight.
 */
#include "app/ImageNoise.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

double NoiseSigma_Estimate(const cv::Mat& image, bool asPercent)
{
    if (image.empty() || image.channels() != 1 || image.cols < 3 || image.rows < 3)
        return 0.0;
    cv::Mat source;
    if (image.depth() == CV_32F)
        source = image;
    else
        image.convertTo(source, CV_32F);
    const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
    cv::Mat response;
    cv::filter2D(source, response, CV_32F, kernel);
    const double sum = cv::sum(cv::abs(response))[0];
    // The squared kernel weights add up to 36, so independent noise comes out with 6 times its
    // sigma, hence the 6. The factor is sqrt(pi/2), which turns the mean absolute value of
    // Gaussian noise into a standard deviation.
    double sigma = 1.2533141373155001 * sum / (6.0 * double(image.cols - 2) * double(image.rows - 2));
    if (asPercent)
        sigma = sigma / (image.depth() == CV_16U ? 65535.0 : 255.0) * 100.0;
    return std::round(sigma * 100.0) / 100.0;
}

double NoiseSigma_OfImage(const cv::Mat& image, double& red, double& green, double& blue, bool asPercent)
{
    if (image.empty()) {
        red = green = blue = 0.0;
        return 0.0;
    }
    if (image.channels() == 1) {
        red = green = blue = NoiseSigma_Estimate(image, asPercent);
        return red;
    }
    if (image.channels() != 3)
        return 0.0;
    cv::Mat planes[3];
    cv::split(image, planes);
    blue = NoiseSigma_Estimate(planes[0], asPercent);
    green = NoiseSigma_Estimate(planes[1], asPercent);
    red = NoiseSigma_Estimate(planes[2], asPercent);
    cv::Mat ycrcb;
    cv::cvtColor(image, ycrcb, cv::COLOR_BGR2YCrCb);
    cv::extractChannel(ycrcb, planes[0], 0);
    return NoiseSigma_Estimate(planes[0], asPercent);
}

double Weight_GaussianBump(double a, double b)
{
    if (b == 0.0)
        return 1.0;
    const double bounded = std::min(std::max(b, 0.001), 9.999);
    // Beyond -1 and 1 the exponent stays at -8, its value at the edge, so the curve has no jump.
    // With b = 1 and a = 0 the result is 1 + 4 * 1.001 = 5.004.
    const double exponent = (a >= -1.0 && a <= 1.0) ? -8.0 * a * a : -8.0;
    return 1.0 + 4.0 * (bounded + 0.001) * std::exp(exponent);
}
