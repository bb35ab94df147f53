// The analysis steps the form starts after the target is defined: the
// reference and grading, the best-frame limit, the registration and
// stacking, the export of the best frames and the multi-point tiles.
#include "analyze/Analyze.h"

void Analyze::on_pushButton_doREF_clicked() {}
void Analyze::RegisterByTiles_BIG_or_PARALLEL(bool) {}
