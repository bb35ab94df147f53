#pragma once
#include <opencv2/core.hpp>

#include <cstddef>

namespace Calculate {

// Allocator for frame-sized working images. Buffers of 8 MB or more are asked to be backed by
// huge pages, and when freed they are kept, up to a sixteenth of the physical memory, for the
// next image of about their size: mapping fresh memory costs far more than the work done in
// it (a page fault per 4 KB), and image work frees and makes images of one size again and
// again. Buffers from 64 KB up to 8 MB are carved out of regions backed by huge pages (up to
// another sixteenth), their freed ranges kept for the next ones. Smaller buffers are plain
// OpenCV buffers. Lives for the whole process; thread-safe.
cv::MatAllocator* Memory_LargeFrameAllocator();

// An uninitialised rows x cols image of type from that allocator; images created later in the
// same header (create, convertTo into it) keep using it.
cv::Mat Memory_LargeFrame(int rows, int cols, int type);

// Called once at start, before images are made: makes that allocator OpenCV's default, so that
// every image is made through it, and has the C library keep the memory of smaller freed
// buffers mapped (up to a sixteenth of the physical memory) instead of handing it back to
// the system after each operation, to be faulted in again by the next.
void Memory_ConfigureForImages();

// Bytes of freed large buffers kept for reuse at this moment.
std::size_t Memory_KeptBytes();

// Bytes of medium buffers (64 KB up to 8 MB) in use at this moment, granule-rounded.
std::size_t Memory_MediumBytesInUse();

} // namespace Calculate
