#pragma once

class QApplication;

// When a file dialog of the program (the save dialog, QFileDialog's static
// ones, the sequence dialog), or a question such a dialog asks, closes, the
// window that asked gets the activation and the keyboard back, and keeps
// them until the user goes elsewhere. Left to the window manager, the focus
// can go to the window that is closing (a question and its dialog close
// together), to none of the program's windows, to another program, or to
// another window of the program (the main window, over a tool window whose
// dialog closed), and the next key goes there.
//
// A window that becomes active with no key, button or pointer move of the
// user's since the close is the window manager's choice, ours or another
// program's, and the window that asked is activated again. Going on stops
// once the user has gone to another window (a click, a key; a pointer move
// onto it), once the program shows a window of its own, and once the window
// that asked has kept the keyboard for a while.
//
// Installed once on the application, before its windows are built; a second
// call does nothing.
void DialogFocusReturn_Install(QApplication& app);
