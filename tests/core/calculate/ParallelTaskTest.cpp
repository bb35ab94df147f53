// Tasks started now and waited for later: each runs once, its wait gives its
// result or what it threw, tasks started one after another run in their
// order, and a wait never needs a thread that cannot start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "calculate/Calculate_Parallel.h"
#include "support/PeakMemory.h"

using namespace Calculate;

namespace {
// A task that starts a task and waits for it, with a map inside: more of them
// than the pool has threads, so that some wait for tasks no thread has begun.
Parallel_Task<int> NestedTask(int i, std::atomic<int>& runs)
{
    return Parallel_Run([i, &runs] {
        ++runs;
        const Parallel_Task<int> inner = Parallel_Run([i, &runs] {
            ++runs;
            return 2 * i;
        });
        std::atomic<int> pieces{0};
        Parallel_Map(4, [&pieces](int) { ++pieces; });
        return inner.Result() + pieces.load();
    });
}

// Tasks started each after the one before, one at a time in their order; the
// order said by the indexes they add.
std::vector<Parallel_Task<void>> StartInOrder(int count, std::vector<int>& order, std::atomic<int>& running,
                                              std::atomic<bool>& overlapped)
{
    std::vector<Parallel_Task<void>> chain;
    Parallel_Task<void> last;
    for (int i = 0; i < count; ++i) {
        last = Parallel_RunAfter(last, [i, &order, &running, &overlapped] {
            overlapped = overlapped || ++running > 1;
            order.push_back(i);
            --running;
        });
        chain.push_back(last);
    }
    return chain;
}

// In the death test's child: tasks started and waited for with the address
// space limited so that no thread can be started; the outcome said on stderr.
// An alarm ends a child that waits.
[[noreturn]] void TasksWithoutThreads()
{
    alarm(60);
    if (!PeakMemory_LimitSoNoThreadStarts())
        std::_Exit(1);
    std::atomic<int> runs{0};
    std::vector<Parallel_Task<int>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(NestedTask(i, runs));
    bool right = true;
    for (int i = 2; i >= 0; --i)
        right = right && tasks[size_t(i)].Result() == 2 * i + 4;
    // A wait on what a task brings runs it, the pool having no thread.
    const Parallel_Task<void> brings = Parallel_Run([&runs] { ++runs; });
    right = right && brings.RunIfNoThread();
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    StartInOrder(3, order, running, overlapped).back().Wait();
    right = right && order == std::vector<int>{0, 1, 2};
    std::fprintf(stderr, right && runs == 7 ? "ended without threads\n" : "ended wrong\n");
    std::_Exit(0);
}
} // namespace

TEST(ParallelTask, RunsOnceWithItsResultOrWhatItThrew)
{
    std::atomic<int> runs{0};
    std::vector<Parallel_Task<int>> tasks;
    const int count = 4 * Parallel_Threads();
    for (int i = 0; i < count; ++i)
        tasks.push_back(NestedTask(i, runs));
    for (int i = count - 1; i >= 0; --i)
        EXPECT_EQ(tasks[size_t(i)].Result(), 2 * i + 4) << i;
    EXPECT_EQ(runs.load(), 2 * count);

    const Parallel_Task<int> failing = Parallel_Run([]() -> int { throw std::runtime_error("no frame"); });
    EXPECT_THROW(
        {
            try {
                failing.Wait();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "no frame");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(failing.Ended());

    // A task waited for twice runs once; a step done at once and no task at all wait for nothing.
    std::atomic<int> once{0};
    const Parallel_Task<void> twice = Parallel_Run([&once] { ++once; });
    twice.Wait();
    twice.Wait();
    EXPECT_EQ(once.load(), 1);
    EXPECT_FALSE(twice.RunIfNoThread());
    EXPECT_EQ(Parallel_Done(7).Result(), 7);
    EXPECT_TRUE(Parallel_Task<void>().Ended());

    // Waited for from the middle, then the last: in order, one at a time.
    std::vector<int> order, expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    const std::vector<Parallel_Task<void>> chain = StartInOrder(50, order, running, overlapped);
    chain[20].Wait();
    EXPECT_TRUE(chain[19].Ended());
    chain.back().Wait();
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped.load());
}

// Under an address-space limit no thread could be started, and a task's wait
// would wait for one for ever (QtConcurrent::run: the pool counts the thread
// it could not start as running, the task given to it never runs).
TEST(ParallelTask, EndsWhereNoThreadCanStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TasksWithoutThreads(), ::testing::ExitedWithCode(0), "ended without threads");
}

// On the application's thread a wait keeps the events flowing while a thread
// runs the task: this one ends only once an event of that thread has run.
TEST(ParallelTask, EventsFlowWhileAThreadRunsIt)
{
    static int argc = 1;
    static char name[] = "vmq_tests_calculate";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    std::mutex mutex;
    std::condition_variable seen;
    bool eventRun = false;
    QTimer::singleShot(0, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        eventRun = true;
        seen.notify_all();
    });
    const Parallel_Task<bool> task = Parallel_Run([&] {
        std::unique_lock<std::mutex> lock(mutex);
        return seen.wait_for(lock, std::chrono::seconds(20), [&] { return eventRun; });
    });
    task.WaitWithEvents();
    EXPECT_TRUE(task.Result());
}
