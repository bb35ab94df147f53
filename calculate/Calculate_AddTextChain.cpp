/*
 * Borders the image in grey first and narrows it second, by 1/257 so 65535 becomes 255; out is
 * assigned last, so it may be the input itself.
 */
#include "calculate/Calculate_AddTextChain.h"

#include "calculate/Calculate_Color.h"

namespace Calculate {

bool AddTextChain_Apply(const cv::Mat& in, cv::Mat& out, const AddTextChainValues& v)
{
    if (in.empty())
        return false;
    cv::Mat framed;
    AddTextFrame_Border(in, framed, v.top, v.bottom, v.side, v.side, v.frameLevel);
    if (v.eightBits && framed.depth() != CV_8U) {
        cv::Mat narrow;
        framed.convertTo(narrow, CV_8U, 1.0 / 257.0);
        framed = narrow;
    }
    out = framed;
    return true;
}

} // namespace Calculate
