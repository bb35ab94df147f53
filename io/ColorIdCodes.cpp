#include "io/ColorIdCodes.h"

#include <opencv2/imgproc.hpp>

int ColorId_VideoBayerCode(int colorID)
{
    switch (colorID) {
    case 3:
        return cv::COLOR_BayerBG2BGR;
    case 4:
        return cv::COLOR_BayerGB2BGR;
    case 5:
        return cv::COLOR_BayerGR2BGR;
    case 6:
        return cv::COLOR_BayerRG2BGR;
    default:
        return -1;
    }
}

int ColorId_ImageFileBayerCode(int colorID)
{
    switch (colorID) {
    case 3:
        return cv::COLOR_BayerRG2BGR;
    case 4:
        return cv::COLOR_BayerGR2BGR;
    case 5:
        return cv::COLOR_BayerBG2BGR;
    case 6:
        return cv::COLOR_BayerGB2BGR;
    default:
        return -1;
    }
}
