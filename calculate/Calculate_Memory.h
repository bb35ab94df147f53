#pragma once
#include <opencv2/core.hpp>

namespace Calculate {

// Allocator for frame-sized working images: buffers of 8 MB or more are asked to be backed by
// huge pages, so that a fresh frame is faulted in a few hundred times faster than page by page;
// smaller ones are plain OpenCV buffers. Lives for the whole process.
cv::MatAllocator* Memory_LargeFrameAllocator();

// An uninitialised rows x cols image of type from that allocator; images created later in the
// same header (create, convertTo into it) keep using it.
cv::Mat Memory_LargeFrame(int rows, int cols, int type);

} // namespace Calculate
