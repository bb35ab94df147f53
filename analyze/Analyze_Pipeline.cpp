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
void Analyze::LimitBestImages_WITHGUI() {}
void Analyze::SetTiles() {}
void Analyze::SpinBoxTileSizeChanged() {}
void Analyze::SpinBoxTiles_CoverageChanged() {}
void Analyze::SetTileSize32() {}
void Analyze::SetTileSize48() {}
void Analyze::SetTileSize64() {}
void Analyze::SetTileSize96() {}
void Analyze::RegisterByTiles_BIG_or_PARALLEL(bool) {}
