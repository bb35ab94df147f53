#include "calculate/Calculate_Parallel.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace Calculate {

namespace {

// The map's threads, in a pool of their own that lives to the end of the
// process. Qt does not see a thread the system could not start: its pool
// counts it as running for ever and waits for it when it is destroyed (the
// global pool at the application's end), so this one never is. Its threads
// never expire: each is started once, and a start that fails costs one of
// them, never a wait.
QThreadPool& MapPool()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(Parallel_Threads());
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

// A map in progress, shared with the threads asked to help: a thread that
// starts after the map has ended finds no piece left and touches nothing else.
struct MapState
{
    const std::function<void(int)>* work = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable ended;
    int done = 0;
    std::exception_ptr error;
};

void TakePieces(MapState& state)
{
    for (int i = state.next.fetch_add(1); i < state.count; i = state.next.fetch_add(1)) {
        std::exception_ptr error;
        try {
            (*state.work)(i);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        if (error && !state.error)
            state.error = error;
        if (++state.done == state.count)
            state.ended.notify_all();
    }
}

} // namespace

int Parallel_Threads()
{
    return std::max(1, QThread::idealThreadCount());
}

void Parallel_Map(int count, const std::function<void(int)>& work, int atOnce)
{
    if (count <= 0)
        return;
    const int helpers = std::min(atOnce > 0 ? atOnce : Parallel_Threads(), count) - 1;
    if (helpers <= 0) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    auto state = std::make_shared<MapState>();
    state->work = &work;
    state->count = count;
    // Only threads free now: a busy pool (a map inside a map) leaves the
    // pieces to the caller rather than queueing them.
    QThreadPool& pool = MapPool();
    for (int k = 0; k < helpers; ++k) {
        QRunnable* helper = QRunnable::create([state] { TakePieces(*state); });
        if (!pool.tryStart(helper)) {
            delete helper;
            break;
        }
    }
    TakePieces(*state);
    // Only pieces a running thread has taken are waited for.
    std::unique_lock<std::mutex> lock(state->mutex);
    state->ended.wait(lock, [&state] { return state->done == state->count; });
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace Calculate
