#include "app/widgets/CoalescedRecompute.h"

CoalescedRecompute::CoalescedRecompute(std::function<void()> run, QObject* parent)
    : QObject(parent), run(std::move(run))
{
}

void CoalescedRecompute::Request()
{
    pending = true;
    // A run in progress picks the request up when it ends; otherwise one
    // queued call serves every request made before the loop reaches it.
    if (running || posted)
        return;
    posted = true;
    QMetaObject::invokeMethod(this, "RunQueued", Qt::QueuedConnection);
}

void CoalescedRecompute::Flush()
{
    if (!running)
        RunWhilePending();
}

void CoalescedRecompute::Drop()
{
    pending = false;
}

void CoalescedRecompute::RunQueued()
{
    posted = false;
    if (!running)
        RunWhilePending();
}

void CoalescedRecompute::RunWhilePending()
{
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } guard(running);
    while (pending) {
        pending = false;
        run();
    }
}
