#pragma once
#include <Qt>

class QWidget;

// A title bar without system buttons: the frame of most tool windows.
inline Qt::WindowFlags WindowFrame_TitleOnly()
{
    return Qt::WindowTitleHint | Qt::CustomizeWindowHint;
}

// Gives a window its frame (the hints of `frame`; its type bits are ignored)
// and ties it to its parent window, which then owns it: the window manager
// keeps an owned window above its owner, so a click in the main window does
// not hide the tool window that asked for the click. On X11 that tie is
// WM_TRANSIENT_FOR, which Qt writes only for windows of a dialog type (never
// for Qt::Window, parent or not); the dialog type changes nothing else of the
// frame. A window without a parent gets its frame only. Call it before the
// window is shown.
void WindowFrame_Set(QWidget* window, Qt::WindowFlags frame = WindowFrame_TitleOnly());
