// A stand-in for velmorquasin-raw whose answers a script decides (see
// RawHelperStandIn.h), so that the program's side of the helper meets any reply.
#include "RawHelperStandIn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// A stream socket may deliver fewer bytes than asked for, so the read repeats until the buffer is
// full. End of stream or an error before that returns false.
bool ReadAll(int fd, void* buffer, std::size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

void WriteAll(const void* buffer, std::size_t size)
{
    auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        // With MSG_NOSIGNAL a closed peer gives an error return here instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(RawHelper::kSocketDescriptor, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        p += n;
        size -= std::size_t(n);
    }
}

// A forward-only cursor over the file's bytes: each Take continues where the last one stopped, so
// the order of the calls is the script's layout.
struct Script {
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
    void Take(void* out, std::size_t size)
    {
        auto* p = static_cast<unsigned char*>(out);
        for (std::size_t i = 0; i < size; ++i)
            p[i] = at < bytes.size() ? bytes[at++] : 0;
    }
};

// Answers one request by the script; false when the helper is to end.
bool Answer(Script& script)
{
    // For example, fate 6 has low bits 2 and bit 2 set: half a reply goes out with the script's
    // own magic.
    std::uint8_t fate = 0;
    script.Take(&fate, 1);
    RawHelper::Reply reply;
    script.Take(&reply, sizeof reply);
    if (!(fate & RawHelperStandIn::KeepMagic))
        reply.magic = RawHelper::kMagic;
    switch (fate & 3) {
    case RawHelperStandIn::Whole:
        WriteAll(&reply, sizeof reply);
        return true;
    case RawHelperStandIn::Half:
        WriteAll(&reply, sizeof reply / 2);
        return false;
    case RawHelperStandIn::Abort:
        std::abort();
    default:
        return false;
    }
}
}  // namespace

int main()
{
    RawHelper::Request request;
    // The length is bounded before it sizes the string below, so a negative or huge value
    // allocates nothing.
    if (!ReadAll(RawHelper::kSocketDescriptor, &request, sizeof request) || request.pathBytes <= 0
        || request.pathBytes > 65536)
        return 2;
    std::string path(std::size_t(request.pathBytes), '\0');
    if (!ReadAll(RawHelper::kSocketDescriptor, &path[0], path.size()))
        return 2;
    Script script;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            script.bytes.insert(script.bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    // Only an Open that got its whole reply goes on to a development; any other command ends after
    // one answer.
    if (!Answer(script) || request.command != RawHelper::Open)
        return 0;
    std::uint32_t imageBytes = 0;
    script.Take(&imageBytes, sizeof imageBytes);
    if (imageBytes > RawHelperStandIn::kMaxImageBytes)
        imageBytes = RawHelperStandIn::kMaxImageBytes;
    RawHelper::Request develop;
    if (!ReadAll(RawHelper::kSocketDescriptor, &develop, sizeof develop))
        return 0;
    // The memory file gets its size before the second reply is sent, so whoever receives that
    // reply finds it already sized.
    if (::ftruncate(RawHelper::kImageDescriptor, off_t(imageBytes)) != 0)
        return 3;
    Answer(script);
    return 0;
}
