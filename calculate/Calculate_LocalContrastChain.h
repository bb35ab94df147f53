#pragma once
#include <opencv2/core.hpp>

// The working values of the contrast tools (the panel, its ".ql1" record
// and the local-contrast batch).
struct LocalContrastChainValues {
    // 0 local contrast (CLAHE, clip limit 5); any other: lightness equalisation.
    int method = 0;
    // 0 .. 20: the share of the processed image (LocalContrast_Blend).
    int strength = 0;

    // A strength of 0 keeps the image as it is.
    bool IsNeutral() const { return strength == 0; }
};

namespace Calculate {

// 8 or 16 bits, 1 or 3 channels: the equalisation of the method, blended
// with in by the strength. False, out untouched, when the equalisation
// refuses the image.
bool LocalContrastChain_Apply(const cv::Mat& in, cv::Mat& out, const LocalContrastChainValues& values);

} // namespace Calculate
