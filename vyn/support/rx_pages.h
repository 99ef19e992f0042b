// Memory pages for compiled code, the system page size and the extent of the program's stack.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Read-write regions. A null address lets the library choose one below 2 GB; a commit with a
// null address reserves a fitting region first.
void*     pages_reserve(void* address, size_t size);
void*     pages_commit(void* address, size_t size);
int       pages_release(void* address);   // nonzero on success: the whole reserved region
size_t    page_size(void);
uintptr_t stack_top(void);                // upper end of the stack holding the first caller's frame
size_t    stack_room(void);               // bytes below the caller's frame on its thread's stack; SIZE_MAX
                                          // when the frame lies on another stack

}  // extern "C"
