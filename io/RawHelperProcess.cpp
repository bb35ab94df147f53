#include "io/RawHelperProcess.h"

#include "io/FileNames.h"
#include "rawhelper/RawDecode.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace {
// Opening reads headers only; developing a large file with a slow
// interpolation takes minutes on a slow machine.
constexpr int kOpenTimeoutMs = 30000;
constexpr int kDevelopTimeoutMs = 300000;

int TimeoutMs(int standard)
{
    // Tests shorten it to see a hanging helper refused.
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("VMQ_RAW_HELPER_TIMEOUT_MS", &ok);
    return ok && given > 0 ? given : standard;
}

long long NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Helpers told nothing more end by themselves, freeing their memory as they
// go: they are reaped later instead of waited for, and ended when they linger.
struct Ending {
    pid_t pid;
    long long killAt;
};
std::mutex endingLock;
std::vector<Ending> ending;

void ReapEnded(pid_t newlyEnding)
{
    std::lock_guard<std::mutex> lock(endingLock);
    if (newlyEnding > 0)
        ending.push_back({newlyEnding, NowMs() + 2000});
    for (auto it = ending.begin(); it != ending.end();) {
        int status = 0;
        const pid_t reaped = waitpid(it->pid, &status, WNOHANG);
        if (reaped == it->pid || (reaped < 0 && errno == ECHILD)) {
            it = ending.erase(it);
            continue;
        }
        if (NowMs() > it->killAt)
            ::kill(it->pid, SIGKILL);
        ++it;
    }
}

// The developed image in the helper's memory file, mapped as the cv::Mat's
// own data: no copy, and the pages the helper wrote are the image's.
class MappedImageAllocator : public cv::MatAllocator
{
public:
    // Only images made by Wrap come here; the Mats keep the default allocator.
    cv::UMatData* allocate(int, const int*, int, void*, size_t*, cv::AccessFlag, cv::UMatUsageFlags) const override
    {
        return nullptr;
    }
    bool allocate(cv::UMatData*, cv::AccessFlag, cv::UMatUsageFlags) const override { return false; }
    void deallocate(cv::UMatData* u) const override
    {
        if (!u)
            return;
        ::munmap(u->origdata, u->size);
        delete u;
    }

    // rows x cols 16-bit BGR samples over the first bytes of the file; empty
    // when it cannot be mapped.
    cv::Mat Wrap(int fd, int rows, int cols) const
    {
        const std::size_t bytes = std::size_t(rows) * std::size_t(cols) * 3 * 2;
        // Populated now: the image is used as soon as it is read.
        void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
        if (address == MAP_FAILED)
            return cv::Mat();
        cv::Mat image(rows, cols, CV_16UC3, address);
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = static_cast<uchar*>(address);
        u->size = bytes;
        u->refcount = 1;
        image.u = u;
        return image;
    }
};

const MappedImageAllocator& MappedImages()
{
    static const MappedImageAllocator allocator;
    return allocator;
}

// A descriptor moved above the ones the helper is given, close-on-exec.
int High(int fd)
{
    if (fd < 0)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}
}  // namespace

QString RawHelper_ImpossibleSize(std::int64_t width, std::int64_t height)
{
    return QStringLiteral("the RAW decoder answered an impossible size: %1 x %2 pixels").arg(width).arg(height);
}

namespace {
// A side no RAW file has: LibRaw's sizes are 16-bit, stretching at most
// quadruples one.
constexpr std::int64_t kLargestSide = 4 * 65535;

bool SidesArePossible(std::int64_t width, std::int64_t height)
{
    // Each side is bounded before the product is taken.
    return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide
           && width * height <= kRawMaxPixels;
}

bool AspectIsPossible(double aspect)
{
    return std::isfinite(aspect) && aspect >= 0.25 && aspect <= 4.0;
}
}  // namespace

bool RawHelper_OpenSizeIsPossible(const RawHelper::Information& information)
{
    return SidesArePossible(information.width, information.height) && AspectIsPossible(information.pixelAspect);
}

bool RawHelper_DevelopSizeIsPossible(const RawHelper::Information& opened, std::int64_t width, std::int64_t height)
{
    if (!RawHelper_OpenSizeIsPossible(opened) || !SidesArePossible(width, height))
        return false;
    // Non-square pixels are stretched: the width by an aspect above 1, the
    // height by one below 1 (rounded as LibRaw rounds).
    std::int64_t wide = opened.width, high = opened.height;
    if (opened.pixelAspect > 1.0)
        wide = std::int64_t(opened.width * opened.pixelAspect + 0.5);
    else if (opened.pixelAspect < 1.0)
        high = std::int64_t(opened.height / opened.pixelAspect + 0.5);
    return (width <= wide && height <= high) || (width <= high && height <= wide);
}

QString RawHelper_ExecutablePath()
{
    const QString given = qEnvironmentVariable("VMQ_RAW_HELPER");
    if (!given.isEmpty())
        return given;
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return folder + QStringLiteral("/velmorquasin-raw");
}

RawHelperProcess::~RawHelperProcess()
{
    Stop();
}

void RawHelperProcess::Stop()
{
    if (socket >= 0)
        ::close(socket);
    if (memory >= 0)
        ::close(memory);
    socket = memory = -1;
    ReapEnded(pid_t(pid));
    pid = -1;
}

bool RawHelperProcess::Start(const QString& path, RawHelper::Command command, RawHelper::Reply& reply, QString& reason)
{
    Stop();
    stopped = false;
    opened = RawHelper::Information();
    // LibRaw reports a missing file as an input/output error, and would wait
    // on a pipe until the time-out.
    if (!IsRegularFile(path)) {
        reason = QFileInfo::exists(path) ? QStringLiteral("not a regular file") : QStringLiteral("the file does not exist");
        return false;
    }
    const QByteArray executable = QFile::encodeName(RawHelper_ExecutablePath());
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        reason = QStringLiteral("the RAW helper cannot be started: no socket");
        return false;
    }
    socket = High(pair[0]);
    const int helperSocket = High(pair[1]);
    memory = High(memfd_create("velmorquasin-raw-image", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (socket < 0 || helperSocket < 0 || memory < 0) {
        if (helperSocket >= 0)
            ::close(helperSocket);
        Stop();
        reason = QStringLiteral("the RAW helper cannot be started: no descriptors");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, helperSocket, RawHelper::kSocketDescriptor);
    posix_spawn_file_actions_adddup2(&actions, memory, RawHelper::kImageDescriptor);
    char* arguments[] = {const_cast<char*>(executable.constData()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, executable.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(helperSocket);
    if (spawned != 0) {
        Stop();
        reason = QStringLiteral("the RAW helper %1 cannot be started: %2")
                     .arg(QFile::decodeName(executable), QString::fromLocal8Bit(strerror(spawned)));
        return false;
    }
    pid = child;

    RawHelper::Request request;
    request.command = command;
    const QByteArray encoded = QFile::encodeName(path);
    request.pathBytes = int(encoded.size());
    if (!Send(request, encoded, reason) || !Receive(reply, TimeoutMs(kOpenTimeoutMs), reason)) {
        Stop();
        return false;
    }
    if (!reply.ok) {
        reason = QString::fromLocal8Bit(reply.reason);
        Stop();
        return false;
    }
    if (!RawHelper_OpenSizeIsPossible(reply.information)) {
        reason = AspectIsPossible(reply.information.pixelAspect)
                     ? RawHelper_ImpossibleSize(reply.information.width, reply.information.height)
                     : QStringLiteral("the RAW decoder answered an impossible pixel aspect: %1")
                           .arg(reply.information.pixelAspect);
        Stop();
        return false;
    }
    opened = reply.information;
    if (command != RawHelper::Open)
        Stop();
    return true;
}

bool RawHelperProcess::Develop(const RawHelper::Settings& settings, cv::Mat& image, RawHelper::Reply& reply,
                               QString& reason)
{
    if (pid <= 0) {
        reason = QStringLiteral("no RAW file is open");
        return false;
    }
    stopped = false;
    RawHelper::Request request;
    request.command = RawHelper::Develop;
    request.settings = settings;
    const bool answered = Send(request, QByteArray(), reason) && Receive(reply, TimeoutMs(kDevelopTimeoutMs), reason);
    if (answered && !reply.ok)
        reason = QString::fromLocal8Bit(reply.reason);
    bool ok = answered && reply.ok;
    if (ok && !RawHelper_DevelopSizeIsPossible(opened, reply.imageWidth, reply.imageHeight)) {
        reason = RawHelper_ImpossibleSize(reply.imageWidth, reply.imageHeight);
        ok = false;
    } else if (ok) {
        // Both sides are bounded: the product cannot overflow.
        const qint64 bytes = qint64(reply.imageWidth) * reply.imageHeight * 3 * 2;
        // Sealed against shrinking first, so the mapped image cannot lose its
        // pages to a helper that goes on running.
        struct stat status;
        ok = fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) == 0 && fstat(memory, &status) == 0
             && status.st_size >= bytes;
        cv::Mat developed;
        if (ok)
            developed = MappedImages().Wrap(memory, reply.imageHeight, reply.imageWidth);
        ok = ok && !developed.empty();
        if (ok)
            image = developed;
        else
            reason = QStringLiteral("the RAW helper gave no image");
    }
    Stop();
    return ok;
}

bool RawHelperProcess::Send(const RawHelper::Request& request, const QByteArray& path, QString& reason)
{
    QByteArray bytes(reinterpret_cast<const char*>(&request), int(sizeof request));
    bytes += path;
    for (int done = 0; done < bytes.size();) {
        // No SIGPIPE when the helper has already died.
        const ssize_t n = ::send(socket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = EndedReason();
            return false;
        }
        done += int(n);
    }
    return true;
}

bool RawHelperProcess::Receive(RawHelper::Reply& reply, int timeoutMs, QString& reason)
{
    char* target = reinterpret_cast<char*>(&reply);
    const long long start = NowMs();
    const long long end = start + timeoutMs;
    for (size_t done = 0; done < sizeof reply;) {
        pollfd p = {socket, POLLIN, 0};
        const long long left = end - NowMs();
        // With a hook, the wait goes in slices between which it is called.
        const long long slice = waitHook ? std::min<long long>(left, 50) : left;
        const int ready = left > 0 ? poll(&p, 1, int(slice)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && left > slice) {
            if (waitHook(int(NowMs() - start)))
                continue;
            ::kill(pid_t(pid), SIGKILL);
            stopped = true;
            reason = QStringLiteral("the RAW decoder was stopped");
            return false;
        }
        if (ready == 0) {
            ::kill(pid_t(pid), SIGKILL);
            reason = QStringLiteral("the RAW decoder did not answer within %1 s").arg(timeoutMs / 1000.0);
            return false;
        }
        const ssize_t n = ready > 0 ? ::recv(socket, target + done, sizeof reply - done, 0) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = EndedReason();
            return false;
        }
        done += size_t(n);
    }
    if (reply.magic != RawHelper::kMagic) {
        reason = QStringLiteral("the RAW helper does not speak this program's language");
        return false;
    }
    reply.reason[sizeof reply.reason - 1] = '\0';
    reply.information.make[sizeof reply.information.make - 1] = '\0';
    reply.information.model[sizeof reply.information.model - 1] = '\0';
    return true;
}

QString RawHelperProcess::EndedReason()
{
    int status = 0;
    const long long end = NowMs() + 2000;
    pid_t ended = 0;
    while ((ended = waitpid(pid_t(pid), &status, WNOHANG)) == 0 && NowMs() < end)
        poll(nullptr, 0, 5);
    if (ended == pid_t(pid)) {
        pid = -1;
        if (WIFSIGNALED(status))
            return QStringLiteral("the RAW decoder crashed on this file (signal %1, %2)")
                .arg(WTERMSIG(status))
                .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
        return QStringLiteral("the RAW decoder ended without an answer (exit status %1)").arg(WEXITSTATUS(status));
    }
    return QStringLiteral("the RAW decoder stopped answering");
}
