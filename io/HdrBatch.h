#pragma once
#include <opencv2/core.hpp>

#include "calculate/Calculate_HdrChain.h"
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
    // The batch member's step values (HdrChain_ApplyBatch).
    HdrBatchChainValues ChainValues() const;
};
