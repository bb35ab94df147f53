// velmorquasin-raw: identifies and decodes one camera RAW file for the
// program, in a process of its own, so that a fault inside LibRaw ends this
// process only. Started by the program with its socket at descriptor 3 and
// the image memory file at descriptor 4 (rawhelper/RawHelperProtocol.h).
#include "rawhelper/RawDecode.h"
#include "rawhelper/RawHelperProtocol.h"

#include <libraw/libraw.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {
// Moves size bytes with step (read or send) until done, retrying interrupted calls.
template <typename Buffer, typename Step>
bool Transfer(Buffer* buffer, std::size_t size, Step step)
{
    auto* p = reinterpret_cast<typename std::conditional<std::is_const<Buffer>::value, const char, char>::type*>(buffer);
    while (size > 0) {
        const ssize_t n = step(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* buffer, std::size_t size)
{
    return Transfer(buffer, size, [fd](char* p, std::size_t n) { return ::read(fd, p, n); });
}

bool WriteAll(int fd, const void* buffer, std::size_t size)
{
    // No SIGPIPE when the program has gone.
    return Transfer(buffer, size, [fd](const char* p, std::size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

bool ReadRequest(RawHelper::Request& request, std::string* path)
{
    if (!ReadAll(RawHelper::kSocketDescriptor, &request, sizeof request) || request.magic != RawHelper::kMagic)
        return false;
    if (!path)
        return request.pathBytes == 0;
    if (request.pathBytes <= 0 || request.pathBytes > 65536)
        return false;
    path->resize(std::size_t(request.pathBytes));
    return ReadAll(RawHelper::kSocketDescriptor, &(*path)[0], path->size());
}

bool Answer(RawHelper::Reply& reply, bool ok, const std::string& reason)
{
    reply.ok = ok ? 1 : 0;
    std::snprintf(reply.reason, sizeof reply.reason, "%s", reason.c_str());
    return WriteAll(RawHelper::kSocketDescriptor, &reply, sizeof reply);
}

// Test-only faults, so the program's handling of a dying, hanging or
// raving helper is tested.
bool Fault(const char* name)
{
    const char* fault = std::getenv("VMQ_RAW_HELPER_FAULT");
    return fault && std::strcmp(fault, name) == 0;
}

void FaultOnPurpose()
{
    if (Fault("abort"))
        std::abort();
    if (Fault("hang"))
        for (;;)
            ::pause();
}

// "garbage": every reply gives a size whose product overflows 64 bits;
// "garbage-develop": only the image's size, after a sound open.
void GarbageSize(std::int32_t& width, std::int32_t& height, bool develop)
{
    if (Fault("garbage") || (develop && Fault("garbage-develop"))) {
        width = 2147450910;
        height = 1431677591;
    }
}

// LibRaw touches its large buffers (the raw data, the four-colour image)
// page by page: on huge pages that is a few hundred traps instead of tens of
// thousands, the larger part of a development where traps are dear (virtual
// machines). glibc reads the switch when a process starts, so the helper
// starts again once with it; when it cannot, it decodes without.
void RestartWithHugePages(char** argv)
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return;
    std::string value = tunables && *tunables ? std::string(tunables) + ":" : std::string();
    value += "glibc.malloc.hugetlb=1";
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) == 0)
        ::execv("/proc/self/exe", argv);
}

// Room for the image in the memory file, mapped for writing.
struct ImageMapping {
    void* address = MAP_FAILED;
    std::size_t bytes = 0;
    ~ImageMapping()
    {
        if (address != MAP_FAILED)
            ::munmap(address, bytes);
    }
    std::uint16_t* Make(int width, int height)
    {
        bytes = std::size_t(width) * std::size_t(height) * 3 * 2;
        if (::ftruncate(RawHelper::kImageDescriptor, off_t(bytes)) != 0)
            return nullptr;
        // Faulted in by one call rather than a trap per page while LibRaw writes.
        address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, RawHelper::kImageDescriptor, 0);
        return address == MAP_FAILED ? nullptr : static_cast<std::uint16_t*>(address);
    }
};
}  // namespace

int main(int, char** argv)
{
    RestartWithHugePages(argv);
    RawHelper::Request request;
    std::string path;
    if (!ReadRequest(request, &path))
        return 2;
    FaultOnPurpose();
    struct stat status;
    const std::int64_t fileBytes = ::stat(path.c_str(), &status) == 0 ? std::int64_t(status.st_size) : 0;

    auto raw = std::make_unique<LibRaw>();
    RawHelper::Reply reply;
    std::string reason;
    bool ok = RawDecode_Open(*raw, path.c_str(), fileBytes, reply.information, reason);
    if (ok && request.command == RawHelper::Open)
        ok = RawDecode_Unpack(*raw, reason);
    GarbageSize(reply.information.width, reply.information.height, false);
    if (!Answer(reply, ok, reason) || !ok || request.command != RawHelper::Open)
        return 0;

    // The program may close the socket instead of asking for the image.
    RawHelper::Request develop;
    if (!ReadRequest(develop, nullptr) || develop.command != RawHelper::Develop)
        return 0;
    // "hang-develop": a sound open, then a development that never ends.
    if (Fault("hang-develop"))
        for (;;)
            ::pause();
    ImageMapping mapping;
    RawHelper::Reply developed;
    developed.information = reply.information;
    int width = 0, height = 0;
    ok = RawDecode_Develop(
        *raw, develop.settings,
        [&](int w, int h) {
            width = w;
            height = h;
            return mapping.Make(w, h);
        },
        developed.multipliers, reason);
    developed.imageWidth = width;
    developed.imageHeight = height;
    GarbageSize(developed.imageWidth, developed.imageHeight, true);
    Answer(developed, ok, reason);
    // The program goes on with the image; freeing LibRaw's buffers is left to
    // the end of this process, which it does not wait for.
    ::_exit(0);
}
