#pragma once
#include <QObject>
#include <functional>

// Live recomputation for a tool window: a control change asks for a run;
// every request made while a run goes on or while the request waits in the
// event queue ends in one run, which reads the controls' latest values.
// Runs never nest, even when a run processes pending events.
class CoalescedRecompute : public QObject
{
    Q_OBJECT
public:
    CoalescedRecompute(std::function<void()> run, QObject* parent);

    // Asks for a run from the event loop.
    void Request();
    // Runs a waiting request now (a button other than Cancel calls this first).
    void Flush();
    // Forgets a waiting request (Cancel).
    void Drop();

    bool IsPending() const { return pending; }
    bool IsRunning() const { return running; }

protected:
    bool event(QEvent* event) override;

private:
    void RunWhilePending();

    std::function<void()> run;
    bool pending = false;
    bool posted = false;
    bool running = false;
};
