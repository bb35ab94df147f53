#pragma once
#include <opencv2/core.hpp>

// The working values of the HDR contrast compression (the panel, its ".qh1"
// record and the batch).
struct HdrChainValues {
    int intensity = 10;   // 10 .. 40
    int saturation = 0;   // -20 .. 140, colour images only
    // The range adjust, on the 16-bit scale or the 8-bit one.
    int range = 0;
    bool rangeIs16Bits = false;
    // The levels mapped to 0 and the full scale: those of the image itself,
    // or the given ones (the panel keeps the whole image's for a region).
    bool measureLevels = true;
    double black = 0.0;
    double white = 0.0;

    // The panel's resting values (intensity 10, no saturation, no range):
    // it shows the image as it is, although the compression would stretch it.
    bool IsNeutral() const { return intensity == 10 && saturation == 0 && range == 0; }
};

// The HDR batch's values: the crop drawn on the first image (a side below 1:
// no crop), automatic levels, then the compression when compress is set.
struct HdrBatchChainValues {
    HdrChainValues hdr;
    bool compress = false;
    cv::Rect crop;
    bool autoLevels = false;

    bool HasCrop() const { return crop.width >= 1 && crop.height >= 1; }
};

namespace Calculate {

// A range adjust on the scale of an image of that depth: x 257 from the 8-bit
// scale to 16 bits, x 0.0038910506 (single precision) the other way,
// truncated towards zero; not clamped.
int HdrChain_RangeForImage(int range, bool rangeIs16Bits, bool imageIs16Bits);

// HighDynamicRange on in (8 or 16 bits, 1 or 3 channels) with the range
// brought to its scale. False, out untouched, where it refuses (a uniform
// image, a range beyond its scale).
bool HdrChain_Apply(const cv::Mat& in, cv::Mat& out, const HdrChainValues& values);

// The batch member's step: a deep copy of the crop (cut to the image),
// automatic levels, then HdrChain_Apply measured on what is left. Where the
// compression refuses, the image before it is the result. Always true.
bool HdrChain_ApplyBatch(const cv::Mat& in, cv::Mat& out, const HdrBatchChainValues& values);

} // namespace Calculate
