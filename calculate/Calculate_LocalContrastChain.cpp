/*
 * Equalises into a separate image by the chosen method, then blends that with the input by
 * strength; out is handed on only once equalisation has succeeded.
 */
#include "calculate/Calculate_LocalContrastChain.h"

#include "calculate/Calculate_Color.h"
#include "calculate/Calculate_Tone.h"

namespace Calculate {

bool LocalContrastChain_Apply(const cv::Mat& in, cv::Mat& out, const LocalContrastChainValues& v)
{
    cv::Mat equalised;
    const bool done =
        v.method == 0 ? EqualizeHistogramCLAHE(in, equalised, 5) : EqualizeHistogram_Lightness(in, equalised);
    if (!done)
        return false;
    return LocalContrast_Blend(in, equalised, v.strength, out);
}

} // namespace Calculate
