#include "io/ColorIdCodes.h"

#include <opencv2/imgproc.hpp>

namespace {
// codes holds the codes of colorIDs 3, 4, 5 and 6.
int BayerCode(int colorID, const int (&codes)[4])
{
    return colorID >= 3 && colorID <= 6 ? codes[colorID - 3] : -1;
}
}  // namespace

int ColorId_VideoBayerCode(int colorID)
{
    static const int codes[4] = {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerGB2BGR, cv::COLOR_BayerGR2BGR,
                                 cv::COLOR_BayerRG2BGR};
    return BayerCode(colorID, codes);
}

int ColorId_ImageFileBayerCode(int colorID)
{
    static const int codes[4] = {cv::COLOR_BayerRG2BGR, cv::COLOR_BayerGR2BGR, cv::COLOR_BayerBG2BGR,
                                 cv::COLOR_BayerGB2BGR};
    return BayerCode(colorID, codes);
}
