#pragma once
#include <cstdint>

// The most memory the process holds above its level at Begin, until End:
// every allocation (malloc, new, aligned allocations) counted by its size,
// every release taken off. Under AddressSanitizer through its allocation
// hooks; otherwise this file's own malloc family, which hands each call to
// the C library's and counts it. One measurement at a time.
void FuzzAllocations_Begin();
std::int64_t FuzzAllocations_End();
