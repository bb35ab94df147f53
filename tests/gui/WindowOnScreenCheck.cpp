/*
 * Measures a shown window's widgets and reports, as text, what a user would see cut off,
 * overlapping or out of place; an empty string means nothing was found. The on-screen check works
 * in passes over the window's descendants: the window frame against the screen, caption widths,
 * then heights and clipping by parents, and last each pair of captioned controls. The helpers
 * decide which controls carry a caption, how a message names them and which pixels the text takes.
 * The placement check stands apart and compares only the window's frame, the available screen area
 * and the rectangle to keep clear. Sizes are real font and layout results, so the window must be
 * shown before either check.
 */
#include "WindowOnScreenCheck.h"

#include <QAbstractButton>
#include <QLabel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include "CaptionsCheck.h"
#include "app/widgets/ScreenPlacement.h"

namespace {

bool Captioned(const QWidget* widget)
{
    // A widget is visible only if its ancestors are too, so controls on the hidden pages of a
    // stack drop out here. Without this they would count as overlapping the current page, which
    // takes the same place.
    if (!widget->isVisible())
        return false;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return !button->text().trimmed().isEmpty();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().trimmed().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull();
    return false;
}

// Object name plus the first 40 characters of the caption; a widget that is neither button nor
// label gets empty quotes.
QString Name(const QWidget* widget)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    return QStringLiteral("%1 \"%2\"").arg(widget->objectName(), text.left(40));
}

// The part of a label that holds its text: the rest of a wide label may lie
// under other controls without hiding anything.
QRect CaptionRect(const QWidget* widget)
{
    // Global coordinates, so that controls with different parents can be intersected.
    QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    auto* label = qobject_cast<const QLabel*>(widget);
    // A label with a background of its own shows all of its rectangle.
    if (label && !label->styleSheet().contains(QLatin1String("background"))) {
        const QFontMetrics metrics = label->fontMetrics();
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        const int height = int(lines.size()) * metrics.lineSpacing();
        const QRect contents = label->contentsRect();
        QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                         QSize(std::min(width, contents.width()), std::min(height, contents.height())),
                                         contents);
        rect = QRect(label->mapToGlobal(text.topLeft()), text.size());
    }
    return rect;
}

}  // namespace

QString Window_OnScreenFaults(QWidget* window)
{
    QStringList faults;
    QScreen* screen = window->screen();
    // The frame includes the title bar and borders, so these must fit as well.
    if (screen && !screen->availableGeometry().contains(window->frameGeometry()))
        faults << QStringLiteral("window %1 x %2 at (%3, %4) runs past the screen's %5 x %6")
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height())
                      .arg(window->frameGeometry().x())
                      .arg(window->frameGeometry().y())
                      .arg(screen->availableGeometry().width())
                      .arg(screen->availableGeometry().height());

    const QList<CaptionOverflow> overflows = Captions_Overflowing(window, 3);
    if (!overflows.isEmpty())
        faults << QStringLiteral("captions too wide:\n") + Captions_Describe(overflows);
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
        const QString text = button->text();
        // A tool button set to icon only still draws its text when it has no icon, so it is
        // skipped only if it has one.
        if (text.isEmpty() || (!button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonIconOnly))
            continue;
        // The text and 2 pixels each side, or it touches the border.
        const int width = button->fontMetrics().horizontalAdvance(text);
        if (width + 4 > button->width())
            faults << QStringLiteral("tool button %1 \"%2\": %3 px in %4 px")
                          .arg(button->objectName(), text)
                          .arg(width)
                          .arg(button->width());
    }

    // Captions lower than their text, and controls cut by the box they lie in.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // The search also finds the contents of child dialogs, which belong to a window of their
        // own.
        if (!widget->isVisible() || widget->window() != window)
            continue;
        if (Captioned(widget)) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text();
            else
                text = qobject_cast<QLabel*>(widget)->text();
            const int lines = int(text.count(QLatin1Char('\n'))) + 1;
            // The first line takes the font height, each further one a line spacing. Three lines
            // at height 15 and spacing 16 need 47 px: a room of 44 passes, 43 is reported.
            const int needed = widget->fontMetrics().height() + (lines - 1) * widget->fontMetrics().lineSpacing();
            // A label's frame and margins take space from its text, so only its contents count.
            const int room = qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->contentsRect().height()
                                                             : widget->height();
            if (needed > room + 3)
                faults << QStringLiteral("%1 is %2 px high for %3 px of text").arg(Name(widget)).arg(room).arg(needed);
        }
        // Input boxes squeezed below the height their text needs.
        if (qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QLineEdit*>(widget)) {
            const int needed = widget->minimumSizeHint().height();
            if (widget->height() + 2 < needed)
                faults << QStringLiteral("%1 (%2) is %3 px high, needs %4")
                              .arg(widget->objectName(), QLatin1String(widget->metaObject()->className()))
                              .arg(widget->height())
                              .arg(needed);
        }
        QWidget* parent = widget->parentWidget();
        // Scrolled content may rightly reach past its viewport, and a window's geometry is not
        // relative to its parent.
        if (parent && parent != window && !widget->isWindow() && !qobject_cast<QAbstractScrollArea*>(parent) &&
            parent->objectName() != QLatin1String("qt_scrollarea_viewport")) {
            const QRect inParent = widget->geometry();
            const QRect cut = inParent.intersected(parent->rect());
            // A child at x = 90, 40 wide, in a parent 100 wide shows 10 px and loses 30, so it is
            // reported. One wholly outside shows 0 x 0.
            if (cut != inParent && (inParent.width() - cut.width() > 2 || inParent.height() - cut.height() > 2))
                faults << QStringLiteral("%1 (%2) is cut by %3: %4 x %5 of %6 x %7 shown")
                              .arg(Name(widget), QLatin1String(widget->metaObject()->className()), parent->objectName())
                              .arg(cut.width())
                              .arg(cut.height())
                              .arg(inParent.width())
                              .arg(inParent.height());
        }
    }

    QList<QWidget*> captioned;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (Captioned(widget) && widget->window() == window)
            captioned << widget;
    // Starting at i + 1 reports each pair once and never compares a control with itself.
    for (int i = 0; i < captioned.size(); ++i)
        for (int j = i + 1; j < captioned.size(); ++j) {
            QWidget* a = captioned[i];
            QWidget* b = captioned[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect overlap = CaptionRect(a).intersected(CaptionRect(b));
            // Both sides must exceed 2 px, so captions that merely touch along an edge pass.
            if (overlap.width() > 2 && overlap.height() > 2)
                faults << QStringLiteral("%1 and %2 overlap by %3 x %4")
                              .arg(Name(a), Name(b))
                              .arg(overlap.width())
                              .arg(overlap.height());
        }
    return faults.join(QLatin1Char('\n'));
}

QString Window_PlacementFault(const QWidget* window, const QPoint& place)
{
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    const QRect kept = ScreenPlacement_KeptClear(window);
    // The place is the frame's top-left corner, as pos() is, so the frame size belongs here rather
    // than the client size.
    const QRect atPlace(place, frame.size());
    // When the place is usable the window must stand exactly there; the looser rules below apply
    // only when it is not.
    if (area.contains(atPlace) && !atPlace.intersects(kept))
        return window->pos() == place ? QString()
                                      : QStringLiteral("at (%1, %2), not at its place (%3, %4)")
                                            .arg(window->x()).arg(window->y()).arg(place.x()).arg(place.y());
    if (!area.contains(frame))
        return QStringLiteral("at (%1, %2) it runs past the screen").arg(window->x()).arg(window->y());
    // Covering them is a fault only where the screen has room beside them.
    const bool room = area.bottom() - kept.bottom() >= frame.height() || area.right() - kept.right() >= frame.width() ||
                      kept.top() - area.top() >= frame.height() || kept.left() - area.left() >= frame.width();
    // With the area's bottom at 767 and the kept rectangle's at 200, 567 px remain below: a frame
    // 500 high has room there and must not cover the buttons. If no side has room, covering them
    // is accepted.
    if (frame.intersects(kept) && room)
        return QStringLiteral("at (%1, %2) it covers the tool buttons of its owner").arg(window->x()).arg(window->y());
    return QString();
}
