#include "calculate/Calculate_Parallel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>

namespace Calculate {

namespace Parallel_Detail {

namespace {

// The threads of both forms, in a pool of this file's own: Qt's pool counts a
// thread the system could not start as running, gives it work that never
// runs and waits for it when destroyed; this one sees the failure (the thread
// is not running after its start), and a task it could give to no thread
// waits in its queue for a thread or for its waiter. It lives to the end of
// the process, its threads too.
class Pool
{
public:
    static Pool& Instance()
    {
        static Pool* const pool = new Pool;
        return *pool;
    }

    // The first tasks, as many as there are threads free now (asleep, or
    // started for them); how many.
    int TryGive(const std::vector<std::shared_ptr<TaskState>>& tasks)
    {
        std::vector<Worker*> woken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const std::shared_ptr<TaskState>& task : tasks) {
                task->inPool = true;
                if (!Hand(task, woken))
                    break;
            }
        }
        for (Worker* worker : woken)
            worker->wake.notify_one();
        return int(woken.size());
    }

    // The task to a free thread, else to the first that ends its work.
    void Give(const std::shared_ptr<TaskState>& task)
    {
        std::vector<Worker*> woken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            task->inPool = true;
            if (!Hand(task, woken))
                queue.push_back(task);
        }
        for (Worker* worker : woken)
            worker->wake.notify_one();
    }

    bool HasThread() const { return anyThread.load(); }

    // A task its waiter has begun leaves the queue (a thread it was handed
    // to passes over it).
    void Forget(const TaskState* task)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = std::find_if(queue.begin(), queue.end(),
                                     [task](const std::shared_ptr<TaskState>& t) { return t.get() == task; });
        if (it != queue.end())
            queue.erase(it);
    }

private:
    struct Worker {
        std::condition_variable wake;
        std::shared_ptr<TaskState> next; // handed to it, asleep or starting
    };

    Pool() : most(Parallel_Threads()) {}

    // To the thread that fell asleep last (its caches and its heap are the
    // warmest), else to one started for it; false when neither is.
    bool Hand(const std::shared_ptr<TaskState>& task, std::vector<Worker*>& woken)
    {
        if (!asleep.empty()) {
            Worker* worker = asleep.back();
            asleep.pop_back();
            worker->next = task;
            woken.push_back(worker);
            return true;
        }
        return StartThread(task);
    }

    // After a start fails none is tried for a while, so that a limit the
    // system holds to costs little.
    bool StartThread(const std::shared_ptr<TaskState>& task)
    {
        if (int(workers.size()) >= most)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now < nextStart)
            return false;
        auto worker = std::make_unique<Worker>();
        worker->next = task;
        QThread* thread = nullptr;
        try {
            thread = QThread::create([this, w = worker.get()] { Serve(*w); });
            thread->setObjectName(QStringLiteral("Calculate_Parallel"));
            thread->start();
        } catch (...) {
        }
        if (!thread || !thread->isRunning()) {
            delete thread;
            nextStart = now + std::chrono::seconds(1);
            return false;
        }
        workers.push_back(std::move(worker));
        anyThread = true;
        return true;
    }

    void Serve(Worker& self)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            std::shared_ptr<TaskState> task = std::move(self.next);
            if (!task && !queue.empty()) {
                task = std::move(queue.front());
                queue.pop_front();
            }
            if (!task) {
                asleep.push_back(&self);
                self.wake.wait(lock, [&self] { return self.next != nullptr; });
                continue;
            }
            lock.unlock();
            while (task && task->Begin())
                task = task->RunBegun(true);
            task.reset();
            lock.lock();
        }
    }

    const int most;
    std::mutex mutex;
    std::deque<std::shared_ptr<TaskState>> queue; // tasks no thread was free for
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<Worker*> asleep; // with nothing to do, the last asleep at the back
    std::atomic<bool> anyThread{false};
    std::chrono::steady_clock::time_point nextStart;
};

} // namespace

bool TaskState::Begin()
{
    int waiting = kWaiting;
    return stage.compare_exchange_strong(waiting, kBegun);
}

std::shared_ptr<TaskState> TaskState::RunBegun(bool poolThread)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        before.reset();
    }
    std::exception_ptr raised;
    try {
        Work();
    } catch (...) {
        raised = std::current_exception();
    }
    std::shared_ptr<TaskState> next;
    {
        // The calls at the end are made before any waiter sees the end.
        std::lock_guard<std::mutex> lock(mutex);
        error = raised;
        stage = kEnded;
        for (const std::function<void()>& call : atEnd)
            call();
        atEnd.clear();
        next = std::move(after);
        ended.notify_all();
    }
    // A waiter's thread leaves what follows to the pool.
    if (next && !poolThread) {
        Pool::Instance().Give(next);
        next.reset();
    }
    return next;
}

void TaskState::StartAfter(const std::shared_ptr<TaskState>& first, const std::shared_ptr<TaskState>& task)
{
    {
        std::lock_guard<std::mutex> lock(first->mutex);
        if (first->stage != kEnded) {
            task->before = first;
            first->after = task;
            return;
        }
    }
    Pool::Instance().Give(task);
}

bool TaskState::RunHere()
{
    std::shared_ptr<TaskState> first;
    {
        std::lock_guard<std::mutex> lock(mutex);
        first = before;
    }
    // Its end hands this one on, to its thread or to the pool.
    if (first)
        first->Wait();
    if (!Begin())
        return false;
    if (inPool)
        Pool::Instance().Forget(this);
    RunBegun(false);
    return true;
}

bool TaskState::RunIfNoThread()
{
    return !Pool::Instance().HasThread() && RunHere();
}

void TaskState::Wait()
{
    if (RunHere())
        return;
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [this] { return stage == kEnded; });
}

void TaskState::WaitWithEvents()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || RunIfNoThread()) {
        Wait();
        return;
    }
    QEventLoop loop;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stage == kEnded)
            return;
        atEnd.push_back([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    }
    loop.exec();
    // The loop may have been left for the application's end.
    Wait();
}

void TaskState::RaiseError() const
{
    if (error)
        std::rethrow_exception(error);
}

void Start(const std::shared_ptr<TaskState>& task)
{
    Pool::Instance().Give(task);
}

} // namespace Parallel_Detail

namespace {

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
    int taken = 0;
    std::exception_ptr error;
    for (int i = state.next.fetch_add(1); i < state.count; i = state.next.fetch_add(1)) {
        ++taken;
        try {
            (*state.work)(i);
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    if (taken == 0)
        return;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (error && !state.error)
        state.error = error;
    state.done += taken;
    if (state.done == state.count)
        state.ended.notify_all();
}

class MapHelper final : public Parallel_Detail::TaskState
{
public:
    explicit MapHelper(std::shared_ptr<MapState> s) : state(std::move(s)) {}

private:
    void Work() override { TakePieces(*state); }
    std::shared_ptr<MapState> state;
};

// OpenCV's loops as maps: its stripes in a few runs for each thread, so that
// an uneven run costs little and a small loop few pieces.
class OpenCvLoops final : public cv::parallel::ParallelForAPI
{
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override
    {
        const int atOnce = threads.load();
        const int pieces = std::min(tasks, 4 * atOnce);
        Parallel_Map(
            pieces,
            [&](int k) {
                body(int(std::int64_t(tasks) * k / pieces), int(std::int64_t(tasks) * (k + 1) / pieces), data);
            },
            atOnce);
    }
    int getThreadNum() const override { return 0; }
    int getNumThreads() const override { return threads.load(); }
    int setNumThreads(int n) override { return threads.exchange(n > 0 ? n : Parallel_Threads()); }
    const char* getName() const override { return "Calculate_Parallel"; }

private:
    std::atomic<int> threads{Parallel_Threads()};
};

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
    std::vector<std::shared_ptr<Parallel_Detail::TaskState>> asked;
    asked.reserve(size_t(helpers));
    for (int k = 0; k < helpers; ++k)
        asked.push_back(std::make_shared<MapHelper>(state));
    Parallel_Detail::Pool::Instance().TryGive(asked);
    asked.clear();
    TakePieces(*state);
    // Only pieces a running thread has taken are waited for.
    std::unique_lock<std::mutex> lock(state->mutex);
    state->ended.wait(lock, [&state] { return state->done == state->count; });
    if (state->error)
        std::rethrow_exception(state->error);
}

void Parallel_ConfigureOpenCv()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        cv::parallel::setParallelForBackend(std::make_shared<OpenCvLoops>(), false);
}

} // namespace Calculate
