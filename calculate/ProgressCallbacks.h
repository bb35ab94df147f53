#pragma once
#include <QString>
#include <functional>

// How library code that runs long reports to a window without knowing it:
// a log line (the exact text the window shows), progress, and a stop query.
using LogCallback = std::function<void(const QString& line)>;
using ProgressCallback = std::function<void(int value, int maximum)>;
using StopCallback = std::function<bool()>;
