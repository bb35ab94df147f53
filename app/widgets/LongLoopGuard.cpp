/*
 * Holds a window's busy flag for the life of a guard, and turns Delete and close events into
 * flags. A close during a loop only sets stopRequested and closePending; once busy is false again,
 * LongLoop_CloseIfPutOff closes for real.
 */
#include "app/widgets/LongLoopGuard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

LongLoopGuard::LongLoopGuard(QWidget* window, bool& busyFlag, std::function<void()> whenEnded,
                             const QList<QWidget*>& kept)
    : busy(busyFlag), outermost(!busyFlag), ended(std::move(whenEnded))
{
    // outermost was read from the flag in the initializer list, before this sets it, so a nested
    // guard finds it true.
    busy = true;
    if (!outermost || !window)
        return;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // A button already off is not recorded, so the end does not switch it on.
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
    // Comes after busy is cleared: a close made from here would otherwise be put off again.
    if (ended)
        ended();
}

void LongLoop_KeyPressed(QKeyEvent* event, bool& stopRequested)
{
    if (event->key() != Qt::Key_Escape && event->matches(QKeySequence::Delete))
        stopRequested = true;
    event->accept();
}

bool LongLoop_PutOffClose(QCloseEvent* event, bool busy, bool& stopRequested, bool& closePending)
{
    if (!busy)
        return false;
    stopRequested = true;
    closePending = true;
    event->ignore();
    return true;
}

void LongLoop_CloseIfPutOff(QWidget* window, bool& closePending)
{
    if (closePending) {
        closePending = false;
        window->close();
    }
}
