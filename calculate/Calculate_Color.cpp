#include "calculate/Calculate_Color.h"

#include <opencv2/imgproc.hpp>

namespace Calculate {

namespace {

double FullScale(const cv::Mat& m)
{
    return m.depth() == CV_8U ? 255.0 : 65535.0;
}

} // namespace

void InvertImage(cv::Mat& image)
{
    if (image.empty())
        return;
    cv::subtract(cv::Scalar::all(FullScale(image)), image, image);
}

} // namespace Calculate
