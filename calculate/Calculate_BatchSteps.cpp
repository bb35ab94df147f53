#include "calculate/Calculate_BatchSteps.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Geometry.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Tone.h"

namespace Calculate {

namespace {
// Normalised cross-correlation.
constexpr int kAlignMatching = 3;
}  // namespace

cv::Rect AlignRGB_CentreRegion(const cv::Mat& image)
{
    return Rect_Inflate(Mat_GetRect(image), -(image.cols / 6), -(image.rows / 6));
}

bool AlignRGB_Batch(const cv::Mat& image, cv::Mat& out, int maxShift, const cv::Rect& region)
{
    if (image.empty() || image.channels() != 3 || image.cols < 30 || image.rows < 30)
        return false;
    cv::Point2d red, blue;
    if (region.width > 0 && region.height > 0 && !Rect_IsNearMatBorder(image, region, 10)
        && AlignRGBChannels_GetShift(image, region, maxShift, red, blue, kAlignMatching)) {
        cv::Mat aligned;
        if (!AlignRGBChannels_Shift(image, aligned, -red.x, -red.y, 0, 0, -blue.x, -blue.y, 0))
            return false;
        out = aligned;
        return true;
    }
    cv::Mat aligned;
    if (!AlignRGBChannels_Auto(image, aligned, AlignRGB_CentreRegion(image), red, blue, maxShift, kAlignMatching))
        return false;
    out = aligned;
    return true;
}

bool LocalContrast_Batch(const cv::Mat& image, cv::Mat& out, int method, int strength)
{
    cv::Mat equalised;
    const bool done = method == 0 ? EqualizeHistogramCLAHE(image, equalised, 5)
                                  : EqualizeHistogram_Lightness(image, equalised);
    if (!done)
        return false;
    return LocalContrast_Blend(image, equalised, strength, out);
}

bool WhiteBalance_Batch(const cv::Mat& image, cv::Mat& out, double strength, const cv::Rect& region)
{
    if (image.channels() != 3)
        return false;
    cv::Rect inside = Rect_Intersection(region, Mat_GetRect(image));
    if (Rect_Area(inside) < 36)
        inside = cv::Rect();
    return WhiteBalance_Blend(image, out, inside, int(std::lround(strength * 100.0)), 100);
}

bool RotateConvert_Batch(const cv::Mat& image, cv::Mat& out, int preset, double angle, bool keepSize, int fillLevel,
                         int depthCode, int colourCode)
{
    cv::Mat work = image;
    int fill = fillLevel;
    if (image.depth() == CV_16U && depthCode == 1) {
        image.convertTo(work, CV_MAKETYPE(CV_8U, image.channels()), 1.0 / 257.0);
        fill = fillLevel / 257;
    } else if (image.depth() == CV_8U && depthCode == 2) {
        image.convertTo(work, CV_MAKETYPE(CV_16U, image.channels()), 257.0);
        fill = fillLevel * 257;
    }
    cv::Mat turned;
    if (!RotateMat_Main(work, turned, preset, angle, keepSize, fill))
        return false;
    if (colourCode == 1 && turned.channels() == 3)
        cv::cvtColor(turned, turned, cv::COLOR_BGR2GRAY);
    else if (colourCode == 2 && turned.channels() == 1)
        cv::cvtColor(turned, turned, cv::COLOR_GRAY2BGR);
    out = turned;
    return true;
}

}  // namespace Calculate
