// Heap images: checked access shared by the image's source files.
#pragma once

#include "vyn/support/heap_image.h"

#include "platform/lock.h"

struct HeapLock {
    orvel::platform::RecursiveLock mutex;
};

namespace vyn::heap_image {

// Records the code as the thread's last error and gives it back.
int32_t set_error_(int32_t code);

// Whether [offset, offset + count) lies in the image's data, after its header and before its end.
bool in_image_(const HeapImage* image, uint64_t offset, uint64_t count);

// Reads or writes exactly count bytes at offset: 0, or a negative code (a short read is bad data,
// a short write a write error). The last error is left as the access set it.
int32_t read_exact_(HeapImage* image, uint32_t offset, void* buffer, uint32_t count);
int32_t write_exact_(HeapImage* image, uint32_t offset, const void* buffer, uint32_t count);

// Appends at the image's end; gives the offset written at, or a negative code.
int64_t append_(HeapImage* image, const void* buffer, uint32_t count);

// The largest number of distinct records of the given size that fit in the image: a bound on
// every walk along a chain that the image's data could turn into a loop.
uint32_t max_records_(const HeapImage* image, uint32_t record_size);

using Guard = orvel::platform::LockGuard;

}  // namespace vyn::heap_image
