#pragma once
#include <QPoint>
#include <QRect>

class QWidget;

// Puts a window at its fixed place (top-left corner, screen coordinates)
// where the whole window fits on the screen's available area; where it would
// run past that area it is moved inside, and only when it is larger than the
// area it is shrunk to it, so every button stays reachable. A window owned
// (directly or through other owned windows) by a window with areas to keep
// clear is then moved off them, to the nearest place beside them within the
// screen, so it does not cover the buttons the user clicks next; a window
// too large for any such place stays where the screen leaves it. All of this
// counts the window's whole frame: a window placed before the window manager
// has framed it (its title bar and borders are not known yet) is placed
// again by its frame once that is known.
void ScreenPlacement_Move(QWidget* window, const QPoint& place);

// Windows that area's window owns keep clear of area (the main window's tool
// buttons) when they are placed, and modeless ones also when they are shown
// without a place of their own (by their frame, as above); a window may
// register several areas.
void ScreenPlacement_KeepClear(QWidget* area);

// The screen rectangle that windows owned by window keep clear of: the
// visible areas registered for it and for its owners, united; empty when
// there is none.
QRect ScreenPlacement_KeptClear(const QWidget* window);
