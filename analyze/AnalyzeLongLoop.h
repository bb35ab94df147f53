#pragma once
#include <QList>
#include <QPointer>

class Analyze;
class QWidget;

// While a long loop of the analysis window runs (stack, export): the busy
// flag refuses re-entry and the window's buttons are off; Delete still sets
// the stop flag. When it ends the buttons come back and a close requested
// meanwhile is carried out.
class AnalyzeLongLoop
{
public:
    explicit AnalyzeLongLoop(Analyze* window);
    ~AnalyzeLongLoop();
    AnalyzeLongLoop(const AnalyzeLongLoop&) = delete;
    AnalyzeLongLoop& operator=(const AnalyzeLongLoop&) = delete;

private:
    Analyze* window;
    QList<QPointer<QWidget>> disabled;
};
