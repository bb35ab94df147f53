#pragma once
#include <QList>
#include <QPointer>
#include <functional>

class Analyze;
class QCloseEvent;
class QKeyEvent;
class QWidget;

// While a long loop of an analysis window runs (stack, export, a deep-sky
// run): the busy flag refuses re-entry and the window's buttons are off;
// Delete still sets the stop flag. When it ends the buttons come back and
// the window's end step runs (it carries out a close requested meanwhile).
class AnalyzeLongLoop
{
public:
    explicit AnalyzeLongLoop(Analyze* window);
    AnalyzeLongLoop(QWidget* window, bool& busy, std::function<void()> ended);
    ~AnalyzeLongLoop();
    AnalyzeLongLoop(const AnalyzeLongLoop&) = delete;
    AnalyzeLongLoop& operator=(const AnalyzeLongLoop&) = delete;

private:
    std::function<void()> ended;
    QList<QPointer<QWidget>> disabled;
};

// The window's side of its long loops, the same in every analysis window:
// Delete (never Escape) asks the loop to stop; a close while busy stops the
// loop and is put off (true); the loop's end carries out a close put off.
void LongLoop_KeyPressed(QKeyEvent* event, bool& stopRequested);
bool LongLoop_PutOffClose(QCloseEvent* event, bool busy, bool& stopRequested, bool& closePending);
void LongLoop_Ended(QWidget* window, bool& busy, bool& closePending);
