#include "app/widgets/ScreenPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <algorithm>
#include <QScreen>
#include <QWidget>

namespace {

QScreen* ScreenFor(const QPoint& place)
{
    if (QScreen* screen = QGuiApplication::screenAt(place))
        return screen;
    return QGuiApplication::primaryScreen();
}

}  // namespace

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
    window->move(x, y);
}
