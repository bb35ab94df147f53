#pragma once
#include <QPoint>
#include <QtGlobal>

class QWidget;

// Tells, on X11, whether the user has gone to another program since the
// watch was made (or to a given window of the program's own, UserWentTo):
// the window manager has made a window of another X client
// active (_NET_ACTIVE_WINDOW on the root names a window that the program's
// client did not create), and the user has acted since: pressed a key or a
// pointer button, or moved the pointer and left it over that window or its
// frame, which is how the focus goes to another program when it follows the
// mouse. Acts are read from the input extension's raw events, which every
// press and every move of a device makes, whatever window it goes to; a
// pointer that a program warps makes none, and a raw motion that leaves the
// pointer where it was at the start (a push against the screen's edge) is
// no move. A window manager that hands the focus to another program by
// itself when one of the program's windows closes, the pointer still or
// moved within the program's windows, has not been sent there by the user.
// Without the input extension the window manager's word alone counts. Off
// X11 it asks nothing and answers false.
class X11FocusWatch
{
public:
    // `ours`: a shown window of the program.
    explicit X11FocusWatch(const QWidget* ours);
    ~X11FocusWatch();
    X11FocusWatch(const X11FocusWatch&) = delete;
    X11FocusWatch& operator=(const X11FocusWatch&) = delete;

    bool UserWentToAnotherProgram();

    // Whether the user has gone to `ours`, a window of the program, since
    // the watch was made: pressed a key or a pointer button, or moved the
    // pointer and left it over that window or its frame (a focus that
    // follows the mouse). Without the input extension, or off X11, false:
    // nothing tells.
    bool UserWentTo(const QWidget* ours);

private:
    // Reads the presses and moves made since the start.
    void ReadActs();

    bool watching = false;
    // The bits of a window id that name the program's client.
    quint32 ownClient = 0;
    quint64 pressesAtStart = 0;
    // The raw motions read when the pointer's place was last compared.
    quint64 motionsCompared = 0;
    QPoint pointerAtStart;
    bool pressed = false;
    bool moved = false;
};
