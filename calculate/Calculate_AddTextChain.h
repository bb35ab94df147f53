#pragma once
#include <opencv2/core.hpp>

// The working values of the text tool's image step (the panel and the batch):
// the grey frame around the image. The text itself is painted by io's text
// stamping on the chain's result.
struct AddTextChainValues {
    // Frame widths in pixels; the sides are the left and right ones.
    int top = 0;
    int bottom = 0;
    int side = 0;
    // The frame's grey, 0 .. 255 (x 257 on 16 bits).
    int frameLevel = 0;
    // The result in 8 bits (/ 257 from 16 bits): the batch paints on those.
    bool eightBits = false;

    bool HasFrame() const { return top != 0 || bottom != 0 || side != 0; }
};

namespace Calculate {

// The image in its frame, of (rows + top + bottom) x (cols + 2 side), in
// 8 bits when asked (from 16 bits). False, out untouched, for an empty image.
bool AddTextChain_Apply(const cv::Mat& in, cv::Mat& out, const AddTextChainValues& values);

} // namespace Calculate
