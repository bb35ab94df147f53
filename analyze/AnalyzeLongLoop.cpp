#include "analyze/AnalyzeLongLoop.h"

#include <QPushButton>

#include "analyze/Analyze.h"

AnalyzeLongLoop::AnalyzeLongLoop(Analyze* w) : window(w)
{
    window->busy = true;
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
    window->LongLoop_End();
}
