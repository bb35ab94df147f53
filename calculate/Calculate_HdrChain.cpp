/*
 * Scales a range adjust to an image's depth and runs the HDR compression, on an image as given or
 * as the last step of a batch. The batch builds a working image by crop and automatic levels, then
 * goes through the single-image path. A refusal there ends the single path without a result, while
 * the batch falls back to its working image.
 */
#include "calculate/Calculate_HdrChain.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Tone.h"

#include <climits>

namespace Calculate {

int HdrChain_RangeForImage(int range, bool rangeIs16Bits, bool imageIs16Bits)
{
    float factor = 1.0f;
    // An 8-bit range of 10 becomes 2570 for a 16-bit image; a 16-bit range of 1000 gives 3.89 for
    // an 8-bit one, cut to 3.
    if (imageIs16Bits && !rangeIs16Bits)
        factor = 257.0f;
    else if (!imageIs16Bits && rangeIs16Bits)
        factor = 0.0038910506f;
    // A file's range near INT_MAX times 257 is beyond int: held within it.
    const double scaled = double(float(range) * factor);
    if (scaled >= double(INT_MAX))
        return INT_MAX;
    if (scaled <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(scaled);
}

bool HdrChain_Apply(const cv::Mat& in, cv::Mat& out, const HdrChainValues& v)
{
    if (in.empty())
        return false;
    double black = v.black, white = v.white;
    if (v.measureLevels)
        cv::minMaxLoc(in.reshape(1), &black, &white);
    const int range = HdrChain_RangeForImage(v.range, v.rangeIs16Bits, in.depth() == CV_16U);
    cv::Mat compressed;
    if (!HighDynamicRange(in, compressed, v.intensity, v.saturation, black, white, range))
        return false;
    out = compressed;
    return true;
}

bool HdrChain_ApplyBatch(const cv::Mat& in, cv::Mat& out, const HdrBatchChainValues& v)
{
    cv::Mat work = in;
    if (v.HasCrop()) {
        // An image of another size keeps what lies inside it.
        const cv::Rect inside = Rect_Intersection(v.crop, Mat_GetRect(in));
        if (inside.area() > 0)
            work = in(inside).clone();
    }
    if (v.autoLevels) {
        cv::Mat levelled;
        AutoLevels_Inner(work, levelled);
        work = levelled;
    }
    HdrChainValues measured = v.hdr;
    // Crop and levelling change the extremes, so the black and white stored in v.hdr no longer
    // apply.
    measured.measureLevels = true;
    cv::Mat compressed;
    out = v.compress && HdrChain_Apply(work, compressed, measured) ? compressed : work;
    return true;
}

} // namespace Calculate
