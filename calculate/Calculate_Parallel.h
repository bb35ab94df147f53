#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Work side by side on the program's threads, in two forms that never wait
// for a thread the system could not start (under an address-space limit it
// may start none): a map whose calling thread takes every piece no other
// thread has taken, and a task started now whose wait runs it in the waiting
// thread when no thread has begun it. Both use one pool of threads.
namespace Calculate {

// The most pieces Parallel_Map runs at once by default: the ideal thread
// count of the machine, the calling thread among them.
int Parallel_Threads();

// work(0) to work(count - 1), each once, at most atOnce at a time (0:
// Parallel_Threads()), on the pool's threads and the calling thread; returns
// when every piece has run. The first exception of a piece is raised again
// here once every piece has run.
void Parallel_Map(int count, const std::function<void(int)>& work, int atOnce = 0);

// Called once at start, before any OpenCV call: under an address-space limit
// OpenCV's parallel loops run through Parallel_Map, since its own threading
// (TBB) ends the process when it cannot start a thread, and its threads'
// stacks and heaps take room from the images; without a limit they stay on
// TBB, whose small loops cost less.
void Parallel_ConfigureOpenCv();

namespace Parallel_Detail {

// A task, shared by its handles and the pool: begun once, by a thread of the
// pool or by a waiter, whichever comes first; a task started after another
// is begun once that one has ended.
class TaskState
{
public:
    virtual ~TaskState() = default;

    // Runs it in this thread unless a thread has begun it (after the task it
    // follows, waited for so); false when one has.
    bool RunHere();
    // Runs it here when no thread has begun it and the pool has none that
    // could (none could be started); false otherwise.
    bool RunIfNoThread();
    // Runs it here unless a thread has begun it, else waits for its end.
    void Wait();
    // As Wait; on the application's thread, events flow until it has ended
    // on a thread of the pool (run here where the pool has none).
    void WaitWithEvents();
    bool Ended() const { return stage.load() == kEnded; }
    // What it threw, raised again (after its end).
    void RaiseError() const;

    // The pool's side. RunBegun gives back the task that follows this one
    // when a thread of the pool is to go on with it.
    bool Begin();
    std::shared_ptr<TaskState> RunBegun(bool poolThread);
    // Begins it once before has ended (at once where it has).
    static void StartAfter(const std::shared_ptr<TaskState>& before, const std::shared_ptr<TaskState>& task);
    std::atomic<bool> inPool{false};

protected:
    virtual void Work() = 0;

private:
    enum Stage { kWaiting, kBegun, kEnded };
    std::atomic<int> stage{kWaiting};
    std::mutex mutex;
    std::condition_variable ended;
    std::exception_ptr error;
    std::vector<std::function<void()>> atEnd;
    std::shared_ptr<TaskState> before; // until this one begins
    std::shared_ptr<TaskState> after;  // until this one ends
};

// Hands the task to a free thread of the pool, or queues it for the first
// thread that ends its work.
void Start(const std::shared_ptr<TaskState>& task);

template <typename T>
class TaskResult : public TaskState
{
public:
    std::optional<T> value;
};
template <>
class TaskResult<void> : public TaskState
{
};

template <typename T, typename F>
class TaskOf final : public TaskResult<T>
{
public:
    explicit TaskOf(F f) : work(std::move(f)) {}

private:
    void Work() override
    {
        // What the work holds goes when it has run.
        struct Drop {
            std::optional<F>& work;
            ~Drop() { work.reset(); }
        } drop{work};
        if constexpr (std::is_void_v<T>)
            std::invoke(*work);
        else
            this->value.emplace(std::invoke(*work));
    }
    std::optional<F> work;
};

} // namespace Parallel_Detail

// A task started by Parallel_Run (as a QFuture of QtConcurrent::run, but its
// wait never waits for a thread that does not exist). Copies share the task;
// dropping them does not wait for it. An empty handle waits for nothing.
template <typename T>
class Parallel_Task
{
public:
    Parallel_Task() = default;
    explicit Parallel_Task(std::shared_ptr<Parallel_Detail::TaskResult<T>> s) : state(std::move(s)) {}

    // Waits for its end, running it in this thread when no thread has begun
    // it; raises again what it threw.
    void Wait() const
    {
        if (state) {
            state->Wait();
            state->RaiseError();
        }
    }
    // As Wait, with the events of the application's thread flowing until a
    // thread of the pool has run it; where the pool has no thread, it runs
    // here.
    void WaitWithEvents() const
    {
        if (state) {
            state->WaitWithEvents();
            state->RaiseError();
        }
    }
    // For a wait on what the task's end may bring rather than on the task:
    // runs it here when the pool has no thread that could begin it (none
    // could be started) and none has; false otherwise. What it threw is
    // raised by Wait.
    bool RunIfNoThread() const { return state && state->RunIfNoThread(); }
    bool Ended() const { return !state || state->Ended(); }
    // (for Parallel_RunAfter)
    const std::shared_ptr<Parallel_Detail::TaskResult<T>>& State() const { return state; }

    // Its result, waited for as Wait does.
    template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
    const U& Result() const
    {
        Wait();
        return *state->value;
    }

private:
    std::shared_ptr<Parallel_Detail::TaskResult<T>> state;
};

// Starts work() (a callable taking nothing) on the pool's threads.
template <typename F>
Parallel_Task<std::invoke_result_t<std::decay_t<F>&>> Parallel_Run(F&& work)
{
    using Work = std::decay_t<F>;
    using T = std::invoke_result_t<Work&>;
    auto task = std::make_shared<Parallel_Detail::TaskOf<T, Work>>(std::forward<F>(work));
    Parallel_Detail::Start(task);
    return Parallel_Task<T>(std::move(task));
}

// Starts work() once before has ended (at once for no task), on the thread
// that ran before where that was one of the pool: tasks that must run one
// after the other stay on one thread, its caches warm.
template <typename B, typename F>
Parallel_Task<std::invoke_result_t<std::decay_t<F>&>> Parallel_RunAfter(const Parallel_Task<B>& before, F&& work)
{
    if (!before.State())
        return Parallel_Run(std::forward<F>(work));
    using Work = std::decay_t<F>;
    using T = std::invoke_result_t<Work&>;
    auto task = std::make_shared<Parallel_Detail::TaskOf<T, Work>>(std::forward<F>(work));
    Parallel_Detail::TaskState::StartAfter(before.State(), task);
    return Parallel_Task<T>(std::move(task));
}

// A task that has ended with value, for a step done at once.
template <typename T>
Parallel_Task<T> Parallel_Done(T value)
{
    auto done = [v = std::move(value)]() mutable { return std::move(v); };
    auto task = std::make_shared<Parallel_Detail::TaskOf<T, decltype(done)>>(std::move(done));
    task->RunHere();
    return Parallel_Task<T>(std::move(task));
}

} // namespace Calculate
