#pragma once
#include <opencv2/core.hpp>

#include "io/HdrParams.h"

// What the HDR batch applies to every image of a run: the values of a
// ".qh1" file, whether the compression runs at all, the crop drawn on the
// first image (a side below 1: no crop) and automatic levels.
struct HDRparams {
    HdrParams hdr;
    bool hdrOn = false;
    cv::Rect crop;
    bool autoLevels = false;

    HDRparams() { hdr.rangeisfor16bits = true; }
    bool HasCrop() const { return crop.width >= 1 && crop.height >= 1; }
};

// 8 or 16 bits, 1 or 3 channels: a deep copy of the crop (cut to the image),
// automatic levels, then the HDR compression measured on what is left, with
// the range brought to the image's scale. Always true; where the compression
// refuses (a range beyond its scale) the image before it is the result.
bool HdrBatch_CalculateOneImage(const cv::Mat& source, cv::Mat& result, const HDRparams& parameters);
