/*
 * Runs RAW developments on pool threads ahead of the caller and gives them back by list position.
 * The constructor fills the first slots; each Take moves the window on, starts what it newly
 * covers, then waits for its own slot and empties it. Jobs reach the pool with copies of the
 * parameters and a shared stop flag, so a running one does not depend on the queue's Shared.
 */
#include "io/RawImageFileQueue.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

#include "calculate/Calculate_Parallel.h"
#include "io/ProgramFolder.h"
#include "io/RawImageFile.h"

namespace {
struct Job {
    QString path;
    Calculate::Parallel_Task<void> future;
    bool ok = false;
    cv::Mat image;
    QString refusal;
};

void Develop(Job& job, const QVariantList& parameters, int halfSize, const std::atomic<bool>& stopped)
{
    // Looked at once, before decoding: a job still waiting for a thread gives up here, while one
    // already decoding runs to its end.
    if (stopped) {
        job.refusal = QStringLiteral("stopped");
        return;
    }
    RawImageFile raw;
    job.ok = raw.DecodeToMat_WithParameters(job.path, job.image, parameters, halfSize);
    if (!job.ok) {
        job.image.release();
        job.refusal = raw.LastRefusal();
    }
}
}  // namespace

struct RawImageFileQueue::Shared {
    QStringList paths;
    QVariantList parameters;
    int halfSize = 0;
    int inFlight = 1;
    int next = 0;  // the position taken last, or to be taken next
    int mostInFlight = 0;
    std::vector<std::shared_ptr<Job>> jobs;
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};

RawImageFileQueue::RawImageFileQueue(const QStringList& paths, const QVariantList& parameters, int halfSize,
                                     int filesInFlight)
    : shared(std::make_shared<Shared>())
{
    shared->paths = paths;
    shared->parameters = parameters;
    shared->halfSize = halfSize;
    shared->inFlight = std::max(1, filesInFlight);
    shared->jobs.resize(size_t(paths.size()));
    StartUpTo(shared->inFlight - 1);
}

RawImageFileQueue::~RawImageFileQueue()
{
    Stop();
    // Errors are caught per job, because a destructor must not throw and the remaining jobs still
    // have to be waited for.
    for (const std::shared_ptr<Job>& job : shared->jobs) {
        try {
            if (job)
                job->future.Wait();
        } catch (...) {
            // Dropped with its image.
        }
    }
}

void RawImageFileQueue::Stop()
{
    *shared->stopped = true;
}

int RawImageFileQueue::MostInFlight() const
{
    return shared->mostInFlight;
}

void RawImageFileQueue::StartUpTo(int last)
{
    // Clamped to the list's end; an empty list gives -1 and the loop starts nothing.
    last = std::min(last, int(shared->jobs.size()) - 1);
    for (int i = shared->next; i <= last && !*shared->stopped; ++i) {
        if (shared->jobs[size_t(i)])
            continue;
        auto job = std::make_shared<Job>();
        job->path = shared->paths[i];
        const QVariantList parameters = shared->parameters;
        const int halfSize = shared->halfSize;
        const std::shared_ptr<std::atomic<bool>> stopped = shared->stopped;
        // The lambda holds the job by shared pointer, so the job outlives its slot being emptied
        // while the thread finishes.
        job->future = Calculate::Parallel_Run([job, parameters, halfSize, stopped]() {
            Develop(*job, parameters, halfSize, *stopped);
        });
        shared->jobs[size_t(i)] = job;
        // Counts from the position being taken: with next 3 and i 5, files 3, 4 and 5 are in
        // flight, so 3.
        shared->mostInFlight = std::max(shared->mostInFlight, i - shared->next + 1);
    }
}

bool RawImageFileQueue::Take(int index, const QString& path, cv::Mat& image, QString& refusal)
{
    image.release();
    refusal.clear();
    const bool listed = index >= 0 && index < int(shared->jobs.size()) && shared->paths[index] == path;
    if (!listed) {
        // Not the list's file at that place: developed now, on its own.
        Job job;
        job.path = path;
        // A flag of its own, so this file is developed even after Stop.
        const std::atomic<bool> notStopped(false);
        RunWithEventsFlowing([&]() {
            Develop(job, shared->parameters, shared->halfSize, notStopped);
            return job.ok;
        });
        image = job.image;
        refusal = job.refusal;
        return job.ok;
    }
    // With inFlight 3, taking position 1 allows up to 3: files 1 and 2 run already and only 3
    // starts.
    shared->next = index;
    StartUpTo(index + shared->inFlight - 1);
    std::shared_ptr<Job> job = shared->jobs[size_t(index)];
    if (!job) {
        // Stopped before it started.
        refusal = QStringLiteral("stopped");
        return false;
    }
    job->future.WaitWithEvents();
    shared->jobs[size_t(index)].reset();
    image = job->image;
    refusal = job->refusal;
    job->image.release();
    return job->ok;
}

int RawImageFileQueue_FilesInFlight(long long largestPixels, int files)
{
    // Raised to at least 1 pixel to keep the division below valid. For example, 24,000,000 pixels
    // need 528,000,000 bytes; a quarter of 16 GiB holds 8 of them, and 6 threads or 4 files would
    // lower that further.
    const long long perFile = std::max(1LL, largestPixels) * 22;
    const long long budget = (long long)(TotalPhysicalMemoryBytes() / 4);
    long long count = std::min<long long>(QThread::idealThreadCount(), budget / perFile);
    count = std::min<long long>(count, files);
    return int(std::max(1LL, count));
}

bool RunWithEventsFlowing(const std::function<bool()>& work)
{
    const Calculate::Parallel_Task<bool> task = Calculate::Parallel_Run(work);
    task.WaitWithEvents();
    return task.Result();
}
