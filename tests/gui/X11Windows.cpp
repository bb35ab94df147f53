/*
 * Lets GUI tests see and drive their windows from outside Qt, by talking XCB to the X server
 * directly. Queries and fake input share one process-wide connection, and most answers come from
 * window properties that are read afresh at each call, so waiting means polling them through
 * QTest::qWaitFor. Code that has to receive events, such as focus changes, key presses or a
 * property change, opens a further connection, which keeps its event queue apart from the rest.
 * Manager starts and ends the window manager process, and many of the checks change their meaning
 * with whether one is running at that moment.
 */
#include "X11Windows.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A connection of its own to the display the program uses, or none.
xcb_connection_t* NewConnection()
{
    // The platform name is known only once the application object exists, so a call before that
    // gives no connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object still has to be released
    // with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

// One connection for the whole process, to the display the program uses.
xcb_connection_t* Connection()
{
    // The first call decides for the rest of the process: a null result is kept too, and nothing
    // tries again. The first use therefore has to come after the application object is made.
    static xcb_connection_t* const connection = NewConnection();
    return connection;
}

// The server's number for an atom name, made if the name is new to it (the 0 is only_if_exists).
// It uses the shared connection unchecked, so callers test Connection() first. Atoms hold for the
// whole server, so the result can be used on other connections too.
xcb_atom_t Atom(const char* name)
{
    xcb_connection_t* c = Connection();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    // Without a reply the result is XCB_ATOM_NONE, for which Property returns an empty list.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The root of the display's first screen; like Atom, it needs a connection that exists.
xcb_window_t Root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

// The 32-bit items of a property; empty without it.
std::vector<quint32> Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<quint32> items;
    xcb_connection_t* c = Connection();
    if (!c || property == XCB_ATOM_NONE)
        return items;
    // The length limit counts 32-bit units, so at most 1024 items are read and a longer list is
    // cut there.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    // A missing property comes back with format 0, and one of another type with no data; both end
    // as an empty list. A window that no longer exists gives no reply at all.
    if (reply && reply->format == 32) {
        // The value length is in bytes here: a list of three windows is 12 bytes, and 12 / 4 gives
        // 3 items.
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        items.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return items;
}

// One fake input of the test extension; true once the server handled it.
bool FakeInput(uint8_t type, uint8_t detail, const QPoint& at = QPoint())
{
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    // The checked request makes this a round trip: the call returns only when the server has
    // carried out the input or refused it. The coordinates matter for motion only; keys and
    // buttons leave them at (0, 0).
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_test_fake_input_checked(c, type, detail, XCB_CURRENT_TIME, Root(), int16_t(at.x()), int16_t(at.y()), 0));
    free(error);
    return !error;
}

// The key code that gives a key symbol, unshifted where one does; 0 for none.
xcb_keycode_t KeyCode(xcb_keysym_t symbol)
{
    xcb_connection_t* c = Connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends of the range count: key codes 8 to 255 make 248, which still fits the 8-bit count
    // of the request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t code = 0;
    if (mapping) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        const int perCode = mapping->keysyms_per_keycode;
        // The table has one row of perCode symbols per key code. Going through it column by column
        // looks at the first, unshifted symbol of every key before any shifted one. With 7 symbols
        // per key, the second symbol of the third key (k = 2, column = 1) is at index 2 * 7 + 1 =
        // 15.
        for (int column = 0; column < perCode && !code; ++column)
            for (int k = 0; k < count && !code; ++k)
                if (symbols[k * perCode + column] == symbol)
                    code = xcb_keycode_t(setup->min_keycode + k);
    }
    free(mapping);
    return code;
}

// The key symbol of a name: the modifiers and keys the tests press, and a
// lower-case letter or a digit as itself.
xcb_keysym_t KeySymbol(const QString& name)
{
    static const QHash<QString, xcb_keysym_t> named = {
        {QStringLiteral("ctrl"), 0xffe3},   {QStringLiteral("shift"), 0xffe1},  {QStringLiteral("alt"), 0xffe9},
        {QStringLiteral("Return"), 0xff0d}, {QStringLiteral("Escape"), 0xff1b}, {QStringLiteral("Tab"), 0xff09},
    };
    if (named.contains(name))
        return named.value(name);
    // For these ASCII characters the key symbol equals the character code: "a" is 0x61 in both.
    if (name.size() == 1 && (name[0].isLower() || name[0].isDigit()))
        return xcb_keysym_t(name[0].unicode());
    return 0;
}

}  // namespace

namespace X11Windows {

// The button events carry no position and happen where the pointer is, so the motion has to come
// first. A step that fails ends the chain.
bool Click(const QPoint& point)
{
    return FakeInput(XCB_MOTION_NOTIFY, 0, point) && FakeInput(XCB_BUTTON_PRESS, 1) &&
           FakeInput(XCB_BUTTON_RELEASE, 1);
}

// Combinations are sent one after the other, so those before a failing one have already taken
// effect when this returns false. An empty string presses nothing and returns true.
bool PressKeys(const QString& keys)
{
    if (!Connection())
        return false;
    for (const QString& combination : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // All key codes of a combination are looked up before its first press, so a failed lookup
        // leaves none of its keys held down.
        std::vector<xcb_keycode_t> codes;
        for (const QString& name : combination.split(QLatin1Char('+'))) {
            const xcb_keycode_t code = KeyCode(KeySymbol(name));
            if (!code)
                return false;
            codes.push_back(code);
        }
        for (xcb_keycode_t code : codes)
            if (!FakeInput(XCB_KEY_PRESS, code))
                return false;
        // Released from the last to the first: "ctrl+shift+s" goes down as ctrl, shift, s and
        // comes up as s, shift, ctrl, so the modifiers are held for as long as the letter is.
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            if (!FakeInput(XCB_KEY_RELEASE, *code))
                return false;
    }
    return true;
}

bool MovePointerBy(const QPoint& offset)
{
    // For motion, detail 1 makes the coordinates relative to the pointer's present place; Click
    // passes 0 for a point of the root.
    return FakeInput(XCB_MOTION_NOTIFY, 1, offset);
}

// True means that the server accepted the message, not that the window manager has acted on it;
// ActiveWindow shows the outcome, which comes later.
bool ActivateAsPager(quint32 window)
{
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    xcb_client_message_event_t request = {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    // The event names the window to activate but is sent to the root, where the substructure masks
    // deliver it to the window manager.
    request.window = window;
    request.type = Atom("_NET_ACTIVE_WINDOW");
    // From a pager, at the server's current time.
    request.data.data32[0] = 2;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_send_event_checked(c, 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                  reinterpret_cast<const char*>(&request)));
    free(error);
    return !error;
}

quint32 TransientFor(quint32 window)
{
    // No test of the connection is needed here: Property makes its own, and the atoms are
    // predefined ones that take no request.
    const std::vector<quint32> items = Property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return items.empty() ? 0 : items.front();
}

bool HasState(quint32 window, const char* state)
{
    if (!Connection())
        return false;
    // The connection is tested above because Atom runs before Property could notice that there is
    // none.
    const std::vector<quint32> states = Property(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), Atom(state)) != states.end();
}

bool HasWindowType(quint32 window, const char* type)
{
    if (!Connection())
        return false;
    const std::vector<quint32> types = Property(window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    return std::find(types.begin(), types.end(), Atom(type)) != types.end();
}

int Functions(quint32 window)
{
    if (!Connection())
        return -1;
    // The property's type is the same atom as its name, so one atom serves for both.
    const xcb_atom_t hints = Atom("_MOTIF_WM_HINTS");
    const std::vector<quint32> items = Property(window, hints, hints);
    // flags, functions, decorations, ...; bit 0 of the flags: functions given.
    if (items.size() < 2 || !(items[0] & 1u))
        return -1;
    // With items {3, 0x2c, ...} bit 0 of the flags is set and the result is 0x2c, which is Move,
    // Minimize and Close.
    return int(items[1]);
}

QList<quint32> Stacking()
{
    QList<quint32> list;
    if (!Connection())
        return list;
    // The property's order is kept, so the last entry is the topmost window.
    std::vector<quint32> stacked = Property(Root(), Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // xfwm4 publishes its stacking from its first restacking on: before,
    // its one client is its client list.
    if (stacked.empty())
        stacked = Property(Root(), Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (quint32 id : stacked)
        list.append(id);
    return list;
}

quint32 ActiveWindow()
{
    if (!Connection())
        return 0;
    // The property may be absent or may hold 0; both give 0.
    const std::vector<quint32> items = Property(Root(), Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return items.empty() ? 0 : items.front();
}

bool WindowManagerRunning()
{
    if (!Connection())
        return false;
    // A manager that has ended can leave the root's property behind; its
    // check window, which names itself, goes with it.
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    // The two lists have to be equal: if the root names 0x400001, that window must itself hold
    // 0x400001. Once the window is gone its property reads as empty, which differs from the root's
    // leftover value.
    const std::vector<quint32> named = Property(Root(), check, XCB_ATOM_WINDOW);
    return !named.empty() && Property(named.front(), check, XCB_ATOM_WINDOW) == named;
}

quint32 InputFocus()
{
    xcb_connection_t* c = Connection();
    if (!c)
        return 0;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    // A focus of "none" is already 0 on the server; "pointer root" is a special value and no
    // window, so it becomes 0 as well.
    const quint32 focus = reply && reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT ? reply->focus : 0;
    free(reply);
    return focus;
}

// The three views change at different moments, so a test usually has to poll this instead of
// asking once. winId creates the native window if there is none yet.
bool HasKeyboard(QWidget* window)
{
    const quint32 id = quint32(window->winId());
    return InputFocus() == id && (!WindowManagerRunning() || ActiveWindow() == id) &&
           QApplication::activeWindow() == window;
}

// Sends the window manager a request about a throwaway window and waits for the property it sets
// there in answer. Waiting runs Qt's event loop, so the program's own events are handled
// meanwhile.
bool SyncWithWindowManager()
{
    if (!WindowManagerRunning())
        return false;
    // On a connection of its own, whose only events are the probe's.
    xcb_connection_t* c = NewConnection();
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    // Property changes are selected as the window is created, before the request goes out, so the
    // answer cannot slip by unnoticed. The window is never mapped.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_client_message_event_t request = {};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    // XCB only queues requests that have no reply; without the flush the window manager would not
    // see this one and the wait would run out.
    xcb_flush(c);
    const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
    bool seen = false;
    const bool answered = QTest::qWaitFor(
        [&] {
            // Each round empties the queue and frees every event, while `seen` keeps a match found
            // earlier. The mask 0x7f drops the bit that marks events sent by another client.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                seen = seen || ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                                reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == extents);
                free(event);
            }
            return seen;
        },
        kWindowManagerWait);
    // Closing the connection also destroys the probe window on the server.
    xcb_disconnect(c);
    return answered;
}

bool FocusWindowManagersWindow()
{
    // May be null here, but then WindowManagerRunning is false and the function returns before
    // using it.
    xcb_connection_t* c = Connection();
    if (!WindowManagerRunning())
        return false;
    const std::vector<quint32> check = Property(Root(), Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    xcb_void_cookie_t cookie = xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, check.front(), XCB_CURRENT_TIME);
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    free(error);
    // Reads the focus back, so true means that the check window really has it. The server refuses
    // the focus to a window that is not viewable, which shows up as an error.
    return !error && InputFocus() == check.front();
}

FocusEntries::FocusEntries(quint32 watched) : window(watched)
{
    connection = NewConnection();
    if (!connection)
        return;
    // An event mask belongs to the client that sets it, so this selection leaves the one Qt made
    // on the same window untouched.
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    // Selected once the server has handled the request.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

FocusEntries::~FocusEntries()
{
    if (connection)
        xcb_disconnect(connection);
}

// The total since construction, not since the last call. Events wait in the connection's queue
// until this is called, so a test compares the numbers before and after a step.
int FocusEntries::Count()
{
    if (!connection)
        return 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // Cast before the type is known; the fields are read only after the type test below has
        // passed.
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        // The window itself, not the pointer's window under a focus on the
        // root, nor a grab's passing focus.
        if ((event->response_type & 0x7f) == XCB_FOCUS_IN && focus->event == window &&
            focus->detail != XCB_NOTIFY_DETAIL_POINTER && focus->mode != XCB_NOTIFY_MODE_GRAB &&
            focus->mode != XCB_NOTIFY_MODE_UNGRAB)
            ++count;
        free(event);
    }
    return count;
}

// (-1, -1) also stands for a query that failed.
QPoint Pointer()
{
    xcb_connection_t* c = Connection();
    if (!c)
        return QPoint(-1, -1);
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, Root()), nullptr);
    const QPoint at = reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
    free(reply);
    return at;
}

bool Viewable(quint32 window)
{
    xcb_connection_t* c = Connection();
    if (!c)
        return false;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // Viewable asks for more than mapped: every ancestor has to be mapped too, the window
    // manager's frame included. A window that no longer exists gives no reply and counts as not
    // viewable.
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

bool FrameExtents(quint32 window, QMargins* extents)
{
    if (!Connection())
        return false;
    // left, right, top, bottom
    const std::vector<quint32> items = Property(window, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (items.size() != 4)
        return false;
    // QMargins takes left, top, right, bottom, so the middle two change places: {1, 2, 20, 3}
    // becomes QMargins(1, 20, 2, 3). On failure the caller's value stays as it was, and a null
    // pointer only asks whether extents exist.
    if (extents)
        *extents = QMargins(int(items[0]), int(items[2]), int(items[1]), int(items[3]));
    return true;
}

QRect Frame(quint32 window)
{
    xcb_connection_t* c = Connection();
    QMargins extents;
    if (!c || !FrameExtents(window, &extents))
        return QRect();
    // The geometry's own position is relative to the parent, which may be the window manager's
    // frame, so only its size is used; the position comes from translating (0, 0) to the root.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, Root(), 0, 0), nullptr);
    QRect frame;
    // An inner area of 300 x 200 at (101, 120) with extents of 1, and 20 at the top, gives a frame
    // of 302 x 221 at (100, 100).
    if (geometry && origin)
        frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) + extents;
    free(geometry);
    free(origin);
    return frame;
}

QString NotShownYet(QWidget* window)
{
    // winId comes before windowHandle because it creates the native window, and with it the
    // handle, if there is none yet.
    const quint32 id = quint32(window->winId());
    const QWindow* handle = window->windowHandle();
    QString missing;
    if (!handle || !handle->isExposed())
        missing += QStringLiteral("exposed; ");
    // Without a window manager nobody frames or lists the window, so being exposed is all that is
    // asked.
    if (!WindowManagerRunning())
        return missing;
    if (!Viewable(id))
        missing += QStringLiteral("mapped; ");
    if (!Stacking().contains(id))
        missing += QStringLiteral("managed by the window manager; ");
    // At most one of these three is reported, since each check builds on the one before: extents
    // have to be published before Qt can know them, and known before the two frames can agree.
    QMargins extents;
    if (!FrameExtents(id, &extents))
        missing += QStringLiteral("frame extents published; ");
    else if (!handle || handle->frameMargins() != extents)
        missing += QStringLiteral("frame extents known to Qt; ");
    else if (Frame(id) != handle->frameGeometry())
        missing += QStringLiteral("frame at the place Qt gave it; ");
    return missing;
}

QString WaitShown(QWidget* window, int timeoutMs)
{
    QString missing;
    // Every poll overwrites `missing`, so after a timeout it holds what the last poll still
    // lacked.
    if (QTest::qWaitFor([&] { return (missing = NotShownYet(window)).isEmpty(); }, timeoutMs))
        return QString();
    // Read again after the timeout, so the numbers can be slightly newer than the reasons. Without
    // published extents the server's frame prints as 0 x 0.
    const QRect frame = Frame(quint32(window->winId()));
    const QWindow* handle = window->windowHandle();
    const QRect placed = handle ? handle->frameGeometry() : window->frameGeometry();
    return QStringLiteral("\"%1\" not shown within %2 s, still waiting for: %3(frame on the server (%4, %5) %6 x %7, "
                          "in Qt (%8, %9) %10 x %11)")
        .arg(window->windowTitle())
        .arg(timeoutMs / 1000)
        .arg(missing)
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(placed.x())
        .arg(placed.y())
        .arg(placed.width())
        .arg(placed.height());
}

QString OwnershipFaults(QWidget* window, int functions)
{
    QWidget* parent = window->parentWidget();
    if (!parent)
        return QStringLiteral("no parent window\n");
    QString faults;
    const quint32 owner = TransientFor(quint32(window->winId()));
    // The parent can be a widget inside a window; the tie is made to its top-level window, so that
    // is the one compared.
    const quint32 expected = quint32(parent->window()->winId());
    if (owner != expected)
        faults += QStringLiteral("WM_TRANSIENT_FOR is 0x%1, its parent is 0x%2\n")
                      .arg(owner, 0, 16)
                      .arg(expected, 0, 16);
    const int offered = Functions(quint32(window->winId()));
    // Resize and Move are masked out and never count as a fault: 0x2e (Resize, Move, Minimize,
    // Close) becomes 0x28. The -1 for "nothing stated" is kept apart, because masking it would
    // look like all three buttons.
    const int buttons = offered < 0 ? -1 : offered & (Minimize | Maximize | Close);
    if (buttons != functions)
        faults += QStringLiteral("title-bar functions 0x%1 instead of 0x%2\n").arg(buttons, 0, 16).arg(functions, 0, 16);
    return faults;
}

OtherProgram::OtherProgram(const QPoint& place, int size)
{
    connection = NewConnection();
    if (!connection)
        return;
    xcb_connection_t* c = connection;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    // The server reads the values in the order of their mask bits, so the background pixel has to
    // stand before the event mask.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(place.x()), int16_t(place.y()),
                      uint16_t(size), uint16_t(size), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "another program";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(strlen(title)), title);
    // Placed where it asks (USPosition, USSize); it takes the focus (the
    // input hint).
    uint32_t normal[18] = {};
    normal[0] = 1 | 2;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        normal);
    // The first number says that the input field is given, the second sets it to true.
    const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    // Written before the window is mapped, because a window manager reads the initial state at
    // that time; a later change would have to be asked for with a client message.
    const xcb_atom_t above = Atom("_NET_WM_STATE_ABOVE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
    xcb_map_window(c, window);
    xcb_flush(c);
}

OtherProgram::~OtherProgram()
{
    // The server destroys the window along with its connection.
    if (connection)
        xcb_disconnect(connection);
}

// The constructor only sends its requests and does not wait, so this has to succeed before a test
// relies on the window's place or clicks it.
bool OtherProgram::WaitManaged() const
{
    return window != 0
           && QTest::qWaitFor([this] { return Stacking().contains(window) && Viewable(window); }, kWindowManagerWait);
}

QRect OtherProgram::Area() const
{
    if (!connection)
        return QRect();
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Translated to the root for the same reason as in Frame, but without adding the extents.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    QRect area;
    if (geometry && origin)
        area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(origin);
    return area;
}

// A running total like FocusEntries::Count. The loop also takes out and frees the focus events the
// constructor selected, which are not counted.
int OtherProgram::KeyPresses()
{
    if (!connection)
        return 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<const xcb_key_press_event_t*>(event)->event == window)
            ++keyPresses;
        free(event);
    }
    return keyPresses;
}

// Constructor and destructor are defined here because the header only declares QProcess, and the
// unique_ptr needs the complete type to delete it.
Manager::Manager() = default;

Manager::~Manager()
{
    // Start makes no process when a manager was already running, so one that this object did not
    // start is left alone.
    if (!process)
        return;
    // A stopped process does not act on the request to terminate until it is continued, so a Pause
    // still in force has to be lifted first.
    Resume();
    process->terminate();
    process->waitForFinished(kWindowManagerWait);
    // The server lets the manager go (its check window, its hold on the
    // root's map requests) only once it has seen the connection close: a
    // window shown before then would be handed to a manager that is gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return !WindowManagerRunning(); }, kWindowManagerWait));
}

QString Manager::Unavailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs the X11 platform (xvfb-run)");
    const QString named = qEnvironmentVariable("VMQ_WINDOW_MANAGER");
    if (named.isEmpty())
        return QStringLiteral("needs a window manager (VMQ_WINDOW_MANAGER)");
    if (QStandardPaths::findExecutable(named).isEmpty())
        return named + QStringLiteral(" is not installed here");
    return QString();
}

bool Manager::Start(const QStringList& arguments)
{
    // An existing manager is used as it is: `arguments` are ignored, and Pause and Resume return
    // false since there is no process of this object's own.
    if (WindowManagerRunning())
        return true;
    process = std::make_unique<QProcess>();
    // Without the session manager each would ask for; xfwm4 without its
    // compositor, which a virtual server has no use for.
    const QString named = qEnvironmentVariable("VMQ_WINDOW_MANAGER");
    // Only the file name is compared, so VMQ_WINDOW_MANAGER may also hold a full path to xfwm4.
    const QStringList own = QFileInfo(named).fileName() == QLatin1String("xfwm4")
                                ? QStringList{QStringLiteral("--sm-client-disable"), QStringLiteral("--compositor=off")}
                                : QStringList{QStringLiteral("--sm-disable")};
    process->start(named, own + arguments);
    // Still running once announced: a manager that finds another one ends.
    if (!process->waitForStarted() || !QTest::qWaitFor([] { return WindowManagerRunning(); }, kWindowManagerWait) ||
        process->state() != QProcess::Running)
        return false;
    // The announcement alone is not enough for a test to show its windows, so the start counts
    // only once a new window is really taken up.
    return ManagesNewWindows();
}

bool Manager::Pause()
{
    // The state is tested first because processId is 0 when nothing runs, and kill with 0 would
    // signal the test's own process group.
    return process && process->state() == QProcess::Running && kill(pid_t(process->processId()), SIGSTOP) == 0;
}

bool Manager::Resume()
{
    return process && process->state() == QProcess::Running && kill(pid_t(process->processId()), SIGCONT) == 0;
}

bool Manager::ManagesNewWindows()
{
    // A manager that has announced itself can still be starting and drop a
    // map request that comes then: a window of the test's own is mapped
    // again, every few milliseconds, until the manager manages it, then goes.
    xcb_connection_t* c = Connection();
    // The connection is used unchecked: Start calls this only after WindowManagerRunning was true,
    // which needs one.
    const xcb_window_t probe = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    QElapsedTimer waited;
    waited.start();
    bool managed = false;
    while (!managed && waited.elapsed() < kWindowManagerWait) {
        // Mapping a window that is already mapped does nothing, so it is unmapped first to make
        // each round send a new map request.
        xcb_unmap_window(c, probe);
        xcb_map_window(c, probe);
        xcb_flush(c);
        // Each round waits up to 50 ms for the window to be listed before trying again, and
        // kWindowManagerWait bounds the rounds together.
        managed = QTest::qWaitFor([probe] { return Stacking().contains(probe); }, 50);
    }
    // Destroyed whether it was managed or not, as the shared connection stays open and would keep
    // it.
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    // Also waits until the probe has left the list, so that a test's first look at Stacking does
    // not find it there.
    return managed && QTest::qWaitFor([probe] { return !Stacking().contains(probe); }, kWindowManagerWait);
}

}  // namespace X11Windows
