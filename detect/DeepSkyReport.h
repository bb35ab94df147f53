#pragma once
#include <QString>
#include <functional>

#include "calculate/ProgressCallbacks.h"

// How a deep-sky step reports to its window: log lines (the window's exact
// texts), pending events before each frame, the stop request, and the
// critical box of a step that caught an exception.
struct DeepSkyReport
{
    LogCallback log;
    std::function<void()> events;
    StopCallback stopRequested;
    std::function<void(const QString& title, const QString& text)> errorBox;

    void Log(const QString& line) const
    {
        if (log)
            log(line);
    }
    void Events() const
    {
        if (events)
            events();
    }
    bool Stop() const { return stopRequested && stopRequested(); }
    void ErrorBox(const QString& text) const
    {
        if (errorBox)
            errorBox(QStringLiteral(" Error "), text);
    }
};

// The line a step writes when the user stopped it, with the 1-based position
// of the frame it stopped at.
QString DeepSky_StoppedLine(int position);
