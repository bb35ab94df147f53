#pragma once
#include <QPoint>
#include <QtGlobal>

#include <functional>

class QWidget;

// What the X server tells while one of the program's windows is given the
// keyboard back (DialogFocusReturn): where the keyboard is, whether the user
// has gone elsewhere since the watch was made, and a round trip through the
// window manager; read over a connection of the program's own beside Qt's,
// whose events are handled as they come.
//
// The user's acts are read from the input extension's raw events, which
// every press and every move of a device makes, whatever window it goes to;
// a pointer that a program warps makes none, and a raw motion that leaves
// the pointer where it was at the start (a push against the screen's edge)
// is no move. Without the input extension no act is seen. Off X11 nothing is
// watched (Watching() is false) and every answer is false.
class X11FocusWatch
{
public:
    // `ours`: a shown window of the program, the one the keyboard goes to.
    explicit X11FocusWatch(QWidget* ours);
    ~X11FocusWatch();
    X11FocusWatch(const X11FocusWatch&) = delete;
    X11FocusWatch& operator=(const X11FocusWatch&) = delete;

    bool Watching() const { return watching; }
    // The window's id on the server.
    quint32 Window() const { return window; }

    // Called as the server reports it: `acted` once the user has pressed a
    // key or a pointer button or moved the pointer onto another program's
    // window; `changed` when the window manager names another window active
    // or the keyboard focus enters or leaves the window. Either may end the
    // watch's owner (deleteLater, not delete).
    void OnActed(std::function<void()> acted);
    void OnChanged(std::function<void()> changed);

    // Whether, since the watch was made, the user pressed a key or a pointer
    // button (wherever it went), or moved the pointer and left it over a
    // window of another X client that the window manager manages, or over
    // the window manager's frame of one. The window manager's own windows
    // (its frames of the program's windows, its focus fallback) and the root
    // are no other program.
    bool UserActed();

    // Whether the keyboard focus is the window's, and, where a window manager
    // names the active window, it names the window.
    bool HasKeyboard();
    // Whether the keyboard focus is the window's, named active or not yet.
    bool HasFocus();

    // A round trip through the window manager: `done` is called once it has
    // handled every request and event that came before (a dialog's close, a
    // request to activate), with a server time later than all of them. With
    // no window manager, or one that does not answer, once the server has
    // handled them. One at a time.
    void Sync(std::function<void(quint32 time)> done);

    // Asks the window manager to activate the window, stamped `time` (with no
    // window manager, gives it the keyboard focus).
    void Activate(quint32 time);

    // The managed window (of the program or another) that the pointer was
    // over at the user's last press since the watch was made, when that was
    // a button's; 0 otherwise.
    quint32 PressedWindow() const;
    // Asks the window manager to activate that window, as a pager asks for
    // the user: where a request of the program's, made before the press,
    // reached the window manager after it, the press lost.
    void ActivatePressedWindow();

private:
    friend struct X11FocusWatchEvents;

    // Whether the pointer has moved onto another program's window, from the
    // raw motions read so far.
    bool PointerWentToAnotherProgram();

    bool watching = false;
    quint32 window = 0;
    // A window of the program's own connection, never shown, whose
    // properties carry the round trips.
    quint32 probe = 0;
    quint64 pressesAtStart = 0;
    quint64 motionsCompared = 0;
    QPoint pointerAtStart;
    bool wentToAnother = false;
    bool actedTold = false;
    std::function<void()> acted;
    std::function<void()> changed;
    std::function<void(quint32)> synced;
    // The stage of a round trip: the server's answer seen, and whether the
    // window manager's is to come.
    bool syncAsked = false;
    quint64 syncSerial = 0;
    bool managerAsked = false;
    quint32 syncTime = 0;
};
