#include "app/widgets/CoalescedRecompute.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
QEvent::Type RunEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}
}  // namespace

CoalescedRecompute::CoalescedRecompute(std::function<void()> run, QObject* parent)
    : QObject(parent), run(std::move(run))
{
}

void CoalescedRecompute::Request()
{
    pending = true;
    // A run in progress picks the request up when it ends; otherwise one
    // posted run serves every request made before the loop reaches it. It
    // is posted behind the other events: a change already queued (the next
    // step of a held key) is taken before the run starts, not after it.
    if (running || posted)
        return;
    posted = true;
    QCoreApplication::postEvent(this, new QEvent(RunEventType()), Qt::LowEventPriority);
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

bool CoalescedRecompute::event(QEvent* event)
{
    if (event->type() != RunEventType())
        return QObject::event(event);
    posted = false;
    if (!running)
        RunWhilePending();
    return true;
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
