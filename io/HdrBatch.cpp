/*
 * Copies the batch settings into chain values; the crop goes through unchecked.
 */
#include "io/HdrBatch.h"

HdrBatchChainValues HDRparams::ChainValues() const
{
    HdrBatchChainValues v;
    v.hdr = hdr.ChainValues();
    v.compress = hdrOn;
    v.crop = crop;
    v.autoLevels = autoLevels;
    return v;
}
