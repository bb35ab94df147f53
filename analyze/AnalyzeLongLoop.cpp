/*
 * Ties the start and end of a long loop to the life of one object: construction sets the busy flag
 * and switches the window's buttons off, destruction switches them back on and then calls the end
 * step. The free functions cover the window's events meanwhile, passing stop and close requests
 * through flags that LongLoop_Ended finally settles.
 */
#include "analyze/AnalyzeLongLoop.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "analyze/Analyze.h"

AnalyzeLongLoop::AnalyzeLongLoop(Analyze* w) : AnalyzeLongLoop(w, w->busy, [w] { w->LongLoop_End(); }) {}

AnalyzeLongLoop::AnalyzeLongLoop(QWidget* window, bool& busy, std::function<void()> endedIn)
    : ended(std::move(endedIn))
{
    busy = true;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // Buttons already off are not recorded, so the destructor does not switch on one that was
        // off before.
        if (!button->isEnabled())
            continue;
        button->setEnabled(false);
        disabled.append(button);
    }
}

AnalyzeLongLoop::~AnalyzeLongLoop()
{
    for (const QPointer<QWidget>& widget : disabled)
        if (widget)
            widget->setEnabled(true);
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

void LongLoop_Ended(QWidget* window, bool& busy, bool& closePending)
{
    busy = false;
    if (closePending) {
        closePending = false;
        window->close();
    }
}
