#include "analyze/AnalyzeLongLoop.h"

#include <QPushButton>

#include "analyze/Analyze.h"

AnalyzeLongLoop::AnalyzeLongLoop(Analyze* w) : AnalyzeLongLoop(w, w->busy, [w] { w->LongLoop_End(); }) {}

AnalyzeLongLoop::AnalyzeLongLoop(QWidget* window, bool& busy, std::function<void()> endedIn)
    : ended(std::move(endedIn))
{
    busy = true;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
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
