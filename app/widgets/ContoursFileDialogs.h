#pragma once
#include <QString>
#include <functional>

#include "calculate/Calculate_Contour.h"

// A contour file chosen in the "Load a File with Contours" dialog (started
// in the program folder, ".qc9" files) and read. False when none is chosen,
// or, with the reason logged, when it does not read. edgeWarning gets the
// line on a gradual edge brought into range (empty when there is none).
bool ContoursFile_ChooseAndRead(QString& fileName, int& gradualEdge, Calculate::ContoursF& contours,
                                bool& contoursAreSelections, QString& edgeWarning,
                                const std::function<void(const QString&)>& log);
