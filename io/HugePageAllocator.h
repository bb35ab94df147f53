#pragma once
#include <opencv2/core.hpp>

// An allocator for large images made and dropped within one operation: their
// memory is mapped on huge pages where the system gives them and faulted in
// by one call, instead of a trap per 4 KB page. Small images come from the
// heap as usual. Set it on an output Mat before the call that fills it:
//   cv::Mat m; m.allocator = HugePageAllocator();
// Thread-safe; images keep working after any number of copies of the header.
cv::MatAllocator* HugePageAllocator();
