#include "calculate/Calculate_Memory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace Calculate {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargeBytes = size_t(8) << 20;
constexpr int kHugeBacked = 1;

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
            void* p = nullptr;
            const size_t rounded = (total + kHugePage - 1) / kHugePage * kHugePage;
            if (posix_memalign(&p, kHugePage, rounded) == 0) {
                // Only advice: where huge pages are off the buffer is faulted in as usual.
                madvise(p, rounded, MADV_HUGEPAGE);
                data = static_cast<uchar*>(p);
                u->allocatorFlags_ = kHugeBacked;
            }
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
            if (u->allocatorFlags_ == kHugeBacked)
                std::free(u->origdata);
            else
                cv::fastFree(u->origdata);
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

} // namespace Calculate
