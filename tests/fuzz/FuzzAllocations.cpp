/*
 * Tracks how far the process's heap use rises between Begin and End. Allocations go to Taken,
 * which adds to a running balance and raises the peak, and releases go to Released, which
 * subtracts. They arrive through sanitizer hooks or through replaced malloc functions, chosen at
 * compile time. Both do nothing while counting is off.
 */
#include "FuzzAllocations.h"

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VMQ_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VMQ_FUZZ_ASAN 1
#endif

namespace {
std::atomic<bool> counting {false};
// Signed, because blocks allocated before Begin and freed during the measurement can take it below
// zero.
std::atomic<std::int64_t> held {0};
std::atomic<std::int64_t> peak {0};

void Taken(std::int64_t bytes)
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    const std::int64_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t before = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads before with the current peak, so the loop ends as soon as another
    // thread has stored a value at least as high as now.
    while (now > before && !peak.compare_exchange_weak(before, now, std::memory_order_relaxed)) {
    }
}

void Released(std::int64_t bytes)
{
    if (counting.load(std::memory_order_relaxed))
        held.fetch_sub(bytes, std::memory_order_relaxed);
}
}  // namespace

#ifdef VMQ_FUZZ_ASAN
#include <sanitizer/allocator_interface.h>

namespace {
void OnMalloc(const volatile void*, std::size_t size)
{
    Taken(std::int64_t(size));
}

void OnFree(const volatile void* pointer)
{
    if (pointer && counting.load(std::memory_order_relaxed))
        Released(std::int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

bool Installed()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}
}  // namespace

#else
#include <cerrno>
#include <malloc.h>
#include <unistd.h>

// glibc's own allocator, under the names it keeps for programs that bring
// their own malloc.
extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
void* Counted(void* pointer)
{
    // Counts the usable size, which may exceed the request; releases read the same figure, so a
    // block's two entries cancel out.
    if (pointer)
        Taken(std::int64_t(malloc_usable_size(pointer)));
    return pointer;
}

bool Installed()
{
    return true;
}
}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    return Counted(__libc_malloc(size));
}

void free(void* pointer)
{
    // The size has to be read while the block still exists, before __libc_free.
    if (pointer && counting.load(std::memory_order_relaxed))
        Released(std::int64_t(malloc_usable_size(pointer)));
    __libc_free(pointer);
}

void* calloc(std::size_t count, std::size_t size)
{
    return Counted(__libc_calloc(count, size));
}

void* realloc(void* pointer, std::size_t size)
{
    const std::int64_t before = pointer ? std::int64_t(malloc_usable_size(pointer)) : 0;
    void* moved = __libc_realloc(pointer, size);
    // A failed realloc leaves the old block in place, so the balance must not change. With size 0
    // a null result means the block was freed, so it is taken off.
    if (moved || size == 0) {
        Released(before);
        Counted(moved);
    }
    return moved;
}

void* memalign(std::size_t alignment, std::size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = Counted(__libc_memalign(alignment, size));
    if (!pointer)
        return ENOMEM;
    *out = pointer;
    return 0;
}

void* valloc(std::size_t size)
{
    return Counted(__libc_memalign(std::size_t(sysconf(_SC_PAGESIZE)), size));
}
}
#endif

void FuzzAllocations_Begin()
{
    // The hooks go in and the totals are cleared before counting is switched on.
    Installed();
    held.store(0);
    peak.store(0);
    counting.store(true);
}

std::int64_t FuzzAllocations_End()
{
    counting.store(false);
    return peak.load();
}
