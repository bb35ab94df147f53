/*
 * Tells, over an X11 connection of its own, whether a window holds the input focus and whether the
 * user has pressed anything or moved the pointer to another program since the watch began. The
 * notifier or a queued timer calls Dispatch; Run then drains the connection, Handle counts input
 * and gathers the watches concerned, and the callbacks of those still alive are called. The
 * watches share one Display record, whose running counts each compares with the values it took at
 * its start. Sync measures a round trip through the server and, where possible, the window
 * manager, and hands its caller a server time.
 */
#include "app/widgets/X11FocusWatch.h"

#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A connection of the program's own beside Qt's (whose handle Qt keeps to
// its private interface), opened by the first watch on X11 and kept.
struct X11Display {
    // Null on another platform or when connecting failed; a watch made then returns from its
    // constructor before it sets watching, and stays inactive.
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t supportingCheck = XCB_ATOM_NONE;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t roundTrip = XCB_ATOM_NONE;
    // The bits of a window id that a client chooses; the others name the
    // client, whatever became of the window since.
    quint32 clientIdMask = 0;
    // The input extension's opcode; 0 without its version 2.1.
    quint8 input = 0;
    QSocketNotifier* notifier = nullptr;
    // Not owned: a watch enters itself in its constructor and leaves in its destructor. The first
    // one in selects the root's events, the last one out drops them.
    std::vector<X11FocusWatch*> watches;
    // Never reset. A watch has seen a press when this differs from its pressesAtStart: 7 at its
    // start and 8 now is one press since.
    quint64 presses = 0;
    quint64 motions = 0;
    // The managed window under the pointer at the last press, when that was
    // a button's.
    xcb_window_t pressedClient = XCB_WINDOW_NONE;
    // Set while Run works, so a Dispatch started from one of its callbacks returns at once;
    // dispatchPending keeps more than one timer from being queued.
    bool dispatching = false;
    bool dispatchPending = false;
    // Numbers the syncs that wait for a window manager, so that a timeout can tell its own sync
    // from a later one.
    quint64 syncs = 0;
    // The window manager last seen (its check window) and what it offers.
    xcb_window_t manager = XCB_WINDOW_NONE;
    bool managerNamesActive = false;
    bool managerAnswersExtents = false;
};

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    // The 0 lets the server create an atom that does not exist yet. Each call waits for its reply;
    // without one the atom is XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Declared ahead because the notifier made in Display calls it, while its body needs
// X11FocusWatchEvents, defined further down.
void Dispatch();

// Set up once, at the first call. A failed setup is kept as well, so connecting is not tried again
// later.
X11Display& Display()
{
    static X11Display display = [] {
        X11Display d;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return d;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            // xcb_connect returns an object even when it fails, and that object still has to be
            // released.
            xcb_disconnect(c);
            return d;
        }
        const xcb_setup_t* setup = xcb_get_setup(c);
        d.connection = c;
        d.root = xcb_setup_roots_iterator(setup).data->root;
        d.clientIdMask = setup->resource_id_mask;
        d.activeWindow = InternAtom(c, "_NET_ACTIVE_WINDOW");
        d.frameExtents = InternAtom(c, "_NET_FRAME_EXTENTS");
        d.requestFrameExtents = InternAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
        d.supported = InternAtom(c, "_NET_SUPPORTED");
        d.supportingCheck = InternAtom(c, "_NET_SUPPORTING_WM_CHECK");
        d.wmState = InternAtom(c, "WM_STATE");
        d.roundTrip = InternAtom(c, "_VELMORQUASIN_ROUND_TRIP");
        // Raw events for every device come with version 2.1 and later.
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        if (extension && extension->present) {
            xcb_input_xi_query_version_reply_t* version =
                xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
            // Versions 2.1 and 2.2 pass. With 2.0, or without the extension, input stays 0 and no
            // raw events are selected: presses and motions stay 0 and UserActed stays false, while
            // focus and property events still arrive.
            if (version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1)))
                d.input = extension->major_opcode;
            free(version);
        }
        d.notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, qApp);
        QObject::connect(d.notifier, &QSocketNotifier::activated, qApp, [] { Dispatch(); });
        return d;
    }();
    return display;
}

// Events read along with a reply wait in the connection's queue, where the
// socket's notifier does not see them.
void DispatchSoon()
{
    X11Display& d = Display();
    // A dispatch under way reads them before it ends.
    if (d.dispatchPending || d.dispatching)
        return;
    d.dispatchPending = true;
    // The timer runs Dispatch from the event loop, so no callback of a watch runs inside the query
    // that asked for it.
    QTimer::singleShot(0, qApp, [] {
        Display().dispatchPending = false;
        Dispatch();
    });
}

// The root's events and the user's raw presses and moves, read while a
// watch lives.
void SelectRootEvents(X11Display& d, bool on)
{
    // An event mask belongs to one client's interest in a window, so setting it here leaves alone
    // what Qt's connection and the window manager selected on the root.
    const uint32_t rootMask = on ? uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE) : 0u;
    xcb_change_window_attributes(d.connection, d.root, XCB_CW_EVENT_MASK, &rootMask);
    if (d.input) {
        // The request expects the mask words directly behind their header, which this struct lays
        // out; the 1 in head is the number of words.
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask = {{XCB_INPUT_DEVICE_ALL, 1},
                  on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                XCB_INPUT_XI_EVENT_MASK_RAW_MOTION)
                     : 0u};
        xcb_input_xi_select_events(d.connection, d.root, 1, &mask.head);
    }
    xcb_flush(d.connection);
}

// Reads a property of 32-bit items, window ids or atoms, up to 1024 of them. The list is empty
// when the window is gone, or when the property is missing or of another type or format.
std::vector<quint32> WindowsOf(X11Display& d, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<quint32> items;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        d.connection, xcb_get_property(d.connection, 0, window, property, type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        // The length comes in bytes: 12 bytes are 3 items.
        items.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return items;
}

// Whether a window manager that has announced itself runs (its check window
// names itself; one that has ended can leave the root's property behind),
// and what it offers: read again whenever another one announced itself.
bool ManagerRuns(X11Display& d)
{
    const std::vector<quint32> named = WindowsOf(d, d.root, d.supportingCheck, XCB_ATOM_WINDOW);
    const xcb_window_t check = named.empty() ? xcb_window_t(XCB_WINDOW_NONE) : named.front();
    // If the root names window 5 and window 5 names itself, the lists match. If window 5 is gone,
    // its list is empty and differs from the root's, so no manager runs.
    if (check == XCB_WINDOW_NONE || WindowsOf(d, check, d.supportingCheck, XCB_ATOM_WINDOW) != named)
        return false;
    // The offers are cached by check window, so while the same manager runs a call costs only the
    // two reads above.
    if (check != d.manager) {
        const std::vector<quint32> offered = WindowsOf(d, d.root, d.supported, XCB_ATOM_ATOM);
        auto offers = [&](xcb_atom_t atom) { return std::find(offered.begin(), offered.end(), atom) != offered.end(); };
        d.manager = check;
        d.managerNamesActive = offers(d.activeWindow);
        d.managerAnswersExtents = offers(d.requestFrameExtents);
    }
    return true;
}

xcb_window_t ActiveWindow(X11Display& d)
{
    const std::vector<quint32> active = WindowsOf(d, d.root, d.activeWindow, XCB_ATOM_WINDOW);
    return active.empty() ? xcb_window_t(XCB_WINDOW_NONE) : active.front();
}

// The root's child under the pointer is a top-level window, which is often the window manager's
// frame and not the program's window; ClientIn looks inside it. Without a reply the place is (0,
// 0) and the top level none. Waiting for the reply also brings the events sent before it into the
// connection's queue.
QPoint PointerPlace(X11Display& d, xcb_window_t* topLevel = nullptr)
{
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(d.connection, xcb_query_pointer(d.connection, d.root), nullptr);
    const QPoint place = reply ? QPoint(reply->root_x, reply->root_y) : QPoint();
    if (topLevel)
        *topLevel = reply ? reply->child : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return place;
}

// The managed window (one with WM_STATE) that a top-level window is or
// frames, searched a few levels down (the children of each level asked at
// once); none for the window manager's own windows.
xcb_window_t ClientIn(X11Display& d, xcb_window_t topLevel)
{
    std::vector<xcb_window_t> level{topLevel};
    // Depth 0 looks at the top-level window itself, depths 1 to 3 at its descendants; a client
    // nested deeper is not found.
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        // The requests of a level all go out before the first reply is awaited, so the level takes
        // about one round trip for the states and one for the trees, however many windows it has.
        // The length of 0 fetches no value: the type alone tells whether the property exists.
        std::vector<xcb_get_property_cookie_t> states;
        for (xcb_window_t window : level)
            states.push_back(xcb_get_property(d.connection, 0, window, d.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        xcb_window_t found = XCB_WINDOW_NONE;
        // Replies are fetched and freed for all the requests, also after a hit, so that none stays
        // in the connection. The first window with the property wins.
        for (size_t i = 0; i < states.size(); ++i) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(d.connection, states[i], nullptr);
            if (reply && reply->type != XCB_ATOM_NONE && found == XCB_WINDOW_NONE)
                found = level[i];
            free(reply);
        }
        if (found != XCB_WINDOW_NONE)
            return found;
        std::vector<xcb_query_tree_cookie_t> trees;
        for (xcb_window_t window : level)
            trees.push_back(xcb_query_tree(d.connection, window));
        std::vector<xcb_window_t> children;
        for (xcb_query_tree_cookie_t cookie : trees) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(d.connection, cookie, nullptr);
            // A window destroyed meanwhile has no tree and adds no children.
            if (tree) {
                const xcb_window_t* first = xcb_query_tree_children(tree);
                children.insert(children.end(), first, first + xcb_query_tree_children_length(tree));
            }
            free(tree);
        }
        level.swap(children);
    }
    return XCB_WINDOW_NONE;
}

// Window managers select the substructure events on the root, so a message sent there with these
// masks reaches them; window names the window it is about. The message is only queued here, and
// the callers flush.
void SendToRoot(X11Display& d, xcb_window_t window, xcb_atom_t type, const quint32 (&data)[5])
{
    xcb_client_message_event_t message;
    memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(d.connection, 0, d.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

}  // namespace

// Hands the connection's events to the watches.
struct X11FocusWatchEvents {
    // Counts the input and gathers in changed the watches whose focus or active window may have
    // changed. Run calls acted and changed after the queue is drained; only the callback of a
    // finished sync is called from here.
    static void Handle(X11Display& d, xcb_generic_event_t* event, std::vector<X11FocusWatch*>& changed)
    {
        // The top bit marks events sent by another client with SendEvent; without it they compare
        // equal to the server's own.
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            // Extensions share this one event type, and the opcode tells whose event it is.
            if (generic->extension != d.input)
                return;
            if (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                ++d.presses;
                d.pressedClient = XCB_WINDOW_NONE;
                xcb_window_t topLevel = XCB_WINDOW_NONE;
                if (generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                    // The press is not matched to a window by the event itself: the pointer's
                    // place is asked for now, while the event is handled. After a key press
                    // pressedClient stays none.
                    PointerPlace(d, &topLevel);
                    if (topLevel != XCB_WINDOW_NONE)
                        d.pressedClient = ClientIn(d, topLevel);
                }
            } else if (generic->event_type == XCB_INPUT_RAW_MOTION) {
                ++d.motions;
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == d.root && property->atom == d.activeWindow) {
                // HasKeyboard depends on the active window for each watch, so all of them are
                // concerned.
                changed = d.watches;
                return;
            }
            for (X11FocusWatch* watch : d.watches)
                if (property->window == watch->probe && watch->syncAsked) {
                    // The append's time is kept but ends the sync only when no manager was asked.
                    // With a manager, an append at time 100 and extents at 130 give done 130; if
                    // the extents do not come, the timeout gives it 100.
                    if (property->atom == d.roundTrip)
                        watch->syncTime = property->time;
                    if (property->atom == d.frameExtents || (property->atom == d.roundTrip && !watch->managerAsked))
                        Synced(watch, property->time);
                }
        } else if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
            // Focus-out events have the layout of focus-in events, so one cast serves both.
            // Several focus events in one pass list a watch once.
            const xcb_window_t window = reinterpret_cast<const xcb_focus_in_event_t*>(event)->event;
            for (X11FocusWatch* watch : d.watches)
                if (watch->window == window && std::find(changed.begin(), changed.end(), watch) == changed.end())
                    changed.push_back(watch);
        }
    }

    static void Synced(X11FocusWatch* watch, quint32 time)
    {
        // The state is cleared before the call, so done can start another Sync on this watch
        // without having it undone afterwards.
        watch->syncAsked = false;
        if (auto done = std::move(watch->synced))
            done(time);
    }

    // Compares addresses without reading the watch, so it can be asked about one that is already
    // deleted.
    static bool Alive(X11Display& d, X11FocusWatch* watch)
    {
        return std::find(d.watches.begin(), d.watches.end(), watch) != d.watches.end();
    }

    static void Run()
    {
        X11Display& d = Display();
        if (!d.connection || d.dispatching)
            return;
        d.dispatching = true;
        // Until a pass reads nothing: the watches' owners wait for replies,
        // and events read along with them are queued.
        for (;;) {
            // The motions are compared after the queue is drained, so a burst of 50 moves costs a
            // watch one look at the pointer and not 50.
            const quint64 motionsBefore = d.motions;
            std::vector<X11FocusWatch*> changed;
            bool read = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(d.connection)) {
                read = true;
                Handle(d, event, changed);
                free(event);
            }
            if (!read)
                break;
            // The watches' owners can end them meanwhile.
            const std::vector<X11FocusWatch*> watches = d.watches;
            for (X11FocusWatch* watch : watches) {
                if (!Alive(d, watch))
                    continue;
                if (d.motions != motionsBefore)
                    watch->PointerWentToAnotherProgram();
                // A watch is told of the user's act once. From that act on its changed is not
                // called any more, so a focus change that the user's own click brings is not
                // reported as one to react to.
                const bool acted = watch->wentToAnother || d.presses != watch->pressesAtStart;
                if (acted && !watch->actedTold && watch->acted) {
                    // Set before the call, because the callback may end the watch and its members
                    // must not be touched after that.
                    watch->actedTold = true;
                    watch->acted();
                } else if (!acted && watch->changed &&
                           std::find(changed.begin(), changed.end(), watch) != changed.end()) {
                    watch->changed();
                }
            }
        }
        d.dispatching = false;
    }
};

namespace {
void Dispatch()
{
    X11FocusWatchEvents::Run();
}
}  // namespace

X11FocusWatch::X11FocusWatch(QWidget* ours)
{
    // A window that has not been created yet has the id 0 and is not watched.
    const quint32 own = ours ? quint32(ours->window()->effectiveWinId()) : 0;
    if (!own)
        return;
    X11Display& d = Display();
    if (!d.connection)
        return;
    watching = true;
    window = own;
    if (d.watches.empty())
        SelectRootEvents(d, true);
    d.watches.push_back(this);
    const uint32_t focusMask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(d.connection, window, XCB_CW_EVENT_MASK, &focusMask);
    // A window of the watch's own that is never mapped: Sync changes a property on it and waits
    // for the events this brings, without touching the watched window.
    probe = xcb_generate_id(d.connection);
    const uint32_t probeMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(d.connection, XCB_COPY_FROM_PARENT, probe, d.root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &probeMask);
    // Input made before now (the press that closed a dialog among it) comes
    // before the reply that gives the pointer's place, and is not counted.
    pointerAtStart = PointerPlace(d);
    // Outside a running dispatch this counts the presses already queued, before the starting
    // counts are taken: with 4 counted and 1 queued the watch starts at 5, and only a sixth press
    // is the user's act. In the other order the queued press would count as one.
    Dispatch();
    pressesAtStart = d.presses;
    motionsCompared = d.motions;
}

X11FocusWatch::~X11FocusWatch()
{
    if (!watching)
        return;
    X11Display& d = Display();
    d.watches.erase(std::find(d.watches.begin(), d.watches.end(), this));
    xcb_destroy_window(d.connection, probe);
    // Two watches can share a window, but the connection has one event mask on it: the focus
    // events stay selected until the last of them ends.
    const bool watchedStill = std::any_of(d.watches.begin(), d.watches.end(),
                                          [this](const X11FocusWatch* other) { return other->window == window; });
    if (!watchedStill) {
        const uint32_t none = 0;
        xcb_change_window_attributes(d.connection, window, XCB_CW_EVENT_MASK, &none);
    }
    if (d.watches.empty())
        SelectRootEvents(d, false);
    // No reply is awaited here, so without a flush the requests would stay in the output buffer.
    xcb_flush(d.connection);
}

void X11FocusWatch::OnActed(std::function<void()> f)
{
    acted = std::move(f);
}

void X11FocusWatch::OnChanged(std::function<void()> f)
{
    changed = std::move(f);
}

bool X11FocusWatch::PointerWentToAnotherProgram()
{
    X11Display& d = Display();
    // Once true, the answer stays true. Without a motion since the last comparison the server is
    // not asked again.
    if (wentToAnother || !d.input || d.motions == motionsCompared)
        return wentToAnother;
    motionsCompared = d.motions;
    xcb_window_t topLevel = XCB_WINDOW_NONE;
    // A pointer back at its starting place, or over the bare root, has not gone to another
    // program.
    if (PointerPlace(d, &topLevel) == pointerAtStart || topLevel == XCB_WINDOW_NONE)
        return false;
    const xcb_window_t client = ClientIn(d, topLevel);
    // The bits outside the mask name the client. With a mask of 0x1fffff, 0x3a00007 and 0x3a00012
    // both give 0x3a00000 and are one program's, while 0x4200003 gives 0x4200000 and is another's.
    // Windows of the window manager itself give no client and do not count.
    wentToAnother = client != XCB_WINDOW_NONE && (client & ~d.clientIdMask) != (window & ~d.clientIdMask);
    DispatchSoon();
    return wentToAnother;
}

bool X11FocusWatch::UserActed()
{
    if (!watching)
        return false;
    X11Display& d = Display();
    // A press counts once Handle has read it, not while it is still queued. The pointer is looked
    // at only when there was no press.
    return d.presses != pressesAtStart || PointerWentToAnotherProgram();
}

bool X11FocusWatch::HasFocus()
{
    if (!watching)
        return false;
    X11Display& d = Display();
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(d.connection, xcb_get_input_focus(d.connection), nullptr);
    // Only the watched window itself counts; a focus on one of its child windows gives false.
    const bool focused = reply && reply->focus == window;
    free(reply);
    DispatchSoon();
    return focused;
}

bool X11FocusWatch::HasKeyboard()
{
    if (!HasFocus())
        return false;
    X11Display& d = Display();
    // The focus alone decides when no manager runs or the manager does not publish the active
    // window; otherwise that window has to be this one too.
    return !ManagerRuns(d) || !d.managerNamesActive || ActiveWindow(d) == window;
}

void X11FocusWatch::Sync(std::function<void(quint32)> done)
{
    // An inactive watch drops done without ever calling it, so a caller must not rely on it to go
    // on.
    if (!watching)
        return;
    X11Display& d = Display();
    // A sync still waiting is replaced, and its callback is dropped without a call.
    synced = std::move(done);
    syncAsked = true;
    // This is the time done receives if the timeout comes before the append's event has been read.
    syncTime = XCB_CURRENT_TIME;
    managerAsked = ManagerRuns(d) && d.managerAnswersExtents;
    // The server stamps the change of a property of the probe's with its
    // time; a window manager answers the request for frame extents by
    // setting them on the probe, after what it had to handle before.
    xcb_change_property(d.connection, XCB_PROP_MODE_APPEND, probe, d.roundTrip, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    // The server handles the requests of one connection in order, so the append's event comes
    // before the manager's answer and syncTime is set by then.
    if (managerAsked)
        SendToRoot(d, probe, d.requestFrameExtents, {0, 0, 0, 0, 0});
    xcb_flush(d.connection);
    DispatchSoon();
    if (!managerAsked)
        return;
    // A window manager held back, or gone meanwhile, answers late or never.
    const quint64 serial = syncSerial = ++d.syncs;
    // The timer belongs to qApp and can outlast the watch, so Alive is asked before any member is
    // read. Serials are shared by all watches, so a new watch at the same address is not mistaken
    // for this one.
    QTimer::singleShot(500, qApp, [this, serial] {
        X11Display& display = Display();
        if (X11FocusWatchEvents::Alive(display, this) && syncSerial == serial && syncAsked)
            X11FocusWatchEvents::Synced(this, syncTime);
    });
}

quint32 X11FocusWatch::PressedWindow() const
{
    if (!watching)
        return 0;
    const X11Display& d = Display();
    // pressedClient is shared and can stem from a press before this watch began; the differing
    // count shows that the last press is a later one. If that was a key, the result is 0.
    return d.presses != pressesAtStart ? d.pressedClient : 0;
}

void X11FocusWatch::ActivatePressedWindow()
{
    const quint32 pressed = PressedWindow();
    if (!pressed)
        return;
    X11Display& d = Display();
    // The first item is the source in the EWMH activation message: 2 stands for a direct user
    // action, where Activate sends 1.
    SendToRoot(d, pressed, d.activeWindow, {2, XCB_CURRENT_TIME, 0, 0, 0});
    xcb_flush(d.connection);
    DispatchSoon();
}

void X11FocusWatch::Activate(quint32 time)
{
    if (!watching)
        return;
    X11Display& d = Display();
    if (ManagerRuns(d) && d.managerNamesActive) {
        // From an application; the window of the program's that is active
        // now, if one is.
        const xcb_window_t active = ActiveWindow(d);
        // An active window of another program shares no client bits with this one and is sent as
        // 0; so is none at all.
        const quint32 current = (active & ~d.clientIdMask) == (window & ~d.clientIdMask) ? active : 0;
        SendToRoot(d, window, d.activeWindow, {1, time, current, 0, 0});
    } else {
        // The server ignores this request when time is earlier than the last focus change, so a
        // newer change made meanwhile stands.
        xcb_set_input_focus(d.connection, XCB_INPUT_FOCUS_PARENT, window, time);
    }
    xcb_flush(d.connection);
    DispatchSoon();
}
