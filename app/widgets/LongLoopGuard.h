#pragma once
#include <QList>
#include <QPointer>

#include <functional>

class QCloseEvent;
class QKeyEvent;
class QWidget;

// While a window's long loop runs (a stack, an export, a batch): its busy
// flag is set, so the slots that start a loop refuse a second one, and its
// enabled push buttons are off but for those kept (a stop or exit button).
// When the loop ends the buttons come back, the flag is cleared and `ended`
// runs: there the window carries out a close asked for meanwhile. Guards of
// nested loops leave all that to the outermost one.
class LongLoopGuard
{
public:
    LongLoopGuard(QWidget* window, bool& busy, std::function<void()> ended = {}, const QList<QWidget*>& kept = {});
    ~LongLoopGuard();
    LongLoopGuard(const LongLoopGuard&) = delete;
    LongLoopGuard& operator=(const LongLoopGuard&) = delete;

private:
    bool& busy;
    bool outermost;
    std::function<void()> ended;
    QList<QPointer<QWidget>> disabled;
};

// The window's side of its long loops, the same in every window that runs
// them: Delete (never Escape) asks the loop to stop; a close while busy stops
// the loop and is put off (true); the loop's end carries out a close put off.
void LongLoop_KeyPressed(QKeyEvent* event, bool& stopRequested);
bool LongLoop_PutOffClose(QCloseEvent* event, bool busy, bool& stopRequested, bool& closePending);
void LongLoop_CloseIfPutOff(QWidget* window, bool& closePending);
