#include "io/HdrBatch.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Rect.h"
#include "calculate/Calculate_Tone.h"

bool HdrBatch_CalculateOneImage(const cv::Mat& source, cv::Mat& result, const HDRparams& parameters)
{
    cv::Mat work = source;
    if (parameters.HasCrop()) {
        // An image of another size (any files are processed) keeps what lies inside it.
        const cv::Rect inside = Calculate::Rect_Intersection(parameters.crop, Calculate::Mat_GetRect(source));
        if (inside.area() > 0)
            work = source(inside).clone();
    }
    if (parameters.autoLevels) {
        cv::Mat levelled;
        Calculate::AutoLevels_Inner(work, levelled);
        work = levelled;
    }
    result = work;
    if (!parameters.hdrOn)
        return true;
    const int range = parameters.hdr.RangeForImage(work.depth() == CV_16U);
    double black = 0.0, white = 0.0;
    cv::minMaxLoc(work.reshape(1), &black, &white);
    cv::Mat compressed;
    if (Calculate::HighDynamicRange(work, compressed, parameters.hdr.intensity, parameters.hdr.colorsaturation, black,
                                    white, range))
        result = compressed;
    return true;
}
