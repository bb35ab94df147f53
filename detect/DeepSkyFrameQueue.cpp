/*
 * Runs numbered work items on the pool ahead of a caller that collects them in order. Take tops up
 * the window through StartUpTo, waits for its own item and rethrows what that item's work threw.
 * The counters are touched only by the caller's thread; the tasks share just the abandoned flag
 * with it.
 */
#include "detect/DeepSkyFrameQueue.h"

#include <algorithm>
#include <stdexcept>

#include "calculate/Calculate_Parallel.h"
#include "io/ProgramFolder.h"

struct DeepSkyFrameQueue::Task
{
    Calculate::Parallel_Task<void> future;
    std::exception_ptr error;
};

DeepSkyFrameQueue::DeepSkyFrameQueue(std::size_t countIn, unsigned inFlightIn, Step workIn, Step prepareIn)
    : count(countIn), inFlight(std::max(1u, inFlightIn)), work(std::move(workIn)), prepare(std::move(prepareIn)),
      tasks(countIn)
{
}

DeepSkyFrameQueue::~DeepSkyFrameQueue()
{
    // Set before the waits, so a task that begins after this returns without calling work.
    abandoned = true;
    for (std::size_t k = taken; k < started; ++k)
        if (tasks[k])
            tasks[k]->future.Wait();
}

void DeepSkyFrameQueue::StartUpTo(std::size_t end)
{
    end = std::min(end, count);
    for (; started < end; ++started) {
        const std::size_t k = started;
        if (prepare)
            prepare(k);
        auto task = std::make_unique<Task>();
        Task* t = task.get();
        task->future = Calculate::Parallel_Run([this, k, t] {
            if (abandoned)
                return;
            try {
                work(k);
            } catch (...) {
                // Kept for Take, which rethrows it on the caller's thread.
                t->error = std::current_exception();
            }
        });
        tasks[k] = std::move(task);
        mostInFlight = std::max(mostInFlight, unsigned(started + 1 - taken));
    }
}

void DeepSkyFrameQueue::Take(std::size_t k)
{
    if (k != taken || k >= count)
        throw std::logic_error("frames are taken in order");
    if (inFlight == 1) {
        // One frame at a time, on this thread.
        ++taken;
        mostInFlight = 1;
        if (prepare)
            prepare(k);
        work(k);
        return;
    }
    StartUpTo(k + inFlight);
    const std::unique_ptr<Task> task = std::move(tasks[k]);
    ++taken;
    task->future.Wait();
    if (task->error)
        std::rethrow_exception(task->error);
}

unsigned DeepSky_FramesInFlight(double bytesPerFrame)
{
    const unsigned threads = unsigned(Calculate::Parallel_Threads());
    const double budget = double(TotalPhysicalMemoryBytes()) / 16.0;
    unsigned frames = threads + 1;
    // With 8 threads and a budget of 1000 MB, frames of 300 MB give 3 and frames of 10 MB give 9.
    if (bytesPerFrame > 0 && budget > 0)
        frames = unsigned(std::clamp(budget / bytesPerFrame, 1.0, double(frames)));
    return frames;
}
