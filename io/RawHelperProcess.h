#pragma once
#include <QString>
#include <opencv2/core.hpp>

#include <functional>

#include "rawhelper/RawHelperProtocol.h"

// Called about every 50 ms while the program waits for the helper's answer,
// with the milliseconds waited so far; false ends the helper and the wait.
// Called on the thread that waits.
using RawHelperWaitHook = std::function<bool(int waitedMs)>;

// The RAW helper executable (velmorquasin-raw) started for one file: LibRaw
// runs there, so a crash, an abort or a hang of the decoder on a bad file is a
// refused file here. The process is told to end with the object, or after
// Develop, and is reaped later (ended if it lingers) rather than waited for.
class RawHelperProcess
{
public:
    RawHelperProcess() = default;
    ~RawHelperProcess();
    RawHelperProcess(const RawHelperProcess&) = delete;
    RawHelperProcess& operator=(const RawHelperProcess&) = delete;

    // Without a hook the wait blocks the calling thread (up to its time-out).
    void SetWaitHook(RawHelperWaitHook hook) { waitHook = std::move(hook); }
    // Whether the last Start or Develop ended because the hook said stop.
    bool WasStopped() const { return stopped; }

    // Starts the helper on the file: Identify opens it and reports its
    // information (the helper then ends); Open also unpacks it and keeps it
    // for Develop. False with a one-line reason: a path that names no regular
    // file (nothing started), a refusal of the decoder, a
    // helper that cannot be started, crashed, did not answer in time, was
    // stopped, or answered sizes no file can have.
    bool Start(const QString& path, RawHelper::Command command, RawHelper::Reply& reply, QString& reason);
    // After Start with Open: develops the file into a 16-bit BGR image, whose
    // samples are the helper's memory file mapped in place (no copy). An image
    // larger than the opened file can give is refused.
    bool Develop(const RawHelper::Settings& settings, cv::Mat& image, RawHelper::Reply& reply, QString& reason);

private:
    bool Send(const RawHelper::Request& request, const QByteArray& path, QString& reason);
    bool Receive(RawHelper::Reply& reply, int timeoutMs, QString& reason);
    QString EndedReason();
    void Stop();

    long long pid = -1;
    int socket = -1;
    int memory = -1;
    RawHelperWaitHook waitHook;
    bool stopped = false;
    RawHelper::Information opened;  // what the Open reply said
};

// The reason of a reply whose sizes no RAW file can give.
QString RawHelper_ImpossibleSize(std::int64_t width, std::int64_t height);
// Whether an Open or Identify reply's sizes are possible: each side above 0,
// a pixel aspect of 1/4 to 4, at most 750 Mpixels.
bool RawHelper_OpenSizeIsPossible(const RawHelper::Information& information);
// Whether the developed width x height can come from a file opened with
// `opened`: within its sizes (either way round, for the orientation), a
// side stretched by its pixel aspect, at most 750 Mpixels.
bool RawHelper_DevelopSizeIsPossible(const RawHelper::Information& opened, std::int64_t width, std::int64_t height);

// The helper executable: $VMQ_RAW_HELPER when set, otherwise "velmorquasin-raw"
// in the program's own folder.
QString RawHelper_ExecutablePath();
