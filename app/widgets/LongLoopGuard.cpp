#include "app/widgets/LongLoopGuard.h"

#include <QPushButton>

LongLoopGuard::LongLoopGuard(QWidget* window, bool& busyFlag, std::function<void()> whenEnded,
                             const QList<QWidget*>& kept)
    : busy(busyFlag), outermost(!busyFlag), ended(std::move(whenEnded))
{
    busy = true;
    if (!outermost || !window)
        return;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isEnabled() || kept.contains(button))
            continue;
        button->setEnabled(false);
        disabled.append(button);
    }
}

LongLoopGuard::~LongLoopGuard()
{
    if (!outermost)
        return;
    for (const QPointer<QWidget>& widget : disabled)
        if (widget)
            widget->setEnabled(true);
    busy = false;
    if (ended)
        ended();
}
