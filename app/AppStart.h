#pragma once
#include <QString>

class QApplication;
class Settings;

// The display scale used for this run: the stored "DisplayScale" within
// its limits when the store can be used, else 1.0.
double DisplayScale_ForStart(Settings& settings);

// Removes "QT_AUTO_SCREEN_SCALE_FACTOR" and sets "QT_SCALE_FACTOR" to the
// scale with two decimals; returns that text.
QString SetDisplayScaleEnvironment(double scale);

// Sets the high-DPI attributes and the process environment for the scale,
// before the application object exists. Returns the scale text used.
QString ApplyDisplayScaleEnvironment(Settings& settings);

// The exit status when start-up ends early: 1 when the settings store could
// not be used (the main window was not built), else 0.
class MainWindow;
int ExitCodeForStart(const MainWindow& window);

// Application font "Tahoma" 11 px and the widget style (the Windows style
// where the toolkit has it, else "Fusion"). Before any window is built: a
// widget with a style sheet keeps the font it was first polished with.
void ApplyApplicationLook(QApplication& app);
// The rules every window of the application follows, installed before any
// window is built: the window whose file dialog closed gets the keyboard
// back (app/widgets/DialogFocusReturn.h).
void ApplyApplicationRules(QApplication& app);

// "Tahoma" 11 px as the application font, resolved to a family of near-Tahoma
// widths where fontconfig has no Tahoma.
void ApplyApplicationFont(QApplication& app);
