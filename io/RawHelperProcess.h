#pragma once
#include <QString>
#include <opencv2/core.hpp>

#include "rawhelper/RawHelperProtocol.h"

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

    // Starts the helper on the file: Identify opens it and reports its
    // information (the helper then ends); Open also unpacks it and keeps it
    // for Develop. False with a one-line reason: a refusal of the decoder, a
    // helper that cannot be started, crashed or did not answer in time.
    bool Start(const QString& path, RawHelper::Command command, RawHelper::Reply& reply, QString& reason);
    // After Start with Open: develops the file into a 16-bit BGR image, whose
    // samples are the helper's memory file mapped in place (no copy).
    bool Develop(const RawHelper::Settings& settings, cv::Mat& image, RawHelper::Reply& reply, QString& reason);

private:
    bool Send(const RawHelper::Request& request, const QByteArray& path, QString& reason);
    bool Receive(RawHelper::Reply& reply, int timeoutMs, QString& reason);
    QString EndedReason();
    void Stop();

    long long pid = -1;
    int socket = -1;
    int memory = -1;
};

// The helper executable: $VMQ_RAW_HELPER when set, otherwise "velmorquasin-raw"
// in the program's own folder.
QString RawHelper_ExecutablePath();
