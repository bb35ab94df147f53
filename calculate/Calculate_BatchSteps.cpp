/*
 * Aligns the red and blue planes of a colour image on the green one. The given region is tried
 * first; if it is unusable or its measurement fails, the centre region takes over.
 */
#include "calculate/Calculate_BatchSteps.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Match.h"
#include "calculate/Calculate_Rect.h"

namespace Calculate {

namespace {
// Normalised cross-correlation.
constexpr int kAlignMatching = 3;
}  // namespace

cv::Rect AlignRGB_CentreRegion(const cv::Mat& image)
{
    // On 100 columns 100 / 6 = 16 goes on each side, leaving 68.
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
        // The measured shifts are negated to move each plane back; green has no shift to pass.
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

}  // namespace Calculate
