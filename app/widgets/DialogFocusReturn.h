#pragma once

class QApplication;

// When a file dialog of the program (the save dialog, QFileDialog's static
// ones, the sequence dialog), or a question such a dialog asks, closes, the
// window that asked has the keyboard once the window manager is done with
// the close, unless the user went elsewhere. Left to the window manager, the
// focus can go to the window that is closing (a question and its dialog
// close together), to none of the program's windows, to another program, or
// to another window of the program (the main window, over a tool window
// whose dialog closed), and the next key goes there.
//
// Only the user's acts since the close tell that the user went elsewhere: a
// key or button press, or a pointer move onto a window of another program
// (a managed top-level window of another client, or the window manager's
// frame of one). A window the window manager activates by itself, ours or
// another program's, is taken back for a while after the close. The window
// manager's own windows are never another program.
//
// Installed once on the application, before its windows are built; a second
// call does nothing. File dialogs are the program's own from then on, never
// the platform's.
void DialogFocusReturn_Install(QApplication& app);

// Whether a window is still being given the keyboard back, or watched after
// it got it; false once the user went elsewhere.
bool DialogFocusReturn_Pending();
