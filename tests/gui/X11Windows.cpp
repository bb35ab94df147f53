#include "X11Windows.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QtTest/QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One connection for the whole process, to the display the program uses.
xcb_connection_t* Connection()
{
    static xcb_connection_t* connection = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return static_cast<xcb_connection_t*>(nullptr);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return c;
    }();
    return connection;
}

xcb_atom_t Atom(const char* name)
{
    xcb_connection_t* c = Connection();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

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
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        items.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return items;
}

}  // namespace

namespace X11Windows {

quint32 TransientFor(quint32 window)
{
    const std::vector<quint32> items = Property(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    return items.empty() ? 0 : items.front();
}

bool HasState(quint32 window, const char* state)
{
    if (!Connection())
        return false;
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
    const xcb_atom_t hints = Atom("_MOTIF_WM_HINTS");
    const std::vector<quint32> items = Property(window, hints, hints);
    // flags, functions, decorations, ...; bit 0 of the flags: functions given.
    if (items.size() < 2 || !(items[0] & 1u))
        return -1;
    return int(items[1]);
}

QList<quint32> Stacking()
{
    QList<quint32> list;
    if (!Connection())
        return list;
    for (quint32 id : Property(Root(), Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW))
        list.append(id);
    return list;
}

quint32 ActiveWindow()
{
    if (!Connection())
        return 0;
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
    const std::vector<quint32> named = Property(Root(), check, XCB_ATOM_WINDOW);
    return !named.empty() && Property(named.front(), check, XCB_ATOM_WINDOW) == named;
}

QString OwnershipFaults(QWidget* window, int functions)
{
    QWidget* parent = window->parentWidget();
    if (!parent)
        return QStringLiteral("no parent window\n");
    QString faults;
    const quint32 owner = TransientFor(quint32(window->winId()));
    const quint32 expected = quint32(parent->window()->winId());
    if (owner != expected)
        faults += QStringLiteral("WM_TRANSIENT_FOR is 0x%1, its parent is 0x%2\n")
                      .arg(owner, 0, 16)
                      .arg(expected, 0, 16);
    const int offered = Functions(quint32(window->winId()));
    const int buttons = offered < 0 ? -1 : offered & (Minimize | Maximize | Close);
    if (buttons != functions)
        faults += QStringLiteral("title-bar functions 0x%1 instead of 0x%2\n").arg(buttons, 0, 16).arg(functions, 0, 16);
    return faults;
}

Manager::Manager() = default;

Manager::~Manager()
{
    if (process) {
        process->terminate();
        process->waitForFinished();
    }
}

QString Manager::Unavailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs the X11 platform (xvfb-run)");
    if (qEnvironmentVariableIsEmpty("VMQ_WINDOW_MANAGER"))
        return QStringLiteral("needs a window manager (VMQ_WINDOW_MANAGER)");
    return QString();
}

bool Manager::Start()
{
    if (WindowManagerRunning())
        return true;
    process = std::make_unique<QProcess>();
    process->start(qEnvironmentVariable("VMQ_WINDOW_MANAGER"), {QStringLiteral("--sm-disable")});
    return process->waitForStarted() && QTest::qWaitFor([] { return WindowManagerRunning(); }, 10000);
}

}  // namespace X11Windows
