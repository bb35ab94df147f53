/*
 * Gives buffers of 4 MB and more an anonymous mapping aligned to 2 MB, smaller ones heap memory.
 * allocate marks the origin in the UMatData (USER_ALLOCATED for a caller's buffer, userdata for a
 * mapping, neither for the heap), and deallocate picks the matching release from these marks
 * alone.
 */
#include "io/HugePageAllocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr std::size_t kHuge = std::size_t(2) << 20;
// Below this the heap is cheaper than a mapping of its own.
constexpr std::size_t kSmallest = std::size_t(4) << 20;

class HugePages : public cv::MatAllocator
{
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override
    {
        std::size_t total = CV_ELEM_SIZE(type);
        // Innermost dimension first: 1000 x 2000 of CV_8UC3 gives step[1] = 3, step[0] = 6000 and
        // total 6,000,000.
        for (int i = dims - 1; i >= 0; --i) {
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP)
                    total = step[i];
                else
                    step[i] = total;
            }
            total *= std::size_t(sizes[i]);
        }
        auto* u = new cv::UMatData(this);
        u->size = total;
        if (data0) {
            u->data = u->origdata = static_cast<uchar*>(data0);
            u->flags |= cv::UMatData::USER_ALLOCATED;
            return u;
        }
        if (total < kSmallest) {
            u->data = u->origdata = static_cast<uchar*>(cv::fastMalloc(total));
            return u;
        }
        // One huge page more, so the data can start on a huge-page boundary.
        const std::size_t mapped = total + kHuge;
        void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) {
            // CV_Error throws, so u has to go first.
            delete u;
            CV_Error(cv::Error::StsNoMem, "no memory for the image");
        }
        // Rounds up to a multiple of 2 MB: a base at 5 MB starts the data at 6 MB. The shift stays
        // below kHuge, so total bytes still fit.
        auto* start = reinterpret_cast<uchar*>((reinterpret_cast<std::uintptr_t>(base) + kHuge - 1) & ~(kHuge - 1));
        ::madvise(start, total, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        ::madvise(start, total, MADV_POPULATE_WRITE);
#endif
        u->data = u->origdata = start;
        u->userdata = base;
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
            // The unmapping needs the original base and the full length mapped in allocate, not
            // the aligned start and the image size.
            if (u->userdata)
                ::munmap(u->userdata, u->size + kHuge);
            else
                cv::fastFree(u->origdata);
        }
        delete u;
    }
};

}  // namespace

cv::MatAllocator* HugePageAllocator()
{
    static HugePages allocator;
    return &allocator;
}
