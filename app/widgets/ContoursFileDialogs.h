#pragma once
#include <QString>
#include <functional>

class QWidget;

#include "calculate/Calculate_Contour.h"

// What a contour file gave: its name, gradual edge, contours, whether they
// are selections, and the line on a gradual edge brought into range (empty
// when there is none).
struct ContoursFileContents {
    QString fileName;
    int gradualEdge = 0;
    Calculate::ContoursF contours;
    bool selections = true;
    QString edgeWarning;
};

// A contour file chosen in the "Load a File with Contours" dialog of parent
// (started in the program folder, ".qc9" files) and read. False when none is chosen,
// or, with the reason logged, when it does not read.
bool ContoursFile_ChooseAndRead(QWidget* parent, ContoursFileContents& file,
                                const std::function<void(const QString&)>& log);
