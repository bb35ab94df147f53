#include "app/widgets/ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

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
        const QRect frame = window->frameGeometry();
        const QPoint place = ClearOf(kept, ScreenFor(frame.center())->availableGeometry(), frame.topLeft(), frame.size());
        if (place != frame.topLeft())
            window->move(place);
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
    // The title bar and borders are not known before the window is shown:
    // what the window already has, or the usual decoration, is kept free.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const int extraWidth = window->isVisible() ? frame.width() - inner.width() : 8;
    const int extraHeight = window->isVisible() ? frame.height() - inner.height() : 30;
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
    window->move(ClearOf(ScreenPlacement_KeptClear(window), area, QPoint(x, y),
                         QSize(size.width() + extraWidth, size.height() + extraHeight)));
}
