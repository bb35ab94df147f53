#include "app/widgets/ScreenPlacement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

// Only the event layouts: the events come through Qt's own connection.
#include <xcb/xcb.h>

namespace {

QList<QPointer<QWidget>>& KeptClearAreas()
{
    static QList<QPointer<QWidget>> areas;
    return areas;
}

QScreen* ScreenFor(const QPoint& place)
{
    if (QScreen* screen = QGuiApplication::screenAt(place))
        return screen;
    return QGuiApplication::primaryScreen();
}

// The window that owns window: its parent's window, or null.
const QWidget* Owner(const QWidget* window)
{
    const QWidget* parent = window->parentWidget();
    return parent ? parent->window() : nullptr;
}

// The nearest place beside kept (below, right of, above or left of it) where
// a frame of `whole` size at `from` lies wholly on the screen's area; from
// itself when it does not cover kept, or when no place beside it fits.
QPoint ClearOf(const QRect& kept, const QRect& area, const QPoint& from, const QSize& whole)
{
    if (kept.isEmpty() || !QRect(from, whole).intersects(kept))
        return from;
    const QPoint beside[] = {{from.x(), kept.bottom() + 1},
                             {kept.right() + 1, from.y()},
                             {from.x(), kept.top() - whole.height()},
                             {kept.left() - whole.width(), from.y()}};
    QPoint best = from;
    int bestDistance = -1;
    for (const QPoint& p : beside) {
        const int distance = (p - from).manhattanLength();
        if (area.contains(QRect(p, whole)) && (bestDistance < 0 || distance < bestDistance)) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

// The frame the window manager adds, once it is known: Qt learns it only
// after the window is mapped (reparented, frame extents published); before
// that a window's frame geometry is its inner geometry. Without published
// extents Qt measures the frame from the window tree, and a frame the window
// manager has not sized yet (still smaller than the window) gives negative
// sides: that is no frame yet either.
bool FrameKnown(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!handle)
        return false;
    const QMargins frame = handle->frameMargins();
    return !frame.isNull() && frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
}

// A window's frame on the screen: its inner area and the frame the window
// system reports for it now (the widget's own frame geometry can lag behind
// the window manager's frame until the next move).
QRect FrameOf(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!handle || !window->isVisible())
        return window->frameGeometry();
    return window->geometry().marginsAdded(handle->frameMargins());
}

// Puts a window's frame, as FrameOf gives it, at place.
void MoveFrameTo(QWidget* window, const QPoint& place)
{
    if (!window->isVisible() || !FrameKnown(window)) {
        window->move(place);
        return;
    }
    const QMargins margins = window->windowHandle()->frameMargins();
    window->setGeometry(QRect(place + QPoint(margins.left(), margins.top()), window->size()));
}

// Moves a shown window whose frame is known, with its inner area at inner,
// inside the screen's area and off the areas its owners keep clear, where
// there is room; asks for inner itself where the window's geometry as Qt
// holds it differs.
void PlaceByFrame(QWidget* window, const QRect& inner)
{
    if (!window->isVisible() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QMargins margins = window->windowHandle()->frameMargins();
    const QRect frame = inner.marginsAdded(margins);
    const QRect area = ScreenFor(frame.center())->availableGeometry();
    QPoint place = frame.topLeft();
    place.setX(std::max(std::min(place.x(), area.right() + 1 - frame.width()), area.left()));
    place.setY(std::max(std::min(place.y(), area.bottom() + 1 - frame.height()), area.top()));
    place = ClearOf(ScreenPlacement_KeptClear(window), area, place, frame.size());
    const QRect placed(place + QPoint(margins.left(), margins.top()), inner.size());
    if (placed != window->geometry())
        window->setGeometry(placed);
}

// Places a window once more when the window manager's frame becomes known:
// a window placed or shown before then was placed by its inner area, and
// the title bar added above it can land on what it was kept clear of. It
// acts at the first expose, and whenever the frame Qt reports differs from
// the one the last placement counted: the frame can come in steps (Qt
// measures it from the window tree after the reparenting, then reads the
// frame extents the window manager publishes). Until the window system
// reports the window where the program last asked for it, a placement by
// the frame starts from that place, not from the geometry Qt holds: a busy
// window manager reports its answers to earlier requests (the place Qt chose
// at show, the framing) after later ones were made, and Qt takes each report
// as the window's geometry. The window manager answers requests in their
// order, so later reports are of later moves (the user's), and placements
// start from where the window is.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QWidget* window);
    ~FrameWatch() override;

    // A placement by the frame of now (null: not known).
    void Placed(const QMargins& frame);
    // Places the window again when its frame is known and differs from the
    // one its last placement counted.
    void Check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();

    QWidget* window;
    QPointer<QWindow> handle;
    quint32 id = 0;
    QMargins placedBy;
    // The inner area the program last asked for, till the window system
    // reports the window there (or the user maximises or restores it); null
    // after that.
    QRect asked;
};

// The watches by native window, and by window.
QHash<quint32, QPointer<FrameWatch>>& FrameWatches()
{
    static QHash<quint32, QPointer<FrameWatch>> watches;
    return watches;
}

QHash<const QWidget*, FrameWatch*>& WatchOfWindow()
{
    static QHash<const QWidget*, FrameWatch*> watches;
    return watches;
}

// X11 events that bring a window's frame: they reach Qt's own handling after
// this filter, so the check is queued behind them.
class FrameEvents : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        quint32 id = 0;
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY:
            id = reinterpret_cast<const xcb_property_notify_event_t*>(event)->window;
            break;
        case XCB_REPARENT_NOTIFY:
            id = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
            break;
        default:
            return false;
        }
        const QPointer<FrameWatch> watch = FrameWatches().value(id);
        if (watch)
            QMetaObject::invokeMethod(watch.data(), [watch] { if (watch) watch->Check(); }, Qt::QueuedConnection);
        return false;
    }
};

FrameWatch::FrameWatch(QWidget* window) : QObject(window), window(window)
{
    static FrameEvents* events = nullptr;
    if (!events && qApp) {
        events = new FrameEvents;
        qApp->installNativeEventFilter(events);
    }
    WatchOfWindow().insert(window, this);
    window->installEventFilter(this);
    Follow();
}

FrameWatch::~FrameWatch()
{
    WatchOfWindow().remove(window);
    if (id && FrameWatches().value(id) == this)
        FrameWatches().remove(id);
}

void FrameWatch::Placed(const QMargins& frame)
{
    placedBy = frame;
    asked = window->geometry();
    Follow();
}

void FrameWatch::Check()
{
    if (!window->isVisible() || !FrameKnown(window))
        return;
    const QMargins frame = window->windowHandle()->frameMargins();
    if (frame == placedBy)
        return;
    placedBy = frame;
    PlaceByFrame(window, asked.isNull() ? window->geometry() : asked);
}

// Follows the window's native window (it exists from the first show on, and
// can change).
void FrameWatch::Follow()
{
    if (!window->testAttribute(Qt::WA_WState_Created))
        return;
    QWindow* current = window->windowHandle();
    if (current != handle) {
        if (handle)
            handle->removeEventFilter(this);
        handle = current;
        if (handle)
            handle->installEventFilter(this);
    }
    const quint32 now = quint32(window->internalWinId());
    if (now != id) {
        if (id)
            FrameWatches().remove(id);
        id = now;
        if (id)
            FrameWatches().insert(id, this);
    }
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
        Follow();
    else if (watched == window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
             !event->spontaneous() && !asked.isNull())
        // The program moved or resized it again (the window system's reports
        // come as spontaneous events).
        asked = window->geometry();
    else if (watched == window && event->type() == QEvent::WindowStateChange)
        asked = QRect();
    else if (watched == handle && event->type() == QEvent::Move && event->spontaneous() && !asked.isNull() &&
             static_cast<QMoveEvent*>(event)->pos() == asked.topLeft())
        // The QWindow hears of each report that changes its place, even one
        // that gives the widget the place it already holds.
        asked = QRect();
    else if (watched == handle && event->type() == QEvent::Expose && handle->isExposed())
        Check();
    return false;
}

// After a window was placed: when its frame was not known, it is placed
// again once it is (and when it changes).
void WatchFrame(QWidget* window, bool placedByFrame)
{
    FrameWatch* watch = WatchOfWindow().value(window);
    if (placedByFrame) {
        if (watch)
            watch->Placed(window->windowHandle()->frameMargins());
        return;
    }
    if (!watch)
        watch = new FrameWatch(window);
    watch->Placed(QMargins());
}

// Windows that open without a place of their own (a dialog Qt centres over
// its owner) are moved clear too when they are shown. Modal windows are left
// alone: the owner takes no click while they are open.
class KeepClearOnShow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || window->isModal() ||
            (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool))
            return false;
        const QRect kept = ScreenPlacement_KeptClear(window);
        if (kept.isEmpty())
            return false;
        const QRect frame = FrameOf(window);
        const QPoint place = ClearOf(kept, ScreenFor(frame.center())->availableGeometry(), frame.topLeft(), frame.size());
        if (place != frame.topLeft())
            MoveFrameTo(window, place);
        WatchFrame(window, FrameKnown(window));
        return false;
    }
};

}  // namespace

void ScreenPlacement_KeepClear(QWidget* area)
{
    static QPointer<KeepClearOnShow> onShow;
    if (!onShow && qApp) {
        onShow = new KeepClearOnShow(qApp);
        qApp->installEventFilter(onShow);
    }
    QList<QPointer<QWidget>>& areas = KeptClearAreas();
    areas.removeAll(QPointer<QWidget>());
    if (area && !areas.contains(area))
        areas.append(area);
}

QRect ScreenPlacement_KeptClear(const QWidget* window)
{
    QRect kept;
    if (!window)
        return kept;
    for (const QWidget* owner = Owner(window->window()); owner; owner = Owner(owner))
        for (const QPointer<QWidget>& area : KeptClearAreas())
            if (area && area->isVisible() && area->window() == owner)
                kept |= QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    return kept;
}

void ScreenPlacement_Move(QWidget* window, const QPoint& place)
{
    if (!window)
        return;
    QScreen* screen = ScreenFor(place);
    if (!screen) {
        window->move(place);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The title bar and borders are known only once the window manager has
    // framed the window: till then the usual decoration is kept free, and the
    // window is placed again by its frame when that is known.
    const bool known = window->isVisible() && FrameKnown(window);
    const QRect frame = FrameOf(window);
    const QRect inner = window->geometry();
    const int extraWidth = known ? frame.width() - inner.width() : 8;
    const int extraHeight = known ? frame.height() - inner.height() : 30;
    QSize size = window->size();
    if (size.width() + extraWidth > area.width() || size.height() + extraHeight > area.height()) {
        size = QSize(std::min(size.width(), area.width() - extraWidth), std::min(size.height(), area.height() - extraHeight));
        const bool fixed = window->minimumSize() == window->maximumSize();
        if (fixed)
            window->setFixedSize(size);
        else {
            window->setMinimumSize(window->minimumSize().boundedTo(size));
            window->resize(size);
        }
    }
    int x = place.x();
    int y = place.y();
    if (x + size.width() + extraWidth > area.right() + 1)
        x = area.right() + 1 - size.width() - extraWidth;
    if (y + size.height() + extraHeight > area.bottom() + 1)
        y = area.bottom() + 1 - size.height() - extraHeight;
    x = std::max(x, area.left());
    y = std::max(y, area.top());
    // A window too large for any place beside the kept area keeps its place
    // on the screen: all of it stays reachable.
    MoveFrameTo(window, ClearOf(ScreenPlacement_KeptClear(window), area, QPoint(x, y),
                                QSize(size.width() + extraWidth, size.height() + extraHeight)));
    WatchFrame(window, known);
}
