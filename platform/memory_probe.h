// Probing memory without touching it: whether a range can be read, or written, without a fault.
#pragma once

#include <cstddef>

namespace orvel::platform {

bool memory_readable(const void* address, size_t size);
// Whether a range can be written; its bytes are left as they are.
bool memory_writable(void* address, size_t size);

}  // namespace orvel::platform
