#include "app/widgets/X11FocusWatch.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>

namespace {

// A connection of the program's own beside Qt's (whose handle Qt keeps to
// its private interface), opened by the first watch on X11 and kept.
struct X11Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    // The bits of a window id that a client chooses; the others name the
    // client, whatever became of the window since.
    quint32 clientIdMask = 0;
    // The input extension's opcode; 0 without its version 2.
    quint8 input = 0;
    // Presses and pointer moves are read while a watch lives.
    int watches = 0;
    quint64 presses = 0;
    quint64 motions = 0;
};

X11Display& Display()
{
    static X11Display display = [] {
        X11Display d;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return d;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return d;
        }
        const char name[] = "_NET_ACTIVE_WINDOW";
        const char extents[] = "_NET_FRAME_EXTENTS";
        const xcb_intern_atom_cookie_t extentsCookie = xcb_intern_atom(c, 0, uint16_t(strlen(extents)), extents);
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        xcb_intern_atom_reply_t* extentsAtom = xcb_intern_atom_reply(c, extentsCookie, nullptr);
        if (extentsAtom)
            d.frameExtents = extentsAtom->atom;
        free(extentsAtom);
        if (!atom) {
            xcb_disconnect(c);
            return d;
        }
        const xcb_setup_t* setup = xcb_get_setup(c);
        d.connection = c;
        d.root = xcb_setup_roots_iterator(setup).data->root;
        d.activeWindow = atom->atom;
        d.clientIdMask = setup->resource_id_mask;
        free(atom);
        // Raw events for every device come with version 2.1 and later.
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        if (extension && extension->present) {
            xcb_input_xi_query_version_reply_t* version =
                xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
            if (version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1)))
                d.input = extension->major_opcode;
            free(version);
        }
        return d;
    }();
    return display;
}

void SelectInput(X11Display& d, bool on)
{
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask = {{XCB_INPUT_DEVICE_ALL, 1},
              on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                            XCB_INPUT_XI_EVENT_MASK_RAW_MOTION)
                 : 0u};
    xcb_input_xi_select_events(d.connection, d.root, 1, &mask.head);
    xcb_flush(d.connection);
}

// Counts the presses and motions that have come.
void ReadInput(X11Display& d)
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(d.connection)) {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == d.input) {
            if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
                ++d.presses;
            else if (generic->event_type == XCB_INPUT_RAW_MOTION)
                ++d.motions;
        }
        free(event);
    }
}

// Where the pointer is on the screen. Input made before the request comes
// before the reply.
QPoint PointerPlace(X11Display& d)
{
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(d.connection, xcb_query_pointer(d.connection, d.root), nullptr);
    const QPoint place = reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
    free(reply);
    return place;
}

// Whether the pointer lies over `window` or the frame the window manager
// draws around it (its _NET_FRAME_EXTENTS), as a focus that follows the
// mouse sees it.
bool PointerOver(X11Display& d, xcb_window_t window)
{
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(d.connection, window);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(d.connection, window);
    const xcb_get_property_cookie_t extentsCookie =
        xcb_get_property(d.connection, 0, window, d.frameExtents, XCB_ATOM_CARDINAL, 0, 4);
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(d.connection, pointerCookie, nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(d.connection, geometryCookie, nullptr);
    xcb_get_property_reply_t* extents = xcb_get_property_reply(d.connection, extentsCookie, nullptr);
    // Left, right, top, bottom.
    quint32 frame[4] = {0, 0, 0, 0};
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents) >= 16)
        memcpy(frame, xcb_get_property_value(extents), sizeof frame);
    bool over = false;
    if (pointer && geometry && pointer->same_screen) {
        const qint64 x = pointer->win_x, y = pointer->win_y;
        over = x >= -qint64(frame[0]) && x < qint64(geometry->width) + frame[1] && y >= -qint64(frame[2])
               && y < qint64(geometry->height) + frame[3];
    }
    free(pointer);
    free(geometry);
    free(extents);
    return over;
}

}  // namespace

X11FocusWatch::X11FocusWatch(const QWidget* ours)
{
    const quint32 own = ours ? quint32(ours->window()->effectiveWinId()) : 0;
    if (!own)
        return;
    X11Display& d = Display();
    if (!d.connection)
        return;
    watching = true;
    ownClient = own & ~d.clientIdMask;
    if (!d.input)
        return;
    if (d.watches++ == 0)
        SelectInput(d, true);
    // Input made before now (the press that closed a dialog among it) comes
    // before the reply that gives the pointer's place, and is not counted.
    pointerAtStart = PointerPlace(d);
    ReadInput(d);
    pressesAtStart = d.presses;
    motionsCompared = d.motions;
}

X11FocusWatch::~X11FocusWatch()
{
    if (!watching)
        return;
    X11Display& d = Display();
    if (d.input && --d.watches == 0)
        SelectInput(d, false);
}

void X11FocusWatch::ReadActs()
{
    X11Display& d = Display();
    ReadInput(d);
    if (d.presses > pressesAtStart)
        pressed = true;
    // Once a move is seen it stays seen, wherever the pointer goes since.
    if (!moved && d.motions > motionsCompared) {
        motionsCompared = d.motions;
        moved = PointerPlace(d) != pointerAtStart;
    }
}

bool X11FocusWatch::UserWentTo(const QWidget* ours)
{
    X11Display& d = Display();
    if (!watching || !d.input || !ours)
        return false;
    ReadActs();
    return pressed || (moved && PointerOver(d, xcb_window_t(ours->window()->effectiveWinId())));
}

bool X11FocusWatch::UserWentToAnotherProgram()
{
    if (!watching)
        return false;
    X11Display& d = Display();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        d.connection, xcb_get_property(d.connection, 0, d.root, d.activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr);
    quint32 active = XCB_WINDOW_NONE;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        active = *static_cast<const quint32*>(xcb_get_property_value(reply));
    free(reply);
    // Read whoever is active: a moving pointer's motions would pile up on the
    // connection, and a move onto another program is seen before the window
    // manager activates it there (a focus that follows the mouse can wait).
    if (d.input)
        ReadActs();
    // None or the root: the focus is nowhere. Every window of one client
    // shares the bits that name the client.
    if (active == XCB_WINDOW_NONE || active == d.root || (active & ~d.clientIdMask) == ownClient)
        return false;
    if (!d.input || pressed)
        return true;
    // A move went there only when it left the pointer over that window: one
    // within the program's windows while the window manager handed the focus
    // away by itself sent the user nowhere.
    return moved && PointerOver(d, active);
}
