// The analysis steps the form starts after the target is defined: the
// reference and grading, the best-frame limit, the registration and
// stacking, the export of the best frames and the multi-point tiles.
#include "analyze/Analyze.h"

// Until the reference inspection dialog exists, the mean is improved with
// the default preset.
void Analyze::ReferenceDialog_Open(const cv::Mat& mean, int depthCode)
{
    ReferenceImproveAndAnalyze(mean, depthCode);
}
void Analyze::RegisterByTiles_BIG_or_PARALLEL(bool) {}
