/*
 * Keeps the quality grades in a list of frame records: resets a record, stores its grades and
 * summarises them. Only records both valid and checked take part in grading and statistics, so a
 * reset record drops out until valid is set again.
 */
#include "io/StructImageInVideo.h"
#include <algorithm>

void FramesList_ResetRecord(std::vector<StructImageInVideo>& list, unsigned n)
{
    if (n >= list.size())
        return;
    StructImageInVideo& r = list[n];
    r.valid = false;
    r.best = false;
    r.index = n;
    r.rank = int(n);
    r.quality = -1.0;
    r.quality2 = -1.0;
}

bool FramesList_QualityStats(const std::vector<StructImageInVideo>& list, double& meanQuality, double& meanQuality2,
                             double& minQuality, double& minQuality2)
{
    if (list.size() < 2)
        return false;
    double sum = 0.0, sum2 = 0.0;
    // Start value of the minima, handed out as it is when no record qualifies.
    double min1 = 10000000.0, min2 = 10000000.0;
    int count = 0;
    for (const StructImageInVideo& r : list) {
        if (!r.valid || !r.checked)
            continue;
        sum += r.quality;
        sum2 += r.quality2;
        min1 = std::min(min1, r.quality);
        min2 = std::min(min2, r.quality2);
        ++count;
    }
    minQuality = min1;
    minQuality2 = min2;
    // A single qualifying record gives its own quality as the sum, and none gives 0.
    if (count < 2) {
        meanQuality = sum;
        meanQuality2 = sum2;
        return false;
    }
    meanQuality = sum / count;
    meanQuality2 = sum2 / count;
    return true;
}

void FramesList_SetQualities(std::vector<StructImageInVideo>& list, unsigned n, double quality, double quality2)
{
    if (n >= list.size() || !list[n].valid || !list[n].checked)
        return;
    list[n].quality = quality;
    list[n].quality2 = quality2;
}
