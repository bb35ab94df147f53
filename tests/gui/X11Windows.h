#pragma once
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class QProcess;
class QWidget;
struct xcb_connection_t;

// What the X server holds about the program's windows, read over a
// connection of the test's own (run under xvfb-run; on another platform every
// answer is empty or 0).
namespace X11Windows {

// The window a window's WM_TRANSIENT_FOR names; 0 when it names none.
quint32 TransientFor(quint32 window);

// Whether a window's _NET_WM_STATE holds the state of that name (as
// "_NET_WM_STATE_MODAL"), and whether its _NET_WM_WINDOW_TYPE names the type
// (as "_NET_WM_WINDOW_TYPE_DIALOG").
bool HasState(quint32 window, const char* state);
bool HasWindowType(quint32 window, const char* type);

// The functions a window offers the window manager (the MWM_FUNC_* bits of
// _MOTIF_WM_HINTS); -1 without the property, or when it leaves them all to
// the window manager.
enum Function { Resize = 0x2, Move = 0x4, Minimize = 0x8, Maximize = 0x10, Close = 0x20 };
int Functions(quint32 window);

// The window manager's clients, bottom first (_NET_CLIENT_LIST_STACKING);
// empty when no window manager runs.
QList<quint32> Stacking();
// The window the window manager has made active (_NET_ACTIVE_WINDOW), 0 for none.
quint32 ActiveWindow();
// True while a window manager that has announced itself runs
// (_NET_SUPPORTING_WM_CHECK on the root and on its check window).
bool WindowManagerRunning();

// The window that has the keyboard focus on the server (X11's input focus,
// whatever the window manager names active); 0 for none or off X11.
quint32 InputFocus();

// Whether a window of the program has the keyboard, as the server, the window
// manager and Qt see it: the input focus is its window, the window manager
// (where one runs) names it active, and it is Qt's active window.
bool HasKeyboard(QWidget* window);

// A round trip through the window manager: true once it has handled every
// request and event that came before (it answers a request for a window's
// frame extents in order); false when none runs or it does not answer within
// kWindowManagerWait.
bool SyncWithWindowManager();

// Gives the keyboard focus to the window manager's own window (its check
// window, where openbox leaves the focus when no client is to have it), as a
// window manager does by itself; false when none runs.
bool FocusWindowManagersWindow();

// Input through the X server's test extension, as devices make it: each
// returns once the server has handled it (the events it makes are on their
// way to their windows), false off X11.
// A click of the first button at a point of the root.
bool Click(const QPoint& point);
// Keys by name ("ctrl+shift+s", "Return", "y"; several separated by blanks),
// each combination pressed in order and released in reverse, to the window
// that has the keyboard focus.
bool PressKeys(const QString& keys);
// A move of the pointer by an offset, as a mouse moves it: raw motion events
// come with it (a warp of the pointer makes none).
bool MovePointerBy(const QPoint& offset);

// Asks the window manager to activate a window as a task bar or a pager asks
// (which it honours whatever the program's own time stamps).
bool ActivateAsPager(quint32 window);

// Where the pointer is on the root; (-1, -1) off X11.
QPoint Pointer();

// Whether a window is mapped and viewable.
bool Viewable(quint32 window);

// The frame extents the window manager published for a window
// (_NET_FRAME_EXTENTS); false while it has published none.
bool FrameExtents(quint32 window, QMargins* extents);

// A framed window's frame as the X server holds it: its inner area in root
// coordinates grown by its frame extents; empty without extents.
QRect Frame(quint32 window);

// How long a test waits for what the window manager does: long enough for
// a machine busy with other tests.
constexpr int kWindowManagerWait = 30000;

// What a shown window still lacks to be where a user sees it: exposed to
// the program, and under a window manager also mapped, managed (in
// _NET_CLIENT_LIST_STACKING), framed (frame extents published and known to
// Qt) and with its frame where Qt placed it (no move still on its way).
// Empty once it is. A move the program makes only once it has handled the
// window manager's framing can still be to come then: asking Qt for the
// frame extents makes them known to it before it has handled that.
QString NotShownYet(QWidget* window);

// Waits until NotShownYet is empty; else says what did not come within the
// time.
QString WaitShown(QWidget* window, int timeoutMs = kWindowManagerWait);

// Faults of a shown tool window's tie to its parent and of its frame: its
// WM_TRANSIENT_FOR names its parent widget's window, and the window manager
// is offered the close, minimise and maximise functions of `functions` (a
// mask of Minimize, Maximize and Close) and no others. Empty when none.
QString OwnershipFaults(QWidget* window, int functions);

// Counts the times a window gets the keyboard focus, from the focus events
// the server sends, however soon it loses it again; read over a connection
// of its own. Nothing off X11.
class FocusEntries
{
public:
    explicit FocusEntries(quint32 window);
    ~FocusEntries();
    FocusEntries(const FocusEntries&) = delete;
    FocusEntries& operator=(const FocusEntries&) = delete;
    int Count();

private:
    xcb_connection_t* connection = nullptr;
    quint32 window = 0;
    int count = 0;
};

// A window of an X client that is not the program, as another program's: a
// connection of its own, and on it a small window kept above the others
// (_NET_WM_STATE_ABOVE) that takes the keyboard focus when clicked and
// counts the keys it receives. Nothing off X11.
class OtherProgram
{
public:
    // At (x, y) of the root, size by size, mapped.
    OtherProgram(const QPoint& place, int size);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Its window; 0 when it could not connect.
    quint32 Window() const { return window; }
    // Waits until the window manager manages it and it is viewable; false
    // when that does not come within kWindowManagerWait.
    bool WaitManaged() const;
    // Its inner area on the root; empty when it cannot be read.
    QRect Area() const;
    // The key presses the window has received so far.
    int KeyPresses();

private:
    xcb_connection_t* connection = nullptr;
    quint32 window = 0;
    int keyPresses = 0;
};

// The window manager that VMQ_WINDOW_MANAGER names, started on the display
// when none runs there yet and ended with this object (which returns once
// the X server has let it go).
class Manager
{
public:
    Manager();
    ~Manager();
    // Why none can run here (not X11, no manager named, the one named not
    // installed); empty otherwise.
    static QString Unavailable();
    // Starts it, with `arguments` after its own, when none runs; false when
    // it does not start or announce itself.
    bool Start(const QStringList& arguments = {});
    // Stops the manager this object started, as a busy machine holds it
    // back: the requests it is to answer wait on the server meanwhile; and
    // lets it go on. False when it started none.
    bool Pause();
    bool Resume();

private:
    // Whether the manager manages a window mapped now.
    static bool ManagesNewWindows();

    std::unique_ptr<QProcess> process;
};

}  // namespace X11Windows
