#pragma once
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// Work on a run's frames done on the pool's threads a few frames ahead of
// the caller, who takes the items back one by one in their order. Item k is
// first prepared on the caller's thread (items in order; where the source can
// only be read there), then worked on a thread of the pool, or by Take when
// no thread has begun it (Calculate::Parallel_Run). At most inFlight
// items are started and not yet taken; with inFlight 1 an item is prepared
// and worked on the caller's thread when it is taken, one after the other.
// Destroying the queue drops the items not yet begun and waits for those
// running, so what the steps use must outlive it.
class DeepSkyFrameQueue
{
public:
    using Step = std::function<void(std::size_t k)>;

    DeepSkyFrameQueue(std::size_t count, unsigned inFlight, Step work, Step prepare = {});
    ~DeepSkyFrameQueue();
    DeepSkyFrameQueue(const DeepSkyFrameQueue&) = delete;
    DeepSkyFrameQueue& operator=(const DeepSkyFrameQueue&) = delete;

    // Waits for item k, taking the items in their order (none skipped);
    // rethrows what its steps threw.
    void Take(std::size_t k);

    // The most items that were started and not yet taken at once.
    unsigned MostInFlight() const { return mostInFlight; }

private:
    void StartUpTo(std::size_t end);

    struct Task;
    std::size_t count;
    unsigned inFlight;
    Step work;
    Step prepare;
    std::size_t started = 0;
    std::size_t taken = 0;
    unsigned mostInFlight = 0;
    std::atomic<bool> abandoned{false};
    std::vector<std::unique_ptr<Task>> tasks;
};

// Frames a run keeps in flight: one more than the processor threads, so
// they stay busy while the caller adds a frame, and no more than a
// sixteenth of the physical memory holds at bytesPerFrame each; at least 1.
unsigned DeepSky_FramesInFlight(double bytesPerFrame);
