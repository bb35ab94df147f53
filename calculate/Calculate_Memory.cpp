#include "calculate/Calculate_Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Calculate {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargeBytes = size_t(8) << 20;
// Buffers from kMediumBytes up to kLargeBytes come from the medium arena.
constexpr size_t kMediumBytes = size_t(64) << 10;
constexpr size_t kArenaGranule = size_t(4) << 10;
constexpr size_t kArenaRegion = size_t(32) << 20;
// The C library's heap grows by this much at a time.
constexpr size_t kHeapStep = size_t(64) << 20;
// allocatorFlags_ of a buffer from the medium arena.
constexpr int kArenaFlag = -1;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

size_t PhysicalSixteenth()
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) / 16 : size_t(256) << 20;
}

// Medium buffers carved out of regions of 32 MB that are asked to be backed by huge pages:
// on this kind of machine a fresh 4 KB page costs tens of microseconds, a fresh huge page
// little more than one of them, so a process's first use of its working images is cheap.
// Freed ranges are kept (merged with free neighbours) for the next buffers, best fit first;
// regions are mapped up to a sixteenth of the physical memory and never unmapped.
class MediumArena {
public:
    MediumArena() : limit(PhysicalSixteenth()) {}

    // bytes rounded up to the granule; null when no region can hold them.
    void* Take(size_t bytes)
    {
        const size_t size = Rounded(bytes);
        std::lock_guard<std::mutex> lock(mutex);
        auto it = bySize.lower_bound({size, 0});
        if (it == bySize.end() && MapRegion())
            it = bySize.lower_bound({size, 0});
        if (it == bySize.end())
            return nullptr;
        const size_t length = it->first;
        const uintptr_t at = it->second;
        bySize.erase(it);
        byAddress.erase(at);
        if (length > size)
            Insert(at + size, length - size);
        used += size;
        return reinterpret_cast<void*>(at);
    }

    void Give(void* data, size_t bytes)
    {
        const size_t size = Rounded(bytes);
        std::lock_guard<std::mutex> lock(mutex);
        used -= size;
        Free(reinterpret_cast<uintptr_t>(data), size);
    }

    size_t Used()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return used;
    }

    // Maps the first region when none is, and has the system back all of it now.
    void Warm()
    {
        uintptr_t at = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (mapped == 0 && !MapRegion())
                return;
            at = firstRegion;
        }
        madvise(reinterpret_cast<void*>(at), kArenaRegion, MADV_POPULATE_WRITE);
    }

private:
    static size_t Rounded(size_t bytes) { return (bytes + kArenaGranule - 1) / kArenaGranule * kArenaGranule; }

    void Insert(uintptr_t at, size_t length)
    {
        byAddress.emplace(at, length);
        bySize.insert({length, at});
    }
    void Erase(std::map<uintptr_t, size_t>::iterator it)
    {
        bySize.erase({it->second, it->first});
        byAddress.erase(it);
    }

    // A free range, merged with the free ranges just before and just after it.
    void Free(uintptr_t at, size_t length)
    {
        auto next = byAddress.lower_bound(at);
        if (next != byAddress.begin()) {
            const auto before = std::prev(next);
            if (before->first + before->second == at) {
                at = before->first;
                length += before->second;
                Erase(before);
            }
        }
        next = byAddress.lower_bound(at + length);
        if (next != byAddress.end() && next->first == at + length) {
            length += next->second;
            Erase(next);
        }
        Insert(at, length);
    }

    bool MapRegion()
    {
        if (mapped + kArenaRegion > limit)
            return false;
        // Over-mapped by a huge page and trimmed to a huge-page boundary.
        const size_t length = kArenaRegion + kHugePage;
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return false;
        const uintptr_t start = reinterpret_cast<uintptr_t>(p);
        const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start)
            munmap(p, aligned - start);
        const uintptr_t end = start + length, regionEnd = aligned + kArenaRegion;
        if (end > regionEnd)
            munmap(reinterpret_cast<void*>(regionEnd), end - regionEnd);
        // Only advice: where huge pages are off the region is faulted in as usual.
        madvise(reinterpret_cast<void*>(aligned), kArenaRegion, MADV_HUGEPAGE);
        if (mapped == 0)
            firstRegion = aligned;
        mapped += kArenaRegion;
        Free(aligned, kArenaRegion);
        return true;
    }

    std::mutex mutex;
    std::map<uintptr_t, size_t> byAddress; // free ranges
    std::set<std::pair<size_t, uintptr_t>> bySize;
    size_t used = 0, mapped = 0;
    uintptr_t firstRegion = 0;
    const size_t limit;
};

MediumArena& Arena()
{
    // Never destroyed: buffers may be freed after every static is gone.
    static MediumArena* const arena = new MediumArena;
    return *arena;
}

// Freed large buffers, kept for reuse. A buffer serves a request of at least three quarters
// of its size, so that little of what is kept lies idle.
class KeptBuffers {
public:
    KeptBuffers() : limit(PhysicalSixteenth()) {}

    // A kept buffer of at least bytes (its size in size), or null.
    void* Take(size_t bytes, size_t& size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t best = buffers.size();
        for (size_t i = 0; i < buffers.size(); ++i)
            if (buffers[i].size >= bytes && buffers[i].size / 4 * 3 <= bytes
                && (best == buffers.size() || buffers[i].size < buffers[best].size))
                best = i;
        if (best == buffers.size())
            return nullptr;
        void* data = buffers[best].data;
        size = buffers[best].size;
        kept -= size;
        buffers.erase(buffers.begin() + std::ptrdiff_t(best));
        return data;
    }

    // Keeps the buffer; false when it does not fit under the limit (the caller frees it).
    bool Keep(void* data, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (kept + size > limit)
            return false;
        buffers.push_back({data, size});
        kept += size;
        return true;
    }

    size_t Kept()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return kept;
    }

private:
    struct Buffer {
        void* data;
        size_t size;
    };
    std::mutex mutex;
    std::vector<Buffer> buffers;
    size_t kept = 0;
    const size_t limit;
};

KeptBuffers& Kept()
{
    // Never destroyed: buffers may be freed after every static is gone.
    static KeptBuffers* const kept = new KeptBuffers;
    return *kept;
}

// As OpenCV's own allocator, except for the large buffers.
class LargeFrameAllocator : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP) {
                    CV_Assert(total <= step[i]);
                    total = step[i];
                } else {
                    step[i] = total;
                }
            }
            total *= sizes[i];
        }
        cv::UMatData* u = new cv::UMatData(this);
        uchar* data = static_cast<uchar*>(data0);
        if (!data && total >= kLargeBytes) {
            size_t size = 0;
            data = static_cast<uchar*>(Kept().Take(total, size));
            if (!data) {
                void* p = nullptr;
                size = (total + kHugePage - 1) / kHugePage * kHugePage;
                if (posix_memalign(&p, kHugePage, size) == 0) {
                    // Only advice: where huge pages are off the buffer is faulted in as usual.
                    madvise(p, size, MADV_HUGEPAGE);
                    data = static_cast<uchar*>(p);
                }
            }
            // The buffer's whole size in huge pages, which its next user may take; 0 for
            // OpenCV's own buffers.
            if (data)
                u->allocatorFlags_ = int(size / kHugePage);
        } else if (!data && total >= kMediumBytes) {
            data = static_cast<uchar*>(Arena().Take(total));
            if (data)
                u->allocatorFlags_ = kArenaFlag;
        }
        if (!data)
            data = static_cast<uchar*>(cv::fastMalloc(total));
        u->data = u->origdata = data;
        u->size = total;
        if (data0)
            u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override
    {
        if (!u)
            return;
        CV_Assert(u->urefcount == 0);
        CV_Assert(u->refcount == 0);
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) {
            if (u->allocatorFlags_ > 0) {
                if (!Kept().Keep(u->origdata, size_t(u->allocatorFlags_) * kHugePage))
                    std::free(u->origdata);
            } else if (u->allocatorFlags_ == kArenaFlag) {
                Arena().Give(u->origdata, u->size);
            } else {
                cv::fastFree(u->origdata);
            }
            u->origdata = nullptr;
        }
        delete u;
    }
};

} // namespace

cv::MatAllocator* Memory_LargeFrameAllocator()
{
    // Never destroyed: images made by it may outlive every static.
    static LargeFrameAllocator* const allocator = new LargeFrameAllocator;
    return allocator;
}

cv::Mat Memory_LargeFrame(int rows, int cols, int type)
{
    cv::Mat m;
    m.allocator = Memory_LargeFrameAllocator();
    m.create(rows, cols, type);
    return m;
}

void Memory_ConfigureForImages()
{
    cv::Mat::setDefaultAllocator(Memory_LargeFrameAllocator());
    // Buffers up to 32 MB (the most the C library takes) from its heap, and its heap
    // kept up to the limit of the kept large buffers.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const double limit = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) / 16 : double(256 << 20);
    mallopt(M_TRIM_THRESHOLD, int(std::min(limit, double(1 << 30))));
    // The heap grows in steps of 64 MB, and is made to grow once now, the whole of it asked
    // to be backed by huge pages: the other working memory of a process (window images,
    // lists) is then faulted in 2 MB at a time too. Only advice, as above.
    mallopt(M_TOP_PAD, int(kHeapStep));
    uintptr_t heapStart = 0, heapEnd = 0;
    // (volatile: a compiler may otherwise leave the pair out)
    void* volatile grown = std::malloc(kHeapStep / 4);
    std::free(grown);
    // The heap's whole huge pages, as the process's map gives them.
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long from = 0, to = 0;
            if (std::strstr(line, "[heap]") && std::sscanf(line, "%lx-%lx", &from, &to) == 2) {
                const uintptr_t start = (uintptr_t(from) + kHugePage - 1) / kHugePage * kHugePage;
                const uintptr_t end = uintptr_t(to) / kHugePage * kHugePage;
                if (end > start) {
                    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
                    heapStart = start;
                    heapEnd = end;
                }
                break;
            }
        }
        std::fclose(maps);
    }
    // A process pays for its fresh memory on first use, here dearly: the heap's step and the
    // first medium region are backed now, by a thread of the lowest priority, while the
    // application starts. Populating writes no data; only advice where the system has it not.
    // Where no thread can start (an address-space limit), the memory is backed as it is used.
    try {
        std::thread([heapStart, heapEnd] {
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
            if (heapEnd > heapStart)
                madvise(reinterpret_cast<void*>(heapStart), heapEnd - heapStart, MADV_POPULATE_WRITE);
            Arena().Warm();
        }).detach();
    } catch (const std::system_error&) {
    }
}

std::size_t Memory_KeptBytes()
{
    return Kept().Kept();
}

std::size_t Memory_MediumBytesInUse()
{
    return Arena().Used();
}

} // namespace Calculate
