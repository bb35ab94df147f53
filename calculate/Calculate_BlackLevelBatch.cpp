/*
 * Sets the black level of one image in a batch in one of two ways: by subtracting a measured
 * background, or by stretching the levels found in an inner rectangle. Both measure on a part of
 * the image and then transform all of it.
 */
#include "calculate/Calculate_BlackLevelBatch.h"

#include <vector>

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Gradient.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Statistics.h"
#include "calculate/Calculate_Tone.h"

namespace Calculate {

cv::Rect BlackLevel_InnerRect(const cv::Mat& image)
{
    const cv::Rect whole = Mat_GetRect(image);
    // Either short side selects the fixed margin, so a 30 x 1000 image loses 2 rows at each end,
    // not 50.
    if (whole.width <= 50 || whole.height <= 50)
        return Rect_Inflate(whole, -2, -2);
    return Rect_Inflate(whole, -(whole.width / 20), -(whole.height / 20));
}

namespace {

// Where the background is measured: the region cut to the image, unless
// that leaves 4 pixels or less on a side.
cv::Rect MeasuringArea(const cv::Mat& image, const cv::Rect& region)
{
    const cv::Rect whole = Mat_GetRect(image);
    if (region.width < 1 || region.height < 1)
        return whole;
    // Cutting first keeps the later submatrix inside the image, which OpenCV requires.
    const cv::Rect cut = Rect_Intersection(region, whole);
    return cut.width > 4 && cut.height > 4 ? cut : whole;
}

bool SetBlack(const cv::Mat& input, cv::Mat& output, const cv::Rect& region, double max)
{
    const cv::Mat area = input(MeasuringArea(input, region));
    if (input.channels() > 1) {
        std::vector<cv::Mat> planes;
        cv::split(area, planes);
        // Two-channel images are refused here, since three backgrounds are read below.
        if (planes.size() < 3)
            return false;
        double b[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            BackgroundLevel_Mono(planes[i], b[i], true);
        return BlackWhitePoint_Levels(input, output, b[0], max, b[1], max, b[2], max);
    }
    double b = 0;
    BackgroundLevel_Mono(area, b, true);
    // With b = 55 on 8 bits, 105 becomes 50 x 255 / 200 = 63.75, stored as 64.
    return StretchBlackWhite(input, output, b, max);
}

bool Normalize(const cv::Mat& input, cv::Mat& output, int percentage, bool balance)
{
    const cv::Rect inner = BlackLevel_InnerRect(input);
    if (inner.area() <= 0)
        return false;
    // A copy of its own: the blur must not reach the border left out.
    const cv::Mat measured = input(inner).clone();
    int lo = 0, hi = 0;
    if (!GetMinMaxLevels_Blurred(measured, lo, hi, 2))
        return false;
    cv::Mat levelled;
    if (!Levels_BlackWhite(input, levelled, lo, hi))
        return false;
    // Scaling comes after the stretch and saturates: 150 percent turns 200 into 255 on 8 bits, and
    // 50 percent caps white near half scale.
    if (percentage != 100) {
        const float factor = float(percentage) / 100.0f;
        levelled.convertTo(levelled, -1, double(factor));
    }
    // Runs last so that the backgrounds are balanced on the final levels.
    if (balance && levelled.channels() == 3)
        BalanceChannelBackgrounds(levelled, levelled);
    output = levelled;
    return true;
}

}  // namespace

bool BlackLevel_Batch(const cv::Mat& input, cv::Mat& output, bool setBlack, const cv::Rect& region, int percentage,
                      bool balance)
{
    if (input.empty() || input.rows == 0 || input.cols == 0)
        return false;
    const double max = input.depth() == CV_16U ? 65535.0 : 255.0;
    if (setBlack)
        return SetBlack(input, output, region, max);
    return Normalize(input, output, percentage, balance);
}

}  // namespace Calculate
