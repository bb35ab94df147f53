#pragma once
#include <QString>

class QApplication;
class Settings;

// The display scale used for this run: the stored "DisplayScale" within
// its limits when the store can be used, else 1.0.
double DisplayScale_ForStart(Settings& settings);

// Sets the high-DPI attributes and the process environment for the scale,
// before the application object exists. Returns the scale text used.
QString ApplyDisplayScaleEnvironment(Settings& settings);

// Application font "Tahoma" 11 px and the widget style (the Windows style
// where the toolkit has it, else "Fusion").
void ApplyApplicationLook(QApplication& app);
