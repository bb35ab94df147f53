#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <opencv2/core.hpp>

#include <functional>
#include <memory>

// Develops the RAW files of a list ahead of their turn, several helper
// processes at once, and hands the images out in list order, so a batch
// writes, counts and logs its files one after the other while the next ones
// are being developed. While a caller waits, events keep flowing.
class RawImageFileQueue
{
public:
    // At most `filesInFlight` files (at least 1) developing, or developed and
    // not yet taken, at a time.
    RawImageFileQueue(const QStringList& paths, const QVariantList& parameters, int halfSize, int filesInFlight);
    // Waits for the developments still running; their images are dropped.
    ~RawImageFileQueue();
    RawImageFileQueue(const RawImageFileQueue&) = delete;
    RawImageFileQueue& operator=(const RawImageFileQueue&) = delete;

    // The image of `path`, position `index` of the list, developed with the
    // parameters (a path the list did not hold there is developed now). False
    // when it does not decode; refusal then tells why. Taking position n
    // starts the files up to n + filesInFlight - 1.
    bool Take(int index, const QString& path, cv::Mat& image, QString& refusal);
    // No further file starts; developments already running end by themselves.
    void Stop();
    // The most files that were in flight at once.
    int MostInFlight() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    void StartUpTo(int last);
};

// The files a batch keeps in flight for frames of `largestPixels`: no more
// than the processor threads, nor than a quarter of the physical memory
// holds (a development takes about 22 bytes a pixel), nor `files`; at least 1.
int RawImageFileQueue_FilesInFlight(long long largestPixels, int files);

// Runs `work` on a thread of the pool while the calling thread's events keep
// flowing (in the calling thread when no thread is free for it); returns its
// result.
bool RunWithEventsFlowing(const std::function<bool()>& work);
