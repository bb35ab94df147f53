#pragma once
#include <opencv2/core.hpp>

// The working values of the rotation tools (the rotate panel and the
// rotation batch with its white balance).
struct RotationChainValues {
    // The batch's white balance first, on colour images: strength 0 .. 1
    // of the balance measured in region (cut to the image; under 36 pixels
    // the balance's own centre region), the rest unbalanced.
    bool whiteBalance = false;
    double balanceStrength = 0.9;
    cv::Rect balanceRegion;
    // The preset (RotateMat_Choice; any other value: none), then the angle
    // in degrees, on the image's canvas (keepSize) or the one holding it,
    // the uncovered corners at fill (on the image's scale before the depth
    // change).
    int preset = 5;
    double angle = 0.0;
    bool keepSize = true;
    int fill = 0;
    // 1 makes 16 bits 8 (/ 257, the fill too), 2 makes 8 bits 16 (x 257),
    // before the rotation; colour code 1 turns colour into grey, 2 grey
    // into colour, after it.
    int depthCode = 0;
    int colourCode = 0;
};

namespace Calculate {

// The batch's white balance step: colour only, the automatic balance
// measured in region (cut to the image; under 36 pixels the balance's own
// centre region), mixed as strength (0 .. 1) balanced and the rest
// unbalanced. False, out untouched, otherwise.
bool RotationChain_WhiteBalance(const cv::Mat& image, cv::Mat& out, double strength, const cv::Rect& region);

// The white balance (when asked), the depth change, RotateMat_Main with the
// preset and the angle (-180 as 180; -90 on the canvas holding the image as
// the quarter turn 270), then the colour change. balanced, when given, tells
// whether the balance was done. False, out untouched, when the rotation
// fails; a refused balance leaves the image unbalanced.
bool RotationChain_Apply(const cv::Mat& in, cv::Mat& out, const RotationChainValues& values,
                         bool* balanced = nullptr);

} // namespace Calculate
